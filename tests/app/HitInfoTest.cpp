// The hit record's wire form, the event-329 record and the per-frame hit queue.
#include "AppTestSupport.h"
#include "app/HitInfo.h"
#include "app/HitQueue.h"
#include "game/camp/BulletNetworkManager.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ZorvFile.h"
#include "game/entities/GameEntity.h"
#include "game/entities/GameSession.h"
#include "app/HitHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Runs the code with the program log open on "Log.txt" of a fresh folder; returns what it wrote.
template <typename F>
std::string CaptureLog(F&& run)
{
    static CZorvFile s_logFile; // the log keeps a pointer to its file object
    apptest::CTempRunFolder folder; // restores the working folder when it goes
    // The log is opened by a relative name, so the working folder must change before OpenLog.
    std::filesystem::current_path(folder.Path());
    SetDatedLogging(false);
    OpenLog(&s_logFile);
    run();
    // Closed before reading, so that the file holds everything the run wrote.
    CloseLog();
    SetDatedLogging(true);
    // The text is read before the locals are destroyed, so the folder still exists at this point.
    return apptest::ReadFileText(folder.File("Log.txt"));
}

template <typename T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t nOffset)
{
    // Copied byte by byte because wire offsets such as 73 and 77 are not aligned for a four-byte
    // read.
    T value;
    std::memcpy(&value, bytes.data() + nOffset, sizeof(T));
    return value;
}

// Packs into a buffer of exactly the payload size. The tests also use these bytes to compare two
// whole records. The check inside is an EXPECT because ASSERT needs a function that returns void.
std::vector<uint8_t> PackHit(const HitInfo& hit)
{
    std::vector<uint8_t> bytes(kHitInfoPayloadBytes);
    EXPECT_EQ(hit.Pack(bytes.data(), kHitInfoPayloadBytes), int32_t(kHitInfoPayloadBytes));
    return bytes;
}

// Gives the fields values that differ from a fresh record's, so a field lost in packing or
// unpacking shows up. The fractions are exact in binary, which lets the tests compare floats with
// EXPECT_EQ.
HitInfo MakeFilledHit()
{
    HitInfo hit;
    hit.m_nAttackerId = 0x01020304;
    hit.m_fDamage = 12.5f;
    hit.m_nHitKind = e_HitKind_ExplosiveBullet;
    // The four flags get the values 1 to 4, so two flags swapped on the wire would be noticed.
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

TEST(HitInfo, FreshRecordPacksToTheDefaultPayload)
{
    const HitInfo hit;
    // The 17 fields take 81 bytes: four floats (16), three ids (12), the point (12), the rotation
    // (16), the impulse (12), four flags (4), the hit kind (1), the damage (4) and the attacker id
    // (4).
    EXPECT_EQ(hit.m_PackList.GetFieldCount(), 17);
    EXPECT_EQ(hit.m_PackList.GetPackedSize(), kHitInfoPayloadBytes);
    const std::vector<uint8_t> b = PackHit(hit);
    for (size_t n : {0u, 4u, 8u, 12u})
        EXPECT_EQ(ReadAt<float>(b, n), 1.0f) << n;
    for (size_t n : {16u, 20u, 24u})
        EXPECT_EQ(ReadAt<int32_t>(b, n), -1) << n;
    for (size_t n = 28; n < 56; n += 4) // impact point and the rotation's x, y, z are 0, w is 1
        EXPECT_EQ(ReadAt<float>(b, n), n == 52 ? 1.0f : 0.0f) << n;
    // Twelve bytes of impulse at 56 to 67, then the four flag bytes at 68 to 71.
    for (size_t n = 56; n < 72; ++n)
        EXPECT_EQ(b[n], 0) << n;
    // The hit kind is a single byte, which puts the damage at 73 and the attacker id at 77.
    EXPECT_EQ(b[72], 255);
    EXPECT_EQ(ReadAt<float>(b, 73), 0.0f);
    EXPECT_EQ(ReadAt<int32_t>(b, 77), -1);
}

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
    // The flags lie in the reverse of the order in which MakeFilledHit sets them, hence 4, 3, 2,
    // 1.
    EXPECT_EQ(b[68], 4);
    EXPECT_EQ(b[69], 3);
    EXPECT_EQ(b[70], 2);
    EXPECT_EQ(b[71], 1);
    EXPECT_EQ(b[72], 44);
    EXPECT_EQ(ReadAt<float>(b, 73), 12.5f);
    EXPECT_EQ(ReadAt<int32_t>(b, 77), 0x01020304);

    HitInfo received;
    ASSERT_TRUE(received.Unpack(b.data(), uint32_t(b.size())));
    // Packing the received record again must give the same bytes, which covers the fields not read
    // one by one above.
    EXPECT_EQ(PackHit(received), b);

    // A copy has its own list: packing it reads its fields, not the original's.
    HitInfo copy(hit);
    copy.m_nHitId = 5;
    EXPECT_EQ(ReadAt<int32_t>(PackHit(copy), 24), 5);
    EXPECT_EQ(ReadAt<int32_t>(PackHit(hit), 24), 77);
}

