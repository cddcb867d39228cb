#pragma once
// A clean object table for a test: a stepped frame delta, the local peer id and the loopback peers the
// test opens, all put back as they were found.
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/NetworkState.h"
#include "net/object/ReliableEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace nettest
{
// The frame delta the network tick reads in these tests (seconds).
inline double& SteppedDelta()
{
    static double s_fDelta = 1.0 / 60.0;
    return s_fDelta;
}
inline double SteppedDeltaSource()
{
    return SteppedDelta();
}

// An object whose payload is a given number of bytes of its tag, and which records what it reads.
class CTestObject : public Network::NetworkObject
{
public:
    explicit CTestObject(uint32_t nChannel = 0, uint8_t nOwner = Network::kPeerNone, uint32_t nPayload = 4)
        : Network::NetworkObject(1, nOwner), m_nChannel(nChannel), m_nPayload(nPayload)
    {
    }
    bool WantsWrite() const override { return m_bWants; }
    uint32_t GetChannel() const override { return m_nChannel; }
    bool IsFullUpdate(uint32_t) const override { return false; }
    const char* GetName() const override { return "CTestObject"; }
    void WritePayload(Network::INetworkBufferOut& out, uint8_t) override
    {
        for (uint32_t i = 0; i < m_nPayload; ++i)
            out.WriteByte(m_nTag);
    }
    void ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float, bool) override
    {
        m_nLastPeer = nPeer;
        m_nLastRead = in.GetMessageSize();
        in.ReadByte(&m_nReadTag);
        ++m_nReads;
    }
    void AfterWrite() override { ++m_nAfterWrites; }

    bool m_bWants = true;
    uint32_t m_nChannel;
    uint32_t m_nPayload;
    uint8_t m_nTag = 0x5A;
    int m_nReads = 0, m_nAfterWrites = 0;
    uint8_t m_nReadTag = 0, m_nLastPeer = 255;
    uint32_t m_nLastRead = 0;
};

class CNetworkTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetNetworkObjectTable();
        SetNetworkFrameDeltaSource(&SteppedDeltaSource);
        SteppedDelta() = 1.0 / 60.0;
    }
    void TearDown() override
    {
        // An event fired in the test (the process-wide ones outlive it) leaves the trigger registry within
        // its three ticks: the next test finds the registry as this one found it.
        for (int i = 0; i < 4; ++i)
            Network::TickTriggerRegistry();
        for (uint8_t nPeer : m_Opened)
            Network::CloseLoopbackPeer(nPeer);
        SetLocalPeerId(Network::kPeerNone);
        Network::SetCurrentSessionNumber(1);
        ResetNetworkState();
        SetNetworkFrameDeltaSource(nullptr);
        ResetNetworkObjectTable();
    }
    void OpenPeer(uint8_t nPeer)
    {
        ASSERT_TRUE(Network::OpenLoopbackPeer(nPeer));
        m_Opened.push_back(nPeer);
    }
    std::vector<uint8_t> m_Opened;
};
} // namespace nettest
