/*
 * Runs lobbies, lobby search and service state on top of the Steam wrapper. Create and Join take a
 * free request slot and start a call; its answer comes back through OnLobbyEvent, is matched to
 * the slot by call number, and sets the caller's status word. The enter notice and chat updates
 * that follow are matched by lobby id and passed on to the room's event manager. Leave frees the
 * slot. Properties travel as lobby data text under numbered keys, integers in decimal and binary
 * values in Base64. The slots and the one waiting search sit in s_State, used by the main thread.
 */
#include "net/lobby/MatchMaking.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/debug/Log.h"
#include "net/lobby/RoomEvents.h"
#include "platform/steam/SteamPC.h"

namespace MatchMaking
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kIntPropertiesMax = 64;
constexpr uint32_t kBinPropertiesMax = 16;

// Inverse of kAlphabet: 'F' gives 5, 'f' 31, '5' 57. Anything else, padding included, gives -1 and
// is skipped by the decoder.
int32_t Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

void ReportFailure(const char* pOperation, uint32_t nCode)
{
    LogPrintf("%s() failled: 0x%08X\n", pOperation, nCode);
    if (AreMessageBoxesEnabled())
        MessageBoxPrintf("%s() failled: 0x%08X\n", pOperation, nCode);
}

// One request slot: a lobby being created, joined or held.
struct SRequestSlot
{
    // A failed call goes from running back to free; a finished one stays in the lobby until Leave
    // or ResetRequests.
    enum EState : int32_t
    {
        e_Free = 0,
        e_Running = 2,
        e_InLobby = 3,
    };
    // True while a call is under way; Leave then refuses.
    bool bBusy = false;
    // Borrowed from the caller: 1 running, 2 in the lobby, 3 failed. It must stay valid while the
    // slot holds it, since the answer is written later.
    int32_t* pStatus = nullptr;
    Room::InternalInfoRoom room;
    Room::EventManager* pEvents = nullptr;
    int32_t nState = e_Free;
    uint32_t nCall = 0;
    // The creation's properties, copied.
    int32_t anInt[kIntPropertiesMax] = {};
    int32_t nInt = 0;
    std::string aBin[kBinPropertiesMax];
    int32_t nBin = 0;
};

struct SMatchMakingState
{
    SRequestSlot aSlots[kRequestSlots];
    Room::SearchRoom* pSearch = nullptr; // the search waiting for its list
    bool bCallbacks = false;
};
SMatchMakingState s_State; // main thread

void SetStatus(SRequestSlot& slot, int32_t nStatus)
{
    if (slot.pStatus)
        *slot.pStatus = nStatus;
}

SRequestSlot* SlotOfLobby(uint64_t nLobby)
{
    // A freed slot keeps its old room id until it is used again, so the state is tested as well.
    // Id 0 matches nothing, which keeps out slots that have no lobby yet.
    for (SRequestSlot& slot : s_State.aSlots)
        if (slot.nState != SRequestSlot::e_Free && slot.room.GetId() == nLobby && nLobby != 0)
            return &slot;
    return nullptr;
}

SRequestSlot* SlotOfCall(uint32_t nCall)
{
    // Only a running slot can match: the number stays behind after the answer, and a repeated one
    // must not touch the slot.
    for (SRequestSlot& slot : s_State.aSlots)
        if (slot.nState == SRequestSlot::e_Running && slot.nCall == nCall)
            return &slot;
    return nullptr;
}

// A member other than the local user: its address is announced to the room's event manager.
void AnnounceAddress(SRequestSlot& slot, const User::MemberInfoSteam& member)
{
    if (slot.pEvents)
        slot.pEvents->OnMemberAddress(slot.room, member.nSteamId, true, member.sAddress, 0, 1);
}