TEST(HitInfo, PayloadsOfAnyOtherLengthAreRefusedAndChangeNothing)
{
    const std::vector<uint8_t> good = PackHit(MakeFilledHit());
    // The lengths include 80 and 82, one byte to either side of the accepted 81.
    for (uint32_t nBytes : {0u, 1u, 80u, 82u, 200u})
    {
        std::vector<uint8_t> forged(nBytes, 0xAB);
        // The longer payloads begin with a complete valid record, so their length is the only
        // reason to refuse them.
        if (nBytes >= 81)
            std::memcpy(forged.data(), good.data(), 81);
        HitInfo hit;
        EXPECT_FALSE(hit.Unpack(forged.data(), nBytes)) << nBytes;
        // A refused payload must leave the record at its defaults, with no field partly filled.
        EXPECT_EQ(PackHit(hit), PackHit(HitInfo())) << nBytes;
    }
    HitInfo hit;
    EXPECT_FALSE(hit.Unpack(nullptr, 81));
    const std::string sLog = CaptureLog([&] { EXPECT_FALSE(hit.Unpack(good.data(), 80)); });
    EXPECT_NE(sLog.find("Network Event Unpack: error reading data."), std::string::npos);
    std::vector<uint8_t> small(80);
    EXPECT_EQ(hit.Pack(small.data(), 80), -1);
}

TEST(NetEvent329Info, PacksToSevenBytesFlagValueWave)
{
    NetEvent329Info info;
    std::vector<uint8_t> b(kNetEvent329PayloadBytes);
    ASSERT_EQ(info.Pack(b.data(), uint32_t(b.size())), 7);
    // One byte of flag, four of value and two of wave make the seven; a fresh record has 1, -1 and
    // 0.
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(ReadAt<int32_t>(b, 1), -1);
    EXPECT_EQ(ReadAt<int16_t>(b, 5), 0);

    info.m_nWave = 3;
    info.m_nValue = 99;
    // Zero differs from the default of 1, so the round trip below shows that the flag was really
    // read.
    info.m_bFlag = 0;
    ASSERT_EQ(info.Pack(b.data(), uint32_t(b.size())), 7);
    NetEvent329Info received;
    ASSERT_TRUE(received.Unpack(b.data(), 7));
    EXPECT_EQ(received.m_nWave, 3);
    EXPECT_EQ(received.m_nValue, 99);
    EXPECT_EQ(received.m_bFlag, 0);
    EXPECT_FALSE(received.Unpack(b.data(), 6));
}

class HitQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGameSession::Destroy(); // a session left by another test takes its queue with it
        // The send record and the send count outlive a single test, and the tests expect exact
        // totals, so both start from zero.
        ResetEntityEventSendRecord();
        CBulletNetworkManager::ResetSendCount();
    }
};

