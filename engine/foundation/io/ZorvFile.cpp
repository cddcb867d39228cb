// The game's file class: search folders, a 128 KB read-ahead made when first needed, gzip companions.
#include "engine/foundation/io/ZorvFile.h"

#include "engine/foundation/io/File.h"

#include <cstdlib>
#include <cstring>

bool CZorvFile::Exists(const char* pName, const char* pFolder)
{
    char sPath[kMaxPathLength + 1];
    // A name that normalises to an empty path counts as missing, and no open is tried for it.
    if (!NormalisePath(sPath, sizeof(sPath), pName, pFolder) || !sPath[0])
        return false;
    return CFileStream::OpensForReading(sPath, IsPackedData());
}

bool CZorvFile::Open(const char* pName, uint32_t nFlags, bool bExitOnFailure)
{
    // Closing comes before the name is checked. Otherwise the IsOpen test below could see the
    // previous file after a refused name and report success.
    Close();
    m_Stream.ClearPath();
    if (m_bUseDefaultFolder && !m_pBaseFolder)
        m_pBaseFolder = "";

    char sFound[kMaxPathLength + 1];
    char sPath[kMaxPathLength + 1];
    // The null test must come before strlen. A name of exactly kMaxPathLength characters still
    // fits, because both buffers have one more byte for the terminator.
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
        // The companion is read in binary whatever the mode.
        m_Stream.Open(sPath, pMode, IsPackedData() && !(nFlags & e_ZorvWrite));
    }
    if (m_Stream.IsOpen())
        return true;

    DebugPrintf("Can't open file %s\n", sPath);
    if (!bExitOnFailure)
        return false;
    LogPrintf("Can't open file %s\n", sPath);
    MessageBoxPrintf("Can't open file %s\n", sPath);
    // The log is closed after the last message has gone into it. std::exit does not unwind the
    // stack, so destructors of the callers' local objects do not run.
    CloseLog();
    std::exit(1);
}

uint32_t CZorvFile::Read(void* pBuffer, uint32_t nLength)
{
    if (!pBuffer || nLength == 0)
        return 0;
    return m_Stream.Read(static_cast<uint8_t*>(pBuffer), nLength);
}

uint32_t CZorvFile::ReadElements(void* pBuffer, uint32_t nCount, uint32_t nSize)
{
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass
    // for an empty read.
    const uint64_t nBytes = uint64_t(nCount) * nSize;
    if (nBytes > UINT32_MAX)
    {
        LogPrintf("Read of %u x %u bytes refused in %s\n", nCount, nSize, m_Stream.GetPath());
        return 0;
    }
    return Read(pBuffer, static_cast<uint32_t>(nBytes));
}

uint32_t CZorvFile::Write(const void* pData, uint32_t nCount, uint32_t nSize)
{
    if (!m_Stream.IsOpen() || !pData)
        return 0;
    // fwrite counts elements while ReadElements counts bytes: 3 elements of 4 bytes give 3 here
    // and 12 there.
    return static_cast<uint32_t>(std::fwrite(pData, nSize, nCount, m_Stream.GetFile()));
}

void CZorvFile::Close()
{
    m_Stream.Close();
}

int CZorvFile::Flush()
{
    return m_Stream.Flush();
}

uint32_t CZorvFile::GetSize()
{
    return m_Stream.GetSize();
}

int CZorvFile::Seek(long nOffset, int nOrigin)
{
    return m_Stream.Seek(nOffset, nOrigin);
}
