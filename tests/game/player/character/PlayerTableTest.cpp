// The process-wide player table: constructed players join it in order, the level load hands each one a draw
// message, and a player's destruction empties it.
#include "game/entities/entity/GameComponent.h"
#include "game/player/character/Personnage.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A presentation half that keeps the ids of the draw messages it is handed.
class CMessageLog : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override { ids.push_back(nId); }
    std::vector<int32_t> ids;
};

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
    EXPECT_EQ(first.GetEntityType(), 0) << "the player character is entity type 0";
    auto* pLog = new CMessageLog;
    first.AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, pLog));

    for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
        CPersonnage::GetPlayerAt(i)->SendDrawMessage(161, nullptr, 0);
    EXPECT_EQ(pLog->ids, std::vector<int32_t>{161});

    pSecond.reset();
    EXPECT_EQ(CPersonnage::GetPlayerCount(), 0) << "the players go together: no stale entry stays";
    EXPECT_EQ(CPersonnage::GetPlayerAt(0), nullptr);
}
} // namespace
