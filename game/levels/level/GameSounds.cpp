/*
 * Starts game sounds through the player that GetGameSoundPlayer returns, by two routes. Requests
 * queued on the level's CSound wait for Flush, which copies them into records and starts them in
 * one batch, while the free Play functions start a sound at once through StartPositioned or
 * StartPlain and return its handle. Positioned sounds take missing distance values from file-wide
 * defaults that the debug menu can edit. Separately, ComputeLoopSoundGain derives gain and pan
 * from the camera, and SoundEventBindings swaps event arguments for bound values. The level queue,
 * the defaults and the bindings are static state without locks.
 */
#include "game/levels/level/GameSounds.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "game/entities/session/GameSession.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Sole owner of the level's queue. GetLevelSounds and Create hand out plain pointers to it, which
// dangle after Destroy or the next Create.
std::unique_ptr<CSoundGameElts> s_pLevelSounds; // main thread
} // namespace

// A negative size counts as 0. Both vectors get their final size here, so Queue and Flush index
// into them and never allocate.
CSound::CSound(int32_t nRequests, int32_t nRecords)
    : m_aRequests(static_cast<size_t>(nRequests > 0 ? nRequests : 0)),
      m_aRecords(static_cast<size_t>(nRecords > 0 ? nRecords : 0)), m_nRecordCapacity(nRecords > 0 ? nRecords : 0)
{
}

// The instance is kept as a plain pointer and read in Flush, so it must stay alive until then.
bool CSound::Queue(int32_t nDescription, const CKelvarInstance* pInstance)
{
    if (m_nQueued >= GetRequestCapacity())
        return false;
    m_aRequests[static_cast<size_t>(m_nQueued++)] = {nDescription, pInstance};
    return true;
}

// Works in two passes: requests are copied into records, then the records are started. Requests
// that find no free record are dropped, because the queue is emptied at the end either way.
void CSound::Flush()
{
    TraceCall("CSound::Flush");
    ++m_nFlushes;
    for (int32_t i = 0; i < m_nQueued && m_nStarted < m_nRecordCapacity; ++i)
    {
        SRecord& record = m_aRecords[static_cast<size_t>(m_nStarted++)];
        // Records are reused from flush to flush. Without this reset, a record that starts nothing
        // would still show the handle and started flag of an older sound.
        record = SRecord();
        record.m_nResourceId = m_aRequests[static_cast<size_t>(i)].m_nResourceId;
        // The id in the request is a description index; the resource to play is the id inside the
        // description returned here.
        record.m_Description = GetDescription(record.m_nResourceId);
        record.m_pInstance = m_aRequests[static_cast<size_t>(i)].m_pInstance;
    }
    IGameSoundPlayer* pPlayer = GetGameSoundPlayer();
    for (int32_t i = 0; i < m_nStarted; ++i)
    {
        SRecord& record = m_aRecords[static_cast<size_t>(i)];
        const SSoundDescription& d = record.m_Description;
        // A default description has resource -1, so an unknown index keeps its record but starts
        // nothing.
        if (d.m_nResourceId < 0)
            continue;
        SGameSoundStart start;
        start.m_nResourceId = d.m_nResourceId;
        start.m_pOwner = record.m_pInstance;
        // An override of exactly 1.0 means no override, so it cannot force pitch 1.0 on a
        // description that has another pitch.
        start.m_fPitch = m_fPitchOverride != 1.0f ? m_fPitchOverride : d.m_fPitch;
        if (d.m_fStartOffset > 0.0f)
            start.m_fStartOffset = d.m_fStartOffset;
        if (record.m_pInstance)
        {
            start.m_bPositioned = true;
            start.m_vPosition[0] = record.m_pInstance->m_vPosition.x;
            start.m_vPosition[1] = record.m_pInstance->m_vPosition.y;
            start.m_vPosition[2] = record.m_pInstance->m_vPosition.z;
            // The description's distance is in hundreds of units: 0.75 gives a minimum distance of
            // 75 and a second distance of 150.
            start.m_fMinDistance = d.m_fDistance * 100.0f;
            start.m_fSecondDistance = d.m_fDistance * 200.0f;
            start.m_nListenerMask = 255;
        }
        start.m_fVolume = static_cast<float>(d.m_nVolumePercent) / 100.0f;
        record.m_nSound = pPlayer->StartGameSound(start);
        record.m_bStarted = record.m_nSound != 0;
    }
    // Saved before the count is cleared, so GetLastRecord can still reach these records until the
    // next flush overwrites them.
    m_nLastStarted = m_nStarted;
    m_nQueued = 0;
    m_nStarted = 0;
}

