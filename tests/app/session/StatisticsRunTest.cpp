// Statistics, achievements and maintenance notices in the built game on the sample camp, with the Steam
// stand-in on the project's hub, in stepped game time: the player's kill of the camp's walker raises the
// walker's kill statistic and earns the sample's kill achievement once, which a new connection of the same
// user finds on the hub; the cloud-save service's answer to the game's probe announces a maintenance, whose
// notice of the time left the HUD's feed draws in the frame (Maintenance.png).
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/startup/GameMain.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/Personnage.h"
#include "engine/render/device/Display.h"
#include "net/HubProcess.h"
#include "online/CloudSaveServer.h"
#include "online/account/LevelKinds.h"
#include "online/http/HttpHelper.h"
#include "online/http/Maintenance.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamUserStats.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
constexpr uint64_t kRunUser = 76561198000000777ull;
constexpr int32_t kHumanoidKills = 4;       // the sample's kill achievement
constexpr int32_t kStalkerKillStatistic = 103; // the walker's category
constexpr int32_t kWidth = 320, kHeight = 180;

// The pixels of the feed's area (the newest notice's box from the left edge, design units) in the text's
// grey (its colour is 0x80 a channel, which the memory device keeps as 128; the small text's edges are
// darker).
int32_t FeedTextPixels(const std::vector<uint32_t>& texels)
{
    if (texels.size() != size_t(kWidth) * size_t(kHeight))
        return -1;
    const int32_t x1 = int32_t(900.0f / 1920.0f * kWidth);
    const int32_t y0 = int32_t(600.0f / 1080.0f * kHeight), y1 = int32_t(760.0f / 1080.0f * kHeight);
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < x1; ++x)
        {
            const uint32_t t = texels[size_t(y) * kWidth + size_t(x)];
            const int32_t r = int32_t(t & 0xFF), g = int32_t((t >> 8) & 0xFF), b = int32_t((t >> 16) & 0xFF);
            n += r >= 50 && std::abs(r - g) < 20 && std::abs(r - b) < 20 ? 1 : 0;
        }
    return n;
}

bool IsNoticeOnTheFeed()
{
    const CHUDNotifications* pFeed = CHUDNotifications::Get();
    for (int32_t i = 0; pFeed && i < CHUDNotifications::kRecordCount; ++i)
        if (pFeed->GetRecord(i).m_bActive && pFeed->GetRecord(i).m_szText[0] != 0)
            return true;
    return false;
}

CGameEntity_Character* FindWalker()
{
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst)
            return p;
    return nullptr;
}
} // namespace

