/*
 * Draws and lays out one row of an item list on top of the base button. The constructor and the
 * setters copy the texts, measure them and work out the icon's scale from the row height, so that
 * drawing only reads finished values. A draw first settles which piece of which panel texture to
 * show, then lets the base button draw, and lays the icon, the tag and the second line over it,
 * shifted by the owning matrix's scroll. While a drag is on, the row fades and a second method
 * draws the icon at the pointer.
 */
#include "ui/framework/buttons/ButtonListInventory.h"

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"

#include "engine/foundation/math/Random.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>

namespace
{
// Builds a mid-grey colour with the given opacity on a 0 to 255 scale, fractions cut off: 47 gives
// 0x2F808080.
uint32_t ListRowGrey(float fAlpha)
{
    // The clamp must come before the shift, since a negative or too large value would give a wrong
    // alpha byte.
    return 0x808080u | (uint32_t(std::clamp(int(fAlpha), 0, 255)) << 24);
}
} // namespace

// An eighth of the row height is kept free above and below the icon. A row 80 high gets a margin
// of 10 and a fill of (80 - 20) / 80 = 0.75; a height of zero gives a fill of 0 instead of a
// division by zero.
CButtonListInventory::CButtonListInventory(float x, float y, float fWidth, float fRowHeight, int32_t nItemIcon,
                                           const GlyphCode* pName)
    : m_nItemIcon(nItemIcon), m_fIconMargin(fRowHeight / 8.0f),
      m_fIconFill(fRowHeight > 0.0f ? (fRowHeight - 2.0f * (fRowHeight / 8.0f)) / fRowHeight : 0.0f),
      m_fIconScaleX(fRowHeight), m_fIconScaleY(fRowHeight), m_fIconBox(fRowHeight),
      m_PanelA{int32_t(kPanelSpriteA), 0.0f, 0.0f, 1.0f, 1.0f}, m_PanelB{int32_t(kPanelSpriteB), 0.0f, 0.0f, 1.0f, 1.0f}
{
    // The rectangle must be set before the name is placed, because PlaceName computes the caption
    // from it.
    m_Rect = {x, y, fWidth, fRowHeight};
    m_nPlacement = 0;
    m_nPanelColour = kPanelColour;
    m_nPanelFrame = kPanelFrame;
    m_bDraggable = true;
    m_nHighlightSound = -1;
    if (pName)
    {
        CopyCaption(m_aName, kNameCapacity, pName);
        PlaceName(0xFF000000u, 0.5f, true);
    }
    if (nItemIcon != -1)
        SetItemIndex(nItemIcon);
}

// Puts the name to the right of a square as wide as the row is high, plus the margin. The factor
// shares out the free height: 0.5 centres the text, while 0.15 in a row of 80 with a text of 20
// starts it 9 below the top. The last argument has no effect.
void CButtonListInventory::PlaceName(uint32_t nColour, float fTopFactor, bool)
{
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(m_aName, kDefaultFontId, kTextSize, &w, &h);
    SCaption c;
    c.pText = m_aName;
    c.nColour = nColour;
    c.fX = m_Rect.fX + m_Rect.fHeight + m_fIconMargin;
    c.fY = m_Rect.fY + (m_Rect.fHeight - h) * fTopFactor;
    c.nFont = int32_t(kDefaultFontId);
    c.fSize = kTextSize;
    // Leaves room at the right end: a row of 400 x 80 with a margin of 10 starts the text at 90
    // and allows 400 - 90 * 1.5 = 265, so 45 stay free.
    c.fMaxWidth = m_Rect.fWidth - (m_Rect.fHeight + m_fIconMargin) * 1.5f;
    c.nAlignment = 0;
    for (const int32_t s : {e_ButtonState_Normal, e_ButtonState_Pressed, e_ButtonState_Default, e_ButtonState_Highlighted})
        SetCaption(s, c);
}

void CButtonListInventory::SetItemIndex(int32_t nSprite)
{
    m_nItemIcon = nSprite;
    if (nSprite == -1)
        return;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(nSprite, false, &w, &h);
    // Scales by the sprite's width alone and uses the same factor for the height, which keeps its
    // proportions. With a box of 80, a fill of 0.75 and a sprite 120 wide the scale is 0.5, so the
    // icon is 60 wide. A sprite without a width leaves the scales as they were.
    if (w > 0.0f)
        m_fIconScaleX = m_fIconScaleY = m_fIconBox / w * m_fIconFill;
}

