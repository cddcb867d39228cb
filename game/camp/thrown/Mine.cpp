/*
 * Lays proximity mines, watches for hostile characters around them, blows them up, draws them and
 * carries them through the camp save. A placement message fills the state in the gameplay half,
 * the draw half, or both. The simulating peer then runs the timed check on the gameplay state and
 * marks that state changed once the entity has a network id, while other peers show what their
 * draw half received. A detection triggers a blast and asks for the entity to be recycled; a
 * pick-up event gives the item back instead. Entities in use also sit in a fixed table, which the
 * save and the same-place test walk.
 */
#include "game/camp/thrown/Mine.h"

#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/thrown/Explosions.h"
#include "game/camp/thrown/ThrownPickUp.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/levels/level/LevelEffects.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/entities/network/EventRecord.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "game/camp/services/CampEventRecords.h"

namespace
{

// The mines in play (main thread).
CGameEntity_Mine* s_apMines[CGameEntity_Mine::kTableSize] = {};
// Slots 0 to s_nMines - 1 are filled without gaps and the loops below rely on that: they use each
// pointer there without a null test.
int32_t s_nMines = 0;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// The component

CGameComponent_Mine::CGameComponent_Mine()
    : CGameComponent(e_ComponentKind_Mine, new CGameplayClass, new CDrawClass),
      m_Gameplay(*static_cast<CGameplayClass*>(GetGameplay())), m_Draw(*static_cast<CDrawClass*>(GetDraw()))
{
}

// Null for a null entity, for an entity without this component kind, and for a component that
// turns out to be of another class, so callers have one result to test.
CGameComponent_Mine* CGameComponent_Mine::Of(CGameEntity* pEntity)
{
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Mine) : -1;
    return nIndex >= 0 ? dynamic_cast<CGameComponent_Mine*>(pEntity->GetComponent(nIndex)) : nullptr;
}

CGameComponent_Mine::CGameplayClass::CGameplayClass()
{
    // This half registers its own m_State and the draw half registers a separate one in its
    // constructor. The two can differ on the same peer, so code that needs the current state has
    // to choose the right half, as ShownState does.
    SetNetworkRecord(&m_State);
}

// Returns the half to an unplaced mine. The entity's position goes back to the state's default as
// well, so position queries do not answer with the place of an earlier use.
void CGameComponent_Mine::CGameplayClass::Reset()
{
    m_State = SMineState{};
    m_bPlaced = 0;
    m_fCheckTimer = kCheckPeriod * RandomFloat(); // mines do not all check in the same frame
    if (auto* pMine = dynamic_cast<CGameEntity_Mine*>(GetEntity()))
        pMine->SetPosition(m_State.afPosition);
}

void CGameComponent_Mine::CGameplayClass::Update()
{
    // The first frame with a network id: every peer is sent the placed state.
    CGameEntity* pEntity = GetEntity();
    if (m_bPlaced && pEntity && pEntity->GetNetworkId() >= 0)
    {
        // Cleared before the state is marked, so one placement marks it once. Until the id arrives
        // the flag stays set and the test is repeated each frame.
        m_bPlaced = 0;
        pEntity->SetStateChanged();
    }
    // Detection, where the mine is simulated and once it has a network id.
    if (!pEntity || !pEntity->IsSimulatedHere() || pEntity->GetNetworkId() < 0)
        return;
    m_fCheckTimer -= GetGameFrameTime();
    if (m_fCheckTimer > 0.0f)
        return;
    // Adding the period keeps the overshoot: a timer at -0.01 s gives a next wait of the period
    // less 0.01 s, so checks do not drift later with the frame length. After a very long frame the
    // timer can still be negative, and the next frame checks again.
    m_fCheckTimer += kCheckPeriod;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const SObjectRecord* pItem = pGameData ? pGameData->GetObjectRecord(m_State.nItem) : nullptr;
    if (!pItem)
        return; // a mine without a known item detects nothing
    if (DetectsHostile(pItem->weapon.fMineDetectRadius))
        Explode(*pItem);
}

