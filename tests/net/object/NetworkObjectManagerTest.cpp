// The network object table: the byte budget and the write cursor, the datagram sequence rule, the clock's
// correction, the owner rules, the full table, and updates that are forged, stale or damaged.
#include "tests/net/NetworkTableFixture.h"
#include "support/LogCapture.h"
#include "support/Mutation.h"
#include "engine/foundation/io/Crc32.h"

#include <atomic>
#include <memory>
#include <thread>

using nettest::CNetworkTableTest;
using nettest::CTestObject;

TEST_F(CNetworkTableTest, TheBudgetStopsAPassAndTheNextTickPaysTheExcessBackFirst)
{
    SetLocalPeerId(0);
    OpenPeer(1);
    SetMaxBytesPerSecond(0x40000);
    SetDeltaBetweenUpdates(0.0f);
    std::vector<std::unique_ptr<CTestObject>> objects;
    for (int i = 0; i < 10; ++i)
    {
        objects.push_back(std::make_unique<CTestObject>(0, Network::kPeerNone, 990));
        objects.back()->m_nTag = uint8_t(i);
    }
    ResetReplication(); // a session starts: every slot is exchanged
    const float fDelta = 1.0f / 60.0f;                  // 0x40000 / 60 = 4369 bytes a tick
    const int32_t nMessage = 8 + 10 + 990;              // buffer header, object header, payload

    WriteAllObjects(fDelta);
    std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(1);
    ASSERT_EQ(sent.size(), 5u) << "written until more than 4,369 bytes went";
    EXPECT_GT(GetWriteDebt(), 4369.0f);
    EXPECT_EQ(GetWriteCursor(), objects[5]->GetSlot()) << "the pass stopped on the sixth object";

    WriteAllObjects(fDelta);
    EXPECT_TRUE(Network::TakeChannelMessages(1).empty()) << "the excess is paid back first";
    EXPECT_NEAR(GetWriteDebt(), 5 * nMessage - 4369.07f, 1.0f) << "each message counts with its header";

    WriteAllObjects(fDelta);
    sent = Network::TakeChannelMessages(1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].Bytes[0], 5) << "the next pass starts where the last one stopped";
}

TEST_F(CNetworkTableTest, DatagramSequencesWithin127BehindAreStale)
{
    SetLocalPeerId(0);
    CTestObject object(1);
    ResetReplication();
    const int16_t nSlot = object.GetSlot();
    const uint8_t nSession = object.GetSessionNumber();
    const uint8_t aPayload[1] = {7};
    const struct
    {
        uint8_t nSequence;
        bool bTaken;
    } steps[] = {{5, true}, {5, false}, {4, false}, {250, true}, {6, true}, {6, false}, {200, true}};
    int nReads = 0;
    for (const auto& step : steps)
    {
        Network::DeliverSlotUpdate(2, 1, nSlot, Network::kPeerNone, step.nSequence, nSession, aPayload, 1);
        nReads += step.bTaken ? 1 : 0;
        EXPECT_EQ(object.m_nReads, nReads) << "sequence " << int(step.nSequence);
    }
}

TEST_F(CNetworkTableTest, AnUnexchangedSlotTakesAnySequenceAndKeepsNoOwnerUntilOneIsNamed)
{
    SetLocalPeerId(0);
    CTestObject object(1);
    ASSERT_EQ(GetSlotState(object.GetSlot()), Network::e_SlotRegistered);
    const uint8_t aPayload[1] = {7};
    Network::DeliverSlotUpdate(2, 1, object.GetSlot(), 2, 0, object.GetSessionNumber(), aPayload, 1);
    EXPECT_EQ(object.m_nReads, 1);
    EXPECT_EQ(GetSlotState(object.GetSlot()), Network::e_SlotExchanged);
    EXPECT_EQ(object.GetOwner(), Network::kPeerNone) << "the header of a first update names no owner";
    Network::DeliverSlotUpdate(2, 1, object.GetSlot(), 2, 1, object.GetSessionNumber(), aPayload, 1);
    EXPECT_EQ(object.GetOwner(), 2);
}

