// Waves of NPC groups from the level's wave spawner: the wave's start time and the spawn interval, the
// NPC counts of a group's entries, the passes per player, night-only entries, the 62-group list, the stop
// event, requests of the wrong length and the automatic waves.
#include "tests/game/camp/CampFixture.h"

#include "game/data/characters/GameLevels.h"
#include "game/camp/services/WaveSpawner.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/data/characters/GameLevels.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/camp/services/CampAttack.h"
#include "game/npc/character/GroupId.h"
#include "game/fx/weather/DayNightCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Spawn points 100 units east of the target; a settable night.
class CTestWaveServices : public IWaveSpawnerServices
{
public:
    // The fixed ring lets the tests follow one value through the spawner: a group stores it as
    // nRing, and PickSpawnPoint later receives it back.
    int32_t ChooseRing(int32_t) override { return 2; }
    // An unknown target returns false and leaves pOut3 and nLastRing as they were. Otherwise the
    // point is the target's position moved by kOffset along x, so the tests can predict it
    // exactly: a target at x = 500 gives x = 600.
    bool PickSpawnPoint(int32_t nTarget, int32_t nRing, float* pOut3) override
    {
        CGameEntity* pTarget = CGameEntityManager::Get()->FindByNetworkId(nTarget);
        if (!pTarget)
            return false;
        SEntityPosition at;
        pTarget->GetPosition(&at);
        pOut3[0] = at.x + kOffset;
        pOut3[1] = at.y;
        pOut3[2] = at.z;
        nLastRing = nRing;
        return true;
    }
    bool IsNight() override { return bNight; }
    bool IsTargetUnderground(int32_t) override { return false; }
    static constexpr float kOffset = 100.0f;
    bool bNight = false;
    // Stays -1 until a point has been picked, so a test that reads 2 here also knows that the
    // spawner asked for a point.
    int32_t nLastRing = -1;
};

// What a spawned NPC was told: where it stands (message 12), its group id (69) and its aggro target (30).
class CPlacedHalf : public CGC_GameplayInterface
{
public:
    // afAt keeps its old contents, because it has a meaning only while bPlaced is true.
    void Reset() override
    {
        bPlaced = false;
        nGroupId = -1;
        nAggroTarget = -1;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The length is checked before copying, so a short payload leaves the fields alone. Twelve
        // bytes are the three floats of a position.
        if (nId == 12 && nLength >= 12)
        {
            std::memcpy(afAt, pPayload, 12);
            bPlaced = true;
        }
        else if (nId == e_MsgGroupIdSet && nLength >= 4)
            std::memcpy(&nGroupId, pPayload, 4);
        else if (nId == CGameComponent_WaveSpawner::kMessageAddAggro && nLength >= 12)
            std::memcpy(&nAggroTarget, pPayload, 4);
    }
    bool bPlaced = false;
    float afAt[3] = {};
    int32_t nGroupId = -1;
    int32_t nAggroTarget = -1;
};

