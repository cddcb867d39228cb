// Depth-aware world effects: fog volumes, explosion radius, projected decals, soft and rain particles.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/EngineExtensions/EffectInstall.h"

#include <cmath>

#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "tests/engine/render/EffectWorldTestInputs.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"

namespace
{
// A world whose night factor, player count and two lamps a test sets through plain fields, read
// afresh at every call. The defaults are day, no players and unlit lamps.
class FakeWorld : public CTestEffectWorldInputs
{
public:
    float m_fNight = 0.0f;
    int32_t m_nPlayers = 0;
    bool m_abLit[2] = {false, false};
    float GetNightFactorInside(float) override { return m_fNight; }
    int32_t GetLocalPlayerCount() override { return m_nPlayers; }
    // Answers true even for an unlit lamp, whose intensity is then 0, so the effect has to look at
    // the intensity. The lamps differ in x, 10 for lamp 0 and 20 for lamp 1, which shows whose
    // data reached a register. n must be 0 or 1.
    bool GetLocalPlayerLamp(int32_t n, SEffectLamp* p) override
    {
        p->m_fIntensity = m_abLit[n] ? 1.0f : 0.0f;
        p->m_vPosition[0] = 10.0f * float(n + 1);
        p->m_fRange = 300.0f;
        p->m_fConeAngle = 1.0f;
        return true;
    }
};

class DepthAwareEffectsTest : public EffectFixture
{
protected:
    FakeWorld m_World;
    void SetUp() override
    {
        EffectFixture::SetUp();
        InstallWorldAndInterfaceEffects();
        ASSERT_TRUE(CreateEffectLibraryPresets());
        SetEffectWorldInputs(&m_World);
        MakeMesh(1);
        // Vertex and pixel names differ: Decal is paired with DecalGeneric, one fade vertex shader
        // serves two pixel shaders, and RainPartLighted has no pixel stub of its own.
        for (const char* sz : {"VolumeFogDraw", "ExplodeRadiusShader", "Decal", "PositionColorTexZFade", "RainPart",
                               "RainPartLighted"})
            Stub(sz, true);
        for (const char* sz : {"VolumeFogDraw", "ExplodeRadiusShader", "DecalGeneric", "PositionColorTexZFadeAlpha",
                               "PositionColorTexZFadeAdditive", "RainPart"})
            Stub(sz, false);
        // Clears the recorded register blocks, so that what a test reads comes from its own draws.
        ResetLastEffectBlocks();
    }
    void TearDown() override
    {
        RemoveWorldAndInterfaceEffects();
        // The effects must let go of m_World here, as it dies with this fixture object.
        SetEffectWorldInputs(nullptr);
        ReleaseEffectLibraryPresets();
        EffectFixture::TearDown();
    }
    // Drops every semantic on the item before setting the type, so other values have to be set
    // after this call, not before.
    void SetType(float f)
    {
        m_Item.m_pSemantics = nullptr;
        SetOnItem(EngineSemantic(e_EngineTransparencyType), f);
    }
};

TEST_F(DepthAwareEffectsTest, FogVolumesBlendByTypeAndNeedAVolumeTexture)
{
    // Neither the material nor a fog map gives a volume texture: not drawn.
    EXPECT_EQ(-1, Run(&DrawChainVolumeFog));
    // Types 1 and 0 share blend row 5; only type 2 takes row 2.
    for (float fType : {2.0f, 1.0f, 0.0f})
    {
        SetType(fType);
        // SetType has just emptied the item, so the texture is given again each time. Index 0
        // counts as a texture; only a missing value stops the draw.
        SetOnItem(GameSemantic(153), int32_t(0));
        ASSERT_EQ(1, Run(&DrawChainVolumeFog)) << fType;
        EXPECT_EQ(GetBlendRow(fType == 2.0f ? 2 : 5), GetWantedBlendState()) << fType;
        EXPECT_EQ(GetDepthStencilRow(2), GetWantedDepthStencilState());
    }
    int32_t n = 0;
    // The count comes back through the pointer; null is passed where only the registers are
    // wanted.
    GetLastPixelBlock(&n);
    EXPECT_EQ(12, n);
    EXPECT_FLOAT_EQ(4000.0f, GetLastPixelBlock(nullptr)[5][3]);
    EXPECT_EQ(-1, Run(&DrawVolumeFog, 1));
}

TEST_F(DepthAwareEffectsTest, FogColoursDarkenAtNightUnlessTheMaterialSaysNo)
{
    const float aColour[4] = {1, 1, 1, 1};
    ASSERT_TRUE(SetSemanticValue(GameSemantic(156), &m_Item, aColour));
    ASSERT_TRUE(SetSemanticValue(GameSemantic(157), &m_Item, aColour));
    // Full night: white falls to 0.3 in red and green but only to 0.4 in blue, which leaves a
    // bluish tint, and alpha stays at 1.
    m_World.m_fNight = 1.0f;
    float d[4], u[4];
    ComputeVolumeFogColours(&m_Item, 0, d, u);
    EXPECT_NEAR(0.3f, d[0], 1e-6f);
    EXPECT_NEAR(0.3f, u[1], 1e-6f);
    EXPECT_NEAR(0.4f, d[2], 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, d[3]);
    // With this value on the item the same night leaves the colours white.
    SetOnItem(GameSemantic(163), 1.0f);
    ComputeVolumeFogColours(&m_Item, 0, d, u);
    EXPECT_FLOAT_EQ(1.0f, d[0]);
    EXPECT_FLOAT_EQ(1.0f, u[2]);
}

TEST_F(DepthAwareEffectsTest, FogWithoutMeshUsesTheIdentityPlacement)
{
    // No mesh, so there is no placement to read from one and the default must be uploaded.
    m_Item.m_nMesh = -1;
    SetOnItem(GameSemantic(153), int32_t(0));
    ASSERT_EQ(1, Run(&DrawVolumeFog));
    // The placement lies in vertex registers 4 to 8: ones, zeros, then the three unit axes.
    const float(*v)[4] = GetLastVertexBlock(nullptr);
    const float aExpected[5][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(aExpected[r][c], v[4 + r][c]) << r << " " << c;
}

TEST_F(DepthAwareEffectsTest, ExplodeRadiusAndDecalRegisters)
{
    const float aCentre[4] = {1, 2, 3, 1};
    ASSERT_TRUE(SetSemanticValue(GameSemantic(173), &m_Item, aCentre));
    SetOnItem(GameSemantic(175), 250.0f);
    ASSERT_EQ(1, Run(&DrawChainExplodeRadius));
    EXPECT_EQ(GetEffectDepthStencilPreset(8), GetWantedDepthStencilState());
    EXPECT_EQ(GetBlendRow(2), GetWantedBlendState());
    EXPECT_EQ(GetRasterizerRow(2), GetWantedRasterizerState());
    // Register 4 holds the centre with the radius as its fourth value. The radius comes again in
    // p[6][0], followed by half a texel of the back buffer's width.
    const float(*p)[4] = GetLastPixelBlock(nullptr);
    EXPECT_FLOAT_EQ(3.0f, p[4][2]);
    EXPECT_FLOAT_EQ(250.0f, p[4][3]);
    EXPECT_FLOAT_EQ(250.0f, p[6][0]);
    EXPECT_FLOAT_EQ(0.5f / float(GetBackBufferWidth()), p[6][1]);

    // Empties the item, so that the decal cannot pick up the explosion's values.
    m_Item.m_pSemantics = nullptr;
    const float aSize[4] = {0, 0, 0, 10};
    ASSERT_TRUE(SetSemanticValue(GameSemantic(147), &m_Item, aSize));
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 1.0f);
    ASSERT_EQ(1, Run(&DrawDecal));
    // The block is fetched again after each draw, since it describes the last draw only.
    p = GetLastPixelBlock(nullptr);
    EXPECT_NEAR(169.0f, p[4][3], 1e-3f);
    // The square of the 10 given as the fourth size value.
    EXPECT_FLOAT_EQ(100.0f, p[5][0]);
    EXPECT_FLOAT_EQ(1.0f, p[9][3]);
    EXPECT_EQ(GetBlendRow(5), GetWantedBlendState());
    EXPECT_EQ(GetEffectDepthStencilPreset(8), GetWantedDepthStencilState());
    EXPECT_EQ(-1, Run(&DrawDecal, 1));
    for (int r = 6; r < 9; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(0.0f, p[r][c]) << r; // no box given: the zero default

    // The decal box (game semantic 148): twelve floats on the item's list reach pixel registers 6-8.
    float aBox[12];
    // Twelve different values from 0.5 to 6, none of them zero, so a swapped or missing one shows.
    // Value 5, for example, is 3.0 and belongs in p[7][1].
    for (int i = 0; i < 12; ++i)
        aBox[i] = float(i + 1) * 0.5f;
    ASSERT_TRUE(AddSemanticValue(GameSemantic(148), aBox, &m_Item.m_pSemantics, m_Item.m_pArena));
    ASSERT_EQ(1, Run(&DrawDecal));
    p = GetLastPixelBlock(nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(aBox[i], p[6 + i / 4][i % 4]) << i;
    // The register after the box keeps its value, so the twelve floats do not run over into it.
    EXPECT_FLOAT_EQ(1.0f, p[9][3]);
}

TEST_F(DepthAwareEffectsTest, SoftParticlesByTypeAndStencilFlag)
{
    struct SCase
    {
        float m_fType, m_f211;
        const char* m_szPs;
        int m_nBlend;
        // Null means that the effect must leave the depth state as it finds it.
        SDepthStencilRow* m_pDepth;
    };
    // For type 1 the flag at 1.0 selects preset 13, while 0.5 does not and gives the ordinary row
    // 2.
    const SCase aCases[] = {
        {0, 0, "PositionColorTexZFadeAlpha", 1, GetDepthStencilRow(1)},
        {1, 1.0f, "PositionColorTexZFadeAlpha", 5, GetEffectDepthStencilPreset(13)},
        {1, 0.5f, "PositionColorTexZFadeAlpha", 5, GetDepthStencilRow(2)},
        {2, 1.0f, "PositionColorTexZFadeAdditive", 2, GetEffectDepthStencilPreset(13)},
        {5, 0, "PositionColorTexZFadeAdditive", 3, nullptr},
        {6, 0, "PositionColorTexZFadeAlpha", 6, nullptr},
    };
    for (const SCase& c : aCases)
    {
        SetType(c.m_fType);
        SetOnItem(GameSemantic(211), c.m_f211);
        // Row 7 is expected of no type that sets a depth state, so finding it after types 5 and 6
        // proves that they did not touch it.
        SetDepthStencilState(GetDepthStencilRow(7), -1);
        ASSERT_EQ(1, Run(&DrawPositionColorTexZFade)) << c.m_fType;
        EXPECT_EQ(Ps(c.m_szPs), BoundPs()) << c.m_fType;
        EXPECT_EQ(GetBlendRow(c.m_nBlend), GetWantedBlendState()) << c.m_fType;
        EXPECT_EQ(c.m_pDepth ? c.m_pDepth : GetDepthStencilRow(7), GetWantedDepthStencilState()) << c.m_fType;
    }
    // A type outside the known ones is declined with 0, not with the -1 of a missing pass.
    SetType(7.0f);
    EXPECT_EQ(0, Run(&DrawPositionColorTexZFade));
}

TEST_F(DepthAwareEffectsTest, RainParticlesLitByEitherLamp)
{
    EXPECT_EQ(-1, Run(&DrawRainPart)); // no local player
    // With one player only the first lamp may be considered, and that one is dark, so the plain
    // shader is right.
    m_World.m_nPlayers = 1;
    m_World.m_abLit[1] = true; // the second lamp does not count with one player
    ASSERT_EQ(1, Run(&DrawRainPart));
    EXPECT_EQ(Vs("RainPart"), BoundVs());
    // Now the second lamp counts, and one lit lamp of the two is enough for the lit shader.
    m_World.m_nPlayers = 2;
    ASSERT_EQ(1, Run(&DrawRainPart));
    EXPECT_EQ(Vs("RainPartLighted"), BoundVs());
    const float(*v)[4] = GetLastVertexBlock(nullptr);
    // An unlit lamp gets 0.001 here, not the range of 300 that the world reports for it.
    EXPECT_FLOAT_EQ(0.001f, v[5][3]); // lamp 1 unlit
    EXPECT_FLOAT_EQ(1.0f, v[6][0]);
    EXPECT_FLOAT_EQ(1.0f, v[9][0]);
    // Register 7 holds lamp 2's position and range: x is 10 * (1 + 1) = 20.
    EXPECT_FLOAT_EQ(20.0f, v[7][0]); // lamp 2
    EXPECT_FLOAT_EQ(300.0f, v[7][3]);
    // The cone angle of 1.0 is halved before the cosine is taken, giving about 0.878.
    EXPECT_FLOAT_EQ(std::cos(0.5f), v[9][1]);
    EXPECT_EQ(GetBlendRow(2), GetWantedBlendState());
    EXPECT_EQ(-1, Run(&DrawRainPart, 1));
}
} // namespace
