// The NPC group component and entity. Sections: services, member states (NpcDataProcess), events and
// messages, replication, the group entity.
#include "game/npc/groups/NpcGroup.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GroundHeight.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/character/GroupId.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/groups/NpcGroupGeneration.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "online/account/LevelKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Used while no other services are installed, so s_pGroupServices is never null and GetServices
// can dereference it unchecked.
CGameComponent_NpcGroup::CLevelServices s_BaseGroupServices; // main thread
CGameComponent_NpcGroup::IServices* s_pGroupServices = &s_BaseGroupServices;

// Written as the time of every slot when Initialise lays out a new block.
constexpr float kFreshSlotTime = -100.0f;
// Size of the stack array that IsBuildingNear fills, and so the largest number of camp buildings
// it compares.
constexpr int32_t kMaxGroupBuildings = 256;
// Divides the wandering distance into a number of sectors in SetUpWandering; it has to agree with
// the sector size that GetSector works with.
constexpr int32_t kWanderSectorSize = 2000;
// Positions taken per sector for one interest point; the buffer holds three floats for each, 300
// in all.
constexpr int32_t kMaxItemsPerSector = 100;

// Squared distance, so callers compare it with a squared range and spare the square root.
float GroupDistance2(const SVec3& a, const SVec3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

bool IsNpcType(int32_t nType)
{
    return nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast;
}

SVec3 EntityPosition(CGameEntity& entity)
{
    SEntityPosition p;
    entity.GetPosition(&p);
    return SVec3(p.x, p.y, p.z);
}
} // namespace

// ---- services ----

int32_t CGameComponent_NpcGroup::CLevelServices::GetPlayerCount() const
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    return pPlayers ? pPlayers->GetPlayerCount() : 0;
}

// On false *pOut is left untouched, so callers must test the result before they use the position.
bool CGameComponent_NpcGroup::CLevelServices::GetPlayerPosition(int32_t n, SVec3* pOut) const
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    CGameEntity* pPlayer = pPlayers ? pPlayers->GetPlayer(n) : nullptr;
    if (!pPlayer)
        return false;
    *pOut = EntityPosition(*pPlayer);
    return true;
}

// Without an entity manager the answer is false, which lets CanSpawnMember go ahead. The
// comparison is strict: a building exactly at fRange does not count as near.
bool CGameComponent_NpcGroup::CLevelServices::IsBuildingNear(const SVec3& vAt, float fRange) const
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pManager)
        return false;
    CGameEntity* apBuildings[kMaxGroupBuildings];
    const int32_t n = pManager->FindAllByType(kEntityTypeCampBuilding, apBuildings, kMaxGroupBuildings);
    for (int32_t i = 0; i < n; ++i)
        if (GroupDistance2(EntityPosition(*apBuildings[i]), vAt) < fRange * fRange)
            return true;
    return false;
}

int32_t CGameComponent_NpcGroup::CLevelServices::GetProfileLevel() const
{
    return GetGameLevels().m_nProfileLevel;
}

bool CGameComponent_NpcGroup::CLevelServices::IsCampLevel() const
{
    return MainGameGetLevelKind() == e_LevelKind_Camp;
}

// Without game data the time comes from a default-built CampGlobalDesc, so the respawn of dead
// members still has a delay to compare with.
float CGameComponent_NpcGroup::CLevelServices::GetRespawnTime() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetCampDesc().fNpcRespawnTime : CampGlobalDesc().fNpcRespawnTime;
}

float CGameComponent_NpcGroup::CLevelServices::GetNow() const
{
    return GetEngineClockTime();
}

// Noon stands in when there is no day cycle, so interest points with opening hours are judged as
// at 12.
float CGameComponent_NpcGroup::CLevelServices::GetHour() const
{
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    return pCycle ? pCycle->GetHour() : 12.0f;
}

// Null means no pool or no entity to give; SpawnMember then fails and the member stays waiting
// until a later update tries again.
CGameEntity* CGameComponent_NpcGroup::CLevelServices::TakeNpc(int32_t nType)
{
    CEntityPool* pPool = CEntityPool::Get();
    return pPool ? pPool->TakeEntity(nType) : nullptr;
}

void CGameComponent_NpcGroup::CLevelServices::RequestRecycle(int32_t nNetworkId)
{
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(nNetworkId);
}

// Members without an NPC carry the id -1, so negative ids are answered here without a lookup.
CGameEntity* CGameComponent_NpcGroup::CLevelServices::FindEntity(int32_t nNetworkId) const
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nNetworkId >= 0 ? pManager->FindByNetworkId(nNetworkId) : nullptr;
}

bool CGameComponent_NpcGroup::CLevelServices::FindMemberPosition(SVec3* pOut, const SVec3& vCentre, float fRadius)
{
    return TryFindFreeSpawnPosition(pOut, vCentre, fRadius, nullptr);
}

bool CGameComponent_NpcGroup::CLevelServices::FindGround(const SVec3& vAbove, float* pHeight) const
{
    return FindGroundHeightUnder(vAbove, pHeight);
}