TEST_F(CNetworkTableTest, ForgedHeadersAreSkippedAndOwnersThatNameNoPeerAreRefused)
{
    SetLocalPeerId(0);
    CTestObject object(0);
    ResetReplication();
    const uint8_t aPayload[1] = {7};
    const int16_t nSlot = object.GetSlot();
    const uint8_t nSession = object.GetSessionNumber();
    // Another session's update, and an unowned slot named for owner 40: dropped, the owner refused.
    std::string log = testsupport::CaptureLog(
        [&] { Network::DeliverSlotUpdate(2, 0, nSlot, 40, 0, uint8_t(nSession + 1), aPayload, 1); });
    EXPECT_EQ(object.m_nReads, 0);
    EXPECT_EQ(object.GetOwner(), Network::kPeerNone);
    EXPECT_NE(log.find("refused"), std::string::npos);
    // Slots past the table and free slots.
    Network::DeliverSlotUpdate(2, 0, 9000, 2, 0, nSession, aPayload, 1);
    Network::DeliverSlotUpdate(2, 0, -3, 2, 0, nSession, aPayload, 1);
    Network::DeliverSlotUpdate(2, 0, int16_t(nSlot + 1), 2, 0, nSession, aPayload, 1);
    EXPECT_EQ(object.m_nReads, 0);
    // A writer names itself: peer 2 cannot hand the slot to this peer or to peer 3. The update is read.
    log = testsupport::CaptureLog([&] {
        Network::DeliverSlotUpdate(2, 0, nSlot, 0, 0, nSession, aPayload, 1);
        Network::DeliverSlotUpdate(2, 0, nSlot, 3, 0, nSession, aPayload, 1);
    });
    EXPECT_EQ(object.m_nReads, 2);
    EXPECT_EQ(object.GetOwner(), Network::kPeerNone);
    EXPECT_NE(log.find("peer 2 names owner 0 for slot"), std::string::npos) << log;
    EXPECT_NE(log.find("peer 2 names owner 3 for slot"), std::string::npos) << log;
    // Shared is a peer's name for a slot too.
    Network::DeliverSlotUpdate(2, 0, nSlot, Network::kPeerUnassigned, 0, nSession, aPayload, 1);
    EXPECT_EQ(object.m_nReads, 3);
    EXPECT_EQ(object.GetOwner(), Network::kPeerUnassigned);
}

TEST_F(CNetworkTableTest, AWriterThatNamesItselfOwnsTheSlotItWrites)
{
    SetLocalPeerId(0);
    CTestObject object(0);
    ResetReplication();
    const uint8_t aPayload[1] = {7};
    Network::DeliverSlotUpdate(2, 0, object.GetSlot(), 2, 0, object.GetSessionNumber(), aPayload, 1);
    EXPECT_EQ(object.GetOwner(), 2);
    EXPECT_FALSE(object.IsLocallyOwned()) << "peer 2's object is not written from here";
}

TEST_F(CNetworkTableTest, WritingClaimsAnUnownedObjectAndSharedOnesStayShared)
{
    SetLocalPeerId(3);
    OpenPeer(1);
    CTestObject unowned(0, Network::kPeerNone), shared(0, Network::kPeerUnassigned), foreign(0, 7);
    ResetReplication();
    Network::WriteNetworkObjectsNow();
    const std::vector<Network::SChannelMessage> sent = Network::TakeChannelMessages(1);
    EXPECT_EQ(sent.size(), 2u) << "another peer's object is not written here";
    EXPECT_EQ(unowned.GetOwner(), 3);
    EXPECT_EQ(shared.GetOwner(), Network::kPeerUnassigned);
    EXPECT_EQ(foreign.m_nAfterWrites, 0);
}

TEST_F(CNetworkTableTest, WithoutASessionEverySlotIsLocalAndSendsStayHere)
{
    OpenPeer(1);
    CTestObject object(0, 5);
    EXPECT_TRUE(IsSlotLocallyOwned(object.GetSlot()));
    EXPECT_TRUE(object.IsLocallyOwned());
    object.Send(Network::kAllPeers, false);
    EXPECT_TRUE(Network::TakeChannelMessages(1).empty());
    EXPECT_EQ(object.m_nAfterWrites, 1) << "the after-write step runs here";
    SetLocalPeerId(0);
    EXPECT_FALSE(object.IsLocallyOwned());
    object.Send(1u << 1, false);
    EXPECT_EQ(Network::TakeChannelMessages(1).size(), 1u);
    EXPECT_EQ(object.m_nAfterWrites, 1);
}

