/*
 * Runs the network layer's sockets over the system's IPv4 sockets, using a fixed table of records
 * addressed by index. A record goes from free to registered, then created, then connected or
 * listening; Close takes it back to registered and UnregisterSocket to free. A handle of -1 means
 * that no system socket is held. Poll and PollOne store readiness flags in the records, and the
 * query functions read them from there. Shutdown may come from another thread, so it only marks
 * the record and ends the traffic, leaving the release of the handle to Close or UnregisterSocket.
 */
#include "net/socket/SocketManagerPC.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "platform/process/ProcessPC.h"
#include "platform/socket/SocketPC.h"

namespace Network
{

SocketManagerPC::SocketManagerPC()
{
    for (SRecord& record : m_aRecords)
        ClearRecord(record, false);
}

// Returns the concrete type, which gives access to operations outside the ISocketManager
// interface, such as SetBindAddressText.
SocketManagerPC& GetSocketManagerPCImpl()
{
    static SocketManagerPC s_Manager; // built at first use, before any socket registers
    return s_Manager;
}

ISocketManager& GetSocketManagerPC()
{
    return GetSocketManagerPCImpl();
}

// Gives null for -1 and for any index outside the table. The functions that take an index depend
// on this check, so a socket refused at registration fails quietly instead of reaching another
// record.
SocketManagerPC::SRecord* SocketManagerPC::Find(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < kSocketRecords ? &m_aRecords[nIndex] : nullptr;
}

const SocketManagerPC::SRecord* SocketManagerPC::Find(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < kSocketRecords ? &m_aRecords[nIndex] : nullptr;
}

// Resets the fields but does not close the handle, so a caller must take out and close the system
// socket first or it is lost. Keeping the owner leaves the record registered, which stops
// RegisterSocket from giving it to someone else.
void SocketManagerPC::ClearRecord(SRecord& record, bool bKeepOwner)
{
    if (!bKeepOwner)
        record.pOwner = nullptr;
    record.nState = bKeepOwner ? e_SocketRegistered : e_SocketFree;
    record.nHandle = -1;
    record.nKind = e_SocketKindNone;
    record.nLocalAddress = record.nRemoteAddress = 0;
    record.nLocalPort = record.nRemotePort = 0;
    record.nSendBuffer = record.nReceiveBuffer = record.nMaxMessage = 0;
    record.bReadable = record.bWritable = record.bError = 0;
    record.bShut = false;
    record.bOversizeLogged = false;
}

// Null or empty text means any local address, stored as 0. Text that cannot be parsed changes
// nothing and gives false. Records copy this address when they are created, so a change does not
// reach sockets that already exist.
bool SocketManagerPC::SetBindAddressText(const char* pText)
{
    if (!pText || !*pText)
    {
        m_nBindAddress = 0;
        return true;
    }
    uint32_t nAddress = 0;
    if (!PlatformSocketParseAddress(pText, &nAddress))
    {
        LogPrintf("SocketManagerPC: bind address \"%s\" is not an IPv4 address, kept %s\n", pText,
                  m_nBindAddress ? "the previous one" : "any");
        return false;
    }
    m_nBindAddress = nAddress;
    return true;
}

int32_t SocketManagerPC::RegisterSocket(ISocket* pOwner)
{
    // The first free record is taken, so indices are reused as soon as they are released. An index
    // kept after UnregisterSocket may therefore name another owner's socket.
    for (int32_t i = 0; i < kSocketRecords; ++i)
        if (m_aRecords[i].nState == e_SocketFree)
        {
            ClearRecord(m_aRecords[i], false);
            m_aRecords[i].pOwner = pOwner;
            m_aRecords[i].nState = e_SocketRegistered;
            return i;
        }
    LogPrintf("SocketManagerPC: all %d socket records are in use, a socket is refused\n", kSocketRecords);
    return -1;
}

void SocketManagerPC::UnregisterSocket(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return;
    // The system socket is released here too, so that a socket object never leaks its handle.
    PlatformSocketClose(pRecord->nHandle.exchange(-1));
    ClearRecord(*pRecord, false);
}

void SocketManagerPC::GetPeerName(int32_t nIndex, char* pHost, uint32_t nHostSize, char* pAddress, uint32_t nAddressSize)
{
    const SRecord* pRecord = Find(nIndex);
    // Both outputs are emptied before the index is checked, so a caller gets terminated strings
    // even for an unknown socket.
    if (pHost && nHostSize)
        pHost[0] = 0;
    if (pAddress && nAddressSize)
        pAddress[0] = 0;
    if (!pRecord)
        return;
    // A failed host name lookup only records the error; the numeric address is still written
    // below.
    if (pHost && nHostSize && !PlatformLookupHostName(pRecord->nRemoteAddress, pHost, nHostSize))
        m_nLastError = PlatformSocketLastError();
    if (pAddress && nAddressSize)
        PlatformSocketFormatAddress(pRecord->nRemoteAddress, pAddress, nAddressSize);
}

bool SocketManagerPC::CreateSystemSocket(SRecord& record, uint32_t nKind)
{
    // Creating again on a record that holds a socket replaces it. The exchange puts -1 in the
    // record before the old handle is closed, so a later read of the field cannot pick up a number
    // the system may already have given to another socket.
    PlatformSocketClose(record.nHandle.exchange(-1));
    const int nHandle = nKind == e_SocketKindStream ? PlatformSocketCreateStream() : PlatformSocketCreateDatagram();
    if (nHandle < 0)
    {
        m_nLastError = PlatformSocketLastError();
        LogPrintf("SocketManagerPC: the system refused a %s socket\n", nKind == e_SocketKindStream ? "stream" : "datagram");
        return false;
    }
    // The state is left to the callers, which raise it only after they have filled in addresses
    // and ports.
    record.nHandle = nHandle;
    record.nKind = nKind;
    record.bShut = false;
    record.bReadable = record.bWritable = record.bError = 0;
    PlatformSocketGetBufferSizes(nHandle, &record.nSendBuffer, &record.nReceiveBuffer);
    record.nMaxMessage = nKind == e_SocketKindStream ? 0 : kDatagramMaxMessage;
    return true;
}

bool SocketManagerPC::BindRecord(SRecord& record, uint32_t nAddress, uint16_t nPort)
{
    if (PlatformSocketBind(record.nHandle, nAddress, nPort))
        return true;
    // The error is fetched before anything else because later system calls may overwrite it.
    m_nLastError = PlatformSocketLastError();
    char aAddress[32];
    char aCause[128];
    PlatformSocketFormatAddress(nAddress, aAddress, sizeof(aAddress));
    PlatformSocketErrorText(m_nLastError, aCause, sizeof(aCause));
    LogPrintf("SocketManagerPC: a %s socket cannot bind %s:%u: %s\n",
              record.nKind == e_SocketKindStream ? "stream" : "datagram", aAddress, unsigned(nPort), aCause);
    return false;
}

bool SocketManagerPC::CreateStream(int32_t nIndex, uint16_t nPort)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord || !CreateSystemSocket(*pRecord, e_SocketKindStream))
        return false;
    // The address and port are only remembered here. Listen binds both, while ConnectNumeric uses
    // just the address, so a port conflict shows up at Listen and not at creation.
    pRecord->nLocalAddress = m_nBindAddress;
    pRecord->nLocalPort = nPort;
    pRecord->nState = e_SocketCreated;
    return true;
}

