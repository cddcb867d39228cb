#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamPC_local.h"

#include "platform/process/CallTrace.h"
#include "platform/process/DebugOutput.h"
#include "platform/socket/SocketPC.h"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct SSteamPacket
{
    uint64_t nFrom = 0;
    std::vector<uint8_t> bytes;
};

struct SSteamLobbyCopy
{
    uint64_t nOwner = 0;
    int32_t nLimit = 0;
    bool bPrivate = false;
    std::vector<uint64_t> members;
    std::vector<std::pair<std::string, std::string>> data;
};

// The loopback back-end. Queues, the accepted users and the pending requests are under m_Lock (the reader
// thread fills them, the caller's thread takes them); sends are serialised by m_SendLock.
struct SSteamLoopback
{
    bool bConfigured = false;
    uint32_t nHubAddress = 0;
    uint16_t nHubPort = 0;
    uint64_t nUser = 0;
    std::atomic<bool> bRunning{false};
    std::atomic<bool> bHubLost{false};
    int nSocket = -1;
    std::thread reader;
    std::mutex m_Lock;
    std::deque<SSteamPacket> aQueues[kSteamP2PChannels];
    std::map<uint64_t, std::deque<SSteamPacket>> held[kSteamP2PChannels];
    std::set<uint64_t> accepted;
    std::set<uint64_t> gone;         // users whose connection ended: sends to them fail
    std::vector<uint64_t> failures;  // connect-fail callbacks to run
    std::vector<uint64_t> requests;
    std::mutex m_SendLock;
    FSteamSessionCallback pfnRequest = nullptr;
    void* pRequestContext = nullptr;
    FSteamSessionCallback pfnConnectFail = nullptr;
    void* pConnectFailContext = nullptr;
    FSteamTicketCallback pfnTicket = nullptr;
    void* pTicketContext = nullptr;
    std::vector<int32_t> ticketAnswers; // answers to run (main thread)
    uint32_t nTicketSerial = 0;
    std::atomic<int64_t> nClockOffset{0}; // the hub's clock minus the system clock, seconds
    std::atomic<bool> bClockKnown{false};
    // Lobbies: the copies the hub sent, the answers and updates to run, the last search's results.
    std::map<uint64_t, SSteamLobbyCopy> lobbies;
    std::map<uint32_t, int32_t> callKinds;                 // call number -> event kind
    std::map<uint32_t, std::vector<uint64_t>> listResults; // call number -> lobbies found
    std::vector<SSteamLobbyEvent> lobbyEvents;
    std::vector<uint64_t> lastList; // main thread
    std::atomic<uint32_t> nCallSerial{0};
    std::map<uint64_t, std::string> personas; // other users' names as the hub told them
    std::string sPersona;                     // the loopback user's own, once set
    std::vector<uint64_t> playedWith;         // the recent players of the last request
    bool bPlayedWithKnown = false;            // its answer arrived
    FSteamLobbyCallback pfnLobby = nullptr;
    void* pLobbyContext = nullptr;
};
SSteamLoopback s_Steam;

void SteamLog(const char* pText)
{
    OutputDebugText(pText);
}

uint32_t SteamLoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t SteamLoadU64(const uint8_t* p)
{
    return uint64_t(SteamLoadU32(p)) | (uint64_t(SteamLoadU32(p + 4)) << 32);
}

void SteamStoreU32(uint8_t* p, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(n >> (8 * i));
}

void SteamStoreU64(uint8_t* p, uint64_t n)
{
    SteamStoreU32(p, uint32_t(n));
    SteamStoreU32(p + 4, uint32_t(n >> 32));
}

bool SteamReceiveExact(int nSocket, uint8_t* p, uint32_t n)
{
    while (n > 0)
    {
        const int nGot = PlatformSocketReceive(nSocket, p, int(n));
        if (nGot <= 0)
            return false;
        p += nGot;
        n -= uint32_t(nGot);
    }
    return true;
}

bool SteamSendFrame(uint8_t nKind, const uint8_t* pHead, uint32_t nHead, const void* pBody, uint32_t nBody)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_SendLock);
    if (s_Steam.nSocket < 0 || s_Steam.bHubLost)
        return false;
    uint8_t aHeader[5 + 32];
    SteamStoreU32(aHeader, 1 + nHead + nBody);
    aHeader[4] = nKind;
    if (nHead)
        std::memcpy(aHeader + 5, pHead, nHead);
    auto sendAll = [](const uint8_t* p, uint32_t n) {
        while (n > 0)
        {
            const int nSent = PlatformSocketSend(s_Steam.nSocket, p, int(n));
            if (nSent <= 0)
                return false;
            p += nSent;
            n -= uint32_t(nSent);
        }
        return true;
    };
    if (!sendAll(aHeader, 5 + nHead) || !sendAll(static_cast<const uint8_t*>(pBody), nBody))
    {
        s_Steam.bHubLost = true;
        return false;
    }
    return true;
}

