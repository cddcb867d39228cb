#pragma once
// Steam ids as decimal text: what addresses, command lines and lobby data carry.
#include <cstddef>
#include <cstdint>

namespace Network
{

constexpr size_t kMaxIdText = 1023;

// Reads a decimal 64-bit id from the first nLength characters of pText (at most 1,023; the text may end
// earlier at its terminating zero). Digits only: a sign, a blank, any other character, an empty text or a
// value over 2^64 - 1 is refused (false, *pOut 0).
bool Int64FromText(const char* pText, size_t nLength, uint64_t* pOut);
// The same over a whole zero-terminated text.
inline bool Int64FromText(const char* pText, uint64_t* pOut)
{
    return Int64FromText(pText, kMaxIdText, pOut);
}
// Writes the id's decimal text (cut to the buffer, always terminated).
void UInt64ToString(char* pBuffer, size_t nSize, uint64_t nId);

} // namespace Network