// Gives the next point to walk to. Without navigation, without a path or with an empty path it
// answers the target itself, so the walk goes straight there instead of stopping.
SVec3 CGameComponent_NpcGroup::CLevelServices::NextPathPoint(const SVec3& vFrom, const SVec3& vTarget)
{
    const float afFrom[3] = {vFrom.x, vFrom.y, vFrom.z};
    const float afTo[3] = {vTarget.x, vTarget.y, vTarget.z};
    float afCorners[CNpcNavPath::kMaxCorners * 3];
    int32_t nCount = 0;
    if (!GetLevelNavigation() ||
        !FindNavPath(afFrom, afTo, nullptr, afCorners, &nCount, CNpcNavPath::kMaxCorners, nullptr) || nCount < 1)
        return vTarget;
    // The first corner that is not where the walk stands.
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SVec3 v(afCorners[3 * i], afCorners[3 * i + 1], afCorners[3 * i + 2]);
        // The threshold is squared, and 1 squared is 1: corners within one unit of vFrom are
        // skipped. A path can begin where the walk already stands, and returning that corner would
        // leave it without progress.
        if (GroupDistance2(v, vFrom) > 1.0f)
            return v;
    }
    return vTarget;
}

// Null puts the level's own services back. Only the pointer is kept, so the caller's object must
// outlive its use here.
void CGameComponent_NpcGroup::SetServices(IServices* pServices)
{
    s_pGroupServices = pServices ? pServices : &s_BaseGroupServices;
}

CGameComponent_NpcGroup::IServices& CGameComponent_NpcGroup::GetServices()
{
    return *s_pGroupServices;
}

// ---- the gameplay half: set-up ----

CGameComponent_NpcGroup::CGameplayClass::CGameplayClass() = default;

// Prepares the group for nMembers slots, which AddMember then fills one by one. A count outside 0
// to kMaxMembers is refused before anything is allocated, though the spawn point and group index
// have been stored by then. Calling it again on a group that has members only moves it.
bool CGameComponent_NpcGroup::CGameplayClass::Initialise(const SVec3& vSpawn, int32_t nMembers, int32_t nGroupIndex)
{
    m_vSpawn = vSpawn;
    m_nGroupIndex = nGroupIndex;
    if (nMembers < 0 || nMembers > kMaxMembers)
    {
        LogPrintf("NPC group %d: %d members, more than %d, refused\n", nGroupIndex, nMembers, kMaxMembers);
        return false;
    }
    // The layout is made once. A later call keeps the members, their NPCs and the block, even if
    // nMembers differs.
    if (m_Members.empty())
    {
        m_Members.assign(size_t(nMembers), SNpcGroupMember());
        m_Cached.assign(size_t(nMembers), nullptr);
        // The block is sized before its address is handed over below and must not be resized
        // afterwards, or the registered pointer would dangle; WriteSlot only overwrites bytes in
        // place.
        m_Block.assign(size_t(nMembers) * kSlotBytes, 0);
        // Fresh slots: no NPC, no state, no time.
        SNpcGroupSlot fresh;
        fresh.fTime = kFreshSlotTime;
        for (int32_t i = 0; i < nMembers; ++i)
            fresh.WriteTo(m_Block, i);
        // An empty vector need not have a usable address, so a group of no members registers null
        // with length 0.
        SetNetworkData(m_Block.empty() ? nullptr : m_Block.data(), int32_t(m_Block.size()));
        m_nAdded = 0;
        // The draw half has a block of its own, which must have the same number of slots as this
        // one.
        if (CGameComponent_NpcGroup* pComponent = CGameComponent_NpcGroup::Of(GetEntity()))
            pComponent->Draw()->SetMemberCount(nMembers);
    }
    if (auto* pEntity = dynamic_cast<CGameEntity_Group*>(GetEntity()))
        pEntity->SetGroupPosition(vSpawn);
    return true;
}

// Fills the next free slot in call order and returns false once the number given to Initialise is
// used up. The slot's position is the member's index from then on, in m_Cached and in the
// replicated block too.
bool CGameComponent_NpcGroup::CGameplayClass::AddMember(int32_t nEntityType, int32_t nCampLevelAppear, float fRepopWait)
{
    if (m_nAdded >= int32_t(m_Members.size()))
        return false;
    SNpcGroupMember& member = m_Members[size_t(m_nAdded++)];
    member.nEntityType = nEntityType;
    member.nCampLevelAppear = nCampLevelAppear;
    // A NaN or infinite wait becomes 0, meaning no wait. An infinite one would give an escaped
    // member a return time that the clock never reaches.
    member.fRepopWait = std::isfinite(fRepopWait) ? fRepopWait : 0.0f;
    member.bTalks = member.bStays = 0;
    // Descriptions are indexed from the first NPC type, hence the subtraction. With no table or no
    // description both flags stay 0, and the member appears and disappears by the ordinary
    // distance rules.
    if (const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get())
        if (const SNpcDescription* pDescription = pTable->GetDescription(nEntityType - kEntityTypeNpcFirst))
        {
            member.bTalks = pDescription->bTalk ? 1 : 0;
            member.bStays = pDescription->bDoNotDisappear ? 1 : 0;
        }
    return true;
}

