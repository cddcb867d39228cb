// One frame of the main game: frame time, game states, service ticks and the hand-off of the frame to
// the rendering thread.
#include "app/MainGame.h"

#include "app/frame/FrameServices.h"
#include "app/frame/GameDisplay.h"

#include "game/data/config/GameConfig.h"
#include "game/fx/screen/FxHoleRenderState.h"
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/frame/draw/TextDrawList.h"
#include "engine/scene/world/Rasterizer.h"
#include "online/http/Maintenance.h"
#include "online/account/CheatModes.h"
#include "app/session/TwitchShell.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/MenuError.h"
#include "engine/foundation/text/GlyphText.h"
#include "online/account/LevelKinds.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>

namespace
{
// The debug menu's "PASS TIMINGS" switch: while on, each frame lists the renderer's measured steps
// ("PerfRaster_Counter") in the screen log, which the debug text shows.
void ShowPassTimings()
{
    static int32_t s_nPassTimings = 0; // the debug menu keeps its address for good
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        s_bRegistered = true;
        GetDebugMenu().AddToggle(&s_nPassTimings, "PASS TIMINGS", 1, false);
    }
    if (s_nPassTimings)
        if (const CPerfCounterSet* pCounters = FindPerfCounterSet("PerfRaster_Counter"))
            PrintPerfCountersToScreenLog(*pCounters);
}
} // namespace

void CMainGame::OnEngineClockStep(void* pContext, double dShift)
{
    auto* pGame = static_cast<CMainGame*>(pContext);
    double dPending = pGame->m_dClockStep.load();
    while (!pGame->m_dClockStep.compare_exchange_weak(dPending, dPending + dShift))
    {
    }
}

float CMainGame::UpdateFrameTime(double fMeasuredSeconds)
{
    // A step of the engine clock moves the frame clock's game and real times together, keeping their gap.
    const double dStep = m_dClockStep.exchange(0.0);
    if (dStep != 0.0)
    {
        m_pClock->m_dGameTime += dStep;
        m_pClock->m_dRealTime += dStep;
    }
    double dt = fMeasuredSeconds;
    const SCheatModes& cheats = GetCheatModes();
    if (cheats.bConstantFrameRate && cheats.nFrameRate > 0)
        dt = 1.0 / cheats.nFrameRate;
    const CGameConfig* pConfig = GetGameConfig();
    if (pConfig && pConfig->m_nReplayMode == 2 && pConfig->m_nReplayRate > 0)
        dt = 1.0 / pConfig->m_nReplayRate;
    dt *= m_fTimeScale;
    if (!(dt > 0.0) || dt > kMaxFrameTime) // zero, negative, not a number or a hitch
        dt = kMaxFrameTime;
    const float frameTime = static_cast<float>(dt);

    const uint8_t flags = m_nFrameFlags.load();
    if ((flags & e_FrameDebugPause) && !(flags & e_FrameSingleStep))
    {
        // The frame counts, the clocks stand.
        m_pClock->AdvanceFrame(0.0f, 0.0f);
        m_pClock->m_fFrameTime = frameTime;
        SetGameFrameTime(0.0f);
        return frameTime;
    }
    const bool paused = (flags & e_FramePaused) != 0;
    m_pClock->AdvanceFrame(frameTime, paused ? 0.0f : frameTime);
    SetGameFrameTime(paused ? 0.0f : frameTime);
    if (!paused)
    {
        SetEngineClockTime(m_pClock->m_fGameTime);
        // The effects' clock (the world items' turning light, scrolling water, ...) runs with the frames.
        AdvanceEngineTime(dt);
    }
    return frameTime;
}

void CMainGame::SetFrameTimeSource(IFrameTimeSource* pSource)
{
    m_pTimeSource = pSource ? pSource : &m_PerfCounter;
    m_fLastFrameStart = m_pTimeSource->Now();
}

