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

void CButtonCoopChoosePlayer::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    CGameMenu::DrawSprite(m_Rect.fX, m_Rect.fY, GetPanelTexture(), m_Rect.fWidth, m_Rect.fHeight, -1, 0.0f,
                          MenuRatio(*this), 255, false, 0xFF000000u);
    CGameButton::Draw();
}

void CButtonCoopChoosePlayer::DrawDragged()
{
    float px = 0.0f, py = 0.0f;
    if (!IsVisible() || !IsInClip() || m_nDragPointer == -1 || !GetDragPointerPosition(&px, &py))
        return;
    // The panel under the pointer, then the icon and caption without the black box.
    CGameMenu::DrawSprite(px - m_Rect.fWidth * 0.5f, py - m_Rect.fHeight * 0.5f, GetPanelTexture(), m_Rect.fWidth,
                          m_Rect.fHeight, -1, 0.0f, MenuRatio(*this), kDraggedPanelAlpha, false, 0xFF000000u);
    SetBackgroundSwitch(false);
    CEIHM_Button::DrawDragged();
    SetBackgroundSwitch(true);
}
