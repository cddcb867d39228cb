// Side-view camera (motion type 10): keeps the camera beside its target, turned a quarter turn from the
// current direction, with interpolated heights and distances, a front/rear shift and optional locks.
#include <cmath>
#include <initializer_list>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/MathConstants.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/CameraMotion.h"
#include "engine/scene/camera/CameraVec_local.h"
#include "engine/scene/camera/KelvarCamera.h"

using namespace CamVec;

namespace
{
constexpr float kSideStep = 0.002f;       // seconds per turning step
constexpr float kMaxRemainder = 1.0f;     // seconds of turning caught up in one update at most
// The defaults from here on serve twice: Init starts from them, and SetParam falls back to them
// when it is given -1.
constexpr float kDefaultDistance = 800.0f;
constexpr float kDefaultHeight = 200.0f;
constexpr float kDefaultFront = 200.0f;
constexpr float kDefaultRear = 0.0f;
constexpr float kDefaultCoefficient = 0.5f;
}  // namespace

// Performs one turning step, in place, and expects both v and t at unit length because their dot
// product is read as a cosine. Update calls it once per fixed step rather than once per frame, so
// c is a rate per step.
void RotateTowards(float* v, const float* t, float c)
{
    const float k = Dot(v, t);
    if (k > 0.9999f)
    {
        // Within about 0.8 degrees the cross product is too short to give a reliable axis, so v is
        // blended straight towards t. With c = 0.5 each step halves the remaining gap.
        for (int i = 0; i < 3; ++i)
            v[i] += (t[i] - v[i]) * c;
        Normalise(v);
        return;
    }
    float aAxis[3];
    // Opposite vectors have no unique axis between them, so the vertical one is chosen and the
    // turn stays level.
    if (k < -0.9999f)
        Set(aAxis, 0, 1, 0);
    else
        Cross(aAxis, v, t);
    Normalise(aAxis);
    // The fabs keeps the root real when rounding puts k slightly beyond -1 or 1.
    const float fTheta = std::atan2(std::sqrt(std::fabs(1.0f - k * k)), k);
    // The step is a share of the angle still left, so the turn slows as it closes in: at 90
    // degrees with c = 0.5 it is 0.0375 * 90, about 3.4 degrees. The fmin stops a large c from
    // overshooting t.
    const float fPhi = std::fmin(fTheta, 0.075f * c * fTheta);
    // Right-handed turn about v x t, which brings v towards t.
    const float cs = std::cos(fPhi), sn = std::sin(fPhi);
    // The cross product and fAlong are both taken before the loop, since the loop overwrites v.
    float aCross[3];
    Cross(aCross, aAxis, v);
    // This part is zero when the axis came from v x t; it matters for the fixed vertical axis, to
    // which v need not be perpendicular.
    const float fAlong = Dot(aAxis, v) * (1.0f - cs);
    for (int i = 0; i < 3; ++i)
        v[i] = v[i] * cs + aCross[i] * sn + aAxis[i] * fAlong;
}