bool SocketManagerPC::CreateStreamFrom(int32_t nOther, int32_t nIndex, uint16_t nPort)
{
    const SRecord* pOther = Find(nOther);
    if (!pOther || !CreateStream(nIndex, nPort))
        return false;
    // CreateStream has already checked nIndex, so the table is accessed directly. It also stored
    // the manager's bind address, which is why the other socket's addresses are copied after it
    // and not before.
    SRecord& record = m_aRecords[nIndex];
    record.nLocalAddress = pOther->nLocalAddress;
    record.nRemoteAddress = pOther->nRemoteAddress;
    record.nLocalPort = record.nRemotePort = nPort;
    return true;
}

bool SocketManagerPC::CreateDatagram(int32_t nIndex, uint16_t nPort)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord || !CreateSystemSocket(*pRecord, e_SocketKindDatagram))
        return false;
    pRecord->nLocalAddress = m_nBindAddress;
    pRecord->nLocalPort = nPort;
    BindRecord(*pRecord, m_nBindAddress, nPort);
    pRecord->nState = e_SocketCreated;
    return true;
}

// With local and remote port both 5000 the socket binds 5001 and sends to 5000; with 5000 and 5001
// it binds 5000 unchanged. The record goes straight to connected, so a later Connect on it changes
// nothing.
bool SocketManagerPC::CreateDatagramFrom(int32_t nOther, int32_t nIndex, uint16_t nLocalPort, uint16_t nRemotePort)
{
    const SRecord* pOther = Find(nOther);
    SRecord* pRecord = Find(nIndex);
    if (!pOther || !pRecord || !CreateSystemSocket(*pRecord, e_SocketKindDatagram))
        return false;
    pRecord->nLocalAddress = pOther->nLocalAddress;
    pRecord->nRemoteAddress = pOther->nRemoteAddress;
    // Two peers of one machine would share the port otherwise: the local one is moved up by one.
    pRecord->nLocalPort = nLocalPort == nRemotePort ? uint16_t(nLocalPort + 1) : nLocalPort;
    pRecord->nRemotePort = nRemotePort;
    BindRecord(*pRecord, pRecord->nLocalAddress, pRecord->nLocalPort);
    // Fixing the destination lets several peers' datagram sockets share the local port: the system hands
    // each datagram to the socket connected to its sender.
    PlatformSocketConnectNumeric(pRecord->nHandle, pRecord->nRemoteAddress, nRemotePort);
    pRecord->nState = e_SocketConnected;
    return true;
}

