/*
 * Decides which session a player is in and who holds the HOST, dispatch and validator roles, and
 * keeps the peers' copies in step. Parallel tables share one record index: the present table holds
 * where a player is, the future table where it is going. The peer with the HOST role edits both
 * and sends updates; other peers send it requests and overwrite their tables from its answers. A
 * move takes two calls, NextSession to reserve a place and JoinNextSession to enter it, with
 * session 0 in between. OnTablesChanged compares the tables with a third, applied copy and turns
 * differences into session and host notifications.
 */
#include "net/session/NetworkSessions.h"

#include <algorithm>
#include <random>

#include "engine/foundation/debug/Log.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"
#include "net/connection/WDM2Connection.h"

namespace Network
{
namespace
{
// When set, it replaces the network object as the way out in SendMessage. Null selects the object.
CNetworkSessions::MessageSender s_pSessionsSender = nullptr;           // main thread
CNetworkSessions::HostChangeHandler s_pHostChangeHandler = nullptr;    // main thread
ISessionRewards* s_pRewards = nullptr;                                  // main thread
// A session whose quest equals this id counts as the camp: the HOST role prefers its players, and
// finishing it gives no reward.
int32_t s_nCampQuestId = 0;                                            // main thread

// Role n is kept as bit n, so role 2 becomes mask 4. Callers check the range of a role number that
// comes from outside before they shift by it.
constexpr uint8_t kRoleBit(int32_t nRole)
{
    return static_cast<uint8_t>(1u << nRole);
}

// The empty marker is accepted because updates also carry emptied records, which is how a receiver
// learns that a player is gone.
bool ValidRecordOwner(uint8_t nOwner)
{
    return nOwner < kMaxOwners || nOwner == CNetworkSessions::kEmptyOwner;
}

// Two values besides the real numbers must pass: 0 for a player between sessions, and -1, which
// FindSession puts in its refusal when no number is free.
bool ValidSessionNumber(int32_t nSession)
{
    return nSession >= -1 && nSession <= CNetworkSessions::kSessionNumbers;
}

// Session numbers are reused, so a random id goes with the number to tell a new session from an
// earlier one that had the same number.
uint32_t RandomSessionId()
{
    std::random_device source;
    return static_cast<uint32_t>(source());
}

// The network object that carries the session messages (stream channel, no session).
class CSessionsObject : public NetworkObject
{
public:
    CSessionsObject() : NetworkObject(0, kOwnerNone) { SetFixedSlot(e_FixedSlotSessions); }
    // Reading goes to the instance returned by Get(); another CNetworkSessions instance receives
    // nothing through this object.
    void ReadEntry(INetworkBufferIn& in, uint8_t nPeer, float, bool) override
    {
        CNetworkSessions::Get().ReadMessage(in, nPeer);
    }
    void WriteEntry(INetworkBufferOut& out, uint8_t nPeer) override { CNetworkSessions::Get().WriteMessage(out, nPeer); }
    uint8_t GetSessionNumber() const override { return kSessionlessObject; }
    const char* GetName() const override { return "CNetworkSessions"; }
};

// The static is built on the first call, so it does not depend on the order in which globals of
// different files are constructed.
CSessionsObject& SessionsObject()
{
    static CSessionsObject s_Object; // main thread
    return s_Object;
}

// Reattaches the object when it is unregistered or when its slot now names another object.
// Otherwise it changes nothing, so SendMessage can call it before each send.
void EnsureObjectRegistered()
{
    CSessionsObject& object = SessionsObject();
    if (!object.IsRegistered() || GetSlotObject(object.GetSlot()) != &object)
        object.Reattach(kOwnerNone);
}

void LogRecord(const char* pWhat, const SSessionPlayer& player)
{
    LogPrintf("%s Owner(%d) Session(%d) Status(%d) Quest(%d) Roles(%d) ConnectNumber(%u)\n", pWhat, player.nOwner,
              player.info.nSession, player.info.nStatus, player.info.params.nQuestId, player.nRoles,
              player.nConnectNumber);
}
} // namespace

CNetworkSessions::CNetworkSessions()
{
    ClearTables();
}

// Known sessions, the current parameters and the local status are not touched here; what is reset
// is the tables, the sent masks and the state of a move in progress.
void CNetworkSessions::ClearTables()
{
    for (int32_t i = 0; i < kRecords; ++i)
    {
        m_aApplied[i] = SSessionPlayer{};
        m_aPresentTable[i] = SSessionPlayer{};
        m_aFutureTable[i] = SSessionPlayer{};
        // All bits set means every peer already has this empty record, so it is not sent.
        // EmptyRecord does the opposite and writes 0, because there the emptiness is news.
        m_anSentMasks[i] = 0xFFFFFFFFu;
    }
    m_nNextHint = kHintNewSession;
    m_NextSessionInfo = SSessionInfo{};
    m_nNextRoles = 0;
    m_bIsHost = false;
    m_Pending = SPendingSessionRequest{};
    m_bJoined = false;
    m_bApplyPending = false;
    m_nOutgoing = e_MsgNone;
}

// Purely local: no message goes out and OnTablesChanged is not run, so no leave or host notice
// follows from the reset.
void CNetworkSessions::ResetTables()
{
    LogPrintf("%.3f Reset NetworkSessions\n", GetNetworkTime());
    ClearTables();
}

void CNetworkSessions::SetMessageSender(MessageSender pSender)
{
    s_pSessionsSender = pSender;
}

void CNetworkSessions::RegisterNetworkObject()
{
    EnsureObjectRegistered();
    // The owner is set here as well because EnsureObjectRegistered passes kOwnerNone only when it
    // has to reattach the object.
    SessionsObject().SetOwner(kOwnerNone);
}

void CNetworkSessions::SetCampQuestId(int32_t nQuestId)
{
    s_nCampQuestId = nQuestId;
}

int32_t CNetworkSessions::GetCampQuestId()
{
    return s_nCampQuestId;
}

void CNetworkSessions::SetHostChangeHandler(HostChangeHandler pHandler)
{
    s_pHostChangeHandler = pHandler;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Queries

uint8_t CNetworkSessions::LocalOwner() const
{
    return GetLocalPeerId();
}

// The index found is valid in the present, future and applied tables and also names this player's
// bit in the sent masks. It is -1 when the owner has no record.
int32_t CNetworkSessions::FindPresentIndex(uint8_t nOwner) const
{
    // The marker names no player; searching for it could return an unused record as if somebody
    // held it.
    if (nOwner == kEmptyOwner)
        return -1;
    for (int32_t i = 0; i < kRecords; ++i)
        if (m_aPresentTable[i].nOwner == nOwner)
            return i;
    return -1;
}

int32_t CNetworkSessions::LocalPresentIndex() const
{
    return FindPresentIndex(LocalOwner());
}

// The pointer leads into the live table, so what it shows changes with the next edit or update.
// Copy the record if it must outlast one.
const SSessionPlayer* CNetworkSessions::FindPresentRecord(uint8_t nOwner) const
{
    const int32_t i = FindPresentIndex(nOwner);
    return i < 0 ? nullptr : &m_aPresentTable[i];
}

const SSessionPlayer* CNetworkSessions::FindFutureRecord(uint8_t nOwner) const
{
    if (nOwner == kEmptyOwner)
        return nullptr;
    for (const SSessionPlayer& player : m_aFutureTable)
        if (player.nOwner == nOwner)
            return &player;
    return nullptr;
}

bool CNetworkSessions::HasTableRecords() const
{
    return std::any_of(std::begin(m_aPresentTable), std::end(m_aPresentTable),
                       [](const SSessionPlayer& player) { return !player.IsEmpty(); });
}

// HOST is looked up across all sessions, the other roles only within the local player's future
// session. With the local player heading for session 3, a dispatch holder in session 5 is passed
// over. Without a local record the answer is kEmptyOwner even if the table names a HOST.
uint8_t CNetworkSessions::GetTableRoleOwner(int32_t nRole) const
{
    const int32_t nLocal = LocalPresentIndex();
    if (nRole < 0 || nRole >= kRoles || LocalOwner() == kPeerUnassigned || nLocal < 0)
        return kEmptyOwner;
    const int8_t nSession = m_aFutureTable[nLocal].info.nSession;
    for (const SSessionPlayer& player : m_aFutureTable)
        if (!player.IsEmpty() && (player.nRoles & kRoleBit(nRole)) && (nRole == e_RoleHost || player.info.nSession == nSession))
            return player.nOwner;
    return kEmptyOwner;
}

// Unlike GetTableRoleOwner, this needs no local record and ignores sessions: the first holder in
// index order is returned. UpdateRoles uses it to learn whether there is a HOST at all.
uint8_t CNetworkSessions::GetPresentRoleOwner(int32_t nRole) const
{
    if (nRole < 0 || nRole >= kRoles)
        return kEmptyOwner;
    for (const SSessionPlayer& player : m_aPresentTable)
        if (!player.IsEmpty() && (player.nRoles & kRoleBit(nRole)))
            return player.nOwner;
    return kEmptyOwner;
}

// Owners beyond nMax are left out without notice; the result is the number written, not the number
// of players.
int32_t CNetworkSessions::GetPresentOwners(uint8_t* pOwners, int32_t nMax) const
{
    int32_t n = 0;
    for (const SSessionPlayer& player : m_aPresentTable)
        if (!player.IsEmpty() && n < nMax)
            pOwners[n++] = player.nOwner;
    return n;
}

int32_t CNetworkSessions::GetFutureOwnersWithQuest(uint8_t* pOwners, int32_t nMax, int32_t nQuestId) const
{
    int32_t n = 0;
    for (const SSessionPlayer& player : m_aFutureTable)
        if (!player.IsEmpty() && player.info.params.nQuestId == nQuestId && n < nMax)
            pOwners[n++] = player.nOwner;
    return n;
}

int32_t CNetworkSessions::GetFutureOwnersInSession(uint8_t* pOwners, int32_t nMax, int32_t nSession) const
{
    int32_t n = 0;
    for (const SSessionPlayer& player : m_aFutureTable)
        if (!player.IsEmpty() && player.info.nSession == nSession && n < nMax)
            pOwners[n++] = player.nOwner;
    return n;
}

int32_t CNetworkSessions::CountPlayersInSession(int32_t nSession) const
{
    return int32_t(std::count_if(std::begin(m_aFutureTable), std::end(m_aFutureTable), [&](const SSessionPlayer& player) {
        return !player.IsEmpty() && player.info.nSession == nSession;
    }));
}

// Occupancy is tested in the present table but the session in the future one, so a player in
// transit counts for the session it is heading to.
int32_t CNetworkSessions::CountSessionPlayers(int32_t nSession) const
{
    int32_t n = 0;
    for (int32_t i = 0; i < kRecords; ++i)
        if (!m_aPresentTable[i].IsEmpty() && m_aFutureTable[i].info.nSession == nSession)
            ++n;
    return n;
}

// Builds a mask of link channels, not of record indices, for the other players in the local
// player's present session. Players on channels 2 and 5 give 4 + 32 = 36. The result is 0 when the
// local player has no record.
uint32_t CNetworkSessions::GetSessionPeerMask() const
{
    const int32_t nLocal = LocalPresentIndex();
    if (nLocal < 0)
        return 0;
    uint32_t nMask = 0;
    for (int32_t i = 0; i < kRecords; ++i)
    {
        const SSessionPlayer& player = m_aPresentTable[i];
        if (i == nLocal || player.IsEmpty() || player.info.nSession != m_aPresentTable[nLocal].info.nSession)
            continue;
        // A player without a known link has no channel to name, and a channel of 32 or more has no
        // bit in the mask; both are left out.
        if (const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(player.nOwner))
            if (pInfo->nChannel < 32)
                nMask |= 1u << pInfo->nChannel;
    }
    return nMask;
}

// NextConnectNumber hands out numbers from 1, which leaves 0 free to mean that there is no local
// record.
uint32_t CNetworkSessions::GetLocalConnectNumber() const
{
    const int32_t nLocal = LocalPresentIndex();
    return nLocal < 0 ? 0 : m_aPresentTable[nLocal].nConnectNumber;
}

// Session 0 in the present table marks a player that left one session and has not entered the
// next. An owner without a record is not in transit.
bool CNetworkSessions::IsPlayerInTransit(uint8_t nOwner) const
{
    const SSessionPlayer* pPlayer = FindPresentRecord(nOwner);
    return pPlayer && pPlayer->info.nSession == 0;
}

void CNetworkSessions::AddKnownSession(const SSessionInfo& info)
{
    // A duplicate is ignored, and so is a new session when the list is full; PruneKnownSessions
    // makes room again.
    if (IsKnownSession(info) || m_nKnownSessions >= kMaxKnownSessions)
        return;
    m_aKnownSessions[m_nKnownSessions++] = SKnownSession{info.nSession, info.nSessionId};
}

bool CNetworkSessions::IsKnownSession(const SSessionInfo& info) const
{
    for (int32_t i = 0; i < m_nKnownSessions; ++i)
        if (m_aKnownSessions[i].nSession == info.nSession && m_aKnownSessions[i].nSessionId == info.nSessionId)
            return true;
    return false;
}

// Drops the sessions that no present record plays any more. Number and id must both match, so a
// new session under a reused number does not keep the old entry alive.
void CNetworkSessions::PruneKnownSessions()
{
    for (int32_t i = 0; i < m_nKnownSessions;)
    {
        const SKnownSession known = m_aKnownSessions[i];
        const bool bPlayed = std::any_of(std::begin(m_aPresentTable), std::end(m_aPresentTable), [&](const SSessionPlayer& player) {
            return !player.IsEmpty() && player.info.nSession == known.nSession && player.info.nSessionId == known.nSessionId;
        });
        // Removal moves the last entry into the gap, so the index stays put to test the entry that
        // just arrived. With three entries and entry 0 dropped, entry 2 lands in place 0 and is
        // tested next. The list's order is not kept.
        if (bPlayed)
            ++i;
        else
            m_aKnownSessions[i] = m_aKnownSessions[--m_nKnownSessions];
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The HOST's table changes

int32_t CNetworkSessions::EnsurePresentRecord(uint8_t nOwner)
{
    // The result is -1 both here and when the table is full, so callers must test it before using
    // it as an index.
    if (nOwner >= kMaxOwners)
    {
        LogPrintf("CNetworkSessions: no record for owner %d (not a player's id)\n", nOwner);
        return -1;
    }
    // An existing record is returned unchanged, which makes the call harmless for a player already
    // in the tables.
    const int32_t nFound = FindPresentIndex(nOwner);
    if (nFound >= 0)
        return nFound;
    for (int32_t i = 0; i < kRecords; ++i)
    {
        if (!m_aPresentTable[i].IsEmpty())
            continue;
        SSessionPlayer player;
        player.nOwner = nOwner;
        // Session 0 gives the player a record without a session: no number is reserved and no
        // enter notice is sent until a real number is written over it.
        player.info.nSession = 0;
        player.info.params.nQuestId = m_CurrentParams.nQuestId;
        player.info.params.nRaidLevel = m_CurrentParams.nRaidLevel;
        m_aPresentTable[i] = player;
        m_aFutureTable[i] = player;
        m_aApplied[i] = player;
        // An applied session of -1 differs from whatever the present record holds, so the next
        // ApplySessionChanges sees a change, and it also suppresses a leave notice for a session
        // the player was not in.
        m_aApplied[i].info.nSession = -1;
        // A mask of 0 means that no peer has been sent this record yet.
        m_anSentMasks[i] = 0;
        return i;
    }
    LogPrintf("CNetworkSessions: every record is taken, owner %d has none\n", nOwner);
    return -1;
}

// Returns the lowest number that neither table uses, or -1. With 1 and 2 present and 2 and 4 in
// the future table the mask is 1 + 2 + 4 + 16 = 23, so 3 is returned. Both tables count, because a
// number may still be played by someone about to leave or be reserved by someone on the way. The
// 64-bit mask requires kSessionNumbers to stay below 64.
int32_t CNetworkSessions::GetFreeSession() const
{
    uint64_t nUsed = 1; // session number 0 is never handed out
    for (int32_t i = 0; i < kRecords; ++i)
        for (const SSessionPlayer* pPlayer : {&m_aPresentTable[i], &m_aFutureTable[i]})
            if (!pPlayer->IsEmpty() && pPlayer->info.nSession > 0 && pPlayer->info.nSession <= kSessionNumbers)
                nUsed |= uint64_t(1) << pPlayer->info.nSession;
    for (int32_t nSession = 1; nSession <= kSessionNumbers; ++nSession)
        if (!(nUsed & (uint64_t(1) << nSession)))
            return nSession;
    MessageBoxPrintf("GetFreeSession() returned -1\n");
    return -1;
}

// Resolves a hint to a session: any session of the quest, the session of the player whose id is
// the hint, or a new one. When the first two find nothing they fall through to a new session. An
// existing session comes back with its own parameters and status, so callers must still check that
// it is open and has room.
SSessionInfo CNetworkSessions::FindSession(uint8_t nHint, const SSessionParams& params)
{
    if (nHint == kHintAnySession)
    {
        // Among the quest's sessions the highest number wins: with 2 and 5 running, 5 is chosen.
        // Records still at session 0 are skipped, as there is nothing to join.
        const SSessionPlayer* pBest = nullptr;
        for (const SSessionPlayer& player : m_aFutureTable)
            if (!player.IsEmpty() && player.info.params.nQuestId == params.nQuestId && player.info.nSession > 0 &&
                (!pBest || player.info.nSession > pBest->info.nSession))
                pBest = &player;
        if (pBest)
            return pBest->info;
    }
    else if (nHint != kHintNewSession)
    {
        // The future record is used, so following a player who is in transit leads to its
        // destination and not to session 0.
        const SSessionPlayer* pFollowed = FindFutureRecord(nHint);
        if (pFollowed && pFollowed->info.params.nQuestId == s_nCampQuestId)
            LogPrintf("%.3f FindSession : player is returning to camp, create new session\n", GetNetworkTime());
        else if (pFollowed && pFollowed->info.nSession > 0)
            return pFollowed->info;
    }
    // Nothing is reserved by this: the number counts as taken only once the caller writes the info
    // into a table, so that must happen before the next search.
    SSessionInfo info;
    info.nSession = static_cast<int8_t>(GetFreeSession());
    info.nSessionId = RandomSessionId();
    info.nStatus = SSessionInfo::kOpen;
    info.params = params;
    // With every number in use the session cannot be made: the request is refused as if it were full, so
    // that nobody is placed in a session numbered -1.
    if (info.nSession < 0)
        info.nStatus = SSessionInfo::kFull;
    return info;
}

// Counts on the future table, so places reserved by players in transit are taken. The asker is
// left out, or a member asking again for its own session could be refused because of its own
// place. With a limit of 4, three others leave room and four do not.
bool CNetworkSessions::CheckSessionFull(const SSessionInfo& info, uint8_t nAsker) const
{
    // A negative limit means no limit, as the camp's sessions have.
    if (info.params.nMaxPlayers < 0)
        return false;
    int32_t n = 0;
    for (const SSessionPlayer& player : m_aFutureTable)
        if (!player.IsEmpty() && player.nOwner != nAsker && player.info.nSession == info.nSession)
            ++n;
    return n >= info.params.nMaxPlayers;
}

// One above the largest number in the session, the player's own record excluded: 1 and 4 give 5,
// an empty session gives 1. A lower number therefore means an earlier arrival, which AssignRoles
// relies on to find the oldest player.
uint32_t CNetworkSessions::NextConnectNumber(int32_t nIndex, int32_t nSession) const
{
    uint32_t nLargest = 0;
    for (int32_t i = 0; i < kRecords; ++i)
        if (i != nIndex && !m_aFutureTable[i].IsEmpty() && m_aFutureTable[i].info.nSession == nSession)
            nLargest = std::max(nLargest, m_aFutureTable[i].nConnectNumber);
    return nLargest + 1;
}

// Sets the role in both tables, so it holds at once and also after a move. It sends nothing
// itself; the caller has to follow with something that does, as OpenHostSession does through
// AddPlayer.
void CNetworkSessions::AddRole(int32_t nIndex, int32_t nRole)
{
    if (nIndex < 0 || nIndex >= kRecords || nRole < 0 || nRole >= kRoles || (m_aPresentTable[nIndex].nRoles & kRoleBit(nRole)))
        return;
    LogPrintf("AddRole %d %d\n", nIndex, nRole);
    m_aPresentTable[nIndex].nRoles |= kRoleBit(nRole);
    m_aFutureTable[nIndex].nRoles |= kRoleBit(nRole);
    m_anSentMasks[nIndex] = 0;
}

// Decides roles on the future table and then carries them into the present one. It only edits the
// tables; UpdateRoles sends and acts on the result.
void CNetworkSessions::AssignRoles()
{
    LogPrintf("NetworkSession::AssignRoles\n");
    const uint8_t nHostBit = kRoleBit(e_RoleHost);
    // HOST: it stays in the camp; when its holder left the camp the oldest camp player takes it.
    int32_t nHolder = -1;
    for (int32_t i = 0; i < kRecords && nHolder < 0; ++i)
        if (!m_aFutureTable[i].IsEmpty() && (m_aFutureTable[i].nRoles & nHostBit))
            nHolder = i;
    // A replacement is sought only if nobody holds the role or its holder is heading out of the
    // camp. On equal connect numbers the lower index stays. If the holder leaves and nobody is in
    // the camp, no candidate is found and the holder keeps the role.
    int32_t nCandidate = -1;
    if (nHolder < 0 || m_aFutureTable[nHolder].info.params.nQuestId != s_nCampQuestId)
        for (int32_t i = 0; i < kRecords; ++i)
        {
            const SSessionPlayer& player = m_aFutureTable[i];
            if (!player.IsEmpty() && player.info.params.nQuestId == s_nCampQuestId &&
                (nCandidate < 0 || player.nConnectNumber < m_aFutureTable[nCandidate].nConnectNumber))
                nCandidate = i;
        }
    if (nCandidate >= 0)
    {
        if (nHolder >= 0)
        {
            // The HOST bit moves in both tables in one step, without waiting for anyone to arrive,
            // so the present table does not show old and new holder together.
            m_aFutureTable[nHolder].nRoles &= uint8_t(~nHostBit);
            m_aPresentTable[nHolder].nRoles &= uint8_t(~nHostBit);
            m_anSentMasks[nHolder] = 0;
        }
        m_aFutureTable[nCandidate].nRoles |= nHostBit;
        m_aPresentTable[nCandidate].nRoles |= nHostBit;
        m_anSentMasks[nCandidate] = 0;
    }
    else if (nHolder < 0)
        for (int32_t i = 0; i < kRecords; ++i)
            if (!m_aFutureTable[i].IsEmpty())
            {
                // Nobody holds the role and nobody is in the camp, so the first occupied record
                // takes it; otherwise no peer would be entitled to answer requests.
                m_aFutureTable[i].nRoles |= nHostBit;
                m_aPresentTable[i].nRoles |= nHostBit;
                m_anSentMasks[i] = 0;
                break;
            }
    // DISPATCH and GAMEPLAY_VALIDATOR: each session's oldest player.
    for (int32_t nRole = e_RoleDispatch; nRole <= e_RoleGameplayValidator; ++nRole)
    {
        const uint8_t nBit = kRoleBit(nRole);
        for (int32_t r = 0; r < kRecords; ++r)
        {
            SSessionPlayer& player = m_aFutureTable[r];
            if (player.IsEmpty())
                continue;
            // Finds the first holder of the role in the same session as record r. If that is r
            // itself, there is nothing to compare; further holders are dealt with when r reaches
            // them.
            int32_t d = -1;
            for (int32_t i = 0; i < kRecords && d < 0; ++i)
                if (!m_aFutureTable[i].IsEmpty() && (m_aFutureTable[i].nRoles & nBit) &&
                    m_aFutureTable[i].info.nSession == player.info.nSession)
                    d = i;
            if (d == r)
                continue;
            // Keeps one holder per session, the one with the lowest connect number. If A holds the
            // role with number 3 and B has number 1, then at B the test 3 <= 1 fails, so A loses
            // the bit and B gains it. A later C with number 2 is compared with B, and 1 <= 2
            // leaves B in place. On a tie the holder found first stays.
            if (d < 0)
                player.nRoles |= nBit;
            else if (m_aFutureTable[d].nConnectNumber <= player.nConnectNumber)
                player.nRoles &= uint8_t(~nBit);
            else
            {
                m_aFutureTable[d].nRoles &= uint8_t(~nBit);
                player.nRoles |= nBit;
            }
        }
    }
    // A player already in its future session holds the future roles now.
    for (int32_t i = 0; i < kRecords; ++i)
    {
        // A player in transit has present session 0, which differs from its real destination, so
        // its dispatch and validator roles change over only when AddPlayer lands it there.
        SSessionPlayer& present = m_aPresentTable[i];
        if (!present.IsEmpty() && present.info.nSession == m_aFutureTable[i].info.nSession &&
            present.nRoles != m_aFutureTable[i].nRoles)
        {
            present.nRoles = m_aFutureTable[i].nRoles;
            m_anSentMasks[i] = 0;
        }
    }
}

// Reassigns roles, sends the tables and acts on them. Table edits end with this call to make the
// change known, even when no role is affected.
void CNetworkSessions::UpdateRoles()
{
    const bool bHost = GetTableRoleOwner(e_RoleHost) == LocalOwner();
    LogPrintf("NetworkSession::UpdateRoles, isHost %d\n", bHost ? 1 : 0);
    // A peer that is not the HOST stops here as long as the present table names one. When the
    // HOST's record is gone, the remaining peers go on and choose a successor themselves; the
    // choice depends on the tables and the camp's quest, so peers with equal tables choose alike.
    if (!bHost && GetPresentRoleOwner(e_RoleHost) != kEmptyOwner)
        return;
    // Roles come first so that the update carries them, and the local reaction comes last so that
    // it sees the final tables.
    AssignRoles();
    SendToAll(e_MsgUpdate);
    OnTablesChanged();
}

// Writes the same session into both tables, which is what ends a transit: the player is now where
// it was going.
void CNetworkSessions::AddPlayer(uint8_t nOwner, const SSessionInfo& info)
{
    const int32_t i = EnsurePresentRecord(nOwner);
    if (i < 0)
        return;
    m_aPresentTable[i].info = info;
    m_aFutureTable[i].info = info;
    // The connect number is taken from the future record, so whoever reserves the place must set
    // it there before this call.
    m_aPresentTable[i].nConnectNumber = m_aFutureTable[i].nConnectNumber;
    m_anSentMasks[i] = 0;
    // The new player gets every record.
    for (int32_t r = 0; r < kRecords; ++r)
        if (!m_aPresentTable[r].IsEmpty())
            m_anSentMasks[r] &= ~(1u << i);
    UpdateRoles();
}

// The applied record is left as it was, because ApplySessionChanges needs the old owner and
// session to report the departure.
void CNetworkSessions::EmptyRecord(int32_t nIndex)
{
    m_aPresentTable[nIndex] = SSessionPlayer{};
    m_aFutureTable[nIndex] = SSessionPlayer{};
    // With the mask at 0 the emptied record is due to the peers that have a record, and they clear
    // their copy from it. A mask of all ones would leave the player in their tables.
    m_anSentMasks[nIndex] = 0;
    ClearSentBit(nIndex);
}

// Bit nIndex in the masks stands for the receiver that holds record nIndex. Once that record is
// free, the next player to get it would inherit the bits and be counted as having received emptied
// records it was not sent.
void CNetworkSessions::ClearSentBit(int32_t nIndex)
{
    for (int32_t r = 0; r < kRecords; ++r)
        if (r != nIndex)
            m_anSentMasks[r] &= ~(1u << nIndex);
}

// An owner without a record changes nothing, so a repeated leave sends no second update.
void CNetworkSessions::RemoveRecordOf(uint8_t nOwner)
{
    const int32_t i = FindPresentIndex(nOwner);
    if (i < 0)
        return;
    EmptyRecord(i);
    UpdateRoles();
}

// Runs on the local tables without waiting for the HOST. If it was the HOST that left, UpdateRoles
// finds none in the present table and picks another.
void CNetworkSessions::HasLeft(uint8_t nOwner)
{
    LogPrintf("CNetworkSessions :: HasLeft %d\n", nOwner);
    if (nOwner >= 128)
        return;
    RemoveRecordOf(nOwner);
}

// The applied record is renamed too; otherwise ApplySessionChanges would take the new id for
// another player in the same record and report a leave and an enter. Nothing is sent from here.
void CNetworkSessions::RenameOwner(uint8_t nOld, uint8_t nNew)
{
    const int32_t i = FindPresentIndex(nOld);
    if (i < 0 || !ValidRecordOwner(nNew))
        return;
    m_aApplied[i].nOwner = nNew;
    m_aPresentTable[i].nOwner = nNew;
    m_aFutureTable[i].nOwner = nNew;
}

void CNetworkSessions::OpenHostSession(const SSessionParams& params)
{
    const uint8_t nLocal = LocalOwner();
    // Must come before EnsurePresentRecord, which fills a new record's quest and raid level from
    // these parameters.
    m_CurrentParams = params;
    const int32_t i = EnsurePresentRecord(nLocal);
    if (i < 0)
        return;
    if (GetTableRoleOwner(e_RoleHost) == kEmptyOwner)
        AddRole(i, e_RoleHost);
    SSessionInfo info = FindSession(kHintNewSession, params);
    // The camp takes any number of players, so its limit is set to -1, which CheckSessionFull
    // reads as unlimited.
    if (info.params.nQuestId == s_nCampQuestId)
        info.params.nMaxPlayers = -1;
    // Has to precede AddPlayer, which copies this number into the present record.
    m_aFutureTable[i].nConnectNumber = NextConnectNumber(i, info.nSession);
    m_NextSessionInfo = info;
    AddPlayer(nLocal, info);
    // Read after AddPlayer, because the roles for the new session are handed out inside it.
    m_nNextRoles = m_aFutureTable[i].nRoles;
    m_bIsHost = GetTableRoleOwner(e_RoleHost) == nLocal;
    LogPrintf("[Session] Create: isHost(%d) questId(%d) raidLevel(%d)\n", m_bIsHost ? 1 : 0, params.nQuestId,
              params.nRaidLevel);
}

// Places a newly connected player straight into the HOST's present session, without the ask and
// join steps and without transit.
void CNetworkSessions::AdmitPlayer(uint8_t nOwner)
{
    const uint8_t nLocal = LocalOwner();
    if (nLocal >= kMaxOwners || nOwner >= kMaxOwners || nOwner == nLocal)
        return;
    // The camp's owner opens its session when its first player comes.
    if (!HasTableRecords() && nLocal == GetHostOwnerId())
        OpenHostSession(SSessionParams{s_nCampQuestId, -1, -1, m_CurrentParams.nDataChecksum});
    // Only the HOST goes on, and a player who already has a record keeps its place, so a second
    // call for the same owner changes nothing.
    const int32_t nHost = LocalPresentIndex();
    if (nHost < 0 || GetTableRoleOwner(e_RoleHost) != nLocal || FindPresentIndex(nOwner) >= 0)
        return;
    const SSessionInfo info = m_aPresentTable[nHost].info;
    if (info.nSession <= 0 || CheckSessionFull(info, nOwner))
    {
        LogPrintf("CNetworkSessions: owner %d not placed: session %d is full or not open\n", nOwner, info.nSession);
        return;
    }
    const int32_t i = EnsurePresentRecord(nOwner);
    if (i < 0)
        return;
    // Set before AddPlayer for the copy into the present record. The new player gets the highest
    // number in the session and so ranks as its youngest.
    m_aFutureTable[i].nConnectNumber = NextConnectNumber(i, info.nSession);
    AddPlayer(nOwner, info);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The local player's moves

void CNetworkSessions::NextSession(uint8_t nHint, const SSessionParams& params)
{
    // First half of a move. The previous answer is wiped before the new question, so
    // JoinNextSession cannot act on a session left over from an earlier move. The HOST answers
    // itself at once; on other peers m_NextSessionInfo stays at its defaults until the HOST's
    // reply is read.
    m_nNextHint = nHint;
    m_NextSessionInfo = SSessionInfo{};
    m_Pending = SPendingSessionRequest{};
    m_CurrentParams = params;
    const uint8_t nLocal = LocalOwner();
    m_bIsHost = GetTableRoleOwner(e_RoleHost) == nLocal;
    LogPrintf("Next() Session host(%d)\n", m_bIsHost ? 1 : 0);
    if (m_bIsHost)
    {
        const int32_t i = EnsurePresentRecord(nLocal);
        if (i >= 0)
        {
            m_NextSessionInfo = FindSession(nHint, params);
            if (m_NextSessionInfo.nStatus == SSessionInfo::kOpen && CheckSessionFull(m_NextSessionInfo, nHint))
                m_NextSessionInfo.nStatus = SSessionInfo::kFull;
            if (m_NextSessionInfo.nStatus == SSessionInfo::kOpen)
            {
                // Present session 0 together with a future session is the transit state. The
                // future record reserves the place, since the free-number search and the full
                // check both count it.
                m_aPresentTable[i].info.nSession = 0;
                m_aFutureTable[i].info = m_NextSessionInfo;
                // The HOST bit travels with the player. The other roles belong to the session
                // being left and are dropped, so that AssignRoles can compare the player afresh
                // with those in the destination.
                m_aFutureTable[i].nRoles &= kRoleBit(e_RoleHost);
                m_aFutureTable[i].nConnectNumber = NextConnectNumber(i, m_NextSessionInfo.nSession);
                m_anSentMasks[i] = 0;
                UpdateRoles();
                // Must follow UpdateRoles, which may have just given the player roles in the new
                // session.
                m_nNextRoles = m_aFutureTable[i].nRoles;
                m_Pending = SPendingSessionRequest{params, nLocal, nLocal};
            }
        }
    }
    else
    {
        m_Pending = SPendingSessionRequest{params, nHint, GetTableRoleOwner(e_RoleHost)};
        // The m_nOut and m_Out fields are the payload that WriteMessage picks up while the send
        // runs, so they are filled before SendToHost.
        m_nOutHint = nHint;
        m_OutParams = params;
        SendToHost(e_MsgNextAsk);
    }
    // From here the local player is in no session. ApplySessionChanges compares this number with
    // the tables and so notices the arrival even if the player returns to the session it came
    // from.
    SetCurrentSessionNumber(0);
    LogPrintf("[Session] Next: OwnerID(%d) isHost(%d) questId(%d) raidLevel(%d) nextSessionStatus(%d)\n", nLocal,
              m_bIsHost ? 1 : 0, params.nQuestId, params.nRaidLevel, m_NextSessionInfo.nStatus);
}

// Second half of a move. The HOST adds itself directly; other peers send a join request and land
// when the HOST's update comes back.
void CNetworkSessions::JoinNextSession()
{
    const uint8_t nLocal = LocalOwner();
    m_bIsHost = GetTableRoleOwner(e_RoleHost) == nLocal;
    if (!m_bIsHost)
    {
        const uint8_t nHost = GetTableRoleOwner(e_RoleHost);
        LogPrintf("NetworkSessions::Join : MessageJoinSend nextSession hostOwner %d\n", nHost);
        if (const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(nHost))
            LogPrintf("NetworkSessions::Join : host infos - channelId %d, ownerId %d, webId %d\n", pInfo->nChannel,
                      pInfo->nOwner, pInfo->nWebId);
        // Sends back the session received in the answer to NextSession. The HOST uses it only when
        // it has no reserved session for the sender.
        m_OutInfo = m_NextSessionInfo;
        SendToHost(e_MsgJoin);
    }
    else if (m_NextSessionInfo.nSession > 0)
    {
        LogPrintf("NetworkSessions::Join : addPlayer\n");
        // Reached only with a real session number, so a move that was refused and stored 0 or -1
        // does not put the HOST into a session.
        AddPlayer(nLocal, m_NextSessionInfo);
    }
    m_nNextHint = kHintNewSession;
    m_bJoined = false;
    LogPrintf("[Session] Join: OwnerID(%d) isHost(%d) sessionId(%d) nextSessionStatus(%d)\n", nLocal, m_bIsHost ? 1 : 0,
              m_NextSessionInfo.nSession, m_NextSessionInfo.nStatus);
}

// A leaving HOST removes its own record; UpdateRoles then finds no HOST, names a successor and
// sends that choice to the peers. Any other player asks the HOST to remove it.
void CNetworkSessions::LeaveTables()
{
    const uint8_t nLocal = LocalOwner();
    LogPrintf("CNetworkSessions :: Leave %d\n", nLocal);
    if (GetTableRoleOwner(e_RoleHost) != nLocal)
        SendToHost(e_MsgLeave);
    else
        RemoveRecordOf(nLocal);
}

// The tables are tested separately because a record can belong to the session in just one of them:
// a player on its way in matches in the future table, one on its way out in the present table.
void CNetworkSessions::ApplyStatus(int32_t nSession, int32_t nStatus)
{
    for (int32_t i = 0; i < kRecords; ++i)
    {
        if (!m_aPresentTable[i].IsEmpty() && m_aPresentTable[i].info.nSession == nSession)
        {
            if (nStatus == SSessionInfo::kFinished && m_aFutureTable[i].info.params.nQuestId == s_nCampQuestId)
                LogPrintf("%.3f NetworkSession : change sessionStatus camp -> close ERROR\n", GetNetworkTime());
            m_aPresentTable[i].info.nStatus = nStatus;
            m_anSentMasks[i] = 0;
        }
        if (!m_aFutureTable[i].IsEmpty() && m_aFutureTable[i].info.nSession == nSession)
        {
            m_aFutureTable[i].info.nStatus = nStatus;
            m_anSentMasks[i] = 0;
        }
    }
}

// Replaces the whole parameter set, limit and checksum included, in either table where the session
// matches. Callers that mean to change one field must pass a full copy of the session's parameters
// with that field altered.
void CNetworkSessions::ApplyLevel(int32_t nSession, const SSessionParams& params)
{
    for (int32_t i = 0; i < kRecords; ++i)
        for (SSessionPlayer* pPlayer : {&m_aPresentTable[i], &m_aFutureTable[i]})
            if (!pPlayer->IsEmpty() && pPlayer->info.nSession == nSession)
            {
                pPlayer->info.params = params;
                m_anSentMasks[i] = 0;
            }
}

// Returns the previous object so that a caller can put it back. The pointer is only stored, and
// nothing here deletes it.
ISessionRewards* CNetworkSessions::SetRewards(ISessionRewards* pRewards)
{
    ISessionRewards* pPrevious = s_pRewards;
    s_pRewards = pRewards;
    return pPrevious;
}

void CNetworkSessions::RewardFinishedSession() const
{
    if (!s_pRewards)
        return;
    const int32_t nLocal = LocalPresentIndex();
    // Without a local record the quest comes from the last request, so a finish can still be told
    // apart from the camp.
    const int32_t nQuestId = nLocal >= 0 ? m_aPresentTable[nLocal].info.params.nQuestId : m_LastRequest.nQuestId;
    if (nQuestId == s_nCampQuestId)
        return;
    const int32_t nTogether = nLocal >= 0 ? CountPlayersInSession(m_aPresentTable[nLocal].info.nSession) : 1;
    // The count includes the local player, so more than 1 means company in the session; without a
    // record it is 1. Two local players also qualify on their own.
    if (nTogether > 1 || s_pRewards->CountLocalPlayers() >= 2)
    {
        LogPrintf("[Session] Session finished together: %d players, reward\n", nTogether);
        s_pRewards->RewardFinishedSession();
    }
}

// Reacts to the change into kSessionClosed, not to the state, so setting closed twice finishes the
// session, and rewards it, once.
void CNetworkSessions::SetLocalSessionStatus(int32_t nStatus)
{
    const bool bClosing = nStatus == kSessionClosed && m_nLocalStatus != kSessionClosed;
    m_nLocalStatus = nStatus;
    if (bClosing)
        SetSessionStatus(SSessionInfo::kFinished);
}

void CNetworkSessions::SetSessionStatus(int32_t nStatus)
{
    // Comes before the record check, so the reward is also considered for a player who has no
    // record in the tables.
    if (nStatus == SSessionInfo::kFinished)
        RewardFinishedSession();
    const int32_t nLocal = LocalPresentIndex();
    if (nLocal < 0)
        return;
    const int32_t nSession = m_aPresentTable[nLocal].info.nSession;
    // The HOST edits its tables and broadcasts them. Another peer changes nothing locally and sees
    // the new status when the HOST's update arrives.
    if (GetTableRoleOwner(e_RoleHost) == LocalOwner())
    {
        ApplyStatus(nSession, nStatus);
        SendToAll(e_MsgUpdate);
        OnTablesChanged();
        return;
    }
    m_nOutSession = nSession;
    m_nOutStatus = nStatus;
    SendToHost(e_MsgChangeSessionStatus);
}

// Takes the same two paths as SetSessionStatus. On the HOST the whole parameter set is applied,
// while a request from another peer has just its raid level taken over by the reader.
void CNetworkSessions::SetSessionLevel(const SSessionParams& params)
{
    const int32_t nLocal = LocalPresentIndex();
    if (nLocal < 0)
        return;
    const int32_t nSession = m_aPresentTable[nLocal].info.nSession;
    if (GetTableRoleOwner(e_RoleHost) == LocalOwner())
    {
        ApplyLevel(nSession, params);
        SendToAll(e_MsgUpdate);
        OnTablesChanged();
        return;
    }
    m_nOutSession = nSession;
    m_OutParams = params;
    SendToHost(e_MsgChangeSessionLevel);
}

bool CNetworkSessions::Update()
{
    // Catches up on changes that were held back while the local player was in transit. The flag is
    // cleared first, since ApplySessionChanges is the one that sets it.
    if (m_bApplyPending && !IsPlayerInTransit(LocalOwner()))
    {
        m_bApplyPending = false;
        ApplySessionChanges();
    }
    return m_bJoined;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Acting on the tables

void CNetworkSessions::OnTablesChanged()
{
    // Session changes and role changes are compared separately, so a HOST change is still reported
    // and the role owners refreshed when the session part is held back by a transit.
    ApplySessionChanges();
    for (int32_t i = 0; i < kRecords; ++i)
        CheckHostChange(i);
    RefreshRoleOwners();
}

void CNetworkSessions::ApplySessionChanges()
{
    // While the local player is between sessions the applied table is left alone. Several updates
    // in that time therefore collapse into one comparison, which Update runs after the arrival.
    if (IsPlayerInTransit(LocalOwner()))
    {
        m_bApplyPending = true;
        return;
    }
    const int32_t nLocal = LocalPresentIndex();
    const int8_t nLocalSession = nLocal < 0 ? -1 : m_aPresentTable[nLocal].info.nSession;
    // Only the local player and players in its present session matter here; movements in other
    // sessions are recorded without a notice.
    const auto concerned = [&](const SSessionPlayer& player) {
        return player.nOwner == LocalOwner() || (nLocalSession > 0 && player.info.nSession == nLocalSession);
    };
    for (int32_t i = 0; i < kRecords; ++i)
    {
        SSessionPlayer& applied = m_aApplied[i];
        const SSessionPlayer& present = m_aPresentTable[i];
        // The local player back in the session it left for transit (its move answered with the same
        // session while the changes were held back) enters it again: its objects take that number.
        const bool bLocalReentered = !present.IsEmpty() && present.nOwner == LocalOwner() && present.info.nSession > 0 &&
                                     GetCurrentSessionNumber() != static_cast<uint8_t>(present.info.nSession);
        const bool bSessionChanged = present.info.nSession != applied.info.nSession || bLocalReentered;
        // A record can be freed and given to someone else between two comparisons. If it goes from
        // owner 4 to owner 6, both in session 3, the session number is equal and only this test
        // brings out the leave of 4 and the enter of 6.
        const bool bNewOwner = !applied.IsEmpty() && applied.nOwner != present.nOwner;
        if (!bSessionChanged && !bNewOwner)
            continue;
        if (applied.info.nSession != -1 && !applied.IsEmpty() && concerned(applied))
        {
            LogPrintf("#(%0.3f) CNetworkSessions :: Player %d Leave session %d\n", GetNetworkTime(), applied.nOwner,
                      applied.info.nSession);
            // The notice is for other players leaving a real session. The local player's own
            // departure and a step out of session 0 are only logged.
            if (applied.nOwner != LocalOwner() && applied.info.nSession > 0)
                NotifyPlayerLeftSession(applied.nOwner);
        }
        if (present.info.nSession != -1 && !present.IsEmpty() && concerned(present))
        {
            LogPrintf("#(%0.3f) CNetworkSessions :: Player %d Join session %d\n", GetNetworkTime(), present.nOwner,
                      present.info.nSession);
            if (present.nOwner == LocalOwner() && present.info.nSession > 0)
            {
                // Network objects and the entities' states both carry this number: the local session
                // is the one the tables place the local player in, named by its HOST.
                SetCurrentSessionNumber(static_cast<uint8_t>(present.info.nSession));
                m_LocalSession.nNumber = present.info.nSession;
                // If no HOST is known yet, the previous owner name is kept instead of being
                // overwritten with the empty marker.
                const uint8_t nHost = GetTableRoleOwner(e_RoleHost);
                if (nHost != kEmptyOwner)
                    m_LocalSession.nOwner = nHost;
            }
            else if (present.nOwner != LocalOwner() && present.info.nSession > 0)
                NotifyPlayerEnteredSession(present.nOwner);
        }
        // Roles are deliberately not copied here: CheckHostChange still needs the old ones for its
        // own comparison.
        applied.nOwner = present.nOwner;
        applied.info = present.info;
    }
}

void CNetworkSessions::CheckHostChange(int32_t nIndex)
{
    SSessionPlayer& applied = m_aApplied[nIndex];
    const SSessionPlayer& present = m_aPresentTable[nIndex];
    const uint8_t nOld = applied.nRoles, nNew = present.nRoles;
    // Stored for every record before the early return, so a record that later passes to the local
    // player is compared with its latest roles.
    applied.nRoles = nNew;
    if (present.IsEmpty() || present.nOwner != LocalOwner())
        return;
    const uint8_t nHostBit = kRoleBit(e_RoleHost);
    // The game's handler takes the cloud save and the dispatcher over (and logs the change with the cloud
    // save's state); without one the change is only logged.
    if (!(nOld & nHostBit) && (nNew & nHostBit))
    {
        if (s_pHostChangeHandler)
            s_pHostChangeHandler(true);
        else
            LogPrintf("#(%0.3f) [Session] Become HOST\n", GetNetworkTime());
    }
    else if ((nOld & nHostBit) && !(nNew & nHostBit))
    {
        if (s_pHostChangeHandler)
            s_pHostChangeHandler(false);
        else
            LogPrintf("#(%0.3f) [Session] No Longer HOST\n", GetNetworkTime());
    }
}

void CNetworkSessions::RefreshRoleOwners()
{
    // Without a local record GetTableRoleOwner answers empty for each role, and publishing that
    // would wipe owners set before. The earlier values stay instead.
    if (!HasTableRecords() || LocalPresentIndex() < 0)
        return;
    for (int32_t nRole = 0; nRole < kRoles; ++nRole)
    {
        const uint8_t nOwner = GetTableRoleOwner(nRole);
        // The empty marker is translated to -1, the form in which SetRoleOwner is told that a role
        // has no holder.
        SetRoleOwner(nRole, nOwner == kEmptyOwner ? -1 : nOwner);
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Messages

void CNetworkSessions::SendMessage(int32_t nMessage, uint32_t nSlotMask)
{
    // WriteMessage reads the type from here. It and the payload fields hold good only during the
    // call, so a sender has to have the message written before it returns.
    m_nOutgoing = nMessage;
    if (s_pSessionsSender)
        s_pSessionsSender(*this, nSlotMask);
    else if (this == &Get())
    {
        // The object writes from the Get() instance, so another instance without a sender of its
        // own sends nothing.
        EnsureObjectRegistered();
        SessionsObject().Send(nSlotMask, true);
    }
    m_nOutgoing = e_MsgNone;
}

void CNetworkSessions::SendToAll(int32_t nMessage)
{
    SendMessage(nMessage, kAllPeers);
}

// Turns the owner into its link's channel and that into a slot bit, so channel 5 gives mask 32. A
// message for a player without a usable link is logged and dropped, not kept for later.
void CNetworkSessions::SendToOwner(uint8_t nOwner, int32_t nMessage)
{
    const CWDM2Connection::SPlayerInfo* pInfo = CWDM2Connection::GetPlayerInfo(nOwner);
    if (!pInfo || pInfo->nChannel >= 32)
    {
        LogPrintf("CNetworkSessions: message %d for owner %d, who has no link, not sent\n", nMessage, nOwner);
        return;
    }
    SendMessage(nMessage, 1u << pInfo->nChannel);
}

// While no HOST is known the request goes to all peers, and each receiver decides by its own table
// whether to handle it.
void CNetworkSessions::SendToHost(int32_t nMessage)
{
    const uint8_t nHost = GetTableRoleOwner(e_RoleHost);
    if (nHost == kEmptyOwner)
        SendToAll(nMessage);
    else
        SendToOwner(nHost, nMessage);
}

// The order of the fields is the wire format and must match ReadParams. The zero fills the place
// between three 32-bit values and the 64-bit checksum.
void CNetworkSessions::WriteParams(INetworkBufferOut& out, const SSessionParams& params)
{
    out.WriteInt(params.nQuestId).WriteInt(params.nRaidLevel).WriteInt(params.nMaxPlayers).WriteInt(0);
    out.WriteInt64(static_cast<int64_t>(params.nDataChecksum));
}

void CNetworkSessions::WriteInfo(INetworkBufferOut& out, const SSessionInfo& info)
{
    // The signed number travels as an unsigned byte, so -1 goes out as 255, and ReadInfo casts it
    // back.
    out.WriteByte(static_cast<uint8_t>(info.nSession)).WriteByte(0).WriteByte(0).WriteByte(0);
    out.WriteInt(info.nSessionId).WriteInt(info.nStatus).WriteInt(0);
    WriteParams(out, info.params);
}

void CNetworkSessions::WritePlayer(INetworkBufferOut& out, const SSessionPlayer& player)
{
    WriteInfo(out, player.info);
    out.WriteByte(player.nRoles).WriteByte(player.nOwner).WriteByte(0).WriteByte(0).WriteInt(player.nConnectNumber);
}

// Fields are read in one run and the failure flag is tested at the end, so on false the output may
// be partly filled and must not be used.
bool CNetworkSessions::ReadParams(INetworkBufferIn& in, SSessionParams* pParams) const
{
    int32_t nPadding = 0;
    int64_t nChecksum = 0;
    in.ReadInt(&pParams->nQuestId).ReadInt(&pParams->nRaidLevel).ReadInt(&pParams->nMaxPlayers).ReadInt(&nPadding);
    in.ReadInt64(&nChecksum);
    pParams->nDataChecksum = static_cast<uint64_t>(nChecksum);
    return !in.HasReadFailed();
}

bool CNetworkSessions::ReadInfo(INetworkBufferIn& in, SSessionInfo* pInfo) const
{
    uint8_t nSession = 0, nPadding = 0;
    int32_t nPadding32 = 0;
    in.ReadByte(&nSession).ReadByte(&nPadding).ReadByte(&nPadding).ReadByte(&nPadding);
    in.ReadInt(&pInfo->nSessionId).ReadInt(&pInfo->nStatus).ReadInt(&nPadding32);
    pInfo->nSession = static_cast<int8_t>(nSession);
    if (!ReadParams(in, &pInfo->params))
        return false;
    // The session number later selects bits and is handed on as an unsigned byte, so a value out
    // of range is stopped here before it gets into a table.
    return ValidSessionNumber(pInfo->nSession) && pInfo->nStatus >= 0 && pInfo->nStatus <= SSessionInfo::kInitial;
}

bool CNetworkSessions::ReadPlayer(INetworkBufferIn& in, SSessionPlayer* pPlayer) const
{
    if (!ReadInfo(in, &pPlayer->info))
        return false;
    uint8_t nPadding = 0;
    in.ReadByte(&pPlayer->nRoles).ReadByte(&pPlayer->nOwner).ReadByte(&nPadding).ReadByte(&nPadding);
    in.ReadInt(&pPlayer->nConnectNumber);
    // Roles occupy the three lowest bits, so 7 is the largest mask accepted. An empty owner
    // passes, as emptied records arrive this way too.
    return !in.HasReadFailed() && ValidRecordOwner(pPlayer->nOwner) && pPlayer->nRoles < 8;
}

// A peer that knows no HOST accepts as well, which matches SendToHost sending to everyone in that
// case. A false result means that the request is ignored, not that it is malformed.
bool CNetworkSessions::AcceptsRequest(const char* pName, uint8_t nSender) const
{
    const uint8_t nHost = GetTableRoleOwner(e_RoleHost);
    if (nHost == kEmptyOwner || nHost == LocalOwner())
        return true;
    LogPrintf("%s : not host ignore (from owner %d, host is %d)\n", pName, nSender, nHost);
    return false;
}

bool CNetworkSessions::PlaysSession(uint8_t nOwner, int32_t nSession) const
{
    // A player changes the session it plays in (its present record's, as it reads it from these tables).
    const SSessionPlayer* pPresent = FindPresentRecord(nOwner);
    // A sender in transit has present session 0, and the callers demand a number above 0, so it
    // cannot change a session until it has arrived.
    return pPresent && pPresent->info.nSession == nSession;
}

void CNetworkSessions::WriteMessage(INetworkBufferOut& out, uint32_t nSlot)
{
    // A leave has no payload: its number is the whole message and the sender's identity comes from
    // the link.
    if (m_nOutgoing < 0 || m_nOutgoing >= e_MsgCount || m_nOutgoing == e_MsgLeave)
    {
        if (m_nOutgoing == e_MsgLeave)
            out.WriteInt(m_nOutgoing);
        return;
    }
    out.WriteInt(m_nOutgoing);
    switch (m_nOutgoing)
    {
    case e_MsgNextAsk:
        out.WriteByte(m_nOutHint);
        // Seven zeros bring the hint byte up to eight bytes ahead of the parameters. The reader
        // skips the same seven.
        for (int i = 0; i < 7; ++i)
            out.WriteByte(0);
        WriteParams(out, m_OutParams);
        break;
    case e_MsgNext:
        WriteInfo(out, m_OutInfo);
        out.WriteByte(m_nOutRoles);
        for (int i = 0; i < 7; ++i)
            out.WriteByte(0);
        break;
    case e_MsgJoin: WriteInfo(out, m_OutInfo); break;
    case e_MsgUpdate:
    {
        // The receiver is identified by its record index, since that is how the sent masks count.
        // A receiver without a record gets bit 0, so it is sent the occupied records and nothing
        // is marked for it.
        const int32_t d = FindPresentIndex(OwnerOfChannel(static_cast<uint8_t>(nSlot)));
        const uint32_t nBit = d >= 0 ? 1u << d : 0u;
        // An occupied record goes out in every update, whatever its mask says. The mask matters
        // for empty ones, which are sent only to a receiver that has not had them yet.
        const auto due = [&](int32_t i) {
            return !m_aPresentTable[i].IsEmpty() || (nBit && !(m_anSentMasks[i] & nBit));
        };
        // The count goes out before the records, so due is evaluated twice. Both passes agree
        // because a record's mask changes only after that record has been written.
        uint8_t n = 0;
        for (int32_t i = 0; i < kRecords; ++i)
            n = static_cast<uint8_t>(n + (due(i) ? 1 : 0));
        LogPrintf("%.3f MessageUpdateWrite %d\n", GetNetworkTime(), n);
        out.WriteByte(n);
        for (int32_t i = 0; i < kRecords; ++i)
        {
            if (!due(i))
                continue;
            out.WriteByte(static_cast<uint8_t>(i));
            WritePlayer(out, m_aPresentTable[i]);
            WritePlayer(out, m_aFutureTable[i]);
            LogRecord("MsgUpdateWrite", m_aPresentTable[i]);
            // From now on this receiver counts as informed; an emptied record is then left out of
            // its next update.
            m_anSentMasks[i] |= nBit;
        }
        break;
    }
    case e_MsgChangeSessionStatus: out.WriteInt(m_nOutSession).WriteInt(m_nOutStatus); break;
    // The one type left is the change of a session's level.
    default:
        out.WriteInt(m_nOutSession).WriteInt(0);
        WriteParams(out, m_OutParams);
        break;
    }
}

// Checks the type and sender first, then handles one message. Malformed or unentitled messages go
// through refuse, while requests that merely reached a peer that is not the HOST are logged and
// ignored.
void CNetworkSessions::ReadMessage(INetworkBufferIn& in, uint32_t nSlot)
{
    int32_t nMessage = -1;
    in.ReadInt(&nMessage);
    // The slot is bounded before it is turned into a channel and an owner.
    if (in.HasReadFailed() || nMessage < 0 || nMessage >= e_MsgCount || nSlot >= 32)
    {
        LogPrintf("CNetworkSessions: message %d from peer slot %u dropped (no such message or slot)\n", nMessage, nSlot);
        NetworkObject::RefuseRead();
        return;
    }
    const uint8_t nSender = OwnerOfChannel(static_cast<uint8_t>(nSlot));
    const auto refuse = [&](const char* pWhy) {
        LogPrintf("CNetworkSessions: message %d from owner %d dropped (%s)\n", nMessage, nSender, pWhy);
        NetworkObject::RefuseRead();
    };
    if (nSender >= kMaxOwners)
        return refuse("the sender has no owner id");
    // The HOST's answers and tables are taken from the HOST alone (while none is known: from the camp's
    // owner, whose link the joining began with).
    const uint8_t nKnownHost = GetTableRoleOwner(e_RoleHost);
    // Whether the sender is the HOST is settled once, from the tables as they are before this
    // message changes them.
    const bool bFromHost = nKnownHost == kEmptyOwner ? nSender == GetHostOwnerId() : nSender == nKnownHost;
    switch (nMessage)
    {
    case e_MsgNextAsk:
    {
        uint8_t nHint = 0, nPadding = 0;
        SSessionParams params;
        in.ReadByte(&nHint);
        for (int i = 0; i < 7; ++i)
            in.ReadByte(&nPadding);
        if (!ReadParams(in, &params))
            return refuse("cut");
        if (nHint >= kMaxOwners && nHint != kHintAnySession && nHint != kHintNewSession)
            return refuse("no such hint");
        LogPrintf("MessageNextAskRead %d\n", nSender);
        if (GetTableRoleOwner(e_RoleHost) != LocalOwner())
        {
            LogPrintf("MessageNextAskRead : not host ignore\n");
            return;
        }
        // The search runs before the asker gets a record, so a new asker does not influence which
        // session is found.
        SSessionInfo info = FindSession(nHint, params);
        if (info.params.nQuestId == s_nCampQuestId)
            info.params.nMaxPlayers = -1;
        const int32_t i = EnsurePresentRecord(nSender);
        if (i < 0)
            return;
        if (info.nStatus == SSessionInfo::kOpen && !CheckSessionFull(info, nSender))
        {
            // The same reservation as NextSession makes for the HOST itself: keep the HOST bit,
            // set the destination, mark the asker as in transit and rank it as the youngest there.
            m_aFutureTable[i].nRoles &= kRoleBit(e_RoleHost);
            m_aFutureTable[i].info = info;
            m_aPresentTable[i].info.nSession = 0;
            m_aFutureTable[i].nConnectNumber = NextConnectNumber(i, info.nSession);
            m_anSentMasks[i] = 0;
            UpdateRoles();
            // The answer is copied after UpdateRoles so that it includes the roles just assigned.
            // The tables have gone out by then, ahead of the answer.
            m_OutInfo = m_aFutureTable[i].info;
            m_nOutRoles = m_aFutureTable[i].nRoles;
        }
        else
        {
            // An open session that gets here has no room, so the asker is told it is full. Another
            // status is passed on as it is. The asker's session entries are not altered.
            if (info.nStatus == SSessionInfo::kOpen)
                info.nStatus = SSessionInfo::kFull;
            m_OutInfo = info;
            m_nOutRoles = 0;
        }
        SendToOwner(nSender, e_MsgNext);
        return;
    }
    case e_MsgNext:
    {
        SSessionInfo info;
        uint8_t nRoles = 0, nPadding = 0;
        const bool bInfo = ReadInfo(in, &info);
        in.ReadByte(&nRoles);
        for (int i = 0; i < 7; ++i)
            in.ReadByte(&nPadding);
        if (!bInfo || in.HasReadFailed() || nRoles >= 8)
            return refuse("cut or out of range");
        if (!bFromHost)
            return refuse("not from the HOST");
        LogPrintf("MessageNextRead %d\n", nSender);
        // Only stores the answer; the player enters the session when JoinNextSession sends it
        // back.
        m_NextSessionInfo = info;
        m_nNextRoles = nRoles;
        return;
    }
    case e_MsgJoin:
    {
        SSessionInfo info;
        if (!ReadInfo(in, &info) || info.nSession <= 0)
            return refuse("cut or no session");
        LogPrintf("MessageJoinRead %d\n", nSender);
        if (!AcceptsRequest("MessageJoinRead", nSender))
            return;
        // The player enters the session the HOST gave it, not one of its own choosing.
        const SSessionPlayer* pFuture = FindFutureRecord(nSender);
        if (pFuture && pFuture->info.nSession > 0)
            info = pFuture->info;
        AddPlayer(nSender, info);
        return;
    }
    case e_MsgLeave:
        LogPrintf("MessageLeaveRead\n");
        // RemoveRecordOf ends in UpdateRoles, so the other peers learn of the departure from the
        // next update.
        if (AcceptsRequest("MessageLeaveRead", nSender))
            RemoveRecordOf(nSender);
        return;
    case e_MsgUpdate:
    {
        uint8_t n = 0;
        in.ReadByte(&n);
        // The count is bounded before reading because it drives the writes into aEntries, which
        // has kRecords places.
        if (in.HasReadFailed() || n > kRecords)
            return refuse("cut or too many records");
        struct SEntry
        {
            uint8_t nIndex;
            SSessionPlayer present, future;
        };
        // Records are parsed into a local array first. If the third of five is damaged, the
        // message is refused with both tables as they were, instead of half replaced.
        SEntry aEntries[kRecords];
        for (uint8_t k = 0; k < n; ++k)
        {
            SEntry& entry = aEntries[k];
            in.ReadByte(&entry.nIndex);
            if (in.HasReadFailed() || entry.nIndex >= kRecords)
                return refuse("record index out of range");
            if (!ReadPlayer(in, &entry.present) || !ReadPlayer(in, &entry.future))
                return refuse("cut record or value out of range");
        }
        if (!bFromHost)
            return refuse("tables not from the HOST");
        LogPrintf("%.3f MessageUpdateRead %d\n", GetNetworkTime(), n);
        for (uint8_t k = 0; k < n; ++k)
        {
            // The sender's index is kept, so a player sits at the same index on both sides.
            // Indices not named in the message keep their content; a departed player is cleared by
            // an empty record sent for its index.
            const SEntry& entry = aEntries[k];
            m_aPresentTable[entry.nIndex] = entry.present;
            m_aFutureTable[entry.nIndex] = entry.future;
            LogRecord("MsgUpdateRead Present", entry.present);
            LogRecord("MsgUpdateRead Futur", entry.future);
        }
        // Runs once after the last record, so the comparison sees the complete tables and not a
        // mixture of old and new.
        OnTablesChanged();
        return;
    }
    case e_MsgChangeSessionStatus:
    {
        int32_t nSession = 0, nStatus = 0;
        in.ReadInt(&nSession).ReadInt(&nStatus);
        // Session 0 is excluded because players in transit share it; a change to it would hit all
        // of them, whatever their destinations.
        if (in.HasReadFailed() || nSession <= 0 || nSession > kSessionNumbers || nStatus < 0 || nStatus > SSessionInfo::kInitial)
            return refuse("cut or out of range");
        LogPrintf("MessageChangeSessionStatusRead session: %d\n", nSession);
        if (!AcceptsRequest("MessageChangeSessionStatusRead", nSender))
            return;
        if (!PlaysSession(nSender, nSession))
            return refuse("the sender does not play that session");
        ApplyStatus(nSession, nStatus);
        // On the HOST this sends the changed records to the peers and acts on them locally,
        // besides checking the roles.
        UpdateRoles();
        return;
    }
    default:
    {
        int32_t nSession = 0, nPadding = 0;
        SSessionParams params;
        in.ReadInt(&nSession).ReadInt(&nPadding);
        if (!ReadParams(in, &params) || nSession <= 0 || nSession > kSessionNumbers)
            return refuse("cut or out of range");
        LogPrintf("MessageChangeSessionLevelRead session: %d\n", nSession);
        if (!AcceptsRequest("MessageChangeSessionLevelRead", nSender))
            return;
        if (!PlaysSession(nSender, nSession))
            return refuse("the sender does not play that session");
        // A player changes the level of what its session plays, nothing else of it: the quest must be the
        // session's own, the level in range; the other fields stay the session's.
        SSessionParams level = FindPresentRecord(nSender)->info.params;
        // The copy being compared comes from the sender's present record, which exists because
        // PlaysSession has just found it.
        if (params.nQuestId != level.nQuestId)
            return refuse("the level names another quest than the session's");
        if (params.nRaidLevel < kMinSessionLevel || params.nRaidLevel > kMaxSessionLevel)
            return refuse("level out of range");
        // Only this field is taken from the request. A request with another player limit or
        // checksum leaves those of the session in force, because ApplyLevel receives the session's
        // own copy.
        level.nRaidLevel = params.nRaidLevel;
        ApplyLevel(nSession, level);
        UpdateRoles();
        return;
    }
    }
}

} // namespace Network
