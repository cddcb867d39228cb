/*
 * Counts down the time of each fade state and turns what is left into an opacity. The Start
 * methods set a state and load its full time; Update subtracts the frame time and moves on at
 * zero, by at most one state per call, without carrying over the excess. The command machine also
 * needs a release to leave the shown state.
 */
#include "ui/framework/popups/FadeCommandStateMachine.h"

namespace ErrorViewer
{

void CFadeStateMachine::Reset()
{
    m_nState = e_Idle;
    m_fRemaining = 0.0f;
}

void CFadeStateMachine::StartShown()
{
    m_nState = e_Shown;
    m_fRemaining = m_fShown;
}

void CFadeStateMachine::StartFadeIn()
{
    m_nState = e_FadingIn;
    m_fRemaining = m_fFadeIn;
}

void CFadeStateMachine::StartFadeOut()
{
    m_nState = e_FadingOut;
    m_fRemaining = m_fFadeOut;
}

void CFadeStateMachine::Retrigger()
{
    if (m_nState == e_Shown)
        StartShown();
    else if (m_nState == e_FadingOut)
    {
        // The fade reverses at the opacity it had reached.
        const float fReached = m_fFadeOut > 0.0f ? m_fRemaining / m_fFadeOut : 0.0f;
        m_nState = e_FadingIn;
        // With a 2 s fade-out and 0.5 s left the opacity reached is 0.25; a 1 s fade-in then has
        // 0.75 s left, which GetOpacity reads as 0.25 again, so nothing jumps.
        m_fRemaining = m_fFadeIn - fReached * m_fFadeIn;
    }
}

float CFadeStateMachine::GetOpacity() const
{
    // A fade of zero length skips the division and reads as already finished.
    if (m_nState == e_FadingIn)
        return m_fFadeIn > 0.0f ? 1.0f - m_fRemaining / m_fFadeIn : 1.0f;
    if (m_nState == e_FadingOut)
        return m_fFadeOut > 0.0f ? m_fRemaining / m_fFadeOut : 0.0f;
    return 1.0f;
}

void CFadeCommandStateMachine::Reset()
{
    CFadeStateMachine::Reset();
    m_bReleased = false;
}

void CFadeCommandStateMachine::Retrigger()
{
    CFadeStateMachine::Retrigger();
    m_bReleased = false;
}

void CFadeCommandStateMachine::StartFadeIn()
{
    CFadeStateMachine::StartFadeIn();
    m_bReleased = false;
}

int32_t CFadeCommandStateMachine::Update(float fDt)
{
    switch (m_nState)
    {
    case e_FadingIn:
        if ((m_fRemaining -= fDt) <= 0.0f)
            StartShown();
        break;
    case e_Shown:
        if ((m_fRemaining -= fDt) <= 0.0f)
        {
            // Held at zero while waiting, so a late release starts the fade-out on the next
            // update.
            m_fRemaining = 0.0f;
            if (m_bReleased)
                StartFadeOut();
        }
        break;
    case e_FadingOut:
        if ((m_fRemaining -= fDt) <= 0.0f)
            CFadeStateMachine::Reset();
        break;
    default:
        break;
    }
    return m_nState;
}

CFadeAutoStateMachine::CFadeAutoStateMachine(float fFadeIn, float fShown, float fFadeOut)
    : CFadeStateMachine(fFadeIn, fShown, fFadeOut)
{
    StartFadeIn();
}

int32_t CFadeAutoStateMachine::Update(float fDt)
{
    switch (m_nState)
    {
    case e_FadingIn:
        if ((m_fRemaining -= fDt) <= 0.0f)
            StartShown();
        break;
    case e_Shown:
        if ((m_fRemaining -= fDt) <= 0.0f)
            StartFadeOut();
        break;
    case e_FadingOut:
        if ((m_fRemaining -= fDt) <= 0.0f)
            Reset();
        break;
    default:
        break;
    }
    return m_nState;
}

} // namespace ErrorViewer
