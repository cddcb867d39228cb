#pragma once
// The level path block: the level file, blocks-list and assets-list paths of the level to load, and the
// extra-info byte (1 when the editor's level selection asked to keep the blocks and assets paths typed
// there; the editor's load resets it after use). One process-wide block of 1,537 bytes, made on first need
// (by the level load or by the level selection) and kept until the process ends. Main thread only.
//
// The level selections remember the last choice in the working folder: "editor.nam" holds the three paths
// (512 bytes each, in that order) and "level.nam" the level path (512 bytes), raw bytes without header.
#include <cstdint>

struct SLevelPathBlock
{
    static constexpr int32_t kPathBytes = 512;
    char sLevelFile[kPathBytes] = {};  // 0-terminated, cut to the field
    char sBlocksFile[kPathBytes] = {};
    char sAssetsFile[kPathBytes] = {};
    uint8_t nExtraInfo = 0;
};
static_assert(sizeof(SLevelPathBlock) == 1537, "the level path block is 1,537 bytes");

constexpr const char* kEditorNamesFile = "editor.nam";
constexpr const char* kLevelNamesFile = "level.nam";

// Makes the buffer the process-wide block and clears its extra-info byte (the paths stay as they are).
// A null buffer makes the block owned here (empty) when none exists. Returns the block.
SLevelPathBlock& InitLevelPathBlock(SLevelPathBlock* pBuffer);
// The block, null while it has not been made.
SLevelPathBlock* GetLevelPathBlock();
// The block, made (empty) when missing.
SLevelPathBlock& CreateLevelPathBlock();
// Forgets the block (tests, process end).
void DestroyLevelPathBlock();

// The remembered-paths files: ReadLevelPathNames fills the fields in order from the file, each cut to 511
// characters and terminated (a short file leaves the rest empty); false, every field empty, when the file
// cannot be opened. WriteLevelPathNames writes each field as its text (511 characters at most) and zeros to
// the field's width; false when the file cannot be written.
bool ReadLevelPathNames(const char* pFile, char* const* apFields, int32_t nFields);
bool WriteLevelPathNames(const char* pFile, const char* const* apFields, int32_t nFields);

// The level selections: modal dialogs (platform/dialog/ModalDialog.h) centred on the desktop, opening with
// the remembered paths. Both answer 1 on OK. Cancel (or a dialog that cannot be shown) answers 0 and leaves
// the block as it was; the caller ends the game its own way (the level flow asks before a load starts and
// quits through the game's own quit with exit code 1). A path longer than a field is refused with a
// message and the dialog stays open. Without a display (headless runs) they ask on the terminal instead
// (platform/dialog/LinePrompt.h): the level file, "Extra Info" (y/n) and then the blocks and assets files;
// an empty answer or the end of input cancels.
// The editor's (dialog 152): the level file, and with "Extra Info" checked the blocks and assets files too
// (hidden while it is not); a read-only level file shows "Read-only" and asks before OK goes on; OK keeps
// the three paths and the check in the block and remembers them in "editor.nam". The game's (dialog 153):
// the level file only, remembered in "level.nam"; the block's other paths are not touched.
enum ELevelDialog : int32_t
{
    e_LevelDialogEditor = 152,
    e_LevelDialogGame = 153,
    e_LevelDialogExtraInfo = 1080,   // check box "Extra Info"
    e_LevelDialogLevelFile = 1090,   // text box of the level file
    e_LevelDialogBlocksFile = 1091,  // text box of the blocks list
    e_LevelDialogLevelLabel = 1092,  // "Level File (.xml)"
    e_LevelDialogBlocksLabel = 1093, // "Blocks File (.xml)"
    e_LevelDialogAssetsFile = 1094,  // text box of the assets list
    e_LevelDialogAssetsLabel = 1095, // "Assets File (.xml)"
    e_LevelDialogReadOnly = 1096,    // label "Read-only"
};
int32_t RunEditorLevelSelection(SLevelPathBlock& block);
int32_t RunGameLevelSelection(SLevelPathBlock& block);
