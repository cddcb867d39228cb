// The game session's calls into the save manager, the platform statistics and the trophies, through the
// shell the main game installs.
#include "ui/TestMenuList.h"
#include "tests/online/stats/TestAchievementData.h"
#include "app/MainGame.h"
#include "app/StartedGameFixture.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityPool.h"
#include "net/session/NetworkSessions.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/level/RaidInfo.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "tests/game/entities/EntityFixture.h"
#include "online/stats/AchievementProgress.h"
#include "online/account/FadeSlot.h"
#include "online/account/SaveXMLManager.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/online/MenuConnectSession.h"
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

// The world's progress bars show while the level's screen overlay keeps its world-sign display on: on for
// a new level, off when switched off, and never outside a level (no overlay).
TEST(SessionShell, WorldSignsFollowTheLevelOverlaysWorldSignDisplay)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    IHudProgressGaugeView* pView = GetHudProgressGaugeView();
    ASSERT_NE(pView, nullptr);
    const bool bHadOverlay = CScreenOverlay::Get() != nullptr;
    CScreenOverlay::Destroy();
    EXPECT_FALSE(pView->IsWorldSignDisplayEnabled()) << "outside a level";
    CScreenOverlay* pOverlay = CScreenOverlay::Create();
    EXPECT_TRUE(pView->IsWorldSignDisplayEnabled()) << "a new level shows them";
    pOverlay->SetWorldSignDisplay(false);
    EXPECT_FALSE(pView->IsWorldSignDisplayEnabled());
    pOverlay->SetWorldSignDisplay(true);
    EXPECT_TRUE(pView->IsWorldSignDisplayEnabled());
    if (!bHadOverlay)
        CScreenOverlay::Destroy();
    CGameSession::SetShell(pPreviousShell);
}

// New players do not join while the party moves: while the connection screen is stacked or the first
// player's HUD counts the return to the camp down.
TEST(SessionShell, TheFirstHudsReturnCountdownHoldsThePadJoins)
{
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    menutest::CTestMenuList menus;
    SetMenuList(&menus);
    ASSERT_TRUE(menus.Register(CMenu_HUD::kFirstMenuIndex, CMenu_HUD::CreateScreen()));
    ASSERT_TRUE(menus.Register(CMenu_HUD::kFirstMenuIndex + 1, CMenu_HUD::CreateScreen()));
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
    } cases[] = {{"new_NbKillWithTraps", 169}, {"new_NbKillWithBomberExplos", 171}, {"nbFinishMove", 97},
                 {"new_NbKillWithNothing", -1},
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
class CPlantInfo : public CTestAchievementDataBase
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
        m_pDispatcher->RegisterOwner(0, kTrackerId, kEntityTypeQuestTracker);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeQuestTracker, kTrackerId), m_pTracker.get());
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

