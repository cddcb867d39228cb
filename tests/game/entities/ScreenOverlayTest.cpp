/*
 * Checks the screen overlay and the drawing helpers beneath it. The overlay tests install hooks
 * that log their calls, set the world message records by hand and then look at what an update
 * touched. The drawing tests compare screen positions, atlas coordinates, cut text and aligned
 * text with worked values. Message records, hooks, platform index and font draw target are shared
 * by the process, so what a test changes is put back afterwards.
 */
#include "game/entities/ScreenOverlay.h"

#include "game/data/GameConfig.h"

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/FontTestBank.h"
#include "engine/foundation/text/ZorvFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The world message records and the hooks are process-wide: each test puts them back.
class ScreenOverlayTest : public ::testing::Test
{
protected:
    // Copies the records by value, so a test may overwrite them through the pointers
    // GetWorldMessage gives.
    void SetUp() override
    {
        for (int32_t i = 0; i < kWorldMessages; ++i)
            m_aSaved[i] = *GetWorldMessage(i);
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < kWorldMessages; ++i)
            *GetWorldMessage(i) = m_aSaved[i];
        SetScreenOverlayHooks({});
    }
    SWorldMessage m_aSaved[kWorldMessages];
};

// The hook lambdas capture nothing and report through these variables. They keep their values
// between tests, so a test that counts must clear them first.
int s_nFxSteps = 0;
int s_nHudSteps = 0;
bool s_bEditor = false;
std::vector<float> s_Refreshed;
} // namespace

TEST_F(ScreenOverlayTest, UpdateRefreshesTheIdleMessagesAndRunsTheStepsWhileEnabledOutsideTheEditor)
{
    SScreenOverlayHooks hooks;
    // Adding the text id to the time puts both in one number: message 3 has id 300, so an update
    // at 0.5 logs 300.5.
    hooks.pfnRefreshWorldMessage = [](SWorldMessage& m, float fTime) { s_Refreshed.push_back(fTime + float(m.nTextId)); };
    hooks.pfnFxLightsStep = [] { ++s_nFxSteps; };
    hooks.pfnPlayersHudStep = [] { ++s_nHudSteps; };
    hooks.pfnIsEditorActive = [] { return s_bEditor; };
    SetScreenOverlayHooks(hooks);
    s_nFxSteps = s_nHudSteps = 0;
    s_Refreshed.clear();
    // Messages 2 and 4 are shown and the others idle, so the refresh log must skip 200.5 and
    // 400.5.
    for (int32_t i = 0; i < kWorldMessages; ++i)
        *GetWorldMessage(i) = {i == 2 || i == 4 ? 1 : 0, i * 100, 0.0f};

    CScreenOverlay overlay;
    ASSERT_EQ(CScreenOverlay::Get(), &overlay);
    overlay.Update(0.5f);
    EXPECT_FLOAT_EQ(overlay.m_fFrameTime, 0.5f);
    EXPECT_EQ(s_Refreshed, (std::vector<float>{0.5f, 100.5f, 300.5f, 500.5f})) << "the shown ones are left alone";
    EXPECT_EQ(s_nFxSteps, 1);
    EXPECT_EQ(s_nHudSteps, 1);

    // The two conditions are tried one after the other: first the editor with the overlay enabled,
    // then the overlay disabled without the editor. Neither update may add to the four refreshes.
    s_bEditor = true;
    overlay.Update(0.25f);
    s_bEditor = false;
    overlay.m_bEnabled = 0;
    overlay.Update(0.75f);
    EXPECT_FLOAT_EQ(overlay.m_fFrameTime, 0.75f) << "the frame time is kept in any case";
    EXPECT_EQ(s_Refreshed.size(), 4u);
    EXPECT_EQ(s_nFxSteps, 1);

    // The first shown message is hidden, then the next; none is left.
    EXPECT_EQ(overlay.StopFirstShownMessage(), 2);
    EXPECT_EQ(GetWorldMessage(2)->nState, 0);
    EXPECT_EQ(overlay.StopFirstShownMessage(), 4);
    EXPECT_EQ(overlay.StopFirstShownMessage(), -1);
    // The count itself is the first index out of range and gives null.
    EXPECT_EQ(GetWorldMessage(kWorldMessages), nullptr);

    overlay.m_nState = 3;
    overlay.ClearState();
    EXPECT_EQ(overlay.m_nState, 0);
}

// The overlay keeps the hint texts' button glyphs of the platform it was made on: rows 18-29 of the
// per-platform text table.
TEST(ScreenOverlay, KeepsTheHintButtonGlyphsOfItsPlatform)
{
    const int32_t nPlatform = GetPlatformIndex();
    // Two platforms in turn show that a new overlay replaces the glyphs left by the one before.
    for (int32_t nIndex : {2, 0})
    {
        // The platform has to be set before the overlay is made, because its constructor picks the
        // glyphs.
        InitPlatformIndex(nIndex);
        CScreenOverlay overlay;
        for (int32_t n = 0; n < CScreenOverlay::kButtonGlyphs; ++n)
            EXPECT_EQ(CScreenOverlay::GetHintButtonGlyph(n), GetPlatformTextId(18 + n)) << nIndex << " " << n;
    }
    InitPlatformIndex(nPlatform);
    EXPECT_EQ(CScreenOverlay::GetHintButtonGlyph(-1), kEmptyTextId);
    EXPECT_EQ(CScreenOverlay::GetHintButtonGlyph(CScreenOverlay::kButtonGlyphs), kEmptyTextId);
}

