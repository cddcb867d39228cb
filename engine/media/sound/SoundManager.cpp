// Sound manager: records, voices and the per-frame update.
//
// [SECTION] construction and start-up
// [SECTION] resources
// [SECTION] records and handles
// [SECTION] record operations and setters
// [SECTION] listeners and mixer
// [SECTION] frame update
// [SECTION] voice list
#include "engine/media/sound/SoundManager.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/Matrix33Inverse.h"
#include "engine/media/sound/SoundController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Plays sounds by pairing two pools: records, which say what to play, and voices, which hold a
// device channel for one listener of one record. A record is allocated, given its settings,
// validated against a resource and started. From then on Update moves it along: it stops finished
// voices, updates fades and listener states, then sorts the voices and starts the wanted ones.
// When voices run out, one with a higher key is faded out to make room. Finished records go back
// through their controller, and m_FrameLock guards the lists shared with the loading thread.
CSoundManager* g_pSoundManager = nullptr;

namespace
{
// The tolerance is absolute, not relative: 0.5 and 0.5000001 count as equal.
bool SameFloat(float a, float b)
{
    return std::fabs(a - b) < 1e-6f;
}

// Stable in-place insertion sort: the arrays are short and mostly sorted already, and nothing is allocated.
template <typename T, typename Less>
void InsertionSort(T* pItems, int nCount, Less less)
{
    for (int i = 1; i < nCount; ++i)
    {
        T item = pItems[i];
        int j = i - 1;
        // Moves past strictly greater items only, which is what keeps equal keys in their existing
        // order.
        while (j >= 0 && less(item, pItems[j]))
        {
            pItems[j + 1] = pItems[j];
            --j;
        }
        pItems[j + 1] = item;
    }
}
} // namespace

// A record can have one voice per listener and is finished when the last is gone, so callers test
// this before they idle or release it.
bool SoundInstance::HasVoice() const
{
    for (const SSoundVoice* pVoice : m_pVoices)
        if (pVoice)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] construction and start-up
// ---------------------------------------------------------------------------------------------

CSoundManager::CSoundManager(const SSoundSettings& settings)
{
    m_nSfxOn = settings.m_nSfxOn;
    m_nMusicOn = settings.m_nMusicOn;
    m_nVideoSoundOn = settings.m_nVideoSoundOn;
    m_nSfxVolume = settings.m_nSfxVolume;
    m_nMusicVolume = settings.m_nMusicVolume;
    m_nVoicesVolume = settings.m_nVoicesVolume;
    m_nVideoVolume = settings.m_nMusicVolume;
    // One enabled kind of sound is enough to want the device; StartDevice does not open it when
    // this is 0.
    m_nAudioWanted = (m_nSfxOn || m_nMusicOn || m_nVideoSoundOn) ? 1 : 0;
    m_fSfxFactor = float(m_nSfxVolume) / 100.0f;
    m_fMusicFactor = float(m_nMusicVolume) / 100.0f;
    m_fVoicesFactor = float(m_nVoicesVolume) / 100.0f;
    m_fVideoFactor = float(m_nVideoVolume) / 100.0f;

    // Gives the device a listener before the first orientation arrives. The frame is passed as its
    // third row, then its second.
    m_Device.SetListenerPosition(m_vDevicePosition);
    m_Device.SetListenerFrame(&m_mDeviceFrame[6], &m_mDeviceFrame[3]);
    for (SSoundListener& listener : m_Listeners)
        listener = SSoundListener();
    // The first manager built becomes the global one. The destructor clears the pointer only if it
    // names that same instance, so destroying a second manager does not disturb the first.
    if (!g_pSoundManager)
        g_pSoundManager = this;
}

CSoundManager::~CSoundManager()
{
    if (g_pSoundManager == this)
        g_pSoundManager = nullptr;
}

// Builds both pools once. A capacity of -1 marks a manager not yet set up, so a second call is
// refused, and a refused call changes nothing. The capacity also has to fit the 16-bit field of a
// handle that stores index + 1.
bool CSoundManager::Init(int nCapacity, int nStreamSlots)
{
    if (m_nCapacity != -1 || nCapacity <= 0 || nCapacity > kMaxSoundCapacity || nStreamSlots <= 0)
    {
        LogPrintf("CSoundManager::Init refused (capacity %d, stream slots %d)\n", nCapacity, nStreamSlots);
        return false;
    }
    m_pSounds = std::make_unique<SoundInstance[]>(size_t(nCapacity));
    // One entry for each pair of record and listener, the worst case in StartVoices, so a frame
    // needs neither an allocation nor a bounds test.
    m_pCandidates = std::make_unique<SCandidate[]>(size_t(nCapacity) * kSoundListenerCount);
    m_pWork = std::make_unique<SoundInstance*[]>(size_t(nCapacity));
    m_pSlots = std::make_unique<SStreamSlot[]>(size_t(nStreamSlots));
    m_nCapacity = nCapacity;
    m_nSlotCount = nStreamSlots;
    m_nAllocated = 0;
    m_pAllocatedHead = nullptr;
    m_pFreeHead = nullptr;
    // Pushing from the last index down leaves record 0 at the head: with capacity 3 the free list
    // reads 0, 1, 2.
    for (int i = nCapacity - 1; i >= 0; --i)
    {
        SoundInstance& s = m_pSounds[size_t(i)];
        s.m_nIndex = i;
        s.m_bFree = true;
        s.m_nGeneration = 1;
        s.m_pNext = m_pFreeHead;
        s.m_pPrev = nullptr;
        if (m_pFreeHead)
            m_pFreeHead->m_pPrev = &s;
        m_pFreeHead = &s;
    }
    m_pActiveHead = nullptr;
    m_pStealCandidate = nullptr;
    m_nActiveVoices = 0;
    m_pFreeVoiceHead = nullptr;
    for (int i = kSoundVoiceCount - 1; i >= 0; --i)
    {
        SSoundVoice& v = m_Voices[i];
        v = SSoundVoice();
        v.m_pNext = m_pFreeVoiceHead;
        if (m_pFreeVoiceHead)
            m_pFreeVoiceHead->m_pPrev = &v;
        m_pFreeVoiceHead = &v;
    }
    return true;
}

bool CSoundManager::StartDevice()
{
    if (!m_nAudioWanted)
        return false;
    return m_Device.Open();
}

void CSoundManager::PostStart()
{
    // The constructor stored the settings as given. Clamping here and going through the setter
    // also recomputes the factor: 130 becomes 100 with a factor of 1.0.
    SetSfxVolume(std::clamp(m_nSfxVolume, 0, 100));
    SetMusicVolume(std::clamp(m_nMusicVolume, 0, 100));
    SetVoicesVolume(std::clamp(m_nVoicesVolume, 0, 100));
}

