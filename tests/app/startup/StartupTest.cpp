// Whole runs of the game: start-up order, the settings file's paths, both ways out of the main loop.
#include "app/AppTestSupport.h"

#include "app/frame/GameDisplay.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "game/data/database/EncipheredFiles.h"
#include "engine/render/device/Display.h"
#include "net/object/NetworkLayer.h"
#include "online/http/HttpClient.h"
#include "online/http/HttpHelper.h"
#include "online/chat/TwitchManager.h"
#include "platform/window/WindowPC.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

using namespace apptest;

namespace
{
// Plays the game from GameMain to its exit code in a temporary folder and checks what each run
// leaves behind: the order of recorded calls, the settings file, the log, the error output and the
// message boxes. A test writes general.cfg (or leaves it out), sets the arguments and the onFrame
// hook, then calls GameMain, which comes back only when the game has ended; so a run that reaches
// the main loop needs its hook to end it. Settings, player options and the window thread are
// global, so values that go at shutdown are sampled inside the hook. The last two tests do without
// the fixture: one lets a child process crash, the other drives the full-screen step directly.
constexpr uint32_t kObsoleteMagic = kGeneralConfigMagic - 1;

// The recorder lives for a whole test, not for one GameMain call. Tests that run the game several
// times must therefore compare counts before and after a run, or expect a total over all their
// cases.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDatedLogging(false); // the log is "Log.txt" in the run folder
        ResetNetworkLayerRecord();
        // Player options are global: without this reset, the Twitch token and auto-connect set by
        // one test would carry over into the next.
        GetPlayerOptions() = SPlayerOptions{};
        m_startup.sWorkingFolder = m_folder.Path().string();
        m_startup.nShowCommand = 0;
        m_startup.bRequireDefaultFont = false; // no resource files here
        // The script names its files without a folder, so it must run with the run folder as
        // working folder; ToolRuns looks for tool_runs.txt there.
        m_startup.sConfigToolPath = m_folder.File("fake_config_tool");
        // The fake tool notes each run; it makes the file when asked to.
        WriteScript(m_startup.sConfigToolPath, "echo \"$@\" >> tool_runs.txt\n"
                                               "if [ -f make_config ]; then cp make_config general.cfg; fi");
    }
    void TearDown() override { SetDatedLogging(true); }

    // The file is the 4-byte magic followed by 344 bytes of settings, 348 bytes in all. Entry i of
    // four bytes starts at file offset 4 + 4 * i.
    void WriteValidConfig() { WriteFileBytes(m_folder.File(kGeneralConfigName), MakeConfigBytes(kGeneralConfigMagic, 344)); }
    // Each run of the fake tool echoes its arguments as one line, so the newlines count the runs.
    // Tests where the tool never ran rely on a missing file counting as 0.
    int ToolRuns()
    {
        const std::string runs = ReadFileText(m_folder.File("tool_runs.txt"));
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }
    // Closes the window from outside once a frame has run: the close is posted again at each frame until
    // the window takes it (a post the window cannot take yet would leave the game running).
    void CloseOnceAFrameRan()
    {
        // The flag is captured by value and the lambda is mutable, so it lasts from frame to frame
        // and starts at false each time the hook is installed. Once a post is accepted, no more
        // are sent.
        m_startup.onFrame = [bPosted = false](CMainGame&) mutable {
            if (!bPosted)
                bPosted = PlatformPostMessage(GetWindowThread().GetWindow(), e_WmClose, 0, 0);
        };
    }

    // Declared first, so destroyed last: the recorder and the start-up data are gone before the
    // folder is.
    CTempRunFolder m_folder;
    CRecorder m_recorder;
    SGameStartup m_startup;
};