// Hands the interest points to m_Wander, finds the places in the level that belong to each, and
// starts the walk. It measures from m_vSpawn, so Initialise has to come first. pReach may be null;
// it only saves repeated path searches.
void CGameComponent_NpcGroup::CGameplayClass::SetUpWandering(const SRaidNpcGroup& request, CInterestReachCache* pReach)
{
    const int32_t nPoints = int32_t(request.interestPoints.size());
    m_Wander.SetParameters(nPoints, request.fMaxDistanceFromSpawn, request.fNextInterestMinDist,
                           request.fNextInterestMaxDist);
    // Stops at the first point that m_Wander refuses, so the loops below run over the count it
    // accepted and not over the request's.
    for (const SRaidInterestPoint& point : request.interestPoints)
        if (!m_Wander.AddInterestPoint(uint32_t(GameplayNameId(point.sName.c_str())), point.fHourMin, point.fHourMax,
                                       point.fDurationMin, point.fDurationMax))
            break;
    // The positions of the level items named after each interest point, in the sectors around the spawn
    // point, that the navigation mesh reaches without a long detour.
    const CGameLevel* pLevel = g_pGameLevel;
    const CBlockGrid* pGrid = pLevel ? pLevel->GetBlockGrid() : nullptr;
    if (pGrid && m_Wander.GetInterestPointCount() > 0)
    {
        int8_t nColumn = 0, nRow = 0;
        pLevel->GetSector(m_vSpawn, &nColumn, &nRow);
        // Number of sectors to search on each side of the spawn sector. A distance of 5000 gives 1
        // + int(2.5) = 3, a square of up to 7 by 7 sectors; a distance of 0 or less gives 1, so
        // the direct neighbours are still searched.
        const int32_t e = 1 + int32_t(std::max(0.0f, request.fMaxDistanceFromSpawn) / float(kWanderSectorSize));
        const int32_t nSide = pGrid->GetSide();
        const bool bNavigation = GetLevelNavigation() != nullptr;
        for (int32_t k = 0; k < m_Wander.GetInterestPointCount(); ++k)
        {
            std::vector<SVec3> kept;
            const int32_t nId = int32_t(m_Wander.GetInterestPoint(k).nNameId);
            // Both loops are clamped to the grid, so a spawn point near the edge searches a
            // smaller area instead of asking for cells outside.
            for (int32_t c = std::max(0, nColumn - e); c <= std::min(nSide - 1, nColumn + e); ++c)
                for (int32_t r = std::max(0, nRow - e); r <= std::min(nSide - 1, nRow + e); ++r)
                {
                    const CBlock* pBlock = pGrid->GetCell(c, r);
                    if (!pBlock)
                        continue;
                    float afPositions[kMaxItemsPerSector * 3];
                    int32_t nCount = 0;
                    // The capacity is passed in floats, while nCount is used below as a number of
                    // positions of three floats each.
                    pBlock->CollectItemPositions(nId, afPositions, kMaxItemsPerSector * 3, &nCount, true, false);
                    for (int32_t i = 0; i < nCount; ++i)
                    {
                        const SVec3 v(afPositions[3 * i], afPositions[3 * i + 1], afPositions[3 * i + 2]);
                        // Without a navigation mesh nothing can be tested, and every position
                        // found is kept.
                        if (bNavigation)
                        {
                            // Three answers: 1 reachable, 0 not reachable, negative not known yet.
                            // Only the last one costs a path search, and without a cache that is
                            // each position.
                            int32_t nReach = pReach ? pReach->Find(m_vSpawn, v) : -1;
                            if (nReach < 0)
                            {
                                const float afFrom[3] = {m_vSpawn.x, m_vSpawn.y, m_vSpawn.z};
                                const float afTo[3] = {v.x, v.y, v.z};
                                float fLength = 0.0f;
                                const float fStraight = std::sqrt(GroupDistance2(v, m_vSpawn));
                                // The path may be at most about as long as a half circle over the
                                // straight line, pi / 2 times its length, plus one unit. For a
                                // straight distance of 1000 the limit is about 1571.8. The extra
                                // unit lets a position right at the spawn point pass, where both
                                // lengths are 0.
                                nReach = FindNavPath(afFrom, afTo, &fLength, nullptr, nullptr, 0, nullptr) &&
                                                 fLength < fStraight * 3.14159265f * 0.5f + 1.0f
                                             ? 1
                                             : 0;
                                // Failures are stored as well as successes, so a position out of
                                // reach is not searched again either.
                                if (pReach)
                                    pReach->Store(m_vSpawn, v, nReach == 1);
                            }
                            if (nReach == 0)
                                continue;
                        }
                        kept.push_back(v);
                    }
                }
            // Called for an empty list too, so each interest point is told its result even when no
            // position was kept.
            m_Wander.SetInterestPositions(k, m_vSpawn, kept.data(), int32_t(kept.size()));
        }
    }
    // Comes last, since the walk chooses among the points and positions set up above.
    m_Wander.Start(m_vSpawn, GetHour());
}

// The group's current centre, from which spawning, despawning and coming back are measured. It
// moves only for a group with interest points; the others stay at the spawn point.
SVec3 CGameComponent_NpcGroup::CGameplayClass::GetGroupPosition() const
{
    return m_Wander.GetInterestPointCount() > 0 ? m_Wander.GetPosition() : m_vSpawn;
}

// ---- the gameplay half: the update and the member states ----

bool CGameComponent_NpcGroup::CGameplayClass::IsNoPlayerNear(const SVec3& vAt, float fRadius)
{
    // A radius of 0 or less selects the default range; CanDespawnMember passes 0.0f for this.
    if (fRadius <= 0.0f)
        fRadius = kTakeBackRange;
    const IServices& services = GetServices();
    // Players whose position cannot be had are passed over, so with no players at all the answer
    // is true. A player exactly at the radius does not count as near.
    for (int32_t i = 0; i < services.GetPlayerCount(); ++i)
        if (SVec3 v; services.GetPlayerPosition(i, &v) && GroupDistance2(v, vAt) < fRadius * fRadius)
            return false;
    return true;
}

