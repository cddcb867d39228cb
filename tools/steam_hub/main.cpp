// The hub of the Steam stand-in's loopback back-end (platform/steam/SteamPC.h). It listens on 127.0.0.1 (the
// port given by --port, or one the system picks), writes "steam_hub port <n>" to its standard output and,
// with --port-file <path>, the port to that file; then it relays peer-to-peer packets between the users
// connected to it until a client sends the quit frame.
//
// Users: a client names its user id in its hello frame. Packets for a user not connected yet wait in its
// queue (per receiver and channel) and are delivered when it says hello. Channel 1 (unreliable) may drop
// every n-th packet and swap neighbouring pairs (the unreliable-mode frame), to exercise the datagram path.
// Bad frames: a length out of range ends that client's connection; an unknown kind or a short body is
// dropped; each logged once per client.
//
// Lobbies: a user creates one (public or private, with a member limit) and owns it; its members join and
// leave, the owner sets its key/value data, and anybody searches the public ones with numeric filters on
// their values. Every member gets a copy of the lobby whenever it changes and a chat update when another
// member enters or leaves; a member whose connection ends leaves its lobbies, and when the owner leaves
// the oldest member left owns the lobby. The owner may remove a member, kicked or banned: every member
// and the removed user get the change, and a banned user's later joins of that lobby are refused.
//
// Statistics, achievements and leaderboards are kept per user (HubStats.h), and so are the recent players
// (played-with list) a user records, answered to that user on request.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "HubStats.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "platform/process/ProcessPC.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"

