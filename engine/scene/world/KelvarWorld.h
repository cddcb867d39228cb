#pragma once
// CKelvarWorld: the one world of the running level. It owns the instance table (instances by id,
// the active list) and the static geometry read from the level's ".gel" file: polygons, vertices,
// floor zones with their link table, box cells, sectors and the tree that finds both. The world
// queries and volume collisions that run against it are declared here and live in
// WorldQuery.cpp and WorldCollision.cpp.
//
// Main thread only; nothing here is locked.

#include <cstdint>
#include <vector>

#include "engine/scene/world/KelvarCell.h"
#include "engine/scene/instance/KelvarInstance.h"

struct SWorldFileData;
class CMorvaInstance;

class CKelvarWorld
{
public:
    // Sets the process-wide world pointer, starts empty and loads "<name>.gel" when a name is given.
    explicit CKelvarWorld(const char* pName, bool bCellDataInLevelArena = false);
    // Destroys every instance of the table except lights (kind 2) and instances owned elsewhere (which are
    // only released), then the geometry.
    ~CKelvarWorld();
    CKelvarWorld(const CKelvarWorld&) = delete;
    CKelvarWorld& operator=(const CKelvarWorld&) = delete;

    // ---- instance table ----
    // Allocates the table once (count = capacity); callers set the count back to 0 at once.
    void InitInstanceTable(int32_t nCapacity);
    // Stores the instance at the next slot (doubling the table when full) and writes its id. Slots
    // that placed instances already hold are passed over (logged), never overwritten.
    CKelvarInstance** AddInstance(CKelvarInstance* pInstance);
    // Puts an instance at the slot of an id given by a file (the id is stored as given). False, with
    // a log line, for a negative id, a slot outside the table or a slot already taken.
    bool PlaceInstance(int32_t nId, CKelvarInstance* pInstance);
    // Instance at the slot of the id; null for a negative id, a slot outside the table or a free slot.
    CKelvarInstance* GetInstance(int32_t nId) const;
    // Puts the instance in the slot of the id in place of the one it holds, which also leaves the active
    // list (the new one takes its place there). Returns the instance that was in the slot (the caller
    // destroys it); null, with a log line, for a negative id, a slot outside the table or a null instance.
    CKelvarInstance* ReplaceInstance(int32_t nId, CKelvarInstance* pInstance);
    // Takes the instance out of the world: its slot (when it still holds it) and the active list are
    // cleared and it leaves its sector and the mobile instances; its id becomes -1. The instance itself is
    // not destroyed.
    void ReleaseInstance(CKelvarInstance* pInstance);
    // Puts the instance at the head of the active list (the instances the frame steps one by one) unless it
    // is on it already.
    void AddActiveInstance(CKelvarInstance* pInstance);
    int32_t GetInstanceCount() const { return m_nInstanceCount; }
    void SetInstanceCount(int32_t nCount);
    int32_t GetInstanceCapacity() const { return m_nInstanceCapacity; }
    int32_t GetSideValueA(int32_t nSlot) const { return m_anSideA[static_cast<size_t>(nSlot)]; }
    int32_t GetSideValueB(int32_t nSlot) const { return m_anSideB[static_cast<size_t>(nSlot)]; }

    // Sector membership, used by CKelvarInstance::LinkToCell / UnlinkFromCell: links an unlinked
    // instance into the sector under the point (own position when null), and takes a linked one
    // out of its sector's list (the list stays unchanged when the instance is missing from it).
    void LinkInstance(CKelvarInstance* pInstance, const SVec3* pPoint);
    void UnlinkInstance(CKelvarInstance* pInstance);

    CKelvarInstance* m_pActiveList = nullptr; // linked through m_pNextActive

    // ---- geometry ----
    // Replaces the geometry by "<name>.gel". A null name, a missing file or a polygon count of 0
    // give the empty world; a damaged file gives the empty world and one log line. Every instance
    // of the table is unlinked before and linked again after. Returns true when a file was read.
    bool Load(const char* pName);
    // Replaces the geometry by already-decoded file data (validated again). Same rules as Load.
    bool LoadFromData(const SWorldFileData& data, const char* pNameForLog);
    // One cell and one sector covering all space, nothing else.
    void MakeEmpty();

