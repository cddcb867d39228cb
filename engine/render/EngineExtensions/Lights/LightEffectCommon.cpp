/*
 * Supplies the steps that volume lights share: reading a light's values from its render item,
 * deciding whether it has a shadow, filling common constant registers and stepping through the
 * mask and light passes. Shadow work goes through one replaceable service held in a process-wide
 * pointer. BeginShadowMask renders the map, binds its parameters and takes the screen targets; the
 * mask pass fills them, the light pass reads them, and Release or a failure path gives them back.
 * The service must therefore stay the same from the taking of the targets to their release.
 */
#include "engine/render/EngineExtensions/Lights/LightEffectCommon.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The shadow renderer's own services.
class CRendererShadows final : public ILightEffectShadows
{
public:
    // The leading :: picks the free function; without it the name would find this member and the
    // call would recurse without end.
    void RenderShadowMap(LightsManagerLight* pRecord) override { ::RenderShadowMap(pRecord); }
    void BindShadowParameters(LightsManagerLight* pRecord, RenderRecord* pItem) override
    {
        ShadowRenderer::BindShadowParameters(pRecord, pItem);
    }
    void AcquireScreenTargets(LightsManagerLight* pRecord) override { ShadowRenderer::AcquireScreenTargets(pRecord); }
    void ReleaseScreenTargets(LightsManagerLight* pRecord) override { ShadowRenderer::ReleaseScreenTargets(pRecord); }
    int32_t GetMaskTarget() override { return Bitmap(ShadowRenderer::GetShadowMaskTarget()); }
    int32_t GetHalfTargetA() override { return Bitmap(ShadowRenderer::GetHalfTargetA()); }
    void BlurShadowMask() override { ShadowRenderer::BlurShadowMask(); }
    // No light record of this renderer keeps a second shadow map.
    bool HasSecondShadowMap(const LightsManagerLight*) override { return false; }

private:
    // A null pool entry becomes -1, the value that MaskTargetMissing and Release take to mean that
    // no mask is held.
    static int32_t Bitmap(const RenderTargetPoolEntry* p) { return p ? p->m_nBitmap : -1; }
};
CRendererShadows s_RendererShadows;
ILightEffectShadows* s_pShadows = &s_RendererShadows; // replaced by tests only

// Walks the game list on each call and keeps the first id reported under the name, whatever its
// type. Later matches are ignored because the callback writes only while the id is still negative;
// -1 means the name is not in the list.
int32_t NamedId(const char* szName)
{
    struct SFind
    {
        int32_t m_nId = -1;
    } find;
    GetGameSemanticList()->ForEachSemanticNamed(
        szName, kSemanticAnyType,
        [](int32_t nId, void* p, void*) {
            if (static_cast<SFind*>(p)->m_nId < 0)
                static_cast<SFind*>(p)->m_nId = nId;
        },
        &find);
    return find.m_nId;
}
} // namespace

// Only the pointer is stored, so a replacement has to outlive its use or be reset with null first.
void SetLightEffectShadows(ILightEffectShadows* pShadows)
{
    s_pShadows = pShadows ? pShadows : &s_RendererShadows;
}

ILightEffectShadows* GetLightEffectShadows()
{
    return s_pShadows;
}

int32_t GetDirectionalShadowNoiseTexture()
{
    return ResourceTextureHandle(PackResourceId(0, e_ResourceTexture, 0x4F));
}

