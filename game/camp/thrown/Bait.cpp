/*
 * Runs a thrown bait that draws NPCs to itself until it is picked up or blows up. Launch fills the
 * state, Update creates the physics body and sends regular aggro pulses, and damage starts a
 * countdown that ends in a killing hit, whose death message sets off the blast. The gameplay half
 * does this where the entity is simulated, while the draw half keeps the received state and shows
 * the flight. Both halves share the body pointer held by the component. A static list of baits
 * lets one without a body find another that can give its own up.
 */
#include "game/camp/thrown/Bait.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Finite.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampNpcAlert.h"
#include "game/camp/thrown/Explosions.h"
#include "game/camp/thrown/Grenade.h"
#include "game/camp/thrown/ThrownPickUp.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/session/NetworkRights.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/camp/services/CampEventRecords.h"

namespace
{
// The first s_nBaits slots are in use, without gaps or duplicates. The pointers are not owned, so
// a component must be taken out before it is destroyed.
CGameComponent_Attractor* s_apBaits[CGameComponent_Attractor::kMaxListedBaits] = {}; // main thread
int32_t s_nBaits = 0;

// Finds an item record by its id, and gives its index as well if asked. Without game data the
// index is -1 and the record null.
const SObjectRecord* BaitItemOfId(int32_t nId, int32_t* pIndex = nullptr)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(nId)) : -1;
    if (pIndex)
        *pIndex = nIndex;
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}
} // namespace

// The halves receive a reference to this component before its own members are built, so their
// constructors may store it or take a member's address but must not read from it. The typed
// references are filled from the base class afterwards and spare a cast at each use.
CGameComponent_Attractor::CGameComponent_Attractor()
    : CGameComponent(e_ComponentKind_Bait, new CGameplayClass(*this), new CDrawClass(*this)),
      m_Gameplay(*static_cast<CGameplayClass*>(GetGameplay())), m_Draw(*static_cast<CDrawClass*>(GetDraw()))
{
}

CGameComponent_Attractor::~CGameComponent_Attractor()
{
    // Keeps the static list from pointing at a destroyed component. Harmless if Deactivate has
    // already taken it out.
    Unlist();
}

CGameComponent_Attractor* CGameComponent_Attractor::Of(CGameEntity* pEntity)
{
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Bait) : -1;
    return nIndex >= 0 ? dynamic_cast<CGameComponent_Attractor*>(pEntity->GetComponent(nIndex)) : nullptr;
}

void CGameComponent_Attractor::Reset()
{
    m_pBody = nullptr;
    // MakeBody compares these times to find the newest bait when physics instances run out.
    m_fResetTime = GetEngineClockTime();
    bool bListed = false;
    for (int32_t i = 0; i < s_nBaits; ++i)
        bListed = bListed || s_apBaits[i] == this;
    // A bait that finds the list full still works, but MakeBody cannot choose it to give up its
    // body.
    if (!bListed && s_nBaits < kMaxListedBaits)
        s_apBaits[s_nBaits++] = this;
    CGameComponent::Reset();
}

void CGameComponent_Attractor::Unlist()
{
    for (int32_t i = 0; i < s_nBaits; ++i)
        if (s_apBaits[i] == this)
        {
            // The last bait moves into the freed slot, so an index from GetListed may mean another
            // bait after this. If this bait is itself the last, it is written onto itself and then
            // cleared.
            s_apBaits[i] = s_apBaits[--s_nBaits];
            s_apBaits[s_nBaits] = nullptr;
            return;
        }
}

int32_t CGameComponent_Attractor::GetListedCount()
{
    return s_nBaits;
}

