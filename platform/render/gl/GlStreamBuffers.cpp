// The OpenGL device's streamed buffers (see GlStreamBuffers_local.h).
#include "platform/render/gl/GlStreamBuffers_local.h"

#include <algorithm>
#include <cstring>

namespace Gpu
{
namespace
{
constexpr GLbitfield kStreamMapFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
}

bool CGlStreamBuffers::Store(SBuffer& b, uint32_t nCopies)
{
    GLuint name = 0;
    glCreateBuffers(1, &name);
    const GLsizeiptr bytes = GLsizeiptr(size_t(nCopies) * b.m_nStride);
    glNamedBufferStorage(name, bytes, nullptr, kStreamMapFlags);
    auto* pMapped = static_cast<uint8_t*>(glMapNamedBufferRange(name, 0, bytes, kStreamMapFlags));
    if (!pMapped)
    {
        glDeleteBuffers(1, &name);
        return false;
    }
    // The storage left is still read by the work queued before: OpenGL keeps it until that is done.
    if (b.m_nName)
    {
        glUnmapNamedBuffer(b.m_nName);
        glDeleteBuffers(1, &b.m_nName);
    }
    b.m_nName = name;
    b.m_pMapped = pMapped;
    b.m_nCopies = nCopies;
    b.m_nCurrent = 0;
    b.m_aLeftIn.assign(nCopies, 0);
    return true;
}

uint32_t CGlStreamBuffers::Make(size_t nBytes)
{
    uint32_t id;
    if (!m_aFreeIds.empty())
    {
        id = m_aFreeIds.back();
        m_aFreeIds.pop_back();
    }
    else
    {
        id = uint32_t(m_aBuffers.size());
        m_aBuffers.emplace_back();
    }
    SBuffer& b = m_aBuffers[id];
    b = SBuffer{};
    b.m_nBytes = std::max<size_t>(nBytes, 1);
    b.m_nStride = (b.m_nBytes + m_nAlign - 1) & ~(m_nAlign - 1);
    if (b.m_nStride * kFirstCopies > kMostBytes || !Store(b, kFirstCopies))
    {
        m_aFreeIds.push_back(id);
        return 0;
    }
    std::memset(b.m_pMapped, 0, b.m_nStride * b.m_nCopies); // a buffer made without bytes reads zeros
    b.m_bUsed = true;
    return id;
}

void CGlStreamBuffers::Forget(uint32_t id)
{
    if (id == 0 || id >= m_aBuffers.size() || !m_aBuffers[id].m_bUsed)
        return;
    SBuffer& b = m_aBuffers[id];
    glUnmapNamedBuffer(b.m_nName);
    glDeleteBuffers(1, &b.m_nName);
    b = SBuffer{};
    m_aFreeIds.push_back(id);
}

bool CGlStreamBuffers::FrameDone(uint64_t nFrame)
{
    while (nFrame > m_nDoneUpTo && m_nCount)
    {
        const GLenum r = glClientWaitSync(m_aFences[m_nFirst].m_pSync, 0, 0);
        if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED)
            break;
        WaitOldest(); // signalled: takes it off
    }
    return nFrame <= m_nDoneUpTo;
}

void CGlStreamBuffers::WaitOldest()
{
    SFence& f = m_aFences[m_nFirst];
    // Flushed on the first wait, so that the fence is on its way; a failed wait (a lost context) ends it.
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    while (glClientWaitSync(f.m_pSync, flags, 1000000000u) == GL_TIMEOUT_EXPIRED)
        flags = 0;
    glDeleteSync(f.m_pSync);
    f.m_pSync = nullptr;
    m_nDoneUpTo = f.m_nFrame;
    m_nFirst = (m_nFirst + 1) % kMaxFences;
    --m_nCount;
}

void CGlStreamBuffers::WaitForFrame(uint64_t nFrame)
{
    if (nFrame >= m_nFrame)
        Mark(); // the frame being queued: fenced here
    while (m_nDoneUpTo < nFrame && m_nCount)
        WaitOldest();
}

void CGlStreamBuffers::Mark()
{
    if (!m_bTurned)
        return;
    m_bTurned = false;
    if (m_nCount == kMaxFences)
        WaitOldest();
    SFence& f = m_aFences[(m_nFirst + m_nCount) % kMaxFences];
    f.m_pSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    f.m_nFrame = m_nFrame;
    ++m_nCount;
    ++m_nFrame;
}

void CGlStreamBuffers::Turn(uint32_t id)
{
    SBuffer& b = m_aBuffers[id];
    b.m_aLeftIn[b.m_nCurrent] = m_nFrame;
    m_bTurned = true;
    const uint32_t next = (b.m_nCurrent + 1) % b.m_nCopies;
    const uint64_t leftIn = b.m_aLeftIn[next];
    if (FrameDone(leftIn))
    {
        b.m_nCurrent = next;
        return;
    }
    // Every copy is read by queued work: twice as many copies, once, while the buffer's copies stay within
    // their bound; past it the write waits for the oldest copy's frame.
    if (size_t(b.m_nCopies) * 2 * b.m_nStride <= kMostBytes && Store(b, b.m_nCopies * 2))
        return;
    WaitForFrame(leftIn);
    b.m_nCurrent = next;
}

void CGlStreamBuffers::Write(uint32_t id, const void* p, size_t n, bool bInPlace)
{
    if (!bInPlace)
        Turn(id);
    const SBuffer& b = m_aBuffers[id]; // after the turn: its storage may be new
    uint8_t* pTo = b.m_pMapped + size_t(b.m_nCurrent) * b.m_nStride;
    n = std::min(n, b.m_nBytes);
    if (p)
        std::memcpy(pTo, p, n);
    else
        std::memset(pTo, 0, n);
}

void CGlStreamBuffers::Stop()
{
    while (m_nCount)
    {
        glDeleteSync(m_aFences[m_nFirst].m_pSync);
        m_nFirst = (m_nFirst + 1) % kMaxFences;
        --m_nCount;
    }
    for (uint32_t id = 1; id < m_aBuffers.size(); ++id)
        Forget(id);
}

} // namespace Gpu
