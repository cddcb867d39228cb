/*
 * Carries the game's sockets over Steam peer-to-peer packets, with a remote user id and a channel
 * in place of an address and port. Poll pulls waiting packets into one shared arena and links them
 * into a chain per connected record, which ReceiveFrom then copies out. Packets and session
 * requests from users without a stream record wait in the ring of each listening record until
 * Accept turns the oldest into a connection. The arenas are rewound on each full Poll, so it first
 * requires that the chains of all connected records are drained; the two events of a record carry
 * that handover.
 */
#include "net/socket/SocketManagerSteam.h"

#include "net/lobby/SteamIds.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "net/lobby/MatchMaking.h"
#include "net/object/NetworkState.h"
#include "platform/steam/SteamPC.h"

namespace Network
{
namespace
{
// The length of one wait in Close; the reader count is looked at again after each, so the total
// wait is not bounded by this value.
constexpr uint32_t kSteamCloseWaitMs = 10;

// The bytes a node of that payload takes in an arena or a request area: 16 bytes and the payload, rounded up
// to 8 so that the next node's link stays aligned.
uint32_t SteamNodeSpan(uint32_t nLength)
{
    // Adding 7 and clearing the low three bits rounds up: a payload of 1 to 8 bytes takes 24
    // bytes, one of 9 takes 32, and an empty one just the 16 of the node.
    return (kSteamNodeBytes + nLength + 7u) & ~7u;
}

void SteamManagerSessionRequest(void* pContext, uint64_t nUser)
{
    static_cast<SocketManagerSteam*>(pContext)->OnSessionRequest(nUser);
}
} // namespace

SocketManagerSteam::SocketManagerSteam()
    : m_pPollArena(new uint8_t[kSteamArenaBytes]), m_pAcceptArena(new uint8_t[kSteamArenaBytes])
{
    // The events must exist before ClearRecord, which resets and sets them without a null check.
    for (SRecord& record : m_aRecords)
    {
        record.pDataAvailable.reset(CKelvarEvent::Create());
        record.pChainConsumed.reset(CKelvarEvent::Create());
        ClearRecord(record, e_SocketFree);
    }
    // Registered last, when the records can already take a request.
    SteamRegisterSessionRequest(&SteamManagerSessionRequest, this);
}

SocketManagerSteam::~SocketManagerSteam()
{
    // The registration holds a raw pointer to this object, so it has to be withdrawn before the
    // object goes.
    SteamRegisterSessionRequest(nullptr, nullptr);
}

SocketManagerSteam& GetSocketManagerSteamImpl()
{
    static SocketManagerSteam s_Manager;
    return s_Manager;
}

ISocketManager& GetSocketManagerSteam()
{
    return GetSocketManagerSteamImpl();
}

SocketManagerSteam::SRecord* SocketManagerSteam::Find(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < kSocketRecords ? &m_aRecords[nIndex] : nullptr;
}

const SocketManagerSteam::SRecord* SocketManagerSteam::Find(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < kSocketRecords ? &m_aRecords[nIndex] : nullptr;
}

// Returns a record to an idle state with no data and no pending requests. The owner is dropped
// only when the record becomes free. The remote id, the allocated request ring and the reader
// count are left as they are.
void SocketManagerSteam::ClearRecord(SRecord& record, uint32_t nState)
{
    if (nState == e_SocketFree)
        record.pOwner = nullptr;
    record.nState = nState;
    record.nChannel = 0;
    record.nReadableMirror = 0;
    record.nWritable = 0;
    record.nRequestCount = record.nRequestHead = 0;
    record.pDataAvailable->Reset();
    record.pChain = record.pChainLast = nullptr;
    record.nOffset = 0;
    // An empty chain counts as consumed; left unset, this would make Poll hold back all input once
    // the record is connected.
    record.pChainConsumed->Set();
}

int32_t SocketManagerSteam::RegisterSocket(ISocket* pOwner)
{
    for (int32_t i = 0; i < kSocketRecords; ++i)
        if (m_aRecords[i].nState == e_SocketFree)
        {
            ClearRecord(m_aRecords[i], e_SocketRegistered);
            m_aRecords[i].pOwner = pOwner;
            // ClearRecord keeps the remote id, so a reused record would otherwise start with the
            // user of its previous owner.
            m_aRecords[i].nRemote = 0;
            return i;
        }
    LogPrintf("SocketManagerSteam: all %d socket records are in use, a socket is refused\n", kSocketRecords);
    return -1;
}

void SocketManagerSteam::UnregisterSocket(int32_t nIndex)
{
    if (SRecord* pRecord = Find(nIndex))
        ClearRecord(*pRecord, e_SocketFree);
}

// Takes the remote user of another record and is connected at once, with no Connect needed. The
// port has no meaning here, since the channel alone separates streams from datagrams.
bool SocketManagerSteam::CreateStreamFrom(int32_t nOther, int32_t nIndex, uint16_t)
{
    const SRecord* pOther = Find(nOther);
    SRecord* pRecord = Find(nIndex);
    if (!pOther || !pRecord)
        return false;
    pRecord->nRemote = pOther->nRemote;
    pRecord->nChannel = 0;
    pRecord->nWritable = 1;
    pRecord->nState = e_SocketConnected;
    return true;
}

bool SocketManagerSteam::CreateStream(int32_t nIndex, uint16_t)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    pRecord->nChannel = 0;
    pRecord->nState = e_SocketCreated;
    return true;
}