TEST_F(CNetworkTableTest, TheClockSpreadsACorrectionOverItsDuration)
{
    nettest::SteppedDelta() = 0.1;
    SetNetworkTime(10.0f);
    AdjustNetworkTime(10.5f, 1.0f);
    const float aExpected[] = {10.15f, 10.30f, 10.45f, 10.60f};
    for (float fExpected : aExpected)
    {
        NetworkTick(true);
        EXPECT_NEAR(GetNetworkTime(), fExpected, 1e-4f);
    }
    for (int i = 0; i < 10; ++i)
        NetworkTick(true);
    EXPECT_NEAR(GetNetworkTime(), 10.0f + 1.4f + 0.5f, 1e-3f) << "the correction is used up, no more";
    EXPECT_NEAR(GetNetworkFrameDelta(), 0.1f, 1e-6f);

    // A tick run earlier in the frame makes the next call do nothing.
    NetworkTick(false);
    const float fTime = GetNetworkTime();
    NetworkTick(true);
    EXPECT_EQ(GetNetworkTime(), fTime);
}

TEST_F(CNetworkTableTest, ALoadingTurnStepsTheClockByItsOwnTimeNotTheStandingFrameDelta)
{
    // The frame loop's last frame was long, and stands still while a level loads: the loading screen's
    // turns of 20 ms must not each add its 0.1 s, or the peers' keep-alives would seem five times late.
    nettest::SteppedDelta() = 0.1;
    SetNetworkTime(10.0f);
    for (int i = 0; i < 50; ++i)
        NetworkTickBy(0.02f, true);
    EXPECT_NEAR(GetNetworkTime(), 11.0f, 1e-3f) << "one second of turns is one second of network time";
    EXPECT_NEAR(GetNetworkFrameDelta(), 0.02f, 1e-6f) << "the keep-alive timers step by the turn too";
    NetworkTickBy(-1.0f, true);
    EXPECT_NEAR(GetNetworkTime(), 11.0f, 1e-3f) << "time never runs back";
}

TEST_F(CNetworkTableTest, TheTableHas8192SlotsOfWhichTheTopOnesAreFixedAndRefusesTheNext)
{
    std::vector<std::unique_ptr<Network::NetworkObject>> objects;
    for (int32_t i = 0; i < Network::e_FirstFixedSlot; ++i)
        objects.push_back(std::make_unique<Network::NetworkObject>(1, Network::kPeerNone));
    EXPECT_EQ(objects.back()->GetSlot(), Network::e_FirstFixedSlot - 1);
    std::unique_ptr<Network::NetworkObject> extra;
    const std::string log =
        testsupport::CaptureLog([&] { extra = std::make_unique<Network::NetworkObject>(1, Network::kPeerNone); });
    EXPECT_EQ(extra->GetSlot(), -1);
    EXPECT_NE(log.find(std::to_string(Network::e_FirstFixedSlot)), std::string::npos);
    extra->Send(Network::kAllPeers, true); // an unregistered object sends nothing

    // A fixed slot is there however full the table is, and only for its object.
    extra->SetFixedSlot(Network::e_FixedSlotProtocol);
    extra->Register(3);
    EXPECT_EQ(extra->GetSlot(), Network::e_FixedSlotProtocol);
    EXPECT_EQ(GetSlotOwner(Network::e_FixedSlotProtocol), 3);
    Network::NetworkObject rival(0, Network::kPeerNone);
    rival.SetFixedSlot(Network::e_FixedSlotProtocol);
    rival.Register(0);
    EXPECT_EQ(rival.GetSlot(), -1) << "another object's fixed slot is not taken";
    extra.reset();

    objects.pop_back();
    Network::NetworkObject again(1, Network::kPeerNone);
    EXPECT_EQ(again.GetSlot(), Network::e_FirstFixedSlot - 1) << "a freed slot is taken again";
}

