/*
 * Drives the chat manager against two local servers, a web service that answers the account checks
 * and an ngircd chat server, and checks what the manager reports, runs and logs. The fixture
 * installs its own shell and effect reader, points the API client at the local service and puts
 * everything back afterwards. A test calls Connect and then steps time by hand through StepUntil,
 * while countdown notices collect in the shell and the voters of applied choices in g_Voters. The
 * time fed to the manager is separate from the wall clock, so a vote of 20 seconds passes in a
 * moment.
 */
#include "support/TestTwitchShell.h"
#include "tests/online/CloudSaveServer.h"
#include "engine/foundation/math/Random.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCBot.h"
#include "online/chat/IRCPoll.h"
#include "online/chat/TwitchApi.h"
#include "online/chat/TwitchManager.h"
#include "online/chat/TwitchShell.h"
#include "support/LogCapture.h"
#include "support/NgircdServer.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace
{
// Serves twice: SetUp registers it as the account's token, and the chat server takes it, after
// "oauth:", as its password. The log checks search for its start, "tok3n", so a changed token must
// keep that text or those checks prove nothing.
constexpr const char* kToken = "tok3n-for-the-chat-tests-42";
constexpr const char* kLogin = "streamer";

std::vector<std::vector<std::string>> g_Voters; // main thread: the voters each applied choice received

class CVoterEffect final : public IEffect
{
public:
    // Copies the names out, so they stay readable after the call whatever becomes of the records.
    // A choice applied without voters would still add an empty list, which keeps "not applied"
    // apart from "applied with nobody".
    void Apply(const SPollVoterRecord* pRecords, int32_t nCount) override
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < nCount; ++i)
            names.emplace_back(pRecords[i].sName);
        g_Voters.push_back(names);
    }
};

IEffect* ReadVoterEffect(const tinyxml2::XMLElement& element)
{
    return strcasecmp(element.Name(), "Spawn") == 0 ? new CVoterEffect() : nullptr;
}

class CChatShell final : public CTestTwitchShell
{
public:
    STwitchSettings GetSettings() const override
    {
        STwitchSettings settings;
        settings.nPollInterval = nInterval;
        settings.nVoteDuration = 20;
        return settings;
    }
    // With a single poll, entry 0 of the pool is the one that runs. Count 1 with action best lets
    // one choice run, and only #zombie carries an effect that records anything.
    bool ReadPollFile(std::string* pText) const override
    {
        *pText = R"(<Interactions><Poll name="horde" display="value"><Time count="1" action="best"/>
            <Choice key="#zombie" factor="1"><Spawn/></Choice><Choice key="#potion" factor="1"/></Poll></Interactions>)";
        return true;
    }
    bool IsInGameLevel() const override { return true; }
    bool PostCountdownNotice(int32_t nSeconds) override
    {
        notices.push_back(nSeconds);
        return true;
    }
    std::vector<int32_t> notices;
    int32_t nInterval = 5;
};

