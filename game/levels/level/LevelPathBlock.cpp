/*
 * Lets the user choose the level's file paths, in a modal dialog or by terminal prompts when there
 * is no display, and remembers the choice in a small names file. One current block, owned here or
 * lent by a caller, can be set up, fetched and dropped; the selections work on whatever block they
 * are handed. A selection first reads the remembered paths into that block, then takes the typed
 * ones, writes them back to the names file and returns 1. A cancel returns 0, and the outer
 * wrapper then restores the block from a copy.
 */
#include "game/levels/level/LevelPathBlock.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/BoundedString.h"
#include "platform/process/CallTrace.h"
#include "platform/process/FileSystem.h"
#include "platform/dialog/LinePrompt.h"
#include "platform/dialog/ModalDialog.h"
#include "platform/dialog/MessageBox.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Filled just when the block was made here; a caller's buffer is pointed to by s_pBlock alone and
// is not freed here.
std::unique_ptr<SLevelPathBlock> s_pOwned; // main thread
// The current block, owned or lent; null before the first set-up and after DestroyLevelPathBlock.
SLevelPathBlock* s_pBlock = nullptr;

constexpr const char* kTitle = "Level Load";
constexpr int32_t kEditorDialogWidth = 420; // pixels; the window grows when the controls need more
constexpr int32_t kEditorDialogHeight = 250;
constexpr int32_t kGameDialogWidth = 420;
constexpr int32_t kGameDialogHeight = 120;
// The controls the "Extra Info" box shows and hides.
constexpr int32_t kExtraControls[] = {e_LevelDialogBlocksLabel, e_LevelDialogBlocksFile, e_LevelDialogAssetsLabel,
                                      e_LevelDialogAssetsFile};

// The game's form is the editor's without the check box, the read-only mark and the two extra
// paths, so both share the ids of the level path, OK and Cancel.
SDialogTemplate MakeLevelDialog(bool bEditor)
{
    SDialogTemplate dialog;
    dialog.nResource = bEditor ? e_LevelDialogEditor : e_LevelDialogGame;
    dialog.sCaption = kTitle;
    dialog.nWidth = bEditor ? kEditorDialogWidth : kGameDialogWidth;
    dialog.nHeight = bEditor ? kEditorDialogHeight : kGameDialogHeight;
    if (bEditor)
        dialog.controls.push_back({e_LevelDialogExtraInfo, e_DialogCheckBox, "Extra Info"});
    dialog.controls.push_back({e_LevelDialogLevelLabel, e_DialogLabel, "Level File (.xml)"});
    if (bEditor)
        dialog.controls.push_back({e_LevelDialogReadOnly, e_DialogLabel, "Read-only"});
    dialog.controls.push_back({e_LevelDialogLevelFile, e_DialogTextBox, ""});
    if (bEditor)
    {
        dialog.controls.push_back({e_LevelDialogBlocksLabel, e_DialogLabel, "Blocks File (.xml)"});
        dialog.controls.push_back({e_LevelDialogBlocksFile, e_DialogTextBox, ""});
        dialog.controls.push_back({e_LevelDialogAssetsLabel, e_DialogLabel, "Assets File (.xml)"});
        dialog.controls.push_back({e_LevelDialogAssetsFile, e_DialogTextBox, ""});
    }
    dialog.controls.push_back({kDialogOk, e_DialogButton, "OK"});
    dialog.controls.push_back({kDialogCancel, e_DialogButton, "Cancel"});
    return dialog;
}

void CentreOnDesktop(CModalDialog& dialog)
{
    int32_t nDesktopWidth = 0, nDesktopHeight = 0;
    GetDesktopSize(&nDesktopWidth, &nDesktopHeight);
    const SDialogTemplate& t = dialog.GetTemplate();
    // Halves are rounded up before subtracting: on a 1920 x 1080 desktop the 420 x 250 editor
    // dialog goes to 960 - 210 = 750 and 540 - 125 = 415.
    dialog.SetPosition((nDesktopWidth + 1) / 2 - (t.nWidth + 1) / 2, (nDesktopHeight + 1) / 2 - (t.nHeight + 1) / 2);
}

