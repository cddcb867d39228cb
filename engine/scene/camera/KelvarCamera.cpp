// The cameras (Free, Target, Instance), the four camera slots and the debug camera.
//
// [SECTION] Process-wide state
// [SECTION] CKelvarCamera
// [SECTION] CKelvarCamera_Free
// [SECTION] CKelvarCamera_Target and its shake
// [SECTION] CKelvarCamera_Instance
// [SECTION] Slot functions
#include "engine/scene/camera/KelvarCamera.h"

#include <cmath>

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/CameraVec_local.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/Rasterizer.h"

using namespace CamVec;

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Process-wide state

namespace
{
CKelvarCameraSlot s_aSlots[CKelvarCamera::kSlotCount];
// A debug slot of -1 means that no slot shows the debug camera.
SDebugCamera s_Debug;
SCameraEnvironment s_Env;
// Only stores the state for AreScriptCommandsBlocked; the slot functions here do not test it.
bool s_bScriptBlocked = false;

// One hundredth of pi: at a full input amount half a turn takes 100 updates. It is not scaled by
// fDt, so the turning speed follows the update rate.
constexpr float kFreeTurnStep = 0.03141593f;  // radians per update

// The range check behind the slot functions, with the caller's name for the log. Callers have to
// handle null.
CKelvarCameraSlot* Slot(int32_t nSlot, const char* pCaller)
{
    if (nSlot < 0 || nSlot >= CKelvarCamera::kSlotCount)
    {
        LogPrintf("%s : slot %d outside 0-3", pCaller, static_cast<int>(nSlot));
        return nullptr;
    }
    return &s_aSlots[nSlot];
}

// Without a callback only viewport 0 is active, so UpdateSlot then skips slots 1 to 3.
bool ViewportActive(int32_t n) { return s_Env.m_pViewportActive ? s_Env.m_pViewportActive(n) : n == 0; }
}  // namespace

// Any kind other than 1 or 2 selects the Free camera.
CKelvarCamera* SDebugCamera::Chosen()
{
    if (m_nKind == 1)
        return &m_Target;
    if (m_nKind == 2)
        return &m_Instance;
    return &m_Free;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] CKelvarCamera

void CKelvarCamera::Reset()
{
    // The three rows are right, up and forward, each a unit vector; the reset camera looks along
    // +z.
    Set(m_aOrientation, 1, 0, 0);
    Set(m_aOrientation + 3, 0, 1, 0);
    Set(m_aOrientation + 6, 0, 0, 1);
    Set(m_aPosition, 0, 0, 0);
    m_Motion.SetMotionType(e_Motion_None);
    m_PositionInterp.Reset();
    m_FovInterp.Reset();
    // Current and target fov are set together, so the first update after a reset does not change
    // the fov.
    m_fFov = m_fTargetFov = kDefaultFov;
    m_fNear = 6.0f;
    m_fFar = 69500.0f;
    m_nTransition = 0;
}

void CKelvarCamera::BaseUpdate(const CameraInput& input, float fDt)
{
    // The fov interpolator reads its goal live: the target fov as a 3-float point.
    m_aFovGoal[0] = m_fTargetFov;
    if (m_FovInterp.GetState() != CKelvarInterpolator::e_StateIdle)
    {
        // The interpolator works on 3-float points, so the fov travels as the first component.
        float aFov[3] = {m_fFov, 0, 0};
        m_FovInterp.Step(fDt, aFov);
        m_fFov = aFov[0];
    }
    else
        m_fFov = m_fTargetFov;

    // A camera without a motion keeps its placement.
    if (m_Motion.GetMotionType() != e_Motion_None)
        m_Motion.Update(&input, fDt);
    // The motion has run above even during a transition, because the position interpolator was
    // started with the motion's output as its target and so glides towards a moving goal.
    if (m_nTransition == 0)
    {
        if (m_Motion.GetMotionType() != e_Motion_None)
            Copy(m_aPosition, m_Motion.m_aOutput);
        return;
    }
    // Once the interpolator stops running the flag falls, and from the next update on the position
    // is copied straight from the motion.
    if (m_PositionInterp.Step(fDt, m_aPosition) != CKelvarInterpolator::e_StateRunning)
        m_nTransition = 0;
}

