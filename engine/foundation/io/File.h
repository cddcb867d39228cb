#pragma once
// The engine's file class over the C library (a face of CFileStream), and the process-wide file settings.
//
// While packed data is on, a read opens the gzip companion "<name>.gz" in place of the file when it exists.
// Names are folder + name; '\\' becomes '/', runs of separators become one, and a name that does not exist
// as written is resolved case-insensitively (data names were written for a case-insensitive system).
#include <cstdint>
#include <cstdio>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/FileStream.h"

// ---- Process-wide settings (set during start-up, read afterwards) ----------------------------------------

static constexpr int kMaxSearchFolders = 8;
static constexpr int kSearchFolderLength = 255;   // characters of one search folder
static constexpr int kMaxPathLength = 1024;       // characters of a composed path

void SetPackedData(bool bOn);                     // initially off
bool IsPackedData();
// Appends a search folder (cut to 255 characters); false with a log line when all 8 are taken.
bool AddSearchFolder(const char* pFolder, uint8_t nFlag);
int GetSearchFolderCount();
void ClearSearchFolders();
// out = the first search folder + name that exists; else the name alone, and whether it exists.
bool FindInSearchFolders(char* pOut, int nCapacity, const char* pName);
// out = folder (the default folder when null) + name, separators normalised, cut to the capacity.
// False (with the cut text in out) when the text is longer than 1,024 characters or the capacity.
bool NormalisePath(char* pOut, int nCapacity, const char* pName, const char* pFolder);
// out = the path on disk: pPath itself when it exists, else its case-insensitive match, else pPath.
void ResolveDataPath(char* pOut, int nCapacity, const char* pPath);
// The companion's name: trailing separators stripped, ".gz" appended; false when it does not fit.
bool MakeCompanionName(char* pOut, int nCapacity, const char* pPath);

namespace MorvaEngine
{

// Open flags.
enum EFileFlags : uint32_t
{
    e_FileRead = 0x1,
    e_FileWrite = 0x2,
    e_FileBinary = 0x4,
    e_FileText = 0x8,
    e_FileQuery = 0x10,      // opened for reading its size only: every read returns 0
};

class CBaseFile
{
public:
    virtual ~CBaseFile() = default;
    virtual void SetBaseFolder(const char* pFolder) = 0;
    virtual void SetUseDefaultFolder(uint8_t bUse) = 0;
    virtual bool Open(const char* pName, uint32_t nFlags, bool bChangeDirectory) = 0;
    virtual uint32_t ReadCompressed(void* pBuffer, uint32_t nLength) = 0;
    virtual uint32_t Read(void* pBuffer, uint32_t nLength) = 0;
    virtual uint32_t ReadElements(void* pBuffer, uint32_t nLength, uint32_t nElementSize) = 0;
    virtual uint32_t Write(const void* pData, uint32_t nLength) = 0;
    virtual void Close() = 0;
    virtual int Printf(const char* pFormat, ...) KELVAR_PRINTF(2, 3) = 0;
    virtual int Flush() = 0;
    virtual uint32_t GetSize() = 0;
    virtual bool IsOpen() const = 0;
};

class CFile : public CBaseFile
{
public:
    static constexpr uint32_t kReadAhead = 64 * 1024;        // bytes of the read-ahead buffer
    static constexpr uint32_t kDirectRead = 128 * 1024;      // remainders this large bypass the buffer
    static constexpr uint32_t kCompressedChunk = 64 * 1024;  // compressed bytes read per step

    CFile();
    CFile(const char* pName, uint32_t nFlags, bool bChangeDirectory);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // True when the file (or, with packed data on, its companion) opens for reading.
    static bool Exists(const char* pName, const char* pFolder);

    void SetBaseFolder(const char* pFolder) override { m_pBaseFolder = pFolder; }
    void SetUseDefaultFolder(uint8_t bUse) override { m_bUseDefaultFolder = bUse; }
    // Opens the name (see EFileFlags). With bChangeDirectory the file's folder becomes the working
    // directory until this object is destroyed. A missing file logs "File %s not found in FileANSI.cpp".
    bool Open(const char* pName, uint32_t nFlags, bool bChangeDirectory) override;
    uint32_t ReadCompressed(void* pBuffer, uint32_t nLength) override;
    uint32_t Read(void* pBuffer, uint32_t nLength) override;
    uint32_t ReadElements(void* pBuffer, uint32_t nLength, uint32_t nElementSize) override;
    uint32_t Write(const void* pData, uint32_t nLength) override;
    void Close() override;
    int Printf(const char* pFormat, ...) override KELVAR_PRINTF(2, 3);
    int Flush() override;
    uint32_t GetSize() override;
    bool IsOpen() const override { return m_Stream.IsOpen(); }

    bool IsCompressed() const { return m_Stream.IsCompressed(); }
    bool IsQueryOnly() const { return m_bQueryOnly != 0; }
    // The path that was opened (after normalisation and case resolution).
    const char* GetPath() const { return m_Stream.GetPath(); }

private:
    static constexpr CFileStream::SSizes kStreamSizes{kReadAhead, kDirectRead, kCompressedChunk, false};
    CFileStream m_Stream{kStreamSizes};
    uint8_t m_bQueryOnly = 0;
    const char* m_pBaseFolder = nullptr;   // not copied
    uint8_t m_bUseDefaultFolder = 0;
    char m_sSavedDirectory[512] = {};
    uint8_t m_bRestoreDirectory = 0;
};

} // namespace MorvaEngine
