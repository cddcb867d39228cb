/*
 * Chooses the level's music from the situation around the players. Update waits for the next
 * evaluation, gathers the threat count and the lowest threshold from the installed world, and asks
 * SetMode for a mode. SetMode drops repeats and early changes, then Play turns the accepted mode
 * into a track and a fade. Modes requested from outside pass through the same SetMode and meet the
 * same minimum time. The mode advances even without a sound manager; only the playing is skipped.
 */
#include "game/entities/sound/AmbientMusic.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/sound/SoundStreamSlot.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/world/SoundEnvironment.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "online/account/LevelKinds.h"
#include "platform/process/CallTrace.h"

namespace
{
// Before the shell installs its world (and after it takes it away): no characters or players to follow,
// a play level by day, no sound environment of its own; the records are the game database's.
class CNoMusicWorld final : public IAmbientMusicWorld
{
public:
    int32_t GetCharacterCount() const override { return 0; }
    bool GetCharacter(int32_t, SCharacter*) const override { return false; }
    int32_t CountLocalPlayers(int32_t* pDown) const override
    {
        *pDown = 0;
        return 0;
    }
    int32_t GetLevelKind() const override { return e_LevelKind_Camp; }
    bool IsNight() const override { return false; }
    float GetAmbientNightFactor() const override { return 0.0f; }
    int32_t GetSoundEnvironment() const override { return -1; }
    const SSoundEnvironmentRecord* GetSoundEnvironmentRecord(int32_t nIndex) const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData ? pData->GetSoundEnvironment(nIndex) : nullptr;
    }
};
CNoMusicWorld s_DefaultWorld;
IAmbientMusicWorld* s_pWorld = nullptr; // main thread

constexpr float kCalmFade = 3.0f;
constexpr float kCalmFadeAfterCombat = 5.0f;
constexpr float kCombatFade = 0.5f;
constexpr float kJingleFade = 0.3f;
constexpr float kLastCampAttackFade = 0.001f;
constexpr float kStopFade = 3.0f;
constexpr int kMusicCurve = e_CurveCosine;

void PlayTrack(int32_t nTrack, bool bLoop, float fFade)
{
    LogPrintf("Ambient music: track %d%s, fading in over %.3f s\n", nTrack, bLoop ? " looped" : "", double(fFade));
    if (g_pSoundManager)
        g_pSoundManager->PlayMusicTrack(nTrack, bLoop, fFade, true, kMusicCurve);
}
} // namespace

IAmbientMusicWorld* CAmbientMusic::SetWorld(IAmbientMusicWorld* pWorld)
{
    IAmbientMusicWorld* pPrevious = s_pWorld;
    s_pWorld = pWorld;
    return pPrevious;
}

IAmbientMusicWorld& CAmbientMusic::GetWorld()
{
    return s_pWorld ? *s_pWorld : s_DefaultWorld;
}

void CAmbientMusic::SetMode(int32_t nMode)
{
    TraceCall("CAmbientMusic::SetMode");
    if (nMode == m_nMode)
        return;
    // The time in mode starts at 100, so the first mode is accepted at once. A refused request is
    // not remembered: combat asked for 3 s into the day mode starts only if it is asked for again
    // once 7 s have passed.
    if (m_fTimeInMode < kMinModeTime && nMode != e_ModePlayersDown)
        return;
    // Kept before the overwrite because Play picks a longer fade when the music comes out of
    // combat.
    const int32_t nPrevious = m_nMode;
    m_nMode = nMode;
    m_fTimeInMode = 0.0f;
    Play(nPrevious);
}

