/*
 * Checks the overlay's frame update, its text and sprite helpers, the quads and billboards it
 * queues, and the pointers it shows. A draw call puts a command with a dynamic draw as payload on
 * a layer; the tests read the vertex streams and shader parameters back from that payload, and
 * look at the layers once the frame is ended and published. The drawing fixtures build on each
 * other: an open geometry frame, then a bank texture with a known handle, then hooks that supply
 * the pointer's view and sprites. Hooks, message records, platform index and font target are
 * process-wide, so whoever changes them puts them back.
 */
#include "game/entities/presentation/ScreenOverlay.h"

#include "game/data/config/GameConfig.h"

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/FontTestBank.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/SceneVector.h"
#include "tests/engine/render/FrameFixture.h"
#include "engine/foundation/resources/FontIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The world message records and the hooks are process-wide: each test puts them back.
class ScreenOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int32_t i = 0; i < kWorldMessages; ++i)
            m_aSaved[i] = *GetWorldMessage(i);
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < kWorldMessages; ++i)
            *GetWorldMessage(i) = m_aSaved[i];
        // Empty hooks drop the test's callbacks, so an overlay updated by a later test does not
        // add to the counters below.
        SetScreenOverlayHooks({});
    }
    SWorldMessage m_aSaved[kWorldMessages];
};

// The hooks are lambdas without captures, so what they count has to live outside the test. The
// test zeroes the counters before it uses them.
int s_nFxSteps = 0;
int s_nHudSteps = 0;
bool s_bEditor = false;
std::vector<float> s_Refreshed;
} // namespace

