// Interface effects: viewport sprites and text, interface quads in the 3D view, the map views.
#include "engine/render/EngineExtensions/2DViewport/InterfaceEffects.h"

#include <cstring>

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The registrations of the four interface effect files; the plain and font effects of a file share its
// vertex shader (and, for the viewport sprites, the pixel shader "2DViewportShader").
CVertexShaderSlot s_vs2DViewport{EShaderFile::e2DViewport, "2DViewportShader"};
CPixelShaderSlot s_ps2DViewport{EShaderFile::e2DViewport, "2DViewportShader"};
CPixelShaderSlot s_psFontAlphaViewport{EShaderFile::e2DViewport, "FontAlphaViewportShader"};
CVertexShaderSlot s_vsInterface3D{EShaderFile::e2DInterface3D, "2D_Interface3D"};
CVertexShaderSlot s_vsInterface3DViewport{EShaderFile::e2DInterface3D, "2D_Interface3D_Viewport"};
CPixelShaderSlot s_psInterface3D{EShaderFile::e2DInterface3D, "2D_Interface3D"};
CPixelShaderSlot s_psInterface3DFont{EShaderFile::e2DInterface3D, "2D_Interface3D_Font"};
CPixelShaderSlot s_psInterface3DViewport{EShaderFile::e2DInterface3D, "2D_Interface3D_Viewport"};
CPixelShaderSlot s_psInterface3DViewportAdditive{EShaderFile::e2DInterface3D, "2D_Interface3D_Viewport_Additive"};
CPixelShaderSlot s_psInterface3DViewportFont{EShaderFile::e2DInterface3D, "2D_Interface3D_Viewport_Font"};
CVertexShaderSlot s_vsMap2D{EShaderFile::eMap2D, "Map2DShader"};
CPixelShaderSlot s_psMap2D{EShaderFile::eMap2D, "Map2DShader"};
CVertexShaderSlot s_vsMapInGame{EShaderFile::e2DMapInGame, "2DMapInGame"};
CPixelShaderSlot s_psMapInGame{EShaderFile::e2DMapInGame, "2DMapInGame"};

// These three numbers are looked up through EngineSemantic, the ones in the next statement through
// GameSemantic; a number is only meaningful with its own lookup.
constexpr int32_t kTextureSemantic = 3, kClipZoneSemantic = 4, kPlacementSemantic = 5;
constexpr int32_t kShadowMapMatrix = 55, kFogMaskSemantic = 207, kFogValueSemantic = 209,
                  kMapPlacementSemantic = 210;

float TypeOf(const SDrawCallbackContext* c)
{
    return EffectFloat(EngineSemantic(e_EngineTransparencyType), GetContextRenderItem(c), c->m_nIndex);
}

// Binds the item's own texture to slot 0 with the wrap sampler. The diffuse map is tried only when
// the item has no texture (-1) and the caller allows the fallback; otherwise -1 goes on to
// BindTextureHandle as it is.
void BindInterfaceTexture(const SDrawCallbackContext* c, bool bDiffuseFallback)
{
    const RenderRecord* pItem = GetContextRenderItem(c);
    int32_t nTexture = EffectTexture(EngineSemantic(kTextureSemantic), pItem, c->m_nIndex);
    if (nTexture == -1 && bDiffuseFallback)
        nTexture = EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, c->m_nIndex);
    BindTextureHandle(nTexture, 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
}

// Sets the blend row that belongs to a transparency type, up to nMaxType. A negative row means
// there is none for the type, and the blend state already bound stays in force.
void ChooseBlend(float fType, int32_t nMaxType)
{
    const int32_t nRow = BlendRowOfTransparencyType(int32_t(fType), nMaxType);
    if (nRow >= 0)
        SetBlendState(GetBlendRow(nRow));
}

// Interface geometry is layered by draw order, so depth is switched off. Callers need this for
// each draw, since earlier effects may have left other depth and rasterizer states bound.
void FlatPresets()
{
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
}

// The matrix is written through v[0] as 16 consecutive floats and so fills all four registers of
// the block.
void UploadViewProjection()
{
    float(*v)[4] = GetEffectConstantBlock(4);
    GetEffectViewProjection(v[0]);
    UploadVertexBlock(v, 4);
}

// Shared body of the sprite and text effects. Returns -1 for a null context or a pass other than
// 0, 0 when the shaders cannot be bound, and 1 when the state is ready for drawing. The shaders
// are bound before the pass is checked, so a later pass with unavailable shaders gives 0, not -1.
int Viewport(SDrawCallbackContext* c, CVertexShaderSlot& vs, CPixelShaderSlot& ps, int32_t nBlendRow, bool bFont)
{
    if (!c)
        return -1;
    if (!BindShaderPair(vs, ps))
        return 0;
    if (c->m_nPass != 0)
        return -1;
    BindInterfaceTexture(c, true);
    // A negative row keeps the current blend state, as in ChooseBlend.
    if (nBlendRow >= 0)
        SetBlendState(GetBlendRow(nBlendRow));
    float(*p)[4] = GetEffectConstantBlock(2);
    ComputeClipRegisters(GetContextRenderItem(c), c->m_nIndex, bFont, p[0], p[1]);
    UploadPixelBlock(p, 2);
    FlatPresets();
    return 1;
}

