// Shaders registered with the effect library that have no effect file of their own: the volume fog update
// pair and the selection shaders, loaded by the start-up bulk load like every other registration, and their
// effects: the volume fog map's update, the selection's mask and its outline.
#include "engine/render/EngineExtensions/EffectLibraryShaders.h"

#include <algorithm>

#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/effects/EffectUploads.h"

namespace
{
CVertexShaderSlot s_vsVolumeFogUpdate{EShaderFile::eVolumeFogUpdate, "VolumeFogUpdate"};
CPixelShaderSlot s_psVolumeFogUpdate{EShaderFile::eVolumeFogUpdate, "VolumeFogUpdate"};

CVertexShaderSlot s_vsSelection{EShaderFile::eSelection, "SelectionShader"};
CVertexShaderSlot s_vsSelectionSkin{EShaderFile::eSelection, "SelectionSkinShader"};
CVertexShaderSlot s_vsSelectionDraw{EShaderFile::eSelection, "SelectionDrawShader"};
CPixelShaderSlot s_psSelection{EShaderFile::eSelection, "SelectionShader"};
CPixelShaderSlot s_psSelectionDraw{EShaderFile::eSelection, "SelectionDrawShader"};

constexpr int32_t kSelectionFirstBone = 11; // the selection's vertex block: the highlight layout
float g_aSelectionColour[4] = {1.0f, 0.8f, 0.2f, 1.0f}; // drawing thread
} // namespace

// Changes the three colour channels and leaves alpha at 1.0. The mask and the outline each read
// the array when they are drawn, so a change between the two gives them different colours.
void SetSelectionColour(float r, float g, float b)
{
    g_aSelectionColour[0] = r;
    g_aSelectionColour[1] = g;
    g_aSelectionColour[2] = b;
}

// Points at the live array, so a kept pointer shows later changes.
const float* GetSelectionColour()
{
    return g_aSelectionColour;
}

int DrawSelection(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    int32_t nPalette = 0;
    // This comes before the binding because the palette size it reports picks the vertex shader: a
    // size of 0 or 1 uses the plain one, 2 or more the skinned one.
    const int32_t nRegisters = BoneBlockRegisters(pItem, nSub, kSelectionFirstBone, &nPalette);
    if (!BindShaderPair(nPalette > 1 ? s_vsSelectionSkin : s_vsSelection, s_psSelection))
        return 0;
    SetDrawTag(0);
    // The block and the upload share one register count, which includes the bones from register 11
    // on; a smaller count in the upload would cut bones off.
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    WriteHighlightVertexBlock(pItem, nSub, v);
    UploadVertexBlock(v, nRegisters);
    float(*p)[4] = GetEffectConstantBlock(1);
    std::copy_n(g_aSelectionColour, 4, p[0]);
    UploadPixelBlock(p, 1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    // With depth off the mask covers the whole object, even where something stands in front of it.
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

// Draws from the item's input bitmap into its output target, with the selection colour in pixel
// register 0. Unlike the mask it blends by alpha, so what the target already holds can show
// through.
int DrawSelectionOutline(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsSelectionDraw, s_psSelectionDraw))
        return 0;
    BitmapBindTexture(ScreenEffect::Input(pItem, 0), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    ScreenEffect::BindTarget(ScreenEffect::Output(pItem), 0);
    float(*p)[4] = GetEffectConstantBlock(1);
    std::copy_n(g_aSelectionColour, 4, p[0]);
    SetPixelShaderConstants(0, p);
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetBlendState(GetBlendRow(e_BlendAlpha));
    return 1;
}

// One opaque pass from the item's input bitmap to its output. Unlike the selection effects it sets
// no depth state, so the one already on the device applies.
int DrawVolumeFogUpdate(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsVolumeFogUpdate, s_psVolumeFogUpdate))
        return 0;
    BitmapBindTexture(ScreenEffect::Input(pItem, 0), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    ScreenEffect::BindTarget(ScreenEffect::Output(pItem), 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

SShaderSlotList EffectLibraryShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsVolumeFogUpdate, &s_vsSelection, &s_vsSelectionSkin,
        &s_vsSelectionDraw};
    // The two arrays mix slots of eVolumeFogUpdate and eSelection; registration tells them apart
    // by each slot's own file, so the order here matters only within one effect file.
    static CPixelShaderSlot* const s_apPixel[] = {&s_psVolumeFogUpdate, &s_psSelection, &s_psSelectionDraw};
    return {s_apVertex, s_apPixel};
}
