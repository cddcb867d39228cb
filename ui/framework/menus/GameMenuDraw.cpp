// The menus' shared drawing: panels, titles, prompts and menu buttons in the design space.
#include "ui/framework/menus/GameMenu.h"

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>

namespace
{
// Static helpers that turn a design-space rectangle into quads, sprites and text on the
// process-wide drawing interface, keeping no state of their own. The larger pieces are built from
// the smaller ones: a menu button is a blank panel with its frame plus a fitted caption, and a
// titled panel is two textured panels, a prompt and perhaps a hint. Drawing order is layering, so
// each function issues its background before what lies on it. Colours carry alpha in the top byte,
// and the fades computed here go through one clamping conversion.
constexpr float kMenuTitleGap = 20.0f;        // between a title's rectangle and its text
constexpr float kMenuTitleOutline = 0.1f;
constexpr float kMenuPromptLift = 14.0f;      // the prompt bar's bottom above y
constexpr float kMenuPromptBarHeight = 64.0f; // the bar's height while its sprite is not loaded
constexpr float kMenuPromptIconX = 60.0f;
constexpr float kMenuPromptIconLimit = 64.0f;
constexpr uint32_t kMenuUntintedWhite = 0xFFFFFFu;
constexpr uint32_t kMenuIconTint = 0x7F7F7Fu;
constexpr float kMenuPromptTextX = 20.0f;
constexpr float kMenuButtonHighlightGrowth = 5.0f;
constexpr float kMenuPanelInnerInset = 10.0f;
constexpr int32_t kMenuHintRightAligned = 2;

// Clamps before the cast, because a negative or too large float would not convert to a usable
// byte. The fraction is dropped: half opacity gives 127.5 and so 127.
uint32_t MenuAlphaByte(float fValue)
{
    return static_cast<uint32_t>(std::clamp(fValue, 0.0f, 255.0f));
}
} // namespace

uint32_t CGameMenu::ApplyFade(uint32_t nColour, float fAlpha)
{
    // The colour's own alpha is discarded, not multiplied, so constants written without one, such
    // as kTitleColour, become visible here. A caller that wants to keep the colour's alpha must
    // fold it into fAlpha first.
    return (nColour & 0xFFFFFFu) | (MenuAlphaByte(fAlpha * 255.0f) << 24);
}

float CGameMenu::GetLetterboxHeight()
{
    const float H = kDesignHeight;
    // Two parts add up: what the display shows beyond 1080 units, and what the scaled interface
    // leaves free inside them. A display 1200 units high at scale 1 gives 60 + 0; one of 1080 at
    // scale 0.9 gives 0 + 54.
    const float fExtra = (CEIHM_DrawInterface::GetDisplayDesignHeight() - H) * 0.5f;
    const float fMargin = (H - H * CEIHM_DrawInterface::GetGuiScale()) * 0.5f;
    return fMargin + fExtra;
}

void CGameMenu::DrawLetterbox()
{
    const float fHeight = GetLetterboxHeight();
    if (fHeight <= 0.0f)
        return;
    // The extra part lies outside the 0..1080 range and the margin inside it, so the bands start
    // at different offsets. With an extra of 60 and a margin of 54, the top band covers -60..54
    // and the bottom one 1026..1140.
    const float fExtra = (CEIHM_DrawInterface::GetDisplayDesignHeight() - kDesignHeight) * 0.5f;
    const float fMargin = fHeight - fExtra;
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawQuadAligned(0.0f, -fExtra, kDesignWidth, fHeight, kWhole, kBlankTexture, 0xFF000000u, 0, 1.0f);
    draw.DrawQuadAligned(0.0f, kDesignHeight - fMargin, kDesignWidth, fHeight, kWhole, kBlankTexture, 0xFF000000u, 0,
                         1.0f);
}

