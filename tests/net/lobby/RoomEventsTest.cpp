// Room events, invitations, the save-synchronisation chunk queue and the socket-error notices.
#include "net/socket/MemoryNetworkBuffer.h"
#include "net/connection/NetworkNotices.h"
#include "net/lobby/RoomEvents.h"
#include "net/session/SaveSync.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The hooks of the first test append here in the order they run. It sits at namespace scope so
// that lambdas without captures can reach it.
std::vector<std::string> s_calls;

TEST(RoomEvents, LeavingDropsEveryLinkBeforeTheRoomIsForgotten)
{
    Network::Game& game = Network::Game::Get();
    // The hook notes whether the game still counts itself in the room at the moment of the call,
    // so the text "drop in room" proves that the links go before the room is forgotten.
    game.m_pDisconnectAll = [] { s_calls.push_back(Network::Game::Get().IsInRoom() ? "drop in room" : "drop"); };
    game.m_pCloseConnection = [] { s_calls.push_back("close"); };
    MatchMaking::Room::InternalInfoRoom room;
    game.OnEnter(room);
    EXPECT_TRUE(game.IsInRoom());
    game.OnMemberEntered(room, MatchMaking::User::MemberInfoSteam());
    // The room object is not told of the new member here, so the game's own count has to be one
    // above the room's.
    EXPECT_EQ(game.GetMemberCount(), room.GetNumMembers() + 1);
    game.OnLeft(room);
    EXPECT_FALSE(game.IsInRoom());
    EXPECT_EQ(s_calls, (std::vector<std::string>{"drop in room", "close"}));
    // Game::Get() hands the same game to the tests below, and their OnLeft would run these hooks
    // again if they stayed set.
    game.m_pDisconnectAll = nullptr;
    game.m_pCloseConnection = nullptr;
    s_calls.clear();
}

TEST(RoomEvents, EnteringALobbyShowsThePresenceUntilItIsLeft)
{
    using MatchMaking::RoomPresence;
    Network::Game& game = Network::Game::Get();
    MatchMaking::Room::InternalInfoRoom room;
    game.OnEnter(room);
    const RoomPresence& presence = game.GetPresence();
    EXPECT_EQ(presence.GetState(), RoomPresence::e_Started);
    EXPECT_EQ(presence.GetRoomId(), room.GetId());
    // Only value 1 depends on the room; the other three are expected to be the same constants for
    // this freshly made room.
    const int32_t aExpected[4] = {0, room.GetMemberLimit(), 100, 2};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(presence.GetValue(i), aExpected[i]) << "value " << i;
    // The platform keeps no state of its own: the next frame shows it, and it stays shown.
    game.Update();
    EXPECT_EQ(presence.GetState(), RoomPresence::e_Shown);
    game.Update();
    EXPECT_EQ(presence.GetState(), RoomPresence::e_Shown);
    game.OnLeft(room);
    EXPECT_EQ(presence.GetState(), RoomPresence::e_Off);
    EXPECT_EQ(presence.GetPlatformState(), 0);
    // With presence off, entering shows nothing.
    game.SetPresenceOn(false);
    game.OnEnter(room);
    game.Update();
    EXPECT_EQ(presence.GetState(), RoomPresence::e_Off);
    // OnRemoved is the other way out of a room besides OnLeft, and it too must leave the game
    // outside, as the last check shows. Presence is switched on again because the game is shared
    // with other tests.
    game.OnRemoved(room);
    game.SetPresenceOn(true);
    EXPECT_FALSE(game.IsInRoom());
}

TEST(RoomEvents, JoinRequestsBecomeTheInvitation)
{
    Network::OnJoinRequest(false, 55);
    EXPECT_EQ(Network::GetInviteState().nJoinPending, 0) << "a request without data is ignored";
    Network::OnJoinRequest(true, 76561198000000123ull);
    Network::SInviteJoin join;
    ASSERT_TRUE(Network::InitInviteJoin(join));
    EXPECT_EQ(join.nLobbyId, 76561198000000123ull);
    EXPECT_EQ(join.nVersion, 21);
    // Filling the join from the request does not use it up: one is still pending afterwards. The
    // count is 1 and not 2 because the request without data added nothing.
    EXPECT_EQ(Network::GetInviteState().nJoinPending, 1);
}

