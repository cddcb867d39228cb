#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/scene/texture/ImageDecode.h"
#include "engine/scene/texture/TextureLoad.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

namespace
{
using TextureLoadTest = AssetTablesTest;

void Put32(std::vector<uint8_t>& a, size_t nAt, uint32_t n)
{
    std::memcpy(&a[nAt], &n, 4);
}

// A DDS file: headers, then nData bytes.
std::vector<uint8_t> Dds(uint32_t w, uint32_t h, uint32_t nMips, const char* szFourCC, size_t nData, uint32_t nCaps2 = 0,
                         uint32_t nFlags = 0x1007)
{
    std::vector<uint8_t> a(128 + nData, 0);
    Put32(a, 0, 0x20534444);
    Put32(a, 4, 124);
    Put32(a, 8, nFlags);
    Put32(a, 12, h);
    Put32(a, 16, w);
    Put32(a, 28, nMips);
    Put32(a, 76, 32);
    Put32(a, 80, 0x4);
    std::memcpy(&a[84], szFourCC, 4);
    Put32(a, 112, nCaps2);
    return a;
}

std::vector<uint8_t> Dx10(uint32_t w, uint32_t h, uint32_t nFormat, uint32_t nDimension, uint32_t nArray, uint32_t nMisc,
                          size_t nData)
{
    std::vector<uint8_t> a = Dds(w, h, 1, "DX10", 20 + nData);
    Put32(a, 128, nFormat);
    Put32(a, 132, nDimension);
    Put32(a, 136, nMisc);
    Put32(a, 140, nArray);
    return a;
}

void ToVector(void* pContext, void* pData, int nSize)
{
    auto* p = static_cast<std::vector<uint8_t>*>(pContext);
    p->insert(p->end(), static_cast<uint8_t*>(pData), static_cast<uint8_t*>(pData) + nSize);
}

std::vector<uint8_t> Rgba(int w, int h)
{
    std::vector<uint8_t> a(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(i * 7);
    return a;
}
} // namespace

TEST_F(TextureLoadTest, DdsHeadersAndLimits)
{
    struct SCase
    {
        const char* m_szName;
        std::vector<uint8_t> m_bytes;
        int32_t m_nResult;
    };
    std::vector<uint8_t> dxt1 = Dds(8, 8, 1, "DXT1", 32);
    std::vector<uint8_t> shortFile(dxt1.begin(), dxt1.begin() + 127);
    std::vector<uint8_t> badMagic = dxt1;
    badMagic[0] = 'X';
    std::vector<uint8_t> dx10Short = Dds(8, 8, 1, "DX10", 19);
    std::vector<uint8_t> mips16 = Dds(65536, 1, 16, "DXT1", 4096);
    std::vector<uint8_t> mipsMissing = Dds(8, 8, 4, "DXT1", 32 + 8); // levels 8, 4: 32 + 8 bytes, 2 and 1 missing
    const SCase aCases[] = {
        {"a plain DXT1", dxt1, kHrOk},
        {"127 bytes", shortFile, kHrFail},
        {"wrong magic", badMagic, kHrFail},
        {"DX10 under 148 bytes", dx10Short, kHrFail},
        {"16 mips", mips16, kHrNotSupported},
        {"mip chain beyond the data", mipsMissing, kHrEndOfData},
        {"cube without every face", Dds(8, 8, 1, "DXT1", 32 * 6, 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000), kHrNotSupported},
        {"whole cube", Dds(8, 8, 1, "DXT1", 32 * 6, 0xFE00), kHrOk},
        {"cube short of its last face", Dds(8, 8, 1, "DXT1", 32 * 5, 0xFE00), kHrEndOfData},
        {"3D of 4096 x 16 x 16", [] { auto a = Dx10(4096, 16, 28, 4, 1, 0, 0); Put32(a, 8, 0x801007); Put32(a, 24, 16); return a; }(), kHrNotSupported},
        {"3D without the volume flag", Dx10(16, 16, 28, 4, 1, 0, 16 * 16 * 4), kHrInvalidData},
        {"DX10 array size 0", Dx10(4, 4, 28, 3, 0, 0, 64), kHrInvalidData},
        {"DX10 unknown format", Dx10(4, 4, 0, 3, 1, 0, 64), kHrNotSupported},
        {"DX10 2D", Dx10(4, 4, 28, 3, 1, 0, 64), kHrOk},
        {"DX10 2D array beyond the data", Dx10(4, 4, 28, 3, 3, 0, 64 * 2), kHrEndOfData},
        {"unknown four-character code", Dds(4, 4, 1, "ABCD", 64), kHrNotSupported},
        {"huge sizes", Dds(0xFFFFFFFF, 0xFFFFFFFF, 1, "DXT5", 16), kHrNotSupported},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_szName);
        void* pView = nullptr;
        EXPECT_EQ(CreateDdsTextureFromMemory(c.m_bytes.data(), c.m_bytes.size(), &pView, 0, nullptr), c.m_nResult);
        EXPECT_EQ(pView != nullptr, c.m_nResult == kHrOk);
    }
    void* pView = nullptr;
    EXPECT_EQ(CreateDdsTextureFromMemory(nullptr, 200, &pView, 0, nullptr), kHrInvalidArg);

