// The game's file class: search folders, a 128 KB read-ahead made when first needed, gzip companions.
#include "engine/foundation/io/ZorvFile.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/io/File_local.h"

#include <cstdlib>

using FileLocal::OpenResolved;

CZorvFile::~CZorvFile()
{
    Close();
    delete[] m_pReadAhead;
}

bool CZorvFile::Exists(const char* pName, const char* pFolder)
{
    char sPath[kMaxPathLength + 1];
    if (!NormalisePath(sPath, sizeof(sPath), pName, pFolder) || !sPath[0])
        return false;
    if (!IsPackedData())
        return FileLocal::OpensForReading(sPath);
    char sResolved[kMaxPathLength + 4];
    FILE* pFile = FileLocal::OpenCompanion(sPath, sResolved, sizeof(sResolved));
    if (!pFile)
        return false;
    std::fclose(pFile);
    return true;
}

bool CZorvFile::Open(const char* pName, uint32_t nFlags, bool bExitOnFailure)
{
    if (m_pFile)
        Close();
    if (m_bUseDefaultFolder && !m_pBaseFolder)
        m_pBaseFolder = "";
    m_sPath[0] = '\0';

    char sFound[kMaxPathLength + 1];
    char sPath[kMaxPathLength + 1];
    bool bNameFits = pName && std::strlen(pName) <= static_cast<size_t>(kMaxPathLength);
    if (bNameFits)
    {
        FindInSearchFolders(sFound, sizeof(sFound), pName);
        bNameFits = NormalisePath(sPath, sizeof(sPath), sFound, nullptr);
    }
    if (!bNameFits)
    {
        // An over-long name is refused rather than cut into another file's name.
        std::snprintf(sPath, sizeof(sPath), "%.64s...", pName ? pName : "(null)");
    }
    else
    {
        const char* pMode = (nFlags & e_ZorvWrite) ? ((nFlags & e_ZorvText) ? "wt" : "wb")
                                                   : ((nFlags & e_ZorvText) ? "rt" : "rb");
        m_bCompressed = 0;
        if (IsPackedData() && !(nFlags & e_ZorvWrite))
        {
            m_pFile = FileLocal::OpenCompanion(sPath, m_sPath, sizeof(m_sPath));
            if (m_pFile)
            {
                // Compressed input is taken in 2 KB steps: let the C library fetch it in larger reads.
                std::setvbuf(m_pFile, nullptr, _IOFBF, 64 * 1024);
                m_bCompressed = 1;
                m_pInflater = new CZorvDecompression();
                m_pCompressedInput = new uint8_t[kCompressedChunk];
                m_nUncompressedSize = FileLocal::ReadGzipTrailerSize(m_pFile, m_sPath);
            }
        }
        if (!m_pFile)
            m_pFile = OpenResolved(sPath, pMode, m_sPath, sizeof(m_sPath));
    }
    m_nReadPosition = 0;
    m_nBytesLeft = 0;
    if (m_pFile)
        return true;

    DebugPrintf("Can't open file %s\n", sPath);
    if (!bExitOnFailure)
        return false;
    LogPrintf("Can't open file %s\n", sPath);
    MessageBoxPrintf("Can't open file %s\n", sPath);
    CloseLog();
    std::exit(1);
}

uint32_t CZorvFile::ReadFile(void* pBuffer, uint32_t nLength)
{
    ++m_nFileReads;
    return static_cast<uint32_t>(std::fread(pBuffer, 1, nLength, m_pFile));
}

uint32_t CZorvFile::ReadBuffered(uint8_t* pBuffer, uint32_t nLength)
{
    if (!m_pReadAhead)
    {
        if (nLength >= kReadAhead)
            return ReadFile(pBuffer, nLength);
        m_pReadAhead = new uint8_t[kReadAhead];
        m_nReadPosition = 0;
        m_nBytesLeft = 0;
    }
    uint64_t nPosition = m_nReadPosition;
    uint64_t nLeft = m_nBytesLeft > 0 ? uint64_t(m_nBytesLeft) : 0;
    auto read = [this](uint8_t* pOut, uint64_t n) -> uint64_t { return ReadFile(pOut, static_cast<uint32_t>(n)); };
    const uint64_t nGot = FileLocal::ReadAhead(read, m_pReadAhead, kReadAhead, kDirectRead, nPosition, nLeft,
                                               pBuffer, nLength);
    m_nReadPosition = static_cast<uint32_t>(nPosition);
    m_nBytesLeft = static_cast<int32_t>(nLeft);
    return static_cast<uint32_t>(nGot);
}

uint32_t CZorvFile::ReadCompressed(uint8_t* pBuffer, uint32_t nLength)
{
    return FileLocal::ReadCompressed(m_pFile, m_pInflater, m_pCompressedInput, kCompressedChunk, pBuffer,
                                     nLength, m_sPath);
}

uint32_t CZorvFile::Read(void* pBuffer, uint32_t nLength)
{
    if (!m_pFile || !pBuffer || nLength == 0)
        return 0;
    if (m_bCompressed)
        return ReadCompressed(static_cast<uint8_t*>(pBuffer), nLength);
    return ReadBuffered(static_cast<uint8_t*>(pBuffer), nLength);
}

uint32_t CZorvFile::ReadElements(void* pBuffer, uint32_t nCount, uint32_t nSize)
{
    const uint64_t nBytes = uint64_t(nCount) * nSize;
    if (nBytes > UINT32_MAX)
    {
        LogPrintf("Read of %u x %u bytes refused in %s\n", nCount, nSize, m_sPath);
        return 0;
    }
    return Read(pBuffer, static_cast<uint32_t>(nBytes));
}

uint32_t CZorvFile::Write(const void* pData, uint32_t nCount, uint32_t nSize)
{
    if (!m_pFile || !pData)
        return 0;
    return static_cast<uint32_t>(std::fwrite(pData, nSize, nCount, m_pFile));
}

void CZorvFile::Close()
{
    delete m_pInflater;
    m_pInflater = nullptr;
    delete[] m_pCompressedInput;
    m_pCompressedInput = nullptr;
    m_bCompressed = 0;
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_nReadPosition = 0;
    m_nBytesLeft = 0;
}

int CZorvFile::Flush()
{
    return m_pFile ? std::fflush(m_pFile) : 0;
}

uint32_t CZorvFile::GetSize()
{
    if (!m_pFile)
        return 0;
    if (m_bCompressed)
        return m_nUncompressedSize;
    return FileLocal::StreamSize(m_pFile);
}

int CZorvFile::Seek(long nOffset, int nOrigin)
{
    if (!m_pFile)
        return -1;
    // What the read-ahead holds belongs to the old position.
    if (nOrigin == SEEK_CUR)
        nOffset -= m_nBytesLeft > 0 ? m_nBytesLeft : 0;
    m_nReadPosition = 0;
    m_nBytesLeft = 0;
    return std::fseek(m_pFile, nOffset, nOrigin);
}
