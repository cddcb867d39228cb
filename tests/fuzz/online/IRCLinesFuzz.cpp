// Bytes from an IRC server as the chat session meets them: a loopback server of the target's own sends
// them to a session connected to it, followed by a line the target waits for; the session's relay checks
// every line before the IRC library reads it.
#include "online/chat/IRCListener.h"
#include "online/chat/IRCSession.h"
#include "platform/socket/SocketPC.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstring>
#include <memory>
#include <string>

namespace IRCLines
{
constexpr unsigned kEndNumeric = 376; // the end of the message of the day, sent after the input
constexpr int kMaxPolls = 200000;     // polls before an input that never lets the end line through stops

class CEndListener final : public IRC::Event::CBaseListener
{
public:
    bool OnNumeric(const IRC::Event::SEvent& event) override
    {
        if (event.nCode == kEndNumeric && event.pOrigin && std::strcmp(event.pOrigin, "end.server") == 0)
            bEnded = true;
        return false;
    }
    bool bEnded = false;
};
} // namespace IRCLines

ROOKFIELD_FUZZ_SEEDS(IRCLines)
{
    // Lines as the test server and a viewer's client write them, and the five-byte numeric 000.
    return {fuzzsupport::TextSeed(":srv 001 bot :Welcome to the Internet Relay Network bot\r\n"
                                  ":srv 376 bot :End of MOTD command\r\nPING :srv\r\n"),
            fuzzsupport::TextSeed(":viewer1!~viewer1@localhost JOIN :#streamer\r\n"
                                  ":viewer1!~viewer1@localhost PRIVMSG #streamer :!vote 2\r\n"
                                  ":viewer1!~viewer1@localhost PRIVMSG #streamer :\x01" "ACTION waves\x01\r\n"),
            fuzzsupport::TextSeed(":srv 464 bot :Password incorrect\r\nERROR :Closing connection\r\n"),
            fuzzsupport::TextSeed("000\r\n")};
}

ROOKFIELD_FUZZ_TARGET(IRCLines)
{
    using namespace IRCLines;
    const int nListen = PlatformSocketCreateStream();
    if (nListen < 0 || !PlatformSocketListen(nListen, "127.0.0.1", 0))
    {
        PlatformSocketClose(nListen);
        return 0;
    }
    CEndListener listener;
    IRC::CClient client;
    int nServer = -1;
    {
        std::unique_ptr<IRC::ISession> pSession(client.CreateSession(&listener));
        IRC::SServer address{"127.0.0.1", PlatformSocketGetLocalPort(nListen), nullptr};
        IRC::SUser user{"bot", nullptr, nullptr};
        if (pSession && pSession->Connect(address, user))
        {
            for (int i = 0; i < kMaxPolls && nServer < 0; ++i)
                nServer = PlatformSocketAccept(nListen);
            std::string bytes(reinterpret_cast<const char*>(pData), nSize);
            bytes += "\r\n:end.server 376 bot :End\r\n";
            if (nServer >= 0 && PlatformSocketSend(nServer, bytes.data(), int(bytes.size())) == int(bytes.size()))
                for (int i = 0; i < kMaxPolls && !listener.bEnded && pSession->IsConnected(); ++i)
                    client.Poll();
            pSession->Disconnect();
            client.Poll();
        }
    }
    PlatformSocketClose(nServer);
    PlatformSocketClose(nListen);
    return 0;
}
