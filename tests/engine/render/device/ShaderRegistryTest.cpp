// Shader registration: list order, the bulk load from the newest registration, skipped and missing files; the
// effect library's registrations, file by file, and the shaders its effects bind.
#include "tests/engine/render/EffectTestFixture.h"
#include "tests/engine/render/RenderTestFixture.h"
#include "tests/engine/render/SampleDataShaders.h"

#include "engine/render/EngineExtensions/EffectInstall.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "platform/render/ShaderBlob.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Registered during static initialisation, in this order: A, B, C.
VertexShaderRecord* s_pVsA = nullptr;
VertexShaderRecord* s_pVsB = nullptr;
VertexShaderRecord* s_pVsC = nullptr;
uint64_t s_nMaskA = 0xFFFFFFFFu, s_nMaskB = 0xFFFFFFFFu, s_nMaskC = 0xFFFFFFFFu;
VertexShaderRegistration s_regA, s_regB, s_regC;
// Two registrations of one pixel shader name, and one whose file is missing (slots of no effect file).
CPixelShaderSlot s_psTwin1{EShaderFile::e_Count, "RegTestTwin"};
CPixelShaderSlot s_psTwin2{EShaderFile::e_Count, "RegTestTwin"};
CPixelShaderSlot s_psMissing{EShaderFile::e_Count, "RegTestMissing"};
const bool s_bRegistered = [] {
    RegisterVertexShader(&s_regA, "RegTestA", &s_pVsA, &s_nMaskA);
    RegisterVertexShader(&s_regB, "RegTestB", &s_pVsB, &s_nMaskB);
    RegisterVertexShader(&s_regC, "RegTestC", &s_pVsC, &s_nMaskC);
    for (CPixelShaderSlot* p : {&s_psTwin1, &s_psTwin2, &s_psMissing})
        p->Register();
    return true;
}();

class ShaderRegistryTest : public RenderFixture
{
protected:
    fs::path m_Dir, m_Empty;
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_Dir = fs::path(::testing::TempDir()) / ("reg_shaders_" + std::to_string(::getpid()));
        m_Empty = m_Dir / "empty";
        fs::create_directories(m_Empty);
        // Two folders, so that every name is looked for.
        SetShaderFolder(0, (m_Empty.string() + "/").c_str());
        SetShaderFolder(1, (m_Dir.string() + "/").c_str());
        for (const char* sz : {"RegTestA", "RegTestB", "RegTestC"})
            ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), sz, true));
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "RegTestTwin", false));
    }
    void TearDown() override
    {
        ReleaseRegisteredShaders();
        ResetInputLayoutCache();
        SetShaderFolder(0, nullptr);
        SetShaderFolder(1, nullptr);
        fs::remove_all(m_Dir);
        RenderFixture::TearDown();
    }
    // Index of the first debugger line holding the text, -1 when none.
    int LineOf(const std::string& text) const
    {
        for (size_t i = 0; i < m_aDebugLines.size(); ++i)
            if (m_aDebugLines[i].find(text) != std::string::npos)
                return int(i);
        return -1;
    }
};

TEST_F(ShaderRegistryTest, ListsRunFromTheLastRegistration)
{
    ASSERT_TRUE(s_bRegistered);
    // C was registered after B and A: C links to B, B to A.
    EXPECT_EQ(&s_regB, s_regC.m_pNext);
    EXPECT_EQ(&s_regA, s_regB.m_pNext);
    EXPECT_STREQ("RegTestC", s_regC.m_szName);
    EXPECT_EQ(&s_pVsC, s_regC.m_ppHandle);
    EXPECT_EQ(&s_nMaskC, s_regC.m_pLayoutMask);
    // The first registration of the process ends the list.
    int n = 0;
    VertexShaderRegistration* pLast = nullptr;
    for (VertexShaderRegistration* p = GetVertexShaderRegistrations(); p; p = p->m_pNext, ++n)
        pLast = p;
    ASSERT_NE(nullptr, pLast);
    EXPECT_EQ(nullptr, pLast->m_pNext);
    EXPECT_GE(n, 3);
}

TEST_F(ShaderRegistryTest, BulkLoadGoesNewestFirstAndSkipsLoadedHandles)
{
    LoadAllVertexShaders();
    const int a = LineOf("RegTestA_v.bin"), b = LineOf("RegTestB_v.bin"), c = LineOf("RegTestC_v.bin");
    ASSERT_GE(a, 0);
    EXPECT_LT(c, b);
    EXPECT_LT(b, a);
    ASSERT_NE(nullptr, s_pVsA);
    ASSERT_NE(nullptr, s_pVsC);
    EXPECT_NE(0xFFFFFFFFu, s_nMaskA);

    // A handle already filled is not loaded again.
    VertexShaderRecord* pBefore = s_pVsB;
    m_aDebugLines.clear();
    LoadAllVertexShaders();
    EXPECT_EQ(-1, LineOf("RegTestB_v.bin"));
    EXPECT_EQ(pBefore, s_pVsB);
}

