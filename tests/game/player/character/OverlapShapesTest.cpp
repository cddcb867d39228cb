// The GJK overlap test between oriented boxes and upright cylinders, against the exact answer for boxes
// turned about the vertical axis and cylinders placed around them.
#include "game/player/character/OverlapShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A box turned by the yaw (radians) about the vertical axis.
SGJKBox YawBox(const SVec3& vCentre, float fYaw, const SVec3& vHalf)
{
    const float c = std::cos(fYaw), s = std::sin(fYaw);
    const float m[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    return SGJKBox(vCentre, m, vHalf);
}

TEST(OverlapShapes, SupportPointsFollowTheirRules)
{
    const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const SGJKBox box(SVec3(10, 20, 30), kIdentity, SVec3(1, 2, 3));
    const SVec3 v = box.Support(SVec3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(v.x, 11.0f) << "a tie keeps the first corner (+x, +y, +z)";
    EXPECT_FLOAT_EQ(v.y, 22.0f);
    EXPECT_FLOAT_EQ(v.z, 33.0f);
    const SVec3 w = box.Support(SVec3(-1.0f, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ(w.x, 9.0f);
    EXPECT_FLOAT_EQ(w.y, 18.0f);
    EXPECT_FLOAT_EQ(w.z, 33.0f);

    const SGJKCylinderY cylinder(SVec3(0, 5, 0), 100.0f, 10.0f);
    const SVec3 top = cylinder.Support(SVec3(3.0f, 1.0f, 4.0f));
    EXPECT_NEAR(top.x, 6.0f, 1e-5f);
    EXPECT_NEAR(top.z, 8.0f, 1e-5f);
    EXPECT_FLOAT_EQ(top.y, 105.0f);
    const SVec3 axis = cylinder.Support(SVec3(0.0f, -1.0f, 0.0f));
    EXPECT_FLOAT_EQ(axis.x, 0.0f) << "a vertical direction gives the axis";
    EXPECT_FLOAT_EQ(axis.y, 5.0f) << "not upward: the base";
}

TEST(OverlapShapes, BoxesAgainstCylindersMatchTheExactAnswer)
{
    // A box 200 x 100 x 60 (half 100, 50, 30) at the origin, and a cylinder of radius 20, 180 high.
    struct SCase
    {
        float fYaw;
        SVec3 vBase;
        bool bOverlap;
    } cases[] = {
        {0.0f, SVec3(0, 0, 0), true},       // inside
        {0.0f, SVec3(119, 0, 0), true},     // touches across x
        {0.0f, SVec3(121, 0, 0), false},
        {0.0f, SVec3(0, 0, 49), true},      // across z
        {0.0f, SVec3(0, 0, 51), false},
        {0.0f, SVec3(0, 51, 0), false},     // standing on top
        {0.0f, SVec3(0, -229, 0), true},    // hanging below, its top inside
        {0.0f, SVec3(0, -231, 0), false},
        {0.0f, SVec3(114, 0, 44), true},    // near the corner (19.8 from the corner's edge)
        {0.0f, SVec3(116, 0, 46), false},   // beyond the corner's rounding (22.6)
        {1.5707964f, SVec3(0, 0, 119), true}, // turned a quarter: the long side along z
        {1.5707964f, SVec3(119, 0, 0), false},
        {0.7853982f, SVec3(60, 0, -60), true},  // turned an eighth: along its long axis
        {0.7853982f, SVec3(-60, 0, -60), false}, // across its short axis
    };
    for (const SCase& c : cases)
    {
        const SGJKBox box = YawBox(SVec3(0, 0, 0), c.fYaw, SVec3(100, 50, 30));
        const SGJKCylinderY cylinder(c.vBase, 180.0f, 20.0f);
        EXPECT_EQ(GJKIntersect(box, cylinder), c.bOverlap) << c.fYaw << " " << c.vBase.x << "," << c.vBase.y << "," << c.vBase.z;
        EXPECT_EQ(GJKIntersect(cylinder, box), c.bOverlap) << "either order";
    }
}

TEST(OverlapShapes, BoxesAgainstBoxes)
{
    const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const SGJKBox a(SVec3(0, 0, 0), kIdentity, SVec3(50, 50, 50));
    for (float fGap : {-1.0f, 1.0f})
    {
        const SGJKBox b(SVec3(100.0f + fGap, 20, -30), kIdentity, SVec3(50, 50, 50));
        EXPECT_EQ(GJKIntersect(a, b), fGap < 0.0f) << fGap;
    }
    // A diamond (turned 45 degrees) whose tip reaches 70.7 along x.
    const SGJKBox diamond = YawBox(SVec3(0, 0, 0), 0.7853982f, SVec3(50, 50, 50));
    EXPECT_TRUE(GJKIntersect(diamond, SGJKBox(SVec3(119, 0, 0), kIdentity, SVec3(50, 50, 50))));
    EXPECT_FALSE(GJKIntersect(diamond, SGJKBox(SVec3(122, 0, 0), kIdentity, SVec3(50, 50, 50))));
}
} // namespace
