// The container's alarm: armed by message 84, set off once by a hit or a completed search where the
// container is simulated: a wave against the nearest player, aggro for the NPCs within 1000 units and the
// alarm bone's light switched off (message 141, sent again by every later trigger); it rings 10 s, or the
// wave's length + 10 s; an alarm whose search object has no loop sound calls nothing.
#include "game/camp/containers/Alarm.h"

#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/HitInfo.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/object/ScriptedPeer.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// A bare character standing on the x axis at the distance given, with just enough overridden to be
// found by the alarm's search for NPCs.
class CAlarmWitness : public CCharacterMessage
{
public:
    CAlarmWitness(int32_t nId, float x)
    {
        m_vPosition = {x, 0.0f, 0.0f};
        SetEntityType(1000);
        SetNetworkId(nId);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

// The fixture puts an alarm and a logging light component on one entity, and gives the wave
// spawner and two NPCs to a scripted peer. Tests drive the alarm with Arm and Hit, then look at
// both outputs: Received reads the events that went out to the peer, LightOffs counts the messages
// that stayed on the entity.
class AlarmTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kAlarmId = 700;
    static constexpr int32_t kSpawnerId = 701;
    static constexpr uint8_t kPeer = 2;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kPeer);
        SWorldDescriptionData world;
        // The order matters: the record at index 0, ID_CAR, is given its sounds below, while
        // ID_SILENT_CAR keeps no loop sound and serves as the alarm that calls nothing.
        world.searchObjects = {SWorldObjectData("ID_CAR"), SWorldObjectData("ID_SILENT_CAR")};
        const std::string path = m_Folder.File("WDM2_Alarm.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        // The database hands out const records, so the cast lets the test fill in the alarm's
        // sounds and light bone after loading.
        SAlarmAttachment& alarm = const_cast<SSearchObjectRecord*>(m_pData->GetSearchObject(0))->alarm;
        alarm.nLoopSound = 40, alarm.nEndSound = 41, alarm.nLightBoneId = 1234u;
        const std::string table = m_Folder.File(CNpcDescriptionTable::kFileName);
        // The wave has entries at 5 and 30 seconds, and its length is the later time, 30, not the
        // sum of 35.
        ASSERT_TRUE(WriteNpcDescriptions(table.c_str(), {{"walker", 1}}, {{"GROUP", {}}},
                                         {{"WAVE_CAR", {SNpcWaveInfoData(5.0f, "GROUP"), SNpcWaveInfoData(30.0f, "GROUP")}}}));
        m_pTable = std::make_unique<CNpcDescriptionTable>(table.c_str());
        m_pSpawner = std::make_unique<CGameEntity_WaveSpawner>();
        m_pPool->AddEntity(m_pSpawner.get());
        m_pPool->SetLoadTimeIds(0);
        // The peer owns the spawner, so the wave call leaves as a network event that Received can
        // see instead of being handled here.
        m_pDispatcher->RegisterOwner(kPeer, kSpawnerId, kEntityTypeWaveSpawner);
        // Looking up the id must bind it to the spawner already in the pool; a newly created
        // entity would leave m_pSpawner without the network id.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeWaveSpawner, kSpawnerId), m_pSpawner.get());
        m_pAlarm = Active(kAlarmId, 0, 2001);
        m_pAlarm->AddComponent(new CGameComponent_Alarm);
        m_pLight = new CTestComponent(43, 0);
        m_pAlarm->AddComponent(m_pLight);
        // Two players: the nearer one is the wave's target.
        m_Players.players = {{Active(800, 0, 0), 0}, {Active(801, 0, 0), 0}};
        // The players stand 3000 and 500 units from the origin, so the second in the list is the
        // nearer one.
        static_cast<CTestEntity*>(m_Players.players[0].first)->position = {3000.0f, 0.0f, 0.0f};
        static_cast<CTestEntity*>(m_Players.players[1].first)->position = {-500.0f, 0.0f, 0.0f};
        // The two NPCs stand one unit either side of the 1000 unit limit.
        for (auto [nId, x] : {std::pair{900, 999.0f}, std::pair{901, 1001.0f}})
        {
            m_Witnesses.push_back(std::make_unique<CAlarmWitness>(nId, x));
            m_Witnesses.back()->AddToLivingList();
            m_pDispatcher->RegisterOwner(kPeer, nId, 1000);
        }
        // The swap follows both additions, so that the list read during the test already holds the
        // two NPCs.
        CCharacterMessage::SwapFrameLists();
        // Takes away whatever the setup sent, so a test's first Received holds only the events of
        // its own actions.
        m_pPeer->Receive();
    }
    void TearDown() override
    {
        m_Players.players.clear();
        m_Witnesses.clear();
        // The lists are reset, swapped and so left without the witnesses destroyed just above; the
        // next test starts with neither of them listed.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_pSpawner.reset();
        m_pTable.reset();
        m_pPeer.reset();
        m_pData.reset();
        EntityLayerTest::TearDown();
    }
    void Arm(const char* pObject, const char* pWave)
    {
        // The arming payload is two 32-bit values, 8 bytes: the hash of the search object's name,
        // then the wave's id, not its index in the table. Without a wave name the second value is
        // -1.
        int32_t a[2] = {int32_t(HashStringId(pObject)), pWave ? m_pTable->GetWave(m_pTable->FindWaveIndexByName(pWave))->nId : -1};
        m_pAlarm->SendGameplayMessage(CGameComponent_Alarm::kMessageArm, a, int32_t(sizeof(a)));
    }
    // Sends a default hit in its packed form, the way a hit arrives over the network.
    void Hit()
    {
        HitInfo hit;
        uint8_t aBytes[HitInfo::kBytes];
        hit.Pack(aBytes, sizeof(aBytes));
        m_pAlarm->ProcessNetworkEvent(CGameComponent_Alarm::kEventHit, aBytes, HitInfo::kBytes);
    }
    // The events the peer received: (event, target).
    std::vector<std::pair<uint16_t, int32_t>> Received()
    {
        std::vector<std::pair<uint16_t, int32_t>> events;
        // Receive empties the peer's queue, so each call returns only what came since the one
        // before. That is how a test can show that a second hit sent nothing.
        for (const Network::SChannelMessage& m : m_pPeer->Receive())
        {
            Network::CNetworkStream stream(uint32_t(m.Bytes.size()));
            stream.SetBytes(m.Bytes);
            int32_t nTarget = 0;
            uint16_t nEvent = 0;
            // The target comes first in the stream as a packed integer, then the 16-bit event; the
            // pair stores them the other way round. A message too short for both is skipped.
            if (Network::ReadPackedInt(stream, &nTarget) && Network::ReadValue(stream, nEvent))
                events.emplace_back(nEvent, nTarget);
        }
        return events;
    }
    int32_t LightOffs() const
    {
        // The log is not cleared between calls, so the count runs over the whole test: 1 after the
        // first hit, 2 after the second.
        const auto& m = m_pLight->Draw()->log.messages;
        return int32_t(std::count(m.begin(), m.end(), CGameComponent_Alarm::kMessageLightOff));
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CGameEntity_WaveSpawner> m_pSpawner;
    std::vector<std::unique_ptr<CAlarmWitness>> m_Witnesses;
    CTestEntity* m_pAlarm = nullptr;
    CTestComponent* m_pLight = nullptr;
};

TEST_F(AlarmTest, AHitCallsTheWaveOnTheNearestPlayerAndAlertsTheNpcsWithin1000Units)
{
    Arm("ID_CAR", "WAVE_CAR");
    Hit();
    const auto events = Received();
    const auto Has = [&](uint16_t nEvent, int32_t nTarget) {
        return std::find(events.begin(), events.end(), std::pair{nEvent, nTarget}) != events.end();
    };
    EXPECT_TRUE(Has(NetEvent329Info::kId, kSpawnerId));
    EXPECT_TRUE(Has(kNpcEventAggro, 900));
    EXPECT_FALSE(Has(kNpcEventAggro, 901)) << "1001 units away";
    EXPECT_EQ(CGameComponent_Alarm::Of(m_pAlarm)->GetState().bTriggered, 1);
    EXPECT_EQ(LightOffs(), 1);

    // A second hit only switches the light off again.
    Hit();
    // The alarm is already triggered, so neither the wave nor the aggro is sent again, though the
    // light message is.
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(LightOffs(), 2);
}

TEST_F(AlarmTest, ItRingsTenSecondsOrTheWavesLengthAndTen)
{
    // The wave's last entry is at 30 seconds, so it rings 30 + 10 = 40; the id -1 stands for no
    // wave and leaves the 10 alone.
    EXPECT_FLOAT_EQ(CGameComponent_Alarm::RingSeconds(m_pTable->GetWave(0)->nId), 40.0f);
    EXPECT_FLOAT_EQ(CGameComponent_Alarm::RingSeconds(-1), 10.0f);
    Arm("ID_CAR", nullptr);
    // Set off by the trigger message, which carries no payload, instead of by a hit.
    m_pAlarm->SendGameplayMessage(CGameComponent_Alarm::kMessageTrigger, nullptr, 0);
    Step();
    EXPECT_EQ(CGameComponent_Alarm::Of(m_pAlarm)->GetRing(), CGameComponent_Alarm::e_RingRinging);
}

TEST_F(AlarmTest, AnAlarmWithoutLoopSoundOrArmingCallsNothing)
{
    // Four bytes are half of the arming payload. The alarm logs the size and stays unarmed, so the
    // hit that follows does not even reach the light.
    const std::string log = testsupport::CaptureLog([&] {
        int32_t n = 5;
        m_pAlarm->SendGameplayMessage(CGameComponent_Alarm::kMessageArm, &n, 4);
    });
    EXPECT_NE(log.find("arming of 4 bytes"), std::string::npos);
    Hit();
    EXPECT_EQ(LightOffs(), 0) << "unarmed: nothing at all";
    // This arming is complete and names a wave, so the missing loop sound alone keeps the alarm
    // from triggering.
    Arm("ID_SILENT_CAR", "WAVE_CAR");
    Hit();
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(CGameComponent_Alarm::Of(m_pAlarm)->GetState().bTriggered, 0);
    EXPECT_EQ(LightOffs(), 1) << "the light still goes off";
    // A step gives the ring its chance to start; it stays waiting because the hit did not trigger
    // the alarm.
    Step();
    EXPECT_EQ(CGameComponent_Alarm::Of(m_pAlarm)->GetRing(), CGameComponent_Alarm::e_RingWaiting);
}
} // namespace
