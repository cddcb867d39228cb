// Level close and load: the close request and its fade, the close without a request, the loader thread's
// hand-over, the screens' level steps and the input record file.
#include "app/AppTestSupport.h"
#include "app/StartedGameFixture.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/characters/GameLevels.h"
#include "app/debug/InputRecorder.h"
#include "app/level/LoadingScreenThread.h"
#include "app/MainGame.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/RenderInstanceTable.h"
#include "platform/render/GpuDevice.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/XmlDataSets.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/levels/objects/defences/BoomerangManager.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "ui/frontend/coop/MenuCoopChoosePlayer.h"
#include "ui/hud/QuestScreens.h"
#include "game/data/database/StringId.h"
#include "game/levels/level/DataFolders.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/objects/hazards/Brambles.h"
#include "game/levels/objects/markers/NpcSpawners.h"
#include "game/levels/editor/LevelEditor.h"
#include "game/player/character/Personnage.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/level/LevelRandom.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "net/object/NetworkState.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "online/account/AccountManager.h"
#include "online/account/SaveXMLManager.h"
#include "online/stats/StatsSteam.h"
#include "platform/dialog/LinePrompt.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudLevelSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace apptest;

namespace
{
class LevelFlowTest : public CStartedGameTest
{
};

// Answers the level selection's questions on the terminal (a headless run has no dialog), in order; the end
// of the list is the end of input. Notes how the game stood at each question: on the main thread or not,
// with the loading screen's thread running, with a level still loaded.
class CLevelSelectionAnswers : public ILinePromptHandler
{
public:
    struct SAsked
    {
        std::string sQuestion;
        bool bMainThread;
        bool bLoaderRunning;
        bool bLevelLoaded;
    };
    CLevelSelectionAnswers(std::deque<std::string> answers, const CMainGame* pGame)
        : m_Answers(std::move(answers)), m_pGame(pGame), m_MainThread(std::this_thread::get_id())
    {
        m_pPrevious = SetLinePromptHandler(this);
    }
    ~CLevelSelectionAnswers() override { SetLinePromptHandler(m_pPrevious); }
    bool Ask(const char* pQuestion, std::string& sAnswer) override
    {
        asked.push_back({pQuestion, std::this_thread::get_id() == m_MainThread, IsLoaderRunning(),
                         m_pGame && m_pGame->IsLevelLoaded()});
        if (m_Answers.empty())
            return false;
        sAnswer = m_Answers.front();
        m_Answers.pop_front();
        return true;
    }
    void SetGame(const CMainGame* pGame) { m_pGame = pGame; }
    std::vector<SAsked> asked;

private:
    std::deque<std::string> m_Answers;
    const CMainGame* m_pGame;
    std::thread::id m_MainThread;
    ILinePromptHandler* m_pPrevious = nullptr;
};

TEST_F(LevelFlowTest, StartUpLoadsTheMenuLevelBehindTheStartUpScreen)
{
    CMainGame& game = *m_pGame;
    EXPECT_TRUE(game.IsLevelLoaded());
    EXPECT_FALSE(IsLoaderRunning());
    EXPECT_FALSE(GetLoaderFlags().bFirstLoad.load()) << "the loader clears the first-load flag at its end";
    EXPECT_GT(game.GetLoader()->m_nFrames.load(), 0);
    EXPECT_EQ(game.GetLevelKind(), 0);
    EXPECT_NE(g_pKelvarWorld, nullptr);
    EXPECT_NE(MorvaEngine::CPhysicsEngine::GetInstance(), nullptr);
    EXPECT_EQ(GetGameLevels().m_nRaidLevel, 1) << "the menu level sets the three level numbers to 1";
    EXPECT_EQ(GetGameLevels().m_nProfileLevel, 1);
    EXPECT_TRUE(game.GetMenuLevelFlag());
}

TEST_F(LevelFlowTest, RequestedCloseFadesOutThenLoadsTheCamp)
{
    CMainGame& game = *m_pGame;
    game.SetState(IMainGameValues::e_StatePlay);
    const int maps = CLevelMapSteps::GetLevelSteps();
    const int releases = CMenuCharacterSlots::GetLevelReleases();
    game.RequestClose(0.1f, 1);
    EXPECT_TRUE(game.IsClosing());
    EXPECT_TRUE(game.IsFading()) << "the close fades to black";
    EXPECT_EQ(game.GetNextState(), IMainGameValues::e_StatePlay);
    game.Frame();
    game.Frame();
    EXPECT_TRUE(game.IsClosing()) << "0.04 s of a 0.1 s fade";
    EXPECT_EQ(game.GetLevelKind(), 0);
    for (int i = 0; i < 5; ++i)
        game.Frame();
    EXPECT_FALSE(game.IsClosing());
    EXPECT_EQ(game.GetLevelKind(), 1);
    EXPECT_TRUE(game.IsLevelLoaded());
    // No character slot is chosen yet: the slot choice asks over the camp, the game in the menu state.
    EXPECT_TRUE(GetMenuList()->IsMenuInStack(CMenuCoopChoosePlayer::kMenuIndex));
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    EXPECT_EQ(CLevelMapSteps::GetLevelSteps(), maps + 1);
    EXPECT_EQ(CMenuCharacterSlots::GetLevelReleases(), releases + 1);
    EXPECT_NE(CCampManager::Get(), nullptr);
    EXPECT_FALSE(IsLoaderRunning());
    EXPECT_EQ(m_recorder->Count("CMainGame::CloseLevel"), 1);
    // No camp level file here: its load says so and stops before the grid. (No shader files either: the
    // frames' screen passes fall back to the default shader, which says so on every draw.)
    // No data folder either, so the start-up's data files and the session's checksum say so too.
    std::vector<std::string> boxes;
    for (const std::string& box : BoxesBesidesMissingData(*m_recorder))
        if (box.find("shader default used") == std::string::npos)
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("XML File can't be found : "), std::string::npos);
    EXPECT_NE(boxes[0].find("Raids/Camp/Camp/save.xml"), std::string::npos);

