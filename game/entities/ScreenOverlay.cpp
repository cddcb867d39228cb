/*
 * Runs the level overlay's frame step and offers helpers for placing text and sprites on the
 * screen. The overlay object registers itself on construction, while messages, hooks, atlas
 * coordinates and button glyphs live at file level and outlast it. Update refreshes the messages
 * and then calls the installed hooks, through which other layers do their share. Create and
 * Destroy own the level's overlay; Get returns the one registered last.
 */
#include "game/entities/ScreenOverlay.h"

#include <memory>

#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/device/Display.h"
#include "game/data/GameConfig.h"

namespace
{
// Main thread.
CScreenOverlay* s_pOverlay = nullptr;
// Each hook is optional and is tested before its call.
SScreenOverlayHooks s_Hooks;
SWorldMessage s_aWorldMessages[kWorldMessages];
SAtlasSprite s_aAtlas[kAtlasSprites];
// Entry n comes from row 18 + n, so entry 2 is row 20. The entries are 0 until an overlay is first
// constructed.
uint32_t s_anHintButtonGlyphs[CScreenOverlay::kButtonGlyphs] = {};

constexpr int kOverlayFirstButtonGlyphRow = 18; // rows 18-29 of the per-platform text table

constexpr float kReferenceAspect = 1.3333334f;
constexpr float kAtlasTexture = 256.0f;
// 256 / 64 gives four cells to a row of the atlas.
constexpr float kAtlasCell = 64.0f;
} // namespace

SWorldMessage* GetWorldMessage(int32_t n)
{
    return n >= 0 && n < kWorldMessages ? &s_aWorldMessages[n] : nullptr;
}

void SetScreenOverlayHooks(const SScreenOverlayHooks& hooks)
{
    s_Hooks = hooks;
}

CScreenOverlay::CScreenOverlay()
{
    if (s_pOverlay)
        LogPrintf("CScreenOverlay: a second overlay replaces the level's\n");
    s_pOverlay = this;
    // The overlay's texts are placed in a 640 x 480 space without offsets.
    if (CZorvFont* pFont = GetResourceFont(kOverlayFontId))
    {
        pFont->SetReferenceSize(640.0f, 480.0f);
        pFont->SetOffset(0.0f, 0.0f);
        pFont->SetScreenOffset(0.0f, 0.0f);
    }
    // The hint texts' button glyphs for the platform the game runs on.
    for (int32_t n = 0; n < kButtonGlyphs; ++n)
        s_anHintButtonGlyphs[n] = GetPlatformTextId(kOverlayFirstButtonGlyphRow + n);
}

uint32_t CScreenOverlay::GetHintButtonGlyph(int32_t n)
{
    return n >= 0 && n < kButtonGlyphs ? s_anHintButtonGlyphs[n] : kEmptyTextId;
}

CScreenOverlay::~CScreenOverlay()
{
    // An overlay that has been replaced must not unregister its successor, hence the comparison.
    if (s_pOverlay == this)
        s_pOverlay = nullptr;
}

CScreenOverlay* CScreenOverlay::Get()
{
    return s_pOverlay;
}

namespace
{
std::unique_ptr<CScreenOverlay> s_pLevelOverlay; // main thread: the level's, owned from Create to Destroy
} // namespace

CScreenOverlay* CScreenOverlay::Create()
{
    // The old overlay goes first. Otherwise the new one would be constructed while the old is
    // still registered and would log a replacement.
    s_pLevelOverlay.reset();
    s_pLevelOverlay = std::make_unique<CScreenOverlay>();
    return s_pLevelOverlay.get();
}

void CScreenOverlay::Destroy()
{
    s_pLevelOverlay.reset();
}

void CScreenOverlay::Update(float fFrameTime)
{
    // Stored even when the overlay is disabled or the editor is active; only the steps below are
    // skipped then.
    m_fFrameTime = fFrameTime;
    if (!m_bEnabled || (s_Hooks.pfnIsEditorActive && s_Hooks.pfnIsEditorActive()))
        return;
    for (SWorldMessage& message : s_aWorldMessages)
        if (message.nState == 0)
        {
            // Takes this frame's time itself, not a running sum.
            message.fTime = fFrameTime;
            if (s_Hooks.pfnRefreshWorldMessage)
                s_Hooks.pfnRefreshWorldMessage(message, fFrameTime);
        }
    if (s_Hooks.pfnFxLightsStep)
        s_Hooks.pfnFxLightsStep();
    if (s_Hooks.pfnPlayersHudStep)
        s_Hooks.pfnPlayersHudStep();
}

