/*
 * Runs the options screen: sliders, check boxes and three bottom buttons, worked by pad or mouse
 * and tied to an IOptionsScreenRecord set from outside. Update reads the input, and a changed
 * slider, a toggled box or a pressed button ends in SelectMenu, which applies, saves, restores or
 * asks. Slider changes reach the record at once, while the check boxes are written to it only on
 * validation; Open takes the backup that cancel restores. Closing has two steps: Close keeps the
 * code in m_nChoice and starts the transition, then OnClosed uses that code to choose the next
 * screen. The record and each hook may be missing.
 */
#include "ui/frontend/controls/MenuOptions.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// The highlight's order under the pad: the rows, then default, cancel and validate as they stand left to
// right.
constexpr int32_t kOptionsPadOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, CMenuOptions::kCodeDefault,
                                        CMenuOptions::kCodeCancel, CMenuOptions::kCodeValidate};
// Eight rows and three buttons make 11 stops, with indices 0 to 10.
constexpr int32_t kOptionsPadOrderCount = static_cast<int32_t>(sizeof(kOptionsPadOrder) / sizeof(kOptionsPadOrder[0]));

// What the shell installs (main thread).
struct SOptionsShell
{
    CMenuOptions::SShellHooks hooks;
    // Not owned: nothing here deletes it, so whoever sets it must keep it alive until it is
    // replaced.
    IOptionsScreenRecord* pRecord = nullptr;
};
SOptionsShell s_Options;

// The sliders take the first rows, so a slider's row number is also its index in m_apSliders.
bool IsSliderRow(int32_t nRow)
{
    return nRow >= 0 && nRow < CMenuOptions::kSliderCount;
}

// These two rows must stay adjacent, ShowDamage first: nRow - e_Row_ShowDamage is the index into
// m_apCheckBoxes, so rows 6 and 7 give 0 and 1.
bool IsCheckBoxRow(int32_t nRow)
{
    return nRow == CMenuOptions::e_Row_ShowDamage || nRow == CMenuOptions::e_Row_DoubleControls;
}

void PlayOptionsSound(int32_t nSound)
{
    if (s_Options.hooks.pfnPlaySound)
        s_Options.hooks.pfnPlaySound(nSound);
}

int32_t PadOrderIndex(int32_t nCode)
{
    for (int32_t i = 0; i < kOptionsPadOrderCount; ++i)
        if (kOptionsPadOrder[i] == nCode)
            return i;
    // A code missing from the table counts as the first stop, so the next move starts from row 0.
    return 0;
}

// The captions' matrix clip zone (made on first use, again after the table is cleared).
int32_t s_nOptionsClipZone = -1;

// The bottom row in its matrix's order: default, validate, cancel.
constexpr float kOptionsBottomXs[3] = {CMenuOptions::kDefaultButtonX, CMenuOptions::kValidateButtonX,
                                CMenuOptions::kCancelButtonX};
// The three bottom arrays share one index, which is also the index in m_apBottom, so they must be
// reordered together. The pad order differs: there cancel comes before validate.
constexpr int32_t kOptionsBottomCodes[3] = {CMenuOptions::kCodeDefault, CMenuOptions::kCodeValidate,
                                     CMenuOptions::kCodeCancel};
constexpr int32_t kOptionsBottomTexts[3] = {CMenuOptions::kTextDefault, CMenuOptions::kTextValidate,
                                     CMenuOptions::kTextCancel};

void SetOptionsWidgetLit(CEIHM_Button* pButton, bool bLit)
{
    if (!pButton)
        return;
    // The state is set only when it differs, because SyncHighlight runs on every update and would
    // otherwise set the same state again each time.
    const int32_t eWant = bLit ? e_ButtonState_Highlighted : e_ButtonState_Normal;
    if (pButton->GetState() != eWant)
        pButton->SetState(eWant);
}
} // namespace

