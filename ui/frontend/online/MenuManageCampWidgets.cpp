// The camp settings screen's widgets: the four labels, the players and friendly-fire selectors, the public
// box, the default-rights button with the pop-up of its rank, and the default, validate and cancel
// commands; the values go onto them and come back from them; the panel is drawn around them.
#include "ui/frontend/online/MenuManageCamp.h"

#include <algorithm>

#include "game/data/database/TextTable.h"
#include "net/session/RightsPresets.h"
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/frontend/online/PopUpRights.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
// These are the slots given to SetMatrix and AddButton. SetMatrixCount(3) makes room for them, so
// a fourth matrix needs that count raised too.
constexpr int32_t kMcMatrixLabels = 0;
constexpr int32_t kMcMatrixValues = 1;
constexpr int32_t kMcMatrixCommands = 2;
// Row i begins at 380 + i * 70, so the four rows lie at 380, 450, 520 and 590 with a gap of 10
// between them. The labels end at 520 + 584 = 1104, 20 short of the values.
constexpr float kMcLabelX = 520.0f, kMcFirstY = 380.0f, kMcRowStep = 70.0f, kMcRowHeight = 60.0f;
constexpr float kMcValueX = 1124.0f, kMcValueW = 248.0f, kMcLabelW = 584.0f;
// The ids, texts and x positions of the commands are read with one index, so an entry moved in one
// table must move in the others.
constexpr int32_t kMcCommandIds[3] = {CMenuManageCamp::e_Id_Default, CMenuManageCamp::e_Id_Validate,
                                      CMenuManageCamp::e_Id_Cancel};
constexpr int32_t kMcCommandTexts[3] = {0x1023144, 0x1023142, 0x1023143};
constexpr float kMcCommandX[3] = {500.0f, 1220.0f, 1000.0f};
} // namespace

