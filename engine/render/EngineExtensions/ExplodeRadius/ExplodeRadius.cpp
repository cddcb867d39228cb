// The display of an explosion radius over the scene.
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"

namespace
{
// Vertex and pixel slot carry the same file and shader name; the slot's type alone tells them
// apart.
CVertexShaderSlot s_vsExplodeRadius{EShaderFile::eExplodeRadius, "ExplodeRadiusShader"};
CPixelShaderSlot s_psExplodeRadius{EShaderFile::eExplodeRadius, "ExplodeRadiusShader"};

// Game semantic numbers, turned into ids by GameSemantic before a lookup. The centre is read as
// four floats, the radius as one.
constexpr int32_t kCentre = 173, kRadius = 175;
} // namespace

// Only prepares the state for one sub-mesh. Returns -1 without an item or for a pass other than 0,
// 0 when the shaders do not bind, and 1 once everything is set.
int DrawExplodeRadius(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectUnmarked2), 2);
    if (!BindShaderPair(s_vsExplodeRadius, s_psExplodeRadius))
        return 0;
    SetBlendState(GetBlendRow(e_BlendAddColour));
    BitmapBindTexture(GetSceneDepthBitmap(), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);

    // Ten registers: view-projection in 0-3, bounds in 4-5, second colour in 6 and a single bone
    // in 7-9.
    float(*v)[4] = GetEffectConstantBlock(10);
    WriteViewProjection(v);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
    GetItemSecondColour(pItem, v[6]);
    WriteBoneRegisters(pItem, nSub, v + 7, 1);
    UploadVertexBlock(v, 10);

    const float fRadius = EffectFloat(GameSemantic(kRadius), pItem, nSub);
    float(*p)[4] = GetEffectConstantBlock(7);
    WriteInverseViewProjection(p);
    // The lookup fills all four floats, so the radius must go into w after it; the other way round
    // the centre's own w would replace the radius.
    EffectFloat4(GameSemantic(kCentre), pItem, nSub, p[4]);
    p[4][3] = fRadius;
    p[5][0] = 1.0f, p[5][3] = 1.0f;
    WriteScreenRegister(fRadius, p[6]);
    UploadPixelBlock(p, 7);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    return 1;
}

SShaderSlotList ExplodeRadiusShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsExplodeRadius};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psExplodeRadius};
    return {s_apVertex, s_apPixel};
}