int CMainGame::Frame()
{
    ++m_nFrames;
    // The screen log is not cleared here: the update's end clears it after the overlay has drawn it, so
    // lines printed after that point (the service ticks, the network tick of the main loop) show in the
    // next frame's overlay.
    if (m_pTextDrawList)
        m_pTextDrawList->Clear(); // this frame's text
    m_nFrameEventFlags.fetch_and(~static_cast<uint32_t>(e_FrameEventClose));
    m_nFrameFlags.fetch_or(e_FrameStarted);

    // 2: frame time, then the input (only while the window is active).
    m_fFrameStart = m_pTimeSource->Now();
    const double measured = m_fLastFrameStart < 0.0 ? 1.0 / 30.0 : m_fFrameStart - m_fLastFrameStart;
    m_fLastFrameStart = m_fFrameStart;
    // A replay takes the frame time first, so its input follows the replayed clock. The debug free
    // camera reads the keys the poll has just taken.
    bool bPolled = false;
    if (m_InputRecorder.nMode == SInputRecorder::e_Replaying)
    {
        UpdateFrameTime(measured);
        bPolled = PollPlayerInput(m_pClock->m_fFrameTime, WindowActive().load());
    }
    else
    {
        bPolled = PollPlayerInput(m_pClock->m_fFrameTime, WindowActive().load());
        UpdateFrameTime(measured);
    }
    if (bPolled && WindowActive().load())
        PollDebugCamera();

    // 3: debug pause without a single step: present the last picture only.
    uint8_t flags = m_nFrameFlags.load();
    if ((flags & e_FrameDebugPause) && !(flags & e_FrameSingleStep))
    {
        HandleDebugKeys(); // the keys that ask for a single step
        PresentFrame(m_pDisplay, m_pDisplay && m_pDisplay->m_bVerticalSync ? 1 : 0);
        return m_nQuit;
    }
    m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FrameSingleStep)); // one frame per step request

    // 4: time in level and the music fade-in.
    const float dt = m_pClock->m_fFrameTime;
    const int32_t state = m_nState.load();
    if (state != e_StateVideoOver)
        m_fTimeInLevel += dt;
    const CGameConfig* pConfig = GetGameConfig();
    if (pConfig && pConfig->m_nSoundOn && m_fMusicFade < 3.0f)
    {
        if (m_nLevelKind == 0 || m_fTimeInLevel > 3.0f)
            m_fMusicFade += dt;
        if (m_pSoundManager)
            m_pSoundManager->SetMusicVolume(static_cast<int>(m_fMusicFade / 3.0f * GetPlayerOptions().m_nMusicVolume));
    }

    // 5: the frame services before the game state (app/frame/FrameServices.h), outside the menu over the
    // menu level.
    if (m_nLevelKind == 0 || state != e_StateMenu)
        StepFrameServices(e_FrameServicesBeforeState, dt);

    // 6: the game state.
    const bool bPause = (m_nFrameFlags.load() & e_FrameScriptStallPause) || m_bPauseRequest.load();
    switch (state)
    {
    case e_StateMenu:
        m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FramePaused));
        m_bMenuStateSeen = true;
        Update(); // the menus draw the pointer over them
        break;
    case e_StatePlay:
        if (bPause)
            m_nFrameFlags.fetch_or(e_FramePaused);
        else
            m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FramePaused));
        Update();
        break;
    case e_StateVideo:
        PlayVideoState(); // the video state machine alone
        break;
    case e_StateVideoOver:
        if (bPause)
            m_nFrameFlags.fetch_or(e_FramePaused);
        else
            m_nFrameFlags.fetch_and(static_cast<uint8_t>(~e_FramePaused));
        Update();
        HoldRenderedFrame(); // the video draws while the rendering thread is idle
        PlayVideoState();
        break;
    default:
        break;
    }

    // 7: the frame services after the game state (app/frame/FrameServices.h), then the triangles the
    // renderer drew in the last frame it finished.
    StepFrameServices(e_FrameServicesAfterState, dt);
    if (MainGameIsNetworkDebugDisplay())
        DrawRequestTimingOverlay(dt);
    ScreenPrintf("Polygon drawn: %d", static_cast<int>(GetFrameTriangleCount()));

    // 8: the cheat sequence and the debug keys.
    HandleDebugKeys();

    // 9: unless the state was the full-screen video: the frame limiter and the render hand-off.
    if (state != e_StateVideo)
    {
        for (SScreenFade& fade : m_aFades)
            fade.Update(dt);
        if (m_fBlackScreenTime > 0.0f)
        {
            DrawFullScreenColorQuad(0xFF000000, 0);
            m_fBlackScreenTime -= dt;
        }
        if (m_bHaveToClose)
        {
            m_fCloseFadeTime -= dt;
            if (m_fCloseFadeTime <= 0.0f)
                DrawFullScreenColorQuad(0xFF000000, 0);
        }
        LockFps();
        RenderHandOff();
        if (m_bHaveToClose && m_fCloseFadeTime <= 0.0f)
            RunLevelChange();
    }
    return m_nQuit;
}

