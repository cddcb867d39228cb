/*
 * Formats a message once, cut to 1023 characters, then logs it and passes it to the message box.
 */
#include "game/data/database/DataMessage.h"

#include <cstdarg>
#include <cstdio>

void DataMessage(const char* pFormat, ...)
{
    char text[1024];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof(text), pFormat, args);
    va_end(args);
    LogPrintf("%s\n", text);
    MessageBoxPrintf("%s", text);
}
