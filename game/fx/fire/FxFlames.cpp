// Flames: states, strength, sway and the two strips and glow each burning flame draws.
#include "game/fx/fire/FxFlames.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr float kFlameTwoPi = 6.28f;
constexpr float kFlameFlickerMin = 0.7f, kFlameFlickerMax = 1.3f;
constexpr float kFlameGlowRaise = 50.0f;      // units above the point
constexpr float kFlameGlowTowardCamera = 70.0f;
constexpr float kFlameGlowSize = 200.0f;
constexpr float kFlameStripInner = 0.35f;

float FlameUniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}
} // namespace

// Reset covers part of the fields only, so phases, sway and shapes get their first values here.
// Constructing a flame also draws one random number for the flicker rate.
CFxEmitter::CFxEmitter()
    : m_pPos(nullptr), m_fScale(1.0f), m_fTime(0.0f), m_fDuration(0.0f), m_fFadeTime(2.0f), m_fFlickerRate(1.0f),
      m_fPhaseA(0.0f), m_fPhaseB(0.0f), m_fSway(0.0f), m_nShape0(0), m_nShape1(0), m_nShape2(0), m_nState(e_Flame_Off)
{
    Reset();
}

void CFxEmitter::Reset()
{
    m_pPos = nullptr;
    m_fScale = 1.0f;
    m_fTime = 0.0f;
    m_fDuration = 0.0f;
    m_fFadeTime = 2.0f;
    m_fFlickerRate = FlameUniform(kFlameFlickerMin, kFlameFlickerMax);
    m_nState = e_Flame_Off;
}

// The shapes arrive in the order bottom, middle, top: 20, 50, 10 means a bottom ratio of 0.2, a
// middle factor of 0.5 and a top ratio of 0.1.
void CFxEmitter::Start(const float* pPoint, float fScale, float fDuration, float fFadeTime, int8_t nShape2,
                       int8_t nShape1, int8_t nShape0, float fFlickerFactor, float fSway)
{
    m_pPos = pPoint;
    m_fScale = fScale;
    m_fTime = 0.0f;
    m_fDuration = fDuration;
    m_fFadeTime = fFadeTime;
    m_nShape2 = nShape2, m_nShape1 = nShape1, m_nShape0 = nShape0;
    // The factor 2 is undone by the 0.5 in Update, so a flicker factor of 1 scrolls 0.7 to 1.3
    // textures per second.
    m_fFlickerRate = FlameUniform(kFlameFlickerMin, kFlameFlickerMax) * fFlickerFactor * 2.0f;
    m_fPhaseA = FlameUniform(0.0f, kFlameTwoPi);
    m_fPhaseB = FlameUniform(0.0f, kFlameTwoPi);
    m_fSway = fSway;
    m_nState = e_Flame_Ignite;
}

// Can only shorten the burn. At time 10 with a 2 second fade the duration becomes 12; Update then
// sees the fade due and changes state. A flame already in its last fade time is left alone.
void CFxEmitter::StartFadeOut()
{
    if (m_nState != e_Flame_Off && m_nState != e_Flame_FadeOut && m_fDuration > m_fTime + m_fFadeTime)
        m_fDuration = m_fTime + m_fFadeTime;
}

