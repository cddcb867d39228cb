#pragma once
// The start-up logos: on the first level load after start-up the loading thread draws two logos (each
// fading in, holding, two reveals with their sounds, fading out) and then a loading animation until the
// load is done. Holding the skip action (input action 17) on any player's pad runs the current stage five
// times faster from then on (a latch per stage, kept for the process); the waiting phase of the loading
// animation is never sped up. Every step of both logos answers busy, so both always show, however early
// the load ends. A missing image or sound draws or plays nothing and changes no timing. The main game
// makes one at start-up (its pointer is the process's); loading thread only while it runs.
#include <cstdint>

#include "game/fx/screen/LoadingScreen.h"

class CLogoSequence : public ILoadingScreen
{
public:
    enum EState : int32_t
    {
        e_FadeIn = 0,
        e_Hold = 1,
        e_Reveal = 2,
        e_FadeOut = 3,
        e_Finished = 4,
    };
    enum EStage : int32_t
    {
        e_FirstLogo = 0,
        e_SecondLogo = 1,
        e_LoadingAnimation = 2,
    };
    static constexpr int32_t kFadeImage = 0x0F010000;      // the full-screen overlay
    static constexpr int32_t kAnimationImage = 0x0F010001; // a 4 x 4 sheet of 16 frames
    static constexpr int32_t kFirstLogoImage = 0x0F010002; // + 0..2: before, after the first, the second reveal
    static constexpr int32_t kSecondLogoImage = 0x0F010005;
    static constexpr int32_t kFirstLogoSounds[2] = {0x0F000004, 0x0F000005};
    static constexpr int32_t kSecondLogoSounds[2] = {0x0F000006, 0x0F000007};
    static constexpr int32_t kSkipAction = 17;
    static constexpr float kSkipSpeed = 5.0f;
    static constexpr float kFadeInTime = 2.0f; // seconds: the first logo's; the rest below
    static constexpr float kLogoFadeTime = 1.0f;
    static constexpr float kHoldTime = 0.75f;
    static constexpr float kFirstRevealTime = 0.09375f;
    static constexpr float kSecondRevealTime = 0.375f;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000u;

    // The process's sequence (made by the main game at start-up); null before. The constructor stores it.
    CLogoSequence();
    ~CLogoSequence() override;
    static CLogoSequence* Get();

    // ILoadingScreen: running until finished; Reset keeps the state (the sequence runs once a process);
    // Update sets the load-finished byte when the load is done and steps the stage.
    bool IsRunning() const override { return m_nState != e_Finished || m_nStage != e_LoadingAnimation; }
    void Reset() override {}
    bool Update(float fSeconds, bool bLoadDone) override;
    void Draw() override;

    // One step of the current stage; false (not busy) once the loading animation fades out.
    bool Step(float fSeconds);
    // The image the logo stages draw now (sprite + step).
    int32_t GetShownImage() const { return m_nSprite + m_nStep; }
    // The animation frame drawn now, 0..15.
    int32_t GetAnimationFrame() const;
    // The skip latches of the three stages (tests put them back).
    static bool IsSkipLatched(int32_t nStage);
    static void ClearSkipLatches();
    // True when the skip action is held or pressed on any player's pad; false without players.
    static bool IsSkipHeld();

    int32_t m_nState = e_FadeIn;
    int32_t m_nStage = e_FirstLogo;
    float m_fFade = 0.0f;         // 0..1, the overlay's opacity
    float m_fTimeLeft = kFadeInTime;
    float m_fDuration = kFadeInTime;
    int32_t m_nSprite = kFirstLogoImage;
    uint32_t m_nOverlayColour = kOpaqueBlack; // alpha in the top byte
    float m_fPhase = 0.0f;        // 0 up to 1: position in the animation's 16 frames
    int32_t m_nStep = 0;          // 0 or 1, added to the logo's image
    uint8_t m_bLoadFinished = 0;
    int32_t m_nSoundsPlayed = 0;  // reveal sounds asked for (tests)

private:
    bool StepLogo(float fTick, bool bSecond);
    void PlayReveal(int32_t nSound);
};
