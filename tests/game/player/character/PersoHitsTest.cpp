// Hits taken by the player: the reaction by stopping power, friendly fire scaled by the camp setting,
// puddles, explosive bullets, a lethal hit, and records that carry a value that is not a number.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/config/TuningFile.h"
#include "net/session/NetworkCampParams.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <cmath>
#include <limits>

namespace
{
// Keeps the counted statistics in call order, so a test can compare the whole sequence and catch a
// missing, doubled or misplaced count.
class CStatsShell : public CTestPersoShell
{
public:
    void AddOneToStatistic(int32_t nStat) override { stats.push_back(nStat); }
    // Deaths by NPC kind k count on 100 + k; the level played has statistic 28.
    int32_t GetKilledByStatistic(int32_t nKind) const override { return 100 + nKind; }
    int32_t GetLevelStatistic() const override { return 28; }
    std::vector<int32_t> stats;
};

// Once installed with SetMainGameValues, lets a test change the game mode between hits by writing
// nMode, without installing another object.
class CModeValues : public CTestValues
{
public:
    int32_t GetGameMode() const override { return nMode; }
    int32_t nMode = 0;
};

// Fixes the stopping power a player stands at 100, so that the reaction limits in the tests are
// round numbers, and puts the global tuning and camp settings back afterwards.
class PersoHits : public playertest::CPlayerEntityTest<CStatsShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        // The tuning file is written with all its values, so the array starts from the current
        // ones and just entry 140 differs. An entry left unset would load as garbage.
        float afValues[CFileVar::kCount];
        for (int i = 0; i < CFileVar::kCount; ++i)
            afValues[i] = CFileVar::GetValue(i);
        afValues[140] = 100.0f; // the stopping power a player stands
        ASSERT_TRUE(WriteTuningFile(m_run.File("Tuning.dat").c_str(), afValues));
        ASSERT_TRUE(CFileVar::Load(m_run.File("Tuning.dat").c_str()));
    }
    void TearDown() override
    {
        // The tuning values and the camp parameters are global and outlive the fixture. Without
        // this reset the entry 140 set above, or a changed friendly fire share, would leak into
        // the next test.
        CFileVar::ResetToDefaults();
        Network::CNetworkCampParams::GetParams() = Network::SCampParams{};
        CPlayerEntityTest::TearDown();
    }
    // Builds a hit with no attacker (-1) and no stopping power unless told otherwise. The impulse
    // points along -z, against a player facing +z, so the hit strikes from the front.
    static HitInfo Hit(uint8_t nKind, float fDamage, int32_t nAttacker = -1, float fStopping = 0.0f)
    {
        HitInfo hit;
        hit.m_nHitKind = nKind;
        hit.m_fDamage = fDamage;
        hit.m_nAttackerId = nAttacker;
        hit.m_fStoppingPower = fStopping;
        hit.m_vImpulse[2] = -1.0f;
        return hit;
    }
    testsupport::CTempRunFolder m_run;
};

TEST_F(PersoHits, TheStoppingPowerChoosesTheReaction)
{
    CPersonnage* pPlayer = Player(20000);
    const struct
    {
        // With the limit T at 100, a hit of 300 is exactly 3T and still medium, while 300.5 is
        // already hard. The climbing row has class -1, which skips the class check below.
        float fStopping;
        int32_t nState; // before the hit
        int32_t nClass;
        int32_t nStateAfter;
    } cases[] = {
        {100.0f, e_PersoState_Free, 0, e_PersoState_Free},           // T: a flinch
        {300.0f, e_PersoState_Free, 1, e_PersoState_HitReaction},    // 3T: medium
        {300.5f, e_PersoState_Free, 2, e_PersoState_HitReaction},    // above 3T: hard
        {1000.0f, e_PersoState_Climb, -1, e_PersoState_Climb},       // climbing never reacts
    };
    for (const auto& c : cases)
    {
        // The row before may have left the player in a hit reaction and short of life, so both are
        // set again before each hit.
        pPlayer->SetActionState(c.nState);
        pPlayer->RefillLife();
        const float fLife = pPlayer->GetLife();
        // There is no attacker, so friendly fire does not scale the 10 points and the full amount
        // can be expected.
        pPlayer->TakeHit(Hit(e_HitKind_Rush, 10.0f, -1, c.fStopping));
        EXPECT_EQ(pPlayer->GetActionState(), c.nStateAfter) << c.fStopping;
        if (c.nClass >= 0)
        {
            EXPECT_EQ(pPlayer->GetReactionClass(), c.nClass) << c.fStopping;
        }
        EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 10.0f) << "every case damages: " << c.fStopping;
    }
    // The hit came along the facing's opposite: the medium and hard reactions play their front variant.
    EXPECT_EQ(pPlayer->GetReactionAnim() % 2, 1);
}