// Shared body of the quads in the 3D view. Unlike Viewport it checks the pass before it binds the
// shaders, so a later pass gives -1 without touching the device. bPlacement adds five pixel
// registers: two for clipping and three for the item's placement, which the plain 3D variants do
// not upload.
int Interface3D(SDrawCallbackContext* c, CVertexShaderSlot& vs, CPixelShaderSlot& ps, bool bPlacement)
{
    if (!c || c->m_nPass != 0)
        return -1;
    if (!BindShaderPair(vs, ps))
        return 0;
    BindInterfaceTexture(c, false);
    ChooseBlend(TypeOf(c), 2);
    UploadViewProjection();
    if (bPlacement)
    {
        const RenderRecord* pItem = GetContextRenderItem(c);
        // Identity placement, three rows of four, kept when the item has no placement value or one
        // of another type. The type test also guards the copy, which reads 48 bytes from the
        // value.
        float aPlacement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        const int32_t nId = EngineSemantic(kPlacementSemantic);
        if (const void* pValue = GetSemanticValue(nId, pItem, c->m_nIndex))
            if (GetSemanticType(nId) == e_SemanticMatrix34)
                std::memcpy(aPlacement, pValue, sizeof(aPlacement));
        float fDesignW, fDesignH;
        GetInterfaceDesignSize(&fDesignW, &fDesignH);
        float(*p)[4] = GetEffectConstantBlock(5);
        ComputeClipRegisters(pItem, c->m_nIndex, false, p[0], p[1]);
        const float* m = aPlacement;
        // The 3 x 3 part is transposed: each register takes one column of the row-by-row matrix,
        // so p[2] gets m[0], m[4], m[8]. The x and y translations travel in the fourth components
        // of p[3] and p[4], scaled from fractions to menu design units: with a design width of
        // 1000, m[3] = 0.25 becomes 250.
        p[2][0] = m[0], p[2][1] = m[4], p[2][2] = m[8];
        p[3][0] = m[1], p[3][1] = m[5], p[3][2] = m[9], p[3][3] = m[3] * fDesignW;
        p[4][0] = m[2], p[4][1] = m[6], p[4][2] = m[10], p[4][3] = m[7] * fDesignH;
        UploadPixelBlock(p, 5);
    }
    FlatPresets();
    return 1;
}
} // namespace

void ComputeClipRegisters(const RenderRecord* pItem, int32_t nSubMesh, bool bFontMargins, float* pReg0, float* pReg1)
{
    // A size of zero or less is replaced by 1, so that the margin divisions below stay finite.
    float fW = float(GetBackBufferWidth()), fH = float(GetBackBufferHeight());
    if (fW <= 0.0f)
        fW = 1.0f;
    if (fH <= 0.0f)
        fH = 1.0f;
    // The zone index arrives as a float and is range-checked before it is truncated: with 4 zones,
    // 3.5 reads zone 3, while -1 and 4 mean no zone. The order of the conditions keeps an index
    // outside the range away from GetInterfaceClipZone, which can still refuse a zone itself.
    const float fZone = EffectFloat(EngineSemantic(kClipZoneSemantic), pItem, nSubMesh);
    SClipZoneCorners zone;
    const bool bZone = fZone >= 0.0f && fZone < float(GetInterfaceClipZoneCount()) &&
                       GetInterfaceClipZone(int32_t(fZone), &zone);
    if (bZone)
    {
        pReg0[0] = zone.m_fLeft, pReg0[1] = zone.m_fTop, pReg0[2] = zone.m_fRight, pReg0[3] = zone.m_fBottom;
        // Text margins are measured against the menu design size instead of the back buffer. This
        // applies only to a real zone; the default margins below keep using the back-buffer size.
        if (bFontMargins)
            GetInterfaceDesignSize(&fW, &fH);
        // Only the first two components of register 1 are written in either branch. The other two
        // belong to the caller; Draw2DMapInGame puts its fog value in the third. A margin of 4 on
        // a back buffer 1600 wide gives 0.0025.
        pReg1[0] = zone.m_fMarginX / fW;
        pReg1[1] = zone.m_fMarginY / fH;
    }
    else
    {
        // Without a zone the clip rectangle is the whole normalised screen, with a margin of a
        // tenth of a pixel.
        pReg0[0] = 0.0f, pReg0[1] = 0.0f, pReg0[2] = 1.0f, pReg0[3] = 1.0f;
        pReg1[0] = 0.1f / fW;
        pReg1[1] = 0.1f / fH;
    }
    // The comparison is exact: a tiny or negative margin passes through unchanged.
    for (int i = 0; i < 2; ++i)
        if (pReg1[i] == 0.0f)
            pReg1[i] = 0.0001f;
}

