/*
 * Turns the menus' drawing calls, given in design units, into batched text and textured quads.
 * Text calls look up a loaded font by its id, set its size, measure the text where the alignment
 * needs it, and hand it to the font's batch. Quads are converted to fractions of the whole display
 * and submitted to the 2D screen layer. The font objects are shared between callers, so size and
 * colour are set for each call.
 */
#include "ui/framework/DrawInterface.h"

#include <atomic>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/frame/SpriteBatch.h"
#include "game/entities/presentation/GameDrawLayers.h"

namespace
{
// The id of the last font found missing, so that a missing font is logged once and not every frame.
std::atomic<uint32_t> s_nMissingFontLogged{0};

CEIHM_DrawInterface* s_pInstalled = nullptr; // set at start-up, before the threads that draw

constexpr int32_t kDrawInterfaceWholeDisplay = 1;   // the quad's corners are fractions of the whole display

// The display's height in design units (the design width across the display).
float DrawInterfaceDisplayHeight()
{
    // The width is fixed and the height follows the display's shape: a 4:3 display gives three
    // quarters of the design width. Without a target, or with a zero size, the design height is
    // used, which also avoids a division by zero.
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float w = pTarget ? float(pTarget->GetDisplayWidth()) : 0.0f;
    const float h = pTarget ? float(pTarget->GetDisplayHeight()) : 0.0f;
    return w > 0.0f && h > 0.0f ? CEIHM_DrawInterface::kDesignWidth * h / w : CEIHM_DrawInterface::kDesignHeight;
}
} // namespace

SEIHM_TextParams SEIHM_TextParams::FromFlags(const int32_t* pFlags4)
{
    SEIHM_TextParams p;
    // The array must hold four values, in the order read here; null keeps the default parameters.
    if (pFlags4)
    {
        p.m_fShaderValue = float(pFlags4[0]);
        p.m_nLayoutMode = pFlags4[1];
        p.m_bNested = pFlags4[2] != 0;
        p.m_nLayer = pFlags4[3];
    }
    return p;
}

CEIHM_DrawInterface::CEIHM_DrawInterface()
{
    // This goes to the font code and is not kept in the object, so constructing any interface sets
    // it for all text.
    SetFontReferenceSize2D(kDesignWidth, kDesignHeight);
}

CZorvFont* CEIHM_DrawInterface::PrepareFont(uint32_t nFontId, float fSize)
{
    CZorvFont* pFont = GetResourceFont(nFontId);
    if (!pFont)
    {
        // The exchange stores the id and returns the former one in a single step, so threads that
        // miss the same font together log it once. Only the last id is remembered: missing A, A, B
        // logs A once and then B.
        if (s_nMissingFontLogged.exchange(nFontId) != nFontId)
            LogPrintf("CEIHM_DrawInterface: font 0x%x not loaded, its texts are not drawn\n", nFontId);
        return nullptr;
    }
    // The size stays on the shared font afterwards, which is why measuring and drawing each come
    // through here first.
    pFont->SetSize(fSize);
    return pFont;
}

// Both outputs are set to 0 before anything else, so they must not be null, and a false result
// leaves them at 0.
bool CEIHM_DrawInterface::MeasureText(const GlyphCode* pText, uint32_t nFontId, float fSize, float* pWidth,
                                      float* pHeight)
{
    *pWidth = *pHeight = 0.0f;
    CZorvFont* pFont = pText ? PrepareFont(nFontId, fSize) : nullptr;
    if (!pFont)
        return false;
    // The raw size must be scaled as the drawing scales it, or centred and right-aligned text
    // would be off. A raw width of 100 with an x scale of 1.5 and a frame scale of 2 measures 300;
    // the height takes the frame scale alone.
    CZorvFont::GetTextSize(pFont, pText, pWidth, pHeight, false);
    // The glyph drawing stretches advances by the font's x scale and its coordinate frame.
    *pWidth *= pFont->m_fXScale * pFont->m_fScaleX;
    *pHeight *= pFont->m_fScaleY;
    return true;
}

