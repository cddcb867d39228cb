#pragma once
// The effect manager: the entry point of the effects for the shell. It derives the effect delta time once a
// game update (SetFrameTime), builds the level's effect systems while the level loads (ResetForLevel early
// in the static set-up, Init later in it, CreateRain in the physics-world step) and frees them at the close
// (Release), runs the per-frame update of every effect system in a fixed order after the game entities
// (Update), handles the world events 1500-1599 (OnEvent) and keeps the sky switch. The level's effect
// singletons (the day-and-night cycle, the weather) are made and freed here; their Get() is null outside a
// level. Process-wide, main thread only.
//
// The effect families (the subfolders) take part in these steps through hooks they register from their own
// .cpp (RegisterFxHook, and the world events' hooks below); the manager registers every family when it is
// made (game/fx/FxFamilies.h), so it knows no family. The order of the hooks in a step is the one named
// by EFxHookOrder: drawing and the shared random sequence depend on it.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CKelvarInstance;
class CMorvaInstance;

// The manager's steps that the effect families take part in.
enum EFxStep : int32_t
{
    e_FxStepResetForLevel = 0,
    e_FxStepInit,
    e_FxStepCreateRain,
    e_FxStepRelease,
    e_FxStepUpdate,
};

// The place of each hook in its step, lower first. The family that registers the hook in brackets.
enum EFxHookOrder : int32_t
{
    // ResetForLevel, after the context and the effect delta time are cleared.
    e_FxResetParticlePool = 100, // the static particle pool current (pools)
    e_FxResetDayNightCycle,      // a new day-and-night cycle (weather)
    e_FxResetMolotov,            // a new fire-bottle pool (fire)
    e_FxResetTrigTables,         // the particles' sine and cosine tables (pools)
    // Init, after the context is kept.
    e_FxInitParticles = 200,     // the particles emptied without their death callbacks (pools)
    e_FxInitSkyDome,             // the sky dome loaded (the manager)
    e_FxInitDecals,              // the decals emptied (pools)
    e_FxInitMeteo,               // a new weather (weather)
    e_FxInitWaterLevels,         // the water levels reset, before the raid file sets its own (water)
    e_FxInitBunkerDust,          // (blasts)
    e_FxInitLowHealthTint,       // (screen)
    e_FxInitBarrelFires,         // the barrel-fire pool (fire)
    e_FxInitExplosionRadius,     // the blast-radius sphere (blasts)
    e_FxInitFogLayer,            // the ground fog, set by the raid description after (weather)
    e_FxInitStuckItems,          // (trails)
    e_FxInitWorldItemEffects,    // (pools)
    // CreateRain.
    e_FxRainSystem = 300,        // the rain system (water)
    e_FxRainCharacterSplashes,   // the characters' rain splashes on (water)
    // Release.
    e_FxReleaseBarrelFires = 400, // before the light pool: the fires give their lights back (fire)
    e_FxReleaseLowHealthTint,     // (screen)
    e_FxReleaseExplosionRadius,   // (blasts)
    e_FxReleaseLightPool,         // its lights stay in the object list, which the close empties after (pools)
    e_FxReleaseDayNightCycle,     // (weather)
    e_FxReleaseRain,              // the rain system (water)
    e_FxReleaseCharacterSplashes, // the characters' rain splashes off (water)
    e_FxReleaseMeteo,             // (weather)
    e_FxReleaseFogLayer,          // (weather)
    e_FxReleaseMolotov,           // (fire)
    // Update, with the effect delta time.
    e_FxUpdateBillboardViews = 500, // the billboard view bases (screen)
    e_FxUpdateVolumeFogGusts,       // the volume fog's disturbances cleared: the gusts stamp this frame's again (trails)
    e_FxUpdateParticles,            // the current particle pool (pools)
    e_FxUpdateSkyDome,              // (the manager)
    e_FxUpdateStuckItems,           // (trails)
    e_FxUpdateDecals,               // (pools)
    e_FxUpdateLightPoolLine,        // the screen log's "Fx Lights Nb Free" line (pools)
    e_FxUpdateBunkerDust,           // (blasts)
    e_FxUpdateMeteo,                // (weather)
    e_FxUpdateDayNightCycle,        // stepped, then lit by the weather's storm darkness (weather)
    e_FxUpdateFogLayer,             // (weather)
    e_FxUpdateLowHealthTint,        // (screen)
    e_FxUpdateRainFillsWells,       // the wells gain the rain's water on the host (weather)
    e_FxUpdateRainSplashJobs,       // the frame waits for them before its render hand-off (water)
    e_FxUpdateHoleRenderState,      // (screen)
    e_FxUpdateDeveloperBlur,        // the depth blur while the developer view is on (screen)
};

// A family's part in a step.
using FFxHook = void (*)();
// The hook of that step at that place from now on (a place already held is taken over; a null hook frees
// it). False (logged) when the table of hooks is full.
bool RegisterFxHook(EFxStep eStep, EFxHookOrder eOrder, FFxHook pfnHook);

