// The OpenGL drawing backend of a device.
//
// [SECTION] backend class
// [SECTION] objects made on the context thread (buffers, textures, samplers, shaders, programs, targets)
// [SECTION] resource writes, copies and read-backs
// [SECTION] clears and draws
// [SECTION] creation
//
// OpenGL is set up so that the renderer's conventions hold unchanged: the clip origin is the upper left
// with depth 0..1, so texel row 0 of every texture and target is the top row, as the memory device keeps
// it, and texture coordinates need no flip.
#include "platform/render/gl/GlBackend.h"

#include "platform/render/GpuFormats_local.h"
#include "platform/render/MemoryDevice_local.h"
#include "platform/render/gl/GlByteBlocks_local.h"
#include "platform/render/gl/GlFormats_local.h"
#include "platform/render/gl/GlStreamBuffers_local.h"
#include "platform/render/gl/GlThread_local.h"
#include "platform/render/gl/GlWindowContext_local.h"

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace Gpu
{
namespace
{

// Kinds of SBackendNames made by this backend.
enum EGlKind : uint32_t
{
    e_GlBuffer = 1,
    e_GlTexture,       // names: texture, target
    e_GlTextureFailed, // the format has no OpenGL storage; logged once
    e_GlShader,
    e_GlShaderFailed,  // no GLSL source, or it does not compile; logged once
    e_GlSampler,       // names: sampler as described, its twin without anisotropy (0 when it has none)
    e_GlStream,        // names: the buffer's id among the streamed buffers
};

// Where a draw reads a buffer: its OpenGL buffer and the offset of its bytes there.
struct SGlBufferAt
{
    GLuint m_nName = 0;
    GLintptr m_nOffset = 0;
};

// Buffers whose bytes are written again while queued draws may read the old ones: their copies turn in a
// row (CGlStreamBuffers). Others (immutable buffers, buffers OpenGL writes) keep storage of their own.
bool IsStreamedBuffer(const SBufferDesc& d)
{
    constexpr uint32_t kStreamedBinds = e_BindVertexBuffer | e_BindIndexBuffer | e_BindConstantBuffer;
    return d.m_nUsage == e_UsageDynamic || (d.m_nUsage == e_UsageDefault && (d.m_nBindFlags & ~kStreamedBinds) == 0);
}

constexpr uint32_t kMaxAttributes = 16;
// Render target names 0-7, the depth texture, 1 when the depth texture has stencil.
using FramebufferKey = std::array<GLuint, 10>;

void GLAPIENTRY OnGlDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* sMessage,
                                 const void* pUser)
{
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    auto* core = static_cast<CDeviceCore*>(const_cast<void*>(pUser));
    // Kept as warnings, so that one repeated every frame is kept once.
    core->Message(e_MessageWarning, "OpenGL %s: %s", type == GL_DEBUG_TYPE_ERROR ? "error" : "report", sMessage);
}

// Mesa's rasterisers that draw on the processor, by the names their renderer strings carry.
bool IsSoftwareRasteriser(const std::string& sRenderer)
{
    for (const char* sName : {"llvmpipe", "softpipe", "swrast"})
        if (sRenderer.find(sName) != std::string::npos)
            return true;
    return false;
}

void SetSamplerParameters(GLuint sampler, const SSamplerDesc& d, bool bAnisotropy)
{
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GlAddress(d.m_nAddressU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GlAddress(d.m_nAddressV)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GlAddress(d.m_nAddressW)));
    // Filter bits: 0x1 linear between mips, 0x4 linear magnification, 0x10 linear minification,
    // 0x40 anisotropic, 0x80 comparison.
    const bool aniso = d.m_nFilter & 0x40;
    const bool mipLinear = aniso || (d.m_nFilter & 0x1), magLinear = aniso || (d.m_nFilter & 0x4);
    const bool minLinear = aniso || (d.m_nFilter & 0x10);
    const GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                       : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    if (aniso && bAnisotropy)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(d.m_nMaxAnisotropy));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, d.m_fMipLodBias);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, d.m_fMinLod);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, d.m_fMaxLod);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, d.m_aBorder);
    if (d.m_nFilter & 0x80)
    {
        glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GLint(GlComparison(d.m_nComparison)));
    }
}

