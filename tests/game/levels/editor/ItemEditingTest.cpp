// Editing the level's items: clicks through the cursor step through overlapping items, Ctrl + click
// toggles, deleting and undoing items (placed ones deleted, the model's own groups hidden), placing the
// chosen asset with a right click, copying and pasting items, gizmo drags with their undo and the Shift
// copy, the transform offset, the ring releasing the clones of records it overwrites, and the level file
// keeping the items.
#include "EditorFixture.h"

#include "game/levels/level/GameLevel.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/editor/DisplayList.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorItemsGroup.h"

#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using editortest::CTestMouse;
using editortest::EditorTest;

namespace
{
// Three empty v entries cover the selections the tests write: 0 for the placed crates, 1 and 2 for
// the model's own groups in the hiding test.
constexpr const char* kCrate =
    "<group type=\"prop\" random=\"false\" editable=\"true\" hideable=\"true\"><v/><v/><v/></group>";
constexpr float kCentreX = 320.0f, kCentreY = 240.0f; // the middle of the virtual screen
constexpr float kBesideX = 324.0f;                     // 4 units right of the middle

// Compares axis by axis with EXPECT, so one bad position reports all its wrong axes. The tolerance
// of 0.05 is below the 0.1 that a block scale of 1.001 adds at 100 units, so a position that
// missed the scaling fails.
void ExpectNear(const SVec3& a, const SVec3& b, const char* pWhat)
{
    EXPECT_NEAR(a.x, b.x, 0.05f) << pWhat;
    EXPECT_NEAR(a.y, b.y, 0.05f) << pWhat;
    EXPECT_NEAR(a.z, b.z, 0.05f) << pWhat;
}

// Counts the occupied slots of the table all item groups share. Clones held by undo records count
// as well as crates standing on blocks, so a test compares the result with a baseline taken
// earlier instead of expecting an absolute number.
int32_t LiveGroups()
{
    int32_t n = 0;
    for (uint32_t i = 0; i < CItemsGroup::GetTableCapacity(); ++i)
        n += CItemsGroup::GetLiveGroup(i) ? 1 : 0;
    return n;
}

class ItemEditingTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        Write("Props/Crate.xml", kCrate);
        // The assets list gets one page, "Props", with one entry. Tests reach it by choosing
        // "Assets" in the main panel, then "Props", then "Crate"; the level files name the same
        // asset.
        Write("assets.xml", WriteAssetsListXml({{"Props", {"Props/Crate.xml"}}}));
    }
    // The panel pointer and drag anchor are set through free functions and belong to no editor
    // object, so they would carry the last click over into the next test unless they are put back
    // here.
    void TearDown() override
    {
        SetPanelPointer(0.0f, 0.0f);
        ResetPanelDragAnchor();
        EditorTest::TearDown();
    }
    // A 3 x 3 level with the model at cell (1, 1) (centred on the origin), crates placed on it at those
    // positions in the block, and the extra text inside its "block" element.
    CLevelEditor& Open(const char* pModel, const std::vector<SVec3>& crates, const std::string& sExtra = "")
    {
        // The model's saved groups, as many as its "obstacles" choices: the two crates its LOD file places.
        const std::string sGroups = sExtra.empty() ? ""
                                                   : "<obstacles count=\"2\"><info file=\"Props/Crate.xml\" pos=\"200 0 0\"/>"
                                                     "<info file=\"Props/Crate.xml\" pos=\"-200 0 0\"/></obstacles>";
        // The text stops inside the open "block" element so that the extra text and the crates can
        // follow; the closing tags are added only when the file is written. Mesh index 0 ties the
        // block to the single model listed under "blocks".
        std::string level = std::string("<blocks size=\"1\"><mesh file=\"Blocks/") + pModel + ".p3m\" name=\"" + pModel +
                            "\" index=\"0\">" + sGroups + "</mesh></blocks><assets size=\"1\"><xml file=\"Props/Crate.xml\" name=\"Crate\"/>"
                            "</assets><level size=\"3\"><block><mesh index=\"0\"/><position x=\"1\" y=\"1\"/>"
                            "<rotation value=\"0\"/>" +
                            sExtra;
        if (!crates.empty())
        {
            level += "<assets size=\"" + std::to_string(crates.size()) + "\">";
            for (const SVec3& p : crates)
            {
                // The fixed text takes 37 characters and a coordinate such as -600.000000 takes
                // 11, so an entry of this size needs about 70 of the 160. A far longer number
                // would be cut off by snprintf and leave broken XML in the level file.
                char info[160];
                std::snprintf(info, sizeof(info), "<info name=\"Crate\" sel=\"0\" pos=\"%f %f %f\"/>", double(p.x),
                              double(p.y), double(p.z));
                level += info;
            }
            level += "</assets>";
        }
        Write("level.xml", level + "</block></level>");
        return Reopen("level.xml");
    }
    // Replaces the editor with a fresh one on the same level and reads the file into it. An editor
    // reference returned by an earlier Open() or Reopen() is dead afterwards, and blocks and items
    // should be fetched again through Block().
    CLevelEditor& Reopen(const char* pLevel)
    {
        // Destroys the old editor before the new one is built. With the assignment alone, the new
        // editor would be constructed while the old one was still attached to the same level.
        m_pEditor.reset();
        m_pEditor = std::make_unique<CLevelEditor>(m_pLevel.get());
        m_pEditor->SetDevices(&m_Keyboard, &m_Mouse);
        // Both lists are filled before the level is read, because the level file refers to their
        // entries: the model by its file and name, the crates by the asset name.
        EXPECT_TRUE(m_pEditor->GetBlockList()->LoadBlocksList(Path("Blocks/list.xml").c_str()));
        EXPECT_TRUE(m_pEditor->GetAssetsList()->LoadAssetsList(Path("assets.xml").c_str()));
        m_pEditor->ReadLevelFile(Path(pLevel).c_str());
        m_pEditor->CreatePanels();
        // The origin is the centre of cell (1, 1), so a Click() with default coordinates falls on
        // the middle block until a test moves the camera.
        LookAt(SVec3{0.0f, 0.0f, 0.0f});
        return *m_pEditor;
    }
    // The camera high above the point, looking down at it: the middle of the screen shows it.
    void LookAt(const SVec3& p) { m_pEditor->SetCamera(SVec3{p.x, 3000.0f, p.z - 10.0f}, p); }
    // A click takes two frames, one with the button down and one after its release, so that a
    // second Click() at the same spot is a new press and not a button still held. The tests select
    // with button 4 and place assets with button 5.
    void Click(int nButton, float x = kCentreX, float y = kCentreY, std::initializer_list<int32_t> held = {})
    {
        m_Keyboard.Press(held, {});
        m_Mouse.Hold(nButton, x, y);
        Frame();
        m_Mouse.Release();
        Frame();
    }
    // Runs a single frame with the first list as keys already down, such as Ctrl, and the second
    // as keys going down in that frame, which trigger the command.
    void Keys(std::initializer_list<int32_t> held, std::initializer_list<int32_t> pressed)
    {
        m_Keyboard.Press(held, pressed);
        Frame();
    }
    // Looks the block up through the current editor on each call, so it stays right after
    // Reopen(). Cells run from 0 to 2 and are 2000 units wide, which puts cell (0, 1) at x =
    // -2000. Cells the level file leaves empty have a block here too: the paste test puts items on
    // one.
    CBlock& Block(int32_t nColumn = 1, int32_t nRow = 1) { return *m_pEditor->GetLevelBlock(nColumn, nRow); }
    CEditorGizmo& Gizmo() { return *m_pEditor->GetGizmo(); }
    // The "obstacles" sel and the asset count of the saved file's block.
    std::string SavedSel(const char* pFile, int* pAssets = nullptr)
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.LoadFile(Path(pFile).c_str()), tinyxml2::XML_SUCCESS);
        // Reads the first block element only, which is enough because these levels are saved with
        // a model in the middle cell alone.
        const tinyxml2::XMLElement* pBlock = doc.FirstChildElement("level")->FirstChildElement("block");
        // The count is zeroed before the search, so a block saved without an "assets" element
        // gives 0 and not the caller's old value.
        if (pAssets)
        {
            *pAssets = 0;
            if (const tinyxml2::XMLElement* a = pBlock->FirstChildElement("assets"))
                for (const tinyxml2::XMLElement* e = a->FirstChildElement(); e; e = e->NextSiblingElement())
                    ++*pAssets;
        }
        const tinyxml2::XMLElement* pObstacles = pBlock->FirstChildElement("obstacles");
        // An absent element or attribute gives an empty string. The text is copied into the
        // returned string, which matters because the document that owns the attribute is destroyed
        // on return.
        return pObstacles && pObstacles->Attribute("sel") ? pObstacles->Attribute("sel") : "";
    }

    CTestMouse m_Mouse;
};
} // namespace