bool SocketManagerSteam::CreateDatagramFrom(int32_t nOther, int32_t nIndex, uint16_t, uint16_t)
{
    const SRecord* pOther = Find(nOther);
    SRecord* pRecord = Find(nIndex);
    if (!pOther || !pRecord)
        return false;
    pRecord->nRemote = pOther->nRemote;
    pRecord->nChannel = 1;
    pRecord->nWritable = 1;
    pRecord->nState = e_SocketConnected;
    return true;
}

bool SocketManagerSteam::CreateDatagram(int32_t nIndex, uint16_t)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    pRecord->nChannel = 1;
    pRecord->nState = e_SocketCreated;
    return true;
}

// A record that is created but has no remote user yet does not count as open.
bool SocketManagerSteam::IsOpen(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord && (pRecord->nState == e_SocketConnected || pRecord->nState == e_SocketListening);
}

int32_t SocketManagerSteam::Close(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return 0;
    const uint32_t nState = pRecord->nState;
    if (nState == e_SocketCreated || nState == e_SocketConnected)
    {
        // The order matters: the state changes first so that a woken reader sees a closed socket,
        // and the consumed event is reset before the wake so that the reader's own Set is not
        // wiped out and can end the wait below.
        pRecord->nState = e_SocketRegistered;
        pRecord->pChainConsumed->Reset();
        pRecord->pDataAvailable->Set(); // wakes the receive thread with -1
        // A receive thread inside ReceiveFrom closes its socket in turn; with none there is nothing to wait for.
        while (pRecord->nReaders > 0 && !pRecord->pChainConsumed->WaitFor(kSteamCloseWaitMs))
        {
        }
        if (pRecord->nRemote)
            SteamCloseP2PSessionWithUser(pRecord->nRemote);
    }
    // The record stays registered with its owner and can be created again; only UnregisterSocket
    // frees it. A listener comes straight here and loses its pending requests.
    ClearRecord(*pRecord, pRecord->nState == e_SocketFree ? e_SocketFree : e_SocketRegistered);
    return 0;
}

void SocketManagerSteam::Shutdown(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return;
    uint32_t nState = pRecord->nState;
    if (nState == e_SocketConnected || nState == e_SocketCreated || nState == e_SocketListening)
    {
        // The exchange succeeds only if the state is still the one read above, so a change made
        // meanwhile by another thread is not overwritten. Unlike Close, this neither waits for
        // readers nor clears the chain.
        pRecord->nState.compare_exchange_strong(nState, e_SocketRegistered);
        pRecord->pDataAvailable->Set(); // wakes a blocked read
        pRecord->pChainConsumed->Set();
    }
}

