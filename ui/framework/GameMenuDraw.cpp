// The menus' shared drawing: panels, titles, prompts and menu buttons in the design space.
#include "ui/framework/GameMenu.h"

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/DrawInterface.h"

#include <algorithm>

namespace
{
constexpr float kMenuTitleGap = 20.0f;        // between a title's rectangle and its text
constexpr float kMenuTitleOutline = 0.1f;
constexpr float kMenuPromptLift = 14.0f;      // the prompt bar's bottom above y
constexpr float kMenuPromptBarHeight = 64.0f; // the bar's height until the sprite table gives it
constexpr float kMenuPromptTextX = 20.0f;
constexpr float kMenuButtonHighlightGrowth = 5.0f;
constexpr float kMenuPanelInnerInset = 10.0f;
constexpr int32_t kMenuHintRightAligned = 2;

// Clamps before the cast because converting a negative or oversized float to an unsigned integer
// is undefined. The fraction is dropped: a fade of 0.5 gives 127.5, which is stored as 127.
uint32_t MenuAlphaByte(float fValue)
{
    return static_cast<uint32_t>(std::clamp(fValue, 0.0f, 255.0f));
}
} // namespace

// Replaces the alpha byte and does not scale it, so the colour's own alpha is lost. A caller that
// wants to keep it has to multiply it into fAlpha first, as DrawMenuButton does for its caption.
uint32_t CGameMenu::ApplyFade(uint32_t nColour, float fAlpha)
{
    return (nColour & 0xFFFFFFu) | (MenuAlphaByte(fAlpha * 255.0f) << 24);
}

// The blank texture is filled with nColour, its alpha scaled by fAlpha, and nBrightness is not
// read. With another texture nColour is not read, and nBrightness times fAlpha becomes the alpha
// byte.
void CGameMenu::DrawSprite(float x, float y, uint32_t nTexture, float fWidth, float fHeight, int32_t /*nFrame*/,
                           float /*fFrameInset*/, float fAlpha, uint32_t nBrightness, bool /*bHighlight*/,
                           uint32_t nColour)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (nTexture == kBlankTexture)
    {
        static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const uint32_t nAlpha = MenuAlphaByte(float(nColour >> 24) * fAlpha);
        draw.DrawQuad(x, y, fWidth, fHeight, kWhole, kBlankTexture, (nColour & 0xFFFFFFu) | (nAlpha << 24));
        return;
    }
    // The texture's part under the rectangle; a texture not loaded is taken as of design size.
    float fTexWidth = kDesignWidth, fTexHeight = kDesignHeight;
    if (const SResourceTexture* pTexture = GetResourceTextureRecord(nTexture);
        pTexture && pTexture->m_nWidth > 0 && pTexture->m_nHeight > 0)
    {
        fTexWidth = float(pTexture->m_nWidth);
        fTexHeight = float(pTexture->m_nHeight);
    }
    // The texture lies fixed behind the design space and the rectangle is a window onto it. On a
    // texture 1920 wide, x = 480 with a width of 960 shows the part from 0.25 to 0.75; moving the
    // rectangle shows another part.
    const float aUv[4] = {x / fTexWidth, y / fTexHeight, (x + fWidth) / fTexWidth, (y + fHeight) / fTexHeight};
    draw.DrawQuad(x, y, fWidth, fHeight, aUv, nTexture, kUntinted | (MenuAlphaByte(float(nBrightness) * fAlpha) << 24));
}

