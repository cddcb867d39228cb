// The level editor's editing, input and HUD: one undo takes back a whole action, the ring keeps the last
// 512 changes, paste and its undo leave the use counts as they were, the keys of one frame, the save two
// frames after Ctrl + S or the timer, the settings file, ground picking and the map image baker.
#include "EditorFixture.h"

#include "game/data/database/EncipheredFiles.h"
#include "game/levels/editor/MapImageBaker.h"
#include "support/RunFolder.h"

#include <tinyxml2.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using editortest::EditorTest;

namespace
{
// Drives a level editor through direct calls and through simulated keys followed by frames, then
// checks the grid, model use counts, undo count, HUD text and files that result. The undo and
// paste tests start from an editor whose level file was never written, paint a few cells as a
// known state, act, and compare cells and counts before and after Undo. The key, save and weather
// tests queue keys first and then run a frame, since the editor acts on them there. The map baker
// and the level effects are shared by the process, so the tests that use them also put them back.
class EditingTest : public EditorTest
{
protected:
    // Nothing here writes none.xml, so the editor starts without level data. The message texts
    // recorded up to then are dropped, which leaves a later check of them with its own messages
    // only.
    CLevelEditor& EmptyLevel()
    {
        CLevelEditor& editor = MakeEditor();
        editor.ReadLevelFile(Path("none.xml").c_str());
        m_boxes.texts.clear();
        return editor;
    }
    // The false given to Select replaces the selection, so exactly one cell is painted and each
    // call costs one undo. The cell stays selected afterwards, and the paint model stays set.
    void Paint(CLevelEditor& editor, int32_t nColumn, int32_t nRow, int32_t nModel)
    {
        editor.GetGrid()->Select(nColumn, nRow, false);
        editor.GetBlockList()->SetPaintModel(nModel);
        editor.PaintSelection();
    }
    // The model must be in the block list, because its entry is used without a check.
    int32_t Uses(CLevelEditor& editor, int32_t nModel) { return editor.GetBlockList()->GetModel(nModel)->nUseCount; }
};
} // namespace

TEST_F(EditingTest, OneUndoTakesBackAWholeDeletion)
{
    CLevelEditor& editor = EmptyLevel();
    Paint(editor, 0, 0, 2);
    Paint(editor, 1, 0, 3);
    Paint(editor, 2, 0, 3);
    CEditorGrid& grid = *editor.GetGrid();
    // The first Select starts a new selection and the two with true extend it, so the deletion
    // covers three cells in one action.
    grid.Select(0, 0, false);
    grid.Select(1, 0, true);
    grid.Select(2, 0, true);
    editor.DeleteSelection();
    EXPECT_EQ(grid.GetBlock(1, 0)->nModel, 0);
    EXPECT_EQ(Uses(editor, 3), 0);
    editor.Undo();
    EXPECT_EQ(grid.GetBlock(0, 0)->nModel, 2);
    EXPECT_EQ(grid.GetBlock(1, 0)->nModel, 3);
    EXPECT_EQ(grid.GetBlock(2, 0)->nModel, 3);
    // Model 3 was painted twice, fell to 0 uses with the deletion and must be back at 2, so undo
    // has to restore the counts along with the cells.
    EXPECT_EQ(Uses(editor, 3), 2);
    EXPECT_EQ(editor.GetUndoCount(), 3) << "the three paints remain";
    editor.Undo();
    // Had the deletion left a record per cell behind, this undo would not have reached the paint
    // of (2, 0).
    EXPECT_EQ(grid.GetBlock(2, 0)->nModel, 0) << "the next undo takes back the last paint only";
    EXPECT_EQ(grid.GetBlock(1, 0)->nModel, 3);
}

