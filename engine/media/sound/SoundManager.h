// Sound manager: the engine's one manager of sampled sounds and streamed tracks.
//
// Owns a fixed pool of sound records (SoundInstance), 64 voices, four listeners (one per local player),
// the mixer volumes and the stream slots of the music mixer. Each frame it decides, listener by listener,
// which sounds get one of the 64 voices, fades voices in and out and pushes positions, pitch, pan and
// volume to the sound device. Volumes are 0..1 factors here (0..100 in the device), world units are
// scaled by 0.01 on their way to the device, times are seconds. Main thread only; no lock is taken.
//
// Callers and scripts refer to a record through a 64-bit handle (slot index and generation): a stale or
// forged handle designates no record and is ignored.
#pragma once

#include "engine/media/sound/SoundDevice.h"
#include "engine/media/sound/SoundStreamSlot.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CKelvarSoundController;
class CResourceStream;

constexpr int kSoundVoiceCount = 64;
constexpr int kSoundListenerCount = 4;
constexpr float kSoundShortFade = 1.0f / 60.0f; // seconds

// The manager's start-up values: switches from the settings and volumes from the player options,
// handed to its constructor.
struct SSoundSettings
{
    int32_t m_nSfxOn = 1;        // non-zero = on
    int32_t m_nMusicOn = 1;
    int32_t m_nVideoSoundOn = 1;
    int32_t m_nMusicVolume = 100;  // percent
    int32_t m_nSfxVolume = 100;    // percent
    int32_t m_nVoicesVolume = 100; // percent
};

// One loaded sound of a resource bank.
struct SSoundResource
{
    SSoundData m_Data;
    int32_t m_nByteCount = 0;
    int32_t m_nUseCount = 0; // validated records referring to it
};

struct SoundInstance;

// What a voice is doing (SSoundVoice::m_nState). A fade out ends in a stop; each stop is carried out by
// the next voice update.
enum ESoundVoiceState : int32_t
{
    e_VoiceTaken = 0,            // given to a sound, not started
    e_VoiceStopToWait = 1,       // stop; the listener waits to start the sound again
    e_VoicePlaying = 2,
    e_VoiceFadingIn = 3,
    e_VoiceFadingToWait = 4,     // fading out, then e_VoiceStopToWait
    e_VoiceFadingToRelease = 5,  // fading out, then e_VoiceStopToRelease
    e_VoiceFadingToEnd = 6,      // fading out, then e_VoiceStopToEnd
    e_VoiceStopToRelease = 7,    // stop; a sound left without voices goes idle and is released
    e_VoiceStopToEnd = 8,        // stop; a sound left without voices ends (no longer active)
};

// What a sound wants of one listener (SSoundListenerState::m_nState).
enum ESoundListenerWish : int32_t
{
    e_ListenerNothing = 0,       // nothing wanted
    e_ListenerStartWanted = 1,
    e_ListenerVoicePlays = 2,
    e_ListenerWaiting = 5,
};

struct SSoundVoice
{
    int32_t m_nState = e_VoiceTaken; // ESoundVoiceState
    SoundInstance* m_pSound = nullptr;
    int32_t m_nListener = -1; // -1 free
    SSoundVoice* m_pNext = nullptr;
    SSoundVoice* m_pPrev = nullptr;
    SSound3DParams m_Start3D; // device units
    int32_t m_nChannel = -1;
    bool m_bFree = true;
    float m_fFadeDuration = 0; // seconds
    float m_fFadeLeft = 0;     // seconds
    bool m_bSorted = false;
    float m_fKey = 0;          // copy of the priority key used while sorting
};

struct SSoundListener
{
    float m_vPosition[3] = {0, 0, 0}; // world units
    float m_mRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m_mInverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool m_bPresent = false;
    bool m_bPresentNext = false;
};

// Per-listener block of a sound record.
struct SSoundListenerState
{
    float m_fKey = 0;            // priority key: lower is more important
    float m_fTargetVolume = 1;   // 0..1
    float m_fPan = 0;            // -1 left .. 1 right
    float m_fCurrentVolume = 0;  // 0..1
    bool m_bStealPending = false;
    int32_t m_nState = e_ListenerNothing; // ESoundListenerWish
};

