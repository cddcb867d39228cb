// Calling teammates: "nbCalls" calls a life, refused afterwards (message 41) until the next reset; the wave
// is asked of the spawner's owner once, in the frame that crosses the call moment, even when a frame jumps
// past it; an unknown wave sends nothing. Attack in light: at night a player's lamp on the NPC for a
// quarter of a second within 1500 units gives that player aggro and a light attack; by day, from too far,
// from behind with the front-only option, or in light that comes and goes, nothing happens.
#include "game/npc/attacks/AttackCallTeammates.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/npc/attacks/AttackInLight.h"

#include "game/entities/hits/HitInfo.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/perception/NpcPerception.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>

using namespace obstacletest;

namespace
{
SNpcParams CallParams(int32_t nCalls, const char* pWave)
{
    SNpcParams p;
    p.SetInt("anim", 40);
    p.SetInt("nbCalls", nCalls);
    p.SetFloat("timeInAnimToCall", 0.5f);
    p.SetFloat("idleTimeAfterAttack", 0.2f);
    p.SetInt("wave", pWave ? NpcNameId(pWave) : -1);
    return p;
}

// An attack that does nothing, to be chosen or to be active.
class CPlainAttack : public CGameComponent
{
public:
    CPlainAttack() : CGameComponent(3, new CGC_GameplayInterface, nullptr) {}
};

// A player standing at a fixed place, facing a fixed way.
class CLampPlayer : public CGameEntity_Character
{
public:
    void GetPosition(float* pOut3) override { std::memcpy(pOut3, aAt, sizeof(aAt)); }
    void GetDirection(float* pOut3) override { std::memcpy(pOut3, aFacing, sizeof(aFacing)); }
    float aAt[3] = {0, 0, 0};
    float aFacing[3] = {-1, 0, 0};
};

class CLampPlayers : public CTestPlayers
{
public:
    bool IsLampOn(CGameEntity* pPlayer) const override { return bLamp && pPlayer; }
    bool bLamp = true;
};

class CallTeammatesTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        tinyxml2::XMLDocument doc;
        doc.Parse("<NpcDescription><NpcWave WaveID=\"W_CALL\"><WaveInfo time=\"1\"/></NpcWave></NpcDescription>");
        m_pTable = std::make_unique<CNpcDescriptionTable>(nullptr);
        m_pTable->ReadWaves(doc.RootElement());
        m_pSpawner = Active(900, 0, kEntityTypeWaveSpawner);
        m_pSpawnerLog = new CTestComponent(43, 0, true, false);
        m_pSpawner->AddComponent(m_pSpawnerLog);
    }
    void TearDown() override
    {
        m_pTable.reset();
        ObstacleTest::TearDown();
    }
    int32_t WavesAsked() const
    {
        int32_t n = 0;
        const SHalfLog& log = m_pSpawnerLog->Gameplay()->log;
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == NetEvent329Info::kId)
            {
                NetEvent329Info info;
                EXPECT_TRUE(info.Unpack(log.eventPayloads[i].data(), uint32_t(log.eventPayloads[i].size())));
                EXPECT_EQ(info.m_nValue, 600);
                EXPECT_EQ(info.m_nWave, 0);
                ++n;
            }
        return n;
    }
    uint8_t MayAttack(CGameComponent* p)
    {
        uint8_t b = 1;
        bool bGoOn = true;
        p->GetGameplay()->HandleMessage(e_MsgCanAttack, &b, 1, &bGoOn);
        return b;
    }
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    CTestEntity* m_pSpawner = nullptr;
    CTestComponent* m_pSpawnerLog = nullptr;
};
} // namespace

TEST_F(CallTeammatesTest, OneCallALifeAskedOnceInTheFrameThatCrossesTheMoment)
{
    auto* pCall = new CGameComponent_Attack_Call_Teammates(CallParams(1, "W_CALL"));
    auto* pTarget = new CTargetStandIn;
    pTarget->nTarget = 600;
    MakeNpc({pCall, pTarget});
    EXPECT_EQ(MayAttack(pCall), 1);
    SwitchToKind(3);
    EXPECT_EQ(MayAttack(pCall), 0) << "the one call is used";
    SetGameFrameTime(0.3f);
    Step(); // 0.3 s
    EXPECT_EQ(WavesAsked(), 0);
    SetGameFrameTime(0.6f);
    Step(); // 0.9 s: the frame jumped past the call moment
    Step();
    EXPECT_EQ(WavesAsked(), 1) << "asked once";
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle) << "idle after the animation and its rest";
    pCall->GetGameplay()->Reset(); // the entity reset
    EXPECT_EQ(MayAttack(pCall), 1) << "a reset refills the calls";
}

TEST_F(CallTeammatesTest, AnUnknownWaveOrNoTargetAsksForNothing)
{
    for (const bool bTarget : {true, false})
    {
        auto* pCall = new CGameComponent_Attack_Call_Teammates(CallParams(2, bTarget ? "W_NONE" : "W_CALL"));
        auto* pTarget = new CTargetStandIn;
        pTarget->nTarget = bTarget ? 600 : -1;
        MakeNpc({pCall, pTarget});
        SwitchToKind(3);
        Step(40); // 0.8 s
        EXPECT_EQ(WavesAsked(), 0) << (bTarget ? "an unknown wave" : "no target");
        EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle);
        TearDown();
        SetUp();
    }
}

