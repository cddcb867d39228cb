/*
 * Turns wave requests into NPCs that appear one by one near a target entity. A request passes the
 * sender check in ProcessNetworkEvent, then AddWave lists the usable groups of that wave. On each
 * frame Update steps the list: StepGroup waits for the group's timer, SpawnOne takes an NPC from
 * the entity pool, and Advance moves the counters on. Changes to the list are copied into a byte
 * block for the network, which the draw half checks before storing. A replaceable services object
 * answers questions about points, night and ground. The automatic waves use the same path by
 * sending request events to their own entity.
 */
#include "game/camp/services/WaveSpawner.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "online/account/LevelKinds.h"
#include "game/npc/character/GroupId.h"
#include "game/camp/services/CampAttack.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"

namespace
{
CLevelWaveSpawnerServices s_BaseWaveServices;                         // main thread
// Not owned. SetWaveSpawnerServices swaps null for the level's own object, so
// GetWaveSpawnerServices can dereference this without a test.
IWaveSpawnerServices* s_pWaveServices = &s_BaseWaveServices;          // main thread
constexpr int32_t kMinRingCandidates = 3; // a ring needs more than this many points
constexpr int32_t kRingCandidateCapacity = 64;

// Looks the target up again by network id at each call, so an entity that has gone since the
// request gives false and no stale pointer is held. On false pOut3 is left unwritten.
bool TargetPosition(int32_t nTarget, float* pOut3)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTarget = pManager && nTarget >= 0 ? pManager->FindByNetworkId(nTarget) : nullptr;
    if (!pTarget)
        return false;
    SEntityPosition at;
    pTarget->GetPosition(&at);
    pOut3[0] = at.x;
    pOut3[1] = at.y;
    pOut3[2] = at.z;
    return true;
}

// Waves are asked for by the peer that simulates what calls them (an NPC calling its teammates, an alarm, the
// camp's attack or the automatic waves: this peer, whose spawner it is, or a peer owning an NPC) or by a player
// allowed to trigger challenges; a request or a stop from any other peer is refused, so a forged event cannot
// set walkers on the players or call an attack's waves off.
bool MayOrderWaves(uint8_t nSender, bool bStop)
{
    if (nSender == 255 || nSender == GetLocalPeerId() ||
        Network::CNetworkRights::Get().HasRight(nSender, Network::kRightTriggerChallenges))
        return true;
    // Owning an NPC is enough to ask for a wave but not to stop one: a stop has to pass the first
    // test above.
    if (bStop)
        return false;
    // Looks for one NPC entity owned by the sender. Without a dispatcher the loop does not run and
    // the request is refused.
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    for (int32_t i = 0; pDispatcher && i < pDispatcher->GetOwnerCount(); ++i)
    {
        const CGameEntity_Dispatcher::SOwnerEntry* pEntry = pDispatcher->GetOwnerEntry(i);
        if (pEntry->nOwner == nSender && pEntry->nType >= kEntityTypeNpcFirst && pEntry->nType <= kEntityTypeNpcLast)
            return true;
    }
    return false;
}
} // namespace

// ---- services ------------------------------------------------------------------------------------------

int32_t CLevelWaveSpawnerServices::ChooseRing(int32_t nTarget)
{
    float aCentre[3];
    CNavMeshManager* pNavigation = GetLevelNavigation();
    if (!pNavigation || !pNavigation->GetQuery() || !TargetPosition(nTarget, aCentre))
        return CGameComponent_WaveSpawner::kMaxRings;
    // Scratch space for 64 points of 3 floats, overwritten for each ring. Only the number of
    // points found matters here; the points themselves are dropped and PickSpawnPoint chooses
    // afresh for each NPC.
    static float s_afCandidates[kRingCandidateCapacity * 3]; // main thread
    for (int32_t nRing = 0; nRing < CGameComponent_WaveSpawner::kMaxRings; ++nRing)
        if (GatherRingNavPoints(*pNavigation->GetQuery(), aCentre, nRing, nullptr, 0, s_afCandidates,
                                kRingCandidateCapacity) > kMinRingCandidates)
            return nRing;
    return CGameComponent_WaveSpawner::kMaxRings;
}

