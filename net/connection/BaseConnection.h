#pragma once
// Network::BaseConnection: a fixed number of peer slots, each with two channels (0 the stream over a
// Network::Socket, 1 the datagrams over a Network::SocketUDP), each channel a socket with its receiving and
// sending buffer (net/socket/NetworkBuffer.h). It connects to a host on one "ConnectionWorker" thread per slot,
// listens for and accepts peers, notices lost ones and reports each event to the protocol above through
// its pure virtual operations. Each started channel is registered with the object table
// (SetPeerChannel).
//
// Threads: everything runs on the main thread (or the loading thread standing in for it) except a worker's
// Run, which touches only its slot's two sockets and its own fields; the main thread reads the worker's
// result once per Update, and the worker writes it last.
#include <atomic>
#include <cstdint>
#include <memory>

#include "net/socket/NetworkBuffer.h"
#include "net/socket/Socket.h"
#include "platform/process/KelvarThread.h"

namespace Network
{

constexpr uint32_t kConnectionWorkerStack = 1024;
constexpr int32_t kConnectionChannels = 2; // 0 stream, 1 datagram

class BaseConnection
{
public:
    enum ESlotState : uint32_t
    {
        e_SlotFree = 0,
        e_SlotConnecting = 1,
        e_SlotConnected = 2,
    };
    enum EWorkerResult : uint32_t
    {
        e_WorkerIdle = 0,
        e_WorkerConnecting = 1,
        e_WorkerConnected = 2,
        e_WorkerFailed = 3,
    };

    // Builds the listening socket, one worker and one peer slot (two sockets, two buffer pairs) per slot.
    explicit BaseConnection(uint32_t nSlots);
    // Silences the callbacks, closes every peer and joins every thread.
    virtual ~BaseConnection();
    BaseConnection(const BaseConnection&) = delete;
    BaseConnection& operator=(const BaseConnection&) = delete;

    // The first free slot starts connecting to the host (stream port; datagram socket bound to the local
    // port and aimed at the remote one) on its worker; false when every slot is active.
    bool Connect(const SAddress& address, uint16_t nStreamPort, uint16_t nDatagramLocalPort, uint16_t nDatagramRemotePort);
    // Listens for peers on the stream port; accepted peers' datagram sockets bind the datagram port plus one
    // and send to the datagram port. False (logged) when the socket could not listen.
    bool Listen(uint16_t nStreamPort, uint16_t nDatagramPort);
    bool IsListening() const { return m_bListening; }
    bool IsPeerActive(uint32_t nSlot) const { return nSlot < m_nSlots && m_pSlots[nSlot].nState != e_SlotFree; }
    bool IsPeerConnected(uint32_t nSlot) const { return nSlot < m_nSlots && m_pSlots[nSlot].nState == e_SlotConnected; }
    uint32_t GetSlotCount() const { return m_nSlots; }
    uint32_t GetActiveCount() const { return m_nActive; }
    // The listening socket's local port (0 when not listening).
    uint16_t GetListenPort() const { return m_pListener ? m_pListener->GetLocalPort() : 0; }

    // Worker results, one accept, lost peers, then OnUpdate. Once per frame.
    void Update();
    // Drops one peer: its buffer threads are stopped and joined, its sockets closed, its channels removed
    // from the object table; OnPeerDisconnected.
    void Disconnect(uint32_t nSlot);
    void DisconnectAll();
    void Close();

    // The Steam user at the other end of the slot's stream when it runs over the Steam socket manager;
    // 0 over plain sockets or for a free slot.
    uint64_t GetPeerSteamId(uint32_t nSlot) const;

    // The slot's channel buffers (tests and the protocol).
    NetworkBufferIn& GetIn(uint32_t nSlot, int32_t nChannel) { return *m_pSlots[nSlot].apIn[nChannel]; }
    NetworkBufferOut2& GetOut(uint32_t nSlot, int32_t nChannel) { return *m_pSlots[nSlot].apOut[nChannel]; }
    // The socket of a slot's channel (0 stream, 1 datagram); null for a slot that holds none.
    ISocket* GetPeerSocket(uint32_t nSlot, int32_t nChannel);

protected:
    virtual void OnPeerConnected(uint32_t nSlot, INetworkBufferIn* pIn, INetworkBufferOut* pOut) = 0;
    virtual void OnAllDisconnected() = 0;
    virtual void OnClosed() = 0;
    virtual void OnPeerAccepted(uint32_t nSlot) = 0;
    virtual void OnPeerDisconnected(uint32_t nSlot) = 0;
    virtual void OnUpdate() = 0;
    virtual void OnConnectFailed(uint32_t nSlot) = 0;

private:
    class ConnectionWorker : public CKelvarThreadWorker
    {
    public:
        ConnectionWorker();
        ~ConnectionWorker() override;
        void Run() override;
        void RequestStop() override {}
        // Starts connecting (the thread of an earlier run is joined first).
        void Begin(uint32_t nSlot, Socket* pStream, SocketUDP* pDatagram, const SAddress& address, uint16_t nStreamPort,
                   uint16_t nDatagramRemotePort);
        // Waits for a run in progress to end.
        void Join();
        std::atomic<uint32_t> m_nResult{e_WorkerIdle};

    private:
        CKelvarThread* m_pWorkerThread = nullptr;
        uint32_t m_nSlot = 0;
        Socket* m_pStream = nullptr;
        SocketUDP* m_pDatagram = nullptr;
        SAddress m_Address;
        uint16_t m_nStreamPort = 0, m_nDatagramRemotePort = 0;
        std::atomic<bool> m_bRunning{false}, m_bFinished{false};
    };

    struct SPeerSlot
    {
        uint32_t nState = e_SlotFree;
        // Made when the slot is taken and released when it is dropped: an idle connection holds no socket
        // record, and the sockets belong to the manager active when the peer came.
        std::unique_ptr<Socket> pStream;
        std::unique_ptr<SocketUDP> pDatagram;
        std::unique_ptr<NetworkBufferOut2> apOut[kConnectionChannels];
        std::unique_ptr<NetworkBufferIn> apIn[kConnectionChannels];
    };

    ISocket& ChannelSocket(SPeerSlot& slot, int32_t nChannel);
    // Starts both channels' buffers on their sockets and registers them with the object table.
    void StartChannels(uint32_t nSlot);
    // Stops and joins the slot's buffer threads, closes its sockets and removes its channels.
    void DropSlot(uint32_t nSlot);

    uint32_t m_nSlots;
    uint32_t m_nActive = 0;
    std::unique_ptr<Socket> m_pListener; // while listening
    SAddress m_Address;
    std::unique_ptr<ConnectionWorker[]> m_pWorkers;
    std::unique_ptr<SPeerSlot[]> m_pSlots;
    bool m_bListening = false;
    uint16_t m_nStreamPort = 0, m_nDatagramPort = 0;
    bool m_bShuttingDown = false;
};

} // namespace Network
