// The editor grid's builds on the sample camp: Ctrl + L and Ctrl + B rebuild its world file and its
// navigation file equal, byte for byte, to the bundled ones; the reachable-item index takes an item a path
// reaches from a spawn and leaves out one on ground no path reaches; the reachability map paints only the
// ground a spawn reaches.
#include "EditorFixture.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "game/levels/editor/MapImageBaker.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "support/RunFolder.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>

using editortest::EditorTest;
namespace fs = std::filesystem;

namespace
{
// Meshes, their materials and textures come from the sample data folder (native format) while the test
// runs, loaded into tables made as the sample data writer makes them, with the level's engine instance
// table.
class CSampleMeshes
{
public:
    explicit CSampleMeshes(const std::string& sRoot) : m_sRoot(sRoot + "/")
    {
        m_bReady = MorvaEngine::CreateMainArena(16u << 20) && MorvaEngine::CreateLevelArena(16u << 20) &&
                   InitNameDictionary(64, 4096) && InitMeshTable(64, 4) && InitCpuMeshTable(16, 32) &&
                   InitMaterialTable(64) && InitBitmapTable(64) && InitTextureHandleTable(64) && InitXmlParser();
        RegisterEngineSemanticsOnce();
        for (size_t k = 0; k < kKinds.size(); ++k)
            for (int i = 0; i < kAssetFolderSlots; ++i)
            {
                const char* p = GetAssetFolder(kKinds[k], i);
                m_aSaved[k][size_t(i)] = p ? std::optional<std::string>(p) : std::nullopt;
                SetFolder(kKinds[k], i, i == 0 ? m_sRoot.c_str() : nullptr);
            }
        m_nMode = GetMeshFormatMode();
        SetMeshFormatMode(0);
        // The level's engine instance table: the editor's blocks hold their meshes in engine instances.
        CMorvaInstanceTable::Create().Init();
    }
    ~CSampleMeshes()
    {
        CMorvaInstanceTable::Destroy();
        for (size_t k = 0; k < kKinds.size(); ++k)
            for (int i = 0; i < kAssetFolderSlots; ++i)
                SetFolder(kKinds[k], i, m_aSaved[k][size_t(i)] ? m_aSaved[k][size_t(i)]->c_str() : nullptr);
        SetMeshFormatMode(m_nMode);
        MeshClearRecords();
        FreeCpuMeshTable();
    }
    bool IsReady() const { return m_bReady; }

private:
    static constexpr std::array<EAssetFolderKind, 3> kKinds = {e_AssetFolderMesh, e_AssetFolderMaterial,
                                                               e_AssetFolderTexture};
    static void SetFolder(EAssetFolderKind eKind, int nSlot, const char* pFolder)
    {
        if (eKind == e_AssetFolderMesh)
            SetMeshFolder(nSlot, pFolder);
        else if (eKind == e_AssetFolderMaterial)
            SetMaterialFolder(nSlot, pFolder);
        else
            SetTextureFolder(nSlot, pFolder);
    }
    std::string m_sRoot;
    std::array<std::array<std::optional<std::string>, kAssetFolderSlots>, 3> m_aSaved;
    int m_nMode = 0;
    bool m_bReady = false;
};

class EditorBuildsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        m_Data = szData;
    }
    // The camp level copied into the test's folder, opened in an editor.
    CLevelEditor& OpenCamp()
    {
        fs::create_directories(m_folder / "Camp");
        for (const char* pFile : {"save.ynm", "raidinfos.ynm"})
            fs::copy_file(m_Data / "Raids/Camp/Camp" / pFile, m_folder / "Camp" / pFile);
        // The blocks' meshes are found under the sample data folder, as the level names them.
        ClearDataFolders();
        EXPECT_TRUE(AddDataFolder((m_Data.string() + "/").c_str()));
        EXPECT_TRUE(AddDataFolder((m_folder.string() + "/").c_str()));
        // As in play, the level lists the spawns its blocks activate: the navigation build's sources.
        m_pLevel->InstallAsSpawnRegistry();
        m_pEditor = std::make_unique<CLevelEditor>(m_pLevel.get());
        m_pEditor->SetDevices(&m_Keyboard, nullptr);
        m_pEditor->ReadLevelFile(Path("Camp/save.xml").c_str());
        return *m_pEditor;
    }
    fs::path m_Data;
};
} // namespace