TEST_F(ItemEditingTest, ClicksAtOneSpotStepThroughOverlappingItemsAndCtrlClickTogglesOne)
{
    // The first three crates share one spot to give the clicks something to step through; the
    // fourth stands alone, far enough away to restart the cycle.
    CLevelEditor& editor = Open("b4", {{100, 0, 200}, {100, 0, 200}, {100, 0, 200}, {-600, 0, -600}});
    ASSERT_EQ(Block().GetChildCount(), 4);
    CEditorItem* apCrates[4] = {Block().GetChild(0), Block().GetChild(1), Block().GetChild(2), Block().GetChild(3)};
    ExpectNear(apCrates[0]->GetWorldPosition(), SVec3(100.1f, 0.0f, 200.2f), "placed on the block (scale 1.001)");
    // The gizmo takes clicks on its handles first: a small one, and clicks a little beside the items' centre
    // (some 18 units on the ground), reach the items.
    Gizmo().SetSize(1.0f);
    LookAt(apCrates[0]->GetWorldPosition());
    Click(4, kBesideX);
    EXPECT_EQ(Gizmo().GetCount(), 0) << "without a selected cell nothing is picked: the click selects the cell";
    ASSERT_EQ(editor.GetGrid()->GetSelection().size(), 1u);
    // Stepping begins at the crate with index 1, goes on to 2, wraps to 0, and the fourth click is
    // back at 1. Four clicks on three crates are the fewest that show the cycle closing.
    const CEditorItem* expected[] = {apCrates[1], apCrates[2], apCrates[0], apCrates[1]};
    for (const CEditorItem* pExpected : expected)
    {
        Click(4, kBesideX);
        ASSERT_EQ(Gizmo().GetCount(), 1);
        EXPECT_EQ(Gizmo().GetItem(0), pExpected);
    }
    EXPECT_STREQ(editor.GetMainPanel()->GetCurrentElement()->GetName(), "Assets") << "the selection shows the assets";
    // Away by more than 32 units and back: the cycle starts again with the second hit.
    LookAt(apCrates[3]->GetWorldPosition());
    // The crate picked by the last loop click is still selected, so adding the lone crate makes
    // two. The next Ctrl + click takes the lone crate out again and leaves the earlier one.
    Click(4, kBesideX, kCentreY, {e_ScanLeftControl});
    EXPECT_EQ(Gizmo().GetCount(), 2) << "Ctrl + click adds";
    Click(4, kBesideX, kCentreY, {e_ScanLeftControl});
    EXPECT_EQ(Gizmo().GetCount(), 1) << "Ctrl + click on a selected item takes it out";
    // Two screen units are some 9 units on the ground, going by the 18 measured for 4, so this
    // click is well inside the 32 unit limit although it is not at the same point.
    Click(4, kBesideX + 2.0f, kCentreY);
    EXPECT_EQ(Gizmo().GetItem(0), apCrates[3]) << "a click within 32 units keeps stepping (one item here)";
    // A click on the ground beside the items clears the item selection and selects the cell.
    LookAt(SVec3{-600.0f, 0.0f, 600.0f});
    Click(4);
    EXPECT_EQ(Gizmo().GetCount(), 0);
    ASSERT_EQ(editor.GetGrid()->GetSelection().size(), 1u);
    // Escape clears both selections.
    LookAt(apCrates[3]->GetWorldPosition());
    Click(4, kBesideX);
    ASSERT_EQ(Gizmo().GetCount(), 1);
    Keys({}, {e_ScanEscape});
    EXPECT_EQ(Gizmo().GetCount(), 0);
    EXPECT_TRUE(editor.GetGrid()->GetSelection().empty());
}

