/*
 * Walks a text side file line by line, filters out blanks and comments, and leaves the parsing and
 * storing of each record to the caller's callback.
 */
#include "game/levels/instances/LevelSideFile.h"

#include <fstream>

#include "engine/foundation/debug/Log.h"

bool ReadLevelSideFile(const char* pPath, const char* pWhat, const char* pRecords, int32_t nMax,
                       const std::function<bool(const std::string&)>& readRecord)
{
    std::ifstream file(pPath ? pPath : "", std::ios::binary);
    if (!file)
    {
        LogPrintf("%s: %s does not open\n", pWhat, pPath ? pPath : "");
        return false;
    }
    std::string sLine;
    int32_t nLine = 0, nKept = 0;
    while (std::getline(file, sLine))
    {
        // Counts skipped lines too, so logged numbers match the file.
        ++nLine;
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        const size_t nFirst = sLine.find_first_not_of(" \t");
        if (nFirst == std::string::npos || sLine[nFirst] == '#')
            continue;
        // Tested after the blank and comment filter, so trailing comments after the last allowed
        // record log nothing. Refused lines do not count towards nMax.
        if (nKept >= nMax)
        {
            LogPrintf("%s: %s places more than %d %s, the rest from line %d are left\n", pWhat, pPath, nMax, pRecords,
                      nLine);
            break;
        }
        if (readRecord(sLine))
            ++nKept;
        else
            LogPrintf("%s: %s line %d does not read, skipped\n", pWhat, pPath, nLine);
    }
    return true;
}
