// The draw test of a placed object's engine twin: granted once a frame for a mesh with a CPU mesh of nodes,
// after the linked game object has placed its twin where it stands; refused without a mesh, while hidden or
// without CPU-mesh nodes. A plain render instance grants a mesh on bones whatever its CPU mesh. Each grant
// is counted in the frame's statistics. Meshes are written by the sample mesh writers.
#include "game/levels/instances/MorvaInstanceGame.h"

#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
class MorvaInstanceDrawRequest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const float c[3] = {0, 90, 0}, h[3] = {25, 90, 15};
        const std::vector<MeshSamples::SSampleBone> bones = {{"SK_Root", -1, {0, 0, 0}}, {"SK_Head", 0, {0, 165, 0}}};
        for (const char* szExtension : {".p3m", ".cmh"})
        {
            const std::string s = szExtension;
            // The collision box has a CPU mesh of one node; the skinned body has bones and no CPU mesh.
            ASSERT_TRUE(MeshSamples::CollisionBox().Save((m_dir / ("Box" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(bones, c, h, "Default", "", s == ".p3m").Save((m_dir / ("Body" + s)).string().c_str()));
        }
        std::ofstream(m_dir / "Default.mat") << "<material type=\"default\"/>\n";
        m_pRasterizer = std::make_unique<CRasterizer>(64);
        m_pRasterizer->m_nFrameCounter = 10;
        CMorvaInstanceTable::Create().Init();
    }
    void TearDown() override
    {
        CMorvaInstanceTable::Destroy();
        m_pRasterizer.reset();
        ClearDataFolders();
        AssetTablesTest::TearDown();
    }
    CMorvaInstanceTable& Table() { return *CMorvaInstanceTable::GetTable(); }
    int32_t Granted() const { return m_pRasterizer->GetStatistic(RASTERIZER_STAT_DRAW_REQUESTS); }

    std::unique_ptr<CRasterizer> m_pRasterizer;
};
} // namespace

TEST_F(MorvaInstanceDrawRequest, TheLinkedObjectPlacesItsTwinBeforeTheDrawIsGranted)
{
    CInstance_Game object;
    object.m_vPosition = {300.0f, 20.0f, -40.0f};
    object.SetEngineHandle(3);
    Table().LoadInstanceAt(3, "Box.p3m", 0, 0, nullptr, false);
    auto* pTwin = dynamic_cast<CMorvaInstanceGame*>(Table().Get(3));
    ASSERT_NE(pTwin, nullptr);
    ASSERT_GE(pTwin->m_nMesh, 0);
    pTwin->SetGameInstance(&object);

    EXPECT_TRUE(pTwin->RequestDraw());
    EXPECT_FLOAT_EQ(pTwin->m_vPosition.x, 300.0f) << "the object's UpdateSkeleton placed its twin";
    EXPECT_FLOAT_EQ(pTwin->m_vPosition.z, -40.0f);
    ASSERT_NE(pTwin->GetRenderItem(), nullptr);
    EXPECT_FLOAT_EQ(pTwin->GetRenderItem()->m_vPosition[0], 300.0f) << "this frame's item stands there too";
    EXPECT_EQ(Granted(), 1);

    pTwin->SubmitDraw();
    EXPECT_FALSE(pTwin->RequestDraw()) << "submitted this frame: nothing more to draw";
    EXPECT_EQ(Granted(), 1);

    m_pRasterizer->AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    object.m_vPosition.x = 500.0f;
    EXPECT_TRUE(pTwin->RequestDraw()) << "the next frame asks again";
    EXPECT_FLOAT_EQ(pTwin->m_vPosition.x, 500.0f);
    EXPECT_EQ(Granted(), 1) << "the statistics are the frame's";
}

TEST_F(MorvaInstanceDrawRequest, RefusedWithoutAMeshWhileHiddenOrWithoutCpuMeshNodes)
{
    struct SCase
    {
        const char* szName;
        const char* szMesh; // null: no mesh
        bool bHidden;
        bool bGameTwin;
        bool bGranted;
    };
    const SCase aCases[] = {
        {"twin with a CPU mesh of nodes", "Box.p3m", false, true, true},
        {"twin hidden", "Box.p3m", true, true, false},
        {"twin of a mesh without CPU mesh", "Body.p3m", false, true, false},
        {"twin without a mesh", nullptr, false, true, false},
        {"plain instance of a mesh on bones", "Body.p3m", false, false, true},
        {"plain instance disabled", "Body.p3m", true, false, false},
        {"plain instance without a mesh", nullptr, false, false, false},
    };
    int32_t nGranted = 0;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        CMorvaInstanceGame twin;
        CMorvaInstance plain;
        CMorvaInstance* pInstance = c.bGameTwin ? static_cast<CMorvaInstance*>(&twin) : &plain;
        if (c.szMesh)
            Table().LoadInstance(c.szMesh, 0, 0, pInstance, nullptr);
        Table().Forget(pInstance); // the instance is this test's, not the table's
        ASSERT_EQ(pInstance->m_nMesh >= 0, c.szMesh != nullptr);
        if (c.bHidden)
            pInstance->m_nFlags |= CMorvaInstance::kDisabledFlag;
        EXPECT_EQ(pInstance->RequestDraw(), c.bGranted);
        nGranted += c.bGranted ? 1 : 0;
        EXPECT_EQ(Granted(), nGranted) << "only grants are counted";
    }
}

// A prop's model, loaded by its engine message, carries the dynamic-draw flag that draw passes (the shadow
// pass among them) pick moving models by; a model loaded for anything else does not.
TEST_F(MorvaInstanceDrawRequest, APropsLoadedModelCarriesTheDynamicDrawFlag)
{
    SetWorldEventTextResolver([](uint64_t n) -> const char* { return n == 7 ? "Box.p3m" : nullptr; });
    CPhysicInstance prop;
    prop.SetEngineHandle(4);
    SWorldEvent e;
    e.m_nId = CPhysicInstance::e_MsgLoadIntact;
    e.m_nArgCount = 2;
    e.m_aArgs[1] = 7;
    prop.HandleMessage(&e);
    SetWorldEventTextResolver(nullptr);
    const CMorvaInstance* pModel = Table().Get(4);
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->m_nShadowGroup, 1);
    Table().LoadInstanceAt(5, "Box.p3m", 0, 0, nullptr, false);
    ASSERT_NE(Table().Get(5), nullptr);
    EXPECT_EQ(Table().Get(5)->m_nShadowGroup, 0);
}
