// The level editor's level file: models remapped by name, rotations, group choices and assets kept, the
// plain save read back through its enciphered sibling, a failed save that leaves the level whole, and
// the reader's answers to bad input.
#include "EditorFixture.h"

#include "game/data/database/EncipheredFiles.h"
#include "support/RunFolder.h"

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>

using editortest::EditorTest;

namespace
{
std::string PlainText(const std::string& path)
{
    return testsupport::ReadFileText(path);
}

class LevelFileTest : public EditorTest
{
};
} // namespace

TEST_F(LevelFileTest, ModelsAreWrittenByTheirNumberInTheFileAndReadBackByName)
{
    CLevelEditor& editor = MakeEditor();
    editor.ReadLevelFile(Path("none.xml").c_str());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_NE(m_boxes.texts[0].find("will be created during the first save"), std::string::npos)
        << "a missing level is reported";
    CEditorGrid& grid = *editor.GetGrid();
    ASSERT_EQ(grid.GetSize(), 16) << "an empty 16 x 16 grid";
    // Models 3 and 7 (position 4 and 8: position 0 is the empty model) on three cells.
    grid.Select(1, 0, false);
    editor.GetBlockList()->SetPaintModel(4);
    editor.PaintSelection();
    grid.Select(2, 3, false);
    grid.Select(15, 15, true);
    editor.GetBlockList()->SetPaintModel(8);
    editor.PaintSelection();
    grid.GetBlock(2, 3)->SetRotation(3);
    grid.Select(4, 4, false);
    editor.GetBlockList()->SetPaintModel(6); // "b5", two default groups
    editor.PaintSelection();
    grid.GetBlock(4, 4)->sel = {-2, 1};
    ASSERT_TRUE(editor.WriteLevelFile(Path("level.xml").c_str(), false));

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(PlainText(Path("level.xml")).c_str()), tinyxml2::XML_SUCCESS) << "the plain file";
    const tinyxml2::XMLElement* pBlocks = doc.FirstChildElement("blocks");
    ASSERT_NE(pBlocks, nullptr);
    EXPECT_EQ(pBlocks->IntAttribute("size"), 3);
    const tinyxml2::XMLElement* pMesh = pBlocks->FirstChildElement("mesh");
    EXPECT_STREQ(pMesh->Attribute("name"), "b3");
    EXPECT_EQ(pMesh->IntAttribute("index"), 0);
    EXPECT_STREQ(pMesh->NextSiblingElement("mesh")->Attribute("name"), "b5");
    EXPECT_STREQ(pMesh->NextSiblingElement("mesh")->NextSiblingElement("mesh")->Attribute("name"), "b7");
    EXPECT_EQ(pMesh->NextSiblingElement("mesh")->FirstChildElement("obstacles")->IntAttribute("count"), 2);
    EXPECT_STREQ(doc.FirstChildElement("blocksfile")->Attribute("file"), "Data/Blocks/list.xml");
    EXPECT_FALSE(editor.IsModified());

    // A second editor with the same blocks list reads them back by name, from the enciphered sibling.
    CLevelEditor& again = MakeEditor("level.xml");
    CEditorGrid& back = *again.GetGrid();
    EXPECT_EQ(back.GetBlock(1, 0)->nModel, 4);
    EXPECT_EQ(back.GetBlock(2, 3)->nModel, 8);
    EXPECT_EQ(back.GetBlock(2, 3)->nRotation, 3);
    EXPECT_EQ(back.GetBlock(15, 15)->nModel, 8);
    EXPECT_EQ(back.GetBlock(4, 4)->sel, (std::vector<int32_t>{-2, 1})) << "a hidden group stays -2";
    EXPECT_EQ(back.GetBlock(0, 0)->nModel, 0);
    EXPECT_EQ(again.GetBlockList()->GetModel(8)->nUseCount, 2);
}

