// Fire emitters, the burning-instance fire, the fire sprites' updates and the flame strip.
#include "game/fx/fire/FxFire.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/entities/presentation/GameDrawLayers.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Feeds fires with sprites and draws flame strips. An emitter and a burning instance both keep
// three countdowns and pass them with a position to FireEmit, which releases flame, haze and spark
// sprites. Each sprite is then moved, turned and faded by its own update function until its life
// ends. DrawFlameStrip is separate from this: it keeps no state and builds one camera-facing grid
// of triangles in the draw list per call.
constexpr float kFireTwoPi = 6.28f; // the emitters' angle range
// Six quads of two triangles, three corners each.
constexpr int32_t kFireStripCorners = 36;
// The low 24 bits of an instance id are its slot in the world's table: id 0x1000005 gives slot 5.
constexpr uint32_t kFireSlotMask = 0xFFFFFF;

// A fire sprite's payload: its turn in 512ths.
struct SFireSpriteSpin
{
    float fSpin;
};

// Payload of the long-lived particle that stands for a fire on an instance. It does not own the
// instance, and the pointer may outlive it; the slot is kept so that the pointer can be checked
// before use.
struct SBurningInstanceFire
{
    CKelvarInstance* pInstance;
    int32_t nSlot; // its slot in the world's instance table, -1 none
    float fFlameTimer;
    float fHazeTimer;
    float fSparkTimer;
};

float FireDeltaTime()
{
    return CFxManager::Get().GetUnpausedFrameTime();
}

// A point at B raised by fHeight and moved up to 30 units in a random horizontal direction.
void FireScatter(const float* B, float fHeight, float* pOut)
{
    const float a = RandomFloat() * kFireTwoPi; // the angle first, then the distance
    const float d = RandomFloat() * 30.0f;
    pOut[0] = B[0] + d * std::cos(a);
    pOut[1] = B[1] + fHeight;
    pOut[2] = B[2] + d * std::sin(a);
}

// The common start of the fire sprites: a random turn and the update function. The caller fills in
// the rest. Null without a pool or a free sprite.
SFxSprite* FireSprite(void (*pfnUpdate)(SFxSprite*))
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxSprite* p = pPool ? pPool->AllocSprite() : nullptr;
    if (!p)
        return nullptr;
    FxPayload<SFireSpriteSpin>(p)->fSpin = RandomFloat() * 512.0f;
    p->m_pfnUpdate = pfnUpdate;
    return p;
}

int32_t FireRandomUVMode()
{
    return RandomInt(2) == 0 ? 1 : 0;
}

// One emission step at B with the three countdowns.
void FireEmit(const float* B, float& fFlame, float& fHaze, float& fSpark)
{
    const float dt = FireDeltaTime();
    fFlame -= dt;
    fHaze -= dt;
    fSpark -= dt;
    // Each kind releases at most one sprite per call. Its period is added before a sprite is asked
    // for, so a full pool costs that one sprite and the rhythm goes on; the overshoot carries into
    // the next countdown.
    if (fFlame <= 0.0f)
    {
        fFlame += SFxFireEmitter::kFlamePeriod;
        if (SFxSprite* p = FireSprite(&FireFlameSpriteUpdate))
        {
            FireScatter(B, 130.0f, p->m_vPos);
            p->m_nTexture = kFxFireTexture;
            p->m_fLife = RandomFloat() * 0.8f + 0.7f;
            p->m_nBlendMode = 2;
            p->m_nTransparency = 4;
            p->m_fSize = RandomFloat() * 25.0f + 35.0f;
            p->m_nUVMode = FireRandomUVMode();
            // One roll sets both green and blue, so the flame varies in shade but keeps its orange
            // balance: 90 gives the colour 128, 90, 60. Alpha starts at 0 and is raised by
            // FireFlameSpriteUpdate.
            const int32_t c = RandomRange(80, 100);
            p->m_Color[0] = 128, p->m_Color[1] = uint8_t(c), p->m_Color[2] = uint8_t(2 * c / 3), p->m_Color[3] = 0;
        }
    }
    if (fHaze <= 0.0f)
    {
        fHaze += SFxFireEmitter::kHazePeriod;
        if (SFxSprite* p = FireSprite(&FireHazeSpriteUpdate))
        {
            p->m_vPos[0] = B[0], p->m_vPos[1] = B[1], p->m_vPos[2] = B[2];
            p->m_nBlendMode = 4; // drawn into the screen distortion
            p->m_nTexture = kFxFireTexture;
            p->m_fLife = RandomFloat() * 0.4f + 0.8f;
            p->m_nTransparency = 4;
            // Tied to the life above: FireHazeSpriteUpdate takes off 50 units a second, about 60
            // over the longest life of 1.2 s, so a haze sprite born at 100 still ends near 40.
            p->m_fSize = RandomFloat() * 100.0f + 100.0f;
            p->m_nUVMode = FireRandomUVMode();
            p->m_Color[0] = 128, p->m_Color[1] = 128, p->m_Color[2] = 0, p->m_Color[3] = 0;
        }
    }
    if (fSpark <= 0.0f)
    {
        fSpark += SFxFireEmitter::kSparkPeriod;
        if (SFxSprite* p = FireSprite(&FireSparkSpriteUpdate))
        {
            FireScatter(B, 30.0f, p->m_vPos);
            p->m_nTexture = kFxFireTexture;
            p->m_fLife = RandomFloat() * 0.7f + 0.7f;
            p->m_nTransparency = 5;
            p->m_fSize = RandomFloat() * 7.0f + 7.0f;
            p->m_nUVMode = FireRandomUVMode();
            p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 0, p->m_Color[3] = 128;
        }
    }
}

