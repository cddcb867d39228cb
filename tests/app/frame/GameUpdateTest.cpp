// The game update's passes in their order, the script step inside it and the level-start fade.
#include "app/AppTestSupport.h"
#include "app/debug/CheatKeys.h"
#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "engine/render/device/DeviceState.h"
#include "app/debug/DebugAnimViewer.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/render/lights/DynamicLightList.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/render/frame/passes/TextureRequests.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/foundation/debug/Log.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/levels/level/GameSounds.h"
#include "engine/render/frame/views/ViewCameras.h"
#include "engine/render/frame/handoff/RenderingThread.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/camp/services/CampManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/fx/FxManager.h"
#include "game/levels/objects/defences/BoomerangManager.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/editor/LevelEditor.h"
#include "game/player/character/Personnage.h"
#include "online/account/FadeSlot.h"
#include "ui/framework/menus/Menu.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A screen the tests push (the credits screen, which play never opens) and its time in its transition.
constexpr int32_t kUpdateTestScreen = 3;
float TopScreenTime(const CEIHM_MenuList& menus)
{
    const CEIHM_Menu* p = menus.GetMenu(menus.GetTopMenu());
    return p ? p->GetStateTime() : -1.0f;
}

class CScriptedPort : public IScriptTickPort
{
public:
    uint16_t nLocal = 0;
    uint16_t nExecuted = 0;
    int nRan = 0;
    uint16_t GetLocalTick() override { return nLocal; }
    uint16_t GetExecutedTick() override { return nExecuted; }
    bool IsWaiting() override { return false; }
    bool IsSessionRunning() override { return false; }
    bool GetSmallestPeerLag(int32_t& nLag) override
    {
        nLag = 0;
        return false;
    }
    int32_t ExecuteTick() override
    {
        ++nExecuted;
        return 0;
    }
    void PostTick() override {}
    void OnTickRan(uint16_t) override { ++nRan; }
    void OnTickPartial() override {}
    int32_t GetStallEndValue() override { return 0; }
    void ProcessQueuedEvents() override {}
    void SendLocalTick() override { ++nLocal; }
    void SetInStep(bool) override {}
};

class GameUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false); // no resource files here
        ASSERT_TRUE(m_pGame->Init());
        m_pGame->SetFrameTimeSource(&m_clock);
        m_pGame->SetScriptTickPort(&m_port);
    }
    void TearDown() override
    {
        m_pGame.reset();
        CCampManager::Destroy();
    }
    apptest::CSteppedTimeSource m_clock{0.02};
    std::unique_ptr<CMainGame> m_pGame;
    CScriptedPort m_port;
};

// One play frame: each pass leaves its mark, and the marks show the passes' order where one pass uses
// what an earlier one made (the views the cameras built, the time the frame began with).
TEST_F(GameUpdateTest, EachPassOfAPlayFrameTakesEffect)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    CEIHM_MenuList* pMenus = GetMenuList();
    ASSERT_NE(pMenus, nullptr);
    ASSERT_NE(CWorldItemManager::Get(), nullptr);
    ASSERT_EQ(pMenus->PushMenu(kUpdateTestScreen, 1, 1), CEIHM_MenuList::kPushDone);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(20, centre, 10.0f); // a view left from an earlier frame
    AddTextureRequest();
    apptest::CRecorder recorder;
    m_pGame->Frame();
    const float dt = m_pGame->GetClock().m_fFrameTime;
    EXPECT_FLOAT_EQ(GetAnimEngineTime(), static_cast<float>(m_pGame->GetClock().m_fGameTime))
        << "the frame's begin sets the animation time";
    EXPECT_EQ(GetTextureRequestCount(), 0) << "the counters start the update empty";
    ASSERT_NE(GetRenderView(0), nullptr);
    EXPECT_TRUE(GetRenderView(0)->m_bUsed) << "the cameras pass builds the camera views";
    EXPECT_FALSE(GetRenderView(20)->m_bUsed) << "after emptying the view table";
    const std::vector<std::string> calls = recorder.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CWorldItemManager::Draw"), calls.end()) << "the managers pass";
    EXPECT_FLOAT_EQ(TopScreenTime(*pMenus), dt) << "the menus pass: the opening screen's transition moves on";
    pMenus->RemoveFromStack(kUpdateTestScreen);
    EXPECT_FLOAT_EQ(CFxManager::Get().GetUnpausedFrameTime(), dt) << "the effects see the frame";
}

