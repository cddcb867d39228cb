/*
 * Runs the level's destructible objects, from placement through damage to breaking and return to
 * the pool. A set-up message fills the replicated state in the gameplay half, and the draw half
 * finds the definition from that state's id, loads the mesh and follows the life value each
 * update. When life runs out, the simulating peer's gameplay half drops loot, triggers the blast,
 * spawns NPC groups and tells the quest tracker, while the draw half takes the object out of the
 * grid and world and plays the break-up. The entity itself answers position queries from the draw
 * half and keeps an aim point in the clickable list.
 */
#include "game/camp/world/Destructible.h"
#include "game/levels/level/DebugDraw.h"
#include "game/data/config/GameConfig.h"
#include "engine/scene/camera/KelvarCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Finite.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/thrown/Explosions.h"
#include "game/camp/containers/WorldItem.h"
#include "game/camp/services/CampObjectiveMarker.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/LootLists.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/world/CampRecords.h"
#include "game/entities/buildings/BuildingFxPool.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/data/database/StringId.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/objects/defences/BuildingTrap.h"
#include "game/npc/character/NpcComponents.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/npc/groups/NpcGroupSpawn.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/camp/services/CampEventRecords.h"

namespace
{
// Given to the life component at creation, and also the fallback maximum for the pieces when
// nothing answers the maximum-life message.
constexpr float kDestructibleLife = 1.0f;
constexpr float kOverlayHeight = 30.0f;
constexpr float kPieceSmokeSize = 1.0f; // the smoke riding a flying piece
constexpr float kObjectHealthLift = 50.0f;   // units above the object
constexpr float kObjectHealthScale = 7.0f;   // the debug text's scale for its 15-unit size
constexpr uint32_t kObjectHealthGrey = 0x808080u;
// Projected coordinates are divided by these, so the text call works in fractions of the screen.
constexpr float kObjectHealthScreenWidth = 640.0f, kObjectHealthScreenHeight = 480.0f; // the projection's screen
constexpr float kPieceHazeSize = 2.5f;  // the hot air over it (x 400 units), as over the blast's thrown debris

// Event 319: three int32, the last travelling first; the definition id in the first.
struct SDestroyedEvent
{
    static constexpr int32_t kBytes = 12;
    int32_t a = 0, b = 0, c = 0;
    // The fields go out in reverse, so the definition id held in a fills the last four of the 12
    // bytes.
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, c), NetworkRecord::Put(out, b), NetworkRecord::Put(out, a);
    }
};

// Null without a database, so callers test one pointer for both a missing database and an unusable
// index.
const SDestructibleRecord* DestructibleAt(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetDestructible(nIndex) : nullptr;
}

// The object's mesh is placed after the level's load: the world links it where it stands (a walker's look
// ahead and a shot meet it) and takes it out when it breaks or goes back to the pool.
void LeaveWorldQueries(CMorvaInstance* pInstance)
{
    if (g_pKelvarWorld)
        g_pKelvarWorld->UnlinkPlacedInstance(pInstance);
}
} // namespace

// The aim target is a separate instance owned by the entity, not the visible mesh. Its type word
// is set once here and marks it as an aim target for readers of the clickable list.
CGameEntity_InstanceGameObject::CGameEntity_InstanceGameObject() : m_pPlaced(std::make_unique<CInstance_Game>())
{
    SetEntityType(kEntityTypeDestructible);
    *m_pPlaced->GetTypeWord() = kAimTargetKind;
}

// The list holds a plain pointer to the aim target, so it must be taken out before the member that
// owns it is destroyed.
CGameEntity_InstanceGameObject::~CGameEntity_InstanceGameObject()
{
    LeaveClickableList();
}

// Zeroing the aim point is what makes Update ask for a new one; without it, an object reused from
// the pool would keep the aim point of its previous life.
void CGameEntity_InstanceGameObject::Reset()
{
    m_pPlaced->m_vPosition = SVec3(0.0f, 0.0f, 0.0f);
    CGameEntity::Reset();
    if (CPointerList* pList = CPointerList::Get())
        pList->Add(m_pPlaced.get());
}

void CGameEntity_InstanceGameObject::Deactivate()
{
    CGameEntity::Deactivate();
    LeaveClickableList();
}

void CGameEntity_InstanceGameObject::LeaveClickableList()
{
    if (CPointerList* pList = CPointerList::Get())
        pList->Remove(m_pPlaced.get());
}

void CGameEntity_InstanceGameObject::Update()
{
    CGameEntity::Update();
    // A pooled object takes its place once: its aim point.
    const SVec3& at = m_pPlaced->m_vPosition;
    // A point less than one unit from the origin counts as not placed yet: (0.5, 0, 0) gives 0.25
    // and is asked for again, (10, 0, 0) gives 100 and stays. An object whose definition has no
    // aim lock answers zero, so it keeps asking.
    if (at.x * at.x + at.y * at.y + at.z * at.z < 1.0f)
    {
        float aim[3] = {0.0f, 0.0f, 0.0f};
        SendDrawMessage(CGameComponent_DestructibleObject::kMessageAim, aim, int32_t(sizeof(aim)));
        // A non-finite answer is ignored and the question is repeated on the next update.
        if (AllFinite3(aim))
            m_pPlaced->m_vPosition = SVec3(aim[0], aim[1], aim[2]);
    }
    DrawHealthText();
}

