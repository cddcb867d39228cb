#pragma once
// Two test processes over a real loopback socket: the test that owns an entity starts its test binary again
// as the other peer (the port on the command line) and the two exchange the entity layer's channel
// messages through the connection's network buffers (each channel message one buffer message: its
// object's name and its bytes), plus reports that the other peer writes on what its copy shows.
#include "engine/foundation/core/EngineGlobals.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkChannels.h"
#include "net/socket/Socket.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace twoprocesses
{
constexpr const char* kTwoProcessesPortFlag = "--rookfield_peer_port=";
constexpr std::chrono::seconds kTwoProcessesHungPeer{120};

// The messages on the connection, each one message of the connection's network buffers: u8 kind, then for
// a channel message u8 name length, the name and the message's bytes; a report (an empty name) carries
// what the other peer's copy shows. A channel message with its session puts the session number its
// header carried before the bytes (the receiver's object judges it); a plain one is read as of the
// receiver's session.
enum ETwoProcessesMessage : uint8_t
{
    e_MessageChannel = 0,
    e_MessageReport = 1,
    e_MessageChannelInSession = 2,
};
constexpr int32_t kTwoProcessesSlot = 1;

// The connection: a socket and its receiving and sending buffers (the socket outlives them).
class CTwoProcessesLink
{
public:
    Network::Socket m_Socket;

    // Once the socket is connected.
    void Start()
    {
        m_In.Start(&m_Socket);
        m_Out.Start(&m_Socket);
    }
    // In the other peer's process: connects to the first process's loopback listener on the port it was handed
    // and starts the link; false when the socket cannot be made or the connection fails.
    bool Connect(uint16_t nPort)
    {
        if (!m_Socket.Create(0) || !m_Socket.Connect("127.0.0.1", nPort))
            return false;
        Start();
        return true;
    }
    bool Send(uint8_t nKind, const std::string& sObject, const std::vector<uint8_t>& bytes)
    {
        const size_t nSize = 8 + 2 + sObject.size() + bytes.size();
        // Room first: the full half goes (a flush while the sending thread is busy leaves it, so ask again;
        // once the connection has ended a flush drops the half).
        while (m_Out.GetFreeSpace() < nSize && m_Out.GetFreeSpace() + 1023 < Network::kNetworkHalfSize)
            m_Out.Flush();
        if (m_Out.GetFreeSpace() < nSize || sObject.size() > 255)
            return false;
        m_Out.BeginWrite();
        m_Out.WriteByte(nKind).WriteByte(uint8_t(sObject.size()));
        m_Out.WriteBytes(sObject.data(), uint32_t(sObject.size())).WriteBytes(bytes.data(), uint32_t(bytes.size()));
        m_Out.EndWrite();
        return m_Socket.IsOpen();
    }
    bool SendReport(const std::vector<uint8_t>& report)
    {
        const bool bSent = Send(e_MessageReport, "", report);
        m_Out.Flush();
        return bSent;
    }
    // Sends every message the local peer queued for the peer's channel (with the session number of each
    // message's header when bWithSessions).
    bool Flush(uint8_t nChannel, bool bWithSessions = false)
    {
        for (const Network::SChannelMessage& m : Network::TakeChannelMessages(nChannel))
        {
            std::vector<uint8_t> bytes;
            if (bWithSessions)
                bytes.push_back(m.nSession);
            bytes.insert(bytes.end(), m.Bytes.begin(), m.Bytes.end());
            if (!Send(bWithSessions ? e_MessageChannelInSession : e_MessageChannel, m.sObject, bytes))
                return false;
        }
        m_Out.Flush();
        return m_Socket.IsOpen();
    }
    // Flushes what was written and waits at most nTimeoutMs for a message, then hands every channel message
    // that arrived to the local objects as the sender's and keeps reports; false once the connection ended.
    bool Pump(uint8_t nSender, int32_t nTimeoutMs)
    {
        // Each try is a network tick: what was written goes (a flush while the sending thread is busy
        // leaves it to the next tick).
        for (int32_t nWaited = 0; m_In.IsEmpty() && m_Socket.IsOpen() && nWaited < nTimeoutMs; ++nWaited)
        {
            m_Out.Flush();
            SleepMs(1.0f);
        }
        while (!m_In.IsEmpty())
        {
            m_In.BeginRead();
            uint8_t nKind = 255, nName = 0;
            char sName[256];
            m_In.ReadByte(&nKind).ReadByte(&nName);
            if (m_In.IsBroken() || m_In.Read(sName, nName) != nName)
            {
                m_In.EndRead();
                continue;
            }
            std::vector<uint8_t> body(m_In.GetMessageSize());
            m_In.Read(body.data(), uint32_t(body.size()));
            if (nKind == e_MessageReport)
                m_Reports.push_back(body);
            else if (nKind == e_MessageChannel)
                Network::DeliverChannelMessage(nSender, std::string(sName, nName).c_str(), body.data(),
                                               uint32_t(body.size()));
            else if (nKind == e_MessageChannelInSession && !body.empty())
                Network::DeliverChannelMessageOfSession(nSender, std::string(sName, nName).c_str(), body[0],
                                                        body.data() + 1, uint32_t(body.size() - 1));
        }
        return m_Socket.IsOpen();
    }
    std::vector<std::vector<uint8_t>> m_Reports;

private:
    Network::NetworkBufferIn m_In{kTwoProcessesSlot};
    Network::NetworkBufferOut2 m_Out{kTwoProcessesSlot};
};

// The port handed to the other peer's process on its command line; 0 without one.
inline uint16_t TwoProcessesPortArgument()
{
    const size_t nFlag = std::strlen(kTwoProcessesPortFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kTwoProcessesPortFlag) == 0)
            return uint16_t(std::strtoul(arg.c_str() + nFlag, nullptr, 10));
    return 0;
}

