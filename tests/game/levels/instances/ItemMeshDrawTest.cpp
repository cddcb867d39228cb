// Level items drawn through the shared mesh cache: an item read with "hole" false draws without the
// camera-hole test, while another item of the same mesh keeps it in its own placement; and an item's box
// without given half sizes is its mesh's box, scaled, turned and moved with the item. Meshes are written by
// the sample mesh writers.
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "game/levels/instances/MeshInstance.h"
#include "game/levels/instances/MeshInstanceManager.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/DataFolders.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <vector>

namespace
{
constexpr float kMeshCentre[3] = {0.0f, 30.0f, 10.0f};
constexpr float kMeshHalf[3] = {40.0f, 30.0f, 20.0f};

// A data folder with "Crate.p3m" (a drawn box of half sides 40, 30, 20 about (0, 30, 10)) and its
// material, and the level's engine instance table.
class ItemMeshDrawTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const std::vector<MeshSamples::SSampleBone> bones = {{"SK_Root", -1, {0, 0, 0}}};
        ASSERT_TRUE(MeshSamples::SkinnedMesh(bones, kMeshCentre, kMeshHalf, "Default", "", true)
                        .Save((m_dir / "Crate.p3m").string().c_str()));
        std::ofstream(m_dir / "Default.mat") << "<material type=\"default\"/>\n";
        CMorvaInstanceTable::Create().Init();
        MeshInstanceManager::Clear();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll(); // the start-up registration, once a process
        const float aCentre[3] = {0, 0, 0};
        SetViewSphere(0, aCentre, 5000.0f);
        GetSceneGpuRecorder()->Clear();
    }
    void TearDown() override
    {
        MeshInstanceManager::Clear();
        ClearViews();
        GetSceneGpuRecorder()->Clear();
        CMorvaInstanceTable::Destroy();
        ClearDataFolders();
        AssetTablesTest::TearDown();
    }
    static bool Read(CMeshInstance& item, const char* pXml)
    {
        tinyxml2::XMLDocument doc;
        return doc.Parse(pXml) == tinyxml2::XML_SUCCESS && item.ReadXml(doc.FirstChildElement());
    }
    // The camera-hole value of the one record the recorder received for the instance: null when the
    // record carries none (the material's own value then holds).
    static const float* HoleTestOfTheDraw(const void* pInstance)
    {
        const auto* p = static_cast<const CMorvaInstance*>(pInstance);
        CSceneGpuRecorder& recorder = *GetSceneGpuRecorder();
        const RenderRecord* pRecord = nullptr;
        int32_t nDraws = 0;
        for (int i = 0; i < recorder.GetDrawCount(); ++i)
            if (p && recorder.GetDraw(i)->m_pRecord == p->GetRenderItem())
            {
                pRecord = recorder.GetDraw(i)->m_pRecord;
                ++nDraws;
            }
        EXPECT_EQ(nDraws, 1) << "one draw of the placement";
        return pRecord ? static_cast<const float*>(FindSemanticInList(pRecord->m_pSemantics,
                                                                      GameSemantic(e_GameCameraHoleTest)))
                       : nullptr;
    }
};
} // namespace

TEST_F(ItemMeshDrawTest, AnItemWithoutTheHoleTestDrawsSoWhileAnotherOfTheSameMeshKeepsIt)
{
    CMeshInstance open, plain;
    ASSERT_TRUE(Read(open, R"(<mesh file="Crate.p3m" hole="0"/>)"));
    ASSERT_TRUE(Read(plain, R"(<mesh file="Crate.p3m"/>)"));
    ASSERT_NE(open.m_pMeshInstance, nullptr);
    ASSERT_EQ(open.m_pMeshInstance, plain.m_pMeshInstance) << "one cached engine instance";
    EXPECT_FALSE(open.m_bCameraHoleTest);
    EXPECT_TRUE(plain.m_bCameraHoleTest);

    open.Update();
    const float* pHole = HoleTestOfTheDraw(open.m_pMeshInstance);
    ASSERT_NE(pHole, nullptr) << "the draw record says the hole test is off";
    EXPECT_EQ(*pHole, 0.0f);
    const RenderRecord* pOpenRecord = static_cast<const CMorvaInstance*>(open.m_pMeshInstance)->GetRenderItem();

    GetSceneGpuRecorder()->Clear();
    plain.Update();
    EXPECT_EQ(HoleTestOfTheDraw(plain.m_pMeshInstance), nullptr) << "the shared instance's next placement keeps the test";
    const auto* pKept = static_cast<const float*>(FindSemanticInList(pOpenRecord->m_pSemantics, GameSemantic(e_GameCameraHoleTest)));
    ASSERT_NE(pKept, nullptr) << "the first placement's record, submitted before, keeps its value";
    EXPECT_EQ(*pKept, 0.0f);
}

TEST_F(ItemMeshDrawTest, AnItemsBoxWithoutHalfSizesIsItsMeshsBoxScaledTurnedAndMoved)
{
    CMeshInstance item;
    SVec3 vCentre, aAxes[3];
    EXPECT_FALSE(item.GetOrientedBox(&vCentre, aAxes, nullptr)) << "no mesh, no box";
    ASSERT_TRUE(Read(item, R"(<mesh file="Crate.p3m"/>)"));
    // A quarter turn about y (x axis to -z), scale 2 across, at (100, 0, 50).
    const float aRows[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    item.SetRotation(aRows);
    item.SetScale(SVec3(2.0f, 1.0f, 1.0f));
    item.SetPosition(SVec3(100.0f, 0.0f, 50.0f));
    ASSERT_TRUE(item.GetOrientedBox(&vCentre, aAxes, nullptr));
    // Mesh centre (0, 30, 10) scaled to (0, 30, 10), turned to (10, 30, 0), moved by the position.
    EXPECT_NEAR(vCentre.x, 110.0f, 1e-3f);
    EXPECT_NEAR(vCentre.y, 30.0f, 1e-3f);
    EXPECT_NEAR(vCentre.z, 50.0f, 1e-3f);
    // Half axes: the rotation rows times the scaled half sizes (80, 30, 20).
    const SVec3 aExpected[3] = {SVec3(0, 0, -80), SVec3(0, 30, 0), SVec3(20, 0, 0)};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(aAxes[i].x, aExpected[i].x, 1e-3f) << "axis " << i;
        EXPECT_NEAR(aAxes[i].y, aExpected[i].y, 1e-3f) << "axis " << i;
        EXPECT_NEAR(aAxes[i].z, aExpected[i].z, 1e-3f) << "axis " << i;
    }
    // Given half sizes still win over the mesh.
    const SVec3 vHalf(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(item.GetOrientedBox(&vCentre, aAxes, &vHalf));
    EXPECT_EQ(vCentre, SVec3(100.0f, 0.0f, 50.0f));
    EXPECT_NEAR(aAxes[2].x, 3.0f, 1e-6f);
}
