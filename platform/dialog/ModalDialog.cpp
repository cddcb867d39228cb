/*
 * Runs small modal dialogs by keeping the values of the controls apart from whatever displays
 * them. Running a dialog builds its state from the template, sends the procedure the init message,
 * hands both to the installed back-end and returns the result. The back-end changes values and
 * sends commands; the procedure answers by reading and setting values and by ending the dialog.
 * The back-ends here are the one that cancels for lack of a display, which is the default, and the
 * scripted one.
 */
#include "platform/dialog/ModalDialog.h"

#include <SDL.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace
{
// Without a display nothing can be asked: the dialog answers Cancel.
class CHeadlessDialogBackend final : public IDialogBackend
{
public:
    void Run(CModalDialog& dialog, const FDialogProcedure& procedure) override
    {
        CancelDialogWithoutDisplay(dialog, procedure, "without a display");
    }
};

CHeadlessDialogBackend s_HeadlessDialog;           // main thread
IDialogBackend* s_pDialogBackend = &s_HeadlessDialog;    // main thread
// GetText returns a reference, so an unknown control needs a string that outlives the call.
const std::string s_sNoDialogText;
} // namespace

CModalDialog::CModalDialog(const SDialogTemplate& dialog) : m_Template(dialog)
{
    // Each control gets a value entry, unchecked and visible. Only a label starts with its
    // template text; the text value of the other kinds starts empty until the procedure or the
    // back-end sets it.
    for (const SDialogControl& control : dialog.controls)
        m_Values.push_back({control.nId, false, true, control.nKind == e_DialogLabel ? control.sText : std::string()});
}

CModalDialog::SValue* CModalDialog::Find(int32_t nId)
{
    // With duplicate ids the first control wins. An unknown id gives null, which the setters
    // ignore and the getters turn into false or an empty text.
    for (SValue& value : m_Values)
        if (value.nId == nId)
            return &value;
    return nullptr;
}

const CModalDialog::SValue* CModalDialog::Find(int32_t nId) const
{
    for (const SValue& value : m_Values)
        if (value.nId == nId)
            return &value;
    return nullptr;
}

bool CModalDialog::IsChecked(int32_t nId) const
{
    const SValue* pValue = Find(nId);
    return pValue && pValue->bChecked;
}

void CModalDialog::SetChecked(int32_t nId, bool bOn)
{
    if (SValue* pValue = Find(nId))
        pValue->bChecked = bOn;
}

bool CModalDialog::GetNumber(int32_t nId, int32_t* pValue) const
{
    *pValue = 0;
    const SValue* pControl = Find(nId);
    if (!pControl || pControl->sText.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a new one.
    errno = 0;
    char* pEnd = nullptr;
    const long long n = std::strtoll(pControl->sText.c_str(), &pEnd, 10);
    // The whole text must be a number within 32 bits: "12a" stops at the "a", and "3000000000"
    // fits a long long but exceeds INT32_MAX. Both fail, and the output keeps its 0.
    if (errno != 0 || *pEnd != '\0' || n < INT32_MIN || n > INT32_MAX)
        return false;
    *pValue = static_cast<int32_t>(n);
    return true;
}

void CModalDialog::SetNumber(int32_t nId, int32_t nValue)
{
    SetText(nId, std::to_string(nValue));
}

const std::string& CModalDialog::GetText(int32_t nId) const
{
    const SValue* pValue = Find(nId);
    return pValue ? pValue->sText : s_sNoDialogText;
}

void CModalDialog::SetText(int32_t nId, const std::string& text)
{
    if (SValue* pValue = Find(nId))
        pValue->sText = text;
}

void CModalDialog::SetVisible(int32_t nId, bool bVisible)
{
    if (SValue* pValue = Find(nId))
        pValue->bVisible = bVisible;
}

bool CModalDialog::IsVisible(int32_t nId) const
{
    const SValue* pValue = Find(nId);
    return pValue && pValue->bVisible;
}

void CModalDialog::SetPosition(int32_t x, int32_t y)
{
    m_nX = x;
    m_nY = y;
}

void CModalDialog::End(int32_t nResult)
{
    // This only records the end; the back-end has to check HasEnded and stop. A later call
    // replaces the result.
    m_bEnded = true;
    m_nResult = nResult;
}

void CScriptedDialogBackend::Run(CModalDialog& dialog, const FDialogProcedure& procedure)
{
    for (const SDialogStep& step : m_Steps)
    {
        if (dialog.HasEnded())
            break;
        // An id the dialog does not have also counts as not visible, so such a step is skipped.
        if (!dialog.IsVisible(step.nControl))
            continue;
        // Typing changes the value without a message; the procedure sees the new text when it next
        // reads it.
        if (step.bType)
        {
            dialog.SetText(step.nControl, step.sText);
            continue;
        }
        // A check box is toggled before the command is sent, so the procedure already reads the
        // new state.
        for (const SDialogControl& control : dialog.GetTemplate().controls)
            if (control.nId == step.nControl && control.nKind == e_DialogCheckBox)
                dialog.SetChecked(step.nControl, !dialog.IsChecked(step.nControl));
        procedure(dialog, e_DialogCommand, step.nControl);
    }
    if (!dialog.HasEnded())
        dialog.End(kDialogCancel);
    // The dialog is a local of RunModalDialog and is gone after the run, so a copy is kept for
    // inspection.
    m_pLast = std::make_unique<CModalDialog>(dialog);
}

void CancelDialogWithoutDisplay(CModalDialog& dialog, const FDialogProcedure& procedure, const char* pWhy)
{
    std::fprintf(stderr, "The dialog \"%s\" cannot be shown %s: answered Cancel\n",
                 dialog.GetTemplate().sCaption.c_str(), pWhy);
    // The procedure hears of the cancel first and may end the dialog with a result of its own.
    // Cancel is forced if it reports the message as unhandled or leaves the dialog open.
    if (!procedure(dialog, e_DialogCommand, kDialogCancel) || !dialog.HasEnded())
        dialog.End(kDialogCancel);
}

IDialogBackend* SetDialogBackend(IDialogBackend* pBackend)
{
    // The default back-end is reported as null, so the returned value can be passed back to this
    // function later to restore the previous state.
    IDialogBackend* pOld = s_pDialogBackend == &s_HeadlessDialog ? nullptr : s_pDialogBackend;
    s_pDialogBackend = pBackend ? pBackend : &s_HeadlessDialog;
    return pOld;
}

bool HasDialogDisplay()
{
    return s_pDialogBackend != &s_HeadlessDialog;
}

void GetDesktopSize(int32_t* pWidth, int32_t* pHeight)
{
    *pWidth = *pHeight = 0;
    SDL_DisplayMode mode;
    // SDL can tell the desktop size only once its video part is running. Display 0 is the one
    // measured.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        *pWidth = mode.w;
        *pHeight = mode.h;
    }
}

int32_t RunModalDialog(const SDialogTemplate& dialog, const FDialogProcedure& procedure)
{
    CModalDialog running(dialog);
    // The procedure fills in the starting values here, before the back-end sees the dialog. Its
    // return value is not used, and the back-end runs even if the procedure has already ended the
    // dialog.
    procedure(running, e_DialogInit, 0);
    s_pDialogBackend->Run(running, procedure);
    return running.GetResult();
}
