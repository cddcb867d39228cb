// gzip writer over zlib's deflate.
#include "engine/foundation/io/ZorvCompression.h"

#include "engine/foundation/debug/Log.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

bool WriteGzipFile(const char* pPath, const void* pData, uint64_t nSize, int nLevel)
{
    FILE* pFile = pPath ? std::fopen(pPath, "wb") : nullptr;
    if (!pFile)
    {
        LogPrintf("Can't write compressed file %s\n", pPath ? pPath : "(null)");
        return false;
    }
    z_stream stream{};
    // Window bits 15 + 16: the gzip wrapper.
    if (deflateInit2(&stream, nLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
        std::fclose(pFile);
        return false;
    }
    std::vector<uint8_t> out(256 * 1024);
    const uint8_t* pIn = static_cast<const uint8_t*>(pData);
    // Null data counts as empty input. The outer loop still runs once and finishes the stream, so
    // the result is a valid gzip member with no content.
    uint64_t nLeft = pData ? nSize : 0;
    bool bOk = true;
    int nResult = Z_OK;
    do
    {
        // zlib counts input in a uInt, so a 64-bit size is fed in pieces of at most 1 GiB. With
        // 2.5 GiB the pieces are 1, 1 and 0.5, and only the last carries Z_FINISH.
        const uInt nChunk = nLeft > (1u << 30) ? (1u << 30) : static_cast<uInt>(nLeft);
        stream.next_in = const_cast<Bytef*>(pIn);
        stream.avail_in = nChunk;
        const int nFlush = nLeft == nChunk ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output buffer may mean more is pending, so deflate runs again until
        // it leaves room; by then the piece's input is used up.
        do
        {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            nResult = deflate(&stream, nFlush);
            const size_t nMade = out.size() - stream.avail_out;
            if (nMade && std::fwrite(out.data(), 1, nMade, pFile) != nMade)
                bOk = false;
        } while (stream.avail_out == 0 && bOk);
        pIn += nChunk;
        nLeft -= nChunk;
    } while (nLeft > 0 && bOk);
    deflateEnd(&stream);
    // fclose writes out what the C library still buffers, so a full disk may show only here.
    if (std::fclose(pFile) != 0 || nResult != Z_STREAM_END)
        bOk = false;
    if (!bOk)
        LogPrintf("Can't write compressed file %s\n", pPath);
    return bOk;
}
