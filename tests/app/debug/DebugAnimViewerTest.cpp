// The debug animation viewer over a player with two anim-set entries (4 animations at base 0, 2 at 100).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/debug/DebugAnimViewer.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "tests/engine/scene/anim/AnimTestData.h"

namespace
{
// Records what the viewer does to an instance instead of animating anything, so a test can read
// the speed, the position and the call counts back. The player is borrowed: several instances may
// share the fixture's one.
class CTestInstance : public IAnimViewerInstance
{
public:
    explicit CTestInstance(CAnimPlayer* pPlayer, int32_t nPlayerIndex = -1)
        : m_pPlayer(pPlayer), m_nPlayerIndex(nPlayerIndex)
    {
    }
    CAnimPlayer* GetAnimPlayer() override { return m_pPlayer; }
    void SetAnimSpeed(float fSpeed) override { m_fSpeed = fSpeed; }
    int32_t GetPlayerIndex() const override { return m_nPlayerIndex; }
    void PlaceAt(const SVec3& v) override { m_vPlaced = v; ++m_nPlacements; }
    void RunFrame(float) override { ++m_nFrames; }

    CAnimPlayer* m_pPlayer;
    int32_t m_nPlayerIndex;
    // Starts outside the viewer's range of 0 to 10, so a check for 1.0 or 0.0 also proves that
    // SetAnimSpeed was called.
    float m_fSpeed = -1.0f;
    SVec3 m_vPlaced;
    int m_nPlacements = 0;
    int m_nFrames = 0;
};

// Both sets stay as the test left them, so a key in m_pressed counts as a new press in each Frame
// until the set is replaced or cleared.
class CKeys : public IAnimViewerKeys
{
public:
    bool Pressed(int nKey) const override { return m_pressed.count(nKey) != 0; }
    bool Held(int nKey) const override { return m_held.count(nKey) != 0; }
    std::set<int> m_pressed, m_held;
};

class CHost : public IAnimViewerHost
{
public:
    // With player 1 alone in the session, an instance of player 3 has to be passed over when
    // cycling.
    bool IsSessionPlayer(int32_t n) override { return n == 1; }
    bool GetCurrentPlayerPosition(SVec3* pOut) override
    {
        *pOut = {5, 6, 7};
        return true;
    }
    void RunFrame(IAnimViewerInstance* pInstance, float fDt) override { pInstance->RunFrame(fDt); }
};

class DebugAnimViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AnimTest::InitEngine());
        CreateColladaFileManager();
        SetAnimEngineTime(100.0f);
        // The running test's name goes into the path, so tests run side by side in separate
        // processes do not overwrite or delete each other's files.
        m_path = ::testing::TempDir() + "anim_viewer_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".anim";
        m_path2 = m_path + "2";
        using AnimTest::MovingAnim;
        ASSERT_TRUE(WriteAnimStoreFile(m_path.c_str(), {MovingAnim({"hip"}, 31), MovingAnim({"hip"}, 6),
                                                        MovingAnim({"hip"}, 21), MovingAnim({"hip"}, 3)}));
        ASSERT_TRUE(WriteAnimStoreFile(m_path2.c_str(), {MovingAnim({"hip"}, 5), MovingAnim({"hip"}, 9)}));
        // The skeleton's one bone has the same name as the bone the animations above move.
        m_skeleton = std::make_unique<AnimTest::CSkeleton>(std::vector<std::string>{"hip"});
        m_owner.m_pSkeleton = &m_skeleton->m_skeleton;
        m_player.SetOwner(&m_owner);
        m_player.Create(2, 4);
        m_player.InitAnimSets(3);
        m_player.AddAnimationFile(m_path.c_str(), 0);
        m_player.AddAnimationFile(m_path2.c_str(), 100);
        // The viewer is reached through a global accessor, so whatever an earlier test left in it
        // is dropped before this fixture's host goes in.
        ResetAnimViewer();
        GetAnimViewer().SetHost(&m_host);
    }
    void TearDown() override
    {
        // Runs while m_host and m_player still exist, since the fixture's members are destroyed
        // only after TearDown.
        ResetAnimViewer();
        DestroyColladaFileManager();
        std::remove(m_path.c_str());
        std::remove(m_path2.c_str());
        AnimTest::RestoreEngine();
    }

    std::string m_path, m_path2;
    // Declared before the owner and the player so that it is destroyed after them: the owner
    // points into the skeleton, and the player is given the owner's address.
    std::unique_ptr<AnimTest::CSkeleton> m_skeleton;
    CAnimPlayerOwner m_owner;
    CAnimPlayer m_player;
    CHost m_host;
};
} // namespace