// Compares squared distances from the placed position, height included, and stops at the first
// hit. The limit itself is outside: with a radius of 100, a character offset by (60, 0, 80) gives
// 3600 + 6400 = 10000, which is not below 10000. A radius of 0 therefore detects nothing.
bool CGameComponent_Mine::CGameplayClass::DetectsHostile(float fRadius) const
{
    const float* p = m_State.afPosition;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        // Either test is enough to spare a character: a player is skipped whatever its team, and a
        // member of the survivors' team is skipped whatever its entity type.
        if (!pCharacter || pCharacter->AsEntity()->GetEntityType() == kEntityTypePlayer ||
            pCharacter->GetTeam() == CCharacterMessage::kTeamSurvivors)
            continue;
        float c[3];
        pCharacter->GetPosition(c);
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        if (dx * dx + dy * dy + dz * dz < fRadius * fRadius)
            return true;
    }
    return false;
}

// Turns the item's weapon values and the multiplier stored at placement into one blast. The caller
// has already resolved the item, so an unknown item never gets here.
void CGameComponent_Mine::CGameplayClass::Explode(const SObjectRecord& item)
{
    CGameEntity* pEntity = GetEntity();
    const SWeaponValues& w = item.weapon;
    SBlastParams params;
    SBlastParams::Init(&params);
    std::memcpy(params.afPosition, m_State.afPosition, sizeof(params.afPosition));
    params.fRadius = w.fMineExplodeRadius;
    params.fSecondRadius = w.fMineExplodeRadius + kBlastSecondRadiusExtra;
    params.fDamage = w.fMineNpcDamage;
    // Players take "MinePersoDamage" (a mine without NPC damage does not explode at all).
    params.fPlayerFactor = w.fMineNpcDamage != 0.0f ? w.fMinePersoDamage / w.fMineNpcDamage : 0.0f;
    params.fStoppingPower = w.fMineStoppingPower;
    params.fPenetration = w.fMinePenetrationPower;
    params.fNoiseRadius = kBlastNoiseRadius;
    params.fNoise = kBlastNoise;
    params.fDamageMultiplier = m_State.fDamageMultiplier;
    // The attacker is the mine's own network id, not that of the player who laid it.
    params.nAttacker = pEntity->GetNetworkId();
    params.nCampEvent = CampRecords::e_CampEvent_LargeExplosion;
    params.nSoundId = w.nExplosionSound;
    params.nHitKind = kBlastHitKind;
    TriggerBlast(params);
    // The recycle request comes after the blast, since the blast parameters are read from this
    // entity's id and state.
    if (CGameEntityManager* pRecycler = CGameEntityManager::Get())
        pRecycler->RequestRecycle(pEntity->GetNetworkId());
}

// Takes the placement and passes other messages to the base class. The checks come before the
// first write to m_State, so a refused placement leaves the mine exactly as it was.
void CGameComponent_Mine::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    if (nId != kMessagePlace)
    {
        CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
        return;
    }
    SMinePlacement place;
    // The length must match exactly because the whole structure is copied from the payload; a
    // shorter one would be read past its end.
    if (!pPayload || nLength != int32_t(sizeof(place)))
    {
        LogPrintf("Mine: a placement of %d bytes is refused\n", nLength);
        return;
    }
    std::memcpy(&place, pPayload, sizeof(place));
    if (!std::isfinite(place.afPosition[0]) || !std::isfinite(place.afPosition[1]) ||
        !std::isfinite(place.afPosition[2]) || !std::isfinite(place.fDamageMultiplier))
    {
        LogPrintf("Mine: a placement with a non-finite value is refused\n");
        return;
    }
    std::memcpy(m_State.afPosition, place.afPosition, sizeof(m_State.afPosition));
    // The index is narrowed to 16 bits, so item indices must not exceed 32767. The value -1 for no
    // item survives the cast.
    m_State.nItem = int16_t(place.nItem);
    m_State.fDamageMultiplier = place.fDamageMultiplier;
    // The entity may have no network id yet, so nothing is sent from here; Update waits for the id
    // and then marks the state.
    m_bPlaced = 1;
    // The simulating peer answers position queries at once and lists the mine in the entity grid (its
    // own state never reaches its draw half).
    if (auto* pMine = dynamic_cast<CGameEntity_Mine*>(GetEntity()))
        pMine->SetPosition(m_State.afPosition);
    if (CGameComponent_Mine* pComponent = Of(GetEntity()))
        pComponent->m_Draw.JoinGrid(m_State.afPosition);
}