TEST_F(StartupTest, StartsInOrderAndClosesFromOutsideWithoutWritingSettings)
{
    WriteValidConfig();
    // Kept byte for byte, to show after the run that a close from outside did not rewrite the
    // file.
    const std::string before = ReadFileText(m_folder.File(kGeneralConfigName));
    // The lobby number has leading blanks on purpose; the run must still hand over
    // 76561198000000123 as the invite lobby.
    m_startup.args = {"-w", "+connect_lobby", "   76561198000000123"};
    GetPlayerOptions().m_bTwitchAutoConnect = true;
    GetPlayerOptions().m_sTwitchToken = "oauth-SECRET-token-77";
    std::string certificate;
    int32_t nPeersWhileRunning = 0;
    bool bClosePosted = false;
    // The HTTP client and the peer limit are gone once GameMain returns, so both are copied out
    // while frames still run.
    m_startup.onFrame = [&certificate, &nPeersWhileRunning, &bClosePosted](CMainGame&) {
        if (g_pSaveHttpClient)
            certificate = g_pSaveHttpClient->GetCertificateFile();
        nPeersWhileRunning = GetMaxPeers();
        // Closed from outside once two frames over the menu level have ticked the network (the services'
        // steps checked below run in those frames); posted again until the window takes it.
        if (!bClosePosted && GetNetworkLayerRecord().nFrameFlagRaises >= 2)
            bClosePosted = PlatformPostMessage(GetWindowThread().GetWindow(), e_WmClose, 0, 0);
    };

    ASSERT_EQ(GameMain(m_startup), 0);

    // Start-up order, then the loop, then shutdown.
    const char* order[] = {"SteamAPI_Init", "CWindowPC::Create", "NetworkInit", "CHttpClient::Create",
                           "CHttpClient::Create", "CHttpClient::Create", "HTTPHelper::SetServer", "CNewsApi::SelectServer",
                           "CMainGame::CMainGame", "CMainGame::Init", "SetInviteLobby", "CMainGame::OnInviteAccepted",
                           "CTwitchManager::Connect", "SteamAPI_RunCallbacks", "SaveHTTP::Update",
                           "CNetworkRights::UpdateRequests", "NetworkTick", "CTwitchManager::Disconnect",
                           "SaveHTTP::Reset", "CHttpClient::Free", "CHttpClient::Free", "CHttpClient::Free",
                           "NetworkShutdown", "SteamAPI_Shutdown"};
    // Each search starts just after the last match, so the names must appear in this order but
    // other calls may lie between them. A repeated name needs its own record: if the first
    // CHttpClient::Create is found at 5, the second is looked for from 6 on.
    int at = 0;
    for (const char* name : order)
    {
        int found = m_recorder.Find(name, at);
        // Stops at the first name that is missing, since its result would give the next search a
        // meaningless starting point.
        ASSERT_GE(found, at) << name << " missing or out of order";
        at = found + 1;
    }
    EXPECT_EQ(nPeersWhileRunning, 31);
    EXPECT_EQ(GetMaxPeers(), 0) << "the peer limit goes with the network layer";
    // 0x40000 is 262144 bytes, or 256 KiB.
    EXPECT_EQ(GetNetworkLayerRecord().nStartBufferBytes, 0x40000);
    EXPECT_EQ(GetNetworkLayerRecord().fStartTime, 0.0f);
    EXPECT_GE(GetNetworkLayerRecord().nFrameFlagRaises, 2) << "raised each frame over the menu level";
    EXPECT_EQ(GetNetworkLayerRecord().nInviteLobby, 76561198000000123ull);
    EXPECT_STREQ(Network::GetActiveSocketManager().GetName(), "SocketManagerPC"); // Steam is not running
    EXPECT_EQ(HTTPHelper::GetServer().sHost, "127.0.0.1");                   // no accesspoint.txt
    EXPECT_EQ(g_pSaveHttpClient, nullptr);
    EXPECT_EQ(certificate, "../Data/root.crt");
    EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 1);

    // A close from outside keeps the settings file as it was and closes the log.
    EXPECT_EQ(ReadFileText(m_folder.File(kGeneralConfigName)), before);
    // The settings file was there and valid, so the configuration tool had no reason to run.
    EXPECT_EQ(ToolRuns(), 0);
    const std::string log = ReadFileText(m_folder.File("Log.txt"));
    EXPECT_NE(log.find("******************** Log file"), std::string::npos);
    EXPECT_NE(log.find("******************** Close log file."), std::string::npos);
    // Only the middle of the token is searched for, so a log line that printed just a part of it
    // around that word would be caught too.
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << "the Twitch token must never be logged";
    EXPECT_EQ(GetWindowThread().GetWindow(), nullptr);
    EXPECT_FALSE(GetWindowThread().IsRunning());
}

