// The storage of the OpenGL device's streamed buffers: dynamic buffers, and default-usage vertex, index and
// constant buffers, whose whole bytes are written again and again while draws that read the old bytes may
// still be queued.
//
// Each such buffer keeps a row of copies in one OpenGL buffer made once and mapped for good. A write that
// replaces the bytes (a discarding map, an update) goes to a copy no queued work reads any more, and the
// buffer's later draws read that copy; a write that promises to leave the bytes queued draws read as they
// are (a map without overwrite) goes into the copy in use. A fence at each frame's end (where the device
// hands a frame over or waits for its work) tells which copies the frames in flight still read. A buffer
// replaced more often within the frames in flight than it has copies gets twice as many, once: a steady
// frame makes no storage and waits for nothing.
//
// Context thread only: every call is an OpenGL call or follows one.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Gpu
{

class CGlStreamBuffers
{
public:
    CGlStreamBuffers() = default;
    CGlStreamBuffers(const CGlStreamBuffers&) = delete;
    CGlStreamBuffers& operator=(const CGlStreamBuffers&) = delete;

    // Offsets of copies are multiples of nAlign (a power of two: the uniform buffer offset alignment).
    void SetAlignment(size_t nAlign) { m_nAlign = nAlign; }
    // A buffer of nBytes, its copies zero; its id, 0 when OpenGL cannot map its storage (the device then
    // gives it storage of its own).
    uint32_t Make(size_t nBytes);
    void Forget(uint32_t id);
    // Writes the buffer's bytes, the first n of p (zeros when p is null): into a free copy, or into the copy
    // in use when bInPlace (the writer leaves the bytes queued draws read as they are).
    void Write(uint32_t id, const void* p, size_t n, bool bInPlace);
    // Turns to a free copy without writing it (OpenGL writes it: a copy between buffers).
    void Turn(uint32_t id);
    GLuint Name(uint32_t id) const { return m_aBuffers[id].m_nName; }
    GLintptr Offset(uint32_t id) const
    {
        const SBuffer& b = m_aBuffers[id];
        return GLintptr(b.m_nCurrent * b.m_nStride);
    }
    // The end of a frame: a fence after the work queued so far (none when no buffer turned from a copy
    // since the last one: no copy then waits for this frame).
    void Mark();
    void Stop();

private:
    struct SBuffer
    {
        GLuint m_nName = 0;
        uint8_t* m_pMapped = nullptr;
        size_t m_nBytes = 0, m_nStride = 0;
        uint32_t m_nCopies = 0, m_nCurrent = 0;
        std::vector<uint64_t> m_aLeftIn; // per copy: the frame in which the buffer last turned from it
        bool m_bUsed = false;
    };
    struct SFence
    {
        GLsync m_pSync = nullptr;
        uint64_t m_nFrame = 0;
    };
    static constexpr uint32_t kFirstCopies = 3;
    static constexpr size_t kMostBytes = size_t(64) << 20; // a buffer's copies together; beyond, a write waits
    static constexpr size_t kMaxFences = 16;

    bool Store(SBuffer& b, uint32_t nCopies);
    bool FrameDone(uint64_t nFrame);
    void WaitForFrame(uint64_t nFrame);
    void WaitOldest();

    std::vector<SBuffer> m_aBuffers = std::vector<SBuffer>(1); // id 0: none
    std::vector<uint32_t> m_aFreeIds;
    size_t m_nAlign = 256;
    uint64_t m_nFrame = 1;    // the frame whose work is being queued
    uint64_t m_nDoneUpTo = 0; // the fences of the frames up to this one have signalled
    bool m_bTurned = false;   // a buffer turned from a copy in the frame being queued: it needs its fence
    std::array<SFence, kMaxFences> m_aFences;
    size_t m_nFirst = 0, m_nCount = 0;
};

} // namespace Gpu
