// The escort: a follow order (283) from the peer of the player named switches the brain to the follow
// behaviour, which walks to the player at 450 units, runs at 550, stops at 140 and steps aside at 90; the
// stop order (284) and a player who left bring back the idle behaviour; wrong orders change nothing.
#include "game/npc/behaviours/NpcFollow.h"

#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/movement/WalkRun.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
constexpr int32_t kPlayerId = 7;
constexpr int32_t kEscortId = 400;
constexpr int32_t kEscortType = 1000;

// The move orders the behaviours give: 2 (to an entity, with its run flag), 3 (to a point), 4 (stop).
class CMoveRecorder : public CGameComponent
{
public:
    // Keeps only the latest order, as one letter: W walk, R run, P to a point, S stop. Other
    // messages leave the record as it was.
    class CHalf : public CGC_GameplayInterface
    {
    public:
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
        {
            // The payload is read only when it is present and long enough for a whole order; a
            // shorter one is not recorded.
            if (nId == e_MsgMoveToEntity && pPayload && nLength >= SMoveToEntity::kBytes)
            {
                SMoveToEntity order;
                order.Read(pPayload, SMoveToEntity::kBytes);
                nLast = order.bRun ? 'R' : 'W';
                nTarget = order.nEntityId;
            }
            else if (nId == e_MsgMoveToPoint)
                nLast = 'P';
            else if (nId == e_MsgMoveStop)
                nLast = 'S';
        }
        // 0 means that no move order has come since the test last cleared it.
        char nLast = 0;
        int32_t nTarget = -1;
    };
    CMoveRecorder() : CGameComponent(e_ComponentKind_Generic, new CHalf, nullptr) {}
    // The cast holds because the constructor installs a CHalf as the gameplay half.
    CHalf& Half() { return *static_cast<CHalf*>(GetGameplay()); }
};

// One escort with an idle behaviour, a follow behaviour, the handler of the orders and the move
// recorder, next to one listed player.
class NpcFollowTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CCharacterMessage::ResetCharacterLists();
        // Frames last 0.1 s, so the step counts in the tests are tenths of a second: Step(10)
        // plays one second.
        SetGameFrameTime(0.1f);
        m_pPlayer = Active(kPlayerId, 0, 0);
        // Being in this list is what makes the id a player's: emptying it later stands for the
        // player leaving the game.
        m_Players.players.push_back({m_pPlayer, 0});
        m_pEscort = std::make_unique<CGameEntity_Character>();
        m_pEscort->SetEntityType(kEscortType);
        m_nIdle = m_pEscort->AddComponent(new CGameComponent_Static(SNpcParams{}));
        SNpcParams follow;
        // These three limits fix the expected moves: following starts beyond 300, stops below 150
        // and turns into a run beyond 500.
        follow.SetFloat("StartFollowDistance", 300.0f);
        follow.SetFloat("StopFollowDistance", 150.0f);
        follow.SetFloat("StartRunDistance", 500.0f);
        m_pFollow = new CGameComponent_Follow(follow);
        m_nFollow = m_pEscort->AddComponent(m_pFollow);
        m_pHandler = new CGameComponent_Follow_StateHandler(SNpcParams{});
        m_pEscort->AddComponent(m_pHandler);
        m_pMoves = new CMoveRecorder;
        m_pEscort->AddComponent(m_pMoves);
        m_pPool->AddEntity(m_pEscort.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kEscortId, kEscortType);
        // The pool must hand out the escort prepared above. With any other entity the tests would
        // look at components that never took part.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEscortType, kEscortId), m_pEscort.get());
        Step(2);
    }
    void TearDown() override
    {
        // The manager is released while the escort still exists, because the pool was given only a
        // raw pointer to it.
        m_pManager.reset();
        m_pEscort.reset();
        CCharacterMessage::ResetCharacterLists();
        EntityLayerTest::TearDown();
    }
    int32_t ActiveBehaviour() { return m_pEscort->GetBrain()->GetActiveBehaviour(); }
    // Puts the escort back at the origin as well, so fX is the exact distance between the two,
    // however far the escort walked before.
    void PlacePlayer(float fX)
    {
        const float a[3] = {0.0f, 0.0f, 0.0f};
        m_pEscort->SetPosition(a, true);
        m_pPlayer->position.x = fX;
    }
    // Hands the event straight to the escort and then plays two frames, so callers look at the
    // state after the brain could react.
    void Order(uint16_t nEvent, const void* pData, int32_t nLength)
    {
        m_pEscort->ProcessNetworkEvent(nEvent, pData, nLength);
        Step(2);
    }
    CTestEntity* m_pPlayer = nullptr;
    std::unique_ptr<CGameEntity_Character> m_pEscort;
    CGameComponent_Follow* m_pFollow = nullptr;
    CGameComponent_Follow_StateHandler* m_pHandler = nullptr;
    CMoveRecorder* m_pMoves = nullptr;
    int32_t m_nIdle = -1;
    int32_t m_nFollow = -1;
};
} // namespace

