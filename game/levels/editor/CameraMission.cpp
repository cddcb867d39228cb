/*
 * Turns keyboard and mouse state into movements of an eye and a target point, and feeds both to
 * camera slot 0. Each frame Update reads the devices, lets Step change the points, then copies
 * them into the float arrays whose addresses the slot holds. Only the points and their distance
 * are stored: GetOrientation rebuilds the axes from them, so a roll does not survive. Code that
 * moves one point alone must keep m_fDistance in step with the gap.
 */
#include "game/levels/editor/CameraMission.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/GameMaths.h"
#include "game/levels/items/LevelItems.h"

#include <cmath>

namespace
{

// A zero vector comes back unchanged instead of being divided by zero; the length test in
// GetOrientation relies on that.
SVec3 Normalised(const SVec3& v)
{
    const float f = Length(v);
    return f > 0.0f ? v * (1.0f / f) : v;
}

// out = a x b (3 x 3, row-major).
void Multiply(const float* a, const float* b, float* pOut)
{
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    for (int i = 0; i < 9; ++i)
        pOut[i] = r[i];
}
} // namespace

CCameraMission::CCameraMission()
{
    SetAngles(-kPi / 4.0f, 3.0f * kPi / 8.0f, 0.0f, true);
}

void CCameraMission::GetOrientation(float* pOut9) const
{
    const SVec3 f = Normalised(m_vTarget - m_vEye);
    SVec3 r = Normalised(Cross(SVec3(0.0f, 1.0f, 0.0f), f));
    if (Length(r) == 0.0f)
        r = SVec3(1.0f, 0.0f, 0.0f); // looking straight up or down
    // f and r are perpendicular unit vectors, so u needs no normalising: f = (0, 0, 1) gives r =
    // (1, 0, 0) and u = (0, 1, 0).
    const SVec3 u = Cross(f, r);
    const float rows[9] = {r.x, r.y, r.z, u.x, u.y, u.z, f.x, f.y, f.z};
    for (int i = 0; i < 9; ++i)
        pOut9[i] = rows[i];
}

bool CCameraMission::SetAngles(float a, float b, float c, bool bAbsolute)
{
    float m[9];
    if (bAbsolute)
    {
        MatrixFromEulerAngles(m, a, b, c);
        m_vEye = m_vTarget - SVec3(m[6], m[7], m[8]) * m_fDistance;
        return true;
    }
    float old[9];
    GetOrientation(old);
    // Turned by b about the vertical axis (a row vector turned by the rows' matrix), then by (a, 0, c) in
    // the view's own frame.
    const float cb = std::cos(b), sb = std::sin(b);
    const float yaw[9] = {cb, 0.0f, -sb, 0.0f, 1.0f, 0.0f, sb, 0.0f, cb};
    float turned[9], local[9];
    Multiply(old, yaw, turned);
    MatrixFromEulerAngles(local, a, 0.0f, c);
    Multiply(local, turned, m);
    const SVec3 f(m[6], m[7], m[8]);
    const SVec3 g(old[6], old[7], old[8]);
    // Compares the level parts of the new and old forward: pitching past the vertical reverses the
    // heading and makes the product negative. From an exactly vertical view every relative turn is
    // refused, since the old level part is zero; the absolute form still works.
    if (!(f.x * g.x + f.z * g.z > 0.0f))
        return false; // the view would tip over the vertical
    m_vEye = m_vTarget - f * m_fDistance;
    return true;
}

void CCameraMission::LookAt(const SVec3& vPoint, float fDistance)
{
    // Taken before the target is replaced: with the eye at (0, 0, -10) and the target at the
    // origin, LookAt((5, 0, 0), 20) puts the eye at (5, 0, -20).
    const SVec3 vAway = m_vEye - m_vTarget;
    m_vTarget = vPoint;
    m_fDistance = fDistance;
    m_vEye = m_vTarget + Normalised(vAway) * fDistance;
}