// The address is the remote user's id as text. Nothing is sent: the record merely becomes
// connected to that user. The result is false only for a bad index, so a caller that needs to know
// whether the id was taken must look at the state.
bool SocketManagerSteam::Connect(int32_t nIndex, const char* pAddress, uint16_t)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    if (pRecord->nState != e_SocketCreated)
        return true;
    uint64_t nUser = 0;
    if (!Int64FromText(pAddress, &nUser) || nUser == 0)
    {
        LogPrintf("SocketManagerSteam: \"%s\" is not a user id\n", pAddress ? pAddress : "(none)");
        return true;
    }
    pRecord->nRemote = nUser;
    pRecord->nWritable = 1;
    pRecord->nState = e_SocketConnected;
    return true;
}

// Keeps one entry per user in a ring that starts at nRequestHead. With head 30 and 5 entries,
// slots 30, 31, 0, 1 and 2 are in use and a new user gets (30 + 5) % 32 = 3. Returns null if the
// record has never listened.
SocketManagerSteam::SRequest* SocketManagerSteam::FindOrAddRequest(SRecord& listener, uint64_t nUser)
{
    if (!listener.pRequests)
        return nullptr;
    for (uint32_t i = 0; i < listener.nRequestCount; ++i)
    {
        SRequest& request = listener.pRequests[(listener.nRequestHead + i) % kSteamPendingRequests];
        if (request.nUser == nUser)
            return &request;
    }
    if (listener.nRequestCount == kSteamPendingRequests)
    {
        // A full ring gives up its oldest request, early data included. With head 5 the head moves
        // to 6 and the count to 31, so the new entry lands in (6 + 31) % 32 = 5, the slot just
        // vacated.
        listener.nRequestHead = (listener.nRequestHead + 1) % kSteamPendingRequests;
        --listener.nRequestCount;
    }
    SRequest& request = listener.pRequests[(listener.nRequestHead + listener.nRequestCount) % kSteamPendingRequests];
    request.nUser = nUser;
    request.nUsed = 0;
    request.pLast = nullptr;
    ++listener.nRequestCount;
    listener.nReadableMirror = listener.nRequestCount;
    return &request;
}

void SocketManagerSteam::OnSessionRequest(uint64_t nUser)
{
    // A user who already has a connected stream record here is not a new connection and must not
    // be queued again.
    for (const SRecord& record : m_aRecords)
        if (record.nState == e_SocketConnected && record.nChannel == 0 && record.nRemote == nUser)
            return;
    // While the game is in a lobby only its members may open a session; a stranger's packets are let go.
    if (!MatchMaking::Room::AcceptsSessionFrom(nUser))
    {
        if (nUser != m_nLastRefused)
            LogPrintf("Session request from %llu refused: not a member of the lobby\n", static_cast<unsigned long long>(nUser));
        m_nLastRefused = nUser;
        SteamCloseP2PSessionWithUser(nUser);
        return;
    }
    // The lobby takes the sessions of its members; the listeners queue the request either way.
    MatchMaking::Room::AcceptSessionOfMember(nUser);
    for (SRecord& record : m_aRecords)
        if (record.nState == e_SocketListening)
            FindOrAddRequest(record, nUser);
}

uint32_t SocketManagerSteam::GetPendingCount(int32_t nListenIndex) const
{
    const SRecord* pRecord = Find(nListenIndex);
    return pRecord ? pRecord->nRequestCount : 0;
}

uint64_t SocketManagerSteam::GetRemote(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord ? pRecord->nRemote : 0;
}

