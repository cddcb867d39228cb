// Message boxes through a replaceable handler; the default writes a line to standard error.
#include "platform/dialog/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace
{
class CStderrMessageBox : public IMessageBoxHandler
{
public:
    int Show(const char* pCaption, const char* pText, uint32_t nType) override
    {
        std::fprintf(stderr, "[%s] %s\n", pCaption ? pCaption : "", pText ? pText : "");
        switch (nType & e_MessageBoxButtonMask)
        {
        case e_MessageBoxAbortRetryIgnore: return e_AnswerIgnore;
        case e_MessageBoxYesNo:
        case e_MessageBoxYesNoCancel: return e_AnswerYes;
        case e_MessageBoxRetryCancel: return e_AnswerCancel;
        default: return e_AnswerOk;
        }
    }
};

CStderrMessageBox s_stderrBox;
// Set at start-up by the window side, read by any thread showing a box: an atomic.
std::atomic<IMessageBoxHandler*> s_pHandler{nullptr};
} // namespace

void SetMessageBoxHandler(IMessageBoxHandler* pHandler)
{
    s_pHandler.store(pHandler);
}

IMessageBoxHandler* GetMessageBoxHandler()
{
    IMessageBoxHandler* pHandler = s_pHandler.load();
    return pHandler ? pHandler : &s_stderrBox;
}

int ShowMessageBox(const char* pCaption, const char* pText, uint32_t nType)
{
    return GetMessageBoxHandler()->Show(pCaption, pText, nType);
}