void CMainGame::RunLevelChange()
{
    // A level that nothing names is asked for before anything closes or loads; without an answer the game
    // quits from within, the level it plays still open.
    if (m_bLoadPending && !AskForLevelNothingNames(m_nNextLevelKind))
    {
        m_nQuit = 1;
        return;
    }
    m_nFrameEventFlags.fetch_or(e_FrameEventClose);
    CloseLevel();
    if (m_bLoadPending)
    {
        m_pGameConfig->m_nReplayMode = 0; // an input replay ends with its level
        GetCheatModes().bConstantFrameRate = 0;
        const bool bLoaded = LoadLevelWithLoadingScreen(m_nNextLevelKind);
        m_bLoadPending = false;
        if (!bLoaded || !ReturnToTitleAfterLevelFailure())
        {
            // The load has set the exit code: the game ends from within.
            m_nQuit = 1;
            return;
        }
        SetState(m_nNextState);
        // Back in the full-screen menu: the maintenance notices start their schedule again.
        if (m_nNextState == e_StateMenu)
            CMaintenance::Get().ResetNotices();
        if (CEIHM_MenuList* pMenus = GetMenuList())
        {
            if (m_nNextState == e_StateMenu)
                pMenus->PushMenu(m_nNextScreen, 1, 0);
            pMenus->PushMenu(kMenuHudNotifications, 1, 0);
        }
        ShowLevelFailureOnTitle();
    }
    else
    {
        SetState(m_nNextState);
    }
    if (m_bQuitAfterClose)
        m_nQuit = 1;
}

bool CMainGame::ReturnToTitleAfterLevelFailure()
{
    if (m_sLevelLoadFailure.empty() || m_nNextLevelKind == e_LevelKind_Menu)
        return true;
    LogPrintf("The level %s cannot be loaded: back to the title screen\n", m_sLevelLoadFailure.c_str());
    m_sLevelFailureShown = m_sLevelLoadFailure;
    m_bLevelFailureMissing = m_bLevelFileMissing;
    m_bHaveToClose = true; // this close is asked for: the empty level goes before the menu level loads
    CloseLevel();
    m_nNextLevelKind = e_LevelKind_Menu;
    m_nNextState = e_StateMenu;
    m_nNextScreen = 0;
    return LoadLevelWithLoadingScreen(e_LevelKind_Menu);
}

void CMainGame::ShowLevelFailureOnTitle()
{
    if (m_sLevelFailureShown.empty())
        return;
    // The file as the data folder names it (the part after the last "../" of the load's path).
    const size_t nUp = m_sLevelFailureShown.rfind("../");
    const std::string sFile = nUp == std::string::npos ? m_sLevelFailureShown : m_sLevelFailureShown.substr(nUp + 3);
    const std::string sText =
        "The level " + sFile + " can't be loaded: its file is " + (m_bLevelFailureMissing ? "missing." : "damaged.");
    m_sLevelFailureShown.clear();
    ShowErrorScreenText(sText);
}

void CMainGame::RenderHandOff()
{
    ShowPassTimings();
    AdvanceHoleReadSlot(); // the renderer reads the camera holes this frame wrote
    SFrameHandOff frame;
    frame.nFrame = static_cast<uint32_t>(m_pClock->m_nFrameCounter);
    frame.fGameTime = m_pClock->m_dGameTime;
    frame.pDisplay = m_pDisplay;
    frame.nSyncInterval = m_pDisplay && m_pDisplay->m_bVerticalSync ? 1 : 0; // the display's own setting
    frame.pText = m_pTextDrawList.get();
    UpdateDisplayFullScreen(m_pDisplay);
    HandOffFrame(frame);
}

void CMainGame::LockFps()
{
    // The switch and its rate are process-wide: the debug menu keeps their addresses for good.
    static int32_t s_nLockFps = 0;
    static float s_fLockFpsWanted = 30.0f; // frames per second
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        s_bRegistered = true;
        GetDebugMenu().AddToggle(&s_nLockFps, "LOCK FPS", 1, false);
        GetDebugMenu().AddValue(&s_fLockFpsWanted, "LOCK FPS wanted", 2.0f);
    }
    if (!m_bLockFpsRegistered)
    {
        m_bLockFpsRegistered = true;
        m_fLockFpsLast = m_fFrameStart;
    }
    if (!s_nLockFps || !(s_fLockFpsWanted > 0.0f))
        return;
    const double period = 1.0 / s_fLockFpsWanted;
    double now = m_pTimeSource->Now();
    while (now - m_fLockFpsLast < period)
        now = m_pTimeSource->Now();
    m_fLockFpsLast = now;
}
