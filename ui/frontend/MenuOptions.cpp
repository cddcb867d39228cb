#include "ui/frontend/MenuOptions.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/drawing/DrawInterface.h"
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

// Main thread.
struct SOptionsScreenState
{
    CMenuOptions::SShellHooks hooks;
    IOptionsScreenRecord* pRecord = nullptr;
    CButtonQuantitySelection aSliders[CMenuOptions::kSliderCount];
    bool abCheckBoxes[2] = {};
    bool bChanged = false;
    bool bAsking = false;  // a back with changes waits for the confirmation's answer
    bool bOpening = false; // opened this frame
    int32_t nHighlight = 0;
    CGameMenu::CMouseFollower mouse;
};
SOptionsScreenState s_Options;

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

// The controls from the options.
void RefreshOptionControls()
{
    const IOptionsScreenRecord* p = s_Options.pRecord;
    if (!p)
        return;
    const float afFractions[CMenuOptions::kSliderCount] = {
        static_cast<float>(p->GetMusicVolume()) / 100.0f, static_cast<float>(p->GetSoundVolume()) / 100.0f,
        static_cast<float>(p->GetVoiceVolume()) / 100.0f, p->GetMapTransparency(),
        p->GetInterfaceScale(), CMenuOptions::FractionFromLuminosity(p->GetLuminosity())};
    for (int32_t n = 0; n < CMenuOptions::kSliderCount; ++n)
        s_Options.aSliders[n].SetFromFraction(afFractions[n]);
    s_Options.abCheckBoxes[0] = p->GetShowDamage();
    s_Options.abCheckBoxes[1] = p->GetDoubleControls();
}

// A used slider's value goes to its option at once.
void ApplySliderRow(int32_t nRow)
{
    IOptionsScreenRecord* p = s_Options.pRecord;
    if (!p)
        return;
    const float f = s_Options.aSliders[nRow].GetFraction();
    switch (nRow)
    {
    case CMenuOptions::e_Row_Music: p->SetMusicVolume(CMenuOptions::VolumeFromFraction(f)); break;
    case CMenuOptions::e_Row_Sound: p->SetSoundVolume(CMenuOptions::VolumeFromFraction(f)); break;
    case CMenuOptions::e_Row_Voice: p->SetVoiceVolume(CMenuOptions::VolumeFromFraction(f)); break;
    case CMenuOptions::e_Row_MapTransparency: p->SetMapTransparency(f); break;
    case CMenuOptions::e_Row_InterfaceScale: p->SetInterfaceScale(f); break;
    case CMenuOptions::e_Row_Luminosity: p->SetLuminosity(CMenuOptions::LuminosityFromFraction(f)); break;
    default: break;
    }
}

// Takes the screen off the stack; a back plays the closing sound. Then the screen below it opens: the
// pause menu inside a game level, else the start screen.
void CloseOptions(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.TakeOffStack(CMenuOptions::kMenuIndex))
        return;
    if (nCode == kMenuCodeBack)
        PlayOptionsSound(CMenuOptions::kSoundBackClose);
    LogPrintf("Options screen closed (code %d)\n", nCode);
    if (nCode != kMenuCodeBack && nCode != CMenuOptions::kCodeValidate && nCode != CMenuOptions::kCodeCancel)
        return;
    const int32_t nKind = s_Options.hooks.pfnGetLevelKind ? s_Options.hooks.pfnGetLevelKind() : 0;
    CGameMenu::CentreCursor();
    // The screen left without a closing transition: the one below may still be in its own.
    menus.PushMenu(nKind != 0 ? CMenuOptions::kMenuPause : CMenuOptions::kMenuStart, 1, 1);
}

// A pressed bottom button (the cancel button clicks with its own sound) or a switched check box.
void PressOptionsControl(CEIHM_MenuList& menus, int32_t nCode)
{
    if (IsCheckBoxRow(nCode))
    {
        CMenuOptions::SetCheckBox(menus, nCode, !CMenuOptions::GetCheckBox(nCode));
        return;
    }
    if (nCode == CMenuOptions::kCodeCancel)
        PlayOptionsSound(CMenuOptions::kSoundCancel);
    CMenuOptions::SelectMenu(menus, nCode);
}

int32_t PadOrderIndex(int32_t nCode)
{
    for (int32_t i = 0; i < kOptionsPadOrderCount; ++i)
        if (kOptionsPadOrder[i] == nCode)
            return i;
    return 0;
}