    // Back to the menu level: its next state and screen are 0, the session flag is down; the menu level
    // has its own camp manager.
    // The first HUD's hint timers start over at the load.
    CMenu_HUD* pHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex);
    ASSERT_NE(pHud, nullptr);
    pHud->SetHintTimes(0.0f, 0.0f);
    game.SetSessionFlag(true);
    game.RequestClose(0.0f, 0);
    EXPECT_FALSE(game.GetSessionFlag());
    EXPECT_EQ(game.GetNextState(), IMainGameValues::e_StateMenu);
    EXPECT_EQ(game.GetNextScreen(), 0);
    game.Frame();
    EXPECT_EQ(game.GetLevelKind(), 0);
    EXPECT_NE(CCampManager::Get(), nullptr) << "every level kind has its camp manager";
    EXPECT_FLOAT_EQ(pHud->GetJoinHintTime(), CMenu_HUD::kJoinHintSeconds);
    EXPECT_FLOAT_EQ(pHud->GetXpHintTime(), CMenu_HUD::kXpHintSeconds);
}

// A level whose light system cannot be made: the load stops there, and the game ends from within with
// exit code 1 instead of running the level without it.
TEST_F(LevelFlowTest, LevelWithoutLightSystemStopsTheLoadAndEndsWithExitCodeOne)
{
    CMainGame& game = *m_pGame;
    SetLightSystemCreationFails(true);
    game.RequestClose(0.0f, 1);
    int quit = 0;
    for (int i = 0; i < 5 && quit == 0; ++i)
        quit = game.Frame();
    SetLightSystemCreationFails(false);
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(game.GetExitCode(), 1);
    EXPECT_FALSE(game.IsLevelLoaded());
    EXPECT_EQ(CCampManager::Get() != nullptr, CGameSession::Get() != nullptr) << "the camp lives with the session";
    EXPECT_FALSE(IsLoaderRunning());
    const std::vector<std::string> boxes = m_recorder->Boxes();
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const std::string& box) {
        return box.find("Can't load lightsystem : please rebuild lights !!!") != std::string::npos;
    }));
}

TEST_F(LevelFlowTest, CloseWithoutRequestSaysSoAndCloses)
{
    CMainGame& game = *m_pGame;
    game.CloseLevel();
    const std::vector<std::string> boxes = BoxesBesidesMissingData(*m_recorder); // no data folder here
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("The only way to close a level is to set m_bHaveToClose to true !!!"), std::string::npos);
    EXPECT_FALSE(game.IsLevelLoaded());
    EXPECT_EQ(g_pKelvarWorld, nullptr);
    EXPECT_EQ(MorvaEngine::CPhysicsEngine::GetInstance(), nullptr);
    game.CloseLevel(); // nothing loaded: refused
    EXPECT_EQ(BoxesBesidesMissingData(*m_recorder).size(), 1u);
}

// A loading screen that stays busy for a number of updates after the load is done.
class CSlowScreen : public ILoadingScreen
{
public:
    explicit CSlowScreen(int nAfter) : m_nAfter(nAfter) {}
    bool IsRunning() const override { return m_bRunning; }
    void Reset() override { m_nResets.fetch_add(1); }
    bool Update(float, bool bLoadDone) override
    {
        m_bRunning = true;
        // The loader has updated the sound manager before each look at the screen.
        if (g_pSoundManager)
        {
            if (m_fFirstSoundClock < 0.0f)
                m_fFirstSoundClock = g_pSoundManager->m_fClock;
            m_fLastSoundClock = g_pSoundManager->m_fClock;
        }
        if (bLoadDone && m_nAfter-- <= 0)
        {
            m_bRunning = false;
            return false;
        }
        if (bLoadDone)
            m_nAfterLoad.fetch_add(1);
        return true;
    }
    void Draw() override {}
    std::atomic<int> m_nAfterLoad{0};
    std::atomic<int> m_nResets{0};
    // Seconds of the sound manager's clock at the first and the last look (loader thread; read after it ended).
    float m_fFirstSoundClock = -1.0f;
    float m_fLastSoundClock = -1.0f;

private:
    int m_nAfter;
    bool m_bRunning = false;
};

TEST_F(LevelFlowTest, LoadWaitsForTheLoadingScreensFadeOut)
{
    CMainGame& game = *m_pGame;
    CSlowScreen screen(5);
    game.GetLoader()->SetScreens(nullptr, &screen);
    game.RequestLevelClose(0.0f, true, 2, IMainGameValues::e_StatePlay, 0, false);
    game.Frame();
    EXPECT_EQ(game.GetLevelKind(), 2);
    EXPECT_EQ(screen.m_nAfterLoad.load(), 5) << "the load returned only after the screen finished";
    EXPECT_EQ(screen.m_nResets.load(), 1);
    EXPECT_FALSE(IsLoaderRunning());
    ASSERT_NE(g_pSoundManager, nullptr);
    EXPECT_GT(screen.m_fLastSoundClock, screen.m_fFirstSoundClock) << "the loader keeps the sounds updated";
    EXPECT_EQ(g_pSoundManager->m_nStarted, 1);
    game.GetLoader()->SetScreens(nullptr, nullptr);
}

// A raid id text whose id (a hash) has its top bit set, and one whose id has it clear.
std::string RaidIdTextWithTopBit(bool bSet)
{
    for (int n = 0;; ++n)
    {
        const std::string text = "RAID_" + std::to_string(n);
        if (((HashStringId(text.c_str()) & 0x80000000u) != 0) == bSet)
            return text;
    }
}