TEST_F(StartupTest, QuitFromWithinLeavesFullScreenAndWritesSettings)
{
    std::vector<uint8_t> bytes = MakeConfigBytes(kGeneralConfigMagic, 344);
    // The offset within the settings structure is moved on by 4 to skip the magic at the start of
    // the file.
    const size_t nWindowed = 4 + offsetof(SGeneralSettings, m_nWindowed);
    std::fill(bytes.begin() + nWindowed, bytes.begin() + nWindowed + 4, 0); // full screen
    WriteFileBytes(m_folder.File(kGeneralConfigName), bytes);
    bool wasFullScreen = false;
    m_startup.onFrame = [&wasFullScreen](CMainGame& game) {
        // The display can be null, and it does not outlive the run, so its state is read here and
        // not after GameMain.
        wasFullScreen = GetDisplay() && GetDisplay()->m_bFullScreen.load();
        // A change made while the game runs: finding it in the file afterwards proves that the
        // live settings were written, not the bytes read at start-up.
        GetGeneralSettings().SetEntry(50, 4242);
        game.RequestQuit();
    };

    EXPECT_EQ(GameMain(m_startup), 0);

    EXPECT_TRUE(wasFullScreen);
    // Full screen has to be left before the services are shut down; the Twitch disconnect stands
    // for the start of that shutdown.
    int left = m_recorder.Find("CDisplay::LeaveFullScreen");
    ASSERT_GE(left, 0);
    EXPECT_LT(left, m_recorder.Find("CTwitchManager::Disconnect"));
    const std::string written = ReadFileText(m_folder.File(kGeneralConfigName));
    ASSERT_EQ(written.size(), 348u);
    // Apart from entry 50, the file must come back exactly as it was, the cleared windowed entry
    // included: leaving full screen at the end must not be saved as a change of setting.
    std::vector<uint8_t> expected = bytes;
    // Entry 50 starts at byte 200 of the settings, which is byte 204 of the file.
    expected[4 + 200] = 0x92; // 4242 = 0x1092, little-endian at entry 50
    expected[4 + 201] = 0x10;
    expected[4 + 202] = 0;
    expected[4 + 203] = 0;
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(GetWindowThread().GetWindow(), nullptr);
}

TEST_F(StartupTest, InterruptSignalClosesLikeTheCloseBox)
{
    WriteValidConfig();
    const std::string before = ReadFileText(m_folder.File(kGeneralConfigName));
    // The signal is raised on one frame only. Unhandled, SIGINT would end the test process itself,
    // so GameMain returning 0 already shows that the game caught it.
    m_startup.onFrame = [](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            std::raise(SIGINT);
    };
    EXPECT_EQ(GameMain(m_startup), 0);
    // The interrupt takes the path of a close from outside, which does not save the settings,
    // unlike RequestQuit.
    EXPECT_EQ(ReadFileText(m_folder.File(kGeneralConfigName)), before);
    EXPECT_NE(ReadFileText(m_folder.File("Log.txt")).find("Close log file."), std::string::npos);
}

