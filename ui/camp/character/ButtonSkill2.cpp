/*
 * Paints the rows of the skills screen and their tooltips, and keeps both in step with the
 * screen's data. Bind gives a row its skill index; after that Update rewrites the caption and
 * switches the enabled look, and Draw paints the box, icon, texts, progress and price. A row
 * stores little about its skill beyond the index and the level last written into the caption. The
 * tooltip keeps an index of its own, so a row and its tooltip must both be bound to the same
 * skill.
 */
#include "ui/camp/character/ButtonSkill2.h"

#include "game/data/camp/SkillRecords.h"
#include "game/data/database/TextTable.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"

#include <algorithm>
#include <cstdio>

namespace
{
// These hold no alpha byte, except kSkillTrackColour, which is passed on with its own 0xE5. The
// text colours go through SkillFade, and the filled and empty quarter colours are ORed with
// 0xFF000000 when drawn.
constexpr uint32_t kSkillTextColour = 0x000000u;
constexpr uint32_t kSkillFilledColour = 0x2D5D01u;
constexpr uint32_t kSkillEmptyColour = 0x261B08u;
constexpr uint32_t kSkillTrackColour = 0xE5000000u;
constexpr uint32_t kSkillCompleteColour = 0x79671Cu;
constexpr uint32_t kSkillRequiredColour = 0xCC0000u;
constexpr uint32_t kSkillPriceColour = 0xF2CF39u;
constexpr float kSkillDescriptionSize = 19.0f;

uint32_t SkillFade(uint32_t nColour, float fAlpha)
{
    return CGameMenu::ApplyFade(nColour, fAlpha);
}
} // namespace

// ---- the skill's box ------------------------------------------------------------------------------------

CButtonSkill2::CButtonSkill2(CMenuSkills2& screen, int32_t nRow, float x, float y)
    : CGameButton(x, y, int32_t(kDefaultFontId), nullptr, 0, kWidth, kHeight), m_Screen(screen), m_nRow(nRow)
{
    m_nClickSound = kClickSound;
    SCaption c;
    // The caption points at the member buffer, still empty here. RefreshCaption later rewrites
    // that buffer without another SetCaption, so the buffer has to stay where it is.
    c.pText = m_aCaption;
    c.nColour = kEnabledCaptionColour;
    c.fX = x + 121.0f;
    c.fY = y + 10.0f;
    c.nFont = int32_t(kDefaultFontId);
    c.fSize = kCaptionSize;
    c.fMaxWidth = kCaptionMaxWidth;
    c.nAlignment = 0;
    SetCaption(e_ButtonState_All, c);
    // Must follow the call for all states, which would otherwise overwrite this one. Text and
    // place stay the same; the alpha drops from 0xFF to 0x80.
    c.nColour = kDisabledCaptionColour;
    SetCaption(e_ButtonState_Disabled, c);
    // The buy icon: grey at rest, white while lit, invisible while the row cannot buy.
    SIcon icon;
    icon.nSprite = MenuSprites::kBuyIcon;
    icon.bFromTable = true;
    icon.fX = x + 761.0f;
    icon.fY = y + 40.0f;
    icon.fScaleX = icon.fScaleY = 0.85f;
    icon.nCentred = 1;
    for (int32_t s = 0; s < kStates; ++s)
    {
        icon.nColour = s == e_ButtonState_Highlighted ? kIconLitColour : s == e_ButtonState_Disabled ? 0u : kIconRestColour;
        AddIcon(s, icon);
    }
}

void CButtonSkill2::Bind(int32_t nSkill)
{
    m_nSkill = nSkill;
    // RefreshCaption compares levels and not skills. Without this reset, a row going from one
    // level 3 skill to another level 3 skill would keep the old name.
    m_nCaptionLevel = -1;
    RefreshCaption();
}