CMenuOptions::CMenuOptions()
{
    m_fOpenTime = kTransitionTime;
    m_fCloseTime = kTransitionTime;
    // Matrix 0 holds the captions, matrix 1 the sliders and check boxes, matrix 2 the bottom
    // buttons.
    SetMatrixCount(3);
    SetMatrix(new CGameButtonMatrix(1, e_Row_Count), 0, false);
    SetMatrix(new CGameButtonMatrix(1, e_Row_Count), 1, true);
    SetMatrix(new CGameButtonMatrix(1, 3), 2, false);
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        // Caption and control share this y, so they line up; row 2, for example, stands at kRowY
        // plus twice kRowStep.
        const float y = kRowY + kRowStep * static_cast<float>(nRow);
        // The caption on a plain black box without frame.
        auto* pLabel = new CGameButton(kCaptionX, y, int32_t(kDefaultFontId), nullptr, 0, kCaptionWidth, kRowHeight);
        pLabel->m_nPanelFrame = -1;
        pLabel->m_nPanelColour = pLabel->m_nBackColour = 0xFF000000u;
        pLabel->m_PanelRegion = {int32_t(0x10000u), 0.0f, 0.0f, 1.0f, 1.0f};
        m_apLabels[nRow] = pLabel;
        AddButton(pLabel, 0, nRow, 0, nRow);
        if (IsSliderRow(nRow))
        {
            auto* pSlider = new CButtonQuantitySelection(kControlX, y, kSliderWidth, kRowHeight, kSliderBarHeight,
                                                         kSliderLabelSize);
            pSlider->m_nRangeLabelMode = CButtonQuantitySelection::e_RangeLabels_None;
            pSlider->m_nValueLabelMode = CButtonQuantitySelection::e_ValueLabel_Below;
            // With a range of 0 to 100 one slider unit is one hundredth of the fraction.
            pSlider->SetMinimum(0);
            pSlider->SetMaximum(100);
            pSlider->SetFromFraction(1.0f);
            m_apSliders[nRow] = pSlider;
            AddButton(pSlider, 1, nRow, 0, nRow);
            continue;
        }
        auto* pBox = new CButtonCheckBox(kControlX, y, kCheckBoxSize, kCheckBoxSize, false);
        m_apCheckBoxes[nRow - e_Row_ShowDamage] = pBox;
        AddButton(pBox, 1, nRow, 0, nRow);
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        m_apBottom[i] = new CButtonMenu(kOptionsBottomXs[i], kButtonY, int32_t(kLargeFontId), nullptr, kButtonWidth,
                                        kButtonHeight);
        AddButton(m_apBottom[i], 2, kOptionsBottomCodes[i], 0, i);
    }
    // Index 2 is cancel in the bottom row's order.
    m_apBottom[2]->m_nClickSound = kInterfaceSoundCancel;
    // The screen leads the widgets: its matrices take no input of their own.
    for (int32_t n = 0; n < 3; ++n)
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(n))
            pMatrix->SetDeviceMask(0);
}

CMenuOptions::~CMenuOptions() = default;

const CButtonQuantitySelection* CMenuOptions::GetSlider(int32_t nRow) const
{
    // A row that has no slider gives null, so callers must check the result; the two getters below
    // follow the same rule.
    return IsSliderRow(nRow) ? m_apSliders[nRow] : nullptr;
}

const CButtonCheckBox* CMenuOptions::GetCheckBoxButton(int32_t nRow) const
{
    return IsCheckBoxRow(nRow) ? m_apCheckBoxes[nRow - e_Row_ShowDamage] : nullptr;
}

const CGameButton* CMenuOptions::GetCaptionButton(int32_t nRow) const
{
    return nRow >= 0 && nRow < e_Row_Count ? m_apLabels[nRow] : nullptr;
}

// Works out every lit state from m_nHighlight alone, so moving the highlight only means storing a
// new code there before the next call. The captions are left as they are.
void CMenuOptions::SyncHighlight()
{
    for (int32_t nRow = 0; nRow < kSliderCount; ++nRow)
        SetOptionsWidgetLit(m_apSliders[nRow], m_nHighlight == nRow);
    for (int32_t i = 0; i < 2; ++i)
        SetOptionsWidgetLit(m_apCheckBoxes[i], m_nHighlight == e_Row_ShowDamage + i);
    for (int32_t i = 0; i < 3; ++i)
        SetOptionsWidgetLit(m_apBottom[i], m_nHighlight == kOptionsBottomCodes[i]);
}

