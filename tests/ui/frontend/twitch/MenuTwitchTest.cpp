// The Twitch screens: the account token taken by paste (the chat's lower-case prefix dropped, cut at
// 1,023 bytes), copied and cut, shown masked; the settings kept as the screen shows them (the interval in
// minutes), written by validate and connect but not by back; auto-connect on closing; the account line
// from the account request's "name"; the poll rows' levels; the login address built only for a plain host.
#include "ui/TestMenuList.h"
#include "ui/frontend/twitch/MenuTwitch.h"
#include "ui/frontend/twitch/MenuTwitchAccount.h"
#include "ui/frontend/twitch/TwitchScreenServices.h"

#include "tests/engine/foundation/text/FontTestBank.h" // the code page of the shown texts
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Holds every service answer and records every call in plain public fields, so a test presets
// state, drives the real screens and then reads what they did. The fixture installs one instance
// before it registers the settings and account screens, and both work on that shared state.
// Paste() and SelectMenu() feed input in, Settle() lets a closing screen finish, and Shown() turns
// glyph codes back into text. Setters change memory only; nWrites grows solely through
// SaveOptions(), which is how a changed setting is told from a saved one.
class CFakeTwitch final : public ITwitchScreenServices
{
public:
    bool GetAutoConnect() const override { return bAuto; }
    void SetAutoConnect(bool b) override { bAuto = b; }
    bool GetNotifications() const override { return bNotify; }
    void SetNotifications(bool b) override { bNotify = b; }
    int32_t GetIntervalSeconds() const override { return nInterval; }
    void SetIntervalSeconds(int32_t n) override { nInterval = n; }
    const char* GetToken() const override { return token.c_str(); }
    // Reads p as a C string, so it ends at the first NUL, then keeps at most 1,023 bytes: 2,000
    // x's are stored as 1,023.
    void SetToken(const char* p) override { token = std::string(p).substr(0, 1023); }
    int32_t FindInteraction(const char* pName) const override
    {
        const auto it = levels.find(pName);
        // 4 stands for "nothing stored". The settings test relies on it: SPAWN_ZOMBIES has no
        // entry, so the screen falls back to the poll's own default.
        return it == levels.end() ? 4 : it->second;
    }
    void SetInteraction(const char* pName, int32_t n) override { levels[pName] = n; }
    bool SaveOptions() override
    {
        ++nWrites;
        return true;
    }
    int32_t GetLevelKind() const override { return nLevelKind; }
    bool IsPadPlayer() const override { return false; }
    int32_t GetChatState() const override { return nState; }
    void Connect(const char* p) override { connects.emplace_back(p); }
    void Disconnect() override { ++nDisconnects; }
    int32_t GetPollCount() const override { return int32_t(polls.size()); }
    bool GetPoll(int32_t n, STwitchPollInfo* pOut) const override
    {
        // An index outside the list returns false and leaves pOut untouched.
        if (n < 0 || n >= int32_t(polls.size()))
            return false;
        *pOut = polls[size_t(n)];
        return true;
    }
    bool StartUserRequest(const char*) override { return bRequestStarts; }
    bool PollUserRequest(int32_t* pStatus, std::string* pBody) override
    {
        // Until a test sets bAnswered the request stays pending and neither output is written.
        if (!bAnswered)
            return false;
        *pStatus = nStatus;
        *pBody = answer;
        return true;
    }
    void CancelUserRequest() override { ++nCancels; }
    std::string GetWebServiceHost() const override { return host; }
    void OpenBrowser(const char* p) override { opened.emplace_back(p); }

    bool bAuto = false, bNotify = true;
    int32_t nInterval = 300;
    std::string token;
    std::map<std::string, int32_t> levels;
    int nWrites = 0, nDisconnects = 0, nCancels = 0;
    int32_t nLevelKind = 0, nState = e_ChatIdle;
    std::vector<std::string> connects, opened;
    std::vector<STwitchPollInfo> polls;
    bool bRequestStarts = true, bAnswered = false;
    int32_t nStatus = 200;
    std::string answer;
    std::string host = "services.rookfield.net";
};

class MenuTwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        // The last number of each poll is its default level. HEAL also gets a stored level of 3
        // that differs from its default of 1, so a test can tell which of the two the screen
        // shows.
        m_fake.polls = {{"SPAWN_ZOMBIES", -1, -1, 2}, {"HEAL", -1, -1, 1}};
        m_fake.levels["HEAL"] = 3;
        m_pPrevious = TwitchScreens::GetServices();
        TwitchScreens::SetServices(&m_fake);
        ASSERT_TRUE(m_menus.Register(CMenuTwitch::kMenuIndex, CMenuTwitch::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuTwitchAccount::kMenuIndex, CMenuTwitchAccount::CreateScreen()));
    }
    void TearDown() override
    {
        // The services pointer must be put back here, because m_fake dies with the fixture and the
        // pointer would then dangle.
        TwitchScreens::SetServices(m_pPrevious);
        FontTestBank::UnloadAll();
    }
    void Settle()
    {
        // 20 updates of 0.02 s give the menus 0.4 s to finish closing and to open whatever
        // follows.
        for (int i = 0; i < 20; ++i)
            m_menus.Update(0.02f);
    }
    std::string Shown(const GlyphCode* p) const
    {
        // Each glyph code minus the bank's offset is the character again. A null pointer gives an
        // empty string, the same as an empty text.
        std::string s;
        for (; p && *p; ++p)
            s += char(*p - FontTestBank::kCodeOffset);
        return s;
    }
    void Paste(const std::string& text)
    {
        // The size travels with the pointer, so a NUL inside the text does not shorten the message
        // itself. The pointer refers to the caller's string and is good only during this call.
        SMenuPasteText paste{text.data(), int32_t(text.size())};
        CMenuTwitchAccount::Get()->OnMessage(e_MenuMessagePaste, &paste, sizeof(paste));
    }
    CFakeTwitch m_fake;
    ITwitchScreenServices* m_pPrevious = nullptr;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuTwitchTest, ThePastedTokenLosesOnlyTheLowerCasePrefixAndShowsMasked)
{
    m_menus.PushMenu(CMenuTwitchAccount::kMenuIndex, 1, 1);
    struct SCase
    {
        std::string pasted, stored;
    };
    // Each paste replaces the whole token, so the cases need no clearing between them. The last
    // one is built with an explicit length of 5 to keep its inner NUL; only "ab" before it may be
    // stored.
    const SCase kCases[] = {
        {"oauth:abcd1234", "abcd1234"},
        {"abcd1234", "abcd1234"},
        {"OAUTH:abcd", "OAUTH:abcd"}, // upper case kept
        {"oauth:" + std::string(2000, 'x'), std::string(1023, 'x')},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const SCase& c : kCases)
    {
        Paste(c.pasted);
        EXPECT_EQ(m_fake.token, c.stored);
    }
    Paste("oauth:abcd1234");
    EXPECT_EQ(Shown(CMenuTwitchAccount::Get()->GetShownToken()), "abcd****");

    char aClipboard[64] = {};
    // The cut fills the caller's buffer with the real token, not the masked text, and then empties
    // the stored one.
    SMenuTextBuffer cut{aClipboard, int32_t(sizeof aClipboard)};
    CMenuTwitchAccount::Get()->OnMessage(e_MenuMessageCut, &cut, sizeof(cut));
    EXPECT_STREQ(aClipboard, "abcd1234");
    EXPECT_EQ(m_fake.token, "");
    EXPECT_EQ(Shown(CMenuTwitchAccount::Get()->GetShownToken()), "");

    // Cancel keeps the edited token in memory without writing it; closing returns to the settings.
    Paste("zz99");
    CMenuTwitchAccount::Get()->SelectMenu(CMenuTwitchAccount::kCodeCancel);
    Settle();
    EXPECT_EQ(m_fake.token, "zz99");
    EXPECT_EQ(m_fake.nWrites, 0);
    // Only the account screen was pushed, so finding the settings screen here proves that the
    // closing opened it.
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuTwitch::kMenuIndex));
}

TEST_F(MenuTwitchTest, TheLoginAddressIsBuiltOnlyForAPlainHost)
{
    struct SCase
    {
        const char* pHost;
        const char* pAddress; // null: refused
    };
    // A port is optional, but a colon must be followed by one: 8443 passes, while an empty port
    // and the six digits of 123456 are refused. Slashes, spaces and shell characters in the host
    // are refused too.
    const SCase kCases[] = {
        {"services.rookfield.net", "https://services.rookfield.net/twitch/oauth"},
        {"127.0.0.1:8443", "https://127.0.0.1:8443/twitch/oauth"},
        {"evil.net/x?y", nullptr},
        {"a b", nullptr},
        {"host:", nullptr},
        {"host:123456", nullptr},
        {"", nullptr},
        {"$(rm -rf ~)", nullptr},
    };
    for (const SCase& c : kCases)
    {
        char aAddress[1024];
        // The buffer is compared only when an address is expected, as its content after a refusal
        // is not part of the check.
        EXPECT_EQ(TwitchScreens::BuildLoginAddress(c.pHost, aAddress, sizeof aAddress), c.pAddress != nullptr) << c.pHost;
        if (c.pAddress)
        {
            EXPECT_STREQ(aAddress, c.pAddress);
        }
    }
    m_menus.PushMenu(CMenuTwitchAccount::kMenuIndex, 1, 1);
    CMenuTwitchAccount::Get()->SelectMenu(CMenuTwitchAccount::kCodeLogin);
    // The second login uses a refused host and must open nothing, so the list below still holds
    // just the first address.
    m_fake.host = "bad host";
    CMenuTwitchAccount::Get()->SelectMenu(CMenuTwitchAccount::kCodeLogin);
    EXPECT_EQ(m_fake.opened, std::vector<std::string>{"https://services.rookfield.net/twitch/oauth"});
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuTwitchAccount::kMenuIndex)) << "the screen stays open";
}

