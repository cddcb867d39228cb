// The quantity slider: the value a fraction of its width gives, its labels, an empty range, and what it
// draws (the filled part follows the value).
#include "ui/framework/buttons/ButtonQuantitySelection.h"

#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ButtonQuantitySelectionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FontTestBank::LoadCommon()); }
    void TearDown() override { FontTestBank::UnloadAll(); }
    // A label back in bytes (the common bank maps byte b to glyph b + 100).
    static std::string Text(const GlyphCode* p)
    {
        std::string s;
        for (; *p; ++p)
            s.push_back(char(*p - FontTestBank::kCodeOffset));
        return s;
    }
};

TEST_F(ButtonQuantitySelectionTest, AFractionOfTheWidthGivesTheNearestStepAndTheEndsSnap)
{
    struct SCase
    {
        int32_t nMinimum, nMaximum;
        float fFraction;
        int32_t nValue;
    };
    const SCase cases[] = {
        {0, 100, 0.03f, 0}, {0, 100, 0.97f, 100}, {0, 100, 0.5f, 50}, {1, 3, 0.74f, 2},
        {1, 3, 0.76f, 3},   {1, 7, 0.0f, 1},      {0, 100, -3.0f, 0}, {0, 100, 7.0f, 100},
    };
    for (const SCase& c : cases)
    {
        CButtonQuantitySelection slider;
        slider.SetMinimum(c.nMinimum);
        slider.SetMaximum(c.nMaximum);
        slider.SetFromFraction(c.fFraction);
        EXPECT_EQ(slider.GetValue(), c.nValue) << c.nMinimum << ".." << c.nMaximum << " at " << c.fFraction;
        EXPECT_FLOAT_EQ(slider.GetFraction(), float(c.nValue - c.nMinimum) / float(c.nMaximum - c.nMinimum));
        EXPECT_EQ(Text(slider.GetValueLabel()), std::to_string(c.nValue));
    }
}

TEST_F(ButtonQuantitySelectionTest, LabelsFollowTheRangeAndThePercentSign)
{
    CButtonQuantitySelection slider;
    EXPECT_EQ(Text(slider.GetMinLabel()), "0");
    EXPECT_EQ(Text(slider.GetMaxLabel()), "100");
    slider.m_bPercent = true;
    slider.SetValue(40);
    EXPECT_EQ(Text(slider.GetValueLabel()), "40 %");
    slider.SetMinimum(-5);
    slider.SetMaximum(2000000000);
    EXPECT_EQ(Text(slider.GetMinLabel()), "-5");
    EXPECT_EQ(Text(slider.GetMaxLabel()), "2000000000") << "eleven glyphs and the terminator fit";
    EXPECT_EQ(slider.GetValue(), 40);
}

TEST_F(ButtonQuantitySelectionTest, AnEmptyRangeStandsAtItsStart)
{
    CButtonQuantitySelection slider;
    slider.SetMinimum(5);
    slider.SetMaximum(5);
    slider.SetValue(9);
    EXPECT_EQ(slider.GetValue(), 5);
    EXPECT_EQ(slider.GetFraction(), 0.0f);
    slider.SetFromFraction(0.5f);
    EXPECT_EQ(slider.GetValue(), 5);
    EXPECT_EQ(slider.GetFraction(), 0.0f);
}

TEST_F(ButtonQuantitySelectionTest, ThePanelAndTheTrackLieOverTheBar)
{
    menutest::CRecordingDraw draw;
    menutest::CRecordingDrawScope scope(draw);
    CButtonQuantitySelection slider(735.0f, 522.0f, 450.0f, 56.0f, 10.0f, 22.0f);
    slider.m_nRangeLabelMode = CButtonQuantitySelection::e_RangeLabels_None;
    slider.SetMinimum(1);
    slider.SetMaximum(7);
    slider.SetValue(4);
    slider.Draw();
    // The panel over the rectangle, then the track across the bar (442 wide, 4 in from the sides).
    ASSERT_GE(draw.quads.size(), 2u);
    EXPECT_EQ(draw.quads[0].x, 735.0f);
    EXPECT_EQ(draw.quads[0].w, 450.0f);
    const float fBarY = 522.0f + (56.0f - 10.0f) * 0.5f;
    const menutest::CRecordingDraw::SQuad* pTrack = draw.QuadAt(739.0f, fBarY);
    ASSERT_NE(pTrack, nullptr);
    EXPECT_EQ(pTrack->w, 442.0f);
    EXPECT_EQ(pTrack->nColour, (0x615017u >> 1 & 0x7F7F7Fu) | (102u << 24)) << "the track colour, halved";
}

// The filled part is a picture of the menu atlas one texel wide, stretched along the bar, as high as the
// sliders' bar, and clear of the atlas's other pictures.
TEST_F(ButtonQuantitySelectionTest, TheFillIsAOneTexelAtlasPictureAsHighAsTheBar)
{
    const MenuSprites::SAtlasCell cell = MenuSprites::GetAtlasCell(CButtonQuantitySelection::kFillSprite);
    ASSERT_EQ(cell.nWidth, 1) << "one texel, stretched";
    EXPECT_EQ(cell.nHeight, MenuSprites::kSliderFillHeight);
    EXPECT_EQ(GetMenuSprite(CButtonQuantitySelection::kFillSprite).m_nResourceId, int32_t(MenuSprites::kAtlasTexture));
    // Clear of every other picture by a texel all round, so that filtering keeps its colour.
    for (int32_t n = 1; n < MenuSprites::kCount; ++n)
    {
        const MenuSprites::SAtlasCell other = MenuSprites::GetAtlasCell(n);
        if (n == CButtonQuantitySelection::kFillSprite || other.nWidth <= 0)
            continue;
        const bool bApart = other.nX >= cell.nX + cell.nWidth + 1 || other.nX + other.nWidth <= cell.nX - 1 ||
                            other.nY >= cell.nY + cell.nHeight + 1 || other.nY + other.nHeight <= cell.nY - 1;
        EXPECT_TRUE(bApart) << "entry " << n;
    }
}
} // namespace
