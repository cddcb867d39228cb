// The replicated animation state: what the owner's animation player plays travels as bytes and a remote
// copy's player plays the same rows, weights and speeds (four decimals); a record with no rows is 10
// bytes; a record whose mask disagrees with its length is refused by the receiving component; an
// animation the remote sets lack stops its row.
#include "engine/scene/anim/AnimTestData.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "game/player/presentation/PersoAnimState.h"
#include "game/player/character/PersoComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace AnimTest;

class PersoAnimRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitEngine());
        CreateColladaFileManager();
        SetAnimEngineTime(100.0f);
        const std::string base = ::testing::TempDir() + "perso_anim_state_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_full = base + ".anim";
        m_short = base + "_short.anim";
        // 0 "walk" 1 s, 1 "short" 0.5 s, 2 "tiny" 0.1 s, 3 "long" 2 s; the remote's short set lacks 3.
        ASSERT_TRUE(WriteAnimStoreFile(m_full.c_str(), {MovingAnim({"hip", "spine"}, 11), MovingAnim({"hip"}, 6),
                                                        MovingAnim({"spine"}, 2), MovingAnim({"hip"}, 21)}));
        ASSERT_TRUE(WriteAnimStoreFile(m_short.c_str(), {MovingAnim({"hip", "spine"}, 11), MovingAnim({"hip"}, 6),
                                                         MovingAnim({"spine"}, 2)}));
        m_skeleton = std::make_unique<CSkeleton>(std::vector<std::string>{"hip", "spine"});
        for (CAnimPlayer* p : {&m_owner, &m_remote})
        {
            p->SetOwner(&m_animOwner);
            p->Create(6, 4);
        }
        m_animOwner.m_pSkeleton = &m_skeleton->m_skeleton;
        m_owner.AddAnimationFile(m_full.c_str(), 0);
    }
    void TearDown() override
    {
        DestroyColladaFileManager();
        std::remove(m_full.c_str());
        std::remove(m_short.c_str());
        RestoreEngine();
    }
    // The owner's record through the receiving component's checks, as the entity layer hands it over.
    std::vector<uint8_t> Travel(const SPersoAnimHeader& h)
    {
        uint8_t a[PersoAnimState::kMaxBytes];
        const int32_t n = PersoAnimState::Pack(h, &m_owner, a);
        return std::vector<uint8_t>(a, a + n);
    }

    std::string m_full, m_short;
    std::unique_ptr<CSkeleton> m_skeleton;
    CAnimPlayerOwner m_animOwner;
    CAnimPlayer m_owner, m_remote;
};

TEST_F(PersoAnimRecord, AnEmptyRecordIsTheTenByteHeader)
{
    SPersoAnimHeader h;
    h.nActionState = 20;
    h.nSpeedPercent = 55;
    h.nHeading = -64;
    h.bSprint = 1;
    h.nPrivateChest = 4321;
    const std::vector<uint8_t> bytes = Travel(h);
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(PersoAnimState::RecordLength(bytes.data(), 10), 10);
    const SPersoAnimHeader r = PersoAnimState::ReadHeader(bytes.data());
    EXPECT_EQ(r.nActionState, 20);
    EXPECT_EQ(r.nSpeedPercent, 55);
    EXPECT_EQ(r.nHeading, -64);
    EXPECT_EQ(r.bSprint, 1);
    EXPECT_EQ(r.nPrivateChest, 4321);
}

