// The engine's file class: a base folder, query-only opens and a working directory that follows the file,
// over the shared stream with its 64 KB read-ahead.
#include "engine/foundation/io/File.h"

#include "platform/process/FileSystem.h"

#include <cstdarg>
#include <cstring>

namespace MorvaEngine
{

CFile::CFile() = default;

CFile::CFile(const char* pName, uint32_t nFlags, bool bChangeDirectory)
{
    // The result is not reported here, so callers have to ask IsOpen.
    Open(pName, nFlags, bChangeDirectory);
}

CFile::~CFile()
{
    // Close alone leaves the working directory changed; it is put back only here, and only if an
    // Open saved one.
    Close();
    if (m_bRestoreDirectory)
        PlatformSetWorkingFolder(m_sSavedDirectory);
}

bool CFile::Exists(const char* pName, const char* pFolder)
{
    char sPath[kMaxPathLength + 1];
    if (!NormalisePath(sPath, sizeof(sPath), pName, pFolder) || !sPath[0])
        return false;
    // The companion is tried first, so a name counts as existing even when only its packed form is
    // on disk.
    if (IsPackedData() && CFileStream::OpensForReading(sPath, true))
        return true;
    return CFileStream::OpensForReading(sPath, false);
}

bool CFile::Open(const char* pName, uint32_t nFlags, bool bChangeDirectory)
{
    // A file still held is closed first, so it is never lost.
    Close();
    // The stream's Close keeps the old path text, so it is cleared separately before the early
    // returns below.
    m_Stream.ClearPath();
    if (m_bUseDefaultFolder && !m_pBaseFolder)
        m_pBaseFolder = "";
    if (!pName)
        return false;

    char sPath[kMaxPathLength + 1];
    if (!NormalisePath(sPath, sizeof(sPath), pName, m_pBaseFolder))
    {
        DebugPrintf("File name too long: %.64s...", sPath);
        LogPrintf("File name too long: %.64s...\n", sPath);
        return false;
    }

    // Read wins over write when both are set: read, write and binary give "rb+", which needs an
    // existing file and keeps its contents, while write and binary give "wb", which truncates.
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
    // Binary or text alone also ends up here: "b" is replaced by "r".
    if (n == 0 || (sMode[0] != 'r' && sMode[0] != 'w'))
    {
        // Neither read nor write asked: open for reading, as the C library would refuse an empty mode.
        sMode[0] = 'r';
        sMode[1] = '\0';
    }

    // The companion is read in binary whatever the mode. A directory saved by an earlier open of this object
    // stays the one restored at destruction.
    m_Stream.Open(sPath, sMode, IsPackedData() && !(nFlags & e_FileWrite));

    // This is the resolved path, so the folder taken from it has the case found on disk.
    const char* pOpened = m_Stream.GetPath();
    if (m_Stream.IsOpen() && bChangeDirectory)
    {
        const char* pSlash = std::strrchr(pOpened, '/');
        if (pSlash)
        {
            char sFolder[512];
            size_t nFolder = static_cast<size_t>(pSlash - pOpened);
            if (nFolder > sizeof(sFolder) - 1)
                nFolder = sizeof(sFolder) - 1;
            std::memcpy(sFolder, pOpened, nFolder);
            sFolder[nFolder] = '\0';
            // A file directly under the root has nothing before its slash, and its folder is the
            // root itself.
            if (nFolder == 0)
                std::strcpy(sFolder, "/");
            // A directory saved earlier must not be overwritten, or the destructor would return to
            // a folder set by a previous Open. On a first change the flag is set only once both
            // the save and the change succeed.
            if (m_bRestoreDirectory)
                PlatformSetWorkingFolder(sFolder);
            else if (PlatformGetWorkingFolder(m_sSavedDirectory, sizeof(m_sSavedDirectory)) &&
                     PlatformSetWorkingFolder(sFolder))
                m_bRestoreDirectory = 1;
        }
    }
    if (!m_Stream.IsOpen())
    {
        DebugPrintf("File %s not found in FileANSI.cpp", sPath);
        LogPrintf("File %s not found in FileANSI.cpp\n", sPath);
        return false;
    }
    return true;
}

uint32_t CFile::ReadCompressed(void* pBuffer, uint32_t nLength)
{
    // Returns 0 for a file that is not a companion, as the stream then has no inflater; Read
    // handles both kinds.
    if (!m_Stream.IsOpen() || m_bQueryOnly || !pBuffer)
        return 0;
    return m_Stream.ReadCompressed(static_cast<uint8_t*>(pBuffer), nLength);
}

uint32_t CFile::Read(void* pBuffer, uint32_t nLength)
{
    if (!m_Stream.IsOpen() || m_bQueryOnly || !pBuffer)
        return 0;
    return m_Stream.Read(static_cast<uint8_t*>(pBuffer), nLength);
}

uint32_t CFile::ReadElements(void* pBuffer, uint32_t nLength, uint32_t)
{
    // The element size is ignored: the length and the result are both in bytes.
    return Read(pBuffer, nLength);
}

uint32_t CFile::Write(const void* pData, uint32_t nLength)
{
    if (!m_Stream.IsOpen() || m_bQueryOnly || !pData)
        return 0;
    // Goes straight to the C library, not through the read-ahead buffer; a result below nLength
    // means a failed write.
    return static_cast<uint32_t>(std::fwrite(pData, 1, nLength, m_Stream.GetFile()));
}

void CFile::Close()
{
    m_Stream.Close();
}

int CFile::Printf(const char* pFormat, ...)
{
    if (!m_Stream.IsOpen() || m_bQueryOnly)
        return 0;
    va_list args;
    va_start(args, pFormat);
    int n = std::vfprintf(m_Stream.GetFile(), pFormat, args);
    va_end(args);
    // Negative when vfprintf fails, so 0 does not cover every failure.
    return n;
}

int CFile::Flush()
{
    return m_bQueryOnly ? 0 : m_Stream.Flush();
}

uint32_t CFile::GetSize()
{
    // Works on query-only files too. For a companion it is the uncompressed size from the gzip
    // trailer, which holds that size modulo 2^32.
    return m_Stream.GetSize();
}

} // namespace MorvaEngine
