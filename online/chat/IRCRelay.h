#pragma once
// The path between an IRC server and the IRC library: the library connects to a loopback port of the
// relay, the relay holds the server's connection and hands the library only the server lines it reads
// safely (IRCLineCheck.h); what the library sends goes to the server unchanged. Main thread only.
#include <cstdint>
#include <string>

namespace IRC
{
inline constexpr const char* kRelayAddress = "127.0.0.1"; // where the relay waits for the library

class CLineRelay
{
public:
    using FDropped = void (*)(void* pContext, const char* pLine, size_t nLength);

    CLineRelay() = default;
    ~CLineRelay() { Close(); }
    CLineRelay(const CLineRelay&) = delete;
    CLineRelay& operator=(const CLineRelay&) = delete;

    // Starts the connection to the server (a dotted address or a host name; the name is looked up, the
    // connection is not waited for) and opens the loopback port for the library; that port, or 0 when the
    // name is unknown or no socket can be had. A connection that fails ends the relay in a later Pump.
    uint16_t Open(const char* pHost, uint16_t nPort);
    // Moves what waits on either side; each server line refused goes to pfnDropped. False once either
    // side has ended (the relay is then closed, so the other side sees the end too).
    bool Pump(FDropped pfnDropped, void* pContext);
    bool IsOpen() const { return m_nServer >= 0; }
    void Close();

private:
    // Sends what the buffer holds as far as the socket takes it; false on an error.
    static bool Flush(int nHandle, std::string& buffer);

    int m_nServer = -1;
    int m_nListen = -1;
    int m_nLibrary = -1;
    std::string m_sFromServer; // the server's bytes not yet split into lines
    std::string m_sToLibrary;
    std::string m_sToServer;
    bool m_bSkipping = false; // inside a server line too long to keep: dropped up to its end
};
} // namespace IRC
