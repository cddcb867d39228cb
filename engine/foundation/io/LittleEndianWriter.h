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

// A writer into nSize bytes of fixed storage that never writes past them (records packed without allocating).
// A write that would pass the end writes nothing and is remembered (Full).
class CFixedWriter
{
public:
    CFixedWriter(uint8_t* pOut, size_t nSize) : m_pOut(pOut), m_nSize(pOut ? nSize : 0) {}

    size_t Pos() const { return m_nPos; }
    bool Full() const { return m_bFull; }

    bool PutU8(uint8_t n) { return Store(&n, 1); }
    bool PutU16(uint16_t n)
    {
        const uint8_t a[2] = {uint8_t(n), uint8_t(n >> 8)};
        return Store(a, 2);
    }
    bool PutU32(uint32_t n)
    {
        const uint8_t a[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        return Store(a, 4);
    }
    // Moves to nPos (not past the end) to write a field whose value is known later.
    bool Seek(size_t nPos)
    {
        if (nPos > m_nSize)
            return !(m_bFull = true);
        m_nPos = nPos;
        return true;
    }

private:
    bool Store(const uint8_t* p, size_t n)
    {
        if (n > m_nSize - m_nPos)
            return !(m_bFull = true);
        std::memcpy(m_pOut + m_nPos, p, n);
        m_nPos += n;
        return true;
    }

    uint8_t* m_pOut;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bFull = false;
};

} // namespace LittleEndian
