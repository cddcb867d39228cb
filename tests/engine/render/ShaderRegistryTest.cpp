// Shader registration: list order, the bulk load from the newest registration, skipped and missing files.
#include "RenderTestFixture.h"

#include "engine/render/ShaderRegistry.h"
#include "engine/scene/AssetLoaderSettings.h"
#include "platform/render/ShaderBlob.h"

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Registered during static initialisation, in this order: A, B, C.
VertexShaderRecord* s_pVsA = nullptr;
VertexShaderRecord* s_pVsB = nullptr;
VertexShaderRecord* s_pVsC = nullptr;
uint64_t s_nMaskA = 0xFFFFFFFFu, s_nMaskB = 0xFFFFFFFFu, s_nMaskC = 0xFFFFFFFFu;
VertexShaderRegistration s_regA, s_regB, s_regC;
const bool s_bRegistered = [] {
    RegisterVertexShader(&s_regA, "RegTestA", &s_pVsA, &s_nMaskA);
    RegisterVertexShader(&s_regB, "RegTestB", &s_pVsB, &s_nMaskB);
    RegisterVertexShader(&s_regC, "RegTestC", &s_pVsC, &s_nMaskC);
    return true;
}();
// Two registrations of one pixel shader name.
CPixelShaderSlot s_psTwin1("RegTestTwin");
CPixelShaderSlot s_psTwin2("RegTestTwin");
CPixelShaderSlot s_psMissing("RegTestMissing");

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

TEST_F(ShaderRegistryTest, ReleaseEmptiesEveryHandle)
{
    LoadAllVertexShaders();
    ASSERT_NE(nullptr, s_pVsA);
    ReleaseRegisteredShaders();
    EXPECT_EQ(nullptr, s_pVsA);
    EXPECT_EQ(0xFFFFFFFFu, s_nMaskA);
}
} // namespace
