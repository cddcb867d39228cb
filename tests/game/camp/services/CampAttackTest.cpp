// Camp attacks: scheduled (with the challenge right), announced, launched, and decided by the camp's
// buildings: the emitter destroyed, half the camp's life gone, or held to the deadline, which may unlock
// the next camp level step; the waves stop five seconds after the outcome. Every peer's overlay and music
// follow the replicated state; a defended camp rewards the players.
#include "support/TestSessionShell.h"
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampAttack.h"
#include "game/camp/services/CampEntity.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "online/account/LevelKinds.h"
#include "tests/game/entities/BuildingPartFixture.h"
#include "net/session/NetworkRights.h"
#include "game/entities/items/InventoryComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Runs the camp's attack component through whole attacks in a camp level and checks each outcome.
// The fixture puts the component on a camp entity beside a stub that answers the camp level; a
// test sets out its buildings, sends a schedule event to that entity, and steps time forward.
// Results are read from the component's gameplay state, from the calls this shell records, and
// from the events logged by a spawner and the players.
class CAttackShell : public CTestSessionShell
{
public:
    void ShowCampAttack(int32_t nState, double) override { overlay.push_back(nState); }
    void SetAmbientMusicMode(int32_t nMode) override { music.push_back(nMode); }
    void TriggerTrophy(int32_t nTrophy) override { trophies.push_back(nTrophy); }
    void RequestSaveCamp() override { ++nSaves; }
    std::vector<int32_t> overlay, music, trophies;
    int32_t nSaves = 0;
};

// The camp level the camp entity answers (message 125).
class CLevelHalf : public CGC_GameplayInterface
{
public:
    // The level is written only when the payload is exactly the size of the query, which guards
    // the cast. The attack-over message is merely counted, whatever it carries.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == CGameComponent_GlobalLevel::kMessageQueryLevel &&
            nLength == int32_t(sizeof(CGameComponent_GlobalLevel::SLevelQuery)))
            static_cast<CGameComponent_GlobalLevel::SLevelQuery*>(pPayload)->nLevel = nLevel;
        if (nId == CGameEntity_CampManager::CGameComponent_Save::kMessageAttackOver)
            ++nAttackOver;
    }
    // Below the first step's top level of 5; the unlocking test raises it.
    int32_t nLevel = 1;
    int32_t nAttackOver = 0;
};

class CampAttackTest : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_Values.nKind = e_LevelKind_Camp;
        // The shell is a member of the fixture, so the previous one is kept and put back before
        // the fixture goes; otherwise the session would point at a destroyed object.
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        m_pPool->SetLoadTimeIds(1);
        m_pCamp = Active(9000, 0, kEntityTypeCampManager);
        m_pLevel = new CLevelHalf;
        m_pCamp->AddComponent(new CGameComponent(43, m_pLevel, nullptr));
        m_pAttack = new CGameComponent_Camp_AttackBuilding;
        m_pCamp->AddComponent(m_pAttack);
        m_pCamp->Reset();
        m_pSpawner = Active(9001, 0, 2009);
        m_pSpawnerLog = new CTestComponent(43, 0, true, false);
        m_pSpawner->AddComponent(m_pSpawnerLog);
    }
    void TearDown() override
    {
        // The pool was given plain pointers to the buildings that m_Buildings owns, so it goes
        // first and is never left holding freed entities.
        m_pPool.reset();
        m_Buildings.clear();
        CBuildingLoader::Destroy();
        CGameSession::SetShell(m_pPreviousShell);
        CampLayerTest::TearDown();
    }
    // Puts one building into play by adding it to the pool and taking it out again. The returned
    // reference points into the building's own part, so a test can change the life in mid-attack,
    // and further buildings do not invalidate it.
    buildingtest::SBuildingState& Building(const char* pId, float fLife = 400.0f)
    {
        auto pBuilding = std::make_unique<CGameEntity_Building>(kEntityTypeCampBuilding);
        auto* pPart = new buildingtest::CBuildingPart();
        pBuilding->AddComponent(pPart);
        m_pPool->AddEntity(pBuilding.get());
        m_Buildings.push_back(std::move(pBuilding));
        EXPECT_NE(m_pPool->TakeEntity(kEntityTypeCampBuilding), nullptr);
        pPart->state.info.nBuildingId = int32_t(HashStringId(pId));
        pPart->state.fLife = fLife;
        return pPart->state;
    }
    // Sends the schedule to the camp entity and runs one step, so that the caller can read the
    // resulting state at once.
    void Schedule(int32_t nAttackId)
    {
        SCampAttackSchedule schedule;
        schedule.nQuestId = 77;
        schedule.nAttackId = nAttackId;
        SendHere(m_pCamp->GetNetworkId(), SCampAttackSchedule::kId, Bytes(schedule));
        Step(1);
    }
    int32_t State() const { return m_pAttack->Gameplay()->GetState().nState; }
    // Counts 60 steps to the second, plus one to get past a limit that falls exactly on the last
    // step: 5.0 gives 301 steps, 1.5 gives 91.
    void Seconds(float fSeconds) { Step(int(fSeconds * 60.0f) + 1); }
    // Counts over the whole log, which is not cleared between phases of a test.
    int32_t SpawnerEvents(uint16_t nEvent) const
    {
        const auto& events = m_pSpawnerLog->Gameplay()->log.events;
        return int32_t(std::count(events.begin(), events.end(), nEvent));
    }

    const int32_t kWaveA = int32_t(HashStringId("WAVE_A"));
    CAttackShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
    CTestEntity* m_pCamp = nullptr;
    CLevelHalf* m_pLevel = nullptr;
    CGameComponent_Camp_AttackBuilding* m_pAttack = nullptr;
    CTestEntity* m_pSpawner = nullptr;
    CTestComponent* m_pSpawnerLog = nullptr;
    std::vector<std::unique_ptr<CGameEntity_Building>> m_Buildings;
};

