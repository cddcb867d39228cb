/*
 * Checks how texture files and raw texture streams become GPU textures, and which inputs are
 * refused. The helpers build DDS, TGA and pixel bytes in memory, and stb's writers supply PNG,
 * JPEG and BMP data, so a test can damage one field or length at a time. Loaded textures are
 * looked up by view in the scene's GPU recorder, which gives back the size, format and first-level
 * bytes that the expectations compare. The stream tests pass a read callback with its own
 * position, so they can also check how many bytes were consumed. Bitmap counts taken before and
 * after a call show whether a failure or release left a bitmap behind.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/scene/texture/DdsWriter.h"
#include "engine/scene/texture/ImageDecode.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/texture/TextureLoad.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

namespace
{
using TextureLoadTest = AssetTablesTest;

// Copies the number in the host's byte order, which matches the file format on a little-endian
// machine. The caller must leave four bytes from nAt on inside the vector, as nothing here checks
// it.
void Put32(std::vector<uint8_t>& a, size_t nAt, uint32_t n)
{
    std::memcpy(&a[nAt], &n, 4);
}

// A DDS file: headers, then nData bytes.
std::vector<uint8_t> Dds(uint32_t w, uint32_t h, uint32_t nMips, const char* szFourCC, size_t nData, uint32_t nCaps2 = 0,
                         uint32_t nFlags = 0x1007)
{
    // The 128 bytes are the 4-byte magic plus the 124-byte header. Fields not set below stay 0,
    // including the depth at 24, which the volume case fills in itself.
    std::vector<uint8_t> a(128 + nData, 0);
    Put32(a, 0, 0x20534444);
    Put32(a, 4, 124);
    // The default 0x1007 declares caps, height, width and pixel format. The volume bit 0x800000 is
    // absent, so a 3D case has to overwrite this field.
    Put32(a, 8, nFlags);
    Put32(a, 12, h);
    Put32(a, 16, w);
    Put32(a, 28, nMips);
    Put32(a, 76, 32);
    // Flag 0x4 says that the four-character code at 84 names the format, so the bit count and
    // masks after it can stay 0.
    Put32(a, 80, 0x4);
    std::memcpy(&a[84], szFourCC, 4);
    Put32(a, 112, nCaps2);
    return a;
}

std::vector<uint8_t> Dx10(uint32_t w, uint32_t h, uint32_t nFormat, uint32_t nDimension, uint32_t nArray, uint32_t nMisc,
                          size_t nData)
{
    // The code DX10 announces a further 20-byte header at 128, so pixel data starts at 148. Those
    // 20 bytes are asked for as part of the data, which keeps nData the count of pixel bytes
    // alone.
    std::vector<uint8_t> a = Dds(w, h, 1, "DX10", 20 + nData);
    Put32(a, 128, nFormat);
    // Dimension 3 is a 2D texture and 4 is a 3D one.
    Put32(a, 132, nDimension);
    Put32(a, 136, nMisc);
    Put32(a, 140, nArray);
    return a;
}

// Matches stb's write callback. It appends, because a writer may hand over one image in several
// pieces.
void ToVector(void* pContext, void* pData, int nSize)
{
    auto* p = static_cast<std::vector<uint8_t>*>(pContext);
    p->insert(p->end(), static_cast<uint8_t*>(pData), static_cast<uint8_t*>(pData) + nSize);
}

// Seven is odd, so the bytes i * 7 mod 256 repeat only after 256 steps. In images of up to 64
// texels every byte differs, and a swapped channel or row shows up in a comparison.
std::vector<uint8_t> Rgba(int w, int h)
{
    std::vector<uint8_t> a(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(i * 7);
    return a;
}
} // namespace

// Each case changes one thing in an otherwise plausible file, so the expected result points at one
// check. Several refused files are also too short for their declared size; their result shows that
// the limit is tested before the data length.
TEST_F(TextureLoadTest, DdsHeadersAndLimits)
{
    struct SCase
    {
        const char* m_szName;
        std::vector<uint8_t> m_bytes;
        int32_t m_nResult;
    };
    std::vector<uint8_t> dxt1 = Dds(8, 8, 1, "DXT1", 32);
    // One byte less than the 128 that magic and header take.
    std::vector<uint8_t> shortFile(dxt1.begin(), dxt1.begin() + 127);
    std::vector<uint8_t> badMagic = dxt1;
    badMagic[0] = 'X';
    // 128 + 19 = 147 bytes, one short of the end of the second header.
    std::vector<uint8_t> dx10Short = Dds(8, 8, 1, "DX10", 19);
    // The first level alone would need 16384 blocks of 8 bytes, far more than the 4096 given.
    // Expecting "not supported" instead of "end of data" therefore fixes the order of the checks.
    std::vector<uint8_t> mips16 = Dds(65536, 1, 16, "DXT1", 4096);
    std::vector<uint8_t> mipsMissing = Dds(8, 8, 4, "DXT1", 32 + 8); // levels 8, 4: 32 + 8 bytes, 2 and 1 missing
    // An 8 x 8 DXT1 surface is 2 x 2 blocks of 8 bytes, so 32 bytes a face. In the cube flags
    // 0x200 marks a cube and 0x400 to 0x8000 its six faces: 0xFE00 has them all, while the refused
    // cube lacks only 0x8000.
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
        // A view must come back exactly when the call succeeds, so a failure that still hands out
        // a view is caught too.
        EXPECT_EQ(pView != nullptr, c.m_nResult == kHrOk);
    }
    void* pView = nullptr;
    EXPECT_EQ(CreateDdsTextureFromMemory(nullptr, 200, &pView, 0, nullptr), kHrInvalidArg);

    // A mip chain keeps its levels; the maximum size drops the larger ones.
    std::vector<uint8_t> chain = Dds(16, 16, 3, "DXT1", 128 + 32 + 8);
    // With no size limit (0) the three levels of 128, 32 and 8 bytes are kept, 168 in all. With a
    // limit of 8 the 16 x 16 level is skipped, leaving 8 x 8 and 4 x 4.
    SSceneTextureDesc desc;
    ASSERT_EQ(CreateDdsTextureFromMemory(chain.data(), chain.size(), &pView, 0, nullptr, &desc), kHrOk);
    EXPECT_EQ(desc.m_nMipCount, 3u);
    EXPECT_EQ(GetSceneGpuRecorder()->FindTexture(pView)->m_nBytes, 168u);
    ASSERT_EQ(CreateDdsTextureFromMemory(chain.data(), chain.size(), &pView, 8, nullptr, &desc), kHrOk);
    EXPECT_EQ(desc.m_nWidth, 8u);
    EXPECT_EQ(desc.m_nMipCount, 2u);
}

// Fixes the mapping from old DDS pixel formats to DXGI numbers. The initialisers give size, flags,
// four-character code, bit count and then the red, green, blue and alpha masks.
TEST_F(TextureLoadTest, DdsFormatsAndSurfaces)
{
    SDdsPixelFormat pf{32, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 87u);
    // Without an alpha mask the same 32-bit layout becomes 88, whose fourth byte is unused,
    // instead of 87.
    pf.m_nA = 0;
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 88u);
    pf = {32, 0x20000, 0, 16, 0xFF, 0, 0, 0xFF00};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 49u);
    pf = {32, 0x2, 0, 8, 0, 0, 0, 0xFF};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 65u);
    // Here the four-character field holds a plain number, 113, the old Direct3D code for four
    // 16-bit floats, and not letters.
    pf = {32, 0x4, 113, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetDxgiFormatFromDds(pf), 10u);
    uint64_t nBytes, nRow, nRows;
    // Format 71 is BC1: 5 texels round up to 2 blocks a side, at 8 bytes a block.
    GetDdsSurfaceInfo(5, 5, 71, &nBytes, &nRow, &nRows);
    EXPECT_EQ(nBytes, 2u * 2u * 8u);
    // Format 68 packs two texels into 4 bytes, so a width of 3 rounds up to 2 pairs and a row
    // takes 8 bytes.
    GetDdsSurfaceInfo(3, 2, 68, &nBytes, &nRow, &nRows);
    EXPECT_EQ(nRow, 8u);
    EXPECT_EQ(DxgiBitsPerPixel(2), 128u);
    EXPECT_EQ(DxgiBitsPerPixel(85), 16u);
    EXPECT_EQ(MakeSrgbFormat(87), 91u);
}

// The id field of a TGA can change how its pixels are read. With the animation id, 64 texels of 4
// bytes become 16 texels of format 2, four 32-bit floats each: 256 bytes either way.
TEST_F(TextureLoadTest, TgaReaderAndAnimationId)
{
    auto Tga = [](const std::string& sId, int w, int h, int nType, size_t nPixelBytes) {
        // Sized at once: GCC 12 reports a false -Warray-bounds when the small header vector grows here.
        std::vector<uint8_t> a(18 + sId.size() + nPixelBytes, 0x5A);
        // Only the 18 header bytes are cleared; id and pixels follow, with the id copied over the
        // filler.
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
    // A shorter beginning of the id, such as its first four letters, counts as the id, but a
    // longer one does not. The RLE row expects success without a texture, unlike the truncated
    // files further down, which give -1.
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

// PNG is lossless, so its texels are compared byte for byte. JPEG is lossy and stores no alpha, so
// only its size is checked.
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
        // Half a file keeps its signature and the start of its header, so the failure has to come
        // from reading the contents and not from an unknown type.
        std::vector<uint8_t> cut(p->begin(), p->begin() + std::ptrdiff_t(p->size() / 2));
        EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), &image, &szReason));
        void* pView = nullptr;
        // Failure codes are negative, so this accepts whichever one the decoder's reason leads to.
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
    // A limit of 3 scales 6 x 4 down to 3 x 2, keeping the proportions; w and h receive the size
    // after scaling.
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
    // The three files cover both grounds for refusal: the TGA declares 48,000,000 bytes of texels
    // it does not have, while the PNG and BMP are complete but one texel too wide or too tall.
    const std::vector<uint8_t>* const aFiles[] = {&tinyTga, &widePng, &tallBmp};
    for (const std::vector<uint8_t>* p : aFiles)
    {
        SDecodedImage image;
        const char* szReason = nullptr;
        EXPECT_FALSE(DecodeImage(p->data(), p->size(), &image, &szReason)) << p->size();
        EXPECT_NE(szReason, nullptr);
        // The image is new in each round, so a capacity of 0 shows that its buffer was never
        // allocated, not merely emptied afterwards.
        EXPECT_EQ(image.m_aRgba.capacity(), 0u) << p->size();
        void* pView = nullptr;
        EXPECT_LT(CreateImageTextureFromMemory(p->data(), p->size(), &pView, 0), 0);
        EXPECT_EQ(pView, nullptr);
    }
}

// The same handle is loaded again and again, and its width going from 2 to 8 shows that a new load
// replaces the old texture. The upper-case names check that the extension is matched without
// regard to case.
TEST_F(TextureLoadTest, TextureLoadPicksTheReaderByExtension)
{
    const std::vector<uint8_t> rgba = Rgba(2, 2);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 2, 2, 4, rgba.data()));
    WriteBytes("Picture.BMP", bmp);
    WriteBytes("Chart.DDS", Dds(8, 8, 1, "DXT1", 32));
    // Ten bytes of data where the 8 x 8 surface needs 32, so the right reader is chosen and its
    // failure must come through as -1.
    WriteBytes("broken.dds", Dds(8, 8, 1, "DXT1", 10));
    const BitmapHandle h = BitmapCreate("x");
    EXPECT_EQ(TextureLoad(h, Path("Picture.BMP").c_str()), h);
    EXPECT_EQ(BitmapGetWidth(h), 2);
    EXPECT_EQ(TextureLoad(h, Path("Chart.DDS").c_str()), h);
    EXPECT_EQ(BitmapGetWidth(h), 8);
    EXPECT_EQ(TextureLoad(h, Path("broken.dds").c_str()), -1);
    EXPECT_EQ(TextureLoad(h, "noextension"), -1);
    // No such file was written, yet the handle comes back: this extension counts as success
    // without any file being read.
    EXPECT_EQ(TextureLoad(h, "anything.gtx"), h);
    EXPECT_EQ(TextureLoad(h, Path("missing.tga").c_str()), -1);
}

// Byte 17 of the header stays 0, which in TGA means that the first stored row is the bottom one.
// The reader has to turn the rows over.
TEST_F(TextureLoadTest, TgaRowsStoredBottomUpReachTheTextureTopRowFirst)
{
    // 2 x 3 texels, 32-bit; stored row r (from the file's start) is filled with the byte 0x10 + r.
    std::vector<uint8_t> tga(18 + 2 * 3 * 4, 0);
    tga[2] = 2;
    tga[12] = 2, tga[14] = 3, tga[16] = 32;
    for (int r = 0; r < 3; ++r)
        std::fill_n(tga.begin() + 18 + r * 8, 8, uint8_t(0x10 + r));
    const BitmapHandle h = BitmapCreate("rows");
    ASSERT_EQ(LoadTgaFromMemory(h, tga.data(), tga.size(), "rows"), h);
    const auto* pTexture = GetSceneGpuRecorder()->FindTexture(BitmapGetShaderView(h));
    ASSERT_NE(pTexture, nullptr);
    ASSERT_EQ(pTexture->m_aFirstLevel.size(), 2u * 3u * 4u);
    // The texture's top row is the file's last row.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pTexture->m_aFirstLevel[size_t(y) * 8 + x], uint8_t(0x10 + 2 - y)) << "row " << y;
}

TEST_F(TextureLoadTest, WrittenDdsImagesReadBackTexelForTexel)
{
    std::vector<uint32_t> texels(5 * 3);
    // The four bytes of texel i are 7i, 5i, 3i and 16i from the lowest up, with no carry for i up
    // to 14. Texel 14 is 0xE02A4662, so a swapped channel or moved texel cannot go unnoticed.
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0x10000000u * (i % 16) + i * 0x00030507u;
    // The odd width of 5 would reveal row padding: the file must be exactly 128 + 60 bytes.
    const std::vector<uint8_t> dds = BuildDdsImage32(5, 3, texels);
    ASSERT_EQ(dds.size(), 128u + texels.size() * 4);
    void* pView = nullptr;
    SSceneTextureDesc desc;
    ASSERT_EQ(CreateDdsTextureFromMemory(dds.data(), dds.size(), &pView, 0, nullptr, &desc), kHrOk);
    const auto* pTexture = GetSceneGpuRecorder()->FindTexture(pView);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_Desc.m_nFormat, 87u);
    EXPECT_EQ(pTexture->m_Desc.m_nWidth, 5u);
    EXPECT_EQ(pTexture->m_Desc.m_nHeight, 3u);
    ASSERT_EQ(pTexture->m_aFirstLevel.size(), texels.size() * 4);
    EXPECT_EQ(std::memcmp(pTexture->m_aFirstLevel.data(), texels.data(), texels.size() * 4), 0);
    GetSceneGpu()->ReleaseTexture(pView);
    // A texel count that does not match the size writes nothing.
    EXPECT_TRUE(BuildDdsImage32(5, 4, texels).empty());
    EXPECT_TRUE(BuildDdsImage32(0, 3, {}).empty());
}

// A block takes one colour from the list and covers 4 x 4 texels in 8 bytes.
TEST_F(TextureLoadTest, WrittenBlockCompressedImagesReadBackAsOneColourABlock)
{
    // 8 x 4 texels: two blocks, pure red and a mid grey (both exact in five-six-five).
    const std::vector<uint8_t> dds = BuildDdsImageBc1(8, 4, {0xFF0000u, 0x848284u});
    ASSERT_EQ(dds.size(), 128u + 2u * 8u);
    void* pView = nullptr;
    SSceneTextureDesc desc;
    ASSERT_EQ(CreateDdsTextureFromMemory(dds.data(), dds.size(), &pView, 0, nullptr, &desc), kHrOk);
    const auto* pTexture = GetSceneGpuRecorder()->FindTexture(pView);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_Desc.m_nFormat, 71u);
    EXPECT_EQ(pTexture->m_Desc.m_nWidth, 8u);
    EXPECT_EQ(pTexture->m_Desc.m_nHeight, 4u);
    // Each block: both end points its colour, every index 0.
    const std::vector<uint8_t> blocks = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    EXPECT_EQ(pTexture->m_aFirstLevel, blocks);
    GetSceneGpu()->ReleaseTexture(pView);
    // Sizes that are not whole blocks, or a colour count that does not match the blocks, write nothing.
    EXPECT_TRUE(BuildDdsImageBc1(6, 4, {0u, 0u}).empty());
    EXPECT_TRUE(BuildDdsImageBc1(8, 4, {0u}).empty());
}

// Raw textures follow one another in a stream, so reading one must leave the position exactly at
// its end. Texel values are checked on 2 x 2 images first, then the positions with stored smaller
// levels.
TEST_F(TextureLoadTest, RawBankStreamsGiveTheirTexelsAndReadPastStoredLevels)
{
    struct SSource
    {
        std::vector<uint8_t> m_a;
        size_t m_nAt = 0;
    };
    auto Read = [](void* pContext, void* pOut, size_t n) {
        auto* s = static_cast<SSource*>(pContext);
        // Comparing with what is left, instead of adding n to the position, cannot overflow. A
        // refused read copies nothing and leaves the position alone.
        if (n > s->m_a.size() - s->m_nAt)
            return false;
        std::memcpy(pOut, s->m_a.data() + s->m_nAt, n);
        s->m_nAt += n;
        return true;
    };
    auto Texel = [](const std::vector<uint8_t>& a, size_t i) {
        uint32_t n = 0;
        std::memcpy(&n, &a[i * 4], 4);
        return n;
    };
    STextureDescriptor key;
    key.m_nColourKeyMode = kColourKeyReplace;
    key.m_nKey = 0xFF00FF;
    key.m_nReplacement = 0x123456;
    STextureDescriptor otherMode = key;
    otherMode.m_nColourKeyMode = 2;
    STextureDescriptor mips;
    mips.m_nFlags = kTextureDescriptorMips;

    // 2 x 2 texels: a keyed magenta texel with alpha 0x80, a keyed one with alpha 0, two others.
    std::vector<uint8_t> raw32(16);
    // The key compares only the low 24 bits, so alpha 0x80 and alpha 0 both match 0xFF00FF. The
    // third texel ends in FE, one off the key, and must stay as it is.
    const uint32_t aRaw[4] = {0x80FF00FFu, 0x00FF00FFu, 0x40FF00FEu, 0xFF000000u};
    std::memcpy(raw32.data(), aRaw, 16);
    // A palette of 256 entries at 4 bytes comes first, then one index byte for each of the four
    // texels.
    std::vector<uint8_t> palette(1024 + 4, 0);
    // All four bytes of entry i equal i, so entry 3 is 0x03030303 and 255 is 0xFFFFFFFF.
    auto PaletteTexel = [](uint32_t i) { return 0x01000000u * i + i * 0x010101u; };
    for (uint32_t i = 0; i < 256; ++i)
    {
        const uint32_t n = PaletteTexel(i);
        std::memcpy(&palette[i * 4], &n, 4);
    }
    palette[1024] = 3, palette[1025] = 0, palette[1026] = 255, palette[1027] = 7;
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    struct SCase
    {
        const char* m_szName;
        int32_t m_nFormat;
        const STextureDescriptor* m_pDescriptor;
        bool m_bOpaque;
        std::vector<uint8_t> m_aStream;
        std::vector<uint32_t> m_aTexels;
    };
    const SCase aCases[] = {
        {"32-bit as stored", 4, nullptr, false, raw32, {0x80FF00FFu, 0x00FF00FFu, 0x40FF00FEu, 0xFF000000u}},
        {"colour key 3: key texels take the replacement, alpha 0", 4, &key, false, raw32,
         {0x00123456u, 0x00123456u, 0x40FF00FEu, 0xFF000000u}},
        {"another key mode keys nothing", 4, &otherMode, false, raw32,
         {0x80FF00FFu, 0x00FF00FFu, 0x40FF00FEu, 0xFF000000u}},
        {"opaque wins over the key", 4, &key, true, raw32, {0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FEu, 0xFF000000u}},
        {"palette indices", 5, nullptr, false, palette, {PaletteTexel(3), PaletteTexel(0), PaletteTexel(255), PaletteTexel(7)}},
        {"format 9 reads as 5", 9, nullptr, false, palette, {PaletteTexel(3), PaletteTexel(0), PaletteTexel(255), PaletteTexel(7)}},
        {"3-byte texels made opaque", 13, &key, false, rgb, {0xFF030201u, 0xFF060504u, 0xFF090807u, 0xFF0C0B0Au}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_szName);
        SSource src{c.m_aStream, 0};
        TextureRef ref;
        ASSERT_TRUE(TextureFromStream(&ref, Read, &src, 2, 2, c.m_nFormat, c.m_pDescriptor, c.m_bOpaque));
        // The whole stream has to be used up, as a leftover byte would shift whatever is stored
        // next.
        EXPECT_EQ(src.m_nAt, c.m_aStream.size());
        const auto* pTexture = GetSceneGpuRecorder()->FindTexture(ref.m_pView);
        ASSERT_NE(pTexture, nullptr);
        EXPECT_EQ(pTexture->m_Desc.m_nFormat, 87u);
        EXPECT_EQ(pTexture->m_Desc.m_nMipCount, 1u);
        ASSERT_EQ(pTexture->m_aFirstLevel.size(), 16u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Texel(pTexture->m_aFirstLevel, i), c.m_aTexels[i]) << "texel " << i;
        TextureRefRelease(&ref);
    }

    // Stored smaller levels are read past with the mip flag, at the format's stored size, and only then.
    struct SMipCase
    {
        uint32_t m_nWidth, m_nHeight;
        int32_t m_nFormat;
        size_t m_nSkipped; // texels after the first level
    };
    // Sides are first rounded down to a power of two, then halved until one of them reaches 8. For
    // 64 x 64 that skips 1024 + 256 + 64 = 1344 texels. The first level itself is still read at
    // its unrounded size.
    const SMipCase aMips[] = {
        {64, 64, 4, 32 * 32 + 16 * 16 + 8 * 8},
        {64, 64, 13, 32 * 32 + 16 * 16 + 8 * 8},
        {64, 64, 5, 32 * 32 + 16 * 16 + 8 * 8},
        {9, 64, 4, 0},            // 8 wide after rounding: nothing stored
        {64, 16, 4, 32 * 8},      // the height reaches 8 first
        {33, 17, 4, 16 * 8},      // rounded down to 32 x 16 first
        {16, 64, 4, 8 * 32},      // stops after a level 8 wide
    };
    for (const SMipCase& m : aMips)
    {
        SCOPED_TRACE(testing::Message() << m.m_nWidth << " x " << m.m_nHeight << " format " << m.m_nFormat);
        // Bytes per stored texel: 4 for format 4, 3 for format 13, and a single palette index for
        // format 5. Skipped levels use this stored size, not the 4 bytes of the finished texture.
        const size_t nStored = m.m_nFormat == 4 ? 4 : m.m_nFormat == 13 ? 3 : 1;
        const size_t nLead = m.m_nFormat == 5 ? 1024 : 0;
        const size_t nFirst = size_t(m.m_nWidth) * m.m_nHeight * nStored;
        SSource src{std::vector<uint8_t>(nLead + nFirst + m.m_nSkipped * nStored + 1, 0x33), 0};
        src.m_a.back() = 0xEE; // what follows the texture
        TextureRef ref;
        ASSERT_TRUE(TextureFromStream(&ref, Read, &src, m.m_nWidth, m.m_nHeight, m.m_nFormat, &mips, false));
        // Stopping one byte before the end proves that neither too few nor too many bytes were
        // read. For 64 x 64 in format 5 that is 1024 + 4096 + 1344 = 6464.
        EXPECT_EQ(src.m_nAt, src.m_a.size() - 1);
        TextureRefRelease(&ref);
        uint64_t nBytes = 0;
        // The size computed without a stream must agree with what the reader consumes, or a caller
        // skipping by it would land in the wrong place.
        ASSERT_TRUE(RawTextureStreamBytes(m.m_nFormat, m.m_nWidth, m.m_nHeight, kTextureDescriptorMips, &nBytes));
        EXPECT_EQ(nBytes, src.m_a.size() - 1);
        SSource plain{src.m_a, 0};
        ASSERT_TRUE(TextureFromStream(&ref, Read, &plain, m.m_nWidth, m.m_nHeight, m.m_nFormat, nullptr, false));
        EXPECT_EQ(plain.m_nAt, nLead + nFirst);
        TextureRefRelease(&ref);
    }
    // Levels the stream does not hold: refused, no handle.
    SSource cut{std::vector<uint8_t>(64 * 64 * 4 + 100, 0), 0};
    TextureRef ref;
    const int nBitmaps = BitmapGetUsedCount();
    EXPECT_FALSE(TextureFromStream(&ref, Read, &cut, 64, 64, 4, &mips, false));
    EXPECT_EQ(ref.m_nHandle, -1);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);
    // One texel or less: nothing is read.
    SSource one{raw32, 0};
    EXPECT_FALSE(TextureFromStream(&ref, Read, &one, 1, 1, 4, nullptr, false));
    EXPECT_EQ(one.m_nAt, 0u);
}

// Follows the handle and the bitmap count through a refused stream, a good one with its release,
// and one that ends too early.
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
    // A little-endian 8 followed by exactly eight bytes, so the stream is not short; format 6 has
    // to refuse the contents.
    std::vector<uint8_t> bad = {8, 0, 0, 0, 'n', 'o', 't', ' ', 'a', 'n', 'i', 'm'};
    SSource src{&bad, 0};
    TextureRef ref;
    const int nBitmaps = BitmapGetUsedCount();
    EXPECT_FALSE(TextureFromStream(&ref, Read, &src, 4, 4, 6, nullptr, false));
    EXPECT_EQ(ref.m_nHandle, -1);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);

    std::vector<uint8_t> texels(4 * 2 * 3, 0x40);
    SSource raw{&texels, 0};
    ASSERT_TRUE(TextureFromStream(&ref, Read, &raw, 4, 2, 13, nullptr, false));
    EXPECT_GE(ref.m_nHandle, 0);
    const auto* pTexture = GetSceneGpuRecorder()->FindTexture(ref.m_pView);
    ASSERT_NE(pTexture, nullptr);
    // The source has 3 bytes a texel, all 0x40, so the 0xFF in the fourth byte is alpha added by
    // the loader.
    EXPECT_EQ(pTexture->m_aFirstLevel[3], 0xFF);
    TextureRefRelease(&ref);
    EXPECT_EQ(ref.m_nHandle, -1);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps);
    SSource shortRaw{&texels, 0};
    EXPECT_FALSE(TextureFromStream(&ref, Read, &shortRaw, 64, 64, 4, nullptr, false));
}

// Covers a release in the unusual order, where the handle is already free when its reference is
// let go. A lookup of the freed handle that fell back to 0 would then release bitmap 0.
TEST_F(TextureLoadTest, ReleasingAReferenceWhoseHandleWasAlreadyGivenBackLeavesOtherBitmapsAlone)
{
    // Bitmap 0 belongs to someone else; the reference's texture is on a bitmap and handle of its own.
    const BitmapHandle hOther = BitmapCreate("someone else");
    // The test only means something if the other bitmap really has number 0.
    ASSERT_EQ(hOther, 0);
    std::vector<uint8_t> texels(2 * 2 * 4, 0x7F);
    size_t nAt = 0;
    auto Read = [](void* pContext, void* pOut, size_t n) {
        auto* p = static_cast<std::pair<std::vector<uint8_t>*, size_t*>*>(pContext);
        if (n > p->first->size() - *p->second)
            return false;
        std::memcpy(pOut, p->first->data() + *p->second, n);
        *p->second += n;
        return true;
    };
    std::pair<std::vector<uint8_t>*, size_t*> source(&texels, &nAt);
    TextureRef ref;
    ASSERT_TRUE(TextureFromStream(&ref, Read, &source, 2, 2, 4, nullptr, false));
    // Kept apart because releasing the reference sets its own handle to -1, and the number is
    // needed again at the end.
    const int32_t nHandle = ref.m_nHandle;
    const int32_t nOwnBitmap = GetTextureHandleBitmap(nHandle);
    ASSERT_NE(nOwnBitmap, hOther);
    // A level close gives the handle and the bitmap back first; the reference is released after it.
    BitmapRelease(nOwnBitmap);
    ReleaseTextureHandle(ref.m_nHandle);
    // Counted after the bitmap was given back, so the release below must not change the number at
    // all.
    const int nBitmaps = BitmapGetUsedCount();
    TextureRefRelease(&ref);
    EXPECT_EQ(ref.m_nHandle, -1);
    EXPECT_EQ(BitmapGetUsedCount(), nBitmaps) << "bitmap 0, someone else's, is still there";
    EXPECT_FALSE(IsTextureHandleUsed(nHandle)) << "no entry was made for the released handle";
}

// Feeds 300 damaged files, 60 from each of five good ones, to both loaders. Their results are
// ignored, since a damaged file may still load; the test fails only if the process does.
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
    // A fixed seed gives the same damage on every run, so a crash can be repeated. The low 8 bits
    // are dropped because they repeat quickly in this kind of generator.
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
            // Truncation can leave nothing at all, and the check for empty keeps the remainder
            // from dividing by zero.
            for (int k = 0; k < 4 && !bytes.empty(); ++k)
                bytes[Next() % bytes.size()] = uint8_t(Next());
            // The start lies between 12 and 19, so the last byte written is at most 22, inside a
            // buffer of more than 24. That range covers the TGA and DDS size fields and reaches
            // into those of PNG and BMP.
            if (i % 4 == 1 && bytes.size() > 24)
                std::memset(&bytes[12 + (Next() % 8)], 0xFF, 4); // sizes made huge
            const BitmapHandle h = BitmapCreate(nullptr);
            TextureFromMemory(h, bytes.data(), bytes.size(), 0, "fuzz");
            LoadTgaFromMemory(h, bytes.data(), bytes.size(), "fuzz");
            // Released in each round, so 300 rounds do not pile up bitmaps.
            BitmapRelease(h);
        }
    SUCCEED();
}
