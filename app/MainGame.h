#pragma once
// The main game object: made once at start-up and never destroyed before the process ends. Init runs
// the ordered start-up; the main loop calls Frame once per iteration, and a return of 1 means the game
// quits from within. Game code reaches it through GetMainGame().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/debug/CheatKeys.h"
#include "app/debug/InputRecorder.h"
#include "app/frame/FrameTimeSource.h"
#include "app/startup/InstanceList.h"
#include "app/frame/ScriptTickSync.h"
#include "app/session/SessionFlow.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/FadeSlot.h"

class CDisplay;
class CRasterizer;
class CEIHM_MenuList;
class CKelvarDefaultSoundController;
class CSoundManagerGamePlayer;
class CSoundManager;
class CTitleSmallStoragePC;
class CGameConfig;
class CKelvarEvent;
class CJobManager;
class CScriptProgramData;
class CItemMeshLoader;
class CKelvarWorld;
class CThreadResourceLoader;
class CGameLevel;
class CLevelEditor;
class CLevelContent;
class CRookfieldCameraKillzone;
class CAmbientSounds;
class CSubtitlePlayer;
class CTextDrawList;
struct SGeneralSettings;
struct SDisplaySettings;
class CKelvarVideo;
namespace MorvaEngine
{
class CPhysicsEngine;
}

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

class CMainGame
{
public:
    // The game states are the main game's values (IMainGameValues::EState).
    using enum IMainGameValues::EState;

    // Where the player options are applied: the sound manager's volumes now; the interface scale and the
    // brightness are kept for the user-interface manager and the renderer.
    class COptionsTarget;

    static constexpr float kMaxFrameTime = 0.1f;  // seconds; longer or non-positive frames count this
    static constexpr int kLanguageUnset = 12;
    static constexpr int kLanguageThai = 10;

    CMainGame();
    ~CMainGame();
    // At shutdown, before the services' clients go: every screen goes, giving back the requests it holds
    // (a screen waiting on the cloud-save service holds one of its client's transfer slots).
    void CloseScreens();
    CMainGame(const CMainGame&) = delete;
    CMainGame& operator=(const CMainGame&) = delete;

    // Before Init: draw on the main thread instead of a rendering thread.
    void SetSingleThreadedRendering(bool bSingle) { m_bMultiThreaded = !bSingle; }
    // Before Init: whether a missing default font ends the start-up (on; runs without data turn it off).
    void SetRequireDefaultFont(bool bRequire) { m_bRequireDefaultFont = bRequire; }

    // The ordered start-up with the run's settings; the window and the display take the display part
    // checked from them. False when the game cannot run (a step it cannot go on without has failed).
    bool Init(const SDisplaySettings& display);
    // The same, the display part checked here from the run's settings.
    bool Init();
    // One frame. 1 when the game quits from within, else 0. The services it steps, and at which point of
    // the frame, are one list: app/frame/FrameServices.h.
    int Frame();
    // Joins the lobby stored as the invitation (ignored while start-up runs).
    void OnInviteAccepted();

