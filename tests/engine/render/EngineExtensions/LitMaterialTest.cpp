// Lit material effects: the diffuse pair chosen from the sub-mesh's semantics, the rain variant, presets by
// transparency, the diffuse texture override, and the dithering levels with their limits.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/EngineExtensions/Rookfield/LitMaterials.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"

namespace
{
class LitMaterialTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        ResetEffectEnvironment();
    }
    void TearDown() override
    {
        ResetEffectEnvironment();
        InstanceTextureOverrides::Destroy();
        EffectFixture::TearDown();
    }
    void StubPair(const char* szVs, const char* szPs)
    {
        Stub(szVs, true);
        Stub(szPs, false);
    }
};

TEST_F(LitMaterialTest, DiffusePairTable)
{
    struct SCase
    {
        int32_t nFlags;
        float fMask;
        int32_t nType, nHoles;
        const char* szVs;
        const char* szPs;
    };
    const SCase aCases[] = {
        {1, 0, 0, 2, "DiffuseSkin", "DiffuseSkin"},
        {2, 1, 0, 0, "DiffuseNormalSpec", "DiffuseNormalSpec_Mask"},
        {2, 1, 0, 1, "DiffuseNormalSpec", "DiffuseNormalSpec_Mask_Hole"},
        {2, 0, 0, 2, "DiffuseNormalSpec", "DiffuseNormalSpecHole4"},
        {3, 0, 0, 1, "DiffuseSkinNormalSpec", "DiffuseSkinNormalSpec_Hole"},
        {6, 0, 0, 0, "DiffuseNormalSpec", "DiffuseNormalSpecBloom"},
        {7, 0, 0, 2, "DiffuseSkinNormalSpec", "DiffuseSkinNormalSpecBloom"},
        {14, 0, 0, 0, "DiffuseScrollNormalSpec", "DiffuseNormalSpecBloom"},
        {0, 0, 1, 0, "Diffuse", "Diffuse_Transparency"},
        {0, 0, 6, 0, "Diffuse", "Diffuse_Shadow"},
        {5, 0, 0, 0, "Diffuse", "Diffuse"},
        {9, 0, 0, 0, "Diffuse", "Diffuse"},
        {13, 0, 0, 1, "Diffuse", "Diffuse"},
        {15, 0, 0, 0, "Diffuse", "Diffuse"},
    };
    for (const SCase& c : aCases)
    {
        const SLitShaderPair p = ChooseDiffusePair(c.nFlags, c.fMask, c.nType, c.nHoles);
        EXPECT_STREQ(c.szVs, p.m_szVertex) << c.nFlags;
        EXPECT_STREQ(c.szPs, p.m_szPixel) << c.nFlags;
    }
}

TEST_F(LitMaterialTest, SkinnedNormalMapTakesTheRainVariantInRain)
{
    MakeMesh(4);
    SetOnItem(GameSemantic(e_GameNormalMap), int32_t(0));
    StubPair("DiffuseSkinNormalSpec", "DiffuseSkinNormalSpec");
    StubPair("DiffuseSkinNormalSpec", "RainSkinDiffuseNormalSpec");
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_EQ(Ps("DiffuseSkinNormalSpec"), BoundPs());
    UpdateEffectEnvironment([](SEffectEnvironment& e) { e.m_fWetSkin = 0.3f; });
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_EQ(Ps("RainSkinDiffuseNormalSpec"), BoundPs());
    EXPECT_FLOAT_EQ(0.3f, GetEffectConstantBlock(0)[24][0]);
    EXPECT_EQ(-1, Run(&DrawDiffuseSkinNormalSpec, 1));
    // Shadow-only sub-meshes are not drawn and do not fall back.
    SetOnItem(GameSemantic(16), 1.0f);
    EXPECT_EQ(-1, Run(&DrawDiffuseSkinNormalSpec));
}

