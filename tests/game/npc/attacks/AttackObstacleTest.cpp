// The obstacle attack: a closed door ahead gets high strikes, one hit a strike at its hit time, until the
// door opens; a knee-high trap with nothing tall behind gets low strikes; an empty set falls back to the
// other one, and with no strikes at all the NPC goes idle. A segment that meets the mesh a building or a
// door shows meets that entity.
#include "game/npc/attacks/AttackObstacle.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/HitInfo.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
CGameEntity* s_pObstacle = nullptr; // main thread
float s_fObstacleTop = 0.0f;        // the obstacle stands this high above the NPC's feet

// The obstacle fills the space ahead up to its top; the level has nothing else.
SObstacleSegmentHit TestQuery(const float* pFrom3, const float*)
{
    SObstacleSegmentHit hit;
    if (s_pObstacle && pFrom3[1] <= s_fObstacleTop)
        hit = {true, s_pObstacle};
    return hit;
}

// The door's open state (draw message 176) and the brain's switches (message 0).
class CDoorDraw : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        if (nId == CGameComponent_Npc_AttackObstacle::kMessageDoorOpen)
            std::memcpy(pPayload, &nOpen, 4);
    }
    int32_t nOpen = 0;
};
class CBrainLog : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        if (nId == e_MsgBrainSwitch)
            std::memcpy(&nSwitchedTo, pPayload, 4), ++nSwitches;
    }
    int32_t nSwitchedTo = -2;
    int32_t nSwitches = 0;
};

// A perception whose target stands beyond the obstacle.
class CTargetPerception : public CGameComponent_AggroInterface
{
public:
    CTargetPerception() : CGameComponent_AggroInterface(nullptr, nullptr) {}
    int32_t GetTargetId() const override { return 600; }
    int32_t GetReplicatedTargetId() const override { return 600; }
    bool GetTargetPosition(float* pOut3) const override
    {
        pOut3[0] = 0.0f, pOut3[1] = 0.0f, pOut3[2] = 500.0f;
        return true;
    }
};

SNpcParams Strike(int32_t nAnim, float fHitTime, float fDamage)
{
    SNpcParams p;
    p.SetInt("anim", nAnim);
    p.SetFloat("hitTime", fHitTime);
    p.SetFloat("damage", fDamage);
    return p;
}

class AttackObstacleTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kHighAnim = 7;
    static constexpr int32_t kLowAnim = 9;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pfnPrevious = SetObstacleSegmentQuery(&TestQuery);
        SetGameFrameTime(0.1f);
    }
    void TearDown() override
    {
        SetObstacleSegmentQuery(m_pfnPrevious);
        s_pObstacle = nullptr;
        m_pNpc.reset();
        EntityLayerTest::TearDown();
    }
    void MakeNpc(bool bHigh, bool bLow)
    {
        SNpcParams params;
        if (bHigh)
            params.List("high").push_back(Strike(kHighAnim, 0.45f, 10.0f));
        if (bLow)
            params.List("low").push_back(Strike(kLowAnim, 0.25f, 4.0f));
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        m_pBrain = new CBrainLog;
        m_pNpc->AddComponent(new CGameComponent(19, m_pBrain, nullptr));
        m_pNpc->AddComponent(new CGameComponent(1, nullptr, nullptr)); // the idle behaviour
        m_pNpc->AddComponent(new CTargetPerception);
        m_pAttack = new CGameComponent_Npc_AttackObstacle(params);
        m_pNpc->AddComponent(m_pAttack);
        m_pAttack->GetGameplay()->Reset();
    }
    // An obstacle of that type standing that high, owned here, logging the hits it takes.
    CTestComponent* Obstacle(int32_t nType, float fTop)
    {
        CTestEntity* pEntity = Active(8000 + nType, 0, nType);
        m_pDoor = new CDoorDraw;
        pEntity->AddComponent(new CGameComponent(43, nullptr, m_pDoor));
        auto* pLog = new CTestComponent(43, 0, true, false);
        pEntity->AddComponent(pLog);
        s_pObstacle = pEntity;
        s_fObstacleTop = fTop;
        return pLog;
    }
    // Runs the behaviour for that many frames of 0.1 s (the hits are delivered as they go).
    void Run(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            m_pAttack->GetGameplay()->Update();
            Step(1);
        }
    }
    static int32_t Hits(const CTestComponent* pLog, float* pDamage = nullptr)
    {
        const SHalfLog& log = pLog->Gameplay()->log;
        int32_t n = 0;
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == kNetEventHit)
            {
                HitInfo hit;
                EXPECT_TRUE(hit.Unpack(log.eventPayloads[i].data(), uint32_t(log.eventPayloads[i].size())));
                EXPECT_EQ(hit.m_nHitKind, CGameComponent_Npc_AttackObstacle::kHitKind);
                if (pDamage)
                    *pDamage = hit.m_fDamage;
                ++n;
            }
        return n;
    }

    FObstacleSegmentQuery m_pfnPrevious = nullptr;
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CGameComponent_Npc_AttackObstacle* m_pAttack = nullptr;
    CBrainLog* m_pBrain = nullptr;
    CDoorDraw* m_pDoor = nullptr;
};

