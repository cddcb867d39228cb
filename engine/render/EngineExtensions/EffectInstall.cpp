/*
 * Connects the effects to the framework in two separate ways. The install and remove functions set
 * and reset the draw functions in the effect table, while RegisterEffectShaders walks a table of
 * effect files, asks each row's slot function for its shader slots and registers those that belong
 * to that file. The slots are the ones the draw functions bind, so drawing relies on both steps. A
 * compile-time check ties the file table to EShaderFile, and a flag keeps registration to one run.
 */
#include "engine/render/EngineExtensions/EffectInstall.h"

#include <initializer_list>

#include "engine/render/effects/EffectFramework.h"
#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/EngineExtensions/HiddenObjects/HiddenObjects.h"
#include "engine/render/EngineExtensions/Layered/LayeredMaterials.h"
#include "engine/render/EngineExtensions/Paraboloid/ShadowParaboloid.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/EngineExtensions/WorldItems/WorldItems.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"

// Effect and function names do not always agree: e_EffectVertexColorLight is drawn by
// DrawMultiDiffuseNormalSpec. An effect added here needs an entry in
// RemoveWorldAndInterfaceEffects too, or its function stays in the table after removal.
void InstallWorldAndInterfaceEffects()
{
    SetLibraryEffect(e_EffectPositionColor, &DrawPositionColor);
    SetLibraryEffect(e_EffectDebugDraw, &DrawDebugDraw);
    SetLibraryEffect(e_EffectPositionColorTex, &DrawPositionColorTex);
    SetLibraryEffect(e_EffectHiddenObj, &DrawHiddenObject);
    SetLibraryEffect(e_EffectWorldItems, &DrawWorldItem);
    SetLibraryEffect(e_EffectParaboloidShadow, &DrawShadowParaboloidCaster);
    SetLibraryEffect(e_EffectWaterSwamp, &DrawWaterSwamp);
    SetLibraryEffect(e_EffectWaterMask, &DrawWaterMask);
    SetLibraryEffect(e_EffectVolumeFog, &DrawVolumeFog);
    SetLibraryEffect(e_EffectExplodeRadius, &DrawExplodeRadius);
    SetLibraryEffect(e_EffectVertexColorLight, &DrawMultiDiffuseNormalSpec);
    SetLibraryEffect(e_EffectDoubleDiffuse, &DrawDoubleDiffuseExp);
    SetLibraryEffect(e_EffectDeferred, &DrawDeferredShader);
    SetLibraryEffect(e_EffectRainMultiDiffuse, &DrawRainMultiDiffuse);
    SetLibraryEffect(e_EffectDiffuseDecals, &DrawDiffuseDecals);
    SetLibraryEffect(e_EffectScroll, &DrawScrollShader);
    SetLibraryEffect(e_EffectLeaves, &DrawLeaves);
    SetLibraryEffect(e_EffectLeavesWithNormals, &DrawLeavesWithNormals);
}

void RemoveWorldAndInterfaceEffects()
{
    for (ELibraryEffect e : {e_EffectPositionColor, e_EffectDebugDraw, e_EffectPositionColorTex, e_EffectHiddenObj,
                             e_EffectWorldItems, e_EffectParaboloidShadow, e_EffectWaterSwamp, e_EffectWaterMask,
                             e_EffectVolumeFog, e_EffectExplodeRadius, e_EffectVertexColorLight,
                             e_EffectDoubleDiffuse, e_EffectDeferred, e_EffectRainMultiDiffuse, e_EffectDiffuseDecals, e_EffectScroll,
                             e_EffectLeaves, e_EffectLeavesWithNormals})
        SetLibraryEffect(e, nullptr);
}

