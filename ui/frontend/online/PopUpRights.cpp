/*
 * Shows one rank's rights as two lists, granted first and denied after. SetRank stores the rank
 * and counts its rights, Layout turns that count into a size and has the pop-up placed, and Draw
 * goes through the bits once for each list. The count and both lists come from GetShownFlags, so
 * they agree.
 */
#include "ui/frontend/online/PopUpRights.h"

#include <algorithm>
#include <bit>

#include "game/data/database/TextTable.h"
#include "net/session/RightsPresets.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "engine/foundation/resources/FontIds.h"
#include "net/session/NetworkRights.h"

namespace
{
constexpr uint32_t kCaptionColour = 0xFFF2CF39u;
constexpr float kTextSize = 20.0f;
constexpr uint32_t kBrightness = 178;
} // namespace

CPopUpRights::CPopUpRights() : CEIHM_ButtonPopUp(kTextCaption, kCaptionColour, kDefaultFontId, kTextSize, nullptr, 0xFF000000u, e_PopUpSide_Right) {}

CPopUpRights::CPopUpRights(CEIHM_Button* pOwner)
    : CEIHM_ButtonPopUp(kTextCaption, kCaptionColour, kDefaultFontId, kTextSize, pOwner, 0xFF000000u, e_PopUpSide_Right)
{
}

CPopUpRights::CPopUpRights(int32_t nRank) : CPopUpRights()
{
    SetRank(nRank);
}

// The mask keeps the twelve bits that have a name in kRightTexts; a higher bit would be counted
// without a line to show for it. A rank outside the presets gives 0, so every right is listed as
// denied.
uint32_t CPopUpRights::GetShownFlags() const
{
    return m_nRank >= 0 && m_nRank < Network::kRightsPresetCount ? Network::PresetPopupRights(m_nRank) & 0xFFFu : 0u;
}

void CPopUpRights::SetRank(int32_t nRank)
{
    m_nGranted = 0;
    // A rank of 7 becomes -1 and 4 stays 4. A negative rank is kept as given.
    m_nRank = nRank > 4 ? -1 : nRank;
    m_nGranted = std::popcount(GetShownFlags());
    if (m_bLaidOut)
        Layout();
}

void CPopUpRights::Layout()
{
    // Set before the owner test, so a later SetRank calls Layout again even if there was no owner
    // this time.
    m_bLaidOut = true;
    if (!m_pOwner)
        return;
    m_fWidth = 0.0f;
    for (const int32_t nText : kRightTexts)
    {
        float w = 0.0f, h = 0.0f;
        if (CEIHM_DrawInterface::MeasureText(CTextTable::GetText(nText), uint32_t(m_nFont), m_fTextSize, &w, &h))
            m_fWidth = std::max(m_fWidth, w);
    }
    // With every right granted, the title takes 50 (two lines), then come one heading and twelve
    // rights: 15 lines of 25, or 375. A second heading makes it 400.
    m_fHeight = (m_nGranted == Network::kRightCount ? 15.0f : 16.0f) * kLine;
    Place();
}

void CPopUpRights::Draw()
{
    if (GetFadeState() == e_PopUpFade_Hidden)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The zone is put back at the end; the return above comes before the change, so no path leaves
    // it altered.
    const int32_t nClip = draw.GetClipZone();
    draw.SetClipZone(-1);
    const float a = GetFadeAlpha();
    const CEIHM_Menu* pMenu = m_pOwner ? m_pOwner->GetMenu() : nullptr;
    const float fScreen = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // The alpha byte is replaced, not multiplied, so repeated frames do not darken the member. A
    // fade of 0.5 gives 114.
    m_nBackColour = (m_nBackColour & 0xFFFFFFu) | (uint32_t(std::clamp(a * 229.0f, 0.0f, 255.0f)) << 24);
    CGameMenu::DrawSprite(m_fX - 10.0f, m_fY - 10.0f, MenuSprites::kBlankTexture, m_fWidth + 20.0f, m_fHeight + 20.0f,
                          MenuSprites::kFramePopUp, 5.0f, fScreen, kBrightness, false, m_nBackColour);
    const uint32_t nAlpha = uint32_t(std::clamp(a * 255.0f, 0.0f, 255.0f)) << 24;
    const uint32_t nText = (m_nTextColour & 0xFFFFFFu) | nAlpha;
    // The mask keeps only the top bit of red: 0xF2CF39 becomes 0x800000, a dark red.
    const uint32_t nDenied = (m_nTextColour & 0x800000u) | nAlpha;
    float y = m_fY;
    draw.DrawText(m_fX, y, CTextTable::GetText(kTextTitle), uint32_t(m_nFont), m_fTextSize + 5.0f, nText, 0.0f, 0);
    y += 50.0f;
    const uint32_t nShown = GetShownFlags();
    if (m_nGranted > 0)
    {
        draw.DrawText(m_fX, y, CTextTable::GetText(kTextGranted), uint32_t(m_nFont), m_fTextSize, nText, 0.0f, 0);
        y += kLine;
        for (int32_t b = 0; b < Network::kRightCount; ++b)
            if (nShown & (1u << b))
            {
                draw.DrawText(m_fX, y, CTextTable::GetText(kRightTexts[b]), uint32_t(m_nFont), m_fTextSize, nText, 0.0f, 0);
                y += kLine;
            }
    }
    if (m_nGranted < Network::kRightCount)
    {
        draw.DrawText(m_fX, y, CTextTable::GetText(kTextDenied), uint32_t(m_nFont), m_fTextSize, nText, 0.0f, 0);
        y += kLine;
        for (int32_t b = 0; b < Network::kRightCount; ++b)
            if (!(nShown & (1u << b)))
            {
                draw.DrawText(m_fX, y, CTextTable::GetText(kRightTexts[b]), uint32_t(m_nFont), m_fTextSize, nDenied, 0.0f, 0);
                y += kLine;
            }
    }
    draw.SetClipZone(nClip);
}
