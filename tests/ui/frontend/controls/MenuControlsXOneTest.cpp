// The pad layout screen: opening it puts the default pad layout back, saved and applied; back returns to
// the hub; its picture covers the screen's width from the bottom, upside down from its texture.
#include "ui/frontend/controls/MenuControlsXOne.h"

#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/FakeControlsRecord.h"
#include "ui/frontend/controls/MenuChooseControls.h"

#include <gtest/gtest.h>

namespace
{
// The fixture links this scan code to the cancel goal, so pressing it acts as back on the pad.
constexpr int kPadLayoutBackScan = 0x0E;

// Registers the screen with a fake record in place, so the tests can count resets, saves and
// applications without touching real controls.
class MenuControlsXOneTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        SetUpInput({{CGameMenu::kGoalCancel, kPadLayoutBackScan}});
        // The record is installed before the screen is created, and the one it replaces is kept
        // for TearDown to put back.
        m_pPreviousRecord = CMenuChooseControls::SetRecord(&m_controls);
        ASSERT_TRUE(m_menus.Register(CMenuControls_XOne::kMenuIndex, CMenuControls_XOne::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
    }
    void TearDown() override
    {
        // The record pointer outlives the fixture while m_controls dies with it, so the old one
        // must go back here or later tests would reach a dead object.
        CMenuChooseControls::SetRecord(m_pPreviousRecord);
        menutest::CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static CMenuControls_XOne& Screen() { return *CMenuControls_XOne::Get(); }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }

    menutest::CFakeControls m_controls;
    IControlsScreenRecord* m_pPreviousRecord = nullptr;
};
} // namespace

TEST_F(MenuControlsXOneTest, OpeningRestoresTheDefaultPadLayoutAndBackReturnsToTheHub)
{
    m_menus.PushMenu(CMenuControls_XOne::kMenuIndex, 1, 1);
    EXPECT_EQ(m_controls.padResets, 1);
    EXPECT_EQ(m_controls.savedPadResets, 1) << "saved after the reset";
    EXPECT_EQ(m_controls.appliedPadResets, 1);
    EXPECT_EQ(m_controls.layoutFlag, CMenuControls_XOne::kLayoutFlagPad);
    Settle();
    Press(kPadLayoutBackScan);
    EXPECT_NE(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex) << "the closing transition plays first";
    Settle();
    // The test never pushes the hub itself, so finding it on top shows that closing the screen
    // brought it there.
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuControls_XOne::kMenuIndex));
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);

    // The variant leaves the pad table alone.
    Screen().SetVariant(true);
    m_menus.PushMenu(CMenuControls_XOne::kMenuIndex, 1, 1);
    // The count still stands at 1 from the first opening; a reset by the variant would make it 2.
    EXPECT_EQ(m_controls.padResets, 1);
}

TEST_F(MenuControlsXOneTest, ThePictureCoversTheScreenFromTheBottomUpsideDown)
{
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        m_menus.Draw();
        EXPECT_TRUE(draw.quads.empty()) << "nothing while the screen is closed";
        m_menus.PushMenu(CMenuControls_XOne::kMenuIndex, 1, 1);
        Settle();
        m_menus.Draw();
        // The variant is switched on while the screen is open, so the next draw alone must pick up
        // the other texture, without a new opening.
        Screen().SetVariant(true);
        m_menus.Draw();
    }
    // One quad for each draw of the open screen: the plain picture first, then the variant. The
    // assertion also guards the indexing below.
    ASSERT_EQ(draw.quads.size(), 2u);
    const menutest::CRecordingDraw::SQuad& q = draw.quads[0];
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 1920.0f);
    EXPECT_FLOAT_EQ(q.h, 1080.0f);
    EXPECT_EQ(q.nTexture, CMenuControls_XOne::kTexture);
    EXPECT_EQ(q.nColour, 0xFF808080u);
    // The second and fourth texture coordinates belong to the top and bottom edges, and holding
    // them swapped is what turns the picture over.
    EXPECT_FLOAT_EQ(q.aUv[1], CMenuControls_XOne::kUvBottom) << "the texture's bottom at the top";
    EXPECT_FLOAT_EQ(q.aUv[3], CMenuControls_XOne::kUvTop);
    EXPECT_EQ(draw.quads[1].nTexture, CMenuControls_XOne::kVariantTexture);
}