TEST_F(LevelFlowTest, MenuLevelTakesTheMenuRaidsLevelThroughTheLevelPathBlock)
{
    CMainGame& game = *m_pGame;
    CTempRunFolder folder;
    WriteGridLevel(folder, "raid", "assets_town.xml");
    // The raid's level file lies under the data folder.
    ClearDataFolders();
    AddDataFolder(folder.File("").c_str()); // the folder with its separator
    CRaidInfo& raids = CRaidInfo::Get();
    // Raid ids are hashes: the menu raid's has its top bit set (a negative id), and still names a raid.
    struct SCase
    {
        bool bNegativeId;
    };
    for (const SCase& c : {SCase{false}, SCase{true}})
    {
        SCOPED_TRACE(c.bNegativeId ? "negative menu raid id" : "positive menu raid id");
        raids.Reset();
        DestroyLevelPathBlock();
        SRaidRecord menu;
        menu.sRaidId = RaidIdTextWithTopBit(c.bNegativeId);
        menu.sLevelPath = "raid.xml";
        ASSERT_TRUE(raids.AddRaid(menu, false, true));
        SRaidRecord other;
        other.sRaidId = "RAID_SWAMP";
        other.sLevelPath = "swamp.xml";
        ASSERT_TRUE(raids.AddRaid(other, false, false));
        const int32_t menuId = static_cast<int32_t>(HashStringId(menu.sRaidId.c_str()));
        ASSERT_EQ(menuId < 0, c.bNegativeId);
        // A close asked for without leaving through the session flow keeps the raid of the level left.
        raids.SetCurrentRaidId(static_cast<int32_t>(HashStringId("RAID_SWAMP")));
        SetLocalPeerId(0);
        const int32_t currentLoads = raids.m_nCurrentLoads;

        game.RequestClose(0.0f, 0);
        game.Frame();
        ASSERT_EQ(game.GetLevelKind(), 0);
        EXPECT_EQ(GetLocalPeerId(), 255) << "the menu level has no session owner";
        EXPECT_EQ(raids.GetCurrentRaidId(), menuId) << "the menu level is entered with the menu raid current";
        EXPECT_EQ(Network::CNetworkSessions::Get().GetRaid(), menuId) << "the current raid becomes the session's";
        ASSERT_NE(GetLevelPathBlock(), nullptr);
        EXPECT_EQ(std::string(GetLevelPathBlock()->sLevelFile), folder.File("raid.xml"));
        EXPECT_NE(std::string(GetLevelPathBlock()->sAssetsFile).find("assets_town.xml"), std::string::npos);
        ASSERT_NE(game.GetGameLevel(), nullptr);
        EXPECT_EQ(game.GetGameLevel()->GetSide(), 4);
        EXPECT_NE(game.GetGameLevel()->GetBlock(3, 2), nullptr) << "the menu raid's level file was loaded";
        EXPECT_EQ(raids.m_nCurrentLoads, currentLoads + 1) << "the current raid's description, not the one beside";
        EXPECT_EQ(raids.GetCurrentRaidId(), menuId);
    }

    // A menu raid whose level path does not fit: said, and the load goes on with the block as it was.
    raids.Reset();
    SRaidRecord menu;
    menu.sRaidId = "RAID_MENU";
    menu.sLevelPath = std::string(600, 'a');
    ASSERT_TRUE(raids.AddRaid(menu, false, true));
    const size_t boxes = m_recorder->Boxes().size();
    game.RequestClose(0.0f, 0);
    game.Frame();
    const auto said = m_recorder->Boxes();
    bool bSaid = false;
    for (size_t i = boxes; i < said.size(); ++i)
        bSaid |= said[i].find("Level path 'RAID_MENU' is incorrect.") != std::string::npos;
    EXPECT_TRUE(bSaid);
    EXPECT_TRUE(game.IsLevelLoaded());
    raids.Reset();
    DestroyLevelPathBlock();
    Network::CNetworkSessions::Get().SetRaid(-1);
    ClearDataFolders();
    AddDataFolder(game.GetDataFolder());
}

// A camp or editor's level load reads the current raid's own level, not its level kind's; only while the menu
// level's raid is still current (the local game leaving the menu level) does the camp read its own.
TEST_F(LevelFlowTest, CampAndEditorLoadsReadTheCurrentRaidsOwnLevel)
{
    CMainGame& game = *m_pGame;
    CTempRunFolder folder;
    const std::string menuLevel = WriteGridLevel(folder, "menu");
    WriteGridLevel(folder, "swamp", "assets_swamps.xml");
    ClearDataFolders();
    AddDataFolder(folder.File("").c_str());
    CRaidInfo& raids = CRaidInfo::Get();
    raids.Reset();
    SRaidRecord menu;
    menu.sRaidId = "RAID_MENU";
    menu.sLevelPath = "menu.xml";
    ASSERT_TRUE(raids.AddRaid(menu, false, true));
    SRaidRecord swamp;
    swamp.sRaidId = "RAID_SWAMP";
    swamp.sLevelPath = "swamp.xml";
    ASSERT_TRUE(raids.AddRaid(swamp, false, false));
    struct SCase
    {
        int32_t nKind;
        const char* pRaid;
        std::string sLevel; // the level file read, or a part of it
        bool bWhole;
    };
    for (const SCase& c : {SCase{1, "RAID_SWAMP", folder.File("swamp.xml"), true},
                           SCase{1, "RAID_MENU", "Raids/Camp/Camp/save.xml", false},
                           SCase{3, "RAID_SWAMP", folder.File("swamp.xml"), true}})
    {
        SCOPED_TRACE(std::string(c.pRaid) + " in kind " + std::to_string(c.nKind));
        DestroyLevelPathBlock();
        std::strcpy(CreateLevelPathBlock().sLevelFile, menuLevel.c_str()); // the editor's own level
        raids.SetCurrentRaidId(static_cast<int32_t>(HashStringId(c.pRaid)));
        CLevelSelectionAnswers none({}, &game);
        game.SetState(IMainGameValues::e_StatePlay);
        game.RequestClose(0.0f, c.nKind);
        EXPECT_EQ(game.Frame(), 0);
        EXPECT_TRUE(none.asked.empty());
        ASSERT_EQ(game.GetLevelKind(), c.nKind);
        ASSERT_NE(game.GetGameLevel(), nullptr);
        const std::string read = game.GetGameLevel()->GetLevelFile();
        if (c.bWhole)
        {
            EXPECT_EQ(read, c.sLevel);
            EXPECT_NE(game.GetGameLevel()->GetBlock(3, 2), nullptr) << "the raid's level file was loaded";
            ASSERT_NE(GetLevelPathBlock(), nullptr);
            EXPECT_EQ(std::string(GetLevelPathBlock()->sLevelFile), c.sLevel);
            EXPECT_NE(std::string(GetLevelPathBlock()->sAssetsFile).find("assets_swamps.xml"), std::string::npos);
        }
        else
            EXPECT_NE(read.find(c.sLevel), std::string::npos) << read;
    }
    raids.Reset();
    DestroyLevelPathBlock();
    ClearDataFolders();
    AddDataFolder(game.GetDataFolder());
}