void CKelvarCamera::Update(const CameraInput& input, float fDt) { BaseUpdate(input, fDt); }

void CKelvarCamera::GetOrientation(float* pOut9) const
{
    for (int i = 0; i < 9; ++i)
        pOut9[i] = m_aOrientation[i];
}

// Element 3r + c goes to 3c + r, so the rows become columns. For orthonormal rows this is the
// inverse rotation.
void CKelvarCamera::GetOrientationTransposed(float* pOut9) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pOut9[3 * c + r] = m_aOrientation[3 * r + c];
}

void CKelvarCamera::GetCameraPosition(float* pOut3) const { Copy(pOut3, m_aPosition); }

void CKelvarCamera::GetCameraNearFar(float* pNear, float* pFar) const
{
    *pNear = m_fNear;
    *pFar = m_fFar;
}

void CKelvarCamera::SetNearFar(CKelvarCamera* pCamera, float fNear, float fFar)
{
    // Takes effect at once, with no transition; a null camera is ignored.
    if (!pCamera)
        return;
    pCamera->m_fNear = fNear;
    pCamera->m_fFar = fFar;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] CKelvarCamera_Free

void CKelvarCamera_Free::Reset()
{
    CKelvarCamera::Reset();
    m_fPitch = m_fYaw = m_fRoll = 0.0f;
}

