// The hit record's wire form, the event-329 record and the per-frame hit queue.
#include "support/RunFolder.h"
#include "support/LogCapture.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/sound/DialoguePlayer.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using testsupport::CaptureLog;

// Copies the bytes out instead of casting the pointer, because fields on the wire are packed
// without padding: the damage starts at byte 73 and the attacker id at byte 77. The caller must
// keep nOffset + sizeof(T) within the vector.
template <typename T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t nOffset)
{
    T value;
    std::memcpy(&value, bytes.data() + nOffset, sizeof(T));
    return value;
}

// Packs into a buffer of exactly the record's size. Comparing two such buffers is how the tests
// below compare whole records. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::vector<uint8_t> PackHit(const HitInfo& hit)
{
    std::vector<uint8_t> bytes(kHitInfoPayloadBytes);
    EXPECT_EQ(hit.Pack(bytes.data(), kHitInfoPayloadBytes), int32_t(kHitInfoPayloadBytes));
    return bytes;
}

// Gives the fields values that tell them apart, so two swapped fields change the packed bytes. The
// attacker id has four different bytes to expose a wrong byte order, and the floats are exact in
// binary, so they can be compared with EXPECT_EQ.
HitInfo MakeFilledHit()
{
    HitInfo hit;
    hit.m_nAttackerId = 0x01020304;
    hit.m_fDamage = 12.5f;
    hit.m_nHitKind = e_HitKind_ExplosiveBullet;
    hit.m_bAttackerFlag = 1;
    hit.m_bDestroysObject = 2;
    hit.m_bStopsHere = 3;
    hit.m_bReserved = 4;
    const float impulse[3] = {1, 2, 3}, rotation[4] = {0.5f, 0.25f, 0.125f, 0.75f}, point[3] = {-7, 8, -9};
    std::memcpy(hit.m_vImpulse, impulse, sizeof impulse);
    std::memcpy(hit.m_qImpactRotation, rotation, sizeof rotation);
    std::memcpy(hit.m_vImpactPoint, point, sizeof point);
    hit.m_nHitId = 77;
    hit.m_nWeaponItemId = 1001;
    hit.m_nAmmoItemId = 1002;
    hit.m_fStoppingPower = 2.5f;
    hit.m_fPenetration = 3.5f;
    hit.m_fHelpingTeammateXpBonus = 4.5f;
    hit.m_fLastChanceXpBonus = 5.5f;
    return hit;
}

} // namespace

// Pins the defaults byte by byte: a sender that fills in only some fields transmits these values
// for the rest. The last field starts at 77 and takes 4 bytes, which gives the 81 of the payload.
TEST(HitInfo, FreshRecordPacksToTheDefaultPayload)
{
    const HitInfo hit;
    EXPECT_EQ(hit.m_PackList.GetPackedSize(), kHitInfoPayloadBytes);
    const std::vector<uint8_t> b = PackHit(hit);
    for (size_t n : {0u, 4u, 8u, 12u})
        EXPECT_EQ(ReadAt<float>(b, n), 1.0f) << n;
    for (size_t n : {16u, 20u, 24u})
        EXPECT_EQ(ReadAt<int32_t>(b, n), -1) << n;
    for (size_t n = 28; n < 56; n += 4) // impact point and the rotation's x, y, z are 0, w is 1
        EXPECT_EQ(ReadAt<float>(b, n), n == 52 ? 1.0f : 0.0f) << n;
    // The impulse takes bytes 56 to 67 and the four flag bytes 68 to 71.
    for (size_t n = 56; n < 72; ++n)
        EXPECT_EQ(b[n], 0) << n;
    EXPECT_EQ(b[72], 255);
    EXPECT_EQ(ReadAt<float>(b, 73), 0.0f);
    EXPECT_EQ(ReadAt<int32_t>(b, 77), -1);
}

