// The level's effect light pool: 50 parked lights, the first 15 shadow-casting; borrowing by kind with the
// shadow-casting fallback, giving back switched off, and the pool's lifetime.
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/pools/FxLightPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Gives each test an empty object list and a lights manager, and leaves the call to Init to the
// test. Both must exist before Init, which puts its lights in the list and gives each one a record
// in the manager.
class FxLightPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        ObjectListClear();
        LightsManager::GetInstance(); // the level's lights manager
    }
    void TearDown() override
    {
        // Free drops only the pool. The lights outlive it, so the list is cleared separately.
        CFxLightPool::Free();
        ObjectListClear(); // the pool's lights belong to the object list
        LightsManager::DestroyInstance();
    }
};

TEST_F(FxLightPoolTest, MadeParkedAndSwitchedOffWithTheFirstLightsCastingShadows)
{
    CFxLightPool& pool = CFxLightPool::Init(50, 15);
    EXPECT_EQ(CFxLightPool::Get(), &pool);
    ASSERT_EQ(pool.GetCount(), 50);
    EXPECT_EQ(pool.CountFree(), 50);
    EXPECT_EQ(ObjectListCount(), 50);
    for (int32_t j = 0; j < 50; ++j)
    {
        const SFxLightEntry* e = pool.GetEntry(j);
        ASSERT_NE(e->m_pLight, nullptr);
        EXPECT_EQ(e->m_nKind, j < 15 ? 1 : 0) << j;
        EXPECT_EQ(e->m_nLightIndex, j);
        EXPECT_EQ(e->m_pLight->m_fIntensity, 0.0f);
        EXPECT_EQ(e->m_pLight->m_aPosition[1], -50000.0f);
        // The manager's record has its own intensity factor beside the light's intensity, and both
        // must be 0 while the light is free. Only shadow-casting entries also have their light set
        // in that record.
        const LightsManagerLight* r = LightsManager::GetInstance()->GetLight(e->m_nLightIndex);
        EXPECT_EQ(r->m_fIntensityFactor, 0.0f) << "a free light adds no light";
        EXPECT_EQ(r->m_pLight, j < 15 ? e->m_pLight : nullptr) << j;
    }
    EXPECT_EQ(pool.GetEntry(50), nullptr);
    CFxLightPool::Free();
    EXPECT_EQ(CFxLightPool::Get(), nullptr);
    EXPECT_EQ(ObjectListCount(), 50) << "the lights stay in the object list";
}

TEST_F(FxLightPoolTest, ShadowRequestsFallBackToPlainLightsButPlainRequestsNeverTakeShadowLights)
{
    CFxLightPool& pool = CFxLightPool::Init(50, 15);
    std::vector<SFxLightEntry*> shadow;
    for (int i = 0; i < 15; ++i)
        shadow.push_back(pool.Acquire(1));
    for (SFxLightEntry* e : shadow)
        ASSERT_TRUE(e && e->m_nKind == 1);
    SFxLightEntry* p16 = pool.Acquire(1);
    ASSERT_NE(p16, nullptr);
    EXPECT_EQ(p16->m_nKind, 0) << "the 16th shadow request gets a plain light";
    EXPECT_EQ(LightsManager::GetInstance()->GetLight(p16->m_nLightIndex)->m_fIntensityFactor, 1.0f);
    // 15 shadow lights, one plain light lent to a shadow request and these 34 make 50, so the pool
    // is now empty.
    for (int i = 0; i < 34; ++i)
        ASSERT_NE(pool.Acquire(0), nullptr);
    EXPECT_EQ(pool.CountFree(), 0);
    EXPECT_EQ(pool.Acquire(0), nullptr);
    EXPECT_EQ(pool.Acquire(1), nullptr) << "all 50 taken";

    // A shadow light back: a plain request still finds none, a shadow request gets it.
    CFxLightPool::Release(shadow[3]);
    EXPECT_EQ(pool.Acquire(0), nullptr);
    // Entry 3 is the only free one, so the very same pointer must come back.
    EXPECT_EQ(pool.Acquire(1), shadow[3]);
}

TEST_F(FxLightPoolTest, AReleasedLightIsSwitchedOffWhereItWasAndASecondReleaseIsHarmless)
{
    CFxLightPool& pool = CFxLightPool::Init(50, 15);
    SFxLightEntry* e = pool.Acquire(0);
    ASSERT_NE(e, nullptr);
    CMorvaInstanceLight* l = e->m_pLight;
    // Every value is set to something other than 0 so that the reset by Release shows. The
    // position is the one value Release leaves alone.
    l->m_aColour[0] = 1.0f;
    l->m_fRange = 1000.0f;
    l->m_fVolumeParameter = 300.0f;
    l->SetIntensity(1.5f);
    const float at[4] = {10.0f, 20.0f, 30.0f, 1.0f};
    l->SetPosition(at);
    CFxLightPool::Release(e);
    // The second call must not count the entry twice: the free count stays at 50.
    CFxLightPool::Release(e);
    EXPECT_EQ(pool.CountFree(), 50);
    EXPECT_EQ(l->m_fIntensity, 0.0f);
    EXPECT_EQ(l->m_aColour[0], 0.0f);
    EXPECT_EQ(l->m_fRange, 0.0f);
    EXPECT_EQ(l->m_fVolumeParameter, 0.0f);
    EXPECT_EQ(l->m_aPosition[0], 10.0f) << "parked where it was last placed";
    EXPECT_EQ(LightsManager::GetInstance()->GetLight(e->m_nLightIndex)->m_fIntensityFactor, 0.0f);
    // A null entry is accepted and ignored, so a caller whose Acquire failed may still call
    // Release.
    CFxLightPool::Release(nullptr);
}
} // namespace
