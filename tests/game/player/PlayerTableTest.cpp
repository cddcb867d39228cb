// The process-wide player table: constructed players join it in order, the level load hands each one a draw
// message, and a player's destruction empties it.
#include "game/player/Personnage.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(PlayerTable, PlayersJoinInOrderTakeDrawMessagesAndADestructionEmptiesTheTable)
{
    ASSERT_EQ(CPersonnage::GetPlayerCount(), 0);
    CPersonnage first;
    auto pSecond = std::make_unique<CPersonnage>();
    ASSERT_EQ(CPersonnage::GetPlayerCount(), 2);
    EXPECT_EQ(CPersonnage::GetPlayerAt(0), &first);
    EXPECT_EQ(CPersonnage::GetPlayerAt(1), pSecond.get());
    EXPECT_EQ(CPersonnage::GetPlayerAt(2), nullptr);
    EXPECT_EQ(CPersonnage::GetPlayerAt(-1), nullptr);
    EXPECT_EQ(first.GetTypeNumber(), 0) << "the player character is entity type 0";

    for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
        EXPECT_TRUE(CGameEntity::SendDrawMessage(CPersonnage::GetPlayerAt(i), 161, nullptr, 0));
    EXPECT_FALSE(CGameEntity::SendDrawMessage(nullptr, 161, nullptr, 0));
    EXPECT_EQ(first.m_nDrawMessages, 1);
    EXPECT_EQ(pSecond->m_nLastDrawMessage, 161);

    pSecond.reset();
    EXPECT_EQ(CPersonnage::GetPlayerCount(), 0) << "the players go together: no stale entry stays";
    EXPECT_EQ(CPersonnage::GetPlayerAt(0), nullptr);
}
} // namespace