bool SocketManagerPC::IsOpen(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    // Shutdown leaves the state as it was, so the bShut flag has to be tested as well as the
    // state.
    return pRecord && pRecord->nState > e_SocketRegistered && !pRecord->bShut;
}

// Releases the system socket but keeps the registration, so the same object can be created or
// accepted into again. Because of the drain below, closing a connected stream can block the
// calling thread.
int32_t SocketManagerPC::Close(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return 0;
    const int nHandle = pRecord->nHandle;
    if (pRecord->nState > e_SocketRegistered && nHandle >= 0)
    {
        // Ending only the sending side tells the peer that no more data comes while its own data
        // can still be read. Closing a TCP socket with unread input makes many systems send a
        // reset, which can destroy data the peer has not read yet.
        PlatformSocketShutdownSend(nHandle);
        if (pRecord->nKind == e_SocketKindStream && pRecord->nState == e_SocketConnected && !pRecord->bShut)
        {
            // What the peer still sends is read and dropped until it closes its side; the limit only
            // ends the wait for a peer that neither sends nor closes.
            PlatformSocketSetBlocking(nHandle, true);
            PlatformSocketSetReceiveTimeout(nHandle, kSocketCloseDrainLimitMs);
            uint8_t aScratch[kSocketCloseScratch];
            uint32_t nDropped = 0;
            int32_t nRead = 0;
            // The loop ends when the peer closes (0), on an error or timeout (negative), or at the
            // byte limit. The byte limit is needed because the timeout starts afresh with each
            // receive and would never stop a peer that keeps sending. It is tested before each
            // read, so the total can pass it by less than one scratch buffer.
            while (nDropped < kSocketCloseDrainMaxBytes &&
                   (nRead = PlatformSocketReceive(nHandle, aScratch, int(sizeof(aScratch)))) > 0)
                nDropped += uint32_t(nRead);
            if (nDropped >= kSocketCloseDrainMaxBytes)
                LogPrintf("Socket %d: the peer still sends at the close, closed after %u bytes dropped\n", nIndex,
                          nDropped);
        }
    }
    PlatformSocketClose(pRecord->nHandle.exchange(-1));
    // A free record stays free; marking it registered would take it out of use with no owner to
    // release it.
    pRecord->nState = pRecord->nState == e_SocketFree ? e_SocketFree : e_SocketRegistered;
    pRecord->nKind = e_SocketKindNone;
    pRecord->bReadable = pRecord->bWritable = pRecord->bError = 0;
    // The flag is cleared only after the state has dropped. In the other order IsOpen could
    // briefly answer true for a socket that is being closed.
    pRecord->bShut = false;
    return 0;
}