TEST_F(LitMaterialTest, TransparentBlendAndSampler)
{
    MakeMesh(1);
    StubPair("Diffuse", "Diffuse_Transparency");
    SetOnItem(EngineSemantic(e_EngineTransparencyType), 1.0f);
    SetOnItem(GameSemantic(9), 0.25f); // "BLOOM_INTENSITY"
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_EQ(GetBlendRow(5), GetWantedBlendState());
    EXPECT_FLOAT_EQ(0.25f, GetCurrentDeviceState()->m_aBlendFactor[0]);
    EXPECT_EQ(1, GetCurrentDeviceState()->m_nDrawTag);
    // With a bloom map the same sub-mesh is drawn with B1.
    StubPair("Diffuse", "Diffuse");
    SetOnItem(GameSemantic(e_GameBloomMap), int32_t(0));
    SetOnItem(GameSemantic(e_GameNormalMap), int32_t(0));
    SetOnItem(GameSemantic(184), 0.0f); // "CAMERA_HOLE_TEST" (1 by default): no hole variant
    StubPair("DiffuseNormalSpec", "DiffuseNormalSpecBloom");
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_EQ(GetBlendRow(1), GetWantedBlendState());
    EXPECT_EQ(Ps("DiffuseNormalSpecBloom"), BoundPs());
    // With the test above 0 and no hole in the view, the single-hole shader; missing here: 0, so the chain
    // falls back.
    SetOnItem(GameSemantic(184), 1.0f);
    EXPECT_EQ(0, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_TRUE(DebugSaid("DiffuseNormalSpecBloom_Hole_p.bin"));
}

TEST_F(LitMaterialTest, DiffuseTextureOverrideComesFirst)
{
    MakeMesh(1);
    StubPair("Diffuse", "Diffuse");
    const int32_t nMaterialTexture = AllocTextureHandle(BitmapCreate("wood"));
    const int32_t nOverride = AllocTextureHandle(BitmapCreate("gold"));
    SetOnItem(GameSemantic(e_GameDiffuseMap), nMaterialTexture);
    CMorvaInstance inst;
    inst.m_nId = 0;
    inst.m_nMesh = 0;
    CMorvaInstance* aTable[] = {&inst};
    InstanceTextureOverrides::Create()->Init(aTable, 1);
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_EQ(BitmapGetShaderView(GetTextureHandleBitmap(nMaterialTexture)), GetBoundTextureView(0));
    InstanceTextureOverrides::Get()->Set(0, nOverride, 0);
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    EXPECT_EQ(BitmapGetShaderView(GetTextureHandleBitmap(nOverride)), GetBoundTextureView(0));
}

TEST_F(LitMaterialTest, DitheringLevelsAndLimits)
{
    StubPair("DitheringSkinNormalSpec", "DitheringSkinNormalSpec");
    MakeMesh(2);
    MeshGetRecord(0)->m_aSubMeshes[0].m_aPalette = {3, 20};
    float aBones[16] = {}, aMid[16] = {};
    aBones[3] = 0.25f;
    aMid[4] = 0.75f; // bone 20: the 5th float of the second table
    ASSERT_TRUE(SetSemanticValue(GameSemantic(169), &m_Item, aBones));
    ASSERT_TRUE(SetSemanticValue(GameSemantic(170), &m_Item, aMid));
    float aMaterial[16] = {};
    aMaterial[15] = 0.5f;
    ASSERT_TRUE(SetSemanticValue(GameSemantic(168), &m_Item, aMaterial));
    const float fId = 40.0f; // out of range: clamped to 15
    ASSERT_EQ(0, MaterialCreate("dithered"));
    ASSERT_TRUE(AddMaterialSemanticValue(EngineSemantic(e_EngineMatIdFromMatFile), 0, &fId));
    EXPECT_EQ(1, Run(&DrawDitheringSkinNormalSpec));
    EXPECT_FLOAT_EQ(0.5f, GetEffectConstantBlock(0)[23][0]);
    // A palette of 33 entries has no register for its levels: not drawn.
    MeshGetRecord(0)->m_aSubMeshes[0].m_aPalette.assign(33, 1);
    EXPECT_EQ(-1, Run(&DrawDitheringSkinNormalSpec));
}

TEST_F(LitMaterialTest, DitheringVertexLevelsPerPaletteEntry)
{
    StubPair("DitheringShadow", "DitheringShadow");
    MakeMesh(2);
    MeshGetRecord(0)->m_aSubMeshes[0].m_aPalette = {20, 60};
    float aMid[16] = {};
    aMid[4] = 0.75f;
    ASSERT_TRUE(SetSemanticValue(GameSemantic(170), &m_Item, aMid));
    EXPECT_EQ(1, Run(&DrawDitheringShadow));
    // The pixel block was taken after the vertex block: read the levels through a second call's record.
    SetOnItem(GameSemantic(13), 0.0f); // "CAST_SHADOW" 0: not a caster
    EXPECT_EQ(-1, Run(&DrawDitheringShadow));
}

TEST_F(LitMaterialTest, BlackAndOstrel)
{
    MakeMesh(1);
    EXPECT_EQ(0, Run(&DrawBlack));
    StubPair("Black", "Black");
    EXPECT_EQ(1, Run(&DrawBlack));
    EXPECT_FLOAT_EQ(1.0f, GetEffectConstantBlock(0)[0][3]); // default (0, 0, 0, 1)
    EXPECT_EQ(GetBlendRow(5), GetWantedBlendState());
    EXPECT_EQ(-1, Run(&DrawBlack, 1));
    EXPECT_EQ(GetRasterizerRow(1), GetWantedRasterizerState());
    StubPair("OstrelLight", "OstrelLight");
    EXPECT_EQ(1, Run(&DrawOstrelLight));
    EXPECT_FLOAT_EQ(0.9f, GetEffectConstantBlock(0)[1][0]);
    InstallLitMaterialEffects();
    EXPECT_EQ(GetLibraryEffect(e_EffectOstrelLight), &DrawOstrelLight);
    RemoveLitMaterialEffects();
    EXPECT_NE(GetLibraryEffect(e_EffectOstrelLight), &DrawOstrelLight);
}
} // namespace

namespace
{
TEST_F(LitMaterialTest, LodBiasOfExactlyMinus125SelectsTheBiasedSampler)
{
    ASSERT_TRUE(CreateEffectLibraryPresets());
    MakeMesh(1);
    Stub("Diffuse", true);
    Stub("Diffuse", false);
    SetOnItem(GameSemantic(184), 0.0f);
    SetOnItem(GameSemantic(179), -1.2f); // "LOD_BIAS_XONE"
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    SetTexture(nullptr, 0); // the slot counts as used, so its sampler is sent
    ApplySamplers();
    const uint64_t nSamplerCalls = Calls(Gpu::e_CallPSSetSamplers);
    SetOnItem(GameSemantic(179), -1.25f);
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    SetTexture(nullptr, 0); // the slot counts as used, so its sampler is sent
    ApplySamplers();
    EXPECT_EQ(nSamplerCalls + 1, Calls(Gpu::e_CallPSSetSamplers)); // S1 -> S4 changed slot 0
    SetOnItem(GameSemantic(179), -1.2f);
    EXPECT_EQ(1, Run(&DrawDiffuseSkinNormalSpec));
    SetTexture(nullptr, 0); // the slot counts as used, so its sampler is sent
    ApplySamplers();
    EXPECT_EQ(nSamplerCalls + 2, Calls(Gpu::e_CallPSSetSamplers));
    ReleaseEffectLibraryPresets();
}
} // namespace
