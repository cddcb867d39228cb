/*
 * Draws a large menu entry in layers: a random window of a panel texture, the icon to its left,
 * then what the base button draws. The window is chosen once and kept, and Draw asks for it again
 * until the choice succeeds. Highlighting changes only the texture and the icon, not the region.
 */
#include "ui/frontend/title/ButtonMenuStart.h"

#include <algorithm>

#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"

CButtonMenuStart::CButtonMenuStart(const GlyphCode* pCaption, float x, float y, int32_t nIconNormal,
                                   int32_t nIconHighlighted)
    : m_nIconNormal(nIconNormal), m_nIconHighlighted(nIconHighlighted)
{
    m_Rect = {x, y, kWidth, kHeight};
    m_nPlacement = 0;
    m_fClickDelay = kPressDelay;
    m_nClickSound = kInterfaceSoundClick;
    m_bPointerMagnet = true;
    // The caption may be 375 - 2 * 10 = 355 wide.
    SetCentredCaption(pCaption, int32_t(kLargeFontId), kCaptionSize, kCaptionColour, kWidth - 2.0f * kCaptionMargin);
    PickWindow();
}

void CButtonMenuStart::Reset()
{
    CGameButton::Reset();
    // Set again after the base reset, so the delay holds whatever the base class leaves there.
    m_fClickDelay = kPressDelay;
}

// After the first success the region is never picked again; otherwise the window would jump from
// frame to frame.
bool CButtonMenuStart::PickWindow()
{
    if (!m_bBackgroundPicked)
        m_bBackgroundPicked = MakeRandomSpriteRegion(&m_sBackground, int32_t(kWindowTexture), kWidth, kHeight);
    return m_bBackgroundPicked;
}

bool CButtonMenuStart::GetWindow(SSpriteRecord* pWindow) const
{
    if (!m_bBackgroundPicked)
        return false;
    // A null pWindow only asks whether a window has been picked.
    if (pWindow)
    {
        *pWindow = m_sBackground;
        pWindow->m_nResourceId = int32_t(GetState() == e_ButtonState_Highlighted ? kWindowLitTexture : kWindowTexture);
    }
    return true;
}

void CButtonMenuStart::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    const CEIHM_Menu* pMenu = GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    // The window, lit while highlighted (the panel texture may come after the button was made).
    SSpriteRecord window;
    if (PickWindow() && GetWindow(&window))
        CGameMenu::DrawSpriteEx(m_Rect.fX + sx, m_Rect.fY + sy, window, m_Rect.fWidth, m_Rect.fHeight, -1, 0.0f,
                                fRatio, 255, 0xFF000000u);
    // The icon, 80 high, its right edge at the button's left edge: beside the caption, never over it.
    const int32_t nIcon = GetIcon();
    if (nIcon >= 0)
    {
        float fIconW = 0.0f, fIconH = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(nIcon, true, &fIconW, &fIconH);
        // An icon 160 high is drawn at 80 / 160 = 0.5. A height of 0 falls back to 1 and avoids
        // the division.
        const float fScale = fIconH > 0.0f ? float(m_nIconSize) / fIconH : 1.0f;
        const uint32_t nAlpha = uint32_t(std::clamp(fRatio * 255.0f, 0.0f, 255.0f));
        // kIconColour has an empty alpha byte, so the faded alpha can be combined with a plain or.
        GetDrawInterface().DrawMenuSprite(nIcon, true, m_Rect.fX + sx - float(m_nIconSize), m_Rect.fY + sy, fScale,
                                          fScale, kIconColour | (nAlpha << 24), false);
    }
    CGameButton::Draw();
}
