#pragma once
// Convex overlap shapes and their GJK intersection test: oriented boxes (the box nodes of a building's
// mesh) against upright cylinders (characters). Nothing allocates. Pure functions, any thread.
#include "engine/scene/world/SceneVector.h"

struct SGJKShape
{
    virtual ~SGJKShape() = default;
    // The shape's farthest point in the direction.
    virtual SVec3 Support(const SVec3& vDirection) const = 0;
};

struct SGJKBox : SGJKShape
{
    SGJKBox() = default;
    // The corners are the orientation (rows: the box's x, y and z axes) applied to (+-x, +-y, +-z) of the
    // half extents, the first corner being (+x, +y, +z).
    SGJKBox(const SVec3& vCentre, const float* pOrientation9, const SVec3& vHalfExtents);
    // The corner with the greatest dot product (the earliest on a tie), plus the centre.
    SVec3 Support(const SVec3& vDirection) const override;
    SVec3 vCentre;
    SVec3 avCorners[8];
};

struct SGJKCylinderY : SGJKShape
{
    SGJKCylinderY() = default;
    SGJKCylinderY(const SVec3& vBase, float fHeight, float fRadius) : vBase(vBase), fHeight(fHeight), fRadius(fRadius) {}
    SVec3 Support(const SVec3& vDirection) const override;
    SVec3 vBase; // centre of the bottom disc
    float fHeight = 0.0f;
    float fRadius = 0.0f;
};

// True when the two convex shapes overlap (at most 20 iterations; undecided counts as apart).
bool GJKIntersect(const SGJKShape& a, const SGJKShape& b);