namespace
{
class AttackInLightTest : public ObstacleTest
{
protected:
    void SetUp() override
    {
        ObstacleTest::SetUp();
        m_pPrevious = SetSessionPlayers(&m_Lamps);
        CDayNightCycle::Create();
        CDayNightCycle::Get()->m_bRunning = false;
        SetHour(2300);
    }
    void TearDown() override
    {
        CDayNightCycle::Destroy();
        SetSessionPlayers(m_pPrevious);
        m_Lamps.players.clear();
        m_pNpc.reset();
        m_Characters.clear();
        ObstacleTest::TearDown();
    }
    static void SetHour(int32_t nHHMM) { CDayNightCycle::Get()->SetStartHourHHMM(nHHMM); }
    // The NPC at the origin facing fNpcFacing (x), with a light attack and another attack; a player at x
    // facing the NPC.
    void Scene(float x, float fNpcFacing, bool bFrontOnly)
    {
        SNpcParams params;
        params.SetInt("frontLightOnly", bFrontOnly ? 1 : 0);
        m_pLight = new CGameComponent_LaunchAttackInLight(params);
        m_pLightAttack = new CPlainAttack;
        m_pOther = new CPlainAttack;
        MakeNpc({m_pLightAttack, m_pOther, m_pLight});
        SNpcParams weight;
        weight.SetFloat("weight", 1.0f);
        ASSERT_TRUE(m_pLight->AddAttack(m_pLightAttack, weight));
        Place(0.0f, 0.0f, 0.0f, fNpcFacing, 0.0f);
        m_Characters.push_back(std::make_unique<CLampPlayer>());
        CLampPlayer* pPlayer = m_Characters.back().get();
        pPlayer->SetEntityType(0);
        m_pPool->AddEntity(pPlayer);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 650, 0);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(0, 650), pPlayer);
        pPlayer->aAt[0] = x;
        m_Lamps.players.push_back({pPlayer, 0});
        // The NPC is busy with its other attack: the light may take it over.
        m_pNpc->GetBrain()->SwitchBehaviour(m_pNpc->FindComponent(m_pOther), true);
    }
    void Frames(int n, float dt)
    {
        SetGameFrameTime(dt);
        Step(n);
    }
    CLampPlayers m_Lamps;
    ISessionPlayers* m_pPrevious = nullptr;
    std::vector<std::unique_ptr<CLampPlayer>> m_Characters;
    CGameComponent_LaunchAttackInLight* m_pLight = nullptr;
    CPlainAttack* m_pLightAttack = nullptr;
    CPlainAttack* m_pOther = nullptr;
};
} // namespace

TEST_F(AttackInLightTest, ALampWithinRangeForAQuarterSecondLaunchesALightAttack)
{
    struct
    {
        const char* pName;
        float x;          // the player's distance
        int32_t nHour;
        float fNpcFacing; // +1 faces the player
        bool bFrontOnly;
        bool bLaunched;
    } const kCases[] = {
        {"1400 units at night", 1400.0f, 2300, 1.0f, true, true},
        {"1600 units: too far", 1600.0f, 2300, 1.0f, true, false},
        {"by day", 1400.0f, 1200, 1.0f, true, false},
        {"on the NPC's back, front only", 1400.0f, 2300, -1.0f, true, false},
        {"on the NPC's back, any side", 1400.0f, 2300, -1.0f, false, true},
    };
    for (const auto& c : kCases)
    {
        SetHour(c.nHour);
        Scene(c.x, c.fNpcFacing, c.bFrontOnly);
        Frames(6, 0.05f); // 0.3 s
        EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour() == m_pNpc->FindComponent(m_pLightAttack), c.bLaunched) << c.pName;
        TearDown();
        SetUp();
    }
}

TEST_F(AttackInLightTest, LightThatComesAndGoesFallsBackAtTheSameRate)
{
    Scene(1000.0f, 1.0f, true);
    Frames(4, 0.05f); // 0.2 s of light
    EXPECT_NEAR(m_pLight->GetLight(), 0.8f, 1e-4f);
    m_Lamps.bLamp = false;
    Frames(4, 0.05f); // 0.2 s of darkness
    EXPECT_NEAR(m_pLight->GetLight(), 0.0f, 1e-6f);
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_pNpc->FindComponent(m_pOther));
}

TEST_F(AttackInLightTest, AnIdleNpcIgnoresTheLight)
{
    Scene(1000.0f, 1.0f, true);
    SwitchToKind(e_ComponentKind_Idle);
    Frames(10, 0.05f);
    EXPECT_EQ(m_pLight->GetLight(), 0.0f);
    EXPECT_EQ(ActiveKind(), e_ComponentKind_Idle);
}
