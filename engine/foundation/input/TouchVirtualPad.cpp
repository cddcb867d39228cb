// The virtual pad on touch surface 0: sticks and buttons from tap movements inside screen rectangles.
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Touch.h"

#include <algorithm>

namespace
{
// Set by the first pad constructed and cleared by that pad's destructor; Update does nothing on an
// instance that is not the one held here.
CVirtualPaddleOnSurface* s_pVirtualPad = nullptr; // main thread

bool Inside(float x, float y, float x0, float y0, float x1, float y1)
{
    // The edges themselves count as outside, so a rectangle of zero width or height never matches.
    return x > x0 && x < x1 && y > y0 && y < y1;
}
} // namespace

CVirtualPaddleOnSurface::CVirtualPaddleOnSurface()
{
    if (s_pVirtualPad)
    {
        // The extra object stays unregistered: GetInstance goes on returning the first pad.
        MessageBoxPrintf("CVirtualPaddleOnSurface :: CVirtualPaddleOnSurface() - Too many instance");
        return;
    }
    m_eType = e_Type_VirtualPadOnSurface;
    m_nInstance = 0;
    s_pVirtualPad = this;
}

CVirtualPaddleOnSurface::~CVirtualPaddleOnSurface()
{
    if (s_pVirtualPad == this)
        s_pVirtualPad = nullptr;
}

CVirtualPaddleOnSurface* CVirtualPaddleOnSurface::GetInstance()
{
    return s_pVirtualPad;
}

void CVirtualPaddleOnSurface::DestroyAllVirtualPads()
{
    // The destructor resets s_pVirtualPad, so calling this again deletes null, which does nothing.
    delete s_pVirtualPad;
}

void CVirtualPaddleOnSurface::Update(float)
{
    if (s_pVirtualPad != this)
        return;
    CSurface* pSurface = CSurface::GetCount() > 0 ? CSurface::GetCurrent(0) : nullptr;
    const SMovementTable* pTaps = pSurface ? pSurface->GetMovementTable(e_Movement_Taps) : nullptr;
    // With no surface or table the count is 0, which keeps tapState from dereferencing a null
    // pTaps and releases whatever active sticks and buttons were held.
    const int nTaps = pTaps ? pTaps->m_nMovementNumber : 0;
    auto tapX = [&](int r) { return CSurface::GetXAccordingToTouchAndMovement(0, e_Movement_Taps, r, 0); };
    auto tapY = [&](int r) { return CSurface::GetYAccordingToTouchAndMovement(0, e_Movement_Taps, r, 0); };
    auto tapState = [&](int r) { return pTaps->m_aMovements[r].m_eState; };
    const float fMax = GetMaxPressure();

    for (int i = 0; i < kSticks; ++i)
    {
        SStick& s = m_aSticks[i];
        // Outputs hold the buttons, one slot kept at zero, then four values per stick, so stick 1
        // starts at kButtons + 5.
        float* out = &m_afOutputs[kButtons + 1 + 4 * i];
        std::fill(out, out + 4, 0.0f);
        if (!s.m_bActive)
            continue;
        if (!s.m_bTracking)
        {
            for (int r = 0; r < nTaps; ++r)
            {
                if (tapState(r) != e_MovementStarted)
                    continue;
                const float x = tapX(r), y = tapY(r);
                if (!Inside(x, y, s.m_fX0, s.m_fY0, s.m_fX1, s.m_fY1))
                    continue;
                // The loop runs on, so of several taps starting inside, the last is kept. Its
                // position becomes the origin, and the stick reads zero in this Update.
                s.m_bTracking = 1;
                s.m_nMovement = r;
                s.m_fOriginX = s.m_fX = x;
                s.m_fOriginY = s.m_fY = y;
            }
            s.m_fValueX = s.m_fValueY = 0.0f;
        }
        else if (s.m_nMovement >= 0 && s.m_nMovement < nTaps && tapState(s.m_nMovement) == e_MovementInProgress)
        {
            // The rectangle is not tested again, so the finger may leave it and still steer. With
            // origin 100 and half range 50, x = 125 gives 0.5 and x = 200 is clamped to 1. Y is
            // subtracted the other way round, making a smaller y count as up.
            s.m_fX = tapX(s.m_nMovement);
            s.m_fY = tapY(s.m_nMovement);
            s.m_fValueX = std::clamp((s.m_fX - s.m_fOriginX) / s.m_fHalfRangeX, -1.0f, 1.0f);
            s.m_fValueY = std::clamp((s.m_fOriginY - s.m_fY) / s.m_fHalfRangeY, -1.0f, 1.0f);
        }
        else
        {
            s.m_bTracking = 0;
            s.m_nMovement = -1;
            s.m_fValueX = s.m_fValueY = 0.0f;
        }
        const float vx = s.m_fValueX * fMax;
        const float vy = s.m_fValueY * fMax;
        // Each signed axis is split into two non-negative pressures: vx = -0.5 gives left 0.5 and
        // right 0.
        out[0] = vx < 0 ? -vx : 0.0f; // left
        out[1] = vx > 0 ? vx : 0.0f;  // right
        out[2] = vy > 0 ? vy : 0.0f;  // up
        out[3] = vy < 0 ? -vy : 0.0f; // down
    }

    for (int i = 0; i < kButtons; ++i)
    {
        SButton& b = m_aButtons[i];
        if (!b.m_bActive)
        {
            m_afOutputs[i] = 0.0f;
            continue;
        }
        if (b.m_bPressed)
        {
            // Unlike a stick, a button is let go as soon as its tap leaves the rectangle. The
            // index is checked first because the table may have shrunk since the press.
            const bool bHeld = b.m_nMovement >= 0 && b.m_nMovement < nTaps &&
                               tapState(b.m_nMovement) == e_MovementInProgress &&
                               Inside(tapX(b.m_nMovement), tapY(b.m_nMovement), b.m_fX0, b.m_fY0, b.m_fX1, b.m_fY1);
            if (!bHeld)
            {
                b.m_bPressed = 0;
                b.m_nMovement = -1;
            }
        }
        else
        {
            for (int r = 0; r < nTaps; ++r)
            {
                // Only a tap that starts inside presses the button; one sliding in from outside
                // does not.
                if (tapState(r) == e_MovementStarted && Inside(tapX(r), tapY(r), b.m_fX0, b.m_fY0, b.m_fX1, b.m_fY1))
                {
                    b.m_bPressed = 1;
                    b.m_nMovement = r;
                }
            }
        }
        m_afOutputs[i] = b.m_bPressed ? fMax : 0.0f;
    }
    m_afOutputs[kButtons] = 0.0f;
}

float CVirtualPaddleOnSurface::GetPressure(int n)
{
    return n >= 0 && n < kOutputs ? m_afOutputs[n] : 0.0f;
}
