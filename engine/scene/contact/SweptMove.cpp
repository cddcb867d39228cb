/*
 * Moves bodies through the world in equal sub-steps, correcting the body's centre after each one
 * from collision and ground queries. Every query leaves its answer in the shared WorldQueryResult,
 * so each value has to be read before the next query replaces it. Both movers work on a centre
 * raised above the feet and take that height off again for the output. One cell memo per move
 * spares repeated tree walks for the same point. The overloads without a world use the global one
 * and, when there is none, hand back the target untested.
 */
#include "engine/scene/contact/SweptMove.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/contact/WorldQuery.h"

#include <cmath>

namespace
{
// Sub-steps of one move; a step length that would need more (tiny, zero, negative or not a number) takes
// the longest steps that fit in this many.
constexpr int32_t kMaxSubSteps = 4096;

// Answers n for loops that run from 0 to n, so a move takes n + 1 steps, each shorter than fStep
// unless the limit applies. A distance of 250 with a step of 100 gives 2, hence three steps of
// about 83.3.
int32_t SubStepCount(float fDistance, float fStep)
{
    // The negated test also catches a NaN distance. The answer 0 still gives one step, so a body
    // that stays in place is tested and pushed out as well.
    if (!(fDistance > 0.0f))
        return 0;
    if (!(fStep > 0.0f) || fDistance / fStep >= static_cast<float>(kMaxSubSteps))
    {
        static bool s_bLogged = false; // main thread; once, as a mover may ask every frame
        if (!s_bLogged)
            LogPrintf("Swept move: step %f over %f, limited to %d sub-steps\n", static_cast<double>(fStep),
                      static_cast<double>(fDistance), kMaxSubSteps);
        s_bLogged = true;
        // One less than the limit, because the callers add one step.
        return kMaxSubSteps - 1;
    }
    return static_cast<int32_t>(std::floor(fDistance / fStep));
}

// The cells of the last two points asked: a move's queries often start where one before them did, and
// the tree walk is then saved (the queries take the cell as the one of their point; it is).
class CCellMemo
{
public:
    explicit CCellMemo(const CKelvarWorld& world) : m_World(world) {}
    int32_t CellOf(const SVec3& point)
    {
        for (SEntry& entry : m_aEntries)
            if (entry.m_bSet && entry.m_vPoint == point)
                return entry.m_nCell;
        // The two entries are overwritten in turn, so the one filled longest ago goes. A hit needs
        // exactly equal coordinates; a centre moved by a push is looked up afresh.
        SEntry& entry = m_aEntries[m_nNext];
        m_nNext ^= 1;
        entry = SEntry{point, m_World.FindCell(point), true};
        return entry.m_nCell;
    }

private:
    struct SEntry
    {
        SVec3 m_vPoint;
        int32_t m_nCell = -1;
        bool m_bSet = false;
    };
    const CKelvarWorld& m_World;
    SEntry m_aEntries[2];
    int m_nNext = 0;
};

// Ground height under the point, or the point's own y when no floor lies below.
float GroundUnder(CKelvarWorld& world, const SVec3& point, int32_t nCell)
{
    // The query's hit state and plane stay in WorldQueryResult after the return. StepMoveCharacter
    // reads them there, since the height alone does not tell whether a floor was found.
    world.FindGroundHeight(point, nCell);
    const SWorldQueryResult& r = WorldQueryResult;
    return r.m_nHitState == e_WorldHit_Incomplete ? point.y : point.y - r.m_fHitDistance;
}

// On a hit, *pT is the fraction of the way from one point to the other; on a miss it is left
// unchanged. Hits beyond the end (above 1) do not count.
bool SegmentHit(CKelvarWorld& world, const SVec3& from, const SVec3& to, float* pT, int32_t nCell)
{
    world.QuerySegment(from, to, nCell);
    const SWorldQueryResult& r = WorldQueryResult;
    if ((r.m_nHitState != e_WorldHit_Polygon && r.m_nHitState != e_WorldHit_Instance) || r.m_fHitDistance > 1.0f)
        return false;
    *pT = r.m_fHitDistance;
    return true;
}
} // namespace

bool SweepMoveWithCollision(SVec3* pOut, const SVec3& vStart, const SVec3& vEnd, float fRadius, float fHeight,
                            float fStep, bool bVertical)
{
    if (!g_pKelvarWorld)
    {
        if (pOut)
            *pOut = vEnd;
        return false;
    }
    return SweepMoveWithCollision(*g_pKelvarWorld, pOut, vStart, vEnd, fRadius, fHeight, fStep, bVertical);
}