void CGameEntity_InstanceGameObject::DrawHealthText()
{
    // The debug display switch (debug key 6): the object's life over it, while it projects near the screen.
    const CGameConfig* pConfig = GetGameConfig();
    if (!pConfig || !pConfig->m_bDebugDisplaySwitch)
        return;
    SEntityPosition at;
    GetPosition(&at);
    const float aAt[3] = {at.x, at.y + kObjectHealthLift, at.z};
    // Written as a negated comparison so that a NaN depth also leaves here.
    if (!(CKelvarCamera::GetDepthInFront(0, aAt) > 0.0f))
        return; // behind the view
    float aScreen[2] = {0.0f, 0.0f};
    CKelvarCamera::ProjectToScreen(0, aAt, aScreen);
    const float x = aScreen[0] / kObjectHealthScreenWidth, y = aScreen[1] / kObjectHealthScreenHeight;
    // The margin is half a screen on each side: with a width of 640, x may run from -320 to 960
    // before the text is dropped. This keeps text whose centre is just outside the screen.
    if (!(x > -0.5f && x < 1.5f && y > -0.5f && y < 1.5f))
        return;
    struct
    {
        float fLife;
        uint8_t nFlag;
    } life = {-1.0f, 0};
    // The struct is padded to the 8 bytes the message expects. The life of -1 stays when nobody
    // answers, and is then what the text shows.
    SendDrawMessage(e_MsgLifeGet, &life, 8);
    DrawDebugTextCentred(x, y, kObjectHealthScale, kObjectHealthGrey, "health: %0.2f", double(life.fLife));
}

// The draw half supplies the position; the zeros remain if it gives no answer.
void CGameEntity_InstanceGameObject::GetPosition(SEntityPosition* pOut)
{
    float p[3] = {0.0f, 0.0f, 0.0f};
    SendDrawMessage(e_DrawPosDisplayed, p, int32_t(sizeof(p)));
    pOut->x = p[0], pOut->y = p[1], pOut->z = p[2];
}

// The base receives both halves and hands them back as interfaces. The casts rely on these exact
// classes being created in the same initializer list, so changing one means changing the other.
CGameComponent_DestructibleObject::CGameComponent_DestructibleObject()
    : CGameComponent(e_ComponentKind_Destructible, new CGameplayClass, new CDrawClass),
      m_Gameplay(*static_cast<CGameplayClass*>(GetGameplay())), m_Draw(*static_cast<CDrawClass*>(GetDraw()))
{
}

// Accepts a null entity, which lets callers pass the result of a failed pool request or lookup
// straight in.
CGameComponent_DestructibleObject* CGameComponent_DestructibleObject::Of(CGameEntity* pEntity)
{
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Destructible) : -1;
    return nIndex >= 0 ? dynamic_cast<CGameComponent_DestructibleObject*>(pEntity->GetComponent(nIndex)) : nullptr;
}

// Armour works as a threshold, not as a subtraction. With damage 100, armour 50 and a reduced
// factor of 0.25, penetration 30 gives 25, while penetration 50 or more gives the full 100.
float CGameComponent_DestructibleObject::ArmouredDamage(float fDamage, float fPenetration, float fArmour,
                                                       float fReducedDamage)
{
    return fArmour > fPenetration ? fDamage * fReducedDamage : fDamage;
}

// A weighted draw in which r, from 0 to 1, picks a point on the summed drop rates. For rates 50,
// 30 and 20 with r = 0.6, the point is 60; the first entry leaves 10, and the second, at 30,
// covers it. The rates need not add up to 100.
int32_t CGameComponent_DestructibleObject::PickLootCount(const SLootLevel& level, float r)
{
    float fTotal = 0.0f;
    for (const SLootCount& c : level.counts)
        fTotal += c.fDropRate;
    float fLeft = r * fTotal;
    for (const SLootCount& c : level.counts)
    {
        // A negative count in the data is answered as zero, so the caller's loop simply does not
        // run.
        if (c.fDropRate >= fLeft)
            return c.nObjects > 0 ? c.nObjects : 0;
        fLeft -= c.fDropRate;
    }
    // Reached for an empty list, or when rounding leaves a remainder after the last entry; no loot
    // is the answer then.
    return 0;
}

// The same weighted draw as PickLootCount, but it answers the entry's index, and -1 when nothing
// was picked.
int32_t CGameComponent_DestructibleObject::PickLootObject(const SLootLevel& level, float r)
{
    float fTotal = 0.0f;
    for (const SLootObject& o : level.objects)
        fTotal += o.fDropRate;
    float fLeft = r * fTotal;
    for (size_t i = 0; i < level.objects.size(); ++i)
    {
        if (level.objects[i].fDropRate >= fLeft)
            return int32_t(i);
        fLeft -= level.objects[i].fDropRate;
    }
    return -1;
}