int64_t SteamSystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Reads the lobby frames of the hub into the copies and the events to run; false when malformed.
bool SteamReadLobbyFrame(const std::vector<uint8_t>& frame)
{
    size_t nAt = 1;
    bool bOk = true;
    const auto take = [&](size_t n) -> const uint8_t* {
        if (!bOk || frame.size() - nAt < n)
        {
            bOk = false;
            return nullptr;
        }
        const uint8_t* p = frame.data() + nAt;
        nAt += n;
        return p;
    };
    const auto u8 = [&] { const uint8_t* p = take(1); return p ? *p : uint8_t(0); };
    const auto u16 = [&] { const uint8_t* p = take(2); return p ? uint32_t(p[0] | (p[1] << 8)) : 0u; };
    const auto u32 = [&] { const uint8_t* p = take(4); return p ? SteamLoadU32(p) : 0u; };
    const auto u64 = [&] { const uint8_t* p = take(8); return p ? SteamLoadU64(p) : uint64_t(0); };
    const auto text = [&](uint32_t nMax, std::string* pOut) {
        const uint8_t* pStart = frame.data() + nAt;
        const void* pEnd = bOk ? std::memchr(pStart, 0, frame.size() - nAt) : nullptr;
        if (!pEnd || size_t(static_cast<const uint8_t*>(pEnd) - pStart) > nMax)
            return bOk = false;
        pOut->assign(reinterpret_cast<const char*>(pStart), size_t(static_cast<const uint8_t*>(pEnd) - pStart));
        nAt += pOut->size() + 1;
        return true;
    };
    SSteamLobbyEvent event;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    switch (frame[0])
    {
    case e_HubLobbyState:
    {
        const uint64_t nLobby = u64();
        SSteamLobbyCopy copy;
        copy.nOwner = u64();
        copy.nLimit = int32_t(u32());
        copy.bPrivate = u8() != 0;
        const uint32_t nMembers = u16();
        if (nMembers > kSteamLobbyMaxMembers)
            return false;
        for (uint32_t i = 0; i < nMembers && bOk; ++i)
            copy.members.push_back(u64());
        const uint32_t nKeys = u16();
        for (uint32_t i = 0; i < nKeys && bOk; ++i)
        {
            std::pair<std::string, std::string> entry;
            if (text(kSteamLobbyKeyMax, &entry.first) && text(kSteamLobbyValueMax, &entry.second))
                copy.data.push_back(std::move(entry));
        }
        if (!bOk || nAt != frame.size())
            return false;
        s_Steam.lobbies[nLobby] = std::move(copy);
        return true;
    }
    case e_HubLobbyCall:
    {
        event.nCall = u32();
        if (!bOk || !s_Steam.callKinds.count(event.nCall))
            return false;
        event.nKind = s_Steam.callKinds[event.nCall];
        s_Steam.callKinds.erase(event.nCall);
        event.nLobby = u64();
        event.nResult = u32();
        // Entering a lobby (made, or joined: also a refused join) is told as well, in the same pass of
        // callbacks as the request's answer, right after it.
        SSteamLobbyEvent enter;
        enter.nKind = e_SteamLobbyEnterNotice;
        const bool bJoin = event.nKind == e_SteamLobbyEntered;
        if (!bOk || nAt != frame.size())
        {
            // The request's answer came unreadable: its caller learns of the failure rather than wait on,
            // and a join's enter notice comes without its data.
            SSteamLobbyEvent failed;
            failed.nKind = event.nKind;
            failed.nCall = event.nCall;
            failed.bNoData = true;
            s_Steam.lobbyEvents.push_back(failed);
            enter.bNoData = true;
            if (bJoin)
                s_Steam.lobbyEvents.push_back(enter);
            return false;
        }
        s_Steam.lobbyEvents.push_back(event);
        enter.nLobby = event.nLobby;
        enter.nResult = event.nResult;
        if (bJoin || (event.nKind == e_SteamLobbyCreated && event.nResult == 1 && event.nLobby != 0))
            s_Steam.lobbyEvents.push_back(enter);
        return true;
    }
    case e_HubLobbyJoinRequested:
        event.nKind = e_SteamLobbyJoinRequested;
        event.nLobby = u64();
        event.nUser = u64();
        if (!bOk || nAt != frame.size() || event.nLobby == 0)
            return false;
        break;
    case e_HubLobbyChat:
        event.nKind = e_SteamLobbyChat;
        event.nLobby = u64();
        event.nUser = u64();
        event.nChange = u32();
        if (!bOk || nAt != frame.size())
        {
            SSteamLobbyEvent empty;
            empty.nKind = e_SteamLobbyChat;
            empty.bNoData = true;
            s_Steam.lobbyEvents.push_back(empty);
            return false;
        }
        break;
    default:
    {
        event.nKind = e_SteamLobbyList;
        event.nCall = u32();
        event.nCount = u32();
        if (!bOk || event.nCount > kSteamLobbyMaxResults || frame.size() - nAt != size_t(event.nCount) * 8 ||
            !s_Steam.callKinds.count(event.nCall))
            return false;
        std::vector<uint64_t>& found = s_Steam.listResults[event.nCall];
        for (uint32_t i = 0; i < event.nCount; ++i)
            found.push_back(u64());
        s_Steam.callKinds.erase(event.nCall);
        break;
    }
    }
    s_Steam.lobbyEvents.push_back(event);
    return true;
}

