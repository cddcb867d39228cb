#include "tools/resource_samples/EffectTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int16_t kEffectTextureSize = 16;

enum class EShape
{
    Round,  // a soft disc
    Streak, // bright along the vertical centre line, fading across and toward the ends
    Flame,  // a tongue: wide and hot at the bottom, narrow at the top
    Ring,   // a soft circle line near the edge, clear inside
};

struct SKind
{
    uint32_t nFirst;
    uint32_t nCount;
    uint32_t nRgb;
    EShape eShape;
};

// The effects' textures: fire barrel (flame frames, glow, haze, spark), dust, tracers, bolts, arc glow,
// trail and flow, bursts' streaks and sparks, the mine beacon; the fog's height ramp, impact shards, the
// see-through hole masks and the drips; the rain's streak. (The water's ripple and rings and the splashes'
// 0x18-0x1C lie among the bank's interface textures: MakeInterfaceEffectTextures paints them.)
constexpr SKind kKinds[] = {
    {0x20, 1, 0xFFF0C0, EShape::Streak},  // tracer streak
    {0x44, 2, 0x908880, EShape::Round},   // gun smoke puffs
    {0x54, 63, 0xFF7020, EShape::Flame},  // flamethrower burn frames (the glare among them)
    {0x25, 1, 0xA09888, EShape::Round},   // bunker dust (and the sample generator's steam)
    {0x46, 2, 0xFFE0A0, EShape::Round},   // tracer puffs
    {0x48, 1, 0xFFF8E0, EShape::Round},   // tracer flash
    {0x49, 1, 0xFF2010, EShape::Round},   // mine beacon
    {0x93, 84, 0xFF9020, EShape::Flame},  // barrel flame frames (the flamethrower's tongues and splash too)
    {0xE7, 1, 0x281E18, EShape::Round},   // flamethrower scorch
    {0xEC, 3, 0xC0D8FF, EShape::Streak},  // arc bolts
    {0x48D, 1, 0xFF8030, EShape::Round},  // barrel glow
    {0x48E, 1, 0x808080, EShape::Round},  // barrel heat haze
    {0x48F, 1, 0xFFD060, EShape::Round},  // barrel sparks
    {0x535, 1, 0xA0C0FF, EShape::Round},  // arc glow
    {0x536, 4, 0x90B0FF, EShape::Streak}, // arc trail
    {0x53A, 1, 0x808080, EShape::Round},  // arc flow (distortion)
    {0x53B, 1, 0xB0C8FF, EShape::Round},  // arc flow glow
    {0x53E, 4, 0xC03020, EShape::Streak}, // creature-hit streaks, second set
    {0x5CD, 2, 0xFFB040, EShape::Streak}, // spark-burst streaks
    {0x5D5, 4, 0xFFC060, EShape::Streak}, // falling sparks
    {0x4D, 1, 0xD8E8FF, EShape::Streak},  // rain streak
    {0x50, 1, 0xFFFFFF, EShape::Round},   // ground fog height ramp
    {0x51, 3, 0xB0B0B0, EShape::Streak},  // impact shards
    {0xF0, 2, 0xFFFFFF, EShape::Round},   // see-through hole masks
    {0x422, 1, 0x900808, EShape::Streak}, // blood drip
    {0x544, 1, 0x406010, EShape::Streak}, // second blood drip
};

uint32_t Texel(uint32_t nRgb, float a)
{
    const uint32_t nAlpha = uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f);
    return (nAlpha << 24) | (nRgb & 0xFFFFFFu);
}

std::vector<uint32_t> Paint(const SKind& k, uint32_t nFrame)
{
    const int32_t n = kEffectTextureSize;
    std::vector<uint32_t> out(size_t(n) * size_t(n));
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            const float u = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f; // -1..1 across
            const float v = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f; // -1..1 down
            float a = 0.0f;
            switch (k.eShape)
            {
            case EShape::Round:
                a = 1.0f - std::sqrt(u * u + v * v);
                break;
            case EShape::Streak:
                a = (1.0f - std::fabs(u)) * (1.0f - std::fabs(v) * 0.5f);
                break;
            case EShape::Ring:
                a = 1.0f - std::fabs(std::sqrt(u * u + v * v) - 0.8f) * 6.0f;
                break;
            case EShape::Flame:
            {
                // The tongue sways a little from frame to frame.
                const float fSway = 0.15f * std::sin(float(nFrame) * 0.45f) * (1.0f - v) * 0.5f;
                const float fHalfWidth = 0.25f + 0.55f * (v + 1.0f) * 0.5f;
                a = (1.0f - std::fabs(u - fSway) / fHalfWidth) * std::min(1.0f, (v + 1.0f) * 1.5f);
                break;
            }
            }
            out[size_t(y) * size_t(n) + size_t(x)] = Texel(k.nRgb, a);
        }
    return out;
}
} // namespace

