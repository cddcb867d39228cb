// Texture loading.
//
// [SECTION] helpers
// [SECTION] TGA and raw pixels
// [SECTION] DDS
// [SECTION] decoded images
// [SECTION] TextureLoad and memory images
// [SECTION] resource-bank textures
#include "engine/scene/texture/TextureLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/ImageDecode.h"
#include "engine/scene/texture/TextureHandle.h"

// ---------------------------------------------------------------------------------------------------
// [SECTION] helpers
// ---------------------------------------------------------------------------------------------------
namespace
{
using LittleEndian::LoadU32;

bool ReadWholeFile(const char* szPath, std::vector<uint8_t>* pOut)
{
    MorvaEngine::CFile file;
    if (!szPath || !file.Open(szPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return false;
    const uint32_t nSize = file.GetSize();
    pOut->resize(nSize);
    // A read that ends short counts as a failure, so callers do not parse a partly filled buffer.
    const bool bOk = file.Read(pOut->data(), nSize) == nSize;
    file.Close();
    return bOk;
}

void LoadError(const char* szPath)
{
    MessageBoxPrintf("Error Texture loading : %s", szPath);
    AssetLog(e_AssetLogProgram, "Error Texture loading : %s\n", szPath);
}

// Gives the bitmap its texture: flags 1, size and view.
int32_t Attach(int32_t nBitmap, void* pView, uint32_t nWidth, uint32_t nHeight)
{
    // Attach takes over pView whatever happens: either the bitmap holds it afterwards or it is
    // released here. Callers must not release it again after a -1.
    if (!BitmapGet(nBitmap))
    {
        GetSceneGpu()->ReleaseTexture(pView);
        return -1;
    }
    // The view replaced goes back to the kind of loader that made it.
    if (const CBitmap* pBitmap = BitmapGet(nBitmap); pBitmap && pBitmap->m_pShaderView)
        ReleaseSceneTexture(pBitmap->m_pShaderView, pBitmap->m_bDeviceShaderView);
    BitmapSetShaderView(nBitmap, pView);
    BitmapSetSize(nBitmap, int32_t(nWidth), int32_t(nHeight), 1);
    return nBitmap;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] TGA and raw pixels
// ---------------------------------------------------------------------------------------------------
int32_t CreateTextureFromPixels(int32_t nWidth, int32_t nHeight, int32_t nBitmap, const void* pPixels, size_t nBytes,
                                int32_t nKind, int32_t nBitsPerPixel)
{
    if (nWidth <= 0 || nHeight <= 0 || !pPixels || nBitsPerPixel <= 0)
        return -1;
    const bool bFloat = nKind == 4;
    // In the float kind four columns of the source make one texel of four 32-bit floats. A width
    // of 256 at 32 bits gives 64 texels of 128 bits, so a row is 1024 bytes, the same as 256 * 4.
    // The bitmap's size is then recorded as 64 wide.
    const uint32_t nTexels = bFloat ? uint32_t(nWidth) / 4 : uint32_t(nWidth);
    if (nTexels == 0)
        return -1;
    const uint64_t nRow = (uint64_t(nTexels) * (bFloat ? nBitsPerPixel * 4 : nBitsPerPixel) + 7) / 8;
    if (nRow * uint64_t(nHeight) > nBytes)
        return -1;
    // Rows are stored bottom-up.
    std::vector<uint8_t> aRows(nRow * uint64_t(nHeight));
    const uint8_t* pSrc = static_cast<const uint8_t*>(pPixels);
    // Turns the rows over: of 3 rows, texture row 0 takes source row 2. The device copy is made
    // from aRows, so the caller's pixels stay as they were.
    for (int32_t y = 0; y < nHeight; ++y)
        std::memcpy(&aRows[size_t(y) * nRow], pSrc + size_t(nHeight - 1 - y) * nRow, nRow);
    SSceneTextureDesc desc;
    desc.m_nWidth = nTexels;
    desc.m_nHeight = uint32_t(nHeight);
    desc.m_nFormat = bFloat ? 2u : 87u;
    // Support bit 0x2000 decides whether the device fills the smaller levels. A level count of 0
    // goes with generated mips; without them the texture has just the one level supplied below.
    desc.m_bGenerateMips = (GetSceneGpu()->GetFormatSupport(desc.m_nFormat) & 0x2000) != 0;
    desc.m_nMipCount = desc.m_bGenerateMips ? 0 : 1;
    const SSceneSubresource sub{aRows.data(), uint32_t(nRow), uint32_t(nRow * uint64_t(nHeight))};
    void* pView = GetSceneGpu()->CreateTexture(desc, &sub);
    if (!pView)
        return -1;
    return Attach(nBitmap, pView, nTexels, uint32_t(nHeight));
}

// The data is an 18-byte header, an id field of nIdLength bytes and then the texels. The result is
// nBitmap, or -1 after a failure.
int32_t LoadTgaFromMemory(int32_t nBitmap, const uint8_t* p, size_t n, const char* szName)
{
    if (n < 18)
    {
        AssetLog(e_AssetLogProgram, "TGA %s : %zu bytes, shorter than its header\n", szName, n);
        return -1;
    }
    const uint32_t nIdLength = p[0], nType = p[2];
    const int32_t nWidth = p[12] | p[13] << 8, nHeight = p[14] | p[15] << 8, nBits = p[16];
    if (18 + size_t(nIdLength) > n)
        return -1;
    bool bFloat = false;
    if (nIdLength)
    {
        // The length comes from a single byte, so it is at most 255 and the zeroed buffer keeps a
        // terminating zero.
        char szId[256] = {};
        std::memcpy(szId, p + 18, nIdLength);
        bFloat = std::strncmp(szId, "ANIMATION_TEXTURE", nIdLength) == 0;
    }
    if (!bFloat)
    {
        // Type 4 selects the float layout just as the id text does. A file marked by its id skips
        // this test, so its type is not looked at.
        if (nType == 4)
            bFloat = true;
        else if (nType != 2)
            return nBitmap; // another image type: the bitmap stays without texture
    }
    if (nBits != 32)
    {
        AssetLog(e_AssetLogProgram, "TGA %s : %d bits per pixel, only 32 are read\n", szName, nBits);
        return -1;
    }
    // Four bytes per column holds for both kinds, because a float texel of 16 bytes spans four
    // columns: 256 x 2 needs 2048 bytes either way. The subtraction below cannot wrap, as the
    // header and id were checked against n.
    const uint64_t nNeeded = uint64_t(nWidth) * uint64_t(nHeight) * 4;
    const size_t nData = n - 18 - nIdLength;
    if (nWidth == 0 || nHeight == 0 || nNeeded > nData)
    {
        AssetLog(e_AssetLogProgram, "TGA %s : %d x %d texels do not fit its %zu bytes\n", szName, nWidth, nHeight, nData);
        return -1;
    }
    return CreateTextureFromPixels(nWidth, nHeight, nBitmap, p + 18 + nIdLength, nData, bFloat ? 4 : 1, nBits);
}

int32_t LoadTgaTexture(int32_t nBitmap, const char* szPath)
{
    std::vector<uint8_t> a;
    if (!ReadWholeFile(szPath, &a))
        return -1;
    return LoadTgaFromMemory(nBitmap, a.data(), a.size(), szPath);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] DDS
// ---------------------------------------------------------------------------------------------------
namespace
{
// The first letter lands in the lowest byte, which matches a little-endian load from the file:
// 'D', 'D', 'S', ' ' gives 0x20534444. The casts through uint8_t keep a negative char from filling
// the upper bits.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Formats stored as 4 x 4 texel blocks of 8 bytes, that is 4 bits per texel. IsBlock16 covers
// those of 16 bytes, 8 bits per texel; DxgiBitsPerPixel and GetDdsSurfaceInfo both rely on the two
// ranges.
bool IsBlock8(uint32_t f)
{
    return (f >= 70 && f <= 72) || (f >= 79 && f <= 81);
}
bool IsBlock16(uint32_t f)
{
    return (f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99);
}
} // namespace

// Maps an old-style DDS pixel format to a DXGI format number, or 0 when there is no match, which
// the caller reports as not supported. The flag groups are tried in order and the first one set
// decides, so a header flagged 0x40 never gets to the FourCC table.
uint32_t GetDxgiFormatFromDds(const SDdsPixelFormat& pf)
{
    auto Masks = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return pf.m_nR == r && pf.m_nG == g && pf.m_nB == b && pf.m_nA == a; };
    if (pf.m_nFlags & 0x40)
    {
        // Masks must match exactly, since they tell the channel order: red in 0xFF gives 28, red
        // in 0xFF0000 gives 87 or 88. A bit count of 24 has no match and gives 0.
        if (pf.m_nBitCount == 16)
        {
            if (Masks(0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
            if (Masks(0xF800, 0x7E0, 0x1F, 0)) return 85;
        }
        else if (pf.m_nBitCount == 32)
        {
            if (Masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
            if (Masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
            if (Masks(0xFF0000, 0xFF00, 0xFF, 0)) return 88;
            if (Masks(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
            if (Masks(0xFFFF, 0xFFFF0000, 0, 0)) return 35;
            if (Masks(0xFFFFFFFF, 0, 0, 0)) return 41;
        }
        return 0;
    }
    if (pf.m_nFlags & 0x20000)
    {
        if (pf.m_nBitCount == 8 && Masks(0xFF, 0, 0, 0)) return 61;
        if (pf.m_nBitCount == 16 && Masks(0xFFFF, 0, 0, 0)) return 56;
        if (pf.m_nBitCount == 16 && Masks(0xFF, 0, 0, 0xFF00)) return 49;
        return 0;
    }
    if (pf.m_nFlags & 0x2)
        return pf.m_nBitCount == 8 ? 65 : 0;
    if (pf.m_nFlags & 0x80000)
    {
        if (pf.m_nBitCount == 16 && Masks(0xFF, 0xFF00, 0, 0)) return 51;
        if (pf.m_nBitCount == 32 && Masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 31;
        if (pf.m_nBitCount == 32 && Masks(0xFFFF, 0xFFFF0000, 0, 0)) return 37;
        return 0;
    }
    if (pf.m_nFlags & 0x4)
    {
        const uint32_t c = pf.m_nFourCC;
        if (c == MakeFourCC('D', 'X', 'T', '1')) return 71;
        // DXT2 shares its block layout with DXT3, and DXT4 with DXT5. The difference, colours
        // already multiplied by alpha, is lost in the format number and reported through the alpha
        // mode instead.
        if (c == MakeFourCC('D', 'X', 'T', '2') || c == MakeFourCC('D', 'X', 'T', '3')) return 74;
        if (c == MakeFourCC('D', 'X', 'T', '4') || c == MakeFourCC('D', 'X', 'T', '5')) return 77;
        if (c == MakeFourCC('A', 'T', 'I', '1') || c == MakeFourCC('B', 'C', '4', 'U')) return 80;
        if (c == MakeFourCC('B', 'C', '4', 'S')) return 81;
        if (c == MakeFourCC('A', 'T', 'I', '2') || c == MakeFourCC('B', 'C', '5', 'U')) return 83;
        if (c == MakeFourCC('B', 'C', '5', 'S')) return 84;
        if (c == MakeFourCC('R', 'G', 'B', 'G')) return 68;
        if (c == MakeFourCC('G', 'R', 'G', 'B')) return 69;
        // Here the FourCC field carries a plain number instead of four letters, as DDS files do
        // for float and 16-bit-per-channel formats.
        switch (c)
        {
        case 36: return 11;
        case 110: return 13;
        case 111: return 54;
        case 112: return 34;
        case 113: return 10;
        case 114: return 41;
        case 115: return 16;
        case 116: return 2;
        default: return 0;
        }
    }
    return 0;
}

uint32_t DxgiBitsPerPixel(uint32_t f)
{
    // The tests lean on their order, each range taking what the earlier ones left, so a new one
    // must go in the right place. Numbers not named end at 32 bits, and 0 means a format this
    // loader does not accept.
    if (f == 0 || f > 99) return 0;
    if (f <= 4) return 128;
    if (f <= 8) return 96;
    if (f <= 22) return 64;
    if ((f >= 48 && f <= 59) || f == 85 || f == 86) return 16;
    if ((f >= 60 && f <= 65) || IsBlock16(f)) return 8;
    if (f == 66) return 1;
    if (IsBlock8(f)) return 4;
    return 32;
}

uint32_t MakeSrgbFormat(uint32_t f)
{
    // A format without a counterpart here comes back unchanged, and so does one already converted:
    // 28 gives 29, and 29 gives 29.
    switch (f)
    {
    case 28: return 29;
    case 71: return 72;
    case 74: return 75;
    case 77: return 78;
    case 87: return 91;
    case 88: return 93;
    case 98: return 99;
    default: return f;
    }
}

void GetDdsSurfaceInfo(uint32_t w, uint32_t h, uint32_t f, uint64_t* pBytes, uint64_t* pRowBytes, uint64_t* pRows)
{
    uint64_t nRow = 0, nRows = 0;
    if (IsBlock8(f) || IsBlock16(f))
    {
        // Sides round up to whole blocks: 5 x 5 texels of an 8-byte format take 2 x 2 blocks, so
        // 16 bytes per row, 2 rows, 32 bytes. A 1 x 1 level still takes one full block.
        const uint64_t bw = w ? std::max<uint64_t>(1, (uint64_t(w) + 3) / 4) : 0;
        const uint64_t bh = h ? std::max<uint64_t>(1, (uint64_t(h) + 3) / 4) : 0;
        nRow = bw * (IsBlock8(f) ? 8 : 16);
        nRows = bh;
    }
    else if (f == 68 || f == 69)
    {
        // Two neighbouring texels share four bytes, so an odd width rounds up: 5 texels take 3
        // pairs, 12 bytes.
        nRow = ((uint64_t(w) + 1) / 2) * 4;
        nRows = h;
    }
    else
    {
        // Bits round up to whole bytes: 9 texels of the 1-bit format 66 take 2 bytes.
        nRow = (uint64_t(w) * DxgiBitsPerPixel(f) + 7) / 8;
        nRows = h;
    }
    if (pBytes) *pBytes = nRow * nRows;
    if (pRowBytes) *pRowBytes = nRow;
    if (pRows) *pRows = nRows;
}

int32_t CreateDdsTextureFromMemory(const void* pData, size_t nSize, void** ppView, uint32_t nMaxSize,
                                   uint32_t* pAlphaMode, SSceneTextureDesc* pDescOut)
{
    // Parses the headers into d, checks them, lets Fill lay out the levels and creates the
    // texture. The result is kHrOk or an error code, and *ppView stays null on every failure after
    // the argument test. On success the view belongs to the caller.
    if (!pData || !ppView)
        return kHrInvalidArg;
    *ppView = nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    // The four-byte signature and the 124-byte header make 128. The upper bound lets the sizes
    // below be narrowed to 32 bits.
    if (nSize < 128 || nSize > 0xFFFFFFFFu)
        return kHrFail;
    if (LoadU32(p) != 0x20534444 || LoadU32(p + 4) != 124 || LoadU32(p + 76) != 32)
        return kHrFail;
    SDdsPixelFormat pf;
    std::memcpy(&pf, p + 76, sizeof(pf));
    const uint32_t nHeaderFlags = LoadU32(p + 8);
    const uint32_t nCaps2 = LoadU32(p + 112);
    // This FourCC announces a further header of 20 bytes, so the texels start at 148 instead of
    // 128.
    const bool bDx10 = (pf.m_nFlags & 0x4) && pf.m_nFourCC == MakeFourCC('D', 'X', '1', '0');
    if (bDx10 && nSize < 148)
        return kHrFail;
    const size_t nOffset = bDx10 ? 148 : 128;
    SSceneTextureDesc d;
    d.m_nWidth = LoadU32(p + 16);
    d.m_nHeight = LoadU32(p + 12);
    d.m_nDepth = LoadU32(p + 24);
    // A stored level count of 0 means just the main image.
    d.m_nMipCount = LoadU32(p + 28) ? LoadU32(p + 28) : 1;
    if (d.m_nDepth == 0)
        d.m_nDepth = 1;
    uint32_t nAlphaMode = 0;
    if (bDx10)
    {
        d.m_nFormat = LoadU32(p + 128);
        const uint32_t nDimension = LoadU32(p + 132), nMisc = LoadU32(p + 136), nMisc2 = LoadU32(p + 144);
        d.m_nArraySize = LoadU32(p + 140);
        if (d.m_nArraySize == 0)
            return kHrInvalidData;
        if (DxgiBitsPerPixel(d.m_nFormat) == 0)
            return kHrNotSupported;
        // Accepts the modes 1 to 4: less one they are 0 to 3, with bit 4 clear. Zero wraps round
        // to all ones and 5 becomes 4, both with the bit set, so they give mode 0.
        nAlphaMode = ((nMisc2 - 1) & 4) == 0 ? (nMisc2 & 7) : 0;
        switch (nDimension)
        {
        case 2:
            // A one-dimensional texture has one row, so a header that declares another height
            // contradicts itself.
            if ((nHeaderFlags & 0x2) && d.m_nHeight != 1)
                return kHrInvalidData;
            d.m_nDimension = e_TextureDim1D;
            d.m_nHeight = d.m_nDepth = 1;
            break;
        case 3:
            d.m_nDimension = e_TextureDim2D;
            if (nMisc & 0x4)
            {
                d.m_bCube = true;
                // The file counts whole cubes and the description counts faces, so 2 cubes become
                // 12 slices. The test before it keeps the multiplication within 32 bits.
                if (d.m_nArraySize > 0xFFFFFFFFu / 6)
                    return kHrNotSupported;
                d.m_nArraySize *= 6;
            }
            // The header's depth is dropped for flat textures; left in, it would multiply the size
            // of each level in Fill.
            d.m_nDepth = 1;
            break;
        case 4:
            if (!(nHeaderFlags & 0x800000))
                return kHrInvalidData;
            if (d.m_nArraySize > 1)
                return kHrNotSupported;
            d.m_nDimension = e_TextureDim3D;
            break;
        default: return kHrNotSupported;
        }
    }
    else
    {
        d.m_nFormat = GetDxgiFormatFromDds(pf);
        if (d.m_nFormat == 0)
            return kHrNotSupported;
        if (pf.m_nFlags & 0x4)
            if (pf.m_nFourCC == MakeFourCC('D', 'X', 'T', '2') || pf.m_nFourCC == MakeFourCC('D', 'X', 'T', '4'))
                nAlphaMode = 2;
        if (nHeaderFlags & 0x800000)
            d.m_nDimension = e_TextureDim3D;
        else
        {
            d.m_nDimension = e_TextureDim2D;
            if (nCaps2 & 0x200)
            {
                // 0xFE00 is the cube bit 0x200 together with the six face bits. A cube lacking
                // faces is refused, since six slices are read from the file.
                if ((nCaps2 & 0xFE00) != 0xFE00)
                    return kHrNotSupported;
                d.m_nArraySize = 6;
                d.m_bCube = true;
            }
            d.m_nDepth = 1;
        }
    }
    // 15 levels are the full chain of the largest side allowed below: 16384 is 2 to the 14th, and
    // halving it down to 1 gives 15 sizes.
    if (d.m_nMipCount > 15)
        return kHrNotSupported;
    if (d.m_nDimension == e_TextureDim1D && (d.m_nArraySize > 2048 || d.m_nWidth > 16384))
        return kHrNotSupported;
    if (d.m_nDimension == e_TextureDim2D && (d.m_nArraySize > 2048 || d.m_nWidth > 16384 || d.m_nHeight > 16384))
        return kHrNotSupported;
    if (d.m_nDimension == e_TextureDim3D &&
        (d.m_nArraySize > 1 || d.m_nWidth > 2048 || d.m_nHeight > 2048 || d.m_nDepth > 2048))
        return kHrNotSupported;
    if (d.m_nWidth == 0 || d.m_nHeight == 0)
        return kHrInvalidData;
    // Written before the texels are checked, so it may be set even though the call then fails.
    if (pAlphaMode)
        *pAlphaMode = nAlphaMode;

    // The initial data of every slice and level, checked against the bytes after the headers.
    ISceneGpu* pGpu = GetSceneGpu();
    // Walks the file slice by slice, each slice with its whole chain of levels, and lists the
    // levels to use. With nMax set, larger levels are left out: a 4096 x 4096 file with 13 levels
    // under 2048 yields 12, starting at 2048 x 2048. The list points into the caller's data, which
    // must stay alive until CreateTexture returns.
    auto Fill = [&](uint32_t nMax, SSceneTextureDesc* pDesc, std::vector<SSceneSubresource>* pSubs) -> int32_t {
        const uint8_t* pCursor = p + nOffset;
        const uint8_t* pEnd = p + nSize;
        uint32_t nUsedLevels = 0, w0 = 0, h0 = 0, d0 = 0;
        pSubs->clear();
        for (uint32_t a = 0; a < d.m_nArraySize; ++a)
        {
            uint32_t w = d.m_nWidth, h = d.m_nHeight, z = d.m_nDepth, nLevels = 0;
            for (uint32_t l = 0; l < d.m_nMipCount; ++l)
            {
                uint64_t nBytes, nRow;
                GetDdsSurfaceInfo(w, h, d.m_nFormat, &nBytes, &nRow, nullptr);
                const uint64_t nTotal = nBytes * z;
                // Compared with what is left, not by moving the cursor first, so a huge level
                // cannot push the pointer past the end.
                if (nTotal > uint64_t(pEnd - pCursor))
                    return kHrEndOfData;
                // A file with one level is used whatever its size, as it has no smaller one to
                // fall back on.
                if (d.m_nMipCount == 1 || nMax == 0 || (w <= nMax && h <= nMax && z <= nMax))
                {
                    // The first level kept gives the texture its size. Slice 0 is enough, because
                    // every slice runs through the same sizes.
                    if (nLevels == 0 && a == 0)
                        w0 = w, h0 = h, d0 = z;
                    // The narrowing loses nothing: row and level are no larger than the bytes
                    // left, and the file was limited to 32 bits above.
                    pSubs->push_back({pCursor, uint32_t(nRow), uint32_t(nBytes)});
                    ++nLevels;
                }
                // Moves on for skipped levels too, otherwise the next level would be read from the
                // wrong place.
                pCursor += nTotal;
                // Each side halves on its own and stops at 1: 5 x 2 is followed by 2 x 1 and then
                // 1 x 1.
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                z = z > 1 ? z / 2 : 1;
            }
            if (a == 0)
                nUsedLevels = nLevels;
        }
        // Happens when nMax lies below even the smallest level stored.
        if (nUsedLevels == 0)
            return kHrFail;
        *pDesc = d;
        pDesc->m_nWidth = w0, pDesc->m_nHeight = h0, pDesc->m_nDepth = d0;
        pDesc->m_nMipCount = nUsedLevels;
        return kHrOk;
    };
    SSceneTextureDesc desc;
    std::vector<SSceneSubresource> aSubs;
    // A file with one level gets generated ones if the device can make them for its format;
    // volumes also need feature level 10.0. The size limit plays no part here, since a single
    // level is kept anyway.
    if (d.m_nMipCount == 1 && (pGpu->GetFormatSupport(d.m_nFormat) & 0x2000) &&
        (d.m_nDimension != e_TextureDim3D || pGpu->GetFeatureLevel() >= kFeatureLevel10_0))
    {
        if (int32_t hr = Fill(0, &desc, &aSubs))
            return hr;
        desc.m_bGenerateMips = true;
        desc.m_nMipCount = 0;
        *ppView = pGpu->CreateTexture(desc, aSubs.data());
    }
    else
    {
        if (int32_t hr = Fill(nMaxSize, &desc, &aSubs))
            return hr;
        *ppView = pGpu->CreateTexture(desc, aSubs.data());
        // Creation may have failed because the top level is too large for the device. When the
        // caller set no limit and there are smaller levels, a second try starts at the first level
        // within the feature level's limit: a flat texture 16384 wide at level 10.0 starts at
        // 8192.
        if (!*ppView && nMaxSize == 0 && d.m_nMipCount > 1)
        {
            const uint32_t fl = pGpu->GetFeatureLevel();
            const bool b3D = d.m_nDimension == e_TextureDim3D;
            const uint32_t nRetry = fl < kFeatureLevel9_3 ? (d.m_bCube ? 512 : b3D ? 256 : 2048)
                                    : fl < kFeatureLevel10_0 ? (b3D ? 256 : 4096)
                                                             : (b3D ? 2048 : 8192);
            if (int32_t hr = Fill(nRetry, &desc, &aSubs))
                return hr;
            *ppView = pGpu->CreateTexture(desc, aSubs.data());
        }
    }
    if (!*ppView)
        return kHrFail;
    // Describes the texture as created, so the size may be that of a lower level, and the level
    // count is 0 when mips are generated.
    if (pDescOut)
        *pDescOut = desc;
    return kHrOk;
}

int32_t CreateDdsTextureFromFile(const char* szPath, void** ppView, uint32_t nMaxSize, uint32_t* pAlphaMode,
                                 SSceneTextureDesc* pDesc)
{
    if (!szPath || !ppView || std::strlen(szPath) > 1023)
        return kHrInvalidArg;
    std::vector<uint8_t> a;
    if (!ReadWholeFile(szPath, &a))
        return int32_t(0x80070002); // file not found
    return CreateDdsTextureFromMemory(a.data(), a.size(), ppView, nMaxSize, pAlphaMode, pDesc);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] decoded images
// ---------------------------------------------------------------------------------------------------
uint32_t MaxImageSizeForFeatureLevel(uint32_t fl)
{
    // The limits match those the DDS retry uses for flat textures at the lower feature levels;
    // here a larger image is scaled down instead of losing levels.
    if (fl < kFeatureLevel9_3)
        return 2048;
    if (fl < kFeatureLevel10_0)
        return 4096;
    if (fl < kFeatureLevel11_0)
        return 8192;
    return 16384;
}

int32_t CreateImageTextureFromMemory(const void* pData, size_t nSize, void** ppView, uint32_t nMaxSize,
                                     uint32_t* pWidth, uint32_t* pHeight)
{
    if (!pData || !ppView)
        return kHrInvalidArg;
    *ppView = nullptr;
    if (nSize == 0)
        return kHrFail;
    if (nSize > 0xFFFFFFFFu)
        return kHrFileTooLarge;
    ISceneGpu* pGpu = GetSceneGpu();
    // A limit of 0 means whatever the device can hold, so an image from a file is scaled down
    // instead of refused by it.
    if (nMaxSize == 0)
        nMaxSize = MaxImageSizeForFeatureLevel(pGpu->GetFeatureLevel());
    SDecodedImage image;
    const char* szReason = nullptr;
    if (!DecodeImage(static_cast<const uint8_t*>(pData), nSize, &image, &szReason))
    {
        AssetLog(e_AssetLogProgram, "Image : %s\n", szReason ? szReason : "cannot be decoded");
        return kHrInvalidData;
    }
    uint32_t w, h;
    // Example: 16384 x 8192 under a limit of 4096 becomes 4096 x 2048.
    ScaledImageSize(image.m_nWidth, image.m_nHeight, nMaxSize, &w, &h);
    SDecodedImage scaled;
    // Points at whichever image is to be uploaded, which spares a copy when nothing is scaled.
    // Both images must live until CreateTexture returns.
    const SDecodedImage* pImage = &image;
    if (w != image.m_nWidth || h != image.m_nHeight)
    {
        ScaleImage(image, w, h, &scaled);
        pImage = &scaled;
    }
    SSceneTextureDesc desc;
    desc.m_nWidth = w;
    desc.m_nHeight = h;
    // The decoders write R first in memory, which is format 28, red in the mask 0xFF. The raw
    // texel paths use 87, where blue comes first.
    desc.m_nFormat = 28;
    desc.m_bGenerateMips = (pGpu->GetFormatSupport(28) & 0x2000) != 0;
    desc.m_nMipCount = desc.m_bGenerateMips ? 0 : 1;
    // No overflow in 32 bits: decoded sides are at most 16384, so the total is at most 1 << 30
    // bytes.
    const SSceneSubresource sub{pImage->m_aRgba.data(), w * 4, w * 4 * h};
    *ppView = pGpu->CreateTexture(desc, &sub);
    if (!*ppView)
        return kHrFail;
    // The size reported is the one after scaling, which Attach then records for the bitmap.
    if (pWidth)
        *pWidth = w;
    if (pHeight)
        *pHeight = h;
    return kHrOk;
}

int32_t CreateImageTextureFromFile(const char* szPath, void** ppView, uint32_t nMaxSize, uint32_t* pWidth, uint32_t* pHeight)
{
    if (!szPath || !ppView || std::strlen(szPath) > 1023)
        return kHrInvalidArg;
    std::vector<uint8_t> a;
    if (!ReadWholeFile(szPath, &a))
        return int32_t(0x80070002);
    return CreateImageTextureFromMemory(a.data(), a.size(), ppView, nMaxSize, pWidth, pHeight);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] TextureLoad and memory images
// ---------------------------------------------------------------------------------------------------
int32_t TextureLoad(int32_t nBitmap, const char* szPath)
{
    if (!szPath)
        return -1;
    char szBounded[512];
    // The path is cut to 511 characters, and the cut copy is what gets opened and reported.
    std::snprintf(szBounded, sizeof(szBounded), "%s", szPath);
    const char* pDot = std::strrchr(szBounded, '.');
    // Without a dot the whole name is compared as an extension, so a file called just "tga" goes
    // to the TGA loader.
    const char* szExt = pDot ? pDot + 1 : szBounded;
    if (strcasecmp(szExt, "tga") == 0)
    {
        const int32_t n = LoadTgaTexture(nBitmap, szBounded);
        // The TGA loader attaches the texture itself and returns the bitmap, so there is no view
        // to handle here. An image type it leaves alone counts as success and raises no error.
        if (n == -1)
            LoadError(szBounded);
        return n;
    }
    // Accepted without opening the file: the bitmap is returned as it was.
    if (strcasecmp(szExt, "gtx") == 0)
        return nBitmap;
    void* pView = nullptr;
    int32_t hr;
    uint32_t w = 0, h = 0;
    if (strcasecmp(szExt, "dds") == 0)
    {
        SSceneTextureDesc desc;
        hr = CreateDdsTextureFromFile(szBounded, &pView, 0, nullptr, &desc);
        w = desc.m_nWidth;
        h = desc.m_nHeight;
    }
    else if (strcasecmp(szExt, "bmp") == 0 || strcasecmp(szExt, "png") == 0 || strcasecmp(szExt, "jpg") == 0 ||
             strcasecmp(szExt, "jpeg") == 0)
        hr = CreateImageTextureFromFile(szBounded, &pView, 0, &w, &h);
    else
    {
        LoadError(szBounded);
        return -1;
    }
    if (hr < 0)
    {
        LoadError(szBounded);
        return -1;
    }
    // The bitmap owns the view from here on, or Attach has released it and returns -1.
    return Attach(nBitmap, pView, w, h);
}

int32_t TextureFromMemory(int32_t nBitmap, const void* pData, size_t nSize, int, const char* szName)
{
    if (!pData)
        return kHrInvalidArg;
    void* pView = nullptr;
    int32_t hr;
    uint32_t w = 0, h = 0;
    // The content decides, not the name: everything that does not start with these letters goes to
    // DecodeImage, which tells formats by their own leading bytes. Failures come back as negative
    // result codes, not as -1 with a message box as in TextureLoad.
    if (nSize >= 3 && std::memcmp(pData, "DDS", 3) == 0)
    {
        SSceneTextureDesc desc;
        hr = CreateDdsTextureFromMemory(pData, nSize, &pView, 0, nullptr, &desc);
        w = desc.m_nWidth;
        h = desc.m_nHeight;
    }
    else
        hr = CreateImageTextureFromMemory(pData, nSize, &pView, 0, &w, &h);
    if (hr < 0)
    {
        AssetLog(e_AssetLogProgram, "Texture %s : result %08X\n", szName ? szName : "", uint32_t(hr));
        return hr;
    }
    const int32_t n = Attach(nBitmap, pView, w, h);
    // Attach reports failure as -1; it is turned into a result code so that every negative value
    // returned here is of one kind.
    return n >= 0 ? n : kHrInvalidArg;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] resource-bank textures
// ---------------------------------------------------------------------------------------------------
bool TextureFromStream(TextureRef* pRef, TextureStreamRead pfnRead, void* pContext, uint32_t nWidth, uint32_t nHeight,
                       int32_t nFormat, const STextureDescriptor* pDescriptor, bool bOpaque)
{
    if (!pRef || !pfnRead)
        return false;
    // Reset before anything is read, so the handle is -1 on each failure from here on. The handle
    // tells whether the ref holds a texture, and TextureRefRelease goes by it.
    pRef->m_nWidth = nWidth;
    pRef->m_nHeight = nHeight;
    pRef->m_nHandle = -1;
    pRef->m_pView = nullptr;
    if (!pDescriptor)
        pDescriptor = GetColourTableEntry(0);
    // Both palette formats are stored alike, so one path serves them.
    if (nFormat == kTextureFormatPalette8Alt)
        nFormat = kTextureFormatPalette8;
    if (nFormat == kTextureFormatDds)
    {
        uint32_t nBytes = 0;
        // The count is tested before the buffer is made: 0 and anything above 256 << 20 =
        // 268435456 bytes are refused.
        if (!pfnRead(pContext, &nBytes, 4) || nBytes == 0 || nBytes > (256u << 20))
            return false;
        std::vector<uint8_t> a(nBytes);
        if (!pfnRead(pContext, a.data(), nBytes))
            return false;
        // The bitmap comes first because TextureFromMemory attaches the texture to it; each
        // failure after this has to release it.
        const int32_t nBitmap = BitmapCreate(nullptr);
        if (nBitmap < 0)
            return false;
        // A negative result is a failure: the bitmap goes and no handle is made.
        if (TextureFromMemory(nBitmap, a.data(), a.size(), 0, "resource") < 0)
        {
            BitmapRelease(nBitmap);
            return false;
        }
        pRef->m_pView = BitmapGetShaderView(nBitmap);
        pRef->m_nHandle = AllocTextureHandle(nBitmap);
        // Without a handle nothing would name the bitmap any more, so it is given back.
        if (pRef->m_nHandle < 0)
            BitmapRelease(nBitmap);
        return pRef->m_nHandle >= 0;
    }
    if (nFormat != kTextureFormatRaw32 && nFormat != kTextureFormatPalette8 && nFormat != kTextureFormatRgb24)
        return false;
    if (uint64_t(nWidth) * nHeight <= 1)
        return false; // nothing stored, nothing read
    // Comes before the buffers are allocated, and also keeps the 32-bit byte counts of the upload
    // in range: 1 << 28 texels are 1 << 30 bytes.
    if (uint64_t(nWidth) * nHeight > kMaxDecodedTexels)
        return false;
    uint32_t aPalette[256];
    // The palette is stored ahead of the indices and is read in full, 256 entries of 4 bytes. Any
    // index byte therefore has an entry.
    if (nFormat == kTextureFormatPalette8 && !pfnRead(pContext, aPalette, sizeof(aPalette)))
        return false;
    const size_t nTexels = size_t(nWidth) * nHeight;
    const size_t nStored = nFormat == kTextureFormatRaw32 ? 4 : nFormat == kTextureFormatRgb24 ? 3 : 1;
    std::vector<uint8_t> aRaw(nTexels * nStored);
    if (!pfnRead(pContext, aRaw.data(), aRaw.size()))
        return false;
    // The smaller levels stored after the first are read past: the texture has one level.
    if (pDescriptor->m_nFlags & kTextureDescriptorMips)
    {
        // Skipping these bytes leaves the stream where the next item begins, which matters to a
        // caller that reads on from it. The palette is not repeated for them.
        std::vector<uint8_t> aSkip(size_t(StoredMipTexels(nWidth, nHeight)) * nStored);
        if (!aSkip.empty() && !pfnRead(pContext, aSkip.data(), aSkip.size()))
            return false;
    }
    // The key concerns the 32-bit format alone, and only when bOpaque is off. Colours are compared
    // without their top byte, and the replacement has it cleared, so a replaced texel ends with
    // alpha 0: key FF00FF and replacement 000000 turn FFFF00FF into 00000000.
    const bool bColourKey = pDescriptor->m_nColourKeyMode == kColourKeyReplace;
    const uint32_t nKey = pDescriptor->m_nKey & 0x00FFFFFFu, nReplacement = pDescriptor->m_nReplacement & 0x00FFFFFFu;
    std::vector<uint32_t> aTexels(nTexels);
    for (size_t i = 0; i < nTexels; ++i)
    {
        if (nFormat == kTextureFormatRaw32)
        {
            std::memcpy(&aTexels[i], &aRaw[i * 4], 4);
            if (bOpaque)
                aTexels[i] |= 0xFF000000u;
            else if (bColourKey && (aTexels[i] & 0x00FFFFFFu) == nKey)
                aTexels[i] = nReplacement;
        }
        else if (nFormat == kTextureFormatRgb24)
            aTexels[i] = uint32_t(aRaw[i * 3]) | uint32_t(aRaw[i * 3 + 1]) << 8 | uint32_t(aRaw[i * 3 + 2]) << 16 | 0xFF000000u;
        else
            aTexels[i] = aPalette[aRaw[i]];
    }
    SSceneTextureDesc desc;
    desc.m_nWidth = nWidth;
    desc.m_nHeight = nHeight;
    // The lowest byte of each texel is blue in this format and the top one alpha, which is how the
    // loop above packs them.
    desc.m_nFormat = 87;
    const SSceneSubresource sub{aTexels.data(), nWidth * 4, uint32_t(nTexels * 4)};
    void* pView = GetSceneGpu()->CreateTexture(desc, &sub);
    if (!pView)
        return false;
    const int32_t nBitmap = BitmapCreate(nullptr);
    if (nBitmap < 0)
    {
        GetSceneGpu()->ReleaseTexture(pView); // no bitmap to take the view: it would be lost
        return false;
    }
    if (Attach(nBitmap, pView, nWidth, nHeight) < 0)
        return false; // Attach gave the view back
    pRef->m_pView = pView;
    pRef->m_nHandle = AllocTextureHandle(nBitmap);
    // As on the DDS path, a bitmap that got no handle is released at once.
    if (pRef->m_nHandle < 0)
        BitmapRelease(nBitmap);
    return pRef->m_nHandle >= 0;
}

void TextureRefRelease(TextureRef* pRef)
{
    if (!pRef || pRef->m_nHandle == -1)
        return;
    // A handle already given back (a level close releases its handles) names no bitmap any more: reading
    // it would make an entry naming bitmap 0 and release that bitmap, someone else's.
    if (IsTextureHandleUsed(pRef->m_nHandle))
    {
        // The bitmap goes first, because the handle's entry is the only place its number is kept
        // here.
        BitmapRelease(GetTextureHandleBitmap(pRef->m_nHandle));
        ReleaseTextureHandle(pRef->m_nHandle);
    }
    // Clearing the ref makes a second release do nothing, even if the slot has since been given to
    // another texture.
    pRef->m_nHandle = -1;
    pRef->m_pView = nullptr;
}
