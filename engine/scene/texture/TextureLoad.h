#pragma once
// Texture loading: image files and in-memory images become device textures (through SceneGpu.h) hung on
// bitmaps of the bitmap table. TGA by our own reader, DDS by the DDS reader (header, pixel format, DX10
// extension, the device's resource limits), BMP, PNG, JPEG and the other common formats by the image
// decoders (ImageDecode.h) with scaling to the device's size limit.
//
// Results are HRESULT values; every size, count and offset of a file is checked against its bytes before
// anything is copied. Textures are created on the thread that loads them.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/scene/assets/SceneGpu.h"

inline constexpr int32_t kHrOk = 0;
inline constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
inline constexpr int32_t kHrPointer = int32_t(0x80004003);
inline constexpr int32_t kHrFail = int32_t(0x80004005);
inline constexpr int32_t kHrInvalidData = int32_t(0x8007000D);
inline constexpr int32_t kHrNotSupported = int32_t(0x80070032);
inline constexpr int32_t kHrEndOfData = int32_t(0x80070026);
inline constexpr int32_t kHrOutOfMemory = int32_t(0x8007000E);
inline constexpr int32_t kHrFileTooLarge = int32_t(0x800700DF);
inline constexpr int32_t kHrUnexpected = int32_t(0x8000FFFF);

// By extension (compared without regard to case): tga, bmp, dds; gtx gives the bitmap without texture.
// The bitmap, or -1 ("Error Texture loading : %s").
int32_t TextureLoad(int32_t nBitmap, const char* szPath);
// DDS data ("DDS" first) or any decodable image: the bitmap, or the negative result code.
int32_t TextureFromMemory(int32_t nBitmap, const void* pData, size_t nSize, int nUnused, const char* szName);
int32_t LoadTgaTexture(int32_t nBitmap, const char* szPath);
int32_t LoadTgaFromMemory(int32_t nBitmap, const uint8_t* pData, size_t nSize, const char* szName);
// Rows stored bottom-up; kind 4: a float texture of width / 4 texels (format 2), else format 87.
int32_t CreateTextureFromPixels(int32_t nWidth, int32_t nHeight, int32_t nBitmap, const void* pPixels, size_t nBytes,
                                int32_t nKind, int32_t nBitsPerPixel);

// ---- DDS ----------------------------------------------------------------------------------------------------
struct SDdsPixelFormat
{
    uint32_t m_nSize, m_nFlags, m_nFourCC, m_nBitCount, m_nR, m_nG, m_nB, m_nA;
};
uint32_t GetDxgiFormatFromDds(const SDdsPixelFormat& pf);
uint32_t DxgiBitsPerPixel(uint32_t nFormat);
uint32_t MakeSrgbFormat(uint32_t nFormat);
// Bytes of a surface: total, per row, rows.
void GetDdsSurfaceInfo(uint32_t nWidth, uint32_t nHeight, uint32_t nFormat, uint64_t* pBytes, uint64_t* pRowBytes,
                       uint64_t* pRows);
// The view of a texture made from DDS data; pDesc (optional) receives its description.
int32_t CreateDdsTextureFromMemory(const void* pData, size_t nSize, void** ppView, uint32_t nMaxSize,
                                   uint32_t* pAlphaMode, SSceneTextureDesc* pDesc = nullptr);
int32_t CreateDdsTextureFromFile(const char* szPath, void** ppView, uint32_t nMaxSize, uint32_t* pAlphaMode,
                                 SSceneTextureDesc* pDesc = nullptr);

// ---- Decoded images --------------------------------------------------------------------------------------------
// nMaxSize 0: the feature level's limit (9.1/9.2: 2048, 9.3: 4096, 10.x: 8192, else 16384).
int32_t CreateImageTextureFromMemory(const void* pData, size_t nSize, void** ppView, uint32_t nMaxSize,
                                     uint32_t* pWidth = nullptr, uint32_t* pHeight = nullptr);
int32_t CreateImageTextureFromFile(const char* szPath, void** ppView, uint32_t nMaxSize, uint32_t* pWidth = nullptr,
                                   uint32_t* pHeight = nullptr);
uint32_t MaxImageSizeForFeatureLevel(uint32_t nFeatureLevel);

// ---- Resource-bank textures ------------------------------------------------------------------------------------
struct TextureRef
{
    void* m_pView = nullptr;
    uint32_t m_nWidth = 0, m_nHeight = 0;
    int32_t m_nHandle = -1; // texture handle, -1 none
};
// Format 6: a 32-bit byte count and that many bytes of an image; 4: 32-bit texels; 13: 3-byte texels;
// 5 (and 9): 1024-byte palette then 8-bit indices. A B8G8R8A8 texture of one level: with the descriptor's
// mip flag the stored smaller levels are read past; format 4 texels are made opaque when bOpaque is set,
// else with colour-key mode 3 texels of the key colour become the replacement colour, alpha 0. The
// descriptor is a colour-table entry of the banks (null: entry 0). pRead reads exactly n bytes (false when
// they are not there).
using TextureStreamRead = bool (*)(void* pContext, void* pOut, size_t n);
bool TextureFromStream(TextureRef* pRef, TextureStreamRead pfnRead, void* pContext, uint32_t nWidth, uint32_t nHeight,
                       int32_t nFormat, const STextureDescriptor* pDescriptor, bool bOpaque);
void TextureRefRelease(TextureRef* pRef);
