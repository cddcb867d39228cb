// Camera shakes, the explosion light and the large and medium explosions.
#include "game/fx/blasts/FxExplosions.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/blasts/FxBursts.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/objects/props/ExplosionBlast.h"
#include "game/levels/objects/props/SwitchDestructible.h"
#include "game/entities/presentation/GameDrawLayers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kShakeAmplitudeScale = kCameraShakeAmplitudePerIntensity;
constexpr int32_t kBlastSmokeTexture = 0x10029;
constexpr int32_t kBlastFlameTexture = 0x1003d;
constexpr int32_t kBlastFlashTexture = 0x1002a;
constexpr int32_t kBlastStreakTexture = 0x10020;
// In the order u0, v0, u1, v1: DrawFireStreak puts v0 at the streak's start and v1 at its far end.
constexpr float kBlastStreakUv[4] = {0.390625f, 0.09375f, 0.609375f, 0.90625f};
constexpr float kBlastDebrisTrailStep = 40.0f;
constexpr int32_t kBlastHeatHazeTexture = 0x10007;
constexpr int32_t kBlastHeatHazeBlendDrawn = 6; // drawn by its update: layer 26
constexpr int32_t kBlastHeatHazeBlendPool = 4;  // drawn by the pool: layer 25
constexpr float kBlastHeatHazeTowardCamera = 200.0f;
constexpr int32_t kBlastAttachedHazeBlendDrawn = 8; // a bone's hot air drawn by its update: layer 26
constexpr uint32_t kBlastShockwaveTexture = 0x10000;
constexpr uint32_t kBlastShockwaveGlowTexture = 0x10007;
constexpr int32_t kBlastShockwaveWholeScreen = 1; // the quads' corners are fractions of the whole display
constexpr float kBlastShockwaveLife = 1.0f;
constexpr float kBlastShockwaveReach = 3000.0f;   // a large explosion's shockwave: near the camera target
constexpr float kBlastShockwaveDepth = 5000.0f;   // the screen quad sorts this far in front of the camera
constexpr float kBlastShockwaveGlowRise = 150.0f;
constexpr float kBlastShockwaveGlowSize = 30.0f;  // the glow's edge in the menus' design units
constexpr float kBlastDesignWidth = 1920.0f;      // the menus' design space
constexpr float kBlastDesignHeight = 1080.0f;

constexpr int32_t kGasJetSparkTexture = 0x10000;
constexpr int32_t kGasJetSmokeTexture = 0x1001e;
constexpr float kGasJetLife = 1000000.0f;   // seconds: the jet runs until its flag stops it
constexpr float kGasJetSparkPeriod = 0.05f; // seconds
constexpr float kGasJetSmokePeriod = 0.15f;
constexpr float kGasJetSpeed = 500.0f;      // units a second

// Payload of the jet's particle. This and the structs below are overlaid on a pool record's
// payload by FxPayload, with nothing to check the type, so an update has to read the same struct
// that its spawner wrote.
struct SGasJet
{
    float vPos[3];
    float vDirection[3];
    const int32_t* pStop; // the caller's: non-zero ends the jet
    float fSparkTimer;
    float fSmokeTimer;
};
struct SGasJetSpark
{
    float vVelocity[3];
    float fSpin; // 512ths of a turn
};
struct SGasJetSmoke
{
    float vVelocity[3];
    float vAcceleration[3];
    float fSpin;
};

struct SShakeTimer
{
    int32_t nSlot;
};
struct SLightTimer
{
    SFxLightEntry* pEntry;
};
struct SBlastDebris
{
    float vPos[3];
    float vVelocity[3];
    // Where the last smoke puff was due; it lags behind vPos by the distance not yet turned into
    // puffs.
    float vTrail[3];
};
struct SBlastStreak
{
    float vPos[3];
    float vVelocity[3];
    float fScale;
};
struct SBlastSmokeScale
{
    float fScale;
};
struct SHeatHazeDebris
{
    float vVelocity[3];
    // The true point of the flight. The sprite's own m_vPos is this point shifted toward the
    // camera, so it can't be used to carry the motion on.
    float vPos[3];
    float fCleared;
    float fScale;
};
struct SBlastShockwave
{
    float vPos[3]; // the explosion point
};
struct SSmokingDebris
{
    float vPos[3];
    float vVelocity[3];
    float fEmitTimer;
    float fSize;
};
// A smoking piece riding a bone of an instance (the piece of a broken object).
struct SAttachedSmoke
{
    CMorvaInstance* pInstance; // null once the instance went (ForgetAttachedEffects)
    int32_t nBone;
    float fEmitTimer;
    float fSize;
};
struct SAttachedHeatHaze
{
    CMorvaInstance* pInstance;
    int32_t nBone;
    float fCleared;
    float fScale;
};

// The one time step for the motion, growth and emission timers in these updates, taken from the
// effect manager and not from the pool record.
float BlastDeltaTime()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

// Can be null, so callers test it; it is fetched again at each use and not kept between frames.
CFxParticles* BlastPool()
{
    return CFxParticles::GetCurrent();
}

// A zero vector is left as it is, which spares the callers a division by zero but means the result
// isn't certain to have length 1.
void BlastNormalise(float* v)
{
    const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (f > 0.0f)
        v[0] /= f, v[1] /= f, v[2] /= f;
}

// Both values are cut to a byte without clamping, so callers keep them within 0 to 255.
void BlastGrey(CFxParticleDesc* p, int32_t g, int32_t nAlpha)
{
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = uint8_t(g);
    p->m_Color[3] = uint8_t(nAlpha);
}

// The fade of the hot air and of the shockwave: up over the first 30 % of the life, down over the last 40 %.
float BlastHazeFade(float r)
{
    // For example 0.15 gives 0.5 on the way up, 0.45 gives 1, and 0.8 gives 0.5 on the way down.
    return r < 0.3f ? r / 0.3f : r > 0.6f ? (1.0f - r) / 0.4f : 1.0f;
}

// Where P shows in view 0, fractions of the viewport; false when it lies behind the camera (where the
// projection would mirror it onto the screen).
bool BlastProjectOnView(const float* P, float* pUv2)
{
    if (!(CKelvarCamera::GetDepthInFront(0, P) > 0.0f))
        return false;
    // Starts outside the 0 to 1 range, so that a projection that left it unwritten would count as
    // out of view in BlastInView.
    float uv[3] = {-1.0f, -1.0f, 0.0f};
    CKelvarCamera::ProjectToViewport(0, P, uv);
    pUv2[0] = uv[0], pUv2[1] = uv[1];
    return true;
}

// Tests the single point against the viewport's edges; nothing here asks whether a wall hides it.
bool BlastInView(const float* P)
{
    float uv[2];
    return BlastProjectOnView(P, uv) && uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f;
}

// The distance from P to the players' camera target; false without a game session or its camera.
bool BlastDistanceToCameraTarget(const float* P, float& fDistance)
{
    const CGameSession* pSession = CGameSession::Get();
    if (!pSession || !pSession->GetCamera())
        return false;
    float T[3];
    pSession->GetCamera()->GetFocusPosition(T);
    const float dx = P[0] - T[0], dy = P[1] - T[1], dz = P[2] - T[2];
    fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return true;
}

// The screen shockwave's timer: a second at P.
void SpawnBlastShockwave(const float* P)
{
    CFxParticles* pPool = BlastPool();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    // The point is copied into the record, so the caller's array may go away as soon as this
    // returns. The drawing is done by ExplosionShockwaveUpdate from that copy.
    p->m_fLife = kBlastShockwaveLife;
    std::memcpy(FxPayload<SBlastShockwave>(p)->vPos, P, sizeof(SBlastShockwave::vPos));
    p->m_pfnUpdate = &ExplosionShockwaveUpdate;
}

