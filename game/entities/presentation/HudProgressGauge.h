#pragma once
// A timed progress bar shown in the 3D scene along the line of sight through a point of the world (a
// player being revived, an object being worked on), turned to face the camera. The game session keeps a
// pool of six and updates the bars in use once a frame; a timed action takes one and starts it.
//
// What the bar needs of the frame (the camera's position and forward vector), of the session (the
// world-sign display switch) and of the world-sprite drawing goes through IHudProgressGaugeView, which
// the session points at its own services (SetHudProgressGaugeView). Without one the bars keep time and
// placement but draw nothing. Main thread.
#include <cstdint>

struct SVec3;

// One camera-facing textured quad of the world-sprite drawing.
struct SWorldSprite
{
    float m_vCentre[3] = {0, 0, 0};
    float m_fWidth = 0;             // world units
    float m_fHeight = 0;
    float m_fRotation = 0;          // radians
    float m_fU0 = 0, m_fU1 = 1;     // texture range across the width
    uint32_t m_nColour = 0;         // 0xAARRGGBB
};

class IHudProgressGaugeView
{
public:
    virtual ~IHudProgressGaugeView() = default;
    // Camera position and forward vector of the frame; false when there is no camera.
    virtual bool GetCamera(float* pPosition3, float* pForward3) = 0;
    // The world-sign display switch of the session's interface settings.
    virtual bool IsWorldSignDisplayEnabled() = 0;
    virtual void DrawWorldSprite(const SWorldSprite& sprite) = 0;
};

void SetHudProgressGaugeView(IHudProgressGaugeView* pView);
IHudProgressGaugeView* GetHudProgressGaugeView();

class CHudProgressGauge
{
public:
    static constexpr float kDistanceBeyond = 500.0f; // world units past the followed point
    static constexpr float kDefaultSize = 172.0f;

    CHudProgressGauge() = default;

    // pSource: the followed object's position (three floats), copied at each start: the bar keeps facing
    // the camera from that point until its owner starts it again (each frame while it shows it), and never
    // reads the owner's memory afterwards, so an owner freed while its bar is shown leaves nothing behind
    // to read. Null for a bar that stays where it was placed. The two values are kept from the first start
    // after the bar was taken from the pool.
    void Start(const float* pSource, float fHeightOffset, float fProgress, float fDuration, int32_t nValueA,
               int32_t nValueB);
    // Counts down; recomputes the placement while tracking; back to the pool at 0, else drawn.
    void Update(float fDt);
    // Stops tracking and stores the flag; taking the bar from the pool (0 after 1) makes it fresh.
    void SetFree(bool bFree);

    bool IsFree() const { return m_bFree; }
    bool IsFresh() const { return m_bFresh; }
    float GetRemaining() const { return m_fRemaining; }
    float GetTotal() const { return m_fTotal; }
    float GetRotation() const { return m_fRotation; }
    const float* GetPlacement() const { return m_vPlacement; }
    float GetProgress() const { return m_fProgress; }
    int32_t GetValueA() const { return m_nValueA; }
    int32_t GetValueB() const { return m_nValueB; }
    // Alpha of the bar now: 255 x remaining / total, 0 when negative or without a duration.
    uint32_t GetAlpha() const;

    // Draws the empty bar, then the part cut to the progress (only with the world-sign display on).
    void Draw();

    // The pool of six world gauges that timed actions use. TakeFree: the first free gauge, taken and made
    // fresh, -1 when all six are in use. Show: the gauge drawn this frame filled to the ratio above the
    // anchor point (three floats, copied), with its colour and mode; a gauge not shown
    // again goes back to the pool after kShowTime. UpdatePool: once a frame, after the players.
    static constexpr int32_t kPoolSize = 6;
    static constexpr float kShowTime = 0.1f; // seconds
    static int32_t TakeFree();
    static void Show(int32_t nGauge, const float* pAnchor, float fHeight, float fRatio, float fSpeed, uint32_t nColour,
                     int32_t nMode);
    static void UpdatePool(float fDt);
    static CHudProgressGauge* GetPooled(int32_t nGauge);
    // Every gauge of the pool free (a level's start).
    static void ResetPool();

private:
    void Place();

    bool m_bFree = true;
    float m_fRemaining = 0.0f;  // seconds
    float m_fTotal = 0.0f;      // seconds
    float m_fRotation = 0.0f;   // radians
    float m_vPlacement[3] = {0, 0, 0};
    float m_fProgress = 0.0f;   // 0..1
    float m_fSize = kDefaultSize;
    int32_t m_nValueA = 0;
    int32_t m_nValueB = 0;
    bool m_bFresh = true;
    bool m_bTracking = false;
    float m_vSource[3] = {0, 0, 0}; // the followed point, copied from the owner at each start
    float m_fHeightOffset = 0.0f;
};
