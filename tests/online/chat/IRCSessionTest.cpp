/*
 * Tests an IRC chat client at three levels: pure functions for numeric names and line checks, a
 * session fed events by direct calls, and whole sessions over loopback sockets against an ngircd
 * server or a hand-written one. Connected sessions advance through CClient::Poll, so those tests
 * request something and then poll until a listener or a state shows the result. A recording
 * listener keeps the callbacks in order, and assertions mostly look at the newest entry. The
 * fixture moves the working directory into a temporary folder, where the session's log is read
 * back as a second witness. Objects are declared so that listener and client outlive the sessions
 * using them.
 */
#include "online/chat/IRCLineCheck.h"
#include "online/chat/IRCNumerics.h"
#include "online/chat/IRCSession.h"
#include "platform/socket/SocketPC.h"
#include "support/NgircdServer.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The log test searches for the fragment "irc-test-secret", so a new value here must keep that
// fragment, or that check would pass without proving anything.
constexpr const char* kPassword = "oauth:irc-test-secret-7781";

// Records what the session hands over; declines numerics so they reach OnEvent as well.
class CRecordingListener final : public IRC::Event::CBaseListener
{
public:
    // One callback as the session made it. Which fields are filled depends on the kind: a name for
    // numerics and events, a channel and origin for joins and messages.
    struct SCall
    {
        std::string sKind;
        std::string sName;
        // Borrowed, and fit only for comparing while the channel lives: the listener is declared
        // outside the scope that owns the channel, so its records outlast it.
        IRC::IChannel* pChannel = nullptr;
        std::string sOrigin;
        // Tells a missing text from an empty one, since sText is "" in both cases.
        bool bText = false;
        std::string sText;
    };
    bool OnConnect(IRC::ISession*) override
    {
        Add("connect");
        return true;
    }
    // Returning false passes the numeric on, so one numeric leaves two records, first "numeric"
    // and then "event", and the newest one is the "event".
    bool OnNumeric(const IRC::Event::SEvent& event) override
    {
        Add("numeric", event.pName);
        numerics.push_back(event.nCode);
        return false;
    }
    bool OnJoin(IRC::ISession*, IRC::IChannel* pChannel, const char* pOrigin) override
    {
        Add("join", "", pChannel, pOrigin);
        return true;
    }
    bool OnChannelMessage(IRC::ISession*, IRC::IChannel* pChannel, const char* pOrigin, const char* pText) override
    {
        Add("message", "", pChannel, pOrigin, pText);
        return true;
    }
    // Reached by numerics declined above and by named events that no other handler took, such as
    // PART in the dispatch test.
    bool OnEvent(const IRC::Event::SEvent& event) override
    {
        Add("event", event.pName);
        return false;
    }
    // Null pointers become empty strings here, because building a std::string from null is
    // undefined behaviour.
    void Add(const char* pKind, const char* pName = "", IRC::IChannel* pChannel = nullptr, const char* pOrigin = nullptr,
             const char* pText = nullptr)
    {
        SCall call;
        call.sKind = pKind;
        call.sName = pName ? pName : "";
        call.pChannel = pChannel;
        call.sOrigin = pOrigin ? pOrigin : "";
        call.bText = pText != nullptr;
        call.sText = pText ? pText : "";
        calls.push_back(call);
    }
    // Searches the whole history, so it stays true once the kind was seen; calls.back() tells only
    // what came last.
    bool Has(const std::string& kind) const
    {
        for (const SCall& call : calls)
            if (call.sKind == kind)
                return true;
        return false;
    }
    std::vector<SCall> calls;
    std::vector<unsigned> numerics;
};

class IRCSessionTest : public ::testing::Test
{
protected:
    // The log name is opened relative to the working directory, so the move must happen before a
    // test creates its client or session. The working directory belongs to the whole process,
    // hence the saved path.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time m_folder goes.
    void TearDown() override { std::filesystem::current_path(m_previous); }
    // Tests call this after the scope holding the session has closed, so that what it logs while
    // ending can be found too.
    std::string Log() const { return testsupport::ReadFileText(m_folder.File(IRC::kLogName)); }

