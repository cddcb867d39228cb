// Cached inside tests of a placed object's script volume: prepared once on the first update, answering
// from that pose afterwards, and "outside" for an object without volume.
#include "game/levels/objects/markers/VirtualIsItInOptimizer.h"

#include "game/levels/LevelsTestSupport.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A box of half size 10 around the skin's origin, its only bone a script volume.
SSkinData* MakeVolumeSkin(bool bVolume)
{
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
    if (bVolume)
    {
        pSkin->m_nScriptVolumeCount = 1;
        pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
    }
    return pSkin;
}

class VirtualIsItInOptimizerTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMessageBoxHandler(&m_boxes); }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
    void NextFrame() { m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f); }

    CRasterizer m_raster{2048};
    levelstest::CBoxes m_boxes;
};
}

TEST_F(VirtualIsItInOptimizerTest, AnswersOutsideUntilTheFirstUpdate)
{
    CVirtualIsItInOptimizer volume;
    PlaceInstance(volume, MakeVolumeSkin(true), {0, 0, 0});
    EXPECT_FALSE(volume.IsInside({0, 0, 0}));
    EXPECT_FALSE(volume.IsInside({5, -5, 5}));
    volume.Update();
    EXPECT_TRUE(volume.IsReady());
    EXPECT_TRUE(volume.IsInside({0, 0, 0}));
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(VirtualIsItInOptimizerTest, PlanesBoundTheTurnedAndStretchedVolume)
{
    // Local x runs along world y and is stretched three times: the box spans y in [70, 130] around
    // (100, 100, 0) and x in [90, 110].
    CVirtualIsItInOptimizer volume;
    PlaceInstance(volume, MakeVolumeSkin(true), {100, 100, 0});
    const float aTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(aTurn, aTurn + 9, volume.m_mOrientation);
    volume.m_vScale[0] = 3.0f;
    NextFrame();
    volume.Update();
    const struct
    {
        SVec3 m_vPoint;
        bool m_bInside;
    } aCases[] = {
        {{100, 100, 0}, true},   {{100, 129, 0}, true},  {{100, 130, 0}, true}, // on the end plane
        {{110, 100, 10}, true},                                                  // on an edge
        {{100, 131, 0}, false},  {{111, 100, 0}, false}, {{100, 100, 10.5f}, false},
        {{129, 100, 0}, false},  // inside the stretched extent, outside the unstretched side
        {{110.5f, 129, 9}, false}, // beyond one plane only
    };
    for (const auto& c : aCases)
        EXPECT_EQ(volume.IsInside(c.m_vPoint), c.m_bInside)
            << c.m_vPoint.x << ", " << c.m_vPoint.y << ", " << c.m_vPoint.z;
}

TEST_F(VirtualIsItInOptimizerTest, MovingAfterPreparationKeepsTheVolume)
{
    CVirtualIsItInOptimizer volume;
    PlaceInstance(volume, MakeVolumeSkin(true), {0, 0, 0});
    NextFrame();
    volume.Update();
    volume.m_vPosition = SVec3(500, 0, 0);
    volume.m_vScale[0] = volume.m_vScale[1] = volume.m_vScale[2] = 4.0f;
    NextFrame();
    volume.Update();
    EXPECT_TRUE(volume.IsInside({0, 0, 0}));
    EXPECT_TRUE(volume.IsInside({10, 0, 0}));
    EXPECT_FALSE(volume.IsInside({500, 0, 0}));
    EXPECT_FALSE(volume.IsInside({30, 0, 0}));
}

TEST_F(VirtualIsItInOptimizerTest, ObjectWithoutVolumeIsReportedOnceAndAnswersOutside)
{
    CVirtualIsItInOptimizer volume;
    PlaceInstance(volume, MakeVolumeSkin(false), {0, 0, 0});
    volume.SetEngineHandle(0x1234);
    NextFrame();
    volume.Update();
    NextFrame();
    volume.Update();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "CVirtualNpcSpawner : pas de volumes dans une instance CVirtualIsItInOptimizer 1234");
    EXPECT_TRUE(volume.IsReady());
    EXPECT_FALSE(volume.HasVolume());
    // The skin's box is no volume: its inside answers "outside" like everywhere else.
    for (const SVec3& p : {SVec3(0, 0, 0), SVec3(5, 5, 5), SVec3(1000, 0, 0)})
        EXPECT_FALSE(volume.IsInside(p));
}