// Headless runs (scripts/run) close by the interrupt and keep the last frame beside the log.
TEST_F(StartupTest, LastFrameIsSavedAsAPngWhenTheGameCloses)
{
    WriteValidConfig();
    // The device choice outlives GameMain, so the value from before the run is put back
    // afterwards; otherwise later tests would stay on the memory device.
    const uint32_t savedChoice = Gpu::GetDeviceChoice();
    m_startup.args = {"-device", "memory", "-framepng", "LastFrame.png"};
    m_startup.onFrame = [](CMainGame& game) {
        if (game.GetFrameCount() == 2)
            std::raise(SIGINT);
    };
    EXPECT_EQ(GameMain(m_startup), 0);
    Gpu::SetDeviceChoice(savedChoice);
    // The path given by -framepng is not part of m_startup, so it has to be put back separately
    // before other tests run the game.
    SetLastFramePngPath("");
    const std::string png = ReadFileText(m_folder.File("LastFrame.png"));
    // The image size ends at byte 24: 8 bytes of signature, 8 for the length and type of the first
    // chunk, then 4 each for width and height.
    ASSERT_GE(png.size(), 24u) << "no PNG beside the log";
    // The signature's first byte is not a letter; the three letters follow it.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG stores numbers with the high byte first. The height 720 is 00 00 02 D0, so 2 * 256 +
    // 208. The cast to uint8_t comes first because a char such as D0 may be negative and would
    // fill the upper bits when widened.
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    // The test's settings give no usable size: the back buffer has the default one.
    EXPECT_EQ(be32(16), 1280u);
    EXPECT_EQ(be32(20), 720u);
    const std::string log = ReadFileText(m_folder.File("Log.txt"));
    EXPECT_NE(log.find("Render device: the memory device"), std::string::npos);
    EXPECT_NE(log.find("saved as LastFrame.png"), std::string::npos);
}

TEST_F(StartupTest, MissingSettingsRunTheToolOnceThenEndWithExitCodeOne)
{
    // There is no settings file and no make_config, so the tool runs but makes nothing. The game
    // must then give up instead of calling the tool again.
    EXPECT_EQ(GameMain(m_startup), 1);
    EXPECT_EQ(ToolRuns(), 1);
    // The script echoes its arguments, so this also checks that the tool was given this one option
    // and nothing else.
    EXPECT_EQ(ReadFileText(m_folder.File("tool_runs.txt")), "-createCFG\n");
    std::vector<std::string> boxes = m_recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cfg not found !!!|file does not exist (general.cfg)!!!");
    EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 0);
    EXPECT_EQ(m_recorder.Count("NetworkInit"), 0);
}

TEST_F(StartupTest, MissingSettingsMadeByTheToolLetStartUpGoOn)
{
    // With this file present, the fake tool copies it to general.cfg, as a real tool run would
    // create the settings.
    WriteFileBytes(m_folder.File("make_config"), MakeConfigBytes(kGeneralConfigMagic, 344));
    CloseOnceAFrameRan();
    EXPECT_EQ(GameMain(m_startup), 0);
    EXPECT_EQ(ToolRuns(), 1);
    EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 1);
    // The expected value shows the test bytes in place: bytes 4 to 7 of the settings hold 04 05 06
    // 07, read with the low byte first. The settings therefore come from the file the tool made,
    // not from defaults.
    EXPECT_EQ(GetGeneralSettings().GetEntry(1), 0x07060504);
}

TEST_F(StartupTest, ObsoleteMagicEndsWithoutWindowAndExitCodeOne)
{
    // Only the magic differs from a valid file; the size is right, so nothing but the magic can
    // cause the refusal.
    WriteFileBytes(m_folder.File(kGeneralConfigName), MakeConfigBytes(kObsoleteMagic, 344));
    EXPECT_EQ(GameMain(m_startup), 1) << "the game did not run";
    // The tool is for a missing file only; an obsolete one is reported and left alone.
    EXPECT_EQ(ToolRuns(), 0);
    EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 0);
    EXPECT_EQ(m_recorder.Count("NetworkInit"), 0);
    std::vector<std::string> boxes = m_recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Configuration file is Obsolete..."), std::string::npos);
}

