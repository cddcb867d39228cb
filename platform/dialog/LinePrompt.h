#pragma once
// One line of text asked of the user on the terminal, where the game has no dialog of its own: the
// question goes to standard output and the answer is the next line of standard input (without its line
// end). A handler can stand in for the terminal (tests, answers given on the command line).
#include <string>

class ILinePromptHandler
{
public:
    virtual ~ILinePromptHandler() = default;
    // The answer to the question; false when there is none (end of input).
    virtual bool Ask(const char* pQuestion, std::string& sAnswer) = 0;
};

// Installs a handler (null restores the terminal); the caller keeps ownership. Returns the previous one.
ILinePromptHandler* SetLinePromptHandler(ILinePromptHandler* pHandler);
// Asks through the installed handler or the terminal; false at the end of input.
bool PromptLine(const char* pQuestion, std::string& sAnswer);