// The world events the sound manager takes (CSoundManager::OnWorldEvent), with their numbers.
enum ESoundWorldEvent : uint32_t
{
    e_SoundEventFirst = 1700,
    e_SoundEventAlloc = 1701,             // a new sound's handle into a script variable
    e_SoundEventListenerMask = 1702,
    e_SoundEventVolume = 1703,            // target volume of the masked listeners
    e_SoundEventPan = 1704,               // pan of the masked listeners
    e_SoundEventKey = 1705,               // priority key of the masked listeners
    e_SoundEventSpeed = 1706,
    e_SoundEventWantedDuration = 1707,
    e_SoundEventPlayLength = 1708,
    e_SoundEventFadeIn = 1709,
    e_SoundEventFadeOut = 1710,
    e_SoundEventMinDistance = 1712,
    e_SoundEventMaxDistance = 1713,
    e_SoundEventAudibleRadius = 1714,
    e_SoundEventLoop = 1715,
    e_SoundEventAtInstance = 1717,        // positioned at a world instance and submitted
    e_SoundEventContext = 1718,
    e_SoundEventStart = 1750,             // validated against a resource and started
    e_SoundEventEnd = 1751,
    e_SoundEventPlayMusic = 1755,
    e_SoundEventStopMainMusic = 1756,
    e_SoundEventSelectTrack = 1760,       // the voice slots' track
    e_SoundEventPlaySelectedTrack = 1761, // in voice slot 0
    e_SoundEventRetimeMusicFade = 1762,
    e_SoundEventRetimeVoiceFade = 1763,
    e_SoundEventStopVoice = 1765,         // voice slot 0
    e_SoundEventLast = 1800,
};

enum ESoundFlags : uint32_t
{
    e_SoundOneShot = 1,
    e_SoundLoop = 2,
    e_SoundModePlain = 4,
    e_SoundModePositioned = 8,
    e_SoundModeTagA = 16,
    e_SoundModeTagB = 32,
    e_SoundModeMask = 4 | 8 | 16 | 32,
};

struct SoundInstance
{
    int32_t m_nIndex = 0;
    int32_t m_nContext = 0;
    uint32_t m_nFlags = 0;
    bool m_bValidated = false;
    SoundInstance* m_pNext = nullptr;
    SoundInstance* m_pPrev = nullptr;
    SoundInstance* m_pNextInController = nullptr;
    CKelvarSoundController* m_pController = nullptr;
    SSoundResource* m_pResource = nullptr;
    SSoundVoice* m_pVoices[kSoundListenerCount] = {};
    float m_fStartTime = -1;     // manager clock when started
    float m_fDuration = 0;       // seconds, at the current speed
    float m_fPlayLength = 0;     // seconds
    float m_fStartPosition = 0;  // seconds into the samples
    bool m_bFree = true;
    bool m_bIdle = false;
    bool m_bActive = false;
    bool m_bContextMatch = false;
    uint32_t m_nListenerMask = 0;
    uint32_t m_nInitialMask = 0;
    float m_fSpeed = 1;
    float m_fFadeIn = 0.01f;     // seconds
    float m_fFadeOut = 0.01f;    // seconds
    float m_fWantedDuration = 0; // seconds, 0 = none
    float m_vPosition[3] = {0, 0, 0}; // world units
    float m_fMinDistance = 100;  // world units
    float m_fMaxDistance = 500;  // world units
    float m_fAudibleRadius = 800; // world units
    float m_fAttenuation = 1;
    int32_t m_nTagA = 0;
    int32_t m_nTagB = 0;
    SSoundListenerState m_Listeners[kSoundListenerCount];
    uint32_t m_nGeneration = 0;  // changes at every allocation and free; part of the handle

    bool IsPositioned() const { return (m_nFlags & e_SoundModePositioned) != 0; }
    bool HasVoice() const;
};