// One typed path into its field; a path longer than the field is refused with a message (false).
bool TakePath(const CModalDialog& dialog, int32_t nControl, char* pField)
{
    const std::string& typed = dialog.GetText(nControl);
    // Strictly less, which leaves a byte for the terminator: with 512-byte fields 511 characters
    // fit and 512 are refused. On refusal pField is not touched.
    if (typed.size() < size_t(SLevelPathBlock::kPathBytes))
    {
        StringCopyBounded(pField, SLevelPathBlock::kPathBytes, typed.c_str());
        return true;
    }
    LogPrintf("Level selection: a path of %zu characters is refused (at most %d)\n", typed.size(),
              SLevelPathBlock::kPathBytes - 1);
    char text[128];
    std::snprintf(text, sizeof(text), "The path is too long (%zu characters, at most %d).", typed.size(),
                  SLevelPathBlock::kPathBytes - 1);
    ShowMessageBox(kTitle, text, e_MessageBoxOk | e_MessageBoxIconWarning);
    return false;
}

void ShowExtraControls(CModalDialog& dialog, bool bShown)
{
    for (int32_t nId : kExtraControls)
        dialog.SetVisible(nId, bShown);
}

// One path of the selection: the current value is shown; an empty answer or the end of input cancels.
// A path longer than a field is refused and asked again.
bool AskPath(const char* pLabel, const char* pCurrent, char* pField)
{
    for (;;)
    {
        // The 64 extra bytes hold the label and the brackets. The longest label here has 18
        // characters and the punctuation 5, so a full 511-character path still fits with its
        // terminator.
        char question[SLevelPathBlock::kPathBytes + 64];
        std::snprintf(question, sizeof(question), "%s [%s]: ", pLabel, pCurrent);
        std::string answer;
        // The path in brackets is just shown: pressing Enter does not keep it, it has to be typed
        // again.
        if (!PromptLine(question, answer) || answer.empty())
            return false;
        if (answer.size() < size_t(SLevelPathBlock::kPathBytes))
        {
            StringCopyBounded(pField, SLevelPathBlock::kPathBytes, answer.c_str());
            return true;
        }
        LogPrintf("Level selection: a path of %zu characters is refused (at most %d)\n", answer.size(),
                  SLevelPathBlock::kPathBytes - 1);
        char text[128];
        std::snprintf(text, sizeof(text), "The path is too long (%zu characters, at most %d).", answer.size(),
                      SLevelPathBlock::kPathBytes - 1);
        ShowMessageBox(kTitle, text, e_MessageBoxOk | e_MessageBoxIconWarning);
    }
}

// Cancel (or no answer): nothing in the block changes and the caller decides what follows.
int32_t Cancel()
{
    LogPrintf("Level selection cancelled\n");
    return 0;
}

// Without a display the selection asks on the terminal, row by row.
// The choice is remembered for the next selection; a file that cannot be written is said and the choice
// still taken.
void RememberEditorPaths(const SLevelPathBlock& block)
{
    // The order level, blocks, assets is the file's layout, as the fields carry no names. It must
    // match the order in which both editor selections read them.
    const char* const written[] = {block.sLevelFile, block.sBlocksFile, block.sAssetsFile};
    if (WriteLevelPathNames(kEditorNamesFile, written, 3))
        return;
    LogPrintf("%s cannot be written\n", kEditorNamesFile);
    ShowMessageBox(kTitle, "The file editor.nam is not accessible. It may be write-protected. Not saved...",
                   e_MessageBoxOk | e_MessageBoxIconWarning);
}

// The game's names file holds the level path alone, so it is separate from the editor's three-path
// file. A failed write leaves the selection accepted.
void RememberGameLevelPath(const SLevelPathBlock& block)
{
    const char* const written[] = {block.sLevelFile};
    if (WriteLevelPathNames(kLevelNamesFile, written, 1))
        return;
    LogPrintf("%s cannot be written\n", kLevelNamesFile);
    ShowMessageBox(kTitle,
                   "Le fichier level.nam n'est pas accessible. Il est peut-être protégé en écriture. "
                   "Sauvegarde non effectuée...",
                   e_MessageBoxOk | e_MessageBoxIconWarning);
}