TEST_F(ItemEditingTest, DeletingPlacedItemsAndUndoingOnceBringsThemAllBackWhereTheyWere)
{
    CLevelEditor& editor = Open("b4", {{100, 0, 200}, {-300, 0, 0}, {500, 0, -400}});
    // Passing false adds to the selection, so three calls end with three items; passing true, as
    // other tests do, starts a new selection.
    for (int32_t i = 0; i < 3; ++i)
        editor.SelectItem(Block().GetChild(i), false);
    ASSERT_EQ(Gizmo().GetCount(), 3);
    Keys({}, {e_ScanDelete});
    EXPECT_EQ(Block().GetChildCount(), 0) << "placed items are deleted";
    EXPECT_EQ(Gizmo().GetCount(), 0);
    EXPECT_TRUE(editor.IsModified());
    ASSERT_TRUE(editor.WriteLevelFile(Path("deleted.xml").c_str(), false));
    // Starts at -1 so that a count that was never written cannot pass for the expected 0.
    int nAssets = -1;
    SavedSel("deleted.xml", &nAssets);
    EXPECT_EQ(nAssets, 0);

    // Undo is Ctrl + W in all these tests.
    Keys({e_ScanLeftControl}, {e_ScanW});
    ASSERT_EQ(Block().GetChildCount(), 3) << "one undo takes back the whole deletion";
    EXPECT_EQ(Gizmo().GetCount(), 3) << "and selects what it restored";
    std::vector<SVec3> positions;
    for (int32_t i = 0; i < 3; ++i)
        positions.push_back(Block().GetChild(i)->GetWorldPosition());
    const SVec3 kExpected[] = {{100.1f, 0.0f, 200.2f}, {-300.3f, 0.0f, 0.0f}, {500.5f, 0.0f, -400.4f}};
    // The restored children may come back in another order than before, so each expected point is
    // searched for among all of them. The expected values are the file positions times 1.001, for
    // example 500 to 500.5 and -400 to -400.4.
    for (const SVec3& p : kExpected)
    {
        bool bFound = false;
        for (const SVec3& q : positions)
            bFound = bFound || (std::fabs(p.x - q.x) < 0.05f && std::fabs(p.z - q.z) < 0.05f);
        EXPECT_TRUE(bFound) << p.x << " " << p.z;
    }
    ASSERT_TRUE(editor.WriteLevelFile(Path("restored.xml").c_str(), false));
    SavedSel("restored.xml", &nAssets);
    EXPECT_EQ(nAssets, 3);
}