void CKelvarCamera_Free::Update(const CameraInput& input, float fDt)
{
    // The motion moves the position before the angles change, so a motion that reads the
    // orientation sees that of the previous update.
    BaseUpdate(input, fDt);
    // When both amounts of a pair are positive, the plus side wins and the minus side is ignored.
    const float* a = input.m_aAmounts;
    if (a[CameraInput::e_PitchPlus] > 0.0f)
        m_fPitch += kFreeTurnStep * a[CameraInput::e_PitchPlus];
    else if (a[CameraInput::e_PitchMinus] > 0.0f)
        m_fPitch -= kFreeTurnStep * a[CameraInput::e_PitchMinus];
    if (a[CameraInput::e_YawPlus] > 0.0f)
        m_fYaw += kFreeTurnStep * a[CameraInput::e_YawPlus];
    else if (a[CameraInput::e_YawMinus] > 0.0f)
        m_fYaw -= kFreeTurnStep * a[CameraInput::e_YawMinus];

    // Forward from yaw and pitch; the level right row and the up row complete the frame, then the roll
    // turns both about the forward row.
    const float sp = std::sin(m_fPitch), cp = std::cos(m_fPitch);
    const float sy = std::sin(m_fYaw), cy = std::cos(m_fYaw);
    const float sr = std::sin(m_fRoll), cr = std::cos(m_fRoll);
    // At yaw and pitch 0 forward is (0, 0, 1) and right is (1, 0, 0). A yaw of a quarter turn
    // gives forward (1, 0, 0) and right (0, 0, -1).
    const float aForward[3] = {sy * cp, sp, cy * cp};
    // The level right row depends on yaw alone, so it stays a unit vector even when the camera
    // looks straight up or down.
    const float aRight0[3] = {cy, 0.0f, -sy};
    float aUp0[3];
    Cross(aUp0, aForward, aRight0);
    for (int i = 0; i < 3; ++i)
    {
        // The whole frame is rebuilt from the three angles, so a value written directly into
        // m_aOrientation lasts only until the next Update.
        m_aOrientation[i] = cr * aRight0[i] + sr * aUp0[i];
        m_aOrientation[3 + i] = -sr * aRight0[i] + cr * aUp0[i];
        m_aOrientation[6 + i] = aForward[i];
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] CKelvarCamera_Target and its shake

void CKelvarCamera_Target::Reset()
{
    // The base reset comes first; the fields below belong to the Target camera alone.
    CKelvarCamera::Reset();
    m_pTarget = nullptr;
    Set(m_aTargetOffset, 0, 0, 0);
    Set(m_aTargetPoint, 0, 0, 0);
    m_nTargetTransition = 0;
    m_bAutoFov = false;
    m_fAutoFovSize = 0.0f;
    // Elapsed time, duration and amplitude stay: a later step resumes the previous shake.
    m_fShakeStep = 0.0f;
    m_nShakeKind = 0;
    m_fShakeFactor1 = m_fShakeFactor2 = 0.0f;
    Set(m_aUp, 0, 1, 0);
    m_TargetInterp.Reset();
}

void CKelvarCamera_Target::GetShakeOffset(float* pOut3)
{
    Set(pOut3, 0, 0, 0);
    // The shake advances only by the time handed over through SetShakeTimeStep, and each value is
    // used once. An update without a new step gets a zero offset.
    if (!(m_fShakeStep > 0.0f))
        return;
    m_fShakeElapsed += m_fShakeStep;
    m_fShakeStep = 0.0f;
    // A shake of no duration has nothing to show (and would divide by zero).
    if (!(m_fShakeElapsed <= m_fShakeDuration) || !(m_fShakeDuration > 0.0f))
        return;
    float aToTarget[3] = {m_aTargetPoint[0] - m_aPosition[0], m_aTargetPoint[1] - m_aPosition[1],
                          m_aTargetPoint[2] - m_aPosition[2]};
    // The offset is multiplied by the distance to the target, so its angle in the view stays the
    // same for near and far targets.
    const float d = Length(aToTarget);
    const float A = m_fShakeAmplitude;
    const float e = m_fShakeElapsed;
    if (m_nShakeKind == 0)
    {
        // A vertical sine at 50 radians per second, about 8 swings a second, under a falling
        // envelope. For a duration of 1, k is 0.5 and the envelope goes from 1 at the start
        // through 0.33 at e = 0.5 to 0 at the end.
        const float k = 1.0f / (m_fShakeDuration + 1.0f);
        pOut3[1] = std::sin(50.0f * e) * d * A * (1.0f / (e + 1.0f) - k) / (1.0f - k);
        return;
    }
    const float t = e / m_fShakeDuration;
    float g;
    // The directional shake is one push and return: g climbs to 1 in the first 40% of the time,
    // quickly at first, for example 0.75 at t = 0.2.
    if (t < 0.4f)
    {
        const float u = 1.0f - t / 0.4f;
        g = 1.0f - u * u;
    }
    else
    {
        // The return takes the remaining 60%: a runs from 1 to 0 and g follows an S-curve through
        // 0.5 at t = 0.7 down to 0 at t = 1. The two halves meet at a = 0.5.
        const float a = (1.0f - t) / 0.6f;
        g = a <= 0.5f ? 2.0f * a * a : 1.0f - 2.0f * (1.0f - a) * (1.0f - a);
    }
    // The push goes along the right and up rows. Update calls this before it rebuilds the frame,
    // so these are the rows of the previous update.
    for (int i = 0; i < 3; ++i)
        pOut3[i] = g * m_fShakeFactor1 * d * A * m_aOrientation[i] + g * m_fShakeFactor2 * d * A * m_aOrientation[3 + i];
}

void CKelvarCamera_Target::Update(const CameraInput& input, float fDt)
{
    // Must run first: the look direction, the shake and the automatic fov below all use the new
    // camera position.
    BaseUpdate(input, fDt);

    if (m_nTargetTransition == 0)
    {
        if (m_pTarget)
            Copy(m_aTargetPoint, m_pTarget);
        for (int i = 0; i < 3; ++i)
            m_aTargetPoint[i] += m_aTargetOffset[i];
    }
    else
    {
        // The interpolator's destination is refreshed before it is stepped, so a transition
        // towards a moving target ends on the target and not where it once was.
        if (m_pTarget)
            for (int i = 0; i < 3; ++i)
                m_aTransitionDest[i] = m_pTarget[i] + m_aTargetOffset[i];
        if (m_TargetInterp.Step(fDt, m_aTargetPoint) != CKelvarInterpolator::e_StateRunning)
            m_nTargetTransition = 0;
    }

    float aShake[3], aLook[3];
    GetShakeOffset(aShake);
    float aForward[3];
    for (int i = 0; i < 3; ++i)
    {
        // The shake goes into the look point only. m_aTargetPoint stays steady, so GetTargetPoint
        // and the automatic fov do not tremble.
        aLook[i] = m_aTargetPoint[i] + aShake[i];
        aForward[i] = aLook[i] - m_aPosition[i];
    }
    // A target at the camera's own position gives no direction: the previous forward row stays.
    if (Normalise(aForward))
        Copy(m_aOrientation + 6, aForward);
    const float* f = m_aOrientation + 6;
    // Within about 2.6 degrees of the up axis the cross product becomes too short to trust, so the
    // previous right row stays and the picture does not spin.
    if (std::fabs(Dot(f, m_aUp)) < 0.999f)
    {
        float aRight[3];
        Cross(aRight, m_aUp, f);
        if (Normalise(aRight))
            Copy(m_aOrientation, aRight);
    }
    float aUpRow[3];
    // f points into m_aOrientation and already holds the new forward row. Up is rebuilt from
    // forward and right, so it is perpendicular to both even when the right row was kept.
    Cross(aUpRow, f, m_aOrientation);
    if (Normalise(aUpRow))
        Copy(m_aOrientation + 3, aUpRow);

    // This comes after BaseUpdate and so overrides the fov set there, including a running fov
    // transition. m_fTargetFov is untouched and takes over again once the automatic fov is off.
    if (m_bAutoFov)
    {
        float aTo[3] = {m_aTargetPoint[0] - m_aPosition[0], m_aTargetPoint[1] - m_aPosition[1],
                        m_aTargetPoint[2] - m_aPosition[2]};
        const float fDist = Length(aTo);
        // Chooses the angle at which an object of the given size fills the view: size 200 at
        // distance 100 gives 2 * atan(1) = 90 degrees. At distance 0 the fov from BaseUpdate
        // stays.
        if (fDist > 0.0f)
            m_fFov = 2.0f * std::atan(m_fAutoFovSize * 0.5f / fDist) * (180.0f / kPi);
    }
}

void CKelvarCamera_Target::StartShake(CKelvarCamera_Target* pCamera, float fDuration, float fAmplitude)
{
    if (!pCamera)
        return;
    // This only arms the shake; nothing moves until SetShakeTimeStep supplies time before an
    // update. Starting again during a shake begins from zero.
    pCamera->m_fShakeElapsed = 0.0f;
    pCamera->m_fShakeDuration = fDuration;
    pCamera->m_fShakeAmplitude = fAmplitude;
    pCamera->m_nShakeKind = 0;
}

void CKelvarCamera_Target::StartDirectionalShake(CKelvarCamera_Target* pCamera, float fDuration, float fAmplitude,
                                                 const float* pFactors3)
{
    if (!pCamera)
        return;
    // StartShake sets the kind to 0, so it has to come before the kind is set to 1.
    StartShake(pCamera, fDuration, fAmplitude);
    pCamera->m_nShakeKind = 1;
    // Factor 1 scales the push along the right row, factor 2 along the up row. Without factors
    // both are 0 and the shake has no visible effect.
    pCamera->m_fShakeFactor1 = pFactors3 ? pFactors3[0] : 0.0f;
    pCamera->m_fShakeFactor2 = pFactors3 ? pFactors3[1] : 0.0f;
}

void CKelvarCamera_Target::SetTarget(CKelvarCamera_Target* pCamera, const float* pTarget)
{
    // The pointer itself is stored and read at every update, so the target must outlive its use.
    // Null leaves the camera without a live target.
    if (pCamera)
        pCamera->m_pTarget = pTarget;
}

void CKelvarCamera_Target::SetTargetOffset(CKelvarCamera_Target* pCamera, const float* pOffset3)
{
    // The offset is copied, unlike the target; Update adds it to the target's position.
    if (pCamera && pOffset3)
        Copy(pCamera->m_aTargetOffset, pOffset3);
}

void CKelvarCamera_Target::SetAutoFov(CKelvarCamera_Target* pCamera, bool bOn)
{
    if (pCamera)
        pCamera->m_bAutoFov = bOn;
}

void CKelvarCamera_Target::SetAutoFovSize(CKelvarCamera_Target* pCamera, float fSize)
{
    if (pCamera)
        pCamera->m_fAutoFovSize = fSize;
}

void CKelvarCamera_Target::SetTargetTransition(CKelvarCamera_Target* pCamera, int32_t nState)
{
    if (pCamera)
        pCamera->m_nTargetTransition = nState;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] CKelvarCamera_Instance

void CKelvarCamera_Instance::Reset()
{
    CKelvarCamera::Reset();
    m_pInstance = nullptr;
    // Replaces the default fov that the base reset has just set, so the order matters.
    m_fFov = m_fTargetFov = kInstanceFov;
}

void CKelvarCamera_Instance::Update(const CameraInput&, float fDt)
{
    // BaseUpdate is not called because the placement comes from a bone and not from a motion. The
    // fov steps are therefore repeated here, and they run even without an instance.
    m_aFovGoal[0] = m_fTargetFov;
    if (m_FovInterp.GetState() != CKelvarInterpolator::e_StateIdle)
    {
        float aFov[3] = {m_fFov, 0, 0};
        m_FovInterp.Step(fDt, aFov);
        m_fFov = aFov[0];
    }
    else
        m_fFov = m_fTargetFov;

    CInstance_Polygonal* pInst = m_pInstance;
    if (!pInst)
        return;
    // The skeleton is evaluated at most once a frame.
    pInst->EnsureSkeleton();
    const SSkinData* pSkin = pInst->m_pSkin;
    // An instance without a skin or bones leaves the camera where it was.
    if (!pSkin || !pSkin->m_pBones)
        return;
    for (int32_t n = 0; n < pSkin->m_nBoneCount; ++n)
    {
        // The first bone with the camera flag decides; later ones are not looked at.
        if (!(pSkin->m_pBones[n].m_nFlags & e_SkinBone_Camera))
            continue;
        // Without a matrix for the bone this frame the camera keeps its placement.
        const float* m = pInst->GetBoneMatrix(n + 1);
        if (!m)
            return;
        for (int i = 0; i < 3; ++i)
        {
            m_aOrientation[i] = m[i];            // right = axis x
            m_aOrientation[3 + i] = m[6 + i];    // up = axis z
            m_aOrientation[6 + i] = -m[3 + i];   // forward = minus axis y
            m_aPosition[i] = m[9 + i];
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Slot functions

CKelvarCameraSlot* CKelvarCamera::GetSlot(int32_t nSlot)
{
    // The silent counterpart of Slot: a number out of range gives null without a log line.
    return nSlot >= 0 && nSlot < kSlotCount ? &s_aSlots[nSlot] : nullptr;
}

CKelvarCamera* CKelvarCamera::GetActiveCamera(int32_t nSlot)
{
    // The choice depends on the slot's mode alone and ignores the debug camera. Any mode other
    // than 1 or 2 gives the Free camera.
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetActiveCamera");
    if (!s)
        return nullptr;
    if (s->m_nMode == 1)
        return &s->m_Target;
    if (s->m_nMode == 2)
        return &s->m_Instance;
    return &s->m_Free;
}

CKelvarCamera_Free* CKelvarCamera::GetFreeCamera(int32_t nSlot)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetFreeCamera");
    return s ? &s->m_Free : nullptr;
}

CKelvarCamera_Target* CKelvarCamera::GetTargetCamera(int32_t nSlot)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetTargetCamera");
    return s ? &s->m_Target : nullptr;
}

CKelvarCamera_Instance* CKelvarCamera::GetInstanceCamera(int32_t nSlot)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetInstanceCamera");
    return s ? &s->m_Instance : nullptr;
}

CKelvarCamera* CKelvarCamera::GetMotionCamera(int32_t nSlot)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetMotionCamera");
    if (!s)
        return nullptr;
    // Mode 2 answers with the Target camera too, because the Instance camera is placed by a bone
    // and does not run a motion.
    return s->m_nMode != 0 ? static_cast<CKelvarCamera*>(&s->m_Target) : &s->m_Free;
}

