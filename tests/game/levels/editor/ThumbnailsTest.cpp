// The editor lists' previews: a blocks-list page draws each block's own mesh small and turned with the view
// where its cell stands in front of the eye (its name where nothing can draw it), and an items group draws
// each variant's mesh fitted into its cell, putting the variant back afterwards, and the question-mark
// placeholder in its "random" cell. Previews draw without the camera-hole test, as level meshes; a random
// group in a grid block shows the same placeholder where it stands.
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MeshInstance.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/editor/DisplayList.h"
#include "game/levels/editor/EditorGrid.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "support/RunFolder.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
constexpr float kHalf[3] = {40.0f, 30.0f, 20.0f};

// A data folder with "Block.p3m" (a drawn box of half sides 40, 30, 20 about the origin) and its
// material, the level's engine instance table, and the debug lines on.
class ThumbnailsTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const float c[3] = {0, 0, 0};
        const std::vector<MeshSamples::SSampleBone> bones = {{"SK_Root", -1, {0, 0, 0}}};
        ASSERT_TRUE(MeshSamples::SkinnedMesh(bones, c, kHalf, "Default", "", true).Save(Path("Block.p3m").c_str()));
        // The random choices' question mark: a cube of half side 10.
        const float aQuestionHalf[3] = {10.0f, 10.0f, 10.0f};
        std::filesystem::create_directories(Path("Environment/Town/Assets/Question"));
        ASSERT_TRUE(MeshSamples::SkinnedMesh(bones, c, aQuestionHalf, "Default", "", true)
                        .Save(Path("Environment/Town/Assets/Question/Question.p3m").c_str()));
        WriteText("Default.mat", "<material type=\"default\"/>\n");
        CMorvaInstanceTable::Create().Init();
        m_bLines = AreDebugLinesEnabled();
        EnableDebugLines(true);
        ClearDebugLineBuffers();
        GetSceneGpuRecorder()->Clear();
    }
    void TearDown() override
    {
        CEditorItemsGroup::ReleasePlaceholder();
        ClearViews();
        ClearDebugLineBuffers();
        EnableDebugLines(m_bLines);
        GetSceneGpuRecorder()->Clear();
        CMorvaInstanceTable::Destroy();
        ClearDataFolders();
        AssetTablesTest::TearDown();
    }
    // The draws of the instance the recorder received, as their records.
    static std::vector<const RenderRecord*> DrawsOf(const void* pInstance)
    {
        std::vector<const RenderRecord*> records;
        const auto* p = static_cast<const CMorvaInstance*>(pInstance);
        CSceneGpuRecorder& recorder = *GetSceneGpuRecorder();
        for (int i = 0; i < recorder.GetDrawCount(); ++i)
            if (p && recorder.GetDraw(i)->m_pRecord == p->GetRenderItem())
                records.push_back(recorder.GetDraw(i)->m_pRecord);
        return records;
    }
    static float RowLength(const float* pMatrix, int nRow)
    {
        const float* r = pMatrix + 4 * nRow;
        return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    }
    // A view that sees only around the point.
    static void LookAt(const SVec3& p)
    {
        ClearViews();
        const float aCentre[3] = {p.x, p.y, p.z};
        SetViewSphere(0, aCentre, 50.0f);
    }
    // The value of a semantic in the record's own list; null when the record carries none.
    static const void* RecordValue(const RenderRecord& record, int32_t nId)
    {
        return FindSemanticInList(record.m_pSemantics, nId);
    }
    bool m_bLines = false;
};
} // namespace