TEST_F(PersoHits, FriendlyFireIsScaledOnTheReceivingSide)
{
    CPersonnage* pPlayer = Player(20000);
    // Attacker 20001 has to exist as a player, here one owned by a peer, for the bullet below to
    // count as friendly fire.
    Player(20001, kPeer);
    const float fLife = pPlayer->GetLife();
    // 20 points at the default 10 % take 2.
    pPlayer->TakeHit(Hit(e_HitKind_Bullet, 20.0f, 20001));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 2.0f) << "a player's bullet deals 10 % by default";
    Network::CNetworkCampParams::GetParams().nFriendlyFirePercent = 50;
    // No entity has id 777. At 50 % the hit takes 10, which makes 12 with the first 2; a share
    // applied twice would take 5 and leave the total at 7.
    pPlayer->TakeHit(Hit(e_HitKind_CampTrapKill, 20.0f, 777));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 12.0f) << "an unknown attacker of a physics object: the share once";
}

TEST_F(PersoHits, PuddlesDamageAtMostEveryFifthOfASecond)
{
    CPersonnage* pPlayer = Player(20000);
    const float fLife = pPlayer->GetLife();
    pPlayer->TakeHit(Hit(e_HitKind_GroundPuddle, 5.0f));
    // 0.19 s is just short of the 0.2 s interval, so the second puddle hit takes nothing.
    SetEngineClockTime(GetEngineClockTime() + 0.19f);
    pPlayer->TakeHit(Hit(e_HitKind_GroundPuddle, 5.0f));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 5.0f);
    // This is 0.21 s after the first hit but just 0.02 s after the refused one. The expected
    // damage shows that the interval runs from the last puddle hit that hurt, and that a refused
    // hit does not restart it.
    SetEngineClockTime(GetEngineClockTime() + 0.02f);
    pPlayer->TakeHit(Hit(e_HitKind_GroundPuddle, 5.0f));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 10.0f);
}

TEST_F(PersoHits, ASecondExplosiveBulletDuringItsReactionDoesNoDamage)
{
    CPersonnage* pPlayer = Player(20000);
    const float fLife = pPlayer->GetLife();
    // A stopping power of 1000 is far above 3T, so this hit puts the player in the hard reaction
    // that shields him from the next bullet.
    pPlayer->TakeHit(Hit(e_HitKind_ExplosiveBullet, 10.0f, -1, 1000.0f));
    ASSERT_EQ(pPlayer->GetActionState(), e_PersoState_HitReaction) << "a hard reaction";
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 10.0f);
    pPlayer->TakeHit(Hit(e_HitKind_ExplosiveBullet, 10.0f, -1, 1000.0f));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 10.0f) << "the same blast's next bullet while reacting";
    // Ends the reaction by hand. The third bullet is the same as the second, so the state alone
    // decides whether it hurts.
    pPlayer->SetActionState(e_PersoState_Free);
    pPlayer->TakeHit(Hit(e_HitKind_ExplosiveBullet, 10.0f, -1, 1000.0f));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife - 20.0f) << "once the reaction is over it hurts again";
}

