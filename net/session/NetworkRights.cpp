/*
 * Keeps a table of rights records, one per player, and moves them between the peers and a rights
 * service. A joining player gets a record marked for fetching; the frame step picks one marked
 * record at a time, requests its rights and, on the answer, admits, refuses or kicks the player
 * and sends the stored record out. Outgoing messages are staged in members before the event fires,
 * and the payload writer serialises from those members. Incoming records are merged while they are
 * read, whereas change notices and list requests are only noted then and become new fetches in
 * OnEvent on the host.
 */
#include "net/session/NetworkRights.h"

#include "engine/foundation/debug/Log.h"
#include "net/socket/NetworkBuffer.h"
#include "net/session/NetworkCampParams.h"
#include "net/object/NetworkObjectManager.h"
#include "net/session/NetworkSessions.h"
#include "net/connection/WDM2Connection.h"
#include "net/lobby/MatchMaking.h"
#include "platform/process/CallTrace.h"

namespace Network
{
namespace
{
// Shared by all instances and left alone by Reset, so the mode lasts until SetDirectConnection
// changes it.
bool s_bDirectConnection = false; // main thread

// Owner 254 marks an empty record. Without this test a lookup for 254 would return a free record
// as if it belonged to a player.
bool IsPlayerOwner(uint8_t nOwner)
{
    return nOwner != CNetworkRights::kFree && nOwner != CNetworkRights::kNobody;
}

double Now()
{
    return static_cast<double>(GetNetworkTime());
}

// The live connection's view.
class CLiveRightsConnection final : public IRightsConnection
{
public:
    bool GetPlayer(uint8_t nOwner, SPlayer& player) const override
    {
        return Fill(CWDM2Connection::GetPlayerInfo(nOwner), player);
    }
    bool FindBySteamId(uint64_t nSteamId, SPlayer& player) const override
    {
        return Fill(CWDM2Connection::GetPlayerInfoBySteamId(nSteamId), player);
    }
    void ContinueConnection(uint8_t nOwner, bool bAllow, int32_t nKickReason) override
    {
        if (CWDM2Connection* pLive = CWDM2Connection::GetLive())
            pLive->ContinueConnectionForThisPlayer(nOwner, bAllow, static_cast<CWDM2Connection::EKickReason>(nKickReason));
    }
    void Kick(uint8_t nOwner, int32_t nKickReason) override
    {
        // The connection kicks by channel, not by owner, so the owner is translated first. A
        // player without a channel in range is left alone.
        const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(nOwner);
        CWDM2Connection* pLive = CWDM2Connection::GetLive();
        if (pInfo && pLive && pInfo->nChannel < CWDM2Connection::kMaxAddress)
            pLive->KickClient(pInfo->nChannel, static_cast<CWDM2Connection::EKickReason>(nKickReason));
    }
    void RemoveFromLobby(uint8_t nOwner, bool bBanned) override
    {
        if (const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(nOwner))
            MatchMaking::Room::RemoveMember(pInfo->nSteamId, bBanned);
    }
    // Only the low byte counts: 256 reads as private, 257 as public.
    bool IsCampPublic() const override { return (CNetworkCampParams::GetParams().nPublic & 0xFF) != 0; }
    bool IsLocalHost() const override
    {
        return CNetworkSessions::Get().LocalPlayerHasRole(CNetworkSessions::e_RoleHost);
    }
    uint8_t GetHostOwner() const override { return GetHostOwnerId(); }

private:
    // On null the player is left as the caller set it up, so a fresh SPlayer keeps its "none"
    // values: owner 255, channel 255, web id -1.
    static bool Fill(const CWDM2Connection::SPlayerInfo* pInfo, SPlayer& player)
    {
        if (!pInfo)
            return false;
        player.nOwner = pInfo->nOwner;
        player.nChannel = pInfo->nChannel;
        player.nSteamId = pInfo->nSteamId;
        player.nWebId = pInfo->nWebId;
        return true;
    }
};
} // namespace

CNetworkRights::CNetworkRights() : ReliableEvent(0)
{
    SetFixedSlot(e_FixedSlotRights);
}

CNetworkRights& CNetworkRights::Get()
{
    static CNetworkRights s_Rights; // main thread
    return s_Rights;
}

void CNetworkRights::SetDirectConnection(bool bOn)
{
    s_bDirectConnection = bOn;
}

IRightsConnection& CNetworkRights::Connection() const
{
    static CLiveRightsConnection s_Live;
    // Looked up on each call, so an installed connection takes effect at once and removing it
    // falls back to the live one. The installed pointer is borrowed; this class does not delete
    // it.
    return m_pConnection ? *m_pConnection : s_Live;
}

// [SECTION] records

int CNetworkRights::FindIndex(uint8_t nOwner) const
{
    // The first match wins. One record per owner holds only because the code that adds a player
    // searches for its owner before taking a free record.
    for (int i = 0; i < kRecords; ++i)
        if (m_aRecords[i].nOwner == nOwner)
            return i;
    return -1;
}

int CNetworkRights::FindFree() const
{
    return FindIndex(kFree);
}

const CNetworkRights::SRecord* CNetworkRights::FindRecord(uint8_t nOwner) const
{
    const int i = IsPlayerOwner(nOwner) ? FindIndex(nOwner) : -1;
    return i >= 0 ? &m_aRecords[i] : nullptr;
}

void CNetworkRights::Reset()
{
    TraceCall("CNetworkRights::Reset");
    ++m_nResetCalls;
    for (SRecord& record : m_aRecords)
        record = SRecord();
    // The pending request is dropped together with the state, so an answer for the old table is
    // not applied to the emptied one. The installed service and connection stay.
    if (m_pService)
        m_pService->Release();
    m_nState = e_FetchIdle;
    m_nFetchOwner = kFree;
    m_bNewPlayer = false;
}

bool CNetworkRights::HasRight(uint8_t nOwner, int nRight) const
{
    // This comes before the range test, so for owner 255 or in direct-connection mode even a right
    // number outside the table is granted.
    if (nOwner == kNobody || s_bDirectConnection)
        return true;
    if (nRight < 0 || nRight >= kRights)
        return false;
    const SRecord* pRecord = FindRecord(nOwner);
    if (!pRecord)
        return !m_pService; // without the service every player holds every right
    // A record still waiting for its first answer grants nothing. A later refetch leaves bLoaded
    // set, so the old rights stay in force until the new ones arrive.
    if (!pRecord->bLoaded)
        return false;
    // With nRights 0x90, bits 4 and 7 are set: right 7 tests 0x80 and is held, right 5 tests 0x20
    // and is not.
    return (pRecord->nRights & (1u << nRight)) != 0;
}

// Changes the local table only: no message is sent and no one is kicked.
void CNetworkRights::SetPeerRights(uint8_t nOwner, uint32_t nBits)
{
    SRightsAnswer rights;
    rights.bRead = true;
    rights.bWrite = true;
    rights.nCategory = kCategoryCustom;
    rights.nRights = nBits & kAllRights;
    int i = FindIndex(nOwner);
    if (i < 0)
        i = FindFree();
    // The owner is tested after the lookup, which for owner 254 finds a free record; nothing may
    // be stored before this test.
    if (!IsPlayerOwner(nOwner) || i < 0)
        return;
    StoreFromService(i, nOwner, rights);
}

// The caller must pass a valid index and a player's owner id. bCheckSlot and bFull are not
// touched, so a player waiting for admission keeps waiting until HandleAnswer settles it. A fetch
// still marked for the record is cancelled.
void CNetworkRights::StoreFromService(int nIndex, uint8_t nOwner, const SRightsAnswer& rights)
{
    SRecord& record = m_aRecords[nIndex];
    record.nOwner = nOwner;
    record.bAuthor = rights.bAuthor;
    record.bWrite = rights.bWrite;
    record.bRead = rights.bRead;
    record.nCategory = rights.nCategory;
    // Bits above the twelve known rights are cut: 0x1FFF is stored as 0x0FFF.
    record.nRights = rights.nRights & kAllRights;
    record.bLoaded = 1;
    record.bFetchPending = 0;
}

// A repeated call for a known owner does nothing, so loaded rights and waiting flags survive. The
// two flags choose the admission rule in HandleAnswer: bCheckSlot asks for readable rights, bFull
// also for a particular preset.
void CNetworkRights::NewPlayerConnected(uint8_t nOwner, bool bNotFull, bool bFull)
{
    if (!IsPlayerOwner(nOwner) || FindIndex(nOwner) >= 0)
        return;
    const int i = FindFree();
    if (i < 0)
    {
        LogPrintf("NetworkRights : no free record for OwnerId(%d)\n", nOwner);
        return;
    }
    SRecord& record = m_aRecords[i];
    record = SRecord();
    record.nOwner = nOwner;
    record.bFetchPending = 1;
    record.bCheckSlot = bNotFull ? 1 : 0;
    record.bFull = bFull ? 1 : 0;
    // Lets the idle state look for a fetch even on a peer that is not the host.
    m_bNewPlayer = true;
    LogPrintf("NetworkRights : New player connected OwnerId(%d) index(%d)\n", nOwner, i);
}

void CNetworkRights::RemovePlayerRights(uint8_t nOwner)
{
    const int i = IsPlayerOwner(nOwner) ? FindIndex(nOwner) : -1;
    if (i < 0)
        return;
    m_aRecords[i] = SRecord();
    // The record is already empty here, so the owner has to travel in its own member; the notice
    // carries nothing else.
    m_nOutOwner = nOwner;
    SendToHost(e_ChangedPlayerRights);
    // In a public camp the player loses the record but is not kicked.
    if (!Connection().IsCampPublic())
    {
        LogPrintf("%.3f KickClient RemovePlayerRights\n", Now());
        Connection().Kick(nOwner, kKickKick);
        // A member no longer of a private camp may still be let in again: kicked from the lobby.
        Connection().RemoveFromLobby(nOwner, false);
    }
}

// Adds a record for an unknown player, where UpdatePlayerRights ignores one. With the table full
// the change is dropped and no notice is sent.
void CNetworkRights::UpdateOrAddPlayerRights(uint8_t nOwner, const SRightsAnswer& rights)
{
    if (!IsPlayerOwner(nOwner))
        return;
    int i = FindIndex(nOwner);
    if (i < 0)
        i = FindFree();
    if (i < 0)
        return;
    ChangePlayerRights(i, nOwner, rights, "UpdateOrAddPlayerRights");
}

void CNetworkRights::UpdatePlayerRights(uint8_t nOwner, const SRightsAnswer& rights)
{
    const int i = IsPlayerOwner(nOwner) ? FindIndex(nOwner) : -1;
    if (i < 0)
        return;
    ChangePlayerRights(i, nOwner, rights, "UpdatePlayerRights");
}

void CNetworkRights::ChangePlayerRights(int nIndex, uint8_t nOwner, const SRightsAnswer& rights, const char* szChange)
{
    StoreFromService(nIndex, nOwner, rights);
    m_nOutOwner = nOwner;
    // Only the owner id is sent. The host then fetches the rights from the service itself instead
    // of taking values from this peer.
    SendToHost(e_ChangedPlayerRights);
    if (!rights.bRead)
    {
        LogPrintf("%.3f KickClient %s\n", Now(), szChange);
        Connection().Kick(nOwner, kKickKick);
        // A player who may no longer read the camp is banned from its lobby as well.
        Connection().RemoveFromLobby(nOwner, true);
    }
}

void CNetworkRights::RequestRightsList()
{
    // The host responds by marking its players for fetching, so their rights come back as separate
    // updates while those fetches succeed.
    SendToHost(e_PlayerRightsListRequest);
}

void CNetworkRights::FlagAllForFetch()
{
    for (SRecord& record : m_aRecords)
        if (IsPlayerOwner(record.nOwner))
            record.bFetchPending = 1;
}

// [SECTION] fetch machine

void CNetworkRights::UpdateRequests()
{
    TraceCall("CNetworkRights::UpdateRequests");
    ++m_nUpdateCalls;
    Update();
}

// Makes at most one state change per call, so a fetch takes at least three calls: pick, request,
// answer. Without a service the machine stands still.
void CNetworkRights::Update()
{
    if (!m_pService)
        return;
    switch (m_nState)
    {
    case e_FetchIdle:
        // The host scans on every idle step. Another peer scans once per arrival, as the flag is
        // cleared whether or not a player was picked.
        if (Connection().IsLocalHost() || m_bNewPlayer)
        {
            PickNextFetch();
            m_bNewPlayer = false;
        }
        break;
    case e_FetchRequest:
    {
        if (!IsPlayerOwner(m_nFetchOwner))
        {
            LogPrintf("NetworkRights : Invalid playerId to request rights (%d)\n", m_nFetchOwner);
            m_nState = e_FetchIdle;
            break;
        }
        IRightsConnection::SPlayer player;
        Connection().GetPlayer(m_nFetchOwner, player);
        LogPrintf("NetworkRights : Request player rights saveId(%d) ownerId(%d) playerWebId(%d)\n",
                  static_cast<int>(m_pService->GetSaveId()), m_nFetchOwner, player.nWebId);
        // When the service cannot send now, the state stays and the same player is requested again
        // on the next step.
        if (m_pService->RequestPlayerRights(player.nWebId))
            m_nState = e_FetchWaiting;
        break;
    }
    case e_FetchWaiting:
        if (m_pService->IsCompleted())
        {
            // The answer is read from the service, so it must be handled before the request is
            // released.
            HandleAnswer();
            m_pService->Release();
            m_nState = e_FetchIdle;
        }
        break;
    default: m_nState = e_FetchIdle; break;
    }
}

void CNetworkRights::PickNextFetch()
{
    for (SRecord& record : m_aRecords)
    {
        if (!IsPlayerOwner(record.nOwner) || !record.bFetchPending)
            continue;
        IRightsConnection::SPlayer player;
        // A player the connection does not know yet, or whose web id is still -1, keeps its mark
        // and is tried in a later scan. Meanwhile it does not hold up the records behind it.
        if (!Connection().GetPlayer(record.nOwner, player) || player.nWebId == -1 || player.nOwner >= 128)
            continue;
        m_nFetchOwner = record.nOwner;
        m_nState = e_FetchRequest;
        // Cleared on picking, so a failed fetch is not repeated until something marks the record
        // again.
        record.bFetchPending = 0;
        // An unloaded record means a newcomer, which is sent the whole table so that it learns the
        // other players' rights. Refetching a loaded record skips this.
        if (!record.bLoaded)
        {
            m_nOutOwner = record.nOwner;
            Send(e_PlayerRightsList, MaskOf(record.nOwner));
        }
        return;
    }
}

bool CNetworkRights::RefuseWaitingPlayer()
{
    // A joining player waits for its admission until the service's answer is handled: an answer that
    // cannot be used refuses it rather than leaving it waiting.
    const int i = FindIndex(m_nFetchOwner);
    // False tells the caller that the player is not waiting for admission, so a kick may be the
    // right step instead.
    if (i < 0 || (!m_aRecords[i].bCheckSlot && !m_aRecords[i].bFull))
        return false;
    // Both flags are cleared so that a later failed answer is not taken for another pending
    // admission.
    m_aRecords[i].bCheckSlot = 0;
    m_aRecords[i].bFull = 0;
    LogPrintf("NetworkRights : no usable rights for joining playerId(%d), refused\n", m_nFetchOwner);
    Connection().ContinueConnection(m_nFetchOwner, false, kKickRights);
    return true;
}

void CNetworkRights::HandleAnswer()
{
    IRightsConnection& connection = Connection();
    const int32_t nStatus = m_pService->GetStatus();
    // A failed request never changes stored rights. For a player already admitted, status 500 has
    // no effect while 404 leads to a kick.
    if (nStatus != 200)
    {
        const std::string body = m_pService->GetBody();
        LogPrintf("NetworkRights : Network error retrieving rights (Code %i) body(%.*s)\n", nStatus,
                  static_cast<int>(body.size() < 200 ? body.size() : 200), body.c_str());
        IRightsConnection::SPlayer player;
        // A player who has gone, or has no peer slot, can be neither refused nor kicked.
        if (!connection.GetPlayer(m_nFetchOwner, player) || player.nChannel >= 128)
            return;
        // Comes before the 404 test so that a waiting player is refused once and not kicked as
        // well.
        if (RefuseWaitingPlayer())
            return;
        if (nStatus == 404)
        {
            LogPrintf("KickClient after failed server request playerId(%d)\n", m_nFetchOwner);
            connection.Kick(m_nFetchOwner, kKickKick);
        }
        return;
    }
    SRightsAnswer answer;
    if (!m_pService->ReadAnswer(answer))
    {
        LogPrintf("NetworkRights : Fail parse Right::Get\n");
        RefuseWaitingPlayer();
        return;
    }
    // The answer must be about the player being fetched: another player's rights are not taken.
    IRightsConnection::SPlayer player;
    // The service names the player by platform id, which is turned into an owner id through the
    // connection before the comparison.
    if (!connection.FindBySteamId(answer.nPlatformId, player) || player.nOwner != m_nFetchOwner)
    {
        LogPrintf("NetworkRights : rights answer for another player (owner %d) ignored\n", m_nFetchOwner);
        RefuseWaitingPlayer();
        return;
    }
    // The record may have been removed while the request was under way; a free one is then used.
    int i = FindIndex(m_nFetchOwner);
    if (i < 0)
        i = FindFree();
    if (i < 0)
        return;
    SRecord& record = m_aRecords[i];
    // When reading is denied the answer is neither stored nor sent to other peers. The player is
    // refused if its slot check is pending, otherwise kicked.
    if (!answer.bRead)
    {
        if (record.bCheckSlot)
        {
            record.bCheckSlot = 0;
            connection.ContinueConnection(m_nFetchOwner, false, kKickRights);
        }
        else
        {
            LogPrintf("%.3f Kick client !m_pPlayersRights[nIndex].m_bCheckSlotRight NetworkRights line %d\n", Now(),
                      675);
            connection.Kick(m_nFetchOwner, kKickKick);
        }
        return;
    }
    // Copied because record is a reference and its flag is cleared before the admission choice
    // below is made.
    const uint8_t bCheckSlot = record.bCheckSlot;
    const uint8_t bFull = record.bFull;
    StoreFromService(i, m_nFetchOwner, answer);
    record.bCheckSlot = 0;
    bool bSpread = true;
    // Tested before bCheckSlot, so with both flags set the full-camp rule decides: only rights
    // matching preset 0 get in. A refused player's rights are not sent to the other peers.
    if (bFull)
    {
        record.bFull = 0;
        SRightsFields fields{record.bRead != 0, record.bWrite != 0, record.bAuthor != 0, true, record.nCategory,
                             record.nRights};
        const bool bAdmit = GetPreset(fields) == 0;
        connection.ContinueConnection(m_nFetchOwner, bAdmit, kKickFull);
        bSpread = bAdmit;
    }
    else if (bCheckSlot)
        connection.ContinueConnection(m_nFetchOwner, true, kKickRights);
    if (bSpread)
    {
        // The update message is written from this copy, not from the table.
        m_OutEntry = record;
        Send(e_UpdatePlayerRights, kAllPeers);
    }
}

// [SECTION] messages

uint32_t CNetworkRights::MaskOf(uint8_t nOwner) const
{
    // Channel 5 gives 1 << 5 = 0x20. An unknown player or a channel of 32 and above gives 0, which
    // keeps the shift within 32 bits and means "no reachable peer" to the callers.
    IRightsConnection::SPlayer player;
    if (Connection().GetPlayer(nOwner, player) && player.nChannel < 32)
        return 1u << player.nChannel;
    return 0;
}

void CNetworkRights::Send(int32_t nMessage, uint32_t nMask)
{
    if (nMask == 0)
        return;
    // Must be set before firing, since WritePayload chooses the layout by it. Callers likewise
    // fill m_nOutOwner or m_OutEntry beforehand.
    m_nOutgoing = nMessage;
    Fire(nMask, true);
}

void CNetworkRights::SendToHost(int32_t nMessage)
{
    const int32_t nHost = CNetworkSessions::Get().GetRoleOwner(CNetworkSessions::e_RoleHost);
    const uint32_t nMask = nHost >= 0 && nHost < 32 ? MaskOf(static_cast<uint8_t>(nHost)) : 0;
    // If the host's slot cannot be found the message goes to all peers; those that are not the
    // host ignore it in OnEvent.
    Send(nMessage, nMask ? nMask : kAllPeers);
}

void CNetworkRights::WriteEntry(INetworkBufferOut& out, const SRecord& record)
{
    // Twelve bytes: four single bytes and two integers of four. The order must match ReadEntry.
    // The pending, loaded and waiting flags are local state and are not sent.
    out.WriteByte(record.nOwner).WriteByte(record.bRead).WriteByte(record.bWrite).WriteByte(record.bAuthor);
    out.WriteInt(record.nCategory).WriteInt(record.nRights);
}

bool CNetworkRights::ReadEntry(INetworkBufferIn& in, SRecord& entry)
{
    in.ReadByte(&entry.nOwner).ReadByte(&entry.bRead).ReadByte(&entry.bWrite).ReadByte(&entry.bAuthor);
    in.ReadInt(&entry.nCategory).ReadInt(&entry.nRights);
    // On false the entry may be partly filled, so callers discard it.
    return !in.HasReadFailed();
}

void CNetworkRights::ApplyEntry(const SRecord& entry, SRecord& record)
{
    // This only logs. Both callers turn away owners of 128 and above before they get here.
    if (entry.nOwner >= 128)
        LogPrintf("NetworkRights ERROR: Receive rights for playerId(%d)\n", entry.nOwner);
    record.nOwner = entry.nOwner;
    record.bRead = entry.bRead;
    record.bWrite = entry.bWrite;
    record.bAuthor = entry.bAuthor;
    record.nCategory = entry.nCategory;
    record.nRights = entry.nRights & kAllRights;
    record.bFetchPending = 0;
    // Marks the rights as usable, so HasRight answers from the record without a fetch on this
    // peer.
    record.bLoaded = 1;
}

void CNetworkRights::ApplyList(const SRecord (&entries)[kRecords])
{
    // The HOST's list is its whole table: a player it does not list has left, and each listed player is
    // merged into his own record (or a free one), wherever the list puts him and whatever gaps it has.
    // A player listed twice takes the later entry: every owner keeps one record.
    bool abListed[kRecords] = {};
    // Marks the local records whose owners are in the list. The limit of 128 matches the merge
    // below, so an entry refused there does not keep a record alive.
    for (const SRecord& entry : entries)
        if (IsPlayerOwner(entry.nOwner) && entry.nOwner < 128)
            for (int i = 0; i < kRecords; ++i)
                abListed[i] = abListed[i] || m_aRecords[i].nOwner == entry.nOwner;
    // Freed before the merge: with all 32 records in use, one player gone and one new, the
    // newcomer finds room only because the old record is emptied first.
    for (int i = 0; i < kRecords; ++i)
        if (!abListed[i])
            m_aRecords[i] = SRecord();
    for (const SRecord& entry : entries)
    {
        if (entry.nOwner == kFree)
            continue;
        if (entry.nOwner >= 128)
        {
            LogPrintf("NetworkRights ERROR: Receive rights for playerId(%d)\n", entry.nOwner);
            continue;
        }
        int i = FindIndex(entry.nOwner);
        if (i < 0)
            i = FindFree();
        if (i >= 0)
            ApplyEntry(entry, m_aRecords[i]);
    }
}

void CNetworkRights::WriteMessage(INetworkBufferOut& out, int32_t nMessage, uint8_t nOwner)
{
    // Uses the same staging members as Send, so it replaces whatever was staged there.
    m_nOutgoing = nMessage;
    m_nOutOwner = nOwner;
    if (const SRecord* pRecord = FindRecord(nOwner))
        m_OutEntry = *pRecord;
    WritePayload(out, 0);
}

void CNetworkRights::WritePayload(INetworkBufferOut& out, uint8_t)
{
    out.WriteInt(m_nOutgoing);
    switch (m_nOutgoing)
    {
    case e_UpdatePlayerRights:
        LogPrintf("MessageUpdatePlayerRightsWrite PlayerId(%d) RightsField(%d)\n", m_OutEntry.nOwner,
                  static_cast<int>(m_OutEntry.nRights));
        WriteEntry(out, m_OutEntry);
        break;
    case e_ChangedPlayerRights:
        LogPrintf("MessageChangedPlayerRightsWrite PlayerID(%d)\n", m_nOutOwner);
        out.WriteByte(m_nOutOwner);
        break;
    case e_PlayerRightsList:
        LogPrintf("MessagePlayerRightsListWrite\n");
        // Free records are written too, so the list has a fixed size the reader can count on: 4 +
        // 32 * 12 = 388 bytes.
        for (const SRecord& record : m_aRecords)
            WriteEntry(out, record);
        break;
    // A list request has no body beyond its message number.
    default: LogPrintf("MessagePlayerRightsListWrite\n"); break;
    }
}

bool CNetworkRights::ReadRecord(INetworkBufferIn& in)
{
    return ReadMessage(in, GetSender());
}

bool CNetworkRights::ReadMessage(INetworkBufferIn& in, uint8_t nSender)
{
    int32_t nMessage = -1;
    in.ReadInt(&nMessage);
    const bool bFromHost = nSender == Connection().GetHostOwner();
    // Cleared first, so a dropped message or one that sets records leaves nothing for OnEvent to
    // act on. Below, a break leads to the malformed-message log, while a return of false means a
    // readable message was refused.
    m_nIncoming = -1;
    switch (nMessage)
    {
    case e_UpdatePlayerRights:
    {
        SRecord entry;
        if (!ReadEntry(in, entry))
            break;
        LogPrintf("MessageUpdatePlayerRightsRead playerId: %d customRights: %d\n", entry.nOwner,
                  static_cast<int>(entry.nRights));
        if (!bFromHost)
        {
            LogPrintf("NetworkRights : rights from peer %d, not the HOST, dropped\n", nSender);
            return false;
        }
        if (!IsPlayerOwner(entry.nOwner) || entry.nOwner >= 128)
        {
            LogPrintf("NetworkRights ERROR: Receive rights for playerId(%d)\n", entry.nOwner);
            return false;
        }
        int i = FindIndex(entry.nOwner);
        if (i < 0)
            i = FindFree();
        if (i >= 0)
            ApplyEntry(entry, m_aRecords[i]);
        return true;
    }
    case e_ChangedPlayerRights:
    {
        uint8_t nOwner = kFree;
        in.ReadByte(&nOwner);
        if (in.HasReadFailed())
            break;
        LogPrintf("MessageChangedPlayerRightsRead (to HOST) PlayerID(%d)\n", nOwner);
        // Accepted from any sender because it carries no rights: at most it makes the host fetch
        // that player again.
        m_nIncoming = nMessage;
        m_nInOwner = nOwner;
        return true;
    }
    case e_PlayerRightsList:
    {
        // Read into a local array first, so a list cut short leaves the table as it was. The break
        // only leaves the loop; the failure test after it rejects the message.
        SRecord entries[kRecords];
        for (SRecord& entry : entries)
            if (!ReadEntry(in, entry))
                break;
        if (in.HasReadFailed())
            break;
        LogPrintf("MessagePlayerRightsListRead\n");
        if (!bFromHost)
        {
            LogPrintf("NetworkRights : rights list from peer %d, not the HOST, dropped\n", nSender);
            return false;
        }
        ApplyList(entries);
        return true;
    }
    case e_PlayerRightsListRequest:
        LogPrintf("MessagePlayerRightsListRead\n");
        m_nIncoming = nMessage;
        return true;
    default: break;
    }
    LogPrintf("NetworkRights : a malformed message (%d) from peer %d dropped\n", nMessage, nSender);
    return false;
}

void CNetworkRights::OnEvent()
{
    const int32_t nMessage = m_nIncoming;
    // Cleared as it is taken, so each noted message is acted on once.
    m_nIncoming = -1;
    if (!Connection().IsLocalHost())
        return;
    if (nMessage == e_ChangedPlayerRights)
    {
        // An owner without a record here is ignored; a notice does not add a player.
        const int i = IsPlayerOwner(m_nInOwner) ? FindIndex(m_nInOwner) : -1;
        if (i >= 0)
            m_aRecords[i].bFetchPending = 1;
    }
    else if (nMessage == e_PlayerRightsListRequest)
        FlagAllForFetch();
}

} // namespace Network
