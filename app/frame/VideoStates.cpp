// Videos and screen fades of the main game object: StartTransition puts the game into state 3, the frame
// runs PlayVideoState every frame until the video ends, and each video kind decides what follows. The four
// fade slots are ticked by the frame after the game state.
#include "app/MainGame.h"

#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/session/PlayerOptions.h"
#include "app/frame/Subtitles.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/video/KelvarVideo.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/frame/draw/TextDrawList.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/FxManager.h"
#include "platform/process/CallTrace.h"

#include <cstdio>

namespace
{
constexpr int32_t kSkipAction = 17;        // the paddle manager's skip goal
constexpr int32_t kSkipDelayFrames = 60;   // frames before a skip is accepted
constexpr float kSkipFadeSeconds = 0.7f;
constexpr float kIntroDelaySeconds = 0.5f;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kPictureColour = 0xFF808080; // the picture's four corners (grey: the texels as they are)
constexpr int32_t k2DLayer = 8;                 // the frame's 2D list
constexpr int32_t kWholeBackBuffer = 1;         // the 2D layout stretched over the whole back buffer

// Files under the layer folder of the game configuration, by video kind.
constexpr const char* kVideoFiles[] = {
    "/../../Video/%d.mp4",
    "/../../Video/Title_screen.mp4",
    "/../../Video/Intro.mp4",
    "/../../Video/WDM2_Rebuild_a_new_community.mp4",
    "/../../Video/WDM2_Eat_Drink_Weight.mp4",
    "/../../Video/WDM2_Antenne_Pylone_ChallengeBarsk.mp4",
    "/../../Video/Intro_Ingame.mp4",
    "/../../Video/End.mp4",
};
constexpr int32_t kVideoKinds = static_cast<int32_t>(sizeof(kVideoFiles) / sizeof(kVideoFiles[0]));

bool s_bVideoBlack = false;   // main thread: each video frame begins with a black screen
bool s_bVideoOverlay = false; // the playing player draws over the game (not the full-screen state)

void SetSoundFlags(CSoundManager* pSound, int32_t nVideo, int32_t nUpdate)
{
    if (pSound)
    {
        pSound->m_nContext = nVideo;
        pSound->m_nStarted = nUpdate;
    }
}

void SetMusicVolume(CSoundManager* pSound, int nVolume)
{
    if (pSound)
        pSound->SetMusicVolume(nVolume);
}
} // namespace

bool IsVideoBlackFlagSet()
{
    return s_bVideoBlack;
}

void CMainGame::FadeFromColor(float fSeconds, uint32_t nRgb)
{
    for (SScreenFade& fade : m_aFades)
        if (!fade.IsActive())
        {
            fade.Start(fSeconds, e_ScreenFadeFrom, nRgb);
            return;
        }
}

void CMainGame::FadeToColor(float fSeconds, uint32_t nRgb)
{
    for (SScreenFade& fade : m_aFades)
        if (!fade.IsActive())
        {
            fade.Start(fSeconds, e_ScreenFadeTo, nRgb);
            return;
        }
}

bool CMainGame::IsFading() const
{
    for (const SScreenFade& fade : m_aFades)
        if (fade.IsActive())
            return true;
    return false;
}

void CMainGame::DrawBlackScreen()
{
    DrawFullScreenColorQuad(kBlack, 0);
}

void CMainGame::DrawColorScreen(uint32_t nArgb)
{
    DrawFullScreenColorQuad(nArgb, 0);
}

void CMainGame::ReleaseVideoPlayer()
{
    if (m_pVideoFactory && g_pVideoPlayer)
    {
        // A player of the installed factory: its own class, deleted here.
        g_pVideoPlayer->Stop();
        g_pVideoPlayer->Close();
        delete g_pVideoPlayer;
        g_pVideoPlayer = nullptr;
        return;
    }
    DestroyVideoPlayer();
}

void CMainGame::StartTransition(int32_t nVideoKind)
{
    TraceCall("CMainGame::StartTransition");
    m_nFrameEventFlags.fetch_or(e_FrameEventVideo2);
    s_bVideoBlack = true;
    ReleaseVideoPlayer();
    const int32_t previous = m_nState.load();
    if (previous != IMainGameValues::e_StateVideoOver)
        m_nVideoReturnState = previous == IMainGameValues::e_StateVideo ? IMainGameValues::e_StateMenu : previous;
    m_nVideoSubState = 0;
    m_nVideoIndex = 0;
    m_fIntroDelay = 0.0f;
    m_bSkipStarted = false;
    m_nVideoKind = nVideoKind;
    m_nState.store(IMainGameValues::e_StateVideoOver);
    SetSoundFlags(m_pSoundManager.get(), 1, 1);
    SetMusicVolume(m_pSoundManager.get(), 0);
    if (nVideoKind == 2)
    {
        m_nVideoSubState = 4;
        m_fIntroDelay = kIntroDelaySeconds;
    }
}

