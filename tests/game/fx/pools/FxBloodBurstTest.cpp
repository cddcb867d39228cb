// The blood burst of creature hits and deaths: fifteen streaks shooting out of the point, whose starting
// length, base offset and growth scale with the burst's size; the second blood type takes the second
// texture set, and a full point list drops single streaks.
#include "engine/foundation/math/Random.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class FxBloodBurstTest : public FxPoolFixture
{
protected:
    struct SStreak
    {
        float fLength;
        float fOffset; // of the base from the point
    };
    std::vector<SStreak> Burst(float fScale, int32_t nType, uint32_t nSeed)
    {
        m_pPool->Clear();
        RandomSeed(nSeed);
        const float P[3] = {100.0f, 50.0f, -20.0f};
        m_pPool->SpawnBurst(P, fScale, nType);
        // The streak's state as the update sees it: its length grows by its speed this frame.
        std::vector<SStreak> out;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        {
            const SFxParticle* p = m_pPool->GetParticle(i);
            EXPECT_EQ(p->m_pfnUpdate, &FlashStreakUpdate);
            EXPECT_GE(p->m_fLife, 0.2f);
            EXPECT_LE(p->m_fLife, 0.4f);
            const float* f = reinterpret_cast<const float*>(p->m_aPayload);
            const int32_t nTexture = *reinterpret_cast<const int32_t*>(p->m_aPayload + 20);
            const int32_t nFirst = nType == 1 ? 0x1053E : 0x10009;
            EXPECT_TRUE(nTexture >= nFirst && nTexture < nFirst + 4) << std::hex << nTexture;
            const float d[3] = {f[8] - P[0], f[9] - P[1], f[10] - P[2]};
            out.push_back({f[4], std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])});
        }
        return out;
    }
};
} // namespace

TEST_F(FxBloodBurstTest, ScaleTwoDoublesTheLengthsAndTheOffsetsAndTheTypePicksTheTextures)
{
    const std::vector<SStreak> one = Burst(1.0f, 0, 7);
    const std::vector<SStreak> two = Burst(2.0f, 1, 7);
    ASSERT_EQ(one.size(), size_t(kFlashStreaks));
    ASSERT_EQ(two.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_GE(one[i].fLength, 20.0f);
        EXPECT_LE(one[i].fLength, 35.0f);
        EXPECT_NEAR(two[i].fLength, 2.0f * one[i].fLength, 1e-3f);
        EXPECT_NEAR(two[i].fOffset, 2.0f * one[i].fOffset, 1e-3f);
    }

    // Growth: one step of 0.1 s lengthens the doubled burst's streaks twice as much.
    m_pPool->Clear();
    RandomSeed(7);
    const float P[3] = {0.0f, 0.0f, 0.0f};
    m_pPool->SpawnBurst(P, 1.0f, 0);
    m_pPool->SpawnBurst(P, 2.0f, 0);
    std::vector<float> before;
    for (int32_t i = 0; i < 2 * kFlashStreaks; ++i)
        before.push_back(reinterpret_cast<const float*>(m_pPool->GetParticle(i)->m_aPayload)[4]);
    CFxManager::Get().SetFrameTime(0.1f, false);
    m_pPool->Update(0.1f);
    ASSERT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 2 * kFlashStreaks) << "none outlived 0.2 s";
    for (int32_t i = 0; i < 2 * kFlashStreaks; ++i)
    {
        const float* f = reinterpret_cast<const float*>(m_pPool->GetParticle(i)->m_aPayload);
        const float fScale = i < kFlashStreaks ? 1.0f : 2.0f;
        EXPECT_NEAR(f[4] - before[size_t(i)], f[7] * fScale * 0.1f, 1e-3f);
        EXPECT_GE(f[7], 210.0f);
        EXPECT_LE(f[7], 300.0f);
    }
}

TEST_F(FxBloodBurstTest, AFullPointListDropsSingleStreaks)
{
    while (m_pPool->GetCount(CFxParticles::e_ListParticles) < CFxParticles::kMaxParticles - 4)
    {
        SFxParticle* p = m_pPool->AllocParticle();
        ASSERT_NE(p, nullptr);
        p->m_fLife = 1.0f;
        p->m_pfnUpdate = nullptr;
        p->m_pfnDeath = nullptr;
    }
    const float P[3] = {0.0f, 0.0f, 0.0f};
    m_pPool->SpawnBurst(P, 1.0f, 0);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), CFxParticles::kMaxParticles);
}