// A linear search that turns the replicated id into a database index. The first match wins, and -1
// stands for an unknown id or a missing database.
int32_t CGameComponent_DestructibleObject::FindDefinition(int32_t nId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetDestructibleCount(); ++i)
        if (const SDestructibleRecord* p = pData->GetDestructible(i); p && int32_t(p->nId) == nId)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Gameplay half, where the object is simulated

CGameComponent_DestructibleObject::CGameplayClass::CGameplayClass()
{
    SetNetworkRecord(&m_State);
}

// Apart from set-up, the reactions need a known definition, so an object that was never set up, or
// whose id is unknown, ignores damage and death here. The base class sees each message afterwards,
// whichever branch ran.
void CGameComponent_DestructibleObject::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                      bool* pContinue)
{
    const SDestructibleRecord* pRecord = DestructibleAt(m_nDefinition);
    CGameEntity* pEntity = GetEntity();
    if (nId == kMessageSetUp)
        SetUp(pPayload, nLength);
    else if (nId == e_MsgLifeBeforeDamage && pRecord && pPayload && nLength >= int32_t(sizeof(HitInfo)))
    {
        HitInfo& hit = *static_cast<HitInfo*>(pPayload);
        // The hit is changed in place: the sender's own HitInfo carries the reduced damage once
        // this handler returns.
        hit.m_fDamage = ArmouredDamage(hit.m_fDamage, hit.m_fPenetration, pRecord->fArmor, pRecord->fReducedDamage);
    }
    else if (nId == e_MsgLifeDamaged && pRecord && pEntity)
    {
        pEntity->SetStateChanged();
        PlaySound(*pRecord, kSoundHit);
    }
    else if (nId == e_MsgLifeKilled && pRecord && pEntity && pEntity->IsSimulatedHere())
        Killed(*pRecord);
    CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

// The payload is checked as a whole before anything is stored, so a refused set-up leaves the
// earlier state untouched.
void CGameComponent_DestructibleObject::CGameplayClass::SetUp(const void* pPayload, int32_t nLength)
{
    SRaidDestructiblePlacement placement;
    if (!pPayload || nLength != int32_t(sizeof(placement)))
        return LogPrintf("Destructible: a set-up of %d bytes is refused\n", nLength);
    // Copied into a local rather than read through a cast, which makes the payload's alignment
    // irrelevant.
    std::memcpy(&placement, pPayload, sizeof(placement));
    if (!AllFinite(placement.afPosition, 3) || !AllFinite(placement.afScale, 3) || !AllFinite(placement.afRotation, 9))
        return LogPrintf("Destructible: a set-up with a non-finite value is refused\n");
    // The index stays in this half, while the id goes into the replicated state; the draw half
    // looks up its own index from that id.
    m_nDefinition = FindDefinition(placement.nDestructibleId);
    m_State.nDefinitionId = placement.nDestructibleId;
    // The placement brings nine rotation values, and the state keeps them as a quaternion, which
    // Place turns back into rows for the mesh.
    QuaternionOfRotationRows(placement.afRotation, m_State.afRotation);
    std::memcpy(m_State.afPosition, placement.afPosition, sizeof(m_State.afPosition));
    std::memcpy(m_State.afScale, placement.afScale, sizeof(m_State.afScale));
    if (GetEntity())
        GetEntity()->SetStateChanged();
}

// Collects the record's sounds of the wanted kind and plays one of them at random. Entries with a
// negative sound are passed over, and a kind without sounds stays silent.
void CGameComponent_DestructibleObject::CGameplayClass::PlaySound(const SDestructibleRecord& record, int32_t nKind)
{
    int32_t anSounds[SDestructibleRecord::kMaxSounds];
    int32_t nCount = 0;
    // Bounded by the array's capacity as well as by the count in the record, which also keeps
    // anSounds from overflowing.
    for (uint16_t i = 0; i < record.nSoundCount && i < SDestructibleRecord::kMaxSounds; ++i)
        if (record.aSounds[i].nKind == nKind && record.aSounds[i].nSound >= 0)
            anSounds[nCount++] = record.aSounds[i].nSound;
    if (nCount > 0 && GetEntity())
        GetEntity()->SendFloatEvent(anSounds[RandomInt(nCount)], 1.0f, true);
}

// Expects an entity and a known record, both of which HandleMessage has checked. The steps read
// the position from m_State, which has to stay valid until the last of them is done.
void CGameComponent_DestructibleObject::CGameplayClass::Killed(const SDestructibleRecord& record)
{
    CGameEntity* pEntity = GetEntity();
    pEntity->SetStateChanged();
    PlaySound(record, kSoundDestroy);
    DropLoot(record);
    Explode(record);
    // Its NPC bands come out where it stood.
    for (uint16_t i = 0; i < record.nGroupCount && i < SDestructibleRecord::kMaxGroups; ++i)
        SpawnGroupAt(m_State.afPosition, int32_t(record.anGroups[i]));
    // The quest tracker counts the destruction.
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* pTracker = CGameEntity::GetRegistered(i);
            pTracker && pTracker->IsActive() && pTracker->GetEntityType() == kEntityTypeQuestTracker)
        {
            SDestroyedEvent event;
            event.a = m_State.nDefinitionId;
            const NetworkRecord::COutgoing out(event);
            CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), kEventDestroyed, out.List(), true, false);
            // Stops at the first active tracker, so one destruction is reported once.
            break;
        }
}