TEST_F(ShaderRegistryTest, MissingFileIsReportedAndTheWalkGoesOn)
{
    LoadAllPixelShaders();
    EXPECT_GE(LineOf("Cannot find pixel shader file RegTestMissing_p.bin"), 0);
    EXPECT_EQ(nullptr, s_psMissing.m_pHandle);
    // Two registrations of one name load the file once each into their own handles.
    ASSERT_NE(nullptr, s_psTwin1.m_pHandle);
    ASSERT_NE(nullptr, s_psTwin2.m_pHandle);
    EXPECT_NE(s_psTwin1.m_pHandle, s_psTwin2.m_pHandle);
    // A slot still empty is looked for again when an effect binds it.
    m_aDebugLines.clear();
    EXPECT_EQ(kShaderFileMissing, s_psMissing.Bind());
    EXPECT_GE(LineOf("Cannot find pixel shader file RegTestMissing_p.bin"), 0);
    ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "RegTestMissing", false));
    EXPECT_GE(s_psMissing.Bind(), 0);
    EXPECT_NE(nullptr, s_psMissing.m_pHandle);
}

// With one shader folder its candidate path is not tested by the folder search: a slot whose file is missing
// is still reported missing at every bind and takes nothing from the main arena, however often it asks.
TEST_F(ShaderRegistryTest, AMissingFileInASingleFolderTakesNoArenaMemoryAtEachBind)
{
    SetShaderFolder(0, (m_Dir.string() + "/").c_str());
    SetShaderFolder(1, nullptr);
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetMainArena();
    ASSERT_NE(nullptr, pArena);
    const uint64_t nFree = pArena->GetFreeBytes();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(kShaderFileMissing, s_psMissing.Bind());
    EXPECT_EQ(nFree, pArena->GetFreeBytes());
    EXPECT_EQ(nullptr, s_psMissing.m_pHandle);
    EXPECT_GE(LineOf("Cannot find pixel shader file RegTestMissing_p.bin"), 0);
    EXPECT_EQ(-1, LineOf("Loading pixel shader file")) << "no path is opened for a file that is not there";
}

TEST_F(ShaderRegistryTest, ReleaseEmptiesEveryHandle)
{
    LoadAllVertexShaders();
    ASSERT_NE(nullptr, s_pVsA);
    ReleaseRegisteredShaders();
    EXPECT_EQ(nullptr, s_pVsA);
    EXPECT_EQ(0xFFFFFFFFu, s_nMaskA);
}

