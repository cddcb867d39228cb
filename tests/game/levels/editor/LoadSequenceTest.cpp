// The level editor's load sequence: the current raid's level without a question, the level selection
// when nothing names a level (Cancel stops the load and returns), and the sample menu level read,
// saved to another folder and read back equal.
#include "EditorFixture.h"

#include "game/data/database/StringId.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/editor/MapImageBaker.h"
#include "platform/dialog/ModalDialog.h"
#include "support/RunFolder.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

using editortest::EditorTest;

namespace
{
// Runs the level selection with the given clicks and typing; how often it was shown.
class CSelectionAnswers : public IDialogBackend
{
public:
    // The scripted steps go to the inner backend, while this object stands in front of it to count
    // the dialogs.
    explicit CSelectionAnswers(std::vector<SDialogStep> steps) : m_Backend(std::move(steps))
    {
        // SetDialogBackend hands back the backend it replaces, which the destructor reinstalls.
        // Two of these must therefore end in the reverse order of their making, as nested scopes
        // do.
        m_pPrevious = SetDialogBackend(this);
    }
    ~CSelectionAnswers() override { SetDialogBackend(m_pPrevious); }
    void Run(CModalDialog& dialog, const FDialogProcedure& procedure) override
    {
        ++nAsked;
        m_Backend.Run(dialog, procedure);
    }
    int nAsked = 0;

private:
    CScriptedDialogBackend m_Backend;
    IDialogBackend* m_pPrevious = nullptr;
};

// One block on a 3 x 3 grid, at column 2, row 1. Its mesh index 0 is a position in this file's own
// blocks element, so it means "b4"; in the editor's blocks list b4 is model 5, since position 0
// there is the empty model.
constexpr const char* kLevel = "<blocksfile file=\"Blocks/list.xml\"/>"
                               "<blocks size=\"1\"><mesh file=\"Blocks/b4.p3m\" name=\"b4\" index=\"0\"/></blocks>"
                               "<assets size=\"0\"/><level size=\"3\"><block><mesh index=\"0\"/>"
                               "<position x=\"2\" y=\"1\"/><rotation value=\"1\"/></block></level>";

class LoadSequenceTest : public EditorTest
{
protected:
    // The working directory moves into the run folder before a test makes an editor, so files
    // named without a folder land there.
    void SetUp() override
    {
        EditorTest::SetUp();
        m_Run = std::make_unique<testsupport::CTempRunFolder>(); // "editor.conf" and "editor.nam" go here
        std::filesystem::current_path(m_Run->Path());
    }
    // The base class cleans up first, while the run folder object still exists.
    void TearDown() override
    {
        EditorTest::TearDown();
        m_Run.reset();
    }
    // The new editor is built before the assignment destroys the one held so far, so on a second
    // call both exist for a moment. The result of the editor's Load() is dropped here; a test that
    // needs it calls the editor itself.
    CLevelEditor& Load()
    {
        m_pEditor = std::make_unique<CLevelEditor>(m_pLevel.get());
        m_pEditor->Load();
        return *m_pEditor;
    }
    std::unique_ptr<testsupport::CTempRunFolder> m_Run;
};
} // namespace

TEST_F(LoadSequenceTest, TheCurrentRaidsLevelLoadsWithoutAQuestion)
{
    Write("Raids/T/level.xml", kLevel);
    SRaidRecord raid;
    raid.sRaidId = "RAID_T";
    raid.sLevelPath = "Raids/T/level.xml";
    ASSERT_TRUE(CRaidInfo::Get().AddRaid(raid, false, false));
    // The current raid is chosen by the hash of its string id, so the text must match sRaidId
    // above.
    CRaidInfo::Get().SetCurrentRaidId(int32_t(HashStringId("RAID_T")));
    CSelectionAnswers answers({});
    CLevelEditor& editor = Load();
    EXPECT_EQ(answers.nAsked, 0);
    EXPECT_EQ(editor.GetLevelPath(), Path("Raids/T/level.xml"));
    ASSERT_NE(GetLevelPathBlock(), nullptr);
    EXPECT_EQ(std::string(GetLevelPathBlock()->sBlocksFile), Path("Blocks/list.xml")) << "from the level file";
    EXPECT_EQ(editor.GetBlockList()->GetCount(), 11) << "the blocks list was read";
    CEditorGrid& grid = *editor.GetGrid();
    EXPECT_EQ(grid.GetSize(), 3);
    EXPECT_EQ(grid.GetBlock(2, 1)->nModel, 5) << "b4 by name";
    EXPECT_EQ(grid.GetBlock(2, 1)->nRotation, 1);
    ASSERT_NE(m_pLevel->GetBlockGrid(), nullptr) << "the level's grid of the same side";
    EXPECT_EQ(m_pLevel->GetSide(), 3);
    ASSERT_NE(m_pLevel->GetMap(), nullptr) << "the heat maps go to the level";
    EXPECT_EQ(std::string(CMapImageBaker::Get().GetOutputPath()), Path("Raids/T/level.bmp"));
    EXPECT_TRUE(std::filesystem::exists("editor.conf")) << "the default settings file";
    EXPECT_EQ(GetLevelEditor(), &editor);
    // The references editor and grid dangle from here on, so this check has to come last.
    m_pEditor.reset();
    EXPECT_EQ(GetLevelEditor(), nullptr);
}