// Each round prompts again from the start, showing the remembered paths, until a selection is
// accepted or a prompt is cancelled.
int32_t AskEditorSelectionOnTerminal(SLevelPathBlock& block)
{
    char* const fields[] = {block.sLevelFile, block.sBlocksFile, block.sAssetsFile};
    ReadLevelPathNames(kEditorNamesFile, fields, 3);
    for (;;)
    {
        const EFileAccess access = PlatformCheckFileAccess(block.sLevelFile);
        std::printf("%s\n", kTitle);
        if (access == e_FileReadOnly || access == e_FileInaccessible)
            std::printf("Read-only\n");
        // Answers go into a copy, so declining the read-only question starts the next round with
        // the block's remembered paths intact.
        SLevelPathBlock typed = block;
        if (!AskPath("Level File (.xml)", block.sLevelFile, typed.sLevelFile))
            return Cancel();
        std::string extra;
        if (!PromptLine("Extra Info (y/n): ", extra))
            return Cancel();
        // Just the first character counts, so "yes" and "Y" both ask for the two extra paths and
        // an empty answer means no.
        const bool bExtra = !extra.empty() && (extra[0] == 'y' || extra[0] == 'Y');
        if (bExtra && (!AskPath("Blocks File (.xml)", block.sBlocksFile, typed.sBlocksFile) ||
                       !AskPath("Assets File (.xml)", block.sAssetsFile, typed.sAssetsFile)))
            return Cancel();
        // The question is asked for a read-only file alone; an inaccessible one, though marked the
        // same way above, goes through without it.
        if (PlatformCheckFileAccess(typed.sLevelFile) == e_FileReadOnly &&
            ShowMessageBox("Read-only save", "The level file is in read-only mode, do you want to continue ?",
                           e_MessageBoxYesNo | e_MessageBoxIconWarning) != e_AnswerYes)
            continue; // the selection stays open, nothing changed
        StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), typed.sLevelFile);
        // Without extra info the copy still holds the remembered blocks and assets paths, so they
        // pass through here unchanged and are saved again.
        StringCopyBounded(block.sBlocksFile, sizeof(block.sBlocksFile), typed.sBlocksFile);
        StringCopyBounded(block.sAssetsFile, sizeof(block.sAssetsFile), typed.sAssetsFile);
        block.nExtraInfo = bExtra ? 1 : 0;
        RememberEditorPaths(block);
        return 1;
    }
}

int32_t AskGameSelectionOnTerminal(SLevelPathBlock& block)
{
    char* const fields[] = {block.sLevelFile};
    ReadLevelPathNames(kLevelNamesFile, fields, 1);
    std::printf("%s\n", kTitle);
    // Filled by AskPath just when it returns true, so it must not be read after a cancel.
    char typed[SLevelPathBlock::kPathBytes];
    if (!AskPath("Level File (.xml)", block.sLevelFile, typed))
        return Cancel();
    StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), typed);
    RememberGameLevelPath(block);
    return 1;
}
} // namespace

// Makes pBuffer the current block, or with null keeps the present one and creates one if there is
// none. The paths in a lent or kept block stay as they are; the extra-info flag alone is cleared.
// A lent buffer must outlive its use as the current block.
SLevelPathBlock& InitLevelPathBlock(SLevelPathBlock* pBuffer)
{
    if (pBuffer)
    {
        // Being handed the owned block itself must not free it, or s_pBlock would point at freed
        // memory. Any other buffer replaces the owned block, and references to that one end here.
        if (pBuffer != s_pOwned.get())
            s_pOwned.reset();
        s_pBlock = pBuffer;
    }
    else if (!s_pBlock)
    {
        s_pOwned = std::make_unique<SLevelPathBlock>();
        s_pBlock = s_pOwned.get();
    }
    s_pBlock->nExtraInfo = 0;
    return *s_pBlock;
}

// Creates nothing, so callers have to expect null.
SLevelPathBlock* GetLevelPathBlock()
{
    return s_pBlock;
}

// Unlike InitLevelPathBlock(nullptr), this leaves an existing block wholly alone, its extra-info
// flag included.
SLevelPathBlock& CreateLevelPathBlock()
{
    if (!s_pBlock)
    {
        TraceCall("CreateLevelPathBlock");
        InitLevelPathBlock(nullptr);
    }
    return *s_pBlock;
}