// True when player 0 has jumped more than kTeleportRange since the last call and landed within
// kSpawnRange of the group. It must be called every frame, because it compares with the position
// it stored last time; after a gap ordinary walking could look like a jump. The first call can
// only store.
bool CGameComponent_NpcGroup::CGameplayClass::IsPlayerNearAfterTeleport()
{
    SVec3 vPlayer;
    if (!GetServices().GetPlayerPosition(0, &vPlayer))
        return false;
    const bool bMovedFar =
        m_bLastPlayerKnown && GroupDistance2(vPlayer, m_vLastPlayer) > kTeleportRange * kTeleportRange;
    m_vLastPlayer = vPlayer;
    m_bLastPlayerKnown = 1;
    return bMovedFar && GroupDistance2(vPlayer, GetGroupPosition()) < kSpawnRange * kSpawnRange;
}

// Counts down each frame and runs the member states only when the timer expires. The wandering
// goes first and the entity's position second, so the members are judged against the place the
// group has just reached.
void CGameComponent_NpcGroup::CGameplayClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    if (!pEntity || m_Members.empty())
        return;
    // A player who arrives by teleport would otherwise see an empty place until the timer ran out;
    // zeroing it lets the members be processed in this same call.
    if (IsPlayerNearAfterTeleport())
        m_fUpdateTimer = 0.0f;
    m_fUpdateTimer -= GetGameFrameTime();
    if (m_fUpdateTimer > 0.0f)
        return;
    // Adds to the timer instead of setting it, so the overshoot of a late frame is taken off the
    // next interval. The random share keeps groups that started together from all updating in the
    // same frame.
    m_fUpdateTimer += kUpdateMin + kUpdateMin * RandomFloat();
    m_Wander.Update(*this, GetServices().GetNow());
    if (auto* pGroup = dynamic_cast<CGameEntity_Group*>(pEntity))
        pGroup->SetGroupPosition(GetGroupPosition());
    // Only a real change of a member marks the entity for replication, although NpcDataProcess
    // rewrites the slots on each pass.
    if (ProcessMembers())
        pEntity->SetStateChanged();
}

bool CGameComponent_NpcGroup::CGameplayClass::ProcessMembers()
{
    bool bChanged = false;
    // The call must stand left of the ||. The other way round, the first changed member would
    // short-circuit the rest and their states would not advance in this pass.
    for (int32_t i = 0; i < int32_t(m_Members.size()); ++i)
        bChanged = NpcDataProcess(i) || bChanged;
    return bChanged;
}

// A member needs the profile level it appears at. One that talks needs nothing more; the others
// also need a player within kSpawnRange of the group and no camp building within kBuildingRange.
bool CGameComponent_NpcGroup::CGameplayClass::CanSpawnMember(const SNpcGroupMember& member) const
{
    const IServices& services = GetServices();
    if (services.GetProfileLevel() < member.nCampLevelAppear)
        return false;
    if (member.bTalks)
        return true;
    const SVec3 vGroup = GetGroupPosition();
    return !IsNoPlayerNear(vGroup, kSpawnRange) && !services.IsBuildingNear(vGroup, kBuildingRange);
}

// Whether the member's NPC may be taken back now. Members that talk or stay are never taken back.
// One whose character cannot be found counts as removable, so an NPC that vanished is cleared away
// like one that nobody sees.
bool CGameComponent_NpcGroup::CGameplayClass::CanDespawnMember(int32_t nMember)
{
    const SNpcGroupMember& member = m_Members[size_t(nMember)];
    if (member.bTalks || member.bStays)
        return false;
    CGameEntity_Character* pCharacter = FindCharacter(nMember);
    if (!pCharacter)
        return true;
    // Both places must be free of players. The second test is the opposite of the one in
    // CanSpawnMember; without it a member that strayed from the group could be taken back and at
    // once spawned again for a player standing at the centre.
    return IsNoPlayerNear(EntityPosition(*pCharacter), 0.0f) && IsNoPlayerNear(GetGroupPosition(), kSpawnRange);
}

// Returns the member's character from the cache while that is still valid, else looks it up by
// network id and caches the result. Null for a waiting member, one without an id, and an id that
// no NPC character answers to.
CGameEntity_Character* CGameComponent_NpcGroup::CGameplayClass::FindCharacter(int32_t nMember)
{
    const SNpcGroupMember& member = m_Members[size_t(nMember)];
    // A reference into m_Cached, so the assignments below update the cache itself.
    CGameEntity_Character*& pCached = m_Cached[size_t(nMember)];
    // A pooled entity outlives its use: a cached one counts only while it still carries the member's id.
    if (pCached && pCached->IsActive() && pCached->GetNetworkId() == member.nNetworkId && member.nNetworkId >= 0)
        return pCached;
    pCached = nullptr;
    if (member.nState == SNpcGroupMember::e_Waiting || member.nNetworkId < 0)
        return nullptr;
    CGameEntity* pEntity = GetServices().FindEntity(member.nNetworkId);
    // The type is checked before the cast, so an id now carried by another kind of entity is not
    // taken for the member.
    if (!pEntity || !IsNpcType(pEntity->GetEntityType()))
        return nullptr;
    pCached = dynamic_cast<CGameEntity_Character*>(pEntity);
    return pCached;
}

