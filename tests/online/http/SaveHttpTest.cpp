// The cloud-save state machine against the local test server: the host's cycle (token, lock, download,
// delta upload, metadata), retries, bad deltas and the lock hand-over.
#include "tests/online/CloudSaveServer.h"
#include "FixedTicket.h"

#include "net/session/NetworkCampParams.h"
#include "net/lobby/SteamAuthenticate.h"
#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "online/http/Vcdiff.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr uint64_t kOwnSteamId = 76561198000000001ull;
constexpr uint32_t kSaveId = 5;

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Drives the state machine through real HTTPS requests to a server on this machine. The hooks
// stand in for the game: they record shown errors, loaded camps and the player limit, while
// m_bHost decides whether this player counts as the host. Tests change the server through its
// control paths, step the machine with RunUntil and then compare both sides.
class SaveHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server comes first, because the port and certificate file given to HTTPHelper below
        // are read from it.
        m_pServer = std::make_unique<CCloudSaveServer>(m_folder.Path().string(), true);
        ASSERT_TRUE(m_pServer->IsRunning());
        ASSERT_TRUE(HTTPHelper::Init(10));
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", m_pServer->Port(), HTTPHelper::e_V2,
                              HTTPHelper::e_Steam);
        HTTPHelper::SetCertificateFile(m_pServer->CaFile().c_str());
        HTTPHelper::SetTicketProvider(&m_ticket);
        SaveHTTP::SHooks hooks;
        hooks.showStartMenuError = [this](int32_t id) { m_errors.push_back(id); };
        hooks.isCampLevel = [] { return true; };
        hooks.loadBase = [this] { m_loaded.push_back(SaveHTTP::GetCloudSaveData()); };
        hooks.hasEntityManager = [this] { return m_bLevel; };
        hooks.getOwnerCount = [] { return 1u; };
        hooks.setMaxPlayers = [this](uint32_t n) { m_nMaxPlayers = n; };
        hooks.isLocalHost = [this] { return m_bHost; };
        hooks.getHostOwner = [] { return 1; };
        hooks.getLocalOwner = [] { return 0; };
        // Owner 1 is the host named by getHostOwner and has web id 2001; any other owner gets -1.
        // The lock hand-over test relies on this pair.
        hooks.getWebId = [](uint8_t owner) { return owner == 1 ? 2001 : -1; };
        SaveHTTP::SetHooks(hooks);
        SaveHTTP::Reset();
        SaveHTTP::SetReference(0, m_ref0.data(), m_ref0.size());
        SaveHTTP::SetReference(1, m_ref1.data(), m_ref1.size());
    }
    void TearDown() override
    {
        // The machine is reset while its hooks and the HTTP layer still exist. The hooks hold a
        // pointer to this fixture and the ticket provider is one of its members, so both are
        // removed before the fixture is destroyed.
        SaveHTTP::Reset();
        SaveHTTP::SetHooks({});
        HTTPHelper::SetTicketProvider(nullptr);
        HTTPHelper::Shutdown();
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
        Network::CNetworkCampParams::Get().Reset();
    }

    // Steps the machine: no game time passes while an answer is awaited; 0.1 s per step otherwise.
    template <typename F>
    bool RunUntil(F&& done, double fMaxGameSeconds = 120.0)
    {
        double t = 0.0;
        while (!done())
        {
            // The limit counts game seconds, not real ones, so a slow answer does not use it up.
            // At 0.1 s a step, 120 s allows about 1200 steps with no request pending.
            if (t > fMaxGameSeconds)
                return false;
            // Read once before the step, so that both updates and the clock below use the same dt
            // even if the answer arrives during the step.
            const bool bWaiting = SaveHTTP::IsRequestPending();
            const float dt = bWaiting ? 0.0f : 0.1f;
            HTTPHelper::Update(dt);
            SaveHTTP::Step(dt);
            if (bWaiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            t += dt;
        }
        return true;
    }

    // Brings the machine to the point where most tests start. The token must be there and the
    // state back at 1 before hosting begins. StartHosting leads to the lock request and the
    // download follows it, but neither has finished on return: callers wait for an entry in
    // m_loaded or m_errors.
    void BeginAndHost()
    {
        SCloudToken token;
        SCloudSaveMeta meta;
        meta.Id = kSaveId;
        SaveHTTP::Begin(kOwnSteamId, token, meta);
        ASSERT_TRUE(RunUntil([] { return SaveHTTP::GetToken().Token[0] != 0 && SaveHTTP::GetState() == 1; }));
        SaveHTTP::StartHosting(SCloudLock());
        SaveHTTP::Download();
    }

    // Declared before the server, so it is destroyed after it: the folder the server was given
    // lasts as long as the server does.
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CCloudSaveServer> m_pServer;
    onlinetest::CFixedTicket m_ticket;
    std::vector<int32_t> m_errors;
    // One entry per loadBase call. An empty camp adds an empty string, so tests look at the number
    // of entries to learn that a load took place.
    std::vector<std::string> m_loaded;
    uint32_t m_nMaxPlayers = 0;
    bool m_bLevel = true;
    bool m_bHost = true;
    std::vector<uint8_t> m_ref0 = TextBytes("<camp><reference number=\"0\" text=\"the first reference save\"/></camp>");
    std::vector<uint8_t> m_ref1 = TextBytes("<camp><reference number=\"1\" text=\"the second reference save\"/></camp>");
};

