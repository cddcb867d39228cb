/*
 * Packs and unpacks byte blocks with a greedy match search. Compress looks up the next three bytes
 * in a hash table of earlier positions, flushes the bytes since the last match through
 * EmitLiterals and then writes the match; Decompress replays the instructions against its own
 * output. Both check their offsets against the capacity before writing to the caller's buffer.
 */
#include "game/levels/navigation/FastLZ.h"

#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kMaxLiteralRun = 32;
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 264;
// The distance is stored less one, so 8192 becomes 8191, whose high part 31 just fills the five
// bits beside the length.
constexpr int32_t kMaxDistance = 8192;
constexpr int32_t kHashBits = 13;
constexpr int32_t kHashSize = 1 << kHashBits;

// Different triples can share one of the 8,192 slots, which is why Compress compares the bytes
// before it uses a hit.
uint32_t Hash3(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Writes the pending literals [pStart, pStart + nCount) as runs of at most 32; false past the capacity.
bool EmitLiterals(const uint8_t* pStart, int32_t nCount, uint8_t* pOut, int32_t nCapacity, int32_t& nOut)
{
    // With nothing pending this writes nothing and succeeds. 70 literals become runs of 32, 32 and
    // 6 with control bytes 31, 31 and 5, 73 bytes in all.
    while (nCount > 0)
    {
        const int32_t nRun = nCount < kMaxLiteralRun ? nCount : kMaxLiteralRun;
        if (nOut + 1 + nRun > nCapacity)
            return false;
        pOut[nOut++] = uint8_t(nRun - 1);
        std::memcpy(pOut + nOut, pStart, size_t(nRun));
        nOut += nRun;
        pStart += nRun;
        nCount -= nRun;
    }
    return true;
}
} // namespace

namespace FastLZ
{
int32_t MaxCompressedSize(int32_t nSize)
{
    if (nSize <= 0)
        return 2;
    const int64_t nPlain = int64_t(double(nSize) * 1.05);
    // Counts one control byte per 32 literals plus slack; it outgrows the 5 per cent for small
    // inputs, as 20 bytes give 22.
    const int64_t nSafe = int64_t(nSize) + nSize / 32 + 2;
    const int64_t n = nPlain > nSafe ? nPlain : nSafe;
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

int32_t Compress(const uint8_t* pIn, int32_t nSize, uint8_t* pOut, int32_t nCapacity)
{
    if (nSize <= 0)
        return 0;
    if (!pIn || !pOut || nCapacity <= 0)
        return -1;
    std::vector<int32_t> table(kHashSize, -1);
    int32_t nOut = 0;
    int32_t nLiteralStart = 0;
    // The first instruction must be a literal run (it carries the level bits), so matching starts at 1.
    int32_t i = 1;
    while (i + kMinMatch <= nSize)
    {
        const uint32_t h = Hash3(pIn + i);
        const int32_t nRef = table[h];
        table[h] = i;
        if (nRef < 0 || i - nRef > kMaxDistance || std::memcmp(pIn + nRef, pIn + i, kMinMatch) != 0)
        {
            ++i;
            continue;
        }
        int32_t nLen = kMinMatch;
        const int32_t nLimit = nSize - i < kMaxMatch ? nSize - i : kMaxMatch;
        while (nLen < nLimit && pIn[nRef + nLen] == pIn[i + nLen])
            ++nLen;
        // Pending literals go out first, because the decoder needs them in its output before the
        // match can refer back.
        if (!EmitLiterals(pIn + nLiteralStart, i - nLiteralStart, pOut, nCapacity, nOut))
            return -1;
        const int32_t nDistance = i - nRef - 1;
        if (nLen < 9)
        {
            if (nOut + 2 > nCapacity)
                return -1;
            // Length 5 at distance 300 stores 299: the control byte is (3 << 5) | 1 = 97 and the
            // low byte 43.
            pOut[nOut++] = uint8_t(((nLen - 2) << 5) | (nDistance >> 8));
        }
        else
        {
            if (nOut + 3 > nCapacity)
                return -1;
            pOut[nOut++] = uint8_t((7 << 5) | (nDistance >> 8));
            pOut[nOut++] = uint8_t(nLen - 9);
        }
        pOut[nOut++] = uint8_t(nDistance & 0xFF);
        // Enter the matched positions so later data can refer to them.
        for (int32_t k = i + 1; k < i + nLen && k + kMinMatch <= nSize; ++k)
            table[Hash3(pIn + k)] = k;
        i += nLen;
        nLiteralStart = i;
    }
    if (!EmitLiterals(pIn + nLiteralStart, nSize - nLiteralStart, pOut, nCapacity, nOut))
        return -1;
    return nOut;
}

int32_t Decompress(const uint8_t* pIn, int32_t nSize, uint8_t* pOut, int32_t nCapacity)
{
    if (nSize <= 0)
        return 0;
    if (!pIn || (!pOut && nCapacity > 0) || nCapacity < 0)
        return -1;
    if ((pIn[0] >> 5) != 0)
        return -1; // another level
    int32_t nIp = 0;
    int32_t nOp = 0;
    // Masking off the level bits leaves a value below 32, so the first pass takes the literal
    // branch.
    uint32_t nCtrl = pIn[nIp++] & 31u;
    for (;;)
    {
        if (nCtrl >= 32)
        {
            int32_t nLen = int32_t(nCtrl >> 5) - 1;
            int32_t nRef = nOp - int32_t((nCtrl & 31u) << 8) - 1;
            if (nLen == 6)
            {
                if (nIp >= nSize)
                    return -1;
                nLen += pIn[nIp++];
            }
            if (nIp >= nSize)
                return -1;
            // The low distance byte follows the optional length byte, so the reference is finished
            // only here. Control 97 with 43 gives length 2 + 3 = 5 and nOp - 300.
            nRef -= pIn[nIp++];
            nLen += 3;
            if (nRef < 0 || nOp + nLen > nCapacity)
                return -1;
            for (int32_t k = 0; k < nLen; ++k)
                pOut[nOp + k] = pOut[nRef + k]; // byte by byte: the match may overlap its own output
            nOp += nLen;
        }
        else
        {
            const int32_t nRun = int32_t(nCtrl) + 1;
            if (nIp + nRun > nSize || nOp + nRun > nCapacity)
                return -1;
            std::memcpy(pOut + nOp, pIn + nIp, size_t(nRun));
            nIp += nRun;
            nOp += nRun;
        }
        // Input that ends exactly between two instructions is the one way to succeed.
        if (nIp >= nSize)
            break;
        nCtrl = pIn[nIp++];
    }
    return nOp;
}
} // namespace FastLZ
