// Message stacks between peers, deferred network ticks and the state transfer.
#include "ScriptTestUtil.h"

#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/script/ScriptTriggers.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptNetLink.h"
#include "net/object/ScriptedPeer.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace scripttest;
using Network::CNetworkStream;

namespace
{
constexpr uint32_t kReported = 3; // instance this peer reports

// A network stream seen as the sending or receiving buffer a script message goes through: the stream's
// capacity is the room a writer has, its bytes are the message a reader takes.
class CStreamBufferOut final : public Network::INetworkBufferOut
{
public:
    // Keeps a reference only, so the stream must outlive the buffer.
    explicit CStreamBufferOut(CNetworkStream& stream) : m_Stream(stream) {}
    uint32_t GetMessageSize() const override { return uint32_t(m_Stream.GetMessageSize()); }
    void Flush() override {}
    bool ToggleHeaderMode() override { return m_bHeaderMode = !m_bHeaderMode; }
    // A write is reported as all or nothing: n when the stream took the bytes, otherwise 0.
    uint32_t Write(const void* pSrc, uint32_t n) override { return m_Stream.Write(pSrc, n) ? n : 0; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    void BeginWrite() override {}
    // The room is clamped at 0 before the cast, which would otherwise turn -1 into 4294967295 free
    // bytes.
    uint32_t GetFreeSpace() const override { return uint32_t(std::max(m_Stream.GetRoom(), 0)); }
    void EndWrite() override {}
    bool CanWrite() const override { return GetFreeSpace() > 0; }

private:
    CNetworkStream& m_Stream;
    bool m_bHeaderMode = false;
};

class CStreamBufferIn final : public Network::INetworkBufferIn
{
public:
    explicit CStreamBufferIn(CNetworkStream& stream) : m_Stream(stream) {}
    // Counts what is left to read, so the value shrinks as the message is consumed.
    uint32_t GetMessageSize() const override { return m_Stream.GetUnreadBytes(); }
    void Flush() override {}
    bool ToggleHeaderMode() override { return m_bHeaderMode = !m_bHeaderMode; }
    uint32_t Read(void* pDst, uint32_t n) override { return m_Stream.Read(pDst, n) ? n : 0; }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    void BeginRead() override {}
    uint32_t EndRead() override { return 0; }
    bool ToggleDiscard() override { return false; }
    bool IsBroken() const override { return false; }
    bool IsEmpty() override { return m_Stream.GetUnreadBytes() == 0; }

private:
    CNetworkStream& m_Stream;
    bool m_bHeaderMode = false;
};

// A script object's message written to, or read from, a network stream.
bool WriteTo(CScriptNetObject& object, CNetworkStream& stream, bool bFull)
{
    CStreamBufferOut out(stream);
    Network::CScriptNetMessage message(out);
    return object.WriteData(message, bFull);
}

bool ReadFrom(CScriptNetObject& object, CNetworkStream& stream, bool bFull)
{
    CStreamBufferIn in(stream);
    // The sender travels beside the bytes, not in them. A message stack checks it against its
    // owner before it takes an update.
    Network::CScriptNetMessage message(in, stream.GetSender());
    return object.ReadData(message, bFull);
}

// Bytes of a stack update as its owner writes them.
std::vector<uint8_t> WriteStack(ZorvScript::MessageStack& s, bool bFull, uint32_t nCapacity = 100000)
{
    CNetworkStream out(nCapacity);
    EXPECT_TRUE(WriteTo(s, out, bFull));
    return out.GetBytes();
}

bool ReadStack(ZorvScript::MessageStack& s, const std::vector<uint8_t>& bytes, uint8_t nSender, bool bFull = false)
{
    // Capacity bounds writing only, so 0 is enough for a stream whose bytes are set directly.
    CNetworkStream in(0);
    in.SetBytes(bytes);
    in.SetSender(nSender);
    return ReadFrom(s, in, bFull);
}

// The part of the machine's state on which two peers must agree after applying the same ticks.
struct SSnapshot
{
    int32_t aVariables[4];
    uint32_t nState;
    uint16_t nEntries;
    // The fields are compared one by one because the struct can have padding after the 16-bit
    // count, and a memcmp over the whole object would compare those bytes too.
    bool operator==(const SSnapshot& o) const
    {
        return std::memcmp(aVariables, o.aVariables, sizeof(aVariables)) == 0 && nState == o.nState &&
               nEntries == o.nEntries;
    }
};

class ScriptNetTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        NetworkInit(1); // two client slots
        ScriptNetFree();
        ScriptTest::SetUp();
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->InitInstanceTable(8);
        m_pWorld->SetInstanceCount(0);
        auto* p = new CKelvarInstance();
        // Only this instance gets the reporting flag. Its neighbour kReported + 1 is placed
        // without it, so an enter that is filtered out can be told from one for an instance that
        // does not exist.
        p->m_nFlags |= kInstanceFlagReportsScript;
        ASSERT_TRUE(m_pWorld->PlaceInstance(int32_t(kReported), p));
        ASSERT_TRUE(m_pWorld->PlaceInstance(int32_t(kReported + 1), new CKelvarInstance()));
    }
    void TearDown() override
    {
        ScriptTest::TearDown();
        m_pWorld.reset();
        // The local peer and the layer record are not members of the fixture, so they have to be
        // put back by hand for the next test.
        SetLocalPeerId(Network::kPeerNone);
        ResetNetworkLayerRecord();
    }
    // Level start as the given peer, in deferred mode. Object 0 counts its runs in variable 2 and logs
    // variable 1 into variable 3; volume 0.
    void StartAs(uint8_t nPeer)
    {
        // The peer is chosen before the stacks are reset and the program starts. Deferred mode is
        // set after Start, and from then on posts wait in the stacks until their tick is
        // processed.
        SetLocalPeerId(nPeer);
        CScriptAssembler a;
        a.AddVariable(0);
        a.AddVariable(0);
        a.AddVariable(0);
        a.AddVariable(0);
        a.AddVolume();
        a.BeginObject();
        a.BeginReaction();
        a.Op(LOAD, {2}).Op(PUSH, {1}).Op(ADD).Op(STORE, {2});
        // Appending a 0 and then adding variable 1 makes variable 3 equal to 10 * old value +
        // variable 1, a decimal log of the values seen by each run.
        AppendDigit(a, 3, 0);
        a.Op(LOAD, {3}).Op(LOAD, {1}).Op(ADD).Op(STORE, {3});
        a.EndObject();
        ScriptNetReset();
        Start(a);
        ScriptNetSetDirectMode(false);
    }
    // What each peer produces in ticks 0 and 1.
    static void Produce(uint8_t nPeer)
    {
        if (nPeer == 0)
        {
            // Variable 1 has no dependent objects, so this post wakes nothing by itself. The
            // object state posts are what make object 0 run and log the value.
            ScriptPostMessage(1, 5);
            ScriptPostObjectState(e_ScriptSetObjectBits, 0, 1);
            ScriptNetEndTick();
            ScriptPostMessage(1, 7);
            ScriptNetEndTick();
        }
        else
        {
            // Clears the bit that peer 0 sets in the same tick, so the result depends on which
            // stack is applied first.
            ScriptPostObjectState(e_ScriptClearObjectBits, 0, 1);
            ScriptPostPersoEnter(0, kReported);
            ScriptPostPersoEnter(0, kReported + 1); // not reported by this peer
            ScriptNetEndTick();
            ScriptPostObjectState(e_ScriptSetObjectBits, 0, 4);
            ScriptNetEndTick();
        }
    }
    // Applies every complete tick, running the machine after each.
    void ApplyTicks()
    {
        // The bound ends the loop should the ticks never run out.
        for (int n = 0; n < 10; ++n)
        {
            // 2 means that the next tick is not complete on every stack. 0 and 1 both applied
            // something, 1 with part of the tick still to come, so the machine has to run before
            // the next call.
            const int32_t r = ScriptNetProcessTick();
            if (r == 2)
                return;
            // The clock is derived from the ticks processed, 20 for each, so both peers run the
            // machine at the same times.
            ScriptSetTime(20u * ScriptNetGetTickProcessed());
            ScriptTick();
        }
    }
    SSnapshot Snap() const
    {
        SSnapshot s{};
        for (uint32_t i = 0; i < 4; ++i)
            s.aVariables[i] = ScriptGetVariable(i);
        s.nState = ScriptGetObjectState(0);
        s.nEntries = ScriptGetProgram().m_pVolumes[0].m_nEntryCount;
        return s;
    }

