/*
 * Keeps one orientation per view and draws several screen-wide effects: the game-over veil, the
 * developer blur, a swaying icon and a particle source that draws nothing itself. The veil and the
 * blur take camera 0's forward axis from the stored bases, so UpdateBillboardViewBases has to run
 * earlier in the frame for their sort points to match the camera. The icon keeps its state in the
 * caller's struct: Init once, then Update to run the timers and Draw to turn them into an angle.
 * The sparkle source lives in the particle pool and obeys a switch held here.
 */
#include "game/fx/screen/FxScreenEffects.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/presentation/ScreenOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kFxIdentityBasis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float s_aFxViewBases[kFxBillboardViews][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                              {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
} // namespace

void UpdateBillboardViewBases()
{
    for (int32_t i = 0; i < kFxBillboardViews; ++i)
    {
        float aBasis[9];
        // Starting from the identity each time keeps a slot that has lost its camera from holding
        // last frame's orientation.
        std::memcpy(aBasis, kFxIdentityBasis, sizeof(aBasis));
        CKelvarCamera::GetCameraMatrix(i, aBasis); // left as is without an active camera
        std::memcpy(s_aFxViewBases[i], aBasis, sizeof(aBasis));
    }
}

const float* GetBillboardViewBasis(int32_t nView)
{
    return nView >= 0 && nView < kFxBillboardViews ? s_aFxViewBases[nView] : nullptr;
}

void ResetBillboardViewBases()
{
    for (float* p : s_aFxViewBases)
        std::memcpy(p, kFxIdentityBasis, sizeof(kFxIdentityBasis));
}

namespace
{
constexpr uint32_t kFxScreenTexture = 0x10000;
constexpr float kGameOverScrollSpeed = 0.15f; // texture heights a second
constexpr float kGameOverSortAhead = 10.0f;
constexpr int32_t kGameOverBlendKind = 25;
constexpr uint32_t kGameOverRgb = 64u << 16 | 64u << 8 | 128u;
constexpr float kSwayUvInset = 1.0f / 256.0f;

float SwayUniform(float a, float b)
{
    return a + (b - a) * RandomFloat();
}
} // namespace

DrawCommand* SpawnGameOverFx(float fStrength)
{
    // The finite check comes first because a NaN would pass through the clamp, and converting it
    // to an integer below is undefined.
    const float s = std::clamp(std::isfinite(fStrength) ? fStrength : 0.0f, 0.0f, 1.0f);
    // A strength of 0.5 gives alpha 127, so the colour is 0x7F404080.
    const uint32_t nColour = uint32_t(255.0f * s) << 24 | kGameOverRgb;
    // After 10 s the scroll is 1.5, so the quad runs from 1.5 at its top edge to 2.5 at its
    // bottom, one whole texture height at any time.
    const float fScroll = GetEngineClockTime() * kGameOverScrollSpeed;
    const SFxScreenCorner aQuad[4] = {{0, 0, 0, 0, fScroll, nColour},
                                      {1, 0, 0, 1, fScroll, nColour},
                                      {1, 1, 0, 1, fScroll + 1.0f, nColour},
                                      {0, 1, 0, 0, fScroll + 1.0f, nColour}};
    DrawCommand* pCommand = DrawScreenQuad(aQuad, kFxScreenTexture, 1, kGameOverBlendKind, 1, 0);
    if (pCommand)
    {
        float aPosition[3] = {};
        CKelvarCamera::GetPosition(0, aPosition);
        // Row 2 of the basis, the forward axis, starts at element 6.
        const float* F = GetBillboardViewBasis(0) + 6;
        pCommand->m_fX = aPosition[0] + kGameOverSortAhead * F[0];
        pCommand->m_fY = aPosition[1] + kGameOverSortAhead * F[1];
        pCommand->m_fZ = aPosition[2] + kGameOverSortAhead * F[2];
    }
    return pCommand;
}

void SSwayIcon::Init(SSwayIcon* pIcon, float x, float y, float fScaleX, float fScaleY, int32_t nTexture,
                     int32_t nBlend)
{
    if (!pIcon)
        return;
    *pIcon = SSwayIcon{};
    pIcon->m_fX = x, pIcon->m_fY = y;
    pIcon->m_fScaleX = fScaleX, pIcon->m_fScaleY = fScaleY;
    pIcon->m_nTexture = nTexture;
    pIcon->m_nBlend = nBlend;
}

