// The resource banks' texture records on the scene's device: the sample banks' interface textures and font
// pages become device textures holding their texels, once each, and go with their bank; records whose
// texels cannot make a texture are refused and keep their texels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/ResourceTextureUpload.h"
#include "engine/scene/texture/TextureHandle.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

namespace
{
constexpr uint32_t kPlainWhiteTexture = 0x10000; // bank 0, texture 0 of the sample language bank
constexpr int32_t kUploadTableSlots = 1024;       // room for every texture and font page of the sample banks

class ResourceTextureUploadTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ASSERT_TRUE(InitBitmapTable(kUploadTableSlots));
        ASSERT_TRUE(InitTextureHandleTable(kUploadTableSlots));
        m_nCodePage = GetCurrentCodePage();
        InstallResourceTextureUploader();
    }
    void TearDown() override
    {
        for (int nBank = 0; nBank < kResourceBankCount; ++nBank)
            UnloadResourceTypes(nBank, ~0u);
        InitResourceBanks();
        RemoveResourceTextureUploader();
        SetCurrentCodePage(m_nCodePage);
        AssetTablesTest::TearDown();
    }
    // The recorder's texture of a record's view, null when it has none.
    static const CSceneGpuRecorder::STexture* DeviceTexture(const SResourceTexture* pRecord)
    {
        return pRecord && pRecord->m_pView ? GetSceneGpuRecorder()->FindTexture(pRecord->m_pView) : nullptr;
    }

    uint32_t m_nCodePage = 0;
};
} // namespace

TEST_F(ResourceTextureUploadTest, TheSampleBanksTexturesAndFontPagesBecomeDeviceTexturesThatGoWithTheirBank)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const int nBitmaps = BitmapGetUsedCount();
    InitResourceBanks();
    RegisterCommonResourceHandlers();
    ASSERT_TRUE(LoadLanguageResourceFiles(szData, ".eng"));

    // The plain white interface texture: a 16 x 16 device texture of white texels on a handle of its own.
    const SResourceTexture* pWhite = GetResourceTextureRecord(kPlainWhiteTexture);
    ASSERT_NE(pWhite, nullptr);
    ASSERT_GT(pWhite->m_nTextureHandle, 0);
    EXPECT_EQ(GetTextureHandleBitmap(pWhite->m_nTextureHandle), pWhite->m_nBitmap);
    EXPECT_EQ(BitmapGetShaderView(pWhite->m_nBitmap), pWhite->m_pView);
    const CSceneGpuRecorder::STexture* pTexture = DeviceTexture(pWhite);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_Desc.m_nWidth, 16u);
    EXPECT_EQ(pTexture->m_Desc.m_nHeight, 16u);
    EXPECT_EQ(pTexture->m_aFirstLevel, std::vector<uint8_t>(16 * 16 * 4, 0xFF));

    // Every page of the default font is on the device with the page's texels (glyph coverage in alpha).
    const CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    ASSERT_GT(pFont->m_nPageCount, 0u);
    std::vector<const void*> apPageViews;
    for (uint32_t p = 0; p < pFont->m_nPageCount; ++p)
    {
        const SResourceTexture* pPage = pFont->GetPage(p);
        ASSERT_NE(pPage, nullptr);
        const CSceneGpuRecorder::STexture* pPageTexture = DeviceTexture(pPage);
        ASSERT_NE(pPageTexture, nullptr) << "page " << p;
        EXPECT_GE(pPage->m_nTextureHandle, 0);
        EXPECT_EQ(pPageTexture->m_aFirstLevel, pPage->m_aTexels) << "page " << p;
        apPageViews.push_back(pPage->m_pView);
    }

    // A second upload of a record keeps the texture it has.
    SResourceTexture* pRecord = GetResourceTextureRecord(kPlainWhiteTexture);
    const int32_t nHandle = pRecord->m_nTextureHandle;
    const int nTextures = GetSceneGpuRecorder()->GetTextureCount();
    EXPECT_TRUE(UploadResourceTexture(pRecord));
    EXPECT_EQ(pRecord->m_nTextureHandle, nHandle);
    EXPECT_EQ(GetSceneGpuRecorder()->GetTextureCount(), nTextures);

    // Unloading the banks releases their device textures and bitmaps.
    const void* pWhiteView = pWhite->m_pView;
    UnloadResourceTypes(0, ~0u);
    UnloadResourceTypes(1, ~0u);
    ASSERT_NE(GetSceneGpuRecorder()->FindTexture(pWhiteView), nullptr);
    EXPECT_TRUE(GetSceneGpuRecorder()->FindTexture(pWhiteView)->m_bReleased);
    for (const void* pView : apPageViews)
        EXPECT_TRUE(GetSceneGpuRecorder()->FindTexture(pView)->m_bReleased);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);
}