// Puts the lowest-numbered message in state 1 back to state 0, which makes Update refresh it
// again, and returns its index. Repeated calls work through the others in turn until -1 says that
// none is left.
int32_t CScreenOverlay::StopFirstShownMessage()
{
    for (int32_t i = 0; i < kWorldMessages; ++i)
        if (s_aWorldMessages[i].nState == 1)
        {
            s_aWorldMessages[i].nState = 0;
            return i;
        }
    return -1;
}

float AdjustScreenX(float x, float fAspect)
{
    // Scales the distance from x = 640, which stays fixed. At 16:9 the factor is about 1.333, so x
    // = 0 moves to about -213 and x = 1280 to about 1493; at 4:3 nothing moves.
    return fAspect / kReferenceAspect * (x - 640.0f) + 640.0f;
}

float AdjustScreenX(float x)
{
    const CDisplay* pDisplay = GetDisplay();
    // Without a display the reference aspect makes the factor 1, so x keeps its place.
    return AdjustScreenX(x, pDisplay ? pDisplay->m_fAspectRatio : kReferenceAspect);
}

// Must run before GetAtlasSprite gives useful coordinates, since it fills the table that function
// points into.
void BuildAtlasUVs()
{
    for (int32_t n = 0; n < kAtlasSprites; ++n)
    {
        // The row relies on integer division before the conversion: sprite 5 is column 1, row 1.
        const float c = float(n % 4), r = float(n / 4);
        SAtlasSprite& sprite = s_aAtlas[n];
        // The half texel keeps the edges on texel centres, so that filtering does not blend in the
        // neighbouring cell. Sprite 5 gets U from 64.5 / 256 = 0.252 to 127.5 / 256 = 0.498.
        sprite.fU0 = (kAtlasCell * c + 0.5f) / kAtlasTexture;
        sprite.fU1 = sprite.fU0 + (kAtlasCell - 1.0f) / kAtlasTexture;
        // V counts down from 1 as the rows go up: sprite 5 runs from 0.748 to 0.502.
        sprite.fV0 = 1.0f - (kAtlasCell * r + 0.5f) / kAtlasTexture;
        sprite.fV1 = sprite.fV0 - (kAtlasCell - 1.0f) / kAtlasTexture;
    }
}

const SAtlasSprite* GetAtlasSprite(int32_t n)
{
    return n >= 0 && n < kAtlasSprites ? &s_aAtlas[n] : nullptr;
}

// Measures the text, shifts x for the alignment and draws with a temporary colour and line
// spacing. Returns x as the font's drawing call leaves it, or the x passed in when the text is
// null or the font is not found.
float DrawTextAt(float x, float y, uint32_t nColour, const GlyphCode* pText, float fSize, int32_t nAlign,
                 uint32_t nFontId, float fAngle)
{
    // Font id 0 selects the overlay's own font.
    CZorvFont* pFont = pText ? GetResourceFont(nFontId ? nFontId : kOverlayFontId) : nullptr;
    if (!pFont)
        return x;
    // Set ahead of the measuring so that width and drawing use the same size; it stays on the font
    // afterwards.
    pFont->SetSize(fSize);
    float fWidth = 0.0f, fHeight = 0.0f;
    CZorvFont::GetTextSize(pFont, pText, &fWidth, &fHeight, false);
    // The glyph drawing stretches advances by the font's x scale and its coordinate frame.
    fWidth *= pFont->m_fXScale * pFont->m_fScaleX;
    // With a width of 100 and x = 320, centred text starts at 270 and right-aligned text at 220.
    // Other alignment values keep x as the left edge.
    if (nAlign == e_OverlayAlignCentre)
        x -= fWidth * 0.5f;
    else if (nAlign == e_OverlayAlignRight)
        x -= fWidth;
    // The font is a shared resource, so its spacing and colour are saved here and put back after
    // drawing.
    const float fSpacing = pFont->m_fLineSpacing;
    const uint32_t nColourBefore = pFont->m_nColour;
    pFont->m_fLineSpacing = 0.075f;
    pFont->m_nColour = nColour;
    if (fAngle != 0.0f)
        pFont->DrawTextRotated(&x, &y, fAngle, pText, 0, false, true);
    else
        pFont->DrawText(&x, &y, pText, false, 0, 0, false, true, true);
    pFont->m_fLineSpacing = fSpacing;
    pFont->m_nColour = nColourBefore;
    return x;
}

// The buffer must hold at least 128 bytes. Longer text is cut to 127 characters and a terminator,
// yet the result is the full length: 200 for a text of 200 characters. A formatting error gives a
// negative value.
int Sprintf128(char* pBuffer, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const int n = std::vsnprintf(pBuffer, 128, pFormat, args);
    va_end(args);
    return n;
}
