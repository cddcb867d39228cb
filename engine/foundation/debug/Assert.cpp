// Asserts with call stacks and a list of ignored locations.
#include "engine/foundation/debug/Assert.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallStack.h"
#include "platform/process/DebugOutput.h"
#include "platform/dialog/MessageBox.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
constexpr int kMaxIgnored = 100;
constexpr int kMaxFrames = 100;
constexpr size_t kAssertText = 4096;

std::atomic<bool> s_bAssertsDisabled{false};
std::atomic<AssertCallback> s_pCallback{nullptr};

// The ignore list, under s_ignoreLock (asserts may come from any thread). A location is the source file
// and line of the assert: return addresses move with inlining and tail calls, source locations do not.
struct SAssertLocation
{
    const char* m_pFile;   // the text of __FILE__ (string literals live for the whole run)
    int m_nLine;
};
std::mutex s_ignoreLock;
SAssertLocation s_aIgnored[kMaxIgnored];
int s_nIgnored = 0;

bool SameLocation(const SAssertLocation& a, const char* pFile, int nLine)
{
    return a.m_nLine == nLine && (a.m_pFile == pFile || (a.m_pFile && pFile && std::strcmp(a.m_pFile, pFile) == 0));
}

int ShowBox(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    const int nAnswer = EngineMessageBox(e_MessageBoxAbortRetryIgnore | e_MessageBoxIconError, pFormat, args);
    va_end(args);
    return nAnswer;
}

// Appends the captured frames from nFirst on, outermost numbered 0.
void AppendFrames(char* pText, size_t nCapacity, void* const* pFrames, int nFrames, int nFirst)
{
    size_t nLength = std::strlen(pText);
    auto append = [&](const char* pAdd) {
        const size_t nAdd = std::strlen(pAdd);
        if (nLength + 1 >= nCapacity)
            return;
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
        std::snprintf(sLine, sizeof(sLine), "\t %i: %s - (l.%i)\n", nFrames - i - 1, symbol.sName, symbol.nLine);
        append(sLine);
    }
}

// A capture made here starts with this function (frame 0) and AssertCheck or AssertFailed (frame 1); the
// asserting code follows.
__attribute__((noinline)) void Fail(const char* pFile, int nLine, const char* pExpression)
{
    if (IsAssertIgnored(pFile, nLine))
        return;
    char sText[kAssertText];
    std::snprintf(sText, sizeof(sText), "Assert from: %s (%d) \n \n Expression : %s\n", pFile ? pFile : "?", nLine,
                  pExpression ? pExpression : "?");
    void* apFrames[kMaxFrames];
    const int nFrames = CaptureCallStack(apFrames, kMaxFrames);
    AppendFrames(sText, sizeof(sText), apFrames, nFrames, nFrames > 2 ? 2 : 0);

    const int nAnswer = ShowBox("%s", sText);
    if (nAnswer == e_AnswerIgnore)
    {
        std::lock_guard<std::mutex> guard(s_ignoreLock);
        if (s_nIgnored < kMaxIgnored)
            s_aIgnored[s_nIgnored++] = SAssertLocation{pFile, nLine};
        else
            DebugPrintf("Assert ignore list is full: %s (%d) will show again", pFile ? pFile : "?", nLine);
    }
    else if (nAnswer == e_AnswerAbort)
    {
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
    AssertCallback pCallback = s_pCallback.load();
    return pCallback ? pCallback : &AssertCheck;
}

void SetAssertCallback(AssertCallback pCallback) { s_pCallback = pCallback; }

// The empty statements after the calls keep these frames (no tail calls), so Fail can skip exactly one.
__attribute__((noinline)) void AssertCheck(bool bCondition, const char* pFile, int nLine, const char* pExpression)
{
    if (bCondition || s_bAssertsDisabled)
        return;
    Fail(pFile, nLine, pExpression);
    __asm__ __volatile__("");
}

__attribute__((noinline)) void AssertFailed(const char* pFile, int nLine, const char* pExpression)
{
    Fail(pFile, nLine, pExpression);
    __asm__ __volatile__("");
}

__attribute__((noinline)) void AppendCallStack(char* pText, size_t nCapacity)
{
    if (!pText || nCapacity == 0)
        return;
    void* apFrames[kMaxFrames];
    const int nFrames = CaptureCallStack(apFrames, kMaxFrames);
    // Frame 0 is this function; the list starts with its caller.
    AppendFrames(pText, nCapacity, apFrames, nFrames, nFrames > 1 ? 1 : 0);
}

bool IsAssertIgnored(const char* pFile, int nLine)
{
    std::lock_guard<std::mutex> guard(s_ignoreLock);
    for (int i = 0; i < s_nIgnored; ++i)
        if (SameLocation(s_aIgnored[i], pFile, nLine))
            return true;
    return false;
}

void ClearIgnoredAsserts()
{
    std::lock_guard<std::mutex> guard(s_ignoreLock);
    s_nIgnored = 0;
}

int GetIgnoredAssertCount()
{
    std::lock_guard<std::mutex> guard(s_ignoreLock);
    return s_nIgnored;
}