TEST_F(ResourceTextureUploadTest, TheSampleLogoBanksDdsSheetBecomesADeviceTextureOfItsTexels)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    constexpr uint32_t kAnimationSheet = 0x0F010001; // the logo sequence's 4 x 4 sheet of frames
    InitResourceBanks();
    ASSERT_TRUE(LoadLogoResources(szData));
    const SResourceTexture* pSheet = GetResourceTextureRecord(kAnimationSheet);
    ASSERT_NE(pSheet, nullptr);
    EXPECT_EQ(pSheet->m_nFormat, kTextureFormatDds);
    ASSERT_GE(pSheet->m_nTextureHandle, 0);
    const CSceneGpuRecorder::STexture* pTexture = DeviceTexture(pSheet);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_Desc.m_nFormat, 87u);
    EXPECT_EQ(pTexture->m_Desc.m_nWidth, uint32_t(pSheet->m_nWidth));
    EXPECT_EQ(pTexture->m_Desc.m_nHeight, uint32_t(pSheet->m_nHeight));
    // The texels are the image's, after its 128 bytes of headers, and not all one colour.
    ASSERT_EQ(pSheet->m_aTexels.size(), 128u + size_t(pSheet->m_nWidth) * size_t(pSheet->m_nHeight) * 4);
    EXPECT_EQ(pTexture->m_aFirstLevel, std::vector<uint8_t>(pSheet->m_aTexels.begin() + 128, pSheet->m_aTexels.end()));
    EXPECT_NE(std::count(pTexture->m_aFirstLevel.begin(), pTexture->m_aFirstLevel.end(), pTexture->m_aFirstLevel[0]),
              std::ptrdiff_t(pTexture->m_aFirstLevel.size()));
    // The other logo textures stay raw texels.
    const SResourceTexture* pFade = GetResourceTextureRecord(0x0F010000);
    ASSERT_NE(pFade, nullptr);
    EXPECT_EQ(pFade->m_nFormat, kTextureFormatRaw32);
}

TEST_F(ResourceTextureUploadTest, RecordsThatCannotMakeATextureAreRefusedAndKeepTheirTexels)
{
    struct SCase
    {
        const char* szWhat;
        int32_t nWidth, nHeight, nFormat;
        std::vector<uint8_t> aTexels;
    };
    const std::vector<SCase> aCases = {
        {"texels short of the size", 4, 4, kTextureFormatRaw32, std::vector<uint8_t>(4 * 4 * 4 - 4, 0x80)},
        {"a single texel", 1, 1, kTextureFormatRaw32, std::vector<uint8_t>(4, 0xFF)},
        {"no size", 0, 0, kTextureFormatRaw32, {}},
        {"an image that is not one", 4, 4, kTextureFormatDds, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n'}},
        {"an empty image", 4, 4, kTextureFormatDds, {}},
        {"a format without a reader", 2, 2, 99, std::vector<uint8_t>(16, 0xFF)},
    };
    const int nBitmaps = BitmapGetUsedCount();
    const int nTextures = GetSceneGpuRecorder()->GetTextureCount();
    for (const SCase& c : aCases)
    {
        SResourceTexture record;
        record.m_nWidth = c.nWidth;
        record.m_nHeight = c.nHeight;
        record.m_nFormat = c.nFormat;
        record.m_aTexels = c.aTexels;
        EXPECT_FALSE(UploadResourceTexture(&record)) << c.szWhat;
        EXPECT_EQ(record.m_nTextureHandle, -1) << c.szWhat;
        EXPECT_EQ(record.m_pView, nullptr) << c.szWhat;
        EXPECT_EQ(record.m_aTexels, c.aTexels) << c.szWhat;
        ReleaseResourceTexture(&record);
    }
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);
    EXPECT_EQ(GetSceneGpuRecorder()->GetTextureCount(), nTextures);

    // A good record beside them: made, then released with its texels.
    SResourceTexture good;
    good.m_nWidth = 2;
    good.m_nHeight = 2;
    good.m_nFormat = kTextureFormatRaw32;
    good.m_aTexels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(UploadResourceTexture(&good));
    ASSERT_NE(DeviceTexture(&good), nullptr);
    EXPECT_EQ(DeviceTexture(&good)->m_aFirstLevel, good.m_aTexels);
    const void* pView = good.m_pView;
    ReleaseResourceTexture(&good);
    EXPECT_EQ(good.m_nTextureHandle, -1);
    EXPECT_TRUE(GetSceneGpuRecorder()->FindTexture(pView)->m_bReleased);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);
}