void CKelvarCamera::GetPosition(int32_t nSlot, float* pOut3)
{
    // A bad slot leaves the output unwritten, here and in the similar getters below, so callers
    // that may pass one should preset their values.
    if (CKelvarCamera* c = GetActiveCamera(nSlot))
        c->GetCameraPosition(pOut3);
}

void CKelvarCamera::GetCameraMatrix(int32_t nSlot, float* pOut9)
{
    if (CKelvarCamera* c = GetActiveCamera(nSlot))
        c->GetOrientation(pOut9);
}

float CKelvarCamera::GetDepthInFront(int32_t nSlot, const float* pPoint3)
{
    // These presets serve a bad slot: the getters then write nothing and the result is simply the
    // point's z.
    float aCamera[3] = {0.0f, 0.0f, 0.0f};
    float aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    GetPosition(nSlot, aCamera);
    GetCameraMatrix(nSlot, aOrientation);
    const float* pForward = aOrientation + 6;
    // The distance along the forward row, not the straight distance: from the origin looking along
    // +z, the point (3, 0, 10) has depth 10. Points behind the camera give negative values.
    return (pPoint3[0] - aCamera[0]) * pForward[0] + (pPoint3[1] - aCamera[1]) * pForward[1] +
           (pPoint3[2] - aCamera[2]) * pForward[2];
}