TEST_F(GameUpdateTest, LevelEditorFrameRunsAroundTheLevelUpdateWhileActive)
{
    m_pGame->SetLevelEditor(std::make_unique<CLevelEditor>(m_pGame->GetGameLevel()));
    CLevelEditor& editor = *m_pGame->GetLevelEditor();
    SDebugKeyState& dbg = GetDebugKeyState();
    const bool bActiveBefore = dbg.bLevelEditorActive;
    for (const bool bActive : {false, true})
    {
        SCOPED_TRACE(bActive ? "editor active" : "editor off");
        dbg.bLevelEditorActive = bActive;
        const float fTimer = editor.GetAutosaveTimer();
        m_pGame->SetState(IMainGameValues::e_StatePlay);
        apptest::CRecorder recorder;
        m_pGame->Frame();
        std::vector<std::string> calls;
        for (const std::string& call : recorder.Calls())
            if (call.rfind("CLevelEditor::", 0) == 0 || call == "CAmbientMusic::Update")
                calls.push_back(call);
        std::vector<std::string> expectedCalls = {"CLevelEditor::BeginFrame", "CAmbientMusic::Update",
                                                  "CLevelEditor::BeginFrame"};
        if (bActive)
            expectedCalls.push_back("CLevelEditor::Update");
        expectedCalls.push_back("CLevelEditor::DrawHud");
        EXPECT_EQ(calls, expectedCalls);
        // Only the active editor's frame counts towards the timed save and shows its HUD.
        if (bActive)
            EXPECT_GT(editor.GetAutosaveTimer(), fTimer);
        else
            EXPECT_EQ(editor.GetAutosaveTimer(), fTimer);
        bool bHelpLine = false;
        for (const SEditorHudText& text : editor.GetHudTexts())
            bHelpLine = bHelpLine || text.sText == "? : Display Help";
        EXPECT_EQ(bHelpLine, bActive);
    }
    dbg.bLevelEditorActive = bActiveBefore;
    m_pGame->SetLevelEditor(nullptr);
}

TEST_F(GameUpdateTest, PhysicsStepIsHandedTheSessionsWorldRecord)
{
    CGameSession* pSession = CGameSession::Get();
    MorvaEngine::CPhysicsEngine* pPhysics = MorvaEngine::CPhysicsEngine::GetInstance();
    ASSERT_NE(pSession, nullptr);
    ASSERT_NE(pPhysics, nullptr);
    pPhysics->SetWorldRecord(nullptr);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    m_pGame->Frame();
    EXPECT_EQ(pPhysics->GetWorldRecord(), pSession->GetWorldRecord());
}

TEST_F(GameUpdateTest, AnimationViewerModeSkipsTheLevelUpdateAndCampRunsOutsideTheMenuState)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    CCampManager::Create();
    m_pGame->Frame();
    EXPECT_EQ(CCampManager::Get()->m_nUpdates, 1) << "the camp steps while playing";
    CEIHM_MenuList* pMenus = GetMenuList();
    ASSERT_NE(pMenus, nullptr);
    ASSERT_NE(CWorldItemManager::Get(), nullptr);
    ASSERT_EQ(pMenus->PushMenu(kUpdateTestScreen, 1, 1), CEIHM_MenuList::kPushDone);
    const int itemUpdates = CWorldItemManager::Get()->m_nUpdates;
    const float animTime = GetAnimEngineTime();
    m_port.nLocal = 7; // ticks the script would run
    // The viewer's frame runs in the level update's place: the instance asked for is shown and drawn.
    class CViewedInstance : public IAnimViewerInstance
    {
    public:
        CAnimPlayer* GetAnimPlayer() override { return nullptr; }
        void SetAnimSpeed(float) override {}
        int32_t GetPlayerIndex() const override { return -1; }
        void PlaceAt(const SVec3&) override {}
        void RunFrame(float fDt) override { m_fDrawnFor += fDt; }
        float m_fDrawnFor = 0.0f;
    } viewed;
    GetAnimViewer().RequestStart(&viewed);
    m_pGame->SetUpdateMode(1);
    m_pGame->Frame();
    m_pGame->SetUpdateMode(0);
    EXPECT_EQ(GetAnimViewer().GetShown(), &viewed);
    EXPECT_FLOAT_EQ(viewed.m_fDrawnFor, m_pGame->GetClock().m_fFrameTime) << "one viewer frame";
    ResetAnimViewer();
    // No level update: no script tick, no manager or camp step, the animation clock stands still.
    EXPECT_EQ(m_port.nRan, 0);
    EXPECT_EQ(CWorldItemManager::Get()->m_nUpdates, itemUpdates);
    EXPECT_EQ(CCampManager::Get()->m_nUpdates, 1);
    EXPECT_FLOAT_EQ(GetAnimEngineTime(), animTime);
    // The effects and the menus go on.
    EXPECT_FLOAT_EQ(CFxManager::Get().GetUnpausedFrameTime(), m_pGame->GetClock().m_fFrameTime);
    EXPECT_FLOAT_EQ(TopScreenTime(*pMenus), m_pGame->GetClock().m_fFrameTime);
    pMenus->RemoveFromStack(kUpdateTestScreen);
}