// Peers agree on the singletons' slots whatever each process registered before them: an object made with a
// free slot moves to its fixed one, with its owner, and a reset table takes it back there.
TEST_F(CNetworkTableTest, AFixedSlotDoesNotDependOnWhatRegisteredFirst)
{
    Network::NetworkObject early(1, Network::kPeerNone);
    Network::NetworkObject singleton(1, Network::kPeerNone);
    ASSERT_EQ(singleton.GetSlot(), early.GetSlot() + 1);
    SetSlotOwner(singleton.GetSlot(), 2);
    const int16_t nFree = singleton.GetSlot();
    singleton.SetFixedSlot(Network::e_FixedSlotSessions);
    EXPECT_EQ(singleton.GetSlot(), Network::e_FixedSlotSessions);
    EXPECT_EQ(GetSlotOwner(Network::e_FixedSlotSessions), 2);
    EXPECT_EQ(GetSlotObject(nFree), nullptr) << "the free slot it held is given back";

    UnregisterObject(Network::e_FixedSlotSessions); // a reset of the table under it
    Network::NetworkObject later(1, Network::kPeerNone);
    singleton.Reattach(Network::kPeerNone);
    EXPECT_EQ(singleton.GetSlot(), Network::e_FixedSlotSessions);
    EXPECT_EQ(later.GetSlot(), nFree);
}

TEST_F(CNetworkTableTest, TheReadPassSurvivesDamagedAndRandomStreams)
{
    SetLocalPeerId(0);
    OpenPeer(2);
    CTestObject a(0), b(1);
    ResetReplication();
    // A good stream: one update of each object, as a peer's table writes them.
    std::vector<uint8_t> good;
    for (const CTestObject* pObject : {&a, &b})
    {
        uint8_t aMessage[8 + 10 + 4] = {};
        const uint32_t nLength = 14;
        std::memcpy(aMessage, &nLength, 4);
        const int16_t nSlot = pObject->GetSlot();
        std::memcpy(aMessage + 8, &nSlot, 2);
        aMessage[8 + 9] = pObject->GetSessionNumber();
        aMessage[8 + 8] = 1;
        std::memset(aMessage + 18, 0x5A, 4);
        const uint32_t nChecksum = Crc32Update(aMessage + 8, 14, Network::kNetworkBufferSeed);
        std::memcpy(aMessage + 4, &nChecksum, 4);
        good.insert(good.end(), aMessage, aMessage + sizeof(aMessage));
    }
    testsupport::CByteMutator mutator(71);
    for (int nCase = 0; nCase < 300; ++nCase)
    {
        std::vector<uint8_t> bytes = nCase == 0 ? good : mutator.Mutate(good, nCase);
        if (nCase % 7 == 6)
        {
            bytes.resize(64 + mutator.Next() % 256);
            for (uint8_t& byte : bytes)
                byte = uint8_t(mutator.Next());
        }
        testsupport::CaptureLog([&] { Network::DeliverRawBytes(2, 0, bytes.data(), uint32_t(bytes.size())); });
    }
    EXPECT_GE(a.m_nReads, 1) << "the good stream was read";
    a.m_nReads = 0;
    Network::DeliverRawBytes(2, 0, good.data(), uint32_t(good.size()));
    EXPECT_EQ(a.m_nReads, 1) << "the table still reads after the damage";
}

namespace
{
// An object of the connection's own kind: it outlives every level.
class CSessionlessObject : public CTestObject
{
public:
    uint8_t GetSessionNumber() const override { return Network::kSessionlessObject; }
};
} // namespace

TEST_F(CNetworkTableTest, WhileALevelLoadsTheTickWritesNothingAndOnlyObjectsOutsideLevelsRead)
{
    SetLocalPeerId(0);
    OpenPeer(1);
    SetDeltaBetweenUpdates(0.0f);
    CTestObject level(0);
    CSessionlessObject connection;
    SetNetworkState(1, 1);
    ResetReplication();
    const uint8_t aPayload[1] = {7};
    const auto deliver = [&](const CTestObject& object, uint8_t nSequence) {
        Network::DeliverSlotUpdate(1, 0, object.GetSlot(), Network::kPeerNone, nSequence, object.GetSessionNumber(),
                                   aPayload, 1);
    };

    PauseReplication();
    NetworkTick(true);
    EXPECT_TRUE(Network::TakeChannelMessages(1).empty()) << "a paused tick writes no object";
    deliver(level, 1);
    deliver(connection, 1);
    EXPECT_EQ(level.m_nReads, 0) << "the level's objects are the load's until it ends";
    EXPECT_EQ(connection.m_nReads, 1) << "the connection's objects keep reading";

    ResumeReplication();
    EXPECT_FALSE(IsReplicationPaused());
    deliver(level, 2);
    EXPECT_EQ(level.m_nReads, 1);
    NetworkTick(true);
    EXPECT_FALSE(Network::TakeChannelMessages(1).empty()) << "the write pass runs again";
    const std::string log = testsupport::CaptureLog([] { ResumeReplication(); });
    EXPECT_NE(log.find("without a pause"), std::string::npos);
    EXPECT_FALSE(IsReplicationPaused()) << "a resume without a pause leaves no debt behind";
}

