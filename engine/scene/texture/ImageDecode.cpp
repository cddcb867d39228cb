/*
 * Turns image bytes held in memory into rows of 8-bit R, G, B, A texels, and resizes such images
 * by averaging. DecodeImage looks at the leading bytes and hands the data to DecodeBmp, DecodePng
 * or stb; the decoder chosen has the last word, with no second try by another. Each path reads the
 * declared size first and passes it through ImageFitsInFile before it makes room for texels.
 * ScaledImageSize works out a reduced size, which ScaleImage then fills.
 */
#include "engine/scene/texture/ImageDecode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <setjmp.h>

#include <png.h>
#include <stb_image.h>

#include "engine/foundation/io/LittleEndianReader.h"

namespace
{
// Texels one byte of a file can describe at most: PNG's deflate packs at most 1032 bytes in one, of 1-bit
// texels; the run-length and dictionary coders of the other formats stb reads stay below 4096 (GIF's
// 12-bit codes); a JPEG spends at least two bits on a block of 64 texels of a component (progressive
// end-of-band runs go further, which the allowance for JPEG leaves room for).
constexpr uint64_t kPngTexelsPerByte = 1032 * 8;
constexpr uint64_t kCodedTexelsPerByte = 4096;
constexpr uint64_t kJpegTexelsPerByte = 65536;

// The image's sides fit the device, its texels the decoder's limit and what nSize bytes can describe.
bool ImageFitsInFile(uint64_t nWidth, uint64_t nHeight, size_t nSize, uint64_t nTexelsPerByte)
{
    // The sides are tested first, which bounds the product: 16384 * 16384 is exactly 1 << 28, so
    // the multiplication cannot overflow. A PNG of 100 bytes may describe 100 * 8256 = 825600
    // texels: 900 x 900 passes, 1000 x 1000 is refused.
    return nWidth > 0 && nHeight > 0 && nWidth <= kMaxImageSide && nHeight <= kMaxImageSide &&
           nWidth * nHeight <= kMaxDecodedTexels && nWidth * nHeight <= uint64_t(nSize) * nTexelsPerByte;
}

bool Fail(const char** pp, const char* sz)
{
    // The reason is optional. Only its pointer is kept, so it must be a string that outlives the
    // call.
    if (pp)
        *pp = sz;
    return false;
}
} // namespace

bool DecodeBmp(const uint8_t* p, size_t n, SDecodedImage* pOut, const char** ppReason)
{
    // The last fixed field read below is the palette count at bytes 46 to 49, so 54 bytes cover
    // them all.
    if (n < 54 || p[0] != 'B' || p[1] != 'M')
        return Fail(ppReason, "not a BMP file");
    const uint32_t nOffset = LittleEndian::LoadU32(p + 10), nHeader = LittleEndian::LoadU32(p + 14);
    const int32_t nWidth = static_cast<int32_t>(LittleEndian::LoadU32(p + 18)), nHeightRaw = static_cast<int32_t>(LittleEndian::LoadU32(p + 22));
    const uint16_t nBits = LittleEndian::LoadU16(p + 28);
    const uint32_t nCompression = LittleEndian::LoadU32(p + 30);
    // INT32_MIN is refused because negating it below would overflow; any other negative height
    // means rows stored from the top.
    if (nHeader < 40 || nWidth <= 0 || nHeightRaw == 0 || nHeightRaw == INT32_MIN)
        return Fail(ppReason, "bad BMP header");
    const bool bTopDown = nHeightRaw < 0;
    const uint32_t nHeight = static_cast<uint32_t>(bTopDown ? -nHeightRaw : nHeightRaw);
    if (!ImageFitsInFile(uint64_t(nWidth), nHeight, n, 8)) // at least a bit per texel
        return Fail(ppReason, "BMP too large");
    if (!(nCompression == 0 || (nCompression == 3 && nBits == 32)) || (nBits != 24 && nBits != 32 && nBits != 8))
        return Fail(ppReason, "BMP format not supported");
    // Rows are padded to whole 32-bit words: 3 texels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes of which 9 hold texels.
    const uint64_t nRow = ((uint64_t(nWidth) * nBits + 31) / 32) * 4;
    if (nOffset > n || nRow * nHeight > n - nOffset)
        return Fail(ppReason, "BMP pixel data beyond the end of the file");
    const uint8_t* pPalette = p + 14 + nHeader;
    uint32_t nColours = nBits == 8 ? LittleEndian::LoadU32(p + 46) : 0;
    if (nBits == 8)
    {
        // A count of 0 stands for the full 256 entries, and a larger one is cut to what a byte can
        // index.
        if (nColours == 0 || nColours > 256)
            nColours = 256;
        // nOffset is already known to lie within the file, so a palette ending at or before it
        // does too.
        if (14 + uint64_t(nHeader) + nColours * 4 > nOffset)
            return Fail(ppReason, "BMP palette beyond the pixel data");
    }
    pOut->m_nWidth = uint32_t(nWidth);
    pOut->m_nHeight = nHeight;
    pOut->m_aRgba.assign(size_t(nWidth) * nHeight * 4, 0);
    for (uint32_t y = 0; y < nHeight; ++y)
    {
        // Output rows run from the top: of 4 rows stored bottom-up, y = 0 reads stored row 3.
        const uint8_t* s = p + nOffset + (bTopDown ? y : nHeight - 1 - y) * nRow;
        uint8_t* d = &pOut->m_aRgba[size_t(y) * size_t(nWidth) * 4];
        for (int32_t x = 0; x < nWidth; ++x, d += 4)
        {
            if (nBits == 8)
            {
                const uint8_t i = s[x];
                // An index past the palette takes entry 0 instead of reading the bytes that follow
                // the palette.
                const uint8_t* c = i < nColours ? pPalette + i * 4 : pPalette;
                d[0] = c[2], d[1] = c[1], d[2] = c[0], d[3] = 255;
            }
            else
            {
                const uint8_t* c = s + x * (nBits / 8);
                d[0] = c[2], d[1] = c[1], d[2] = c[0], d[3] = nBits == 32 ? c[3] : 255;
            }
        }
    }
    return true;
}

