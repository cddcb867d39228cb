#pragma once
// Screen effects and the billboard view bases. Once a frame the effect update stores, for each of the four
// views, the orientation of that view's camera (rows: right, up and forward axes, world space); camera-
// facing sprites turn to the basis of the view they are drawn for. Main thread only.
#include <cstdint>

struct DynamicDraw;

inline constexpr int32_t kFxBillboardViews = 4;

// Record i takes the orientation of the active camera of camera slot i (identity for a slot without one).
void UpdateBillboardViewBases();
// The 3 x 3 basis of view n (rows right, up, forward); null outside 0-3.
const float* GetBillboardViewBasis(int32_t nView);
// Every basis back to the identity (a view without a camera faces +z).
void ResetBillboardViewBases();

struct DrawCommand;

// The game-over veil for the current frame: dark blue (red 64, green 64, blue 128) with alpha 255 x the
// strength (clamped to 0-1), its texture scrolling 0.15 a second down the screen, on layer 25 of the
// screen quads; its sort point 10 ahead of camera 0. Callers draw it every frame while it shows. The draw
// command; null when the frame refused it.
DrawCommand* SpawnGameOverFx(float fStrength);

// The developer view's depth blur over the whole screen: a strip of four vertices in layer 25 drawn by the
// "BlurZ" effect (nothing when it declines), sorted 5000 ahead of camera 0. Nothing while camera slot 0 is
// the debug camera's. The queued draw; null when nothing was queued.
struct DynamicDraw;
DynamicDraw* DrawDeveloperBlurOverlay();

// The screen sparkle source: one point particle living 10 s that, while the sparkle switch is on (the
// player's network events turn it), adds a point particle of 10 s every 0.05 s. Nothing draws them: they
// only take room in the pool's point list. The source's record; null when the pool refused it.
struct SFxParticle;
SFxParticle* SpawnScreenSparkleSource();
void SetScreenSparkle(bool bOn);
bool IsScreenSparkle();

// A 2D icon that swings like a pendulum between ±0.35 and ±0.7 radians and now and then shakes by
// ±0.125 (the save-in-progress warning's). Its timers start at 0: the first update starts a swing and a
// shake at once. Owned by one screen; main thread.
struct SSwayIcon
{
    static constexpr float kShakeAmplitude = 0.125f; // radians
    static constexpr float kSwingBase = 0.35f;       // radians, plus up to as much again
    static constexpr float kShakePauseMin = 1.0f, kShakePauseMax = 2.5f;   // seconds
    static constexpr float kShakeMin = 0.25f, kShakeMax = 0.5f;            // seconds
    static constexpr float kSwingMin = 0.5f, kSwingMax = 1.0f;             // seconds
    static constexpr float kAlpha = 0.55f;
    static constexpr uint32_t kGrey = 128;

    float m_fX, m_fY;             // virtual screen
    float m_fScaleX, m_fScaleY;
    int32_t m_nTexture;           // packed resource id
    int32_t m_nBlend;
    float m_fSwingTarget;         // radians
    float m_fPreviousAngle;
    float m_fSwingTimeLeft;       // seconds
    float m_fSwingDuration;
    float m_fShakePause;
    float m_fShakeTimeLeft;
    float m_fShakeDuration;
    float m_fShakeAmplitude;      // ±kShakeAmplitude
    int32_t m_nShakeSteps;
    float m_fCurrentAngle;

    static void Init(SSwayIcon* pIcon, float x, float y, float fScaleX, float fScaleY, int32_t nTexture,
                     int32_t nBlend);
    // The swing waits while a shake runs; a new shake or swing starts when its timer runs out.
    static void Update(SSwayIcon* pIcon, float fDt);
    static void NewShake(SSwayIcon* pIcon);
    static void NewSwing(SSwayIcon* pIcon);
    // The angle drawn now: the shake's ping-pong about the current angle, else the eased swing (which
    // becomes the current angle).
    static float CurrentAngle(SSwayIcon* pIcon);
    // The angle, then, when visible, the sprite through the process-wide sprite batch (grey, alpha
    // 0.55 x fAlpha). The queued draw; null when not visible or refused.
    static DynamicDraw* Draw(SSwayIcon* pIcon, bool bVisible, float fAlpha);
};
