#pragma once
// The main game object: made once at start-up and never destroyed before the process ends. Init runs
// the ordered start-up; the main loop calls Frame once per iteration, and a return of 1 means the game
// quits from within. Game code reaches it through GetMainGame().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "online/FadeSlot.h"

class CDisplay;
class CRasterizer;
class CEIHM_MenuList;
class CKelvarDefaultSoundController;
class CSoundManager;
class CTitleSmallStoragePC;
class CGameConfig;
class CKelvarEvent;
class CKelvarSemaphore;
class CKelvarThread;
class CRenderingThread;
struct SRenderSnapshot;

// Frame flags (one byte).
enum EFrameFlag : uint8_t
{
    e_FrameStarted = 0x01,
    e_FrameDebugPause = 0x02,
    e_FrameSingleStep = 0x04,
    e_FramePaused = 0x08,
    e_FrameLevelLoaded = 0x10,
    e_FrameClosing = 0x20,
    e_FrameScriptStallPause = 0x40,
    e_FrameScriptStall = 0x80,
};

// Frame event flags.
enum EFrameEvent : uint32_t
{
    e_FrameEventClose = 0x04,
    e_FrameEventVideo1 = 0x08,
    e_FrameEventVideo2 = 0x10,
};

// Game states.
enum EGameState : int32_t
{
    e_StateMenu = 0,        // a full-screen menu over the running game; never paused
    e_StatePlay = 1,        // paused while a pause is requested
    e_StateVideo = 2,       // full-screen video only
    e_StateVideoOver = 3,   // video over the running game
};

class CMainGame
{
public:
    // Where the player options are applied: the sound manager's volumes now; the interface scale and the
    // brightness are kept for the user-interface manager and the renderer.
    class COptionsTarget;

    static constexpr float kMaxFrameTime = 0.1f;  // seconds; longer or non-positive frames count this
    static constexpr int kLanguageUnset = 12;

    CMainGame();
    ~CMainGame();
    CMainGame(const CMainGame&) = delete;
    CMainGame& operator=(const CMainGame&) = delete;

    // Before Init: draw on the main thread instead of a rendering thread.
    void SetSingleThreadedRendering(bool bSingle) { m_bMultiThreaded = !bSingle; }

    // The ordered start-up. False when the game cannot run (the display could not be made).
    bool Init();
    // One frame. 1 when the game quits from within, else 0.
    int Frame();
    // Joins the lobby stored as the invitation (ignored while start-up runs).
    void OnInviteAccepted();

    // Loads a level of the kind (0 the menu level) behind the loading screen; the end of the load clears
    // the initialising flag. The level flow comes with its own module; until then only the kind is kept.
    void LoadLevelWithLoadingScreen(int32_t nLevelKind);
    // Asks for the running level to close once a fade of fFadeSeconds has run; with bLoad the level of
    // nNextLevelKind loads after it, then state nNextState (and, in state 0, screen nNextScreen) follows;
    // with bQuitAfterClose the frame that closes the level also ends the main loop.
    void RequestLevelClose(float fFadeSeconds, bool bLoad, int32_t nNextLevelKind, int32_t nNextState,
                           int32_t nNextScreen, bool bQuitAfterClose);
    bool IsCloseRequested() const { return m_bHaveToClose; }
    // Closes the running level (its own module releases the level's objects).
    void CloseLevel();

    // Starts the video state machine with a video kind (1 the title-screen video).
    void StartTransition(int32_t nVideoKind);
    bool IsInitialising() const { return m_bInitialising; }
    int32_t GetLevelKind() const { return m_nLevelKind; }

    // Asks the next frame to quit from within (the menus' quit).
    void RequestQuit() { m_nQuit = 1; }

    void SetState(int32_t nState);
    int32_t GetState() const { return m_nState.load(); }
    bool GetMenuStateSeen() const { return m_bMenuStateSeen; }
    void SetTimeScale(float fScale) { m_fTimeScale = fScale; }
    void SetPauseRequest(bool bPause) { m_bPauseRequest.store(bPause); }
    uint32_t TakeFrameEventFlags(uint32_t nMask);
    void SetFrameEventFlags(uint32_t nMask);
    uint8_t GetFrameFlags() const { return m_nFrameFlags.load(); }
    // Debug pause: frames stop (the last picture is presented) until a single step is asked for.
    void SetDebugPause(bool bPause);
    void RequestSingleStep();