std::vector<SEffectTexture> MakeEffectTextures()
{
    std::vector<SEffectTexture> all;
    for (const SKind& k : kKinds)
        for (uint32_t i = 0; i < k.nCount; ++i)
            all.push_back({k.nFirst + i, kEffectTextureSize, Paint(k, i)});
    std::sort(all.begin(), all.end(), [](const SEffectTexture& a, const SEffectTexture& b) { return a.nIndex < b.nIndex; });
    return all;
}

namespace
{
// A 256 x 256 sheet of 16 frames of 64 x 64: in each, eight dots on a ring, the brightest moving one step
// a frame.
std::vector<uint32_t> PaintRingSheet(uint32_t nRgb)
{
    constexpr int32_t n = 256;
    std::vector<uint32_t> out(size_t(n) * size_t(n), 0u);
    for (int32_t f = 0; f < 16; ++f)
    {
        const int32_t x0 = (f % 4) * 64, y0 = (f / 4) * 64;
        for (int32_t d = 0; d < 8; ++d)
        {
            const float a = float(d) * 0.785398f;
            const float cx = 32.0f + 20.0f * std::cos(a), cy = 32.0f + 20.0f * std::sin(a);
            const float fBright = d == (f / 2) % 8 ? 1.0f : 0.45f;
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x)
                {
                    const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                    const float r = std::sqrt(dx * dx + dy * dy);
                    if (r < 6.0f)
                        out[size_t(y0 + y) * size_t(n) + size_t(x0 + x)] = Texel(nRgb, fBright * (1.0f - r / 6.0f) + 0.3f);
                }
        }
    }
    return out;
}

// A plate of the colour with a lighter frame two texels wide.
std::vector<uint32_t> PaintPlate(int32_t w, int32_t h, uint32_t nRgb, uint32_t nFrameRgb)
{
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const bool bFrame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            out[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | (bFrame ? nFrameRgb : nRgb);
        }
    return out;
}
} // namespace

std::vector<SEffectTexture> MakeInterfaceEffectTextures()
{
    std::vector<SEffectTexture> all;
    all.push_back({0, 16, std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu)});
    all.push_back({2, 256, PaintRingSheet(0xE0F0FF)});
    for (uint32_t i = 0; i < 3; ++i)
        all.push_back({4 + i, kEffectTextureSize, Paint({4 + i, 1, 0xFFD870, EShape::Flame}, i)});
    all.push_back({7, kEffectTextureSize, Paint({7, 1, 0xFFE090, EShape::Round}, 0)});
    // The water's ripple and its splashes' default ring.
    all.push_back({0x18, kEffectTextureSize, Paint({0x18, 1, 0xC8DCF0, EShape::Ring}, 0)});
    all.push_back({0x19, kEffectTextureSize, Paint({0x19, 1, 0xE0F0FF, EShape::Ring}, 0)});
    // Rain splashes on the ground (the first) and on characters (all three); also the water splashes'
    // column and spray drops and their impact ring.
    for (uint32_t i = 0; i < 3; ++i)
        all.push_back({0x1A + i, kEffectTextureSize, Paint({0x1A + i, 1, 0xD8E8FF, EShape::Round}, i)});
    return all;
}

std::vector<SLogoTexture> MakeLogoTextures()
{
    std::vector<SLogoTexture> all;
    all.push_back({0, 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu)});
    all.push_back({1, 256, 256, PaintRingSheet(0xFFC060)});
    const uint32_t kFirst[3] = {0xE04018, 0xF05828, 0xFF7038};
    const uint32_t kSecond[3] = {0x2048E0, 0x3060F0, 0x4878FF};
    for (uint32_t i = 0; i < 3; ++i)
        all.push_back({2 + i, 320, 160, PaintPlate(320, 160, kFirst[i], 0xFFE0C0)});
    for (uint32_t i = 0; i < 3; ++i)
        all.push_back({5 + i, 320, 160, PaintPlate(320, 160, kSecond[i], 0xC0E0FF)});
    return all;
}