void SSwayIcon::NewShake(SSwayIcon* pIcon)
{
    // The pause is drawn together with the shake but counts down only after the shake has ended,
    // so it is the gap between two shakes.
    pIcon->m_fShakePause = SwayUniform(kShakePauseMin, kShakePauseMax);
    pIcon->m_fShakeDuration = SwayUniform(kShakeMin, kShakeMax);
    pIcon->m_fShakeTimeLeft = pIcon->m_fShakeDuration;
    // The shake leans to the side the swing is heading for. On the first update the target is
    // still 0, which counts as not positive, so the first shake is negative.
    pIcon->m_fShakeAmplitude = pIcon->m_fSwingTarget > 0.0f ? kShakeAmplitude : -kShakeAmplitude;
    pIcon->m_nShakeSteps = 2 * RandomRange(1, 2);
}

void SSwayIcon::NewSwing(SSwayIcon* pIcon)
{
    pIcon->m_fPreviousAngle = pIcon->m_fSwingTarget;
    const float fExtra = SwayUniform(0.0f, kSwingBase);
    // The new target lies on the other side of zero: after 0.5 it falls between -0.35 and -0.7.
    // From the initial 0 it is positive.
    pIcon->m_fSwingTarget = pIcon->m_fPreviousAngle > 0.0f ? -kSwingBase - fExtra : kSwingBase + fExtra;
    pIcon->m_fSwingDuration = SwayUniform(kSwingMin, kSwingMax);
    pIcon->m_fSwingTimeLeft = pIcon->m_fSwingDuration;
}

void SSwayIcon::Update(SSwayIcon* pIcon, float fDt)
{
    // A NaN step would stick in the timers, where every comparison with 0 is false, and no shake
    // or swing would start again.
    if (!pIcon || !std::isfinite(fDt))
        return;
    // With 0.3 s of shake and 1.5 s of pause left, the pause and the swing both stand still for
    // the 0.3 s, then run on from where they were.
    if (pIcon->m_fShakeTimeLeft <= 0.0f)
    {
        pIcon->m_fShakePause -= fDt;
        pIcon->m_fSwingTimeLeft -= fDt;
    }
    else
        pIcon->m_fShakeTimeLeft -= fDt;
    if (pIcon->m_fShakePause <= 0.0f)
        NewShake(pIcon);
    if (pIcon->m_fSwingTimeLeft <= 0.0f)
        NewSwing(pIcon);
}

float SSwayIcon::CurrentAngle(SSwayIcon* pIcon)
{
    // The shake leaves m_fCurrentAngle untouched, so it moves about the angle where the swing
    // stopped and the swing picks up from there.
    if (pIcon->m_fShakeTimeLeft > 0.0f)
        return PingPongLerp(pIcon->m_fCurrentAngle, pIcon->m_fCurrentAngle + pIcon->m_fShakeAmplitude,
                            pIcon->m_fShakeTimeLeft, pIcon->m_nShakeSteps, pIcon->m_fShakeDuration, 0.0f);
    pIcon->m_fCurrentAngle = EaseInOut(pIcon->m_fPreviousAngle, pIcon->m_fSwingTarget, pIcon->m_fSwingTimeLeft,
                                       pIcon->m_fSwingDuration, 0.0f);
    return pIcon->m_fCurrentAngle;
}

DynamicDraw* SSwayIcon::Draw(SSwayIcon* pIcon, bool bVisible, float fAlpha)
{
    if (!pIcon)
        return nullptr;
    // Worked out before the visibility test, so the stored angle keeps up with the swing while the
    // icon is hidden and a shake starting then has the right centre.
    const float fAngle = CurrentAngle(pIcon);
    CSpriteBatch* pBatch = GetSpriteBatch();
    if (!bVisible || !pBatch)
        return nullptr;
    SSpriteRecord sprite;
    sprite.m_nResourceId = pIcon->m_nTexture;
    sprite.m_fLeft = sprite.m_fTop = kSwayUvInset;
    sprite.m_fRight = sprite.m_fBottom = 1.0f - kSwayUvInset;
    const float a = std::clamp(std::isfinite(fAlpha) ? fAlpha : 0.0f, 0.0f, 1.0f);
    // Full alpha gives 140 (255 x 0.55, cut to a whole number), half gives 70.
    const uint32_t nColour = uint32_t(255.0f * kAlpha * a) << 24 | kGrey << 16 | kGrey << 8 | kGrey;
    // The sprite batch blends alpha or adds; the icon's blend (5 for the save warning) is alpha blending.
    return pBatch->DrawSprite(pIcon->m_fX, pIcon->m_fY, sprite, pIcon->m_fScaleX, pIcon->m_fScaleY, nColour, fAngle,
                              true, 0);
}

