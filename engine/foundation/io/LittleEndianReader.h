// Reading little-endian values from bytes in memory: the counterpart of LittleEndianWriter.h for the file
// readers. The Load functions read at a pointer the caller has checked; CReader checks every read against the
// end of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace LittleEndian
{

inline uint16_t LoadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline int32_t LoadI32(const uint8_t* p)
{
    return static_cast<int32_t>(LoadU32(p));
}

inline uint64_t LoadU64(const uint8_t* p)
{
    return uint64_t(LoadU32(p)) | (uint64_t(LoadU32(p + 4)) << 32);
}

// The float whose IEEE bits the four bytes hold.
inline float LoadF32(const uint8_t* p)
{
    const uint32_t n = LoadU32(p);
    float f;
    std::memcpy(&f, &n, 4);
    return f;
}

// A reader over nSize bytes that never reads past them. A read that would pass the end fails: it returns
// false, leaves the value and the position as they were, and the reader remembers it (Short). Reads that
// fit go on after a failed one, so a caller may check once after a run of reads.
class CReader
{
public:
    CReader(const void* pData, size_t nSize)
        : m_pData(static_cast<const uint8_t*>(pData)), m_nSize(pData ? nSize : 0)
    {
    }

    size_t Size() const { return m_nSize; }
    size_t Pos() const { return m_nPos; }
    size_t Left() const { return m_nSize - m_nPos; }
    const uint8_t* Here() const { return m_pData + m_nPos; }
    // A read has failed for want of bytes.
    bool Short() const { return m_bShort; }

    bool ReadU8(uint8_t& n) { return Fetch(n, 1, [](const uint8_t* p) { return p[0]; }); }
    bool ReadU16(uint16_t& n) { return Fetch(n, 2, &LoadU16); }
    bool ReadU32(uint32_t& n) { return Fetch(n, 4, &LoadU32); }
    bool ReadI32(int32_t& n) { return Fetch(n, 4, &LoadI32); }
    bool ReadU64(uint64_t& n) { return Fetch(n, 8, &LoadU64); }
    bool ReadF32(float& f) { return Fetch(f, 4, &LoadF32); }

    // nBytes copied as they are stored (records whose layout is the file's).
    bool ReadBytes(void* pOut, size_t nBytes)
    {
        if (!Has(nBytes))
            return false;
        if (nBytes)
            std::memcpy(pOut, Here(), nBytes);
        m_nPos += nBytes;
        return true;
    }
    // Hands out a view of nBytes bytes and moves past them.
    bool Take(size_t nBytes, const uint8_t*& p)
    {
        if (!Has(nBytes))
            return false;
        p = Here();
        m_nPos += nBytes;
        return true;
    }
    bool Skip(size_t nBytes)
    {
        if (!Has(nBytes))
            return false;
        m_nPos += nBytes;
        return true;
    }

private:
    bool Has(size_t nBytes)
    {
        if (nBytes <= Left())
            return true;
        m_bShort = true;
        return false;
    }
    template <typename T, typename Load>
    bool Fetch(T& out, size_t nBytes, Load load)
    {
        if (!Has(nBytes))
            return false;
        out = static_cast<T>(load(Here()));
        m_nPos += nBytes;
        return true;
    }

    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bShort = false;
};

} // namespace LittleEndian
