// The open file behind both file classes: read-ahead over the C library, or the inflated gzip companion.
#include "engine/foundation/io/FileStream.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/ZorvDecompression.h"

#include <cstring>

namespace
{
// The C library buffers the companion in reads of this size when the stream takes smaller chunks.
constexpr uint32_t kCompressedFileBuffer = 64 * 1024;

// The C library mode text for a POSIX system ('t' dropped: text and binary are the same).
void PosixMode(const char* pMode, char* pOut, size_t nCapacity)
{
    size_t n = 0;
    for (const char* p = pMode; *p && n + 1 < nCapacity; ++p)
        if (*p != 't')
            pOut[n++] = *p;
    pOut[n] = '\0';
}

// Opens a data path (its resolved form written to pResolved) with a C library mode; nullptr when it fails.
FILE* OpenResolved(const char* pPath, const char* pMode, char* pResolved, int nCapacity)
{
    ResolveDataPath(pResolved, nCapacity, pPath);
    char sMode[8];
    PosixMode(pMode, sMode, sizeof(sMode));
    return std::fopen(pResolved, sMode);
}

// Opens the gzip companion of a data path for reading (its resolved name written to pResolved); nullptr
// when the companion name does not fit or the file does not open.
FILE* OpenCompanion(const char* pPath, char* pResolved, int nCapacity)
{
    char sCompanion[kMaxPathLength + 4];
    if (!MakeCompanionName(sCompanion, sizeof(sCompanion), pPath))
        return nullptr;
    return OpenResolved(sCompanion, "rb", pResolved, nCapacity);
}

// The uncompressed size from the gzip trailer (the last 4 bytes, little-endian); the file is left at its
// start. 0 with a log line when the file is too short to hold a trailer.
uint32_t ReadGzipTrailerSize(FILE* pFile, const char* pPath)
{
    uint8_t aTrailer[4] = {};
    uint32_t nSize = 0;
    if (std::fseek(pFile, -4, SEEK_END) == 0 && std::fread(aTrailer, 1, 4, pFile) == 4)
        nSize = LittleEndian::LoadU32(aTrailer);
    else
        LogPrintf("Compressed file %s is too short\n", pPath);
    std::fseek(pFile, 0, SEEK_SET);
    return nSize;
}
} // namespace

CFileStream::CFileStream(const SSizes& sizes) : m_Sizes(sizes)
{
    if (!m_Sizes.m_bBufferWhenNeeded)
        m_pReadAhead = new uint8_t[m_Sizes.m_nReadAhead];
}

CFileStream::~CFileStream()
{
    Close();
    delete[] m_pReadAhead;
}

bool CFileStream::OpensForReading(const char* pPath, bool bCompanion)
{
    char sResolved[kMaxPathLength + 4];
    FILE* pFile = bCompanion ? OpenCompanion(pPath, sResolved, sizeof(sResolved))
                             : OpenResolved(pPath, "rb", sResolved, sizeof(sResolved));
    if (!pFile)
        return false;
    std::fclose(pFile);
    return true;
}

bool CFileStream::Open(const char* pPath, const char* pMode, bool bCompanion)
{
    Close();
    m_sPath[0] = '\0';
    if (bCompanion)
    {
        m_pFile = OpenCompanion(pPath, m_sPath, sizeof(m_sPath));
        if (m_pFile)
        {
            if (m_Sizes.m_nCompressedChunk < kCompressedFileBuffer)
                std::setvbuf(m_pFile, nullptr, _IOFBF, kCompressedFileBuffer);
            m_bCompressed = true;
            m_pInflater = new CZorvDecompression();
            m_pCompressedInput = new uint8_t[m_Sizes.m_nCompressedChunk];
            m_nUncompressedSize = ReadGzipTrailerSize(m_pFile, m_sPath);
        }
    }
    if (!m_pFile)
        m_pFile = OpenResolved(pPath, pMode, m_sPath, sizeof(m_sPath));
    return m_pFile != nullptr;
}

void CFileStream::Close()
{
    delete m_pInflater;
    m_pInflater = nullptr;
    delete[] m_pCompressedInput;
    m_pCompressedInput = nullptr;
    m_bCompressed = false;
    m_nUncompressedSize = 0;
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_nReadPosition = 0;
    m_nBytesLeft = 0;
}

uint32_t CFileStream::Read(uint8_t* pOut, uint32_t nLength)
{
    if (!m_pFile)
        return 0;
    return m_bCompressed ? ReadCompressed(pOut, nLength) : ReadBuffered(pOut, nLength);
}