CMenuOptions::SShellHooks CMenuOptions::SetShellHooks(const SShellHooks& hooks)
{
    // The former hooks are handed back so that the caller can put them in place again later.
    return std::exchange(s_Options.hooks, hooks);
}

IOptionsScreenRecord* CMenuOptions::SetRecord(IOptionsScreenRecord* pRecord)
{
    IOptionsScreenRecord* pPrevious = s_Options.pRecord;
    s_Options.pRecord = pRecord;
    return pPrevious;
}

// 0.5 gives 50.001 and so 50, while 0.999 gives 99.901 and so 99. The clamp covers fractions
// outside 0 to 1: 1.2 ends at 100.
int32_t CMenuOptions::VolumeFromFraction(float f)
{
    // Truncated; the slider's fractions are whole hundredths, kept whole against rounding.
    return std::clamp(static_cast<int32_t>(std::floor(f * 100.0f + 0.001f)), 0, 100);
}

float CMenuOptions::LuminosityFromFraction(float f)
{
    // 0 maps to -kLuminosityRange, 0.5 to 0 and 1 to +kLuminosityRange.
    return (2.0f * f - 1.0f) * kLuminosityRange;
}

float CMenuOptions::FractionFromLuminosity(float fLuminosity)
{
    // The inverse of LuminosityFromFraction: half of kLuminosityRange gives (0.5 + 1) / 2 = 0.75.
    return (fLuminosity / kLuminosityRange + 1.0f) / 2.0f;
}

CMenuOptions* CMenuOptions::Get()
{
    return FindMenu<CMenuOptions>(kMenuIndex);
}

// Copies the record into the widgets. It sets them directly and not through SetSliderFraction or
// SetCheckBox, so SelectMenu is not entered and m_bChanged stays as it was. Without a record the
// widgets keep what they show.
void CMenuOptions::RefreshControls()
{
    const IOptionsScreenRecord* p = s_Options.pRecord;
    if (!p)
        return;
    // The entries must stand in row order, as n indexes m_apSliders. Volumes are stored as 0 to
    // 100, so 80 becomes 0.8; luminosity needs its own conversion, and the other two are fractions
    // already.
    const float afFractions[kSliderCount] = {
        static_cast<float>(p->GetMusicVolume()) / 100.0f, static_cast<float>(p->GetSoundVolume()) / 100.0f,
        static_cast<float>(p->GetVoiceVolume()) / 100.0f, p->GetMapTransparency(),
        p->GetInterfaceScale(), FractionFromLuminosity(p->GetLuminosity())};
    for (int32_t n = 0; n < kSliderCount; ++n)
        m_apSliders[n]->SetFromFraction(afFractions[n]);
    m_apCheckBoxes[0]->SetTicked(p->GetShowDamage());
    m_apCheckBoxes[1]->SetTicked(p->GetDoubleControls());
}

void CMenuOptions::ApplySliderRow(int32_t nRow)
{
    IOptionsScreenRecord* p = s_Options.pRecord;
    if (!p)
        return;
    // The value is read back from the widget, so the slider must be set before this is called.
    const float f = m_apSliders[nRow]->GetFraction();
    switch (nRow)
    {
    case e_Row_Music: p->SetMusicVolume(VolumeFromFraction(f)); break;
    case e_Row_Sound: p->SetSoundVolume(VolumeFromFraction(f)); break;
    case e_Row_Voice: p->SetVoiceVolume(VolumeFromFraction(f)); break;
    case e_Row_MapTransparency: p->SetMapTransparency(f); break;
    case e_Row_InterfaceScale: p->SetInterfaceScale(f); break;
    case e_Row_Luminosity: p->SetLuminosity(LuminosityFromFraction(f)); break;
    default: break;
    }
}