TEST_F(ItemEditingTest, DeletingAModelsOwnGroupHidesItAndTheLevelFileSaysSo)
{
    // Model b5 has two saved groups; its LOD file places two crates.
    SLodGroupPlacement lod;
    // Two placements with one instance each, at x = 200 and x = -200, match the two saved groups
    // that Open() writes into the block list when it is given extra text.
    lod.sGroupFile = "Props/Crate.xml";
    lod.instances.resize(1);
    lod.instances[0].aPosition[0] = 200.0f;
    SLodGroupPlacement lod2 = lod;
    lod2.instances[0].aPosition[0] = -200.0f;
    // The LOD file has to be on disk before Open() reads the level, since the block takes its own
    // groups from it.
    ASSERT_TRUE(WriteLodFile(Path("Blocks/b5.p3m").c_str(), {lod, lod2}));
    // The "sel" text holds one number per own group in child order: variant 1 for the first and 2
    // for the second.
    CLevelEditor& editor = Open("b5", {}, "<obstacles sel=\"1 2 \"/>");
    ASSERT_EQ(Block().GetChildCount(), 2);
    auto* pFirst = dynamic_cast<CItemsGroup*>(Block().GetChild(0));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetSelected(), 1u) << "the level file chose the variants";
    editor.SelectItem(pFirst, true);
    Keys({}, {e_ScanDelete});
    EXPECT_EQ(Block().GetChildCount(), 2) << "the model's own group is hidden, not deleted";
    EXPECT_NE(pFirst->m_nFlags & CEditorItem::kFlagHidden, 0);
    ASSERT_TRUE(editor.WriteLevelFile(Path("hidden.xml").c_str(), false));
    // The negative number marks the hidden group: its choice 1 is saved as -2, while the visible
    // group keeps its 2. The variant is not lost, as the undo below brings back "1 2 ".
    EXPECT_EQ(SavedSel("hidden.xml"), "-2 2 ");

    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(pFirst->m_nFlags & CEditorItem::kFlagHidden, 0);
    ASSERT_TRUE(editor.WriteLevelFile(Path("shown.xml").c_str(), false));
    EXPECT_EQ(SavedSel("shown.xml"), "1 2 ");
    // The hidden choice read back hides the group again.
    Reopen("hidden.xml");
    EXPECT_NE(Block().GetChild(0)->m_nFlags & CEditorItem::kFlagHidden, 0);
}

TEST_F(ItemEditingTest, ARightClickPlacesTheChosenAssetWhichTheFileKeepsAndUndoRemoves)
{
    CLevelEditor& editor = Open("b4", {});
    CDisplayList& panel = *editor.GetMainPanel();
    ASSERT_TRUE(panel.SelectByName("Assets"));
    CAssetsList& assets = *editor.GetAssetsList();
    ASSERT_TRUE(assets.SelectByName("Props"));
    auto* pPage = dynamic_cast<CDisplayList*>(assets.GetCurrentElement());
    ASSERT_NE(pPage, nullptr);
    // The page is open but no entry on it is chosen, so this click checks that having a page alone
    // is not enough to place something.
    Click(5);
    EXPECT_EQ(Block().GetChildCount(), 0) << "no asset chosen on the page: nothing placed";
    ASSERT_TRUE(pPage->SelectByName("Crate"));
    LookAt(SVec3{300.0f, 0.0f, -500.0f});
    Click(5);
    ASSERT_EQ(Block().GetChildCount(), 1);
    CEditorItem* pCrate = Block().GetChild(0);
    // The crate stands at the clicked world point itself, without the factor 1.001 seen on
    // positions from a file. For the point to survive saving and reading back, the file must hold
    // about 299.7 for x, since 299.7 times 1.001 gives 300.
    ExpectNear(pCrate->GetWorldPosition(), SVec3(300.0f, 0.0f, -500.0f), "at the point under the cursor");
    EXPECT_EQ(pCrate->m_bDeletable, 1);
    ASSERT_EQ(Gizmo().GetCount(), 1);
    EXPECT_EQ(Gizmo().GetItem(0), pCrate);
    // Three cells of 2000 units around the origin reach from -3000 to 3000, so x = 5000 is past
    // the edge of the grid.
    LookAt(SVec3{5000.0f, 0.0f, 0.0f});
    Click(5);
    EXPECT_EQ(Block().GetChildCount(), 1) << "outside the grid nothing is placed";

    ASSERT_TRUE(editor.WriteLevelFile(Path("placed.xml").c_str(), false));
    Reopen("placed.xml");
    ASSERT_EQ(Block().GetChildCount(), 1);
    ExpectNear(Block().GetChild(0)->GetWorldPosition(), SVec3(300.0f, 0.0f, -500.0f), "read back");
    // In the first editor the undo takes the placed crate away.
    CLevelEditor& again = Open("b4", {});
    // The new editor has its own panels and lists, so the page and the asset must be chosen again
    // before a right click can place anything.
    ASSERT_TRUE(again.GetMainPanel()->SelectByName("Assets"));
    ASSERT_TRUE(again.GetAssetsList()->SelectByName("Props"));
    ASSERT_TRUE(dynamic_cast<CDisplayList*>(again.GetAssetsList()->GetCurrentElement())->SelectByName("Crate"));
    Click(5);
    ASSERT_EQ(Block().GetChildCount(), 1);
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(Block().GetChildCount(), 0);
    EXPECT_EQ(Gizmo().GetCount(), 0);
}