void CGameMenu::DrawTitle(float x, float y, float fWidth, float fHeight, int32_t nTextId, int32_t nAlign)
{
    const GlyphCode* pText = CTextTable::GetText(nTextId);
    if (!pText)
        return;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kTitleFont, kTitleSize, &w, &h);
    // Right alignment is the fallback for a value other than 0 or 1. With x = 100, a width of 400
    // and a text 120 wide, the text starts at 380 on the right, 100 on the left (1) and 240
    // centred (0).
    float fLeft = x + fWidth - w;
    if (nAlign == 1)
        fLeft = x;
    else if (nAlign == 0)
        fLeft = x + (fWidth - w) * 0.5f;
    const uint32_t nColour = ApplyFade(kTitleColour, 1.0f);
    // The outline colour keeps just the alpha byte, which makes it black and as opaque as the
    // text.
    GetDrawInterface().DrawText(fLeft, y + fHeight + kMenuTitleGap, pText, kTitleFont, kTitleSize, nColour,
                                kMenuTitleOutline, nColour & 0xFF000000u);
}

void CGameMenu::DrawButtonPrompt(float x, float y, int32_t nTextId, bool /*bWithBar*/, int32_t /*nIcon*/)
{
    const GlyphCode* pText = CTextTable::GetText(nTextId);
    if (!pText)
        return;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kPromptFont, kPromptSize, &w, &h);
    // The prompt sits above y. For y = 500 the bar spans 422 to 486, and a text 30 high starts at
    // 439, in the middle of the bar.
    const float fBarTop = y - kMenuPromptBarHeight - kMenuPromptLift;
    GetDrawInterface().DrawText(x + kMenuPromptTextX, fBarTop + (kMenuPromptBarHeight - h) * 0.5f, pText,
                                kPromptFont, kPromptSize, ApplyFade(kPromptColour, 1.0f), 0.0f, 0xFF000000u);
}

float CGameMenu::MenuButtonCaptionSize(uint32_t nFont)
{
    return nFont == kButtonMenuFont ? 35.0f : 30.0f;
}

void CGameMenu::DrawMenuButton(float x, float y, float fWidth, float fHeight, const GlyphCode* pCaption,
                               uint32_t nFont, bool bHighlighted, float fAlpha)
{
    // Highlighting swaps the colours: the panel takes the normal caption colour, so the caption
    // needs its own highlight colour to stay readable.
    const uint32_t nPanel = bHighlighted ? kButtonCaptionColour : kButtonBackColour;
    DrawSprite(x, y, kBlankTexture, fWidth, fHeight, -1, 0.0f, fAlpha, nPanel >> 24, false, nPanel);
    if (!pCaption)
        return;
    const float fSize = MenuButtonCaptionSize(nFont) + (bHighlighted ? kMenuButtonHighlightGrowth : 0.0f);
    const uint32_t nColour = bHighlighted ? kButtonHighlightCaptionColour : kButtonCaptionColour;
    GetDrawInterface().DrawTextCentred(x + fWidth * 0.5f, y + fHeight * 0.5f, pCaption, nFont, fSize,
                                       ApplyFade(nColour, fAlpha * float(nColour >> 24) / 255.0f), 0.0f, 0xFF000000u);
}

void CGameMenu::DrawTitledPanel(float x, float y, float fWidth, float fHeight, float fInnerHeight, int32_t nTitleTextId,
                                bool bPadHint)
{
    DrawSprite(x, y, kPanelOuterTexture, fWidth, fHeight, -1, 0.0f, 1.0f, 255, false, 0xFF000000u);
    // Drawn after the outer panel so that it lies on top of it. A panel 600 wide gets an inner one
    // of 580. The inner height is used as passed, so the caller has to leave room for the inset.
    DrawSprite(x + kMenuPanelInnerInset, y + kMenuPanelInnerInset, kPanelInnerTexture,
               fWidth - 2.0f * kMenuPanelInnerInset, fInnerHeight, -1, 0.0f, 1.0f, 255, false, 0xFF000000u);
    // The title goes through the prompt drawing and so appears above the panel's top edge, while
    // the pad hint below goes under its bottom edge.
    DrawButtonPrompt(x, y, nTitleTextId, false, -1);
    if (bPadHint)
        DrawTitle(x, y, fWidth, fHeight, kTextPadHint, kMenuHintRightAligned);
}
