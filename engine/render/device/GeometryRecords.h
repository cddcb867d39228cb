#pragma once
// The geometry record table: a fixed table of CPU-side geometry records whose vertex and index streams
// live in the engine arenas (the scene side fills records to draw collision meshes in debug colours).
// No lock: its user takes and fills records on one thread.
#include <cstdint>

struct GeometryRecord
{
    uint64_t m_aReserved[2];
    int32_t m_nVertexCount;   // 0: a free record
    int32_t m_nIndexCount;
    uint32_t m_nFlags;        // bits 0-5 primitive kind (1 lines), 0x800 level arena, 0x1000 frame arena,
                              // bit 30 external positions, bit 31 in use
    void* m_pPositions;
    void* m_apStreams[8];     // 0 vertex stream A, 1 vertex stream B, 2 index stream
    bool (*m_pCallback)(GeometryRecord*);
    int32_t m_nUserValue;
    uint64_t m_nUserWord;
    int32_t m_nUserInt;
    uint8_t m_nUserByte;
};

static constexpr int kGeometryRecords = 5000;
static constexpr uint32_t kGeometryLevelArena = 0x800;
static constexpr uint32_t kGeometryFrameArena = 0x1000;
static constexpr uint32_t kGeometryExternalPositions = 1u << 30;
static constexpr uint32_t kGeometryInUse = 1u << 31;

// Allocates the records in the main arena, each with a destructor record running ReleaseGeometryRecord.
bool CreateGeometryTable(int nCount);
// The first free record up to the high-water mark; -1 (with a log line) when every record is in use or
// there is no table.
int32_t AllocGeometryRecord(int32_t nVertexCount, int32_t nPrimitiveCount, uint32_t nFlags);
GeometryRecord* GetGeometryRecord(int32_t nIndex); // null out of range
void SetGeometryPositions(int32_t nIndex, void* pBuffer);
void* GetGeometryStreamA(int32_t nIndex);
void* GetGeometryStreamB(int32_t nIndex);
void* GetGeometryIndices(int32_t nIndex);
void SetGeometryUserValue(int32_t nIndex, int32_t nValue);
void ReleaseGeometryRecord(GeometryRecord* pRecord);
int32_t GetGeometryTableSize();