// The editor's level that nothing names (no raid current, a level path block naming none): the level
// selection asks for it on the main thread before anything closes or loads, and the level answered is the
// one loaded; the block names it from then on, so the next load does not ask.
TEST_F(LevelFlowTest, EditorLevelThatNothingNamesIsAskedForBeforeTheLoadStarts)
{
    CMainGame& game = *m_pGame;
    CTempRunFolder folder;
    const std::string level = WriteGridLevel(folder, "chosen");
    CRaidInfo& raids = CRaidInfo::Get();
    raids.Reset();
    DestroyLevelPathBlock();
    CreateLevelPathBlock(); // as a menu level without a menu raid leaves it: made, naming no level
    {
        CLevelSelectionAnswers answers({level}, &game);
        game.SetState(IMainGameValues::e_StatePlay);
        game.RequestClose(0.0f, 3);
        EXPECT_EQ(game.Frame(), 0);
        ASSERT_EQ(answers.asked.size(), 1u);
        const CLevelSelectionAnswers::SAsked& asked = answers.asked[0];
        EXPECT_NE(asked.sQuestion.find("Level File (.xml)"), std::string::npos) << asked.sQuestion;
        EXPECT_TRUE(asked.bMainThread);
        EXPECT_FALSE(asked.bLoaderRunning) << "asked before the loading screen starts";
        EXPECT_TRUE(asked.bLevelLoaded) << "asked before the level left closes";
        ASSERT_EQ(game.GetLevelKind(), 3);
        ASSERT_NE(game.GetGameLevel(), nullptr);
        EXPECT_EQ(std::string(game.GetGameLevel()->GetLevelFile()), level);
        EXPECT_NE(game.GetGameLevel()->GetBlock(3, 2), nullptr) << "the chosen level file was loaded";
        EXPECT_EQ(std::string(GetLevelPathBlock()->sLevelFile), level);

        game.RequestClose(0.0f, 3);
        EXPECT_EQ(game.Frame(), 0);
        EXPECT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(std::string(game.GetGameLevel()->GetLevelFile()), level);
    }
    raids.Reset();
    DestroyLevelPathBlock();
}

// No answer to the level selection (Cancel, the end of input): the frame ends the game from within, as the
// menus' quit does, with exit code 1; nothing closes or loads and the game's threads are left in order.
TEST_F(LevelFlowTest, LevelSelectionWithoutAnAnswerQuitsTheGameFromWithin)
{
    CMainGame& game = *m_pGame;
    CRaidInfo& raids = CRaidInfo::Get();
    raids.Reset();
    DestroyLevelPathBlock();
    CreateLevelPathBlock();
    const int32_t nKind = game.GetLevelKind();
    const int32_t nLoaded = game.GetLevelsLoaded();
    const int closes = m_recorder->Count("CMainGame::CloseLevel");
    CLevelSelectionAnswers none({}, &game);
    game.RequestClose(0.0f, 3);
    EXPECT_EQ(game.Frame(), 1) << "the game quits";
    EXPECT_EQ(game.GetExitCode(), 1);
    ASSERT_EQ(none.asked.size(), 1u);
    EXPECT_TRUE(none.asked[0].bMainThread);
    EXPECT_EQ(m_recorder->Count("CMainGame::CloseLevel"), closes) << "nothing closed";
    EXPECT_EQ(game.GetLevelsLoaded(), nLoaded) << "nothing loaded";
    EXPECT_TRUE(game.IsLevelLoaded()) << "the level played stays until the game ends";
    EXPECT_EQ(game.GetLevelKind(), nKind);
    EXPECT_FALSE(IsLoaderRunning());
    ASSERT_NE(GetLevelPathBlock(), nullptr);
    EXPECT_STREQ(GetLevelPathBlock()->sLevelFile, "") << "the block as it was";
    m_pGame.reset(); // the game ends with its level open
    DestroyLevelPathBlock();
}

TEST(RaidInfoCurrentRaid, OnlyMinusOneMeansNoRaid)
{
    CRaidInfo& raids = CRaidInfo::Get();
    raids.Reset();
    EXPECT_FALSE(raids.LoadCurrentRaid(nullptr, nullptr)) << "-1: no raid";
    raids.SetCurrentRaidId(static_cast<int32_t>(0x80001234u));
    EXPECT_TRUE(raids.LoadCurrentRaid(nullptr, nullptr)) << "a raid id with its top bit set is a raid";
    raids.SetCurrentRaidId(0);
    EXPECT_TRUE(raids.LoadCurrentRaid(nullptr, nullptr));
    raids.Reset();
}

TEST_F(LevelFlowTest, LoadingScreenFramesArePresentedWithoutTakingTheMainThreadsContext)
{
    CMainGame& game = *m_pGame;
    CDisplay* pDisplay = GetDisplay();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_NE(pDisplay->m_pSwapChain, nullptr);
    ASSERT_NE(pDisplay->m_pDevice, nullptr);
    EXPECT_GT(game.GetLoader()->m_nDrawnFrames.load(), 0) << "the start-up screen was drawn";
    pDisplay->m_pDevice->ClearMessages();
    const int32_t drawn = game.GetLoader()->m_nDrawnFrames.load();
    const uint64_t presents = pDisplay->m_pSwapChain->GetPresentCount();
    CSlowScreen screen(5); // a few frames after the load, so some are surely drawn
    game.GetLoader()->SetScreens(nullptr, &screen);
    game.RequestClose(0.0f, 1);
    game.Frame();
    game.GetLoader()->SetScreens(nullptr, nullptr);
    ASSERT_EQ(game.GetLevelKind(), 1);
    const int32_t frames = game.GetLoader()->m_nDrawnFrames.load() - drawn;
    EXPECT_GE(frames, 5);
    EXPECT_GE(pDisplay->m_pSwapChain->GetPresentCount() - presents, static_cast<uint64_t>(frames));
    for (const Gpu::SDeviceMessage& m : pDisplay->m_pDevice->GetMessages())
        EXPECT_EQ(m.m_sText.find("in use by another thread"), std::string::npos) << m.m_sText;
    // The frames after the load write their geometry again.
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.GetLevelKind(), 1);
}

