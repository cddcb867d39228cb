// The statistics, achievements and leaderboards against the project's Steam hub: values stored after the
// store interval and found again by a new connection, one unlock with its flag statistic, the warning of an
// achievement the hub does not know, a refused store reloading the values; boards found, scores kept best
// or forced, rows past the capacity counted in the total, and names that arrive after the rows.
#include "net/HubProcess.h"
#include "online/stats/RankBoard.h"
#include "online/stats/StatisticTables.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamUserStats.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t kUser = 76561198000000111ull;

// Another user of the hub speaking its frames directly: hello, persona, a score on board 1.
class CRawHubUser
{
public:
    CRawHubUser(uint16_t nPort, uint64_t nUser) : m_nUser(nUser)
    {
        m_nSocket = PlatformSocketCreateStream();
        uint32_t nAddress = 0;
        PlatformSocketParseAddress("127.0.0.1", &nAddress);
        m_bConnected = PlatformSocketConnectNumeric(m_nSocket, nAddress, nPort);
        std::vector<uint8_t> body;
        PutU64(body, nUser);
        Send(e_HubHello, body);
    }
    ~CRawHubUser() { PlatformSocketClose(m_nSocket); }
    void SetPersona(const char* pName)
    {
        std::vector<uint8_t> body(pName, pName + std::strlen(pName) + 1);
        Send(e_HubPersonaSet, body);
    }
    // Uploads to board 1 and waits for the hub's answer.
    bool Upload(int32_t nScore)
    {
        std::vector<uint8_t> body;
        PutU32(body, 1);
        PutU64(body, 1);
        body.push_back(0);
        PutU32(body, uint32_t(nScore));
        body.push_back(0);
        Send(e_HubBoardUpload, body);
        for (;;)
        {
            uint8_t aLength[4];
            if (!ReceiveExact(aLength, 4))
                return false;
            std::vector<uint8_t> frame(uint32_t(aLength[0]) | (uint32_t(aLength[1]) << 8) | (uint32_t(aLength[2]) << 16));
            if (frame.empty() || !ReceiveExact(frame.data(), uint32_t(frame.size())))
                return false;
            if (frame[0] == e_HubBoardResult)
                return true;
        }
    }
    bool IsConnected() const { return m_bConnected; }

private:
    static void PutU32(std::vector<uint8_t>& out, uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(n >> (8 * i)));
    }
    static void PutU64(std::vector<uint8_t>& out, uint64_t n)
    {
        PutU32(out, uint32_t(n));
        PutU32(out, uint32_t(n >> 32));
    }
    void Send(uint8_t nKind, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> frame;
        PutU32(frame, uint32_t(body.size() + 1));
        frame.push_back(nKind);
        frame.insert(frame.end(), body.begin(), body.end());
        PlatformSocketSend(m_nSocket, frame.data(), int(frame.size()));
    }
    bool ReceiveExact(uint8_t* p, uint32_t n)
    {
        while (n > 0)
        {
            const int nGot = PlatformSocketReceive(m_nSocket, p, int(n));
            if (nGot <= 0)
                return false;
            p += nGot;
            n -= uint32_t(nGot);
        }
        return true;
    }
    uint64_t m_nUser;
    int m_nSocket = -1;
    bool m_bConnected = false;
};

std::vector<std::string>& Warnings()
{
    static std::vector<std::string> s_Warnings;
    return s_Warnings;
}

class CStatsHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_Hub.GetPort(), 0) << "the hub did not start";
        Connect();
        CStatsSteam::Get().Clear();
        CTrophy::Clear();
        m_pfnPreviousWarning = CTrophy::SetWarningHandler([](const char* pText) { Warnings().push_back(pText); });
        Warnings().clear();
    }
    void TearDown() override
    {
        SteamApiShutdown();
        CStatsSteam::Get().Clear();
        CStatsSteam::Get().ForgetNotice();
        CTrophy::Clear();
        CTrophy::SetWarningHandler(m_pfnPreviousWarning);
    }
    void Connect()
    {
        ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", m_Hub.GetPort(), kUser));
        ASSERT_TRUE(SteamApiInit());
    }
    // Runs the platform's callbacks until the condition holds.
    template <typename F>
    static bool Pump(F condition, std::chrono::steady_clock::duration limit = testwait::kHungThread)
    {
        return testwait::WaitUntil(
            [&] {
                SteamApiRunCallbacks();
                return condition();
            },
            limit);
    }

    testsupport::CTempRunFolder m_Folder;
    nettest::CHubProcess m_Hub{m_Folder};
    CTrophy::FWarning m_pfnPreviousWarning = nullptr;
};
} // namespace

