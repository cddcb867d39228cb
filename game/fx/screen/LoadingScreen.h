#pragma once
// A loading screen as the loading thread drives it (app/level/LoadingScreenThread.h): the start-up logos,
// the level loads' overlay and the loading quiz. Each is a timed state machine; its update answers
// whether it is still busy, and the thread keeps stepping until the load is done and the screen is no
// longer busy, so a screen always finishes its fade before play begins. Loading thread only while a load
// runs.
#include <cstdint>

class ILoadingScreen
{
public:
    virtual ~ILoadingScreen() = default;
    virtual bool IsRunning() const = 0;
    virtual void Reset() = 0;
    // Returns whether the screen is still busy (its fade or its quiz not done).
    virtual bool Update(float fSeconds, bool bLoadDone) = 0;
    virtual void Draw() = 0;
};

// The screen the loading presentations lay themselves out in: the sprite batch's sprite positions.
inline constexpr float kLoadingScreenWidth = 960.0f;
inline constexpr float kLoadingScreenHeight = 720.0f;

// One sprite of the loading presentations on the process's sprite batch, laid out in the 960 x 720
// screen: centred on (x, y), the image's texture rectangle (u0, v0, u1, v1; null: the whole texture)
// scaled (a negative scale mirrors), coloured (0xAARRGGBB); blend 5 adds, the others blend by alpha;
// flag 1 lays it over the whole back buffer. Nothing without a batch; a missing image draws nothing.
void DrawLoadingSprite(float x, float y, int32_t nImage, const float* pRect4, float sx, float sy, uint32_t nColour,
                       int32_t nFlag, int32_t nBlend);