TEST_F(EditorBuildsTest, CtrlLAndCtrlBRebuildTheSampleCampsFilesByteForByte)
{
    CSampleMeshes meshes(m_Data.string());
    ASSERT_TRUE(meshes.IsReady());
    CKelvarWorld world(nullptr); // the process-wide world the build reloads and tests links against
    CLevelEditor& editor = OpenCamp();
    ASSERT_EQ(editor.GetGrid()->GetSize(), 2);
    m_Keyboard.Press({e_ScanLeftControl}, {e_ScanL});
    Frame();
    EXPECT_GT(editor.GetGrid()->GetCollisionPolygonCount(), 0);
    EXPECT_EQ(editor.GetGrid()->GetBlock(0, 0)->nZone, 0) << "zones in grid order";
    EXPECT_GT(world.GetPolygonCount(), 0) << "the world was reloaded from the new file";
    // The collisions display walks the floor zones under a point and the cells around it.
    const int32_t nAround = editor.GetGrid()->DrawFloorZones(world, editor.GetGrid()->GetCellCentre(0, 0));
    EXPECT_GT(nAround, 0);
    EXPECT_EQ(editor.GetGrid()->DrawFloorZones(world, SVec3(90000.0f, -5000.0f, 90000.0f)), 0)
        << "no floor below a point outside the world and the grid";
    m_Keyboard.Press({e_ScanLeftControl}, {e_ScanB});
    Frame();
    ASSERT_TRUE(fs::exists(Path("Camp/save.gel")));
    ASSERT_TRUE(fs::exists(Path("Camp/save.nvm")));
    EXPECT_EQ(testsupport::ReadFileText(Path("Camp/save.gel")),
              testsupport::ReadFileText((m_Data / "Raids/Camp/Camp/save.gel").string()));
    EXPECT_EQ(testsupport::ReadFileText(Path("Camp/save.nvm")),
              testsupport::ReadFileText((m_Data / "Raids/Camp/Camp/save.nvm").string()));
    EXPECT_TRUE(m_pLevel->GetBlockGrid()->GetNavMeshManager().HasNavigation());
    // A full save writes the navigation beside the level; a timed save leaves the file alone.
    fs::remove(Path("Camp/save.nvm"));
    ASSERT_TRUE(editor.WriteLevelFile(Path("Camp/save.xml").c_str(), true));
    EXPECT_FALSE(fs::exists(Path("Camp/save.nvm"))) << "a timed save";
    ASSERT_TRUE(editor.WriteLevelFile(Path("Camp/save.xml").c_str(), false));
    ASSERT_TRUE(fs::exists(Path("Camp/save.nvm")));
    EXPECT_EQ(testsupport::ReadFileText(Path("Camp/save.nvm")),
              testsupport::ReadFileText((m_Data / "Raids/Camp/Camp/save.nvm").string()));

    // Deleting a placed item takes the obstacle standing at its place out of the navigation.
    CNavMeshManager& navigation = m_pLevel->GetBlockGrid()->GetNavMeshManager();
    const SVec3 place = editor.GetGrid()->GetCellCentre(0, 0), other = place + SVec3(400.0f, 0.0f, 0.0f);
    const int32_t nChildren = editor.GetGrid()->GetBlock(0, 0)->GetChildCount(); // its LOD file's groups
    auto pOwned = std::make_unique<CEditorItemsGroup>();
    CEditorItemsGroup* pItem = pOwned.get();
    pItem->m_bDeletable = 1;
    editor.GetGrid()->GetBlock(0, 0)->AddChild(std::move(pOwned));
    pItem->SetWorldPosition(place);
    for (const SVec3& p : {place, other})
    {
        const float at[3] = {p.x, p.y, p.z};
        const float hull[12] = {p.x - 40, p.y, p.z - 40, p.x + 40, p.y, p.z - 40, p.x + 40, p.y, p.z + 40, p.x - 40, p.y, p.z + 40};
        ASSERT_FALSE(dtStatusFailed(navigation.AddConvexObstacle(at, hull, 4, 100.0f, 0, nullptr)));
    }
    navigation.FlushObstacleRequests();
    editor.CreatePanels();
    ASSERT_EQ(editor.SelectItem(pItem, true), 0);
    m_Keyboard.Press({}, {e_ScanDelete});
    Frame();
    EXPECT_EQ(editor.GetGrid()->GetBlock(0, 0)->GetChildCount(), nChildren);
    const float afPlace[3] = {place.x, place.y, place.z}, afOther[3] = {other.x, other.y, other.z};
    EXPECT_TRUE(dtStatusFailed(navigation.RemoveObstacleAt(afPlace))) << "gone with its item";
    EXPECT_FALSE(dtStatusFailed(navigation.RemoveObstacleAt(afOther))) << "the other one stayed";
    editor.DrawHud(false);
    EXPECT_FALSE(HudShows("Collisions Polygons : 0"));
}