    std::unique_ptr<CKelvarWorld> m_pWorld;
};
} // namespace

TEST_F(ScriptNetTest, TwoPeersApplyTheSameTicksInPeerOrder)
{
    // Peer 1's update, as it would send it.
    StartAs(1);
    Produce(1);
    // The bytes are kept in a vector because the stacks are reset when this same process goes on
    // to play the other peer.
    const std::vector<uint8_t> fromPeer1 = WriteStack(*ScriptNetGetStack(1), true);
    EXPECT_EQ(ScriptNetGetEndOfTickCount(1), 2);

    // Peer 0 receives it, produces its own and applies both.
    StartAs(0);
    Produce(0);
    const std::vector<uint8_t> fromPeer0 = WriteStack(*ScriptNetGetStack(0), true);
    ASSERT_TRUE(ReadStack(*ScriptNetGetStack(1), fromPeer1, 1));
    EXPECT_TRUE(ScriptNetIsSlotActive(1));
    ApplyTicks();
    const SSnapshot a = Snap();
    EXPECT_EQ(ScriptNetGetTickProcessed(), 2);

    // Peer 1 again, receiving peer 0's update.
    StartAs(1);
    Produce(1);
    ASSERT_TRUE(ReadStack(*ScriptNetGetStack(0), fromPeer0, 0));
    ApplyTicks();
    const SSnapshot b = Snap();

    // The local and the received stack swapped roles between the two runs. Equal results show that
    // the order of application follows the peer number and not which stack is local.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.aVariables[1], 7);
    EXPECT_EQ(a.nState, 4u);  // set by peer 0, cleared by peer 1 in the same tick, then bit 2
    EXPECT_EQ(a.aVariables[2], 2); // object woken in both ticks
    // The first run sees 5 in variable 1 and logs 0 * 10 + 5 = 5, the second sees 7 and logs 5 *
    // 10 + 7 = 57.
    EXPECT_EQ(a.aVariables[3], 57);
    EXPECT_EQ(a.nEntries, 1); // only the reported instance entered
}