void CAmbientMusic::Play(int32_t nPreviousMode)
{
    switch (m_nMode)
    {
    case e_ModeDay:
    case e_ModeNight:
    {
        // The current sound environment's day track, or its night track from dusk on.
        const IAmbientMusicWorld& world = GetWorld();
        // The environment and the night factor are read only here, when the mode changes; a new
        // environment within the same mode leaves the running track alone.
        const int32_t nEnvironment = world.GetSoundEnvironment();
        const float fFade = nPreviousMode == e_ModeCombat ? kCalmFadeAfterCombat : kCalmFade;
        // The menu track is the fallback for having no environment (-1), whereas a track of -1
        // means there is nothing to play and leads to the stop below.
        int32_t nTrack = kMenuTrack;
        if (nEnvironment >= 0)
        {
            const SSoundEnvironmentRecord* pRecord = world.GetSoundEnvironmentRecord(nEnvironment);
            if (!pRecord)
            {
                LogPrintf("Ambient music: sound environment %d is not in the game database\n", nEnvironment);
                nTrack = -1;
            }
            else
                nTrack = world.GetAmbientNightFactor() >= 0.5f ? pRecord->night.nMusic : pRecord->day.nMusic;
        }
        // Reached by a missing record and by a record without music. The mode stays set, so the
        // stop is not repeated at each evaluation.
        if (nTrack < 0)
        {
            LogPrintf("Ambient music: sound environment %d has no track for mode %d, the music stops\n", nEnvironment,
                      m_nMode);
            if (g_pSoundManager)
                g_pSoundManager->StopMainMusic(kStopFade, kMusicCurve);
            return;
        }
        PlayTrack(nTrack, true, fFade);
        return;
    }
    case e_ModeCombat:
        PlayTrack(kFirstCombatTrack + RandomInt(kCombatTracks), true, kCombatFade);
        return;
    case e_ModeMenu:
        PlayTrack(kMenuTrack, true, kCalmFade);
        return;
    case e_ModePlayersDown:
        PlayTrack(kPlayersDownTrack, false, kJingleFade);
        return;
    case e_ModeCampAttack:
    case e_ModeCampAttackSuccess:
        // Mode 8 gives track 16 + 0 and mode 9 gives 16 + 1. Mode 10 continues the series with 16
        // + 2 but has its own case for its much shorter fade.
        PlayTrack(kCampAttackTrack + (m_nMode - e_ModeCampAttack), false, kJingleFade);
        return;
    case e_ModeCampAttackFailed:
        PlayTrack(kCampAttackTrack + 2, false, kLastCampAttackFade);
        return;
    default:
        PlayTrack(kMenuTrack, true, kCalmFade);
        return;
    }
}

void CAmbientMusic::Update(float fFrameTime)
{
    TraceCall("CAmbientMusic::Update");
    m_fCountdown -= fFrameTime;
    m_fTimeInMode += fFrameTime;
    if (m_fCountdown > 0.0f)
        return;
    // Adding the period instead of assigning it carries the overshoot: at -0.05 the next wait is
    // 0.15 s. After a very long frame the countdown stays negative, and the following frames
    // evaluate in turn until it has caught up.
    m_fCountdown += kEvaluationPeriod;

    const IAmbientMusicWorld& world = GetWorld();
    SVec3 vCentre;
    if (const CGameSession* pSession = CGameSession::Get())
        vCentre = pSession->GetPlayersCentre();
    // Start afresh each time, so that a low threshold from a character that has since left does
    // not linger.
    m_nThreshold = kDefaultThreshold;
    m_nThreatCount = 0;
    const int32_t nCharacters = world.GetCharacterCount();
    for (int32_t i = 0; i < nCharacters; ++i)
    {
        IAmbientMusicWorld::SCharacter c;
        if (!world.GetCharacter(i, &c) || !c.bActive)
            continue;
        const SVec3 d = c.vPosition - vCentre;
        // Squared distances avoid a square root; a character exactly 3000 units away is already
        // outside.
        if (d.x * d.x + d.y * d.y + d.z * d.z >= kThreatRadius * kThreatRadius || !c.bThreat)
            continue;
        ++m_nThreatCount;
        // The entity answers by writing into this variable; if it stays -1, the character counts
        // as a threat without changing the threshold. The lowest positive answer wins: answers of
        // 3 and 2 bring the default 5 down to 2, so those two characters are enough for combat.
        int32_t nThreshold = -1;
        if (c.pEntity)
            c.pEntity->SendDrawMessage(CAmbientMusic::kMessageMusicThreshold, &nThreshold, sizeof(nThreshold));
        if (nThreshold > 0 && nThreshold < m_nThreshold)
            m_nThreshold = nThreshold;
    }

    int32_t nDown = 0;
    const int32_t nLocal = world.CountLocalPlayers(&nDown);
    // The order of the tests is the priority. Without the nLocal test, a session with no local
    // players would count as all down, since 0 >= 0. In a play level, a threat count from 1 to
    // just below the threshold matches no branch, so the current mode carries on instead of
    // flipping between combat and calm.
    if (nLocal > 0 && nDown >= nLocal)
        SetMode(e_ModePlayersDown);
    else if (m_nThreatCount >= m_nThreshold)
        SetMode(e_ModeCombat);
    else if (world.GetLevelKind() == 0)
        SetMode(e_ModeMenu);
    else if (m_nThreatCount == 0)
        SetMode(world.IsNight() ? e_ModeNight : e_ModeDay);
}