    int32_t FindCell(const SVec3& point) const;
    int32_t FindSector(const SVec3& point) const;
    // Floor zone under the point: 0 without vertices, -1 when no floor polygon lies under it.
    int32_t FindFloorZone(const SVec3& point, int32_t nStartCell = -1) const;
    // Whether the point lies over the polygon seen from above (within every edge on the x-z plane; a
    // polygon without vertices covers every point).
    bool PointOverPolygon(const WorldPolygon& polygon, const SVec3& p) const;

    void CloseZoneLink(int32_t nZoneA, int32_t nZoneB);
    void OpenZoneLink(int32_t nZoneA, int32_t nZoneB);
    void OpenZoneLinkOneWay(int32_t nZoneA, int32_t nZoneB);
    uint8_t GetZoneLink(int32_t nZoneA, int32_t nZoneB) const;

    int32_t GetVertexCount() const { return static_cast<int32_t>(m_aVertices.size()); }
    int32_t GetPolygonCount() const { return static_cast<int32_t>(m_aPolygons.size()); }
    int32_t GetCellCount() const { return static_cast<int32_t>(m_aCells.size()); }
    int32_t GetSectorCount() const { return static_cast<int32_t>(m_aSectors.size()); }
    int32_t GetFloorZoneCount() const { return static_cast<int32_t>(m_aZones.size()); }
    const SVec3& GetVertex(int32_t n) const { return m_aVertices[static_cast<size_t>(n)]; }
    uint16_t GetVertexColour(int32_t n) const { return m_aVertexColours[static_cast<size_t>(n)]; }
    WorldPolygon& GetPolygon(int32_t n) { return m_aPolygons[static_cast<size_t>(n)]; }
    const WorldPolygon& GetPolygon(int32_t n) const { return m_aPolygons[static_cast<size_t>(n)]; }
    CKelvarCell& GetCell(int32_t n) { return m_aCells[static_cast<size_t>(n)]; }
    const CKelvarCell& GetCell(int32_t n) const { return m_aCells[static_cast<size_t>(n)]; }
    CKelvarCell& GetSector(int32_t n) { return m_aSectors[static_cast<size_t>(n)]; }
    const FloorZone& GetFloorZone(int32_t n) const { return m_aZones[static_cast<size_t>(n)]; }
    // The box that holds floor zone n's polygons (minimum above maximum for a zone without a bounded
    // polygon); false outside the zones.
    bool GetFloorZoneBounds(int32_t n, SVec3* pMin, SVec3* pMax) const;
    bool IsCellDataInLevelArena() const { return m_bCellDataInLevelArena; }

    // ---- world queries (WorldQuery.cpp) ----
    void FindGroundHeight(const SVec3& point, int32_t nStartCell = -1);
    void QuerySegment(const SVec3& start, const SVec3& end, int32_t nStartCell = -1);
    // The polygon parts of the two queries, for callers that want the world's polygons only.
    void DropToFloor(const SVec3& point, int32_t nStartCell = -1);
    void TraceSegmentFront(const SVec3& start, const SVec3& end, int32_t nStartCell = -1);
    // TraceSegmentFront's walk without stamps, hitting polygons from either side (box edges).
    void TraceSegmentCells(const SVec3& start, const SVec3& end, int32_t nStartCell = -1);
    bool AddMobileInstance(CMorvaInstance* pInstance, bool bRefuseDuplicates);
    bool RemoveMobileInstance(CMorvaInstance* pInstance);
    // An instance placed or shown after the level's load (a building, a door, a chest, a destructible) is in
    // none of the cells' reference lists the queries walk: this links it into the sector under the point (its
    // own position when null) and, when its mesh has collision nodes, into the moving instances, so segment
    // queries (a walker's look ahead, a shot) and volume collisions meet it as they meet the level's own. A
    // linked instance is first taken out, so placing it again links it where it now stands. The instance
    // must hold its slot of the instance table (AddInstance). False when it has no collision node or the
    // moving list is full (it is then linked into its sector only).
    bool LinkPlacedInstance(CMorvaInstance* pInstance, const SVec3* pPoint = nullptr);
    // Takes such an instance out of its sector and out of the moving instances; harmless for one in neither.
    void UnlinkPlacedInstance(CMorvaInstance* pInstance);