GLenum TextureTarget(const STexture2DDesc& d)
{
    if (d.m_nMiscFlags & e_MiscTextureCube)
        return d.m_nArraySize == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY;
    return d.m_nArraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

// ---- [SECTION] backend class ------------------------------------------------------------------------

class CGlBackend final : public IDeviceBackend
{
public:
    explicit CGlBackend(CDeviceCore* pCore) : m_pCore(pCore) {}
    ~CGlBackend() override
    {
        if (m_bStarted)
            m_Thread.Call([this] { m_Stream.Stop(); });
        m_Thread.Stop();
    }
    bool Start(void* pWindow, std::string* pReason, std::string* pRenderer, std::string* pWindowNote);

    void BufferWritten(CBufferMem* pBuffer, bool bKeepsQueuedBytes) override;
    void TextureWritten(CTextureMem* pTexture, uint32_t sub) override;
    void TextureMade(CTextureMem* pTexture) override;
    void Forget(const SBackendNames& names) override;
    void ClearTarget(CRtvMem* pView, const float colour[4]) override;
    void ClearDepth(CDsvMem* pView, uint32_t flags, float depth, uint8_t stencil) override;
    void Copy(IResource* pDest, IResource* pSource) override;
    void Draw(const SPipelineState& state, const SDrawCall& call) override;
    void Finish() override
    {
        m_Thread.Call([this] { m_Stream.Mark(); });
    }
    bool ReadTexture(CTextureMem* pTexture, uint32_t* pOut, size_t n) override;
    bool DrawsIntoWindow() const override { return m_bOnWindow; }
    void ShowInWindow(CTextureMem* pBack, uint32_t syncInterval) override;
    bool ReadWindow(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight) override;
    void PassChanged(const std::string& sLabels) override
    {
        m_Thread.Post([this, sLabels] { TimePass(sLabels.c_str()); });
    }

private:
    // Context thread only.
    SGlBufferAt Buffer(CBufferMem* pBuffer);
    void WriteBuffer(CBufferMem* pBuffer, const uint8_t* pBytes, size_t n, bool bInPlace);
    GLuint Texture(CTextureMem* pTexture);
    GLuint Sampler(CSamplerMem* pSampler, const CTextureMem* pTexture);
    bool ReadsWithoutAnisotropy(const CTextureMem* pTexture) const;
    template <class T> GLuint Shader(T* pShader, bool bVertex);
    GLuint Program(GLuint vs, GLuint ps, const char* sVs, const char* sPs);
    GLuint Framebuffer(const FramebufferKey& key);
    void Upload(CTextureMem* pTexture, uint32_t sub, const uint8_t* pBytes);
    void ReadBack(CTextureMem* pTexture, uint32_t sub, uint8_t* pOut);
    void RunDraw(const SPipelineState& s, const SDrawCall& c);
    void ApplyStates(const SPipelineState& s, bool bStencil);
    // A presented frame's OpenGL calls are all made: its streamed bytes are fenced, and the test hook called.
    void FrameEnded()
    {
        m_Stream.Mark();
        if (const SDeviceTestHooks& h = DeviceTestHooks(); h.m_pfnContextFrameEnd)
            h.m_pfnContextFrameEnd(h.m_pContextFrameEndUser);
    }

    // Timed passes (SDeviceTestHooks::m_pfnPassTimed): waits for the work handed over so far, reports the
    // time since the last change under the pass open then, and opens sNext. Nothing without the hook.
    void TimePass(const char* sNext)
    {
        const SDeviceTestHooks& h = DeviceTestHooks();
        if (!h.m_pfnPassTimed)
            return;
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        if (m_bPassTimed)
            h.m_pfnPassTimed(h.m_pPassTimedUser, m_sPass.c_str(),
                             std::chrono::duration<double>(now - m_PassStart).count());
        m_sPass.assign(sNext);
        m_PassStart = now;
        m_bPassTimed = true;
    }

    CDeviceCore* m_pCore;
    CGlThread m_Thread;
    // Context thread: the timed pass open and when it opened.
    std::string m_sPass;
    std::chrono::steady_clock::time_point m_PassStart;
    bool m_bPassTimed = false;
    GLuint m_nVao = 0, m_nDefaultSampler = 0;
    GLuint m_nZeroBuffer = 0; // bound to the constant-buffer slots a draw leaves empty
    uint32_t m_nEnabledAttributes = 0; // bit per attribute location enabled on the vertex array
    bool m_bAnisotropy = false;
    bool m_bSoftwareRasteriser = false; // the driver draws on the processor (no GPU)
    bool m_bS3tc = false; // S3TC blocks (BC1-BC3) can be made
    bool m_bOnWindow = false; // the context is on the swap chain's window; set at the start
    bool m_bStarted = false;  // the context thread runs; set at the start
    uint64_t m_nPreviousShow = 0; // presenting thread: the ticket of the frame last handed to the window
    CByteBlocks m_Blocks;
    CGlStreamBuffers m_Stream;
    std::map<std::pair<GLuint, GLuint>, GLuint> m_Programs; // (vertex, fragment) shader: program, 0 if broken
    std::map<FramebufferKey, GLuint> m_Framebuffers;
};

// ---- [SECTION] objects made on the context thread ---------------------------------------------------

SGlBufferAt CGlBackend::Buffer(CBufferMem* b)
{
    if (!b)
        return {};
    SBackendNames& n = b->m_Backend;
    if (n.m_nKind == e_GlStream)
        return {m_Stream.Name(n.m_aNames[0]), m_Stream.Offset(n.m_aNames[0])};
    if (n.m_nKind == e_GlBuffer)
        return {n.m_aNames[0], 0};
    // Made on first use, once: its storage stays for the buffer's life.
    if (IsStreamedBuffer(b->m_Desc))
        if (const uint32_t id = m_Stream.Make(b->m_Desc.m_nByteWidth))
        {
            n.m_nKind = e_GlStream;
            n.m_aNames[0] = id;
            return {m_Stream.Name(id), m_Stream.Offset(id)};
        }
    glCreateBuffers(1, &n.m_aNames[0]);
    glNamedBufferStorage(n.m_aNames[0], GLsizeiptr(b->m_Desc.m_nByteWidth), nullptr, GL_DYNAMIC_STORAGE_BIT);
    n.m_nKind = e_GlBuffer;
    return {n.m_aNames[0], 0};
}

// A whole-buffer write. A streamed buffer's bytes go to a copy no queued draw reads (or, in place, where the
// writer leaves what queued draws read as it is); a buffer of its own storage takes them there (OpenGL
// keeps what draws queued before read).
void CGlBackend::WriteBuffer(CBufferMem* b, const uint8_t* pBytes, size_t n, bool bInPlace)
{
    const SGlBufferAt at = Buffer(b);
    if (b->m_Backend.m_nKind == e_GlStream)
        m_Stream.Write(b->m_Backend.m_aNames[0], pBytes, n, bInPlace);
    else
        glNamedBufferSubData(at.m_nName, 0, GLsizeiptr(std::min<size_t>(n, b->m_Desc.m_nByteWidth)), pBytes);
}

GLuint CGlBackend::Texture(CTextureMem* t)
{
    if (!t)
        return 0;
    SBackendNames& n = t->m_Backend;
    if (n.m_nKind == e_GlTexture)
        return n.m_aNames[0];
    if (n.m_nKind == e_GlTextureFailed)
        return 0;
    const STexture2DDesc& d = t->m_Desc;
    SGlTextureFormat f = GlTextureFormat(d.m_nFormat, d.m_nBindFlags & e_BindDepthStencil);
    // BC1-BC3 blocks are S3TC, an extension: a driver without it makes them as it makes no other format.
    if (f.m_nInternal >= GL_COMPRESSED_RGBA_S3TC_DXT1_EXT && f.m_nInternal <= GL_COMPRESSED_RGBA_S3TC_DXT5_EXT &&
        !m_bS3tc)
        f.m_nInternal = 0;
    if (!f.m_nInternal)
    {
        n.m_nKind = e_GlTextureFailed;
        m_pCore->Message(e_MessageError, "OpenGL has no storage for texture format %u: '%s' stays empty", d.m_nFormat,
                         t->GetDebugName());
        return 0;
    }
    const GLenum target = TextureTarget(d);
    GLuint name = 0;
    glCreateTextures(target, 1, &name);
    if (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP)
        glTextureStorage2D(name, GLsizei(d.m_nMipLevels), f.m_nInternal, GLsizei(d.m_nWidth), GLsizei(d.m_nHeight));
    else
        glTextureStorage3D(name, GLsizei(d.m_nMipLevels), f.m_nInternal, GLsizei(d.m_nWidth), GLsizei(d.m_nHeight),
                           GLsizei(d.m_nArraySize));
    if (f.m_bStencil)
        glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, d.m_nFormat == e_FormatX24TypelessG8Uint
                                                                     ? GL_STENCIL_INDEX
                                                                     : GL_DEPTH_COMPONENT);
    n.m_nKind = e_GlTexture;
    n.m_aNames[0] = name;
    n.m_aNames[1] = target;
    return name;
}

