// Pools and the active-entity table: take, activate, find, free, recycle, and the per-frame walk.
#include "../EntityFixture.h"

namespace
{
std::vector<int32_t> ActiveIds(const CGameEntityManager& manager)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < manager.GetCount(); ++i)
        ids.push_back(manager.GetByIndex(i)->GetNetworkId());
    return ids;
}

TEST_F(EntityLayerTest, LoadTimeIdsCountFromZeroAndTheDispatcherActivatesThem)
{
    CTestEntity* pA = Pooled();
    CTestEntity* pB = Pooled(2002);
    EXPECT_EQ(m_pPool->TakeEntity(2002), pB);
    EXPECT_EQ(m_pPool->TakeEntity(2001), pA);
    EXPECT_EQ(pB->GetNetworkId(), 0);
    EXPECT_EQ(pA->GetNetworkId(), 1);
    EXPECT_EQ(m_pPool->FindAwaitingByNetworkId(1), pA);
    EXPECT_EQ(m_pManager->GetCount(), 0);
    EXPECT_EQ(m_pPool->TakeEntity(2001), nullptr) << "none left and none recyclable";
    EXPECT_EQ(m_pPool->GetInactiveCount(), 0);

    m_pPool->ActivateAwaitingEntities();
    EXPECT_EQ(ActiveIds(*m_pManager), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(1), GetLocalPeerId());
    EXPECT_TRUE(pA->IsSimulatedHere());
    EXPECT_EQ(m_pPool->GetAwaitingCount(), 0);
    EXPECT_NE(m_pOwner->FindOwned(1), nullptr) << "simulated here: the owner table sends it";
}

// A joining peer loads the same level: its load-time entities are the dispatcher's, never its own. They
// wait until the owner's state names them, and are then shown as the owner's, not simulated here.
TEST_F(EntityLayerTest, APeerThatDoesNotDispatchLeavesTheLoadTimeEntitiesToTheirOwner)
{
    SetLocalPeerId(1);
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    sessions.SetLocalSessionNumber(1);
    for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
        sessions.SetRoleOwner(role, 0);
    CTestEntity* pA = Pooled();
    ASSERT_EQ(m_pPool->TakeEntity(2001), pA);
    ASSERT_EQ(pA->GetNetworkId(), 0);

    m_pPool->ActivateAwaitingEntities();
    EXPECT_EQ(m_pManager->GetCount(), 0);
    EXPECT_EQ(m_pPool->FindAwaitingByNetworkId(0), pA);
    EXPECT_EQ(m_pOwner->FindOwned(0), nullptr);
    EXPECT_NE(m_pDispatcher->GetOwnerPeer(0), 1);
    // The dispatcher's state names it: it is shown as peer 0's.
    m_pDispatcher->RegisterOwner(0, 0, 2001);
    EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(2001, 0), pA);
    EXPECT_EQ(ActiveIds(*m_pManager), (std::vector<int32_t>{0}));
    EXPECT_FALSE(pA->IsSimulatedHere());
    EXPECT_EQ(m_pOwner->FindOwned(0), nullptr);
}

TEST_F(EntityLayerTest, TheActiveTableStaysSortedById)
{
    for (int32_t id : {5, 3, 9})
        Active(id, GetLocalPeerId());
    EXPECT_EQ(ActiveIds(*m_pManager), (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(m_pManager->FindByNetworkId(5)->GetNetworkId(), 5);
    EXPECT_EQ(m_pManager->FindByNetworkId(4), nullptr);
    CGameEntity* apAll[4];
    EXPECT_EQ(m_pManager->FindAllByType(2001, apAll, 2), 2);
    EXPECT_EQ(m_pManager->GetByIndex(3), nullptr);
}

TEST_F(EntityLayerTest, RecyclingFreesTheSmallestPriorityAndNeverANegativeOne)
{
    CTestEntity* pKept = Active(20, GetLocalPeerId());
    CTestEntity* pLow = Active(21, GetLocalPeerId());
    CTestEntity* pHigh = Active(22, GetLocalPeerId());
    pKept->fPriority = -1.0f;
    pLow->fPriority = 0.2f;
    pHigh->fPriority = 0.5f;
    // The pool is empty: taking recycles the 0.2 entity (freed on this peer inside the request) and hands
    // it out again, with the next dispatched id (offline this peer answers its own request at once).
    CGameEntity* pTaken = m_pPool->TakeEntity(2001);
    EXPECT_EQ(pTaken, pLow);
    EXPECT_EQ(ActiveIds(*m_pManager), (std::vector<int32_t>{20, 22, 10000}));
    EXPECT_TRUE(m_pManager->IsRecentlyFreed(21));
    pLow->fPriority = 0.9f;
    ASSERT_TRUE(m_pManager->RecycleOne(2001));
    EXPECT_EQ(ActiveIds(*m_pManager), (std::vector<int32_t>{20, 10000}));
    ASSERT_TRUE(m_pManager->RecycleOne(2001));
    EXPECT_EQ(ActiveIds(*m_pManager), (std::vector<int32_t>{20}));
    EXPECT_FALSE(m_pManager->RecycleOne(2001)) << "a negative priority is never recycled";
}

TEST_F(EntityLayerTest, AFreedIdStaysFreedForLatePackets)
{
    CTestEntity* pEntity = Active(42, 2);
    m_pManager->RequestRecycle(42);
    EXPECT_EQ(m_pManager->FindByNetworkId(42), nullptr);
    EXPECT_EQ(pEntity->GetNetworkId(), -1);
    EXPECT_FALSE(pEntity->IsActive());
    EXPECT_EQ(m_pPool->FindInactiveByType(2001), pEntity);
    m_pManager->RequestRecycle(42); // a second free finds nothing
    EXPECT_EQ(m_pPool->GetInactiveCount(), 1);
    EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(2001, 42), nullptr) << "a late packet brings nothing back";
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(42), 255) << "the free removes the owner entry";
    // The ring holds the last 256 ids.
    for (int32_t id = 1000; id < 1256; ++id)
    {
        Active(id, 2);
        m_pManager->Free(id);
    }
    EXPECT_FALSE(m_pManager->IsRecentlyFreed(42));
    EXPECT_TRUE(m_pManager->IsRecentlyFreed(1000));
}

