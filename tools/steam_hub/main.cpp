// The hub of the Steam stand-in's loopback back-end (platform/SteamPC.h). It listens on 127.0.0.1 (the
// port given by --port, or one the system picks), writes "steam_hub port <n>" to its standard output and,
// with --port-file <path>, the port to that file; then it relays peer-to-peer packets between the users
// connected to it until a client sends the quit frame.
//
// Users: a client names its user id in its hello frame. Packets for a user not connected yet wait in its
// queue (per receiver and channel) and are delivered when it says hello. Channel 1 (unreliable) may drop
// every n-th packet and swap neighbouring pairs (the unreliable-mode frame), to exercise the datagram path.
// Bad frames: a length out of range ends that client's connection; an unknown kind or a short body is
// dropped; each logged once per client.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "platform/ProcessPC.h"
#include "platform/SocketPC.h"
#include "platform/SteamPC.h"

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

struct SHub
{
    std::vector<SHubClient> clients;
    std::map<uint64_t, std::deque<std::vector<uint8_t>>> waiting; // frames for users not connected
    uint32_t nDropEvery = 0, nUnreliableCount = 0;
    bool bReorder = false;
    std::vector<uint8_t> heldUnreliable;
    uint64_t nHeldFor = 0;
    bool bQuit = false;
    int64_t nClockOffset = 0; // the hub's clock minus the system clock, seconds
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
    PlatformSocketClose(client.nSocket);
    client.nSocket = -1;
    client.nUser = 0;
    client.input.clear();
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