void SteamReaderMain()
{
    pthread_setname_np(pthread_self(), "SteamHubReader");
    std::vector<uint8_t> frame;
    bool bBadLogged = false;
    while (s_Steam.bRunning)
    {
        uint8_t aLength[4];
        if (!SteamReceiveExact(s_Steam.nSocket, aLength, 4))
            break;
        const uint32_t nLength = SteamLoadU32(aLength);
        if (nLength < 1 || nLength > kSteamHubFrameMax)
        {
            SteamLog("Steam loopback: a hub frame of a bad length ends the connection\n");
            break;
        }
        frame.resize(nLength);
        if (!SteamReceiveExact(s_Steam.nSocket, frame.data(), nLength))
            break;
        if (frame[0] == e_HubClock && nLength == 1 + 8)
        {
            // The offset from the system clock, so the server time moves on between the hub's words.
            const int64_t nServer = int64_t(SteamLoadU64(frame.data() + 1));
            s_Steam.nClockOffset = nServer - SteamSystemSeconds();
            s_Steam.bClockKnown = true;
            continue;
        }
        if (frame[0] == e_HubUserGone && nLength == 1 + 8)
        {
            const uint64_t nUser = SteamLoadU64(frame.data() + 1);
            std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
            s_Steam.gone.insert(nUser);
            s_Steam.accepted.erase(nUser);
            s_Steam.failures.push_back(nUser);
            continue;
        }
        if (frame[0] == e_HubPersona && nLength > 1 + 8 && frame.back() == 0 && nLength <= 1 + 8 + 65)
        {
            const uint64_t nUser = SteamLoadU64(frame.data() + 1);
            {
                std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
                s_Steam.personas[nUser] = reinterpret_cast<const char*>(frame.data() + 9);
            }
            SteamUserStatsPersonaArrived(nUser);
            continue;
        }
        if (frame[0] == e_HubPlayedWithList)
        {
            const uint32_t nCount = nLength >= 3 ? uint32_t(frame[1]) | (uint32_t(frame[2]) << 8) : 0;
            if (nLength < 3 || nCount > kSteamPlayedWithMax || nLength != 3 + 8 * nCount)
            {
                if (!bBadLogged)
                    SteamLog("Steam loopback: a malformed recent-players frame dropped\n");
                bBadLogged = true;
                continue;
            }
            std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
            s_Steam.playedWith.clear();
            for (uint32_t i = 0; i < nCount; ++i)
                s_Steam.playedWith.push_back(SteamLoadU64(frame.data() + 3 + 8 * i));
            s_Steam.bPlayedWithKnown = true;
            continue;
        }
        if (frame[0] == e_HubStatsValues || frame[0] == e_HubStatsStored || frame[0] == e_HubBoardResult)
        {
            if (!SteamUserStatsReadFrame(frame) && !bBadLogged)
            {
                SteamLog("Steam loopback: a malformed statistics frame dropped\n");
                bBadLogged = true;
            }
            continue;
        }
        if ((frame[0] >= e_HubLobbyCall && frame[0] <= e_HubLobbyListResult) || frame[0] == e_HubLobbyJoinRequested)
        {
            if (!SteamReadLobbyFrame(frame) && !bBadLogged)
            {
                SteamLog("Steam loopback: a malformed lobby frame dropped\n");
                bBadLogged = true;
            }
            continue;
        }
        const uint32_t nHead = 1 + 8 + 1;
        if (frame[0] != e_HubDeliver || nLength < nHead || frame[9] >= kSteamP2PChannels)
        {
            if (!bBadLogged)
                SteamLog("Steam loopback: a hub frame of a bad kind or size dropped\n");
            bBadLogged = true;
            continue;
        }
        SSteamPacket packet;
        packet.nFrom = SteamLoadU64(frame.data() + 1);
        const uint32_t nChannel = frame[9];
        packet.bytes.assign(frame.begin() + nHead, frame.end());
        std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
        if (s_Steam.accepted.count(packet.nFrom))
            s_Steam.aQueues[nChannel].push_back(std::move(packet));
        else
        {
            // Held until the session is accepted; the first one asks for it.
            bool bAsked = false;
            for (uint32_t c = 0; c < kSteamP2PChannels; ++c)
                bAsked = bAsked || s_Steam.held[c].count(packet.nFrom) != 0;
            if (!bAsked)
                s_Steam.requests.push_back(packet.nFrom);
            const uint64_t nFrom = packet.nFrom;
            s_Steam.held[nChannel][nFrom].push_back(std::move(packet));
        }
    }
    s_Steam.bHubLost = true;
}