TEST_F(MenuTwitchTest, SettingsAreWrittenByValidateAndConnectButNotByBack)
{
    // 600 s is shown as 600 / 60 = 10 on the slider.
    m_fake.nInterval = 600;
    m_menus.PushMenu(CMenuTwitch::kMenuIndex, 1, 1);
    CMenuTwitch* pScreen = CMenuTwitch::Get();
    EXPECT_EQ(pScreen->GetIntervalSlider()->GetValue(), 10) << "minutes";
    EXPECT_EQ(pScreen->GetShownLevel(0), 2) << "no stored level: the poll's default";
    EXPECT_EQ(pScreen->GetShownLevel(1), 3);

    // 5 minutes must come back as 5 x 60 = 300 s once connect stores the settings.
    pScreen->GetIntervalSlider()->SetValue(5);
    pScreen->SelectMenu(CMenuTwitch::Code(1, 0, false)); // connect
    EXPECT_EQ(m_fake.nInterval, 300);
    EXPECT_EQ(m_fake.nWrites, 1);
    EXPECT_EQ(m_fake.connects.size(), 1u);

    // 7 minutes would be 420 s; the interval staying at 300 shows that back dropped the edit.
    pScreen->GetIntervalSlider()->SetValue(7);
    pScreen->SelectMenu(-2);
    Settle();
    EXPECT_EQ(m_fake.nWrites, 1) << "back writes nothing";
    EXPECT_EQ(m_fake.nInterval, 300);

    // The screen is opened afresh after back, and the write count goes on from 1, so validate must
    // bring it to 2.
    m_menus.PushMenu(CMenuTwitch::kMenuIndex, 1, 1);
    pScreen->GetNotificationBox()->SetTicked(false);
    pScreen->SelectMenu(CMenuTwitch::Code(1, 1, false)); // validate
    Settle();
    EXPECT_EQ(m_fake.nWrites, 2);
    EXPECT_FALSE(m_fake.bNotify);
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuTwitch::kMenuIndex));
}

TEST_F(MenuTwitchTest, AutoConnectHidesTheConnectButtonAndConnectsOnClosing)
{
    m_fake.token = "secret";
    m_menus.PushMenu(CMenuTwitch::kMenuIndex, 1, 1);
    CMenuTwitch* pScreen = CMenuTwitch::Get();
    // The connect button's visibility is read after an update, here and again after the box is
    // ticked.
    m_menus.Update(0.02f);
    EXPECT_TRUE(pScreen->IsConnectShown());
    pScreen->GetAutoConnectBox()->SetTicked(true);
    m_menus.Update(0.02f);
    EXPECT_FALSE(pScreen->IsConnectShown());
    pScreen->SelectMenu(CMenuTwitch::Code(1, 1, false));
    Settle();
    // Exactly one connection with the stored token: ticking the box and closing the screen must
    // not each make one.
    EXPECT_EQ(m_fake.connects, std::vector<std::string>{"secret"});
    EXPECT_EQ(m_fake.nCancels, 1) << "the unanswered account request goes with the screen";
}

TEST_F(MenuTwitchTest, TheAccountLineTakesTheNameOfAGoodAnswerOnly)
{
    struct SCase
    {
        int32_t nStatus;
        std::string body;
        const char* pShown; // null: the placeholder
    };
    // Only the first body gives a name. A display name alone, a name of 600 characters, a body
    // that is not JSON and a 401 with a good body all leave the placeholder.
    const SCase kCases[] = {
        {200, R"({"_id": 12, "name": "streamer", "display_name": "Streamer"})", "streamer"},
        {200, R"({"_id": 12, "display_name": "Streamer"})", nullptr},
        {200, "{\"name\": \"" + std::string(600, 'n') + "\"}", nullptr},
        {200, "not json", nullptr},
        {401, R"({"name": "streamer"})", nullptr},
    };
    m_fake.token = "secret";
    for (const SCase& c : kCases)
    {
        // Cleared before the push so that the screen opens with its request pending; the answer is
        // then supplied and picked up by the next update.
        m_fake.bAnswered = false;
        m_menus.PushMenu(CMenuTwitch::kMenuIndex, 1, 1);
        CMenuTwitch* pScreen = CMenuTwitch::Get();
        m_fake.nStatus = c.nStatus;
        m_fake.answer = c.body;
        m_fake.bAnswered = true;
        m_menus.Update(0.02f);
        if (c.pShown)
        {
            EXPECT_EQ(Shown(pScreen->GetAccountLine()), c.pShown);
        }
        else
        {
            EXPECT_EQ(pScreen->GetAccountLine(), CTextTable::GetText(CMenuTwitch::kTextAccountPlaceholder));
        }
        // Closing the screen lets the next case push it again and start with a new request.
        pScreen->SelectMenu(-2);
        Settle();
    }
}

} // namespace