bool CSoundManager::SetDistanceFactor(float fFactor)
{
    // The finite test also catches NaN, which a plain comparison with 0 would let through.
    if (!std::isfinite(fFactor) || fFactor <= 0.0f)
    {
        LogPrintf("Sound: the 3D distance factor %g is refused, %g is kept\n", static_cast<double>(fFactor),
                  static_cast<double>(m_fDistanceFactor));
        return false;
    }
    m_fDistanceFactor = fFactor;
    return true;
}

// Starts the fade-out of sounds that have voices; later Update calls finish the job. A sound heard
// by two listeners is met twice, but EndSound skips voices already fading to release, so the
// second visit does not lengthen the fade.
void CSoundManager::CloseStep()
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    // Ending a sound that has voices only changes their states: the voice list stays as it is.
    for (SSoundVoice* v = m_pActiveHead; v; v = v->m_pNext)
        if (v->m_pSound && v->m_pSound->HasVoice())
            EndSound(v->m_pSound, kSoundShortFade);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] resources
// ---------------------------------------------------------------------------------------------

namespace
{
bool ReadFromResourceStream(void* pStream, void* pDest, int nSize)
{
    // A negative size is refused before the cast, because size_t would turn -1 into a huge count.
    return nSize >= 0 && static_cast<CResourceStream*>(pStream)->Read(pDest, size_t(nSize), 1);
}
} // namespace

bool CSoundManager::LoadResource(SSoundResource* pResource, CResourceStream* pStream)
{
    if (!pResource || !pStream)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    const bool bLoaded = m_Device.LoadSamples("PAS_DE_FICHIER", &pResource->m_Data, ReadFromResourceStream,
                                              ReadFromResourceStream, nullptr, pStream);
    // A failed load counts as 0 bytes, so the total stays right when ReleaseResource later
    // subtracts the same figure.
    pResource->m_nByteCount = bLoaded ? pResource->m_Data.m_nByteCount : 0;
    m_nTotalSampleBytes += pResource->m_nByteCount;
    return bLoaded;
}

// The order matters: channels stop and voices are detached before the samples go, and then the
// records forget the resource. The fixed voice array is walked instead of the active list because
// DetachVoice relinks voices as it goes.
void CSoundManager::ReleaseResource(SSoundResource* pResource)
{
    if (!pResource)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    m_nTotalSampleBytes -= pResource->m_nByteCount;
    // Voices still on these samples lose them: detach them so no record keeps a dangling resource.
    for (SSoundVoice& v : m_Voices)
        if (!v.m_bFree && v.m_pSound && v.m_pSound->m_pResource == pResource)
        {
            m_Device.StopChannel(v.m_nChannel);
            DetachVoice(&v, e_ListenerWaiting);
        }
    m_Device.ReleaseSamples(&pResource->m_Data);
    if (m_pSounds)
        for (int i = 0; i < m_nCapacity; ++i)
        {
            SoundInstance& s = m_pSounds[size_t(i)];
            if (!s.m_bFree && s.m_pResource == pResource)
            {
                // With the resource and the validated flag cleared, a later FreeSound does not
                // touch the use count of a resource that may be deleted by then.
                s.m_pResource = nullptr;
                s.m_bValidated = false;
                s.m_bActive = false;
            }
        }
}

void* LoadSoundResource(CResourceStream* pStream, void* /*pContext*/)
{
    // A stream with nothing beyond the element header has no sample data, so no resource is
    // created for it.
    if (!g_pSoundManager || pStream->Remaining() <= kResourceElementHeaderSize)
        return nullptr;
    SSoundResource* pResource = new SSoundResource();
    // A sound that fails to load keeps its record; it cannot be validated.
    g_pSoundManager->LoadResource(pResource, pStream);
    return pResource;
}

void ReleaseSoundResource(void* pResource, void* /*pContext*/)
{
    SSoundResource* pSound = static_cast<SSoundResource*>(pResource);
    if (!pSound)
        return;
    // Has to come before the delete, as voices and records may still point at this resource.
    if (g_pSoundManager)
        g_pSoundManager->ReleaseResource(pSound);
    delete pSound;
}

void StopAllDeviceVoices(void* /*pContext*/)
{
    if (g_pSoundManager)
        g_pSoundManager->m_Device.StopAllVoices();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] records and handles
// ---------------------------------------------------------------------------------------------

SoundInstance* CSoundManager::AllocSound()
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock); // the loading screen plays sounds too
    // Failure leaves the lists as they were and gives null, which GetHandle turns into handle 0.
    if (m_nCapacity <= 0 || m_nAllocated >= m_nCapacity || !m_pFreeHead)
    {
        LogPrintf("CSoundManager::AllocSound : all %d sound records in use\n", m_nCapacity);
        return nullptr;
    }
    SoundInstance* s = m_pFreeHead;
    m_pFreeHead = s->m_pNext;
    if (m_pFreeHead)
        m_pFreeHead->m_pPrev = nullptr;

    // Index and generation must outlive the reset below: the index belongs to the array slot, and
    // the raised generation makes older handles to the slot fail. Zero is skipped when the counter
    // wraps.
    const int nIndex = s->m_nIndex;
    const uint32_t nGeneration = s->m_nGeneration + 1 == 0 ? 1 : s->m_nGeneration + 1;
    *s = SoundInstance();
    s->m_nIndex = nIndex;
    s->m_nGeneration = nGeneration;
    s->m_bFree = false;
    // StartSound accepts idle records only, so a new one has to begin idle.
    s->m_bIdle = true;
    s->m_fMinDistance = m_fDefaultMinDistance;
    s->m_fMaxDistance = m_fDefaultMaxDistance;
    s->m_fAudibleRadius = m_fDefaultAudibleRadius;
    s->m_fAttenuation = m_fDefaultAttenuation;
    s->m_fFadeIn = m_fDefaultFadeIn;
    s->m_fFadeOut = m_fDefaultFadeOut;
    s->m_nContext = m_nDefaultContext;
    s->m_nListenerMask = m_nDefaultMask;
    for (SSoundListenerState& l : s->m_Listeners)
    {
        l.m_fKey = m_fDefaultKey;
        l.m_fTargetVolume = m_fDefaultTargetVolume;
        l.m_fPan = m_fDefaultPan;
        l.m_nState = e_ListenerNothing;
    }
    s->m_pNext = m_pAllocatedHead;
    s->m_pPrev = nullptr;
    if (m_pAllocatedHead)
        m_pAllocatedHead->m_pPrev = s;
    m_pAllocatedHead = s;
    ++m_nAllocated;
    return s;
}