// Under m_Lock: the user's held packets join the queues.
void SteamAcceptLocked(uint64_t nUser)
{
    if (!s_Steam.accepted.insert(nUser).second)
        return;
    for (uint32_t c = 0; c < kSteamP2PChannels; ++c)
    {
        auto it = s_Steam.held[c].find(nUser);
        if (it == s_Steam.held[c].end())
            continue;
        for (SSteamPacket& packet : it->second)
            s_Steam.aQueues[c].push_back(std::move(packet));
        s_Steam.held[c].erase(it);
    }
}
} // namespace

bool SteamHubReadLobbyFrame(const std::vector<uint8_t>& frame)
{
    return !frame.empty() && SteamReadLobbyFrame(frame);
}

void SteamHubForgetLobbies()
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    s_Steam.lobbies.clear();
    s_Steam.lobbyEvents.clear();
}

bool SteamHubSend(uint8_t nKind, const std::vector<uint8_t>& body)
{
    return s_Steam.bRunning && SteamSendFrame(nKind, nullptr, 0, body.data(), uint32_t(body.size()));
}

bool SteamConfigureLoopback(const char* pHubAddress, uint16_t nHubPort, uint64_t nUserId)
{
    uint32_t nAddress = 0;
    if (!PlatformSocketParseAddress(pHubAddress, &nAddress) || nHubPort == 0 || nUserId == 0)
    {
        SteamLog("Steam loopback: the hub address or the user id is not valid; the client stays absent\n");
        return false;
    }
    s_Steam.bConfigured = true;
    s_Steam.nHubAddress = nAddress;
    s_Steam.nHubPort = nHubPort;
    s_Steam.nUser = nUserId;
    return true;
}

bool SteamApiInit()
{
    TraceCall("SteamAPI_Init");
    if (s_Steam.bRunning)
        return true;
    if (!s_Steam.bConfigured)
    {
        SteamLog("Steam: the client is not running\n");
        return false;
    }
    const int nSocket = PlatformSocketCreateStream();
    if (nSocket < 0 || !PlatformSocketConnectNumeric(nSocket, s_Steam.nHubAddress, s_Steam.nHubPort))
    {
        PlatformSocketClose(nSocket);
        SteamLog("Steam loopback: the hub cannot be reached; the client is not running\n");
        return false;
    }
    s_Steam.nSocket = nSocket;
    s_Steam.bHubLost = false;
    uint8_t aUser[8];
    SteamStoreU64(aUser, s_Steam.nUser);
    if (!SteamSendFrame(e_HubHello, aUser, 8, nullptr, 0))
    {
        PlatformSocketClose(nSocket);
        s_Steam.nSocket = -1;
        return false;
    }
    s_Steam.bRunning = true;
    s_Steam.reader = std::thread(&SteamReaderMain);
    SteamSetPersonaName(SteamPersonaName());
    char aLine[96];
    std::snprintf(aLine, sizeof(aLine), "Steam loopback: user %llu on the hub\n", static_cast<unsigned long long>(s_Steam.nUser));
    SteamLog(aLine);
    return true;
}

bool SteamApiIsRunning()
{
    return s_Steam.bRunning;
}

