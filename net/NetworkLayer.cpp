/*
 * Holds the network layer's state in memory: the free functions count calls and keep their
 * arguments in one record, while the connection object tracks ports, address and state. Both meet
 * in NetworkUpdate, which makes the host record available once the connection has been
 * initialised, and GetHostRecord reads that flag. The connection has its own Update, which ends
 * joins and connects. ResetNetworkLayerRecord puts all of it back to the start.
 */
#include "net/NetworkLayer.h"

#include "engine/foundation/BoundedString.h"
#include "engine/foundation/Log.h"
#include "platform/CallTrace.h"

#include <cstring>

namespace
{
constexpr int32_t kConnectionPeers = 31;

SNetworkLayerRecord s_record; // main thread
Network::SHostRecord s_hostRecord; // main thread
} // namespace

void NetworkInit(int32_t nMaxPeers)
{
    TraceCall("NetworkInit");
    ++s_record.nInitCalls;
    s_record.nMaxPeers = nMaxPeers;
}

void NetworkUpdate(int32_t, int32_t, float)
{
    TraceCall("NetworkUpdate");
    ++s_record.nUpdateCalls;
    // The local peer hosts its own session until it joins another: the host record appears at the
    // first step after the connection is bound.
    if (Network::GetLocalConnection().m_nInitCalls > 0 && !s_record.bWithholdHostRecord)
        s_record.bHostRecord = true;
}

void NetworkShutdown()
{
    TraceCall("NetworkShutdown");
    ++s_record.nShutdownCalls;
}

void SelectSocketManager(int32_t nKind)
{
    TraceCall("SelectSocketManager");
    s_record.nSocketManager = nKind;
}

void SetInviteLobby(uint64_t nLobbyId, int32_t nFlag)
{
    TraceCall("SetInviteLobby");
    ++s_record.nInviteCalls;
    s_record.nInviteLobby = nLobbyId;
    s_record.nInviteFlag = nFlag;
}

void NetworkSetStartValues(int32_t nBufferBytes, float fTime)
{
    TraceCall("NetworkSetStartValues");
    s_record.nStartBufferBytes = nBufferBytes;
    s_record.fStartTime = fTime;
}

void NetworkRaiseFrameFlag()
{
    ++s_record.nFrameFlagRaises;
}

const SNetworkLayerRecord& GetNetworkLayerRecord()
{
    return s_record;
}

// Assigns new values to the existing objects instead of replacing them, so references to the
// connection and sessions stay valid. The connection's init count starts over too, so the host
// record stays away until Init and then NetworkUpdate have run again.
void ResetNetworkLayerRecord()
{
    s_record = SNetworkLayerRecord{};
    s_hostRecord = Network::SHostRecord{};
    Network::GetLocalConnection() = Network::CWDM2Connection(kConnectionPeers);
    Network::CNetworkSessions::Get() = Network::CNetworkSessions{};
}

void WithholdNetworkHostRecord(bool bWithhold)
{
    s_record.bWithholdHostRecord = bWithhold;
    // Withholding takes the record away at once. Lifting it does not bring the record back by
    // itself; the next NetworkUpdate does, if the connection is initialised.
    if (bWithhold)
        s_record.bHostRecord = false;
}

namespace Network
{

CWDM2Connection::CWDM2Connection(int32_t nMaxPeers) : m_nMaxPeers(nMaxPeers)
{
}

void CWDM2Connection::Init(uint64_t nSteamId, uint8_t nLocalPeer)
{
    TraceCall("CWDM2Connection::Init");
    // NetworkUpdate tests this count, so it must be above 0 before a host record can appear.
    ++m_nInitCalls;
    m_nSteamId = nSteamId;
    m_nLocalPeer = nLocalPeer;
}

void CWDM2Connection::SetMaxPlayers(int32_t nPlayers)
{
    TraceCall("CWDM2Connection::SetMaxPlayers");
    m_nMaxPlayers = nPlayers;
}

void CWDM2Connection::InitForHosting()
{
    TraceCall("CWDM2Connection::InitForHosting");
    m_nState = e_StateHosting;
}

void CWDM2Connection::InitForJoining()
{
    TraceCall("CWDM2Connection::InitForJoining");
    m_nState = e_StateJoining;
}

bool CWDM2Connection::Listen(uint16_t nGamePort, uint16_t nVoicePort)
{
    TraceCall("BaseConnection::Listen");
    // Both ports are checked before either is stored, so a refused call leaves the earlier pair
    // intact.
    if (nGamePort == 0 || nVoicePort == 0)
    {
        LogPrintf("Listen refused: port 0\n");
        return false;
    }
    m_aListenPorts[0] = nGamePort;
    m_aListenPorts[1] = nVoicePort;
    return true;
}

bool CWDM2Connection::Connect(const char* pAddress, uint16_t nGamePort, uint16_t nVoicePort, uint16_t nQueryPort)
{
    TraceCall("BaseConnection::Connect");
    if (!pAddress || !pAddress[0] || std::strlen(pAddress) > static_cast<size_t>(kMaxAddress))
    {
        LogPrintf("Connect refused: no usable host address\n");
        // A refused address also ends whatever state the connection was in, hosting included. The
        // address and ports of an earlier connect stay as they were.
        m_nState = e_StateIdle;
        return false;
    }
    StringCopyBounded(m_sConnectAddress, sizeof(m_sConnectAddress), pAddress);
    m_aConnectPorts[0] = nGamePort;
    m_aConnectPorts[1] = nVoicePort;
    m_aConnectPorts[2] = nQueryPort;
    // Connecting lasts only until the next Update of this connection, which sets it back to idle.
    m_nState = e_StateConnecting;
    return true;
}

void CWDM2Connection::Update()
{
    ++m_nUpdateCalls;
    // No peer ever answers here: a join or connect in progress ends.
    if (m_nState == e_StateJoining || m_nState == e_StateConnecting)
        m_nState = e_StateIdle;
}

CWDM2Connection& GetLocalConnection()
{
    static CWDM2Connection s_connection(kConnectionPeers); // main thread
    return s_connection;
}

const SHostRecord* CNetworkSessions::GetHostRecord() const
{
    // The pointer is null until the flag is set. It refers to a static object, so one kept by a
    // caller stays valid after the record is withheld; fetch it again to learn whether a host is
    // present.
    return s_record.bHostRecord ? &s_hostRecord : nullptr;
}

void CNetworkSessions::ResetLocalPlayer()
{
    TraceCall("CNetworkSessions::ResetLocalPlayer");
    ++m_nResetLocalPlayerCalls;
}

CNetworkSessions& CNetworkSessions::Get()
{
    static CNetworkSessions s_sessions; // main thread
    return s_sessions;
}

} // namespace Network