// A handle fits a script variable (a positive 32-bit value): bits 0-15 hold the record index + 1, so
// record 0 never gives the "no sound" value 0, and bits 16-30 the low bits of the record's generation.
uint64_t CSoundManager::GetHandle(const SoundInstance* pSound) const
{
    if (!pSound)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock); // a sound the main thread may free meanwhile
    // Record 0 on its first allocation has generation 2, since Init sets 1 and AllocSound adds
    // one, and so gets (2 << 16) | 1 = 131073.
    return (uint64_t(pSound->m_nGeneration & kHandleGenerationMask) << 16) | uint64_t(pSound->m_nIndex + 1);
}

// Reverses GetHandle and returns null for a value that does not name a live record. For 131073 the
// slot is 1 and the generation 2, so record 0 is returned until FreeSound raises its generation to
// 3.
SoundInstance* CSoundManager::FromHandle(uint64_t nHandle) const
{
    if (!m_pSounds || nHandle == 0 || nHandle > 0x7FFFFFFFu)
        return nullptr;
    const uint32_t nSlot = uint32_t(nHandle & 0xFFFFu);
    const uint32_t nGeneration = uint32_t(nHandle >> 16) & kHandleGenerationMask;
    // GetHandle does not produce slot 0, and the upper bound keeps the index inside m_pSounds.
    if (nSlot == 0 || nSlot > uint32_t(m_nCapacity))
        return nullptr;
    SoundInstance* s = &m_pSounds[nSlot - 1];
    if (s->m_bFree || (s->m_nGeneration & kHandleGenerationMask) != nGeneration)
        return nullptr;
    return s;
}

// Returns a record to the free list, along with any voices it still has. A record already free is
// left where it is, so a second call does not link it twice.
void CSoundManager::FreeSound(SoundInstance* pSound)
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock); // the loading screen plays sounds too
    if (!pSound)
        return;
    // ValidateSound raised the use count, so it is lowered only for a validated record.
    if (pSound->m_pResource && pSound->m_bValidated)
        --pSound->m_pResource->m_nUseCount;
    pSound->m_pResource = nullptr;
    if (pSound->m_bFree)
        return;
    // Callers free records without voices; any voice left would point at a free record.
    for (int i = 0; i < kSoundListenerCount; ++i)
        if (SSoundVoice* pVoice = pSound->m_pVoices[i])
        {
            // DetachVoice clears the channel number, so the channel has to be stopped first.
            m_Device.StopChannel(pVoice->m_nChannel);
            DetachVoice(pVoice, e_ListenerNothing);
        }
    if (pSound->m_pPrev)
        pSound->m_pPrev->m_pNext = pSound->m_pNext;
    else
        m_pAllocatedHead = pSound->m_pNext;
    if (pSound->m_pNext)
        pSound->m_pNext->m_pPrev = pSound->m_pPrev;
    pSound->m_pPrev = nullptr;
    pSound->m_pNext = m_pFreeHead;
    if (m_pFreeHead)
        m_pFreeHead->m_pPrev = pSound;
    m_pFreeHead = pSound;
    pSound->m_bFree = true;
    pSound->m_bValidated = false;
    pSound->m_bActive = false;
    // The freed record is now at the head and is the next to be reused. Raising the generation
    // here makes handles to its old use fail at once.
    pSound->m_nGeneration = pSound->m_nGeneration + 1 == 0 ? 1 : pSound->m_nGeneration + 1;
    --m_nAllocated;
}

// The controller decides what becomes of a finished record and may free it, so callers must not
// rely on the record afterwards. Without a controller nothing happens: the record stays allocated
// and can be started again once idle.
void CSoundManager::ReleaseThroughController(SoundInstance* pSound)
{
    if (pSound->m_pController)
        pSound->m_pController->ReleaseSound(pSound);
}

void CSoundManager::ReleaseAllSounds()
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    // Work from a copy of the list: a controller's release may free other records too.
    int n = 0;
    for (SoundInstance* s = m_pAllocatedHead; s && n < m_nCapacity; s = s->m_pNext)
        m_pWork[size_t(n++)] = s;
    for (int k = 0; k < n; ++k)
    {
        SoundInstance* s = m_pWork[size_t(k)];
        if (s->m_bFree)
            continue;
        if (s->m_pController)
            s->m_pController->ReleaseSound(s);
        // A record still attached to its controller after the release is left to that controller.
        if (!s->m_bFree && !s->m_pController)
            FreeSound(s);
    }
}

void CSoundManager::StopAllSounds()
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    SSoundVoice* v = m_pActiveHead;
    while (v)
    {
        // DetachVoice moves the voice to the free list and overwrites its links, so the next
        // active voice is read first.
        SSoundVoice* pNext = v->m_pNext;
        m_Device.StopChannel(v->m_nChannel);
        DetachVoice(v, e_ListenerWaiting);
        v = pNext;
    }
    // By now the active list has been emptied, so freeing the records finds no voices left to
    // stop.
    ReleaseAllSounds();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] record operations and setters
// ---------------------------------------------------------------------------------------------

SoundInstance* ValidateSound(SoundInstance* pSound, SSoundResource* pResource)
{
    if (!pSound || !pResource)
        return nullptr;
    // Refusing a zero byte rate here protects the division that gives the natural length.
    if (pResource->m_Data.m_Entry.m_nBuffer < 0 || pResource->m_Data.m_Format.m_nBytesPerSecond == 0)
    {
        LogPrintf("ValidateSound : the sound resource has no samples\n");
        return nullptr;
    }
    // The old resource gives up its count before the new one gains it, so validating again with
    // the same resource leaves the count unchanged.
    if (pSound->m_bValidated && pSound->m_pResource)
        --pSound->m_pResource->m_nUseCount;
    ++pResource->m_nUseCount;
    pSound->m_pResource = pResource;
    // The natural length is the time at speed 1: 176400 bytes at 88200 bytes per second last 2 s.
    // A wanted duration of 4 s then gives speed 0.5 and a duration of 4 s, overriding a speed set
    // earlier.
    const float fNatural = float(pResource->m_nByteCount) / float(pResource->m_Data.m_Format.m_nBytesPerSecond);
    if (pSound->m_fWantedDuration > 0)
        pSound->m_fSpeed = fNatural / pSound->m_fWantedDuration;
    if (pSound->m_fSpeed <= 0)
        pSound->m_fSpeed = 1;
    pSound->m_fDuration = fNatural / pSound->m_fSpeed;
    if (!(pSound->m_nFlags & e_SoundModeMask))
        pSound->m_nFlags |= e_SoundModePlain;
    // The loop flag must be set before validation, as a record without it is marked one-shot here
    // and gets its duration as play length. A loop may keep a play length of 0, which UpdateSound
    // takes as no timed end.
    if (!(pSound->m_nFlags & e_SoundLoop))
    {
        pSound->m_nFlags |= e_SoundOneShot;
        if (pSound->m_fPlayLength == 0)
            pSound->m_fPlayLength = pSound->m_fDuration;
    }
    pSound->m_bValidated = true;
    pSound->m_bActive = true;
    // Starts as matching. If the record's context differs from the manager's, its first
    // UpdateSound sees a change and clears this, and StartVoices then holds the sound back.
    pSound->m_bContextMatch = true;
    // The controller is told last, when speed, duration and flags are final.
    if (pSound->m_pController)
        pSound->m_pController->OnSoundValidated(pSound);
    return pSound;
}