namespace
{
constexpr int32_t kBlurOverlayLayer = 25;
constexpr int32_t kBlurOverlayStrip = 1;
constexpr float kBlurOverlaySortAhead = 5000.0f;
constexpr float kBlurOverlayTransparency = 1.0f;
constexpr uint32_t kBlurOverlayColour = 0xFFu << 24 | kGameOverRgb; // opaque red 64, green 64, blue 128
constexpr float kSparkleLife = 10.0f;   // seconds, the source and each sparkle
constexpr float kSparkleEvery = 0.05f;  // seconds between sparkles
bool s_bScreenSparkle = false;          // main thread; the player's network events turn it

struct SSparkleSource
{
    float fSpawnTimer; // seconds since the last sparkle
};

void SparkleSourceUpdate(SFxParticle* pSource)
{
    auto* pState = FxPayload<SSparkleSource>(pSource);
    // While the switch is off the timer holds its value, but the source's life is not extended.
    if (!s_bScreenSparkle)
        return;
    pState->fSpawnTimer += CFxManager::Get().GetUnpausedFrameTime();
    CFxParticles* pPool = CFxParticles::GetCurrent();
    // The loop catches up after a long frame: with the timer at 0.12 it adds two sparkles and
    // carries 0.02 over.
    while (pPool && pState->fSpawnTimer >= kSparkleEvery)
    {
        pState->fSpawnTimer -= kSparkleEvery;
        SFxParticle* pSparkle = pPool->AllocParticle();
        if (!pSparkle)
            break; // the point list is full: no sparkle this time
        // With neither callback a sparkle just waits out its life. At one every 0.05 s, a source
        // adds about 200 in its 10 s.
        pSparkle->m_fLife = kSparkleLife;
        pSparkle->m_pfnUpdate = nullptr;
        pSparkle->m_pfnDeath = nullptr;
    }
}
} // namespace

DynamicDraw* DrawDeveloperBlurOverlay()
{
    bool bDebugSlot = false;
    CKelvarCamera::IsCurrent(0, &bDebugSlot);
    if (bDebugSlot)
        return nullptr;
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, kBlurOverlayLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    float aPosition[3] = {};
    CKelvarCamera::GetPosition(0, aPosition);
    const float* F = GetBillboardViewBasis(0) + 6;
    pCommand->m_fX = aPosition[0] + kBlurOverlaySortAhead * F[0];
    pCommand->m_fY = aPosition[1] + kBlurOverlaySortAhead * F[1];
    pCommand->m_fZ = aPosition[2] + kBlurOverlaySortAhead * F[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = kBlurOverlayStrip;
    pDraw->m_nVertexCount = 4;
    pDraw->m_pfnCallback = &DrawBlurZOverlay;
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // refused: nothing drawn this frame
    const int32_t nHandle = ResourceTextureHandle(kFxScreenTexture);
    const float fType = kBlurOverlayTransparency;
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nHandle, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &pDraw->m_pParameters,
                     MorvaEngine::GetFrameArena());
    // Left pair, then right pair: in this zigzag order a strip's two triangles cover the whole -1
    // to 1 square. Listing the corners around the edge would leave part of it uncovered.
    static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int32_t v = 0; v < 4; ++v)
    {
        streams.m_pPositions[3 * v] = kCorners[v][0];
        streams.m_pPositions[3 * v + 1] = kCorners[v][1];
        streams.m_pPositions[3 * v + 2] = 0.0f;
        streams.m_pColours[v] = ColourStreamWord(kBlurOverlayColour);
        streams.m_pTexCoords[2 * v] = streams.m_pTexCoords[2 * v + 1] = 0.0f;
    }
    return pDraw;
}

SFxParticle* SpawnScreenSparkleSource()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* pSource = pPool ? pPool->AllocParticle() : nullptr;
    if (!pSource)
        return nullptr;
    pSource->m_fLife = kSparkleLife;
    // The update adds to this timer, so it must start from a known value.
    FxPayload<SSparkleSource>(pSource)->fSpawnTimer = 0.0f;
    pSource->m_pfnUpdate = &SparkleSourceUpdate;
    pSource->m_pfnDeath = nullptr;
    return pSource;
}

void SetScreenSparkle(bool bOn)
{
    // Switching off stops new sparkles only; those already in the pool live on.
    s_bScreenSparkle = bOn;
}

bool IsScreenSparkle()
{
    return s_bScreenSparkle;
}