// The level load registers and frees objects on the main thread while the loading thread ticks the
// network and reads what the peers send.
TEST_F(CNetworkTableTest, ALevelLoadFreesObjectsWhileTheLoadingThreadReads)
{
    SetLocalPeerId(0);
    OpenPeer(1);
    SetNetworkState(1, 1);
    CSessionlessObject connection;
    ResetReplication();
    PauseReplication();
    std::atomic<bool> bLoading{true};
    std::thread loader([&] {
        const uint8_t aPayload[1] = {7};
        uint8_t nSequence = 0;
        while (bLoading.load())
        {
            // Updates for the slots the load is filling and emptying, and for the connection.
            for (int16_t nSlot = 0; nSlot < 8; ++nSlot)
                Network::DeliverSlotUpdate(1, 0, nSlot, Network::kPeerNone, ++nSequence, Network::GetCurrentSessionNumber(),
                                           aPayload, 1);
            NetworkTick(true);
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        auto pObject = std::make_unique<CTestObject>(0);
        pObject.reset();
    }
    bLoading.store(false);
    loader.join();
    ResumeReplication();
    EXPECT_GE(connection.GetSlot(), 0);
}

namespace
{
// An object that outlives levels whose own constructor, while a level loads, lets another thread (the
// loading thread's tick) receive an update for the slot its base part has just registered.
class CObjectBuiltWhileTheLoaderReads : public Network::NetworkObject
{
public:
    CObjectBuiltWhileTheLoaderReads() : Network::NetworkObject(1, Network::kPeerNone)
    {
        std::thread loader([this] { m_bTakenWhileBuilt = DeliverFromLoader(*this, 1); });
        loader.join();
        m_nReadsWhileBuilt = m_nReads;
    }
    static bool DeliverFromLoader(const Network::NetworkObject& object, uint8_t nSequence)
    {
        const uint8_t aPayload[1] = {7};
        const uint32_t nTaken = Network::GetTakenReadCount();
        Network::DeliverSlotUpdate(1, 0, object.GetSlot(), Network::kPeerNone, nSequence, Network::kSessionlessObject,
                                   aPayload, 1);
        return Network::GetTakenReadCount() != nTaken;
    }
    uint8_t GetSessionNumber() const override { return Network::kSessionlessObject; }
    void ReadPayload(Network::INetworkBufferIn&, uint8_t, float, bool) override { ++m_nReads; }
    const char* GetName() const override { return "CObjectBuiltWhileTheLoaderReads"; }

    int m_nReads = 0;
    int m_nReadsWhileBuilt = -1;
    bool m_bTakenWhileBuilt = true;
};
} // namespace

// An object is handed to another thread's reads only once it is built: during its construction the loading
// thread's update is dropped without calling into it; once the thread that built it has run a tick, the
// loading thread reads it.
TEST_F(CNetworkTableTest, AnObjectIsReadByAnotherThreadOnlyOnceBuilt)
{
    SetLocalPeerId(0);
    OpenPeer(1);
    SetNetworkState(1, 1);
    ResetReplication();
    PauseReplication();
    CObjectBuiltWhileTheLoaderReads object;
    EXPECT_FALSE(object.m_bTakenWhileBuilt) << "the update reached an object still being built";
    EXPECT_EQ(object.m_nReadsWhileBuilt, 0);
    EXPECT_EQ(GetSlotState(object.GetSlot()), Network::e_SlotRegistered);
    NetworkTick(true); // the building thread's tick: the object is built
    bool bTaken = false;
    std::thread loader([&] { bTaken = CObjectBuiltWhileTheLoaderReads::DeliverFromLoader(object, 2); });
    loader.join();
    EXPECT_TRUE(bTaken) << "an object outside levels reads while the level loads";
    EXPECT_EQ(object.m_nReads, 1);
    ResumeReplication();
}