// Puts the member back to waiting without an NPC. What AddMember set (type, level, wait and flags)
// stays, so the same member can spawn again. The slot is not written here, and the NPC is not
// recycled: a caller that needs that must do it first, while the id is still known.
void CGameComponent_NpcGroup::CGameplayClass::ResetMember(int32_t nMember)
{
    SNpcGroupMember& member = m_Members[size_t(nMember)];
    member.nNetworkId = -1;
    member.fTime = 0.0f;
    member.nState = SNpcGroupMember::e_Waiting;
    member.fStateEntry = 0.0f;
    m_Cached[size_t(nMember)] = nullptr;
}

// Only id, state and time are replicated. fStateEntry and the change flag stay local, so a peer
// that takes over from the block starts without them.
void CGameComponent_NpcGroup::CGameplayClass::WriteSlot(int32_t nMember)
{
    const SNpcGroupMember& member = m_Members[size_t(nMember)];
    SNpcGroupSlot slot;
    slot.nId = member.nNetworkId;
    slot.nState = int8_t(member.nState);
    slot.fTime = member.fTime;
    slot.WriteTo(m_Block, nMember);
}

// Places and starts one NPC: find a spot, take an entity from the pool, tell it its group and
// position, then mark the member spawned. Any failure returns before the member is touched, so it
// stays waiting. The network id is not filled in here; AdoptMemberId does that later.
bool CGameComponent_NpcGroup::CGameplayClass::SpawnMember(int32_t nMember)
{
    SNpcGroupMember& member = m_Members[size_t(nMember)];
    IServices& services = GetServices();
    CGameEntity* pGroup = GetEntity();
    // The place first: a member with nowhere to stand waits for the next update.
    const SVec3 vGroup = GetGroupPosition();
    SVec3 vAt = vGroup;
    bool bTaken = false;
    // The first member stands at the group's centre unless a listed character is already closer
    // than kNearCharacter to it. Height is left out of that test, so a character above or below
    // also occupies the spot.
    if (nMember == 0)
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && i < kMaxListed && !bTaken; ++i)
            if (CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i))
            {
                float a[3];
                p->GetPosition(a);
                const float dx = a[0] - vGroup.x, dz = a[2] - vGroup.z;
                bTaken = dx * dx + dz * dz < kNearCharacter * kNearCharacter;
            }
    // Every other member, and the first when its place is taken, needs a free position within
    // kMemberSpread of the centre.
    if ((nMember != 0 || bTaken) && !services.FindMemberPosition(&vAt, vGroup, kMemberSpread))
        return false;
    // Probes from kGroundProbe above the spot, so that ground slightly higher than the spot is
    // found as well. If there is none, the height stays as it was.
    if (float fGround = 0.0f; services.FindGround(SVec3(vAt.x, vAt.y + kGroundProbe, vAt.z), &fGround))
        vAt.y = fGround;
    CGameEntity* pNpc = services.TakeNpc(member.nEntityType);
    if (!pNpc)
        return false;
    int32_t nGroupId = pGroup ? pGroup->GetNetworkId() : -1;
    // The NPC must know its group, because AdoptListedMember later asks for this id to recognise
    // it.
    pNpc->SendGameplayMessage(kMsgSetGroupId, &nGroupId, 4);
    float afAt[3] = {vAt.x, vAt.y, vAt.z};
    // Both halves of the entity receive the position, three floats or 12 bytes.
    pNpc->SendGameplayMessage(kMsgSetPosition, afAt, 12);
    pNpc->SendDrawMessage(kMsgSetPosition, afAt, 12);
    // Roughly a full turn in radians. Sine and cosine below make a level unit direction of it;
    // heading 0 faces along +z.
    const float fHeading = 6.28f * RandomFloat();
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pNpc))
    {
        pCharacter->SetPosition(afAt, true);
        const float afDirection[3] = {std::sin(fHeading), 0.0f, std::cos(fHeading)};
        pCharacter->SetDirection(afDirection);
    }
    member.nState = SNpcGroupMember::e_Spawned;
    // AdoptListedMember is first tried kStateWait after this moment.
    member.fStateEntry = services.GetNow();
    m_Cached[size_t(nMember)] = dynamic_cast<CGameEntity_Character*>(pNpc);
    LogPrintf("NPC group %d: member %d (type %d) spawned at %.0f %.0f %.0f\n", nGroupId, nMember, member.nEntityType,
              double(vAt.x), double(vAt.y), double(vAt.z));
    return true;
}