const CSound::SRecord* CSound::GetLastRecord(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nLastStarted ? &m_aRecords[static_cast<size_t>(nIndex)] : nullptr;
}

SSoundDescription CSoundGameElts::GetDescription(int32_t nIndex) const
{
    SSoundDescription d;
    if (nIndex == 0)
    {
        d.m_nResourceId = 0;
        d.m_nVolumePercent = 25;
        d.m_fDistance = 0.75f;
    }
    return d;
}

CSound* CSound::GetLevelSounds()
{
    return s_pLevelSounds.get();
}

CSoundGameElts* CSoundGameElts::Create()
{
    s_pLevelSounds = std::make_unique<CSoundGameElts>();
    return s_pLevelSounds.get();
}

void CSoundGameElts::Destroy()
{
    s_pLevelSounds.reset();
}

namespace
{
// Pan of a horizontal viewport value v (0 left edge .. 1 right edge): silent centre band 0.4..0.6, full
// side beyond the edges.
float PanOfViewportX(float v)
{
    // The pan grows linearly from the centre band to each edge: 0.2 gives -(1 - 0.2 / 0.4) = -0.5,
    // and 0.8 gives 0.2 / 0.4 = 0.5.
    if (v < 0.0f)
        return -1.0f;
    if (v < 0.4f)
        return -(1.0f - v / 0.4f);
    if (v > 1.0f)
        return 1.0f;
    if (v > 0.6f)
        return (v - 0.6f) / 0.4f;
    return 0.0f;
}

// Prefers the focus point of the session's camera, and takes the position of camera slot 0 when
// there is no session or it has no camera.
void ListenerPoint(float* pOut3)
{
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetCamera())
        pSession->GetCamera()->GetFocusPosition(pOut3);
    else
        CKelvarCamera::GetPosition(0, pOut3);
}
} // namespace

void ComputeLoopSoundGain(float* pGain, float* pPan, const float* pPosition)
{
    // Starts at the viewport centre, which pans to 0 if the projection writes nothing.
    float uv[3] = {0.5f, 0.5f, 0.0f};
    CKelvarCamera::ProjectToViewport(0, pPosition, uv);
    // Maps the viewport's 0..1 to -1..1 with the centre at 0, so that d is the distance from the
    // centre.
    const float cx = 2.0f * uv[0] - 1.0f;
    const float cy = 2.0f * uv[1] - 1.0f;
    const float d = std::sqrt(cx * cx + cy * cy);
    // A point outside the unit circle is pulled back to its rim, so the pan follows its direction
    // and not how far off screen it lies. For cx = 3, cy = 4: d = 5, cx / d = 0.6, v = 0.8 and the
    // pan is 0.5.
    const float v = (d < 1.0f ? cx : cx / d) * 0.5f + 0.5f;
    *pPan = PanOfViewportX(v);

    float vListener[3];
    ListenerPoint(vListener);
    const float dx = pPosition[0] - vListener[0];
    const float dy = pPosition[1] - vListener[1];
    const float dz = pPosition[2] - vListener[2];
    // Straight-line distance, height included. At 1400 units the gain below is (2000 - 1400) /
    // 1200 = 0.5.
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l < kLoopSoundFullGainDistance)
        *pGain = 1.0f;
    else if (l < kLoopSoundSilentDistance) // a distance that is not a number falls through to silence
        *pGain = (kLoopSoundSilentDistance - l) / (kLoopSoundSilentDistance - kLoopSoundFullGainDistance);
    else
        *pGain = 0.0f;
    if (*pGain == 0.0f)
        return;

    // Behind the camera plane the projection mirrors left and right.
    if (CKelvarCamera::GetDepthInFront(0, pPosition) < 0.0f)
        *pPan = -*pPan;
}