TEST_F(ScriptNetTest, StallUntilEveryStackHoldsTheTick)
{
    StartAs(1);
    ScriptPostObjectState(e_ScriptSetObjectBits, 0, 2);
    ScriptNetEndTick();
    // A write that is not full takes only the entries not yet written, so each tick ends up in an
    // update of its own.
    const std::vector<uint8_t> tick0 = WriteStack(*ScriptNetGetStack(1), false);
    ScriptNetEndTick();
    const std::vector<uint8_t> tick1 = WriteStack(*ScriptNetGetStack(1), false);

    StartAs(0);
    // Peer 0 closes both ticks with nothing in them, which leaves peer 1's stack as the only one
    // that can hold a tick back.
    ScriptNetEndTick();
    ScriptNetEndTick();
    ASSERT_TRUE(ReadStack(*ScriptNetGetStack(1), tick0, 1));
    EXPECT_EQ(ScriptNetProcessTick(), 0);
    EXPECT_EQ(ScriptGetObjectState(0), 2u);
    // Tick 1 is still missing from peer 1's stack. Asking twice changes nothing: the tick count is
    // 2 at the end, although four calls were made.
    EXPECT_EQ(ScriptNetProcessTick(), 2);
    EXPECT_EQ(ScriptNetProcessTick(), 2);
    ASSERT_TRUE(ReadStack(*ScriptNetGetStack(1), tick1, 1));
    EXPECT_EQ(ScriptNetProcessTick(), 0);
    EXPECT_EQ(ScriptNetGetTickProcessed(), 2);
}