void CKelvarCamera::GetCameraMatrixTransposed(int32_t nSlot, float* pOut9)
{
    if (CKelvarCamera* c = GetActiveCamera(nSlot))
        c->GetOrientationTransposed(pOut9);
}

void CKelvarCamera::GetNearFar(int32_t nSlot, float* pNear, float* pFar)
{
    if (CKelvarCamera* c = GetActiveCamera(nSlot))
        c->GetCameraNearFar(pNear, pFar);
}

void CKelvarCamera::GetFov(int32_t nSlot, float* pOutDegrees)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetFov");
    if (!s)
        return;
    if (s_Debug.m_nSlot < 0 && s->m_nMode == 1)
        *pOutDegrees = s->m_Target.m_fFov;
    else if (s_Debug.m_nSlot < 0 && s->m_nMode == 2)
        *pOutDegrees = s->m_Instance.m_fFov;
    else
        *pOutDegrees = s->m_Free.m_fFov;
}

void CKelvarCamera::GetTargetPoint(int32_t nSlot, float* pOut3)
{
    if (CKelvarCamera_Target* t = GetTargetCamera(nSlot))
        Copy(pOut3, t->m_aTargetPoint);
}

void CKelvarCamera::GetAspect(int32_t nViewport, float* pOut)
{
    // The environment's own aspect comes first, then the pixel size of the viewport, then the
    // display. Without any callback the result is 640 / 480 = 1.333.
    if (s_Env.m_pAspect)
    {
        *pOut = s_Env.m_pAspect(nViewport);
        return;
    }
    int32_t w = 640, h = 480;
    if (s_Env.m_pDisplaySize)
        s_Env.m_pDisplaySize(&w, &h);
    float fW = static_cast<float>(w), fH = static_cast<float>(h);
    // A negative viewport number asks for the aspect of the whole display.
    if (nViewport >= 0 && s_Env.m_pViewportPixels)
    {
        float x, y, ax, ay;
        s_Env.m_pViewportPixels(nViewport, &x, &y, &fW, &fH, &ax, &ay);
    }
    *pOut = fH > 0.0f ? fW / fH : 1.0f;
}

