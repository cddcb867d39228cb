// A character wading: in water it leaves a ripple and a splash each time it has moved more than 100 units,
// none while it stands still or right after it comes back from a dive, and none on dry ground; an animation
// key's water effects come out on the pond's surface.
#include "game/fx/water/FxWaterTracker.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CWader : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    void MoveTo(float x, float z)
    {
        const float P[3] = {x, 0.0f, z};
        SetPosition(P, false);
    }
};

// A level of 2 x 2 sectors (from -2000 to 2000 on both axes): water of class 7 (height 30) in the sector of
// negative x and positive z, dry elsewhere.
class FxWaterTrackerTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(5);
        ResetWaterLevels();
        ASSERT_TRUE(m_Level.InitGrid(2));
        auto pMaps = std::make_unique<CHeatMaps>(2);
        for (int32_t nRow = 0; nRow < 2; ++nRow)
            for (int32_t nColumn = 0; nColumn < 2; ++nColumn)
                pMaps->SetValue(CHeatMaps::kWaterMap, nColumn, nRow, 0);
        pMaps->SetValue(CHeatMaps::kWaterMap, 0, 1, 7);
        m_Level.AdoptHeatMaps(std::move(pMaps));
        CWaterFxTracker::Init(&m_Tracker);
        m_Wader.MoveTo(-500.0f, 500.0f);
        CWaterFxTracker::Attach(&m_Tracker, &m_Wader);
    }
    void TearDown() override
    {
        ResetWaterLevels();
        FxPoolFixture::TearDown();
    }
    int32_t Rings() const { return m_pPool->GetCount(CFxParticles::e_ListOriented); }
    int32_t Drops() const { return m_pPool->GetCount(CFxParticles::e_ListSprites); }

    CGameLevel m_Level;
    CWader m_Wader;
    CWaterFxTracker m_Tracker;
};

TEST_F(FxWaterTrackerTest, AWaderSplashesOnceEachHundredUnitsAndNotAfterADiveOrOnDryGround)
{
    CWaterFxTracker::Update(&m_Tracker);
    EXPECT_FLOAT_EQ(m_Tracker.m_fWaterLevel, kHighWaterHeight);
    EXPECT_EQ(Rings() + Drops(), 0) << "standing where it was attached: no splash";

    // 101 units on: a ripple of 300 raised 50 above the character, rings of scale 2 at the surface and one
    // jet of five drops.
    m_Wader.MoveTo(-399.0f, 500.0f);
    CWaterFxTracker::Update(&m_Tracker);
    ASSERT_EQ(Rings(), 3);
    EXPECT_EQ(Drops(), 5);
    const SFxOrientedSprite* pRipple = m_pPool->GetOrientedSprite(0); // the ripple first, then the rings
    EXPECT_EQ(pRipple->m_nTexture, kWaterRippleTexture);
    EXPECT_FLOAT_EQ(pRipple->m_fSize, CWaterFxTracker::kRippleSize);
    EXPECT_FLOAT_EQ(pRipple->m_vPos[1], CWaterFxTracker::kRaise);
    EXPECT_FLOAT_EQ(m_pPool->GetOrientedSprite(1)->m_fSize, 30.0f) << "rings of scale 2";
    EXPECT_FLOAT_EQ(m_pPool->GetSprite(0)->m_vPos[1], kHighWaterHeight) << "the splash at the surface";
    CWaterFxTracker::Update(&m_Tracker);
    EXPECT_EQ(Rings() + Drops(), 8) << "standing still: nothing more";

    // A dive: moved far while suspended, then back up: the count starts again from there.
    CWaterFxTracker::SetSuspended(&m_Tracker, true);
    m_Wader.MoveTo(-1500.0f, 1500.0f);
    CWaterFxTracker::Update(&m_Tracker);
    CWaterFxTracker::SetSuspended(&m_Tracker, false);
    CWaterFxTracker::Update(&m_Tracker);
    EXPECT_EQ(Rings() + Drops(), 8) << "no splash on coming back up";

    // Out of the water: nothing, and no water measured there.
    m_Wader.MoveTo(500.0f, -500.0f);
    CWaterFxTracker::Update(&m_Tracker);
    EXPECT_EQ(Rings() + Drops(), 8);
    EXPECT_FLOAT_EQ(m_Tracker.m_fWaterLevel, kNoWaterHeight);

    // The big splash's spray: three jets of twenty drops; a tracker of the level only makes none.
    m_Tracker.m_nType = CWaterFxTracker::e_TypeBigSplash;
    m_Wader.MoveTo(-500.0f, 500.0f);
    CWaterFxTracker::Update(&m_Tracker);
    EXPECT_EQ(Drops(), 5 + 60);
    m_Tracker.m_nType = CWaterFxTracker::e_TypeLevelOnly;
    m_Wader.MoveTo(-800.0f, 800.0f);
    CWaterFxTracker::Update(&m_Tracker);
    EXPECT_EQ(Drops(), 5 + 60);
    EXPECT_FLOAT_EQ(m_Tracker.m_fWaterLevel, kHighWaterHeight);
}

TEST_F(FxWaterTrackerTest, ARippleFadesInOverItsFirstThirdAndDoublesItsSize)
{
    SpawnWaterRipple(SVec3(0.0f, 30.0f, 0.0f), 150.0f, 2.0f);
    ASSERT_EQ(Rings(), 1);
    SFxOrientedSprite* p = m_pPool->GetOrientedSprite(0);
    const struct
    {
        float r;
        int32_t nAlpha;
        float fSize;
    } cases[] = {{0.0f, 0, 150.0f}, {0.15f, 127, 172.5f}, {0.3f, 255, 195.0f}, {0.65f, 127, 247.5f}, {1.0f, 0, 300.0f}};
    for (const auto& c : cases)
    {
        p->m_fAgeRatio = c.r;
        WaterRippleUpdate(p);
        EXPECT_NEAR(p->m_Color[3], c.nAlpha, 1) << c.r;
        EXPECT_FLOAT_EQ(p->m_fSize, c.fSize) << c.r;
    }
}
} // namespace

// An animation key's water effects, asked for under the pond's surface, all come out on the surface: six
// jets of ten spray drops, rings of scale 2.5 and a column of size 2 with its own rings.
TEST_F(FxWaterTrackerTest, AnAnimationKeysWaterEffectsComeOutOnTheSurface)
{
    const float P[3] = {-500.0f, -100.0f, 500.0f};
    SpawnKeyWaterEffects(P);
    ASSERT_EQ(Drops(), 6 * 10 + kWaterColumnDrops);
    ASSERT_EQ(Rings(), 4);
    for (int32_t n = 0; n < Drops(); ++n)
        EXPECT_FLOAT_EQ(m_pPool->GetSprite(n)->m_vPos[1], kHighWaterHeight);
    EXPECT_FLOAT_EQ(m_pPool->GetOrientedSprite(0)->m_fSize, 15.0f * 2.5f);
    EXPECT_FLOAT_EQ(m_pPool->GetOrientedSprite(0)->m_vPos[1], kHighWaterHeight + 0.5f);
}