// The pieces run clockwise from the top left corner: even indices are corners at their own size,
// odd ones are edges stretched between them. The sprites are measured first because the top and
// left pieces are placed back from the rectangle by their own size.
void CGameMenu::DrawFrame(float x, float y, int32_t nFirst, float fWidth, float fHeight, float fInset, float fAlpha)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = 0x808080u | (MenuAlphaByte(fAlpha * 255.0f) << 24);
    float pw[8] = {}, ph[8] = {};
    for (int32_t i = 0; i < 8; ++i)
        CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(nFirst + i), &pw[i], &ph[i]);
    auto piece = [&](int32_t i, float px, float py, float fStretchW, float fStretchH) {
        // A stretch of 0 means the piece's natural size. The size test also avoids dividing by
        // zero for a sprite that measures nothing. An edge 29 wide on a rectangle 300 wide with
        // inset 5 is scaled by 290 / 29 = 10.
        const float sx = fStretchW > 0.0f && pw[i] > 0.0f ? fStretchW / pw[i] : 1.0f;
        const float sy = fStretchH > 0.0f && ph[i] > 0.0f ? fStretchH / ph[i] : 1.0f;
        draw.DrawSpriteAt(px, py, GetMenuSprite(nFirst + i), sx, sy, nColour);
    };
    piece(0, x - pw[0] + fInset, y - ph[0] + fInset, 0.0f, 0.0f);
    // Both insets come off the edge's length, so it begins and ends where the corners, moved
    // inwards by the same inset, meet it.
    piece(1, x + fInset, y - ph[1], fWidth - 2.0f * fInset, 0.0f);
    piece(2, x + fWidth - fInset, y - ph[2] + fInset, 0.0f, 0.0f);
    piece(3, x + fWidth, y + fInset, 0.0f, fHeight - 2.0f * fInset);
    piece(4, x + fWidth - fInset, y + fHeight - fInset, 0.0f, 0.0f);
    piece(5, x + fInset, y + fHeight, fWidth - 2.0f * fInset, 0.0f);
    piece(6, x - pw[6] + fInset, y + fHeight - fInset, 0.0f, 0.0f);
    piece(7, x - pw[7], y + fInset, 0.0f, fHeight - 2.0f * fInset);
}

void CGameMenu::DrawSpriteEx(float x, float y, const SSpriteRecord& sprite, float fWidth, float fHeight,
                             int32_t nFrame, float fFrameInset, float fAlpha, uint32_t nBrightness, uint32_t nColour)
{
    if (nFrame >= 0)
        DrawFrame(x, y, nFrame, fWidth, fHeight, fFrameInset, fAlpha);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (uint32_t(sprite.m_nResourceId) == kBlankTexture)
    {
        const uint32_t nAlpha = MenuAlphaByte(float(nColour >> 24) * fAlpha);
        // Width and height are passed as scale factors, which fills the rectangle on the basis
        // that the blank entry is one unit in size. Here the alpha comes from nColour; the branch
        // below takes it from nBrightness instead.
        draw.DrawSpriteAt(x, y, GetMenuSprite(MenuSprites::kBlank), fWidth, fHeight, (nColour & 0xFFFFFFu) | (nAlpha << 24));
        return;
    }
    draw.DrawSpriteAt(x, y, sprite, 1.0f, 1.0f, kUntinted | (MenuAlphaByte(float(nBrightness) * fAlpha) << 24));
}

void CGameMenu::DrawSprite(float x, float y, uint32_t nTexture, float fWidth, float fHeight, int32_t nFrame,
                           float fFrameInset, float fAlpha, uint32_t nBrightness, bool /*bHighlight*/,
                           uint32_t nColour)
{
    // The frame goes first so that the panel covers whatever part of the corners reaches inside
    // the rectangle. A negative nFrame means no frame.
    if (nFrame >= 0)
        DrawFrame(x, y, nFrame, fWidth, fHeight, fFrameInset, fAlpha);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (nTexture == kBlankTexture)
    {
        static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // The colour's own alpha is scaled rather than replaced: 0xE5 (229) at fAlpha 0.5 gives
        // 114.
        const uint32_t nAlpha = MenuAlphaByte(float(nColour >> 24) * fAlpha);
        draw.DrawQuad(x, y, fWidth, fHeight, kWhole, kBlankTexture, (nColour & 0xFFFFFFu) | (nAlpha << 24));
        return;
    }
    // The texture's part under the rectangle; a texture not loaded is taken as of design size.
    float fTexWidth = kDesignWidth, fTexHeight = kDesignHeight;
    // Sizes of zero are refused as well as a null record, since both values become divisors below.
    if (const SResourceTexture* pTexture = GetResourceTextureRecord(nTexture);
        pTexture && pTexture->m_nWidth > 0 && pTexture->m_nHeight > 0)
    {
        fTexWidth = float(pTexture->m_nWidth);
        fTexHeight = float(pTexture->m_nHeight);
    }
    // The rectangle's position selects the texels, so moving a panel also moves the part of the
    // texture it shows. At x 480 and width 960 on a texture 1920 wide, u runs from 0.25 to 0.75.
    const float aUv[4] = {x / fTexWidth, y / fTexHeight, (x + fWidth) / fTexWidth, (y + fHeight) / fTexHeight};
    draw.DrawQuad(x, y, fWidth, fHeight, aUv, nTexture, kUntinted | (MenuAlphaByte(float(nBrightness) * fAlpha) << 24));
}

