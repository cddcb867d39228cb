// Shader listings: the constant-buffer size and the input-signature mask.
#include "engine/render/device/ShaderListing.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/ShaderProgram.h"

#include <cstring>

namespace
{

// Scans a listing forward, one line at a time and without seeking back, so the two parsers share
// the file position: the constant size is read first, and the signature scan goes on from the line
// after the one that stopped it. Marker lines are compared whole against the texts below, which
// end in the carriage return that ReadListingLine leaves in place. Member sizes go through
// ListingAtoi; signature lines go through FindVertexElementRow, whose row number becomes a bit of
// the mask.
const char kInputSignature[] = "// Input signature:\r";
const char kSignatureHeader[] = "// Name                 Index   Mask Register SysValue  Format   Used\r";
const char kBlankComment[] = "//\r";
const char kOpenBrace[] = "// {\r";
const char kCloseBrace[] = "// }\r";

} // namespace

bool ReadListingLine(MorvaEngine::CBaseFile* pFile, char* pBuffer, int nCapacity)
{
    if (!pFile || !pBuffer || nCapacity < 1)
        return false;
    int n = 0;
    bool bAny = false, bCut = false;
    char c;
    while (pFile->Read(&c, 1) == 1)
    {
        // Set before the line-feed test, so an empty line still counts as a line and false is kept
        // for a call that got no byte.
        bAny = true;
        if (c == '\n')
            break;
        if (n < nCapacity - 1)
            pBuffer[n++] = c;
        else
            bCut = true;
    }
    pBuffer[n] = '\0';
    if (bCut)
        DebugPrintf("Shader listing: a line longer than %d characters was cut", nCapacity - 1);
    return bAny;
}

int32_t ListingAtoi(const char* p, int nMaxChars)
{
    const char* end = nMaxChars < 0 ? nullptr : p + nMaxChars;
    auto more = [&]() { return *p && (!end || p < end); };
    while (more() && *p == ' ')
        ++p;
    bool neg = false;
    if (more() && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    int64_t v = 0;
    while (more() && *p >= '0' && *p <= '9')
    {
        // Stops growing once the 32-bit maximum is reached but goes on consuming digits, so v
        // stays below about 21.5 billion and cannot overflow its 64 bits.
        if (v < 0x7FFFFFFF)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (v > 0x7FFFFFFF)
        v = 0x7FFFFFFF; // a forged size must not wrap
    return int32_t(neg ? -v : v);
}

int32_t ParseListingConstantSize(MorvaEngine::CBaseFile* pFile, bool* pComplete)
{
    char line[kListingLineCapacity];
    if (pComplete)
        *pComplete = false;
    // Step 1: find the first constant-buffer block, or the input signature first.
    for (;;)
    {
        if (!ReadListingLine(pFile, line, sizeof line))
        {
            DebugPrintf("Shader listing: ends before a constant buffer or an input signature");
            return 0;
        }
        if (std::strcmp(line, kInputSignature) == 0)
        {
            // A shader without constants is a complete scan of size 0. The title line is already
            // consumed, and the signature scan looks for the column header after it.
            if (pComplete)
                *pComplete = true;
            return 0;
        }
        if (std::strncmp(line, "// cbuffer", 10) == 0)
            break;
    }
    // Step 2: skip the opening lines.
    do
    {
        if (!ReadListingLine(pFile, line, sizeof line))
        {
            DebugPrintf("Shader listing: ends inside the constant-buffer block (size 0)");
            return 0;
        }
    } while (std::strcmp(line, kBlankComment) == 0 || std::strcmp(line, kOpenBrace) == 0);
    // Steps 3-4: member lines until the closing line.
    int64_t size = 0;
    // The skipping loop leaves the first member line in the buffer, so each pass adds the line it
    // holds before reading the next one.
    for (;;)
    {
        // The size is the last word: in a line ending "Size: 64\r" the last space stands before
        // 64, and ListingAtoi stops at the carriage return. A last word that is no number adds 0.
        const char* space = std::strrchr(line, ' ');
        if (space)
        {
            if (std::strcmp(space, " [unused]\r") == 0)
            {
                // For "Size: 16 [unused]\r" the last space stands before the bracket, so this
                // walks back over 16 to the space in front of it. Unused members count too, as
                // they still take up room in the buffer.
                const char* prev = space;
                while (prev > line && *(prev - 1) != ' ')
                    --prev;
                space = prev > line ? prev - 1 : line;
            }
            size += ListingAtoi(space, -1);
            if (size > 0x7FFFFFFF)
                size = 0x7FFFFFFF;
        }
        if (!ReadListingLine(pFile, line, sizeof line))
        {
            DebugPrintf("Shader listing: ends inside the constant-buffer block (size %lld so far)",
                        static_cast<long long>(size));
            return int32_t(size);
        }
        if (std::strcmp(line, kBlankComment) == 0 || std::strcmp(line, kCloseBrace) == 0)
            break;
    }
    if (pComplete)
        *pComplete = true;
    return int32_t(size);
}

int FindVertexElementRow(const char* pLine)
{
    const char* p = pLine;
    while (*p == ' ' || *p == '/')
        ++p;
    char name[128];
    int n = 0;
    while (*p && *p != ' ' && *p != '\r' && *p != '\t')
    {
        if (n < 127)
            name[n++] = *p;
        ++p;
    }
    name[n] = '\0';
    while (*p == ' ')
        ++p;
    // Example: "// TEXCOORD 1 xy" gives the name TEXCOORD and index 1, which is row 10 and so mask
    // bit 0x400. Both must match, and the name is case-sensitive.
    const uint32_t index = uint32_t(ListingAtoi(p, 4));
    const SVertexElementRow* rows = GetVertexElementTable();
    for (int r = 0; r < kVertexElementRows; ++r)
        if (rows[r].m_nIndex == index && std::strcmp(rows[r].m_sSemantic, name) == 0)
            return r;
    return -1;
}

uint32_t ParseListingInputSignature(MorvaEngine::CBaseFile* pFile, bool* pComplete)
{
    char line[kListingLineCapacity];
    if (pComplete)
        *pComplete = false;
    for (;;)
    {
        if (!ReadListingLine(pFile, line, sizeof line))
        {
            DebugPrintf("Shader listing: no input signature table");
            return 0;
        }
        if (std::strcmp(line, kSignatureHeader) == 0)
            break;
    }
    if (!ReadListingLine(pFile, line, sizeof line)) // the dashes
    {
        DebugPrintf("Shader listing: ends after the input signature header");
        return 0;
    }
    uint32_t mask = 0;
    for (;;)
    {
        if (!ReadListingLine(pFile, line, sizeof line))
        {
            DebugPrintf("Shader listing: ends inside the input signature (mask 0x%x so far)", mask);
            return mask;
        }
        if (std::strcmp(line, kBlankComment) == 0)
            break;
        const int row = FindVertexElementRow(line);
        if (row < 0)
            DebugPrintf("Shader listing: input signature entry without a vertex element skipped: %.80s", line);
        else
            mask |= 1u << row;
    }
    if (pComplete)
        *pComplete = true;
    return mask;
}