// Render and depth targets of one level (the G-buffer, light targets, shadow maps and their masks) are
// read as pictures of the screen or of a light's view, never as a surface seen at a slant: they are read
// through the sampler's twin without anisotropy. Anisotropic footprints over such a target average depths
// across the edges of what it shows (where a shadow lookup's screen derivatives are largest).
// A software rasteriser also reads every other texture of one level without anisotropy: with no smaller
// level to step down to, it walks a stretched footprint texel by texel, and a light's projected picture
// over the screen or a box seen at a slant near the camera takes it seconds a draw. A GPU keeps them.
bool CGlBackend::ReadsWithoutAnisotropy(const CTextureMem* t) const
{
    if (!t || t->m_Desc.m_nMipLevels != 1)
        return false;
    return m_bSoftwareRasteriser || (t->m_Desc.m_nBindFlags & (e_BindRenderTarget | e_BindDepthStencil));
}

GLuint CGlBackend::Sampler(CSamplerMem* s, const CTextureMem* pTexture)
{
    if (!s)
        return m_nDefaultSampler;
    SBackendNames& n = s->m_Backend;
    if (n.m_nKind != e_GlSampler)
    {
        glCreateSamplers(1, &n.m_aNames[0]);
        SetSamplerParameters(n.m_aNames[0], s->m_Desc, m_bAnisotropy);
        if (m_bAnisotropy && (s->m_Desc.m_nFilter & 0x40))
        {
            glCreateSamplers(1, &n.m_aNames[1]);
            SetSamplerParameters(n.m_aNames[1], s->m_Desc, false);
        }
        n.m_nKind = e_GlSampler;
    }
    return n.m_aNames[1] && ReadsWithoutAnisotropy(pTexture) ? n.m_aNames[1] : n.m_aNames[0];
}

template <class T> GLuint CGlBackend::Shader(T* s, bool bVertex)
{
    SBackendNames& n = s->m_Backend;
    if (n.m_nKind == e_GlShader)
        return n.m_aNames[0];
    if (n.m_nKind == e_GlShaderFailed)
        return 0;
    n.m_nKind = e_GlShaderFailed;
    const char* name = *s->GetDebugName() ? s->GetDebugName() : "(unnamed)";
    const char* stage = bVertex ? "vertex" : "pixel";
    if (s->m_Info.m_sGlsl.empty())
    {
        m_pCore->Message(e_MessageWarning, "%s shader '%s' has no OpenGL program: its draws draw nothing", stage, name);
        return 0;
    }
    const GLuint shader = glCreateShader(bVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* source = s->m_Info.m_sGlsl.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[400] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        m_pCore->Message(e_MessageError, "%s shader '%s' does not compile: %s", stage, name, log);
        glDeleteShader(shader);
        return 0;
    }
    n.m_nKind = e_GlShader;
    n.m_aNames[0] = shader;
    return shader;
}

GLuint CGlBackend::Program(GLuint vs, GLuint ps, const char* sVs, const char* sPs)
{
    const auto key = std::make_pair(vs, ps);
    if (auto it = m_Programs.find(key); it != m_Programs.end())
        return it->second;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    glDetachShader(program, vs);
    glDetachShader(program, ps);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[400] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        m_pCore->Message(e_MessageError, "the program of shaders '%s' and '%s' does not link: %s", sVs, sPs, log);
        glDeleteProgram(program);
        program = 0;
    }
    m_Programs[key] = program;
    return program;
}