// Identifier 101 puts an instance into a volume and 102 takes it out again.
TEST_F(ScriptNetTest, EnterAndLeaveOfOneTickReachTheMachineInTwoTicks)
{
    StartAs(0);
    ScriptPostMessageId(101, 0, 0, int32_t(kReported));
    EXPECT_TRUE(ScriptQueryMessageId(101, 0, 0, int32_t(kReported)));
    ScriptPostMessageId(102, 0, 0, int32_t(kReported));
    // For queries the later leave cancels the enter, although both are still applied, one after
    // the other, below.
    EXPECT_FALSE(ScriptQueryMessageId(101, 0, 0, int32_t(kReported)));
    ScriptNetEndTick();
    // 1 means that the enter was applied and the leave held back. Were both applied in one go, the
    // machine would never run with the instance inside the volume.
    EXPECT_EQ(ScriptNetProcessTick(), 1);
    EXPECT_TRUE(ScriptVolumeContains(0, kReported));
    ScriptTick();
    // This call applies the leave that was held back, which completes the tick and gives 0.
    EXPECT_EQ(ScriptNetProcessTick(), 0);
    EXPECT_FALSE(ScriptVolumeContains(0, kReported));
    ScriptTick();
    EXPECT_EQ(ScriptGetProgram().m_pVolumes[0].m_nEntryCount, 0);
}

TEST_F(ScriptNetTest, PendingQueriesInDeferredAndDirectMode)
{
    StartAs(0);
    ScriptPostPersoEnter(0, kReported);
    EXPECT_TRUE(ScriptPersoEnterPending(0, kReported));
    ScriptPostMessageId(101, 0, 0, int32_t(kReported));
    ScriptPostMessageId(103, 0, 0, int32_t(kReported));
    EXPECT_TRUE(ScriptQueryMessageId(103, 0, 0, int32_t(kReported)));
    ScriptPostMessage(2, 9);
    // A variable post is found under identifier 100, with the variable, its value and -1 as the
    // remaining arguments.
    EXPECT_TRUE(ScriptQueryMessageId(100, 2, 9, -1));
    // Leaving posts one leave against the pending enter: neither is pending any more, and leaving again
    // posts nothing.
    for (int i = 0; i < 2; ++i)
    {
        ScriptLeaveAllVolumes(kReported);
        EXPECT_FALSE(ScriptPersoEnterPending(0, kReported)) << i;
        EXPECT_FALSE(ScriptPersoLeavePending(0, kReported)) << i;
    }
    ScriptNetSetDirectMode(true);
    EXPECT_FALSE(ScriptPersoEnterPending(0, kReported));
    // In direct mode the query no longer reports the variable post that it found above.
    EXPECT_FALSE(ScriptQueryMessageId(100, 2, 9, -1));
}

TEST_F(ScriptNetTest, StackWritesFollowTheRoomLeft)
{
    ZorvScript::MessageStack s;
    for (int i = 0; i < 10; ++i)
    {
        const int32_t p[3] = {i, i, -1};
        ASSERT_TRUE(s.Push(e_ScriptSetVariable, 0, p));
    }
    CNetworkStream first(100);
    ASSERT_TRUE(WriteTo(s, first, false));
    int16_t nCount = 0;
    first.Read(&nCount, 2);
    // With five bytes ahead of three 32-bit values an entry takes 17 bytes. Five entries and the
    // 2-byte count need 87 of the 100 bytes, while a sixth would need 104.
    EXPECT_EQ(nCount, 5);
    EXPECT_TRUE(s.HasPendingData());
    std::vector<uint8_t> rest = WriteStack(s, false);
    EXPECT_EQ(int16_t(rest[0] | rest[1] << 8), 5);
    EXPECT_EQ(rest[2 + 5], 5); // first value of the sixth entry
    EXPECT_FALSE(s.HasPendingData());

    // A full write resends from the oldest held entry; a full read replaces what the replica held.
    std::vector<uint8_t> full = WriteStack(s, true);
    EXPECT_EQ(int16_t(full[0] | full[1] << 8), 10);
    ZorvScript::MessageStack replica;
    // A replica takes updates from its owner only, so the owner must match the sender given to
    // ReadStack.
    replica.SetOwner(1);
    const int32_t p[3] = {0, 0, 0};
    replica.Push(e_ScriptSetVariable, 0, p);
    ASSERT_TRUE(ReadStack(replica, full, 1, true));
    // The replica held one entry before the read, so appending would have given 11.
    EXPECT_EQ(replica.GetSize(), 10);
}