bool CLevelWaveSpawnerServices::PickSpawnPoint(int32_t nTarget, int32_t nRing, float* pOut3)
{
    if (!PickRandomNavPoint(pOut3, nTarget, nRing))
        return false;
    // Done after the pick, since it changes the point in place; the caller receives the lowered
    // position.
    DropToGround(pOut3);
    return true;
}

bool CLevelWaveSpawnerServices::IsNight()
{
    // A level without the day-and-night clock has no night: night-only entries wait.
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    return pCycle && pCycle->IsNight();
}

// An unknown target counts as above ground, so this test alone does not hold a spawn back once the
// target is gone.
bool CLevelWaveSpawnerServices::IsTargetUnderground(int32_t nTarget)
{
    float aAt[3];
    if (!TargetPosition(nTarget, aAt))
        return false;
    const SVec3 vAt(aAt[0], aAt[1], aAt[2]);
    return IsUndergroundAt(&vAt);
}

void SetWaveSpawnerServices(IWaveSpawnerServices* pServices)
{
    s_pWaveServices = pServices ? pServices : &s_BaseWaveServices;
}

IWaveSpawnerServices& GetWaveSpawnerServices()
{
    return *s_pWaveServices;
}

// ---- the wave spawner ----------------------------------------------------------------------------------

CGameComponent_WaveSpawner::CGameComponent_WaveSpawner()
    : CGameComponent(e_ComponentKind_Generic, new CGameplayClass(), new CDrawClass())
{
}

CGameComponent_WaveSpawner::CDrawClass::CDrawClass()
{
    // Two bytes hold a count of zero, which is a valid empty list before the first state arrives.
    SetNetworkData(m_aBlock, 2);
}

// Measures and checks a state without storing it. The result is the number of bytes the state
// takes, for example 2 + 16 * 3 = 50 for three groups, and a negative value from the count check
// refuses it.
int32_t CGameComponent_WaveSpawner::CDrawClass::ReceiveTimedState(const void* pSrc, int32_t nLeft, float)
{
    // The block: a group count (i16), then that many groups.
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    int16_t nCount = 0;
    NetworkRecord::Get(in, nCount);
    if (in.Short())
        return RefuseBlock(nLeft, 2);
    // Bounds the count before it is used as a size. With at most 62 groups the state takes at most
    // 994 bytes, exactly the size of m_aBlock, so ReadState can copy it without a further test.
    if (nCount < 0 || nCount > kMaxGroups)
    {
        LogPrintf("Wave Spawner: state of %d groups refused\n", int32_t(nCount));
        return -1;
    }
    const int32_t nBytes = 2 + kGroupBytes * nCount;
    return nBytes <= nLeft ? nBytes : RefuseBlock(nLeft, nBytes);
}

int32_t CGameComponent_WaveSpawner::CDrawClass::ReadState(const void* pSrc, int32_t nLeft)
{
    // The same check as for a timed state comes first, so a refused state leaves the stored block
    // and its length as they were.
    const int32_t nBytes = ReceiveTimedState(pSrc, nLeft, 0.0f);
    if (nBytes < 0)
        return nBytes;
    // A new reader starts at the beginning again, because the stored block must include the two
    // count bytes.
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    in.ReadBytes(m_aBlock, size_t(nBytes));
    SetNetworkData(m_aBlock, nBytes);
    return nBytes;
}

int32_t CGameComponent_WaveSpawner::CDrawClass::GetGroupCount() const
{
    int16_t nCount = 0;
    std::memcpy(&nCount, m_aBlock, 2);
    return nCount;
}

CGameComponent_WaveSpawner::CGameplayClass::CGameplayClass()
{
    WriteBlock();
}

void CGameComponent_WaveSpawner::CGameplayClass::Reset()
{
    m_nGroups = 0;
    m_nSpawnedTotal = 0;
    WriteBlock();
}

