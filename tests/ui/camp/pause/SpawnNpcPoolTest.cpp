// The NPC spawning screen's spawn on the level's entity layer: the first player's session with its pool of
// the NPC type and its active table. With none of the type free, the active one is recycled once and
// spawned again; with none of the type at all, nothing is spawned.
#include "ui/camp/pause/MenuSpawnNpc.h"

#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int32_t kDescription = 1;

class SpawnNpcPool : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CGameSession* pSession = CGameSession::Create(); // with the level's pool and active table
        m_pPlayer = std::make_unique<CPersonnage>();
        const float afAt[3] = {100.0f, 0.0f, 50.0f};
        m_pPlayer->SetPosition(afAt, false);
        ASSERT_TRUE(pSession->AddPlayer(m_pPlayer.get()));
        m_pNpc = std::make_unique<CTestEntity>(kEntityTypeNpcFirst + kDescription);
        ASSERT_NE(CEntityPool::Get(), nullptr);
        CEntityPool::Get()->AddEntity(m_pNpc.get());
        CEntityPool::Get()->SetLoadTimeIds(0); // in play: each spawn asks the dispatcher for an id
    }
    void TearDown() override
    {
        // The entities go before the session, which deletes those still registered.
        m_pNpc.reset();
        m_pPlayer.reset();
        CGameSession::Destroy();
        EntityLayerTest::TearDown();
    }
    static CGameEntity* Active(int32_t nNetworkId) { return CGameEntityManager::Get()->FindByNetworkId(nNetworkId); }

    std::unique_ptr<CPersonnage> m_pPlayer;
    std::unique_ptr<CTestEntity> m_pNpc;
};

TEST_F(SpawnNpcPool, WithNoneFreeTheActiveOneIsRecycledOnce)
{
    const int32_t nFirst = CMenuSpawnNpc::SpawnBeforeFirstPlayer(kDescription);
    ASSERT_GE(nFirst, 0);
    EXPECT_EQ(Active(nFirst), m_pNpc.get());

    // The pool holds none of the type: the active one leaves its id and is spawned again.
    const int32_t nSecond = CMenuSpawnNpc::SpawnBeforeFirstPlayer(kDescription);
    ASSERT_GE(nSecond, 0);
    EXPECT_NE(nSecond, nFirst);
    EXPECT_EQ(Active(nFirst), nullptr);
    EXPECT_EQ(Active(nSecond), m_pNpc.get());

    // No entity of the type at all: nothing to recycle, nothing spawned.
    EXPECT_EQ(CMenuSpawnNpc::SpawnBeforeFirstPlayer(kDescription + 1), -1);
    EXPECT_EQ(Active(nSecond), m_pNpc.get()) << "another type's spawn leaves this one standing";
}
} // namespace
