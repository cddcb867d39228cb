// Animation player: rows, queues, fades, cross-fades, pose matrices and custom keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "AnimTestData.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimRegistry.h"

using namespace AnimTest;

namespace
{
// Animations of the test store: 0 "walk" 1 s, 1 "short" 0.5 s, 2 "tiny" 0.1 s, 3 "keys" 1 s with keys.
enum
{
    e_Walk = 0,
    e_Short = 1,
    e_Tiny = 2,
    e_Keys = 3,
};

struct CRecordingOwner : CAnimPlayerOwner
{
    std::vector<std::pair<float, int32_t>> m_aKeys;  // time, row
    std::vector<std::vector<int32_t>> m_aChanges;     // row, previous, new
    void OnCustomKey(const SAnimCustomKey& key, int32_t nRow) override { m_aKeys.push_back({key.m_fTime, nRow}); }
    void OnAnimChange(bool& bPlayer, bool& bRow, float& fDuration, int32_t nPrev, int32_t nNew, int32_t nRow) override
    {
        m_aChanges.push_back({nRow, nPrev, nNew});
        CAnimPlayerOwner::OnAnimChange(bPlayer, bRow, fDuration, nPrev, nNew, nRow);
    }
};

class AnimPlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitEngine());
        CreateColladaFileManager();
        SetAnimEngineTime(100.0f);
        m_path = ::testing::TempDir() + "anim_player_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".anim";
        SAnimStoreAnim keys = MovingAnim({"hip", "spine"}, 11);
        keys.m_aCustomKeys = {{0.0f, 1, {'0', 0}}, {0.2f, 2, {'2', 0}}, {0.5f, 3, {'5', 0}}, {0.9f, 4, {'9', 0}}};
        ASSERT_TRUE(WriteAnimStoreFile(m_path.c_str(), {MovingAnim({"hip", "spine"}, 11), MovingAnim({"hip"}, 6),
                                                        MovingAnim({"spine"}, 2), keys}));
        m_skeleton = std::make_unique<CSkeleton>(std::vector<std::string>{"hip", "spine"});
        m_owner.m_pSkeleton = &m_skeleton->m_skeleton;
        m_player.SetOwner(&m_owner);
        m_player.Create(4, 4);
        m_player.AddAnimationFile(m_path.c_str(), 0);
    }
    void TearDown() override
    {
        DestroyColladaFileManager();
        std::remove(m_path.c_str());
        RestoreEngine();
    }
    void Advance(float dt)
    {
        SetAnimEngineTime(GetAnimEngineTime() + dt);
        m_player.UpdateRows();
    }

    std::string m_path;
    std::unique_ptr<CSkeleton> m_skeleton;
    CRecordingOwner m_owner;
    CAnimPlayer m_player;
};
}  // namespace

TEST_F(AnimPlayerFixture, NonLoopingRowOneFallsIdleAndRowZeroHoldsTheLastFrame)
{
    ASSERT_FLOAT_EQ(m_player.GetAnimLength(e_Walk), 1.0f);
    m_player.Play(e_Walk, 1.0f, 0, 0, 1.0f);
    m_player.Play(e_Walk, 1.0f, 1, 0, 1.0f);
    Advance(0.5f);
    EXPECT_NEAR(m_player.GetTime(1), 0.5f, 1e-4f);
    EXPECT_GT(m_player.GetRowOutput(1)->m_fWeight, 0.0f);
    Advance(0.75f);
    EXPECT_EQ(m_player.GetRowOutput(1)->m_fWeight, 0.0f);
    EXPECT_EQ(m_player.GetCurrentAnim(1), -1);
    EXPECT_EQ(m_player.GetCurrentAnim(0), e_Walk);
    EXPECT_NEAR(m_player.GetTime(0), 1.0f - 0.001f, 1e-5f);
    EXPECT_EQ(m_player.GetSpeed(0), 0.0f);
    EXPECT_GT(m_player.GetRowOutput(0)->m_fWeight, 0.0f);
    Advance(5.0f);  // still held
    EXPECT_NEAR(m_player.GetTime(0), 1.0f - 0.001f, 1e-5f);

    // Played backwards, row 0 holds the first frame.
    m_player.Play(e_Short, -1.0f, 0, 0, 1.0f);
    Advance(0.2f);
    EXPECT_NEAR(m_player.GetTime(0), 0.3f, 1e-4f);
    Advance(1.0f);
    EXPECT_NEAR(m_player.GetTime(0), 0.0f, 1e-4f);
}