TEST_F(StartupTest, DamagedSettingsAreKeptAsideAndTheDefaultsPlay)
{
    std::vector<uint8_t> random(4 + sizeof(SGeneralSettings));
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The product
    // wraps at 32 bits, as unsigned arithmetic does.
    uint32_t seed = 0x2545F491u;
    for (uint8_t& b : random)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<uint8_t>(seed >> 24);
    }
    // Byte 3 is the high byte of the magic. Fixing it makes sure the random file counts as damaged
    // and not as an obsolete one, which would end the run with exit code 1.
    random[3] = 0x7F; // no date stamp
    // An empty file, one shorter than the magic, one of full size with wrong content, and the
    // first 100 bytes of that one.
    const std::vector<uint8_t> cases[] = {{}, {0x09, 0x10}, random, std::vector<uint8_t>(random.begin(), random.begin() + 100)};
    for (const std::vector<uint8_t>& bytes : cases)
    {
        SCOPED_TRACE(bytes.size());
        // The kept copy and the log of the previous case would otherwise satisfy this case's
        // checks. Removing a file that is not there is no error, so the first case passes here
        // too.
        std::filesystem::remove(m_folder.File("general.cfg.bad"));
        std::filesystem::remove(m_folder.File("Log.txt"));
        WriteFileBytes(m_folder.File(kGeneralConfigName), bytes);
        const int nWindowsBefore = m_recorder.Count("CWindowPC::Create");
        SGeneralSettings seen{};
        // Copies the settings the game is really playing with, then asks the window to close.
        m_startup.onFrame = [&seen](CMainGame&) {
            seen = GetGeneralSettings();
            PlatformPostMessage(GetWindowThread().GetWindow(), e_WmClose, 0, 0);
        };
        EXPECT_EQ(GameMain(m_startup), 0);
        EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), nWindowsBefore + 1) << "the game plays";
        for (const std::string& box : m_recorder.Boxes())
            EXPECT_EQ(box.find("Obsolete"), std::string::npos) << box;
        SGeneralSettings defaults;
        defaults.SetToolDefaults();
        for (int i = 0; i < kGeneralSettingsEntries; ++i)
            ASSERT_EQ(seen.GetEntry(i), defaults.GetEntry(i)) << "entry " << i;
        const std::string kept = ReadFileText(m_folder.File("general.cfg.bad"));
        EXPECT_EQ(kept, std::string(bytes.begin(), bytes.end())) << "the damaged file is kept as it was";
        // Read back with the game's own reader: the replacement must be a file that the next start
        // accepts.
        SGeneralSettings reread;
        EXPECT_EQ(ReadGeneralConfigFile(m_folder.File(kGeneralConfigName).c_str(), reread), e_GeneralConfigRead)
            << "the defaults are saved in its place";
        const std::string log = ReadFileText(m_folder.File("Log.txt"));
        EXPECT_NE(log.find("general.cfg is damaged: kept as general.cfg.bad, the default settings are used"),
                  std::string::npos) << log;
    }
}

TEST_F(StartupTest, OptionWithoutItsValueSaysWhatItExpectsAndEndsWithExitCodeOne)
{
    WriteValidConfig();
    // In the second case a word does follow -device, but it is another option, so it must not be
    // taken as the value.
    const struct
    {
        std::vector<std::string> args;
        const char* pLine;
    } cases[] = {
        {{"-device"}, "\"-device\" needs a value: gl, memory or auto\n"},
        {{"-device", "-w"}, "\"-device\" needs a value: gl, memory or auto\n"},
        {{"-w", "-bind"}, "\"-bind\" needs a value: a numeric local address, e.g. 127.0.0.2\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pLine);
        m_startup.args = c.args;
        // Not needed while the option is refused; if the game did start, this would end it, so the
        // test would fail instead of hanging.
        CloseOnceAFrameRan();
        ::testing::internal::CaptureStderr();
        // The result is kept and checked only after the capture has ended, so that failure
        // messages are not swallowed with the game's error output.
        const int code = GameMain(m_startup);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_NE(err.find(c.pLine), std::string::npos) << err;
        EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 0) << "nothing is started";
    }
}

