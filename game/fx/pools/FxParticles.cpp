// Particle draw descriptions: the blend table, the billboard axes and the quad each description queues.
#include "game/fx/pools/FxParticles.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/screen/FxScreenEffects.h"

#include <cmath>

// Builds textured quads from particle descriptions, queues them as four-vertex strips in the
// frame's draw list, and runs the fixed-capacity pool that holds the effects' records. Both kinds
// of description go through the same steps: the blend mode picks layer and material, the size
// gives half extents, the angle turns two axes through shared sine and cosine tables, and
// FxQueueQuad writes the vertices. Emitters take a slot from the current pool, which must be set
// first, and fill in the rest themselves. Update then runs callbacks, draws, ages and removes,
// keeping each list dense by moving its last record into the gap.
float g_aFxCosine[kFxTrigSteps] = {};
float g_aFxSine[kFxTrigSteps] = {};

void BuildTrigTables()
{
    // The 512 steps of pi / 256 cover exactly one turn, so the table wraps without a seam: entry
    // 128 is a quarter turn (cosine about 0, sine 1) and entry 511 lies one step before entry 0.
    constexpr float kStep = 0.012271846644580364f; // pi / 256
    for (int32_t i = 0; i < kFxTrigSteps; ++i)
    {
        g_aFxCosine[i] = std::cos(float(i) * kStep);
        g_aFxSine[i] = std::sin(float(i) * kStep);
    }
}