namespace LightEffect
{
// Fills all nCount floats on every route: from the volume record, from the lookup, or with zeros.
// The lookup's memcpy does not check a length, so the semantic must hold at least nCount floats.
// HasShadow relies on the zeros: a light without a colour sums to 0 and gets no shadow.
void ReadFloats(const RenderRecord* pItem, int32_t nOffset, float* pOut, int nCount)
{
    // A queued volume carries its values packed; other items (and values the volume does not carry) go
    // through the semantic lookup, which ends at the global list and the registered defaults.
    if (const LightVolumes::SLightVolumeRecord* r = LightVolumes::FindVolumeRecord(pItem))
        if (r->ReadValue(nOffset, pOut, uint32_t(nCount) * sizeof(float)))
            return;
    const void* p = pItem ? GetSemanticValue(GameSemantic(nOffset), pItem, 0) : nullptr;
    if (p)
        std::memcpy(pOut, p, size_t(nCount) * sizeof(float));
    else
        std::memset(pOut, 0, size_t(nCount) * sizeof(float));
}

// The local n has no initial value; it is returned only after ReadValue has reported success.
int32_t ReadInt(const RenderRecord* pItem, int32_t nOffset)
{
    int32_t n;
    if (const LightVolumes::SLightVolumeRecord* r = LightVolumes::FindVolumeRecord(pItem))
        if (r->ReadValue(nOffset, &n, sizeof(n)))
            return n;
    return ScreenEffect::IntSemantic(pItem, GameSemantic(nOffset));
}

// Unlike ReadFloats this does not ask the volume record. The shadow values are put on the item by
// BindShadowParameters, so that has to run before they are read here; an unknown name, a null item
// or a missing value gives zeros.
void ReadNamedFloats(const RenderRecord* pItem, const char* szName, float* pOut, int nCount)
{
    const int32_t nId = NamedId(szName);
    const void* p = pItem && nId >= 0 ? GetSemanticValue(nId, pItem, 0) : nullptr;
    if (p)
        std::memcpy(pOut, p, size_t(nCount) * sizeof(float));
    else
        std::memset(pOut, 0, size_t(nCount) * sizeof(float));
}

int32_t ReadNamedInt(const RenderRecord* pItem, const char* szName)
{
    const int32_t nId = NamedId(szName);
    return nId >= 0 ? ScreenEffect::IntSemantic(pItem, nId) : -1;
}

LightsManagerLight* Record(const RenderRecord* pItem)
{
    if (!LightsManager::HasInstance())
        return nullptr;
    const int32_t nId = ReadInt(pItem, e_LightId);
    // The id comes from item data, so it is checked against 0 to kMaxLights - 1 before it reaches
    // GetLight; a missing id of -1 ends as null.
    return nId >= 0 && nId < LightsManager::kMaxLights ? LightsManager::GetInstance()->GetLight(nId) : nullptr;
}

bool HasShadow(const LightsManagerLight* pRecord, const RenderRecord* pItem, bool bDirectional)
{
    if (!pRecord || !pRecord->m_bCastsShadows || !pRecord->m_pShadowMap)
        return false;
    // Written as a negated "greater than", so a NaN factor also counts as no shadow.
    if (!bDirectional && !(pRecord->m_fRenderIntensityFactor > 0.0f))
        return false;
    float c[4];
    ReadFloats(pItem, e_Colour, c, 4);
    // The sum is compared with 0 rather than tested for being positive, so a light with negative
    // colour, such as (-0.3, 0, 0), can still have a shadow.
    return c[0] + c[1] + c[2] != 0.0f;
}

void UploadVolumeVertexBlock(const RenderRecord* pItem)
{
    float aViewProjection[16], aWorld[16];
    GetEffectViewProjection(aViewProjection);
    ReadFloats(pItem, e_World, aWorld, 16);
    float(*v)[4] = GetEffectConstantBlock(4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0.0f;
            // Row i of the view-projection times column j of the world matrix, both stored by
            // rows. For example v[0][3] = vp[0]*w[3] + vp[1]*w[7] + vp[2]*w[11] + vp[3]*w[15].
            // Swapping the factors would apply the transforms in the wrong order.
            for (int k = 0; k < 4; ++k)
                s += aViewProjection[i * 4 + k] * aWorld[k * 4 + j];
            v[i][j] = s;
        }
    SetVertexShaderConstants(0, v);
}

void InverseViewProjection(float (*pOut)[4])
{
    float m[16];
    GetInverseViewProjectionMatrix(m);
    std::memcpy(pOut, m, sizeof(m));
}

void ScreenTexel(float* pOut4, float fScale)
{
    int32_t w, h;
    ScreenEffect::BitmapSize(-1, &w, &h);
    // Half a pixel in texture coordinates: at 1920 x 1080 and scale 1 this gives about 0.00026 and
    // 0.00046. A scale of 0.5 doubles both, which fits a target of half that size.
    pOut4[0] = 0.5f / (float(w) * fScale);
    pOut4[1] = 0.5f / (float(h) * fScale);
    pOut4[2] = pOut4[3] = 0.0f;
}

// Needs a non-null record, which callers get by testing HasShadow first. From here on the screen
// targets are held, so every way out has to lead to ReleaseScreenTargets.
ILightEffectShadows* BeginShadowMask(RenderRecord* pItem, LightsManagerLight* pRecord)
{
    ILightEffectShadows* pShadows = GetLightEffectShadows();
    pShadows->RenderShadowMap(pRecord);
    pShadows->BindShadowParameters(pRecord, pItem);
    pShadows->AcquireScreenTargets(pRecord);
    return pShadows;
}

bool MaskTargetMissing(ILightEffectShadows* pShadows, LightsManagerLight* pRecord)
{
    if (pShadows->GetMaskTarget() != -1)
        return false;
    // The half targets may have been taken even though the mask was not. They are given back here
    // because Release acts only while a mask is held and would leave them taken.
    pShadows->ReleaseScreenTargets(pRecord);
    static bool s_bLogged = false; // rendering thread
    if (!s_bLogged)
    {
        s_bLogged = true;
        LogPrintf("Light effects: no free shadow mask target, a light is drawn without its shadow\n");
    }
    return true;
}

void DrawVolumeShadowMask(const RenderRecord* pItem, bool bSecond, float fClear, float fTexelScale)
{
    // Binds the mask as target 0 before the clear, so that the clear reaches the mask and not the
    // target of the previous pass.
    BindShadowMaskInputs(pItem, bSecond);
    ClearAllTargets(1, fClear, fClear, fClear, 1.0f, 1.0f, 0);
    UploadVolumeVertexBlock(pItem);
    // Registers 0 to 12. ShadowMapBlock fills 1 to 11 except 7.zw, which take the half-pixel
    // offsets below.
    float(*p)[4] = GetEffectConstantBlock(13);
    ShadowMapBlock(pItem, p);
    float t[4];
    ScreenTexel(t, fTexelScale);
    p[7][2] = t[0];
    p[7][3] = t[1];
    p[12][0] = bSecond ? 0.0f : 1000000.0f;
    SetPixelShaderConstants(0, p);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    SetRasterizerState(GetRasterizerRow(e_RasterCullCounterClockwise));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectInsideVolume), -1);
}

