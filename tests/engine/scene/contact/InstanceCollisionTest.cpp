// Skinned instance collision queries over box hulls, and the game-side geometric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/SceneSettings.h"
#include "engine/scene/contact/WorldCollision.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"

namespace
{
// Query arguments carry the phase bits in their high 16 bits and the id to report in the low 16,
// so kAllPhases | 5 asks in every phase and expects m_nHitInstance to be 5.
constexpr uint32_t kAllPhases = 0xFFFF0000u;

// One instance at the origin with a box hull of half size 10 around its origin (bone 1), in a frame.
class InstanceCollision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
        PlaceInstance(m_inst, MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}}), {0, 0, 0});
        // An instance answers once per query stamp, so each query after the first needs its own
        // NewQuery, which also clears WorldQueryResult.
        NewQuery();
    }
    CRasterizer m_raster{2048};
    CInstance_Polygonal m_inst;
};
}

TEST_F(InstanceCollision, SegmentHitsTheNearFace)
{
    // The distance is a fraction of the segment: the near face at x = -10 is 10 units into a
    // length of 40, giving 0.25. A point p on the hit plane satisfies dot(n, p) + d = 0, so the
    // normal (-1, 0, 0) at x = -10 gives d = -10.
    m_inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, kAllPhases | 5);
    const SWorldQueryResult& r = WorldQueryResult;
    EXPECT_EQ(r.m_nHitState, e_WorldHit_Instance);
    EXPECT_FLOAT_EQ(r.m_fHitDistance, 0.25f);
    EXPECT_FLOAT_EQ(r.m_vHitPlane[0], -1.0f);
    EXPECT_FLOAT_EQ(r.m_vHitPlane[3], -10.0f);
    EXPECT_EQ(r.m_nHitInstance, 5);
    EXPECT_EQ(r.m_nHitPart, 0);
}

TEST_F(InstanceCollision, SegmentFromInsideGivesDistanceZeroOverANearerHit)
{
    // Seeds the result with a polygon hit at 0.1, nearer than the point where the segment leaves
    // the box (10 / 40 = 0.25). Only a start inside the hull, reported as distance 0, can replace
    // it.
    WorldQueryResult.m_nHitState = e_WorldHit_Polygon;
    WorldQueryResult.m_fHitDistance = 0.1f;
    m_inst.CollideSegment({0, 0, 0}, {40, 0, 0}, kAllPhases | 5);
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    EXPECT_EQ(WorldQueryResult.m_fHitDistance, 0.0f);
    EXPECT_EQ(WorldQueryResult.m_nHitPolygon, 0);
}

TEST_F(InstanceCollision, ExcludedInstancesAnswerNothing)
{
    // Each setup trips one filter. In the phase case the instance is only on bit 19 (phase 3),
    // while the argument 0x00010000 sets only bit 16 (phase 0), so the two masks share no bit.
    const struct
    {
        const char* m_pName;
        void (*m_pSetup)(CInstance_Polygonal&);
        uint32_t m_nIdArg;
    } aCases[] = {
        {"flag 0x40", [](CInstance_Polygonal& i) { i.m_nFlags |= e_InstanceFlag_NoCollision; }, kAllPhases},
        {"unlinked", [](CInstance_Polygonal& i) { i.m_nSector = -1; }, kAllPhases},
        {"phase missed", [](CInstance_Polygonal& i) { i.m_nPhaseMask = 1u << 19; }, 0x00010000u},
        {"group missed", [](CInstance_Polygonal& i) { i.m_bAllGroups = 0; i.m_nGroupMask = 2; }, kAllPhases},
    };
    for (const auto& c : aCases)
    {
        // A fresh instance for each case keeps the flags and masks of one setup from leaking into
        // the next.
        CInstance_Polygonal inst;
        PlaceInstance(inst, MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}}), {0, 0, 0});
        c.m_pSetup(inst);
        NewQuery();
        inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, c.m_nIdArg);
        SVec3 pos, neg;
        // This sphere would overlap the top face by 1 (14 - 5 = 9, below 10), so a false return
        // comes from the exclusion and not from a miss. The state check below covers the segment
        // as well, since nothing clears the result between the two calls.
        EXPECT_FALSE(inst.CollideSphere({0, 14, 0}, 5, &pos, &neg, c.m_nIdArg)) << c.m_pName;
        EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_None) << c.m_pName;
    }
}