GLuint CGlBackend::Framebuffer(const FramebufferKey& key)
{
    if (auto it = m_Framebuffers.find(key); it != m_Framebuffers.end())
        return it->second;
    GLuint fb = 0;
    glCreateFramebuffers(1, &fb);
    // Mip 0 of a 2D texture, slice 0 of an array or cube.
    auto attach = [fb](GLenum attachment, GLuint texture) {
        GLint target = 0;
        glGetTextureParameteriv(texture, GL_TEXTURE_TARGET, &target);
        if (target == GL_TEXTURE_2D)
            glNamedFramebufferTexture(fb, attachment, texture, 0);
        else
            glNamedFramebufferTextureLayer(fb, attachment, texture, 0, 0);
    };
    GLenum buffers[8];
    GLsizei count = 0;
    for (int i = 0; i < 8; ++i)
    {
        buffers[i] = GL_NONE;
        if (!key[size_t(i)])
            continue;
        attach(GL_COLOR_ATTACHMENT0 + GLenum(i), key[size_t(i)]);
        buffers[i] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        count = i + 1;
    }
    if (count)
        glNamedFramebufferDrawBuffers(fb, count, buffers);
    else
        glNamedFramebufferDrawBuffer(fb, GL_NONE);
    if (key[8])
        attach(key[9] ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, key[8]);
    const GLenum status = glCheckNamedFramebufferStatus(fb, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        m_pCore->Message(e_MessageWarning, "OpenGL: a combination of render targets is incomplete (0x%x)", status);
    m_Framebuffers[key] = fb;
    return fb;
}

void CGlBackend::Forget(const SBackendNames& names)
{
    if (!names.m_aNames[0])
        return;
    m_Thread.Post([this, names] {
        const GLuint name = names.m_aNames[0];
        switch (names.m_nKind)
        {
        case e_GlBuffer: glDeleteBuffers(1, &name); break;
        case e_GlStream: m_Stream.Forget(name); break;
        case e_GlSampler: glDeleteSamplers(names.m_aNames[1] ? 2 : 1, names.m_aNames); break;
        case e_GlTexture:
            for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
            {
                const bool uses = std::find(it->first.begin(), it->first.begin() + 9, name) != it->first.begin() + 9;
                if (uses)
                    glDeleteFramebuffers(1, &it->second);
                it = uses ? m_Framebuffers.erase(it) : std::next(it);
            }
            glDeleteTextures(1, &name);
            break;
        case e_GlShader:
            for (auto it = m_Programs.begin(); it != m_Programs.end();)
            {
                const bool uses = it->first.first == name || it->first.second == name;
                if (uses && it->second)
                    glDeleteProgram(it->second);
                it = uses ? m_Programs.erase(it) : std::next(it);
            }
            glDeleteShader(name);
            break;
        default: break;
        }
    });
}

// ---- [SECTION] resource writes, copies and read-backs -----------------------------------------------

void CGlBackend::BufferWritten(CBufferMem* b, bool bKeepsQueuedBytes)
{
    if (b->m_Desc.m_nUsage == e_UsageStaging)
        return;
    std::vector<uint8_t>* bytes = m_Blocks.Take(b->m_aData.data(), b->m_aData.size());
    m_Thread.Post([this, ref = TRef<CBufferMem>(b), bytes, bKeepsQueuedBytes] {
        WriteBuffer(ref.get(), bytes->data(), bytes->size(), bKeepsQueuedBytes);
        m_Blocks.Give(bytes);
    });
}

void CGlBackend::TextureWritten(CTextureMem* t, uint32_t sub)
{
    const uint8_t* p = t->TexelsIfMade(sub);
    if (t->m_Desc.m_nUsage == e_UsageStaging || !p)
        return;
    std::vector<uint8_t>* bytes = m_Blocks.Take(p, t->SubresourceBytes(sub));
    m_Thread.Post([this, ref = TRef<CTextureMem>(t), sub, bytes] {
        Upload(ref.get(), sub, bytes->data());
        m_Blocks.Give(bytes);
    });
}

void CGlBackend::TextureMade(CTextureMem* t)
{
    const STexture2DDesc& d = t->m_Desc;
    if (d.m_nUsage == e_UsageStaging || !(d.m_nBindFlags & (e_BindRenderTarget | e_BindDepthStencil)))
        return; // other textures are made with their first texels
    // A target's storage is made and cleared now, while its level loads, not by the first frame that draws.
    m_Thread.Post([this, ref = TRef<CTextureMem>(t)] {
        const GLuint name = Texture(ref.get());
        if (!name)
            return;
        const STexture2DDesc& desc = ref->m_Desc;
        const SGlTextureFormat f = GlTextureFormat(desc.m_nFormat, desc.m_nBindFlags & e_BindDepthStencil);
        if (f.m_bCompressed)
            return;
        for (uint32_t mip = 0; mip < desc.m_nMipLevels; ++mip)
            glClearTexImage(name, GLint(mip), f.m_nFormat, f.m_nType, nullptr); // zeros
    });
}

void CGlBackend::Upload(CTextureMem* t, uint32_t sub, const uint8_t* pBytes)
{
    const GLuint name = Texture(t);
    if (!name)
        return;
    const STexture2DDesc& d = t->m_Desc;
    const SGlTextureFormat f = GlTextureFormat(d.m_nFormat, d.m_nBindFlags & e_BindDepthStencil);
    const uint32_t mip = sub % d.m_nMipLevels, slice = sub / d.m_nMipLevels;
    std::vector<uint32_t> converted;
    if (f.m_nType == GL_UNSIGNED_INT_24_8)
    {
        converted.resize(t->SubresourceBytes(sub) / 4);
        std::memcpy(converted.data(), pBytes, converted.size() * 4);
        for (uint32_t& v : converted)
            v = DepthStencilToGl(v);
        pBytes = reinterpret_cast<const uint8_t*>(converted.data());
    }
    const GLsizei w = GLsizei(t->MipWidth(mip)), h = GLsizei(t->MipHeight(mip));
    if (f.m_bCompressed)
    {
        const GLsizei bytes = GLsizei(t->SubresourceBytes(sub));
        if (t->m_Backend.m_aNames[1] == GL_TEXTURE_2D)
            glCompressedTextureSubImage2D(name, GLint(mip), 0, 0, w, h, f.m_nInternal, bytes, pBytes);
        else
            glCompressedTextureSubImage3D(name, GLint(mip), 0, 0, GLint(slice), w, h, 1, f.m_nInternal, bytes, pBytes);
    }
    else if (t->m_Backend.m_aNames[1] == GL_TEXTURE_2D)
        glTextureSubImage2D(name, GLint(mip), 0, 0, w, h, f.m_nFormat, f.m_nType, pBytes);
    else
        glTextureSubImage3D(name, GLint(mip), 0, 0, GLint(slice), w, h, 1, f.m_nFormat, f.m_nType, pBytes);
}

void CGlBackend::ReadBack(CTextureMem* t, uint32_t sub, uint8_t* pOut)
{
    const size_t bytes = t->SubresourceBytes(sub);
    const GLuint name = Texture(t);
    if (!name)
        return (void)std::memset(pOut, 0, bytes);
    const STexture2DDesc& d = t->m_Desc;
    const SGlTextureFormat f = GlTextureFormat(d.m_nFormat, d.m_nBindFlags & e_BindDepthStencil);
    const uint32_t mip = sub % d.m_nMipLevels, slice = sub / d.m_nMipLevels;
    if (f.m_bCompressed)
        return glGetCompressedTextureSubImage(name, GLint(mip), 0, 0, GLint(slice), GLsizei(t->MipWidth(mip)),
                                              GLsizei(t->MipHeight(mip)), 1, GLsizei(bytes), pOut);
    glGetTextureSubImage(name, GLint(mip), 0, 0, GLint(slice), GLsizei(t->MipWidth(mip)), GLsizei(t->MipHeight(mip)),
                         1, f.m_nFormat, f.m_nType, GLsizei(bytes), pOut);
    if (f.m_nType == GL_UNSIGNED_INT_24_8)
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            uint32_t v;
            std::memcpy(&v, pOut + i, 4);
            v = DepthStencilFromGl(v);
            std::memcpy(pOut + i, &v, 4);
        }
}

