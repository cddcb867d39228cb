#pragma once
// Mesh vertex streams and GPU uploads: per mesh slot one row, per sub-mesh one vertex and one index buffer,
// the vertex stride and the byte offset of every vertex slot inside a vertex. While a mesh file is read,
// the stream code lays out each sub-mesh's vertices, hands the reader CPU memory to fill, converts the
// swapped file layout into the GPU layout and turns the memory into GPU buffers (SceneGpu.h).
//
// The streams keep the first LOD's buffers of a sub-mesh; further LODs of a description are not kept.
// No lock of its own: the mesh reader holds loader mutex 0 around a sub-mesh's set-up, requests and flush.
#include <cstdint>
#include <vector>

#include "engine/scene/mesh/MeshTable.h"

inline constexpr int kVertexSlots = 21;
inline constexpr int kMeshPendingBuffers = 32;

struct SMeshSubMeshStream
{
    uint8_t* m_pVertexData = nullptr;  // CPU memory while the mesh loads (heap)
    void* m_pVertexBuffer = nullptr;   // GPU vertex buffer
    int32_t m_nVertexCount = 0;
    uint8_t* m_pIndexData = nullptr;
    void* m_pIndexBuffer = nullptr;    // 16-bit indices
    int32_t m_nIndexBytes = 0;         // triangle count x 6
    int32_t m_aOffsets[kVertexSlots];  // bytes into a vertex, -1 none
    uint8_t m_nSourceStride = 255;     // bytes per vertex in the file
    uint8_t m_nVertexStride = 255;     // bytes per vertex in the GPU buffer
    // Made by the render device's loader (else by the in-memory recorder, before start-up installed the
    // device's): a buffer is released by the kind of loader that made it.
    bool m_bDeviceVertexBuffer = false;
    bool m_bDeviceIndexBuffer = false;
    SMeshSubMeshStream();
};

struct MeshStreamRow
{
    std::vector<SMeshSubMeshStream> m_aSubMeshes;
};

struct SMeshVertexStream
{
    void* m_pBuffer = nullptr;
    uint32_t m_nStride = 0;
    int32_t m_nOffset = -1;
    bool m_bDeviceBuffer = false; // made by the render device's loader (else a record of the recorder)
};

bool MeshCreateStreamTable(int32_t nCount);
void MeshReleaseStreamTable();
// Frees a row's CPU memory and releases its GPU buffers (level release).
void MeshReleaseStreamRow(MeshHandle h);
const MeshStreamRow* MeshGetStreamRow(MeshHandle h);

// MeshSetHeader, then the row's columns for the header's sub-meshes; false when offset 100 is not 0.
bool MeshSetupStreams(MeshHandle h, const SMeshHeader& header);
// MeshSetSubMeshFromLod, then the layout and CPU memory of LOD 0. bSwapped: file sizes vs GPU sizes.
bool MeshSetupSubMeshStreams(MeshHandle h, const SMeshLodDesc& desc, bool bSwapped);
// CPU memory to fill (null when none); a request of memory already pending adds a reference.
// The CPU memory of a sub-mesh while it loads (null when none); the row belongs to the mesh's load.
uint8_t* MeshGetVertexData(MeshHandle h, int32_t s);
uint8_t* MeshGetIndexData(MeshHandle h, int32_t s);
uint8_t* MeshRequestVertexBuffer(MeshHandle h, int32_t s, int32_t l);
uint8_t* MeshRequestIndexBuffer(MeshHandle h, int32_t s, int32_t l);
int MeshGetPendingCount();
int MeshGetPendingReferences(const void* pMemory);
// Creates the GPU buffers of every pending entry and frees their CPU memory; false when one failed.
bool MeshFlushPendingBuffers();
// Swapped file layout to GPU layout; returns the destination stride (0 for a bad description).
uint32_t MeshConvertVertices(MeshHandle h, const SMeshLodDesc& desc, const uint8_t* pSrc, uint8_t* pDst, uint32_t nBytes);

// {null, 0, -1} when the sub-mesh has no element in the slot.
bool MeshGetVertexStream(MeshHandle h, int32_t s, int32_t l, int32_t nSlot, SMeshVertexStream* pOut);
// pDeviceMade (optional) receives whether the render device's loader made the buffer.
void* MeshGetIndexBuffer(MeshHandle h, int32_t s, int32_t l, bool* pDeviceMade = nullptr);

int32_t MeshGetVertexElementSlot(int32_t nType, int32_t nSubType);
int32_t MeshGetVertexElementClass(int32_t nType);
// Bytes of a slot's element: native layout, file (swapped) layout, GPU (swapped) layout; component count.
int32_t MeshNativeElementSize(int32_t nSlot);
int32_t MeshSwappedFileSize(int32_t nSlot);
int32_t MeshSwappedGpuSize(int32_t nSlot);
int32_t MeshSwappedComponents(int32_t nSlot);