// Advances one member by at most one state and returns whether the group must replicate. The usual
// round is waiting, spawned, alive, and then either back to waiting (through escaped if it has a
// repop wait) or dead. The slot is rewritten at the end whatever happened.
bool CGameComponent_NpcGroup::CGameplayClass::NpcDataProcess(int32_t nMember)
{
    SNpcGroupMember& member = m_Members[size_t(nMember)];
    IServices& services = GetServices();
    const float fNow = services.GetNow();
    // Picks up a change that AdoptMemberId made since the last pass and clears the flag, so it is
    // reported once.
    bool bResult = member.bChanged != 0;
    member.bChanged = 0;
    switch (member.nState)
    {
    case SNpcGroupMember::e_Waiting:
        if (IsNpcType(member.nEntityType) && CanSpawnMember(member) && SpawnMember(nMember))
            bResult = true;
        break;
    case SNpcGroupMember::e_Spawned:
        if (fNow - member.fStateEntry > kStateWait)
        {
            // Normally the NPC's own event has given the id by now; this looks for it among the
            // listed characters instead. If the member is still spawned afterwards, the wait
            // restarts and the search is repeated after another kStateWait.
            AdoptListedMember(nMember);
            if (member.nState == SNpcGroupMember::e_Spawned)
                member.fStateEntry = fNow;
        }
        break;
    case SNpcGroupMember::e_Alive:
        if (fNow - member.fStateEntry > kStateWait)
        {
            if (CanDespawnMember(nMember))
            {
                // Must come before ResetMember, which wipes the id.
                services.RequestRecycle(member.nNetworkId);
                const float fWait = member.fRepopWait;
                ResetMember(nMember);
                if (fWait > 0.0f)
                {
                    // For an escaped member fTime is the moment it may return, not the moment it
                    // left: taken back at 100 with a wait of 30, it holds 130. Without a wait the
                    // member is simply waiting again.
                    member.nState = SNpcGroupMember::e_Escaped;
                    member.fTime = fNow + fWait;
                }
                bResult = true;
            }
            else if (CGameEntity_Character* pCharacter = FindCharacter(nMember); !pCharacter || pCharacter->IsDead())
            {
                // Reached when the character is dead, or cannot be found for a member that talks
                // or stays, since CanDespawnMember already accepted the other missing ones. The id
                // is kept so that the body can still be recycled; fTime is now the time of death.
                member.nState = SNpcGroupMember::e_Dead;
                member.fTime = fNow;
                bResult = true;
            }
        }
        break;
    case SNpcGroupMember::e_Dead:
        // A dead member with an id still has a body, which remains until CanDespawnMember allows
        // its removal. Only after that, and only on a camp level, can it return. The respawn time
        // counts from the death, so a body removed late may be followed by a reset on the very
        // next pass.
        if (member.nNetworkId >= 0)
        {
            if (CanDespawnMember(nMember))
            {
                services.RequestRecycle(member.nNetworkId);
                member.nNetworkId = -1;
                m_Cached[size_t(nMember)] = nullptr;
                bResult = true;
            }
        }
        else if (services.IsCampLevel() && fNow - member.fTime > services.GetRespawnTime())
        {
            ResetMember(nMember);
            bResult = true;
        }
        break;
    case SNpcGroupMember::e_Escaped:
        // The wait alone is not enough: the member also stays away while a player is within
        // kComeBackRange of the group. Even then it only becomes waiting and must pass
        // CanSpawnMember.
        if (fNow >= member.fTime && IsNoPlayerNear(GetGroupPosition(), kComeBackRange))
        {
            ResetMember(nMember);
            bResult = true;
        }
        break;
    case SNpcGroupMember::e_Invalid:
        MessageBoxPrintf("NpcDataProcess Status Unknown ERROR");
        break;
    default:
        break;
    }
    // Keeps the block equal to the member list on every path through the switch, including those
    // that report no change.
    WriteSlot(nMember);
    return bResult;
}

// Ties an NPC's network id to a member. An id already held with the same type is accepted without
// change, so repeated reminders are harmless. Otherwise the first spawned member of that type
// takes it; members of one type are interchangeable, so it need not be the one that created this
// NPC. False means that no member can take it.
bool CGameComponent_NpcGroup::CGameplayClass::AdoptMemberId(int32_t nNetworkId, int32_t nType)
{
    for (const SNpcGroupMember& member : m_Members)
        if (member.nNetworkId == nNetworkId && member.nEntityType == nType)
            return true;
    for (int32_t i = 0; i < int32_t(m_Members.size()); ++i)
    {
        SNpcGroupMember& member = m_Members[size_t(i)];
        if (member.nState == SNpcGroupMember::e_Spawned && member.nEntityType == nType)
        {
            member.nNetworkId = nNetworkId;
            member.nState = SNpcGroupMember::e_Alive;
            member.fStateEntry = GetServices().GetNow();
            // This can run from a network event, outside the member pass, so the change is noted
            // here and reported by the next NpcDataProcess of this member.
            member.bChanged = 1;
            // The cached character may belong to another NPC of the same type; FindCharacter looks
            // it up again by the new id.
            m_Cached[size_t(i)] = nullptr;
            WriteSlot(i);
            return true;
        }
    }
    return false;
}

// Searches the listed characters for an NPC that names this group but that no member holds, and
// offers it to AdoptMemberId. It handles at most one NPC per call, and the member that receives it
// may be another than the one being processed.
void CGameComponent_NpcGroup::CGameplayClass::AdoptListedMember(int32_t)
{
    const CGameEntity* pGroup = GetEntity();
    if (!pGroup)
        return;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && i < kMaxListed; ++i)
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetListedCharacter(i));
        if (!pCharacter || !IsNpcType(pCharacter->GetEntityType()) || pCharacter->GetNetworkId() < 0)
            continue;
        // Stays -1 if the character does not answer the message, so it is not mistaken for a
        // member of a group with a valid id.
        int32_t nGroupId = -1;
        pCharacter->SendGameplayMessage(kMsgGetGroupId, &nGroupId, 4);
        if (nGroupId != pGroup->GetNetworkId())
            continue;
        bool bHeld = false;
        for (const SNpcGroupMember& member : m_Members)
            bHeld = bHeld || member.nNetworkId == pCharacter->GetNetworkId();
        if (!bHeld)
        {
            AdoptMemberId(pCharacter->GetNetworkId(), pCharacter->GetEntityType());
            return;
        }
    }
}