void CGameComponent_Mine::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId == kEventPickUp)
        PickUp(pData, nLength);
}

// Each refusal returns before GiveBack, so the mine stays in place and armed unless the request
// can be read, the picker is allowed and the item is known.
void CGameComponent_Mine::CGameplayClass::PickUp(const void* pData, int32_t nLength)
{
    CGameEntity* pEntity = GetEntity();
    SPickUpEvent pickUp;
    if (!CampEvent::ReadRequestRecord(pEntity, pData, nLength, pickUp, "Mine"))
        return;
    const int32_t nPicker = pickUp.nPicker;
    if (!ThrownPickUp::Allowed("Mine", *pEntity, nPicker))
        return;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const SObjectRecord* pItem = pGameData ? pGameData->GetObjectRecord(m_State.nItem) : nullptr;
    if (!pItem)
    {
        LogPrintf("Mine %d: its item %d is not in the game data, the mine stays\n", pEntity->GetNetworkId(),
                  int(m_State.nItem));
        return;
    }
    // GiveBack gets the record's own nId, not the index kept in the state; the two are different
    // numbers for the same item.
    ThrownPickUp::GiveBack(*pEntity, nPicker, int32_t(pItem->nId));
}

CGameComponent_Mine::CDrawClass::CDrawClass()
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Mine::CDrawClass::Reset()
{
    m_State = SMineState{};
    const float fTurn = kFullTurn * RandomFloat();
    const float c = std::cos(fTurn), s = std::sin(fTurn);
    // A turn about the vertical axis: the middle row and column stay 0, 1, 0, so the mine remains
    // upright. A quarter turn has c = 0 and s = 1 and gives the rows (0, 0, -1), (0, 1, 0), (1, 0,
    // 0). The angle is drawn locally and is not part of the state, so peers may show the same mine
    // turned differently.
    const float afRotation[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    std::memcpy(m_afRotation, afRotation, sizeof(m_afRotation));
    Deactivate(); // out of the grid: the key is -1 again
    m_Beacon.Init();
    m_fLightBrightness = 0.0f;
}

void CGameComponent_Mine::CDrawClass::Deactivate()
{
    LeaveGrid();
}

// Returns a reference into one of the two halves, not a copy, so it follows later changes and must
// not outlive the component.
const SMineState& CGameComponent_Mine::CDrawClass::ShownState() const
{
    CGameEntity* pEntity = GetEntity();
    const CGameComponent_Mine* pComponent = pEntity && pEntity->IsSimulatedHere() ? Of(pEntity) : nullptr;
    return pComponent ? pComponent->GetGameplayState() : m_State;
}

// Draws nothing when the item is unknown, has no mesh or its first mesh has no model. Posing,
// building and submitting must finish for one mine before the next one starts, because the next
// call overwrites the pose in the shared model.
void CGameComponent_Mine::CDrawClass::Show(const SMineState& state)
{
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const SObjectRecord* pItem = pGameData ? pGameData->GetObjectRecord(state.nItem) : nullptr;
    CMorvaInstance* pModel = pItem && !pItem->meshes.empty() ? pItem->meshes.front().pInstance : nullptr;
    if (!pModel)
        return;
    // The item's model is shared by every mine of the item: each mine poses it and builds its own item.
    pModel->m_vPosition = SVec3(state.afPosition[0], state.afPosition[1], state.afPosition[2]);
    std::memcpy(pModel->m_aPosition, state.afPosition, sizeof(pModel->m_aPosition));
    std::memcpy(pModel->m_aOrientation, m_afRotation, sizeof(pModel->m_aOrientation));
    // Both frame marks are overwritten for every mine, since another mine of the same item may
    // already have used this model in the current frame.
    pModel->m_nBuildFrame = -1;
    pModel->m_nDrawFrame = -2;
    pModel->Update(CMorvaInstance::e_UpdateBuildItem);
    if (!(pModel->ComputeViewMask() & 1u))
        return; // not in the main view
    pModel->SubmitDraw();
}

// Answers the save request and the placement; other messages go to the base class. A placement
// sent only to the gameplay half does not pass through here, which is why that half joins the grid
// on its own.
void CGameComponent_Mine::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    if (nId == e_MsgSaveXML)
    {
        Save(pPayload, nLength);
        return;
    }
    if (nId != kMessagePlace)
    {
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
        return;
    }
    SMinePlacement place;
    if (!pPayload || nLength != int32_t(sizeof(place)))
        return; // the gameplay half logs it
    std::memcpy(&place, pPayload, sizeof(place));
    // Only the position can refuse the placement in this half. A multiplier that is not finite is
    // skipped further down and the earlier one stays, whereas the gameplay half refuses the whole
    // message.
    if (!std::isfinite(place.afPosition[0]) || !std::isfinite(place.afPosition[1]) || !std::isfinite(place.afPosition[2]))
        return;
    std::memcpy(m_State.afPosition, place.afPosition, sizeof(m_State.afPosition));
    m_State.nItem = int16_t(place.nItem);
    // The multiplier too: the draw half writes the save, and the peer that laid the mine never receives
    // its own state.
    if (std::isfinite(place.fDamageMultiplier))
        m_State.fDamageMultiplier = place.fDamageMultiplier;
    if (auto* pMine = dynamic_cast<CGameEntity_Mine*>(GetEntity()))
        pMine->SetPosition(m_State.afPosition);
    JoinGrid(m_State.afPosition);
}

