// The motion manager and the motions: debug, fixe, rail, race, rail plane, circle, cinematic and arena.
// The side view lives in CameraMotion2D.cpp, the hand-held rig in HandHeldCamera.cpp.
//
// [SECTION] Manager
// [SECTION] Debug, fixe
// [SECTION] Rail, race, rail plane
// [SECTION] Circle
// [SECTION] Cinematic, arena
#include "engine/scene/camera/CameraMotion.h"

#include <cmath>

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/BoneSampling.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/CameraVec_local.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/contact/WorldQuery.h"

using namespace CamVec;

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Manager

CKelvarCameraMotion* CKelvarCameraMotionManager::GetMotion(int32_t nType)
{
    // The motions are members of the manager, so the pointer is borrowed. Nothing is reset here,
    // and a motion that is selected again carries on with the state it had.
    switch (nType)
    {
    case e_Motion_Debug: return &m_Debug;
    case e_Motion_Fixe: return &m_Fixe;
    case e_Motion_Rail: return &m_Rail;
    case e_Motion_Race: return &m_Race;
    case e_Motion_RailPlane: return &m_RailPlane;
    case e_Motion_Circle: return &m_Circle;
    case e_Motion_Cinematic: return &m_Cinematic;
    case e_Motion_ArenaInitiative: return &m_Arena;
    case e_Motion_HandCamera: return &m_Hand;
    case e_Motion_2DCamera: return &m_Side;
    default: return nullptr;
    }
}

