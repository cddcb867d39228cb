#pragma once
// The shader effect framework: what every effect of the library has in common.
//
// - The draw-callback contract. A callback gets a context {render item, call index, sub-mesh, callback}
//   (the engine's SDrawItem) and answers > 0: state set, draw now and call again with the next index;
//   0: cannot draw (a shader is missing), the chain may fall back; < 0: nothing (more) to draw.
// - Chains: the callback a material type gets calls its effects in order while they answer 0; its result
//   is the first non-zero one, or -1 when all answered 0 (a chain never answers 0).
// - The library's effects, installed by the effect families as they are built (a stand-in answers 0 and
//   counts its calls until then), and the three effects every chain ends with (Default, ZPass, Shadow).
// - Effect kinds ("TRANSPARENCY_TYPE") routed to draw-list buckets and layers.
// - The library's own depth-stencil presets E0-E13 and sampler S4.
//
// The render item of a context is the scene's RenderRecord. Callbacks run on the thread that draws the
// frame; the tables here are set at start-up and read without a lock.
#include <cstdint>

#include "engine/foundation/resources/MaterialTable.h"

struct RenderRecord;
struct SDepthStencilRow;
struct SSamplerRow;

using SDrawCallbackContext = MorvaEngine::SDrawItem; // m_pData: render item, m_nPass: call index,
                                                     // m_nIndex: sub-mesh, m_pfnDraw: callback
using DrawCallback = MorvaEngine::MaterialDrawFunction;

inline RenderRecord* GetContextRenderItem(const SDrawCallbackContext* pContext)
{
    return pContext ? static_cast<RenderRecord*>(pContext->m_pData) : nullptr;
}
// The render item of a one-call effect: null at any later call (the effect then ends with -1).
inline RenderRecord* GetFirstCallItem(const SDrawCallbackContext* pContext)
{
    return pContext && pContext->m_nPass == 0 ? GetContextRenderItem(pContext) : nullptr;
}

// ---- effects every chain ends with --------------------------------------------------------------------
int DrawShadowCaster(SDrawCallbackContext* pContext);
int DrawDefaultShader(SDrawCallbackContext* pContext);
int DrawZPass(SDrawCallbackContext* pContext);

// ---- the library's other effects ------------------------------------------------------------------------
enum ELibraryEffect : int32_t
{
    e_EffectPositionColor,
    e_EffectDebugDraw,
    e_EffectPositionColorTex,
    e_Effect2DShader,
    e_EffectVertexColorLight,
    e_EffectDiffuse,
    e_EffectDiffuseDecals,
    e_EffectDoubleDiffuse,
    e_EffectDeferred,
    e_EffectWaterSwamp,
    e_EffectLeaves,
    e_EffectLeavesWithNormals,
    e_EffectWaterMask,
    e_EffectOstrelLight,
    e_EffectScroll,
    e_EffectRainMultiDiffuse,
    e_EffectVolumeFog,
    e_EffectExplodeRadius,
    e_EffectHiddenObj,
    e_EffectWorldItems,
    e_EffectDithering,            // the dithering material effect
    e_EffectDitheringShadow,      // its shadow caster
    e_EffectParaboloidShadow,
    e_LibraryEffectCount
};
// Installs an effect's callback (null restores the stand-in). Start-up, main thread.
void SetLibraryEffect(ELibraryEffect eEffect, DrawCallback pfn);
DrawCallback GetLibraryEffect(ELibraryEffect eEffect);
int GetLibraryEffectStandInCalls(ELibraryEffect eEffect);
void ResetLibraryEffectStandInCalls();

// ---- chains ----------------------------------------------------------------------------------------------
int RunEffectChain(SDrawCallbackContext* pContext, const DrawCallback* pMembers, int nCount);
int DrawChainDefault(SDrawCallbackContext* pContext);        // Default, ZPass, Shadow
int DrawChainShadow(SDrawCallbackContext* pContext);         // Shadow
int DrawChainPositionColor(SDrawCallbackContext* pContext);
int DrawChainDebugDraw(SDrawCallbackContext* pContext);
int DrawChainPositionColorTex(SDrawCallbackContext* pContext);
int DrawChain2DShader(SDrawCallbackContext* pContext);
int DrawChainMultiDiffuse(SDrawCallbackContext* pContext);   // vertex-colour light, Default, ZPass, Shadow
int DrawChainDiffuse(SDrawCallbackContext* pContext);        // diffuse, Default, ZPass, Shadow
int DrawChainDiffuseDecals(SDrawCallbackContext* pContext);
int DrawChainDoubleDiffuse(SDrawCallbackContext* pContext);
int DrawChainDeferred(SDrawCallbackContext* pContext);
int DrawChainWaterSwamp(SDrawCallbackContext* pContext);
int DrawChainLeaves(SDrawCallbackContext* pContext);
int DrawChainLeavesWithNormals(SDrawCallbackContext* pContext);
int DrawChainWaterMask(SDrawCallbackContext* pContext);
int DrawChainOstrelLight(SDrawCallbackContext* pContext);
int DrawChainScroll(SDrawCallbackContext* pContext);
int DrawChainRainMultiDiffuse(SDrawCallbackContext* pContext); // rain, diffuse, Default, ZPass, Shadow
int DrawChainVolumeFog(SDrawCallbackContext* pContext);
int DrawChainExplodeRadius(SDrawCallbackContext* pContext);
// Pass overrides of draw-list layers 29 and 22: hidden objects / world items, then Default, ZPass, Shadow.
int DrawChainHiddenObjects(SDrawCallbackContext* pContext);
int DrawChainWorldItems(SDrawCallbackContext* pContext);
// A sub-mesh drawn see-through (a fading or previewed object): the dithering material, then Default, ZPass,
// Shadow.
int DrawChainTransparent(SDrawCallbackContext* pContext);
// The instance draw callback of a skinned sub-mesh whose bones fade one by one: drawn by the dithering
// effect with the per-bone alpha arrays of game semantics 169-171 (bones 0-15, 16-31, 32-47; 1.0 fully
// shown), and cast through that effect's shadow caster. Without the effect: the default chain.
int PerBoneAlphaDrawCallback(SDrawCallbackContext* pContext);