TEST(SaveSync, FullQueueRefusesAndUnknownKeysEndTheTransfer)
{
    Network::CSaveSync sync;
    for (int i = 0; i < Network::CSaveSync::kMaxChunks; ++i)
        ASSERT_TRUE(sync.QueueChunk(Network::CSaveSync::e_ChunkProgress, i, nullptr, 0));
    EXPECT_FALSE(sync.QueueChunk(Network::CSaveSync::e_ChunkEnd, 0, nullptr, 0)) << "40 chunks queued";
    // A chunk without data still counts 8 bytes, so 40 of them make 320. The refused chunk must
    // add nothing to the total.
    EXPECT_EQ(sync.GetBytesTotal(), 40u * 8u);

    // A receiver gets the data of its key, bounded by its length; an unknown key ends the transfer.
    Network::CSaveSync sender, receiver;
    uint8_t target[6] = {};
    // Key 7 ties the incoming data to this buffer, and the 6 bytes given here are the most that
    // may be written to it. The data chunk queued below has to carry the same key to arrive.
    ASSERT_TRUE(receiver.AddReceiver(7, target, sizeof(target)));
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    sender.QueueChunk(Network::CSaveSync::e_ChunkStart, 14, nullptr, 0);
    sender.QueueChunk(Network::CSaveSync::e_ChunkData, 7, data, sizeof(data));
    sender.QueueChunk(Network::CSaveSync::e_ChunkEnd, 0, nullptr, 0);
    Network::CMemoryBufferOut out;
    out.BeginWrite();
    sender.WritePayload(out, 1);
    out.EndWrite();
    // Writing the payload empties the queue: all three chunks went out in the one message.
    EXPECT_EQ(sender.GetQueuedCount(), 0);
    uint32_t n = 0;
    const uint8_t* p = out.PeekMessage(&n);
    Network::CMemoryBufferIn in;
    ASSERT_TRUE(in.Push(p, n));
    in.BeginRead();
    receiver.ReadPayload(in, 1, 0.0f, false);
    EXPECT_EQ(std::memcmp(target, data, sizeof(data)), 0);
    EXPECT_TRUE(receiver.IsComplete());
    // Three chunks were sent but only the data chunk counts as received; the start and end chunks
    // do not.
    EXPECT_EQ(receiver.GetReceivedCount(), 1);

    Network::CSaveSync stranger;
    Network::CMemoryBufferIn forged;
    Network::CMemoryBufferOut forgedOut;
    forgedOut.BeginWrite();
    // The chunk is written by hand because nothing was registered on the stranger: with no
    // AddReceiver call, key 99 has no buffer to go to.
    forgedOut.WriteInt(int32_t(Network::CSaveSync::e_ChunkData)).WriteInt(int32_t(99));
    forgedOut.WriteInt(int32_t(12345));
    forgedOut.EndWrite();
    p = forgedOut.PeekMessage(&n);
    ASSERT_TRUE(forged.Push(p, n));
    forged.BeginRead();
    stranger.ReadPayload(forged, 1, 0.0f, false);
    EXPECT_TRUE(stranger.IsReceiving()) << "the transfer ended";
    EXPECT_EQ(stranger.GetReceivedCount(), 0);
}

TEST(NetworkNotices, ThreeErrorsFillTheSlotsAndAFourthReplacesTheOldest)
{
    Network::ResetNetworkNotices();
    // 20 units a character at size 30: long texts shrink, then scroll.
    Network::SetNetworkNoticeRenderer([](const char* p, float size) { return float(std::strlen(p)) * size * 0.66f; },
                                      nullptr);
    // The first argument is the time passed since the last update. With 0 the three notices do not
    // age between the calls, so they fill slots 0, 1 and 2 with equal time left.
    Network::UpdateNetworkNoticesWithError(0.0f, ECONNREFUSED);
    Network::UpdateNetworkNoticesWithError(0.0f, ECONNRESET);
    Network::UpdateNetworkNoticesWithError(0.0f, ETIMEDOUT);
    EXPECT_EQ(Network::GetNetworkNotice(0).nCode, uint32_t(ECONNREFUSED));
    EXPECT_EQ(Network::GetNetworkNotice(1).nCode, uint32_t(ECONNRESET));
    EXPECT_EQ(Network::GetNetworkNotice(2).nCode, uint32_t(ETIMEDOUT));
    EXPECT_STREQ(Network::GetNetworkNotice(0).sText, std::strerror(ECONNREFUSED));
    Network::UpdateNetworkNoticesWithError(5.0f, EHOSTUNREACH);
    EXPECT_EQ(Network::GetNetworkNotice(0).nCode, uint32_t(EHOSTUNREACH)) << "the oldest is replaced";
    // A notice starts with 20 s and the same call already takes its 5 s off, which leaves 15.
    // Slots 1 and 2 stand at 15 as well.
    EXPECT_EQ(Network::GetNetworkNotice(0).fTimeLeft, 15.0f);
    Network::UpdateNetworkNoticesWithError(5.0f, EHOSTUNREACH);
    EXPECT_EQ(Network::GetNewestNetworkNotice(), 0) << "the same error refills the newest slot";
    EXPECT_EQ(Network::GetNetworkNotice(0).fTimeLeft, 15.0f);
    // Error 0 only lets time pass. Slot 1 has aged 5 + 5 + 10.5 = 20.5 s and is cleared, while
    // slot 0 was refilled one call ago and still has time left.
    Network::UpdateNetworkNoticesWithError(10.5f, 0);
    EXPECT_EQ(Network::GetNetworkNotice(1).nCode, 0u) << "20 s are over";

    // Sizes: a text that fits first at 24 stays at 24; one still too wide at 21 goes to 19.5 and scrolls.
    struct SCase
    {
        float fUnitsPerChar;
        float fSize;
        bool bScrolls;
    } cases[] = {{1000.0f / 24.0f, 24.0f, false}, {1000.0f / 19.0f, 19.5f, true}, {1.0f, 30.0f, false}};
    for (const SCase& c : cases)
    {
        const float perChar = c.fUnitsPerChar;
        // This renderer ignores the text, so the factor gives the width of the whole notice and
        // the result does not depend on how the platform words the error.
        Network::SetNetworkNoticeRenderer([perChar](const char*, float size) { return perChar * size; }, nullptr);
        // Without the reset the repeated EPIPE would count as the same error and refill the newest
        // slot instead of starting a new notice.
        Network::ResetNetworkNotices();
        Network::UpdateNetworkNoticesWithError(0.0f, EPIPE);
        const Network::SNetworkNotice& notice = Network::GetNetworkNotice(Network::GetNewestNetworkNotice());
        EXPECT_FLOAT_EQ(notice.fFontSize, c.fSize);
        EXPECT_EQ(notice.bScrolling, c.bScrolls);
    }
    // The renderer and the notices outlive a test, so both are put back for whatever runs next.
    Network::SetNetworkNoticeRenderer(nullptr, nullptr);
    Network::ResetNetworkNotices();
}
} // namespace
