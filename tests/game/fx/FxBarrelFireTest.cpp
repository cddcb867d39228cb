// The barrel fire and its pool: 50 fires lent to the camp (none for another group, none when all are out,
// a returned one lent again), a fire at night taking a pooled light once one frees, giving it back out of
// view, and its flame, sparks, haze and glows while in view.
#include "game/fx/FxBarrelFire.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/RenderViews.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/DayNightCycle.h"
#include "game/fx/FxFire.h"
#include "game/fx/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drives pooled fires by hand through acquire, place, update and release, then reads back what
// each one holds or has spawned. The fixture makes the fire pool before each test, while each test
// that needs lights sizes its own light pool, so a shortage can be staged. Fires meet through that
// light pool and through the view 0 sphere, which decides whether a fire counts as visible. Time
// comes from the effect manager's frame time, not from the 0.0f handed to Update.
class FxBarrelFireTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(5);
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        ObjectListClear();
        LightsManager::GetInstance();
        CreateFireBarrelPool();
        // Each fire Update in these tests therefore stands for 0.1 s, unpaused.
        CFxManager::Get().SetFrameTime(0.1f, false);
    }
    void TearDown() override
    {
        // Fires borrow from the light pool, so their pool goes first. The cycle and light pool
        // calls below also run after tests that made neither, and must accept that.
        FreeFireBarrelPool();
        CDayNightCycle::Destroy();
        CFxLightPool::Free();
        ObjectListClear();
        LightsManager::DestroyInstance();
        ClearViews();
        FxPoolFixture::TearDown();
    }
    static void Night()
    {
        CDayNightCycle::Create();
        CDayNightCycle::Get()->SetStartHourHHMM(2200);
        // Checks the premise: with a zero night factor, a missing light would say nothing about
        // the pool.
        ASSERT_GT(CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 2.0f), 0.0f);
    }
    static void SeeAround(float x, float y, float z)
    {
        const float aCentre[3] = {x, y, z};
        SetViewSphere(0, aCentre, 1000.0f);
    }
    // Counts sprites present in the shared pool. The tests here never step m_pPool, so sprites are
    // not aged out and the count works as a running total.
    int32_t CountSprites(int32_t nTexture)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_nTexture == nTexture ? 1 : 0;
        return n;
    }
};

TEST_F(FxBarrelFireTest, ThePoolLendsFiftyFiresToGroupZeroAndLendsAReturnedOneAgain)
{
    std::vector<CFX_BarrelFire*> lent;
    for (int32_t i = 0; i < kFireBarrelPoolSize; ++i)
    {
        CFX_BarrelFire* p = AcquireFireBarrel(0);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->m_bFree, 0);
        lent.push_back(p);
    }
    EXPECT_EQ(AcquireFireBarrel(0), nullptr) << "the 51st";
    ReleaseFireBarrel(lent[17]);
    EXPECT_EQ(lent[17]->m_bFree, 1);
    // Asked while lent[17] is free, so the null comes from the group and not from an empty pool.
    // The refusal must not use up that fire, which the next line expects back.
    EXPECT_EQ(AcquireFireBarrel(1), nullptr) << "no other group, even with a fire free";
    EXPECT_EQ(AcquireFireBarrel(0), lent[17]);

    const uint32_t nGeneration = GetFireBarrelPoolGeneration();
    // The pointers in lent are stale from here on.
    FreeFireBarrelPool();
    EXPECT_EQ(AcquireFireBarrel(0), nullptr) << "no pool";
    EXPECT_NE(GetFireBarrelPoolGeneration(), nGeneration) << "borrowers can tell their fires are gone";
    CreateFireBarrelPool();
}

TEST_F(FxBarrelFireTest, AtNightAFireTakesAShadowLightOnceOneFreesAndGivesItBackOutOfView)
{
    Night();
    CFxLightPool::Init(1, 1); // one light: two fires share it in turn
    CFX_BarrelFire* pFirst = AcquireFireBarrel(0);
    CFX_BarrelFire* pSecond = AcquireFireBarrel(0);
    pFirst->SetPosition(SVec3(0, 0, 0));
    pSecond->SetPosition(SVec3(100, 0, 0));
    SeeAround(0, 0, 0);
    // Order matters: the first fire to update takes the only light.
    pFirst->Update(0.0f);
    pSecond->Update(0.0f);
    ASSERT_NE(pFirst->GetLight(), nullptr);
    EXPECT_EQ(pFirst->GetLight()->m_nKind, 1);
    EXPECT_EQ(pSecond->GetLight(), nullptr) << "none free: it burns without one";
    EXPECT_GT(pFirst->GetLight()->m_pLight->m_fRange, 0.0f);

    ReleaseFireBarrel(pFirst);
    EXPECT_EQ(pFirst->GetLight(), nullptr);
    pSecond->Update(0.0f);
    EXPECT_NE(pSecond->GetLight(), nullptr) << "asked again the next frame";
    for (int i = 0; i < 5; ++i)
        pSecond->Update(0.0f);
    EXPECT_GT(pSecond->GetLightLevel(), 0.0f) << "the flicker lights it";

    ClearViews();
    const float aFar[3] = {50000, 0, 0};
    // The fire at x = 100 lies 49900 units from this centre, far beyond the radius of 10.
    SetViewSphere(0, aFar, 10.0f);
    pSecond->Update(0.0f);
    EXPECT_EQ(pSecond->GetLight(), nullptr) << "out of view 0: given back";
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 1);
}

TEST_F(FxBarrelFireTest, ByDayAVisibleFireDrawsItsFlameAndReleasesSparksHazeAndGlowsWithoutALight)
{
    // Four lights are free, so the null light below is due to daylight, not to a shortage.
    CFxLightPool::Init(4, 2);
    CFX_BarrelFire* pFire = AcquireFireBarrel(0);
    pFire->SetPosition(SVec3(0, 0, 0));
    SeeAround(0, 0, 0);
    EXPECT_TRUE(pFire->IsFirstUpdatePending());
    pFire->Update(0.0f);
    EXPECT_FALSE(pFire->IsFirstUpdatePending());
    EXPECT_EQ(pFire->GetLight(), nullptr) << "daylight above ground";
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kSparkTexture), 1);
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kHazeTexture), 1);
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kGlowTexture), 1) << "the first visible frame spawns a glow";
    // With the update above this makes 30 steps, 3.0 s: 3.0 / 0.3 = 10 glows and 3.0 / 0.2 = 15
    // hazes, give or take one for rounding at the interval edges.
    for (int i = 0; i < 29; ++i) // three seconds at 0.1 s
        pFire->Update(0.0f);
    EXPECT_NEAR(CountSprites(CFX_BarrelFire::kGlowTexture), 10, 1) << "one every 0.3 s";
    EXPECT_NEAR(CountSprites(CFX_BarrelFire::kHazeTexture), 15, 1) << "one every 0.2 s";

    // A clone is a fresh fire, not a copy.
    const std::unique_ptr<CFX_BaseEditor> pClone = pFire->Clone();
    // The source fire has already cleared this flag, so a copied state would read false.
    EXPECT_TRUE(static_cast<CFX_BarrelFire*>(pClone.get())->IsFirstUpdatePending());
}
} // namespace