TEST_F(ScreenOverlayTest, UpdateRefreshesTheIdleMessagesAndRunsTheStepsWhileEnabledOutsideTheEditor)
{
    SScreenOverlayHooks hooks;
    // Adding the text id to the time lets one number show both which record was refreshed and with
    // what frame time: record 1 with id 100 at 0.5 s gives 100.5.
    hooks.pfnRefreshWorldMessage = [](SWorldMessage& m, float fTime) { s_Refreshed.push_back(fTime + float(m.nTextId)); };
    hooks.pfnFxLightsStep = [] { ++s_nFxSteps; };
    hooks.pfnPlayersHudStep = [] { ++s_nHudSteps; };
    hooks.pfnIsEditorActive = [] { return s_bEditor; };
    SetScreenOverlayHooks(hooks);
    s_nFxSteps = s_nHudSteps = 0;
    s_Refreshed.clear();
    // Records 2 and 4 are shown and the others idle, so one update refreshes 0, 1, 3 and 5, in
    // that order.
    for (int32_t i = 0; i < kWorldMessages; ++i)
        *GetWorldMessage(i) = {i == 2 || i == 4 ? 1 : 0, i * 100, 0.0f};

    CScreenOverlay overlay;
    ASSERT_EQ(CScreenOverlay::Get(), &overlay);
    overlay.Update(0.5f);
    EXPECT_FLOAT_EQ(overlay.m_fFrameTime, 0.5f);
    EXPECT_EQ(s_Refreshed, (std::vector<float>{0.5f, 100.5f, 300.5f, 500.5f})) << "the shown ones are left alone";
    EXPECT_EQ(s_nFxSteps, 1);
    EXPECT_EQ(s_nHudSteps, 1);

    // Two updates that must not run the steps: one in the editor, and one with the overlay
    // disabled. The editor flag is taken back in between, so the second depends on m_bEnabled
    // alone. The counts stay at 4 refreshes and 1 step.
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
    // The count itself is the first index out of range and gives null rather than a record.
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
    // Two platforms in turn, so each new overlay has to read the glyphs again. If they were kept
    // from the first one, the second pass would still see the ids of platform 2.
    for (int32_t nIndex : {2, 0})
    {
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
    // The distance from the centre is scaled by the aspect over 4:3. For 16:9 that is 4/3: 640 +
    // 640 x 4/3 = 1493.333, and on the left 640 - 853.333 = -213.333. At 4:3 x is unchanged.
    EXPECT_NEAR(AdjustScreenX(1280.0f, 16.0f / 9.0f), 1493.333f, 1e-2f);
    EXPECT_NEAR(AdjustScreenX(0.0f, 16.0f / 9.0f), -213.333f, 1e-2f);
    EXPECT_FLOAT_EQ(AdjustScreenX(1280.0f, 1.3333334f), 1280.0f);
}

TEST(ScreenDrawing, AtlasSpritesCoverTheirCellsInsideAHalfTexelBorder)
{
    BuildAtlasUVs();
    const SAtlasSprite* pFirst = GetAtlasSprite(0);
    ASSERT_NE(pFirst, nullptr);
    // The atlas is 256 texels wide with 64-texel cells. Half a texel is left out at each edge, so
    // cell 0 runs from 0.5 to 63.5 and filtering does not pick up the neighbouring cell. V counts
    // down from 1.
    EXPECT_FLOAT_EQ(pFirst->fU0, 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(pFirst->fU1, 63.5f / 256.0f);
    EXPECT_FLOAT_EQ(pFirst->fV0, 1.0f - 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(pFirst->fV1, 1.0f - 63.5f / 256.0f);
    // With four cells to a row, 6 is 1 x 4 + 2: u starts at 2 x 64 + 0.5 = 128.5 and v at 64.5
    // below the top. Sixteen cells make 15 the last valid index.
    const SAtlasSprite* pSixth = GetAtlasSprite(6); // column 2, row 1
    EXPECT_FLOAT_EQ(pSixth->fU0, 128.5f / 256.0f);
    EXPECT_FLOAT_EQ(pSixth->fV0, 1.0f - 64.5f / 256.0f);
    EXPECT_EQ(GetAtlasSprite(16), nullptr);
    EXPECT_EQ(GetAtlasSprite(-1), nullptr);
}

TEST(ScreenDrawing, Sprintf128CutsAtTheBufferAndSaysHowLongTheTextIs)
{
    // One byte more than the helper may write, filled with a mark, so that a write past the 128
    // shows in the last byte.
    char buffer[129];
    std::memset(buffer, 'x', sizeof(buffer));
    const std::string sLong(200, 'a');
    // The result is the length the whole text would have, 200, not the 127 characters kept before
    // the terminator. A caller can tell a cut text by a result of 128 or more.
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
    // The call returns the x where the text ends. Left-aligned text starts at 300, so the end less
    // 300 is the width that the other two alignments are checked against.
    const float fLeftEnd = DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignLeft);
    const float fWidth = fLeftEnd - 300.0f;
    EXPECT_GT(fWidth, 0.0f);
    EXPECT_FALSE(recorder.Commands().empty());
    EXPECT_NEAR(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignRight), 300.0f, 1e-3f)
        << "right-aligned text ends at x";
    EXPECT_NEAR(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignCentre), 300.0f + fWidth * 0.5f,
                1e-3f);
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    // The font object is shared by whoever draws with it, so a colour left behind would tint later
    // text.
    EXPECT_NE(pFont->m_nColour, 0xFF00FF00u) << "the font's colour is put back";

    // Without the font nothing is drawn.
    recorder.Clear();
    // An id with no font and a null text both return x unchanged, so a caller that goes on from
    // the returned position stays where it was.
    EXPECT_FLOAT_EQ(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, text, 20.0f, e_OverlayAlignRight, 0x1039999u), 300.0f);
    EXPECT_FLOAT_EQ(DrawTextAt(300.0f, 100.0f, 0xFF00FF00u, nullptr, 20.0f, e_OverlayAlignRight), 300.0f);
    EXPECT_TRUE(recorder.Commands().empty());
    SetFontDrawTarget(pPrevious);
    UnloadAll();
}

