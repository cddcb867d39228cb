#pragma once
// A 24-bit BMP writer for screenshots and debug captures.
#include <cstdint>

// Writes width x height pixels of 4 bytes each (b0 b1 b2 b3, rows from the top) as a bottom-up 24-bit BMP,
// each pixel stored as the bytes b3 b2 b1 and each row padded with zeros to a multiple of 4 bytes.
// False when the file cannot be opened or written, or the size is not positive or too large for the format.
bool WriteBmp24(const char* szPath, const uint8_t* pPixels, int nWidth, int nHeight);