// LobbyCreated_t: the lobby made, its data written, the slot in it. The creator's entering comes with the
// enter notice that follows.
void OnCreated(const SSteamLobbyEvent& event)
{
    SRequestSlot* pSlot = SlotOfCall(event.nCall);
    if (!pSlot)
        return;
    SRequestSlot& slot = *pSlot;
    slot.bBusy = false;
    if (event.bNoData || event.nResult != 1 || event.nLobby == 0)
    {
        slot.nState = SRequestSlot::e_Free;
        SetStatus(slot, 3);
        // No data, or lobby and result both 0, is reported as a missing creation; a lobby of 0
        // with result 2 is reported as 2.
        const bool bMissing = event.bNoData || (event.nLobby == 0 && event.nResult == 0);
        ReportFailure("SteamMatchmaking()->CreateLobby", bMissing ? kErrorCreateMissing : event.nResult);
        return;
    }
    char sKey[32], sValue[kBinBufferBytes + 8];
    // The properties are written before the status becomes 2, so a caller that waits for 2 finds
    // them already sent.
    for (int32_t i = 0; i < slot.nInt; ++i)
    {
        FormatLobbyKey(sKey, sizeof(sKey), "Int_", i);
        std::snprintf(sValue, sizeof(sValue), "%d", slot.anInt[i]);
        SteamSetLobbyData(event.nLobby, sKey, sValue);
    }
    for (int32_t i = 0; i < slot.nBin; ++i)
    {
        FormatLobbyKey(sKey, sizeof(sKey), "Bin_", i);
        Base64Encode(slot.aBin[i].data(), uint32_t(slot.aBin[i].size()), sValue, sizeof(sValue));
        SteamSetLobbyData(event.nLobby, sKey, sValue);
    }
    // Stores the lobby id too, without which the enter notice would find no slot.
    slot.room.Refresh(event.nLobby);
    slot.nState = SRequestSlot::e_InLobby;
    SetStatus(slot, 2);
}

// LobbyEnter_t of a join request: the slot in the lobby, or free again.
void OnJoined(const SSteamLobbyEvent& event)
{
    SRequestSlot* pSlot = SlotOfCall(event.nCall);
    if (!pSlot)
        return;
    SRequestSlot& slot = *pSlot;
    slot.bBusy = false;
    if (event.bNoData || event.nResult != 1)
    {
        slot.nState = SRequestSlot::e_Free;
        SetStatus(slot, 3);
        ReportFailure("SteamMatchmaking()->OnLobbyJoin", event.bNoData ? kErrorJoinIo : kErrorJoinResponse + event.nResult);
        return;
    }
    slot.room.Refresh(event.nLobby);
    slot.nState = SRequestSlot::e_InLobby;
    SetStatus(slot, 2);
}

// Every lobby this user enters, made or joined: the room's event manager learns of it, and a member that
// is not the owner learns the owner's address.
void OnLobbyEnter(const SSteamLobbyEvent& event)
{
    if (event.bNoData)
    {
        ReportFailure("GlobalEventManager::OnLobbyEnter", kErrorEnterNoData);
        return;
    }
    if (event.nResult != 1)
    {
        ReportFailure("SteamMatchmaking()->OnLobbyJoin", kErrorJoinResponse + event.nResult);
        return;
    }
    // Found only after OnCreated or OnJoined has stored the id in its slot, so those events must
    // come first.
    SRequestSlot* pSlot = SlotOfLobby(event.nLobby);
    if (!pSlot)
    {
        ReportFailure("GlobalEventManager::OnLobbyEnter no session", kErrorEnterNoSession);
        return;
    }
    SRequestSlot& slot = *pSlot;
    if (!slot.pEvents)
        return;
    slot.pEvents->OnEnter(slot.room);
    const User::MemberInfoSteam* pOwner = slot.room.GetOwnerMember();
    // Both pointers lead into the same member array, so comparing addresses tells whether this
    // user is the owner.
    if (pOwner && pOwner != slot.room.GetLocalMember())
    {
        const int32_t nIndex = slot.room.FindMember(pOwner->nSteamId);
        if (const User::MemberInfoSteam* pMember = nIndex >= 0 ? slot.room.GetMember(nIndex) : nullptr)
            AnnounceAddress(slot, *pMember);
    }
}

