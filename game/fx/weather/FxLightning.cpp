/*
 * Produces lightning strikes in two stages joined by a network event. On the peer with the
 * validator role, Update runs a timer, and Tick sends the strike's point without playing it;
 * ProcessNetworkEvent checks the event and PlayStrike starts a strike particle. That particle's
 * update plays the thunder once and spawns flash particles, each of which drives a pooled light,
 * if it got one, and a full-screen sprite until its end callback gives the light back. The state
 * of both kinds lives in the particles' payloads.
 */
#include "game/fx/weather/FxLightning.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/network/EventRecord.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GameSounds.h"
#include "net/object/NetworkLayer.h"

#include <cmath>
#include <cstring>

namespace
{
CFX_Meteo_Lightning* s_pLightningInstance = nullptr; // main thread

// A spread is scaled by a random fraction and added to its minimum: the first strike comes after 3
// to 6 seconds, later ones 7 to 13 seconds apart.
constexpr float kFirstStrikeMin = 3.0f, kFirstStrikeSpread = 3.0f;  // seconds
constexpr float kNextStrikeMin = 7.0f, kNextStrikeSpread = 6.0f;    // seconds
constexpr float kStrikeDistanceMin = 2000.0f, kStrikeDistanceSpread = 2000.0f;
constexpr float kStrikeHeight = 500.0f;
constexpr float kStrikeLifeMin = 0.5f, kStrikeLifeSpread = 0.8f;  // seconds
constexpr float kFlashEvery = 0.5f;                                // seconds, before the flash's own life
constexpr float kFlashLifeMin = 0.3f, kFlashLifeSpread = 0.2f;    // seconds
constexpr float kFlashGapSpread = 0.2f;                            // seconds
constexpr float kFlashRange = 5000.0f, kFlashSecondRange = 4000.0f, kFlashIntensity = 3.0f;
constexpr float kFlashColour[3] = {0.7f, 0.7f, 1.0f};
constexpr uint32_t kFlashTextureBase = 0x100E8;
constexpr uint32_t kScreenTexture = 0x10000;
constexpr uint32_t kScreenFlashRgb = 0x404000u;
constexpr float kScreenFlashAlpha = 108.0f;
constexpr float kScreenWidth = 1920.0f, kScreenHeight = 1080.0f, kScreenFlashScale = 3.0f;
constexpr float kThunderVolume = 2.0f;

struct SStrike
{
    float fFlashTimer; // seconds to the next flash
    float aPoint[3];
    uint8_t bBolt;
    uint8_t bThunderPending;
};

// Event 197: a strike, 15 bytes little-endian in this order: a 16-bit value (always -1), the bolt flag (u8,
// always 0), the strike point's z, y and x (f32).
struct SStrikeRecord
{
    static constexpr uint16_t kId = CFX_Meteo_Lightning::kStrikeEvent;
    static constexpr int32_t kBytes = CFX_Meteo_Lightning::kStrikePayloadBytes;
    static constexpr const char* kName = "Lightning strike";
    float aPoint[3] = {};
    uint8_t bBolt = 0;
    int16_t nUnused = -1;

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        // Read and Write must keep the same order of fields; 2 + 1 + 3 * 4 bytes make up the 15.
        Get(in, nUnused), Get(in, bBolt), Get(in, aPoint[2]), Get(in, aPoint[1]), Get(in, aPoint[0]);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nUnused), Put(out, bBolt), Put(out, aPoint[2]), Put(out, aPoint[1]), Put(out, aPoint[0]);
    }
};

struct SFlash
{
    SFxLightEntry* pLight; // borrowed from the pool, null without one
    float aPoint[3];
    uint8_t bBolt;
    uint8_t bSecond;
    int32_t nTexture;
};

float Dt()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

void LightningFlashUpdate(SFxParticle* pFlash)
{
    const auto* pState = FxPayload<SFlash>(pFlash);
    const float c = LightningFlashBrightness(pFlash->m_fAgeRatio);
    // Both pointers are tested: the flash may have got no pool entry, and the entry may hold no
    // light.
    if (pState->pLight && pState->pLight->m_pLight)
        pState->pLight->m_pLight->SetIntensity(kFlashIntensity * c);
    // The screen brightens: a full-screen sprite three times the screen's size.
    if (CSpriteBatch* pBatch = GetSpriteBatch())
    {
        SSpriteRecord sprite;
        sprite.m_nResourceId = int32_t(kScreenTexture);
        sprite.m_fLeft = sprite.m_fTop = 0.03125f;
        sprite.m_fRight = sprite.m_fBottom = 0.09375f;
        // Alpha is 108 at full brightness and 54 at half, so the screen is never fully covered.
        const uint32_t nAlpha = uint32_t(kScreenFlashAlpha * c);
        pBatch->DrawSprite(kScreenWidth * 0.5f, kScreenHeight * 0.5f, sprite, kScreenFlashScale, kScreenFlashScale,
                           nAlpha << 24 | kScreenFlashRgb, 0.0f, true, 0);
    }
}