// The effect library's files in the order in which static initialisation registers them, each with its
// vertex and pixel shaders in its own order.
struct SEffectFileShaders
{
    const char* m_szFile;
    std::vector<std::string> m_aVertex, m_aPixel;
};
const SEffectFileShaders s_aLibraryFiles[] = {
    {"2D/2DShader", {"2DShader"}, {"2DShader", "FontAlphaShader"}},
    {"Video/VideoAlpha", {"VideoAlpha"}, {"VideoAlpha"}},
    {"BlurZ/BlurZ", {"BlurZ"}, {"BlurZ"}},
    {"volume fog update", {"VolumeFogUpdate"}, {"VolumeFogUpdate"}},
    {"Deferred/FogShader", {"Fog"}, {"Fog", "FogClassic"}},
    {"HiddenObjects/HiddenObjShader", {"HiddenObj"}, {"HiddenObj"}},
    {"Shadow/Shadow",
     {"Shadow", "ShadowAlphatest", "ShadowAlphatestNoSkin", "ShadowLeafAlphatest", "ShadowLeafAlphaTestNoSkin"},
     {"Shadow", "ShadowAlphatest"}},
    {"Default/DefaultShaders",
     {"Default"},
     {"Default", "DefaultNoDiffuse", "DefaultLighted", "DefaultLightedNoDiffuse"}},
    {"WorldItems/WorldItemsShader", {"WorldItems", "WorldItemsSkin"}, {"WorldItems"}},
    {"ZPass/ZPassShaders", {"ZPass"}, {"ZPass"}},
    {"Deferred/BlurContrastDeformEffect", {"BlurContrastDeform"}, {"BlurContrastDeform"}},
    {"water/Water", {"Water", "WaterSkin", "WaterSwamp", "WaterMask"}, {"Water", "WaterSwamp", "WaterMask"}},
    {"NVBloom/NVBloom",
     {"BloomMerge", "CopyKeepAlpha", "BloomFogSelectShader"},
     {"BloomMerge", "CopyKeepAlpha", "BloomFogSelectShader", "BloomFogSelectGradShader"}},
    {"Deferred/DeferredShader", {"DeferredShader"}, {"DeferredShader"}},
    {"RenderTarget/CopyShader", {"CopyShader", "CopyReduce"}, {"CopyShader", "CopyReduce"}},
    {"Lights/PointLightNegativeAmbientShader",
     {"FlatShader", "PointLightAmbientShader"},
     {"FlatShader", "PointLightAmbientShader"}},
    {"Deferred/LightShader",
     {"PointLightShader", "PointLightShadowShader", "FlatShader", "ShadowShader"},
     {"PointLightShader", "PointLightShadowShader", "FlatShader", "ShadowParaboloidShader"}},
    {"Lights/PointLightSpecularShader",
     {"FlatShader", "PointLightSpecularShader"},
     {"FlatShader", "PointLightSpecularShader"}},
    {"Lights/SpotLightShader",
     {"ShadowShader", "FlatShader", "SpotLightShader", "SpotLightShadowShader"},
     {"ShadowShader", "FlatShader", "SpotLightShader", "SpotLightShadowShader", "SpotLightTexturedShadowShader",
      "SpotLightTexturedShader"}},
    {"Lights/DirLightShader",
     {"ShadowQuadShader", "DirLightShader", "DirLightShadowShader"},
     {"ShadowQuadShader", "ShadowQuadCascadeShader", "DirLightShader", "DirLightShadowShader"}},
    {"Lights/PointLightDiffuseShader",
     {"FlatShader", "PointLightDiffuseShader"},
     {"FlatShader", "PointLightDiffuseShader"}},
    {"Lights/PointLightAmbientShader",
     {"FlatShader", "PointLightAmbientShader"},
     {"FlatShader", "PointLightAmbientShader"}},
    {"Shadow/ShadowParaboloid",
     {"ShadowParaboloid", "ShadowParaboloidAlphatest"},
     {"ShadowParaboloid", "ShadowParaboloidAlphatest"}},
    {"Blur/Blur", {"BlurHorizontal", "BlurVertical"}, {"BlurHorizontal", "BlurVertical"}},
    {"Dithering/DitheringShader",
     {"DitheringSkinNormalSpec", "DitheringShadow"},
     {"DitheringSkinNormalSpec", "DitheringShadow"}},
    {"Bloom/BloomSeparable15TapShaders",
     {"BloomSeparable15TapHorizontal", "BloomSeparable15TapVertical"},
     {"BloomSeparable15TapHorizontal", "BloomSeparable15TapVertical"}},
    {"Bloom/FinalRenderShaders", {"FinalRenderBloom"}, {"FinalRenderBloom"}},
    {"selection",
     {"SelectionShader", "SelectionSkinShader", "SelectionDrawShader"},
     {"SelectionShader", "SelectionDrawShader"}},
    {"DownscaleRenderer/DownscaleRenderer", {"DownScale"}, {"DownScale"}},
    {"SeparableGaussian/SeparableGaussian", {"SeparableGaussian"}, {"SeparableGaussian"}},
    {"Grass/LeavesWithNormals", {"LeavesWithNormals", "LeavesWithNormalsNoMove"}, {"LeavesWithNormals"}},
    {"Grass/Leaves", {"Leaves", "LeavesNoMove"}, {"Leaves", "LeavesHole", "LeavesHole4"}},
    {"ExplodeRadius/ExplodeRadiusShader", {"ExplodeRadiusShader"}, {"ExplodeRadiusShader"}},
    {"Rookfield/Diffuse",
     {"Diffuse", "DiffuseNormalSpec", "DiffuseScrollNormalSpec", "DiffuseSkin", "DiffuseSkinNormalSpec"},
     {"Diffuse", "Diffuse_Transparency", "Diffuse_Shadow", "DiffuseNormalSpec", "DiffuseNormalSpecHole",
      "DiffuseNormalSpecHole4", "DiffuseNormalSpec_Mask", "DiffuseNormalSpecBloom", "DiffuseNormalSpec_Mask_Hole",
      "DiffuseNormalSpec_Mask_Hole4", "DiffuseSkin", "DiffuseSkinNormalSpec", "DiffuseSkinNormalSpec_Hole",
      "DiffuseSkinNormalSpec_Hole4", "DiffuseSkinNormalSpecBloom", "DiffuseNormalSpecBloom_Hole",
      "DiffuseNormalSpecBloom_Hole4"}},
    {"Rookfield/DoubleDiffuseExp",
     {"DoubleDiffuseExp"},
     {"DoubleDiffuseExp", "DoubleDiffuseExp4", "DoubleDiffuseExp0"}},
    {"Rain/RainMultiDiffuse", {"RainMultiDiffuse"}, {"RainMultiDiffuse"}},
    {"OstrelLight/OstrelLight", {"OstrelLight"}, {"OstrelLight"}},
    {"Default/PositionColorShader",
     {"PositionColor", "PositionColorTex"},
     {"PositionColor", "PositionColorTex", "PositionColorTexAdditive"}},
    {"Decals/DecalsDiffuseShader", {"DiffuseDecals"}, {"DiffuseDecals", "DiffuseDecalsHole4"}},
    {"Rookfield/MultiDiffuse",
     {"MultiDiffuse", "MultiDiffuseNormalSpec"},
     {"MultiDiffuse", "MultiDiffuseNormalSpec", "MultiDiffuse2NormalSpec", "MultiDiffuse2NormalSpecBloom",
      "MultiDiffuse3NormalSpec"}},
    {"Default/ScrollShader", {"ScrollShader"}, {"ScrollShader", "ScrollShaderAdditive"}},
    {"VolumeFog/VolumeFogShader", {"VolumeFogDraw", "VolumeFogDrawDecor"}, {"VolumeFogDraw"}},
    {"Rain/RainSkinDiffuseShader",
     {"DiffuseSkinNormalSpec"},
     {"RainSkinDiffuseNormalSpec", "RainSkinDiffuseNormalSpec_Hole", "RainSkinDiffuseNormalSpec_Hole4"}},
    {"Black/Black", {"Black"}, {"Black"}},
    {"2DViewport/2DViewportShader", {"2DViewportShader"}, {"2DViewportShader", "FontAlphaViewportShader"}},
    {"2D_Interface3D/2D_Interface3D",
     {"2D_Interface3D", "2D_Interface3D_Viewport"},
     {"2D_Interface3D", "2D_Interface3D_Font", "2D_Interface3D_Viewport", "2D_Interface3D_Viewport_Additive",
      "2D_Interface3D_Viewport_Font"}},
    {"Map2D/Map2DShader", {"Map2DShader"}, {"Map2DShader"}},
    {"2DMapInGame/2DMapInGame", {"2DMapInGame"}, {"2DMapInGame"}},
    {"Rain/RainShader", {"RainPart", "RainPartLighted"}, {"RainPart"}},
    {"Deferred/DecalShader", {"Decal"}, {"Decal", "DecalGeneric"}},
    {"Deferred/PositionColorTexZFadeShader",
     {"PositionColorTexZFade"},
     {"PositionColorTexZFadeAlpha", "PositionColorTexZFadeAdditive"}},
};