    // Polls the client until the condition holds; the bound only ends a test whose server never answers.
    static bool PollUntil(IRC::CClient& client, const std::function<bool()>& done)
    {
        // A steady clock keeps the bound right even if the system time is changed during a test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The condition is tested before the first poll and again after each one, so a condition
        // that already holds returns true without polling, and a result from the last poll counts
        // even when the time has just run out.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            client.Poll();
            // Gives the server process time to run instead of spinning; with 5 ms a round, the 15
            // s bound allows at most about 3000 polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    testsupport::CTempRunFolder m_folder;
    std::filesystem::path m_previous;
};
} // namespace

// Takes codes from both ends of the list and the middle; 0 and 999 lie outside and must give the
// fallback text, not a null pointer.
TEST(IRCNumerics, ListedCodesHaveTheirNamesOthersAreUnknown)
{
    EXPECT_STREQ(IRC::GetNumericName(1), "LIBIRC_RFC_RPL_WELCOME");
    EXPECT_STREQ(IRC::GetNumericName(433), "LIBIRC_RFC_ERR_NICKNAMEINUSE");
    EXPECT_STREQ(IRC::GetNumericName(502), "LIBIRC_RFC_ERR_USERSDONTMATCH");
    EXPECT_STREQ(IRC::GetNumericName(999), "Unknown Error Code");
    EXPECT_STREQ(IRC::GetNumericName(0), "Unknown Error Code");
}