TEST_F(HitQueueTest, EachGameSessionHasItsOwnQueueAndDialoguePlayer)
{
    // Installing the services makes no queue yet; the queue and the dialogue player appear with
    // the session and go with it.
    InstallSessionHitServices();
    ASSERT_EQ(CHitEventQueue::Get(), nullptr);
    ASSERT_NE(CGameSession::Create(), nullptr);
    CHitEventQueue* pQueue = CHitEventQueue::Get();
    ASSERT_NE(pQueue, nullptr);
    EXPECT_NE(CDialoguePlayer::Get(), nullptr);
    CGameEntity attacker(1, 10), target(2, 20);
    ASSERT_NE(pQueue->Push(&attacker, &target), nullptr);
    CGameSession::Create(); // the running session is kept, and so is its queue
    EXPECT_EQ(CHitEventQueue::Get(), pQueue);
    EXPECT_EQ(pQueue->GetCount(), 1);
    CGameSession::Destroy();
    EXPECT_EQ(CHitEventQueue::Get(), nullptr);
    EXPECT_EQ(CDialoguePlayer::Get(), nullptr);
    ASSERT_NE(CGameSession::Create(), nullptr);
    ASSERT_NE(CHitEventQueue::Get(), nullptr);
    EXPECT_EQ(CHitEventQueue::Get()->GetCount(), 0) << "a new session starts with an empty queue";
    // Leaves no session, and so no published queue, for the next test.
    CGameSession::Destroy();
}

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
    CHitEventQueue queue;
    CGameEntity attacker(1, 10), target(2, 20);
    HitInfo* pFirst = nullptr;
    for (int n = 0; n < kHitQueueCapacity; ++n)
    {
        HitInfo* pHit = queue.Push(&attacker, &target);
        ASSERT_NE(pHit, nullptr) << n;
        // The loop index becomes the hit id, so the last payload sent can be recognised below.
        pHit->m_nHitId = n;
        pHit->m_fDamage = 50;
        if (n == 0)
            pFirst = pHit;
    }
    // Two refused pushes in the same frame must write a single log line between them.
    const std::string sLog = CaptureLog([&] {
        EXPECT_EQ(queue.Push(&attacker, &target), nullptr);
        EXPECT_EQ(queue.Push(&attacker, &target), nullptr);
    });
    EXPECT_EQ(queue.GetCount(), kHitQueueCapacity);
    const size_t nFirst = sLog.find("further hits dropped");
    ASSERT_NE(nFirst, std::string::npos); // one line per overflowing frame
    EXPECT_EQ(sLog.find("further hits dropped", nFirst + 1), std::string::npos);

    queue.SendAll();
    const SEntityEventSendRecord& sent = GetEntityEventSendRecord();
    EXPECT_EQ(sent.m_nSends, kHitQueueCapacity);
    // 20 is the second constructor argument of the target; the attacker's 10 would mean the hit
    // went to the wrong entity.
    EXPECT_EQ(sent.m_nLastNetworkId, 20);
    EXPECT_EQ(sent.m_nLastEventId, kNetEventHit);
    EXPECT_TRUE(sent.m_bLastToOwnerOnly);
    EXPECT_FALSE(sent.m_bLastTimeStamp);
    ASSERT_EQ(sent.m_LastPayload.size(), kHitInfoPayloadBytes);
    // Offset 24 holds the hit id, so the hit pushed last was also sent last.
    EXPECT_EQ(ReadAt<int32_t>(sent.m_LastPayload, 24), kHitQueueCapacity - 1);
    // The queued shots are sent once per SendAll, not once per hit.
    EXPECT_EQ(CBulletNetworkManager::GetSendCount(), 1);
    EXPECT_EQ(queue.GetCount(), 0);

    HitInfo* pAgain = queue.Push(&attacker, &target);
    // The first entry's storage is used again. It held a damage of 50, so the next check shows
    // that Push hands it out reset to the defaults.
    EXPECT_EQ(pAgain, pFirst);
    EXPECT_EQ(PackHit(*pAgain), PackHit(HitInfo()));
}

TEST_F(HitQueueTest, UnfilledEntryIsSentWithDefaultsAndMissingTargetIsSkipped)
{
    CHitEventQueue queue;
    CGameEntity target(2, 33);
    // A hit without a target is accepted by Push and dropped in SendAll, so two pushes give one
    // send. A missing attacker does not stop a hit.
    ASSERT_NE(queue.Push(nullptr, nullptr), nullptr);
    ASSERT_NE(queue.Push(nullptr, &target), nullptr);
    queue.SendAll();
    const SEntityEventSendRecord& sent = GetEntityEventSendRecord();
    EXPECT_EQ(sent.m_nSends, 1);
    EXPECT_EQ(sent.m_nLastNetworkId, 33);
    EXPECT_EQ(sent.m_LastPayload, PackHit(HitInfo()));
    EXPECT_EQ(CBulletNetworkManager::GetSendCount(), 1);

    // An empty frame still sends the queued shots.
    queue.SendAll();
    EXPECT_EQ(CBulletNetworkManager::GetSendCount(), 2);
    // The emptied queue sends no hit again, so the entity count stays at 1 while the shots' count
    // rises.
    EXPECT_EQ(GetEntityEventSendRecord().m_nSends, 1);
}

TEST_F(HitQueueTest, SingleHitIsSentAtOnceToTheTargetsOwner)
{
    CGameEntity target(2, 45);
    HitInfo hit;
    hit.m_nHitId = 9;
    // A null target returns false and sends nothing, which is why the total below is 1.
    EXPECT_FALSE(SendHitNow(nullptr, hit));
    ASSERT_TRUE(SendHitNow(&target, hit));
    const SEntityEventSendRecord& sent = GetEntityEventSendRecord();
    EXPECT_EQ(sent.m_nSends, 1);
    EXPECT_EQ(sent.m_nLastNetworkId, 45);
    EXPECT_EQ(sent.m_nLastEventId, kNetEventHit);
    EXPECT_TRUE(sent.m_bLastToOwnerOnly);
    EXPECT_EQ(ReadAt<int32_t>(sent.m_LastPayload, 24), 9);
}