// When a peer that has not ended its part of the exchange by then counts as hung, from now.
inline std::chrono::steady_clock::time_point TwoProcessesDeadline()
{
    return std::chrono::steady_clock::now() + kTwoProcessesHungPeer;
}

inline bool Expired(std::chrono::steady_clock::time_point end)
{
    return std::chrono::steady_clock::now() > end;
}

// The other peer's process: this test binary started again to run one of its disabled tests, given the port
// of a loopback listener whose first connection becomes the link. The process is waited for by a thread of
// its own, joined by Finish or at the latest by the destructor.
class CTwoProcessesPeer
{
public:
    const std::chrono::steady_clock::time_point m_End = TwoProcessesDeadline();

    ~CTwoProcessesPeer()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }

    // Starts "<this binary's folder>/<szBinary> --gtest_filter=<szTest> --gtest_also_run_disabled_tests" with
    // the port and accepts its connection into the link, started. False when the listener or the binary's
    // folder is missing, or when the process ended or m_End passed before it connected.
    bool Start(CTwoProcessesLink& link, const char* szBinary, const char* szTest)
    {
        Network::Socket listener;
        char sFolder[4096];
        if (!listener.Create(0) || !listener.Listen("127.0.0.1") ||
            !PlatformGetExecutableFolder(sFolder, sizeof(sFolder)))
            return false;
        m_sProgram = std::string(sFolder) + szBinary;
        m_sFilter = std::string("--gtest_filter=") + szTest;
        m_sPort = kTwoProcessesPortFlag + std::to_string(listener.GetLocalPort());
        m_Thread = std::thread([this] {
            const char* aArgs[] = {m_sFilter.c_str(), "--gtest_also_run_disabled_tests", m_sPort.c_str()};
            m_nExitCode = RunProgramAndWait(m_sProgram.c_str(), aArgs, 3);
        });
        while (!link.m_Socket.IsOpen() && !Expired(m_End) && m_nExitCode == kRunning)
            if (listener.Poll(100))
                listener.Accept(link.m_Socket);
        if (!link.m_Socket.IsOpen())
            return false;
        link.Start();
        return true;
    }

    // Ends the link's connection (the other peer ends with it) and waits for the process: its exit code,
    // 0 when its own checks passed.
    int Finish(CTwoProcessesLink& link)
    {
        link.m_Socket.Shutdown();
        if (m_Thread.joinable())
            m_Thread.join();
        return m_nExitCode;
    }

private:
    static constexpr int kRunning = -2;
    std::string m_sProgram, m_sFilter, m_sPort;
    std::atomic<int> m_nExitCode{kRunning}; // written by the waiting thread
    std::thread m_Thread;
};
} // namespace twoprocesses