namespace
{
// The frame's draw lists on the memory device; each test reads back the quads it queued.
class OverlayDrawTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes first, then the semantics whose ids the draws
        // put in their parameters, and last the geometry frame into which the vertices are
        // written.
        FrameFixture::SetUp();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        // Tests that look at the layers end the frame themselves; for the others it is still
        // mapped here and has to be ended before the base fixture is torn down.
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        FrameFixture::TearDown();
    }
    static const void* Stream(const DynamicDraw* pDraw, int32_t n)
    {
        // A stream is kept as a handle and an offset, not as a pointer. The tests resolve and read
        // it while the geometry frame is still open.
        return DynamicGeometry::Address(pDraw->m_apStreams[n], pDraw->m_aOffsets[n]);
    }
    template <class T>
    static T Param(const DynamicDraw* pDraw, int32_t nId, T fallback)
    {
        // Copies the raw bytes of the parameter into the fallback, or returns the fallback
        // untouched when the list lacks it. Callers pass -99, which none of the checks expects, so
        // a missing parameter fails the test.
        const void* p = FindSemanticInList(pDraw->m_pParameters, nId);
        if (p)
            std::memcpy(&fallback, p, sizeof(T));
        return fallback;
    }
    static bool LayerHasCommands(int32_t nLayer)
    {
        // Looks at the draw lists after PublishFrame; the callers end and publish the frame first.
        return DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(nLayer));
    }
    // A quad a quarter of the screen in from each side, its corners round it with their own colours.
    static constexpr SFxScreenCorner kQuad[4] = {{0.25f, 0.25f, 0.0f, 0.0f, 0.0f, 0xFF000001u},
                                                 {0.75f, 0.25f, 0.0f, 1.0f, 0.0f, 0xFF000002u},
                                                 {0.75f, 0.75f, 0.0f, 1.0f, 1.0f, 0xFF000003u},
                                                 {0.25f, 0.75f, 0.0f, 0.0f, 1.0f, 0xFF000004u}};
};

TEST_F(OverlayDrawTest, AScreenQuadGoesInStripOrderOverItsPartOfTheScreen)
{
    // After the corners and the texture come the special flag, the blend kind, the layout and the
    // no-blend flag. The kind is also the number of the layer that the command goes to.
    DrawCommand* pCommand = DrawScreenQuad(kQuad, 0x10000, 1, 8, 1, 0);
    ASSERT_NE(pCommand, nullptr);
    const auto* pDraw = static_cast<const DynamicDraw*>(pCommand->m_pPayload);
    EXPECT_EQ(pDraw->m_nPrimitiveType, 1) << "one strip";
    ASSERT_EQ(pDraw->m_nVertexCount, 4);
    const auto* p = static_cast<const float*>(Stream(pDraw, 0));
    const auto* t = static_cast<const float*>(Stream(pDraw, 9));
    const auto* c = static_cast<const uint32_t*>(Stream(pDraw, 11));
    // The third and fourth corners change places: upper left, upper right, lower left, lower right.
    const int32_t aFrom[4] = {0, 1, 3, 2};
    for (int32_t v = 0; v < 4; ++v)
    {
        const SFxScreenCorner& k = kQuad[aFrom[v]];
        EXPECT_NEAR(p[3 * v], k.x, 1e-5f) << v;
        EXPECT_NEAR(p[3 * v + 1], k.y, 1e-5f) << v;
        EXPECT_FLOAT_EQ(t[2 * v], k.u) << v;
        EXPECT_FLOAT_EQ(t[2 * v + 1], k.v) << v;
        // Each corner's colour has to travel with its position through the swap, and it is stored
        // in the word order of the vertex stream.
        EXPECT_EQ(c[v], ColourStreamWord(k.nColour)) << v;
    }
    // No texture in the banks: the plain white texture of the renderer.
    EXPECT_EQ(Param<int32_t>(pDraw, GameSemantic(e_GameDiffuseMap), -99), GetPlainTextureHandle());
    // The special flag is set here, which gives kind 8 the transparency type 1; without it the
    // same kind gives 2.
    EXPECT_FLOAT_EQ(Param<float>(pDraw, EngineSemantic(e_EngineTransparencyType), -99.0f), 1.0f);

    // The caller sets the sort point on the command it gets back.
    pCommand->m_fZ = 42.0f;
    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(LayerHasCommands(8)) << "the blend kind is the layer";
    EXPECT_FALSE(LayerHasCommands(25));
}

