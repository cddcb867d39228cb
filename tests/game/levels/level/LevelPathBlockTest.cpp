// The level path block and the level selection dialogs: the remembered-paths files (short, long, binary),
// the editor's dialog with and without its extra paths (hidden until "Extra Info" is checked), a refused
// long path, and Cancel (which returns to the caller); without a display the same selections on the
// terminal.
#include "game/levels/level/LevelPathBlock.h"

#include "platform/dialog/LinePrompt.h"
#include "platform/dialog/ModalDialog.h"
#include "platform/dialog/ModalDialogPC.h"
#include "platform/dialog/MessageBox.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using testsupport::CTempRunFolder;

// Runs the level selections with the given clicks and typing, as a user would in the dialog.
class CScriptedDialogs
{
public:
    // The backend is built from the steps before the body hands out its address, and stays
    // installed for as long as this object lives.
    explicit CScriptedDialogs(std::vector<SDialogStep> steps) : m_Backend(std::move(steps))
    {
        m_pPrevious = SetDialogBackend(&m_Backend);
    }
    // Puts back the backend found at construction. Objects that overlap must therefore end in
    // reverse order, as locals of one scope do.
    ~CScriptedDialogs() { SetDialogBackend(m_pPrevious); }
    // Null until a selection has opened a dialog, so the tests check it before reading through it.
    // The dialog is reached through m_Backend and should be read while this object lives.
    const CModalDialog* Last() const { return m_Backend.GetLastDialog(); }

private:
    CScriptedDialogBackend m_Backend;
    IDialogBackend* m_pPrevious = nullptr;
};

// Answers the questions in order; the end of the list is the end of input.
class CAnswers : public ILinePromptHandler
{
public:
    // Installs itself as the prompt handler and keeps the earlier one for the destructor to put
    // back.
    explicit CAnswers(std::deque<std::string> answers) : m_Answers(std::move(answers)) { m_pPrevious = SetLinePromptHandler(this); }
    ~CAnswers() override { SetLinePromptHandler(m_pPrevious); }
    // Records the question even when no answer is left. False means the end of input and leaves
    // sAnswer alone, while an empty string in the list is a real answer that returns true.
    bool Ask(const char* pQuestion, std::string& sAnswer) override
    {
        questions.emplace_back(pQuestion);
        if (m_Answers.empty())
            return false;
        sAnswer = m_Answers.front();
        m_Answers.pop_front();
        return true;
    }
    std::vector<std::string> questions;

private:
    std::deque<std::string> m_Answers;
    ILinePromptHandler* m_pPrevious = nullptr;
};

// Takes the place of the message box handler, keeps each text for the test to read and answers OK
// at once, so that a refusal does not wait for a user.
class CBoxes : public IMessageBoxHandler
{
public:
    // The earlier handler is read in the initialiser, before the body replaces it.
    CBoxes() : m_pPrevious(GetMessageBoxHandler()) { SetMessageBoxHandler(this); }
    ~CBoxes() override { SetMessageBoxHandler(m_pPrevious); }
    int Show(const char*, const char* pText, uint32_t) override
    {
        texts.emplace_back(pText);
        return e_AnswerOk;
    }
    std::vector<std::string> texts;

private:
    IMessageBoxHandler* m_pPrevious;
};

// The level path block is shared by the whole process, so each test starts without one and the
// block found before it is put back afterwards.
class LevelPathBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The contents are copied, not the pointer, because the block is destroyed just below.
        if (SLevelPathBlock* p = GetLevelPathBlock())
            m_Saved = *p, m_bHad = true;
        DestroyLevelPathBlock();
    }
    void TearDown() override
    {
        DestroyLevelPathBlock();
        // The contents return in a newly made block, so its address may differ from the one before
        // the test.
        if (m_bHad)
            CreateLevelPathBlock() = m_Saved;
    }
    SLevelPathBlock m_Saved;
    bool m_bHad = false;
    CTempRunFolder m_Folder;
};
} // namespace

