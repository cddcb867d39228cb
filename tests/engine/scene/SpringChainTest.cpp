/*
 * Exercises the spring chains that move bones with simulated nodes: sub-stepping, pinning, length
 * limits, capsule collision, stiffness, following the instance and writing back to bones. A fake
 * owner supplies bone matrices and a position and records each bone written. The fixture builds
 * chains whose nodes point at its own tuning values, which start at zero, so a test switches on
 * just the force it examines. Tests then place nodes or bones by hand, call Step and compare
 * positions.
 */
#include "engine/scene/SpringChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One object plays both owner roles, for chains and for colliders. Bones lie in one flat array,
// twelve floats each, as three rows of four with the translation in elements 3, 7 and 11.
class CFakeOwner : public ISpringChainOwner, public ISpringColliderOwner
{
public:
    explicit CFakeOwner(int nBones) : m_aBones(static_cast<size_t>(nBones) * 12, 0.0f)
    {
        // Bones start unrotated and 10 apart down the Y axis, so bone 2 stands at (0, -20, 0).
        for (int b = 0; b < nBones; ++b)
        {
            float* m = &m_aBones[static_cast<size_t>(b) * 12];
            m[0] = m[5] = m[10] = 1.0f;
            SetTranslation(b, SVec3(0.0f, -10.0f * float(b), 0.0f));
        }
    }
    void SetTranslation(int b, const SVec3& t)
    {
        float* m = &m_aBones[static_cast<size_t>(b) * 12];
        m[3] = t.x;
        m[7] = t.y;
        m[11] = t.z;
    }
    SVec3 GetSpringPosition() const override { return m_vPosition; }
    const float* GetSpringBoneMatrix(int32_t nBone) const override
    {
        // An index outside the array gives null; with 8 bones, 0 to 7 are valid.
        return nBone >= 0 && size_t(nBone) * 12 < m_aBones.size() ? &m_aBones[size_t(nBone) * 12] : nullptr;
    }
    void SetBoneMatrix(int32_t nBone, const float* pMatrix12) override
    {
        // The order of writes is kept too, and the copy below changes what later reads of this
        // bone return.
        m_aWritten.push_back(nBone);
        std::copy(pMatrix12, pMatrix12 + 12, &m_aBones[size_t(nBone) * 12]);
    }
    uint32_t GetRenderItemFrame() const override { return m_nFrame; }
    const float* GetSkinningMatrixAt(int32_t nByteOffset) const override
    {
        return nByteOffset == 0 ? m_aSkin : nullptr;
    }

