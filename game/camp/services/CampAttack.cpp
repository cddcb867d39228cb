/*
 * Runs camp attacks as a state machine kept in one replicated block: idle, announced, running, one
 * of three outcomes, then idle again. The gameplay half moves the states, and only on the peer
 * that simulates the camp entity; the draw half compares the block with the last state it showed
 * and reacts once per change with overlay, music and rewards. fDeadline is reused by each timed
 * state: launch time, end of the fight, end of the results. Buildings and the wave spawner are
 * reached through entity messages and network events. Saving keeps the unlock step, the day clock
 * and the weather, but no attack in progress.
 */
#include "game/camp/services/CampAttack.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampSaveXml.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/camp/containers/CraftMultiChest.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "online/account/LevelKinds.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/camp/services/CampEntity.h"

namespace
{
constexpr int32_t kAttackRoleDispatcher = 1;

// Every deadline in the state block is measured on this clock, so comparisons must use it too.
double AttackNow()
{
    return double(GetEngineClockTime());
}

// Linear search by id. Null means either no game data or an unknown id, so callers must test the
// result before reading durations.
const SAttackWave* FindAttack(int32_t nAttackId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetAttackWaveCount(); ++i)
        if (const SAttackWave* pWave = pData->GetAttackWave(i); pWave && int32_t(pWave->nId) == nAttackId)
            return pWave;
    return nullptr;
}

// The question and its answer share one buffer: the first four bytes go out as -1 and are read
// back as the building's figure. If nothing writes them, the caller gets -1, which Launch's
// "greater than 0" test treats as not standing.
float AskBuilding(CGameEntity* pBuilding, int32_t nMessage)
{
    uint8_t aPayload[5] = {};
    const float fPreset = -1.0f;
    std::memcpy(aPayload, &fPreset, 4);
    pBuilding->SendDrawMessage(nMessage, aPayload, int32_t(sizeof(aPayload)));
    float f = 0.0f;
    std::memcpy(&f, aPayload, 4);
    return f;
}

// Uses the same in-place answer as AskBuilding; fields nobody fills keep the defaults of
// SBuildingInfo.
SBuildingInfo BuildingInfo(CGameEntity* pBuilding)
{
    SBuildingInfo info;
    pBuilding->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
    return info;
}

int32_t CampBuildings(std::vector<CGameEntity*>& out)
{
    // The loader writes through a raw pointer, so the vector must have its full 2048 slots before
    // the call; it is cut to the returned count afterwards. Without a loader the list ends up
    // empty.
    out.assign(size_t(CGameComponent_Camp_AttackBuilding::kMaxBuildings), nullptr);
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    const int32_t n = pLoader ? pLoader->GetBuildings(out.data(), CGameComponent_Camp_AttackBuilding::kMaxBuildings) : 0;
    out.resize(size_t(n));
    return n;
}

CGameEntity* WaveSpawner()
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager ? pManager->FindByType(kEntityTypeWaveSpawner) : nullptr;
}

// 329: a wave at a building, to the spawner's owner.
struct SCampWaveRequest
{
    // Written field by field because the layout on the wire is packed: 1 + 4 + 2 = 7 bytes, while
    // the struct in memory has padding. The order of the Put calls is the wire order. nWave is an
    // index into the NPC wave table, not a wave id.
    static constexpr uint16_t kId = CGameComponent_Camp_AttackBuilding::kEventWave;
    static constexpr int32_t kBytes = 7;
    uint8_t nFlag = 1;
    int32_t nBuilding = -1;
    int16_t nWave = 0;
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nFlag), NetworkRecord::Put(out, nBuilding), NetworkRecord::Put(out, nWave);
    }
};

// 309: the reward's reason, then the experience.
struct SCampAttackReward
{
    static constexpr uint16_t kId = CGameComponent_Camp_AttackBuilding::kEventPoints;
    static constexpr int32_t kBytes = 6;
    int16_t nReason = CGameComponent_Camp_AttackBuilding::kRewardReason;
    int32_t nAmount = 0;
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nReason), NetworkRecord::Put(out, nAmount); }
};

