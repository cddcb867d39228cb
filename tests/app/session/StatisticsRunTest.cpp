// Statistics, achievements and maintenance notices in the built game on the sample camp, with the Steam
// stand-in on the project's hub, in stepped game time: the player's kill of the camp's walker raises the
// walker's kill statistic and earns the sample's kill achievement once, which a new connection of the same
// user finds on the hub; announced maintenance times put the notice of the time left on the HUD's feed.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/Personnage.h"
#include "net/HubProcess.h"
#include "online/Maintenance.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"
#include "platform/SteamPC.h"
#include "platform/SteamUserStats.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace apptest;

namespace
{
constexpr uint64_t kRunUser = 76561198000000777ull;
constexpr int32_t kHumanoidKills = 4;       // the sample's kill achievement
constexpr int32_t kStalkerKillStatistic = 103; // the walker's category

CGameEntity_Character* FindWalker()
{
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() >= kNpcEntityTypeBase)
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
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    startup.args.push_back("-steamhub");
    startup.args.push_back("127.0.0.1:" + std::to_string(hub.GetPort()));
    startup.args.push_back("-steamuser");
    startup.args.push_back(std::to_string(kRunUser));
    CSteppedTimeSource clock(1.0 / 30.0);

    CTrophy::Clear();
    CStatsSteam::Get().Clear();
    const int32_t nAwardsBefore = CTrophy::GetPlatformAwards();
    int32_t nInPlay = 0, nKilledAt = -1, nAnnouncedAt = -1;
    int32_t nKillsSeen = 0, nAwardsSeen = 0;
    bool bUnlocked = false, bNoticeShown = false;
    float fStartSeen = 0.0f;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        if (game.GetFrameCount() >= 3000)
            game.RequestQuit();
        CloseTutorial();
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0 && game.GetState() == IMainGameValues::e_StatePlay))
            return;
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
        if (nKilledAt >= 0 && nInPlay == nKilledAt + 10)
        {
            nKillsSeen = CStatsSteam::Get().GetInt(kStalkerKillStatistic);
            bUnlocked = CTrophy::IsUnlocked(kHumanoidKills);
            nAwardsSeen = CTrophy::GetPlatformAwards() - nAwardsBefore;
            // The cloud-save client's announcement: an hour until the start, two until the end.
            CMaintenance::Get().SendTimes(3600.0f, 7200.0f);
            nAnnouncedAt = nInPlay;
        }
        if (nAnnouncedAt >= 0 && nInPlay == nAnnouncedAt + 5)
        {
            fStartSeen = CMaintenance::Get().GetTimeToStart();
            const CHUDNotifications* pFeed = CHUDNotifications::Get();
            for (int32_t i = 0; pFeed && i < CHUDNotifications::kRecordCount; ++i)
                bNoticeShown = bNoticeShown || (pFeed->GetRecord(i).m_bActive && pFeed->GetRecord(i).m_szText[0] != 0);
            game.RequestQuit();
        }
    };
    ASSERT_EQ(run.Play(), 0);
    ASSERT_GE(nKilledAt, 0) << "the walker was never killed (" << nInPlay << " frames in play)";
    EXPECT_EQ(nKillsSeen, 1);
    EXPECT_TRUE(bUnlocked);
    EXPECT_EQ(nAwardsSeen, 1) << "awarded on the platform once";
    EXPECT_TRUE(bNoticeShown) << "the maintenance notice on the HUD's feed";
    EXPECT_LT(fStartSeen, 3600.0f);
    EXPECT_GT(fStartSeen, 3599.0f);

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
