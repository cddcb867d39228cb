/*
 * Formats, copies and appends text in buffers of known size, cutting what does not fit and keeping
 * the result terminated. The formatting functions share one core and differ in how they arrive at
 * the capacity, while append finds the end of the text and hands the rest to copy. Bad arguments
 * go to the installed assert callback, after which the call returns a harmless result. The
 * exercise at the end temporarily installs its own callback, so its failed checks and the helpers'
 * own reports land in one counter, and then puts the previous callback back.
 */
#include "engine/foundation/text/BoundedString.h"

#include "engine/foundation/debug/Assert.h"
#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Without a callback this does nothing, and with one it may return, so callers must still leave by
// themselves after reporting.
void ReportFailure(const char* szFile, int nLine, const char* szExpr)
{
    if (AssertCallback pCallback = GetAssertCallback())
        pCallback(false, szFile, nLine, szExpr);
}

#define BOUNDED_CHECK(cond)                                                                                \
    do                                                                                                     \
    {                                                                                                      \
        if (!(cond))                                                                                       \
            ReportFailure(__FILE__, __LINE__, #cond);                                                      \
    } while (0)

// The one formatter behind the family: never writes past nCapacity bytes and always terminates.
int FormatV(char* pBuffer, size_t nCapacity, const char* szFormat, va_list args)
{
    // A negative limit also arrives here, as capacity 0 from LimitedCapacity: it is reported and
    // the buffer is not touched.
    if (pBuffer == nullptr || nCapacity == 0)
    {
        ReportFailure(__FILE__, __LINE__, "pBuffer != nullptr && nCapacity > 0");
        return 0;
    }
    if (szFormat == nullptr)
    {
        ReportFailure(__FILE__, __LINE__, "szFormat != nullptr");
        pBuffer[0] = '\0';
        return 0;
    }
    // The result is the length the full text needs, not what was stored: 20 characters into 10
    // bytes store 9 and return 20. A result of nCapacity or more therefore means the text was cut.
    const int n = std::vsnprintf(pBuffer, nCapacity, szFormat, args);
    if (n < 0)
    {
        // An encoding error: leave an empty text rather than whatever vsnprintf left behind.
        pBuffer[0] = '\0';
        return 0;
    }
    return n;
}

// Turns a limit in characters into a capacity in bytes, with one more for the terminator: limit 5
// gives 6, and limit 40 under a ceiling of 10 gives 10. The cast comes before the addition so that
// the largest int does not overflow.
size_t LimitedCapacity(int nLimit, size_t nCeiling)
{
    if (nLimit < 0)
        return 0;
    return std::min(static_cast<size_t>(nLimit) + 1, nCeiling);
}
} // namespace

// The capacity is a promise by the caller: the function sees a bare pointer and cannot check that
// the buffer is that large. It counts the terminator, so capacity 10 leaves room for 9 characters.
#define DEFINE_FIXED_FORMAT(name, capacity)                                                                \
    int name(char* pBuffer, const char* szFormat, ...)                                                    \
    {                                                                                                      \
        va_list args;                                                                                      \
        va_start(args, szFormat);                                                                          \
        const int n = FormatV(pBuffer, capacity, szFormat, args);                                          \
        va_end(args);                                                                                      \
        return n;                                                                                          \
    }

DEFINE_FIXED_FORMAT(FormatString255, 255)
DEFINE_FIXED_FORMAT(FormatString512, 512)
DEFINE_FIXED_FORMAT(FormatString1024, 1024)
DEFINE_FIXED_FORMAT(FormatString2048, 2048)
DEFINE_FIXED_FORMAT(FormatString4096, 4096)
DEFINE_FIXED_FORMAT(sprintf128, 128)
DEFINE_FIXED_FORMAT(FormatString10, 10)

int FormatStringLimited(char* pBuffer, int nLimit, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    // The ceiling of 10 bytes holds however large nLimit is, so at most 9 characters are stored.
    const int n = FormatV(pBuffer, LimitedCapacity(nLimit, 10), szFormat, args);
    va_end(args);
    // The result is clamped to the limit, not to what was stored: limit 5 with 7 digits returns 5,
    // but limit 40 with 20 characters returns 20 although 9 were kept. The inner max turns a
    // negative limit into 0.
    return std::min(n, std::max(nLimit, 0));
}

int FormatStringBounded(char* pBuffer, size_t nCapacity, int nLimit, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    // The smaller of limit plus one and the real buffer size applies, so a limit beyond the buffer
    // cannot widen the write.
    const int n = FormatV(pBuffer, LimitedCapacity(nLimit, nCapacity), szFormat, args);
    va_end(args);
    return std::min(n, std::max(nLimit, 0));
}

// True means the whole source fitted; false means it was cut or the destination was unusable. A
// null source counts as empty text and clears the destination.
bool StringCopyBounded(char* pDest, size_t nCapacity, const char* szSrc)
{
    if (pDest == nullptr || nCapacity == 0)
    {
        ReportFailure(__FILE__, __LINE__, "pDest != nullptr && nCapacity > 0");
        return false;
    }
    if (szSrc == nullptr)
        szSrc = "";
    const size_t nLen = std::strlen(szSrc);
    const size_t nCopy = std::min(nLen, nCapacity - 1);
    // memmove allows the source to overlap the destination, for example when a text is shifted
    // within its own buffer.
    std::memmove(pDest, szSrc, nCopy);
    pDest[nCopy] = '\0';
    return nCopy == nLen;
}