// 310: the results screen's packet: the second and first flags, then the quest id.
struct SCampAttackResult
{
    static constexpr uint16_t kId = CGameComponent_Camp_AttackBuilding::kEventQuestResult;
    static constexpr int32_t kBytes = 6;
    uint8_t nSecond = 0;
    uint8_t nFirst = 1;
    uint32_t nQuest = 0;
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nSecond), NetworkRecord::Put(out, nFirst), NetworkRecord::Put(out, nQuest);
    }
};

// A null entity, or one where nothing answers, gives the query's default level.
int32_t QueryCampLevel(CGameEntity* pEntity)
{
    CGameComponent_GlobalLevel::SLevelQuery query;
    if (pEntity)
        pEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &query,
                                     int32_t(sizeof(query)));
    return query.nLevel;
}
} // namespace

// Must take the fields in the order Write puts them, quest id first; both are 4-byte integers, so
// a swap would go unnoticed by any size check.
void SCampAttackSchedule::Read(LittleEndian::CReader& in)
{
    NetworkRecord::Get(in, nQuestId), NetworkRecord::Get(in, nAttackId);
}

void SCampAttackSchedule::Write(std::vector<uint8_t>& out) const
{
    NetworkRecord::Put(out, nQuestId), NetworkRecord::Put(out, nAttackId);
}

void SCampClockEvent::Read(LittleEndian::CReader& in)
{
    NetworkRecord::Get(in, afClock);
}

void SCampClockEvent::Write(std::vector<uint8_t>& out) const
{
    NetworkRecord::Put(out, afClock);
}

// Walks the buildings this peer has loaded, so each call costs a full pass with several messages
// per building. Example: buildings with 400 of 1000 and 200 of 500 life give 600 / 1500 = 0.4. Run
// takes that as a lost camp, since it is not above 0.5.
SCampLifeFigures SCampLifeFigures::Compute()
{
    SCampLifeFigures figures;
    std::vector<CGameEntity*> buildings;
    CampBuildings(buildings);
    const int32_t nEmitter = int32_t(HashStringId(CGameComponent_Camp_AttackBuilding::kEmitterId));
    bool bEmitterFound = false;
    for (CGameEntity* pBuilding : buildings)
    {
        if (!pBuilding || pBuilding->GetEntityType() != kEntityTypeCampBuilding)
            continue;
        const float fMax = AskBuilding(pBuilding, e_MsgBuildingMaxLife);
        const float fLife = AskBuilding(pBuilding, e_MsgBuildingLife);
        figures.fMaxLife += fMax;
        figures.fLife += fLife;
        // Only the first building with the emitter's id counts. If none is found the ratio stays
        // 0, which Run reads the same way as a destroyed emitter.
        if (!bEmitterFound && BuildingInfo(pBuilding).nBuildingId == nEmitter)
        {
            bEmitterFound = true;
            figures.fEmitterRatio = fMax > 0.0f ? fLife / fMax : 0.0f;
        }
    }
    // Guards the division: with no buildings, or a maximum of zero, the ratio keeps its default of
    // 0.
    if (figures.fMaxLife != 0.0f)
        figures.fRatio = std::max(figures.fLife / figures.fMaxLife, 0.0f);
    return figures;
}

// ---- presentation ----

CGameComponent_Camp_AttackBuilding::CDrawClass::CDrawClass()
{
    // Each half registers its own copy of the block. The draw half reads this one and never the
    // gameplay half's.
    SetNetworkRecord(&m_State);
}

void CGameComponent_Camp_AttackBuilding::CDrawClass::Reset()
{
    m_State = SCampAttackState{};
    // Zero equals e_Idle, so a reset triggers no reaction by itself. If the next block to arrive
    // already says running, that counts as a change, and the overlay and music start then.
    m_nLastState = 0;
}