void CGlBackend::Copy(IResource* pDest, IResource* pSource)
{
    if (pDest->IsTexture())
    {
        auto* d = static_cast<CTextureMem*>(pDest);
        auto* s = static_cast<CTextureMem*>(pSource);
        const bool toMemory = d->m_Desc.m_nUsage == e_UsageStaging, fromMemory = s->m_Desc.m_nUsage == e_UsageStaging;
        const uint32_t subs = d->SubresourceCount();
        if (fromMemory)
            Finish(); // a read-back into the source may still be on its way
        if (fromMemory && toMemory)
        {
            for (uint32_t i = 0; i < subs; ++i)
                if (const uint8_t* p = s->TexelsIfMade(i))
                    std::memcpy(d->Texels(i), p, d->SubresourceBytes(i));
                else if (d->TexelsIfMade(i))
                    std::memset(d->Texels(i), 0, d->SubresourceBytes(i));
        }
        else if (fromMemory)
        {
            for (uint32_t i = 0; i < subs; ++i)
            {
                std::vector<uint8_t>* bytes = m_Blocks.Take(s->TexelsIfMade(i), s->SubresourceBytes(i));
                m_Thread.Post([this, ref = TRef<CTextureMem>(d), i, bytes] {
                    Upload(ref.get(), i, bytes->data());
                    m_Blocks.Give(bytes);
                });
            }
        }
        else if (toMemory)
        {
            for (uint32_t i = 0; i < subs; ++i)
                d->Texels(i); // made here; the context thread fills them
            m_Thread.Post([this, dr = TRef<CTextureMem>(d), sr = TRef<CTextureMem>(s), subs] {
                for (uint32_t i = 0; i < subs; ++i)
                    ReadBack(sr.get(), i, dr->Texels(i));
            });
        }
        else
            m_Thread.Post([this, dr = TRef<CTextureMem>(d), sr = TRef<CTextureMem>(s), subs] {
                const GLuint dn = Texture(dr.get()), sn = Texture(sr.get());
                if (!dn || !sn)
                    return;
                const uint32_t mips = dr->m_Desc.m_nMipLevels;
                for (uint32_t i = 0; i < subs; ++i)
                    glCopyImageSubData(sn, sr->m_Backend.m_aNames[1], GLint(i % mips), 0, 0, GLint(i / mips), dn,
                                       dr->m_Backend.m_aNames[1], GLint(i % mips), 0, 0, GLint(i / mips),
                                       GLsizei(dr->MipWidth(i % mips)), GLsizei(dr->MipHeight(i % mips)), 1);
            });
        return;
    }
    auto* d = static_cast<CBufferMem*>(pDest);
    auto* s = static_cast<CBufferMem*>(pSource);
    const bool toMemory = d->m_Desc.m_nUsage == e_UsageStaging, fromMemory = s->m_Desc.m_nUsage == e_UsageStaging;
    if (fromMemory)
        Finish();
    if (fromMemory && toMemory)
        d->m_aData = s->m_aData;
    else if (fromMemory)
    {
        std::vector<uint8_t>* bytes = m_Blocks.Take(s->m_aData.data(), s->m_aData.size());
        m_Thread.Post([this, ref = TRef<CBufferMem>(d), bytes] {
            WriteBuffer(ref.get(), bytes->data(), bytes->size(), false);
            m_Blocks.Give(bytes);
        });
    }
    else if (toMemory)
        m_Thread.Post([this, dr = TRef<CBufferMem>(d), sr = TRef<CBufferMem>(s)] {
            const SGlBufferAt from = Buffer(sr.get());
            glGetNamedBufferSubData(from.m_nName, from.m_nOffset, GLsizeiptr(dr->m_aData.size()), dr->m_aData.data());
        });
    else
        m_Thread.Post([this, dr = TRef<CBufferMem>(d), sr = TRef<CBufferMem>(s)] {
            const SGlBufferAt from = Buffer(sr.get());
            Buffer(dr.get());
            if (dr->m_Backend.m_nKind == e_GlStream)
                m_Stream.Turn(dr->m_Backend.m_aNames[0]); // all its bytes are replaced
            const SGlBufferAt to = Buffer(dr.get());
            const size_t n = std::min(dr->m_aData.size(), sr->m_aData.size());
            glCopyNamedBufferSubData(from.m_nName, to.m_nName, from.m_nOffset, to.m_nOffset, GLsizeiptr(n));
        });
}