class TwitchManagerTest : public ::testing::Test
{
protected:
    // One web service serves the whole suite. It is given the folder's path, so the folder is made
    // first and deleted last.
    static void SetUpTestSuite()
    {
        s_pFolder = new testsupport::CTempRunFolder();
        s_pHttp = new CCloudSaveServer(s_pFolder->Path().string(), true);
    }
    static void TearDownTestSuite()
    {
        delete s_pHttp;
        delete s_pFolder;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_pHttp->IsRunning());
        // Set again before each test: a valid account with id 77, a token whose answer is not
        // JSON, and one whose answer has a number as its name and no id.
        ASSERT_EQ(s_pHttp->Control("/control/state", std::string("{\"twitchUsers\": {\"") + kToken +
                                                         "\": {\"_id\": 77, \"name\": \"" + kLogin +
                                                         "\", \"display_name\": \"Streamer\"}, \"bad-json-token-1\": "
                                                         "\"{not json\", \"schema-token-1\": {\"name\": 3}}}"),
                  200);
        // The bot's irc.log is read from the current directory, so each test runs in a folder of
        // its own. TearDown leaves that folder before m_folder is destroyed.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        ASSERT_TRUE(CTwitchApi::Init(4));
        g_pTwitchHttpClient->SetCertificateFile(s_pHttp->CaFile().c_str());
        CTwitchApi::SetHost(("127.0.0.1:" + std::to_string(s_pHttp->Port())).c_str());
        // Both setters return what was installed before; TearDown needs the two values to restore
        // them.
        m_pOldShell = SetTwitchShell(&m_Shell);
        m_pOldReader = SetPollEffectReader(&ReadVoterEffect);
        g_Voters.clear();
        RandomSeed(99);
    }
    void TearDown() override
    {
        SetTwitchShell(m_pOldShell);
        SetPollEffectReader(m_pOldReader);
        CTwitchApi::SetHost(nullptr);
        CTwitchApi::Shutdown();
        std::filesystem::current_path(m_previous);
        g_Voters.clear();
    }
    // Steps the manager (and the API client) with dt until the condition holds; the wall-clock bound only
    // ends a test whose servers never answer.
    static bool StepUntil(CTwitchManager& manager, float fDt, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the first step, so one that already holds costs no
        // update.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // The client goes first, so an answer that completes here can be seen by the manager
            // in the same pass.
            CTwitchApi::Update(fDt);
            manager.Update(fDt);
            // Leaves the servers real time to answer, also when fDt is 0 and the manager's own
            // time stands still.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static testsupport::CTempRunFolder* s_pFolder;
    static CCloudSaveServer* s_pHttp;
    testsupport::CTempRunFolder m_folder;
    std::filesystem::path m_previous;
    CChatShell m_Shell;
    ITwitchShell* m_pOldShell = nullptr;
    FPollEffectReader m_pOldReader = nullptr;
};
testsupport::CTempRunFolder* TwitchManagerTest::s_pFolder = nullptr;
CCloudSaveServer* TwitchManagerTest::s_pHttp = nullptr;
} // namespace

TEST_F(TwitchManagerTest, ViewersVoteInAScheduledPollAndTheBotReconnectsAfterTheServerRestarts)
{
    testsupport::CNgircdServer chat(m_folder.Path().string(), std::string("oauth:") + kToken);
    ASSERT_TRUE(chat.Start()) << "ngircd must be installed (scripts/setup)";
    std::string ircLog;
    // An ASSERT that fails inside the lambda returns from the lambda only, so the log checks at
    // the end still run and print what was captured.
    const std::string log = testsupport::CaptureLog([&] {
        {
        // The inner block destroys the manager, and the bot with it, before irc.log is read.
        CTwitchManager manager;
        manager.SetChatServer("127.0.0.1", static_cast<uint16_t>(chat.Port()));
        ASSERT_TRUE(manager.LoadPolls());
        ASSERT_TRUE(manager.Connect(kToken));
        EXPECT_FALSE(manager.Connect(kToken)) << "already connecting";
        EXPECT_EQ(manager.GetState(), CTwitchManager::e_WaitingForUser);
        // Steps of 0 s let the login take the real time it needs without moving the poll timer.
        ASSERT_TRUE(StepUntil(manager, 0.0f, [&] { return manager.GetState() == CTwitchManager::e_InChannel; }));
        EXPECT_STREQ(manager.GetUser().sLogin, kLogin);
        EXPECT_STREQ(manager.GetBot().GetChannelName(), "#streamer");

        testsupport::CRawIrcClient viewer;
        ASSERT_TRUE(viewer.Connect(chat.Port(), std::string("oauth:") + kToken, "viewer1"));
        ASSERT_TRUE(viewer.Join("#streamer"));

        // The poll starts after the interval with notices on the way.
        ASSERT_TRUE(StepUntil(manager, 0.25f,
                              [&] { return manager.GetBot().CountRunning(CIRCAction::ECategory::Schedule) == 1; }));
        EXPECT_FALSE(m_Shell.notices.empty());
        EXPECT_EQ(m_Shell.notices.front(), 5);
        // The pool owns the poll, so this reference lasts only until the polls are loaded again or
        // the manager goes.
        const CIRCPoll& poll = *static_cast<CIRCPoll*>(manager.GetPool().Get(0));
        // Sent in upper case: keys match in any case, so it counts for #zombie.
        ASSERT_TRUE(viewer.Say("#streamer", "#ZOMBIE"));
        // No poll time passes here, so the vote cannot close while the message travels. The count
        // is exactly 1 because the choice's factor is 1.
        ASSERT_TRUE(StepUntil(manager, 0.0f, [&] { return poll.GetChoice(0).fVotes == 1.0f; }));
        // Now time runs: at 0.5 s a step, the 20 s vote closes after about 40 steps and the
        // winning choice reaches its effect.
        ASSERT_TRUE(StepUntil(manager, 0.5f, [&] { return !g_Voters.empty(); }));
        EXPECT_EQ(g_Voters[0], std::vector<std::string>{"viewer1"});

        // The server goes and comes back: the bot leaves the channel and joins again.
        chat.Stop();
        // The loss must be seen first. Right after Stop the state can still be e_InChannel, and
        // the wait for the rejoin would then end at once without any reconnection.
        ASSERT_TRUE(StepUntil(manager, 0.1f, [&] { return manager.GetState() != CTwitchManager::e_InChannel; }));
        ASSERT_TRUE(chat.Start());
        ASSERT_TRUE(StepUntil(manager, 0.1f, [&] { return manager.GetState() == CTwitchManager::e_InChannel; }));
        // The wait above ends on the state, not on the status, so the status is read after one
        // more step of 0 s.
        manager.Update(0.0f);
        EXPECT_EQ(manager.GetStatus(), CTwitchManager::e_StatusConnected);

        manager.Disconnect();
        // Disconnect takes effect within the call; no step is needed to reach e_Idle.
        EXPECT_EQ(manager.GetState(), CTwitchManager::e_Idle);
        // The validated token connects the chat at once.
        ASSERT_TRUE(manager.Connect(kToken));
        EXPECT_EQ(manager.GetState(), CTwitchManager::e_ConnectingChat);
        manager.Disconnect();
        }
        ircLog = testsupport::ReadFileText((std::filesystem::current_path() / "irc.log").string());
    });
    EXPECT_NE(log.find("Twitch: in the chat channel #streamer"), std::string::npos) << log;
    EXPECT_NE(log.find("Chat poll horde: choice #zombie applied with 1 voters"), std::string::npos) << log;
    EXPECT_NE(ircLog.find("CSession :: Connect: 127.0.0.1:"), std::string::npos) << ircLog;
    // Only the token's start is searched for, so a log that held a shortened token would fail too.
    EXPECT_EQ(log.find("tok3n"), std::string::npos) << "the token never reaches the log";
    EXPECT_EQ(ircLog.find("tok3n"), std::string::npos) << "nor the chat log";
}