TEST_F(AttackObstacleTest, AClosedDoorGetsHighStrikesOneHitEachUntilItOpens)
{
    MakeNpc(true, true);
    CTestComponent* pDoor = Obstacle(kEntityTypeDoor, 200.0f);
    m_pAttack->GetGameplay()->Enter();
    EXPECT_EQ(m_pAttack->GetObstacleId(), 8000 + kEntityTypeDoor);
    EXPECT_TRUE(m_pAttack->IsHigh());
    EXPECT_EQ(m_pAttack->GetStrikeAnim(), kHighAnim);
    Run(9); // one strike lasts 0.9 s here (no animation loaded: twice the hit time)
    float fDamage = 0.0f;
    EXPECT_EQ(Hits(pDoor, &fDamage), 1);
    EXPECT_FLOAT_EQ(fDamage, 10.0f);
    Run(9);
    EXPECT_EQ(Hits(pDoor), 2) << "one hit a strike";
    EXPECT_EQ(m_pBrain->nSwitches, 0);
    m_pDoor->nOpen = 1;
    Run(9);
    EXPECT_EQ(m_pBrain->nSwitches, 1) << "the door opened: idle after the strike";
    EXPECT_EQ(m_pBrain->nSwitchedTo, m_pNpc->FindComponentIndex(1));
}

TEST_F(AttackObstacleTest, AKneeHighTrapGetsLowStrikes)
{
    MakeNpc(true, true);
    CTestComponent* pTrap = Obstacle(kEntityTypeCampTrap, 40.0f);
    m_pAttack->GetGameplay()->Enter();
    EXPECT_FALSE(m_pAttack->IsHigh());
    EXPECT_EQ(m_pAttack->GetStrikeAnim(), kLowAnim);
    Run(5);
    float fDamage = 0.0f;
    EXPECT_EQ(Hits(pTrap, &fDamage), 1);
    EXPECT_FLOAT_EQ(fDamage, 4.0f);
}

TEST_F(AttackObstacleTest, AnEmptySetFallsBackToTheOtherAndNoStrikesAtAllGoIdle)
{
    MakeNpc(true, false);
    Obstacle(kEntityTypeCampTrap, 40.0f);
    m_pAttack->GetGameplay()->Enter();
    EXPECT_EQ(m_pAttack->GetStrikeAnim(), kHighAnim) << "no low strike: a high one";

    MakeNpc(false, false);
    m_pAttack->GetGameplay()->Enter();
    EXPECT_EQ(m_pAttack->GetStrikeAnim(), -1);
    Run(1);
    EXPECT_EQ(m_pBrain->nSwitches, 1);
}

// The world's queries hand back the instance they met; a building's, a door's or a trap's mesh is an entity
// instance, which leads to the entity it shows while that entity is in play.
TEST_F(AttackObstacleTest, TheMeshAnObstacleShowsLeadsToTheObstacle)
{
    CTestEntity* pBuilding = Active(8100, 0, kEntityTypeCampBuilding);
    CMorvaInstanceEntity shown;
    CMorvaInstance plain;
    const struct
    {
        CKelvarInstance* pInstance;
        int32_t nLinkedId;
        CGameEntity* pExpected;
    } aCases[] = {
        {&shown, 8100, pBuilding},  // the building's mesh
        {&shown, -1, nullptr},      // an entity instance linked to nothing
        {&shown, 8177, nullptr},    // linked to an entity not in play
        {&plain, -1, nullptr},      // a level's mesh
        {nullptr, -1, nullptr},
    };
    for (const auto& c : aCases)
    {
        shown.SetEntityNetworkId(c.nLinkedId);
        EXPECT_EQ(GetEntityOfInstance(c.pInstance), c.pExpected) << "linked to " << c.nLinkedId;
    }
}
} // namespace
