/*
 * Shows a modal dialog that edits one shared set of cheat values. The init message copies the
 * values into the controls, the buttons then work on the controls, and OK copies them back and
 * ends the dialog. Cancel ends it without a copy, so the edits are lost. The values and the run
 * counter are plain globals without a lock.
 */
#include "online/account/CheatModes.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"
#include "platform/dialog/ModalDialog.h"

namespace
{
SCheatModes s_cheats;   // main thread
int s_nDialogRuns = 0;  // main thread
constexpr int32_t kDialogWidth = 260;
constexpr int32_t kDialogHeight = 220;

// Builds a fresh template for each run; the control ids tie it to CheatDialogProcedure, which
// reads and sets the controls by the same ids.
SDialogTemplate MakeCheatDialog()
{
    SDialogTemplate dialog;
    dialog.nResource = e_CheatDialogResource;
    dialog.sCaption = "Cheat modes";
    dialog.nWidth = kDialogWidth;
    dialog.nHeight = kDialogHeight;
    dialog.controls = {
        {e_CheatOk, e_DialogButton, "OK"},
        {e_CheatCancel, e_DialogButton, "Cancel"},
        {e_CheatReset, e_DialogButton, "Reset"},
        {e_CheatSetAll, e_DialogButton, "Set all cheat"},
        {e_CheatInfiniteLife, e_DialogCheckBox, "Infinite life"},
        {e_CheatConstantFrameRate, e_DialogCheckBox, "Constant Frame rate"},
        {e_CheatNoDeathWhenEnergyOver, e_DialogCheckBox, "Do not dead when energy is over"},
        {e_CheatIgnoreHit, e_DialogCheckBox, "Ignore hit"},
        {e_CheatNoNpcProcess, e_DialogCheckBox, "No PNJ Process"},
        {e_CheatFrameRate, e_DialogNumberBox, "Frame rate"},
    };
    return dialog;
}

bool CheatDialogProcedure(CModalDialog& dialog, int32_t nMessage, int32_t nControl)
{
    if (nMessage == e_DialogInit)
    {
        int32_t nDesktopWidth = 0, nDesktopHeight = 0;
        GetDesktopSize(&nDesktopWidth, &nDesktopHeight);
        const SDialogTemplate& t = dialog.GetTemplate();
        // Centres the dialog, rounding each half up: on a 1920 x 1080 desktop the 260 x 220 dialog
        // goes to 960 - 130 = 830 and 540 - 110 = 430.
        dialog.SetPosition((nDesktopWidth + 1) / 2 - (t.nWidth + 1) / 2, (nDesktopHeight + 1) / 2 - (t.nHeight + 1) / 2);
        dialog.SetChecked(e_CheatInfiniteLife, s_cheats.bInfiniteLife != 0);
        dialog.SetChecked(e_CheatConstantFrameRate, s_cheats.bConstantFrameRate != 0);
        dialog.SetChecked(e_CheatNoDeathWhenEnergyOver, s_cheats.bNoDeathWhenEnergyOver != 0);
        dialog.SetChecked(e_CheatIgnoreHit, s_cheats.bIgnoreHit != 0);
        dialog.SetChecked(e_CheatNoNpcProcess, s_cheats.bNoNpcProcess != 0);
        dialog.SetNumber(e_CheatFrameRate, s_cheats.nFrameRate);
        return true;
    }
    switch (nControl)
    {
    case e_CheatOk:
    {
        s_cheats.bInfiniteLife = dialog.IsChecked(e_CheatInfiniteLife) ? 1 : 0;
        s_cheats.bConstantFrameRate = dialog.IsChecked(e_CheatConstantFrameRate) ? 1 : 0;
        s_cheats.bNoDeathWhenEnergyOver = dialog.IsChecked(e_CheatNoDeathWhenEnergyOver) ? 1 : 0;
        s_cheats.bIgnoreHit = dialog.IsChecked(e_CheatIgnoreHit) ? 1 : 0;
        s_cheats.bNoNpcProcess = dialog.IsChecked(e_CheatNoNpcProcess) ? 1 : 0;
        int32_t nRate = 0;
        // A text that is no number leaves only the frame rate as it was; the check boxes above are
        // taken all the same and the dialog still ends with OK. No range is applied to the number
        // here.
        if (dialog.GetNumber(e_CheatFrameRate, &nRate))
            s_cheats.nFrameRate = nRate;
        else
            LogPrintf("Cheat modes: the frame rate \"%.32s\" is not a number, kept at %d\n",
                      dialog.GetText(e_CheatFrameRate).c_str(), s_cheats.nFrameRate);
        dialog.End(kDialogOk);
        return false;
    }
    case e_CheatCancel:
        dialog.End(kDialogCancel);
        return false;
    case e_CheatReset:
    case e_CheatSetAll:
        // Both buttons share this loop: one checks the three boxes, the other clears them. The
        // remaining controls are left alone, and s_cheats changes only if OK follows.
        for (int32_t nId : {e_CheatInfiniteLife, e_CheatIgnoreHit, e_CheatNoDeathWhenEnergyOver})
            dialog.SetChecked(nId, nControl == e_CheatSetAll);
        return false;
    default:
        return false;
    }
}
} // namespace

// The reference is to the live values, so a caller that keeps it sees the effect of a later OK.
SCheatModes& GetCheatModes()
{
    return s_cheats;
}

int32_t RunCheatModesDialog()
{
    TraceCall("RunCheatModesDialog");
    ++s_nDialogRuns;
    const int32_t nResult = RunModalDialog(MakeCheatDialog(), CheatDialogProcedure);
    LogPrintf("Cheat modes: %s\n", nResult == kDialogOk ? "OK, the cheats are set" : "cancelled, nothing changes");
    return nResult;
}

int GetCheatModesDialogRuns()
{
    return s_nDialogRuns;
}