TEST_F(CStatsHubTest, AStoreOfValuesFromAnOlderTableWipesEveryStatisticFirst)
{
    CStatsSteam& stats = CStatsSteam::Create();
    ASSERT_TRUE(Pump([&] { return stats.HasReceived(); }));
    stats.StartSession(); // "version" 1
    stats.SetInt(99, 7);
    stats.Store();
    SteamApiShutdown();
    stats.Clear();
    Connect();
    stats.Refresh();
    ASSERT_TRUE(Pump([&] { return stats.GetInt(99) == 7; }));

    // Values that do not follow this table ("version" 0): every statistic is wiped, here and on the platform.
    stats.SetInt(133, 0);
    stats.SetInt(98, 3);
    stats.Store();
    EXPECT_EQ(stats.GetInt(99), 0);
    EXPECT_EQ(stats.GetInt(98), 0);
    SteamApiShutdown();
    stats.Clear();
    Connect();
    stats.Refresh();
    ASSERT_TRUE(Pump([&] { return stats.HasReceived(); }));
    EXPECT_EQ(stats.GetInt(99), 0) << "wiped on the platform too";
}

TEST_F(CStatsHubTest, ValuesGoUpAfterTheIntervalAndAnUnlockHappensOnce)
{
    const char* aSchema[] = {"ID_Kill_X_Humanoid_Zombies", "Humanoid hunter", "ID_Kill_X_Enemies", "Slayer"};
    ASSERT_TRUE(SteamHubSetAchievementSchema(aSchema, 2));
    CStatsSteam& stats = CStatsSteam::Create();
    ASSERT_TRUE(Pump([&] { return stats.HasReceived(); }));
    stats.StartSession();
    stats.AddInt(99, 5);
    EXPECT_TRUE(stats.IsDirty());
    stats.Update(299.0f);
    EXPECT_TRUE(stats.IsDirty()) << "not before 300 s";
    stats.Update(1.0f);
    EXPECT_FALSE(stats.IsDirty());
    EXPECT_EQ(stats.GetStoreTimer(), 0.0f);

    const int32_t nAwards = CTrophy::GetPlatformAwards();
    CTrophy::Trigger(4);
    CTrophy::Trigger(4);
    EXPECT_EQ(CTrophy::GetPlatformAwards(), nAwards + 1) << "set on the platform once";
    EXPECT_EQ(stats.GetInt(GetAchievementFlagStatistic(4)), 1);
    CTrophy::Trigger(20); // not in the hub's schema
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "Achievement not configured: [ID_Max_All_Stamina_Perks]: ");
    EXPECT_EQ(stats.GetInt(GetAchievementFlagStatistic(20)), 0) << "no flag for an unknown achievement";
    EXPECT_TRUE(CTrophy::IsUnlocked(20)) << "kept for the run";

    // A new connection finds what was stored.
    SteamApiShutdown();
    stats.Clear();
    Connect();
    stats.Refresh();
    ASSERT_TRUE(Pump([&] { return stats.GetInt(99) == 5; }));
    EXPECT_EQ(stats.GetInt(133), 1);
    EXPECT_EQ(stats.GetInt(GetAchievementFlagStatistic(4)), 1);
    bool bAchieved = false;
    ASSERT_TRUE(SteamGetAchievement("ID_Kill_X_Humanoid_Zombies", &bAchieved));
    EXPECT_TRUE(bAchieved);
    ASSERT_TRUE(SteamGetAchievement("ID_Kill_X_Enemies", &bAchieved));
    EXPECT_FALSE(bAchieved);

    // A store the hub refuses reloads every value as the hub keeps it.
    ASSERT_TRUE(SteamHubFailNextStore(kSteamResultInvalidParam));
    stats.SetInt(99, 50);
    stats.Store();
    ASSERT_TRUE(Pump([&] { return stats.GetInt(99) == 5; }));
}