TEST_F(GameUpdateTest, LevelStartFadeWaitsForTheScriptsFirstTickThenRunsOnce)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    const int quads = GetFullScreenQuadCount();
    m_pGame->Frame();
    EXPECT_FALSE(m_pGame->IsLevelStartFadeDone());
    EXPECT_GT(GetFullScreenQuadCount(), quads) << "a black screen until the script has run";
    EXPECT_GT(m_pGame->GetBlackScreenTime(), 0.0f);

    m_port.nLocal = 7; // two ticks run: the second starts at 0.2 s
    m_pGame->Frame();
    EXPECT_EQ(m_port.nRan, 2);
    EXPECT_FLOAT_EQ(m_pGame->GetScriptTime(), 0.2f);
    EXPECT_TRUE(m_pGame->IsLevelStartFadeDone());
    EXPECT_FLOAT_EQ(m_pGame->GetFadeSlot(0).fTotal, 1.0f) << "the menu level fades in over 1 s";
    EXPECT_EQ(m_pGame->GetFadeSlot(0).nKind, e_ScreenFadeFrom);
    m_port.nLocal = 9;
    m_pGame->Frame();
    EXPECT_FALSE(m_pGame->GetFadeSlot(1).IsActive()) << "once per level";
}
} // namespace

namespace
{
// The effects' clock (what turns the world items' light and scrolls the water) runs with every unpaused frame.
TEST_F(GameUpdateTest, TheEffectsClockRunsWithTheFrames)
{
    const double fBefore = GetEngineTimeExact();
    m_pGame->UpdateFrameTime(0.05);
    m_pGame->UpdateFrameTime(0.03);
    EXPECT_NEAR(GetEngineTimeExact() - fBefore, 0.08, 1e-6);
}

TEST_F(GameUpdateTest, FixedRateReplayStepsTheClockAndEndsWithItsLevel)
{
    CGameConfig* pConfig = GetGameConfig();
    ASSERT_NE(pConfig, nullptr);
    pConfig->m_nReplayMode = 2;
    pConfig->m_nReplayRate = 50;
    EXPECT_FLOAT_EQ(m_pGame->UpdateFrameTime(0.07), 0.02f);
    m_pGame->RequestLevelClose(0.0f, true, 0, IMainGameValues::e_StateMenu, 0, false);
    m_pGame->Frame();
    EXPECT_EQ(pConfig->m_nReplayMode, 0);
    EXPECT_FLOAT_EQ(m_pGame->UpdateFrameTime(0.07), 0.07f);
}
} // namespace

namespace
{
// The services' calls of one frame, in order, among those named.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (std::find(names.begin(), names.end(), c) != names.end())
            out.push_back(c);
    return out;
}