TEST_F(OverlayDrawTest, TheLayoutModePlacesTheCornersOnAWideDisplay)
{
    // A 16:9 back buffer: layout 1 stretches the virtual screen over it, layout 2 keeps 4:3 in the middle.
    m_pDisplay->m_nAspectMode = 2;
    m_pDisplay->m_nBackBufferWidth = 640;
    m_pDisplay->m_nBackBufferHeight = 360;
    struct SCase
    {
        int32_t nLayout;
        float fLeft, fRight;
    };
    const float fPillar = (640.0f - 480.0f) / 2.0f; // each side of the 4:3 middle, in pixels
    // In layout 2 the middle is 480 of 640 pixels wide with 80 on each side. The left edge is (80
    // + 120) / 640 = 0.3125 and the right one (80 + 360) / 640 = 0.6875. Layout 1 keeps 0.25 and
    // 0.75.
    const SCase aCases[] = {{1, 0.25f, 0.75f},
                            {2, (fPillar + 0.25f * 480.0f) / 640.0f, (fPillar + 0.75f * 480.0f) / 640.0f}};
    for (const SCase& k : aCases)
    {
        DrawCommand* pCommand = DrawScreenQuad(kQuad, 0x10000, 0, 8, k.nLayout, 0);
        ASSERT_NE(pCommand, nullptr);
        const auto* p = static_cast<const float*>(Stream(static_cast<const DynamicDraw*>(pCommand->m_pPayload), 0));
        EXPECT_NEAR(p[0], k.fLeft, 1e-4f) << "layout " << k.nLayout;
        EXPECT_NEAR(p[3], k.fRight, 1e-4f) << "layout " << k.nLayout;
        // Heights are the same in both layouts, as the back buffer is filled from top to bottom.
        // Elements 1 and 10 are the y of the first and of the last vertex.
        EXPECT_NEAR(p[1], 0.25f, 1e-4f) << "layout " << k.nLayout;
        EXPECT_NEAR(p[10], 0.75f, 1e-4f) << "layout " << k.nLayout;
    }
}

TEST_F(OverlayDrawTest, TheBlendKindAndFlagsChooseTheShadersTransparency)
{
    struct SCase
    {
        int32_t nKind, nSpecial, nNoBlend;
        float fType;
    };
    // Kinds 25 and 26 have a type each, 5 and 3, and the special flag adds one. For the other
    // kinds tried, the flag gives 1 in place of 2. The no-blend flag wins over both and gives 0.
    const SCase aCases[] = {{25, 0, 0, 5.0f}, {25, 1, 0, 6.0f}, {26, 0, 0, 3.0f}, {26, 1, 0, 4.0f},
                            {8, 0, 0, 2.0f},  {10, 1, 0, 1.0f}, {25, 1, 1, 0.0f}, {8, 0, 1, 0.0f}};
    for (const SCase& k : aCases)
    {
        DrawCommand* pCommand = DrawScreenQuad(kQuad, 0x10000, k.nSpecial, k.nKind, 1, k.nNoBlend);
        ASSERT_NE(pCommand, nullptr) << k.nKind;
        EXPECT_FLOAT_EQ(Param<float>(static_cast<const DynamicDraw*>(pCommand->m_pPayload),
                                     EngineSemantic(e_EngineTransparencyType), -99.0f),
                        k.fType)
            << "kind " << k.nKind << " special " << k.nSpecial << " no blend " << k.nNoBlend;
    }
    // A blend kind that is no layer of the draw lists queues nothing.
    EXPECT_EQ(DrawScreenQuad(kQuad, 0x10000, 0, DrawList::kLayers, 1, 0), nullptr);
    EXPECT_EQ(DrawScreenQuad(kQuad, 0x10000, 0, -1, 1, 0), nullptr);
}