// ---------------------------------------------------------------------------------------------------------
// The game's sound calls
// ---------------------------------------------------------------------------------------------------------
namespace
{
constexpr int32_t kForcedResource = 155;
constexpr float kForcedMinDistance = 200.0f;
constexpr float kForcedAttenuation = 0.9f;

// Main thread.
float s_fDefaultMinDistance = 600.0f;
float s_fDefaultAttenuation = 1.5f;
// Must start at ten times the fine value and equal to s_fLastTimes10 in CurrentAttenuation;
// otherwise the first call there would overwrite the fine value.
float s_fDefaultAttenuationTimes10 = 15.0f; // the debug menu's coarse handle on the attenuation
bool s_bTuningRegistered = false;

// The menu receives the addresses of the variables, so they must have static lifetime. The flag
// keeps later sounds from adding the same entries again.
void RegisterSoundTuning()
{
    if (s_bTuningRegistered)
        return;
    s_bTuningRegistered = true;
    CDebugMenu& menu = GetDebugMenu();
    menu.AddValue(&s_fDefaultAttenuation, "Sound attenuation", 0.1f);
    menu.AddValue(&s_fDefaultAttenuationTimes10, "Sound attenuation * 10", 1.0f);
    menu.AddValue(&s_fDefaultMinDistance, "Sound min dist", 100.0f);
}

// The attenuation after the debug menu: a change of the coarse value wins.
float CurrentAttenuation()
{
    // Coarse value last applied. Comparing with it lets fine edits stand until the coarse one
    // moves: coarse 16 sets 1.6, and a later fine edit to 1.7 holds until the next coarse change.
    static float s_fLastTimes10 = 15.0f;
    if (s_fDefaultAttenuationTimes10 != s_fLastTimes10)
    {
        s_fDefaultAttenuation = s_fDefaultAttenuationTimes10 / 10.0f;
        s_fLastTimes10 = s_fDefaultAttenuationTimes10;
    }
    return s_fDefaultAttenuation;
}

// Common path of both PlaySound3D calls. An explicit position wins over the instance's, while the
// instance is still passed as the sound's owner.
GameSoundHandle StartPositioned(int32_t nResourceId, const CKelvarInstance* pInstance, float fVolume, float fPitch,
                                const float* pPosition, float fMinDistance, float fAttenuation, float fStartOffset)
{
    IGameSoundPlayer* pPlayer = GetGameSoundPlayer();
    // Also guarantees that pInstance is not null wherever pPosition is null, which the reads of
    // the instance below rely on.
    if (!pPlayer->IsSoundOn() || (!pInstance && !pPosition) || nResourceId < 0)
        return 0;
    RegisterSoundTuning();
    SGameSoundStart start;
    start.m_nResourceId = nResourceId;
    start.m_pOwner = pInstance;
    start.m_bPositioned = true;
    if (pPosition)
        std::copy(pPosition, pPosition + 3, start.m_vPosition);
    else
    {
        start.m_vPosition[0] = pInstance->m_vPosition.x;
        start.m_vPosition[1] = pInstance->m_vPosition.y;
        start.m_vPosition[2] = pInstance->m_vPosition.z;
    }
    if (std::isnan(start.m_vPosition[0]) || std::isnan(start.m_vPosition[1]) || std::isnan(start.m_vPosition[2]))
    {
        // The instance is named only when the position came from it; with an explicit position
        // pInstance may be null.
        if (pPosition)
            LogPrintf("ERROR PLAY SOUND 3D pos nan res=%x\n", static_cast<uint32_t>(nResourceId));
        else
            LogPrintf("ERROR PLAY SOUND 3D pos nan res=%x, instance %x\n", static_cast<uint32_t>(nResourceId),
                      static_cast<uint32_t>(pInstance->m_nId));
        start.m_bAtListener = true; // a position that is not a number never reaches the sound system
        std::fill(start.m_vPosition, start.m_vPosition + 3, 0.0f);
    }
    // Only a negative value asks for the default; 0 is passed on as given.
    start.m_fMinDistance = fMinDistance < 0.0f ? s_fDefaultMinDistance : fMinDistance;
    start.m_fAttenuation = fAttenuation < 0.0f ? CurrentAttenuation() : fAttenuation;
    // Comes after the defaults, so it overrides the caller's values as well.
    if (nResourceId == kForcedResource)
    {
        start.m_fMinDistance = kForcedMinDistance;
        start.m_fAttenuation = kForcedAttenuation;
    }
    start.m_fVolume = fVolume;
    start.m_fPitch = fPitch;
    start.m_fStartOffset = fStartOffset;
    return pPlayer->StartGameSound(start);
}

// Common path of the unpositioned calls. It sets neither owner nor position and passes the
// resource id on without a range test.
GameSoundHandle StartPlain(int32_t nResourceId, float fVolume, float fListenerValue, float fPitch,
                           float fStartOffset, bool bLoop)
{
    IGameSoundPlayer* pPlayer = GetGameSoundPlayer();
    if (!pPlayer->IsSoundOn())
        return 0;
    SGameSoundStart start;
    start.m_nResourceId = nResourceId;
    start.m_fVolume = fVolume;
    start.m_fListenerValue = fListenerValue;
    start.m_fPitch = fPitch;
    start.m_fStartOffset = fStartOffset;
    start.m_bLoop = bLoop;
    return pPlayer->StartGameSound(start);
}
} // namespace

