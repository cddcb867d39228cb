#pragma once
// Small motion tools of the player character: the speed ramp that shapes the mover's speeds, the radial
// dead zone of the sticks and the ring of floats in which the mover records its turning speeds. Main
// thread only.
#include <cstdint>

// A value that rises to a level and falls back along squared curves. A start from either side continues
// from the current value instead of restarting from 0.
struct SSpeedRamp
{
    enum EPhase : int32_t
    {
        e_Off = 0,
        e_Rising = 1,
        e_Full = 2,
        e_Falling = 3,
    };

    float m_vDirection[3] = {0, 0, 0};
    float m_fValue = 0.0f;    // the output
    float m_fLevel = 0.0f;    // held while full; negative switches the ramp off (the output is the level)
    float m_fMaximum = 0.0f;  // reference of the restarts and of the falling-from-maximum mode
    float m_fOwnerValue = 0.0f;
    float m_fRiseTime = 0.0f; // seconds
    float m_fFallTime = 0.0f;
    float m_fRiseElapsed = 0.0f;
    float m_fFallElapsed = 0.0f;
    int32_t m_nPhase = e_Off;
    uint8_t m_bFast = 0;      // both phases at twice the frame time

    // Clears the vector, the value, the level, both elapsed times and the fast byte.
    void Reset();
    // Advances by dt; returns the output.
    float Update(float fDt, bool bFromMaximum);
    // Rising from the current value; returns the rise time taken as already elapsed.
    float StartRise();
    // Falling from the current value; returns the fall time taken as already elapsed.
    float StartFall();
    // While falling, moves the fall towards its end by the fraction of the remaining time.
    void HurryFall(float fFraction);
};

// Zeroes both axes when the stick lies inside the dead zone; otherwise keeps them as they are.
void ApplyRadialDeadZone(float& x, float& y, float fDeadZone);

// A ring of floats; the storage is made once by Init.
struct SFloatRing
{
    static constexpr int32_t kMaxCapacity = 64;
    float m_afValues[kMaxCapacity] = {};
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nNext = 0;

    // Capacity cut to 1..64; the ring empties.
    void Init(int32_t nCapacity);
    void Push(float fValue);
    // The mean of the stored values; 0 when empty.
    float Average() const;
    // The mean of the min(n, count) most recent values; 0 when empty.
    float AverageLast(int32_t n) const;
};
