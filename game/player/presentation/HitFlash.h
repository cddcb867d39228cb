#pragma once
// SHitFlash: tints a render instance for a moment (the player's instance when the player is hit). While it
// runs, the instance's render values 126 (the intensity, falling to 0 over the duration), 127 (the tint
// colour) and 128 (the third value) feed the tint draw callback it installs on every sub-mesh of the
// instance; when the time is up, or on Stop, the callback is removed. Main thread.
#include <cstdint>

class CMorvaInstance;

struct SHitFlash
{
    // Per-instance render values of the game semantic list.
    static constexpr int32_t kIntensityValue = 126; // "OSTREL_LIGHT_PERCENT"
    static constexpr int32_t kColourValue = 127;    // "OSTREL_LIGHT_COLOR"
    static constexpr int32_t kThirdValue = 128;     // "OSTREL_LIGHT_BLOOM_PERCENT"

    CMorvaInstance* pInstance = nullptr; // the instance to tint, not owned; null: nothing is tinted
    float afColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float fIntensity = 0.0f;
    float fThird = 0.0f;
    float fDuration = 0.0f;  // seconds
    float fRemaining = 0.0f; // seconds; the flash runs while above 0

    // Duration and time left, the colour (red, green, blue, 1), the intensity and the third value.
    void Start(float fSeconds, float fRed, float fGreen, float fBlue, float fStartIntensity, float fThirdValue);
    // Each frame while running: the render values and the callback, then the game frame time off the time
    // left; the callback goes when it runs out.
    void Update();
    void Stop();
    bool IsRunning() const { return fRemaining > 0.0f; }
};