// The height of the display in the menus' design units (its width is the design width).
float BlastDesignDisplayHeight()
{
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float w = pTarget ? float(pTarget->GetDisplayWidth()) : 0.0f;
    const float h = pTarget ? float(pTarget->GetDisplayHeight()) : 0.0f;
    // A 1280 x 1024 display gives 1920 * 1024 / 1280 = 1536. Without a usable display size the
    // result is the 16:9 height, 1080, so the caller can divide by it.
    return w > 0.0f && h > 0.0f ? kBlastDesignWidth * h / w : kBlastDesignHeight;
}

// The explosion light: ranges by size, intensity 0 until its timer runs.
void SpawnBlastLight(const float* P, float fRange, float fSecondRange, float fBrightness)
{
    CFxParticles* pPool = BlastPool();
    // The particle is claimed before the light, so that a light is never taken without a record
    // whose death callback gives it back.
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    p->m_fLife = 0.75f;
    p->m_pfnUpdate = &FxLightParticleUpdate;
    p->m_pfnDeath = &FxLightParticleEnd;
    CFxLightPool* pLights = CFxLightPool::Get();
    SFxLightEntry* pEntry = pLights ? pLights->Acquire(0) : nullptr;
    // Stored even when null: the payload must not hold a leftover pointer, and the update and the
    // death callback both test for null.
    FxPayload<SLightTimer>(p)->pEntry = pEntry;
    CMorvaInstanceLight* pLight = pEntry ? pEntry->m_pLight : nullptr;
    if (!pLight)
        return;
    // Brightness scales red, green and blue but not the fourth component, so the flash blast's 2.0
    // gives (2, 1.2, 0.4, 1).
    pLight->m_aColour[0] = 1.0f * fBrightness, pLight->m_aColour[1] = 0.6f * fBrightness;
    pLight->m_aColour[2] = 0.2f * fBrightness, pLight->m_aColour[3] = 1.0f;
    pLight->m_fRange = fRange;
    pLight->m_fVolumeParameter = fSecondRange;
    // Dark until FxLightParticleUpdate first raises it, so nothing shows between the spawn and the
    // first update.
    pLight->SetIntensity(0.0f);
    const float aAt[4] = {P[0], P[1] + 200.0f, P[2], 1.0f};
    pLight->SetPosition(aAt);
}

// Every player of the session within 3000 of P rumbles, the nearer the stronger (k = 1 at P, 0 at 3000),
// scaled by fScale.
void BlastRumble(const float* P, float fScale)
{
    ISessionPlayers* pPlayers = GetSessionPlayers();
    if (!pPlayers)
        return;
    CGameSession::ForEachPlayer([&](CPersonnage& player) {
        const SVec3 v = pPlayers->GetCharacterPosition(&player);
        const float dx = v.x - P[0], dy = v.y - P[1], dz = v.z - P[2];
        // At 1500 units k is 0.5, which a large explosion (scale 1) passes on as 0.5 and a medium
        // one (0.6) as 0.3. The clamp keeps k at 0 beyond 3000, and such players are skipped.
        const float k = 1.0f - std::min(std::sqrt(dx * dx + dy * dy + dz * dz) / 3000.0f, 1.0f);
        if (k > 0.0f)
            pPlayers->Vibrate(&player, k * fScale, k * fScale, 0.1f, -1.0f);
    });
}

// The values that tell a large explosion from a medium one.
struct SBlastLook
{
    // The four tables below fill these fields by position, so adding or moving one here means
    // changing the tables in the same place. Each pair of a value and its Random partner gives
    // value + random * partner: a large blast's flames start at 280 to 520.
    float fLightRange, fLightSecondRange, fLightBrightness;
    bool bDebris, bBrightFlames;
    int32_t nDebris;
    float fFlameSize, fFlameSizeRandom;
    float fFlameSpread, fFlameRise, fFlameRiseRandom;
    float fFlashHeight, fFlashSize;
    int32_t nStreaks;
    float fStreakScale, fStreakScaleRandom;
    float fShakeDuration, fShakeIntensity;
};
constexpr SBlastLook kLargeBlast = {700.0f, 400.0f, 1.0f, true, false, 16, 280.0f, 240.0f, 80.0f, 75.0f, 75.0f,
                                    200.0f, 400.0f, 50, 0.3f, 0.7f, 0.9f, 60.0f};
constexpr SBlastLook kMediumBlast = {500.0f, 150.0f, 1.0f, true, false, 10, 196.0f, 168.0f, 56.0f, 75.0f, 30.0f,
                                     75.0f, 150.0f, 35, 0.21f, 0.49f, 0.8f, 40.0f};
// An explosive round's blast: small flames and flash, a hundred pieces of debris trailing smoke, no streaks.
constexpr SBlastLook kDebrisBlast = {400.0f, 150.0f, 1.0f, true, false, kDebrisExplosionPieces, 120.0f, 100.0f, 40.0f, 40.0f, 30.0f,
                                     60.0f, 120.0f, 0, 0.0f, 0.0f, 0.6f, 30.0f};
constexpr SBlastLook kFlashBlast = {700.0f, 400.0f, 2.0f, false, true, 0, 280.0f, 240.0f, 80.0f, 75.0f, 75.0f,
                                    200.0f, 400.0f, 50, 0.3f, 0.7f, 1.5f, 100.0f};