// Finds the loot list by id, chooses the level matching the profile level, draws how many objects
// fall, then draws each object separately. The same entry can therefore come up several times.
void CGameComponent_DestructibleObject::CGameplayClass::DropLoot(const SDestructibleRecord& record)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const CLootList* pList = nullptr;
    for (int32_t i = 0; pData && i < pData->GetLootListCount() && !pList; ++i)
        if (const CLootList* p = pData->GetLootList(i); p && p->nId == record.nLootListId)
            pList = p;
    const int32_t nLevel = pList ? pList->FindLootLevel(GetGameLevels().m_nProfileLevel) : -1;
    // Passing this test also proves that pData is not null, since the list was found through it;
    // the item lookup in the loop relies on that.
    if (!pList || nLevel < 0 || nLevel >= int32_t(pList->levels.size()))
        return;
    const SLootLevel& level = pList->levels[size_t(nLevel)];
    const int32_t nCount = PickLootCount(level, RandomFloat());
    CEntityPool* pPool = CEntityPool::Get();
    const SVec3 centre(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    for (int32_t n = 0; n < nCount; ++n)
    {
        const int32_t nEntry = PickLootObject(level, RandomFloat());
        // A failed draw costs one object and does not end the loop, so the remaining draws still
        // take place.
        if (nEntry < 0)
            continue;
        const SLootObject& object = level.objects[size_t(nEntry)];
        // A stack range with equal or reversed ends gives the minimum without a random draw.
        const int32_t nNumber =
            object.nStackMin < object.nStackMax ? RandomRange(object.nStackMin, object.nStackMax + 1) : object.nStackMin;
        const SObjectRecord* pItem = pData->GetObjectRecord(object.nObjectIndex);
        // The item is looked up first, so an unknown object index takes no entity from the pool.
        CGameEntity* pLoot = pItem && pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr;
        CGameComponent_WorldItem* pWorldItem = CGameComponent_WorldItem::Of(pLoot);
        if (!pWorldItem)
            continue;
        // Starts at the object's centre, so the position is defined before the search for a free
        // spot.
        SVec3 at = centre;
        TryFindFreeSpawnPosition(&at, centre, kLootSpread, nullptr);
        const float afAt[3] = {at.x, at.y, at.z};
        const float afIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        pWorldItem->SetItemId(int32_t(pItem->nId));
        pWorldItem->SetCount(nNumber);
        pWorldItem->SetPosition(afAt);
        pWorldItem->SetRotationFromMatrix(afIdentity);
        // Called after item, count, position and rotation are set, so the refresh covers all of
        // them.
        pWorldItem->RefreshState();
    }
}

// Reached through Killed, which guarantees the entity used below. Records without an explosion
// break quietly: no blast and no explosion sound.
void CGameComponent_DestructibleObject::CGameplayClass::Explode(const SDestructibleRecord& record)
{
    if (!record.bExplosion)
        return;
    SBlastParams params;
    SBlastParams::Init(&params);
    params.fRadius = record.fRadiusDamageMax;
    params.fSecondRadius = record.fRadiusDamage0;
    params.fDamage = record.fExplosionDamage;
    params.fPlayerFactor = 1.0f;
    params.fStoppingPower = record.fStoppingPower;
    params.fPenetration = record.fPenetrationPower;
    params.fNoiseRadius = record.fSoundGameplayRadius;
    params.fNoise = kBlastNoise;
    // The object itself is named as the attacker, not the character whose hit destroyed it.
    params.nAttacker = GetEntity()->GetNetworkId();
    params.nCampEvent = CampRecords::e_CampEvent_LargeExplosion;
    params.nSoundId = -1;
    std::memcpy(params.afPosition, m_State.afPosition, sizeof(params.afPosition));
    params.nHitKind = kBlastHitKind;
    TriggerBlast(params);
    PlaySound(record, kSoundExplosion);
}

// ---------------------------------------------------------------------------------------------------------
// Draw half, on every peer

CGameComponent_DestructibleObject::CDrawClass::CDrawClass()
{
    SetNetworkRecord(&m_State);
}

CGameComponent_DestructibleObject::CDrawClass::~CDrawClass()
{
    ReleaseMesh();
}

// Makes the object ready for another use from the pool. Deactivate leaves the grid through the
// stored key, not through the position, so clearing the state beforehand does no harm.
void CGameComponent_DestructibleObject::CDrawClass::Reset()
{
    m_State = SDestructibleState{};
    Deactivate();
    m_nDefinition = -1;
    m_nLoaded = -1;
    m_fLastLife = 1.0f;
    m_bHidden = 0;
    m_nObjective = -1;
    // A reused object may belong to another quest, so the objective has to be looked up again.
    m_bLookupPending = 1;
}

