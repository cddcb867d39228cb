/*
 * Runs a fixed set of peer slots from the main thread, with one worker thread per slot doing the
 * blocking connect. Connect takes a free slot and starts its worker; Update later collects the
 * result, starts the channel buffers, accepts a pending peer and drops lost ones. Slot state,
 * m_nActive and each worker's m_nResult must stay in step, so every path that frees a slot joins
 * its worker and clears the result. Teardown goes through DropSlot, except after a failed connect,
 * where no channel was started.
 */
#include "net/connection/BaseConnection.h"

#include "engine/foundation/debug/Log.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/NetworkState.h"
#include "net/socket/SocketManagerSteam.h"

namespace Network
{

// ---------------------------------------------------------------------------------------------------------
// The worker

BaseConnection::ConnectionWorker::ConnectionWorker()
{
    m_pWorkerThread = CKelvarThread::Create(kConnectionWorkerStack, "ConnectionWorker");
    SetThread(m_pWorkerThread);
}

BaseConnection::ConnectionWorker::~ConnectionWorker()
{
    // Cleared first, so the base class never holds a pointer to a destroyed thread.
    SetThread(nullptr);
    CKelvarThread::Destroy(m_pWorkerThread);
}

void BaseConnection::ConnectionWorker::Begin(uint32_t nSlot, Socket* pStream, SocketUDP* pDatagram, const SAddress& address,
                                             uint16_t nStreamPort, uint16_t nDatagramRemotePort)
{
    // An earlier run reads the plain fields below, so it must have ended before they are
    // overwritten.
    m_pWorkerThread->Join();
    m_nSlot = nSlot;
    m_pStream = pStream;
    m_pDatagram = pDatagram;
    m_Address = address;
    m_nStreamPort = nStreamPort;
    m_nDatagramRemotePort = nDatagramRemotePort;
    // Clears the result of the last run. Until Run stores its own value, Update sees idle and
    // leaves the slot alone.
    m_nResult = e_WorkerIdle;
    m_pWorkerThread->Start();
}

void BaseConnection::ConnectionWorker::Join()
{
    m_pWorkerThread->Join();
}

void BaseConnection::ConnectionWorker::Run()
{
    m_bRunning = true;
    m_bFinished = false;
    m_nResult = e_WorkerConnecting;
    // The datagram socket is aimed only after the stream has connected; if either step fails, both
    // sockets are closed.
    const bool bConnected = m_pStream->Connect(m_Address, m_nStreamPort) && m_pDatagram->Connect(m_Address, m_nDatagramRemotePort);
    if (!bConnected)
    {
        m_pStream->Close();
        m_pDatagram->Close();
    }
    m_bFinished = true;
    m_bRunning = false;
    m_nResult = bConnected ? e_WorkerConnected : e_WorkerFailed; // last: the main thread reads it
}

// ---------------------------------------------------------------------------------------------------------
// The connection

BaseConnection::BaseConnection(uint32_t nSlots)
    : m_nSlots(nSlots), m_pWorkers(new ConnectionWorker[nSlots]), m_pSlots(new SPeerSlot[nSlots])
{
    // The socket managers are built first, so that they outlive a connection that lives until the program
    // ends (its sockets, made later, unregister from them as it goes).
    GetSocketManagerPC();
    GetSocketManagerSteam();
    for (uint32_t i = 0; i < nSlots; ++i)
        for (int32_t c = 0; c < kConnectionChannels; ++c)
        {
            m_pSlots[i].apOut[c] = std::make_unique<NetworkBufferOut2>(int32_t(i));
            m_pSlots[i].apIn[c] = std::make_unique<NetworkBufferIn>(int32_t(i));
        }
}

BaseConnection::~BaseConnection()
{
    // The derived part is already gone here and the callbacks are pure virtual, so none may be
    // called from now on; the flag suppresses them inside Close.
    m_bShuttingDown = true;
    for (uint32_t i = 0; i < m_nSlots; ++i)
        m_pWorkers[i].Join();
    Close();
    // The slots (their buffers join their threads), the workers and the listener go with the members.
}

ISocket& BaseConnection::ChannelSocket(SPeerSlot& slot, int32_t nChannel)
{
    return nChannel == 0 ? static_cast<ISocket&>(*slot.pStream) : static_cast<ISocket&>(*slot.pDatagram);
}

bool BaseConnection::Connect(const SAddress& address, uint16_t nStreamPort, uint16_t nDatagramLocalPort,
                             uint16_t nDatagramRemotePort)
{
    // m_nActive counts connecting slots as well as connected ones.
    if (m_nActive >= m_nSlots)
        return false;
    uint32_t nSlot = 0;
    while (nSlot < m_nSlots && m_pSlots[nSlot].nState != e_SlotFree)
        ++nSlot;
    if (nSlot == m_nSlots)
        return false;
    SPeerSlot& slot = m_pSlots[nSlot];
    // Marked before the worker starts, so another Connect in the same frame takes a different
    // slot.
    slot.nState = e_SlotConnecting;
    ++m_nActive;
    m_nStreamPort = nStreamPort;
    m_nDatagramPort = nDatagramLocalPort;
    slot.pStream = std::make_unique<Socket>();
    slot.pDatagram = std::make_unique<SocketUDP>();
    slot.pStream->Create(nStreamPort);
    slot.pDatagram->Create(nDatagramLocalPort);
    m_Address = address;
    m_pWorkers[nSlot].Begin(nSlot, slot.pStream.get(), slot.pDatagram.get(), address, nStreamPort, nDatagramRemotePort);
    // True only means the attempt has started; its outcome comes from a later Update as
    // OnPeerConnected or OnConnectFailed.
    return true;
}

bool BaseConnection::Listen(uint16_t nStreamPort, uint16_t nDatagramPort)
{
    m_nStreamPort = nStreamPort;
    m_nDatagramPort = nDatagramPort;
    // The assignment destroys a previous listener before the new one is created, so the two never
    // compete for the same port.
    m_pListener = std::make_unique<Socket>();
    if (!m_pListener->Create(nStreamPort) || !m_pListener->Listen())
    {
        LogPrintf("Connection: listening on port %u failed\n", unsigned(nStreamPort));
        m_pListener.reset();
        return false;
    }
    m_bListening = true;
    return true;
}

ISocket* BaseConnection::GetPeerSocket(uint32_t nSlot, int32_t nChannel)
{
    if (nSlot >= m_nSlots || nChannel < 0 || nChannel >= kConnectionChannels)
        return nullptr;
    SPeerSlot& slot = m_pSlots[nSlot];
    if (nChannel == 0)
        return slot.pStream.get();
    return slot.pDatagram.get();
}

void BaseConnection::StartChannels(uint32_t nSlot)
{
    SPeerSlot& slot = m_pSlots[nSlot];
    for (int32_t c = 0; c < kConnectionChannels; ++c)
    {
        slot.apIn[c]->Start(&ChannelSocket(slot, c));
        slot.apOut[c]->Start(&ChannelSocket(slot, c));
        // Registered last, so the object table is given only buffers that have been started.
        SetPeerChannel(nSlot, uint32_t(c), slot.apIn[c].get(), slot.apOut[c].get());
    }
}

// Also works on a free slot, which DisconnectAll and Close rely on: the buffers exist for the
// connection's whole life and the sockets are tested for null. The caller must have joined the
// worker, and adjusts m_nActive itself.
void BaseConnection::DropSlot(uint32_t nSlot)
{
    SPeerSlot& slot = m_pSlots[nSlot];
    // Unregistered first, so the object table no longer reaches buffers that are about to stop.
    for (int32_t c = 0; c < kConnectionChannels; ++c)
        SetPeerChannel(nSlot, uint32_t(c), nullptr, nullptr);
    // Ends the connection while the system socket still exists, so that the buffer threads can
    // finish before it is released.
    if (slot.pStream)
        slot.pStream->Shutdown();
    if (slot.pDatagram)
        slot.pDatagram->Shutdown();
    // The threads are joined before the sockets close: nothing reads a released socket, and the slot can
    // be reused at once.
    for (int32_t c = 0; c < kConnectionChannels; ++c)
    {
        slot.apOut[c]->Stop();
        slot.apIn[c]->Stop();
    }
    slot.pStream.reset();
    slot.pDatagram.reset();
    slot.nState = e_SlotFree;
}

void BaseConnection::Update()
{
    for (uint32_t i = 0; i < m_nSlots; ++i)
    {
        // Read once into a local: the worker may store a new result between the two tests.
        const uint32_t nResult = m_pWorkers[i].m_nResult;
        if (nResult == e_WorkerConnected)
        {
            // The worker stores its result just before Run returns, so the thread may still be
            // finishing; the join ends it before its sockets are used here.
            m_pWorkers[i].Join();
            StartChannels(i);
            m_pSlots[i].nState = e_SlotConnected;
            m_pWorkers[i].m_nResult = e_WorkerIdle;
            SetNetworkState(1, 0);
            if (!m_bShuttingDown)
                OnPeerConnected(i, m_pSlots[i].apIn[1].get(), m_pSlots[i].apOut[1].get());
        }
        else if (nResult == e_WorkerFailed)
        {
            m_pWorkers[i].Join();
            m_pWorkers[i].m_nResult = e_WorkerIdle;
            if (m_nActive > 0)
                --m_nActive;
            // The slot is freed before OnConnectFailed, so the callback can call Connect again and
            // get the same slot.
            m_pSlots[i].pStream.reset();
            m_pSlots[i].pDatagram.reset();
            m_pSlots[i].nState = e_SlotFree;
            if (!m_bShuttingDown)
                OnConnectFailed(i);
        }
    }

    // At most one peer is accepted per Update, and none while every slot is active.
    if (m_bListening && m_pListener && m_pListener->IsReadable() && m_nActive < m_nSlots)
    {
        uint32_t nSlot = 0;
        while (nSlot < m_nSlots && m_pSlots[nSlot].nState != e_SlotFree)
            ++nSlot;
        SPeerSlot* pSlot = nSlot < m_nSlots ? &m_pSlots[nSlot] : nullptr;
        // Accept fills a temporary socket that moves into the slot only on success, so a failed
        // accept leaves the slot free.
        auto pStream = pSlot ? std::make_unique<Socket>() : nullptr;
        if (pSlot && m_pListener->Accept(*pStream))
        {
            SPeerSlot& slot = *pSlot;
            slot.pStream = std::move(pStream);
            slot.pDatagram = std::make_unique<SocketUDP>();
            slot.pDatagram->CreateFrom(*slot.pStream, m_nDatagramPort, m_nDatagramPort);
            slot.nState = e_SlotConnected;
            StartChannels(nSlot);
            SetNetworkState(1, 0);
            ++m_nActive;
            if (!m_bShuttingDown)
                OnPeerAccepted(nSlot);
        }
    }

    // Losing either socket drops the whole peer. Connecting slots are skipped, because their
    // worker may be using the sockets.
    for (uint32_t i = 0; i < m_nSlots; ++i)
        if (m_pSlots[i].nState == e_SlotConnected && (!m_pSlots[i].pStream->IsOpen() || !m_pSlots[i].pDatagram->IsOpen()))
        {
            LogPrintf("Connection: peer of slot %u lost\n", i);
            Disconnect(i);
        }
    // Covers a failed connect that freed the last active slot, since that path does not go through
    // Disconnect.
    if (m_nActive == 0 && (IsNetworkActive() || IsReplicationOn()))
        SetNetworkState(0, 0);

    if (!m_bShuttingDown)
        OnUpdate();
}

uint64_t BaseConnection::GetPeerSteamId(uint32_t nSlot) const
{
    if (nSlot >= m_nSlots || m_pSlots[nSlot].nState == e_SlotFree)
        return 0;
    if (!m_pSlots[nSlot].pStream)
        return 0;
    const Socket& stream = *m_pSlots[nSlot].pStream;
    const auto* pSteam = dynamic_cast<const SocketManagerSteam*>(&stream.GetManager());
    return pSteam ? pSteam->GetRemote(stream.GetIndex()) : 0;
}

void BaseConnection::Disconnect(uint32_t nSlot)
{
    if (nSlot >= m_nSlots || m_pSlots[nSlot].nState == e_SlotFree)
        return;
    // The worker holds plain pointers to the sockets that DropSlot releases, so this waits until
    // the connect attempt has ended, however long it takes.
    if (m_pSlots[nSlot].nState == e_SlotConnecting)
        m_pWorkers[nSlot].Join();
    // An attempt that succeeded meanwhile must be forgotten, or the next Update would start
    // channels on a slot without sockets.
    m_pWorkers[nSlot].m_nResult = e_WorkerIdle;
    DropSlot(nSlot);
    if (m_nActive > 0)
        --m_nActive;
    // The last peer gone, the game is off the network at once, whichever path dropped it.
    if (m_nActive == 0 && (IsNetworkActive() || IsReplicationOn()))
        SetNetworkState(0, 0);
    if (!m_bShuttingDown)
        OnPeerDisconnected(nSlot);
}

// Drops the peers but keeps the listener, and reports once through OnAllDisconnected instead of
// once per peer.
void BaseConnection::DisconnectAll()
{
    SetNetworkState(0, 0);
    for (uint32_t i = 0; i < m_nSlots; ++i)
    {
        m_pWorkers[i].Join();
        m_pWorkers[i].m_nResult = e_WorkerIdle;
        DropSlot(i);
    }
    m_nActive = 0;
    if (!m_bShuttingDown)
        OnAllDisconnected();
}

void BaseConnection::Close()
{
    SetNetworkState(0, 0);
    for (uint32_t i = 0; i < m_nSlots; ++i)
    {
        m_pWorkers[i].Join();
        m_pWorkers[i].m_nResult = e_WorkerIdle;
        const bool bConnected = m_pSlots[i].nState == e_SlotConnected;
        // Called before DropSlot, unlike in Disconnect, so the callback still finds the peer's
        // sockets and buffers. Slots that were only connecting are not reported.
        if (bConnected && !m_bShuttingDown)
            OnPeerDisconnected(i);
        DropSlot(i);
    }
    m_nActive = 0;
    m_pListener.reset();
    m_bListening = false;
    if (!m_bShuttingDown)
        OnClosed();
}

} // namespace Network