// The wire order is the reverse of the order in which MakeFilledHit sets the fields: the
// last-chance bonus comes first, the attacker id last. Moving a field in the pack list shifts the
// offsets after it and breaks the exchange with peers that use the old layout.
TEST(HitInfo, FieldsLieAtTheirWireOffsetsAndRoundTrip)
{
    const HitInfo hit = MakeFilledHit();
    const std::vector<uint8_t> b = PackHit(hit);
    EXPECT_EQ(ReadAt<float>(b, 0), 5.5f);
    EXPECT_EQ(ReadAt<float>(b, 4), 4.5f);
    EXPECT_EQ(ReadAt<float>(b, 8), 3.5f);
    EXPECT_EQ(ReadAt<float>(b, 12), 2.5f);
    EXPECT_EQ(ReadAt<int32_t>(b, 16), 1002);
    EXPECT_EQ(ReadAt<int32_t>(b, 20), 1001);
    EXPECT_EQ(ReadAt<int32_t>(b, 24), 77);
    EXPECT_EQ(ReadAt<float>(b, 28), -7.0f);
    EXPECT_EQ(ReadAt<float>(b, 40), 0.5f);
    EXPECT_EQ(ReadAt<float>(b, 56), 1.0f);
    EXPECT_EQ(b[68], 4);
    EXPECT_EQ(b[69], 3);
    EXPECT_EQ(b[70], 2);
    EXPECT_EQ(b[71], 1);
    EXPECT_EQ(b[72], 44);
    EXPECT_EQ(ReadAt<float>(b, 73), 12.5f);
    EXPECT_EQ(ReadAt<int32_t>(b, 77), 0x01020304);

    HitInfo received;
    ASSERT_TRUE(received.Unpack(b.data(), uint32_t(b.size())));
    // Packing the received record again compares all packed fields at once, including those not
    // read one by one above.
    EXPECT_EQ(PackHit(received), b);

    // A copy has its own list: packing it reads its fields, not the original's.
    HitInfo copy(hit);
    copy.m_nHitId = 5;
    EXPECT_EQ(ReadAt<int32_t>(PackHit(copy), 24), 5);
    EXPECT_EQ(ReadAt<int32_t>(PackHit(hit), 24), 77);
}

TEST(HitInfo, PayloadsOfAnyOtherLengthAreRefusedLoggedAndLeaveTheRecordUnchanged)
{
    const std::vector<uint8_t> good = PackHit(MakeFilledHit());
    const std::vector<uint8_t> defaults = PackHit(HitInfo());
    // 80 and 82 lie one byte either side of the valid 81, so neither a short nor an overlong
    // payload may pass.
    for (uint32_t nBytes : {0u, 1u, 80u, 82u, 200u})
    {
        std::vector<uint8_t> forged(nBytes, 0xAB);
        // The overlong payloads begin with a complete valid record, so their length alone can be
        // the reason for the refusal.
        if (nBytes >= 81)
            std::memcpy(forged.data(), good.data(), 81);
        HitInfo hit;
        const std::string sLog = CaptureLog([&] { EXPECT_FALSE(hit.Unpack(forged.data(), nBytes)) << nBytes; });
        EXPECT_NE(sLog.find("HitInfo: event 1 of " + std::to_string(nBytes) + " bytes (record 81) dropped"),
                  std::string::npos)
            << sLog;
        // The record must still pack to its defaults, which shows that no field was written before
        // the length was refused.
        EXPECT_EQ(PackHit(hit), defaults) << nBytes;
        // Through the pack list the senders hold, the same.
        EXPECT_FALSE(hit.m_PackList.Unpack(forged.data(), nBytes)) << nBytes;
        EXPECT_EQ(PackHit(hit), defaults) << nBytes;
    }
    HitInfo hit;
    // A null pointer is refused even with the right length.
    EXPECT_FALSE(hit.Unpack(nullptr, 81));
    EXPECT_EQ(PackHit(hit), defaults);
    std::vector<uint8_t> small(80);
    // A buffer one byte too small yields -1 instead of a byte count.
    EXPECT_EQ(hit.Pack(small.data(), 80), -1);
}