void OnChatUpdate(const SSteamLobbyEvent& event)
{
    if (event.bNoData)
    {
        ReportFailure("SteamMatchmaking()->OnLobbyChatUpdate", kErrorChatNoData);
        return;
    }
    SRequestSlot* pSlot = SlotOfLobby(event.nLobby);
    if (!pSlot)
    {
        ReportFailure("GetSessionFromID", kErrorChatNoSession);
        return;
    }
    SRequestSlot& slot = *pSlot;
    // The member that left is looked up before the refresh forgets it.
    User::MemberInfoSteam changed;
    // Built from the event alone: after the refresh the array may no longer hold the user, yet
    // OnMemberLeft still needs id and address.
    changed.nSteamId = event.nUser;
    UInt64ToString(changed.sAddress, sizeof(changed.sAddress), event.nUser);
    slot.room.Refresh(event.nLobby);
    if (!slot.pEvents)
        return;
    const uint32_t kGone = e_LobbyLeft | e_LobbyDisconnected | e_LobbyKicked | e_LobbyBanned;
    // This user's own entering is not reported here, as the enter notice does that. The slot stays
    // held after OnLeft or OnRemoved until Leave or ResetRequests frees it.
    if (event.nUser == SteamLocalUserId())
    {
        if (event.nChange & (e_LobbyLeft | e_LobbyDisconnected))
            slot.pEvents->OnLeft(slot.room);
        else if (event.nChange & (e_LobbyKicked | e_LobbyBanned))
            slot.pEvents->OnRemoved(slot.room);
        return;
    }
    if (event.nChange & e_LobbyEntered)
    {
        const int32_t nIndex = slot.room.FindMember(event.nUser);
        // A user beyond the records that Refresh keeps is still announced, through the record
        // built above.
        const User::MemberInfoSteam* pMember = nIndex >= 0 ? slot.room.GetMember(nIndex) : &changed;
        slot.pEvents->OnMemberEntered(slot.room, *pMember);
        AnnounceAddress(slot, *pMember);
    }
    // One call for each departure bit that is set, so a change with two of them reports the member
    // twice.
    for (uint32_t nBit = e_LobbyLeft; nBit <= e_LobbyBanned; nBit <<= 1)
        if (event.nChange & kGone & nBit)
            slot.pEvents->OnMemberLeft(slot.room, changed);
}

void OnLobbyEvent(void*, const SSteamLobbyEvent& event)
{
    switch (event.nKind)
    {
    case e_SteamLobbyCreated: OnCreated(event); break;
    case e_SteamLobbyEntered: OnJoined(event); break;
    case e_SteamLobbyEnterNotice: OnLobbyEnter(event); break;
    case e_SteamLobbyChat: OnChatUpdate(event); break;
    // A friend's invitation the user accepted: the game joins that lobby.
    case e_SteamLobbyJoinRequested: Network::OnJoinRequest(event.nLobby != 0, event.nLobby); break;
    case e_SteamLobbyList:
        // Null when the search was cancelled or destroyed: a late list is then dropped.
        if (s_State.pSearch)
            s_State.pSearch->OnMatchList(false, event.nCount);
        break;
    default: break;
    }
}

void EnsureCallbacks()
{
    // Registered on first use; ResetRequests clears the flag, so the next request registers again.
    if (s_State.bCallbacks)
        return;
    SteamRegisterLobbyEvents(&OnLobbyEvent, nullptr);
    s_State.bCallbacks = true;
}

// Null makes Create and Join return false before they touch the caller's status word.
SRequestSlot* FreeSlot()
{
    for (SRequestSlot& slot : s_State.aSlots)
        if (slot.nState == SRequestSlot::e_Free)
            return slot.bBusy ? nullptr : &slot;
    return nullptr;
}
} // namespace

