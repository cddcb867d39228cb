// The shader effect framework.
//
// [SECTION] library effects and their stand-ins
// [SECTION] chains
// [SECTION] effect kinds
// [SECTION] shared helpers
#include "engine/render/effects/EffectFramework.h"

#include <array>
#include <cstring>
#include <utility>

#include "engine/render/frame/draw/DrawList.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"

// ---------------------------------------------------------------------------------------------------
// [SECTION] library effects and their stand-ins
// ---------------------------------------------------------------------------------------------------
namespace
{
int s_aStandInCalls[e_LibraryEffectCount] = {};

// An effect that is not installed cannot draw: 0, so its chain falls back.
template <int N>
int StandIn(SDrawCallbackContext*)
{
    ++s_aStandInCalls[N];
    return 0;
}

// Makes one StandIn per effect number. A callback receives only the draw context and could not
// tell which effect it stands for, so the number is compiled into each function to give it its own
// counter.
template <int... N>
constexpr std::array<DrawCallback, sizeof...(N)> MakeStandIns(std::integer_sequence<int, N...>)
{
    return {&StandIn<N>...};
}
constexpr std::array<DrawCallback, e_LibraryEffectCount> s_aStandIns =
    MakeStandIns(std::make_integer_sequence<int, e_LibraryEffectCount>());
// Filled by constant initialisation, before any constructor runs, so an effect installed during
// static start-up is not overwritten afterwards.
std::array<DrawCallback, e_LibraryEffectCount> s_aEffects = s_aStandIns;

bool ValidEffect(ELibraryEffect e)
{
    return e >= 0 && e < e_LibraryEffectCount;
}
} // namespace

void SetLibraryEffect(ELibraryEffect eEffect, DrawCallback pfn)
{
    if (ValidEffect(eEffect))
        s_aEffects[size_t(eEffect)] = pfn ? pfn : s_aStandIns[size_t(eEffect)];
}

DrawCallback GetLibraryEffect(ELibraryEffect eEffect)
{
    return ValidEffect(eEffect) ? s_aEffects[size_t(eEffect)] : nullptr;
}

int GetLibraryEffectStandInCalls(ELibraryEffect eEffect)
{
    return ValidEffect(eEffect) ? s_aStandInCalls[size_t(eEffect)] : 0;
}

void ResetLibraryEffectStandInCalls()
{
    std::memset(s_aStandInCalls, 0, sizeof(s_aStandInCalls));
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] chains
// ---------------------------------------------------------------------------------------------------
int RunEffectChain(SDrawCallbackContext* pContext, const DrawCallback* pMembers, int nCount)
{
    for (int i = 0; i < nCount; ++i)
    {
        const int n = pMembers[i] ? pMembers[i](pContext) : 0;
        if (n != 0)
            return n;
    }
    return -1;
}

namespace
{
// A chain of one installed effect, then Default, ZPass and Shadow.
int WithFallbacks(SDrawCallbackContext* pContext, DrawCallback pfnFirst)
{
    const DrawCallback aMembers[] = {pfnFirst, &DrawDefaultShader, &DrawZPass, &DrawShadowCaster};
    return RunEffectChain(pContext, aMembers, 4);
}
// Running a single callback as a chain turns its 0 into -1, so callers see the same "nothing drew"
// result as from the longer chains.
int Alone(SDrawCallbackContext* pContext, DrawCallback pfn)
{
    return RunEffectChain(pContext, &pfn, 1);
}
} // namespace