TEST_F(GameUpdateTest, LevelServicesRunInThePassesOrderAndTimedStepsWaitForTheScript)
{
    CGameSession* pSession = CGameSession::Get();
    ASSERT_NE(pSession, nullptr) << "the level load makes the game session";
    ASSERT_NE(CWorldItemManager::Get(), nullptr);
    ASSERT_NE(CBoomerangManager::Get(), nullptr);
    CPersonnage player;
    pSession->AddPlayer(&player);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    const std::vector<std::string> names = {
        "CFxManager::SetFrameTime",    "CCharacterMessage::SwapFrameLists", "NetworkGameFrameStep",
        "CFxManager::SetGamePaused",   "CFxManager::Update",
        "CPersonnage::Update",          "CGameSession::Update",              "CPersonnage::LateUpdate",
        "CGameEntityManager::UpdateAll", "CPersonnage::UpdateInstance",       "CCharacterMessage::EndFrame",
        "CBoomerangManager::TimedUpdate",  "CWorldItemManager::Update",     "CWorldItemManager::Draw",
        "CBoomerangManager::Update",    "CGameSession::UpdateCamera",          "CAmbientMusic::Update",
        "CRasterizer::MessageStep",     "PlacedObjectsFrameStep"};
    {
        apptest::CRecorder recorder;
        m_pGame->Frame();
        const std::vector<std::string> expected = {
            "CFxManager::SetFrameTime", "CCharacterMessage::SwapFrameLists", "NetworkGameFrameStep",
            "CFxManager::SetGamePaused",
            "CPersonnage::Update",      "CGameSession::Update",              "CRasterizer::MessageStep",
            "CPersonnage::LateUpdate",  "CGameEntityManager::UpdateAll",     "CPersonnage::UpdateInstance",
            "CCharacterMessage::EndFrame", "CWorldItemManager::Draw",        "CBoomerangManager::Update",
            "CGameSession::UpdateCamera", "CAmbientMusic::Update",             "PlacedObjectsFrameStep",
            "CFxManager::Update"};
        EXPECT_EQ(Only(recorder.Calls(), names), expected);
    }
    EXPECT_TRUE(player.IsSimulating()) << "playing unpaused";
    EXPECT_EQ(CBoomerangManager::Get()->m_nTimedUpdates, 0) << "the script has not run 2 s yet";
    const int32_t nItemUpdates = CWorldItemManager::Get()->m_nUpdates;

    // Ten ticks run: the last starts at 2.0 s and the timed steps join in the same frame.
    m_port.nLocal = 16;
    m_pGame->Frame();
    EXPECT_FLOAT_EQ(m_pGame->GetScriptTime(), 2.0f);
    EXPECT_EQ(CBoomerangManager::Get()->m_nTimedUpdates, 1);
    EXPECT_EQ(CWorldItemManager::Get()->m_nUpdates, nItemUpdates + 1) << "the ground objects' timed step";

    // Paused: no input, no timed steps (the ground objects' lifetimes stand still), no late update; the
    // managers' frame steps go on.
    apptest::CRecorder pausedRecorder;
    const int32_t updates = CWorldItemManager::Get()->m_nUpdates;
    m_pGame->SetPauseRequest(true);
    m_pGame->Frame();
    EXPECT_TRUE(CFxManager::Get().IsGamePaused()) << "the effects see the pause";
    m_pGame->SetPauseRequest(false);
    EXPECT_FALSE(player.IsSimulating());
    EXPECT_EQ(CBoomerangManager::Get()->m_nTimedUpdates, 1);
    EXPECT_EQ(Only(pausedRecorder.Calls(), {"CGameSession::UpdateCamera"}), std::vector<std::string>{});
    EXPECT_EQ(CWorldItemManager::Get()->m_nUpdates, updates);
    pSession->RemovePlayer(&player);
}

// A world instance that is no game object: it counts the slot steps it is given.
class CCountingInstance : public CKelvarInstance
{
public:
    void UpdateSlot(int32_t nSlot, int32_t) override { ++m_anSlots[nSlot & 7]; }
    int32_t m_anSlots[8] = {};
};

