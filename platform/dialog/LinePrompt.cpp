/*
 * Asks a question and reads one line of answer, through the installed handler if there is one,
 * otherwise through standard output and input.
 */
#include "platform/dialog/LinePrompt.h"

#include <cstdio>
#include <iostream>

namespace
{
ILinePromptHandler* s_pHandler = nullptr; // main thread
} // namespace

ILinePromptHandler* SetLinePromptHandler(ILinePromptHandler* pHandler)
{
    ILinePromptHandler* pPrevious = s_pHandler;
    s_pHandler = pHandler;
    return pPrevious;
}

bool PromptLine(const char* pQuestion, std::string& sAnswer)
{
    sAnswer.clear();
    if (s_pHandler)
        return s_pHandler->Ask(pQuestion ? pQuestion : "", sAnswer);
    std::cout << (pQuestion ? pQuestion : "") << std::flush;
    if (!std::getline(std::cin, sAnswer))
        return false;
    // getline removes only the line feed, so input with Windows line ends, "yes\r\n", would
    // otherwise come back as "yes\r".
    if (!sAnswer.empty() && sAnswer.back() == '\r')
        sAnswer.pop_back();
    return true;
}
