// Bone position keys, the camera-cut rule, camera bones of skinned instances and 3x4 matrix products.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/camera/BoneSampling.h"
#include "engine/scene/instance/InstancePolygonal.h"

namespace
{
// One bone with one animation of position keys {time, x, y, z}.
struct SKeyedBone
{
    std::vector<float> aKeys;
    SSkinKeyRange range{0, 0};
    SSkinBone bone;
    explicit SKeyedBone(std::vector<float> keys) : aKeys(std::move(keys))
    {
        range.m_nCount = static_cast<int32_t>(aKeys.size() / 4);
        bone.m_nDirectoryCount = 1;
        bone.m_pPositionKeys = &range;
        bone.m_pKeyData = aKeys.data();
        bone.m_nKeyDataWords = static_cast<int32_t>(aKeys.size());
    }
};
}  // namespace

TEST(BoneSampling, InterpolatesClampsAndReportsMissingKeys)
{
    SKeyedBone b({0, 0, 0, 0, 10, 100, 0, 0, 20, 100, 50, 0});
    float p[3];
    struct Case
    {
        float t, x, y;
    } cases[] = {{-5, 0, 0}, {0, 0, 0}, {5, 50, 0}, {10, 100, 0}, {15, 100, 25}, {40, 100, 50}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(SamplePosition(&b.bone, p, 0, c.t), 0);
        EXPECT_NEAR(p[0], c.x, 1e-4f) << c.t;
        EXPECT_NEAR(p[1], c.y, 1e-4f) << c.t;
    }
    EXPECT_EQ(SamplePosition(&b.bone, p, 1, 5), -1);   // no directory entry for animation 1
    EXPECT_EQ(SamplePosition(nullptr, p, 0, 5), -1);
    b.range.m_nCount = 4;  // the directory claims more keys than the data holds
    EXPECT_EQ(SamplePosition(&b.bone, p, 0, 5), -1);
}

TEST(BoneSampling, OneKeyAndLongTracksUseTheSearch)
{
    SKeyedBone one({3, 7, 8, 9});
    float p[3];
    ASSERT_EQ(SamplePosition(&one.bone, p, 0, 100), 0);
    EXPECT_FLOAT_EQ(p[0], 7.0f);
    std::vector<float> keys;
    for (int i = 0; i < 100; ++i)
        keys.insert(keys.end(), {float(i * 2), float(i * 20), 0, 0});
    SKeyedBone track(keys);
    ASSERT_EQ(SamplePosition(&track.bone, p, 0, 137.0f), 0);
    EXPECT_NEAR(p[0], 1370.0f, 1e-3f);
}

TEST(BoneSampling, CameraCutJumpsOnlyForCloseKeysFarApart)
{
    // Keys 10 units apart in time and 300 in space: a cut.
    SKeyedBone cut({0, 0, 0, 0, 10, 300, 0, 0});
    float p[3];
    ASSERT_EQ(SamplePositionNoCut(&cut.bone, p, 0, 4), 0);
    EXPECT_FLOAT_EQ(p[0], 300.0f);
    ASSERT_EQ(SamplePosition(&cut.bone, p, 0, 4), 0);
    EXPECT_FLOAT_EQ(p[0], 120.0f);
    // 30 units apart in time: interpolated.
    SKeyedBone slow({0, 0, 0, 0, 30, 300, 0, 0});
    ASSERT_EQ(SamplePositionNoCut(&slow.bone, p, 0, 15), 0);
    EXPECT_FLOAT_EQ(p[0], 150.0f);
}

TEST(BoneSampling, CameraBoneFollowsTheRootSiblingChain)
{
    SKeyedBone keyed({0, 1, 2, 3});
    SSkinBone bones[3];
    bones[0].m_nNextSibling = 2;
    bones[1] = keyed.bone;
    bones[1].m_nState = 128;
    bones[1].m_nNextSibling = 3;
    bones[2].m_nState = 384;
    bones[2].m_nNextSibling = 1;  // a looped chain must not hang the search
    SSkinData skin;
    skin.m_nBoneCount = 3;
    skin.m_pBones = bones;
    CInstance_Polygonal inst;
    inst.m_pSkin = &skin;
    EXPECT_EQ(inst.FindCameraBone(0, 128), &bones[1]);
    EXPECT_TRUE(inst.HasCameraTrack(0));
    EXPECT_FALSE(inst.HasCameraTrack(1));
    EXPECT_EQ(inst.FindCameraBone(0, 384), nullptr);  // no keys on that bone
    inst.m_pSkin = nullptr;  // the skin belongs to the test
}

TEST(BoneSampling, MatrixProductsApplyTheLeftMatrixFirst)
{
    // A: translate by (1, 0, 0); B: rotate 90 degrees about y (x -> -z) then translate by (0, 5, 0).
    float a[12];
    Matrix34Identity(a);
    a[9] = 1.0f;
    const float b[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 5, 0};
    Matrix34MultiplyInPlace(a, b);
    // The origin goes to (1, 0, 0), then to (0, 5, -1).
    EXPECT_NEAR(a[9], 0.0f, 1e-6f);
    EXPECT_NEAR(a[10], 5.0f, 1e-6f);
    EXPECT_NEAR(a[11], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(a[2], -1.0f);

    float s[12];
    Matrix34Identity(s);
    s[0] = 2.0f;  // scaled first axis
    s[1] = 0.1f;  // skewed
    float id[12];
    Matrix34Identity(id);
    Matrix34MultiplyOrthonormal(s, id);
    for (int c = 0; c < 3; ++c)
    {
        const float len = std::sqrt(s[c] * s[c] + s[3 + c] * s[3 + c] + s[6 + c] * s[6 + c]);
        EXPECT_NEAR(len, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(s[0] * s[1] + s[3] * s[4] + s[6] * s[7], 0.0f, 1e-5f);
}
