/*
 * Draws a crafting slot and the pop-up that names its ingredient. The slot's setters store counts,
 * quantity and icon and prepare their texts and scale, so Draw mostly reads ready values and picks
 * one of two arrangements by m_bProduct. For an ingredient, SetNameText passes the name on to the
 * pop-up and has it laid out again when needed. Layout fixes the pop-up's size and line count, and
 * its Draw relies on both, looking the texts up again through QuestLine.
 */
#include "ui/camp/craft/ButtonMaterial.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/PopUpObject.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr uint32_t kMaterialBlank = 0x10000u;
constexpr float kMaterialWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Replaces the top byte with the alpha, cut to 0..1 and rounded down: 0.5 gives 127, so 0x303030
// becomes 0x7F303030.
uint32_t MaterialAlpha(uint32_t nRgb, float fAlpha)
{
    return (nRgb & 0xFFFFFFu) | (uint32_t(std::clamp(fAlpha, 0.0f, 1.0f) * 255.0f) << 24);
}

int32_t MaterialClamped(int64_t n)
{
    // Clamped while still 64 bits wide, so 5,000,000,000 becomes 999 instead of being cut down by
    // the conversion first; -3 becomes 0.
    return int32_t(std::clamp<int64_t>(n, 0, CButtonMaterial::kMaxShown));
}

float MaterialStringWidth(const char* pText)
{
    // Zero-filled, and the loop stops one short of the capacity, so the copy always ends in a zero
    // glyph. Text past 15 characters is not measured.
    GlyphCode aGlyphs[CButtonMaterial::kTextCapacity] = {};
    for (int32_t n = 0; pText[n] && n < CButtonMaterial::kTextCapacity - 1; ++n)
        aGlyphs[n] = GlyphCode(static_cast<unsigned char>(pText[n]));
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(aGlyphs, kDefaultFontId, CButtonMaterial::kTextSize, &w, &h);
    return w;
}
} // namespace

CPopUpMaterial::CPopUpMaterial(CEIHM_Button* pOwner)
    : CEIHM_ButtonPopUp(kDefaultNameText, 0xFF000000u | kNameColour, int32_t(kDefaultFontId), kTextSize, pOwner, 0xFF000000u,
                        e_PopUpSide_Above)
{
}

bool CPopUpMaterial::QuestLine(const GlyphCode** ppLabel, const GlyphCode** ppName) const
{
    *ppLabel = *ppName = nullptr;
    if (m_nSourceQuest == -1)
        return false;
    // Stands unless the quest is found with a title of its own, so missing game data and an
    // unknown quest id also give the default name.
    int32_t nNameText = kDefaultQuestText;
    if (const CGameDataXML* pData = CGameDataXML::Get())
        for (int32_t q = 0; q < pData->GetQuestCount(); ++q)
            if (const SQuestRecord* pQuest = pData->GetQuest(q); pQuest && int32_t(pQuest->nId) == m_nSourceQuest)
            {
                if (pQuest->nTitleTextId != -1)
                    nNameText = pQuest->nTitleTextId;
                break;
            }
    *ppLabel = CTextTable::GetText(kSourceQuestText);
    *ppName = CTextTable::GetText(nNameText);
    return *ppLabel && *ppName;
}

// Measures the name, then the quest line under it, and leaves the size and line count for Draw. A
// missing name gives 0 lines, which also drops the quest line and keeps Draw from showing
// anything.
void CPopUpMaterial::Layout()
{
    // Set even when a text is missing, so the layout counts as done until a setter changes a
    // value.
    m_bLaidOut = true;
    m_nTextColour = 0xFF000000u | kNameColour; // gold at every layout
    m_fWidth = m_fHeight = 0.0f;
    m_nLines = 0;
    float w = 0.0f, h = 0.0f;
    if (const GlyphCode* pName = CTextTable::GetText(m_nNameText);
        pName && CEIHM_DrawInterface::MeasureText(pName, kDefaultFontId, kTextSize, &w, &h))
    {
        m_fWidth = w;
        m_fHeight = h;
        m_nLines = 1;
    }
    const GlyphCode *pLabel = nullptr, *pQuest = nullptr;
    if (m_nLines == 1 && QuestLine(&pLabel, &pQuest))
    {
        float wl = 0.0f, hl = 0.0f, wq = 0.0f, hq = 0.0f;
        CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, kTextSize, &wl, &hl);
        CEIHM_DrawInterface::MeasureText(pQuest, kDefaultFontId, kTextSize, &wq, &hq);
        // The label and quest name share one line. A name 120 wide over a label of 60 and a quest
        // of 90 gives a width of 150; the height is the name's plus the taller of the two.
        m_fWidth = std::max(m_fWidth, wl + wq);
        m_fHeight += std::max(hl, hq);
        m_nLines = 2;
    }
    // Placed last, once the width and height are final.
    if (m_pOwner)
        Place();
}