// A texture of the banks with a device handle; the handle is put back afterwards.
class OverlayTextureTest : public OverlayDrawTest
{
protected:
    static constexpr uint32_t kTextureId = 0x1010000; // the common font bank's page
    void SetUp() override
    {
        OverlayDrawTest::SetUp();
        ASSERT_TRUE(FontTestBank::LoadCommon());
        m_pTexture = GetResourceTextureRecord(kTextureId);
        ASSERT_NE(m_pTexture, nullptr);
        m_nHandleBefore = m_pTexture->m_nTextureHandle;
        // A made-up handle by which the tests recognise this texture among the parameters of a
        // draw.
        m_pTexture->m_nTextureHandle = 77;
    }
    void TearDown() override
    {
        // The record may be null when SetUp stopped early. The old handle goes back before the
        // bank that holds the record is unloaded.
        if (m_pTexture)
            m_pTexture->m_nTextureHandle = m_nHandleBefore;
        FontTestBank::UnloadAll();
        OverlayDrawTest::TearDown();
    }
    SResourceTexture* m_pTexture = nullptr;
    int32_t m_nHandleBefore = -1;
};

TEST_F(OverlayTextureTest, AResourceResolvesToItsTextureHandleAndAnUnknownOneToNone)
{
    EXPECT_EQ(ResolveResource(kTextureId), 77);
    EXPECT_EQ(ResolveResource(0x1019999u), -1) << "not in the bank";
    EXPECT_EQ(ResolveResource(0x7F010000u), -1) << "a bank never loaded";
    // The bank and the record are there, but without a device handle the answer is still -1. The
    // handle is set again below because the quad that follows has to resolve it.
    m_pTexture->m_nTextureHandle = -1;
    EXPECT_EQ(ResolveResource(kTextureId), -1) << "a texture the device does not hold";
    m_pTexture->m_nTextureHandle = 77;

    DrawCommand* pCommand = DrawScreenQuad(kQuad, kTextureId, 0, 25, 1, 0);
    ASSERT_NE(pCommand, nullptr);
    EXPECT_EQ(Param<int32_t>(static_cast<const DynamicDraw*>(pCommand->m_pPayload), GameSemantic(e_GameDiffuseMap), -99),
              77);
}