namespace
{
struct SPngSource
{
    const uint8_t* m_p;
    size_t m_nLeft;
};

void PngRead(png_structp png, png_bytep pOut, png_size_t n)
{
    auto* s = static_cast<SPngSource*>(png_get_io_ptr(png));
    // png_error does not return, it jumps back to the setjmp in DecodePng, so the copy runs only
    // when all n bytes are there.
    if (n > s->m_nLeft)
        png_error(png, "truncated");
    std::memcpy(pOut, s->m_p, n);
    s->m_p += n;
    s->m_nLeft -= n;
}

// Handing libpng an empty handler keeps it from printing its warnings to stderr, as its default
// one does.
void PngWarning(png_structp, png_const_charp) {}
} // namespace

bool DecodePng(const uint8_t* pData, size_t nSize, SDecodedImage* pOut, const char** ppReason)
{
    if (nSize < 8 || png_sig_cmp(pData, 0, 8))
        return Fail(ppReason, "not a PNG file");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Fail(ppReason, "PNG decoder unavailable");
    }
    SPngSource src{pData, nSize};
    // Filled only once the height is known, but declared here to obey the rule below.
    std::vector<png_bytep> apRows;
    // libpng reports errors by longjmp: nothing with a destructor may be created between here and the end.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return Fail(ppReason, "damaged PNG data");
    }
    png_set_read_fn(png, &src, &PngRead);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!ImageFitsInFile(w, h, nSize, kPngTexelsPerByte))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return Fail(ppReason, "PNG size not supported");
    }
    // These calls bring every PNG colour type to four bytes per texel: palettes, low bit depths
    // and transparency chunks are expanded, 16-bit channels cut to 8, grey spread to three
    // channels, and alpha 255 added where there is none. The row pointers below count on w * 4
    // bytes per row, so dropping one of them breaks the layout.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // From here on pOut is being written, so damaged data found later leaves it half filled;
    // callers must go by the return value.
    pOut->m_nWidth = w;
    pOut->m_nHeight = h;
    pOut->m_aRgba.resize(size_t(w) * h * 4);
    apRows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        apRows[y] = &pOut->m_aRgba[size_t(y) * w * 4];
    png_read_image(png, apRows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool DecodeImage(const uint8_t* pData, size_t nSize, SDecodedImage* pOut, const char** ppReason)
{
    if (!pData || nSize == 0 || !pOut)
        return Fail(ppReason, "no data");
    if (nSize >= 2 && pData[0] == 'B' && pData[1] == 'M')
        return DecodeBmp(pData, nSize, pOut, ppReason);
    if (nSize >= 8 && !png_sig_cmp(pData, 0, 8))
        return DecodePng(pData, nSize, pOut, ppReason);
    // stb takes the length as an int, so a larger size would turn negative in the casts below.
    if (nSize > 0x7FFFFFFF)
        return Fail(ppReason, "image too large");
    int w = 0, h = 0, nComponents = 0;
    // Reads just the header, so the size can be refused before stb allocates for the texels.
    if (!stbi_info_from_memory(pData, int(nSize), &w, &h, &nComponents))
        return Fail(ppReason, stbi_failure_reason() ? stbi_failure_reason() : "unknown image format");
    const bool bJpeg = nSize >= 2 && pData[0] == 0xFF && pData[1] == 0xD8;
    if (w <= 0 || h <= 0 ||
        !ImageFitsInFile(uint64_t(w), uint64_t(h), nSize, bJpeg ? kJpegTexelsPerByte : kCodedTexelsPerByte))
        return Fail(ppReason, "image size not supported");
    // The final 4 asks stb for four channels whatever the file has; nComponents still receives the
    // file's own count, which is not used.
    stbi_uc* p = stbi_load_from_memory(pData, int(nSize), &w, &h, &nComponents, 4);
    if (!p)
        return Fail(ppReason, stbi_failure_reason() ? stbi_failure_reason() : "damaged image data");
    pOut->m_nWidth = uint32_t(w);
    pOut->m_nHeight = uint32_t(h);
    pOut->m_aRgba.assign(p, p + size_t(w) * size_t(h) * 4);
    stbi_image_free(p);
    return true;
}

void ScaledImageSize(uint32_t nWidth, uint32_t nHeight, uint32_t nMax, uint32_t* pWidth, uint32_t* pHeight)
{
    *pWidth = nWidth;
    *pHeight = nHeight;
    if (nMax == 0 || (nWidth <= nMax && nHeight <= nMax))
        return;
    // Example: 4000 x 1000 under 2048 gives 2048 x (1000 * 2048 / 4000) = 2048 x 512. A thin image
    // such as 5000 x 1 would round to 0, hence the minimum of 1.
    if (nWidth >= nHeight)
    {
        *pWidth = nMax;
        *pHeight = std::max<uint32_t>(1, uint32_t(uint64_t(nHeight) * nMax / nWidth));
    }
    else
    {
        *pHeight = nMax;
        *pWidth = std::max<uint32_t>(1, uint32_t(uint64_t(nWidth) * nMax / nHeight));
    }
}

void ScaleImage(const SDecodedImage& src, uint32_t nWidth, uint32_t nHeight, SDecodedImage* pOut)
{
    // pOut must be another image than src, since it is cleared before src is read, and src needs
    // at least one texel. When shrinking, the boxes tile the source without gaps: 5 columns into 2
    // give columns 0-1 and 2-4.
    pOut->m_nWidth = nWidth;
    pOut->m_nHeight = nHeight;
    pOut->m_aRgba.assign(size_t(nWidth) * nHeight * 4, 0);
    for (uint32_t y = 0; y < nHeight; ++y)
    {
        const uint32_t y0 = uint32_t(uint64_t(y) * src.m_nHeight / nHeight);
        uint32_t y1 = uint32_t(uint64_t(y + 1) * src.m_nHeight / nHeight);
        // When enlarging, the box can come out empty: 2 rows into 4 gives 0 to 0 for y = 0. One
        // row is then taken, which repeats texels and keeps nCount above 0.
        y1 = std::max(y1, y0 + 1);
        for (uint32_t x = 0; x < nWidth; ++x)
        {
            const uint32_t x0 = uint32_t(uint64_t(x) * src.m_nWidth / nWidth);
            uint32_t x1 = uint32_t(uint64_t(x + 1) * src.m_nWidth / nWidth);
            x1 = std::max(x1, x0 + 1);
            // 64 bits, because one box may cover the whole image: 1 << 28 texels of 255 overflow
            // 32 bits.
            uint64_t aSum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        aSum[c] += src.m_aRgba[(size_t(sy) * src.m_nWidth + sx) * 4 + c];
            const uint64_t nCount = uint64_t(y1 - y0) * (x1 - x0);
            for (int c = 0; c < 4; ++c)
                pOut->m_aRgba[(size_t(y) * nWidth + x) * 4 + c] = uint8_t(aSum[c] / nCount);
        }
    }
}
