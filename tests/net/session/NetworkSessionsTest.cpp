// The session tables of several players played in this process: each player's tables are their own
// object, and the messages one writes for a peer are read by that peer's object, in order. The tables
// every player ends with, the roles, the HOST's answers, and messages that are malformed or come from a
// peer that may not send them.
#include "tests/net/NetworkTableFixture.h"
#include "engine/foundation/debug/Log.h"
#include "net/socket/MemoryNetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkSessions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace
{
using Network::CNetworkSessions;
using Network::SSessionInfo;
using Network::SSessionParams;
using Network::SSessionPlayer;

constexpr int32_t kCamp = 7;  // the camp's quest id in these tests
constexpr int32_t kQuest = 12;

struct SQueuedMessage
{
    uint8_t nFrom, nTo;
    std::vector<uint8_t> bytes;
};

// The players of one game; owner id i plays players[i].
class CSessionWorld
{
public:
    explicit CSessionWorld(int nPlayers)
    {
        for (int i = 0; i < nPlayers; ++i)
        {
            m_Players.push_back(std::make_unique<CNetworkSessions>());
            // The lookups of a player's link name it by its owner id.
            CNetworkSessions::Get().SetPeerPresent(uint8_t(i), true);
        }
        s_pWorld = this;
        CNetworkSessions::SetMessageSender(&Capture);
    }
    ~CSessionWorld()
    {
        CNetworkSessions::SetMessageSender(nullptr);
        s_pWorld = nullptr;
        for (size_t i = 0; i < m_Players.size(); ++i)
            CNetworkSessions::Get().SetPeerPresent(uint8_t(i), false);
        SetLocalPeerId(Network::kPeerNone);
    }
    // Player i acts (its owner id is the local peer id meanwhile).
    CNetworkSessions& As(int i)
    {
        SetLocalPeerId(uint8_t(i));
        return *m_Players[size_t(i)];
    }
    // Every message written so far is read by its peer, and what those send in turn, until none is left.
    void Deliver()
    {
        while (!m_Queue.empty())
        {
            SQueuedMessage message = std::move(m_Queue.front());
            m_Queue.pop_front();
            Feed(message.nTo, message.nFrom, message.bytes);
        }
    }
    void Feed(uint8_t nTo, uint8_t nFrom, const std::vector<uint8_t>& bytes)
    {
        Network::CMemoryBufferIn in;
        ASSERT_TRUE(in.Push(bytes.data(), uint32_t(bytes.size())));
        in.BeginRead();
        As(nTo).ReadMessage(in, nFrom);
        in.EndRead();
    }
    // The record counts of the Updates each player was sent, in order.
    std::vector<int> m_aUpdateCounts[Network::kMaxOwners];

private:
    static void Capture(CNetworkSessions& sender, uint32_t nMask)
    {
        CSessionWorld& world = *s_pWorld;
        const uint8_t nFrom = GetLocalPeerId();
        for (size_t d = 0; d < world.m_Players.size(); ++d)
        {
            if (d == nFrom || !(nMask & (1u << d)))
                continue;
            Network::CMemoryBufferOut out;
            out.BeginWrite();
            sender.WriteMessage(out, uint32_t(d));
            out.EndWrite();
            uint32_t nLength = 0;
            const uint8_t* pBytes = out.PeekMessage(&nLength);
            ASSERT_NE(pBytes, nullptr);
            std::vector<uint8_t> bytes(pBytes, pBytes + nLength);
            if (nLength >= 5 && bytes[0] == CNetworkSessions::e_MsgUpdate)
                world.m_aUpdateCounts[d].push_back(bytes[4]);
            world.m_Queue.push_back(SQueuedMessage{nFrom, uint8_t(d), std::move(bytes)});
        }
    }
    static inline CSessionWorld* s_pWorld = nullptr;
    std::vector<std::unique_ptr<CNetworkSessions>> m_Players;
    std::deque<SQueuedMessage> m_Queue;
};

class NetworkSessionsTest : public nettest::CNetworkTableTest
{
protected:
    void SetUp() override
    {
        CNetworkTableTest::SetUp();
        CNetworkSessions::SetCampQuestId(kCamp);
    }
    void TearDown() override
    {
        CNetworkSessions::SetCampQuestId(0);
        CNetworkSessions::Get() = CNetworkSessions{};
        CNetworkTableTest::TearDown();
    }
    // The HOST (owner 0) opens the camp and admits players 1..n-1.
    static void OpenCamp(CSessionWorld& world, int nPlayers)
    {
        for (int i = 1; i < nPlayers; ++i)
        {
            world.As(0).AdmitPlayer(uint8_t(i));
            world.Deliver();
        }
    }
    static uint8_t Roles(CSessionWorld& world, int nViewer, uint8_t nOwner)
    {
        const SSessionPlayer* pPlayer = world.As(nViewer).FindPresentRecord(nOwner);
        return pPlayer ? pPlayer->nRoles : 0xFF;
    }
};

TEST_F(NetworkSessionsTest, TheHostHoldsEveryRoleAndEveryPlayerSeesTheSameCamp)
{
    SetLocalPeerId(Network::kPeerUnassigned);
    CNetworkSessions alone;
    EXPECT_EQ(alone.GetTableRoleOwner(CNetworkSessions::e_RoleHost), CNetworkSessions::kEmptyOwner);
    EXPECT_TRUE(alone.LocalPlayerHasRole(CNetworkSessions::e_RoleHost)) << "no session yet: every role counts as held";

    CSessionWorld world(3);
    OpenCamp(world, 3);
    for (int viewer = 0; viewer < 3; ++viewer)
    {
        CNetworkSessions& sessions = world.As(viewer);
        uint8_t aOwners[8] = {};
        ASSERT_EQ(sessions.GetPresentOwners(aOwners, 8), 3) << "viewer " << viewer;
        EXPECT_EQ(Roles(world, viewer, 0), 0x7) << "HOST, DISPATCH and GAMEPLAY_VALIDATOR";
        EXPECT_EQ(Roles(world, viewer, 1), 0);
        EXPECT_EQ(Roles(world, viewer, 2), 0);
        for (int32_t role = 0; role < CNetworkSessions::kRoles; ++role)
        {
            EXPECT_EQ(world.As(viewer).GetTableRoleOwner(role), 0);
            EXPECT_EQ(world.As(viewer).GetRoleOwner(role), 0) << "the role queries follow the tables";
            EXPECT_EQ(world.As(viewer).LocalPlayerHasRole(role), viewer == 0);
        }
        const SSessionPlayer* pFirst = world.As(viewer).FindPresentRecord(1);
        ASSERT_NE(pFirst, nullptr);
        EXPECT_EQ(pFirst->info.nSession, 1);
        EXPECT_EQ(pFirst->info.params.nQuestId, kCamp);
        EXPECT_EQ(pFirst->info.params.nMaxPlayers, -1) << "the camp has no limit";
        EXPECT_EQ(world.As(viewer).GetLocalConnectNumber(), uint32_t(viewer + 1)) << "the order of arrival";
        // The entities' states are named by the session the tables place this player in, the HOST's.
        EXPECT_EQ(world.As(viewer).GetLocalSession().nNumber, 1) << "viewer " << viewer;
        EXPECT_EQ(world.As(viewer).GetLocalSession().nOwner, 0) << "viewer " << viewer;
    }
}

TEST_F(NetworkSessionsTest, TheHostMovesToTheOldestCampPlayerWhenItGoesOnAQuest)
{
    CSessionWorld world(3);
    OpenCamp(world, 3);
    const SSessionParams quest{kQuest, 2, 4, 0};
    // The HOST goes on a quest: its future session is a new one, and HOST stays in the camp with owner 1.
    world.As(0).NextSession(CNetworkSessions::kHintNewSession, quest);
    world.Deliver();
    EXPECT_EQ(world.As(0).GetNextSession().nStatus, SSessionInfo::kOpen);
    const int8_t nQuestSession = world.As(0).GetNextSession().nSession;
    EXPECT_EQ(nQuestSession, 2);
    for (int viewer = 0; viewer < 3; ++viewer)
        EXPECT_EQ(world.As(viewer).GetPresentRoleOwner(CNetworkSessions::e_RoleHost), 1) << "viewer " << viewer;
    // Owner 2 follows owner 0: it asks the new HOST, then joins; so does owner 0.
    world.As(2).NextSession(0, quest);
    world.Deliver();
    EXPECT_EQ(world.As(2).GetNextSession().nSession, nQuestSession);
    world.As(0).JoinNextSession();
    world.As(2).JoinNextSession();
    world.Deliver();
    for (int viewer = 0; viewer < 3; ++viewer)
    {
        EXPECT_EQ(world.As(viewer).FindPresentRecord(0)->info.nSession, nQuestSession);
        EXPECT_EQ(world.As(viewer).FindPresentRecord(2)->info.nSession, nQuestSession);
        EXPECT_EQ(Roles(world, viewer, 0), 0x6) << "the quest's oldest player dispatches and validates";
        EXPECT_EQ(Roles(world, viewer, 1), 0x7) << "alone in the camp, and HOST";
        EXPECT_EQ(Roles(world, viewer, 2), 0x0);
    }
    EXPECT_EQ(world.As(2).GetTableRoleOwner(CNetworkSessions::e_RoleDispatch), 0);
    EXPECT_EQ(world.As(1).GetTableRoleOwner(CNetworkSessions::e_RoleDispatch), 1);
    EXPECT_EQ(world.As(2).GetSessionPeerMask(), 1u << 0) << "owner 0 plays the same session";
}

TEST_F(NetworkSessionsTest, TheRemainingPlayersAgreeOnTheNewHostWhenTheHostIsLost)
{
    CSessionWorld world(3);
    OpenCamp(world, 3);
    world.As(1).HasLeft(0);
    world.As(2).HasLeft(0);
    world.Deliver();
    for (int viewer = 1; viewer < 3; ++viewer)
    {
        EXPECT_EQ(world.As(viewer).FindPresentRecord(0), nullptr);
        EXPECT_EQ(Roles(world, viewer, 1), 0x7) << "viewer " << viewer << ": the oldest one left";
        EXPECT_EQ(Roles(world, viewer, 2), 0x0);
    }
    EXPECT_TRUE(world.As(1).LocalPlayerHasRole(CNetworkSessions::e_RoleHost));
    EXPECT_FALSE(world.As(2).LocalPlayerHasRole(CNetworkSessions::e_RoleHost));
}

// The game's reward for a finished session, as the tables call it.
class CCountedRewards final : public Network::ISessionRewards
{
public:
    int32_t CountLocalPlayers() const override { return m_nLocalPlayers; }
    void RewardFinishedSession() override { ++m_nRewards; }
    int32_t m_nLocalPlayers = 1;
    int m_nRewards = 0;
};

// A quest's end finishes its session for everybody in it (the HOST's tables say so) and rewards the
// players who played it together: with another player, or with two local players; never in the camp,
// and once per session.
TEST_F(NetworkSessionsTest, AFinishedQuestSessionRewardsThePlayersWhoPlayedItTogether)
{
    const struct
    {
        const char* szCase;
        std::vector<int> questPlayers; // the first opens the quest's session, the others follow it
        int nCloser;
        int32_t nLocalPlayers;
        bool bReward;
    } cases[] = {
        {"two players finish a quest", {0, 2}, 2, 1, true},
        {"one player alone", {2}, 2, 1, false},
        {"one peer with two local players", {2}, 2, 2, true},
        {"the camp is never finished", {}, 1, 2, false},
    };
    const SSessionParams quest{kQuest, 2, 4, 0};
    for (const auto& c : cases)
    {
        CCountedRewards rewards;
        rewards.m_nLocalPlayers = c.nLocalPlayers;
        Network::ISessionRewards* pPrevious = CNetworkSessions::SetRewards(&rewards);
        {
            CSessionWorld world(3);
            OpenCamp(world, 3);
            for (size_t i = 0; i < c.questPlayers.size(); ++i)
            {
                world.As(c.questPlayers[i]).NextSession(i == 0 ? CNetworkSessions::kHintNewSession : uint8_t(c.questPlayers[0]), quest);
                world.Deliver();
            }
            for (int nPlayer : c.questPlayers)
            {
                world.As(nPlayer).JoinNextSession();
                world.Deliver();
            }
            world.As(c.nCloser).SetLocalSessionStatus(CNetworkSessions::kSessionClosed);
            world.Deliver();
            EXPECT_EQ(rewards.m_nRewards, c.bReward ? 1 : 0) << c.szCase;
            const SSessionPlayer* pCloser = world.As(0).FindPresentRecord(uint8_t(c.nCloser));
            ASSERT_NE(pCloser, nullptr) << c.szCase;
            EXPECT_EQ(pCloser->info.nStatus, SSessionInfo::kFinished) << c.szCase << ": the HOST's tables";
            world.As(c.nCloser).SetLocalSessionStatus(CNetworkSessions::kSessionClosed);
            world.Deliver();
            EXPECT_EQ(rewards.m_nRewards, c.bReward ? 1 : 0) << c.szCase << ": once per session";
        }
        CNetworkSessions::SetRewards(pPrevious);
    }
}

// A level's close re-makes the local player's record: in transit to its next session with the roles it
// will hold there, the current session number 0 and a join needed; Update answers true until the join,
// which places the player in that session.
TEST_F(NetworkSessionsTest, TheLocalPlayerIsResetInTransitToItsNextSessionUntilItJoins)
{
    CSessionWorld world(2);
    OpenCamp(world, 2);
    const SSessionParams quest{kQuest, 3, 4, 0};
    world.As(1).NextSession(CNetworkSessions::kHintNewSession, quest);
    world.Deliver();
    const SSessionInfo next = world.As(1).GetNextSession();
    ASSERT_GT(next.nSession, 0);
    EXPECT_FALSE(world.As(1).Update()) << "not reset yet";
    world.As(1).ResetLocalPlayer();
    const SSessionPlayer* pLocal = world.As(1).FindPresentRecord(1);
    ASSERT_NE(pLocal, nullptr);
    EXPECT_EQ(pLocal->info.nSession, 0) << "in transit";
    EXPECT_EQ(pLocal->info.params.nQuestId, kQuest) << "to the next session's quest";
    EXPECT_EQ(pLocal->info.nSessionId, next.nSessionId);
    EXPECT_EQ(pLocal->nRoles, world.As(1).GetNextRoles());
    EXPECT_TRUE(world.As(1).IsPlayerInTransit(1));
    EXPECT_EQ(Network::GetCurrentSessionNumber(), 0);
    EXPECT_TRUE(world.As(1).IsJoinNeeded());
    EXPECT_TRUE(world.As(1).Update()) << "the joined flag, until the join";
    world.As(1).JoinNextSession();
    world.Deliver();
    EXPECT_FALSE(world.As(1).Update());
    EXPECT_EQ(world.As(1).FindPresentRecord(1)->info.nSession, next.nSession);
    EXPECT_EQ(world.As(0).FindPresentRecord(1)->info.nSession, next.nSession) << "the HOST placed it";
}

TEST_F(NetworkSessionsTest, AQuestRequestFindsTheNewestSessionAndAFullOneIsRefused)
{
    CSessionWorld world(4);
    OpenCamp(world, 4);
    // Two sessions play the quest; the second admits one player.
    world.As(1).NextSession(CNetworkSessions::kHintNewSession, SSessionParams{kQuest, 1, 4, 0});
    world.Deliver();
    world.As(2).NextSession(CNetworkSessions::kHintNewSession, SSessionParams{kQuest, 1, 1, 0});
    world.Deliver();
    const int8_t nFirst = world.As(1).GetNextSession().nSession, nSecond = world.As(2).GetNextSession().nSession;
    ASSERT_LT(nFirst, nSecond);
    // Any session of the quest: the newest one, which is full.
    world.As(3).NextSession(CNetworkSessions::kHintAnySession, SSessionParams{kQuest, 1, 4, 0});
    world.Deliver();
    EXPECT_EQ(world.As(3).GetNextSession().nSession, nSecond);
    EXPECT_EQ(world.As(3).GetNextSession().nStatus, SSessionInfo::kFull);
    EXPECT_EQ(world.As(0).FindFutureRecord(3)->info.nSession, 1) << "a refused player stays where it was going";
    // Following player 1 lands in the first.
    world.As(3).NextSession(1, SSessionParams{kQuest, 1, 4, 0});
    world.Deliver();
    EXPECT_EQ(world.As(3).GetNextSession().nSession, nFirst);
    EXPECT_EQ(world.As(3).GetNextSession().nStatus, SSessionInfo::kOpen);
}

TEST_F(NetworkSessionsTest, WithEverySessionNumberTakenARequestIsRefusedAndNoRecordGetsMinusOne)
{
    SetMessageBoxesEnabled(false);
    CSessionWorld world(Network::kMaxOwners);
    OpenCamp(world, Network::kMaxOwners);
    for (int i = 1; i < Network::kMaxOwners; ++i)
    {
        world.As(i).NextSession(CNetworkSessions::kHintNewSession, SSessionParams{kQuest, 1, 4, 0});
        world.Deliver();
        // (Owner 31 has no link in this process: its answer stays with the HOST, whose tables hold it.)
        ASSERT_EQ(world.As(0).FindFutureRecord(uint8_t(i))->info.nSession, i + 1);
    }
    EXPECT_EQ(world.As(0).GetFreeSession(), -1);
    world.As(0).NextSession(CNetworkSessions::kHintNewSession, SSessionParams{kQuest, 1, 4, 0});
    world.Deliver();
    EXPECT_EQ(world.As(0).GetNextSession().nStatus, SSessionInfo::kFull);
    for (int i = 0; i < CNetworkSessions::kRecords; ++i)
    {
        const SSessionPlayer& player = world.As(0).GetFutureRecord(i);
        EXPECT_TRUE(player.IsEmpty() || player.info.nSession > 0) << "record " << i;
    }
    EXPECT_EQ(world.As(0).FindFutureRecord(0)->info.nSession, 1) << "the host stays in the camp";
    SetMessageBoxesEnabled(true);
}

TEST_F(NetworkSessionsTest, ALeftPlayersRecordIsSentOnceToEachPlayer)
{
    CSessionWorld world(3);
    OpenCamp(world, 3);
    world.As(2).LeaveTables();
    world.Deliver();
    ASSERT_EQ(world.As(1).FindPresentRecord(2), nullptr) << "the emptied record reached owner 1";
    const size_t nBefore = world.m_aUpdateCounts[1].size();
    ASSERT_GT(nBefore, 0u);
    EXPECT_EQ(world.m_aUpdateCounts[1].back(), 3) << "two players and the emptied record";
    world.As(0).SetSessionStatus(SSessionInfo::kOpen);
    world.Deliver();
    ASSERT_EQ(world.m_aUpdateCounts[1].size(), nBefore + 1);
    EXPECT_EQ(world.m_aUpdateCounts[1].back(), 2) << "then only the two players";
}

TEST_F(NetworkSessionsTest, MalformedOrUnauthorisedMessagesChangeNoTable)
{
    CSessionWorld world(3);
    OpenCamp(world, 3);
    const auto snapshot = [&](int viewer) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < CNetworkSessions::kRecords; ++i)
            for (const SSessionPlayer* p : {&world.As(viewer).GetPresentRecord(i), &world.As(viewer).GetFutureRecord(i)})
            {
                bytes.push_back(uint8_t(p->info.nSession));
                bytes.push_back(p->nOwner);
                bytes.push_back(p->nRoles);
                bytes.push_back(uint8_t(p->info.nStatus));
                bytes.push_back(uint8_t(p->info.params.nQuestId));
            }
        return bytes;
    };
    // A good record of the tables: owner 1, session 1, quest of the camp.
    const auto record = [](std::vector<uint8_t>& b, int8_t nSession, uint8_t nOwner, uint8_t nRoles) {
        const auto put32 = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(v >> (8 * k)));
        };
        b.push_back(uint8_t(nSession));
        b.insert(b.end(), 3, 0);
        put32(99);
        put32(0);
        put32(0);
        put32(uint32_t(kCamp));
        put32(0);
        put32(uint32_t(-1));
        put32(0);
        b.insert(b.end(), 8, 0);
        b.push_back(nRoles);
        b.push_back(nOwner);
        b.insert(b.end(), 2, 0);
        put32(1);
    };
    const auto update = [&](uint8_t n, uint8_t nIndex, int8_t nSession, uint8_t nOwner, uint8_t nRoles) {
        std::vector<uint8_t> b = {CNetworkSessions::e_MsgUpdate, 0, 0, 0, n, nIndex};
        record(b, nSession, nOwner, nRoles);
        record(b, nSession, nOwner, nRoles);
        return b;
    };
    struct SCase
    {
        const char* pName;
        uint8_t nTo, nFrom;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = update(1, 1, 1, 1, 7);
    cut.resize(cut.size() - 5);
    // A Join (the session of a record) and a NextAsk whose hint names no player.
    std::vector<uint8_t> join = {CNetworkSessions::e_MsgJoin, 0, 0, 0};
    record(join, 1, 1, 0);
    join.resize(4 + 40);
    std::vector<uint8_t> nextAsk = {CNetworkSessions::e_MsgNextAsk, 0, 0, 0, 77};
    nextAsk.resize(nextAsk.size() + 7 + 24);
    const std::vector<SCase> cases = {
        {"no such message", 1, 0, {20, 0, 0, 0}},
        {"negative message id", 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"empty", 1, 0, {}},
        {"record index 40", 1, 0, update(1, 40, 1, 1, 7)},
        {"session number 50", 1, 0, update(1, 1, 50, 1, 7)},
        {"session number -2", 1, 0, update(1, 1, -2, 1, 7)},
        {"owner id 99", 1, 0, update(1, 1, 1, 99, 7)},
        {"roles beyond the three", 1, 0, update(1, 1, 1, 1, 0xF0)},
        {"33 records announced", 1, 0, update(33, 1, 1, 1, 7)},
        {"cut record", 1, 0, cut},
        {"tables from a player that is not HOST", 1, 2, update(1, 1, 1, 1, 7)},
        {"Join sent to a player that is not HOST", 1, 2, join},
        {"Leave sent to a player that is not HOST", 1, 2, {CNetworkSessions::e_MsgLeave, 0, 0, 0}},
        {"status change sent to a player that is not HOST", 2, 1, {CNetworkSessions::e_MsgChangeSessionStatus, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"status change for session 40", 0, 1, {CNetworkSessions::e_MsgChangeSessionStatus, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0}},
        {"NextAsk with a hint naming no player", 0, 1, nextAsk},
    };
    for (const SCase& c : cases)
    {
        const std::vector<uint8_t> before = snapshot(c.nTo);
        if (c.bytes.empty())
        {
            Network::CMemoryBufferIn in;
            in.BeginRead();
            world.As(c.nTo).ReadMessage(in, c.nFrom);
        }
        else
            world.Feed(c.nTo, c.nFrom, c.bytes);
        world.Deliver();
        EXPECT_EQ(snapshot(c.nTo), before) << c.pName;
    }
    // The same Update from the HOST is taken.
    world.Feed(1, 0, update(1, 5, 1, 9, 0));
    ASSERT_NE(world.As(1).FindPresentRecord(9), nullptr);
}

// A player changes only the session it plays in: the camp player's status or level change of the quest
// session is refused; the quest player's own is taken.
TEST_F(NetworkSessionsTest, APlayerChangesOnlyTheSessionItPlays)
{
    CSessionWorld world(3);
    OpenCamp(world, 3);
    const SSessionParams quest{kQuest, 2, 4, 0};
    world.As(2).NextSession(CNetworkSessions::kHintNewSession, quest);
    world.Deliver();
    world.As(2).JoinNextSession();
    world.Deliver();
    const int8_t nQuestSession = world.As(0).FindPresentRecord(2)->info.nSession;
    ASSERT_GT(nQuestSession, 1);
    ASSERT_EQ(world.As(0).FindPresentRecord(1)->info.nSession, 1) << "owner 1 stays in the camp";

    const std::vector<uint8_t> closeQuest = {CNetworkSessions::e_MsgChangeSessionStatus, 0, 0, 0, uint8_t(nQuestSession),
                                             0, 0, 0, 2, 0, 0, 0};
    std::vector<uint8_t> levelOfQuest = {CNetworkSessions::e_MsgChangeSessionLevel, 0, 0, 0, uint8_t(nQuestSession), 0, 0, 0, 0, 0, 0, 0};
    const int32_t aParams[6] = {kQuest, 9, 4, 0, 0, 0};
    for (int32_t v : aParams)
        for (int k = 0; k < 4; ++k)
            levelOfQuest.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    world.Feed(0, 1, closeQuest);
    world.Feed(0, 1, levelOfQuest);
    world.Deliver();
    EXPECT_EQ(world.As(0).FindPresentRecord(2)->info.nStatus, SSessionInfo::kOpen) << "not the camp player's to close";
    EXPECT_EQ(world.As(0).FindPresentRecord(2)->info.params.nRaidLevel, 2);

    world.Feed(0, 2, closeQuest);
    world.Feed(0, 2, levelOfQuest);
    world.Deliver();
    for (int viewer = 0; viewer < 3; ++viewer)
    {
        EXPECT_EQ(world.As(viewer).FindPresentRecord(2)->info.nStatus, SSessionInfo::kFinished) << "viewer " << viewer;
        EXPECT_EQ(world.As(viewer).FindPresentRecord(2)->info.params.nRaidLevel, 9) << "viewer " << viewer;
        EXPECT_EQ(world.As(viewer).FindPresentRecord(1)->info.nStatus, SSessionInfo::kOpen) << "the camp stays open";
    }

    // A player of the session changes its level and nothing else of it: another quest or a level out of
    // 1..100 is refused, a player count it names is not taken.
    const auto levelMessage = [&](int32_t nQuest, int32_t nLevel, int32_t nMaxPlayers) {
        std::vector<uint8_t> bytes = {CNetworkSessions::e_MsgChangeSessionLevel, 0, 0, 0, uint8_t(nQuestSession), 0, 0, 0,
                                      0, 0, 0, 0};
        for (int32_t v : {nQuest, nLevel, nMaxPlayers, 0, 0, 0})
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return bytes;
    };
    const struct
    {
        int32_t nQuest, nLevel, nMaxPlayers, nLevelAfter;
    } cases[] = {{kQuest + 1, 20, 4, 9}, {kQuest, 0, 4, 9}, {kQuest, 101, 4, 9}, {kQuest, 30, 99, 30}};
    for (const auto& c : cases)
    {
        world.Feed(0, 2, levelMessage(c.nQuest, c.nLevel, c.nMaxPlayers));
        world.Deliver();
        const SSessionPlayer* pRecord = world.As(0).FindPresentRecord(2);
        EXPECT_EQ(pRecord->info.params.nRaidLevel, c.nLevelAfter) << c.nQuest << " " << c.nLevel;
        EXPECT_EQ(pRecord->info.params.nQuestId, kQuest);
        EXPECT_EQ(pRecord->info.params.nMaxPlayers, 4);
    }
}

TEST_F(NetworkSessionsTest, TheKnownSessionsListForgetsSessionsNobodyPlays)
{
    CSessionWorld world(2);
    OpenCamp(world, 2);
    CNetworkSessions& host = world.As(0);
    SSessionInfo played = host.FindPresentRecord(0)->info, gone = played;
    gone.nSessionId ^= 1;
    host.AddKnownSession(played);
    host.AddKnownSession(gone);
    host.AddKnownSession(played);
    EXPECT_EQ(host.GetKnownSessionCount(), 2);
    host.PruneKnownSessions();
    EXPECT_TRUE(host.IsKnownSession(played));
    EXPECT_FALSE(host.IsKnownSession(gone));
}
} // namespace
