#pragma once
// Flames: a small self-contained fire that follows a point in the world. It lights up (optionally flares
// and settles), burns for a set time and fades out; while it burns it draws itself each frame as two
// overlapping flame strips and a faint glow. CFxEmitter is one flame, CFxEmitterPair two kept side by side.
// Owners embed them in their own records and update them once a frame. Main thread only.
#include <cstdint>

class CFxEmitter
{
public:
    enum EState : int32_t
    {
        e_Flame_Off = 0,
        e_Flame_Ignite = 1,
        e_Flame_Burst = 2, // only an owner enters it, to make the flame flare before it settles
        e_Flame_Settle = 3,
        e_Flame_Burn = 4,
        e_Flame_FadeOut = 5,
    };
    static constexpr float kIgniteTime = 0.5f; // seconds
    static constexpr float kBurstTime = 0.3f;
    static constexpr float kSettleEnd = 1.0f;
    static constexpr float kBurstStrength = 1.5f;
    static constexpr int32_t kTexture = 0x10000;

    const float* m_pPos;   // the followed point (3 floats), borrowed: the owner keeps it valid
    float m_fScale;        // size factor
    float m_fTime;         // seconds since the start
    float m_fDuration;     // total burn time, fade-out included, seconds
    float m_fFadeTime;     // seconds
    float m_fFlickerRate;  // speed factor of the scrolling texture
    float m_fPhaseA;       // radians
    float m_fPhaseB;
    float m_fSway;         // amplitude factor of the sideways sway
    int8_t m_nShape0;      // percent: top ratio of the strips
    int8_t m_nShape1;      // percent: middle factor
    int8_t m_nShape2;      // percent: bottom ratio
    int32_t m_nState;

    CFxEmitter();
    // No point, scale 1, time and duration 0, fade 2 s, a new flicker rate, off; the rest is kept.
    void Reset();
    void Start(const float* pPoint, float fScale, float fDuration, float fFadeTime, int8_t nShape2, int8_t nShape1,
               int8_t nShape0, float fFlickerFactor, float fSway);
    // One frame with the effect delta time; draws it when bDraw is set, at m_fScale x fSizeMultiplier. A
    // flame without a point is never advanced (its owner's duty; asserted in debug builds).
    void Update(float fSizeMultiplier, bool bDraw);
    // Shortens the duration so that the fade-out starts now (or right after the ignition).
    void StartFadeOut();
    // The strength of the last update (0 when it drew nothing): 2t while igniting, 1 burning, 1.5 at a burst.
    float GetLastStrength() const { return m_fLastStrength; }

private:
    float m_fLastStrength = 0.0f;
};

class CFxEmitterPair
{
public:
    CFxEmitter m_aFlames[2];
    uint32_t m_nOwnerWord = 0; // the owner's

    // Both flames reset and started burning at full strength: no point, scale 0.25, the duration, fade 0.5,
    // shapes 40/50/10; the owner's word 0.
    void Init(float fDuration);
};