void CFxEmitter::Update(float fSizeMultiplier, bool bDraw)
{
    // Cleared before the early returns, so a flame that is off or has no point reports 0.
    m_fLastStrength = 0.0f;
    assert(m_pPos != nullptr || m_nState == e_Flame_Off);
    if (!m_pPos)
        return; // the owner must point the flame somewhere first
    m_fTime += CFxManager::Get().GetUnpausedFrameTime();
    const float t = m_fTime;
    float b = 1.0f;
    switch (m_nState)
    {
    case e_Flame_Ignite:
        // The ramp 2t reaches 1 exactly at 0.5 seconds, where burning takes over without a jump.
        if (t > kIgniteTime)
            m_nState = e_Flame_Burn;
        else
            b = 2.0f * t;
        break;
    case e_Flame_Burst:
        // Burst and settle read the time since Start, so an owner must enter the burst at the
        // start; later the ramp is already over.
        if (t > kBurstTime)
            b = kBurstStrength, m_nState = e_Flame_Settle;
        else
            b = kBurstStrength * t / kBurstTime;
        break;
    case e_Flame_Settle:
        if (t > kSettleEnd)
            m_nState = e_Flame_Burn;
        else
            b = kBurstStrength - (1.0f - (1.0f - t) / 0.7f) * 0.5f;
        // Falls in a line from 1.5 at 0.3 seconds to 1 at 1 second, meeting both neighbouring
        // states; at 0.65 it is 1.25.
        break;
    case e_Flame_Burn:
        if (t > m_fDuration - m_fFadeTime)
            m_nState = e_Flame_FadeOut;
        break;
    case e_Flame_FadeOut:
        if (t > m_fDuration)
        {
            // Returns before any drawing, and the last strength stays 0.
            m_nState = e_Flame_Off;
            return;
        }
        b = m_fFadeTime > 0.0f ? (m_fDuration - t) / m_fFadeTime : 0.0f;
        break;
    default:
        return;
    }
    m_fLastStrength = b;

    const float T = GetEngineClockTime();
    const float s = fSizeMultiplier * m_fScale;
    // A wave of 15 units either side plus a fixed lean that grows with size. At s = 0.3 and sway 1
    // the lean is -12, so the tip moves between -27 and 3, scaled by the strength.
    const float fSway = (std::sin(m_fPhaseB + m_fPhaseA + 2.0f * T) * 15.0f * m_fSway - s * 40.0f * m_fSway) * b;
    const float fFlicker = T * m_fFlickerRate * 0.5f;
    const float fScroll = 0.3f - (fFlicker - std::floor(fFlicker));
    // Strength 1 gives grey 80, a full burst 120.
    const uint32_t g = uint32_t(std::min(255, int32_t(b * 80.0f)));
    const uint32_t nColour = 0xFF000000u | (g << 16) | (g << 8) | g;
    // Tested after the state step, so a hidden flame ages and burns out just like a visible one.
    if (!bDraw)
        return;

    const float fTop = m_nShape0 / 100.0f, fMiddle = m_nShape1 / 100.0f, fBottom = m_nShape2 / 100.0f;
    DrawFlameStrip(m_pPos, 300.0f * s, 150.0f * s * b, kTexture, fScroll, fTop, fSway, nColour, true, fBottom,
                   fMiddle, kFlameStripInner);
    // The second strip is a fifth larger, wider at the top by 0.5 and not additive.
    DrawFlameStrip(m_pPos, 360.0f * s, 180.0f * s * b, kTexture, fScroll, fTop + 0.5f, fSway, nColour, false,
                   fBottom, fMiddle, kFlameStripInner);

    // The glow: raised and moved toward the camera of view 0.
    CFxParticleDesc glow;
    CFxParticleDesc::Init(&glow);
    float C[3] = {m_pPos[0], m_pPos[1] + kFlameGlowRaise, m_pPos[2]};
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    float v[3] = {aCamera[0] - C[0], aCamera[1] - C[1], aCamera[2] - C[2]};
    const float fLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (fLength > 0.0f)
        v[0] /= fLength, v[1] /= fLength, v[2] /= fLength;
    for (int i = 0; i < 3; ++i)
        glow.m_vPos[i] = C[i] + v[i] * kFlameGlowTowardCamera;
    // Truncated: 5 while burning, 7 at a full burst, and 0 once the strength is below 0.2.
    const uint8_t nGlow = uint8_t(std::min(255, int32_t(5.0f * b)));
    glow.m_Color[0] = glow.m_Color[1] = glow.m_Color[2] = nGlow;
    glow.m_Color[3] = 255;
    glow.m_fSize = kFlameGlowSize;
    glow.m_nTexture = kTexture;
    glow.m_nAngle = 0;
    glow.m_nUVMode = 0;
    glow.m_nTransparency = 5;
    glow.m_nBlendMode = 1;
    CFxParticleDesc::Draw(&glow, 0);
}

void CFxEmitterPair::Init(float fDuration)
{
    for (CFxEmitter& flame : m_aFlames)
    {
        flame.Reset();
        flame.Start(nullptr, 0.25f, fDuration, 0.5f, 40, 50, 10, 1.0f, 1.0f);
        // Start leaves the flame igniting; overriding the state skips that ramp. The owner must
        // still give each flame a point before updating it.
        flame.m_nState = CFxEmitter::e_Flame_Burn;
    }
    m_nOwnerWord = 0;
}
