#pragma once
// String ids of the game database's named records, raid ids and level-item type names: h = 5381, then
// h = (h * 33) XOR c for each character c taken as a signed byte and sign-extended, in unsigned 32 bits.
#include <cstdint>

uint32_t HashStringId(const char* pText);