TEST_F(GameUpdateTest, WorldInstancesTakeTheirStepsInThePassesOrderThenTheMenus)
{
    ASSERT_NE(g_pKelvarWorld, nullptr) << "the start-up's menu level has a world";
    CMainGame& game = *m_pGame;
    CInstance_Game lit;
    lit.m_nFlags = e_InstanceKind_Skinned | e_InstanceFlag_Dynamic;
    lit.m_anLightValues[1] = 3;
    CInstance_Game still; // a light value but not moving: no dynamic light
    still.m_nFlags = e_InstanceKind_Skinned;
    still.m_anLightValues[0] = 1;
    CInstance_Game dark; // moving without a light value
    dark.m_nFlags = e_InstanceKind_Skinned | e_InstanceFlag_Dynamic;
    CCountingInstance engineOnly;
    CKelvarInstance* const pOldHead = g_pKelvarWorld->m_pActiveList;
    g_pKelvarWorld->m_pActiveList = &lit;
    lit.m_pNextActive = &still;
    still.m_pNextActive = &engineOnly;
    engineOnly.m_pNextActive = &dark;
    dark.m_pNextActive = pOldHead;
    CEIHM_MenuList* pMenus = GetMenuList();
    ASSERT_NE(pMenus, nullptr);
    game.SetState(IMainGameValues::e_StatePlay);

    const std::vector<std::string> names = {
        "CInstance_Game::UpdateSlot3", "CInstance_Game::UpdateSlot4", "CInstance_Game::UpdateSlot5",
        "CInstance_Game::UpdateSlot6", "CInstance_Game::UpdateSlot7", "CGameEntityManager::UpdateAll",
        "CCharacterMessage::EndFrame", "CEIHM_MenuList::Update",      "CEIHM_MenuList::Draw",
        "CMorvaInstanceTable::FrameStep", "DrawWorldDebugOverlays",   "CDebugMenu::ResetFrameState"};
    const std::string s3 = "CInstance_Game::UpdateSlot3", s4 = "CInstance_Game::UpdateSlot4",
                      s5 = "CInstance_Game::UpdateSlot5", s6 = "CInstance_Game::UpdateSlot6",
                      s7 = "CInstance_Game::UpdateSlot7";
    {
        apptest::CRecorder recorder;
        game.Frame();
        // Slot 4 for all, then the world pass (slot 7 for all, the entities, slot 3 with 1 and slot 5 for
        // each game object), slot 3 with 4 for each game object, slot 6 for all; the menus after the update,
        // then the world's debug overlays and the end of the debug menu's frame.
        const std::vector<std::string> expected = {
            s4, s4, s4, s7, s7, s7, "CGameEntityManager::UpdateAll", s3, s5, s3, s5, s3, s5, s3, s3, s3,
            "CMorvaInstanceTable::FrameStep", s6, s6, s6,
            "CCharacterMessage::EndFrame", "CEIHM_MenuList::Update", "CEIHM_MenuList::Draw",
            "DrawWorldDebugOverlays", "CDebugMenu::ResetFrameState"};
        EXPECT_EQ(Only(recorder.Calls(), names), expected);
    }
    EXPECT_EQ(lit.m_nLastSlot3Phase, 4);
    const int32_t engineSlots[8] = {0, 0, 0, 0, 1, 0, 1, 1};
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(engineOnly.m_anSlots[slot], engineSlots[slot]) << "slot " << slot << ": game-object steps skip it";
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->GetFrameSteps(), 1);
    ASSERT_EQ(GetDynamicLightCount(), 1) << "moving skinned instances with a light value";
    EXPECT_EQ(GetDynamicLight(0), static_cast<CKelvarInstance*>(&lit));

    // Paused: no slot 7 or slot 5 steps; slots 3, 4 and 6 go on.
    const int32_t before[8] = {lit.m_anSlotUpdates[0], lit.m_anSlotUpdates[1], lit.m_anSlotUpdates[2],
                               lit.m_anSlotUpdates[3], lit.m_anSlotUpdates[4], lit.m_anSlotUpdates[5],
                               lit.m_anSlotUpdates[6], lit.m_anSlotUpdates[7]};
    game.SetPauseRequest(true);
    game.Frame();
    game.SetPauseRequest(false);
    EXPECT_EQ(lit.m_anSlotUpdates[3], before[3] + 2);
    EXPECT_EQ(lit.m_anSlotUpdates[4], before[4] + 1);
    EXPECT_EQ(lit.m_anSlotUpdates[5], before[5]);
    EXPECT_EQ(lit.m_anSlotUpdates[6], before[6] + 1);
    EXPECT_EQ(lit.m_anSlotUpdates[7], before[7]);

    // Over a video the menus are drawn but not updated.
    {
        ASSERT_EQ(pMenus->PushMenu(kUpdateTestScreen, 1, 1), CEIHM_MenuList::kPushDone);
        apptest::CRecorder videoFrame;
        game.SetState(IMainGameValues::e_StateVideoOver);
        game.Frame();
        const std::vector<std::string> calls = videoFrame.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "CEIHM_MenuList::Update"), 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "CEIHM_MenuList::Draw"), 1);
        EXPECT_FLOAT_EQ(TopScreenTime(*pMenus), 0.0f) << "the screen's transition waits";
        pMenus->RemoveFromStack(kUpdateTestScreen);
    }
    g_pKelvarWorld->m_pActiveList = pOldHead;
}
TEST_F(GameUpdateTest, EachViewIsFlaggedWithItsCameraOrTheDebugCameraStandingInForIt)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    const float debugAt[3] = {120.0f, -4.0f, 9000.0f};
    CKelvarCamera::SetDebugCamera(2);
    CKelvarCamera::SetDebugCameraPosition(debugAt);
    m_pGame->Frame();
    CKelvarCamera::ClearDebugCamera();
    EXPECT_EQ(GetViewCameraFlags(), 0xFu) << "the four views";
    for (int32_t view = 0; view < CKelvarCamera::kSlotCount; ++view)
    {
        float flagged[3] = {};
        ASSERT_TRUE(GetViewCamera(view, flagged));
        float expected[3] = {};
        if (view == 2)
            CKelvarCamera::GetDebugCamera().Chosen()->GetCameraPosition(expected);
        else
            CKelvarCamera::GetPosition(view, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(flagged[i], expected[i]) << "view " << view << " axis " << i;
    }
    float flagged[3] = {};
    ASSERT_TRUE(GetViewCamera(2, flagged));
    EXPECT_FLOAT_EQ(flagged[2], 9000.0f) << "the debug camera stands in for slot 2";
    EXPECT_FALSE(GetViewCamera(4, flagged));
    EXPECT_FALSE(FlagViewCamera(-1, debugAt));
}
} // namespace