    // ---- level close and load (LevelFlow.cpp) ----
    // Loads a level of the kind (0 the menu level) on this thread while the "LoadResource" thread draws
    // the loading screen; the end of the load clears the initialising flag. False when the load stopped
    // (the level has no light system): the exit code is then 1 and the level is not loaded.
    bool LoadLevelWithLoadingScreen(int32_t nLevelKind);
    // Before a load starts, on this thread: when nothing names the level a load of that kind would read
    // (no raid, no level path block naming the editor's level), the level selection asks for one. False
    // when it was cancelled (or had no answer): the exit code is then 1 and the caller ends the game
    // through its own quit, nothing loaded.
    bool AskForLevelNothingNames(int32_t nLevelKind);
    bool LoadLevelPrelude(int32_t nLevelKind);
    bool LoadLevel(int32_t nLevelKind);
    // Asks for the level to close after a fade to black of fFadeSeconds; the close mode becomes the next
    // level kind (0 the menu level, whose next state and screen are 0).
    void RequestClose(float fFadeSeconds, int32_t nCloseMode);
    bool IsClosing() const;
    bool IsLevelLoaded() const { return (m_nFrameFlags.load() & e_FrameLevelLoaded) != 0; }
    // Set by the screens before a level change: the load starts the in-game intro and asks a camp save.
    void SetIntroFlag(bool bFlag) { m_bIntroFlag = bFlag; }
    bool GetIntroFlag() const { return m_bIntroFlag; }
    const char* GetLevelPath() const { return m_sLevelPath; }
    const char* GetLevelFolder() const { return m_sLevelFolder; }
    CThreadResourceLoader* GetLoader() const { return m_pLoader.get(); }
    // Level loads show the loading quiz (on) or the plain loading screen (off, the default).
    void SetLevelLoadingQuiz(bool bQuiz);
    CGameLevel* GetGameLevel() const { return m_pGameLevel.get(); }
    // The in-game level editor of the loaded level (null without it); the game update runs its steps.
    CLevelEditor* GetLevelEditor() const { return m_pLevelEditor.get(); }
    void SetLevelEditor(std::unique_ptr<CLevelEditor> pEditor);
    CAmbientSounds* GetAmbientSounds() const { return m_pAmbientSounds.get(); }
    CRookfieldCameraKillzone* GetCameraRig() const { return m_pCameraRig.get(); }
    CSubtitlePlayer* GetSubtitles() const { return m_pSubtitles.get(); }
    SInputRecorder& GetInputRecorder() { return m_InputRecorder; }
    int32_t GetNextState() const { return m_nNextState; }
    int32_t GetNextScreen() const { return m_nNextScreen; }
    int32_t GetNextLevelKind() const { return m_nNextLevelKind; }
    int32_t GetLevelsLoaded() const { return m_nLevelsLoaded; }
    // The instance list made by the start-up's world warm-up (each close drops its unread entries).
    SInstanceList& GetInstanceList() { return m_InstanceList; }
    // The start-up's logo bitmaps: the first handle they took (the boundary) and the handle after the
    // last; each close releases what is left of them, at most 10 from the boundary.
    int32_t GetBitmapBoundary() const { return m_nBitmapBoundary; }
    int32_t GetLogoBitmapEnd() const { return m_nLogoBitmapEnd; }
    // Asks for the running level to close once a fade of fFadeSeconds has run; with bLoad the level of
    // nNextLevelKind loads after it, then state nNextState (and, in state 0, screen nNextScreen) follows;
    // with bQuitAfterClose the frame that closes the level also ends the main loop.
    void RequestLevelClose(float fFadeSeconds, bool bLoad, int32_t nNextLevelKind, int32_t nNextState,
                           int32_t nNextScreen, bool bQuitAfterClose);
    bool IsCloseRequested() const { return m_bHaveToClose; }
    // Closes the running level and releases the level's objects; refused without a loaded level.
    void CloseLevel();

    // Starts the video state machine with a video kind (1 the title-screen video).
    void StartTransition(int32_t nVideoKind);
    bool IsInitialising() const { return m_bInitialising; }
    int32_t GetLevelKind() const { return m_nLevelKind; }

    // Asks the next frame to quit from within (the menus' quit).
    void RequestQuit() { m_nQuit = 1; }
    // The program's exit code asked for by a fault that ends it (0 otherwise).
    int32_t GetExitCode() const { return m_nExitCode; }

    void SetState(int32_t nState);
    int32_t GetState() const { return m_nState.load(); }
    bool GetMenuStateSeen() const { return m_bMenuStateSeen; }
    void SetTimeScale(float fScale) { m_fTimeScale = fScale; }
    void SetPauseRequest(bool bPause) { m_bPauseRequest.store(bPause); }
    bool IsPauseRequested() const { return m_bPauseRequest.load(); }
    // The pause menu over the game: the game pauses and the menu (index 7) goes on top of the menu stack.
    void OpenPauseMenu();
    // Back from the pause menu: the pause is lifted and the game plays.
    void ReturnToPlay();
    // Busy flags (2: a save or load warning is up), set and cleared from the main or the loading thread.
    void SetBusyFlags(uint32_t nMask) { m_nBusyFlags.fetch_or(nMask); }
    void ClearBusyFlags(uint32_t nMask) { m_nBusyFlags.fetch_and(~nMask); }
    uint32_t GetBusyFlags() const { return m_nBusyFlags.load(); }
    uint32_t TakeFrameEventFlags(uint32_t nMask);
    void SetFrameEventFlags(uint32_t nMask);
    uint8_t GetFrameFlags() const { return m_nFrameFlags.load(); }
    // Debug pause: frames stop (the last picture is presented) until a single step is asked for.
    void SetDebugPause(bool bPause);
    void RequestSingleStep();