// One spawner entity carries both the wave component and the automatic one, and a second entity is
// the target. Describe must run before Request or Spawned, because both look names up in m_pTable.
class WaveSpawnerTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kSpawnerId = 21000;
    static constexpr int32_t kTargetId = 21001;
    static constexpr int32_t kFirstPlayerId = 21100;
    static constexpr float kTargetX = 500.0f;

    void SetUp() override
    {
        camptest::CampLayerTest::SetUp();
        // The spawner gets a plain pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture goes away.
        SetWaveSpawnerServices(&m_Services);
        m_nProfileLevel = GetGameLevels().m_nProfileLevel;
        m_pSpawner = Active(kSpawnerId, 0, 2009);
        m_pWaves = new CGameComponent_WaveSpawner;
        m_pSpawner->AddComponent(m_pWaves);
        m_pAuto = new CGameComponent_AutoWaves;
        m_pSpawner->AddComponent(m_pAuto);
        // The reset comes after both AddComponent calls, so that both components are on the entity
        // when it happens.
        m_pSpawner->Reset();
        m_pTarget = Active(kTargetId, 0, 2010);
        m_pTarget->position.x = kTargetX;
        m_pTarget->position.z = 200.0f;
        // Uses up id 21100, so the next Players call in a test starts at 21101.
        Players(1);
    }
    void TearDown() override
    {
        SetWaveSpawnerServices(nullptr);
        GetGameLevels().m_nProfileLevel = m_nProfileLevel;
        camptest::CampLayerTest::TearDown();
        // Released after the base teardown, since the table's descriptions list the NPC entities
        // the test worked with.
        m_pTable.reset();
    }
    // The NPC descriptions: 40 walkers and 20 runners, their groups and the waves.
    void Describe(const std::vector<SNpcGroupData>& groups, const std::vector<SNpcWaveData>& waves)
    {
        const std::string path = m_pFolder->File(CNpcDescriptionTable::kFileName);
        ASSERT_TRUE(WriteNpcDescriptions(path.c_str(), {{"walker", 40}, {"runner", 20}}, groups, waves));
        m_pTable = std::make_unique<CNpcDescriptionTable>(path.c_str());
        ASSERT_EQ(m_pTable->GetDescriptionCount(), 2);
        // Each NPC gets its recorder as the last component, which is the position where Spawned
        // looks for it.
        for (int32_t i = 0; i < 2; ++i)
            for (CGameEntity_Character* pNpc : m_pTable->GetDescription(i)->instances)
                pNpc->AddComponent(new CGameComponent(e_ComponentKind_Generic, new CPlacedHalf, nullptr));
    }
    void Players(int32_t nCount)
    {
        // The list is replaced but m_nPlayersMade runs on, so ids are not reused between calls:
        // after SetUp, Players(3) makes 21101, 21102 and 21103.
        m_Players.players.clear();
        for (int32_t i = 0; i < nCount; ++i)
        {
            CTestEntity* pPlayer = Active(kFirstPlayerId + int32_t(m_nPlayersMade++), 0, 0);
            m_Players.players.emplace_back(pPlayer, 0);
        }
    }
    // Goes through the serialised network event rather than a direct call, so the tests also cover
    // the event's reading and its checks.
    void Request(const char* pWave, int32_t nTarget = kTargetId, uint8_t bFlag = 1)
    {
        NetEvent329Info request;
        request.m_nWave = int16_t(m_pTable->FindWaveIndexByName(pWave));
        request.m_nValue = nTarget;
        request.m_bFlag = bFlag;
        std::vector<uint8_t> bytes;
        request.Write(bytes);
        SendHere(kSpawnerId, NetEvent329Info::kId, bytes);
    }
    // The NPCs of the description that stand at a spawn point of the target.
    int32_t Spawned(const char* pNpc) const
    {
        const int32_t nIndex = m_pTable->FindNpcDescriptionIndex(NpcNameId(pNpc));
        int32_t n = 0;
        for (CGameEntity_Character* pNpcEntity : m_pTable->GetDescription(nIndex)->instances)
        {
            const int32_t nLast = pNpcEntity->GetComponentCount() - 1;
            // The cast is unchecked. It holds as long as nothing adds a component to these NPCs
            // after Describe.
            const auto* pPlaced = static_cast<const CPlacedHalf*>(pNpcEntity->GetComponent(nLast)->GetGameplay());
            if (!pPlaced->bPlaced)
                continue;
            EXPECT_FLOAT_EQ(pPlaced->afAt[0], kTargetX + CTestWaveServices::kOffset);
            EXPECT_FLOAT_EQ(pPlaced->afAt[2], 200.0f);
            EXPECT_EQ(pPlaced->nGroupId, CGameComponent_WaveSpawner::kWaveGroupId);
            EXPECT_EQ(pPlaced->nAggroTarget, kTargetId);
            ++n;
        }
        return n;
    }
    int32_t Groups() const { return m_pWaves->Gameplay()->GetGroupCount(); }

    CTestWaveServices m_Services;
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    CTestEntity* m_pSpawner = nullptr;
    CGameComponent_WaveSpawner* m_pWaves = nullptr;
    CGameComponent_AutoWaves* m_pAuto = nullptr;
    CTestEntity* m_pTarget = nullptr;
    // Not set back by SetUp, so ids keep rising even when a test runs SetUp a second time on the
    // same fixture.
    size_t m_nPlayersMade = 0;
    int32_t m_nProfileLevel = 0;
};

