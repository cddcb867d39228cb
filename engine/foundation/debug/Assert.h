#pragma once
// Asserts: a failed condition shows the expression with the call stack in an abort/retry/ignore box
// (while engine messages are on). Ignore keeps that assert from showing again.
#include <cstddef>

// The failure callback of the bounded text operations: (condition, file, line, expression).
using AssertCallback = void (*)(bool bCondition, const char* pFile, int nLine, const char* pExpression);

void SetAssertsDisabled(bool bDisabled);
bool AreAssertsDisabled();
AssertCallback GetAssertCallback();
void SetAssertCallback(AssertCallback pCallback);   // null restores AssertCheck

// Calls AssertFailed when the condition is false and asserts are not disabled.
void AssertCheck(bool bCondition, const char* pFile, int nLine, const char* pExpression);
// Shows the failure unless its location is ignored. Abort ends the process with exit code -1 (255);
// Retry breaks into an attached debugger; Ignore remembers the location (100 locations at most).
void AssertFailed(const char* pFile, int nLine, const char* pExpression);
// Appends "\n" and the symbolised call stack of the caller, one line "\t %i: %s - (l.%i)\n" per frame with
// the outermost frame numbered 0, never beyond the capacity.
void AppendCallStack(char* pText, size_t nCapacity);
// True when the assert at this source location was ignored.
bool IsAssertIgnored(const char* pFile, int nLine);
// Forgets every ignored location.
void ClearIgnoredAsserts();
int GetIgnoredAssertCount();

// The empty statement after the call keeps the asserting function's own frame in the call stack.
#define KELVAR_ASSERT(cond)                                                                                    \
    do                                                                                                         \
    {                                                                                                          \
        AssertCheck(static_cast<bool>(cond), __FILE__, __LINE__, #cond);                                       \
        __asm__ __volatile__("");                                                                              \
    } while (0)