uint32_t CFileStream::ReadCompressed(uint8_t* pOut, uint32_t nLength)
{
    if (nLength == 0 || !m_pInflater)
        return 0;
    m_pInflater->SetOutput(pOut, nLength);
    for (;;)
    {
        uint32_t nProduced = 0;
        const bool bWasFinished = m_pInflater->IsFinished();
        if (m_pInflater->Step(&nProduced))
        {
            if (!bWasFinished && m_pInflater->HasError())
                LogPrintf("Damaged compressed data in %s\n", m_sPath);
            return nProduced;
        }
        const size_t nRead = std::fread(m_pCompressedInput, 1, m_Sizes.m_nCompressedChunk, m_pFile);
        if (nRead == 0)
        {
            // The file ended inside the stream: hand over what was decoded, then nothing more.
            const uint32_t nFilled = m_pInflater->GetFilled();
            if (!m_pInflater->IsFinished())
                LogPrintf("Truncated compressed data in %s\n", m_sPath);
            m_pInflater->SetInput(nullptr, 0);
            return nFilled;
        }
        m_pInflater->SetInput(m_pCompressedInput, static_cast<uint32_t>(nRead));
    }
}

uint64_t CFileStream::ReadFile(uint8_t* pOut, uint64_t nLength)
{
    ++m_nFileReads;
    return std::fread(pOut, 1, nLength, m_pFile);
}

// Requests are served from the buffer while it holds enough; a remainder of m_nDirectRead bytes or more goes
// straight into the caller's buffer; a smaller one refills the buffer as often as needed. Stops at the end
// of the file.
uint32_t CFileStream::ReadBuffered(uint8_t* pOut, uint32_t nRequest)
{
    if (!m_pReadAhead)
    {
        // No buffer yet: a read as large as the buffer would be does without one.
        if (nRequest >= m_Sizes.m_nReadAhead)
            return static_cast<uint32_t>(ReadFile(pOut, nRequest));
        m_pReadAhead = new uint8_t[m_Sizes.m_nReadAhead];
        m_nReadPosition = 0;
        m_nBytesLeft = 0;
    }
    uint64_t nLength = nRequest;
    uint64_t nTotal = 0;
    while (nLength > 0)
    {
        if (nLength <= m_nBytesLeft)
        {
            std::memcpy(pOut, m_pReadAhead + m_nReadPosition, nLength);
            m_nReadPosition += nLength;
            m_nBytesLeft -= nLength;
            if (m_nBytesLeft == 0)
                m_nReadPosition = 0;
            return static_cast<uint32_t>(nTotal + nLength);
        }
        if (m_nBytesLeft > 0)
        {
            std::memcpy(pOut, m_pReadAhead + m_nReadPosition, m_nBytesLeft);
            pOut += m_nBytesLeft;
            nLength -= m_nBytesLeft;
            nTotal += m_nBytesLeft;
        }
        m_nBytesLeft = 0;
        m_nReadPosition = 0;
        if (nLength >= m_Sizes.m_nDirectRead)
            return static_cast<uint32_t>(nTotal + ReadFile(pOut, nLength));
        const uint64_t nGot = ReadFile(m_pReadAhead, m_Sizes.m_nReadAhead);
        if (nGot == 0)
            return static_cast<uint32_t>(nTotal);
        m_nBytesLeft = nGot;
        if (nGot < nLength && nGot < m_Sizes.m_nReadAhead)
        {
            std::memcpy(pOut, m_pReadAhead, nGot);
            m_nBytesLeft = 0;
            return static_cast<uint32_t>(nTotal + nGot);
        }
    }
    return static_cast<uint32_t>(nTotal);
}

uint32_t CFileStream::GetSize()
{
    if (!m_pFile)
        return 0;
    if (m_bCompressed)
        return m_nUncompressedSize;
    const long nHere = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    const long nEnd = std::ftell(m_pFile);
    std::fseek(m_pFile, nHere < 0 ? 0 : nHere, SEEK_SET);
    return nEnd < 0 ? 0 : static_cast<uint32_t>(nEnd);
}

int CFileStream::Flush()
{
    return m_pFile ? std::fflush(m_pFile) : 0;
}

int CFileStream::Seek(long nOffset, int nOrigin)
{
    if (!m_pFile)
        return -1;
    if (nOrigin == SEEK_CUR)
        nOffset -= static_cast<long>(m_nBytesLeft);
    m_nReadPosition = 0;
    m_nBytesLeft = 0;
    return std::fseek(m_pFile, nOffset, nOrigin);
}