bool CGlBackend::ReadTexture(CTextureMem* t, uint32_t* pOut, size_t n)
{
    const STexture2DDesc& d = t->m_Desc;
    if (size_t(d.m_nWidth) * d.m_nHeight != n || FormatFamily(d.m_nFormat) != FormatFamily(e_FormatR8G8B8A8Unorm))
        return false;
    m_Blocks.FrameEnded();
    bool ok = false;
    m_Thread.Call([&] {
        FrameEnded(); // when headless
        const GLuint name = Texture(t);
        if (!name)
            return;
        TimePass(kPassPresent);
        glGetTextureSubImage(name, 0, 0, 0, 0, GLsizei(d.m_nWidth), GLsizei(d.m_nHeight), 1, GL_RGBA,
                             GL_UNSIGNED_BYTE, GLsizei(n * 4), pOut);
        TimePass("");
        ok = true;
    });
    return ok;
}

void CGlBackend::ShowInWindow(CTextureMem* pBack, uint32_t syncInterval)
{
    if (!m_bOnWindow || !pBack)
        return;
    // One frame in flight: the thread drawing frames never runs more than one frame ahead of the window.
    m_Blocks.FrameEnded();
    m_Thread.WaitFor(m_nPreviousShow);
    m_nPreviousShow = m_Thread.Post([this, ref = TRef<CTextureMem>(pBack), syncInterval] {
        FrameEnded();
        FramebufferKey key{};
        key[0] = Texture(ref.get());
        if (key[0] && !m_Thread.WindowContext()->Show(Framebuffer(key), ref->m_Desc.m_nWidth,
                                                     ref->m_Desc.m_nHeight, syncInterval))
            m_pCore->Message(e_MessageWarning, "Present: the window is gone; frames are kept, not shown");
    });
}

bool CGlBackend::ReadWindow(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight)
{
    if (!m_bOnWindow || !pTexels || !pWidth || !pHeight)
        return false;
    bool ok = false;
    m_Thread.Call([&] { ok = m_Thread.WindowContext()->ReadShown(pTexels, pWidth, pHeight); });
    return ok;
}

// ---- [SECTION] clears and draws ---------------------------------------------------------------------

void CGlBackend::ClearTarget(CRtvMem* pView, const float colour[4])
{
    std::array<float, 4> c = {colour[0], colour[1], colour[2], colour[3]};
    m_Thread.Post([this, v = TRef<CRtvMem>(pView), c] {
        FramebufferKey key{};
        key[0] = Texture(v->Texture());
        if (!key[0])
            return;
        // Clears ignore the write masks and the scissor of the draws.
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearNamedFramebufferfv(Framebuffer(key), GL_COLOR, 0, c.data());
    });
}

void CGlBackend::ClearDepth(CDsvMem* pView, uint32_t flags, float depth, uint8_t stencil)
{
    m_Thread.Post([this, v = TRef<CDsvMem>(pView), flags, depth, stencil] {
        FramebufferKey key{};
        key[8] = Texture(v->Texture());
        if (!key[8])
            return;
        const bool hasStencil = v->m_nFormat == e_FormatD24UnormS8Uint;
        key[9] = hasStencil;
        const GLuint fb = Framebuffer(key);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glDisable(GL_SCISSOR_TEST);
        const bool clearStencil = hasStencil && (flags & e_ClearStencil);
        if ((flags & e_ClearDepth) && clearStencil)
            glClearNamedFramebufferfi(fb, GL_DEPTH_STENCIL, 0, depth, GLint(stencil));
        else if (flags & e_ClearDepth)
            glClearNamedFramebufferfv(fb, GL_DEPTH, 0, &depth);
        else if (clearStencil)
        {
            const GLint s = stencil;
            glClearNamedFramebufferiv(fb, GL_STENCIL, 0, &s);
        }
    });
}

void CGlBackend::Draw(const SPipelineState& state, const SDrawCall& call)
{
    if (!GlTopology(state.m_nTopology) || state.m_nViewports == 0 || call.m_nCount == 0 || call.m_nInstances == 0)
        return;
    if (call.m_bIndexed)
    {
        const uint64_t size = state.m_nIbFormat == e_FormatR16Uint ? 2 : 4;
        if (state.m_nIbOffset + (uint64_t(call.m_nStart) + call.m_nCount) * size > state.m_pIb->m_aData.size())
            return m_pCore->Message(e_MessageWarning, "%s: indices past the end of index buffer '%s'; draw skipped",
                                    CallName(call.m_nCall), state.m_pIb->GetDebugName());
    }
    m_Thread.Post([this, s = state, c = call] { RunDraw(s, c); });
}