    SVec3 m_vPosition;
    std::vector<float> m_aBones;
    std::vector<int32_t> m_aWritten;
    uint32_t m_nFrame = 1;
    float m_aSkin[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

class SpringChainTest : public ::testing::Test
{
protected:
    // Node i is tied to bone i, so a chain needs no more nodes than the owner has bones. The
    // tuning values are held by pointer: changing a fixture member later affects chains already
    // built.
    SSpringChain* MakeChain(int nNodes, float fRadius, float fLength)
    {
        SSpringChain* pChain = m_set.AddChain(&m_owner, nNodes);
        for (int i = 0; i < nNodes; ++i)
        {
            SSpringNode& node = pChain->m_aNodes[size_t(i)];
            node.m_nBone = i;
            node.m_fRadius = i == 0 ? 0.0f : fRadius; // the root pinned
            node.m_fLength = fLength;
            node.m_pGravity = &m_fGravity;
            node.m_pStiffness = &m_fStiffness;
            node.m_pFollowXZ = &m_fFollowXZ;
            node.m_pFollowY = &m_fFollowY;
        }
        // Reset comes after the loop because it puts the nodes on the bones assigned there.
        pChain->Reset();
        return pChain;
    }

    // Declared before the set so that it is destroyed after the chains that point to it.
    CFakeOwner m_owner{8};
    CSpringChainSet m_set;
    float m_fGravity = 0.0f;
    float m_fStiffness = 0.0f;
    float m_fFollowXZ = 0.0f;
    float m_fFollowY = 0.0f;
};
} // namespace

TEST_F(SpringChainTest, SubStepsOfAtMostOneSixtieth)
{
    SSpringChain* pChain = MakeChain(3, 1.0f, 10.0f);
    // Step returns the number of sub-steps: 0.05 s at 1/60 s each makes 3. The line below shows
    // that the chain stores the whole time, not the sub-step's.
    EXPECT_EQ(pChain->Step(0.05f, false), 3);
    EXPECT_EQ(pChain->m_fTimeStep, 0.05f);
    EXPECT_EQ(pChain->Step(0.016666668f, false), 1);
    EXPECT_EQ(pChain->Step(0.0f, false), 0);
    EXPECT_EQ(pChain->Step(-1.0f, false), 0);
}

TEST_F(SpringChainTest, PinnedNodesFollowTheirBonesExactly)
{
    // Radius 0 pins all four nodes, and a length of 100 keeps the segment limit out of play, as
    // the bones are set about 2.2 apart.
    SSpringChain* pChain = MakeChain(4, 0.0f, 100.0f);
    for (int b = 0; b < 4; ++b)
        m_owner.SetTranslation(b, SVec3(float(b), 2.0f * float(b), -3.0f));
    pChain->m_bApplyToBones = false;
    pChain->Step(0.05f, false);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(pChain->m_aNodes[size_t(b)].m_vPosition, SVec3(float(b), 2.0f * float(b), -3.0f)) << b;
    EXPECT_TRUE(m_owner.m_aWritten.empty());
}

TEST_F(SpringChainTest, DistanceConstraintPullsBackButNeverPushesApart)
{
    SSpringChain* pChain = MakeChain(3, 1.0f, 10.0f);
    // Gravity and stiffness are zero here, so just the length limit acts: node 1 is drawn in from
    // 15 to 10 and ends at (0, -10, 0).
    pChain->m_aNodes[1].m_vPosition = SVec3(0.0f, -15.0f, 0.0f); // drifted 15 from the root
    pChain->m_aNodes[2].m_vPosition = SVec3(0.0f, -15.0f, 4.0f); // 4 from node 1
    pChain->m_bApplyToBones = false;
    pChain->Step(0.01f, false);
    EXPECT_NEAR(Length(pChain->m_aNodes[1].m_vPosition - pChain->m_aNodes[0].m_vPosition), 10.0f, 1e-4f);
    // Node 2 ends 6.4 from node 1's new place, within its length: it stays where it was.
    EXPECT_NEAR(pChain->m_aNodes[2].m_vPosition.y, -15.0f, 1e-3f);
    EXPECT_NEAR(pChain->m_aNodes[2].m_vPosition.z, 4.0f, 1e-3f);
    // Under gravity over many frames the chain stays within its segment lengths.
    m_fGravity = 980.0f;
    // Thirty steps of three sub-steps each, 90 in all, give any stretching time to build up.
    for (int f = 0; f < 30; ++f)
        pChain->Step(0.05f, false);
    for (int i = 1; i < 3; ++i)
        EXPECT_LE(Length(pChain->m_aNodes[size_t(i)].m_vPosition - pChain->m_aNodes[size_t(i) - 1].m_vPosition),
                  10.0f + 1e-3f);
    for (const SSpringNode& node : pChain->m_aNodes)
        EXPECT_EQ(node.m_vVelocity, SVec3()); // every sub-step ends at rest
}

TEST_F(SpringChainTest, CapsulePushesOutByNinetyFivePercentOfTheOverlap)
{
    SSpringCapsule capsule;
    capsule.m_vBindA = SVec3(0.0f, 0.0f, 0.0f);
    capsule.m_vBindB = SVec3(0.0f, 0.0f, 300.0f); // samples 100 apart: only the first is in reach
    capsule.m_fRadius = 2.0f;
    SSpringCollider collider;
    collider.m_nType = SSpringCollider::e_Capsule;
    collider.m_pOwner = &m_owner;
    collider.m_pShape = &capsule;
    m_owner.m_aSkin[3] = 5.0f; // world ends moved by x + 5
    // Node radius 1 plus the margin 1: R = 4; the point 3.5 from the first sample.
    const SVec3 out = collider.Resolve(SVec3(5.0f, 3.5f, 0.0f), 2.0f);
    // The overlap is 4 - 3.5 = 0.5, and 95 percent of it, 0.475, moves the point to y = 3.975.
    EXPECT_NEAR(out.y, 3.5f + 0.95f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_EQ(collider.m_nUpdateFrame, 1u);
    // Another type, or a point at the sample itself, is left where it is.
    EXPECT_EQ(collider.Resolve(SVec3(5.0f, 0.0f, 0.0f), 2.0f), SVec3(5.0f, 0.0f, 0.0f));
    collider.m_nType = 2;
    // At distance 1 this point is well inside the reach of 4, so only the type keeps it in place.
    EXPECT_EQ(collider.Resolve(SVec3(5.0f, 1.0f, 0.0f), 2.0f), SVec3(5.0f, 1.0f, 0.0f));
}

TEST_F(SpringChainTest, StiffnessOfExactlyPointOnePullsNothing)
{
    for (float fStiffness : {0.1f, 0.5f})
    {
        // A fresh set for each value keeps one pass from affecting the next, and it is destroyed
        // before the loop variable its node points to.
        CSpringChainSet set;
        SSpringChain* pChain = set.AddChain(&m_owner, 2);
        SSpringNode& node = pChain->m_aNodes[1];
        node.m_nBone = 1; // bone at (0, -10, 0)
        node.m_fRadius = 1.0f;
        // The node is about 22 from the root, so a length of 1000 leaves stiffness as the one pull
        // on it.
        node.m_fLength = 1000.0f;
        node.m_pStiffness = &fStiffness;
        node.m_vPosition = SVec3(20.0f, -10.0f, 0.0f);
        pChain->m_bApplyToBones = false;
        pChain->Step(0.01f, false);
        if (fStiffness == 0.1f)
            EXPECT_EQ(node.m_vPosition.x, 20.0f);
        else
            EXPECT_LT(node.m_vPosition.x, 20.0f);
    }
}

TEST_F(SpringChainTest, FollowsTheInstanceAndResetsToTheBones)
{
    SSpringChain* pChain = MakeChain(2, 1.0f, 1000.0f);
    m_fFollowXZ = 0.5f;
    m_fFollowY = 0.25f;
    const SVec3 vStart = pChain->m_aNodes[1].m_vPosition;
    m_owner.m_vPosition = SVec3(10.0f, 4.0f, -8.0f);
    pChain->m_bApplyToBones = false;
    // A step of zero time runs no sub-step but still applies the follow: the move (10, 4, -8)
    // times 0.5 in X and Z and 0.25 in Y gives (5, 1, -4).
    pChain->Step(0.0f, false);
    EXPECT_EQ(pChain->m_aNodes[1].m_vPosition, vStart + SVec3(5.0f, 1.0f, -4.0f));
    EXPECT_EQ(pChain->m_vLastInstancePosition, m_owner.m_vPosition);

    pChain->m_aNodes[1].m_vVelocity = SVec3(1, 2, 3);
    // Without the reset this move of (90, -4, 8) would shift node 1 by (45, -1, 4).
    m_owner.m_vPosition = SVec3(100.0f, 0.0f, 0.0f);
    pChain->Step(0.0f, true); // reset: nodes on their bones, no jump from the instance's move
    EXPECT_EQ(pChain->m_aNodes[1].m_vPosition, SVec3(0.0f, -10.0f, 0.0f));
    EXPECT_EQ(pChain->m_aNodes[1].m_vVelocity, SVec3());
}

TEST_F(SpringChainTest, BonesAimAtTheNextNode)
{
    SSpringChain* pChain = MakeChain(3, 1.0f, 100.0f);
    // Pinning nodes 1 and 2 keeps them exactly on their bones, so the direction the first bone
    // must take is known.
    pChain->m_aNodes[1].m_fRadius = 0.0f;
    pChain->m_aNodes[2].m_fRadius = 0.0f;
    m_owner.SetTranslation(1, SVec3(10.0f, 0.0f, 0.0f)); // node 0 -> node 1 along +x
    pChain->Step(0.01f, false);
    ASSERT_EQ(m_owner.m_aWritten, (std::vector<int32_t>{0, 1})); // the last node's bone is not written
    const float* m = m_owner.GetSpringBoneMatrix(0);
    EXPECT_NEAR(m[0], 1.0f, 1e-6f); // X axis column
    EXPECT_NEAR(m[4], 0.0f, 1e-6f);
    EXPECT_NEAR(m[8], 0.0f, 1e-6f);
    // Y = Z_old x X = (0, 0, 1) x (1, 0, 0) = (0, 1, 0); Z = X x Y = (0, 0, 1).
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m[10], 1.0f, 1e-6f);
    EXPECT_EQ(m[3], 0.0f);
}

TEST_F(SpringChainTest, ChainsOverTheStepArraysAreRefused)
{
    EXPECT_EQ(m_set.AddChain(&m_owner, SSpringChain::kMaxNodes + 1), nullptr);
    EXPECT_EQ(m_set.AddChain(&m_owner, -1), nullptr);
    // The limit itself is accepted; the two refused calls above add nothing, so this chain gets
    // index 0 and the final count is 1 + 20 = 21.
    EXPECT_NE(m_set.AddChain(&m_owner, SSpringChain::kMaxNodes), nullptr);
    SSpringChain* pFirst = m_set.GetChain(0);
    // Enough additions to make the set grow, since callers keep the pointer that AddChain
    // returned.
    for (int i = 0; i < 20; ++i)
        m_set.AddChain(&m_owner, 1);
    EXPECT_EQ(m_set.GetChain(0), pFirst); // addresses stay valid
    EXPECT_EQ(m_set.GetChainCount(), 21);
}