// The spawn asks for the raid state's quests, the level's own second; the camp's own quest id, even one the
// game data holds as a quest, starts nothing when no briefing launched it (a plain camp load).
TEST_F(SessionShellQuestTest, TheCampsOwnQuestIdStartsNoQuestUnlessABriefingLaunchedIt)
{
    const int32_t nCamp = CRaidInfo::GetCampQuestId();
    SQuestRecord camp(uint32_t(nCamp), false, -1);
    camp.nObjectiveCount = 1;
    camp.aObjectives[0].nKind = e_QuestTalk;
    ASSERT_GE(m_pData->AddQuest(camp), 0);
    AddTracker();
    ISessionShell& shell = CGameSession::GetShell();
    const SQuestHistory& history = CRaidInfo::Get().GetQuestHistory();
    int32_t nFirst = 0, nSecond = 0;
    shell.GetSpawnQuests(&nFirst, &nSecond);
    EXPECT_EQ(nFirst, history.nPrevious);
    EXPECT_EQ(nSecond, history.nBefore);
    EXPECT_EQ(shell.GetCampQuestId(), nCamp);

    shell.SendQuestToTracker(nCamp);
    const SQuestTrackerState& state = m_pTracker->GetTracker()->GetState();
    EXPECT_NE(state.nQuestState, e_QuestStateRunning);
    EXPECT_EQ(state.bRunning, 0);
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

namespace
{
// The level as the session sees it: its kind under the test's control (0 at first), nothing stacked on the
// menus.
class CSessionScreenValues : public CTestValues
{
public:
    CSessionScreenValues() { nKind = 0; }
};

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// A started main game with the shell installed and a session of its own: what the session draws lands in
// the main game's black screens and fades.
class SessionScreensTest : public apptest::CStartedGameTest
{
protected:
    void SetUp() override
    {
        apptest::CStartedGameTest::SetUp();
        m_pPreviousValues = SetMainGameValues(&m_Values);
        m_pPreviousShell = CGameSession::SetShell(nullptr);
        InstallSessionShell();
        // The start-up's menu level keeps a session: the test's level gets one of its own (the main game's
        // close has none left to destroy).
        CGameSession::Destroy();
        m_pSession = CGameSession::Create();
    }
    void TearDown() override
    {
        CGameSession::Destroy();
        CGameSession::SetShell(m_pPreviousShell);
        SetMainGameValues(m_pPreviousValues);
        apptest::CStartedGameTest::TearDown();
    }
    // One session update: whether it drew a full-screen quad, and the colour of the last one.
    bool UpdateDraws(uint32_t* pColour)
    {
        const int nBefore = GetFullScreenQuadCount();
        m_pSession->Update(kFrame);
        *pColour = GetLastFullScreenQuadColour();
        return GetFullScreenQuadCount() != nBefore;
    }
    static constexpr float kFrame = 1.0f / 30.0f;
    CSessionScreenValues m_Values;
    CGameSession* m_pSession = nullptr;

private:
    IMainGameValues* m_pPreviousValues = nullptr;
    ISessionShell* m_pPreviousShell = nullptr;
};

// A new game's camp (the main game's new-game flag) has no save to take its stock from: the camp made with
// the camp level's session counts its stock as synchronised (message 83), so its saves are not refused;
// any other camp level waits for the stock's download.
TEST_F(SessionScreensTest, ANewGamesCampStockNeedsNoDownload)
{
    m_Values.nKind = e_LevelKind_Camp;
    for (const bool bNew : {true, false})
    {
        SCOPED_TRACE(bNew);
        m_pGame->SetNewGame(bNew);
        CGameSession::Destroy();
        m_pSession = CGameSession::Create();
        const CCampManager* pCamp = CCampManager::Get();
        ASSERT_NE(pCamp, nullptr);
        CGameEntity* pEntity = pCamp->GetCampEntity();
        ASSERT_NE(pEntity, nullptr);
        const int32_t nStock = pEntity->FindComponentIndex(e_ComponentKind_Inventory);
        const auto* pStock = nStock >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(nStock)) : nullptr;
        ASSERT_NE(pStock, nullptr);
        EXPECT_EQ(pStock->GetInventory().IsSynchronised(), bNew);
    }
    m_pGame->SetNewGame(false);
    m_Values.nKind = 0;
}

// Before its players start, a level of play is hidden under an opaque black screen each frame, unless the
// press-start screen (menu 1) is on top; the menu level is not: the front-end screens show its world from
// the first frame.
TEST_F(SessionScreensTest, AnUnstartedLevelOfPlayIsBlackAndTheMenuLevelIsNotCovered)
{
    constexpr int32_t kStartGameScreen = 0, kPressStartScreen = 1;
    struct SCase
    {
        int32_t nKind;
        int32_t nTopMenu; // -1: none
        bool bBlack;
    } cases[] = {
        {0, -1, false}, {0, kStartGameScreen, false}, {1, -1, true}, {2, -1, true},
        {3, -1, true},  {2, kStartGameScreen, true},  {2, kPressStartScreen, false},
    };
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    for (const SCase& c : cases)
    {
        menutest::CTestMenuList menus;
        SetMenuList(&menus);
        if (c.nTopMenu >= 0)
            menus.PushMenu(c.nTopMenu, 1, 0);
        m_Values.nKind = c.nKind;
        uint32_t nColour = 0;
        for (int i = 0; i < 3; ++i)
        {
            const bool bDrew = UpdateDraws(&nColour);
            EXPECT_EQ(bDrew, c.bBlack) << "level kind " << c.nKind << ", menu " << c.nTopMenu << ", frame " << i;
            if (bDrew)
            {
                EXPECT_EQ(nColour, kOpaqueBlack) << "level kind " << c.nKind;
            }
        }
        EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartIdle);
        SetMenuList(pPreviousMenus);
    }
}