TEST(ScreenDrawing, ScreenXFollowsTheAspectAroundTheCentre)
{
    for (float fAspect : {1.3333334f, 16.0f / 9.0f, 2.4f})
        EXPECT_FLOAT_EQ(AdjustScreenX(640.0f, fAspect), 640.0f) << fAspect;
    // The distance from the centre is scaled by the aspect over 4:3: 640 x 1.3333 = 853.333, so
    // the right edge lands at 640 + 853.333 and the left edge at 640 - 853.333.
    EXPECT_NEAR(AdjustScreenX(1280.0f, 16.0f / 9.0f), 1493.333f, 1e-2f);
    EXPECT_NEAR(AdjustScreenX(0.0f, 16.0f / 9.0f), -213.333f, 1e-2f);
    EXPECT_FLOAT_EQ(AdjustScreenX(1280.0f, 1.3333334f), 1280.0f);
}

TEST(ScreenDrawing, AtlasSpritesCoverTheirCellsInsideAHalfTexelBorder)
{
    BuildAtlasUVs();
    const SAtlasSprite* pFirst = GetAtlasSprite(0);
    ASSERT_NE(pFirst, nullptr);
    // Cell 0 covers texels 0 to 64 of 256, drawn in by half a texel at both ends. V runs downwards
    // from 1, so fV0 is the larger value.
    EXPECT_FLOAT_EQ(pFirst->fU0, 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(pFirst->fU1, 63.5f / 256.0f);
    EXPECT_FLOAT_EQ(pFirst->fV0, 1.0f - 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(pFirst->fV1, 1.0f - 63.5f / 256.0f);
    // With four cells a row, 6 = 1 x 4 + 2: the column starts at texel 128 and the row at 64, plus
    // the half texel.
    const SAtlasSprite* pSixth = GetAtlasSprite(6); // column 2, row 1
    EXPECT_FLOAT_EQ(pSixth->fU0, 128.5f / 256.0f);
    EXPECT_FLOAT_EQ(pSixth->fV0, 1.0f - 64.5f / 256.0f);
    EXPECT_EQ(GetAtlasSprite(16), nullptr);
    EXPECT_EQ(GetAtlasSprite(-1), nullptr);
}

TEST(ScreenDrawing, Sprintf128CutsAtTheBufferAndSaysHowLongTheTextIs)
{
    // One byte more than the function may use, as a guard that shows a write past the end.
    char buffer[129];
    std::memset(buffer, 'x', sizeof(buffer));
    const std::string sLong(200, 'a');
    // The result is the uncut length, 200, while the buffer holds 127 characters and the
    // terminator. A result of 128 or more therefore means the text was cut.
    EXPECT_EQ(Sprintf128(buffer, "%s", sLong.c_str()), 200);
    EXPECT_EQ(std::strlen(buffer), 127u);
    EXPECT_EQ(buffer[128], 'x') << "nothing past the 128 characters";
    EXPECT_EQ(Sprintf128(buffer, "%d-%s", 42, "ok"), 5);
    EXPECT_STREQ(buffer, "42-ok");
}

TEST(ScreenDrawing, TextIsPlacedByItsAlignment)
{
    using namespace FontTestBank;
    ASSERT_TRUE(LoadCommon());
    CFontDrawRecorder recorder;
    IFontDrawTarget* pPrevious = GetFontDrawTarget();
    SetFontDrawTarget(&recorder);
    const GlyphCode text[] = {Glyph('a'), Glyph('b'), Glyph('c'), 0};
    // The call returns the x where the text ends. Drawn from the left, that gives the width, which
    // the other two alignments are checked against: right ends at 300, centred at 300 plus half
    // the width.
    const float fLeftEnd = DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignLeft);
    const float fWidth = fLeftEnd - 300.0f;
    EXPECT_GT(fWidth, 0.0f);
    EXPECT_FALSE(recorder.Commands().empty());
    EXPECT_NEAR(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignRight), 300.0f, 1e-3f)
        << "right-aligned text ends at x";
    EXPECT_NEAR(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignCentre), 300.0f + fWidth * 0.5f,
                1e-3f);
    CZorvFont* pFont = GetResourceFont(kOverlayFontId);
    ASSERT_NE(pFont, nullptr);
    EXPECT_NE(pFont->m_nColour, 0xFF00FF00u) << "the font's colour is put back";

    // Without the font nothing is drawn.
    recorder.Clear();
    // When nothing can be drawn, the x passed in comes back unchanged, for an unknown font as for
    // a null text.
    EXPECT_FLOAT_EQ(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignRight, 0x1039999u), 300.0f);
    EXPECT_FLOAT_EQ(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, nullptr, 20.0f, e_OverlayAlignRight), 300.0f);
    EXPECT_TRUE(recorder.Commands().empty());
    // The recorder is a local, so the previous target must be back before it goes out of scope.
    SetFontDrawTarget(pPrevious);
    UnloadAll();
}
