// The editor's pages and grid: the heat-map page painting cells (a click on the ground raises one, and the
// level file keeps it), the blocks list with its pages, missing models, refused sizes and picks, the grid's
// cell geometry and selection limits, and the grid lines it draws.
#include "EditorFixture.h"

#include "engine/foundation/input/Mouse.h"
#include "engine/render/frame/views/RenderViews.h"
#include "../DebugDrawFixture.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/editor/EditorHeatMaps.h"
#include "game/levels/editor/EditorOptions.h"

#include <cmath>

using editortest::CTestMouse;
using editortest::EditorTest;

namespace
{
class EditorPanelsTest : public EditorTest
{
protected:
    void TearDown() override
    {
        SetPanelPointer(0.0f, 0.0f);
        ResetPanelDragAnchor();
        EditorTest::TearDown();
    }
    // Clicks a button at the virtual-screen point: one frame held, one frame released.
    void Click(int nButton, float x, float y)
    {
        m_Mouse.Hold(nButton, x, y);
        Frame();
        m_Mouse.Release();
        Frame();
    }
    CTestMouse m_Mouse;
};

constexpr const char* kLevel3 = "<blocks size=\"1\"><mesh file=\"Blocks/b4.p3m\" name=\"b4\" index=\"0\"/></blocks>"
                                "<assets size=\"0\"/><level size=\"3\"></level>";
} // namespace

TEST_F(EditorPanelsTest, HeatMapCellsStayWithin0To7AndAllMapsChangeOnlyWhereTheyAgree)
{
    CEditorHeatMaps maps(4);
    ASSERT_EQ(maps.GetCurrent(), 0);
    EXPECT_FALSE(maps.PaintCell(1, 1, +1, false)) << "the entry column paints nothing";
    maps.SetCurrent(1); // map 0
    struct
    {
        int32_t nStart, nDelta, nExpected;
    } const kCases[] = {{7, +1, 7}, {0, -1, 0}, {3, +1, 4}, {3, -1, 2}};
    for (const auto& c : kCases)
    {
        maps.SetValue(0, 2, 3, c.nStart);
        maps.PaintCell(2, 3, c.nDelta, false);
        EXPECT_EQ(maps.GetValue(0, 2, 3), c.nExpected) << c.nStart << " " << c.nDelta;
        EXPECT_EQ(maps.GetValue(1, 2, 3), CHeatMaps::kDefaultValue) << "the other maps keep theirs";
    }
    // "All HeatMaps": one map differs at (0, 0), so one click changes nothing; the modifier changes every
    // map that stays within 0..7.
    maps.SetCurrent(CEditorHeatMaps::kAllMapsElement);
    EXPECT_STREQ(maps.GetElement(uint32_t(CEditorHeatMaps::kAllMapsElement))->GetName(), "All HeatMaps");
    maps.SetValue(5, 0, 0, 7);
    EXPECT_FALSE(maps.PaintCell(0, 0, +1, false));
    EXPECT_EQ(maps.GetValue(0, 0, 0), 4);
    EXPECT_TRUE(maps.PaintCell(0, 0, +1, true));
    EXPECT_EQ(maps.GetValue(0, 0, 0), 5);
    EXPECT_EQ(maps.GetValue(5, 0, 0), 7);
    EXPECT_TRUE(maps.PaintCell(1, 0, -1, false)) << "all twenty agree there";
    for (int32_t m = 0; m < CHeatMaps::kMaps; ++m)
        EXPECT_EQ(maps.GetValue(m, 1, 0), 3);
    EXPECT_EQ(CEditorHeatMaps::ValueColour(0), 0x010080u);
    EXPECT_EQ(CEditorHeatMaps::ValueColour(7), 0x800001u);
}