TEST_F(WaveSpawnerTest, AGroupStartsAtItsTimeThenSpawnsEveryInterval)
{
    // Equal minimum and maximum take the random draw out: the group always has three walkers.
    Describe({{"GROUP_PAIR", {{"walker", 3, 3, 0}}}}, {{"WAVE_LATE", {{10.0f, "GROUP_PAIR"}}}});
    Request("WAVE_LATE");
    ASSERT_EQ(Groups(), 1);
    EXPECT_EQ(m_pWaves->Gameplay()->GetGroup(0).nRing, 2);
    Step(590); // 9.83 s
    EXPECT_EQ(Spawned("walker"), 0);
    // 590 + 12 = 602 frames at 60 a second, just past the start time of 10 s. The window is short
    // enough that the second walker is not due yet.
    Step(12); // 10.03 s
    EXPECT_EQ(Spawned("walker"), 1);
    Step(8); // 0.133 s later
    EXPECT_EQ(Spawned("walker"), 2);
    Step(8);
    EXPECT_EQ(Spawned("walker"), 3);
    EXPECT_EQ(Groups(), 0) << "the group ends with its last NPC";
    // One more second shows that a finished group leaves nothing behind that would go on spawning.
    Step(60);
    EXPECT_EQ(Spawned("walker"), 3);
    EXPECT_EQ(m_Services.nLastRing, 2);
}

TEST_F(WaveSpawnerTest, EachEntrySpawnsBetweenItsMinimumAndMaximum)
{
    Describe({{"GROUP_MIX", {{"walker", 2, 4, 0}, {"runner", 1, 1, 0}}}}, {{"WAVE_MIX", {{0.0f, "GROUP_MIX"}}}});
    std::vector<int32_t> counts;
    // Ten rounds of at most 4 walkers need 40, exactly as many as the description holds, so the
    // supply cannot cut a round short.
    for (int round = 0; round < 10; ++round)
    {
        const int32_t nBefore = Spawned("walker");
        const int32_t nRunnersBefore = Spawned("runner");
        Request("WAVE_MIX");
        // Two seconds are plenty for the largest round of 4 walkers and 1 runner, and the group
        // has to be gone before the next request.
        Step(120);
        const int32_t nWalkers = Spawned("walker") - nBefore;
        EXPECT_GE(nWalkers, 2);
        EXPECT_LE(nWalkers, 4);
        EXPECT_EQ(Spawned("runner") - nRunnersBefore, 1);
        EXPECT_EQ(Groups(), 0);
        counts.push_back(nWalkers);
    }
    // Fails if all ten rounds gave the same number. With an even draw over 2, 3 and 4 that would
    // happen by chance once in 3^9 = 19683 runs.
    EXPECT_NE(std::count(counts.begin(), counts.end(), counts[0]), int32_t(counts.size())) << "the count is drawn";
}

TEST_F(WaveSpawnerTest, ScaledGroupsRunOncePerPlayerAtMostSixteenTimes)
{
    const struct
    {
        int32_t nPlayers;
        int32_t nSpawned;
    } cases[] = {{1, 1}, {3, 3}, {18, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nPlayers);
        // Rebuilding the fixture gives each case fresh NPCs, so Spawned starts from zero. The
        // pairs stay balanced: the framework's own SetUp comes before the first TearDown here, and
        // its TearDown follows the last SetUp.
        TearDown();
        SetUp();
        // The third value of the wave entry turns on the scaling by players.
        Describe({{"GROUP_ONE", {{"walker", 1, 1, 0}}}}, {{"WAVE_SCALED", {{0.0f, "GROUP_ONE", true}}}});
        Players(c.nPlayers);
        Request("WAVE_SCALED");
        // Five seconds leave room for all 16 passes: at no more than 8 frames per NPC they take
        // about 128 of the 300 frames.
        Step(300);
        EXPECT_EQ(Spawned("walker"), c.nSpawned);
        EXPECT_EQ(Groups(), 0);
    }
}

