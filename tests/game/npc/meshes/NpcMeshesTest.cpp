// NPC meshes: a body's diffuse choices become its instance's per-sub-mesh texture overrides once the
// instance has override records; materials past the kept ones, and instances without records, get none.
#include "game/npc/meshes/NpcMeshes.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class NpcMeshTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An arena is created only when none exists, and the flag makes TearDown destroy only what
        // this fixture made, so an arena set up elsewhere survives.
        m_bOwnArena = MorvaEngine::GetMainArena() == nullptr;
        if (m_bOwnArena)
        {
            ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
        }
        // Tables left by an earlier test are dropped first, so each test starts with empty mesh
        // records and no override table.
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(4, 4));
        InstanceTextureOverrides::Destroy();
    }
    void TearDown() override
    {
        // The tables go before the arenas, so that nothing they release refers to an arena already
        // destroyed.
        InstanceTextureOverrides::Destroy();
        MeshReleaseTable();
        if (m_bOwnArena)
            MorvaEngine::DestroyGlobalArenas();
    }
    // Mesh 0 with one sub-mesh per listed material.
    void Mesh(const std::vector<int32_t>& materials)
    {
        MeshRecord* p = MeshGetRecord(0);
        // A failed ASSERT in a helper returns from the helper only; the calling test would carry
        // on without its mesh.
        ASSERT_NE(p, nullptr);
        // The count and the vector's size are set together and must agree.
        p->m_nSubMeshCount = uint32_t(materials.size());
        p->m_aSubMeshes.assign(materials.size(), SubMeshRecord());
        for (size_t s = 0; s < materials.size(); ++s)
            p->m_aSubMeshes[s].m_nMaterial = materials[s];
    }
    bool m_bOwnArena = false;
};
} // namespace

TEST_F(NpcMeshTextureTest, ChoicesBecomeSubMeshOverridesOnlyWithRecords)
{
    // Sub-meshes use materials 0, 1, 0, 2: the choices follow the distinct materials in that order.
    Mesh({0, 1, 0, 2});
    CMorvaInstance body;
    body.m_nId = 3;
    body.m_nMesh = 0;
    // One choice per distinct material: 0 takes 70, 1 has none (-1) and 2 takes 72. Over
    // sub-meshes 0, 1, 0, 2 that gives 70, -1, 70, 72.
    const int32_t anChoices[3] = {70, -1, 72};
    InstanceTextureOverrides* pTable = InstanceTextureOverrides::Create();
    pTable->Init(nullptr, 8);
    ApplyDiffuseChoices(body, anChoices, 3);
    EXPECT_EQ(pTable->Get(3, 0), -1) << "no records yet: nothing is kept";

    AllocTextureOverrides(&body, CNpcMeshComponent::kTextureOverrideRecords);
    // The choices have to be applied again: the call made before the records existed left nothing
    // behind to be picked up later.
    ApplyDiffuseChoices(body, anChoices, 3);
    EXPECT_EQ(pTable->Get(3, 0), 70);
    EXPECT_EQ(pTable->Get(3, 1), -1) << "a material without a choice keeps its own texture";
    EXPECT_EQ(pTable->Get(3, 2), 70) << "the same material, the same choice";
    EXPECT_EQ(pTable->Get(3, 3), 72);
}

TEST_F(NpcMeshTextureTest, MaterialsPastTheKeptOnesGetNoOverride)
{
    // 22 sub-meshes of 22 materials: only the first 20 have choices.
    std::vector<int32_t> materials;
    // Sub-mesh i uses material i, so a sub-mesh's number is also the index of its choice.
    for (int32_t i = 0; i < 22; ++i)
        materials.push_back(i);
    Mesh(materials);
    CMorvaInstance body;
    body.m_nId = 1;
    body.m_nMesh = 0;
    InstanceTextureOverrides::Create()->Init(nullptr, 4);
    // Records for all 22 sub-meshes, so the -1 of the last two comes from the limit on choices and
    // not from a lack of records.
    AllocTextureOverrides(&body, 22);
    int32_t anChoices[CNpcMeshComponent::kMaxMaterials];
    for (int32_t i = 0; i < CNpcMeshComponent::kMaxMaterials; ++i)
        anChoices[i] = 100 + i;
    ApplyDiffuseChoices(body, anChoices, CNpcMeshComponent::kMaxMaterials);
    const InstanceTextureOverrides* pTable = InstanceTextureOverrides::Get();
    EXPECT_EQ(pTable->Get(1, 0), 100);
    // Both sides of the limit: sub-mesh 19 takes the last choice, 100 + 19 = 119, and 20 is the
    // first without one.
    EXPECT_EQ(pTable->Get(1, 19), 119);
    EXPECT_EQ(pTable->Get(1, 20), -1);
    EXPECT_EQ(pTable->Get(1, 21), -1);
}