// The flag is byte 0, the value bytes 1 to 4 and the wave bytes 5 and 6, which makes 1 + 4 + 2 =
// 7.
TEST(NetEvent329Info, PacksToSevenBytesFlagValueWave)
{
    NetEvent329Info info;
    std::vector<uint8_t> b(kNetEvent329PayloadBytes);
    ASSERT_EQ(info.Pack(b.data(), uint32_t(b.size())), 7);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(ReadAt<int32_t>(b, 1), -1);
    EXPECT_EQ(ReadAt<int16_t>(b, 5), 0);

    // All three values differ from the defaults 0, -1 and 1, so a received record can only get
    // them from the bytes.
    info.m_nWave = 3;
    info.m_nValue = 99;
    info.m_bFlag = 0;
    ASSERT_EQ(info.Pack(b.data(), uint32_t(b.size())), 7);
    NetEvent329Info received;
    ASSERT_TRUE(received.Unpack(b.data(), 7));
    EXPECT_EQ(received.m_nWave, 3);
    EXPECT_EQ(received.m_nValue, 99);
    EXPECT_EQ(received.m_bFlag, 0);
    EXPECT_FALSE(received.Unpack(b.data(), 6));
}

// An entity that only answers where it is.
class CTarget : public CGameEntity
{
public:
    // The network id is what a sent hit is addressed by, and what OwnedByPeer registers an owner
    // for.
    explicit CTarget(int32_t nId) { SetNetworkId(nId); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }
};

// One entity event as it reached a peer: target id, event id, time stamp and payload.
struct SSentEvent
{
    int32_t nTarget = -1;
    uint16_t nEvent = 0;
    // Holds -1 when the event was sent without a time stamp, as queued hits are.
    float fStamp = 0.0f;
    std::vector<uint8_t> payload;
};

// Reads the fields in the order they have on the wire: packed target id, 16-bit event id, packed
// payload length, time stamp, payload. The length comes before the stamp, so it is kept until the
// payload is read. Messages for objects other than ReliableEvent are left out, so the result
// counts entity events only.
std::vector<SSentEvent> Decode(const std::vector<Network::SChannelMessage>& messages)
{
    std::vector<SSentEvent> out;
    for (const Network::SChannelMessage& message : messages)
    {
        if (message.sObject != "ReliableEvent")
            continue;
        Network::CNetworkStream s(0);
        s.SetBytes(message.Bytes);
        SSentEvent e;
        int32_t nLength = 0;
        Network::ReadPackedInt(s, &e.nTarget);
        Network::ReadValue(s, e.nEvent);
        Network::ReadPackedInt(s, &nLength);
        Network::ReadValue(s, e.fStamp);
        // The vector needs its full size first, because Read writes straight into its storage.
        e.payload.resize(size_t(nLength));
        s.Read(e.payload.data(), uint32_t(nLength));
        out.push_back(e);
    }
    return out;
}

// Frames whose queued shots were handed on: the shot sender this file installs.
static int g_nShotFrames = 0;
static void CountShotFrame()
{
    // Rises once per SendAll, however many hits the queue held.
    ++g_nShotFrames;
}