TEST_F(WaveSpawnerTest, NightOnlyEntriesWaitForTheNight)
{
    // The fourth value of an entry marks it as night-only, so this wave has one entry for any time
    // and one for the night.
    Describe({{"GROUP_ONE", {{"walker", 1, 1, 0}}}},
             {{"WAVE_NIGHT", {{0.0f, "GROUP_ONE", false, false}, {0.0f, "GROUP_ONE", false, true}}}});
    m_Services.bNight = false; // noon
    Request("WAVE_NIGHT");
    EXPECT_EQ(Groups(), 1) << "only the day entry";
    m_Services.bNight = true;
    Request("WAVE_NIGHT");
    // The night request adds both entries to the one still listed from the day: 1 + 2 = 3. The
    // test never steps, so the first group has not run out.
    EXPECT_EQ(Groups(), 3);
}

// The level's own services read the night from the day-and-night clock; a level without that clock has
// no night (night-only entries wait) and nothing breaks.
TEST(WaveSpawnerServices, TheNightIsTheClocksAndALevelWithoutAClockHasNone)
{
    // The clock is a single shared object. The first half of the test needs it absent, which is
    // why the end destroys it again.
    ASSERT_EQ(CDayNightCycle::Get(), nullptr);
    CLevelWaveSpawnerServices base;
    EXPECT_FALSE(base.IsNight());
    CDayNightCycle* pCycle = CDayNightCycle::Create();
    // This loop proves only that both agree. The fixed expectations below pin down which hours
    // count as night.
    for (const int32_t nHHMM : {1200, 2300, 300})
    {
        pCycle->SetStartHourHHMM(nHHMM);
        EXPECT_EQ(base.IsNight(), pCycle->IsNight()) << nHHMM;
    }
    pCycle->SetStartHourHHMM(1200);
    EXPECT_FALSE(base.IsNight()) << "noon";
    pCycle->SetStartHourHHMM(2300);
    EXPECT_TRUE(base.IsNight()) << "eleven at night";
    CDayNightCycle::Destroy();
}

// A start time of 100 s keeps every group waiting, so the counts depend on the requests alone.
TEST_F(WaveSpawnerTest, TheListStopsAtSixtyTwoGroupsAndEmptiesOnStop)
{
    SNpcWaveData big{"WAVE_BIG", {}};
    for (int i = 0; i < 40; ++i)
        big.infos.emplace_back(100.0f, "GROUP_ONE");
    big.infos.emplace_back(100.0f, "GROUP_NONE"); // unknown: dropped
    Describe({{"GROUP_ONE", {{"walker", 1, 1, 0}}}}, {big});
    Request("WAVE_BIG");
    EXPECT_EQ(Groups(), 40);
    Request("WAVE_BIG");
    // The second request would bring 40 + 40 = 80 groups. Just 22 of them fit, and the rest are
    // dropped without disturbing those already listed.
    EXPECT_EQ(Groups(), CGameComponent_WaveSpawner::kMaxGroups);
    // Two bytes for the list itself and 16 per group: 2 + 16 * 62 = 994. An empty list still sends
    // the 2 bytes.
    EXPECT_EQ(m_pWaves->Gameplay()->GetNetworkDataLength(), 2 + 16 * 62);
    EXPECT_LE(m_pWaves->Gameplay()->GetNetworkDataLength(), CGameComponent_WaveSpawner::kNetworkDataBytes);

    // Wrong lengths change nothing; the stop empties the list.
    SendHere(kSpawnerId, CGameComponent_Camp_AttackBuilding::kEventStopWaves, {0});
    SendHere(kSpawnerId, NetEvent329Info::kId, {1, 2, 3});
    EXPECT_EQ(Groups(), CGameComponent_WaveSpawner::kMaxGroups);
    // The stop is obeyed only with an empty payload; the same event with one byte was ignored
    // above.
    SendHere(kSpawnerId, CGameComponent_Camp_AttackBuilding::kEventStopWaves, {});
    EXPECT_EQ(Groups(), 0);
    EXPECT_EQ(m_pWaves->Gameplay()->GetNetworkDataLength(), 2);
}