// Packs the list as a count followed by the raw 16-byte groups, and sets the data length to what
// is in use, so a short list sends few bytes. To be called after each change of m_aGroups or
// m_nGroups, or the block no longer matches the list.
void CGameComponent_WaveSpawner::CGameplayClass::WriteBlock()
{
    const int16_t nCount = int16_t(m_nGroups);
    std::memcpy(m_aBlock, &nCount, 2);
    if (m_nGroups > 0)
        std::memcpy(m_aBlock + 2, m_aGroups, size_t(kGroupBytes) * size_t(m_nGroups));
    SetNetworkData(m_aBlock, 2 + kGroupBytes * m_nGroups);
    // The constructor calls this too, so the entity may not be set yet.
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}

// The reverse of WriteBlock: rebuilds the list from the received block, with timers, entries and
// counters, so that Update can go on from where the groups stood. A count outside 0 to 62 becomes
// an empty list. The total of spawned NPCs is not part of the block and stays as it is.
void CGameComponent_WaveSpawner::CGameplayClass::OnNetworkDataReceived()
{
    int16_t nCount = 0;
    std::memcpy(&nCount, m_aBlock, 2);
    m_nGroups = nCount >= 0 && nCount <= kMaxGroups ? nCount : 0;
    if (m_nGroups > 0)
        std::memcpy(m_aGroups, m_aBlock + 2, size_t(kGroupBytes) * size_t(m_nGroups));
    SetNetworkData(m_aBlock, 2 + kGroupBytes * m_nGroups);
}

void CGameComponent_WaveSpawner::CGameplayClass::Clear()
{
    m_nGroups = 0;
    WriteBlock();
}

int32_t CGameComponent_WaveSpawner::CGameplayClass::AddWave(int32_t nWave, int32_t nTarget, bool bFlag)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcWave* pWave = pTable ? pTable->GetWave(nWave) : nullptr;
    if (!pWave)
    {
        LogPrintf("Wave Spawner: unknown wave %d, nothing added\n", nWave);
        return 0;
    }
    int32_t nAdded = 0;
    for (const SNpcWaveInfo& info : pWave->infos)
    {
        // Entries already added stay listed when the list fills up; only the rest of the wave is
        // lost.
        if (m_nGroups >= kMaxGroups)
        {
            MessageBoxPrintf("Wave Spawner : Too Many groups to spawn, already %d groups in list", kMaxGroups);
            break;
        }
        if (!pTable->GetGroup(info.nGroupIndex))
        {
            LogPrintf("Wave Spawner: wave %s names no known group, entry dropped\n", pWave->sName.c_str());
            continue;
        }
        // Night is tested once, when the request comes in. An entry left out by day is not kept
        // for the evening; it takes a later request to bring it.
        if (!info.bSpawnDay && !GetWaveSpawnerServices().IsNight())
            continue;
        SWaveGroup& group = m_aGroups[m_nGroups++];
        group = SWaveGroup{};
        group.fTimer = info.fTime;
        group.nTarget = nTarget;
        group.nGroup = uint16_t(info.nGroupIndex & 0x0FFF);
        // The entry number 127 means the first entry is still to be opened, and the request's flag
        // shares the byte as bit 7: 127 with the flag set is stored as 255.
        group.nEntry = uint8_t(kEntryBeforeFirst | (bFlag ? 0x80 : 0));
        group.nRepeatsAllowed = info.bScalePlayers ? kRepeatsScaled : 1;
        // Counts the pass under way, not the finished ones, so it starts at 1. With scaling and
        // three players the value after each pass is 2, 3 and 4; the first two are within the
        // player count and the third ends the group, giving three passes.
        group.nRepeatsDone = 1;
        // The ring is chosen once for the whole group, around where the target stands now. The
        // value 10 for no ring still fits in the four bits.
        group.nRing = uint8_t(GetWaveSpawnerServices().ChooseRing(nTarget) & 0x0F);
        ++nAdded;
    }
    LogPrintf("Wave Spawner: wave %s adds %d groups aimed at entity %d (%d listed)\n", pWave->sName.c_str(), nAdded,
              nTarget, m_nGroups);
    WriteBlock();
    return nAdded;
}