TEST_F(PersoHits, ALethalHitCountsTheDeathAndKnocksThePlayerDown)
{
    CPersonnage* pPlayer = Player(20000);
    // Damage equal to the remaining life is enough to kill; it need not exceed it.
    pPlayer->TakeHit(Hit(7, pPlayer->GetLife()));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), 0.0f);
    EXPECT_TRUE(pPlayer->IsDown());
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand);
    // With no attacker, the death itself (statistic 0) is the one thing counted here.
    EXPECT_EQ(m_Shell.stats, std::vector<int32_t>{0});
}

TEST_F(PersoHits, ADeathCountsTheKillersAndTheModesStatistics)
{
    CNpcDescriptionTable table(nullptr);
    // The description gets index 0, and an NPC's entity type is kEntityTypeNpcFirst plus that
    // index. This ties entity 30000 to the wolf, whose last argument 5 is the kind counted on.
    ASSERT_EQ(table.AddDescription("wolf", -1, -1, -1, -1, 0, 5), 0);
    Active(30000, 0, kEntityTypeNpcFirst); // an NPC of the wolf's description (kind 5)
    Active(30001, 0, kEntityTypePlayer);
    Active(30002, 0, 2014);
    Active(30003, 0, kEntityTypeNpcFirst + 1); // a description the table does not hold
    CModeValues values;
    // The global pointer now refers to a local object, so the previous one has to be put back
    // before the test returns.
    IMainGameValues* pPrevious = SetMainGameValues(&values);
    // The order is the death (0), then the killer, then the mode. The wolf gives 100 + 5 = 105, a
    // player 2, type 2014 gives 1, and an unknown description or no attacker adds nothing. Mode 1
    // adds 27, mode 2 adds the level's 28 and mode 0 nothing.
    const struct
    {
        int32_t nAttacker;
        int32_t nMode; // 1 camp, 2 raid
        std::vector<int32_t> stats;
    } cases[] = {
        {30000, 1, {0, 105, 27}},
        {30001, 2, {0, 2, 28}},
        {30002, 0, {0, 1}},
        {30003, 1, {0, 27}},
        {-1, 2, {0, 28}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        m_Shell.stats.clear();
        values.nMode = cases[i].nMode;
        // Each row needs a new player, because the one before is down and could not die again.
        CPersonnage* pPlayer = Player(20000 + int32_t(i));
        // Attacker 30001 is a player, so the default 10 % applies: a hundred times the life still
        // deals ten times the life and kills.
        pPlayer->TakeHit(Hit(7, pPlayer->GetLife() * 100.0f, cases[i].nAttacker)); // past friendly fire
        ASSERT_TRUE(pPlayer->IsDown());
        EXPECT_EQ(m_Shell.stats, cases[i].stats) << "attacker " << cases[i].nAttacker;
    }
    SetMainGameValues(pPrevious);
}

TEST_F(PersoHits, ARecordWithAValueThatIsNotANumberIsDropped)
{
    CPersonnage* pPlayer = Player(20000);
    const float fLife = pPlayer->GetLife();
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 4; ++i)
    {
        // The rest of the record is valid: 10 points of damage and a stopping power that would
        // bring a hard reaction. Unchanged life and state at the end therefore show that one bad
        // field drops the whole record, not just its own effect.
        HitInfo hit = Hit(e_HitKind_Explosion, 10.0f, -1, 1000.0f);
        (i == 0 ? hit.m_fDamage : i == 1 ? hit.m_vImpulse[1] : i == 2 ? hit.m_fStoppingPower : hit.m_fLastChanceXpBonus) =
            i % 2 ? fInf : fNaN;
        const std::string log = testsupport::CaptureLog([&] { pPlayer->TakeHit(hit); });
        EXPECT_NE(log.find("dropped"), std::string::npos) << i;
    }
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
}
} // namespace