void CMenuOptions::Close(int32_t nCode)
{
    // The first code wins: until OnClosed clears m_nChoice, further calls do nothing.
    if (m_nChoice != kMenuCodeNone || GetState() == e_MenuState_Closing)
        return;
    // Only back sounds here; the sound for cancel is played in PressControl.
    if (nCode == kMenuCodeBack)
        PlayOptionsSound(kInterfaceSoundBack);
    LogPrintf("Options screen closed (code %d)\n", nCode);
    m_nChoice = nCode;
    // The base class must be named: this class's own SelectMenu returns at once now that m_nChoice
    // is set, and the closing would never start.
    CGameMenu::SelectMenu(nCode);
}

void CMenuOptions::OnClosed()
{
    CGameMenu::OnClosed();
    // The code is copied out and cleared first, so no choice is left behind even when the function
    // returns early.
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || (nCode != kMenuCodeBack && nCode != kCodeValidate && nCode != kCodeCancel))
        return;
    // Without the hook the kind counts as 0, which leads to the start screen and not to the pause
    // menu.
    const int32_t nKind = s_Options.hooks.pfnGetLevelKind ? s_Options.hooks.pfnGetLevelKind() : 0;
    CentreCursor();
    pMenus->PushMenu(nKind != 0 ? kMenuPause : kMenuStartGame, 1, 1);
}

void CMenuOptions::PressControl(int32_t nCode)
{
    if (IsCheckBoxRow(nCode))
    {
        // SetCheckBox calls SelectMenu itself, so the return below keeps the change from being
        // reported twice.
        SetCheckBox(nCode, !GetCheckBox(nCode));
        return;
    }
    // AnswerConfirmation calls SelectMenu directly and so does not pass through this sound.
    if (nCode == kCodeCancel)
        PlayOptionsSound(kInterfaceSoundCancel);
    SelectMenu(nCode);
}

void CMenuOptions::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuOptions");
    // Clears what an earlier visit may have left, above all m_nChoice, which would make SelectMenu
    // ignore everything.
    m_bChanged = false;
    m_bAsking = false;
    m_nHighlight = 0;
    m_nChoice = kMenuCodeNone;
    // Full sliders are the starting point; they stay so if there is no record for RefreshControls
    // to read.
    for (CButtonQuantitySelection* pSlider : m_apSliders)
    {
        pSlider->SetMinimum(0);
        pSlider->SetMaximum(100);
        pSlider->SetFromFraction(1.0f);
    }
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
        m_apLabels[nRow]->SetText(CTextTable::GetText(kRowTexts[nRow]), kCaptionSize, true, false, int32_t(kDefaultFontId),
                                  0, 0);
    for (int32_t i = 0; i < 3; ++i)
        m_apBottom[i]->SetText(CTextTable::GetText(kOptionsBottomTexts[i]), CButtonMenu::CaptionSize(int32_t(kLargeFontId)),
                               true, false, int32_t(kLargeFontId), 0x79671Cu,
                               CButtonMenu::kHighlightCaptionColour);
    if (CEIHM_ButtonMatrix* pLabels = GetMatrix(0))
    {
        SClipZoneRect zone;
        SClipZoneRect::Set(&zone, kClipLeft, kClipTop, kClipRight, kClipBottom, 0.0f, 0.0f, e_ClipAlignCentre);
        CEIHM_ButtonMatrix::SScrollView view = pLabels->GetScrollView();
        view.nZone = CEIHM_ClipZone::Ensure(s_nOptionsClipZone, zone);
        pLabels->SetScrollView(view);
    }
    CentreCursor();
    RefreshControls();
    SyncHighlight();
    // The backup is taken before any input is handled, so cancel returns to the values the screen
    // opened with.
    if (s_Options.pRecord)
        s_Options.pRecord->CopyToBackup();
}

float CMenuOptions::GetSliderFraction(int32_t nRow) const
{
    // 0 is also a valid slider fraction, so the result does not tell whether the row has a slider.
    return IsSliderRow(nRow) ? m_apSliders[nRow]->GetFraction() : 0.0f;
}

bool CMenuOptions::GetCheckBox(int32_t nRow) const
{
    return IsCheckBoxRow(nRow) && m_apCheckBoxes[nRow - e_Row_ShowDamage]->IsTicked();
}