// Answers are written into the caller's buffer. A buffer shorter than the answer is left
// untouched, so callers should preset it.
void CGameComponent_Camp_AttackBuilding::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!pPayload)
        return;
    if (nId == kMessageUnlockStep && nLength >= 1)
        *static_cast<uint8_t*>(pPayload) = m_State.nUnlockStep;
    else if (nId == kMessageState && nLength >= 4)
        std::memcpy(pPayload, &m_State.nState, 4);
    else if (nId == kMessageLifeFigures && nLength >= 16)
    {
        const SCampLifeFigures figures = SCampLifeFigures::Compute();
        // This order is the message's layout: maximum life, life, camp ratio, emitter ratio, 16
        // bytes in all.
        const float af[4] = {figures.fMaxLife, figures.fLife, figures.fRatio, figures.fEmitterRatio};
        std::memcpy(pPayload, af, sizeof(af));
    }
}

void CGameComponent_Camp_AttackBuilding::CDrawClass::Update()
{
    ISessionShell& shell = CGameSession::GetShell();
    const int32_t nState = m_State.nState;
    // Repeated every frame outside idle, unlike the calls below, which run once per state change.
    if (nState != SCampAttackState::e_Idle)
        shell.KeepCampAttackOverlay();
    // Compares with the last state handled, not with each state passed through: if two changes
    // arrive between two frames, only the later one is shown.
    if (nState != m_nLastState)
    {
        m_nLastState = nState;
        switch (nState)
        {
        case SCampAttackState::e_Announced:
            shell.ShowCampAttack(nState, m_State.fDeadline);
            shell.SetAmbientMusicMode(kMusicAnnounced);
            LogPrintf("%.3f Camp attack %08X announced for %.3f\n", AttackNow(), unsigned(m_State.nAttackId),
                      m_State.fDeadline);
            break;
        case SCampAttackState::e_Running:
            shell.ShowCampAttack(nState, m_State.fDeadline);
            shell.SetAmbientMusicMode(kMusicRunning);
            LogPrintf("%.3f Camp attack %08X launched, ends at %.3f\n", AttackNow(), unsigned(m_State.nAttackId),
                      m_State.fDeadline);
            break;
        case SCampAttackState::e_LostEmitter:
        case SCampAttackState::e_LostCamp:
            shell.SetAmbientMusicMode(kMusicOver);
            shell.ShowCampAttack(nState, 0.0);
            LogPrintf("%.3f Camp attack %08X lost (%s)\n", AttackNow(), unsigned(m_State.nAttackId),
                      nState == SCampAttackState::e_LostEmitter ? "emitter destroyed" : "camp half destroyed");
            break;
        case SCampAttackState::e_Defended:
            Reward();
            // The defended mode comes first and the over mode directly after it, so a defended
            // camp ends on the same music mode as a lost one. Swapping the calls would change
            // which request comes last.
            shell.SetAmbientMusicMode(kMusicDefended);
            shell.SetAmbientMusicMode(kMusicOver);
            shell.ShowCampAttack(nState, 0.0);
            LogPrintf("%.3f Camp attack %08X defended\n", AttackNow(), unsigned(m_State.nAttackId));
            break;
        // Going back to idle does nothing here, but m_nLastState has been updated, so the next
        // announcement counts as a change again.
        default:
            break;
        }
    }
}