// Creates the widgets without their texts; ShowValues has to run afterwards to fill in texts,
// ranges and values. A member takes its pointer only when AddButton returns 0, which is why
// ShowValues and PullValues test each pointer before using it.
void CMenuManageCamp::BuildWidgets()
{
    SetMatrixCount(3);
    SetMatrix(new CGameButtonMatrix(1, 4), kMcMatrixLabels, false);
    SetMatrix(new CGameButtonMatrix(1, 4), kMcMatrixValues, true);
    SetMatrix(new CGameButtonMatrix(1, 3), kMcMatrixCommands, false);
    for (int32_t i = 0; i < 4; ++i)
    {
        auto* pLabel = new CGameButton(kMcLabelX, kMcFirstY + static_cast<float>(i) * kMcRowStep, kDefaultFontId, nullptr, 0,
                                       kMcLabelW, kMcRowHeight);
        pLabel->m_PanelRegion = {int32_t(MenuSprites::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
        pLabel->m_nPanelColour = pLabel->m_nBackColour = 0xFF000000u;
        pLabel->m_nPanelFrame = -1;
        if (AddButton(pLabel, kMcMatrixLabels, i, 0, i) == 0)
            m_apLabels[i] = pLabel;
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        auto* pSelector = new CButtonQuantitySelection(kMcValueX, kMcFirstY + static_cast<float>(i) * kMcRowStep,
                                                       kMcValueW, kMcRowHeight, 20.0f, 20.0f);
        pSelector->m_nRangeLabelMode = CButtonQuantitySelection::e_RangeLabels_None;
        pSelector->m_nValueLabelMode = CButtonQuantitySelection::e_ValueLabel_Centred;
        // Row 1, friendly fire, is a percentage; row 0 is a plain number of players.
        pSelector->m_bPercent = i == 1;
        // A starting position only, replaced once ShowValues sets the range and the value.
        pSelector->SetFromFraction(1.0f);
        // The conditional yields the member itself, so the assignment stores row 0 in
        // m_pPlayersSelector and row 1 in m_pFireSelector.
        if (AddButton(pSelector, kMcMatrixValues, i == 0 ? e_Id_Players : e_Id_FriendlyFire, 0, i) == 0)
            (i == 0 ? m_pPlayersSelector : m_pFireSelector) = pSelector;
    }
    auto* pPublic = new CButtonCheckBox(kMcValueX, kMcFirstY + 2.0f * kMcRowStep, 60.0f, 60.0f, false);
    pPublic->SetShowBox(false);
    if (AddButton(pPublic, kMcMatrixValues, e_Id_Public, 0, 2) == 0)
        m_pPublicBox = pPublic;
    auto* pDefault = new CGameButton(kMcValueX, kMcFirstY + 3.0f * kMcRowStep, kDefaultFontId, nullptr, 0, kMcValueW,
                                     kMcRowHeight);
    pDefault->m_PanelRegion = {int32_t(MenuSprites::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
    pDefault->m_nPanelColour = pDefault->m_nBackColour = 0xFF000000u;
    pDefault->m_nPanelFrame = -1;
    // ShowValues later reaches this pop-up through the button's GetPartner to give it the rank.
    pDefault->LinkPartner(new CPopUpRights(pDefault));
    if (AddButton(pDefault, kMcMatrixValues, e_Id_DefaultRights, 0, 3) == 0)
        m_pDefaultRights = pDefault;
    for (int32_t n = 0; n < 3; ++n)
    {
        auto* pCommand = new CButtonMenu(kMcCommandX[n], 730.0f, kLargeFontId, nullptr, 200.0f, 60.0f);
        pCommand->m_nClickSound = kMcCommandIds[n] == e_Id_Cancel ? kInterfaceSoundCancel : kInterfaceSoundClick;
        if (AddButton(pCommand, kMcMatrixCommands, kMcCommandIds[n], 0, n) == 0)
            m_apCommands[n] = pCommand;
    }
}

// Copies the members onto the widgets and looks every text up again. It changes no setting, so it
// can be called whenever a member or the language has changed.
void CMenuManageCamp::ShowValues()
{
    for (int32_t i = 0; i < 4; ++i)
        if (m_apLabels[i])
        {
            m_apLabels[i]->SetText(CTextTable::GetText(kLabelTexts[i]), 30.0f, false, true, kDefaultFontId, 0, 0);
            // Row 3 names the default rights, which are shown only for a public camp; its button
            // is hidden by the same test below.
            m_apLabels[i]->SetVisible(i < 3 || m_bPublic);
        }
    if (m_pPlayersSelector)
    {
        // PullValues clamps to the same two constants, so the value shown and the value read back
        // share one range.
        m_pPlayersSelector->SetMinimum(kMinPlayers);
        m_pPlayersSelector->SetMaximum(kMaxPlayers);
        m_pPlayersSelector->SetValue(m_nPlayers);
    }
    if (m_pFireSelector)
    {
        m_pFireSelector->SetMinimum(kMinFriendlyFire);
        m_pFireSelector->SetMaximum(kMaxFriendlyFire);
        m_pFireSelector->SetValue(m_nFriendlyFire);
    }
    if (m_pPublicBox)
        m_pPublicBox->SetTicked(m_bPublic);
    if (m_pDefaultRights)
    {
        // The caption and the pop-up both take m_nDefaultRank here, so the name shown and the
        // rights listed belong to the same rank.
        m_pDefaultRights->SetText(CTextTable::GetText(static_cast<int32_t>(Network::PresetNameText(m_nDefaultRank))),
                                  30.0f, true, true, kDefaultFontId, 0xFF7F4A05u, 0xFF7F4A05u);
        if (auto* pRights = dynamic_cast<CPopUpRights*>(m_pDefaultRights->GetPartner()))
            pRights->SetRank(m_nDefaultRank);
        m_pDefaultRights->SetVisible(m_bPublic);
    }
    for (int32_t n = 0; n < 3; ++n)
        if (m_apCommands[n])
        {
            // Each button state has its own caption. It is read, given the new text and written
            // back, so whatever else that state's caption holds is kept.
            for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
            {
                CEIHM_Button::SCaption caption = m_apCommands[n]->GetCaption(s);
                caption.pText = CTextTable::GetText(kMcCommandTexts[n]);
                m_apCommands[n]->SetCaption(s, caption);
            }
            m_apCommands[n]->SetVisible(kMcCommandIds[n] != e_Id_Default || m_bCreating);
        }
}

// Reads the widgets back into the members. A widget that was not added leaves its member as it
// was.
void CMenuManageCamp::PullValues()
{
    if (m_pPlayersSelector)
        m_nPlayers = std::clamp(m_pPlayersSelector->GetValue(), kMinPlayers, kMaxPlayers);
    if (m_pFireSelector)
        m_nFriendlyFire = std::clamp(m_pFireSelector->GetValue(), kMinFriendlyFire, kMaxFriendlyFire);
    if (m_pPublicBox)
        m_bPublic = m_pPublicBox->IsTicked();
    ShowValues(); // the default-rank row follows the public box
}

void CMenuManageCamp::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The dimming follows the transition: fully open it is 178 / 255, about 0.7, and halfway about
    // 0.35.
    GetDrawInterface().DrawQuad(0.0f, 0.0f, kDesignWidth * 3.0f, kDesignHeight * 3.0f, kWhole, kBlankTexture,
                                ApplyFade(0xFF000000u, fAlpha * 178.0f / 255.0f));
    // The outer panel runs from y 270 to 810 and the inner one from 290 to 722, which leaves a
    // strip at the bottom for the commands at 730 to 790.
    DrawSprite(480.0f, 270.0f, kPanelOuterTexture, 960.0f, 540.0f, MenuSprites::kFramePanel, 5.0f, fAlpha, 178, false,
               0xFF000000u);
    DrawSprite(500.0f, 290.0f, kPanelInnerTexture, 920.0f, 432.0f, MenuSprites::kFrameInner, 5.0f, fAlpha, 255, false,
               0xFF000000u);
    DrawButtonPrompt(480.0f, 270.0f, m_bCreating ? kTitleCreate : kTitleRunning, false, -1);
    // The base class draws last, so that the panels do not cover what it draws.
    CGameMenu::DrawMain();
}
