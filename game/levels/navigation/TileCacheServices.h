#pragma once
// The tile cache's helpers: the linear allocator for a rebuild's temporary data, the FastLZ compressor of
// the layers, and the mesh process that gives built polygons their flags and the level's off-mesh links.
#include <cstddef>
#include <cstdint>

#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

struct SOffMeshConnections;

// One buffer from Detour's allocator; allocations move a top that each reset brings back to 0. Each
// allocation starts on a multiple of kAlignment bytes from the buffer's start (Detour's allocator gives
// blocks aligned at least as much).
class LinearAllocator : public dtTileCacheAlloc
{
public:
    static constexpr size_t kAlignment = alignof(std::max_align_t);

    explicit LinearAllocator(size_t nCapacity);
    ~LinearAllocator() override;
    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    void reset() override;
    void* alloc(size_t nSize) override; // null when it does not fit
    void free(void*) override {}

    // Frees the buffer and takes a new one of that capacity.
    void SetCapacity(size_t nCapacity);
    size_t GetCapacity() const { return m_nCapacity; }
    size_t GetTop() const { return m_nTop; }
    size_t GetPeak() const { return m_nPeak; }

private:
    unsigned char* m_pBuffer = nullptr;
    size_t m_nCapacity = 0;
    size_t m_nTop = 0;
    size_t m_nPeak = 0;
};

class FastLZCompressor : public dtTileCacheCompressor
{
public:
    int maxCompressedSize(int nBufferSize) override;
    dtStatus compress(const unsigned char* pBuffer, int nBufferSize, unsigned char* pCompressed,
                      int nMaxCompressedSize, int* pCompressedSize) override;
    // Failure for a corrupt block; nothing is written past the buffer.
    dtStatus decompress(const unsigned char* pCompressed, int nCompressedSize, unsigned char* pBuffer,
                        int nMaxBufferSize, int* pBufferSize) override;
};

class MeshProcess : public dtTileCacheMeshProcess
{
public:
    void process(dtNavMeshCreateParams* pParams, unsigned char* pAreas, unsigned short* pFlags) override;

    // The table handed to every tile built; null hands none.
    void SetConnections(const SOffMeshConnections* pTable) { m_pTable = pTable; }
    const SOffMeshConnections* GetConnections() const { return m_pTable; }

private:
    const SOffMeshConnections* m_pTable = nullptr;
};