// With the level's world loaded the asset goes where the cursor meets its polygons: on a roof above the
// ground, on the floor, and nowhere where the cursor meets nothing.
TEST_F(ItemEditingTest, ARightClickPlacesTheAssetOnTheWorldUnderTheCursor)
{
    InitWorldQueries(2048);
    CWorldBuilder builder({-3000, -200, -3000}, {3000, 1000, 3000}, 1, 1, 1);
    // The arguments are the height, then the x range, then the z range. This floor ends at x = 0,
    // which leaves the right half of the level without ground apart from the roof.
    builder.AddFloor(0, -3000, 0, -3000, 3000);      // the floor of the left half only
    builder.AddFloor(300, 200, 400, -600, -400);     // a roof
    CKelvarWorld world{nullptr};
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "roof"));
    // The loaded world has to be the global one here, or the clicks below would be tested without
    // any polygons to meet.
    ASSERT_EQ(g_pKelvarWorld, &world);

    CLevelEditor& editor = Open("b4", {});
    ASSERT_TRUE(editor.GetMainPanel()->SelectByName("Assets"));
    ASSERT_TRUE(editor.GetAssetsList()->SelectByName("Props"));
    ASSERT_TRUE(dynamic_cast<CDisplayList*>(editor.GetAssetsList()->GetCurrentElement())->SelectByName("Crate"));
    // The eye is at height 3000 and z = -510. Down to the roof at 300 the ray covers 2700 of 3000
    // units, nine tenths of its 10 units along z, and so arrives at -510 + 9 = -501.
    LookAt(SVec3{300.0f, 0.0f, -500.0f});
    Click(5);
    ASSERT_EQ(Block().GetChildCount(), 1);
    // The eye stands 10 behind the point: the ray meets the roof 1 before it.
    ExpectNear(Block().GetChild(0)->GetWorldPosition(), SVec3(300.0f, 300.0f, -501.0f), "on the roof");
    LookAt(SVec3{-500.0f, 0.0f, 500.0f});
    Click(5);
    ASSERT_EQ(Block().GetChildCount(), 2);
    ExpectNear(Block().GetChild(1)->GetWorldPosition(), SVec3(-500.0f, 0.0f, 500.0f), "on the floor");
    // This point is inside the grid, in cell (2, 1), so it is the empty world under the cursor
    // that stops the placing and not the edge of the grid.
    LookAt(SVec3{1500.0f, 0.0f, 500.0f});
    Click(5);
    EXPECT_EQ(Block().GetChildCount(), 2) << "no polygon under the cursor: nothing placed";
}

