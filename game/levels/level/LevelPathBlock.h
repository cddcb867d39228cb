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
// cannot be opened. WriteLevelPathNames writes the whole fields; false when the file cannot be written.
bool ReadLevelPathNames(const char* pFile, char* const* apFields, int32_t nFields);
bool WriteLevelPathNames(const char* pFile, const char* const* apFields, int32_t nFields);

// The level selections, asked on the terminal (platform/dialog/LinePrompt.h). Both answer 1; Cancel (an empty
// answer, or the end of input) ends the program with exit code 1.
// The editor's: the level file, "Extra Info" (y/n) and then the blocks and assets files; remembered in
// "editor.nam". The game's: the level file only; remembered in "level.nam".
int32_t RunEditorLevelSelection(SLevelPathBlock& block);
int32_t RunGameLevelSelection(SLevelPathBlock& block);
