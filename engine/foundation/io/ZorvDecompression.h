#pragma once
// Streaming gzip reader over zlib's inflate: the caller hands in compressed chunks and an output buffer.
#include <cstdint>

class CZorvDecompression
{
public:
    CZorvDecompression();
    virtual ~CZorvDecompression();
    CZorvDecompression(const CZorvDecompression&) = delete;
    CZorvDecompression& operator=(const CZorvDecompression&) = delete;

    // The next chunk of compressed bytes (consumed = 0). The bytes must stay valid until used up.
    void SetInput(const uint8_t* pInput, uint32_t nSize);
    // Where the next Step writes (filled = 0, produced = 0).
    void SetOutput(uint8_t* pOutput, uint32_t nCapacity);
    // Inflates input into output. Returns true (done) when the output is full, the stream ended or is
    // damaged; false when the input is used up first (supply more). nProduced: bytes of this call.
    bool Step(uint32_t* pProduced);

    // True once the stream has ended (its end or an error); later steps produce nothing.
    bool IsFinished() const { return m_bFinished; }
    // True when the stream ended with an error (damaged or truncated data detected by zlib).
    bool HasError() const { return m_bError; }
    uint32_t GetFilled() const { return m_nOutputFilled; }

private:
    const uint8_t* m_pInput = nullptr;
    uint32_t m_nInputSize = 0;
    uint32_t m_nInputConsumed = 0;
    uint8_t* m_pOutput = nullptr;
    uint32_t m_nOutputCapacity = 0;
    uint32_t m_nOutputFilled = 0;
    uint32_t m_nProduced = 0;
    void* m_pStream;                 // zlib's stream, owned
    bool m_bInitialised = false;
    bool m_bFinished = false;
    bool m_bError = false;
};
