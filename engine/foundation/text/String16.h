// Helpers on 0-terminated strings of 16-bit code units (glyph strings). The source comes first and the
// destination second; the destination is returned. The destination must have room for the result.
#pragma once

#include <cstddef>
#include <cstdint>

// Length in code units; 0 for null.
size_t WStrLen(const uint16_t* pString);
uint16_t* WStrCopy(const uint16_t* pSource, uint16_t* pDest);
// Appends the source to the end of the destination.
uint16_t* WStrCat(const uint16_t* pSource, uint16_t* pDest);
// Appends one code unit and a new 0.
uint16_t* WStrAppendChar(uint16_t nCode, uint16_t* pDest);
// -1 when a sorts first, 1 when b does, 0 when equal; code units compare as unsigned numbers and a prefix
// sorts first.
int WStrCmp(const uint16_t* pA, const uint16_t* pB);