// Builds the blast from the values in look: light, debris, flames, flash, streaks, then the camera
// shake. Debris and streaks take particle records and run their own updates, while flames and
// flash are sprites. A failed allocation ends its own loop and no more, so the remaining pieces
// and the shake are still tried.
void SpawnBlast(const float* P, const SBlastLook& look)
{
    SpawnBlastLight(P, look.fLightRange, look.fLightSecondRange, look.fLightBrightness);
    CFxParticles* pPool = BlastPool();
    if (!pPool)
        return;
    // Debris thrown up and out, the later ones faster and shorter-lived.
    for (int32_t i = 0; look.bDebris && i < look.nDebris; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            break;
        SBlastDebris* d = FxPayload<SBlastDebris>(p);
        d->vPos[0] = P[0] + RandomFloat() * 100.0f - 50.0f;
        d->vPos[1] = P[1] + RandomFloat() * 50.0f;
        d->vPos[2] = P[2] + RandomFloat() * 100.0f - 50.0f;
        // Runs from 1 for the first piece to 2 for the last, multiplying the speed and dividing
        // the life. With 16 pieces, number 5 gets 1.33: a speed of 1333 to 2000 and a life of 0.45
        // to 0.75 s. The divisor means that a look with debris needs at least two pieces.
        const float m = float(i) / float(look.nDebris - 1) + 1.0f;
        float v[3] = {RandomFloat() * 2.0f - 1.0f, RandomFloat() + 0.5f, RandomFloat() * 2.0f - 1.0f};
        BlastNormalise(v);
        const float fSpeed = (RandomFloat() * 500.0f + 1000.0f) * m;
        // The trail starts at the piece itself, so the first puff comes after a full step of
        // flight.
        for (int k = 0; k < 3; ++k)
            d->vVelocity[k] = v[k] * fSpeed, d->vTrail[k] = d->vPos[k];
        p->m_fLife = (RandomFloat() * 0.4f + 0.6f) / m;
        // The piece starts with 0.15 s of its life already spent, which also gets it past the age
        // test in DebrisUpdate at once.
        p->m_fAge = 0.15f;
        p->m_pfnUpdate = &DebrisUpdate;
    }
    // Flames lighting up one after the other.
    for (int32_t i = 0; i < 10; ++i)
    {
        SFxSprite* p = pPool->AllocSprite();
        if (!p)
            break;
        p->m_fLife = 0.4f;
        // A negative age is a delay: from 0.1 s for the first flame to 0.2 s for the tenth.
        // ExplosionFlameUpdate holds the colour at 0 until the age turns positive, but the size
        // grows meanwhile, so a flame that waits 0.2 s has gained 120 units before it shows.
        p->m_fAge = -0.1f - 0.1f * float(i) / 9.0f;
        p->m_pfnUpdate = look.bBrightFlames ? &ExplosionFlameUpdateBright : &ExplosionFlameUpdate;
        p->m_nTransparency = 5;
        p->m_nTexture = kBlastFlameTexture;
        p->m_nUVMode = 0;
        p->m_fSize = RandomFloat() * look.fFlameSizeRandom + look.fFlameSize;
        p->m_nAngle = RandomInt(512);
        BlastGrey(p, 0, 0);
        p->m_vPos[0] = P[0] + RandomFloat() * 2.0f * look.fFlameSpread - look.fFlameSpread;
        p->m_vPos[1] = P[1] + RandomFloat() * look.fFlameRiseRandom + look.fFlameRise;
        p->m_vPos[2] = P[2] + RandomFloat() * 2.0f * look.fFlameSpread - look.fFlameSpread;
    }
    // The flash.
    if (SFxSprite* p = pPool->AllocSprite())
    {
        p->m_vPos[0] = P[0], p->m_vPos[1] = P[1] + look.fFlashHeight, p->m_vPos[2] = P[2];
        p->m_fLife = 0.4f;
        p->m_nTransparency = 5;
        p->m_pfnUpdate = &ExplosionFlashSpriteUpdate;
        p->m_nTexture = kBlastFlashTexture;
        p->m_fSize = look.fFlashSize;
        p->m_nUVMode = RandomInt(2) == 0 ? 2 : 0;
        // Black at first; ExplosionFlashSpriteUpdate gives it its brightness.
        BlastGrey(p, 0, 0);
        p->m_nAngle = 0;
    }
    // Streaks of fire thrown outwards, flattened.
    for (int32_t i = 0; i < look.nStreaks; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            break;
        SBlastStreak* s = FxPayload<SBlastStreak>(p);
        s->vPos[0] = P[0] + RandomFloat() * 100.0f - 50.0f;
        s->vPos[1] = P[1] + RandomFloat() * 50.0f;
        s->vPos[2] = P[2] + RandomFloat() * 100.0f - 50.0f;
        p->m_fLife = RandomFloat() * 0.15f + 0.25f;
        // Between -0.15 and 0.05 s, so some streaks start at once and others wait.
        // FireStreakUpdate neither moves nor draws one that is still waiting.
        p->m_fAge = RandomFloat() * 0.2f - 0.15f;
        p->m_pfnUpdate = &FireStreakUpdate;
        // The direction comes from the random start offset, so a streak flies away from the
        // centre. Its height is cut to 0.3 and the vector normalised again, which flattens the fan
        // without slowing it.
        float D[3] = {s->vPos[0] - P[0], s->vPos[1] - P[1], s->vPos[2] - P[2]};
        BlastNormalise(D);
        D[1] *= 0.3f;
        BlastNormalise(D);
        const float fSpeed = RandomFloat() * 450.0f + 900.0f;
        for (int k = 0; k < 3; ++k)
            s->vVelocity[k] = D[k] * fSpeed;
        s->fScale = RandomFloat() * look.fStreakScaleRandom + look.fStreakScale;
    }
    // Full strength up to 2000 units from the camera target, then fading to nothing at 4000.
    StartCameraShakeAt(0, look.fShakeDuration, look.fShakeIntensity, P, 4000.0f);
}

// The pieces an explosion throws: each smokes and burns as it falls and distorts the air behind it. A large
// explosion throws four along the ground and four upwards, a medium one four smaller and slower along the
// ground and one upwards, each with its own short life.
void SpawnFlyingPieces(const float* P, bool bMedium)
{
    // Pieces thrown along the ground. H is a unit vector in the horizontal plane and the rise is
    // added on top, so the real speed is above fSpeed: 1000 with a rise of 0.5 gives 500 upwards
    // and about 1118 in all.
    for (int32_t i = 0; i < 4; ++i)
    {
        const float s = bMedium ? RandomFloat() * 0.08f + 0.16f : RandomFloat() * 0.2f + 0.4f;
        float H[3] = {RandomFloat() * 2.0f - 1.0f, 0.0f, RandomFloat() * 2.0f - 1.0f};
        BlastNormalise(H);
        const float fSpeed = bMedium ? RandomFloat() * 300.0f + 400.0f : RandomFloat() * 750.0f + 1000.0f;
        const float fUp = bMedium ? RandomFloat() * 0.7f + 0.4f : RandomFloat() * 0.3f + 0.3f;
        const float V[3] = {H[0] * fSpeed, fUp * fSpeed, H[2] * fSpeed};
        // A life of -1 lets each spawner draw its own: 1.25 to 1.75 s for the smoking piece and
        // 0.75 to 1.5 s for its hot air. A medium explosion passes the same life to both.
        const float fLife = bMedium ? RandomFloat() * 0.2f + 0.5f : -1.0f;
        // Both records get the same start and velocity, and both updates apply the same gravity of
        // 1100, so the hot air stays with the smoke although neither knows of the other.
        SpawnSmokingDebris(P, V, s, fLife);
        SpawnHeatHazeDebris(P, V, 2.5f * s, fLife);
    }
    for (int32_t i = 0; i < (bMedium ? 1 : 4); ++i)
    {
        const float s = bMedium ? RandomFloat() * 0.08f + 0.16f : RandomFloat() * 0.2f + 0.4f;
        // The height is 2 to 4 against at most 1 sideways on each axis, so after normalising the
        // piece flies steeply upwards.
        float V[3] = {RandomFloat() * 2.0f - 1.0f, RandomFloat() * 2.0f + 2.0f, RandomFloat() * 2.0f - 1.0f};
        BlastNormalise(V);
        const float fSpeed = RandomFloat() * 750.0f + 1000.0f;
        for (float& f : V)
            f *= fSpeed;
        const float fLife = bMedium ? RandomFloat() * 0.5f + 0.5f : -1.0f;
        SpawnSmokingDebris(P, V, s, fLife);
        SpawnHeatHazeDebris(P, V, 2.5f * s, fLife);
    }
}

