// The barrel fire's frame (sound, flame, sparks, heat haze, glow, light) and the pool of barrel fires.
#include "game/fx/fire/FxBarrelFire.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GameSounds.h"

#include <cmath>

namespace
{
// Runs a barrel fire frame by frame: Update first matches the crackle to the listener's distance,
// then, if view 0 sees the fire, draws the flame, releases sprites on three countdowns and drives
// one flickering light. Released sprites carry their own state and update function, so they do not
// refer back to the fire. The light is borrowed from the FX light pool, and the generation stored
// with it decides whether the pointer may still be used. The fires lent to borrowers sit in a
// fixed array that must be created before AcquireFireBarrel can hand one out.
constexpr float kBarrelTwoPi = 6.28f;
constexpr float kBarrelLightColour[3] = {1.0f, 0.8f, 0.4f};
constexpr float kBarrelLightRange = 500.0f;
constexpr float kBarrelLightSecondRange = 300.0f;
constexpr float kBarrelLightIntensity = 1.5f;
constexpr float kBarrelNightRampInside = 2.0f; // hours
constexpr float kBarrelNightRampFactor = 1.0f;

// Payload of the spark and haze sprites. The haze sprites are updated by FireHazeSpriteUpdate,
// which reads its own one-float payload from the same bytes, so the phase must stay a float at the
// start of this struct.
struct SBarrelSpin
{
    float fPhase; // 512ths of a turn
};
// Payload of a glow. The anchor is the glow's true position; the sprite's own position is worked
// out from it again each frame.
struct SBarrelGlow
{
    float fPhase;
    float vAnchor[3];
};

float BarrelUniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

// Zero while the game is paused, which freezes the countdowns, the flicker and the sprites' motion
// together.
float BarrelDeltaTime()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

// The camera position the fire's sound distance is measured from: the game session's camera focus, camera
// slot 0 without one.
void BarrelListener(float* pOut3)
{
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetCamera())
        pSession->GetCamera()->GetFocusPosition(pOut3);
    else
        CKelvarCamera::GetPosition(0, pOut3);
}

// Null without a current particle pool or when the pool gives no sprite; callers then skip that
// spawn.
SFxSprite* BarrelSprite()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    return pPool ? pPool->AllocSprite() : nullptr;
}

void BarrelSpin(SFxSprite* p, float& fPhase)
{
    // 0.3 turn a second, or 153.6 steps. At 60 frames a second that is 2.56 steps a frame, so the
    // running sum stays a float: adding up the truncated angle instead would lose the fraction
    // each frame.
    fPhase += BarrelDeltaTime() * 512.0f * 0.3f;
    p->m_nAngle = int32_t(fPhase);
}

// Moves a point fDistance along the line to camera 0. When the camera sits exactly on the point
// the direction stays zero and the point is returned unmoved, which avoids a division by zero.
void BarrelTowardCamera(const float* pFrom, float fDistance, float* pOut)
{
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    float v[3] = {aCamera[0] - pFrom[0], aCamera[1] - pFrom[1], aCamera[2] - pFrom[2]};
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
    for (int i = 0; i < 3; ++i)
        pOut[i] = pFrom[i] + fDistance * v[i];
}

// A slot's object stays allocated from CreateFireBarrelPool to FreeFireBarrelPool; m_bFree alone
// tells whether it is lent out.
std::unique_ptr<CFX_BarrelFire> s_apBarrels[kFireBarrelPoolSize]; // main thread; the level's pool
bool s_bBarrelPool = false;
uint32_t s_nBarrelGeneration = 0;
} // namespace

CFX_BarrelFire::CFX_BarrelFire() = default;

// Release is safe to run twice: the first call clears the sound handle and the light pointer, so a
// fire already released passes through here with nothing to do.
CFX_BarrelFire::~CFX_BarrelFire()
{
    Release();
}

// The copy is a fresh fire that takes nothing from this one, not even the position, so two fires
// never hold the same light or sound handle.
std::unique_ptr<CFX_BaseEditor> CFX_BarrelFire::Clone() const
{
    return std::make_unique<CFX_BarrelFire>();
}