// Only marks what is wanted; StartVoices opens the voices during Update. A sound already started
// is ignored until it is idle again. The time taken here is the origin for both its playback
// position and its end.
void CSoundManager::StartSound(SoundInstance* pSound)
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock); // the loading screen plays sounds too
    if (!pSound || pSound->m_bFree || !pSound->m_bIdle)
        return;
    pSound->m_fStartTime = m_fClock;
    for (SSoundListenerState& l : pSound->m_Listeners)
    {
        l.m_nState = e_ListenerStartWanted;
        l.m_bStealPending = false;
    }
    pSound->m_fStartPosition = 0;
    pSound->m_bIdle = false;
}

// Begins a fade at its full duration. UpdateSound counts m_fFadeLeft down and derives the volume
// from its ratio to m_fFadeDuration.
void CSoundManager::FadeVoice(SSoundVoice* pVoice, int nState, float fDuration)
{
    pVoice->m_nState = nState;
    pVoice->m_fFadeDuration = fDuration;
    pVoice->m_fFadeLeft = fDuration;
}

// Ends a validated sound. With voices it only starts fades; ReapVoices later stops them and, when
// the last is gone, marks the record idle and calls the controller. Without voices that happens at
// once, so the record may already be free on return.
void CSoundManager::EndSound(SoundInstance* pSound, float fFade)
{
    if (!pSound || pSound->m_bFree || !pSound->m_bValidated)
        return;
    if (!pSound->HasVoice())
    {
        pSound->m_bIdle = true;
        ReleaseThroughController(pSound);
        return;
    }
    // An fFade of 0 stands for the short fade, and the longer of request and record wins: 0.5 s
    // requested with a fade-out of 2 s gives 2 s.
    const float fDuration = std::max(fFade == 0 ? kSoundShortFade : fFade, pSound->m_fFadeOut);
    for (SSoundVoice* pVoice : pSound->m_pVoices)
    {
        // Voices already on their way out keep their current fade, so ending a sound again does
        // not prolong it.
        if (!pVoice || pVoice->m_nState == e_VoiceStopToRelease || pVoice->m_nState == e_VoiceStopToEnd ||
            pVoice->m_nState == e_VoiceFadingToRelease)
            continue;
        if (pVoice->m_nState == e_VoiceFadingIn && pVoice->m_fFadeDuration > 0)
        {
            // Continue down from the level the fade-in reached.
            const float fProgress = 1.0f - pVoice->m_fFadeLeft / pVoice->m_fFadeDuration;
            pVoice->m_nState = e_VoiceFadingToRelease;
            pVoice->m_fFadeDuration = fDuration;
            // A 1 s fade-in with 0.25 s left has reached 0.75. For a 2 s fade-out this leaves 1.5
            // s, and 1.5 / 2 is again 0.75, so the volume does not jump.
            pVoice->m_fFadeLeft = fDuration * fProgress;
        }
        else
            FadeVoice(pVoice, e_VoiceFadingToRelease, fDuration);
    }
}

// Silences a sound but keeps its record. With voices, the record stays active until ReapVoices has
// stopped the last one, because UpdateSound does not advance fades for an inactive record. Without
// voices it is switched off at once.
void DeactivateSound(SoundInstance* pSound)
{
    if (!pSound || pSound->m_bFree)
        return;
    bool bAnyVoice = false;
    for (int i = 0; i < kSoundListenerCount; ++i)
    {
        SSoundVoice* pVoice = pSound->m_pVoices[i];
        if (!pVoice)
            continue;
        bAnyVoice = true;
        // Relies on the order of the state enum: states from e_VoiceFadingToRelease to
        // e_VoiceStopToEnd are already stopping and are left alone.
        if (pSound->m_Listeners[i].m_nState != e_ListenerNothing &&
            (pVoice->m_nState < e_VoiceFadingToRelease || pVoice->m_nState > e_VoiceStopToEnd))
        {
            pVoice->m_nState = e_VoiceFadingToEnd;
            pVoice->m_fFadeDuration = kSoundShortFade;
            pVoice->m_fFadeLeft = kSoundShortFade;
        }
    }
    if (!bAnyVoice)
        pSound->m_bActive = false;
}

// Makes the record eligible again. ReapVoices left its listeners waiting, so StartVoices can
// reopen them at the point the timeline has reached.
void ActivateSound(SoundInstance* pSound)
{
    if (pSound && !pSound->m_bFree)
        pSound->m_bActive = true;
}

// This and the one-line setters after it ignore a null record and store the value unchecked, so
// ranges are up to the caller.
void SoundSetLoop(SoundInstance* p) { if (p) p->m_nFlags |= e_SoundLoop; }
void SoundSetMinDistance(SoundInstance* p, float f) { if (p) p->m_fMinDistance = f; }
void SoundSetMaxDistance(SoundInstance* p, float f) { if (p) p->m_fMaxDistance = f; }
void SoundSetAudibleRadius(SoundInstance* p, float f) { if (p) p->m_fAudibleRadius = f; }
void SoundSetAttenuation(SoundInstance* p, float f) { if (p) p->m_fAttenuation = f; }
void SoundSetFadeIn(SoundInstance* p, float f) { if (p) p->m_fFadeIn = f; }
void SoundSetFadeOut(SoundInstance* p, float f) { if (p) p->m_fFadeOut = f; }
// Read by ValidateSound, so a later change does not alter the speed until the sound is validated
// again.
void SoundSetWantedDuration(SoundInstance* p, float f) { if (p) p->m_fWantedDuration = f; }
void SoundSetPlayLength(SoundInstance* p, float f) { if (p) p->m_fPlayLength = f; }
void SoundSetContext(SoundInstance* p, int n) { if (p) p->m_nContext = n; }

void SoundSetPosition(SoundInstance* p, const float* pPosition)
{
    if (!p || !pPosition)
        return;
    std::memcpy(p->m_vPosition, pPosition, sizeof(p->m_vPosition));
    p->m_nFlags |= e_SoundModePositioned;
    // IsEligible tests the mask bit of a positioned sound and has no fallback for 0, so an empty
    // mask would leave it unheard. Listener 0 is chosen instead.
    if (p->m_nListenerMask == 0)
        p->m_nListenerMask = 1;
}

void SoundSetListenerMask(SoundInstance* p, uint32_t nMask)
{
    if (!p)
        return;
    p->m_nListenerMask = nMask;
    // The initial mask follows the current one until validation and is then kept.
    if (!p->m_bValidated)
        p->m_nInitialMask = nMask;
}

