// Hidden-object, world-item, selection and paraboloid shadow effects: pairs, presets, the world items'
// turning light and the paraboloid caster's declines.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/EngineExtensions/EffectInstall.h"

#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "tests/engine/render/EffectWorldTestInputs.h"
#include "engine/render/EngineExtensions/EffectLibraryShaders.h"
#include "engine/render/EngineExtensions/HiddenObjects/HiddenObjects.h"
#include "engine/render/EngineExtensions/Paraboloid/ShadowParaboloid.h"
#include "engine/render/EngineExtensions/WorldItems/WorldItems.h"

namespace
{
// Draws hidden objects, world items, the selection mask and the paraboloid shadow caster with stub
// shaders, then checks the shader pair, the state objects and the length or contents of the
// uploaded blocks. A test world with a settable night factor and fixed camera axes makes the world
// item light computable by hand. SetUp creates the presets and restarts engine time so that the
// light begins at a known angle. TearDown detaches the world inputs, which point to a test's local
// object. For world items and the selection, the bone count given to MakeMesh decides between the
// plain and skinned vertex stage.
class NightWorld : public CTestEffectWorldInputs
{
public:
    float m_fNight = 1.0f;
    float GetNightFactorInside(float) override { return m_fNight; }
    // Forward is +z and right is +x, so a turn of the light from one to the other shows as a move
    // from v[2] to v[0].
    void GetCameraSlotAxes(int32_t, float* f, float* r) override
    {
        f[0] = 0, f[1] = 0, f[2] = 1;
        r[0] = 1, r[1] = 0, r[2] = 0;
    }
};

class SurfaceEffectsTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        InstallWorldAndInterfaceEffects();
        ASSERT_TRUE(CreateEffectLibraryPresets());
        ResetEngineTime();
        for (const char* sz : {"HiddenObj", "WorldItems", "WorldItemsSkin", "ShadowParaboloid",
                               "ShadowParaboloidAlphatest", "SelectionShader", "SelectionSkinShader"})
            Stub(sz, true);
        // The two skin names get no pixel stub, since the skinned vertex stage is paired with the
        // plain pixel shader.
        for (const char* sz : {"HiddenObj", "WorldItems", "ShadowParaboloid", "ShadowParaboloidAlphatest",
                               "SelectionShader"})
            Stub(sz, false);
        ResetLastEffectBlocks();
    }
    void TearDown() override
    {
        RemoveWorldAndInterfaceEffects();
        SetEffectWorldInputs(nullptr);
        ReleaseEffectLibraryPresets();
        EffectFixture::TearDown();
    }
};

TEST_F(SurfaceEffectsTest, HiddenObjectsAndWorldItemsThroughTheirForcedChains)
{
    MakeMesh(2);
    ASSERT_EQ(1, Run(&DrawChainHiddenObjects));
    EXPECT_EQ(0, GetLibraryEffectStandInCalls(e_EffectHiddenObj));
    // Two bones do not change the vertex shader here, while the world item below switches to its
    // skin variant for the same mesh.
    EXPECT_EQ(Vs("HiddenObj"), BoundVs());
    EXPECT_EQ(GetEffectDepthStencilPreset(9), GetWantedDepthStencilState());
    EXPECT_EQ(GetBlendRow(1), GetWantedBlendState());
    EXPECT_EQ(GetRasterizerRow(2), GetWantedRasterizerState());
    int32_t n = 0;
    GetLastVertexBlock(&n);
    // Three rows for each bone plus 11 fixed registers: 3 * 2 + 11 = 17.
    EXPECT_EQ(3 * 2 + 11, n);
    GetLastPixelBlock(&n);
    EXPECT_EQ(1, n);

    ASSERT_EQ(1, Run(&DrawChainWorldItems));
    EXPECT_EQ(Vs("WorldItemsSkin"), BoundVs());
    EXPECT_EQ(GetEffectDepthStencilPreset(10), GetWantedDepthStencilState());
    EXPECT_EQ(GetBlendRow(5), GetWantedBlendState());
    MakeMesh(1);
    ASSERT_EQ(1, Run(&DrawWorldItem));
    EXPECT_EQ(Vs("WorldItems"), BoundVs());
    for (DrawCallback pfn : {&DrawHiddenObject, &DrawWorldItem})
    {
        EXPECT_EQ(-1, Run(pfn, 1));
        // A context without an item must be declined with -1, not read through.
        SDrawCallbackContext c{nullptr, 0, 0, pfn};
        EXPECT_EQ(-1, pfn(&c));
    }
}