// A model whose default groups changed since the save (its two groups swapped, a new one between them):
// each saved choice lands on its own group, the new group keeps the model's choice (random here), and a
// saved group the model no longer has is dropped.
TEST_F(LevelFileTest, SavedGroupChoicesFollowTheirGroupsWhenTheModelChanges)
{
    CLevelEditor& editor = MakeEditor();
    editor.ReadLevelFile(Path("none.xml").c_str());
    CEditorGrid& grid = *editor.GetGrid();
    grid.Select(4, 4, false);
    editor.GetBlockList()->SetPaintModel(6); // "b5": groups g0 at the origin, g1
    editor.PaintSelection();
    grid.GetBlock(4, 4)->sel = {-2, 1};
    // The options g1's shown variant wrote go with g1 as well.
    grid.GetBlock(4, 4)->obstacleIds = {1};
    grid.GetBlock(4, 4)->obstacleElements = {"<mesh anim=\"2\" id=\"1\"/>"};
    ASSERT_TRUE(editor.WriteLevelFile(Path("groups.xml").c_str(), false));

    const auto listWith = [](const std::string& sGroups) {
        std::string xml = editortest::BlocksListXml();
        const std::string sOld =
            "<obstacles count=\"2\"><info file=\"g0.xml\" pos=\"0 0 0\"/><info file=\"g1.xml\"/></obstacles>";
        return xml.replace(xml.find(sOld), sOld.size(), sGroups);
    };
    const struct
    {
        std::string sGroups;
        std::vector<int32_t> sel;
        int32_t nOptionsGroup; // the group g1's options reach
        const char* pWhat;
    } cases[] = {
        {"<obstacles count=\"3\"><info file=\"g1.xml\"/><info file=\"g2.xml\"/>"
         "<info file=\"g0.xml\" pos=\"0.05 0 0\"/></obstacles>",
         {1, -1, -2}, 0, "swapped, one added, g0 moved within the tolerance"},
        {"<obstacles count=\"2\"><info file=\"g0.xml\" pos=\"5 0 0\"/><info file=\"g1.xml\"/></obstacles>",
         {-1, 1}, 1, "g0 moved away: a new group, the saved g0 dropped"},
        {"<obstacles count=\"2\"><info file=\"g0.xml\" pos=\"0 0 0\"/><info file=\"g1.xml\"/></obstacles>",
         {-2, 1}, 1, "unchanged"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        Write("Blocks/list.xml", listWith(c.sGroups));
        CLevelEditor& again = MakeEditor("groups.xml");
        EXPECT_EQ(again.GetGrid()->GetBlock(4, 4)->nModel, 6);
        EXPECT_EQ(again.GetGrid()->GetBlock(4, 4)->sel, c.sel);
        EXPECT_EQ(again.GetGrid()->GetBlock(4, 4)->obstacleIds, std::vector<int32_t>{c.nOptionsGroup});
        ASSERT_EQ(again.GetGrid()->GetBlock(4, 4)->obstacleElements.size(), 1u);
        tinyxml2::XMLDocument options;
        ASSERT_EQ(options.Parse(again.GetGrid()->GetBlock(4, 4)->obstacleElements[0].c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(options.FirstChildElement()->IntAttribute("anim"), 2);
        EXPECT_EQ(options.FirstChildElement()->IntAttribute("id", -1), c.nOptionsGroup)
            << "the next save writes the options to the group they now belong to";
    }
}

TEST_F(LevelFileTest, OneModelOnEveryCellIsWrittenOnceAsIndexZero)
{
    CLevelEditor& editor = MakeEditor();
    editor.ReadLevelFile(Path("none.xml").c_str());
    CEditorGrid& grid = *editor.GetGrid();
    for (int32_t r = 0; r < grid.GetSize(); ++r)
        for (int32_t c = 0; c < grid.GetSize(); ++c)
            grid.Select(c, r, !(r == 0 && c == 0));
    editor.GetBlockList()->SetPaintModel(2);
    editor.PaintSelection();
    ASSERT_TRUE(editor.WriteLevelFile(Path("full.xml").c_str(), false));
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(PlainText(Path("full.xml")).c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(doc.FirstChildElement("blocks")->IntAttribute("size"), 1);
    int blocks = 0;
    for (const tinyxml2::XMLElement* b = doc.FirstChildElement("level")->FirstChildElement("block"); b;
         b = b->NextSiblingElement("block"), ++blocks)
        EXPECT_EQ(b->FirstChildElement("mesh")->IntAttribute("index", -1), 0);
    EXPECT_EQ(blocks, 256);
}

TEST_F(LevelFileTest, ReaderReportsBadInputAndGoesOn)
{
    // An unknown model (twice), a block outside the grid, an index past the models, a sel with bad
    // tokens, more infos than the count, an unknown asset; the good block after them is read.
    Write("bad.xml",
          "<heatmaps size=\"2\"><map index=\"0\">1 2 3 4</map></heatmaps>"
          "<blocks size=\"3\">"
          "<mesh file=\"Blocks/x.p3m\" name=\"stranger\" index=\"0\"><obstacles count=\"1\">"
          "<info file=\"a.xml\"/><info file=\"b.xml\"/></obstacles></mesh>"
          "<mesh file=\"Blocks/b2.p3m\" name=\"b2\" index=\"1\"/>"
          "<mesh file=\"Blocks/x.p3m\" name=\"stranger\" index=\"2\"/>"
          "</blocks><assets size=\"0\"/>"
          "<level size=\"4\">"
          "<block><mesh index=\"1\"/><position x=\"4\" y=\"0\"/><rotation value=\"2\"/></block>"
          "<block><mesh index=\"9\"/><position x=\"0\" y=\"0\"/></block>"
          "<block><mesh index=\"0\"/><position x=\"1\" y=\"1\"/><obstacles sel=\"abc -1 7x\"/>"
          "<assets size=\"1\"><a name=\"nothing\"/></assets></block>"
          "<block><mesh index=\"1\"/><position x=\"3\" y=\"3\"/><rotation value=\"1\"/></block>"
          "</level>");
    CLevelEditor* pEditor = nullptr;
    const std::string log = testsupport::CaptureLog([&] { pEditor = &MakeEditor("bad.xml"); });
    CLevelEditor& editor = *pEditor;
    CEditorGrid& grid = *editor.GetGrid();
    int unknown = 0;
    for (const std::string& text : m_boxes.texts)
        unknown += text.find("'stranger'") != std::string::npos;
    EXPECT_EQ(unknown, 1) << "an unknown model is added and reported once";
    const int32_t nStranger = editor.GetBlockList()->FindByHash(HashModelName("stranger"));
    EXPECT_EQ(nStranger, 11);
    EXPECT_EQ(grid.GetSize(), 4);
    EXPECT_EQ(grid.GetBlock(3, 3)->nModel, 3) << "b2 by name";
    EXPECT_EQ(grid.GetBlock(3, 3)->nRotation, 1);
    EXPECT_EQ(grid.GetBlock(0, 0)->nModel, 0) << "an index past the models places nothing";
    EXPECT_EQ(grid.GetBlock(1, 1)->nModel, nStranger);
    EXPECT_TRUE(grid.GetBlock(1, 1)->assets.empty());
    EXPECT_NE(log.find("outside the grid"), std::string::npos);

    // The heat maps are written back as they were read.
    ASSERT_TRUE(editor.WriteLevelFile(Path("bad_saved.xml").c_str(), false));
    EXPECT_NE(PlainText(Path("bad_saved.xml")).find("<map index=\"0\">1 2 3 4</map>"), std::string::npos);
}

TEST_F(LevelFileTest, AFailedSaveLeavesTheLevelWholeAndTheEditorUntouched)
{
    CLevelEditor& editor = MakeEditor();
    editor.ReadLevelFile(Path("none.xml").c_str());
    editor.GetGrid()->Select(0, 0, false);
    editor.GetBlockList()->SetPaintModel(2);
    editor.PaintSelection();
    ASSERT_TRUE(editor.WriteLevelFile(Path("level.xml").c_str(), false));
    const std::string before = PlainText(Path("level.xml"));
    editor.GetGrid()->Select(1, 1, false);
    editor.PaintSelection();
    ASSERT_TRUE(editor.IsModified());
    // The temporary file's place is taken by a folder: the save cannot happen.
    std::filesystem::create_directories(Path("level.xml.tmp"));
    m_boxes.texts.clear();
    EXPECT_FALSE(editor.WriteLevelFile(Path("level.xml").c_str(), false));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0].find("An error has occured during the save"), std::string::npos);
    EXPECT_EQ(PlainText(Path("level.xml")), before) << "the level file is whole";
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(editor.GetSnapshotGrid()->GetBlock(1, 1)->nModel, 0) << "the snapshot is the last save's";
}
