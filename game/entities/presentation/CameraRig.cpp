/*
 * Computes each frame where the play camera's eye and target stand and where the sound listener
 * goes. Update drives it in a fixed order: zoom requests start eased transitions, the eased values
 * advance, the players' average position becomes the focus, and target, eye and listener are
 * derived from it. Activate hands the eye and target arrays to camera slot 0, so Update moves the
 * camera by rewriting them. Players and menus are read through the world interface, while the
 * smoothing speeds, the listener distance and the pointer to the latest rig are shared by the
 * whole process.
 */
#include "game/entities/presentation/CameraRig.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"

namespace
{
constexpr float kAngularTurn = 6.28f;          // the turn by which angular ends are wrapped
constexpr float kCloseFov = 55.0f;             // degrees
constexpr float kCloseSide = 40.0f;
constexpr float kCloseHeight = 165.0f;
constexpr float kCloseBack = 200.0f;
constexpr float kCloseRise = 52.35988f;
constexpr uint32_t kFollowerFlagBit = 1u << 9;
constexpr float kSpeedLoneSurvivor = 15.6f;
constexpr float kSpeedGroup = 2.6f;
constexpr float kSpeedRate = 30.0f;            // per second

// Process-wide, registered on first use.
bool g_bSpeedsRegistered = false;
float g_fSpeedTarget = 0.0f;
float g_fSpeedSpeed = 0.0f;
float g_fListenerDistance = 50.0f;
// The debug menu's entries of the process-wide values, made once.
bool g_bDebugFovListed = false;
bool g_bSpeedsListed = false;
bool g_bListenerListed = false;

CRookfieldCameraKillzone* g_pSessionRig = nullptr;

// Brings an angle into the range from 0 to 6.28: fmod keeps the sign of its input, so a negative
// remainder gets one turn added (-1 becomes 5.28). Infinite or NaN input gives 0, which keeps it
// out of the eased angles.
float WrapTurn(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    x = std::fmod(x, kAngularTurn);
    if (x < 0.0f)
        x += kAngularTurn;
    return x;
}

SVec3 Normalised(const SVec3& v)
{
    const float fLen = Length(v);
    return fLen > 0.0f ? v * (1.0f / fLen) : SVec3{};
}

// Weight of one screen axis: 1 at or beyond the near edge, 0 at or beyond the far one, linear between.
float EdgeWeight(float fValue, float fFull, float fNone)
{
    // Works for both sides of the screen because the sign of the divisor follows the order of the
    // edges: 75 between 50 and 100 gives -25 / -50 = 0.5, and 565 between 590 and 540 gives 25 /
    // 50 = 0.5.
    const float t = (fValue - fNone) / (fFull - fNone);
    return std::clamp(t, 0.0f, 1.0f);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// SEasedValue
// ---------------------------------------------------------------------------------------------------
void SEasedValue::Set(float fValue, bool bAngular)
{
    // Jumps to the value and cancels a transition in progress, so a later Update leaves it alone.
    m_fFrom = m_fTo = m_fCurrent = fValue;
    m_fDuration = m_fElapsed = 0.0f;
    m_bActive = 0;
    m_bAngular = bAngular ? 1 : 0;
}

void SEasedValue::MoveTo(float fTarget, float fDuration)
{
    // The start is the present value, not the old target, so a transition redirected halfway
    // continues without a jump.
    m_fFrom = m_fCurrent;
    m_fTo = fTarget;
    if (m_bAngular)
    {
        m_fFrom = WrapTurn(m_fFrom);
        m_fTo = WrapTurn(m_fTo);
    }
    m_fDuration = fDuration;
    m_fElapsed = 0.0f;
    m_bActive = 1;
}

void SEasedValue::Update(float fDt)
{
    if (!m_bActive)
        return;
    m_fElapsed += fDt;
    // A zero or negative duration (or a value that is not a number) ends at once.
    if (!(m_fElapsed < m_fDuration) || !(m_fDuration > 0.0f))
    {
        m_fCurrent = m_fTo;
        m_bActive = 0;
        return;
    }
    // The change is fast at first and slows toward the end: at half the duration x is 0.5 and t is
    // 0.75, so three quarters of the way is already covered.
    const float x = 1.0f - m_fElapsed / m_fDuration;
    const float t = 1.0f - x * x;
    if (m_bAngular)
        m_fCurrent = AngleApproach(m_fFrom, m_fTo, t);
    else
        m_fCurrent = m_fFrom + (m_fTo - m_fFrom) * t;
}

// ---------------------------------------------------------------------------------------------------
// The rig's pad and camera answers
// ---------------------------------------------------------------------------------------------------
bool IsPadZoomJustPressed()
{
    const CPaddleManager* pPaddles = CPaddleManager::Get();
    return pPaddles && pPaddles->IsJustPressed(0, CRookfieldCameraKillzone::kZoomGoal);
}

void ProjectToCameraScreen(const SVec3& vPoint, float* pOut2)
{
    pOut2[0] = 320.0f;
    pOut2[1] = 240.0f;
    if (!CKelvarCamera::GetActiveCamera(0))
        return;
    const float a[3] = {vPoint.x, vPoint.y, vPoint.z};
    CKelvarCamera::ProjectToScreen(0, a, pOut2);
}

// ---------------------------------------------------------------------------------------------------
// Process-wide values
// ---------------------------------------------------------------------------------------------------
float GetCameraSpeedTarget() { return g_fSpeedTarget; }
float GetCameraSpeedSpeed() { return g_fSpeedSpeed; }
void ResetCameraSpeeds()
{
    // With the flag cleared, the next multi-player smoothing pass takes the speed for the current
    // number of living players at once instead of ramping up from 0.
    g_bSpeedsRegistered = false;
    g_fSpeedTarget = g_fSpeedSpeed = 0.0f;
}
void SetListenerDistanceFromTarget(float fDistance) { g_fListenerDistance = fDistance; }

void SetCloseCamera(int32_t nFlag)
{
    if (g_pSessionRig)
        g_pSessionRig->m_nCloseCamera = nFlag;
}

bool IsCloseCamera() { return g_pSessionRig && g_pSessionRig->m_nCloseCamera != 0; }

CRookfieldCameraKillzone* GetSessionCameraRig() { return g_pSessionRig; }

int32_t CountLivingPlayers() { return g_pSessionRig ? g_pSessionRig->CountLivingPlayers() : 0; }

// ---------------------------------------------------------------------------------------------------
// CRookfieldCameraKillzone
// ---------------------------------------------------------------------------------------------------
namespace
{
CEmptySessionRigWorld s_EmptySessionRigWorld; // read-only answers
} // namespace

CRookfieldCameraKillzone::CRookfieldCameraKillzone(ICameraRigWorld* pWorld)
    : m_pWorld(pWorld ? pWorld : &s_EmptySessionRigWorld)
{
    const float fAngle = 22.5f * kPi / 180.0f;
    const Vector3 vHeading{std::cos(fAngle), 0.0f, std::sin(fAngle)};
    m_Fov.Set(kDefaultFov, false);
    m_HeightOffset.Set(kDefaultHeightOffset, false);
    m_Heading.Set(HeadingFromDirection(vHeading), true);
    m_Pitch.Set(kDefaultPitch, true);
    m_Distance.Set(kDefaultDistance, false);
    m_ForwardOffset.Set(kDefaultForwardOffset, false);
    Vector3 vDir;
    // The direction is derived here as well as in Update, so it is already valid before the first
    // frame.
    DirectionFromAngle(vDir, m_Heading.m_fCurrent);
    m_vDirection = {vDir.x, vDir.y, vDir.z};
    g_pSessionRig = this;

    CDebugMenu& menu = GetDebugMenu();
    menu.AddValue(&m_fFov, "Camera Fov", 0.5f);
    menu.AddValue(&m_fPitch, "Camera Angle", 0.043633234f);
    menu.AddValue(&m_fDistance, "Camera Dist", 20.0f);
    menu.AddValue(&m_fHeightOffset, "Camera OffsetZ", 20.0f);
    if (!g_bDebugFovListed)
    {
        g_bDebugFovListed = true;
        menu.AddValue(&CKelvarCamera::GetDebugCamera().m_Free.m_fFov, "Camera DEBUG FOV", 0.5f);
    }
}

CRookfieldCameraKillzone::~CRookfieldCameraKillzone()
{
    // The menu must not keep pointers into a rig that is gone.
    CDebugMenu& menu = GetDebugMenu();
    for (const float* p : {&m_fFov, &m_fPitch, &m_fDistance, &m_fHeightOffset})
        menu.RemoveValue(p);
    // A newer rig may have registered itself in the meantime; its registration must survive the
    // destruction of an older one.
    if (g_pSessionRig == this)
        g_pSessionRig = nullptr;
}

void CRookfieldCameraKillzone::Activate(int32_t, int32_t)
{
    // The camera keeps following these two member arrays, so the rig must outlive that use and
    // must not be moved. Setting the field of view also cancels a transition of it, while
    // distance, pitch and forward offset are left as they are.
    CKelvarCamera::SetMode(0, 1);
    CKelvarCamera::SetFixeMotion(0, m_aEye);
    CKelvarCamera::SetTargetMode(0, m_aTarget, 0.0f);
    m_Fov.Set(kDefaultFov, false);
}

void CRookfieldCameraKillzone::Recentre(int32_t a, int32_t b, int32_t)
{
    Activate(a, b);
    SVec3 vSum;
    int32_t nCount = 0;
    for (int32_t i = 0; i < ICameraRigWorld::kPlayerSlots; ++i)
    {
        if (!m_pWorld->IsActivePlayer(i))
            continue;
        m_pWorld->ResetPlayerForRecentre(i);
        vSum += m_pWorld->GetPlayerPosition(i);
        ++nCount;
    }
    // Without an active player the divisor is 1 and the focus falls on the origin. All copies of
    // the focus are set together, so the smoothing has no old position left to drift from.
    const SVec3 vAverage = vSum * (1.0f / float(nCount > 0 ? nCount : 1));
    m_vFocus = m_vSmoothedFocus = m_vViewPoint = m_vFocusCopy = vAverage;
    m_fFocusHeight = vAverage.y;
    m_pFocusOverride = nullptr;
    m_fZoomFactor = 1.0f;
}

void CRookfieldCameraKillzone::Refresh(int32_t a) { Recentre(a, 0, 0); }

void CRookfieldCameraKillzone::GetFocus(SVec3* pOut) const { *pOut = m_vFocus; }

void CRookfieldCameraKillzone::GetTarget(SVec3* pOut) const { *pOut = {m_aTarget[0], m_aTarget[1], m_aTarget[2]}; }

void CRookfieldCameraKillzone::GetEye(SVec3* pOut) const { *pOut = {m_aEye[0], m_aEye[1], m_aEye[2]}; }

void CRookfieldCameraKillzone::GetListener(float* pOut12) const { std::copy_n(m_aListener, 12, pOut12); }

void CRookfieldCameraKillzone::PlaceSoundListener() const
{
    if (!g_pSoundManager)
        return;
    SSoundListener* pListener = g_pSoundManager->GetListener(0);
    // Elements 9 to 11 are the position; the vectors before them give the orientation.
    std::copy_n(m_aListener + 9, 3, pListener->m_vPosition);
    pListener->m_bPresentNext = true;
    g_pSoundManager->SetListenerOrientation(0, m_aListener);
}

float CRookfieldCameraKillzone::SetZoomLevel(float fLevel)
{
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(fLevel >= 0.0f))
        fLevel = 0.0f;
    const float fPrevious = m_fZoomLevel;
    m_fZoomLevel = fLevel;
    // Distance, pitch and forward offset ease together over the same time. Level 0.5 leads to a
    // distance of 1082, a pitch of about 0.594 and an offset of 138.75; level 1 leads to 774,
    // about 0.53 and 77.5.
    m_Distance.MoveTo(kDefaultDistance - 616.0f * fLevel, kZoomTime);
    m_Pitch.MoveTo(kDefaultPitch - 0.12798917f * fLevel, kZoomTime);
    m_ForwardOffset.MoveTo(kDefaultForwardOffset - 122.5f * fLevel, kZoomTime);
    return fPrevious;
}

int32_t CRookfieldCameraKillzone::CountLivingPlayers() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < ICameraRigWorld::kPlayerSlots; ++i)
        if (m_pWorld->PlayerExists(i) && !m_pWorld->IsPlayerDead(i))
            ++n;
    return n;
}