TEST_F(StartupTest, MissingDataFolderEndsWithExitCodeOneNamingWhereItLooked)
{
    WriteValidConfig();
    // The other tests turn this off because their folder has no resources; with it on, the missing
    // data folder ends the start-up.
    m_startup.bRequireDefaultFont = true; // the game as players start it
    CloseOnceAFrameRan();
    ::testing::internal::CaptureStderr();
    const int code = GameMain(m_startup);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    // The temporary folder may be reached through a symbolic link, while the expected line holds
    // the resolved path, hence canonical.
    const std::string line = "The game's data folder was not found: looked for " +
                             std::filesystem::canonical(m_folder.Path()).string() + "/../Data/\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_NE(ReadFileText(m_folder.File("Log.txt")).find(line), std::string::npos);
    EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 0);
}

TEST_F(StartupTest, DirectStartOfALevelCutShortOrMissingEndsWithExitCodeOneNamingTheFile)
{
    // The run's layout: the game's folder beside "Data"; a level file cut in half, or none at all, for the
    // level the command line names or for the camp level "+camp" plays.
    const std::filesystem::path bin = m_folder.Path() / "Bin";
    const std::filesystem::path data = m_folder.Path() / "Data";
    const char kWhole[] = "<level><sector x=\"1\"/><sector x=\"2\"/><sector x=\"3\"/></level>";
    // The file is written whole and then halved, so the damage is a cut in the stored form. A
    // failed ASSERT_TRUE leaves only this lambda; the case itself runs on.
    const auto writeCut = [&](const char* szLevel) {
        const std::string level = (data / szLevel).string();
        std::filesystem::create_directories((data / szLevel).parent_path());
        ASSERT_TRUE(WriteCipheredFile(level.c_str(), kWhole, sizeof(kWhole) - 1));
        // The level is named .xml by its callers but stored under the same name with .ynm, so that
        // is the file to cut.
        const std::filesystem::path stored = (data / szLevel).replace_extension(".ynm");
        const std::string full = ReadFileText(stored.string());
        std::filesystem::resize_file(stored, full.size() / 2);
    };
    const struct
    {
        std::vector<std::string> args;
        const char* szCut;  // the level file cut in half; null: none written
        const char* szLine; // the line on the error output
        bool bInit;         // the main game object started (the camp level is found only by its load)
    } cases[] = {
        {{"+direct_start", "+level", "Raids/Cut/save.xml"}, "Raids/Cut/save.xml",
         "\"+level\": the level file ../Data/Raids/Cut/save.xml cannot be loaded (XML error", false},
        {{"+direct_start", "+level", "Raids/Gone/save.xml"}, nullptr,
         "\"+level\": the level file ../Data/Raids/Gone/save.xml cannot be read", false},
        {{"+direct_start", "+camp"}, "Raids/Camp/Camp/save.xml",
         "Raids/Camp/Camp/save.xml cannot be loaded (damaged): the direct start ends\n", true},
        {{"+direct_start", "+camp"}, nullptr,
         "Raids/Camp/Camp/save.xml cannot be loaded (missing): the direct start ends\n", true},
    };
    for (const auto& c : cases)
    {
        // Each case starts without the previous one's levels. The last case depends on it: the cut
        // camp level of the case before would make it report "damaged" instead of "missing".
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(data / "ObjetCommun" / "WldExportation"); // the levels' export folder
        WriteFileBytes((bin / kGeneralConfigName).string(), MakeConfigBytes(kGeneralConfigMagic, 344));
        if (c.szCut)
            writeCut(c.szCut);
        const int nInitsBefore = m_recorder.Count("CMainGame::Init");
        int32_t nFrames = 0;
        // The game runs in Bin, so its "../Data/" paths lead to the Data folder made beside it.
        m_startup.sWorkingFolder = bin.string();
        m_startup.args = c.args;
        // Counts the frames, and closes the game at the first one so that a wrongly started level
        // cannot keep the test running.
        m_startup.onFrame = [&nFrames](CMainGame&) {
            if (++nFrames == 1)
                PlatformPostMessage(GetWindowThread().GetWindow(), e_WmClose, 0, 0);
        };
        ::testing::internal::CaptureStderr();
        const int code = GameMain(m_startup);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1) << c.szLine << ": a level that cannot be loaded is never played";
        EXPECT_NE(err.find(c.szLine), std::string::npos) << err;
        // One line names the file (this data folder's missing meshes have their own lines).
        size_t nNaming = 0;
        // Counts each occurrence of the file name, moving on by one character after a hit, so a
        // message printed twice gives 2 and fails.
        for (size_t nAt = err.find("save.xml"); nAt != std::string::npos; nAt = err.find("save.xml", nAt + 1))
            ++nNaming;
        EXPECT_EQ(nNaming, 1u) << err;
        // A bad "+level" file is refused before the main game's Init, so the difference is 0; the
        // camp level is only looked up after it, so there it is 1.
        EXPECT_EQ(m_recorder.Count("CMainGame::Init") - nInitsBefore, c.bInit ? 1 : 0) << c.szLine;
        EXPECT_EQ(nFrames, 0) << c.szLine << ": no frame of an empty level";
    }
}

