// The game session's calls into the save manager, the platform statistics and the trophies, through the
// shell the main game installs.
#include "app/MainGame.h"
#include "game/data/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataWriter.h"
#include "game/data/GameDataXML.h"
#include "game/data/QuestRecords.h"
#include "game/data/StringId.h"
#include "game/entities/GameSession.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/levels/GameLevel.h"
#include "game/levels/HeatMaps.h"
#include "tests/game/entities/EntityFixture.h"
#include "online/AchievementProgress.h"
#include "online/SaveXMLManager.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"
#include "ui/framework/MenuList.h"
#include "ui/frontend/MenuConnectSession.h"
#include "ui/hud/MenuHud.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kOutsidePlayStatistic = 143; // the play time outside the levels of play, in hours

TEST(SessionShell, SessionUpdatesReachTheSaveManagerAndThePlayTimeStatistics)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    const bool bHadSession = CGameSession::Get() != nullptr;
    CGameSession* pSession = bHadSession ? CGameSession::Get() : CGameSession::Create();
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    CStatsSteam& stats = CStatsSteam::Get();
    const int32_t nFrameSteps = saves.m_nFrameSteps;
    const float fHours = stats.GetFloatValue(kOutsidePlayStatistic);

    // Outside a level of play (no main game: level kind 0) six seconds pass in one update: the save
    // manager takes its frame step and the play time goes to its statistic in hours.
    pSession->Update(6.0f);
    EXPECT_EQ(saves.m_nFrameSteps, nFrameSteps + 1);
    EXPECT_NEAR(stats.GetFloatValue(kOutsidePlayStatistic) - fHours, 6.0f / 3600.0f, 1e-6f);
    pSession->Update(1.0f);
    EXPECT_EQ(saves.m_nFrameSteps, nFrameSteps + 2);
    EXPECT_NEAR(stats.GetFloatValue(kOutsidePlayStatistic) - fHours, 6.0f / 3600.0f, 1e-6f) << "not yet 5 s";

    stats.AddFloat(kOutsidePlayStatistic, fHours - stats.GetFloatValue(kOutsidePlayStatistic));
    if (!bHadSession)
        CGameSession::Destroy();
    CGameSession::SetShell(pPreviousShell);
}

// New players do not join while the party moves: while the connection screen is stacked or the first
// player's HUD counts the return to the camp down.
TEST(SessionShell, TheFirstHudsReturnCountdownHoldsThePadJoins)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    CEIHM_MenuList menus;
    SetMenuList(&menus);
    const ISessionShell& shell = CGameSession::GetShell();
    EXPECT_FALSE(shell.IsConnectingOrHudBlocked());
    CMenu_HUD* pSecond = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex + 1);
    pSecond->StartReturnCountdown(CMenu_HUD::kReturnFailed);
    EXPECT_FALSE(shell.IsConnectingOrHudBlocked()) << "only the first player's HUD holds them";
    pSecond->Open();
    CMenu_HUD* pFirst = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex);
    pFirst->StartReturnCountdown(CMenu_HUD::kReturnNpcDied);
    EXPECT_TRUE(shell.IsConnectingOrHudBlocked());
    pFirst->Open();
    EXPECT_FALSE(shell.IsConnectingOrHudBlocked());
    menus.PushMenu(CMenuConnectSession::kMenuIndex, 0, 0);
    EXPECT_TRUE(shell.IsConnectingOrHudBlocked());
    SetMenuList(pPreviousMenus);
    CGameSession::SetShell(pPreviousShell);
}

TEST(SessionShell, NamedStatisticsAndTrophiesReachThePlatformServices)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    ISessionShell& shell = CGameSession::GetShell();
    CStatsSteam& stats = CStatsSteam::Get();
    const struct
    {
        const char* pName;
        int32_t nId; // -1: counted nowhere
    } cases[] = {{"new_NbKillWithTraps", 169}, {"new_NbKillWithBomberExplos", 171}, {"new_NbKillWithNothing", -1},
                 {"", -1}, {nullptr, -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CStatsSteam::FindStatistic(c.pName), c.nId) << (c.pName ? c.pName : "null");
        if (c.nId < 0)
        {
            shell.IncrementStatistic(c.pName); // logged, nothing counted, no crash
            continue;
        }
        const int32_t nBefore = stats.GetValue(c.nId);
        shell.IncrementStatistic(c.pName);
        shell.IncrementStatistic(c.pName);
        EXPECT_EQ(stats.GetValue(c.nId), nBefore + 2) << c.pName;
        stats.AddInt(c.nId, -2);
    }
    stats.AddFloat(-1, 5.0f);
    EXPECT_EQ(stats.GetFloatValue(-1), 0.0f) << "no statistic has a negative number";

    ASSERT_FALSE(CTrophy::IsUnlocked(45));
    shell.TriggerTrophy(45);
    EXPECT_TRUE(CTrophy::IsUnlocked(45));
    CTrophy::Clear();
    CGameSession::SetShell(pPreviousShell);
}

// What the inventories report: an item obtained goes to the achievement record, which keeps only the
// plants its achievement counts; an invalid inventory clears the save manager's success flag.
class CPlantInfo : public IAchievementGameData
{
public:
    int32_t GetInfoEntryCount(int32_t nInfo) const override
    {
        return nInfo == CAchievementProgress::e_Achievement_Plants ? 1 : 0;
    }
    uint32_t GetInfoEntryId(int32_t nInfo, int32_t) const override
    {
        return nInfo == CAchievementProgress::e_Achievement_Plants ? kMint : 0;
    }
    static constexpr uint32_t kMint = 0x4D494E54;
};

