// Swamp water and water mask: stencil choice, day and night colour, the lasting failure, deformation targets.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/EngineExtensions/EffectInstall.h"

#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "tests/engine/render/EffectWorldTestInputs.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/material/MaterialFile.h"

#include <fstream>

#include <memory>

namespace
{
class NightWorld : public CTestEffectWorldInputs
{
public:
    float m_fLight = 0.0f, m_fNight = 0.0f;
    float GetLightNightFactor() override { return m_fLight; }
    float GetNightFactor(float, int32_t) override { return m_fNight; }
};

class WaterEffectsTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        InstallWorldAndInterfaceEffects();
        ASSERT_TRUE(CreateEffectLibraryPresets());
        ClearWaterEffectFailure();
        MakeMesh(1);
    }
    void TearDown() override
    {
        RemoveWorldAndInterfaceEffects();
        SetEffectWorldInputs(nullptr);
        ClearWaterEffectFailure();
        ReleaseEffectLibraryPresets();
        EffectFixture::TearDown();
    }
    void StubWater()
    {
        for (const char* sz : {"WaterSwamp", "WaterSkin", "WaterMask"})
            Stub(sz, true);
        for (const char* sz : {"WaterSwamp", "WaterMask"})
            Stub(sz, false);
    }
};

TEST_F(WaterEffectsTest, OverwriteMaskChoosesTheStencilTest)
{
    StubWater();
    ASSERT_EQ(1, Run(&DrawChainWaterSwamp));
    EXPECT_EQ(Vs("WaterSwamp"), BoundVs());
    EXPECT_EQ(GetEffectDepthStencilPreset(7), GetWantedDepthStencilState());
    EXPECT_EQ(GetBlendRow(1), GetWantedBlendState());
    int32_t n = 0;
    GetLastVertexBlock(&n);
    EXPECT_EQ(11, n);
    GetLastPixelBlock(&n);
    EXPECT_EQ(19, n);
    SetOnItem(GameSemantic(118), 1.0f);
    ASSERT_EQ(1, Run(&DrawWaterSwamp));
    EXPECT_EQ(GetDepthStencilRow(2), GetWantedDepthStencilState());
    MakeMesh(3);
    ASSERT_EQ(1, Run(&DrawWaterSwamp));
    EXPECT_EQ(Vs("WaterSkin"), BoundVs());
    GetLastVertexBlock(&n);
    EXPECT_EQ(3 * 3 + 11, n);
    EXPECT_EQ(-1, Run(&DrawWaterSwamp, 1));

    ASSERT_EQ(1, Run(&DrawChainWaterMask));
    EXPECT_EQ(Vs("WaterMask"), BoundVs());
    EXPECT_EQ(GetEffectDepthStencilPreset(1), GetWantedDepthStencilState());
    GetLastVertexBlock(&n);
    EXPECT_EQ(3 * 3 + 6, n);
}

TEST_F(WaterEffectsTest, NegativeColourGivesTheDayAndNightColour)
{
    NightWorld world;
    SetEffectWorldInputs(&world);
    float c[4];
    ComputeWaterColour(&m_Item, 0, c); // the registered default (-1, -1, -1, -1)
    EXPECT_FLOAT_EQ(1.2784314f, c[0]);
    EXPECT_FLOAT_EQ(1.2862746f, c[1]);
    EXPECT_FLOAT_EQ(1.6705883f, c[2]);
    EXPECT_FLOAT_EQ(0.0f, c[3]);
    world.m_fLight = 1.0f;
    world.m_fNight = 1.0f;
    ComputeWaterColour(&m_Item, 0, c);
    EXPECT_NEAR(0.019215686f, c[0], 1e-6f);
    EXPECT_NEAR(0.08235294f, c[1], 1e-6f);
    EXPECT_NEAR(0.16470589f, c[2], 1e-6f);
    const float aOwn[4] = {0.2f, 0.3f, 0.4f, 0.5f};
    ASSERT_TRUE(SetSemanticValue(GameSemantic(119), &m_Item, aOwn));
    ComputeWaterColour(&m_Item, 0, c);
    EXPECT_FLOAT_EQ(0.5f, c[3]);
    EXPECT_FLOAT_EQ(0.2f, c[0]);
}

