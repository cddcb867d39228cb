// The hand-held follow rig: distance keeping, wall sliding with a sphere sweep and breadcrumb following.
//
// [SECTION] Construction, parameters, initialisation
// [SECTION] Update and the main step
// [SECTION] Free following
// [SECTION] Trail following
// [SECTION] World tests: visibility, the sphere probe, re-placement
// [SECTION] Orientation frame
#include "engine/scene/camera/HandHeldCamera.h"

#include <cmath>
#include <cstring>

#include "engine/scene/camera/CameraMotion.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"

namespace
{
constexpr float kProbeRadius = 50.0f;
// The probe step is shorter than the probe radius, so neighbouring spheres of a sweep overlap and
// leave no gap between them.
constexpr float kProbeStep = 35.0f;
constexpr float kTrailSpeed = 1000.0f;  // units per second
constexpr uint32_t kCameraPassFlag = 0x100;
// Bounds the array in Probe that remembers which instances were switched off for a sweep.
constexpr int32_t kMaxLetThrough = 256;

SVec3 Unit(const SVec3& v)
{
    // A zero or non-finite length gives the zero vector, so callers get no movement instead of a
    // division by zero.
    const float fLen = Length(v);
    return fLen > 0.0f && std::isfinite(fLen) ? v * (1.0f / fLen) : SVec3();
}

float HorizontalLength(const SVec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Construction, parameters, initialisation

CKelvarCameraMotion_HandCamera::CKelvarCameraMotion_HandCamera()
{
    // The saved set starts equal to the defaults, so RestoreParams is valid even before the first
    // SaveParams.
    m_fSavedMin = m_fMinDistance;
    m_fSavedMax = m_fMaxDistance;
    m_fSavedPreferred = m_fPreferredDistance;
    m_fSavedHeightOffset = m_fHeightOffset;
    m_fSavedTargetHeight = m_fTargetHeight;
}

void CKelvarCameraMotion_HandCamera::SetParams(float fDistance, float fHeightOffset, float fTargetHeight)
{
    // With minimum and maximum equal, KeepDistance holds the camera on one circle around the
    // look-at point. The saved set is not touched.
    m_fMinDistance = m_fMaxDistance = m_fPreferredDistance = fDistance;
    m_fHeightOffset = fHeightOffset;
    m_fTargetHeight = fTargetHeight;
}

void CKelvarCameraMotion_HandCamera::SaveParams()
{
    // There is one saved set: a second save overwrites the first.
    m_fSavedMin = m_fMinDistance;
    m_fSavedMax = m_fMaxDistance;
    m_fSavedPreferred = m_fPreferredDistance;
    m_fSavedHeightOffset = m_fHeightOffset;
    m_fSavedTargetHeight = m_fTargetHeight;
}

void CKelvarCameraMotion_HandCamera::RestoreParams()
{
    m_fMinDistance = m_fSavedMin;
    m_fMaxDistance = m_fSavedMax;
    m_fPreferredDistance = m_fSavedPreferred;
    m_fHeightOffset = m_fSavedHeightOffset;
    m_fTargetHeight = m_fSavedTargetHeight;
}

void CKelvarCameraMotion_HandCamera::ClearState()
{
    // Clears the motion state and both restart timers. Distances, heights, the camera position and
    // the stored parameters stay, so Init can call this before it places the camera.
    m_nState = e_Free;
    m_fStuckTime = m_fBlockedTime = 0.0f;
    m_vVelocity = m_vCorrection = m_vTrailDirection = SVec3();
    m_nWrite = m_nRead = 0;
    m_nPulling = 0;
    m_fBump = 0.0f;
    m_bHold = m_bClimb = false;
    m_bHasLookHeight = m_bSmoothing = false;
    m_bSettling = false;
}

void CKelvarCameraMotion_HandCamera::Init(SHandCameraParams* pParams, const SVec3& point, bool bKeepDirection)
{
    // The pointer is kept and read on every step, so the parameters must outlive their use by the
    // rig. A null pointer ends the start here with the old state untouched.
    m_pParams = pParams;
    if (!pParams)
        return;
    ClearState();
    // Start point.
    m_nInitTag = kInitTag;
    m_vCamera = m_vPrevCamera = point;
    pParams->m_nMode = 0;
    pParams->m_pFollowed = nullptr;
    if (pParams->m_pInstance)
    {
        SVec3* pPos = nullptr;
        // This is the address of the instance's position, so later steps see the instance move
        // without asking again.
        pParams->m_pInstance->GetPositionPtr(&pPos);
        pParams->m_pFollowed = pPos;
    }
    // These requests make the first step jump to the preferred place and the settling steps use
    // the fast approach. Settle clears them afterwards.
    pParams->m_bReplace = pParams->m_bFast = pParams->m_bApproach = true;
    pParams->m_nStartCell = -1;
    if (!pParams->m_pFollowed)
        return;
    // The previous look-at starts equal to the current one, so the first step sees no movement of
    // the target.
    m_vLookAt = m_vPrevLookAt = *pParams->m_pFollowed + SVec3(0, m_fTargetHeight, 0);
    Step(0.1f);
    Settle(bKeepDirection);
}

void CKelvarCameraMotion_HandCamera::Settle(bool bKeepDirection)
{
    const float fSavedStep = m_fStep;
    m_bSettling = true;
    const SVec3 vParamDir(m_pParams->m_aDirection[0], m_pParams->m_aDirection[1], m_pParams->m_aDirection[2]);
    // Step always follows along minus the parameter direction. bKeepDirection makes the settling
    // steps use the direction itself, which puts the goal on the opposite side.
    const SVec3 vDir = bKeepDirection ? vParamDir : -vParamDir;
    for (int i = 0; i < 10; ++i)
    {
        // With the fast factor 7 a step covers 7 * 0.04 = 0.28 of the remaining way, so ten steps
        // leave about 4% of the horizontal distance if nothing is in the way.
        m_fStep = 0.04f;
        // MainStep adds the target height again, so it is taken off here. Calling it directly
        // keeps the fast-approach flag that Step has just set.
        MainStep(m_vLookAt - SVec3(0, m_fTargetHeight, 0), -1, vDir);
    }
    m_fStep = fSavedStep;
    m_bSettling = false;
    m_bFastApproach = false;
    m_pParams->m_bApproach = m_pParams->m_bReplace = m_pParams->m_bFast = false;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Update and the main step

int32_t CKelvarCameraMotion_HandCamera::Update(float fDt, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                               float* pOut3)
{
    // The manager's parameters take precedence; those given to Init serve only when there is no
    // manager.
    SHandCameraParams* pParams = pManager ? &pManager->m_Params.m_Hand : m_pParams;
    if (!pParams || !pParams->m_pInstance)
        return 1;
    m_pParams = pParams;
    // The Target camera stores this address and reads three floats from it at each update, so the
    // rig must stay at the same place in memory while it is the target.
    CKelvarCamera::SetTargetMode(pParams->m_nSlot, &m_vTargetLook.x, 0.0f);

    SVec3* pPos = nullptr;
    pParams->m_pInstance->GetPositionPtr(&pPos);
    pParams->m_pFollowed = pPos;
    if (!pPos)
        return 1;
    Step(fDt);

    m_vTargetLook = m_vLookAt;
    pOut3[0] = m_vCamera.x;
    pOut3[1] = m_vCamera.y;
    pOut3[2] = m_vCamera.z;

    // The output above already holds this step's position, so a restart shows from the next update
    // on. Init clears both timers, which keeps the restart from repeating at once.
    if (m_fStuckTime > 1.0f || m_fBlockedTime > 1.0f)
    {
        // Start again close behind the instance.
        const float* row0 = pParams->m_pInstance->m_mOrientation;
        // Init re-places the camera only while the rig is in the free state, and that needs a
        // clear line from the start point to the look-at point. A point close to the instance
        // makes this likely.
        const SVec3 start(pPos->x - 20.0f * row0[0], pPos->y - 15.0f, pPos->z - 20.0f * row0[2]);
        // With the offset at 0 the restart settles at look-at height, under low ceilings too; the
        // following normal steps raise the camera again.
        const float fHeightOffset = m_fHeightOffset;
        m_fHeightOffset = 0.0f;
        Init(pParams, start, false);
        m_fHeightOffset = fHeightOffset;
    }
    return 0;
}

void CKelvarCameraMotion_HandCamera::Step(float fDt)
{
    if (!m_pParams || !m_pParams->m_pFollowed)
        return;
    m_fStep = fDt;
    // MainStep clears both flags when it ends. While m_nMode stays at 1 or 2 each Step raises them
    // again.
    if (m_pParams->m_nMode == 1)
        m_bHold = true;
    else if (m_pParams->m_nMode == 2)
        m_bClimb = true;
    m_bFastApproach = m_pParams->m_bApproach;
    const SVec3 vDir(m_pParams->m_aDirection[0], m_pParams->m_aDirection[1], m_pParams->m_aDirection[2]);
    MainStep(*m_pParams->m_pFollowed, m_pParams->m_nStartCell, -vDir);
}

void CKelvarCameraMotion_HandCamera::MainStep(const SVec3& followed, int32_t nCell, const SVec3& direction)
{
    // Probe leaves the correction alone when it hits nothing, so it has to start at zero in each
    // step.
    m_vCorrection = SVec3();
    m_vVelocity = SVec3();
    m_vDirection = Unit(direction);
    m_vLookAt = followed + SVec3(0, m_fTargetHeight, 0);
    m_vRaised = followed + SVec3(0, 140.0f, 0);
    m_nStartCell = nCell;
    m_vPrevCamera = m_vCamera;

    if (m_nState == e_FreeApproach && !m_bFastApproach)
        m_nState = e_Free;
    // Sight is tested before moving. Losing it in a free state turns the recent line from camera
    // to target into the first trail.
    if ((m_nState == e_Free || m_nState == e_FreeApproach) && !CanSee(m_vCamera, m_vLookAt))
    {
        m_nState = e_Trail;
        m_aBreadcrumbs[0] = m_vCamera;
        m_aBreadcrumbs[1] = m_vPrevLookAt;
        m_aBreadcrumbs[2] = m_vLookAt;
        // The next push overwrites entry 2, which holds the current look-at point. FollowTrail
        // still walks as far as entry 2, so three points are usable from the start.
        m_nWrite = 2;
        m_nRead = 0;
        m_vCamera += m_vPrevLookAt - m_vLookAt;
    }

    switch (m_nState)
    {
    case e_Free:
    case e_FreeApproach:
        FollowFree();
        m_fStuckTime = 0.0f;
        break;
    case e_Trail:
        FollowTrail();
        m_fBlockedTime -= m_fStep;
        break;
    case e_ToDestination:
    {
        const SVec3 vTo = m_vDestination - m_vCamera;
        // A move proportional to the distance never quite arrives, so the last 3 units are covered
        // in one jump.
        if (Length(vTo) > 3.0f)
            m_vCamera += vTo * m_fStep;
        else
            m_vCamera = m_vDestination;
        Orient();
        break;
    }
    // e_Held ends up here: velocity and correction are zero, so the camera stays in place while
    // the orientation goes on following the target.
    default:
        break;
    }

    // The follow methods only propose a move; this line applies it together with the push-out from
    // walls.
    m_vCamera += m_vVelocity + m_vCorrection;
    Orient();
    // Saved last, because the trail, the climb and the crossing guard need the look-at point of
    // the step before.
    m_vPrevLookAt = m_vLookAt;
    m_bHold = m_bClimb = false;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Free following

void CKelvarCameraMotion_HandCamera::FollowFree()
{
    // A re-placement is a jump in one step, so it skips the distance, height and collision work
    // below.
    if (m_pParams->m_bReplace)
    {
        Replace();
        m_pParams->m_bReplace = false;
        return;
    }
    const float fCameraY = m_vCamera.y;
    const float fLookY = m_vLookAt.y;
    if (m_bFastApproach)
    {
        const SVec3 vGoal = m_vLookAt - m_vDirection * m_fPreferredDistance;
        const SVec3 w = vGoal - m_vCamera;
        const float k = m_pParams->m_bFast ? 7.0f : 3.0f;
        m_vVelocity = w * (k * m_fStep);
    }
    else
        KeepDistance();
    // The guard works on the horizontal move, so it runs before the vertical speed is set.
    GuardCrossing();

    // While climbing the camera copies the target's rise as long as it is less than 300 above the
    // look-at point. Otherwise it closes 6 * m_fStep of the height gap: 50 units at a step of 0.04
    // gives 12.
    if (m_bClimb)
        m_vVelocity.y = fCameraY - fLookY < 300.0f ? m_vLookAt.y - m_vPrevLookAt.y : 0.0f;
    else
        m_vVelocity.y = (fLookY - fCameraY + m_fHeightOffset) * m_fStep * 300.0f / 50.0f;

    // The place tested is where MainStep would put the camera, including the push-out that Probe
    // has found.
    SVec3 vNext = m_vCamera + m_vVelocity;
    if (Probe() != 0)
        vNext += m_vCorrection;
    if (CanSee(vNext, m_vLookAt))
        return;
    // The move would lose sight of the target, so it is dropped and only a push-out at the present
    // place remains. The time counts towards the restart in Update.
    m_vVelocity = SVec3();
    Slide();
    m_fBlockedTime += m_fStep;
}

void CKelvarCameraMotion_HandCamera::KeepDistance()
{
    SVec3 v = m_vLookAt - m_vCamera;
    // Straight above or below the target there is no horizontal direction, so a small part along
    // minus m_vDirection supplies one.
    if (HorizontalLength(v) < 0.01f)
    {
        v.x += -0.1f * m_vDirection.x;
        v.z += -0.1f * m_vDirection.z;
    }
    else
        v.y = 0.0f;
    const float h = Length(v);
    const SVec3 u = Unit(v);
    if (!(h > 0.0f))
        return;
    // Too close: with a minimum of 400, h = 300 and a step of 0.04 the move is 400 / 300 * 0.04 *
    // 1000 / 1.5 = 35.6 units outwards, limited to the missing 100 so that it cannot overshoot.
    if (h < m_fMinDistance)
    {
        float fMove = (m_fMinDistance / h) * m_fStep * 100.0f * 10.0f / 1.5f;
        if (fMove > m_fMinDistance - h)
            fMove = m_fMinDistance - h;
        m_vVelocity += u * -fMove;
        m_nPulling = 0;
    }
    else if (h > m_fMinDistance || (h > m_fMaxDistance && m_nPulling))
    {
        // The pull grows with the distance: with both limits at 400, h = 600 and a step of 0.04 it
        // is 1.5 * 6.5 * 0.04 * 100 / 1.5 = 26 units.
        float fMove = (h / m_fMinDistance) * 6.5f * m_fStep * 100.0f / 1.5f;
        if (fMove > h - m_fMaxDistance)
            fMove = h - m_fMaxDistance;
        m_vVelocity += u * fMove;
        m_nPulling = 1;
    }
}

void CKelvarCameraMotion_HandCamera::GuardCrossing()
{
    // KeepDistance limits its own move. The fast approach runs straight to its goal and can cut
    // through the circle when the goal lies on the far side.
    if (!m_bFastApproach)
        return;
    const SVec3 vLookMove = m_vLookAt - m_vPrevLookAt;
    const float h = HorizontalLength(m_vLookAt - m_vCamera);
    const float r = m_fPreferredDistance;
    // With the target at rest and the camera near the circle, a sign change between the two cross
    // products means the step would pass the follow line. Stopping there prevents swinging from
    // side to side.
    if (HorizontalLength(vLookMove) < 0.5f && !m_bSettling && std::fabs(h - r) <= 10.0f)
    {
        const float c1 = Cross(m_vLookAt - m_vCamera, m_vDirection).y;
        const float c2 = Cross(m_vLookAt - (m_vCamera + m_vVelocity), m_vDirection).y;
        if ((c1 < 0.0f && c2 > 0.0f) || (c1 > 0.0f && c2 < 0.0f))
            m_vVelocity = SVec3();
    }
    // Only a jump over the whole band of 5 units on either side of the circle needs shortening.
    const float o = HorizontalLength(m_vLookAt - (m_vCamera + m_vVelocity));
    if (!((h < r - 5.0f && o > r + 5.0f) || (h > r + 5.0f && o < r - 5.0f)))
        return;
    // Stop on the preferred circle: |c + s v|^2 = r^2 over the horizontal components.
    const float cx = m_vCamera.x - m_vLookAt.x, cz = m_vCamera.z - m_vLookAt.z;
    const float vx = m_vVelocity.x, vz = m_vVelocity.z;
    const float a = vx * vx + vz * vz;
    const float b = 2.0f * (cx * vx + cz * vz);
    const float c = cx * cx + cz * cz - r * r;
    const float disc = b * b - 4.0f * a * c;
    if (!(a > 0.0f) || disc < 0.0f)
        return;
    const float q = std::sqrt(disc);
    const float s1 = (-b - q) / (2.0f * a), s2 = (-b + q) / (2.0f * a);
    // The smaller root is the nearer crossing. With r = 400, the camera 500 out and a move of 120
    // inwards, the roots are 0.833 and 7.5; 0.833 * 120 = 100 ends exactly at 400.
    const float s = std::fabs(s1) < std::fabs(s2) ? s1 : s2;
    m_vVelocity = m_vVelocity * s;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Trail following

void CKelvarCameraMotion_HandCamera::PushBreadcrumb(const SVec3& p)
{
    // A full trail drops its oldest position rather than growing past its storage.
    if (m_nWrite >= kBreadcrumbs)
    {
        // m_nWrite may stand at 300 after the last entry was filled. The shift frees entry 299,
        // and the read index moves down with it to keep naming the same point.
        std::memmove(&m_aBreadcrumbs[0], &m_aBreadcrumbs[1], sizeof(SVec3) * (kBreadcrumbs - 1));
        m_nWrite = kBreadcrumbs - 1;
        if (m_nRead > 0)
            --m_nRead;
    }
    if (m_nWrite < 0)
        m_nWrite = 0;
    m_aBreadcrumbs[m_nWrite++] = p;
}

void CKelvarCameraMotion_HandCamera::FollowTrail()
{
    const int32_t nLastWritten = m_nWrite >= 1 ? (m_nWrite <= kBreadcrumbs ? m_nWrite - 1 : kBreadcrumbs - 1) : 0;
    // A crumb is added only when the newest one no longer sees the target, so the trail holds
    // corners and not every position.
    if (!CanSee(m_aBreadcrumbs[nLastWritten], m_vLookAt))
    {
        // Even the target's last position has no view of the new one, as after a teleport, so the
        // trail is given up and the camera is set down beside the target.
        if (!CanSee(m_vPrevLookAt, m_vLookAt))
        {
            m_nState = e_Free;
            m_vCamera = m_vLookAt + SVec3(1, 1, 100);
        }
        PushBreadcrumb(m_vPrevLookAt);
    }

    // Walk the trail at a fixed speed; the move becomes this step's velocity.
    int32_t nLast = m_nWrite - 1 > 2 ? m_nWrite - 1 : 2;
    if (nLast > kBreadcrumbs - 1)
        nLast = kBreadcrumbs - 1;
    if (m_nRead < 0)
        m_nRead = 0;
    // At a step of 0.04 this is 40 units. With crumbs 25 and 60 units along a straight trail, the
    // first is passed and the remaining 15 go towards the second.
    float fTravel = m_fStep * kTrailSpeed;
    SVec3 p = m_vCamera;
    while (m_nRead + 1 <= nLast)
    {
        const SVec3 vTo = m_aBreadcrumbs[m_nRead + 1] - p;
        const float d = Length(vTo);
        if (!(d < fTravel))
        {
            p += Unit(vTo) * fTravel;
            break;
        }
        p = m_aBreadcrumbs[m_nRead + 1];
        ++m_nRead;
        fTravel -= d;
    }
    m_vVelocity = p - m_vCamera;
    m_vTrailDirection = Unit(Unit(m_vVelocity) * 0.15f + m_vTrailDirection);

    // The rig is free again from the next step; this step's move along the trail still applies.
    if (CanSee(p, m_vLookAt))
        m_nState = e_Free;
    // Probe uses the velocity just set, and its correction counts in the stuck test: a net speed
    // below 10 units per second adds to the time that triggers the restart.
    Probe();
    if (Length(m_vVelocity + m_vCorrection) < 10.0f * m_fStep)
        m_fStuckTime += m_fStep;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] World tests: visibility, the sphere probe, re-placement

bool CKelvarCameraMotion_HandCamera::CanSee(const SVec3& a, const SVec3& b) const
{
    if (!g_pKelvarWorld)
        return true;
    // The query writes the shared WorldQueryResult, so anything needed from an earlier query must
    // be read before calling CanSee.
    g_pKelvarWorld->QuerySegment(a, b, -1);
    SWorldQueryResult& r = WorldQueryResult;
    bool bBlocks = r.m_nHitState == e_WorldHit_Polygon;
    if (r.m_nHitState == e_WorldHit_Instance)
    {
        const CKelvarInstance* pHit = g_pKelvarWorld->GetInstance(r.m_nHitInstance);
        // An instance blocks unless it carries the pass flag; one that cannot be looked up counts
        // as blocking.
        bBlocks = !pHit || !(pHit->m_nFlags & kCameraPassFlag);
    }
    if (!bBlocks)
        r.m_nHitState = e_WorldHit_None;
    return !bBlocks;
}

int32_t CKelvarCameraMotion_HandCamera::Probe()
{
    if (!g_pKelvarWorld)
        return 0;
    // The sweep moves a sphere from the camera along the velocity and lets walls push it aside.
    // The difference between its end and this unobstructed end becomes the correction.
    const SVec3 vEnd = m_vCamera + m_vVelocity;
    CKelvarInstance* apPassed[kMaxLetThrough];
    int32_t nPassed = 0;
    bool bHit = false;
    SVec3 p;
    for (;;)
    {
        const float fLen = Length(m_vVelocity);
        // A move of 100 units gives ceil(100 / 35) = 3 steps of 33.3. The upper limit of 1024
        // bounds the work for very long moves.
        int32_t nSteps = static_cast<int32_t>(std::ceil(fLen / kProbeStep));
        if (nSteps < 1 || !std::isfinite(fLen))
            nSteps = 1;
        if (nSteps > 1024)
            nSteps = 1024;
        const SVec3 vStep = m_vVelocity * (1.0f / static_cast<float>(nSteps));
        p = m_vCamera;
        bHit = false;
        bool bNewPass = true;
        for (int32_t k = 0; k < nSteps; ++k)
        {
            p += vStep;
            if (g_pKelvarWorld->CollideSphere(p, kProbeRadius, bNewPass, -1))
            {
                bHit = true;
                // The push-out stays in p for the following steps, which is what makes the camera
                // slide along a wall instead of stopping.
                p += WorldQueryResult.m_vPushOut;
            }
            bNewPass = false;
        }
        // A sweep that ends on an instance the camera may pass through is repeated without it.
        if (!bHit || WorldQueryResult.m_nHitState != e_WorldHit_Instance || nPassed >= kMaxLetThrough)
            break;
        CKelvarInstance* pHit = g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance);
        // An instance that already has NoCollision is not recorded, so the loop that restores the
        // flags cannot clear a flag that was set before the sweep.
        if (!pHit || !(pHit->m_nFlags & kCameraPassFlag) || (pHit->m_nFlags & e_InstanceFlag_NoCollision))
            break;
        pHit->m_nFlags |= e_InstanceFlag_NoCollision;
        apPassed[nPassed++] = pHit;
    }
    // Each way out of the loop above leads here; without it the passed instances would stay
    // without collision for everyone.
    for (int32_t i = 0; i < nPassed; ++i)
        apPassed[i]->m_nFlags &= ~static_cast<uint32_t>(e_InstanceFlag_NoCollision);
    if (!bHit)
        return 0;
    m_vCorrection = p - vEnd;
    return 2;
}

void CKelvarCameraMotion_HandCamera::Slide()
{
    // Tests the present place without any movement, for use after FollowFree has dropped the
    // velocity.
    if (g_pKelvarWorld && g_pKelvarWorld->CollideSphere(m_vCamera, kProbeRadius, true, -1))
        m_vCorrection = WorldQueryResult.m_vPushOut;
    else
        m_vCorrection = SVec3();
}

void CKelvarCameraMotion_HandCamera::Replace()
{
    SVec3 q = m_vLookAt - m_vDirection * m_fPreferredDistance + SVec3(0, m_fHeightOffset, 0);
    if (g_pKelvarWorld)
    {
        // The segment runs from the look-at point outwards, so the hit reported is on the target's
        // side of the wall.
        g_pKelvarWorld->QuerySegment(m_vLookAt, q, m_nStartCell);
        const SWorldQueryResult& r = WorldQueryResult;
        // The hit distance is used as a fraction of the segment: a hit at 0.5 puts the camera at
        // 0.4995 of the way, just in front of the surface.
        const float g = r.m_fHitDistance;
        if ((r.m_nHitState == e_WorldHit_Polygon || r.m_nHitState == e_WorldHit_Instance) && g > 0.0f && g < 1.1f)
            q = m_vLookAt + (q - m_vLookAt) * (std::fmin(g, 0.999f) * 0.999f);
    }
    // MainStep adds the velocity to the camera position, so this difference lands exactly on q.
    m_vVelocity = q - m_vCamera;
    m_vCorrection = SVec3();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Orientation frame

void CKelvarCameraMotion_HandCamera::Orient()
{
    if (m_nOrientFrame != 1)
        return;
    // True when hold or climb is on. The bump then grows by 450 per second and reaches 150 after a
    // third of a second; otherwise each call takes 6% off.
    if (m_bHold || m_bHold != m_bClimb)
        m_fBump = std::fmin(150.0f, m_fBump + m_fStep * 450.0f);
    else
        m_fBump *= 0.94f;
    float b = m_vRaised.y - m_fBump;
    if (!m_bHold && !m_bClimb && m_bHasLookHeight)
    {
        // Differences under 9 units are followed directly. A larger one starts smoothing, which
        // goes on below that size until a step moves the height by less than 0.1.
        if (std::fabs(b - m_fLookHeight) >= 9.0f)
            m_bSmoothing = true;
        if (m_bSmoothing)
        {
            // At a step of 0.04 the factor is 0.4, so a jump of 20 units moves the look height by
            // 8. The limit of 1 prevents overshoot on long steps.
            const float f = std::fmin(1.0f, 10.0f * m_fStep);
            b = m_fLookHeight + (b - m_fLookHeight) * f;
            if (std::fabs(b - m_fLookHeight) < 0.1f)
                m_bSmoothing = false;
        }
    }
    m_fLookHeight = b;
    m_bHasLookHeight = true;
    const SVec3 vLook(m_vRaised.x, b, m_vRaised.z);
    if (m_pParams && m_pParams->m_pFollowed)
    {
        const SVec3 vOffset = vLook - *m_pParams->m_pFollowed;
        m_pParams->m_aLookOffset[0] = vOffset.x;
        m_pParams->m_aLookOffset[1] = vOffset.y;
        m_pParams->m_aLookOffset[2] = vOffset.z;
    }
    // The rig's own frame: forward along the look direction, completed with the down vector.
    const SVec3 vForward = Unit(vLook - m_vCamera);
    // Looking along +z this gives right = (-1, 0, 0) and up = (0, -1, 0), the opposite of the rows
    // in CKelvarCamera. Looking straight up or down, Unit returns zero and both rows are zero.
    const SVec3 vRight = Unit(Cross(SVec3(0, -1, 0), vForward));
    const SVec3 vUp = Cross(vForward, vRight);
    const SVec3 rows[4] = {vRight, vUp, vForward, m_vCamera};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m_aFrame[3 * r + c] = rows[r][c];
}