TEST_F(EditorPanelsTest, AClickOnTheGroundRaisesTheShownMapAndTheLevelFileKeepsIt)
{
    Write("level3.xml", kLevel3);
    CLevelEditor& editor = MakeEditor("level3.xml");
    editor.SetDevices(&m_Keyboard, &m_Mouse);
    editor.CreatePanels();
    ASSERT_NE(editor.GetHeatMaps(), nullptr);
    EXPECT_EQ(m_pLevel->GetMap(), editor.GetHeatMaps()) << "the level's heat maps are the page";
    CDisplayList& panel = *editor.GetMainPanel();
    EXPECT_STREQ(panel.GetCurrentElement()->GetName(), "Blocks");
    ASSERT_TRUE(panel.SelectByName("Heat Maps"));
    editor.GetHeatMaps()->SetCurrent(3); // map 2
    // The view looks at the origin: the middle of the screen is cell (1, 1) of the 3 x 3 grid.
    Click(4, 320.0f, 240.0f);
    EXPECT_EQ(editor.GetHeatMaps()->GetValue(2, 1, 1), 5);
    Click(5, 320.0f, 240.0f);
    Click(4, 320.0f, 240.0f);
    Click(4, 320.0f, 240.0f);
    EXPECT_EQ(editor.GetHeatMaps()->GetValue(2, 1, 1), 6);
    EXPECT_EQ(editor.GetHeatMaps()->GetValue(3, 1, 1), 4);
    EXPECT_TRUE(editor.GetGrid()->GetSelection().empty()) << "painting selects no cell";
    // A click over the panel goes to the panel, not the ground.
    Click(4, 600.0f, 10.0f);
    EXPECT_EQ(panel.GetCurrent(), 0) << "the title row shows the entries";
    EXPECT_EQ(editor.GetHeatMaps()->GetValue(2, 1, 1), 6);

    const std::string saved = Path("saved.xml");
    ASSERT_TRUE(editor.WriteLevelFile(saved.c_str(), false));
    CHeatMaps back(3);
    ASSERT_TRUE(back.LoadXml(saved.c_str()));
    EXPECT_EQ(back.GetValue(2, 1, 1), 6);
    EXPECT_EQ(back.GetValue(2, 0, 0), 4);
}