// Keeps the light position in step with the fire: a fire at height 10 has its light at 210. The
// same raised point is the centre of the visibility test in Update.
void CFX_BarrelFire::SetPosition(const SVec3& vPosition)
{
    m_vPosition = vPosition;
    m_aLightPosition[0] = vPosition.x, m_aLightPosition[1] = vPosition.y + kLightRaise;
    m_aLightPosition[2] = vPosition.z, m_aLightPosition[3] = 1.0f;
}

const SFxLightEntry* CFX_BarrelFire::GetLight() const
{
    return m_nLightGeneration == CFxLightPool::GetGeneration() ? m_pLight : nullptr;
}

// Hands the light back only to the pool it came from. After that pool has been replaced the
// pointer is merely dropped, since releasing it would pass the new pool an entry it never lent.
void CFX_BarrelFire::GiveLightBack()
{
    if (m_pLight && m_nLightGeneration == CFxLightPool::GetGeneration())
        CFxLightPool::Release(m_pLight);
    m_pLight = nullptr;
}

void CFX_BarrelFire::Release()
{
    GiveLightBack();
    if (m_nSound)
        StopSound(m_nSound, 0.0f);
    m_nSound = 0;
}

// Takes the audible distance from the playing sound instance, squared so that Update can compare
// it without a root. When no instance is found the earlier value stays, which for a new fire is
// 100, that is 10 units.
void CFX_BarrelFire::StartSound()
{
    const float P[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    m_nSound = PlaySound3D(kSound, nullptr, 1.0f, 1.0f, P, kSoundMinDistance, kSoundAttenuation);
    if (!m_nSound || !g_pSoundManager)
        return;
    if (const SoundInstance* pSound = g_pSoundManager->FromHandle(m_nSound))
        m_fSoundDistanceSquared = pSound->m_fAudibleRadius * pSound->m_fAudibleRadius;
}

void CFX_BarrelFire::Update(float /*fSeconds*/)
{
    const float dt = BarrelDeltaTime(); // the effect delta time: 0 while the game is paused
    const float x = m_vPosition.x, y = m_vPosition.y, z = m_vPosition.z;
    if (m_bFirstUpdate)
    {
        // The set-up waits for the first update because the position is given after construction,
        // and the underground test, the light position and the sound all need it.
        m_bFirstUpdate = 0;
        // A random start keeps neighbouring barrels from showing the same flame frame.
        m_fFlameTime = BarrelUniform(0.0f, 2.8f);
        // Far beyond the period, so the first UpdateLight that holds a light rolls a flicker
        // target at once. The previous target is 0 then, so the light grows from dark instead of
        // popping in.
        m_fFlickerTime = 1000.0f;
        m_fFlickerPeriod = 0.1f;
        m_fLightLevel = 0.0f;
        m_fSparkTimer = m_fHazeTimer = m_fGlowTimer = 0.0f;
        m_fPreviousFlicker = m_fNextFlicker = 0.0f;
        SetPosition(m_vPosition);
        m_bUnderground = IsUndergroundAt(&m_vPosition) ? 1 : 0;
        StartSound();
    }

    // The crackle only within its audible distance.
    float aListener[3];
    BarrelListener(aListener);
    const float dx = x - aListener[0], dy = y - aListener[1], dz = z - aListener[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Comes before the visibility test, so a fire behind the camera is still heard. Stopping
    // clears the handle, and that is what lets the other branch start the crackle again when the
    // listener returns.
    if (m_nSound && d2 > m_fSoundDistanceSquared)
    {
        StopSound(m_nSound, 0.0f);
        m_nSound = 0;
    }
    else if (!m_nSound && d2 < m_fSoundDistanceSquared)
        StartSound();

    // Out of view the light goes back for other effects to use. The countdowns below are not
    // reached either, so a fire that comes back into view does not release a burst of overdue
    // sprites.
    if (!ViewTestSphere(m_aLightPosition, kViewRadius, 0))
    {
        GiveLightBack();
        return;
    }

    // The flame: an 84-frame animation at 45 frames a second.
    m_fFlameTime += dt;
    // At 2.0 seconds this is int(90) % 84 = frame 6; one loop lasts about 1.87 seconds.
    const int32_t nFrame = int32_t(m_fFlameTime * kFlameFramesPerSecond) % kFlameFrames;
    CFxParticleDesc flame;
    CFxParticleDesc::Init(&flame);
    flame.m_vPos[0] = x, flame.m_vPos[1] = y + 50.0f, flame.m_vPos[2] = z;
    flame.m_Color[0] = flame.m_Color[1] = flame.m_Color[2] = 128;
    flame.m_Color[3] = 255;
    flame.m_nAngle = 0;
    flame.m_nSizeMode = 1;
    flame.m_fWidth = 130.0f, flame.m_fHeight = 100.0f, flame.m_fSize = 100.0f;
    flame.m_nTexture = kFlameTexture + nFrame;
    flame.m_nUVMode = 0;
    flame.m_nTransparency = 5;
    flame.m_nBlendMode = 0;
    CFxParticleDesc::Draw(&flame, 0);

    m_fSparkTimer -= dt;
    if (m_fSparkTimer <= 0.0f)
    {
        // Adding the period, not setting it, keeps the overshoot: a timer at 0.01 after a 0.03 s
        // frame is at -0.02 and restarts at 0.13, so the average rate holds. At most one spark
        // leaves per frame.
        m_fSparkTimer += kSparkPeriod;
        if (SFxSprite* p = BarrelSprite())
        {
            FxPayload<SBarrelSpin>(p)->fPhase = BarrelUniform(0.0f, 512.0f);
            const float a = BarrelUniform(0.0f, kBarrelTwoPi);
            // The distance is drawn evenly from 0 to 30, not by area, so sparks gather toward the
            // middle of the barrel.
            const float r = BarrelUniform(0.0f, 30.0f);
            p->m_vPos[0] = x + r * std::cos(a), p->m_vPos[1] = y + 30.0f, p->m_vPos[2] = z + r * std::sin(a);
            p->m_nTexture = kSparkTexture;
            p->m_fLife = BarrelUniform(0.7f, 1.4f);
            p->m_nTransparency = 5;
            p->m_fSize = BarrelUniform(4.9f, 9.8f);
            p->m_nUVMode = RandomInt(2) == 0 ? 1 : 0;
            // Black at birth, because BarrelSparkUpdate sets the brightness from the sprite's age.
            p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 0;
            p->m_Color[3] = 128;
            p->m_pfnUpdate = &BarrelSparkUpdate;
        }
    }

    m_fHazeTimer -= dt;
    if (m_fHazeTimer <= 0.0f)
    {
        m_fHazeTimer += kHazePeriod;
        if (SFxSprite* p = BarrelSprite())
        {
            FxPayload<SBarrelSpin>(p)->fPhase = BarrelUniform(0.0f, 512.0f);
            p->m_vPos[0] = x, p->m_vPos[1] = y, p->m_vPos[2] = z;
            p->m_nBlendMode = 4; // the screen-distortion layer
            p->m_nTexture = kHazeTexture;
            p->m_fLife = BarrelUniform(0.8f, 1.2f);
            p->m_nTransparency = 4;
            p->m_fSize = BarrelUniform(100.0f, 200.0f);
            p->m_Color[0] = 128, p->m_Color[1] = 128, p->m_Color[2] = 0, p->m_Color[3] = 0;
            p->m_nUVMode = RandomInt(2) == 0 ? 1 : 0;
            // Shared with the fire emitters. It shrinks the sprite by 50 units a second, so size
            // and life belong together: the smallest, 100, loses about 60 in the longest life of
            // 1.2 s and stays above zero.
            p->m_pfnUpdate = &FireHazeSpriteUpdate;
        }
    }

    m_fGlowTimer -= dt;
    // Unlike the sparks and haze, glows catch up after a long frame: a timer at 0.3 after a 1.0 s
    // frame goes to -0.7, -0.4, -0.1, then 0.2, releasing three.
    while (m_fGlowTimer <= 0.0f)
    {
        m_fGlowTimer += kGlowPeriod;
        SFxSprite* p = BarrelSprite();
        // The timer has already moved on, so the loop still ends when there is no sprite to be
        // had.
        if (!p)
            continue;
        SBarrelGlow* pGlow = FxPayload<SBarrelGlow>(p);
        pGlow->vAnchor[0] = x, pGlow->vAnchor[1] = y, pGlow->vAnchor[2] = z;
        pGlow->fPhase = BarrelUniform(0.0f, 512.0f);
        p->m_vPos[0] = x, p->m_vPos[1] = y, p->m_vPos[2] = z;
        p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 128;
        p->m_Color[3] = 85;
        p->m_nTransparency = 5;
        p->m_nUVMode = RandomInt(2) != 0 ? 2 : 0;
        p->m_nAngle = RandomInt(512);
        p->m_nTexture = kGlowTexture;
        p->m_pfnUpdate = &BarrelGlowUpdate;
        p->m_nBlendMode = 1;
        p->m_fFadeDist = 50.0f;
        p->m_fSize = 100.0f;
        p->m_fLife = BarrelUniform(1.0f, 1.7f);
    }

    UpdateLight(dt);
}

// Holds a light only while the night factor is above zero, and takes one when needed. The stale
// pointer must be dropped before the test for a missing light, or a light from a replaced pool
// would be used as if it were held.
void CFX_BarrelFire::UpdateLight(float dt)
{
    const CDayNightCycle* pCycle = CDayNightCycle::Get();
    const float f = m_bUnderground ? 1.0f : CDayNightCycle::GetNightFactorInside(pCycle, kBarrelNightRampInside);
    if (f <= 0.0f)
    {
        GiveLightBack();
        return;
    }
    if (m_pLight && m_nLightGeneration != CFxLightPool::GetGeneration())
        m_pLight = nullptr; // its pool went with the last level
    if (!m_pLight)
    {
        CFxLightPool* pPool = CFxLightPool::Get();
        m_pLight = pPool ? pPool->Acquire(kLightKind) : nullptr;
        m_nLightGeneration = CFxLightPool::GetGeneration();
        if (!m_pLight)
            return; // none free: ask again next frame
        // Set once per borrowing: colour and ranges stay as they are while the fire holds the
        // light; position and intensity are written again below every frame.
        if (CMorvaInstanceLight* pLight = m_pLight->m_pLight)
        {
            pLight->m_aColour[0] = kBarrelLightColour[0], pLight->m_aColour[1] = kBarrelLightColour[1];
            pLight->m_aColour[2] = kBarrelLightColour[2], pLight->m_aColour[3] = 1.0f;
            pLight->m_fRange = kBarrelLightRange;
            pLight->m_fVolumeParameter = kBarrelLightSecondRange;
            pLight->SetPosition(m_aLightPosition);
            pLight->SetIntensity(kBarrelLightIntensity);
        }
    }
    m_fFlickerTime += dt;
    if (m_fFlickerTime > m_fFlickerPeriod)
    {
        m_fFlickerTime = 0.0f;
        m_fFlickerPeriod = BarrelUniform(0.1f, 0.2f);
        // The old target becomes the new start and the time returns to 0, so the brightness runs
        // on without a jump when a new target is rolled.
        m_fPreviousFlicker = m_fNextFlicker;
        m_fNextFlicker = BarrelUniform(0.7f, 1.8f);
    }
    // A straight line between the two targets, scaled by the night factor. From 0.8 to 1.6 with
    // 0.05 s of a 0.2 s period gone, the sum is 1.0; a night factor of 0.5 makes it 0.5.
    m_fLightLevel =
        (m_fPreviousFlicker + (m_fNextFlicker - m_fPreviousFlicker) * m_fFlickerTime / m_fFlickerPeriod) * f;
    if (CMorvaInstanceLight* pLight = m_pLight->m_pLight)
    {
        pLight->SetPosition(m_aLightPosition);
        pLight->SetIntensity(m_fLightLevel);
    }
    // The light manager's entry gets a night factor of its own, apart from the one already in the
    // flicker level. It is reached by index, so a negative index or a missing manager skips it.
    if (m_pLight->m_nLightIndex >= 0 && LightsManager::HasInstance())
        SetLightIntensityFactor(LightsManager::GetInstance()->GetLight(m_pLight->m_nLightIndex),
                                m_bUnderground ? 1.0f : CDayNightCycle::GetNightFactor(pCycle, kBarrelNightRampFactor, 1));
}

void BarrelSparkUpdate(SFxSprite* p)
{
    const float dt = BarrelDeltaTime();
    p->m_vPos[1] += 130.0f * dt;
    // Rises from 0 at birth to 128 at mid-life and falls back to 0; at a quarter of its life a
    // spark is at 64.
    const uint8_t g = uint8_t((1.0f - std::fabs(0.5f - p->m_fAgeRatio) * 2.0f) * 128.0f);
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = g;
    BarrelSpin(p, FxPayload<SBarrelSpin>(p)->fPhase);
}

void BarrelGlowUpdate(SFxSprite* p)
{
    SBarrelGlow* pGlow = FxPayload<SBarrelGlow>(p);
    pGlow->vAnchor[1] += 70.0f * BarrelDeltaTime();
    const float r = p->m_fAgeRatio;
    // Fades in over the first quarter, holds, and fades out over the last 30 percent. With the
    // scale below, the plateau is int(38.1) = 38, and an age of 0.1 gives 0.4 of that, 15.
    const float b = r < 0.25f ? 4.0f * r : r > 0.7f ? (1.0f - r) / 0.3f : 1.0f;
    const uint8_t g = uint8_t(b * 127.0f * 0.3f);
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = g;
    BarrelSpin(p, pGlow->fPhase);
    // Worked from the anchor each frame, so the 50-unit pull toward the camera does not add up
    // while the glow rises.
    BarrelTowardCamera(pGlow->vAnchor, 50.0f, p->m_vPos);
}

// Frees any earlier pool first, so a repeated call leaves no old fire sounding or lit. The
// generation then moves by two, otherwise by one; borrowers should compare it for equality only.
void CreateFireBarrelPool()
{
    FreeFireBarrelPool();
    for (auto& p : s_apBarrels)
    {
        p = std::make_unique<CFX_BarrelFire>();
        p->m_bFree = 1;
    }
    s_bBarrelPool = true;
    ++s_nBarrelGeneration;
}

// Does nothing when no pool exists, and leaves the generation alone then. Pointers from
// AcquireFireBarrel dangle after this call.
void FreeFireBarrelPool()
{
    for (auto& p : s_apBarrels)
    {
        if (p && !p->m_bFree)
            p->Release();
        p.reset();
    }
    if (s_bBarrelPool)
        ++s_nBarrelGeneration;
    s_bBarrelPool = false;
}

// Group 0 is the only one accepted, so the search covers slots 0 to 49 and takes the lowest free
// one. The pool keeps ownership; the borrower returns the fire with ReleaseFireBarrel and must not
// delete it.
CFX_BarrelFire* AcquireFireBarrel(int32_t nGroup)
{
    if (!s_bBarrelPool || nGroup < 0 || nGroup >= 1)
        return nullptr;
    for (int32_t i = nGroup * kFireBarrelPoolSize; i < (nGroup + 1) * kFireBarrelPoolSize; ++i)
        if (s_apBarrels[i] && s_apBarrels[i]->m_bFree)
        {
            s_apBarrels[i]->m_bFree = 0;
            return s_apBarrels[i].get();
        }
    return nullptr;
}

// Light and sound go before the fire is marked free, so the next borrower does not inherit them.
// Null is ignored.
void ReleaseFireBarrel(CFX_BarrelFire* pFire)
{
    if (!pFire)
        return;
    pFire->Release();
    pFire->m_bFree = 1;
}

// Returns the slot's fire whether or not it is lent out.
CFX_BarrelFire* GetFireBarrel(int32_t nSlot)
{
    return nSlot >= 0 && nSlot < kFireBarrelPoolSize ? s_apBarrels[nSlot].get() : nullptr;
}

// The null test matters: without a pool every slot is empty, and a null argument would otherwise
// match slot 0.
int32_t GetFireBarrelSlot(const CFX_BarrelFire* pFire)
{
    for (int32_t i = 0; pFire && i < kFireBarrelPoolSize; ++i)
        if (s_apBarrels[i].get() == pFire)
            return i;
    return -1;
}

uint32_t GetFireBarrelPoolGeneration()
{
    return s_nBarrelGeneration;
}
