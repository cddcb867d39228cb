// NPC activities: a group's order reaching an idle NPC sends it on its way, one reaching an attacking NPC
// is ignored; at its destination an NPC without activities stops and goes idle; an activity draws each of
// its entries alike (two single animations and a loop: a third each); another character standing still at
// the spot makes the NPC give up within 0.5 to 1.5 s; the id list keeps the first 128 activities; with the
// navigation's reachable-item index filled, only the spots it holds are chosen.
#include "game/npc/behaviours/DoActivity.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/ReachableItemIndex.h"
#include "game/npc/behaviours/GotoActivity.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace obstacletest;

namespace
{
SNpcParams ActivityParams()
{
    SNpcParams p;
    p.SetText("activityName", "ACTIVITY_WANDER");
    p.SetInt("activityId", 1234);
    for (int32_t nAnim : {50, 51})
    {
        SNpcParams& single = p.List("singleAnim").emplace_back();
        single.SetInt("anim", nAnim);
        single.SetFloat("speed", 1.0f);
    }
    SNpcParams& loop = p.List("startLoopEndAnim").emplace_back();
    loop.SetInt("startAnim", 52);
    loop.SetInt("loopAnim", 53);
    loop.SetInt("endAnim", 54);
    loop.SetFloat("speed", 1.0f);
    return p;
}

class CAttackStandIn : public CGameComponent
{
public:
    CAttackStandIn() : CGameComponent(3, new CGC_GameplayInterface, nullptr) {}
};

class ActivitiesTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        CCharacterMessage::ResetCharacterLists();
    }
    void TearDown() override
    {
        m_pOther.reset();
        ObstacleTest::TearDown();
        CCharacterMessage::ResetCharacterLists();
    }
    void Order(float x, float y, float z)
    {
        const float a[3] = {x, y, z};
        CGameComponent* pGoto = m_pNpc->GetComponent(m_pNpc->FindComponentIndex(e_ComponentKind_GotoActivity));
        pGoto->GetGameplay()->ProcessNetworkEvent(CGameComponent_GotoActivity::kEventGroupTarget, a, 12);
    }
    // Frames with the other character listed as standing (when there is one).
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (m_pOther)
                m_pOther->AddToLivingList();
            CCharacterMessage::SwapFrameLists();
            Step();
        }
    }
    std::unique_ptr<CGameEntity_Character> m_pOther;
};
} // namespace

TEST_F(ActivitiesTest, AnOrderSendsAnIdleNpcAndOneWithoutActivitiesStopsThere)
{
    auto* pMove = new CMovingStandIn;
    MakeNpc({pMove});
    Place(0.0f, 0.0f, 0.0f);
    Step();
    Order(3000.0f, 0.0f, 0.0f);
    EXPECT_EQ(ActiveKind(), e_ComponentKind_GotoActivity) << "on its way";
    Order(100.0f, 0.0f, 0.0f); // a new destination, already near
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle) << "no activity: idle at the destination";
    EXPECT_GE(pMove->Half().nStops, 1);
}

TEST_F(ActivitiesTest, AnOrderWhileAttackingIsIgnored)
{
    auto* pAttack = new CAttackStandIn;
    MakeNpc({pAttack});
    m_pNpc->GetBrain()->SwitchBehaviour(m_pNpc->FindComponent(pAttack), true);
    Order(3000.0f, 0.0f, 0.0f);
    EXPECT_EQ(ActiveKind(), 3);
    auto* pGoto = static_cast<CGameComponent_GotoActivity*>(
        m_pNpc->GetComponent(m_pNpc->FindComponentIndex(e_ComponentKind_GotoActivity)));
    EXPECT_FALSE(pGoto->Gameplay()->IsOrderPending());
    EXPECT_EQ(pGoto->Gameplay()->GetDestination().x, 0.0f);
}

TEST_F(ActivitiesTest, EachEntryIsDrawnAlike)
{
    auto* pActivity = new CGameComponent_DoActivity(ActivityParams());
    MakeNpc({new CMovingStandIn, pActivity});
    Place(0.0f, 0.0f, 0.0f);
    float aSpot[3] = {10.0f, 0.0f, 0.0f};
    m_pNpc->SendGameplayMessage(CGameComponent_DoActivity::kMessageSpot, aSpot, 12);
    int32_t anCounts[3] = {0, 0, 0};
    constexpr int32_t kTrials = 300;
    for (int32_t i = 0; i < kTrials; ++i)
    {
        SwitchToKind(e_ComponentKind_Idle);
        SwitchToKind(e_ComponentKind_DoActivity);
        pActivity->GetGameplay()->Update(); // within 50 units of the spot: it arrives
        const SDoActivityBlock& block = pActivity->GetBlock();
        ASSERT_TRUE(block.nState == CGameComponent_DoActivity::e_ActivitySingle ||
                    block.nState == CGameComponent_DoActivity::e_ActivityLoop);
        ++anCounts[block.nState == CGameComponent_DoActivity::e_ActivityLoop ? 2 : block.nEntry];
        if (block.nState == CGameComponent_DoActivity::e_ActivityLoop)
        {
            EXPECT_GE(block.fTimer, 10.0f);
            EXPECT_LE(block.fTimer, 20.0f);
        }
    }
    for (int32_t n : anCounts)
    {
        EXPECT_GT(n, kTrials / 3 - 40);
        EXPECT_LT(n, kTrials / 3 + 40);
    }
}

