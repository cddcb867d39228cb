// Fog volumes, and what the depth-aware effects share.
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The fog volume file's vertex shader "VolumeFogDrawDecor" is loaded with the others; no effect binds it.
CVertexShaderSlot s_vsVolumeFog{EShaderFile::eVolumeFog, "VolumeFogDraw"};
CVertexShaderSlot s_vsVolumeFogDecor{EShaderFile::eVolumeFog, "VolumeFogDrawDecor"};
CPixelShaderSlot s_psVolumeFog{EShaderFile::eVolumeFog, "VolumeFogDraw"};

enum : int32_t
{
    // Numbers passed to GameSemantic to look up a material's fog values. They must match the
    // semantic table; the fade distance sits outside the consecutive run.
    e_FogTex3D = 153, e_FogTexHeight = 154, e_FogHeight = 155, e_FogColourDown = 156, e_FogColourUp = 157,
    e_FogCoordSize = 158, e_FogSpeedX = 159, e_FogSpeedY = 160, e_FogSpeedZ = 161, e_FogAlphaExponent = 162,
    e_FogNoLuminosity = 163, e_ZFadeDist = 149,
};

// Fractional part of t / speed (truncated towards zero); 0 for a zero or non-finite quotient.
float Phase(float t, float fSpeed)
{
    // The speed divides time, so a larger value scrolls more slowly. Time 10 with speed 4 gives
    // 2.5 and a phase of 0.5; speed -4 gives -0.5, as truncation keeps the sign.
    const float q = t / fSpeed;
    return std::isfinite(q) ? q - std::trunc(q) : 0.0f;
}
} // namespace

int32_t GetSceneDepthBitmap()
{
    return GetScreenFrameTargets()->m_nDepthTarget;
}

// Components y and z are half a pixel in texture units, for example 0.5 / 1920. A back buffer
// without a size gives 0 rather than a division by zero.
void WriteScreenRegister(float x, float* pOut4)
{
    const int32_t w = GetBackBufferWidth(), h = GetBackBufferHeight();
    pOut4[0] = x;
    pOut4[1] = w > 0 ? 0.5f / float(w) : 0.0f;
    pOut4[2] = h > 0 ? 0.5f / float(h) : 0.0f;
    pOut4[3] = 0.0f;
}

void WriteInverseViewProjection(float (*pOut)[4])
{
    float m[16];
    GetEffectViewProjection(m);
    InvertMatrix44(m, pOut[0]);
}

// Both outputs are filled before the early return, so the caller gets the material's own colours
// when it opts out of the adjustment. Only the first three components are dimmed; the fourth keeps
// the material's value.
void ComputeVolumeFogColours(const RenderRecord* pItem, int32_t nSub, float* pDown4, float* pUp4)
{
    EffectFloat4(GameSemantic(e_FogColourDown), pItem, nSub, pDown4);
    EffectFloat4(GameSemantic(e_FogColourUp), pItem, nSub, pUp4);
    if (EffectFloat(GameSemantic(e_FogNoLuminosity), pItem, nSub) != 0.0f)
        return;
    // The stronger of night and half the cloud value sets the dimming. At f = 0.5 the scales are
    // 0.65, 0.65 and 0.7, at f = 1 they are 0.3, 0.3 and 0.4, so blue fades least and the fog
    // turns cooler.
    const float f = std::max(EffectWorld()->GetNightFactorInside(1.0f), EffectWorld()->GetCloudValue() * 0.5f);
    const float aScale[3] = {1.0f - 0.7f * f, 1.0f - 0.7f * f, 1.0f - 0.6f * f};
    for (int i = 0; i < 3; ++i)
    {
        pDown4[i] *= aScale[i];
        pUp4[i] *= aScale[i];
    }
}