// Runs on each Update of a bound, visible row, so it returns early while the level is unchanged. A
// missing record empties the caption.
void CButtonSkill2::RefreshCaption()
{
    const SSkillRecord* pSkill = m_Screen.GetSkillRecord(m_nSkill);
    const int32_t nLevel = pSkill ? m_Screen.GetSkillState(m_nSkill).nLevel : 0;
    if (pSkill && nLevel == m_nCaptionLevel)
        return;
    m_nCaptionLevel = nLevel;
    m_aCaption[0] = 0;
    if (!pSkill)
        return;
    // The first text id gives the name; when the record has no ids or the table has no such text,
    // the record's string id is shown instead.
    const GlyphCode* pName = pSkill->textIds.empty() ? nullptr : CTextTable::GetText(pSkill->textIds.front());
    int32_t n = pName ? CopyCaption(m_aCaption, kCaptionCapacity, pName)
                      : TextToGlyphs(m_aCaption, pSkill->sId.c_str(), size_t(kCaptionCapacity));
    if (nLevel >= 1)
    {
        char szLevel[16];
        std::snprintf(szLevel, sizeof(szLevel), " %i", int(nLevel));
        // The level is appended where the name ended, within the room that is left: after a
        // 10-glyph name, 118 of the 128 glyphs. A level of 0 adds nothing.
        TextToGlyphs(m_aCaption + n, szLevel, size_t(kCaptionCapacity - n));
    }
}

void CButtonSkill2::Update(float dt)
{
    if (IsVisible() && m_nSkill >= 0)
    {
        RefreshCaption();
        // SetState is called just when the answer differs from the current look. Setting the
        // normal state on each frame would wipe out the highlight.
        const bool bEnabled = m_Screen.IsRowEnabled(m_nRow);
        if (bEnabled && !m_bEnabledLook)
        {
            m_Rect.fWidth = kWidth;
            m_bEnabledLook = true;
            SetState(e_ButtonState_Normal);
        }
        else if (!bEnabled && m_bEnabledLook)
        {
            // No width: no pointer finds the row until it can buy again.
            m_Rect.fWidth = 0.0f;
            m_bEnabledLook = false;
            SetState(e_ButtonState_Disabled);
        }
    }
    // Comes last, so that the base class works with the width and state chosen for this frame.
    CGameButton::Update(dt);
}

