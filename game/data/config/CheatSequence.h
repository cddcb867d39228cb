#pragma once
// The cheat key sequence that unlocks the debug keys, a setting of the game configuration: at most 32
// keys, ended by -1. Keys in the keyboard numbering (DirectInput scan-code positions): the default
// W W S S A D A D N M.
#include <cstdint>

constexpr int32_t kCheatSequenceMax = 32;
constexpr int32_t kDefaultCheatSequence[] = {16, 16, 30, 30, 29, 31, 29, 31, 48, 49, -1};
