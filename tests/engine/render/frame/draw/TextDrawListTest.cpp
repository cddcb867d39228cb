// Text commands recorded for the frame, mapped through the display's 2D layout.
#include <gtest/gtest.h>

#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resource file
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/TextDrawList.h"

TEST(TextDrawList, FontQuadsAreMappedThroughTheDisplayLayout)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    CDisplay display;
    display.m_nBackBufferWidth = 1280;
    display.m_nBackBufferHeight = 720;
    display.SetAspectMode(2);
    CTextDrawList list;
    InstallTextDrawList(&list);
    EXPECT_EQ(list.GetDisplayWidth(), 1280);

    // Layout mode 2 centres a 4:3 area of 960 x 720 pixels.
    float x = 0.0f, y = 0.0f;
    list.MapVirtualPoint(&x, &y, 2);
    EXPECT_FLOAT_EQ(x, 160.0f / 1280.0f);
    x = 640.0f, y = 480.0f;
    list.MapVirtualPoint(&x, &y, 2);
    EXPECT_FLOAT_EQ(x, 1120.0f / 1280.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    pFont->SetCoordinateFrame(3);
    const GlyphCode text[] = {FontTestBank::Glyph('A'), 0};
    float px = 0.0f, py = 0.0f;
    pFont->DrawText(&px, &py, text, false, 2, 0, false, true, false);
    ASSERT_EQ(list.Commands().size(), 1u);
    EXPECT_FLOAT_EQ(list.Vertices(list.Commands()[0])->m_fX, 160.0f / 1280.0f);

    InstallTextDrawList(nullptr);
    FontTestBank::UnloadAll();
}
