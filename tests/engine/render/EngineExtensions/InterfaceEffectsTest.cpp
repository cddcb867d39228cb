// Interface effects: clip registers, font and placement variants, the in-game map's stencil mask.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/EngineExtensions/2DViewport/InterfaceEffects.h"

namespace
{
// Runs the 2D interface draws against stub shaders, then checks what they leave behind: the bound
// pixel shader, the wanted device states and the last constant blocks. The clip zones come from
// the table below through two callbacks, which SetUp registers and TearDown removes. Values put on
// m_Item stay there for later runs, so a test that needs a fresh case sets m_pSemantics to null
// first.
SClipZoneCorners s_aZones[2];
int32_t ZoneCount() { return 2; }
// The index goes into the table unchecked, so the draw has to compare it with ZoneCount before
// calling; zones -1 and 2 in the clip test lie just outside that range.
bool Zone(int32_t n, SClipZoneCorners* pOut)
{
    *pOut = s_aZones[n];
    return true;
}

class InterfaceEffectsTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        MakeMesh(1);
        // True registers a vertex stub, false a pixel stub. FontAlphaViewportShader and the
        // additive interface shader get only a pixel stub, so they must be paired with a vertex
        // shader of another name.
        for (const char* sz : {"2DViewportShader", "2D_Interface3D", "2D_Interface3D_Viewport", "2DMapInGame"})
            Stub(sz, true);
        for (const char* sz : {"2DViewportShader", "FontAlphaViewportShader", "2D_Interface3D_Viewport",
                               "2D_Interface3D_Viewport_Additive", "2DMapInGame"})
            Stub(sz, false);
        // The first four values are the clip rectangle, the last two its margins, which are
        // divided by a screen size before upload.
        s_aZones[0] = {0.1f, 0.2f, 0.6f, 0.7f, 0.0f, 0.0f};
        s_aZones[1] = {0.0f, 0.0f, 0.5f, 0.5f, 6.4f, 10.8f};
        SetClipZoneSources(&ZoneCount, &Zone, nullptr);
        ResetLastEffectBlocks();
    }
    void TearDown() override
    {
        SetClipZoneSources(nullptr, nullptr, nullptr);
        EffectFixture::TearDown();
    }
    const float (*Pixel(int32_t nExpected))[4]
    {
        int32_t n = 0;
        const float(*p)[4] = GetLastPixelBlock(&n);
        EXPECT_EQ(nExpected, n);
        return p;
    }
};

TEST_F(InterfaceEffectsTest, ClipRegistersWithAndWithoutZone)
{
    struct SCase
    {
        float m_fZone;
        bool m_bFont;
        float m_aReg0[4], m_aReg1[2];
    };
    const float w = float(GetBackBufferWidth()), h = float(GetBackBufferHeight());
    // Without a usable zone the rectangle is the full 0 to 1 range. Zero margins become 0.0001.
    // For zone 1 the font draw gives 6.4 / 1920 = 0.00333 and 10.8 / 1080 = 0.01 at any back
    // buffer size, while the plain draw divides by the real size.
    const SCase aCases[] = {
        {-1.0f, false, {0, 0, 1, 1}, {0.1f / w, 0.1f / h}},
        {2.0f, false, {0, 0, 1, 1}, {0.1f / w, 0.1f / h}},       // not below the zone count
        {0.0f, false, {0.1f, 0.2f, 0.6f, 0.7f}, {0.0001f, 0.0001f}}, // zero margins
        {1.0f, false, {0, 0, 0.5f, 0.5f}, {6.4f / w, 10.8f / h}},
        {1.0f, true, {0, 0, 0.5f, 0.5f}, {6.4f / 1920.0f, 10.8f / 1080.0f}}, // font: design size
    };
    for (const SCase& c : aCases)
    {
        m_Item.m_pSemantics = nullptr;
        SetOnItem(EngineSemantic(4), c.m_fZone);
        ASSERT_EQ(1, Run(c.m_bFont ? &Draw2DViewportFont : &Draw2DViewport)) << c.m_fZone;
        const float(*p)[4] = Pixel(2);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.m_aReg0[i], p[0][i]) << c.m_fZone << " " << i;
        EXPECT_FLOAT_EQ(c.m_aReg1[0], p[1][0]) << c.m_fZone;
        EXPECT_FLOAT_EQ(c.m_aReg1[1], p[1][1]) << c.m_fZone;
        EXPECT_EQ(GetDepthStencilRow(0), GetWantedDepthStencilState());
        EXPECT_EQ(GetRasterizerRow(1), GetWantedRasterizerState());
    }
    EXPECT_EQ(-1, Run(&Draw2DViewport, 1));
}

