// The main game's answers to the match-making service: what they leave in the lobby controller and in the
// stored invitation.
#include "net/lobby/MatchMakingEvents.h"

#include "net/object/NetworkLayer.h"

#include <gtest/gtest.h>

namespace
{
// Each test installs its own handler as the global one and calls the callbacks directly, with no
// service behind them. The effects are then read from the controller singleton and the network
// layer's record, which is cleared before and after each test.
class MatchMakingEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetNetworkLayerRecord();
        m_pPrevious = MatchMaking::Basic::GetEventHandler();
        MatchMaking::Basic::SetEventHandler(&m_events);
    }
    void TearDown() override
    {
        // m_events dies with the fixture, so leaving it registered would leave a dangling pointer.
        MatchMaking::Basic::SetEventHandler(m_pPrevious);
        ResetNetworkLayerRecord();
    }
    Network::BasicEvents m_events;
    MatchMaking::Basic::EventHandler* m_pPrevious = nullptr;
};

TEST_F(MatchMakingEventsTest, LobbyCreationSetsTheResultState)
{
    MatchMaking::Basic::EventHandler* pHandler = MatchMaking::Basic::GetEventHandler();
    ASSERT_EQ(pHandler, &m_events);
    EXPECT_EQ(pHandler->OnLobbyCreated(true), 2);
    EXPECT_EQ(Network::CLobbyController::Get().m_nResultState, 2);
    // The return value is 2 either way; only m_nResultState tells success (2) from failure (4).
    EXPECT_EQ(pHandler->OnLobbyCreated(false), 2);
    EXPECT_EQ(Network::CLobbyController::Get().m_nResultState, 4);
}

TEST_F(MatchMakingEventsTest, AJoinAnswerRestartsTheCounterAndOnlyASuccessStoresTheLobby)
{
    Network::CLobbyController& controller = Network::CLobbyController::Get();
    m_events.OnLobbyUpdated();
    m_events.OnLobbyUpdated();
    // Reaching 2 after two updates requires the counter to start at zero.
    EXPECT_EQ(controller.m_nJoinCounter, 2);

    m_events.OnLobbyJoined(false, 7, 0x1100000000000042ull, 3);
    EXPECT_EQ(controller.m_nJoinCounter, 0);
    EXPECT_EQ(controller.m_bLobbyAnswer, 1);
    EXPECT_EQ(GetNetworkLayerRecord().nInviteCalls, 0) << "a refused join stores nothing";
    EXPECT_FALSE(Network::IsInviteJoinPending());

    // Raises the counter from 0 again, so the zero below proves that a successful join resets it
    // too.
    m_events.OnLobbyUpdated();
    m_events.OnLobbyJoined(true, 7, 0x1100000000000042ull, 3);
    EXPECT_EQ(controller.m_nJoinCounter, 0);
    EXPECT_EQ(GetNetworkLayerRecord().nInviteLobby, 0x1100000000000042ull);
    EXPECT_EQ(GetNetworkLayerRecord().nInviteFlag, 3);
    EXPECT_TRUE(Network::IsInviteJoinPending());
}
} // namespace
