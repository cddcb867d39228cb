// The state machine of one button linked to a goal.
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/input/Touch.h"

namespace
{
// Strength of a movement state when a surface button sums up its type's movements:
// 0 < ended this frame < free < started this frame < in progress.
int MovementStrength(int eState)
{
    switch (eState)
    {
    case e_MovementEnded: return 1;
    case e_MovementFree: return 2;
    case e_MovementStarted: return 3;
    case e_MovementInProgress: return 4;
    default: return 0;
    }
}
} // namespace

float CPaddleButton::GetRawPressure(bool bApplyAllOff) const
{
    if (bApplyAllOff)
        if (const CPaddleManager* pManager = CPaddleManager::Get(); pManager && pManager->IsAllOff())
            return 0.0f;
    if (!m_sData.m_pDevice)
        return m_sData.m_fFixedPressure;
    return m_sData.m_pDevice->GetPressure(m_sData.m_nButton);
}

// Makes at most one transition per call, so each of the two edge states lasts one call. With the
// 0.1 s inhibit and dt 0.03, a released button counts down 0.07, 0.04, 0.01, 0 and can be pressed
// again on the fourth released call.
void CPaddleButton::Process(float dt)
{
    SData& d = m_sData;
    if (CDevice::IsSurfaceTypeDevice(d.m_eButtonType))
    {
        if (!d.m_pSurfaceUsed)
        {
            MessageBoxPrintf("CPaddleButton :: Process() -m_sData.m_pSurfaceUsed == NULL");
            return;
        }
        const SMovementTable* pTable = d.m_pSurfaceUsed->GetMovementTable(d.m_nButton);
        int eBest = e_ButtonNone;
        const int n = pTable ? pTable->m_nMovementNumber : 0;
        for (int r = 0; r < n; ++r)
        {
            const int eState = pTable->m_aMovements[r].m_eState;
            if (MovementStrength(eState) > MovementStrength(eBest))
                eBest = eState;
            if (eBest == e_MovementEnded)
                break;
        }
        // A surface button keeps a movement state in the field that holds the button state for
        // other types; threshold, inhibit and timer play no part. A missing or empty table gives
        // e_ButtonNone.
        d.m_eState = eBest;
        return;
    }

    const float P = GetRawPressure(true);
    const float M = d.m_fMinPressureForPush;
    switch (d.m_eState)
    {
    case e_ButtonReleased:
        d.m_fInhibitRemaining -= dt;
        if (d.m_fInhibitRemaining < 0.0f)
            d.m_fInhibitRemaining = 0.0f;
        d.m_fTime += dt;
        if (d.m_fInhibitRemaining <= 0.0f && P >= M)
        {
            d.m_eState = e_ButtonJustPressed;
            d.m_fTime = 0.0f;
        }
        break;
    case e_ButtonJustPressed:
        d.m_fTime = 0.0f;
        // A press that is already gone goes straight to just released, so even a one-frame tap
        // gives both edges.
        d.m_eState = P >= M ? e_ButtonHeld : e_ButtonJustReleased;
        break;
    case e_ButtonHeld:
        d.m_fTime += dt;
        if (P < M)
        {
            d.m_eState = e_ButtonJustReleased;
            d.m_fTime = 0.0f;
        }
        break;
    case e_ButtonJustReleased:
        // The pressure is not looked at here: a button pressed again at once still passes through
        // released and waits out the reloaded inhibit.
        d.m_eState = e_ButtonReleased;
        d.m_fInhibitRemaining = d.m_fInhibitDuration;
        d.m_fTime += dt;
        break;
    default: break;
    }
}

void CPaddleButton::Reset()
{
    // Binding, maximum and push threshold stay as they were. Because the inhibit is full again, a
    // key held down during a reset counts as pressed only once the wait has run out.
    m_sData.m_eState = e_ButtonReleased;
    m_sData.m_fTime = 0.0f;
    m_sData.m_fInhibitRemaining = m_sData.m_fInhibitDuration;
    m_sData.m_fFixedPressure = 0.0f;
}

float CPaddleButton::GetPressureBetween(float fLow, float fHigh) const
{
    if (fLow > fHigh)
        MessageBoxPrintf("CPaddleButton :: GetPressureBetween() - p_fMin > p_fMax");
    // Avoids a division by 0. Otherwise a raw 250 with maximum 1000 and range 0..1 gives 0.25; a
    // raw value above the maximum is not clamped.
    if (m_sData.m_fPressureMax <= 0.0f)
        return fLow;
    return fLow + GetRawPressure(false) / m_sData.m_fPressureMax * (fHigh - fLow);
}

void CPaddleButton::SetMaxPressure(float fValue)
{
    if (fValue < 0.0f)
        MessageBoxPrintf("CPaddleButton :: SetMaxPressure() - p_fPressureMax < 0.0f");
    m_sData.m_fPressureMax = fValue;
}

void CPaddleButton::SetMinPressureForPush(float fValue)
{
    // Checked against the current maximum, so set that one first. The message does not stop the
    // store.
    if (fValue < 0.0f || fValue > m_sData.m_fPressureMax)
        MessageBoxPrintf("CPaddleButton :: SetMinPressureForPush() - p_fMinPressure < 0.0f || p_fMinPressure > "
                         "m_sData.m_fPressureMax");
    m_sData.m_fMinPressureForPush = fValue;
}

void CPaddleButton::DecreaseInhibit(float fAmount)
{
    if (fAmount < 0.0f)
        MessageBoxPrintf("CPaddleButton :: DecreaseInhibit() - p_fAmount < 0.0f");
    // May go below 0; the next released call of Process brings it back to 0. Only the present wait
    // gets shorter, as the next release loads the full duration.
    m_sData.m_fInhibitRemaining -= fAmount;
}

const SMovement* CPaddleButton::GetMovement() const
{
    if (!CDevice::IsSurfaceTypeDevice(m_sData.m_eButtonType))
    {
        MessageBoxPrintf("CPaddleButton :: GetMovement() - CDevice::IsSurfaceTypeDevice(m_sData.m_eButtonType)");
        return nullptr;
    }
    if (!m_sData.m_pSurfaceUsed)
    {
        MessageBoxPrintf("CPaddleButton :: GetMovement() - pSurface == NULL");
        return nullptr;
    }
    const SMovementTable* pTable = m_sData.m_pSurfaceUsed->GetMovementTable(m_sData.m_nButton);
    return pTable ? pTable->m_aMovements : nullptr;
}