// A player's interval below five seconds still leaves five seconds before the first poll, with the countdown
// over the interval only; a second Connect while the chat connects is refused and changes nothing.
TEST_F(TwitchManagerTest, AShortIntervalStillWaitsFiveSecondsAndConnectingTwiceIsRefused)
{
    testsupport::CNgircdServer chat(m_folder.Path().string(), std::string("oauth:") + kToken);
    ASSERT_TRUE(chat.Start()) << "ngircd must be installed (scripts/setup)";
    m_Shell.nInterval = 2;
    const std::string log = testsupport::CaptureLog([&] {
        CTwitchManager manager;
        manager.SetChatServer("127.0.0.1", static_cast<uint16_t>(chat.Port()));
        ASSERT_TRUE(manager.LoadPolls());
        ASSERT_TRUE(manager.Connect(kToken));
        ASSERT_TRUE(StepUntil(manager, 0.0f, [&] { return manager.GetState() == CTwitchManager::e_InChannel; }));
        manager.Disconnect();
        // The validated token connects the chat at once; while it connects, another Connect is refused.
        ASSERT_TRUE(manager.Connect(kToken));
        ASSERT_EQ(manager.GetState(), CTwitchManager::e_ConnectingChat);
        EXPECT_FALSE(manager.Connect(kToken));
        // Another token is refused as well and does not disturb the login under way, which the
        // wait below sees through to the channel.
        EXPECT_FALSE(manager.Connect("another-token"));
        EXPECT_EQ(manager.GetState(), CTwitchManager::e_ConnectingChat);
        ASSERT_TRUE(StepUntil(manager, 0.0f, [&] { return manager.GetState() == CTwitchManager::e_InChannel; }));

        // 19 steps of a quarter second: 4.75 s, no poll yet; the 20th reaches 5 s and the poll starts.
        for (int i = 0; i < 19; ++i)
            manager.Update(0.25f);
        EXPECT_EQ(manager.GetBot().CountRunning(CIRCAction::ECategory::Schedule), 0);
        // The login used steps of 0 s, so the timer holds just the 19 steps: 19 x 0.25 = 4.75.
        // Quarters are exact in a float, so the 20th step lands on 5 and not just short of it.
        EXPECT_FLOAT_EQ(manager.GetPollTimer(), 4.75f);
        manager.Update(0.25f);
        EXPECT_EQ(manager.GetBot().CountRunning(CIRCAction::ECategory::Schedule), 1);
        // Notices at once (2 s left) and a second later (1 s left), none once the interval has passed.
        EXPECT_EQ(m_Shell.notices, (std::vector<int32_t>{2, 1}));
        // Polls read again while one runs: the running one leaves the bot before it is freed (the bot's
        // list never holds a freed poll, here or when the manager goes with a poll running).
        ASSERT_TRUE(manager.LoadPolls());
        // Read without a step in between: loading alone takes the poll off the bot.
        EXPECT_EQ(manager.GetBot().CountRunning(CIRCAction::ECategory::Schedule), 0);
        // One update on the new polls; a stale entry in the bot's list would be touched here.
        manager.Update(0.25f);
        manager.Disconnect();
    });
    EXPECT_NE(log.find("Twitch: poll horde starts"), std::string::npos) << log;
}

