#pragma once
// Dynamic geometry: vertices built on the CPU each frame (sprites, text, particles, lines, skinned
// vertices) written into five large dynamic vertex buffers used in turn, one per frame, each mapped once
// (write without overwrite: it was last drawn from five frames earlier). A DynamicDraw records one draw
// of such geometry and is drawn through its shader callback pass by pass.
//
// Threads: Reserve and the stream locks run under the dynamic geometry's mutex (job workers write
// geometry too); BeginFrame and EndFrame run on the game thread while the rendering thread is idle.
#include <cstdint>

#include "engine/foundation/resources/MaterialTable.h"

namespace Gpu
{
class IBuffer;
}
struct SemanticValue;

struct DynamicDraw
{
    int32_t m_nVertexCount;
    int32_t m_nPrimitiveType;    // 0 triangle list, 1 triangle strip, 2 line list
    // Called with the context {temporary render item, call index}: > 0 asks for one more pass.
    MorvaEngine::MaterialDrawFunction m_pfnCallback;
    SemanticValue* m_pParameters; // handed to the callback as the render item's parameter list
    Gpu::IBuffer* m_apStreams[16]; // by vertex-element kind, null when absent
    uint32_t m_aOffsets[16];       // bytes
    uint32_t m_nTexWidth9;         // floats per vertex of kinds 9 and 10
    uint32_t m_nTexWidth10;
    bool m_bRefused;               // a stream could not be reserved: the draw is skipped

    void Init();
    // Adds a parameter (semantic nId, value copied from pValue) to the draw's list, kept in the frame arena.
    void AddValue(int32_t nId, const void* pValue);
    // Draws the record; nothing without a callback or when a stream was refused.
    void Execute();
};

// Stride of a stream kind as Execute binds it; 0 for a kind it skips.
uint32_t DynamicStreamStride(const DynamicDraw& draw, int nKind);

struct SDynamicReservation
{
    Gpu::IBuffer* m_pBuffer = nullptr; // null: nothing reserved
    uint32_t m_nOffset = 0;            // bytes
};

// Write addresses of a draw's positions (3 floats), colours and texture coordinates (2 floats) a vertex.
struct SDynamicVertexStreams
{
    float* m_pPositions = nullptr;
    uint32_t* m_pColours = nullptr;
    float* m_pTexCoords = nullptr;
};

namespace DynamicGeometry
{
static constexpr int kBufferCount = 5;

// Creates the DrawList with nSlotCount slots, then the five buffers of nRingBytes; false when a buffer
// cannot be created.
bool Create(int32_t nRingBytes, int32_t nSlotCount);
// Releases the buffers and the draw lists.
void Release();
// Creates the mutex (DrawList::EnableLock).
void EnableLock();

// Next buffer, offset 0, mapped for writing (nothing while one is mapped).
void BeginFrame();
// Unmaps the buffer of this frame.
void EndFrame();

// nBytes at the write offset of the mapped buffer. Past the ring size, or with no buffer mapped, it
// returns no buffer and logs once a frame.
SDynamicReservation Reserve(uint32_t nBytes);
// The mapped address plus the offset; null for no buffer.
void* Address(Gpu::IBuffer* pBuffer, uint32_t nOffset);

// On the first call per record, reserve the stream (kind 0: 12 bytes a vertex, kind 11: 4, kind 9:
// 4 per float) and store it in the record; every call returns the stream's write address (null when
// refused).
void* LockPositions(DynamicDraw* pDraw);
void* LockColors(DynamicDraw* pDraw);
void* LockTexCoords(DynamicDraw* pDraw, uint32_t nFloatsPerVertex);
// Locks the positions, the colours and two-float texture coordinates of the draw into streams. When one
// of them is refused the draw's vertex count becomes 0 (it draws nothing) and it returns false.
bool LockPositionColorTex(DynamicDraw* pDraw, SDynamicVertexStreams& streams);

int32_t GetCurrentBufferIndex();
uint32_t GetWriteOffset();
int32_t GetRingSize();
bool IsMapped();
Gpu::IBuffer* GetBuffer(int nIndex);
uint32_t GetMapCount(); // maps since Create
} // namespace DynamicGeometry