TEST_F(ThumbnailsTest, ABlocksPageDrawsEachBlocksMeshSmallInItsCellAndNamesOneThatCannotDraw)
{
    testsupport::CRecorder boxes; // the missing mesh's message
    CBlockList list;
    ASSERT_EQ(list.AddModel("Block.p3m", "box"), 1);
    ASSERT_EQ(list.AddModel("Missing.p3m", "ghost"), 2);
    EXPECT_EQ(list.GetThumbnailBlock(0), nullptr) << "slot 0 is the black circle";
    CBlock* pBlock = list.GetThumbnailBlock(1);
    ASSERT_NE(pBlock, nullptr);
    ASSERT_NE(pBlock->m_pMeshInstance, nullptr) << "an engine instance of its own";
    EXPECT_EQ(list.GetThumbnailBlock(1), pBlock) << "loaded once";
    ASSERT_NE(list.GetThumbnailBlock(2), nullptr);
    EXPECT_EQ(list.GetThumbnailBlock(2)->m_pMeshInstance, nullptr);

    SBlockGroup page(list, 4);
    for (int32_t nSlot : {0, 1, 2})
        page.AddBlock(nSlot);
    page.SetRect(0.8f, 0.1f, 1.0f, 0.9f);
    // Cell 1: the right column of the first row, at depth 120 in front of the eye.
    const float fCell = 0.2f * kPanelVirtualWidth;
    const SVec3 p = PanelPointToWorld(0.8f * kPanelVirtualWidth + fCell * 0.75f, 0.1f * kPanelVirtualHeight + fCell * 0.25f, 120.0f);
    const float fScale = fCell * 0.3f / 2000.0f / GetPanelFovDegrees() * 8.004f;
    LookAt(p);
    page.Draw();

    const std::vector<const RenderRecord*> draws = DrawsOf(pBlock->m_pMeshInstance);
    ASSERT_EQ(draws.size(), 1u) << "the block's mesh went to the frame's draw";
    const RenderRecord& record = *draws[0];
    EXPECT_NEAR(record.m_vPosition[0], p.x, 0.01f);
    EXPECT_NEAR(record.m_vPosition[1], p.y, 0.01f);
    EXPECT_NEAR(record.m_vPosition[2], p.z, 0.01f);
    ASSERT_GE(record.m_nBoneMatrixCount, 1);
    for (int nRow = 0; nRow < 3; ++nRow)
        EXPECT_NEAR(RowLength(record.m_pBoneMatrices, nRow), fScale, fScale * 1e-3f) << "scaled to its cell, row " << nRow;
    // Turned with the view: the tilt times the camera's rotation.
    float afExpected[9];
    GetThumbnailRotation(0.0f, -1.8849558f, -0.62831855f, afExpected);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(pBlock->GetRotationRows()[i], afExpected[i], 1e-5f) << i;
    EXPECT_STREQ(GetLastDebugText(), "ghost") << "the block whose mesh does not load is named instead";
    EXPECT_FALSE(IsDrawingItemThumbnails()) << "the switch is down after the draw";
}

TEST_F(ThumbnailsTest, WithoutAnInstanceTableTheListLoadsNoBlockAndNamesThem)
{
    CMorvaInstanceTable::Destroy();
    CBlockList list;
    ASSERT_EQ(list.AddModel("Block.p3m", "box"), 1);
    EXPECT_EQ(list.GetThumbnailBlock(1), nullptr);
    SBlockGroup page(list, 2);
    page.AddBlock(1);
    page.SetRect(0.8f, 0.1f, 1.0f, 0.9f);
    page.Draw();
    EXPECT_EQ(GetSceneGpuRecorder()->GetDrawCount(), 0);
    EXPECT_STREQ(GetLastDebugText(), "box");
}