TEST_F(DebugAnimViewer, StartSelectsSlotZeroAndPlaysItsFirstFrame)
{
    CTestInstance inst(&m_player);
    CAnimViewer& viewer = GetAnimViewer();
    viewer.RequestStart(&inst);
    CKeys keys;
    // Emptied first, so that the first line read back below is the viewer's own.
    ScreenLogReset(true);
    viewer.Frame(1.0f / 30.0f, keys);
    // The test never registers the instance itself; the start request has to put it into the
    // table.
    EXPECT_EQ(GetAnimViewerInstance(0), &inst);
    EXPECT_EQ(viewer.GetShown(), &inst);
    EXPECT_EQ(m_player.GetCurrentAnim(0), 0);
    EXPECT_EQ(inst.m_nFrames, 1);
    EXPECT_FLOAT_EQ(inst.m_fSpeed, 1.0f);
    const char* pLine = ScreenLogNext();
    ASSERT_NE(pLine, nullptr);
    EXPECT_STREQ(pLine, "Anim : 0");
    pLine = ScreenLogNext();
    // Stops the test on a missing line, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(pLine, nullptr);
    // A match at position 0 checks the beginning only; the rest of the line may hold anything.
    EXPECT_EQ(std::string(pLine).rfind("Speed : 1.0", 0), 0u);
    ScreenLogReset(true);
}

TEST_F(DebugAnimViewer, StepsWrapWithinTheAnimationAndAnimationsWrap)
{
    CTestInstance inst(&m_player);
    CAnimViewer& viewer = GetAnimViewer();
    // Select takes effect at once, without a Frame call, so the steps below can follow directly.
    viewer.Select(&inst);
    viewer.StepBack(1); // from frame 0 to the last of four
    EXPECT_EQ(viewer.GetFrameOffset(), 3);
    EXPECT_EQ(m_player.GetCurrentAnim(0), 3);
    viewer.StepForward(1); // past the last: the first
    EXPECT_EQ(viewer.GetFrameOffset(), 0);
    viewer.NextAnimation();
    // The current frame is the entry's base plus the offset: 100 + 0 here, where the first entry
    // gave 0 + 3 after the step back.
    EXPECT_EQ(viewer.GetCurrentFrame(), 100);
    EXPECT_EQ(m_player.GetCurrentAnim(0), 100);
    viewer.StepForward(10); // beyond the two frames: the first
    EXPECT_EQ(viewer.GetCurrentFrame(), 100);
    viewer.NextAnimation(); // wraps to the first animation
    EXPECT_EQ(viewer.GetAnimation(), 0);

    // The keys: 79 steps back, with 65 held by ten.
    CKeys keys;
    keys.m_pressed = {CAnimViewer::e_KeyStepBack};
    // A time step of 0 leaves the key as the only cause of a change.
    viewer.Frame(0.0f, keys);
    EXPECT_EQ(viewer.GetFrameOffset(), 3);
    keys.m_held = {CAnimViewer::e_KeyFine};
    // Offset 3 is the last of the four, so a forward step of any size from here has to come out at
    // 0.
    keys.m_pressed = {CAnimViewer::e_KeyStepForward};
    viewer.Frame(0.0f, keys);
    EXPECT_EQ(viewer.GetFrameOffset(), 0);
}

