/*
 * Edits volumes, display values and two check boxes held in a record that the shell installs.
 * Update turns pad and mouse input into row and button codes, and SelectMenu decides what each
 * code does. Sliders write to the record at once, check boxes only on validation; Open has the
 * record keep a backup, which cancel restores. Leaving with changes asks first, and the answer
 * returns through OnConfirmAnswer. Close records one choice and blocks further codes until
 * OnClosed clears it and pushes the pause or start menu.
 */
#include "ui/frontend/MenuOptions.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/MenuCodes.h"

#include <algorithm>
#include <cmath>

namespace
{
// The highlight's order under the pad: the rows, then default, cancel and validate as they stand left to
// right.
constexpr int32_t kOptionsPadOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, CMenuOptions::kCodeDefault,
                                        CMenuOptions::kCodeCancel, CMenuOptions::kCodeValidate};
constexpr int32_t kOptionsPadOrderCount = static_cast<int32_t>(sizeof(kOptionsPadOrder) / sizeof(kOptionsPadOrder[0]));

// What the shell installs (main thread).
struct SOptionsShell
{
    CMenuOptions::SShellHooks hooks;
    // Not owned: it must outlive its time here. While it is null the controls still move, but
    // nothing is read or stored.
    IOptionsScreenRecord* pRecord = nullptr;
};
SOptionsShell s_Options;

// Slider rows come first, so a slider's row number is also its index in m_aSliders.
bool IsSliderRow(int32_t nRow)
{
    return nRow >= 0 && nRow < CMenuOptions::kSliderCount;
}

bool IsCheckBoxRow(int32_t nRow)
{
    return nRow == CMenuOptions::e_Row_ShowDamage || nRow == CMenuOptions::e_Row_DoubleControls;
}

void PlayOptionsSound(int32_t nSound)
{
    if (s_Options.hooks.pfnPlaySound)
        s_Options.hooks.pfnPlaySound(nSound);
}

// A code that is not in the order gives 0, so the highlight moves on from the first row.
int32_t PadOrderIndex(int32_t nCode)
{
    for (int32_t i = 0; i < kOptionsPadOrderCount; ++i)
        if (kOptionsPadOrder[i] == nCode)
            return i;
    return 0;
}

} // namespace

CMenuOptions::SShellHooks CMenuOptions::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_Options.hooks;
    s_Options.hooks = hooks;
    return previous;
}

// Swapping the record does not touch the controls; they show the old values until RefreshControls
// runs again.
IOptionsScreenRecord* CMenuOptions::SetRecord(IOptionsScreenRecord* pRecord)
{
    IOptionsScreenRecord* pPrevious = s_Options.pRecord;
    s_Options.pRecord = pRecord;
    return pPrevious;
}

// A product just under a whole, such as 28.99999, still gives 29, while 0.295 also gives 29
// because the rest is cut. Fractions outside 0 to 1 end at 0 or 100.
int32_t CMenuOptions::VolumeFromFraction(float f)
{
    // Truncated; the slider's fractions are whole hundredths, kept whole against rounding.
    return std::clamp(static_cast<int32_t>(std::floor(f * 100.0f + 0.001f)), 0, 100);
}

// Maps 0 to -kLuminosityRange, 0.5 to 0 and 1 to +kLuminosityRange.
float CMenuOptions::LuminosityFromFraction(float f)
{
    return (2.0f * f - 1.0f) * kLuminosityRange;
}

// The inverse of LuminosityFromFraction: luminosity 0 puts the slider in the middle, at 0.5. The
// result is not clamped.
float CMenuOptions::FractionFromLuminosity(float fLuminosity)
{
    return (fLuminosity / kLuminosityRange + 1.0f) / 2.0f;
}

CMenuOptions* CMenuOptions::Get()
{
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    return pMenus ? dynamic_cast<CMenuOptions*>(pMenus->GetMenu(kMenuIndex)) : nullptr;
}

// Sets the controls directly rather than through SetSliderFraction and SetCheckBox, so loading
// values neither marks the screen as changed nor writes them back.
void CMenuOptions::RefreshControls()
{
    const IOptionsScreenRecord* p = s_Options.pRecord;
    if (!p)
        return;
    // The entries must follow the order of the slider rows, since entry n goes to slider n.
    // Volumes are whole hundredths in the record (75 becomes 0.75); map transparency and interface
    // scale are taken as fractions already.
    const float afFractions[kSliderCount] = {
        static_cast<float>(p->GetMusicVolume()) / 100.0f, static_cast<float>(p->GetSoundVolume()) / 100.0f,
        static_cast<float>(p->GetVoiceVolume()) / 100.0f, p->GetMapTransparency(),
        p->GetInterfaceScale(), FractionFromLuminosity(p->GetLuminosity())};
    for (int32_t n = 0; n < kSliderCount; ++n)
        m_aSliders[n].SetFromFraction(afFractions[n]);
    m_abCheckBoxes[0] = p->GetShowDamage();
    m_abCheckBoxes[1] = p->GetDoubleControls();
}

