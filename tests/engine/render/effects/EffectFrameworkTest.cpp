// The effect framework: chains and their fallback, the shadow caster's pairs, the default and depth-only
// effects, effect-kind routing and the library's presets.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/device/DeviceStateTables.h"
#include "engine/scene/instance/MorvaInstance.h"

namespace
{
int s_nCalls[3];
int Zero0(SDrawCallbackContext*) { ++s_nCalls[0]; return 0; }
int Zero1(SDrawCallbackContext*) { ++s_nCalls[1]; return 0; }
int Two(SDrawCallbackContext*) { ++s_nCalls[2]; return 2; }

class EffectFrameworkTest : public EffectFixture
{
};

TEST_F(EffectFrameworkTest, ChainTakesTheFirstNonZeroResultAndNeverAnswersZero)
{
    std::memset(s_nCalls, 0, sizeof(s_nCalls));
    const DrawCallback aChain[] = {&Zero0, &Two, &Zero1};
    EXPECT_EQ(2, Run([](SDrawCallbackContext* c) {
                  const DrawCallback a[] = {&Zero0, &Two, &Zero1};
                  return RunEffectChain(c, a, 3);
              }));
    EXPECT_EQ(1, s_nCalls[0]);
    EXPECT_EQ(1, s_nCalls[2]);
    EXPECT_EQ(0, s_nCalls[1]);
    SDrawCallbackContext c{&m_Item, 0, 0, nullptr};
    EXPECT_EQ(-1, RunEffectChain(&c, aChain, 1));
    const DrawCallback aNull[] = {nullptr};
    EXPECT_EQ(-1, RunEffectChain(&c, aNull, 1));
    // A library effect not installed answers 0: its chain falls through to the end.
    MakeMesh(1);
    EXPECT_EQ(-1, Run(&DrawChainVolumeFog));
    EXPECT_EQ(1, GetLibraryEffectStandInCalls(e_EffectVolumeFog));
    SetLibraryEffect(e_EffectVolumeFog, &Two);
    EXPECT_EQ(2, Run(&DrawChainVolumeFog));
    SetLibraryEffect(e_EffectVolumeFog, nullptr);
    EXPECT_EQ(-1, Run(&DrawChainVolumeFog));
}

TEST_F(EffectFrameworkTest, DefaultChainFallsBackThroughZPassAndShadow)
{
    MakeMesh(1);
    // No files at all: every member answers 0, the chain -1.
    EXPECT_EQ(-1, Run(&DrawChainDefault));
    EXPECT_TRUE(DebugSaid("Cannot find vertex shader file Default_v.bin"));

    // The shadow caster's files only: the caster draws (unskinned, no alpha mask).
    Stub("ShadowAlphatestNoSkin", true);
    Stub("Shadow", false);
    EXPECT_EQ(1, Run(&DrawChainDefault));
    EXPECT_EQ(Vs("ShadowAlphatestNoSkin"), BoundVs());
    EXPECT_EQ(GetRasterizerRow(2), GetWantedRasterizerState());

    Stub("ZPass", true);
    Stub("ZPass", false);
    EXPECT_EQ(1, Run(&DrawChainDefault));
    EXPECT_EQ(Vs("ZPass"), BoundVs());

    Stub("Default", true);
    Stub("DefaultNoDiffuse", false);
    EXPECT_EQ(1, Run(&DrawChainDefault));
    EXPECT_EQ(Vs("Default"), BoundVs());
    EXPECT_EQ(Ps("DefaultNoDiffuse"), BoundPs());

    // Single-pass effects: the second call of a draw ends it.
    EXPECT_EQ(-1, Run(&DrawChainDefault, 1));
    EXPECT_EQ(-1, Run(&DrawShadowCaster, 1));
    EXPECT_EQ(-1, Run(&DrawZPass, 1));
}

TEST_F(EffectFrameworkTest, ShadowCasterPairs)
{
    for (const char* sz : {"Shadow", "ShadowAlphatest", "ShadowAlphatestNoSkin"})
        Stub(sz, true);
    Stub("Shadow", false);
    Stub("ShadowAlphatest", false);
    struct SCase
    {
        int32_t m_nPalette;
        float m_fAlphaMask;
        bool m_bDiffuse2;
        const char* m_szVs;
        const char* m_szPs;
    };
    const SCase aCases[] = {
        {1, 0.0f, false, "ShadowAlphatestNoSkin", "Shadow"},          // alpha mask of exactly 0
        {1, 0.5f, false, "ShadowAlphatestNoSkin", "ShadowAlphatest"},
        {2, 0.0f, false, "Shadow", "Shadow"},
        {2, 0.5f, false, "ShadowAlphatest", "ShadowAlphatest"},
        {1, 0.5f, true, "Shadow", "Shadow"},                          // a second diffuse map is set
    };
    for (const SCase& c : aCases)
    {
        MakeMesh(c.m_nPalette);
        m_Item.m_pSemantics = nullptr;
        SetOnItem(EngineSemantic(e_EngineAlphaMask), c.m_fAlphaMask);
        if (c.m_bDiffuse2)
            SetOnItem(GameSemantic(e_GameDiffuseMap2), int32_t(-1)); // set, even with the default value
        ASSERT_EQ(1, Run(&DrawShadowCaster)) << c.m_nPalette << " " << c.m_fAlphaMask;
        EXPECT_EQ(Vs(c.m_szVs), BoundVs()) << c.m_nPalette << " " << c.m_fAlphaMask << " " << c.m_bDiffuse2;
        EXPECT_EQ(Ps(c.m_szPs), BoundPs()) << c.m_nPalette << " " << c.m_fAlphaMask << " " << c.m_bDiffuse2;
    }
    // A material that casts no shadow: nothing, whatever else it says.
    SetOnItem(GameSemantic(e_GameCastShadow), 0.0f);
    EXPECT_EQ(-1, Run(&DrawShadowCaster));
}

// The shadow pass runs the caster on a record as it was submitted: its context carries the drawing the sub-mesh
// took then (the instance's own callback, else its material's).
TEST_F(EffectFrameworkTest, DitheredSubMeshesCastThroughTheirOwnCaster)
{
    MakeMesh(1);
    SetLibraryEffect(e_EffectDithering, &Zero0);
    SetLibraryEffect(e_EffectDitheringShadow, &Two);
    SDrawCallbackContext dithered{&m_Item, 0, 0, &Zero0};
    EXPECT_EQ(2, DrawShadowCaster(&dithered));
    SDrawCallbackContext plain{&m_Item, 0, 0, &Two};
    EXPECT_NE(2, DrawShadowCaster(&plain)) << "a sub-mesh drawn otherwise casts through the common caster";
    SetLibraryEffect(e_EffectDithering, nullptr);
    SetLibraryEffect(e_EffectDitheringShadow, nullptr);
}

// The game thread changes an instance's drawing while the previous frame is drawn (a broken piece stops
// fading): the frame being drawn casts as its records were submitted, not as the instance's table now says.
TEST_F(EffectFrameworkTest, ACasterFollowsTheSubmittedDrawingNotTheInstancesTableNow)
{
    MakeMesh(1);
    ASSERT_TRUE(InitInstanceDrawCallbackTable(4));
    InitInstanceDrawCallbacks(0, 0);
    SetLibraryEffect(e_EffectDithering, &Two);
    SetLibraryEffect(e_EffectDitheringShadow, &Two);
    SetInstanceDrawCallback(&PerBoneAlphaDrawCallback, 0, -1); // fading when the frame was submitted
    SDrawCallbackContext fading{&m_Item, 0, 0, &PerBoneAlphaDrawCallback};
    SetInstanceDrawCallback(nullptr, 0, -1); // the fade ended on the game thread since
    EXPECT_EQ(2, DrawShadowCaster(&fading));
    SetLibraryEffect(e_EffectDithering, nullptr);
    SetLibraryEffect(e_EffectDitheringShadow, nullptr);
    FreeInstanceDrawCallbackTable();
}

TEST_F(EffectFrameworkTest, PerBoneAlphaSubMeshesDrawAndCastThroughTheDitheringEffect)
{
    MakeMesh(1);
    SetLibraryEffect(e_EffectDithering, &Two);
    SetLibraryEffect(e_EffectDitheringShadow, &Two);
    EXPECT_EQ(2, Run(&PerBoneAlphaDrawCallback));
    SDrawCallbackContext fading{&m_Item, 0, 0, &PerBoneAlphaDrawCallback};
    EXPECT_EQ(2, DrawShadowCaster(&fading));
    SetLibraryEffect(e_EffectDithering, nullptr);
    SetLibraryEffect(e_EffectDitheringShadow, nullptr);
}

TEST_F(EffectFrameworkTest, EffectKindsChooseBucketsAndLayers)
{
    struct SCase
    {
        int32_t m_nKind, m_nBucket, m_nLayer;
    };
    const SCase aCases[] = {{0, 1, -1},   {5, 1, -1},   {1, 2, -1},   {2, 4, -1},   {6, 0, 2},
                            {7, 0, 4},    {8, 0, 5},    {10, 0, 7},   {11, 0, 7},   {20, 0, 7},
                            {200, 0, 3},  {201, 0, 24}, {300, 0, 29}, {301, 0, 22}, {150, -1, -1},
                            {3, 0, 0},    {-4, 0, 0}};
    for (const SCase& c : aCases)
    {
        int32_t nBucket = 99, nLayer = 99;
        GetEffectKindDestination(c.m_nKind, &nBucket, &nLayer);
        EXPECT_EQ(c.m_nBucket, nBucket) << c.m_nKind;
        EXPECT_EQ(c.m_nLayer, nLayer) << c.m_nKind;
    }
}

TEST_F(EffectFrameworkTest, LibraryPresetsExistOnceTheDisplayHasADevice)
{
    ASSERT_TRUE(CreateEffectLibraryPresets());
    for (int i = 0; i < 14; ++i)
        EXPECT_NE(nullptr, GetEffectDepthStencilPreset(i)->m_pObject) << i;
    EXPECT_EQ(16, GetEffectDepthStencilPreset(9)->m_nStencilRef);
    EXPECT_EQ(nullptr, GetEffectDepthStencilPreset(14));
    EXPECT_NE(nullptr, GetEffectSamplerPreset()->m_pObject);
    EXPECT_FLOAT_EQ(-1.25f, GetEffectSamplerPreset()->m_fMipLodBias);
    ReleaseEffectLibraryPresets();
    EXPECT_EQ(nullptr, GetEffectDepthStencilPreset(0)->m_pObject);
}
} // namespace