TEST_F(EntityLayerTest, TheWalkSurvivesEntitiesFreedDuringIt)
{
    SetGameFrameTime(0.0f);
    std::vector<CTestEntity*> entities;
    for (int32_t id = 1; id <= 4; ++id)
        entities.push_back(Active(id, GetLocalPeerId()));
    std::vector<CTestComponent*> logs;
    for (CTestEntity* pEntity : entities)
    {
        logs.push_back(new CTestComponent(21, 0));
        pEntity->AddComponent(logs.back());
    }
    // Entity 2 frees entity 1 (before it in the table): entity 3 is still updated next.
    static CGameEntityManager* s_pManager;
    s_pManager = m_pManager.get();
    entities[1]->pOnUpdate = [](CTestEntity*) { s_pManager->Free(1); };
    m_pManager->UpdateAll();
    for (size_t i = 0; i < logs.size(); ++i)
        EXPECT_EQ(logs[i]->Gameplay()->log.nUpdates, 1) << i;
    entities[1]->pOnUpdate = nullptr;

    // The first entity frees itself: the one that moves into index 0 waits for the next frame.
    entities[1]->pOnUpdate = [](CTestEntity* pSelf) { s_pManager->Free(pSelf->GetNetworkId()); };
    m_pManager->UpdateAll();
    EXPECT_EQ(logs[1]->Gameplay()->log.nUpdates, 2);
    EXPECT_EQ(logs[2]->Gameplay()->log.nUpdates, 1) << "moved into index 0 during the walk";
    EXPECT_EQ(logs[3]->Gameplay()->log.nUpdates, 2);
}

TEST_F(EntityLayerTest, AFullActiveTableReturnsTheEntityToThePool)
{
    for (int32_t id = 0; id < CGameEntityManager::kCapacity; ++id)
        Active(id, 2);
    CTestEntity* pExtra = Pooled();
    m_pDispatcher->RegisterOwner(GetLocalPeerId(), 5000, 2001);
    EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(2001, 5000), nullptr);
    EXPECT_EQ(m_pPool->FindInactiveByType(2001), pExtra);
    EXPECT_EQ(m_pOwner->FindOwned(5000), nullptr) << "no owner entry for an entity nobody updates";
}

TEST_F(EntityLayerTest, TakingWithAFullRequestListAnswersNull)
{
    m_pPool->SetLoadTimeIds(0);
    SetLocalPeerId(1);
    Network::CNetworkSessions::Get().SetLocalSessionNumber(1);
    Network::CNetworkSessions::Get().SetRoleOwner(1, 0); // another peer dispatches: requests stay pending
    std::vector<CTestEntity*> entities;
    for (int i = 0; i < CGameEntity_Dispatcher::kMaxRequests + 1; ++i)
        entities.push_back(Pooled());
    for (int i = 0; i < CGameEntity_Dispatcher::kMaxRequests; ++i)
        ASSERT_NE(m_pPool->TakeEntity(2001), nullptr);
    EXPECT_EQ(m_pPool->TakeEntity(2001), nullptr);
    EXPECT_EQ(m_pPool->GetInactiveCount(), 1) << "the refused entity is back in the pool";
}
} // namespace
