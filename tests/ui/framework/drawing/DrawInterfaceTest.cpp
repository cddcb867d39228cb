// The menus' text drawing: design points mapped to the display through the fonts' batched drawing, the
// three alignments, size and colour, and what happens without a font or a text.
#include "ui/framework/drawing/DrawInterface.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/foundation/text/FontDrawTarget.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resource file
#include "engine/foundation/text/ZorvFont.h"
#include "ui/framework/input/InputStatus.h"

namespace
{
using FontTestBank::Glyph;

// The box and the colours of every vertex the recorder holds.
struct SDrawnBox
{
    float m_fLeft = 1e9f, m_fTop = 1e9f, m_fRight = -1e9f, m_fBottom = -1e9f;
    int m_nVertices = 0;
    bool m_bOneColour = true;
    uint32_t m_nColour = 0;
};

SDrawnBox BoxOf(const CFontDrawRecorder& rec)
{
    SDrawnBox b;
    for (const SFontDrawCommand& cmd : rec.Commands())
        for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
        {
            const SFontVertex& v = rec.Vertices(cmd)[i];
            if (b.m_nVertices++ == 0)
                b.m_nColour = v.m_nColour;
            b.m_bOneColour = b.m_bOneColour && v.m_nColour == b.m_nColour;
            b.m_fLeft = std::min(b.m_fLeft, v.m_fX);
            b.m_fRight = std::max(b.m_fRight, v.m_fX);
            b.m_fTop = std::min(b.m_fTop, v.m_fY);
            b.m_fBottom = std::max(b.m_fBottom, v.m_fY);
        }
    return b;
}

class DrawInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon());
        ASSERT_NE(GetResourceFont(kDefaultFontId), nullptr);
        GetResourceFont(kDefaultFontId)->SetCoordinateFrame(3);
        m_Recorder.SetDisplaySize(1920, 1080);
        SetFontDrawTarget(&m_Recorder);
    }
    void TearDown() override
    {
        SetFontDrawTarget(nullptr);
        FontTestBank::UnloadAll();
    }
    CFontDrawRecorder m_Recorder;
    CEIHM_DrawInterface m_Draw;
    const GlyphCode m_aText[3] = {Glyph('A'), Glyph('B'), 0}; // advances 24 and 20 font units, drawn width 18
};

TEST_F(DrawInterfaceTest, MeasuresInDesignUnitsAtTheSize)
{
    float w = 0.0f, h = 0.0f;
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(m_aText, kDefaultFontId, 40.0f, &w, &h));
    EXPECT_FLOAT_EQ(w, 44.0f); // a 40-unit cell at size 40
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(m_aText, kDefaultFontId, 20.0f, &w, &h));
    EXPECT_FLOAT_EQ(w, 22.0f);
    EXPECT_FALSE(CEIHM_DrawInterface::MeasureText(nullptr, kDefaultFontId, 20.0f, &w, &h));
    EXPECT_EQ(w, 0.0f);
    EXPECT_FALSE(CEIHM_DrawInterface::MeasureText(m_aText, 0x1030007, 20.0f, &w, &h));
}