// Binds textures, constants and states for one fog volume and leaves the draw to the caller. It
// acts on pass 0 only, and the texture lookup comes before any binding so that a volume without
// one returns -1 with the device untouched.
int DrawVolumeFog(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const VolumeFogMap* pMap = VolumeFogMap::Get();
    // The material's own volume texture wins; the fog map's is the fallback, and the map itself
    // may be absent.
    int32_t nVolume = EffectTexture(GameSemantic(e_FogTex3D), pItem, nSub);
    if (nVolume == -1)
        nVolume = pMap ? pMap->GetFogTexture() : -1;
    if (nVolume == -1)
        return -1; // no fog volume texture: nothing to draw
    if (!BindShaderPair(s_vsVolumeFog, s_psVolumeFog))
        return 0;
    const float fType = EffectFloat(EngineSemantic(e_EngineTransparencyType), pItem, nSub);
    SetDepthStencilState(GetDepthStencilRow(e_DepthTest), -1);
    // The type is cut to a whole number before the test, so 2.7 still counts as 2 and adds its
    // colour; other types blend by alpha.
    SetBlendState(GetBlendRow(int32_t(fType) == 2 ? e_BlendAddColour : e_BlendAlpha));
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));

    BindTextureHandle(nVolume, 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    BitmapBindTexture(GetSceneDepthBitmap(), 1);
    SetSampler(GetSamplerRow(e_SamplerClampDefault), 1);
    BitmapBindTexture(pMap ? pMap->GetFinishedTargetBitmap() : -1, 2);
    SetSampler(GetSamplerRow(e_SamplerWrap), 2);
    // A material without a height texture gets resource texture 80 instead, so slot 3 still
    // receives a handle.
    int32_t nHeight = EffectTexture(GameSemantic(e_FogTexHeight), pItem, nSub);
    if (nHeight == -1)
        nHeight = ResourceTextureHandle(PackResourceId(0, e_ResourceTexture, 80));
    BindTextureHandle(nHeight, 3);
    SetSampler(GetSamplerRow(e_SamplerWrap), 3);

    float(*v)[4] = GetEffectConstantBlock(9);
    WriteViewProjection(v);
    if (pItem->m_nMesh == -1)
    {
        // Without a mesh there are no bounds or bones to read: the scale becomes 1 and registers
        // 6-8 get the diagonal of an identity placement. The components not written here have to
        // be zero already for that to hold.
        v[4][0] = v[4][1] = v[4][2] = v[4][3] = 1.0f;
        v[6][0] = v[7][1] = v[8][2] = 1.0f;
    }
    else
    {
        MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
        // Only one bone is written, at registers 6-8, so the volume moves rigidly and the block
        // stays at 9 registers.
        WriteBoneRegisters(pItem, nSub, v + 6, 1);
    }
    UploadVertexBlock(v, 9);

    const SDistanceFog fog = EffectWorld()->GetDistanceFog();
    const float t = GetEngineTime();
    // Registers 0-3 hold the inverse view-projection, 4 the fade distance and half pixel, 5 the
    // map area, 6 the shape values, 7-8 the colours, 9-10 the phases and camera with distance fog
    // in w, and 11 the fog colour. The count here and in the upload must agree.
    float(*p)[4] = GetEffectConstantBlock(12);
    WriteInverseViewProjection(p);
    WriteScreenRegister(EffectFloat(GameSemantic(e_ZFadeDist), pItem, nSub), p[4]);
    if (pMap)
    {
        p[5][0] = pMap->GetCentre()[0], p[5][1] = pMap->GetCentre()[1], p[5][2] = pMap->GetCentre()[2];
        p[5][3] = pMap->GetHalfExtent();
    }
    else
        p[5][3] = 4000.0f;
    p[6][0] = EffectFloat(GameSemantic(e_FogAlphaExponent), pItem, nSub);
    p[6][2] = EffectFloat(GameSemantic(e_FogHeight), pItem, nSub) / 19.0f;
    const float fCoordSize = EffectFloat(GameSemantic(e_FogCoordSize), pItem, nSub);
    // The reciprocal lets the shader multiply; a size of 0 gives 0 instead of infinity.
    p[6][3] = fCoordSize != 0.0f ? 1.0f / fCoordSize : 0.0f;
    ComputeVolumeFogColours(pItem, nSub, p[7], p[8]);
    p[9][0] = Phase(t, EffectFloat(GameSemantic(e_FogSpeedX), pItem, nSub));
    p[9][1] = Phase(t, EffectFloat(GameSemantic(e_FogSpeedY), pItem, nSub));
    p[9][2] = Phase(t, EffectFloat(GameSemantic(e_FogSpeedZ), pItem, nSub));
    p[9][3] = fog.m_fStart;
    EffectWorld()->GetActiveCameraPosition(p[10]);
    // The range goes in after the camera call, so w holds it whatever that call writes there. The
    // start is in register 9, the length from start to end here.
    p[10][3] = fog.m_fEnd - fog.m_fStart;
    // Byte colours become 0 to 1, for example 128 to about 0.502.
    for (int i = 0; i < 4; ++i)
        p[11][i] = float(fog.m_aColour[i]) / 255.0f;
    UploadPixelBlock(p, 12);
    return 1;
}

SShaderSlotList VolumeFogShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsVolumeFog, &s_vsVolumeFogDecor};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psVolumeFog};
    return {s_apVertex, s_apPixel};
}