TEST_F(CampAttackTest, AHeldCampRunsToItsDeadlineThenTheWavesStop)
{
    Building(CGameComponent_Camp_AttackBuilding::kEmitterId);
    Building("ID_WORKSHOP");
    Schedule(kWaveA);
    EXPECT_EQ(State(), SCampAttackState::e_Announced);
    Seconds(5.0f);
    EXPECT_EQ(State(), SCampAttackState::e_Running) << "launched after the 5 s delay";
    // Brackets the deadline: 1 + 301 + 1741 steps are about 34.05 s after the schedule and the
    // attack still runs; the next 91 steps reach about 35.6 s, and it is over.
    Seconds(29.0f);
    EXPECT_EQ(State(), SCampAttackState::e_Running);
    Seconds(1.5f);
    EXPECT_EQ(State(), SCampAttackState::e_Defended);
    EXPECT_EQ(m_pLevel->nAttackOver, 1) << "the outcome asks for a camp save";
    Seconds(5.1f);
    EXPECT_EQ(State(), SCampAttackState::e_Idle);
    EXPECT_EQ(SpawnerEvents(CGameComponent_Camp_AttackBuilding::kEventStopWaves), 1);
    // Comparing the whole lists also shows that a change is announced once and not on every frame:
    // three overlay calls and four music calls in some 2,400 steps.
    EXPECT_EQ(m_Shell.overlay, (std::vector<int32_t>{1, 2, 5}));
    EXPECT_EQ(m_Shell.music, (std::vector<int32_t>{10, 7, 8, 9}));
}

TEST_F(CampAttackTest, ADefendedCampGivesEveryPlayerTheResultThenTheExperience)
{
    Building(CGameComponent_Camp_AttackBuilding::kEmitterId);
    CTestEntity* apPlayers[2] = {Active(7000, 0, 0), Active(7001, 0, 0)};
    CTestComponent* apLogs[2];
    for (int i = 0; i < 2; ++i)
    {
        // Each player has a log of its own, so a reward given twice to one and not at all to the
        // other would show.
        apLogs[i] = new CTestComponent(43, 0, true, false);
        apPlayers[i]->AddComponent(apLogs[i]);
        m_Players.players.emplace_back(apPlayers[i], uint8_t(0));
    }
    Schedule(kWaveA);
    // Past the deadline, but short of the five seconds after which the state returns to idle.
    Seconds(36.0f);
    ASSERT_EQ(State(), SCampAttackState::e_Defended);
    Step(3);
    for (CTestComponent* pLog : apLogs)
    {
        std::vector<uint16_t> rewards;
        // Other events are skipped but the order is kept, so the comparison demands one result
        // followed by one points event.
        for (uint16_t nEvent : pLog->Gameplay()->log.events)
            if (nEvent == CGameComponent_Camp_AttackBuilding::kEventQuestResult ||
                nEvent == CGameComponent_Camp_AttackBuilding::kEventPoints)
                rewards.push_back(nEvent);
        EXPECT_EQ(rewards, (std::vector<uint16_t>{CGameComponent_Camp_AttackBuilding::kEventQuestResult,
                                                  CGameComponent_Camp_AttackBuilding::kEventPoints}));
    }
    // One entry for two players: the trophy is raised once on this shell, not once per player.
    EXPECT_EQ(m_Shell.trophies, (std::vector<int32_t>{CGameComponent_Camp_AttackBuilding::kTrophyCoop}));
}