void CRookfieldCameraKillzone::UpdateZoneZoom()
{
    bool bInZone = false;
    // Zones count just for a lone player. When a second player joins, bInZone stays false and the
    // branch for leaving a zone takes the zoom back.
    if (m_pWorld->GetSessionPlayerCount() < 2 && m_pWorld->PlayerExists(0))
        bInZone = m_pWorld->IsInZoomZone(m_pWorld->GetPlayerPosition(0) + SVec3{0.0f, 15.0f, 0.0f});
    // Acts on entering and leaving, not while staying inside, so a zoom chosen with the button
    // within a zone is not overwritten every frame.
    if (bInZone && !m_bZoneZoom)
    {
        m_bZoneZoom = 1;
        SetZoomLevel(1.0f);
    }
    else if (!bInZone && m_bZoneZoom)
    {
        m_bZoneZoom = 0;
        SetZoomLevel(0.0f);
    }
}

void CRookfieldCameraKillzone::UpdatePlayerZoom()
{
    if (m_pWorld->AreMenusHoldingCamera() || !m_pWorld->PlayerExists(0) || m_pWorld->GetPlayerActionState(0) == 8)
        return;
    if (m_pWorld->GetSessionPlayerCount() >= 2)
    {
        // The comparison avoids restarting the 0.8 second transition on every frame of a group
        // session, which would keep it from finishing.
        if (m_fZoomLevel != 0.0f)
            SetZoomLevel(0.0f);
        return;
    }
    if (!m_pWorld->IsZoomJustPressed())
        return;
    // Successive presses step through 0, 0.5, 1 and back to 0.
    SetZoomLevel(m_fZoomLevel >= 1.0f ? 0.0f : std::min(1.0f, m_fZoomLevel + 0.5f));
}