void CGameComponent_WaveSpawner::CGameplayClass::Update()
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    if (m_nGroups == 0 || !pTable)
        return;
    const float fFrameTime = GetGameFrameTime();
    for (int32_t i = 0; i < m_nGroups;)
    {
        if (StepGroup(m_aGroups[i], fFrameTime, *pTable))
            ++i;
        else
            m_aGroups[i] = m_aGroups[--m_nGroups]; // the last group is stepped next
    }
    // Runs even when the last group has just ended, so the empty list is written out too. From the
    // next frame the early return above stops further writes.
    WriteBlock();
}

bool CGameComponent_WaveSpawner::CGameplayClass::StepGroup(SWaveGroup& group, float fFrameTime,
                                                           const CNpcDescriptionTable& table)
{
    group.fTimer -= fFrameTime;
    if (group.fTimer > 0.0f)
        return true;
    // Adding the interval instead of setting it keeps the overshoot: 0.05 s left and a frame of
    // 0.08 s give -0.03, then 0.093. A group takes at most one step per frame, so after a long
    // frame it catches up over the following ones.
    group.fTimer += kSpawnInterval;
    const SNpcGroup* pGroup = table.GetGroup(group.GetGroupIndex());
    if (!pGroup)
        return false;
    const int32_t nEntries = int32_t(pGroup->entries.size());
    // Opens the first entry and draws its count, at the start of a pass. A group without entries
    // then fails the next test and ends.
    if (group.GetEntry() == kEntryBeforeFirst)
        Advance(group, table);
    if (group.GetEntry() >= nEntries)
        return false;
    // An entry whose count came to 0 spawns nothing.
    if (group.nToSpawn > 0)
        SpawnOne(group, table);
    // Counts the try whether or not SpawnOne placed an NPC, so a missing point or an empty pool
    // costs one NPC and cannot hold the group up. An entry with a count of 0 is passed over here
    // as well, after using up one interval.
    Advance(group, table);
    if (group.GetEntry() < nEntries)
        return true;
    // Adds one within the low five bits and keeps the upper three as they were.
    group.nRepeatsDone = uint8_t((group.nRepeatsDone & 0xE0) | ((group.GetRepeatsDone() + 1) & 0x1F));
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    const int32_t nPlayers = pPlayers ? pPlayers->GetPlayerCount() : 0;
    // Another pass needs both the group's allowance and enough players at this moment, so a player
    // who leaves midway lowers the number of passes. Without a session the player count is 0 and
    // the group ends.
    if (group.GetRepeatsAllowed() >= group.GetRepeatsDone() && nPlayers >= group.GetRepeatsDone())
    {
        group.SetEntry(kEntryBeforeFirst);
        return true;
    }
    return false;
}

// Moves to the next NPC of the entry, or to the next entry once its count is reached, and draws
// the new entry's count. With nToSpawn at 3, the first two calls after a spawn stay on the entry
// and the third leaves it.
void CGameComponent_WaveSpawner::CGameplayClass::Advance(SWaveGroup& group, const CNpcDescriptionTable& table)
{
    const SNpcGroup* pGroup = table.GetGroup(group.GetGroupIndex());
    const int32_t nEntries = pGroup ? int32_t(pGroup->entries.size()) : 0;
    if (group.GetEntry() == kEntryBeforeFirst)
        group.SetEntry(0);
    else
    {
        ++group.nSpawned;
        if (group.nSpawned < group.nToSpawn)
            return;
        group.SetEntry(group.GetEntry() + 1);
    }
    group.nSpawned = 0;
    // Must come before pGroup is used: an unknown group has nEntries 0 and so returns here.
    if (group.GetEntry() >= nEntries)
    {
        group.nToSpawn = 0;
        return;
    }
    const SNpcGroupEntry& entry = pGroup->entries[size_t(group.GetEntry())];
    if (entry.nMax < entry.nMin)
        LogPrintf("group with npc min > max, groupName %s\n", pGroup->sName.c_str());
    const int32_t nCount = RandomRange(entry.nMin, entry.nMax + 1);
    // Clamped because the field is one byte: a plain cast would turn -1 into 255 and 300 into 44.
    group.nToSpawn = uint8_t(nCount < 0 ? 0 : (nCount > 255 ? 255 : nCount));
}