// Frees an owned block, which ends every reference to it; a lent buffer is merely forgotten.
// Calling it again does nothing.
void DestroyLevelPathBlock()
{
    s_pBlock = nullptr;
    s_pOwned.reset();
}

// Each field must have room for kPathBytes bytes. The result tells whether the file could be
// opened, not whether it was complete: a short file still returns true.
bool ReadLevelPathNames(const char* pFile, char* const* apFields, int32_t nFields)
{
    // Cleared before the file is opened, so a missing file gives empty paths instead of leftovers,
    // and a short read is already terminated.
    for (int32_t i = 0; i < nFields; ++i)
        std::memset(apFields[i], 0, SLevelPathBlock::kPathBytes);
    std::FILE* f = pFile ? std::fopen(pFile, "r") : nullptr;
    if (!f)
        return false;
    for (int32_t i = 0; i < nFields; ++i)
    {
        const size_t n = std::fread(apFields[i], 1, SLevelPathBlock::kPathBytes, f);
        // Whatever the file held, the field ends within its 512 bytes.
        apFields[i][SLevelPathBlock::kPathBytes - 1] = '\0';
        // A short read ends the loop. With three 512-byte fields a file of 600 bytes fills the
        // first, puts 88 bytes in the second and leaves the third empty, logged as 1 of 3. A
        // wholly empty file is not logged.
        if (n < size_t(SLevelPathBlock::kPathBytes))
        {
            if (n > 0 || i > 0)
                LogPrintf("%s: %d of %d paths are complete, the rest is empty\n", pFile, i, nFields);
            break;
        }
    }
    std::fclose(f);
    return true;
}

// Writes fixed-width records, so three fields of 512 bytes make 1536 bytes and the reader finds
// each path by its position. The old content is gone as soon as the file opens. A null field is
// written as an empty path.
bool WriteLevelPathNames(const char* pFile, const char* const* apFields, int32_t nFields)
{
    std::FILE* f = pFile ? std::fopen(pFile, "w") : nullptr;
    if (!f)
        return false;
    bool bOk = true;
    for (int32_t i = 0; i < nFields; ++i)
    {
        // A field is its text and zeros to its full width: nothing past the text's end is read.
        char aField[SLevelPathBlock::kPathBytes] = {};
        const char* pText = apFields[i] ? apFields[i] : "";
        // At most 511 characters are copied, which leaves the last byte zero as terminator.
        std::memcpy(aField, pText, strnlen(pText, sizeof(aField) - 1));
        // The write stands before the && so that later fields are still written after one has
        // failed, while bOk stays false.
        bOk = std::fwrite(aField, 1, sizeof(aField), f) == sizeof(aField) && bOk;
    }
    // Closing comes first so the file is closed even after a failed write; it also flushes
    // buffered data, so a failure there counts too.
    return std::fclose(f) == 0 && bOk;
}

