#pragma once
// The level path block of the level editor side: the level file, blocks file and assets file paths of the
// level to load, and a flag byte. It is made once (by the editor's level selection, or by the menu level's
// load when missing) and kept for the process; the level content load fills it. Main thread only.
#include <cstdint>

struct SLevelPathBlock
{
    static constexpr int32_t kPathBytes = 512;
    char sLevelFile[kPathBytes] = {};  // 0-terminated, cut to the field
    char sBlocksFile[kPathBytes] = {};
    char sAssetsFile[kPathBytes] = {};
    uint8_t nFlag = 0;
};

// The block, null while it has not been made.
SLevelPathBlock* GetLevelPathBlock();
// The block, made (empty) when missing.
SLevelPathBlock& CreateLevelPathBlock();
// Forgets the block (tests, process end).
void DestroyLevelPathBlock();