// Changes the record but does not save it, which is why cancel needs the backup. The row indexes
// m_aSliders unchecked, so callers must pass a slider row.
void CMenuOptions::ApplySliderRow(int32_t nRow)
{
    IOptionsScreenRecord* p = s_Options.pRecord;
    if (!p)
        return;
    const float f = m_aSliders[nRow].GetFraction();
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
    // The first code wins; later ones are dropped until OnClosed has reset the choice.
    if (m_nChoice != kNoChoice || GetState() == e_MenuState_Closing)
        return;
    if (nCode == kMenuCodeBack)
        PlayOptionsSound(kSoundBackClose);
    LogPrintf("Options screen closed (code %d)\n", nCode);
    m_nChoice = nCode;
    // Called on the base by name: the override returns at once when m_nChoice is set, and the
    // screen would never start to close.
    CGameMenu::SelectMenu(nCode);
}

void CMenuOptions::OnClosed()
{
    CGameMenu::OnClosed();
    // Taken and reset before the early return below, so no old choice blocks the next opening.
    const int32_t nCode = m_nChoice;
    m_nChoice = kNoChoice;
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || (nCode != kMenuCodeBack && nCode != kCodeValidate && nCode != kCodeCancel))
        return;
    // Without the hook the level kind counts as 0, which leads to the start menu.
    const int32_t nKind = s_Options.hooks.pfnGetLevelKind ? s_Options.hooks.pfnGetLevelKind() : 0;
    CentreCursor();
    pMenus->PushMenu(nKind != 0 ? kMenuPause : kMenuStart, 1, 1);
}

// Handles a press from pad or mouse. The cancel sound is played here, so a cancel that follows
// from the confirmation's answer, which goes straight to SelectMenu, does not play it.
void CMenuOptions::PressControl(int32_t nCode)
{
    if (IsCheckBoxRow(nCode))
    {
        SetCheckBox(nCode, !GetCheckBox(nCode));
        return;
    }
    if (nCode == kCodeCancel)
        PlayOptionsSound(kSoundCancel);
    SelectMenu(nCode);
}

void CMenuOptions::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuOptions");
    m_bChanged = false;
    m_bAsking = false;
    m_nHighlight = 0;
    m_nChoice = kNoChoice;
    for (CButtonQuantitySelection& slider : m_aSliders)
    {
        // The limits come before the fraction, which is measured against them. The full value set
        // here is what shows when no record is installed.
        slider.SetMinimum(0);
        slider.SetMaximum(100);
        slider.SetFromFraction(1.0f);
    }
    CentreCursor();
    RefreshControls();
    // Taken before any slider can write to the record, so cancel brings back the values from the
    // moment of opening.
    if (s_Options.pRecord)
        s_Options.pRecord->CopyToBackup();
}

float CMenuOptions::GetSliderFraction(int32_t nRow) const
{
    return IsSliderRow(nRow) ? m_aSliders[nRow].GetFraction() : 0.0f;
}

bool CMenuOptions::GetCheckBox(int32_t nRow) const
{
    // The two check box rows must be neighbours: the first has index 0, the second 1. Other rows
    // read as off.
    return IsCheckBoxRow(nRow) && m_abCheckBoxes[nRow - e_Row_ShowDamage];
}

// Finds the row or button under a point, or -1. Lower edges belong to a control and upper edges do
// not, so touching areas never both match. A row counts only over its slider or box, not over its
// caption.
int32_t CMenuOptions::ControlAt(float fX, float fY)
{
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        const float fTop = kRowY + kRowStep * static_cast<float>(nRow);
        const float fWidth = IsSliderRow(nRow) ? kSliderWidth : kCheckBoxSize;
        if (fY >= fTop && fY < fTop + kRowHeight && fX >= kControlX && fX < kControlX + fWidth)
            return nRow;
    }
    if (fY < kButtonY || fY >= kButtonY + kButtonHeight)
        return -1;
    const struct
    {
        float fX;
        int32_t nCode;
    } buttons[] = {{kDefaultButtonX, kCodeDefault}, {kCancelButtonX, kCodeCancel}, {kValidateButtonX, kCodeValidate}};
    for (const auto& b : buttons)
        if (fX >= b.fX && fX < b.fX + kButtonWidth)
            return b.nCode;
    return -1;
}