// ---- the wandering's owner ----

bool CGameComponent_NpcGroup::CGameplayClass::HasSpawnedMember() const
{
    // An escaped member counts although its NPC is gone; waiting and dead ones do not.
    for (const SNpcGroupMember& member : m_Members)
        if (member.nState == SNpcGroupMember::e_Spawned || member.nState == SNpcGroupMember::e_Alive ||
            member.nState == SNpcGroupMember::e_Escaped)
            return true;
    return false;
}

// Gives the position of the first member, in slot order, whose character can be found and has no
// target. A character without an aggro component counts as idle. On false *pOut is unchanged.
bool CGameComponent_NpcGroup::CGameplayClass::GetIdleMemberPosition(SVec3* pOut) const
{
    auto* pSelf = const_cast<CGameplayClass*>(this); // the character lookup fills the cache only
    for (int32_t i = 0; i < int32_t(m_Members.size()); ++i)
    {
        const int32_t nState = m_Members[size_t(i)].nState;
        if (nState != SNpcGroupMember::e_Spawned && nState != SNpcGroupMember::e_Alive &&
            nState != SNpcGroupMember::e_Escaped)
            continue;
        CGameEntity_Character* pCharacter = pSelf->FindCharacter(i);
        if (!pCharacter)
            continue;
        const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
            pCharacter->GetComponent(pCharacter->FindComponentIndex(e_ComponentKind_Aggro)));
        if (pAggro && pAggro->GetReplicatedTargetId() >= 0)
            continue;
        *pOut = EntityPosition(*pCharacter);
        return true;
    }
    return false;
}

// Sends the new walking target to each active member that has a network id. A freshly spawned one
// without an id is left out.
void CGameComponent_NpcGroup::CGameplayClass::SendGroupTarget(const SVec3& vTarget)
{
    SGroupTargetEvent target;
    target.afTarget[0] = vTarget.x, target.afTarget[1] = vTarget.y, target.afTarget[2] = vTarget.z;
    // Built once and shared by all the sends below; it has to live until the loop ends.
    const NetworkRecord::COutgoing out(target);
    for (const SNpcGroupMember& member : m_Members)
    {
        if ((member.nState != SNpcGroupMember::e_Spawned && member.nState != SNpcGroupMember::e_Alive &&
             member.nState != SNpcGroupMember::e_Escaped) ||
            member.nNetworkId < 0)
            continue;
        CGameEntity::SendNetworkEvent(member.nNetworkId, target.kId, out.List(), true, false);
    }
}

float CGameComponent_NpcGroup::CGameplayClass::GetHour() const
{
    return GetServices().GetHour();
}

SVec3 CGameComponent_NpcGroup::CGameplayClass::NextPathPoint(const SVec3& vFrom, const SVec3& vTarget)
{
    return GetServices().NextPathPoint(vFrom, vTarget);
}

// ---- events, messages and replication ----

void CGameComponent_NpcGroup::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    CGameEntity* pEntity = GetEntity();
    if (nEventId != kNpcEventGroupMember || !pEntity || !pEntity->IsSimulatedHere())
        return;
    SGroupMemberEvent event;
    // A payload that cannot be read in full is ignored, so the fields below are not used half
    // filled.
    if (!event.Read(pData, nLength))
        return;
    // Only the peer that simulates the NPC speaks for it.
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(event.nNpcId) : uint8_t(255);
    // 255 stands for an unknown peer, as when there is no dispatcher, and then the check is
    // skipped. With both known they must match: a reminder from peer 2 for an NPC owned by peer 3
    // is dropped.
    if (nSender != 255 && nOwner != 255 && nSender != nOwner)
    {
        LogPrintf("NPC group %d: a member reminder for NPC %d from peer %d (owner %d) is dropped\n",
                  pEntity->GetNetworkId(), event.nNpcId, int(nSender), int(nOwner));
        return;
    }
    if (AdoptMemberId(event.nNpcId, event.nEntityType))
        return;
    // An NPC that believes it belongs to the group while the group does not know it goes away unseen.
    CGameEntity* pNpc = GetServices().FindEntity(event.nNpcId);
    // Only an NPC type is recycled, and only with no player within kStrayRange. Otherwise it stays
    // for now, and a later reminder runs the same test again.
    if (pNpc && IsNpcType(pNpc->GetEntityType()) && IsNoPlayerNear(EntityPosition(*pNpc), kStrayRange))
        GetServices().RequestRecycle(event.nNpcId);
}

void CGameComponent_NpcGroup::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    // The length is checked before the cast, so a short payload is never read as the structure.
    if (nId != kMsgOpenInterestPoints || !pPayload || nLength < int32_t(sizeof(SOpenInterestPoints)))
        return;
    m_Wander.FilterOpenInterestPoints(*static_cast<SOpenInterestPoints*>(pPayload), GetHour());
}