CGameComponent_Attractor* CGameComponent_Attractor::GetListed(int32_t n)
{
    return n >= 0 && n < s_nBaits ? s_apBaits[n] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Gameplay half, where the bait is simulated

CGameComponent_Attractor::CGameplayClass::CGameplayClass(CGameComponent_Attractor& owner) : m_Owner(owner)
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Attractor::CGameplayClass::Reset()
{
    m_State = SBaitState{};
    m_fAge = 0.0f;
    m_afRemembered[0] = m_afRemembered[1] = m_afRemembered[2] = 0.0f;
}

// A message that KeepMessage claims goes straight to the base class. Launch is used up here, while
// the life messages are handled and then passed on as well.
void CGameComponent_Attractor::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    if (CGameEntity_Grenade::KeepMessage(pEntity, nId, pPayload, nLength))
        return CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    switch (nId)
    {
    case kMessageLaunch:
        return Launch(pPayload, nLength);
    case e_MsgLifeDamaged:
        // Every damage message sets the full time again, so a second hit during the countdown
        // starts it over. With an unknown item the countdown keeps its value.
        if (const SObjectRecord* pItem = BaitItemOfId(m_State.nItemId))
            m_State.fCountdown = pItem->ammunition.fLifeTime;
        // A damaged bait can no longer be taken back; only a reset and a new launch allow it
        // again.
        m_State.bCanPickUp = 0;
        if (pEntity)
            pEntity->SetStateChanged();
        break;
    case e_MsgLifeKilled:
        Explode();
        break;
    default:
        break;
    }
    CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

// Takes over the throw's values and gives the bait its life. Size and numbers are checked before
// the state is touched, so a refused launch changes nothing. An unknown item keeps its id in the
// state, and Update then does nothing for it.
void CGameComponent_Attractor::CGameplayClass::Launch(const void* pPayload, int32_t nLength)
{
    CBulletNetworkManager::SThrowLaunch launch;
    if (!pPayload || nLength != int32_t(sizeof(launch)))
        return LogPrintf("Bait: a launch of %d bytes is refused\n", nLength);
    std::memcpy(&launch, pPayload, sizeof(launch));
    if (!AllFinite(launch.afVelocity, 3) || !std::isfinite(launch.fFuseElapsed) ||
        !std::isfinite(launch.fExplosiveMultiplier))
        return LogPrintf("Bait: a launch with a non-finite value is refused\n");
    m_State.nItemId = launch.nAmmoId;
    m_State.nGiveBackId = launch.nWeaponId;
    std::memcpy(m_State.afVelocity, launch.afVelocity, sizeof(m_State.afVelocity));
    m_State.nThrower = launch.nShooterId;
    CGameEntity* pEntity = GetEntity();
    const SObjectRecord* pItem = BaitItemOfId(launch.nAmmoId);
    if (!pItem)
    {
        LogPrintf("Bait: item %d is not in the game data, the bait stays inert\n", launch.nAmmoId);
        return;
    }
    // Time already spent before the launch counts toward the first pulse, but for one pulse at
    // most. With a delay of 3 s, 1 s elapsed leaves 2 s to wait, while 5 s is cut to 3 and the
    // pulse comes with the first full update.
    m_State.fPulseTimer = std::fmin(pItem->ammunition.fDelayTime, launch.fFuseElapsed);
    m_State.fDamageMultiplier = launch.fExplosiveMultiplier;
    // Not null here, since the item record above came from the same data.
    const CGameDataXML* pData = CGameDataXML::Get();
    const float fLife =
        pItem->ammunition.fHealth * pData->GetCurve(e_CurveNpcDamageFactor).Evaluate(GetGameLevels().m_nProfileLevel);
    // Without a positive life the bait's life values are left as they are. The maximum is sent
    // before the current life, so the life set is not above the maximum in force at that moment.
    if (pEntity && fLife > 0.0f)
    {
        uint8_t aMaximum[5] = {};
        std::memcpy(aMaximum, &fLife, sizeof(fLife));
        pEntity->SendGameplayMessage(e_MsgLifeSetMaximum, aMaximum, int32_t(sizeof(aMaximum)));
        uint8_t aLife[5] = {};
        std::memcpy(aLife, &fLife, sizeof(fLife));
        pEntity->SendGameplayMessage(e_MsgLifeSet, aLife, int32_t(sizeof(aLife)));
    }
    // The item to give back is the launch's weapon id, not the bait item itself, and it must exist
    // in the game data.
    m_State.bCanPickUp = BaitItemOfId(launch.nWeaponId) ? 1 : 0;
    if (pEntity)
        pEntity->SetStateChanged();
}

void CGameComponent_Attractor::CGameplayClass::MakeBody(CGameEntity_Grenade& entity, int32_t nItem)
{
    float t[12];
    entity.ReadTransform(t);
    CreateThrownBody(nItem, m_State.afVelocity, &m_Owner.m_pBody, &entity, t);
    // Set even if no body was created. A valid index tells Update that the first attempt is over;
    // later attempts go by the missing body instead.
    entity.SetItemIndex(nItem);
    entity.SetCachedPosition(t + 9);
    if (m_Owner.m_pBody || !CDynamicPhysicInstances::Get() ||
        CDynamicPhysicInstances::Get()->GetInstanceCount(nItem) <= 0)
        return;
    // Every instance of the item is flying: the bait reset last gives its own up (released by its network
    // id); this bait takes it in a later frame.
    CGameComponent_Attractor* pLatest = nullptr;
    for (int32_t i = 0; i < s_nBaits; ++i)
    {
        CGameComponent_Attractor* pOther = s_apBaits[i];
        // Candidates need a body to give up and a network id to be released by. Of two with reset
        // times 12.0 and 15.5, the second is taken.
        if (pOther && pOther != &m_Owner && pOther->m_pBody && pOther->GetEntity() &&
            pOther->GetEntity()->GetNetworkId() >= 0 && (!pLatest || pOther->m_fResetTime > pLatest->m_fResetTime))
            pLatest = pOther;
    }
    if (!pLatest)
        return;
    const int32_t nReleased = pLatest->GetEntity()->GetNetworkId();
    LogPrintf("Bait %d: no free physics instance, bait %d is released\n", entity.GetNetworkId(), nReleased);
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(nReleased);
}

void CGameComponent_Attractor::CGameplayClass::Update()
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    if (!pEntity || !pEntity->IsSimulatedHere())
        return;
    int32_t nItem = -1;
    const SObjectRecord* pItem = BaitItemOfId(m_State.nItemId, &nItem);
    if (!pItem)
        return; // an unknown bait stays inert
    // The first update after a launch creates the body and ends there; age, pulses and countdown
    // begin with the next one.
    if (pEntity->GetItemIndex() < 0)
    {
        MakeBody(*pEntity, nItem);
        return;
    }
    const float fSeconds = GetGameFrameTime();
    m_fAge += fSeconds;
    if (CMorvaInstancePhysicDynamic* pBody = m_Owner.m_pBody)
    {
        pBody->Update(CMorvaInstance::e_UpdateBuildItem);
        // The entity is matched to the body between the two update stages, so this order must be
        // kept.
        SyncThrownBody(pBody, pEntity, true);
        pBody->Update(CMorvaInstance::e_UpdateSubmit);
        // Stays zero if the body has no physics set, so the bounce sound still gets a defined
        // velocity.
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (MorvaEngine::CPhysicsMeshData* pSet = pBody->GetBodySet(); pSet && pSet->GetBodyCount() > 0)
            pSet->GetLinearVelocity(0, v);
        PlayThrownBounceSound(pEntity, pItem, m_afRemembered, v);
    }
    else if (m_Owner.m_pBody == nullptr && CDynamicPhysicInstances::Get())
        MakeBody(*pEntity, nItem); // a body freed by another bait since
    // Pulses and the countdown run with or without a body, so a bait waiting for a free instance
    // still draws NPCs.
    Pulse(*pItem);
    CountDown();
}

