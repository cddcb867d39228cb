// The equipment screen's preview turned by the mouse: the second button pressed over the panel grabs it and
// the mouse's motion turns it (sensitivity / 1000 x 5 radians a unit) while the button stays held; a press
// that begins off the panel, or a release, turns nothing; reopening faces it front again.
#include "ui/MenuInputTest.h"

#include "engine/foundation/input/Mouse.h"
#include "ui/camp/character/MenuCharacterSlots.h"

#include <gtest/gtest.h>

namespace character_slots_turn_test
{
constexpr int kBackScan = 0x01; // Escape

class MenuCharacterSlotsTurnTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        SetUpInput({{CGameMenu::kGoalCancel, kBackScan}});
        ASSERT_TRUE(m_menus.Register(CMenuCharacterSlots::kMenuIndex, CMenuCharacterSlots::CreateScreen()));
        if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
        {
            m_fSensitivity = pMouse->m_Cursor.m_fSensibility;
            pMouse->m_Cursor.m_fSensibility = 2.0f;
        }
    }
    void TearDown() override
    {
        if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
            pMouse->m_Cursor.m_fSensibility = m_fSensitivity;
        m_menus.ClearStack();
        menutest::CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    CMenuCharacterSlots& Screen() { return *static_cast<CMenuCharacterSlots*>(m_menus.GetMenu(CMenuCharacterSlots::kMenuIndex)); }
    void Reopen()
    {
        m_menus.ClearStack();
        ASSERT_EQ(m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        for (int i = 0; i < 15; ++i)
            Frame();
        ASSERT_EQ(Screen().GetState(), e_MenuState_Open);
    }
    void MouseFrame(bool bHeld, int32_t nMoveX)
    {
        m_input.m_backend.m_Mouse.aButtons[1] = bHeld ? 0x80 : 0;
        m_input.m_backend.m_Mouse.nMoveX = nMoveX;
        Frame();
    }
    float m_fSensitivity = 1.0f;
};

TEST_F(MenuCharacterSlotsTurnTest, APressOverThePanelTurnsThePreviewByTheMouseMotion)
{
    ASSERT_NE(CMouseZozUre::Get(0), nullptr);
    struct SCase
    {
        float x, y;
        bool bOverPanel;
    };
    const SCase cases[] = {
        {500.0f, 600.0f, true},   // the preview
        {930.0f, 990.0f, true},   // the panel's bottom right corner
        {1300.0f, 600.0f, false}, // the inventory list
        {500.0f, 100.0f, false},  // above the panel
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "press at " << c.x << ", " << c.y);
        Reopen();
        MouseAt(c.x, c.y);
        MouseFrame(true, 0);
        EXPECT_EQ(Screen().IsTurningByMouse(), c.bOverPanel);
        // Three frames of 40 units at sensitivity 2: 3 x 40 x 2 / 1000 x 5 radians.
        for (int i = 0; i < 3; ++i)
            MouseFrame(true, 40);
        EXPECT_NEAR(Screen().GetPreviewAngle(), c.bOverPanel ? 1.2f : 0.0f, 1e-4f);
        // Released: the motion no longer turns it.
        MouseFrame(false, 0);
        MouseFrame(false, 40);
        EXPECT_FALSE(Screen().IsTurningByMouse());
        EXPECT_NEAR(Screen().GetPreviewAngle(), c.bOverPanel ? 1.2f : 0.0f, 1e-4f);
    }
    MouseAt(500.0f, 600.0f);
    MouseFrame(true, 0);
    MouseFrame(true, -200); // -2 radians from the front: wrapped into 0..2 pi
    EXPECT_NEAR(Screen().GetPreviewAngle(), 6.2831855f - 2.0f, 1e-4f);
    MouseFrame(false, 0);
    Reopen();
    EXPECT_EQ(Screen().GetPreviewAngle(), 0.0f) << "reopened: facing front";
}
} // namespace character_slots_turn_test
