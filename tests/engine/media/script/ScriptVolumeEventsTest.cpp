// The scene's script volumes on the script machine: a mover crossing a skinned instance's volume enters,
// stays in and leaves the level script's trigger volume; a render instance's volume enters the player; the
// tracking pass keeps its stamps per (volume, instance).
#include "ScriptTestUtil.h"

#include "engine/media/script/ScriptTriggers.h"
#include "engine/media/script/ScriptVolumeEvents.h"
#include "engine/scene/contact/GroundContact.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/ScriptVolume.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <memory>

using namespace scripttest;

namespace
{
constexpr int32_t kVolumeNumber = 1; // the trigger volume the skinned instance's volume reports to
constexpr int32_t kMoverId = 5;

class ScriptVolumeEventsTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        CScriptAssembler a;
        a.AddVariable(0);
        a.AddVolume();
        a.AddVolume();
        a.AddCollision();
        a.BeginObject();
        a.EndObject();
        Start(a);
        InstallScriptVolumeEvents();
        // One bone, a script volume: a box of half size 10 around the instance.
        SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
        pSkin->m_nScriptVolumeCount = 1;
        pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
        PlaceInstance(m_volume, pSkin, {0, 0, 0}, 21);
        m_volume.m_pVolumeScriptIds = new int32_t[1]{kVolumeNumber};
        m_mover.m_nId = kMoverId;
    }
    void TearDown() override
    {
        RemoveScriptVolumeEvents();
        ScriptTest::TearDown();
    }
    const SScriptVolume& Volume(int32_t n) const { return ScriptGetProgram().m_pVolumes[n]; }

    CRasterizer m_raster{2048};
    CInstance_Polygonal m_volume;
    CInstance_Polygonal m_mover;
};
} // namespace

TEST_F(ScriptVolumeEventsTest, AMoverCrossingASkinnedVolumeEntersStaysAndLeavesItsTriggerVolume)
{
    ASSERT_NE(GetScriptVolumeEvents(), nullptr);
    const struct
    {
        float m_fX;
        bool m_bContained;
        uint32_t m_nEntryState; // of the newest entry after the step, 0 none
    } aSteps[] = {
        {30, false, 0},
        {5, true, e_EntryEntered | e_EntryIn},
        {4, true, e_EntryEntered | e_EntryIn},
        {30, false, e_EntryEntered | e_EntryIn | e_EntryLeft},
        {40, false, e_EntryEntered | e_EntryIn | e_EntryLeft},
    };
    for (const auto& step : aSteps)
    {
        SCOPED_TRACE(step.m_fX);
        m_volume.TestScriptVolumes({step.m_fX, 0, 0}, &m_mover);
        EXPECT_EQ(ScriptVolumeContains(kVolumeNumber, kMoverId), step.m_bContained);
        const SScriptEntry* pEntry = Volume(kVolumeNumber).m_pEntries;
        EXPECT_EQ(pEntry ? pEntry->m_nState : 0u, step.m_nEntryState);
    }
    // One entry: staying never entered again; the other volume saw nothing.
    EXPECT_EQ(Volume(kVolumeNumber).m_nEntryCount, 1);
    EXPECT_TRUE(Volume(kVolumeNumber).m_nFlags & e_VolumeSomeoneEntered);
    EXPECT_TRUE(Volume(kVolumeNumber).m_nFlags & e_VolumeSomeoneLeft);
    EXPECT_EQ(Volume(0).m_nEntryCount, 0);
    EXPECT_TRUE(m_Boxes.m_Texts.empty());
}

TEST_F(ScriptVolumeEventsTest, ARenderInstanceVolumeEntersThePlayerOnce)
{
    IScriptVolumeEvents* pEvents = GetScriptVolumeEvents();
    ASSERT_NE(pEvents, nullptr);
    EXPECT_FALSE(pEvents->Contains(0, 8));
    pEvents->PostPersoEnter(0, 8);
    EXPECT_TRUE(pEvents->Contains(0, 8));
    EXPECT_TRUE(Volume(0).m_nFlags & e_VolumePlayerEntered);
    EXPECT_TRUE(Volume(0).m_nFlags & e_VolumePlayerIn);
    EXPECT_EQ(Volume(0).m_pEntries->m_nState, e_EntryEntered | e_EntryIn | e_EntryPlayer);
}

