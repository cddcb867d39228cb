// Swamp water and the water mask.
#include "engine/render/EngineExtensions/water/WaterEffects.h"

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The water file's registrations; the pair "Water" is loaded with the others, no effect binds it.
CVertexShaderSlot s_vsWater{EShaderFile::eWater, "Water"};
CVertexShaderSlot s_vsWaterSkin{EShaderFile::eWater, "WaterSkin"};
CVertexShaderSlot s_vsWaterSwamp{EShaderFile::eWater, "WaterSwamp"};
CVertexShaderSlot s_vsWaterMask{EShaderFile::eWater, "WaterMask"};
CPixelShaderSlot s_psWater{EShaderFile::eWater, "Water"};
CPixelShaderSlot s_psWaterSwamp{EShaderFile::eWater, "WaterSwamp"};
CPixelShaderSlot s_psWaterMask{EShaderFile::eWater, "WaterMask"};

// Used both to describe the pool's targets and to acquire them, so the two sizes cannot drift
// apart.
constexpr int32_t kDeformSize = 512;
constexpr int32_t kEnvMap = 82, kOverwriteMask = 118, kSecondColour = 119;

bool s_bFailed = false; // drawing thread; set once, for the renderer's run (until its shaders are released)
// Entries borrowed from the pool: depth is taken when the targets are created, colour on the first
// request. Both are null after release.
RenderTargetPoolEntry* s_pColourTarget = nullptr;
RenderTargetPoolEntry* s_pDepthTarget = nullptr;

void Reg(float* r, int32_t a, int32_t b, int32_t c, int32_t d, const RenderRecord* pItem, int32_t nSub)
{
    r[0] = EffectFloat(GameSemantic(a), pItem, nSub);
    r[1] = EffectFloat(GameSemantic(b), pItem, nSub);
    r[2] = EffectFloat(GameSemantic(c), pItem, nSub);
    r[3] = EffectFloat(GameSemantic(d), pItem, nSub);
}
// A direction (float4 semantic, x y z) and a scalar in w.
void DirReg(float* r, int32_t nDir, int32_t nScalar, const RenderRecord* pItem, int32_t nSub)
{
    // The vector has to come first: it fills all four components, and the scalar then replaces its
    // w. The other way round the scalar would be lost.
    EffectFloat4(GameSemantic(nDir), pItem, nSub, r);
    r[3] = EffectFloat(GameSemantic(nScalar), pItem, nSub);
}

void BindBitmap(int32_t nBitmap, int nSlot, int nSampler)
{
    BitmapBindTexture(nBitmap, nSlot);
    SetSampler(GetSamplerRow(nSampler), nSlot);
}
} // namespace

// A first component of 0 or more means the material gives its own colour, which is kept whole, w
// included. A negative one asks for the colour computed from the time of day, with w set to 0.
void ComputeWaterColour(const RenderRecord* pItem, int32_t nSubMesh, float* pOut4)
{
    EffectFloat4(GameSemantic(kSecondColour), pItem, nSubMesh, pOut4);
    if (pOut4[0] >= 0.0f)
        return;
    const float n = EffectWorld()->GetLightNightFactor();
    // At n = 0 the colour is about (1.28, 1.29, 1.67). As n nears 1 it reaches (0.51, 0.44, 0.35),
    // exactly where the other branch starts at d = 0, so there is no jump between them.
    if (n < 1.0f)
    {
        pOut4[0] = 1.2784314f - 0.76862746f * n;
        pOut4[1] = 1.2862746f - 0.84313726f * n;
        pOut4[2] = 1.6705883f - 1.3176471f * n;
    }
    else
    {
        // Blends on from that dusk colour to about (0.02, 0.08, 0.16) at d = 1.
        const float d = EffectWorld()->GetNightFactor(1.5f, 0);
        pOut4[0] = 0.50980395f + (0.019215686f - 0.50980395f) * d;
        pOut4[1] = 0.44313726f + (0.08235294f - 0.44313726f) * d;
        pOut4[2] = 0.3529412f + (0.16470589f - 0.3529412f) * d;
    }
    pOut4[3] = 0.0f;
}