void CMainGame::PlayVideoState()
{
    const float dt = m_pClock->m_fFrameTime;
    if (s_bVideoBlack)
        DrawBlackScreen();
    switch (m_nVideoSubState)
    {
    case 0:
    {
        // The kind's file, the numbered series with its index. An unknown kind has no file.
        char name[255];
        const char* pFile = m_nVideoKind >= 0 && m_nVideoKind < kVideoKinds ? kVideoFiles[m_nVideoKind] : nullptr;
        if (!pFile)
        {
            LogPrintf("Video kind %d has no file\n", m_nVideoKind);
            m_nVideoIndex = -1;
            EndVideo();
            return;
        }
        if (m_nVideoKind == 0)
            FormatString255(name, pFile, m_nVideoIndex);
        else
            FormatString255(name, "%s", pFile);
        s_bVideoOverlay = m_nState.load() != IMainGameValues::e_StateVideo;
        CKelvarVideo* pPlayer = nullptr;
        if (m_pVideoFactory)
        {
            ReleaseVideoPlayer();
            pPlayer = g_pVideoPlayer = m_pVideoFactory(s_bVideoOverlay ? 1 : 0);
        }
        else
        {
            pPlayer = CreateVideoPlayer(s_bVideoOverlay ? 1 : 0, -1, -1);
        }
        if (pPlayer && m_pSoundManager)
            pPlayer->SetVolume(static_cast<float>(m_pSoundManager->GetVideoVolume()) / 100.0f);
        char path[1024];
        StringCopyBounded(path, sizeof(path), m_pGameConfig->m_sExportFolder);
        StringAppendBounded(path, sizeof(path), name);
        const int opened = pPlayer ? pPlayer->OpenSized(path, true, GetGeneralSettings().m_nVideoSoundOn != 0) : -2;
        if (opened == 1)
        {
            m_nSkipCountdown = kSkipDelayFrames;
            m_nVideoSubState = 1;
            if (m_nState.load() == IMainGameValues::e_StateVideoOver)
                DrawBlackScreen();
            if (m_pSubtitles)
                m_pSubtitles->Load(path);
            return; // the picture shows from the next frame
        }
        LogPrintf("Video %s could not be opened\n", path);
        if (pPlayer && m_nState.load() == IMainGameValues::e_StateVideo)
            pPlayer->Update(dt);
        m_nVideoIndex = -1;
        EndVideo();
        return;
    }
    case 1:
    {
        if (!g_pVideoPlayer)
        {
            EndVideo();
            return;
        }
        --m_nSkipCountdown;
        bool bEnded = g_pVideoPlayer->IsFinished();
        bool bSkip = false;
        if (m_skipPressed)
            bSkip = m_skipPressed();
        else if (CPaddleManager* pPaddles = CPaddleManager::Get())
            bSkip = pPaddles->IsJustPressedByAnyPlayer(kSkipAction);
        if (bSkip && m_nSkipCountdown < 1 && !m_bSkipStarted)
        {
            m_bSkipStarted = true;
            m_fSkipFade = s_bVideoOverlay ? kSkipFadeSeconds : 0.0f;
        }
        if (m_bSkipStarted)
        {
            m_fSkipFade -= dt;
            if (m_fSkipFade <= 0.0f)
            {
                g_pVideoPlayer->Stop();
                DrawBlackScreen();
                bEnded = true;
            }
        }
        // The last picture still shows in the frame that ends the video (a skip has cleared it by now). The
        // step itself may end the movie on the frame's clock: it ends in this frame, not over a cleared
        // picture in the next.
        g_pVideoPlayer->Update(dt);
        bEnded = bEnded || g_pVideoPlayer->IsFinished();
        if (s_bVideoOverlay)
            DrawVideoFrame();
        else
            PresentFullScreenVideo();
        if (bEnded)
            EndVideo();
        return;
    }
    case 4:
        m_fIntroDelay -= dt;
        if (m_fIntroDelay <= 0.0f)
        {
            m_fIntroDelay = 0.0f;
            m_nVideoSubState = 0;
        }
        DrawBlackScreen();
        return;
    default:
        m_nVideoSubState = 0;
        return;
    }
}