// Rebuilds the member list from the block that arrived. Everything local is dropped: the cached
// characters belong to the old ids, and fStateEntry becomes 0, so kStateWait is then measured from
// the clock's zero.
void CGameComponent_NpcGroup::CGameplayClass::OnNetworkDataReceived()
{
    for (int32_t i = 0; i < int32_t(m_Members.size()); ++i)
    {
        // Reset comes first, so a slot that is unreadable or out of range leaves a waiting member
        // and not its previous state.
        ResetMember(i);
        SNpcGroupSlot slot;
        if (!slot.ReadFrom(m_Block, i))
            continue;
        const int32_t nId = slot.nId;
        const int8_t nState = slot.nState;
        const float fTime = slot.fTime;
        if (nState < SNpcGroupMember::e_Waiting || nState > SNpcGroupMember::e_Escaped)
            continue; // a slot never written (or out of range) leaves the member reset
        SNpcGroupMember& member = m_Members[size_t(i)];
        member.nState = nState;
        // Any negative id becomes -1, the one value that means no NPC.
        member.nNetworkId = nId >= -1 ? nId : -1;
        // A NaN time would make every later comparison false and leave the member stuck in its
        // state.
        member.fTime = std::isfinite(fTime) ? fTime : 0.0f;
    }
    // The next Update then processes the new states at once instead of waiting out the old
    // interval.
    m_fUpdateTimer = 0.0f;
}

// Clamps the count instead of refusing it. The block's address is registered, so a later resize
// must go through here to register it again.
void CGameComponent_NpcGroup::CDrawClass::SetMemberCount(int32_t nMembers)
{
    m_Block.assign(size_t(std::clamp(nMembers, 0, kMaxMembers)) * kSlotBytes, 0);
    SetNetworkData(m_Block.empty() ? nullptr : m_Block.data(), int32_t(m_Block.size()));
}

// False for an index outside the block; the three outputs are then not written.
bool CGameComponent_NpcGroup::CDrawClass::ReadSlot(int32_t n, int32_t* pId, int32_t* pState, float* pTime) const
{
    SNpcGroupSlot slot;
    if (!slot.ReadFrom(m_Block, n))
        return false;
    *pId = slot.nId;
    *pState = slot.nState;
    *pTime = slot.fTime;
    return true;
}

bool SNpcGroupSlot::ReadFrom(const std::vector<uint8_t>& block, int32_t n)
{
    // The whole slot must lie inside the block: slot 2 needs at least three slots' worth of bytes.
    // The negative test comes first, before the conversion to an unsigned size.
    if (n < 0 || size_t(n + 1) * size_t(kBytes) > block.size())
        return false;
    // The reader sees only this slot's bytes, so a read that runs too far is reported as short and
    // does not spill into the next slot.
    LittleEndian::CReader in(block.data() + size_t(n) * size_t(kBytes), size_t(kBytes));
    Read(in);
    return !in.Short();
}

// An index outside the block is silently ignored. The copy takes as many bytes as Write produced,
// so Write must produce exactly kBytes or the neighbouring slot would be overwritten.
void SNpcGroupSlot::WriteTo(std::vector<uint8_t>& block, int32_t n) const
{
    thread_local std::vector<uint8_t> t_Bytes; // grows once to the slot's length, then reused
    std::vector<uint8_t>& bytes = t_Bytes;
    bytes.clear();
    Write(bytes);
    if (n >= 0 && size_t(n + 1) * size_t(kBytes) <= block.size())
        std::copy(bytes.begin(), bytes.end(), block.begin() + std::ptrdiff_t(size_t(n) * size_t(kBytes)));
}

CGameComponent_NpcGroup::CGameComponent_NpcGroup()
    : CGameComponent(e_ComponentKind_NpcGroup, new CGameplayClass, new CDrawClass)
{
}

// Null when the entity is null or its component is not a group component, so callers test the
// result.
CGameComponent_NpcGroup* CGameComponent_NpcGroup::Of(CGameEntity* pEntity)
{
    if (!pEntity)
        return nullptr;
    return dynamic_cast<CGameComponent_NpcGroup*>(pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_NpcGroup)));
}

// ---- the group entity ----

CGameEntity_Group::CGameEntity_Group()
{
    SetEntityType(kEntityTypeNpcGroup);
    m_pGroup = new (std::nothrow) CGameComponent_NpcGroup;
    // If the entity does not accept the component, it is deleted here and the pointer cleared;
    // GetGroup then shows that the entity is unusable.
    if (m_pGroup && AddComponent(m_pGroup) < 0)
    {
        delete m_pGroup;
        m_pGroup = nullptr;
    }
}

// Reports the position last given through SetGroupPosition, by Initialise or by the group's
// Update, so between two updates it does not move.
void CGameEntity_Group::GetPosition(SEntityPosition* pOut)
{
    pOut->x = m_vPosition.x;
    pOut->y = m_vPosition.y;
    pOut->z = m_vPosition.z;
}

void CGameEntity_Group::InstallInSession()
{
    // The factory returns either an entity with its group component or null. The constructor
    // cannot report a failure itself, so the result is checked here and an incomplete entity is
    // deleted.
    CGameSession::SetEntityFactory(kEntityTypeNpcGroup, []() -> CGameEntity* {
        auto* pGroup = new (std::nothrow) CGameEntity_Group;
        if (pGroup && !pGroup->GetGroup())
        {
            delete pGroup;
            return nullptr;
        }
        return pGroup;
    });
}