// Encodes text against a reference with the same encoder the game code offers. Tests use the
// result both to seed the server and as the exact bytes expected from an upload. The buffer starts
// at 102400 bytes and is cut to the length the encoder reports.
std::vector<uint8_t> Delta(const std::vector<uint8_t>& ref, const std::string& text)
{
    std::vector<uint8_t> out(102400);
    SVcdiffOutput output{out.data(), out.size(), 0};
    EXPECT_TRUE(VcdiffEncode({ref.data(), ref.size()}, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                             output));
    out.resize(output.nLength);
    return out;
}

TEST_F(SaveHttpTest, HostCycleDownloadsUploadsDeltasAndKeepsMetadata)
{
    const std::string stored = "<camp><reference number=\"1\" text=\"the stored camp\"/></camp>";
    // Version 1 goes with the reference set at index 1, so the stored delta is built from m_ref1.
    // The metadata seeded here has a player limit but no ClientVersion.
    ASSERT_EQ(m_pServer->Control("/control/state", R"({"saves": {"5": {"version": 1, "hex": ")" +
                                                       onlinetest::LowerHex(Delta(m_ref1, stored)) + R"("}}, "meta": {"5": {"NbMaxPlayers": 6}}})"),
              200);
    std::string log = testsupport::CaptureLog([&] {
        BeginAndHost();
        ASSERT_TRUE(RunUntil([&] { return !m_loaded.empty(); }));
        EXPECT_EQ(m_loaded.back(), stored) << "decoded against SaveReference2";
        // EXPECT_EQ takes its arguments by reference, which a packed field does not allow, so the
        // id is copied to a local first.
        const uint64_t nHolder = SaveHTTP::GetLock().PlatformId; // the record is packed
        EXPECT_EQ(nHolder, kOwnSteamId);

        const std::string edited = "<camp><reference number=\"1\" text=\"the edited camp\"/><b/></camp>";
        // The length passed here counts the closing zero, yet the delta looked for on the server
        // is built from the text alone: the zero must not end up in the stored save.
        SaveHTTP::Upload(edited.c_str(), edited.size() + 1, 3);
        // Being idle is not enough, since the machine may also rest before the upload starts. The
        // increment 3 given to Upload ties the wait to this save.
        ASSERT_TRUE(RunUntil([] { return SaveHTTP::IsIdle() && SaveHTTP::GetState() == SaveHTTP::e_State_Idle &&
                                         SaveHTTP::GetSaveData().increment == 3; }));
        ASSERT_TRUE(RunUntil([&] { return m_nMaxPlayers == 6; })) << "metadata downloaded";
        // Asks the server itself at each step. ClientVersion was not in the seeded metadata, so
        // its presence shows that metadata was uploaded, and the closing quote after the hex makes
        // the whole delta match, not just its beginning.
        ASSERT_TRUE(RunUntil([&] {
            std::string state;
            m_pServer->Control("/control/state", "", &state);
            return state.find("\"ClientVersion\": 21") != std::string::npos &&
                   state.find("\"hex\": \"" + onlinetest::LowerHex(Delta(m_ref1, edited)) + "\"") != std::string::npos;
        })) << "the delta and the metadata are on the server";
        // The same text again is not uploaded (once the metadata's answer is in and the machine rests).
        ASSERT_TRUE(RunUntil([] { return SaveHTTP::IsIdle() && SaveHTTP::GetState() == SaveHTTP::e_State_Idle; }));
        // The increment is new, 4 instead of 3, but the text is not: the text decides whether
        // there is something to send.
        SaveHTTP::Upload(edited.c_str(), edited.size() + 1, 4);
        EXPECT_TRUE(SaveHTTP::IsIdle());
    });
    EXPECT_TRUE(m_errors.empty());
    const char* order[] = {"e_State_IdleShort -> e_State_WaitingAuthenticateShort",
                           "e_State_WaitingTokenShort -> e_State_IdleShort",
                           "-> e_State_WaitingLock",
                           "e_State_Idle -> e_State_Downloading",
                           "e_State_Downloading -> e_State_Uncompressing",
                           "SaveHTTP::Upload.",
                           "e_State_Idle -> e_State_Compressing",
                           "e_State_Compressing -> e_State_Uploading",
                           "e_State_Idle -> e_State_DownloadingInfo",
                           "e_State_Idle -> e_State_UploadingInfo"};
    // Each search starts where the last one matched, so the lines must appear in this order while
    // other log lines may stand between them.
    size_t at = 0;
    for (const char* p : order)
    {
        const size_t found = log.find(p, at);
        ASSERT_NE(found, std::string::npos) << p << " missing or out of order";
        at = found;
    }
    EXPECT_EQ(log.find("0A0B0C0D"), std::string::npos) << "the ticket is never logged";
    EXPECT_EQ(log.find(SaveHTTP::GetToken().Token), std::string::npos) << "nor the token";
}

