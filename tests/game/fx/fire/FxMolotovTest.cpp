// The molotov fire: its fixed pattern of 21 points built once a process, the flames catching from the
// centre outward and all out by 7 s, and heavy rain sending every flame past 0.5 s into its die-down.
#include "game/fx/fire/FxMolotov.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/weather/FxMeteo.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the molotov fire in the particle pool and checks its point pattern, its timing and its
// answer to rain. SetUp seeds the random numbers and creates the weather and the molotov object;
// each fire test then spawns a fire at m_aImpact and advances it with Step. The two counters read
// the pool's particle list between steps, so the tests see the fire only through its live
// particles and their ages.
class FxMolotovTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(9);
        CFX_Meteo::Create();
        // Must be read before Create, after which Get is non-null whatever was there earlier;
        // TearDown uses it to put back a molotov object that existed before the test.
        m_pKeptMolotov = CFX_Molotov::Get() != nullptr;
        CFX_Molotov::Create();
    }
    void TearDown() override
    {
        CFX_Molotov::Destroy();
        if (m_pKeptMolotov)
            CFX_Molotov::Create();
        CFX_Meteo::Destroy();
        FxPoolFixture::TearDown();
    }
    void Step(float dt)
    {
        // Set ahead of the update so that the manager's frame time and the pool's step agree.
        CFxManager::Get().SetFrameTime(dt, false);
        m_pPool->Update(dt);
    }
    int32_t CountFlames()
    {
        int32_t n = 0;
        // A flame is recognised by its update function, so other particles in the same list are
        // not counted.
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += m_pPool->GetParticle(i)->m_pfnUpdate == &UpdateMolotovFlame ? 1 : 0;
        return n;
    }
    int32_t CountShowing()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        {
            const SFxParticle* p = m_pPool->GetParticle(i);
            // A flame still waiting to catch is in the list with an age not above zero, so it
            // counts in CountFlames but not here.
            n += p->m_pfnUpdate == &UpdateMolotovFlame && p->m_fAge > 0.0f ? 1 : 0;
        }
        return n;
    }
    bool m_pKeptMolotov = false;
    float m_aImpact[3] = {100.0f, 0.0f, -50.0f};
};

TEST_F(FxMolotovTest, ThePatternHoldsTwentyOnePointsWithinItsRadiusBuiltOnce)
{
    ASSERT_EQ(CFX_Molotov::GetPatternCount(), 21);
    bool bCentre = false;
    for (int32_t n = 0; n < 21; ++n)
    {
        const float* v = CFX_Molotov::GetPatternPoint(n);
        EXPECT_LT(v[0] * v[0] + v[2] * v[2], 0.8f);
        // A point at (2/3, 2/3) would have a squared distance of 4/9 + 4/9, about 0.89, beyond the
        // 0.8 limit.
        EXPECT_FALSE(std::fabs(std::fabs(v[0]) - 2.0f / 3.0f) < 1e-4f && std::fabs(std::fabs(v[2]) - 2.0f / 3.0f) < 1e-4f);
        EXPECT_FALSE(std::fabs(v[0]) < 1e-4f && std::fabs(std::fabs(v[2]) - 1.0f) < 1e-4f);
        bCentre = bCentre || (v[0] == 0.0f && v[2] == 0.0f);
    }
    EXPECT_TRUE(bCentre);
    EXPECT_EQ(CFX_Molotov::GetPatternPoint(21), nullptr);
    CFX_Molotov::Create(); // the next level's
    EXPECT_EQ(CFX_Molotov::GetPatternCount(), 21);
    EXPECT_NE(CFX_Molotov::Get(), nullptr);
}

TEST_F(FxMolotovTest, FlamesCatchFromTheCentreOutwardAndAreAllOutSevenSecondsAfterCatching)
{
    SpawnMolotovFire(m_aImpact);
    EXPECT_EQ(CountFlames(), 21);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListOriented), 5) << "two rings and three sheets";
    Step(0.0f);
    EXPECT_EQ(CountShowing(), 0) << "the centre flame shows from its second update";
    Step(0.05f);
    EXPECT_EQ(CountShowing(), 1) << "the centre first";
    int32_t nLast = 1;
    // Thirteen steps after the first 0.05 s make 0.7 s, past the longest wait and the value fTime
    // starts from below.
    for (int32_t i = 0; i < 13; ++i)
    {
        Step(0.05f);
        EXPECT_GE(CountShowing(), nLast) << "flames catch and stay lit";
        nLast = CountShowing();
    }
    EXPECT_EQ(nLast, 21) << "the outermost flames wait about 0.6 s";
    float fTime = 0.7f;
    while (fTime < 7.7f && CountFlames() > 0)
        Step(0.05f), fTime += 0.05f;
    EXPECT_EQ(CountFlames(), 0) << "every flame is out within 7 s of catching (the last catch at 0.6 s)";
    EXPECT_GT(fTime, 5.4f) << "none before 5.5 s of burning";
}

TEST_F(FxMolotovTest, HeavyRainSendsEveryFlamePastHalfASecondIntoItsDieDown)
{
    CFX_Meteo::Get()->m_fRainLevelReturnValue = 0.8f;
    SpawnMolotovFire(m_aImpact);
    float fTime = 0.0f;
    // The three phases add up to 2.6 s, so the 3 s cap leaves 0.4 s to spare.
    while (fTime < 3.0f && CountFlames() > 0)
        Step(0.05f), fTime += 0.05f;
    EXPECT_EQ(CountFlames(), 0) << "0.6 s to catch, 0.5 s burning, 1.5 s dying down";

    m_pPool->Clear();
    CFX_Meteo::Get()->m_fRainLevelReturnValue = 0.5f; // not above the limit
    SpawnMolotovFire(m_aImpact);
    // Sixty steps cover the same 3 s in which heavy rain put the whole fire out.
    for (int32_t i = 0; i < 60; ++i)
        Step(0.05f);
    EXPECT_EQ(CountFlames(), 21) << "light rain leaves the fire burning";
}
} // namespace