TEST(StatisticsRun, AKillEarnsTheSampleAchievementOnceAndMaintenanceShowsOnTheHud)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    testsupport::CTempRunFolder hubFolder;
    nettest::CHubProcess hub(hubFolder);
    ASSERT_NE(hub.GetPort(), 0);
    CSampleCampRun run(szData, kWidth, kHeight);
    ASSERT_TRUE(run.IsReady());
    // The cloud-save service the game probes, with its CA in the data folder and its address beside the
    // program.
    namespace fs = std::filesystem;
    fs::create_directories(run.Root() / "Cloud");
    CCloudSaveServer server((run.Root() / "Cloud").string(), true);
    ASSERT_TRUE(server.IsRunning());
    fs::copy_file(server.CaFile(), run.Root() / "Data" / "root.crt", fs::copy_options::overwrite_existing);
    {
        std::ofstream access(run.Root() / "Bin" / "accesspoint.txt");
        access << "127.0.0.1\n" << server.Port() << "\n";
    }
    SGameStartup& startup = run.Startup();
    startup.args.push_back("-steamhub");
    startup.args.push_back("127.0.0.1:" + std::to_string(hub.GetPort()));
    startup.args.push_back("-steamuser");
    startup.args.push_back(std::to_string(kRunUser));

    CTrophy::Clear();
    CStatsSteam::Get().Clear();
    const int32_t nAwardsBefore = CTrophy::GetPlatformAwards();
    int32_t nInPlay = 0, nKilledAt = -1, nAnnouncedAt = -1, nShownAt = -1;
    int32_t nKillsSeen = 0, nAwardsSeen = 0;
    bool bUnlocked = false, bAnnounced = false;
    float fStartSeen = 0.0f;
    std::vector<uint32_t> before, shown;
    CRunFramePreamble preamble({.bCloseTutorial = true, .nLevelKind = e_LevelKind_Editor});
    run.SetFrameHook(1.0 / 30.0, 3000, [&](CMainGame& game) {
        if (!preamble.Step(game))
            return;
        CGameSession* pSession = CGameSession::Get();
        ++nInPlay;
        if (nKilledAt < 0 && nInPlay >= 30 && CStatsSteam::Get().HasReceived())
        {
            CGameEntity_Character* pWalker = FindWalker();
            if (!pWalker)
                return;
            // A deadly blow from the player.
            HitInfo hit;
            hit.m_nAttackerId = pSession->GetFirstLocalPlayerNetworkId();
            hit.m_nHitKind = uint8_t(e_HitKind_Melee);
            hit.m_fDamage = 1.0e6f;
            uint8_t aBytes[kHitInfoPayloadBytes];
            ASSERT_EQ(hit.Pack(aBytes, kHitInfoPayloadBytes), int32_t(kHitInfoPayloadBytes));
            pWalker->ProcessNetworkEvent(uint16_t(kNetEventHit), aBytes, int32_t(kHitInfoPayloadBytes));
            nKilledAt = nInPlay;
        }
        const CDisplay* pDisplay = game.GetDisplay();
        if (nKilledAt >= 0 && nInPlay == nKilledAt + 10)
        {
            nKillsSeen = CStatsSteam::Get().GetInt(kStalkerKillStatistic);
            bUnlocked = CTrophy::IsUnlocked(kHumanoidKills);
            nAwardsSeen = CTrophy::GetPlatformAwards() - nAwardsBefore;
            // The service's next answer to the game's probe announces a maintenance: an hour until the
            // start, two until the end.
            if (pDisplay && pDisplay->m_pSwapChain)
                before = pDisplay->m_pSwapChain->GetFrameImage();
            bAnnounced = server.Control("/control/inject", R"([{"match": "/token", "maintenance": [3600, 7200]}])") ==
                             200 &&
                         HTTPHelper::ProbeService();
            nAnnouncedAt = nInPlay;
        }
        if (nAnnouncedAt >= 0 && nShownAt < 0 && IsNoticeOnTheFeed())
            nShownAt = nInPlay;
        // Once slid in, its picture.
        if (nShownAt >= 0 && nInPlay == nShownAt + 12)
        {
            fStartSeen = CMaintenance::Get().GetTimeToStart();
            if (pDisplay && pDisplay->m_pSwapChain)
                shown = pDisplay->m_pSwapChain->GetFrameImage();
            if (pDisplay)
                pDisplay->SaveLastFramePng("Maintenance.png");
            game.RequestQuit();
        }
    });
    ASSERT_EQ(run.Play(), 0);
    ASSERT_GE(nKilledAt, 0) << "the walker was never killed (" << nInPlay << " frames in play)";
    EXPECT_EQ(nKillsSeen, 1);
    EXPECT_TRUE(bUnlocked);
    EXPECT_EQ(nAwardsSeen, 1) << "awarded on the platform once";
    ASSERT_TRUE(bAnnounced);
    ASSERT_GE(nShownAt, 0) << "the maintenance notice never reached the HUD's feed";
    // The countdown runs from the announced hour (the answer came some frames after the probe).
    EXPECT_LT(fStartSeen, 3600.0f);
    EXPECT_GT(fStartSeen, 3500.0f);
    const int32_t nBefore = FeedTextPixels(before), nShown = FeedTextPixels(shown);
    ASSERT_GE(nBefore, 0);
    EXPECT_GT(nShown, nBefore + 20) << nShown << " text pixels in the feed's area, " << nBefore << " before";

    // The same user's next connection finds the kill and the achievement on the hub.
    ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", hub.GetPort(), kRunUser));
    ASSERT_TRUE(SteamApiInit());
    ASSERT_TRUE(SteamRequestCurrentStats());
    bool bAchieved = false;
    int32_t nStored = 0;
    EXPECT_TRUE(testwait::WaitUntil([&] {
        SteamApiRunCallbacks();
        return SteamGetStatInt("new_NbKill_Stalker", &nStored) && nStored == 1 &&
               SteamGetAchievement("ID_Kill_X_Humanoid_Zombies", &bAchieved) && bAchieved;
    }));
    SteamApiShutdown();
    CMaintenance::Get().Reset();
    CTrophy::Clear();
    CStatsSteam::Get().Clear();
}