TEST_F(InterfaceEffectsTest, MenuTextTypesChooseShaderAndBlend)
{
    // A fractional 1.5 must still select the alpha font shader with blend row 5; 2.0 moves to
    // blend row 2, and 3.0 is refused with 0.
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 1.5f);
    ASSERT_EQ(1, Run(&Draw2DViewportFont));
    EXPECT_EQ(Ps("FontAlphaViewportShader"), BoundPs());
    EXPECT_EQ(GetBlendRow(5), GetWantedBlendState());
    m_Item.m_pSemantics = nullptr;
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 2.0f);
    ASSERT_EQ(1, Run(&Draw2DViewportFont));
    EXPECT_EQ(GetBlendRow(2), GetWantedBlendState());
    m_Item.m_pSemantics = nullptr;
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 3.0f);
    EXPECT_EQ(0, Run(&Draw2DViewportFont));
}

TEST_F(InterfaceEffectsTest, InterfaceQuadOfTypeTwoIsAdditiveAndPlaced)
{
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 2.0f);
    float aPlacement[12];
    for (int i = 0; i < 12; ++i)
        aPlacement[i] = float(i);
    // Record values of a 3 x 4 type keep no storage; the menu code adds the placement to the item's list.
    ASSERT_TRUE(AddSemanticValue(EngineSemantic(5), aPlacement, &m_Item.m_pSemantics, m_Item.m_pArena));
    ASSERT_EQ(1, Run(&Draw2DInterface3DViewport));
    EXPECT_EQ(Ps("2D_Interface3D_Viewport_Additive"), BoundPs());
    EXPECT_EQ(GetBlendRow(2), GetWantedBlendState());
    const float(*p)[4] = Pixel(5);
    // The placement is uploaded by columns: register 2 takes elements 0, 4 and 8. The offsets that
    // end the first two rows are scaled by the 1920 x 1080 design size and land in the last
    // component: 3 * 1920 = 5760 in register 3, 7 * 1080 = 7560 in register 4.
    EXPECT_FLOAT_EQ(0.0f, p[2][0]);
    EXPECT_FLOAT_EQ(4.0f, p[2][1]);
    EXPECT_FLOAT_EQ(8.0f, p[2][2]);
    EXPECT_FLOAT_EQ(3.0f * 1920.0f, p[3][3]);
    EXPECT_FLOAT_EQ(10.0f, p[4][2]);
    EXPECT_FLOAT_EQ(7.0f * 1080.0f, p[4][3]);
    int32_t nVertex = 0;
    GetLastVertexBlock(&nVertex);
    EXPECT_EQ(4, nVertex);
    // Type 0 takes the plain shader.
    m_Item.m_pSemantics = nullptr;
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 0.0f);
    ASSERT_EQ(1, Run(&Draw2DInterface3DViewport));
    EXPECT_EQ(Ps("2D_Interface3D_Viewport"), BoundPs());
    EXPECT_EQ(GetBlendRow(1), GetWantedBlendState());
}

TEST_F(InterfaceEffectsTest, InGameMapIsMaskedOnlyByItsOwnFogFlag)
{
    ASSERT_TRUE(CreateEffectLibraryPresets());
    SetOnItem(GameSemantic(209), 0.25f);
    ASSERT_EQ(1, Run(&Draw2DMapInGame));
    EXPECT_EQ(GetDepthStencilRow(0), GetWantedDepthStencilState());
    EXPECT_FLOAT_EQ(0.25f, Pixel(2)[1][2]);
    // Set on the global list only: still unmasked.
    const float fOne = 1.0f;
    ASSERT_TRUE(AddGlobalSemanticValue(GameSemantic(207), &fOne));
    ASSERT_EQ(1, Run(&Draw2DMapInGame));
    EXPECT_EQ(GetDepthStencilRow(0), GetWantedDepthStencilState());
    SetOnItem(GameSemantic(207), 1.0f);
    ASSERT_EQ(1, Run(&Draw2DMapInGame));
    EXPECT_EQ(GetEffectDepthStencilPreset(11), GetWantedDepthStencilState());
    EXPECT_EQ(GetBlendRow(5), GetWantedBlendState());
    EXPECT_EQ(-1, Run(&Draw2DMapInGame, 1));
    ReleaseEffectLibraryPresets();
}
} // namespace
