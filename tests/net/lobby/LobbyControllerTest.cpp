// The lobby controller's two machines over the loopback Steam client: going online to the ready state,
// a lobby made for a hosted camp, and the way back offline, which waits while the game is in a room.
#include "tests/net/HubProcess.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/RoomEvents.h"
#include "net/object/NetworkLayer.h"
#include "platform/steam/SteamPC.h"
#include "support/RunFolder.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Network::CLobbyController;

class LobbyControllerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CLobbyController::Get().Reset();
        MatchMaking::Room::SetSession(0);
        MatchMaking::Room::ResetRequests();
        MatchMaking::GetMatchMaking().SignOut();
        MatchMaking::ServerListState() = 0;
        SteamApiShutdown();
    }
    // The online states the controller passes through, one entry per frame.
    static std::vector<int32_t> Frames(CLobbyController& controller, int nFrames)
    {
        std::vector<int32_t> states;
        for (int i = 0; i < nFrames; ++i)
        {
            controller.Update();
            if (states.empty() || states.back() != controller.GetOnlineState())
                states.push_back(controller.GetOnlineState());
        }
        return states;
    }
};

TEST_F(LobbyControllerTest, GoesOnlineToReadyAndBackOfflineOnlyOutsideARoom)
{
    CLobbyController& controller = CLobbyController::Get();
    controller.Reset();
    controller.StartOnline();
    EXPECT_TRUE(controller.IsStarting()) << "no step yet: the state says nothing of this sign-in";
    EXPECT_EQ(Frames(controller, 5), std::vector<int32_t>{0}) << "without the Steam client nothing moves";
    EXPECT_FALSE(controller.IsStarting());

    const testsupport::CTempRunFolder folder;
    const nettest::CHubProcess hub(folder);
    ASSERT_NE(hub.GetPort(), 0);
    ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", hub.GetPort(), 5501));
    ASSERT_TRUE(SteamApiInit());
    MatchMaking::GetMatchMaking().SignIn();
    MatchMaking::GetMatchMaking().GoOnline();
    const std::vector<int32_t> online = Frames(controller, 8);
    EXPECT_EQ(online, (std::vector<int32_t>{3, 4, 5, 7}));
    EXPECT_TRUE(controller.IsReady());
    EXPECT_EQ(controller.GetSearchState(), CLobbyController::e_SearchFound);

    // A hosted camp's lobby: 32 members, the integer property 21.
    ASSERT_TRUE(controller.CreateLobby(nullptr, 0x12345678));
    EXPECT_EQ(controller.GetRequestStatus(), 1);
    ASSERT_TRUE(testwait::WaitUntil([&] {
        SteamApiRunCallbacks();
        return controller.GetRequestStatus() != 1;
    }));
    EXPECT_EQ(controller.GetRequestStatus(), 2);
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    ASSERT_NE(pRoom, nullptr);
    ASSERT_TRUE(testwait::WaitUntil([&] { return pRoom->GetDataCount() == 2; })) << "Int_0 and Bin_0";
    EXPECT_EQ(pRoom->GetIntProperty(0), 21);
    EXPECT_EQ(pRoom->GetMemberLimit(), 32);
    EXPECT_TRUE(controller.OpenInviteDialog());

    // Going offline waits while the game is in a room.
    MatchMaking::Room::SetSession(pRoom->GetId());
    controller.Restart();
    EXPECT_EQ(Frames(controller, 5), std::vector<int32_t>{7});
    MatchMaking::Room::SetSession(0);
    EXPECT_EQ(Frames(controller, 6), (std::vector<int32_t>{6, 3, 2, 0}));
    EXPECT_EQ(MatchMaking::GetMatchMaking().GetServiceState(), MatchMaking::CMatchMaking::e_SignedIn);
    EXPECT_EQ(controller.GetRequestStatus(), 0);

    // Signing in again after a ready spell starts over from state 0, not from the old ready state.
    controller.StartOnline();
    EXPECT_EQ(controller.GetOnlineState(), 0);
    EXPECT_EQ(Frames(controller, 8), (std::vector<int32_t>{1, 3, 4, 5, 7}));
}
// Leaving a game restarts the controller: the game leaves its lobby (its links dropped, its connection
// closed), the session's room record follows, and the way offline goes on.
int s_nLinksDropped = 0, s_nClosed = 0;
TEST_F(LobbyControllerTest, RestartLeavesTheLobbyBeforeGoingOffline)
{
    const testsupport::CTempRunFolder folder;
    const nettest::CHubProcess hub(folder);
    ASSERT_NE(hub.GetPort(), 0);
    ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", hub.GetPort(), 5501));
    ASSERT_TRUE(SteamApiInit());
    MatchMaking::GetMatchMaking().SignIn();
    MatchMaking::GetMatchMaking().GoOnline();
    CLobbyController& controller = CLobbyController::Get();
    controller.Reset();
    controller.StartOnline();
    Frames(controller, 8);
    ASSERT_TRUE(controller.IsReady());
    Network::Game& game = Network::Game::Get();
    game.m_pDisconnectAll = [] { ++s_nLinksDropped; };
    game.m_pCloseConnection = [] { ++s_nClosed; };
    s_nLinksDropped = s_nClosed = 0;

    ASSERT_TRUE(controller.CreateLobby(&game, 7));
    ASSERT_TRUE(testwait::WaitUntil([&] {
        SteamApiRunCallbacks();
        return game.IsInRoom();
    }));
    const uint64_t nLobby = game.GetRoom()->GetId();
    ASSERT_NE(MatchMaking::Room::GetSession(), nullptr) << "the session's room record follows the game's room";
    EXPECT_EQ(MatchMaking::Room::GetSession()->m_nLobbyId, nLobby);
    EXPECT_EQ(MatchMaking::Room::GetSession()->m_nPeers, 0);

    controller.Restart();
    EXPECT_FALSE(game.IsInRoom());
    EXPECT_EQ(MatchMaking::Room::GetSession(0), nullptr) << "the lobby's request slot is free";
    EXPECT_EQ(MatchMaking::Room::GetSession(), nullptr);
    EXPECT_EQ(s_nLinksDropped, 1);
    EXPECT_EQ(s_nClosed, 1);
    EXPECT_EQ(Frames(controller, 6), (std::vector<int32_t>{6, 3, 2, 0})) << "offline at once, out of the lobby";
    game.m_pDisconnectAll = nullptr;
    game.m_pCloseConnection = nullptr;
}
} // namespace
