// Building traps: who sets a trap off (NPCs, not players nor non-combatants), one hit per contact, the
// single trap's wait between strokes, the push of a stroke that did not move, a trap without life, and the
// state changes every peer makes from the three events.
#include "game/levels/objects/defences/BuildingTrap.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/anim/AnimTestData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/entity/NoiseEvent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/levels/level/CharacterMessage.h"
#include "engine/foundation/math/Random.h"
#include "net/object/ScriptedPeer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kTrapId = 500;
constexpr float kStrokeLength = 0.5f;  // animation 1
constexpr float kLoopLength = 1.0f;    // animation 2
constexpr float kStopLength = 0.3f;    // animation 3
constexpr float kBetweenStrokes = 2.0f;

// The building's own part: its info, its life and its engine instance.
struct SBuildingSide
{
    SBuildingInfo info;
    float fLife = 100.0f;
    CMorvaInstance* pInstance = nullptr;
};

class CBuildingGameplay : public CGC_GameplayInterface
{
public:
    explicit CBuildingGameplay(SBuildingSide& side) : m_Side(side) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        if (nId == e_MsgBuildingInfo)
            std::memcpy(pPayload, &m_Side.info, sizeof(SBuildingInfo));
        else if (nId == e_MsgBuildingLife)
            std::memcpy(pPayload, &m_Side.fLife, 4);
    }
    SBuildingSide& m_Side;
};

class CBuildingDraw : public CGC_DrawInterface
{
public:
    explicit CBuildingDraw(SBuildingSide& side) : m_Side(side) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        if (nId == e_MsgTrapEngineInstance)
            static_cast<STrapInstanceQuery*>(pPayload)->pInstance = m_Side.pInstance;
    }
    SBuildingSide& m_Side;
};

class CBuildingPart : public CGameComponent
{
public:
    explicit CBuildingPart(SBuildingSide& side)
        : CGameComponent(e_ComponentKind_Generic, new CBuildingGameplay(side), new CBuildingDraw(side))
    {
    }
};

class CTrapEntity : public CGameEntity
{
public:
    CTrapEntity() { SetEntityType(kEntityTypeCampTrap); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition(); }
    bool IsNetworkSynchronised() override { return true; }
};

class CTestCharacter : public CCharacterMessage
{
public:
    CTestCharacter(int32_t nType, int32_t nId, float x)
    {
        AsEntity()->SetEntityType(nType);
        AsEntity()->SetNetworkId(nId);
        m_vPosition = {x, 0, 0};
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { std::memcpy(pOut, aDirection, sizeof(aDirection)); }
    void SetDirection(const float* p) override { std::memcpy(aDirection, p, sizeof(aDirection)); }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    void MoveTo(float x) { m_vPosition.x = x; }
    float aDirection[3] = {0, 0, 1};
};

class BuildingTrapTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        ASSERT_TRUE(AnimTest::InitEngine());
        CreateColladaFileManager();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_pQueue = std::make_unique<CHitEventQueue>();

