/*
 * Runs an ngircd chat server as a child process on a loopback port and talks to it over plain
 * sockets. Start writes the configuration, forks, and returns true once the port accepts a
 * connection; Stop, also reached from the destructor, ends and reaps the child. The client sends
 * single IRC lines and reads replies through WaitFor, which keeps unread bytes in m_sPending
 * between calls. Join and Say need a successful Connect first.
 */
#include "support/NgircdServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport
{
namespace
{
// 500 tries with 20 ms between them give the server about 10 seconds to start listening.
constexpr int kReadyAttempts = 500;
constexpr int kReadyStepMs = 20;

int ConnectLoopback(int nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed again, so the number is not reserved; 0 means failure, which Start refuses.
int FindFreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof(address);
    int nPort = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
        nPort = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return nPort;
}

CNgircdServer::CNgircdServer(const std::string& folder, const std::string& password)
    : m_sFolder(folder), m_sPassword(password), m_nPort(FindFreePort())
{
}

CNgircdServer::~CNgircdServer()
{
    Stop();
}

bool CNgircdServer::Start()
{
    if (m_nPid > 0 || m_nPort <= 0)
        return m_nPid > 0;
    const std::string conf = m_sFolder + "/ngircd.conf";
    {
        // The inner scope closes the stream, so the whole file is written before the child reads
        // it.
        std::ofstream out(conf);
        out << "[Global]\n"
            << "Name = irc.rookfield.test\n"
            << "Info = Rookfield test chat\n"
            << "Listen = 127.0.0.1\n"
            << "Ports = " << m_nPort << "\n"
            << "Password = " << m_sPassword << "\n"
            << "MotdPhrase = test\n"
            << "PidFile = " << m_sFolder << "/ngircd.pid\n"
            << "ServerUID = " << getuid() << "\n"
            << "ServerGID = " << getgid() << "\n"
            << "[Limits]\n"
            << "MaxNickLength = 25\n"
            << "PingTimeout = 120\n"
            << "[Options]\n"
            << "PAM = no\n"
            << "DNS = no\n"
            << "Ident = no\n";
    }
    m_nPid = fork();
    if (m_nPid == 0)
    {
        // The signal is tied to the thread that forked, so call Start on a thread that outlives
        // the server.
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the server ends with the test, also when the test aborts
        const std::string log = m_sFolder + "/ngircd.out";
        if (FILE* pOut = std::freopen(log.c_str(), "w", stdout))
            dup2(fileno(pOut), 2);
        // exec returns only on failure: the fixed path is tried first, then PATH. _exit skips the
        // exit handlers and stdio buffers copied from the parent.
        execl("/usr/sbin/ngircd", "ngircd", "-n", "-f", conf.c_str(), static_cast<char*>(nullptr));
        execlp("ngircd", "ngircd", "-n", "-f", conf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (m_nPid < 0)
        return false;
    for (int i = 0; i < kReadyAttempts; ++i)
    {
        const int fd = ConnectLoopback(m_nPort);
        if (fd >= 0)
        {
            close(fd);
            return true;
        }
        int status = 0;
        if (waitpid(m_nPid, &status, WNOHANG) == m_nPid)
        {
            // The child is already reaped and its id may be reused; clearing it keeps Stop from
            // signalling another process.
            m_nPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadyStepMs));
    }
    Stop();
    return false;
}

void CNgircdServer::Stop()
{
    if (m_nPid <= 0)
        return;
    kill(m_nPid, SIGTERM);
    int status = 0;
    waitpid(m_nPid, &status, 0);
    m_nPid = -1;
}

CRawIrcClient::~CRawIrcClient()
{
    Close();
}

void CRawIrcClient::Close()
{
    if (m_nSocket >= 0)
        close(m_nSocket);
    m_nSocket = -1;
}

bool CRawIrcClient::SendLine(const std::string& line)
{
    const std::string text = line + "\r\n";
    // A short send counts as failure, and MSG_NOSIGNAL turns a closed peer into an error instead
    // of a SIGPIPE.
    return m_nSocket >= 0 && send(m_nSocket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool CRawIrcClient::Connect(int nPort, const std::string& password, const std::string& nick)
{
    Close();
    m_nSocket = ConnectLoopback(nPort);
    if (m_nSocket < 0)
        return false;
    return SendLine("PASS " + password) && SendLine("NICK " + nick) && SendLine("USER " + nick + " 0 * :" + nick) &&
           WaitFor(" 001 ");
}

bool CRawIrcClient::Join(const std::string& channel)
{
    return SendLine("JOIN " + channel) && WaitFor(" 366 ");
}

bool CRawIrcClient::Say(const std::string& channel, const std::string& text)
{
    return SendLine("PRIVMSG " + channel + " :" + text);
}

// Takes lines in order and drops those before the match, while later ones stay for the next call,
// so waits must follow the order of arrival. nSilenceMs limits each pause between reads, not the
// total time.
bool CRawIrcClient::WaitFor(const std::string& text, std::string* pLine, int nSilenceMs)
{
    while (m_nSocket >= 0)
    {
        size_t nEnd;
        while ((nEnd = m_sPending.find("\r\n")) != std::string::npos)
        {
            const std::string line = m_sPending.substr(0, nEnd);
            m_sPending.erase(0, nEnd + 2);
            // "PING :abc" is answered with "PONG :abc", but only while a wait is running.
            if (line.rfind("PING", 0) == 0)
                SendLine("PONG" + line.substr(4));
            if (line.find(text) != std::string::npos)
            {
                if (pLine)
                    *pLine = line;
                return true;
            }
        }
        pollfd entry{m_nSocket, POLLIN, 0};
        if (poll(&entry, 1, nSilenceMs) <= 0)
            return false;
        char buffer[2048];
        const ssize_t n = recv(m_nSocket, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        // A read may end in the middle of a line; the tail waits here until its line end arrives.
        m_sPending.append(buffer, static_cast<size_t>(n));
    }
    return false;
}
} // namespace testsupport