TEST_F(LevelFlowTest, CloseUnloadsTheStartUpLogosTextures)
{
    CMainGame& game = *m_pGame;
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(LoadLogoResources(szData)) << "the sample data's logo file";
    ASSERT_GT(GetResourceCount(kLogoBank, e_ResourceTexture), 0);
    // The started game makes each bank texture a device texture: the logo's draws bind a handle of its own
    // whose bitmap holds the texture's view.
    const uint32_t nLogo = PackResourceId(kLogoBank, e_ResourceTexture, 0);
    const SResourceTexture* pLogo = GetResourceTextureRecord(nLogo);
    ASSERT_NE(pLogo, nullptr);
    const int32_t nHandle = ResourceTextureHandle(nLogo);
    EXPECT_GT(nHandle, 0);
    EXPECT_EQ(nHandle, pLogo->m_nTextureHandle);
    ASSERT_GE(GetTextureHandleBitmap(nHandle), 0);
    EXPECT_NE(BitmapGetShaderView(GetTextureHandleBitmap(nHandle)), nullptr);
    EXPECT_EQ(BitmapGetShaderView(GetTextureHandleBitmap(nHandle)), pLogo->m_pView);
    game.RequestClose(0.0f, 1);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 1);
    EXPECT_EQ(GetResourceCount(kLogoBank, e_ResourceTexture), 0);
    EXPECT_EQ(ResourceTextureHandle(nLogo), 0);
    game.RequestClose(0.0f, 0);
    game.Frame(); // nothing left to unload
    EXPECT_EQ(game.GetLevelKind(), 0);
}

TEST(InputRecordFile, RoundTripCutAndTruncatedFiles)
{
    CTempRunFolder folder;
    const std::string path = folder.File("input.rec");
    SInputRecorder rec;
    rec.StartRecording();
    rec.nRecordCount = 3;
    for (int i = 0; i < 48; ++i)
        rec.buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(WriteInputRecordFile(path.c_str(), rec));
    SInputRecorder back;
    ASSERT_TRUE(ReadInputRecordFile(path.c_str(), back));
    EXPECT_EQ(back.nMode, SInputRecorder::e_Replaying);
    EXPECT_EQ(back.nReplayCount, 3u);
    EXPECT_EQ(back.buffer[47], 48);

    struct SCase
    {
        uint32_t nCount;
        size_t nRecordsInFile;
        uint32_t nExpected;
    } cases[] = {{60000, 51200, 51200} /* cut to the buffer */, {10, 4, 4} /* short file */, {0, 0, 0}};
    for (const SCase& c : cases)
    {
        std::vector<uint8_t> bytes(4 + c.nRecordsInFile * 16 + 7, 0xEE); // and a partial record
        for (size_t b = 0; b < 4; ++b)
            bytes[b] = static_cast<uint8_t>(c.nCount >> (8 * b));
        WriteFileBytes(path, bytes);
        SInputRecorder r;
        EXPECT_TRUE(ReadInputRecordFile(path.c_str(), r));
        EXPECT_EQ(r.nReplayCount, c.nExpected) << c.nCount;
    }
    WriteFileBytes(path, {1, 0});
    SInputRecorder shortHeader;
    EXPECT_FALSE(ReadInputRecordFile(path.c_str(), shortHeader));
    EXPECT_EQ(shortHeader.nReplayCount, 0u);
    SInputRecorder missing;
    EXPECT_FALSE(ReadInputRecordFile(folder.File("none.rec").c_str(), missing));
    EXPECT_EQ(missing.nReplayCount, 0u);
}
} // namespace

namespace
{
// A direct connection starts in the editor's level, in play; when nothing names that level the level
// selection asks for it during the start-up, and without an answer the start-up ends with exit code 1, its
// loading screen stopped and nothing loaded.
TEST(LevelFlowStart, DirectConnectionStartsInTheEditorsLevelInPlay)
{
    CTempRunFolder folder; // the selection remembers its answer in the working folder
    std::filesystem::current_path(folder.Path());
    const std::string level = WriteGridLevel(folder, "direct");
    for (const bool bAnswered : {true, false})
    {
        SCOPED_TRACE(bAnswered ? "answered" : "no answer");
        GetGeneralSettings().SetStartValues();
        CRaidInfo::Get().Reset();
        DestroyLevelPathBlock();
        CRecorder recorder;
        auto pGame = std::make_unique<CMainGame>();
        pGame->SetSingleThreadedRendering(true);
        pGame->SetRequireDefaultFont(false);
        ASSERT_NE(GetGameConfig(), nullptr);
        GetGameConfig()->m_bDirectConnection = 1;
        CLevelSelectionAnswers answers(bAnswered ? std::deque<std::string>{level} : std::deque<std::string>{},
                                       pGame.get());
        ASSERT_EQ(pGame->Init(), bAnswered);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_TRUE(answers.asked[0].bMainThread);
        EXPECT_FALSE(IsLoaderRunning());
        if (bAnswered)
        {
            EXPECT_EQ(pGame->GetLevelKind(), 3);
            ASSERT_NE(pGame->GetGameLevel(), nullptr);
            EXPECT_EQ(std::string(pGame->GetGameLevel()->GetLevelFile()), level);
            EXPECT_EQ(pGame->GetState(), IMainGameValues::e_StatePlay);
            EXPECT_TRUE(pGame->IsLevelLoaded());
            EXPECT_EQ(recorder.Count("CMainGame::StartTransition"), 0) << "no title video";
        }
        else
        {
            EXPECT_EQ(pGame->GetExitCode(), 1);
            EXPECT_FALSE(pGame->IsLevelLoaded());
            EXPECT_EQ(recorder.Count("CMainGame::LoadLevel"), 0);
        }
        pGame.reset();
    }
    CRaidInfo::Get().Reset();
    DestroyLevelPathBlock();
}
} // namespace

namespace
{
TEST_F(LevelFlowTest, LevelLoadShowsTheQuizUntilItHasFadedOut)
{
    CMainGame& game = *m_pGame;
    game.SetLevelLoadingQuiz(true);
    const float seconds = game.GetLoader()->m_fScreenSeconds.load();
    game.RequestLevelClose(0.0f, true, 0, IMainGameValues::e_StateMenu, 0, false);
    game.Frame();
    EXPECT_FALSE(IsLoaderRunning());
    // The load ends only once the quiz has faded in, shown and faded out: at least 2 s of screen time,
    // however many loading frames the machine managed in that time.
    EXPECT_GE(game.GetLoader()->m_fScreenSeconds.load() - seconds, 2.0f - 1e-3f);
    game.SetLevelLoadingQuiz(false);
}
} // namespace