void SteamApiRunCallbacks()
{
    TraceCall("SteamAPI_RunCallbacks");
    if (!s_Steam.bRunning)
        return;
    std::vector<uint64_t> requests;
    {
        std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
        requests.swap(s_Steam.requests);
    }
    std::vector<uint64_t> failures;
    {
        std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
        failures.swap(s_Steam.failures);
    }
    for (uint64_t nUser : requests)
        if (s_Steam.pfnRequest)
            s_Steam.pfnRequest(s_Steam.pRequestContext, nUser);
    std::vector<int32_t> answers;
    answers.swap(s_Steam.ticketAnswers);
    for (int32_t nResult : answers)
        if (s_Steam.pfnTicket)
            s_Steam.pfnTicket(s_Steam.pTicketContext, nResult);
    for (uint64_t nUser : failures)
        if (s_Steam.pfnConnectFail)
            s_Steam.pfnConnectFail(s_Steam.pConnectFailContext, nUser);
    std::vector<SSteamLobbyEvent> lobbyEvents;
    {
        std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
        lobbyEvents.swap(s_Steam.lobbyEvents);
    }
    for (const SSteamLobbyEvent& event : lobbyEvents)
    {
        if (event.nKind == e_SteamLobbyList)
        {
            std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
            s_Steam.lastList = std::move(s_Steam.listResults[event.nCall]);
            s_Steam.listResults.erase(event.nCall);
        }
        if (s_Steam.pfnLobby)
            s_Steam.pfnLobby(s_Steam.pLobbyContext, event);
    }
    SteamUserStatsRunCallbacks();
}

void SteamApiShutdown()
{
    TraceCall("SteamAPI_Shutdown");
    if (!s_Steam.bRunning)
        return;
    s_Steam.bRunning = false;
    PlatformSocketShutdown(s_Steam.nSocket); // wakes the reader
    if (s_Steam.reader.joinable())
        s_Steam.reader.join();
    {
        std::lock_guard<std::mutex> sendLock(s_Steam.m_SendLock);
        PlatformSocketClose(s_Steam.nSocket);
        s_Steam.nSocket = -1;
    }
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    for (uint32_t c = 0; c < kSteamP2PChannels; ++c)
    {
        s_Steam.aQueues[c].clear();
        s_Steam.held[c].clear();
    }
    s_Steam.accepted.clear();
    s_Steam.gone.clear();
    s_Steam.requests.clear();
    s_Steam.failures.clear();
    s_Steam.lobbies.clear();
    s_Steam.personas.clear();
    s_Steam.sPersona.clear();
    s_Steam.playedWith.clear();
    s_Steam.bPlayedWithKnown = false;
    s_Steam.callKinds.clear();
    s_Steam.listResults.clear();
    s_Steam.lobbyEvents.clear();
    s_Steam.lastList.clear();
    s_Steam.bConfigured = false;
    s_Steam.bClockKnown = false;
    s_Steam.nClockOffset = 0;
    s_Steam.ticketAnswers.clear();
    s_Steam.nTicketSerial = 0;
    SteamUserStatsShutdown();
}

bool SteamMusicAvailable() { return false; }
int SteamMusicPlaybackStatus() { return 0; }
const char* SteamCurrentGameLanguage() { return s_Steam.bRunning ? "english" : nullptr; }

const char* SteamPersonaName()
{
    static char s_szPersona[65]; // main thread
    if (s_Steam.bRunning && !s_Steam.sPersona.empty())
    {
        std::snprintf(s_szPersona, sizeof(s_szPersona), "%s", s_Steam.sPersona.c_str());
        return s_szPersona;
    }
    passwd entry{};
    passwd* pFound = nullptr;
    char aBuffer[1024];
    if (getpwuid_r(getuid(), &entry, aBuffer, sizeof(aBuffer), &pFound) == 0 && pFound && pFound->pw_name)
        std::snprintf(s_szPersona, sizeof(s_szPersona), "%s", pFound->pw_name);
    else
        s_szPersona[0] = 0;
    return s_szPersona;
}

uint64_t SteamLocalUserId()
{
    return s_Steam.bRunning ? s_Steam.nUser : 0;
}

bool SteamRequestAuthTicket(uint8_t* pBuffer, uint32_t nCapacity, uint32_t* pSize)
{
    if (!s_Steam.bRunning || !pBuffer || !pSize)
        return false;
    uint8_t aTicket[16];
    SteamStoreU64(aTicket, s_Steam.nUser);
    SteamStoreU64(aTicket + 8, ++s_Steam.nTicketSerial);
    *pSize = nCapacity < sizeof(aTicket) ? nCapacity : uint32_t(sizeof(aTicket));
    std::memcpy(pBuffer, aTicket, *pSize);
    s_Steam.ticketAnswers.push_back(*pSize == sizeof(aTicket) ? 1 : 2);
    return true;
}

void SteamRegisterAuthTicketResponse(FSteamTicketCallback pfn, void* pContext)
{
    s_Steam.pfnTicket = pfn;
    s_Steam.pTicketContext = pContext;
}