void UpdateOptionsPointer(CEIHM_MenuList& menus, bool bTakeInput)
{
    CGameMenu::SMouseRead mouse;
    if (!s_Options.mouse.Read(mouse) || !bTakeInput)
        return;
    const int32_t nUnder = CMenuOptions::ControlAt(mouse.fX, mouse.fY);
    if (nUnder < 0)
        return;
    if (mouse.bMoved)
        s_Options.nHighlight = nUnder;
    if (!mouse.bClick)
        return;
    if (IsSliderRow(nUnder))
        CMenuOptions::SetSliderFraction(menus, nUnder, (mouse.fX - CMenuOptions::kControlX) / CMenuOptions::kSliderWidth);
    else
        PressOptionsControl(menus, nUnder);
}
} // namespace

CMenuOptions::SShellHooks CMenuOptions::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_Options.hooks;
    s_Options.hooks = hooks;
    return previous;
}

IOptionsScreenRecord* CMenuOptions::SetRecord(IOptionsScreenRecord* pRecord)
{
    IOptionsScreenRecord* pPrevious = s_Options.pRecord;
    s_Options.pRecord = pRecord;
    return pPrevious;
}

int32_t CMenuOptions::VolumeFromFraction(float f)
{
    // Truncated; the slider's fractions are whole hundredths, kept whole against rounding.
    return std::clamp(static_cast<int32_t>(std::floor(f * 100.0f + 0.001f)), 0, 100);
}

float CMenuOptions::LuminosityFromFraction(float f)
{
    return (2.0f * f - 1.0f) * kLuminosityRange;
}

float CMenuOptions::FractionFromLuminosity(float fLuminosity)
{
    return (fLuminosity / kLuminosityRange + 1.0f) / 2.0f;
}

void CMenuOptions::Open()
{
    s_Options.bChanged = false;
    s_Options.bAsking = false;
    s_Options.bOpening = true;
    s_Options.nHighlight = 0;
    for (CButtonQuantitySelection& slider : s_Options.aSliders)
    {
        slider.SetMinimum(0);
        slider.SetMaximum(100);
        slider.SetFromFraction(1.0f);
    }
    CGameMenu::CentreCursor();
    RefreshOptionControls();
    if (s_Options.pRecord)
        s_Options.pRecord->CopyToBackup();
}

float CMenuOptions::GetSliderFraction(int32_t nRow)
{
    return IsSliderRow(nRow) ? s_Options.aSliders[nRow].GetFraction() : 0.0f;
}

bool CMenuOptions::GetCheckBox(int32_t nRow)
{
    return IsCheckBoxRow(nRow) && s_Options.abCheckBoxes[nRow - e_Row_ShowDamage];
}

bool CMenuOptions::HasChanged()
{
    return s_Options.bChanged;
}

int32_t CMenuOptions::GetHighlight()
{
    return s_Options.nHighlight;
}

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

void CMenuOptions::SetSliderFraction(CEIHM_MenuList& menus, int32_t nRow, float fFraction)
{
    if (!IsSliderRow(nRow))
        return;
    s_Options.aSliders[nRow].SetFromFraction(fFraction);
    SelectMenu(menus, nRow);
}

void CMenuOptions::SetCheckBox(CEIHM_MenuList& menus, int32_t nRow, bool bOn)
{
    if (!IsCheckBoxRow(nRow))
        return;
    s_Options.abCheckBoxes[nRow - e_Row_ShowDamage] = bOn;
    SelectMenu(menus, nRow);
}

void CMenuOptions::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    IOptionsScreenRecord* p = s_Options.pRecord;
    if (nCode >= 0 && nCode < e_Row_Count)
    {
        // Rows 6 and 7 change nothing until validation.
        s_Options.bChanged = true;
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
        RefreshOptionControls();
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
            p->SetShowDamage(GetCheckBox(e_Row_ShowDamage));
            p->SetDoubleControls(GetCheckBox(e_Row_DoubleControls));
            if (!p->SaveOptions())
                LogPrintf("Options screen: the options could not be written\n");
        }
        CloseOptions(menus, nCode);
        return;
    case kCodeCancel:
        if (p)
            p->RestoreBackup();
        CloseOptions(menus, nCode);
        return;
    default: break;
    }
    if (!s_Options.bChanged)
    {
        CloseOptions(menus, nCode);
        return;
    }
    if (s_Options.bAsking)
        return;
    if (!s_Options.hooks.pfnAskConfirmation)
    {
        LogPrintf("Options screen: no confirmation hook, the changes stay open\n");
        return;
    }
    s_Options.bAsking = true;
    s_Options.hooks.pfnAskConfirmation(kTextDiscardChanges, &CMenuOptions::OnConfirmAnswer);
}