    bool IsLevelKind1() const { return m_nLevelKind == 1; }
    // The entities the developer screens spawned (network ids, 128 at most): false (logged) when full.
    static constexpr int32_t kMaxSpawnedEntities = 128;
    bool RegisterSpawnedEntity(int32_t nNetworkId);
    int32_t GetSpawnedEntityCount() const { return m_nSpawnedEntities; }
    int32_t GetSpawnedEntity(int32_t n) const { return n >= 0 && n < m_nSpawnedEntities ? m_anSpawnedEntities[n] : -1; }
    // True unless the game is in play; in play only while a screen on the menu stack blocks the game (the
    // overlays of play never do).
    bool IsSessionReady() const;

    // The fade slots (ticked each frame outside the full-screen video state).
    static constexpr int kFadeSlots = 4;
    SScreenFade& GetFadeSlot(int nSlot) { return m_aFades[nSlot & (kFadeSlots - 1)]; }
    // Seconds of black screen still to draw.
    void SetBlackScreenTime(float fSeconds) { m_fBlackScreenTime = fSeconds; }

    bool IsGameMode10() const { return m_nGameMode == 10; }
    bool IsGameMode27() const { return m_nGameMode == 27; }
    // The direct start ("+direct_start"): the start-up goes straight into a level in play, and the session
    // asks for its own start there.
    void SetDirectStart(bool bOn) { m_bDirectStart = bOn; }
    bool IsDirectStart() const { return m_bDirectStart; }
    // The direct start's host plays the camp level ("+camp"): the camp it loads is saved as the camp level
    // saves it, and found again by the next start on the same folder.
    void SetDirectCamp(bool bOn) { m_bDirectCamp = bOn; }
    // A direct join that failed (the game then plays alone): the sentence its error screen shows once the
    // level is in play; empty: no failure to show.
    void SetJoinFailure(const std::string& sText) { m_sJoinFailure = sText; }
    bool IsDirectCamp() const { return m_bDirectCamp; }
    // The start mode (game mode 29) holds the players back until the level start has finished.
    bool CheckStartMode() const { return m_nGameMode == 29; }
    int32_t GetGameMode() const { return m_nGameMode; }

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
    uint32_t GetFrameCount() const { return m_nFrames; }
    int GetInviteCount() const { return m_nInvites; }
    uint32_t GetRandSeed() const { return m_nRandSeed; }
    float GetTimeInLevel() const { return m_fTimeInLevel; }

    // Set by the debug keys; the main loop runs the cheat dialog and clears it.
    bool m_bCheatDialogRequested = false;

    // The clock the frame time is measured on (null: the performance counter). The next frame measures
    // from the source's time at this call; the source must outlive its use.
    void SetFrameTimeSource(IFrameTimeSource* pSource);

    // ---- game update (GameUpdate.cpp) ----
    // Once per frame in states 0, 1 and 3: the game update, the job workers' wait, the menus.
    void Update();
    // The game update of update mode 0, its passes in a fixed order.
    void UpdateGame();
    // Sound listeners and the sound step; a negative time means the frame time.
    void UpdateSoundListeners(float fSeconds);
    void SetUpdateMode(int32_t nMode) { m_nUpdateMode = nMode; }
    int32_t GetUpdateMode() const { return m_nUpdateMode; }
    // The script tick step's port (null: the process's script machine).
    void SetScriptTickPort(IScriptTickPort* pPort) { m_pScriptTickPort = pPort; }
    float GetScriptTime() const { return m_ScriptTick.fScriptTime; }
    float GetScriptAccumulator() const { return m_ScriptTick.fAccumulator; }
    bool IsLevelStartFadeDone() const { return m_bLevelStartFadeDone; }
    void RequestCampSave() { m_bCampSaveRequest = true; }
    bool GetSessionFlag() const { return m_bSessionFlag; }
    // Whether the first player played with keyboard and mouse when the last level was left or he last
    // opened his character screens.
    bool IsFirstPlayerKeyboardMouse() const { return m_bFirstPlayerKeyboardMouse; }
    void SetFirstPlayerKeyboardMouse(bool bOn) { m_bFirstPlayerKeyboardMouse = bOn; }
    void SetSessionFlag(bool bFlag) { m_bSessionFlag = bFlag; }
    MorvaEngine::CPhysicsEngine* GetPhysics() const { return m_pPhysics; }