void LightningFlashEnd(SFxParticle* pFlash)
{
    auto* pState = FxPayload<SFlash>(pFlash);
    if (pState->pLight)
        CFxLightPool::Release(pState->pLight);
    // Cleared so that a second call would not release the same entry again.
    pState->pLight = nullptr;
}

void LightningStrikeUpdate(SFxParticle* pStrike)
{
    auto* pState = FxPayload<SStrike>(pStrike);
    pState->fFlashTimer -= Dt();
    if (pState->fFlashTimer > 0.0f)
        return;
    // Comes before a flash particle is requested, so the thunder sounds even when the pool has no
    // room for the flash.
    if (pState->bThunderPending)
    {
        PlayThunderAt(pState->aPoint);
        pState->bThunderPending = 0;
    }
    // Stands when no particle can be had: the next attempt then comes in 0.5 seconds, not on the
    // next frame. Otherwise it is overwritten below.
    pState->fFlashTimer = kFlashEvery;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* pFlash = pPool ? pPool->AllocParticle() : nullptr;
    if (!pFlash)
        return;
    pFlash->m_fLife = kFlashLifeMin + kFlashLifeSpread * RandomFloat();
    // Adding the flash's own life keeps the flashes of one strike from overlapping. With lives of
    // 0.4 and gaps of 0.1, a strike living 1.3 seconds flashes at about 0, 0.5 and 1.0.
    pState->fFlashTimer = kFlashGapSpread * RandomFloat() + pFlash->m_fLife;
    auto* pFlashState = FxPayload<SFlash>(pFlash);
    CFxLightPool* pLights = CFxLightPool::Get();
    // Without a light the flash still runs and brightens the screen.
    pFlashState->pLight = pLights ? pLights->Acquire(0) : nullptr;
    if (CMorvaInstanceLight* pLight = pFlashState->pLight ? pFlashState->pLight->m_pLight : nullptr)
    {
        pLight->m_fRange = kFlashRange;
        pLight->m_aColour[0] = kFlashColour[0], pLight->m_aColour[1] = kFlashColour[1];
        pLight->m_aColour[2] = kFlashColour[2], pLight->m_aColour[3] = 1.0f;
        pLight->m_fVolumeParameter = kFlashSecondRange;
        pLight->SetIntensity(kFlashIntensity);
        const float aAt[4] = {pState->aPoint[0], pState->aPoint[1], pState->aPoint[2], 1.0f};
        pLight->SetPosition(aAt);
    }
    // The flash takes its own copy because it can outlive the strike, whose payload goes with its
    // particle.
    std::memcpy(pFlashState->aPoint, pState->aPoint, sizeof(pFlashState->aPoint));
    pFlashState->bBolt = pState->bBolt;
    pFlashState->bSecond = 0;
    pFlashState->nTexture = int32_t(kFlashTextureBase + uint32_t(RandomInt(4)));
    pFlash->m_pfnUpdate = &LightningFlashUpdate;
    pFlash->m_pfnDeath = &LightningFlashEnd;
}
} // namespace

CFX_Meteo_Lightning::CFX_Meteo_Lightning() : m_fStrikeTimer(kFirstStrikeMin + kFirstStrikeSpread * RandomFloat())
{
    s_pLightningInstance = this;
}

CFX_Meteo_Lightning::~CFX_Meteo_Lightning()
{
    // If a second object is constructed before this one is destroyed, the pointer already names
    // the second and must be left alone.
    if (s_pLightningInstance == this)
        s_pLightningInstance = nullptr;
}

CFX_Meteo_Lightning* CFX_Meteo_Lightning::Get()
{
    return s_pLightningInstance;
}

void CFX_Meteo_Lightning::Update()
{
    // Peers without the role run no timer and get strikes by event alone, so the session follows
    // one schedule.
    if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kValidatorRole))
        Tick(Dt());
}