bool IsTestRegistration(const char* szName)
{
    return std::strncmp(szName, "RegTest", 7) == 0;
}

// The library's registrations of one stage in registration order (the lists run newest first).
template <class Registration>
std::vector<std::string> InRegistrationOrder(Registration* pHead)
{
    std::vector<std::string> a;
    for (Registration* p = pHead; p; p = p->m_pNext)
        if (!IsTestRegistration(p->m_szName))
            a.insert(a.begin(), p->m_szName);
    return a;
}

TEST(EffectLibraryShaders, RegisteredFileByFileInTheFilesOrder)
{
    RegisterEffectShaders();
    std::vector<std::string> aVertex, aPixel;
    for (const SEffectFileShaders& f : s_aLibraryFiles)
    {
        aVertex.insert(aVertex.end(), f.m_aVertex.begin(), f.m_aVertex.end());
        aPixel.insert(aPixel.end(), f.m_aPixel.begin(), f.m_aPixel.end());
    }
    const std::vector<std::string> aRegisteredVertex = InRegistrationOrder(GetVertexShaderRegistrations());
    const std::vector<std::string> aRegisteredPixel = InRegistrationOrder(GetPixelShaderRegistrations());
    // Name the file of the first difference: a missing, extra or moved registration.
    auto FirstDifference = [](const std::vector<std::string>& aHave, bool bVertex) -> std::string {
        size_t n = 0;
        for (const SEffectFileShaders& f : s_aLibraryFiles)
            for (const std::string& s : bVertex ? f.m_aVertex : f.m_aPixel)
            {
                if (n >= aHave.size() || aHave[n] != s)
                    return std::string(f.m_szFile) + ": wanted " + s + ", registered " +
                           (n < aHave.size() ? aHave[n] : std::string("nothing"));
                ++n;
            }
        return n < aHave.size() ? "registered after the last file: " + aHave[n] : "";
    };
    EXPECT_EQ(aVertex, aRegisteredVertex) << FirstDifference(aRegisteredVertex, true);
    EXPECT_EQ(aPixel, aRegisteredPixel) << FirstDifference(aRegisteredPixel, false);
}