void CGameComponent_Attractor::CGameplayClass::Pulse(const SObjectRecord& item)
{
    const float fDelay = item.ammunition.fDelayTime;
    m_State.fPulseTimer += GetGameFrameTime();
    if (m_State.fPulseTimer < fDelay)
        return;
    // Subtracting keeps the remainder, so the rhythm does not drift: with a delay of 2 s, a timer
    // of 2.02 goes on from 0.02. At most one pulse is sent per frame.
    m_State.fPulseTimer -= fDelay;
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    float p[3];
    pEntity->GetPosition(p);
    const float fRange = item.ammunition.fBaitRange;
    SAggroEvent aggro;
    aggro.bSticky = 0;
    aggro.fAmount = item.ammunition.fNoise;
    // The aggro points at the bait and not at its thrower, which is what pulls the NPCs toward it.
    aggro.nEntityId = pEntity->GetNetworkId();
    CampNpcAlert::SendAround(p, fRange, aggro);
}

void CGameComponent_Attractor::CGameplayClass::CountDown()
{
    // At zero or below no countdown is running; a damage message starts one. Written as a negation
    // so that a value that is not a number also stops here.
    if (!(m_State.fCountdown > 0.0f))
        return;
    m_State.fCountdown -= GetGameFrameTime();
    if (m_State.fCountdown > 0.0f)
        return;
    // The bait's life component kills it: a hit of its whole maximum life, sent to itself.
    CGameEntity* pEntity = GetEntity();
    uint8_t aMaximum[5] = {};
    // The buffer carries the question and the answer: it is sent holding -1, and the life
    // component's reply is read back from the same bytes. If nothing replies, the damage stays at
    // -1.
    const float fPreset = -1.0f;
    std::memcpy(aMaximum, &fPreset, sizeof(fPreset));
    pEntity->SendGameplayMessage(e_MsgLifeGetMaximum, aMaximum, int32_t(sizeof(aMaximum)));
    float fMaximum = -1.0f;
    std::memcpy(&fMaximum, aMaximum, sizeof(fMaximum));
    HitInfo hit;
    // The bait counts as its own attacker for this hit; the blast that follows names the thrower.
    hit.m_nAttackerId = pEntity->GetNetworkId();
    hit.m_fDamage = fMaximum;
    SendHitNow(pEntity, hit);
}