uint32_t Base64Encode(const void* pData, uint32_t nBytes, char* pOut, uint32_t nOutSize)
{
    // No padding is written: 3 bytes give 4 characters, 4 bytes give 6, 5 bytes give 7.
    const uint32_t nChars = (nBytes / 3) * 4 + (nBytes % 3 ? nBytes % 3 + 1 : 0);
    if (!pOut || nChars > nOutSize || (nBytes && !pData))
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    uint32_t nAt = 0;
    for (uint32_t i = 0; i < nBytes; i += 3)
    {
        const uint32_t nLeft = nBytes - i;
        // Bytes past the end count as zero. The bytes 15 00 00 00 (hex) become FQAAAA: one full
        // group, then two characters for the last byte.
        const uint32_t nWord = (uint32_t(p[i]) << 16) | (nLeft > 1 ? uint32_t(p[i + 1]) << 8 : 0) | (nLeft > 2 ? p[i + 2] : 0);
        pOut[nAt++] = kAlphabet[(nWord >> 18) & 63];
        pOut[nAt++] = kAlphabet[(nWord >> 12) & 63];
        if (nLeft > 1)
            pOut[nAt++] = kAlphabet[(nWord >> 6) & 63];
        if (nLeft > 2)
            pOut[nAt++] = kAlphabet[nWord & 63];
    }
    // An output of exactly nChars bytes gets no terminator; the caller then has to use the
    // returned length.
    if (nAt < nOutSize)
        pOut[nAt] = 0;
    return nAt;
}

uint32_t Base64Decode(const char* pText, uint8_t* pOut, uint32_t nCapacity, bool* pCut)
{
    if (pCut)
        *pCut = false;
    if (!pText || !pOut)
        return 0;
    uint32_t nWord = 0, nBits = 0, nAt = 0;
    for (const char* p = pText; *p; ++p)
    {
        const int32_t nValue = Base64Value(*p);
        if (nValue < 0)
            continue;
        // With FQ: F gives 5 in 6 bits, Q makes it 336 in 12 bits, 336 >> 4 is the byte 21, and 4
        // bits stay for the next round. Fewer than 8 bits left at the end are dropped.
        nWord = (nWord << 6) | uint32_t(nValue);
        nBits += 6;
        if (nBits >= 8)
        {
            nBits -= 8;
            // Past the capacity decoding goes on only to report the cut; the bytes are lost.
            if (nAt < nCapacity)
                pOut[nAt++] = uint8_t(nWord >> nBits);
            else if (pCut)
                *pCut = true;
            nWord &= (1u << nBits) - 1;
        }
    }
    return nAt;
}

void FormatLobbyKey(char* pOut, uint32_t nSize, const char* pPrefix, int32_t nIndex)
{
    // Create, the getters and the search filters must build the same key: prefix Int_ and index 0
    // give Int_0.
    std::snprintf(pOut, nSize, "%s%d", pPrefix, nIndex);
}

bool Int64FromText(const char* pText, uint32_t nLength, uint64_t* pOut)
{
    if (!pText || !pOut || nLength == 0 || nLength > 1023)
        return false;
    uint64_t nValue = 0;
    // Stops at a terminator before nLength; on failure pOut is left as it was.
    for (uint32_t i = 0; i < nLength && pText[i]; ++i)
    {
        if (pText[i] < '0' || pText[i] > '9')
            return false;
        const uint64_t nDigit = uint64_t(pText[i] - '0');
        // Tests for overflow before multiplying: after 1844674407370955161 the digit 5 still fits,
        // giving the largest 64-bit value, and 6 is refused.
        if (nValue > (UINT64_MAX - nDigit) / 10)
            return false;
        nValue = nValue * 10 + nDigit;
    }
    *pOut = nValue;
    return true;
}

void UInt64ToString(char* pOut, uint32_t nSize, uint64_t nValue)
{
    std::snprintf(pOut, nSize, "%llu", static_cast<unsigned long long>(nValue));
}