bool SocketManagerSteam::Accept(int32_t nListenIndex, int32_t nIndex)
{
    SRecord* pListener = Find(nListenIndex);
    SRecord* pRecord = Find(nIndex);
    if (!pListener || !pRecord || pListener->nRequestCount == 0 || !pListener->pRequests)
        return false;
    // The head is the oldest request, so users are accepted in the order they were queued. The
    // slot may be reused by a later request, which is why its data is copied out below.
    SRequest& request = pListener->pRequests[pListener->nRequestHead];
    pListener->nRequestHead = (pListener->nRequestHead + 1) % kSteamPendingRequests;
    --pListener->nRequestCount;
    pRecord->nRemote = request.nUser;
    pRecord->nChannel = 0;
    pRecord->nWritable = 1;
    if (request.nUsed > 0 && m_nAcceptOffset + request.nUsed <= kSteamArenaBytes)
    {
        // The early packets move to the accept arena; their links are rebuilt for their new place.
        uint8_t* pBase = m_pAcceptArena.get() + m_nAcceptOffset;
        std::memcpy(pBase, request.aData, request.nUsed);
        m_nAcceptOffset += request.nUsed;
        SNode* pFirst = reinterpret_cast<SNode*>(pBase);
        SNode* pLast = nullptr;
        // Nodes lie back to back, so the span of each leads to the next. Payloads of 10 and 20
        // bytes span 32 and 40: the second node starts at 32, and at 72, equal to nUsed, the walk
        // ends with a null link.
        for (uint32_t nAt = 0; nAt < request.nUsed;)
        {
            SNode* pNode = reinterpret_cast<SNode*>(pBase + nAt);
            nAt += SteamNodeSpan(pNode->nLength);
            pNode->pNext = nAt < request.nUsed ? reinterpret_cast<SNode*>(pBase + nAt) : nullptr;
            pLast = pNode;
        }
        pRecord->pChain = pFirst;
        pRecord->pChainLast = pLast;
        pRecord->nOffset = 0;
        // Marks the chain as unread, which keeps Poll from rewinding the accept arena under it
        // once the record is connected.
        pRecord->pChainConsumed->Reset();
        pRecord->pDataAvailable->Set();
    }
    request.nUsed = 0;
    request.pLast = nullptr;
    pRecord->nState = e_SocketConnected;
    pListener->nReadableMirror = pListener->nRequestCount;
    return true;
}

int32_t SocketManagerSteam::Listen(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return -1;
    // The ring is allocated on the first Listen and kept for later ones; listening again starts
    // with an empty queue.
    if (!pRecord->pRequests)
        pRecord->pRequests = std::make_unique<SRequest[]>(kSteamPendingRequests);
    pRecord->nRequestCount = pRecord->nRequestHead = 0;
    pRecord->nState = e_SocketListening;
    return 0;
}

int32_t SocketManagerSteam::Receive(int32_t nIndex, void* pBuffer, uint32_t nSize)
{
    // Checked before ReceiveFrom because that call blocks on the data event, which may never be
    // set for a record that is not connected.
    const SRecord* pRecord = Find(nIndex);
    if (!pRecord || pRecord->nState != e_SocketConnected)
        return -1;
    return ReceiveFrom(nIndex, nullptr, nullptr, pBuffer, nSize);
}

// Blocks until data arrives or the socket is closed, then copies across packet boundaries as a
// byte stream. With packets of 100 and 50 bytes and a buffer of 120, the first call returns 120
// and leaves nOffset at 20 in the second packet; the next returns the remaining 30. The address
// and port outputs are not written.
int32_t SocketManagerSteam::ReceiveFrom(int32_t nIndex, uint32_t*, uint16_t*, void* pBuffer, uint32_t nSize)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return -1;
    // Counted before the wait so that Close knows a thread is in here and waits for it.
    ++pRecord->nReaders;
    pRecord->pDataAvailable->Wait();
    // Close and Shutdown set the same event to wake this thread, so the state tells data from an
    // ending.
    if (pRecord->nState != e_SocketConnected)
    {
        pRecord->pChainConsumed->Set();
        --pRecord->nReaders;
        return -1;
    }
    uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
    uint32_t nCopied = 0;
    while (nCopied < nSize && pRecord->pChain)
    {
        SNode* pNode = pRecord->pChain;
        const uint32_t nLeft = pNode->nLength - pRecord->nOffset;
        const uint32_t nCopy = nLeft < nSize - nCopied ? nLeft : nSize - nCopied;
        std::memcpy(pOut + nCopied, reinterpret_cast<uint8_t*>(pNode) + kSteamNodeBytes + pRecord->nOffset, nCopy);
        nCopied += nCopy;
        pRecord->nOffset += nCopy;
        if (pRecord->nOffset == pNode->nLength)
        {
            pRecord->pChain = pNode->pNext;
            pRecord->nOffset = 0;
        }
    }
    if (!pRecord->pChain)
    {
        pRecord->pChainLast = nullptr;
        // Data-available is reset before the chain is handed back. In the other order Poll could
        // refill the chain and set the event in between, and this reset would lose the wake-up.
        pRecord->pDataAvailable->Reset();
        pRecord->pChainConsumed->Set();
    }
    --pRecord->nReaders;
    return int32_t(nCopied);
}