// The start of a level that does not wait for its spawn: the screen turns black and is held black for
// 0.5 s, stays black while the level gets ready, and once the players spawn it comes back from black over
// 0.75 s through the main game's fades: halfway through, the frame is half covered, neither black nor clear.
TEST_F(SessionScreensTest, TheStartHoldsTheScreenBlackThenFadesItInOverThreeQuartersOfASecond)
{
    m_Values.nKind = 3;
    CEntityPool::Get()->AddEntity(new CPersonnage); // owned by the entity registry
    CGameSession::GetShell().SetPlayerSlot(0, true, 0);
    m_pGame->SetBlackScreenTime(0.0f);
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        m_pGame->GetFadeSlot(i).Reset();
    m_pSession->RequestStart();

    uint32_t nColour = 0;
    int nFrames = 0;
    while (m_pSession->GetStartState() == CGameSession::e_StartIdle && nFrames++ < 10)
        EXPECT_TRUE(UpdateDraws(&nColour)) << "frame " << nFrames << ": black until the start";
    ASSERT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarting);
    EXPECT_EQ(nColour, kOpaqueBlack);
    EXPECT_FLOAT_EQ(m_pGame->GetBlackScreenTime(), 0.5f) << "held black for 0.5 s";
    EXPECT_FALSE(m_pGame->IsFading());

    int nWaiting = 0;
    while (m_pSession->GetStartState() == CGameSession::e_StartStarting && nWaiting < 100)
    {
        const bool bDrew = UpdateDraws(&nColour);
        if (m_pSession->GetStartState() == CGameSession::e_StartStarting)
        {
            EXPECT_TRUE(bDrew) << "waiting frame " << nWaiting;
            EXPECT_EQ(nColour, kOpaqueBlack);
        }
        ++nWaiting;
    }
    ASSERT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted);
    EXPECT_EQ(nWaiting, 9) << "ten ready frames: the start's own and nine more";

    // The spawn started one fade from black; the started session draws nothing of its own.
    const SScreenFade* pFade = nullptr;
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        if (m_pGame->GetFadeSlot(i).IsActive())
        {
            EXPECT_EQ(pFade, nullptr) << "one fade";
            pFade = &m_pGame->GetFadeSlot(i);
        }
    ASSERT_NE(pFade, nullptr);
    EXPECT_EQ(pFade->nKind, e_ScreenFadeFrom);
    EXPECT_FLOAT_EQ(pFade->fTotal, 0.75f);
    EXPECT_EQ(pFade->nColour & 0xFFFFFFu, 0u) << "from black";
    EXPECT_FALSE(UpdateDraws(&nColour));

    // The frame's fade pass, frame by frame: the cover's alpha falls from opaque to nothing.
    SScreenFade fade = *pFade;
    int nLastAlpha = 255;
    bool bHalfway = false;
    for (int i = 0; i < 30; ++i)
    {
        const int nBefore = GetFullScreenQuadCount();
        fade.Update(0.75f / 22.0f);
        if (GetFullScreenQuadCount() == nBefore)
            break;
        const uint32_t nQuad = GetLastFullScreenQuadColour();
        EXPECT_EQ(nQuad & 0xFFFFFFu, 0u);
        const int nAlpha = int(nQuad >> 24);
        EXPECT_LT(nAlpha, nLastAlpha);
        bHalfway |= nAlpha > 90 && nAlpha < 165;
        nLastAlpha = nAlpha;
    }
    EXPECT_TRUE(bHalfway) << "a frame half covered";
    EXPECT_EQ(nLastAlpha, 0) << "the fade ends uncovered";
}
} // namespace

