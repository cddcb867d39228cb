#include "net/object/NetworkLayer.h"

#include "net/object/NetworkObject.h"
#include "net/object/ScriptNetLink.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"

#include <cstring>

namespace
{
SNetworkLayerRecord s_record; // main thread
Network::SHostRecord s_hostRecord; // main thread

// The accepted lobby invitation and the match-making room (main thread).
struct SInviteState
{
    bool bStored = false;
    uint64_t nLobbyId = 0;
    int32_t nKind = 0;
    int32_t nPending = 0;
};
SInviteState s_invite;
MatchMaking::Room s_room;
bool s_bInRoom = false;
Network::ISessionListener* s_pSessionListener = nullptr; // main thread
} // namespace

void NetworkSessionsTick()
{
    ++s_record.nUpdateCalls;
    Network::CNetworkSessions::Get().Update();
    // The local peer hosts its own session until it joins another: the host record appears at the
    // first step after the connection is bound.
    if (Network::GetLocalConnection().IsBound() && !s_record.bWithholdHostRecord)
        s_record.bHostRecord = true;
}

std::mutex& GetNetworkStepLock()
{
    static std::mutex s_Lock;
    return s_Lock;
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

void NetworkGameFrameStep()
{
    TraceCall("NetworkGameFrameStep");
    ++s_record.nGameFrameSteps;
}

void SetNetworkHostFlag(uint8_t nFlag)
{
    s_record.nHostFlag = nFlag;
}

uint8_t GetNetworkHostFlag()
{
    return s_record.nHostFlag;
}

const SNetworkLayerRecord& GetNetworkLayerRecord()
{
    return s_record;
}

void ResetNetworkLayerRecord()
{
    s_record = SNetworkLayerRecord{};
    s_hostRecord = Network::SHostRecord{};
    Network::GetLocalConnection().Release();
    Network::CNetworkSessions::Get() = Network::CNetworkSessions{};
    Network::CLobbyController::Get().Reset();
    s_invite = SInviteState{};
    s_room = MatchMaking::Room{};
    s_bInRoom = false;
}

void SetNetworkHostResult(int32_t nResult)
{
    s_hostRecord.nResult = nResult;
}

void WithholdNetworkHostRecord(bool bWithhold)
{
    s_record.bWithholdHostRecord = bWithhold;
    if (bWithhold)
        s_record.bHostRecord = false;
}

namespace Network
{

bool CNetworkSessions::InNetworkGame() const
{
    return this == &Get() && GetLocalPeerId() < kMaxOwners;
}

SSessionParams CNetworkSessions::ToSessionParams(const SSessionRequest& request)
{
    // The camp admits everybody; another quest its usual party.
    const bool bCamp = request.nQuestId == GetCampQuestId();
    return SSessionParams{request.nQuestId, bCamp ? -1 : request.nProfileLevel, bCamp ? -1 : 4, 0};
}

void CNetworkSessions::MarkLocalPlayersMoving(int32_t nPlayer)
{
    // The local players' records name the next session by its number once the HOST gives it; meanwhile
    // the one past the present one, so that the flow's join runs.
    const int32_t nNext = m_NextSessionInfo.nSession > 0 ? m_NextSessionInfo.nSession : m_LocalSession.nNumber + 1;
    const SPlayerRecord record{static_cast<uint8_t>(nNext), 0};
    for (int i = 0; i < kPlayers; ++i)
        if (nPlayer == -1 || nPlayer == i)
            SetFuturePlayer(i, record);
    m_bJoinNeeded = true;
}

const SHostRecord* CNetworkSessions::GetHostRecord() const
{
    return s_record.bHostRecord ? &s_hostRecord : nullptr;
}

void CNetworkSessions::ResetLocalPlayer()
{
    TraceCall("CNetworkSessions::ResetLocalPlayer");
    ++m_nResetLocalPlayerCalls;
    m_bJoined = true;
    // In a network game with a next session to go to, the local player's record is in transit to it
    // (session 0, the roles it will hold there) until the join places it: the flow's join runs next.
    if (GetLocalPeerId() >= kMaxOwners || m_NextSessionInfo.nSession <= 0)
        return;
    const int32_t i = EnsurePresentRecord(LocalOwner());
    if (i < 0)
        return;
    m_aPresentTable[i].info = m_NextSessionInfo;
    m_aPresentTable[i].info.nSession = 0;
    m_aPresentTable[i].nRoles = m_nNextRoles;
    m_anSentMasks[i] = 0;
    SetCurrentSessionNumber(0);
    m_bJoinNeeded = true;
}

CNetworkSessions& CNetworkSessions::Get()
{
    static CNetworkSessions s_sessions; // main thread
    return s_sessions;
}

bool CNetworkSessions::CreateSession(const SSessionRequest& request)
{
    TraceCall("CNetworkSessions::CreateSession");
    ++m_nCreateCalls;
    m_LastRequest = request;
    if (InNetworkGame())
    {
        // The HOST makes the session (the first player without a HOST takes the role); another player
        // asks the HOST for it. Either way the local players join it once the answer is there.
        const int32_t i = EnsurePresentRecord(GetLocalPeerId());
        if (i >= 0 && GetTableRoleOwner(e_RoleHost) == kEmptyOwner)
            AddRole(i, e_RoleHost);
        NextSession(kHintNewSession, ToSessionParams(request));
        LogPrintf("[Session] Create: isHost(%d) questId(%d) raidLevel(%d)\n", IsTableHost() ? 1 : 0, request.nQuestId,
                  request.nProfileLevel);
        MarkLocalPlayersMoving(-1);
        return true;
    }
    // No peer takes part yet: the local peer owns the new session and both its roles, and every local
    // player is in it.
    m_LocalSession.nOwner = GetLocalPeerId();
    ++m_LocalSession.nNumber;
    m_nLocalStatus = kSessionOpen;
    for (int32_t& owner : m_aRoleOwners)
        owner = m_LocalSession.nOwner;
    const SPlayerRecord record{static_cast<uint8_t>(m_LocalSession.nNumber), 0};
    for (int i = 0; i < kPlayers; ++i)
    {
        SetPresentPlayer(i, record);
        SetFuturePlayer(i, record);
    }
    m_bJoinNeeded = false;
    LogPrintf("Session %d created (quest %d, kind %d)\n", m_LocalSession.nNumber, request.nQuestId, request.nKind);
    return true;
}

bool CNetworkSessions::Next(int32_t nPlayer, const SSessionRequest& request)
{
    TraceCall("CNetworkSessions::Next");
    ++m_nNextCalls;
    m_nLastNextPlayer = nPlayer;
    m_LastRequest = request;
    // 255 names every local player, as -1 does.
    if (nPlayer == kAllLocalPlayers)
        nPlayer = -1;
    if (InNetworkGame())
    {
        // The HOST places the local players in the session of the quest that has the most recent number
        // (a new one when none plays it), or answers the request it is sent.
        NextSession(kHintAnySession, ToSessionParams(request));
        MarkLocalPlayersMoving(nPlayer);
        return true;
    }
    if (nPlayer != -1 && (nPlayer < 0 || nPlayer >= kPlayers))
    {
        LogPrintf("Session move refused: no local player %d\n", nPlayer);
        return false;
    }
    const SPlayerRecord record{static_cast<uint8_t>(m_LocalSession.nNumber + 1), 0};
    for (int i = 0; i < kPlayers; ++i)
        if (nPlayer == -1 || nPlayer == i)
            SetFuturePlayer(i, record);
    m_bJoinNeeded = true;
    return true;
}

bool CNetworkSessions::Next(uint8_t nSession, const SNextSessionRecord& record)
{
    TraceCall("CNetworkSessions::Next");
    ++m_nNextCalls;
    m_nLastNextPlayer = -1;
    LogPrintf("Session move to session %u of owner %u\n", static_cast<unsigned>(nSession),
              static_cast<unsigned>(record.nOwner));
    for (int i = 0; i < kPlayers; ++i)
        SetFuturePlayer(i, SPlayerRecord{nSession, 0});
    m_NextSession = SNextSessionRecord{};
    m_bJoinNeeded = true;
    return true;
}

void CNetworkSessions::Leave()
{
    TraceCall("CNetworkSessions::Leave");
    ++m_nLeaveCalls;
    LogPrintf("Session %d left\n", m_LocalSession.nNumber);
}

void CNetworkSessions::Join()
{
    TraceCall("CNetworkSessions::Join");
    ++m_nJoinCalls;
    m_nLocalStatus = kSessionOpen; // the session entered is open until its quest is over
    if (InNetworkGame())
    {
        // The join waits for the HOST's answer naming the next session (the flow asks again each frame);
        // a refused one ends the move. The HOST then places the local player in it and sends everybody
        // the tables; the roles and the current session number follow them.
        if (m_NextSessionInfo.nSession <= 0)
            return;
        if (m_NextSessionInfo.nStatus != SSessionInfo::kOpen)
        {
            LogPrintf("Session join refused: session %d has status %d\n", m_NextSessionInfo.nSession,
                      m_NextSessionInfo.nStatus);
            m_bJoinNeeded = false;
            return;
        }
        JoinNextSession();
        for (int i = 0; i < kPlayers; ++i)
            if (m_aHasFuture[i])
                SetPresentPlayer(i, m_aFuture[i]);
        m_bJoinNeeded = false;
        return;
    }
    // Without peers the wanted session is the local peer's own: the join completes at once.
    bool bMoved = false;
    for (int i = 0; i < kPlayers; ++i)
        if (m_aHasFuture[i] && (!m_aHasPresent[i] || m_aPresent[i].nSession != m_aFuture[i].nSession))
        {
            SetPresentPlayer(i, m_aFuture[i]);
            m_LocalSession.nNumber = m_aFuture[i].nSession;
            bMoved = true;
        }
    if (bMoved)
    {
        m_LocalSession.nOwner = GetLocalPeerId();
        for (int32_t& owner : m_aRoleOwners)
            owner = m_LocalSession.nOwner;
    }
    m_bJoinNeeded = false;
}

const SPlayerRecord* CNetworkSessions::FindPresentPlayer(int32_t nPlayer) const
{
    if (nPlayer < 0 || nPlayer >= kPlayers || !m_aHasPresent[nPlayer])
        return nullptr;
    return &m_aPresent[nPlayer];
}

const SPlayerRecord* CNetworkSessions::FindFuturePlayer(int32_t nPlayer) const
{
    if (nPlayer < 0 || nPlayer >= kPlayers || !m_aHasFuture[nPlayer])
        return nullptr;
    return &m_aFuture[nPlayer];
}

void CNetworkSessions::SetPresentPlayer(int32_t nPlayer, const SPlayerRecord& record)
{
    if (nPlayer < 0 || nPlayer >= kPlayers)
        return;
    m_aPresent[nPlayer] = record;
    m_aHasPresent[nPlayer] = true;
}

void CNetworkSessions::SetFuturePlayer(int32_t nPlayer, const SPlayerRecord& record)
{
    if (nPlayer < 0 || nPlayer >= kPlayers)
        return;
    m_aFuture[nPlayer] = record;
    m_aHasFuture[nPlayer] = true;
}

int32_t CNetworkSessions::GetRoleOwner(int32_t nRole) const
{
    if (nRole < 0 || nRole >= kRoles)
        return -1;
    return m_aRoleOwners[nRole];
}

void CNetworkSessions::SetRoleOwner(int32_t nRole, int32_t nOwner)
{
    if (nRole < 0 || nRole >= kRoles || m_aRoleOwners[nRole] == nOwner)
        return;
    m_aRoleOwners[nRole] = nOwner;
    if (s_pSessionListener && this == &Get())
        s_pSessionListener->OnRolesChanged();
}

ISessionListener* CNetworkSessions::SetListener(ISessionListener* pListener)
{
    ISessionListener* pPrevious = s_pSessionListener;
    s_pSessionListener = pListener;
    return pPrevious;
}

bool CNetworkSessions::LocalPlayerHasRole(int32_t nRole) const
{
    if (GetLocalPeerId() >= kPeerUnassigned)
        return nRole >= 0 && nRole < kRoles;
    const int32_t owner = GetRoleOwner(nRole);
    return owner >= 0 && owner == GetLocalPeerId();
}

uint8_t CNetworkSessions::GetRolePeer(int32_t nRole) const
{
    if (GetLocalPeerId() >= kPeerUnassigned)
        return GetLocalPeerId();
    const int32_t owner = GetRoleOwner(nRole);
    return owner >= 0 && owner < kPeerUnassigned ? uint8_t(owner) : kPeerUnassigned;
}

void CNetworkSessions::SetPeerPresent(uint8_t nPeer, bool bPresent)
{
    if (nPeer >= kPeerSlots || IsPeerPresent(nPeer) == bPresent)
        return;
    ISessionListener* pListener = this == &Get() ? s_pSessionListener : nullptr;
    if (bPresent)
    {
        m_nPresentPeers |= 1u << nPeer;
        if (pListener)
            pListener->OnPeerJoined(nPeer);
        return;
    }
    // A leaving peer is told while its channel is still known.
    if (pListener)
        pListener->OnPeerLeft(nPeer);
    m_nPresentPeers &= ~(1u << nPeer);
    m_aPeerSteamIds[nPeer] = 0;
    m_aPeerWebIds[nPeer] = 0;
}

void CNetworkSessions::NotifyPlayerEnteredSession(uint8_t nOwner)
{
    if (nOwner >= kPeerSlots || this != &Get() || !s_pSessionListener)
        return;
    s_pSessionListener->OnPlayerEnteredSession(nOwner);
}

void CNetworkSessions::NotifyPlayerLeftSession(uint8_t nOwner)
{
    if (nOwner >= kPeerSlots || this != &Get() || !s_pSessionListener)
        return;
    s_pSessionListener->OnPlayerLeftSession(nOwner);
}

uint32_t CNetworkSessions::GetPresentChannelsMask() const
{
    uint32_t nMask = 0;
    for (uint8_t nPeer = 0; nPeer < kPeerSlots; ++nPeer)
        if (IsPeerPresent(nPeer))
            if (const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(nPeer))
                if (pInfo->nChannel < 32)
                    nMask |= 1u << pInfo->nChannel;
    return nMask;
}

void CNetworkSessions::SetPeerAccounts(uint8_t nPeer, uint64_t nSteamId, uint64_t nWebId)
{
    if (!IsPeerPresent(nPeer))
        return;
    m_aPeerSteamIds[nPeer] = nSteamId;
    m_aPeerWebIds[nPeer] = nWebId;
}

void StoreLobbyInvite(uint64_t nLobbyId, int32_t nKind)
{
    s_invite.bStored = true;
    s_invite.nLobbyId = nLobbyId;
    s_invite.nKind = nKind;
    s_invite.nPending = 1;
}

bool GetStoredLobbyInvite(uint64_t& nLobbyId, int32_t& nKind)
{
    if (!s_invite.bStored)
        return false;
    nLobbyId = s_invite.nLobbyId;
    nKind = s_invite.nKind;
    return true;
}

void SetInviteJoinPending(int32_t nPending)
{
    s_invite.nPending = nPending;
    if (nPending == 0)
        s_invite.bStored = false;
}

bool IsInviteJoinPending()
{
    return s_invite.nPending != 0;
}

} // namespace Network

namespace MatchMaking
{
Room* Room::GetSession()
{
    return s_bInRoom ? &s_room : nullptr;
}

void Room::SetSession(uint64_t nLobbyId)
{
    s_bInRoom = nLobbyId != 0;
    s_room.m_nLobbyId = nLobbyId;
}
} // namespace MatchMaking
