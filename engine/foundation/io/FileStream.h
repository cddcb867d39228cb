#pragma once
// The open file behind both file classes (MorvaEngine::CFile, CZorvFile): a C library file read through a
// read-ahead buffer, or the gzip companion "<name>.gz" inflated chunk by chunk. The two classes differ only
// in the sizes they give it, in how they find names and in the calls they offer.
#include <cstdint>
#include <cstdio>

class CZorvDecompression;

class CFileStream
{
public:
    struct SSizes
    {
        uint32_t m_nReadAhead;       // bytes of the read-ahead buffer
        uint32_t m_nDirectRead;      // remainders this large bypass the buffer
        uint32_t m_nCompressedChunk; // compressed bytes read per step
        bool m_bBufferWhenNeeded;    // the buffer is made at the first small read, not with the stream
    };
    static constexpr int kPathCapacity = 1025;

    explicit CFileStream(const SSizes& sizes);
    ~CFileStream();
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // Whether a normalised data path (with bCompanion: its gzip companion) opens for reading.
    static bool OpensForReading(const char* pPath, bool bCompanion);

    // Closes what is open, then opens a normalised data path: with bCompanion its gzip companion when it
    // opens (compressed; the size is read from its trailer), otherwise the path itself with the C library
    // mode. The path opened (or tried last) is kept, case-resolved, for GetPath.
    bool Open(const char* pPath, const char* pMode, bool bCompanion);
    // Frees the inflater and its input, closes the file and empties the read-ahead; the buffer itself and
    // the path stay.
    void Close();
    void ClearPath() { m_sPath[0] = '\0'; }
    bool IsOpen() const { return m_pFile != nullptr; }
    bool IsCompressed() const { return m_bCompressed; }
    FILE* GetFile() const { return m_pFile; }
    const char* GetPath() const { return m_sPath; }

    // Up to nLength bytes: inflated when compressed, else through the read-ahead. 0 when nothing is open.
    uint32_t Read(uint8_t* pOut, uint32_t nLength);
    // Inflates up to nLength bytes. Truncated or damaged data gives what was decoded (once, with a log
    // line), then 0.
    uint32_t ReadCompressed(uint8_t* pOut, uint32_t nLength);
    // The uncompressed size from the trailer when compressed, else the file's length (0 when closed).
    uint32_t GetSize();
    int Flush();
    // The C library's seek; what the read-ahead holds belongs to the old position and is dropped (a move
    // from the current position counts from what the caller has read).
    int Seek(long nOffset, int nOrigin);

    bool HasReadAheadBuffer() const { return m_pReadAhead != nullptr; }
    uint32_t GetBytesLeftInBuffer() const { return static_cast<uint32_t>(m_nBytesLeft); }
    // Reads of the plain file issued to the C library so far.
    uint32_t GetFileReadCount() const { return m_nFileReads; }

private:
    uint32_t ReadBuffered(uint8_t* pOut, uint32_t nLength);
    uint64_t ReadFile(uint8_t* pOut, uint64_t nLength);

    const SSizes m_Sizes;
    FILE* m_pFile = nullptr;
    bool m_bCompressed = false;
    CZorvDecompression* m_pInflater = nullptr;
    uint8_t* m_pCompressedInput = nullptr; // m_nCompressedChunk bytes while compressed
    uint32_t m_nUncompressedSize = 0;      // from the gzip trailer (size modulo 2^32)
    uint8_t* m_pReadAhead = nullptr;       // m_nReadAhead bytes
    uint64_t m_nReadPosition = 0;
    uint64_t m_nBytesLeft = 0;
    uint32_t m_nFileReads = 0;
    char m_sPath[kPathCapacity] = {};
};