    // ---- session flow (SessionFlow.cpp) ----
    // The session tables and the game database (null: sessions are not asked for).
    void SetSessionServices(ISessionTables* pSessions, IQuestDatabase* pQuests)
    {
        m_pSessions = pSessions;
        m_pQuests = pQuests;
    }
    bool CreateSession(int32_t nQuestId, int32_t nRaidLevel, int32_t nKind);
    bool StartQuestSession(int32_t nPlayer, int32_t nQuestId, int32_t nRaidLevel, int32_t nKind);
    // A quest launched from its briefing: its session as CreateSession makes it, and the quest kept for
    // the quest tracker of the level it loads. The camp's own quest id otherwise stands for the camp alone
    // (a new game, a return to the camp), which starts no quest.
    bool LaunchQuest(int32_t nQuestId, int32_t nRaidLevel, int32_t nKind);
    // Whether that quest is the one launched last; the answer is given once (the level's spawn asks).
    bool TakeLaunchedQuest(int32_t nQuestId);
    void LeaveGame(bool bResetCloudSave);
    // Requests the close of the level: player -1 close mode 3, -2 mode 0 (the menu level), the current
    // raid id mode 1, others mode 2. With bSave, outside the menu level, every local character is saved.
    void LeaveLevel(float fFadeSeconds, int32_t nPlayer, bool bSave);
    void RetryJoin(float fUnpausedFrameTime);
    bool IsRetryingJoin() const { return m_bRetryActive; }
    // Start-menu pages and their pop-ups (the page's completion callbacks come with the menus' pop-ups).
    static constexpr int32_t kStartMenuErrorPage = 49;
    static constexpr int32_t kStartMenuPage50 = 50;
    static constexpr int32_t kStartMenuPage51 = 51;
    static constexpr int32_t kStartMenuPopupPage = 52;
    static constexpr int32_t kScreen7 = 7;
    static constexpr int32_t kErrorFlagTextId = 0x102300D;
    struct SStartMenuPopup
    {
        int32_t nPage = -1;
        int32_t nTextId = -1;   // -1: the value is shown in place of a text
        int32_t nValue = 0;
        int32_t nParameter = 0;
    };
    // The error page (49) with the text of nTextId (nValue lines; nParameter: leave the game) and the
    // completion, called once with the screen's result when the player dismisses it (empty: none); while
    // initialising, the page is the one opened once the load ends.
    using StartMenuErrorCompletion = std::function<void(int32_t nResult)>;
    void ShowStartMenuError(int32_t nTextId, int32_t nValue, int32_t nParameter,
                            StartMenuErrorCompletion completion = nullptr);
    void ShowStartMenuErrorFlag(int32_t nFlag);
    // The error page without a text of its own: the caller gives the screen its text and completion.
    void ShowStartMenuErrorValue(int32_t nValue, int32_t nParameter);
    // The session connection screen (page 52) with its target (a raid id to load, or -2 to leave the
    // online game) and a function run once when it asks for the level change (null: none).
    void ShowStartMenuPopup(int32_t nTarget, void (*pfnCallback)() = nullptr);
    // The confirmation pop-up (page 50) with the text; once it has closed it calls the function once with
    // 0 when the player confirmed, 1 when the player declined and 2 when the player backed out. Returns
    // the push's result (0 opened); a refused push shows nothing and never calls the function, unless the
    // pop-up is already on top, which then takes the new text and function.
    int32_t ShowStartMenuPage(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer));
    void ShowStartMenuPage51(int32_t nValue, int32_t nParameter);
    // Waits until the rendering thread has drawn its frame (nothing when frames are drawn on this thread).
    void WaitRenderFrame();
    // The local-game flag (1: a local game from the start screen, 0: online play) and the new-game flag
    // (a new camp is being started; read by the next level load).
    void SetLocalGame(int32_t nLocal) { m_nLocalGame = nLocal; }
    int32_t GetLocalGame() const { return m_nLocalGame; }
    void SetNewGame(bool bNew) { m_bNewGame = bNew; }
    bool IsNewGame() const { return m_bNewGame; }
    // The notification pop-up (page 51) with the text of that id (the game's message screen); the function,
    // when given, hears 0 once the pop-up has closed.
    void ShowNotificationPage(int32_t nTextId, void (*pfnClosed)(int32_t nAnswer) = nullptr);
    void OpenScreen7();
    // State 0 without the rest of SetState (game code).
    void ReturnToMenuState();
    const SStartMenuPopup& GetStartMenuPopup() const { return m_StartMenuPopup; }
    bool GetMenuLevelFlag() const { return m_bMenuLevelFlag; }
    // The raid information's quest history (its current entry is the current raid id).
    const SQuestHistory& GetQuestHistory() const;
    const SLeftSessions& GetLeftSessions() const { return m_LeftSessions; }
    // The path of the "raidinfos.xml" beside the level of the last session asked for.
    const char* GetSessionRaidInfoPath() const { return m_sSessionRaidInfos; }
    int32_t GetRaidLevel() const;
    int32_t GetCampLevel() const;

    // ---- cheat and debug keys (DebugKeys.cpp) ----
    // Once a frame: the cheat sequence on the title screen, then the debug keys.
    void HandleDebugKeys();
    // The debug free camera's moves from the arrows, keypad + and - and the mouse (window active).
    void PollDebugCamera();
    float GetDebugCameraFactor() const { return m_fDebugCameraFactor; }
    CCheatSequence& GetCheatSequence() { return m_CheatSequence; }

    // ---- videos and fades (VideoStates.cpp) ----
    void FadeFromColor(float fSeconds, uint32_t nRgb);
    void FadeToColor(float fSeconds, uint32_t nRgb);
    bool IsFading() const;
    void DrawBlackScreen();
    void DrawColorScreen(uint32_t nArgb);
    float GetBlackScreenTime() const { return m_fBlackScreenTime; }
    void PlayVideoState();
    void EndVideo();
    void DrawVideoFrame();
    // The full-screen video's frame (state 2, which has no render hand-off): with the rendering thread
    // idle, the picture (black while there is none) and then the frame's text (its subtitles) are drawn
    // through the sprite batch and presented. Without a display only the subtitles advance.
    void PresentFullScreenVideo();
    // Destroys the process-wide video player, if any.
    void ReleaseVideoPlayer();
    int32_t GetVideoSubState() const { return m_nVideoSubState; }
    int32_t GetVideoKind() const { return m_nVideoKind; }
    int32_t GetVideoIndex() const { return m_nVideoIndex; }
    float GetIntroDelay() const { return m_fIntroDelay; }
    bool IsSkipStarted() const { return m_bSkipStarted; }
    // Makes the video players (tests give a scripted player); null: the library's player.
    using VideoPlayerFactory = CKelvarVideo* (*)(int nOverlay);
    void SetVideoPlayerFactory(VideoPlayerFactory pFactory) { m_pVideoFactory = pFactory; }
    // The skip action's state this frame (the paddle manager's action 17 unless a test sets it).
    std::function<bool()> m_skipPressed;

    // Steps of Init, public for the tests that check them one by one.
    static void ChooseLanguage(const char* pSteamLanguage, int32_t& nIndex, const char*& pSuffix);
    // The data folder made absolute (an absolute one as it stands, a relative one after the working folder).
    static void MakeDataFolderAbsolute(const char* pFolder, char* pOut, size_t nCapacity);