// Experience is the sum of the quest's objectives times a curve factor taken at this peer's
// profile level. Example: objectives of 100, 250 and 150 with a factor of 1.5 give 500 * 1.5 =
// 750. If the quest id is not in the data the amount stays 0, and both events still go out.
void CGameComponent_Camp_AttackBuilding::CDrawClass::Reward()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    int32_t nExperience = 0;
    for (int32_t i = 0; pData && i < pData->GetQuestCount(); ++i)
        if (const SQuestRecord* pQuest = pData->GetQuestRecord(i); pQuest && int32_t(pQuest->nId) == m_State.nQuestId)
        {
            int64_t nSum = 0;
            for (int32_t o = 0; o < pQuest->nObjectiveCount; ++o)
                nSum += pQuest->aObjectives[o].nExperience;
            const float fFactor = pData->GetCurve(e_CurveRaidRewardFactorXP).Evaluate(GetGameLevels().m_nProfileLevel);
            // Clamped while still a double, because converting an out-of-range double to int32 is
            // undefined. The conversion drops the fraction: 499.5 becomes 499.
            nExperience = int32_t(std::clamp(double(nSum) * double(fFactor), double(INT32_MIN), double(INT32_MAX)));
            break;
        }
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    const int32_t nPlayers = pPlayers ? pPlayers->GetPlayerCount() : 0;
    // The cap of 10 applies to player slots, not to rewards sent: an empty slot among the first
    // ten uses up one of them.
    for (int32_t i = 0; i < nPlayers && i < kMaxRewarded; ++i)
    {
        CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        if (!pPlayer || pPlayer->GetNetworkId() < 0)
            continue;
        SCampAttackResult result;
        result.nQuest = uint32_t(m_State.nQuestId);
        const NetworkRecord::COutgoing outResult(result);
        CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), kEventQuestResult, outResult.List(), true, false);
        SCampAttackReward reward;
        reward.nAmount = nExperience;
        const NetworkRecord::COutgoing outReward(reward);
        CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), CGameComponent_Camp_AttackBuilding::kEventPoints, outReward.List(), true, false);
    }
    ISessionShell& shell = CGameSession::GetShell();
    const CGameSession* pSession = CGameSession::Get();
    // Either count is enough: two players in the session, or two local players on this machine.
    if (nPlayers > 1 || (pSession && pSession->GetLocalPlayerCount() > 1))
        shell.TriggerTrophy(kTrophyCoop);
    // The ratio is taken at the moment the reward is given and stored as a percentage, so an
    // emitter at 0.75 of its life scores 75.
    shell.SetChallengeBestValue(m_State.nQuestId, SCampLifeFigures::Compute().fEmitterRatio * 100.0f);
}

// ---- gameplay ----

CGameComponent_Camp_AttackBuilding::CGameplayClass::CGameplayClass(CDrawClass* pDraw) : m_pDraw(pDraw)
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Camp_AttackBuilding::CGameplayClass::Reset()
{
    m_State = SCampAttackState{};
    // Lets the first Load after a reset restore the day clock and the weather again.
    m_bClockLoaded = false;
}

// A received state outside 0 to 5 becomes idle, so Update's switch only meets known states. The
// other fields are kept as they came.
void CGameComponent_Camp_AttackBuilding::CGameplayClass::OnNetworkDataReceived()
{
    if (m_State.nState < SCampAttackState::e_Idle || m_State.nState > SCampAttackState::e_Defended)
        m_State.nState = SCampAttackState::e_Idle;
}

void CGameComponent_Camp_AttackBuilding::CGameplayClass::Changed()
{
    // The presentation half follows through the entity's replication (a local echo on this peer).
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}

// Example: a request handled at clock 100 for an attack with a start duration of 60 sets the
// deadline to 160, and Update launches on the first frame after that.
void CGameComponent_Camp_AttackBuilding::CGameplayClass::Schedule(const SCampAttackSchedule& schedule)
{
    m_State.nQuestId = schedule.nQuestId;
    const SAttackWave* pAttack = FindAttack(schedule.nAttackId);
    if (!pAttack)
    {
        LogPrintf("%.3f Camp attack: unknown attack %08X, nothing scheduled\n", AttackNow(), unsigned(schedule.nAttackId));
        return;
    }
    m_State.nAttackId = schedule.nAttackId;
    m_State.nState = SCampAttackState::e_Announced;
    m_State.fDeadline = AttackNow() + double(pAttack->fStartDuration);
    LogPrintf("%.3f Camp attack %08X scheduled, launch at %.3f\n", AttackNow(), unsigned(schedule.nAttackId),
              m_State.fDeadline);
    Changed();
}