// Takes one manager through a failure at each stage of the login. Each must end in e_Idle, since
// the next Connect is accepted only from there.
TEST_F(TwitchManagerTest, RejectedTokensAndRefusedChatsLeaveTheManagerIdle)
{
    // This password differs from the one built from kToken, so for that token the account check
    // passes and only the chat login fails.
    testsupport::CNgircdServer chat(m_folder.Path().string(), "oauth:some-other-password");
    ASSERT_TRUE(chat.Start());
    std::string ircLog;
    const std::string log = testsupport::CaptureLog([&] {
        {
        CTwitchManager manager;
        manager.SetChatServer("127.0.0.1", static_cast<uint16_t>(chat.Port()));
        for (const char* pToken : {"unknown-token-1", "bad-json-token-1", "schema-token-1"})
        {
            ASSERT_TRUE(manager.Connect(pToken));
            // Connect has just moved the manager to e_WaitingForUser, so this waits for the check
            // to end and the next line tells how it ended.
            ASSERT_TRUE(StepUntil(manager, 0.0f, [&] { return manager.GetState() != CTwitchManager::e_WaitingForUser; }));
            EXPECT_EQ(manager.GetState(), CTwitchManager::e_Idle) << pToken;
        }
        // A valid account whose chat password the server refuses: the bot idles.
        ASSERT_TRUE(manager.Connect(kToken));
        // This manager has not validated kToken yet, so it begins with the account check and the
        // condition does not hold before the first step.
        ASSERT_TRUE(StepUntil(manager, 0.0f, [&] { return manager.GetState() == CTwitchManager::e_Idle; }));
        EXPECT_EQ(manager.GetBot().GetState(), CIRC::e_Disconnected);
        EXPECT_FALSE(manager.Connect("")) << "no token, no check";
        }
        ircLog = testsupport::ReadFileText((std::filesystem::current_path() / "irc.log").string());
    });
    EXPECT_NE(log.find("the account check failed (status 401)"), std::string::npos) << log;
    EXPECT_NE(ircLog.find("Bad password"), std::string::npos) << ircLog;
    EXPECT_EQ(log.find("tok3n"), std::string::npos);
    EXPECT_EQ(ircLog.find("tok3n"), std::string::npos);
}

// Uses the API client without a manager, so the loop has to call Update itself to move the request
// on.
TEST_F(TwitchManagerTest, TheUserCallCarriesTheTokenAndTheVersionHeader)
{
    IHttpClient::IHandle* pHandle = CTwitchApi::GetUser(kToken);
    ASSERT_NE(pHandle, nullptr);
    while (!pHandle->IsCompleted())
    {
        CTwitchApi::Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(pHandle->GetResponseCode(), 200);
    STwitchUser user;
    // Reads the answer out of the handle, so it must come before Release.
    ASSERT_TRUE(CTwitchApi::ReadUser(pHandle, &user));
    EXPECT_EQ(user.nId, 77);
    EXPECT_STREQ(user.sDisplayName, "Streamer");
    pHandle->Release();
    // A token of 1100 characters is refused up front: the call gives null instead of a handle, so
    // there is nothing to release.
    EXPECT_EQ(CTwitchApi::GetUser(std::string(1100, 't').c_str()), nullptr) << "Token too long.";
}
