// Layered, decal, scrolling and leaf materials: pair choices, hole variants, the rain look, lasting leaf state.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "tests/engine/render/EffectWorldTestInputs.h"
#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/EngineExtensions/Layered/LayeredMaterials.h"

#include <cmath>

namespace
{
// Checks layered, decal, rain, scrolling and leaf draws against a fake world whose hole count,
// night factor and water level the tests set directly. The fixture installs the effects, creates
// the presets, hands over the fake world and stubs the shaders; a test then sets semantics on
// m_Item, runs a draw and reads back the bound shaders, wanted states and constant blocks. Leaf
// state outlasts a single draw, so it is reset both before and after a test.
class HoleWorld : public CTestEffectWorldInputs
{
public:
    int32_t m_nHoles = 0;
    float m_fNight = 0.0f, m_fWater = 0.0f;
    int32_t CameraHolesCount() override { return m_nHoles; }
    void CameraHolesCopyParams(float* p) override
    {
        // Forty floats fill ten registers of four, so the caller's array must hold that many. The
        // value 7 tells copied hole registers from ones left at zero.
        for (int i = 0; i < 40; ++i)
            p[i] = 7.0f;
    }
    float GetNightFactor(float, int32_t) override { return m_fNight; }
    float GetWaterLevel() override { return m_fWater; }
};

class LayeredMaterialsTest : public EffectFixture
{
protected:
    HoleWorld m_World;
    void SetUp() override
    {
        EffectFixture::SetUp();
        InstallWorldAndInterfaceEffects();
        ASSERT_TRUE(CreateEffectLibraryPresets());
        // The pointer leads into this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        SetEffectWorldInputs(&m_World);
        ResetLeafEffectsForTests();
        MakeMesh(1);
        for (const char* sz : {"MultiDiffuse", "MultiDiffuseNormalSpec", "DoubleDiffuseExp", "RainMultiDiffuse",
                               "DiffuseDecals", "ScrollShader", "Leaves", "LeavesNoMove", "LeavesWithNormalsNoMove"})
            Stub(sz, true);
        // Names that appear here but not in the vertex list, such as DoubleDiffuseExp4, LeavesHole
        // and ScrollShaderAdditive, are pixel variants that share the vertex shader of their base
        // effect.
        for (const char* sz : {"MultiDiffuse", "MultiDiffuseNormalSpec", "DoubleDiffuseExp", "DoubleDiffuseExp0",
                               "DoubleDiffuseExp4", "RainMultiDiffuse", "DiffuseDecals", "DiffuseDecalsHole4",
                               "ScrollShader", "ScrollShaderAdditive", "Leaves", "LeavesHole", "LeavesHole4",
                               "LeavesWithNormals"})
            Stub(sz, false);
        ResetLastEffectBlocks();
    }
    void TearDown() override
    {
        RemoveWorldAndInterfaceEffects();
        SetEffectWorldInputs(nullptr);
        ResetLeafEffectsForTests();
        ReleaseEffectLibraryPresets();
        EffectFixture::TearDown();
    }
};

TEST_F(LayeredMaterialsTest, NormalLayersSwitchTheMultiDiffusePair)
{
    ASSERT_EQ(1, Run(&DrawChainMultiDiffuse));
    EXPECT_EQ(Vs("MultiDiffuse"), BoundVs());
    EXPECT_FALSE(HasNormalLayers(&m_Item, 0));
    // Setting a layer to the default value does not count; any other value does.
    SetOnItem(GameSemantic(38), int32_t(-1));
    EXPECT_FALSE(HasNormalLayers(&m_Item, 0));
    // The default is -1, so 3 counts as a real layer and moves the same chain call to the
    // normal-mapped pair.
    SetOnItem(GameSemantic(38), int32_t(3));
    EXPECT_TRUE(HasNormalLayers(&m_Item, 0));
    ASSERT_EQ(1, Run(&DrawChainMultiDiffuse));
    EXPECT_EQ(Vs("MultiDiffuseNormalSpec"), BoundVs());
    EXPECT_EQ(GetEffectDepthStencilPreset(0), GetWantedDepthStencilState());
    EXPECT_EQ(GetRasterizerRow(2), GetWantedRasterizerState());
    int32_t n = 0;
    GetLastVertexBlock(&n);
    EXPECT_EQ(13, n);
    EXPECT_EQ(-1, Run(&DrawMultiDiffuseNormalSpec, 1));
}

TEST_F(LayeredMaterialsTest, HoleVariantsOfDoubleDiffuseDecalsAndLeaves)
{
    struct SCase
    {
        float m_fTest;
        int32_t m_nHoles;
        const char* m_szDouble;
        const char* m_szLeaves;
    };
    // The two effects read the hole test differently. Double diffuse needs a value above 0, so -1
    // gives the same Exp0 shader as 0, while leaves take a hole shader for -1 as well. Once holes
    // apply, a count of 2 selects the four-hole shader, and 0 or 1 the single-hole one. The first
    // row shows that a test of 0 wins over two holes in the view.
    const SCase aCases[] = {{0.0f, 2, "DoubleDiffuseExp0", "Leaves"},
                            {1.0f, 1, "DoubleDiffuseExp", "LeavesHole"},
                            {1.0f, 2, "DoubleDiffuseExp4", "LeavesHole4"},
                            {-1.0f, 0, "DoubleDiffuseExp0", "LeavesHole"}};
    for (const SCase& c : aCases)
    {
        m_Item.m_pSemantics = nullptr;
        SetOnItem(GameSemantic(184), c.m_fTest);
        m_World.m_nHoles = c.m_nHoles;
        ASSERT_EQ(1, Run(&DrawChainDoubleDiffuse));
        EXPECT_EQ(Ps(c.m_szDouble), BoundPs()) << c.m_fTest << " " << c.m_nHoles;
        // Read before the leaf draw replaces the last block. Register 23 holds the fake world's 7
        // only when the test is above 0.
        EXPECT_FLOAT_EQ(c.m_fTest > 0.0f ? 7.0f : 0.0f, GetLastPixelBlock(nullptr)[23][0]);
        ASSERT_EQ(1, Run(&DrawChainLeaves));
        EXPECT_EQ(Ps(c.m_szLeaves), BoundPs()) << c.m_fTest << " " << c.m_nHoles;
    }
    // A decal in a view with two holes takes the four-hole shader even with a hole test of 0, and its hole
    // registers stay zero.
    m_Item.m_pSemantics = nullptr;
    SetOnItem(GameSemantic(184), 0.0f);
    m_World.m_nHoles = 2;
    ASSERT_EQ(1, Run(&DrawChainDiffuseDecals));
    EXPECT_EQ(Ps("DiffuseDecalsHole4"), BoundPs());
    EXPECT_FLOAT_EQ(0.0f, GetLastPixelBlock(nullptr)[23][0]);
    EXPECT_EQ(GetBlendRow(10), GetWantedBlendState());
    int32_t n = 0;
    GetLastVertexBlock(&n);
    EXPECT_EQ(14, n);
}

TEST_F(LayeredMaterialsTest, RainLookStaysInRangeAndRepeats)
{
    // The look repeats every 5 seconds. The time 4.99 matters because 4.99 + 0.7 = 5.69 crosses
    // that period, so the lead of y over x is also checked across the wrap.
    for (double t : {0.0, 1.3, 4.99, 123.4})
    {
        float a[4], b[4], c[4];
        ComputeRainLook(t, a);
        ComputeRainLook(t + 5.0, b);
        ComputeRainLook(t + 0.7, c);
        EXPECT_GE(a[0], 0.0f);
        EXPECT_LT(a[0], 1.0f);
        EXPECT_GE(a[1], 0.0f);
        EXPECT_LT(a[1], 1.0f);
        // A tolerance is needed because t and t + 5.0 can round differently on the way to float.
        EXPECT_NEAR(a[0], b[0], 1e-4f) << t;
        EXPECT_NEAR(a[1], c[0], 1e-4f) << t; // y leads x by 0.7 s
    }
    m_World.m_fNight = 1.0f;
    m_World.m_fWater = 2.0f;
    float a[4];
    ComputeRainLook(0.0, a);
    EXPECT_FLOAT_EQ(0.5f - 0.19999999f, a[2]);
    EXPECT_FLOAT_EQ(0.6f, a[3]);
    ASSERT_EQ(1, Run(&DrawChainRainMultiDiffuse));
    EXPECT_EQ(Vs("RainMultiDiffuse"), BoundVs());
    EXPECT_FLOAT_EQ(0.6f, GetLastPixelBlock(nullptr)[22][3]);
}

TEST_F(LayeredMaterialsTest, ScrollTypesChooseBlendWithoutDepthWrites)
{
    struct SCase
    {
        float m_fType;
        const char* m_szPs;
        int m_nBlend;
    };
    // Type 11 alone turns additive here; type 3 shows that another value falls to the same shader
    // and blend as type 10.
    const SCase aCases[] = {{10, "ScrollShader", 5}, {11, "ScrollShaderAdditive", 2}, {3, "ScrollShader", 5}};
    for (const SCase& c : aCases)
    {
        m_Item.m_pSemantics = nullptr;
        SetOnItem(EngineSemantic(e_EngineTransparencyType), c.m_fType);
        ASSERT_EQ(1, Run(&DrawChainScroll)) << c.m_fType;
        EXPECT_EQ(Ps(c.m_szPs), BoundPs()) << c.m_fType;
        EXPECT_EQ(GetBlendRow(c.m_nBlend), GetWantedBlendState()) << c.m_fType;
        EXPECT_EQ(GetDepthStencilRow(2), GetWantedDepthStencilState()) << c.m_fType;
    }
    int32_t n = 0;
    GetLastVertexBlock(&n);
    EXPECT_EQ(9 + 3, n);
}

TEST_F(LayeredMaterialsTest, LeafWithoutSecondColourDoesNotMoveAndFailedLeavesStayOff)
{
    // The stub mesh has no COLOR1 stream: the no-move vertex shaders, after the one warning of the run.
    EXPECT_TRUE(IsLeafColourWarningPending());
    ASSERT_EQ(1, Run(&DrawLeaves));
    EXPECT_EQ(Vs("LeavesNoMove"), BoundVs());
    EXPECT_FALSE(IsLeafColourWarningPending());
    EXPECT_EQ(-1, Run(&DrawLeaves, 1));
    ASSERT_EQ(1, Run(&DrawLeavesWithNormals));
    EXPECT_EQ(Vs("LeavesWithNormalsNoMove"), BoundVs());
    // A failed binding turns the effect off for the run, even once its files exist.
    ReleaseRegisteredShaders();
    SetShaderFolder(1, (m_Dir.string() + "/empty/").c_str());
    EXPECT_EQ(0, Run(&DrawLeaves));
    EXPECT_TRUE(IsLeafEffectDisabled(false));
    // The two leaf effects keep separate flags: false asks about DrawLeaves, true about
    // DrawLeavesWithNormals, which has not failed.
    EXPECT_FALSE(IsLeafEffectDisabled(true));
    SetShaderFolder(1, (m_Dir.string() + "/").c_str());
    EXPECT_EQ(0, Run(&DrawLeaves));
    // This success proves that the stubs can be found again, so the 0 from DrawLeaves just above
    // comes from its lasting flag and not from absent files.
    EXPECT_EQ(1, Run(&DrawLeavesWithNormals));
}
} // namespace