TEST_F(StartupTest, FourByteSettingsKeepStartValuesAndStartUpGoesOn)
{
    // The magic alone, with no settings bytes. Unlike the 100-byte file of the damaged cases, this
    // one is accepted.
    WriteFileBytes(m_folder.File(kGeneralConfigName), MakeConfigBytes(kGeneralConfigMagic, 0));
    // Entry 5 must read 0 in the frame, which shows that start-up resets the global settings
    // before it reads the file.
    GetGeneralSettings().SetEntry(5, 99); // left over from an earlier run
    SGeneralSettings seen{};
    m_startup.onFrame = [&seen](CMainGame& game) {
        seen = GetGeneralSettings();
        PlatformPostMessage(GetWindowThread().GetWindow(), e_WmClose, 0, 0);
    };
    EXPECT_EQ(GameMain(m_startup), 0);
    EXPECT_EQ(m_recorder.Count("CWindowPC::Create"), 1);
    // The start values are 1 for entries 0 and 1 and 0 for the others.
    for (int i = 0; i < kGeneralSettingsEntries; ++i)
        EXPECT_EQ(seen.GetEntry(i), i < 2 ? 1 : 0) << "entry " << i;
}

TEST(StartupCrash, FatalSignalWritesCrashRecordAndCopiesTheLog)
{
    CTempRunFolder folder;
    const std::string path = folder.Path().string();
    // In this style the child is a plain fork and goes on from here with the same path. The
    // "threadsafe" style would run the test again from its start and make a different folder,
    // where the checks below would not look.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares the folder made above
    // The block runs in the child, so its logging and settings changes do not reach this process.
    // The child must really die of SIGSEGV: a handler that wrote its record and then exited
    // normally would fail.
    EXPECT_EXIT(
        {
            SetDatedLogging(false);
            WriteFileBytes(path + "/general.cfg", MakeConfigBytes(kGeneralConfigMagic, 344));
            SGameStartup startup;
            startup.sWorkingFolder = path;
            startup.nShowCommand = 0;
            startup.bRequireDefaultFont = false;
            startup.onFrame = [](CMainGame&) { std::raise(SIGSEGV); };
            GameMain(startup);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The parent reads what the child left on disk, the only thing that outlives the crash.
    const std::string dump = ReadFileText(folder.File("proc.dmp"));
    EXPECT_NE(dump.find("SIGSEGV"), std::string::npos);
    EXPECT_NE(dump.find("backtrace"), std::string::npos);
    EXPECT_NE(ReadFileText(folder.File("log_dump.txt")).find("******************** Log file"), std::string::npos);
}

// The game frame's full-screen step: the settings' full screen is taken at the first frame, and the first
// keyboard's chord (a modifier held, return pressed) switches once per press.
constexpr int kStartupScanLeftAlt = 0x38;
constexpr int kStartupScanReturn = 0x1C;

TEST(GameDisplayFullScreen, SettingsFullScreenAtTheFirstFrameThenTheChordSwitchesOncePerPress)
{
    // The step looks at the first keyboard, so one left over from another test would be read in
    // place of the one made below.
    ASSERT_EQ(CKeyboardZozUre::GetCount(), 0);
    Gpu::ResetDeviceTestHooks();
    CDisplay display;
    SDisplayCreateParams p;
    p.m_Desc.m_nWidth = 32;
    p.m_Desc.m_nHeight = 32;
    p.m_Desc.m_bWindowed = false;
    ASSERT_EQ(0, display.Create(p));
    ASSERT_FALSE(display.m_pSwapChain->GetFullscreenState()); // the swap chain starts windowed

    // No keyboard yet: the first frame still takes the settings' full screen.
    UpdateDisplayFullScreen(&display);
    EXPECT_TRUE(display.m_pSwapChain->GetFullscreenState());

    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Create();
    ASSERT_NE(pKeyboard, nullptr);
    // The key arrays are indexed by key number, not by scan code, so the codes are converted
    // first.
    const int nAlt = KeyOfScanCode(kStartupScanLeftAlt), nReturn = KeyOfScanCode(kStartupScanReturn);
    // Return alone does nothing.
    pKeyboard->m_aCurrent[nReturn] = pKeyboard->m_aPressed[nReturn] = 1;
    UpdateDisplayFullScreen(&display);
    EXPECT_TRUE(display.m_pSwapChain->GetFullscreenState());
    // Alt held, return pressed: windowed; the chord held on the next frames switches no more.
    pKeyboard->m_aCurrent[nAlt] = 1;
    // The pressed mark of return is still set from the step above, so holding Alt is all that was
    // missing from the chord.
    UpdateDisplayFullScreen(&display);
    EXPECT_FALSE(display.m_pSwapChain->GetFullscreenState());
    // Clearing only the pressed mark while m_aCurrent stays set imitates a key held down: the
    // press counts on its first frame only.
    pKeyboard->m_aPressed[nReturn] = 0;
    UpdateDisplayFullScreen(&display);
    UpdateDisplayFullScreen(&display);
    EXPECT_FALSE(display.m_pSwapChain->GetFullscreenState());
    // Pressed again: full screen.
    pKeyboard->m_aPressed[nReturn] = 1;
    UpdateDisplayFullScreen(&display);
    EXPECT_TRUE(display.m_pSwapChain->GetFullscreenState());

    // A restore asked by the window (after a minimise) is taken at the next frame.
    display.SetFullScreen(false);
    // The chord is released first. Still set, it would itself switch the display to full screen
    // and hide whether the restore request works.
    pKeyboard->m_aCurrent[nAlt] = pKeyboard->m_aPressed[nReturn] = pKeyboard->m_aCurrent[nReturn] = 0;
    display.RequestFullScreenRestore();
    UpdateDisplayFullScreen(&display);
    EXPECT_TRUE(display.m_pSwapChain->GetFullscreenState());

    UpdateDisplayFullScreen(nullptr); // no display: nothing
    // Brings the keyboard count back to 0, which this test requires at its start; pKeyboard must
    // not be used after this.
    CKeyboardZozUre::DestroyAllKeyboards();
    Gpu::ResetDeviceTestHooks();
}
} // namespace
