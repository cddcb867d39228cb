// The group membership: an NPC of group 7 reminds the group entity's owner that it exists at once and then
// every one to two seconds (event 305), an NPC of no group never does; its activation announces the id to
// every peer (event 271) and a late peer takes an announced id unless it holds one; a wrong-sized 271 is
// dropped.
#include "game/npc/character/GroupId.h"

#include "game/npc/character/GameEntityCharacter.h"
#include "net/object/ScriptedPeer.h"
#include "net/object/NetworkObject.h"
#include "tests/support/LogCapture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class GroupIdTest : public EntityLayerTest
{
protected:
    static constexpr uint8_t kPeer = 3;
    static constexpr int32_t kNpcId = 500;
    static constexpr int32_t kNpcType = 1000;
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CCharacterMessage::ResetCharacterLists();
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kPeer);
        Active(7, kPeer, 2004); // the group entity, owned by the other peer
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(kNpcType);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kNpcId, kNpcType);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kNpcType, kNpcId), m_pNpc.get());
        m_pPeer->Receive();
    }
    void TearDown() override
    {
        m_pNpc.reset();
        CCharacterMessage::ResetCharacterLists();
        m_pPeer.reset();
        EntityLayerTest::TearDown();
    }
    int32_t GroupId()
    {
        int32_t n = -1;
        m_pNpc->SendGameplayMessage(e_MsgGroupIdGet, &n, 4);
        return n;
    }
    // The frames (from 1) in which the other peer received an event of that number.
    std::vector<int32_t> FramesOf(uint16_t nEvent, int32_t nFrames, std::vector<uint8_t>* pPayload = nullptr)
    {
        std::vector<int32_t> frames;
        for (int32_t f = 1; f <= nFrames; ++f)
        {
            Step();
            for (const SReceivedEntityEvent& e : ReliableEntityEvents(m_pPeer->Receive()))
                if (e.nEvent == nEvent)
                {
                    frames.push_back(f);
                    if (pPayload)
                        *pPayload = e.payload;
                }
        }
        return frames;
    }
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CGameEntity_Character> m_pNpc;
};
} // namespace

TEST_F(GroupIdTest, AMemberRemindsItsGroupAtOnceThenEveryOneToTwoSeconds)
{
    EXPECT_TRUE(FramesOf(kNpcEventGroupMember, 120).empty()) << "no group: nothing is sent";
    int32_t nGroup = 7;
    m_pNpc->SendGameplayMessage(e_MsgGroupIdSet, &nGroup, 4);
    EXPECT_EQ(GroupId(), 7);
    std::vector<uint8_t> payload;
    const std::vector<int32_t> frames = FramesOf(kNpcEventGroupMember, 60 * 7, &payload);
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], 1) << "the first reminder goes out at once";
    for (size_t i = 1; i < frames.size(); ++i)
    {
        EXPECT_GE(frames[i] - frames[i - 1], 60) << i;
        EXPECT_LE(frames[i] - frames[i - 1], 121) << i;
    }
    SGroupMemberEvent member;
    ASSERT_TRUE(member.Read(payload.data(), int32_t(payload.size())));
    EXPECT_EQ(member.nNpcId, kNpcId);
    EXPECT_EQ(member.nEntityType, kNpcType);
    EXPECT_FALSE(member.Read(payload.data(), 5));
}

TEST_F(GroupIdTest, ActivationAnnouncesTheIdAndALatePeerTakesIt)
{
    // Spawned into group 7: its first frame activates it (event 267), which announces the id.
    int32_t nGroup = 7;
    m_pNpc->SendGameplayMessage(e_MsgGroupIdSet, &nGroup, 4);
    std::vector<uint8_t> payload;
    EXPECT_EQ(FramesOf(kNpcEventGroupId, 30, &payload), std::vector<int32_t>{1}) << "event 271 to every peer, once";
    ASSERT_EQ(payload.size(), 4u);
    int32_t nSent = -1;
    std::memcpy(&nSent, payload.data(), 4);
    EXPECT_EQ(nSent, 7);
    int32_t nAnnounced = 0;
    m_pNpc->SendGameplayMessage(e_MsgGroupIdAnnounced, &nAnnounced, 4);
    EXPECT_EQ(nAnnounced, 1);

    // A late peer's copy: it takes the announced id when it holds none, keeps its own otherwise, and
    // drops a wrong-sized event.
    struct
    {
        int32_t nHeld, nAnnounced, nLength, nAfter;
    } const kCases[] = {{-1, 9, 4, 9}, {-2, 9, 4, 9}, {7, 9, 4, 7}, {-1, 9, 3, -1}, {-1, 9, 5, -1}};
    for (const auto& c : kCases)
    {
        CGameComponent_GroupId late;
        late.Reset();
        int32_t nHeld = c.nHeld;
        late.GetGameplay()->HandleMessage(e_MsgGroupIdSet, &nHeld, 4, nullptr);
        uint8_t aEvent[8] = {};
        std::memcpy(aEvent, &c.nAnnounced, 4);
        late.GetGameplay()->ProcessNetworkEvent(kNpcEventGroupId, aEvent, c.nLength);
        EXPECT_EQ(late.GetGroupId(), c.nAfter) << c.nHeld << " / " << c.nLength;
    }
}

// Only the NPC's simulating peer announces its group: an announcement from another peer is dropped with a
// log line and the NPC keeps having no group.
TEST_F(GroupIdTest, AnAnnouncementFromAPeerThatDoesNotSimulateTheNpcIsDropped)
{
    ASSERT_EQ(GroupId(), -1);
    const int32_t nForged = 9;
    Network::CNetworkStream stream(64);
    Network::WritePackedInt(stream, kNpcId);
    const uint16_t nEvent = kNpcEventGroupId;
    stream.Write(&nEvent, 2);
    Network::WritePackedInt(stream, 4);
    const float fNoStamp = -1.0f;
    stream.Write(&fNoStamp, 4);
    stream.Write(&nForged, 4);
    const std::string sLog = testsupport::CaptureLog([&] {
        ASSERT_TRUE(m_pPeer->Send("ReliableEvent", stream.GetBytes()));
        Step(2);
    });
    EXPECT_EQ(GroupId(), -1) << "peer 3 does not speak for this NPC";
    EXPECT_NE(sLog.find("from peer 3, not its owner"), std::string::npos) << sLog;
}
