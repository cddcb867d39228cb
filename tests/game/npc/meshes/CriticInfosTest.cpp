// The critical bones: the red-dot factor always answers, the bone's position only from a pose of this
// frame, the index (message 37) whatever the pose; a bone the skeleton lacks is never found.
#include "game/npc/meshes/CriticInfos.h"

#include "game/npc/meshes/NpcMeshes.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A body with two bones ("Head" 3 and "Spine" 5) whose pose is current or stale as the test says.
class CFakeMesh : public CGameComponent_MeshInterface
{
public:
    CFakeMesh() : CGameComponent_MeshInterface(new CGC_DrawInterface) {}
    CMorvaInstance* GetInstance() const override { return nullptr; }
    CAnimPlayer* GetAnimPlayer() const override { return nullptr; }
    int32_t FindBoneIndex(const char* pBone) const override
    {
        // A std::string cannot be built from null, so a null name is replaced by one that matches
        // neither bone and yields -1.
        const std::string s = pBone ? pBone : "";
        return s == "Head" ? 3 : s == "Spine" ? 5 : -1;
    }
    bool GetBoneMatrix(int32_t nBone, float* pOut12) const override
    {
        // A stale pose returns before pOut12 is touched, so the caller must go by the result and
        // not read the matrix.
        if (!bCurrent)
            return false;
        for (int i = 0; i < 12; ++i)
            pOut12[i] = 0.0f;
        // The position sits in elements 9 to 11. X is ten times the bone index, so bone 3 answers
        // 30 and a position can be traced back to its bone.
        pOut12[9] = float(nBone) * 10.0f;
        pOut12[10] = 150.0f;
        return true;
    }
    float GetRayCollide() const override { return 30.0f; }
    float GetHeightCollide() const override { return 180.0f; }
    bool HasRagdoll() const override { return false; }
    bool bCurrent = true;
};

SNpcParams CriticParams(const char* pBone, const char* pNoCritic)
{
    SNpcParams p;
    p.SetText("bone", pBone);
    p.SetText("bone_NoCritic", pNoCritic);
    // A percentage: 50 here comes back from the queries as a factor of 0.5.
    p.SetFloat("redDotPercentCylinder", 50.0f);
    return p;
}
} // namespace

TEST(CriticInfos, BoneQueriesAnswerFromThePoseOfThisFrameOnly)
{
    CTestEntity npc(1000);
    auto* pMesh = new CFakeMesh;
    npc.AddComponent(pMesh);
    auto* pCritic = new CNpcComponent_Critic_Infos(CriticParams("Head", "Spine"));
    npc.AddComponent(pCritic);
    // Reset comes before the bones are asked for, and both names must have become skeleton indices
    // by then.
    pCritic->GetDraw()->Reset();
    EXPECT_EQ(pCritic->GetCriticBone(), 3);
    EXPECT_EQ(pCritic->GetNoCriticBone(), 5);

    SBoneQuery q;
    // Starts at a value other than the expected 0.5, so the check proves that the handler wrote
    // the factor.
    q.fRedDotFactor = 0.8f;
    npc.SendDrawMessage(e_DrawCriticBone, &q, int32_t(sizeof(q)));
    EXPECT_EQ(q.bFound, 1);
    EXPECT_FLOAT_EQ(q.fRedDotFactor, 0.5f);
    EXPECT_FLOAT_EQ(q.aPosition[0], 30.0f);
    EXPECT_EQ(q.nBone, 3);
    SBoneQuery n;
    npc.SendDrawMessage(e_DrawNoCriticBone, &n, int32_t(sizeof(n)));
    EXPECT_EQ(n.bFound, 1);
    EXPECT_EQ(n.nBone, 5);

    // From here on the mesh refuses its matrices, while name lookups still work; that separates
    // the answers that need a pose from those that do not.
    pMesh->bCurrent = false;
    SBoneQuery stale;
    stale.fRedDotFactor = 0.8f;
    npc.SendDrawMessage(e_DrawCriticBone, &stale, int32_t(sizeof(stale)));
    EXPECT_EQ(stale.bFound, 0) << "a stale pose is not found";
    EXPECT_FLOAT_EQ(stale.fRedDotFactor, 0.5f) << "the factor answers all the same";
    SBoneQuery index;
    npc.SendDrawMessage(e_DrawCriticBoneIndex, &index, int32_t(sizeof(index)));
    int32_t nIndex = -1;
    // The index query returns an integer's bits in the first position slot, so they are copied out
    // as an int32_t; reading the slot as a float would give a meaningless number.
    std::memcpy(&nIndex, index.aPosition, 4);
    EXPECT_EQ(index.bFound, 1);
    EXPECT_EQ(nIndex, 3) << "37 answers whatever the pose";
}

TEST(CriticInfos, ABoneTheSkeletonLacksIsNeverFound)
{
    CTestEntity npc(1000);
    npc.AddComponent(new CFakeMesh);
    auto* pCritic = new CNpcComponent_Critic_Infos(CriticParams("Tail", nullptr));
    npc.AddComponent(pCritic);
    pCritic->GetDraw()->Reset();
    // "Tail" resolves to -1 although the fake's pose is current, so it is the missing bone that
    // fails the queries. That includes 37, which otherwise answers without a pose.
    for (int32_t nMessage : {36, 37, 38})
    {
        SBoneQuery q;
        npc.SendDrawMessage(nMessage, &q, int32_t(sizeof(q)));
        EXPECT_EQ(q.bFound, 0) << nMessage;
    }
}