TEST_F(InstanceCollision, PhaseFilterSeesTheInstanceOnItsPhaseBitOrEveryPhase)
{
    m_inst.m_nPhaseMask = 1u << 19;  // phase 3
    // 0x0008 shifted up by 16 is 1 << 19, exactly the instance's own phase bit; 0xFFFF contains
    // that bit among all the others.
    for (uint32_t nHigh : {0x0008u, 0xFFFFu})
    {
        NewQuery();
        m_inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, nHigh << 16);
        EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance) << nHigh;
    }
}

TEST_F(InstanceCollision, OneQueryTestsAnInstanceOnce)
{
    m_inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, kAllPhases);
    // Clears the result by hand instead of calling NewQuery, which would also renew the stamp and
    // let the instance answer again.
    WorldQueryResult = SWorldQueryResult();
    m_inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, kAllPhases);  // same stamp
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_None);
}

TEST_F(InstanceCollision, RayAndGroundFindTheHull)
{
    // The second argument is a direction, not an end point, and the distance is measured in
    // multiples of it. The face at z = -10 lies 20 units ahead, so a direction of length 10 gives
    // 2.0; a ray hit can therefore exceed 1.
    m_inst.CollideRay({0, 0, -30}, {0, 0, 10}, kAllPhases);  // ends short of the box: a ray goes on
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_fHitDistance, 2.0f);

    NewQuery();
    // Ground distance is in world units, not a fraction: from y = 15 down to the top at y = 10 is
    // 5.
    m_inst.FindGround({3, 15, 2}, kAllPhases);
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_fHitDistance, 5.0f);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_vHitPlane[1], 1.0f);
}

TEST_F(InstanceCollision, SegmentAndGroundFollowTheInstancePlacement)
{
    CInstance_Polygonal inst;
    PlaceInstance(inst, MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}}), {100, 0, 0});
    // The scale is changed after placement, and the query must still see it. The near face moves
    // to x = 100 - 20 = 80, so the hit is at 80 / 200 = 0.4 and the plane's d is 80. The normal
    // must stay unit length despite the scale of 2.
    inst.m_vScale[0] = inst.m_vScale[1] = inst.m_vScale[2] = 2.0f;  // box of half size 20 at x = 100
    NewQuery();
    inst.CollideSegment({0, 0, 0}, {200, 0, 0}, kAllPhases);
    EXPECT_FLOAT_EQ(WorldQueryResult.m_fHitDistance, 0.4f);
    EXPECT_NEAR(WorldQueryResult.m_vHitPlane[0], -1.0f, 1e-6f);
    EXPECT_NEAR(WorldQueryResult.m_vHitPlane[3], 80.0f, 1e-4f);
}

TEST_F(InstanceCollision, SphereInFrontOfAFaceIsPushedAlongTheNormal)
{
    SVec3 pos, neg;
    // The sphere's lowest point is y = 9, 1 below the top face, so the push is 1 upwards. It lands
    // in pos, and neg stays 0 on that axis.
    ASSERT_TRUE(m_inst.CollideSphere({2, 14, -3}, 5, &pos, &neg, kAllPhases | 9));
    EXPECT_NEAR(pos.y, 1.0f, 1e-5f);
    EXPECT_EQ(pos.x, 0.0f);
    EXPECT_EQ(neg.y, 0.0f);
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    const SQueryHitRing& ring = g_SceneSettings.m_contactRing;
    // The head is the next slot to write in a ring of 16, so the newest entry is one behind it.
    // Adding 15 and masking steps back without going negative: head 0 gives slot 15.
    const auto& last = ring.m_aEntries[(ring.m_nHead + 15) & 15];
    EXPECT_EQ(last.m_nFirst, 9);
    EXPECT_EQ(last.m_nSecond, 0);
}

TEST_F(InstanceCollision, SphereTouchingOnlyAnEdgeIsPushedAwayFromIt)
{
    SVec3 pos, neg;
    // The centre is 3 past the edge at (10, 10) on both axes, a distance of sqrt(18), about 4.243.
    // The overlap of 0.757 is shared equally by x and y, about 0.536 each.
    ASSERT_TRUE(m_inst.CollideSphere({13, 13, 0}, 5, &pos, &neg, kAllPhases));
    const float fExpected = (5.0f - std::sqrt(18.0f)) / std::sqrt(2.0f);
    EXPECT_NEAR(pos.x, fExpected, 1e-4f);
    EXPECT_NEAR(pos.y, fExpected, 1e-4f);
    EXPECT_EQ(neg.x, 0.0f);
}