TEST_F(ItemEditingTest, CopiedItemsPasteAroundTheViewAndNotOnAHorizontalView)
{
    CLevelEditor& editor = Open("b4", {{100, 0, 0}, {300, 0, 0}});
    editor.SelectItem(Block().GetChild(0), true);
    editor.SelectItem(Block().GetChild(1), false);
    Keys({e_ScanLeftControl}, {e_ScanC});
    EXPECT_EQ(editor.GetClipboardCount(), 2);
    LookAt(SVec3{-2000.0f, 0.0f, 0.0f}); // cell (0, 1)
    Keys({e_ScanLeftControl}, {e_ScanV});
    CBlock& left = Block(0, 1);
    ASSERT_EQ(left.GetChildCount(), 2) << "each copy on the block under its place";
    // The sources stand at 100.1 and 300.3, so their pivot is 200.2 and each lies 100.1 from it.
    // Around the viewed point at -2000 that gives -2100.1 and -1899.9.
    ExpectNear(left.GetChild(0)->GetWorldPosition(), SVec3(-2100.1f, 0.0f, 0.0f), "pivot offset kept");
    ExpectNear(left.GetChild(1)->GetWorldPosition(), SVec3(-1899.9f, 0.0f, 0.0f), "pivot offset kept");
    EXPECT_EQ(Gizmo().GetCount(), 2) << "the copies are the selection";
    EXPECT_EQ(Block().GetChildCount(), 2) << "the sources stay";
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(left.GetChildCount(), 0) << "one undo takes the paste back";
    // Looking along the ground there is no point to paste items at.
    editor.SetCamera(SVec3{0.0f, 0.0f, -5000.0f}, SVec3{0.0f, 0.0f, 0.0f});
    Keys({e_ScanLeftControl}, {e_ScanV});
    int32_t nItems = 0;
    // Counts the children of all nine blocks, because a paste at a wrong point could land on any
    // of them. The two found are the sources.
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            nItems += Block(column, row).GetChildCount();
    EXPECT_EQ(nItems, 2);
    // A cut takes the sources away; one undo puts them back.
    editor.SelectItem(Block().GetChild(0), true);
    editor.SelectItem(Block().GetChild(1), false);
    Keys({e_ScanLeftControl}, {e_ScanX});
    EXPECT_EQ(Block().GetChildCount(), 0);
    EXPECT_EQ(editor.GetClipboardCount(), 2);
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(Block().GetChildCount(), 2);
}

TEST_F(ItemEditingTest, GizmoDragsAddToTheOffsetAndUndoPutsAMovedItemBackUnderItsBlock)
{
    CLevelEditor& editor = Open("b4", {{100, 0, 200}});
    CEditorItem* pCrate = Block().GetChild(0);
    editor.SelectItem(pCrate, true);
    Gizmo().SetGlobal(true);
    // The axis is set by hand because the drag is driven directly, with no cursor over a handle to
    // choose one.
    Gizmo().SetActiveAxis(SVec3{1.0f, 0.0f, 0.0f});
    const SVec3 eye{0.0f, 3000.0f, 0.0f};
    // The first point is where the drag is now, the second where it was before. The two steps of
    // 1000 and 500 add up to 1500 and take the crate from x = 100.1 to 1600.1, past the cell
    // border at 1000.
    editor.DragTransform(SVec3{1000.0f, 0.0f, 0.0f}, SVec3{0.0f, 0.0f, 0.0f}, eye);
    editor.DragTransform(SVec3{1500.0f, 0.0f, 0.0f}, SVec3{1000.0f, 0.0f, 0.0f}, eye);
    EXPECT_TRUE(editor.IsTransforming());
    ExpectNear(editor.GetTransformOffset(), SVec3(1500.0f, 0.0f, 0.0f), "world units");
    ExpectNear(pCrate->GetWorldPosition(), SVec3(1600.1f, 0.0f, 200.2f), "moved along x");
    EXPECT_EQ(pCrate->GetParent(), &Block(2, 1)) << "into the next cell's block";
    Frame(); // no button held: the transformation ends
    EXPECT_FALSE(editor.IsTransforming());
    EXPECT_EQ(editor.GetUndoCount(), 1) << "one record for the whole drag";
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(pCrate->GetParent(), &Block(1, 1)) << "back under its former block";
    ExpectNear(pCrate->GetWorldPosition(), SVec3(100.1f, 0.0f, 200.2f), "back in place");

    // Turning: degrees.
    editor.SelectItem(pCrate, true);
    Gizmo().SetMode(CEditorGizmo::e_ModeRotate);
    Gizmo().SetActiveAxis(SVec3{0.0f, 1.0f, 0.0f});
    editor.DragTransform(SVec3{100.0f, 0.0f, 0.0f}, SVec3{0.0f, 0.0f, 0.0f}, eye);
    // The turn is 0.001 times pi radians per unit dragged: 100 units give 0.314 radians, or 18
    // degrees. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(editor.GetTransformOffset().y), 100.0f * 0.001f * 3.14159265f * 57.295776f, 0.01f);
    EXPECT_NEAR(editor.GetTransformOffset().x, 0.0f, 1e-4f);
    editor.EndTransform();

    // Translating with Shift held moves fresh copies and leaves the source in place.
    editor.SelectItem(pCrate, true);
    Gizmo().SetMode(CEditorGizmo::e_ModeTranslate);
    // The gizmo still uses the global axes set above, so the drag runs along the world's z
    // although the crate has just been turned about y.
    Gizmo().SetActiveAxis(SVec3{0.0f, 0.0f, 1.0f});
    const SVec3 before = pCrate->GetWorldPosition();
    m_Keyboard.Press({e_ScanLeftShift}, {});
    editor.DragTransform(SVec3{0.0f, 0.0f, 300.0f}, SVec3{0.0f, 0.0f, 0.0f}, eye);
    // Shift only has to be down during the drag. It is let go before the transformation ends, and
    // the copy remains.
    m_Keyboard.Release();
    editor.EndTransform();
    ExpectNear(pCrate->GetWorldPosition(), before, "the source stays");
    ASSERT_EQ(Block().GetChildCount(), 2);
    ASSERT_EQ(Gizmo().GetCount(), 1);
    CEditorItem* pCopy = Gizmo().GetItem(0);
    EXPECT_NE(pCopy, pCrate);
    ExpectNear(pCopy->GetWorldPosition(), before + SVec3(0.0f, 0.0f, 300.0f), "the copy moved");
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(Block().GetChildCount(), 1) << "the copy is undone as an added item";
}