bool SteamIsLoggedOn()
{
    return s_Steam.bRunning;
}

int64_t SteamEarliestPurchaseTime()
{
    return 0;
}

int64_t SteamGetServerRealTime()
{
    return SteamSystemSeconds() + (s_Steam.bClockKnown ? s_Steam.nClockOffset.load() : 0);
}

bool SteamSetHubClock(int64_t nSeconds)
{
    if (!s_Steam.bRunning)
        return false;
    uint8_t aBody[8];
    SteamStoreU64(aBody, uint64_t(nSeconds));
    return SteamSendFrame(e_HubClockSet, aBody, 8, nullptr, 0);
}

bool SteamSendP2PPacket(uint64_t nUser, const void* pData, uint32_t nLength, int32_t nSendKind, uint32_t nChannel)
{
    if (!s_Steam.bRunning || nChannel >= kSteamP2PChannels || nLength > kSteamP2PMaxPacket || (nLength && !pData))
        return false;
    {
        std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
        if (s_Steam.gone.count(nUser))
            return false; // the connection to that user is broken
        SteamAcceptLocked(nUser);
    }
    uint8_t aHead[10];
    SteamStoreU64(aHead, nUser);
    aHead[8] = uint8_t(nChannel);
    aHead[9] = nSendKind == e_SteamP2PReliable ? 1 : 0;
    return SteamSendFrame(e_HubSend, aHead, 10, pData, nLength);
}

bool SteamIsP2PPacketAvailable(uint32_t* pSize, uint32_t nChannel)
{
    if (!s_Steam.bRunning || nChannel >= kSteamP2PChannels)
        return false;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    if (s_Steam.aQueues[nChannel].empty())
        return false;
    if (pSize)
        *pSize = uint32_t(s_Steam.aQueues[nChannel].front().bytes.size());
    return true;
}

bool SteamReadP2PPacket(void* pBuffer, uint32_t nSize, uint32_t* pRead, uint64_t* pSender, uint32_t nChannel)
{
    if (!s_Steam.bRunning || nChannel >= kSteamP2PChannels)
        return false;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    if (s_Steam.aQueues[nChannel].empty())
        return false;
    SSteamPacket& packet = s_Steam.aQueues[nChannel].front();
    const uint32_t nCopy = uint32_t(packet.bytes.size()) < nSize ? uint32_t(packet.bytes.size()) : nSize;
    if (nCopy && pBuffer)
        std::memcpy(pBuffer, packet.bytes.data(), nCopy);
    if (pRead)
        *pRead = nCopy;
    if (pSender)
        *pSender = packet.nFrom;
    s_Steam.aQueues[nChannel].pop_front();
    return true;
}

bool SteamAcceptP2PSessionWithUser(uint64_t nUser)
{
    if (!s_Steam.bRunning)
        return false;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    SteamAcceptLocked(nUser);
    return true;
}

bool SteamCloseP2PSessionWithUser(uint64_t nUser)
{
    if (!s_Steam.bRunning)
        return false;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    s_Steam.accepted.erase(nUser);
    // The packets held for an unanswered request go with the session: the user's next packet asks again,
    // so a request refused now (a lobby member not yet known here) is not refused for good.
    for (auto& held : s_Steam.held)
        held.erase(nUser);
    return true;
}

void SteamRegisterSessionRequest(FSteamSessionCallback pfn, void* pContext)
{
    s_Steam.pfnRequest = pfn;
    s_Steam.pRequestContext = pContext;
}

void SteamRegisterSessionConnectFail(FSteamSessionCallback pfn, void* pContext)
{
    s_Steam.pfnConnectFail = pfn;
    s_Steam.pConnectFailContext = pContext;
}

// ---------------------------------------------------------------------------------------------------------
// Matchmaking

namespace
{
uint32_t SteamNewCall(int32_t nKind)
{
    uint32_t nCall = ++s_Steam.nCallSerial;
    if (nCall == 0)
        nCall = ++s_Steam.nCallSerial;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    s_Steam.callKinds[nCall] = nKind;
    return nCall;
}

void SteamForgetCall(uint32_t nCall)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    s_Steam.callKinds.erase(nCall);
}

const SSteamLobbyCopy* SteamFindLobbyLocked(uint64_t nLobby)
{
    const auto it = s_Steam.lobbies.find(nLobby);
    return it == s_Steam.lobbies.end() ? nullptr : &it->second;
}
} // namespace

void SteamRegisterLobbyEvents(FSteamLobbyCallback pfn, void* pContext)
{
    s_Steam.pfnLobby = pfn;
    s_Steam.pLobbyContext = pContext;
}

