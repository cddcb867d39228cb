// The melee line of a weapon's tooltip: damage a second over the weapon's combo set, from each attack's
// animation length, damage factor and duration, as the combo file gives them.
#include "ui/camp/items/PlayerTooltipOwner.h"

#include "game/camp/services/GlobalLevel.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/data/database/GameDataWriter.h"
#include "tests/game/entities/EntityFixture.h" // the test entity
#include "tests/support/RunFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Animation n lasts n / 2 seconds; animation 9 has no length.
float TooltipHalfLength(const void*, int32_t nAnim)
{
    return nAnim == 9 ? 0.0f : float(nAnim) * 0.5f;
}

SComboAttack TooltipAttack(int32_t nAnim, float fScale, float fComboTime)
{
    SComboAttack a;
    a.sType = "HIT" + std::to_string(nAnim);
    a.nAnim = nAnim;
    a.fDamageScale = fScale;
    a.fComboTime = fComboTime;
    return a;
}
} // namespace

TEST(PlayerTooltipOwner, MeleeEstimateAveragesTheComboSetsDamageASecond)
{
    testsupport::CTempRunFolder folder;
    SComboSet set;
    set.sName = "COMBO_TOOLTIP";
    // Attack 1: L 1 s, C 2, M 0.5 s: s1 += 10 x 2 / 0.5 = 40, s2 += 20.
    // Attack 2: L 2 s, C 1, no combo time (M = L): s1 += 5, s2 += 5.
    // Attack 3: no animation length: left out.
    set.attacks = {TooltipAttack(2, 2.0f, 0.5f), TooltipAttack(4, 1.0f, -1.0f), TooltipAttack(9, 3.0f, 1.0f)};
    const std::string path = folder.File("MeleeCombos.xml");
    ASSERT_TRUE(WriteMeleeCombos(path.c_str(), {set}));
    CMeleeCombosXML combos(path.c_str());

    // (45 / 2 + 25 / 2) / 2 = 17.5
    EXPECT_FLOAT_EQ(CPlayerTooltipOwner::MeleeEstimate(10.0f, &combos, 0, TooltipHalfLength, nullptr), 17.5f);
    // No table, a set outside it, or no way to time the animations: unknown, so the line is left out.
    EXPECT_EQ(CPlayerTooltipOwner::MeleeEstimate(10.0f, nullptr, 0, TooltipHalfLength, nullptr), -1.0f);
    EXPECT_EQ(CPlayerTooltipOwner::MeleeEstimate(10.0f, &combos, 1, TooltipHalfLength, nullptr), -1.0f);
    EXPECT_EQ(CPlayerTooltipOwner::MeleeEstimate(10.0f, &combos, -1, TooltipHalfLength, nullptr), -1.0f);
    EXPECT_EQ(CPlayerTooltipOwner::MeleeEstimate(10.0f, &combos, 0, nullptr, nullptr), -1.0f);
}

// The tooltips read the player's level as his level component answers it: the whole record (level and
// progression); a question of one value was left unanswered and read level 0.
TEST(PlayerTooltipOwner, ReadsThePlayersLevelFromHisLevelComponent)
{
    CTestEntity player(kEntityTypePlayer);
    auto* pLevel = new CGameComponent_GlobalLevel;
    player.AddComponent(pLevel);
    pLevel->Gameplay()->Set(4, 1); // both halves
    EXPECT_EQ(CPlayerTooltipOwner::QueryLevel(&player), 4);
    CTestEntity other(kEntityTypePlayer);
    EXPECT_EQ(CPlayerTooltipOwner::QueryLevel(&other), 0) << "no level component: no level";
    EXPECT_EQ(CPlayerTooltipOwner::QueryLevel(nullptr), 0);
}