namespace
{
// The camera slots take their frame step at the start of the update and hand their placement to the
// rasterizer; the renderer's view table is then rebuilt from those views.
TEST_F(GameUpdateTest, CameraSlotsStepWithTheFrameAndTheViewTableIsRebuiltFromThem)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get();
    ASSERT_NE(pRasterizer, nullptr);
    const float fixedAt[3] = {350.0f, 720.0f, -1200.0f};
    CKelvarCamera::SetFixeMotion(0, fixedAt);
    // A stale entry of the view table (a shadow view of an earlier frame) does not survive the frame.
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(20, centre, 10.0f);
    m_pGame->Frame();
    float position[3] = {};
    CKelvarCamera::GetPosition(0, position);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(position[i], fixedAt[i]) << "the slot's camera took its step, axis " << i;
        EXPECT_FLOAT_EQ(pRasterizer->m_Game.m_aPosition[0][i], fixedAt[i]) << "view 0 follows it, axis " << i;
    }
    const SRenderView* pView0 = GetRenderView(0);
    ASSERT_NE(pView0, nullptr);
    EXPECT_TRUE(pView0->m_bUsed) << "camera view 0 is built each frame";
    EXPECT_EQ(pView0->m_nKind, 0);
    EXPECT_FALSE(GetRenderView(20)->m_bUsed);
    CKelvarCamera::ResetAll();
}
} // namespace

namespace
{
// The screen log's lines since its last reset.
std::vector<std::string> ScreenLogLines()
{
    std::vector<std::string> lines;
    for (const char* pLine = ScreenLogNext(); pLine; pLine = ScreenLogNext())
        lines.emplace_back(pLine);
    return lines;
}

// The game's sound switch on while it exists.
class CSoundOn
{
public:
    CSoundOn() : m_nBefore(GetGameConfig()->m_nSoundOn) { GetGameConfig()->m_nSoundOn = 1; }
    ~CSoundOn() { GetGameConfig()->m_nSoundOn = m_nBefore; }

private:
    int32_t m_nBefore;
};

// Each shown view has a listener placed from the game camera rig; a view not shown has none. With sound
// off nothing is placed.
TEST_F(GameUpdateTest, SoundListenersFollowTheShownViewsFromTheCameraRig)
{
    ASSERT_NE(GetGameConfig(), nullptr);
    GetGameConfig()->m_nSoundOn = 0;
    m_pGame->UpdateSoundListeners(-1.0f);
    EXPECT_FALSE(m_pGame->GetSoundManager()->GetListener(0)->m_bPresentNext) << "sound off";
    CSoundOn soundOn;
    CSoundManager* pSound = m_pGame->GetSoundManager();
    CRookfieldCameraKillzone* pRig = m_pGame->GetCameraRig();
    ASSERT_NE(pSound, nullptr);
    ASSERT_NE(pRig, nullptr);
    ASSERT_FALSE(m_pGame->IsInitialising());
    pRig->Update();
    float expected[12];
    pRig->GetListener(expected);
    ViewportReset();
    ViewportActivate(0);
    ViewportActivate(1);
    ViewportDeactivate(2);
    ViewportDeactivate(3);
    pSound->GetListener(2)->m_bPresentNext = true; // a listener of a view no longer shown
    m_pGame->UpdateSoundListeners(-1.0f);
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const SSoundListener* pListener = pSound->GetListener(slot);
        EXPECT_TRUE(pListener->m_bPresentNext) << "slot " << slot;
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(pListener->m_vPosition[i], expected[9 + i]) << "slot " << slot << " axis " << i;
    }
    for (int32_t slot = 0; slot < 2; ++slot)
        for (int i = 0; i < 9; ++i)
            EXPECT_FLOAT_EQ(pSound->GetListener(slot)->m_mRotation[i], expected[i]) << "slot " << slot << " value " << i;
    EXPECT_FALSE(pSound->GetListener(2)->m_bPresentNext) << "a view not shown clears its listener";
    EXPECT_FALSE(pSound->GetListener(3)->m_bPresentNext);
    ViewportReset();
}

