#pragma once
// The fade-in / shown / fade-out state machines of the warnings and of the loading screen's panels.
// CFadeStateMachine holds the times and the state; its Update has no body. CFadeCommandStateMachine stays
// shown until it is released and its shown time has run out; CFadeAutoStateMachine starts fading in when
// made and fades out when its shown time runs out.
#include <cstdint>

namespace ErrorViewer
{

class CFadeStateMachine
{
public:
    enum EState : int32_t
    {
        e_Idle = 0,
        e_FadingIn = 1,
        e_Shown = 2,
        e_FadingOut = 3,
    };

    // Times in seconds, >= 0.
    CFadeStateMachine(float fFadeIn, float fShown, float fFadeOut)
        : m_fFadeIn(fFadeIn), m_fShown(fShown), m_fFadeOut(fFadeOut)
    {
    }
    virtual ~CFadeStateMachine() = default;

    // Idle, no time left.
    virtual void Reset();
    // Shown, with the full shown time.
    virtual void StartShown();
    virtual void StartFadeIn();
    virtual void StartFadeOut();
    // Shown: the shown time starts over. Fading out: fades in again from the opacity reached. Otherwise
    // nothing.
    virtual void Retrigger();
    // Advances the countdown and moves between the states; returns the state. The base does nothing.
    virtual int32_t Update(float fDt) { (void)fDt; return m_nState; }

    // 0..1: rising while fading in, falling while fading out, 1 otherwise.
    float GetOpacity() const;
    int32_t GetState() const { return m_nState; }
    // Time left in the current state, seconds.
    float GetRemaining() const { return m_fRemaining; }
    float GetFadeInTime() const { return m_fFadeIn; }
    float GetShownTime() const { return m_fShown; }
    float GetFadeOutTime() const { return m_fFadeOut; }

protected:
    float m_fFadeIn;
    float m_fShown;
    float m_fFadeOut;
    int32_t m_nState = e_Idle;
    float m_fRemaining = 0.0f;
};

class CFadeCommandStateMachine : public CFadeStateMachine
{
public:
    using CFadeStateMachine::CFadeStateMachine;

    // Idle, not released.
    void Reset() override;
    // As the base, then not released.
    void Retrigger() override;
    // Fading in, not released (a machine started again waits for its release anew).
    void StartFadeIn() override;
    int32_t Update(float fDt) override;

    // Lets a shown machine fade out once its shown time has run out.
    void Release() { m_bReleased = true; }
    // Reset through the table, so the next update of its owner finishes at once.
    void Cancel() { Reset(); }
    bool IsReleased() const { return m_bReleased; }

protected:
    bool m_bReleased = false;
};

class CFadeAutoStateMachine : public CFadeStateMachine
{
public:
    // Fading in at once.
    CFadeAutoStateMachine(float fFadeIn, float fShown, float fFadeOut);
    int32_t Update(float fDt) override;
};

} // namespace ErrorViewer
