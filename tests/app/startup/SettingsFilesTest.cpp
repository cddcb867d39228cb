// "general.cfg" written at quit, "accesspoint.txt", the "+connect_lobby" and "+level" options.
#include "app/AppTestSupport.h"

#include "app/startup/AccessPoint.h"
#include "app/menus/FrontDoorHooks.h"
#include "app/startup/CommandLine.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/database/EncipheredFiles.h"
#include "support/LogCapture.h"
#include "net/object/NetworkLayer.h"
#include "online/http/HttpClient.h"
#include "online/http/HttpHelper.h"
#include "online/http/NewsApi.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace apptest;

namespace
{
// Checks how startup reads its small files and command-line options, mostly with tables of good
// and bad input. File tests write into a temporary folder that is made the working directory, then
// compare the parsed result with the expected one. Refused input must also leave its trace, in a
// recorded message box or a captured log line. Tests that store a result in process-wide state,
// such as the server address, the invitation or the front door start, read it back through that
// state's getter.
class SettingsFilesTest : public ::testing::Test
{
protected:
    // The body runs after m_folder is constructed, so the folder exists by then. Relative names
    // such as "general.cfg" resolve inside it from here on.
    SettingsFilesTest() { std::filesystem::current_path(m_folder.Path()); }
    CTempRunFolder m_folder;
    CRecorder m_recorder;
};

TEST_F(SettingsFilesTest, FailedWriteSaysSoAndKeepsTheOldFile)
{
    SGeneralSettings settings;
    settings.SetToolDefaults();
    ASSERT_TRUE(WriteGeneralConfig("general.cfg", settings));
    const std::string before = ReadFileText("general.cfg");
    // The width is changed so that a write landing in the old file by mistake would show up in the
    // comparison at the end.
    settings.m_nWidth = 640;
    // The folder does not exist, so the file cannot be created.
    EXPECT_FALSE(WriteGeneralConfig("no_such_folder/general.cfg", settings));
    std::vector<std::string> boxes = m_recorder.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Can't save no_such_folder/general.cfg."), std::string::npos);
    EXPECT_EQ(ReadFileText("general.cfg"), before);
}

TEST_F(SettingsFilesTest, AccessPointTakesOnlyAPlainHostNameFromTheFirstLine)
{
    // Spaces and tabs around the host are trimmed, but a bad character refuses the whole line; it
    // is not cut at that point. An empty first line is not skipped in favour of a later one. 253
    // characters are still accepted, 254 are not. The explicit length 5 keeps the zero byte in
    // "ho\0st", which would otherwise end the string at a valid "ho".
    struct SCase
    {
        std::string sContent;
        std::string sHost;
    } cases[] = {
        {"saves.example.net", "saves.example.net"},
        {"saves.example.net\r\nsecond line", "saves.example.net"},
        {"  \tsaves-2.example.net  \nx", "saves-2.example.net"},
        {"", kAccessPointFallback},
        {"\n\nhost", kAccessPointFallback},
        {std::string("ho\0st", 5), kAccessPointFallback},
        {"\x01\x02\xff\xfe", kAccessPointFallback},
        {"evil.net/path?x=1", kAccessPointFallback},
        {"evil.net@other", kAccessPointFallback},
        {"a b", kAccessPointFallback},
        {std::string(253, 'a'), std::string(253, 'a')},
        {std::string(254, 'a'), kAccessPointFallback},
        {std::string(400, 'a') + "\n", kAccessPointFallback},
    };
    for (const SCase& c : cases)
    {
        // The content is written byte for byte, so zero and high bytes reach the reader unchanged.
        WriteFileBytes("accesspoint.txt", std::vector<uint8_t>(c.sContent.begin(), c.sContent.end()));
        EXPECT_EQ(ReadAccessPointHost(kAccessPointName), c.sHost) << "content: " << c.sContent;
    }
}

TEST_F(SettingsFilesTest, AccessPointPointsTheCloudSaveClientAndTheNewsFeed)
{
    // Removing a file that is not there is no error, so this only makes sure that the read below
    // finds none.
    std::filesystem::remove("accesspoint.txt");
    ReadAccessPoint(kAccessPointName);
    EXPECT_EQ(HTTPHelper::GetServer().sHost, kAccessPointFallback);
    std::vector<std::string> boxes = m_recorder.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Couldn't find ./accesspoint.txt"), std::string::npos);

    WriteFileBytes("accesspoint.txt", std::vector<uint8_t>(kDevelopmentSaveHost, kDevelopmentSaveHost + std::strlen(kDevelopmentSaveHost)));
    ReadAccessPoint(kAccessPointName);
    const HTTPHelper::SServer& server = HTTPHelper::GetServer();
    EXPECT_EQ(server.sScheme, "https");
    EXPECT_EQ(server.sHost, kDevelopmentSaveHost);
    EXPECT_EQ(server.nPort, 443);
    EXPECT_EQ(server.sVersion, "v2");
    EXPECT_EQ(server.sPlatform, "steam");
    // One host name steers both services: the development save host also switches the news feed to
    // its development address.
    EXPECT_EQ(CNewsApi::GetServerMode(), CNewsApi::e_Development);
    EXPECT_STREQ(CNewsApi::GetBaseUrl(), "http://stats.rookfield.net/devapinews");
    // An unknown host returns null and leaves the earlier choice in place, which is why the
    // address is compared again.
    EXPECT_EQ(CNewsApi::SelectServer("elsewhere.net"), nullptr);
    EXPECT_STREQ(CNewsApi::GetBaseUrl(), "http://stats.rookfield.net/devapinews");
    // The host carries a leading "eu1." label and still selects the production feed.
    EXPECT_STREQ(CNewsApi::SelectServer("eu1.saves.rookfield.net"), "http://stats.rookfield.net/apinews");
    EXPECT_EQ(CNewsApi::GetServerMode(), CNewsApi::e_Production);
    CNewsApi::SetHost(nullptr);

    // A second line names the port (tests use an unprivileged one); anything else keeps 443.
    struct SPortCase
    {
        const char* pContent;
        int32_t nPort;
    } ports[] = {{"127.0.0.1\n48443\n", 48443}, {"127.0.0.1\r\n8080", 8080}, {"127.0.0.1\n0\n", 443},
                 {"127.0.0.1\n70000\n", 443}, {"127.0.0.1\n44x\n", 443}, {"127.0.0.1", 443}};
    for (const SPortCase& c : ports)
    {
        WriteFileBytes("accesspoint.txt", std::vector<uint8_t>(c.pContent, c.pContent + std::strlen(c.pContent)));
        ReadAccessPoint(kAccessPointName);
        // The order of the cases matters: 0 comes right after 8080 and must give 443, so the port
        // is set anew at each read and does not linger from the last file. 70000 is beyond the
        // 16-bit port range, and "44x" is refused whole, not read as 44.
        EXPECT_EQ(HTTPHelper::GetServer().nPort, c.nPort) << c.pContent;
        // A bad port line does not cost the host its place.
        EXPECT_EQ(HTTPHelper::GetServer().sHost, "127.0.0.1");
    }
    // The last case left port 443, and the address spells it out even though it is the default for
    // https.
    EXPECT_STREQ(HTTPHelper::GetBaseUrl(), "https://127.0.0.1:443/v2/steam");
}

TEST(CommandLine, ConnectLobbyOption)
{
    // 0 stands for no lobby, so the search goes on past a zero or an unreadable number: "0"
    // followed by a second option with 42 gives 42. The character right after the option's word is
    // not checked, hence 77 from "X77". The largest 64-bit value is accepted, while twenty nines
    // overflow and give 0, not a clamped number.
    struct SCase
    {
        const char* pLine;
        uint64_t nLobby;
    } cases[] = {
        {"", 0},
        {"-windowed", 0},
        {"+connect_lobby 109775240917139112", 109775240917139112ull},
        {"+connect_lobby      12345678901234567", 12345678901234567ull},
        {"+connect_lobby 0 +connect_lobby 42", 42},
        {"+connect_lobby", 0},
        {"+connect_lobby ", 0},
        {"+connect_lobbyX77", 77},
        {"+connect_lob 5", 0},
        {"+other 5 +connect_lobby 6", 6},
        {"+connect_lobby 99999999999999999999", 0},
        {"+connect_lobby 18446744073709551615", 18446744073709551615ull},
        {"+connect_lobby abc +connect_lobby 9", 9},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FindConnectLobbyOption(c.pLine), c.nLobby) << c.pLine;
}

TEST_F(SettingsFilesTest, LevelOptionTakesOnlyAReadableLevelUnderTheDataFolder)
{
    std::filesystem::create_directories(m_folder.Path() / "Data" / "Raids" / "Camp");
    const std::string data = (m_folder.Path() / "Data").string() + "/";
    ASSERT_TRUE(WriteCipheredFile((data + "Raids/Camp/save.xml").c_str(), "<level/>", 8));
    const char kWhole[] = "<level><sector x=\"1\"/><sector x=\"2\"/></level>";
    ASSERT_TRUE(WriteCipheredFile((data + "Raids/Camp/cut.xml").c_str(), kWhole, sizeof(kWhole) - 1));
    // The writer is given an .xml name but the file on disk ends in .ynm. Half of the 45
    // characters is 22, which covers the opening tag and the first sector but no closing tag. The
    // file can still be opened, so this case reaches the XML error and not "cannot be read".
    std::filesystem::resize_file(data + "Raids/Camp/cut.ynm", (sizeof(kWhole) - 1) / 2);
    // 516 characters with the extension, past the limit of 511.
    const std::string longPath = std::string(512, 'a') + ".xml";
    // A following word that starts with "+" is taken as the next option, not as the level. The
    // last two cases name the same readable file as the good ones; they are refused for the form
    // of the path alone.
    const struct
    {
        std::vector<std::string> args;
        const char* pExpected;
        const char* pLogged; // part of the log line, null when nothing is logged
    } cases[] = {
        {{"-device", "memory"}, "", nullptr},
        {{"+level", "Raids/Camp/save.xml"}, "Raids/Camp/save.xml", nullptr},
        {{"+direct_start", "+level", "Raids/Camp/save.xml"}, "Raids/Camp/save.xml", nullptr},
        {{"+level"}, "", "without a level file"},
        {{"+level", "+direct_start"}, "", "without a level file"},
        {{"+level", longPath}, "", "is over 511"},
        {{"+level", "Raids/Camp/missing.xml"}, "", "cannot be read"},
        {{"+level", "Raids/Camp/cut.xml"}, "", "Raids/Camp/cut.xml cannot be loaded (XML error"},
        {{"+level", "../Data/Raids/Camp/save.xml"}, "", "not a path under the data folder"},
        {{"+level", data + "Raids/Camp/save.xml"}, "", "not a path under the data folder"},
    };
    for (const auto& c : cases)
    {
        std::string found;
        // Only what is logged during the search is captured, so a case without an expected line
        // can demand that "+level" is not mentioned at all.
        const std::string log = CaptureLog([&] { found = FindLevelOption(c.args, data.c_str()); });
        EXPECT_EQ(found, c.pExpected) << c.args.back();
        if (c.pLogged)
            EXPECT_NE(log.find(c.pLogged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("+level"), std::string::npos) << log;
    }
}

TEST(CommandLine, DirectJoinTakesAHostAddressThatResolves)
{
    // The result and the address are read together: true with an empty address means the option
    // was not given, false means it was given but cannot be used. The name under ".invalid" is
    // reserved never to resolve, so that case does not depend on the network.
    const struct
    {
        std::vector<std::string> args;
        bool bUsable;
        const char* pAddress;
        const char* pLogged; // part of the log line, null when nothing is logged
    } cases[] = {
        {{"+direct_start"}, true, "", nullptr},
        {{"+direct_join", "127.0.0.7"}, true, "127.0.0.7", nullptr},
        {{"+direct_join", "localhost"}, true, "localhost", nullptr},
        {{"+direct_join"}, false, "", "without a host address"},
        {{"+direct_join", "+level", "x.xml"}, false, "", "without a host address"},
        {{"+direct_join", std::string(128, '1')}, false, "", "is over 127"},
        {{"+direct_join", "no-such-host.invalid"}, false, "", "does not resolve"},
    };
    for (const auto& c : cases)
    {
        // The starting text shows that the address is written in each case: a refused option must
        // empty it, not leave it alone.
        std::string address = "unchanged";
        bool bUsable = false;
        const std::string log = CaptureLog([&] { bUsable = FindDirectJoinAddress(c.args, &address); });
        EXPECT_EQ(bUsable, c.bUsable) << c.args.back();
        EXPECT_EQ(address, c.pAddress) << c.args.back();
        if (c.pLogged)
            EXPECT_NE(log.find(c.pLogged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("+direct_join"), std::string::npos) << log;
    }
}

TEST(CommandLine, ParsedLobbyIsStoredAsTheInvitation)
{
    // The record outlives a single test, so it is reset before calls are counted.
    ResetNetworkLayerRecord();
    EXPECT_EQ(ParseConnectLobbyOption("+connect_lobby 0"), 0u);
    // Lobby 0 must not be stored, since it means that no invitation was given.
    EXPECT_EQ(GetNetworkLayerRecord().nInviteCalls, 0);
    EXPECT_EQ(ParseConnectLobbyOption("-x +connect_lobby  1234"), 1234u);
    EXPECT_EQ(GetNetworkLayerRecord().nInviteCalls, 1);
    EXPECT_EQ(GetNetworkLayerRecord().nInviteLobby, 1234u);
    EXPECT_EQ(GetNetworkLayerRecord().nInviteFlag, 0);
}
} // namespace

// The early-access notice is due only inside both dates, and never while either date is unset.
TEST(FrontDoorStart, TheEarlyAccessNoticeIsDueInsideBothDates)
{
    struct SCase
    {
        int64_t nBoughtBefore, nUntil, nPurchase, nNow;
        bool bDue;
    };
    // Both limits are exclusive: a purchase at 999 is before 1000 and counts, one at 1000 does
    // not; time 1999 is still inside, 2000 is not. A purchase time of 0 counts as early enough,
    // unlike a 0 in either of the two dates.
    const SCase cases[] = {
        {1000, 2000, 999, 1999, true},  {1000, 2000, 1000, 1500, false}, {1000, 2000, 500, 2000, false},
        {0, 2000, 500, 1500, false},    {1000, 0, 500, 1500, false},     {1000, 2000, 0, 1500, true},
    };
    for (const SCase& c : cases)
    {
        SFrontDoorStart start;
        start.nNoticeBoughtBefore = c.nBoughtBefore;
        start.nNoticeUntil = c.nUntil;
        EXPECT_EQ(IsEarlyAccessNoticeDue(start, c.nPurchase, c.nNow), c.bDue)
            << c.nBoughtBefore << " " << c.nUntil << " " << c.nPurchase << " " << c.nNow;
    }
}

// "-pressstart" puts the press-start screen first; without it the normal start opens the title screen (the
// notice left out by default).
TEST(CommandLine, PressStartOptionOpensThePressStartScreenFirst)
{
    // The start settings are shared by the process. The old ones are kept here and put back at the
    // end, so that later tests do not begin at the press-start screen.
    const SFrontDoorStart previous = SetFrontDoorStart(SFrontDoorStart());
    ApplyFrontDoorCommandLine({"-device", "memory"});
    EXPECT_EQ(ChooseFirstFrontDoorMenu(), 0);
    ApplyFrontDoorCommandLine({"-device", "memory", "-pressstart"});
    EXPECT_TRUE(GetFrontDoorStart().bPressStart);
    EXPECT_EQ(ChooseFirstFrontDoorMenu(), 1);
    SetFrontDoorStart(previous);
}