// Init takes a buffer owned by the caller in place of the block made by CreateLevelPathBlock,
// keeps the path already in it and resets the flag.
TEST_F(LevelPathBlockTest, InitMakesTheBufferTheBlockAndClearsOnlyTheExtraInfo)
{
    EXPECT_EQ(GetLevelPathBlock(), nullptr);
    SLevelPathBlock& owned = CreateLevelPathBlock();
    EXPECT_EQ(&CreateLevelPathBlock(), &owned) << "made once";
    SLevelPathBlock buffer;
    std::strcpy(buffer.sLevelFile, "a.xml");
    // Set to something other than 0 so that the clearing can be seen.
    buffer.nExtraInfo = 1;
    EXPECT_EQ(&InitLevelPathBlock(&buffer), &buffer);
    EXPECT_EQ(GetLevelPathBlock(), &buffer);
    EXPECT_STREQ(buffer.sLevelFile, "a.xml");
    EXPECT_EQ(buffer.nExtraInfo, 0);
    // The buffer is a local of this test, so the block must let go of it here; TearDown runs after
    // the buffer has gone.
    DestroyLevelPathBlock();
}

TEST_F(LevelPathBlockTest, RememberedPathsAreCutAndTerminatedWhateverTheFileHolds)
{
    // One buffer for each 512-byte slot of the file; three slots make 1536 bytes.
    char level[512], blocks[512], assets[512];
    char* const fields[] = {level, blocks, assets};
    struct SCase
    {
        const char* pName;
        std::string bytes;
        // The expected string lengths after reading, one for each slot.
        size_t nLevel, nBlocks, nAssets;
    };
    // A full slot gives 511 characters, since its last byte becomes the terminator. With 4000
    // bytes, those past 1536 are ignored. The binary case has 3 + 600 = 603 bytes: the first 512
    // fill the level slot, which reads as 511, and the remaining 91 land in the blocks slot. Bytes
    // above 0x7f count as ordinary characters.
    const SCase cases[] = {
        {"unterminated", std::string(1536, 'x'), 511, 511, 511},
        {"longer", std::string(4000, 'y'), 511, 511, 511},
        {"short", std::string("lvl.xml"), 7, 0, 0},
        {"empty", std::string(), 0, 0, 0},
        {"binary", std::string("\x01\xff\x7f", 3) + std::string(600, '\x80'), 511, 91, 0},
    };
    // The buffers are reused from case to case, so the short file after the long one also shows
    // that unused slots are emptied rather than left with old text.
    for (const SCase& c : cases)
    {
        testsupport::WriteFileBytes(kEditorNamesFile, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        // True even for the empty file: the answer says that the file could be read, not that it
        // held a path.
        ASSERT_TRUE(ReadLevelPathNames(kEditorNamesFile, fields, 3)) << c.pName;
        EXPECT_EQ(std::strlen(level), c.nLevel) << c.pName;
        EXPECT_EQ(std::strlen(blocks), c.nBlocks) << c.pName;
        EXPECT_EQ(std::strlen(assets), c.nAssets) << c.pName;
    }
    std::filesystem::remove(kEditorNamesFile);
    // Old text in the buffer shows that a failed read still empties it.
    std::strcpy(level, "left over");
    EXPECT_FALSE(ReadLevelPathNames(kEditorNamesFile, fields, 3));
    EXPECT_STREQ(level, "") << "no file: empty paths";
}

// Runs the selection twice: first with the extra paths asked for, then from a cleared block
// without them, so that what the second run shows must come from the names file.
TEST_F(LevelPathBlockTest, EditorSelectionKeepsTheExtraPathsOnlyWhenAsked)
{
    SLevelPathBlock& block = CreateLevelPathBlock();
    {
        // A pair types into a row and a single value clicks a control. The blocks row is typed
        // into once before Extra Info and once after it, and the second text is the one that must
        // arrive in the block.
        CScriptedDialogs dialogs({{e_LevelDialogLevelFile, "Raids/a.xml"},
                                  {e_LevelDialogBlocksFile, "typed while hidden"},
                                  e_LevelDialogExtraInfo,
                                  {e_LevelDialogBlocksFile, "Data/blocks.xml"},
                                  {e_LevelDialogAssetsFile, "Data/assets.xml"},
                                  kDialogOk});
        EXPECT_EQ(RunEditorLevelSelection(block), 1);
        ASSERT_NE(dialogs.Last(), nullptr);
        EXPECT_EQ(dialogs.Last()->GetTemplate().nResource, e_LevelDialogEditor);
        EXPECT_TRUE(dialogs.Last()->IsVisible(e_LevelDialogAssetsLabel)) << "shown with the box checked";
    }
    EXPECT_STREQ(block.sLevelFile, "Raids/a.xml");
    EXPECT_STREQ(block.sBlocksFile, "Data/blocks.xml");
    EXPECT_STREQ(block.sAssetsFile, "Data/assets.xml");
    EXPECT_EQ(block.nExtraInfo, 1);
    // Three slots of 512 bytes, however short the paths are.
    EXPECT_EQ(std::filesystem::file_size(kEditorNamesFile), 1536u);

    // The next selection opens on the remembered paths; without the extra paths they stay as remembered.
    block = SLevelPathBlock{};
    // The first step aims at a row that is still hidden, so its text must not replace the
    // remembered blocks path.
    CScriptedDialogs dialogs({{e_LevelDialogBlocksFile, "not reachable"}, {e_LevelDialogLevelFile, "Raids/b.xml"},
                              kDialogOk});
    EXPECT_EQ(RunEditorLevelSelection(block), 1);
    ASSERT_NE(dialogs.Last(), nullptr);
    EXPECT_FALSE(dialogs.Last()->IsVisible(e_LevelDialogBlocksFile)) << "the extra rows start hidden";
    EXPECT_FALSE(dialogs.Last()->IsVisible(e_LevelDialogBlocksLabel));
    EXPECT_EQ(dialogs.Last()->GetText(e_LevelDialogBlocksFile), "Data/blocks.xml") << "the remembered path shown";
    EXPECT_STREQ(block.sLevelFile, "Raids/b.xml");
    // The block was cleared above, so this path was filled in from the names file although the
    // extra paths were not asked for.
    EXPECT_STREQ(block.sBlocksFile, "Data/blocks.xml");
    EXPECT_EQ(block.nExtraInfo, 0);
}

// The game's selection handles the level path alone: the blocks path in the block stays and the
// names file has a single slot.
TEST_F(LevelPathBlockTest, GameSelectionRefusesALongPathAndRemembersTheLevel)
{
    SLevelPathBlock& block = CreateLevelPathBlock();
    std::strcpy(block.sBlocksFile, "kept.xml");
    CBoxes boxes;
    // 600 characters do not fit a slot that holds 511 and a terminator. The first OK is refused
    // with a message and the dialog stays open, so the script can type a shorter path and press OK
    // again.
    CScriptedDialogs dialogs({{e_LevelDialogLevelFile, std::string(600, 'p')}, kDialogOk,
                              {e_LevelDialogLevelFile, "Raids/c.xml"}, kDialogOk});
    EXPECT_EQ(RunGameLevelSelection(block), 1);
    // Exactly one box: the second OK was accepted without a message.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("too long"), std::string::npos);
    ASSERT_NE(dialogs.Last(), nullptr);
    EXPECT_EQ(dialogs.Last()->GetTemplate().nResource, e_LevelDialogGame);
    EXPECT_STREQ(block.sLevelFile, "Raids/c.xml");
    EXPECT_STREQ(block.sBlocksFile, "kept.xml");
    EXPECT_EQ(std::filesystem::file_size(kLevelNamesFile), 512u);

    // The next one opens on the remembered level.
    std::strcpy(block.sLevelFile, "");
    // Installed on top of the first script, which is still alive. It is destroyed first and puts
    // that one back, which then restores the original backend. With OK as its one step, the level
    // can come from nowhere but the names file.
    CScriptedDialogs again({kDialogOk});
    EXPECT_EQ(RunGameLevelSelection(block), 1);
    EXPECT_STREQ(block.sLevelFile, "Raids/c.xml");
}

// Cancel, in the dialog or on the terminal at any of its questions, answers 0 and gives the caller back
// the block as it was, though the selection opened on the remembered paths; the process goes on.
TEST_F(LevelPathBlockTest, CancelAnswersZeroAndLeavesTheBlockAsItWas)
{
    // The remembered, kept and typed paths all differ, so a wrong value in the block shows where
    // it came from.
    const char* const remembered[] = {"Raids/remembered.xml", "Data/rb.xml", "Data/ra.xml"};
    ASSERT_TRUE(WriteLevelPathNames(kEditorNamesFile, remembered, 3));
    // The game's file gets just the level, the first of the three paths.
    ASSERT_TRUE(WriteLevelPathNames(kLevelNamesFile, remembered, 1));
    SLevelPathBlock before;
    std::strcpy(before.sLevelFile, "Raids/kept.xml");
    std::strcpy(before.sBlocksFile, "Data/kb.xml");
    std::strcpy(before.sAssetsFile, "Data/ka.xml");
    // Starts at 1 so that a cancelled selection which still cleared the flag would be noticed.
    before.nExtraInfo = 1;
    // The terminal cases stop at different questions. In the one that ends with an empty assets
    // file, the level, "y" and the blocks path were already accepted, yet none of them may reach
    // the block.
    const struct
    {
        const char* pCase;
        bool bEditor;
        bool bDialog;                 // in the dialog, else on the terminal
        std::vector<SDialogStep> steps; // the dialog's
        std::deque<std::string> answers; // the terminal's; the end of the list is the end of input
    } cases[] = {
        {"editor dialog: Cancel", true, true, {{e_LevelDialogLevelFile, "Raids/typed.xml"}, kDialogCancel}, {}},
        {"game dialog: closed without OK", false, true, {{e_LevelDialogLevelFile, "Raids/typed.xml"}}, {}},
        {"editor terminal: no level file", true, false, {}, {}},
        {"editor terminal: no answer to Extra Info", true, false, {}, {"Raids/typed.xml"}},
        {"editor terminal: an empty assets file", true, false, {}, {"Raids/typed.xml", "y", "Data/b.xml", ""}},
        {"game terminal: an empty level file", false, false, {}, {""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pCase);
        SLevelPathBlock block = before;
        // Neither answer of a selection, so the 0 expected below must have come from the call.
        int32_t nAnswer = -1;
        if (c.bDialog)
        {
            // The steps are copied, since the case table is const.
            CScriptedDialogs dialogs(c.steps);
            nAnswer = c.bEditor ? RunEditorLevelSelection(block) : RunGameLevelSelection(block);
            EXPECT_NE(dialogs.Last(), nullptr) << "the dialog opened";
        }
        else
        {
            CAnswers answers(c.answers);
            nAnswer = c.bEditor ? RunEditorLevelSelection(block) : RunGameLevelSelection(block);
            // At least one question shows that the selection went to the terminal and did not give
            // up before asking.
            EXPECT_FALSE(answers.questions.empty());
        }
        EXPECT_EQ(nAnswer, 0);
        EXPECT_STREQ(block.sLevelFile, before.sLevelFile);
        EXPECT_STREQ(block.sBlocksFile, before.sBlocksFile);
        EXPECT_STREQ(block.sAssetsFile, before.sAssetsFile);
        EXPECT_EQ(block.nExtraInfo, before.nExtraInfo);
        // Nothing chosen: the remembered paths stay.
        char level[SLevelPathBlock::kPathBytes];
        char* const fields[] = {level};
        // Reading one field is enough for both files, because the level is in the first slot of
        // each.
        ASSERT_TRUE(ReadLevelPathNames(c.bEditor ? kEditorNamesFile : kLevelNamesFile, fields, 1));
        EXPECT_STREQ(level, "Raids/remembered.xml");
    }
}

TEST_F(LevelPathBlockTest, WithoutADisplayTheEditorSelectionAsksOnTheTerminal)
{
    SLevelPathBlock& block = CreateLevelPathBlock();
    {
        // The answers follow the order of the questions: the level, whether to give the extra
        // paths, the blocks file and the assets file.
        CAnswers answers({"Raids/a.xml", "y", "Data/blocks.xml", "Data/assets.xml"});
        EXPECT_EQ(RunEditorLevelSelection(block), 1);
    }
    EXPECT_STREQ(block.sLevelFile, "Raids/a.xml");
    EXPECT_STREQ(block.sBlocksFile, "Data/blocks.xml");
    EXPECT_STREQ(block.sAssetsFile, "Data/assets.xml");
    EXPECT_EQ(block.nExtraInfo, 1);
    EXPECT_EQ(std::filesystem::file_size(kEditorNamesFile), 1536u);

    // The next selection starts from the remembered paths; without the extra paths they stay as remembered.
    block = SLevelPathBlock{};
    // After "n" there is no answer left. A further question would meet the end of input and the
    // selection would return 0 instead of 1.
    CAnswers answers({"Raids/b.xml", "n"});
    EXPECT_EQ(RunEditorLevelSelection(block), 1);
    ASSERT_GE(answers.questions.size(), 1u);
    EXPECT_NE(answers.questions[0].find("Raids/a.xml"), std::string::npos) << "the remembered level is shown";
    EXPECT_STREQ(block.sLevelFile, "Raids/b.xml");
    // Taken from the names file, since the block was cleared and no blocks path was typed this
    // time.
    EXPECT_STREQ(block.sBlocksFile, "Data/blocks.xml");
    EXPECT_EQ(block.nExtraInfo, 0);
}

TEST_F(LevelPathBlockTest, WithoutADisplayTheGameSelectionAsksOnTheTerminal)
{
    SLevelPathBlock& block = CreateLevelPathBlock();
    std::strcpy(block.sBlocksFile, "kept.xml");
    CBoxes boxes;
    // The first answer is too long for a slot, so it brings up one message and the question is
    // asked again; the second answer is then taken.
    CAnswers answers({std::string(600, 'p'), "Raids/c.xml"});
    EXPECT_EQ(RunGameLevelSelection(block), 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("too long"), std::string::npos);
    EXPECT_STREQ(block.sLevelFile, "Raids/c.xml");
    // The terminal selection, like the dialog, leaves the paths it does not ask for alone.
    EXPECT_STREQ(block.sBlocksFile, "kept.xml");
    EXPECT_EQ(std::filesystem::file_size(kLevelNamesFile), 512u);
}

// The editor's selection in its window: the blocks and assets rows are not drawn until "Extra Info" is
// clicked; typing into the rows and Enter fill the block.
TEST_F(LevelPathBlockTest, TheEditorDialogInItsWindowShowsTheExtraRowsWhenAskedAndTakesTheTypedPaths)
{
    std::filesystem::remove(kEditorNamesFile); // nothing remembered: the rows open empty
    const char* pDriver = std::getenv("SDL_VIDEODRIVER");
    // Copied because the text behind the getenv pointer may change once setenv runs.
    const std::string sDriver = pDriver ? pDriver : "";
    // SDL's dummy driver needs no screen. It has to be chosen before the selection opens the
    // window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    CWindowDialogBackendPC backend;
    IDialogBackend* pPrevious = SetDialogBackend(&backend);
    // Queues a press and a release at the centre of a control: a control at x 10 with width 80 is
    // clicked at x 50. A failed ASSERT leaves just this lambda, so no event is queued for a
    // control without a rectangle.
    const auto pushClick = [](CWindowDialogBackendPC& b, int32_t nControl) {
        SDialogRect rect;
        ASSERT_TRUE(b.GetControlRect(nControl, &rect));
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = b.GetWindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = rect.x + rect.w / 2;
            e.button.y = rect.y + rect.h / 2;
            SDL_PushEvent(&e);
        }
    };
    // The text event names no control, so the row must be clicked first. The text is cut to the
    // size of SDL's event buffer, which is why the paths typed here are short.
    const auto pushText = [](CWindowDialogBackendPC& b, const char* pText) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = b.GetWindowId();
        SDL_strlcpy(e.text.text, pText, sizeof(e.text.text));
        SDL_PushEvent(&e);
    };
    // Dark pixels (text, frames) inside a control's area of the last frame.
    const auto darkPixels = [](CWindowDialogBackendPC& b, int32_t nControl) {
        // A control without a rectangle counts as 0, the same as one that is not drawn. Only pure
        // black is counted, so shaded pixels do not matter.
        SDialogRect rect;
        int32_t n = 0;
        if (b.GetControlRect(nControl, &rect))
            for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
                for (int32_t x = rect.x; x < rect.x + rect.w; ++x)
                    n += b.ReadPixel(x, y) == 0x000000u ? 1 : 0;
        return n;
    };
    // Starting at -1 tells a measurement that was never made from a true count of 0.
    int32_t nHiddenLabel = -1, nShownLabel = -1, nLevelLabel = -1;
    int nFrame = 0;
    // The hook plays the user: each call looks at the frame just drawn and queues input, whose
    // effect is looked for in a later call.
    backend.SetFrameHook([&](CWindowDialogBackendPC& b) {
        switch (nFrame++)
        {
        case 0:
            nHiddenLabel = darkPixels(b, e_LevelDialogBlocksLabel);
            // The level label is measured in the same frame as the hidden one, which shows that
            // the count does find text where a row is drawn.
            nLevelLabel = darkPixels(b, e_LevelDialogLevelLabel);
            pushClick(b, e_LevelDialogExtraInfo);
            break;
        case 1:
            nShownLabel = darkPixels(b, e_LevelDialogBlocksLabel);
            // These events are queued together and handled in order: each click picks the row for
            // the text after it, and OK comes last, when both rows are filled.
            pushClick(b, e_LevelDialogLevelFile);
            pushText(b, "Raids/w.xml");
            pushClick(b, e_LevelDialogBlocksFile);
            pushText(b, "Data/b.xml");
            pushClick(b, kDialogOk);
            break;
        default:
        {
            // Reached if the dialog is still open after the click on OK. Quitting ends it, so the
            // test fails instead of running on.
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            break;
        }
        }
    });
    SLevelPathBlock& block = CreateLevelPathBlock();
    EXPECT_EQ(RunEditorLevelSelection(block), 1);
    // The hook refers to locals of this test, and the backend is one too. Both are taken out of
    // use before the checks and before they go out of scope.
    backend.SetFrameHook(nullptr);
    SetDialogBackend(pPrevious);
    // The old pointer serves only to tell whether the variable was set; the value comes from the
    // copy. A variable that was unset is removed again rather than left empty.
    if (pDriver)
        setenv("SDL_VIDEODRIVER", sDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_GT(nLevelLabel, 0) << "the level row is drawn";
    EXPECT_EQ(nHiddenLabel, 0) << "the blocks row is not drawn before Extra Info";
    EXPECT_GT(nShownLabel, 0) << "and drawn after";
    EXPECT_STREQ(block.sLevelFile, "Raids/w.xml");
    EXPECT_STREQ(block.sBlocksFile, "Data/b.xml");
    EXPECT_EQ(block.nExtraInfo, 1);
}
