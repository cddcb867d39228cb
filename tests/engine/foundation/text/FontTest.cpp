/*
 * Tests font loading, measuring and drawing by recording what would be drawn. The fixture loads a
 * small test font bank and installs a recorder as the draw target and a table of inline tags; the
 * tests then draw text and compare the recorded commands and vertices with positions worked out by
 * hand. Draw target, tag table and escape code are global, so the fixture sets them before a test
 * and clears them after it. The font pointer belongs to the loaded resources and must be fetched
 * again after UnloadAll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FontTestBank.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/ZorvFont.h"

namespace
{
using namespace FontTestBank;

// A tag name is a zero-terminated run of glyph codes that follows the escape code in a text. This
// one has two codes, so matching must go past the first.
const GlyphCode kIconName[] = {10, 11, 0};
const GlyphCode kRedName[] = {12, 0};
const GlyphCode kNestName[] = {13, 0};
const GlyphCode kCallName[] = {14, 0};
const GlyphCode kNested[] = {Glyph('x'), Glyph('y'), 0};

int s_nCallbacks = 0;
// Moves the cursor by 5, so that a test can see that the drawing code takes over the changed x.
void CountCallback(float* pX, float*, void*, uint32_t, int)
{
    ++s_nCallbacks;
    *pX += 5.0f;
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before LoadCommon, because the switch takes effect while the pages are loaded;
        // the first test reloads the bank to see the difference.
        SetKeepPageColours(false);
        ASSERT_TRUE(LoadCommon());
        m_Recorder.SetDisplaySize(640, 480);
        SetFontDrawTarget(&m_Recorder);
        m_pFont = GetResourceFont(kDefaultFontId);
        ASSERT_NE(m_pFont, nullptr);
        m_pFont->SetCoordinateFrame(3);

        // The icon's size is its extent times its scale times the font size: 8 x 2 x 30 = 480 wide
        // and 4 x 1 x 30 = 120 high.
        STextTag icon;
        icon.m_pName = kIconName;
        icon.m_nKind = e_TagIcon;
        icon.m_nIconTexture = 0x1010000;
        icon.m_fX1 = 8.0f;
        icon.m_fY1 = 4.0f;
        icon.m_fScaleX = 2.0f;
        icon.m_fScaleY = 1.0f;
        icon.m_nIconColour = 0x123456;
        STextTag red;
        red.m_pName = kRedName;
        red.m_nKind = e_TagColour;
        red.m_nColour = 0xFFFF0000;
        STextTag nest;
        nest.m_pName = kNestName;
        nest.m_nKind = e_TagNested;
        nest.m_pNested = kNested;
        STextTag call;
        call.m_pName = kCallName;
        call.m_nKind = e_TagCallback;
        call.m_pfnDraw = CountCallback;
        // The table is handed over as a bare pointer without a count, so the default-built tag at
        // the end closes it. It is a member because it is read after SetUp has returned.
        m_aTags = {icon, red, nest, call, STextTag()};
        SetInlineTagTable(m_aTags.data());
        SetInlineTagEscape(kEscape);
        s_nCallbacks = 0;
    }
    void TearDown() override
    {
        // The recorder dies with the fixture, so the global pointer to it must not outlive the
        // test.
        SetFontDrawTarget(nullptr);
        SetInlineTagTable(nullptr);
        SetInlineTagEscape(-1);
        SetFontThaiMode(false);
        UnloadAll();
    }
    // Expected cursor step of a character: the bank's advances run from 20 to 24 by glyph index
    // and are scaled by 0.75. Index 7 gives (20 + 2) x 0.75 = 16.5.
    float Advance(char c) const { return (20.0f + float((Glyph(c) - 1) % 5)) * 0.75f; }

    CFontDrawRecorder m_Recorder;
    CZorvFont* m_pFont = nullptr;
    std::vector<STextTag> m_aTags;
};
} // namespace

TEST_F(FontTest, LoadedFontHasItsMetricsScaleAndWhitePages)
{
    EXPECT_EQ(m_pFont->m_nGlyphCount, kGlyphCount);
    EXPECT_EQ(m_pFont->m_nPageCount, 2u);
    EXPECT_FLOAT_EQ(m_pFont->m_fSize, 30.0f);
    EXPECT_FLOAT_EQ(m_pFont->m_fSizeScale, 0.75f); // cell height 50, descent 10, size 30
    const SResourceTexture* pPage = m_pFont->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    uint32_t nTexel;
    std::memcpy(&nTexel, pPage->m_aTexels.data(), 4);
    // The loader turns the colour white but keeps the alpha 0x80; with the switch on, the same
    // texel is loaded as 0x80000001.
    EXPECT_EQ(nTexel, 0x80FFFFFFu);
    // Codes count from 1, so 0 and one past the glyph count have no glyph.
    EXPECT_EQ(m_pFont->GetGlyph(0), nullptr);
    EXPECT_EQ(m_pFont->GetGlyph(kGlyphCount + 1), nullptr);
    EXPECT_NE(m_pFont->GetGlyph(kGlyphCount), nullptr);

    UnloadAll();
    SetKeepPageColours(true);
    ASSERT_TRUE(LoadCommon());
    std::memcpy(&nTexel, GetResourceFont(kDefaultFontId)->GetPage(1)->m_aTexels.data(), 4);
    EXPECT_EQ(nTexel, 0x80000001u);
    SetKeepPageColours(false);
}

TEST_F(FontTest, CursorAdvancesOverALineBreak)
{
    float x = 0.0f, y = 0.0f;
    m_pFont->AdvanceCursor(Glyph('A'), &x, &y);
    m_pFont->AdvanceCursor(kGlyphLineBreak, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    // Right after the break y stands at two line heights, 2 x 50 x 0.75 = 75; the next glyph
    // brings it to one, 37.5.
    EXPECT_FLOAT_EQ(y, 2.0f * 50.0f * 0.75f);
    m_pFont->AdvanceCursor(Glyph('B'), &x, &y);
    EXPECT_FLOAT_EQ(x, Advance('B'));
    EXPECT_FLOAT_EQ(y, 50.0f * 0.75f);
    EXPECT_EQ(m_pFont->AdvanceCursor(3500, &x, &y), nullptr); // a control code changes nothing
    EXPECT_FLOAT_EQ(x, Advance('B'));

    const GlyphCode text[] = {Glyph('A'), Glyph('B'), 0};
    float w, h;
    m_pFont->MeasureString(text, &w, &h);
    EXPECT_FLOAT_EQ(w, Advance('A') + Advance('B'));
    EXPECT_FLOAT_EQ(h, 37.5f);
}

TEST_F(FontTest, TextSizeMeasuresTags)
{
    const GlyphCode iconOnly[] = {kEscape, 10, 11, 0};
    float w, h;
    CZorvFont::GetTextSize(m_pFont, iconOnly, &w, &h, true);
    EXPECT_FLOAT_EQ(w, 8.0f * 2.0f * 30.0f);
    EXPECT_FLOAT_EQ(h, 4.0f * 1.0f * 30.0f);
    CZorvFont::GetTextSize(m_pFont, iconOnly, &w, &h, false);
    // With the last argument false the icon's width is a quarter, 480 / 4 = 120.
    EXPECT_FLOAT_EQ(w, 8.0f * 2.0f * 30.0f / 4.0f);

    // Code 99 follows an escape but names no tag. It then counts as the glyph of index 98: (20 +
    // 3) x 0.75 = 17.25.
    const GlyphCode mixed[] = {Glyph('A'), kEscape, 13, kEscape, 12, kEscape, 99, 0};
    CZorvFont::GetTextSize(m_pFont, mixed, &w, &h, false);
    // A, the nested "xy", no width for the colour, and an unknown tag measured as ordinary codes (the
    // escape code has no glyph).
    EXPECT_FLOAT_EQ(w, Advance('A') + Advance('x') + Advance('y') + (20.0f + float((99 - 1) % 5)) * 0.75f);
    SetInlineTagEscape(-1); // tags off: the escape is an ordinary code
    CZorvFont::GetTextSize(m_pFont, iconOnly, &w, &h, true);
    EXPECT_GT(w, 0.0f);
    EXPECT_FLOAT_EQ(h, 37.5f);
}

TEST_F(FontTest, DrawTextSendsOneQuadPerGlyph)
{
    const GlyphCode text[] = {Glyph('A'), Glyph('B'), 0};
    float x = 10.0f, y = 20.0f;
    m_pFont->DrawText(&x, &y, text, false, 1, 0, false, true, false);
    EXPECT_FLOAT_EQ(x, 10.0f + Advance('A') + Advance('B'));
    EXPECT_FLOAT_EQ(y, 20.0f);
    ASSERT_EQ(m_Recorder.Commands().size(), 2u);
    const SFontDrawCommand& cmd = m_Recorder.Commands()[0];
    EXPECT_EQ(cmd.m_nVertexCount, 4);
    EXPECT_EQ(cmd.m_nKind, 1);
    EXPECT_EQ(cmd.m_nBucket, 8);
    EXPECT_FLOAT_EQ(cmd.m_fParameter, 2.0f);
    const uint32_t nIndex = Glyph('A') - 1;
    EXPECT_EQ(cmd.m_pTexture, m_pFont->GetPage(nIndex % 2));
    const SFontVertex* v = m_Recorder.Vertices(cmd);
    const float w = 18.0f * 0.75f, h = 37.5f;
    // Corner order is top left, bottom left, top right, bottom right. The quad is 18 x 0.75 = 13.5
    // wide, less than the cursor step; the checks then divide positions by the display size.
    const float aX[4] = {10, 10, 10 + w, 10 + w}, aY[4] = {20, 20 + h, 20, 20 + h};
    // A page holds cells of 4 x 4 texels in four columns and four rows. Index 5 lies in column 1,
    // row 1, so both values are 4.
    const float texY = float(nIndex / 4 % 4 * 4), texX = float(nIndex % 4 * 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].m_fX, aX[i] / 640.0f) << i;
        EXPECT_FLOAT_EQ(v[i].m_fY, aY[i] / 480.0f) << i;
        EXPECT_EQ(v[i].m_nColour, 0xFEFFFFFFu);
    }
    // U is moved half a texel inwards on both sides, V is not. For texX = 4 that gives 4.5 / 16
    // and 7.5 / 16; for texY = 4 V runs from 1.75 down to 1.5.
    EXPECT_FLOAT_EQ(v[0].m_fU, (texX + 0.5f) / 16.0f);
    EXPECT_FLOAT_EQ(v[2].m_fU, (texX + 4.0f - 0.5f) / 16.0f);
    EXPECT_FLOAT_EQ(v[0].m_fV, 1.0f - (texY - 16.0f) / 16.0f);
    EXPECT_FLOAT_EQ(v[1].m_fV, 1.0f - (texY - 16.0f + 4.0f) / 16.0f);

    // Without submission nothing is drawn, the cursor still moves.
    m_Recorder.Clear();
    x = 0.0f;
    m_pFont->DrawText(&x, &y, text, true, 1, 0, true, false, true);
    EXPECT_TRUE(m_Recorder.Commands().empty());
    EXPECT_FLOAT_EQ(x, Advance('A') + Advance('B'));
}

TEST_F(FontTest, ColourTagChangesAndRestoresTheColour)
{
    m_pFont->m_nColour = 0x80FFFFFF;
    const GlyphCode text[] = {kEscape, 12, Glyph('A'), kEscape, 12, Glyph('B'), 0};
    float x = 0.0f, y = 0.0f;
    m_pFont->DrawText(&x, &y, text, true, 1, 0, true, true, false);
    ASSERT_EQ(m_Recorder.Commands().size(), 4u); // shadow and glyph for each
    auto colour = [&](size_t i) { return m_Recorder.Vertices(m_Recorder.Commands()[i])->m_nColour; };
    EXPECT_EQ(colour(0), 0x807F0000u); // shadow: channels halved, alpha of the start colour
    // Red comes from the tag, but the alpha is the 0x80 of the font's colour, not the tag's 0xFF.
    EXPECT_EQ(colour(1), 0x80FF0000u);
    EXPECT_EQ(colour(2), 0xFF000000u); // the second use of the same colour restores the start
    EXPECT_EQ(colour(3), 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(m_Recorder.Commands()[1].m_fParameter, 1.0f);
    // Shadow quads are moved by size x offset x H / 480.
    EXPECT_FLOAT_EQ(m_Recorder.Vertices(m_Recorder.Commands()[0])->m_fX, 30.0f * 0.1f / 640.0f);
    // Colour changes made by tags last for the one call; the font's own colours must be the same
    // after it.
    EXPECT_EQ(m_pFont->m_nColour, 0x80FFFFFFu);
    EXPECT_EQ(m_pFont->m_nShadowColour, 0xFF000000u);
}

TEST_F(FontTest, IconsNestedTextAndCallbacksInDrawText)
{
    const GlyphCode text[] = {kEscape, 10, 11, kEscape, 13, kEscape, 14, Glyph('A'), 0};
    float x = 0.0f, y = 0.0f;
    m_pFont->DrawText(&x, &y, text, false, 1, 0, false, true, true);
    // The icon (sized by its height with submission on), no nested quads, the callback, the glyph.
    ASSERT_EQ(m_Recorder.Commands().size(), 2u);
    const SFontDrawCommand& icon = m_Recorder.Commands()[0];
    EXPECT_EQ(icon.m_pTexture, GetResourceTextureRecord(0x1010000));
    EXPECT_EQ(m_Recorder.Vertices(icon)->m_nColour, 0xFE123456u);
    EXPECT_FLOAT_EQ(m_Recorder.Vertices(icon)[2].m_fU, 8.0f / 4.0f);
    EXPECT_EQ(s_nCallbacks, 1);
    // The steps add up in text order: icon 480, the nested x and y although they have no quads
    // here, 5 from the callback, then A.
    EXPECT_FLOAT_EQ(x, 480.0f + Advance('x') + Advance('y') + 5.0f + Advance('A'));
}

TEST_F(FontTest, CoordinateFrameOneMapsYZeroToTheBottom)
{
    m_Recorder.SetDisplaySize(800, 600);
    m_pFont->SetCoordinateFrame(1);
    float x = 0.0f, y = 0.0f;
    m_pFont->TransformPoint(&x, &y, true);
    // Frame 1 turns y over within the display height, 0 to 600 and 600 to 0, and leaves x alone.
    EXPECT_FLOAT_EQ(y, 600.0f);
    x = 100.0f, y = 600.0f;
    m_pFont->TransformPoint(&x, &y, true);
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    m_pFont->SetCoordinateFrame(2);
    x = 0.0f, y = 0.0f;
    m_pFont->TransformPoint(&x, &y, true);
    EXPECT_FLOAT_EQ(x, 800.0f);
    m_pFont->SetCoordinateFrame(0);
    EXPECT_FLOAT_EQ(m_pFont->m_fScaleX, 1.0f);
}

TEST_F(FontTest, BatchedDrawingMakesOneCommandPerPage)
{
    std::vector<GlyphCode> text;
    // Ten consecutive codes alternate between the two pages, five glyphs on each; at six vertices
    // a glyph that makes 30 per command.
    for (int i = 0; i < 10; ++i)
        text.push_back(GlyphCode(Glyph('A') + i));
    text.push_back(0);
    GetBatchedTextSettings().m_nLayer = 5;
    m_Recorder.SetFifthSemanticValue(0.5f);
    m_pFont->DrawTextBatched(0.0f, 0.0f, text.data(), 0.0f, 0, 0.25f, 1, false, 3);
    ASSERT_EQ(m_Recorder.Commands().size(), 2u);
    for (const SFontDrawCommand& c : m_Recorder.Commands())
    {
        EXPECT_EQ(c.m_nVertexCount, 30);
        EXPECT_EQ(c.m_nLayerBits, 1u << 3);
        EXPECT_EQ(c.m_nLayer, 5);
        EXPECT_FLOAT_EQ(c.m_fParameter, 0.25f);
        EXPECT_TRUE(c.m_bHasFifth);
    }
    // Reference size 1280 x 720 on a 640 x 480 display, zoom 1: x' = x / 1280, y' = y / 960.
    const SFontVertex* v = m_Recorder.Vertices(m_Recorder.Commands()[0]);
    // The 960 is the reference width of 1280 brought to the display's shape: 1280 x 480 / 640.
    EXPECT_FLOAT_EQ(v[2].m_fX, 18.0f * 0.75f / 1280.0f);
    EXPECT_FLOAT_EQ(v[1].m_fY, 37.5f / 960.0f);
    GetBatchedTextSettings().m_nLayer = -1;

    // Zoom 0.5 about the centre; layout mode 0 centres the reference height in the display's.
    m_Recorder.Clear();
    m_Recorder.Set2DZoom(0.5f);
    m_pFont->DrawTextBatched(0.0f, 0.0f, text.data(), 0.0f, 0, 1.0f, 0, false, 0);
    v = m_Recorder.Vertices(m_Recorder.Commands()[0]);
    // Zoom 0.5 about the middle moves x from 0 to a quarter of the width. For y, 180 comes from
    // the zoom and 120 from centring 720 in 960, and 300 / 960 = 0.3125.
    EXPECT_FLOAT_EQ(v[0].m_fX, 0.25f);
    EXPECT_FLOAT_EQ(v[0].m_fY, (0.5f * 720.0f * 0.5f + (960.0f - 720.0f) * 0.5f) / 960.0f);
    m_Recorder.Set2DZoom(1.0f);

    // The x scale widens quads and advances alike.
    m_Recorder.Clear();
    // The scale stays on the font until changed, so it is set back before MeasureString gives the
    // unscaled width to compare with.
    m_pFont->m_fXScale = 2.0f;
    float xEnd = 0.0f, yEnd = 0.0f;
    m_pFont->DrawTextEx(&xEnd, &yEnd, text.data(), 0.0f, 0, false, false, 1);
    m_pFont->m_fXScale = 1.0f;
    v = m_Recorder.Vertices(m_Recorder.Commands()[0]);
    EXPECT_FLOAT_EQ(v[2].m_fX - v[0].m_fX, 2.0f * 18.0f * 0.75f / 1280.0f);
    float w1, h1;
    m_pFont->MeasureString(text.data(), &w1, &h1);
    EXPECT_FLOAT_EQ(xEnd, 2.0f * w1);

    // With an outline: one outline command per page first, 4 x 6 vertices a glyph.
    m_Recorder.Clear();
    float x = 0.0f, y = 0.0f;
    m_pFont->DrawTextEx(&x, &y, text.data(), 0.1f, 0xFF000000, true, false, 1);
    // Two outline commands, then two for the glyphs. An outline command has 5 glyphs x 4 copies x
    // 6 vertices = 120.
    ASSERT_EQ(m_Recorder.Commands().size(), 4u);
    EXPECT_EQ(m_Recorder.Commands()[0].m_nVertexCount, 120);
    EXPECT_EQ(m_Recorder.Commands()[2].m_nVertexCount, 30);
    EXPECT_EQ(m_Recorder.Vertices(m_Recorder.Commands()[0])->m_nColour, 0xFF000000u);
    // Outline copies are moved by the outline width x size; positions go from 1280 x 720 to the virtual
    // screen (the recorder stretches it over the display).
    const SFontVertex* o = m_Recorder.Vertices(m_Recorder.Commands()[0]);
    // An outline width of 0.1 at size 30 is 3 reference units, which become 1.5 on the 640 wide
    // virtual screen.
    EXPECT_FLOAT_EQ(o[0].m_fX, -0.1f * 30.0f * 640.0f / 1280.0f / 640.0f);
    EXPECT_FLOAT_EQ(m_Recorder.Vertices(m_Recorder.Commands()[2])[1].m_fY, 37.5f * 480.0f / 720.0f / 480.0f);
    float w, h;
    m_pFont->MeasureString(text.data(), &w, &h);
    EXPECT_FLOAT_EQ(x, w);
}

TEST_F(FontTest, BatchedDrawingOfMoreThan32PagesFlushesAndGoesOn)
{
    // Replaces the fixture's two-page bank by one with 40 pages; the font pointer and its
    // coordinate frame must then be set again.
    UnloadAll();
    ASSERT_TRUE(LoadCommon(40));
    m_pFont = GetResourceFont(kDefaultFontId);
    m_pFont->SetCoordinateFrame(3);
    std::vector<GlyphCode> text;
    for (int page = 0; page < 40; ++page) // two glyphs of each page, page by page
    {
        // Indices page and 40 + page fall on the same page of 40. Keeping the pair adjacent lets
        // both glyphs go out in one batch, so no page needs two commands.
        text.push_back(GlyphCode(1 + page));
        text.push_back(GlyphCode(41 + page));
    }
    text.push_back(0);
    m_pFont->DrawTextBatched(0.0f, 0.0f, text.data(), 0.0f, 0, 1.0f, 1, false, 0);
    ASSERT_EQ(m_Recorder.Commands().size(), 40u); // a batch of 32 pages, then one of the 8 left
    int nVertices = 0;
    for (const SFontDrawCommand& c : m_Recorder.Commands())
        nVertices += c.m_nVertexCount;
    EXPECT_EQ(nVertices, 80 * 6);
}

TEST_F(FontTest, ThaiCombiningSignSitsOnThePreviousGlyph)
{
    SetFontThaiMode(true);
    // The loaded record is changed in place; TearDown unloads the bank, so the zero advance does
    // not reach other tests.
    SGlyphRecord& sign = m_pFont->m_pGlyphs[Glyph('B') - 1];
    sign.m_fAdvance = 0.0f;
    const GlyphCode text[] = {Glyph('A'), Glyph('B'), 0};
    m_pFont->DrawTextBatched(100.0f, 0.0f, text, 0.0f, 0, 1.0f, 1, false, 0);
    // The two glyphs lie on different pages, hence two commands. Their first vertices share the
    // same x, so the sign was not placed behind A's advance.
    ASSERT_EQ(m_Recorder.Commands().size(), 2u);
    EXPECT_FLOAT_EQ(m_Recorder.Vertices(m_Recorder.Commands()[0])->m_fX,
                    m_Recorder.Vertices(m_Recorder.Commands()[1])->m_fX);
}

TEST_F(FontTest, RotatedTextTurnsEachQuadAboutTheStart)
{
    const GlyphCode text[] = {Glyph('A'), 0};
    float x = 0.0f, y = 0.0f;
    m_pFont->DrawTextRotated(&x, &y, float(M_PI / 2), text, 1, false, true);
    ASSERT_EQ(m_Recorder.Commands().size(), 1u);
    const SFontVertex* v = m_Recorder.Vertices(m_Recorder.Commands()[0]);
    // The corner (w, 0) turns to (0, w).
    EXPECT_NEAR(v[2].m_fX, 0.0f, 1e-5);
    EXPECT_NEAR(v[2].m_fY, 18.0f * 0.75f / 480.0f, 1e-5);
    // The cursor moves along x by the plain advance even though the quad is turned.
    EXPECT_FLOAT_EQ(x, Advance('A'));
}

TEST_F(FontTest, AFullVertexBlockRefusesCommands)
{
    // Room for 8 vertices, two quads of four, so the third glyph is refused.
    CFontDrawRecorder small(8);
    small.SetDisplaySize(640, 480);
    SetFontDrawTarget(&small);
    const GlyphCode text[] = {Glyph('A'), Glyph('B'), Glyph('C'), 0};
    float x = 0.0f, y = 0.0f;
    m_pFont->DrawText(&x, &y, text, false, 1, 0, false, true, false);
    EXPECT_EQ(small.Commands().size(), 2u);
    EXPECT_EQ(small.GetRefusedCount(), 1u);
    // Batched, the three glyphs need 18 vertices in two commands; the block is already full, so
    // the command count stays at 2.
    m_pFont->DrawTextBatched(0.0f, 0.0f, text, 0.0f, 0, 1.0f, 1, false, 0);
    EXPECT_EQ(small.Commands().size(), 2u);
    // The small recorder ends with this test body, before TearDown runs, so the global target must
    // not keep pointing to it.
    SetFontDrawTarget(&m_Recorder);
}