// A network session with this peer (0) and a scripted peer (2) that owns the targets of the hits.
class HitQueueTest : public ::testing::Test
{
protected:
    // Saves the process-wide shot sender, local peer id and network sessions before replacing
    // them, so that TearDown can put them back for other tests.
    void SetUp() override
    {
        CGameSession::Destroy(); // a session left by another test takes its queue with it
        g_nShotFrames = 0;
        m_pfnShotSender = CHitEventQueue::GetShotSender();
        CHitEventQueue::SetShotSender(CountShotFrame);
        m_nPeer = GetLocalPeerId();
        // A copy by value, taken before the session number and role owners below are changed.
        m_Sessions = Network::CNetworkSessions::Get();
        SetLocalPeerId(0);
        Network::CNetworkSessions::Get().SetLocalSessionNumber(1);
        for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
            Network::CNetworkSessions::Get().SetRoleOwner(role, 0);
        CNetworkEntityEvent::Get().RegisterEntityEvent(); // as the start-up does
        m_pPeer = std::make_unique<Network::CScriptedPeer>(2);
    }
    // The game session and the scripted peer go first, while the test's network state is still in
    // place; only then are the saved globals restored.
    void TearDown() override
    {
        CGameSession::Destroy();
        m_pPeer.reset();
        Network::CNetworkSessions::Get() = m_Sessions;
        SetLocalPeerId(m_nPeer);
        CHitEventQueue::SetShotSender(m_pfnShotSender);
    }
    // The dispatcher of the running session records peer 2 as the owner of these ids.
    void OwnedByPeer(std::initializer_list<int32_t> ids)
    {
        // The dispatcher belongs to the running session, so CGameSession::Create must come before
        // this call.
        for (int32_t id : ids)
            CGameEntity_Dispatcher::Get()->RegisterOwner(2, id, 2001);
    }
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;

private:
    uint8_t m_nPeer = 255;
    CHitEventQueue::ShotSender m_pfnShotSender = nullptr;
    Network::CNetworkSessions m_Sessions;
};

TEST_F(HitQueueTest, EachGameSessionHasItsOwnQueueAndDialoguePlayer)
{
    // Installing the services creates no queue by itself; the queue appears when a session is
    // created.
    InstallSessionHitServices();
    ASSERT_EQ(CHitEventQueue::Get(), nullptr);
    ASSERT_NE(CGameSession::Create(), nullptr);
    CHitEventQueue* pQueue = CHitEventQueue::Get();
    ASSERT_NE(pQueue, nullptr);
    EXPECT_NE(CDialoguePlayer::Get(), nullptr);
    // The level's entities belong to the registry, which the session's close empties.
    ASSERT_NE(pQueue->Push(new CTarget(10), new CTarget(20)), nullptr);
    CGameSession::Create(); // the running session is kept, and so is its queue
    EXPECT_EQ(CHitEventQueue::Get(), pQueue);
    // The hit pushed before the second Create is still counted, so the queue was neither replaced
    // nor emptied.
    EXPECT_EQ(pQueue->GetCount(), 1);
    CGameSession::Destroy();
    EXPECT_EQ(CHitEventQueue::Get(), nullptr);
    EXPECT_EQ(CDialoguePlayer::Get(), nullptr);
    ASSERT_NE(CGameSession::Create(), nullptr);
    ASSERT_NE(CHitEventQueue::Get(), nullptr);
    EXPECT_EQ(CHitEventQueue::Get()->GetCount(), 0) << "a new session starts with an empty queue";
    CGameSession::Destroy();
}

// The constructor publishes the queue and the destructor withdraws it, so Get is null again once
// the scope ends.
TEST_F(HitQueueTest, PublishesItselfWhileItExists)
{
    EXPECT_EQ(CHitEventQueue::Get(), nullptr);
    {
        CHitEventQueue queue;
        EXPECT_EQ(CHitEventQueue::Get(), &queue);
    }
    EXPECT_EQ(CHitEventQueue::Get(), nullptr);
}