        m_animPath = m_folder.File("trap.anim");
        // 0 rest, 1 start or stroke (0.5 s), 2 working loop (1 s), 3 stop (0.3 s); 10 keys a second.
        ASSERT_TRUE(WriteAnimStoreFile(m_animPath.c_str(),
                                       {AnimTest::MovingAnim({"hip"}, 11), AnimTest::MovingAnim({"hip"}, 6),
                                        AnimTest::MovingAnim({"hip"}, 11), AnimTest::MovingAnim({"hip"}, 4)}));
        m_pInstance = std::make_unique<CMorvaInstance>();
        CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer();
        ASSERT_NE(pPlayer, nullptr);
        pPlayer->Create(1, 4);
        pPlayer->AddAnimationFile(m_animPath.c_str(), 0);
        ASSERT_FLOAT_EQ(pPlayer->GetAnimLength(1), kStrokeLength);
        m_Side.pInstance = m_pInstance.get();
    }
    void TearDown() override
    {
        m_characters.clear();
        m_pTrap.reset();
        m_pQueue.reset();
        m_pInstance.reset();
        DestroyColladaFileManager();
        AnimTest::RestoreEngine();
        m_pData.reset();
        CDataChecksum::Reset();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        EntityLayerTest::TearDown();
    }

    // A trap of the kind with a detection box of half size 100 about the origin and one hit sphere of
    // radius 20 at (0, 50, 0); the trap's level damages 30 and wears the building by the given amount.
    void MakeTrap(bool bLoop, float fWear = 0.0f, float fAttract = 100.0f)
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        SBuildingData trap("ID_TRAP", "/coll.cmh", {"/trap.cmh"});
        trap.trapLevels = {{1, 1}};
        trap.bLoopTrap = bLoop;
        trap.trapValues.fDamage = 30.0f;
        trap.trapValues.fStoppingPower = 2.0f;
        trap.trapValues.fPenetrationPower = 3.0f;
        trap.trapValues.fDurabilityLostPerHit = fWear;
        trap.trapValues.fSingleTimeBetweenActivations = kBetweenStrokes;
        trap.trapValues.fSingleAttractSuccessPercent = fAttract;
        world.defenses.push_back(trap);
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));

        m_Side.info.nBuildingId = int32_t(HashStringId("ID_TRAP"));
        m_Side.info.nLevel = 1;
        m_pTrap = std::make_unique<CTrapEntity>();
        m_pTrap->AddComponent(new CBuildingPart(m_Side));
        m_pComponent = new CGameComponent_BuildingTrap();
        m_pTrap->AddComponent(m_pComponent);
        m_pPool->AddEntity(m_pTrap.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kTrapId, kEntityTypeCampTrap);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeCampTrap, kTrapId), m_pTrap.get());

        const float aBox[12] = {100, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0};
        CGameComponent_BuildingTrap::SHitSphere sphere;
        sphere.aLocalCentre[1] = 50.0f;
        sphere.fRadius = 20.0f;
        Gameplay()->SetShape(aBox, &sphere, 1);
    }
    CGameComponent_BuildingTrap::CGameplayClass* Gameplay() const { return m_pComponent->Gameplay(); }
    int32_t State() const { return Gameplay()->GetState(); }

    // A listed character: entity type 0 for a player, 1000 and up for NPCs.
    CTestCharacter* Character(int32_t nType, int32_t nId, float x)
    {
        m_characters.push_back(std::make_unique<CTestCharacter>(nType, nId, x));
        return m_characters.back().get();
    }
    // One frame: the characters listed again, the entities updated, the frame's hits counted and sent.
    int32_t Frame()
    {
        for (auto& p : m_characters)
            p->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        Step();
        const int32_t nHits = m_pQueue->GetCount();
        m_Hits.clear();
        for (int32_t i = 0; i < nHits; ++i)
            m_Hits.push_back(*m_pQueue->GetEntry(i));
        m_pQueue->SendAll();
        return nHits;
    }
    void RunFor(float fSeconds)
    {
        for (float t = 0.0f; t < fSeconds; t += GetGameFrameTime())
            Frame();
    }
    // A stroke's noise (animation event 11) with NPCs of another peer standing about: in the box at 0 and
    // 50, a non-combatant in it at 20, one outside at 300, and a player in it at 10; the ids of the
    // characters the noise reached, in the order it reached them. A seed other than 0 restarts the random
    // sequence just before the stroke (and the sequence is put back to its unseeded state afterwards).
    std::vector<int32_t> StrokeNoiseHeardBy(unsigned nSeed = 0)
    {
        constexpr uint8_t kNpcPeer = 3;
        Network::CScriptedPeer peer(kNpcPeer);
        Frame(); // the trap reads its level
        const struct
        {
            int32_t nType, nId;
            float x;
        } people[] = {{1000, 720, 0.0f}, {1001, 721, 20.0f}, {1000, 722, 300.0f}, {0, 1, 10.0f}, {1000, 723, 50.0f}};
        for (const auto& who : people)
        {
            m_pDispatcher->RegisterOwner(kNpcPeer, who.nId, who.nType);
            Character(who.nType, who.nId, who.x)->SetNonCombatant(who.nId == 721);
        }
        for (auto& p : m_characters)
            p->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        peer.Receive();
        if (nSeed != 0)
            RandomSeed(nSeed);
        Gameplay()->HandleMessage(e_ComponentMessage_AnimEvent11, nullptr, 0, nullptr);
        if (nSeed != 0)
            RandomSeed(1u); // the sequence's state before any seed
        Step();
        std::vector<int32_t> heard;
        for (const SReceivedEntityEvent& e : ReliableEntityEvents(peer.Receive()))
        {
            if (e.nEvent != kNetEventNoise)
                continue;
            SNoiseRecord noise;
            EXPECT_TRUE(noise.Unpack(e.payload.data(), uint32_t(e.payload.size())));
            EXPECT_EQ(noise.m_nSourceId, kTrapId) << "the trap made the noise";
            heard.push_back(e.nTarget);
        }
        return heard;
    }

    datatest::CTempFolder m_folder{"trap"};
    std::string m_animPath;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CMorvaInstance> m_pInstance;
    std::unique_ptr<CHitEventQueue> m_pQueue;
    std::unique_ptr<CTrapEntity> m_pTrap;
    CGameComponent_BuildingTrap* m_pComponent = nullptr;
    SBuildingSide m_Side;
    std::vector<std::unique_ptr<CTestCharacter>> m_characters;
    std::vector<HitInfo> m_Hits;
};
} // namespace

