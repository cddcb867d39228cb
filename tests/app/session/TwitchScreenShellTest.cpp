// What the game hands the Twitch settings screens: the chat bot's polls with their default levels, and the
// account request sent to the Twitch API (a local HTTPS server with its own CA, certificates checked),
// whose answer carries the account's name; a refused token answers without one.
#include "online/CloudSaveServer.h"

#include "app/session/TwitchScreenShell.h"
#include "online/http/HttpClient.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/TwitchApi.h"
#include "online/chat/TwitchManager.h"
#include "support/RunFolder.h"
#include "ui/frontend/twitch/TwitchScreenServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
constexpr const char* kShellToken = "shell-tok3n-77";

class TwitchScreenShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = TwitchScreens::GetServices();
        InstallTwitchScreens();
    }
    void TearDown() override
    {
        UninstallTwitchScreens();
        TwitchScreens::SetServices(m_pPrevious);
    }
    ITwitchScreenServices* m_pPrevious = nullptr;
};

TEST_F(TwitchScreenShellTest, ThePollsOfTheChatBotAreListedWithTheirDefaultLevels)
{
    CIRCActionPool& pool = CTwitchManager::Get().GetPool();
    const std::string text = R"(<Interactions>
        <Poll name="horde" frequency="low"><Time count="1" action="best"/><Choice key="#a" factor="1"/></Poll>
        <Poll name="rain" frequency="high"><Time count="1" action="best"/><Choice key="#b" factor="1"/></Poll>
        </Interactions>)";
    pool.Clear(); // a game run earlier in the process leaves its polls
    ASSERT_TRUE(pool.Load(text.data(), text.size()));
    ITwitchScreenServices* pServices = TwitchScreens::GetServices();
    ASSERT_NE(pServices, nullptr);
    ASSERT_EQ(pServices->GetPollCount(), 2);
    STwitchPollInfo poll;
    ASSERT_TRUE(pServices->GetPoll(0, &poll));
    EXPECT_EQ(poll.sName, "horde");
    EXPECT_EQ(poll.nDefaultLevel, 1);
    EXPECT_EQ(poll.nTitleTextId, -1) << "the name is shown";
    ASSERT_TRUE(pServices->GetPoll(1, &poll));
    EXPECT_EQ(poll.sName, "rain");
    EXPECT_EQ(poll.nDefaultLevel, 3);
    EXPECT_FALSE(pServices->GetPoll(2, &poll));
    EXPECT_FALSE(pServices->GetPoll(-1, &poll));
    pool.Clear();
}

TEST_F(TwitchScreenShellTest, TheAccountRequestAnswersWithTheNameOfAKnownTokenOnly)
{
    testsupport::CTempRunFolder folder;
    CCloudSaveServer server(folder.Path().string(), true);
    ASSERT_TRUE(server.IsRunning());
    ASSERT_EQ(server.Control("/control/state", std::string("{\"twitchUsers\": {\"") + kShellToken +
                                                   "\": {\"_id\": 5, \"name\": \"caster\", \"display_name\": \"Caster\"}}}"),
              200);
    const bool bHadClient = g_pTwitchHttpClient != nullptr;
    ASSERT_TRUE(CTwitchApi::Init(4));
    g_pTwitchHttpClient->SetCertificateFile(server.CaFile().c_str());
    CTwitchApi::SetHost(("127.0.0.1:" + std::to_string(server.Port())).c_str());
    ITwitchScreenServices* pServices = TwitchScreens::GetServices();
    ASSERT_NE(pServices, nullptr);

    // Steps the client until the request is answered; the wall-clock bound only ends a test whose server
    // never answers.
    const auto answer = [&](int32_t* pStatus, std::string* pBody) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            CTwitchApi::Update(0.05f);
            if (pServices->PollUserRequest(pStatus, pBody))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    const struct
    {
        const char* pToken;
        bool bNamed;
        const char* pName;
    } kCases[] = {{kShellToken, true, "caster"}, {"unknown-token-9", false, ""}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pToken);
        ASSERT_TRUE(pServices->StartUserRequest(c.pToken));
        int32_t nStatus = 0;
        std::string body;
        ASSERT_TRUE(answer(&nStatus, &body));
        std::string name;
        EXPECT_EQ(nStatus == 200 && TwitchScreens::ReadUserName(body, &name), c.bNamed) << nStatus << " " << body;
        EXPECT_EQ(name, c.pName);
        EXPECT_FALSE(pServices->PollUserRequest(&nStatus, &body)) << "released once answered";
    }
    // A request cancelled before its answer leaves nothing to poll.
    ASSERT_TRUE(pServices->StartUserRequest(kShellToken));
    pServices->CancelUserRequest();
    int32_t nStatus = 0;
    std::string body;
    EXPECT_FALSE(pServices->PollUserRequest(&nStatus, &body));

    CTwitchApi::SetHost(nullptr);
    if (!bHadClient)
        CTwitchApi::Shutdown();
}
} // namespace
