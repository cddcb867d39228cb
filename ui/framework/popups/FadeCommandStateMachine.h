#pragma once
// A fade-in / shown / fade-out state machine with a release command, the base of the menus' timed
// pop-ups and of the loading screen's panels. A shown machine stays shown until it is released and its
// shown time has run out; it then fades out and becomes idle.
#include <cstdint>

namespace ErrorViewer
{

class CFadeCommandStateMachine
{
public:
    enum EState : int32_t
    {
        e_Idle = 0,
        e_FadingIn = 1,
        e_Shown = 2,
        e_FadingOut = 3,
    };

    // Times in seconds.
    CFadeCommandStateMachine(float fFadeIn, float fShown, float fFadeOut)
        : m_fFadeIn(fFadeIn), m_fShown(fShown), m_fFadeOut(fFadeOut)
    {
    }
    virtual ~CFadeCommandStateMachine() = default;

    // Idle at once.
    virtual void Stop();
    // Shown at once, with the full shown time.
    virtual void SetShown();
    virtual void StartFadeIn();
    virtual void StartFadeOut();
    // Idle, not released.
    virtual void Reset();
    // Advances the countdown and moves between the states; returns the state.
    virtual int32_t Update(float fDt);

    // Lets a shown machine fade out once its shown time has run out.
    void Release() { m_bReleased = true; }
    bool IsReleased() const { return m_bReleased; }
    int32_t GetState() const { return m_nState; }
    // Time left in the current state, seconds.
    float GetRemaining() const { return m_fRemaining; }
    float GetFadeInTime() const { return m_fFadeIn; }
    float GetFadeOutTime() const { return m_fFadeOut; }

protected:
    float m_fFadeIn;
    float m_fShown;
    float m_fFadeOut;
    float m_fRemaining = 0.0f;
    int32_t m_nState = e_Idle;
    bool m_bReleased = false;
};

} // namespace ErrorViewer
