// Bunker quakes, the continuous rumble, dust sources and dust sprites.
#include "game/fx/blasts/FxBunkerDust.h"

#include "engine/foundation/math/Random.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GameSounds.h"

#include <algorithm>

namespace
{
// Steps of the quake's lights. Lit, Dimming and Off repeat as short flashes until a dimming ends
// past 2.5 s of age; then come 3 s of Blackout, 2 s of Recovering and Done. The lights are thus
// back at roughly 7.5 to 7.8 s, inside the quake's ten seconds.
enum EBunkerFlickerState : int32_t
{
    e_BunkerFlickerLit = 0,
    e_BunkerFlickerDimming = 1,
    e_BunkerFlickerOff = 2,
    e_BunkerFlickerBlackout = 3,
    e_BunkerFlickerRecovering = 4,
    e_BunkerFlickerDone = 5,
};
constexpr float kBunkerQuakeShakeDuration = 10.0f, kBunkerQuakeShakeIntensity = 50.0f;
// Longer than kBunkerRumbleShakePeriod: a new shake starts every 0.2 s while the last still has
// time to run, which leaves no gap.
constexpr float kBunkerRumbleShakeDuration = 0.5f;
constexpr float kBunkerRumbleFade = 3.0f; // seconds

struct SBunkerQuake
{
    int32_t nFlickerState;
    float fFlickerTimer;
    // Length of the running ramp. Set on entering Dimming or Recovering, the two states that
    // divide by it; 0 until then.
    float fFlickerDuration;
    float fDustTimer;
};
struct SBunkerDustSource
{
    float fEmissionTimer;
    float vPos[3]; // where its dust starts
};
struct SBunkerDustSprite
{
    float fVerticalSpeed;
};

// Main thread: the level's bunker-dust state.
struct SBunkerDustState
{
    bool bRequest = false;
    float fDustTimer = 0.0f;
    float fShakeTimer = 0.0f;
    GameSoundHandle nLoop = 0;
    float fFlicker = 1.0f;
    float fRumbleIntensity = 5.0f;
} s_Bunker;

float BunkerDeltaTime()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

void BunkerSetFlicker(float f)
{
    // The local copy also scales the dust's alpha in BunkerDustUpdate, so both are set together
    // here to keep dust and lights in step.
    s_Bunker.fFlicker = f;
    SetPointLightColourFactor(f);
}

bool BunkerCameraUnderground()
{
    return IsUndergroundAt(nullptr);
}
} // namespace

void RequestBunkerDust()
{
    s_Bunker.bRequest = true;
}

float GetBunkerFlickerFactor()
{
    return s_Bunker.fFlicker;
}

float GetBunkerRumbleIntensity()
{
    return s_Bunker.fRumbleIntensity;
}

void SetBunkerRumbleIntensity(float fIntensity)
{
    s_Bunker.fRumbleIntensity = fIntensity;
}

bool IsBunkerRumblePlaying()
{
    return s_Bunker.nLoop != 0;
}

void StartBunkerQuake()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    p->m_fLife = kBunkerQuakeLife;
    SBunkerQuake* q = FxPayload<SBunkerQuake>(p);
    q->fDustTimer = 0.0f;
    q->nFlickerState = e_BunkerFlickerLit;
    q->fFlickerTimer = 0.1f + 0.2f * RandomFloat();
    q->fFlickerDuration = 0.0f;
    p->m_pfnUpdate = &BunkerQuakeUpdate;
    p->m_pfnDeath = &BunkerQuakeEnd;
    StartCameraShake(0, kBunkerQuakeShakeDuration, kBunkerQuakeShakeIntensity);
    PlaySoundWithVolume(kBunkerQuakeSound, 1.0f, 0.0f, 1.0f);
}

