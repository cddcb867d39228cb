#pragma once
// Message boxes. The default handler writes one line to standard error and answers at once (OK, or Ignore
// for boxes that offer it); the window side installs a handler that shows a real box.
#include <cstdint>

// Box types (the low bits choose the buttons) and icons, combined with |.
enum EMessageBoxType : uint32_t
{
    e_MessageBoxOk = 0x0,
    e_MessageBoxOkCancel = 0x1,
    e_MessageBoxAbortRetryIgnore = 0x2,
    e_MessageBoxYesNoCancel = 0x3,
    e_MessageBoxYesNo = 0x4,
    e_MessageBoxRetryCancel = 0x5,
    e_MessageBoxButtonMask = 0xF,
    e_MessageBoxIconError = 0x10,
    e_MessageBoxIconQuestion = 0x20,
    e_MessageBoxIconWarning = 0x30,
    e_MessageBoxIconInformation = 0x40,
};

// Answers: the button that closed the box.
enum EMessageBoxAnswer : int
{
    e_AnswerOk = 1,
    e_AnswerCancel = 2,
    e_AnswerAbort = 3,
    e_AnswerRetry = 4,
    e_AnswerIgnore = 5,
    e_AnswerYes = 6,
    e_AnswerNo = 7,
};

class IMessageBoxHandler
{
public:
    virtual ~IMessageBoxHandler() = default;
    // Shows the box and returns the answer (EMessageBoxAnswer).
    virtual int Show(const char* pCaption, const char* pText, uint32_t nType) = 0;
};

// Installs a handler (null restores the standard-error line); the caller keeps ownership.
void SetMessageBoxHandler(IMessageBoxHandler* pHandler);
IMessageBoxHandler* GetMessageBoxHandler();
// Shows a box through the installed handler; returns its answer.
int ShowMessageBox(const char* pCaption, const char* pText, uint32_t nType);