void CMenuOptions::OnConfirmAnswer(CEIHM_MenuList& menus, int32_t nAnswer)
{
    if (!s_Options.bAsking)
        return;
    s_Options.bAsking = false;
    if (nAnswer == 0)
        SelectMenu(menus, kCodeCancel);
}

void CMenuOptions::OnConfirmAnswer(int32_t nAnswer)
{
    if (CEIHM_MenuList* pMenus = GetMenuList())
        OnConfirmAnswer(*pMenus, nAnswer);
}

void CMenuOptions::Update(CEIHM_MenuList& menus)
{
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Options.bOpening;
    s_Options.bOpening = false;
    if (!bTakeInput)
    {
        UpdateOptionsPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
    {
        SelectMenu(menus, kMenuCodeBack);
        UpdateOptionsPointer(menus, false);
        return;
    }
    const int32_t nAt = PadOrderIndex(s_Options.nHighlight);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalUp))
        s_Options.nHighlight = kOptionsPadOrder[(nAt + kOptionsPadOrderCount - 1) % kOptionsPadOrderCount];
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalDown))
        s_Options.nHighlight = kOptionsPadOrder[(nAt + 1) % kOptionsPadOrderCount];
    const int32_t nRow = s_Options.nHighlight;
    const int32_t nStep = (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalRight) ? 1 : 0) -
                          (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalLeft) ? 1 : 0);
    if (IsSliderRow(nRow) && nStep != 0)
    {
        CButtonQuantitySelection& slider = s_Options.aSliders[nRow];
        slider.SetValue(slider.GetValue() + nStep * kPadSliderStep);
        SelectMenu(menus, nRow);
    }
    else if (!IsSliderRow(nRow) && CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
    {
        PressOptionsControl(menus, nRow);
        UpdateOptionsPointer(menus, false);
        return;
    }
    UpdateOptionsPointer(menus, true);
}

void CMenuOptions::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    const bool bKeyboardMouse = s_Options.hooks.pfnIsKeyboardMouse && s_Options.hooks.pfnIsKeyboardMouse();
    CGameMenu::DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kInnerHeight, kTextTitle, !bKeyboardMouse);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        const float y = kRowY + kRowStep * static_cast<float>(nRow);
        const bool bHighlighted = s_Options.nHighlight == nRow;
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
            const float fFilled = kSliderWidth * std::clamp(s_Options.aSliders[nRow].GetFraction(), 0.0f, 1.0f);
            CGameMenu::DrawSprite(kControlX, fBarY, CGameMenu::kBlankTexture, kSliderWidth, kSliderBarHeight, -1, 0.0f,
                                  1.0f, 255, false, CGameMenu::kButtonBackColour);
            CGameMenu::DrawSprite(kControlX, fBarY, CGameMenu::kBlankTexture, fFilled, kSliderBarHeight, -1, 0.0f, 1.0f,
                                  255, false, CGameMenu::kButtonCaptionColour);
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
            const float fInset = kCheckBoxSize * 0.25f;
            CGameMenu::DrawSprite(kControlX + fInset, y + fInset, CGameMenu::kBlankTexture, kCheckBoxSize - 2.0f * fInset,
                                  kCheckBoxSize - 2.0f * fInset, -1, 0.0f, 1.0f, 255, false,
                                  bHighlighted ? 0xFF000000u : CGameMenu::kButtonCaptionColour);
        }
    }
    const struct
    {
        float x;
        int32_t nCode, nTextId;
    } kOptionsButtons[] = {{kDefaultButtonX, kCodeDefault, kTextDefault},
                           {kCancelButtonX, kCodeCancel, kTextCancel},
                           {kValidateButtonX, kCodeValidate, kTextValidate}};
    for (const auto& b : kOptionsButtons)
        CGameMenu::DrawMenuButton(b.x, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(b.nTextId),
                                  CGameMenu::kButtonMenuFont, s_Options.nHighlight == b.nCode);
}

std::unique_ptr<CGameMenu> CMenuOptions::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuOptions";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuOptions::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuOptions::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuOptions::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
