// Appending little-endian values to a byte vector: the building blocks of the file writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace LittleEndian
{

inline void PutU16(std::vector<uint8_t>& out, uint16_t n)
{
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
}

// The IEEE bits of f, as a 32-bit value.
inline void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t n;
    std::memcpy(&n, &f, 4);
    PutU32(out, n);
}

inline void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n)
{
    if (!n)
        return;
    const size_t nOld = out.size();
    out.resize(nOld + n);
    std::memcpy(out.data() + nOld, p, n);
}

} // namespace LittleEndian