void BunkerQuakeUpdate(SFxParticle* p)
{
    SBunkerQuake* q = FxPayload<SBunkerQuake>(p);
    const float dt = BunkerDeltaTime();
    const float a = p->m_fAge;
    q->fDustTimer -= dt;
    // The timer is reset, not topped up, so a frame throws one round at most. With frames of 0.033
    // s the 0.05 s period gives a round every second frame.
    if (q->fDustTimer <= 0.0f && a < kBunkerQuakeDustEnd)
    {
        q->fDustTimer = kBunkerDustPeriod;
        SpawnBunkerDust();
    }

    // The states run on above ground too, with the factor held at 1, so a camera that goes
    // underground midway meets the flicker at its current step.
    const bool bUnder = BunkerCameraUnderground();
    switch (q->nFlickerState)
    {
    case e_BunkerFlickerLit:
        BunkerSetFlicker(1.0f);
        q->fFlickerTimer -= dt;
        if (q->fFlickerTimer <= 0.0f)
            q->nFlickerState = e_BunkerFlickerDimming, q->fFlickerTimer = q->fFlickerDuration = 0.1f;
        break;
    case e_BunkerFlickerDimming:
        // Set before the timer drops: the ramp opens at 0.1 / 0.1 = 1, and with 0.04 s left the
        // factor is 0.4.
        BunkerSetFlicker(bUnder ? std::max(0.0f, q->fFlickerTimer / q->fFlickerDuration) : 1.0f);
        q->fFlickerTimer -= dt;
        if (q->fFlickerTimer <= 0.0f)
        {
            if (a > 2.5f)
                q->nFlickerState = e_BunkerFlickerBlackout, q->fFlickerTimer = 3.0f;
            else
                q->nFlickerState = e_BunkerFlickerOff, q->fFlickerTimer = 0.01f + 0.09f * RandomFloat();
        }
        break;
    case e_BunkerFlickerOff:
        BunkerSetFlicker(bUnder ? 0.0f : 1.0f);
        q->fFlickerTimer -= dt;
        if (q->fFlickerTimer <= 0.0f)
            q->nFlickerState = e_BunkerFlickerLit, q->fFlickerTimer = 0.01f + 0.09f * RandomFloat();
        break;
    case e_BunkerFlickerBlackout:
        BunkerSetFlicker(bUnder ? 0.0f : 1.0f);
        q->fFlickerTimer -= dt;
        // The timer restarts at 0 because Recovering counts up to fFlickerDuration: 0.5 s into it
        // the factor is 0.5 / 2 = 0.25.
        if (q->fFlickerTimer <= 0.0f)
            q->nFlickerState = e_BunkerFlickerRecovering, q->fFlickerTimer = 0.0f, q->fFlickerDuration = 2.0f;
        break;
    case e_BunkerFlickerRecovering:
        q->fFlickerTimer += dt;
        if (q->fFlickerTimer >= q->fFlickerDuration)
            q->nFlickerState = e_BunkerFlickerDone, BunkerSetFlicker(1.0f);
        else // the lights only ever dim underground: above ground they stay on while recovering too
            BunkerSetFlicker(bUnder ? q->fFlickerTimer / q->fFlickerDuration : 1.0f);
        break;
    default:
        break;
    }
}

void BunkerQuakeEnd(SFxParticle*)
{
    // Full light again if the quake's particle ends in a dark state.
    BunkerSetFlicker(1.0f);
}

void SpawnBunkerDust()
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    CGameEntity* pFirst = pPlayers && pPlayers->GetPlayerCount() > 0 ? pPlayers->GetPlayer(0) : nullptr;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pFirst || !g_pGameLevel || !pPool)
        return;
    const SVec3 vPlayer = pPlayers->GetCharacterPosition(pPlayers->AsPlayer(pFirst));
    // GetSide() must not exceed 128, the table's size per axis, as each sector can become a
    // candidate.
    const int32_t n = g_pGameLevel->GetSide();
    // The candidates: sector centres at the player's height within 2000 units.
    static SVec3 s_aCandidates[128 * 128]; // main thread; the largest grid
    int32_t nCandidates = 0;
    for (int32_t c = 0; c < n; ++c)
        for (int32_t r = 0; r < n; ++r)
        {
            SVec3 k;
            g_pGameLevel->GetSectorCentre(c, r, &k);
            // With the player's height put in, the distance test is horizontal and the dust starts
            // relative to the player rather than to the sector.
            k.y = vPlayer.y;
            const float dx = k.x - vPlayer.x, dz = k.z - vPlayer.z;
            if (dx * dx + dz * dz < kBunkerDustRange * kBunkerDustRange)
                s_aCandidates[nCandidates++] = k;
        }
    if (nCandidates == 0)
        return; // no sector centre near enough: no dust
    for (int32_t i = 0; i < kBunkerDustSources; ++i)
    {
        // Drawn with repeats, so one sector may take several of the round's sources.
        const SVec3& K = s_aCandidates[RandomInt(nCandidates)];
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue;
        p->m_fLife = 1.0f;
        SBunkerDustSource* pSource = FxPayload<SBunkerDustSource>(p);
        pSource->fEmissionTimer = 0.0f;
        // Shifts of up to 1000 units each way: rx 0.75 gives 2000 x 0.75 - 1000 = +500. Dust may
        // therefore start nearly 3000 units from the player along one axis.
        const float rx = RandomFloat(), rz = RandomFloat();
        pSource->vPos[0] = K.x + 2000.0f * rx - 1000.0f;
        pSource->vPos[1] = K.y + 400.0f;
        pSource->vPos[2] = K.z + 2000.0f * rz - 1000.0f;
        p->m_pfnUpdate = &BunkerDustSourceUpdate;
        p->m_pfnDeath = nullptr;
    }
}