    // A mip chain keeps its levels; the maximum size drops the larger ones.
    std::vector<uint8_t> chain = Dds(16, 16, 3, "DXT1", 128 + 32 + 8);
    SSceneTextureDesc desc;
    ASSERT_EQ(CreateDdsTextureFromMemory(chain.data(), chain.size(), &pView, 0, nullptr, &desc), kHrOk);
    EXPECT_EQ(desc.m_nMipCount, 3u);
    EXPECT_EQ(GetSceneGpuRecorder()->FindTexture(pView)->m_nBytes, 168u);
    ASSERT_EQ(CreateDdsTextureFromMemory(chain.data(), chain.size(), &pView, 8, nullptr, &desc), kHrOk);
    EXPECT_EQ(desc.m_nWidth, 8u);
    EXPECT_EQ(desc.m_nMipCount, 2u);
}

TEST_F(TextureLoadTest, DdsFormatsAndSurfaces)
{
    SDdsPixelFormat pf{32, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 87u);
    pf.m_nA = 0;
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 88u);
    pf = {32, 0x20000, 0, 16, 0xFF, 0, 0, 0xFF00};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 49u);
    pf = {32, 0x2, 0, 8, 0, 0, 0, 0xFF};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 65u);
    pf = {32, 0x4, 113, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 10u);
    uint64_t nBytes, nRow, nRows;
    GetDdsSurfaceInfo(5, 5, 71, &nBytes, &nRow, &nRows);
    EXPECT_EQ(nBytes, 2u * 2u * 8u);
    GetDdsSurfaceInfo(3, 2, 68, &nBytes, &nRow, &nRows);
    EXPECT_EQ(nRow, 8u);
    EXPECT_EQ(DxgiBitsPerPixel(2), 128u);
    EXPECT_EQ(DxgiBitsPerPixel(85), 16u);
    EXPECT_EQ(MakeSrgbFormat(87), 91u);
}

TEST_F(TextureLoadTest, TgaReaderAndAnimationId)
{
    auto Tga = [](const std::string& sId, int w, int h, int nType, size_t nPixelBytes) {
        // Sized at once: GCC 12 reports a false -Warray-bounds when the small header vector grows here.
        std::vector<uint8_t> a(18 + sId.size() + nPixelBytes, 0x5A);
        std::fill_n(a.begin(), 18, uint8_t(0));
        std::copy(sId.begin(), sId.end(), a.begin() + 18);
        a[0] = uint8_t(sId.size());
        a[2] = uint8_t(nType);
        a[12] = uint8_t(w), a[13] = uint8_t(w >> 8), a[14] = uint8_t(h), a[15] = uint8_t(h >> 8), a[16] = 32;
        return a;
    };
    struct SCase
    {
        const char* m_szName;
        std::vector<uint8_t> m_bytes;
        bool m_bTexture;
        uint32_t m_nWidth;
        uint32_t m_nFormat;
    };
    const SCase aCases[] = {
        {"plain", Tga("", 4, 2, 2, 32), true, 4, 87},
        {"ANIMATION_TEXTURE id", Tga("ANIMATION_TEXTURE", 64, 1, 2, 256), true, 16, 2},
        {"id with one more letter", Tga("ANIMATION_TEXTUREX", 64, 1, 2, 256), true, 64, 87},
        {"first four letters", Tga("ANIM", 64, 1, 2, 256), true, 16, 2},
        {"RLE type: no texture", Tga("", 4, 2, 10, 32), false, 0, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_szName);
        GetSceneGpuRecorder()->Clear();
        const BitmapHandle h = BitmapCreate(c.m_szName);
        EXPECT_EQ(LoadTgaFromMemory(h, c.m_bytes.data(), c.m_bytes.size(), c.m_szName), h);
        const auto* pTexture = GetSceneGpuRecorder()->FindTexture(BitmapGetShaderView(h));
        ASSERT_EQ(pTexture != nullptr, c.m_bTexture);
        if (pTexture)
        {
            EXPECT_EQ(pTexture->m_Desc.m_nWidth, c.m_nWidth);
            EXPECT_EQ(pTexture->m_Desc.m_nFormat, c.m_nFormat);
            EXPECT_EQ(BitmapGetFlags(h), 1u);
        }
    }
    // Dimensions against the data.
    const auto shortTga = Tga("", 64, 64, 2, 100);
    const BitmapHandle h = BitmapCreate("short");
    EXPECT_EQ(LoadTgaFromMemory(h, shortTga.data(), shortTga.size(), "short"), -1);
    EXPECT_EQ(LoadTgaFromMemory(h, shortTga.data(), 10, "short"), -1);
}