// One streak quad: from the point along its flight, facing the camera, in the transparent layer 7.
void DrawFireStreak(const float* P, const float* D, float fScale, uint8_t g)
{
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, e_GameLayer_Billboards) : nullptr;
    if (!pCommand)
        return;
    pCommand->m_fX = P[0], pCommand->m_fY = P[1], pCommand->m_fZ = P[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 1;
    pDraw->m_nVertexCount = 4;
    pDraw->m_pfnCallback = FindMaterialLibraryEntry("PositionColorTex", nullptr);
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return; // the command is marked refused and draws nothing
    const auto [pPositions, pColours, pTexCoords] = streams;
    const int32_t nHandle = ResourceTextureHandle(uint32_t(kBlastStreakTexture));
    const float fType = 2.0f; // additive
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nHandle, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &pDraw->m_pParameters,
                     MorvaEngine::GetFrameArena());
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    const float* F = aCamera + 6;
    // The cross product of the flight direction and the camera's view axis (the third row of its
    // matrix) points across the streak, in the plane of the screen. A streak flying exactly along
    // the view axis gives a zero vector, which stays zero, and the quad then has no width.
    float S[3] = {D[1] * F[2] - D[2] * F[1], D[2] * F[0] - D[0] * F[2], D[0] * F[1] - D[1] * F[0]};
    BlastNormalise(S);
    // A scale of 1 gives a streak 250 long and 8.75 wide; h is half of that width.
    const float L = fScale * 250.0f;
    const float h = L * 0.035f * 0.5f;
    // Vertices 0 and 1 are the two sides at P and vertices 2 and 3 the same sides at the far end.
    // The texture corners below follow this order, so the arrays have to change together.
    const float aSide[4] = {h, -h, h, -h};
    const float aAlong[4] = {0.0f, 0.0f, L, L};
    const float aUv[4][2] = {{kBlastStreakUv[0], kBlastStreakUv[1]},
                             {kBlastStreakUv[2], kBlastStreakUv[1]},
                             {kBlastStreakUv[0], kBlastStreakUv[3]},
                             {kBlastStreakUv[2], kBlastStreakUv[3]}};
    // The same byte four times (128 gives 0x80808080), so colour and alpha fade together.
    const uint32_t nColour = uint32_t(g) << 24 | uint32_t(g) << 16 | uint32_t(g) << 8 | uint32_t(g);
    for (int v = 0; v < 4; ++v)
    {
        for (int k = 0; k < 3; ++k)
            pPositions[3 * v + k] = P[k] + aSide[v] * S[k] + aAlong[v] * D[k];
        pTexCoords[2 * v] = aUv[v][0];
        pTexCoords[2 * v + 1] = aUv[v][1];
        pColours[v] = nColour;
    }
}

// The levels' blasts: water level, explosions, splashes.
float BlastWaterLevelAt(const float* p)
{
    return GetWaterLevelAt(SVec3(p[0], p[1], p[2]));
}
void BlastExplosion(int32_t nSize, const float* p)
{
    // Size 1 is the large explosion; any other value gives the medium one.
    if (nSize == 1)
        SpawnLargeExplosionFx(p);
    else
        SpawnMediumExplosionFx(p);
}
void BlastWaterSplash(const float* p)
{
    SpawnLargeWaterImpact(SVec3(p[0], p[1], p[2]));
}
} // namespace

namespace
{
// The particle that steps the slot's shake for fDuration; false when the pool has none left (then no shake).
bool StartShakeTimer(int32_t nSlot, float fDuration)
{
    CFxParticles* pPool = BlastPool();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return false;
    p->m_fLife = fDuration;
    FxPayload<SShakeTimer>(p)->nSlot = nSlot;
    p->m_pfnUpdate = &CameraShakeTick;
    return true;
}
} // namespace

// The shake needs two parts: the pool particle, whose CameraShakeTick feeds the camera its time
// step, and the camera's own shake state. The timer is claimed first, because a shake started
// without it would get no time step from here.
void StartCameraShake(int32_t nSlot, float fDuration, float fIntensity)
{
    if (!StartShakeTimer(nSlot, fDuration))
        return; // no timer, no shake
    if (CKelvarCamera_Target* pCamera = CKelvarCamera::GetTargetCamera(nSlot))
        CKelvarCamera_Target::StartShake(pCamera, fDuration, fIntensity * kShakeAmplitudeScale);
}

void StartDirectionalCameraShake(int32_t nSlot, float fDuration, float fIntensity, const float* pDirection3)
{
    // The direction is tested before the timer is claimed, so a null one doesn't use up a
    // particle.
    if (!pDirection3 || !StartShakeTimer(nSlot, fDuration))
        return; // no timer, no shake
    if (CKelvarCamera_Target* pCamera = CKelvarCamera::GetTargetCamera(nSlot))
        CKelvarCamera_Target::StartDirectionalShake(pCamera, fDuration, fIntensity * kShakeAmplitudeScale, pDirection3);
}

void StartCameraShakeAt(int32_t nSlot, float fDuration, float fIntensity, const float* P, float fRadius)
{
    float fDistance = 0.0f;
    if (!(fRadius > 0.0f) || !BlastDistanceToCameraTarget(P, fDistance))
        return;
    // With a radius of 4000, a distance of 3000 gives e = 0.75 and half the intensity: a large
    // explosion's 60 becomes 30. The factor is 1 at e = 0.5 on both sides, so there is no jump.
    const float e = fDistance / fRadius;
    if (!(e < 1.0f))
        return;
    StartCameraShake(nSlot, fDuration, fIntensity * (e < 0.5f ? 1.0f : (1.0f - e) * 2.0f));
}

void CameraShakeTick(SFxParticle* p)
{
    // Runs for as long as the timer particle lives, which StartShakeTimer set to the duration of
    // the shake.
    CKelvarCamera::SetShakeTimeStep(FxPayload<SShakeTimer>(p)->nSlot, BlastDeltaTime());
}

void SpawnLargeExplosionFx(const float* P)
{
    // Under water the splash stands in for everything else: the return comes before the rumble,
    // light, shake, debris and shockwave.
    if (IsUnderWaterAt(SVec3(P[0], P[1], P[2])))
    {
        SpawnLargeWaterImpact(SVec3(P[0], P[1], P[2]));
        return;
    }
    BlastRumble(P, 1.0f);
    SpawnBlast(P, kLargeBlast);
    SpawnFlyingPieces(P, false);
    float fDistance = 0.0f;
    // The shockwave covers the whole screen, so it is kept for blasts near the camera target whose
    // point is in view. The medium explosion tests the view but has no distance limit.
    if (BlastDistanceToCameraTarget(P, fDistance) && fDistance <= kBlastShockwaveReach && BlastInView(P))
        SpawnBlastShockwave(P);
}

void SpawnMediumExplosionFx(const float* P)
{
    if (IsUnderWaterAt(SVec3(P[0], P[1], P[2])))
    {
        SpawnImpactBurst(P);
        return;
    }
    BlastRumble(P, 0.6f);
    SpawnBlast(P, kMediumBlast);
    SpawnFlyingPieces(P, true);
    if (BlastInView(P))
        SpawnBlastShockwave(P);
}

// Has no flying pieces and no shockwave, and plays its own sound, unlike the large and medium
// explosions above. The under-water branch returns before that sound.
void SpawnDebrisExplosionFx(const float* P)
{
    if (IsUnderWaterAt(SVec3(P[0], P[1], P[2])))
    {
        SpawnImpactBurst(P);
        return;
    }
    BlastRumble(P, 0.4f);
    SpawnBlast(P, kDebrisBlast);
    PlaySound3D(kBlastSoundStrong, nullptr, 1.0f, 1.0f, P, kDebrisExplosionSoundMinDistance,
                kDebrisExplosionSoundAttenuation);
}

void FxLightParticleUpdate(SFxParticle* p)
{
    SFxLightEntry* pEntry = FxPayload<SLightTimer>(p)->pEntry;
    if (!(p->m_fAge > 0.0f) || !pEntry || !pEntry->m_pLight)
        return;
    const float r = p->m_fAgeRatio;
    // Up over the first 20 % of the life, full to 65 %, then down: with the 0.75 s set at spawn it
    // is full from 0.15 s to about 0.49 s, and a ratio of 0.825 gives 0.5.
    pEntry->m_pLight->SetIntensity(r < 0.2f ? r / 0.2f : r > 0.65f ? (1.0f - r) / 0.35f : 1.0f);
}

