// The alert and the flight: the alert's side from the threat's direction (45 degrees is a side), the alert
// taking over the first attack choice after a spawn only, the sides of flee points seen from the threat,
// a fleeing NPC that lost its target going idle at once, and one with no navigation point running straight away.
#include "game/npc/behaviours/AlertFlee.h"

#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class CAlertTestAggro : public CGameComponent_AggroInterface
{
public:
    CAlertTestAggro() : CGameComponent_AggroInterface(nullptr, nullptr) {}
    int32_t GetTargetId() const override { return nTarget; }
    int32_t GetReplicatedTargetId() const override { return nTarget; }
    bool GetTargetPosition(float* p) const override
    {
        p[0] = 300.0f;
        p[1] = 0.0f;
        p[2] = 0.0f;
        return nTarget >= 0;
    }
    int32_t nTarget = 5;
};

SNpcParams AlertParams()
{
    SNpcParams p;
    for (const char* pName : {"animFront", "animLeft", "animRight", "animBack"})
        p.SetInt(pName, 0);
    for (const char* pName : {"animFrontMover", "animLeftMover", "animRightMover", "animBackMover"})
        p.SetInt(pName, -1);
    return p;
}
} // namespace

TEST(AlertFlee, TheAlertsSideFollowsTheThreatsDirection)
{
    const float c = std::sqrt(0.5f);
    const float facing[3] = {1.0f, 0.0f, 0.0f};
    struct
    {
        float u[3];
        int32_t nSide;
    } const kCases[] = {
        {{1, 0, 0}, 0},          // ahead
        {{-1, 0, 0}, 3},         // straight behind
        {{0, 0, -1}, 1},         // s = d.z u.x - d.x u.z = 1: left
        {{0, 0, 1}, 2},          // right
        {{c, 0, -c}, -1},        // exactly 45 degrees: a side, never the front
        {{-c, 0, c}, -1},        // 135 degrees: a side, never the back
        {{0, 0, 0}, 2},          // the threat on the NPC: no side wins, the right
    };
    for (const auto& k : kCases)
    {
        const int32_t nSide = AlertDirection(facing, k.u);
        if (k.nSide >= 0)
            EXPECT_EQ(nSide, k.nSide) << k.u[0] << ", " << k.u[2];
        else
            EXPECT_TRUE(nSide == 1 || nSide == 2) << k.u[0] << ", " << k.u[2] << ": " << nSide;
    }
}

TEST(AlertFlee, FleePointsAreAwaySidewaysOrTowardsSeenFromTheThreat)
{
    const float npc[3] = {0, 0, 0}, threat[3] = {-100, 0, 0};
    struct
    {
        float p[3];
        int32_t nSide;
    } const kCases[] = {{{500, 0, 0}, 0}, {{500, 0, 400}, 0}, {{0, 0, 500}, 1}, {{-200, 0, 500}, 1}, {{-300, 0, 300}, 2}, {{-500, 0, 0}, 2}};
    for (const auto& k : kCases)
        EXPECT_EQ(FleeSide(npc, threat, k.p), k.nSide) << k.p[0] << ", " << k.p[2];
}

TEST(AlertFlee, TheAlertTakesOverTheFirstChoiceOnlyAndAFleeWithoutTargetGoesIdle)
{
    CGameEntity_Character npc;
    npc.SetSimulatedHere(true);
    SNpcParams idle;
    idle.SetInt("anim", 0);
    const int32_t nIdle = npc.AddComponent(new CGameComponent_Static(idle));
    auto* pAggro = new CAlertTestAggro;
    npc.AddComponent(pAggro);
    auto* pFlee = new CGameComponent_Flee({});
    const int32_t nFlee = npc.AddComponent(pFlee);
    auto* pAlert = new CNpcComponent_Alert(AlertParams());
    const int32_t nAlert = npc.AddComponent(pAlert);
    auto* pChooser = new CGameComponent_ChooseAttack_Random({});
    const int32_t nChooser = npc.AddComponent(pChooser);
    SNpcParams entry;
    entry.SetFloat("weight", 1.0f);
    ASSERT_TRUE(pChooser->AddAttack(pFlee, entry));
    for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
        if (CGameComponent* p = npc.GetComponent(i); p && p->GetGameplay())
            p->GetGameplay()->Reset();

    npc.GetBrain()->SwitchBehaviour(nChooser, false);
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nAlert) << "the alert plays before the first choice";
    EXPECT_EQ(pAlert->GetBlock().nDirection, 0) << "the threat lies ahead";
    EXPECT_EQ(pAlert->GetBlock().bAlerted, 1);
    // Without an animation the alert is over at its first frame: the chooser takes over and chooses.
    pAlert->GetGameplay()->Update();
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nFlee);
    npc.GetBrain()->SwitchBehaviour(nIdle, false);
    npc.GetBrain()->SwitchBehaviour(nChooser, false);
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nFlee) << "the alert runs once per spawn";
    // The target is lost: the flight hands over to the idle at once.
    pAggro->nTarget = -1;
    pFlee->GetGameplay()->Update();
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nIdle);
}

// Without a point of the navigation ring to run to (no navigation mesh here, as in a level smaller than the
// ring), the flight runs straight away from its threat, not to a point kept from before (the world's origin,
// which here lies between the NPC and its threat).
TEST(AlertFlee, AFleeWithNoNavigationPointRunsStraightAwayFromItsThreat)
{
    CGameEntity_Character npc;
    npc.SetSimulatedHere(true);
    npc.AddComponent(new CAlertTestAggro); // the threat at (300, 0, 0)
    auto* pFlee = new CGameComponent_Flee({});
    npc.AddComponent(pFlee);
    const float aAt[3] = {-200.0f, 0.0f, 50.0f};
    npc.SetPosition(aAt, true);
    pFlee->GetGameplay()->Reset();
    pFlee->GetGameplay()->Enter();
    pFlee->GetGameplay()->Update();
    float aPoint[3];
    pFlee->GetFleePoint(aPoint);
    const float aThreat[3] = {300.0f, 0.0f, 0.0f};
    EXPECT_EQ(FleeSide(aAt, aThreat, aPoint), 0) << "away: " << aPoint[0] << ", " << aPoint[2];
    EXPECT_NEAR(std::hypot(aPoint[0] - aAt[0], aPoint[2] - aAt[2]), CGameComponent_Flee::kStraightAwayDistance, 1.0f);
    EXPECT_GT(std::hypot(aPoint[0] - aThreat[0], aPoint[2] - aThreat[2]), std::hypot(aAt[0] - aThreat[0], aAt[2] - aThreat[2]));
}
