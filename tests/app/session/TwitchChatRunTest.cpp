// A streamer's chat plays in the built game on the sample camp, in stepped game time. The options file holds
// the account token with the automatic connection on, a 10 s poll interval and vote, the potion poll turned
// off, and the servers: a local ngircd whose password is "oauth:<token>" and the cloud-save test service
// answering the Twitch user call over HTTPS with its throw-away CA. The bot checks the token, joins
// "#streamer", counts down to the poll on the HUD's notice feed and starts the walker poll; a viewer on a
// second connection votes "#walker", the poll column is drawn, and when the vote ends the walker joins the
// camp near the player, named after the viewer, under the result banner. Pictures of the column and of the
// banner are saved; no log holds the token.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/render/device/Display.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/Personnage.h"
#include "online/CloudSaveServer.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCBot.h"
#include "online/chat/IRCPoll.h"
#include "online/chat/IRCPollDisplay.h"
#include "online/chat/TwitchManager.h"
#include "online/chat/TwitchShell.h"
#include "platform/render/GpuDevice.h"
#include "support/NgircdServer.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"
#include "ui/hud/HudQuestTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace apptest;

namespace twitchchatrun
{
namespace fs = std::filesystem;

constexpr const char* kToken = "run-t0ken-of-the-streamer-5150";
constexpr const char* kLogin = "streamer";
constexpr int32_t kWidth = 640, kHeight = 360;
constexpr int32_t kPollInterval = 10; // seconds
constexpr int32_t kVoteTime = 10;     // seconds

// The walkers active in the level and where they stand.
std::set<CGameEntity_Character*> ActiveNpcs()
{
    std::set<CGameEntity_Character*> npcs;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst)
            npcs.insert(p);
    return npcs;
}

// The number of pixels under a design rectangle whose colour passes the test (red, green, blue 0..255).
template <typename FTest>
int32_t PixelsWhere(const std::vector<uint32_t>& texels, float x, float y, float w, float h, FTest test)
{
    const int32_t x0 = std::max(0, int32_t(x / 1920.0f * kWidth)), x1 = std::min(kWidth, int32_t((x + w) / 1920.0f * kWidth));
    const int32_t y0 = std::max(0, int32_t(y / 1080.0f * kHeight)), y1 = std::min(kHeight, int32_t((y + h) / 1080.0f * kHeight));
    int32_t n = 0;
    for (int32_t py = y0; py < y1; ++py)
        for (int32_t px = x0; px < x1; ++px)
        {
            const uint32_t t = texels[size_t(py) * kWidth + size_t(px)];
            n += test(int32_t(t & 0xFF), int32_t((t >> 8) & 0xFF), int32_t((t >> 16) & 0xFF)) ? 1 : 0;
        }
    return n;
}

// The walker choice's icon (a red figure) and the gauge's title colour, as the frame shows them: red well
// over green and blue; orange-gold.
bool IsIconRed(int32_t r, int32_t g, int32_t b)
{
    return r >= 160 && g < r / 2 && b < r / 2;
}
bool IsGaugeGold(int32_t r, int32_t g, int32_t b)
{
    return r >= 150 && g >= r / 2 && g < r && b < g / 2;
}

// The glyphs of an active notice of the HUD's feed that ends with " <seconds>", for seconds from 1 to the interval:
// the countdown's seconds, or 0 when no notice shows one.
int32_t CountdownOnTheFeed()
{
    const CHUDNotifications* pFeed = CHUDNotifications::Get();
    for (int32_t i = 0; pFeed && i < CHUDNotifications::kRecordCount; ++i)
    {
        const CHUDNotifications::SNotification& record = pFeed->GetRecord(i);
        if (!record.m_bActive)
            continue;
        int32_t nLength = 0;
        while (nLength < CHUDNotifications::kTextCapacity && record.m_szText[nLength] != kGlyphEnd)
            ++nLength;
        for (int32_t nSeconds = 1; nSeconds <= kPollInterval; ++nSeconds)
        {
            GlyphCode aTail[16] = {};
            const int32_t nTail = TextToGlyphs(aTail, (" " + std::to_string(nSeconds)).c_str(), 16);
            if (nTail > 0 && nLength > nTail &&
                std::equal(aTail, aTail + nTail, record.m_szText + nLength - nTail))
                return nSeconds;
        }
    }
    return 0;
}
} // namespace twitchchatrun

namespace tcr = twitchchatrun;
namespace fs = std::filesystem;

