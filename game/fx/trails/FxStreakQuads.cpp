/*
 * Queues textured, coloured quads that turn about their own direction to face the camera, and
 * curved grid patches, as dynamic draws in the frame's draw list. The entry points first call
 * StreakQueue, which takes a command, locks its vertex streams and attaches the texture and
 * transparency type; only then are corners or grid points worked out and written into those
 * streams. A null from StreakQueue ends the call with nothing drawn. No streak is remembered
 * between calls, so an effect that should stay visible has to draw again in the next frame.
 */
#include "game/fx/trails/FxStreakQuads.h"

#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/material/Semantic.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"

#include <cmath>

namespace
{
constexpr int32_t kStreakVertices = 4;
constexpr int32_t kStreakStrip = 1;
constexpr int32_t kPatchTriangleList = 0;
constexpr int32_t kStreakLayer25 = 25;
constexpr int32_t kStreakLayer26 = 26;
constexpr float kStreakAdditiveType = 2.0f;
constexpr float kStreakAlphaType = 1.0f;
constexpr float kStreakLayer26Type = 1.0f;
constexpr float kStreakLayer25Type = 5.0f;
constexpr float kStreakLayer25VariantType = 6.0f;
constexpr int32_t kStreakZFadeDistSemantic = 149;      // "Z_FADE_DIST"
constexpr int32_t kStreakZFadeDepthTestSemantic = 211; // the depth-fading effect's depth-test flag

void StreakAddValue(DynamicDraw* pDraw, int32_t nId, const void* pValue)
{
    AddSemanticValue(nId, pValue, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
}

DrawCallback StreakPlainCallback()
{
    // The lookup runs on the first call and its result is kept for the rest of the process.
    static const DrawCallback s_pfnPlain = FindMaterialLibraryEntry("PositionColorTex", nullptr); // main thread
    return s_pfnPlain;
}

// A command of the layer with nVertices vertices; null when the frame refused it or its vertices.
DynamicDraw* StreakQueue(int32_t nLayer, const float* pSort, int32_t nPrimitive, int32_t nVertices,
                         DrawCallback pfnCallback, int32_t nTexture, float fType, SDynamicVertexStreams& streams)
{
    DrawList* pLists = DrawList::Get();
    // Without a draw list, or when it gives no command, the caller gets null and must not touch
    // the streams.
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, nLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    // The position the command is sorted by: the centre for a streak, and for a patch its centre
    // or the descriptor's own sort point.
    pCommand->m_fX = pSort[0], pCommand->m_fY = pSort[1], pCommand->m_fZ = pSort[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = nPrimitive;
    pDraw->m_nVertexCount = nVertices;
    pDraw->m_pfnCallback = pfnCallback;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // the command is marked refused and draws nothing
    // Texture -1 means none and is passed on as handle 0 without a resource lookup.
    const int32_t nHandle = nTexture == -1 ? 0 : ResourceTextureHandle(uint32_t(nTexture));
    StreakAddValue(pDraw, GameSemantic(e_GameDiffuseMap), &nHandle);
    StreakAddValue(pDraw, EngineSemantic(e_EngineTransparencyType), &fType);
    return pDraw;
}

void StreakNormalise(float (&v)[3])
{
    // A zero vector stays zero, which MakeStreakCorners relies on for directions without a usable
    // side axis.
    const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (f > 0.0f)
    {
        const float fInverse = 1.0f / f;
        v[0] *= fInverse, v[1] *= fInverse, v[2] *= fInverse;
    }
}

// The four corners front-left, front-right, back-left, back-right with their texture coordinates.
struct SStreakCorners
{
    // Bit 0 of the index selects right and bit 1 selects back, so 0 and 1 are the front edge.
    float aPos[4][3];
    float aUv[4][2];
};

SStreakCorners MakeStreakCorners(const float (&C)[3], const float (&vDirection)[3], float L, float W, bool bMirrorU,
                                 bool bMirrorV)
{
    float D[3] = {vDirection[0], vDirection[1], vDirection[2]};
    // The current camera's forward axis: the third row of view 0's basis. The side axis is taken across the
    // direction as given (its length drops out when it is normalised), so the two normalisations do not wait
    // on each other.
    const float* pBasis = GetBillboardViewBasis(0);
    const float F[3] = {pBasis[6], pBasis[7], pBasis[8]};
    // Forward cross direction. A streak pointing straight along the view axis gives zero here, and
    // so does a zero direction; the quad then has no width and covers no area.
    float S[3] = {F[1] * D[2] - F[2] * D[1], F[2] * D[0] - F[0] * D[2], F[0] * D[1] - F[1] * D[0]};
    StreakNormalise(D);
    StreakNormalise(S);
    SStreakCorners c{};
    for (int32_t i = 0; i < 3; ++i)
    {
        // Corner 0 comes first because the others are stepped from it. With forward (0,0,1),
        // direction (0,1,0), centre 0, L 4 and W 2, the side axis is (-1,0,0) and the corners are
        // (-1,2,0), (1,2,0), (-1,-2,0) and (1,-2,0).
        c.aPos[0][i] = C[i] + D[i] * L * 0.5f + S[i] * W * 0.5f;
        c.aPos[1][i] = c.aPos[0][i] - S[i] * W;
        c.aPos[2][i] = c.aPos[0][i] - D[i] * L;
        c.aPos[3][i] = c.aPos[1][i] - D[i] * L;
    }
    // Mirroring swaps the two ends of a texture axis and leaves the positions alone, so u runs 1
    // to 0 from left to right instead of 0 to 1.
    const float u0 = bMirrorU ? 1.0f : 0.0f, u1 = 1.0f - u0;
    const float v0 = bMirrorV ? 1.0f : 0.0f, v1 = 1.0f - v0;
    const float aUv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    for (int32_t k = 0; k < 4; ++k)
        c.aUv[k][0] = aUv[k][0], c.aUv[k][1] = aUv[k][1];
    return c;
}

// Writes the corners in the given order; the front corners (0, 1) take the front colour.
void WriteStreakCorners(const SDynamicVertexStreams& streams, const SStreakCorners& c, const int32_t (&order)[4],
                        uint32_t nFront, uint32_t nBack)
{
    const auto [pPositions, pColours, pTexCoords] = streams;
    for (int32_t v = 0; v < kStreakVertices; ++v)
    {
        const int32_t k = order[v];
        for (int32_t i = 0; i < 3; ++i)
            pPositions[3 * v + i] = c.aPos[k][i];
        pTexCoords[2 * v] = c.aUv[k][0];
        pTexCoords[2 * v + 1] = c.aUv[k][1];
        // Chosen by the corner, not by its place in the output, so a different order keeps the
        // front colour on the front edge.
        pColours[v] = k < 2 ? nFront : nBack;
    }
}

DynamicDraw* DrawFixedLayerStreak(int32_t nLayer, float fType, const float (&vCentre)[3], const float (&vDirection)[3],
                                  float fLength, float fWidth, int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV,
                                  uint32_t nFront, uint32_t nBack, uint8_t bDepthFade)
{
    SDynamicVertexStreams streams;
    // Sorted by the streak's centre. Unlike DrawStreakQuad, this path takes no fade distance and
    // adds no such value to the draw.
    DynamicDraw* pDraw = StreakQueue(nLayer, vCentre, kStreakStrip, kStreakVertices,
                                     bDepthFade ? &FxZFadeMaterial : StreakPlainCallback(), nTexture, fType, streams);
    if (!pDraw)
        return nullptr;
    static constexpr int32_t kOrder[4] = {0, 1, 3, 2}; // front-left, front-right, back-right, back-left
    WriteStreakCorners(streams, MakeStreakCorners(vCentre, vDirection, fLength, fWidth, bMirrorU, bMirrorV), kOrder,
                       nFront, nBack);
    return pDraw;
}

// Turns v about the unit axis by the angle (radians).
void TurnAbout(float (&v)[3], const float (&axis)[3], float fAngle)
{
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    // Both products are taken from the old v before the loop below overwrites it.
    const float dot = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                            axis[0] * v[1] - axis[1] * v[0]};
    // Rodrigues' rotation formula, which holds for a unit axis only. Turning (1,0,0) by a quarter
    // turn about (0,1,0) has dot 0 and cross (0,0,-1), so the result is (0,0,-1).
    for (int32_t i = 0; i < 3; ++i)
        v[i] = v[i] * c + cross[i] * s + axis[i] * dot * (1.0f - c);
}
} // namespace

DynamicDraw* DrawStreakQuad(const float (&vCentre)[3], const float (&vDirection)[3], float fLength, float fWidth,
                            int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV, uint32_t nFrontColour,
                            uint32_t nBackColour, uint8_t bAlphaType, uint8_t bDepthFade, float fFadeDistance,
                            int32_t nLayer)
{
    SDynamicVertexStreams streams;
    // A negative layer selects the default one. The alpha flag changes just the transparency type,
    // while the depth-fade flag swaps the material callback.
    DynamicDraw* pDraw = StreakQueue(nLayer < 0 ? kFxStreakDefaultLayer : nLayer, vCentre, kStreakStrip,
                                     kStreakVertices, bDepthFade ? &FxZFadeMaterial : StreakPlainCallback(), nTexture,
                                     bAlphaType ? kStreakAlphaType : kStreakAdditiveType, streams);
    if (!pDraw)
        return nullptr;
    // A distance of zero or less leaves the value off the draw; callers without depth fading can
    // pass -1.
    if (bDepthFade && fFadeDistance > 0.0f)
        StreakAddValue(pDraw, GameSemantic(kStreakZFadeDistSemantic), &fFadeDistance);
    static constexpr int32_t kOrder[4] = {0, 1, 2, 3};
    WriteStreakCorners(streams, MakeStreakCorners(vCentre, vDirection, fLength, fWidth, bMirrorU, bMirrorV), kOrder,
                       nFrontColour, nBackColour);
    return pDraw;
}

DynamicDraw* DrawStreakQuadLayer26(const float (&vCentre)[3], const float (&vDirection)[3], float fLength,
                                   float fWidth, int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV,
                                   uint32_t nFrontColour, uint32_t nBackColour, uint8_t bDepthFade)
{
    return DrawFixedLayerStreak(kStreakLayer26, kStreakLayer26Type, vCentre, vDirection, fLength, fWidth, nTexture,
                                bMirrorU, bMirrorV, nFrontColour, nBackColour, bDepthFade);
}

DynamicDraw* DrawStreakQuadLayer25(const float (&vCentre)[3], const float (&vDirection)[3], float fLength,
                                   float fWidth, int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV,
                                   uint32_t nFrontColour, uint32_t nBackColour, uint8_t bVariant, uint8_t bDepthFade)
{
    // The variant flag changes only the transparency type, 6 instead of 5; the geometry is the
    // same.
    return DrawFixedLayerStreak(kStreakLayer25, bVariant ? kStreakLayer25VariantType : kStreakLayer25Type, vCentre,
                                vDirection, fLength, fWidth, nTexture, bMirrorU, bMirrorV, nFrontColour, nBackColour,
                                bDepthFade);
}

DynamicDraw* DrawSpherePatch(const CFxParticleDesc& desc, const float (&basis)[3][3], float fSpread, float fRadius,
                             int32_t nGrid)
{
    // The upper bound protects the fixed aGrid array, and the lower one leaves at least one cell,
    // so the division for fStep cannot be by zero.
    if (nGrid < 2 || nGrid > kFxSpherePatchMaxGrid)
        return nullptr;
    const SFxBlendChoice blend = FxChooseBlend(desc.m_nBlendMode, desc.m_nTransparency);
    // Depth fading takes precedence over the plain choice when both flags are set.
    const DrawCallback pfnCallback = blend.bZFade  ? &FxZFadeMaterial
                                     : blend.bPlain ? &DrawPositionColorTex
                                                    : StreakPlainCallback();
    const int32_t nCells = nGrid - 1;
    SDynamicVertexStreams streams;
    // Cells share no vertices, so each takes six: a grid of 5 points a side has 16 cells and 96
    // vertices. The count must match what the loop at the end writes.
    DynamicDraw* pDraw = StreakQueue(blend.nLayer, desc.m_bUseSortPos ? desc.m_vSortPos : desc.m_vPos,
                                     kPatchTriangleList, nCells * nCells * 6, pfnCallback, desc.m_nTexture,
                                     float(blend.nTransparencyType), streams);
    if (!pDraw)
        return nullptr;
    if (blend.bZFade)
        StreakAddValue(pDraw, GameSemantic(kStreakZFadeDistSemantic), &desc.m_fFadeDist);
    // Blend mode 9 additionally sets the depth-test flag of the depth-fading effect.
    if (desc.m_nBlendMode == 9)
    {
        const float fOne = 1.0f;
        StreakAddValue(pDraw, GameSemantic(kStreakZFadeDepthTestSemantic), &fOne);
    }

    // The grid, in a fixed array (no allocation).
    float aGrid[kFxSpherePatchMaxGrid][kFxSpherePatchMaxGrid][3];
    const float fHalf = float(nGrid) / 2.0f;
    for (int32_t i = 0; i < nGrid; ++i)
    {
        // The middle index gives angle 0, where the point lies along basis[0]. With 5 points a
        // side the angles are -0.8, -0.4, 0, 0.4 and 0.8 times fSpread.
        const float ai = (float(i - nGrid / 2) / fHalf) * fSpread;
        float A0[3] = {basis[0][0], basis[0][1], basis[0][2]};
        float A2[3] = {basis[2][0], basis[2][1], basis[2][2]};
        const float A1[3] = {basis[1][0], basis[1][1], basis[1][2]};
        // A0 and A2 turn together about A1, so A2 is still at right angles to A0 when it serves as
        // the axis of the second turn. The basis rows must be unit length for the turns to hold.
        TurnAbout(A0, A1, ai);
        TurnAbout(A2, A1, ai);
        for (int32_t j = 0; j < nGrid; ++j)
        {
            const float aj = (float(j - nGrid / 2) / fHalf) * fSpread;
            // A fresh copy for each j, because TurnAbout works in place and the angles are
            // measured from A0, not from the previous point.
            float R0[3] = {A0[0], A0[1], A0[2]};
            TurnAbout(R0, A2, aj);
            for (int32_t k = 0; k < 3; ++k)
                aGrid[i][j][k] = desc.m_vPos[k] + fRadius * R0[k];
        }
    }
    // Plain variables, not a structured binding: the lambda below captures them, which clang before 16 refuses
    // for structured bindings.
    float* const pPositions = streams.m_pPositions;
    uint32_t* const pColours = streams.m_pColours;
    float* const pTexCoords = streams.m_pTexCoords;
    // m_Color holds red, green, blue, alpha, while the vertex takes 0xAARRGGBB: {128, 0, 0, 128}
    // becomes 0x80800000.
    const uint32_t nColour = uint32_t(desc.m_Color[3]) << 24 | uint32_t(desc.m_Color[0]) << 16 |
                             uint32_t(desc.m_Color[1]) << 8 | uint32_t(desc.m_Color[2]);
    const float fStep = 1.0f / float(nCells);
    int32_t v = 0;
    // Appends one grid point at vertex v and advances v, which is captured by reference, so the
    // order of the calls is the vertex order.
    auto put = [&](int32_t i, int32_t j) {
        for (int32_t k = 0; k < 3; ++k)
            pPositions[3 * v + k] = aGrid[i][j][k];
        // The texture spans the whole patch once: with 4 cells a side, index 1 maps to 0.25 and
        // the last index to 1.
        pTexCoords[2 * v] = float(i) * fStep;
        pTexCoords[2 * v + 1] = float(j) * fStep;
        pColours[v] = nColour;
        ++v;
    };
    for (int32_t i = 0; i < nCells; ++i)
        for (int32_t j = 0; j < nCells; ++j)
        {
            // Two triangles share the diagonal from (i, j) to (i + 1, j + 1) and run the same way
            // round, so a cell's halves face the same side.
            put(i, j), put(i + 1, j), put(i + 1, j + 1);
            put(i, j), put(i + 1, j + 1), put(i, j + 1);
        }
    return pDraw;
}
