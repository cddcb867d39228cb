// The attack choice: the life bands and weights of the entries, the draw by weight, the attacks that may
// not attack now (message 41), the take-over before a choice (message 43), the 16-entry limit, and the
// water variant's ground and water entries.
#include "game/npc/attacks/AttackChoice.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/fx/water/WaterLevels.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
// An attack behaviour whose gameplay half answers message 41 with its own verdict.
class CChoiceAttackHalf : public CGC_GameplayInterface
{
public:
    // The answer is written only to refuse: the byte is cleared when bCan is false and otherwise
    // left as the sender set it, so the sender has to start it at a non-zero value to read a yes.
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        if (nId == e_MsgCanAttack && !bCan)
            *static_cast<uint8_t*>(pPayload) = 0;
    }
    bool bCan = true;
};
class CChoiceAttack : public CGameComponent
{
public:
    CChoiceAttack() : CGameComponent(3, new CChoiceAttackHalf, nullptr) {}
    // The cast holds because the constructor always installs a CChoiceAttackHalf as the gameplay
    // half.
    void SetCan(bool b) { static_cast<CChoiceAttackHalf*>(GetGameplay())->bCan = b; }
};
// A component that takes the choice over (message 43) while armed.
class CChoiceTakeOverHalf : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        // The opposite sense of message 41: the byte is raised to claim the choice, and an unarmed
        // component leaves it untouched.
        if (nId == e_MsgTakeOver && bArmed)
            *static_cast<uint8_t*>(pPayload) = 1;
    }
    bool bArmed = false;
};

// The default lifeMin of -1 switches the life test off, so such an entry counts at any life.
SNpcParams Entry(float fWeight, float fMin = -1.0f, float fMax = -1.0f)
{
    SNpcParams p;
    p.SetFloat("weight", fWeight);
    p.SetFloat("lifeMin", fMin);
    p.SetFloat("lifeMax", fMax);
    return p;
}

// The weight is fixed at 2, so each case reads 2 inside its band and 0 outside it.
SAttackChoiceEntry Band(float fMin, float fMax)
{
    SAttackChoiceEntry e;
    e.fWeight = 2.0f;
    e.fLifeMin = fMin;
    e.fLifeMax = fMax;
    return e;
}
} // namespace

TEST(AttackChoice, LifeBandsAreInclusiveAndANegativeMinimumSwitchesThemOff)
{
    struct
    {
        // The band is in percent while the ratio runs from 0 to 1. At 0.4 the life sits on the
        // upper edge of 0..40 and on the lower edge of 40..100, and both count; 41..100 just
        // misses it.
        float fMin, fMax, fRatio, fWeight;
    } const kCases[] = {
        {40, 100, 0.4f, 2.0f}, {0, 40, 0.4f, 2.0f}, {41, 100, 0.4f, 0.0f}, // 40 % of the life
        {-1, 10, 0.9f, 2.0f},  {-1, -1, 0.0f, 2.0f},                      // no life test
        {0, -1, 0.5f, 0.0f},   {0, -1, 0.0f, 0.0f},                       // a minimum without maximum: never
        {0, 20, 1.0f, 0.0f},   {0, 20, 0.2f, 2.0f},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(GetAttackWeight(Band(c.fMin, c.fMax), c.fRatio), c.fWeight) << c.fMin << ".." << c.fMax << " at " << c.fRatio;
}

TEST(AttackChoice, TheFirstWeightAboveWhatIsLeftOfTheDrawWins)
{
    const std::array<float, 3> w = {1.0f, 0.0f, 3.0f};
    // Traced: 1 is not above the draw of 1, which leaves 0; the weight 0 is not above 0; 3 is, so
    // index 2 wins. The comparison has to be strict, or the empty entry would be chosen here.
    EXPECT_EQ(PickWeighted(w, 1.0f), 2) << "a draw of 0.25 of 4: the first needs less than 1, the empty one never wins";
    EXPECT_EQ(PickWeighted(w, 0.0f), 0);
    EXPECT_EQ(PickWeighted(w, 3.99f), 2);
    EXPECT_EQ(PickWeighted(w, 4.0f), -1) << "a draw that used up the whole total chooses nothing";
    EXPECT_EQ(PickWeighted(std::array<float, 2>{0.0f, 0.0f}, 0.0f), -1);
}

class AttackChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setting outlives the test, so it is kept here and put back in TearDown.
        m_bBoxes = AreMessageBoxesEnabled();
        SetMessageBoxesEnabled(false);
        m_Npc.SetSimulatedHere(true);
        m_pTakeOver = new CChoiceTakeOverHalf;
        m_Npc.AddComponent(new CGameComponent(e_ComponentKind_Generic, m_pTakeOver, nullptr));
        for (CChoiceAttack*& p : m_apAttacks)
        {
            p = new CChoiceAttack;
            m_Npc.AddComponent(p);
        }
    }
    void TearDown() override
    {
        SetMessageBoxesEnabled(m_bBoxes);
        ResetWaterLevels();
    }
    // The chooser entered as the brain enters it; the behaviour it switched to (-1: none).
    int32_t Choose(CNpcAttackChooser& chooser)
    {
        // Clearing the active behaviour first makes a -1 mean that this very call switched to
        // nothing, instead of showing what an earlier call left behind.
        m_Npc.GetBrain()->SwitchBehaviour(-1, false);
        chooser.GetGameplay()->Enter();
        return m_Npc.GetBrain()->GetActiveBehaviour();
    }
    CGameEntity_Character m_Npc;
    CChoiceTakeOverHalf* m_pTakeOver = nullptr;
    std::array<CChoiceAttack*, 3> m_apAttacks{};
    bool m_bBoxes = true;
};

