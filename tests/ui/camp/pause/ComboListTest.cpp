// The combo list's content from a melee combo set: starts and their follow-ups as rows of presses, the
// same ending listed once, turning follow-ups left out, chains cut at 10 presses and lists at 50.
#include "ui/camp/pause/ComboList.h"

#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/GameDataWriter.h"
#include "tests/support/RunFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
SComboAttack ComboAttack(const std::string& sType, int32_t nAnim, int32_t nPress, const std::string& sFollows = "")
{
    SComboAttack a;
    a.sType = sType;
    a.nAnim = nAnim;
    a.nPressType = nPress;
    a.sFollowType = sFollows;
    return a;
}

// The set written to a file and read back, as the game reads it.
class ComboListTest : public ::testing::Test
{
protected:
    const CMeleeCombosXML& Load(const std::vector<SComboAttack>& attacks)
    {
        SComboSet set;
        set.sName = "COMBO_TEST";
        set.attacks = attacks;
        const std::string path = m_folder.File("MeleeCombos.xml");
        EXPECT_TRUE(WriteMeleeCombos(path.c_str(), {set}));
        m_pCombos = std::make_unique<CMeleeCombosXML>(path.c_str());
        return *m_pCombos;
    }
    static std::vector<int32_t> Presses(const SComboEntry& e)
    {
        return std::vector<int32_t>(e.aPresses, e.aPresses + e.nPressCount);
    }
    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CMeleeCombosXML> m_pCombos;
    CComboList m_list;
};

TEST_F(ComboListTest, AShortStartAndALongFollowUpMakeTwoCombos)
{
    SComboAttack jab = ComboAttack("JAB", 1, e_ShortPress);
    jab.bRunAttack = true;
    const CMeleeCombosXML& combos = Load({jab, ComboAttack("SWING", 2, e_LongPress, "JAB")});
    m_list.Build(combos, 0);
    ASSERT_EQ(m_list.GetCount(), 2);
    EXPECT_EQ(Presses(m_list.GetCombo(0)), (std::vector<int32_t>{0}));
    EXPECT_EQ(Presses(m_list.GetCombo(1)), (std::vector<int32_t>{0, 1}));
    EXPECT_STREQ(m_list.GetCombo(1).pName, "SWING");
    EXPECT_TRUE(m_list.GetCombo(1).bRun) << "the badge is the first attack's";
    EXPECT_FALSE(m_list.GetCombo(1).bRush);
    EXPECT_EQ(m_list.GetCombo(1).nLastAttackAnim, 2);

    // A negative set or one outside the table: nothing listed.
    m_list.Build(combos, -1);
    EXPECT_EQ(m_list.GetCount(), 0);
    m_list.Build(combos, 3);
    EXPECT_EQ(m_list.GetCount(), 0);
}

TEST_F(ComboListTest, SameEndingsAndTurningFollowUpsAreLeftOut)
{
    SComboAttack turning = ComboAttack("TURN", 9, e_ShortPress, "A");
    turning.fAngleBase = 90.0f;
    const CMeleeCombosXML& combos = Load({
        ComboAttack("A", 1, e_ShortPress),
        ComboAttack("B", 2, e_ShortPress, "A"),
        ComboAttack("C", 3, e_LongPress, "A"),
        ComboAttack("D", 4, e_LongPress, "B"),
        ComboAttack("E", 4, e_ShortPress, "C"), // ends on D's animation: listed once, the first found
        turning,
    });
    m_list.Build(combos, 0);
    std::vector<std::string> names;
    for (int32_t i = 0; i < m_list.GetCount(); ++i)
        names.emplace_back(m_list.GetCombo(i).pName);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "D", "C"}));
    EXPECT_EQ(Presses(m_list.GetCombo(2)), (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(ComboListTest, ChainsStopAtTenPressesAndListsAtFifty)
{
    std::vector<SComboAttack> chain = {ComboAttack("L0", 100, e_ShortPress)};
    for (int i = 1; i < 12; ++i)
        chain.push_back(ComboAttack("L" + std::to_string(i), 100 + i, i % 2 ? e_LongPress : e_ShortPress,
                                    "L" + std::to_string(i - 1)));
    m_list.Build(Load(chain), 0);
    ASSERT_EQ(m_list.GetCount(), 10);
    EXPECT_EQ(m_list.GetCombo(9).nPressCount, 10);
    EXPECT_STREQ(m_list.GetCombo(9).pName, "L9");

    // A tree of short and long follow-ups six deep (127 sequences, each its own presses): the first 50 in
    // the order found, depth first.
    std::vector<SComboAttack> tree = {ComboAttack("T", 300, e_ShortPress)};
    for (size_t n = 0; n < tree.size() && tree.size() < 127; ++n)
        for (int32_t nPress : {e_ShortPress, e_LongPress})
            tree.push_back(ComboAttack(tree[n].sType + (nPress ? "l" : "s"), 300 + int32_t(tree.size()), nPress,
                                       tree[n].sType));
    m_list.Build(Load(tree), 0);
    EXPECT_EQ(m_list.GetCount(), CComboList::kMaxCombos);
    EXPECT_STREQ(m_list.GetCombo(1).pName, "Ts");
    EXPECT_STREQ(m_list.GetCombo(2).pName, "Tss");
}

} // namespace
