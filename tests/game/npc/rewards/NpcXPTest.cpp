// The experience of a kill: shared by the killing player and the players near the body, 10 % more per
// extra recipient, the remainder to the first ones; the last-chance bonus when the NPC was striking its
// killer.
#include "game/npc/rewards/NpcXP.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/npc/attacks/AttackMelee.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Answers the strike query as an attack in its striking phase would.
class CStrikingHalf : public CGC_GameplayInterface
{
public:
    // Imitates an attack's reply in five bytes: byte 0 is set to 1 and bytes 1 to 4 take the id of
    // the entity being struck. With a negative nStruck, or a payload shorter than five bytes,
    // nothing is written and the asker keeps the values it sent.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != e_MsgPendingMeleeHit || nStruck < 0 || nLength < 5)
            return;
        static_cast<uint8_t*>(pPayload)[0] = 1;
        // Copied with memcpy because the id starts at offset 1, which is not aligned for a 32-bit
        // integer.
        std::memcpy(static_cast<uint8_t*>(pPayload) + 1, &nStruck, 4);
    }
    // A negative id means no strike is under way, so the tests that leave it alone get no bonus.
    int32_t nStruck = -1;
};

class NpcXPTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kNpcId = 5000;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SNpcParams params;
        params.SetInt("value", 20);
        m_pNpc = Active(kNpcId, 0, 1000);
        m_pNpc->AddComponent(new CGameComponent_Npc_XP(params));
        // The pointer is kept so that a test can change whom the NPC is striking while the
        // component is already attached.
        m_pStriking = new CStrikingHalf;
        m_pNpc->AddComponent(new CGameComponent(e_ComponentKind_Attack, m_pStriking, nullptr));
    }
    // A player character at that distance from the body, listed in the session.
    CTestComponent* Player(int32_t nId, float fDistance)
    {
        CTestEntity* pPlayer = Active(nId, 0, 0);
        pPlayer->position.x = fDistance;
        auto* pLog = new CTestComponent(43, 0, true, false);
        pPlayer->AddComponent(pLog);
        m_Players.players.emplace_back(pPlayer, uint8_t(0));
        return pLog;
    }
    // Reports the death to the NPC's components with the hit that caused it, then steps the layer
    // before the caller reads the logs. The default factor of 1 leaves the experience unchanged.
    void Kill(int32_t nAttacker, float fLastChance = 1.0f)
    {
        HitInfo hit;
        hit.m_nAttackerId = nAttacker;
        hit.m_fLastChanceXpBonus = fLastChance;
        m_pNpc->SendGameplayMessage(e_MsgLifeKilled, &hit, int32_t(sizeof(hit)));
        Step(30);
    }
    // The experience the player's entity received (events 309), -1 when none came.
    static int32_t Received(const CTestComponent* pLog)
    {
        int32_t nTotal = -1;
        const SHalfLog& log = pLog->Gameplay()->log;
        // The payload is a 16-bit reason followed by a 32-bit amount, six bytes in all; records
        // with another id or size are skipped.
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == 309 && log.eventPayloads[i].size() == 6)
            {
                int16_t nReason = 0;
                int32_t nAmount = 0;
                std::memcpy(&nReason, log.eventPayloads[i].data(), 2);
                std::memcpy(&nAmount, log.eventPayloads[i].data() + 2, 4);
                EXPECT_EQ(nReason, CGameComponent_Npc_XP::kReasonKill);
                // The first event replaces the -1 by 0 before adding, so 20 gives 20 and not 19.
                nTotal = (nTotal < 0 ? 0 : nTotal) + nAmount;
            }
        return nTotal;
    }
    CTestEntity* m_pNpc = nullptr;
    CStrikingHalf* m_pStriking = nullptr;
};

TEST(NpcXPShares, ExtraRecipientsAddTenPercentAndTheFirstTakeTheRemainder)
{
    // 101 and its extra tenth make 111; 111 / 2 is 55 with 1 left over, which goes to the first
    // recipient.
    EXPECT_EQ(CGameComponent_Npc_XP::Shares(101, 2), (std::vector<int32_t>{56, 55}));
    EXPECT_EQ(CGameComponent_Npc_XP::Shares(20, 1), (std::vector<int32_t>{20}));
    EXPECT_EQ(CGameComponent_Npc_XP::Shares(10, 3), (std::vector<int32_t>{4, 4, 4})) << "10 + 2 = 12 by three";
    // With nobody to share between, the list is empty instead of holding a zero share.
    EXPECT_TRUE(CGameComponent_Npc_XP::Shares(10, 0).empty());
}

TEST_F(NpcXPTest, TheKillerAloneTakesTheWholeValue)
{
    CTestComponent* pKiller = Player(7000, 100.0f);
    CTestComponent* pFar = Player(7001, 2000.0f);
    Kill(7000);
    EXPECT_EQ(Received(pKiller), 20);
    EXPECT_EQ(Received(pFar), -1) << "2000 units away and not the killer: nothing";
}

TEST_F(NpcXPTest, AKillByALevelObjectIsSharedByThePlayersNearTheBody)
{
    CTestComponent* pA = Player(7000, 100.0f);
    // One unit inside the limit: 1999 still counts as near, while the test above shows that 2000
    // does not.
    CTestComponent* pB = Player(7001, 1999.0f);
    // An attacker id of -1 matches no player, so distance alone decides who shares.
    Kill(-1);
    EXPECT_EQ(Received(pA), 11);
    EXPECT_EQ(Received(pB), 11) << "20 + 10 % = 22 between two";
}

TEST_F(NpcXPTest, AFarKillerStillGetsHisShare)
{
    CTestComponent* pNear = Player(7001, 10.0f);
    // Listed second and far outside the range, yet counted as a recipient: the 22 points split
    // evenly into 11 and 11.
    CTestComponent* pKiller = Player(7000, 5000.0f);
    Kill(7000);
    EXPECT_EQ(Received(pKiller), 11) << "the killer comes first and takes the remainder";
    EXPECT_EQ(Received(pNear), 11);
}

TEST_F(NpcXPTest, APooledCharacterOfThePlayerListSharesNothing)
{
    CTestComponent* pKiller = Player(7000, 100.0f);
    CTestEntity* pPooled = Pooled(0); // a player character the session keeps for a later peer, not in the game
    auto* pPooledLog = new CTestComponent(43, 0, true, false);
    pPooled->AddComponent(pPooledLog);
    m_Players.players.emplace_back(pPooled, uint8_t(0));
    // Were the pooled entry counted, the value would become 22 and the killer would receive 11
    // instead of 20.
    Kill(7000);
    EXPECT_EQ(Received(pKiller), 20) << "the killer alone: no share for the pooled character";
    EXPECT_EQ(Received(pPooledLog), -1);
}

TEST_F(NpcXPTest, TheLastChanceBonusDoublesWhenTheNpcWasStrikingItsKiller)
{
    CTestComponent* pKiller = Player(7000, 100.0f);
    m_pStriking->nStruck = 7000;
    Kill(7000, 2.0f);
    EXPECT_EQ(Received(pKiller), 40);
    m_pStriking->nStruck = 7005; // striking someone else: no bonus
    Kill(7000, 2.0f);
    // The total covers both kills: 40 with the bonus, then the plain 20.
    EXPECT_EQ(Received(pKiller), 60);
}
} // namespace
