// The weapon tracker: the hit spheres and fire bone a weapon mesh's helpers give (at most 32 spheres),
// placed by the weapon's bone matrices each frame.
#include "game/player/weapons/PersoWeaponTracker.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/MeshTable.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class PersoWeaponTracker : public ::testing::Test
{
protected:
    // The engine's main and level arenas, name dictionary and mesh table, made for the test when the process has none.
    void SetUp() override
    {
        m_bOwnArena = MorvaEngine::GetMainArena() == nullptr && MorvaEngine::GetLevelArena() == nullptr;
        if (m_bOwnArena)
        {
            ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        }
        ASSERT_TRUE(InitNameDictionary(16, 1024));
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(16, 4));
    }
    void TearDown() override
    {
        MeshClearRecords();
        MeshReleaseTable();
        if (m_bOwnArena)
            MorvaEngine::DestroyGlobalArenas();
    }

    // A bat: a root bone at x = 10, a blade bone below it at x = 20, nSpheres helpers on the blade (helper
    // k at x = 20 + k, scaled by 2 + k), and the fire bone.
    int32_t MakeBat(int32_t nSpheres)
    {
        m_names = {"SK_Root", "SK_Blade", "SK_Fire"};
        for (int32_t k = 0; k < nSpheres; ++k)
            m_names.push_back("sphere_hit_" + std::to_string(k));
        std::vector<const char*> apNames;
        for (const std::string& s : m_names)
            apNames.push_back(s.c_str());
        std::vector<int32_t> aNodes;
        std::vector<float> aBones;
        const auto add = [&](int32_t nParent, float x, float fScale) {
            aNodes.push_back(int32_t(aNodes.size() / 2));
            aNodes.push_back(nParent);
            const float m[12] = {fScale, 0, 0, x, 0, fScale, 0, 0, 0, 0, fScale, 0};
            aBones.insert(aBones.end(), m, m + 12);
        };
        add(-1, 10.0f, 1.0f);
        add(0, 20.0f, 1.0f);
        add(1, 30.0f, 1.0f);
        for (int32_t k = 0; k < nSpheres; ++k)
            add(1, 20.0f + float(k), 2.0f + float(k));
        const int32_t nCount = int32_t(m_names.size());
        SHierarchyDescription desc{nCount, apNames.data(), nCount, reinterpret_cast<const int32_t(*)[2]>(aNodes.data())};
        SMeshRecordDesc mesh;
        mesh.m_nHierarchy = RegisterHierarchy(desc);
        mesh.m_nBoneCount = nCount;
        mesh.m_pBoneTransforms = aBones.data();
        m_aBones = aBones;
        return mesh.m_nHierarchy >= 0 ? MeshAddRecord(mesh) : -1;
    }

    bool m_bOwnArena = false;
    std::vector<std::string> m_names;
    std::vector<float> m_aBones;
};

TEST_F(PersoWeaponTracker, HelpersBecomeSpheresOnTheirBoneAndFollowIt)
{
    const int32_t nMesh = MakeBat(2);
    ASSERT_GE(nMesh, 0);
    CPersoWeaponTracker tracker;
    tracker.SetWeapon(7, nMesh);
    EXPECT_EQ(tracker.GetItem(), 7);
    ASSERT_EQ(tracker.GetSphereCount(), 2);
    EXPECT_EQ(tracker.GetFireBone(), 2);
    const CPersoWeaponTracker::SHitSphere& tip = tracker.GetSphere(1);
    EXPECT_EQ(tip.nBone, 1);
    EXPECT_FLOAT_EQ(tip.fRadius, 3.0f);
    EXPECT_FLOAT_EQ(tip.vLocal.x, 1.0f) << "one unit along the blade bone";

    SVec3 vPoint;
    EXPECT_FALSE(tracker.GetPointAlong(0.5f, &vPoint)) << "not placed yet";
    // The blade bone moved 100 up: both spheres follow, the point along lies between them.
    std::vector<float> aPose = m_aBones;
    aPose[12 + 7] += 100.0f;
    aPose[24 + 7] += 100.0f;
    ASSERT_TRUE(tracker.UpdateHitSpheres(aPose.data(), int32_t(aPose.size() / 12)));
    EXPECT_FLOAT_EQ(tracker.GetSphere(1).vWorld.x, 21.0f);
    EXPECT_FLOAT_EQ(tracker.GetSphere(1).vWorld.y, 100.0f);
    ASSERT_TRUE(tracker.GetPointAlong(0.5f, &vPoint));
    EXPECT_FLOAT_EQ(vPoint.x, 20.5f);
    // The muzzle: the fire bone's position last, its Z axis (the barrel) first, whatever way the bone turns.
    float afFire[12];
    tracker.GetFireMatrix(afFire);
    EXPECT_FLOAT_EQ(afFire[9], 30.0f);
    EXPECT_FLOAT_EQ(afFire[10], 100.0f);
    EXPECT_FLOAT_EQ(afFire[11], 0.0f);
    float* pFire = aPose.data() + 24;
    const float aTurned[12] = {0, 0, 1, 30, 0, 1, 0, 50, -1, 0, 0, 7}; // the bone's Z axis along world +X
    std::copy(aTurned, aTurned + 12, pFire);
    ASSERT_TRUE(tracker.UpdateHitSpheres(aPose.data(), int32_t(aPose.size() / 12)));
    tracker.GetFireMatrix(afFire);
    const float aMuzzle[12] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 30, 50, 7};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(afFire[i], aMuzzle[i]) << "muzzle float " << i;
    EXPECT_FALSE(tracker.UpdateHitSpheres(aPose.data(), 1)) << "bones beyond the matrices";
}

TEST_F(PersoWeaponTracker, AMeshWithFortySpheresKeepsTheFirstThirtyTwo)
{
    const int32_t nMesh = MakeBat(40);
    ASSERT_GE(nMesh, 0);
    CPersoWeaponTracker tracker;
    const std::string log = testsupport::CaptureLog([&] { tracker.SetWeapon(1, nMesh); });
    EXPECT_EQ(tracker.GetSphereCount(), CPersoWeaponTracker::kMaxSpheres);
    EXPECT_FLOAT_EQ(tracker.GetSphere(31).fRadius, 33.0f);
    const size_t nAt = log.find("more than 32 hit spheres");
    EXPECT_NE(nAt, std::string::npos) << log;
    EXPECT_EQ(log.find("more than 32 hit spheres", nAt + 1), std::string::npos) << "reported once for the mesh";
    tracker.SetWeapon(-1, -1);
    EXPECT_EQ(tracker.GetSphereCount(), 0);
    EXPECT_EQ(tracker.GetFireBone(), -1);
}
} // namespace