uint32_t SteamCreateLobby(bool bPrivate, int32_t nMaxMembers)
{
    if (!s_Steam.bRunning || nMaxMembers <= 0 || uint32_t(nMaxMembers) > kSteamLobbyMaxMembers)
        return 0;
    const uint32_t nCall = SteamNewCall(e_SteamLobbyCreated);
    uint8_t aBody[9];
    SteamStoreU32(aBody, nCall);
    aBody[4] = bPrivate ? 1 : 0;
    SteamStoreU32(aBody + 5, uint32_t(nMaxMembers));
    if (SteamSendFrame(e_HubLobbyCreate, aBody, 9, nullptr, 0))
        return nCall;
    SteamForgetCall(nCall);
    return 0;
}

uint32_t SteamJoinLobby(uint64_t nLobby)
{
    if (!s_Steam.bRunning)
        return 0;
    const uint32_t nCall = SteamNewCall(e_SteamLobbyEntered);
    uint8_t aBody[12];
    SteamStoreU32(aBody, nCall);
    SteamStoreU64(aBody + 4, nLobby);
    if (SteamSendFrame(e_HubLobbyJoin, aBody, 12, nullptr, 0))
        return nCall;
    SteamForgetCall(nCall);
    return 0;
}

uint32_t SteamRequestLobbyList(const SSteamLobbyFilter* pFilters, uint32_t nFilters, uint32_t nMaxResults)
{
    if (!s_Steam.bRunning || nFilters > 255 || (nFilters && !pFilters))
        return 0;
    std::vector<uint8_t> body;
    for (uint32_t i = 0; i < nFilters; ++i)
    {
        const SSteamLobbyFilter& filter = pFilters[i];
        const size_t nKey = strnlen(filter.sKey, sizeof(filter.sKey));
        if (nKey == sizeof(filter.sKey) || filter.nComparison > e_SteamLobbyGreaterOrEqual)
            return 0;
        uint8_t aValue[4];
        SteamStoreU32(aValue, uint32_t(filter.nValue));
        body.insert(body.end(), aValue, aValue + 4);
        body.push_back(filter.nComparison);
        body.insert(body.end(), filter.sKey, filter.sKey + nKey);
        body.push_back(0);
    }
    const uint32_t nCall = SteamNewCall(e_SteamLobbyList);
    uint8_t aHead[9];
    SteamStoreU32(aHead, nCall);
    SteamStoreU32(aHead + 4, nMaxResults < kSteamLobbyMaxResults ? nMaxResults : kSteamLobbyMaxResults);
    aHead[8] = uint8_t(nFilters);
    if (SteamSendFrame(e_HubLobbyList, aHead, 9, body.data(), uint32_t(body.size())))
        return nCall;
    SteamForgetCall(nCall);
    return 0;
}

bool SteamInviteUserToLobby(uint64_t nLobby, uint64_t nUser)
{
    if (!s_Steam.bRunning || nLobby == 0 || nUser == 0)
        return false;
    uint8_t aBody[16];
    SteamStoreU64(aBody, nLobby);
    SteamStoreU64(aBody + 8, nUser);
    return SteamSendFrame(e_HubLobbyInvite, aBody, 16, nullptr, 0);
}

void SteamLeaveLobby(uint64_t nLobby)
{
    if (!s_Steam.bRunning)
        return;
    uint8_t aBody[8];
    SteamStoreU64(aBody, nLobby);
    SteamSendFrame(e_HubLobbyLeave, aBody, 8, nullptr, 0);
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    s_Steam.lobbies.erase(nLobby);
}

bool SteamRemoveLobbyMember(uint64_t nLobby, uint64_t nUser, bool bBan)
{
    if (!s_Steam.bRunning || nLobby == 0 || nUser == 0)
        return false;
    uint8_t aBody[17];
    SteamStoreU64(aBody, nLobby);
    SteamStoreU64(aBody + 8, nUser);
    aBody[16] = bBan ? 1 : 0;
    return SteamSendFrame(e_HubLobbyRemove, aBody, 17, nullptr, 0);
}

bool SteamSetLobbyData(uint64_t nLobby, const char* pKey, const char* pValue)
{
    if (!s_Steam.bRunning || !pKey || !pValue)
        return false;
    const size_t nKey = strnlen(pKey, kSteamLobbyKeyMax + 1), nValue = strnlen(pValue, kSteamLobbyValueMax + 1);
    if (nKey == 0 || nKey > kSteamLobbyKeyMax || nValue > kSteamLobbyValueMax)
        return false;
    std::vector<uint8_t> body(pKey, pKey + nKey);
    body.push_back(0);
    body.insert(body.end(), pValue, pValue + nValue);
    body.push_back(0);
    uint8_t aHead[8];
    SteamStoreU64(aHead, nLobby);
    return SteamSendFrame(e_HubLobbySetData, aHead, 8, body.data(), uint32_t(body.size()));
}

