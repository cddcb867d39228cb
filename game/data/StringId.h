#pragma once
// String ids of the game database: h = 5381, then h = (h * 33) XOR c for each character, low 32 bits.
#include <cstdint>

uint32_t HashStringId(const char* pText);