namespace
{
TEST_F(LevelFlowTest, CloseAndLoadMakeAndReleaseTheLevelServicesInOrder)
{
    CMainGame& game = *m_pGame;
    game.SetState(IMainGameValues::e_StatePlay);
    const int32_t starts = CStatsSteam::Get().GetLevelStarts();
    const int32_t levelSteps = CSaveXMLManagerPC::Get().m_nLevelSteps;
    const int resets = Network::CNetworkSessions::Get().m_nResetLocalPlayerCalls;
    SetNetworkHostFlag(7);
    game.RequestClose(0.0f, 1);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 1);
    const auto at = [&](const char* pName, int nFrom = 0) { return m_recorder->Find(pName, nFrom); };
    // The close: saves, then the session and the managers, then the characters' lists, then effects.
    const int close = at("CMainGame::CloseLevel");
    ASSERT_GE(close, 0);
    const std::vector<const char*> closeOrder = {"CSaveXMLManagerPC::CloseStep", "CGameSession::Destroy",
                                                 "CWorldItemManager::Destroy", "CBoomerangManager::Destroy",
                                                 "CCharacterMessage::LevelRelease", "CFxManager::Release"};
    int last = close;
    for (const char* pName : closeOrder)
    {
        const int i = at(pName, last);
        EXPECT_GT(i, last) << pName;
        last = i;
    }
    // Replication stays paused from the close until the load has ended.
    const int pause = at("PauseReplication", close);
    EXPECT_GT(pause, close);
    // The load: statics, session, pools, managers and statistics, the session's level start, saves.
    const int load = at("CMainGame::LoadLevel", close);
    ASSERT_GT(load, close);
    const std::vector<const char*> loadOrder = {
        "ResetCharacterLists", "CFxManager::ResetForLevel",     "CFxManager::Init",
        "CGameSession::Create",       "SeedLevelRandom",               "CGameSession::CreateEntityPools",
        "CGameDataXML::ResetData",      "CWorldItemManager::Create",
        "CBoomerangManager::Create",  "CAccountManager::LevelReset",    "CAccountManager::SetLevelKind",
        "CStatsSteam::LevelStart",    "CGameSession::StartLevel",       "CGameSession::ReloadDescriptions",
        "CWDM2Connection::LevelStep", "CSaveXMLManagerPC::LevelStep",   "CSaveXMLManagerPC::LoadStep",
        "ResumeReplication"};
    last = load;
    for (const char* pName : loadOrder)
    {
        const int i = at(pName, last);
        EXPECT_GT(i, last) << pName;
        last = i;
    }
    EXPECT_FALSE(IsReplicationPaused()) << "every pause raised for the load is lowered";
    EXPECT_EQ(GetLevelRandomSeed(), game.GetRandSeed()) << "the level's numbers follow the game's seed";
    if (const Network::SHostRecord* pHost = Network::CNetworkSessions::Get().GetHostRecord())
    {
        EXPECT_EQ(GetLevelRandomSeed(), pHost->nRandomSeed) << "the session host's seed, the same on every peer";
    }
    EXPECT_EQ(CStatsSteam::Get().GetLevelStarts(), starts + 1);
    EXPECT_EQ(CAccountManager::Get().GetLevelKind(), 1) << "told the camp's kind without a direct connection";
    EXPECT_EQ(CSaveXMLManagerPC::Get().m_nLevelSteps, levelSteps + 1);
    ASSERT_NE(CGameSession::Get(), nullptr);
    EXPECT_EQ(CGameSession::Get()->GetFrameCount(), 0) << "a new session for the new level";
    ASSERT_NE(CWorldItemManager::Get(), nullptr);
    EXPECT_EQ(CWorldItemManager::Get()->GetCapacity(), CWorldItemManager::kCapacity) << "not the crowded mode";
    EXPECT_NE(CBoomerangManager::Get(), nullptr);
    EXPECT_NE(CScreenOverlay::Get(), nullptr) << "the level's screen overlay";
    // The level's effect systems, made again by the load after the close freed the last level's.
    EXPECT_NE(CDayNightCycle::Get(), nullptr);
    EXPECT_NE(CFX_Meteo::Get(), nullptr);
    EXPECT_NE(CFxLightPool::Get(), nullptr);
    EXPECT_TRUE(CFxManager::Get().HasRain());
    ASSERT_NE(CMorvaInstanceTable::GetTable(), nullptr);
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->GetSize(), 9000) << "the level's engine-instance slots";
    ASSERT_NE(g_pKelvarWorld, nullptr);
    EXPECT_EQ(g_pKelvarWorld->GetInstanceCapacity(), 5000) << "the world's instance table of a level";
    ASSERT_NE(CGameDataXML::Get(), nullptr);
    EXPECT_TRUE(CGameDataXML::Get()->IsLoaded()) << "the level load loads the game database";
    EXPECT_EQ(Network::CNetworkSessions::Get().m_nResetLocalPlayerCalls, resets + 1) << "the close resets the local player";
    const Network::SHostRecord* pHostRecord = Network::CNetworkSessions::Get().GetHostRecord();
    EXPECT_EQ(GetNetworkHostFlag(), pHostRecord ? static_cast<uint8_t>(pHostRecord->nHostId & 0xFF) : 1)
        << "the host flag follows the session's host record";
    // No camp level file: no grid, so no heat maps or raid description either.
    EXPECT_EQ(m_recorder->Count("CHeatMaps::LoadXml"), 0);
    EXPECT_EQ(m_recorder->Count("CRaidInfo::Load"), 0);
}
} // namespace