void CGlBackend::ApplyStates(const SPipelineState& s, bool bStencil)
{
    static const SBlendDesc kDefaultBlend;
    static const SDepthStencilDesc kDefaultDs;
    static const SRasterizerDesc kDefaultRs;
    const SRasterizerDesc& r = s.m_pRasterizer ? s.m_pRasterizer->m_Desc : kDefaultRs;
    if (r.m_nCull == e_CullNone)
        glDisable(GL_CULL_FACE);
    else
    {
        glEnable(GL_CULL_FACE);
        glCullFace(r.m_nCull == e_CullFront ? GL_FRONT : GL_BACK);
    }
    // The upper-left clip origin turns the screen's sense of winding: clockwise on screen is counter-clockwise
    // to OpenGL.
    glFrontFace(r.m_bFrontCounterClockwise ? GL_CCW : GL_CW);
    glPolygonMode(GL_FRONT_AND_BACK, r.m_nFill == e_FillWireframe ? GL_LINE : GL_FILL);
    if (r.m_bDepthClip)
        glDisable(GL_DEPTH_CLAMP);
    else
        glEnable(GL_DEPTH_CLAMP);
    if (r.m_nDepthBias || r.m_fSlopeScaledDepthBias != 0.0f)
    {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(r.m_fSlopeScaledDepthBias, float(r.m_nDepthBias));
    }
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);

    const SDepthStencilDesc& ds = s.m_pDepthStencil ? s.m_pDepthStencil->m_Desc : kDefaultDs;
    const uint32_t dsvFlags = s.m_pDsv ? s.m_pDsv->m_nFlags : 0;
    if (ds.m_bDepthEnable)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlComparison(ds.m_nDepthFunc));
    }
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(ds.m_nDepthWriteMask && !(dsvFlags & e_DsvReadOnlyDepth) ? GL_TRUE : GL_FALSE);
    if (ds.m_bStencilEnable && bStencil)
    {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = GLint(s.m_nStencilRef & 0xFF);
        const SStencilOpDesc* faces[2] = {&ds.m_Front, &ds.m_Back};
        const GLenum glFaces[2] = {GL_FRONT, GL_BACK};
        for (int i = 0; i < 2; ++i)
        {
            glStencilFuncSeparate(glFaces[i], GlComparison(faces[i]->m_nFunc), ref, ds.m_nStencilReadMask);
            glStencilOpSeparate(glFaces[i], GlStencilOp(faces[i]->m_nFailOp), GlStencilOp(faces[i]->m_nDepthFailOp),
                                GlStencilOp(faces[i]->m_nPassOp));
        }
        glStencilMask(dsvFlags & e_DsvReadOnlyStencil ? 0 : ds.m_nStencilWriteMask);
    }
    else
        glDisable(GL_STENCIL_TEST);

    const SBlendDesc& b = s.m_pBlend ? s.m_pBlend->m_Desc : kDefaultBlend;
    for (GLuint i = 0; i < 8; ++i)
    {
        const SRenderTargetBlendDesc& t = b.m_aTargets[b.m_bIndependentBlend ? i : 0];
        if (t.m_bEnable)
        {
            glEnablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, GlBlendFactor(t.m_nSrc), GlBlendFactor(t.m_nDest), GlBlendFactor(t.m_nSrcAlpha),
                                 GlBlendFactor(t.m_nDestAlpha));
            glBlendEquationSeparatei(i, GlBlendOp(t.m_nOp), GlBlendOp(t.m_nOpAlpha));
        }
        else
            glDisablei(GL_BLEND, i);
        glColorMaski(i, t.m_nWriteMask & e_WriteRed, t.m_nWriteMask & e_WriteGreen, t.m_nWriteMask & e_WriteBlue,
                     t.m_nWriteMask & e_WriteAlpha);
    }
    glBlendColor(s.m_aBlendFactor[0], s.m_aBlendFactor[1], s.m_aBlendFactor[2], s.m_aBlendFactor[3]);
}

