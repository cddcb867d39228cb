// Rain particles lit by the lamps of the first two local players.
#include <cmath>

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
CVertexShaderSlot s_vsRainPart{EShaderFile::eRain, "RainPart"};
CVertexShaderSlot s_vsRainPartLighted{EShaderFile::eRain, "RainPartLighted"};
CPixelShaderSlot s_psRainPart{EShaderFile::eRain, "RainPart"};

constexpr int32_t kRainParams = 151;

// Registers of one lamp: position and range, direction and volume; the cosine of half its cone.
void WriteLamp(const SEffectLamp* pLamp, float* pPosition4, float* pDirection4, float* pCosine)
{
    // Without a lit lamp the registers still get defined values: hardly any range or volume, a
    // unit direction, and a cosine of 1, which is a cone of no width.
    if (!pLamp)
    {
        pPosition4[0] = pPosition4[1] = pPosition4[2] = 0.0f;
        pPosition4[3] = 0.001f;
        pDirection4[0] = 1.0f, pDirection4[1] = pDirection4[2] = 0.0f;
        pDirection4[3] = 0.001f;
        *pCosine = 1.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        pPosition4[i] = pLamp->m_vPosition[i];
        pDirection4[i] = pLamp->m_vDirection[i];
    }
    pPosition4[3] = pLamp->m_fRange;
    pDirection4[3] = pLamp->m_fVolume;
    *pCosine = std::cos(pLamp->m_fConeAngle * 0.5f);
}
} // namespace

// Returns -1 when there is nothing to draw, also without a local player, 0 when the shaders fail
// to bind and 1 when the state is ready.
int DrawRainPart(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    IEffectWorldInputs* pWorld = EffectWorld();
    const int32_t nPlayers = pWorld->GetLocalPlayerCount();
    if (nPlayers < 1)
        return -1;
    SEffectLamp aLamps[2];
    bool abLit[2] = {false, false};
    // A lamp counts only if the world supplies it and its intensity is above 0; the intensity is
    // read only after the call has succeeded. Players after the second are ignored.
    for (int32_t i = 0; i < 2 && i < nPlayers; ++i)
        abLit[i] = pWorld->GetLocalPlayerLamp(i, &aLamps[i]) && aLamps[i].m_fIntensity > 0.0f;
    // One lit lamp is enough for the lighted vertex shader; the pixel shader is the same either
    // way.
    if (!BindShaderPair(abLit[0] || abLit[1] ? s_vsRainPartLighted : s_vsRainPart, s_psRainPart))
        return 0;
    SetBlendState(GetBlendRow(e_BlendAddColour));
    SetDepthStencilState(GetDepthStencilRow(e_DepthTest), -1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    const int32_t nSub = pContext->m_nIndex;
    BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);

    float(*v)[4] = GetEffectConstantBlock(10);
    WriteViewProjection(v);
    EffectFloat4(GameSemantic(kRainParams), pItem, nSub, v[4]);
    // Both lamps are written even when unlit. Lamp 0 takes registers 5 and 6, lamp 1 takes 7 and
    // 8, and their cosines share register 9 as x and y. A cone angle of 1.047 radians gives
    // cos(0.5236), about 0.866.
    WriteLamp(abLit[0] ? &aLamps[0] : nullptr, v[5], v[6], &v[9][0]);
    WriteLamp(abLit[1] ? &aLamps[1] : nullptr, v[7], v[8], &v[9][1]);
    v[9][2] = v[9][3] = 1.0f;
    UploadVertexBlock(v, 10);
    return 1;
}

SShaderSlotList RainParticlesShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsRainPart, &s_vsRainPartLighted};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psRainPart};
    return {s_apVertex, s_apPixel};
}