TEST_F(InstanceCollision, NoPushBoneIsHitButPushesNothing)
{
    CInstance_Polygonal inst;
    PlaceInstance(inst, MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}, e_SkinBone_NoPush}}), {0, 0, 0});
    NewQuery();
    SVec3 pos, neg;
    // The return value tells whether there is a push, not whether there was contact, so a caller
    // that needs contact must read WorldQueryResult.
    EXPECT_FALSE(inst.CollideSphere({0, 14, 0}, 5, &pos, &neg, kAllPhases));
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    // The same bone is left out of segment queries.
    NewQuery();
    inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, kAllPhases);
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_None);
}

TEST_F(InstanceCollision, SphereCentredInsideTheHullIsHitWithoutPush)
{
    SVec3 pos, neg;
    // As with a no-push bone, false here does not mean a miss: the hit and the id 4 are still
    // recorded.
    EXPECT_FALSE(m_inst.CollideSphere({1, 1, 1}, 2, &pos, &neg, kAllPhases | 4));
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    EXPECT_EQ(WorldQueryResult.m_nHitInstance, 4);
}

TEST_F(InstanceCollision, UprightBodyBesideAWallIsPushedAway)
{
    SVec3 pos, neg;
    // The centre is 15 from the face at x = 10 and the body reaches 20 sideways, so it is pushed
    // out by 5. At x = 45 the gap is 35 and nothing touches.
    ASSERT_TRUE(m_inst.CollideEllipsoid({25, 0, 0}, 20, 50, 30, &pos, &neg, kAllPhases, nullptr));
    EXPECT_NEAR(pos.x, 5.0f, 1e-3f);
    EXPECT_EQ(pos.y, 0.0f);
    // Without a new stamp the next call would return false merely because the instance had already
    // been tested.
    NewQuery();
    EXPECT_FALSE(m_inst.CollideEllipsoid({45, 0, 0}, 20, 50, 30, &pos, &neg, kAllPhases, nullptr));
}

TEST_F(InstanceCollision, ContactsAreClippedIntoRecordsWithinTheBuffer)
{
    const float aPlanes[1][4] = {{0, 1, 0, 1000}};  // keeps everything
    SClipPlaneSet planes;
    planes.m_nCount = 1;
    planes.m_pPlanes = aPlanes;
    std::vector<uint8_t> buffer(1024);
    uint8_t* pCursor = buffer.data();
    // The one record is the top face: a header followed by its 4 corners at 16 bytes each, with
    // the cursor left just past them. The id 7 in the header cannot come from the argument, whose
    // low bits are 0 here.
    const int n = m_inst.CollectSphereContacts({0, 14, 0}, 5, planes, &pCursor, buffer.data() + buffer.size(), kAllPhases);
    ASSERT_EQ(n, 1);
    SContactRecordHeader header;
    std::memcpy(&header, buffer.data(), sizeof(header));
    EXPECT_EQ(header.m_nKind, 3);
    EXPECT_EQ(header.m_nInstance, 7);
    EXPECT_EQ(header.m_nCount, 4);
    EXPECT_EQ(pCursor, buffer.data() + sizeof(header) + 4 * 16);

    // A buffer too small for a record is left untouched.
    NewQuery();
    // The four corners alone need 64 bytes, so 20 cannot hold the record. The call must then
    // return 0 and leave the cursor where it was, not write part of a record.
    std::vector<uint8_t> small(20);
    pCursor = small.data();
    EXPECT_EQ(m_inst.CollectSphereContacts({0, 14, 0}, 5, planes, &pCursor, small.data() + small.size(), kAllPhases), 0);
    EXPECT_EQ(pCursor, small.data());
}

TEST_F(InstanceCollision, HullVerticesAndBonePointsComeOutInWorldSpace)
{
    CInstance_Polygonal inst;
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {1, 1, 1}}, {{0, 5, 0}, {1, 1, 1}}});
    pSkin->m_nHullGroupCount = 2;
    pSkin->m_pHullGroupBones = new int32_t[2]{1, 2};
    PlaceInstance(inst, pSkin, {10, 0, 0});
    float aVertices[8 * 3];
    // The first vertex is the low corner of the second box in world space: x = 10 - 1 = 9 and y =
    // 5 - 1 = 4.
    ASSERT_EQ(inst.GetHullVertices(2u, aVertices, 8, 0), 1);  // the second bone's mask is 2
    EXPECT_FLOAT_EQ(aVertices[0], 9.0f);
    EXPECT_FLOAT_EQ(aVertices[1], 4.0f);
    EXPECT_EQ(inst.GetHullVertices(2u, aVertices, 8, 1), 0);
    SVec3 w;
    // Bone 1 sits at the instance origin, so only the placement of 10 along x is added.
    inst.BoneToWorld({1, 2, 3}, &w, 1);
    EXPECT_EQ(w, SVec3(11, 2, 3));
}