TEST_F(EditorPanelsTest, BlocksListPagesAndModelsBeyondTheDeclaredSize)
{
    // Three models under a size of 2, one without a name; two pages, one naming a model twice listed.
    std::vector<SLevelBlockDef> defs(3);
    defs[0].sMeshFile = "Blocks/a.p3m";
    defs[0].sName = "rock";
    defs[1].sMeshFile = "Blocks/b.p3m";
    defs[1].sName = "rock";
    defs[2].sMeshFile = "Blocks/c.p3m";
    std::string xml = WriteBlocksListXml(defs, {{"Rocks", {"rock"}}, {"", {"missing"}}});
    const size_t nSize = xml.find("size=\"3\"");
    ASSERT_NE(nSize, std::string::npos);
    xml.replace(nSize, 8, "size=\"2\"");
    Write("Blocks/three.xml", xml);
    CBlockList list;
    ASSERT_TRUE(list.LoadBlocksList(Path("Blocks/three.xml").c_str()));
    ASSERT_EQ(list.GetCount(), 4) << "all three and the empty model";
    EXPECT_EQ(list.GetModel(0)->sName, "No Block");
    EXPECT_EQ(list.GetModel(3)->sName, "NoName 3");
    EXPECT_EQ(list.GetModel(1)->sFile, "Blocks/a.p3m");
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_NE(m_boxes.texts.back().find("1 block(s) missing"), std::string::npos) << m_boxes.texts.back();
    ASSERT_EQ(list.CDisplayList::GetCount(), 4u) << "the entries, All and two pages";
    EXPECT_STREQ(list.GetElement(1)->GetName(), "All");
    EXPECT_STREQ(list.GetElement(2)->GetName(), "Rocks");
    EXPECT_STREQ(list.GetElement(3)->GetName(), "Group 3");
    EXPECT_EQ(list.GetPage(1)->GetBlocks(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(list.GetPage(2)->GetBlocks(), (std::vector<int32_t>{0, 1, 2})) << "both models named rock";
    EXPECT_EQ(list.GetPage(3)->GetBlocks(), (std::vector<int32_t>{0}));
    EXPECT_EQ(list.GetCurrent(), 1) << "All is shown";
}

TEST_F(EditorPanelsTest, BlocksListRefusesAbsurdCountsAndCutsExtraGroups)
{
    Write("Blocks/bad.xml", "<blocks size=\"-5\"><mesh file=\"x.p3m\" name=\"x\"><obstacles count=\"1\">"
                            "<info file=\"g0.xml\" pos=\"1 2 3\"/><info file=\"g1.xml\"/><info file=\"g2.xml\"/>"
                            "</obstacles></mesh><mesh file=\"y.p3m\" name=\"y\"><obstacles count=\"99999999\">"
                            "<info file=\"g.xml\"/></obstacles></mesh><mesh name=\"no file\"/></blocks>");
    CBlockList list;
    ASSERT_TRUE(list.LoadBlocksList(Path("Blocks/bad.xml").c_str()));
    ASSERT_EQ(list.GetCount(), 3) << "a mesh without a file is skipped";
    ASSERT_EQ(list.GetModel(1)->groups.size(), 1u) << "room for its count only";
    EXPECT_EQ(list.GetModel(1)->groups[0].sFile, "g0.xml");
    EXPECT_FLOAT_EQ(list.GetModel(1)->groups[0].aPos[2], 3.0f);
    EXPECT_TRUE(list.GetModel(2)->groups.empty()) << "an absurd count reads nothing";
    int nRefused = 0;
    for (const std::string& text : m_boxes.texts)
        nRefused += text.find("is refused") != std::string::npos;
    EXPECT_EQ(nRefused, 2) << "the size and the count";

    CBlockList missing;
    EXPECT_FALSE(missing.LoadBlocksList(Path("Blocks/none.xml").c_str()));
    EXPECT_NE(m_boxes.texts.back().find("Blocks list file not found"), std::string::npos);
    EXPECT_EQ(missing.GetCount(), 1);
}

// The blocks are read as the list is built: a saved group whose item file cannot be loaded is reported
// then, with its block's number and name.
TEST_F(EditorPanelsTest, AGroupFileThatCannotBeLoadedIsReportedWhenTheListIsRead)
{
    Write("Props/here.xml", "<group type=\"mesh\"/>");
    Write("Blocks/groups.xml", "<blocks size=\"2\"><mesh file=\"a.p3m\" name=\"a\"/><mesh file=\"x.p3m\" name=\"x\">"
                               "<obstacles count=\"2\"><info file=\"Props/here.xml\"/><info file=\"Props/gone.xml\"/>"
                               "</obstacles></mesh></blocks>");
    CBlockList list;
    ASSERT_TRUE(list.LoadBlocksList(Path("Blocks/groups.xml").c_str()));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "The element file 'Props/gone.xml' cannot be openned for the block n\u00b0" "1 ('x')");
    EXPECT_EQ(list.GetModel(2)->groups.size(), 2u) << "the block keeps its slot and its saved groups";
}

TEST_F(EditorPanelsTest, SavedGroupsThatDifferFromTheLodFileAskWhichToKeep)
{
    // Block "same" saves what its LOD file places; block "other" saves one group more.
    SLodGroupPlacement crate;
    crate.sGroupFile = "Props/crate.xml";
    crate.instances.resize(1);
    crate.instances[0].aPosition[0] = 300.0f;
    for (const char* pMesh : {"Blocks/same.p3m", "Blocks/other.p3m"})
        ASSERT_TRUE(WriteLodFile(Path(pMesh).c_str(), {crate}));
    std::vector<SLevelBlockDef> defs(2);
    defs[0].sMeshFile = "Blocks/same.p3m";
    defs[0].sName = "same";
    defs[1].sMeshFile = "Blocks/other.p3m";
    defs[1].sName = "other";
    SLevelInfo info;
    info.sFile = "Props\\crate.xml";
    info.aPos[0] = 300.02f;
    info.bHasPos = info.bHasRot = true;
    defs[0].infos = {info};
    defs[1].infos = {info, info};
    Write("Blocks/lod.xml", WriteBlocksListXml(defs, {}));
    Write("Props/crate.xml", "<group type=\"mesh\"/>");
    CBlockList list;
    ASSERT_TRUE(list.LoadBlocksList(Path("Blocks/lod.xml").c_str()));
    ASSERT_EQ(m_boxes.texts.size(), 1u) << "only the block whose groups differ asks";
    EXPECT_NE(m_boxes.texts[0].find("Different groups counts in the save file and .lod file for block other"),
              std::string::npos)
        << m_boxes.texts[0];
    EXPECT_EQ(list.GetModel(1)->groups.size(), 1u);
    ASSERT_EQ(list.GetModel(2)->groups.size(), 1u) << "not answered Yes: the LOD file's groups stand";
    EXPECT_EQ(list.GetModel(2)->groups[0].sFile, "Props/crate.xml");
}

TEST_F(EditorPanelsTest, PickingAThumbnailChoosesWhatRightClicksPaintAndUseCountsFollow)
{
    Write("level3.xml", kLevel3);
    CLevelEditor& editor = MakeEditor("level3.xml");
    editor.SetDevices(&m_Keyboard, &m_Mouse);
    editor.CreatePanels();
    CBlockList& blocks = *editor.GetBlockList();
    editor.DrawHud(true); // lays the panel out
    // The "All" page of the eleven models: thumbnails in two columns, rows 0.5 of the page's width high.
    SBlockGroup* pAll = blocks.GetPage(1);
    ASSERT_NE(pAll, nullptr);
    const float fTop = blocks.Top() + 0.1f * (blocks.Bottom() - blocks.Top());
    const float fRowHeight = 0.5f * (blocks.Right() - blocks.Left()) * 640.0f / 480.0f;
    const float fRight = (blocks.Left() + 0.75f * (blocks.Right() - blocks.Left())) * 640.0f;
    // Row 2, right column: slot 5 (model "b4").
    Click(4, fRight, (fTop + 2.5f * fRowHeight) * 480.0f);
    EXPECT_EQ(blocks.GetPaintModel(), 5);
    // Right click on the ground paints cell (1, 1) with it.
    Click(5, 320.0f, 240.0f);
    EXPECT_EQ(editor.GetGrid()->GetBlock(1, 1)->nModel, 5);
    EXPECT_EQ(blocks.GetModel(5)->nUseCount, 1);
    Click(5, 320.0f, 240.0f);
    EXPECT_EQ(blocks.GetModel(5)->nUseCount, 1) << "painting the cell again replaces its own copy";
    // Below the last thumbnail: nothing picked.
    pAll->m_nFirstVisible = 4;
    SetPanelPointer(fRight, (fTop + 3.5f * fRowHeight) * 480.0f);
    EXPECT_EQ(blocks.OnInput(4, true), -1);
    EXPECT_EQ(blocks.GetPaintModel(), -1);
    // Scrolling stops once the last row is in view: 11 thumbnails, 11 x 0.5 - 1 = 4.5.
    for (int i = 0; i < 10; ++i)
        blocks.OnInput(9, true);
    EXPECT_EQ(pAll->m_nFirstVisible, 5);
}

TEST_F(EditorPanelsTest, GridCellsAndTheirSelection)
{
    CEditorGrid grid(4);
    EXPECT_EQ(grid.GetCellCentre(0, 0), SVec3(-3000.0f, 0.0f, -3000.0f));
    EXPECT_EQ(grid.GetCellCentre(3, 1), SVec3(3000.0f, 0.0f, -1000.0f));
    for (int32_t c : {-1, 4})
        EXPECT_FALSE(grid.Select(c, 0, true)) << c;
    EXPECT_TRUE(grid.GetSelection().empty());
    grid.Select(1, 1, false);
    grid.Select(2, 2, true);
    grid.Select(1, 1, true);
    ASSERT_EQ(grid.GetSelection().size(), 1u) << "a selected cell toggled with add goes";
    EXPECT_EQ(grid.GetSelection()[0].nColumn, 2);
    grid.Select(3, 3, false);
    ASSERT_EQ(grid.GetSelection().size(), 1u);
    CEditorGrid big(40);
    for (int32_t i = 0; i < 1025; ++i)
        big.Select(i % 40, i / 40, true);
    EXPECT_EQ(big.GetSelection().size(), 1024u) << "the 1,025th cell is refused";
}

namespace
{
// A debug box: its twelve edges and a diagonal on each of its six faces.
constexpr int32_t kDebugBoxLines = 18;

class EditorGridDrawTest : public DebugDrawFixture
{
protected:
    void TearDown() override
    {
        ClearViews();
        DebugDrawFixture::TearDown();
    }
    // View 0 sees the sphere around the point.
    static void See(const SVec3& p, float fRadius)
    {
        ClearViews();
        const float aCentre[3] = {p.x, p.y, p.z};
        SetViewSphere(0, aCentre, fRadius);
    }
};
} // namespace

TEST_F(EditorGridDrawTest, ASelectedBlockOutlinesItsHouseZonesAndBoxesItsGroupsChosenVariants)
{
    CEditorGrid grid(4);
    CEditorBlock& block = *grid.GetBlock(0, 0); // at (-3000, 0, -3000)
    block.m_sMeshFile = "Blocks/b0.p3m";      // a placed model: the grid draws the block
    block.SetRotation(1);                      // a quarter turn: local x goes to world -z
    SOrientedBox zone;
    zone.vCentre = SVec3(100.0f, 0.0f, 0.0f);
    zone.vExtents = SVec3(50.0f, 20.0f, 10.0f);
    ASSERT_EQ(block.AddZone(zone, 0, 1), 0);
    const float fScale = block.GetWorldScale().x;
    const SVec3 centre = block.GetWorldPosition() + SVec3(0.0f, 0.0f, -100.0f * fScale);
    // An items group of the block, its second variant chosen, away from the zone.
    auto pGroup = std::make_unique<CItemsGroup>();
    pGroup->SetPosition(SVec3(0.0f, 0.0f, 500.0f));
    for (int i = 0; i < 2; ++i)
    {
        auto pVariant = std::make_unique<CEditorItem>();
        pVariant->SetPosition(SVec3(float(i) * 40.0f, 0.0f, 0.0f));
        pGroup->AddChild(std::move(pVariant));
    }
    pGroup->SelectVariant(1);
    CItemsGroup& group = *pGroup;
    block.AddChild(std::move(pGroup));
    const SVec3 chosen = group.GetChild(1)->GetWorldPosition();
    See(block.GetWorldPosition(), 10.0f);

    grid.Select(1, 1, false);
    grid.Draw(true, SVec3(0, 10000, -10000), 0.0f);
    int32_t nLines = 0;
    GetDebugBatch(e_DebugBatchLines, &nLines);
    EXPECT_EQ(nLines, 2 * 5 + 4) << "an unselected block shows no zone and no box";
    ClearDebugLineBuffers();

    grid.Select(0, 0, false);
    grid.Draw(true, SVec3(0, 10000, -10000), 0.0f);
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    ASSERT_EQ(nLines, 12 + kDebugBoxLines + 2 * 5 + 4)
        << "the zone's twelve edges, the chosen variant's box, the grid lines and the square";
    // The box: half size 30 about the chosen variant, not the group nor the other variant.
    for (int32_t v = 24; v < 24 + 2 * kDebugBoxLines; ++v)
    {
        const SVec3 d = Vertex(pBatch, v) - chosen;
        EXPECT_FLOAT_EQ(std::fabs(d.x), 30.0f) << v;
        EXPECT_FLOAT_EQ(std::fabs(d.y), 30.0f) << v;
        EXPECT_FLOAT_EQ(std::fabs(d.z), 30.0f) << v;
    }
    // Every corner of the outline lies on the turned box: the zone's x extent along world z.
    for (int32_t v = 0; v < 24; ++v)
    {
        const SVec3 d = Vertex(pBatch, v) - centre;
        EXPECT_NEAR(std::fabs(d.x), 10.0f * fScale, 0.01f) << v;
        EXPECT_NEAR(std::fabs(d.y), 20.0f * fScale, 0.01f) << v;
        EXPECT_NEAR(std::fabs(d.z), 50.0f * fScale, 0.01f) << v;
    }
    // Each edge runs along one axis of the box.
    for (int32_t e = 0; e < 12; ++e)
    {
        const SVec3 d = Vertex(pBatch, 2 * e + 1) - Vertex(pBatch, 2 * e);
        const int32_t nAxes = int32_t(std::fabs(d.x) > 0.01f) + int32_t(std::fabs(d.y) > 0.01f) + int32_t(std::fabs(d.z) > 0.01f);
        EXPECT_EQ(nAxes, 1) << e;
    }
    ClearDebugLineBuffers();
    grid.Draw(false, SVec3(), 0.0f);
    EXPECT_EQ(GetDebugBatch(e_DebugBatchLines, nullptr), nullptr) << "without lines no zone either";

    // A group the editor may not change boxes its choice in dark red; the variant keeps its own flags.
    group.m_bEditable = 0;
    CEditorItem& shown = *group.GetChild(1);
    shown.m_bEditable = 1;
    shown.m_bMovable = 1;
    ClearDebugLineBuffers();
    grid.Draw(true, SVec3(0, 10000, -10000), 0.0f);
    pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    ASSERT_EQ(nLines, 12 + kDebugBoxLines + 2 * 5 + 4);
    const uint32_t* pColours = static_cast<const uint32_t*>(DynamicGeometry::Address(pBatch->m_apStreams[11], pBatch->m_aOffsets[11]));
    EXPECT_EQ(pColours[24] & 0xFFFFFFu, CEditorItem::kBoundsLockedColour);
    EXPECT_EQ(pColours[24 + 2 * kDebugBoxLines - 1] & 0xFFFFFFu, CEditorItem::kBoundsLockedColour);
    EXPECT_EQ(shown.m_bEditable, 1);
    EXPECT_EQ(shown.m_bMovable, 1);
    EXPECT_EQ(shown.m_nFlags, 0);
    // The other colours: editable and deletable, editable only, and a hidden group in grey.
    const struct
    {
        uint8_t bEditable;
        uint8_t bDeletable;
        uint16_t nGroupFlags;
        uint32_t nColour;
    } cases[] = {
        {1, 1, 0, CEditorItem::kBoundsDeletableColour},
        {1, 0, 0, CEditorItem::kBoundsEditableColour},
        {1, 1, CEditorItem::kFlagHidden, CEditorItem::kBoundsHiddenColour},
    };
    for (const auto& c : cases)
    {
        group.m_bEditable = c.bEditable;
        shown.m_bDeletable = c.bDeletable;
        group.m_nFlags = c.nGroupFlags;
        ClearDebugLineBuffers();
        grid.Draw(true, SVec3(0, 10000, -10000), 0.0f);
        pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
        ASSERT_NE(pBatch, nullptr);
        ASSERT_GE(nLines, 12 + kDebugBoxLines);
        pColours = static_cast<const uint32_t*>(DynamicGeometry::Address(pBatch->m_apStreams[11], pBatch->m_aOffsets[11]));
        EXPECT_EQ(pColours[24] & 0xFFFFFFu, c.nColour) << int(c.bEditable) << int(c.bDeletable) << c.nGroupFlags;
    }
    group.m_nFlags = 0;
    ClearDebugLineBuffers();

    // Out of every view the block draws nothing, selected or not.
    See(SVec3(50000.0f, 0.0f, 50000.0f), 10.0f);
    grid.Draw(true, SVec3(0, 10000, -10000), 0.0f);
    GetDebugBatch(e_DebugBatchLines, &nLines);
    EXPECT_EQ(nLines, 2 * 5 + 4) << "the grid lines and the square only";
}

TEST_F(EditorGridDrawTest, GridLinesCoverTheGridAndEachSelectedCellGetsItsSquare)
{
    CEditorGrid grid(4);
    grid.Select(0, 0, false);
    grid.Draw(true, SVec3(0, 10000, -10000), 0.0f);
    int32_t nLines = 0;
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    ASSERT_EQ(nLines, 2 * 5 + 4) << "five lines each way and the square";
    for (int32_t v = 0; v < 20; ++v)
    {
        const SVec3 p = Vertex(pBatch, v);
        EXPECT_FLOAT_EQ(p.y, 2.0f);
        EXPECT_LE(std::fabs(p.x), 4000.0f);
        EXPECT_LE(std::fabs(p.z), 4000.0f);
    }
    EXPECT_FLOAT_EQ(Vertex(pBatch, 0).x, -4000.0f);
    EXPECT_FLOAT_EQ(Vertex(pBatch, 16).x, 4000.0f) << "the last line along z";
    EXPECT_FLOAT_EQ(Vertex(pBatch, 18).z, 4000.0f) << "the last line along x";
    for (int32_t v = 20; v < 28; ++v)
    {
        const SVec3 p = Vertex(pBatch, v);
        EXPECT_FLOAT_EQ(p.y, 20.0f);
        EXPECT_TRUE(p.x == -4000.0f || p.x == -2000.0f) << p.x;
        EXPECT_TRUE(p.z == -4000.0f || p.z == -2000.0f) << p.z;
    }
    ClearDebugLineBuffers();
    grid.Draw(false, SVec3(), 0.0f);
    EXPECT_EQ(GetDebugBatch(e_DebugBatchLines, nullptr), nullptr) << "without lines nothing is drawn";

    // The heat maps on the ground: on a 4 x 4 grid, row 0 column 0 covers -4000..-2000.
    CEditorHeatMaps maps(4);
    maps.SetCurrent(1);
    maps.DrawGround(2000.0f);
    int32_t nTriangles = 0;
    const DynamicDraw* pTriangles = GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
    ASSERT_NE(pTriangles, nullptr);
    EXPECT_EQ(nTriangles, 32) << "two a cell";
    EXPECT_EQ(Vertex(pTriangles, 0), SVec3(-4000.0f, 10.0f, -4000.0f));
    EXPECT_EQ(Vertex(pTriangles, 2), SVec3(-2000.0f, 10.0f, -2000.0f));
}

TEST_F(EditorPanelsTest, GameplaySurfacesAreListedByTypeAndRefreshedAtMostEveryThreeSeconds)
{
    ClearGameplayNames(); // the types are the names table's: this test's only
    {
        CBlockGrid grid(2);
        grid.BuildEmpty(1.0f);
        // Type "wood": one surface that spawns and one that does not; type "rock": none placed.
        for (int32_t nSpawn : {1, 0})
        {
            auto pSurface = std::make_unique<CGameplaySurface>();
            ASSERT_TRUE(pSurface->SetGameplayName("wood"));
            pSurface->m_nSpawnKind = nSpawn;
            pSurface->SetPosition(SVec3(float(100 * nSpawn), 0.0f, 0.0f));
            grid.GetCell(1, 1)->AddChild(std::move(pSurface));
        }
        CEditorItem named;
        ASSERT_TRUE(named.SetGameplayName("rock"));
        CGameplaySurfacesList list;
        list.SetGrid(&grid);
        list.SetRect(0.8f, 0.1f, 1.0f, 1.0f);
        list.SetTime(10.0);
        list.Draw();
        ASSERT_TRUE(list.WasRefreshed());
        ASSERT_EQ(list.GetTypeCount(), 2);
        EXPECT_STREQ(list.GetType(0).pName, "wood");
        ASSERT_EQ(list.GetType(0).surfaces.size(), 2u);
        EXPECT_EQ(list.GetType(0).bSpawn, 1);
        EXPECT_EQ(list.GetType(0).surfaces[0].nColour, CGameplaySurfacesList::kSpawnColour);
        EXPECT_EQ(list.GetType(0).surfaces[1].nColour, CGameplaySurfacesList::kSurfaceColour);
        EXPECT_TRUE(list.GetType(1).surfaces.empty());
        // Within three seconds nothing is collected again; after them, the chosen type is.
        list.SetTime(12.0);
        list.Draw();
        EXPECT_EQ(list.GetLastRefresh(), 10.0);
        list.SetTime(13.5);
        list.Draw();
        EXPECT_EQ(list.GetLastRefresh(), 13.5);
        // A click below the last type keeps the choice but refreshes it.
        SetPanelPointer(0.9f * 640.0f, 0.9f * 480.0f);
        list.SetTime(14.0);
        EXPECT_EQ(list.OnInput(4, true), -1);
        EXPECT_EQ(list.GetSelected(), 0);
        EXPECT_EQ(list.GetLastRefresh(), 14.0);
        const float fLine = 0.9f * 0.05f;
        SetPanelPointer(0.9f * 640.0f, (0.1f + 1.5f * fLine) * 480.0f);
        list.OnInput(4, true);
        EXPECT_EQ(list.GetSelected(), 1);
        list.OnInput(9, true);
        EXPECT_EQ(list.GetFirstVisible(), 0) << "two types: no room to scroll by three";

        CItemOptionsList options;
        options.Draw();
        EXPECT_EQ(options.OnInput(4, true), -1) << "no target";
    }
    ClearGameplayNames();
}

TEST_F(EditorPanelsTest, ATypeWithMoreSurfacesThanTheListHoldsShowsItsFirst8192)
{
    ClearGameplayNames();
    {
        CBlockGrid grid(8);
        grid.BuildEmpty(1.0f);
        // 141 surfaces of one type in each of the 64 blocks: 9,024 in all, under the per-block limit.
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t column = 0; column < 8; ++column)
                for (int32_t i = 0; i < 141; ++i)
                {
                    auto pSurface = std::make_unique<CGameplaySurface>();
                    ASSERT_TRUE(pSurface->SetGameplayName("field"));
                    grid.GetCell(column, row)->AddChild(std::move(pSurface));
                }
        CGameplaySurfacesList list;
        list.SetGrid(&grid);
        list.SetRect(0.8f, 0.1f, 1.0f, 1.0f);
        list.SetTime(1.0);
        list.Draw();
        ASSERT_EQ(list.GetTypeCount(), 1);
        EXPECT_EQ(int32_t(list.GetType(0).surfaces.size()), CGameplaySurfacesList::kMaxSurfaces);
    }
    ClearGameplayNames();
}
