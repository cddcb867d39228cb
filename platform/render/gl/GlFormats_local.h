// How the device's formats and state values are spelt in OpenGL.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

namespace Gpu
{

// A texture format as OpenGL storage and as the texel layout of uploads and read-backs.
struct SGlTextureFormat
{
    GLenum m_nInternal = 0; // 0: OpenGL cannot make the format
    GLenum m_nFormat = 0, m_nType = 0;
    bool m_bDepth = false, m_bStencil = false;
    bool m_bCompressed = false; // uploaded and read back as blocks (m_nFormat and m_nType unused)
};
// The storage of a texture of the format; bDepthTarget picks depth storage for a typeless 32-bit format.
SGlTextureFormat GlTextureFormat(uint32_t format, bool bDepthTarget);

// A vertex element format as an attribute: component count, type and normalisation; false when unknown.
bool GlVertexFormat(uint32_t format, GLint* pSize, GLenum* pType, GLboolean* pNormalised);

GLenum GlComparison(uint32_t cmp);
GLenum GlStencilOp(uint32_t op);
GLenum GlBlendFactor(uint32_t factor);
GLenum GlBlendOp(uint32_t op);
GLenum GlAddress(uint32_t mode);
GLenum GlTopology(uint32_t topology); // 0 for a topology OpenGL is not given

// D24S8 texels: the device keeps the depth in the low 24 bits and the stencil in the high 8; OpenGL the
// other way round.
inline uint32_t DepthStencilToGl(uint32_t v) { return (v << 8) | (v >> 24); }
inline uint32_t DepthStencilFromGl(uint32_t v) { return (v >> 8) | (v << 24); }

} // namespace Gpu