void CMainGame::DrawVideoFrame()
{
    if (g_nVideoTextureHandle == -1 || !g_pVideoPlayer || !g_pVideoPlayer->HasPicture())
    {
        DrawBlackScreen(); // the subtitles wait for the picture
        return;
    }
    if (m_pSubtitles)
        m_pSubtitles->Start();
    // The picture: centre (960, 540), 1920 x 1080 in the interface's design space, on the 2D list.
    float fDesignWidth = 1920.0f, fDesignHeight = 1080.0f;
    GetInterfaceDesignSize(&fDesignWidth, &fDesignHeight);
    const float fLeft = (960.0f - 960.0f) / fDesignWidth, fRight = (960.0f + 960.0f) / fDesignWidth;
    const float fTop = (540.0f - 540.0f) / fDesignHeight, fBottom = (540.0f + 540.0f) / fDesignHeight;
    const float aCorners[4][2] = {{fLeft, fTop}, {fRight, fTop}, {fLeft, fBottom}, {fRight, fBottom}};
    const float aUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    // The video effect draws the quad: the picture's texels with their own alpha. Refusals logged there.
    if (DynamicDraw* pDraw = SubmitQuadToDrawLists(aCorners, aUv, kPictureColour, g_nVideoTextureHandle, true, k2DLayer,
                                                   kWholeBackBuffer))
        pDraw->m_pfnCallback = &DrawVideoOverlay;
    if (m_pSubtitles)
        m_pSubtitles->Update(m_pClock->m_fFrameTime);
    if (m_bSkipStarted)
    {
        float f = m_fSkipFade / kSkipFadeSeconds;
        if (f < 0.0f)
            f = 0.0f;
        const uint32_t alpha = static_cast<uint32_t>((1.0f - f) * 255.0f);
        DrawColorScreen(alpha << 24);
    }
}

void CMainGame::PresentFullScreenVideo()
{
    const bool bPicture = g_nVideoTextureHandle != -1 && g_pVideoPlayer && g_pVideoPlayer->HasPicture();
    // As over the game, the subtitles start with the picture and advance and draw with each picture
    // shown; their text goes to the frame's text list, which this frame presents after the picture.
    if (bPicture && m_pSubtitles)
    {
        m_pSubtitles->Start();
        m_pSubtitles->Update(m_pClock->m_fFrameTime);
    }
    CSpriteBatch* pBatch = GetDisplay() ? GetSpriteBatch() : nullptr;
    if (!pBatch)
        return;
    WaitForRenderedFrame(); // the rendering thread stays idle until the next hand-off
    pBatch->Reset();
    DynamicGeometry::BeginFrame();
    if (bPicture)
    {
        const float aCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
        const float aUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
        if (DynamicDraw* pDraw = pBatch->QueueQuad(aCorners, aUv, kPictureColour, g_nVideoTextureHandle, true, 0))
            pDraw->m_pfnCallback = &DrawVideoOverlay;
    }
    if (m_pTextDrawList)
        pBatch->QueueText(*m_pTextDrawList);
    DrawLoadingFrame(pBatch->GetDrawPointers(), pBatch->GetCount());
    DynamicGeometry::BeginFrame(); // the frame's geometry opens again for the next frame
}

void CMainGame::EndVideo()
{
    CSoundManager* pSound = m_pSoundManager.get();
    const int musicOption = GetPlayerOptions().m_nMusicVolume;
    s_bVideoBlack = false;
    m_bSkipStarted = false;
    ReleaseVideoPlayer();
    if (m_pSubtitles)
        m_pSubtitles->Stop();
    SetMusicVolume(pSound, musicOption);
    switch (m_nVideoKind)
    {
    case 0:
        if (m_nVideoIndex >= 0)
        {
            ++m_nVideoIndex;
            m_nVideoSubState = 0;
            break;
        }
        // The series is over: fade in on the state that started it (never look for file -1).
        DrawBlackScreen();
        FadeFromColor(1.0f, 0x000000);
        m_nVideoSubState = 0;
        m_nVideoIndex = 0;
        m_nState.store(m_nVideoReturnState);
        SetSoundFlags(pSound, 0, 1);
        break;
    case 1:
        m_nVideoSubState = 0;
        m_nVideoKind = 2;
        s_bVideoBlack = true;
        DrawBlackScreen();
        SetMusicVolume(pSound, 0);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        m_nVideoSubState = 0;
        m_nState.store(IMainGameValues::e_StateMenu);
        SetSoundFlags(pSound, 0, 1);
        if (m_nVideoKind == 7)
            StartBunkerQuake();
        break;
    case 6:
        m_nVideoSubState = 0;
        m_nState.store(IMainGameValues::e_StatePlay);
        m_bSkipStarted = false;
        ReleaseVideoPlayer();
        SetSoundFlags(pSound, 0, 1);
        DrawBlackScreen();
        FadeFromColor(2.0f, 0x000000);
        break;
    default:
        m_nVideoSubState = 0;
        break;
    }
    m_nFrameEventFlags.fetch_and(~static_cast<uint32_t>(e_FrameEventVideo1 | e_FrameEventVideo2));
}