TEST_F(ItemEditingTest, TheRingReleasesTheCloneOfTheRecordItOverwrites)
{
    CLevelEditor& editor = Open("b4", {{100, 0, 200}});
    CEditorItem* pCrate = Block().GetChild(0);
    // Taken with the crate already on its block, so whatever the count gains from here on is the
    // clones kept for undo.
    const int32_t nBaseline = LiveGroups();
    const SVec3 eye{0.0f, 3000.0f, 0.0f};
    // One drag more than the 512 records the ring keeps, so the last one must overwrite the
    // oldest. Ending the transformation in each pass makes each step a record of its own.
    for (int32_t i = 0; i < 513; ++i)
    {
        editor.SelectItem(pCrate, true);
        Gizmo().SetGlobal(true);
        Gizmo().SetActiveAxis(SVec3{1.0f, 0.0f, 0.0f});
        editor.DragTransform(SVec3{1.0f, 0.0f, 0.0f}, SVec3{0.0f, 0.0f, 0.0f}, eye);
        editor.EndTransform();
    }
    EXPECT_EQ(editor.GetUndoCount(), 512);
    EXPECT_EQ(LiveGroups(), nBaseline + 512) << "one clone per kept record; the overwritten one is deleted";
    ExpectNear(pCrate->GetWorldPosition(), SVec3(613.1f, 0.0f, 200.2f), "513 steps of 1");
    // Calls undo 88 times more than there are records, so the surplus calls must change nothing.
    // The 512 real ones take x from 613.1 back to 101.1, one step short of the start at 100.1.
    for (int32_t i = 0; i < 600; ++i)
        editor.Undo();
    EXPECT_EQ(LiveGroups(), nBaseline) << "every clone went with its undo";
    ExpectNear(pCrate->GetWorldPosition(), SVec3(101.1f, 0.0f, 200.2f), "the oldest step cannot be undone");
}

TEST_F(ItemEditingTest, TheLodPageListsTheGroupsOfTheBlocksLodFilesOnceEach)
{
    // Reuses the crate's content under another file name, which shows that the list entry takes
    // its name from the file. Barrel is not in assets.xml, so only the LOD files can bring it in.
    Write("Props/Barrel.xml", kCrate);
    SLodGroupPlacement crate;
    crate.sGroupFile = "Props/Crate.xml";
    crate.instances.resize(2);
    SLodGroupPlacement barrel = crate;
    barrel.sGroupFile = "Props/Barrel.xml";
    SLodGroupPlacement missing = crate;
    // No file of this name is written, so the group must be skipped and must not appear in the
    // count below.
    missing.sGroupFile = "Props/None.xml";
    ASSERT_TRUE(WriteLodFile(Path("Blocks/b5.p3m").c_str(), {crate}));
    // Crate is in both LOD files and has two instances in each, yet it may be listed only once. It
    // comes before Barrel because the first file already names it.
    ASSERT_TRUE(WriteLodFile(Path("Blocks/b7.p3m").c_str(), {missing, barrel, crate}));
    CLevelEditor& editor = Open("b4", {});
    editor.LoadLodAssets();
    CAssetsList& assets = *editor.GetAssetsList();
    CElementsList& lod = *assets.FindOrCreateList(CAssetsList::kLodList);
    ASSERT_EQ(lod.GetCount(), 3u) << "the entry column, Crate and Barrel";
    EXPECT_STREQ(lod.GetElement(1)->GetName(), "Crate");
    EXPECT_STREQ(lod.GetElement(2)->GetName(), "Barrel");
    EXPECT_NE(assets.FindAsset("Barrel"), -1) << "a LOD group is an asset the level file can name";
    editor.LoadLodAssets();
    EXPECT_EQ(lod.GetCount(), 3u) << "loading again adds nothing";
    EXPECT_EQ(assets.GetCurrent(), 0);
}