// The bell of a sprite's life: 0 at birth and death, 1 at mid-life.
float FireBell(const SFxSprite* p)
{
    // For example 0.5 at a quarter and at three quarters of the life.
    return 1.0f - 2.0f * std::fabs(0.5f - p->m_fAgeRatio);
}

// Rises, then turns 0.3 turn a second.
void FireRiseAndTurn(SFxSprite* p, float fRise)
{
    const float dt = FireDeltaTime();
    p->m_vPos[1] += fRise * dt;
    float& fSpin = FxPayload<SFireSpriteSpin>(p)->fSpin;
    // The turn is summed as a float in the payload and only then cut to a whole angle, so small
    // steps at high frame rates are not lost.
    fSpin += dt * 512.0f * 0.3f;
    p->m_nAngle = int32_t(fSpin);
}

// Passes on the result of DrawPositionColorTexZFade, except that 0 becomes -1.
int FireStripMaterial(SDrawCallbackContext* pContext)
{
    const int n = DrawPositionColorTexZFade(pContext);
    return n == 0 ? -1 : n;
}
} // namespace

// Works on the emitter's own countdowns, so it must be called once a frame: a second call would
// take the frame time off twice.
void SFxFireEmitter::Update()
{
    FireEmit(m_vPosition, m_fFlameTimer, m_fHazeTimer, m_fSparkTimer);
}

// Starts an endless particle that emits for the instance. A null instance or a negative id gets
// slot -1, and BurningInstanceFireUpdate then does nothing for it. Null is returned when no
// particle can be had.
SFxParticle* SpawnBurningInstanceFire(CKelvarInstance* pInstance)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    SFxParticle* p = pPool ? pPool->AllocParticle() : nullptr;
    if (!p)
        return nullptr;
    p->m_fLife = 1000000.0f; // outlives any level: the next level's clear ends it
    const int32_t nSlot = pInstance && pInstance->m_nId >= 0 ? int32_t(uint32_t(pInstance->m_nId) & kFireSlotMask) : -1;
    *FxPayload<SBurningInstanceFire>(p) = {pInstance, nSlot, 0.0f, 0.0f, 0.0f};
    p->m_pfnUpdate = &BurningInstanceFireUpdate;
    return p;
}

void BurningInstanceFireUpdate(SFxParticle* pParticle)
{
    SBurningInstanceFire* s = FxPayload<SBurningInstanceFire>(pParticle);
    // The instance is read only while the world's table still holds it in its slot: one taken out of the
    // level (and perhaps destroyed) is never touched again.
    if (!s->pInstance || s->nSlot < 0 || !g_pKelvarWorld || g_pKelvarWorld->GetInstance(s->nSlot) != s->pInstance)
        return;
    if (s->pInstance->m_nSector < 0)
        return; // idles while its instance is out of the cells
    // Read every frame, so the fire follows a moving instance. The countdowns stand still while
    // the function returns early, so no backlog builds up.
    const SVec3& v = s->pInstance->m_vPosition;
    const float B[3] = {v.x, v.y, v.z};
    FireEmit(B, s->fFlameTimer, s->fHazeTimer, s->fSparkTimer);
}

// Grows by 60 units a second while alpha climbs to 130 at mid-life and falls back: a flame born at
// 40 that lives one second ends near 100, already faded out.
void FireFlameSpriteUpdate(SFxSprite* p)
{
    p->m_Color[3] = uint8_t(FireBell(p) * 130.0f);
    p->m_fSize += 60.0f * FireDeltaTime();
    FireRiseAndTurn(p, 200.0f);
}

void FireHazeSpriteUpdate(SFxSprite* p)
{
    p->m_Color[3] = uint8_t(FireBell(p) * 100.0f);
    p->m_fSize -= 50.0f * FireDeltaTime();
    FireRiseAndTurn(p, 150.0f);
}

// Fades through the colour, not through alpha as the flame and haze do; alpha keeps the 128 given
// at birth.
void FireSparkSpriteUpdate(SFxSprite* p)
{
    const uint8_t g = uint8_t(FireBell(p) * 128.0f);
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = g;
    FireRiseAndTurn(p, 180.0f);
}

