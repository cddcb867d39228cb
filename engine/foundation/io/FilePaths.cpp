// Process-wide file settings: packed data, search folders, name normalisation and case resolution.
#include "engine/foundation/io/File.h"

#include "platform/process/FileSystem.h"

#include <atomic>
#include <cstring>

namespace
{
struct SSearchFolder
{
    char m_sFolder[kSearchFolderLength + 1];
    uint8_t m_nFlag;
};

// Set during start-up on the main thread, only read afterwards.
SSearchFolder s_aSearchFolders[kMaxSearchFolders];
// Entries below this count are valid. Clearing only resets the count, and later additions
// overwrite the old entries.
int s_nSearchFolders = 0;
// Atomic, so other threads can read the switch without a lock.
std::atomic<bool> s_bPackedData{false};
constexpr const char* kDefaultFolder = "";

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

void SetPackedData(bool bOn) { s_bPackedData = bOn; }
bool IsPackedData() { return s_bPackedData; }
int GetSearchFolderCount() { return s_nSearchFolders; }
void ClearSearchFolders() { s_nSearchFolders = 0; }

bool AddSearchFolder(const char* pFolder, uint8_t nFlag)
{
    if (s_nSearchFolders >= kMaxSearchFolders)
    {
        LogPrintf("Too many search folders: %s refused\n", pFolder ? pFolder : "");
        return false;
    }
    SSearchFolder& entry = s_aSearchFolders[s_nSearchFolders++];
    // A null folder is stored as empty text, which makes the search try the bare name at that
    // position. strncpy adds no terminator when the source fills the field, hence the next line.
    std::strncpy(entry.m_sFolder, pFolder ? pFolder : "", kSearchFolderLength);
    entry.m_sFolder[kSearchFolderLength] = '\0';
    entry.m_nFlag = nFlag;
    return true;
}

bool NormalisePath(char* pOut, int nCapacity, const char* pName, const char* pFolder)
{
    if (!pOut || nCapacity <= 0)
        return false;
    pOut[0] = '\0';
    // The parts are joined as they stand, with no separator added: "data" and "a.png" give
    // "dataa.png".
    const char* pParts[2] = {pFolder ? pFolder : kDefaultFolder, pName ? pName : ""};
    int nWritten = 0;
    int nText = 0;             // characters of folder + name taken so far
    // Carried over from folder to name, so separators are also merged across the join: "data\" and
    // "/tex//a.png" give "data/tex/a.png".
    bool bLastSeparator = false;
    bool bComplete = true;
    for (const char* pPart : pParts)
    {
        for (const char* p = pPart; *p; ++p)
        {
            // Counts the characters read, including separators that are dropped, so a text of
            // 1,025 characters fails even if its normalised form would fit. The break leaves only
            // the inner loop, but the name then meets the same limit at its first character.
            if (nText >= kMaxPathLength)
            {
                bComplete = false;
                break;
            }
            ++nText;
            const bool bSeparator = IsSeparator(*p);
            if (bSeparator && bLastSeparator)
                continue;
            // Keeps one byte for the terminator, so the cut text is still a valid string.
            if (nWritten >= nCapacity - 1)
            {
                bComplete = false;
                break;
            }
            pOut[nWritten++] = bSeparator ? '/' : *p;
            bLastSeparator = bSeparator;
        }
    }
    pOut[nWritten] = '\0';
    return bComplete;
}

void ResolveDataPath(char* pOut, int nCapacity, const char* pPath)
{
    if (!pOut || nCapacity <= 0)
        return;
    if (PlatformResolvePathCase(pPath, pOut, static_cast<size_t>(nCapacity)))
        return;
    // A file still to be written: resolve its folder, keep the file name as given.
    const char* pSlash = std::strrchr(pPath, '/');
    // A slash at the very start would leave an empty folder to resolve, so such a path goes to the
    // plain copy below.
    if (pSlash && pSlash != pPath)
    {
        char sFolder[kMaxPathLength + 1];
        const size_t nFolder = static_cast<size_t>(pSlash - pPath);
        if (nFolder < sizeof(sFolder))
        {
            std::memcpy(sFolder, pPath, nFolder);
            sFolder[nFolder] = '\0';
            char sResolved[kMaxPathLength + 1];
            // pSlash still includes its slash, so only the terminator is added to the sum. If the
            // disk has "data/save", then "Data/Save/New.dat" becomes "data/save/New.dat".
            if (PlatformResolvePathCase(sFolder, sResolved, sizeof(sResolved)) &&
                std::strlen(sResolved) + std::strlen(pSlash) + 1 <= static_cast<size_t>(nCapacity))
            {
                std::strcpy(pOut, sResolved);
                std::strcat(pOut, pSlash);
                return;
            }
        }
    }
    // Nothing matched, so the path is handed back as given, cut to the capacity.
    std::strncpy(pOut, pPath, static_cast<size_t>(nCapacity) - 1);
    pOut[nCapacity - 1] = '\0';
}

bool MakeCompanionName(char* pOut, int nCapacity, const char* pPath)
{
    if (!pOut || nCapacity <= 0 || !pPath)
        return false;
    size_t nLength = std::strlen(pPath);
    // Without this, "a/b/" would become "a/b/.gz" instead of "a/b.gz".
    while (nLength > 0 && IsSeparator(pPath[nLength - 1]))
        --nLength;
    // The 4 covers ".gz" and its terminator, which the second memcpy copies along: a 5-character
    // path needs a capacity of 9.
    if (nLength + 4 > static_cast<size_t>(nCapacity))
    {
        pOut[0] = '\0';
        return false;
    }
    std::memcpy(pOut, pPath, nLength);
    std::memcpy(pOut + nLength, ".gz", 4);
    return true;
}

bool FindInSearchFolders(char* pOut, int nCapacity, const char* pName)
{
    if (!pOut || nCapacity <= 0)
        return false;
    const char* pSafeName = pName ? pName : "";
    // Folders are tried in the order they were added, and the first hit wins.
    for (int i = 0; i < s_nSearchFolders; ++i)
    {
        const size_t nFolder = std::strlen(s_aSearchFolders[i].m_sFolder);
        const size_t nName = std::strlen(pSafeName);
        if (nFolder + nName + 1 > static_cast<size_t>(nCapacity))
            continue; // would not fit: never try a cut name
        // No separator is put between the two, so a stored folder has to end with one.
        std::memcpy(pOut, s_aSearchFolders[i].m_sFolder, nFolder);
        std::memcpy(pOut + nFolder, pSafeName, nName + 1);
        // Exists opens the file for reading, so an unreadable one is passed over, while a
        // companion counts when packed data is on.
        if (MorvaEngine::CFile::Exists(pOut, nullptr))
            return true;
    }
    const size_t nName = std::strlen(pSafeName);
    if (nName + 1 > static_cast<size_t>(nCapacity))
    {
        pOut[0] = '\0';
        return false;
    }
    // Replaces the last folder tried, so on a miss the caller gets the bare name and not a failed
    // candidate.
    std::memcpy(pOut, pSafeName, nName + 1);
    return MorvaEngine::CFile::Exists(pSafeName, nullptr);
}
