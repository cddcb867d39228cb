#include "online/chat/IRCLineCheck.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace IRC
{
namespace
{
constexpr size_t kLibraryParams = 10; // parameters the library splits a line into

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool CommandIs(const char* pCommand, size_t nCommand, const char* pName)
{
    return std::strlen(pName) == nCommand && std::memcmp(pCommand, pName, nCommand) == 0;
}

// A client-to-client text (it starts with 0x01) must end with 0x01 and offer no direct connection.
bool IsUsableText(const char* pText, size_t nText)
{
    if (nText == 0 || pText[0] != 0x01)
        return true;
    if (nText < 2 || pText[nText - 1] != 0x01)
        return false;
    return !(nText >= 5 && strncasecmp(pText + 1, "DCC", 3) == 0);
}
} // namespace

bool IsUsableServerLine(const char* pLine, size_t nLength)
{
    if (!pLine || nLength == 0 || nLength > kMaxServerLine)
        return false;
    for (size_t i = 0; i < nLength; ++i)
        if (pLine[i] == '\0' || pLine[i] == '\r' || pLine[i] == '\n')
            return false;
    size_t nAt = 0;
    bool bPrefix = false;
    if (pLine[0] == ':')
    {
        const void* pSpace = std::memchr(pLine, ' ', nLength);
        if (!pSpace || pSpace == pLine + 1)
            return false;
        nAt = size_t(static_cast<const char*>(pSpace) - pLine) + 1;
        bPrefix = true;
    }
    const char* pCommand = pLine + nAt;
    while (nAt < nLength && pLine[nAt] != ' ')
        ++nAt;
    const size_t nCommand = size_t(pLine + nAt - pCommand);
    if (nCommand == 0 || nAt + 1 >= nLength)
        return false; // no command, or a command without parameters

    // The parameters as the library splits them.
    const char* apParams[kLibraryParams] = {};
    size_t anParams[kLibraryParams] = {};
    size_t nParams = 0;
    for (size_t q = nAt + 1; q < nLength && nParams < kLibraryParams;)
    {
        if (pLine[q] == ':')
        {
            apParams[nParams] = pLine + q + 1;
            anParams[nParams++] = nLength - q - 1;
            break;
        }
        const size_t nStart = q;
        while (q < nLength && pLine[q] != ' ')
            ++q;
        apParams[nParams] = pLine + nStart;
        anParams[nParams++] = q - nStart;
        ++q;
    }

    if (nCommand >= 3 && IsDigit(pCommand[0]) && IsDigit(pCommand[1]) && IsDigit(pCommand[2]))
        return nCommand == 3 && !(pCommand[0] == '0' && pCommand[1] == '0' && pCommand[2] == '0');
    for (const char* pName : {"NICK", "JOIN", "PART", "QUIT", "MODE", "TOPIC", "KICK", "INVITE", "PRIVMSG"})
        if (CommandIs(pCommand, nCommand, pName) && !bPrefix)
            return false;
    if (CommandIs(pCommand, nCommand, "PRIVMSG") || CommandIs(pCommand, nCommand, "NOTICE"))
        return nParams >= 2 && IsUsableText(apParams[1], anParams[1]);
    return true;
}
} // namespace IRC