void CGameMenu::DrawTitle(float x, float y, float fWidth, float fHeight, int32_t nTextId, int32_t nAlign)
{
    const GlyphCode* pText = CTextTable::GetText(nTextId);
    if (!pText)
        return;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kTitleSize, &w, &h);
    // Right alignment is the default that the two tests override. For x 100, width 500 and a text
    // 120 wide, the left edge is 480 by default, 100 for nAlign 1 and 290 for 0.
    float fLeft = x + fWidth - w;
    if (nAlign == 1)
        fLeft = x;
    else if (nAlign == 0)
        fLeft = x + (fWidth - w) * 0.5f;
    const uint32_t nColour = ApplyFade(kTitleColour, 1.0f);
    GetDrawInterface().DrawText(fLeft, y + fHeight + kMenuTitleGap, pText, kDefaultFontId, kTitleSize, nColour,
                                kMenuTitleOutline, nColour & 0xFF000000u);
}

// Everything is placed from the bar's top edge u, so the bar must be measured before anything is
// drawn. A missing text leaves w at 0 and still draws the bar and the icon.
void CGameMenu::DrawButtonPrompt(float x, float y, int32_t nTextId, bool bWithBar, int32_t nIcon)
{
    const GlyphCode* pText = CTextTable::GetText(nTextId);
    float w = 0.0f, h = 0.0f;
    if (pText)
        CEIHM_DrawInterface::MeasureText(pText, kLargeFontId, kPromptSize, &w, &h);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    float fBarWidth = 0.0f, fBarHeight = 0.0f;
    if (!CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(MenuSprites::kPromptBar), &fBarWidth, &fBarHeight))
        fBarHeight = kMenuPromptBarHeight;
    // y is the line the prompt stands above: with y 200 and a bar 64 high, u is 122 and the bar
    // ends at 186, 14 above y.
    const float u = y - fBarHeight - kMenuPromptLift;
    const uint32_t nWhite = ApplyFade(kMenuUntintedWhite, 1.0f);
    float fIconW = 0.0f, fIconH = 0.0f;
    // Indices below kCount are looked up as table entries, others as packed ids. A negative nIcon
    // also reaches this call, but its record is then neither measured nor drawn.
    const SSpriteRecord icon = CEIHM_DrawInterface::MenuSpriteRecord(nIcon, nIcon < MenuSprites::kCount);
    if (nIcon >= 0)
        CEIHM_DrawInterface::GetSpriteSize(icon, &fIconW, &fIconH);
    if (bWithBar)
    {
        float lw = 0.0f, lh = 0.0f, mw = 0.0f, mh = 0.0f;
        CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(MenuSprites::kPromptBarLeft), &lw, &lh);
        CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(MenuSprites::kPromptBarMiddle), &mw, &mh);
        // The middle piece grows with the text and the icon, and the right end is placed after it.
        // A text 200 wide and an icon 40 wide give 220, so a middle sprite 22 wide is scaled by
        // 10.
        const float fMiddle = w * 0.9f + fIconW;
        draw.DrawSpriteAt(x, u, GetMenuSprite(MenuSprites::kPromptBarLeft), 1.0f, 1.0f, nWhite);
        draw.DrawSpriteAt(x + lw, u, GetMenuSprite(MenuSprites::kPromptBarMiddle), mw > 0.0f ? fMiddle / mw : 1.0f,
                          1.0f, nWhite);
        draw.DrawSpriteAt(x + lw + fMiddle, u, GetMenuSprite(MenuSprites::kPromptBarRight), 1.0f, 1.0f, nWhite);
    }
    else
    {
        draw.DrawSpriteAt(x, u, GetMenuSprite(MenuSprites::kPromptBar), 1.0f, 1.0f, nWhite);
    }
    float fTextX = x + kMenuPromptTextX;
    if (nIcon >= 0 && fIconW > 0.0f)
    {
        // An icon wider than the bar is high is reduced to a width of 64, keeping its proportions:
        // 128 wide gives a scale of 0.5. Smaller icons are not enlarged.
        const float fScale = fIconW > fBarHeight ? kMenuPromptIconLimit / fIconW : 1.0f;
        draw.DrawSpriteCentred(x + kMenuPromptIconX, u + fBarHeight * 0.5f, icon, fScale, fScale,
                               ApplyFade(kMenuIconTint, 1.0f));
        // The icon is centred on its x, so half its width is added before the gap: an icon 40 wide
        // puts the text at x + 100.
        fTextX = x + kMenuPromptIconX + fIconW * 0.5f + kMenuPromptTextX;
    }
    if (!pText)
        return;
    draw.DrawText(fTextX, u + (fBarHeight - h) * 0.5f, pText, kLargeFontId, kPromptSize, ApplyFade(kPromptColour, 1.0f),
                  0.0f, 0xFF000000u);
}

