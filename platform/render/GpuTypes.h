// Values and descriptions of the render device.
//
// The numeric values of every enumeration, flag and result code are the ones the renderer is written
// against (formats, usages, bind flags, topologies, driver types, feature levels, query kinds), so the
// engine code passes its numbers straight through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gpu
{

// Result codes: 0 success, 1 "not ready" (query data), negative values are failures.
using HResult = int32_t;
// Failure shows in the sign alone, so test for a value below 0. Comparing with e_Ok would also
// count e_False as a failure.
constexpr HResult e_Ok = 0;
constexpr HResult e_False = 1;
// The cast turns a code with its top bit set into a negative number: 0x80004005 becomes
// -2147467259.
constexpr HResult e_Fail = static_cast<int32_t>(0x80004005u);
constexpr HResult e_InvalidArg = static_cast<int32_t>(0x80070057u);
constexpr HResult e_OutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr HResult e_Unsupported = static_cast<int32_t>(0x887A0004u);

// The values have gaps, so they do not suit a dense array index. A format added here also needs a
// case in FormatBytes or FormatBlockBytes; without one both return 0 and IsSampleableFormat
// refuses it.
enum EFormat : uint32_t
{
    e_FormatUnknown = 0,
    e_FormatR32G32B32A32Float = 2,
    e_FormatR32G32B32Float = 6,
    e_FormatR16G16B16A16Float = 10,
    e_FormatR16G16B16A16Unorm = 11,
    e_FormatR16G16B16A16Snorm = 13,
    e_FormatR16G16B16A16Sint = 14,
    e_FormatR32G32Float = 16,
    e_FormatR8G8B8A8Typeless = 27,
    e_FormatR8G8B8A8Unorm = 28,
    e_FormatR8G8B8A8Uint = 30,
    e_FormatR16G16Float = 34,
    e_FormatR16G16Unorm = 35,
    e_FormatR16G16Snorm = 37,
    e_FormatR16G16Sint = 38,
    e_FormatR32Typeless = 39,
    e_FormatD32Float = 40,
    e_FormatR32Float = 41,
    e_FormatR24G8Typeless = 44,
    e_FormatD24UnormS8Uint = 45,
    e_FormatR24UnormX8Typeless = 46,
    e_FormatX24TypelessG8Uint = 47,
    e_FormatR8G8Unorm = 49,
    e_FormatR16Float = 54,
    e_FormatR16Uint = 57,
    e_FormatR8Unorm = 61,
    e_FormatR8G8B8G8Unorm = 68,
    // Block-compressed: 4 x 4 texels in 8 bytes (BC1, BC4) or 16 bytes (BC2, BC3, BC5).
    e_FormatBC1Unorm = 71,
    e_FormatBC2Unorm = 74,
    e_FormatBC3Unorm = 77,
    e_FormatBC4Unorm = 80,
    e_FormatBC4Snorm = 81,
    e_FormatBC5Unorm = 83,
    e_FormatBC5Snorm = 84,
    e_FormatB8G8R8A8Unorm = 87,
};
// Bytes per texel, 0 for a format the device does not know or a block-compressed one.
uint32_t FormatBytes(uint32_t format);
// Bytes per 4 x 4 block of a block-compressed format, 0 for any other.
uint32_t FormatBlockBytes(uint32_t format);

enum EUsage : uint32_t { e_UsageDefault = 0, e_UsageImmutable = 1, e_UsageDynamic = 2, e_UsageStaging = 3 };

// Each value is a separate bit, so uses combine with OR: a texture both drawn to and sampled has
// 0x20 | 0x8 = 0x28.
enum EBind : uint32_t
{
    e_BindVertexBuffer = 0x1,
    e_BindIndexBuffer = 0x2,
    e_BindConstantBuffer = 0x4,
    e_BindShaderResource = 0x8,
    e_BindRenderTarget = 0x20,
    e_BindDepthStencil = 0x40,
};

enum ECpuAccess : uint32_t { e_CpuAccessWrite = 0x10000, e_CpuAccessRead = 0x20000 };
enum EMisc : uint32_t { e_MiscTextureCube = 0x4 };

// Only the first three values act as bits (1 | 2 = 3). The last two are modes of their own and
// must be compared whole, since 5 & 1 would look like a read.
enum EMap : uint32_t
{
    e_MapRead = 1,
    e_MapWrite = 2,
    e_MapReadWrite = 3,
    e_MapWriteDiscard = 4,
    e_MapWriteNoOverwrite = 5,
};

enum ETopology : uint32_t
{
    e_TopologyUndefined = 0,
    e_TopologyPointList = 1,
    e_TopologyLineList = 2,
    e_TopologyLineStrip = 3,
    e_TopologyTriangleList = 4,
    e_TopologyTriangleStrip = 5,
    e_TopologyPatchList3 = 35,
};

enum EDriverType : uint32_t
{
    e_DriverUnknown = 0,
    e_DriverHardware = 1,
    e_DriverReference = 2,
    e_DriverNull = 3,
    e_DriverSoftware = 4,
    e_DriverWarp = 5,
};

// The major version sits above the minor one in the number, so levels can be ordered with a plain
// integer comparison: 0xa100 is below 0xb000.
enum EFeatureLevel : uint32_t
{
    e_FeatureLevel10_0 = 0xa000,
    e_FeatureLevel10_1 = 0xa100,
    e_FeatureLevel11_0 = 0xb000,
};

enum EQuery : uint32_t
{
    e_QueryEvent = 0,
    e_QueryOcclusion = 1,
    e_QueryTimestamp = 2,
    e_QueryTimestampDisjoint = 3,
    e_QueryPipelineStatistics = 4,
};
constexpr uint32_t e_GetDataDoNotFlush = 0x1;

// Values run from 1 to 8 and 0 is no valid comparison. Less one, each is a mask of accepted
// outcomes, with 1 for less, 2 for equal and 4 for greater: e_CmpLessEqual is 4, and 4 - 1 = 3 =
// less | equal. Reordering the names would break both the numbers and this pattern.
enum EComparison : uint32_t
{
    e_CmpNever = 1, e_CmpLess, e_CmpEqual, e_CmpLessEqual, e_CmpGreater, e_CmpNotEqual, e_CmpGreaterEqual, e_CmpAlways
};
// Numbered 1 to 8 by position, so a new name may only go at the end. The saturating steps (4 and
// 5) are distinct from the plain ones (7 and 8).
enum EStencilOp : uint32_t
{
    e_StencilKeep = 1, e_StencilZero, e_StencilReplace, e_StencilIncrSat, e_StencilDecrSat, e_StencilInvert,
    e_StencilIncr, e_StencilDecr
};
// The unnumbered names count up from 1 to 11; the two constant-factor entries carry explicit
// values because 12 and 13 are skipped.
enum EBlend : uint32_t
{
    e_BlendZero = 1, e_BlendOne, e_BlendSrcColor, e_BlendInvSrcColor, e_BlendSrcAlpha, e_BlendInvSrcAlpha,
    e_BlendDestAlpha, e_BlendInvDestAlpha, e_BlendDestColor, e_BlendInvDestColor, e_BlendSrcAlphaSat,
    e_BlendFactor = 14, e_BlendInvFactor = 15
};
enum EBlendOp : uint32_t { e_BlendOpAdd = 1, e_BlendOpSubtract, e_BlendOpRevSubtract, e_BlendOpMin, e_BlendOpMax };
// Starts at 2, so a zeroed field is not a valid fill mode.
enum EFill : uint32_t { e_FillWireframe = 2, e_FillSolid = 3 };
enum ECull : uint32_t { e_CullNone = 1, e_CullFront = 2, e_CullBack = 3 };
enum EAddress : uint32_t { e_AddressWrap = 1, e_AddressMirror, e_AddressClamp, e_AddressBorder, e_AddressMirrorOnce };
// The anisotropic value contains every bit of the linear one (0x55 & 0x15 = 0x15), so compare the
// whole value rather than testing bits.
enum EFilter : uint32_t { e_FilterMinMagMipPoint = 0, e_FilterMinMagMipLinear = 0x15, e_FilterAnisotropic = 0x55 };
// Held in a byte to match m_nWriteMask; e_WriteAll is the OR of the four channel bits.
enum EColorWrite : uint8_t { e_WriteRed = 1, e_WriteGreen = 2, e_WriteBlue = 4, e_WriteAlpha = 8, e_WriteAll = 15 };
// The two are bits, so clearing both depth and stencil is 3.
enum EClear : uint32_t { e_ClearDepth = 1, e_ClearStencil = 2 };
enum EInputClass : uint32_t { e_PerVertex = 0, e_PerInstance = 1 };
enum ESrvDimension : uint32_t { e_SrvTexture2D = 4, e_SrvTextureCube = 9 };
enum EDsvFlags : uint32_t { e_DsvReadOnlyDepth = 1, e_DsvReadOnlyStencil = 2 };
// All bits set serves as the marker because 0 is a real offset, that of the first element.
constexpr uint32_t e_AppendAligned = 0xFFFFFFFFu;
constexpr uint32_t kInputSlots = 32; // vertex-buffer input slots

// The usage and flag fields are plain integers because OR-ing enumerators yields an integer. The
// width starts at 0 and has to be filled in.
struct SBufferDesc
{
    uint32_t m_nByteWidth = 0;
    uint32_t m_nUsage = e_UsageDefault;
    uint32_t m_nBindFlags = 0;
    uint32_t m_nCpuAccess = 0;
    uint32_t m_nMiscFlags = 0;
    uint32_t m_nStride = 0;
};

// The defaults describe one mip, one slice and one sample; size and format have no usable default
// and must be set.
struct STexture2DDesc
{
    uint32_t m_nWidth = 0, m_nHeight = 0; // texels, 1..16384
    // A full chain halves the larger side down to 1: 1024 x 512 has 11 levels.
    uint32_t m_nMipLevels = 1;            // 0 = full chain
    uint32_t m_nArraySize = 1;
    uint32_t m_nFormat = e_FormatUnknown;
    uint32_t m_nSampleCount = 1, m_nSampleQuality = 0;
    uint32_t m_nUsage = e_UsageDefault;
    uint32_t m_nBindFlags = 0;
    uint32_t m_nCpuAccess = 0;
    uint32_t m_nMiscFlags = 0;
};

// Borrows the caller's memory through a const pointer and carries no byte count, so the pitches
// and the texture's own size must describe it correctly.
struct SSubresourceData
{
    const void* m_pData = nullptr;
    uint32_t m_nRowPitch = 0;
    uint32_t m_nSlicePitch = 0;
};

// Unlike SSubresourceData, the pointer is writable. Step from row to row by the row pitch, not by
// width times texel size.
struct SMapped
{
    void* m_pData = nullptr;
    uint32_t m_nRowPitch = 0;
    uint32_t m_nDepthPitch = 0;
};

// View descriptions: format 0 takes the resource's format; dimension 0 takes the 2D form.
struct SSrvDesc
{
    uint32_t m_nFormat = e_FormatUnknown;
    uint32_t m_nDimension = e_SrvTexture2D;
    // By default a view shows the top mip alone, so a view of a whole chain must raise the level
    // count.
    uint32_t m_nMostDetailedMip = 0, m_nMipLevels = 1;
};
struct SRtvDesc
{
    uint32_t m_nFormat = e_FormatUnknown;
};
struct SDsvDesc
{
    uint32_t m_nFormat = e_FormatUnknown;
    uint32_t m_nFlags = 0; // EDsvFlags
};

// The semantic name is a bare pointer that the struct neither copies nor frees, so the string must
// outlive the description.
struct SInputElementDesc
{
    const char* m_sSemantic = nullptr;
    uint32_t m_nSemanticIndex = 0;
    uint32_t m_nFormat = e_FormatUnknown;
    uint32_t m_nInputSlot = 0;           // 0..31
    uint32_t m_nAlignedByteOffset = 0;   // or e_AppendAligned
    uint32_t m_nClass = e_PerVertex;
    uint32_t m_nStepRate = 0;
};

struct SRenderTargetBlendDesc
{
    bool m_bEnable = false;
    // These factors compute source * 1 + destination * 0, so switching blending on without
    // changing them still writes the plain source colour.
    uint32_t m_nSrc = e_BlendOne, m_nDest = e_BlendZero, m_nOp = e_BlendOpAdd;
    uint32_t m_nSrcAlpha = e_BlendOne, m_nDestAlpha = e_BlendZero, m_nOpAlpha = e_BlendOpAdd;
    uint8_t m_nWriteMask = e_WriteAll;
};
struct SBlendDesc
{
    bool m_bAlphaToCoverage = false;
    bool m_bIndependentBlend = false;
    SRenderTargetBlendDesc m_aTargets[8];
};

// The defaults pass always and keep the stored value in all three outcomes, so an untouched face
// neither rejects pixels nor changes the stencil.
struct SStencilOpDesc
{
    uint32_t m_nFailOp = e_StencilKeep, m_nDepthFailOp = e_StencilKeep, m_nPassOp = e_StencilKeep;
    uint32_t m_nFunc = e_CmpAlways;
};
// A default object tests depth with less, writes it, and leaves stencil off. Front and back faces
// have separate operations, so set both when both are drawn.
struct SDepthStencilDesc
{
    bool m_bDepthEnable = true;
    uint32_t m_nDepthWriteMask = 1; // 0 none, 1 all
    uint32_t m_nDepthFunc = e_CmpLess;
    bool m_bStencilEnable = false;
    uint8_t m_nStencilReadMask = 0xFF, m_nStencilWriteMask = 0xFF;
    SStencilOpDesc m_Front, m_Back;
};

// By default triangles are filled, back faces are culled and clockwise winding counts as front;
// flipping the winding flag therefore swaps which side is culled.
struct SRasterizerDesc
{
    uint32_t m_nFill = e_FillSolid;
    uint32_t m_nCull = e_CullBack;
    bool m_bFrontCounterClockwise = false;
    int32_t m_nDepthBias = 0;
    float m_fDepthBiasClamp = 0.0f, m_fSlopeScaledDepthBias = 0.0f;
    bool m_bDepthClip = true, m_bScissor = false, m_bMultisample = false, m_bAntialiasedLine = false;
};

struct SSamplerDesc
{
    uint32_t m_nFilter = e_FilterMinMagMipLinear;
    uint32_t m_nAddressU = e_AddressClamp, m_nAddressV = e_AddressClamp, m_nAddressW = e_AddressClamp;
    float m_fMipLodBias = 0.0f;
    uint32_t m_nMaxAnisotropy = 1; // 1..16
    uint32_t m_nComparison = e_CmpNever;
    float m_aBorder[4] = {0, 0, 0, 0};
    // The upper limit is the largest finite float, so by default no mip is cut off at the small
    // end.
    float m_fMinLod = 0.0f, m_fMaxLod = 3.402823466e+38f;
};

struct SQueryDesc
{
    uint32_t m_nQuery = e_QueryEvent;
    uint32_t m_nMiscFlags = 0;
};
// Has no default values, unlike the descriptions above, so a local object holds indeterminate data
// until it is filled. The flag is a 32-bit integer, not a bool, and changing its type would alter
// the layout.
struct SQueryDataDisjoint
{
    uint64_t m_nFrequency;
    int32_t m_bDisjoint;
};
// Eleven 64-bit counters, 88 bytes without padding, and no default values. Their order is the
// memory layout, so any code that copies the struct as raw bytes depends on it.
struct SQueryDataPipelineStatistics
{
    uint64_t m_nIAVertices, m_nIAPrimitives, m_nVSInvocations, m_nGSInvocations, m_nGSPrimitives;
    uint64_t m_nCInvocations, m_nCPrimitives, m_nPSInvocations, m_nHSInvocations, m_nDSInvocations,
        m_nCSInvocations;
};

// The depth range defaults to the full 0 to 1, but width and height start at 0, so a default
// viewport covers no area.
struct SViewport
{
    float m_fX = 0, m_fY = 0, m_fWidth = 0, m_fHeight = 0, m_fMinDepth = 0, m_fMaxDepth = 1;
};

struct SSwapChainDesc
{
    uint32_t m_nWidth = 0, m_nHeight = 0;
    // The rate is a fraction so that non-integer rates stay exact: 60000 / 1001 is about 59.94.
    // The denominator must not be 0.
    uint32_t m_nRefreshNumerator = 60, m_nRefreshDenominator = 1;
    uint32_t m_nFormat = e_FormatR8G8B8A8Unorm;
    uint32_t m_nSampleCount = 1, m_nSampleQuality = 0;
    uint32_t m_nBufferUsage = 0x20; // render-target output
    uint32_t m_nBufferCount = 1;
    void* m_pWindow = nullptr;      // the native (SDL) window each frame is shown in; null: frames kept only
    bool m_bWindowed = true;
    uint32_t m_nSwapEffect = 0;     // discard
    uint32_t m_nFlags = 2;          // allow mode switch
};

} // namespace Gpu