// The shell's translation of level events hands the sound events over as id and three argument words.
// Opens the instance's position for event 1717; false when no world instance has that id.
using SoundInstanceLocator = bool (*)(uint32_t nInstanceId, float vPosition[3], void** ppInstance);

class CSoundManager
{
public:
    explicit CSoundManager(const SSoundSettings& settings = SSoundSettings());
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // --- start-up and resources
    bool Init(int nCapacity, int nStreamSlots);
    bool StartDevice();
    // The device the voices play on (what it holds and did, for reading).
    const CSoundDevice& GetDevice() const { return m_Device; }
    // The start-up's step once the device is open and the music tracks are handed over: the start-up
    // volumes go through their setters (kept within 0..100), so the stream slots take them.
    void PostStart();
    // The 3D distance factor: world units per unit of distance of the device's 3D sounds (1 until set).
    // A factor that is not positive and finite is refused (false, logged) and the factor kept.
    static constexpr float kDefaultDistanceFactor = 1.0f;
    bool SetDistanceFactor(float fFactor);
    float GetDistanceFactor() const { return m_fDistanceFactor; }
    // The level close's step, when the close is asked: every sound effect still heard ends over the short
    // fade, so the effects fade with the picture; the music streams play on.
    void CloseStep();
    void SetTrackTable(const char* const* ppNames, int nCount);
    void RegisterTracks();
    bool LoadResource(SSoundResource* pResource, CResourceStream* pStream);
    void ReleaseResource(SSoundResource* pResource);

    // --- sound records
    SoundInstance* AllocSound();
    void StartSound(SoundInstance* pSound);
    void EndSound(SoundInstance* pSound, float fFade);
    void FreeSound(SoundInstance* pSound);
    // Release and stop every record. Both take the frame lock (below).
    void ReleaseAllSounds();
    void StopAllSounds();

    // Handles are stored in 32-bit script variables: they stay within 1..0x7FFFFFFF, 0 meaning none.
    static constexpr int32_t kMaxSoundCapacity = 0xFFFF;
    static constexpr uint32_t kHandleGenerationMask = 0x7FFF;
    uint64_t GetHandle(const SoundInstance* pSound) const;
    SoundInstance* FromHandle(uint64_t nHandle) const; // null for a handle that designates no record

    // --- listeners, mixer and frame
    SSoundListener* GetListener(int i);
    // The listener's rotation (three rows, row-major) and its inverse. The device has one listener: the
    // first, which also takes the first listener's position; the others only keep theirs.
    void SetListenerOrientation(int nListener, const float* pRotation);
    void SetSfxVolume(int nPercent);
    void SetVideoVolume(int nPercent);
    int GetVideoVolume() const { return m_nVideoVolume; }
    // The frame step. While a level loads, the "LoadResource" thread runs it (and the loading screen's quiz
    // starts its sounds) while the main thread may stop or release every sound at once, or load and release
    // sample resources: those operations, and taking, starting and freeing a sound, take one lock
    // (m_FrameLock), so that they never walk the record and voice lists, the shared work array or the device
    // at the same time.
    void Update(float fFrameTime);
    // The loading-screen thread's start: updates on (m_nStarted 1), not over a video (m_nContext 0).
    void SetLoaderFrameState();
    void OnWorldEvent(uint32_t nId, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3);
    void SetInstanceLocator(SoundInstanceLocator pfnLocator) { m_pfnLocateInstance = pfnLocator; }