// A placement with a value that is not a number is reported on the screen log and still handed on.
TEST_F(GameUpdateTest, ListenerWithANaNIsReportedAndStillPlaced)
{
    ASSERT_NE(GetGameConfig(), nullptr);
    CSoundOn soundOn;
    CSoundManager* pSound = m_pGame->GetSoundManager();
    CRookfieldCameraKillzone* pRig = m_pGame->GetCameraRig();
    ASSERT_NE(pSound, nullptr);
    ASSERT_NE(pRig, nullptr);
    const SVec3 focus{std::nanf(""), 0.0f, 0.0f};
    pRig->SetFocusOverride(&focus);
    pRig->Update();
    pRig->SetFocusOverride(nullptr);
    float listener[12];
    pRig->GetListener(listener);
    ASSERT_TRUE(std::any_of(std::begin(listener), std::end(listener), [](float v) { return std::isnan(v); }));
    ScreenLogReset(true);
    m_pGame->UpdateSoundListeners(0.02f);
    const std::vector<std::string> lines = ScreenLogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Listener matrix variable is NaN, a sound crash may occur !"), 1)
        << "one report for the one shown view";
    EXPECT_TRUE(pSound->GetListener(0)->m_bPresentNext);
}

// The level's sound queue is flushed once a frame with the listeners, not while the game is paused; the
// level close destroys it.
TEST_F(GameUpdateTest, LevelSoundsAreFlushedEachUnpausedFrame)
{
    ASSERT_NE(GetGameConfig(), nullptr);
    CSoundOn soundOn;
    CSound* pLevelSounds = CSound::GetLevelSounds();
    ASSERT_NE(pLevelSounds, nullptr) << "the level load makes the level's sound queue";
    EXPECT_EQ(pLevelSounds->GetRequestCapacity(), 32);
    EXPECT_EQ(pLevelSounds->GetRecordCapacity(), 32);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    {
        apptest::CRecorder recorder;
        m_pGame->Frame();
        EXPECT_EQ(pLevelSounds->GetFlushCount(), 1);
        EXPECT_EQ(recorder.Count("CSound::Flush"), 1);
    }
    m_pGame->SetPauseRequest(true);
    m_pGame->Frame();
    m_pGame->SetPauseRequest(false);
    EXPECT_EQ(pLevelSounds->GetFlushCount(), 1) << "paused: no level sounds' step";
    m_pGame->RequestLevelClose(0.0f, false, 0, IMainGameValues::e_StateMenu, 0, false);
    m_pGame->CloseLevel();
    EXPECT_EQ(CSound::GetLevelSounds(), nullptr);
    m_pGame->Frame(); // no level sounds: nothing to flush
}