// For each standing building, follows a chain: building id, index of its definition, wave id the
// attack assigns to that index, index in the wave table. A broken link skips only that building.
// The attack goes to running even if no wave was sent; false comes back only for an unknown
// attack, with the state unchanged.
bool CGameComponent_Camp_AttackBuilding::CGameplayClass::Launch(double fNow)
{
    const SAttackWave* pAttack = FindAttack(m_State.nAttackId);
    if (!pAttack)
        return false;
    const CGameDataXML* pData = CGameDataXML::Get();
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    CGameEntity* pSpawner = WaveSpawner();
    std::vector<CGameEntity*> buildings;
    CampBuildings(buildings);
    int32_t nWaves = 0;
    for (CGameEntity* pBuilding : buildings)
    {
        // Written as a negated "greater than" so that a life of 0, the -1 preset and NaN are all
        // skipped.
        if (!pBuilding || pBuilding->GetEntityType() != kEntityTypeCampBuilding ||
            !(AskBuilding(pBuilding, e_MsgBuildingLife) > 0.0f))
            continue;
        const SBuildingInfo info = BuildingInfo(pBuilding);
        int32_t nDefinition = -1;
        for (int32_t i = 0; pData && i < pData->GetBuildingCount(); ++i)
            if (int32_t(pData->GetBuilding(i)->nId) == info.nBuildingId)
            {
                nDefinition = i;
                break;
            }
        if (nDefinition < 0)
            continue;
        // Takes the position of the building in the data's list, not its id; that is why the loop
        // above keeps the index.
        const int32_t nWaveId = pAttack->GetNpcForBuilding(nDefinition);
        // -1 stands for "no wave" at both steps, so a building without an assigned wave never
        // reaches the table lookup.
        const int32_t nWave = pTable && nWaveId != -1 ? pTable->FindWaveIndex(nWaveId) : -1;
        if (nWave < 0 || !pSpawner)
            continue;
        SCampWaveRequest request;
        request.nBuilding = pBuilding->GetNetworkId();
        // The event carries 16 bits, so wave table indices must stay at or below 32767.
        request.nWave = int16_t(nWave);
        const NetworkRecord::COutgoing out(request);
        CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), CGameComponent_Camp_AttackBuilding::kEventWave, out.List(), true, false);
        ++nWaves;
    }
    LogPrintf("%.3f Camp attack %08X: %d waves sent\n", fNow, unsigned(m_State.nAttackId), nWaves);
    m_State.nState = SCampAttackState::e_Running;
    // Counted from the actual launch frame and not from the announced time: a launch at 160.02
    // with a duration of 300 ends at 460.02.
    m_State.fDeadline = fNow + double(pAttack->fDuration);
    Changed();
    return true;
}

// Decides the outcome. The deadline is tested first, so once it has passed the camp counts as
// defended and its life is no longer looked at.
void CGameComponent_Camp_AttackBuilding::CGameplayClass::Run(double fNow)
{
    int32_t nNext = m_State.nState;
    if (fNow > m_State.fDeadline)
    {
        nNext = SCampAttackState::e_Defended;
        const CGameDataXML* pData = CGameDataXML::Get();
        const int32_t nLevel = QueryCampLevel(m_pEntity);
        // The conditional yields a temporary vector, a copy when there is data; binding it to a
        // const reference keeps it alive to the end of the block.
        const auto& steps = pData ? pData->GetCampDesc().steps : std::vector<SCampLevelStep>{};
        // The step can have moved past the last entry through the increment below, so the index
        // needs this check each time.
        if (m_State.nUnlockStep < steps.size())
        {
            const SCampLevelStep& step = steps[m_State.nUnlockStep];
            // Both must hold: the camp has reached the top level of its current step, and this
            // attack is the one that ends the step. Defending against another attack leaves the
            // step alone.
            if (step.maxLevel.Get() == nLevel && int32_t(step.nEndWave) == m_State.nAttackId)
                ++m_State.nUnlockStep;
        }
    }
    else
    {
        const SCampLifeFigures figures = SCampLifeFigures::Compute();
        // The emitter is checked before the camp's total, so when both conditions hold the outcome
        // is the lost emitter. The second limit is inclusive: 750 of 1500 life is exactly 0.5 and
        // loses the camp.
        if (figures.fEmitterRatio <= 0.0f)
            nNext = SCampAttackState::e_LostEmitter;
        else if (figures.fRatio <= kLostRatio)
            nNext = SCampAttackState::e_LostCamp;
    }
    // Without a change the block is not marked, so a running attack causes no replication each
    // frame.
    if (nNext == m_State.nState)
        return;
    m_State.nState = nNext;
    // From here the deadline means the end of the results: an outcome at clock 460 returns to idle
    // after 465.
    m_State.fDeadline = fNow + kResultSeconds;
    Changed();
    // Sent after the new outcome is in m_State, so whoever handles it finds the attack already
    // over.
    if (m_pEntity)
        m_pEntity->SendGameplayMessage(CGameEntity_CampManager::CGameComponent_Save::kMessageAttackOver, nullptr, 0);
}