TEST_F(AnimPlayerFixture, LoopWrapsAndQueuedAnimationsFollow)
{
    m_player.PlayLoop(e_Walk, 1.0f, 1, 0, 1.0f);
    Advance(3.25f);
    EXPECT_NEAR(m_player.GetTime(1), 0.25f, 1e-3f);
    EXPECT_EQ(m_player.GetCurrentAnim(1), e_Walk);

    m_player.Play(e_Short, 2.0f, 2, 0, 1.0f);
    m_player.QueueAnim(e_Walk, 1.0f, 2, 0, 1.0f);
    EXPECT_EQ(m_player.GetNextAnim(2), e_Walk);
    Advance(0.3f);  // 0.6 s of "short" at speed 2: 0.1 s into "walk"
    EXPECT_EQ(m_player.GetCurrentAnim(2), e_Walk);
    EXPECT_NEAR(m_player.GetTime(2), 0.1f, 1e-3f);
    ASSERT_FALSE(m_owner.m_aChanges.empty());
    EXPECT_EQ(m_owner.m_aChanges.back(), (std::vector<int32_t>{2, e_Short, e_Walk}));
}

TEST_F(AnimPlayerFixture, PlayAndQueueRules)
{
    m_player.Play(e_Walk, 1.0f, 1, 0, 1.0f);
    Advance(0.4f);
    // Playing what already plays does nothing, unless the restart flag is set; PlayLoop never restarts.
    m_player.Play(e_Walk, 1.0f, 1, 0, 1.0f);
    EXPECT_NEAR(m_player.GetTime(1), 0.4f, 1e-4f);
    m_player.SetRestartFlag(true);
    m_player.PlayLoop(e_Walk, 1.0f, 1, 0, 1.0f);
    EXPECT_NEAR(m_player.GetTime(1), 0.4f, 1e-4f);
    m_player.Play(e_Walk, 1.0f, 1, 0, 1.0f);
    EXPECT_NEAR(m_player.GetTime(1), 0.0f, 1e-4f);

    // A full ring drops the queued animation.
    for (int i = 0; i < 3; ++i)
        m_player.QueueAnim(e_Short, 1.0f, 1, 0, 1.0f);
    m_player.QueueAnim(e_Tiny, 1.0f, 1, 0, 1.0f);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(m_player.GetRow(1)->m_pSlots[k].m_nAnim, e_Short);
    m_player.ClearQueue(1);
    EXPECT_EQ(m_player.GetNextAnim(1), -1);
    EXPECT_EQ(m_player.GetCurrentAnim(1), e_Walk);

    // A queue onto an idle row lands in the current slot and plays on the row's clock.
    m_player.StopRow(3);
    m_player.QueueAnimLoop(e_Short, 1.0f, 3, 0, 0.5f);
    EXPECT_EQ(m_player.GetCurrentAnim(3), e_Short);
    EXPECT_TRUE(m_player.GetCurrentSlot(3)->m_bLoop);
    EXPECT_EQ(m_player.GetCurrentWeight(3), 0.5f);

    // Out-of-range rows and indexes answer as empty rows.
    m_player.Play(e_Walk, 1.0f, 17, 0, 1.0f);
    EXPECT_EQ(m_player.GetCurrentAnim(-1), -1);
    EXPECT_EQ(m_player.GetTime(4), 0.0f);
    EXPECT_EQ(m_player.GetAnimLength(99), 0.0f);
}