TEST_F(ScriptNetTest, ForgedStackUpdatesAreRefused)
{
    ZorvScript::MessageStack source;
    const int32_t p[3] = {4, 2, 0};
    source.Push(e_ScriptPersoEnter, 3, p);
    source.Push(e_ScriptEndOfTick, 3, nullptr);
    const std::vector<uint8_t> good = WriteStack(source, true);

    // Replaces one byte in a copy of the valid update. The count is little-endian: 0x80 in byte 1
    // makes the 16-bit number negative, and the bytes 0x01, 0x10 in the table read as 0x1001,
    // which is 4097.
    auto with = [&](size_t nAt, uint8_t b) {
        std::vector<uint8_t> v = good;
        v[nAt] = b;
        return v;
    };
    const struct
    {
        const char* pName;
        std::vector<uint8_t> bytes;
        uint8_t nSender;
    } cases[] = {
        {"another peer's stack", good, 2},
        {"negative count", with(1, 0x80), 1},
        {"count above 4096", {0x01, 0x10}, 1},
        {"count beyond the bytes", with(0, 3), 1},
        {"unknown kind", with(2, 18), 1},
        {"truncated payload", std::vector<uint8_t>(good.begin(), good.end() - 7), 1},
        {"empty", {}, 1},
    };
    for (const auto& c : cases)
    {
        ZorvScript::MessageStack replica;
        replica.SetOwner(1);
        // One entry is put in first, so the checks can show that a refused update leaves both the
        // held entries and the tick position as they were.
        replica.Push(e_ScriptEndOfTick, 1, nullptr);
        EXPECT_FALSE(ReadStack(replica, c.bytes, c.nSender)) << c.pName;
        EXPECT_EQ(replica.GetSize(), 1) << c.pName;
        EXPECT_EQ(replica.GetNextTick(), 1) << c.pName;
    }
    ZorvScript::MessageStack replica;
    replica.SetOwner(1);
    // The control case: the unchanged bytes are accepted when they come from the owner.
    ASSERT_TRUE(ReadStack(replica, good, 1));
    int32_t q[3];
    const ZorvScript::SStackEntry* e = replica.Pop(q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_nKind, e_ScriptPersoEnter);
    EXPECT_EQ(q[0], 4);
    EXPECT_EQ(q[1], 2);
}

TEST_F(ScriptNetTest, FullStackRefusesThePush)
{
    ZorvScript::MessageStack s;
    for (int i = 0; i < ZorvScript::kStackEntries; ++i)
        ASSERT_TRUE(s.Push(e_ScriptEndOfTick, uint16_t(i), nullptr));
    // A push into a full stack is refused and the size stays at the limit; the caller learns of it
    // from the return value and the message boxes.
    EXPECT_FALSE(s.Push(e_ScriptEndOfTick, 1, nullptr));
    EXPECT_EQ(s.GetSize(), ZorvScript::kStackEntries);
    EXPECT_TRUE(m_Boxes.Saw("ZorvScript::MessageStack::push - Stack full"));
    EXPECT_TRUE(m_Boxes.Saw("network_message_mode_direct: true"));
    ZorvScript::MessageStack empty;
    EXPECT_EQ(empty.Pop(), nullptr);
    EXPECT_TRUE(m_Boxes.Saw("ZorvScript::MessageStack::pop - Stack empty"));
}

// ---- state transfer ----

namespace
{
// One write of the sender into a message of the given capacity; returns the chunk length written (-1 none).
int32_t WriteChunk(ScriptSync& s, uint32_t nCapacity, std::vector<uint8_t>* pBytes = nullptr)
{
    CNetworkStream out(nCapacity);
    // A length of 0 is a real chunk that opens or closes a transfer, so a write that did not
    // happen has to be reported as -1.
    if (!WriteTo(s, out, true))
        return -1;
    if (pBytes)
        *pBytes = out.GetBytes();
    int32_t n = -1;
    ReadPackedInt(out, &n);
    return n;
}
} // namespace

