// Item list rows and filter labels: the row's own copies of its texts are bounded, an icon of -1 keeps
// the scales, the second line is drawn under the name, and a label moved by MoveTo never takes a pointer.
#include "ui/framework/buttons/ButtonFilter.h"
#include "ui/framework/buttons/ButtonListInventory.h"

#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds list rows and a filter label directly, with no screen or matrix around them, and reads
// back their captions, buffers and regions. The fixture loads the common font bank before each
// test, because the glyph helper asks it for codes, and unloads it afterwards. Tests that draw
// first put a recording draw in scope, then look at what Draw sent to it or left in the row.
class ButtonListInventoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FontTestBank::LoadCommon()); }
    void TearDown() override { FontTestBank::UnloadAll(); }
    // Gives n equal glyph codes and a closing 0, so data() can be passed as a terminated text. The
    // vector must outlive any use of that pointer.
    static std::vector<GlyphCode> Glyphs(size_t n, char c)
    {
        std::vector<GlyphCode> v(n, FontTestBank::Glyph(c));
        v.push_back(0);
        return v;
    }
    // Counts the codes before the terminator; the pointer is read at once, so it must not be null.
    static size_t Length(const GlyphCode* p)
    {
        size_t n = 0;
        while (p[n])
            ++n;
        return n;
    }
};

TEST_F(ButtonListInventoryTest, NamesAndSecondLinesAreCutToTheirBuffers)
{
    struct SCase
    {
        size_t nName, nSecond;
        size_t nNameKept, nSecondKept;
    };
    // The second case fits both limits exactly and the third is one glyph over each: 128 is cut to
    // 127, 32 to 31.
    const SCase cases[] = {{5, 5, 5, 5}, {127, 31, 127, 31}, {128, 32, 127, 31}, {400, 90, 127, 31}};
    for (const SCase& c : cases)
    {
        const std::vector<GlyphCode> name = Glyphs(c.nName, 'A'), second = Glyphs(c.nSecond, 'B');
        CButtonListInventory row(10.0f, 20.0f, 730.0f, 80.0f, -1, name.data());
        EXPECT_EQ(Length(row.GetName()), c.nNameKept) << c.nName;
        row.SetSecondLine(second.data());
        EXPECT_EQ(Length(row.GetSecondLine()), c.nSecondKept) << c.nSecond;
        row.SetItemText(nullptr, 0xFF000000u);
        EXPECT_EQ(Length(row.GetName()), c.nNameKept) << "a null text keeps the name";
        // Compares addresses, not glyphs: the caption must point into the row's own buffer, not at
        // the caller's vector.
        EXPECT_EQ(row.GetCaption(e_ButtonState_Normal).pText, row.GetName()) << "the caption shows the row's copy";
    }
}

TEST_F(ButtonListInventoryTest, TheNameSitsRightOfTheIconAndTheSecondLineBelowIt)
{
    const std::vector<GlyphCode> name = Glyphs(4, 'N'), second = Glyphs(3, 'W');
    CButtonListInventory row(100.0f, 200.0f, 730.0f, 80.0f, -1, nullptr);
    row.SetItemText(name.data(), 0xFF660000u);
    row.SetSecondLine(second.data());
    const CEIHM_Button::SCaption& c = row.GetCaption(e_ButtonState_Default);
    EXPECT_EQ(c.fX, 100.0f + 80.0f + 10.0f) << "the row height and the icon margin (height / 8)";
    EXPECT_EQ(c.nColour, 0xFF660000u);
    // The text may take 730 - 90 * 1.5 = 595: the icon's 90 on the left and half as much again.
    EXPECT_EQ(c.fMaxWidth, 730.0f - (80.0f + 10.0f) * 1.5f);

    menutest::CRecordingDraw draw;
    menutest::CRecordingDrawScope scope(draw);
    row.SetItemIndex(-1);
    row.Draw();
    const menutest::CRecordingDraw::SText* pSecond = nullptr;
    // The second line is recognised by its buffer's address, since the recorded texts also hold
    // whatever else the row draws.
    for (const auto& t : draw.texts)
        if (t.pText == row.GetSecondLine())
            pSecond = &t;
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->x, c.fX);
    EXPECT_EQ(pSecond->y, c.fY + 30.0f);
    EXPECT_EQ(pSecond->nColour, 0xFF000000u) << "black at full alpha";
    EXPECT_EQ(row.GetIconScaleX(), 80.0f) << "no icon: the scales stay";
}

TEST_F(ButtonListInventoryTest, AMovedLabelNeverTakesAPointer)
{
    const std::vector<GlyphCode> text = Glyphs(5, 'L');
    CButtonFilterNext label(300.0f, 400.0f, 30, text.data());
    label.MoveTo(500.0f, 600.0f);
    EXPECT_EQ(label.GetAnchorX(), 500.0f);
    EXPECT_EQ(label.GetAnchorY(), 600.0f);
    EXPECT_EQ(label.GetCaption(e_ButtonState_Default).fX, 500.0f + 44.0f + 10.0f) << "the caption moved with it";
    // The probes are the old anchor's x, the new anchor, a point just right of it and one past the
    // caption's start at 554, all at the new height.
    for (const float x : {300.0f, 500.0f, 520.0f, 560.0f})
        EXPECT_FALSE(label.HitTest(x, 600.0f)) << x;
    EXPECT_EQ(label.GetRect().fWidth, 0.0f);
}

// A row's panel shows a piece of its texture of the row's size (the whole of a side the texture lacks), at
// a random place, picked once; another texture gets its own piece.
TEST_F(ButtonListInventoryTest, ARowsPanelShowsARandomPieceOfItsTextureOfTheRowsSize)
{
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    menutest::CRecordingDrawScope scope(draw);
    CButtonListInventory row(100.0f, 200.0f, 3.0f, 8.0f, -1, nullptr); // the texture: 4 x 4 texels
    row.m_bAlternatePanel = true;
    row.SetPanelSprite(0x1010000);
    row.Draw();
    // A copy, not a reference, so the next Draw can be compared with what the first one picked.
    const SSpriteRecord first = row.m_PanelRegion;
    EXPECT_EQ(first.m_nResourceId, 0x1010000);
    // Width 3 of 4 texels gives 0.75, so the random left edge can lie between 0 and 0.25; height 8
    // exceeds 4 and is held to 1.
    EXPECT_NEAR(first.m_fRight - first.m_fLeft, 0.75f, 1e-6f) << "three texels of four";
    EXPECT_NEAR(first.m_fBottom - first.m_fTop, 1.0f, 1e-6f) << "the whole height: the row is taller";
    EXPECT_GE(first.m_fLeft, 0.0f);
    EXPECT_LE(first.m_fRight, 1.0f);
    row.Draw();
    EXPECT_EQ(row.m_PanelRegion.m_fLeft, first.m_fLeft) << "picked once";
    row.SetPanelSprite(0x1010077); // not loaded: drawn as it is given
    row.Draw();
    EXPECT_EQ(row.m_PanelRegion.m_nResourceId, 0x1010077);
}
} // namespace