bool SteamGetLobbyData(uint64_t nLobby, const char* pKey, char* pOut, uint32_t nSize)
{
    if (!pOut || nSize == 0)
        return false;
    pOut[0] = 0;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const SSteamLobbyCopy* pLobby = SteamFindLobbyLocked(nLobby);
    if (!pLobby || !pKey)
        return false;
    for (const auto& entry : pLobby->data)
        if (entry.first == pKey)
        {
            std::snprintf(pOut, nSize, "%s", entry.second.c_str());
            return true;
        }
    return false;
}

int32_t SteamGetLobbyDataCount(uint64_t nLobby)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const SSteamLobbyCopy* pLobby = SteamFindLobbyLocked(nLobby);
    return pLobby ? int32_t(pLobby->data.size()) : 0;
}

int32_t SteamGetNumLobbyMembers(uint64_t nLobby)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const SSteamLobbyCopy* pLobby = SteamFindLobbyLocked(nLobby);
    return pLobby ? int32_t(pLobby->members.size()) : 0;
}

uint64_t SteamGetLobbyMemberByIndex(uint64_t nLobby, int32_t nIndex)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const SSteamLobbyCopy* pLobby = SteamFindLobbyLocked(nLobby);
    return pLobby && nIndex >= 0 && size_t(nIndex) < pLobby->members.size() ? pLobby->members[size_t(nIndex)] : 0;
}

uint64_t SteamGetLobbyOwner(uint64_t nLobby)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const SSteamLobbyCopy* pLobby = SteamFindLobbyLocked(nLobby);
    return pLobby ? pLobby->nOwner : 0;
}

int32_t SteamGetLobbyMemberLimit(uint64_t nLobby)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const SSteamLobbyCopy* pLobby = SteamFindLobbyLocked(nLobby);
    return pLobby ? pLobby->nLimit : 0;
}

uint64_t SteamGetLobbyByIndex(int32_t nIndex)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    return nIndex >= 0 && size_t(nIndex) < s_Steam.lastList.size() ? s_Steam.lastList[size_t(nIndex)] : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Friends

bool SteamGetFriendPersonaName(uint64_t nUser, char* pOut, uint32_t nSize)
{
    if (!pOut || nSize == 0)
        return false;
    pOut[0] = 0;
    if (!s_Steam.bRunning)
        return false;
    if (nUser == s_Steam.nUser)
    {
        std::snprintf(pOut, nSize, "%s", SteamPersonaName());
        return true;
    }
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    const auto it = s_Steam.personas.find(nUser);
    if (it == s_Steam.personas.end())
        return false;
    std::snprintf(pOut, nSize, "%s", it->second.c_str());
    return true;
}

bool SteamRequestUserInformation(uint64_t nUser)
{
    if (!s_Steam.bRunning || nUser == s_Steam.nUser)
        return false;
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    return s_Steam.personas.count(nUser) == 0;
}

bool SteamSetPersonaName(const char* pName)
{
    if (!s_Steam.bRunning || !pName)
        return false;
    const size_t n = strnlen(pName, 65);
    if (n > 64)
        return false;
    s_Steam.sPersona.assign(pName, n);
    return SteamSendFrame(e_HubPersonaSet, nullptr, 0, s_Steam.sPersona.c_str(), uint32_t(n + 1));
}

bool SteamSetPlayedWith(uint64_t nUser)
{
    if (!s_Steam.bRunning || nUser == 0 || nUser == s_Steam.nUser)
        return false;
    uint8_t aUser[8];
    SteamStoreU64(aUser, nUser);
    return SteamSendFrame(e_HubPlayedWith, aUser, 8, nullptr, 0);
}

bool SteamRequestPlayedWith()
{
    if (!s_Steam.bRunning)
        return false;
    {
        std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
        s_Steam.bPlayedWithKnown = false;
        s_Steam.playedWith.clear();
    }
    return SteamSendFrame(e_HubPlayedWithRequest, nullptr, 0, nullptr, 0);
}

bool SteamGetPlayedWith(std::vector<uint64_t>* pOut)
{
    std::lock_guard<std::mutex> lock(s_Steam.m_Lock);
    if (pOut)
        *pOut = s_Steam.playedWith;
    return s_Steam.bPlayedWithKnown;
}