void CKelvarCamera::GetAspectMode(int32_t nSlot, int32_t* pOut)
{
    if (CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetAspectMode"))
        *pOut = s->m_nAspectMode;
}

void CKelvarCamera::SetAspectMode(int32_t nSlot, int32_t nMode)
{
    if (CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::SetAspectMode"))
        s->m_nAspectMode = nMode;
}

// Despite the name this reports whether the debug camera sits on the slot. The test for nSlot >= 0
// is needed because -1 marks the debug camera as off and would otherwise match a query for -1.
void CKelvarCamera::IsCurrent(int32_t nSlot, bool* pOut) { *pOut = nSlot >= 0 && s_Debug.m_nSlot == nSlot; }

int32_t CKelvarCamera::GetMode(int32_t nSlot)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetMode");
    return s ? s->m_nMode : 0;
}

void CKelvarCamera::SetMode(int32_t nSlot, int32_t nMode)
{
    if (CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::SetMode"))
        s->m_nMode = nMode;
}

void CKelvarCamera::SetTargetMode(int32_t nSlot, const float* pTarget, float fHeight)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::SetTargetMode");
    if (!s)
        return;
    // Switches the slot to its Target camera and stores the pointer, not the point. The height
    // becomes the y part of the offset, replacing any earlier offset.
    s->m_nMode = 1;
    s->m_Target.m_pTarget = pTarget;
    Set(s->m_Target.m_aTargetOffset, 0, fHeight, 0);
}

void CKelvarCamera::SetFov(int32_t nSlot, float fDegrees)
{
    CKelvarCamera* c = GetActiveCamera(nSlot);
    if (!c)
        return;
    // Sets only the goal. The visible fov changes when the camera is next updated: at once if the
    // fov interpolator is idle, gradually if it is running. Values outside 0 to 180, and NaN,
    // select the fallback.
    c->m_fTargetFov = (fDegrees >= 0.0f && fDegrees <= 180.0f) ? fDegrees : kFallbackFov;
}

namespace
{
// Starts an interpolator as a transition type asks: 0 by speed, 1-4 by duration with curves 0-3.
bool StartByType(CKelvarInterpolator& interp, float x, int32_t nType, const float* pStart, const float* pTarget)
{
    // x is a speed for type 0 and a duration for types 1 to 4; type 3, for example, uses curve 2.
    // Another type returns false and leaves the interpolator alone.
    if (nType == 0)
        interp.StartBySpeed(x, CKelvarInterpolator::e_CurveLinear, pStart, pTarget);
    else if (nType >= 1 && nType <= 4)
        interp.StartByDuration(x, nType - 1, pStart, pTarget);
    else
        return false;
    return true;
}
}  // namespace

void CKelvarCamera::StartTransition(int32_t nSlot, float x, int32_t nType)
{
    // The glide runs from the present position to the motion's live output. The transition flag is
    // raised only if the interpolator really started, since BaseUpdate steps it on that flag
    // alone.
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (c && StartByType(c->m_PositionInterp, x, nType, c->m_aPosition, c->m_Motion.m_aOutput))
        c->m_nTransition = 1;
}

void CKelvarCamera::StartTargetTransition(int32_t nSlot, float x, int32_t nType)
{
    CKelvarCamera_Target* t = GetTargetCamera(nSlot);
    // m_aTransitionDest is the live destination, which the Target camera refreshes in each update
    // while it has a target.
    if (t && StartByType(t->m_TargetInterp, x, nType, t->m_aTargetPoint, t->m_aTransitionDest))
        t->m_nTargetTransition = 1;
}

void CKelvarCamera::StartFovTransition(int32_t nSlot, float x, int32_t nType)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    // BaseUpdate fills the goal only at the next update, so it is set here for the start. Call
    // SetFov shortly before this: an update in between would already jump to the new fov while the
    // interpolator is idle.
    c->m_aFovGoal[0] = c->m_fTargetFov;
    const float aStart[3] = {c->m_fFov, 0, 0};
    StartByType(c->m_FovInterp, x, nType, aStart, c->m_aFovGoal);
}