void CKelvarCameraMotionManager::Update(const CameraInput* pInput, float fDt)
{
    CKelvarCameraMotion* pMotion = GetMotion(m_nType);
    if (!pMotion)
    {
        // An unknown type is reported and m_aOutput stays as it was.
        MessageBoxPrintf("CKelvarCameraMotionManager : wrong camera motion type");
        return;
    }
    // The motion's return code is dropped. As motions may return early without writing, m_aOutput
    // then still holds the point of an earlier update.
    pMotion->Update(fDt, pInput, this, m_aOutput);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Debug, fixe

int32_t CKelvarCameraMotion_Debug::Update(float, const CameraInput* pInput, CKelvarCameraMotionManager* pManager,
                                          float* pOut3)
{
    if (!pInput || !pManager)
        return 1;
    auto& p = pManager->m_Params.m_Debug;
    if (p.m_pOrientation)
    {
        const float* a = pInput->m_aAmounts;
        const float* R = p.m_pOrientation;
        const float* U = p.m_pOrientation + 3;
        const float* F = p.m_pOrientation + 6;
        // Forward wins when both directions are pressed; back counts only while forward is zero or
        // less. The other two pairs work the same way.
        const float f = a[CameraInput::e_Forward] > 0.0f ? a[CameraInput::e_Forward]
                        : a[CameraInput::e_Back] > 0.0f  ? -a[CameraInput::e_Back]
                                                         : 0.0f;
        const float r = a[CameraInput::e_Right] > 0.0f ? a[CameraInput::e_Right]
                        : a[CameraInput::e_Left] > 0.0f ? -a[CameraInput::e_Left]
                                                        : 0.0f;
        const float u = a[CameraInput::e_Up] > 0.0f ? a[CameraInput::e_Up]
                        : a[CameraInput::e_Down] > 0.0f ? -a[CameraInput::e_Down]
                                                        : 0.0f;
        // The step is per update, not per second: a forward amount of 0.5 moves the point 50 units
        // along F in each call. The position lives in the shared parameters, so it builds up
        // between calls.
        for (int i = 0; i < 3; ++i)
            p.m_aPosition[i] += 100.0f * (f * F[i] + r * R[i] + u * U[i]);
    }
    Copy(pOut3, p.m_aPosition);
    return 0;
}

int32_t CKelvarCameraMotion_Fixe::Update(float, const CameraInput*, CKelvarCameraMotionManager* pManager, float* pOut3)
{
    // Without a position the output keeps its previous value, yet the update still counts as done.
    if (pManager && pManager->m_Params.m_Fixe.m_pPosition)
        Copy(pOut3, pManager->m_Params.m_Fixe.m_pPosition);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Rail, race, rail plane

int32_t CKelvarCameraMotion_Rail::Update(float fDt, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                         float* pOut3)
{
    auto& p = pManager->m_Params.m_Rail;
    if (!p.m_pPath || !p.m_pTarget || p.m_pPath->m_nPointCount <= 0)
        return 1;
    // Both variants search the path for the point nearest the target; only the smooth one goes
    // through the spline.
    const auto nearest = [&](float* pOut) {
        if (p.m_bSmooth)
            p.m_pPath->NearestPointOnSpline(p.m_pTarget, pOut, 0, -1, 50);
        else
            p.m_pPath->NearestPointInRange(p.m_pTarget, pOut, 0, -1, true);
    };
    float aPoint[3];
    // Seeds the output with the last position, so a state that runs no step holds the camera
    // still.
    Copy(aPoint, p.m_aCurrent);
    // The first update places the camera straight on the rail, so it does not travel in from an
    // unset position. It then falls through into state 1 in the same call.
    if (p.m_nState == 0)
    {
        nearest(p.m_aCurrent);
        Copy(p.m_aNearest, p.m_aCurrent);
        Copy(aPoint, p.m_aCurrent);
        p.m_nState = 1;
    }
    if (p.m_nState == 1)
    {
        // The interpolator keeps a pointer to m_aNearest, and only states 0 and 1 refresh it. A
        // running move therefore heads for a fixed rail point, and a target that has moved on is
        // picked up when the next move starts.
        nearest(p.m_aNearest);
        p.m_Interp.StartBySpeed(p.m_fSpeed, CKelvarInterpolator::e_CurveLinear, p.m_aCurrent, p.m_aNearest);
        // If the camera already stands on the nearest point the distance is 0, the step finishes
        // at once and state 1 searches again on the next update.
        if (p.m_Interp.Step(fDt, aPoint) == CKelvarInterpolator::e_StateRunning)
            p.m_nState = 2;
    }
    else if (p.m_nState == 2)
    {
        // The closing step has written the rail point itself, so the next move starts exactly
        // there.
        if (p.m_Interp.Step(fDt, aPoint) != CKelvarInterpolator::e_StateRunning)
            p.m_nState = 1;
    }
    // StartBySpeed has copied its start, so overwriting m_aCurrent in mid-move does not disturb
    // the running interpolation.
    Copy(p.m_aCurrent, aPoint);
    Copy(pOut3, aPoint);
    return 0;
}

int32_t CKelvarCameraMotion_Race::Update(float fDt, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                         float* pOut3)
{
    // While inactive, neither the output nor the target camera is touched.
    if (!m_bActive)
        return 0;
    auto& p = pManager->m_Params.m_Race;
    if (CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(p.m_nSlot))
    {
        // The target camera gets a pointer to this motion's own m_aTarget, so later changes to it
        // need no further call. The motion must stay alive as long as the camera holds that
        // pointer.
        t->m_pTarget = m_aTarget;
        Set(t->m_aTargetOffset, 0, 0, 0);
    }
    const SPolyline* pPath = p.m_pCameraPath;
    if (!pPath || pPath->m_nPointCount <= 0)
        return 1;
    if (m_bFirstUpdate)
    {
        m_bFirstUpdate = false;
        // The cursor has to be started on the path before the other branch may move it; this
        // update only places the camera.
        m_Cursor.Start(pPath, m_aTarget, 0.0f);
        m_Cursor.GetPoint(pOut3);
    }
    else
    {
        float aNear[3];
        pPath->NearestPointInRange(m_aTarget, aNear, 0, -1, true);
        m_fSpeed = m_Cursor.MoveTowards(aNear, std::fabs(m_fSpeed * fDt));
        // The camera is read at a point 600 back along the path from the cursor. The cursor is
        // then advanced by the same amount, so that the next update moves it on from its own place
        // and not from the camera's.
        m_Cursor.Advance(-600.0f);
        m_Cursor.GetPoint(pOut3);
        m_Cursor.Advance(600.0f);
        for (int i = 0; i < 3; ++i)
            m_aTarget[i] = m_aRacePoint[i] + (m_aTarget[i] - m_aRacePoint[i]) * fDt;
    }
    Copy(m_aOutput, pOut3);
    return 0;
}

namespace
{
// The point of the rail plane for the target: the polyline point nearest the target pulled towards the
// target by at most the maximum pull and set back along the segment. Returns the segment + 1, 0 when none.
int32_t RailPlanePoint(const SCameraMotionParams& params, float* pOut3)
{
    const auto& p = params.m_RailPlane;
    const SPolyline* pPath = p.m_pPath;
    if (!pPath || !p.m_pTarget || pPath->m_nPointCount < 2 || !pPath->m_pPoints)
        return 0;
    const float* t = p.m_pTarget;
    float P[3];
    pPath->NearestPointInRange(t, P, 0, -1, true);
    const float aToTarget[3] = {t[0] - P[0], t[1] - P[1], t[2] - P[2]};
    const float fDist = Length(aToTarget);
    // Caps the pull at m_fMaxPull: a target 400 away with a maximum of 100 gives k = 0.25. A
    // nearer target gives k = 1, and a distance of 0 never reaches the division.
    const float k = fDist > p.m_fMaxPull && fDist > 0.0f ? p.m_fMaxPull / fDist : 1.0f;
    // Looks for the segment that P lies on by comparing directions from the segment's start; the
    // first match wins.
    for (int32_t i = 0; i + 1 < pPath->m_nPointCount; ++i)
    {
        float aDir[3];
        pPath->SegmentVector(i, aDir);
        // A segment of zero length has no direction to compare or to set back along.
        if (!Normalise(aDir))
            continue;
        const float* s = pPath->Point(i);
        float aToP[3] = {P[0] - s[0], P[1] - s[1], P[2] - s[2]};
        // A nearest point on the segment's start lies on the segment.
        if (Normalise(aToP) && !(Dot(aDir, aToP) > 0.999f))
            continue;
        // Only x and z are shifted, so the camera keeps the rail's height. With P at the origin,
        // the target at (400, 0, 0), maximum pull 100, direction (0, 0, 1) and set-back 50, the
        // result is (100, 0, -50).
        pOut3[0] = P[0] + aToTarget[0] * k - aDir[0] * p.m_fSetBack;
        pOut3[1] = P[1];
        pOut3[2] = P[2] + aToTarget[2] * k - aDir[2] * p.m_fSetBack;
        return i + 1;
    }
    return 0;
}
}  // namespace

int32_t CKelvarCameraMotion_RailPlane::Update(float fDt, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                              float* pOut3)
{
    auto& p = pManager->m_Params.m_RailPlane;
    float q[3];
    const int32_t nSegment = RailPlanePoint(pManager->m_Params, q);
    // No usable path, target or segment: output and state stay as they are, and the motion resumes
    // when a point can be found again.
    if (nSegment == 0)
        return 1;
    // The first point is taken over without a blend, and its segment becomes the one later updates
    // are compared with.
    if (p.m_nState == 0)
    {
        Copy(p.m_aStart, q);
        Copy(p.m_aCurrent, q);
        p.m_nState = 1;
        p.m_nSegment = nSegment;
        Copy(pOut3, p.m_aStart);
        return 0;
    }
    if (p.m_nState == 1)
    {
        // On the same segment the camera follows the point directly. Only a change of segment,
        // where the set-back direction can jump, starts a blend.
        if (nSegment == p.m_nSegment)
        {
            Copy(p.m_aStart, q);
            Copy(pOut3, p.m_aStart);
            return 0;
        }
        p.m_nSegment = nSegment;
        Copy(p.m_aCurrent, q);
        // The start is copied from the last point shown, while the target is a pointer to
        // m_aCurrent. State 2 relies on this: writing m_aCurrent there steers the running blend.
        p.m_Interp.StartByDuration(p.m_fBlendTime, CKelvarInterpolator::e_CurveLinear, p.m_aStart, p.m_aCurrent);
        float aBlend[3];
        if (p.m_Interp.Step(fDt, aBlend) == CKelvarInterpolator::e_StateRunning)
        {
            p.m_nState = 2;
            Copy(pOut3, aBlend);
            return 0;
        }
        // The blend time is used up within this first step, so the camera goes to the new point
        // and state 1 continues.
        Copy(p.m_aStart, p.m_aCurrent);
        Copy(pOut3, p.m_aStart);
        return 0;
    }
    // State 2: the blend runs towards the live rail-plane point.
    Copy(p.m_aCurrent, q);
    // Recording the segment during the blend means that crossing another one does not restart it;
    // the blend just runs on to the newer point.
    p.m_nSegment = nSegment;
    float aBlend[3];
    if (p.m_Interp.Step(fDt, aBlend) != CKelvarInterpolator::e_StateRunning)
    {
        // The end point becomes m_aStart, from which the next change of segment will blend.
        p.m_nState = 1;
        Copy(p.m_aStart, p.m_aCurrent);
        Copy(aBlend, p.m_aCurrent);
    }
    Copy(pOut3, aBlend);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Circle

namespace
{
// Size of the local array that remembers which instances were flagged and must be restored.
constexpr int32_t kMaxLetThrough = 256;

// Segment query from a to b that lets through instances carrying 0x100 (each is given 0x40 for the
// repeated query and loses it afterwards). True when the camera is blocked.
bool CircleBlocked(const SVec3& a, const SVec3& b, int32_t nIgnoredSurface)
{
    if (!g_pKelvarWorld)
        return false;
    CKelvarInstance* apPassed[kMaxLetThrough];
    int32_t nPassed = 0;
    bool bBlocked = false;
    // Each pass flags one more instance and asks again, so the query reaches what lies behind it.
    // The loop ends at a polygon, at no hit, at an instance that is not let through, or when the
    // array is full.
    for (;;)
    {
        g_pKelvarWorld->QuerySegment(a, b, -1);
        const SWorldQueryResult& r = WorldQueryResult;
        if (r.m_nHitState == e_WorldHit_Polygon)
        {
            // A polygon index outside the world's range has no owner and counts as -1, which
            // blocks even when some surface is ignored.
            const int32_t nSurface = r.m_nHitPolygon >= 0 && r.m_nHitPolygon < g_pKelvarWorld->GetPolygonCount()
                                         ? g_pKelvarWorld->GetPolygon(r.m_nHitPolygon).m_nOwner
                                         : -1;
            // With no ignored surface any polygon blocks. Hitting the ignored one ends the search
            // as not blocked, without looking behind it.
            bBlocked = nIgnoredSurface < 0 || nSurface != nIgnoredSurface;
            break;
        }
        if (r.m_nHitState != e_WorldHit_Instance)
            break;
        CKelvarInstance* pHit = g_pKelvarWorld->GetInstance(r.m_nHitInstance);
        // An instance that already carries the no-collision flag is not collected, because the
        // clean-up below would clear a flag that was not set here.
        if (!pHit || !(pHit->m_nFlags & 0x100) || (pHit->m_nFlags & e_InstanceFlag_NoCollision) ||
            nPassed >= kMaxLetThrough)
        {
            // An instance with 0x100 never blocks, not even when the array is full.
            bBlocked = !pHit || !(pHit->m_nFlags & 0x100);
            break;
        }
        pHit->m_nFlags |= e_InstanceFlag_NoCollision;
        apPassed[nPassed++] = pHit;
    }
    // Runs on every way out of the loop, so no instance is left without collision.
    // WorldQueryResult still describes the last query, and the caller reads it.
    for (int32_t i = 0; i < nPassed; ++i)
        apPassed[i]->m_nFlags &= ~static_cast<uint32_t>(e_InstanceFlag_NoCollision);
    return bBlocked;
}
}  // namespace

void CircleMotionInit(CKelvarCameraMotionManager* pManager, const float* pDirection3)
{
    auto& p = pManager->m_Params.m_Circle;
    p.m_fTurnInput = 0.0f;
    p.m_fHeight = 0.0f;
    p.m_fDistance = 300.0f;
    // Setting the current distance along with the wanted one starts the orbit at 300 without
    // easing.
    pManager->m_Circle.m_fDistance = 300.0f;
    p.m_fPitch = 0.0f;
    p.m_fTurnRate = kPi / 2.0f;
    p.m_fAimTurnSpeed = 4.0f * kPi;
    p.m_bTurning = p.m_bTurning2 = p.m_bSnap = false;
    p.m_bCollision = true;
    p.m_bImmediate = false;
    p.m_bFloor = false;
    p.m_nIgnoredSurface = -1;
    pManager->m_Circle.m_fSideShift = 0.0f;
    // Without a direction the motion keeps its previous angle.
    if (pDirection3)
    {
        const Vector3 v{pDirection3[0], pDirection3[1], pDirection3[2]};
        pManager->m_Circle.m_fAngle = HeadingFromVector(v);
    }
}

int32_t CKelvarCameraMotion_Circle::Update(float fDt, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                           float* pOut3)
{
    auto& p = pManager->m_Params.m_Circle;
    if (!p.m_pCentre)
        return 1;

    // 1. Turning.
    if (p.m_bTurning || p.m_bTurning2)
    {
        const float a = HeadingFromVector(Vector3{p.m_aAim[0], p.m_aAim[1], p.m_aAim[2]});
        const int s = AngleTurnSign(m_fAngle, a);
        // The turn slows as it nears the aim but not below a fifth of the full rate, so it does
        // not creep. A quarter turn away gives c = 0.5, which at 4 pi per second is 2 pi per
        // second.
        float c = AngleDistance(m_fAngle, a) / kPi;
        c = c < 0.2f ? 0.2f : (c > 1.0f ? 1.0f : c);
        m_fAngle = WrapAngle(m_fAngle + fDt * p.m_fAimTurnSpeed * static_cast<float>(s) * c);
        // A changed turn sign means the step went past the aim, so the angle is put on it instead
        // of swinging back and forth.
        if (AngleTurnSign(m_fAngle, a) != s)
            m_fAngle = a;
        if (p.m_bSnap)
        {
            m_fAngle = a;
            p.m_bTurning = false;
        }
        else if ((s > 0 && a <= m_fAngle && m_fAngle - a < kPi) || (s < 0 && a >= m_fAngle && a - m_fAngle < kPi))
        {
            // Reached or passed in the direction of turning; a difference of half a turn or more
            // is taken as wrap-around, not as passing. Only m_bTurning is cleared, so m_bTurning2
            // keeps the angle following the aim.
            m_fAngle = a;
            p.m_bTurning = false;
        }
    }
    else
        m_fAngle = WrapAngle(m_fAngle + fDt * p.m_fTurnRate * p.m_fTurnInput);

    // 2. Direction, tilted by the pitch about the horizontal axis d x (0, -1, 0).
    const float d[3] = {std::cos(m_fAngle), 0.0f, std::sin(m_fAngle)};
    const float aDown[3] = {0.0f, -1.0f, 0.0f};
    float aAxis[3];
    Cross(aAxis, d, aDown);
    float aTilted[3];
    // Positive pitch raises the camera: with angle 0 and a pitch of 30 degrees, (1, 0, 0) becomes
    // (0.866, 0.5, 0).
    CameraMath::RotateAroundAxis(aAxis, p.m_fPitch, d, aTilted);

    // 3. Distance.
    if (p.m_bImmediate)
        m_fDistance = p.m_fDistance;
    else
    {
        // Eases at 300 units per second in both directions, 6 units in a step of 0.02 s. This also
        // brings the camera back out after a wall has shortened m_fDistance.
        const float fMove = 300.0f * fDt;
        if (m_fDistance < p.m_fDistance)
            m_fDistance = std::fmin(p.m_fDistance, m_fDistance + fMove);
        else if (m_fDistance > p.m_fDistance)
            m_fDistance = std::fmax(p.m_fDistance, m_fDistance - fMove);
    }

    // 4. Placement.
    const auto floor = [&](float y) { return p.m_bFloor && y < p.m_fFloorHeight ? p.m_fFloorHeight : y; };
    float C[3] = {p.m_pCentre[0], p.m_pCentre[1] + p.m_fHeight, p.m_pCentre[2]};
    // The centre is lifted as well, since the wall query starts from it and would otherwise begin
    // below the floor.
    C[1] = floor(C[1]);
    for (int i = 0; i < 3; ++i)
        pOut3[i] = C[i] + aTilted[i] * m_fDistance;
    pOut3[1] = floor(pOut3[1]);

    // 5. Walls pull the camera in.
    const SVec3 vC(C[0], C[1], C[2]);
    if (p.m_bCollision && CircleBlocked(vC, SVec3(pOut3[0], pOut3[1], pOut3[2]), p.m_nIgnoredSurface))
    {
        // Must be read now, because the second query overwrites the shared result.
        float u = WorldQueryResult.m_fHitDistance;
        float aOffset[3] = {pOut3[0] - C[0], pOut3[1] - C[1], pOut3[2] - C[2]};
        if (Normalise(aOffset))
            for (int i = 0; i < 3; ++i)
                aOffset[i] *= p.m_fDistance;
        for (int i = 0; i < 3; ++i)
            pOut3[i] = C[i] + aOffset[i];
        // The hit distance is used as a fraction of the segment, so the query is repeated over the
        // full wanted distance, the length that aOffset now has.
        if (CircleBlocked(vC, SVec3(pOut3[0], pOut3[1], pOut3[2]), p.m_nIgnoredSurface))
            u = WorldQueryResult.m_fHitDistance;
        const float* n = WorldQueryResult.m_vHitPlane;
        for (int i = 0; i < 3; ++i)
            aOffset[i] *= u;
        // Storing the shortened length makes the next updates ease outwards from the wall. With a
        // wanted distance of 300 and u = 0.4 the camera sits at 120.
        m_fDistance = Length(aOffset);
        for (int i = 0; i < 3; ++i)
            pOut3[i] = C[i] + aOffset[i];
        pOut3[1] = floor(pOut3[1]);
        // Lifts the camera 5 units off the wall along its normal; m_fDistance does not include
        // this.
        for (int i = 0; i < 3; ++i)
            pOut3[i] += 5.0f * n[i];
    }

    // 6. A sphere round the camera shifts it sideways away from what it touches.
    if (!g_pKelvarWorld)
        return 0;
    const bool bTouch = g_pKelvarWorld->CollideSphere(SVec3(pOut3[0], pOut3[1], pOut3[2]), 80.0f, true, -1);
    const SWorldQueryResult& r = WorldQueryResult;
    // Touching the ignored surface leaves the point unshifted and m_fSideShift unchanged for this
    // update.
    if (bTouch && p.m_nIgnoredSurface >= 0 && r.m_nHitState == e_WorldHit_Polygon && r.m_nHitPolygon >= 0 &&
        r.m_nHitPolygon < g_pKelvarWorld->GetPolygonCount() &&
        g_pKelvarWorld->GetPolygon(r.m_nHitPolygon).m_nOwner == p.m_nIgnoredSurface)
        return 0;
    float L[3] = {C[0] - pOut3[0], C[1] - pOut3[1], C[2] - pOut3[2]};
    Normalise(L);
    // Horizontal and at right angles to the line from camera to centre, so the shift moves the
    // camera sideways and not towards the centre.
    const float aSide[3] = {L[2], 0.0f, -L[0]};
    // Without contact the push is zero, so t is 0 and the shift runs back to nothing.
    const float aPush[3] = {bTouch ? r.m_vPushOut.x : 0.0f, bTouch ? r.m_vPushOut.y : 0.0f,
                            bTouch ? r.m_vPushOut.z : 0.0f};
    const float t = Dot(aSide, aPush);
    // Limits the change to 50 units per second: a sideways push of 30 takes 0.6 s to build up,
    // which keeps brief contacts from jerking the picture.
    const float fMove = 50.0f * fDt;
    if (m_fSideShift < t)
        m_fSideShift = std::fmin(t, m_fSideShift + fMove);
    else if (m_fSideShift > t)
        m_fSideShift = std::fmax(t, m_fSideShift - fMove);
    for (int i = 0; i < 3; ++i)
        pOut3[i] += aSide[i] * m_fSideShift;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Cinematic, arena

namespace
{
// Bone position (model space) to world space: by the orientation scaled per row, then the position.
void InstanceToWorld(const CInstance_Polygonal& inst, const float* p, float* pOut3)
{
    for (int c = 0; c < 3; ++c)
    {
        float v = inst.m_vPosition[c];
        // Each component is scaled before the rotation, by the scale that belongs to its own row.
        for (int r = 0; r < 3; ++r)
            v += p[r] * inst.m_mOrientation[3 * r + c] * inst.m_vScale[r];
        pOut3[c] = v;
    }
}
}  // namespace

int32_t CKelvarCameraMotion_Cinematic::Update(float, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                              float* pOut3)
{
    auto& p = pManager->m_Params.m_Cinematic;
    // Animations from 1000 upwards are refused with a message, and the camera keeps its last
    // point.
    if (p.m_nAnim >= 1000)
    {
        MessageBoxPrintf("CKelvarCameraMotion_Cinematic ne gere pas les anims mocap\xEF\xBF\xBD" "es");
        return 0;
    }
    CInstance_Polygonal* pInst = p.m_pInstance;
    // The negated comparison also refuses a NaN duration, ahead of the division below.
    if (!pInst || !(p.m_fDuration > 0.0f))
        return 0;
    const SCameraEnvironment& env = CKelvarCamera::GetEnvironment();
    // The environment's clock comes first, then the rasterizer's game time; with neither, time
    // stands at 0.
    const float fClock = env.m_pClock ? env.m_pClock() : (g_pRasterizer ? g_pRasterizer->m_fGameTime : 0.0f);
    const float f = (fClock - pInst->m_fAnimOrigin) / p.m_fDuration;
    // Once the animation has run its length, or if f is NaN, the last point and target are held.
    if (!(f < 1.0f))
        return 0;
    // Fraction of the duration to key frame: f = 0.5 with a key length of 100 samples frame 50.
    const float fFrame = f * static_cast<float>(pInst->GetKeyLength(p.m_nAnim));
    float aPoint[3];
    // The first bone drives the camera position and the second the point looked at. Each is
    // written only if its own sampling returns 0, so one can stay put while the other moves.
    if (SamplePositionNoCut(pInst->FindCameraBone(p.m_nAnim, 128), aPoint, p.m_nAnim, fFrame) == 0)
        InstanceToWorld(*pInst, aPoint, pOut3);
    if (SamplePositionNoCut(pInst->FindCameraBone(p.m_nAnim, 384), aPoint, p.m_nAnim, fFrame) == 0)
        InstanceToWorld(*pInst, aPoint, p.m_aTarget);
    return 0;
}

int32_t CKelvarCameraMotion_ArenaInitiative::Update(float, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                                    float* pOut3)
{
    auto& p = pManager->m_Params.m_Arena;
    if (CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(p.m_nSlot))
    {
        // Hooked up before the instances are checked, so the camera already watches m_aTarget when
        // they are still unset.
        t->m_pTarget = m_aTarget;
        Set(t->m_aTargetOffset, 0, 0, 0);
    }
    if (!p.m_pFirst || !p.m_pSecond)
        return 1;
    const SVec3& a = p.m_pFirst->m_vPosition;
    const SVec3& b = p.m_pSecond->m_vPosition;
    Set(m_aTarget, b.x, b.y, b.z);
    // The height difference is left out, so the camera's bearing depends only on where the two
    // stand on the ground.
    float d[3] = {b.x - a.x, 0.0f, b.z - a.z};
    Normalise(d);
    const float aUp[3] = {0, 1, 0};
    float v[3];
    Cross(v, aUp, d);
    // Mixes one part sideways with 1.5 parts along the line from first to second, which puts the
    // camera beyond the second, about 34 degrees off the line. For d = (0, 0, 1), v becomes
    // (0.555, 0, 0.832) once normalised.
    for (int i = 0; i < 3; ++i)
        v[i] += 1.5f * d[i];
    Normalise(v);
    for (int i = 0; i < 3; ++i)
        pOut3[i] = m_aTarget[i] + v[i] * p.m_fDistance;
    pOut3[1] += p.m_fCameraHeight;
    // Raised only after the camera has been placed from it; done earlier, the target height would
    // lift the camera too.
    m_aTarget[1] += p.m_fTargetHeight;
    return 0;
}