void CButtonSkill2::Draw()
{
    if (!IsVisible() || !IsInClip())
        return;
    const SSkillRecord* pSkill = m_Screen.GetSkillRecord(m_nSkill);
    if (!pSkill)
        return;
    // The button's rectangle does not include scrolling, so everything drawn by hand below adds
    // the owner's scroll itself.
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    const float x = m_Rect.fX + sx, y = m_Rect.fY + sy;
    const CEIHM_Menu* pMenu = GetMenu();
    const float fAlpha = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // 1. The box: the button's framed panel, a window of the row's size at a random place of the texture,
    // picked once the texture is loaded; then the caption and the buy icon. The width a disabled row gives
    // up is the box's while it is drawn.
    if (!m_bWindowPicked && MakeRandomSpriteRegion(&m_PanelRegion, int32_t(kBoxTexture), kWidth, kHeight))
        m_bWindowPicked = true;
    const float fWidth = m_Rect.fWidth;
    m_Rect.fWidth = kWidth;
    CGameButton::Draw();
    // Put back at once: a disabled row has to leave Draw with width 0, or a pointer could find it
    // again.
    m_Rect.fWidth = fWidth;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (!pSkill->icons.empty())
        draw.DrawMenuSprite(pSkill->icons.front(), false, x + 5.0f, y + 5.0f, 0.75f, 0.75f,
                            SkillFade(CGameMenu::kUntinted, fAlpha), false);
    // 2. The description of the next step (of the last one once complete).
    const CMenuSkills2::SSkillState state = m_Screen.GetSkillState(m_nSkill);
    const int32_t nSteps = int32_t(pSkill->steps.size());
    const bool bComplete = state.nLevel >= nSteps;
    // The level reached is also the index of the next step. With 3 steps, level 0 describes step 0
    // and level 2 step 2, while level 3 is complete and stays on step 2. A skill without steps
    // fails the range check below and draws no description.
    const int32_t nStep = bComplete ? nSteps - 1 : std::max(int32_t(state.nLevel), 0);
    if (nStep >= 0 && nStep < nSteps)
    {
        const int32_t nText = pSkill->steps[size_t(nStep)].nDescriptionTextId;
        const uint32_t nColour = SkillFade(kSkillTextColour, fAlpha);
        float fPrefix = 0.0f;
        if (nStep > 0)
            if (const GlyphCode* p = CTextTable::GetText(CMenuSkills2::kTextNextStep))
            {
                float h = 0.0f;
                CEIHM_DrawInterface::MeasureText(p, kDefaultFontId, kSkillDescriptionSize, &fPrefix, &h);
                draw.DrawTextAligned(x + 121.0f, y + 35.0f, e_TextAlignLeft, p, kDefaultFontId, kSkillDescriptionSize, nColour);
                // Shifts the first line of the description past the prefix: its measured width
                // plus 5.7 units (19 x 0.3). On step 0 there is no prefix and the shift stays 0.
                fPrefix += kSkillDescriptionSize * 0.3f; // the blank after the prefix
            }
        if (nText >= 0)
        {
            if (const GlyphCode* p = CTextTable::GetText(nText))
                draw.DrawTextAligned(x + 121.0f + fPrefix, y + 35.0f, e_TextAlignLeft, p, kDefaultFontId, kSkillDescriptionSize, nColour);
            // A description takes two consecutive text ids. This second line starts at the left
            // edge, without the prefix's shift.
            if (const GlyphCode* p = CTextTable::GetText(nText + 1))
                draw.DrawTextAligned(x + 121.0f, y + 55.0f, e_TextAlignLeft, p, kDefaultFontId, kSkillDescriptionSize, nColour);
        }
    }
    // 3. Progress: the complete box, or the four quarters of the next step.
    if (bComplete)
    {
        const GlyphCode* p = CTextTable::GetText(CMenuSkills2::kTextComplete);
        float w = 0.0f, h = 0.0f;
        if (p)
            CEIHM_DrawInterface::MeasureText(p, kDefaultFontId, 20.0f, &w, &h);
        // The box follows the measured text with 5 units of margin on both sides and is at least
        // 20 high. Without a text, w and h stay 0 and a box of 10 by 20 remains.
        CGameMenu::DrawSprite(x + 120.0f, y + 80.0f, CGameMenu::kBlankTexture, w + 10.0f, std::max(h, 20.0f), -1, 0.0f,
                              fAlpha, 255, false, kSkillTrackColour);
        if (p)
            draw.DrawTextAligned(x + 125.0f, y + 80.0f, e_TextAlignLeft, p, kDefaultFontId, 20.0f, SkillFade(kSkillCompleteColour, fAlpha));
    }
    else
    {
        CGameMenu::DrawSprite(x + 120.0f, y + 80.0f, CGameMenu::kBlankTexture, 576.0f, 15.0f, -1, 0.0f, fAlpha, 255,
                              false, kSkillTrackColour);
        // Quarters with an index below the progress are filled: a progress of 2 fills 0 and 1 and
        // leaves 2 and 3 empty.
        for (int32_t i = 0; i < CMenuSkills2::kQuarters; ++i)
            CGameMenu::DrawSprite(x + 123.0f + CMenuSkills2::kQuarterStep * float(i), y + 83.0f, CGameMenu::kBlankTexture,
                                  CMenuSkills2::kQuarterWidth, CMenuSkills2::kQuarterHeight, -1,
                                  0.0f, fAlpha, 255, false,
                                  0xFF000000u | (i < state.nProgress ? kSkillFilledColour : kSkillEmptyColour));
    }
    // 4. The level the step needs, or the price of a quarter.
    char szLine[32];
    if (m_Screen.IsRowLevelRequired(m_nRow))
    {
        // The level is used directly as an index, so this relies on IsRowLevelRequired being true
        // only while the skill has a next step.
        std::snprintf(szLine, sizeof(szLine), "LVL Req. %d", int(pSkill->steps[size_t(state.nLevel)].nMinLevel));
        // A black copy one unit right and down, drawn first so that it becomes the shadow of the
        // red text.
        draw.DrawString(x + 721.0f, y + 41.0f, e_TextAlignLeft, szLine, kDefaultFontId, 18.0f, SkillFade(0x000000u, fAlpha));
        draw.DrawString(x + 720.0f, y + 40.0f, e_TextAlignLeft, szLine, kDefaultFontId, 18.0f, SkillFade(kSkillRequiredColour, fAlpha));
    }
    else if (const int32_t nPrice = CMenuSkills2::QuarterPrice(*pSkill, state.nLevel); nPrice >= 1)
    {
        std::snprintf(szLine, sizeof(szLine), "+%d", nPrice);
        draw.DrawString(x + 760.0f, y + 75.0f, e_TextAlignCentre, szLine, kDefaultFontId, 20.0f, SkillFade(kSkillPriceColour, fAlpha));
    }
}

