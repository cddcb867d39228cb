#include "engine/render/EngineExtensions/EffectInstall.h"

#include <initializer_list>

#include "engine/render/effects/EffectFramework.h"
#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"
#include "engine/render/EngineExtensions/HiddenObjects/HiddenObjects.h"
#include "engine/render/EngineExtensions/Layered/LayeredMaterials.h"
#include "engine/render/EngineExtensions/Paraboloid/ShadowParaboloid.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/EngineExtensions/WorldItems/WorldItems.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"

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
                             e_EffectDoubleDiffuse, e_EffectRainMultiDiffuse, e_EffectDiffuseDecals, e_EffectScroll,
                             e_EffectLeaves, e_EffectLeavesWithNormals})
        SetLibraryEffect(e, nullptr);
}