TEST_F(BuildingTrapTest, OnlyCombatantNpcsSetTheTrapOffButPlayersAreHit)
{
    MakeTrap(true);
    Character(0, 1, 0.0f);
    CTestCharacter* pFriend = Character(1001, 2, 0.0f);
    pFriend->SetNonCombatant(true);
    RunFor(0.5f);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopArmed) << "a player and a non-combatant";

    CTestCharacter* pNpc = Character(1000, 3, 300.0f); // outside the box
    Frame();
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopArmed);
    pNpc->MoveTo(50.0f);
    Frame();
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopStarting);
    RunFor(kStrokeLength + 0.1f);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopWorking);
    // Everybody the sphere touches is hit, the player and the non-combatant too; the NPC at 50 is not.
    const SIdList6& hit = Gameplay()->GetHitSet();
    EXPECT_TRUE(hit.Find(1));
    EXPECT_TRUE(hit.Find(2));
    EXPECT_FALSE(hit.Find(3));
}

TEST_F(BuildingTrapTest, CharacterIsHitOncePerContact)
{
    MakeTrap(true);
    auto* pLog = new CTestComponent(e_ComponentKind_Generic, 0); // what reaches the building
    m_pTrap->AddComponent(pLog);
    CTestCharacter* pNpc = Character(1000, 3, 0.0f);
    Frame();
    Frame();
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopStarting);
    int32_t nHits = 0;
    for (int i = 0; i < 40 && State() != CGameComponent_BuildingTrap::e_StateLoopWorking; ++i)
        nHits += Frame();
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopWorking);
    nHits += Frame();
    ASSERT_EQ(nHits, 1);
    const HitInfo& hit = m_Hits[0];
    EXPECT_EQ(hit.m_nHitKind, e_HitKind_CampTrapKill);
    EXPECT_FLOAT_EQ(hit.m_fDamage, 30.0f);
    EXPECT_FLOAT_EQ(hit.m_fStoppingPower, 2.0f);
    EXPECT_FLOAT_EQ(hit.m_fPenetration, 3.0f);
    EXPECT_FLOAT_EQ(hit.m_vImpactPoint[1], 50.0f);
    // The sphere did not move: the character is pushed along its own facing.
    EXPECT_FLOAT_EQ(hit.m_vImpulse[2], 1.0f);

    // Standing still inside: no further hit.
    int32_t nLater = 0;
    for (int i = 0; i < 10; ++i)
        nLater += Frame();
    EXPECT_EQ(nLater, 0);
    // Out of the sphere for one test (still in the box, so the trap keeps working), then back: hit again.
    pNpc->MoveTo(80.0f);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopWorking);
    pNpc->MoveTo(0.0f);
    EXPECT_EQ(Frame(), 1);
    // Without durability lost per hit, the trap never hits its own building.
    for (uint16_t nEvent : pLog->Gameplay()->log.events)
        EXPECT_NE(nEvent, kNetEventHit);
}

TEST_F(BuildingTrapTest, SingleTrapWaitsBetweenStrokes)
{
    MakeTrap(false);
    Character(1000, 3, 0.0f);
    Frame();
    Frame();
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateSingleStriking);
    // The animation's keys open and close the hit window.
    float fImpulse = 2.0f;
    m_pTrap->SendGameplayMessage(e_ComponentMessage_AnimEvent14, &fImpulse, 4);
    EXPECT_EQ(Frame(), 1);
    m_pTrap->SendGameplayMessage(e_ComponentMessage_AnimEvent15, nullptr, 0);
    RunFor(kStrokeLength + 0.05f);
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateSingleArmed);
    const float fStrokeEnd = Gameplay()->GetDeadline();
    // With the NPC still in the box, the next stroke waits for the time between activations.
    while (State() == CGameComponent_BuildingTrap::e_StateSingleArmed && GetEngineClockTime() < fStrokeEnd + 5.0f)
        Frame();
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateSingleStriking);
    EXPECT_GE(GetEngineClockTime(), fStrokeEnd + kBetweenStrokes);
    EXPECT_LT(GetEngineClockTime(), fStrokeEnd + kBetweenStrokes + 0.1f);
}

TEST_F(BuildingTrapTest, TrapWithoutLifeNeitherStartsNorKeepsWorking)
{
    MakeTrap(true);
    m_Side.fLife = 0.0f;
    Character(1000, 3, 0.0f);
    RunFor(0.5f);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopArmed);
    m_Side.fLife = 10.0f;
    Frame();
    RunFor(kStrokeLength + 0.1f);
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopWorking);
    m_Side.fLife = 0.0f;
    Frame();
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopStopping);
}