void FxLightParticleEnd(SFxParticle* p)
{
    // A reference into the payload, so the assignment at the end clears the record itself and a
    // second call would release nothing. The light is darkened before it goes back to the pool,
    // where it can be taken for another effect.
    SFxLightEntry*& pEntry = FxPayload<SLightTimer>(p)->pEntry;
    if (pEntry && pEntry->m_pLight)
        pEntry->m_pLight->SetIntensity(0.0f);
    if (pEntry)
        CFxLightPool::Release(pEntry);
    pEntry = nullptr;
}

// Moves the piece under gravity and lays smoke puffs along its path at fixed distances, not at
// fixed times, so the trail is equally dense at any frame rate.
void DebrisUpdate(SFxParticle* p)
{
    if (!(p->m_fAge > 0.0f))
        return;
    SBlastDebris* d = FxPayload<SBlastDebris>(p);
    const float dt = BlastDeltaTime();
    d->vVelocity[1] -= 1000.0f * dt;
    for (int k = 0; k < 3; ++k)
        d->vPos[k] += d->vVelocity[k] * dt;
    float T[3] = {d->vPos[0] - d->vTrail[0], d->vPos[1] - d->vTrail[1], d->vPos[2] - d->vTrail[2]};
    float fDistance = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
    if (!(fDistance > kBlastDebrisTrailStep))
        return;
    for (float& t : T)
        t = t / fDistance * kBlastDebrisTrailStep;
    const float r = p->m_fAgeRatio;
    // A gap of 130 places puffs at 40, 80 and 120 and leaves 10, which stay in the distance
    // between vTrail and vPos for a later frame.
    while (fDistance > kBlastDebrisTrailStep)
    {
        for (int k = 0; k < 3; ++k)
            d->vTrail[k] += T[k];
        // Taken off before the allocation, so the loop ends even when the pool is full and the
        // skipped puffs aren't made up later.
        fDistance -= kBlastDebrisTrailStep;
        CFxParticles* pPool = BlastPool();
        SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
        if (!s)
            continue;
        s->m_nTransparency = 4;
        s->m_nTexture = kBlastSmokeTexture;
        s->m_nUVMode = 0;
        s->m_nAngle = RandomInt(512);
        BlastGrey(s, 80, 50);
        s->m_fSize = 50.0f;
        std::memcpy(s->m_vPos, d->vTrail, sizeof(s->m_vPos));
        // Puffs dropped early in the flight are larger but go sooner: at r = 0 the life is 0.3 to
        // 0.7 s and the scale 2, at r = 1 they are 0.6 to 1 s and 0.8.
        s->m_fLife = RandomFloat() * 0.4f + 0.6f - (1.0f - r) * 0.3f;
        FxPayload<SBlastSmokeScale>(s)->fScale = 2.0f - 1.2f * r;
        s->m_pfnUpdate = &DebrisTrailSmokeUpdate;
    }
}

void DebrisTrailSmokeUpdate(SFxSprite* s)
{
    const float r = s->m_fAgeRatio;
    // The two ramps multiply to a peak alpha of 200: r = 0.05 gives 100 while fading in and r =
    // 0.65 gives 100 while fading out. This replaces the alpha of 50 set at spawn.
    const float a = r > 0.3f ? (1.0f - r) / 0.7f : 1.0f;
    s->m_Color[3] = uint8_t(int32_t(200.0f * (r < 0.1f ? r * a / 0.1f : a)));
    s->m_fSize = (r * 100.0f + 50.0f) * FxPayload<SBlastSmokeScale>(s)->fScale;
}

void ExplosionFlameUpdate(SFxSprite* s)
{
    // Fades from 100 to 0, with blue at half for a warm tint: r = 0.25 gives 75, 75, 37 and alpha
    // 75.
    const int32_t c = s->m_fAge > 0.0f ? int32_t((1.0f - s->m_fAgeRatio) * 100.0f) : 0;
    s->m_Color[0] = s->m_Color[1] = s->m_Color[3] = uint8_t(c);
    s->m_Color[2] = uint8_t(c / 2);
    s->m_fSize += 600.0f * BlastDeltaTime();
}

void ExplosionFlameUpdateBright(SFxSprite* s)
{
    // The same fade as ExplosionFlameUpdate from twice the brightness, chosen through
    // bBrightFlames.
    const int32_t c = s->m_fAge > 0.0f ? int32_t((1.0f - s->m_fAgeRatio) * 200.0f) : 0;
    s->m_Color[0] = s->m_Color[1] = s->m_Color[3] = uint8_t(c);
    s->m_Color[2] = uint8_t(c / 2);
    s->m_fSize += 600.0f * BlastDeltaTime();
}

// Unlike the explosions above, this tests neither for water nor for whether P is in view, and
// makes no players rumble; a caller that cares has to decide beforehand.
void SpawnExplosionFlashFx(const float* P)
{
    SpawnBlast(P, kFlashBlast);
    SpawnBlastShockwave(P);
}

void SpawnSmokingDebris(const float* P, const float* pVelocity3, float fSize, float fLife)
{
    CFxParticles* pPool = BlastPool();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    SSmokingDebris* d = FxPayload<SSmokingDebris>(p);
    std::memcpy(d->vPos, P, sizeof(d->vPos));
    std::memcpy(d->vVelocity, pVelocity3, sizeof(d->vVelocity));
    // Zero makes the first update drop smoke and fire at once.
    d->fEmitTimer = 0.0f;
    d->fSize = fSize;
    // A life of zero or less asks for a random one.
    p->m_fLife = fLife > 0.0f ? fLife : RandomFloat() * 0.5f + 1.25f;
    p->m_pfnUpdate = &SmokingDebrisUpdate;
}

void SmokingDebrisUpdate(SFxParticle* p)
{
    SSmokingDebris* d = FxPayload<SSmokingDebris>(p);
    const float dt = BlastDeltaTime();
    d->vVelocity[1] -= 1100.0f * dt;
    for (int k = 0; k < 3; ++k)
        d->vPos[k] += d->vVelocity[k] * dt;
    d->fEmitTimer -= dt;
    if (d->fEmitTimer > 0.0f)
        return;
    // Added and not assigned, so the overshoot counts toward the next drop: -0.01 becomes 0.04. At
    // most one drop is made in a frame, however long the frame was.
    d->fEmitTimer += 0.05f;
    DropDebrisSmokeAndFire(d->vPos, d->fSize);
}

// Drops a short-lived flame sprite and a longer-lived smoke sprite at the same point. They are
// allocated separately, so one can appear without the other. Both the flying pieces and the pieces
// riding a bone use this.
void DropDebrisSmokeAndFire(const float* pAt3, float fSize)
{
    CFxParticles* pPool = BlastPool();
    if (SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr)
    {
        s->m_fLife = 0.4f;
        s->m_pfnUpdate = &DebrisSmokePuffUpdate;
        s->m_nTransparency = 5;
        s->m_nTexture = kBlastFlameTexture;
        s->m_nUVMode = 0;
        s->m_fSize = fSize * 100.0f;
        s->m_nAngle = RandomInt(512);
        BlastGrey(s, 0, 0);
        std::memcpy(s->m_vPos, pAt3, sizeof(s->m_vPos));
        FxPayload<SBlastSmokeScale>(s)->fScale = fSize;
    }
    if (SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr)
    {
        s->m_fLife = 0.7f;
        s->m_nTransparency = 4;
        s->m_nTexture = kBlastSmokeTexture;
        s->m_nUVMode = 0;
        s->m_pfnUpdate = &DebrisFireUpdate;
        s->m_fSize = fSize * 100.0f;
        s->m_nAngle = RandomInt(512);
        // One random value serves as grey and as starting alpha; DebrisFireUpdate then drives the
        // alpha and leaves the grey.
        const int32_t g = RandomRange(60, 100);
        BlastGrey(s, g, g);
        std::memcpy(s->m_vPos, pAt3, sizeof(s->m_vPos));
        FxPayload<SBlastSmokeScale>(s)->fScale = fSize;
    }
}