// Displays of other aspects keep the design width across the display and the design area in its
// vertical middle; the alignment places the text's start, centre or end on x.
TEST_F(DrawInterfaceTest, AlignedTextLandsAtItsDesignPlaceOnEveryDisplay)
{
    struct SCase
    {
        int32_t w, h;
        int32_t nAlign;
        float fLeftDesign; // where the text starts, x = 1000
    };
    const SCase kCases[] = {
        {1920, 1080, e_TextAlignLeft, 1000.0f}, {1920, 1080, e_TextAlignCentre, 978.0f},
        {1920, 1080, e_TextAlignRight, 956.0f}, {1280, 720, e_TextAlignRight, 956.0f},
        {1024, 768, e_TextAlignCentre, 978.0f}, {1024, 768, 7, 1000.0f},
    };
    for (const SCase& c : kCases)
    {
        m_Recorder.Clear();
        m_Recorder.SetDisplaySize(c.w, c.h);
        m_Draw.DrawTextAligned(1000.0f, 300.0f, c.nAlign, m_aText, kDefaultFontId, 40.0f, 0x80112233u);
        const SDrawnBox b = BoxOf(m_Recorder);
        const float E = 1920.0f * float(c.h) / float(c.w); // the display's height in design units
        const float a = (E - 1080.0f) * 0.5f;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " alignment " << c.nAlign);
        ASSERT_EQ(b.m_nVertices, 12); // two triangles a glyph
        EXPECT_NEAR(b.m_fLeft, c.fLeftDesign / 1920.0f, 1e-5f);
        EXPECT_NEAR(b.m_fRight, (c.fLeftDesign + 24.0f + 18.0f) / 1920.0f, 1e-5f); // second glyph's drawn width
        EXPECT_NEAR(b.m_fTop, (300.0f + a) / E, 1e-5f);
        EXPECT_NEAR(b.m_fBottom - b.m_fTop, 50.0f / E, 1e-5f); // the line height: the 50-unit cell at size 40
        EXPECT_TRUE(b.m_bOneColour);
        EXPECT_EQ(b.m_nColour, 0x80112233u);
    }
}

TEST_F(DrawInterfaceTest, CentredTextHasItsCentreOnThePoint)
{
    m_Draw.DrawTextCentred(960.0f, 540.0f, m_aText, kDefaultFontId, 40.0f, 0xFF808080u, 0.0f, 0u);
    const SDrawnBox b = BoxOf(m_Recorder);
    EXPECT_NEAR(b.m_fLeft, 938.0f / 1920.0f, 1e-5f);
    EXPECT_NEAR(b.m_fTop, 515.0f / 1080.0f, 1e-5f); // the measured height is the 50-unit line
}

// The GUI scale shrinks texts around the design centre like the quads: the place and the size, on a 16:9
// and a 4:3 display; the measure stays in design units.
TEST_F(DrawInterfaceTest, TheGuiScaleScalesTextsAroundTheCentre)
{
    CEIHM_InputStatus status(1920.0f, 1080.0f, 0.7f);
    ASSERT_EQ(CEIHM_InputStatus::Get(), &status);
    const int32_t kDisplays[][2] = {{1920, 1080}, {1024, 768}};
    for (const auto& d : kDisplays)
    {
        m_Recorder.Clear();
        m_Recorder.SetDisplaySize(d[0], d[1]);
        m_Draw.DrawText(1000.0f, 300.0f, m_aText, kDefaultFontId, 40.0f, 0xFF808080u, 0.0f, 0u);
        const SDrawnBox b = BoxOf(m_Recorder);
        float fLeft = 0.0f, fTop = 0.0f;
        CEIHM_DrawInterface::DesignToScreen(1000.0f, 300.0f, 0, -1.0f, &fLeft, &fTop);
        const float E = 1920.0f * float(d[1]) / float(d[0]);
        SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1]);
        EXPECT_NEAR(b.m_fLeft, fLeft, 1e-5f) << "where a quad at the same design point starts";
        EXPECT_NEAR(b.m_fTop, fTop, 1e-5f);
        EXPECT_NEAR(b.m_fRight - b.m_fLeft, 0.7f * (24.0f + 18.0f) / 1920.0f, 1e-5f);
        EXPECT_NEAR(b.m_fBottom - b.m_fTop, 0.7f * 50.0f / E, 1e-5f);
    }
    float w = 0.0f, h = 0.0f;
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(m_aText, kDefaultFontId, 40.0f, &w, &h));
    EXPECT_FLOAT_EQ(w, 44.0f);
}

TEST_F(DrawInterfaceTest, OutlineAndFlagsReachTheBatchedCommands)
{
    const int32_t kFlags[4] = {1, 0, 1, 3};
    m_Draw.DrawText(100.0f, 100.0f, m_aText, kDefaultFontId, 40.0f, 0xFF808080u, 0.1f, 0x7F000000u,
                    SEIHM_TextParams::FromFlags(kFlags));
    // Two pages: an outline command and a main command each.
    ASSERT_EQ(m_Recorder.Commands().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const SFontDrawCommand& cmd = m_Recorder.Commands()[i];
        EXPECT_EQ(cmd.m_nCallback, e_FontDrawBatched);
        EXPECT_EQ(cmd.m_nLayerBits, 1u << 3);
        EXPECT_EQ(cmd.m_fParameter, 1.0f);
        EXPECT_EQ(m_Recorder.Vertices(cmd)[0].m_nColour, i < 2 ? 0x7F000000u : 0xFF808080u);
    }
    EXPECT_EQ(GetResourceFont(kDefaultFontId)->m_nColour, 0xFEFFFFFFu) << "the font's colour is left as it was";
}