void CButtonListInventory::SetItemText(const GlyphCode* pText, uint32_t nColour)
{
    if (pText)
        CopyCaption(m_aName, kNameCapacity, pText);
    // Runs for a null text too, so the previous name still takes the new colour and the higher
    // position.
    PlaceName(nColour, 0.15f, false);
}

void CButtonListInventory::SetSecondLine(const GlyphCode* pText)
{
    if (pText)
        CopyCaption(m_aSecondLine, kSecondLineCapacity, pText);
}

void CButtonListInventory::PickPanelRegion(SSpriteRecord& panel, int32_t& nPickedTexture) const
{
    // Once per texture, as soon as it is loaded: a piece of the row's size at a random place of it, so that
    // the rows of a list do not all show the same part (a texture smaller than the row shows whole that way).
    if (panel.m_nResourceId < 0 || panel.m_nResourceId == nPickedTexture)
        return;
    // A texture that is not loaded yet leaves nPickedTexture alone, so each draw tries again until
    // the size is known.
    const SResourceTexture* pTexture = GetResourceTextureRecord(uint32_t(panel.m_nResourceId));
    if (!pTexture || pTexture->m_nWidth <= 0 || pTexture->m_nHeight <= 0)
        return;
    const float fWidth = std::min(m_Rect.fWidth, float(pTexture->m_nWidth));
    const float fHeight = std::min(m_Rect.fHeight, float(pTexture->m_nHeight));
    if (MakeRandomSpriteRegion(&panel, panel.m_nResourceId, fWidth, fHeight))
        nPickedTexture = panel.m_nResourceId;
}

void CButtonListInventory::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    PickPanelRegion(m_PanelA, m_nPanelPickedA);
    PickPanelRegion(m_PanelB, m_nPanelPickedB);
    // Has to be chosen before the base Draw runs. The constructor makes rows draggable, so panel B
    // shows only once m_bDraggable is cleared and m_bAlternatePanel is not set.
    m_PanelRegion = (m_bDraggable || m_bAlternatePanel) ? m_PanelA : m_PanelB;
    CGameButton::Draw();
    const CEIHM_Menu* pMenu = GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // The menu's transition and the drag fade multiply: halfway through a transition a dragged row
    // has 0.5 * 47, about 23 of 255.
    const float fAlpha = fRatio * (m_nDragPointer != -1 ? kDraggedAlpha : 255.0f);
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (m_nItemIcon != -1)
        draw.DrawMenuSprite(m_nItemIcon, false, m_Rect.fX + kIconOffsetX + sx, m_Rect.fY + m_fIconMargin + sy,
                            m_fIconScaleX, m_fIconScaleY, ListRowGrey(fAlpha), false);
    if (m_bShowTag)
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(kTagSprite, true, &w, &h);
        draw.DrawMenuSprite(kTagSprite, true, m_Rect.fX + m_Rect.fWidth - w + sx, m_Rect.fY + (m_Rect.fHeight - w) * 0.5f + sy,
                            1.0f, 1.0f, ListRowGrey(fAlpha), false);
    }
    if (m_aSecondLine[0])
    {
        // The second line hangs from the name's caption, so whatever moves the name moves both.
        const SCaption& name = GetCaption(e_ButtonState_Default);
        draw.DrawText(name.fX + sx, name.fY + kSecondLineDrop + sy, m_aSecondLine, kDefaultFontId, kTextSize,
                      uint32_t(std::clamp(int(fAlpha), 0, 255)) << 24, 0.0f, 0xFF000000u);
    }
}

void CButtonListInventory::DrawDragged()
{
    if (m_nDragPointer == -1 || m_nItemIcon == -1)
        return;
    float px = 0.0f, py = 0.0f;
    if (!GetDragPointerPosition(&px, &py))
        return;
    const CEIHM_Menu* pMenu = GetMenu();
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(m_nItemIcon, false, &w, &h);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const int32_t nClip = draw.GetClipZone();
    // The pointer can leave the list's zone, so the zone set by the matrix is replaced during this
    // one sprite and put back afterwards for the buttons that follow.
    draw.SetClipZone(-1);
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // Half the scaled size is taken off so that the icon's centre sits on the pointer; no scroll
    // is added, as the position is the pointer's and not the row's.
    draw.DrawMenuSprite(m_nItemIcon, false, px - w * m_fIconScaleX * 0.5f, py - h * m_fIconScaleY * 0.5f, m_fIconScaleX,
                        m_fIconScaleY, ListRowGrey(fRatio * 255.0f), false);
    draw.SetClipZone(nClip);
}

void CButtonListInventory::OnDragStart()
{
    CGameMenu::PlayMenuSound(kDragSounds[RandomInt(2) != 0 ? 1 : 0]);
}