void SoundSetTagA(SoundInstance* p, int n) { if (p) { p->m_nFlags |= e_SoundModeTagA; p->m_nTagA = n; } }
void SoundSetTagB(SoundInstance* p, int n) { if (p) { p->m_nFlags |= e_SoundModeTagB; p->m_nTagB = n; } }

// The key ranks voices: a lower key starts first and can displace a higher one. A change reaches a
// voice already in use at the next SortVoices.
void SoundSetKey(SoundInstance* p, int i, float f)
{
    if (p && i >= 0 && i < kSoundListenerCount)
        p->m_Listeners[i].m_fKey = f;
}

// A playing voice takes the new target at its next update, while a fading one scales it by the
// progress of the fade.
void SoundSetTargetVolume(SoundInstance* p, int i, float f)
{
    if (p && i >= 0 && i < kSoundListenerCount)
        p->m_Listeners[i].m_fTargetVolume = f;
}

void SoundSetPan(SoundInstance* p, int i, float f)
{
    if (p && i >= 0 && i < kSoundListenerCount)
        p->m_Listeners[i].m_fPan = f;
}

void SoundSetPanAll(SoundInstance* p, float f)
{
    if (!p)
        return;
    // Unlike SoundSetPan, this limits the value: 1.5 becomes 1.
    const float fPan = std::clamp(f, -1.0f, 1.0f);
    for (SSoundListenerState& l : p->m_Listeners)
        l.m_fPan = fPan;
}

// Keeps the natural length and rescales the duration: 4 s at speed 0.5 is 2 s of samples, which at
// speed 2 last 1 s. Zero and negative speeds are refused because of the division.
void SoundSetSpeed(SoundInstance* p, float fSpeed)
{
    if (!p || fSpeed <= 0)
        return;
    const float fNatural = p->m_fDuration * p->m_fSpeed;
    p->m_fSpeed = fSpeed;
    p->m_fDuration = fNatural / fSpeed;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] listeners and mixer
// ---------------------------------------------------------------------------------------------

SSoundListener* CSoundManager::GetListener(int i)
{
    return (i >= 0 && i < kSoundListenerCount) ? &m_Listeners[i] : nullptr;
}

// Stores the rotation and its inverse for any listener, but passes only listener 0 on to the
// device. That listener's m_vPosition is sent along, so it has to be up to date before the call.
void CSoundManager::SetListenerOrientation(int nListener, const float* pRotation)
{
    if (!pRotation || nListener < 0 || nListener >= kSoundListenerCount)
        return;
    SSoundListener& listener = m_Listeners[nListener];
    std::memcpy(listener.m_mRotation, pRotation, sizeof(listener.m_mRotation));
    std::memcpy(listener.m_mInverse, pRotation, sizeof(listener.m_mInverse));
    // The inverse is computed in place, hence the second copy of the rotation.
    Matrix33Inverse(listener.m_mInverse);
    if (nListener != 0)
        return;
    const SSoundListener& first = listener;
    for (int k = 0; k < 3; ++k)
    {
        // The device works at 0.01 of the world scale, and StartVoice applies the same factor to
        // sounds, so the two must change together: 250 becomes 2.5.
        m_vDevicePosition[k] = first.m_vPosition[k] * 0.01f;
        m_mDeviceFrame[6 + k] = pRotation[6 + k];
    }
    m_Device.SetListenerPosition(m_vDevicePosition);
    m_Device.SetListenerFrame(&m_mDeviceFrame[6], &m_mDeviceFrame[3]);
    m_Device.UpdateListener(0);
}

void CSoundManager::SetSfxVolume(int nPercent)
{
    // The frame step reads the factor for every voice it sets, on the loading thread while a level loads.
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    m_nSfxVolume = nPercent;
    m_fSfxFactor = float(nPercent) / 100.0f;
}

void CSoundManager::SetVideoVolume(int nPercent)
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    m_nVideoVolume = nPercent;
    m_fVideoFactor = float(nPercent) / 100.0f;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] frame update
// ---------------------------------------------------------------------------------------------

void CSoundManager::Update(float fFrameTime)
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    // Until the manager is started and has records nothing moves, not even the clock.
    if (!m_nStarted || m_nCapacity <= 0)
        return;
    if (m_nSfxOn)
    {
        // Reaping first returns the voices whose fades ran out last frame, so StartVoices can use
        // them in this one.
        ReapVoices();
        // A controller may release records while they update: walk a copy of the list.
        int n = 0;
        for (SoundInstance* s = m_pAllocatedHead; s && n < m_nCapacity; s = s->m_pNext)
            m_pWork[size_t(n++)] = s;
        for (int k = 0; k < n; ++k)
            UpdateSound(m_pWork[size_t(k)]);
        // Presence is committed after UpdateSound, which notices an arriving or leaving listener
        // by the two values being different, and before StartVoices, whose eligibility test reads
        // m_bPresent.
        for (SSoundListener& l : m_Listeners)
            l.m_bPresent = l.m_bPresentNext;
        // Must come before StartVoices: it refreshes the keys and picks the voice that
        // AcquireVoice may take.
        SortVoices();
        StartVoices();
    }
    if (m_nMusicOn)
        UpdateStreams(fFrameTime);
    // Stored after the sounds were updated, so fades advance by the previous frame's time. The
    // clock moves on even when effects are off, so start times stay comparable.
    m_fFrameTime = fFrameTime;
    m_fClock += fFrameTime;
    m_Device.Update();
}

// Update does nothing until m_nStarted is set, so this is what lets it run. Selecting context 0
// makes sounds of other contexts fade out to waiting.
void CSoundManager::SetLoaderFrameState()
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    m_nStarted = 1;
    m_nContext = 0;
}

// Breaks the link between voice and record and puts the voice on the free list. It does not stop
// the channel; the caller does that first unless the source has ended or did not start. With
// e_ListenerWaiting, StartVoices may open a new voice later; with e_ListenerNothing it does not.
void CSoundManager::DetachVoice(SSoundVoice* pVoice, int nListenerState)
{
    SoundInstance* s = pVoice->m_pSound;
    if (s && pVoice->m_nListener >= 0 && pVoice->m_nListener < kSoundListenerCount)
    {
        if (s->m_pVoices[pVoice->m_nListener] == pVoice)
            s->m_pVoices[pVoice->m_nListener] = nullptr;
        s->m_Listeners[pVoice->m_nListener].m_nState = nListenerState;
    }
    if (!pVoice->m_bFree)
    {
        // Unlinking lowers the count of active voices, so it must happen once per voice; the
        // m_bFree test sees to that.
        UnlinkActive(pVoice);
        pVoice->m_pPrev = nullptr;
        pVoice->m_pNext = m_pFreeVoiceHead;
        if (m_pFreeVoiceHead)
            m_pFreeVoiceHead->m_pPrev = pVoice;
        m_pFreeVoiceHead = pVoice;
    }
    pVoice->m_pSound = nullptr;
    pVoice->m_nChannel = -1;
    pVoice->m_nListener = -1;
    pVoice->m_bFree = true;
    pVoice->m_nState = e_VoiceTaken;
}