TEST(SessionShell, ObtainedItemsReachTheAchievementRecordAndAnInvalidSaveFails)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    CPlantInfo plants;
    IAchievementGameData* pPreviousData = CAchievementProgress::SetGameData(&plants);
    CAchievementProgress& progress = CAchievementProgress::Get();
    progress.Reset();
    ISessionShell& shell = CGameSession::GetShell();
    shell.AddObtainedItem(0x53544F4E); // not a plant
    EXPECT_EQ(progress.GetPlantCount(), 0);
    shell.AddObtainedItem(CPlantInfo::kMint);
    shell.AddObtainedItem(CPlantInfo::kMint);
    EXPECT_EQ(progress.GetPlantCount(), 1);
    EXPECT_TRUE(progress.HasPlant(CPlantInfo::kMint));

    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    const bool bSucceeded = saves.HasSaveSucceeded();
    saves.SetSaveSucceeded(true);
    shell.FailSaveInProgress();
    EXPECT_FALSE(saves.HasSaveSucceeded());

    saves.SetSaveSucceeded(bSucceeded);
    progress.Reset();
    CAchievementProgress::SetGameData(pPreviousData);
    CGameSession::SetShell(pPreviousShell);
}

// At the spawn the raid's quest reaches the level's quest tracker, which starts tracking it.
class SessionShellQuestTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kTrackerId = 10000;
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0); // the host
        m_pPreviousShell = CGameSession::SetShell(nullptr);
        InstallSessionShell();
        m_pData = std::make_unique<CGameDataXML>();
        SQuestRecord quest(HashStringId("QUEST_ID_RAID"), false, -1);
        quest.nObjectiveCount = 1;
        quest.aObjectives[0].nKind = e_QuestDestroy;
        quest.aObjectives[0].nTargetId = 9;
        quest.aObjectives[0].nCount = 1;
        ASSERT_GE(m_pData->AddQuest(quest), 0);
    }
    void TearDown() override
    {
        CGameSession::SetShell(m_pPreviousShell);
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
        m_pTracker.reset();
    }
    void AddTracker()
    {
        m_pTracker = std::make_unique<CGameEntity_QuestTracker>();
        m_pPool->AddEntity(m_pTracker.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kTrackerId, kQuestTrackerEntityType);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kQuestTrackerEntityType, kTrackerId), m_pTracker.get());
    }
    ISessionShell* m_pPreviousShell = nullptr;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CGameEntity_QuestTracker> m_pTracker;
};

TEST_F(SessionShellQuestTest, TheSpawnsQuestStartsOnTheActiveQuestTracker)
{
    const int32_t nQuest = static_cast<int32_t>(HashStringId("QUEST_ID_RAID"));
    CGameSession::GetShell().SendQuestToTracker(nQuest); // no tracker in the level: nothing happens

    AddTracker();
    const SQuestTrackerState& state = m_pTracker->GetTracker()->GetState();
    ASSERT_EQ(state.nQuestId, 0);
    CGameSession::GetShell().SendQuestToTracker(nQuest);
    EXPECT_EQ(state.nQuestId, nQuest);
    EXPECT_EQ(state.nQuestState, e_QuestStateRunning);
}

// A spawn in a sector whose underground map holds more than 6 makes the base's sound environment the
// level's default one.
TEST(SessionShell, AnUndergroundSpawnTakesTheBasesSoundEnvironment)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    datatest::CTempFolder folder("shell_underground");
    CGameDataXML data;
    SWorldDescriptionData world;
    for (int i = 0; i < e_CurveCount; ++i)
        world.aCurves[i] = GlobalCurve{1.0f, 1.0f, 1.0f};
    world.difficulties.resize(1);
    world.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", "", "", 1.0f, -1, -1, {}},
                               {"SOUND_ENVIRONMENT_BASE", "", "", 1.0f, -1, -1, {}}};
    const std::string sWorld = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(sWorld.c_str(), world));
    ASSERT_TRUE(data.LoadWorldDescription(sWorld.c_str()));
    ASSERT_EQ(data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_BASE"), 1);

    {
        CGameLevel level;
        CHeatMaps maps(4);
        level.SetMap(&maps);
        ASSERT_TRUE(maps.SetValue(CHeatMaps::kUndergroundMap, 0, 0, 7));
        ASSERT_TRUE(maps.SetValue(CHeatMaps::kUndergroundMap, 1, 0, 6));
        ISessionShell& shell = CGameSession::GetShell();
        struct SCase
        {
            SVec3 vSpawn;
            int32_t nDefault;
        };
        const SCase aCases[] = {
            {SVec3(2500.0f, 0.0f, 500.0f), -1}, // sector (1, 0): 6 is not underground
            {SVec3(500.0f, 0.0f, 2500.0f), -1}, // sector (0, 1): the maps' 4
            {SVec3(500.0f, 0.0f, 500.0f), 1},   // sector (0, 0): 7
        };
        for (const SCase& k : aCases)
        {
            level.SetDefaultSoundEnvironment(-1);
            shell.CheckUndergroundSpawn(k.vSpawn);
            EXPECT_EQ(level.GetDefaultSoundEnvironment(), k.nDefault) << k.vSpawn.x << " " << k.vSpawn.z;
        }
        level.SetMap(nullptr);
    }
    CDataChecksum::Reset();
    CGameSession::SetShell(pPreviousShell);
}
} // namespace