SMissionCameraInput CCameraMission::ReadDevices()
{
    SMissionCameraInput input;
    if (CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(0))
    {
        input.bReset = pKeyboard->IsDown(KeyOfScanCode(kResetScanCode));
        input.bAlt = pKeyboard->IsDown(KeyOfScanCode(kLeftAltScanCode));
    }
    if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
    {
        input.bWheelForward = pMouse->GetPressure(8) > 0.0f;
        input.bWheelBack = pMouse->GetPressure(9) > 0.0f;
        input.bMiddle = pMouse->GetPressure(6) > 0.0f;
        if (auto* pPc = dynamic_cast<CMousePCZozUre*>(pMouse))
        {
            input.fMoveX = pPc->GetMoveX() * pMouse->m_Cursor.m_fSensibility;
            input.fMoveY = pPc->GetMoveY() * pMouse->m_Cursor.m_fSensibility;
        }
    }
    return input;
}

void CCameraMission::Step(const SMissionCameraInput& input)
{
    if (input.bReset)
    {
        SVec3 aPlayers[1];
        // With no active player the old target stays. The distance is untouched either way, so a
        // reset keeps the zoom.
        if (CollectActivePlayerPositions(aPlayers, 1) > 0)
            m_vTarget = aPlayers[0];
        SetAngles(-kPi / 4.0f, 3.0f * kPi / 8.0f, 0.0f, true);
        return;
    }
    const SVec3 vView = Normalised(m_vTarget - m_vEye);
    if (input.bWheelForward)
    {
        // The limit is tested before the step: a distance of 30 still zooms, to 27, and then it
        // stops.
        if (m_fDistance >= kMinZoomDistance)
        {
            // Uses the distance before it shrinks: from 12000 the eye advances 1200 and 10800
            // remain.
            m_vEye += vView * (0.1f * m_fDistance);
            m_fDistance *= 0.9f;
        }
    }
    else if (input.bWheelBack)
    {
        m_vEye = m_vEye - vView * (0.1f * m_fDistance);
        m_fDistance *= 1.1f;
    }
    else if (input.bMiddle)
    {
        const float dx = input.fMoveX, dy = input.fMoveY;
        if (dx == 0.0f && dy == 0.0f)
            return;
        if (input.bAlt)
        {
            float rows[9];
            GetOrientation(rows);
            const SVec3 vRight(rows[0], rows[1], rows[2]);
            const SVec3 vAcross = vRight * (dx * m_fDistance * 0.005f);
            m_vTarget += vAcross;
            m_vEye += vAcross;
            // Despite its name this points level and backwards: for vRight = (1, 0, 0) it is (0,
            // 0, -1). The negative factor below turns it round, so dy = 10 at distance 12000 moves
            // both points 600 forward.
            const SVec3 vForward = Cross(SVec3(0.0f, 1.0f, 0.0f), vRight);
            const SVec3 vAlong = vForward * (dy * m_fDistance * -0.005f);
            m_vTarget += vAlong;
            m_vEye += vAlong;
        }
        else
            SetAngles(dy * -0.01f, dx * -0.01f, 0.0f, false);
    }
}

CCameraMission::~CCameraMission()
{
    // The slot follows the points it was given until told otherwise: it must not read them once we are gone.
    if (CKelvarCamera_Target* pTarget = CKelvarCamera::GetTargetCamera(0); pTarget && pTarget->m_pTarget == m_aSlotTarget)
        pTarget->m_pTarget = nullptr;
    // Either camera may still hold the eye's address; a position that is not m_aSlotEye belongs to
    // someone else and is left alone.
    for (CKelvarCamera* pCamera : {static_cast<CKelvarCamera*>(CKelvarCamera::GetTargetCamera(0)),
                                   static_cast<CKelvarCamera*>(CKelvarCamera::GetFreeCamera(0))})
        if (pCamera && pCamera->m_Motion.m_Params.m_Fixe.m_pPosition == m_aSlotEye)
            pCamera->m_Motion.m_Params.m_Fixe.m_pPosition = nullptr;
}

void CCameraMission::Update()
{
    Step(ReadDevices());
    // The slot keeps the addresses and reads the points live: they are the camera's own.
    m_aSlotTarget[0] = m_vTarget.x, m_aSlotTarget[1] = m_vTarget.y, m_aSlotTarget[2] = m_vTarget.z;
    m_aSlotEye[0] = m_vEye.x, m_aSlotEye[1] = m_vEye.y, m_aSlotEye[2] = m_vEye.z;
    CKelvarCamera::SetTargetMode(0, m_aSlotTarget, 0.0f);
    CKelvarCamera::SetFixeMotion(0, m_aSlotEye);
    CKelvarCamera::SetFov(0, m_fFov);
}