TEST_F(BuildingTrapTest, EachHitWearsTheBuilding)
{
    MakeTrap(true, 4.0f);
    auto* pLog = new CTestComponent(e_ComponentKind_Generic, 0);
    m_pTrap->AddComponent(pLog);
    Character(1000, 3, 0.0f);
    Character(1001, 4, 10.0f);
    RunFor(kStrokeLength + 0.3f);
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopWorking);
    std::vector<std::vector<uint8_t>> wear;
    for (size_t i = 0; i < pLog->Gameplay()->log.events.size(); ++i)
        if (pLog->Gameplay()->log.events[i] == kNetEventHit)
            wear.push_back(pLog->Gameplay()->log.eventPayloads[i]);
    ASSERT_EQ(wear.size(), 2u) << "one per character hit";
    HitInfo hit;
    ASSERT_TRUE(hit.Unpack(wear[0].data(), uint32_t(wear[0].size())));
    EXPECT_EQ(hit.m_nHitKind, e_HitKind_CampTrap);
    EXPECT_FLOAT_EQ(hit.m_fDamage, 4.0f);
    EXPECT_EQ(hit.m_nAttackerId, kTrapId);
}

TEST_F(BuildingTrapTest, WearTakesTheDefencesLifeUntilTheTrapStops)
{
    MakeTrap(true, 2.0f);
    // The defence's own life answers after the building part, so its value is the one the trap reads.
    auto* pLife = new CGameComponent_Life(3.0f, false);
    ASSERT_GT(m_pTrap->AddComponent(pLife), 0);
    pLife->Reset();
    Character(1000, 3, 0.0f);
    RunFor(kStrokeLength + 0.3f);
    ASSERT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopWorking);
    EXPECT_FLOAT_EQ(pLife->Gameplay()->GetLife(), 1.0f) << "one hit, one wear";
    Character(1001, 4, 10.0f);
    RunFor(0.2f);
    EXPECT_FLOAT_EQ(pLife->Gameplay()->GetLife(), 0.0f);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopStopping) << "a worn-out defence stops";
}

TEST_F(BuildingTrapTest, EveryPeerFollowsTheEventsAndTheStopWaitsForTheLoop)
{
    MakeTrap(true);
    m_pTrap->SetSimulatedHere(false); // a peer that only shows the trap
    Character(1000, 3, 0.0f)->AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    Gameplay()->Update();
    m_pComponent->Draw()->Update();
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateWaiting) << "no decisions here";
    ASSERT_EQ(m_pComponent->Draw()->GetInstance(), m_pInstance.get());
    CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer();

    m_pTrap->ProcessNetworkEvent(e_TrapEventLoopStart, nullptr, 0);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopStarting);
    EXPECT_FLOAT_EQ(Gameplay()->GetDeadline(), GetEngineClockTime() + kStrokeLength);
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), 1);
    m_pTrap->ProcessNetworkEvent(e_TrapEventLoopStart, nullptr, 0); // again while starting: nothing
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), 1);

    // The working loop plays: the stop waits for the rest of its cycle.
    pPlayer->Play(2, 1.0f, 0, -1, 1.0f);
    pPlayer->SetTime(0.25f, 0);
    m_pTrap->ProcessNetworkEvent(e_TrapEventLoopStop, nullptr, 0);
    EXPECT_EQ(State(), CGameComponent_BuildingTrap::e_StateLoopStopping);
    EXPECT_NEAR(Gameplay()->GetDeadline(), GetEngineClockTime() + kStopLength + kLoopLength - 0.25f, 1e-4f);
    EXPECT_EQ(pPlayer->GetCurrentAnim(0), 2) << "the loop finishes first";
    EXPECT_EQ(pPlayer->GetNextAnim(0), 3);
}

// The noise of a stroke reaches every combatant NPC in the box while the level's attraction succeeds
// always; at 0 it reaches one only when its draw is exactly 0.
TEST_F(BuildingTrapTest, AtFullAttractionEveryNpcInTheBoxHearsTheStroke)
{
    MakeTrap(false);
    EXPECT_EQ(StrokeNoiseHeardBy(), (std::vector<int32_t>{720, 723}));
}

TEST_F(BuildingTrapTest, AtNoAttractionOnlyADrawOfExactlyZeroIsHeard)
{
    MakeTrap(false, 0.0f, 0.0f);
    constexpr unsigned kFirstDrawZero = 2708534849u; // the sequence then gives 0, then 38
    EXPECT_EQ(StrokeNoiseHeardBy(kFirstDrawZero), std::vector<int32_t>{720}) << "the first draw is 0, the second is not";
}
