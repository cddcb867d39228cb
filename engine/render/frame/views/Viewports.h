#pragma once
// The table of four split-screen viewports, in percent of the back buffer. Viewport 0 covers the screen
// and is active after a reset; a viewport's origin may be relative to a linked viewport's.
#include <cstdint>

struct SViewportRecord
{
    float m_fX, m_fY, m_fWidth, m_fHeight; // percent of the back buffer
    bool m_bActive;
    int32_t m_nLinked;                     // -1 none
};

static constexpr int kViewportCount = 4;

// Viewport 0 := (0, 0, 100, 100) active; 1-3 inactive (rectangles kept); every link -1.
void ViewportReset();
void ViewportActivate(int i);
void ViewportDeactivate(int i);
bool ViewportIsActive(int i);
SViewportRecord* ViewportGet(int i); // null out of range
void ViewportSetOrigin(int i, float xPercent, float yPercent);
void ViewportSetSize(int i, float wPercent, float hPercent);
void ViewportSetLink(int i, int32_t nLinked);
// Pixels of the display's back buffer: float forms, and 16-bit forms truncated.
void ViewportGetOrigin(int i, float* pX, float* pY);
void ViewportGetOrigin(int i, int16_t* pX, int16_t* pY);
void ViewportGetOriginLinked(int i, float* pX, float* pY);
void ViewportGetOriginLinked(int i, int16_t* pX, int16_t* pY);
void ViewportGetSize(int i, float* pW, float* pH);
void ViewportGetSize(int i, int16_t* pW, int16_t* pH);