// Appends one "mine" element to the parent named in the message, or to the document itself when
// there is none. The document owns the new element, so nothing is freed here.
void CGameComponent_Mine::CDrawClass::Save(void* pPayload, int32_t nLength) const
{
    SSaveXmlMessage message;
    if (!pPayload || nLength != int32_t(sizeof(message)))
        return;
    std::memcpy(&message, pPayload, sizeof(message));
    if (!message.pDocument)
        return;
    // Where the mine is simulated its gameplay half holds the placed state (the laying player places it
    // through that half only, and a peer never receives its own state); elsewhere the received one.
    CGameEntity* pEntity = GetEntity();
    const CGameComponent_Mine* pComponent = pEntity && pEntity->IsSimulatedHere() ? Of(pEntity) : nullptr;
    const SMineState& state = pComponent ? pComponent->GetGameplayState() : m_State;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const SObjectRecord* pItem = pGameData ? pGameData->GetObjectRecord(state.nItem) : nullptr;
    if (!pItem)
    {
        LogPrintf("Mine: its item %d is not in the game data, the mine is not saved\n", int(state.nItem));
        return;
    }
    tinyxml2::XMLElement* pMine = message.pDocument->NewElement("mine");
    pMine->SetAttribute("pos_X", state.afPosition[0]);
    pMine->SetAttribute("pos_Y", state.afPosition[1]);
    pMine->SetAttribute("pos_Z", state.afPosition[2]);
    // The item is saved by name and LoadMines looks its index up again, so a save does not depend
    // on the order of the item list. The cut leaves room for the terminator in the loader's
    // buffer: a capacity of 8 would keep 7 characters.
    pMine->SetAttribute("item", pItem->sId.substr(0, kSavedNameCapacity - 1).c_str());
    pMine->SetAttribute("damage", state.fDamageMultiplier);
    if (message.pElement)
        message.pElement->InsertEndChild(pMine);
    else
        message.pDocument->InsertEndChild(pMine);
}