float CGameMenu::MenuButtonCaptionSize(uint32_t nFont)
{
    return nFont == kLargeFontId ? 35.0f : 30.0f;
}

float CGameMenu::FitTextSize(const GlyphCode* pText, uint32_t nFont, float fSize, float fWidth)
{
    float w = 0.0f, h = 0.0f;
    if (fWidth <= 0.0f || !CEIHM_DrawInterface::MeasureText(pText, nFont, fSize, &w, &h) || w <= fWidth)
        return fSize;
    // Relies on text width growing in proportion to size: a caption of size 35 measuring 500 for a
    // limit of 400 comes down to 28.
    return fSize * fWidth / w;
}

void CGameMenu::DrawMenuButton(float x, float y, float fWidth, float fHeight, const GlyphCode* pCaption,
                               uint32_t nFont, bool bHighlighted, float fAlpha)
{
    const uint32_t nPanel = bHighlighted ? kButtonCaptionColour : kButtonBackColour;
    // On the blank texture the panel's opacity comes from nPanel's alpha times fAlpha, and the
    // frame fades by fAlpha alone.
    DrawSprite(x, y, kBlankTexture, fWidth, fHeight, MenuSprites::kFrameButton, kButtonFrameInset, fAlpha, nPanel >> 24,
               false, nPanel);
    if (!pCaption)
        return;
    // The highlight growth is added before fitting, so a long caption that already fills the limit
    // does not spill over when lit. A button 300 wide leaves 280 for the text.
    const float fSize = FitTextSize(pCaption, nFont,
                                    MenuButtonCaptionSize(nFont) + (bHighlighted ? kMenuButtonHighlightGrowth : 0.0f),
                                    fWidth - 2.0f * kCaptionMargin);
    const uint32_t nColour = bHighlighted ? kButtonHighlightCaptionColour : kButtonCaptionColour;
    // ApplyFade replaces the alpha, so the caption colour's own alpha is multiplied in here to be
    // kept.
    GetDrawInterface().DrawTextCentred(x + fWidth * 0.5f, y + fHeight * 0.5f, pCaption, nFont, fSize,
                                       ApplyFade(nColour, fAlpha * float(nColour >> 24) / 255.0f), 0.0f, 0xFF000000u);
}

void CGameMenu::DrawTitledPanel(float x, float y, float fWidth, float fHeight, float fInnerHeight, int32_t nTitleTextId,
                                bool bPadHint)
{
    DrawSprite(x, y, kPanelOuterTexture, fWidth, fHeight, -1, 0.0f, 1.0f, 255, false, 0xFF000000u);
    // Drawn after the outer panel so that it lies on top. Its height is the caller's and is not
    // checked against fHeight; only the width follows from the inset.
    DrawSprite(x + kMenuPanelInnerInset, y + kMenuPanelInnerInset, kPanelInnerTexture,
               fWidth - 2.0f * kMenuPanelInnerInset, fInnerHeight, -1, 0.0f, 1.0f, 255, false, 0xFF000000u);
    DrawButtonPrompt(x, y, nTitleTextId, false, -1);
    if (bPadHint)
        DrawTitle(x, y, fWidth, fHeight, kTextPadHint, kMenuHintRightAligned);
}
