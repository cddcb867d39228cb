#pragma once
// Reading the shader compiler's text listing that lies beside each compiled shader ("<name>_v.lst",
// "<name>_p.lst"; lines end in CR LF): the byte size of the first constant-buffer block and the vertex
// format mask of the input signature.
//
// A listing that ends before the line closing a block stops at the end of the file with what it has
// read so far, and says so in the debugger output; an input-signature entry that names no row of the
// vertex element table is skipped with a line there.
#include <cstdint>

namespace MorvaEngine
{
class CBaseFile;
}

static constexpr int kListingLineCapacity = 1024; // characters of a line buffer, terminator included

// Reads one line into the buffer (at most capacity - 1 characters; the rest of a longer line is read
// and dropped). The line feed is dropped, the carriage return kept. False at the end of the file when
// nothing was read.
bool ReadListingLine(MorvaEngine::CBaseFile* pFile, char* pBuffer, int nCapacity);

// The sum of the member sizes of the first constant-buffer block; 0 when "// Input signature:" comes
// first. pComplete (may be null) tells whether the scan reached its closing line.
int32_t ParseListingConstantSize(MorvaEngine::CBaseFile* pFile, bool* pComplete = nullptr);

// Continues from where the constant-buffer scan stopped; the mask of the vertex element rows named by
// the input-signature table.
uint32_t ParseListingInputSignature(MorvaEngine::CBaseFile* pFile, bool* pComplete = nullptr);

// The vertex element row for a signature line's semantic name and index, -1 when none matches.
int FindVertexElementRow(const char* pLine);

// The decimal number at the start of the text: leading spaces skipped, an optional sign, digits up to
// the first other character (at most nMaxChars characters looked at, < 0 for no limit); 0 without digits.
int32_t ListingAtoi(const char* pText, int nMaxChars);