private:
    void InitDisplay(bool& bOk, const SDisplaySettings& display);
    void InitEngine(int32_t nShadowQuality);
    void InitSound(const SGeneralSettings& settings);
    void InitResources();
    void LoadLanguageResources();
    void WarmUpWorld();
    // Makes this object the player options' target and applies the options through it.
    void InstallOptionsTarget();
    void LoadLevelContent(int32_t nLevelKind);
    // After a level change's load: when the level's file could not be read (an empty level would be played),
    // the menu level is loaded in its place and the title shows the cause on the error screen; false when
    // the menu level cannot be loaded either.
    bool ReturnToTitleAfterLevelFailure();
    // Opens the error screen over the title with the level failure's cause, once, after that return.
    void ShowLevelFailureOnTitle();
    // Opens the error screen with the failed direct join's sentence, once (the level's load empties the
    // screens' stack, so it waits for the level to be in play).
    void ShowJoinFailure();
    // Opens the error screen over the title with a sentence of the game's own (logged when it cannot open).
    void ShowErrorScreenText(const std::string& sText);
    // Hands the engine the running level's two folders (from m_sLevelFolder, under the layer folder).
    void HandEngineLevelFolders() const;
    void CreateLevelSounds(int32_t nLevelKind);
    static void SetAllGameLevels(int32_t nLevel);
    void CheatSequenceStep();
    bool DebugKeyPressed(int32_t nKey) const;
    bool DebugKeyHeld(int32_t nKey) const;
    void InitStatic();
    void ScriptInitPass();
    // The level's script program beside its level file ("save.xml" -> "save.zsc"), installed in the script
    // machine; a level without one, or with a broken one (logged), runs the empty program.
    void LoadLevelScript();
    void FreeLevelScript();
    void InitGame();
    void StartLoaderThread();
    void UpdatePlayers();
    void UpdateEntityLayer();
    void UpdateWorldInstances();
    void CollectDynamicInstances();
    void UpdateLevelStartFade();
    // The frame's one call into the renderer: its hand-off, present and drawing.
    void RenderHandOff();
    void LockFps();

    std::atomic<int32_t> m_nState{e_StateMenu};   // read by the loader and rendering threads
    int32_t m_nQuit = 0;                           // main thread
    int32_t m_nExitCode = 0;                       // main thread
    bool m_bStartingUp = true;                     // from construction until Init begins
    bool m_bInitialising = false;
    bool m_bMenuStateSeen = false;
    int32_t m_nLanguageIndex = kLanguageUnset;
    char m_sLanguageSuffix[8] = {};
    std::atomic<uint8_t> m_nFrameFlags{0};         // read by the rendering and loader threads
    // Seconds the frame clock still has to move because the engine clock was stepped (by the network
    // clock, from the main or the loading thread); the next UpdateFrameTime takes it.
    std::atomic<double> m_dClockStep{0.0};
    static void OnEngineClockStep(void* pContext, double dShift);
    std::atomic<bool> m_bPauseRequest{false};      // set by menus
    std::atomic<uint32_t> m_nFrameEventFlags{0};
    std::atomic<uint32_t> m_nBusyFlags{0};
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
    double m_fFrameStart = 0.0;                    // seconds, this frame's measurement
    CPerfCounterTimeSource m_PerfCounter;
    IFrameTimeSource* m_pTimeSource = &m_PerfCounter;

    std::unique_ptr<CRasterizer> m_pClock;         // the frame context, made by InitEngine
    std::unique_ptr<CGameConfig> m_pGameConfig;
    CDisplay* m_pDisplay = nullptr;                // made by Init, destroyed with this object

    bool m_bMultiThreaded = true;
    int32_t m_nLocalGame = 0;
    bool m_bNewGame = false;
    bool m_bRequireDefaultFont = true;
    bool m_bRenderingThreadMade = false;           // Init made the rendering thread; the destructor stops it
    bool m_bEngineModulesMade = false;             // Init made the engine's arenas; the destructor frees them
    bool m_bDataFolderRegistered = false;          // Init registered the data folder; the destructor forgets it
    CKelvarEvent* m_pSuspendEvent = nullptr;
    CKelvarEvent* m_pResumeEvent = nullptr;
    std::atomic<bool> m_bSuspendRequest{false};
    std::atomic<bool> m_bResumeRequest{false};

    // Level close and load requests (main thread).
    bool m_bHaveToClose = false;
    bool m_bQuitAfterClose = false;
    float m_fCloseFadeTime = 0.0f;                 // seconds left before the close
    bool m_bLoadPending = false;
    std::string m_sLevelLoadFailure;               // the level file the last load could not read; empty: read
    std::string m_sLevelFailureShown;              // that file, until the title has shown it
    bool m_bLevelFileMissing = false;              // that file is not there at all (else: there, but damaged)
    bool m_bLevelFailureMissing = false;           // the shown file's, until the title has shown it
    std::string m_sJoinFailure;                    // a failed direct join's sentence, until the screen shows it
    int32_t m_nNextLevelKind = 0;
    int32_t m_nNextState = e_StateMenu;
    int32_t m_nNextScreen = 0;
    void RunLevelChange();

    SScreenFade m_aFades[kFadeSlots];
    float m_fBlackScreenTime = 0.0f;              // seconds

    // Game update.
    int32_t m_nUpdateMode = 0;                     // 0 game update, 1 animation viewer
    SScriptTickState m_ScriptTick;                 // its frame flags are copied in and out of m_nFrameFlags
    IScriptTickPort* m_pScriptTickPort = nullptr;
    std::unique_ptr<IScriptTickPort> m_pScriptMachinePort;
    std::unique_ptr<CScriptProgramData> m_pLevelScript; // installed in the script machine while its level runs
    std::unique_ptr<CItemMeshLoader> m_pItemMeshLoader;  // the item and building instances, for the run
    bool m_bLevelStartFadeDone = false;
    bool m_bCampSaveRequest = false;
    bool m_bSessionFlag = false;
    bool m_bFirstPlayerKeyboardMouse = false;
    MorvaEngine::CPhysicsEngine* m_pPhysics = nullptr; // the level's, made by the level load

    // Level flow.
    std::unique_ptr<CThreadResourceLoader> m_pLoader; // the "LoadResource" thread, started per load
    std::unique_ptr<class CQuizLoadingScreen> m_pQuizScreen; // used by the loader thread during loads
    SInputRecorder m_InputRecorder;
    bool m_bIntroFlag = false;
    char m_sLevelPath[512] = {};
    char m_sLevelFolder[512] = {};
    std::unique_ptr<CKelvarWorld> m_pWorld;        // the level's world
    std::unique_ptr<CGameLevel> m_pGameLevel;     // the level object, from the load to the close
    std::unique_ptr<CLevelEditor> m_pLevelEditor;  // with the level editor on only
    std::unique_ptr<CLevelContent> m_pLevelContent;
    std::unique_ptr<CAmbientSounds> m_pAmbientSounds; // the level's, from the load to the close
    std::unique_ptr<CRookfieldCameraKillzone> m_pCameraRig; // the game camera of the levels in play
    int32_t m_nKeptSessionMode = 0; // the game session's mode, carried over a level change
    std::unique_ptr<CSubtitlePlayer> m_pSubtitles; // the videos' subtitles
    std::unique_ptr<CTextDrawList> m_pTextDrawList; // the fonts' draw target, emptied each frame
    int32_t m_nLevelsLoaded = 0;
    SInstanceList m_InstanceList;                  // made by WarmUpWorld
    int32_t m_nBitmapBoundary = -1;                // first bitmap handle of the logo resources, -1 before
    int32_t m_nLogoBitmapEnd = -1;                 // the handle after the logo resources' last
    void ReleaseLogoBitmaps();

    int32_t m_anSpawnedEntities[kMaxSpawnedEntities] = {};
    int32_t m_nSpawnedEntities = 0;
    CCheatSequence m_CheatSequence;                // its keys are the configuration's
    float m_fDebugCameraFactor = 0.5f;             // 0.01..1

    // Session flow.
    void RememberLeftSession();
    void SetNextQuestLevel(int32_t nQuestId, const char* pLevelPath);
    void OpenStartMenuPage(int32_t nPage, int32_t nTextId, int32_t nValue, int32_t nParameter);
    SStartMenuPopup m_StartMenuPopup;
    bool m_bMenuLevelFlag = false;
    ISessionTables* m_pSessions = nullptr;
    IQuestDatabase* m_pQuests = nullptr;
    SLeftSessions m_LeftSessions;
    bool m_bQuestLaunched = false;                 // LaunchQuest's quest awaits its level's spawn
    int32_t m_nLaunchedQuest = 0;
    char m_sSessionRaidInfos[512] = {};            // the "raidinfos.xml" of the last session's level
    bool m_bRetryActive = false;
    int32_t m_nRetryOwner = -1;
    float m_fRetryTimer = 0.0f;                    // seconds

    // Videos.
    int32_t m_nVideoSubState = 0;                  // 0 open, 1 playing, 4 intro delay
    int32_t m_nVideoIndex = 0;                     // next file of the numbered series; -1 after a failed open
    int32_t m_nSkipCountdown = 0;                  // frames before a skip is accepted
    int32_t m_nVideoKind = 0;                      // 0-7
    int32_t m_nVideoReturnState = e_StateMenu;     // state that started the numbered series
    float m_fIntroDelay = 0.0f;                    // seconds
    bool m_bSkipStarted = false;
    bool m_bDirectStart = false;
    bool m_bDirectCamp = false;
    float m_fSkipFade = 0.0f;                      // seconds
    VideoPlayerFactory m_pVideoFactory = nullptr;
    std::unique_ptr<CEIHM_MenuList> m_pMenuList;   // the menus of every screen
    std::unique_ptr<CSoundManager> m_pSoundManager;
    std::unique_ptr<CJobManager> m_pJobManager;    // four "JobWorker" threads, made by Init
    std::unique_ptr<COptionsTarget> m_pOptionsTarget;
    std::unique_ptr<CTitleSmallStoragePC> m_pTitleStorage;
    std::unique_ptr<CKelvarDefaultSoundController> m_pSoundController;
    std::unique_ptr<CSoundManagerGamePlayer> m_pGameSoundPlayer; // installed while the manager exists
    char m_aMusicPaths[kMusicTracks][256] = {};
    const char* m_apMusicPaths[kMusicTracks] = {};

    bool m_bLockFpsRegistered = false;
    double m_fLockFpsLast = 0.0;

    uint32_t m_nFrames = 0;                        // main thread
    int m_nInvites = 0;                            // main thread
};