    // ---- volume collisions (WorldCollision.cpp) ----
    // Volume collisions: true on any contact; WorldQueryResult holds m_nHitState (2 for a polygon,
    // 3 when an instance hook reports it) and m_vPushOut, the push that frees the volume.
    bool CollideSphere(const SVec3& centre, float fRadius, bool bNewPass, int32_t nStartCell = -1);
    // Upright body: a cylinder of radius fRadius up to fUp above the centre, a cone frustum from
    // radius 13.75 at fDown below the centre to fRadius at the centre; fRadius must exceed 13.75.
    // pTransform (12 floats) moves the polygons' vertices for this test only. nStartCell, when valid, is
    // taken as the cell of the centre (a caller that found it already).
    bool CollideEllipsoid(const SVec3& centre, float fRadius, float fUp, float fDown, bool bNewPass,
                          const float* pTransform = nullptr, int32_t nStartCell = -1);
    void GatherCellsSphere(const SVec3& centre, float fRadius, int32_t nStartCell);
    void GatherCellsUpright(const SVec3& centre, float fRadius, float fUp, float fDown, int32_t nStartCell = -1);

    // ---- script volumes (ScriptVolume.cpp) ----
    // Runs the script-volume test of every instance referenced by the cell (the cell under the point when
    // -1); returns the last hook's result.
    int TestScriptVolumes(const SVec3& point, int32_t nCell, const CKelvarInstance* pMover);
    // Runs the tracking hook once per instance of the cell under the point and of the dynamic list.
    void TrackScriptVolumes(const SVec3& point, const CKelvarInstance* pMover);

    // Instance reference of a cell, or a dynamic/mobile id with high half 0xFFFF, to its instance.
    CKelvarInstance* InstanceOfReference(uint32_t nReference) const;

private:
    friend struct SWorldQueryAccess;

    void UnlinkAllInstances();
    void LinkAllInstances();
    void FreeGeometry();
    int32_t ValidStartCell(int32_t nStartCell, const SVec3& point) const;
    // Neighbour of cell nCell across a face, crossed at point: a cell index or WORLD_NO_CELL.
    int32_t CrossFace(int32_t nCell, int nFace, const SVec3& point) const;
    void InstancePassSegment(const SVec3& start, const SVec3& end);
    void InstancePassGround(const SVec3& point);
    void GatherFaces(int32_t nCell, const struct SGatherVolume& volume);
    void GatherSubtree(const WorldNode* pRoot, int32_t nChild, const struct SGatherVolume& volume);
    void GatherLeaf(int32_t nLeaf, const struct SGatherVolume& volume);
    void GatherCells(int32_t nStartCell, const struct SGatherVolume& volume);

    // instance table
    int32_t m_nInstanceCount = 0;
    int32_t m_nInstanceCapacity = 0;
    std::vector<CKelvarInstance*> m_apInstances;
    std::vector<int32_t> m_anSideA;
    std::vector<int32_t> m_anSideB;
    bool m_bCellDataInLevelArena = false;

    // geometry
    std::vector<SVec3> m_aVertices;
    std::vector<uint16_t> m_aVertexColours; // 15-bit colour per vertex
    std::vector<WorldPolygon> m_aPolygons;
    std::vector<int32_t> m_aPolygonIndexBlock; // every polygon's vertex indices, one after another
    std::vector<WorldNode> m_aTree;
    std::vector<CKelvarCell> m_aCells;
    std::vector<CKelvarCell> m_aSectors;
    std::vector<int32_t> m_aCellPolygonBlock;  // polygon lists of cells and sectors
    std::vector<SPolygonBounds> m_aCellGroupBoundsBlock;      // bounds of each group of those lists' entries
    std::vector<SPolygonBoundsGroup> m_aCellPolygonGroupBlock; // and of their polygons, group by group
    std::vector<WorldNode> m_aCellNodeBlock;   // local trees of cells and sectors
    std::vector<FloorZone> m_aZones;
    std::vector<uint8_t> m_aZoneLinks;         // Z x Z, row j held by zone j
    std::vector<SPolygonBounds> m_aZoneBounds; // one box per floor zone
};

// The world of the running level; set by the constructor, cleared by the destructor of that world.
extern CKelvarWorld* g_pKelvarWorld;

// Appends text to a 256-byte buffer: at most 255 characters end up in it.
void BoundedStrCat(char* pBuffer, const char* pText);