TEST_F(ScriptNetTest, StateTransferChunksArePaddedWholeWords)
{
    for (uint32_t i = 0; i < 10; ++i)
        ScriptGetStateImageBuffer()[i] = uint8_t(i + 1);
    // The size is rounded up from 10 to 12 because the image is sent in whole 32-bit words.
    ScriptSetStateImageSize(10);
    EXPECT_EQ(ScriptGetStateImageSize(), 12u);
    ScriptSync sender;
    std::vector<int32_t> lengths;
    lengths.push_back(WriteChunk(sender, 8)); // opens the transfer
    EXPECT_TRUE(sender.HasPendingData());
    // The limit on the number of writes ends the loop should the transfer never complete.
    while (sender.HasPendingData() && lengths.size() < 10)
        lengths.push_back(WriteChunk(sender, 8));
    // An 8-byte message also has to hold the length, so only one word of data fits. 12 bytes take
    // three chunks, between the 0 that opens the transfer and the 0 that closes it.
    EXPECT_EQ(lengths, (std::vector<int32_t>{0, 4, 4, 4, 0}));
    // No room for a chunk: nothing is written and the transfer stays open.
    WriteChunk(sender, 8);
    EXPECT_EQ(WriteChunk(sender, 5), -1);
    EXPECT_TRUE(sender.HasPendingData());
}

TEST_F(ScriptNetTest, StateImageRestoresTheMachine)
{
    CScriptAssembler a;
    a.AddVariable(0);
    a.AddVariable(0);
    a.AddVolume();
    a.AddCollision();
    a.BeginObject();
    a.OpLabel(DELAY, {200}, "d");
    a.OpLabel(DURING, {300}, "d");
    a.BeginReaction();
    a.EndObject();
    a.Label("d");
    a.Op(END);
    Start(a);
    ScriptSetVariable(0, 11);
    ScriptSetVariable(1, -3);
    // Two instances in the volume and one on the collision take three entries from the common
    // pool, which is the difference checked after the restore.
    ScriptPostMessageId(101, 0, 0, 5);
    ScriptPostMessageId(101, 0, 0, 6);
    ScriptPostCollisionPress(0, 7);
    ScriptSetObjectBits(0, 0x30);
    const uint32_t nTick = ScriptGetTickCounter();
    ScriptSync sender, receiver;
    ScriptIsSync isSync;
    receiver.m_pIsSync = &isSync;
    // This peer is a client of a session; the host (peer 0, the one peer of this layer) sees through the
    // object table what the receiver sends when the transfer is complete.
    SetLocalPeerId(1);
    Network::CScriptedPeer watcher(0);
    // Nothing is pending until the first write opens the transfer, so the first pass must run
    // without asking. The bound of 1000 ends the loop if the transfer never completes.
    for (int n = 0; n < 1000 && (n == 0 || sender.HasPendingData()); ++n)
    {
        std::vector<uint8_t> bytes;
        ASSERT_GE(WriteChunk(sender, 64, &bytes), 0);
        CNetworkStream in(0);
        in.SetBytes(bytes);
        in.SetSender(0);
        ReadFrom(receiver, in, true);
        if (n == 0)
        {
            // The opened transfer took the machine's state; everything changes, then the transfer brings it
            // back.
            EXPECT_GT(ScriptGetStateImageSize(), 0u);
            EXPECT_EQ(ScriptGetStateImageSize() % 4, 0u);
            // The image was taken when the transfer opened, so these changes are not in it. Clock
            // 1000 is past the delay at 200 and the during's end at 300, so both have to come back
            // from the image.
            TickAt(1000);
            ScriptSetVariable(0, 99);
            ScriptClearObjectState(0);
        }
    }
    EXPECT_EQ(receiver.m_nTransferState, 0);
    SetLocalPeerId(Network::kPeerNone);
    bool bSyncSent = false;
    for (const Network::SChannelMessage& message : watcher.Receive())
        bSyncSent = bSyncSent || message.sObject == "ScriptIsSync";
    EXPECT_TRUE(bSyncSent);
    EXPECT_EQ(ScriptGetTickCounter(), nTick);
    EXPECT_EQ(ScriptGetVariable(0), 11);
    EXPECT_EQ(ScriptGetVariable(1), -3);
    EXPECT_EQ(ScriptGetObjectState(0), 0x30u);
    EXPECT_TRUE(ScriptVolumeContains(0, 5));
    EXPECT_TRUE(ScriptVolumeContains(0, 6));
    EXPECT_EQ(ScriptGetProgram().m_pCollisions[0].m_nEntryCount, 1);
    EXPECT_EQ(ScriptGetFreeEntryCount(), kScriptEntryPool - 3);
    // The restored delay is due at 200 and runs now, while the restored during lasts until 300 and
    // stays active.
    TickAt(200);
    EXPECT_EQ(ScriptGetCounters().m_nPendingDelays, 0u);
    EXPECT_EQ(ScriptGetCounters().m_nActiveDurings, 1u);
}