// Returns a row number or a bottom button's code, the same values m_nHighlight holds, or -1 over
// nothing. Captions are not tested, so a click on one does nothing.
int32_t CMenuOptions::ControlAt(float fX, float fY) const
{
    for (int32_t nRow = 0; nRow < kSliderCount; ++nRow)
        if (m_apSliders[nRow]->HitTest(fX, fY))
            return nRow;
    for (const CButtonCheckBox* pBox : m_apCheckBoxes)
        if (pBox->HitTest(fX, fY))
            return pBox->code;
    for (const CButtonMenu* pButton : m_apBottom)
        if (pButton->HitTest(fX, fY))
            return pButton->code;
    return -1;
}

void CMenuOptions::SetSliderFraction(int32_t nRow, float fFraction)
{
    if (!IsSliderRow(nRow))
        return;
    // The widget goes first, because SelectMenu leads to ApplySliderRow, which reads the fraction
    // from it.
    m_apSliders[nRow]->SetFromFraction(fFraction);
    SelectMenu(nRow);
}

void CMenuOptions::SetCheckBox(int32_t nRow, bool bOn)
{
    if (!IsCheckBoxRow(nRow))
        return;
    // The widget alone holds the new tick until validation copies it into the record.
    m_apCheckBoxes[nRow - e_Row_ShowDamage]->SetTicked(bOn);
    SelectMenu(nRow);
}

void CMenuOptions::SelectMenu(int32_t nCode)
{
    // Refuses codes once a choice is made or the screen is closing, so a second press or a late
    // answer cannot act on a screen that is leaving.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || m_nChoice != kMenuCodeNone ||
        GetState() == e_MenuState_Closing)
        return;
    IOptionsScreenRecord* p = s_Options.pRecord;
    if (nCode >= 0 && nCode < e_Row_Count)
    {
        // Rows 6 and 7 change nothing until validation.
        m_bChanged = true;
        // Sliders act on the record straight away, which is why cancel needs a backup to undo
        // them.
        if (IsSliderRow(nCode))
            ApplySliderRow(nCode);
        return;
    }
    switch (nCode)
    {
    case kCodeDefault:
        DebugPrintf("SelectMenu index : %i - Set to default\n", nCode);
        // The record is changed first and the widgets are then reloaded from it. Nothing is saved
        // here, and the screen stays open.
        if (p)
            p->SetDefaults();
        RefreshControls();
        return;
    case kCodeValidate:
        DebugPrintf("SelectMenu index : %i - Validate changes\n", nCode);
        DebugPrintf("Music volume : %f\n", static_cast<double>(GetSliderFraction(e_Row_Music)));
        DebugPrintf("SFX volume : %f\n", static_cast<double>(GetSliderFraction(e_Row_Sound)));
        DebugPrintf("Voices volume : %f\n", static_cast<double>(GetSliderFraction(e_Row_Voice)));
        DebugPrintf("Map transp. value : %f\n", static_cast<double>(GetSliderFraction(e_Row_MapTransparency)));
        DebugPrintf("Luminosity value : %f\n", static_cast<double>(GetSliderFraction(e_Row_Luminosity)));
        DebugPrintf("GUI size : %f\n", static_cast<double>(GetSliderFraction(e_Row_InterfaceScale)));
        DebugPrintf("Show damages : %i\n", GetCheckBox(e_Row_ShowDamage) ? 1 : 0);
        DebugPrintf("Double controls : %i\n", GetCheckBox(e_Row_DoubleControls) ? 1 : 0);
        if (p)
        {
            // The check boxes must enter the record before SaveOptions; the sliders are already in
            // it. A failed save is only logged, and the screen closes all the same.
            p->SetShowDamage(GetCheckBox(e_Row_ShowDamage));
            p->SetDoubleControls(GetCheckBox(e_Row_DoubleControls));
            if (!p->SaveOptions())
                LogPrintf("Options screen: the options could not be written\n");
        }
        Close(nCode);
        return;
    case kCodeCancel:
        if (p)
            p->RestoreBackup();
        Close(nCode);
        return;
    default: break;
    }
    // Other codes, such as back, arrive here. m_bChanged records that a row was touched, not that
    // a value differs, so ticking a box and clearing it again still leads to the question.
    if (!m_bChanged)
    {
        Close(nCode);
        return;
    }
    // One question at a time: pressing back again while the answer is pending does not ask twice.
    if (m_bAsking)
        return;
    if (!s_Options.hooks.pfnAskConfirmation)
    {
        LogPrintf("Options screen: no confirmation hook, the changes stay open\n");
        return;
    }
    // Set before the hook is called, because a hook that answers at once would otherwise have its
    // answer dropped by AnswerConfirmation.
    m_bAsking = true;
    s_Options.hooks.pfnAskConfirmation(kTextDiscardChanges, &CMenuOptions::OnConfirmAnswer);
}

