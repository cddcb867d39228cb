#pragma once
// The game's file class over the C library: names resolved through the search folders, a 128 KB
// read-ahead made at the first small read, and transparent reading of the gzip companion "<name>.gz".
#include <cstdint>
#include <cstdio>

class CZorvDecompression;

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
    ~CZorvFile() override;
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
    bool IsOpen() const override { return m_pFile != nullptr; }
    int Seek(long nOffset, int nOrigin) override;

    bool IsCompressed() const { return m_bCompressed != 0; }
    bool HasReadAheadBuffer() const { return m_pReadAhead != nullptr; }
    uint32_t GetBytesLeftInBuffer() const { return m_nBytesLeft > 0 ? uint32_t(m_nBytesLeft) : 0; }
    // Number of reads issued to the C library so far (for the read-ahead arithmetic).
    uint32_t GetFileReadCount() const { return m_nFileReads; }
    const char* GetPath() const { return m_sPath; }

private:
    uint32_t ReadBuffered(uint8_t* pBuffer, uint32_t nLength);
    uint32_t ReadCompressed(uint8_t* pBuffer, uint32_t nLength);
    uint32_t ReadFile(void* pBuffer, uint32_t nLength);

    const char* m_pBaseFolder = nullptr;   // not copied
    uint8_t* m_pReadAhead = nullptr;       // kReadAhead bytes, made at the first buffered read
    uint32_t m_nReadPosition = 0;
    int32_t m_nBytesLeft = 0;
    uint8_t m_bUseDefaultFolder = 0;
    uint8_t m_bCompressed = 0;
    CZorvDecompression* m_pInflater = nullptr;
    uint8_t* m_pCompressedInput = nullptr; // kCompressedChunk bytes while compressed
    uint32_t m_nUncompressedSize = 0;
    uint32_t m_nFileReads = 0;
    FILE* m_pFile = nullptr;
    char m_sPath[1025] = {};
};