void CKelvarCameraMotion_2DCamera::Init(CKelvarCameraMotionManager* pManager, const float* pDirection3)
{
    auto& p = pManager->m_Params.m_Side;
    // Taking over the present facing keeps the first Update from seeing a change and reversing the
    // direction given here.
    m_bStoredFacing = p.m_bFacing;
    p.m_fDistanceFactor = 1.0f;
    p.m_fHeightFactor = 1.0f;
    m_fCoefficient = kDefaultCoefficient;
    m_fRemainder = 0.0f;
    m_bLockOn = false;
    m_nLockBits = 0;
    float aDir[3] = {1, 0, 0};
    if (pDirection3)
        Copy(aDir, pDirection3);
    const float aDown[3] = {0, -1, 0};
    CameraMath::RotateAroundAxis(aDown, kPi / 2.0f, aDir, m_aSideAxis);
    Copy(m_aDirection, aDir);
    // Puts a parameter at rest, with current value equal to goal. The interpolator receives the
    // address of m_aValue, so later writes to the goal are visible through that pointer.
    const auto rest = [](SInterpolated& s, float x, float y) {
        Set(s.m_aValue, x, y, 0);
        Copy(s.m_aCurrent, s.m_aValue);
        s.m_Interp.Reset();
        s.m_Interp.m_pTarget = s.m_aValue;
    };
    // Heights are stored in y and the other parameters in x, which lets Update add a height as a
    // whole vector.
    rest(m_aParams[e_TargetHeight], 0, kDefaultHeight);
    rest(m_aParams[e_CameraHeight], 0, kDefaultHeight);
    rest(m_aParams[e_Distance], kDefaultDistance, 0);
    rest(m_aParams[e_Front], kDefaultFront, 0);
    rest(m_aParams[e_Rear], kDefaultRear, 0);
    SInterpolated& shift = m_aParams[e_Shift];
    rest(shift, kDefaultFront, 0);
    shift.m_Interp.StartByDuration(1.0f, CKelvarInterpolator::e_CurveLogarithmic, shift.m_aCurrent, shift.m_aValue);
}

void CKelvarCameraMotion_2DCamera::Restart(SInterpolated& param, float fValue, int32_t nKind, float fAmount)
{
    // Where the value stands now is where the new interpolation starts.
    param.m_Interp.Step(0.0f, param.m_aCurrent);
    // The parameter is recognised by its address, so param must be an element of m_aParams and not
    // a copy.
    const bool bVertical = &param == &m_aParams[e_TargetHeight] || &param == &m_aParams[e_CameraHeight];
    Set(param.m_aValue, bVertical ? 0.0f : fValue, bVertical ? fValue : 0.0f, 0.0f);
    param.m_Interp.m_pTarget = param.m_aValue;
    // For kinds 1 to 3 an amount of 250 means 2.5 seconds, and the curve index is the kind less
    // one.
    if (nKind == 0)
        param.m_Interp.StartBySpeed(fAmount, CKelvarInterpolator::e_CurveLinear, param.m_aCurrent, param.m_aValue);
    else if (nKind >= 1 && nKind <= 3)
        param.m_Interp.StartByDuration(fAmount / 100.0f, nKind - 1, param.m_aCurrent, param.m_aValue);
    else
    {
        Copy(param.m_aCurrent, param.m_aValue);
        param.m_Interp.Reset();
        param.m_Interp.m_pTarget = param.m_aValue;
    }
}

void CKelvarCameraMotion_2DCamera::SetParam(int32_t nType, float fValue, int32_t nKind, float fAmount)
{
    // As -1 is the marker for the default, a real value of -1 cannot be set.
    const bool bDefault = fValue == -1.0f;
    switch (nType)
    {
    case 0: Restart(m_aParams[e_Distance], bDefault ? kDefaultDistance : fValue, nKind, fAmount); break;
    case 1: Restart(m_aParams[e_TargetHeight], bDefault ? kDefaultHeight : fValue, nKind, fAmount); break;
    case 2: Restart(m_aParams[e_CameraHeight], bDefault ? kDefaultHeight : fValue, nKind, fAmount); break;
    case 3:
        // The coefficient changes at once, ignoring kind and amount. 50 gives 0.5, while 2 or less
        // gives 0, which makes RotateTowards leave the direction where it is.
        m_fCoefficient = bDefault ? kDefaultCoefficient : fValue / 100.0f;
        if (m_fCoefficient <= 0.02f)
            m_fCoefficient = 0.0f;
        break;
    case 4: Restart(m_aParams[e_Front], bDefault ? kDefaultFront : fValue, nKind, fAmount); break;
    case 5: Restart(m_aParams[e_Rear], bDefault ? kDefaultRear : fValue, nKind, fAmount); break;
    default: break;
    }
}

