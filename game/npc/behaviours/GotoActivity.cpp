/*
 * Walks an NPC to a stored destination and picks a spot for one of its activities once it is near.
 * A group target event stores the destination and marks an order as pending; Update sends that
 * order to the movement, encodes the destination into the replicated block and tests for arrival.
 * On arrival ChooseActivity gathers activity ids, searches the sectors around the destination and
 * gives one random spot to the matching component before the brain switches to it. The search
 * fills static arrays that the next search overwrites, so its results must be used at once.
 */
#include "game/npc/behaviours/GotoActivity.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/ReachableItemIndex.h"
#include "game/npc/behaviours/DoActivity.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/groups/NpcGroup.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Id of the message that HandleMessage answers with this behaviour's name.
constexpr int32_t kGotoBehaviourName = 15;

// The kind of the NPC's active behaviour; -1 without one.
int32_t ActiveBehaviourKind(CGameEntity& entity)
{
    // The brain answers with a component index, which is turned into a kind below; the -1 stays
    // when nothing answers.
    int32_t nActive = -1;
    entity.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
    const CGameComponent* pActive = entity.GetComponent(nActive);
    return nActive >= 0 && pActive ? pActive->GetKind() : -1;
}

// The brain switches by component index, not by kind. An entity without a component of this kind
// keeps its current behaviour, and the caller is not told.
void SwitchTo(CGameEntity& entity, int32_t nKind)
{
    int32_t nIndex = entity.FindComponentIndex(nKind);
    if (nIndex >= 0)
        entity.SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
}

// A spot found for one of the NPC's activities.
struct SActivitySpot
{
    float aPosition[3];
    // The activity id the spot was found under, compared later with GetActivityId to find the
    // component that takes it.
    int32_t nId;
};
constexpr int32_t kMaxActivitySpots = 256;
// Only the first entries, up to the count CollectActivitySpots returned last, are current.
SActivitySpot s_aSpots[kMaxActivitySpots];                                             // main thread
// Scratch for a single query, reused for each cell and activity: 1024 points of 3 floats.
float s_afSpotPositions[CGameComponent_GotoActivity::kMaxSpotsPerQuery * 3];          // main thread

// The spots of the listed activities in the 3 x 3 sectors around the destination, within 700 units of it.
// With the navigation's reachable-item index filled, a spot must be one of the index's entries of its cell
// and activity (reached on foot from the level's spawn points when the navigation was built): a spot on a
// roof or behind a wall is never chosen. An index never filled (a navigation built without spawn points)
// or a cell beyond its 32 x 32 cells leaves the spots unchecked.
int32_t CollectActivitySpots(const SVec3& vDestination, const SActivityIdList& list)
{
    const CGameLevel* pLevel = g_pGameLevel;
    const CBlockGrid* pGrid = pLevel ? pLevel->GetBlockGrid() : nullptr;
    if (!pGrid)
        return 0;
    const SReachableItemIndex& reachable = pGrid->GetNavMeshManager().GetReachableItems();
    const bool bIndexed = !ReachableItemIndexIsEmpty(reachable);
    int8_t nColumn = 0, nRow = 0;
    pLevel->GetSector(vDestination, &nColumn, &nRow);
    const int32_t nSide = pGrid->GetSide();
    const float fReach2 = CGameComponent_GotoActivity::kSpotDistance * CGameComponent_GotoActivity::kSpotDistance;
    int32_t nSpots = 0;
    // The clamps keep the 3 x 3 window inside the grid: with 10 cells a side, a destination in
    // column 9 scans columns 8 and 9 only.
    for (int32_t c = std::max(0, nColumn - 1); c <= std::min(nSide - 1, nColumn + 1); ++c)
        for (int32_t r = std::max(0, nRow - 1); r <= std::min(nSide - 1, nRow + 1); ++r)
        {
            const CBlock* pBlock = pGrid->GetCell(c, r);
            if (!pBlock)
                continue;
            for (int32_t k = 0; k < list.nCount; ++k)
            {
                // Three outcomes: none skips the cell for this activity, found makes each spot
                // pass the position check below, and out of range, also used when the index is
                // empty, accepts the spots on distance alone.
                const int32_t nHeld =
                    bIndexed ? ReachableItemIndexContains(reachable, c, r, list.anIds[k]) : int32_t(e_ReachableOutOfRange);
                if (nHeld == e_ReachableNone)
                    continue; // no spot of this activity in the cell is reached on foot
                int32_t nCount = 0;
                // The capacity is given in floats, while the loop below takes nCount as a number
                // of points.
                pBlock->CollectItemPositions(list.anIds[k], s_afSpotPositions, CGameComponent_GotoActivity::kMaxSpotsPerQuery * 3,
                                             &nCount, true, false);
                // The limit of 256 covers the whole search, so when it is reached the cells
                // scanned first have filled the list and later ones add nothing.
                for (int32_t i = 0; i < nCount && nSpots < kMaxActivitySpots; ++i)
                {
                    const float* p = s_afSpotPositions + 3 * i;
                    const float dx = p[0] - vDestination.x, dy = p[1] - vDestination.y, dz = p[2] - vDestination.z;
                    // Compared squared, and the limit itself is excluded: offsets of 420, 0 and
                    // 560 give 176400 + 313600 = 490000, exactly 700 units, and the spot is
                    // refused.
                    if (dx * dx + dy * dy + dz * dz >= fReach2)
                        continue;
                    // The cell holding some reachable item of this activity does not prove this
                    // one is reachable, so its own position is looked up too.
                    if (nHeld == e_ReachableFound &&
                        ReachableItemIndexFind(reachable, c, r, list.anIds[k], p) != e_ReachableFound)
                        continue;
                    std::memcpy(s_aSpots[nSpots].aPosition, p, 12);
                    s_aSpots[nSpots++].nId = list.anIds[k];
                }
            }
        }
    return nSpots;
}
} // namespace