TEST_F(CampAttackTest, WithoutAnEmitterTheAttackIsLostAtOnce)
{
    Building("ID_WORKSHOP");
    Schedule(kWaveA);
    // Half a second beyond the launch delay, far from the deadline, so the loss comes from the
    // absent emitter.
    Seconds(5.5f);
    EXPECT_EQ(State(), SCampAttackState::e_LostEmitter);
    EXPECT_EQ(m_Shell.overlay.back(), 3);
}

// The emitter keeps its full life throughout, so only the camp's total can decide the loss. The
// limit is inclusive: 400 left of 800 already loses.
TEST_F(CampAttackTest, HalfTheCampsLifeGoneLosesTheAttack)
{
    Building(CGameComponent_Camp_AttackBuilding::kEmitterId, 400.0f);
    buildingtest::SBuildingState& workshop = Building("ID_WORKSHOP", 400.0f);
    Schedule(kWaveA);
    Seconds(6.0f);
    ASSERT_EQ(State(), SCampAttackState::e_Running);
    workshop.fLife = 0.0f; // 400 of 800: exactly half
    Step(2);
    EXPECT_EQ(State(), SCampAttackState::e_LostCamp);
}

TEST_F(CampAttackTest, AnUnknownAttackOrAPeerWithoutTheRightLeavesTheStateAlone)
{
    Building(CGameComponent_Camp_AttackBuilding::kEmitterId);
    // Sent while the peer still has its rights, so the refusal is due to the unknown id.
    Schedule(int32_t(HashStringId("NO_SUCH_ATTACK")));
    EXPECT_EQ(State(), SCampAttackState::e_Idle);
    // Clears a single bit and leaves the other rights in place, so the known attack is refused for
    // want of this one right.
    Network::CNetworkRights::Get().SetPeerRights(0, Network::CNetworkRights::kAllRights &
                                                        ~(1u << Network::kRightTriggerChallenges));
    Schedule(kWaveA);
    EXPECT_EQ(State(), SCampAttackState::e_Idle);
    SendHere(m_pCamp->GetNetworkId(), SCampAttackSchedule::kId, {1, 2, 3});
    Step(1);
    EXPECT_EQ(State(), SCampAttackState::e_Idle) << "a short schedule is dropped";
}

TEST_F(CampAttackTest, DefendingTheUnlockingAttackAtTheStepsTopLevelUnlocksTheNextStep)
{
    Building(CGameComponent_Camp_AttackBuilding::kEmitterId);
    m_pLevel->nLevel = 5; // the first step runs 0..5 and is ended by WAVE_A
    Schedule(kWaveA);
    Seconds(36.0f);
    ASSERT_EQ(State(), SCampAttackState::e_Defended);
    // The step moves from 0 to 1 only because the camp is at level 5, the top of the first step.
    EXPECT_EQ(m_pAttack->Gameplay()->GetState().nUnlockStep, 1);
}

TEST_F(CampAttackTest, TheUnlockStepLoadsFromTheSaveAndStaysOnTheLastStep)
{
    struct SCase
    {
        const char* pXml;
        int32_t nStep;
    };
    // Level 3 lies inside the first step. Level 5 is its top, and the saved unlock moves it on to
    // 1. Level 7 is already beyond it, so an unreadable unlock still gives 1. Level 20 with an
    // unlock stays at 2, the last step. The cases share one component, so the final one also shows
    // that a save without the element brings the step back from 2 to 0.
    const SCase cases[] = {
        {R"(<r><globalLevel level="3"/></r>)", 0},
        {R"(<r><globalLevel level="5" unlock="1"/></r>)", 1},
        {R"(<r><globalLevel level="7" unlock="x"/></r>)", 1},
        {R"(<r><globalLevel level="20" unlock="1"/></r>)", 2},
        {R"(<r/>)", 0},
    };
    for (const SCase& c : cases)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.pXml), tinyxml2::XML_SUCCESS);
        SSaveXmlMessage message{&doc, nullptr};
        // The message only points at the document, which must live through the call. The step is
        // read straight afterwards, with no frame in between.
        m_pCamp->SendGameplayMessage(e_MsgLoadXML, &message, int32_t(sizeof(message)));
        EXPECT_EQ(m_pAttack->Gameplay()->GetState().nUnlockStep, c.nStep) << c.pXml;
    }
}
} // namespace