TEST_F(EditorBuildsTest, ReachableItemsAndTheMapComeFromTheSpawns)
{
    CSampleMeshes meshes(m_Data.string());
    ASSERT_TRUE(meshes.IsReady());
    CKelvarWorld world(nullptr);
    CLevelEditor& editor = OpenCamp();
    ASSERT_TRUE(editor.GetGrid()->GetNavMeshBuilder());
    // The camp's ground: the flat blocks and the low block a ledge below (reached by the drop links).
    // An item on the flat ground and one far outside the blocks, where no path goes.
    const std::vector<SVec3> spawns = {SVec3(-1000.0f, 0.0f, -1000.0f)};
    CBlockGrid items(2);
    items.BuildEmpty(1.0f);
    auto pNear = std::make_unique<CEditorItem>();
    pNear->SetPosition(SVec3(500.0f, 0.0f, 0.0f)); // in the block at (-1000, -1000)
    ASSERT_TRUE(pNear->SetGameplayName("crate"));
    items.GetCell(0, 0)->AddChild(std::move(pNear), "crate");
    auto pFar = std::make_unique<CEditorItem>();
    pFar->SetPosition(SVec3(20000.0f, 0.0f, 20000.0f));
    items.GetCell(1, 0)->AddChild(std::move(pFar), "crate");
    ASSERT_TRUE(editor.GetGrid()->BuildNavMesh(spawns, &items));
    const SReachableItemIndex& index = m_pLevel->GetBlockGrid()->GetNavMeshManager().GetReachableItems();
    const float afNear[3] = {-500.0f, 0.0f, -1000.0f};
    EXPECT_EQ(ReachableItemIndexFindName(index, 0, 0, "crate", afNear), e_ReachableFound);
    EXPECT_EQ(ReachableItemIndexContainsName(index, 1, 0, "crate"), e_ReachableNone) << "no path goes there";

    // The map: triangles only where a spawn reaches; a spawn off the mesh is reported and skipped.
    CMapImageBaker& baker = CMapImageBaker::Get();
    baker.BeginTriangles();
    const auto add = [](void* p, const float* a, const float* b, const float* c) {
        return static_cast<CMapImageBaker*>(p)->AddTriangle(a, b, c);
    };
    CNavMeshBuilder& builder = *editor.GetGrid()->GetNavMeshBuilder();
    const int32_t nPainted = builder.BuildReachabilityMap(spawns, add, &baker);
    EXPECT_GT(nPainted, 0);
    EXPECT_EQ(baker.GetTriangleCount(), nPainted);
    m_boxes.texts.clear();
    EXPECT_EQ(builder.BuildReachabilityMap({SVec3(50000.0f, 0.0f, 0.0f)}, add, &baker), 0);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0].find("can't be found"), std::string::npos);
    EXPECT_EQ(builder.BuildReachabilityMap({}, add, &baker), 0) << "no spawn paints nothing";
    baker.DropTriangles();
    // A map that takes three triangles: painting stops there, for every spawn.
    int32_t nRoom = 3;
    const auto three = [](void* p, const float*, const float*, const float*) { return (*static_cast<int32_t*>(p))-- > 0; };
    EXPECT_EQ(builder.BuildReachabilityMap({spawns[0], spawns[0]}, three, &nRoom), 3);
}