// Tells how strongly a planned step of the view would push a player off the screen: 0 when nobody
// is near the edge concerned, 1 when someone is at it. The view point is projected with and
// without the step, which gives the direction of the move on the screen.
float CRookfieldCameraKillzone::ScreenEdgeWeight(const SVec3& vStep) const
{
    float aFrom[2], aTo[2];
    m_pWorld->ProjectToScreen(m_vViewPoint, aFrom);
    m_pWorld->ProjectToScreen(m_vViewPoint + vStep, aTo);
    const float dx = aTo[0] - aFrom[0];
    const float dy = aTo[1] - aFrom[1];
    float fLargest = 0.0f;
    for (int32_t i = 0; i < ICameraRigWorld::kPlayerSlots; ++i)
    {
        if (!m_pWorld->IsActivePlayer(i))
            continue;
        float p[2];
        m_pWorld->ProjectToScreen(m_pWorld->GetPlayerPosition(i), p);
        float wx = 0.0f, wy = 0.0f;
        // When the view moves right, the players slide left across the screen, so the left margin
        // is the one to check; the other directions work alike. A player at 60 gets (60 - 100) /
        // (50 - 100) = 0.8, which leaves a fifth of the step.
        if (dx > 0.0f)
            wx = EdgeWeight(p[0], 50.0f, 100.0f);
        else if (dx < 0.0f)
            wx = EdgeWeight(p[0], 590.0f, 540.0f);
        if (dy > 0.0f)
            wy = EdgeWeight(p[1], 50.0f, 100.0f);
        else if (dy < 0.0f)
            wy = EdgeWeight(p[1], 430.0f, 380.0f);
        fLargest = std::max(fLargest, std::max(wx, wy));
    }
    return fLargest;
}

