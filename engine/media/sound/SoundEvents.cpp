// World events 1700-1800 (ESoundWorldEvent) of the sound manager, sent by level scripts through the shell's
// dispatcher.
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"

namespace
{
// Keeps bits 0 to 23 and drops the rest, so the result stays non-negative when converted to
// int32_t or float: 0x01000005 gives 5.
uint32_t Low24(uint64_t n)
{
    return uint32_t(n) & 0xFFFFFFu;
}

// Reads the low 32 bits as two's complement, for arguments that may be negative: 0xFFFFFF9C gives
// -100.
int32_t Signed32(uint64_t n)
{
    return int32_t(uint32_t(n));
}

// Takes a listener mask from bits 0 to 3. When those are all clear it falls back to bit 0, so both
// 0 and 0x10 address listener 0.
uint32_t MaskOrFirst(uint64_t n)
{
    const uint32_t nMask = Low24(n) & 0xF;
    return nMask ? nMask : 1u;
}
} // namespace

// Works in two passes. The first switch handles events whose arguments hold no handle and returns
// from each. What is left must carry a sound handle in nArg1, which FromHandle resolves before the
// second switch applies the event to that record.
void CSoundManager::OnWorldEvent(uint32_t nId, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3)
{
    if (nId < e_SoundEventFirst || nId > e_SoundEventLast || m_nCapacity <= 0)
        return;

    // Events that carry no sound handle.
    switch (nId)
    {
    case e_SoundEventAlloc:
    {
        const int32_t nVariable = int32_t(Low24(nArg1));
        SoundInstance* s = AllocSound();
        // The handle is posted before the null test because GetHandle turns a null record into 0,
        // so the script variable then reads "no sound".
        ScriptPostMessage(nVariable, GetHandle(s));
        if (!s)
        {
            MessageBoxPrintf("Problem during AllocSound! Impossible to allocate.");
            return;
        }
        if (!g_pDefaultSoundController)
        {
            MessageBoxPrintf("Problem during AllocSound! Impossible to use default controller.");
            return;
        }
        AttachSound(s, g_pDefaultSoundController);
        // The controller receives the script variable along with the record; if it refuses, the
        // handle posted above is overwritten with 0.
        if (!g_pDefaultSoundController->SubmitSound(s, nullptr, nVariable))
        {
            MessageBoxPrintf("Problem during SubmitSound!");
            ScriptPostMessage(nVariable, 0);
        }
        return;
    }
    case e_SoundEventPlayMusic:
        PlayMusicTrack(int(Signed32(nArg1)), Signed32(nArg2) == 1, 1.0f, true, e_CurveLinear);
        return;
    case e_SoundEventStopMainMusic:
        StopMainMusic(float(Signed32(nArg1)) / 100.0f, e_CurveLinear);
        return;
    case e_SoundEventSelectTrack:
        SelectTrack(int(Signed32(nArg1)), 0);
        return;
    case e_SoundEventPlaySelectedTrack:
        PlaySelectedTrack(nullptr, Signed32(nArg1) == 1, 0);
        return;
    case e_SoundEventRetimeMusicFade:
        // The two arguments have different scales, hundredths then tenths, so 150 and 15 both
        // arrive as 1.5.
        RetimeFade(float(Signed32(nArg1)) / 100.0f, float(Signed32(nArg2)) / 10.0f, 0);
        return;
    case e_SoundEventRetimeVoiceFade:
        RetimeFade(float(Signed32(nArg1)) / 100.0f, float(Signed32(nArg2)) / 10.0f, 2);
        return;
    case e_SoundEventStopVoice:
        StopMusic(float(Signed32(nArg1)) / 100.0f, e_CurveLinear, 0);
        return;
    default:
        break;
    }

    // A handle to a record freed since it was given out resolves to null, so a late event is
    // counted and dropped and does not reach the record's next user.
    SoundInstance* s = FromHandle(nArg1);
    if (!s)
    {
        ++m_nWorldEventsIgnored;
        return;
    }
    switch (nId)
    {
    case e_SoundEventListenerMask:
        SoundSetListenerMask(s, Low24(nArg2));
        break;
    case e_SoundEventVolume:
    case e_SoundEventPan:
    case e_SoundEventKey:
    {
        // One event can set several listeners: mask 5 sets listeners 0 and 2.
        const uint32_t nMask = MaskOrFirst(nArg2);
        for (int i = 0; i < kSoundListenerCount; ++i)
        {
            if (!(nMask & (1u << i)))
                continue;
            // Volume and pan come in hundredths, but pan is read as signed so it can go to either
            // side: -50 becomes -0.5. The key is passed unscaled.
            if (nId == e_SoundEventVolume)
                SoundSetTargetVolume(s, i, float(Low24(nArg3)) / 100.0f);
            else if (nId == e_SoundEventPan)
                SoundSetPan(s, i, float(Signed32(nArg3)) / 100.0f);
            else
                SoundSetKey(s, i, float(Low24(nArg3)));
        }
        break;
    }
    case e_SoundEventSpeed:
        // Zero leaves the speed as it was, since durations are found by dividing by it.
        if (Low24(nArg2) != 0)
            SoundSetSpeed(s, float(Low24(nArg2)) / 100.0f);
        break;
    case e_SoundEventWantedDuration:
        SoundSetWantedDuration(s, float(Low24(nArg2)) / 100.0f);
        break;
    case e_SoundEventPlayLength:
        SoundSetPlayLength(s, float(Low24(nArg2)) / 100.0f);
        break;
    case e_SoundEventFadeIn:
        SoundSetFadeIn(s, float(Low24(nArg2)) / 100.0f);
        break;
    case e_SoundEventFadeOut:
        SoundSetFadeOut(s, float(Low24(nArg2)) / 100.0f);
        break;
    case e_SoundEventMinDistance:
        SoundSetMinDistance(s, float(Signed32(nArg2)));
        break;
    case e_SoundEventMaxDistance:
        SoundSetMaxDistance(s, float(Signed32(nArg2)));
        break;
    case e_SoundEventAudibleRadius:
        SoundSetAudibleRadius(s, float(Signed32(nArg2)));
        break;
    case e_SoundEventLoop:
        SoundSetLoop(s);
        break;
    case e_SoundEventAtInstance:
    {
        // Position and controller have to be settled before ValidateSound, so a validated record
        // is left unchanged.
        if (s->m_bValidated)
        {
            MessageBoxPrintf("Call Tridi on an already Played sound!");
            break;
        }
        float vPosition[3] = {0, 0, 0};
        void* pInstance = nullptr;
        if (!m_pfnLocateInstance || !m_pfnLocateInstance(Low24(nArg2), vPosition, &pInstance))
        {
            LogPrintf("SetSoundTridi : no world instance %u\n", Low24(nArg2));
            break;
        }
        SoundSetPosition(s, vPosition);
        // Bits 0 to 7 replace whatever mask the record had, including one set by an earlier
        // listener mask event.
        s->m_nListenerMask = 255;
        if (!g_pDefaultSoundController)
        {
            MessageBoxPrintf("Problem during SetSoundTridi! Can not get Default controller.");
            break;
        }
        if (!g_pDefaultSoundController->SubmitSound(s, pInstance, -1))
            MessageBoxPrintf("Problem during SubmitSound!");
        break;
    }
    case e_SoundEventContext:
        SoundSetContext(s, int(Low24(nArg2)));
        break;
    case e_SoundEventStart:
    {
        // Only type 0 items are sounds.
        const uint32_t nPacked = uint32_t(Signed32(nArg2));
        if (((nPacked >> 16) & 0xFF) != 0)
            break;
        SSoundResource* pResource = static_cast<SSoundResource*>(CResourceBank::Find(nPacked));
        if (!pResource)
            break;
        // ValidateSound returns null for a resource without samples, and the sound is then not
        // started.
        if (ValidateSound(s, pResource))
            StartSound(s);
        break;
    }
    case e_SoundEventEnd:
        // 0 asks for the short fade; EndSound still uses the record's own fade-out when that is
        // longer.
        EndSound(s, 0);
        break;
    default:
        break;
    }
}