// Can run repeatedly: the key of -1 skips the grid, and the release below copes with a mesh that
// is already gone.
void CGameComponent_DestructibleObject::CDrawClass::Deactivate()
{
    if (m_nGridKey != -1)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(GetEntity(), m_nGridKey);
    m_nGridKey = -1;
    ReleaseMesh();
    m_nLoaded = -1; // the next object taken from the pool loads its own mesh
}

// Undoes LoadMesh but keeps the instance object itself, disabled, for the next load. The effects
// and pieces are released first because both refer to the instance.
void CGameComponent_DestructibleObject::CDrawClass::ReleaseMesh()
{
    ReleaseEffects();
    m_Pieces.Release();
    if (m_pInstance)
    {
        ForgetAttachedEffects(m_pInstance.get()); // the smoke riding its pieces ends with them
        LeaveWorldQueries(m_pInstance.get());
        // The world may have been replaced since the mesh was added. The instance is handed back
        // only to the world that received it, so a new world is not asked to release something it
        // never had.
        if (m_pWorld && m_pWorld == g_pKelvarWorld)
            m_pWorld->ReleaseInstance(m_pInstance.get());
        m_pInstance->m_nFlags |= CMorvaInstance::kDisabledFlag;
    }
    m_pWorld = nullptr;
    m_bMeshLoaded = 0;
    m_bPlaced = 0;
}

// Loads the first mesh of the record, links it into the world, then sets up pieces and effects.
// Each early return leaves m_bMeshLoaded at 0, which Update and the instance query take as no mesh
// to show.
void CGameComponent_DestructibleObject::CDrawClass::LoadMesh(const SDestructibleRecord& record,
                                                             const SDestructibleState& state)
{
    ReleaseMesh();
    if (record.meshes.empty())
    {
        MessageBoxPrintf("No mesh loaded for destructible '%s'.", record.sId.c_str());
        LogPrintf("No mesh loaded for destructible '%s'.\n", record.sId.c_str());
        return;
    }
    const SMeshEntry& mesh = record.meshes.front();
    IBuildingPresentationServices& services = GetBuildingPresentationServices();
    // Created on the first load and reused for later definitions.
    if (!m_pInstance)
        m_pInstance.reset(services.CreateMeshInstance());
    if (!m_pInstance || mesh.sPath.empty() ||
        !services.LoadMeshInstance(*m_pInstance, mesh.sPath.c_str(), mesh.sAnimFile.c_str()) || m_pInstance->m_nMesh < 0)
    {
        LogPrintf("Destructible '%s': the mesh %s is not loaded, not shown\n", record.sId.c_str(), mesh.sPath.c_str());
        return;
    }
    if (g_pKelvarWorld)
    {
        g_pKelvarWorld->AddInstance(m_pInstance.get());
        m_pWorld = g_pKelvarWorld;
    }
    std::fill(m_pInstance->m_aScale, m_pInstance->m_aScale + 3, 1.0f);
    services.LinkMeshInstance(*m_pInstance, GetEntity() ? GetEntity()->GetNetworkId() : -1);
    // Clears the flag that ReleaseMesh set; a reused instance would otherwise stay disabled.
    m_pInstance->m_nFlags &= ~CMorvaInstance::kDisabledFlag;
    m_bMeshLoaded = 1;
    struct
    {
        float fMaximum;
        uint8_t nFlag;
    } maximum = {kDestructibleLife, 0};
    // The pieces need the maximum to relate life to breakage. The default of 1 stays if no
    // component changes it.
    if (GetEntity())
        GetEntity()->SendDrawMessage(kMessageMaxLife, &maximum, 8);
    Place(state); // the pieces' bodies start where the object stands
    m_Pieces.Setup(m_pInstance.get(), maximum.fMaximum);
    AttachEffects(record);
}

// Walks the mesh's node hierarchy and compares the hash of each node's name with the id from the
// data. Without a mesh, a hierarchy or a match the answer is -1.
int32_t CGameComponent_DestructibleObject::CDrawClass::FindDestructibleNode(uint32_t nBoneId) const
{
    const int32_t nHierarchy = m_pInstance && m_pInstance->m_nMesh >= 0 ? MeshGetHierarchy(m_pInstance->m_nMesh) : -1;
    const int32_t nNodes = nHierarchy >= 0 ? HierarchyGetNodeCount(nHierarchy) : 0;
    for (int32_t i = 0; i < nNodes; ++i)
        if (const char* szName = NameFromId(HierarchyGetNodeNameId(nHierarchy, i)); szName && HashStringId(szName) == nBoneId)
            return i;
    return -1;
}