    // --- streamed tracks (music slot 0, its fading copy in slot 1, voice slots from 2)
    void PlayMusicTrack(int nTrack, bool bLoop, float fFadeIn, bool bRestart, int nCurve);
    void CrossfadeMusic(int nTrack, bool bLoop, float fSeconds, int nCurve);
    void StopMainMusic(float fSeconds, int nCurve);
    void PauseMainMusic(float fSeconds, int nCurve);
    void ResumeMainMusic(float fSeconds, int nCurve);
    int SetMusic(const char* pszFile, int nVoiceIndex);
    bool PlayMusic(int* pOutFlag, bool bLoop, int nVoiceIndex);
    void StopMusic(float fSeconds, int nCurve, int nVoiceIndex);
    int SelectTrack(int nTrack, int nVoiceIndex);
    bool PlaySelectedTrack(int* pOutFlag, bool bLoop, int nVoiceIndex);
    void PauseVoiceSlot(float fSeconds, int nCurve, int nVoiceIndex);
    void ResumeVoiceSlot(float fSeconds, int nCurve, int nVoiceIndex);
    float GetStreamTimeLeft(bool bVoice, int nVoiceIndex) const;
    void RetimeFade(float fValue, float fSeconds, int nSlot);
    void StopAllStreams(bool bAll);
    void SetMusicVolume(int nPercent);
    void SetVoicesVolume(int nPercent);
    void UpdateStreams(float fFrameTime);
    SStreamSlot* GetStreamSlot(int nSlot);

    // --- per-frame steps (public for the controllers and tests)
    void UpdateSound(SoundInstance* pSound);
    void SortVoices();
    void StartVoices();
    SSoundVoice* AcquireVoice(SoundInstance* pSound, int nListener);
    bool IsEligible(const SoundInstance* pSound, int nListener, uint32_t nRequiredFlags = 0) const;

    // Fields, in the order the design gives them.
    int32_t m_nStarted = 0;  // 0 until the game first enters a game state
    int32_t m_nContext = 0;  // 0 menu and play, 1 video over the game
    int32_t m_nCapacity = -1;
    int32_t m_nAllocated = 0;
    std::unique_ptr<SoundInstance[]> m_pSounds;
    SSoundVoice m_Voices[kSoundVoiceCount];
    SoundInstance* m_pAllocatedHead = nullptr;
    SoundInstance* m_pFreeHead = nullptr;
    SSoundVoice* m_pActiveHead = nullptr; // sorted by priority key, ascending
    SSoundVoice* m_pFreeVoiceHead = nullptr;
    SSoundVoice* m_pStealCandidate = nullptr;
    int32_t m_nActiveVoices = 0;
    float m_fClock = 0;      // seconds: sum of the frame times given to Update
    float m_fFrameTime = 0;  // seconds: the last one
    SSoundListener m_Listeners[kSoundListenerCount];
    float m_vDevicePosition[3] = {0, 0, 0};
    float m_mDeviceFrame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct SCandidate
    {
        SoundInstance* m_pSound;
        int32_t m_nListener;
    };
    std::unique_ptr<SCandidate[]> m_pCandidates;
    int32_t m_nCandidates = 0;
    std::unique_ptr<SoundInstance*[]> m_pWork; // capacity entries: copies of the record list
    // Defaults copied into every new record.
    float m_fDefaultMinDistance = 100;
    float m_fDefaultMaxDistance = 500;
    float m_fDefaultAudibleRadius = 800;
    float m_fDefaultAttenuation = 1.0f;
    float m_fDefaultFadeIn = 0.01f;
    float m_fDefaultFadeOut = 0.01f;
    float m_fContextFadeIn = kSoundShortFade;
    float m_fContextFadeOut = kSoundShortFade;
    int32_t m_nDefaultContext = 0;
    uint32_t m_nDefaultMask = 0;
    float m_fDefaultKey = 0;
    float m_fDefaultTargetVolume = 1.0f;
    float m_fDefaultPan = 0;
    CSoundDevice m_Device;
    int32_t m_nSfxOn = 0;
    int32_t m_nMusicOn = 0;
    int32_t m_nVideoSoundOn = 0;
    int32_t m_nSfxVolume = 100;    // percent
    int32_t m_nMusicVolume = 100;  // percent
    int32_t m_nVoicesVolume = 100; // percent
    int32_t m_nVideoVolume = 100;  // percent
    int32_t m_nAudioWanted = 0;
    float m_fSfxFactor = 1;
    float m_fMusicFactor = 1;
    float m_fVoicesFactor = 1;
    float m_fVideoFactor = 1;
    // Music-track state and stream slots.
    int32_t m_nSelectedTrack = -1;
    const char* const* m_ppTrackNames = nullptr;
    int32_t m_nTrackCount = 0;
    char m_szPendingFile[256] = {};
    std::unique_ptr<SStreamSlot[]> m_pSlots;
    int32_t m_nSlotCount = 0;
    int64_t m_nTotalSampleBytes = 0;
    uint64_t m_nWorldEventsIgnored = 0; // events whose handle designated no record
    float m_fDistanceFactor = kDefaultDistanceFactor;

private:
    void DetachVoice(SSoundVoice* pVoice, int nListenerState);
    void ReleaseThroughController(SoundInstance* pSound);
    void FadeVoice(SSoundVoice* pVoice, int nState, float fDuration);
    void ReapVoices();
    float DistanceToListener(const SoundInstance* pSound, int nListener) const;
    void StartVoice(SoundInstance* pSound, int nListener);
    void LinkActiveSorted(SSoundVoice* pVoice, float fKey);
    void UnlinkActive(SSoundVoice* pVoice);
    void ResetSlot(int nSlot);
    void StopSlotNow(int nSlot);
    int VoiceSlot(int nVoiceIndex) const;
    int FirstFreeVoiceSlot() const;
    void PauseSlot(int nSlot, float fSeconds, int nCurve);
    void ResumeSlot(int nSlot, float fSeconds, int nCurve, bool bVoice);