TEST_F(HitQueueTest, FullQueueRefusesThenSendAllEmptiesAndResets)
{
    CGameSession::Create();
    OwnedByPeer({20});
    CHitEventQueue queue;
    CTarget attacker(10), target(20);
    HitInfo* pFirst = nullptr;
    for (int n = 0; n < kHitQueueCapacity; ++n)
    {
        // Push hands out the queue's own entry, to be filled in place before SendAll.
        HitInfo* pHit = queue.Push(&attacker, &target);
        ASSERT_NE(pHit, nullptr) << n;
        pHit->m_nHitId = n;
        pHit->m_fDamage = 50;
        if (n == 0)
            pFirst = pHit;
    }
    const std::string sLog = CaptureLog([&] {
        // Overflow returns null, so a caller must check the result before filling in the hit.
        EXPECT_EQ(queue.Push(&attacker, &target), nullptr);
        EXPECT_EQ(queue.Push(&attacker, &target), nullptr);
    });
    EXPECT_EQ(queue.GetCount(), kHitQueueCapacity);
    const size_t nFirst = sLog.find("further hits dropped");
    ASSERT_NE(nFirst, std::string::npos); // one line per overflowing frame
    EXPECT_EQ(sLog.find("further hits dropped", nFirst + 1), std::string::npos);

    queue.SendAll();
    const std::vector<SSentEvent> sent = Decode(m_pPeer->Receive());
    ASSERT_EQ(sent.size(), size_t(kHitQueueCapacity)) << "each hit to the target's owner";
    EXPECT_EQ(sent.back().nTarget, 20);
    EXPECT_EQ(sent.back().nEvent, kNetEventHit);
    EXPECT_EQ(sent.back().fStamp, -1.0f) << "not time-stamped";
    ASSERT_EQ(sent.back().payload.size(), kHitInfoPayloadBytes);
    // The last event sent carries the last id pushed, read at the hit id's offset 24.
    EXPECT_EQ(ReadAt<int32_t>(sent.back().payload, 24), kHitQueueCapacity - 1);
    EXPECT_EQ(g_nShotFrames, 1);
    EXPECT_EQ(queue.GetCount(), 0);

    HitInfo* pAgain = queue.Push(&attacker, &target);
    // SendAll makes the storage available again, so a pointer from Push must not be kept past it:
    // the first entry now belongs to a new hit.
    EXPECT_EQ(pAgain, pFirst);
    // The id and the damage of 50 from the previous frame are gone.
    EXPECT_EQ(PackHit(*pAgain), PackHit(HitInfo()));
}

TEST_F(HitQueueTest, UnfilledEntryIsSentWithDefaultsAndMissingTargetIsSkipped)
{
    CGameSession::Create();
    OwnedByPeer({33});
    CHitEventQueue queue;
    CTarget target(33);
    // A hit without a target still takes an entry, and is passed over when the queue is sent. A
    // missing attacker does not stop a hit from being sent.
    ASSERT_NE(queue.Push(nullptr, nullptr), nullptr);
    ASSERT_NE(queue.Push(nullptr, &target), nullptr);
    queue.SendAll();
    const std::vector<SSentEvent> sent = Decode(m_pPeer->Receive());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nTarget, 33);
    EXPECT_EQ(sent[0].payload, PackHit(HitInfo()));
    // One call for the frame, though two hits were queued.
    EXPECT_EQ(g_nShotFrames, 1);

    // An empty frame still sends the queued shots.
    queue.SendAll();
    EXPECT_EQ(g_nShotFrames, 2);
    EXPECT_TRUE(m_pPeer->Receive().empty());
}

// SendHitNow needs no queue: the event reaches the owner without a SendAll. Its result tells
// whether the hit could be sent, and is false for a null target.
TEST_F(HitQueueTest, SingleHitIsSentAtOnceToTheTargetsOwner)
{
    CGameSession::Create();
    OwnedByPeer({45});
    CTarget target(45);
    HitInfo hit;
    hit.m_nHitId = 9;
    EXPECT_FALSE(SendHitNow(nullptr, hit));
    ASSERT_TRUE(SendHitNow(&target, hit));
    const std::vector<SSentEvent> sent = Decode(m_pPeer->Receive());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nTarget, 45);
    EXPECT_EQ(sent[0].nEvent, kNetEventHit);
    EXPECT_EQ(ReadAt<int32_t>(sent[0].payload, 24), 9);
    // A target owned by nobody in the session is not reached.
    CTarget stray(46);
    EXPECT_FALSE(SendHitNow(&stray, hit));
}
