// Flash-streak bursts.
#include "game/fx/FxSparkBursts.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/FxManager.h"
#include "game/fx/FxParticles.h"
#include "game/fx/FxStreakQuads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Lives in the pool particle's payload: SpawnFlashStreak fills it and FlashStreakUpdate reads it
// through the same type, so the two must stay paired.
struct SFlashStreak
{
    float vDirection[3]; // unit length
    float fWidth;        // width factor
    float fLength;
    int32_t nTexture;
    float fScale;
    float fGrowth; // units a second, times the scale
    float vBase[3];
};

float BurstUniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

void BurstNormalise(float* v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

// One streak; the random values in their order: life, length, width factor, texture, v, k, growth.
void SpawnFlashStreak(CFxParticles& pool, const float* P, float fScale, int32_t nType)
{
    SFxParticle* p = pool.AllocParticle();
    if (!p)
        return;
    SFlashStreak* s = FxPayload<SFlashStreak>(p);
    p->m_fLife = BurstUniform(0.2f, 0.4f);
    s->fLength = BurstUniform(20.0f, 35.0f) * fScale;
    s->fWidth = BurstUniform(0.4f, 1.2f);
    s->nTexture = RandomInt(4) + (nType == 1 ? 0x1053E : 0x10009);
    float v[3] = {BurstUniform(-1.0f, 1.0f), BurstUniform(-1.0f, 1.0f), BurstUniform(-1.0f, 1.0f)};
    const float k = BurstUniform(10.0f, 20.0f) * fScale;
    // Uses v before it is normalised, so the distance behind P varies with its length as well as
    // with k. With v = (0, 1, 0) and k = 10 the streak starts 10 units below P and points up
    // through it.
    for (int i = 0; i < 3; ++i)
        s->vBase[i] = P[i] - k * v[i];
    BurstNormalise(v);
    std::memcpy(s->vDirection, v, sizeof(v));
    s->fGrowth = BurstUniform(210.0f, 300.0f);
    s->fScale = fScale;
    p->m_pfnUpdate = &FlashStreakUpdate;
    p->m_pfnDeath = nullptr;
}
} // namespace

void CFxParticles::SpawnBurst(const float* P, float fScale, int32_t nType)
{
    if (!P)
        return;
    // Each streak asks the pool for its own particle, so a pool that runs out gives a smaller
    // burst.
    for (int32_t i = 0; i < kFlashStreaks; ++i)
        SpawnFlashStreak(*this, P, fScale, nType);
}

void FlashStreakUpdate(SFxParticle* p)
{
    SFlashStreak* s = FxPayload<SFlashStreak>(p);
    // A growth of 250 at scale 1 adds 25 units in 0.1 s.
    s->fLength += s->fGrowth * s->fScale * CFxManager::Get().GetUnpausedFrameTime();
    const float r = p->m_fAgeRatio;
    // Full strength until 70% of the life, then a linear fade: a ratio of 0.85 gives k of 0.5 and
    // an alpha of about 75. The clamp below catches a ratio above 1, whose negative result would
    // otherwise wrap to a large unsigned value.
    const float k = r > 0.7f ? (1.0f - r) / 0.3f : 1.0f;
    const uint32_t a = uint32_t(std::clamp(int32_t(150.0f * k), 0, 255));
    const uint32_t nColour = (a << 24) | 0x808080u;
    float afCentre[3], afDir[3];
    // The centre sits half a length ahead of vBase, so the tail stays put while the tip shoots
    // out.
    for (int i = 0; i < 3; ++i)
        afCentre[i] = s->vBase[i] + s->vDirection[i] * s->fLength * 0.5f, afDir[i] = s->vDirection[i];
    // The width is a multiple of the current length, so the streak keeps its proportions as it
    // grows.
    DrawStreakQuad(afCentre, afDir, s->fLength, s->fLength * s->fWidth, s->nTexture, 0, 1, nColour, nColour, 1, 0,
                   -1.0f, -1);
}