// All or nothing: the result is the full length when Steam takes the packet, and 0 when it refuses
// or the record is not connected.
int32_t SocketManagerSteam::Send(int32_t nIndex, const void* pData, uint32_t nLength)
{
    const SRecord* pRecord = Find(nIndex);
    if (!pRecord || pRecord->nState != e_SocketConnected)
        return 0;
    return SteamSendP2PPacket(pRecord->nRemote, pData, nLength, e_SteamP2PReliable, pRecord->nChannel) ? int32_t(nLength) : 0;
}

int32_t SocketManagerSteam::SendDatagram(int32_t nIndex, const void* pData, uint32_t nLength)
{
    const SRecord* pRecord = Find(nIndex);
    if (!pRecord || pRecord->nState != e_SocketConnected)
        return 0;
    return SteamSendP2PPacket(pRecord->nRemote, pData, nLength, e_SteamP2PUnreliableNoDelay, pRecord->nChannel)
               ? int32_t(nLength)
               : 0;
}

bool SocketManagerSteam::IsReadable(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    // For a listener, readable means that a request is waiting for Accept; for other records it
    // means that the data event is set.
    if (pRecord->nState == e_SocketListening)
        return pRecord->nReadableMirror != 0;
    return pRecord->pDataAvailable->IsSet();
}

bool SocketManagerSteam::IsWritable(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    // The flag is set once a remote user is known; it says nothing about how much Steam has
    // queued.
    return pRecord && pRecord->nWritable;
}

uint32_t SocketManagerSteam::GetMaxMessageSize(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return 0;
    return pRecord->nChannel == 0 ? kSteamStreamMaxMessage : pRecord->nChannel == 1 ? kSteamDatagramMaxMessage : 0xFFFFFFFFu;
}

bool SocketManagerSteam::Startup()
{
    // Sockets registered before startup keep their index and owner; everything else about them is
    // reset.
    for (SRecord& record : m_aRecords)
        ClearRecord(record, record.pOwner ? e_SocketRegistered : e_SocketFree);
    return true;
}