TEST(TwitchChatRun, ViewersVoteAWalkerIntoTheCampNearThePlayer)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, tcr::kWidth, tcr::kHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    const fs::path testFolder = fs::current_path();

    // The Twitch API's stand-in and the chat server.
    fs::create_directories(root / "Cloud");
    fs::create_directories(root / "Chat");
    CCloudSaveServer api((root / "Cloud").string(), true);
    ASSERT_TRUE(api.IsRunning());
    ASSERT_EQ(api.Control("/control/state", std::string("{\"twitchUsers\": {\"") + tcr::kToken +
                                                "\": {\"_id\": 77, \"name\": \"" + tcr::kLogin +
                                                "\", \"display_name\": \"Streamer\"}}}"),
              200);
    testsupport::CNgircdServer chat((root / "Chat").string(), std::string("oauth:") + tcr::kToken);
    ASSERT_TRUE(chat.Start()) << "ngircd must be installed (scripts/setup)";

    // The player's options as the Twitch screens and a server's owner leave them.
    fs::create_directories(root / "Data" / "Save");
    {
        std::ofstream options(root / "Data" / "Save" / "options.xml");
        options << "<options Interacrions_OAuth=\"" << tcr::kToken << "\" Interacrions_Autoconnect=\"1\""
                << " Interacrions_Notification=\"1\" Interacrions_TimeInterval=\"" << tcr::kPollInterval << "\""
                << " Interacrions_TimePoll=\"" << tcr::kVoteTime << "\"/>\n"
                << "<Interactions><POLL_POTION>0</POLL_POTION></Interactions>\n"
                << "<TwitchServers ChatHost=\"127.0.0.1\" ChatPort=\"" << chat.Port() << "\" ApiHost=\"127.0.0.1:"
                << api.Port() << "\" ApiCertificate=\"" << api.CaFile() << "\"/>\n";
    }

    testsupport::CRawIrcClient viewer;
    // The steps: 0 waiting for the channel, 1 waiting for the poll, 2 the vote counted, 3 the poll over,
    // 4 the banner's picture taken.
    int32_t nStep = 0;
    int64_t nPollStartFrame = -1, nEndFrame = -1;
    std::set<int32_t> countdown;
    std::set<CGameEntity_Character*> npcsBefore;
    std::vector<uint32_t> before, column, banner;
    float aPlayer[3] = {}, aSpawned[3] = {};
    bool bSpawned = false, bViewerIn = false, bDrawGate = false;
    float fColumnTop = -1.0f, fHudBottom = -1.0f; // the HUD's bottom: -1 when neither 27 nor 28 shows
    std::string sStack;
    std::string sPollName;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(400);
    const auto Picture = [&](const char* szName, std::vector<uint32_t>* pImage) {
        const CDisplay* pDisplay = GetDisplay();
        if (pDisplay)
            pDisplay->SaveLastFramePng((root / "Bin" / szName).string().c_str());
        if (pDisplay && pDisplay->m_pSwapChain)
            *pImage = pDisplay->m_pSwapChain->GetFrameImage();
    };
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        // The servers are real sockets: a bounded wall-clock wait only ends a run whose servers never answer.
        if (game.GetFrameCount() >= 20000 || std::chrono::steady_clock::now() > deadline)
            game.RequestQuit();
        CloseTutorial();
        if (nStep <= 2)
            PutNpcsOnThePlayersTeam(); // the camp's own walkers leave the player alone until the chat's comes
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0 && game.GetState() == IMainGameValues::e_StatePlay))
            return;
        CTwitchManager& twitch = CTwitchManager::Get();
        if (const int32_t nSeconds = tcr::CountdownOnTheFeed())
            countdown.insert(nSeconds);
        CIRCPoll* pPoll = nullptr;
        for (int32_t i = 0; i < twitch.GetPool().Count(); ++i)
            if (!twitch.GetPool().Get(i)->IsIdle())
                pPoll = dynamic_cast<CIRCPoll*>(twitch.GetPool().Get(i));
        switch (nStep)
        {
        case 0:
            if (twitch.GetState() != CTwitchManager::e_InChannel)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the sockets' answers
                return;
            }
            bViewerIn = viewer.Connect(chat.Port(), std::string("oauth:") + tcr::kToken, "viewer1") &&
                        viewer.Join("#streamer");
            Picture("TwitchBefore.png", &before);
            npcsBefore = tcr::ActiveNpcs();
            nStep = bViewerIn ? 1 : 5;
            break;
        case 1:
            if (twitch.GetBot().CountRunning(CIRCAction::ECategory::Schedule) == 0 || !pPoll)
                return;
            nPollStartFrame = int64_t(game.GetFrameCount());
            sPollName = pPoll->GetName();
            viewer.Say("#streamer", "#walker");
            nStep = 2;
            break;
        case 2:
            if (pPoll && pPoll->GetChoice(0).fVotes < 1.0f)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the vote on its way
                return;
            }
            if (int64_t(game.GetFrameCount()) < nPollStartFrame + 30)
                return; // the column slides in over 0.2 s
            bDrawGate = GetTwitchShell().CanDrawPolls();
            if (CEIHM_MenuList* pMenus = GetMenuList())
                for (int32_t i = 0; i < pMenus->GetStackDepth(); ++i)
                {
                    const auto* pMenu = dynamic_cast<const CGameMenu*>(pMenus->GetMenu(pMenus->GetStackEntry(i)));
                    sStack += std::to_string(pMenus->GetStackEntry(i)) + (pMenu && pMenu->IsBlocking() ? "b " : " ");
                }
            Picture("TwitchPoll.png", &column);
            // Where the column starts: under the camp's objectives or the quest tracker when they show.
            fColumnTop = GetTwitchShell().GetPollColumnTop();
            if (const CEIHM_MenuList* pMenus = GetMenuList())
            {
                if (pMenus->IsMenuInStack(CHUDQuestTracker::kMenuIndex) && CHUDQuestTracker::Get())
                    fHudBottom = CHUDQuestTracker::Get()->GetBottom();
                if (pMenus->IsMenuInStack(CMenuCampObjectives::kMenuIndex) && CMenuCampObjectives::Get())
                    fHudBottom = CMenuCampObjectives::Get()->GetListBottom();
            }
            nStep = 3;
            break;
        case 3:
            if (twitch.GetBot().CountRunning(CIRCAction::ECategory::Schedule) > 0)
                return;
            if (nEndFrame < 0)
            {
                nEndFrame = int64_t(game.GetFrameCount());
                for (CGameEntity_Character* p : tcr::ActiveNpcs())
                    if (!npcsBefore.count(p))
                    {
                        p->GetPosition(aSpawned);
                        bSpawned = true;
                    }
                if (CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer())
                    pPlayer->GetPosition(aPlayer);
            }
            if (int64_t(game.GetFrameCount()) < nEndFrame + 30)
                return; // the banner pops, then holds
            Picture("TwitchBanner.png", &banner);
            nStep = 4;
            game.RequestQuit();
            break;
        default:
            game.RequestQuit();
            break;
        }
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    const std::string sLog = testsupport::ReadFileText((root / "Bin" / "Log.txt").string());
    const std::string sIrcLog = testsupport::ReadFileText((root / "Bin" / "irc.log").string());
    // The pictures stay beside the test's run for whoever looks at them.
    for (const char* szName : {"TwitchBefore.png", "TwitchPoll.png", "TwitchBanner.png", "Log.txt"})
        if (fs::exists(root / "Bin" / szName))
            fs::copy_file(root / "Bin" / szName, testFolder / szName, fs::copy_options::overwrite_existing);
    ASSERT_GE(nStep, 1) << "the bot never joined the channel\n" << sLog;
    ASSERT_TRUE(bViewerIn) << "the viewer could not join #streamer";
    ASSERT_GE(nStep, 2) << "no poll started\n" << sLog;
    ASSERT_GE(nStep, 4) << "the poll never ended (step " << nStep << ")\n" << sLog;
    EXPECT_EQ(sPollName, "POLL_WALKERS");

    // The countdown: the interval's first notice, then more on the way.
    ASSERT_FALSE(countdown.empty());
    EXPECT_EQ(*countdown.rbegin(), tcr::kPollInterval);
    EXPECT_GE(countdown.size(), 2u);

    // The walker in the camp, near the player.
    ASSERT_TRUE(bSpawned) << sLog;
    const float fDistance = std::hypot(aSpawned[0] - aPlayer[0], aSpawned[2] - aPlayer[2]);
    EXPECT_LT(fDistance, 3000.0f);
    RecordProperty("SpawnDistance", std::to_string(fDistance));

    // The column's gauge in the title's colour at the right, where the frame before showed none; the banner's
    // icon in the walker choice's tint in the middle below the centre line.
    EXPECT_TRUE(bDrawGate) << "the polls are drawn in play with no menu over the screen; menus: " << sStack;
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(column.empty());
    ASSERT_FALSE(banner.empty());
    // The column starts 30 under the camp's objectives (or the tracker), 200 at the highest: the gauge's
    // frame starts 2 above it, and the column's background (the title's band) ends in a gold line.
    ASSERT_GT(fHudBottom, 0.0f) << "the camp shows its objectives";
    EXPECT_FLOAT_EQ(fColumnTop, fHudBottom + 30.0f);
    const float fTop = std::max(200.0f, fColumnTop);
    int32_t nGaugeTopRow = -1;
    for (int32_t py = 0; py < tcr::kHeight && nGaugeTopRow < 0; ++py)
        if (tcr::PixelsWhere(column, 1878.0f, float(py) * 1080.0f / tcr::kHeight, 12.0f, 1080.0f / tcr::kHeight,
                             tcr::IsGaugeGold) > 0)
            nGaugeTopRow = py;
    EXPECT_NEAR(float(nGaugeTopRow) * 1080.0f / tcr::kHeight, fTop - 2.0f, 7.0f) << "the gauge's top";
    const int32_t nFootBefore = tcr::PixelsWhere(before, 1770.0f, fTop + 54.0f, 90.0f, 14.0f, tcr::IsGaugeGold);
    const int32_t nFoot = tcr::PixelsWhere(column, 1770.0f, fTop + 54.0f, 90.0f, 14.0f, tcr::IsGaugeGold);
    EXPECT_GT(nFoot, nFootBefore + 20) << "the column background's foot: " << nFoot << " gold pixels, "
                                       << nFootBefore << " before";
    const int32_t nGaugeBefore = tcr::PixelsWhere(before, 1870.0f, 60.0f, 30.0f, 400.0f, tcr::IsGaugeGold);
    const int32_t nGauge = tcr::PixelsWhere(column, 1870.0f, 60.0f, 30.0f, 400.0f, tcr::IsGaugeGold);
    EXPECT_GT(nGauge, nGaugeBefore + 20) << nGauge << " gauge pixels, " << nGaugeBefore << " before";
    // The walker choice's icon in the column, then in the banner under the centre line.
    const int32_t nIconBefore = tcr::PixelsWhere(before, 1700.0f, 84.0f, 170.0f, 500.0f, tcr::IsIconRed);
    const int32_t nIcon = tcr::PixelsWhere(column, 1700.0f, 84.0f, 170.0f, 500.0f, tcr::IsIconRed);
    EXPECT_GT(nIcon, nIconBefore + 20) << nIcon << " icon pixels in the column, " << nIconBefore << " before";
    const int32_t nBannerBefore = tcr::PixelsWhere(before, 600.0f, 600.0f, 720.0f, 400.0f, tcr::IsIconRed);
    const int32_t nBanner = tcr::PixelsWhere(banner, 600.0f, 600.0f, 720.0f, 400.0f, tcr::IsIconRed);
    EXPECT_GT(nBanner, nBannerBefore + 20) << nBanner << " icon pixels in the banner, " << nBannerBefore << " before";
    const int32_t nBannerInColumnFrame = tcr::PixelsWhere(column, 600.0f, 600.0f, 720.0f, 400.0f, tcr::IsIconRed);
    EXPECT_LT(nBannerInColumnFrame, 20) << "no banner while the vote runs";

    EXPECT_NE(sLog.find("Twitch: in the chat channel #streamer"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("Chat poll POLL_WALKERS: choice #walker applied with 1 voters"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("CSpawnEffect:: spawn:"), std::string::npos) << sLog;
    EXPECT_EQ(sLog.find(tcr::kToken), std::string::npos) << "the token never reaches the game's log";
    // Nor any other file the game wrote beside the program: its other logs and the chat's log (the chat's
    // session keeps the log it opened in the process's first game, so a run after other games finds none).
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "Bin"))
    {
        if (entry.is_regular_file() && entry.path().extension() != ".png" && entry.path().filename() != "rookfield")
        {
            EXPECT_EQ(testsupport::ReadFileText(entry.path().string()).find(tcr::kToken), std::string::npos)
                << entry.path();
        }
    }
    if (!sIrcLog.empty())
    {
        EXPECT_NE(sIrcLog.find("CSession :: Connect: 127.0.0.1:"), std::string::npos) << sIrcLog;
    }
}
