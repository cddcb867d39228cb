// Heat-haze ribbons, bone sparks and their streak quads.
#include "game/fx/trails/FxHeatHazeTrails.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/levels/level/CharacterMessage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kHazeSparkLayer = 7;
constexpr float kHazeSparkAdditiveType = 2.0f;
constexpr float kHazeFirstType = 6.0f, kHazeSecondType = 4.0f;
constexpr float kSecondRibbonAlpha = 0.7f;
constexpr float kHazeDegrees = 3.14159265f / 180.0f;
constexpr float kHazeSparkTwoPi = 6.28f;

// Payload of one spark, fixed when it is spawned. BoneSparkUpdate only reads it and derives length
// and colour from the particle's age. Direction and side are unit vectors at right angles.
struct SBoneSpark
{
    float vPos[3];
    float vDirection[3];
    float vSide[3];
    int32_t nTexture;
    uint8_t bMirror;
    float fScale;
};

// The library is searched on the first call only, and whatever that search returned is used from
// then on.
DrawCallback HazePlainCallback()
{
    static const DrawCallback s_pfn = FindMaterialLibraryEntry("PositionColorTex", nullptr); // main thread
    return s_pfn;
}

// A command of nVertices vertices in the layer, drawn as a strip with the texture and transparency type;
// null when the frame refused it.
DynamicDraw* HazeQueueStrip(int32_t nLayer, const float* pSort, int32_t nVertices, int32_t nTexture, float fType,
                        SDynamicVertexStreams& streams)
{
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, nLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    // The list gets one point for the whole strip: the head of the ribbon, or the base of a spark.
    pCommand->m_fX = pSort[0], pCommand->m_fY = pSort[1], pCommand->m_fZ = pSort[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 1; // a strip
    // The count has to be in the draw before the lock below, which is given no other size for the
    // streams.
    pDraw->m_nVertexCount = nVertices;
    pDraw->m_pfnCallback = HazePlainCallback();
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr;
    const int32_t nHandle = nTexture == -1 ? 0 : ResourceTextureHandle(uint32_t(nTexture));
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nHandle, &pDraw->m_pParameters, MorvaEngine::GetFrameArena());
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fType, &pDraw->m_pParameters,
                     MorvaEngine::GetFrameArena());
    return pDraw;
}

void HazeNormalise(float* v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

int32_t HazeRendererFrame()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

// The anchor node's world position in the character's body, when the body was posed in this render frame:
// its render item built, or its animations stepped (their keys fire while the pose is built, before the
// item takes the frame's number).
bool BoneSparkAnchor(const CCharacterMessage& character, int32_t nAnchor, float* pOut3)
{
    CMorvaInstance* pBody = character.GetBodyInstance();
    // Only the upper bound of the anchor is tested here; SpawnBoneSparks has already turned away
    // negative ones.
    if (!pBody || !pBody->m_pBoneMatrices || nAnchor >= pBody->m_nMatrixCount)
        return false;
    const int32_t nFrame = HazeRendererFrame();
    const CAnimPlayer* pPlayer = pBody->m_nBuildFrame == nFrame ? nullptr : pBody->GetAnimPlayer();
    if (pBody->m_nBuildFrame != nFrame && !(pPlayer && pPlayer->GetLastFrame() == uint32_t(nFrame)))
        return false;
    // The skeleton's rows: axis components with the translation fourth.
    const float* m = pBody->m_pBoneMatrices + 12 * nAnchor;
    // Each matrix takes twelve floats, in three rows of four. Node 2 therefore starts at float 24
    // and its position sits at floats 27, 31 and 35.
    pOut3[0] = m[3], pOut3[1] = m[7], pOut3[2] = m[11];
    return true;
}
} // namespace

float HeatHazePointAlpha(float fAge)
{
    return (1.0f - std::min(fAge, 1.0f)) * (fAge < 0.1f ? fAge / 0.1f : 1.0f);
}

