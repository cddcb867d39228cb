#pragma once
// The effect textures of the language banks: small painted sprites at the packed ids the effects name
// (0x1nnnn: index nnnn of the bank), so the sample run shows flames, sparks, glows, dust, tracers, arcs and
// beacons in their colours. Each is a soft round (or streak) shape fading to transparent at its edge.
#include <cstdint>
#include <vector>

struct SEffectTexture
{
    uint32_t nIndex; // in the language bank
    int16_t nSize;   // square
    std::vector<uint32_t> texels; // 0xAARRGGBB, row by row
};
// Every effect texture, by increasing index, none below 32 (the interface textures).
std::vector<SEffectTexture> MakeEffectTextures();