// The world events' hooks (OnEvent); a missing one leaves its event without effect.
// 1550-1553: whether the instance takes the whole event record (the particle generators).
using FFxMessageTarget = bool (*)(CKelvarInstance* pInstance);
void RegisterFxMessageTarget(FFxMessageTarget pfnIsTarget);
// 1590: a camera shake (camera slot, duration in seconds, intensity).
using FFxCameraShake = void (*)(int32_t nCamera, float fSeconds, float fIntensity);
void RegisterFxCameraShake(FFxCameraShake pfnShake);
// 1560: what one of its sub-codes does to the instance it names.
constexpr int32_t kFxInstanceExplosion = 0; // an explosion with debris at the instance
constexpr int32_t kFxInstanceFire = 4;      // the instance set burning
using FFxInstanceEffect = void (*)(CKelvarInstance* pInstance);
// False (logged) for a sub-code other than those two.
bool RegisterFxInstanceEffect(int32_t nSubCode, FFxInstanceEffect pfnEffect);

class CFxManager
{
public:
    static CFxManager& Get();

    // First step of a game update: the effect delta time is 0 while paused, else the frame time (the
    // engine timer's, in seconds).
    void SetFrameTime(float fFrameTime, bool bPaused);
    // Early in a level's static set-up: the context cleared, the effect delta time 0, the static particle
    // pool current, a new day-and-night cycle (the previous level's, if any, freed).
    void ResetForLevel();
    // Later in the same step: the context kept, the particles emptied (no death callbacks run), the decals
    // emptied, a new weather, the water levels reset (before the raid file sets its own heights).
    void Init(void* pContext);
    // The level's physics-world step, just before the FX light pool is made: the rain system.
    void CreateRain();
    // The level's close: the FX light pool, the day-and-night cycle, the rain and the weather freed (each
    // pointer null after). Harmless without a level.
    void Release();
    // Once a game frame, after the game entities, with the effect delta time: the billboard view bases, the
    // particles, the sky dome, the decals, the screen log's "Fx Lights Nb Free" line, the weather, the
    // day-and-night cycle (lit by the weather's storm darkness).
    void Update();
    float GetUnpausedFrameTime() const { return m_fUnpausedFrameTime; }
    void* GetContext() const { return m_pContext; }
    // The game's pause flag as the game update publishes it at the start of each frame.
    void SetGamePaused(bool bPaused);
    bool IsGamePaused() const { return m_bGamePaused; }
    // The sky switch and the developer view (a developer key turns both together); off at start. While the
    // sky switch is on the sky dome follows camera 0 and is drawn each frame; while the developer view is
    // on the depth blur covers the screen.
    void SetSkyDisplay(bool bOn) { m_bSkyDisplay = bOn; m_bDeveloperView = bOn; }
    bool IsSkyDisplay() const { return m_bSkyDisplay; }
    bool IsDeveloperView() const { return m_bDeveloperView; }
    // The level's sky dome ("ObjetCommun/Objects/Props/Sky/Sky.cmh"), loaded by Init; null before, after
    // Release, or when its mesh is missing.
    CMorvaInstance* GetSkyDome() const;
    static constexpr const char* kSkyDomePath = "ObjetCommun/Objects/Props/Sky/Sky.cmh";
    bool HasRain() const { return m_bRain; }
    // A world event of the effects' range (1500-1599) with its arguments (at most 10 are read): 1590 shakes
    // a camera, 1560 explodes an instance with debris (sub-code 0) or sets it burning (4), 1550-1553 hand
    // the whole record to the particle generator a0 names (CKelvarInstance::HandleMessage; any other
    // instance is ignored, logged once a process); other codes do nothing.
    // An instance id naming an empty slot of the world is ignored (logged once a process).
    void OnEvent(uint32_t nEventId, const uint64_t* pArgs, uint32_t nArgs);
    int32_t m_nEvents = 0;
    uint32_t m_nLastEvent = 0;
    uint64_t m_aLastArgs[10] = {};
    uint32_t m_nLastArgCount = 0;

private:
    CFxManager(); // registers the effect families' hooks and its own
    CKelvarInstance* FindEventInstance(uint32_t nEventId, int32_t nInstanceId);
    void LoadSkyDome();
    void UpdateSkyDome();

    // The level's dome: the level's instance table made it and destroys it with the level, so it is only
    // used while that table still lists it.
    CMorvaInstance* m_pSkyDome = nullptr;
    bool m_bDeveloperView = false;

    void* m_pContext = nullptr; // the shell's; nothing here reads it
    bool m_bEmptySlotLogged = false;
    bool m_bNotGeneratorLogged = false;
    float m_fUnpausedFrameTime = 0.0f; // seconds
    bool m_bGamePaused = false;
    bool m_bSkyDisplay = false;
    bool m_bRain = false; // the level's rain system is made
};

// Moves the value toward the target at fSpeed per second of the effect delta time (the unpaused frame
// time), never past it.
float ApproachValue(float fValue, float fTarget, float fSpeed);