// Draws an upright strip of width w and height h standing on P, as three rows of four vertices. It
// turns about the vertical axis to face camera 0, leans sideways by fSway at the top and scrolls
// its texture by fScroll. Only the two inner vertices of the middle row carry the colour. The
// result is null when there is no draw list, no command or no vertex space.
DynamicDraw* DrawFlameStrip(const float* P, float w, float h, int32_t nTexture, float fScroll, float fTop,
                            float fSway, uint32_t nColour, bool bAdditive, float fBottom, float fMiddle, float fInner)
{
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, e_GameLayer_FireStrips) : nullptr;
    if (!pCommand)
        return nullptr;
    pCommand->m_fX = P[0], pCommand->m_fY = P[1], pCommand->m_fZ = P[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 0; // a plain triangle list
    pDraw->m_nVertexCount = kFireStripCorners;
    pDraw->m_pfnCallback = &FireStripMaterial;
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // the command is marked refused and draws nothing
    const auto [pPositions, pColours, pTexCoords] = streams;
    // A texture of -1 means none and gives handle 0 without a lookup.
    const int32_t nHandle = nTexture == -1 ? 0 : ResourceTextureHandle(uint32_t(nTexture));
    const float fType = bAdditive ? 2.0f : 1.0f;
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nHandle, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &pDraw->m_pParameters,
                     MorvaEngine::GetFrameArena());

    // The side axis: up crossed with the camera's forward row, flat.
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    float S[3] = {aCamera[8], 0.0f, -aCamera[6]};
    const float fLength = std::sqrt(S[0] * S[0] + S[2] * S[2]);
    // Looking straight up or down leaves no horizontal part; the test avoids dividing by zero.
    if (fLength > 0.0f)
        S[0] /= fLength, S[2] /= fLength;

    struct SRow
    {
        float y, W, c, v;
    };
    // The texture runs h / w times up the strip, so its scale matches the width: 100 high and 50
    // wide gives 2 repeats. A zero width gives 0 instead of a division by zero.
    const float fAspect = w != 0.0f ? h / w : 0.0f;
    // Top, middle and bottom row: height, width, sideways shift and v. The middle width is blended
    // toward the top's, then scaled: w 100, fTop 0.5, fInner 0.4 and fMiddle 1.2 give (100 - 20) *
    // 1.2 = 96. The bottom has no shift, so the flame's foot stays on P while the rest sways.
    const SRow aRows[3] = {
        {h, w * fTop, fSway, fAspect + fScroll},
        {h * fInner, (w + (w * fTop - w) * fInner) * fMiddle, fSway * fInner, fAspect * fInner + fScroll},
        {0.0f, w * fBottom, 0.0f, fScroll},
    };
    // Columns across a row: fInner 0.3 puts them at 0, 0.3, 0.7 and 1. The same value sets the
    // middle row's height.
    const float aT[4] = {0.0f, fInner, 1.0f - fInner, 1.0f};
    float aGrid[12][5]; // x, y, z, u, v
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 4; ++k)
        {
            const SRow& row = aRows[r];
            // Centres the row on its shift: with a shift of 10, a width of 80 and a column at 0.3,
            // the vertex lies at 10 - 40 + 24 = -6 along the side axis.
            const float fAlong = row.c - row.W * 0.5f + row.W * aT[k];
            float* g = aGrid[4 * r + k];
            g[0] = P[0] + S[0] * fAlong;
            g[1] = P[1] + row.y;
            g[2] = P[2] + S[2] * fAlong;
            g[3] = aT[k];
            g[4] = row.v;
        }
    // Indices are 4 * row + column. The diagonals are chosen so that each triangle touches vertex
    // 5 or 6, the two lit ones; cutting the first quad from 1 to 4 instead would leave the
    // triangle 0, 1, 4 wholly black and notch the glow's corner.
    static constexpr int32_t kTriangles[kFireStripCorners] = {0, 1, 5, 0, 5, 4, 1, 2, 5,  2, 6, 5, 2, 3,  6, 3, 7,  6,
                                                              4, 5, 8, 5, 9, 8, 5, 6, 9, 6, 10, 9, 6, 7, 11, 6, 11, 10};
    // The list has no index buffer, so a grid vertex is written again for each triangle that uses
    // it.
    for (int32_t i = 0; i < kFireStripCorners; ++i)
    {
        const int32_t n = kTriangles[i];
        const float* g = aGrid[n];
        pPositions[3 * i] = g[0], pPositions[3 * i + 1] = g[1], pPositions[3 * i + 2] = g[2];
        pTexCoords[2 * i] = g[3], pTexCoords[2 * i + 1] = g[4];
        pColours[i] = (n == 5 || n == 6) ? nColour : 0u; // black with alpha 0 at every edge
    }
    return pDraw;
}