void CKelvarCamera::SetShakeTimeStep(int32_t nSlot, float fDt)
{
    // Has to be repeated before every update that should advance the shake, as GetShakeOffset uses
    // the step up.
    if (CKelvarCamera_Target* t = GetTargetCamera(nSlot))
        t->m_fShakeStep = fDt;
}

void CKelvarCamera::SetDebugCamera(int32_t nSlot)
{
    if (!Slot(nSlot, "CKelvarCamera::SetDebugCamera"))
        return;
    s_Debug.m_nSlot = nSlot;
    // Gives the debug motion the address of the orientation it moves along. s_Debug is static, so
    // the address stays valid.
    s_Debug.m_Free.m_Motion.m_Params.m_Debug.m_pOrientation = s_Debug.m_Free.m_aOrientation;
}

void CKelvarCamera::ClearDebugCamera() { s_Debug.m_nSlot = -1; }

void CKelvarCamera::SetDebugCameraPosition(const float* p3)
{
    if (!p3)
        return;
    // Both copies are written because BaseUpdate replaces m_aPosition with the motion's output,
    // while the camera's own copy is what a view reads before the next update.
    Copy(s_Debug.m_Free.m_Motion.m_Params.m_Debug.m_aPosition, p3);
    Copy(s_Debug.m_Free.m_aPosition, p3);
}