// Takes one pooled emitter for each effect whose bone exists in the mesh. Node and emitter are
// stored at the same index of two parallel arrays, and m_nEffects counts the pairs in use.
void CGameComponent_DestructibleObject::CDrawClass::AttachEffects(const SDestructibleRecord& record)
{
    ReleaseEffects();
    IBuildingFxPool* pPool = GetBuildingFxPool();
    for (int32_t i = 0; i < record.effects.nCount && i < SEffectList::kCapacity && m_nEffects < kMaxEffects; ++i)
    {
        const SEffectAttachment& effect = record.effects.aEntries[i];
        const int32_t nNode = FindDestructibleNode(effect.nBoneId);
        if (nNode < 0)
            continue; // no such node in the mesh
        const int32_t nEmitter = pPool ? pPool->Take(effect.nKind) : -1;
        if (nEmitter < 0)
        {
            const int32_t nMax = pPool ? pPool->GetCapacity() : 0;
            MessageBoxPrintf("Not enough FXs of the same type available for buildings use. Current max : %d", nMax);
            LogPrintf("Not enough FXs of the same type available for buildings use. Current max : %d\n", nMax);
            // Ends the whole loop, not just this entry; effects attached before it stay and are
            // released normally.
            return;
        }
        m_anEffectNodes[m_nEffects] = nNode;
        m_anEffects[m_nEffects++] = nEmitter;
    }
    if (m_nEffects > 0)
        LogPrintf("Destructible '%s': %d effect(s) on its mesh\n", record.sId.c_str(), m_nEffects);
}

// Returns the emitters to the pool and resets both arrays. With the count at zero, a second call
// has nothing to release.
void CGameComponent_DestructibleObject::CDrawClass::ReleaseEffects()
{
    IBuildingFxPool* pPool = GetBuildingFxPool();
    for (int32_t i = 0; i < m_nEffects; ++i)
    {
        if (pPool && m_anEffects[i] >= 0)
            pPool->Release(m_anEffects[i]);
        m_anEffects[i] = m_anEffectNodes[i] = -1;
    }
    m_nEffects = 0;
}

void CGameComponent_DestructibleObject::CDrawClass::PlaceEffects()
{
    IBuildingFxPool* pPool = GetBuildingFxPool();
    if (!pPool || !m_pInstance)
        return;
    for (int32_t i = 0; i < m_nEffects; ++i)
    {
        // The node's current place in the world; the object's own before its skeleton is posed.
        const int32_t nNode = m_anEffectNodes[i];
        float afAt[3] = {m_pInstance->m_aPosition[0], m_pInstance->m_aPosition[1], m_pInstance->m_aPosition[2]};
        if (m_pInstance->m_pBoneMatrices && nNode < m_pInstance->m_nMatrixCount)
        {
            // Each matrix takes twelve floats, in three rows of four with the translation at the
            // end of each row. Node 2 starts at float 24, so its position is at 27, 31 and 35.
            const float* m = m_pInstance->m_pBoneMatrices + size_t(nNode) * 12;
            afAt[0] = m[3], afAt[1] = m[7], afAt[2] = m[11];
        }
        pPool->PlaceAndUpdate(m_anEffects[i], afAt);
    }
}

// Needs an existing instance. Orientation, scale and position are written before the link, so the
// world receives the instance in its final pose.
void CGameComponent_DestructibleObject::CDrawClass::Place(const SDestructibleState& state)
{
    CMorvaInstance& instance = *m_pInstance;
    float m[9];
    RotationRowsOfQuaternion(state.afRotation, m);
    std::copy(m, m + 9, instance.m_aOrientation);
    std::copy(state.afScale, state.afScale + 3, instance.m_aScale);
    std::copy(state.afPosition, state.afPosition + 3, instance.m_aPosition);
    const SVec3 vAt(state.afPosition[0], state.afPosition[1], state.afPosition[2]);
    const SVec3 vLookup(vAt.x, vAt.y + kCellLookupLift, vAt.z);
    // The lookup uses a point lifted above the object's base, and the true position is put back
    // after linking. Without that second assignment the instance would stay raised by
    // kCellLookupLift.
    instance.m_vPosition = vLookup;
    if (g_pKelvarWorld)
        g_pKelvarWorld->LinkPlacedInstance(&instance, &vLookup);
    instance.m_vPosition = vAt;
    // Remembered so that Update can tell when the replicated position has moved far enough to link
    // the object again.
    std::copy(state.afPosition, state.afPosition + 3, m_afPlaced);
    m_bPlaced = 1;
}

// The visual side of the explosion, run on each peer when it sees the life run out; damage and
// sound come from the gameplay half. Records without an explosion show none of it.
void CGameComponent_DestructibleObject::CDrawClass::DestructionEffects(const SDestructibleRecord& record,
                                                                       const SDestructibleState& state)
{
    if (!record.bExplosion)
        return;
    SpawnLargeExplosionFx(state.afPosition);
    // Points mostly downwards, with a small random tilt on x and z so that scorch marks differ.
    // The y part of -1 means the length is at least 1, so the division below cannot meet zero.
    float n[3] = {(2.0f * RandomFloat() - 1.0f) * kDecalTilt, -1.0f, (2.0f * RandomFloat() - 1.0f) * kDecalTilt};
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& f : n)
        f /= l;
    // The size ranges from 300 to 600 units: a random value of 0.5 gives (100 + 200) * 1.5 = 450.
    // The angle covers about one full turn in radians.
    CFX_Decal::Add(state.afPosition, n, RandomFloat() * 6.28f, kDecalTexture, (RandomFloat() * 200.0f + 200.0f) * 1.5f,
                   false, false, false, 0.0f, kDecalGrowthTime, kDecalLifetime);
    // Smoke, and the hot air over it, from the first third of the pieces (at least one) as they fly.
    int32_t anBones[kMaxEffectBones];
    const int32_t nBones = m_Pieces.GetPieceBones(anBones, kMaxEffectBones);
    CFxParticles* pPool = CFxParticles::GetCurrent();
    for (int32_t i = 0; i < nBones / 3 && pPool && m_pInstance; ++i)
    {
        pPool->SpawnAttached(m_pInstance.get(), anBones[i], kPieceSmokeSize);
        SpawnAttachedHeatHaze(m_pInstance.get(), anBones[i], kPieceHazeSize);
    }
}