TEST_F(AnimPlayerFixture, TransitionsInOneUpdateStopAtOneHundred)
{
    CAnimPlayer player;
    player.SetOwner(&m_owner);
    player.Create(2, 128);
    player.ShareAnimSets(&m_player);
    player.Play(e_Tiny, 1.0f, 1, 0, 1.0f);
    for (int i = 0; i < 120; ++i)
        player.QueueAnim(e_Tiny, 1.0f, 1, 0, 1.0f);
    SetAnimEngineTime(GetAnimEngineTime() + 50.0f);
    player.UpdateRows();
    EXPECT_EQ(player.GetRow(1)->m_nCurrentSlot, 100);
    EXPECT_EQ(player.GetCurrentAnim(1), e_Tiny);
}

TEST_F(AnimPlayerFixture, FadeFactorsAreEased)
{
    struct Case
    {
        float fSpeed, t, weight;
    } cases[] = {
        {1.0f, 0.05f, 0.125f},  // fade-in 0.2 s: g 0.25, eased 0.125
        {1.0f, 0.1f, 0.5f},
        {1.0f, 0.5f, 1.0f},
        {1.0f, 0.95f, 0.125f},  // fade-out 0.2 s: g 0.25
        {2.0f, 0.2f, 0.5f},     // at speed 2 the fade-in lasts 0.4 s of animation time
    };
    for (const Case& c : cases)
    {
        m_player.Play(e_Walk, c.fSpeed, 1, 0, 0.8f);
        m_player.SetFadeTimes(1, 0.2f, 0.2f);
        Advance(c.t / c.fSpeed);
        EXPECT_NEAR(m_player.GetRowOutput(1)->m_fWeight, 0.8f * c.weight, 1e-4f) << c.fSpeed << " " << c.t;
        m_player.StopRow(1);
    }
}

TEST_F(AnimPlayerFixture, CustomKeysFireOncePerPassAndWrapTailFirst)
{
    m_player.PlayLoop(e_Keys, 1.0f, 1, 0, 1.0f);
    Advance(0.05f);
    m_player.FireCustomKeys();  // new animation at t < 0.1: keys in [0, t)
    ASSERT_EQ(m_owner.m_aKeys.size(), 1u);
    EXPECT_EQ(m_owner.m_aKeys[0], (std::pair<float, int32_t>{0.0f, 1}));
    Advance(0.5f);  // t = 0.55
    m_player.FireCustomKeys();
    ASSERT_EQ(m_owner.m_aKeys.size(), 3u);
    EXPECT_EQ(m_owner.m_aKeys[2].first, 0.5f);
    Advance(0.7f);  // wraps to 0.25: 0.9 first, then 0.0 and 0.2
    m_player.FireCustomKeys();
    ASSERT_EQ(m_owner.m_aKeys.size(), 6u);
    EXPECT_EQ(GetAnimCustomKeyReceiver(), nullptr);  // the owner received this call's keys only
    EXPECT_EQ(m_owner.m_aKeys[3].first, 0.9f);
    EXPECT_EQ(m_owner.m_aKeys[4].first, 0.0f);
    EXPECT_EQ(m_owner.m_aKeys[5].first, 0.2f);

    // At speed 0 nothing fires but the position is recorded.
    m_player.SetSpeed(0.0f, 1);
    m_player.SetTime(0.6f, 1);
    m_player.UpdateRows();
    m_player.FireCustomKeys();
    EXPECT_EQ(m_owner.m_aKeys.size(), 6u);
    EXPECT_NEAR(m_player.GetRow(1)->m_fLastKeyTime, 0.6f, 1e-5f);
}

TEST_F(AnimPlayerFixture, PoseMatricesAndPlayerCrossFade)
{
    m_owner.m_aPosition[1] = 10.0f;
    m_player.InitPoseBlend();
    m_player.Play(e_Walk, 1.0f, 0, 0, 1.0f);
    Advance(0.5f);
    m_player.BuildPose();
    ASSERT_NE(m_owner.m_pBoneMatrices, nullptr);
    // hip at x = 5 (key 5), spine at x = 105 under it; rows of four, translation in column 3.
    EXPECT_NEAR(m_owner.m_pBoneMatrices[3], 5.0f, 1e-4f);
    EXPECT_NEAR(m_owner.m_pBoneMatrices[7], 10.0f, 1e-4f);
    EXPECT_NEAR(m_owner.m_pBoneMatrices[12 + 3], 110.0f, 1e-4f);
    EXPECT_NEAR(m_owner.m_pSkinMatrices[12 + 3], 110.0f, 1e-4f);

    // Switching row 0 starts the owner's 0.2 s player cross-fade from the pose shown.
    m_player.Play(e_Short, 1.0f, 0, 0, 1.0f);
    Advance(0.1f);  // "short" at 0.1 s: hip x = 1; halfway from 5
    m_player.BuildPose();
    EXPECT_NEAR(m_owner.m_pBoneMatrices[3], 3.0f, 1e-4f);
    Advance(0.2f);
    m_player.BuildPose();
    EXPECT_NEAR(m_owner.m_pBoneMatrices[3], 3.0f * 1.0f, 1e-4f);  // 0.3 s into "short": x = 3, fade over
}