TEST_F(WaterEffectsTest, AMaterialGivesTheSecondColourByName)
{
    NightWorld world;
    world.m_fLight = 1.0f;
    world.m_fNight = 1.0f;
    SetEffectWorldInputs(&world);
    std::ofstream(m_Dir / "Pool.mat") << "<material type=\"WaterSwamp\">"
                                         "<parameter semantic=\"GWATERCOLOR2\"><float4>0.7 0.6 0.5 0</float4></parameter>"
                                         "</material>";
    std::ofstream(m_Dir / "Plain.mat") << "<material type=\"WaterSwamp\"></material>";
    ASSERT_TRUE(InitXmlParser());
    SetMaterialFolder(0, (m_Dir.string() + "/").c_str());
    const int32_t nPool = MaterialCreate("Pool"), nPlain = MaterialCreate("Plain");
    ASSERT_TRUE(LoadMaterialFile(nPool, "Pool", nullptr, nullptr));
    ASSERT_TRUE(LoadMaterialFile(nPlain, "Plain", nullptr, nullptr));
    SetMaterialFolder(0, nullptr);
    // The material's own colour, whatever the hour (the item of a render instance reads its materials).
    m_Item.m_nInstanceHandle = 0;
    MeshGetRecord(0)->m_aSubMeshes[0].m_nMaterial = nPool;
    float c[4];
    ComputeWaterColour(&m_Item, 0, c);
    EXPECT_FLOAT_EQ(0.7f, c[0]);
    EXPECT_FLOAT_EQ(0.6f, c[1]);
    EXPECT_FLOAT_EQ(0.5f, c[2]);
    // A material without it: the night's colour.
    MeshGetRecord(0)->m_aSubMeshes[0].m_nMaterial = nPlain;
    ComputeWaterColour(&m_Item, 0, c);
    EXPECT_NEAR(0.019215686f, c[0], 1e-6f);
}

TEST_F(WaterEffectsTest, OneFailedBindingDisablesTheWaterForTheRun)
{
    EXPECT_EQ(0, Run(&DrawWaterSwamp));
    EXPECT_TRUE(IsWaterEffectDisabled());
    StubWater();
    EXPECT_EQ(0, Run(&DrawWaterSwamp));
    // The chain falls back to the default effect's members (none of which has files here).
    EXPECT_EQ(-1, Run(&DrawChainWaterSwamp));
    // The mask is not affected.
    EXPECT_EQ(1, Run(&DrawWaterMask));
}

// Each game run in a process starts its renderer afresh: a run whose shaders were missing leaves no failure
// behind for the next run, whose water binds its shaders and draws.
TEST_F(WaterEffectsTest, TheRenderersShutdownEndsTheFailureSoTheNextRunDrawsTheWater)
{
    ASSERT_EQ(0, Run(&DrawWaterSwamp)); // the first run: no water shaders
    ASSERT_TRUE(IsWaterEffectDisabled());
    ShutdownRendererServices();
    EXPECT_FALSE(IsWaterEffectDisabled());

    // The next run: its presets and its shaders are there.
    ASSERT_TRUE(CreateEffectLibraryPresets());
    StubWater();
    EXPECT_EQ(1, Run(&DrawChainWaterSwamp));
    EXPECT_EQ(Vs("WaterSwamp"), BoundVs());
    EXPECT_EQ(1, Run(&DrawWaterSwamp));
}

TEST_F(WaterEffectsTest, DeformationTargetsComeFromThePool)
{
    auto pPool = std::make_unique<RenderTargetPool>();
    CreateWaterDeformationTargets(pPool.get());
    ASSERT_EQ(2, pPool->GetCount());
    RenderTargetPoolEntry* pDepth = GetWaterDeformationDepthTarget();
    ASSERT_EQ(pPool->GetEntry(1), pDepth);
    EXPECT_EQ(1, pDepth->m_bInUse);
    EXPECT_EQ(0, pPool->GetEntry(0)->m_bInUse); // the colour target is taken on first request
    RenderTargetPoolEntry* pColour = GetWaterDeformationColourTarget(pPool.get());
    ASSERT_EQ(pPool->GetEntry(0), pColour);
    EXPECT_EQ(pColour, GetWaterDeformationColourTarget(pPool.get()));
    ReleaseWaterDeformationTargets();
    EXPECT_EQ(0, pPool->GetEntry(0)->m_bInUse);
    EXPECT_EQ(0, pPool->GetEntry(1)->m_bInUse);
    EXPECT_EQ(nullptr, GetWaterDeformationDepthTarget());
    // A pool without a free depth target of that size leaves the target null.
    CreateWaterDeformationTargets(nullptr);
    EXPECT_EQ(nullptr, GetWaterDeformationDepthTarget());
    for (int i = 0; i < pPool->GetCount(); ++i)
        BitmapRelease(pPool->GetEntry(i)->m_nBitmap);
}
} // namespace
