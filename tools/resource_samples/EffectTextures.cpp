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
// see-through hole masks and the drips. (The rain splashes' 0x1A-0x1C lie among the bank's interface textures.)
constexpr SKind kKinds[] = {
    {0x20, 1, 0xFFF0C0, EShape::Streak},  // tracer streak
    {0x25, 1, 0xA09888, EShape::Round},   // bunker dust (and the sample generator's steam)
    {0x46, 2, 0xFFE0A0, EShape::Round},   // tracer puffs
    {0x48, 1, 0xFFF8E0, EShape::Round},   // tracer flash
    {0x49, 1, 0xFF2010, EShape::Round},   // mine beacon
    {0x93, 84, 0xFF9020, EShape::Flame},  // barrel flame frames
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
