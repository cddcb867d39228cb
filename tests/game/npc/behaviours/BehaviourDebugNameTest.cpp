// The debug-name query (gameplay message 15) of an NPC's behaviours: the active behaviour writes its name
// into the caller's buffer, cut to the buffer and always ended; the behaviours that are not active leave it
// as it was.
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/obstacles/NpcFalling.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "game/npc/rewards/AlienTransform.h"
#include "tests/game/npc/obstacles/ObstacleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using obstacletest::ObstacleTest;

// Each query goes to the whole NPC, so an inactive behaviour that answered would spoil the buffer
// and fail the comparison.
class BehaviourDebugName : public ObstacleTest
{
protected:
    // nLength is the size announced to the answering behaviour, not the size of the local buffer,
    // so it must stay at or below 64.
    std::string Ask(int32_t nLength)
    {
        char buffer[64];
        // The filler makes silence visible: an unanswered query returns 63 question marks, ended
        // by the terminator in the last byte.
        std::memset(buffer, '?', sizeof(buffer));
        buffer[sizeof(buffer) - 1] = '\0';
        m_pNpc->SendGameplayMessage(e_MsgDebugName, buffer, nLength);
        return buffer;
    }
};

TEST_F(BehaviourDebugName, TheActiveBehaviourAnswersItsNameAndTheOthersStaySilent)
{
    auto* pFalling = new CGameComponent_Npc_Falling(SNpcParams{});
    auto* pObstacle = new CGameComponent_Npc_AttackObstacle(SNpcParams{});
    auto* pWalking = new CGameComponent_Attack_MeleeWalking(SNpcParams{});
    auto* pStopping = new CNpcComponent_HitStoppingPower(SNpcParams{});
    auto* pAlien = new CNpcComponent_AlienTransform();
    MakeNpc({pFalling, pObstacle, pWalking, pStopping, pAlien});
    const struct
    {
        CGameComponent* pComponent;
        const char* szName;
    } cases[] = {
        {pFalling, "FALLING"},
        {pObstacle, CGameComponent_Npc_AttackObstacle::kDebugName},
        {pWalking, "ATTACK_MELEE_WALKING"},
        {pStopping, "HIT STOPPING POWER"},
        {pAlien, "ALIEN TRANSFORM"},
    };
    for (const auto& c : cases)
    {
        // The brain switches by component index, so the pointer has to be turned into its place in
        // the NPC's list first.
        const int32_t nIndex = m_pNpc->FindComponent(c.pComponent);
        m_pNpc->GetBrain()->SwitchBehaviour(nIndex, true);
        ASSERT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), nIndex) << c.szName;
        EXPECT_EQ(Ask(64), c.szName);
        // A length of 5 leaves room for four characters and the terminator, so "FALLING" comes
        // back as "FALL".
        EXPECT_EQ(Ask(5), std::string(c.szName).substr(0, 4)) << "cut to the buffer and ended";
    }
    // Index -1 leaves no behaviour active, while all five components are still on the NPC and
    // could still answer wrongly.
    m_pNpc->GetBrain()->SwitchBehaviour(-1, true);
    EXPECT_EQ(Ask(64), std::string(63, '?')) << "no active behaviour: nobody answers";
}
} // namespace
