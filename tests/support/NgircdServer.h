#pragma once
// A local IRC server for tests: ngircd on 127.0.0.1 with a free port and a global password, no PAM, no
// DNS, no MOTD file, run in the foreground from a configuration written into the given folder; stopped
// (by its own process id) when the object goes. A raw line client stands in for a viewer.
#include <string>
#include <sys/types.h>

namespace testsupport
{
class CNgircdServer
{
public:
    CNgircdServer(const std::string& folder, const std::string& password);
    ~CNgircdServer();
    CNgircdServer(const CNgircdServer&) = delete;
    CNgircdServer& operator=(const CNgircdServer&) = delete;

    // Starts the server (again, on the same port); false when it does not accept connections.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_nPid > 0; }
    int Port() const { return m_nPort; }

private:
    std::string m_sFolder;
    std::string m_sPassword;
    pid_t m_nPid = -1;
    int m_nPort = 0;
};

// A viewer's connection: registers with a nick, joins a channel and says lines in it.
class CRawIrcClient
{
public:
    ~CRawIrcClient();
    // Connects and registers; false when the server does not welcome the nick.
    bool Connect(int nPort, const std::string& password, const std::string& nick);
    bool Join(const std::string& channel);
    bool Say(const std::string& channel, const std::string& text);
    bool SendLine(const std::string& line);
    // Reads until a line containing the text arrives (true) or the server stays silent for the time.
    bool WaitFor(const std::string& text, std::string* pLine = nullptr, int nSilenceMs = 10000);
    void Close();

private:
    int m_nSocket = -1;
    std::string m_sPending;
};

// A port nothing listens on at the moment of the call.
int FindFreePort();
} // namespace testsupport