// Text drawn inside a clip zone carries the zone on its commands (the viewport effect cuts it there); the
// target's own value is back afterwards, and text outside a zone carries none.
TEST_F(DrawInterfaceTest, ClippedTextCarriesItsZone)
{
    m_Draw.SetClipZone(3);
    m_Draw.DrawText(100.0f, 100.0f, m_aText, kDefaultFontId, 40.0f, 0xFF808080u, 0.0f, 0u);
    m_Draw.SetClipZone(-1);
    const size_t nClipped = m_Recorder.Commands().size();
    ASSERT_GT(nClipped, 0u);
    m_Draw.DrawText(100.0f, 100.0f, m_aText, kDefaultFontId, 40.0f, 0xFF808080u, 0.0f, 0u);
    ASSERT_GT(m_Recorder.Commands().size(), nClipped);
    for (size_t i = 0; i < m_Recorder.Commands().size(); ++i)
    {
        const SFontDrawCommand& cmd = m_Recorder.Commands()[i];
        EXPECT_EQ(cmd.m_bHasFifth, i < nClipped) << i;
        if (i < nClipped)
        {
            EXPECT_EQ(cmd.m_fFifth, 3.0f);
        }
    }
    EXPECT_EQ(m_Recorder.GetFifthSemanticValue(), -1.0f);
}

TEST_F(DrawInterfaceTest, NoFontNoTextOrNoTargetDrawsNothing)
{
    m_Draw.DrawTextAligned(10.0f, 10.0f, e_TextAlignRight, m_aText, 0x1030007, 40.0f, 0xFFFFFFFFu);
    m_Draw.DrawTextAligned(10.0f, 10.0f, e_TextAlignRight, nullptr, kDefaultFontId, 40.0f, 0xFFFFFFFFu);
    m_Draw.DrawString(10.0f, 10.0f, e_TextAlignLeft, nullptr, kDefaultFontId, 40.0f, 0xFFFFFFFFu);
    const GlyphCode kEmpty[] = {0};
    m_Draw.DrawTextCentred(10.0f, 10.0f, kEmpty, kDefaultFontId, 40.0f, 0xFFFFFFFFu, 0.0f, 0u);
    EXPECT_TRUE(m_Recorder.Commands().empty());
    SetFontDrawTarget(nullptr);
    m_Draw.DrawString(10.0f, 10.0f, e_TextAlignCentre, "AB", kDefaultFontId, 40.0f, 0xFFFFFFFFu);
}

TEST_F(DrawInterfaceTest, StringsGoThroughTheCurrentCodePageAndLongOnesAreCut)
{
    m_Draw.DrawString(0.0f, 0.0f, e_TextAlignLeft, "AB", kDefaultFontId, 40.0f, 0xFFFFFFFFu);
    EXPECT_EQ(BoxOf(m_Recorder).m_nVertices, 12);
    m_Recorder.Clear();
    const std::string sLong(1000, 'A');
    m_Draw.DrawString(0.0f, 0.0f, e_TextAlignLeft, sLong.c_str(), kDefaultFontId, 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(BoxOf(m_Recorder).m_nVertices, 6 * CEIHM_DrawInterface::kMaxStringLength);
}

TEST_F(DrawInterfaceTest, InstalledInterfaceIsTheProcessWideOne)
{
    CEIHM_DrawInterface& own = GetDrawInterface();
    SetDrawInterface(&m_Draw);
    EXPECT_EQ(&GetDrawInterface(), &m_Draw);
    SetDrawInterface(nullptr);
    EXPECT_EQ(&GetDrawInterface(), &own);
}
} // namespace