    SoundInstanceLocator m_pfnLocateInstance = nullptr;
    // Held by Update, StopAllSounds, ReleaseAllSounds, LoadResource and ReleaseResource (recursive: a controller's release inside the
    // update may release further records).
    mutable std::recursive_mutex m_FrameLock;
};

extern CSoundManager* g_pSoundManager;

// Record operations that game code and controllers call besides the manager's own.
SoundInstance* ValidateSound(SoundInstance* pSound, SSoundResource* pResource);
void DeactivateSound(SoundInstance* pSound);
void ActivateSound(SoundInstance* pSound);

// Parameter setters (plain stores).
void SoundSetLoop(SoundInstance* pSound);
void SoundSetMinDistance(SoundInstance* pSound, float fDistance);
void SoundSetMaxDistance(SoundInstance* pSound, float fDistance);
void SoundSetAudibleRadius(SoundInstance* pSound, float fRadius);
void SoundSetAttenuation(SoundInstance* pSound, float fAttenuation);
void SoundSetFadeIn(SoundInstance* pSound, float fSeconds);
void SoundSetFadeOut(SoundInstance* pSound, float fSeconds);
void SoundSetWantedDuration(SoundInstance* pSound, float fSeconds);
void SoundSetPlayLength(SoundInstance* pSound, float fSeconds);
void SoundSetContext(SoundInstance* pSound, int nContext);
void SoundSetPosition(SoundInstance* pSound, const float* pPosition);
void SoundSetListenerMask(SoundInstance* pSound, uint32_t nMask);
void SoundSetTagA(SoundInstance* pSound, int nTag);
void SoundSetTagB(SoundInstance* pSound, int nTag);
void SoundSetKey(SoundInstance* pSound, int nListener, float fKey);
void SoundSetTargetVolume(SoundInstance* pSound, int nListener, float fVolume);
void SoundSetPan(SoundInstance* pSound, int nListener, float fPan);
void SoundSetPanAll(SoundInstance* pSound, float fPan);
void SoundSetSpeed(SoundInstance* pSound, float fSpeed);

// Resource-bank handlers of resource type 0 (sounds), registered per bank. The record a handler reads
// begins with the 8-byte element header. An element that is its header alone (an index a bank leaves
// unused) loads as absent: no resource, nothing logged.
void* LoadSoundResource(CResourceStream* pStream, void* pContext);
void ReleaseSoundResource(void* pResource, void* pContext);
void StopAllDeviceVoices(void* pContext);
// The same handlers under the names the start-up code registers them by.
inline void FreeSoundResource(void* pResource, void* pContext) { ReleaseSoundResource(pResource, pContext); }
inline void EndSoundResources(void* pContext) { StopAllDeviceVoices(pContext); }