TEST_F(TextureLoadTest, ImagesDecodeAndScale)
{
    const std::vector<uint8_t> rgba = Rgba(6, 4);
    std::vector<uint8_t> png, jpg, bmp;
    ASSERT_TRUE(stbi_write_png_to_func(&ToVector, &png, 6, 4, 4, rgba.data(), 24));
    ASSERT_TRUE(stbi_write_jpg_to_func(&ToVector, &jpg, 6, 4, 4, rgba.data(), 90));
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 6, 4, 4, rgba.data()));
    SDecodedImage image;
    const char* szReason = nullptr;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), &image, &szReason));
    EXPECT_EQ(image.m_aRgba, rgba);
    ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), &image, &szReason)) << szReason;
    EXPECT_EQ(image.m_nWidth, 6u);
    ASSERT_TRUE(DecodeImage(jpg.data(), jpg.size(), &image, &szReason));
    EXPECT_EQ(image.m_nHeight, 4u);

    // Damaged data: a reason and no image.
    for (std::vector<uint8_t>* p : {&png, &bmp, &jpg})
    {
        std::vector<uint8_t> cut(p->begin(), p->begin() + std::ptrdiff_t(p->size() / 2));
        EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), &image, &szReason));
        void* pView = nullptr;
        EXPECT_LT(CreateImageTextureFromMemory(cut.data(), cut.size(), &pView, 0), 0);
        EXPECT_EQ(pView, nullptr);
    }

    // The device's limit: 20000 x 10000 on feature level 11 becomes 16384 x 8192.
    uint32_t w, h;
    ScaledImageSize(20000, 10000, MaxImageSizeForFeatureLevel(kFeatureLevel11_0), &w, &h);
    EXPECT_EQ(w, 16384u);
    EXPECT_EQ(h, 8192u);
    EXPECT_EQ(MaxImageSizeForFeatureLevel(kFeatureLevel10_1), 8192u);
    void* pView = nullptr;
    ASSERT_EQ(CreateImageTextureFromMemory(png.data(), png.size(), &pView, 3, &w, &h), kHrOk);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(GetSceneGpuRecorder()->FindTexture(pView)->m_aFirstLevel.size(), 3u * 2u * 4u);
}

// Sizes a file cannot hold, or sides the device cannot, are refused before any texel is allocated.
TEST_F(TextureLoadTest, ImagesLargerThanTheirFileOrTheDeviceAreRefusedBeforeDecoding)
{
    // A 17-byte header of an uncompressed 24-bit TGA declaring 4000 x 4000 texels.
    const std::vector<uint8_t> tinyTga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x0F, 0xA0, 0x0F, 24};
    // Images whose data is all there, one side beyond the device's 16384.
    const std::vector<uint8_t> wideRgba = Rgba(16385, 1), tallRgba = Rgba(1, 16385);
    std::vector<uint8_t> widePng, tallBmp;
    ASSERT_TRUE(stbi_write_png_to_func(&ToVector, &widePng, 16385, 1, 4, wideRgba.data(), 16385 * 4));
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &tallBmp, 1, 16385, 4, tallRgba.data()));
    const std::vector<uint8_t>* const aFiles[] = {&tinyTga, &widePng, &tallBmp};
    for (const std::vector<uint8_t>* p : aFiles)
    {
        SDecodedImage image;
        const char* szReason = nullptr;
        EXPECT_FALSE(DecodeImage(p->data(), p->size(), &image, &szReason)) << p->size();
        EXPECT_NE(szReason, nullptr);
        EXPECT_EQ(image.m_aRgba.capacity(), 0u) << p->size();
        void* pView = nullptr;
        EXPECT_LT(CreateImageTextureFromMemory(p->data(), p->size(), &pView, 0), 0);
        EXPECT_EQ(pView, nullptr);
    }
}