TEST_F(ThumbnailsTest, AnItemsGroupFitsEachVariantIntoItsCellAndPutsItBack)
{
    CEditorItemsGroup group;
    for (int i = 0; i < 2; ++i)
    {
        auto pVariant = std::make_unique<CEditorItem>();
        ASSERT_TRUE(pVariant->LoadMesh("Block.p3m", 0, 0, false));
        pVariant->SetPosition(SVec3(5.0f * float(i), 0.0f, 0.0f));
        pVariant->SetScale(SVec3(2.0f, 2.0f, 2.0f));
        group.AddChild(std::move(pVariant));
    }
    group.SelectVariant(1);
    group.SetRect(0.8f, 0.1f, 1.0f, 0.9f);
    const float fCell = 0.2f * kPanelVirtualWidth;
    // Variant 1: the right column, its cell centre 0.4 of a cell down.
    const SVec3 p = PanelPointToWorld(0.8f * kPanelVirtualWidth + fCell * 0.75f, 0.1f * kPanelVirtualHeight + fCell * 0.4f, 120.0f);
    CEditorItem& variant = *group.GetChild(1);
    const SVec3 before = variant.m_vLocalPosition;
    float afBefore[9];
    std::memcpy(afBefore, variant.GetRotationRows(), sizeof(afBefore));
    LookAt(p);
    group.Draw();

    const std::vector<const RenderRecord*> draws = DrawsOf(variant.m_pMeshInstance);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0]->m_vPosition[0], p.x, 0.01f);
    EXPECT_NEAR(draws[0]->m_vPosition[1], p.y, 0.01f);
    EXPECT_NEAR(draws[0]->m_vPosition[2], p.z, 0.01f);
    // Its radius: the largest half side (40) plus the box's offset from the group along that axis (5,
    // turned by the thumbnail's rotation); the scale fits that radius into 0.3 of the cell.
    float afTilt[9];
    GetThumbnailRotation(-0.47123894f, 3.1415927f, 0.0f, afTilt);
    float R = 0.0f;
    for (int a = 0; a < 3; ++a)
        R = std::fmax(R, kHalf[a] + std::fabs(5.0f * afTilt[3 * a]));
    const float k = 0.3f * fCell / (2.0f * R) / GetPanelFovDegrees() * 8.004f;
    ASSERT_GE(draws[0]->m_nBoneMatrixCount, 1);
    EXPECT_NEAR(RowLength(draws[0]->m_pBoneMatrices, 0), 2.0f * k, 2.0f * k * 1e-3f);
    EXPECT_EQ(variant.m_vLocalPosition, before) << "put back";
    EXPECT_EQ(variant.m_vScale, SVec3(2.0f, 2.0f, 2.0f));
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(variant.GetRotationRows()[i], afBefore[i]);
}

TEST_F(ThumbnailsTest, APreviewDrawsWithoutTheCameraHoleTestAndWithTheLevelMeshFlagsOnlyWhileItIsAPreview)
{
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll(); // the start-up registration, once a process
    CBlockList list;
    ASSERT_EQ(list.AddModel("Block.p3m", "box"), 1);
    SBlockGroup page(list, 2);
    page.AddBlock(1);
    page.SetRect(0.8f, 0.1f, 1.0f, 0.9f);
    const float fCell = 0.2f * kPanelVirtualWidth;
    LookAt(PanelPointToWorld(0.8f * kPanelVirtualWidth + fCell * 0.25f, 0.1f * kPanelVirtualHeight + fCell * 0.25f, 120.0f));
    page.Draw();
    CBlock* pBlock = list.GetThumbnailBlock(1);
    ASSERT_NE(pBlock, nullptr);
    std::vector<const RenderRecord*> draws = DrawsOf(pBlock->m_pMeshInstance);
    ASSERT_EQ(draws.size(), 1u);
    const auto* pHole = static_cast<const float*>(RecordValue(*draws[0], GameSemantic(184)));
    ASSERT_NE(pHole, nullptr) << "the preview's record says whether to test the camera hole";
    EXPECT_EQ(*pHole, 0.0f);
    const auto* pFlags = static_cast<const int32_t*>(RecordValue(*draws[0], EngineSemantic(9)));
    ASSERT_NE(pFlags, nullptr);
    EXPECT_EQ(*pFlags, kThumbnailRenderFlags);
    EXPECT_EQ(kThumbnailRenderFlags, 4) << "the level meshes' render-flag value";

    // The same block drawn as a level block: a record of its own without either value.
    GetSceneGpuRecorder()->Clear();
    pBlock->Update();
    draws = DrawsOf(pBlock->m_pMeshInstance);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(RecordValue(*draws[0], GameSemantic(184)), nullptr);
    EXPECT_EQ(RecordValue(*draws[0], EngineSemantic(9)), nullptr);
}