// Drives the sprite that has the flame texture, whatever the name suggests. It fades from 200 to 0
// with blue at half and steps through the texture ids as it ages: r = 0.5 shows 0x1003d + 3.
void DebrisSmokePuffUpdate(SFxSprite* s)
{
    const float r = s->m_fAgeRatio;
    const int32_t c = s->m_fAge > 0.0f ? int32_t((1.0f - r) * 200.0f) : 0;
    s->m_Color[0] = s->m_Color[1] = s->m_Color[3] = uint8_t(c);
    s->m_Color[2] = uint8_t(c / 2);
    s->m_fSize += 600.0f * BlastDeltaTime();
    s->m_nTexture = kBlastFlameTexture + int32_t(7.0f * r); // eight frames
}

// Drives the sprite that has the smoke texture. The alpha is a triangle over the life: about 127
// at a quarter, 255 halfway, and back to 0 at the end.
void DebrisFireUpdate(SFxSprite* s)
{
    s->m_Color[3] = uint8_t(int32_t((1.0f - std::fabs(s->m_fAgeRatio - 0.5f) * 2.0f) * 255.0f));
    s->m_fSize += 200.0f * BlastDeltaTime() * FxPayload<SBlastSmokeScale>(s)->fScale;
}

void SpawnExplosionWithDebris(const float* P)
{
    SpawnExplosionFlashFx(P);
    SpawnExplosionBurst(P);
    for (int32_t i = 0; i < 10; ++i)
    {
        float d[3] = {2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f};
        BlastNormalise(d);
        // Folds the lower half of the sphere onto the upper one, so that no piece starts below P
        // or is thrown downwards.
        d[1] = std::fabs(d[1]); // upward or level
        const float fReach = 15.0f + 135.0f * RandomFloat();
        const float fSpeed = 500.0f + 1000.0f * RandomFloat();
        const float aStart[3] = {P[0] + d[0] * fReach, P[1] + d[1] * fReach, P[2] + d[2] * fReach};
        const float aVelocity[3] = {d[0] * fSpeed, d[1] * fSpeed, d[2] * fSpeed};
        // Start and velocity share the direction d, so a piece leaves the blast from 15 to 150
        // units out and flies straight away from it before gravity bends its path.
        SpawnSmokingDebris(aStart, aVelocity, 1.0f, -1.0f);
        SpawnHeatHazeDebris(aStart, aVelocity, 1.0f, -1.0f);
    }
}

void SpawnHeatHazeDebris(const float* P, const float* pVelocity3, float fSize, float fLife)
{
    CFxParticles* pPool = BlastPool();
    SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr;
    if (!s)
        return;
    SHeatHazeDebris* d = FxPayload<SHeatHazeDebris>(s);
    std::memcpy(d->vVelocity, pVelocity3, sizeof(d->vVelocity));
    std::memcpy(d->vPos, P, sizeof(d->vPos));
    std::memcpy(s->m_vPos, P, sizeof(s->m_vPos));
    d->fCleared = 0.0f;
    d->fScale = fSize;
    s->m_nTexture = kBlastHeatHazeTexture;
    s->m_nUVMode = 0;
    s->m_nBlendMode = kBlastHeatHazeBlendDrawn;
    s->m_fSize = fSize * 400.0f;
    BlastGrey(s, 0, 0);
    s->m_nTransparency = 4;
    s->m_fLife = fLife > 0.0f ? fLife : RandomFloat() * 0.75f + 0.75f;
    s->m_pfnUpdate = &HeatHazeDebrisUpdate;
}

void HeatHazeDebrisUpdate(SFxSprite* s)
{
    SHeatHazeDebris* d = FxPayload<SHeatHazeDebris>(s);
    const float dt = BlastDeltaTime();
    d->vVelocity[1] -= 1100.0f * dt;
    for (int k = 0; k < 3; ++k)
        d->vPos[k] += d->vVelocity[k] * dt;
    // Drawn 200 units in front of its point, toward the camera, so that it distorts what lies behind it.
    float vCamera[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, vCamera);
    float vToward[3] = {vCamera[0] - d->vPos[0], vCamera[1] - d->vPos[1], vCamera[2] - d->vPos[2]};
    BlastNormalise(vToward);
    for (int k = 0; k < 3; ++k)
        s->m_vPos[k] = d->vPos[k] + vToward[k] * kBlastHeatHazeTowardCamera;
    // The sprite is drawn in two ways each frame. Here it gets the colour, texture and blend for a
    // draw of its own; after that draw the colour and blend are set to what the pool's later draw
    // uses. The order matters, because both draws read the same fields.
    const float m = BlastHazeFade(s->m_fAgeRatio);
    BlastGrey(s, 0, int32_t(m * 60.0f));
    s->m_nTexture = kBlastHeatHazeTexture;
    s->m_nBlendMode = kBlastHeatHazeBlendDrawn;
    CFxParticleDesc::Draw(s, 0);
    s->m_Color[0] = s->m_Color[1] = 127;
    s->m_Color[2] = 0;
    s->m_nBlendMode = kBlastHeatHazeBlendPool;
}

namespace
{
// Bone b's world position when the instance's skeleton was posed in this render frame.
bool CurrentBonePosition(const CMorvaInstance* pInstance, int32_t nBone, float* pOut3)
{
    // The frame test rejects matrices left from an earlier frame, so an instance that wasn't posed
    // this frame gives no position. The index test keeps the read below inside the matrix array.
    if (!pInstance || !g_pRasterizer || pInstance->m_nBuildFrame != g_pRasterizer->m_nFrameCounter ||
        !pInstance->m_pBoneMatrices || nBone < 0 || nBone >= pInstance->m_nMatrixCount)
        return false;
    // A bone takes 12 floats: bone 2 starts at float 24 and its translation is in floats 27, 31
    // and 35.
    const float* m = pInstance->m_pBoneMatrices + size_t(nBone) * 12; // rows; translation in the 4th column
    pOut3[0] = m[3], pOut3[1] = m[7], pOut3[2] = m[11];
    return true;
}

// The point moved fDistance toward camera slot 0.
void TowardCamera(const float* P, float fDistance, float* pOut3)
{
    float vCamera[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, vCamera);
    float v[3] = {vCamera[0] - P[0], vCamera[1] - P[1], vCamera[2] - P[2]};
    BlastNormalise(v);
    for (int k = 0; k < 3; ++k)
        pOut3[k] = P[k] + v[k] * fDistance;
}
} // namespace

void CFxParticles::SpawnAttached(CMorvaInstance* pInstance, int32_t nBone, float fSize)
{
    SFxParticle* p = pInstance ? AllocParticle() : nullptr;
    if (!p)
        return;
    SAttachedSmoke* d = FxPayload<SAttachedSmoke>(p);
    // The raw pointer is kept and read at each update, so ForgetAttachedEffects has to be called
    // before the instance is destroyed.
    d->pInstance = pInstance;
    d->nBone = nBone;
    d->fEmitTimer = 0.0f;
    d->fSize = fSize;
    p->m_fLife = RandomFloat() * 0.5f + 1.25f;
    p->m_pfnUpdate = &AttachedSmokeUpdate;
}