// Places one NPC, or returns without one. The tests and the choice of a point come before the pool
// is asked, so none of those returns leaves a taken entity behind.
void CGameComponent_WaveSpawner::CGameplayClass::SpawnOne(const SWaveGroup& group, const CNpcDescriptionTable& table)
{
    const SNpcGroup* pGroup = table.GetGroup(group.GetGroupIndex());
    if (!pGroup || group.GetEntry() >= int32_t(pGroup->entries.size()))
        return;
    const SNpcGroupEntry& entry = pGroup->entries[size_t(group.GetEntry())];
    IWaveSpawnerServices& services = GetWaveSpawnerServices();
    // The request's flag switches this test off. The automatic waves set it outside camp levels,
    // so there an underground target still draws NPCs.
    if (!group.GetFlag() && services.IsTargetUnderground(group.nTarget))
        return;
    // A level of 0 or less in the entry means no requirement.
    if (entry.nCampLevelAppear > 0 && entry.nCampLevelAppear > GetGameLevels().m_nProfileLevel)
        return;
    float aPoint[3];
    if (!services.PickSpawnPoint(group.nTarget, group.nRing & 0x0F, aPoint))
    {
        LogPrintf("Wave Spawner: no spawn point for group %s around entity %d\n", pGroup->sName.c_str(), group.nTarget);
        return;
    }
    CEntityPool* pPool = CEntityPool::Get();
    CGameEntity* pEntity =
        pPool && entry.nDescriptionIndex >= 0 ? pPool->TakeEntity(kEntityTypeNpcFirst + entry.nDescriptionIndex) : nullptr;
    if (!pEntity)
    {
        LogPrintf("Wave Spawner: no free NPC of type %d for group %s\n", kEntityTypeNpcFirst + entry.nDescriptionIndex,
                  pGroup->sName.c_str());
        return;
    }
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity))
    {
        pCharacter->SetPosition(aPoint, true);
        float aDirection[3] = {2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f};
        const float fLength =
            std::sqrt(aDirection[0] * aDirection[0] + aDirection[1] * aDirection[1] + aDirection[2] * aDirection[2]);
        // Three zero draws would divide by zero and give a direction that is not a number, so that
        // case faces along the first axis.
        if (fLength > 0.0f)
            for (float& f : aDirection)
                f /= fLength;
        else
            aDirection[0] = 1.0f;
        pCharacter->SetDirection(aDirection);
    }
    int32_t nGroupId = kWaveGroupId;
    pEntity->SendGameplayMessage(e_MsgGroupIdSet, &nGroupId, 4);
    if (group.nTarget >= 0)
    {
        // Payload layout: target id in bytes 0 to 3, the amount as a float in 4 to 7, then a byte
        // set to 1 and three zero bytes. It is copied field by field, so the offsets must match
        // what the message's receiver reads.
        uint8_t aAggro[12] = {};
        const float fAmount = CFileVar::GetValue(kAggroTuning);
        std::memcpy(aAggro, &group.nTarget, 4);
        std::memcpy(aAggro + 4, &fAmount, 4);
        aAggro[8] = 1;
        pEntity->SendGameplayMessage(kMessageAddAggro, aAggro, 12);
    }
    ++m_nSpawnedTotal;
    LogPrintf("Wave Spawner: group %s spawns NPC %d (type %d) at %.0f %.0f %.0f toward entity %d\n",
              pGroup->sName.c_str(), pEntity->GetNetworkId(), pEntity->GetEntityType(), double(aPoint[0]),
              double(aPoint[1]), double(aPoint[2]), group.nTarget);
}