// Links the object to a quest objective asking for its destruction. The tracker or its quest may
// arrive later than the object, so the lookup stays pending until a quest record is found.
void CGameComponent_DestructibleObject::CDrawClass::LookUpObjective(const SDestructibleRecord& record)
{
    if (!m_bLookupPending)
        return;
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, int32_t(sizeof(answer)));
    const SQuestRecord* pQuest = answer.nQuestId != 0 ? FindQuestRecord(uint32_t(answer.nQuestId)) : nullptr;
    if (!pQuest)
        return; // asked again on the next update
    // Cleared before the search: a quest without a matching objective settles the matter as well,
    // and the list is not searched on each update.
    m_bLookupPending = 0;
    for (int32_t i = 0; i < pQuest->nObjectiveCount && i < kMaxQuestObjectives; ++i)
        if (pQuest->aObjectives[i].nKind == e_QuestDestroy && uint32_t(pQuest->aObjectives[i].nTargetId) == record.nId)
        {
            m_nObjective = int16_t(i);
            return;
        }
}

void CGameComponent_DestructibleObject::CDrawClass::PlaceObjectiveMarker(const SDestructibleState& state)
{
    // The index is dropped only once the marker was placed, so a failed attempt is repeated on the
    // next update.
    if (m_nObjective >= 0 && CampObjectiveMarker::Place(GetEntity(), state.afPosition, m_nObjective, true))
        m_nObjective = -1; // one marker
}

// The simulating peer reads its gameplay half directly, because the received state in this half is
// not the one being changed there. The returned reference points into one of the two halves and
// must not outlive the component.
const CGameComponent_DestructibleObject::SDestructibleState& CGameComponent_DestructibleObject::CDrawClass::Shown() const
{
    CGameEntity* pEntity = GetEntity();
    const CGameComponent_DestructibleObject* pComponent = pEntity && pEntity->IsSimulatedHere() ? Of(pEntity) : nullptr;
    return pComponent ? pComponent->GetState() : m_State;
}

