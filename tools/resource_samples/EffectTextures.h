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

// The textures the effects and the loading overlay name among the interface textures (indexes below 32):
// 0 plain white (16 x 16: what debug drawing samples and the overlay's black fade stretches), 2 the
// overlay's spinner (a 4 x 4 sheet of 64 x 64 frames, a ring of dots turning), 4-6 the muzzle flash's
// tongues and 7 its glow, 0x1A-0x1C the rain splashes. By increasing index.
std::vector<SEffectTexture> MakeInterfaceEffectTextures();
// The start-up logos' bank (bank 15) by index: 0 the sequence's fade overlay (4 x 4 white), 1 the loading
// animation (a 4 x 4 sheet like the spinner), 2-4 the first logo (a red-orange plate, brighter at each
// reveal), 5-7 the second logo (a blue plate). Width and height may differ: nSize is the width, nHeight
// the height.
struct SLogoTexture
{
    uint32_t nIndex;
    int16_t nWidth, nHeight;
    std::vector<uint32_t> texels;
};
std::vector<SLogoTexture> MakeLogoTextures();
// The logo bank's texture stored as a "DDSX" element (the logo sequence's animation sheet).
constexpr uint32_t kSampleLogoDdsTexture = 1;