void CGameComponent_WaveSpawner::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                      int32_t nLength)
{
    if (!m_pEntity || !m_pEntity->IsSimulatedHere())
        return;
    const bool bStop = nEventId == CGameComponent_Camp_AttackBuilding::kEventStopWaves;
    if (nEventId != CGameComponent_Camp_AttackBuilding::kEventWave && !bStop)
        return;
    // The sender is checked before the payload is read, so a refused peer's data is not unpacked.
    if (const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender(); !MayOrderWaves(nSender, bStop))
        return LogPrintf("Wave Spawner: %s from peer %d, which may not order waves, refused\n",
                         bStop ? "a stop" : "a wave request", int32_t(nSender));
    if (nEventId == CGameComponent_Camp_AttackBuilding::kEventWave)
    {
        NetEvent329Info request;
        // A negative length is turned into 0 first; cast directly to unsigned it would become a
        // huge size.
        if (!pData || !request.Unpack(static_cast<const uint8_t*>(pData), uint32_t(nLength < 0 ? 0 : nLength)))
        {
            LogPrintf("Network Event Unpack: error reading data.\n");
            return;
        }
        AddWave(request.m_nWave, request.m_nValue, request.m_bFlag != 0);
    }
    else if (nEventId == CGameComponent_Camp_AttackBuilding::kEventStopWaves)
    {
        if (!CampEvent::ReadEmpty(nLength))
            return;
        // Logged before Clear, which sets the count to 0.
        LogPrintf("Wave Spawner: waves stopped, %d groups dropped\n", m_nGroups);
        Clear();
    }
}

// ---- automatic waves -----------------------------------------------------------------------------------

CGameComponent_AutoWaves::CGameComponent_AutoWaves()
    : CGameComponent(e_ComponentKind_Generic, new CGameplayClass(), new CDrawClass())
{
}

CGameComponent_AutoWaves::CGameplayClass::CGameplayClass()
{
    // The four bytes of m_fNextTime are the whole replicated state; the configuration and the
    // running time stay on this peer.
    SetNetworkData(&m_fNextTime, 4);
}

void CGameComponent_AutoWaves::CGameplayClass::Reset()
{
    m_Configure = SConfigure{};
    m_fNextTime = kNever;
    m_fRunningTime = 0.0f;
}

void CGameComponent_AutoWaves::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (nId != kMessageConfigure)
        return;
    SConfigure configure;
    if (!pPayload || nLength != int32_t(sizeof(configure)))
        return;
    std::memcpy(&configure, pPayload, sizeof(configure));
    // The comparison in Update is false for a time that is not a number, so such a value would
    // send requests on every frame. The check works on a local copy, so a refused message leaves
    // the current settings in force.
    if (!std::isfinite(configure.fFirstTime) || !std::isfinite(configure.fMinInterval) ||
        !std::isfinite(configure.fMaxInterval))
    {
        LogPrintf("Auto waves: times that are not numbers refused\n");
        return;
    }
    m_Configure = configure;
    // Measured on m_fRunningTime, which counts from the last reset and not from this message: a
    // first time of 30 s received at 40 s is due at the next update.
    m_fNextTime = configure.fFirstTime;
    LogPrintf("Auto waves: wave %d from %.1f s, every %.1f to %.1f s\n", configure.nWave, double(configure.fFirstTime),
              double(configure.fMinInterval), double(configure.fMaxInterval));
}

void CGameComponent_AutoWaves::CGameplayClass::Update()
{
    m_fRunningTime += GetGameFrameTime();
    if (m_Configure.nWave == -1 || !m_pEntity || m_fRunningTime <= m_fNextTime)
        return;
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    const uint8_t nFlag = MainGameGetLevelKind() == e_LevelKind_Camp ? 0 : 1;
    for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
    {
        const CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        if (!pPlayer)
            continue;
        NetEvent329Info request;
        request.m_nWave = int16_t(m_Configure.nWave);
        request.m_nValue = pPlayer->GetNetworkId();
        request.m_bFlag = nFlag;
        // Goes out as an event to this same entity, so it meets the same checks as any other
        // request. Each player becomes the target of a wave of their own.
        CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), NetEvent329Info::kId, &request.m_PackList, true, false);
    }
    // Counted from now and not from the time that was due, so a late frame does not lead to
    // several waves in a row. At 100 s with intervals of 60 to 90 s, the next wave falls between
    // 160 and 190 s; a maximum not above the minimum gives a fixed interval.
    m_fNextTime = m_fRunningTime + m_Configure.fMinInterval;
    if (m_Configure.fMaxInterval > m_Configure.fMinInterval)
        m_fNextTime += RandomFloat() * (m_Configure.fMaxInterval - m_Configure.fMinInterval);
}