void CGameComponent_Camp_AttackBuilding::CGameplayClass::Update()
{
    // Only the simulating peer may advance the block, and only in a camp level; the others take
    // their state from replication.
    if (!m_pEntity || !m_pEntity->IsSimulatedHere() || MainGameGetLevelKind() != e_LevelKind_Camp)
        return;
    const double fNow = AttackNow();
    switch (m_State.nState)
    {
    case SCampAttackState::e_Announced:
        if (fNow > m_State.fDeadline)
            Launch(fNow); // an unknown attack is tried again next frame
        break;
    case SCampAttackState::e_Running:
        Run(fNow);
        break;
    case SCampAttackState::e_LostEmitter:
    case SCampAttackState::e_LostCamp:
    case SCampAttackState::e_Defended:
        if (fNow > m_State.fDeadline)
        {
            // The outcome period ends even without a spawner; then there is simply nobody to send
            // the stop to. The ids and the unlock step stay in the block, only the state goes back
            // to idle.
            if (CGameEntity* pSpawner = WaveSpawner())
                CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), CGameComponent_Camp_AttackBuilding::kEventStopWaves, nullptr, true, false);
            m_State.nState = SCampAttackState::e_Idle;
            Changed();
        }
        break;
    default:
        break;
    }
}

// Who reacts depends on the event. Schedules and multi-chest messages act only on the peer
// simulating the entity; the clock acts only on the other peers, and not where the local player
// holds the dispatcher role.
void CGameComponent_Camp_AttackBuilding::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                            int32_t nLength)
{
    if (!m_pEntity)
        return;
    if (nEventId == kEventSchedule)
    {
        if (!m_pEntity->IsSimulatedHere())
            return;
        SCampAttackSchedule schedule;
        if (!CampEvent::Read(pData, nLength, schedule, SCampAttackSchedule::kName, nEventId))
            return;
        // The sender belongs to the delivery being processed, so it has to be read here and not at
        // some later time. The right is checked before Schedule changes anything.
        const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
        if (!Network::CNetworkRights::Get().HasRight(nSender, Network::kRightTriggerChallenges))
            return LogPrintf("%.3f Camp attack: peer %d may not trigger challenges, request refused\n", AttackNow(),
                             nSender);
        Schedule(schedule);
    }
    else if (nEventId == kEventMultiChest)
    {
        if (m_pEntity->IsSimulatedHere() && CCraftMultiChestManager::Get())
            CCraftMultiChestManager::Get()->NetworkMessageReceive(pData, nLength);
    }
    else if (nEventId == kEventClock)
    {
        if (m_pEntity->IsSimulatedHere() || Network::CNetworkSessions::Get().LocalPlayerHasRole(kAttackRoleDispatcher))
            return;
        SCampClockEvent clock;
        if (!CampEvent::Read(pData, nLength, clock, SCampClockEvent::kName))
            return;
        if (CDayNightCycle* pCycle = CDayNightCycle::Get())
            pCycle->ReadClockPacket(clock.afClock);
    }
}

