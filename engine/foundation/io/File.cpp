// The engine's file class over the C library, with the gzip companion and a 64 KB read-ahead.
#include "engine/foundation/io/File.h"

#include "engine/foundation/io/File_local.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "platform/FileSystem.h"

#include <cstdarg>

namespace FileLocal
{

uint32_t ReadCompressed(FILE* pFile, CZorvDecompression* pInflater, uint8_t* pChunk, uint32_t nChunk,
                        uint8_t* pOut, uint32_t nLength, const char* pPath)
{
    if (nLength == 0 || !pInflater)
        return 0;
    pInflater->SetOutput(pOut, nLength);
    for (;;)
    {
        uint32_t nProduced = 0;
        const bool bWasFinished = pInflater->IsFinished();
        if (pInflater->Step(&nProduced))
        {
            if (!bWasFinished && pInflater->HasError())
                LogPrintf("Damaged compressed data in %s\n", pPath);
            return nProduced;
        }
        const size_t nRead = std::fread(pChunk, 1, nChunk, pFile);
        if (nRead == 0)
        {
            // The file ended inside the stream: hand over what was decoded, then nothing more.
            const uint32_t nFilled = pInflater->GetFilled();
            if (!pInflater->IsFinished())
                LogPrintf("Truncated compressed data in %s\n", pPath);
            pInflater->SetInput(nullptr, 0);
            return nFilled;
        }
        pInflater->SetInput(pChunk, static_cast<uint32_t>(nRead));
    }
}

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

void PosixMode(const char* pMode, char* pOut, size_t nCapacity)
{
    size_t n = 0;
    for (const char* p = pMode; *p && n + 1 < nCapacity; ++p)
        if (*p != 't')
            pOut[n++] = *p;
    pOut[n] = '\0';
}

FILE* OpenResolved(const char* pPath, const char* pMode, char* pResolved, int nCapacity)
{
    ResolveDataPath(pResolved, nCapacity, pPath);
    char sMode[8];
    PosixMode(pMode, sMode, sizeof(sMode));
    return std::fopen(pResolved, sMode);
}

bool OpensForReading(const char* pPath)
{
    char sResolved[kMaxPathLength + 4];
    FILE* pFile = OpenResolved(pPath, "rb", sResolved, sizeof(sResolved));
    if (!pFile)
        return false;
    std::fclose(pFile);
    return true;
}

FILE* OpenCompanion(const char* pPath, char* pResolved, int nCapacity)
{
    char sCompanion[kMaxPathLength + 4];
    if (!MakeCompanionName(sCompanion, sizeof(sCompanion), pPath))
        return nullptr;
    return OpenResolved(sCompanion, "rb", pResolved, nCapacity);
}

uint32_t StreamSize(FILE* pFile)
{
    const long nHere = std::ftell(pFile);
    std::fseek(pFile, 0, SEEK_END);
    const long nEnd = std::ftell(pFile);
    std::fseek(pFile, nHere < 0 ? 0 : nHere, SEEK_SET);
    return nEnd < 0 ? 0 : static_cast<uint32_t>(nEnd);
}

} // namespace FileLocal