// The context is tested here as well as in Viewport, because TypeOf reads it while the arguments
// are being built. Types up to 6 are accepted for the blend row.
int Draw2DViewport(SDrawCallbackContext* pContext)
{
    if (!pContext)
        return -1;
    return Viewport(pContext, s_vs2DViewport, s_ps2DViewport,
                    BlendRowOfTransparencyType(int32_t(TypeOf(pContext)), 6), false);
}

// The transparency type selects both the blend row and the pixel shader. Below 1 uses row 1, from
// 1 up to 2 uses row 5 with the font alpha shader, and from 2 up to 3 uses row 2; so 1.5 takes the
// font alpha path. A type of 3 or more returns 0 before anything is bound.
int Draw2DViewportFont(SDrawCallbackContext* pContext)
{
    if (!pContext)
        return -1;
    const float fType = TypeOf(pContext);
    if (fType < 1.0f)
        return Viewport(pContext, s_vs2DViewport, s_ps2DViewport, 1, true);
    if (fType < 2.0f)
        return Viewport(pContext, s_vs2DViewport, s_psFontAlphaViewport, 5, true);
    if (fType < 3.0f)
        return Viewport(pContext, s_vs2DViewport, s_ps2DViewport, 2, true);
    return 0;
}

int Draw2DInterface3D(SDrawCallbackContext* pContext)
{
    return Interface3D(pContext, s_vsInterface3D, s_psInterface3D, false);
}

int Draw2DInterface3DFont(SDrawCallbackContext* pContext)
{
    return Interface3D(pContext, s_vsInterface3D, s_psInterface3DFont, false);
}

// Type 2 swaps in the additive pixel shader. Interface3D reads the type again for the blend row,
// so shader and blend follow the same value. The null test must come first, because TypeOf reads
// the context.
int Draw2DInterface3DViewport(SDrawCallbackContext* pContext)
{
    if (!pContext)
        return -1;
    const bool bAdditive = int32_t(TypeOf(pContext)) == 2;
    return Interface3D(pContext, s_vsInterface3DViewport,
                       bAdditive ? s_psInterface3DViewportAdditive : s_psInterface3DViewport, true);
}

int Draw2DInterface3DViewportFont(SDrawCallbackContext* pContext)
{
    return Interface3D(pContext, s_vsInterface3DViewport, s_psInterface3DViewportFont, true);
}

int DrawMap2D(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsMap2D, s_psMap2D))
        return 0;
    float(*v)[4] = GetEffectConstantBlock(4);
    const int32_t nId = GameSemantic(kShadowMapMatrix);
    // The type is checked before copying because 64 bytes are read from the value, which a smaller
    // semantic would not hold.
    if (const void* pValue = GetSemanticValue(nId, GetContextRenderItem(pContext), pContext->m_nIndex))
        if (GetSemanticType(nId) == e_SemanticMatrix44)
            std::memcpy(v[0], pValue, 16 * sizeof(float));
    UploadVertexBlock(v, 4);
    SetBlendState(GetBlendRow(e_BlendAlpha));
    FlatPresets();
    return 1;
}

// Draws the in-game map with clipping, fog value and optional mask. As in Viewport, the shaders
// are bound before the pass is checked.
int Draw2DMapInGame(SDrawCallbackContext* pContext)
{
    if (!pContext)
        return -1;
    if (!BindShaderPair(s_vsMapInGame, s_psMapInGame))
        return 0;
    if (pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    const int32_t nSub = pContext->m_nIndex;
    BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    SetBlendState(GetBlendRow(e_BlendAlpha));
    float(*v)[4] = GetEffectConstantBlock(1);
    EffectFloat4(GameSemantic(kMapPlacementSemantic), pItem, nSub, v[0]);
    UploadVertexBlock(v, 1);
    float(*p)[4] = GetEffectConstantBlock(2);
    ComputeClipRegisters(pItem, nSub, false, p[0], p[1]);
    // The fog value shares register 1 with the clip margins, in a component ComputeClipRegisters
    // does not write.
    p[1][2] = EffectFloat(GameSemantic(kFogValueSemantic), pItem, nSub);
    UploadPixelBlock(p, 2);
    // The mask preset needs both a value found for the item and one that is not zero; fMask starts
    // at 0 for the case where none is found. The depth state varies here, which is why FlatPresets
    // is not used.
    float fMask = 0.0f;
    if (EffectOwnFloat(GameSemantic(kFogMaskSemantic), pItem, &fMask) && fMask != 0.0f)
        SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectNoDepthUnmarked32), 32);
    else
        SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    return 1;
}

// The arrays are static, so a list that refers to them remains valid after the return. A slot
// defined above is listed only if it is also entered here.
SShaderSlotList InterfaceEffectsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vs2DViewport, &s_vsInterface3D, &s_vsInterface3DViewport,
        &s_vsMap2D, &s_vsMapInGame};
    static CPixelShaderSlot* const s_apPixel[] = {&s_ps2DViewport, &s_psFontAlphaViewport, &s_psInterface3D,
        &s_psInterface3DFont, &s_psInterface3DViewport, &s_psInterface3DViewportAdditive,
        &s_psInterface3DViewportFont, &s_psMap2D, &s_psMapInGame};
    return {s_apVertex, s_apPixel};
}