void CSoundManager::ReapVoices()
{
    // (a) Channels whose source finished by itself.
    int indices[kSoundDeviceChannels];
    int nCount = 0;
    m_Device.CollectFinishedChannels(indices, &nCount, kSoundDeviceChannels);
    for (int k = 0; k < nCount; ++k)
    {
        SSoundVoice* pOwner = nullptr;
        // The search starts from the head for each channel, since detaching and a controller's
        // release both change the list.
        for (SSoundVoice* v = m_pActiveHead; v; v = v->m_pNext)
            if (v->m_nChannel == indices[k])
            {
                pOwner = v;
                break;
            }
        if (!pOwner)
            continue;
        SoundInstance* s = pOwner->m_pSound;
        DetachVoice(pOwner, e_ListenerNothing);
        // Another listener may still hear the sound, so the record is finished only with its last
        // voice.
        if (s && !s->HasVoice())
        {
            s->m_bIdle = true;
            ReleaseThroughController(s);
        }
    }
    // (b) Voices whose fade-out has run out. Work from a copy: a controller's release may free voices.
    SSoundVoice* voices[kSoundVoiceCount];
    int n = 0;
    for (SSoundVoice* v = m_pActiveHead; v && n < kSoundVoiceCount; v = v->m_pNext)
        voices[n++] = v;
    for (int k = 0; k < n; ++k)
    {
        SSoundVoice* v = voices[k];
        // A controller's release earlier in this loop may already have freed this voice.
        if (v->m_bFree)
            continue;
        // Read now, because DetachVoice clears the voice's pointer to its record.
        SoundInstance* s = v->m_pSound;
        switch (v->m_nState)
        {
        // The record stays in play and its listener waits, so the sound can come back, for example
        // when the listener re-enters the audible radius.
        case e_VoiceStopToWait:
            m_Device.StopChannel(v->m_nChannel);
            DetachVoice(v, e_ListenerWaiting);
            break;
        case e_VoiceStopToRelease:
            m_Device.StopChannel(v->m_nChannel);
            DetachVoice(v, e_ListenerNothing);
            if (s && !s->HasVoice())
            {
                s->m_bIdle = true;
                ReleaseThroughController(s);
            }
            break;
        case e_VoiceStopToEnd:
            m_Device.StopChannel(v->m_nChannel);
            DetachVoice(v, e_ListenerWaiting);
            // Completes DeactivateSound: the record goes inactive with its last voice but is not
            // released.
            if (s && !s->HasVoice())
                s->m_bActive = false;
            break;
        default:
            break;
        }
    }
}

