// The editor grid's collision build gathers the live blocks: a block's own mesh and its items' meshes at
// their world transforms (the block's quarter turn carrying its items), skipping hidden items and items
// without geometry (gameplay surfaces among them); a block without an engine record gives only its items.
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/editor/EditorGrid.h"
#include "support/RunFolder.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
class EditorGridGatherTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        ASSERT_TRUE(MeshSamples::CollisionBox().Save(Path("Box.p3m").c_str()));
        CMorvaInstanceTable::Create().Init();
    }
    void TearDown() override
    {
        CMorvaInstanceTable::Destroy();
        ClearDataFolders();
        AssetTablesTest::TearDown();
    }
    // An item showing the collision box (12 triangles) at that place under its parent.
    static std::unique_ptr<CEditorItem> BoxItem(const SVec3& vPosition)
    {
        auto pItem = std::make_unique<CEditorItem>();
        EXPECT_TRUE(pItem->LoadMesh("Box.p3m", 0, 0, false));
        pItem->SetPosition(vPosition);
        return pItem;
    }
};
} // namespace

TEST_F(EditorGridGatherTest, ABlockGivesItsOwnAndItsShownSolidItemsTrianglesWhereTheyStand)
{
    CKelvarWorld world(nullptr); // the process-wide world the build reloads
    CEditorGrid grid(2);
    CEditorBlock& block = *grid.GetBlock(1, 1); // at (1000, 0, 1000)
    block.LoadMeshAndLod("Box.p3m");
    ASSERT_NE(block.m_pMeshInstance, nullptr);
    block.SetRotation(1); // a quarter turn: the block's x goes to world -z
    block.AddChild(BoxItem(SVec3(300.0f, 0.0f, 0.0f)));
    auto pHidden = BoxItem(SVec3(0.0f, 500.0f, 0.0f));
    pHidden->m_nFlags |= CEditorItem::kFlagHidden;
    block.AddChild(std::move(pHidden));
    auto pNoGeometry = BoxItem(SVec3(0.0f, 800.0f, 0.0f));
    pNoGeometry->m_bSolid = 0;
    block.AddChild(std::move(pNoGeometry));
    auto pSurface = std::make_unique<CGameplaySurface>(); // an area's outline: its collision nodes count too
    ASSERT_TRUE(pSurface->LoadMesh("Box.p3m", 0, 0, false));
    block.AddChild(std::move(pSurface));
    CEditorBlock& bare = *grid.GetBlock(0, 0);
    bare.AddChild(BoxItem(SVec3())); // no engine record of its own: only its item counts

    grid.BuildCollisions(Path("level.xml").c_str());
    EXPECT_EQ(grid.GetCollisionPolygonCount(), 12 + 12 + 12 + 12)
        << "the bare block's item, the block, its solid shown item and the gameplay surface";
    EXPECT_EQ(bare.nZone, 0) << "zones in grid order";
    EXPECT_EQ(grid.GetBlock(1, 0)->nZone, -1) << "nothing there";
    EXPECT_EQ(block.nZone, 1);
    ASSERT_TRUE(std::filesystem::exists(Path("level.gel")));
    ASSERT_GT(world.GetVertexCount(), 0) << "reloaded from the new file";
    float fMinZ = 1e9f, fMaxY = -1e9f; // of the block's own and its items' vertices (x > 0)
    for (int32_t i = 0; i < world.GetVertexCount(); ++i)
        if (world.GetVertex(i).x > 0.0f)
        {
            fMinZ = std::min(fMinZ, world.GetVertex(i).z);
            fMaxY = std::max(fMaxY, world.GetVertex(i).y);
        }
    // The block's item: 300 along the turned block's x (world -z), scaled with the block (1.001).
    const float fScale = block.GetWorldScale().x;
    EXPECT_NEAR(fMinZ, 1000.0f - 300.0f * fScale - 50.0f * fScale, 0.5f);
    EXPECT_LT(fMaxY, 100.0f) << "neither the hidden item nor the one without geometry";
    EXPECT_EQ(grid.CountCollisionPolygons(), 12) << "the estimate: the block's own mesh (its children are no items groups)";
}
