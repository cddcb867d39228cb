/*
 * Keeps a fixed table of folder paths and builds file paths from its first entry.
 */
#include "game/levels/level/DataFolders.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"

namespace
{
constexpr size_t kFolderBytes = 256;
char s_aFolders[kDataFolderCapacity][kFolderBytes] = {}; // main thread
int s_nFolders = 0;
} // namespace

bool AddDataFolder(const char* pPath)
{
    if (s_nFolders >= kDataFolderCapacity)
    {
        LogPrintf("AddDataFolder: all %d data folders are taken, %s refused\n", kDataFolderCapacity,
                  pPath ? pPath : "");
        return false;
    }
    StringCopyBounded(s_aFolders[s_nFolders++], kFolderBytes, pPath ? pPath : "");
    return true;
}

void ClearDataFolders()
{
    // Only the count is reset; the old text stays until AddDataFolder overwrites it.
    s_nFolders = 0;
}

int GetDataFolderCount()
{
    return s_nFolders;
}

bool MakeDataPath(char* pDest, size_t nSize, const char* pFile)
{
    if (!pDest || nSize == 0)
        return false;
    // No separator is added, so the folder has to bring its own: "data/" and "a.txt" give
    // "data/a.txt". The file name is appended even when the folder was cut, and a cut in either
    // makes the result false.
    const bool bFolder = StringCopyBounded(pDest, nSize, s_nFolders > 0 ? s_aFolders[0] : "");
    return StringAppendBounded(pDest, nSize, pFile ? pFile : "") && bFolder;
}