void CKelvarCameraMotion_2DCamera::SetLocks(int32_t nBits)
{
    // The new bits replace the old ones. No position is captured here: Update holds what it last
    // recorded while the axis was free.
    m_bLockOn = true;
    m_nLockBits = nBits;
}

void CKelvarCameraMotion_2DCamera::Unlock() { m_bLockOn = false; }

int32_t CKelvarCameraMotion_2DCamera::Update(float fDt, const CameraInput*, CKelvarCameraMotionManager* pManager,
                                             float* pOut3)
{
    auto& p = pManager->m_Params.m_Side;
    // Without a target the output stays untouched and the stored facing is not updated, so a
    // facing change is still noticed once a target exists.
    if (!p.m_pTarget)
        return 1;
    // 1. A facing change turns the direction round.
    const bool bFacingChanged = p.m_bFacing != m_bStoredFacing;
    // The quarter turn below changes sign with the facing too. For a level direction the two
    // reversals cancel, so the camera stays on the same side of its target.
    if (bFacingChanged)
        for (float& f : m_aDirection)
            f = -f;

    // 2. Turn towards the aim in fixed 2 ms steps.
    m_fRemainder += fDt;
    // The negated test also catches NaN. The cap limits the loop to about 500 steps after a long
    // pause, and a remainder that is not finite is dropped, as infinity would never run out.
    if (!(m_fRemainder <= kMaxRemainder))
        m_fRemainder = std::isfinite(m_fRemainder) ? kMaxRemainder : 0.0f;
    float aAim[3];
    Copy(aAim, p.m_aAim);
    Normalise(aAim);
    while (m_fRemainder > 0.0f)
    {
        RotateTowards(m_aDirection, aAim, m_fCoefficient);
        // The last step may go below zero, and that debt carries over: 0.005 s runs three steps
        // and leaves about -0.001 for the next update.
        m_fRemainder -= kSideStep;
    }

    // 3. The offset direction: D turned a quarter turn about y.
    float D[3];
    Copy(D, m_aDirection);
    Normalise(D);
    // A quaternion holds half the angle, so 0.7854 (a quarter of pi) yields the quarter turn.
    const float s = std::sin(0.7854f);
    const float q[4] = {0.0f, p.m_bFacing ? s : -s, 0.0f, std::cos(0.7854f)};
    float M[9];
    CameraMath::QuaternionToMatrix(q, M);
    float aOffsetDir[3];
    // D is multiplied as a row vector; using the transposed matrix would turn it the other way.
    for (int c = 0; c < 3; ++c)
        aOffsetDir[c] = D[0] * M[c] + D[1] * M[3 + c] + D[2] * M[6 + c];

    // 4. Heights and distance.
    for (int n : {e_Distance, e_CameraHeight, e_TargetHeight, e_Front, e_Rear})
        m_aParams[n].m_Interp.Step(fDt, m_aParams[n].m_aCurrent);
    float aCamHeight[3], aTargetHeight[3];
    for (int i = 0; i < 3; ++i)
    {
        // The factors scale the interpolated values and not the goals, so a changed factor takes
        // effect in the same update.
        aCamHeight[i] = m_aParams[e_CameraHeight].m_aCurrent[i] * p.m_fHeightFactor;
        aTargetHeight[i] = m_aParams[e_TargetHeight].m_aCurrent[i] * p.m_fHeightFactor;
    }
    const float fDistance = m_aParams[e_Distance].m_aCurrent[0] * p.m_fDistanceFactor;
    // The look point is the motion's own: the followed position itself is never moved.
    for (int i = 0; i < 3; ++i)
    {
        pOut3[i] = p.m_pTarget[i] + aCamHeight[i] + aOffsetDir[i] * fDistance;
        m_aLookPoint[i] = p.m_pTarget[i] + aTargetHeight[i];
    }

    // 5. Front/rear shift.
    SInterpolated& shift = m_aParams[e_Shift];
    // The destination is the current front or rear value, not its goal, so a glide begun by
    // SetParam carries through to the shift. This is why those two are stepped first.
    const float fDest = p.m_bFacing ? m_aParams[e_Rear].m_aCurrent[0] : m_aParams[e_Front].m_aCurrent[0];
    if (bFacingChanged)
    {
        // The present shift is read before the goal is overwritten, so the two-second glide starts
        // from where the shift stands. With the defaults, turning to m_bFacing takes it from 200
        // to 0.
        shift.m_Interp.Step(0.0f, shift.m_aCurrent);
        Set(shift.m_aValue, fDest, 0, 0);
        shift.m_Interp.StartByDuration(2.0f, CKelvarInterpolator::e_CurveLogarithmic, shift.m_aCurrent, shift.m_aValue);
        m_bStoredFacing = p.m_bFacing;
    }
    else
        Set(shift.m_aValue, fDest, 0, 0);
    shift.m_Interp.Step(fDt, shift.m_aCurrent);

    // 6. The shift moves look point and camera along the direction.
    const float fShift = -shift.m_aCurrent[0] * (p.m_bFacing ? -1.0f : 1.0f);
    // Both points move by the same vector, so the framing slides without altering the viewing
    // angle. With the default front distance at rest and m_bFacing false, that is 200 units
    // against D.
    for (int i = 0; i < 3; ++i)
    {
        m_aLookPoint[i] += D[i] * fShift;
        pOut3[i] += D[i] * fShift;
    }

    // A Target camera aimed at the followed position looks at the look point instead, so that it sees
    // the raised and shifted point without the followed position itself being moved.
    if (CKelvarCamera_Target* t = CKelvarCamera::GetTargetCamera(p.m_nSlot))
        if (t->m_pTarget == p.m_pTarget)
            t->m_pTarget = m_aLookPoint;

    // 7. Locks.
    if (m_bLockOn && (m_nLockBits & 1))
        pOut3[1] = m_fLockedHeight;
    else
        m_fLockedHeight = pOut3[1];
    // Locks act on the finished camera position only, so the look point goes on following the
    // target. While an axis is free its value is recorded here, ready to be held when a lock comes
    // on.
    if (m_bLockOn && (m_nLockBits & 2))
    {
        pOut3[0] = m_fLockedX;
        pOut3[2] = m_fLockedZ;
    }
    else
    {
        m_fLockedX = pOut3[0];
        m_fLockedZ = pOut3[2];
    }

    // 8. The parameters on the screen log.
    ScreenPrintf("2DCAMERA PARAMS :");
    // Pairs show the goal, then the current value, before the height and distance factors are
    // applied.
    ScreenPrintf("   COEFF_INTERPOLATION : %f", static_cast<double>(m_fCoefficient));
    ScreenPrintf("   HEIGHT_TARGET : %f/%f", static_cast<double>(m_aParams[e_TargetHeight].m_aValue[1]),
                 static_cast<double>(m_aParams[e_TargetHeight].m_aCurrent[1]));
    ScreenPrintf("   HEIGHT_CAMERA : %f/%f", static_cast<double>(m_aParams[e_CameraHeight].m_aValue[1]),
                 static_cast<double>(m_aParams[e_CameraHeight].m_aCurrent[1]));
    ScreenPrintf("   DIST_CAMERA_TARGET : %f/%f", static_cast<double>(m_aParams[e_Distance].m_aValue[0]),
                 static_cast<double>(m_aParams[e_Distance].m_aCurrent[0]));
    ScreenPrintf("   DIST_FRONT : %f/%f", static_cast<double>(m_aParams[e_Front].m_aValue[0]),
                 static_cast<double>(m_aParams[e_Front].m_aCurrent[0]));
    ScreenPrintf("   DIST_REAR : %f/%f", static_cast<double>(m_aParams[e_Rear].m_aValue[0]),
                 static_cast<double>(m_aParams[e_Rear].m_aCurrent[0]));
    ScreenPrintf("   Current Rear/Front : %f", static_cast<double>(shift.m_aCurrent[0]));
    return 0;
}