namespace
{
// Where each effect file's slots are defined, in the order in which the files register.
struct SShaderFilePlace
{
    EShaderFile m_eFile;
    // Holding a function rather than a list lets the table be a compile-time constant, and the
    // slots are asked for only when registration runs.
    SShaderSlotList (*m_pfnSlots)();
};
// Several rows may name the same slot function, since one source file can define slots for several
// effect files. A row naming the wrong function still compiles, but its file's slots are then
// skipped without a message.
constexpr SShaderFilePlace s_aShaderFiles[] = {
    {EShaderFile::e2DShader, &SpriteBatchShaderSlots},
    {EShaderFile::eVideoAlpha, &ScreenEffectsShaderSlots},
    {EShaderFile::eBlurZ, &BlurEffectsShaderSlots},
    {EShaderFile::eVolumeFogUpdate, &EffectLibraryShaderSlots},
    {EShaderFile::eFogShader, &ScreenEffectsShaderSlots},
    {EShaderFile::eHiddenObjShader, &HiddenObjectsShaderSlots},
    {EShaderFile::eShadow, &ShadowShaderSlots},
    {EShaderFile::eDefaultShaders, &DefaultShaderSlots},
    {EShaderFile::eWorldItemsShader, &WorldItemsShaderSlots},
    {EShaderFile::eZPassShaders, &ZPassShaderSlots},
    {EShaderFile::eBlurContrastDeformEffect, &BlurEffectsShaderSlots},
    {EShaderFile::eWater, &WaterEffectsShaderSlots},
    {EShaderFile::eNVBloom, &ScreenEffectsShaderSlots},
    {EShaderFile::eDeferredShader, &ScreenEffectsShaderSlots},
    {EShaderFile::eCopyShader, &ScreenEffectsShaderSlots},
    {EShaderFile::ePointLightNegativeAmbient, &PointLightEffectsShaderSlots},
    {EShaderFile::eLightShader, &DeferredPointLightShaderSlots},
    {EShaderFile::ePointLightSpecular, &PointLightEffectsShaderSlots},
    {EShaderFile::eSpotLight, &SpotAndDirectionalLightsShaderSlots},
    {EShaderFile::eDirLight, &SpotAndDirectionalLightsShaderSlots},
    {EShaderFile::ePointLightDiffuse, &PointLightEffectsShaderSlots},
    {EShaderFile::ePointLightAmbient, &PointLightEffectsShaderSlots},
    {EShaderFile::eShadowParaboloid, &ShadowParaboloidShaderSlots},
    {EShaderFile::eBlur, &BlurEffectsShaderSlots},
    {EShaderFile::eDithering, &LitMaterialsShaderSlots},
    {EShaderFile::eBloomSeparable15Tap, &BloomSeparableShaderSlots},
    {EShaderFile::eFinalRender, &BloomSeparableShaderSlots},
    {EShaderFile::eSelection, &EffectLibraryShaderSlots},
    {EShaderFile::eDownscaleRenderer, &DownscaleChainShaderSlots},
    {EShaderFile::eSeparableGaussian, &SeparableGaussianShaderSlots},
    {EShaderFile::eLeavesWithNormals, &LayeredMaterialsShaderSlots},
    {EShaderFile::eLeaves, &LayeredMaterialsShaderSlots},
    {EShaderFile::eExplodeRadius, &ExplodeRadiusShaderSlots},
    {EShaderFile::eDiffuse, &LitMaterialsShaderSlots},
    {EShaderFile::eDoubleDiffuseExp, &LayeredMaterialsShaderSlots},
    {EShaderFile::eRainMultiDiffuse, &LayeredMaterialsShaderSlots},
    {EShaderFile::eOstrelLight, &LitMaterialsShaderSlots},
    {EShaderFile::ePositionColor, &PositionColorShaderSlots},
    {EShaderFile::eDecalsDiffuse, &LayeredMaterialsShaderSlots},
    {EShaderFile::eMultiDiffuse, &LayeredMaterialsShaderSlots},
    {EShaderFile::eScroll, &LayeredMaterialsShaderSlots},
    {EShaderFile::eVolumeFog, &VolumeFogShaderSlots},
    {EShaderFile::eRainSkinDiffuse, &LitMaterialsShaderSlots},
    {EShaderFile::eBlack, &LitMaterialsShaderSlots},
    {EShaderFile::e2DViewport, &InterfaceEffectsShaderSlots},
    {EShaderFile::e2DInterface3D, &InterfaceEffectsShaderSlots},
    {EShaderFile::eMap2D, &InterfaceEffectsShaderSlots},
    {EShaderFile::e2DMapInGame, &InterfaceEffectsShaderSlots},
    {EShaderFile::eRain, &RainParticlesShaderSlots},
    {EShaderFile::eDecal, &DepthDecalsShaderSlots},
    {EShaderFile::ePositionColorTexZFade, &DepthDecalsShaderSlots},
};

// Compares each row's position with its enumerator, so a row that is missing from the middle,
// repeated or swapped puts a value off its position and fails the check.
constexpr bool EveryFileInOrder()
{
    int n = 0;
    for (const SShaderFilePlace& place : s_aShaderFiles)
        if (place.m_eFile != static_cast<EShaderFile>(n++))
            return false;
    // Catches rows left off the end, which the loop cannot see: with 9 rows for 10 enumerators
    // each row would match, but n would stop at 9.
    return n == static_cast<int>(EShaderFile::e_Count);
}
static_assert(EveryFileInOrder(), "one place per effect file, in the order of EShaderFile");

bool s_bShadersRegistered = false; // main thread, at start-up
} // namespace

void RegisterEffectShaders()
{
    // A second call must not register the slots again. The flag is a plain bool without a lock,
    // which holds only while registration stays on the main thread.
    if (s_bShadersRegistered)
        return;
    s_bShadersRegistered = true;
    for (const SShaderFilePlace& place : s_aShaderFiles)
    {
        const SShaderSlotList slots = place.m_pfnSlots();
        // The file test keeps shared lists from registering twice. DepthDecalsShaderSlots is
        // walked for two rows: eDecal takes one vertex and two pixel slots, and
        // ePositionColorTexZFade takes the other vertex slot and the other two pixel slots.
        for (CVertexShaderSlot* pSlot : slots.m_aVertex)
            if (pSlot->m_eFile == place.m_eFile)
                pSlot->Register();
        // Within a file the vertex slots are registered before the pixel slots, each group in the
        // order of its array.
        for (CPixelShaderSlot* pSlot : slots.m_aPixel)
            if (pSlot->m_eFile == place.m_eFile)
                pSlot->Register();
    }
}
