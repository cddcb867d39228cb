// The geometry record table.
#include "engine/render/device/GeometryRecords.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"

#include <algorithm>
#include <cstring>

namespace
{

// Hands out slots of one fixed table and gives each slot its stream memory on demand.
// CreateGeometryTable has to succeed first; AllocGeometryRecord then claims a slot by writing a
// non-zero vertex count, and the stream getters allocate from an arena picked by the record's
// flags. ReleaseGeometryRecord frees a slot by zeroing that count. It only drops the stream
// pointers, because their memory belongs to the arenas.
bool DefaultCallback(GeometryRecord*) { return false; }

// A table entry: a record whose destructor (run by the main arena's reset) releases it.
struct SGeometryTableEntry : GeometryRecord
{
    // The record's fields have no default values, so the release routine, which writes them all
    // and reads none, doubles as the initialiser of raw arena memory.
    SGeometryTableEntry() { ReleaseGeometryRecord(this); }
    ~SGeometryTableEntry() { ReleaseGeometryRecord(this); }
};

// Owner: the scene thread that fills records (no lock, see the header).
SGeometryTableEntry* s_pRecords = nullptr;
int32_t s_nCount = 0;
// One past the highest index handed out; releasing a record does not lower it.
int32_t s_nHighWater = 0;

// The level flag is tested first, so it wins when both arena flags are set; with neither, the main
// arena serves.
MorvaEngine::CMixedAllocator* ArenaOf(const GeometryRecord& r)
{
    if (r.m_nFlags & kGeometryLevelArena)
        return MorvaEngine::GetLevelArena();
    if (r.m_nFlags & kGeometryFrameArena)
        return MorvaEngine::GetFrameArena();
    return MorvaEngine::GetMainArena();
}

} // namespace

void ReleaseGeometryRecord(GeometryRecord* p)
{
    if (!p)
        return;
    p->m_aReserved[0] = p->m_aReserved[1] = 0;
    p->m_nVertexCount = 0;
    p->m_nIndexCount = 0;
    p->m_nFlags = 0;
    p->m_pPositions = nullptr;
    for (void*& s : p->m_apStreams)
        s = nullptr;
    p->m_pCallback = &DefaultCallback;
    p->m_nUserValue = 0;
    p->m_nUserWord = 0;
    p->m_nUserInt = 1;
    p->m_nUserByte = 0;
}

bool CreateGeometryTable(int nCount)
{
    MorvaEngine::CMixedAllocator* arena = MorvaEngine::GetMainArena();
    SGeometryTableEntry* p = arena && nCount > 0 ? arena->Alloc<SGeometryTableEntry>(unsigned(nCount)) : nullptr;
    if (!p)
    {
        LogPrintf("Geometry records: no room for %d records in the main arena", nCount);
        return false;
    }
    s_pRecords = p;
    s_nCount = nCount;
    s_nHighWater = 0;
    return true;
}

int32_t GetGeometryTableSize() { return s_nCount; }

int32_t AllocGeometryRecord(int32_t nVertexCount, int32_t nPrimitiveCount, uint32_t nFlags)
{
    // The primitive cap keeps the index count within int32_t: 2^28 primitives at 3 indices each
    // give 805306368.
    if (!s_pRecords || nVertexCount <= 0 || nPrimitiveCount < 0 || nPrimitiveCount > (1 << 28))
    {
        LogPrintf("AllocGeometryRecord: refused (%d vertices, %d primitives)", nVertexCount, nPrimitiveCount);
        return -1;
    }
    // The scan includes the slot at the mark itself, which is the next untouched one. With a mark
    // of 3 it tries 0 to 3; with a full table of 5000 it stops at 4999.
    const int32_t last = std::min(s_nHighWater, s_nCount - 1);
    for (int32_t i = 0; i <= last; ++i)
    {
        GeometryRecord& r = s_pRecords[i];
        if (r.m_nVertexCount != 0)
            continue;
        r.m_nVertexCount = nVertexCount;
        // Kind 1 (lines) takes two indices per primitive and other kinds three: 10 primitives give
        // 20 or 30.
        r.m_nIndexCount = nPrimitiveCount * ((nFlags & 0x3F) == 1 ? 2 : 3);
        // The mask keeps the kind and arena bits but stops a caller from setting bits 30 and 31,
        // which this table manages itself.
        r.m_nFlags = (nFlags & 0x3FFFF) | kGeometryInUse;
        s_nHighWater = std::max(s_nHighWater, i + 1);
        return i;
    }
    LogPrintf("AllocGeometryRecord: all %d geometry records are in use", s_nCount);
    return -1;
}

GeometryRecord* GetGeometryRecord(int32_t nIndex)
{
    return s_pRecords && nIndex >= 0 && nIndex < s_nCount ? &s_pRecords[nIndex] : nullptr;
}

void SetGeometryPositions(int32_t nIndex, void* pBuffer)
{
    if (GeometryRecord* r = GetGeometryRecord(nIndex))
    {
        r->m_pPositions = pBuffer;
        r->m_nFlags |= kGeometryExternalPositions;
    }
}

namespace
{
void* Stream(int32_t nIndex, int nStream)
{
    GeometryRecord* r = GetGeometryRecord(nIndex);
    if (!r || r->m_nVertexCount <= 0)
        return nullptr;
    // Allocated at the first request and returned unchanged afterwards. A failed allocation leaves
    // the pointer null, so the next call tries again; a record with no indices gets a null index
    // stream.
    if (!r->m_apStreams[nStream])
    {
        MorvaEngine::CMixedAllocator* arena = ArenaOf(*r);
        if (!arena)
            return nullptr;
        if (nStream == 2)
            r->m_apStreams[2] = r->m_nIndexCount > 0 ? arena->AllocInts(unsigned(r->m_nIndexCount)) : nullptr;
        else
            r->m_apStreams[nStream] = arena->AllocAligned16(unsigned(r->m_nVertexCount));
    }
    return r->m_apStreams[nStream];
}
} // namespace

void* GetGeometryStreamA(int32_t nIndex) { return Stream(nIndex, 0); }
void* GetGeometryStreamB(int32_t nIndex) { return Stream(nIndex, 1); }
void* GetGeometryIndices(int32_t nIndex) { return Stream(nIndex, 2); }

void SetGeometryUserValue(int32_t nIndex, int32_t nValue)
{
    if (GeometryRecord* r = GetGeometryRecord(nIndex))
        r->m_nUserValue = nValue;
}
