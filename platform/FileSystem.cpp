// Folders and file names on POSIX.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

bool PlatformFileExists(const char* pPath)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as a file, while a folder or
    // a device does not.
    return pPath && pPath[0] && stat(pPath, &st) == 0 && S_ISREG(st.st_mode);
}

bool PlatformFolderExists(const char* pPath)
{
    struct stat st;
    return pPath && pPath[0] && stat(pPath, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatformCreateFolder(const char* pPath)
{
    if (!pPath || !pPath[0])
        return false;
    if (mkdir(pPath, 0777) == 0)
        return true;
    // EEXIST is also reported when a plain file has the name, so the folder check decides. A
    // folder that is already there counts as success. Only the last component is created; a
    // missing parent makes the call fail.
    return errno == EEXIST && PlatformFolderExists(pPath);
}

bool PlatformDeleteFile(const char* pPath)
{
    return pPath && unlink(pPath) == 0;
}

EFileAccess PlatformCheckFileAccess(const char* pPath)
{
    if (!pPath || !pPath[0])
        return e_FileMissing;
    if (access(pPath, R_OK | W_OK) == 0)
        return e_FileWritable;
    // errno still belongs to the access call above, so no other call may come between the two.
    if (errno == ENOENT)
        return e_FileMissing;
    return errno == EACCES ? e_FileReadOnly : e_FileInaccessible;
}

bool PlatformRenameFile(const char* pFrom, const char* pTo)
{
    // An existing file at pTo is replaced, and a move to another file system fails.
    return pFrom && pTo && std::rename(pFrom, pTo) == 0;
}

bool PlatformRestrictFileToOwner(const char* pPath)
{
    // Sets the mode to exactly 0600, which drops every group and other permission the file had.
    return pPath && pPath[0] && chmod(pPath, S_IRUSR | S_IWUSR) == 0;
}

bool PlatformGetWorkingFolder(char* pOut, size_t nCapacity)
{
    if (!pOut || nCapacity == 0)
        return false;
    if (getcwd(pOut, nCapacity))
        return true;
    // getcwd leaves the buffer undefined when it fails, for example when the path is longer than
    // nCapacity, so the caller gets an empty string instead.
    pOut[0] = '\0';
    return false;
}

bool PlatformSetWorkingFolder(const char* pPath)
{
    return pPath && chdir(pPath) == 0;
}

bool PlatformGetExecutableFolder(char* pOut, size_t nCapacity)
{
    if (!pOut || nCapacity == 0)
        return false;
    char sPath[4096];
    // readlink does not terminate its result, so one byte is held back for the terminator written
    // below.
    ssize_t nLength = readlink("/proc/self/exe", sPath, sizeof(sPath) - 1);
    if (nLength <= 0)
        return false;
    sPath[nLength] = '\0';
    char* pSlash = std::strrchr(sPath, '/');
    if (!pSlash)
        return false;
    // The cut goes after the slash, so a file name can be appended directly: "/opt/game/bin"
    // becomes "/opt/game/", which needs 11 bytes with its terminator.
    pSlash[1] = '\0';
    size_t nNeed = std::strlen(sPath) + 1;
    if (nNeed > nCapacity)
        return false;
    std::memcpy(pOut, sPath, nNeed);
    return true;
}

namespace
{
bool Exists(const std::string& sPath)
{
    struct stat st;
    return stat(sPath.c_str(), &st) == 0;
}

// Finds the entry of sFolder named like sName ignoring case; "" when none.
std::string MatchEntry(const std::string& sFolder, const std::string& sName)
{
    // An empty folder means the first component of a relative path, which is looked up in the
    // working folder.
    DIR* pDir = opendir(sFolder.empty() ? "." : sFolder.c_str());
    if (!pDir)
        return std::string();
    std::string sFound;
    while (dirent* pEntry = readdir(pDir))
    {
        // An exact spelling ends the search at once. With several entries that differ only in
        // case, the last one readdir returns wins, so the choice depends on the directory's order.
        if (strcasecmp(pEntry->d_name, sName.c_str()) == 0)
        {
            sFound = pEntry->d_name;
            if (sFound == sName)
                break;
        }
    }
    closedir(pDir);
    return sFound;
}
} // namespace

// Builds the path piece by piece, correcting each component against the disk before going deeper.
// With "data/maps/A.TXT" on disk, "Data/Maps/a.txt" grows as "data/", "data/maps/",
// "data/maps/A.TXT". pOut is written only on success.
bool PlatformResolvePathCase(const char* pPath, char* pOut, size_t nCapacity)
{
    if (!pPath || !pOut || nCapacity == 0)
        return false;
    std::string sResult;
    // A path that exists as written is copied unchanged, repeated slashes included, without
    // reading a folder.
    if (Exists(pPath))
    {
        sResult = pPath;
    }
    else
    {
        // Walk the components; keep those that exist as written, match the others.
        const char* p = pPath;
        // An absolute path starts from a single "/", which is then the folder searched for the
        // first component.
        if (*p == '/')
        {
            sResult.push_back('/');
            while (*p == '/')
                ++p;
        }
        while (*p)
        {
            const char* pEnd = std::strchr(p, '/');
            std::string sPart = pEnd ? std::string(p, pEnd) : std::string(p);
            std::string sCandidate = sResult;
            sCandidate.append(sPart);
            // "." and ".." are carried over without a lookup, since they have no case to correct.
            if (sPart != "." && sPart != ".." && !Exists(sCandidate))
            {
                std::string sMatch = MatchEntry(sResult, sPart);
                if (sMatch.empty())
                    return false;
                sCandidate = sResult;
                sCandidate.append(sMatch);
            }
            sResult.swap(sCandidate);
            // A component without a slash after it is the last one. A trailing slash survives:
            // "Data/" becomes "data/", because the slash is added before the loop finds the end of
            // the text.
            if (!pEnd)
                break;
            sResult += '/';
            p = pEnd;
            while (*p == '/')
                ++p;
        }
    }
    // The terminator counts too: a result of 10 characters needs a capacity of 11.
    if (sResult.size() + 1 > nCapacity)
        return false;
    std::memcpy(pOut, sResult.c_str(), sResult.size() + 1);
    return true;
}

// Calls the visitor once for each entry that can be examined, in the order readdir gives, which is
// not sorted. Subfolders are reported but not entered.
bool PlatformListFolder(const char* pPath, FolderVisitor pVisit, void* pUser)
{
    if (!pPath || !pVisit)
        return false;
    DIR* pDir = opendir(pPath);
    if (!pDir)
        return false;
    std::string sBase = pPath;
    // The entry names are relative to pPath, not to the working folder, so stat needs the folder
    // put in front of them.
    if (!sBase.empty() && sBase.back() != '/')
        sBase += '/';
    while (dirent* pEntry = readdir(pDir))
    {
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
            continue;
        std::string sEntry = sBase;
        sEntry.append(pEntry->d_name);
        struct stat st;
        // An entry deleted since it was read, or a link whose target is gone, is left out instead
        // of failing the whole listing.
        if (stat(sEntry.c_str(), &st) != 0)
            continue;
        SFolderEntry entry;
        std::snprintf(entry.sName, sizeof(entry.sName), "%s", pEntry->d_name);
        entry.nSize = static_cast<uint64_t>(st.st_size);
        // Seconds and nanoseconds become one count of nanoseconds: 2 s and 5 ns give 2000000005.
        // The cast comes first so that the product is computed in 64 bits.
        entry.nWriteTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        entry.bFolder = S_ISDIR(st.st_mode);
        // The entry lives for one pass of the loop, so a visitor must copy what it wants to keep.
        pVisit(entry, pUser);
    }
    closedir(pDir);
    return true;
}