// Smooths in two stages: the smoothed focus follows the players' average, then the view point
// follows the smoothed focus in the horizontal plane, held back near the screen edges. The result
// replaces m_vFocus, height included, so the caller has to restore the height.
void CRookfieldCameraKillzone::SmoothMultiPlayerFocus(float fDt)
{
    const float s = CountLivingPlayers() < 2 ? kSpeedLoneSurvivor : kSpeedGroup;
    if (!g_bSpeedsRegistered)
    {
        g_bSpeedsRegistered = true;
        g_fSpeedTarget = s;
    }
    if (!g_bSpeedsListed)
    {
        g_bSpeedsListed = true;
        GetDebugMenu().AddValue(&g_fSpeedTarget, "SPEED_TARGET", 0.2f);
        GetDebugMenu().AddValue(&g_fSpeedSpeed, "SPEED_SPEED", 0.1f);
    }
    // The speed itself changes gradually when the number of living players does: at 30 frames per
    // second it moves by at most 1 per frame, so going from 2.6 to 15.6 takes 13 frames.
    const float fMaxStep = kSpeedRate * fDt;
    g_fSpeedTarget += std::clamp(s - g_fSpeedTarget, -fMaxStep, fMaxStep);
    g_fSpeedSpeed = g_fSpeedTarget;

    // The blend factor is kept within 0..1 so that a long frame lands on the focus instead of past it.
    const float k = std::clamp(g_fSpeedTarget * fDt, 0.0f, 1.0f);
    m_vSmoothedFocus = m_vFocus * k + m_vSmoothedFocus * (1.0f - k);
    m_vFocus = m_vSmoothedFocus;

    const SVec3 d{m_vSmoothedFocus.x - m_vViewPoint.x, 0.0f, m_vSmoothedFocus.z - m_vViewPoint.z};
    const float u = Length(d);
    // Normalised returns a zero vector for a zero length, so a view point that has already arrived
    // produces no step and no division by zero.
    const SVec3 vStep = Normalised(d) * (u * std::clamp(g_fSpeedSpeed * fDt, 0.0f, 1.0f));
    const float c = ScreenEdgeWeight(vStep);
    m_vViewPoint.x += vStep.x * (1.0f - c);
    m_vViewPoint.z += vStep.z * (1.0f - c);
    m_vFocus = m_vViewPoint;
}

