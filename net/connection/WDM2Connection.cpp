/*
 * Turns raw peer links into numbered players and keeps them alive. A link passes FirstConnection,
 * its answer and Connect; the host then replies with Init, the newcomer with Ready, and NewClient
 * tells the players already ready to link to the newcomer too. A send stores its message number in
 * m_nOutgoing and goes through m_Object. Identities and links are indexed by slot, the used flags
 * and the staleness table by owner id, and a slot's identity joins the two. OnUpdate drives
 * resends, keep-alives, timeouts and the final e_Ok.
 */
#include "net/connection/WDM2Connection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"
#include "net/lobby/FriendHelper.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/RoomEvents.h"
#include "net/lobby/MatchMaking.h"
#include "net/socket/NetworkBuffer.h"
#include "net/session/NetworkCampParams.h"
#include "net/object/NetworkOwnerEvent.h"
#include "net/session/NetworkRights.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/NetworkState.h"
#include "net/socket/SocketManager.h"
#include "net/lobby/SteamIds.h"

namespace Network
{
namespace
{
CWDM2Connection::StartMenuErrorHandler s_pStartMenuError = nullptr; // main thread
CWDM2Connection::HostRoleQuery s_pIsHost = nullptr;
CWDM2Connection::HostOwnerQuery s_pHostOwner = nullptr;
CWDM2Connection* s_pLive = nullptr;      // the connection the static lookups read: the last one built ...
CWDM2Connection* s_pSingleton = nullptr; // ... or, when none is, the process's own
const CWDM2Connection* LiveConnection()
{
    return s_pLive ? s_pLive : s_pSingleton;
}

// ResultName indexes this table by the result's number, so its order must follow the enumerators.
constexpr const char* kResultNames[] = {"e_None",    "e_ConnectingHost", "e_ConnectingPeers", "e_Ok",     "e_Timeout",
                                        "e_Kick",    "e_Version",        "e_Full",            "e_Rights", "e_Invalid"};
// ReadKick and WriteKick index this by the reason's number after bounding it to 0..4; a new reason
// needs a name here and a wider bound there.
constexpr const char* kKickNames[] = {"e_Full", "e_Version", "e_Kick", "e_Rights", "e_Invalid"};

// This clock can jump: ReadInit sets it to the host's time and AdjustClock keeps correcting it. A
// stamp taken before such a change does not compare with a later one.
float Now()
{
    return GetNetworkTime();
}

// Owner ids index fixed tables and also arrive over the network, so they pass this test before
// they are used as an index.
bool ValidOwner(uint8_t nOwner)
{
    return nOwner < kMaxOwners;
}

// The list is built on the first call, so AddConnectionObject works even during static
// initialisation. It holds plain pointers and does not own them: an added object must outlive
// every later ClearOwnState.
std::vector<NetworkObject*>& ConnectionObjects()
{
    static std::vector<NetworkObject*> s_Objects; // main thread
    return s_Objects;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Round trips

void RoundTripFilter(SPeerLink& link, float fSample)
{
    // The filtered fCloseMean, not the single sample, is what arms a link and corrects the clock
    // in ReadKeepAliveAnswer.
    PushFilteredHistory(&link.roundTrips, fSample);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Life


bool& CWDM2Connection::KeepAliveSwitch()
{
    // Switched off, UpdateStalenessRow returns early and the local row keeps its last values,
    // which CheckKeepAlive goes on testing.
    static bool s_bOn = true;
    return s_bOn;
}

// WriteConnect sends this number and ReadConnect compares it; a peer with a different one is
// kicked with e_Version. It is a reference, so a change applies to the next Connect.
int32_t& CWDM2Connection::NetworkVersion()
{
    static int32_t s_nVersion = kProtocolVersion;
    return s_nVersion;
}

// There is one owner id per peer slot plus one for the local player, up to kMaxOwners. Keep-alive
// rows are written and read with this capacity as their length, so the peers of one session must
// be built with equal capacities.
CWDM2Connection::CWDM2Connection(uint32_t nPeerSlots)
    : BaseConnection(std::min(nPeerSlots, kSlotLimit)), m_Object(*this),
      m_nOwnerCapacity(std::min<uint32_t>(GetSlotCount() + 1, kMaxOwners))
{
    // Live connections form a chain through m_pPreviousLive with the newest at its head; the
    // destructor unlinks from any position.
    m_pPreviousLive = s_pLive;
    s_pLive = this;
    // Built on first use, maybe in the middle of a run: the process-wide values (local peer id,
    // replication, session tables) are left as they are until the first Reset.
    ClearOwnState();
    // The connection hears every owner event, its peers' and its own.
    CNetworkOwnerEvent::Get().AddListener(&m_OwnerEvents);
}

CWDM2Connection::~CWDM2Connection()
{
    // The listener is a member, so it has to be taken off the event's list before it is destroyed.
    CNetworkOwnerEvent::Get().RemoveListener(&m_OwnerEvents);
    // Connections may end in any order: this one leaves the chain of live connections wherever it stands,
    // so that no later one goes back to it.
    if (s_pLive == this)
        s_pLive = m_pPreviousLive;
    for (CWDM2Connection* p = s_pLive; p; p = p->m_pPreviousLive)
        if (p->m_pPreviousLive == this)
        {
            p->m_pPreviousLive = m_pPreviousLive;
            break;
        }
}

CWDM2Connection* CWDM2Connection::GetLive()
{
    return s_pLive ? s_pLive : s_pSingleton;
}

void CWDM2Connection::SetStartMenuErrorHandler(StartMenuErrorHandler pHandler)
{
    s_pStartMenuError = pHandler;
}

void CWDM2Connection::SetHostRoleQueries(HostRoleQuery pIsHost, HostOwnerQuery pHostOwner)
{
    s_pIsHost = pIsHost;
    s_pHostOwner = pHostOwner;
}

bool CWDM2Connection::LocalIsHost() const
{
    if (s_pIsHost)
        return s_pIsHost();
    // A host that nobody has linked to yet still has peer id kPeerNone, so that value has to count
    // as host as well.
    const uint8_t nLocal = GetLocalPeerId();
    return nLocal == kPeerHost || nLocal == kPeerUnassigned || nLocal == kPeerNone;
}

uint8_t CWDM2Connection::HostOwner() const
{
    return s_pHostOwner ? s_pHostOwner() : kPeerHost;
}

// Sending needs the object in the table, so Update and both send functions call this first.
void CWDM2Connection::EnsureRegistered()
{
    // A reset of the object table forgets every slot: the protocol's object enters it again.
    if (!m_Object.IsRegistered() || GetSlotObject(m_Object.GetSlot()) != &m_Object)
        m_Object.Reattach(kOwnerNone);
}

// Ends with the local peer id at kPeerNone, so a caller that wants another id has to set it
// afterwards, as InitForJoining does. The local identity, the player limit and the bound flag are
// not touched here.
void CWDM2Connection::Reset(bool bResetSessions)
{
    if (bResetSessions)
    {
        CNetworkSessions& sessions = CNetworkSessions::Get();
        // The assignment below would put the counter back to its initial value, so it is carried
        // across.
        const int nResetCalls = sessions.m_nResetLocalPlayerCalls;
        sessions = CNetworkSessions{};
        sessions.m_nResetLocalPlayerCalls = nResetCalls;
    }
    CNetworkCampParams::Get().Reset();
    ClearOwnState();
    LogPrintf("NbOwner=0 (Reset)\n");
    ResetReplication();
    SetLocalPeerId(kPeerNone);
}

// The part of a reset that the constructor can share: it attaches the network objects again
// without an owner and empties the slots and owner tables, but leaves the local peer id and the
// replication state alone.
void CWDM2Connection::ClearOwnState()
{
    EnsureRegistered();
    m_Object.Register(kOwnerNone);
    // The network singletons the connection registers: the camp settings and the owner event.
    CNetworkCampParams& campParams = CNetworkCampParams::Get();
    campParams.Reattach(kOwnerNone);
    campParams.SetOwner(kOwnerNone);
    // The owner event: any peer may raise it.
    CNetworkOwnerEvent& ownerEvent = CNetworkOwnerEvent::Get();
    ownerEvent.Reattach(kOwnerNone);
    ownerEvent.SetOwner(kOwnerNone);
    // Objects handed to AddConnectionObject are attached here, so one added after construction
    // waits for the next reset.
    for (NetworkObject* pObject : ConnectionObjects())
    {
        pObject->Reattach(kOwnerNone);
        pObject->SetOwner(kOwnerNone);
    }
    CNetworkRights& rights = CNetworkRights::Get();
    rights.Reattach(kOwnerNone);
    rights.SetOwner(kOwnerNone);
    CNetworkSessions::RegisterNetworkObject();
    std::fill(std::begin(m_abOwnerUsed), std::end(m_abOwnerUsed), false);
    for (uint32_t i = 0; i < kSlotLimit; ++i)
    {
        ResetPeerLink(i);
        m_aIdentities[i] = SPeerIdentity{};
    }
    m_nOwnerCount = 0;
    m_nReadyMask = 0;
    m_nResult = e_None;
    m_fKeepAliveAccumulator = 0.0f;
    m_fConnectingTimer = 0.0;
    m_ePendingKick = EKickReason::e_Invalid;
    m_nLastReadySlot = -1;
    // 255 means that no slot is known as the link to the host.
    m_nHostLinkSlot = 255;
    m_nOutgoing = e_MsgNone;
    // In the staleness table -1 means no measurement, 0 means heard in time, and a value above 0
    // is the number of seconds past the allowed silence. CheckKeepAlive depends on the difference
    // between -1 and 0.
    for (auto& row : m_aafStale)
        std::fill(std::begin(row), std::end(row), -1.0f);
}

void CWDM2Connection::Init(uint64_t nSteamId, uint8_t nLocalPeer)
{
    TraceCall("CWDM2Connection::Init");
    SetLocalIdentity(0, nSteamId, nLocalPeer);
}

void CWDM2Connection::Release()
{
    // The links are closed while the slots still carry their identities; Reset then wipes those.
    // The fields below are outside Reset and are put back by hand.
    Close();
    Reset(true);
    m_Local = SPeerIdentity{};
    m_nMaxPlayers = 8;
    m_nExpectedOwners = 0;
    m_bBound = false;
}

void CWDM2Connection::SetMaxPlayers(uint32_t nPlayers)
{
    TraceCall("CWDM2Connection::SetMaxPlayers");
    m_nMaxPlayers = nPlayers;
}

bool CWDM2Connection::Listen(uint16_t nGamePort, uint16_t nVoicePort)
{
    TraceCall("BaseConnection::Listen");
    // A repeated call reports success and keeps the ports already in use; the new port numbers are
    // not looked at.
    if (IsListening())
        return true;
    return BaseConnection::Listen(nGamePort, nVoicePort);
}

void CWDM2Connection::Update()
{
    TraceCall("CWDM2Connection::Update");
    EnsureRegistered();
    BaseConnection::Update();
}

void CWDM2Connection::LevelStep()
{
    TraceCall("CWDM2Connection::LevelStep");
    RestartReplication();
}

// The reset comes first because it frees all owner ids. nOwner is only stored, not marked as used;
// a real id has to be taken through GetNewOwnerID or ReserveOwnerID.
void CWDM2Connection::SetLocalIdentity(int32_t nWebId, uint64_t nSteamId, uint8_t nOwner)
{
    Reset(true);
    m_bBound = true;
    m_Local = SPeerIdentity{};
    m_Local.nWebId = nWebId;
    m_Local.nSteamId = nSteamId;
    m_Local.nOwner = nOwner;
}

void CWDM2Connection::InitForHosting(int32_t nWebId, uint64_t nSteamId)
{
    TraceCall("CWDM2Connection::InitForHosting");
    SetLocalIdentity(nWebId, nSteamId, kOwnerAsking);
    LogPrintf("InitForHosting GetNewOwnerID()\n");
    // Every id is free right after the reset, so the host gets 0 and the owner count starts at 1.
    const uint8_t nOwner = GetNewOwnerID();
    m_Local.nOwner = nOwner;
    // The host plays offline (peer id 255) until a peer links to it: the game's session layer does not
    // play a networked host alone yet. The first link makes the host's owner id the local peer id.
    m_nResult = e_Ok;
}

// Starts the join in e_ConnectingHost, which sets CheckTimeout running. The peer id is set after
// SetLocalIdentity, whose reset would overwrite it.
void CWDM2Connection::InitForJoining(int32_t nWebId, uint64_t nSteamId)
{
    TraceCall("CWDM2Connection::InitForJoining");
    SetLocalIdentity(nWebId, nSteamId, kOwnerAsking);
    SetLocalPeerId(kPeerUnassigned);
    // A placeholder until the host's Init brings the real count.
    m_nExpectedOwners = m_nMaxPlayers;
    m_nResult = e_ConnectingHost;
}

bool CWDM2Connection::Connect(const char* pAddress, uint16_t nGamePort, uint16_t nVoicePort, uint16_t nQueryPort)
{
    TraceCall("BaseConnection::Connect");
    const size_t nLength = pAddress ? std::strlen(pAddress) : 0;
    // The text must leave room for its terminating zero, hence the upper limit of kMaxAddress - 1
    // characters.
    if (nLength == 0 || nLength >= size_t(kMaxAddress))
    {
        LogPrintf("CWDM2Connection: a host address of %zu characters cannot be used (1 to %d)\n", nLength, kMaxAddress - 1);
        return false;
    }
    SAddress address;
    address.SetText(pAddress);
    // The base class reports only success, not the slot it took. The first inactive slot is
    // therefore noted before the call, and m_nHostLinkSlot relies on the base class choosing that
    // same one.
    uint32_t nFree = 255;
    for (uint32_t i = 0; i < GetSlotCount() && nFree == 255; ++i)
        if (!IsPeerActive(i))
            nFree = i;
    if (!BaseConnection::Connect(address, nGamePort, nVoicePort, nQueryPort))
    {
        LogPrintf("CWDM2Connection: no free peer slot to reach %s\n", pAddress);
        return false;
    }
    if (m_nResult == e_ConnectingHost)
        m_nHostLinkSlot = nFree;
    return true;
}

// Id 0 stands for no Steam user: the search is skipped and the result is -1.
int32_t CWDM2Connection::SlotOfSteamId(uint64_t nSteamId) const
{
    for (uint32_t i = 0; i < GetSlotCount() && nSteamId != 0; ++i)
        if (m_aIdentities[i].nSteamId == nSteamId)
            return int32_t(i);
    return -1;
}

// The decimal Steam id serves as the address text. A failure is only logged, so callers do not
// learn of it.
void CWDM2Connection::ConnectToSteamId(uint64_t nSteamId)
{
    SAddress address;
    char sText[32];
    UInt64ToString(sText, sizeof(sText), nSteamId);
    address.SetText(sText);
    if (!BaseConnection::Connect(address, kProtocolStreamPort, kProtocolDatagramPort, kProtocolDatagramRemote))
        LogPrintf("CWDM2Connection: no free peer slot to reach %s\n", sText);
}

void CWDM2Connection::RestartReplication()
{
    ResetReplication();
    SetNetworkState(1, 1);
}

const char* CWDM2Connection::ResultName(uint32_t nResult)
{
    return nResult < std::size(kResultNames) ? kResultNames[nResult] : "?";
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Owner ids and lookups

int32_t CWDM2Connection::CountReadyPlayers() const
{
    // The count starts with the local player: two ready links give 3.
    int32_t n = 1;
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
        if (m_aLinks[i].bReady) // a link is ready only while its slot is live
            ++n;
    return n;
}

// Hands out the lowest free id: with 0 and 2 in use it returns 1. When none is left it returns
// kOwnerAsking, so callers that index with the result test it with ValidOwner first.
uint8_t CWDM2Connection::GetNewOwnerID()
{
    for (uint32_t i = 0; i < m_nOwnerCapacity; ++i)
        if (!m_abOwnerUsed[i])
        {
            m_abOwnerUsed[i] = true;
            ++m_nOwnerCount;
            LogPrintf("++NbOwner (GetNewOwnerID %u) new: %u\n", i, m_nOwnerCount);
            return uint8_t(i);
        }
    LogPrintf("%.3f GetNewOwnerID, no free owner\n", Now());
    return kOwnerAsking;
}

void CWDM2Connection::ReserveOwnerID(uint8_t nOwner)
{
    // An id may be announced twice, first by the host's NewClient and then by the player's own
    // Connect. Ignoring the second keeps m_nOwnerCount equal to the number of used flags.
    if (nOwner >= m_nOwnerCapacity || m_abOwnerUsed[nOwner])
        return;
    m_abOwnerUsed[nOwner] = true;
    ++m_nOwnerCount;
    LogPrintf("++NbOwner (ReserveOwnerID %d) new: %u\n", nOwner, m_nOwnerCount);
}

void CWDM2Connection::FreeOwnerID(uint8_t nOwner)
{
    LogPrintf("Call FreeOwnerID %d\n", nOwner);
    // The used flag is tested so that freeing an id twice cannot lower the count twice.
    if (nOwner >= kMaxOwners || !m_abOwnerUsed[nOwner])
        return;
    m_abOwnerUsed[nOwner] = false;
    --m_nOwnerCount;
    LogPrintf("--NbOwner (FreeOwnerID %d) new: %u\n", nOwner, m_nOwnerCount);
}

// Looks at the local player first, then the slots, then the session tables. The result points at a
// static record that the next call overwrites, so copy what must last. An unknown owner gives
// nullptr, whereas the other two lookups return an empty record.
const CWDM2Connection::SPlayerInfo* CWDM2Connection::GetPlayerInfo(uint8_t nOwner)
{
    static SPlayerInfo s_Info;
    s_Info = SPlayerInfo{};
    const CWDM2Connection* pLive = LiveConnection();
    bool bFound = false;
    if (nOwner == GetLocalPeerId())
    {
        // Channel 255 marks the local player, who has no slot.
        s_Info = SPlayerInfo{nOwner, 255, pLive ? pLive->m_Local.nSteamId : 0, pLive ? pLive->m_Local.nWebId : 0};
        return &s_Info;
    }
    for (uint32_t i = 0; pLive && i < pLive->GetSlotCount(); ++i)
    {
        const SPeerIdentity& identity = pLive->m_aIdentities[i];
        if (identity.nOwner == nOwner) // a slot that goes has its identity cleared
        {
            s_Info = SPlayerInfo{nOwner, uint8_t(i), identity.nSteamId, identity.nWebId};
            bFound = true;
        }
    }
    // Peers in this process (test peers) are known to the session tables only: their channel is their id.
    const CNetworkSessions& sessions = CNetworkSessions::Get();
    if (!bFound && sessions.IsPeerPresent(nOwner))
    {
        s_Info = SPlayerInfo{nOwner, nOwner, sessions.GetPeerSteamId(nOwner), int32_t(sessions.GetPeerWebId(nOwner))};
        bFound = true;
    }
    return bFound ? &s_Info : nullptr;
}

// The result is not null: a slot out of range, or no connection at all, gives a default record.
const CWDM2Connection::SPlayerInfo* CWDM2Connection::GetPlayerInfoByChannel(uint32_t nSlot)
{
    static SPlayerInfo s_Info;
    s_Info = SPlayerInfo{};
    const CWDM2Connection* pLive = LiveConnection();
    if (pLive && nSlot < pLive->GetSlotCount())
    {
        const SPeerIdentity& identity = pLive->m_aIdentities[nSlot];
        s_Info = SPlayerInfo{identity.nOwner, uint8_t(nSlot), identity.nSteamId, identity.nWebId};
    }
    return &s_Info;
}

// Searches the slots before the local identity. Callers get a default record, not nullptr, for an
// unknown id, and the static record is overwritten by the next call.
const CWDM2Connection::SPlayerInfo* CWDM2Connection::GetPlayerInfoBySteamId(uint64_t nSteamId)
{
    static SPlayerInfo s_Info;
    s_Info = SPlayerInfo{};
    const CWDM2Connection* pLive = LiveConnection();
    if (!pLive)
        return &s_Info;
    for (uint32_t i = 0; i < pLive->GetSlotCount() && nSteamId != 0; ++i)
    {
        const SPeerIdentity& identity = pLive->m_aIdentities[i];
        if (identity.nSteamId == nSteamId)
        {
            s_Info = SPlayerInfo{identity.nOwner, uint8_t(i), identity.nSteamId, identity.nWebId};
            return &s_Info;
        }
    }
    if (nSteamId == pLive->m_Local.nSteamId)
        s_Info = SPlayerInfo{pLive->m_Local.nOwner, 255, nSteamId, pLive->m_Local.nWebId};
    return &s_Info;
}

// Two buffers are used in turn so that one log call can print two ids, as WriteConnect does. A
// third call overwrites the first text.
const char* CWDM2Connection::SteamIdText(uint64_t nSteamId)
{
    static char s_aText[2][64];
    static int s_nNext = 0;
    char* pText = s_aText[s_nNext];
    s_nNext ^= 1;
    UInt64ToString(pText, 64, nSteamId);
    return pText;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Sending

void CWDM2Connection::SendMessageTo(uint32_t nSlot, int32_t nMessage)
{
    if (nSlot >= GetSlotCount())
        return;
    EnsureRegistered();
    // WriteMessage chooses the body by m_nOutgoing, so it has to be set before Send.
    m_nOutgoing = nMessage;
    m_Object.Send(1u << nSlot, true);
}

void CWDM2Connection::BroadcastToReady(int32_t nMessage)
{
    // Bit i stands for slot i: ready slots 0 and 2 give a mask of 5. Without a ready link nothing
    // is sent.
    uint32_t nMask = 0;
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
        if (m_aLinks[i].bReady)
            nMask |= 1u << i;
    if (!nMask)
        return;
    EnsureRegistered();
    m_nOutgoing = nMessage;
    m_Object.Send(nMask, true);
}

void CWDM2Connection::KickClient(uint32_t nSlot, EKickReason eReason)
{
    if (nSlot >= GetSlotCount())
        return;
    // The reason does not fit through SendMessageTo, so WriteKick picks it up from this member.
    // Only the message is sent here; the slot is not closed.
    m_ePendingKick = eReason;
    SendMessageTo(nSlot, e_MsgKick);
}

// Carries out the admission decision for a player that ReadConnect has given an id, either at once
// or after the rights service has answered. The player may have gone in the meantime, in which
// case no slot matches and the result is 0. An admitted player in slot 3 returns the mask 8; a
// refused one is kicked and returns 0.
uint32_t CWDM2Connection::ContinueConnectionForThisPlayer(uint8_t nOwner, bool bAllow, EKickReason eReason)
{
    LogPrintf("%.3f ContinueConnectionForThisPlayer ownerId %d, allowConnect %d, kickReason %d\n", Now(), nOwner,
              int(bAllow), int(eReason));
    SPlayerInfo info;
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
        if (m_aIdentities[i].nOwner == nOwner)
            info.nChannel = uint8_t(i);
    if (info.nChannel >= GetSlotCount())
        return 0;
    // ReadConnect leaves the link unarmed while the decision is open; the silence is counted from
    // this moment on.
    m_aLinks[info.nChannel].fLastUpdate = Now();
    m_aLinks[info.nChannel].bArmed = true;
    if (!bAllow)
    {
        LogPrintf("%.3f KickClient CWDM2Connection :: ContinueConnectionForThisPlayer\n", Now());
        KickClient(info.nChannel, eReason);
        return 0;
    }
    SendMessageTo(info.nChannel, e_MsgInit);
    // ReadReady accepts a Ready only from a slot whose bit is set here, and OnUpdate enables the
    // peer through the same mask.
    m_nReadyMask |= 1u << info.nChannel;
    return 1u << info.nChannel;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Message dispatch

bool CWDM2Connection::ReadIdentity(INetworkBufferIn& in, SPeerIdentity* pIdentity)
{
    // The filler bytes after the owner byte are part of the message, so both directions must keep
    // them or the fields behind them shift. State and timer are read for the same reason;
    // ReadConnect and ReadNewClient set them to 0 before they store the identity.
    uint8_t aPadding[3];
    int64_t nSteam = 0;
    in.ReadInt(&pIdentity->nWebId).ReadInt64(&nSteam).ReadByte(&pIdentity->nOwner).ReadBytes(aPadding, 3);
    in.ReadInt(&pIdentity->nState).ReadInt(&pIdentity->fTimer);
    pIdentity->nSteamId = uint64_t(nSteam);
    return !in.HasReadFailed();
}

void CWDM2Connection::WriteIdentity(INetworkBufferOut& out, const SPeerIdentity& identity)
{
    const uint8_t aPadding[3] = {};
    out.WriteInt(identity.nWebId).WriteInt64(int64_t(identity.nSteamId)).WriteByte(identity.nOwner);
    out.WriteBytes(aPadding, 3).WriteInt(int32_t(0)).WriteInt(0.0f); // the handshake fields travel as 0
}

void CWDM2Connection::ReadMessage(INetworkBufferIn& in, uint32_t nSlot)
{
    int32_t nMessage = -1;
    in.ReadInt(&nMessage);
    if (in.HasReadFailed() || nMessage < 0 || nMessage >= e_MsgCount || nSlot >= GetSlotCount())
    {
        LogPrintf("CWDM2Connection: message %d from peer slot %u dropped (no such message or slot)\n", nMessage, nSlot);
        NetworkObject::RefuseRead();
        return;
    }
    // This runs before the dispatch so that the handlers already see a waiting host under its own
    // owner id.
    GoOnline();
    switch (nMessage)
    {
    case e_MsgConnect: ReadConnect(in, nSlot); break;
    case e_MsgRespHost: ReadRespHost(in, nSlot); break;
    case e_MsgInit: ReadInit(in, nSlot); break;
    case e_MsgReady: ReadReady(in, nSlot); break;
    case e_MsgNewClient: ReadNewClient(in, nSlot); break;
    case e_MsgKeepAlive: ReadKeepAlive(in, nSlot); break;
    case e_MsgKeepAliveAnswer: ReadKeepAliveAnswer(in, nSlot); break;
    case e_MsgKick: ReadKick(in, nSlot); break;
    case e_MsgFirstConnection: ReadFirstConnection(in, nSlot); break;
    // After the range test the default case stands for FirstConnectionReceived. A new message
    // number needs its own case here and in WriteMessage, or it would be handled as that one.
    default: ReadFirstConnectionReceived(in, nSlot); break;
    }
}

void CWDM2Connection::WriteMessage(INetworkBufferOut& out, uint32_t nSlot)
{
    // With no valid message pending nothing is written, not even the number.
    if (m_nOutgoing < 0 || m_nOutgoing >= e_MsgCount || nSlot >= GetSlotCount())
        return;
    out.WriteInt(m_nOutgoing);
    switch (m_nOutgoing)
    {
    case e_MsgConnect: WriteConnect(out, nSlot); break;
    case e_MsgRespHost: WriteRespHost(out, nSlot); break;
    case e_MsgInit: WriteInit(out, nSlot); break;
    case e_MsgReady: WriteReady(out, nSlot); break;
    case e_MsgNewClient: WriteNewClient(out, nSlot); break;
    case e_MsgKeepAlive: WriteKeepAlive(out, nSlot); break;
    case e_MsgKeepAliveAnswer: WriteKeepAliveAnswer(out, nSlot); break;
    case e_MsgKick: WriteKick(out, nSlot); break;
    case e_MsgFirstConnection: WriteFirstConnection(out, nSlot); break;
    default: WriteFirstConnectionReceived(out, nSlot); break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Handshake

void CWDM2Connection::ResetPeerLink(uint32_t nSlot)
{
    // The bound is kSlotLimit, not the slot count, because ClearOwnState clears the whole array.
    if (nSlot < kSlotLimit)
        m_aLinks[nSlot] = SPeerLink{};
}

void CWDM2Connection::ClearIdentity(uint32_t nSlot)
{
    if (nSlot < kSlotLimit)
        m_aIdentities[nSlot] = SPeerIdentity{};
}

// Acts only for a host that was playing alone: its result is e_Ok while its peer id is still
// kPeerNone. A joining player has kPeerUnassigned and is left alone, and once the id is set later
// calls do nothing.
void CWDM2Connection::GoOnline()
{
    if (GetLocalPeerId() == kPeerNone && m_nResult == e_Ok && ValidOwner(m_Local.nOwner))
    {
        LogPrintf("CWDM2Connection: a peer linked, the host plays as owner %d\n", m_Local.nOwner);
        SetLocalPeerId(m_Local.nOwner);
    }
}

// Both an outgoing and an accepted link arrive here, so each side opens the handshake for itself.
// A slot that already has an owner is left as it is unless the local player is still asking for an
// id.
void CWDM2Connection::Connected(uint32_t nSlot)
{
    if (nSlot >= GetSlotCount())
        return;
    GoOnline();
    SPeerIdentity& identity = m_aIdentities[nSlot];
    if (GetLocalPeerId() == kOwnerAsking || identity.nOwner == kOwnerNone)
    {
        LogPrintf("%.3f Connected - client %u send Connect\n", Now(), nSlot);
        // State 1 waits for the answer to FirstConnection. With the timer at 0,
        // ResendFirstConnection sends the first one on its next pass.
        identity.nState = 1;
        identity.fTimer = 0.0f;
        ResetPeerLink(nSlot);
    }
    else
        LogPrintf("%.3f Connected - client %u already connected return\n", Now(), nSlot);
}

void CWDM2Connection::OnPeerConnected(uint32_t nSlot, INetworkBufferIn*, INetworkBufferOut*)
{
    Connected(nSlot);
}

void CWDM2Connection::OnPeerAccepted(uint32_t nSlot)
{
    LogPrintf("%.3f newClient %u\n", Now(), nSlot);
    Connected(nSlot);
}

// Makes the link count in CountReadyPlayers and receive broadcasts. The identity must be stored
// before the call, because the session tables are filled from it.
void CWDM2Connection::SetLinkReady(uint32_t nSlot)
{
    m_aLinks[nSlot].bReady = true;
    const SPeerIdentity& identity = m_aIdentities[nSlot];
    if (!ValidOwner(identity.nOwner))
        return;
    // The session tables learn of the player (the game's session listener adds it to the entity owners).
    CNetworkSessions& sessions = CNetworkSessions::Get();
    sessions.SetPeerPresent(identity.nOwner, true);
    // Going through uint32_t keeps a negative web id from spreading its sign into the upper half:
    // -1 becomes 4294967295.
    sessions.SetPeerAccounts(identity.nOwner, identity.nSteamId, uint64_t(uint32_t(identity.nWebId)));
    // The HOST places the player in its session and sends everybody the tables.
    sessions.AdmitPlayer(identity.nOwner);
}

// Repeats FirstConnection every kFirstConnectionResend seconds on connected slots in state 1. A
// slot drops out when ReadFirstConnectionReceived moves it to state 2 or ReadConnect stores an
// identity with state 0.
void CWDM2Connection::ResendFirstConnection()
{
    const float fDelta = GetNetworkFrameDelta();
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
    {
        SPeerIdentity& identity = m_aIdentities[i];
        if (identity.nState != 1 || !IsPeerConnected(i))
            continue;
        identity.fTimer -= fDelta;
        if (identity.fTimer <= 0.0f)
        {
            identity.fTimer = kFirstConnectionResend;
            SendMessageTo(i, e_MsgFirstConnection);
        }
    }
}

void CWDM2Connection::ReadFirstConnection(INetworkBufferIn& in, uint32_t nSlot)
{
    SPeerIdentity ignored;
    int32_t nValue = 0;
    // The identity is read only for the log and to reach the value behind it; ReadConnect is where
    // one is stored.
    ReadIdentity(in, &ignored);
    in.ReadInt(&nValue);
    LogPrintf("%.3f, ReadFirstConnection %s readValue %d, channel %u\n", Now(), SteamIdText(ignored.nSteamId), nValue,
              nSlot);
    // Repeated copies are answered too. That is harmless, because the other side ignores an answer
    // outside state 1.
    if (!in.HasReadFailed() && nValue == kFirstConnectionValue)
        SendMessageTo(nSlot, e_MsgFirstConnectionReceived);
}

void CWDM2Connection::WriteFirstConnection(INetworkBufferOut& out, uint32_t nSlot)
{
    LogPrintf("%.3f, WriteFirstConnection %s value %d, channel %u\n", Now(), SteamIdText(m_Local.nSteamId),
              kFirstConnectionValue, nSlot);
    WriteIdentity(out, m_Local);
    out.WriteInt(kFirstConnectionValue);
}

void CWDM2Connection::ReadFirstConnectionReceived(INetworkBufferIn& in, uint32_t nSlot)
{
    int32_t nValue = 0;
    in.ReadInt(&nValue);
    LogPrintf("%.3f, ReadFirstConnectionReceived %s readValue %d, channel %u\n", Now(),
              SteamIdText(m_aIdentities[nSlot].nSteamId), nValue, nSlot);
    if (in.HasReadFailed() || nValue != kFirstConnectionAnswer || m_aIdentities[nSlot].nState != 1)
        return;
    LogPrintf("%.3f, ReadFirstConnectionReceived OK, channel %u\n", Now(), nSlot);
    // Leaving state 1 stops the resends and makes later copies of the answer fail the test above,
    // so Connect goes out once for this handshake.
    m_aIdentities[nSlot].nState = 2;
    SendMessageTo(nSlot, e_MsgConnect);
}

void CWDM2Connection::WriteFirstConnectionReceived(INetworkBufferOut& out, uint32_t nSlot)
{
    LogPrintf("%.3f, WriteFirstConnectionReceived %s value %d, channel %u\n", Now(),
              SteamIdText(m_aIdentities[nSlot].nSteamId), kFirstConnectionAnswer, nSlot);
    out.WriteInt(kFirstConnectionAnswer);
}

// Decides what a peer is from the owner id it names. A valid id means a player already admitted by
// the host: its link becomes ready at once. kOwnerAsking means a newcomer: the host gives it an id
// and has its admission decided, while any other player replies with RespHost to point it at the
// host.
void CWDM2Connection::ReadConnect(INetworkBufferIn& in, uint32_t nSlot)
{
    LogPrintf("#(%0.3f) ReadConnect\n", Now());
    SPeerIdentity received;
    int32_t nVersion = 0;
    ReadIdentity(in, &received);
    in.ReadInt(&nVersion);
    if (in.HasReadFailed())
    {
        LogPrintf("CWDM2Connection: a cut Connect from peer slot %u dropped\n", nSlot);
        NetworkObject::RefuseRead();
        return;
    }
    SPeerIdentity& identity = m_aIdentities[nSlot];
    if (identity.nOwner != kOwnerNone)
    {
        // A second Connect on a live slot: the slot is dropped and the sender repeats its handshake.
        LogPrintf("#(%0.3f) Will disco client %u OwnerId(%d) %s\n", Now(), nSlot, identity.nOwner,
                  SteamIdText(identity.nSteamId));
        if (received.nSteamId != identity.nSteamId)
            LogPrintf("#(%0.3f) Disconnect old client %u OwnerId(%d) %s\n", Now(), nSlot, identity.nOwner,
                      SteamIdText(received.nSteamId));
        else
            LogPrintf("#(%0.3f) old client = new client %u, Disconnect & reconnect OwnerId(%d) %s\n", Now(), nSlot,
                      identity.nOwner, SteamIdText(received.nSteamId));
        Disconnect(nSlot);
        return;
    }
    if (received.nOwner != kOwnerAsking && !ValidOwner(received.nOwner))
    {
        LogPrintf("CWDM2Connection: peer slot %u names owner id %d: dropped\n", nSlot, received.nOwner);
        Disconnect(nSlot);
        return;
    }
    // Over Steam the link's remote user is known: no peer speaks for another.
    const uint64_t nRemote = GetPeerSteamId(nSlot);
    if (nRemote != 0 && received.nSteamId != nRemote)
    {
        LogPrintf("CWDM2Connection: peer slot %u is Steam user %s but names %s in its Connect: dropped\n", nSlot,
                  SteamIdText(nRemote), SteamIdText(received.nSteamId));
        Disconnect(nSlot);
        return;
    }
    // The handshake fields belong to this side, so whatever the sender wrote there is replaced.
    received.nState = 0;
    received.fTimer = 0.0f;
    identity = received;
    LogPrintf("#(%0.3f) ReadConnect %s id(%d) v(%d)\n", Now(), SteamIdText(received.nSteamId), received.nOwner, nVersion);
    // A player still joining skips the version test; the host judges the version and reports a
    // mismatch as a kick. Elsewhere version 0 is dropped without a message and any other mismatch
    // is kicked with e_Version.
    if (m_nResult != e_ConnectingHost)
    {
        if (nVersion == 0)
        {
            Disconnect(nSlot);
            return;
        }
        if (nVersion != NetworkVersion())
        {
            KickClient(nSlot, EKickReason::e_Version);
            return;
        }
    }
    // Round trips and stamps of an earlier user of the slot must not count for this peer.
    ResetPeerLink(nSlot);
    m_aLinks[nSlot].fLastUpdate = Now();
    m_aLinks[nSlot].bArmed = true;
    if (received.nOwner != kOwnerAsking)
    {
        LogPrintf("ReadConnect ReserveOwnerID(owner: %d)\n", received.nOwner);
        ReserveOwnerID(received.nOwner);
        // The id may have belonged to somebody who left; old lateness in its row and column would
        // count against the new holder.
        ClearStalenessOfOwner(received.nOwner);
        m_nReadyMask |= 1u << nSlot;
        SetLinkReady(nSlot);
        MatchMaking::AddPlayedWith(&received.nSteamId, 1);
    }
    else if (LocalIsHost())
    {
        LogPrintf("ReadConnect GetNewOwnerID()\n");
        const uint8_t nOwner = GetNewOwnerID();
        if (ValidOwner(nOwner))
            ClearStalenessOfOwner(nOwner);
        identity.nOwner = nOwner;
        // Unarmed, the link is not counted as late while the rights service is still thinking.
        m_aLinks[nSlot].bArmed = false;
        // The player's rights decide its admission: on a cloud camp the rights layer admits it once the
        // service has answered; otherwise a full game refuses it.
        if (ValidOwner(nOwner) && CNetworkRights::Get().HasRightsService())
        {
            // The count already includes the host and this newcomer. With a limit of 8 the eighth
            // player gives 8 > 8, false, and enters; the ninth gives 9 > 8 and finds the game
            // full.
            const bool bFull = m_nOwnerCount > m_nMaxPlayers;
            CNetworkRights::Get().NewPlayerConnected(nOwner, !bFull, bFull);
        }
        else if (ValidOwner(nOwner))
            ContinueConnectionForThisPlayer(nOwner, m_nOwnerCount <= m_nMaxPlayers, EKickReason::e_Full);
    }
    else
        SendMessageTo(nSlot, e_MsgRespHost);
}

void CWDM2Connection::WriteConnect(INetworkBufferOut& out, uint32_t nSlot)
{
    LogPrintf("%.3f, WriteConnect %s id(%d) v(%d), send to %s, channel %u\n", Now(), SteamIdText(m_Local.nSteamId),
              m_Local.nOwner, NetworkVersion(), SteamIdText(m_aIdentities[nSlot].nSteamId), nSlot);
    SPeerIdentity local = m_Local;
    // Until ReadInit has set the local peer id the player asks for an owner id. Afterwards its
    // real id travels, and the receiver takes the branch for admitted players.
    local.nOwner = GetLocalPeerId() == kPeerUnassigned ? kOwnerAsking : m_Local.nOwner;
    WriteIdentity(out, local);
    out.WriteInt(NetworkVersion());
}

void CWDM2Connection::ReadRespHost(INetworkBufferIn& in, uint32_t nSlot)
{
    LogPrintf("#(%0.3f) ReadRespHost\n", Now());
    int64_t nHost = 0;
    in.ReadInt64(&nHost);
    // A host id of 0 means that the asked peer does not know the host, so there is nobody to
    // connect to.
    if (in.HasReadFailed() || nHost == 0)
    {
        LogPrintf("CWDM2Connection: a bad RespHost from peer slot %u dropped\n", nSlot);
        return;
    }
    if (SlotOfSteamId(uint64_t(nHost)) >= 0)
        return; // already linked to that host
    ConnectToSteamId(uint64_t(nHost));
}

void CWDM2Connection::WriteRespHost(INetworkBufferOut& out, uint32_t)
{
    LogPrintf("#(%0.3f) WriteRespHost\n", Now());
    // The host names itself; another player looks for the slot whose owner is the host. If neither
    // applies, 0 is sent and ReadRespHost drops it.
    uint64_t nHost = GetLocalPeerId() == HostOwner() ? m_Local.nSteamId : 0;
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
        if (m_aIdentities[i].nOwner == HostOwner())
            nHost = m_aIdentities[i].nSteamId;
    out.WriteInt64(int64_t(nHost));
}

void CWDM2Connection::WriteInit(INetworkBufferOut& out, uint32_t nSlot)
{
    LogPrintf("%.3f, WriteInit %s %d\n", Now(), SteamIdText(m_aIdentities[nSlot].nSteamId), m_aIdentities[nSlot].nOwner);
    // The host's lobby (request slot 0) travels with it, so that a player linked straight to the host
    // enters the lobby too.
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    const uint64_t nLobby = pRoom ? pRoom->GetId() : 0;
    // ReadInit reads the fields in this order. The newcomer's link turns ready only in ReadReady,
    // so the count leaves it out: a host with two ready players sends 3.
    out.WriteByte(m_aIdentities[nSlot].nOwner).WriteInt(Now()).WriteInt(CountReadyPlayers()).WriteInt64(int64_t(nLobby));
}

void CWDM2Connection::ReadInit(INetworkBufferIn& in, uint32_t nSlot)
{
    uint8_t nOwner = 0;
    float fHostTime = 0.0f;
    int32_t nCount = 0;
    int64_t nLobby = 0;
    in.ReadByte(&nOwner).ReadInt(&fHostTime).ReadInt(&nCount).ReadInt64(&nLobby);
    LogPrintf("#(%0.3f) ReadInit %s %d %d\n", Now(), SteamIdText(m_aIdentities[nSlot].nSteamId), nOwner, nCount);
    // All fields are tested before the first is used: the time becomes the network clock, where a
    // NaN or infinity would spread to each stamp, and the owner id becomes a table index.
    if (in.HasReadFailed() || !ValidOwner(nOwner) || !std::isfinite(fHostTime) || nCount < 1 || nCount > kMaxOwners)
    {
        LogPrintf("CWDM2Connection: a bad Init from peer slot %u dropped\n", nSlot);
        NetworkObject::RefuseRead();
        return;
    }
    // An Init changes the local owner id and the clock, so it counts only while waiting for the
    // host, and from the host's slot when that is known.
    if (m_nResult != e_ConnectingHost || (m_nHostLinkSlot != 255 && nSlot != m_nHostLinkSlot))
    {
        LogPrintf("CWDM2Connection: an Init from peer slot %u, not the host while joining, ignored\n", nSlot);
        return;
    }
    m_Local.nOwner = nOwner;
    // The clock jumps here; the link stamps are renewed further down for that reason.
    SetNetworkTime(fHostTime);
    m_nExpectedOwners = uint32_t(nCount);
    // A player that came without the lobby (a direct link, an invitation's Steam id) enters the host's.
    bool bInLobby = false;
    for (int32_t i = 0; i < int32_t(MatchMaking::kRequestSlots); ++i)
        bInLobby = bInLobby || MatchMaking::Room::GetSession(i) != nullptr;
    if (nLobby != 0 && !bInLobby)
    {
        LogPrintf("ReadInit: joining the host's lobby %llu\n", static_cast<unsigned long long>(nLobby));
        CLobbyController::Get().JoinLobby(&Game::Get(), uint64_t(nLobby));
    }
    // Stamps from before the jump belong to the old clock. If it went from 5 to 900, a link heard
    // a moment ago would seem silent for 895 s.
    const float fNow = Now();
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
        if (IsPeerActive(i) || i == nSlot)
            m_aLinks[i].fLastUpdate = fNow;
    LogPrintf("ReadInit ReserveOwnerID(owner: %d)\n", nOwner);
    ReserveOwnerID(nOwner);
    SetLocalPeerId(nOwner);
    // WriteReady, not this function, moves the result on to e_ConnectingPeers.
    SendMessageTo(nSlot, e_MsgReady);
}

void CWDM2Connection::WriteReady(INetworkBufferOut&, uint32_t nSlot)
{
    LogPrintf("%.3f WriteReady, channel %u\n", Now(), nSlot);
    // Ready has no body, but writing it ends the host phase. The timer restarts so that linking to
    // the other players gets a full kConnectingTimeout of its own.
    m_fConnectingTimer = 0.0;
    m_nResult = e_ConnectingPeers;
}

void CWDM2Connection::ReadReady(INetworkBufferIn&, uint32_t nSlot)
{
    LogPrintf("%.3f ReadReady, channel %u\n", Now(), nSlot);
    // Only ContinueConnectionForThisPlayer or an already completed handshake sets the bit, so a
    // Ready without admission has no effect.
    if (!((m_nReadyMask >> nSlot) & 1u) || !ValidOwner(m_aIdentities[nSlot].nOwner))
    {
        LogPrintf("CWDM2Connection: Ready from peer slot %u that was not admitted ignored\n", nSlot);
        return;
    }
    // WriteNewClient takes the identity to announce from this slot, so it is set before the
    // broadcast.
    m_nLastReadySlot = int32_t(nSlot);
    // The broadcast comes before SetLinkReady; the other way round the newcomer would be among the
    // ready links and receive its own NewClient.
    BroadcastToReady(e_MsgNewClient);
    SetLinkReady(nSlot);
    // The host has played with every admitted player, also the first, whose NewClient nobody is told.
    MatchMaking::AddPlayedWith(&m_aIdentities[nSlot].nSteamId, 1);
}

void CWDM2Connection::WriteNewClient(INetworkBufferOut& out, uint32_t)
{
    const uint32_t nReady = m_nLastReadySlot >= 0 ? uint32_t(m_nLastReadySlot) : 0;
    const SPeerIdentity& identity = m_aIdentities[nReady];
    LogPrintf("WriteNewClient %s %d\n", SteamIdText(identity.nSteamId), identity.nOwner);
    WriteIdentity(out, identity);
    MatchMaking::AddPlayedWith(&identity.nSteamId, 1);
}

// The host announces a player. If no slot carries its Steam id yet, this side opens the link and
// the Connect handshake finishes the job later; if one does, that slot takes over the announced
// identity and becomes ready at once.
void CWDM2Connection::ReadNewClient(INetworkBufferIn& in, uint32_t nSlot)
{
    SPeerIdentity received;
    ReadIdentity(in, &received);
    LogPrintf("#(%0.3f) ReadNewClient %s %d\n", Now(), SteamIdText(received.nSteamId), received.nOwner);
    if (in.HasReadFailed() || !ValidOwner(received.nOwner))
    {
        LogPrintf("CWDM2Connection: a bad NewClient from peer slot %u dropped\n", nSlot);
        NetworkObject::RefuseRead();
        return;
    }
    // Until the host's own identity is stored its owner id is unknown here, so the noted host slot
    // is accepted as well.
    if (m_aIdentities[nSlot].nOwner != HostOwner() && nSlot != m_nHostLinkSlot)
    {
        LogPrintf("CWDM2Connection: NewClient from peer slot %u, not the host's, ignored\n", nSlot);
        return;
    }
    m_aLinks[nSlot].fLastUpdate = Now();
    LogPrintf("ReadNewClient ReserveOwnerID(owner: %d)\n", received.nOwner);
    // The id is reserved even before a link exists, which lets m_nOwnerCount move toward the count
    // OnUpdate waits for.
    ReserveOwnerID(received.nOwner);
    MatchMaking::AddPlayedWith(&received.nSteamId, 1);
    const int32_t nLinked = SlotOfSteamId(received.nSteamId);
    if (nLinked < 0)
    {
        if (received.nSteamId == 0)
            LogPrintf("CWDM2Connection: player %d has no Steam id to be reached by\n", received.nOwner);
        else if (received.nSteamId != m_Local.nSteamId)
            ConnectToSteamId(received.nSteamId);
        return;
    }
    received.nState = 0;
    received.fTimer = 0.0f;
    m_aIdentities[nLinked] = received;
    ClearStalenessOfOwner(received.nOwner);
    m_nReadyMask |= 1u << uint32_t(nLinked);
    SetLinkReady(uint32_t(nLinked));
}

void CWDM2Connection::ReadKick(INetworkBufferIn& in, uint32_t nSlot)
{
    int32_t nReason = int32_t(EKickReason::e_Invalid);
    in.ReadInt(&nReason);
    // A cut message or an unknown number becomes e_Invalid, which also keeps the index into
    // kKickNames in range.
    if (in.HasReadFailed() || nReason < 0 || nReason > int32_t(EKickReason::e_Invalid))
        nReason = int32_t(EKickReason::e_Invalid);
    LogPrintf("%.3f ReadKick %s\n", Now(), kKickNames[nReason]);
    // Only the host ends this player's session; another peer's kick only drops its own link.
    const bool bFromHost =
        nSlot == m_nHostLinkSlot || (m_aIdentities[nSlot].nOwner == HostOwner() && GetLocalPeerId() != HostOwner());
    if (!bFromHost)
    {
        LogPrintf("CWDM2Connection: a kick from peer slot %u, not the host, only drops that link\n", nSlot);
        Disconnect(nSlot);
        return;
    }
    // e_Kick and e_Invalid keep this general text; e_Invalid also leaves the result unchanged.
    uint32_t nText = kTextKicked;
    switch (EKickReason(nReason))
    {
    case EKickReason::e_Full: m_nResult = e_Full; nText = kTextKickFull; break;
    case EKickReason::e_Version: m_nResult = e_Version; nText = kTextKickVersion; break;
    case EKickReason::e_Kick: m_nResult = e_Kick; break;
    case EKickReason::e_Rights: m_nResult = e_Rights; nText = kTextKickRights; break;
    case EKickReason::e_Invalid: break;
    }
    if (s_pStartMenuError)
        s_pStartMenuError(nText);
}

void CWDM2Connection::WriteKick(INetworkBufferOut& out, uint32_t)
{
    const int32_t nReason = int32_t(m_ePendingKick);
    LogPrintf("%.3f WriteKick %s\n", Now(), kKickNames[std::clamp(nReason, 0, 4)]);
    out.WriteInt(nReason);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Keep-alive and clock

void CWDM2Connection::WriteKeepAlive(INetworkBufferOut& out, uint32_t)
{
    // The time comes back unchanged in the answer, so the round trip is measured on the sender's
    // clock alone. The row behind it tells the peer whom this player still hears.
    out.WriteInt(Now());
    const uint8_t nLocal = GetLocalPeerId();
    for (uint32_t j = 0; j < m_nOwnerCapacity; ++j)
        out.WriteInt(ValidOwner(nLocal) ? m_aafStale[nLocal][j] : -1.0f);
}

void CWDM2Connection::ReadKeepAlive(INetworkBufferIn& in, uint32_t nSlot)
{
    if (GetLocalPeerId() == kOwnerAsking)
        return;
    float fTime = 0.0f;
    in.ReadInt(&fTime);
    if (in.HasReadFailed() || !std::isfinite(fTime))
        return;
    const uint8_t nOwner = m_aIdentities[nSlot].nOwner;
    if (ValidOwner(nOwner))
    {
        // The row is read into a local copy first, so a cut message leaves the stored row as it
        // was.
        float afRow[kMaxOwners];
        for (uint32_t j = 0; j < m_nOwnerCapacity; ++j)
            in.ReadInt(&afRow[j]);
        if (in.HasReadFailed())
            return;
        for (uint32_t j = 0; j < m_nOwnerCapacity; ++j)
            m_aafStale[nOwner][j] = std::isfinite(afRow[j]) ? afRow[j] : -1.0f;
    }
    // WriteKeepAliveAnswer echoes this stamp, so it is stored before the answer is sent.
    m_aLinks[nSlot].fPeerKeepAlive = fTime;
    m_aLinks[nSlot].fLastUpdate = Now();
    SendMessageTo(nSlot, e_MsgKeepAliveAnswer);
}

void CWDM2Connection::WriteKeepAliveAnswer(INetworkBufferOut& out, uint32_t nSlot)
{
    out.WriteInt(m_aLinks[nSlot].fPeerKeepAlive).WriteInt(Now()).WriteInt(CountReadyPlayers());
}

void CWDM2Connection::ReadKeepAliveAnswer(INetworkBufferIn& in, uint32_t nSlot)
{
    float fEcho = 0.0f, fTheirs = 0.0f;
    int32_t nCount = 0;
    in.ReadInt(&fEcho).ReadInt(&fTheirs).ReadInt(&nCount);
    if (in.HasReadFailed() || !std::isfinite(fEcho) || !std::isfinite(fTheirs) || nCount < 1 || nCount > kMaxOwners)
    {
        LogPrintf("CWDM2Connection: a bad KeepAliveAnswer from peer slot %u dropped\n", nSlot);
        return;
    }
    SPeerLink& link = m_aLinks[nSlot];
    // The clock may have been set back since the keep-alive was sent; a negative trip counts as 0.
    RoundTripFilter(link, std::max(0.0f, Now() - fEcho));
    link.fLastUpdate = Now();
    // Clearing the send stamp marks the ping as answered: once the clock is past
    // kSilentPingPeriod, SendKeepAlives pings this peer again at its next period instead of
    // waiting.
    link.fLastKeepAliveSent = 0.0f;
    // Once armed, a link stays armed here even if later round trips grow beyond 1 s.
    link.bArmed = link.bArmed || link.roundTrips.fCloseMean < 1.0f;
    // Only the host's clock and player count are followed, and the host follows nobody.
    if (m_aIdentities[nSlot].nOwner == HostOwner() && GetLocalPeerId() != HostOwner())
    {
        AdjustClock(link.roundTrips.fCloseMean, fTheirs);
        m_nExpectedOwners = uint32_t(nCount);
    }
}

void CWDM2Connection::AdjustClock(float fRoundTrip, float fHostTime)
{
    if (fRoundTrip > 1.0f)
        LogPrintf("AdjustClock, big Delta %f\n", fRoundTrip);
    fRoundTrip = std::min(fRoundTrip, kClockRoundTripCap);
    // The host's stamp is about half a round trip old on arrival: host time 100.0 with a trip of
    // 0.2 s, if under the cap, aims at 100.1.
    AdjustNetworkTime(fHostTime + fRoundTrip * 0.5f, kClockAdjustSeconds);
}

// Runs once per kKeepAlivePeriod. A peer that answered is pinged at that pace, a silent one only
// after kSilentPingPeriod, because its send stamp still stands.
void CWDM2Connection::SendKeepAlives()
{
    m_fKeepAliveAccumulator += GetNetworkFrameDelta();
    if (m_fKeepAliveAccumulator <= kKeepAlivePeriod)
        return;
    m_fKeepAliveAccumulator = 0.0f;
    if (GetLocalPeerId() == kOwnerAsking || GetLocalPeerId() == kPeerUnassigned)
        return;
    const float fNow = Now();
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
    {
        if (!IsPeerConnected(i) || fNow - m_aLinks[i].fLastKeepAliveSent <= kSilentPingPeriod)
            continue;
        SendMessageTo(i, e_MsgKeepAlive);
        m_aLinks[i].fLastKeepAliveSent = fNow;
    }
}

// Sets the row and the column to 0, heard in time, for a player who has just arrived.
void CWDM2Connection::ClearStalenessOfOwner(uint8_t nOwner)
{
    if (!ValidOwner(nOwner))
        return;
    for (uint32_t j = 0; j < kMaxOwners; ++j)
        m_aafStale[nOwner][j] = m_aafStale[j][nOwner] = 0.0f;
}

// Uses -1 rather than 0, so that a player who has left no longer vouches for others in
// CheckKeepAlive.
void CWDM2Connection::ClearStalenessRow(uint8_t nOwner)
{
    if (!ValidOwner(nOwner))
        return;
    std::fill(std::begin(m_aafStale[nOwner]), std::end(m_aafStale[nOwner]), -1.0f);
}

void CWDM2Connection::UpdateStalenessRow()
{
    const uint8_t nLocal = GetLocalPeerId();
    if (!KeepAliveSwitch() || !ValidOwner(nLocal))
        return;
    // Owners without an active link stay at -1, and so does the local player's own entry.
    std::fill(std::begin(m_aafStale[nLocal]), std::end(m_aafStale[nLocal]), -1.0f);
    const float fNow = Now();
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
    {
        const uint8_t nOwner = m_aIdentities[i].nOwner;
        if (!IsPeerActive(i) || !ValidOwner(nOwner))
            continue;
        const float fLate = fNow - m_aLinks[i].fLastUpdate - kStaleAfter;
        // A silence of kStaleAfter plus 2 s gives 2. An unarmed link counts as heard in time
        // however long it has been quiet.
        m_aafStale[nLocal][nOwner] = m_aLinks[i].bArmed && fLate > 0.0f ? fLate : 0.0f;
    }
}

// Drops a peer only when nobody in reach still hears it. Say this is owner 0 and its entry for
// owner 2 is 3.0: if owner 1 is heard in time and its last row shows 0 for owner 2, the link is
// kept; if owner 1 also reports lateness, it is dropped.
void CWDM2Connection::CheckKeepAlive()
{
    const uint8_t nLocal = GetLocalPeerId();
    if (!ValidOwner(nLocal))
        return;
    UpdateStalenessRow();
    const float fNow = Now();
    for (uint32_t i = 0; i < GetSlotCount(); ++i)
    {
        if (!IsPeerActive(i))
            continue;
        const uint8_t nOwner = m_aIdentities[i].nOwner;
        bool bKeep = true;
        if (ValidOwner(nOwner))
        {
            bKeep = false;
            // The local player is one of the witnesses, since its own entry is -1 and passes <= 0.
            // The witness's entry for the peer must be exactly 0, because -1 only says that it has
            // no link there. The peer cannot vouch for itself.
            for (uint32_t j = 0; j < m_nOwnerCapacity && !bKeep; ++j)
                bKeep = j != nOwner && m_abOwnerUsed[j] && m_aafStale[nLocal][j] <= 0.0f && m_aafStale[j][nOwner] == 0.0f;
        }
        else if (m_aLinks[i].bArmed && fNow - m_aLinks[i].fLastUpdate >= kUnownedDropAfter)
            bKeep = false;
        if (bKeep)
            continue;
        LogPrintf("#(%0.3f) [KeepAlive] Disconnect i(%u) OwnerId(%d)\n", fNow, i, nOwner);
        LogPrintf("#(%0.3f) disconnect last update time %.3f\n", fNow, m_aLinks[i].fLastUpdate);
        Disconnect(i);
    }
}

void CWDM2Connection::CheckTimeout()
{
    if (m_nResult != e_ConnectingHost && m_nResult != e_ConnectingPeers)
    {
        // The timer is kept at 0 outside the two connecting states, so the next attempt starts
        // with its full time.
        m_fConnectingTimer = 0.0;
        return;
    }
    m_fConnectingTimer += GetNetworkFrameDelta();
    if (m_fConnectingTimer <= kConnectingTimeout)
        return;
    LogPrintf("%.3f CheckTimeout() keep alive connecting time out, connectionResult %s\n", Now(), ResultName(m_nResult));
    DisconnectAll();
    // Set after DisconnectAll, because OnPeerDisconnected turns e_ConnectingHost into e_Kick.
    m_nResult = e_Timeout;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Lost peers and the update

void CWDM2Connection::OnPeerDisconnected(uint32_t nSlot)
{
    LogPrintf("%.3f LostClient %u, old connectResult %s\n", Now(), nSlot, ResultName(m_nResult));
    // Losing a link in mid-handshake ends the attempt, whichever slot it was. A result that
    // ReadKick has already set matches neither state and survives.
    if (m_nResult == e_ConnectingHost)
        m_nResult = e_Kick;
    else if (m_nResult == e_ConnectingPeers)
        m_nResult = e_Timeout;
    LogPrintf("%.3f LostClient new connectResult %s\n", Now(), ResultName(m_nResult));
    if (nSlot >= kSlotLimit)
        return;
    // Copied, because the identity is cleared before the rights are removed.
    const uint8_t nOwner = m_aIdentities[nSlot].nOwner;
    if (ValidOwner(nOwner))
    {
        FreeOwnerID(nOwner);
        m_nReadyMask &= ~(1u << nSlot);
        CNetworkSessions::Get().SetPeerPresent(nOwner, false);
        CNetworkSessions::Get().HasLeft(nOwner);
        ClearStalenessRow(nOwner);
    }
    m_aLinks[nSlot].bReady = false;
    if (nOwner != kOwnerNone)
        ClearIdentity(nSlot);
    // The leaver's rights go with him, so the next player given his owner id is fetched and admitted on
    // his own rights. The slot no longer names him first: a player who is gone is not kicked again.
    if (ValidOwner(nOwner))
        CNetworkRights::Get().RemovePlayerRights(nOwner);
    // Slots are reused, so a later peer in this one must not be taken for the host.
    if (nSlot == m_nHostLinkSlot)
        m_nHostLinkSlot = 255;
}

void CWDM2Connection::OnConnectFailed(uint32_t)
{
    m_nResult = e_Timeout;
}

void CWDM2Connection::COwnerEventListener::OnOwnerEvent(int32_t nEventId, const void* /*pData*/, int32_t nLength)
{
    ++nHeard;
    nLastId = nEventId;
    DebugPrintf("[Connection] owner event %d (%d bytes)\n", nEventId, nLength);
}

void CWDM2Connection::DrawDebugInfo()
{
    if (IsReplicationPaused())
        return;
    const float fNow = Now();
    ScreenPrintf("Network::Clock: %f", double(fNow));
    ScreenPrintf("Owner events: %d (last %d)", m_OwnerEvents.nHeard, m_OwnerEvents.nLastId);
    m_fBandwidthAccumulator += GetNetworkFrameDelta();
    // Totals are sampled about once a second, so the difference between two samples reads as bytes
    // per second.
    const bool bSample = m_fBandwidthAccumulator >= 1.0f;
    if (bSample)
        m_fBandwidthAccumulator = 0.0f;
    const CNetworkSessions& sessions = CNetworkSessions::Get();
    const int32_t nHostOwner = sessions.GetRoleOwner(0), nDispatchOwner = sessions.GetRoleOwner(1);
    for (uint32_t i = 0; i < GetSlotCount() && i < kSlotLimit; ++i)
    {
        if (!IsPeerActive(i))
        {
            // A slot's next peer must not be measured against the totals of the last one.
            for (SBandwidth& bandwidth : m_aaBandwidth[i])
                bandwidth = SBandwidth{};
            continue;
        }
        const SPeerIdentity& identity = m_aIdentities[i];
        const SPeerLink& link = m_aLinks[i];
        // The text lives in one of SteamIdText's two rotating buffers and stays valid for this
        // loop pass only while at most one further call is made.
        const char* pSteam = SteamIdText(identity.nSteamId);
        // Whether the player is between two sessions (loading).
        const int32_t nLoading = sessions.IsPlayerInTransit(identity.nOwner) ? 1 : 0;
        ScreenPrintf("Owner %d (%s||%s) : ping %0.00fms (min: %0.00fms max: %0.00fms) isLoading(%d) lastUpdate: %0.3fs %s %s",
                     identity.nOwner, pSteam, identity.nSteamId != 0 ? FriendHelper::GetFriendName(identity.nSteamId) : "",
                     double(link.roundTrips.fCloseMean) * 1000.0, double(link.roundTrips.fCloseMin) * 1000.0,
                     double(link.roundTrips.fCloseMax) * 1000.0, nLoading, double(fNow - link.fLastUpdate),
                     identity.nOwner == nHostOwner ? "host" : "", identity.nOwner == nDispatchOwner ? "dispatch" : "");
        for (int32_t c = 0; c < kConnectionChannels; ++c)
        {
            NetworkBufferOut2& out = GetOut(i, c);
            NetworkBufferIn& in = GetIn(i, c);
            SBandwidth& bandwidth = m_aaBandwidth[i][c];
            if (bSample)
            {
                const uint64_t nSent = out.GetSentTotal(), nReceived = in.GetReceivedTotal();
                PushValueHistory(&bandwidth.sent, float(nSent - bandwidth.nSentTotal));
                PushValueHistory(&bandwidth.received, float(nReceived - bandwidth.nReceivedTotal));
                bandwidth.nSentTotal = nSent;
                bandwidth.nReceivedTotal = nReceived;
            }
            const uint32_t nBlock = out.GetAverageBlockSize(), nChunk = out.GetAverageChunkSize();
            ScreenPrintf("Owner %d (%s) : [%d] average compression %0.03f (%d / %d) sending %d B/s, receiving %d B/s, canWrite %d",
                         identity.nOwner, pSteam, c, nChunk ? double(nBlock) / double(nChunk) : 0.0, int32_t(nBlock),
                         int32_t(nChunk), int32_t(bandwidth.sent.aValues[0]), int32_t(bandwidth.received.aValues[0]), int32_t(out.CanWrite()));
        }
    }
    // The staleness rows of the owners in use.
    for (uint32_t a = 0; a < m_nOwnerCapacity && a < uint32_t(kMaxOwners); ++a)
    {
        if (!m_abOwnerUsed[a])
            continue;
        char sRow[kMaxOwners * 12 + 1];
        int32_t nAt = 0;
        sRow[0] = '\0';
        for (uint32_t b = 0; b < m_nOwnerCapacity && b < uint32_t(kMaxOwners); ++b)
        {
            const int32_t nLeft = int32_t(sizeof(sRow)) - nAt;
            // snprintf returns the length the text needed, so n >= nLeft means that it was cut.
            const int32_t n = std::snprintf(sRow + nAt, size_t(nLeft), "%0.03f ", double(m_aafStale[a][b]));
            if (n < 0 || n >= nLeft)
                break; // the row is cut where the line is full
            nAt += n;
        }
        ScreenPrintf("%s", sRow);
    }
}

void CWDM2Connection::StepEngineClock()
{
    bool bLinked = m_nOwnerCount > 1; // another player known, or a peer's stream up
    for (uint32_t i = 0; i < GetSlotCount() && !bLinked; ++i)
        bLinked = IsPeerConnected(i);
    if (!bLinked)
        return;
    const float fNetwork = GetNetworkTime();
    if (std::fabs(GetEngineClockTime() - fNetwork) > kEngineClockStepGap)
        StepEngineClockTo(fNetwork);
}

// CheckKeepAlive refreshes the staleness row before SendKeepAlives sends it, and slots dropped by
// either check have left the ready mask before it enables the peers.
void CWDM2Connection::OnUpdate()
{
    DrawDebugInfo();
    ResendFirstConnection();
    CheckKeepAlive();
    CheckTimeout();
    SendKeepAlives();
    StepEngineClock();
    SetNetworkState(1, 1);
    SetPeersEnabled(m_nReadyMask);
    // The count includes the local player's own id. ReadInit sets the expected number and each
    // answer from the host renews it.
    if (m_nResult == e_ConnectingPeers && m_nOwnerCount >= m_nExpectedOwners)
        m_nResult = e_Ok;
}

uint8_t OwnerOfChannel(uint8_t nChannel)
{
    const CWDM2Connection* pLive = LiveConnection();
    if (pLive && nChannel < pLive->GetSlotCount())
    {
        const uint8_t nOwner = pLive->GetPeerIdentity(nChannel).nOwner;
        if (nOwner < kMaxOwners)
            return nOwner;
    }
    // A channel without a known owner is taken as an owner id itself, which matches how
    // GetPlayerInfo treats test peers.
    return nChannel;
}

// Adding only lists the object; ClearOwnState attaches it. Nothing filters duplicates, so add each
// object once.
void AddConnectionObject(NetworkObject* pObject)
{
    if (pObject)
        ConnectionObjects().push_back(pObject);
}

uint8_t GetHostOwnerId()
{
    return s_pHostOwner ? s_pHostOwner() : kPeerHost;
}

CWDM2Connection& GetLocalConnection()
{
    static CWDM2Connection s_Connection(31);
    if (!s_pSingleton)
    {
        // The process's own connection answers the lookups whenever no other one is alive.
        s_pSingleton = &s_Connection;
        // The constructor has put this connection at the head of the chain. It is taken off again
        // so that it serves only as the fallback in LiveConnection, behind any other connection.
        s_pLive = s_Connection.m_pPreviousLive;
        s_Connection.m_pPreviousLive = nullptr;
    }
    return s_Connection;
}

} // namespace Network