TEST_F(ScriptVolumeEventsTest, TrackingStampsEntryStayAndExitForThePairAndForgetsThemWithTheProgram)
{
    const struct
    {
        float m_fX;
        uint32_t m_nTime;
        int32_t m_nKind; // stamped at this step, 0 none
    } aSteps[] = {
        {30, 100, 0},
        {5, 120, e_ScriptStamp_Entered},
        {4, 140, e_ScriptStamp_Inside},
        {30, 160, e_ScriptStamp_Left},
    };
    for (const auto& step : aSteps)
    {
        SCOPED_TRACE(step.m_fX);
        ScriptSetTime(step.m_nTime);
        m_volume.TrackScriptVolumes({step.m_fX, 0, 0}, &m_mover);
        if (step.m_nKind)
        {
            uint32_t nTime = 0;
            ASSERT_TRUE(GetScriptVolumeStampTime(step.m_nKind, kVolumeNumber, kMoverId, &nTime));
            EXPECT_EQ(nTime, step.m_nTime);
        }
    }
    EXPECT_FALSE(GetScriptVolumeStampTime(e_ScriptStamp_Entered, kVolumeNumber, kMoverId + 1, nullptr));
    // The tracking pass does not post: the trigger volume itself stays empty.
    EXPECT_EQ(Volume(kVolumeNumber).m_nEntryCount, 0);

    // Another program: the stamps went with the one they were made for.
    CScriptAssembler a;
    a.AddVolume();
    a.AddVolume();
    a.AddVolume();
    a.BeginObject();
    a.EndObject();
    CScriptProgramData other;
    ASSERT_TRUE(a.Finish(other));
    ScriptSetProgram(other.GetProgram());
    EXPECT_FALSE(GetScriptVolumeStampTime(e_ScriptStamp_Left, kVolumeNumber, kMoverId, nullptr));
    ScriptSetProgram(nullptr);
}

TEST_F(ScriptVolumeEventsTest, StampsBeyondTheTableAreRefusedAndTheStampedPairsKept)
{
    IScriptVolumeEvents* pEvents = GetScriptVolumeEvents();
    for (int32_t i = 0; i < kScriptVolumeStampPairs; ++i)
        pEvents->Stamp(e_ScriptStamp_Entered, kVolumeNumber, 100 + i);
    pEvents->Stamp(e_ScriptStamp_Entered, kVolumeNumber, 99);
    EXPECT_FALSE(GetScriptVolumeStampTime(e_ScriptStamp_Entered, kVolumeNumber, 99, nullptr));
    for (int32_t i = 0; i < kScriptVolumeStampPairs; ++i)
        ASSERT_TRUE(GetScriptVolumeStampTime(e_ScriptStamp_Entered, kVolumeNumber, 100 + i, nullptr)) << i;
    // A stamped pair takes its other kinds; kinds outside 4-6 are ignored.
    pEvents->Stamp(e_ScriptStamp_Left, kVolumeNumber, 100);
    EXPECT_TRUE(pEvents->LeftAfterEntered(kVolumeNumber, 100));
    EXPECT_FALSE(pEvents->EnteredAfterLeft(kVolumeNumber, 100));
    pEvents->Stamp(e_ScriptStamp_Entered, kVolumeNumber, 100);
    EXPECT_TRUE(pEvents->EnteredAfterLeft(kVolumeNumber, 100));
    pEvents->Stamp(7, kVolumeNumber, 100);
    EXPECT_FALSE(GetScriptVolumeStampTime(7, kVolumeNumber, 100, nullptr));
}

// A character standing on a lift whose bone is a script volume: the ground contact's enter, stay and leave
// press the trigger collision the volume names, keep the player on it and release it.
TEST_F(ScriptVolumeEventsTest, StandingOnAScriptVolumePressesHoldsAndReleasesItsTriggerCollision)
{
    CWorldBuilder builder({-200, -200, -200}, {200, 200, 200}, 2, 2, 2);
    builder.AddFloor(-100.0f, -150, 150, -150, 150); // a pit far below the lift
    CKelvarWorld world(nullptr);
    world.LoadFromData(builder.Build(), "test");
    world.InitInstanceTable(16);
    world.SetInstanceCount(0);
    m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    ResetWorldQueries();
    ClearDynamicInstances();
    auto* pLift = new CInstance_Polygonal; // the world destroys it
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
    pSkin->m_nScriptVolumeCount = 1;
    pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
    PlaceInstance(*pLift, pSkin, {0, -10.0f, 0}, 3); // top at y = 0
    pLift->m_pVolumeScriptIds = new int32_t[1]{0};     // trigger collision 0
    ASSERT_TRUE(world.PlaceInstance(3, pLift));
    ASSERT_TRUE(AddDynamicInstance(pLift));
    const SScriptCollision& collision = ScriptGetProgram().m_pCollisions[0];

    SGroundContact contact;
    contact.Reset();
    ASSERT_TRUE(contact.Update({0, 0.1f, 0}, 0.0f, kMoverId, nullptr));
    ASSERT_NE(collision.m_pEntries, nullptr);
    EXPECT_EQ(collision.m_nEntryCount, 1);
    EXPECT_EQ(collision.m_pEntries->m_nInstance, uint32_t(kMoverId));
    EXPECT_TRUE(collision.m_nFlags & e_CollisionPlayerPressed);
    EXPECT_FALSE(collision.m_nFlags & e_CollisionPlayerReleased);
    EXPECT_TRUE(contact.Update({2, 0.1f, 0}, 0.0f, kMoverId, nullptr));
    EXPECT_TRUE(collision.m_nFlags & e_CollisionPlayerOn);
    EXPECT_FALSE(contact.Update({50, 0.1f, 0}, 0.0f, kMoverId, nullptr)); // stepped off, over the pit
    EXPECT_TRUE(collision.m_nFlags & e_CollisionPlayerReleased);
    EXPECT_TRUE(collision.m_pEntries->m_nState & e_CollisionReleased);
    EXPECT_EQ(collision.m_nEntryCount, 1); // pressed once
    ClearDynamicInstances();
}