void CGameComponent_Camp_AttackBuilding::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                      bool*)
{
    CampEvent::SaveOrLoad(*this, &CGameplayClass::Save, &CGameplayClass::Load, nId, pPayload, nLength);
}

// Writes "unlock" only when the camp's level equals the first level of the current step; Load
// takes a missing attribute as 0.
void CGameComponent_Camp_AttackBuilding::CGameplayClass::Save(void* pPayload, int32_t nLength)
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    if (!pParent)
        return;
    tinyxml2::XMLElement* pElement = CampSaveXml::FindOrAppend(pParent, "globalLevel");
    const CGameDataXML* pData = CGameDataXML::Get();
    const auto& steps = pData ? pData->GetCampDesc().steps : std::vector<SCampLevelStep>{};
    if (m_State.nUnlockStep < steps.size() && steps[m_State.nUnlockStep].level.Get() == QueryCampLevel(m_pEntity))
        pElement->SetAttribute("unlock", 1);
    if (const CDayNightCycle* pCycle = CDayNightCycle::Get())
        pCycle->SaveXml(*pParent->GetDocument(), pParent->ToElement());
    if (const CFX_Meteo* pMeteo = CFX_Meteo::Get()) // the weather beside the time of day
        pMeteo->SaveXml(*pParent->GetDocument(), pParent->ToElement());
}

// Rebuilds the unlock step from the saved level instead of reading it. With steps covering levels
// 1 to 5 and 6 to 10, level 3 gives step 0, level 5 gives step 0 without the unlock mark and step
// 1 with it.
void CGameComponent_Camp_AttackBuilding::CGameplayClass::Load(void* pPayload, int32_t nLength)
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    if (!pParent)
        return;
    // These defaults stand when the element or an attribute is absent: level 1, nothing unlocked.
    // A level that fits no range gives step 0.
    int32_t nUnlock = 0, nLevel = 1;
    if (const tinyxml2::XMLElement* pElement = CampSaveXml::Find(pParent, "globalLevel"))
    {
        pElement->QueryIntAttribute("unlock", &nUnlock);
        pElement->QueryIntAttribute("level", &nLevel);
    }
    const CGameDataXML* pData = CGameDataXML::Get();
    const auto& steps = pData ? pData->GetCampDesc().steps : std::vector<SCampLevelStep>{};
    int32_t nStep = 0;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].level.Get() <= nLevel && nLevel <= steps[i].maxLevel.Get())
        {
            nStep = int32_t(i);
            if (nUnlock && nLevel == steps[i].maxLevel.Get())
                ++nStep;
            break;
        }
    // An unlock mark on the last step would point past the end, so it stays on the last one. The
    // clamp below then keeps the value within the byte that is replicated.
    if (!steps.empty())
        nStep = std::min(nStep, int32_t(steps.size()) - 1);
    m_State.nUnlockStep = uint8_t(std::clamp(nStep, 0, 255));
    Changed();
    if (MainGameGetLevelKind() == e_LevelKind_Camp && !m_bClockLoaded)
    {
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        CFX_Meteo* pMeteo = CFX_Meteo::Get();
        // Set as soon as either object exists, so later loads leave the running clock and weather
        // alone. If neither exists yet, the flag stays false and the next Load tries again.
        m_bClockLoaded = pCycle || pMeteo;
        if (pCycle)
            pCycle->LoadXml(pParent->ToElement(), nullptr);
        if (pMeteo) // the weather, saved beside the time of day
            pMeteo->LoadXml(pParent->ToElement(), nullptr);
    }
}

CGameComponent_Camp_AttackBuilding::CGameComponent_Camp_AttackBuilding()
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr)
{
    // The draw half has to exist first because the gameplay half takes its pointer; that is why
    // the base starts with null halves and both are set here.
    auto* pDraw = new CDrawClass;
    m_pDraw = pDraw;
    m_pGameplay = new CGameplayClass(pDraw);
}
