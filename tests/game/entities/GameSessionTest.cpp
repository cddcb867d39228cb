// The game session's hold on the level's entity layer: what it makes, what it destroys, and the services
// that the layers above keep with it.
#include "game/entities/GameSession.h"

#include "game/entities/EntityGrid.h"
#include "game/entities/EntityPool.h"
#include "game/entities/EntityTypeTable.h"
#include "game/entities/GameEntity.h"
#include "game/entities/GameEntityManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Stands in for a level entity and adds one to the caller's counter when it is destroyed. The
// counter must outlive the entity, because the destructor writes through the pointer.
class CCountedEntity : public CGameEntity
{
public:
    explicit CCountedEntity(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
    ~CCountedEntity() override { ++*m_pDestroyed; }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }

private:
    int* m_pDestroyed;
};

TEST(GameSession, ClosingTheSessionDestroysTheLevelsEntitiesAndTables)
{
    ASSERT_EQ(CGameSession::Get(), nullptr);
    CGameSession::Create();
    ASSERT_NE(CEntityPool::Get(), nullptr);
    ASSERT_NE(CGameEntityManager::Get(), nullptr);
    ASSERT_NE(CEntityTypeTable::Get(), nullptr);
    ASSERT_NE(CEntityGrid::Get(), nullptr);
    int nDestroyed = 0;
    // The registry may already hold entities, so the three additions are measured from this count.
    // After the close the count must be 0, not this number.
    const int32_t nFirst = CGameEntity::GetRegistryCount();
    for (int i = 0; i < 3; ++i)
        CEntityPool::Get()->AddEntity(new CCountedEntity(&nDestroyed));
    EXPECT_EQ(CGameEntity::GetRegistryCount(), nFirst + 3);

    // The test deletes none of its entities itself, so the counter can reach 3 only if closing the
    // session deletes them.
    CGameSession::Destroy();
    EXPECT_EQ(nDestroyed, 3) << "the registry owns the entities the pools pointed at";
    EXPECT_EQ(CGameEntity::GetRegistryCount(), 0);
    EXPECT_EQ(CGameEntity::GetRegistered(nFirst), nullptr);
    EXPECT_EQ(CEntityPool::Get(), nullptr);
    EXPECT_EQ(CEntityTypeTable::Get(), nullptr);
    EXPECT_EQ(CEntityGrid::Get(), nullptr);

    // The next level's entities register from index 0 again.
    CGameSession::Create();
    // This one is never put in the pool: construction alone registers it, and the session still
    // destroys it, taking the counter from 3 to 4.
    auto* pNext = new CCountedEntity(&nDestroyed);
    EXPECT_EQ(pNext->GetRegistryIndex(), 0);
    CGameSession::Destroy();
    EXPECT_EQ(nDestroyed, 4);
}

// Kept at namespace scope so that the hook lambdas can append to it without capturing anything.
std::string s_sSteps; // what the hooks below did, in order

TEST(GameSession, ServiceHooksRunInTheirOrderAndAreDestroyedInReverse)
{
    const auto createA = [] { s_sSteps += "+A"; };
    const auto destroyA = [] { s_sSteps += "-A"; };
    const auto createB = [] { s_sSteps += "+B"; };
    const auto destroyB = [] { s_sSteps += "-B"; };
    s_sSteps.clear();
    ASSERT_TRUE(CGameSession::AddServiceHooks(createA, destroyA));
    ASSERT_TRUE(CGameSession::AddServiceHooks(createB, destroyB));
    // Adding a pair again answers true but does not install it twice, or the steps would hold a
    // second +A.
    ASSERT_TRUE(CGameSession::AddServiceHooks(createA, destroyA)) << "installed once";
    CGameSession::Create();
    CGameSession::Create(); // the running session is kept
    CGameSession::Destroy();
    EXPECT_EQ(s_sSteps, "+A+B-B-A");

    // The create function alone names the pair, and its destroy function goes with it: the second
    // session adds just +B-B.
    CGameSession::RemoveServiceHooks(createA);
    CGameSession::Create();
    CGameSession::Destroy();
    EXPECT_EQ(s_sSteps, "+A+B-B-A+B-B");
    // Hooks stay installed from one session to the next, so B is taken out here to keep it from
    // running in later tests.
    CGameSession::RemoveServiceHooks(createB);
}
} // namespace
