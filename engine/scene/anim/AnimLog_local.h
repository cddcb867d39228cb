#pragma once
// Engine services the animation code calls: log lines, name ids and whole-file reads.
#include <cstdint>
#include <vector>

#include "engine/foundation/debug/Log.h"

// One line to the program log. The count and the last line are kept for diagnostics.
void AnimLog(const char* szFormat, ...) KELVAR_PRINTF(1, 2);
uint32_t AnimLogCount();
const char* AnimLogLastLine();
// The name dictionary id of a node name (get or add); -1 when the dictionary cannot give one.
int32_t AnimNameId(const char* szName);
// Reads a whole file; false when it cannot be opened or read.
bool ReadAnimFile(const char* szPath, std::vector<uint8_t>& bytes);

namespace MorvaEngine
{
class CMixedAllocator;
}
// The arena that animation sets, players and poses take memory from: the level arena in level-resource
// mode, else the main arena.
MorvaEngine::CMixedAllocator* GetAnimArena();