namespace
{
int32_t AskEditorSelection(SLevelPathBlock& block)
{
    if (!HasDialogDisplay())
        return AskEditorSelectionOnTerminal(block);
    // Handles the dialog's messages and returns true for those it deals with. It holds the block
    // by reference, and the block is changed at opening and on an accepted OK.
    const auto procedure = [&block](CModalDialog& dialog, int32_t nMessage, int32_t nControl) {
        if (nMessage == e_DialogInit)
        {
            CentreOnDesktop(dialog);
            char* const fields[] = {block.sLevelFile, block.sBlocksFile, block.sAssetsFile};
            ReadLevelPathNames(kEditorNamesFile, fields, 3);
            dialog.SetText(e_LevelDialogLevelFile, block.sLevelFile);
            dialog.SetText(e_LevelDialogBlocksFile, block.sBlocksFile);
            dialog.SetText(e_LevelDialogAssetsFile, block.sAssetsFile);
            dialog.SetChecked(e_LevelDialogExtraInfo, false);
            ShowExtraControls(dialog, false);
            // Worked out once, for the remembered path; typing another path does not change the
            // mark.
            const EFileAccess access = PlatformCheckFileAccess(block.sLevelFile);
            dialog.SetVisible(e_LevelDialogReadOnly, access == e_FileReadOnly || access == e_FileInaccessible);
            return true;
        }
        switch (nControl)
        {
        case e_LevelDialogExtraInfo:
            ShowExtraControls(dialog, dialog.IsChecked(e_LevelDialogExtraInfo));
            return true;
        case kDialogOk:
        {
            // The three paths are gathered in a copy, so a refusal of the second or third does not
            // leave the block half changed.
            SLevelPathBlock typed = block;
            // The extra paths are taken even while their boxes are hidden, so the remembered ones
            // are kept and a too long one is refused there as well.
            if (!TakePath(dialog, e_LevelDialogLevelFile, typed.sLevelFile) ||
                !TakePath(dialog, e_LevelDialogBlocksFile, typed.sBlocksFile) ||
                !TakePath(dialog, e_LevelDialogAssetsFile, typed.sAssetsFile))
                return true; // the dialog stays open
            if (PlatformCheckFileAccess(typed.sLevelFile) == e_FileReadOnly &&
                ShowMessageBox("Read-only save", "The level file is in read-only mode, do you want to continue ?",
                               e_MessageBoxYesNo | e_MessageBoxIconWarning) != e_AnswerYes)
                return true; // the dialog stays open, nothing changed
            typed.nExtraInfo = dialog.IsChecked(e_LevelDialogExtraInfo) ? 1 : 0;
            // The block is filled before the names are saved and the dialog ends, so it is
            // complete when the caller sees the answer 1.
            block = typed;
            RememberEditorPaths(block);
            dialog.End(kDialogOk);
            return true;
        }
        case kDialogCancel:
            dialog.End(kDialogCancel);
            return true;
        default:
            return false;
        }
    };
    // Any result other than OK counts as a cancel.
    if (RunModalDialog(MakeLevelDialog(true), procedure) != kDialogOk)
        return Cancel();
    return 1;
}

int32_t AskGameSelection(SLevelPathBlock& block)
{
    if (!HasDialogDisplay())
        return AskGameSelectionOnTerminal(block);
    const auto procedure = [&block](CModalDialog& dialog, int32_t nMessage, int32_t nControl) {
        if (nMessage == e_DialogInit)
        {
            CentreOnDesktop(dialog);
            char* const fields[] = {block.sLevelFile};
            ReadLevelPathNames(kLevelNamesFile, fields, 1);
            dialog.SetText(e_LevelDialogLevelFile, block.sLevelFile);
            return true;
        }
        switch (nControl)
        {
        case kDialogOk:
        {
            // Needs no copy: there is a single path, and TakePath leaves the field alone when it
            // refuses. The block's other paths and its extra-info flag are not touched.
            if (!TakePath(dialog, e_LevelDialogLevelFile, block.sLevelFile))
                return true; // the dialog stays open
            RememberGameLevelPath(block);
            dialog.End(kDialogOk);
            return true;
        }
        case kDialogCancel:
            dialog.End(kDialogCancel);
            return true;
        default:
            return false;
        }
    };
    if (RunModalDialog(MakeLevelDialog(false), procedure) != kDialogOk)
        return Cancel();
    return 1;
}

// The selection opens on the remembered paths, read into the block: a Cancel gives the block back as it was.
int32_t AskKeepingTheBlockOnCancel(SLevelPathBlock& block, int32_t (*pfnAsk)(SLevelPathBlock&))
{
    // Has to be taken before pfnAsk runs, since opening the selection already overwrites the paths
    // with the remembered ones, or with empty ones when the names file is missing.
    const SLevelPathBlock kept = block;
    const int32_t nAnswer = pfnAsk(block);
    if (nAnswer == 0)
        block = kept;
    return nAnswer;
}
} // namespace

// Returns 1 when a selection was taken and 0 on cancel. The block passed in need not be the
// current one.
int32_t RunEditorLevelSelection(SLevelPathBlock& block)
{
    return AskKeepingTheBlockOnCancel(block, AskEditorSelection);
}

// Same answers as the editor's selection, but it asks for the level path alone and puts no
// read-only question.
int32_t RunGameLevelSelection(SLevelPathBlock& block)
{
    return AskKeepingTheBlockOnCancel(block, AskGameSelection);
}