TEST_F(ThumbnailsTest, TheRandomCellShowsTheQuestionMarkFittedIntoItAndPutsItBack)
{
    CEditorItemsGroup group;
    auto pVariant = std::make_unique<CEditorItem>();
    ASSERT_TRUE(pVariant->LoadMesh("Block.p3m", 0, 0, false));
    group.AddChild(std::move(pVariant));
    group.SetRandom(true);
    group.SetRect(0.8f, 0.1f, 1.0f, 0.9f);
    // One variant: cell 1 is "hidden", cell 2 ("random") the left column of the second row.
    const float fCell = 0.2f * kPanelVirtualWidth;
    const SVec3 p = PanelPointToWorld(0.8f * kPanelVirtualWidth + fCell * 0.25f, 0.1f * kPanelVirtualHeight + fCell * 0.9f, 120.0f);
    LookAt(p);
    group.Draw();

    CRandomMesh& placeholder = CEditorItemsGroup::GetPlaceholder();
    ASSERT_NE(placeholder.m_pMeshInstance, nullptr) << "the question mark loaded";
    const std::vector<const RenderRecord*> draws = DrawsOf(placeholder.m_pMeshInstance);
    ASSERT_EQ(draws.size(), 1u) << "drawn once, in the random cell";
    EXPECT_NEAR(draws[0]->m_vPosition[0], p.x, 0.01f);
    EXPECT_NEAR(draws[0]->m_vPosition[1], p.y, 0.01f);
    EXPECT_NEAR(draws[0]->m_vPosition[2], p.z, 0.01f);
    // Fitted as a variant: its radius, the cube's half side about its own place, into 0.3 of the cell.
    const float k = 0.3f * fCell / (2.0f * 10.0f) / GetPanelFovDegrees() * 8.004f;
    ASSERT_GE(draws[0]->m_nBoneMatrixCount, 1);
    EXPECT_NEAR(RowLength(draws[0]->m_pBoneMatrices, 0), k, k * 1e-3f);
    EXPECT_EQ(placeholder.m_vScale, SVec3(1.0f, 1.0f, 1.0f)) << "its scale put back";
    EXPECT_EQ(placeholder.m_vLocalPosition, SVec3()) << "back at the origin";

    // Not random: the question mark still shows in its cell.
    GetSceneGpuRecorder()->Clear();
    group.SelectVariant(0);
    group.Draw();
    EXPECT_EQ(DrawsOf(placeholder.m_pMeshInstance).size(), 1u);
}

TEST_F(ThumbnailsTest, ARandomGroupOfAGridBlockShowsTheQuestionMarkWhereItStands)
{
    CEditorGrid grid(2);
    CEditorBlock& block = *grid.GetBlock(1, 0); // at (1000, 0, -1000)
    block.m_sMeshFile = "Block.p3m";
    auto pGroup = std::make_unique<CItemsGroup>();
    pGroup->SetPosition(SVec3(100.0f, 0.0f, 200.0f));
    auto pVariant = std::make_unique<CEditorItem>();
    ASSERT_TRUE(pVariant->LoadMesh("Block.p3m", 0, 0, false));
    CEditorItem& variant = *pVariant;
    pGroup->AddChild(std::move(pVariant));
    pGroup->SetRandom(true);
    CItemsGroup& group = *pGroup;
    block.AddChild(std::move(pGroup));
    LookAt(block.GetWorldPosition());

    grid.Draw(false, SVec3(0, 10000, -10000), 0.0f);
    CRandomMesh& placeholder = CEditorItemsGroup::GetPlaceholder();
    ASSERT_NE(placeholder.m_pMeshInstance, nullptr);
    std::vector<const RenderRecord*> draws = DrawsOf(placeholder.m_pMeshInstance);
    ASSERT_EQ(draws.size(), 1u);
    const SVec3 at = group.GetWorldPosition();
    EXPECT_NEAR(draws[0]->m_vPosition[0], at.x, 0.01f);
    EXPECT_NEAR(draws[0]->m_vPosition[2], at.z, 0.01f);
    EXPECT_TRUE(DrawsOf(variant.m_pMeshInstance).empty()) << "the variant itself is not shown";
    EXPECT_EQ(placeholder.m_vLocalPosition, SVec3()) << "the placeholder back at the origin";

    // A chosen variant shows itself, and no question mark.
    GetSceneGpuRecorder()->Clear();
    group.SelectVariant(0);
    grid.Draw(false, SVec3(0, 10000, -10000), 0.0f);
    EXPECT_TRUE(DrawsOf(placeholder.m_pMeshInstance).empty());
    EXPECT_EQ(DrawsOf(variant.m_pMeshInstance).size(), 1u);
}
