#pragma once
// Lit material effects: the diffuse effect that picks its shader pair from the sub-mesh's semantics, its
// rain variant, the dithering effect with its shadow caster, the "OstrelLightShader" effect and the
// flat-colour effect. Single-pass surface effects (a call index other than 0 answers -1).
#include <cstdint>

#include "engine/render/effects/EffectFramework.h"

int DrawDiffuseSkinNormalSpec(SDrawCallbackContext* pContext);
int DrawRainSkinDiffuseNormalSpec(SDrawCallbackContext* pContext);
int DrawDitheringSkinNormalSpec(SDrawCallbackContext* pContext);
int DrawDitheringShadow(SDrawCallbackContext* pContext);
int DrawOstrelLight(SDrawCallbackContext* pContext);
int DrawBlack(SDrawCallbackContext* pContext);

// Start-up: the framework's diffuse, "OstrelLightShader", dithering and dithering-shadow slots.
void InstallLitMaterialEffects();
void RemoveLitMaterialEffects();

// Variant flags of a sub-mesh: 1 skinned, 2 normal map, 4 bloom map, 8 scrolling.
enum ELitVariantFlags : int32_t
{
    e_LitSkinned = 1,
    e_LitNormalMap = 2,
    e_LitBloomMap = 4,
    e_LitScrolling = 8,
};
struct SLitShaderPair
{
    const char* m_szVertex;
    const char* m_szPixel;
};
// The diffuse effect's pair for the flags, "ALPHA_MASK", "TRANSPARENCY_TYPE" and the hole count (0: no
// hole variant; 1: single hole; above 1: four holes).
SLitShaderPair ChooseDiffusePair(int32_t nFlags, float fAlphaMask, int32_t nTransparency, int32_t nHoles);

// Dithering limits: levels for at most 32 palette entries, bones 0-47, material levels 0-15.
inline constexpr int32_t kDitherPaletteMax = 32, kDitherBones = 48, kDitherMaterialLevels = 16;

// The dither pattern: the texture handle of resource bank 0, type 1, index 239; 0 when it is missing.
int32_t GetDitherPatternTexture();
