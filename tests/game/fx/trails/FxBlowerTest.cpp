// The blower's gusts: one of each kind a frame while the trigger is held, however long the frame; the
// fog disturbances the gusts stamp; and the release that sends every live gust to its fade point at once.
#include "game/fx/trails/FxBlower.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/EngineExtensions/VolumeFog/VolumeFogDisturbance.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

namespace
{
// Runs the blower and the particle pool frame by frame and counts the live records by the update
// function they carry. The random seed is fixed, so the gusts come out the same on each run. Every
// frame empties the fog disturbances first, so the list read afterwards holds that frame's stamps
// alone. One test holds the trigger, the other lets it go and follows the gusts until the pool is
// empty.
class FxBlowerTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(3);
        ClearVolumeFogDisturbances();
        m_Blower.Init();
    }
    void TearDown() override
    {
        m_Blower.Forget();
        ClearVolumeFogDisturbances();
        FxPoolFixture::TearDown();
    }
    // One frame: the blower, then the pool.
    void Frame(float dt, bool bFiring)
    {
        // The blower's update takes no time step, so the frame time has to be set before it runs.
        CFxManager::Get().SetFrameTime(dt, false);
        ClearVolumeFogDisturbances();
        m_Blower.Update(m_aMuzzle, m_aDirection, bFiring);
        m_pPool->Update(dt);
    }
    // R follows from the update function passed in and picks the particle or the sprite accessor.
    // The list must match it, since the loop's bound comes from the list.
    template <class R>
    static int32_t CountKind(CFxParticles& pool, CFxParticles::EList eList, void (*pfn)(R*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < pool.GetCount(eList); ++i)
        {
            if constexpr (std::is_same_v<R, SFxParticle>)
                n += pool.GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
            else
                n += pool.GetSprite(i)->m_pfnUpdate == pfn ? 1 : 0;
        }
        return n;
    }
    SFxBlower m_Blower;
    float m_aMuzzle[3] = {0.0f, 100.0f, 0.0f};
    float m_aDirection[3] = {0.0f, 0.0f, 1.0f};
};

TEST_F(FxBlowerTest, HoldingTheTriggerThrowsOneOfEachKindAFrameEvenAfterALongFrame)
{
    // Half a second in one frame still gives one of each kind, with no catching up.
    Frame(0.5f, true);
    EXPECT_EQ(CountKind(*m_pPool, CFxParticles::e_ListParticles, &UpdateGust), 1);
    EXPECT_EQ(CountKind(*m_pPool, CFxParticles::e_ListParticles, &UpdateBlowerStreak), 1);
    EXPECT_EQ(CountKind(*m_pPool, CFxParticles::e_ListSprites, &UpdateBlowerCarrier), 1);
    EXPECT_LE(m_Blower.m_fGustTimer, 0.0f) << "a long frame leaves the timer due";
    Frame(0.01f, true);
    EXPECT_EQ(CountKind(*m_pPool, CFxParticles::e_ListParticles, &UpdateGust), 2) << "due again next frame";
    EXPECT_EQ(GetVolumeFogDisturbanceCount(), 2) << "each live gust stirs the fog";
    const SVolumeFogDisturbance* d = GetVolumeFogDisturbance(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nColour & 0x00FFFFFFu, 0x808080u);
    EXPECT_EQ(d->nColour >> 24, 10u) << "full strength before the fade point";
    EXPECT_FLOAT_EQ(m_Blower.m_vPosition[1], 100.0f);
}

TEST_F(FxBlowerTest, ReleasingSendsEveryLiveGustToItsFadePointInTheSameFrame)
{
    // Ten frames with one gust each; more than five must still live for the release to have
    // something to act on.
    for (int32_t i = 0; i < 10; ++i)
        Frame(0.05f, true);
    const int32_t nGusts = CountKind(*m_pPool, CFxParticles::e_ListParticles, &UpdateGust);
    ASSERT_GT(nGusts, 5);
    Frame(0.01f, false);
    EXPECT_EQ(m_Blower.m_bReleased, 1);
    int32_t nChecked = 0;
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        const SFxParticle* p = m_pPool->GetParticle(i);
        // The fade point as a share of the life. 2.0 marks a record of another kind, which the
        // next line skips.
        const float fFade = p->m_pfnUpdate == &UpdateGust ? 0.7f : (p->m_pfnUpdate == &UpdateBlowerStreak ? 0.5f : 2.0f);
        if (fFade > 1.0f)
            continue;
        // A gust with a life of 1 s must be at least 0.7 s old by now; the small margin covers
        // float rounding.
        EXPECT_GE(p->m_fAge, p->m_fLife * fFade - 1e-4f);
        ++nChecked;
    }
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const SFxSprite* p = m_pPool->GetSprite(i);
        if (p->m_pfnUpdate != &UpdateBlowerCarrier)
            continue;
        EXPECT_GE(p->m_fAge, p->m_fLife * 0.7f - 1e-4f);
        ++nChecked;
    }
    // More than the gusts alone, so streaks or carriers were checked as well.
    EXPECT_GT(nChecked, nGusts);
    // No new gusts and no new curls once released; all is gone within the longest fade.
    const int32_t nCurls = CountKind(*m_pPool, CFxParticles::e_ListSprites, &UpdateCurl);
    Frame(0.05f, false);
    // Without a disturbance the loop below would check nothing.
    ASSERT_GT(GetVolumeFogDisturbanceCount(), 0);
    for (int32_t i = 0; i < GetVolumeFogDisturbanceCount(); ++i)
        EXPECT_LT(GetVolumeFogDisturbance(i)->nColour >> 24, 10u) << "the gusts fade from the release on";
    EXPECT_LE(CountKind(*m_pPool, CFxParticles::e_ListSprites, &UpdateCurl), nCurls);
    // 100 frames of 0.02 s give the fades 2 s to run out.
    for (int32_t i = 0; i < 100; ++i)
        Frame(0.02f, false);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);
}
} // namespace