TEST_F(AnimPlayerFixture, LayeredRowBlendsOnItsSubtree)
{
    m_player.Play(e_Walk, 1.0f, 0, 0, 1.0f);
    m_player.Play(e_Short, 1.0f, 1, 1, 0.5f);  // drives "spine" only, half weight
    Advance(0.2f);
    m_player.BuildPose();
    // hip from row 0 only: x = 2; spine: walk 102 blended halfway with short's rest (no "spine" node).
    EXPECT_NEAR(m_owner.m_pBoneMatrices[3], 2.0f, 1e-4f);
    const float fSpine = 0.5f * 102.0f + 0.5f * -1.0f;
    EXPECT_NEAR(m_owner.m_pBoneMatrices[12 + 3], 2.0f + fSpine, 1e-4f);
}

TEST_F(AnimPlayerFixture, WithoutSetsTheRestPoseIsPlacedAndRootPointComesFromBounds)
{
    CAnimPlayer player;
    CRecordingOwner owner;
    owner.m_pSkeleton = &m_skeleton->m_skeleton;
    owner.m_aPosition[0] = 3.0f;
    owner.m_aBoundsCentre[1] = 1.0f;
    owner.m_fBoundsRadius = 2.0f;
    owner.m_fScaleFactor = 1.5f;
    player.SetOwner(&owner);
    player.Create(0, 0);
    EXPECT_EQ(player.GetRowCount(), 8);
    EXPECT_EQ(player.GetSlotCount(), 4);
    player.UpdateRows();
    player.BuildPose();
    ASSERT_NE(owner.m_pBoneMatrices, nullptr);
    EXPECT_FLOAT_EQ(owner.m_pBoneMatrices[3], 3.0f - 1.0f);  // rest x = -1, placed at x = 3
    EXPECT_FLOAT_EQ(owner.m_pSkinMatrices[3], 3.0f);
    // The spine's rest is relative to its parent, the hip: (-1, -2, -3) twice, placed at x = 3.
    EXPECT_FLOAT_EQ(owner.m_pBoneMatrices[12 + 3], 3.0f - 2.0f);
    EXPECT_FLOAT_EQ(owner.m_pBoneMatrices[12 + 7], -4.0f);
    EXPECT_FLOAT_EQ(owner.m_pBoneMatrices[12 + 11], -6.0f);
    EXPECT_FLOAT_EQ(owner.m_pSkinMatrices[12 + 3], 3.0f) << "the mesh stands at rest where it is placed";
    float point[4], value = 0.0f;
    ASSERT_TRUE(player.GetRootKey(point, &value));
    EXPECT_FLOAT_EQ(point[0], 3.0f);
    EXPECT_FLOAT_EQ(point[1], 1.0f);
    EXPECT_FLOAT_EQ(point[3], 1.0f);
    EXPECT_FLOAT_EQ(value, 3.0f);

    // A set that holds the animation but has no root keys: false.
    m_player.Play(e_Walk, 1.0f, 0, 0, 1.0f);
    EXPECT_FALSE(m_player.GetRootKey(point, &value));
}

