/*
 * Carries IRC traffic between a server socket and one client accepted on a loopback port. Open
 * starts the server connection and listens; Pump, called repeatedly, then moves bytes through
 * three string buffers. Server bytes are split into lines and checked before they are queued for
 * the library, while the library's bytes pass through as they come. When either side ends, Pump
 * closes both, and Open may be called again.
 */
#include "online/chat/IRCRelay.h"

#include "online/chat/IRCLineCheck.h"
#include "platform/socket/SocketPC.h"

namespace IRC
{
namespace
{
constexpr size_t kRelayChunk = 4096; // bytes read from a socket at a time

// The socket's state without waiting; false when it cannot be polled or has failed.
bool PollNow(int nHandle, bool* pReadable, bool* pWritable)
{
    bool bError = false;
    return PlatformSocketPoll(nHandle, 0, pReadable, pWritable, &bError) && !bError;
}
} // namespace

uint16_t CLineRelay::Open(const char* pHost, uint16_t nPort)
{
    // A second Open starts clean: old sockets, half-read lines and the skipping state must not
    // leak into the new connection.
    Close();
    uint32_t nAddress = 0;
    if (!pHost || (!PlatformSocketParseAddress(pHost, &nAddress) && PlatformLookupAddresses(pHost, &nAddress, 1) < 1))
        return 0;
    m_nServer = PlatformSocketCreateStream();
    if (m_nServer < 0)
        return 0;
    // The connection is made without waiting, so that a server that does not answer never stalls a frame:
    // the socket becomes writable once it is made, and fails (the relay then ends) when it cannot be.
    PlatformSocketSetBlocking(m_nServer, false);
    (void)PlatformSocketConnectNumeric(m_nServer, nAddress, nPort);
    m_nListen = PlatformSocketCreateStream();
    // Listening on port 0 lets the system pick a free port, which is then read back for the
    // caller.
    const uint16_t nLocal =
        m_nListen >= 0 && PlatformSocketListen(m_nListen, kRelayAddress, 0) ? PlatformSocketGetLocalPort(m_nListen) : 0;
    if (nLocal == 0)
        Close();
    return nLocal;
}

void CLineRelay::Close()
{
    for (int* pHandle : {&m_nServer, &m_nListen, &m_nLibrary})
    {
        PlatformSocketClose(*pHandle);
        *pHandle = -1;
    }
    m_sFromServer.clear();
    m_sToLibrary.clear();
    m_sToServer.clear();
    m_bSkipping = false;
}

bool CLineRelay::Flush(int nHandle, std::string& buffer)
{
    bool bReadable = false, bWritable = false;
    if (buffer.empty())
        return true;
    if (!PollNow(nHandle, &bReadable, &bWritable))
        return false;
    // A full socket, or one still connecting, is no error: the bytes stay queued, so an early
    // login waits for the server connection.
    if (!bWritable)
        return true;
    const int nSent = PlatformSocketSend(nHandle, buffer.data(), int(buffer.size()));
    if (nSent < 0)
        return false;
    // A send may take only part: of 100 bytes with 60 sent, the last 40 stay in front for the next
    // call.
    buffer.erase(0, size_t(nSent));
    return true;
}

bool CLineRelay::Pump(FDropped pfnDropped, void* pContext)
{
    if (m_nServer < 0)
        return false;
    if (m_nLibrary < 0)
    {
        m_nLibrary = PlatformSocketAccept(m_nListen);
        if (m_nLibrary >= 0)
        {
            // One library connection is all the relay serves, so listening stops with the first.
            PlatformSocketClose(m_nListen);
            m_nListen = -1;
        }
    }
    char aChunk[kRelayChunk];
    bool bReadable = false, bWritable = false;
    bool bServerEnded = !PollNow(m_nServer, &bReadable, &bWritable);
    if (!bServerEnded && bReadable)
    {
        const int nRead = PlatformSocketReceive(m_nServer, aChunk, int(sizeof(aChunk)));
        // The socket was reported readable, so zero bytes mean the peer has closed, not that
        // nothing has come yet.
        if (nRead <= 0)
            bServerEnded = true;
        else
            m_sFromServer.append(aChunk, size_t(nRead));
    }
    // Whole lines only; a line that outgrows the longest one allowed is dropped up to its end.
    for (size_t nEnd = m_sFromServer.find('\n'); nEnd != std::string::npos; nEnd = m_sFromServer.find('\n'))
    {
        size_t nLine = nEnd;
        if (nLine > 0 && m_sFromServer[nLine - 1] == '\r')
            --nLine;
        // This newline ends the overlong line; its tail is neither forwarded nor reported again.
        if (m_bSkipping)
            m_bSkipping = false;
        else if (nLine > 0 && IsUsableServerLine(m_sFromServer.data(), nLine))
            m_sToLibrary.append(m_sFromServer, 0, nLine).append("\r\n");
        else if (nLine > 0 && pfnDropped)
            pfnDropped(pContext, m_sFromServer.data(), nLine);
        m_sFromServer.erase(0, nEnd + 1);
    }
    // What remains here has no newline; the extra byte leaves room for a '\r' whose '\n' is still
    // to come.
    if (m_sFromServer.size() > kMaxServerLine + 1)
    {
        if (!m_bSkipping && pfnDropped)
            pfnDropped(pContext, m_sFromServer.data(), m_sFromServer.size());
        m_bSkipping = true;
        m_sFromServer.clear();
    }
    bool bLibraryEnded = false;
    if (m_nLibrary >= 0)
    {
        bLibraryEnded = !Flush(m_nLibrary, m_sToLibrary) || !PollNow(m_nLibrary, &bReadable, &bWritable);
        if (!bLibraryEnded && bReadable)
        {
            const int nRead = PlatformSocketReceive(m_nLibrary, aChunk, int(sizeof(aChunk)));
            if (nRead <= 0)
                bLibraryEnded = true;
            else
                m_sToServer.append(aChunk, size_t(nRead));
        }
    }
    if (!bServerEnded && !Flush(m_nServer, m_sToServer))
        bServerEnded = true;
    if (bServerEnded || bLibraryEnded)
    {
        Close();
        return false;
    }
    return true;
}
} // namespace IRC
