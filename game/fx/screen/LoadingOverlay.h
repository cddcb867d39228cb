#pragma once
// The loading overlay of every level load after the first: a background picture, a spinner turning in
// the corner and a black fade, drawn by the loading thread. It fades in over 1 s from the start of a load,
// stays while the level loads and fades to black over 0.33 s once the load is done (after its fade-in
// when the load ends during it), so it runs at least 1.33 s. A missing picture draws nothing and changes
// no timing. The main game makes one at start-up (its pointer is the process's); loading thread only while
// it runs, but for the keyboard-and-mouse flag the main thread sets before a load.
#include <atomic>
#include <cstdint>

#include "game/fx/screen/LoadingScreen.h"

class CLoadingOverlay : public ILoadingScreen
{
public:
    enum EState : int32_t
    {
        e_Idle = 0,
        e_FadeIn = 1,
        e_Shown = 2,
        e_FadeOut = 3,
        e_Finished = 4,
    };
    static constexpr int32_t kBackgroundKeyboardImage = 0x000103BA;
    static constexpr int32_t kBackgroundPadImage = 0x00010001;
    static constexpr int32_t kSpinnerImage = 0x00010002; // a 4 x 4 sheet of 16 frames
    static constexpr int32_t kFadeImage = 0x00010000;
    static constexpr float kFadeInTime = 1.0f;   // seconds
    static constexpr float kFadeOutTime = 0.33f;

    CLoadingOverlay();
    ~CLoadingOverlay() override;
    static CLoadingOverlay* Get();

    bool IsRunning() const override { return m_bActive != 0; }
    // Fade in from time 0, active.
    void Reset() override;
    bool Update(float fSeconds, bool bLoadDone) override;
    void Draw() override;

    // The background of the keyboard-and-mouse player (else the pad's); the main game sets it as it leaves
    // a level.
    void SetKeyboardMouse(bool bOn) { m_bKeyboardMouse.store(bOn); }
    // The black fade's alpha (0..255) as Draw gives it now.
    uint8_t GetFadeAlpha() const;
    // The spinner's frame, 0..15; the phase is kept from load to load.
    static int32_t GetSpinnerFrame();
    static void SetSpinnerPhase(float fPhase);

    int32_t m_nState = e_Idle;
    float m_fTime = 0.0f; // seconds, counts up
    uint8_t m_bActive = 0;

private:
    std::atomic<bool> m_bKeyboardMouse{false};
};

// The texture rectangle (u0, v0, u1, v1) of frame f (0..15) of a 4 x 4 sheet of 64 x 64 frames in a 256 x
// 256 image: column f mod 4, row f div 4, half a texel in from the frame's corner, v running downward
// from the top of the image.
void LoadingSheetFrame(int32_t nFrame, float* pRect4);