float GetDefaultSoundMinDistance()
{
    return s_fDefaultMinDistance;
}

float GetDefaultSoundAttenuation()
{
    // Read through CurrentAttenuation, so a coarse menu change counts even before the next sound
    // starts.
    return CurrentAttenuation();
}

void SetDefaultSoundValues(float fMinDistance, float fAttenuation)
{
    // Leaves the coarse menu value alone; that value replaces the attenuation again once it
    // changes.
    s_fDefaultMinDistance = fMinDistance;
    s_fDefaultAttenuation = fAttenuation;
}

GameSoundHandle PlaySound3D(int32_t nResourceId, const CKelvarInstance* pInstance, float fVolume, float fPitch,
                            const float* pPosition, float fMinDistance, float fAttenuation)
{
    return StartPositioned(nResourceId, pInstance, fVolume, fPitch, pPosition, fMinDistance, fAttenuation, 0.0f);
}

GameSoundHandle PlaySound3DWithOffset(int32_t nResourceId, const CKelvarInstance* pInstance, float fVolume,
                                      float fPitch, const float* pPosition, float fMinDistance, float fAttenuation,
                                      float fStartOffset)
{
    return StartPositioned(nResourceId, pInstance, fVolume, fPitch, pPosition, fMinDistance, fAttenuation,
                           fStartOffset);
}

GameSoundHandle PlaySoundWithVolume(int32_t nResourceId, float fVolume, float fListenerValue, float fPitch)
{
    // Written as a negated test so that a volume that is not a number is refused too.
    if (!(fVolume > 0.0f))
        return 0;
    // A volume of 1.0 reaches the player as 0.5, the same scale SetSoundVolume uses.
    return StartPlain(nResourceId, fVolume * 0.5f, fListenerValue, fPitch, 0.0f, false);
}

GameSoundHandle PlaySoundLooped(int32_t nResourceId, float fVolume, float fPitch, float fListenerValue)
{
    // The volume is not halved here: 0.8 reaches the player as 0.8, where PlaySoundWithVolume
    // would send 0.4.
    return StartPlain(nResourceId, fVolume, fListenerValue, fPitch, 0.0f, true);
}

GameSoundHandle PlaySoundWithSetting(int32_t nResourceId, float fVolume, float fListenerValue, float fPitch,
                                     float fStartOffset)
{
    // A volume of 0 still goes to the player, unlike in PlaySoundWithVolume.
    return StartPlain(nResourceId, fVolume * 0.5f, fListenerValue, fPitch, fStartOffset, false);
}

void SetSoundVolume(GameSoundHandle nSound, float fVolume)
{
    GetGameSoundPlayer()->SetSoundVolume(nSound, fVolume * 0.5f);
}

