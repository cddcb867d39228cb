/*
 * Builds two kinds of filter widget. CButtonFilter is a fixed-size button with either an icon or a
 * centred caption. CButtonFilterNext draws its own icon and label beside an anchor point, while
 * its m_Rect stays empty and parked far to the left. The anchor therefore holds its real position,
 * and MoveTo puts it back into m_Rect just for the base class's move.
 */
#include "ui/framework/buttons/ButtonFilter.h"

#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>

namespace
{
constexpr float kFilterTextSize = 25.0f;
constexpr float kParkedX = -10000.0f;

// Replaces the top byte with the ratio as alpha: 0.5 gives 127, and the clamp stops a ratio
// outside 0 to 1 from wrapping.
uint32_t FilterAlpha(uint32_t nRgb, float fRatio)
{
    return (nRgb & 0xFFFFFFu) | (uint32_t(std::clamp(int(fRatio * 255.0f), 0, 255)) << 24);
}
} // namespace

CButtonFilter::CButtonFilter(float x, float y, int32_t)
{
    m_Rect = {x, y, 80.0f, 45.0f};
    m_nPlacement = 0;
    m_bPointerMagnet = true;
    m_nPanelColour = kColour;
    m_fClickDelay = kClickDelay;
    // Has to follow the m_Rect assignment, because SetIcon derives the icon's position from it.
    SetIcon(int32_t(kDefaultIcon), e_ButtonState_All);
}

CButtonFilter::CButtonFilter(float x, float y, const GlyphCode* pText)
{
    m_Rect = {x, y, 100.0f, 100.0f};
    m_nPlacement = 0;
    m_bPointerMagnet = true;
    m_nPanelColour = kColour;
    m_fClickDelay = kClickDelay;
    SCaption c = SetCentredCaption(pText, int32_t(kDefaultFontId), kFilterTextSize, kColour, 100.0f);
    c.nColour = kChosenTextColour;
    SetCaption(e_ButtonState_Highlighted, c);
}

// Replaces a state's first icon and keeps any after it. e_ButtonState_All (5) reaches every state;
// any other value outside 0 to 4 changes nothing.
void CButtonFilter::SetIcon(int32_t nSprite, int32_t nState)
{
    SIcon icon;
    icon.nSprite = nSprite;
    icon.nColour = kColour;
    icon.fX = m_Rect.fX + kIconOffsetX;
    icon.fY = m_Rect.fY + kIconOffsetY;
    icon.nCentred = 0;
    icon.bFromTable = false;
    for (int32_t s = 0; s < kStates; ++s)
    {
        if (nState != e_ButtonState_All && nState != s)
            continue;
        std::vector<SIcon>& icons = GetIcons(s);
        if (icons.empty())
            icons.push_back(icon);
        else
            icons.front() = icon;
    }
}

CButtonFilterNext::CButtonFilterNext(float x, float y, int32_t nSprite, const GlyphCode* pText)
    : m_fAnchorX(x), m_fAnchorY(y)
{
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(nSprite, true, &w, &h);
    SIcon icon;
    icon.nSprite = nSprite;
    icon.fX = x;
    icon.fY = y - kIconSize * 0.5f;
    // Makes the sprite kIconSize wide; one without a measured width keeps scale 1 instead of
    // dividing by zero.
    icon.fScaleX = icon.fScaleY = w > 0.0f ? kIconSize / w : 1.0f;
    icon.nCentred = 0;
    AddIcon(e_ButtonState_Default, icon);
    float tw = 0.0f, th = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kFilterTextSize, &tw, &th);
    SCaption c;
    c.pText = pText;
    c.nColour = 0xFF808080u;
    c.fX = x + kIconSize + kCaptionGap;
    c.fY = y - th * 0.5f;
    c.nFont = int32_t(kDefaultFontId);
    c.fSize = kFilterTextSize;
    c.fMaxWidth = 10000.0f;
    c.nAlignment = 0;
    SetCaption(e_ButtonState_Default, c);
    m_Rect = {kParkedX, y, 0.0f, 0.0f};
}

void CButtonFilterNext::MoveTo(float x, float y)
{
    // The base must start from the real position: on a move from 200 to 300 the rect then implies
    // a shift of 100, where the parked one would imply 10300.
    m_Rect.fX = m_fAnchorX;
    m_Rect.fY = m_fAnchorY;
    CEIHM_Button::MoveTo(x, y);
    m_fAnchorX = x;
    m_fAnchorY = y;
    m_Rect = {kParkedX, y, 0.0f, 0.0f};
}

void CButtonFilterNext::Draw()
{
    const CEIHM_Menu* pMenu = GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    float fIconWidth = 0.0f;
    const std::vector<SIcon>& icons = GetIcons(e_ButtonState_Default);
    if (!icons.empty())
    {
        const SIcon& icon = icons.front();
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(icon.nSprite, true, &w, &h);
        fIconWidth = w * icon.fScaleX;
        draw.DrawMenuSprite(icon.nSprite, true, icon.fX, icon.fY, icon.fScaleX, icon.fScaleY, FilterAlpha(0x808080u, fRatio),
                            false);
    }
    const SCaption& c = GetCaption(e_ButtonState_Default);
    float tw = 0.0f, th = 0.0f;
    CEIHM_DrawInterface::MeasureText(c.pText, kDefaultFontId, kFilterTextSize, &tw, &th);
    // The text starts after the icon's current width, not at the caption's stored fX; with no icon
    // only the gap remains. Half the measured height centres it on the anchor.
    draw.DrawText(m_fAnchorX + fIconWidth + kCaptionGap, m_fAnchorY - th * 0.5f, c.pText, kDefaultFontId, kFilterTextSize,
                  FilterAlpha(kTextColour, fRatio), 0.05f, FilterAlpha(0x000000u, fRatio));
}
