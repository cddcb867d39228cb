// Script volumes of skinned instances and the world's script-volume passes.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/ScriptVolume.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"
#include "tests/engine/scene/instance/ScriptVolumeEventsBase.h"

namespace
{
// A script machine that records a mover as inside once it was told 101 and forgets it on 102.
class CRecordingScript : public CScriptVolumeEventsBase
{
public:
    // Posts drive the set that Contains answers from: Entered adds the pair of object and mover,
    // Left removes it, and other codes such as Inside leave it alone. Stamp keeps the same set, so
    // posts and stamps share one state.
    void PostEvent(int32_t nCode, int32_t nVolume, int32_t nObject, int32_t nMover) override
    {
        m_aPosts.push_back(nCode);
        m_nLastVolume = nVolume;
        m_nLastObject = nObject;
        if (nCode == e_ScriptVolume_Entered)
            m_inside.insert({nObject, nMover});
        else if (nCode == e_ScriptVolume_Left)
            m_inside.erase({nObject, nMover});
    }
    bool QueryEvent(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool Contains(int32_t nObject, int32_t nMover) override { return m_inside.count({nObject, nMover}) != 0; }
    void PostPersoEnter(int32_t, int32_t) override { ++m_nPersoEnters; }
    bool PersoEnterPending(int32_t, int32_t) override { return false; }
    int m_nPersoEnters = 0;
    // Answers from the same set: true while the pair's last Entered, posted or stamped, has not
    // been followed by a Left.
    bool EnteredAfterLeft(int32_t nObject, int32_t nMover) override { return Contains(nObject, nMover); }
    bool LeftAfterEntered(int32_t, int32_t) override { return false; }
    void Stamp(int32_t nKind, int32_t nObject, int32_t nMover) override
    {
        m_aStamps.push_back(nKind);
        if (nKind == e_ScriptStamp_Entered)
            m_inside.insert({nObject, nMover});
        else if (nKind == e_ScriptStamp_Left)
            m_inside.erase({nObject, nMover});
    }

    std::vector<int32_t> m_aPosts, m_aStamps;
    std::set<std::pair<int32_t, int32_t>> m_inside;
    int32_t m_nLastVolume = -1, m_nLastObject = -1;
};

// A skin whose single bone is a script volume: a box of half size 10 around the origin.
SSkinData* MakeVolumeSkin()
{
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
    pSkin->m_nScriptVolumeCount = 1;
    pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
    return pSkin;
}

class ScriptVolumes : public ::testing::Test
{
protected:
    // The script is set before a volume is tested. The ids 21 and 300 are what a post must hand
    // back as volume and object.
    void SetUp() override
    {
        SetScriptVolumeEvents(&m_script);
        PlaceInstance(m_volume, MakeVolumeSkin(), {0, 0, 0}, 21);
        m_volume.m_pVolumeScriptIds = new int32_t[1]{300};
        m_mover.m_nId = 5;
    }
    // The script is a member of the fixture and dies with it, so the global pointer to it is
    // dropped here.
    void TearDown() override { SetScriptVolumeEvents(nullptr); }
    CRasterizer m_raster{2048};
    CRecordingScript m_script;
    CInstance_Polygonal m_volume;
    CInstance_Polygonal m_mover;
};
}

TEST_F(ScriptVolumes, EnterStayAndLeavePostEvents)
{
    // The steps build on each other: 5 posts Entered because 30 was outside, 4 and 3 post Inside,
    // the second 30 posts Left, and 40 posts nothing because the mover was already out.
    const struct
    {
        SVec3 m_vPoint;
        std::vector<int32_t> m_aPosted;
    } aSteps[] = {
        {{30, 0, 0}, {}},
        {{5, 0, 0}, {e_ScriptVolume_Entered}},
        {{4, 0, 0}, {e_ScriptVolume_Inside}},
        {{3, 0, 0}, {e_ScriptVolume_Inside}},
        {{30, 0, 0}, {e_ScriptVolume_Left}},
        {{40, 0, 0}, {}},
    };
    for (const auto& step : aSteps)
    {
        // Clears the posts of the step before but not m_inside, which has to carry over from step
        // to step.
        m_script.m_aPosts.clear();
        m_volume.TestScriptVolumes(step.m_vPoint, &m_mover);
        EXPECT_EQ(m_script.m_aPosts, step.m_aPosted) << step.m_vPoint.x;
    }
    // These come from the Left post at x = 30, as the last step posted nothing.
    EXPECT_EQ(m_script.m_nLastVolume, 21);
    EXPECT_EQ(m_script.m_nLastObject, 300);
}

TEST_F(ScriptVolumes, AVolumeTiedToNoScriptObjectReportsNothingButStillAnswersInside)
{
    m_volume.m_pVolumeScriptIds[0] = -1;
    // The same walk would enter, stay and leave if the volume had a script object; here just the
    // returned counts 0, 1, 1, 0 show it.
    for (const float x : {30.0f, 5.0f, 4.0f, 30.0f})
    {
        const int nExpected = x < 10.0f ? 1 : 0;
        EXPECT_EQ(m_volume.TestScriptVolumes({x, 0, 0}, &m_mover), nExpected) << x;
        EXPECT_EQ(m_volume.TrackScriptVolumes({x, 0, 0}, &m_mover), nExpected) << x;
    }
    EXPECT_TRUE(m_script.m_aPosts.empty());
    EXPECT_TRUE(m_script.m_aStamps.empty());
}

// The bounds are inclusive: a point on a face, or on a corner such as (10, 10, -10), counts as
// inside, and 10.01 is out.
TEST_F(ScriptVolumes, PointOnAFaceIsInside)
{
    EXPECT_EQ(m_volume.IsInsideScriptVolume({10, 0, 0}), 1);
    EXPECT_EQ(m_volume.IsInsideScriptVolume({10, 10, -10}), 1);
    EXPECT_EQ(m_volume.IsInsideScriptVolume({10.01f, 0, 0}), 0);
    // Placement and scale follow the instance.
    m_volume.m_vPosition = SVec3(100, 0, 0);
    // Half size 10 at scale 2 reaches 20 from x = 100, so the box spans 80 to 120: 119 is inside
    // and the old inside point 5 is out.
    m_volume.m_vScale[0] = m_volume.m_vScale[1] = m_volume.m_vScale[2] = 2.0f;
    m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    EXPECT_EQ(m_volume.IsInsideScriptVolume({119, 0, 0}), 1);
    EXPECT_EQ(m_volume.IsInsideScriptVolume({5, 0, 0}), 0);
}

TEST_F(ScriptVolumes, TrackingKeepsTheStateInStamps)
{
    const struct
    {
        SVec3 m_vPoint;
        std::vector<int32_t> m_aStamps;
    } aSteps[] = {
        {{30, 0, 0}, {}},
        {{5, 0, 0}, {e_ScriptStamp_Entered}},
        {{4, 0, 0}, {e_ScriptStamp_Inside}},
        {{30, 0, 0}, {e_ScriptStamp_Left}},
    };
    for (const auto& step : aSteps)
    {
        m_script.m_aStamps.clear();
        m_volume.TrackScriptVolumes(step.m_vPoint, &m_mover);
        EXPECT_EQ(m_script.m_aStamps, step.m_aStamps) << step.m_vPoint.x;
    }
    // An unlinked volume answers nothing.
    m_volume.m_nSector = -1;
    // The last step stamped Left, so a linked volume would stamp Entered for this point.
    m_script.m_aStamps.clear();
    m_volume.TrackScriptVolumes({5, 0, 0}, &m_mover);
    EXPECT_TRUE(m_script.m_aStamps.empty());
}

TEST_F(ScriptVolumes, WorldTracksEachInstanceOnceAndTestsTheCell)
{
    CKelvarWorld world(nullptr);
    world.InitInstanceTable(8);
    world.SetInstanceCount(0);
    auto* pVolume = new CInstance_Polygonal;
    auto* pRender = new CMorvaInstance;
    PlaceInstance(*pVolume, MakeVolumeSkin(), {0, 0, 0});
    pVolume->m_pVolumeScriptIds = new int32_t[1]{301};
    world.AddInstance(pVolume);
    world.AddInstance(pRender);
    const int32_t nCell = world.FindCell({0, 0, 0});
    ASSERT_GE(nCell, 0);
    // The cell refers to an instance by the low 16 bits of its id.
    world.GetCell(nCell).AddInstanceReference(static_cast<uint32_t>(pVolume->m_nId) & 0xFFFFu);
    world.GetCell(nCell).AddInstanceReference(static_cast<uint32_t>(pRender->m_nId) & 0xFFFFu);
    ClearDynamicInstances();
    // Both instances are now reachable twice, through the cell and through the dynamic list.
    AddDynamicInstance(pVolume);
    AddDynamicInstance(pRender);

    world.TrackScriptVolumes({1, 0, 0}, &m_mover);
    // One stamp, not two: a second visit in the same pass would have added an Inside stamp after
    // Entered.
    EXPECT_EQ(m_script.m_aStamps, std::vector<int32_t>{e_ScriptStamp_Entered});
    EXPECT_EQ(pRender->m_nScriptVolumeTracks, 1u);

    // Tracking left the pair in m_inside. Without clearing it the mover would count as already
    // inside, and the test below would not post Entered.
    m_script.m_aPosts.clear();
    m_script.m_inside.clear();
    world.TestScriptVolumes({1, 0, 0}, -1, &m_mover);
    EXPECT_EQ(m_script.m_aPosts, std::vector<int32_t>{e_ScriptVolume_Entered});
    EXPECT_EQ(pRender->m_nScriptVolumeTests, 1u);
    EXPECT_EQ(world.TestScriptVolumes({1, 0, 0}, 9999, &m_mover), 0);  // a cell outside the world
    // The dynamic list is not a member of the world, so it is emptied here to keep this test's
    // pointers out of later ones.
    ClearDynamicInstances();
}