void AddPlayedWith(const uint64_t* pIds, int32_t nCount)
{
    const uint64_t nLocal = SteamLocalUserId();
    for (int32_t i = 0; pIds && i < nCount; ++i)
        if (pIds[i] != 0 && pIds[i] != nLocal)
            SteamSetPlayedWith(pIds[i]);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Room presence

void RoomPresence::Start(uint64_t nRoomId, const int32_t (&aValues)[4])
{
    m_nRoomId = nRoomId;
    std::copy(std::begin(aValues), std::end(aValues), m_aValues);
    m_nState = e_Started;
}

void RoomPresence::Reset()
{
    m_nState = e_Off;
    m_nPlatformState = 0;
}

void RoomPresence::Update()
{
    // The platform keeps no presence state of its own for a lobby: a started presence is shown.
    constexpr int32_t kPlatformPresenceState = 0;
    m_nPlatformState = kPlatformPresenceState;
    if (m_nState == e_Started && m_nPlatformState == 0)
        m_nState = e_Shown;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Rooms and results

int32_t Room::InternalInfoRoom::GetMemberLimit() const
{
    return SteamGetLobbyMemberLimit(m_nId);
}

int32_t Room::InternalInfoRoom::GetNumMembers() const
{
    return m_nMembers;
}

const User::MemberInfoSteam* Room::InternalInfoRoom::GetMember(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nMembers ? &m_aMembers[nIndex] : nullptr;
}

bool Room::AcceptSessionOfMember(uint64_t nUser)
{
    // P2PSessionRequest_t: a member of an entered lobby (among the room's first GetMemberLimit records) is
    // accepted, so that what it sent before its link was taken reaches the listener; nobody else here.
    bool bAccepted = false;
    for (const SRequestSlot& slot : s_State.aSlots)
        if (slot.nState != SRequestSlot::e_Free && !bAccepted && slot.room.FindMember(nUser) >= 0)
            bAccepted = SteamAcceptP2PSessionWithUser(nUser);
    return bAccepted;
}

bool Room::AcceptsSessionFrom(uint64_t nUser)
{
    bool bInLobby = false;
    for (SRequestSlot& slot : s_State.aSlots)
    {
        if (slot.nState == SRequestSlot::e_Free || slot.room.GetId() == 0)
            continue;
        bInLobby = true;
        if (slot.room.FindMember(nUser) >= 0)
            return true;
        // A member can be in the lobby before its chat update has come, so a miss asks the
        // platform again before it counts.
        slot.room.Refresh(slot.room.GetId());
        if (slot.room.FindMember(nUser) >= 0)
            return true;
    }
    // With no lobby held there is no member list to judge by, and the answer is true.
    return !bInLobby;
}

int32_t Room::InternalInfoRoom::FindMember(uint64_t nSteamId) const
{
    // Looks no further than the smallest of the member limit, the array and the kept count. A
    // limit of 0 therefore finds nobody.
    const int32_t nLimit = GetMemberLimit() < int32_t(kRoomMembers) ? GetMemberLimit() : int32_t(kRoomMembers);
    for (int32_t i = 0; i < nLimit && i < m_nMembers; ++i)
        if (m_aMembers[i].nSteamId == nSteamId)
            return i;
    return -1;
}

int32_t Room::InternalInfoRoom::GetDataCount() const
{
    return SteamGetLobbyDataCount(m_nId);
}

SBinProperty Room::InternalInfoRoom::GetBinProperty(int32_t nIndex) const
{
    // One buffer for all rooms and indexes: the result holds until the next call, so copy it
    // first.
    static uint8_t s_aBuffer[kBinBufferBytes]; // main thread
    char sKey[32];
    FormatLobbyKey(sKey, sizeof(sKey), "Bin_", nIndex);
    char sText[kSteamLobbyValueMax + 1];
    SteamGetLobbyData(m_nId, sKey, sText, sizeof(sText));
    bool bCut = false;
    const uint32_t n = Base64Decode(sText, s_aBuffer, kBinPropertyMax, &bCut);
    if (bCut)
        LogPrintf("MatchMaking: lobby property %s is longer than %u bytes: cut\n", sKey, kBinPropertyMax);
    return SBinProperty{s_aBuffer, n};
}

int32_t Room::InternalInfoRoom::GetIntProperty(int32_t nIndex) const
{
    InfoRoom info;
    info.m_nId = m_nId;
    return info.GetIntProperty(nIndex);
}

void Room::InternalInfoRoom::Refresh(uint64_t nLobbyId)
{
    m_nId = nLobbyId;
    const uint64_t nOwner = SteamGetLobbyOwner(nLobbyId), nLocal = SteamLocalUserId();
    int32_t nMembers = SteamGetNumLobbyMembers(nLobbyId);
    if (nMembers > int32_t(kRoomMembers))
    {
        LogPrintf("MatchMaking: lobby %llu has %d members: the first %u kept\n", static_cast<unsigned long long>(nLobbyId),
                  nMembers, kRoomMembers);
        nMembers = int32_t(kRoomMembers);
    }
    m_nMembers = nMembers;
    // Cleared first, because the owner or this user may be missing from the records kept; callers
    // must expect null.
    m_pOwner = m_pLocal = nullptr;
    for (int32_t i = 0; i < nMembers; ++i)
    {
        User::MemberInfoSteam& member = m_aMembers[i];
        member.nSteamId = SteamGetLobbyMemberByIndex(nLobbyId, i);
        UInt64ToString(member.sAddress, sizeof(member.sAddress), member.nSteamId);
        // These pointers lead into m_aMembers and last until the next Refresh or Clear.
        if (member.nSteamId == nOwner)
            m_pOwner = &member;
        if (member.nSteamId == nLocal)
            m_pLocal = &member;
    }
}

void Room::InternalInfoRoom::Clear()
{
    *this = InternalInfoRoom{};
}

int32_t Room::InfoRoom::GetMemberLimit() const
{
    return SteamGetLobbyMemberLimit(m_nId);
}

int32_t Room::InfoRoom::GetNumMembers() const
{
    return SteamGetNumLobbyMembers(m_nId);
}

int32_t Room::InfoRoom::GetDataCount() const
{
    return SteamGetLobbyDataCount(m_nId);
}

int32_t Room::InfoRoom::GetIntProperty(int32_t nIndex) const
{
    char sKey[32], sValue[32];
    FormatLobbyKey(sKey, sizeof(sKey), "Int_", nIndex);
    SteamGetLobbyData(m_nId, sKey, sValue, sizeof(sValue));
    // Text that does not start with a number reads as 0, which looks the same as a stored 0.
    return int32_t(std::strtol(sValue, nullptr, 10));
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Search

Room::SearchRoom::~SearchRoom()
{
    // Otherwise a list arriving later would call a destroyed object.
    if (s_State.pSearch == this)
        s_State.pSearch = nullptr;
}

void Room::SearchRoom::AddIntFilters(const SIntFilter* pFilters, uint32_t nCount)
{
    for (uint32_t i = 0; i < nCount && pFilters; ++i)
    {
        // A filter past the end of the array or with an unknown comparison is left out and the
        // rest still apply, so the search may return more lobbies.
        if (m_nFilters >= sizeof(m_aFilters) / sizeof(m_aFilters[0]) || pFilters[i].nComparison > e_SteamLobbyGreaterOrEqual)
        {
            LogPrintf("MatchMaking: search filter %u dropped\n", i);
            continue;
        }
        m_aFilters[m_nFilters++] = pFilters[i];
    }
}

bool Room::SearchRoom::StartSearch()
{
    CancelSearch();
    EnsureCallbacks();
    SSteamLobbyFilter aFilters[sizeof(m_aFilters) / sizeof(m_aFilters[0])];
    for (uint32_t i = 0; i < m_nFilters; ++i)
    {
        FormatLobbyKey(aFilters[i].sKey, sizeof(aFilters[i].sKey), "Int_", int32_t(m_aFilters[i].nProperty));
        aFilters[i].nValue = m_aFilters[i].nValue;
        aFilters[i].nComparison = uint8_t(m_aFilters[i].nComparison);
    }
    m_nCall = SteamRequestLobbyList(aFilters, m_nFilters, kSearchResults);
    m_nFilters = 0; // the filters apply to this search
    if (m_nCall == 0)
    {
        ReportFailure("SteamMatchmaking()->RequestLobbyList", 0);
        return false;
    }
    m_bSearching = true;
    // One search waits at a time: the one started last receives the list.
    s_State.pSearch = this;
    return true;
}

void Room::SearchRoom::CancelSearch()
{
    m_bSearching = false;
    m_nResults = 0;
    if (s_State.pSearch == this)
        s_State.pSearch = nullptr;
}

const Room::InfoRoom* Room::SearchRoom::GetResult(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nResults ? &m_aResults[nIndex] : nullptr;
}

void Room::SearchRoom::OnMatchList(bool bFailed, uint32_t nCount)
{
    m_bSearching = false;
    if (s_State.pSearch == this)
        s_State.pSearch = nullptr;
    if (bFailed)
        return;
    m_nResults = int32_t(nCount < kSearchResults ? nCount : kSearchResults);
    // The ids are copied now, since the platform's index refers to its current list and a new
    // request replaces that.
    for (int32_t i = 0; i < m_nResults; ++i)
        m_aResults[i].m_nId = SteamGetLobbyByIndex(i);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Requests

bool Room::Create(const SCreateParams& params, int32_t* pStatus)
{
    SRequestSlot* pSlot = FreeSlot();
    if (!pSlot)
        return false;
    EnsureCallbacks();
    SRequestSlot& slot = *pSlot;
    // Copied into the slot because they are written only when the creation is answered, when the
    // caller's arrays may be gone. Counts above 64 and 16 are cut.
    slot.nInt = params.pInt ? std::min<int32_t>(params.nInt, int32_t(kIntPropertiesMax)) : 0;
    for (int32_t i = 0; i < slot.nInt; ++i)
        slot.anInt[i] = params.pInt[i];
    slot.nBin = params.pBin ? std::min<int32_t>(params.nBin, int32_t(kBinPropertiesMax)) : 0;
    for (int32_t i = 0; i < slot.nBin; ++i)
    {
        const SBinProperty& bin = params.pBin[i];
        uint32_t nLength = bin.pData ? bin.nLength : 0;
        if (nLength > kBinPropertyMax)
        {
            LogPrintf("MatchMaking: binary property %d of %u bytes cut to %u\n", i, nLength, kBinPropertyMax);
            nLength = kBinPropertyMax;
        }
        slot.aBin[i].assign(static_cast<const char*>(bin.pData), nLength);
    }
    slot.pEvents = params.pEvents;
    slot.pStatus = pStatus;
    // Without this the slot would carry the last lobby's id while it runs, and SlotOfLobby would
    // match it.
    slot.room.Clear();
    slot.nCall = SteamCreateLobby((params.nFlags & kPrivateLobbyFlag) != 0, params.nMaxMembers);
    if (slot.nCall == 0)
    {
        SetStatus(slot, 3);
        ReportFailure("SteamMatchmaking()->CreateLobby", kErrorCreateMissing);
        return false;
    }
    SetStatus(slot, 1);
    slot.bBusy = true;
    slot.nState = SRequestSlot::e_Running;
    return true;
}

bool Room::Join(const SJoinParams& params, int32_t* pStatus)
{
    SRequestSlot* pSlot = FreeSlot();
    if (!pSlot)
        return false;
    EnsureCallbacks();
    SRequestSlot& slot = *pSlot;
    // Properties from an earlier Create may remain in the slot; only OnCreated writes them out, so
    // a join ignores them.
    slot.pEvents = params.pEvents;
    slot.pStatus = pStatus;
    slot.room.Clear();
    slot.nCall = SteamJoinLobby(params.nLobbyId);
    if (slot.nCall == 0)
    {
        SetStatus(slot, 3);
        ReportFailure("SteamMatchmaking()->OnLobbyJoin", kErrorJoinIo);
        return false;
    }
    SetStatus(slot, 1);
    slot.bBusy = true;
    slot.nState = SRequestSlot::e_Running;
    return true;
}

bool Room::Leave(uint64_t nLobbyId, int32_t* pStatus)
{
    SRequestSlot* pSlot = SlotOfLobby(nLobbyId);
    if (!pSlot || pSlot->bBusy)
        return false;
    SRequestSlot& slot = *pSlot;
    SteamLeaveLobby(slot.room.GetId());
    if (pStatus)
        *pStatus = 2;
    slot.bBusy = false;
    slot.pStatus = nullptr;
    // Freed before OnLeft runs, so the handler can already start a new request; Create or Join
    // clears the room, so it must read the old lobby first.
    slot.nState = SRequestSlot::e_Free;
    if (slot.pEvents)
        slot.pEvents->OnLeft(slot.room);
    return true;
}

bool Room::RemoveMember(uint64_t nSteamId, bool bBan)
{
    bool bRemoved = false;
    for (SRequestSlot& slot : s_State.aSlots)
    {
        if (slot.nState != SRequestSlot::e_InLobby || nSteamId == 0)
            continue;
        const User::MemberInfoSteam* pLocal = slot.room.GetLocalMember();
        // Only the owner may remove, never itself, and only a listed member. Slots that fail this
        // are passed over.
        if (!pLocal || pLocal != slot.room.GetOwnerMember() || pLocal->nSteamId == nSteamId ||
            slot.room.FindMember(nSteamId) < 0)
            continue;
        LogPrintf("MatchMaking: member %llu %s from lobby %llu\n", static_cast<unsigned long long>(nSteamId),
                  bBan ? "banned" : "kicked", static_cast<unsigned long long>(slot.room.GetId()));
        // The call stands left of || so it runs for each matching slot even after one has
        // succeeded.
        bRemoved = SteamRemoveLobbyMember(slot.room.GetId(), nSteamId, bBan) || bRemoved;
    }
    return bRemoved;
}

Room::InternalInfoRoom* Room::GetSession(int32_t nSlot)
{
    // A running slot is returned too; its room may have no id yet.
    if (nSlot < 0 || nSlot >= int32_t(kRequestSlots) || s_State.aSlots[nSlot].nState == SRequestSlot::e_Free)
        return nullptr;
    return &s_State.aSlots[nSlot].room;
}

void Room::ClearSlotBusy(int32_t nSlot)
{
    if (nSlot >= 0 && nSlot < int32_t(kRequestSlots))
        s_State.aSlots[nSlot].bBusy = false;
}

void Room::ResetRequests()
{
    // Held lobbies are not left on the platform and no event manager is told; the caller leaves
    // them first if that matters.
    for (SRequestSlot& slot : s_State.aSlots)
        slot = SRequestSlot{};
    s_State.pSearch = nullptr;
    s_State.bCallbacks = false;
    SteamRegisterLobbyEvents(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The service

bool CMatchMakingSteam::SignIn()
{
    m_nState = e_SignedIn;
    return true;
}

bool CMatchMakingSteam::GoOnline()
{
    // Takes effect at once, without passing through e_GoingOnline; the controller sees it in its
    // next Update.
    m_nState = e_Online;
    return true;
}

void CMatchMakingSteam::GoOffline()
{
    // Back to signed in, not signed out: the controller's way down waits for just that state.
    m_nState = e_SignedIn;
}

void CMatchMakingSteam::SignOut()
{
    m_nState = e_None;
}

CMatchMaking& GetMatchMaking()
{
    static CMatchMakingSteam s_Service; // main thread
    return s_Service;
}

int32_t GetMatchMakingAvailability()
{
    // The controller runs its state switches only on 3; without the client they wait.
    return SteamApiIsRunning() ? 3 : 0;
}

// Handed out by reference because the controller writes it as well: 3 on the way up, 0 on the way
// down.
int32_t& ServerListState()
{
    static int32_t s_nState = 0; // main thread
    return s_nState;
}

} // namespace MatchMaking