// The process-wide main game, null before start-up makes it. Main thread.
CMainGame* GetMainGame();
// Installs the game layer's view of the main game's values (game/entities/session/MainGameValues.h). Its
// developer switches are debug-menu entries: the world-item listing in the log, and the option byte (its
// bit 0x08 keeps placed followers from testing script volumes; one step of the entry sets it).
void InstallMainGameValues();
inline constexpr const char* kDebugListingMenuLabel = "DEBUG LISTING";
inline constexpr const char* kOptionByteMenuLabel = "GAME OPTION BYTE";
// Installs the raid loader's view of the NPC descriptions and of the world settings it sets.
void InstallRaidLoaderServices();
// The objects the raid read names on the level's ground, laid by the session host (or an offline game) once the
// level's world item manager is made; the number laid. Every other peer forgets them.
int32_t LayRaidGroundObjects();
// The main game's services to the game session.
void InstallSessionShell();
// The ambient music's view of the game (app/session/AmbientMusicWorld.cpp).
void InstallAmbientMusicWorld();
// The main game's services to the player characters (statistics, achievements, the return to play).
void InstallPlayerShell();
void UninstallPlayerShell();
// The quest screens' hooks (app/session/QuestMenusShell.cpp).
void InstallQuestMenusShell();
void UninstallQuestMenusShell();
// The games list's hooks (app/session/GamesListShell.cpp).
void InstallGamesListShell();
void UninstallGamesListShell();
// The players' rights stop coming from the cloud-save service (the game leaves the hosted camp).
void EndCloudRights();
// The world gauges' camera and drawing (app/session/ProgressGaugeView.cpp).
void InstallProgressGaugeView();
void SetMainGame(CMainGame* pGame);

// The viewport of the screen-size option s (0..1) on a W x H display: a centred area of s times its size.
struct SViewportRect
{
    float fX, fY, fWidth, fHeight; // pixels
};
SViewportRect ApplyScreenSizeViewport(float fScreenSize, float fWidth, float fHeight);

// The peers of the match-making room over the screen, while the room has peers and no level load has
// finished yet (the loading screens of the start-up and of a level change). True when it was drawn. Run by
// the frame and by the loading-screen thread, never both at once.
bool PeerOverlay();

// The default quest: the string id of "QUEST_ID_CAMP".
uint32_t GetDefaultQuestId();