void SocketManagerPC::Shutdown(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return;
    // The flag is set before the system call so that a reader woken by the shutdown already sees
    // it; ReceiveFrom tests it to stop retrying. The handle stays in the record, because closing
    // it here could let the system reuse its number while another thread is still in a call on it.
    pRecord->bShut = true;
    PlatformSocketShutdown(pRecord->nHandle);
}

bool SocketManagerPC::ConnectNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    // Any state other than created is left alone and answered with true, so true alone does not
    // prove that a connection exists.
    if (pRecord->nState != e_SocketCreated)
        return true;
    // The destination is stored before the attempt. If connecting fails the record stays created,
    // so the call can be repeated with another address. A stream bound below uses port 0, which
    // lets the system choose the outgoing port instead of taking nLocalPort.
    pRecord->nRemoteAddress = nAddress;
    pRecord->nRemotePort = nPort;
    // A stream leaves from the bind address (datagram sockets were bound at creation).
    if (pRecord->nKind == e_SocketKindStream && pRecord->nLocalAddress != 0)
        BindRecord(*pRecord, pRecord->nLocalAddress, 0);
    if (!PlatformSocketConnectNumeric(pRecord->nHandle, nAddress, nPort))
    {
        m_nLastError = PlatformSocketLastError();
        return false;
    }
    pRecord->nState = e_SocketConnected;
    return true;
}

bool SocketManagerPC::Connect(int32_t nIndex, const char* pAddress, uint16_t nPort)
{
    const SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    // This test comes before the parsing, so a record in another state gives true even when the
    // address text is unusable.
    if (pRecord->nState != e_SocketCreated)
        return true;
    uint32_t nAddress = 0;
    if (!PlatformSocketParseAddress(pAddress, &nAddress))
    {
        LogPrintf("SocketManagerPC: \"%s\" is not an IPv4 address\n", pAddress ? pAddress : "(none)");
        return false;
    }
    return ConnectNumeric(nIndex, nAddress, nPort);
}

// Makes no system connect: the destination is only recorded and the state raised, after which
// SendDatagram can use it. It acts only on a created record, so a second call does not move the
// destination. The answer is true whether or not anything changed.
bool SocketManagerPC::SetRemoteNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort)
{
    SRecord* pRecord = Find(nIndex);
    if (pRecord && pRecord->nState == e_SocketCreated)
    {
        pRecord->nRemoteAddress = nAddress;
        pRecord->nRemotePort = nPort;
        pRecord->nState = e_SocketConnected;
    }
    return true;
}

bool SocketManagerPC::SetRemote(int32_t nIndex, const char* pAddress, uint16_t nPort)
{
    uint32_t nAddress = 0;
    if (!PlatformSocketParseAddress(pAddress, &nAddress))
    {
        LogPrintf("SocketManagerPC: \"%s\" is not an IPv4 address\n", pAddress ? pAddress : "(none)");
        return true;
    }
    return SetRemoteNumeric(nIndex, nAddress, nPort);
}