// The game's 31 boards of 1000 rows are not made at start: a board's rows are made when first asked for, all
// empty, and the other boards stay without rows.
TEST_F(CStatsHubTest, BoardRowsAreMadeWhenFirstAskedFor)
{
    CRankBoardManagerSteam boards(CRankBoardManagerSteam::GetBoardNames(), CRankBoardManagerSteam::kBoardCount,
                                  CRankBoardManagerSteam::kCapacity);
    for (int32_t i = 0; i < CRankBoardManagerSteam::kBoardCount; ++i)
        EXPECT_FALSE(boards.GetBoard(i)->AreRowsMade()) << i;
    const SRankRow* pRows = boards.GetRows(3);
    ASSERT_NE(pRows, nullptr);
    EXPECT_TRUE(boards.GetBoard(3)->AreRowsMade());
    EXPECT_FALSE(boards.GetBoard(4)->AreRowsMade());
    EXPECT_EQ(boards.GetRows(3), pRows) << "made once";
    for (int32_t r = 0; r < CRankBoardManagerSteam::kCapacity; ++r)
    {
        ASSERT_EQ(pRows[r].nScore, 0) << r;
        ASSERT_EQ(pRows[r].nUserId, 0u) << r;
        ASSERT_EQ(pRows[r].szName[0], 0) << r;
        ASSERT_FALSE(pRows[r].bNameKnown) << r;
    }
}

TEST_F(CStatsHubTest, BoardsKeepTheBestOrForcedScoreAndCountRowsPastTheCapacity)
{
    const char* aNames[] = {"Solo - Challenge 1"};
    CRankBoardManagerSteam boards(aNames, 1, 2);
    boards.FindAll();
    CRankBoardSteam& board = *boards.GetBoard(0);
    ASSERT_TRUE(Pump([&] { return board.GetState() == e_RankBoardReady; }));
    EXPECT_EQ(board.GetHandle(), 1u);

    CRawHubUser first(m_Hub.GetPort(), kUser + 1), second(m_Hub.GetPort(), kUser + 2), late(m_Hub.GetPort(), kUser + 3);
    ASSERT_TRUE(first.IsConnected() && second.IsConnected() && late.IsConnected());
    first.SetPersona("First");
    second.SetPersona("Second");
    ASSERT_TRUE(first.Upload(100) && second.Upload(90) && late.Upload(10));

    const struct
    {
        int32_t nScore, nMethod, nState;
    } uploads[] = {{50, 0, e_RankBoardUploaded}, {40, 0, e_RankBoardFailed}, {40, 1, e_RankBoardUploaded}};
    for (const auto& u : uploads)
    {
        SRankRow row;
        row.nScore = u.nScore;
        row.SetDetails(7, -3);
        boards.Upload(0, row, u.nMethod);
        ASSERT_TRUE(Pump([&] { return board.GetState() != e_RankBoardPending; }));
        EXPECT_EQ(board.GetState(), u.nState) << u.nScore << " method " << u.nMethod;
    }
    EXPECT_EQ(board.GetTotal(), 4);

    // Ranks 1 and 2 fit; the total still counts four.
    boards.DownloadGlobal(0, 1);
    ASSERT_TRUE(Pump([&] { return boards.Update(0.0f) == e_RankBoardDownloaded; }));
    EXPECT_EQ(board.GetFilled(), 2);
    EXPECT_EQ(boards.GetTotal(0), 4);
    const SRankRow* pRows = boards.GetRows(0);
    EXPECT_EQ(pRows[0].nScore, 100);
    EXPECT_EQ(pRows[0].nGlobalRank, 1);
    EXPECT_EQ(pRows[1].nUserId, kUser + 2);
    EXPECT_TRUE(pRows[0].bNameKnown && pRows[1].bNameKnown);

    // Friends from the third entry: the user's own (40, detail 7 and -3), then the late user's, whose name
    // is not known: the board waits for it.
    boards.DownloadFriends(0, 3);
    ASSERT_TRUE(Pump([&] { return board.GetFilled() == 2 && board.GetState() == e_RankBoardPending; }));
    EXPECT_EQ(pRows[0].nUserId, kUser);
    EXPECT_EQ(pRows[0].GetFirstDetail(), 7);
    EXPECT_EQ(pRows[0].GetSecondDetail(), -3);
    EXPECT_FALSE(pRows[1].bNameKnown);
    EXPECT_EQ(boards.Update(0.0f), e_RankBoardPending);
    late.SetPersona("Late");
    ASSERT_TRUE(Pump([&] { return boards.Update(0.0f) == e_RankBoardDownloaded; }));
    EXPECT_TRUE(pRows[1].bNameKnown);

    boards.DownloadUser(0);
    ASSERT_TRUE(Pump([&] { return boards.Update(0.0f) == e_RankBoardDownloaded; }));
    EXPECT_EQ(board.GetFilled(), 1);
    EXPECT_EQ(boards.GetTotal(0), 1);
    EXPECT_EQ(pRows[0].nScore, 40);
    // The late user's row of the friends' download is emptied by the shorter one.
    EXPECT_EQ(pRows[1].nUserId, 0u);
    EXPECT_EQ(pRows[1].nScore, 0);
    EXPECT_FALSE(pRows[1].bNameKnown);

    // A failed request, and a board never found, end in state 5.
    ASSERT_TRUE(SteamHubFailNextBoardRequest(kSteamResultFail));
    boards.DownloadGlobal(0, 1);
    ASSERT_TRUE(Pump([&] { return board.GetState() != e_RankBoardPending; }));
    EXPECT_EQ(board.GetState(), e_RankBoardFailed);
    CRankBoardSteam lost;
    lost.Setup("Tower Defense", 30, 4);
    lost.DownloadGlobal(1);
    EXPECT_EQ(lost.GetState(), e_RankBoardFailed);
}