TEST_F(OverlayTextureTest, ABillboardSpansItsSizeAroundTheCentreWithTheSpritesRectangle)
{
    SSpriteRecord sprite;
    sprite.m_nResourceId = int32_t(kTextureId);
    // Top is larger than bottom on purpose: the rectangle has to reach the vertices as given,
    // without being sorted.
    sprite.m_fLeft = 0.25f, sprite.m_fTop = 0.75f, sprite.m_fRight = 0.5f, sprite.m_fBottom = 0.5f;
    const SVec3 vCentre{100.0f, 200.0f, 300.0f};
    struct SCase
    {
        float fAngle;
        bool bRotate;
        float fAlongX, fAlongZ; // half the width along x and z
    };
    const float kQuarterTurn = 1.5707964f;
    // Half of the width 40 is 20. Unturned, the upper left corner is (80, 205, 300); after a
    // quarter turn about the vertical it is (100, 205, 280). The height of 10 gives 5 up and down
    // in each case.
    const SCase aCases[] = {{0.0f, true, 20.0f, 0.0f},
                            {kQuarterTurn, true, 0.0f, 20.0f},
                            {kQuarterTurn, false, 20.0f, 0.0f}}; // the angle turns it only with the flag
    for (const SCase& k : aCases)
    {
        const DynamicDraw* pDraw = DrawBillboard(vCentre, 40.0f, 10.0f, k.fAngle, sprite, 0x80FF4020u, k.bRotate, true);
        ASSERT_NE(pDraw, nullptr);
        ASSERT_EQ(pDraw->m_nVertexCount, 4);
        EXPECT_EQ(pDraw->m_nPrimitiveType, 1);
        const auto* p = static_cast<const float*>(Stream(pDraw, 0));
        const auto* t = static_cast<const float*>(Stream(pDraw, 9));
        const auto* c = static_cast<const uint32_t*>(Stream(pDraw, 11));
        // Upper left, upper right, lower left, lower right.
        const float aSide[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int32_t v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(p[3 * v], 100.0f + aSide[v][0] * k.fAlongX, 1e-3f) << k.fAngle << " " << v;
            EXPECT_NEAR(p[3 * v + 1], 200.0f + aSide[v][1] * 5.0f, 1e-3f) << v;
            EXPECT_NEAR(p[3 * v + 2], 300.0f + aSide[v][0] * k.fAlongZ, 1e-3f) << k.fAngle << " " << v;
            EXPECT_FLOAT_EQ(t[2 * v], aSide[v][0] < 0 ? 0.25f : 0.5f) << v;
            EXPECT_FLOAT_EQ(t[2 * v + 1], aSide[v][1] > 0 ? 0.75f : 0.5f) << v;
            // A billboard's colour goes into the stream as it was passed, while the screen quads
            // store theirs through ColourStreamWord.
            EXPECT_EQ(c[v], 0x80FF4020u);
        }
        EXPECT_EQ(Param<int32_t>(pDraw, GameSemantic(e_GameDiffuseMap), -99), 77) << "the sprite's texture";
        // Type 2 goes with the sprite's texture; the untextured billboard below gets 1.
        EXPECT_FLOAT_EQ(Param<float>(pDraw, EngineSemantic(e_EngineTransparencyType), -99.0f), 2.0f);
    }

    // Untextured: the plain white texture (none in the banks here: the renderer's), alpha blended.
    const DynamicDraw* pPlain = DrawBillboard(vCentre, 40.0f, 10.0f, 0.0f, sprite, 0xFFFFFFFFu, false, false);
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(Param<int32_t>(pPlain, GameSemantic(e_GameDiffuseMap), -99), GetPlainTextureHandle());
    EXPECT_FLOAT_EQ(Param<float>(pPlain, EngineSemantic(e_EngineTransparencyType), -99.0f), 1.0f);

    // A width that is not a number and an infinite angle are refused with null, before they can
    // spoil the vertices. The angle is tried with the turning flag set, where it would be used.
    EXPECT_EQ(DrawBillboard(vCentre, std::nanf(""), 10.0f, 0.0f, sprite, 0u, false, true), nullptr);
    EXPECT_EQ(DrawBillboard(vCentre, 40.0f, 10.0f, INFINITY, sprite, 0u, true, true), nullptr);

    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(LayerHasCommands(kBillboardLayer)) << "billboards wait with the effects' sprites";
}
} // namespace