// The log's requests of one method whose path holds that text.
size_t CountRequests(const std::string& state, const std::string& method, const std::string& part)
{
    // Looks for an opening quote followed by the method and a space, then reads up to the closing
    // quote. With "PUT" and "/saves/5/info", a request "PUT /saves/5/info" counts and "PUT
    // /saves/5" does not. The part may match anywhere in the path, so a shorter one also counts
    // longer paths.
    size_t n = 0;
    for (size_t at = state.find("\"" + method + " "); at != std::string::npos;
         at = state.find("\"" + method + " ", at + 1))
    {
        const size_t end = state.find('"', at + 1);
        if (end != std::string::npos && state.substr(at, end - at).find(part) != std::string::npos)
            ++n;
    }
    return n;
}

TEST_F(SaveHttpTest, MetadataGoesUpEveryTwentySecondsAndComesDownEveryThirty)
{
    BeginAndHost();
    ASSERT_TRUE(RunUntil([&] { return !m_loaded.empty(); }));
    // The game time at which each metadata upload and download began, over 75 s of unchanged camp.
    std::vector<double> ups, downs;
    int32_t nPrevious = SaveHTTP::GetState();
    // The same stepping as RunUntil, written out because the state has to be looked at after every
    // step.
    for (double t = 0.0; t < 75.0;)
    {
        const bool bWaiting = SaveHTTP::IsRequestPending();
        const float dt = bWaiting ? 0.0f : 0.1f;
        HTTPHelper::Update(dt);
        SaveHTTP::Step(dt);
        const int32_t nState = SaveHTTP::GetState();
        // Only the step that enters the state is noted; the steps spent waiting in it would
        // otherwise count as further uploads.
        if (nState != nPrevious && nState == SaveHTTP::e_State_UploadingInfo)
            ups.push_back(t);
        if (nState != nPrevious && nState == SaveHTTP::e_State_DownloadingInfo)
            downs.push_back(t);
        nPrevious = nState;
        if (bWaiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t += dt;
    }
    // Without at least two entries in a list, the loops below would compare nothing and pass.
    ASSERT_GE(ups.size(), 3u);
    ASSERT_GE(downs.size(), 2u);
    // Each period, plus at most the pauses of the requests that were due first.
    for (size_t i = 1; i < ups.size(); ++i)
    {
        // The margin of 0.05 is half a step, for the rounding of summed 0.1 s steps.
        EXPECT_GE(ups[i] - ups[i - 1], SaveHTTP::kMetaDataPeriod - 0.05) << i;
        EXPECT_LE(ups[i] - ups[i - 1], SaveHTTP::kMetaDataPeriod + 3.5) << i;
    }
    for (size_t i = 1; i < downs.size(); ++i)
    {
        EXPECT_GE(downs[i] - downs[i - 1], SaveHTTP::kInfoPeriod - 0.05) << i;
        EXPECT_LE(downs[i] - downs[i - 1], SaveHTTP::kInfoPeriod + 3.5) << i;
    }
    // The 75 s may end with a request on its way. Its answer is awaited before counting, and since
    // game time stands still meanwhile, no further period can fall due.
    ASSERT_TRUE(RunUntil([] { return !SaveHTTP::IsRequestPending(); }));
    std::string state;
    ASSERT_EQ(m_pServer->Control("/control/state", "", &state), 200);
    EXPECT_EQ(CountRequests(state, "PUT", "/saves/5/info"), ups.size()) << "each upload reached the service";
    EXPECT_EQ(CountRequests(state, "GET", "/saves/5/info"), downs.size());
    EXPECT_NE(state.find("\"NbPlayers\": 1"), std::string::npos) << "the camp's player count";
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(SaveHttpTest, EmptyAndReferenceZeroSavesDownload)
{
    BeginAndHost();
    ASSERT_TRUE(RunUntil([&] { return !m_loaded.empty(); }));
    EXPECT_EQ(m_loaded.back(), "") << "no stored save: an empty camp";
    EXPECT_TRUE(SaveHTTP::IsHostedCampNew()) << "the camp starts new";
    const std::string stored = "<camp><reference number=\"0\"/></camp>";
    // Stored without a version: decoded against reference 0.
    ASSERT_EQ(m_pServer->Control("/control/state", R"({"saves": {"5": {"version": 0, "hex": ")" +
                                                       onlinetest::LowerHex(Delta(m_ref0, stored)) + R"("}}})"),
              200);
    // The first download found nothing. This one is asked for by hand after the server has been
    // given a save, so a second entry in m_loaded is the sign that it is done.
    SaveHTTP::Download();
    ASSERT_TRUE(RunUntil([&] { return m_loaded.size() == 2; }));
    EXPECT_EQ(m_loaded.back(), stored);
    EXPECT_FALSE(SaveHTTP::IsHostedCampNew()) << "a stored camp is not new";
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(SaveHttpTest, BadDeltaShowsTheDownloadErrorAndLoadsNothing)
{
    ASSERT_EQ(m_pServer->Control("/control/state", R"({"saves": {"5": {"version": 1, "hex": "d6c3c40000ffff"}}})"), 200);
    BeginAndHost();
    // The wait is for the error, as a delta that cannot be decoded never reaches loadBase.
    // Comparing the whole list also shows that the error came once.
    ASSERT_TRUE(RunUntil([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_errors, std::vector<int32_t>{SaveHTTP::kTextDownloadFailed});
    EXPECT_TRUE(m_loaded.empty());
    EXPECT_EQ(SaveHTTP::GetCloudSaveData(), "");
}

TEST_F(SaveHttpTest, ElevenFailedUploadsShowTheUploadError)
{
    BeginAndHost();
    ASSERT_TRUE(RunUntil([&] { return !m_loaded.empty(); }));
    // Exactly eleven uploads are answered with status 500, enough for the machine to give up and
    // show the error.
    ASSERT_EQ(m_pServer->Control("/control/inject",
                                 R"([{"match": "/saves/5", "method": "PUT", "status": 500, "times": 11}])"),
              200);
    const std::string text = "<camp><upload/></camp>";
    SaveHTTP::Upload(text.c_str(), text.size(), 1);
    // A higher limit than usual, because the pauses between the attempts run in game time.
    ASSERT_TRUE(RunUntil([&] { return !m_errors.empty(); }, 300.0));
    EXPECT_EQ(m_errors, std::vector<int32_t>{SaveHTTP::kTextUploadFailed});
    EXPECT_TRUE(RunUntil([] { return SaveHTTP::GetState() == SaveHTTP::e_State_Idle; })) << "back to Idle";
    EXPECT_EQ(SaveHTTP::GetRetry().count, 0) << "the retry is reset";
    std::string state;
    m_pServer->Control("/control/state", "", &state);
    EXPECT_EQ(state.find("\"increment\": 1"), std::string::npos) << "no upload reached the store";
}

TEST_F(SaveHttpTest, StoppedHostHandsTheLockToTheNewHost)
{
    // The new host's web id must be known to the service.
    ASSERT_EQ(m_pServer->Control("/control/state", R"({"webIds": {"76561198000000002": 2001}})"), 200);
    BeginAndHost();
    ASSERT_TRUE(RunUntil([&] { return !m_loaded.empty(); }));
    // From here the hooks name owner 1 as host. Stop then has a successor to find: owner 1 has web
    // id 2001, which the service maps to the Steam id ending in 2, and that id must hold the lock
    // of save 5.
    m_bHost = false;
    SaveHTTP::Stop();
    ASSERT_TRUE(RunUntil([] { return SaveHTTP::GetState() == SaveHTTP::e_State_IdleShort; }));
    std::string state;
    m_pServer->Control("/control/state", "", &state);
    EXPECT_NE(state.find("\"lock\": {\"5\": \"76561198000000002\"}"), std::string::npos) << state;
    // A joined player neither downloads nor uploads.
    SaveHTTP::Download();
    SaveHTTP::Upload("<x/>", 4, 1);
    EXPECT_TRUE(SaveHTTP::IsIdle());
}

// Index 16 still has a name, while 17 is past the end and gives null, so a caller must check
// before printing. Of the states 0 to 15, just 1, 2, 7 and 14 are short.
TEST(SaveHttpStates, NamesAndShortStates)
{
    EXPECT_STREQ(SaveHTTP::GetStateName(0), "e_State_None");
    EXPECT_STREQ(SaveHTTP::GetStateName(14), "e_State_GivingUpLock");
    EXPECT_STREQ(SaveHTTP::GetStateName(16), "e_Invalid");
    EXPECT_EQ(SaveHTTP::GetStateName(17), nullptr);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(SaveHTTP::IsShortState(s), s == 1 || s == 2 || s == 7 || s == 14) << s;
}
} // namespace