int DrawWaterSwamp(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    // After one failed bind each later call returns here, until ClearWaterEffectFailure resets the
    // flag.
    if (s_bFailed)
        return 0;
    const int32_t nSub = pContext->m_nIndex;
    int32_t nPalette = 0;
    // Called for the bone count alone; the register count is asked for again once the shader pair
    // is bound.
    BoneBlockRegisters(pItem, nSub, 11, &nPalette);
    if (!BindShaderPair(nPalette <= 1 ? s_vsWaterSwamp : s_vsWaterSkin, s_psWaterSwamp))
    {
        s_bFailed = true;
        return 0;
    }
    // Until the colour target has been acquired the slot receives bitmap -1.
    BindBitmap(s_pColourTarget ? s_pColourTarget->m_nBitmap : -1, 0, 2);
    BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap2), pItem, nSub), 1);
    SetSampler(GetSamplerRow(e_SamplerWrap), 1);
    BindTextureHandle(EffectTexture(GameSemantic(kEnvMap), pItem, nSub), 2);
    SetSampler(GetSamplerRow(e_SamplerMirror), 2);
    const SScreenFrameTargets* pTargets = GetScreenFrameTargets();
    BindBitmap(pTargets->m_nDepthTarget, 3, 2);
    BindBitmap(pTargets->m_nCompositeTarget, 4, 3);

    // Vertex block: a single-bone surface carries its placement in 0-2; a skinned one its palette from 11.
    const int32_t nRegisters = nPalette <= 1 ? 11 : BoneBlockRegisters(pItem, nSub, 11, nullptr);
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    if (nPalette <= 1)
        WriteBoneRegisters(pItem, nSub, v, 1);
    WriteViewProjection(v + 3);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[7], v[8]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[9], v[10]);
    if (nPalette > 1)
        WriteBoneRegisters(pItem, nSub, v + 11, (kEffectBlockRegisters - 11) / 3);
    UploadVertexBlock(v, nRegisters);

    // Register 0 is the camera, 1 the time, 2-13 the material's values, 14-17 the inverse
    // view-projection and 18 the water colour. Adding a register means changing this count and the
    // upload together.
    float(*p)[4] = GetEffectConstantBlock(19);
    GetEffectCameraPosition(p[0]);
    p[1][0] = GetEngineTime() * 300.0f;
    Reg(p[2], 90, 91, 92, 93, pItem, nSub);
    DirReg(p[3], 94, 95, pItem, nSub);
    DirReg(p[4], 96, 97, pItem, nSub);
    Reg(p[5], 98, 99, 100, 101, pItem, nSub);
    DirReg(p[6], 102, 103, pItem, nSub);
    DirReg(p[7], 104, 105, pItem, nSub);
    Reg(p[8], 106, 107, 108, 109, pItem, nSub);
    DirReg(p[9], 110, 111, pItem, nSub);
    // The direction is semantic 113 and the scalar 112, the reverse of the order in the calls
    // above.
    DirReg(p[10], 113, 112, pItem, nSub);
    EffectFloat4(GameSemantic(114), pItem, nSub, p[11]);
    EffectFloat4(GameSemantic(115), pItem, nSub, p[12]);
    p[13][0] = EffectFloat(GameSemantic(116), pItem, nSub);
    p[13][1] = EffectFloat(GameSemantic(117), pItem, nSub);
    const int32_t w = GetBackBufferWidth(), h = GetBackBufferHeight();
    p[13][2] = w > 0 ? 0.5f / float(w) : 0.0f;
    p[13][3] = h > 0 ? 0.5f / float(h) : 0.0f;
    float aViewProjection[16];
    GetEffectViewProjection(aViewProjection);
    InvertMatrix44(aViewProjection, p[14]);
    ComputeWaterColour(pItem, nSub, p[18]);
    UploadPixelBlock(p, 19);

    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetBlendState(GetBlendRow(e_BlendOpaque));
    // Without the overwrite flag the water is drawn with stencil reference 8, the same number
    // DrawWaterMask uses, so the two must change together. With the flag it relies on the depth
    // row alone.
    if (EffectFloat(GameSemantic(kOverwriteMask), pItem, nSub) == 0.0f)
        SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectUnmarked8), 8);
    else
        SetDepthStencilState(GetDepthStencilRow(e_DepthTest), -1);
    return 1;
}

// Unlike the swamp water, a failed bind here does not set the shared failure flag, so the next
// call tries again. It sets neither blend state nor pixel constants.
int DrawWaterMask(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsWaterMask, s_psWaterMask))
        return 0;
    const int32_t nSub = pContext->m_nIndex;
    // Bones always start at register 6, after the view-projection in 0-3 and the bounds in 4-5,
    // for rigid and skinned meshes alike.
    const int32_t nRegisters = BoneBlockRegisters(pItem, nSub, 6, nullptr);
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    WriteViewProjection(v);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
    WriteBoneRegisters(pItem, nSub, v + 6, (kEffectBlockRegisters - 6) / 3);
    UploadVertexBlock(v, nRegisters);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectStencilMark), 8);
    return 1;
}

// Registers a colour target (format 2) and a depth target (format 22) of equal size, then takes
// only the depth one. The colour target waits for GetWaterDeformationColourTarget; a null pool
// changes nothing.
void CreateWaterDeformationTargets(RenderTargetPool* pPool)
{
    if (!pPool)
        return;
    RenderTargetDesc desc;
    desc.m_nWidth = desc.m_nHeight = kDeformSize;
    desc.m_nFormat = 2;
    pPool->Add(desc);
    desc.m_nFormat = 22;
    pPool->Add(desc);
    s_pColourTarget = nullptr;
    s_pDepthTarget = pPool->Acquire(kDeformSize, kDeformSize, 22);
}

// Acquires on the first call and returns the same entry until release, ignoring the pool after
// that. With a null pool and nothing held the result is null, and a later call may still acquire
// it.
RenderTargetPoolEntry* GetWaterDeformationColourTarget(RenderTargetPool* pPool)
{
    if (!s_pColourTarget && pPool)
        s_pColourTarget = pPool->Acquire(kDeformSize, kDeformSize, 2);
    return s_pColourTarget;
}

RenderTargetPoolEntry* GetWaterDeformationDepthTarget()
{
    return s_pDepthTarget;
}

void ReleaseWaterDeformationTargets()
{
    RenderTargetPool::Release(s_pColourTarget);
    RenderTargetPool::Release(s_pDepthTarget);
    // Clearing both lets the next request acquire again and stops DrawWaterSwamp from using an
    // entry already handed back.
    s_pColourTarget = s_pDepthTarget = nullptr;
}

bool IsWaterEffectDisabled()
{
    return s_bFailed;
}

void ClearWaterEffectFailure()
{
    s_bFailed = false;
}

SShaderSlotList WaterEffectsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsWater, &s_vsWaterSkin, &s_vsWaterSwamp, &s_vsWaterMask};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psWater, &s_psWaterSwamp, &s_psWaterMask};
    return {s_apVertex, s_apPixel};
}
