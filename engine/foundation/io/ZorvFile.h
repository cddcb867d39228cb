#pragma once
// The game's file class over the C library (a face of CFileStream): names resolved through the search folders, a 128 KB
// read-ahead made at the first small read, and transparent reading of the gzip companion "<name>.gz".
#include <cstdint>
#include <cstdio>

#include "engine/foundation/io/FileStream.h"

// Open flags.
enum EZorvFileFlags : uint32_t
{
    e_ZorvRead = 0x0,
    e_ZorvWrite = 0x2,
    e_ZorvText = 0x8,
};

class CBaseZorvFile
{
public:
    virtual ~CBaseZorvFile() = default;
    virtual bool Open(const char* pName, uint32_t nFlags, bool bExitOnFailure) = 0;
    virtual void SetBaseFolder(const char* pFolder) = 0;
    virtual void SetDefaultFolderFlag(uint8_t bFlag) = 0;
    virtual uint32_t ReadElements(void* pBuffer, uint32_t nCount, uint32_t nSize) = 0;
    virtual uint32_t Read(void* pBuffer, uint32_t nLength) = 0;
    virtual uint32_t Write(const void* pData, uint32_t nCount, uint32_t nSize) = 0;
    virtual void Close() = 0;
    virtual int Flush() = 0;
    virtual uint32_t GetSize() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Seek(long nOffset, int nOrigin) = 0;
};

class CZorvFile : public CBaseZorvFile
{
public:
    static constexpr uint32_t kReadAhead = 128 * 1024;       // bytes of the read-ahead buffer
    static constexpr uint32_t kDirectRead = 256 * 1024;      // remainders this large bypass the buffer
    static constexpr uint32_t kCompressedChunk = 2 * 1024;   // compressed bytes read per step

    CZorvFile() = default;
    ~CZorvFile() override = default;
    CZorvFile(const CZorvFile&) = delete;
    CZorvFile& operator=(const CZorvFile&) = delete;

    // With packed data on only the companion is tried, otherwise only the plain path.
    static bool Exists(const char* pName, const char* pFolder);

    // Opens the name found through the search folders ("w" with e_ZorvWrite, else "r"; text with
    // e_ZorvText). On failure "Can't open file %s\n" goes to the debugger; with bExitOnFailure also to the
    // log and a message box, the log is closed and the process exits with code 1.
    bool Open(const char* pName, uint32_t nFlags, bool bExitOnFailure) override;
    void SetBaseFolder(const char* pFolder) override { m_pBaseFolder = pFolder; }
    void SetDefaultFolderFlag(uint8_t bFlag) override { m_bUseDefaultFolder = bFlag; }
    // Reads nCount × nSize bytes; returns the bytes read.
    uint32_t ReadElements(void* pBuffer, uint32_t nCount, uint32_t nSize) override;
    uint32_t Read(void* pBuffer, uint32_t nLength) override;
    // The C library's write of nCount elements of nSize bytes; returns the elements written.
    uint32_t Write(const void* pData, uint32_t nCount, uint32_t nSize) override;
    void Close() override;
    int Flush() override;
    uint32_t GetSize() override;
    bool IsOpen() const override { return m_Stream.IsOpen(); }
    int Seek(long nOffset, int nOrigin) override;

    bool IsCompressed() const { return m_Stream.IsCompressed(); }
    bool HasReadAheadBuffer() const { return m_Stream.HasReadAheadBuffer(); }
    uint32_t GetBytesLeftInBuffer() const { return m_Stream.GetBytesLeftInBuffer(); }
    // Number of reads issued to the C library so far (for the read-ahead arithmetic).
    uint32_t GetFileReadCount() const { return m_Stream.GetFileReadCount(); }
    const char* GetPath() const { return m_Stream.GetPath(); }

private:
    const char* m_pBaseFolder = nullptr;   // not copied
    uint8_t m_bUseDefaultFolder = 0;
    static constexpr CFileStream::SSizes kStreamSizes{kReadAhead, kDirectRead, kCompressedChunk, true};
    CFileStream m_Stream{kStreamSizes};
};