TEST_F(AnimPlayerFixture, SetsResolveByBaseAndAreSharedByPath)
{
    m_player.ClearAnimSets();
    CAnimPlayer player;
    player.InitAnimSets(3);
    player.AddAnimationFile(m_path.c_str(), 0);
    player.AddAnimationFile(m_path.c_str(), 100);
    int32_t nBase = -5;
    const AnimSet* pSet = player.FindAnimSet(102, &nBase);
    EXPECT_EQ(nBase, 100);
    EXPECT_EQ(pSet, player.FindAnimSet(2, &nBase));  // one set, read once
    EXPECT_EQ(nBase, 0);
    EXPECT_EQ(player.FindAnimSet(4, &nBase), nullptr);
    EXPECT_EQ(player.FindAnimSet(99, &nBase), nullptr);
    EXPECT_EQ(nBase, 0);
    EXPECT_FLOAT_EQ(player.GetAnimLength(101), 0.5f);
    EXPECT_EQ(GetColladaFileManager()->GetCount(), 1);
}

TEST_F(AnimPlayerFixture, FullArenaGivesEmptyRowsEverywhere)
{
    MorvaEngine::CreateMainArena(64);  // too small for any table
    CAnimPlayer player;
    player.SetOwner(&m_owner);
    player.Create(4, 4);
    player.InitPoseBlend();
    player.ShareAnimSets(&m_player);
    player.Play(e_Walk, 1.0f, 0, 0, 1.0f);
    player.QueueAnim(e_Walk, 1.0f, 0, 0, 1.0f);
    player.SetSpeed(2.0f, 0);
    player.SetTime(0.5f, 0);
    player.SetRowWeight(0.5f, 0, true);
    player.Reset();
    player.UpdateRows();
    player.BuildPose();
    player.FireCustomKeys();
    EXPECT_EQ(player.GetRowCount(), 0);
    EXPECT_EQ(player.GetCurrentAnim(0), -1);
    EXPECT_EQ(player.GetNextAnim(0), -1);
    EXPECT_EQ(player.GetTime(0), 0.0f);
    EXPECT_EQ(player.GetCurrentSlot(0), nullptr);
    EXPECT_EQ(player.GetRowOutput(0), nullptr);
}

TEST_F(AnimPlayerFixture, BoundsCarryTheMeshSphereByEveryNodeOfThePose)
{
    CAnimPlayer player;
    CRecordingOwner owner;
    float c[3] = {-7, -7, -7}, r = -7.0f;
    EXPECT_FALSE(player.GetBounds(c, &r));  // no owner
    owner.m_pSkeleton = &m_skeleton->m_skeleton;
    owner.m_aPosition[0] = 3.0f;
    owner.m_aBoundsCentre[1] = 1.0f;
    owner.m_fBoundsRadius = 2.0f;
    owner.m_fScaleFactor = 1.5f;
    player.SetOwner(&owner);
    player.Create(0, 0);
    EXPECT_FALSE(player.GetBounds(c, &r));  // no pose yet
    EXPECT_EQ(-7.0f, r);

    // Rest pose: every skinning matrix is the placement.
    player.BuildPose();
    ASSERT_TRUE(player.GetBounds(c, &r));
    EXPECT_FLOAT_EQ(3.0f, c[0]);
    EXPECT_FLOAT_EQ(1.0f, c[1]);
    EXPECT_FLOAT_EQ(3.0f, r);  // 2 x the scale factor

    // Nodes apart and one scaled: one sphere holds the mesh sphere under each of them.
    float aSkin[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,   // identity
                       2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 0}; // scale 2, x + 10
    float* pOwn = owner.m_pSkinMatrices;
    owner.m_pSkinMatrices = aSkin;
    owner.m_fScaleFactor = 1.0f;
    ASSERT_TRUE(player.GetBounds(c, &r));
    // Spheres (0, 1, 0) r 2 and (10, 2, 0) r 4: the box x -2..14, y -2..6, z -4..4 gives the centre; the
    // farther sphere gives the radius.
    EXPECT_FLOAT_EQ(6.0f, c[0]);
    EXPECT_FLOAT_EQ(2.0f, c[1]);
    EXPECT_FLOAT_EQ(0.0f, c[2]);
    EXPECT_NEAR(std::sqrt(37.0f) + 2.0f, r, 1e-5f);
    owner.m_pSkinMatrices = pOwn;
}