float CSoundManager::DistanceToListener(const SoundInstance* pSound, int nListener) const
{
    const float* a = pSound->m_vPosition;
    const float* b = m_Listeners[nListener].m_vPosition;
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Decides whether listener i may hear the sound, distance apart. A positioned sound needs its mask
// bit and a present listener. The other modes ignore presence and treat mask 0 as listener 0. Mask
// 5 selects listeners 0 and 2. A nonzero nRequiredFlags demands at least one of its bits.
bool CSoundManager::IsEligible(const SoundInstance* pSound, int i, uint32_t nRequiredFlags) const
{
    if (!pSound->m_bActive)
        return false;
    if (nRequiredFlags && !(pSound->m_nFlags & nRequiredFlags))
        return false;
    if (pSound->m_nFlags & e_SoundModePositioned)
        return (pSound->m_nListenerMask & (1u << i)) && m_Listeners[i].m_bPresent;
    if (pSound->m_nFlags & (e_SoundModePlain | e_SoundModeTagA | e_SoundModeTagB))
        return (pSound->m_nListenerMask == 0 && i == 0) || (pSound->m_nListenerMask & (1u << i));
    return false;
}

// Advances one record by a frame: its controller acts first, then a context change is detected,
// then each listener's state, fade and device parameters are handled. It opens and stops no
// channels itself; it sets states that StartVoices and ReapVoices act on.
void CSoundManager::UpdateSound(SoundInstance* s)
{
    if (!s || s->m_bFree || !s->m_bValidated || s->m_bIdle)
        return;
    if (s->m_pController)
    {
        s->m_pController->UpdateSound(s);
        // The controller may have released the record during its update.
        if (s->m_bFree)
            return;
    }
    bool bContextChanged = false;
    // m_bContextMatch remembers the last comparison, so a change is reported for one frame and its
    // fade is started once.
    if (s->m_nContext != m_nContext && s->m_bContextMatch)
    {
        s->m_bContextMatch = false;
        bContextChanged = true;
    }
    else if (s->m_nContext == m_nContext && !s->m_bContextMatch)
    {
        s->m_bContextMatch = true;
        bContextChanged = true;
    }
    const float dt = m_fFrameTime;
    const bool bLoop = (s->m_nFlags & e_SoundLoop) != 0;
    for (int i = 0; i < kSoundListenerCount; ++i)
    {
        SSoundListenerState& ls = s->m_Listeners[i];
        if (!s->m_pVoices[i])
        {
            // A loop ends by its play length, other sounds by their duration, and 0 means no timed
            // end. Started at 10 with length 3 and fade-out 0.5, a sound without voices is
            // finished from 13.5 on. Sounds that nobody heard end this way too.
            const float L = bLoop ? s->m_fPlayLength : s->m_fDuration;
            if (L != 0 && m_fClock >= L + s->m_fStartTime + s->m_fFadeOut && !s->HasVoice())
            {
                s->m_bIdle = true;
                ReleaseThroughController(s);
                return;
            }
            if (s->IsPositioned() && IsEligible(s, i) && ls.m_nState == e_ListenerWaiting &&
                DistanceToListener(s, i) <= s->m_fAudibleRadius)
                ls.m_nState = e_ListenerStartWanted;
        }
        if (!s->m_bActive)
            break;
        SSoundVoice* v = s->m_pVoices[i];
        const SSoundListener& listener = m_Listeners[i];
        // A leaving listener fades its voice to waiting and the record lives on. A voice already
        // being released keeps its state, as otherwise the release would be lost.
        if (listener.m_bPresentNext != listener.m_bPresent)
        {
            if (listener.m_bPresentNext)
                ls.m_nState = e_ListenerStartWanted;
            else if (v && v->m_nState != e_VoiceFadingToRelease && v->m_nState != e_VoiceStopToRelease)
                FadeVoice(v, e_VoiceFadingToWait, kSoundShortFade);
        }
        if (bContextChanged)
        {
            // Relies on the order of the state enum, as DeactivateSound does. A voice that is
            // being ended must not be revived by a context change.
            const bool bStopping = v && v->m_nState >= e_VoiceFadingToRelease && v->m_nState <= e_VoiceStopToEnd;
            if (s->m_bContextMatch)
            {
                ls.m_nState = e_ListenerStartWanted;
                if (v && !bStopping)
                    FadeVoice(v, e_VoiceFadingIn, m_fContextFadeIn);
            }
            else if (v && !bStopping)
                FadeVoice(v, e_VoiceFadingToWait, m_fContextFadeOut);
        }
        if (!v)
            continue;
        switch (v->m_nState)
        {
        case e_VoicePlaying:
            ls.m_fCurrentVolume = ls.m_fTargetVolume;
            // A looping source does not finish by itself, so its end is timed here.
            if (bLoop && s->m_fPlayLength != 0 && m_fClock >= s->m_fPlayLength + s->m_fStartTime + s->m_fFadeOut)
                FadeVoice(v, e_VoiceFadingToRelease, kSoundShortFade);
            else if (s->IsPositioned() && IsEligible(s, i) && DistanceToListener(s, i) > s->m_fAudibleRadius)
                FadeVoice(v, e_VoiceFadingToWait, kSoundShortFade);
            break;
        case e_VoiceFadingIn:
            v->m_fFadeLeft -= dt;
            if (v->m_fFadeLeft <= 0)
            {
                v->m_nState = e_VoicePlaying;
                v->m_fFadeLeft = 0;
            }
            // The level rises with the elapsed share: 0.75 s left of 1 s gives a quarter of the
            // target. The test avoids dividing by a zero duration.
            ls.m_fCurrentVolume = v->m_fFadeDuration > 0
                                      ? (1.0f - v->m_fFadeLeft / v->m_fFadeDuration) * ls.m_fTargetVolume
                                      : ls.m_fTargetVolume;
            break;
        case e_VoiceFadingToWait:
        case e_VoiceFadingToRelease:
        case e_VoiceFadingToEnd:
        {
            v->m_fFadeLeft -= dt;
            if (v->m_fFadeLeft <= 0)
            {
                v->m_fFadeLeft = 0;
                // Each fade has its own stop state, which tells ReapVoices on the next frame
                // whether the sound waits, is released or goes inactive.
                v->m_nState = v->m_nState == e_VoiceFadingToWait      ? e_VoiceStopToWait
                              : v->m_nState == e_VoiceFadingToRelease ? e_VoiceStopToRelease
                                                                      : e_VoiceStopToEnd;
            }
            ls.m_fCurrentVolume =
                v->m_fFadeDuration > 0 ? (v->m_fFadeLeft / v->m_fFadeDuration) * ls.m_fTargetVolume : 0.0f;
            break;
        }
        case e_VoiceStopToRelease:
        case e_VoiceStopToEnd:
            break;
        default: // 0 or 1
            return;
        }
        if (IsEligible(s, i))
        {
            if (s->IsPositioned())
                for (int k = 0; k < 3; ++k)
                    v->m_Start3D.m_vPosition[k] = s->m_vPosition[k] * 0.01f;
            m_Device.SetChannelPitch(v->m_nChannel, s->m_fSpeed);
            m_Device.SetChannelPan(v->m_nChannel, ls.m_fPan * 100.0f);
            // The device takes a percentage scaled by the effects factor: 0.5 with a factor of 0.8
            // gives 40.
            m_Device.SetChannelVolume(v->m_nChannel, ls.m_fCurrentVolume * 100.0f * m_fSfxFactor);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] voice list
// ---------------------------------------------------------------------------------------------

void CSoundManager::UnlinkActive(SSoundVoice* v)
{
    // Moves the candidate to the previous voice, so it does not point at one that has left the
    // list.
    if (v == m_pStealCandidate)
        m_pStealCandidate = v->m_pPrev;
    if (v->m_pPrev)
        v->m_pPrev->m_pNext = v->m_pNext;
    else if (m_pActiveHead == v)
        m_pActiveHead = v->m_pNext;
    if (v->m_pNext)
        v->m_pNext->m_pPrev = v->m_pPrev;
    v->m_pNext = v->m_pPrev = nullptr;
    --m_nActiveVoices;
}

// Inserts before the first voice whose key is not lower, so a new voice goes ahead of its equals:
// 3 put into 1, 3, 5 lands right after 1.
void CSoundManager::LinkActiveSorted(SSoundVoice* v, float fKey)
{
    v->m_fKey = fKey;
    SSoundVoice* pAfter = nullptr;
    SSoundVoice* p = m_pActiveHead;
    while (p && p->m_fKey < fKey)
    {
        pAfter = p;
        p = p->m_pNext;
    }
    v->m_pPrev = pAfter;
    v->m_pNext = p;
    if (pAfter)
        pAfter->m_pNext = v;
    else
        m_pActiveHead = v;
    if (p)
        p->m_pPrev = v;
    ++m_nActiveVoices;
}

void CSoundManager::SortVoices()
{
    // Refresh the key copies, then a stable insertion sort of the list (equal keys keep their order).
    SSoundVoice* order[kSoundVoiceCount];
    int n = 0;
    for (SSoundVoice* v = m_pActiveHead; v && n < kSoundVoiceCount; v = v->m_pNext)
    {
        // SoundSetKey writes to the record, so the voice's own copy may be out of date by now.
        if (v->m_pSound && v->m_nListener >= 0)
            v->m_fKey = v->m_pSound->m_Listeners[v->m_nListener].m_fKey;
        v->m_bSorted = true;
        order[n++] = v;
    }
    if (n < 2)
    {
        m_pStealCandidate = m_pActiveHead;
        return;
    }
    InsertionSort(order, n, [](const SSoundVoice* a, const SSoundVoice* b) { return a->m_fKey < b->m_fKey; });
    m_pActiveHead = order[0];
    for (int k = 0; k < n; ++k)
    {
        order[k]->m_pPrev = k > 0 ? order[k - 1] : nullptr;
        order[k]->m_pNext = k + 1 < n ? order[k + 1] : nullptr;
    }
    // The list now ends with the highest key. Voices already fading to wait will be freed anyway,
    // so picking one of them would gain nothing.
    SSoundVoice* c = order[n - 1];
    while (c && c->m_nState == e_VoiceFadingToWait)
        c = c->m_pPrev;
    m_pStealCandidate = c;
}

// Hands out a free voice, or starts fading one out for a later frame and returns null. The
// listener state is unchanged on null, so StartVoices can try again next frame.
SSoundVoice* CSoundManager::AcquireVoice(SoundInstance* s, int i)
{
    SSoundListenerState& ls = s->m_Listeners[i];
    if (m_nActiveVoices >= kSoundVoiceCount || !m_pFreeVoiceHead)
    {
        // One request fades out at most one voice; without this flag a waiting sound would claim
        // another on each frame.
        if (ls.m_bStealPending)
            return nullptr;
        SSoundVoice* c = m_pStealCandidate;
        if (!c)
            for (c = m_pActiveHead; c && c->m_pNext; c = c->m_pNext)
            {
            }
        while (c && c->m_nState == e_VoiceFadingToWait)
            c = c->m_pPrev;
        // The key must be strictly higher, so equals do not displace each other: a request with
        // key 5 takes a voice with key 8, but one with key 8 gets nothing.
        if (!c || !c->m_pSound || !(c->m_pSound->m_Listeners[c->m_nListener].m_fKey > ls.m_fKey))
            return nullptr;
        FadeVoice(c, e_VoiceFadingToWait, kSoundShortFade);
        // The next request in this frame then considers the voice before this one.
        m_pStealCandidate = c->m_pPrev;
        ls.m_bStealPending = true;
        return nullptr;
    }
    ls.m_bStealPending = false;
    SSoundVoice* v = m_pFreeVoiceHead;
    m_pFreeVoiceHead = v->m_pNext;
    if (m_pFreeVoiceHead)
        m_pFreeVoiceHead->m_pPrev = nullptr;
    // Follows the removal from the free list, because linking overwrites m_pNext.
    LinkActiveSorted(v, ls.m_fKey);
    v->m_pSound = s;
    v->m_nListener = i;
    v->m_bFree = false;
    v->m_nState = e_VoiceTaken;
    v->m_nChannel = -1;
    v->m_fFadeDuration = s->m_fFadeIn;
    v->m_fFadeLeft = 0;
    s->m_pVoices[i] = v;
    return v;
}

void CSoundManager::StartVoice(SoundInstance* s, int i)
{
    // Start position: where the sound's own timeline is now.
    float fElapsed = m_fClock - s->m_fStartTime;
    if (fElapsed < 0)
        fElapsed = 0;
    // A loop that starts late joins at the point it would have reached: 7 s into a 3 s loop gives
    // 1 s.
    if ((s->m_nFlags & e_SoundLoop) && s->m_fDuration > 0 && fElapsed > s->m_fDuration)
        fElapsed = std::fmod(fElapsed, s->m_fDuration);
    s->m_fStartPosition = fElapsed;

    SSoundVoice* v = AcquireVoice(s, i);
    if (!v)
        return;
    SSoundListenerState& ls = s->m_Listeners[i];
    // A fade-in equal to the manager's default counts as none, so the voice starts at full target
    // volume.
    if (!SameFloat(s->m_fFadeIn, m_fDefaultFadeIn) && s->m_fFadeIn > 0)
    {
        const float fFade = std::max(s->m_fFadeIn, kSoundShortFade);
        FadeVoice(v, e_VoiceFadingIn, fFade);
        ls.m_fCurrentVolume = 0;
    }
    else
    {
        v->m_nState = e_VoicePlaying;
        ls.m_fCurrentVolume = ls.m_fTargetVolume;
    }
    // Samples play at the natural rate; the speed is the pitch, so the position in samples is scaled.
    const float fSamplePosition = s->m_fStartPosition * s->m_fSpeed;
    const int nFlags = CSoundDevice::e_StartApplyParams | ((s->m_nFlags & e_SoundLoop) ? CSoundDevice::e_StartLoop : 0);
    // Must precede the start call, which is told to use these values by e_StartApplyParams. After
    // 1 s at speed 2 the position passed is 2 s.
    m_Device.SetStartParams(ls.m_fPan * 100.0f, ls.m_fCurrentVolume * 100.0f * m_fSfxFactor, fSamplePosition);
    int nChannel = -1;
    if (s->IsPositioned())
    {
        for (int k = 0; k < 3; ++k)
            v->m_Start3D.m_vPosition[k] = s->m_vPosition[k] * 0.01f;
        v->m_Start3D.m_fMinDistance = s->m_fMinDistance * 0.01f;
        v->m_Start3D.m_fMaxDistance = s->m_fMaxDistance * 0.01f;
        v->m_Start3D.m_fAttenuation = s->m_fAttenuation;
        m_Device.StartVoice3D(&s->m_pResource->m_Data, &v->m_Start3D, nFlags, &nChannel);
    }
    else
        m_Device.StartVoice(&s->m_pResource->m_Data, nFlags, &nChannel);
    // nChannel is still negative if the device gave no channel. The listener goes back to waiting,
    // so a later frame can try again.
    if (nChannel < 0)
    {
        DetachVoice(v, e_ListenerWaiting);
        return;
    }
    v->m_nChannel = nChannel;
    m_Device.SetChannelPitch(nChannel, s->m_fSpeed);
    ls.m_nState = e_ListenerVoicePlays;
}

void CSoundManager::StartVoices()
{
    // Candidates are collected first and started afterwards, so the lowest keys get the free
    // voices whatever the order of the records.
    m_nCandidates = 0;
    for (SoundInstance* s = m_pAllocatedHead; s; s = s->m_pNext)
    {
        if (!s->m_bActive || !s->m_bValidated || !s->m_bContextMatch || s->m_bIdle || !s->m_pResource)
            continue;
        for (int i = 0; i < kSoundListenerCount; ++i)
        {
            SSoundListenerState& ls = s->m_Listeners[i];
            if (ls.m_nState != e_ListenerStartWanted && ls.m_nState != e_ListenerWaiting)
                continue;
            if (SSoundVoice* v = s->m_pVoices[i])
            {
                // A playing voice already satisfies the request. A voice that is still fading
                // leaves the state as it is.
                if (v->m_nState == e_VoicePlaying)
                    ls.m_nState = e_ListenerVoicePlays;
                continue;
            }
            if (!IsEligible(s, i))
            {
                // Drops the request until something such as StartSound, a context change or the
                // listener's arrival makes it again.
                ls.m_nState = e_ListenerNothing;
                continue;
            }
            // Out of range the state is kept, so the sound can start once the listener comes
            // within the radius.
            if (s->IsPositioned() && DistanceToListener(s, i) > s->m_fAudibleRadius)
                continue;
            m_pCandidates[size_t(m_nCandidates++)] = {s, i};
        }
    }
    // The sort is stable and the allocated list begins with the newest record, so among equal keys
    // the newest sound is served first.
    InsertionSort(m_pCandidates.get(), m_nCandidates, [](const SCandidate& a, const SCandidate& b) {
        return a.m_pSound->m_Listeners[a.m_nListener].m_fKey < b.m_pSound->m_Listeners[b.m_nListener].m_fKey;
    });
    for (int k = 0; k < m_nCandidates; ++k)
        StartVoice(m_pCandidates[size_t(k)].m_pSound, m_pCandidates[size_t(k)].m_nListener);
}