namespace
{
// The pointer display reads the view and the sprites these hooks give; each test sets the view.
SOverlayPointerView s_PointerView;
// File scope again, because the hooks are lambdas without captures and hand out pointers to these
// records.
SSpriteRecord s_aPointerSprites[2]; // entries 17 and 129 of the menus' sprite table

class OverlayPointerTest : public OverlayTextureTest
{
protected:
    void SetUp() override
    {
        OverlayTextureTest::SetUp();
        // Entry 17: the top-left quarter of the texture; 129: its bottom-right quarter. The test bank's
        // texture is 4 x 4 texels: each sprite is 2 x 2 virtual pixels.
        s_aPointerSprites[0] = {int32_t(kTextureId), 0.0f, 0.0f, 0.5f, 0.5f};
        s_aPointerSprites[1] = {int32_t(kTextureId), 0.5f, 0.5f, 1.0f, 1.0f};
        s_PointerView = {};
        // Display and session are on from the start and the rest is at its defaults, so a test
        // sets just what it is about.
        s_PointerView.bDisplayOn = s_PointerView.bSessionReady = true;
        SScreenOverlayHooks hooks;
        // The view is copied at each call, so a test can change s_PointerView between two draws
        // without setting the hooks again.
        hooks.pfnGetPointerView = [](SOverlayPointerView& view) {
            view = s_PointerView;
            return true;
        };
        hooks.pfnGetMenuSprite = [](int32_t n) -> const SSpriteRecord* {
            return n == 17 ? &s_aPointerSprites[0] : n == 129 ? &s_aPointerSprites[1] : nullptr;
        };
        SetScreenOverlayHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks go before the base fixture unloads the bank whose texture their sprites name.
        SetScreenOverlayHooks({});
        OverlayTextureTest::TearDown();
    }
    // The quads DrawPointer queued: the screen layer's commands between two markers, oldest first.
    struct SDrawnQuad
    {
        float cx, cy;   // centre, fractions of the screen
        float u0, v0;   // texture coordinates of the first corner
        float fAngle;   // of the first edge
        float fEdge;    // its length, virtual pixels
    };
    std::vector<SDrawnQuad> DrawPointer(CScreenOverlay& overlay)
    {
        const SFxScreenCorner aMarker[4] = {};
        // The pointer's quads join the same layer as the markers. Everything between the two
        // markers was therefore queued by DrawPointer, whatever the layer held before.
        DrawCommand* pFirst = DrawScreenQuad(aMarker, 0x10000, 1, 8, 1, 0);
        const int32_t nDrawn = overlay.DrawPointer();
        DrawCommand* pLast = DrawScreenQuad(aMarker, 0x10000, 1, 8, 1, 0);
        std::vector<SDrawnQuad> quads;
        if (!pFirst || !pLast)
            return quads;
        // A layer's list is linked from the newest command to the older ones. The walk goes back
        // from the last marker to the first, and inserting at the front turns the result into
        // drawing order.
        for (DrawCommand* p = pLast->m_pNext; p && p != pFirst; p = p->m_pNext)
        {
            const auto* pDraw = static_cast<const DynamicDraw*>(p->m_pPayload);
            const auto* v = static_cast<const float*>(Stream(pDraw, 0));
            const auto* t = static_cast<const float*>(Stream(pDraw, 9));
            SDrawnQuad q{};
            // The mean of the four corners is the centre at any angle, so turned and unturned
            // pointers are measured alike.
            for (int32_t i = 0; i < 4; ++i)
                q.cx += v[3 * i] * 0.25f, q.cy += v[3 * i + 1] * 0.25f;
            q.u0 = t[0], q.v0 = t[1];
            // The first edge in virtual pixels (the display is 4:3).
            q.fAngle = std::atan2((v[4] - v[1]) * 480.0f, (v[3] - v[0]) * 640.0f);
            q.fEdge = std::hypot((v[4] - v[1]) * 480.0f, (v[3] - v[0]) * 640.0f);
            quads.insert(quads.begin(), q);
        }
        EXPECT_EQ(nDrawn, int32_t(quads.size()));
        return quads;
    }
};

TEST_F(OverlayPointerTest, ThePointersShowWhereTheMenusAndTheActivePlayerPoint)
{
    CScreenOverlay overlay;
    struct SCase
    {
        const char* szWhat;
        bool bDisplayOn, bReady, bMouse, bLayoutHidden;
        int32_t nPlayer;
        bool bPlayerHidden, bSingleKeyboardMouse;
        std::vector<std::pair<float, float>> centres;
    };
    // The menus' pointer needs a touch or mouse player and a hidden layout pointer. The player's
    // needs an active player in range, not hidden and not a single keyboard and mouse. Both need
    // the display on and the session ready. When both show, the menus' comes first.
    const SCase aCases[] = {
        {"both pointers", true, true, true, true, 2, false, false, {{0.5f, 0.25f}, {0.25f, 0.75f}}},
        {"display off", false, true, true, true, 2, false, false, {}},
        {"session not ready", true, false, true, true, 2, false, false, {}},
        {"the layout shows its own pointer", true, true, true, false, 2, false, false, {{0.25f, 0.75f}}},
        {"no touch or mouse player", true, true, false, true, 2, false, false, {{0.25f, 0.75f}}},
        {"the player's pointer hidden", true, true, true, true, 2, true, false, {{0.5f, 0.25f}}},
        {"one local keyboard-and-mouse player", true, true, true, true, 2, false, true, {{0.5f, 0.25f}}},
        {"no player beyond the seventh", true, true, true, true, 7, false, false, {{0.5f, 0.25f}}},
        {"no active player", true, true, false, true, -1, false, false, {}},
    };
    for (const SCase& k : aCases)
    {
        s_PointerView.bDisplayOn = k.bDisplayOn;
        s_PointerView.bSessionReady = k.bReady;
        s_PointerView.bTouchOrMousePlayer = k.bMouse;
        s_PointerView.bLayoutPointerHidden = k.bLayoutHidden;
        // The menus' position is divided by 1000, which gives (0.5, 0.25), while the player's is
        // already a fraction of the screen and is used as it is.
        s_PointerView.fCommonX = 500.0f, s_PointerView.fCommonY = 250.0f; // 1000 units across the screen
        s_PointerView.nActivePlayer = k.nPlayer;
        s_PointerView.fPlayerX = 0.25f, s_PointerView.fPlayerY = 0.75f;
        s_PointerView.bPlayerPointerHidden = k.bPlayerHidden;
        s_PointerView.bSingleKeyboardMouse = k.bSingleKeyboardMouse;
        const std::vector<SDrawnQuad> quads = DrawPointer(overlay);
        ASSERT_EQ(quads.size(), k.centres.size()) << k.szWhat;
        for (size_t i = 0; i < quads.size(); ++i)
        {
            EXPECT_NEAR(quads[i].cx, k.centres[i].first, 1e-4f) << k.szWhat;
            EXPECT_NEAR(quads[i].cy, k.centres[i].second, 1e-4f) << k.szWhat;
            EXPECT_FLOAT_EQ(quads[i].u0, 0.0f) << "entry 17, unturned: " << k.szWhat;
            EXPECT_NEAR(quads[i].fAngle, 0.0f, 1e-3f) << k.szWhat;
            EXPECT_NEAR(quads[i].fEdge, 2.0f, 1e-3f) << "the sprite's size: " << k.szWhat;
        }
    }
}

TEST_F(OverlayPointerTest, WhileTheSessionWaitsThePointerTurnsIn30DegreeSteps)
{
    CScreenOverlay overlay;
    s_PointerView.bTouchOrMousePlayer = s_PointerView.bLayoutPointerHidden = true;
    s_PointerView.fCommonX = s_PointerView.fCommonY = 500.0f;
    s_PointerView.bWaiting = true;
    struct SCase
    {
        float fLevelTime, fAngle;
    };
    // Level time x 6 radians, down to a multiple of 0.5233334.
    const SCase aCases[] = {{0.0f, 0.0f}, {0.08f, 0.0f}, {0.09f, 0.5233334f}, {0.2f, 1.0466668f}, {0.5f, 2.6166670f}};
    for (const SCase& k : aCases)
    {
        s_PointerView.fLevelTime = k.fLevelTime;
        const std::vector<SDrawnQuad> quads = DrawPointer(overlay);
        ASSERT_EQ(quads.size(), 1u) << k.fLevelTime;
        EXPECT_NEAR(quads[0].fAngle, k.fAngle, 1e-3f) << k.fLevelTime;
        EXPECT_FLOAT_EQ(quads[0].u0, 0.5f) << "entry 129";
        EXPECT_NEAR(quads[0].cx, 0.5f, 1e-4f) << "turned about its centre";
    }

    // Without the menus' sprite table there is no pointer to draw.
    SScreenOverlayHooks hooks;
    hooks.pfnGetPointerView = [](SOverlayPointerView& view) {
        view = s_PointerView;
        return true;
    };
    SetScreenOverlayHooks(hooks);
    EXPECT_TRUE(DrawPointer(overlay).empty());
}
} // namespace