TEST_F(ActivitiesTest, AStandingCharacterAtTheSpotIsLeftWithinHalfToOneAndAHalfSeconds)
{
    auto* pActivity = new CGameComponent_DoActivity(ActivityParams());
    MakeNpc({new CMovingStandIn, pActivity});
    Place(0.0f, 0.0f, 0.0f);
    float aSpot[3] = {1000.0f, 0.0f, 0.0f};
    m_pNpc->SendGameplayMessage(CGameComponent_DoActivity::kMessageSpot, aSpot, 12);
    SwitchToKind(e_ComponentKind_DoActivity);
    ASSERT_EQ(ActiveKind(), e_ComponentKind_DoActivity) << "nobody there yet";
    // Another character comes to stand on the spot.
    m_pOther = std::make_unique<CGameEntity_Character>();
    m_pOther->SetEntityType(1000);
    m_pPool->AddEntity(m_pOther.get());
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 701, 1000);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 701), m_pOther.get());
    const float p[3] = {1030.0f, 0.0f, 0.0f};
    m_pOther->SetPosition(p, true);
    int32_t nFrames = 0;
    while (ActiveKind() == e_ComponentKind_DoActivity && nFrames < 100)
        Frames(1), ++nFrames;
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle);
    EXPECT_GE(float(nFrames) * 0.02f, 0.5f - 0.041f);
    EXPECT_LE(float(nFrames) * 0.02f, 1.5f + 0.041f);
}

TEST_F(ActivitiesTest, TheIdListKeepsTheFirst128)
{
    auto* pActivity = new CGameComponent_DoActivity(ActivityParams());
    MakeNpc({pActivity});
    SActivityIdList list;
    list.nCount = 5;
    m_pNpc->SendGameplayMessage(CGameComponent_DoActivity::kMessageCollectIds, &list, int32_t(sizeof(list)));
    EXPECT_EQ(list.nCount, 6);
    EXPECT_EQ(list.anIds[5], 1234);
    list.nCount = SActivityIdList::kMaxIds;
    m_pNpc->SendGameplayMessage(CGameComponent_DoActivity::kMessageCollectIds, &list, int32_t(sizeof(list)));
    EXPECT_EQ(list.nCount, SActivityIdList::kMaxIds) << "full: nothing added";
}

// Two spots of the NPC's activity stand near its destination in the level's one block. The navigation's
// reachable-item index says which of them a walk from the level's spawns reaches: only those are chosen; an
// index never filled leaves both open; an index whose entries of the activity lie in another block leaves
// none in this one, and the NPC goes idle.
TEST_F(ActivitiesTest, OnlySpotsTheReachableItemIndexHoldsAreChosen)
{
    ClearGameplayNames();
    CGameLevel level;
    ASSERT_TRUE(level.InitGrid(2));
    level.SetBlockGrid(std::make_unique<CBlockGrid>(1));
    const SVec3 vNear(-900.0f, 0.0f, 1000.0f), vRoof(-1100.0f, 0.0f, 1000.0f);
    for (const SVec3& v : {vNear, vRoof})
    {
        auto pSpot = std::make_unique<CGameplaySurface>();
        pSpot->SetPosition(v);
        ASSERT_TRUE(pSpot->SetGameplayName("ACTIVITY_WANDER"));
        level.GetBlockGrid()->GetCell(0, 0)->AddChild(std::move(pSpot));
    }
    const int32_t nId = GameplayNameId("ACTIVITY_WANDER");
    SNpcParams params = ActivityParams();
    params.SetInt("activityId", nId);
    auto* pActivity = new CGameComponent_DoActivity(params);
    MakeNpc({new CMovingStandIn, pActivity});
    SReachableItemIndex& index = level.GetBlockGrid()->GetNavMeshManager().GetReachableItems();

    struct SCase
    {
        const char* pName;
        int32_t nColumn, nRow; // the cell of the index's one entry; -1 for an empty index
        std::set<float> chosen; // the x of the spots chosen over the trials; none: idle
    };
    const float afNear[3] = {vNear.x, vNear.y, vNear.z};
    for (const SCase& c : {SCase{"index never filled", -1, -1, {vNear.x, vRoof.x}},
                           SCase{"only the near spot reached", 0, 0, {vNear.x}},
                           SCase{"the activity reached in another block only", 1, 1, {}}})
    {
        SCOPED_TRACE(c.pName);
        ReachableItemIndexClear(index);
        if (c.nColumn >= 0)
        {
            ASSERT_EQ(ReachableItemIndexAdd(index, c.nColumn, c.nRow, nId, afNear), e_ReachableFound);
        }
        std::set<float> chosen;
        for (int32_t i = 0; i < 40; ++i)
        {
            SwitchToKind(e_ComponentKind_Idle);
            Place(-1000.0f, 0.0f, 1000.0f);
            Step();
            Order(-1000.0f, 0.0f, 1000.0f); // already there: it chooses at once
            if (ActiveKind() == e_ComponentKind_DoActivity)
                chosen.insert(pActivity->GetSpot()[0]);
            else
                EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle);
        }
        EXPECT_EQ(chosen, c.chosen);
    }
    level.GetBlockGrid()->GetCell(0, 0)->DeleteChildren();
    ClearGameplayNames();
}