void SetSoundPan(GameSoundHandle nSound, float fPan)
{
    GetGameSoundPlayer()->SetSoundPan(nSound, std::clamp(fPan, -1.0f, 1.0f));
}

void StopSound(GameSoundHandle nSound, float fFade)
{
    // The Play calls return 0 when nothing plays, so callers can pass their result here unchecked.
    if (nSound)
        GetGameSoundPlayer()->StopSound(nSound, fFade);
}

void StopAllGameSounds()
{
    TraceCall("StopAllGameSounds");
    GetGameSoundPlayer()->StopAllGameSounds();
}

// ---------------------------------------------------------------------------------------------------------
// Sound-event bindings
// ---------------------------------------------------------------------------------------------------------
void SoundEventBindings::Init()
{
    // Used entries form a list linked by array index from m_nHead through m_nNext, and m_abUsed
    // marks the taken slots. All three must be reset together, or Find would walk entries that Add
    // considers free.
    for (SSoundEventBinding& e : m_aEntries)
        e = SSoundEventBinding();
    std::fill(m_abUsed, m_abUsed + kCapacity, false);
    m_nHead = -1;
}

// Takes the first free slot and puts it at the head. Keys 7 then 9 in an empty table fill slots 0
// and 1: the head is 1, slot 1 links to 0, and slot 0 ends the list. Refusing a bound key keeps
// keys unique, so Remove can stop at its first match.
bool SoundEventBindings::Add(int32_t nKey, int32_t nValue)
{
    if (Find(nKey))
        return false;
    for (int32_t i = 0; i < kCapacity; ++i)
        if (!m_abUsed[i])
        {
            m_abUsed[i] = true;
            m_aEntries[i] = {nKey, nValue, m_nHead};
            m_nHead = i;
            return true;
        }
    LogPrintf("SoundEventBindings::Add: all %d bindings are used, key %d refused\n", kCapacity, nKey);
    return false;
}

// The result points into the table: Remove resets that entry, and a later Add may reuse it for
// another key.
SSoundEventBinding* SoundEventBindings::Find(int32_t nKey)
{
    for (int32_t i = m_nHead; i >= 0 && i < kCapacity; i = m_aEntries[i].m_nNext)
        if (m_aEntries[i].m_nKey == nKey)
            return &m_aEntries[i];
    return nullptr;
}

void SoundEventBindings::Remove(int32_t nKey)
{
    // pLink is the index that leads to the current entry, either m_nHead or the previous entry's
    // m_nNext, so removing the head needs no special case. An unbound key changes nothing.
    for (int32_t* pLink = &m_nHead; *pLink >= 0 && *pLink < kCapacity; pLink = &m_aEntries[*pLink].m_nNext)
    {
        const int32_t i = *pLink;
        if (m_aEntries[i].m_nKey != nKey)
            continue;
        *pLink = m_aEntries[i].m_nNext;
        // Only after the link has been taken over: the reset sets m_nNext to -1, which would cut
        // off the rest of the list.
        m_aEntries[i] = SSoundEventBinding();
        m_abUsed[i] = false;
        return;
    }
}

void SoundEventBindings::Clear()
{
    Init();
}

int32_t SoundEventBindings::GetCount() const
{
    return static_cast<int32_t>(std::count(m_abUsed, m_abUsed + kCapacity, true));
}

SoundEventBindings& SoundEventBindings::Get()
{
    static SoundEventBindings s_Bindings; // main thread
    return s_Bindings;
}

int64_t SoundEventBindings::Translate(uint32_t nId, int64_t nArgument)
{
    SoundEventBindings& bindings = Get();
    // Keys have 32 bits. An argument that changes when narrowed cannot be a key; without the test
    // below, 4294967303 would match key 7.
    const int32_t nKey = static_cast<int32_t>(nArgument);
    if (nKey != nArgument)
        return nArgument;
    const SSoundEventBinding* pBinding = bindings.Find(nKey);
    if (!pBinding)
        return nArgument;
    // Copied before Remove, which resets the entry pBinding points to.
    const int64_t nValue = pBinding->m_nValue;
    if (nId == 1751)
        bindings.Remove(nKey);
    return nValue;
}
