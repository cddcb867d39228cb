/*
 * Draws a slot button whose panel is a piece of a larger texture, cut out at random once and then
 * kept, so it does not change from frame to frame. Drawing tries to pick the piece until the
 * texture yields one and shows the whole texture meanwhile. Where the piece lies and which texture
 * it comes from are separate: the button state selects a texture id, which is put on a copy of the
 * stored piece. The icon and caption are left to the base classes and drawn after the panel.
 */
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"

#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
float MenuRatio(const CEIHM_Button& button)
{
    const CEIHM_Menu* pMenu = button.GetMenu();
    return pMenu ? pMenu->GetTransitionRatio() : 1.0f;
}
} // namespace

CButtonCoopChoosePlayer::CButtonCoopChoosePlayer(float x, float y, float fWidth, float fHeight, int32_t nIcon)
{
    m_Rect = {x, y, fWidth, fHeight};
    m_nPlacement = 0;
    m_nClickSound = kInterfaceSoundClick;
    SIcon icon;
    icon.nSprite = nIcon;
    icon.bFromTable = false;
    icon.fX = x + 50.0f;
    icon.fY = y + fHeight * 0.5f;
    icon.fScaleX = icon.fScaleY = kIconScale;
    icon.nColour = 0xFF808080u;
    AddIcon(e_ButtonState_Default, icon);
    SetLabel(nullptr);
}

void CButtonCoopChoosePlayer::SetLabel(const GlyphCode* pText)
{
    // The text goes into the member buffer first and the caption points there, so the caller may
    // pass a local array. For a button 500 wide and 90 high at y 350, the caption sits at y 350 +
    // 45 - 15 = 380 and may be 335 wide.
    CopyCaption(m_aLabel, kLabelCapacity, pText);
    SCaption c;
    c.pText = m_aLabel;
    c.nColour = kLabelColour;
    c.fX = m_Rect.fX + 115.0f;
    c.fY = m_Rect.fY + m_Rect.fHeight * 0.5f - 15.0f;
    c.nFont = int32_t(kDefaultFontId);
    c.fSize = kLabelSize;
    c.fMaxWidth = m_Rect.fWidth - 165.0f;
    c.nAlignment = 0;
    SetCaption(e_ButtonState_All, c);
}

uint32_t CButtonCoopChoosePlayer::GetPanelTexture() const
{
    if (GetState() == e_ButtonState_Highlighted)
        return kPanelLit;
    return GetState() == e_ButtonState_Normal ? kPanelNormal : kPanelOther;
}

bool CButtonCoopChoosePlayer::PickWindow()
{
    // A failed pick leaves the flag false, so the next draw tries again.
    if (!m_bWindowPicked)
        m_bWindowPicked = MakeRandomSpriteRegion(&m_Window, int32_t(kPanelNormal), m_Rect.fWidth, m_Rect.fHeight);
    return m_bWindowPicked;
}

bool CButtonCoopChoosePlayer::GetWindow(SSpriteRecord* pWindow) const
{
    if (!m_bWindowPicked)
        return false;
    if (pWindow)
    {
        *pWindow = m_Window;
        pWindow->m_nResourceId = int32_t(GetPanelTexture());
    }
    return true;
}

// The window at (x, y) in the current state's texture; the whole texture until the window can be picked.
void CButtonCoopChoosePlayer::DrawWindow(float x, float y, uint32_t nBrightness)
{
    if (!PickWindow())
    {
        CGameMenu::DrawSprite(x, y, GetPanelTexture(), m_Rect.fWidth, m_Rect.fHeight, -1, 0.0f, MenuRatio(*this),
                              nBrightness, false, 0xFF000000u);
        return;
    }
    SSpriteRecord window = m_Window;
    window.m_nResourceId = int32_t(GetPanelTexture());
    CGameMenu::DrawSpriteEx(x, y, window, m_Rect.fWidth, m_Rect.fHeight, -1, 0.0f, MenuRatio(*this), nBrightness,
                            0xFF000000u);
}

void CButtonCoopChoosePlayer::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    DrawWindow(m_Rect.fX, m_Rect.fY, 255);
    CGameButton::Draw();
}

void CButtonCoopChoosePlayer::DrawDragged()
{
    float px = 0.0f, py = 0.0f;
    if (!IsVisible() || !IsInClip() || m_nDragPointer == -1 || !GetDragPointerPosition(&px, &py))
        return;
    // The panel under the pointer, then the icon and caption without the black box.
    DrawWindow(px - m_Rect.fWidth * 0.5f, py - m_Rect.fHeight * 0.5f, kDraggedPanelAlpha);
    SetBackgroundSwitch(false);
    CEIHM_Button::DrawDragged();
    // Switched back on, since the button's ordinary drawing uses the same switch.
    SetBackgroundSwitch(true);
}