// Draws the same points twice, in two layers with different transparency types, the second time at
// 0.7 of the alpha. The result is the first ribbon's draw, so null does not prove that nothing was
// queued.
DynamicDraw* DrawHeatHazeTrailRibbons(SFxHeatHazeTrail& trail)
{
    const float T = GetEngineClockTime();
    // A stamp ahead of the clock means the clock has gone back. The ages would come out negative,
    // so the trail is emptied and starts again.
    if (trail.fStamp > T)
    {
        ResetHeatHazeTrail(trail);
        return nullptr;
    }
    if (trail.nCount < 2 || trail.nHead < 0)
        return nullptr;
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    const float F[3] = {aCamera[6], aCamera[7], aCamera[8]};
    const int32_t n = trail.nCount;
    const SFxHeatHazeTrail::SPoint& head = trail.aPoints[trail.nHead];
    const float aSort[3] = {head.x, head.y, head.z};
    DynamicDraw* pFirst = nullptr;
    for (int32_t nRibbon = 0; nRibbon < 2; ++nRibbon)
    {
        SDynamicVertexStreams streams;
        DynamicDraw* pDraw =
            HazeQueueStrip(nRibbon == 0 ? kHeatHazeLayerFirst : kHeatHazeLayerSecond, aSort, 2 * n, kHeatHazeTexture,
                       nRibbon == 0 ? kHazeFirstType : kHazeSecondType, streams);
        // A refused ribbon does not stop the other one.
        if (!pDraw)
            continue;
        if (nRibbon == 0)
            pFirst = pDraw;
        // The streams are unpacked by position, so these names depend on the member order of
        // SDynamicVertexStreams.
        const auto [pPositions, pColours, pTexCoords] = streams;
        float d[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < n; ++k)
        {
            // From the head toward older points, wrapping from 0 to 14.
            const int32_t i = (trail.nHead - k + SFxHeatHazeTrail::kPoints) % SFxHeatHazeTrail::kPoints;
            const SFxHeatHazeTrail::SPoint& p = trail.aPoints[i];
            if (k + 1 < n)
            {
                // The next older point, wrapping from 0 to 14.
                const int32_t j = (i - 1 + SFxHeatHazeTrail::kPoints) % SFxHeatHazeTrail::kPoints;
                const SFxHeatHazeTrail::SPoint& q = trail.aPoints[j];
                d[0] = q.x - p.x, d[1] = q.y - p.y, d[2] = q.z - p.z; // the last point keeps the previous one
            }
            // The cross product of the segment and the camera's third row gives a side vector
            // across both, which turns the ribbon's width toward the view. Where two points
            // coincide or the segment runs along that row, S stays zero and both vertices fall on
            // the point.
            float S[3] = {d[1] * F[2] - d[2] * F[1], d[2] * F[0] - d[0] * F[2], d[0] * F[1] - d[1] * F[0]};
            HazeNormalise(S);
            // Both ends are fully transparent so the ribbon has no hard edge. With just two points
            // that covers the whole ribbon; a third is needed before anything shows.
            float a = (k == 0 || k == n - 1) ? 0.0f : HeatHazePointAlpha(T - p.time);
            if (nRibbon == 1)
                a *= kSecondRibbonAlpha;
            const uint32_t nAlpha = uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f);
            // Alpha goes in the top byte, followed by 128 and 128, with the lowest byte left at 0.
            const uint32_t nColour = (nAlpha << 24) | (128u << 16) | (128u << 8);
            for (int32_t side = 0; side < 2; ++side)
            {
                const float f = side == 0 ? -kHeatHazeHalfWidth : kHeatHazeHalfWidth;
                // Each point yields two neighbouring vertices, as the strip needs: point 3 fills 6
                // and 7. The u coordinate comes from the point and v runs from 0 to 1 across the
                // width.
                const int32_t v = 2 * k + side;
                pPositions[3 * v] = p.x + f * S[0];
                pPositions[3 * v + 1] = p.y + f * S[1];
                pPositions[3 * v + 2] = p.z + f * S[2];
                pTexCoords[2 * v] = p.u;
                pTexCoords[2 * v + 1] = float(side);
                pColours[v] = nColour;
            }
        }
    }
    return pFirst;
}

bool TriggerBoneSparks(SFxBoneSparkSlots& slots, int32_t nSlot, const float* pFacing3)
{
    if (nSlot < 0 || nSlot >= SFxBoneSparkSlots::kSlots)
        return false;
    // The slot's time moves on only after a success, so a trigger refused because the body was not
    // yet posed can be repeated without waiting for the interval.
    if (!SpawnBoneSparks(slots.pCharacter, pFacing3, slots.anAnchor[nSlot], slots.afLastTime[nSlot]))
        return false;
    slots.afLastTime[nSlot] = GetEngineClockTime();
    return true;
}