TEST_F(EditingTest, TheRingKeepsTheLast512Changes)
{
    CLevelEditor& editor = EmptyLevel();
    CEditorGrid& grid = *editor.GetGrid();
    grid.Select(5, 5, false);
    // One turn more than the ring holds: the 513th record pushes out the first.
    for (int i = 0; i < 513; ++i)
        editor.RotateSelection(); // one record each
    EXPECT_EQ(editor.GetUndoCount(), 512);
    EXPECT_EQ(grid.GetBlock(5, 5)->nRotation, 513 % 4);
    // 88 more undos than there are records; on an empty ring they must change nothing and keep the
    // count at 0.
    for (int i = 0; i < 600; ++i)
        editor.Undo();
    EXPECT_EQ(editor.GetUndoCount(), 0);
    // The 512 undone turns are 128 full circles of four, so the rotation is 1 before and after
    // them. A 0 would mean that the lost first turn had been undone as well.
    EXPECT_EQ(grid.GetBlock(5, 5)->nRotation, 1) << "the oldest turn cannot be undone";
}

TEST_F(EditingTest, PasteOntoAnotherModelAndItsUndoKeepTheUseCounts)
{
    CLevelEditor& editor = EmptyLevel();
    Paint(editor, 0, 0, 2);
    Paint(editor, 1, 0, 2);
    Paint(editor, 3, 3, 7);
    Paint(editor, 4, 3, 7);
    CEditorGrid& grid = *editor.GetGrid();
    // Turning only the second source cell shows that paste carries the rotation over, not just the
    // model.
    grid.GetBlock(1, 0)->SetRotation(2);
    grid.Select(0, 0, false);
    grid.Select(1, 0, true);
    editor.CopySelection(false);
    EXPECT_EQ(editor.GetClipboardCount(), 2);
    // The selected cell is where the paste begins: the copied (0, 0) lands on (3, 3), and its
    // neighbour (1, 0) keeps its offset and lands on (4, 3).
    grid.Select(3, 3, false);
    editor.PasteClipboard(nullptr);
    EXPECT_EQ(grid.GetBlock(3, 3)->nModel, 2);
    EXPECT_EQ(grid.GetBlock(4, 3)->nModel, 2);
    EXPECT_EQ(grid.GetBlock(4, 3)->nRotation, 2);
    EXPECT_EQ(grid.GetBlock(4, 3)->nColumn, 4) << "the target keeps its own place";
    // Two sources and two pasted cells use model 2, while both uses of model 7 were overwritten. A
    // paste that only added the new uses would leave model 7 at 2.
    EXPECT_EQ(Uses(editor, 2), 4);
    EXPECT_EQ(Uses(editor, 7), 0);
    ASSERT_EQ(grid.GetSelection().size(), 2u) << "the pasted cells are selected";
    editor.Undo();
    EXPECT_EQ(grid.GetBlock(3, 3)->nModel, 7);
    EXPECT_EQ(grid.GetBlock(4, 3)->nModel, 7);
    EXPECT_EQ(Uses(editor, 2), 2);
    EXPECT_EQ(Uses(editor, 7), 2);

    // A cut empties the cells and one undo brings them back.
    grid.Select(3, 3, false);
    grid.Select(4, 3, true);
    editor.CopySelection(true);
    EXPECT_EQ(Uses(editor, 7), 0);
    editor.Undo();
    EXPECT_EQ(Uses(editor, 7), 2);
    EXPECT_EQ(grid.GetBlock(4, 3)->nModel, 7);
}

