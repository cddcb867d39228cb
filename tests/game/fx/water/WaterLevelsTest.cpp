// Where the water is: each sector's class in the level's water map picks one of eight heights, which the
// level setup resets and the raid file sets; outside the sector grid there is no water.
#include "game/fx/water/WaterLevels.h"

#include "game/fx/FxManager.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A level of 2 x 2 sectors (from -2000 to 2000 on both axes) with its heat maps.
class WaterLevelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetWaterLevels();
        ASSERT_TRUE(m_Level.InitGrid(2));
        auto pMaps = std::make_unique<CHeatMaps>(2);
        pMaps->SetValue(CHeatMaps::kWaterMap, 0, 0, 0); // dry
        pMaps->SetValue(CHeatMaps::kWaterMap, 1, 0, 3);
        pMaps->SetValue(CHeatMaps::kWaterMap, 0, 1, 7); // the pond
        pMaps->SetValue(CHeatMaps::kWaterMap, 1, 1, 9); // a value no class has
        m_Level.AdoptHeatMaps(std::move(pMaps));
    }
    void TearDown() override { ResetWaterLevels(); }

    CGameLevel m_Level;
};

TEST_F(WaterLevelsTest, EachSectorsClassGivesItsHeightAndNoGridMeansNoWater)
{
    const struct
    {
        const char* pName;
        SVec3 vAt;
        float fHeight;
    } cases[] = {{"class 0", SVec3(-500, 0, -500), kNoWaterHeight},
                 {"class 3", SVec3(500, 0, -500), kLowWaterHeight},
                 {"class 7", SVec3(-500, 0, 500), kHighWaterHeight},
                 {"a value outside 0-7", SVec3(500, 0, 500), kLowWaterHeight},
                 {"outside the grid", SVec3(2500, 0, 0), kNoWaterHeight},
                 {"below the grid's origin", SVec3(-4500, 0, 500), kNoWaterHeight}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GetWaterLevelAt(c.vAt), c.fHeight) << c.pName;

    // Under water only below the surface.
    EXPECT_TRUE(IsUnderWaterAt(SVec3(-500, 29, 500)));
    EXPECT_FALSE(IsUnderWaterAt(SVec3(-500, 30, 500)));
    EXPECT_FALSE(IsUnderWaterAt(SVec3(-500, -9000, -500))) << "class 0 holds no water";
}

TEST_F(WaterLevelsTest, TheRaidSetsClassHeightsAndTheLevelSetupResetsThem)
{
    EXPECT_TRUE(SetWaterLevelOfClass(3, 12.5f));
    EXPECT_FLOAT_EQ(GetWaterLevelAt(SVec3(500, 0, -500)), 12.5f);
    EXPECT_TRUE(IsUnderWaterAt(SVec3(500, 0, -500)));
    for (const int32_t nClass : {-1, 8, 100})
    {
        EXPECT_FALSE(SetWaterLevelOfClass(nClass, 5.0f)) << nClass;
        EXPECT_FLOAT_EQ(GetWaterLevelOfClass(nClass), kUnknownWaterClassHeight) << nClass;
    }
    CFxManager::Get().Init(nullptr);
    CFxManager::Get().Release();
    EXPECT_FLOAT_EQ(GetWaterLevelOfClass(3), kLowWaterHeight);
    EXPECT_FLOAT_EQ(GetWaterLevelOfClass(0), kNoWaterHeight);
    EXPECT_FLOAT_EQ(GetWaterLevelOfClass(7), kHighWaterHeight);
}

TEST(WaterLevels, WithoutALevelThereIsNoWater)
{
    ASSERT_EQ(g_pGameLevel, nullptr);
    EXPECT_FLOAT_EQ(GetWaterLevelAt(SVec3(0, 0, 0)), kNoWaterHeight);
    EXPECT_FALSE(IsUnderWaterAt(SVec3(0, -500, 0)));
}
} // namespace
