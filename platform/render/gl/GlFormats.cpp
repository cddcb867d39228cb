// Formats and state values of the device in OpenGL.
#include "platform/render/gl/GlFormats_local.h"

#include "platform/render/GpuTypes.h"

namespace Gpu
{

// Turns the device's format and state numbers into OpenGL enums through switches and one small
// table. No function here calls OpenGL or keeps state, so they need no context and no order of
// calls. Values without a match are handled in two ways: a texture format comes back with
// m_nInternal 0 and a vertex format returns false, both for the caller to test, while the state
// functions fall back to an ordinary setting such as GL_ALWAYS or GL_KEEP. A texture entry lists
// storage, upload layout and type, then the depth, stencil and compressed flags in that order.
SGlTextureFormat GlTextureFormat(uint32_t format, bool bDepthTarget)
{
    switch (format)
    {
    case e_FormatR32G32B32A32Float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case e_FormatR32G32B32Float: return {GL_RGB32F, GL_RGB, GL_FLOAT};
    case e_FormatR16G16B16A16Float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case e_FormatR16G16B16A16Unorm: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
    case e_FormatR16G16B16A16Snorm: return {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT};
    // Integer storage needs an _INTEGER layout: OpenGL rejects a transfer between GL_RGBA and an
    // integer texture.
    case e_FormatR16G16B16A16Sint: return {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT};
    case e_FormatR32G32Float: return {GL_RG32F, GL_RG, GL_FLOAT};
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case e_FormatR8G8B8A8Uint: return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
    case e_FormatR16G16Float: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case e_FormatR16G16Unorm: return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
    case e_FormatR16G16Snorm: return {GL_RG16_SNORM, GL_RG, GL_SHORT};
    case e_FormatR16G16Sint: return {GL_RG16I, GL_RG_INTEGER, GL_SHORT};
    case e_FormatR32Typeless:
        // Depth and colour storage cannot be exchanged later, and only a depth format can be
        // attached as a depth buffer, so the intended use has to be known when the texture is
        // made.
        if (bDepthTarget)
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, true, false};
        return {GL_R32F, GL_RED, GL_FLOAT};
    case e_FormatD32Float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, true, false};
    case e_FormatR32Float: return {GL_R32F, GL_RED, GL_FLOAT};
    case e_FormatR24G8Typeless:
    case e_FormatD24UnormS8Uint:
    case e_FormatR24UnormX8Typeless:
    case e_FormatX24TypelessG8Uint:
        // All four names share one packed storage, whatever bDepthTarget says. Its texels hold
        // depth above stencil, the order DepthStencilToGl produces: 0x12ABCDEF (stencil 0x12,
        // depth 0xABCDEF) becomes 0xABCDEF12.
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true, true};
    case e_FormatR8G8Unorm: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case e_FormatR16Float: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case e_FormatR8Unorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    // The storage is plain RGBA8; only the transfer layout says blue comes first, so OpenGL swaps
    // red and blue on upload and read-back.
    case e_FormatB8G8R8A8Unorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    // The RGBA form of DXT1 keeps the one-bit alpha of BC1 blocks; the RGB form would make those
    // texels opaque.
    case e_FormatBC1Unorm: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false, false, true};
    case e_FormatBC2Unorm: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false, false, true};
    case e_FormatBC3Unorm: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false, false, true};
    case e_FormatBC4Unorm: return {GL_COMPRESSED_RED_RGTC1, 0, 0, false, false, true};
    case e_FormatBC4Snorm: return {GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0, false, false, true};
    case e_FormatBC5Unorm: return {GL_COMPRESSED_RG_RGTC2, 0, 0, false, false, true};
    case e_FormatBC5Snorm: return {GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0, false, false, true};
    default: return {}; // R8G8_B8G8 (two texels in four bytes) has no OpenGL storage
    }
}

