// The split-screen viewport table.
#include "engine/render/frame/views/Viewports.h"

#include "engine/render/device/Display.h"

namespace
{
// Owner: the main thread (split-screen set-up, debug keys, level close); read by the camera update.
SViewportRecord s_aViewports[kViewportCount] = {
    {0, 0, 100, 100, true, -1}, {0, 0, 0, 0, false, -1}, {0, 0, 0, 0, false, -1}, {0, 0, 0, 0, false, -1}};

bool Valid(int i) { return i >= 0 && i < kViewportCount; }
// Without a display both sizes are 0, so the pixel getters below yield 0 instead of failing.
float BackW() { return GetDisplay() ? float(GetDisplay()->m_nBackBufferWidth) : 0.0f; }
float BackH() { return GetDisplay() ? float(GetDisplay()->m_nBackBufferHeight) : 0.0f; }
} // namespace

void ViewportReset()
{
    s_aViewports[0] = {0, 0, 100, 100, true, -1};
    for (int i = 1; i < kViewportCount; ++i)
    {
        // The rectangle is left alone, so a later ViewportActivate brings the viewport back where
        // it was.
        s_aViewports[i].m_bActive = false;
        s_aViewports[i].m_nLinked = -1;
    }
}
void ViewportActivate(int i) { if (Valid(i)) s_aViewports[i].m_bActive = true; }
void ViewportDeactivate(int i) { if (Valid(i)) s_aViewports[i].m_bActive = false; }
bool ViewportIsActive(int i) { return Valid(i) && s_aViewports[i].m_bActive; }
// Points into the live table: writes through it take effect at once and bypass the checks in
// ViewportSetLink.
SViewportRecord* ViewportGet(int i) { return Valid(i) ? &s_aViewports[i] : nullptr; }
void ViewportSetOrigin(int i, float x, float y)
{
    if (Valid(i))
        s_aViewports[i].m_fX = x, s_aViewports[i].m_fY = y;
}
void ViewportSetSize(int i, float w, float h)
{
    if (Valid(i))
        s_aViewports[i].m_fWidth = w, s_aViewports[i].m_fHeight = h;
}
void ViewportSetLink(int i, int32_t nLinked)
{
    // -1 removes the link. A self-link or an index outside the table leaves the old link standing;
    // longer loops such as 1 to 2 to 1 are accepted and bounded by the walk in
    // ViewportGetOriginLinked.
    if (Valid(i) && nLinked >= -1 && nLinked < kViewportCount && nLinked != i)
        s_aViewports[i].m_nLinked = nLinked;
}

void ViewportGetOrigin(int i, float* pX, float* pY)
{
    // An index out of range reads as an empty rectangle and gives 0, 0. The active flag is not
    // consulted. Example: x of 50 percent on a 1280-pixel buffer gives 640.
    const SViewportRecord r = Valid(i) ? s_aViewports[i] : SViewportRecord{0, 0, 0, 0, false, -1};
    *pX = BackW() * r.m_fX / 100.0f;
    *pY = BackH() * r.m_fY / 100.0f;
}
void ViewportGetOrigin(int i, int16_t* pX, int16_t* pY)
{
    float x, y;
    ViewportGetOrigin(i, &x, &y);
    *pX = int16_t(x);
    *pY = int16_t(y);
}
void ViewportGetOriginLinked(int i, float* pX, float* pY)
{
    *pX = *pY = 0.0f;
    // Follows the links until -1; a cycle ends after one visit of each viewport.
    for (int n = 0; Valid(i) && n < kViewportCount; ++n, i = s_aViewports[i].m_nLinked)
    {
        float x, y;
        ViewportGetOrigin(i, &x, &y);
        *pX += x;
        *pY += y;
    }
}
void ViewportGetOriginLinked(int i, int16_t* pX, int16_t* pY)
{
    *pX = *pY = 0;
    // Each origin is truncated before it is added, so the sum can fall below the float form: two
    // origins of 10.6 pixels give 20 here, while the float form gives 21.2.
    for (int n = 0; Valid(i) && n < kViewportCount; ++n, i = s_aViewports[i].m_nLinked)
    {
        int16_t x, y;
        ViewportGetOrigin(i, &x, &y);
        *pX = int16_t(*pX + x);
        *pY = int16_t(*pY + y);
    }
}
void ViewportGetSize(int i, float* pW, float* pH)
{
    const SViewportRecord r = Valid(i) ? s_aViewports[i] : SViewportRecord{0, 0, 0, 0, false, -1};
    *pW = BackW() * r.m_fWidth / 100.0f;
    *pH = BackH() * r.m_fHeight / 100.0f;
}
void ViewportGetSize(int i, int16_t* pW, int16_t* pH)
{
    float w, h;
    ViewportGetSize(i, &w, &h);
    *pW = int16_t(w);
    *pH = int16_t(h);
}