void AttachedSmokeUpdate(SFxParticle* p)
{
    SAttachedSmoke* d = FxPayload<SAttachedSmoke>(p);
    float vAt[3];
    // While the bone has no current position the emission timer stands still, so no drops pile up,
    // but the test doesn't extend the life of the record.
    if (!CurrentBonePosition(d->pInstance, d->nBone, vAt))
        return;
    d->fEmitTimer -= BlastDeltaTime();
    if (d->fEmitTimer > 0.0f)
        return;
    d->fEmitTimer += 0.05f;
    DropDebrisSmokeAndFire(vAt, d->fSize);
}

void SpawnAttachedHeatHaze(CMorvaInstance* pInstance, int32_t nBone, float fSize)
{
    CFxParticles* pPool = BlastPool();
    SFxSprite* s = pPool && pInstance ? pPool->AllocSprite() : nullptr;
    if (!s)
        return;
    SAttachedHeatHaze* d = FxPayload<SAttachedHeatHaze>(s);
    d->pInstance = pInstance;
    d->nBone = nBone;
    d->fCleared = 0.0f;
    d->fScale = fSize;
    s->m_fLife = RandomFloat() * 0.5f + 0.5f;
    s->m_nBlendMode = kBlastHeatHazeBlendPool;
    s->m_fSize = fSize * 400.0f;
    s->m_Color[0] = s->m_Color[1] = 64;
    s->m_Color[2] = 110;
    // Transparent from the start, which is also the alpha that AttachedHeatHazeUpdate puts back
    // after its own draw.
    s->m_Color[3] = 0;
    s->m_nUVMode = 0;
    s->m_nTransparency = 4;
    s->m_nTexture = kBlastHeatHazeTexture;
    s->m_pfnUpdate = &AttachedHeatHazeUpdate;
}

void AttachedHeatHazeUpdate(SFxSprite* s)
{
    SAttachedHeatHaze* d = FxPayload<SAttachedHeatHaze>(s);
    float vBone[3];
    if (!CurrentBonePosition(d->pInstance, d->nBone, vBone))
    {
        // Without a current bone the sprite still has its last position, so it is made transparent
        // and not drawn here.
        s->m_Color[3] = 0;
        return;
    }
    TowardCamera(vBone, kBlastHeatHazeTowardCamera, s->m_vPos);
    // The draw below borrows the sprite's colour, transparency and blend. All three are put back
    // afterwards, because the pool draws the same record with its own values.
    const uint8_t aKept[4] = {s->m_Color[0], s->m_Color[1], s->m_Color[2], s->m_Color[3]};
    const float m = BlastHazeFade(s->m_fAgeRatio);
    s->m_nTexture = kBlastHeatHazeTexture;
    s->m_nTransparency = 5;
    s->m_nBlendMode = kBlastAttachedHazeBlendDrawn;
    BlastGrey(s, 0, int32_t(m * 50.0f));
    CFxParticleDesc::Draw(s, 0);
    std::memcpy(s->m_Color, aKept, sizeof(aKept));
    s->m_nTransparency = 4;
    s->m_nBlendMode = kBlastHeatHazeBlendPool;
}

// Cuts the ties of the attached smoke and hot air to an instance that is going away. Records are
// merely marked with a life of 0 and not removed here, so the indices stay valid during the loops.
// The pointer is cleared as well, so an update that still runs finds null and does nothing.
void ForgetAttachedEffects(const CMorvaInstance* pInstance)
{
    CFxParticles* pPool = pInstance ? CFxParticles::GetCurrent() : nullptr;
    if (!pPool)
        return;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        SFxParticle* p = pPool->GetParticle(i);
        // The update function tells what kind of payload a record holds, so it has to be compared
        // first; reading another effect's payload as SAttachedSmoke would give a meaningless
        // pointer.
        if (p->m_pfnUpdate == &AttachedSmokeUpdate && FxPayload<SAttachedSmoke>(p)->pInstance == pInstance)
        {
            FxPayload<SAttachedSmoke>(p)->pInstance = nullptr;
            p->m_fLife = 0.0f;
        }
    }
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        SFxSprite* s = pPool->GetSprite(i);
        if (s->m_pfnUpdate == &AttachedHeatHazeUpdate && FxPayload<SAttachedHeatHaze>(s)->pInstance == pInstance)
        {
            FxPayload<SAttachedHeatHaze>(s)->pInstance = nullptr;
            s->m_Color[3] = 0;
            s->m_fLife = 0.0f;
        }
    }
}

void ExplosionFlashSpriteUpdate(SFxSprite* s)
{
    // There is no fade: the flash stays at 100 from its first positive age to the end of its life.
    if (s->m_fAge > 0.0f)
        BlastGrey(s, 100, 100);
}

void FireStreakUpdate(SFxParticle* p)
{
    if (!(p->m_fAge > 0.0f))
        return;
    SBlastStreak* s = FxPayload<SBlastStreak>(p);
    const float dt = BlastDeltaTime();
    // No gravity here, so a streak keeps its direction and speed for its whole short life.
    for (int k = 0; k < 3; ++k)
        s->vPos[k] += s->vVelocity[k] * dt;
    float D[3] = {s->vVelocity[0], s->vVelocity[1], s->vVelocity[2]};
    BlastNormalise(D);
    const float r = p->m_fAgeRatio;
    // Holds 128 for the first half, then falls: r = 0.75 gives 64. Both branches give 128 at r =
    // 0.5.
    DrawFireStreak(s->vPos, D, s->fScale, uint8_t(r > 0.5f ? int32_t((1.0f - r) * 256.0f) : 128));
}

void ExplosionShockwaveUpdate(SFxParticle* p)
{
    const float* P = FxPayload<SBlastShockwave>(p)->vPos;
    // The fade drives the blue byte alone, while red and green stay at 0x40: r = 0.15 gives 55, so
    // the colour is 0xFF404037. The conversion goes through a signed integer because a negative
    // float can't be converted to an unsigned one with a defined result.
    const uint32_t nBlue = uint32_t(int32_t(BlastHazeFade(p->m_fAgeRatio) * 110.0f)) & 0xFFu;
    const uint32_t nWave = 0xFF404000u | nBlue;
    // The whole screen, sorted far in front of the camera.
    const SFxScreenCorner aWave[4] = {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nWave},
                                      {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, nWave},
                                      {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, nWave},
                                      {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, nWave}};
    if (DrawCommand* pWave =
            DrawScreenQuad(aWave, kBlastShockwaveTexture, 0, e_DrawLayerDeform, kBlastShockwaveWholeScreen, 0))
    {
        float C[3] = {0.0f, 0.0f, 0.0f}, O[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        CKelvarCamera::GetPosition(0, C);
        CKelvarCamera::GetCameraMatrix(0, O);
        // The quad's corners are screen fractions and hold no depth, so the command gets a point
        // 5000 units along the view axis to sort by.
        pWave->m_fX = C[0] + O[6] * kBlastShockwaveDepth;
        pWave->m_fY = C[1] + O[7] * kBlastShockwaveDepth;
        pWave->m_fZ = C[2] + O[8] * kBlastShockwaveDepth;
    }
    // The glow above the blast: a 30 x 30 sprite of the menus' design space with its upper-left corner on
    // the point's projection, drawn with the sprite transparency (6) of layer 25.
    const float G[3] = {P[0], P[1] + kBlastShockwaveGlowRise, P[2]};
    float uv[2];
    // Leaves out the glow alone when its point is behind the camera; the wave above has already
    // been submitted.
    if (!BlastProjectOnView(G, uv))
        return;
    const float w = kBlastShockwaveGlowSize / kBlastDesignWidth;
    // Dividing by the height that matches the display's shape keeps the glow square: on 1280 x
    // 1024 it is 30 / 1920 * 1280 = 20 pixels wide and 30 / 1536 * 1024 = 20 high.
    const float h = kBlastShockwaveGlowSize / BlastDesignDisplayHeight();
    constexpr uint32_t kGlow = 0xFF404000u;
    const SFxScreenCorner aGlow[4] = {{uv[0], uv[1], 0.0f, 0.0f, 0.0f, kGlow},
                                      {uv[0] + w, uv[1], 0.0f, 1.0f, 0.0f, kGlow},
                                      {uv[0] + w, uv[1] + h, 0.0f, 1.0f, 1.0f, kGlow},
                                      {uv[0], uv[1] + h, 0.0f, 0.0f, 1.0f, kGlow}};
    if (DrawCommand* pGlow =
            DrawScreenQuad(aGlow, kBlastShockwaveGlowTexture, 1, e_DrawLayerDeform, kBlastShockwaveWholeScreen, 0))
        pGlow->m_fX = P[0], pGlow->m_fY = P[1], pGlow->m_fZ = P[2];
}