void CMenuOptions::SetSliderFraction(int32_t nRow, float fFraction)
{
    if (!IsSliderRow(nRow))
        return;
    m_aSliders[nRow].SetFromFraction(fFraction);
    // The new value is already in the slider, where ApplySliderRow picks it up.
    SelectMenu(nRow);
}

void CMenuOptions::SetCheckBox(int32_t nRow, bool bOn)
{
    if (!IsCheckBoxRow(nRow))
        return;
    m_abCheckBoxes[nRow - e_Row_ShowDamage] = bOn;
    SelectMenu(nRow);
}

void CMenuOptions::SelectMenu(int32_t nCode)
{
    // Codes are ignored while the menu is off the stack and once a choice has been made.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || m_nChoice != kNoChoice ||
        GetState() == e_MenuState_Closing)
        return;
    IOptionsScreenRecord* p = s_Options.pRecord;
    if (nCode >= 0 && nCode < e_Row_Count)
    {
        // Rows 6 and 7 change nothing until validation.
        m_bChanged = true;
        if (IsSliderRow(nCode))
            ApplySliderRow(nCode);
        return;
    }
    switch (nCode)
    {
    case kCodeDefault:
        DebugPrintf("SelectMenu index : %i - Set to default\n", nCode);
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
            // The check boxes reach the record only here; the sliders have already written theirs.
            p->SetShowDamage(GetCheckBox(e_Row_ShowDamage));
            p->SetDoubleControls(GetCheckBox(e_Row_DoubleControls));
            // A failed save is logged and the screen closes all the same.
            if (!p->SaveOptions())
                LogPrintf("Options screen: the options could not be written\n");
        }
        Close(nCode);
        return;
    case kCodeCancel:
        // Undoes what the sliders have written to the record since opening.
        if (p)
            p->RestoreBackup();
        Close(nCode);
        return;
    default: break;
    }
    // Codes without a case of their own, such as back, come here and close at once if nothing was
    // changed.
    if (!m_bChanged)
    {
        Close(nCode);
        return;
    }
    if (m_bAsking)
        return;
    if (!s_Options.hooks.pfnAskConfirmation)
    {
        LogPrintf("Options screen: no confirmation hook, the changes stay open\n");
        return;
    }
    // Set before the hook is called, because AnswerConfirmation ignores answers while it is false
    // and a hook might answer within the call.
    m_bAsking = true;
    s_Options.hooks.pfnAskConfirmation(kTextDiscardChanges, &CMenuOptions::OnConfirmAnswer);
}

void CMenuOptions::AnswerConfirmation(int32_t nAnswer)
{
    if (!m_bAsking)
        return;
    m_bAsking = false;
    // 0 means that the changes may go, so the screen leaves by the cancel path and restores the
    // backup. Any other answer keeps it open with the changes.
    if (nAnswer == 0)
        SelectMenu(kCodeCancel);
}

void CMenuOptions::OnConfirmAnswer(int32_t nAnswer)
{
    // The answer may come after the screen is gone, so it is looked up afresh.
    if (CMenuOptions* pScreen = Get())
        pScreen->AnswerConfirmation(nAnswer);
}

void CMenuOptions::Update(float dt)
{
    CGameMenu::Update(dt);
    // Input counts only while this menu is on top, so one pushed above it does not share its
    // presses.
    if (GetState() != e_MenuState_Open || !m_pMenuList || m_pMenuList->GetTopMenu() != kMenuIndex)
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    const int32_t nAt = PadOrderIndex(m_nHighlight);
    // Adding the count before taking one off keeps the remainder from going negative: with 11
    // entries, up from 0 gives 10 % 11 = 10, the validate button, and down from 10 gives 0.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up))
        m_nHighlight = kOptionsPadOrder[(nAt + kOptionsPadOrderCount - 1) % kOptionsPadOrderCount];
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down))
        m_nHighlight = kOptionsPadOrder[(nAt + 1) % kOptionsPadOrderCount];
    // Holds a button's code when the highlight is on a button; IsSliderRow is then false and only
    // confirm acts.
    const int32_t nRow = m_nHighlight;
    // Left and right pressed together cancel out to 0.
    const int32_t nStep = (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right) ? 1 : 0) -
                          (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left) ? 1 : 0);
    if (IsSliderRow(nRow) && nStep != 0)
    {
        CButtonQuantitySelection& slider = m_aSliders[nRow];
        slider.SetValue(slider.GetValue() + nStep * kPadSliderStep);
        SelectMenu(nRow);
    }
    else if (!IsSliderRow(nRow) && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
    {
        PressControl(nRow);
        return;
    }
    SMouseRead mouse;
    if (!ReadMenuMouse(mouse))
        return;
    const int32_t nUnder = ControlAt(mouse.fX, mouse.fY);
    if (nUnder < 0)
        return;
    // Only a moving mouse takes the highlight, so a resting pointer does not pull it back from the
    // pad.
    if (mouse.bMoved)
        m_nHighlight = nUnder;
    if (!mouse.bClick)
        return;
    // ControlAt has made sure that x lies on the slider, so the fraction stays between 0 and 1: a
    // click a quarter of the way along gives 0.25.
    if (IsSliderRow(nUnder))
        SetSliderFraction(nUnder, (mouse.fX - kControlX) / kSliderWidth);
    else
        PressControl(nUnder);
}

