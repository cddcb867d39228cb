// Asserts with call stacks and a list of ignored locations.
#include "engine/foundation/Assert.h"

#include "engine/foundation/Log.h"
#include "platform/CallStack.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// Caps the ignore list, which is a fixed array, so recording an ignored assert needs no
// allocation.
constexpr int kMaxIgnored = 100;
constexpr int kMaxFrames = 100;
// Size of the whole message, heading and call stack together; longer text is cut, not overflowed.
constexpr size_t kAssertText = 4096;

std::atomic<bool> s_bAssertsDisabled{false};
std::atomic<AssertCallback> s_pCallback{nullptr};

// The ignore list, under s_ignoreLock (asserts may come from any thread).
std::mutex s_ignoreLock;
// Entries are code addresses inside the asserting callers, compared but not dereferenced. Only the
// first s_nIgnored are valid.
const void* s_apIgnored[kMaxIgnored];
int s_nIgnored = 0;

int ShowBox(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const int nAnswer = EngineMessageBox(e_MessageBoxAbortRetryIgnore | e_MessageBoxIconError, pFormat, args);
    va_end(args);
    return nAnswer;
}

// Appends the frames captured after the asserting location pSite (or all of them when pSite is null or not
// among them), outermost numbered 0.
void AppendFrames(char* pText, size_t nCapacity, void* const* pFrames, int nFrames, int nFirst)
{
    // Appending starts at the existing terminator, so pText must already hold a terminated string.
    size_t nLength = std::strlen(pText);
    auto append = [&](const char* pAdd) {
        const size_t nAdd = std::strlen(pAdd);
        if (nLength + 1 >= nCapacity)
            return;
        // One byte is kept for the terminator. With capacity 4096 and 4090 characters present,
        // room is 5, and a longer line is cut to those 5.
        const size_t nRoom = nCapacity - 1 - nLength;
        const size_t nCopy = nAdd < nRoom ? nAdd : nRoom;
        std::memcpy(pText + nLength, pAdd, nCopy);
        nLength += nCopy;
        pText[nLength] = '\0';
    };
    append("\n");
    for (int i = nFirst; i < nFrames; ++i)
    {
        SCallStackSymbol symbol;
        LookupCallStackSymbol(pFrames[i], &symbol);
        char sLine[320];
        // Numbers count down to 0 at the outermost frame: with 12 frames and nFirst 3, the first
        // line is numbered 8.
        std::snprintf(sLine, sizeof(sLine), "\t %i: %s - (l.%i)\n", nFrames - i - 1, symbol.sName, symbol.nLine);
        append(sLine);
    }
}

int FindFrame(void* const* pFrames, int nFrames, const void* pSite)
{
    for (int i = 0; i < nFrames; ++i)
        if (pFrames[i] == pSite)
            return i;
    return -1;
}

__attribute__((noinline)) void Fail(const char* pFile, int nLine, const char* pExpression, const void* pSite)
{
    // Checked before any text or stack is built, so an ignored location costs just a locked search
    // of the list.
    if (IsAssertIgnored(pSite))
        return;
    char sText[kAssertText];
    std::snprintf(sText, sizeof(sText), "Assert from: %s (%d) \n \n Expression : %s\n", pFile ? pFile : "?", nLine,
                  pExpression ? pExpression : "?");
    void* apFrames[kMaxFrames];
    const int nFrames = CaptureCallStack(apFrames, kMaxFrames);
    const int nSite = FindFrame(apFrames, nFrames, pSite);
    // Starting at the site leaves out the assert machinery's own frames; if the site was not
    // captured, the whole stack is listed.
    AppendFrames(sText, sizeof(sText), apFrames, nFrames, nSite < 0 ? 0 : nSite);

    // The text goes through "%s" because the expression may contain percent signs, which would
    // otherwise be read as format directives.
    const int nAnswer = ShowBox("%s", sText);
    if (nAnswer == e_AnswerIgnore)
    {
        // The lock is taken only once the box has been answered, so other threads can still query
        // the list while it is open.
        std::lock_guard<std::mutex> guard(s_ignoreLock);
        if (s_nIgnored < kMaxIgnored)
            s_apIgnored[s_nIgnored++] = pSite;
        else
            DebugPrintf("Assert ignore list is full: %s (%d) will show again", pFile ? pFile : "?", nLine);
    }
    else if (nAnswer == e_AnswerAbort)
    {
        // Ends the process without running atexit handlers or static destructors.
        std::_Exit(-1);
    }
    else if (nAnswer == e_AnswerRetry)
    {
        BreakIntoDebugger();
    }
}
} // namespace

void SetAssertsDisabled(bool bDisabled) { s_bAssertsDisabled = bDisabled; }
bool AreAssertsDisabled() { return s_bAssertsDisabled; }

AssertCallback GetAssertCallback()
{
    // Loaded once, so the null test and the returned value agree even if another thread changes
    // the callback. Storing null brings back AssertCheck.
    AssertCallback pCallback = s_pCallback.load();
    return pCallback ? pCallback : &AssertCheck;
}

void SetAssertCallback(AssertCallback pCallback) { s_pCallback = pCallback; }

// Must stay out of line: the return address identifies the calling assert, and inlining would
// yield the enclosing function's caller instead.
__attribute__((noinline)) void AssertCheck(bool bCondition, const char* pFile, int nLine, const char* pExpression)
{
    if (bCondition || s_bAssertsDisabled)
        return;
    Fail(pFile, nLine, pExpression, __builtin_return_address(0));
}

// Does not consult s_bAssertsDisabled, unlike AssertCheck; only the ignore list can silence it.
__attribute__((noinline)) void AssertFailed(const char* pFile, int nLine, const char* pExpression)
{
    Fail(pFile, nLine, pExpression, __builtin_return_address(0));
}

__attribute__((noinline)) void AppendCallStack(char* pText, size_t nCapacity)
{
    if (!pText || nCapacity == 0)
        return;
    void* apFrames[kMaxFrames];
    const int nFrames = CaptureCallStack(apFrames, kMaxFrames);
    // Frame 0 is the return into this function's caller; list from there.
    AppendFrames(pText, nCapacity, apFrames, nFrames, 0);
}

bool IsAssertIgnored(const void* pSite)
{
    std::lock_guard<std::mutex> guard(s_ignoreLock);
    for (int i = 0; i < s_nIgnored; ++i)
        if (s_apIgnored[i] == pSite)
            return true;
    return false;
}

void ClearIgnoredAsserts()
{
    std::lock_guard<std::mutex> guard(s_ignoreLock);
    // Resetting the count is enough, as searches stop there and later entries overwrite the old
    // ones.
    s_nIgnored = 0;
}

int GetIgnoredAssertCount()
{
    std::lock_guard<std::mutex> guard(s_ignoreLock);
    return s_nIgnored;
}
