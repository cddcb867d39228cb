#pragma once
// World collisions of volumes: spheres and upright bodies (CKelvarWorld::CollideSphere and
// CKelvarWorld::CollideEllipsoid, declared with the world), oriented boxes, and the polygon tests
// and clipping they are made of. Results go to WorldQueryResult (WorldQuery.h). Main thread only.

#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CKelvarWorld;
class CKelvarCell;
struct WorldPolygon;

constexpr int32_t CLIP_POLYGON_MAX_VERTICES = 64;
// Radius of an upright body's frustum at its bottom.
constexpr float UPRIGHT_BOTTOM_RADIUS = 13.75f;
// Most spheres an oriented box is filled with; larger fills are refused (logged).
constexpr int32_t ORIENTED_BOX_MAX_SPHERES = 65536;

// A polygon for ClipPolygonByPlanes: vertices of four floats (x, y, z and a value clipping leaves).
struct SClipPolygon
{
    int32_t m_nCount = 0;
    uint32_t m_anAttributes[4] = {}; // carried from input to output
    float m_afVertices[CLIP_POLYGON_MAX_VERTICES][4] = {};
};

// Planes (nx, ny, nz, d): a point stays when nx x + ny y + nz z + d >= 0.
struct SClipPlaneSet
{
    int32_t m_nCount = 0;
    const float (*m_pPlanes)[4] = nullptr;
};

// Clips by each plane in turn; the output count is 0 when a plane leaves fewer than three
// vertices or the set is empty. Vertices beyond CLIP_POLYGON_MAX_VERTICES are not added.
void ClipPolygonByPlanes(const SClipPlaneSet& planes, const SClipPolygon& in, SClipPolygon& out);

// Box touches: strictly closer than the radius (a centre inside counts).
bool SphereTouchesBox(const SVec3& centre, float fRadius, const CKelvarCell& cell);
bool UprightTouchesBox(const SVec3& centre, float fRadius, float fUp, float fDown, const CKelvarCell& cell);

// Polygon tests; on contact the push is returned split into its positive and negative parts.
bool CollidePolygonSphere(const CKelvarWorld& world, const WorldPolygon& polygon, const SVec3& centre, float fRadius,
                          SVec3* pPositive, SVec3* pNegative);
bool CollidePolygonUpright(const CKelvarWorld& world, const WorldPolygon& polygon, const float* pTransform,
                           const SVec3& centre, float fRadius, float fUp, float fDown, SVec3* pPositive,
                           SVec3* pNegative);
// The signs of (u x v).dir over the edges all agree (0 counts as positive): either winding passes.
bool SegmentCrossesPolygon(const CKelvarWorld& world, const WorldPolygon& polygon, const SVec3& start, const SVec3& dir);

// An oriented box (rotation rows X, Y, Z; half extents) against the world: sets m_nHitState,
// non-zero when it touches the world's polygons or an instance. Traces the twelve edges, then
// fills the box with spheres.
int32_t CollideOrientedBox(CKelvarWorld& world, const SVec3& centre, const float* pRotation9, const SVec3& halfExtents);
