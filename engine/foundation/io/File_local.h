#pragma once
// Helpers shared by the two file classes.
#include "engine/foundation/io/ZorvDecompression.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace FileLocal
{

// The read-ahead scheme: requests served from the buffer while it holds enough; a remainder of nDirect
// bytes or more goes straight into the caller's buffer; a smaller one refills the buffer (nCapacity bytes)
// as often as needed. Stops at the end of the file. Returns the bytes delivered.
template <class TRead>
uint64_t ReadAhead(TRead read, uint8_t* pBuffer, uint64_t nCapacity, uint64_t nDirect, uint64_t& nPosition,
                   uint64_t& nLeft, uint8_t* pOut, uint64_t nLength)
{
    uint64_t nTotal = 0;
    while (nLength > 0)
    {
        if (nLength <= nLeft)
        {
            std::memcpy(pOut, pBuffer + nPosition, nLength);
            nPosition += nLength;
            nLeft -= nLength;
            if (nLeft == 0)
                nPosition = 0;
            return nTotal + nLength;
        }
        if (nLeft > 0)
        {
            std::memcpy(pOut, pBuffer + nPosition, nLeft);
            pOut += nLeft;
            nLength -= nLeft;
            nTotal += nLeft;
        }
        nLeft = 0;
        nPosition = 0;
        if (nLength >= nDirect)
            return nTotal + read(pOut, nLength);
        const uint64_t nGot = read(pBuffer, nCapacity);
        if (nGot == 0)
            return nTotal;
        nLeft = nGot;
        if (nGot < nLength && nGot < nCapacity)
        {
            std::memcpy(pOut, pBuffer, nGot);
            nLeft = 0;
            return nTotal + nGot;
        }
    }
    return nTotal;
}

// Inflates up to nLength bytes into pOut, reading compressed chunks of nChunk bytes from the file as
// needed. Truncated data gives what was decoded (once, with a log line), then 0.
uint32_t ReadCompressed(FILE* pFile, CZorvDecompression* pInflater, uint8_t* pChunk, uint32_t nChunk,
                        uint8_t* pOut, uint32_t nLength, const char* pPath);

// The uncompressed size from the gzip trailer (the last 4 bytes, little-endian); the file is left at its
// start. 0 with a log line when the file is too short to hold a trailer.
uint32_t ReadGzipTrailerSize(FILE* pFile, const char* pPath);

// The C library mode text for a POSIX system ('t' dropped: text and binary are the same).
void PosixMode(const char* pMode, char* pOut, size_t nCapacity);

// Opens a data path (its resolved form written to pResolved) with a C library mode; nullptr when it fails.
FILE* OpenResolved(const char* pPath, const char* pMode, char* pResolved, int nCapacity);

// Whether the data path opens for reading.
bool OpensForReading(const char* pPath);

// Opens the gzip companion of a data path for reading (its resolved name written to pResolved); nullptr
// when the companion name does not fit or the file does not open.
FILE* OpenCompanion(const char* pPath, char* pResolved, int nCapacity);

// The length of an open uncompressed file; the position is kept. 0 when it cannot be told.
uint32_t StreamSize(FILE* pFile);

} // namespace FileLocal
