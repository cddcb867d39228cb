/*
 * Turns a key's name, a listening flag and a blink clock into what the button shows. SetBinding
 * and SetListening change that state, then go through ApplyCaption, which gives the base button
 * the name or no text. Draw paints the box, lets the base draw over it, and adds the prompt last
 * while the blink is in its shown phase. The blink stands still unless SetBlinkClock keeps being
 * called.
 */
#include "ui/frontend/controls/ButtonKeyboardConfig.h"

#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <cmath>

CButtonKeyboardConfig::CButtonKeyboardConfig(float x, float y, float fWidth, float fHeight, int32_t nFont,
                                             float fTextSize, uint32_t nColour)
    : CGameButton(x, y, nFont, nullptr, 0, fWidth, fHeight), m_nFont(nFont), m_fTextSize(fTextSize), m_nColour(nColour)
{
    m_nClickSound = kInterfaceSoundClick;
    ApplyCaption();
}

void CButtonKeyboardConfig::SetBinding(int32_t nKey, int32_t nKeyType, const GlyphCode* pName)
{
    m_nKey = nKey;
    // A negative key means no binding, so the type becomes 0 whatever was passed, such as the -1
    // of an empty SKeyBinding.
    m_nKeyType = nKey < 0 ? 0 : nKeyType;
    CopyCaption(m_aName, kNameCapacity, pName);
    ApplyCaption();
}

void CButtonKeyboardConfig::SetListening(bool bListens)
{
    if (m_bListens == bListens)
        return;
    m_bListens = bListens;
    ApplyCaption();
}

const GlyphCode* CButtonKeyboardConfig::GetShownCaption() const
{
    return m_bListens ? CTextTable::GetText(kTextPressAKey) : m_aName;
}

bool CButtonKeyboardConfig::IsPromptShown(float fSeconds)
{
    // At a rate of 4 a phase lasts a quarter second: 0.3 s gives floor(1.2) = 1 and hides the
    // prompt, 0.5 s gives 2 and shows it.
    return static_cast<int64_t>(std::floor(fSeconds * kBlinkRate)) % 2 == 0;
}

void CButtonKeyboardConfig::ApplyCaption()
{
    // While listening the caption slot stays empty: the blinking prompt is drawn over the box instead.
    SetText(m_bListens ? nullptr : m_aName, m_fTextSize, true, false, m_nFont, m_nColour,
            CButtonMenu::kHighlightCaptionColour);
    // The lit caption keeps the row's size (the rows are tight).
    SetCaptionSize(m_fTextSize, e_ButtonState_Highlighted);
}

void CButtonKeyboardConfig::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    const CEIHM_Menu* pMenu = GetMenu();
    const float fAlpha = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    const uint32_t nPanel = GetState() == e_ButtonState_Highlighted ? CGameButton::kCaptionColour : m_nBackColour;
    // Scales the colour's own alpha by the transition; adding 0.5 rounds to nearest, so alpha 229
    // at ratio 0.5 gives 115.
    const uint32_t nBoxAlpha = static_cast<uint32_t>(static_cast<float>(nPanel >> 24) * fAlpha + 0.5f);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawMenuSprite(MenuSprites::kBlank, true, m_Rect.fX + sx, m_Rect.fY + sy, m_Rect.fWidth, m_Rect.fHeight,
                        (nPanel & 0xFFFFFFu) | (nBoxAlpha << 24), false);
    CGameButton::Draw();
    if (m_bListens && IsPromptShown(m_fBlinkClock))
    {
        const uint32_t nTextAlpha = static_cast<uint32_t>(255.0f * fAlpha + 0.5f);
        draw.DrawTextCentred(m_Rect.fX + sx + m_Rect.fWidth * 0.5f, m_Rect.fY + sy + m_Rect.fHeight * 0.5f,
                             CTextTable::GetText(kTextPressAKey), uint32_t(m_nFont), m_fTextSize,
                             (kPromptColour & 0xFFFFFFu) | (nTextAlpha << 24), 0.0f, 0xFF000000u);
    }
}