TEST_F(ScriptNetTest, BadStateImagesAndChunksAreRefused)
{
    CScriptAssembler a;
    a.AddVariable(0);
    a.AddVolume();
    a.BeginObject();
    a.BeginReaction();
    a.EndObject();
    Start(a);
    ScriptSetVariable(0, 42);
    ASSERT_TRUE(ScriptWriteStateImage());
    std::vector<uint8_t> image(ScriptGetStateImageBuffer(), ScriptGetStateImageBuffer() + ScriptGetStateImageSize());
    // Offset of the first wake list count: header 28, variable 4, volume 8 + 12, its ticks 8 + 4 + 4,
    // no collision 8 + 8 + 4, object state 8 + 4.
    const size_t nWakeCount = 100;

    std::vector<uint8_t> tooManyWakes = image;
    tooManyWakes[nWakeCount] = 0xD0; // 2000 wakes
    // The low byte comes first: 0x07D0 is 2000.
    tooManyWakes[nWakeCount + 1] = 0x07;
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(image.begin(), image.end() - 12), // truncated
        std::vector<uint8_t>(image.begin(), image.end() - 8),  // without its closing separator
        std::vector<uint8_t>(12, 0xFF),                         // a few stray bytes
        tooManyWakes,
    };
    // Differs from the 42 in the image, so a refused image that had still written the variable
    // would show.
    ScriptSetVariable(0, 7);
    for (const auto& b : bad)
    {
        EXPECT_FALSE(ScriptRestoreStateImage(b.data(), uint32_t(b.size())));
        EXPECT_EQ(ScriptGetVariable(0), 7);
    }
    // The untouched image is still accepted after the refusals and brings the old value back.
    ASSERT_TRUE(ScriptRestoreStateImage(image.data(), uint32_t(image.size())));
    EXPECT_EQ(ScriptGetVariable(0), 42);
    // The empty image: tick 0 and empty tables.
    ASSERT_TRUE(ScriptRestoreStateImage(nullptr, 0));
    EXPECT_EQ(ScriptGetTickCounter(), 0u);
    EXPECT_EQ(ScriptGetVariable(0), 0);
    ScriptSetTickCounter(1000);

    // A chunk that would pass the image buffer, and a malformed length.
    ScriptSync receiver;
    CNetworkStream big(300000);
    // Four bytes over the buffer and still a whole number of words, so the size is the only thing
    // wrong with this chunk.
    WritePackedInt(big, int32_t(kScriptStateImageBytes + 4));
    std::vector<uint8_t> payload(kScriptStateImageBytes + 4, 0);
    big.Write(payload.data(), uint32_t(payload.size()));
    EXPECT_FALSE(ReadFrom(receiver, big, true));
    // A refused chunk leaves the receiving position where it was.
    EXPECT_EQ(receiver.m_nReceivedOffset, 0);
    CNetworkStream flags(8);
    flags.SetBytes({0x40, 0x01});
    EXPECT_FALSE(ReadFrom(receiver, flags, true));
    CNetworkStream shortChunk(8);
    shortChunk.SetBytes({0x01, 0x08, 1, 2});
    EXPECT_FALSE(ReadFrom(receiver, shortChunk, true));
}