namespace
{
constexpr float kFxDescFadeDist = 90.0f;
constexpr int32_t kFxDescVertices = 4;
constexpr int32_t kFxDescStrip = 1;
constexpr int32_t kFxZFadeDistSemantic = 149;   // "Z_FADE_DIST"
constexpr int32_t kFxZFadeDepthTestSemantic = 211; // the ZFade effect's depth-test flag
constexpr int32_t kFxAngleSteps = kFxTrigSteps;

// The trigonometric tables, filled once before their first use.
struct SFxAngleTables
{
    // The pointers refer to the global arrays, not to copies, so a later BuildTrigTables call
    // rewrites the same entries with the same values and this object stays valid.
    SFxAngleTables() { BuildTrigTables(); }
    const float* aSin = g_aFxSine;
    const float* aCos = g_aFxCosine;
};
// The function-local static fills the tables on the first call, so a draw does not depend on
// someone having called BuildTrigTables before it.
const SFxAngleTables& FxAngles()
{
    static const SFxAngleTables s_Tables;
    return s_Tables;
}

void FxAddValue(DynamicDraw* pDraw, int32_t nId, const void* pValue)
{
    AddSemanticValue(nId, pValue, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
}
} // namespace

int FxZFadeMaterial(SDrawCallbackContext* pContext)
{
    const int n = DrawPositionColorTexZFade(pContext);
    return n == 0 ? -1 : n;
}

// A transparency of 4 selects the third column and any other value the second. Mode 4 with
// transparency 4 gives layer 25 and type 6; the same mode with transparency 0 gives layer 25 and
// type 5.
SFxBlendChoice FxChooseBlend(int32_t nBlendMode, int32_t nTransparency)
{
    // Layer, the transparency pair (additive-type / alpha-type), fade and plain effect per mode 0-9.
    struct SRow
    {
        int32_t nLayer, nAdditive, nAlpha;
        bool bZFade, bPlain;
    };
    static constexpr SRow kRows[10] = {
        {7, 2, 1, false, false},  {7, 2, 1, true, false},   {21, 2, 1, false, false}, {23, 2, 1, false, false},
        {25, 5, 6, false, false}, {25, 5, 6, false, true},  {26, 3, 4, false, false}, {26, 3, 4, false, true},
        {26, 3, 4, true, false},  {21, 2, 1, true, false},
    };
    // The range test comes before the indexing, so a negative mode or one above 9 reads row 0
    // instead of memory outside the table.
    const SRow& r = kRows[nBlendMode >= 0 && nBlendMode <= 9 ? nBlendMode : 0];
    return {r.nLayer, nTransparency == 4 ? r.nAlpha : r.nAdditive, r.bZFade, r.bPlain};
}

CFxParticleDesc* CFxParticleDesc::Init(CFxParticleDesc* pDesc)
{
    if (!pDesc)
        return nullptr;
    pDesc->m_fFadeDist = kFxDescFadeDist;
    pDesc->m_nSizeMode = 0;
    pDesc->m_nBlendMode = 0;
    pDesc->m_nUVMode = 0;
    pDesc->m_bUseSortPos = 0;
    return pDesc;
}

namespace
{
// What one quad needs beyond its axes: the description's common fields.
struct SFxQuadSource
{
    const float* pPos;
    // The point the draw command is sorted by; it may be the same array as pPos.
    const float* pSort;
    const uint8_t* pColor;
    int32_t nTexture;
    int32_t nUVMode;
    // Four floats that are read while the UV table is built whatever the UV mode is, so the
    // pointer must always be valid.
    const float* pUVRect;
    float fFadeDist;
};

// The half extents (along the first and second axis) of a description's quad.
template <class D>
void FxHalfExtents(const D* pDesc, float* pH, float* pW)
{
    *pH = (pDesc->m_nSizeMode == 1 ? pDesc->m_fWidth : pDesc->m_fSize) * 0.5f;
    *pW = (pDesc->m_nSizeMode == 1 ? pDesc->m_fHeight : pDesc->m_fSize) * 0.5f;
}

// Queues the quad P-A-B, P-A+B, P+A-B, P+A+B in the blend's layer; null when no command or room is left.
DynamicDraw* FxQueueQuad(const SFxBlendChoice& blend, bool bDepthTest, const SFxQuadSource& q, const float* A,
                         const float* B)
{
    // Without a draw list or a free command nothing is queued, and callers get null rather than an
    // error.
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, blend.nLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    // The command carries the sort point, which need not be the centre: the vertices below are
    // built from pPos alone.
    pCommand->m_fX = q.pSort[0], pCommand->m_fY = q.pSort[1], pCommand->m_fZ = q.pSort[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = kFxDescStrip;
    pDraw->m_nVertexCount = kFxDescVertices;
    // Fading wins over plain, though no row of the blend table sets both. Modes with neither flag
    // take their callback from the material library by name.
    pDraw->m_pfnCallback = blend.bZFade  ? &FxZFadeMaterial
                           : blend.bPlain ? &DrawPositionColorTex
                                          : FindMaterialLibraryEntry("PositionColorTex", nullptr);
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // the command is marked refused and draws nothing
    const auto [pPositions, pColours, pTexCoords] = streams;

    // -1 means untextured and becomes handle 0; it must not reach the cast, which would turn it
    // into a huge resource id.
    const int32_t nHandle = q.nTexture == -1 ? 0 : ResourceTextureHandle(uint32_t(q.nTexture));
    const float fType = float(blend.nTransparencyType);
    FxAddValue(pDraw, GameSemantic(e_GameDiffuseMap), &nHandle);
    FxAddValue(pDraw, EngineSemantic(e_EngineTransparencyType), &fType);
    // The fade distance is added only for the fading material; for the other modes the
    // description's value has no effect.
    if (blend.bZFade)
        FxAddValue(pDraw, GameSemantic(kFxZFadeDistSemantic), &q.fFadeDist);
    if (bDepthTest)
    {
        const float fOne = 1.0f;
        FxAddValue(pDraw, GameSemantic(kFxZFadeDepthTestSemantic), &fOne);
    }

    // Each pair holds the signs of A and B for one corner. The order forms the strip and must
    // match the columns of the UV table below, so a change to one needs the same change in the
    // other.
    const float aSigns[kFxDescVertices][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const float* r = q.pUVRect;
    // In row 0, u grows along A and v along B. Row 1 flips v, row 2 flips u, row 3 flips both, and
    // row 4 takes its corners from the description's rectangle.
    const float aUv[5][kFxDescVertices][2] = {
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
        {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
        {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
        {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
        {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[1]}, {r[2], r[3]}},
    };
    // Modes 0 to 3 are their own row and mode 6 maps to row 4. Everything else, including 4 and 5,
    // falls back to row 0, which keeps the index inside the table.
    const int32_t nUv = q.nUVMode >= 0 && q.nUVMode <= 3 ? q.nUVMode : q.nUVMode == 6 ? 4 : 0;
    // The bytes arrive as red, green, blue, alpha and are packed with alpha on top: {255, 128, 0,
    // 64} becomes 0x40FF8000. The casts come before the shifts so that an alpha of 128 or more
    // does not shift into the sign bit of an int.
    const uint32_t nColour = uint32_t(q.pColor[3]) << 24 | uint32_t(q.pColor[0]) << 16 |
                             uint32_t(q.pColor[1]) << 8 | uint32_t(q.pColor[2]);
    for (int32_t v = 0; v < kFxDescVertices; ++v)
    {
        for (int32_t i = 0; i < 3; ++i)
            pPositions[3 * v + i] = q.pPos[i] + aSigns[v][0] * A[i] + aSigns[v][1] * B[i];
        pTexCoords[2 * v] = aUv[nUv][v][0];
        pTexCoords[2 * v + 1] = aUv[nUv][v][1];
        pColours[v] = nColour;
    }
    return pDraw;
}

// A vector of length 0 is left as it is, which avoids a division by zero; a quad built on such an
// axis collapses and covers no area.
void FxNormalise(float* v)
{
    const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (f > 0.0f)
        v[0] /= f, v[1] /= f, v[2] /= f;
}

// The pool of the process (about 1.6 MB, never freed) and the pool emitters allocate from.
CFxParticles s_FxStaticPool;
// Only a pointer: setting it neither creates nor frees a pool, and it stays null until SetCurrent
// is called.
CFxParticles* s_pFxCurrentPool = nullptr;
} // namespace

DynamicDraw* CFxParticleDesc::Draw(const CFxParticleDesc* pDesc, int32_t nView)
{
    const float* pBasis = GetBillboardViewBasis(nView);
    if (!pDesc || !pBasis || !ViewportIsActive(nView))
        return nullptr;
    const SFxBlendChoice blend = FxChooseBlend(pDesc->m_nBlendMode, pDesc->m_nTransparency);
    float h, w;
    // For a size of 10 both halves are 5. In size mode 1 the width goes to the first axis and the
    // height to the second.
    FxHalfExtents(pDesc, &h, &w);
    // The mask keeps the low 9 bits, so angles wrap in both directions: 600 becomes 88 and -1
    // becomes 511. It works only because the step count is a power of two.
    const int32_t nStep = pDesc->m_nAngle & (kFxAngleSteps - 1);
    const float c = FxAngles().aCos[nStep], s = FxAngles().aSin[nStep];
    const float* R = pBasis;
    const float* U = pBasis + 3;
    float A[3], B[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        // At angle 0, A is h along R and B is w against U, so v runs down the view's second axis.
        // At angle 128, A points along U and B along R: the pair turns together and keeps its
        // right angle.
        A[i] = h * (c * R[i] + s * U[i]);
        B[i] = w * (s * R[i] - c * U[i]);
    }
    const SFxQuadSource q{pDesc->m_vPos, pDesc->m_bUseSortPos ? pDesc->m_vSortPos : pDesc->m_vPos,
                          pDesc->m_Color, pDesc->m_nTexture, pDesc->m_nUVMode, pDesc->m_UVRect, pDesc->m_fFadeDist};
    // Only mode 9 asks for the depth-test value; its table row also fades, so the value goes to
    // the fading material.
    return FxQueueQuad(blend, pDesc->m_nBlendMode == 9, q, A, B);
}

DynamicDraw* DrawColouredParticle(const float (&vPosition)[3], float fSize, int32_t nEffect, const uint8_t (&aRgba)[4])
{
    constexpr int32_t kColouredTransparency = 4;
    constexpr int32_t kColouredAngle = 256;
    // The braces zero the fields Init leaves alone, and Init then supplies the fade distance that
    // the fading modes need.
    CFxParticleDesc desc{};
    CFxParticleDesc::Init(&desc);
    for (int32_t i = 0; i < 3; ++i)
        desc.m_vPos[i] = vPosition[i];
    for (int32_t i = 0; i < 4; ++i)
        desc.m_Color[i] = aRgba[i];
    desc.m_fSize = fSize;
    desc.m_nTexture = -1;
    desc.m_nBlendMode = nEffect;
    desc.m_nTransparency = kColouredTransparency;
    desc.m_nAngle = kColouredAngle;
    return CFxParticleDesc::Draw(&desc, 0);
}

CFxOrientedDesc* CFxOrientedDesc::Init(CFxOrientedDesc* pDesc)
{
    // The normal is not set here; the caller must supply it before drawing.
    if (!pDesc)
        return nullptr;
    pDesc->m_fFadeDist = kFxDescFadeDist;
    pDesc->m_nSizeMode = 0;
    pDesc->m_nBlendMode = 0;
    pDesc->m_nUVMode = 0;
    return pDesc;
}

DynamicDraw* CFxOrientedDesc::Draw(const CFxOrientedDesc* pDesc)
{
    if (!pDesc)
        return nullptr;
    // Mode 9 (the depth-tested fade) belongs to camera-facing quads: a flat one draws as mode 0.
    const int32_t nMode = pDesc->m_nBlendMode == 9 ? 0 : pDesc->m_nBlendMode;
    const SFxBlendChoice blend = FxChooseBlend(nMode, pDesc->m_nTransparency);
    float h, w;
    FxHalfExtents(pDesc, &h, &w);
    const float* N = pDesc->m_vNormal;
    float T[3], S[3];
    // T is the cross product of the vertical axis and N, which shrinks towards zero as N nears the
    // vertical, hence the limit of 0.95. For N = (0, 0, 1) this gives T = (1, 0, 0) and S = (0, 1,
    // 0).
    if (std::fabs(N[1]) < 0.95f)
    {
        T[0] = N[2], T[1] = 0.0f, T[2] = -N[0];
        FxNormalise(T);
        S[0] = N[1] * T[2] - N[2] * T[1], S[1] = N[2] * T[0] - N[0] * T[2], S[2] = N[0] * T[1] - N[1] * T[0];
    }
    else
    {
        // The helper axis is (1, 0, 1): a flat quad's unturned axes lie along the diagonals.
        S[0] = N[1], S[1] = N[2] - N[0], S[2] = -N[1];
        FxNormalise(S);
        T[0] = S[1] * N[2] - S[2] * N[1], T[1] = S[2] * N[0] - S[0] * N[2], T[2] = S[0] * N[1] - S[1] * N[0];
    }
    const int32_t nStep = pDesc->m_nAngle & (kFxAngleSteps - 1);
    const float c = FxAngles().aCos[nStep], s = FxAngles().aSin[nStep];
    float E[3], F[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        // The same turn as for camera-facing quads but inside the plane: at angle 0, E lies along
        // T and F along S.
        E[i] = h * (c * T[i] + s * S[i]);
        F[i] = w * (-s * T[i] + c * S[i]);
    }
    const SFxQuadSource q{pDesc->m_vPos, pDesc->m_vPos, pDesc->m_Color, pDesc->m_nTexture, pDesc->m_nUVMode,
                          pDesc->m_UVRect, pDesc->m_fFadeDist};
    return FxQueueQuad(blend, false, q, E, F);
}

// ---- the pool ----

CFxParticles::CFxParticles()
{
    for (SFxSprite& r : m_aSprites)
        CFxParticleDesc::Init(&r);
    for (SFxOrientedSprite& r : m_aOriented)
        CFxOrientedDesc::Init(&r);
}

CFxParticles* CFxParticles::GetStatic()
{
    return &s_FxStaticPool;
}

void CFxParticles::SetCurrent(CFxParticles* pPool)
{
    s_pFxCurrentPool = pPool;
}

CFxParticles* CFxParticles::GetCurrent()
{
    return s_pFxCurrentPool;
}

namespace
{
// The next free slot of one of the pool's lists, newborn (age 0, no update or death function); null when
// the list is full.
template <typename T, int32_t N>
T* FxParticlesTakeSlot(T (&aSlots)[N], int32_t& nCount)
{
    // The count is also the index of the next free slot, because live records fill 0 to nCount - 1
    // without gaps. The life is not reset here, so a caller that forgets it inherits the one left
    // in the slot.
    if (nCount >= N)
        return nullptr;
    T* p = &aSlots[nCount++];
    p->m_fAge = 0.0f;
    p->m_pfnUpdate = nullptr;
    p->m_pfnDeath = nullptr;
    return p;
}
} // namespace

SFxParticle* CFxParticles::AllocParticle()
{
    return FxParticlesTakeSlot(m_aParticles, m_nParticles);
}

SFxSprite* CFxParticles::AllocSprite()
{
    SFxSprite* p = FxParticlesTakeSlot(m_aSprites, m_nSprites);
    if (p == nullptr)
        return nullptr;
    // These resets matter because slots are reused: without them a new sprite would draw with its
    // predecessor's angle, blend mode or sort point.
    p->m_nAngle = 0;
    p->m_nUVMode = 0;
    p->m_nSizeMode = 0;
    p->m_nBlendMode = 0;
    p->m_bUseSortPos = 0;
    p->m_fFadeDist = kFxDescFadeDist;
    return p;
}

SFxOrientedSprite* CFxParticles::AllocOrientedSprite()
{
    SFxOrientedSprite* p = FxParticlesTakeSlot(m_aOriented, m_nOriented);
    if (p == nullptr)
        return nullptr;
    p->m_nSizeMode = 0;
    p->m_nBlendMode = 0;
    p->m_fFadeDist = kFxDescFadeDist; // angle and UV mode stay as the slot's last occupant left them
    return p;
}

void CFxParticles::Remove(EList eList, int32_t nIndex)
{
    auto removeFrom = [nIndex](auto* pRecords, int32_t& nCount) {
        if (nIndex < 0 || nIndex >= nCount)
            return;
        // With five records, removing index 1 copies record 4 into slot 1 and leaves four. Order
        // is not kept, and a pointer held to the moved record no longer refers to it. Removing the
        // last record needs no copy.
        if (nIndex != nCount - 1)
            pRecords[nIndex] = pRecords[nCount - 1];
        --nCount;
    };
    if (eList == e_ListParticles)
        removeFrom(m_aParticles, m_nParticles);
    else if (eList == e_ListSprites)
        removeFrom(m_aSprites, m_nSprites);
    else if (eList == e_ListOriented)
        removeFrom(m_aOriented, m_nOriented);
}

void CFxParticles::Clear()
{
    // Only the counts change; the records' bytes stay until their slots are taken again.
    m_nParticles = m_nSprites = m_nOriented = 0;
}

int32_t CFxParticles::GetCount(EList eList) const
{
    return eList == e_ListParticles ? m_nParticles
           : eList == e_ListSprites ? m_nSprites
           : eList == e_ListOriented ? m_nOriented
                                     : 0;
}

void CFxParticles::Update(float fDt)
{
    // Each list from index 0 with its count read again at every step: a removal brings the last record
    // into the examined slot, and records appended by callbacks are processed in the same pass.
    auto pass = [this, fDt](auto* pRecords, int32_t& nCount, EList eList, auto drawOne) {
        int32_t i = 0;
        while (i < nCount)
        {
            auto* r = &pRecords[i];
            // The test comes before ageing, so a new record is updated and drawn at age 0. With a
            // life of 1 and steps of 0.5 it is drawn at ratios 0 and 0.5, then dies in the third
            // pass; the ratio never reaches 1.
            if (r->m_fLife > r->m_fAge) // false for a life or age that is not a number
            {
                r->m_fAgeRatio = r->m_fAge / r->m_fLife;
                // A callback that sets the life to 0 still has its record drawn in this pass; the
                // death branch takes it in the next one.
                if (r->m_pfnUpdate)
                    r->m_pfnUpdate(r);
                r = &pRecords[i]; // a callback may append, never move
                drawOne(r);
                r->m_fAge += fDt;
                ++i;
            }
            else
            {
                // The death callback runs while the record is still in its slot, so it can read
                // its state. The index then stays put, because Remove may have moved an unexamined
                // record into this slot.
                if (r->m_pfnDeath)
                    r->m_pfnDeath(r);
                Remove(eList, i);
            }
        }
    };
    // The order of the lists matters for spawning: sprites made by a plain particle's callback are
    // drawn in this same update, while a plain particle made by a sprite's callback waits for the
    // next one.
    pass(m_aParticles, m_nParticles, e_ListParticles, [](SFxParticle*) {});
    pass(m_aSprites, m_nSprites, e_ListSprites, [](SFxSprite* r) { CFxParticleDesc::Draw(r, 0); });
    pass(m_aOriented, m_nOriented, e_ListOriented, [](SFxOrientedSprite* r) { CFxOrientedDesc::Draw(r); });
}

namespace
{
struct SFxDebugPuff
{
    float aCentre[3];
    float fSize;
    uint32_t nColour;
};

// The effects' debug drawing of a puff: empty in this game.
void FxDebugDrawPuff(const float* /*pCentre3*/, float /*fSize*/, uint32_t /*nColour*/) {}

void DebugPuffUpdate(SFxParticle* pPuff)
{
    // Must name the same struct that SpawnPuff wrote, since the payload is raw bytes without a
    // type tag.
    const auto* pState = FxPayload<SFxDebugPuff>(pPuff);
    FxDebugDrawPuff(pState->aCentre, pState->fSize, pState->nColour);
}
} // namespace

SFxParticle* CFxParticles::SpawnPuff(const float* pPoint3, float fSize, uint32_t nColour, float fLife, float fHeight)
{
    // An infinite life would never expire and would hold its slot until the pool is cleared. The
    // checks come before the allocation, so a refused puff uses no slot.
    if (!pPoint3 || !std::isfinite(fLife) || !(fLife > 0.0f))
        return nullptr;
    SFxParticle* pPuff = AllocParticle();
    if (!pPuff)
        return nullptr;
    pPuff->m_fLife = fLife;
    auto* pState = FxPayload<SFxDebugPuff>(pPuff);
    pState->aCentre[0] = pPoint3[0];
    pState->aCentre[1] = pPoint3[1] + fHeight;
    pState->aCentre[2] = pPoint3[2];
    pState->fSize = fSize;
    pState->nColour = nColour;
    pPuff->m_pfnUpdate = &DebugPuffUpdate;
    pPuff->m_pfnDeath = nullptr;
    return pPuff;
}