// Searches the table in order and writes the three outputs only on a match; after false they hold
// whatever the caller put there.
bool GlVertexFormat(uint32_t format, GLint* pSize, GLenum* pType, GLboolean* pNormalised)
{
    struct SEntry
    {
        uint32_t m_nFormat;
        GLint m_nSize;
        GLenum m_nType;
        // GL_TRUE scales integers to 0..1, or -1..1 when signed: an unsigned byte of 255 reads as
        // 1.0. With GL_FALSE it keeps the value 255.
        GLboolean m_bNormalised;
    };
    static const SEntry kTable[] = {
        {e_FormatR32G32B32A32Float, 4, GL_FLOAT, GL_FALSE}, {e_FormatR32G32B32Float, 3, GL_FLOAT, GL_FALSE},
        {e_FormatR32G32Float, 2, GL_FLOAT, GL_FALSE},       {e_FormatR32Float, 1, GL_FLOAT, GL_FALSE},
        {e_FormatR8G8B8A8Unorm, 4, GL_UNSIGNED_BYTE, GL_TRUE}, {e_FormatR8G8B8A8Uint, 4, GL_UNSIGNED_BYTE, GL_FALSE},
        {e_FormatR16G16Sint, 2, GL_SHORT, GL_FALSE},        {e_FormatR16G16B16A16Sint, 4, GL_SHORT, GL_FALSE},
        {e_FormatR16G16Snorm, 2, GL_SHORT, GL_TRUE},        {e_FormatR16G16B16A16Snorm, 4, GL_SHORT, GL_TRUE},
        {e_FormatR16G16Unorm, 2, GL_UNSIGNED_SHORT, GL_TRUE}, {e_FormatR16G16B16A16Unorm, 4, GL_UNSIGNED_SHORT, GL_TRUE},
    };
    for (const SEntry& e : kTable)
        if (e.m_nFormat == format)
        {
            *pSize = e.m_nSize;
            *pType = e.m_nType;
            *pNormalised = e.m_bNormalised;
            return true;
        }
    return false;
}

// Any value not listed makes the test pass, so an unset comparison hides nothing.
GLenum GlComparison(uint32_t cmp)
{
    switch (cmp)
    {
    case e_CmpNever: return GL_NEVER;
    case e_CmpLess: return GL_LESS;
    case e_CmpEqual: return GL_EQUAL;
    case e_CmpLessEqual: return GL_LEQUAL;
    case e_CmpGreater: return GL_GREATER;
    case e_CmpNotEqual: return GL_NOTEQUAL;
    case e_CmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over: OpenGL's plain GL_INCR and GL_DECR are the saturating ones. At 255 in an
// 8-bit stencil, GL_INCR stays at 255 and GL_INCR_WRAP goes to 0.
GLenum GlStencilOp(uint32_t op)
{
    switch (op)
    {
    case e_StencilZero: return GL_ZERO;
    case e_StencilReplace: return GL_REPLACE;
    case e_StencilIncrSat: return GL_INCR;
    case e_StencilDecrSat: return GL_DECR;
    case e_StencilInvert: return GL_INVERT;
    case e_StencilIncr: return GL_INCR_WRAP;
    case e_StencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum GlBlendFactor(uint32_t f)
{
    switch (f)
    {
    case e_BlendZero: return GL_ZERO;
    case e_BlendOne: return GL_ONE;
    case e_BlendSrcColor: return GL_SRC_COLOR;
    case e_BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case e_BlendSrcAlpha: return GL_SRC_ALPHA;
    case e_BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case e_BlendDestAlpha: return GL_DST_ALPHA;
    case e_BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case e_BlendDestColor: return GL_DST_COLOR;
    case e_BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    // For colour this is the smaller of source alpha and one minus destination alpha: 0.75 drawn
    // over 0.6 gives 0.4. For alpha the factor is 1.
    case e_BlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // The constant is context state set with glBlendColor, so the blend factor's value has to be
    // set separately.
    case e_BlendFactor: return GL_CONSTANT_COLOR;
    case e_BlendInvFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
    }
}

// Subtract is source minus destination, and the reverse form is destination minus source. GL_MIN
// and GL_MAX ignore the blend factors.
GLenum GlBlendOp(uint32_t op)
{
    switch (op)
    {
    case e_BlendOpSubtract: return GL_FUNC_SUBTRACT;
    case e_BlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case e_BlendOpMin: return GL_MIN;
    case e_BlendOpMax: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum GlAddress(uint32_t mode)
{
    switch (mode)
    {
    case e_AddressWrap: return GL_REPEAT;
    case e_AddressMirror: return GL_MIRRORED_REPEAT;
    case e_AddressBorder: return GL_CLAMP_TO_BORDER;
    // Mirrors once about zero and then clamps: -0.25 reads the texel at 0.25, while -3 reads the
    // far edge.
    case e_AddressMirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_CLAMP_TO_EDGE;
    }
}

GLenum GlTopology(uint32_t topology)
{
    switch (topology)
    {
    case e_TopologyPointList: return GL_POINTS;
    case e_TopologyLineList: return GL_LINES;
    case e_TopologyLineStrip: return GL_LINE_STRIP;
    case e_TopologyTriangleList: return GL_TRIANGLES;
    case e_TopologyTriangleStrip: return GL_TRIANGLE_STRIP;
    default: return 0;
    }
}

} // namespace Gpu