TEST_F(WaveSpawnerTest, AutomaticWavesAimAtEveryPlayer)
{
    Describe({{"GROUP_ONE", {{"walker", 1, 1, 0}}}}, {{"WAVE_AUTO", {{30.0f, "GROUP_ONE"}}}});
    Players(3);
    Step(60);
    EXPECT_EQ(Groups(), 0) << "off until configured";
    // The first wave is due at 2 s and the one after it 60 s later.
    CGameComponent_AutoWaves::SConfigure configure{m_pTable->FindWaveIndexByName("WAVE_AUTO"), 2.0f, 60.0f, 60.0f};
    m_pSpawner->SendGameplayMessage(CGameComponent_AutoWaves::kMessageConfigure, &configure, int32_t(sizeof(configure)));
    Step(30);
    EXPECT_EQ(Groups(), 0);
    // The 2 s count from before the configuration: 60 + 30 + 40 = 130 frames are 2.17 s, while
    // only 70 frames, 1.17 s, have passed since the message.
    Step(40); // past 2 s of running time
    ASSERT_EQ(Groups(), 3);
    // The ids start at kFirstPlayerId + 1 because SetUp already used the first one. The groups
    // stand in the order of the player list.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_pWaves->Gameplay()->GetGroup(i).nTarget, kFirstPlayerId + 1 + i);
    EXPECT_NEAR(m_pAuto->Gameplay()->GetNextTime(), 62.0f, 0.1f);
    Step(60);
    EXPECT_EQ(Groups(), 3) << "the next in a minute";
}

// SendFromOtherPeer returns true for ignored events as well as obeyed ones, so the group count is
// what shows whether an event had an effect.
TEST_F(WaveSpawnerTest, OnlyAPeerThatMayOrderWavesAddsOrStopsThem)
{
    Describe({{"GROUP_ONE", {{"walker", 1, 1, 0}}}}, {{"WAVE_ONE", {{30.0f, "GROUP_ONE"}}}});
    NetEvent329Info request;
    request.m_nWave = int16_t(m_pTable->FindWaveIndexByName("WAVE_ONE"));
    request.m_nValue = kTargetId;
    const std::vector<uint8_t> wave = Bytes(request);
    // All rights except one bit, so the refusals below can come from that right alone.
    const uint32_t kWithoutChallenges = Network::CNetworkRights::kAllRights & ~(1u << Network::kRightTriggerChallenges);

    // Another peer without the right to trigger challenges and owning no NPC: neither a wave nor a stop.
    Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, kWithoutChallenges);
    ASSERT_TRUE(SendFromOtherPeer(kSpawnerId, NetEvent329Info::kId, wave));
    EXPECT_EQ(Groups(), 0) << "a forged wave request was obeyed";
    // Also puts a group in the list, without which the refused stop would have nothing to leave
    // alone.
    Request("WAVE_ONE");
    ASSERT_EQ(Groups(), 1) << "this peer's own request";
    ASSERT_TRUE(SendFromOtherPeer(kSpawnerId, CGameComponent_Camp_AttackBuilding::kEventStopWaves, {}));
    EXPECT_EQ(Groups(), 1) << "a forged stop called the waves off";

    // The peer simulating an NPC asks for its call's wave; a peer with the right may stop them.
    m_pDispatcher->RegisterOwner(kOtherPeer, 21500, kEntityTypeNpcFirst);
    // Owning an NPC is enough to add a wave although the right is still missing. The group joins
    // the one from this peer's request, making two.
    ASSERT_TRUE(SendFromOtherPeer(kSpawnerId, NetEvent329Info::kId, wave));
    EXPECT_EQ(Groups(), 2);
    Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights);
    ASSERT_TRUE(SendFromOtherPeer(kSpawnerId, CGameComponent_Camp_AttackBuilding::kEventStopWaves, {}));
    EXPECT_EQ(Groups(), 0);
}
} // namespace