void CFX_Meteo_Lightning::Tick(float fDt)
{
    // A NaN would stay in the timer for good, and as NaN >= 0 is false, a strike would then be
    // sent on each call.
    if (!std::isfinite(fDt))
        return;
    m_fStrikeTimer -= fDt;
    if (m_fStrikeTimer >= 0.0f)
        return;
    // Added, not assigned, so the overshoot counts: -0.02 plus 10 gives 9.98. One call sends at
    // most one strike.
    m_fStrikeTimer += kNextStrikeMin + kNextStrikeSpread * RandomFloat();
    float T[3] = {};
    CKelvarCamera::GetTargetPoint(0, T);
    Vector3 d;
    DirectionFromAngle(d, 6.28f * RandomFloat());
    // The strike lands 2000 to 4000 units from the camera target, in a random direction, and is
    // raised by 500.
    const float u = kStrikeDistanceMin + kStrikeDistanceSpread * RandomFloat();
    float P[3] = {T[0] + d.x * u, T[1] + d.y * u + kStrikeHeight, T[2] + d.z * u};
    SStrikeRecord strike{{P[0], P[1], P[2]}, 0, -1};
    const NetworkRecord::COutgoing out(strike);
    SendEvent(GetNetworkInstanceId(), kStrikeEvent, out.List());
}

void CFX_Meteo_Lightning::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kStrikeEvent)
        return;
    // Only the gameplay validator strikes (a direct call, from no peer, is the local game's own).
    const uint8_t nSender = CNetworkInstanceEvent::GetDeliveringPeer();
    if (nSender != Network::kPeerNone && nSender != Network::CNetworkSessions::Get().GetRolePeer(kValidatorRole))
    {
        LogPrintf("Lightning: strike from peer %d, which does not validate gameplay, ignored\n", int(nSender));
        return;
    }
    SStrikeRecord strike;
    if (!NetworkRecord::ReadExact(pData, nLength, strike, SStrikeRecord::kName))
    {
        LogPrintf("Network Event Unpack: error reading data.\n");
        LogPrintf("Lightning: strike event of %d bytes ignored\n", nLength);
        return;
    }
    const float* P = strike.aPoint;
    const uint8_t bBolt = strike.bBolt;
    // The point goes on to the light's position and the thunder's pan, so it is tested once here
    // for both.
    if (!std::isfinite(P[0]) || !std::isfinite(P[1]) || !std::isfinite(P[2]))
    {
        LogPrintf("Lightning: strike at a point that is not finite ignored\n");
        return;
    }
    PlayStrike(P, bBolt);
}

SFxParticle* CFX_Meteo_Lightning::PlayStrike(const float* P, uint8_t bBolt)
{
    float T[3] = {};
    CKelvarCamera::GetTargetPoint(0, T);
    const SVec3 vTarget(T[0], T[1], T[2]);
    // Judged by this machine's own camera, so the same event can play on one peer and be dropped
    // on another.
    if (IsUndergroundAt(&vTarget))
        return nullptr;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* pStrike = pPool ? pPool->AllocParticle() : nullptr;
    if (!pStrike)
        return nullptr; // a full pool drops the strike
    pStrike->m_fLife = kStrikeLifeMin + kStrikeLifeSpread * RandomFloat();
    auto* pState = FxPayload<SStrike>(pStrike);
    // At 0 the first update flashes at once, and the pending thunder sounds with it.
    pState->fFlashTimer = 0.0f;
    std::memcpy(pState->aPoint, P, sizeof(pState->aPoint));
    pState->bBolt = bBolt;
    pState->bThunderPending = 1;
    pStrike->m_pfnUpdate = &LightningStrikeUpdate;
    // The strike itself borrows nothing, so there is nothing to give back at its end; the lights
    // belong to the flashes.
    pStrike->m_pfnDeath = nullptr;
    return pStrike;
}

// Brightness climbs along an S-curve in the first tenth of the life and then falls evenly: 0.5 at
// 0.05, 1 at 0.1, 0.5 at 0.55 and 0 at 1. Both halves of the S-curve give 0.5 at x = 0.5, so they
// meet without a step.
float LightningFlashBrightness(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    if (a < 0.1f)
    {
        const float x = a / 0.1f;
        return x <= 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x);
    }
    const float c = 1.0f - (a - 0.1f) / 0.9f;
    return c > 0.0f ? c : 0.0f;
}

void PlayThunderAt(const float* P)
{
    float fGain = 0.0f, fPan = 0.0f;
    ComputeLoopSoundGain(&fGain, &fPan, P);
    // The sound is drawn at random from a run of consecutive numbers starting at
    // kFirstThunderSound; the pan comes from the strike point.
    PlaySoundWithVolume(CFX_Meteo_Lightning::kFirstThunderSound + RandomInt(CFX_Meteo_Lightning::kThunderSounds),
                        kThunderVolume, fPan, 1.0f);
}