namespace
{
TEST_F(LevelFlowTest, LevelChangeSetsUpTheMenusAndTheLevelsTablesAndDropsTheUnreadInstances)
{
    CMainGame& game = *m_pGame;
    SInstanceList& list = game.GetInstanceList();
    ASSERT_TRUE(list.IsCreated()) << "the start-up's warm-up makes the instance list";
    list.nRead = 2;
    list.nWrite = 7;
    EXPECT_GE(game.GetBitmapBoundary(), 0) << "start-up records the bitmap boundary before the logos";
    EXPECT_GE(game.GetLogoBitmapEnd(), game.GetBitmapBoundary());
    const int setups = GetMenusLevelSetupCount();
    CQuestScreens::Get().AddMapPin(4242);

    game.RequestClose(0.0f, 1);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 1);
    EXPECT_TRUE(CQuestScreens::Get().GetPins().empty()) << "the level map's pins go with their level";
    EXPECT_EQ(list.nRead, 7) << "the close drops what was not read";
    EXPECT_EQ(list.nWrite, 7);
    EXPECT_EQ(GetMenusLevelSetupCount(), setups + 1) << "once per level change";
    EXPECT_EQ(GetRenderInstanceCapacity(), 14000);
    const auto at = [&](const char* pName, int nFrom = 0) { return m_recorder->Find(pName, nFrom); };
    const int close = at("CMainGame::CloseLevel");
    ASSERT_GE(close, 0);
    // The menus' setup comes with the loading screen, before the level's objects go; the render
    // instances go with the close and come back with the world.
    const std::vector<const char*> order = {"MenusLevelSetup",         "PauseReplication",
                                            "CGameSession::Destroy",   "ReleaseRenderInstances",
                                            "CMainGame::LoadLevel",    "ReserveRenderInstances",
                                            "CGameSession::CreateEntityPools"};
    int last = close;
    for (const char* pName : order)
    {
        const int i = at(pName, last);
        EXPECT_GT(i, last) << pName;
        last = i;
    }
    // The engine has the level's two folders: the level's own and its last part under the layer folder.
    const std::string levelFolder = game.GetLevelFolder();
    EXPECT_NE(levelFolder.find("Raids/Camp/Camp/"), std::string::npos);
    EXPECT_EQ(std::string(GetEngineLevelFolder()), levelFolder);
    const std::string layer = GetEngineLayerLevelFolder();
    ASSERT_GE(layer.size(), 5u);
    EXPECT_EQ(layer.substr(layer.size() - 5), "/Camp");
}

TEST_F(LevelFlowTest, SessionStartFollowsTheHostAndDispatchRoles)
{
    CMainGame& game = *m_pGame;
    CRaidInfo& raids = CRaidInfo::Get();
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const int32_t raid = static_cast<int32_t>(HashStringId("RAID_SWAMP"));
    struct SCase
    {
        const char* pName;
        uint8_t nPeer;
        int32_t nHost, nDispatch; // role owners
        bool bRaidMatches;
        bool bLoadStep, bOwnedStart, bDispatchedStart, bActivation;
    };
    const SCase cases[] = {
        {"alone", 255, -1, -1, true, true, true, false, true},
        {"host and dispatch", 0, 0, 0, true, true, true, false, true},
        {"host, other raid", 0, 0, 1, false, false, false, false, false},
        {"dispatch, other raid", 1, 0, 1, false, false, false, true, true},
        {"dispatch, same raid", 1, 0, 1, true, false, false, false, true},
        {"neither role", 1, 0, 0, true, false, false, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        raids.SetCurrentRaidId(raid);
        sessions.SetRaid(c.bRaidMatches ? raid : raid + 1);
        SetLocalPeerId(c.nPeer);
        sessions.SetRoleOwner(0, c.nHost);
        sessions.SetRoleOwner(1, c.nDispatch);
        const int activations = m_recorder->Count("CEntityPool::ActivateAwaitingEntities");
        const int loads = m_recorder->Count("CSaveXMLManagerPC::LoadStep");
        game.RequestClose(0.0f, 1);
        game.Frame();
        ASSERT_EQ(game.GetLevelKind(), 1);
        EXPECT_EQ(m_recorder->Count("CSaveXMLManagerPC::LoadStep"), loads + (c.bLoadStep ? 1 : 0));
        // The host of the session's raid waits for its restored camp objects to be sent; a dispatcher of
        // another raid's session only settles.
        ASSERT_NE(CGameEntity_Owner::Get(), nullptr);
        EXPECT_EQ(CGameEntity_Owner::Get()->GetCampSaveStatus(), c.bOwnedStart ? 1 : c.bDispatchedStart ? 2 : 0);
        EXPECT_EQ(m_recorder->Count("CEntityPool::ActivateAwaitingEntities"), activations + (c.bActivation ? 1 : 0));
    }
    sessions.SetRoleOwner(0, -1);
    sessions.SetRoleOwner(1, -1);
    sessions.SetRaid(-1);
    SetLocalPeerId(255);
    raids.Reset();
}
} // namespace

namespace
{
// A presentation half that keeps the ids of the draw messages it is handed.
class CDrawMessageLog : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override { ids.push_back(nId); }
    std::vector<int32_t> ids;
};

// The level's player, made with each game session as the session's entity pools make the players, with
// a presentation half that logs its draw messages; the level's close destroys it with the other entities.
CPersonnage* s_pLevelPlayer = nullptr;
CDrawMessageLog* s_pLevelPlayerLog = nullptr;
void MakeLevelPlayer()
{
    s_pLevelPlayer = new CPersonnage; // owned by the entity registry
    s_pLevelPlayerLog = new CDrawMessageLog;
    s_pLevelPlayer->AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, s_pLevelPlayerLog));
}
void ForgetLevelPlayer()
{
    s_pLevelPlayer = nullptr;
    s_pLevelPlayerLog = nullptr;
}
// Players are made while it lives; the last one goes with it.
struct SLevelPlayers
{
    SLevelPlayers() { CGameSession::AddServiceHooks(MakeLevelPlayer, ForgetLevelPlayer); }
    ~SLevelPlayers()
    {
        CGameSession::RemoveServiceHooks(MakeLevelPlayer);
        delete s_pLevelPlayer;
        ForgetLevelPlayer();
    }
};
} // namespace

