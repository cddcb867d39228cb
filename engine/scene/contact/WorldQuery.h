#pragma once
// World queries: how high the ground is under a point (CKelvarWorld::FindGroundHeight) and what a
// segment hits first (CKelvarWorld::QuerySegment); the volume collisions share the machinery. A
// query walks the world's box cells and tests their polygons, then offers itself to the instances
// that may be concerned through their hooks: those referenced by the visited cells, the dynamic
// instances of the frame and the mobile instances (render instances with collision nodes).
//
// Results go to the one process-wide record WorldQueryResult, read by the caller right after the
// call. Everything here belongs to the main thread; queries allocate nothing.

#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CKelvarInstance;
class CKelvarWorld;
class CMorvaInstance;
struct WorldPolygon;

enum EWorldHitState : int32_t
{
    e_WorldHit_None = 0,
    e_WorldHit_Incomplete = 1, // segment: no exit face in the start cell; ground: no floor below
    e_WorldHit_Polygon = 2,
    e_WorldHit_Instance = 3,   // set by instance hooks
};

constexpr int32_t WORLD_QUERY_MOBILE_HITS = 16;
constexpr int32_t WORLD_QUERY_DYNAMIC_CAPACITY = 1024;
constexpr int32_t WORLD_QUERY_DEFAULT_CELL_LIST = 2048;

struct SWorldQueryResult
{
    int32_t m_nHitState = 0;
    float m_fHitDistance = 0;      // segment: parameter 0 (start) .. 1 (end); ground: drop to the ground
    float m_fGroundHeight = 0;
    int32_t m_nHitPolygon = 0;     // ground: -1 when none
    SVec3 m_vSegmentDirection;     // end - start, or (0, -1, 0) for the ground
    int32_t m_nHitInstance = 0;    // slot, set by instance hooks
    SVec3 m_vSegmentStart;
    int32_t m_nHitPart = 0;
    float m_vHitPlane[4] = {0, 1, 0, 0};
    SVec3 m_vPushOut;              // last volume collision
    int32_t m_nHitCell = -1;
    int32_t m_nPassCounter = -1;   // collision pass, bumped by volume collisions asked for a new pass
    int32_t m_nMobileHitCount = 0;
    int32_t m_anMobileHits[WORLD_QUERY_MOBILE_HITS] = {};
    bool m_bMobileTests = true;
};

extern SWorldQueryResult WorldQueryResult;

// Allocates the visited-cell list and resets the result (start-up).
void InitWorldQueries(int32_t nCellListCapacity);
// Result to its initial values, lists emptied (start-up and level close).
void ResetWorldQueries();

// The frame's dynamic instances (at most WORLD_QUERY_DYNAMIC_CAPACITY - 1).
void ClearDynamicInstances();
bool AddDynamicInstance(CKelvarInstance* pInstance);
// Empties the list, then adds the skinned instances of the active list that carry the dynamic flag.
void GatherDynamicInstances(const CKelvarWorld& world);
int32_t GetDynamicInstanceCount();

// Mobile instances: render instances whose mesh has a collision node.
void InitMobileInstances(int32_t nCapacity, CMorvaInstance* const* ppInstances, int32_t nCount);
void FreeMobileInstances();
int32_t GetMobileInstanceCount();
CMorvaInstance* GetMobileInstance(int32_t n);
bool HasCollisionNodes(const CMorvaInstance* pInstance);
// Takes the instance out of the mobile instances wherever it stands in them (the world's release of an
// instance calls it, so the list never keeps one that is gone); harmless for one not in them.
void ForgetMobileInstance(const CKelvarInstance* pInstance);

// Visited cells of the last query, in visit order.
int32_t GetVisitedCellCount();
int32_t GetVisitedCell(int32_t n);
// Stamp of the current instance pass: hooks compare it with their m_nQueryStamp.
uint32_t GetInstanceQueryStamp();

// The sight-line test of gameplay code: true when a segment query of the loaded world (g_pKelvarWorld)
// between the two points hits neither a polygon nor an instance; true without a world.
bool IsWorldSegmentClear(const float* pStart3, const float* pEnd3);

// True when the line through start along dir passes through the polygon seen against its winding.
bool RayCrossesPolygon(const CKelvarWorld& world, const WorldPolygon& polygon, const SVec3& start, const SVec3& dir);