// Handles passes from 2 on; a caller must deal with 0 and 1 itself, since they would fall into the
// default case and release. With a shadow the calls run mask at 2, light at 3, release at 4.
int DrawShadowedVolume(SDrawCallbackContext* pContext, RenderRecord* pItem, LightsManagerLight* pRecord,
                       bool bShadow, VolumeMaskPass pfnMask, VolumeLightPass pfnLight)
{
    switch (pContext->m_nPass)
    {
    case 2:
        if (bShadow)
        {
            ILightEffectShadows* pShadows = BeginShadowMask(pItem, pRecord);
            if (!MaskTargetMissing(pShadows, pRecord))
                return pfnMask(pItem, pRecord, pShadows);
        }
        // Moves the pass from 2 to 3 before drawing, so the next call arrives as 4 and releases.
        // Without this step the light would be drawn a second time.
        ++pContext->m_nPass;
        return pfnLight(pItem, pRecord, false);
    case 3: return pfnLight(pItem, pRecord, bShadow);
    default: return Release(pItem);
    }
}

void BindShadowMaskInputs(const RenderRecord* pItem, bool bSecond)
{
    BitmapBindTexture(ReadInt(pItem, e_GBuffer0), 0);
    SetSampler(GetSamplerRow(e_SamplerClampDefault), 0);
    BindTextureHandle(ReadNamedInt(pItem, "SHADOWMAP"), 1);
    SetSampler(GetSamplerRow(e_SamplerClampDefault), 1);
    if (bSecond)
    {
        BindTextureHandle(ReadNamedInt(pItem, "SHADOWMAP3"), 2);
        SetSampler(GetSamplerRow(e_SamplerClampDefault), 2);
    }
    ScreenEffect::BindTarget(GetLightEffectShadows()->GetMaskTarget(), 0);
    // BindLightTargets leaves light target B in slot 1, so the slot is emptied to keep the mask
    // pass from drawing with it bound.
    SetRenderTarget(nullptr, 1);
    BitmapBindRenderTarget(-1, 1);
}

// Expects room for at least 12 registers and leaves register 0 and 7.zw to the caller.
void ShadowMapBlock(const RenderRecord* pItem, float (*p)[4])
{
    ReadNamedFloats(pItem, "SHADOWMAP MATRIX", p[1], 16);
    ReadNamedFloats(pItem, "SHADOWMAP POSITION", p[5], 4);
    ReadNamedFloats(pItem, "SHADOWMAP DIRECTION", p[6], 4);
    ReadNamedFloats(pItem, "SHADOWMAP NEAR", &p[7][0], 1);
    ReadNamedFloats(pItem, "SHADOWMAP FAR", &p[7][1], 1);
    InverseViewProjection(p + 8);
}

void BindGBufferLayers(const RenderRecord* pItem)
{
    for (int i = 0; i < 3; ++i)
    {
        // Relies on e_GBuffer0 to e_GBuffer2 being consecutive (41, 42, 43).
        BitmapBindTexture(ReadInt(pItem, e_GBuffer0 + i), i);
        SetSampler(GetSamplerRow(e_SamplerClamp), i);
    }
}

void BindLightTargets()
{
    if (!LightsManager::HasInstance())
        return;
    const LightsManager* m = LightsManager::GetInstance();
    BitmapBindRenderTarget(m->m_nLightTargetA, 0);
    BitmapBindRenderTarget(m->m_nLightTargetB, 1);
}

int Release(const RenderRecord* pItem)
{
    ILightEffectShadows* p = GetLightEffectShadows();
    // This check lets the function be called for lights that never took a mask. The held mask in
    // the service is the only sign of a pending release.
    if (p->GetMaskTarget() != -1)
        p->ReleaseScreenTargets(Record(pItem));
    return -1;
}
} // namespace LightEffect
