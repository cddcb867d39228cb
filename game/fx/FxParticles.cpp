// Particle draw descriptions: the blend table, the billboard axes and the quad each description queues.
#include "game/fx/FxParticles.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/DrawList.h"
#include "engine/render/frame/DynamicGeometry.h"
#include "engine/render/frame/Viewports.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/FxScreenEffects.h"

#include <cmath>

namespace
{
constexpr float kFxDescFadeDist = 90.0f;
constexpr int32_t kFxDescVertices = 4;
constexpr int32_t kFxDescStrip = 1;
constexpr int32_t kFxZFadeDistSemantic = 149;   // "Z_FADE_DIST"
constexpr int32_t kFxZFadeDepthTestSemantic = 211; // the ZFade effect's depth-test flag
constexpr int32_t kFxAngleSteps = 512;
constexpr float kFxTwoPi = 6.28318530717958647692f;

// Sines and cosines of the 512 angle steps, filled once.
struct SFxAngleTables
{
    // Step 128 is a quarter turn: sine 1, cosine 0 to within rounding.
    float aSin[kFxAngleSteps];
    float aCos[kFxAngleSteps];
    SFxAngleTables()
    {
        for (int32_t i = 0; i < kFxAngleSteps; ++i)
        {
            aSin[i] = std::sin(float(i) * kFxTwoPi / float(kFxAngleSteps));
            aCos[i] = std::cos(float(i) * kFxTwoPi / float(kFxAngleSteps));
        }
    }
};
const SFxAngleTables& FxAngles()
{
    // Built on the first call and then shared, so later draws only read it.
    static const SFxAngleTables s_Tables;
    return s_Tables;
}

// Runs the depth-fading effect; -1 (nothing drawn) when it draws nothing.
int FxZFadeMaterial(SDrawCallbackContext* pContext)
{
    const int n = DrawPositionColorTexZFade(pContext);
    return n == 0 ? -1 : n;
}

void FxAddValue(DynamicDraw* pDraw, int32_t nId, const void* pValue)
{
    AddSemanticValue(nId, pValue, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
}
} // namespace

SFxBlendChoice FxChooseBlend(int32_t nBlendMode, int32_t nTransparency)
{
    // Layer, the transparency pair (additive-type / alpha-type), fade and plain effect per mode 0-9.
    struct SRow
    {
        int32_t nLayer, nAdditive, nAlpha;
        bool bZFade, bPlain;
    };
    // The row index is the blend mode. Mode 4 gives layer 25 and type 5, or type 6 when the
    // transparency is 4; mode 5 differs from it only in using the plain effect.
    static constexpr SRow kRows[10] = {
        {7, 2, 1, false, false},  {7, 2, 1, true, false},   {21, 2, 1, false, false}, {23, 2, 1, false, false},
        {25, 5, 6, false, false}, {25, 5, 6, false, true},  {26, 3, 4, false, false}, {26, 3, 4, false, true},
        {26, 3, 4, true, false},  {21, 2, 1, true, false},
    };
    const SRow& r = kRows[nBlendMode >= 0 && nBlendMode <= 9 ? nBlendMode : 0];
    return {r.nLayer, nTransparency == 4 ? r.nAlpha : r.nAdditive, r.bZFade, r.bPlain};
}

CFxParticleDesc* CFxParticleDesc::Init(CFxParticleDesc* pDesc)
{
    if (!pDesc)
        return nullptr;
    // Draw also reads position, colour, angle, size, texture and transparency, so the caller has
    // to fill those in as well.
    pDesc->m_fFadeDist = kFxDescFadeDist;
    pDesc->m_nSizeMode = 0;
    pDesc->m_nBlendMode = 0;
    pDesc->m_nUVMode = 0;
    pDesc->m_bUseSortPos = 0;
    return pDesc;
}

DynamicDraw* CFxParticleDesc::Draw(const CFxParticleDesc* pDesc, int32_t nView)
{
    const float* pBasis = GetBillboardViewBasis(nView);
    // Tested before a command is taken, so a refused draw leaves nothing in the lists. The basis
    // is null for a view outside 0-3.
    if (!pDesc || !pBasis || !ViewportIsActive(nView))
        return nullptr;
    const SFxBlendChoice blend = FxChooseBlend(pDesc->m_nBlendMode, pDesc->m_nTransparency);
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, blend.nLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    // The sort point only sets the command's position for ordering; the vertices below are built
    // around m_vPos in either case.
    const float* pSort = pDesc->m_bUseSortPos ? pDesc->m_vSortPos : pDesc->m_vPos;
    pCommand->m_fX = pSort[0], pCommand->m_fY = pSort[1], pCommand->m_fZ = pSort[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = kFxDescStrip;
    pDraw->m_nVertexCount = kFxDescVertices;
    // No row of the blend table sets both flags, so the order of these two tests decides nothing
    // today; a row with both would get the depth fade.
    pDraw->m_pfnCallback = blend.bZFade  ? &FxZFadeMaterial
                           : blend.bPlain ? &DrawPositionColorTex
                                          : FindMaterialLibraryEntry("PositionColorTex", nullptr);
    auto* pPositions = static_cast<float*>(DynamicGeometry::LockPositions(pDraw));
    auto* pColours = static_cast<uint32_t*>(DynamicGeometry::LockColors(pDraw));
    auto* pTexCoords = static_cast<float*>(DynamicGeometry::LockTexCoords(pDraw, 2));
    // The command has already been taken from the list at this point, so a failed lock has to
    // disarm it instead of simply returning.
    if (!pPositions || !pColours || !pTexCoords)
    {
        pDraw->m_nVertexCount = 0; // the command is marked refused and draws nothing
        return nullptr;
    }

    const int32_t nHandle = pDesc->m_nTexture == -1 ? 0 : ResourceTextureHandle(uint32_t(pDesc->m_nTexture));
    const float fType = float(blend.nTransparencyType);
    FxAddValue(pDraw, GameSemantic(e_GameDiffuseMap), &nHandle);
    FxAddValue(pDraw, EngineSemantic(e_EngineTransparencyType), &fType);
    if (blend.bZFade)
        FxAddValue(pDraw, GameSemantic(kFxZFadeDistSemantic), &pDesc->m_fFadeDist);
    // Mode 9 fades by depth like modes 1 and 8, and is the only one that also sets this flag.
    if (pDesc->m_nBlendMode == 9)
    {
        const float fOne = 1.0f;
        FxAddValue(pDraw, GameSemantic(kFxZFadeDepthTestSemantic), &fOne);
    }

    // Half extents, because the corner signs of -1 and 1 reach out from the centre both ways: a
    // size of 10 spans -5 to 5. In size mode 1, h takes half of m_fWidth and w half of m_fHeight,
    // matching axes A and B below.
    const float h = (pDesc->m_nSizeMode == 1 ? pDesc->m_fWidth : pDesc->m_fSize) * 0.5f;
    const float w = (pDesc->m_nSizeMode == 1 ? pDesc->m_fHeight : pDesc->m_fSize) * 0.5f;
    // The mask wraps any angle into the table, negative ones too: 520 becomes 8 and -1 becomes
    // 511. It works only while the step count is a power of two.
    const int32_t nStep = pDesc->m_nAngle & (kFxAngleSteps - 1);
    const float c = FxAngles().aCos[nStep], s = FxAngles().aSin[nStep];
    const float* R = pBasis;
    const float* U = pBasis + 3;
    float A[3], B[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        // A and B are the basis's right and up axes turned by the angle and scaled. At angle 0, A
        // is h times right and B is w times down; at 128, A points up and B right.
        A[i] = h * (c * R[i] + s * U[i]);
        B[i] = w * (s * R[i] - c * U[i]);
    }
    const float* P = pDesc->m_vPos;
    // Strip order: at angle 0 the corners run top left, bottom left, top right, bottom right, so
    // the two triangles share the middle edge. The rows of aUv follow the same order and must
    // change together with it.
    const float aSigns[kFxDescVertices][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const float* q = pDesc->m_UVRect;
    // Row 1 flips the texture vertically, row 2 horizontally and row 3 both ways; row 4 takes its
    // corners from the description's rectangle.
    const float aUv[5][kFxDescVertices][2] = {
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
        {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
        {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
        {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
        {{q[0], q[1]}, {q[0], q[3]}, {q[2], q[1]}, {q[2], q[3]}},
    };
    // UV mode 6 selects row 4 of the table; 4, 5 and other unknown modes fall back to row 0.
    const int32_t nUv = pDesc->m_nUVMode >= 0 && pDesc->m_nUVMode <= 3 ? pDesc->m_nUVMode : pDesc->m_nUVMode == 6 ? 4 : 0;
    // Packed with alpha in the top byte, then red, green and blue: pure red at alpha 128 gives
    // 0x80FF0000.
    const uint32_t nColour = uint32_t(pDesc->m_Color[3]) << 24 | uint32_t(pDesc->m_Color[0]) << 16 |
                             uint32_t(pDesc->m_Color[1]) << 8 | uint32_t(pDesc->m_Color[2]);
    for (int32_t v = 0; v < kFxDescVertices; ++v)
    {
        for (int32_t i = 0; i < 3; ++i)
            pPositions[3 * v + i] = P[i] + aSigns[v][0] * A[i] + aSigns[v][1] * B[i];
        pTexCoords[2 * v] = aUv[nUv][v][0];
        pTexCoords[2 * v + 1] = aUv[nUv][v][1];
        pColours[v] = nColour;
    }
    return pDraw;
}