bool SocketManagerPC::Accept(int32_t nListenIndex, int32_t nIndex)
{
    SRecord* pListen = Find(nListenIndex);
    SRecord* pRecord = Find(nIndex);
    if (!pListen || !pRecord || pListen->nState != e_SocketListening)
        return false;
    uint32_t nAddress = 0;
    uint16_t nPort = 0;
    const int nHandle = PlatformSocketAcceptFrom(pListen->nHandle, &nAddress, &nPort);
    if (nHandle < 0)
    {
        m_nLastError = PlatformSocketLastError();
        return false;
    }
    // The target's old socket is closed only once a new connection is in hand, so a call that
    // finds nothing pending leaves the target untouched.
    PlatformSocketClose(pRecord->nHandle.exchange(-1));
    pRecord->nLocalAddress = pListen->nLocalAddress;
    pRecord->nLocalPort = pListen->nLocalPort;
    pRecord->nRemoteAddress = nAddress;
    pRecord->nRemotePort = nPort;
    pRecord->nKind = e_SocketKindStream;
    pRecord->nMaxMessage = 0;
    PlatformSocketGetBufferSizes(nHandle, &pRecord->nSendBuffer, &pRecord->nReceiveBuffer);
    // The listening socket is non-blocking, and on some systems an accepted socket inherits that.
    // Setting the mode explicitly gives the same blocking reads everywhere.
    PlatformSocketSetBlocking(nHandle, true);
    pRecord->bShut = false;
    pRecord->bReadable = pRecord->bWritable = pRecord->bError = 0;
    // The handle is stored before the state, so a thread that sees the record as connected also
    // finds its new handle.
    pRecord->nHandle = nHandle;
    pRecord->nState = e_SocketConnected;
    return true;
}

int32_t SocketManagerPC::Listen(int32_t nIndex)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord || pRecord->nHandle < 0)
        return -1;
    // Non-blocking mode lets Accept return at once when no connection is pending, instead of
    // holding up the main thread.
    PlatformSocketSetBlocking(pRecord->nHandle, false);
    // A socket whose bind was refused never listens: the system would give it a port of its own choosing.
    if (!BindRecord(*pRecord, pRecord->nLocalAddress, pRecord->nLocalPort))
        return -1;
    const int32_t nResult = PlatformSocketListenBound(pRecord->nHandle);
    if (nResult != 0)
        m_nLastError = PlatformSocketLastError();
    pRecord->nState = e_SocketListening;
    return nResult;
}

int32_t SocketManagerPC::Receive(int32_t nIndex, void* pBuffer, uint32_t nSize)
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord ? PlatformSocketReceive(pRecord->nHandle, pBuffer, int(nSize)) : -1;
}

int32_t SocketManagerPC::Send(int32_t nIndex, const void* pData, uint32_t nLength)
{
    const SRecord* pRecord = Find(nIndex);
    // The result is the system's count, which for a stream may be less than nLength;
    // Socket::WriteAll repeats the call for the rest.
    return pRecord ? PlatformSocketSend(pRecord->nHandle, pData, int(nLength)) : -1;
}

int32_t SocketManagerPC::ReceiveFrom(int32_t nIndex, uint32_t* pAddress, uint16_t* pPort, void* pBuffer, uint32_t nSize)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return -1;
    // Each pass reads one datagram. The loop goes on after an oversized one or a passing reset, so
    // the caller sees only a whole datagram or a final result.
    for (;;)
    {
        uint32_t nAddress = 0;
        uint16_t nPort = 0;
        bool bTruncated = false;
        const int nResult = PlatformSocketReceiveFrom(pRecord->nHandle, pBuffer, int(nSize), &nAddress, &nPort, &bTruncated);
        // The exchange returns the previous value, so only the first oversized datagram is logged.
        // Close and a new creation do not reset the flag; clearing the record does.
        if (bTruncated)
        {
            // An oversized datagram is dropped whole; the next one is read.
            if (!pRecord->bOversizeLogged.exchange(true))
                LogPrintf("SocketManagerPC: datagram larger than %u bytes on socket %d dropped\n", nSize, nIndex);
            continue;
        }
        if (nResult < 0)
        {
            const int nError = PlatformSocketLastError();
            // On Windows a datagram socket reports a reset when an earlier send reached a closed
            // port, which says nothing about the next datagram, so the read is repeated. The shut
            // flag and the handle are tested so that the retries end once the socket is shut down
            // or released. The sleep of 0 yields the processor between tries.
            if (PlatformSocketErrorIsReset(nError) && !pRecord->bShut && pRecord->nHandle >= 0)
            {
                PlatformSleep(0);
                continue;
            }
            // An interrupted wait is reported as 0 rather than as an error. An empty datagram
            // gives 0 too, so the count alone cannot tell them apart.
            if (PlatformSocketErrorIsInterrupted(nError))
                return 0;
            return nResult;
        }
        // The sender's address and port are written only for a delivered datagram; on the other
        // returns the caller's variables keep their old values. Either pointer may be null, as
        // ReceiveDatagram uses it.
        if (pAddress)
            *pAddress = nAddress;
        if (pPort)
            *pPort = nPort;
        return nResult;
    }
}

