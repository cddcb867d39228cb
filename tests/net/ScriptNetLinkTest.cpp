// The script machine's synchronised objects in the network object table, through the layer's link.
#include "engine/media/script/ScriptMessageStack.h"
#include "engine/media/script/ScriptTriggers.h"
#include "net/NetworkLayer.h"
#include "net/ScriptNetLink.h"

#include <gtest/gtest.h>

namespace
{
class ScriptNetLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before NetworkInit so that TearDown can put back the link that was there before
        // the test.
        m_pBefore = ScriptNetGetLink();
        NetworkInit(3);
    }
    void TearDown() override
    {
        // The peer id and the records outlive a single test, so they are cleared here, and the
        // saved link goes back last.
        SetLocalPeerId(Network::kPeerNone);
        ResetNetworkLayerRecord();
        Network::ResetNetworkSendRecord();
        ScriptNetSetLink(m_pBefore);
    }
    IScriptNetLink* m_pBefore = nullptr;
};
} // namespace

TEST_F(ScriptNetLinkTest, ObjectsAreInTheTableUnderTheirNameAndOwnerWhileTheyLive)
{
    // Counts are compared with this starting value, so objects already in the table do not matter.
    // The inner block ends the object's life before the last check.
    const int32_t nBefore = Network::GetNetworkObjectCount();
    {
        ScriptIsSync isSync;
        Network::NetworkObject* pProxy = Network::FindScriptNetProxy(&isSync);
        ASSERT_NE(pProxy, nullptr);
        EXPECT_EQ(Network::GetNetworkObjectCount(), nBefore + 1);
        EXPECT_STREQ(pProxy->GetTypeName(), "ScriptIsSync");
        EXPECT_EQ(pProxy->GetOwner(), Network::kPeerNone);
        // The proxy is not looked up again: the pointer found earlier must show the new owner at
        // once.
        isSync.SetOwner(2);
        EXPECT_EQ(pProxy->GetOwner(), 2);

        // A message the layer receives for the proxy reaches the object; a send writes the proxy.
        Network::CNetworkStream in(0);
        // The sender is the owner set above. Nothing is written into the stream, so the arrival of
        // the message alone has to set the flag.
        in.SetSender(2);
        ASSERT_TRUE(pProxy->ReadData(in, false));
        EXPECT_TRUE(isSync.m_bIsSync);
        isSync.Send();
        EXPECT_EQ(Network::GetNetworkSendRecord().m_pLastObject, pProxy);
    }
    EXPECT_EQ(Network::GetNetworkObjectCount(), nBefore);
}

TEST_F(ScriptNetLinkTest, MachineAsksTheLayerForPeerAndClientsAndRunsAloneWithoutIt)
{
    SetLocalPeerId(1);
    EXPECT_EQ(ScriptNetGetLocalPeerId(), 1);
    // The 3 is the count the fixture passed to NetworkInit.
    EXPECT_EQ(ScriptNetGetNetworkClientCount(), 3);

    // From here the machine has no link, so its queries fall back to no peer and no clients. The
    // stack below is created in this state and therefore gets no proxy.
    ScriptNetSetLink(nullptr);
    EXPECT_EQ(ScriptNetGetLocalPeerId(), kScriptPeerNone);
    EXPECT_EQ(ScriptNetGetNetworkClientCount(), 0);
    ZorvScript::MessageStack alone;
    EXPECT_EQ(Network::FindScriptNetProxy(&alone), nullptr);
    // Cleared first so that a count of zero afterwards can only mean that this Send did not reach
    // the layer.
    Network::ResetNetworkSendRecord();
    alone.Send();
    EXPECT_EQ(Network::GetNetworkSendRecord().m_nSends, 0u);
}

TEST_F(ScriptNetLinkTest, StackWrittenThroughItsProxyIsReadByTheReplica)
{
    ZorvScript::MessageStack source;
    source.SetOwner(1);
    const int32_t p[3] = {4, 5, -1};
    ASSERT_TRUE(source.Push(e_ScriptSetVariable, 7, p));
    Network::CNetworkStream wire(1400);
    // The same stream is written here and read back below, so the replica sees exactly the bytes
    // the source's proxy produced.
    ASSERT_TRUE(Network::FindScriptNetProxy(&source)->WriteData(wire, false));

    // Both stacks are alive at once with the same owner. The proxy lookup takes the object's
    // address, which keeps the two apart.
    ZorvScript::MessageStack replica;
    replica.SetOwner(1);
    // Set before reading, and equal to the replica's owner, as for a message that comes from the
    // owning peer.
    wire.SetSender(1);
    ASSERT_TRUE(Network::FindScriptNetProxy(&replica)->ReadData(wire, false));
    ASSERT_EQ(replica.GetSize(), 1);
    int32_t got[3] = {};
    // Peek returns the entry and copies its parameters into the array; the tick checked next is
    // the 7 given to Push.
    const ZorvScript::SStackEntry* e = replica.Peek(got);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_nTick, 7);
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(got[1], 5);
}