void CGameComponent_Mine::CDrawClass::Update()
{
    // The simulating peer places its mine itself; a replicated position that is not a number leaves the
    // mine where it was.
    const CGameEntity* pEntity = GetEntity();
    if (!pEntity)
        return;
    const bool bFinite = std::isfinite(m_State.afPosition[0]) && std::isfinite(m_State.afPosition[1]) &&
                         std::isfinite(m_State.afPosition[2]);
    // Runs only when new state has arrived, so the entity position and the grid entry are not
    // rewritten every frame.
    if (!pEntity->IsSimulatedHere() && pEntity->IsStateChanged() && bFinite)
    {
        if (auto* pMine = dynamic_cast<CGameEntity_Mine*>(GetEntity()))
            pMine->SetPosition(m_State.afPosition);
        JoinGrid(m_State.afPosition);
    }
    const SMineState& state = ShownState();
    // The position is tested again instead of reusing bFinite, because the shown state may be the
    // gameplay half's and not m_State.
    if (std::isfinite(state.afPosition[0]) && std::isfinite(state.afPosition[1]) && std::isfinite(state.afPosition[2]))
    {
        Show(state);
        m_fLightBrightness = m_Beacon.Update(state.afPosition);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The entity and the table of mines in play

CGameEntity_Mine::CGameEntity_Mine()
{
    SetEntityType(kEntityTypeMine);
}

// Covers a mine destroyed without Deactivate, which would otherwise leave a dangling pointer in
// the table.
CGameEntity_Mine::~CGameEntity_Mine()
{
    LeaveTable();
}

// Lists the mine when it comes into use. The search first makes a repeated Reset harmless, as a
// mine listed twice would be saved twice. With the table full the mine still works, but saves,
// GetMine and IsMineAt do not see it.
void CGameEntity_Mine::Reset()
{
    CGameEntity::Reset();
    m_afPosition[0] = m_afPosition[1] = m_afPosition[2] = 0.0f;
    for (int32_t i = 0; i < s_nMines; ++i)
        if (s_apMines[i] == this)
            return;
    if (s_nMines < kTableSize)
        s_apMines[s_nMines++] = this;
    else
        LogPrintf("Mine table full (%d): mine %d is not listed\n", kTableSize, GetNetworkId());
}

void CGameEntity_Mine::Deactivate()
{
    LeaveTable();
    CGameEntity::Deactivate();
}

// Fills the hole with the last entry: removing A from A, B, C leaves C, B and a count of 2. The
// order changes, so an index from GetMine holds only until the next removal. A mine that is not
// listed changes nothing, so Deactivate and the destructor may both call this.
void CGameEntity_Mine::LeaveTable()
{
    for (int32_t i = 0; i < s_nMines; ++i)
        if (s_apMines[i] == this)
        {
            s_apMines[i] = s_apMines[--s_nMines];
            s_apMines[s_nMines] = nullptr;
            return;
        }
}

void CGameEntity_Mine::GetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
    pOut->x = m_afPosition[0];
    pOut->y = m_afPosition[1];
    pOut->z = m_afPosition[2];
}

// Changes only what the entity answers to position queries. The grid entry and the replicated
// state are separate, and callers update those themselves.
void CGameEntity_Mine::SetPosition(const float* pPosition3)
{
    std::memcpy(m_afPosition, pPosition3, sizeof(m_afPosition));
}

int32_t CGameEntity_Mine::GetMineCount()
{
    return s_nMines;
}

// An index outside the filled part gives null, so a caller may pass one that has gone stale,
// though it may then name another mine.
CGameEntity_Mine* CGameEntity_Mine::GetMine(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nMines ? s_apMines[nIndex] : nullptr;
}

// The limit counts as the same place here, unlike in DetectsHostile. A small tolerance is needed
// because positions read back from text need not match bit for bit.
bool CGameEntity_Mine::IsMineAt(const float* pPoint3)
{
    for (int32_t i = 0; i < s_nMines; ++i)
    {
        const float* p = s_apMines[i]->m_afPosition;
        const float dx = p[0] - pPoint3[0], dy = p[1] - pPoint3[1], dz = p[2] - pPoint3[2];
        if (dx * dx + dy * dy + dz * dz <= kSamePlace * kSamePlace)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The camp save

void SaveMines(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* pParent)
{
    // The "mines" element is written even when no mine is in play, so an empty list still appears
    // in the save.
    tinyxml2::XMLElement* pMines = document.NewElement("mines");
    if (pParent)
        pParent->InsertEndChild(pMines);
    else
        document.InsertEndChild(pMines);
    for (int32_t i = 0; i < s_nMines; ++i)
    {
        SSaveXmlMessage message;
        message.pDocument = &document;
        message.pElement = pMines;
        // Each mine writes its own element through its draw half. The message lives on this stack
        // frame, so its pointers are good only during the call.
        s_apMines[i]->SendDrawMessage(e_MsgSaveXML, &message, int32_t(sizeof(message)));
    }
}

// Returns how many mines were placed by this call. A bad entry is logged and skipped without
// stopping the rest, and a save without a "mines" element gives 0.
int32_t LoadMines(const tinyxml2::XMLDocument& document, const tinyxml2::XMLElement* pParent)
{
    const tinyxml2::XMLElement* pMines =
        pParent ? pParent->FirstChildElement("mines") : document.FirstChildElement("mines");
    if (!pMines)
        return 0;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    CEntityPool* pPool = CEntityPool::Get();
    int32_t nRestored = 0;
    for (const tinyxml2::XMLElement* p = pMines->FirstChildElement("mine"); p; p = p->NextSiblingElement("mine"))
    {
        // These defaults stand for missing attributes, since a failed query leaves its target
        // untouched: an entry without "damage" gets a multiplier of 1.
        SMinePlacement place{{0.0f, 0.0f, 0.0f}, -1, 1.0f};
        p->QueryFloatAttribute("pos_X", &place.afPosition[0]);
        p->QueryFloatAttribute("pos_Y", &place.afPosition[1]);
        p->QueryFloatAttribute("pos_Z", &place.afPosition[2]);
        p->QueryFloatAttribute("damage", &place.fDamageMultiplier);
        char sItem[CGameComponent_Mine::kSavedNameCapacity] = {};
        if (const char* pName = p->Attribute("item"))
            std::strncpy(sItem, pName, sizeof(sItem) - 1);
        if (!std::isfinite(place.afPosition[0]) || !std::isfinite(place.afPosition[1]) ||
            !std::isfinite(place.afPosition[2]) || !std::isfinite(place.fDamageMultiplier))
        {
            LogPrintf("Saved mine \"%s\": a value is not a number, not restored\n", sItem);
            continue;
        }
        // Tested before an entity is taken, so loading the same save twice neither doubles the
        // mines nor uses up the pool.
        if (CGameEntity_Mine::IsMineAt(place.afPosition))
            continue; // already there (the save was loaded before)
        // An empty name or absent game data becomes -1 and is refused below, again before the pool
        // is touched.
        place.nItem = pGameData && sItem[0] ? pGameData->FindObjectIndexByName(sItem) : -1;
        if (place.nItem < 0)
        {
            LogPrintf("Saved mine \"%s\": no such item, not restored\n", sItem);
            continue;
        }
        CGameEntity* pMine = pPool ? pPool->TakeEntity(kEntityTypeMine) : nullptr;
        if (!pMine)
        {
            LogPrintf("Saved mine \"%s\": no free mine in the pools, not restored\n", sItem);
            continue;
        }
        // Both halves need the placement: the gameplay half for detection and replication, the
        // draw half for its own copy of the state. Sending to one does not fill the other's
        // m_State.
        pMine->SendGameplayMessage(CGameComponent_Mine::kMessagePlace, &place, int32_t(sizeof(place)));
        pMine->SendDrawMessage(CGameComponent_Mine::kMessagePlace, &place, int32_t(sizeof(place)));
        ++nRestored;
    }
    return nRestored;
}

// Registers the maker of mine entities, each built from one entity and one component. Allocation
// does not throw, so running out of memory reaches Assemble as a null pointer.
void InstallMinesInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeMine, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Mine, {new (std::nothrow) CGameComponent_Mine});
    });
}

void UninstallMinesFromSession()
{
    // Clears only the maker; mines still listed in the table are not touched by this function.
    CGameSession::SetEntityFactory(kEntityTypeMine, nullptr);
}