void CPopUpMaterial::Draw()
{
    if (m_eFade == e_PopUpFade_Hidden || !m_pOwner || !m_pOwner->IsInClip() || m_nLines == 0)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The zone is saved here and put back at the end. The early return comes before the change, so
    // no path leaves it altered.
    const int32_t nClip = draw.GetClipZone();
    draw.SetClipZone(-1);
    const CEIHM_Menu* pMenu = m_pOwner->GetMenu();
    // The pop-up's own fade is multiplied by the menu's transition, so it disappears along with a
    // closing menu.
    const float fFade = GetFadeAlpha() * (pMenu ? pMenu->GetTransitionRatio() : 1.0f);
    // The box reaches 10 units past the text on each side, about three quarters opaque at full
    // fade: a 150 by 40 layout gets a 170 by 60 box.
    draw.DrawQuad(m_fX - 10.0f, m_fY - 10.0f, m_fWidth + 20.0f, m_fHeight + 20.0f, kMaterialWhole, kMaterialBlank,
                  MaterialAlpha(0x000000u, fFade * 191.0f / 255.0f));
    const uint32_t nText = MaterialAlpha(kNameColour, fFade);
    // The name's height is needed again as the offset of the second line.
    float w = 0.0f, h = 0.0f;
    if (const GlyphCode* pName = CTextTable::GetText(m_nNameText))
    {
        CEIHM_DrawInterface::MeasureText(pName, kDefaultFontId, kTextSize, &w, &h);
        draw.DrawText(m_fX, m_fY, pName, kDefaultFontId, kTextSize, nText, 0.0f, 0xFF000000u);
    }
    const GlyphCode *pLabel = nullptr, *pQuest = nullptr;
    // The line count is checked as well as the texts, so a quest line that Layout did not measure
    // is not drawn outside the box.
    if (m_nLines == 2 && QuestLine(&pLabel, &pQuest))
    {
        float wl = 0.0f, hl = 0.0f;
        CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, kTextSize, &wl, &hl);
        draw.DrawText(m_fX, m_fY + h, pLabel, kDefaultFontId, kTextSize, nText, 0.0f, 0xFF000000u);
        draw.DrawText(m_fX + wl, m_fY + h, pQuest, kDefaultFontId, kTextSize, nText, 0.0f, 0xFF000000u);
    }
    draw.SetClipZone(nClip);
}

// The kind is fixed here for good: a product has a tooltip and no name pop-up, an ingredient the
// reverse, so one of the two getters returns null.
CButtonMaterial::CButtonMaterial(float x, float y, bool bProduct) : m_bProduct(bProduct)
{
    m_Rect = {x, y, kIconSize, kIconSize};
    m_nPlacement = 0;
    m_bVisible = false;
    // The item tooltip links itself to its button; the name pop-up is linked here.
    if (bProduct)
        m_pTooltip = new CPopUpObject(this);
    else
    {
        m_pNamePopUp = new CPopUpMaterial(this);
        LinkPartner(m_pNamePopUp);
    }
}

void CButtonMaterial::SetOwnCount(int64_t nCount)
{
    // The clamped values are compared, so going from 1000 to 5000 formats nothing. Skipping is
    // right the first time too, because the initial text "0" matches the initial count.
    if (MaterialClamped(nCount) == m_nOwn)
        return;
    m_nOwn = MaterialClamped(nCount);
    std::snprintf(m_szOwn, sizeof(m_szOwn), "%d", m_nOwn);
}

void CButtonMaterial::SetChestCount(int64_t nCount)
{
    if (MaterialClamped(nCount) == m_nChest)
        return;
    m_nChest = MaterialClamped(nCount);
    std::snprintf(m_szChest, sizeof(m_szChest), "%d", m_nChest);
}

void CButtonMaterial::SetQuantity(int32_t nQuantity)
{
    if (nQuantity == m_nQuantity)
        return;
    m_nQuantity = nQuantity;
    // Unlike the counts, the quantity is not clamped. The longest result, " / -2147483648", takes
    // 15 of the 16 bytes with its terminator.
    std::snprintf(m_szQuantity, sizeof(m_szQuantity), " / %d", nQuantity);
    std::snprintf(m_szProduct, sizeof(m_szProduct), "x%i", nQuantity);
}

void CButtonMaterial::SetIcon(int32_t nSprite)
{
    if (nSprite == m_nSprite)
        return;
    m_nSprite = nSprite;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(nSprite, false, &w, &h);
    // One factor serves both axes, so the sprite keeps its proportions: 140 wide gives 0.5. A
    // sprite with no width is left at scale 1 instead of dividing by zero.
    m_fIconScale = w > 0.0f ? kIconSize / w : 1.0f;
}

void CButtonMaterial::SetNameText(int32_t nTextId)
{
    // Does nothing for a product, which has no name pop-up.
    if (CPopUpMaterial* pPopUp = m_pNamePopUp)
    {
        pPopUp->SetNameText(nTextId);
        // Also true when the source quest was changed beforehand, so one pass covers both changes.
        if (!pPopUp->IsLaidOut())
            pPopUp->Layout();
    }
}

