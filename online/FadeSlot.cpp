#include "online/FadeSlot.h"

namespace
{
int s_nQuads = 0;          // main thread
uint32_t s_nLastQuad = 0;  // main thread
} // namespace

void DrawFullScreenColorQuad(uint32_t nArgb, int32_t)
{
    ++s_nQuads;
    s_nLastQuad = nArgb;
}

int GetFullScreenQuadCount()
{
    return s_nQuads;
}

uint32_t GetLastFullScreenQuadColour()
{
    return s_nLastQuad;
}

void SFadeSlot::Start(float fSeconds, uint8_t nFadeKind, uint32_t nRgb)
{
    fTimeLeft = fSeconds;
    fTotal = fSeconds;
    nKind = nFadeKind;
    nColour = nRgb;
}

void SFadeSlot::Reset()
{
    *this = SFadeSlot{};
}

void SFadeSlot::Tick(float fDt)
{
    if ((!(fTimeLeft > 0.0f) && nKind == e_ScreenFadeFrom) || !(fTimeLeft > -0.2f))
        return;
    fTimeLeft -= fDt;
    // A fade to a colour holds it for 0.2 s past its end, and not a frame longer.
    if (nKind == e_ScreenFadeTo && !(fTimeLeft > -0.2f))
        return;
    float f = fTotal > 0.0f ? fTimeLeft / fTotal : 0.0f;
    if (!(f > 0.0f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    f *= 254.0f;
    const int alpha = nKind == e_ScreenFadeFrom ? static_cast<int>(f) : 254 - static_cast<int>(f);
    DrawFullScreenColorQuad((static_cast<uint32_t>(alpha) << 24) | (nColour & 0xFFFFFF), 0);
}