// nCapacity is the size of the whole buffer, not the space left after the present text.
bool StringAppendBounded(char* pDest, size_t nCapacity, const char* szSrc)
{
    if (pDest == nullptr || nCapacity == 0)
    {
        ReportFailure(__FILE__, __LINE__, "pDest != nullptr && nCapacity > 0");
        return false;
    }
    // strnlen stops at the capacity, so a buffer without a terminator is not read past its end.
    const size_t nHave = strnlen(pDest, nCapacity);
    if (nHave >= nCapacity)
    {
        // No terminator inside the buffer: terminate it where it must end.
        pDest[nCapacity - 1] = '\0';
        // Nothing can be appended here, so the answer is true just when there was nothing to
        // append.
        return szSrc == nullptr || szSrc[0] == '\0';
    }
    // At least one byte remains here, enough for the terminator. With "abcdef" in 10 bytes, 4
    // remain, so a long source adds three characters.
    return StringCopyBounded(pDest + nHave, nCapacity - nHave, szSrc);
}

// ---------------------------------------------------------------------------------------------------
// Start-up exercise
// ---------------------------------------------------------------------------------------------------
namespace
{
int s_nSelfTestFailures = 0; // used only while SelfTestStringHelpers runs on the start-up thread

void SelfTestCallback(bool bCondition, const char* szFile, int nLine, const char* szExpr)
{
    if (bCondition)
        return;
    DebugPrintf("%s (%d) : (%s) == %s", szFile, nLine, szExpr, "false");
    ++s_nSelfTestFailures;
}

// Goes through the installed callback without a null test, so it may be used only while
// SelfTestCallback is in place.
#define SELF_CHECK(cond) GetAssertCallback()(static_cast<bool>(cond), __FILE__, __LINE__, #cond)

// A 10-character field with a '*' guard byte on each side.
struct SGuardedField
{
    char m_aBytes[12];
    SGuardedField() { Reset(); }
    void Reset()
    {
        // The filler is not zero, so a helper that forgets the terminator is not hidden by one
        // already there.
        std::memset(m_aBytes, 'x', sizeof(m_aBytes));
        m_aBytes[0] = '*';
        m_aBytes[11] = '*';
    }
    char* Body() { return m_aBytes + 1; }
    bool GuardsIntact() const { return m_aBytes[0] == '*' && m_aBytes[11] == '*'; }
    // Searches the ten body bytes and leaves out the guards, so a terminator written over the end
    // guard does not count.
    bool Terminated() const { return std::memchr(m_aBytes + 1, '\0', 10) != nullptr; }
};
} // namespace

int SelfTestStringHelpers()
{
    // The previous callback is saved here and restored at the end; an early return between the two
    // would leave the test's callback installed.
    const AssertCallback pPrevious = GetAssertCallback();
    SetAssertCallback(&SelfTestCallback);
    s_nSelfTestFailures = 0;

    SGuardedField f;
    const char* szLong = "0123456789ABCDEFGHIJ";

    // Copies.
    SELF_CHECK(!StringCopyBounded(f.Body(), 10, szLong));
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "012345678") == 0);
    SELF_CHECK(StringCopyBounded(f.Body(), 10, "abc"));
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "abc") == 0);

    // Appends.
    SELF_CHECK(StringAppendBounded(f.Body(), 10, "def"));
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "abcdef") == 0);
    SELF_CHECK(!StringAppendBounded(f.Body(), 10, szLong));
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "abcdef012") == 0);
    // The field already holds 9 characters and a terminator, so nothing is copied and the text
    // must stay as it was.
    SELF_CHECK(!StringAppendBounded(f.Body(), 10, "z"));
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "abcdef012") == 0);
    f.Reset(); // no terminator inside the field
    // The body is ten filler bytes, so this takes the branch that overwrites the last one with a
    // terminator.
    StringAppendBounded(f.Body(), 10, "q");
    SELF_CHECK(f.GuardsIntact() && f.Terminated());

    // Bounded formats.
    f.Reset();
    SELF_CHECK(FormatString10(f.Body(), "%s", szLong) == 20);
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "012345678") == 0);
    f.Reset();
    SELF_CHECK(FormatStringLimited(f.Body(), 5, "%d", 1234567) == 5);
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "12345") == 0);
    f.Reset();
    SELF_CHECK(FormatStringLimited(f.Body(), 40, "%s", szLong) == 20);
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "012345678") == 0);
    f.Reset();
    // 20 + 1 + 20 characters make 41, which is under the limit of 100 and so is returned
    // unclamped, while the field keeps 9.
    SELF_CHECK(FormatStringBounded(f.Body(), 10, 100, "%s-%s", szLong, szLong) == 41);
    SELF_CHECK(f.GuardsIntact() && f.Terminated());
    f.Reset();
    SELF_CHECK(FormatStringBounded(f.Body(), 10, 3, "%s", szLong) == 3);
    SELF_CHECK(f.GuardsIntact() && std::strcmp(f.Body(), "012") == 0);

    // A 10-character stack buffer.
    char aStack[10];
    // The two numbers make 13 digits; the limit of 9 clamps the result, and 9 digits plus the
    // terminator exactly fill the array.
    SELF_CHECK(FormatStringBounded(aStack, sizeof(aStack), 9, "%d%d", 123456, 7890123) == 9);
    SELF_CHECK(std::strcmp(aStack, "123456789") == 0);
    SELF_CHECK(!StringCopyBounded(aStack, sizeof(aStack), szLong) && aStack[9] == '\0');

    SetAssertCallback(pPrevious);
    return s_nSelfTestFailures;
}