// A registration object linked twice would make its list loop or lose the ones between; two registrations
// sharing a handle variable would load into one slot. Every registration of both lists is distinct, with a
// handle variable (and layout variable) of its own; names repeat only across effect files.
TEST(EffectLibraryShaders, EveryRegistrationHasItsOwnVariables)
{
    RegisterEffectShaders();
    std::set<const void*> aSeen, aHandles, aLayouts;
    for (VertexShaderRegistration* p = GetVertexShaderRegistrations(); p; p = p->m_pNext)
    {
        ASSERT_TRUE(aSeen.insert(p).second) << p->m_szName;
        EXPECT_TRUE(aHandles.insert(p->m_ppHandle).second) << p->m_szName;
        EXPECT_TRUE(aLayouts.insert(p->m_pLayoutMask).second) << p->m_szName;
    }
    for (PixelShaderRegistration* p = GetPixelShaderRegistrations(); p; p = p->m_pNext)
    {
        ASSERT_TRUE(aSeen.insert(p).second) << p->m_szName;
        EXPECT_TRUE(aHandles.insert(p->m_ppHandle).second) << p->m_szName;
    }
    for (const SEffectFileShaders& f : s_aLibraryFiles)
    {
        EXPECT_EQ(std::set<std::string>(f.m_aVertex.begin(), f.m_aVertex.end()).size(), f.m_aVertex.size())
            << f.m_szFile;
        EXPECT_EQ(std::set<std::string>(f.m_aPixel.begin(), f.m_aPixel.end()).size(), f.m_aPixel.size())
            << f.m_szFile;
    }
}

// Every shader a material's chain binds is a registration: once the start-up walk has loaded them all from
// the sample data, drawing a sub-mesh of each of the engine's material types looks for no shader file.
class EffectLibraryBindingTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        InstallWorldAndInterfaceEffects();
        InstallSpriteBatchEffects();
    }
    void TearDown() override
    {
        RemoveSpriteBatchEffects();
        RemoveWorldAndInterfaceEffects();
        EffectFixture::TearDown();
    }
};

TEST_F(EffectLibraryBindingTest, MaterialChainsBindOnlyRegisteredShaders)
{
    ASSERT_TRUE(LoadSampleDataShaders());
    MakeMesh(1);
    SetOnItem(GameSemantic(153), int32_t(0)); // a fog volume texture, without which fog volumes draw nothing
    for (const MaterialLibraryEntry* e = GetEngineMaterialLibrary(); e->m_szTypeName; ++e)
    {
        m_aDebugLines.clear();
        int nDraws = 0;
        SDrawCallbackContext c;
        c.m_pData = &m_Item;
        c.m_nIndex = 0;
        c.m_pfnDraw = e->m_pfnDraw;
        for (c.m_nPass = 0; c.m_nPass < 8 && e->m_pfnDraw(&c) > 0; ++c.m_nPass)
            ++nDraws;
        EXPECT_GT(nDraws, 0) << e->m_szTypeName;
        for (const std::string& s : m_aDebugLines)
        {
            EXPECT_EQ(s.find("shader file"), std::string::npos) << e->m_szTypeName << ": " << s;
        }
    }
}

// A material type whose chain starts with an effect of the library draws with that effect's shaders, not
// with the Default effect its chain falls back to.
TEST_F(EffectLibraryBindingTest, MaterialChainsDrawWithTheirOwnEffect)
{
    ASSERT_TRUE(LoadSampleDataShaders());
    MakeMesh(1);
    const struct
    {
        const char* szType;
        const char* szPixelShader;
    } aCases[] = {{"Deferred", "DeferredShader"}};
    for (const auto& t : aCases)
    {
        const MaterialLibraryEntry* e = GetEngineMaterialLibrary();
        while (e->m_szTypeName && std::strcmp(e->m_szTypeName, t.szType) != 0)
            ++e;
        ASSERT_NE(e->m_szTypeName, nullptr) << t.szType;
        ASSERT_NE(Ps(t.szPixelShader), nullptr) << t.szPixelShader;
        EXPECT_GT(Run(e->m_pfnDraw), 0) << t.szType;
        EXPECT_EQ(BoundPs(), Ps(t.szPixelShader)) << t.szType;
    }
}
} // namespace