TEST_F(LoadSequenceTest, WithoutALevelTheSelectionAsksAndABlockAlreadyThereDoesNot)
{
    Write("Raids/U/level.xml", kLevel);
    {
        // The script types the path into the level field and then presses OK. The inner scope puts
        // the previous backend back before the second, empty script is installed.
        CSelectionAnswers answers({{e_LevelDialogLevelFile, Path("Raids/U/level.xml")}, kDialogOk});
        CLevelEditor& editor = Load();
        EXPECT_EQ(answers.nAsked, 1);
        EXPECT_EQ(editor.GetLevelPath(), Path("Raids/U/level.xml"));
        EXPECT_EQ(editor.GetGrid()->GetBlock(2, 1)->nModel, 5);
    }
    // No steps are scripted: the path chosen in the first load is still in the level path block.
    CSelectionAnswers none({});
    Load();
    EXPECT_EQ(none.nAsked, 0) << "the block names the level";
}

// Cancel stops the load before it reads anything and hands the answer back; the process goes on.
TEST_F(LoadSequenceTest, CancellingTheSelectionStopsTheLoadWithNothingRead)
{
    Write("Raids/U/level.xml", kLevel);
    m_pEditor = std::make_unique<CLevelEditor>(m_pLevel.get());
    {
        // A path is typed before Cancel, so an empty sLevelFile below shows that the text was
        // discarded, not merely that none was given.
        CSelectionAnswers answers({{e_LevelDialogLevelFile, Path("Raids/U/level.xml")}, kDialogCancel});
        EXPECT_FALSE(m_pEditor->Load());
        EXPECT_EQ(answers.nAsked, 1);
    }
    EXPECT_EQ(m_pEditor->GetLevelPath(), "");
    EXPECT_EQ(m_pEditor->GetGrid(), nullptr) << "no level file was read";
    EXPECT_EQ(m_pLevel->GetBlockGrid(), nullptr);
    ASSERT_NE(GetLevelPathBlock(), nullptr);
    EXPECT_STREQ(GetLevelPathBlock()->sLevelFile, "") << "the typed level was not taken";
}

TEST_F(LoadSequenceTest, SampleMenuLevelSavedElsewhereReadsBackEqual)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const std::filesystem::path level = std::filesystem::path(szData) / "Raids/Lvl_Menu/save.xml";
    // The block is filled before Load(), which then has a level and needs no selection.
    SLevelPathBlock& block = CreateLevelPathBlock();
    // Strictly less leaves room for the terminator, which string::copy does not write and is added
    // by hand below.
    ASSERT_LT(level.string().size(), sizeof(block.sLevelFile));
    level.string().copy(block.sLevelFile, level.string().size());
    block.sLevelFile[level.string().size()] = '\0';
    CLevelEditor& editor = Load();
    CEditorGrid& grid = *editor.GetGrid();
    const std::string copy = Path("Lvl_Menu_copy.xml");
    ASSERT_TRUE(editor.WriteLevelFile(copy.c_str(), false));
    // The cells are copied by value, row by row: with a side of 3, column 2 of row 1 is entry 1 *
    // 3 + 2 = 5.
    std::vector<SEditorBlockData> cells;
    for (int32_t r = 0; r < grid.GetSize(); ++r)
        for (int32_t c = 0; c < grid.GetSize(); ++c)
            cells.push_back(*grid.GetBlock(c, r));
    const int32_t nSide = grid.GetSize();

    // Read back with the file's own models, as an editor without a blocks list does.
    CLevelEditor again(m_pLevel.get());
    // Only the level file is read, without the load sequence, so no blocks list is loaded
    // beforehand.
    again.ReadLevelFile(copy.c_str());
    ASSERT_EQ(again.GetGrid()->GetSize(), nSide);
    size_t i = 0;
    // The same row-by-row order as the copy above, so that i keeps pointing at the matching cell.
    for (int32_t r = 0; r < nSide; ++r)
        for (int32_t c = 0; c < nSide; ++c, ++i)
        {
            const CEditorBlock& b = *again.GetGrid()->GetBlock(c, r);
            // A model number is a position in one editor's own list and may differ between the
            // two, so each is looked up in its own list and the mesh files are compared.
            const CBlockList::SModel* pBack = again.GetBlockList()->GetModel(b.nModel);
            const CBlockList::SModel* pFirst = editor.GetBlockList()->GetModel(cells[i].nModel);
            ASSERT_NE(pBack, nullptr);
            ASSERT_NE(pFirst, nullptr);
            EXPECT_EQ(pBack->sFile, pFirst->sFile) << c << "," << r;
            EXPECT_EQ(b.nRotation, cells[i].nRotation);
            EXPECT_EQ(b.sel, cells[i].sel);
            EXPECT_EQ(b.assets, cells[i].assets);
        }
}
