// The per-instance draw-callback table and the lookup of render instances by handle.
#include <cstdlib>
#include <new>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"

namespace
{
// Zeroed memory gives a null function, which GetInstanceDrawCallback hands out as no callback.
struct SCallbackPair
{
    MorvaEngine::MaterialDrawFunction m_pfn;
    void* m_pData;
};
// One instance's callbacks, a pair for each submesh. The count stays 0 whenever the array is null,
// so loops over it need no null test.
struct SInstanceCallbacks
{
    SCallbackPair* m_pPairs;
    int32_t m_nCount;
};
// Main thread: sized at level load, filled by the level loader and game code, read by the drawing code.
SInstanceCallbacks* s_pTable = nullptr;
int32_t s_nTableCount = 0;
MorvaInstanceResolver s_pfnResolver = nullptr;

// Keeps just the slot bits of the handle, so handles that differ in their other bits share an
// entry. Null for a slot beyond the table.
SInstanceCallbacks* Entry(uint32_t nInstanceId)
{
    const int64_t n = int64_t(nInstanceId & INSTANCE_SLOT_MASK);
    return s_pTable && n < s_nTableCount ? &s_pTable[n] : nullptr;
}
} // namespace

bool InitInstanceDrawCallbackTable(int32_t nCount)
{
    // Releases an earlier table with its pair arrays, so a second call does not leak them.
    FreeInstanceDrawCallbackTable();
    // Zero entries is a valid request that leaves no table; a negative count fails.
    if (nCount <= 0)
        return nCount == 0;
    s_pTable = static_cast<SInstanceCallbacks*>(std::calloc(size_t(nCount), sizeof(SInstanceCallbacks)));
    if (!s_pTable)
    {
        LogPrintf("Instance draw callbacks: no memory for %d entries", nCount);
        return false;
    }
    s_nTableCount = nCount;
    return true;
}

void FreeInstanceDrawCallbackTable()
{
    // The entries own their pair arrays, which must go before the table that points at them.
    for (int32_t i = 0; s_pTable && i < s_nTableCount; ++i)
        std::free(s_pTable[i].m_pPairs);
    std::free(s_pTable);
    s_pTable = nullptr;
    s_nTableCount = 0;
}

int32_t GetInstanceDrawCallbackTableCount()
{
    return s_nTableCount;
}

// Starts the instance afresh: callbacks set earlier are lost, and a failed allocation leaves it
// with none.
void InitInstanceDrawCallbacks(uint32_t nInstanceId, int32_t nMesh)
{
    SInstanceCallbacks* p = Entry(nInstanceId);
    if (!p)
        return;
    std::free(p->m_pPairs);
    p->m_pPairs = nullptr;
    p->m_nCount = 0;
    const int32_t n = int32_t(MeshGetSubMeshCount(nMesh));
    if (n <= 0)
        return;
    p->m_pPairs = static_cast<SCallbackPair*>(std::calloc(size_t(n), sizeof(SCallbackPair)));
    p->m_nCount = p->m_pPairs ? n : 0;
}

void UpdateInstanceDrawCallbacks(uint32_t nInstanceId, int32_t nMesh)
{
    SInstanceCallbacks* p = Entry(nInstanceId);
    // Rebuilds only when the submesh count differs, so a change to a mesh with equally many
    // submeshes keeps the callbacks.
    if (p && p->m_nCount != int32_t(MeshGetSubMeshCount(nMesh)))
        InitInstanceDrawCallbacks(nInstanceId, nMesh);
}

void SetInstanceDrawCallback(MorvaEngine::MaterialDrawFunction pfn, uint32_t nInstanceId, int32_t nSubMesh)
{
    SInstanceCallbacks* p = Entry(nInstanceId); // an id beyond the table changes nothing
    if (!p)
        return;
    // A negative submesh sets the function for the whole instance.
    if (nSubMesh < 0)
    {
        for (int32_t i = 0; i < p->m_nCount; ++i)
            p->m_pPairs[i].m_pfn = pfn;
    }
    else if (nSubMesh < p->m_nCount)
        p->m_pPairs[nSubMesh].m_pfn = pfn;
}

MorvaEngine::MaterialDrawFunction GetInstanceDrawCallback(uint32_t nInstanceId, int32_t nSubMesh)
{
    const SInstanceCallbacks* p = Entry(nInstanceId);
    if (!p || nSubMesh < 0 || nSubMesh >= p->m_nCount)
        return nullptr;
    return p->m_pPairs[nSubMesh].m_pfn;
}

void SetMorvaInstanceResolver(MorvaInstanceResolver pfn)
{
    s_pfnResolver = pfn;
}

CMorvaInstance* GetMorvaInstance(int32_t nInstanceId)
{
    // -1 is tested before masking, which would turn it into an ordinary slot number.
    return s_pfnResolver && nInstanceId != -1 ? s_pfnResolver(uint32_t(nInstanceId) & INSTANCE_SLOT_MASK) : nullptr;
}