TEST_F(ResourceTextureUploadTest, PaletteAndThreeByteRecordsAreReadWithTheirStoredLevelsAndMadeIntoTexels)
{
    // Two textures back to back in one stream: a 16 x 16 palette image whose colour-table entry says
    // smaller levels follow it (8 x 8 stored after it), then a 2 x 2 image of 3-byte texels.
    STextureDescriptor mips;
    mips.m_nFlags = kTextureDescriptorMips;
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < 256; ++i)
    {
        const uint32_t nColour = 0xFF000000u | i << 16 | (255 - i);
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(&nColour), reinterpret_cast<const uint8_t*>(&nColour) + 4);
    }
    for (uint32_t i = 0; i < 16 * 16; ++i)
        stream.push_back(uint8_t(i));
    stream.insert(stream.end(), 8 * 8, uint8_t(0xEE)); // the stored 8 x 8 level
    const size_t nFirstEnd = stream.size();
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    stream.insert(stream.end(), rgb.begin(), rgb.end());

    CMemoryResourceStream source(stream.data(), stream.size());
    SResourceTexture palette;
    palette.m_pDescriptor = &mips;
    ASSERT_TRUE(ReadResourceTexture(&source, 16, 16, 1, kTextureFormatPalette8, &palette, 1));
    EXPECT_EQ(source.Remaining(), stream.size() - nFirstEnd);
    SResourceTexture three;
    ASSERT_TRUE(ReadResourceTexture(&source, 2, 2, 1, kTextureFormatRgb24, &three, 1));
    EXPECT_EQ(source.Remaining(), 0u);

    ASSERT_TRUE(UploadResourceTexture(&palette));
    ASSERT_TRUE(UploadResourceTexture(&three));
    const CSceneGpuRecorder::STexture* pPalette = DeviceTexture(&palette);
    ASSERT_NE(pPalette, nullptr);
    ASSERT_EQ(pPalette->m_aFirstLevel.size(), 16u * 16u * 4u);
    for (uint32_t i = 0; i < 16 * 16; ++i)
    {
        uint32_t n = 0;
        std::memcpy(&n, &pPalette->m_aFirstLevel[i * 4], 4);
        ASSERT_EQ(n, 0xFF000000u | i << 16 | (255 - i)) << "texel " << i;
    }
    const CSceneGpuRecorder::STexture* pThree = DeviceTexture(&three);
    ASSERT_NE(pThree, nullptr);
    EXPECT_EQ(pThree->m_aFirstLevel,
              (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}));
    ReleaseResourceTexture(&palette);
    ReleaseResourceTexture(&three);

    // A stream cut inside the stored levels is refused before anything is read.
    CMemoryResourceStream cut(stream.data(), nFirstEnd - 1);
    SResourceTexture short16;
    short16.m_pDescriptor = &mips;
    EXPECT_FALSE(ReadResourceTexture(&cut, 16, 16, 1, kTextureFormatPalette8, &short16, 1));
    EXPECT_EQ(cut.Remaining(), nFirstEnd - 1);
}
