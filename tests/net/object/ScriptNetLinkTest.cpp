// The script machine's synchronised objects in the network object table, through the layer's link.
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/media/script/ScriptMessageStack.h"
#include "engine/media/script/ScriptTriggers.h"
#include "net/socket/MemoryNetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/ScriptNetLink.h"
#include "net/object/ScriptedPeer.h"

#include <gtest/gtest.h>

namespace
{
class ScriptNetLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pBefore = ScriptNetGetLink();
        NetworkInit(3);
    }
    void TearDown() override
    {
        SetLocalPeerId(Network::kPeerNone);
        NetworkShutdown();
        ResetNetworkLayerRecord();
        ScriptNetSetLink(m_pBefore);
    }
    IScriptNetLink* m_pBefore = nullptr;
};

// One message written by the object and handed back as received from the peer.
void ScriptNetLinkPass(Network::NetworkObject& from, Network::NetworkObject& to, uint8_t nPeer)
{
    Network::CMemoryBufferOut out;
    out.BeginWrite();
    from.WritePayload(out, nPeer);
    out.EndWrite();
    uint32_t nLength = 0;
    const uint8_t* pPayload = out.PeekMessage(&nLength);
    ASSERT_NE(pPayload, nullptr);
    Network::CMemoryBufferIn in;
    ASSERT_TRUE(in.Push(pPayload, nLength));
    in.BeginRead();
    to.ReadPayload(in, nPeer, 0.0f, false);
}
} // namespace

TEST_F(ScriptNetLinkTest, ObjectsAreInTheTableUnderTheirNameAndOwnerWhileTheyLive)
{
    const int32_t nBefore = Network::GetNetworkObjectCount();
    {
        ScriptIsSync isSync;
        Network::NetworkObject* pProxy = Network::FindScriptNetProxy(&isSync);
        ASSERT_NE(pProxy, nullptr);
        EXPECT_EQ(Network::GetNetworkObjectCount(), nBefore + 1);
        EXPECT_STREQ(pProxy->GetName(), "ScriptIsSync");
        EXPECT_EQ(pProxy->GetOwner(), Network::kPeerNone);
        isSync.SetOwner(2);
        EXPECT_EQ(pProxy->GetOwner(), 2);

        // A message the layer receives for the proxy reaches the object; a send writes the proxy to the
        // session's peers.
        Network::CMemoryBufferIn in;
        ASSERT_TRUE(in.Push(nullptr, 0));
        in.BeginRead();
        pProxy->ReadPayload(in, 2, 0.0f, false);
        EXPECT_TRUE(isSync.m_bIsSync);
        SetLocalPeerId(0);
        Network::CScriptedPeer peer(2);
        isSync.Send();
        const std::vector<Network::SChannelMessage> sent = peer.Receive();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].sObject, "ScriptIsSync");
    }
    EXPECT_EQ(Network::GetNetworkObjectCount(), nBefore);
}

TEST_F(ScriptNetLinkTest, MachineAsksTheLayerForPeerAndClientsAndRunsAloneWithoutIt)
{
    SetLocalPeerId(1);
    EXPECT_EQ(ScriptNetGetLocalPeerId(), 1);
    EXPECT_EQ(ScriptNetGetNetworkClientCount(), 3);

    ScriptNetSetLink(nullptr);
    EXPECT_EQ(ScriptNetGetLocalPeerId(), kScriptPeerNone);
    EXPECT_EQ(ScriptNetGetNetworkClientCount(), 0);
    Network::CScriptedPeer peer(2);
    ZorvScript::MessageStack alone;
    EXPECT_EQ(Network::FindScriptNetProxy(&alone), nullptr);
    alone.Send();
    EXPECT_TRUE(peer.Receive().empty());
}

TEST_F(ScriptNetLinkTest, StackWrittenThroughItsProxyIsReadByTheReplica)
{
    ZorvScript::MessageStack source;
    source.SetOwner(1);
    const int32_t p[3] = {4, 5, -1};
    ASSERT_TRUE(source.Push(e_ScriptSetVariable, 7, p));
    ZorvScript::MessageStack replica;
    replica.SetOwner(1);
    ScriptNetLinkPass(*Network::FindScriptNetProxy(&source), *Network::FindScriptNetProxy(&replica), 1);
    ASSERT_EQ(replica.GetSize(), 1);
    int32_t got[3] = {};
    const ZorvScript::SStackEntry* e = replica.Peek(got);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_nTick, 7);
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(got[1], 5);
}

// Each start of the layer puts its two tuning entries in the debug menu and each shutdown takes both back,
// so a process that starts the layer game after game keeps one of each.
TEST(NetworkLayerDebugEntries, AShutdownTakesBackBothEntriesItsStartPut)
{
    CDebugMenu& menu = GetDebugMenu();
    const int32_t nIntegers = menu.GetIntegerCount();
    const int32_t nFloats = menu.GetFloatCount();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(NetworkInit(2));
        EXPECT_EQ(menu.GetIntegerCount(), nIntegers + 1);
        EXPECT_EQ(menu.GetFloatCount(), nFloats + 1);
        NetworkShutdown();
        EXPECT_EQ(menu.GetIntegerCount(), nIntegers);
        EXPECT_EQ(menu.GetFloatCount(), nFloats);
    }
}