int32_t SocketManagerPC::ReceiveDatagram(int32_t nIndex, void* pBuffer, uint32_t nSize)
{
    return ReceiveFrom(nIndex, nullptr, nullptr, pBuffer, nSize);
}

int32_t SocketManagerPC::SendToNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort, const void* pData, uint32_t nLength)
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord ? PlatformSocketSendTo(pRecord->nHandle, nAddress, nPort, pData, int(nLength)) : -1;
}

int32_t SocketManagerPC::SendTo(int32_t nIndex, const char* pAddress, uint16_t nPort, const void* pData, uint32_t nLength)
{
    uint32_t nAddress = 0;
    // The text is parsed on each call, and unusable text gives -1 without a log line or a stored
    // error.
    if (!PlatformSocketParseAddress(pAddress, &nAddress))
        return -1;
    return SendToNumeric(nIndex, nAddress, nPort, pData, nLength);
}

int32_t SocketManagerPC::SendDatagram(int32_t nIndex, const void* pData, uint32_t nLength)
{
    const SRecord* pRecord = Find(nIndex);
    // The destination comes from the record on each send, so this also works after
    // SetRemoteNumeric, where the system socket itself has no fixed peer.
    return pRecord ? SendToNumeric(nIndex, pRecord->nRemoteAddress, pRecord->nRemotePort, pData, nLength) : -1;
}

bool SocketManagerPC::IsReadable(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord && pRecord->bReadable;
}

bool SocketManagerPC::IsWritable(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord && pRecord->bWritable;
}

bool SocketManagerPC::HasError(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord && pRecord->bError;
}

uint32_t SocketManagerPC::GetMaxMessageSize(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord ? pRecord->nMaxMessage : 0;
}

bool SocketManagerPC::GetHostName(char* pBuffer, uint32_t nSize)
{
    if (PlatformGetHostName(pBuffer, nSize))
        return true;
    m_nLastError = PlatformSocketLastError();
    return false;
}

int32_t SocketManagerPC::GetLocalAddresses(char** ppBuffers, int32_t nCount, uint32_t nSize)
{
    char aHost[256] = {};
    if (!GetHostName(aHost, sizeof(aHost)))
        return 0;
    constexpr uint32_t kMaxAddresses = 32;
    uint32_t aAddresses[kMaxAddresses] = {};
    const int nFound = PlatformLookupAddresses(aHost, aAddresses, kMaxAddresses);
    if (nFound < 0)
    {
        m_nLastError = PlatformSocketLastError();
        return 0;
    }
    // Writes at most nCount texts but returns the number found: with nCount 2 and 5 addresses, two
    // buffers are filled and 5 is returned. Callers must not read that many buffers without
    // comparing it with nCount. Null buffers are skipped and their address is not moved to the
    // next one.
    for (int32_t i = 0; i < nCount && i < nFound && uint32_t(i) < kMaxAddresses; ++i)
        if (ppBuffers && ppBuffers[i] && nSize)
            PlatformSocketFormatAddress(aAddresses[i], ppBuffers[i], nSize);
    return nFound;
}

bool SocketManagerPC::Startup()
{
    m_nLastError = 0;
    for (SRecord& record : m_aRecords)
    {
        // Sockets alive across a restart keep their registration; their system sockets go.
        PlatformSocketClose(record.nHandle.exchange(-1));
        // A record with an owner returns to registered under the same index, so the index held by
        // its socket object stays valid. The object has to create or accept its connection again.
        ClearRecord(record, record.pOwner != nullptr);
    }
    return true;
}