TEST_F(PersoAnimRecord, TheRemoteCopyPlaysTheOwnersRowsWeightsAndSpeeds)
{
    m_remote.AddAnimationFile(m_full.c_str(), 0);
    m_owner.PlayLoop(0, 1.2345f, 0, 0, 0.8f);
    m_owner.Play(1, -0.5f, 1, 1, 1.0f);
    m_owner.QueueAnimLoop(2, 2.0f, 1, 0, 0.6f);
    m_owner.Play(3, 3.5f, 4, 0, 0.25f); // faster than an int16 of four decimals holds
    m_remote.PlayLoop(2, 1.0f, 2, 0, 1.0f); // a row the owner does not play

    const std::vector<uint8_t> bytes = Travel(SPersoAnimHeader{});
    ASSERT_EQ(bytes.size(), 10u + 4u * 8u) << "rows 0, 1 (with its queue) and 4";
    ASSERT_EQ(PersoAnimState::RecordLength(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    PersoAnimState::Apply(m_remote, bytes.data(), false, false);

    for (int32_t r : {0, 1, 4})
    {
        EXPECT_EQ(m_remote.GetCurrentAnim(r), m_owner.GetCurrentAnim(r)) << r;
        EXPECT_NEAR(m_remote.GetCurrentWeight(r), m_owner.GetCurrentWeight(r), 1.0f / 255.0f) << r;
    }
    EXPECT_NEAR(m_remote.GetSpeed(0), 1.2345f, 1e-4f);
    EXPECT_NEAR(m_remote.GetSpeed(1), -0.5f, 1e-4f);
    EXPECT_NEAR(m_remote.GetSpeed(4), 3.2767f, 1e-4f) << "speeds beyond 3.2767 arrive cut";
    EXPECT_EQ(m_remote.GetNextAnim(1), 2);
    EXPECT_EQ(m_remote.GetCurrentAnim(2), -1) << "a row the owner leaves empty is stopped";

    // Applying the same record again changes nothing that plays.
    const float fTime = m_remote.GetTime(0);
    PersoAnimState::Apply(m_remote, bytes.data(), false, false);
    EXPECT_EQ(m_remote.GetCurrentAnim(0), 0);
    EXPECT_FLOAT_EQ(m_remote.GetTime(0), fTime);
}

TEST_F(PersoAnimRecord, AnAnimationTheRemoteSetsLackStopsItsRow)
{
    m_remote.AddAnimationFile(m_short.c_str(), 0);
    m_owner.PlayLoop(3, 1.0f, 0, 0, 1.0f);
    m_owner.PlayLoop(0, 1.0f, 1, 0, 1.0f);
    m_remote.PlayLoop(1, 1.0f, 0, 0, 1.0f);
    const std::vector<uint8_t> bytes = Travel(SPersoAnimHeader{});
    PersoAnimState::Apply(m_remote, bytes.data(), false, false);
    EXPECT_EQ(m_remote.GetCurrentAnim(0), -1) << "stopped, not something else played";
    EXPECT_EQ(m_remote.GetCurrentAnim(1), 0);
}

TEST_F(PersoAnimRecord, ARecordWhoseMaskDisagreesWithItsLengthIsRefused)
{
    m_owner.PlayLoop(0, 1.0f, 0, 0, 1.0f);
    m_owner.QueueAnim(1, 1.0f, 0, 0, 1.0f);
    std::vector<uint8_t> bytes = Travel(SPersoAnimHeader{});
    ASSERT_EQ(bytes.size(), 26u);
    const auto Mask = [&](uint16_t n) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(&b[2], &n, 2);
        return b;
    };
    const struct
    {
        std::vector<uint8_t> record;
        int32_t nAvailable;
        int32_t nLength;
    } cases[] = {
        {bytes, 26, 26},
        {bytes, 25, -1},                     // truncated
        {Mask(1u << 12), 26, -1},            // a queue without its row
        {Mask(1u << 6), 26, -1},             // a row beyond the six that travel
        {Mask(0x8000), 26, -1},              // a bit no owner sets
        {Mask(1u), 26, 18},                  // one row only: fewer bytes taken
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersoAnimState::RecordLength(c.record.data(), c.nAvailable), c.nLength);

    // The receiving component refuses the bad mask with a log line and takes the good record whole.
    CPersoComponent_NetworkObject component(nullptr);
    CPersoComponent_NetworkObject::CDrawClass& draw = *component.Draw();
    EXPECT_LT(draw.ReceiveTimedState(Mask(1u << 12).data(), int32_t(Mask(1u << 12).size()), 0.0f), 0);
    EXPECT_EQ(draw.ReceiveTimedState(bytes.data(), int32_t(bytes.size()), 0.0f), 26);
    EXPECT_EQ(draw.ReadState(bytes.data(), int32_t(bytes.size())), 26);
    EXPECT_EQ(draw.GetLength(), 26);
    EXPECT_EQ(std::memcmp(draw.GetRecord(), bytes.data(), 26), 0);
    EXPECT_EQ(component.Draw()->GetNetworkDataLength(), component.Gameplay()->GetNetworkDataLength())
        << "both halves declare the header";
}
} // namespace