void CGlBackend::RunDraw(const SPipelineState& s, const SDrawCall& c)
{
    const GLuint vs = Shader(s.m_pVs.get(), true), ps = Shader(s.m_pPs.get(), false);
    if (!vs || !ps)
        return;
    const GLuint program = Program(vs, ps, s.m_pVs->GetDebugName(), s.m_pPs->GetDebugName());
    if (!program)
        return;
    FramebufferKey key{};
    bool any = false;
    for (int i = 0; i < 8; ++i)
        if (s.m_aRtv[i])
            any |= (key[size_t(i)] = Texture(s.m_aRtv[i]->Texture())) != 0;
    if (s.m_pDsv)
    {
        any |= (key[8] = Texture(s.m_pDsv->Texture())) != 0;
        key[9] = s.m_pDsv->m_nFormat == e_FormatD24UnormS8Uint;
    }
    if (!any)
        return; // nothing to draw into
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer(key));
    glUseProgram(program);
    const SViewport& vp = s.m_aViewports[0];
    glViewportIndexedf(0, vp.m_fX, vp.m_fY, vp.m_fWidth, vp.m_fHeight);
    glDepthRangeIndexed(0, vp.m_fMinDepth, vp.m_fMaxDepth);
    ApplyStates(s, key[9] != 0);

    glBindVertexArray(m_nVao);
    uint32_t enabled = 0;
    for (uint32_t k = 0; k < c.m_nFetches; ++k)
    {
        const SVertexFetch& f = c.m_aFetches[k];
        GLint size;
        GLenum type;
        GLboolean normalised;
        // An element without a buffer stays disabled: the program reads (0, 0, 0, 1) for it.
        const SGlBufferAt vb = Buffer(s.m_aVb[f.m_nSlot].get());
        if (f.m_nRegister >= kMaxAttributes || !vb.m_nName || !GlVertexFormat(f.m_nFormat, &size, &type, &normalised))
            continue;
        enabled |= 1u << f.m_nRegister;
        glEnableVertexArrayAttrib(m_nVao, f.m_nRegister);
        glVertexArrayAttribFormat(m_nVao, f.m_nRegister, size, type, normalised, f.m_nOffset);
        glVertexArrayAttribBinding(m_nVao, f.m_nRegister, f.m_nSlot);
        // A per-instance element with step rate 0 stays on the first instance's element.
        glVertexArrayBindingDivisor(m_nVao, f.m_nSlot,
                                    f.m_nClass == e_PerInstance ? (f.m_nStepRate ? f.m_nStepRate : 0x7FFFFFFFu) : 0);
        glVertexArrayVertexBuffer(m_nVao, f.m_nSlot, vb.m_nName, vb.m_nOffset + GLintptr(s.m_aOffset[f.m_nSlot]),
                                  GLsizei(s.m_aStride[f.m_nSlot]));
    }
    for (uint32_t i = 0; i < kMaxAttributes; ++i)
        if ((m_nEnabledAttributes & ~enabled) & (1u << i))
            glDisableVertexArrayAttrib(m_nVao, i);
    m_nEnabledAttributes = enabled;

    // An empty slot reads zeros, as an unbound constant buffer does.
    auto bindConstants = [this](GLuint index, CBufferMem* b) {
        const SGlBufferAt at = Buffer(b);
        if (at.m_nName)
            glBindBufferRange(GL_UNIFORM_BUFFER, index, at.m_nName, at.m_nOffset, GLsizeiptr(b->m_Desc.m_nByteWidth));
        else
            glBindBufferBase(GL_UNIFORM_BUFFER, index, m_nZeroBuffer);
    };
    for (GLuint i = 0; i < 14; ++i)
    {
        bindConstants(i, s.m_aVsCb[i].get());
        bindConstants(14 + i, s.m_aPsCb[i].get());
    }
    for (GLuint i = 0; i < 16; ++i)
    {
        CTextureMem* texture = s.m_aSrv[i] ? s.m_aSrv[i]->Texture() : nullptr;
        glBindTextureUnit(i, Texture(texture));
        glBindSampler(i, Sampler(s.m_aSampler[i].get(), texture));
    }

    const GLenum mode = GlTopology(s.m_nTopology);
    if (c.m_bIndexed)
    {
        const SGlBufferAt ib = Buffer(s.m_pIb.get());
        glVertexArrayElementBuffer(m_nVao, ib.m_nName);
        const bool shortIndices = s.m_nIbFormat == e_FormatR16Uint;
        const uintptr_t offset =
            uintptr_t(ib.m_nOffset) + uintptr_t(s.m_nIbOffset) + uintptr_t(c.m_nStart) * (shortIndices ? 2 : 4);
        glDrawElementsInstancedBaseVertexBaseInstance(mode, GLsizei(c.m_nCount),
                                                      shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                                      reinterpret_cast<const void*>(offset), GLsizei(c.m_nInstances),
                                                      c.m_nBaseVertex, c.m_nStartInstance);
    }
    else
        glDrawArraysInstancedBaseInstance(mode, GLint(c.m_nStart), GLsizei(c.m_nCount), GLsizei(c.m_nInstances),
                                          c.m_nStartInstance);
}

// ---- [SECTION] creation -----------------------------------------------------------------------------

bool CGlBackend::Start(void* pWindow, std::string* pReason, std::string* pRenderer, std::string* pWindowNote)
{
#ifdef NDEBUG
    const bool debug = false;
#else
    const bool debug = true;
#endif
    if (!m_Thread.Start(debug, pWindow, pReason, pWindowNote))
        return false;
    m_bStarted = true;
    m_bOnWindow = m_Thread.WindowContext() != nullptr;
    m_Thread.Call([&] {
        const GLubyte* renderer = glGetString(GL_RENDERER);
        const std::string sRenderer = renderer ? reinterpret_cast<const char*>(renderer) : "?";
        m_bSoftwareRasteriser = IsSoftwareRasteriser(sRenderer);
        if (pRenderer)
        {
            const GLubyte* version = glGetString(GL_VERSION);
            *pRenderer = sRenderer + ", OpenGL " + (version ? reinterpret_cast<const char*>(version) : "?");
        }
        if (debug && epoxy_has_gl_extension("GL_KHR_debug"))
        {
            glEnable(GL_DEBUG_OUTPUT);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(&OnGlDebugMessage, m_pCore);
        }
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glCreateVertexArrays(1, &m_nVao);
        // Streamed buffers' copies lie at multiples of the uniform buffer offset alignment (at least 256).
        GLint align = 0;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
        size_t streamAlign = 256;
        while (streamAlign < size_t(align))
            streamAlign *= 2;
        m_Stream.SetAlignment(streamAlign);
        m_bAnisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        m_bS3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        glCreateSamplers(1, &m_nDefaultSampler);
        SetSamplerParameters(m_nDefaultSampler, SSamplerDesc(), m_bAnisotropy);
        // As large as the largest constant buffer a shader may declare (4,096 registers).
        const std::vector<uint8_t> zeros(65536, 0);
        glCreateBuffers(1, &m_nZeroBuffer);
        glNamedBufferStorage(m_nZeroBuffer, GLsizeiptr(zeros.size()), zeros.data(), 0);
    });
    return true;
}

} // namespace

std::unique_ptr<IDeviceBackend> CreateGlBackend(CDeviceCore* pCore, void* pWindow, std::string* pReason,
                                                std::string* pRenderer, std::string* pWindowNote)
{
    auto backend = std::make_unique<CGlBackend>(pCore);
    if (!backend->Start(pWindow, pReason, pRenderer, pWindowNote))
        return nullptr;
    return backend;
}

} // namespace Gpu