TEST_F(TextureLoadTest, TextureLoadPicksTheReaderByExtension)
{
    const std::vector<uint8_t> rgba = Rgba(2, 2);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 2, 2, 4, rgba.data()));
    WriteBytes("Picture.BMP", bmp);
    WriteBytes("Chart.DDS", Dds(8, 8, 1, "DXT1", 32));
    WriteBytes("broken.dds", Dds(8, 8, 1, "DXT1", 10));
    const BitmapHandle h = BitmapCreate("x");
    EXPECT_EQ(TextureLoad(h, Path("Picture.BMP").c_str()), h);
    EXPECT_EQ(BitmapGetWidth(h), 2);
    EXPECT_EQ(TextureLoad(h, Path("Chart.DDS").c_str()), h);
    EXPECT_EQ(BitmapGetWidth(h), 8);
    EXPECT_EQ(TextureLoad(h, Path("broken.dds").c_str()), -1);
    EXPECT_EQ(TextureLoad(h, "noextension"), -1);
    EXPECT_EQ(TextureLoad(h, "anything.gtx"), h);
    EXPECT_EQ(TextureLoad(h, Path("missing.tga").c_str()), -1);
}

TEST_F(TextureLoadTest, ResourceBankTexturesGiveHandlesOnlyOnSuccess)
{
    struct SSource
    {
        const std::vector<uint8_t>* m_p;
        size_t m_nAt;
    };
    auto Read = [](void* pContext, void* pOut, size_t n) {
        auto* s = static_cast<SSource*>(pContext);
        if (n > s->m_p->size() - s->m_nAt)
            return false;
        std::memcpy(pOut, s->m_p->data() + s->m_nAt, n);
        s->m_nAt += n;
        return true;
    };
    std::vector<uint8_t> bad = {8, 0, 0, 0, 'n', 'o', 't', ' ', 'a', 'n', 'i', 'm'};
    SSource src{&bad, 0};
    TextureRef ref;
    const int nBitmaps = BitmapGetUsedCount();
    EXPECT_FALSE(TextureFromStream(&ref, Read, &src, 4, 4, 6, false));
    EXPECT_EQ(ref.m_nHandle, -1);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);

    std::vector<uint8_t> texels(4 * 2 * 3, 0x40);
    SSource raw{&texels, 0};
    ASSERT_TRUE(TextureFromStream(&ref, Read, &raw, 4, 2, 13, false));
    EXPECT_GE(ref.m_nHandle, 0);
    const auto* pTexture = GetSceneGpuRecorder()->FindTexture(ref.m_pView);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_aFirstLevel[3], 0xFF);
    TextureRefRelease(&ref);
    EXPECT_EQ(ref.m_nHandle, -1);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);
    SSource shortRaw{&texels, 0};
    EXPECT_FALSE(TextureFromStream(&ref, Read, &shortRaw, 64, 64, 4, false));
}

TEST_F(TextureLoadTest, CorruptImagesNeverCrash)
{
    const std::vector<uint8_t> rgba = Rgba(8, 8);
    std::vector<uint8_t> png, jpg, bmp;
    ASSERT_TRUE(stbi_write_png_to_func(&ToVector, &png, 8, 8, 4, rgba.data(), 32));
    ASSERT_TRUE(stbi_write_jpg_to_func(&ToVector, &jpg, 8, 8, 4, rgba.data(), 90));
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 8, 8, 4, rgba.data()));
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2, tga[12] = 8, tga[14] = 8, tga[16] = 32;
    tga.resize(18 + 8 * 8 * 4, 0x33);
    const std::vector<uint8_t> dds = Dds(16, 16, 3, "DXT5", 256 + 64 + 16);
    uint32_t nState = 77;
    auto Next = [&nState] {
        nState = nState * 1664525u + 1013904223u;
        return nState >> 8;
    };
    for (const std::vector<uint8_t>* pGood : std::vector<const std::vector<uint8_t>*>{&png, &jpg, &bmp, &tga, &dds})
        for (int i = 0; i < 60; ++i)
        {
            std::vector<uint8_t> bytes = *pGood;
            if (i % 3 == 0)
                bytes.resize(Next() % bytes.size());
            for (int k = 0; k < 4 && !bytes.empty(); ++k)
                bytes[Next() % bytes.size()] = uint8_t(Next());
            if (i % 4 == 1 && bytes.size() > 24)
                std::memset(&bytes[12 + (Next() % 8)], 0xFF, 4); // sizes made huge
            const BitmapHandle h = BitmapCreate(nullptr);
            TextureFromMemory(h, bytes.data(), bytes.size(), 0, "fuzz");
            LoadTgaFromMemory(h, bytes.data(), bytes.size(), "fuzz");
            BitmapRelease(h);
        }
    SUCCEED();
}