// Reached through the death message, so a bait killed by others blows up in the same way as one
// whose countdown ran out.
void CGameComponent_Attractor::CGameplayClass::Explode()
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    const SObjectRecord* pItem = BaitItemOfId(m_State.nItemId);
    if (!pEntity || !pItem)
        return;
    const SAmmunitionValues& a = pItem->ammunition;
    float t[12];
    pEntity->ReadTransform(t);
    SBlastParams params;
    SBlastParams::Init(&params);
    std::memcpy(params.afPosition, t + 9, sizeof(params.afPosition));
    params.fRadius = params.fSecondRadius = a.fExplosiveRadius;
    params.fDamage = a.fExplosiveDamage;
    params.fStoppingPower = a.fStoppingPower;
    params.fPenetration = a.fPenetrationPower;
    // The blast's noise uses the same range and strength as the pulses.
    params.fNoiseRadius = a.fBaitRange;
    params.fNoise = a.fNoise;
    // Both the multiplier and the thrower below come from the launch, so the blast is credited to
    // whoever threw the bait.
    params.fDamageMultiplier = m_State.fDamageMultiplier;
    params.nAttacker = m_State.nThrower;
    params.nCampEvent = CampRecords::e_CampEvent_LargeExplosion;
    params.nSoundId = a.nExplosionSound;
    params.nHitKind = kBlastHitKind;
    TriggerBlast(params);
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(pEntity->GetNetworkId());
}

void CGameComponent_Attractor::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId == kEventPickUp)
        PickUp(pData, nLength);
}

void CGameComponent_Attractor::CGameplayClass::PickUp(const void* pData, int32_t nLength)
{
    CGameEntity* pEntity = GetEntity();
    SPickUpEvent pickUp;
    if (!CampEvent::ReadRequestRecord(pEntity, pData, nLength, pickUp, "Bait"))
        return;
    const int32_t nPicker = pickUp.nPicker;
    // Decided on the simulating peer's state, so a request sent just before a hit is refused if
    // the hit was handled first.
    if (!m_State.bCanPickUp)
        return LogPrintf("Bait %d: hurt or without a give-back item, the pick-up is refused\n", pEntity->GetNetworkId());
    if (ThrownPickUp::Allowed("Bait", *pEntity, nPicker))
        ThrownPickUp::GiveBack(*pEntity, nPicker, m_State.nGiveBackId);
}

// ---------------------------------------------------------------------------------------------------------
// Draw half, on every peer

CGameComponent_Attractor::CDrawClass::CDrawClass(CGameComponent_Attractor& owner)
    : CThrownObjectDraw(&owner.m_pBody), m_Owner(owner)
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Attractor::CDrawClass::Reset()
{
    m_State = SBaitState{};
    ClearFlight();
    Deactivate();
}

// Gives back what the bait holds outside itself: its place in the grid, its physics body and its
// slot in the list. The freed body can then go to a bait still waiting for one.
void CGameComponent_Attractor::CDrawClass::Deactivate()
{
    LeaveGrid();
    ReleaseBody();
    m_Owner.Unlist();
}

// Picks the state to answer from: the gameplay half's own where the bait is simulated, the
// received copy elsewhere or when there is no entity.
const CGameComponent_Attractor::SBaitState& CGameComponent_Attractor::CDrawClass::ShownState() const
{
    CGameEntity* pEntity = GetEntity();
    return pEntity && pEntity->IsSimulatedHere() ? m_Owner.m_Gameplay.m_State : m_State;
}

void CGameComponent_Attractor::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    if (AnswerPosition(nId, pPayload, nLength))
        return;
    // The payload is also the reply buffer, so its size must match exactly before it is written. A
    // request of another size goes on to the base class.
    if (nId == e_InteractionMsg_ItemId && pPayload && nLength == 4)
    {
        std::memcpy(pPayload, &ShownState().nItemId, 4);
        return;
    }
    if (nId == kMessageCanPickUp && pPayload && nLength == 1)
    {
        *static_cast<uint8_t*>(pPayload) = ShownState().bCanPickUp;
        return;
    }
    CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

void CGameComponent_Attractor::CDrawClass::Update()
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    if (!pEntity)
        return;
    float t[12];
    pEntity->ReadShownTransform(t);
    // Elements 9 to 11 of the transform are the position, which is all the grid needs.
    FollowInGrid(t + 9);
    ShowFlight(*pEntity, m_State.nItemId, m_State.afVelocity, t);
}
