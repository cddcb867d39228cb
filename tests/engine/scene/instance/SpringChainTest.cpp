/*
 * Steps spring chains by hand and checks where their nodes end up, which bones are written and how
 * colliders push. A fake owner supplies the instance position, bone matrices, frame number and
 * skinning matrix, and the fixture builds chains whose nodes point at its own tuning values, so a
 * test can change gravity or follow shares between steps. The first tests pin down single rules
 * with numbers worked by hand. The last one runs Step beside a simple reference loop for eight
 * frames per case and compares the nodes after each frame, so a difference in one frame carries
 * into the next.
 */
#include "engine/scene/instance/SpringChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Plays both owner roles over one flat array of 12 floats per bone, a 3x4 matrix stored row by row
// with the translation in elements 3, 7 and 11. At the start the bones hang straight down, 10
// apart, without rotation: bone 2 stands at (0, -20, 0).
class CFakeOwner : public ISpringChainOwner, public ISpringColliderOwner
{
public:
    explicit CFakeOwner(int nBones) : m_aBones(static_cast<size_t>(nBones) * 12, 0.0f)
    {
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
    // An index below zero or past the last bone gives null, which is how a test plays a bone the
    // instance lacks.
    const float* GetSpringBoneMatrix(int32_t nBone) const override
    {
        return nBone >= 0 && size_t(nBone) * 12 < m_aBones.size() ? &m_aBones[size_t(nBone) * 12] : nullptr;
    }
    // The count is filled in either way, but without m_bBoneArray the pointer is null and the
    // matrices can be had just one at a time through GetSpringBoneMatrix.
    const float* GetSpringBoneMatrices(int32_t* pCount) const override
    {
        *pCount = int32_t(m_aBones.size() / 12);
        return m_bBoneArray ? m_aBones.data() : nullptr;
    }
    // Writes into the same array the getters read, and logs the bone so that a test can check
    // which bones were written and in what order. The index is not checked here, so it must name
    // an existing bone.
    void SetBoneMatrix(int32_t nBone, const float* pMatrix12) override
    {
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
    // The capsule test expects the collider to take over this number as its m_nUpdateFrame.
    uint32_t m_nFrame = 1;
    bool m_bBoneArray = false; // the bone matrices are offered as one array
    float m_aSkin[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

class SpringChainTest : public ::testing::Test
{
protected:
    // Builds a chain whose node i hangs on bone i; the owner has 8 bones, so up to 8 nodes find
    // one. A radius of 0 pins a node to its bone. The tuning is held by pointer, so changing a
    // fixture member later affects the nodes already built.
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
        // Comes after the bones are assigned, because resetting places the nodes on them.
        pChain->Reset();
        return pChain;
    }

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
    // 0.05 is three sixtieths, so three sub-steps are run. Step returns their number, while
    // m_fTimeStep keeps the whole frame's time.
    EXPECT_EQ(pChain->Step(0.05f, false), 3);
    EXPECT_EQ(pChain->m_fTimeStep, 0.05f);
    EXPECT_EQ(pChain->Step(0.016666668f, false), 1);
    // Zero or negative time runs no sub-step.
    EXPECT_EQ(pChain->Step(0.0f, false), 0);
    EXPECT_EQ(pChain->Step(-1.0f, false), 0);
}

TEST_F(SpringChainTest, PinnedNodesFollowTheirBonesExactly)
{
    // The segment length of 100 is far above the bone distances of about 2.2, so the length limit
    // cannot pull a node off its bone.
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
    pChain->m_aNodes[1].m_vPosition = SVec3(0.0f, -15.0f, 0.0f); // drifted 15 from the root
    pChain->m_aNodes[2].m_vPosition = SVec3(0.0f, -15.0f, 4.0f); // 4 from node 1
    pChain->m_bApplyToBones = false;
    // Gravity, stiffness and velocity are all zero, so what moves a node here is the length limit
    // alone: node 1 goes from 15 back to 10 below the root.
    pChain->Step(0.01f, false);
    EXPECT_NEAR(Length(pChain->m_aNodes[1].m_vPosition - pChain->m_aNodes[0].m_vPosition), 10.0f, 1e-4f);
    // Node 2 ends 6.4 from node 1's new place, within its length: it stays where it was.
    EXPECT_NEAR(pChain->m_aNodes[2].m_vPosition.y, -15.0f, 1e-3f);
    EXPECT_NEAR(pChain->m_aNodes[2].m_vPosition.z, 4.0f, 1e-3f);
    // Under gravity over many frames the chain stays within its segment lengths.
    m_fGravity = 980.0f;
    // Thirty frames of three sub-steps give 90 chances for the pull of gravity to stretch a
    // segment.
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
    // The overlap is 4 - 3.5 = 0.5, and 95 percent of it is 0.475, so y becomes 3.975. The push
    // runs along the line from the sample to the point, which leaves x alone.
    EXPECT_NEAR(out.y, 3.5f + 0.95f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_EQ(collider.m_nUpdateFrame, 1u);
    // Another type, or a point at the sample itself, is left where it is.
    EXPECT_EQ(collider.Resolve(SVec3(5.0f, 0.0f, 0.0f), 2.0f), SVec3(5.0f, 0.0f, 0.0f));
    // The point is 1 from the sample and well within reach, so it is the type alone that keeps it
    // in place.
    collider.m_nType = 2;
    EXPECT_EQ(collider.Resolve(SVec3(5.0f, 1.0f, 0.0f), 2.0f), SVec3(5.0f, 1.0f, 0.0f));
}

TEST_F(SpringChainTest, StiffnessOfExactlyPointOnePullsNothing)
{
    for (float fStiffness : {0.1f, 0.5f})
    {
        // A fresh set per value, so the second round does not start from the first one's node.
        CSpringChainSet set;
        SSpringChain* pChain = set.AddChain(&m_owner, 2);
        SSpringNode& node = pChain->m_aNodes[1];
        node.m_nBone = 1; // bone at (0, -10, 0)
        node.m_fRadius = 1.0f;
        node.m_fLength = 1000.0f;
        node.m_pStiffness = &fStiffness;
        node.m_vPosition = SVec3(20.0f, -10.0f, 0.0f);
        pChain->m_bApplyToBones = false;
        pChain->Step(0.01f, false);
        // The limit is strict: 0.1 must leave x at exactly 20. With 0.5 the bone 20 to the left
        // adds a speed of -20 * 0.5 * 0.01 = -0.1, which over 0.01 moves the node by just -0.001,
        // hence the plain less-than.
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
    // A zero step runs no sub-steps but still applies the follow share, so that share is seen on
    // its own: (10, 4, -8) times 0.5, 0.25 and 0.5 gives (5, 1, -4).
    pChain->Step(0.0f, false);
    EXPECT_EQ(pChain->m_aNodes[1].m_vPosition, vStart + SVec3(5.0f, 1.0f, -4.0f));
    // The position is remembered so that the next step does not apply the same move again.
    EXPECT_EQ(pChain->m_vLastInstancePosition, m_owner.m_vPosition);

    pChain->m_aNodes[1].m_vVelocity = SVec3(1, 2, 3);
    // Without the reset this move of (90, -4, 8) would carry node 1 along by (45, -1, 4).
    m_owner.m_vPosition = SVec3(100.0f, 0.0f, 0.0f);
    pChain->Step(0.0f, true); // reset: nodes on their bones, no jump from the instance's move
    EXPECT_EQ(pChain->m_aNodes[1].m_vPosition, SVec3(0.0f, -10.0f, 0.0f));
    EXPECT_EQ(pChain->m_aNodes[1].m_vVelocity, SVec3());
}

TEST_F(SpringChainTest, BonesAimAtTheNextNode)
{
    SSpringChain* pChain = MakeChain(3, 1.0f, 100.0f);
    // With all nodes pinned they land on their bones during the step, so the direction from node 0
    // to node 1 is known exactly.
    pChain->m_aNodes[1].m_fRadius = 0.0f;
    pChain->m_aNodes[2].m_fRadius = 0.0f;
    m_owner.SetTranslation(1, SVec3(10.0f, 0.0f, 0.0f)); // node 0 -> node 1 along +x
    pChain->Step(0.01f, false);
    // A bone is turned towards the node after it, and the last one has none.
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
    // The limit itself is allowed, and the owner's 8 bones do not restrict the number of nodes.
    EXPECT_NE(m_set.AddChain(&m_owner, SSpringChain::kMaxNodes), nullptr);
    SSpringChain* pFirst = m_set.GetChain(0);
    // Twenty more chains give the set reason to grow its storage, yet pointers handed out earlier
    // must hold. The final count of 21 also shows that the two refused calls added nothing.
    for (int i = 0; i < 20; ++i)
        m_set.AddChain(&m_owner, 1);
    EXPECT_EQ(m_set.GetChain(0), pFirst); // addresses stay valid
    EXPECT_EQ(m_set.GetChainCount(), 21);
}

// ---- the step against a plain reading of the algorithm ---------------------------------------------------

namespace
{
// One frame of a chain as the algorithm reads: node by node, sub-step by sub-step.
void PlainStep(SSpringChain& chain, CFakeOwner& owner, float fTimeStep)
{
    // The follow share is applied once per frame, before the sub-steps and even when the time step
    // is zero. Pinned nodes are moved too, though a sub-step then puts them back towards their
    // bones.
    const SVec3 d = owner.m_vPosition - chain.m_vLastInstancePosition;
    for (SSpringNode& node : chain.m_aNodes)
    {
        node.m_vPosition.x += d.x * *node.m_pFollowXZ;
        node.m_vPosition.z += d.z * *node.m_pFollowXZ;
        node.m_vPosition.y += d.y * *node.m_pFollowY;
    }
    chain.m_vLastInstancePosition = owner.m_vPosition;
    const size_t n = chain.m_aNodes.size();
    // Taken after the follow move and kept for the whole frame, so the place used for a missing
    // bone does not drift as the sub-steps move the node.
    std::vector<SVec3> followed(n);
    for (size_t i = 0; i < n; ++i)
        followed[i] = chain.m_aNodes[i].m_vPosition;
    std::vector<SVec3> resolved(n), p(n);
    for (float t = fTimeStep; t > 0.0f;)
    {
        const float h = std::min(t, SSpringChain::kMaxSubStep);
        t -= h;
        // The first pass only works out wanted places from the positions the last sub-step left;
        // nothing is stored until all nodes have been through the length pass.
        for (size_t i = 0; i < n; ++i)
        {
            SSpringNode& node = chain.m_aNodes[i];
            // A bone the instance lacks stands where the node was when the frame began.
            const float* m = owner.GetSpringBoneMatrix(node.m_nBone);
            const SVec3 b = m ? SVec3(m[3], m[7], m[11]) : followed[i];
            if (node.m_fRadius > 0.0f)
            {
                SVec3 v = node.m_vVelocity;
                // At 980 and a sixtieth this adds about 16.3 downwards, which moves the node by
                // about 0.27 in the sub-step.
                v.y -= h * *node.m_pGravity;
                if (*node.m_pStiffness > 0.1f)
                    v += (b - node.m_vPosition) * (*node.m_pStiffness * h);
                // Colliders see both the old and the wanted place, with a margin of 1 on the
                // node's radius. Pinned nodes skip them.
                resolved[i] = chain.m_colliders.Resolve(node.m_vPosition, node.m_vPosition + v * h,
                                                        node.m_fRadius + 1.0f);
            }
            else
            {
                resolved[i] = b;
            }
        }
        // The root has no segment above it and is taken as it is. The chain needs at least one
        // node here.
        p[0] = resolved[0];
        // Runs from root to tip because each node is measured against the limited place of the one
        // before. Pinned inner nodes are limited too, so they can be held short of their bones.
        for (size_t i = 1; i < n; ++i)
        {
            const SVec3 dir = resolved[i] - p[i - 1];
            const float len = Length(dir);
            // A segment of 15 with length 10 is scaled by 2/3, one of 6.4 keeps factor 1. Zero
            // distance has no direction and would divide by zero, so the node takes the previous
            // node's place.
            p[i] = len > 0.0f ? p[i - 1] + dir * (std::min(len, chain.m_aNodes[i].m_fLength) / len) : p[i - 1];
        }
        for (size_t i = 0; i < n; ++i)
        {
            // Since the velocity ends at zero, a stored one acts in the first sub-step alone and
            // falling never builds up speed.
            chain.m_aNodes[i].m_vVelocity = (p[i] - p[i]) * (1.0f / h); // measured after the store: 0
            chain.m_aNodes[i].m_vPosition = p[i];
        }
    }
}
} // namespace

namespace
{
void CheckAgainstThePlainAlgorithm()
{
    struct SCase
    {
        const char* m_szName;
        int m_nNodes;
        float m_fTimeStep;
        bool m_bOwnTuning;   // each node its own gravity and stiffness
        bool m_bVelocity;    // a stored velocity before the first frame
        bool m_bCapsule;
        bool m_bBoneArray;   // the owner offers its bone matrices as one array, and node 5 names a bone it lacks
        bool m_bOwnFollow = false; // each node its own share of the instance's move
    };
    // The time steps 0.01, 0.05, 0.1 and 0.15 give one, three, six and nine sub-steps. Rows that
    // leave out the last value get m_bOwnFollow = false.
    const SCase aCases[] = {
        {"one sub-step", 5, 0.01f, false, false, false, false},
        {"three sub-steps", 40, 0.05f, false, false, false, false},
        {"six sub-steps in two batches", 17, 0.1f, false, false, false, false},
        {"nine sub-steps", 9, 0.15f, false, false, false, false},
        {"tuning per node", 23, 0.05f, true, false, false, false},
        {"stored velocity", 12, 0.05f, false, true, false, false},
        {"capsule", 15, 0.05f, true, false, true, false},
        {"single node", 1, 0.05f, false, true, false, false},
        {"two nodes", 2, 0.1f, true, false, false, false},
        {"bone array, three sub-steps", 64, 0.05f, false, false, false, true},
        {"bone array, six sub-steps", 31, 0.1f, false, false, false, true},
        {"bone array, tuning per node", 20, 0.05f, true, false, false, true},
        {"follow per node", 21, 0.05f, false, false, false, false, true},
        {"bone array, follow per node", 33, 0.05f, false, false, false, true, true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_szName);
        // Two owners with the same bones, so that neither chain can affect the matrices the other
        // reads.
        CFakeOwner owner(c.m_nNodes), plainOwner(c.m_nNodes);
        owner.m_bBoneArray = c.m_bBoneArray;
        // Sized once and never grown, because the nodes keep pointers into these arrays for the
        // whole case.
        std::vector<float> aGravity(size_t(c.m_nNodes)), aStiffness(size_t(c.m_nNodes));
        std::vector<float> aFollowXZ(size_t(c.m_nNodes)), aFollowY(size_t(c.m_nNodes));
        const float fFollowXZ = 0.5f, fFollowY = 0.25f, fSharedGravity = 980.0f, fSharedStiffness = 6.0f;
        CSpringChainSet set;
        SSpringChain* pChain = set.AddChain(&owner, c.m_nNodes);
        // A failed ASSERT leaves this function, so the cases after it are not run.
        ASSERT_NE(pChain, nullptr);
        SSpringCapsule capsule;
        // The capsule lies across the hanging chain at the height where bone 3 starts, y = -30.
        capsule.m_vBindA = SVec3(-40.0f, -30.0f, 3.0f);
        capsule.m_vBindB = SVec3(40.0f, -30.0f, 3.0f);
        capsule.m_fRadius = 6.0f;
        if (c.m_bCapsule)
        {
            SSpringCollider collider;
            collider.m_nType = SSpringCollider::e_Capsule;
            collider.m_pOwner = &owner;
            collider.m_pShape = &capsule;
            pChain->m_colliders.m_aColliders.push_back(collider);
        }
        for (int i = 0; i < c.m_nNodes; ++i)
        {
            SSpringNode& node = pChain->m_aNodes[size_t(i)];
            aGravity[size_t(i)] = c.m_bOwnTuning ? 500.0f + 40.0f * float(i) : fSharedGravity;
            aStiffness[size_t(i)] = c.m_bOwnTuning ? float(i % 4) * 0.7f : fSharedStiffness; // 0 and 0.7: none
            // Node 5 gets an index past the last bone, for example 164 with 64 nodes, to cover the
            // missing-bone rule in the array path.
            node.m_nBone = c.m_bBoneArray && i == 5 ? c.m_nNodes + 100 : i;
            node.m_fRadius = (i == 0 || i % 7 == 3) ? 0.0f : 1.0f; // the root and a few inner nodes pinned
            // Lengths of 6, 7 and 8 are below the bone spacing of 10, so the limit is at work all
            // along the chain. Nodes 4, 9, 14 and so on have length 0 and fall onto the node
            // before them.
            node.m_fLength = i % 5 == 4 ? 0.0f : 6.0f + float(i % 3);
            // Shared tuning points every node at the same values, as chains built from the semantic list do.
            node.m_pGravity = c.m_bOwnTuning ? &aGravity[size_t(i)] : &fSharedGravity;
            node.m_pStiffness = c.m_bOwnTuning ? &aStiffness[size_t(i)] : &fSharedStiffness;
            aFollowXZ[size_t(i)] = fFollowXZ + 0.2f * float(i % 3);
            // Gives shares of 0.25, 0.05, -0.15 and -0.35; the negative ones move a node against
            // the instance.
            aFollowY[size_t(i)] = fFollowY - 0.2f * float(i % 4);
            node.m_pFollowXZ = c.m_bOwnFollow ? &aFollowXZ[size_t(i)] : &fFollowXZ;
            node.m_pFollowY = c.m_bOwnFollow ? &aFollowY[size_t(i)] : &fFollowY;
        }
        pChain->Reset();
        pChain->m_bApplyToBones = false;
        // Set after Reset, which would clear it, and before the copy below, so both chains start
        // with it.
        if (c.m_bVelocity)
            for (int i = 0; i < c.m_nNodes; ++i)
                pChain->m_aNodes[size_t(i)].m_vVelocity = SVec3(30.0f, float(i) * 10.0f, -20.0f);
        SSpringChain plain = *pChain; // the same nodes, stepped the plain way
        // The copied chain would otherwise still read the first owner. Its copied collider keeps
        // that owner, which does no harm to the comparison as both skinning matrices stay the
        // identity.
        plain.m_pInstance = &plainOwner;
        for (int f = 0; f < 8; ++f)
        {
            // The instance walks and its bones swing.
            for (CFakeOwner* o : {&owner, &plainOwner})
            {
                o->m_vPosition = SVec3(3.0f * float(f), 0.5f * float(f), -2.0f * float(f));
                for (int b = 0; b < c.m_nNodes; ++b)
                    o->SetTranslation(b, SVec3(10.0f * std::sin(0.3f * float(f + b)), -10.0f * float(b),
                                               5.0f * std::cos(0.2f * float(f * b))));
            }
            // Counts by the same repeated subtraction as the reference loop, so rounding in the
            // last remainder affects both alike.
            int nSubSteps = 0;
            for (float t = c.m_fTimeStep; t > 0.0f; t -= std::min(t, SSpringChain::kMaxSubStep))
                ++nSubSteps;
            ASSERT_EQ(pChain->Step(c.m_fTimeStep, false), nSubSteps);
            PlainStep(plain, plainOwner, c.m_fTimeStep);
            for (int i = 0; i < c.m_nNodes; ++i)
            {
                // The positions get a small tolerance for rounding, while the velocity must be
                // exactly zero.
                const SVec3 a = pChain->m_aNodes[size_t(i)].m_vPosition, b = plain.m_aNodes[size_t(i)].m_vPosition;
                ASSERT_NEAR(a.x, b.x, 2e-3f) << "frame " << f << " node " << i;
                ASSERT_NEAR(a.y, b.y, 2e-3f) << "frame " << f << " node " << i;
                ASSERT_NEAR(a.z, b.z, 2e-3f) << "frame " << f << " node " << i;
                ASSERT_EQ(pChain->m_aNodes[size_t(i)].m_vVelocity, SVec3());
                if (i == 0)
                {
                    EXPECT_EQ(a, b); // the pinned root sits exactly on its bone
                }
            }
        }
    }
}
} // namespace

TEST(SpringChainStep, MatchesThePlainAlgorithm)
{
    CheckAgainstThePlainAlgorithm();
}