// The hub may hold values no statistic of ours can take (a float for an integer statistic, not a number, out
// of the integer range): they are refused on arrival, so the game's values stay as they were and nothing of
// them is handed back on the next store.
TEST_F(CStatsHubTest, ValuesTheHubKeepsThatNoStatisticTakesAreRefused)
{
    std::vector<int32_t> intStats, floatStats;
    for (int32_t i = 0; i < CStatsSteam::kStatCount; ++i)
        if (i != CStatsSteam::kVersionStat && GetStatisticApiName(i) && *GetStatisticApiName(i))
            (GetStatisticKind(i) == CStatsSteam::e_KindInt ? intStats : floatStats).push_back(i);
    ASSERT_GE(intStats.size(), 4u);
    ASSERT_GE(floatStats.size(), 2u);
    const struct
    {
        int32_t nStat;
        float fHubValue;
    } cases[] = {{intStats[0], std::numeric_limits<float>::quiet_NaN()},
                 {intStats[1], 1e20f},
                 {intStats[2], -std::numeric_limits<float>::infinity()},
                 {floatStats[0], std::numeric_limits<float>::quiet_NaN()}};
    const int32_t nWitness = intStats[3], nFloatWitness = floatStats[1];

    CStatsSteam& stats = CStatsSteam::Create();
    // The platform takes values once the hub's have arrived.
    ASSERT_TRUE(Pump([&] { return SteamSetStatInt(GetStatisticApiName(nWitness), 0); }));
    stats.StartSession();
    stats.SetInt(nWitness, 3);
    stats.SetFloat(nFloatWitness, 2.5f);
    for (const auto& c : cases)
        ASSERT_TRUE(SteamSetStatFloat(GetStatisticApiName(c.nStat), c.fHubValue)) << c.nStat;
    stats.Store();

    stats.Clear();
    stats.Refresh();
    ASSERT_TRUE(Pump([&] { return stats.GetInt(nWitness) == 3; }));
    EXPECT_EQ(stats.GetFloat(nFloatWitness), 2.5f);
    for (const auto& c : cases)
    {
        EXPECT_EQ(stats.GetInt(c.nStat), 0) << c.nStat;
        EXPECT_EQ(stats.GetFloat(c.nStat), 0.0f) << c.nStat;
    }
}
