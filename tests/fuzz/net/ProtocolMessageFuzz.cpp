// The connection protocol's messages as peers send them: the input's first byte chooses the local side (even:
// the host, odd: a joining player), then each record (u8 peer slot 0..3, u8 length, the message's bytes) is
// delivered through that slot's loopback channel to the protocol's object, and the protocol steps between
// them, as the object table's read pass and the frame do.
#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>

#include "net/object/NetworkChannels.h"
#include "net/object/NetworkObjectManager.h"
#include "net/connection/WDM2Connection.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_protocol_message
{
constexpr uint8_t kSlots = 4;

void Append(std::vector<uint8_t>& out, uint8_t nSlot, const std::vector<uint8_t>& message)
{
    out.push_back(nSlot);
    out.push_back(uint8_t(message.size()));
    out.insert(out.end(), message.begin(), message.end());
}

template <class T> void Put(std::vector<uint8_t>& out, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

std::vector<uint8_t> Identity(int32_t nMessage, uint64_t nSteam, uint8_t nOwner)
{
    std::vector<uint8_t> m;
    Put(m, nMessage);
    Put(m, int32_t(0));
    Put(m, nSteam);
    m.push_back(nOwner);
    m.insert(m.end(), 3, 0);
    Put(m, int32_t(0));
    Put(m, 0.0f);
    return m;
}
} // namespace fuzz_protocol_message

ROOKFIELD_FUZZ_SEEDS(ProtocolMessage)
{
    using namespace fuzz_protocol_message;
    using Network::CWDM2Connection;
    fuzzsupport::FuzzSeeds seeds;
    // A host: a player asks on slot 0, gets ready, keeps alive, and another of the wrong version.
    {
        std::vector<uint8_t> in{0};
        std::vector<uint8_t> connect = Identity(CWDM2Connection::e_MsgConnect, 200, 255);
        Put(connect, Network::kProtocolVersion);
        Append(in, 0, connect);
        std::vector<uint8_t> ready;
        Put(ready, int32_t(CWDM2Connection::e_MsgReady));
        Append(in, 0, ready);
        std::vector<uint8_t> keep;
        Put(keep, int32_t(CWDM2Connection::e_MsgKeepAlive));
        Put(keep, 3.0f);
        for (int i = 0; i < 5; ++i)
            Put(keep, 0.0f);
        Append(in, 0, keep);
        std::vector<uint8_t> old = Identity(CWDM2Connection::e_MsgConnect, 300, 255);
        Put(old, int32_t(20));
        Append(in, 1, old);
        seeds.push_back(in);
    }
    // A joiner: the host's Connect, its Init counting three, a new client, answers and a kick.
    {
        std::vector<uint8_t> in{1};
        std::vector<uint8_t> connect = Identity(CWDM2Connection::e_MsgConnect, 100, 0);
        Put(connect, Network::kProtocolVersion);
        Append(in, 0, connect);
        std::vector<uint8_t> init;
        Put(init, int32_t(CWDM2Connection::e_MsgInit));
        init.push_back(1);
        Put(init, 12.5f);
        Put(init, int32_t(3));
        Put(init, uint64_t(0));
        Append(in, 0, init);
        Append(in, 0, Identity(CWDM2Connection::e_MsgNewClient, 300, 2));
        std::vector<uint8_t> answer;
        Put(answer, int32_t(CWDM2Connection::e_MsgKeepAliveAnswer));
        Put(answer, 1.0f);
        Put(answer, 13.0f);
        Put(answer, int32_t(3));
        Append(in, 0, answer);
        std::vector<uint8_t> first = Identity(CWDM2Connection::e_MsgFirstConnection, 300, 2);
        Put(first, int32_t(123));
        Append(in, 2, first);
        std::vector<uint8_t> kick;
        Put(kick, int32_t(CWDM2Connection::e_MsgKick));
        Put(kick, int32_t(1));
        Append(in, 2, kick);
        Append(in, 0, kick);
        seeds.push_back(in);
    }
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(ProtocolMessage)
{
    using namespace fuzz_protocol_message;
    fuzzsupport::PrepareProcess();
    if (nSize < 1)
        return 0;
    ResetNetworkObjectTable();
    {
        Network::CWDM2Connection connection(kSlots);
        if (pData[0] & 1)
            connection.InitForJoining(0, 200);
        else
            connection.InitForHosting(0, 100);
        for (uint8_t i = 0; i < kSlots; ++i)
            Network::OpenLoopbackPeer(i);
        size_t nAt = 1;
        while (nAt + 2 <= nSize)
        {
            const uint8_t nSlot = uint8_t(pData[nAt] % kSlots);
            const size_t nLength = std::min<size_t>(pData[nAt + 1], nSize - nAt - 2);
            Network::DeliverChannelMessage(nSlot, "CWDM2Connection", pData + nAt + 2, uint32_t(nLength));
            connection.Update();
            nAt += 2 + nLength;
        }
        // What it answered is taken and dropped.
        for (uint8_t i = 0; i < kSlots; ++i)
        {
            Network::TakeChannelMessages(i);
            Network::CloseLoopbackPeer(i);
        }
    }
    SetLocalPeerId(Network::kPeerNone);
    ResetNetworkObjectTable();
    return 0;
}