// ---- effect kinds ------------------------------------------------------------------------------------------
// Destination of an effect kind: bucket 1, 2 or 4 with layer -1; a layer 0-31 with bucket 0; bucket and
// layer -1 (kind 150) when the sub-mesh is not drawn; bucket 0 and layer 0 for a kind outside the table.
void GetEffectKindDestination(int32_t nKind, int32_t* pBucket, int32_t* pLayer);

// ---- shared helpers of the effects ----------------------------------------------------------------------
// True when a list of the item (own, instance, mesh, material, global) holds the semantic, so the lookup
// did not fall back to the registered default.
bool IsSemanticSet(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh);
// Shadow-caster filter: the shadow renderer sets 0 before flushing the casters; with 0 every caster draws.
void SetShadowCasterFilter(int32_t nMode);
int32_t GetShadowCasterFilter();
// Where the effects read the render matrix set (installed at start-up by the frame code; until then the
// view-projection is the identity and the camera stands at the origin).
using EffectMatrixSource = void (*)(float* pOut16);
void SetEffectMatrixSources(EffectMatrixSource pfnViewProjection, EffectMatrixSource pfnCameraPosition);
void GetEffectViewProjection(float* pOut16);
void GetEffectCameraPosition(float* pOut4);
// The vertex registers of the sub-mesh's bone palette from pOut (3 registers each, palette order); the
// number of palette entries. Bones outside the item's matrices are written as the identity.
int32_t WriteBoneRegisters(const RenderRecord* pItem, int32_t nSubMesh, float (*pOut)[4], int32_t nMaxEntries);

// A constant block of the drawing thread (4096 registers, enough for any shader's buffer), its first
// nRegisters registers zeroed. Valid until the thread's next call.
inline constexpr int32_t kEffectBlockRegisters = 4096;
float (*GetEffectConstantBlock(int32_t nRegisters))[4];

// ---- presets ------------------------------------------------------------------------------------------------
// Creates E0-E13 and S4 on the display's device (the display start-up calls it once the device exists);
// false without a device. A refused object stays null (binding it binds null) with one log line.
bool CreateEffectLibraryPresets();
void ReleaseEffectLibraryPresets();
// The library's depth-stencil presets (E0-E13) by what they do; the values are the preset numbers. The light
// volumes mark their pixels in stencil bit 0; the other bits are written by surfaces through their stencil
// reference and tested by the effects drawn over them.
enum EEffectDepthStencil : int
{
    e_EffectDepthWriteStencilMark = 0,  // E0 depth written, the stencil takes the reference
    e_EffectStencilMark = 1,            // E1 depth tested, not written; the stencil takes the reference
    e_EffectVolumeMarkBehind = 2,       // E2 bit 0 set where the depth test fails, cleared where it passes
    e_EffectVolumeDrawMarked = 3,       // E3 drawn where bit 0 is set; cleared where the depth test fails
    e_EffectInsideVolume = 4,           // E4 no depth test; drawn where bit 0 is set
    e_EffectVolumeMarkBehindRead = 5,   // E5 as E2, reading bit 0
    e_EffectInsideVolumeWrite = 6,      // E6 as E4, bit 0 writable
    e_EffectUnmarked8 = 7,              // E7 depth tested; drawn where bit 3 (8) is clear
    e_EffectUnmarked2 = 8,              // E8 depth tested; drawn where bit 1 (2) is clear
    e_EffectBehindUnmarked16 = 9,       // E9 depth greater; drawn where bit 4 (16) is clear
    e_EffectDepthEqualStencilMark = 10, // E10 depth equal; the stencil takes the reference
    e_EffectNoDepthUnmarked32 = 11,     // E11 no depth test; drawn where bit 5 (32) is clear
    e_EffectNoDepthUnmarked4 = 12,      // E12 no depth test; drawn where bit 2 (4) is clear
    e_EffectUnmarked64 = 13,            // E13 depth tested; drawn where bit 6 (64) is clear
};
SDepthStencilRow* GetEffectDepthStencilPreset(int n); // E0-E13 (EEffectDepthStencil), null out of range
SSamplerRow* GetEffectSamplerPreset();                // S4