TEST_F(EditingTest, KeysOfOneFrame)
{
    CLevelEditor& editor = EmptyLevel();
    Paint(editor, 2, 2, 3);
    CEditorGrid& grid = *editor.GetGrid();
    // Escape and Delete together only cancel the selection.
    grid.Select(2, 2, false);
    // The first list holds the keys kept down, the second those pressed in this frame.
    m_Keyboard.Press({}, {e_ScanEscape, e_ScanDelete});
    Frame();
    EXPECT_TRUE(grid.GetSelection().empty());
    EXPECT_EQ(grid.GetBlock(2, 2)->nModel, 3);
    // Delete alone deletes; Ctrl + W (the "Z" of the help) undoes.
    grid.Select(2, 2, false);
    m_Keyboard.Press({}, {e_ScanDelete});
    Frame();
    EXPECT_EQ(grid.GetBlock(2, 2)->nModel, 0);
    m_Keyboard.Press({e_ScanLeftControl}, {e_ScanW});
    Frame();
    EXPECT_EQ(grid.GetBlock(2, 2)->nModel, 3);
    // W alone focuses the camera on the selection.
    editor.SetCamera(SVec3{0.0f, 5000.0f, -5000.0f}, SVec3{0.0f, 0.0f, 0.0f});
    grid.Select(15, 15, false);
    m_Keyboard.Press({}, {e_ScanW});
    Frame();
    SVec3 ground;
    // The return value is the distance to the ground along the view, with 0 for no hit. The point
    // hit must be the centre of cell (15, 15), which shows where the camera now looks.
    EXPECT_GT(editor.PickGroundPoint(&ground), 0.0f);
    EXPECT_NEAR(ground.x, 15000.0f, 1.0f);
    EXPECT_NEAR(ground.z, 15000.0f, 1.0f);
    // The paint of this cell is still on the undo ring, so an undo by mistake would have emptied
    // it.
    EXPECT_EQ(grid.GetBlock(2, 2)->nModel, 3) << "no undo without Ctrl";
    // The arrows move the selection; cells outside the grid are dropped.
    grid.Select(14, 15, false);
    grid.Select(15, 15, true);
    // Here Up adds one to the column: (14, 15) becomes (15, 15), and (15, 15) would become column
    // 16, which is off the grid, so one cell is left.
    m_Keyboard.Press({}, {e_ScanUp});
    Frame();
    ASSERT_EQ(grid.GetSelection().size(), 1u);
    EXPECT_EQ(grid.GetSelection()[0].nColumn, 15);
    // M shows the help.
    m_Keyboard.Press({}, {e_ScanM});
    Frame();
    EXPECT_TRUE(HudShows("? : Hide Help"));
    EXPECT_TRUE(HudShows("Undo : Ctrl + Z"));
}

TEST_F(EditingTest, SaveComesTwoFramesAfterCtrlSAndTheTimedSaveKeepsTheModifiedFlag)
{
    CLevelEditor& editor = MakeEditor("timed.xml");
    const std::string path = Path("timed.xml");
    Paint(editor, 0, 0, 2);
    // The request is made in the first frame and the file is written in the third, so the HUD can
    // show the message in between.
    m_Keyboard.Press({e_ScanLeftControl}, {e_ScanS});
    Frame();
    EXPECT_TRUE(HudShows("Saving..."));
    Frame();
    EXPECT_TRUE(HudShows("Saving..."));
    EXPECT_FALSE(std::filesystem::exists(path)) << "not before the second frame";
    Frame();
    EXPECT_FALSE(HudShows("Saving..."));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(editor.IsModified()) << "a full save";

    // The timer: 300 s of editor frames request a save that runs two frames later as a timed save.
    Paint(editor, 1, 0, 2);
    // With the first save's file gone, the file found below can only come from the timed save.
    std::filesystem::remove(path);
    for (int i = 0; i < 299; ++i)
        Frame(1.0f);
    EXPECT_EQ(editor.GetSaveState(), CLevelEditor::e_SaveIdle);
    Frame(1.0f);
    EXPECT_EQ(editor.GetSaveState(), CLevelEditor::e_SaveRequested);
    Frame(1.0f);
    Frame(1.0f);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(editor.IsModified()) << "a timed save leaves the modified flag";
    // The snapshot still shows the cell empty although the grid holds model 2 there: only a full
    // save brings it up to date.
    EXPECT_EQ(editor.GetSnapshotGrid()->GetBlock(1, 0)->nModel, 0) << "and the snapshot";
}