namespace
{
constexpr uint32_t kHubMaxClients = 64;
constexpr uint32_t kHubQueueLimit = 4096; // packets waiting for one absent user and channel
constexpr int kHubReadChunk = 65536;

struct SHubClient
{
    int nSocket = -1;
    uint64_t nUser = 0;
    std::vector<uint8_t> input;
    bool bBadKindLogged = false;
};

constexpr uint64_t kHubFirstLobby = 0x0186000000000001ull; // lobby ids are Steam ids of the chat kind
constexpr uint32_t kHubMaxLobbies = 1024;

struct SHubLobby
{
    uint64_t nOwner = 0;
    int32_t nLimit = 0;
    bool bPrivate = false;
    std::vector<uint64_t> members;
    std::vector<uint64_t> banned; // refused at their next joins
    std::vector<std::pair<std::string, std::string>> data;
};

// Lobby enter responses and member changes, as the platform numbers them.
constexpr uint32_t kHubEnterSuccess = 1, kHubEnterDoesNotExist = 2, kHubEnterFull = 4, kHubEnterBanned = 6;
constexpr uint32_t kHubChangeKicked = 8, kHubChangeBanned = 16;

struct SHub
{
    std::map<uint64_t, std::string> personas; // the users' persona names
    std::map<uint64_t, std::vector<uint64_t>> playedWith; // each user's recent players, the most recent last
    std::map<uint64_t, SHubLobby> lobbies;
    uint64_t nNextLobby = kHubFirstLobby;
    std::vector<SHubClient> clients;
    std::map<uint64_t, std::deque<std::vector<uint8_t>>> waiting; // frames for users not connected
    uint32_t nDropEvery = 0, nUnreliableCount = 0;
    bool bReorder = false;
    std::vector<uint8_t> heldUnreliable;
    uint64_t nHeldFor = 0;
    bool bQuit = false;
    int64_t nClockOffset = 0; // the hub's clock minus the system clock, seconds
    SHubStats stats;          // statistics, achievements and leaderboards per user
};

bool HubSendAll(int nSocket, const std::vector<uint8_t>& frame)
{
    size_t nAt = 0;
    while (nAt < frame.size())
    {
        const int nSent = PlatformSocketSend(nSocket, frame.data() + nAt, int(frame.size() - nAt));
        if (nSent <= 0)
            return false;
        nAt += size_t(nSent);
    }
    return true;
}

SHubClient* HubFindUser(SHub& hub, uint64_t nUser)
{
    for (SHubClient& client : hub.clients)
        if (client.nSocket >= 0 && client.nUser == nUser)
            return &client;
    return nullptr;
}

void HubDeliver(SHub& hub, uint64_t nTo, const std::vector<uint8_t>& frame)
{
    if (SHubClient* pTo = HubFindUser(hub, nTo))
    {
        if (!HubSendAll(pTo->nSocket, frame))
            std::fprintf(stderr, "steam_hub: user %llu cannot be reached\n", static_cast<unsigned long long>(nTo));
        return;
    }
    std::deque<std::vector<uint8_t>>& queue = hub.waiting[nTo];
    if (queue.size() < kHubQueueLimit)
        queue.push_back(frame);
}

// The hub's clock, seconds since 1970: the system clock moved by the offset a client set.
int64_t HubClock(const SHub& hub)
{
    const int64_t nNow =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return nNow + hub.nClockOffset;
}

std::vector<uint8_t> HubClockFrame(const SHub& hub)
{
    std::vector<uint8_t> frame;
    LittleEndian::PutU32(frame, 1 + 8);
    frame.push_back(e_HubClock);
    const uint64_t nClock = uint64_t(HubClock(hub));
    LittleEndian::PutU32(frame, uint32_t(nClock));
    LittleEndian::PutU32(frame, uint32_t(nClock >> 32));
    return frame;
}

std::vector<uint8_t> HubFrame(uint8_t nKind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> frame;
    LittleEndian::PutU32(frame, uint32_t(1 + body.size()));
    frame.push_back(nKind);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

void HubPutU64(std::vector<uint8_t>& out, uint64_t n)
{
    LittleEndian::PutU32(out, uint32_t(n));
    LittleEndian::PutU32(out, uint32_t(n >> 32));
}

std::vector<uint8_t> HubLobbyStateFrame(uint64_t nLobby, const SHubLobby& lobby)
{
    std::vector<uint8_t> body;
    HubPutU64(body, nLobby);
    HubPutU64(body, lobby.nOwner);
    LittleEndian::PutU32(body, uint32_t(lobby.nLimit));
    body.push_back(lobby.bPrivate ? 1 : 0);
    LittleEndian::PutU16(body, uint16_t(lobby.members.size()));
    for (uint64_t nMember : lobby.members)
        HubPutU64(body, nMember);
    LittleEndian::PutU16(body, uint16_t(lobby.data.size()));
    for (const auto& entry : lobby.data)
    {
        LittleEndian::PutBytes(body, entry.first.c_str(), entry.first.size() + 1);
        LittleEndian::PutBytes(body, entry.second.c_str(), entry.second.size() + 1);
    }
    return HubFrame(e_HubLobbyState, body);
}

void HubSendLobbyCall(SHubClient& client, uint32_t nCall, uint64_t nLobby, uint32_t nResult)
{
    std::vector<uint8_t> body;
    LittleEndian::PutU32(body, nCall);
    HubPutU64(body, nLobby);
    LittleEndian::PutU32(body, nResult);
    HubSendAll(client.nSocket, HubFrame(e_HubLobbyCall, body));
}


// Every member gets the lobby's copy; with a change, the members other than the user its chat update.
void HubTellMembers(SHub& hub, uint64_t nLobby, uint64_t nUser, uint32_t nChange)
{
    const auto it = hub.lobbies.find(nLobby);
    if (it == hub.lobbies.end())
        return;
    const std::vector<uint8_t> state = HubLobbyStateFrame(nLobby, it->second);
    std::vector<uint8_t> chat;
    HubPutU64(chat, nLobby);
    HubPutU64(chat, nUser);
    LittleEndian::PutU32(chat, nChange);
    const std::vector<uint8_t> chatFrame = HubFrame(e_HubLobbyChat, chat);
    for (uint64_t nMember : it->second.members)
        if (SHubClient* pMember = HubFindUser(hub, nMember))
        {
            HubSendAll(pMember->nSocket, state);
            if (nChange && nMember != nUser)
                HubSendAll(pMember->nSocket, chatFrame);
        }
}

void HubLeaveLobby(SHub& hub, uint64_t nLobby, uint64_t nUser, uint32_t nChange)
{
    const auto it = hub.lobbies.find(nLobby);
    if (it == hub.lobbies.end())
        return;
    SHubLobby& lobby = it->second;
    const auto member = std::find(lobby.members.begin(), lobby.members.end(), nUser);
    if (member == lobby.members.end())
        return;
    lobby.members.erase(member);
    if (lobby.members.empty())
    {
        hub.lobbies.erase(it);
        return;
    }
    if (lobby.nOwner == nUser)
        lobby.nOwner = lobby.members.front();
    HubTellMembers(hub, nLobby, nUser, nChange);
}

bool HubCompare(int64_t nLobbyValue, int64_t nValue, uint8_t nComparison)
{
    switch (nComparison)
    {
    case e_SteamLobbyEqual: return nLobbyValue == nValue;
    case e_SteamLobbyNotEqual: return nLobbyValue != nValue;
    case e_SteamLobbyLess: return nLobbyValue < nValue;
    case e_SteamLobbyLessOrEqual: return nLobbyValue <= nValue;
    case e_SteamLobbyGreater: return nLobbyValue > nValue;
    default: return nLobbyValue >= nValue;
    }
}

// A text ended by 0 of at most nMax characters; false when there is none.
bool HubReadText(LittleEndian::CReader& reader, size_t nMax, std::string* pOut)
{
    const void* pEnd = std::memchr(reader.Here(), 0, reader.Left());
    if (!pEnd)
        return false;
    const size_t n = size_t(static_cast<const uint8_t*>(pEnd) - reader.Here());
    if (n > nMax)
        return false;
    pOut->assign(reinterpret_cast<const char*>(reader.Here()), n);
    std::vector<uint8_t> skip(n + 1);
    return reader.ReadBytes(skip.data(), n + 1);
}

// The lobby frames; false when the frame is malformed.
bool HubHandleLobbyFrame(SHub& hub, SHubClient& client, uint8_t nKind, LittleEndian::CReader& reader)
{
    if (client.nUser == 0)
        return false;
    switch (nKind)
    {
    case e_HubLobbyCreate:
    {
        uint32_t nCall = 0, nLimit = 0;
        uint8_t nPrivate = 0;
        if (!reader.ReadU32(nCall) || !reader.ReadU8(nPrivate) || !reader.ReadU32(nLimit))
            return false;
        if (nLimit == 0 || nLimit > kSteamLobbyMaxMembers || hub.lobbies.size() >= kHubMaxLobbies)
        {
            HubSendLobbyCall(client, nCall, 0, 2); // refused
            return true;
        }
        const uint64_t nLobby = hub.nNextLobby++;
        SHubLobby& lobby = hub.lobbies[nLobby];
        lobby.nOwner = client.nUser;
        lobby.nLimit = int32_t(nLimit);
        lobby.bPrivate = nPrivate != 0;
        lobby.members.push_back(client.nUser);
        HubTellMembers(hub, nLobby, client.nUser, 0);
        HubSendLobbyCall(client, nCall, nLobby, 1);
        return true;
    }
    case e_HubLobbyInvite:
    {
        // A member invites a user: the invited user, when connected, is handed a join request.
        uint64_t nLobby = 0, nUser = 0;
        if (!reader.ReadU64(nLobby) || !reader.ReadU64(nUser))
            return false;
        const auto it = hub.lobbies.find(nLobby);
        const bool bMember = it != hub.lobbies.end() &&
                             std::find(it->second.members.begin(), it->second.members.end(), client.nUser) !=
                                 it->second.members.end();
        SHubClient* pInvited = bMember ? HubFindUser(hub, nUser) : nullptr;
        if (pInvited)
        {
            std::vector<uint8_t> body;
            HubPutU64(body, nLobby);
            HubPutU64(body, client.nUser);
            HubSendAll(pInvited->nSocket, HubFrame(e_HubLobbyJoinRequested, body));
        }
        return true;
    }
    case e_HubLobbyJoin:
    {
        uint32_t nCall = 0;
        uint64_t nLobby = 0;
        if (!reader.ReadU32(nCall) || !reader.ReadU64(nLobby))
            return false;
        const auto it = hub.lobbies.find(nLobby);
        uint32_t nResponse = kHubEnterSuccess;
        SHubLobby* pLobby = it == hub.lobbies.end() ? nullptr : &it->second;
        const bool bMember =
            pLobby && std::find(pLobby->members.begin(), pLobby->members.end(), client.nUser) != pLobby->members.end();
        if (!pLobby)
            nResponse = kHubEnterDoesNotExist;
        else if (std::find(pLobby->banned.begin(), pLobby->banned.end(), client.nUser) != pLobby->banned.end())
            nResponse = kHubEnterBanned;
        else if (!bMember && pLobby->members.size() >= size_t(pLobby->nLimit))
            nResponse = kHubEnterFull;
        if (nResponse != kHubEnterSuccess)
        {
            HubSendLobbyCall(client, nCall, nLobby, nResponse);
            return true;
        }
        if (!bMember)
            pLobby->members.push_back(client.nUser);
        HubTellMembers(hub, nLobby, client.nUser, bMember ? 0 : 1);
        HubSendLobbyCall(client, nCall, nLobby, kHubEnterSuccess);
        return true;
    }
    case e_HubLobbyLeave:
    {
        uint64_t nLobby = 0;
        if (!reader.ReadU64(nLobby))
            return false;
        HubLeaveLobby(hub, nLobby, client.nUser, 2);
        return true;
    }
    case e_HubLobbyRemove:
    {
        // The owner removes another member, kicked or banned: the members left and the removed user learn
        // of it; a banned user is refused at its next joins.
        uint64_t nLobby = 0, nUser = 0;
        uint8_t nBan = 0;
        if (!reader.ReadU64(nLobby) || !reader.ReadU64(nUser) || !reader.ReadU8(nBan) || nBan > 1)
            return false;
        const auto it = hub.lobbies.find(nLobby);
        if (it == hub.lobbies.end() || it->second.nOwner != client.nUser || nUser == client.nUser)
            return true; // only the owner removes, and not itself
        auto& members = it->second.members;
        if (std::find(members.begin(), members.end(), nUser) == members.end())
            return true;
        const uint32_t nChange = nBan ? kHubChangeBanned : kHubChangeKicked;
        if (nBan && std::find(it->second.banned.begin(), it->second.banned.end(), nUser) == it->second.banned.end())
            it->second.banned.push_back(nUser);
        if (SHubClient* pRemoved = HubFindUser(hub, nUser))
        {
            std::vector<uint8_t> chat;
            HubPutU64(chat, nLobby);
            HubPutU64(chat, nUser);
            LittleEndian::PutU32(chat, nChange);
            HubSendAll(pRemoved->nSocket, HubFrame(e_HubLobbyChat, chat));
        }
        HubLeaveLobby(hub, nLobby, nUser, nChange);
        return true;
    }
    case e_HubLobbySetData:
    {
        uint64_t nLobby = 0;
        std::string sKey, sValue;
        if (!reader.ReadU64(nLobby) || !HubReadText(reader, kSteamLobbyKeyMax, &sKey) ||
            !HubReadText(reader, kSteamLobbyValueMax, &sValue) || sKey.empty())
            return false;
        const auto it = hub.lobbies.find(nLobby);
        if (it == hub.lobbies.end() || it->second.nOwner != client.nUser)
            return true; // only the owner writes
        auto& data = it->second.data;
        const auto entry = std::find_if(data.begin(), data.end(), [&](const auto& e) { return e.first == sKey; });
        if (entry != data.end())
            entry->second = sValue;
        else if (data.size() < 0xFFFF)
            data.emplace_back(sKey, sValue);
        HubTellMembers(hub, nLobby, client.nUser, 0);
        return true;
    }
    case e_HubLobbyList:
    {
        uint32_t nCall = 0, nMax = 0;
        uint8_t nFilters = 0;
        if (!reader.ReadU32(nCall) || !reader.ReadU32(nMax) || !reader.ReadU8(nFilters))
            return false;
        struct SFilter
        {
            int32_t nValue = 0;
            uint8_t nComparison = 0;
            std::string sKey;
        };
        std::vector<SFilter> filters(nFilters);
        for (SFilter& filter : filters)
            if (!reader.ReadI32(filter.nValue) || !reader.ReadU8(filter.nComparison) ||
                filter.nComparison > e_SteamLobbyGreaterOrEqual || !HubReadText(reader, kSteamLobbyKeyMax, &filter.sKey))
                return false;
        nMax = std::min(nMax, kSteamLobbyMaxResults);
        std::vector<uint64_t> found;
        for (const auto& listed : hub.lobbies)
        {
            const uint64_t nLobby = listed.first;
            const auto& lobby = listed.second; // a reference, not a structured binding: the filter lambda captures it
            if (found.size() >= nMax)
                break;
            if (lobby.bPrivate)
                continue;
            const bool bMatch = std::all_of(filters.begin(), filters.end(), [&](const SFilter& filter) {
                const auto entry = std::find_if(lobby.data.begin(), lobby.data.end(),
                                                [&](const auto& e) { return e.first == filter.sKey; });
                if (entry == lobby.data.end())
                    return false;
                char* pEnd = nullptr;
                const long long nValue = std::strtoll(entry->second.c_str(), &pEnd, 10);
                return pEnd != entry->second.c_str() && HubCompare(nValue, filter.nValue, filter.nComparison);
            });
            if (bMatch)
                found.push_back(nLobby);
        }
        std::vector<uint8_t> body;
        LittleEndian::PutU32(body, nCall);
        LittleEndian::PutU32(body, uint32_t(found.size()));
        for (uint64_t nLobby : found)
        {
            HubSendAll(client.nSocket, HubLobbyStateFrame(nLobby, hub.lobbies[nLobby]));
            HubPutU64(body, nLobby);
        }
        HubSendAll(client.nSocket, HubFrame(e_HubLobbyListResult, body));
        return true;
    }
    default:
        return false;
    }
}

std::vector<uint8_t> HubPersonaFrame(uint64_t nUser, const std::string& sName)
{
    std::vector<uint8_t> body;
    HubPutU64(body, nUser);
    LittleEndian::PutBytes(body, sName.c_str(), sName.size() + 1);
    return HubFrame(e_HubPersona, body);
}

// One complete frame (kind and body) from a client.
void HubHandleFrame(SHub& hub, SHubClient& client, const uint8_t* pFrame, uint32_t nLength)
{
    LittleEndian::CReader reader(pFrame, nLength);
    uint8_t nKind = 0;
    reader.ReadU8(nKind);
    switch (nKind)
    {
    case e_HubHello:
    {
        uint64_t nUser = 0;
        if (!reader.ReadU64(nUser) || nUser == 0)
            break;
        client.nUser = nUser;
        HubSendAll(client.nSocket, HubClockFrame(hub));
        for (const auto& [nNamed, sName] : hub.personas)
            HubSendAll(client.nSocket, HubPersonaFrame(nNamed, sName));
        auto it = hub.waiting.find(nUser);
        if (it != hub.waiting.end())
        {
            for (const std::vector<uint8_t>& frame : it->second)
                HubSendAll(client.nSocket, frame);
            hub.waiting.erase(it);
        }
        return;
    }
    case e_HubSend:
    {
        uint64_t nTo = 0;
        uint8_t nChannel = 0, nReliable = 0;
        if (client.nUser == 0 || !reader.ReadU64(nTo) || !reader.ReadU8(nChannel) || !reader.ReadU8(nReliable) ||
            nChannel >= kSteamP2PChannels)
            break;
        std::vector<uint8_t> frame;
        LittleEndian::PutU32(frame, uint32_t(1 + 8 + 1 + reader.Left()));
        frame.push_back(e_HubDeliver);
        LittleEndian::PutU32(frame, uint32_t(client.nUser));
        LittleEndian::PutU32(frame, uint32_t(client.nUser >> 32));
        frame.push_back(nChannel);
        LittleEndian::PutBytes(frame, reader.Here(), reader.Left());
        if (nChannel == 1 && !nReliable)
        {
            ++hub.nUnreliableCount;
            if (hub.nDropEvery && hub.nUnreliableCount % hub.nDropEvery == 0)
                return;
            if (hub.bReorder)
            {
                if (hub.heldUnreliable.empty())
                {
                    hub.heldUnreliable = frame;
                    hub.nHeldFor = nTo;
                    return;
                }
                HubDeliver(hub, nTo, frame);
                HubDeliver(hub, hub.nHeldFor, hub.heldUnreliable);
                hub.heldUnreliable.clear();
                return;
            }
        }
        HubDeliver(hub, nTo, frame);
        return;
    }
    case e_HubUnreliableMode:
    {
        uint8_t nDrop = 0, nReorder = 0;
        if (!reader.ReadU8(nDrop) || !reader.ReadU8(nReorder))
            break;
        hub.nDropEvery = nDrop;
        hub.bReorder = nReorder != 0;
        return;
    }
    case e_HubQuit:
        hub.bQuit = true;
        return;
    case e_HubPersonaSet:
    {
        std::string sName;
        if (client.nUser == 0 || !HubReadText(reader, 64, &sName) || reader.Left() != 0)
            break;
        hub.personas[client.nUser] = sName;
        const std::vector<uint8_t> frame = HubPersonaFrame(client.nUser, sName);
        for (SHubClient& other : hub.clients)
            if (other.nSocket >= 0 && other.nUser != 0)
                HubSendAll(other.nSocket, frame);
        return;
    }
    case e_HubPlayedWith:
    {
        uint64_t nOther = 0;
        if (client.nUser == 0 || !reader.ReadU64(nOther) || reader.Left() != 0 || nOther == 0 ||
            nOther == client.nUser)
            break;
        // Once per user: a repeated one becomes the most recent; the oldest goes beyond the limit.
        std::vector<uint64_t>& recent = hub.playedWith[client.nUser];
        recent.erase(std::remove(recent.begin(), recent.end(), nOther), recent.end());
        recent.push_back(nOther);
        if (recent.size() > kSteamPlayedWithMax)
            recent.erase(recent.begin());
        return;
    }
    case e_HubPlayedWithRequest:
    {
        if (client.nUser == 0 || reader.Left() != 0)
            break;
        const std::vector<uint64_t>& recent = hub.playedWith[client.nUser];
        std::vector<uint8_t> body;
        LittleEndian::PutU16(body, uint16_t(recent.size()));
        for (uint64_t nOther : recent)
        {
            LittleEndian::PutU32(body, uint32_t(nOther));
            LittleEndian::PutU32(body, uint32_t(nOther >> 32));
        }
        HubSendAll(client.nSocket, HubFrame(e_HubPlayedWithList, body));
        return;
    }
    case e_HubLobbyCreate:
    case e_HubLobbyJoin:
    case e_HubLobbyLeave:
    case e_HubLobbySetData:
    case e_HubLobbyList:
    case e_HubLobbyInvite:
    case e_HubLobbyRemove:
        if (HubHandleLobbyFrame(hub, client, nKind, reader))
            return;
        break;
    case e_HubStatsRequest:
    case e_HubStatsStore:
    case e_HubStatsReset:
    case e_HubStatsControl:
    case e_HubBoardFind:
    case e_HubBoardUpload:
    case e_HubBoardDownload:
    case e_HubAchievementProgress:
    {
        std::vector<std::vector<uint8_t>> replies;
        if (!HubHandleStatsFrame(hub.stats, client.nUser, nKind, reader, &replies))
            break;
        for (const std::vector<uint8_t>& frame : replies)
            HubSendAll(client.nSocket, frame);
        return;
    }
    case e_HubClockSet:
    {
        uint64_t nClock = 0;
        if (!reader.ReadU64(nClock))
            break;
        hub.nClockOffset = 0;
        hub.nClockOffset = int64_t(nClock) - HubClock(hub);
        const std::vector<uint8_t> frame = HubClockFrame(hub);
        for (SHubClient& other : hub.clients)
            if (other.nSocket >= 0 && other.nUser != 0)
                HubSendAll(other.nSocket, frame);
        return;
    }
    default:
        break;
    }
    if (!client.bBadKindLogged)
        std::fprintf(stderr, "steam_hub: a frame of kind %u and %u bytes from user %llu dropped\n", unsigned(nKind),
                     nLength, static_cast<unsigned long long>(client.nUser));
    client.bBadKindLogged = true;
}

void HubCloseClient(SHub& hub, SHubClient& client)
{
    // Every other user learns that this one is gone: its sessions are broken.
    if (client.nUser != 0)
    {
        std::vector<uint8_t> frame;
        LittleEndian::PutU32(frame, 1 + 8);
        frame.push_back(e_HubUserGone);
        LittleEndian::PutU32(frame, uint32_t(client.nUser));
        LittleEndian::PutU32(frame, uint32_t(client.nUser >> 32));
        for (SHubClient& other : hub.clients)
            if (&other != &client && other.nSocket >= 0 && other.nUser != 0)
                HubSendAll(other.nSocket, frame);
    }
    const uint64_t nUser = client.nUser;
    PlatformSocketClose(client.nSocket);
    client.nSocket = -1;
    client.nUser = 0;
    client.input.clear();
    // It leaves every lobby it was in.
    if (nUser != 0)
    {
        std::vector<uint64_t> lobbies;
        for (const auto& entry : hub.lobbies)
            lobbies.push_back(entry.first);
        for (uint64_t nLobby : lobbies)
            HubLeaveLobby(hub, nLobby, nUser, 4);
    }
}

// Takes every complete frame of the client's input; false when its stream is unusable.
bool HubParseInput(SHub& hub, SHubClient& client)
{
    size_t nAt = 0;
    while (client.input.size() - nAt >= 4)
    {
        const uint32_t nLength = LittleEndian::LoadU32(client.input.data() + nAt);
        if (nLength < 1 || nLength > kSteamHubFrameMax)
        {
            std::fprintf(stderr, "steam_hub: a frame of %u bytes from user %llu ends its connection\n", nLength,
                         static_cast<unsigned long long>(client.nUser));
            return false;
        }
        if (client.input.size() - nAt - 4 < nLength)
            break;
        HubHandleFrame(hub, client, client.input.data() + nAt + 4, nLength);
        nAt += 4 + size_t(nLength);
    }
    client.input.erase(client.input.begin(), client.input.begin() + std::ptrdiff_t(nAt));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    uint16_t nPort = 0;
    const char* pPortFile = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            nPort = uint16_t(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--port-file") == 0 && i + 1 < argc)
            pPortFile = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: rookfield_steam_hub [--port <n>] [--port-file <path>]\n");
            return 2;
        }
    }
    const int nListener = PlatformSocketCreateStream();
    if (nListener < 0 || !PlatformSocketListen(nListener, "127.0.0.1", nPort))
    {
        std::fprintf(stderr, "steam_hub: cannot listen on 127.0.0.1:%u\n", unsigned(nPort));
        return 1;
    }
    PlatformSocketSetBlocking(nListener, false);
    nPort = PlatformSocketGetLocalPort(nListener);
    std::printf("steam_hub port %u\n", unsigned(nPort));
    std::fflush(stdout);
    if (pPortFile)
    {
        // Written beside and renamed, so that a reader never sees half a number.
        const std::string sTemporary = std::string(pPortFile) + ".tmp";
        FILE* pFile = std::fopen(sTemporary.c_str(), "w");
        if (!pFile || std::fprintf(pFile, "%u\n", unsigned(nPort)) < 0 || std::fclose(pFile) != 0 ||
            std::rename(sTemporary.c_str(), pPortFile) != 0)
        {
            std::fprintf(stderr, "steam_hub: cannot write %s\n", pPortFile);
            return 1;
        }
    }

    SHub hub;
    std::vector<uint8_t> chunk(kHubReadChunk);
    while (!hub.bQuit)
    {
        std::vector<int> handles{nListener};
        for (const SHubClient& client : hub.clients)
            handles.push_back(client.nSocket);
        std::vector<uint8_t> readable(handles.size()), writable(handles.size()), error(handles.size());
        PlatformSocketPollMany(handles.data(), uint32_t(handles.size()), readable.data(), writable.data(), error.data());
        bool bIdle = true;
        if (readable[0])
        {
            const int nClient = PlatformSocketAcceptFrom(nListener, nullptr, nullptr);
            if (nClient >= 0 && hub.clients.size() < kHubMaxClients)
            {
                PlatformSocketSetBlocking(nClient, true);
                SHubClient client;
                client.nSocket = nClient;
                hub.clients.push_back(client);
                bIdle = false;
            }
            else if (nClient >= 0)
                PlatformSocketClose(nClient);
        }
        for (size_t i = 1; i < handles.size(); ++i)
        {
            SHubClient& client = hub.clients[i - 1];
            if (client.nSocket < 0 || !(readable[i] || error[i]))
                continue;
            bIdle = false;
            const int nGot = PlatformSocketReceive(client.nSocket, chunk.data(), int(chunk.size()));
            if (nGot <= 0)
            {
                HubCloseClient(hub, client);
                continue;
            }
            client.input.insert(client.input.end(), chunk.begin(), chunk.begin() + nGot);
            if (!HubParseInput(hub, client))
                HubCloseClient(hub, client);
        }
        std::vector<SHubClient> open;
        for (SHubClient& client : hub.clients)
            if (client.nSocket >= 0)
                open.push_back(std::move(client));
        hub.clients.swap(open);
        if (bIdle)
            PlatformSleep(1);
    }
    for (SHubClient& client : hub.clients)
        HubCloseClient(hub, client);
    PlatformSocketClose(nListener);
    return 0;
}