bool SocketManagerPC::Poll()
{
    int aHandles[kSocketRecords];
    int32_t aIndices[kSocketRecords];
    uint32_t nCount = 0;
    for (int32_t i = 0; i < kSocketRecords; ++i)
    {
        const uint32_t nState = m_aRecords[i].nState;
        const int nHandle = m_aRecords[i].nHandle;
        // Sockets that are merely created are left out, including bound datagram sockets without a
        // destination. PollOne has no such state test and can be used for those.
        if ((nState != e_SocketConnected && nState != e_SocketListening) || nHandle < 0)
            continue;
        bool bSeen = false;
        // A handle held by several records is polled once. If records 3 and 7 both hold handle 12,
        // the list has one entry for 12 and the second pass gives its flags to both.
        for (uint32_t k = 0; k < nCount; ++k)
            bSeen = bSeen || aHandles[k] == nHandle;
        if (bSeen)
            continue;
        aHandles[nCount] = nHandle;
        aIndices[nCount] = i;
        ++nCount;
    }
    uint8_t aReadable[kSocketRecords] = {}, aWritable[kSocketRecords] = {}, aError[kSocketRecords] = {};
    PlatformSocketPollMany(aHandles, nCount, aReadable, aWritable, aError);
    m_nLastPollCount = nCount;
    // Results are matched by handle and not by position, since skipped records make the two orders
    // differ. A record whose handle changed after the first pass and matches no entry keeps its
    // earlier flags.
    for (int32_t i = 0; i < kSocketRecords; ++i)
    {
        SRecord& record = m_aRecords[i];
        const uint32_t nState = record.nState;
        if (nState != e_SocketConnected && nState != e_SocketListening)
            continue;
        for (uint32_t k = 0; k < nCount; ++k)
            if (aHandles[k] == record.nHandle)
            {
                record.bReadable = aReadable[k];
                record.bWritable = aWritable[k];
                record.bError = aError[k];
            }
    }
    (void)aIndices;
    return true;
}

// Only stores the address; it takes effect when Listen or a stream's ConnectNumeric binds. Text
// that cannot be parsed gives false and leaves the stored address as it was.
bool SocketManagerPC::SetLocalAddress(int32_t nIndex, const char* pAddress)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord)
        return false;
    if (!pAddress)
    {
        pRecord->nLocalAddress = m_nBindAddress;
        return true;
    }
    uint32_t nAddress = 0;
    if (!PlatformSocketParseAddress(pAddress, &nAddress))
        return false;
    pRecord->nLocalAddress = nAddress;
    return true;
}

uint16_t SocketManagerPC::GetLocalPort(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    // The system is asked instead of nLocalPort, because a socket bound to port 0 gets its real
    // port from the system.
    return pRecord ? PlatformSocketGetLocalPort(pRecord->nHandle) : 0;
}

bool SocketManagerPC::PollOne(int32_t nIndex, int32_t nTimeoutMs)
{
    SRecord* pRecord = Find(nIndex);
    if (!pRecord || pRecord->nHandle < 0)
        return false;
    // The flags are collected in locals first, so a failed poll leaves the record's earlier flags
    // unchanged.
    bool bReadable = false, bWritable = false, bError = false;
    if (!PlatformSocketPoll(pRecord->nHandle, nTimeoutMs, &bReadable, &bWritable, &bError))
        return false;
    pRecord->bReadable = bReadable;
    pRecord->bWritable = bWritable;
    pRecord->bError = bError;
    return true;
}

uint32_t SocketManagerPC::GetState(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    // An unknown index reads as free, so the state test in Socket::Listen fails for it without a
    // separate check.
    return pRecord ? pRecord->nState.load() : uint32_t(e_SocketFree);
}

uint32_t SocketManagerPC::GetKind(int32_t nIndex) const
{
    const SRecord* pRecord = Find(nIndex);
    return pRecord ? pRecord->nKind : uint32_t(e_SocketKindNone);
}

} // namespace Network