void BunkerDustSourceUpdate(SFxParticle* p)
{
    SBunkerDustSource* s = FxPayload<SBunkerDustSource>(p);
    const float* pAt = s->vPos;
    s->fEmissionTimer -= BunkerDeltaTime();
    if (s->fEmissionTimer > 0.0f)
        return;
    // Adding keeps the overshoot, so the rate averages one sprite per 0.1 s, about ten in the
    // source's life. It comes before the allocation, so a full pool loses this sprite and the next
    // try waits a period.
    s->fEmissionTimer += 0.1f;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* d = pPool ? pPool->AllocSprite() : nullptr;
    if (!d)
        return;
    d->m_fLife = 1.0f;
    d->m_vPos[0] = pAt[0], d->m_vPos[1] = pAt[1], d->m_vPos[2] = pAt[2];
    d->m_Color[0] = d->m_Color[1] = d->m_Color[2] = 0x40;
    d->m_Color[3] = 255;
    d->m_nTexture = kBunkerDustTexture;
    d->m_fSize = 35.0f + 30.0f * RandomFloat();
    d->m_nAngle = RandomInt(512);
    d->m_nTransparency = 4;
    FxPayload<SBunkerDustSprite>(d)->fVerticalSpeed = 10.0f;
    d->m_pfnUpdate = &BunkerDustUpdate;
    d->m_pfnDeath = nullptr;
}

void BunkerDustUpdate(SFxSprite* d)
{
    const float dt = BunkerDeltaTime();
    SBunkerDustSprite* s = FxPayload<SBunkerDustSprite>(d);
    // The starting 10 units a second upward are used up within 1/60 s; over its one-second life a
    // sprite falls about 290 units, from 400 to about 110 above the player's height.
    s->fVerticalSpeed -= 600.0f * dt;
    d->m_vPos[1] += s->fVerticalSpeed * dt;
    const float c = d->m_fAgeRatio;
    // Rises to 1 at 40% of the life and falls to 0 at the end; both branches give 1 at 0.4. At
    // ratio 0.7 it is 0.3 / 0.6 = 0.5, an alpha of 80 in full light.
    const float f = c < 0.4f ? c / 0.4f : (1.0f - c) / 0.6f;
    d->m_Color[3] = uint8_t(std::clamp(int32_t(f * 160.0f * s_Bunker.fFlicker), 0, 255));
    d->m_Color[0] = d->m_Color[1] = d->m_Color[2] = uint8_t(std::min(1.0f, c / 0.4f) * 64.0f);
}

void UpdateBunkerDust()
{
    const float dt = BunkerDeltaTime();
    if (TakeBunkerDustRequest()) // the quest effect raised by its condition this frame
        s_Bunker.bRequest = true;
    if (s_Bunker.bRequest && BunkerCameraUnderground())
    {
        s_Bunker.fDustTimer -= dt;
        if (s_Bunker.fDustTimer <= 0.0f)
        {
            s_Bunker.fDustTimer = kBunkerDustPeriod;
            SpawnBunkerDust();
        }
        s_Bunker.fShakeTimer -= dt;
        if (s_Bunker.fShakeTimer <= 0.0f)
        {
            s_Bunker.fShakeTimer = kBunkerRumbleShakePeriod;
            StartCameraShake(0, kBunkerRumbleShakeDuration, s_Bunker.fRumbleIntensity);
        }
        // Starts once: a held handle skips it, a zero handle is tried again next frame.
        if (!s_Bunker.nLoop)
            s_Bunker.nLoop = PlaySoundWithSetting(kBunkerRumbleSound, 1.0f, 0.0f, 1.0f, -1.0f);
    }
    else if (s_Bunker.nLoop)
    {
        // Reached on the first frame without a request or above ground. The handle is dropped
        // right away, so a request during the fade starts a new loop.
        StopSound(s_Bunker.nLoop, kBunkerRumbleFade);
        s_Bunker.nLoop = 0;
    }
    // A request counts for one call, so it must be raised again each frame; one raised after this
    // point serves the next call.
    s_Bunker.bRequest = false;
}

void ResetBunkerDust()
{
    // fRumbleIntensity keeps its value through a reset.
    s_Bunker.bRequest = false;
    s_Bunker.fDustTimer = s_Bunker.fShakeTimer = 0.0f;
    BunkerSetFlicker(1.0f);
    if (s_Bunker.nLoop)
        StopSound(s_Bunker.nLoop, 0.0f); // at once
    s_Bunker.nLoop = 0;
}