    bool IsLevelKind1() const { return m_nLevelKind == 1; }
    // True unless the game is in play; in play only while a menu on the stack blocks it.
    bool IsSessionReady() const;

    // The fade slots (ticked each frame outside the full-screen video state).
    static constexpr int kFadeSlots = 4;
    SFadeSlot& GetFadeSlot(int nSlot) { return m_aFades[nSlot & (kFadeSlots - 1)]; }
    // Seconds of black screen still to draw.
    void SetBlackScreenTime(float fSeconds) { m_fBlackScreenTime = fSeconds; }

    bool IsGameMode10() const { return m_nGameMode == 10; }
    bool IsGameMode27() const { return m_nGameMode == 27; }
    bool IsGameMode29() const { return m_nGameMode == 29; }

    // Waits on the done semaphore and releases it again (the frame being drawn is finished).
    void WaitForRenderFrame();
    // The rendering thread's suspend handshake, run after each drawn frame.
    void SuspendRendering();

    // Advances the clock by a measured frame time: fixed rates, time scale, clamp to (0, 0.1].
    // Returns the frame time used.
    float UpdateFrameTime(double fMeasuredSeconds);

    // The frame context (made by Init).
    const CRasterizer& GetClock() const { return *m_pClock; }
    int32_t GetLanguageIndex() const { return m_nLanguageIndex; }
    const char* GetLanguageSuffix() const { return m_sLanguageSuffix; }
    int32_t GetShadowMapSize() const { return m_nShadowMapSize; }
    const char* GetDataFolder() const { return m_sDataFolder; }
    CDisplay* GetDisplay() const { return m_pDisplay; }
    CSoundManager* GetSoundManager() const { return m_pSoundManager.get(); }
    float GetMusicFade() const { return m_fMusicFade; }
    float GetInterfaceScale() const { return m_fInterfaceScale; }
    float m_fInterfaceScale = 1.0f;                // 0.7 + 0.3 x the option
    float m_fBrightness = 0.0f;                    // the display's brightness setting
    // The music tracks (22), full paths under the layer folder's base.
    static constexpr int kMusicTracks = 22;
    const char* GetMusicTrackPath(int nTrack) const;
    CRenderingThread* GetRenderingThread() const { return m_pRenderingThread.get(); }
    uint32_t GetFrameCount() const { return m_nFrames; }
    int GetInviteCount() const { return m_nInvites; }
    uint32_t GetRandSeed() const { return m_nRandSeed; }
    float GetTimeInLevel() const { return m_fTimeInLevel; }

    // Set by the debug keys; the main loop runs the cheat dialog and clears it.
    bool m_bCheatDialogRequested = false;

    // Fills the per-frame render data of the snapshot while the main thread prepares a frame.
    std::function<void(SRenderSnapshot&)> m_prepareFrame;
    // Overrides the measured frame time (seconds) when set.
    std::function<double()> m_measureFrameTime;

    // Steps of Init, public for the tests that check them one by one.
    static void ChooseLanguage(const char* pSteamLanguage, int32_t& nIndex, const char*& pSuffix);
    static int32_t ShadowMapSizeFor(int32_t nQuality);
    // The data folder made absolute (an absolute one as it stands, a relative one after the working folder).
    static void MakeDataFolderAbsolute(const char* pFolder, char* pOut, size_t nCapacity);

private:
    void InitDisplay(bool& bOk);
    void InitEngine();
    void InitSound();
    void InitResources();
    void LoadLanguageResources();
    void CreateRenderingThread();
    void StopRenderingThread();
    void WarmUpWorld();
    // Makes this object the player options' target and applies the options through it.
    void InstallOptionsTarget();
    void Update();
    void RenderHandOff(bool bDoneTaken);
    void LockFps();

