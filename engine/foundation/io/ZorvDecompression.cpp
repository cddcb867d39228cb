// Streaming gzip reader over zlib's inflate.
#include "engine/foundation/io/ZorvDecompression.h"

#include <zlib.h>

CZorvDecompression::CZorvDecompression() : m_pStream(new z_stream()) {}

CZorvDecompression::~CZorvDecompression()
{
    z_stream* pStream = static_cast<z_stream*>(m_pStream);
    // The flag is set only while inflate holds its own memory; Step clears it when the stream
    // ends, which keeps inflateEnd from running twice.
    if (m_bInitialised)
        inflateEnd(pStream);
    delete pStream;
}

// The bytes are not copied and must stay valid while Step uses them. Decoder state is kept, so the
// next chunk continues the same stream; input not yet consumed is forgotten.
void CZorvDecompression::SetInput(const uint8_t* pInput, uint32_t nSize)
{
    m_pInput = pInput;
    m_nInputSize = pInput ? nSize : 0;
    m_nInputConsumed = 0;
}

void CZorvDecompression::SetOutput(uint8_t* pOutput, uint32_t nCapacity)
{
    m_pOutput = pOutput;
    m_nOutputCapacity = pOutput ? nCapacity : 0;
    m_nOutputFilled = 0;
    m_nProduced = 0;
}

// True means the output is full or the stream has ended; false means more input is needed through
// SetInput. The produced count runs from the last SetOutput, across several calls.
bool CZorvDecompression::Step(uint32_t* pProduced)
{
    if (pProduced)
        *pProduced = m_nProduced;
    // An ended stream produces nothing more.
    if (m_bFinished)
        return true;
    if (!m_pInput || m_nInputConsumed >= m_nInputSize)
        return false;
    if (m_nOutputFilled >= m_nOutputCapacity)
        return true;

    z_stream* pStream = static_cast<z_stream*>(m_pStream);
    if (!m_bInitialised)
    {
        *pStream = z_stream();
        // Window bits 15 + 16: the gzip wrapper.
        if (inflateInit2(pStream, 15 + 16) != Z_OK)
        {
            // A failed start is treated as an ended stream with an error, so later calls return at
            // once instead of trying again.
            m_bFinished = true;
            m_bError = true;
            return true;
        }
        m_bInitialised = true;
    }

    while (m_nInputConsumed < m_nInputSize)
    {
        pStream->next_in = const_cast<Bytef*>(m_pInput + m_nInputConsumed);
        pStream->avail_in = m_nInputSize - m_nInputConsumed;
        pStream->next_out = m_pOutput + m_nOutputFilled;
        pStream->avail_out = m_nOutputCapacity - m_nOutputFilled;
        const int nResult = inflate(pStream, Z_NO_FLUSH);
        // Progress is what was offered minus what zlib left: with capacity 100, 40 filled and
        // avail_out down to 10, nMade is 50 and the fill becomes 90.
        const uint32_t nUsed = (m_nInputSize - m_nInputConsumed) - pStream->avail_in;
        const uint32_t nMade = (m_nOutputCapacity - m_nOutputFilled) - pStream->avail_out;
        m_nInputConsumed += nUsed;
        m_nOutputFilled += nMade;
        m_nProduced += nMade;
        if (nResult != Z_OK)
        {
            // The end of the stream or damaged data: the stream is over either way. A full output with
            // input left reports Z_BUF_ERROR only when no progress was possible, which cannot happen here.
            m_bError = nResult != Z_STREAM_END;
            m_bFinished = true;
            inflateEnd(pStream);
            m_bInitialised = false;
            if (pProduced)
                *pProduced = m_nProduced;
            return true;
        }
        if (m_nOutputFilled >= m_nOutputCapacity)
        {
            if (pProduced)
                *pProduced = m_nProduced;
            return true;
        }
    }
    if (pProduced)
        *pProduced = m_nProduced;
    // The input ran out with output room left. The fill position stays, so after SetInput the next
    // call appends behind the bytes already made.
    return false;
}