void CMenuOptions::AnswerConfirmation(int32_t nAnswer)
{
    if (!m_bAsking)
        return;
    m_bAsking = false;
    // Answer 0 discards the changes by the same path as cancel. With any other answer the screen
    // stays open and m_bChanged stays set, so the next back asks again.
    if (nAnswer == 0)
        SelectMenu(kCodeCancel);
}

void CMenuOptions::OnConfirmAnswer(int32_t nAnswer)
{
    // The screen is looked up when the answer comes, so no pointer is held while the question is
    // open; if none is found, the answer is dropped.
    if (CMenuOptions* pScreen = Get())
        pScreen->AnswerConfirmation(nAnswer);
}

void CMenuOptions::Update(float dt)
{
    CGameMenu::Update(dt);
    UpdateInput();
    // Runs after the input so that the lit widget matches a highlight moved in this same update.
    SyncHighlight();
}

void CMenuOptions::UpdateInput()
{
    if (!IsOpenOnTop(kMenuIndex))
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    // Both moves start from this index, so with up and down pressed together down wins: from row 3
    // the highlight ends on row 4.
    const int32_t nAt = PadOrderIndex(m_nHighlight);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up))
        m_nHighlight = kOptionsPadOrder[ListNavigation::Wrap(nAt, -1, kOptionsPadOrderCount)];
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down))
        m_nHighlight = kOptionsPadOrder[ListNavigation::Wrap(nAt, 1, kOptionsPadOrderCount)];
    // Read after the move, so left, right and confirm act on the newly highlighted control.
    const int32_t nRow = m_nHighlight;
    // Right and left together cancel out to 0, and the slider stays put.
    const int32_t nStep = (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right) ? 1 : 0) -
                          (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left) ? 1 : 0);
    if (IsSliderRow(nRow) && nStep != 0)
    {
        CButtonQuantitySelection& slider = *m_apSliders[nRow];
        slider.SetValue(slider.GetValue() + nStep * kPadSliderStep);
        SelectMenu(nRow);
    }
    else if (!IsSliderRow(nRow) && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
    {
        // A press may have started the closing, so the mouse is not read in this update.
        PressControl(nRow);
        return;
    }
    SMouseRead mouse;
    if (!ReadMenuMouse(mouse))
        return;
    const int32_t nUnder = ControlAt(mouse.fX, mouse.fY);
    if (nUnder < 0)
        return;
    // Only a moving pointer takes the highlight; one resting on a control would otherwise pull it
    // back from the pad on every update.
    if (mouse.bMoved)
        m_nHighlight = nUnder;
    if (!mouse.bClick)
        return;
    // A click on a slider sets it to the pointer's position along it; other controls are pressed.
    if (IsSliderRow(nUnder))
        SetSliderFraction(nUnder, m_apSliders[nUnder]->RelativeX(mouse.fX));
    else
        PressControl(nUnder);
}

void CMenuOptions::DrawMain()
{
    // Without the hook the pad is assumed, so the last argument of DrawTitledPanel is true.
    const bool bKeyboardMouse = s_Options.hooks.pfnIsKeyboardMouse && s_Options.hooks.pfnIsKeyboardMouse();
    // The panel is drawn before the widgets so that it lies beneath them.
    CGameMenu::DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kInnerHeight, kTextTitle, !bKeyboardMouse);
    // The widgets: captions (in their clip zone), sliders and check boxes, the bottom buttons.
    CGameMenu::DrawMain();
}