// Answers queries by writing into the sender's payload. A payload of another length than expected
// is left as it was.
void CGameComponent_DestructibleObject::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                  bool* pContinue)
{
    const SDestructibleState& state = Shown();
    if (nId == e_DrawPosDisplayed && pPayload && nLength == 12)
        std::memcpy(pPayload, state.afPosition, 12);
    else if (nId == kMessageAim && pPayload && nLength == 12)
    {
        const SDestructibleRecord* pRecord = DestructibleAt(m_nDefinition);
        float aim[3] = {0.0f, 0.0f, 0.0f};
        if (pRecord && pRecord->bAimLock)
        {
            // The object's up axis: the second row of its rotation.
            const float* q = state.afRotation;
            float up[3] = {2.0f * (q[0] * q[1] - q[3] * q[2]), 1.0f - 2.0f * (q[0] * q[0] + q[2] * q[2]),
                           2.0f * (q[1] * q[2] + q[3] * q[0])};
            const float l = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
            // The height is scaled with the object: an upright one at y = 100 with a lock height
            // of 40 and a vertical scale of 1.5 is aimed at y = 160. A zero-length axis leaves the
            // aim at the object's position.
            for (int i = 0; i < 3; ++i)
                aim[i] = state.afPosition[i] + (l > 0.0f ? up[i] / l : 0.0f) * pRecord->fAimLockHeight * state.afScale[1];
        }
        std::memcpy(pPayload, aim, sizeof(aim));
    }
    else if (nId == kMessageInstance && pPayload)
    {
        // The instance while a definition's mesh is loaded, else null: as a bare pointer or as the blast's
        // instance query.
        CMorvaInstance* pInstance = m_bMeshLoaded && m_nDefinition >= 0 ? m_pInstance.get() : nullptr;
        // The payload length tells the two forms of the query apart.
        if (nLength == int32_t(sizeof(STrapInstanceQuery)))
            static_cast<STrapInstanceQuery*>(pPayload)->pInstance = pInstance;
        else if (nLength == int32_t(sizeof(void*)))
            std::memcpy(pPayload, &pInstance, sizeof(void*));
    }
    CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

// Resolves the definition, loads its mesh if new, reads the life, keeps grid and world in step,
// then updates pieces and effects. m_bHidden still holds the previous update's result until near
// the end, which is how the steps on breaking recognise the first update without life.
void CGameComponent_DestructibleObject::CDrawClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    const SDestructibleState& state = Shown();
    // An id of zero means that no state has arrived yet, and the update ends below.
    m_nDefinition = state.nDefinitionId != 0 ? FindDefinition(state.nDefinitionId) : -1;
    const SDestructibleRecord* pRecord = DestructibleAt(m_nDefinition);
    if (!pEntity || !pRecord)
        return;
    if (m_nDefinition != m_nLoaded)
    {
        // A new definition: its mesh (the object stays invisible without one, said once per load).
        m_nLoaded = m_nDefinition;
        LoadMesh(*pRecord, state);
    }
    struct
    {
        float fLife;
        uint8_t nFlag;
    } life = {-1.0f, 0};
    // The simulating peer's own life is its gameplay half's (its state never comes back to it).
    if (pEntity->IsSimulatedHere())
        pEntity->SendGameplayMessage(e_MsgLifeGet, &life, 8);
    else
        pEntity->SendDrawMessage(e_MsgLifeGet, &life, 8);
    // An unanswered life query leaves -1 and so counts as destroyed too.
    if (life.fLife <= 0.0f)
    {
        // Out of its world cell (nothing collides with it) and out of the grid (nothing finds it); its broken
        // pieces fly on, and once every piece has faded its owner gives it back to the pool. Without pieces
        // it stays hidden where it stood.
        if (!m_bHidden)
        {
            if (m_nGridKey != -1)
                if (CEntityGrid* pGrid = CEntityGrid::Get())
                    pGrid->Remove(pEntity, m_nGridKey);
            m_nGridKey = -1;
            if (m_pInstance && m_bMeshLoaded)
                LeaveWorldQueries(m_pInstance.get());
        }
        if (pEntity->IsSimulatedHere() && m_Pieces.GetPieceCount() > 0 && m_Pieces.IsFinished())
        {
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->RequestRecycle(pEntity->GetNetworkId());
            return;
        }
    }
    else if (CEntityGrid* pGrid = CEntityGrid::Get())
    {
        const SVec3 at(state.afPosition[0], state.afPosition[1], state.afPosition[2]);
        // The grid is touched only when the cell changes; a key of -1 means the object is entering
        // for the first time.
        if (pGrid->GetKey(at) != m_nGridKey)
        {
            if (m_nGridKey != -1)
                pGrid->Remove(pEntity, m_nGridKey);
            m_nGridKey = pGrid->Add(pEntity, at);
        }
    }
    bool bBroke = false;
    if (m_bMeshLoaded)
    {
        const float dx = state.afPosition[0] - m_afPlaced[0], dy = state.afPosition[1] - m_afPlaced[1],
                    dz = state.afPosition[2] - m_afPlaced[2];
        // Compared as squares, which saves the root. A destroyed object is not placed again, since
        // that would link it back into the world it has just left.
        if (life.fLife > 0.0f && (!m_bPlaced || dx * dx + dy * dy + dz * dz > kReplaceDistance * kReplaceDistance))
            Place(state);
        m_pInstance->m_nBuildFrame = -1;
        m_pInstance->m_nBoundsFrame = -2;
        m_pInstance->Update(CMorvaInstance::e_UpdateBuildItem | CMorvaInstance::e_UpdateSubmit);
        // Still called after death so that the loose pieces keep moving. The life is clamped
        // because it may be -1 here.
        bBroke = m_Pieces.Update(std::max(life.fLife, 0.0f));
    }
    if (life.fLife > 0.0f)
    {
        // A piece breaking off is heard; a mere hit is the gameplay's hit sound.
        if (bBroke && pEntity->IsSimulatedHere())
            if (CGameComponent_DestructibleObject* pComponent = Of(pEntity))
                pComponent->m_Gameplay.PlayDamageSound(*pRecord);
    }
    else if (!m_bHidden)
    {
        // Destroyed: no cursor locks onto it any more.
        if (auto* pObject = dynamic_cast<CGameEntity_InstanceGameObject*>(pEntity))
            pObject->LeaveClickableList();
        DestructionEffects(*pRecord, state);
    }
    // Set after both blocks that test it; setting it earlier would skip the destruction effects.
    m_bHidden = life.fLife <= 0.0f ? 1 : 0;
    m_fLastLife = life.fLife;
    PlaceEffects();
    LookUpObjective(*pRecord);
    PlaceObjectiveMarker(state);
}

// Registers how the session builds one pooled destructible: the entity with its own component, a
// life component and a draw-info component. The life component is needed, since Update reads the
// life through messages to the entity.
void InstallDestructiblesInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeDestructible, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_InstanceGameObject,
                                     {new (std::nothrow) CGameComponent_DestructibleObject,
                                      new (std::nothrow) CGameComponent_Life(kDestructibleLife, true),
                                      new (std::nothrow) CGameComponent_DrawInfos(kOverlayHeight)});
    });
}

void UninstallDestructiblesFromSession()
{
    // A null factory removes the maker from the session; this function does not touch
    // destructibles that already exist.
    CGameSession::SetEntityFactory(kEntityTypeDestructible, nullptr);
}