TEST_F(NpcFollowTest, OrdersSwitchBetweenIdleAndFollowingAndWrongOnesChangeNothing)
{
    EXPECT_EQ(ActiveBehaviour(), m_nIdle) << "not following: idle";
    const int32_t nStranger = 99;
    Order(e_NpcEventFollow, &nStranger, 4);
    EXPECT_FALSE(m_pHandler->IsFollowing()) << "an id of no player is refused";
    // The id is valid here and only the length is one byte short, so nothing but the size check
    // can refuse the order.
    Order(e_NpcEventFollow, &kPlayerId, 3);
    EXPECT_FALSE(m_pHandler->IsFollowing()) << "a short order is dropped";
    Order(e_NpcEventFollow, &kPlayerId, 4);
    EXPECT_TRUE(m_pHandler->IsFollowing());
    EXPECT_EQ(ActiveBehaviour(), m_nFollow);
    EXPECT_EQ(m_pFollow->GetBlock().nPlayer, kPlayerId);
    // The buffer starts at zero, so the 1 expected in its first byte must have been written by the
    // answer to the draw message.
    uint8_t aState[8] = {};
    m_pEscort->SendDrawMessage(e_DrawFollowState, aState, 8);
    EXPECT_EQ(aState[0], 1);
    Order(e_NpcEventStopFollowing, nullptr, 0);
    EXPECT_FALSE(m_pHandler->IsFollowing());
    EXPECT_EQ(ActiveBehaviour(), m_nIdle);

    // A player who left the game ends the following.
    Order(e_NpcEventFollow, &kPlayerId, 4);
    ASSERT_EQ(ActiveBehaviour(), m_nFollow);
    // The player's entity still exists; only the list entry goes, and that alone has to end the
    // following.
    m_Players.players.clear();
    Step(3);
    EXPECT_EQ(ActiveBehaviour(), m_nIdle);
}

TEST_F(NpcFollowTest, TheEscortWalksRunsStopsAndStepsAsideByDistance)
{
    PlacePlayer(450.0f);
    Order(e_NpcEventFollow, &kPlayerId, 4);
    ASSERT_EQ(ActiveBehaviour(), m_nFollow);
    // The rows run in this order on one escort, each starting from the state the last one left.
    // 450 lies between 300 and 500, so it walks; 550 is beyond 500, so it runs; 140 is below 150,
    // so it stops.
    struct
    {
        float fDistance;
        char nMove;
        int32_t nState;
    } const kCases[] = {{450.0f, 'W', CGameComponent_Follow::e_Following},
                        {550.0f, 'R', CGameComponent_Follow::e_Following},
                        {140.0f, 'S', CGameComponent_Follow::e_Near},
                        {90.0f, 'P', CGameComponent_Follow::e_SteppingAside}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.fDistance);
        PlacePlayer(c.fDistance);
        // Cleared so that the letter read below comes from an order given within this row's five
        // frames, not from the row before.
        m_pMoves->Half().nLast = 0;
        Step(5);
        EXPECT_EQ(m_pMoves->Half().nLast, c.nMove);
        EXPECT_EQ(m_pFollow->GetBlock().nState, c.nState);
        // Only the orders to an entity carry a target id; a stop or a move to a point leaves
        // nTarget at its old value.
        if (c.nMove == 'W' || c.nMove == 'R')
        {
            EXPECT_EQ(m_pMoves->Half().nTarget, kPlayerId);
        }
    }
    // 200 is above the stop limit of 150 and below the start limit of 300, so the distance gives
    // no reason to walk again. Only the player moves here; the escort keeps the place it stepped
    // to.
    m_pPlayer->position.x = 200.0f; // stepped aside: between the stop and the start distances
    // With the five frames of the last row this makes at most 2.0 s of stepping aside, so the
    // state must still hold; the ten frames after it pass the limit.
    Step(15);
    EXPECT_EQ(m_pFollow->GetBlock().nState, CGameComponent_Follow::e_SteppingAside);
    Step(10);
    EXPECT_EQ(m_pFollow->GetBlock().nState, CGameComponent_Follow::e_Near) << "the step aside lasts 2 s";
}