void CEIHM_DrawInterface::DrawText(float x, float y, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                   uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                   const SEIHM_TextParams& params)
{
    CZorvFont* pFont = pText ? PrepareFont(nFontId, fSize) : nullptr;
    if (!pFont)
        return;
    // The colour belongs to the shared font, so the former one is put back for whoever uses the
    // font next.
    const uint32_t nPrevious = pFont->m_nColour;
    pFont->m_nColour = nColour;
    pFont->DrawTextBatched(x, y, pText, fOutlineWidth, nOutlineColour, params.m_fShaderValue, params.m_nLayoutMode,
                           params.m_bNested, params.m_nLayer);
    pFont->m_nColour = nPrevious;
}

void CEIHM_DrawInterface::DrawTextCentred(float x, float y, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                          uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                          const SEIHM_TextParams& params)
{
    float w = 0.0f, h = 0.0f;
    if (!MeasureText(pText, nFontId, fSize, &w, &h))
        return;
    // The point given is the middle of the text in both directions: a text of 200 by 40 at (960,
    // 540) is drawn from (860, 520).
    DrawText(x - w * 0.5f, y - h * 0.5f, pText, nFontId, fSize, nColour, fOutlineWidth, nOutlineColour, params);
}

void CEIHM_DrawInterface::DrawTextAligned(float x, float y, int32_t nAlign, const GlyphCode* pText, uint32_t nFontId,
                                          float fSize, uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                          const SEIHM_TextParams& params)
{
    // Other alignments start at x and need no measuring. With x = 500 and a width of 120, centred
    // text starts at 440 and right-aligned text at 380. y is not changed.
    if (nAlign == e_TextAlignCentre || nAlign == e_TextAlignRight)
    {
        float w = 0.0f, h = 0.0f;
        if (!MeasureText(pText, nFontId, fSize, &w, &h))
            return;
        x -= nAlign == e_TextAlignCentre ? w * 0.5f : w;
    }
    DrawText(x, y, pText, nFontId, fSize, nColour, fOutlineWidth, nOutlineColour, params);
}

void CEIHM_DrawInterface::DrawString(float x, float y, int32_t nAlign, const char* pText, uint32_t nFontId,
                                     float fSize, uint32_t nColour)
{
    if (!pText)
        return;
    // The extra place is for the terminator, and the full size is passed along to bound the
    // conversion.
    GlyphCode aGlyphs[kMaxStringLength + 1];
    CZorvFont::ToGlyphs(pText, aGlyphs, kMaxStringLength + 1);
    DrawTextAligned(x, y, nAlign, aGlyphs, nFontId, fSize, nColour);
}

void CEIHM_DrawInterface::DrawQuad(float x, float y, float fWidth, float fHeight, const float (&aUv)[4],
                                   uint32_t nTexture, uint32_t nColour)
{
    const float s = DrawInterfaceDisplayHeight();
    // Centres the design area vertically: if the display is 200 units taller than the design, y =
    // 0 lands 100 units down. On a wider display this is negative, and the design's top and bottom
    // edges fall outside the display.
    const float a = (s - kDesignHeight) * 0.5f;
    const float l = x / kDesignWidth, r = (x + fWidth) / kDesignWidth;
    const float t = (y + a) / s, b = (y + fHeight + a) / s;
    // The corners run top left, top right, bottom left, bottom right, and the texels below must
    // keep that order; aUv holds left, top, right, bottom.
    const float aCorners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
    const float aTexels[4][2] = {{aUv[0], aUv[1]}, {aUv[2], aUv[1]}, {aUv[0], aUv[3]}, {aUv[2], aUv[3]}};
    SubmitQuadToDrawLists(aCorners, aTexels, nColour, ResourceTextureHandle(nTexture), true, e_GameLayer_Screen2D,
                          kDrawInterfaceWholeDisplay);
}

CEIHM_DrawInterface& GetDrawInterface()
{
    // The fallback is built on the first call even when another interface is installed.
    static CEIHM_DrawInterface s_Own;
    return s_pInstalled ? *s_pInstalled : s_Own;
}

void SetDrawInterface(CEIHM_DrawInterface* pInterface)
{
    // The pointer is not owned, so the interface must live as long as it is installed; null brings
    // back the fallback.
    s_pInstalled = pInterface;
}