namespace
{
// The play time of a level goes to the statistic of a game in a network session or of a game alone, as the
// local peer plays.
TEST_F(SessionScreensTest, PlayTimeCountsAsNetworkPlayOnlyInANetworkSession)
{
    constexpr int32_t kAlonePlayStatistic = 139, kNetworkPlayStatistic = 140; // hours
    m_Values.nKind = 2;
    CStatsSteam& stats = CStatsSteam::Get();
    for (const uint8_t nPeer : {uint8_t(2), Network::kPeerNone})
    {
        SCOPED_TRACE(int(nPeer));
        SetLocalPeerId(nPeer);
        CGameSession::Destroy();
        m_pSession = CGameSession::Create();
        const float fAlone = stats.GetFloatValue(kAlonePlayStatistic);
        const float fNetwork = stats.GetFloatValue(kNetworkPlayStatistic);
        m_pSession->Update(6.0f);
        const bool bNetwork = nPeer != Network::kPeerNone;
        EXPECT_NEAR(stats.GetFloatValue(kNetworkPlayStatistic) - fNetwork, bNetwork ? 6.0f / 3600.0f : 0.0f, 1e-6f);
        EXPECT_NEAR(stats.GetFloatValue(kAlonePlayStatistic) - fAlone, bNetwork ? 0.0f : 6.0f / 3600.0f, 1e-6f);
        stats.AddFloat(kAlonePlayStatistic, fAlone - stats.GetFloatValue(kAlonePlayStatistic));
        stats.AddFloat(kNetworkPlayStatistic, fNetwork - stats.GetFloatValue(kNetworkPlayStatistic));
    }
    SetLocalPeerId(Network::kPeerNone);
    m_Values.nKind = 0;
}

// Only the peer holding the dispatch role starts on its own ready frames: a guest of another peer's session
// holds its players on the loading screen until the dispatcher's camp event, however long that takes; the
// dispatcher, and a game alone, start after their ten ready frames.
TEST_F(SessionScreensTest, AGuestHoldsItsStartUntilTheDispatchersCampWordWhereTheDispatcherStarts)
{
    m_Values.nKind = 2;
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const int32_t nDispatcherBefore = sessions.GetRoleOwner(Network::CNetworkSessions::e_RoleDispatch);
    const struct
    {
        uint8_t nLocal;
        int32_t nDispatcher;
        bool bStarts;
    } cases[] = {{1, 0, false}, {1, 1, true}, {Network::kPeerNone, -1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.nLocal) * 100 + c.nDispatcher);
        SetLocalPeerId(c.nLocal);
        sessions.SetRoleOwner(Network::CNetworkSessions::e_RoleDispatch, c.nDispatcher);
        EXPECT_EQ(CGameSession::GetShell().IsDispatchingPeer(), c.bStarts);
        CGameSession::Destroy();
        m_pSession = CGameSession::Create();
        CEntityPool::Get()->AddEntity(new CPersonnage); // owned by the entity registry
        CGameSession::GetShell().SetPlayerSlot(0, true, 0);
        m_pSession->RequestStart();
        for (int i = 0; i < 150 && m_pSession->GetStartState() != CGameSession::e_StartStarted; ++i)
            m_pSession->Update(kFrame);
        EXPECT_EQ(m_pSession->GetStartState() == CGameSession::e_StartStarted, c.bStarts);
    }
    sessions.SetRoleOwner(Network::CNetworkSessions::e_RoleDispatch, nDispatcherBefore);
    SetLocalPeerId(Network::kPeerNone);
    m_Values.nKind = 0;
}

// A quest finished in a conversation is completed for the player who talked (state 2); anything that is
// not a player character completes nothing.
TEST_F(SessionShellQuestTest, AQuestCompletedInAConversationIsCompletedForThePlayer)
{
    const uint32_t nQuest = HashStringId("QUEST_ID_RAID");
    CPersonnage player;
    player.ResetQuestMap();
    player.SetQuestState(nQuest, false, true, false);
    ASSERT_EQ(player.GetQuestState(nQuest), 1);
    ISessionShell& shell = CGameSession::GetShell();
    shell.CompleteQuestForPlayer(nullptr, nQuest, true);
    EXPECT_EQ(player.GetQuestState(nQuest), 1);
    shell.CompleteQuestForPlayer(&player, nQuest, false);
    EXPECT_EQ(player.GetQuestState(nQuest), 2);
}
} // namespace