void CKelvarCamera::UpdateSlot(int32_t nSlot, float fDt)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::UpdateSlot");
    if (!s || !ViewportActive(nSlot))
        return;
    // The debug camera takes the slot's place in the update, so the slot's own camera stands still
    // and its input is not used meanwhile.
    if (s_Debug.m_nSlot == nSlot)
    {
        s_Debug.Chosen()->Update(s_Debug.m_Input, fDt);
        return;
    }
    CKelvarCamera* c = GetActiveCamera(nSlot);
    // A camera without a motion is skipped entirely, including fov steps and aiming at a target.
    // The Instance camera has no motion but must still follow its bone, hence the test for mode 2.
    if (c->m_Motion.GetMotionType() != e_Motion_None || s->m_nMode == 2)
        c->Update(s->m_Input, fDt);
}

void CKelvarCamera::UpdateAll(float fDt)
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        UpdateSlot(i, fDt);
}

void CKelvarCamera::ResetAll()
{
    // Inputs and the environment callbacks are kept; only modes, aspect modes and the cameras go
    // back to their defaults.
    for (CKelvarCameraSlot& s : s_aSlots)
    {
        s.m_nMode = 0;
        s.m_nAspectMode = 0;
        s.m_Free.Reset();
        s.m_Target.Reset();
        s.m_Instance.Reset();
    }
    s_Debug.m_nSlot = -1;
    s_Debug.m_nKind = 0;
    s_Debug.m_Free.Reset();
    // Reset has just set the motion to none, so the debug motion type has to be set after it.
    s_Debug.m_Free.m_Motion.SetMotionType(e_Motion_Debug);
    s_bScriptBlocked = false;
}

CameraInput* CKelvarCamera::GetSlotInput(int32_t nSlot)
{
    CKelvarCameraSlot* s = Slot(nSlot, "CKelvarCamera::GetSlotInput");
    return s ? &s->m_Input : nullptr;
}

CameraInput* CKelvarCamera::GetDebugInput() { return &s_Debug.m_Input; }

// A reference to the live state: changes through it act on the next update or view.
SDebugCamera& CKelvarCamera::GetDebugCamera() { return s_Debug; }

// The structure is copied. Each callback in it may be null, as the code that uses them tests for
// that and falls back to a default.
void CKelvarCamera::SetEnvironment(const SCameraEnvironment& env) { s_Env = env; }

const SCameraEnvironment& CKelvarCamera::GetEnvironment() { return s_Env; }

void CKelvarCamera::BlockScriptCommands(bool bBlock) { s_bScriptBlocked = bBlock; }

bool CKelvarCamera::AreScriptCommandsBlocked() { return s_bScriptBlocked; }