bool SweepMoveWithCollision(CKelvarWorld& world, SVec3* pOut, const SVec3& vStart, const SVec3& vEnd,
                            float fRadius, float fHeight, float fStep, bool bVertical)
{
    SWorldQueryResult& r = WorldQueryResult;
    // Raised once for the whole move; the sub-steps pass false for a new pass, so they all share
    // this one.
    ++r.m_nPassCounter;
    const SVec3 vTravel = vEnd - vStart;
    const int32_t n = SubStepCount(Length(vTravel), fStep);
    // Height of the sphere's centre above the path: radius 30 and height 10 give 41, which leaves
    // the sphere's lowest point 11 above the path.
    const float fLift = fRadius + fHeight + 1.0f;
    const SVec3 vDelta = vTravel * (1.0f / static_cast<float>(n + 1));
    SVec3 centre = vStart + SVec3(0, fLift, 0);
    bool bCollided = false;
    CCellMemo cells(world);
    for (int32_t i = 0; i <= n; ++i)
    {
        centre += vDelta;
        if (world.CollideSphere(centre, fRadius, false, cells.CellOf(centre)))
        {
            centre.x += r.m_vPushOut.x;
            centre.z += r.m_vPushOut.z;
            if (bVertical)
                centre.y += r.m_vPushOut.y;
            // Records contact, whatever the size of the push. Being lifted by the ground below
            // does not set it.
            bCollided = true;
        }
        world.FindGroundHeight(centre, cells.CellOf(centre));
        if (r.m_nHitState != e_WorldHit_Incomplete)
        {
            // The ground only raises the sphere, even without bVertical. With a lift of 41, a
            // centre at y 100 and a floor 30 below it, the ground is at 70, above 59, so the
            // centre goes to 111.
            const float fGround = centre.y - r.m_fHitDistance;
            if (fGround > centre.y - fLift)
                centre.y = fGround + fLift;
        }
    }
    if (pOut)
        *pOut = centre - SVec3(0, fLift, 0);
    return bCollided;
}

int StepMoveCharacter(SVec3* pOut, const SVec3& vStart, const SVec3& vTarget, float fRadius, float fHeight,
                      float fStepHeight, float fStep, float* pTransform, float fSlopeLimit)
{
    if (!g_pKelvarWorld)
    {
        if (pOut)
            *pOut = vTarget;
        return 0;
    }
    return StepMoveCharacter(*g_pKelvarWorld, pOut, vStart, vTarget, fRadius, fHeight, fStepHeight, fStep,
                             pTransform, fSlopeLimit);
}