// The selection's mask: the object whole in the selection colour, over whatever depth, the skinned stage for
// a palette of several bones with their rows in the block.
TEST_F(SurfaceEffectsTest, SelectionMaskDrawsTheObjectInTheSelectionColour)
{
    struct SCase
    {
        int32_t nPalette;
        const char* szVertex;
    };
    for (const SCase c : {SCase{1, "SelectionShader"}, SCase{3, "SelectionSkinShader"}})
    {
        MakeMesh(c.nPalette);
        SetSelectionColour(0.0f, 1.0f, 0.5f);
        ASSERT_EQ(1, Run(&DrawSelection)) << c.szVertex;
        EXPECT_EQ(Vs(c.szVertex), BoundVs());
        EXPECT_EQ(Ps("SelectionShader"), BoundPs());
        EXPECT_EQ(GetDepthStencilRow(e_DepthOff), GetWantedDepthStencilState());
        EXPECT_EQ(GetBlendRow(e_BlendOpaque), GetWantedBlendState());
        int32_t n = 0;
        GetLastVertexBlock(&n);
        // The bone rows go up for a single bone too: 11 + 3 * 1 = 14 for the plain stage and 11 +
        // 3 * 3 = 20 for the skinned one.
        EXPECT_EQ(11 + 3 * c.nPalette, n);
        const float(*p)[4] = GetLastPixelBlock(&n);
        ASSERT_EQ(1, n);
        EXPECT_FLOAT_EQ(1.0f, p[0][1]);
        EXPECT_FLOAT_EQ(0.5f, p[0][2]);
        EXPECT_EQ(-1, Run(&DrawSelection, 1)) << "one pass";
    }
    // The colour is set outside the fixture and TearDown does not touch it, so the test replaces
    // its own value here.
    SetSelectionColour(1.0f, 0.8f, 0.2f);
}

TEST_F(SurfaceEffectsTest, WorldItemLightTurnsWithTheClockAndDimsAtNight)
{
    MakeMesh(1);
    NightWorld world;
    SetEffectWorldInputs(&world);
    float v[4];
    ComputeWorldItemLight(&m_Item, v);
    EXPECT_FLOAT_EQ(0.0f, v[0]); // time 0: the forward axis
    EXPECT_FLOAT_EQ(1.0f, v[2]);
    EXPECT_NEAR(0.3f, v[3], 1e-6f);
    // pi / 6 seconds give an angle of pi / 2, so the light turns at 3 radians a second and now
    // lies along the right axis.
    AdvanceEngineTime(3.14159265358979 / 6.0); // a quarter turn
    ComputeWorldItemLight(&m_Item, v);
    EXPECT_NEAR(1.0f, v[0], 1e-5f);
    EXPECT_NEAR(0.0f, v[2], 1e-5f);
    // The strength is 0.3 at night factor 1 and 0.7 at 0; the direction does not depend on it.
    world.m_fNight = 0.0f;
    ComputeWorldItemLight(&m_Item, v);
    EXPECT_FLOAT_EQ(0.7f, v[3]);
    // The item's own override replaces the strength; the same value elsewhere does not.
    const float fGlobal = 0.9f;
    ASSERT_TRUE(AddGlobalSemanticValue(GameSemantic(208), &fGlobal));
    ComputeWorldItemLight(&m_Item, v);
    EXPECT_FLOAT_EQ(0.7f, v[3]);
    SetOnItem(GameSemantic(208), 0.25f);
    ComputeWorldItemLight(&m_Item, v);
    EXPECT_FLOAT_EQ(0.25f, v[3]);
    ASSERT_EQ(1, Run(&DrawWorldItem));
    // The strength travels in the fourth component of pixel register 1, so the draw uses the same
    // override as the direct computation.
    EXPECT_FLOAT_EQ(0.25f, GetLastPixelBlock(nullptr)[1][3]);
}

TEST_F(SurfaceEffectsTest, ParaboloidCasterPairsAndDeclines)
{
    MakeMesh(1);
    SetOnItem(GameSemantic(53), 750.0f); // "SHADOWMAP FAR"
    // With no second diffuse map on the item, the caster takes the alpha-tested pair.
    ASSERT_EQ(1, Run(&DrawShadowParaboloidCaster));
    EXPECT_EQ(Vs("ShadowParaboloidAlphatest"), BoundVs());
    EXPECT_FLOAT_EQ(750.0f, GetLastVertexBlock(nullptr)[7][2]);
    EXPECT_EQ(GetDepthStencilRow(1), GetWantedDepthStencilState());
    EXPECT_EQ(GetRasterizerRow(1), GetWantedRasterizerState());
    // The presence of the semantic decides, not its value: even -1 moves the draw to the plain
    // pair.
    SetOnItem(GameSemantic(e_GameDiffuseMap2), int32_t(-1)); // set, even at the default
    ASSERT_EQ(1, Run(&DrawShadowParaboloid));
    EXPECT_EQ(Vs("ShadowParaboloid"), BoundVs());
    EXPECT_FLOAT_EQ(750.0f, GetLastVertexBlock(nullptr)[7][2]);
    EXPECT_EQ(-1, Run(&DrawShadowParaboloid, 1));
    SetOnItem(GameSemantic(e_GameCastShadow), 0.0f);
    EXPECT_EQ(-1, Run(&DrawShadowParaboloid));
    // Missing shaders: the forced caster never answers 0.
    m_Item.m_pSemantics = nullptr;
    ReleaseRegisteredShaders();
    SetShaderFolder(1, (m_Dir.string() + "/empty/").c_str());
    EXPECT_EQ(0, Run(&DrawShadowParaboloid));
    EXPECT_EQ(-1, Run(&DrawShadowParaboloidCaster));
    EXPECT_EQ(-1, GetLibraryEffect(e_EffectParaboloidShadow)(nullptr));
}
} // namespace
