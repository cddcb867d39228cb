/*
 * Formats each asset message once into a fixed buffer, hands it to the log or logs its target
 * selects, then keeps the text and a running count under one mutex for the two getters.
 */
#include "engine/scene/assets/AssetLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
std::mutex s_lastLock;     // guards s_szLast and s_nCount
char s_szLast[1024] = {};
int s_nCount = 0;
} // namespace

void AssetLog(EAssetLogTarget eTarget, const char* szFormat, ...)
{
    // Text beyond 1023 characters is cut. s_szLast has the same size, so the copy of the whole
    // buffer below stays in bounds.
    char szText[1024];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szText, sizeof(szText), szFormat, args);
    va_end(args);
    switch (eTarget)
    {
    // The text goes through "%s" because a percent sign left in it must not be read as a format
    // again.
    case e_AssetLogProgram: LogPrintf("%s", szText); break;
    case e_AssetLogEngine: EngineLogPrintf("%s", szText); break;
    case e_AssetLogSection1: EngineLogSection(1, false, false, "%s", szText); break;
    case e_AssetLogError:
        LogPrintf("%s", szText);
        EngineErrorPrintf("%s", szText);
        break;
    }
    std::lock_guard<std::mutex> lock(s_lastLock);
    std::memcpy(s_szLast, szText, sizeof(s_szLast));
    ++s_nCount;
}

void GetLastAssetLogLine(char* pOut, int nCapacity)
{
    if (!pOut || nCapacity <= 0)
        return;
    std::lock_guard<std::mutex> lock(s_lastLock);
    std::snprintf(pOut, static_cast<size_t>(nCapacity), "%s", s_szLast);
}

int GetAssetLogCount()
{
    std::lock_guard<std::mutex> lock(s_lastLock);
    return s_nCount;
}