// Also drops a pending order, so Update sends no move until an event or a received block raises
// the flag again.
void CGameComponent_GotoActivity::CGameplayClass::Reset()
{
    m_vDestination = SVec3();
    m_bOrder = 0;
    std::memset(m_aBlock, 0, sizeof(m_aBlock));
}

// Running a whole Update sends the pending order on entry instead of a frame later; it can also
// hand over to an activity at once when the NPC is already near.
void CGameComponent_GotoActivity::CGameplayClass::Enter()
{
    Update();
}

// Ends the walk, so that a move ordered here does not go on under the next behaviour.
void CGameComponent_GotoActivity::CGameplayClass::Leave()
{
    if (CGameEntity* pEntity = GetEntity())
        pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
}

void CGameComponent_GotoActivity::CGameplayClass::SendOrder()
{
    CGameEntity* pEntity = GetEntity();
    if (!pEntity)
        return;
    SMoveToPoint order;
    order.aPoint[0] = m_vDestination.x;
    order.aPoint[1] = m_vDestination.y;
    order.aPoint[2] = m_vDestination.z;
    uint8_t aOrder[SMoveToPoint::kBytes] = {};
    order.Write(aOrder);
    pEntity->SendGameplayMessage(e_MsgMoveToPoint, aOrder, SMoveToPoint::kBytes);
}

void CGameComponent_GotoActivity::CGameplayClass::OnNetworkDataReceived()
{
    // A peer taking the NPC over goes on to the same destination.
    float a[3] = {m_vDestination.x, m_vDestination.y, m_vDestination.z};
    // The array starts from the current destination, so a coordinate the decoding leaves unwritten
    // would keep its value.
    DecodeActivityPoint(m_aBlock, a);
    m_vDestination = SVec3(a[0], a[1], a[2]);
    CGameEntity* pEntity = GetEntity();
    if (pEntity && pEntity->IsSimulatedHere() && ActiveBehaviourKind(*pEntity) == e_ComponentKind_GotoActivity)
        SendOrder();
    // Raised even when no order was sent just above, so the first Update after a takeover orders
    // the walk.
    m_bOrder = 1;
}

void CGameComponent_GotoActivity::CGameplayClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    // The cast also gives null for a null entity, so this one test covers both cases.
    auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
    if (!pCharacter)
        return;
    // An order goes out once per new destination, not every frame.
    if (m_bOrder)
    {
        SendOrder();
        m_bOrder = 0;
    }
    float a[3];
    pCharacter->GetPosition(a);
    const float dx = a[0] - m_vDestination.x, dy = a[1] - m_vDestination.y, dz = a[2] - m_vDestination.z;
    const float afDestination[3] = {m_vDestination.x, m_vDestination.y, m_vDestination.z};
    // Encoded before the arrival test, which can return early, so the block is current on every
    // path from here.
    EncodeActivityPoint(afDestination, m_aBlock);
    // Both tests must hold: 150 off in x and 600 in z gives 382500, below 490000, and counts as
    // arrived, while 250 off in x alone does not.
    if (std::fabs(dx) < kNearX && dx * dx + dy * dy + dz * dz < kNearDistance * kNearDistance)
    {
        // Arrival comes before perception: a target seen in this same frame does not stop the
        // choice of a spot.
        ChooseActivity();
        return;
    }
    const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
        pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_Aggro)));
    if (pAggro && pAggro->GetTargetId() >= 0)
        SwitchTo(*pEntity, e_ComponentKind_AttackChoice);
}

