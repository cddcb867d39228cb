// Plain coloured and textured primitives: depth test switch, transparency types, single call per draw.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/EngineExtensions/EffectInstall.h"

#include "engine/render/effects/EffectUploads.h"
#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"

namespace
{
// Runs the coloured and textured primitive callbacks on stub shaders and compares the wanted state
// objects, bound shaders and last vertex block with fixed expectations. The effects read a
// view-projection of 1 to 16, so an upload is recognised by its values. SetUp installs the effects
// before making the mesh and stubs, and TearDown takes the effects and matrix source away before
// the base fixture closes. Tests reuse one m_Item and clear its semantics where an earlier value
// must not carry over.
void KnownViewProjection(float* p16)
{
    for (int i = 0; i < 16; ++i)
        p16[i] = float(i + 1);
}

class PositionColorShaderTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        InstallWorldAndInterfaceEffects();
        MakeMesh(1);
        SetEffectMatrixSources(&KnownViewProjection, nullptr);
        for (const char* sz : {"PositionColor", "PositionColorTex"})
            Stub(sz, true);
        // The additive name gets no vertex stub, yet types 2 and 5 must draw with its pixel
        // shader.
        for (const char* sz : {"PositionColor", "PositionColorTex", "PositionColorTexAdditive"})
            Stub(sz, false);
    }
    void TearDown() override
    {
        RemoveWorldAndInterfaceEffects();
        SetEffectMatrixSources(nullptr, nullptr);
        EffectFixture::TearDown();
    }
    // Value i + 1 belongs in register i / 4, component i % 4: i = 6 puts 7 in v[1][2], where a
    // transposed upload would have 10.
    void ExpectViewProjectionUploaded()
    {
        int32_t n = 0;
        const float(*v)[4] = GetLastVertexBlock(&n);
        // A fatal assertion here leaves just this helper; it keeps the loop from reading past a
        // shorter block.
        ASSERT_EQ(4, n);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(float(i + 1), v[i / 4][i % 4]);
    }
};

TEST_F(PositionColorShaderTest, DebugDrawIsDepthTestedOnlyWhenAskedExactly)
{
    ResetLastEffectBlocks();
    // The material chain reaches the installed effect.
    EXPECT_EQ(1, Run(&DrawChainDebugDraw));
    EXPECT_EQ(0, GetLibraryEffectStandInCalls(e_EffectDebugDraw));
    EXPECT_EQ(GetDepthStencilRow(0), GetWantedDepthStencilState());
    EXPECT_EQ(GetRasterizerRow(1), GetWantedRasterizerState());
    EXPECT_EQ(GetBlendRow(1), GetWantedBlendState());
    ExpectViewProjectionUploaded();
    // 0.5 and 1.0001 both keep row 0 and 1.0 picks row 1, so the switch is an equality test, not a
    // threshold.
    for (float f : {0.5f, 1.0f, 1.0001f})
    {
        m_Item.m_pSemantics = nullptr;
        SetOnItem(GameSemantic(183), f);
        ASSERT_EQ(1, Run(&DrawDebugDraw));
        EXPECT_EQ(GetDepthStencilRow(f == 1.0f ? 1 : 0), GetWantedDepthStencilState()) << f;
    }
    EXPECT_EQ(Vs("PositionColor"), BoundVs());
    // Without this, the block left by the debug draw could satisfy the next upload check.
    ResetLastEffectBlocks();
    EXPECT_EQ(1, Run(&DrawChainPositionColor));
    ExpectViewProjectionUploaded();
}

TEST_F(PositionColorShaderTest, TexturedTypesChooseShaderBlendAndDepth)
{
    struct SCase
    {
        float m_fType;
        const char* m_szPs;
        int m_nBlend, m_nDepth;
    };
    const SCase aCases[] = {{0, "PositionColorTex", 1, 1},         {1, "PositionColorTex", 5, 2},
                            {2, "PositionColorTexAdditive", 2, 2}, {3, "PositionColorTex", 4, 2},
                            {4, "PositionColorTex", 7, 2},         {5, "PositionColorTexAdditive", 3, 2},
                            {6, "PositionColorTex", 6, 2}};
    for (const SCase& c : aCases)
    {
        m_Item.m_pSemantics = nullptr;
        SetOnItem(EngineSemantic(e_EngineTransparencyType), c.m_fType);
        ASSERT_EQ(1, Run(&DrawChainPositionColorTex)) << c.m_fType;
        EXPECT_EQ(Ps(c.m_szPs), BoundPs()) << c.m_fType;
        EXPECT_EQ(GetBlendRow(c.m_nBlend), GetWantedBlendState()) << c.m_fType;
        EXPECT_EQ(GetDepthStencilRow(c.m_nDepth), GetWantedDepthStencilState()) << c.m_fType;
        EXPECT_EQ(GetRasterizerRow(1), GetWantedRasterizerState());
    }
    // A type outside 0-6 is not drawn; the chain has no fallback.
    m_Item.m_pSemantics = nullptr;
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 7.0f);
    EXPECT_EQ(0, Run(&DrawPositionColorTex));
    EXPECT_EQ(-1, Run(&DrawChainPositionColorTex));
}

TEST_F(PositionColorShaderTest, ParticleQuadsOfTypeThreeKeepTheCurrentBlend)
{
    // No type in the table above selects row 9, so finding it after the draw shows that type 3 set
    // no blend. Type 2 below does replace it.
    SetBlendState(GetBlendRow(9));
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 3.0f);
    ASSERT_EQ(1, Run(&DrawPositionColorTexQuads));
    EXPECT_EQ(GetBlendRow(9), GetWantedBlendState());
    EXPECT_EQ(GetDepthStencilRow(0), GetWantedDepthStencilState());
    ExpectViewProjectionUploaded();
    m_Item.m_pSemantics = nullptr;
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 2.0f);
    ASSERT_EQ(1, Run(&DrawPositionColorTexQuads));
    EXPECT_EQ(GetBlendRow(2), GetWantedBlendState());
}

TEST_F(PositionColorShaderTest, EveryEffectDrawsOncePerDrawAndNeedsItsShaders)
{
    for (DrawCallback pfn : {&DrawPositionColor, &DrawDebugDraw, &DrawPositionColorTex, &DrawPositionColorTexQuads})
    {
        EXPECT_EQ(1, Run(pfn));
        EXPECT_EQ(-1, Run(pfn, 1));
    }
    // Dropping the loaded stubs and pointing the folder at a place without them makes the next
    // binding fail: the callback answers 0 and its chain -1.
    ReleaseRegisteredShaders();
    SetShaderFolder(1, (m_Dir.string() + "/empty/").c_str());
    EXPECT_EQ(0, Run(&DrawPositionColor));
    EXPECT_EQ(-1, Run(&DrawChainPositionColor));
}
} // namespace