bool SocketManagerSteam::Poll()
{
    if (!IsNetworkActive())
        return true;
    // One undrained record stops the whole poll, because all chains share the arena that is about
    // to be rewound. The packets stay with Steam until a later tick.
    for (SRecord& record : m_aRecords)
        if (record.nState == e_SocketConnected)
        {
            // A reader that still has packets holds back all input until it has drained its chain.
            if (!record.pChainConsumed->IsSet())
                return true;
            record.pChain = record.pChainLast = nullptr;
            record.nOffset = 0;
        }
    ++m_nPollCount;
    // From here on the memory behind all earlier chains is reused.
    m_nPollOffset = m_nAcceptOffset = 0;
    uint32_t nBudget = kSteamArenaBytes;
    for (uint32_t nChannel = 0; nChannel < kSteamP2PChannels; ++nChannel)
    {
        uint32_t nSize = 0;
        while (SteamIsP2PPacketAvailable(&nSize, nChannel))
        {
            if (SteamNodeSpan(nSize) > kSteamArenaBytes)
            {
                // A packet larger than the whole arena can never be taken: left at the head of its channel it
                // would hold every later packet back. It is read and dropped.
                uint8_t nByte = 0;
                uint32_t nRead = 0;
                uint64_t nSender = 0;
                SteamReadP2PPacket(&nByte, 1, &nRead, &nSender, nChannel);
                LogPrintf("SocketManagerSteam: a packet of %u bytes from %llu on channel %u dropped (larger than %u)\n",
                          nSize, static_cast<unsigned long long>(nSender), nChannel, kSteamArenaBytes);
                continue;
            }
            // No room left this tick: the packet stays queued in Steam. Only this channel stops;
            // the next one may still use what remains of the shared budget.
            if (nBudget < SteamNodeSpan(nSize))
                break;
            // The packet is read directly into the next free place of the arena, its payload 16
            // bytes in, behind the node. The place is not yet claimed.
            SNode* pNode = reinterpret_cast<SNode*>(m_pPollArena.get() + m_nPollOffset);
            uint32_t nRead = 0;
            uint64_t nSender = 0;
            if (!SteamReadP2PPacket(reinterpret_cast<uint8_t*>(pNode) + kSteamNodeBytes, nSize, &nRead, &nSender, nChannel))
                continue;
            pNode->pNext = nullptr;
            pNode->nLength = nRead;
            pNode->nReserved = 0;
            SRecord* pTarget = nullptr;
            for (SRecord& record : m_aRecords)
                if (record.nState == e_SocketConnected && record.nRemote == nSender && record.nChannel == nChannel)
                {
                    pTarget = &record;
                    break;
                }
            if (pTarget)
            {
                if (pTarget->pChainLast)
                    pTarget->pChainLast->pNext = pNode;
                else
                    pTarget->pChain = pNode;
                pTarget->pChainLast = pNode;
                // Only a packet linked into a chain uses up arena space. One that is dropped or
                // copied to a listener leaves the offset alone, and the next packet overwrites it.
                nBudget -= SteamNodeSpan(nRead);
                m_nPollOffset += SteamNodeSpan(nRead);
                continue;
            }
            if (nChannel == 1)
                continue; // no datagram record for this user: dropped
            for (SRecord& listener : m_aRecords)
            {
                if (listener.nState != e_SocketListening)
                    continue;
                SRequest* pRequest = FindOrAddRequest(listener, nSender);
                // The request stays queued even if its data does not fit. In an empty request a
                // payload of 10224 bytes spans exactly 10240 and is kept, while one of 10225 spans
                // 10248 and is not.
                if (!pRequest || pRequest->nUsed + SteamNodeSpan(nRead) > kSteamRequestBytes ||
                    pRequest->nUsed + nRead >= kSteamRequestDataLimit)
                    continue;
                SNode* pCopy = reinterpret_cast<SNode*>(pRequest->aData + pRequest->nUsed);
                std::memcpy(pCopy, pNode, kSteamNodeBytes + nRead);
                pCopy->pNext = nullptr;
                // These links point into the request's own buffer, so Accept has to rebuild them
                // after its copy.
                if (pRequest->pLast)
                    pRequest->pLast->pNext = pCopy;
                pRequest->pLast = pCopy;
                pRequest->nUsed += SteamNodeSpan(nRead);
                listener.nReadableMirror = listener.nRequestCount;
            }
        }
    }
    for (SRecord& record : m_aRecords)
        if (record.pChain && record.nState == e_SocketConnected)
        {
            // Readers are woken only after both channels are pulled, so each sees its complete
            // chain. The consumed event is reset before the wake; otherwise a quick reader could
            // drain the chain and have its Set undone here.
            record.pChainConsumed->Reset();
            record.pDataAvailable->Set();
        }
    return true;
}

uint32_t SocketManagerSteam::GetState(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    // The load gives both branches the same plain type; an unknown index reads as free.
    return pRecord ? pRecord->nState.load() : uint32_t(e_SocketFree);
}

uint32_t SocketManagerSteam::GetKind(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    // Relies on the numeric order of the states: those from created upwards have a channel that
    // means something, so a lower one reports no kind.
    return pRecord && pRecord->nState >= e_SocketCreated
               ? (pRecord->nChannel == 0 ? uint32_t(e_SocketKindStream) : uint32_t(e_SocketKindDatagram))
               : uint32_t(e_SocketKindNone);
}

} // namespace Network