TEST_F(AttackChooserTest, AVetoedAttackIsNeitherCountedNorChosenAndATakeOverChoosesNothing)
{
    auto* pChooser = new CGameComponent_ChooseAttack_Random({});
    m_Npc.AddComponent(pChooser);
    // Only the first and third attacks are entered, so an entry's place in the chooser differs
    // from its component index, which is what the brain reports.
    ASSERT_TRUE(pChooser->AddAttack(m_apAttacks[0], Entry(1.0f)));
    ASSERT_TRUE(pChooser->AddAttack(m_apAttacks[2], Entry(1.0f)));
    const int32_t nFirst = m_Npc.FindComponent(m_apAttacks[0]), nThird = m_Npc.FindComponent(m_apAttacks[2]);
    RandomSeed(5);
    m_apAttacks[0]->SetCan(false);
    // With the first attack refused, only a weight of 1 is left and every draw must find the
    // third. Were the refused weight still in the total, a draw of 1.5 out of 2 would pass the
    // remaining 1 and choose nothing.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Choose(*pChooser), nThird) << "the attack on cooldown is skipped";
    m_apAttacks[2]->SetCan(false);
    EXPECT_EQ(Choose(*pChooser), -1) << "nothing may attack: nothing is sent";
    m_apAttacks[0]->SetCan(true);
    // The first attack may attack again at this point, so the -1 can only come from the take-over.
    m_pTakeOver->bArmed = true;
    EXPECT_EQ(Choose(*pChooser), -1) << "the alert plays before the first choice";
    m_pTakeOver->bArmed = false;
    EXPECT_EQ(Choose(*pChooser), nFirst);
}

TEST_F(AttackChooserTest, SixteenEntriesAtMostAndOnlyComponentsOfItsEntity)
{
    auto* pChooser = new CGameComponent_ChooseAttack_Random({});
    m_Npc.AddComponent(pChooser);
    // Three attacks fill 16 entries, so the same component may be entered repeatedly; the limit
    // counts entries, not distinct attacks.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(pChooser->AddAttack(m_apAttacks[size_t(i % 3)], Entry(float(i + 1))));
    EXPECT_FALSE(pChooser->AddAttack(m_apAttacks[0], Entry(100.0f))) << "a 17th entry is refused";
    ASSERT_EQ(pChooser->GetEntries().size(), 16u);
    // Entry i was given the weight i + 1. A refused entry that had replaced the last one would
    // show 100 here.
    EXPECT_EQ(pChooser->GetEntries()[15].fWeight, 16.0f) << "the first 16 stay";
    CChoiceAttack stranger;
    EXPECT_FALSE(pChooser->AddAttack(&stranger, Entry(1.0f))) << "an attack not attached to the NPC";
    EXPECT_FALSE(pChooser->AddAttack(nullptr, Entry(1.0f)));
}

TEST_F(AttackChooserTest, TheWaterVariantChoosesByWhereTheNpcStands)
{
    auto* pChooser = new CGameComponent_ChooseAttack_WaterRandom({});
    m_Npc.AddComponent(pChooser);
    // The first entry sets neither flag and relies on the defaults, which make it a ground entry.
    // The third clears "ground" without setting "water", so it fits nowhere; its weight of 5 would
    // win most draws if it were counted by mistake.
    SNpcParams ground = Entry(1.0f), water = Entry(1.0f), never = Entry(5.0f);
    water.SetInt("ground", 0);
    water.SetInt("water", 1);
    never.SetInt("ground", 0);
    ASSERT_TRUE(pChooser->AddAttack(m_apAttacks[0], ground));
    ASSERT_TRUE(pChooser->AddAttack(m_apAttacks[1], water));
    ASSERT_TRUE(pChooser->AddAttack(m_apAttacks[2], never));
    RandomSeed(11);
    // Without a level no water lies anywhere: only the ground entry can be chosen.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Choose(*pChooser), m_Npc.FindComponent(m_apAttacks[0]));
}
