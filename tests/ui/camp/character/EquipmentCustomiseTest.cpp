// The equipment screen's customisation button in a split game: the customisation screen it opens edits
// the equipment screen's own player, not the first local one, and forgets that player once it closes; the
// button opens nothing while the first HUD counts down to the return.
#include "ui/TestMenuList.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/frontend/coop/MenuPlayerCustomization.h"
#include "ui/hud/MenuHud.h"

#include "game/data/characters/PersoApparence.h"
#include "game/data/database/GameDataWriter.h"
#include "game/player/character/Personnage.h"
#include "game/player/presentation/PersoApparenceComponent.h"
#include "game/player/weapons/PersoEquipment.h"
#include "tests/support/RunFolder.h"
#include "ui/framework/menus/MenuCodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using Custo = CMenuPlayerCustomization;
constexpr int32_t kHeadRow = 1;

SApparenceRecord LookOf(CPersonnage& player)
{
    SApparenceRecord record{};
    player.SendGameplayMessage(CPersoComponent_Apparence::kMessageGet, &record, sizeof(record));
    return record;
}

class EquipmentCustomise : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SPersoApparenceData man;
        man.textureLists = {{"HEAD", "", {"h0", "h1", "h2"}}, {"SKIN", "", {"s0", "s1"}}};
        ASSERT_TRUE(WritePersoApparence(m_folder.File("Man.xml").c_str(), man));
        const std::string custo = m_folder.File(CPersoApparenceXML::kFileName);
        ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Man.xml"}));
        m_pCusto = std::make_unique<CPersoApparenceXML>(custo.c_str(), (m_folder.Path().string() + "/").c_str());
        ASSERT_TRUE(m_menus.Register(CMenuCharacterSlots::kMenuIndex, CMenuCharacterSlots::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(Custo::kMenuIndex, Custo::CreateScreen()));
        m_pFirst = std::make_unique<CPersonnage>();
        m_pSecond = std::make_unique<CPersonnage>();
        for (CPersonnage* p : {m_pFirst.get(), m_pSecond.get()})
        {
            SApparenceRecord start{}; // head 0 for both
            p->SendGameplayMessage(CPersoComponent_Apparence::kMessageSet, &start, sizeof(start));
        }
    }
    CMenuCharacterSlots& Slots() { return *static_cast<CMenuCharacterSlots*>(m_menus.GetMenu(CMenuCharacterSlots::kMenuIndex)); }

    testsupport::CTempRunFolder m_folder;
    std::unique_ptr<CPersoApparenceXML> m_pCusto;
    menutest::CTestMenuList m_menus;
    std::unique_ptr<CPersonnage> m_pFirst;
    std::unique_ptr<CPersonnage> m_pSecond;
    CPersoEquipment m_Equipment;
};

TEST_F(EquipmentCustomise, TheSecondPlayersButtonChangesTheSecondPlayer)
{
    Slots().SetData(m_pSecond.get(), &m_Equipment);
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    Slots().SelectMenu(CMenuCharacterSlots::kCustomise);
    ASSERT_TRUE(m_menus.IsMenuInStack(Custo::kMenuIndex));
    Custo* pCusto = Custo::Get();
    ASSERT_NE(pCusto, nullptr);
    pCusto->SelectMenu(Custo::kRowCount + kHeadRow); // the next head
    const int32_t nHead = Custo::RowByte(kHeadRow);
    EXPECT_EQ(LookOf(*m_pSecond).ab[nHead], 1) << "the equipment screen's player wears the new head";
    EXPECT_EQ(LookOf(*m_pFirst).ab[nHead], 0) << "the other player keeps the look";

    pCusto->SelectMenu(Custo::kCodeValidate);
    m_menus.Settle();
    m_menus.Settle();
    ASSERT_FALSE(m_menus.IsMenuInStack(Custo::kMenuIndex));
    // Opened by anything else afterwards, the screen no longer holds the second player.
    m_menus.PushMenu(Custo::kMenuIndex, 1, 1);
    pCusto->SelectMenu(Custo::kRowCount + kHeadRow);
    EXPECT_EQ(LookOf(*m_pSecond).ab[nHead], 1);
}
} // namespace

namespace
{
// While the first player's HUD counts down to the return, the button opens nothing and the equipment
// screen stays.
TEST_F(EquipmentCustomise, TheReturnCountdownKeepsTheButtonFromOpeningTheCustomisation)
{
    ASSERT_TRUE(m_menus.Register(CMenu_HUD::kFirstMenuIndex, CMenu_HUD::CreateScreen()));
    auto* pHud = dynamic_cast<CMenu_HUD*>(m_menus.GetMenu(CMenu_HUD::kFirstMenuIndex));
    ASSERT_NE(pHud, nullptr);
    pHud->StartReturnCountdown(CMenu_HUD::kReturnFailed);
    Slots().SetData(m_pSecond.get(), &m_Equipment);
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    Slots().SelectMenu(CMenuCharacterSlots::kCustomise);
    EXPECT_FALSE(m_menus.IsMenuInStack(Custo::kMenuIndex));
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuCharacterSlots::kMenuIndex));
    pHud->ClearReturnCountdown();
    Slots().SelectMenu(CMenuCharacterSlots::kCustomise);
    EXPECT_TRUE(m_menus.IsMenuInStack(Custo::kMenuIndex)) << "once the countdown is over";
}
} // namespace

namespace
{
const CGameEntity* s_pPadOwner = nullptr; // the character whose pad is pushed fully to the left

// Opened from the second player's equipment screen, the customisation screen turns the model by that
// player's pad only: the first player's pushed pad turns nothing.
TEST_F(EquipmentCustomise, TheModelTurnsByTheEditedPlayersOwnPad)
{
    Custo::SShellHooks hooks;
    hooks.pfnGetPressure = [](CGameEntity* pCharacter, int32_t nGoal) {
        return pCharacter && pCharacter == s_pPadOwner && nGoal == Custo::kGoalTurnLeft ? 1.0f : 0.0f;
    };
    const Custo::SShellHooks previous = Custo::SetShellHooks(hooks);
    Slots().SetData(m_pSecond.get(), &m_Equipment);
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    Slots().SelectMenu(CMenuCharacterSlots::kCustomise);
    m_menus.Settle();
    Custo* pCusto = Custo::Get();
    ASSERT_NE(pCusto, nullptr);
    ASSERT_TRUE(pCusto->IsOpenOnTop(Custo::kMenuIndex));

    s_pPadOwner = m_pFirst.get();
    m_menus.Update(0.25f);
    EXPECT_FLOAT_EQ(pCusto->GetRotation(), 0.0f) << "the first player's pad";
    s_pPadOwner = m_pSecond.get();
    m_menus.Update(0.25f);
    EXPECT_NEAR(pCusto->GetRotation(), 1.5f, 1e-4f) << "the second player's pad at full pressure";
    s_pPadOwner = nullptr;
    Custo::SetShellHooks(previous);
}
} // namespace
