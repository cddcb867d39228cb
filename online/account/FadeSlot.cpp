#include "online/account/FadeSlot.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/frame/draw/SpriteBatch.h"

namespace
{
constexpr uint32_t kPlainTextureId = PackResourceId(0, e_ResourceTexture, 0); // the plain sprite's texture
constexpr int32_t kScreenLayer = 8;      // the frame's 2D list, drawn in submission order
constexpr int32_t kWholeBackBuffer = 1;  // the 2D layout that stretches over the whole back buffer

int s_nQuads = 0;          // main thread
uint32_t s_nLastQuad = 0;  // main thread

// The plain texture of the resource banks when they hold one, else the renderer's white texture.
int32_t PlainTexture()
{
    const SResourceTexture* p = GetResourceTextureRecord(kPlainTextureId);
    return p && p->m_nTextureHandle >= 0 ? p->m_nTextureHandle : GetPlainTextureHandle();
}
} // namespace

void DrawFullScreenColorQuad(uint32_t nArgb, int32_t nAdditive)
{
    ++s_nQuads;
    s_nLastQuad = nArgb;
    // The 2D shader doubles the colour (0x80 a channel leaves a texel as it is): the channels are halved,
    // rounding up, so the screen shows the colour named (white stays white, black stays black).
    uint32_t nColour = nArgb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        nColour |= ((((nArgb >> shift) & 0xFFu) + 1u) >> 1) << shift;
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    static const float kUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    SubmitQuadToDrawLists(kCorners, kUv, nColour, PlainTexture(), nAdditive == 0, kScreenLayer, kWholeBackBuffer);
}

int GetFullScreenQuadCount()
{
    return s_nQuads;
}

uint32_t GetLastFullScreenQuadColour()
{
    return s_nLastQuad;
}

void SScreenFade::Start(float fSeconds, uint8_t nFadeKind, uint32_t nRgb)
{
    fTimeLeft = fSeconds;
    fTotal = fSeconds;
    nKind = nFadeKind;
    nColour = nRgb;
}

void SScreenFade::Reset()
{
    *this = SScreenFade{};
}

void SScreenFade::Update(float fDt)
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