// ---- helpers ----

TEST(InstanceCollisionHelpers, CylindersCirclesAndSpheres)
{
    SVec3 push;
    // The centres are 6 apart in x and the radii add up to 10, so the push is 4, pointing from the
    // first cylinder to the second. The height difference of 2 adds nothing to it.
    EXPECT_EQ(CylinderOverlap({0, 0, 0}, 5, 10, {6, 2, 0}, 5, 10, &push), 1);
    EXPECT_FLOAT_EQ(push.x, 4.0f);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_EQ(CylinderOverlap({0, 0, 0}, 5, 10, {6, 11, 0}, 5, 10, &push), 0);
    // Coincident axes give no direction to push in, so the overlap is reported with a zero push.
    EXPECT_EQ(CylinderOverlap({0, 0, 0}, 5, 10, {0, 0, 0}, 5, 10, &push), 1);
    EXPECT_EQ(push, SVec3());

    // The result is where the segment passes closest to the centre, halfway along, not where it
    // enters the circle. A miss is -1.
    EXPECT_EQ(SegmentCircleHitXZ({-10, 0, 0}, {10, 0, 0}, {0, 0, 0}, 2, 5), 0.5f);
    EXPECT_EQ(SegmentCircleHitXZ({-10, 0, 5}, {10, 0, 5}, {0, 0, 0}, 2, 5), -1.0f);
    EXPECT_EQ(SegmentCircleHitXZ({-10, 9, 0}, {10, 9, 0}, {0, 0, 0}, 2, 5), -1.0f);  // above the band

    EXPECT_FLOAT_EQ(SegmentSphereFirstHit({-10, 0, 0}, {10, 0, 0}, {0, 0, 0}, 5), 0.25f);
    // From inside, the first crossing of the surface is the exit, 5 / 10 = 0.5; SegmentSphereEntry
    // below answers 0 for the same start.
    EXPECT_FLOAT_EQ(SegmentSphereFirstHit({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, 5), 0.5f);
    EXPECT_EQ(SegmentSphereFirstHit({-10, 9, 0}, {10, 9, 0}, {0, 0, 0}, 5), -1.0f);
    EXPECT_EQ(SegmentSphereEntry({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, 5), 0.0f);
    EXPECT_EQ(SegmentSphereEntry({20, 0, 0}, {30, 0, 0}, {0, 0, 0}, 5), -1.0f);

    // A segment of zero length must act as a point: the distance 5.5 is within the combined radii
    // of 6.
    EXPECT_EQ(SegmentTouchesSphere({0, 0, 0}, {0, 0, 0}, 1, {0, 5.5f, 0}, 5), 1);
    EXPECT_EQ(SweptSphereCapsuleTest({-10, 5, 0}, {10, 5, 0}, 1, {0, 0, 0}, 2, 10), 1);
    EXPECT_EQ(SweptSphereCapsuleTest({-10, 20, 0}, {10, 20, 0}, 1, {0, 0, 0}, 2, 10), 0);
    EXPECT_EQ(SweptSphereCapsuleTest({-10, 11, 0}, {10, 11, 0}, 1, {0, 0, 0}, 2, 10), 1);  // top sphere
}

TEST(InstanceCollisionHelpers, SweepShorterThanTheStepTakesOneStepToTheEnd)
{
    CKelvarWorld world(nullptr);  // nothing to hit
    SVec3 out;
    // The move is 5 long, less than the step of 10, so a single step must land exactly on the end
    // point. A step of 0 must not divide by zero or loop without end.
    EXPECT_EQ(SweepSphereAlongSegment(world, &out, {0, 0, 0}, {3, 4, 0}, 10.0f), 0);
    EXPECT_EQ(out, SVec3(3, 4, 0));
    EXPECT_EQ(SweepSphereAlongSegment(world, &out, {0, 0, 0}, {3, 4, 0}, 0.0f), 0);  // no step: one step
    EXPECT_EQ(out, SVec3(3, 4, 0));
}

// Each case corrupts one field of a valid box skin and then runs the queries over it. Most checks
// only bound the answer, because the main demand is that bad counts and indices never lead a read
// outside the data.
TEST_F(InstanceCollision, DamagedHullsAreNeverReadPastTheirData)
{
    const struct
    {
        // With the count raised to 1000, the six real faces still come first in the block, so this
        // is the one case whose answer must match an undamaged box.
        const char* m_pName;
        void (*m_pDamage)(SSkinData&);
        bool m_bFacesIntact; // every face of the box is still read
    } aCases[] = {
        {"polygon count past the block", [](SSkinData& s) { s.m_pBones[0].m_nPolygonCount = 1000; }, true},
        {"vertex index past the array",
         [](SSkinData& s) {
             uint16_t nBad = 60000;
             // The vertex indices follow the polygon header directly, so this overwrites the first
             // index of the first face.
             std::memcpy(s.m_pPolygonBlock + sizeof(SHullPolygon), &nBad, sizeof(nBad));
         },
         false},
        {"vertex count past the block",
         [](SSkinData& s) {
             uint32_t nHuge = 0x7FFFFFFF;
             // Box faces have four vertices and so equal sizes, which puts the sixth and last face
             // at 5 * SizeFor(4). Its vertex count is 4 bytes in.
             std::memcpy(s.m_pPolygonBlock + 5 * SHullPolygon::SizeFor(4) + 4, &nHuge, sizeof(nHuge));
         },
         false},
        {"vertex count of a middle polygon wraps",
         [](SSkinData& s) {
             // With 2 bytes per index, this count gives a size that wraps in 32 bits to
             // 0xFFFFFFE0, or -32 when read as signed. A bounds check on the wrapped size could
             // accept it, so the count itself has to be checked.
             uint32_t nHuge = 0xFFFFFFF0u;
             std::memcpy(s.m_pPolygonBlock + 2 * SHullPolygon::SizeFor(4) + 4, &nHuge, sizeof(nHuge));
         },
         false},
        {"collision bone outside the skeleton", [](SSkinData& s) { s.m_pCollisionBones[0] = 9; }, false},
    };
    for (const auto& c : aCases)
    {
        CInstance_Polygonal inst;
        SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
        pSkin->m_nScriptVolumeCount = 1;
        pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
        // The damage is done before placement, so any work done on the skin while placing meets it
        // too.
        c.m_pDamage(*pSkin);
        PlaceInstance(inst, pSkin, {0, 0, 0});
        SVec3 pos, neg;
        const auto Finite = [](const SVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
        // The faces still read answer as the whole box does (near face a quarter of the way); a damaged
        // face is passed over (the start may then lie inside the faces left: a hit at 0).
        NewQuery();
        inst.CollideSegment({-20, 0, 0}, {20, 0, 0}, kAllPhases);
        if (c.m_bFacesIntact)
        {
            EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance) << c.m_pName;
        }
        if (WorldQueryResult.m_nHitState == e_WorldHit_Instance)
        {
            // For intact faces the two bounds meet and pin the hit at 0.25; otherwise any fraction
            // of the segment is accepted.
            EXPECT_GE(WorldQueryResult.m_fHitDistance, c.m_bFacesIntact ? 0.25f : 0.0f) << c.m_pName;
            EXPECT_LE(WorldQueryResult.m_fHitDistance, c.m_bFacesIntact ? 0.25f : 1.0f) << c.m_pName;
        }
        NewQuery();
        // Nothing is asserted about the result: the call only has to return without reading
        // outside the hull data.
        inst.FindGround({0, 20, 0}, kAllPhases);
        NewQuery();
        if (inst.CollideSphere({0, 14, 0}, 5, &pos, &neg, kAllPhases))
        {
            EXPECT_TRUE(Finite(pos) && Finite(neg)) << c.m_pName;
        }
        NewQuery();
        if (inst.CollideEllipsoid({25, 0, 0}, 20, 50, 30, &pos, &neg, kAllPhases, nullptr))
        {
            EXPECT_TRUE(Finite(pos) && Finite(neg)) << c.m_pName;
        }
        // The skin has a single script volume, so no more than 1 can be reported; whether the
        // damaged volume still counts is left open.
        EXPECT_LE(inst.IsInsideScriptVolume({0, 0, 0}), 1) << c.m_pName;
    }
}