int StepMoveCharacter(CKelvarWorld& world, SVec3* pOut, const SVec3& vStart, const SVec3& vTarget, float fRadius,
                      float fHeight, float fStepHeight, float fStep, float* pTransform, float fSlopeLimit)
{
    SWorldQueryResult& r = WorldQueryResult;
    ++r.m_nPassCounter;
    const float fSlope = fSlopeLimit == -2.0f ? 0.7f : fSlopeLimit;
    const float fHalf = fHeight * 0.5f;
    const float fTop = fHeight - fHalf; // from the centre to the head
    SVec3 centre = vStart + SVec3(0, fHalf, 0);
    const float fRise = vTarget.y - vStart.y;
    const bool bDown = fRise < -0.1f;
    // A move rising by more than 0.1 is neither down nor level, so it is never snapped to the
    // ground.
    const bool bLevel = !bDown && fRise <= 0.1f;
    const int32_t n = SubStepCount(Length(vTarget - vStart), fStep);
    const SVec3 vDelta = (vTarget - vStart) * (1.0f / static_cast<float>(n + 1));

    // Clearance under the body: the part of it below the clearance passes over steps.
    float fClearance = bDown ? 15.0f : 2.0f;
    bool bWalking = false;
    CCellMemo cells(world);
    if (GroundUnder(world, centre, cells.CellOf(centre)) > centre.y - fHalf - 1.0f)
    {
        // With a body 180 tall and a step height of 30 the clearance is 32, so the wall test
        // reaches only 58 below the centre and lower edges do not push.
        fClearance = fStepHeight + 2.0f;
        bWalking = bLevel;
    }

    float aInverse[12] = {};
    if (pTransform)
    {
        float aRotation[12];
        for (int i = 0; i < 9; ++i)
            aRotation[i] = pTransform[i];
        aRotation[9] = aRotation[10] = aRotation[11] = 0.0f;
        Matrix34InverseScaled(aRotation, 1.0f, 2.0f, 3.0f, aInverse);
    }
    // The ceiling test assumes a vertical body, so it is left out once the axis leans more than
    // about 8 degrees.
    const bool bCeilingTest = !pTransform || pTransform[4] > 0.99f;
    // Vertical share of a push along the body's tilted axis (0 upright).
    const float fTiltY = pTransform ? std::sqrt(pTransform[1] * pTransform[1] + pTransform[7] * pTransform[7]) : 0.0f;

    for (int32_t i = 0; i <= n; ++i)
    {
        // a. advance
        const SVec3 previous = centre;
        centre += vDelta;

        // b. out of the walls
        for (int k = 0; k < 5; ++k)
        {
            // Taken anew on each try, because the push of the try before has moved the centre and
            // the tilt must turn about the current feet.
            const SVec3 feet = centre - SVec3(0, fHalf, 0);
            if (pTransform)
            {
                // Rotation about the feet: p' = (p - feet) R + feet.
                pTransform[9] = feet.x - (feet.x * pTransform[0] + feet.y * pTransform[3] + feet.z * pTransform[6]);
                pTransform[10] = feet.y - (feet.x * pTransform[1] + feet.y * pTransform[4] + feet.z * pTransform[7]);
                pTransform[11] = feet.z - (feet.x * pTransform[2] + feet.y * pTransform[5] + feet.z * pTransform[8]);
            }
            const float fDown = fHalf - fClearance > 0.0f ? fHalf - fClearance : 0.0f;
            if (!world.CollideEllipsoid(centre, fRadius, fTop, fDown, false, pTransform, cells.CellOf(centre)))
                break;
            SVec3 push = r.m_vPushOut;
            if (pTransform)
                push = {push.x * aInverse[0] + push.y * aInverse[3] + push.z * aInverse[6],
                        push.x * aInverse[1] + push.y * aInverse[4] + push.z * aInverse[7],
                        push.x * aInverse[2] + push.y * aInverse[5] + push.z * aInverse[8]};
            // Nine tenths of the push are applied, and the wall is tested again while the
            // horizontal push is longer than 5, for at most five tries. A push of 20 moves the
            // body 18 and is retried; a push of 4 moves it 3.6 and ends the loop.
            centre.x += 0.9f * push.x;
            centre.z += 0.9f * push.z;
            if (pTransform)
                centre.y += 0.9f * push.y * fTiltY;
            if (push.x * push.x + push.z * push.z <= 25.0f)
                break;
        }

        // c. ground
        float fGround = GroundUnder(world, centre, cells.CellOf(centre));
        // Read now, as the ceiling queries below overwrite the plane and the hit state.
        const float fGroundNormalY = r.m_vHitPlane[1];
        const bool bFloor = r.m_nHitState != e_WorldHit_Incomplete;
        if (bDown)
        {
            if (fGround > centre.y - fHalf)
                centre.y = fGround + fHalf;
        }
        else if (bWalking && bFloor && (centre.y - fHalf) - fGround < fStepHeight && fGroundNormalY > fSlope)
        {
            // Works both ways: ground above the feet lifts the body, and a drop smaller than the
            // step height pulls it down. With a step height of 30, ground 20 lower is followed,
            // while at 35 lower the body keeps its height.
            centre.y = fGround + fHalf;
        }

        // d. ceiling
        if (bCeilingTest && vDelta.y + fTop > 0.0f)
        {
            // The segment runs from the last corrected centre to 11 above the new head, so it
            // covers the sub-step's travel as well as the headroom.
            const SVec3 vAbove = centre + SVec3(0, fTop + 11.0f, 0);
            float t = 0.0f;
            bool bHit = false;
            if (SegmentHit(world, previous, vAbove, &t, cells.CellOf(previous)))
            {
                if (t > 0.001f)
                {
                    // Puts the head 11 below the height of the hit. From a previous y of 100 with
                    // fTop 90 on a level move, the segment ends at 201; t = 0.95 hits at 195.95
                    // and the centre goes to 94.95.
                    centre.y = previous.y + (vAbove.y - previous.y) * t - fTop - 11.0f;
                    bHit = true;
                }
                else
                {
                    const SVec3 vFrom(centre.x, fGround + 0.1f, centre.z);
                    if (SegmentHit(world, vFrom, vAbove, &t, -1))
                    {
                        centre.y = vFrom.y + (vAbove.y - vFrom.y) * t - fTop;
                        bHit = true;
                    }
                }
            }
            // Lowering the body may sink its feet below the ground found in step c. The ground
            // wins, even if the head then reaches the ceiling.
            if (bHit && fGround > centre.y - fHalf)
                centre.y = fGround + fHalf;
        }

        // e. feet
        if (pOut)
            *pOut = centre - SVec3(0, fHalf, 0);
    }
    return 0;
}