int DrawChainDefault(SDrawCallbackContext* pContext)
{
    const DrawCallback aMembers[] = {&DrawDefaultShader, &DrawZPass, &DrawShadowCaster};
    return RunEffectChain(pContext, aMembers, 3);
}
int DrawChainShadow(SDrawCallbackContext* pContext) { return Alone(pContext, &DrawShadowCaster); }
// The effect is looked up at every draw, so a change made by SetLibraryEffect applies from the
// next call.
int DrawChainPositionColor(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_EffectPositionColor)); }
int DrawChainDebugDraw(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_EffectDebugDraw)); }
int DrawChainPositionColorTex(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_EffectPositionColorTex)); }
int DrawChain2DShader(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_Effect2DShader)); }
// The first member is the e_EffectVertexColorLight entry; installing that effect is what changes
// this chain.
int DrawChainMultiDiffuse(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectVertexColorLight)); }
int DrawChainDiffuse(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectDiffuse)); }
int DrawChainDiffuseDecals(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_EffectDiffuseDecals)); }
int DrawChainDoubleDiffuse(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectDoubleDiffuse)); }
int DrawChainDeferred(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectDeferred)); }
int DrawChainWaterSwamp(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectWaterSwamp)); }
int DrawChainLeaves(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectLeaves)); }
int DrawChainLeavesWithNormals(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectLeavesWithNormals)); }
int DrawChainWaterMask(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectWaterMask)); }
int DrawChainOstrelLight(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectOstrelLight)); }
int DrawChainScroll(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectScroll)); }
int DrawChainRainMultiDiffuse(SDrawCallbackContext* c)
{
    // Tries the plain diffuse effect before the three common fallbacks, so a declined rain effect
    // still leaves a textured result possible.
    const DrawCallback aMembers[] = {GetLibraryEffect(e_EffectRainMultiDiffuse), GetLibraryEffect(e_EffectDiffuse),
                                     &DrawDefaultShader, &DrawZPass, &DrawShadowCaster};
    return RunEffectChain(c, aMembers, 5);
}
int DrawChainVolumeFog(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_EffectVolumeFog)); }
int DrawChainExplodeRadius(SDrawCallbackContext* c) { return Alone(c, GetLibraryEffect(e_EffectExplodeRadius)); }
int DrawChainHiddenObjects(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectHiddenObj)); }
int DrawChainWorldItems(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectWorldItems)); }
int DrawChainTransparent(SDrawCallbackContext* c) { return WithFallbacks(c, GetLibraryEffect(e_EffectDithering)); }
// Calls the effect directly, not through RunEffectChain: a 0 reaches the caller as 0, not -1, and
// no fallback follows it. DrawChainTransparent starts with the same effect but does fall back.
int PerBoneAlphaDrawCallback(SDrawCallbackContext* c)
{
    const DrawCallback pfnDithering = GetLibraryEffect(e_EffectDithering);
    return pfnDithering ? pfnDithering(c) : DrawChainDefault(c);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] effect kinds
// ---------------------------------------------------------------------------------------------------
void GetEffectKindDestination(int32_t nKind, int32_t* pBucket, int32_t* pLayer)
{
    int32_t nBucket = 0, nLayer = -1;
    switch (nKind)
    {
    case 0:
    case 5: nBucket = 1; break;
    case 1: nBucket = 2; break;
    case 2: nBucket = 4; break;
    case 6: nLayer = 2; break;
    case 7: nLayer = 4; break;
    case 8: nLayer = e_DrawLayerLateGBuffer; break;
    case 10:
    case 11:
    case 20: nLayer = 7; break;
    case 200: nLayer = 3; break;
    case 201: nLayer = 24; break;
    case kTransparencyHiddenObject: nLayer = e_DrawLayerHiddenObjects; break;
    case kTransparencyWorldItem: nLayer = e_DrawLayerWorldItems; break;
    case 150: nBucket = -1; break;
    default: nLayer = 0; break;
    }
    if (pBucket)
        *pBucket = nBucket;
    if (pLayer)
        *pLayer = nLayer;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] shared helpers