// The level load makes the level's loop-sound table, the game session's update steps it each frame, and
// the level close deletes it.
TEST_F(GameUpdateTest, LevelLoadMakesTheLoopSoundsAndTheCloseDeletesThem)
{
    CLoopSounds* pLoops = CLoopSounds::Get();
    ASSERT_NE(pLoops, nullptr) << "the level load makes the loop-sound table";
    EXPECT_EQ(pLoops->GetUsedCount(), 0);
    class CPlayer : public CSilentGameSoundPlayer
    {
    public:
        GameSoundHandle PlaySoundWithSetting(int32_t, float, float, float, float) override { return ++m_nStarts; }
        void StopSound(GameSoundHandle, float) override { ++m_nStops; }
        int m_nStarts = 0;
        int m_nStops = 0;
    } player;
    SetGameSoundPlayer(&player);
    float vAtCamera[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, vAtCamera);
    const int32_t n = pLoops->AddSlot(3, 1.0f, vAtCamera, 0.0f, nullptr);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    m_pGame->Frame();
    EXPECT_EQ(player.m_nStarts, 1) << "the game session's update steps the table";
    EXPECT_NE(pLoops->GetVoice(n), 0u);
    m_pGame->RequestLevelClose(0.0f, false, 0, IMainGameValues::e_StateMenu, 0, false);
    m_pGame->CloseLevel();
    EXPECT_EQ(CLoopSounds::Get(), nullptr);
    EXPECT_EQ(player.m_nStops, 1) << "the table's voices stop with it";
    m_pGame->Frame(); // no table: nothing to step
    SetGameSoundPlayer(nullptr);
}
} // namespace

namespace
{
// The texture-request counters start each update empty.
TEST_F(GameUpdateTest, TextureRequestCountersAreClearedAtTheStartOfTheUpdate)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    AddTextureRequest();
    AddTextureRequest();
    ASSERT_EQ(GetTextureRequestCount(), 2);
    m_pGame->Frame();
    EXPECT_EQ(GetTextureRequestCount(), 0);
}
} // namespace

namespace
{
// A port with a network session whose first tick finds a peer's message stack empty.
class CStallingPort : public CScriptedPort
{
public:
    int32_t nPeerLag = 0;
    bool bStackEmpty = true;
    bool IsSessionRunning() override { return true; }
    bool GetSmallestPeerLag(int32_t& nLag) override
    {
        nLag = nPeerLag;
        return true;
    }
    int32_t ExecuteTick() override { return bStackEmpty ? 2 : CScriptedPort::ExecuteTick(); }
};

// A peer's missing messages stall the script, and the stall pauses the game through the frame loop until
// every peer holds five ticks of messages.
TEST_F(GameUpdateTest, ScriptStallPausesTheGameUntilThePeersCatchUp)
{
    CStallingPort port;
    m_pGame->SetScriptTickPort(&port);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    port.nLocal = 6;
    m_pGame->Frame();
    EXPECT_EQ(m_pGame->GetFrameFlags() & (e_FrameScriptStallPause | e_FrameScriptStall),
              e_FrameScriptStallPause | e_FrameScriptStall);
    EXPECT_EQ(port.nRan, 0);

    port.bStackEmpty = false;
    port.nPeerLag = 3; // the peers hold three ticks: still stalled, the game paused
    m_pGame->Frame();
    EXPECT_TRUE(m_pGame->GetFrameFlags() & e_FramePaused);
    EXPECT_EQ(port.nRan, 0);

    port.nPeerLag = 5; // five ticks held: the stall ends in this frame, ticks run from the next
    m_pGame->Frame();
    EXPECT_EQ(m_pGame->GetFrameFlags() & (e_FrameScriptStallPause | e_FrameScriptStall), 0);
    m_pGame->Frame();
    EXPECT_FALSE(m_pGame->GetFrameFlags() & e_FramePaused);
    EXPECT_EQ(port.nRan, 1);
    m_pGame->SetScriptTickPort(&m_port);
}
} // namespace

namespace
{
// In the camp (level kind 1) the level-start fade from black lasts 2 s, once the script has reached 0.2 s.
TEST_F(GameUpdateTest, CampLevelStartFadeLastsTwoSeconds)
{
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    m_pGame->RequestClose(0.0f, 1);
    for (int i = 0; i < 5 && m_pGame->IsClosing(); ++i)
        m_pGame->Frame();
    ASSERT_EQ(m_pGame->GetLevelKind(), 1);
    ASSERT_FALSE(m_pGame->IsLevelStartFadeDone());
    m_port.nExecuted = 0;
    m_port.nLocal = 7; // two ticks run: the second starts at 0.2 s
    m_pGame->Frame();
    ASSERT_TRUE(m_pGame->IsLevelStartFadeDone());
    bool bFound = false;
    for (int i = 0; i < CMainGame::kFadeSlots; ++i)
        bFound |= m_pGame->GetFadeSlot(i).nKind == e_ScreenFadeFrom && m_pGame->GetFadeSlot(i).fTotal == 2.0f;
    EXPECT_TRUE(bFound) << "a 2 s fade from black";
}
} // namespace