// Own count, quantity and icon are kept. Being inactive makes IsShort false, which removes the
// orange tint.
void CButtonMaterial::Reset()
{
    CGameButton::Reset();
    m_bActive = false;
    m_nChest = 0;
    // The text has to follow the count, because SetChestCount(0) would now see an equal value and
    // skip formatting.
    std::snprintf(m_szChest, sizeof(m_szChest), "%d", 0);
}

void CButtonMaterial::Draw()
{
    if (!m_bVisible || !m_bInClip)
        return;
    const CEIHM_Menu* pMenu = GetMenu();
    const float fAlpha = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // m_Rect stays unscrolled; the owner's scroll is added for drawing only.
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    const float x = m_Rect.fX + sx, y = m_Rect.fY + sy;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The slot's box, lit while the button is; the icon over it, tinted orange while the player is short
    // (the tint at half intensity: 0x80 a channel leaves the sprite as it is).
    // An item without an icon of its own (the blank texture) shows the box alone, orange while short.
    const bool bIcon = m_nSprite != -1 && uint32_t(m_nSprite) != kMaterialBlank;
    // The highlight wins over the shortage colour on the box.
    const uint32_t nBox = m_eState == e_ButtonState_Highlighted ? 0x79671Cu
                          : !bIcon && IsShort()                  ? kShortTint
                                                                 : 0x303030u;
    draw.DrawQuad(x, y, kIconSize, kIconSize, kMaterialWhole, kMaterialBlank, MaterialAlpha(nBox, fAlpha));
    // Chest items count towards the need even when their row is hidden: 2 held and 3 in chests
    // cover a quantity of 5. Halving by a shift turns 0xEA4400 into 0x752200; the mask clears bits
    // that would slide into the next channel.
    const uint32_t nTint = IsShort() ? ((kShortTint >> 1) & 0x7F7F7Fu) : 0x808080u;
    if (bIcon)
        draw.DrawMenuSprite(m_nSprite, false, x + kIconSize * 0.5f, y + kIconSize * 0.5f, m_fIconScale, m_fIconScale,
                            MaterialAlpha(nTint, fAlpha), true);
    const float Y = y + kIconSize;
    float w = 0.0f, h = 0.0f;
    // The own-items icon's width sets the row spacing: at 40 wide the chest row lies 0.45 * 40 =
    // 18 units lower.
    CEIHM_DrawInterface::GetMenuSpriteSize(kOwnIcon, false, &w, &h);
    const uint32_t nBlack = MaterialAlpha(0x000000u, fAlpha);
    if (m_bProduct)
    {
        draw.DrawString(x + kIconSize * 0.5f, y - 35.0f, e_TextAlignCentre, m_szProduct, kDefaultFontId, kTextSize, nBlack);
        draw.DrawMenuSprite(kOwnIcon, false, x + 0.5f, Y, 1.0f, 1.0f, MaterialAlpha(0x808080u, fAlpha), false);
        draw.DrawString(x + 63.5f, Y, e_TextAlignRight, m_szOwn, kDefaultFontId, kTextSize, nBlack);
        if (m_bShowChestCount && m_nChest > 0)
        {
            draw.DrawMenuSprite(kChestIcon, false, x + 0.5f, Y + 0.45f * w, 1.0f, 1.0f, MaterialAlpha(0x808080u, fAlpha),
                                false);
            // The quantity text is measured here although a product does not draw it, so
            // SetQuantity has to keep formatting it for both kinds.
            draw.DrawString(x + 63.5f - MaterialStringWidth(m_szQuantity), Y + 0.45f * w, e_TextAlignLeft, m_szChest,
                            kDefaultFontId, kTextSize, nBlack);
        }
        return;
    }
    draw.DrawMenuSprite(kOwnIcon, false, x - 10.0f, Y, 1.0f, 1.0f, MaterialAlpha(0x808080u, fAlpha), false);
    draw.DrawString(x + 50.0f, Y, e_TextAlignRight, m_szOwn, kDefaultFontId, kTextSize, nBlack);
    float fQuantityY = Y;
    if (m_bShowChestCount && m_nChest > 0)
    {
        draw.DrawMenuSprite(kChestIcon, false, x - 10.0f, Y + 0.45f * w, 1.0f, 1.0f, MaterialAlpha(0x808080u, fAlpha),
                            false);
        draw.DrawString(x + 50.0f - MaterialStringWidth(m_szQuantity), Y + 0.45f * w, e_TextAlignLeft, m_szChest,
                        kDefaultFontId, kTextSize, nBlack);
        // With two rows the quantity moves down half a row, to sit between the own and chest
        // counts: 9 units for an icon 40 wide.
        fQuantityY += 0.225f * w;
    }
    draw.DrawString(x + 50.0f, fQuantityY, e_TextAlignLeft, m_szQuantity, kDefaultFontId, kTextSize, nBlack);
}
