#pragma once
// Small modal dialogs of the developer tools: a caption and a few controls (buttons, check boxes, number
// boxes, labels) handled by a procedure, as the dialog's owner writes it. The back-end shows the dialog
// and feeds the procedure: without a display the dialog answers Cancel at once (logged); the windowed game
// installs the SDL window back-end (platform/dialog/ModalDialogPC.h); tests install a scripted back-end that
// clicks and types as they say.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum EDialogControlKind : int32_t
{
    e_DialogButton = 0,
    e_DialogCheckBox = 1,
    e_DialogNumberBox = 2, // a signed number
    e_DialogLabel = 3,
    e_DialogTextBox = 4, // a line of text, at most kDialogTextChars characters typed
};
inline constexpr int32_t kDialogTextChars = 1023;

enum EDialogMessage : int32_t
{
    e_DialogInit = 0,    // before it is shown
    e_DialogCommand = 1, // a button or check box was used
};

inline constexpr int32_t kDialogOk = 1;
inline constexpr int32_t kDialogCancel = 2;

struct SDialogControl
{
    int32_t nId = 0;
    int32_t nKind = e_DialogButton;
    std::string sText;
};

struct SDialogTemplate
{
    int32_t nResource = 0;
    std::string sCaption;
    int32_t nWidth = 0;  // pixels
    int32_t nHeight = 0;
    std::vector<SDialogControl> controls;
};

// A dialog while it runs: the controls' values, its place, and whether (and how) it has ended.
class CModalDialog
{
public:
    explicit CModalDialog(const SDialogTemplate& dialog);
    const SDialogTemplate& GetTemplate() const { return m_Template; }
    bool IsChecked(int32_t nId) const;
    void SetChecked(int32_t nId, bool bOn);
    // The number box's value; false (0) when its text is not a signed 32-bit number.
    bool GetNumber(int32_t nId, int32_t* pValue) const;
    void SetNumber(int32_t nId, int32_t nValue);
    const std::string& GetText(int32_t nId) const;
    void SetText(int32_t nId, const std::string& text);
    // A hidden control is neither drawn nor used; every control starts shown.
    void SetVisible(int32_t nId, bool bVisible);
    bool IsVisible(int32_t nId) const;
    void SetPosition(int32_t x, int32_t y);
    int32_t GetX() const { return m_nX; }
    int32_t GetY() const { return m_nY; }
    void End(int32_t nResult);
    bool HasEnded() const { return m_bEnded; }
    int32_t GetResult() const { return m_nResult; }

private:
    struct SValue
    {
        int32_t nId = 0;
        bool bChecked = false;
        bool bVisible = true;
        std::string sText;
    };
    SValue* Find(int32_t nId);
    const SValue* Find(int32_t nId) const;

    SDialogTemplate m_Template;
    std::vector<SValue> m_Values;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    bool m_bEnded = false;
    int32_t m_nResult = kDialogCancel;
};

// The procedure: a message and the control it concerns; true when it handled the message.
using FDialogProcedure = std::function<bool(CModalDialog& dialog, int32_t nMessage, int32_t nControl)>;

class IDialogBackend
{
public:
    virtual ~IDialogBackend() = default;
    // Shows the dialog (already initialised) and feeds the procedure until the dialog ends.
    virtual void Run(CModalDialog& dialog, const FDialogProcedure& procedure) = 0;
};

// One step of a scripted dialog: use a control (a click, or a check box toggled), or type into one.
struct SDialogStep
{
    SDialogStep(int32_t nId) : nControl(nId) {} // a click
    SDialogStep(int32_t nId, std::string text) : nControl(nId), bType(true), sText(std::move(text)) {}
    int32_t nControl = 0;
    bool bType = false;
    std::string sText;
};

// Plays the steps in order (a step on a hidden control does nothing, as a user cannot reach it); a dialog
// still open after them is cancelled.
class CScriptedDialogBackend final : public IDialogBackend
{
public:
    explicit CScriptedDialogBackend(std::vector<SDialogStep> steps) : m_Steps(std::move(steps)) {}
    void Run(CModalDialog& dialog, const FDialogProcedure& procedure) override;
    // The last dialog's state when it ended.
    const CModalDialog* GetLastDialog() const { return m_pLast.get(); }

private:
    std::vector<SDialogStep> m_Steps;
    std::unique_ptr<CModalDialog> m_pLast;
};

// What a back-end does when it cannot show the dialog: says why on standard error, gives the procedure
// Cancel and ends the dialog with Cancel if the procedure left it open.
void CancelDialogWithoutDisplay(CModalDialog& dialog, const FDialogProcedure& procedure, const char* pWhy);

// Installs a back-end (not owned); null goes back to the one without display. Returns the previous.
// HasDialogDisplay: false while the back-end without display is the one installed.
IDialogBackend* SetDialogBackend(IDialogBackend* pBackend);
bool HasDialogDisplay();
// The desktop's size in pixels (0 x 0 without a display).
void GetDesktopSize(int32_t* pWidth, int32_t* pHeight);
// Initialises the dialog through the procedure, runs it on the back-end and returns how it ended.
int32_t RunModalDialog(const SDialogTemplate& dialog, const FDialogProcedure& procedure);