TEST_F(EditingTest, GroundPickOfAHorizontalViewIsNothing)
{
    CLevelEditor& editor = EmptyLevel();
    // Values other than zero, so that the check below proves the point is cleared when nothing is
    // hit.
    SVec3 p{1.0f, 2.0f, 3.0f};
    // The view climbs 5 units over 1,000, so it never meets the ground ahead of the camera.
    editor.SetCamera(SVec3{0.0f, 100.0f, 0.0f}, SVec3{1000.0f, 105.0f, 0.0f});
    EXPECT_EQ(editor.PickGroundPoint(&p), 0.0f);
    EXPECT_EQ(p, SVec3(0.0f, 0.0f, 0.0f));
    editor.SetCamera(SVec3{0.0f, 1000.0f, 0.0f}, SVec3{1000.0f, 0.0f, 0.0f});
    // Looking down at 45 degrees from a height of 1,000, the ray is 1,000 times the root of 2 long
    // and lands 1,000 units ahead.
    EXPECT_NEAR(editor.PickGroundPoint(&p), 1414.2f, 0.1f);
    EXPECT_NEAR(p.x, 1000.0f, 0.01f);
}

TEST_F(EditingTest, SettingsFileIsReplacedWhenMissingOrForeignAndCompletedWithoutSensitivity)
{
    CLevelEditor& editor = EmptyLevel();
    const std::string conf = Path("editor.conf");
    struct SCase
    {
        const char* pName;
        const char* pContent; // null: no file
        float fSensitivity;
        // Whether LoadConfig is expected to write the settings file anew.
        bool bRewritten;
    };
    // In the binary case the escape \x02 ends at the g, which is no hex digit. A letter from a to
    // f in its place would become part of the escape.
    const SCase cases[] = {
        {"missing", nullptr, 1.0f, true},
        {"foreign", "<other><mouse sensitivity=\"3\"/></other>", 1.0f, true},
        {"binary", "\x01\x02garbage", 1.0f, true},
        {"no sensitivity", "<conf><mouse/></conf>", 1.0f, true},
        {"set", "<conf><mouse sensitivity=\"2.5\"/></conf>", 2.5f, false},
    };
    for (const SCase& c : cases)
    {
        std::filesystem::remove(conf);
        // The enciphered text lives in this sibling: editor.conf with its last three characters
        // replaced by ynm. Both files must go, or one case's result would be read by the next.
        std::filesystem::remove(Path("editor.cynm"));
        if (c.pContent)
        {
            ASSERT_TRUE(WriteCipheredFile(conf.c_str(), c.pContent, std::strlen(c.pContent)));
        }
        editor.LoadConfig(conf.c_str());
        EXPECT_FLOAT_EQ(editor.GetMouseSensitivity(), c.fSensitivity) << c.pName;
        // The test's own content goes to the sibling, so editor.conf itself exists only if
        // LoadConfig wrote it.
        EXPECT_EQ(std::filesystem::exists(conf), c.bRewritten) << c.pName;
        if (!c.bRewritten)
            continue;
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(LoadCipheredXML(conf.c_str(), doc), e_CipheredXmlLoaded) << c.pName << ": read back as written";
        const tinyxml2::XMLElement* pMouse = doc.FirstChildElement("conf")->LastChildElement("mouse");
        ASSERT_NE(pMouse, nullptr) << c.pName;
        // IntAttribute gives 0 for an absent attribute, so 1 also proves that the sensitivity was
        // written.
        EXPECT_EQ(pMouse->IntAttribute("sensitivity"), 1) << c.pName;
    }
}