    std::atomic<int32_t> m_nState{e_StateMenu};   // read by the loader and rendering threads
    int32_t m_nQuit = 0;                           // main thread
    bool m_bStartingUp = true;                     // from construction until Init begins
    bool m_bInitialising = false;
    bool m_bMenuStateSeen = false;
    int32_t m_nLanguageIndex = kLanguageUnset;
    char m_sLanguageSuffix[8] = {};
    std::atomic<uint8_t> m_nFrameFlags{0};         // read by the rendering and loader threads
    std::atomic<bool> m_bPauseRequest{false};      // set by menus
    std::atomic<uint32_t> m_nFrameEventFlags{0};
    float m_fTimeScale = 1.0f;
    float m_fMusicFade = 0.0f;                     // seconds, 0..3
    float m_fTimeInLevel = 0.0f;                   // seconds
    int32_t m_nLevelKind = 0;
    int32_t m_nGameMode = 0;
    uint32_t m_nRandSeed = 0;
    int32_t m_nShadowMapSize = 2800;               // texels
    char m_sDataFolder[2048] = {};
    double m_fInitStart = 0.0;                     // seconds, reference of the loading-time lines
    double m_fLastFrameStart = -1.0;               // seconds of the previous frame's measurement

    std::unique_ptr<CRasterizer> m_pClock;         // the frame context, made by InitEngine
    std::unique_ptr<CGameConfig> m_pGameConfig;
    CDisplay* m_pDisplay = nullptr;                // made by Init, destroyed with this object

    bool m_bMultiThreaded = true;
    CKelvarSemaphore* m_pStart = nullptr;          // maximum 1
    CKelvarSemaphore* m_pDone = nullptr;           // maximum 1, starts signalled
    std::unique_ptr<CRenderingThread> m_pRenderingThread;
    CKelvarThread* m_pRenderThreadObject = nullptr; // "RenderingThread"
    CKelvarEvent* m_pSuspendEvent = nullptr;
    CKelvarEvent* m_pResumeEvent = nullptr;
    std::atomic<bool> m_bSuspendRequest{false};
    std::atomic<bool> m_bResumeRequest{false};

    // Level close and load requests (main thread).
    bool m_bHaveToClose = false;
    bool m_bQuitAfterClose = false;
    float m_fCloseFadeTime = 0.0f;                 // seconds left before the close
    bool m_bLoadPending = false;
    int32_t m_nNextLevelKind = 0;
    int32_t m_nNextState = e_StateMenu;
    int32_t m_nNextScreen = 0;
    void RunLevelChange();

    SFadeSlot m_aFades[kFadeSlots];
    float m_fBlackScreenTime = 0.0f;              // seconds
    std::unique_ptr<CEIHM_MenuList> m_pMenuList;   // the menus of every screen
    std::unique_ptr<CSoundManager> m_pSoundManager;
    std::unique_ptr<COptionsTarget> m_pOptionsTarget;
    std::unique_ptr<CTitleSmallStoragePC> m_pTitleStorage;
    std::unique_ptr<CKelvarDefaultSoundController> m_pSoundController;
    int32_t m_aSoundDeviceValues[5] = {};          // settings entries 28-31 and 40
    char m_aMusicPaths[kMusicTracks][256] = {};
    const char* m_apMusicPaths[kMusicTracks] = {};

    bool m_bLockFpsRegistered = false;
    bool m_bLockFps = false;
    float m_fLockFpsWanted = 30.0f;
    double m_fLockFpsLast = 0.0;

    uint32_t m_nFrames = 0;                        // main thread
    int m_nInvites = 0;                            // main thread
};

// The process-wide main game, null before start-up makes it. Main thread.
CMainGame* GetMainGame();
void SetMainGame(CMainGame* pGame);

// The viewport of the screen-size option s (0..1) on a W x H display: a centred area of s times its size.
struct SViewportRect
{
    float fX, fY, fWidth, fHeight; // pixels
};
SViewportRect ApplyScreenSizeViewport(float fScreenSize, float fWidth, float fHeight);

// The default quest: the string id of "QUEST_ID_CAMP".
uint32_t GetDefaultQuestId();

// "Loading time -- %s -- : %f" with the label and the seconds since the reference time.
void LogLoadingTime(const char* pLabel);
void SetLoadingTimeReference(double fSeconds);