// The point and direction are copied, but pStop is kept as a pointer and read at each update, so
// the flag has to outlive the jet. A null pStop is allowed and leaves the jet running for its full
// life. D should have length 1, since the speeds are multiples of it.
void SpawnGasJetFire(const float* P, const float* D, const int32_t* pStop)
{
    CFxParticles* pPool = BlastPool();
    SFxParticle* p = pPool && P && D ? pPool->AllocParticle() : nullptr;
    if (!p)
        return;
    SGasJet* j = FxPayload<SGasJet>(p);
    std::memcpy(j->vPos, P, sizeof(j->vPos));
    std::memcpy(j->vDirection, D, sizeof(j->vDirection));
    j->pStop = pStop;
    j->fSparkTimer = 0.0f;
    j->fSmokeTimer = 0.0f;
    p->m_fLife = kGasJetLife;
    p->m_pfnUpdate = &GasJetUpdate;
    p->m_pfnDeath = nullptr;
}

void GasJetUpdate(SFxParticle* p)
{
    SGasJet* j = FxPayload<SGasJet>(p);
    const float dt = BlastDeltaTime();
    CFxParticles* pPool = BlastPool();
    const float* D = j->vDirection;
    j->fSparkTimer -= dt;
    if (j->fSparkTimer <= 0.0f)
    {
        // The period is added to what is left, so the average rate holds although frames don't
        // fall on exact multiples. The timer moves on even when the pool has no sprite to give.
        j->fSparkTimer += kGasJetSparkPeriod;
        if (SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr)
        {
            s->m_fLife = 0.17f;
            s->m_nTexture = kGasJetSparkTexture;
            s->m_nAngle = RandomInt(512);
            s->m_nTransparency = 5;
            s->m_nUVMode = 0;
            s->m_Color[3] = 120;
            std::memcpy(s->m_vPos, j->vPos, sizeof(s->m_vPos));
            s->m_fSize = 20.0f;
            SGasJetSpark* k = FxPayload<SGasJetSpark>(s);
            for (int i = 0; i < 3; ++i)
                k->vVelocity[i] = D[i] * kGasJetSpeed;
            k->fSpin = RandomFloat() * 512.0f;
            s->m_pfnUpdate = &GasJetSparkUpdate;
            s->m_pfnDeath = nullptr;
        }
    }
    j->fSmokeTimer -= dt;
    if (j->fSmokeTimer <= 0.0f)
    {
        j->fSmokeTimer += kGasJetSmokePeriod;
        if (SFxSprite* s = pPool ? pPool->AllocSprite() : nullptr)
        {
            s->m_fLife = 1.5f;
            s->m_nTexture = kGasJetSmokeTexture;
            s->m_nAngle = RandomInt(512);
            s->m_nTransparency = 4;
            s->m_nUVMode = 0;
            BlastGrey(s, RandomRange(10, 60), 120);
            std::memcpy(s->m_vPos, j->vPos, sizeof(s->m_vPos));
            s->m_fSize = 40.0f;
            SGasJetSmoke* k = FxPayload<SGasJetSmoke>(s);
            // From 350 to 650 units a second, so the puffs spread out along the jet.
            const float fSpeed = (RandomFloat() * 0.6f + 0.7f) * kGasJetSpeed;
            for (int i = 0; i < 3; ++i)
                k->vVelocity[i] = D[i] * fSpeed;
            // Slows the puff along the ground and lifts it by 150 to 250: with D along x and a
            // speed of 500 the forward motion stops after 1.25 s of the 1.5 s life, and the puff
            // then drifts back a little. The vertical part of the jet isn't slowed.
            k->vAcceleration[0] = D[0] * -400.0f;
            k->vAcceleration[1] = RandomFloat() * 100.0f + 150.0f;
            k->vAcceleration[2] = D[2] * -400.0f;
            k->fSpin = RandomFloat() * 512.0f;
            s->m_pfnUpdate = &GasJetSmokeUpdate;
            s->m_pfnDeath = nullptr;
        }
    }
    // Tested after the emission, so the frame that sees the flag can still add a spark and a puff.
    // Sprites already released live out their own lives.
    if (j->pStop && *j->pStop != 0)
        p->m_fLife = 0.0f;
}

void GasJetSparkUpdate(SFxSprite* s)
{
    SGasJetSpark* k = FxPayload<SGasJetSpark>(s);
    const float dt = BlastDeltaTime();
    for (int i = 0; i < 3; ++i)
        s->m_vPos[i] += k->vVelocity[i] * dt;
    s->m_fSize += 150.0f * dt;
    // Fades the colour from 200 to 0 and leaves the alpha at the 120 set at spawn; the size grows
    // from 20 to about 45 in the 0.17 s life.
    const int32_t g = int32_t((1.0f - s->m_fAgeRatio) * 200.0f);
    s->m_Color[0] = s->m_Color[1] = s->m_Color[2] = uint8_t(std::clamp(g, 0, 255));
    // The angle is summed as a float because a frame's share is seldom whole: at 60 frames a
    // second it is 8.53, and adding whole numbers would lose the fraction each time.
    k->fSpin += 512.0f * dt;
    s->m_nAngle = int32_t(k->fSpin);
}

void GasJetSmokeUpdate(SFxSprite* s)
{
    SGasJetSmoke* k = FxPayload<SGasJetSmoke>(s);
    const float dt = BlastDeltaTime();
    for (int i = 0; i < 3; ++i)
    {
        k->vVelocity[i] += k->vAcceleration[i] * dt;
        s->m_vPos[i] += k->vVelocity[i] * dt;
    }
    s->m_fSize += 100.0f * dt;
    const float r = s->m_fAgeRatio;
    // Steady at 160 for the first half, then down to 0: r = 0.75 gives 80. Both branches meet at
    // 160, so there is no visible step.
    s->m_Color[3] = uint8_t(r < 0.5f ? 160 : std::clamp(int32_t((1.0f - r) * 320.0f), 0, 255));
    k->fSpin += 512.0f * dt;
    s->m_nAngle = int32_t(k->fSpin);
}

// Hands the level objects these effects as function pointers, so that their blast and gas code can
// start them through the two tables without calling this file's functions by name.
void InstallBlastEffects()
{
    SBlastEffects effects;
    effects.pfnWaterLevelAt = &BlastWaterLevelAt;
    effects.pfnExplosion = &BlastExplosion;
    effects.pfnWaterSplash = &BlastWaterSplash;
    SetBlastEffects(effects);
    // The gas containers: a jet for each blast one survives, and its own explosion (the large one, which
    // under water becomes the water's impact).
    SGasEffects gas;
    gas.pfnGasJet = &SpawnGasJetFire;
    gas.pfnExplosion = &SpawnLargeExplosionFx;
    SetGasEffects(gas);
}