TEST_F(EditingTest, MapImageBakerWritesTheTrianglesSeenFromAbove)
{
    // The baker is one shared object, so triangles left by earlier use are dropped before this
    // test adds its own.
    CMapImageBaker& baker = CMapImageBaker::Get();
    baker.CreateTarget();
    baker.DropTriangles();
    const std::string bmp = Path("map.bmp");
    baker.SetOutputPath(bmp.c_str());
    // A square of 4,000 units around (8000, 8000): pixels 1216..1344 across, rows 704..832 from the top.
    const float a[3] = {6000.0f, 0.0f, 6000.0f}, b[3] = {10000.0f, 0.0f, 6000.0f}, c[3] = {10000.0f, 0.0f, 10000.0f},
                d[3] = {6000.0f, 0.0f, 10000.0f};
    ASSERT_TRUE(baker.AddTriangle(a, b, c));
    ASSERT_TRUE(baker.AddTriangle(a, c, d));
    ASSERT_TRUE(baker.RenderAndSave());
    // A 54-byte header, then three bytes per pixel. A row of 6,144 bytes is a multiple of four, so
    // BMP adds no padding, and the offsets below rely on that.
    ASSERT_EQ(std::filesystem::file_size(bmp), 54u + 2048u * 2048u * 3u);
    std::ifstream file(bmp, std::ios::binary);
    const auto pixel = [&](int x, int yFromTop) {
        // Row 768 from the top is stored as row 2047 - 768 = 1279.
        const std::streamoff row = 2047 - yFromTop; // bottom-up rows
        file.seekg(54 + (row * 2048 + x) * 3);
        unsigned char bgr[3] = {};
        file.read(reinterpret_cast<char*>(bgr), 3);
        return int(bgr[0]) + int(bgr[1]) + int(bgr[2]);
    };
    EXPECT_EQ(pixel(1280, 768), 3 * 255) << "inside the square";
    // Just inside the top left corner at (1216, 704); the next two points lie just outside its
    // left and top edges. Together they would expose a shifted, scaled or flipped image.
    EXPECT_EQ(pixel(1220, 710), 3 * 255);
    EXPECT_EQ(pixel(1200, 768), 0);
    EXPECT_EQ(pixel(1280, 690), 0);
    EXPECT_EQ(pixel(1024, 1024), 0) << "the origin";

    // A frame holds 262,144 triangles; the next is refused.
    baker.BeginTriangles();
    for (int i = 0; i < CMapImageBaker::kMaxTriangles; ++i)
        ASSERT_TRUE(baker.AddTriangle(a, b, c));
    EXPECT_FALSE(baker.AddTriangle(a, b, c));
    // The refused triangle must not be counted.
    EXPECT_EQ(baker.GetTriangleCount(), CMapImageBaker::kMaxTriangles);
    baker.DropTriangles();
    baker.SetOutputPath("");
}

namespace
{
// A weather the effects layer would answer for: its state, saved, restarted and restored.
class CWeatherEffects : public CNoLevelEffects
{
public:
    void CopyWeatherToRecord(SWeatherRecord& record) override { record = state; }
    void CopyWeatherFromRecord(const SWeatherRecord& record) override { state = record; }
    // A default record stands for the sun with no rain, which the test expects after the first
    // press.
    void ResetWeather() override { state = SWeatherRecord(); }
    SWeatherRecord state;
};
} // namespace

TEST_F(EditingTest, WeatherControlKeepsTheWeatherRestartsItsCycleAndGivesItBack)
{
    CWeatherEffects weather;
    weather.state.nStatus = 3; // rain
    weather.state.fRainLevel = 0.8f;
    SetLevelEffects(&weather);
    struct SRestore
    {
        // Declared after the weather object, so it is destroyed first: the global pointer is
        // cleared before the object it points to is gone, however the test ends.
        ~SRestore() { SetLevelEffects(nullptr); }
    } restore;
    EmptyLevel();
    m_Keyboard.Press({}, {e_ScanK});
    Frame();
    EXPECT_EQ(weather.state.nStatus, 0) << "the cycle starts again from the sun";
    EXPECT_EQ(weather.state.fRainLevel, 0.0f);
    // A status unlike both the reset 0 and the saved 3, so an unwanted reset or restore in the
    // next frame would show.
    weather.state.nStatus = 1; // the cycle runs on meanwhile
    Frame();
    EXPECT_EQ(weather.state.nStatus, 1) << "only a press switches";
    m_Keyboard.Press({}, {e_ScanK});
    Frame();
    EXPECT_EQ(weather.state.nStatus, 3) << "the weather from before";
    EXPECT_EQ(weather.state.fRainLevel, 0.8f);
}