// ---------------------------------------------------------------------------------------------------
namespace
{
int32_t s_nShadowCasterFilter = 0;

void IdentityMatrix(float* pOut16)
{
    static const float s_aIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(pOut16, s_aIdentity, sizeof(s_aIdentity));
}
void Origin(float* pOut4)
{
    pOut4[0] = pOut4[1] = pOut4[2] = 0.0f;
    pOut4[3] = 1.0f;
}
// Both sources start with a default and are never null, so the getters call them without a test.
EffectMatrixSource s_pfnViewProjection = &IdentityMatrix;
EffectMatrixSource s_pfnCamera = &Origin;
} // namespace

bool IsSemanticSet(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh)
{
    const void* pDefault = GetSemanticDefault(nId);
    const void* pValue = GetSemanticValue(nId, pItem, nSubMesh);
    // Compares addresses, not contents: a value stored elsewhere counts as set even when its
    // numbers equal the default's.
    return pValue && pValue != pDefault;
}

void SetShadowCasterFilter(int32_t nMode)
{
    // Stays in force until the next call, across draws and frames, so code that changes it for one
    // pass has to put it back.
    s_nShadowCasterFilter = nMode;
}

int32_t GetShadowCasterFilter()
{
    return s_nShadowCasterFilter;
}

// Replaces both sources at once. A null argument does not keep the current source but restores the
// identity matrix or the origin.
void SetEffectMatrixSources(EffectMatrixSource pfnViewProjection, EffectMatrixSource pfnCameraPosition)
{
    s_pfnViewProjection = pfnViewProjection ? pfnViewProjection : &IdentityMatrix;
    s_pfnCamera = pfnCameraPosition ? pfnCameraPosition : &Origin;
}

void GetEffectViewProjection(float* pOut16)
{
    s_pfnViewProjection(pOut16);
}

void GetEffectCameraPosition(float* pOut4)
{
    s_pfnCamera(pOut4);
}

// Writes three rows of four floats for each palette entry and returns the number of entries, not
// rows; pOut needs room for 3 x nMaxEntries rows. With a palette of 7, 2, bone 7 is read from
// float 84 into rows 0-2, bone 2 from float 24 into rows 3-5, and the result is 2.
int32_t WriteBoneRegisters(const RenderRecord* pItem, int32_t nSubMesh, float (*pOut)[4], int32_t nMaxEntries)
{
    if (!pItem || !pOut)
        return 0;
    const int32_t* pPalette = MeshGetSubMeshIndices(pItem->m_nMesh, nSubMesh);
    int32_t n = int32_t(MeshGetSubMeshIndexCount(pItem->m_nMesh, nSubMesh));
    if (!pPalette || n < 0)
        return 0;
    // Entries past the limit are dropped without notice; the returned count is the only sign of
    // it.
    if (n > nMaxEntries)
        n = nMaxEntries;
    static const float s_aIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t nBone = pPalette[i];
        // A bone without a matrix gets the identity. Its rows are still written, because skipping
        // them would leave old data there and the entries after it must keep their palette
        // positions.
        const float* m = (pItem->m_pBoneMatrices && nBone >= 0 && nBone < pItem->m_nBoneMatrixCount)
                             ? pItem->m_pBoneMatrices + size_t(nBone) * 12
                             : s_aIdentity;
        std::memcpy(pOut[i * 3], m, 12 * sizeof(float));
    }
    return n;
}

float (*GetEffectConstantBlock(int32_t nRegisters))[4]
{
    // One block per thread, shared by all calls on that thread: the next call clears and reuses
    // it, so the contents must be consumed before another block is asked for.
    thread_local float s_aBlock[kEffectBlockRegisters][4];
    // A larger request is cut without notice, so the caller must not write past
    // kEffectBlockRegisters rows.
    if (nRegisters > kEffectBlockRegisters)
        nRegisters = kEffectBlockRegisters;
    // Only the requested rows are cleared; rows beyond them keep what an earlier call left.
    if (nRegisters > 0)
        std::memset(s_aBlock, 0, size_t(nRegisters) * sizeof(s_aBlock[0]));
    return s_aBlock;
}
