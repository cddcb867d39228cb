// The hit reactions: the strength classes of a hit against the NPC's stopping power, and the reaction
// with a mover taking over as the active behaviour, turned towards the push's origin, restarted by a
// second hit and handing back to the idle.
#include "game/npc/reactions/HitReactions.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/finishing/StunFinish.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(HitReactions, StrengthClassesAgainstTheNpcsStoppingPower)
{
    struct
    {
        float fDamage, fHitPower;
        int32_t nClass;
    } const kCases[] = {
        {10, 2, 0},  // equal: a flinch
        {10, 6, 1},  // exactly three times: slowed
        {10, 6.01f, 2},
        {10, 0, 0},
        {0, 4, 1},   // no damage (armour) but stopping power: still a reaction
        {0, 0, -1},  // nothing at all
        {-5, 0, -1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ClassifyHitStrength(c.fDamage, c.fHitPower, 2.0f), c.nClass) << c.fDamage << " / " << c.fHitPower;
}

TEST(HitReactions, TheMoverReactionTakesOverFacesThePushAndHandsBackToTheIdle)
{
    const float fFrame = GetGameFrameTime();
    SetGameFrameTime(0.1f);
    CGameEntity_Character npc;
    npc.SetSimulatedHere(true);
    SNpcParams idle;
    idle.SetInt("anim", 0);
    const int32_t nIdle = npc.AddComponent(new CGameComponent_Static(idle));
    SNpcParams params;
    params.SetInt("anim", 4);
    params.SetInt("animMover", -1);
    params.SetFloat("animSpeed", 1.0f);
    params.SetFloat("PenetrationPower", 2.5f);
    auto* pReaction = new CNpcComponent_HitMover(params);
    const int32_t nReaction = npc.AddComponent(pReaction);
    pReaction->Reset();
    npc.GetBrain()->SwitchBehaviour(nIdle, false);

    HitInfo hit;
    hit.m_fDamage = 5.0f;
    hit.m_vImpulse[0] = 0.0f;
    hit.m_vImpulse[2] = 3.0f; // pushed towards +z: the NPC turns to face -z
    npc.SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nReaction);
    EXPECT_EQ(pReaction->GetCounter(), 1);
    float f[3];
    npc.GetGameplayDirection(f);
    EXPECT_NEAR(f[2], -1.0f, 1e-4f);
    npc.SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(pReaction->GetCounter(), 2) << "a second hit starts the reaction over";
    float fPenetration = 1.0f;
    npc.SendGameplayMessage(29, &fPenetration, 4);
    EXPECT_EQ(fPenetration, 2.5f);
    // Without an animation the reaction lasts no time: its next frame hands back to the idle.
    pReaction->GetGameplay()->Update();
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nIdle);
    // A short damaged message is not a hit.
    npc.SendGameplayMessage(e_MsgLifeDamaged, &hit, 8);
    EXPECT_EQ(pReaction->GetCounter(), 2);
    SetGameFrameTime(fFrame);
}

// A lethal hit on an NPC with a stun leaves it on half a point, stunned; the damaged message that follows
// must not hand the NPC to its mover reaction, or the stun never runs and nobody can finish it.
TEST(HitReactions, TheMoverReactionLeavesAStunnedNpcStunned)
{
    CGameEntity_Character npc;
    npc.SetSimulatedHere(true);
    SNpcParams idle;
    idle.SetInt("anim", 0);
    const int32_t nIdle = npc.AddComponent(new CGameComponent_Static(idle));
    SNpcParams params;
    params.SetInt("anim", 4);
    params.SetInt("animMover", -1);
    params.SetFloat("animSpeed", 1.0f);
    auto* pReaction = new CNpcComponent_HitMover(params);
    npc.AddComponent(pReaction);
    auto* pStun = new CNpcComponent_StunFinish(SNpcParams());
    const int32_t nStun = npc.AddComponent(pStun);
    npc.AddComponent(new CGameComponent_Life(20.0f, false));
    for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
        npc.GetComponent(i)->Reset();
    npc.GetBrain()->SwitchBehaviour(nIdle, false);

    // What the life does with a hit: before damage (the stun takes over and trims the damage), then damaged.
    HitInfo hit;
    hit.m_fDamage = 50.0f;
    hit.m_vImpulse[0] = 3.0f;
    npc.SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    ASSERT_EQ(npc.GetBrain()->GetActiveBehaviour(), nStun);
    npc.SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(npc.GetBrain()->GetActiveBehaviour(), nStun) << "still stunned";
    EXPECT_EQ(pReaction->GetCounter(), 0) << "no reaction started";
    EXPECT_EQ(pStun->GetBlock().nState, int32_t(CNpcComponent_StunFinish::e_StunStart));
}