TEST_F(DebugAnimViewer, SpeedStaysWithinZeroToTen)
{
    CTestInstance inst(&m_player);
    CAnimViewer& viewer = GetAnimViewer();
    viewer.Select(&inst);
    CKeys keys;
    keys.m_pressed = {CAnimViewer::e_KeySlower};
    // The key stays in the set, so each pass is one more press. The speed starts at 1.0 and has to
    // stop at 0 instead of going negative.
    for (int i = 0; i < 15; ++i)
        viewer.Frame(0.0f, keys);
    EXPECT_FLOAT_EQ(viewer.GetSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(inst.m_fSpeed, 0.0f);
    keys.m_pressed = {CAnimViewer::e_KeyFaster};
    // From 0, 120 presses reach 10 with any step of 1/12 or more, so the value checked is the
    // upper limit itself.
    for (int i = 0; i < 120; ++i)
        viewer.Frame(0.0f, keys);
    EXPECT_FLOAT_EQ(viewer.GetSpeed(), 10.0f);
    // CTestInstance::SetAnimSpeed does not touch the player, so the viewer must have passed the
    // speed to the player's slot itself.
    EXPECT_FLOAT_EQ(m_player.GetSpeed(0), 10.0f);
}

TEST_F(DebugAnimViewer, ManualTimeWrapsAtBothEnds)
{
    CTestInstance inst(&m_player);
    CAnimViewer& viewer = GetAnimViewer();
    viewer.Select(&inst);
    const float fLength = m_player.GetCurrentAnimLength(0);
    // The times 1.0 and 1.1 used below must lie inside the animation, or they would wrap as well.
    ASSERT_GT(fLength, 1.0f);
    CKeys keys;
    keys.m_pressed = {CAnimViewer::e_KeyManual};
    viewer.Frame(0.0f, keys);
    ASSERT_TRUE(viewer.IsManual());
    // Without this the manual key would count as pressed again in the next frame.
    keys.m_pressed.clear();
    keys.m_held = {CAnimViewer::e_KeyManualBack};
    // 0 - 0.5 falls below 0, and the time restarts at the fixed value 1.0, not at the animation's
    // end.
    viewer.Frame(0.5f, keys); // below 0: 1.0
    EXPECT_FLOAT_EQ(viewer.GetManualTime(), 1.0f);
    EXPECT_NEAR(m_player.GetTime(0), 1.0f, 1e-4f);
    keys.m_held = {CAnimViewer::e_KeyManualForward, CAnimViewer::e_KeyFine};
    // 1.0 + 1.0 * 0.1 = 1.1, since the fine key is held along with the forward key.
    viewer.Frame(1.0f, keys); // a tenth of the frame time
    EXPECT_NEAR(viewer.GetManualTime(), 1.1f, 1e-5f);
    keys.m_held = {CAnimViewer::e_KeyManualForward};
    // 1.1 + fLength is past the end. The time goes to 0 and does not keep the 1.1 left over.
    viewer.Frame(fLength, keys); // past the length: 0
    EXPECT_FLOAT_EQ(viewer.GetManualTime(), 0.0f);
}

TEST_F(DebugAnimViewer, TableRefusesThe129thAndInstancesCycle)
{
    CTestInstance first(&m_player);
    CTestInstance otherPlayer(&m_player, 3); // not a player of the session: passed over
    CTestInstance sessionPlayer(&m_player, 1);
    std::vector<std::unique_ptr<CTestInstance>> fillers;
    EXPECT_EQ(RegisterAnimViewerInstance(&first), 0);
    EXPECT_EQ(RegisterAnimViewerInstance(&otherPlayer), 1);
    EXPECT_EQ(RegisterAnimViewerInstance(&sessionPlayer), 2);

    CAnimViewer& viewer = GetAnimViewer();
    viewer.Select(&first);
    CKeys keys;
    keys.m_pressed = {CAnimViewer::e_KeyNextInstance};
    // From slot 0 the search skips slot 1, whose player 3 the host denies, and stops at slot 2,
    // whose player 1 it accepts. The instance shown is then placed once, at the host's position.
    viewer.Frame(0.0f, keys);
    EXPECT_EQ(viewer.GetShown(), &sessionPlayer);
    EXPECT_EQ(sessionPlayer.m_nPlacements, 1);
    EXPECT_EQ(sessionPlayer.m_vPlaced, SVec3(5, 6, 7));
    viewer.Frame(0.0f, keys); // past the last: the default instance
    EXPECT_EQ(viewer.GetShown(), &first);
    EXPECT_EQ(viewer.GetTablePosition(), 0);

    for (int i = 3; i < kAnimViewerSlots; ++i)
    {
        // The table is given raw pointers; holding each filler by unique_ptr keeps its address
        // fixed while the vector grows.
        fillers.push_back(std::make_unique<CTestInstance>(&m_player));
        EXPECT_EQ(RegisterAnimViewerInstance(fillers.back().get()), i);
    }
    CTestInstance extra(&m_player);
    EXPECT_EQ(RegisterAnimViewerInstance(&extra), -1);
    // The refused instance must not have replaced an entry either.
    for (int i = 0; i < kAnimViewerSlots; ++i)
        EXPECT_NE(GetAnimViewerInstance(i), &extra);

    // An instance that goes is never shown again.
    UnregisterAnimViewerInstance(&first);
    EXPECT_EQ(viewer.GetShown(), nullptr);
    // The slot is emptied and the later entries keep their places; otherwise otherPlayer would
    // stand here.
    EXPECT_EQ(GetAnimViewerInstance(0), nullptr);
    keys.m_pressed.clear();
    // With nothing shown, a frame has to pass without touching an instance.
    viewer.Frame(0.0f, keys);
    for (auto& p : fillers)
        UnregisterAnimViewerInstance(p.get());
}

TEST_F(DebugAnimViewer, RenderInstanceAdaptorPlacesAndRunsItsOwnPlayer)
{
    CMorvaInstance inst;
    CAnimViewerRenderInstance adaptor(&inst, 1);
    EXPECT_EQ(adaptor.GetPlayerIndex(), 1);
    adaptor.PlaceAt({1, 2, 3});
    EXPECT_EQ(inst.m_vPosition, SVec3(1, 2, 3));
    // The instance keeps its position in two fields, and PlaceAt has to write both; index 1 is y.
    EXPECT_FLOAT_EQ(inst.m_aPosition[1], 2.0f);
    ASSERT_NE(adaptor.GetAnimPlayer(), nullptr);
    // A player without anim sets: nothing to show, nothing played.
    CAnimViewer& viewer = GetAnimViewer();
    viewer.Select(&adaptor);
    // With no animation there is no base to add an offset to, and -1 says so.
    EXPECT_EQ(viewer.GetCurrentFrame(), -1);
    viewer.StepBack(1);
    viewer.NextAnimation();
    EXPECT_EQ(viewer.GetFrameOffset(), 0);
    CKeys keys;
    viewer.Frame(1.0f / 30.0f, keys);
    // The adaptor is a local and is gone before TearDown resets the viewer, so the viewer has to
    // let go of it here.
    viewer.Forget(&adaptor);
}