void CRookfieldCameraKillzone::Update()
{
    float fDt = m_fFixedDt;
    if (fDt < 0.0f)
        fDt = g_pRasterizer ? g_pRasterizer->m_fFrameTime : 1.0f / 30.0f;

    // 1-2. Zoom by zone and by the player's button.
    UpdateZoneZoom();
    UpdatePlayerZoom();

    // 3. Eased values.
    for (SEasedValue* p : {&m_Fov, &m_HeightOffset, &m_Heading, &m_Pitch, &m_Distance, &m_ForwardOffset})
        p->Update(fDt);
    // Plain copies of the eased values, refreshed each frame; the debug menu points at four of
    // these members.
    m_fFov = m_Fov.m_fCurrent;
    m_fHeightOffset = m_HeightOffset.m_fCurrent;
    m_fPitch = m_Pitch.m_fCurrent;
    m_fDistance = m_Distance.m_fCurrent;
    Vector3 vDir;
    DirectionFromAngle(vDir, m_Heading.m_fCurrent);
    m_vDirection = {vDir.x, vDir.y, vDir.z};
    CKelvarCamera::SetFov(0, m_fFov);

    // 4-5. Players and focus.
    SVec3 vSum;
    m_nActivePlayers = 0;
    for (int32_t i = 0; i < ICameraRigWorld::kPlayerSlots; ++i)
    {
        if (!m_pWorld->IsActivePlayer(i))
            continue;
        vSum += m_pWorld->GetPlayerPosition(i);
        ++m_nActivePlayers;
    }
    // The override is read through its pointer each frame, so the position must stay valid while
    // it is set. With neither an override nor an active player the focus keeps its last value.
    if (m_pFocusOverride)
        m_vFocus = *m_pFocusOverride;
    else if (m_nActivePlayers > 0)
        m_vFocus = vSum * (1.0f / float(m_nActivePlayers));

    // 6. Snap or smooth; the height stays the averaged one.
    if (m_pFocusOverride || m_pWorld->GetSessionPlayerCount() < 2)
        m_vSmoothedFocus = m_vViewPoint = m_vFocusCopy = m_vFocus;
    else
    {
        // Saved because SmoothMultiPlayerFocus overwrites the whole focus with the view point,
        // whose height it does not update.
        const float fHeight = m_vFocus.y;
        SmoothMultiPlayerFocus(fDt);
        m_vFocus.y = fHeight;
    }

    // 7-8. Target and eye.
    m_fFocusHeight += (m_vFocus.y - m_fFocusHeight) * fDt * 2.0f;
    const float fReach = m_fDistance * m_fZoomFactor;
    const float fOffset = m_ForwardOffset.m_fCurrent;
    const SVec3 vTarget =
        SVec3{m_vFocus.x, m_fFocusHeight + m_fHeightOffset, m_vFocus.z} - m_vDirection * fOffset;
    // The pitch splits the reach into height and horizontal distance: with the default 1390 and
    // 0.658 radians the eye stands about 850 above the target and 1100 behind it, against the
    // heading.
    SVec3 vEye = vTarget + SVec3{0.0f, std::sin(m_fPitch) * fReach, 0.0f} - m_vDirection * (std::cos(m_fPitch) * fReach);
    SVec3 vTargetOut = vTarget;

    // 9. Follower instance for the level's script volumes.
    if (!m_pWorld->IsGamePaused() && m_nFollowerId >= 0 && g_pKelvarWorld)
    {
        if (CKelvarInstance* pFollower = g_pKelvarWorld->GetInstance(m_nFollowerId))
        {
            // Uses the normal target, before the close camera can replace it, so script volumes
            // react to the same place in both views. Position, link and flag are settled before
            // the volumes are tested.
            pFollower->m_vPosition = vTargetOut;
            pFollower->Relink();
            if (m_pWorld->IsPeerZeroOrAloneAndRunning())
                pFollower->m_nFlags |= kFollowerFlagBit;
            else
                pFollower->m_nFlags &= ~kFollowerFlagBit;
            g_pKelvarWorld->TestScriptVolumes(vTargetOut, -1, pFollower);
        }
    }

    // 10. Close camera over the first player's shoulder.
    if (m_nCloseCamera && m_pWorld->PlayerExists(0))
    {
        // Replaces the results of this frame alone. The eased values and the focus go on
        // underneath, so the normal view is back on the first Update after the switch is cleared.
        m_fFov = kCloseFov;
        CKelvarCamera::SetFov(0, m_fFov);
        const SVec3 f = m_pWorld->GetPlayerFacing(0);
        vTargetOut = m_pWorld->GetPlayerPosition(0) + SVec3{-f.z, 0.0f, f.x} * kCloseSide + SVec3{0.0f, kCloseHeight, 0.0f};
        // The horizontal part of the distance to the eye, about 193.2. For a player facing +x the
        // target lies 40 to the +z side and 165 up, and the eye that far back along x from it.
        const float fBack = kCloseBack * std::cos(15.0f * kPi / 180.0f);
        vEye = vTargetOut - SVec3{f.x, 0.0f, f.z} * fBack + SVec3{0.0f, kCloseRise, 0.0f};
    }

    // Written once, after the close camera had its say, because the engine camera reads these
    // arrays directly.
    m_aTarget[0] = vTargetOut.x;
    m_aTarget[1] = vTargetOut.y;
    m_aTarget[2] = vTargetOut.z;
    m_aEye[0] = vEye.x;
    m_aEye[1] = vEye.y;
    m_aEye[2] = vEye.z;

    // 11. Listener between target and eye, looking from the eye to the target.
    if (!g_bListenerListed)
    {
        g_bListenerListed = true;
        GetDebugMenu().AddValue(&g_fListenerDistance, "Sound Camera Dist from target", 1.0f);
    }
    const SVec3 vForward = Normalised(vTargetOut - vEye);
    // Right is perpendicular to the world's up axis and to forward, which keeps the listener
    // level. The cross product that follows needs no normalising, since both its inputs are
    // perpendicular unit vectors.
    const SVec3 vRight = Normalised(Cross(SVec3{0.0f, 1.0f, 0.0f}, vForward));
    const SVec3 vUp = Cross(vForward, vRight);
    const SVec3 vListener = vTargetOut - vForward * g_fListenerDistance;
    const SVec3 aRows[4] = {vRight, vUp, vForward, vListener};
    for (int r = 0; r < 4; ++r)
    {
        m_aListener[r * 3 + 0] = aRows[r].x;
        m_aListener[r * 3 + 1] = aRows[r].y;
        m_aListener[r * 3 + 2] = aRows[r].z;
    }
}