namespace MorvaEngine
{

using FileLocal::OpenResolved;
using FileLocal::OpensForReading;

CFile::CFile() = default;

CFile::CFile(const char* pName, uint32_t nFlags, bool bChangeDirectory)
{
    Open(pName, nFlags, bChangeDirectory);
}

CFile::~CFile()
{
    Close();
    if (m_bRestoreDirectory)
        PlatformSetWorkingFolder(m_sSavedDirectory);
}

bool CFile::Exists(const char* pName, const char* pFolder)
{
    char sPath[kMaxPathLength + 1];
    if (!NormalisePath(sPath, sizeof(sPath), pName, pFolder) || !sPath[0])
        return false;
    if (IsPackedData())
    {
        char sCompanion[kMaxPathLength + 4];
        if (MakeCompanionName(sCompanion, sizeof(sCompanion), sPath) && OpensForReading(sCompanion))
            return true;
    }
    return OpensForReading(sPath);
}

bool CFile::Open(const char* pName, uint32_t nFlags, bool bChangeDirectory)
{
    // A file still held is closed first, so it is never lost.
    if (m_pFile)
        Close();
    if (m_bUseDefaultFolder && !m_pBaseFolder)
        m_pBaseFolder = "";
    m_sPath[0] = '\0';
    if (!pName)
        return false;

    char sPath[kMaxPathLength + 1];
    if (!NormalisePath(sPath, sizeof(sPath), pName, m_pBaseFolder))
    {
        DebugPrintf("File name too long: %.64s...", sPath);
        LogPrintf("File name too long: %.64s...\n", sPath);
        return false;
    }

    char sMode[8];
    int n = 0;
    if (nFlags & e_FileQuery)
    {
        m_bQueryOnly = 1;
        sMode[n++] = 'r';
    }
    else
    {
        m_bQueryOnly = 0;
        if (nFlags & e_FileRead)
            sMode[n++] = 'r';
        else if (nFlags & e_FileWrite)
            sMode[n++] = 'w';
        if (nFlags & e_FileBinary)
            sMode[n++] = 'b';
        else if (nFlags & e_FileText)
            sMode[n++] = 't';
        if ((nFlags & e_FileRead) && (nFlags & e_FileWrite))
            sMode[n++] = '+';
    }
    sMode[n] = '\0';
    if (n == 0 || (sMode[0] != 'r' && sMode[0] != 'w'))
    {
        // Neither read nor write asked: open for reading, as the C library would refuse an empty mode.
        sMode[0] = 'r';
        sMode[1] = '\0';
    }

    // A directory saved by an earlier open of this object stays the one restored at destruction.
    m_bCompressed = 0;
    if (IsPackedData() && !(nFlags & e_FileWrite))
    {
        m_pFile = FileLocal::OpenCompanion(sPath, m_sPath, sizeof(m_sPath));
        if (m_pFile)
        {
            m_bCompressed = 1;
            m_pInflater = new CZorvDecompression();
            m_pCompressedInput = new uint8_t[kCompressedChunk];
            m_nUncompressedSize = FileLocal::ReadGzipTrailerSize(m_pFile, m_sPath);
        }
    }
    if (!m_pFile)
        m_pFile = OpenResolved(sPath, sMode, m_sPath, sizeof(m_sPath));

    if (m_pFile && bChangeDirectory)
    {
        const char* pSlash = std::strrchr(m_sPath, '/');
        if (pSlash)
        {
            char sFolder[512];
            size_t nFolder = static_cast<size_t>(pSlash - m_sPath);
            if (nFolder > sizeof(sFolder) - 1)
                nFolder = sizeof(sFolder) - 1;
            std::memcpy(sFolder, m_sPath, nFolder);
            sFolder[nFolder] = '\0';
            if (nFolder == 0)
                std::strcpy(sFolder, "/");
            if (m_bRestoreDirectory)
                PlatformSetWorkingFolder(sFolder);
            else if (PlatformGetWorkingFolder(m_sSavedDirectory, sizeof(m_sSavedDirectory)) &&
                     PlatformSetWorkingFolder(sFolder))
                m_bRestoreDirectory = 1;
        }
    }
    m_nReadPosition = 0;
    m_nBytesLeft = 0;

    if (!m_pFile)
    {
        DebugPrintf("File %s not found in FileANSI.cpp", sPath);
        LogPrintf("File %s not found in FileANSI.cpp\n", sPath);
        return false;
    }
    return true;
}

uint32_t CFile::ReadCompressed(void* pBuffer, uint32_t nLength)
{
    if (!m_pFile || m_bQueryOnly || !pBuffer)
        return 0;
    return FileLocal::ReadCompressed(m_pFile, m_pInflater, m_pCompressedInput, kCompressedChunk,
                                     static_cast<uint8_t*>(pBuffer), nLength, m_sPath);
}

uint32_t CFile::ReadBuffered(uint8_t* pBuffer, uint32_t nLength)
{
    FILE* pFile = m_pFile;
    auto read = [pFile](uint8_t* pOut, uint64_t n) -> uint64_t { return std::fread(pOut, 1, n, pFile); };
    return static_cast<uint32_t>(FileLocal::ReadAhead(read, m_aReadAhead, kReadAhead, kDirectRead,
                                                      m_nReadPosition, m_nBytesLeft, pBuffer, nLength));
}

uint32_t CFile::Read(void* pBuffer, uint32_t nLength)
{
    if (!m_pFile || m_bQueryOnly || !pBuffer)
        return 0;
    if (m_bCompressed)
        return ReadCompressed(pBuffer, nLength);
    return ReadBuffered(static_cast<uint8_t*>(pBuffer), nLength);
}

uint32_t CFile::ReadElements(void* pBuffer, uint32_t nLength, uint32_t nElementSize)
{
    return Read(pBuffer, nLength);
}

uint32_t CFile::Write(const void* pData, uint32_t nLength)
{
    if (!m_pFile || m_bQueryOnly || !pData)
        return 0;
    return static_cast<uint32_t>(std::fwrite(pData, 1, nLength, m_pFile));
}

void CFile::Close()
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

int CFile::Printf(const char* pFormat, ...)
{
    if (!m_pFile || m_bQueryOnly)
        return 0;
    va_list args;
    va_start(args, pFormat);
    int n = std::vfprintf(m_pFile, pFormat, args);
    va_end(args);
    return n;
}

int CFile::Flush()
{
    if (!m_pFile || m_bQueryOnly)
        return 0;
    return std::fflush(m_pFile);
}

uint32_t CFile::GetSize()
{
    if (!m_pFile)
        return 0;
    if (m_bCompressed)
        return m_nUncompressedSize;
    return FileLocal::StreamSize(m_pFile);
}

} // namespace MorvaEngine