void CGameComponent_GotoActivity::CGameplayClass::ChooseActivity()
{
    CGameEntity* pEntity = GetEntity();
    SActivityIdList list;
    // The list is edited in place by whoever receives it, first the NPC's activities and then its
    // group.
    pEntity->SendGameplayMessage(CGameComponent_DoActivity::kMessageCollectIds, &list, int32_t(sizeof(list)));
    int32_t nGroup = -1;
    pEntity->SendGameplayMessage(e_MsgBrainGroupId, &nGroup, 4);
    if (nGroup >= 0)
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            if (CGameEntity* pGroup = pManager->FindByNetworkId(nGroup))
            {
                pGroup->SendGameplayMessage(kMessageGroupActivities, &list, int32_t(sizeof(list)));
                // The group may have rewritten the count, which bounds the reads of anIds: 200
                // becomes 128, and -3 becomes 0, which skips the search.
                list.nCount = std::clamp(list.nCount, 0, SActivityIdList::kMaxIds);
            }
    const int32_t nSpots = list.nCount > 0 ? CollectActivitySpots(m_vDestination, list) : 0;
    if (nSpots > 0)
    {
        // The draw is among spots, not activities, so an activity with 9 of 10 spots holds nine of
        // the ten entries.
        const SActivitySpot& spot = s_aSpots[RandomInt(nSpots)];
        for (int32_t i = 0; i < pEntity->GetComponentCount(); ++i)
        {
            const CGameComponent* pComponent = pEntity->GetComponent(i);
            const auto* pActivity = dynamic_cast<const CGameComponent_DoActivity*>(pComponent);
            // The group may have listed an id that none of this NPC's activities has; the loop
            // then ends without a match and the NPC goes idle below.
            if (!pActivity || pActivity->GetActivityId() != spot.nId || !pComponent->GetGameplay())
                continue;
            float aSpot[3];
            std::memcpy(aSpot, spot.aPosition, sizeof(aSpot));
            bool bGoOn = true;
            // Sent to the chosen component alone, since the NPC can have several activities, and
            // before the switch, so that the activity knows its spot when it starts.
            pComponent->GetGameplay()->HandleMessage(CGameComponent_DoActivity::kMessageSpot, aSpot, 12, &bGoOn);
            int32_t nIndex = i;
            pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
            LogPrintf("Npc %d goes to its activity spot %.0f %.0f %.0f\n", pEntity->GetNetworkId(), double(aSpot[0]),
                      double(aSpot[1]), double(aSpot[2]));
            return;
        }
    }
    pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    SwitchTo(*pEntity, e_ComponentKind_Idle);
}

// On failure pOut3 is left untouched.
bool ReadGroupTargetEvent(const void* pData, int32_t nLength, float* pOut3)
{
    SGroupTargetEvent target;
    if (!NetworkRecord::ReadExact(pData, nLength, target, "CGameComponent_GotoActivity"))
        return false;
    const float(&af)[3] = target.afTarget;
    // A NaN would make the distance comparisons in Update false, and the NPC would never arrive.
    if (!std::isfinite(af[0]) || !std::isfinite(af[1]) || !std::isfinite(af[2]))
    {
        LogPrintf("CGameComponent_GotoActivity: a group target that is not finite dropped\n");
        return false;
    }
    pOut3[0] = af[0], pOut3[1] = af[1], pOut3[2] = af[2];
    return true;
}

void CGameComponent_GotoActivity::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    CGameEntity* pEntity = GetEntity();
    if (nEventId != kEventGroupTarget || !pEntity || !pEntity->IsSimulatedHere())
        return;
    float af[3] = {};
    if (!ReadGroupTargetEvent(pData, nLength, af))
        return;
    // Read once, before any switch, so that an idle NPC sent walking here does not also match the
    // second branch.
    const int32_t nKind = ActiveBehaviourKind(*pEntity);
    const SVec3 vTarget(af[0], af[1], af[2]);
    // The group repeats its target every few seconds: only a changed one is logged.
    const bool bNewTarget = std::fabs(vTarget.x - m_vDestination.x) > 1.0f || std::fabs(vTarget.z - m_vDestination.z) > 1.0f;
    // Height plays no part: a target moved from x 100 to 100.5 is not logged, yet it is still
    // stored and ordered below.
    if (bNewTarget && (nKind == e_ComponentKind_Idle || nKind == e_ComponentKind_GotoActivity))
        LogPrintf("Npc %d walks to its group's target %.0f %.0f %.0f\n", pEntity->GetNetworkId(), double(af[0]),
                  double(af[1]), double(af[2]));
    if (nKind == e_ComponentKind_Idle)
    {
        // Destination and flag must be set before the switch, because Enter runs Update, which
        // reads both.
        m_vDestination = SVec3(af[0], af[1], af[2]);
        m_bOrder = 1;
        SwitchTo(*pEntity, e_ComponentKind_GotoActivity);
    }
    else if (nKind == e_ComponentKind_GotoActivity)
    {
        m_vDestination = SVec3(af[0], af[1], af[2]);
        m_bOrder = 1;
        // The behaviour is already active, so Enter is called directly to send the new order now.
        Enter();
    }
}

// The name is 13 characters and a terminating zero, hence 14 bytes; a shorter buffer is left as it
// is.
void CGameComponent_GotoActivity::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (nId != kGotoBehaviourName || !pPayload || nLength < 14)
        return;
    CGameEntity* pEntity = GetEntity();
    if (pEntity && ActiveBehaviourKind(*pEntity) == e_ComponentKind_GotoActivity)
        std::memcpy(pPayload, "GOTO ACTIVITY", 14);
}

CGameComponent_GotoActivity::CGameComponent_GotoActivity() : CGameComponent(e_ComponentKind_GotoActivity, new CGameplayClass, new CDrawClass) {}
