// A menu button's caption stays inside its panel: a caption too wide for it is drawn smaller, just as wide as
// the panel less its margins, and one that fits keeps the button's caption size. Drawn with the small test
// font bank (tests/engine/foundation/text/FontTestBank.h) as the default font.
#include "ui/framework/menus/GameMenu.h"

#include "engine/foundation/resources/FontIds.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<GlyphCode> Glyphs(const std::string& s)
{
    std::vector<GlyphCode> out;
    for (char c : s)
        out.push_back(GlyphCode(FontTestBank::Glyph(c)));
    out.push_back(0);
    return out;
}

float WidthAt(const GlyphCode* pText, float fSize)
{
    float w = 0.0f, h = 0.0f;
    EXPECT_TRUE(CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, fSize, &w, &h));
    return w;
}

TEST(MenuButtonCaption, ACaptionTooWideForItsButtonIsDrawnSmallerToFitAndAShortOneKeepsItsSize)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    constexpr float kWidth = 300.0f, kHeight = 50.0f;
    const float fSize = CGameMenu::MenuButtonCaptionSize(kDefaultFontId);
    const std::vector<GlyphCode> shortText = Glyphs("Quit");
    const std::vector<GlyphCode> longText = Glyphs("Return to the camp of the survivors");
    ASSERT_LE(WidthAt(shortText.data(), fSize), kWidth - 2.0f * CGameMenu::kCaptionMargin);
    ASSERT_GT(WidthAt(longText.data(), fSize), kWidth) << "the long caption must not fit at the button's size";

    struct SCase
    {
        const std::vector<GlyphCode>* pText;
        bool bHighlighted;
    };
    for (const SCase& c : {SCase{&shortText, false}, SCase{&longText, false}, SCase{&longText, true}})
    {
        SCOPED_TRACE(std::string(c.pText == &shortText ? "short" : "long") + (c.bHighlighted ? ", lit" : ""));
        menutest::CRecordingDraw draw;
        {
            menutest::CRecordingDrawScope scope(draw);
            CGameMenu::DrawMenuButton(100.0f, 200.0f, kWidth, kHeight, c.pText->data(), kDefaultFontId, c.bHighlighted);
        }
        ASSERT_EQ(draw.texts.size(), 1u);
        const auto& t = draw.texts.front();
        const float fDrawnWidth = WidthAt(c.pText->data(), t.fSize);
        EXPECT_LE(fDrawnWidth, kWidth - 2.0f * CGameMenu::kCaptionMargin + 0.5f);
        if (c.pText == &shortText)
            EXPECT_FLOAT_EQ(t.fSize, fSize);
        else
            EXPECT_GT(fDrawnWidth, kWidth - 2.0f * CGameMenu::kCaptionMargin - 2.0f) << "as wide as the panel allows";
        EXPECT_FLOAT_EQ(t.x, 100.0f + kWidth * 0.5f) << "centred on the button";
    }
    // Nothing to measure (no text, no width): the size given.
    EXPECT_FLOAT_EQ(CGameMenu::FitTextSize(nullptr, kDefaultFontId, 30.0f, 100.0f), 30.0f);
    EXPECT_FLOAT_EQ(CGameMenu::FitTextSize(longText.data(), kDefaultFontId, 30.0f, 0.0f), 30.0f);
    FontTestBank::UnloadAll();
}
} // namespace
