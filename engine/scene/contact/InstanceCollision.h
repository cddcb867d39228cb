#pragma once
// Collision queries of skinned instances (the hooks are members of CInstance_Polygonal) and the geometric
// helpers the game side calls for cylinders, capsules and spheres.
//
// A skinned instance collides through the convex hulls of its collision bones, posed by the bones' matrices
// of the current frame. Results go to WorldQueryResult (WorldQuery.h); first contacts of a bone during a
// volume query go to the scene's contact ring (SceneSettings.h). Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CKelvarWorld;

// Header of a contact record written by CInstance_Polygonal::CollectSphereContacts, followed by m_nCount
// vertices of four floats (x, y, z and the clipping value).
struct SContactRecordHeader
{
    int32_t m_nKind;      // 3: a skinned instance's hull polygon
    int32_t m_nInstance;  // the instance's m_nId
    int32_t m_nPart;      // position of the bone in the skin's collision bone list
    int32_t m_nCount;     // clipped vertices, > 0
};

// Vertical cylinders standing on their centres. On overlap writes the horizontal push of B away from A
// (zero when the centres nearly coincide in XZ) and returns 1; else 0.
int CylinderOverlap(const SVec3& vCentreA, float fRadiusA, float fHeightA, const SVec3& vCentreB, float fRadiusB,
                    float fHeightB, SVec3* pPush);
// 0.5 when the segment meets the vertical cylinder of the radius around the centre within its height band
// (half height, less 0.1 at each end); -1 otherwise.
float SegmentCircleHitXZ(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, float fRadius,
                         float fHalfHeight);
// First non-negative parameter (units of the segment) at which its line meets the sphere; -1 when none.
float SegmentSphereFirstHit(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, float fRadius);
// Entry parameter clamped at 0 (0 when the start is inside); -1 when the sphere lies wholly behind the start
// or is missed.
float SegmentSphereEntry(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, float fRadius);
// 1 when a sphere moving along the segment touches the upright capsule standing on vBase.
int SweptSphereCapsuleTest(const SVec3& vStart, const SVec3& vEnd, float fSphereRadius, const SVec3& vBase,
                           float fCapsuleRadius, float fCapsuleHeight);
// 1 when the segment (its start when shorter than sqrt(0.001)) meets the sphere of radius fRadius + fRadiusPlus.
int SegmentTouchesSphere(const SVec3& vStart, const SVec3& vEnd, float fRadiusPlus, const SVec3& vCentre,
                         float fRadius);
// Walks from the start to the end in floor(length / step) + 1 equal steps, pushing a sphere of radius 50
// out of the world after each; the final point goes to pOut. Returns the last non-zero hit state. A step
// that is not positive walks in one step.
int SweepSphereAlongSegment(CKelvarWorld& world, SVec3* pOut, const SVec3& vStart, const SVec3& vEnd, float fStep);
