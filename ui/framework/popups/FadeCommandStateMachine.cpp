#include "ui/framework/popups/FadeCommandStateMachine.h"

namespace ErrorViewer
{

void CFadeCommandStateMachine::Stop()
{
    m_nState = e_Idle;
    m_fRemaining = 0.0f;
}

void CFadeCommandStateMachine::SetShown()
{
    m_nState = e_Shown;
    m_fRemaining = m_fShown;
}

void CFadeCommandStateMachine::StartFadeIn()
{
    m_bReleased = false;
    m_nState = e_FadingIn;
    m_fRemaining = m_fFadeIn;
}

void CFadeCommandStateMachine::StartFadeOut()
{
    m_nState = e_FadingOut;
    m_fRemaining = m_fFadeOut;
}

void CFadeCommandStateMachine::Reset()
{
    m_nState = e_Idle;
    m_fRemaining = 0.0f;
    m_bReleased = false;
}

int32_t CFadeCommandStateMachine::Update(float fDt)
{
    if (m_nState == e_Idle)
        return m_nState;
    m_fRemaining -= fDt;
    switch (m_nState)
    {
    case e_FadingIn:
        if (m_fRemaining <= 0.0f)
            SetShown();
        break;
    case e_Shown:
        if (m_fRemaining <= 0.0f)
        {
            m_fRemaining = 0.0f;
            if (m_bReleased)
                StartFadeOut();
        }
        break;
    case e_FadingOut:
        if (m_fRemaining <= 0.0f)
            Stop();
        break;
    default:
        Stop();
        break;
    }
    return m_nState;
}

} // namespace ErrorViewer