TEST_F(ItemEditingTest, TheEditorGridIsTheLevelsGridAndPaintedCellsCarryTheirModelsItems)
{
    SLodGroupPlacement lod;
    lod.sGroupFile = "Props/Crate.xml";
    lod.instances.resize(2);
    lod.instances[0].aPosition[0] = 200.0f;
    lod.instances[1].aPosition[2] = -300.0f;
    ASSERT_TRUE(WriteLodFile(Path("Blocks/b5.p3m").c_str(), {lod}));
    CLevelEditor& editor = Open("b4", {});
    EXPECT_EQ(m_pLevel->GetBlockGrid(), editor.GetGrid()) << "one grid";
    EXPECT_EQ(m_pLevel->GetBlock(1, 1), &Block(1, 1)) << "the placed block is listed by the level";
    // The editor has a block object for this empty cell, but the level lists a block only once it
    // has a model.
    EXPECT_EQ(m_pLevel->GetBlock(0, 0), nullptr);

    const int32_t nModel = editor.GetBlockList()->FindByHash(HashModelName("b5"));
    ASSERT_GT(nModel, 0);
    editor.GetGrid()->Select(0, 0, false);
    editor.GetBlockList()->SetPaintModel(nModel);
    editor.PaintSelection();
    CBlock& painted = Block(0, 0);
    EXPECT_EQ(painted.m_sMeshFile, "Blocks/b5.p3m");
    ASSERT_EQ(painted.GetChildCount(), 2) << "the model's LOD groups";
    EXPECT_EQ(m_pLevel->GetBlock(0, 0), &painted);
    // Cell (0, 0) is centred on (-2000, -2000), and the first instance lies 200 units along x, or
    // 200.2 with the block's scale.
    ExpectNear(painted.GetChild(0)->GetWorldPosition(), SVec3(-2000.0f + 200.2f, 0.0f, -2000.0f), "in the block");

    // Space turns the selected cell's block by a quarter, which moves the item's offset of 200.2
    // from the x axis to the z axis. The sign is left open by the absolute value.
    Keys({}, {e_ScanSpace});
    EXPECT_EQ(painted.GetRotation(), 1);
    const SVec3 turned = painted.GetChild(0)->GetWorldPosition() - SVec3(-2000.0f, 0.0f, -2000.0f);
    EXPECT_NEAR(std::fabs(turned.z), 200.2f, 0.05f) << "the items turn with their block";
    EXPECT_NEAR(turned.x, 0.0f, 0.05f);

    // Turning and painting are separate records undone in reverse order: the first undo restores
    // the rotation, the second removes the model with its items and its use count.
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(painted.GetRotation(), 0);
    Keys({e_ScanLeftControl}, {e_ScanW});
    EXPECT_EQ(painted.GetChildCount(), 0);
    EXPECT_TRUE(painted.m_sMeshFile.empty());
    EXPECT_EQ(m_pLevel->GetBlock(0, 0), nullptr);
    EXPECT_EQ(editor.GetBlockList()->GetModel(nModel)->nUseCount, 0);
}

TEST_F(ItemEditingTest, AnAltDragSelectsTheItemsInsideTheArea)
{
    CLevelEditor& editor = Open("b4", {{-500, 0, -500}, {-200, 0, -100}, {600, 0, 700}});
    Gizmo().SetSize(1.0f); // the drag starts beside the gizmo's handles
    // The drag starts at (-800, -800), inside cell (1, 1), which reaches from -1000 to 1000 on
    // both axes.
    LookAt(SVec3{-800.0f, 0.0f, -800.0f});
    m_Keyboard.Press({e_ScanLeftAlt}, {});
    m_Mouse.Hold(4, kCentreX, kCentreY);
    Frame();
    // The camera moves so that the cursor now points at (100, 0, 100): the area spans the first two crates.
    LookAt(SVec3{100.0f, 0.0f, 100.0f});
    m_Keyboard.Press({e_ScanLeftAlt}, {});
    m_Mouse.Hold(4, kCentreX + 1.0f, kCentreY);
    Frame();
    // The third crate, at about (600, 700), is in the same selected cell but outside the dragged
    // area, so a count of 2 below shows that items are chosen by the area and not by their cell.
    EXPECT_EQ(editor.GetGrid()->GetSelection().size(), 1u) << "both corners in cell (1, 1)";
    ASSERT_EQ(Gizmo().GetCount(), 2);
    EXPECT_EQ(Gizmo().GetItem(0), Block().GetChild(0));
    EXPECT_EQ(Gizmo().GetItem(1), Block().GetChild(1));
    m_Mouse.Release();
    Frame();
    EXPECT_EQ(Gizmo().GetCount(), 2) << "the selection stays when the button goes up";
}