namespace
{
// The level's tables and the renderer's per-level objects: the load makes them in its order, the close
// releases them, and a second change of level makes them afresh.
TEST_F(LevelFlowTest, LevelTablesAndRenderObjectsAreMadeInTheLoadsOrderAndReleasedByTheClose)
{
    CMainGame& game = *m_pGame;
    const SLevelPlayers players;
    CRonces brambles;                  // a bramble patch of the level, hidden once stopped
    brambles.Reset();
    brambles.StopAnimation();
    ASSERT_TRUE(brambles.IsHidden());
    CVirtualNpcSpawner spawner;        // the level has a virtual spawner
    CMorvaInstance body;               // a character's body of slot 4321 with a mesh
    body.m_nId = 4321;
    body.m_nMesh = 0;
    const auto at = [&](const char* pName, int nFrom = 0) { return m_recorder->Find(pName, nFrom); };
    const auto expectOrder = [&](int nFrom, const std::vector<const char*>& order) {
        int last = nFrom;
        for (const char* pName : order)
        {
            const int i = at(pName, last);
            EXPECT_GT(i, last) << pName;
            last = i;
        }
    };

    for (int32_t kind : {1, 0})
    {
        SCOPED_TRACE(kind);
        const int before = static_cast<int>(m_recorder->Calls().size());
        game.RequestClose(0.0f, kind);
        game.Frame();
        ASSERT_EQ(game.GetLevelKind(), kind);
        const int close = at("CMainGame::CloseLevel", before);
        ASSERT_GE(close, 0);
        // The close: the session, the render list with the render item and the frame targets, the dynamic
        // instance table, then the rest of the renderer's level state after the world.
        expectOrder(close, {"CGameSession::Destroy", "ReleaseLevelRenderObjects", "CLevelRenderList::Destroy",
                            "CMorvaInstanceTable::Destroy", "CloseLevelRenderer", "CFxLightPool::Free",
                            "CMainGame::LoadLevel"});
        // The load: the table, the renderer's objects, the statics, the session and the world, then once
        // the instances exist the render list, the players' message and the placed objects' level starts,
        // the game's start with the effects' light pool, and the load-time ids end before the session starts.
        const int load = at("CMainGame::LoadLevel", close);
        expectOrder(load, {"CMorvaInstanceTable::Create", "OpenLevelRenderer", "ResetCharacterLists",
                           "CGameSession::Create", "CGameSession::CreateEntityPools", "CLevelRenderList::Create",
                           "CRonces::ShowAll",
                           "CVirtualNpcSpawner::CreateSharedLists", "CGameSession::StartLevel",
                           "CFxLightPool::Init", "CSaveXMLManagerPC::LevelStep"});
        EXPECT_EQ(m_recorder->Count("CLevelRenderList::Destroy"), m_recorder->Count("CLevelRenderList::Create") - 1)
            << "every level's list but the open one is gone";

        ASSERT_NE(CMorvaInstanceTable::GetTable(), nullptr);
        EXPECT_EQ(CMorvaInstanceTable::GetTable()->GetSize(), 9000);
        EXPECT_NE(CLevelRenderList::Get(), nullptr);
        ASSERT_NE(GetLevelRenderItem(), nullptr);
        EXPECT_EQ(GetLevelRenderItem()->m_nInstanceHandle, -1) << "an initialised render item";
        EXPECT_NE(RenderTargetPool::GetLevelPool(), nullptr);
        EXPECT_TRUE(IsLevelRendererOpen());
        ASSERT_NE(CFxLightPool::Get(), nullptr);
        EXPECT_EQ(CFxLightPool::Get()->CountFree(), 50) << "the level's effect lights";
        // The level's texture-override table: one entry per engine-instance slot. A body's records (as a
        // character takes them once the level has loaded) show in the surface effects' lookup, and the
        // next close drops them with the table.
        ASSERT_NE(InstanceTextureOverrides::Get(), nullptr);
        EXPECT_TRUE(InstanceTextureOverrides::Get()->IsInitialised());
        EXPECT_EQ(InstanceTextureOverrides::Get()->GetCount(), 9000);
        EXPECT_FALSE(HasTextureOverrides(body.m_nId)) << "the last level's records went with its table";
        AllocTextureOverrides(&body, 20);
        SetDiffuseOverride(2, 77, body.m_nId);
        EXPECT_EQ(GetOverriddenDiffuse(body.m_nId, 2, 5), 77);
        EXPECT_EQ(GetOverriddenDiffuse(body.m_nId, 3, 5), 5) << "a sub-mesh without override keeps its material's";
        ASSERT_NE(s_pLevelPlayerLog, nullptr) << "the level's own player";
        EXPECT_EQ(s_pLevelPlayer->GetRegistryIndex(), 0) << "the close emptied the entity registry";
        EXPECT_EQ(s_pLevelPlayerLog->ids, std::vector<int32_t>{161});
        EXPECT_FALSE(brambles.IsHidden()) << "the load shows every bramble patch";
        EXPECT_TRUE(CVirtualNpcSpawner::HasSharedLists());
        ASSERT_NE(CEntityPool::Get(), nullptr);
        EXPECT_EQ(CEntityPool::Get()->GetLoadTimeIds(), 0) << "the level's pool hands out dispatched ids";
        brambles.StopAnimation();
    }
}

TEST_F(LevelFlowTest, WithTheLevelEditorOnTheEditorLoadsTheLevelAndTheCloseDeletesIt)
{
    CMainGame& game = *m_pGame;
    CGameConfig* pConfig = GetGameConfig();
    ASSERT_NE(pConfig, nullptr);
    EXPECT_EQ(game.GetLevelEditor(), nullptr) << "off by default";
    pConfig->m_bLevelEditor = 1;
    game.RequestClose(0.0f, 1);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 1);
    CLevelEditor* pEditor = game.GetLevelEditor();
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(GetLevelEditor(), pEditor) << "the open editor";
    EXPECT_EQ(pEditor->GetLevel(), game.GetGameLevel()) << "made around the level object";
    ASSERT_NE(pEditor->GetGrid(), nullptr);
    EXPECT_EQ(pEditor->GetGrid()->GetSize(), 16) << "no level file here: an empty 16 x 16 grid";
    const int load = m_recorder->Find("CMainGame::LoadLevel", m_recorder->Find("CMainGame::CloseLevel"));
    EXPECT_LT(m_recorder->Find("CGameSession::Create", load), m_recorder->Find("CLevelEditor::Load", load));
    EXPECT_LT(m_recorder->Find("CLevelEditor::Load", load), m_recorder->Find("CWorldItemManager::Create", load));
    const int frames = m_recorder->Count("CLevelEditor::DrawHud");
    game.Frame(); // the game update drives the editor
    EXPECT_EQ(m_recorder->Count("CLevelEditor::DrawHud"), frames + 1);

    pConfig->m_bLevelEditor = 0;
    game.RequestClose(0.0f, 0);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 0);
    EXPECT_EQ(game.GetLevelEditor(), nullptr) << "the close deleted it and the next load made none";
    EXPECT_EQ(GetLevelEditor(), nullptr);
}
} // namespace