// ---- the row's tooltip ----------------------------------------------------------------------------------

CPopUpSkill::CPopUpSkill(CMenuSkills2& screen, int32_t nRow, CEIHM_Button* pOwner)
    : CPopUpObject(pOwner), m_Screen(screen)
{
    (void)nRow;
}

// Starts from an empty list each time. The finished step is at index level - 1 and the next one at
// index level: with 3 steps, level 0 lists only the next, level 1 both, and level 3 only the
// finished one.
void CPopUpSkill::BuildLines()
{
    ClearTooltipLines();
    const SSkillRecord* pSkill = m_Screen.GetSkillRecord(m_nSkill);
    if (!pSkill)
        return;
    const int32_t nLevel = std::max(int32_t(m_Screen.GetSkillState(m_nSkill).nLevel), 0);
    const int32_t nSteps = int32_t(pSkill->steps.size());
    if (nLevel > 0 && nLevel <= nSteps)
    {
        AddLabelLine(CMenuSkills2::kTextCurrentStep, true);
        AddBonusBlockLines(pSkill->steps[size_t(nLevel - 1)].modifier);
    }
    if (nLevel < nSteps)
    {
        AddLabelLine(CMenuSkills2::kTextNextStep, true);
        AddBonusBlockLines(pSkill->steps[size_t(nLevel)].modifier);
    }
}

void CPopUpSkill::Layout()
{
    BuildLines();
    LayoutLines();
}

void CPopUpSkill::Draw()
{
    if (!m_pOwner)
        return;
    if (!m_pOwner->IsVisible() || m_nSkill < 0)
    {
        // Takes the tooltip away when its row is hidden or no longer bound to a skill, as neither
        // event calls it directly.
        Hide();
        return;
    }
    if (m_eFade == e_PopUpFade_Hidden || !m_pOwner->IsInClip())
        return;
    // The skill's state changes while the tooltip shows (a quarter bought): its lines follow it.
    Layout();
    if (GetLineCount() == 0)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The tooltip is drawn under zone -1, and the previous zone is put back afterwards so that
    // later drawing is clipped as before. The early returns all come before this switch, so none
    // of them can skip the restore.
    const int32_t nClip = draw.GetClipZone();
    draw.SetClipZone(-1);
    const CEIHM_Menu* pMenu = m_pOwner->GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    DrawLinesAt(m_fX, m_fY, fRatio * GetFadeAlpha());
    draw.SetClipZone(nClip);
}

// ---- the row's invisible tooltip button -------------------------------------------------------------------

CButtonInvisiblePopup::CButtonInvisiblePopup(CMenuSkills2& screen, int32_t nRow, float x, float y)
    : CGameButton(x, y, int32_t(kDefaultFontId), nullptr, 0, CButtonSkill2::kWidth, CButtonSkill2::kHeight),
      m_pPopUp(new CPopUpSkill(screen, nRow, this))
{
    // The row underneath already reacts to the same pointer, so this overlay adds no highlight
    // sound and does not attract the pointer.
    m_nHighlightSound = -1;
    m_bPointerMagnet = false;
}