// Calls HandleEvent and HandleNumeric directly, so dispatch is tested without a server or polling,
// and each result is in the listener as soon as the call returns.
TEST_F(IRCSessionTest, EventsAreLoggedAndDispatchedByNameWithoutCaseToExactChannels)
{
    CRecordingListener listener;
    {
        IRC::CSession session(&listener);
        // The caller owns the channel. Declared after the session, it is destroyed first, while
        // the session it came from still exists.
        std::unique_ptr<IRC::IChannel> pChannel(session.CreateChannel());
        pChannel->Join("#Room", nullptr); // not connected: refused, but the name is kept
        EXPECT_STREQ(pChannel->GetName(), "#Room");

        const char* join[] = {"#Room"};
        session.HandleEvent("join", "viewer", join, 1);
        EXPECT_TRUE(pChannel->IsJoined());
        ASSERT_EQ(listener.calls.back().sKind, "join");
        EXPECT_EQ(listener.calls.back().pChannel, pChannel.get());

        const char* other[] = {"#room"};
        session.HandleEvent("JOIN", "viewer", other, 1);
        EXPECT_EQ(listener.calls.back().pChannel, nullptr) << "channel names compare exactly";
        // An event may come without origin or parameters; with a count of 0 the parameter array
        // must not be read, and the join is still reported, without a channel.
        session.HandleEvent("JOIN", nullptr, nullptr, 0);
        EXPECT_EQ(listener.calls.back().pChannel, nullptr);

        session.HandleEvent("Channel", "viewer", join, 1);
        ASSERT_EQ(listener.calls.back().sKind, "message");
        EXPECT_FALSE(listener.calls.back().bText) << "one parameter: no text";
        // Format specifiers in a chat text would read or write through missing arguments if the
        // text were ever used as a format string; it has to arrive and be logged letter for
        // letter.
        const char* said[] = {"#Room", "%s%n %x"};
        session.HandleEvent("CHANNEL", "viewer", said, 2);
        EXPECT_EQ(listener.calls.back().sText, "%s%n %x");
        EXPECT_EQ(listener.calls.back().pChannel, pChannel.get());

        session.HandleEvent("PART", "viewer", join, 1);
        EXPECT_EQ(listener.calls.back().sKind, "event");

        const char* nick[] = {"bot", "Nickname is already in use"};
        // Both numerics are declined by the recorder, so the newest record afterwards is the
        // generic event of 999, carrying the fallback name.
        session.HandleNumeric(433, "server", nick, 2);
        session.HandleNumeric(999, "server", nullptr, 0);
        ASSERT_GE(listener.calls.size(), 2u);
        EXPECT_EQ(listener.calls.back().sKind, "event");
        EXPECT_EQ(listener.calls.back().sName, "Unknown Error Code");
        EXPECT_TRUE(pChannel->Part() == false) << "not connected";
    }
    const std::string log = Log();
    // Names are padded to 25 characters: "join" gets 21 spaces and "Unknown Error Code" gets 7,
    // while the 28 characters of the nickname error are kept whole. The name is logged in the case
    // it came in.
    EXPECT_NE(log.find("[join                     ] from 'viewer' params: '#Room'"), std::string::npos) << log;
    EXPECT_NE(log.find("[LIBIRC_RFC_ERR_NICKNAMEINUSE] from 'server' params: 'bot' 'Nickname is already in use'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Unknown Error Code       ] from 'server' params:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("params: '#Room' '%s%n %x'"), std::string::npos) << "texts are data, not formats";
}

// The limit concerns the log alone: of a text of 20000 characters the listener gets everything,
// while the whole log file stays under 1200 bytes.
TEST_F(IRCSessionTest, LongParameterListsAreCutInTheLog)
{
    CRecordingListener listener;
    {
        IRC::CSession session(&listener);
        const std::string longText(20000, 'x');
        const char* params[] = {"#Room", longText.c_str()};
        session.HandleEvent("CHANNEL", "viewer", params, 2);
        EXPECT_EQ(listener.calls.back().sText.size(), longText.size()) << "the listener gets the whole text";
    }
    const std::string log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_LT(log.size(), 1200u);
}

TEST_F(IRCSessionTest, ABotSessionJoinsOverLoopbackHearsAViewerAndKeepsThePasswordOutOfTheLog)
{
    testsupport::CNgircdServer server(m_folder.Path().string(), kPassword);
    ASSERT_TRUE(server.Start()) << "ngircd must be installed (scripts/setup)";
    CRecordingListener listener;
    IRC::CClient client;
    {
        std::unique_ptr<IRC::ISession> pSession(client.CreateSession(&listener));
        std::unique_ptr<IRC::IChannel> pChannel(pSession->CreateChannel());
        IRC::SServer address{"127.0.0.1", static_cast<uint16_t>(server.Port()), kPassword};
        IRC::SUser user{"streamer", nullptr, nullptr};
        ASSERT_TRUE(pSession->Connect(address, user));
        // Connect only starts the connection; the login is complete when the listener hears of it,
        // and joining waits for that.
        ASSERT_TRUE(PollUntil(client, [&] { return listener.Has("connect"); }));
        ASSERT_TRUE(pChannel->Join("#streamer", nullptr));
        // Join sends a request, and the channel counts as joined only after a later poll has
        // handled the server's answer.
        ASSERT_TRUE(PollUntil(client, [&] { return pChannel->IsJoined(); }));

        testsupport::CRawIrcClient viewer;
        ASSERT_TRUE(viewer.Connect(server.Port(), kPassword, "viewer1"));
        ASSERT_TRUE(viewer.Join("#streamer"));
        ASSERT_TRUE(viewer.Say("#streamer", "hello there"));
        // The viewer's own join may be recorded first, so this waits for the newest record to be a
        // message. The list is not empty here, since "connect" is already in it.
        ASSERT_TRUE(PollUntil(client, [&] { return listener.calls.back().sKind == "message"; }));
        EXPECT_EQ(listener.calls.back().sOrigin, "viewer1") << "origins are stripped to the nick";
        EXPECT_EQ(listener.calls.back().sText, "hello there");
        EXPECT_EQ(listener.calls.back().pChannel, pChannel.get());

        EXPECT_TRUE(pChannel->Say("thanks"));
        bool bHeard = false; // the bot's line leaves with its next poll
        // WaitFor runs inside the polling thread, so it has to give up for the next Poll to send
        // the bot's line; a wait without end would block the very poll it depends on.
        EXPECT_TRUE(PollUntil(client, [&] { return bHeard || (bHeard = viewer.WaitFor("PRIVMSG #streamer :thanks", nullptr, 5)); }));
        EXPECT_TRUE(pChannel->Part());
        // Parting clears the joined state at once, without a poll, unlike joining.
        EXPECT_FALSE(pChannel->IsJoined());
        EXPECT_TRUE(pSession->Disconnect());
        EXPECT_FALSE(pSession->IsConnected());
    }
    const std::string log = Log();
    // User fields left null are logged as "(null)"; the address and names appear, the password
    // does not.
    EXPECT_NE(log.find("CSession :: Connect: 127.0.0.1:" + std::to_string(server.Port()) + " as streamer/(null)/(null)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("CSession :: Disconnect"), std::string::npos);
    EXPECT_EQ(log.find("irc-test-secret"), std::string::npos) << "the password never reaches the log";
}

TEST_F(IRCSessionTest, AWrongPasswordIsRefusedAndTheSessionEnds)
{
    testsupport::CNgircdServer server(m_folder.Path().string(), kPassword);
    ASSERT_TRUE(server.Start());
    CRecordingListener listener;
    IRC::CClient client;
    {
        std::unique_ptr<IRC::ISession> pSession(client.CreateSession(&listener));
        IRC::SServer address{"127.0.0.1", static_cast<uint16_t>(server.Port()), "oauth:wrong-secret-1234"};
        IRC::SUser user{"streamer", nullptr, nullptr};
        // Still true with a wrong password, because the server's refusal can only show up in later
        // polls.
        ASSERT_TRUE(pSession->Connect(address, user));
        ASSERT_TRUE(PollUntil(client, [&] { return !pSession->IsConnected(); }));
        EXPECT_FALSE(listener.Has("connect"));
    }
    const std::string log = Log();
    EXPECT_EQ(log.find("wrong-secret"), std::string::npos);
}

// A listener that leaves at an error numeric, as the chat bot does: the session disconnects from inside the
// library's event (the library still looks at the socket afterwards). After parting and disconnecting, a
// new connection of the same session logs in and joins again (nothing of the last connection is sent
// ahead of the new login).
TEST_F(IRCSessionTest, LeavingAtAnErrorNumericAndConnectingAgainAfterAPart)
{
    testsupport::CNgircdServer server(m_folder.Path().string(), kPassword);
    ASSERT_TRUE(server.Start());
    // Unlike the recorder, this listener takes numerics as handled, and it acts on the session
    // from inside the callback.
    struct CLeavingListener final : IRC::Event::CBaseListener
    {
        bool OnConnect(IRC::ISession*) override
        {
            ++nConnects;
            return true;
        }
        bool OnNumeric(const IRC::Event::SEvent& event) override
        {
            // pSession stays null until the test sets it: the session needs its listener at
            // creation, so the pointer back can only follow afterwards.
            if (event.nCode >= IRC::kFirstErrorNumeric && pSession)
            {
                nErrors++;
                pSession->Disconnect();
            }
            return true;
        }
        IRC::ISession* pSession = nullptr;
        int nConnects = 0, nErrors = 0;
    } listener;
    IRC::CClient client;
    std::unique_ptr<IRC::ISession> pSession(client.CreateSession(&listener));
    listener.pSession = pSession.get();
    std::unique_ptr<IRC::IChannel> pChannel(pSession->CreateChannel());
    const IRC::SServer address{"127.0.0.1", static_cast<uint16_t>(server.Port()), kPassword};
    const IRC::SUser user{"streamer", nullptr, nullptr};
    // The same session and channel objects serve both rounds, so state left from round 1 would
    // show in round 2. nConnects is never reset, which is why it is compared with the round
    // number.
    for (int nRound = 1; nRound <= 2; ++nRound)
    {
        ASSERT_TRUE(pSession->Connect(address, user)) << "round " << nRound;
        ASSERT_TRUE(PollUntil(client, [&] { return listener.nConnects == nRound; })) << "round " << nRound;
        ASSERT_TRUE(pChannel->Join("#streamer", nullptr));
        ASSERT_TRUE(PollUntil(client, [&] { return pChannel->IsJoined(); })) << "round " << nRound;
        // Must be checked before leaving: an error numeric here would also have disconnected the
        // session through the listener.
        EXPECT_EQ(listener.nErrors, 0) << "round " << nRound;
        EXPECT_TRUE(pChannel->Part());
        EXPECT_TRUE(pSession->Disconnect());
    }
    // A message to nobody: 401, and the listener leaves from inside the event.
    ASSERT_TRUE(pSession->Connect(address, user));
    ASSERT_TRUE(PollUntil(client, [&] { return listener.nConnects == 3; }));
    ASSERT_TRUE(pSession->Message("nobody-here", "hello"));
    // Both halves are needed: the error count shows that the numeric caused the end, and the
    // connection state shows that disconnecting inside the callback took effect.
    ASSERT_TRUE(PollUntil(client, [&] { return listener.nErrors > 0 && !pSession->IsConnected(); }));
}

TEST(IRCLineCheck, LinesTheLibraryCannotReadSafelyAreRefused)
{
    // The literals with "\x01" are split before ACTION and DCC because a hex escape takes in every
    // hex digit that follows, and A, C and D are hex digits.
    const struct
    {
        const char* pLine;
        bool bUsable;
    } cases[] = {
        {":srv 001 bot :Welcome", true},
        {":viewer!v@h PRIVMSG #chan :hello", true},
        {"PING :srv", true},
        {"NOTICE * :*** Looking up your hostname", true},
        {":viewer!v@h PRIVMSG #chan :\x01" "ACTION waves\x01", true},
        {"000", false},                     // a numeric 0 takes the path of a named command that is missing
        {":srv 000 bot :zero", false},
        {"001", false},                     // a numeric without parameters is read past its end
        {":srv", false},                    // a prefix without a command
        {": 001 bot :x", false},
        {":srv  001 bot :x", false},
        {"", false},
        {" PING :x", false},
        {":srv NOT", false},                // a command without parameters
        {"NICK newnick", false},            // a nick change without its origin
        {"PRIVMSG #chan :no origin", false},
        {":a PRIVMSG #chan", false},        // no text
        {"NOTICE bot", false},
        {":a PRIVMSG #chan :\x01", false},  // an unclosed client-to-client text
        {":a NOTICE bot :\x01" "DCC SEND f 1 2 3\x01", false},
        {":srv 0012 bot :x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IRC::IsUsableServerLine(c.pLine, std::strlen(c.pLine)), c.bUsable) << c.pLine;
    // Well formed apart from its length: the 14 characters before the filler push it past
    // kMaxServerLine.
    const std::string longLine = ":srv 001 bot :" + std::string(IRC::kMaxServerLine, 'x');
    EXPECT_FALSE(IRC::IsUsableServerLine(longLine.data(), longLine.size()));
    const char aWithNul[] = ":srv 001 bot :a\0b";
    // The length comes from sizeof, 17 bytes without the terminator. With strlen it would stop at
    // the inner NUL after 15, and the shortened line would look usable.
    EXPECT_FALSE(IRC::IsUsableServerLine(aWithNul, sizeof(aWithNul) - 1));
}

// A server that sends malformed lines (among them the 5-byte "000\r\n") between good ones: the session
// refuses and logs them, and the good lines around them still arrive.
TEST_F(IRCSessionTest, MalformedServerLinesAreRefusedAndTheGoodOnesStillArrive)
{
    const int nListen = PlatformSocketCreateStream();
    // Port 0 lets the system pick a free port, which is then read back for the client to connect
    // to.
    ASSERT_TRUE(nListen >= 0 && PlatformSocketListen(nListen, "127.0.0.1", 0));
    const uint16_t nPort = PlatformSocketGetLocalPort(nListen);
    CRecordingListener listener;
    IRC::CClient client;
    {
        std::unique_ptr<IRC::ISession> pSession(client.CreateSession(&listener));
        IRC::SServer address{"127.0.0.1", nPort, nullptr};
        IRC::SUser user{"bot", nullptr, nullptr};
        ASSERT_TRUE(pSession->Connect(address, user));
        int nServer = -1;
        // Accepting is retried between polls, since a negative result means that no connection has
        // been taken yet and the client may need polling to get through.
        ASSERT_TRUE(PollUntil(client, [&] { return (nServer = PlatformSocketAccept(nListen)) >= 0; }));
        const std::string lines = std::string("000\r\n") + ":srv 000 bot :zero\r\n" + "001\r\n" + ":srv\r\n" +
                                  ":srv NOT\r\n" + "NICK other\r\n" + ":a PRIVMSG #chan :\x01\r\n" +
                                  ":a PRIVMSG #chan\r\n" + "NOTICE bot\r\n" + "\r\n" +
                                  ":srv 001 bot :Welcome\r\n" + std::string(600, 'y') + "\r\n" +
                                  ":viewer!v@h PRIVMSG #chan :hello\r\n";
        // One send carries the whole batch, so good and bad lines can reach the session in the
        // same read and have to be told apart line by line.
        ASSERT_EQ(PlatformSocketSend(nServer, lines.data(), int(lines.size())), int(lines.size()));
        ASSERT_TRUE(PollUntil(client, [&] { return listener.Has("message"); }));
        EXPECT_TRUE(listener.Has("connect"));
        // Exactly one numeric, the good welcome: neither the two 000 lines nor the bare 001 may
        // reach the listener.
        EXPECT_EQ(listener.numerics, std::vector<unsigned>{1u});
        EXPECT_EQ(listener.calls.back().sOrigin, "viewer");
        EXPECT_EQ(listener.calls.back().sText, "hello");
        EXPECT_TRUE(pSession->IsConnected());
        EXPECT_TRUE(pSession->Disconnect());
        PlatformSocketClose(nServer);
    }
    PlatformSocketClose(nListen);
    const std::string log = Log();
    size_t nRefused = 0;
    for (size_t at = log.find("a malformed server line refused"); at != std::string::npos;
         at = log.find("a malformed server line refused", at + 1))
        ++nRefused;
    // Eleven lines of the batch are not good ones, counting the empty line and the 600 characters
    // of 'y', yet ten refusals are expected, so a change in how either is treated shows here.
    EXPECT_EQ(nRefused, 10u) << log;
    // The logged length leaves out the line ending: "000\r\n" is 5 bytes on the wire and 3 here.
    EXPECT_NE(log.find("refused (3 bytes): '000'"), std::string::npos) << log;
}

// A server nobody answers at: the connection is not waited for, and the session ends in a later poll.
TEST_F(IRCSessionTest, AServerThatRefusesTheConnectionEndsTheSessionInAPoll)
{
    CRecordingListener listener;
    IRC::CClient client;
    std::unique_ptr<IRC::ISession> pSession(client.CreateSession(&listener));
    IRC::SServer address{"127.0.0.1", static_cast<uint16_t>(testsupport::FindFreePort()), nullptr};
    IRC::SUser user{"bot", nullptr, nullptr};
    // Success means only that the attempt began; the refusal becomes visible through IsConnected
    // once polling has noticed it.
    ASSERT_TRUE(pSession->Connect(address, user));
    EXPECT_TRUE(PollUntil(client, [&] { return !pSession->IsConnected(); }));
    EXPECT_FALSE(listener.Has("connect"));
}