void CMenuOptions::DrawMain()
{
    CGameMenu::DrawMain();
    // Without the hook the screen is drawn as for a pad.
    const bool bKeyboardMouse = s_Options.hooks.pfnIsKeyboardMouse && s_Options.hooks.pfnIsKeyboardMouse();
    CGameMenu::DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kInnerHeight, kTextTitle, !bKeyboardMouse);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        // ControlAt uses the same row formula; change both together, or clicks will miss what is
        // drawn.
        const float y = kRowY + kRowStep * static_cast<float>(nRow);
        const bool bHighlighted = m_nHighlight == nRow;
        // The caption on its plain black panel.
        CGameMenu::DrawSprite(kCaptionX, y, CGameMenu::kBlankTexture, kCaptionWidth, kRowHeight, -1, 0.0f, 1.0f, 255,
                              false, 0xFF000000u);
        draw.DrawTextCentred(kCaptionX + kCaptionWidth * 0.5f, y + kRowHeight * 0.5f, CTextTable::GetText(kRowTexts[nRow]),
                             kCaptionFont, kCaptionSize, CGameMenu::kButtonCaptionColour, 0.0f, 0xFF000000u);
        const uint32_t nControl = bHighlighted ? CGameMenu::kButtonCaptionColour : CGameMenu::kButtonBackColour;
        if (IsSliderRow(nRow))
        {
            // The bar across the slider's width, its filled part up to the value, the knob at the value.
            const float fBarY = y + (kRowHeight - kSliderBarHeight) * 0.5f;
            // Clamped for drawing only, so a fraction outside 0 to 1 cannot push the bar or knob
            // off the slider.
            const float fFilled = kSliderWidth * std::clamp(m_aSliders[nRow].GetFraction(), 0.0f, 1.0f);
            CGameMenu::DrawSprite(kControlX, fBarY, CGameMenu::kBlankTexture, kSliderWidth, kSliderBarHeight, -1, 0.0f,
                                  1.0f, 255, false, CGameMenu::kButtonBackColour);
            CGameMenu::DrawSprite(kControlX, fBarY, CGameMenu::kBlankTexture, fFilled, kSliderBarHeight, -1, 0.0f, 1.0f,
                                  255, false, CGameMenu::kButtonCaptionColour);
            // The knob is as wide as the bar is high and is moved left by half of that, which
            // centres it on the value.
            CGameMenu::DrawSprite(kControlX + fFilled - kSliderBarHeight * 0.5f, y, CGameMenu::kBlankTexture,
                                  kSliderBarHeight, kRowHeight, -1, 0.0f, 1.0f, 255, false,
                                  bHighlighted ? 0xFFFFFFFFu : CGameMenu::kButtonCaptionColour);
            continue;
        }
        // The check box, filled inside while on.
        CGameMenu::DrawSprite(kControlX, y, CGameMenu::kBlankTexture, kCheckBoxSize, kCheckBoxSize, -1, 0.0f, 1.0f, 255,
                              false, nControl);
        if (GetCheckBox(nRow))
        {
            // A quarter is left free on each side, so the mark is half the box's size: a box of 40
            // would get a mark of 20.
            const float fInset = kCheckBoxSize * 0.25f;
            CGameMenu::DrawSprite(kControlX + fInset, y + fInset, CGameMenu::kBlankTexture, kCheckBoxSize - 2.0f * fInset,
                                  kCheckBoxSize - 2.0f * fInset, -1, 0.0f, 1.0f, 255, false,
                                  bHighlighted ? 0xFF000000u : CGameMenu::kButtonCaptionColour);
        }
    }
    // Positions and codes match the button table in ControlAt and have to stay in step with it.
    const struct
    {
        float x;
        int32_t nCode, nTextId;
    } kOptionsButtons[] = {{kDefaultButtonX, kCodeDefault, kTextDefault},
                           {kCancelButtonX, kCodeCancel, kTextCancel},
                           {kValidateButtonX, kCodeValidate, kTextValidate}};
    for (const auto& b : kOptionsButtons)
        CGameMenu::DrawMenuButton(b.x, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(b.nTextId),
                                  CGameMenu::kButtonMenuFont, m_nHighlight == b.nCode);
}