// Throws a burst of sparks around an anchor node. True means the conditions were met, not that
// sparks exist: a missing or full pool still returns true, and TriggerBoneSparks then starts the
// interval.
bool SpawnBoneSparks(const CCharacterMessage* pCharacter, const float* pFacing3, int32_t nAnchor, float fLastTime)
{
    const float T = GetEngineClockTime();
    float H[3];
    // The first half of the time test lets a burst through when the clock has gone back behind the
    // last time; otherwise the slot would stay blocked until the clock caught up.
    if (!pCharacter || nAnchor < 0 || (T >= fLastTime && T < fLastTime + kBoneSparkInterval) ||
        !BoneSparkAnchor(*pCharacter, nAnchor, H))
        return false;
    const float F[3] = {pFacing3 ? pFacing3[0] : 0.0f, pFacing3 ? pFacing3[1] : 0.0f, pFacing3 ? pFacing3[2] : 0.0f};
    CFxParticles* pPool = CFxParticles::GetCurrent();
    for (int32_t i = 0; pPool && i < kBoneSparkCount; ++i)
    {
        SFxParticle* p = pPool->AllocParticle();
        if (!p)
            continue;
        SBoneSpark* s = FxPayload<SBoneSpark>(p);
        p->m_fLife = RandomFloat() * 0.28f + 0.42f;
        const float theta = RandomFloat() * kHazeSparkTwoPi;
        const float W[3] = {std::cos(theta), 0.0f, std::sin(theta)};
        const float r = RandomFloat() * 15.0f + 5.0f;
        // A spark starts 15 units from the node along the facing, then 5 to 20 units outward on a
        // horizontal ring. Without a facing the ring is centred on the node.
        for (int k = 0; k < 3; ++k)
            s->vPos[k] = H[k] + 15.0f * F[k] + r * W[k];
        // The elevation is 15 to 75 degrees. Since W has unit length, its cosine and sine parts
        // make a unit direction that leans outward and up.
        const float phi = (RandomFloat() * 60.0f + 15.0f) * kHazeDegrees;
        s->vDirection[0] = W[0] * std::cos(phi), s->vDirection[1] = std::sin(phi);
        s->vDirection[2] = W[2] * std::cos(phi);
        // W turned by a quarter in the horizontal plane, which is at right angles to the direction
        // at any elevation.
        s->vSide[0] = -W[2], s->vSide[1] = 0.0f, s->vSide[2] = W[0];
        s->nTexture = kHeatHazeTexture;
        s->bMirror = RandomInt(2) == 0 ? 1 : 0;
        s->fScale = RandomFloat() * 0.6f + 0.7f;
        p->m_pfnUpdate = &BoneSparkUpdate;
        p->m_pfnDeath = nullptr;
    }
    return true;
}

// A spark does not travel: it lengthens from 20 to 80 units, times its scale, while its colour
// fades from 64 to 0. At half its life the length is 50 times the scale and the colour 0x20202020.
void BoneSparkUpdate(SFxParticle* p)
{
    const SBoneSpark* s = FxPayload<SBoneSpark>(p);
    const float r = p->m_fAgeRatio;
    const uint32_t c = uint32_t(std::clamp(int32_t((1.0f - r) * 64.0f), 0, 255));
    DrawSparkStreak(s->vPos, s->vDirection, s->vSide, (r * 60.0f + 20.0f) * s->fScale, s->nTexture, s->bMirror != 0,
                    (c << 24) | (c << 16) | (c << 8) | c);
}

// Queues one square quad of side L that stands on P and extends along D. P is the middle of the
// near edge, so with L 50 the corners A and B lie 25 units to either side along S.
DynamicDraw* DrawSparkStreak(const float* P, const float* D, const float* S, float L, int32_t nTexture, bool bMirror,
                             uint32_t nColour)
{
    SDynamicVertexStreams streams;
    DynamicDraw* pDraw = HazeQueueStrip(kHazeSparkLayer, P, 4, nTexture, kHazeSparkAdditiveType, streams);
    if (!pDraw)
        return nullptr;
    const auto [pPositions, pColours, pTexCoords] = streams;
    float A[3], B[3];
    for (int k = 0; k < 3; ++k)
        A[k] = P[k] + (L * 0.5f) * S[k], B[k] = A[k] - L * S[k];
    // The near pair comes first and then the far pair, each in the order A, B, so the strip's two
    // triangles cover the square.
    const float aCorners[4][3] = {{A[0], A[1], A[2]},
                                  {B[0], B[1], B[2]},
                                  {A[0] + L * D[0], A[1] + L * D[1], A[2] + L * D[2]},
                                  {B[0] + L * D[0], B[1] + L * D[1], B[2] + L * D[2]}};
    const float aUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Mirroring swaps only the u coordinate; v still runs from the near edge to the far one.
    const float aMirrored[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 4; ++v)
    {
        for (int k = 0; k < 3; ++k)
            pPositions[3 * v + k] = aCorners[v][k];
        pTexCoords[2 * v] = bMirror ? aMirrored[v][0] : aUv[v][0];
        pTexCoords[2 * v + 1] = bMirror ? aMirrored[v][1] : aUv[v][1];
        pColours[v] = nColour;
    }
    return pDraw;
}
