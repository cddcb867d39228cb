// Folders and file names on POSIX.
#include "platform/process/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

bool PlatformFileExists(const char* pPath)
{
    struct stat st;
    // stat follows links, so a link counts as what it points to and a dangling one as missing.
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
    // EEXIST is also reported when a plain file has that name, hence the second check. Missing
    // parent folders are not created and give false.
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
    // Asks for both rights at once, so lacking either one gives EACCES. Other errors, such as
    // EROFS on a read-only mount, end as e_FileInaccessible.
    if (access(pPath, R_OK | W_OK) == 0)
        return e_FileWritable;
    if (errno == ENOENT)
        return e_FileMissing;
    return errno == EACCES ? e_FileReadOnly : e_FileInaccessible;
}

bool PlatformRenameFile(const char* pFrom, const char* pTo)
{
    return pFrom && pTo && std::rename(pFrom, pTo) == 0;
}

bool PlatformRestrictFileToOwner(const char* pPath)
{
    return pPath && pPath[0] && chmod(pPath, S_IRUSR | S_IWUSR) == 0;
}

bool PlatformGetWorkingFolder(char* pOut, size_t nCapacity)
{
    if (!pOut || nCapacity == 0)
        return false;
    if (getcwd(pOut, nCapacity))
        return true;
    // A failed getcwd leaves the buffer contents undefined; callers get an empty string instead.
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
    // readlink does not terminate its result, so one byte is held back for the terminator.
    ssize_t nLength = readlink("/proc/self/exe", sPath, sizeof(sPath) - 1);
    if (nLength <= 0)
        return false;
    sPath[nLength] = '\0';
    char* pSlash = std::strrchr(sPath, '/');
    if (!pSlash)
        return false;
    // Cuts just after the last slash: "/opt/game/bin/app" becomes "/opt/game/bin/", which needs 15
    // bytes with its terminator.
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
    // An empty folder stands for the first component of a relative path, which is looked up in the
    // working folder.
    DIR* pDir = opendir(sFolder.empty() ? "." : sFolder.c_str());
    if (!pDir)
        return std::string();
    std::string sFound;
    while (dirent* pEntry = readdir(pDir))
    {
        if (strcasecmp(pEntry->d_name, sName.c_str()) == 0)
        {
            // A match differing in case is kept while the search goes on for an exact one; among
            // several such matches the last one listed wins.
            sFound = pEntry->d_name;
            if (sFound == sName)
                break;
        }
    }
    closedir(pDir);
    return sFound;
}
} // namespace

// Builds the real path from left to right, each component being looked up in the part already
// resolved. With "data/maps" on disk, "Data/Maps" first turns into "data/", then "Maps" is matched
// inside that folder. Runs of slashes shrink to one in a path that has to be walked. On failure
// pOut is not written.
bool PlatformResolvePathCase(const char* pPath, char* pOut, size_t nCapacity)
{
    if (!pPath || !pOut || nCapacity == 0)
        return false;
    std::string sResult;
    if (Exists(pPath))
    {
        sResult = pPath;
    }
    else
    {
        // Walk the components; keep those that exist as written, match the others.
        const char* p = pPath;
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
            // The dot components are taken over literally, since they name a position and not an
            // entry to match.
            if (sPart != "." && sPart != ".." && !Exists(sCandidate))
            {
                std::string sMatch = MatchEntry(sResult, sPart);
                if (sMatch.empty())
                    return false;
                sCandidate = sResult;
                sCandidate.append(sMatch);
            }
            sResult.swap(sCandidate);
            if (!pEnd)
                break;
            sResult += '/';
            p = pEnd;
            while (*p == '/')
                ++p;
        }
    }
    if (sResult.size() + 1 > nCapacity)
        return false;
    std::memcpy(pOut, sResult.c_str(), sResult.size() + 1);
    return true;
}

bool PlatformListFolder(const char* pPath, FolderVisitor pVisit, void* pUser)
{
    if (!pPath || !pVisit)
        return false;
    DIR* pDir = opendir(pPath);
    if (!pDir)
        return false;
    std::string sBase = pPath;
    if (!sBase.empty() && sBase.back() != '/')
        sBase += '/';
    while (dirent* pEntry = readdir(pDir))
    {
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
            continue;
        std::string sEntry = sBase;
        sEntry.append(pEntry->d_name);
        struct stat st;
        // Entries that cannot be examined, such as dangling links or files deleted since readdir,
        // are left out without failing the listing.
        if (stat(sEntry.c_str(), &st) != 0)
            continue;
        // The entry lives on this stack frame: a visitor that needs it after returning must copy
        // it.
        SFolderEntry entry;
        std::snprintf(entry.sName, sizeof(entry.sName), "%s", pEntry->d_name);
        entry.nSize = static_cast<uint64_t>(st.st_size);
        // Seconds and nanoseconds are joined into one number: 5 s and 20 ns give 5000000020.
        entry.nWriteTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        entry.bFolder = S_ISDIR(st.st_mode);
        pVisit(entry, pUser);
    }
    closedir(pDir);
    return true;
}

namespace
{
DurableWriteHook s_pDurableWriteHook = nullptr; // tests only, set while no write runs

// Continues after partial writes and retries when a signal interrupts one. A write of zero bytes
// counts as failure, otherwise the loop could spin forever.
bool WriteAllBytes(int nFile, const uint8_t* pBytes, size_t nBytes)
{
    while (nBytes > 0)
    {
        const ssize_t nDone = write(nFile, pBytes, nBytes);
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone <= 0)
            return false;
        pBytes += nDone;
        nBytes -= static_cast<size_t>(nDone);
    }
    return true;
}

bool SyncFolderOf(const std::string& path)
{
    const size_t nSlash = path.find_last_of('/');
    // Keeps the slash so that a file in the root yields "/" and not an empty name; "saves/a.bin"
    // yields "saves/" and a bare name yields ".".
    const std::string folder = nSlash == std::string::npos ? std::string(".") : path.substr(0, nSlash + 1);
    const int nFolder = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (nFolder < 0)
        return false;
    const bool bSynced = fsync(nFolder) == 0;
    close(nFolder);
    return bSynced;
}
} // namespace

// Returns the hook it replaces so that a test can put it back.
DurableWriteHook SetDurableWriteHook(DurableWriteHook pHook)
{
    DurableWriteHook pPrevious = s_pDurableWriteHook;
    s_pDurableWriteHook = pHook;
    return pPrevious;
}

// The order of steps carries the guarantee: write, fsync, close, and only then rename. Renaming
// before the flush could let the new name reach the disk ahead of its bytes. Null data is accepted
// with a size of 0 and produces an empty file. Two writers of the same path would share one
// temporary name, so calls for a path must not overlap.
bool PlatformWriteFileDurably(const char* pPath, const void* pData, size_t nBytes, bool bOwnerOnly)
{
    if (!pPath || !pPath[0] || (!pData && nBytes > 0))
        return false;
    const std::string temporary = std::string(pPath) + kPlatformTemporarySuffix;
    const int nFile = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bOwnerOnly ? 0600 : 0666);
    if (nFile < 0)
        return false;
    const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
    // Split so the hook can run between the halves: 5 bytes are written as 2 and then 3.
    const size_t nHalf = nBytes / 2;
    // The mode given to open applies only to a file it creates; fchmod also covers a leftover
    // temporary file that had wider permissions.
    bool bWritten = (!bOwnerOnly || fchmod(nFile, S_IRUSR | S_IWUSR) == 0) && WriteAllBytes(nFile, pBytes, nHalf);
    if (bWritten && s_pDurableWriteHook)
        bWritten = s_pDurableWriteHook(temporary.c_str());
    bWritten = bWritten && WriteAllBytes(nFile, pBytes + nHalf, nBytes - nHalf) && fsync(nFile) == 0;
    // Closed in its own statement so that the descriptor is released even when writing failed. A
    // failing close also prevents the rename.
    const bool bClosed = close(nFile) == 0;
    if (!bWritten || !bClosed || std::rename(temporary.c_str(), pPath) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is done: a folder that cannot be flushed leaves it to the system's own flush.
    SyncFolderOf(pPath);
    return true;
}

bool PlatformReadWholeFile(const char* pPath, size_t nMaxBytes, std::string& out)
{
    out.clear();
    std::FILE* pFile = pPath && pPath[0] ? std::fopen(pPath, "rb") : nullptr;
    if (!pFile)
        return false;
    char buffer[4096];
    size_t n = 0;
    bool bFits = true;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
    {
        // Checked before appending, so the string does not grow past the limit; a file of exactly
        // nMaxBytes passes. With a limit of 5000, a 6000-byte file is refused at its second block,
        // as 4096 + 1904 exceeds it.
        if (out.size() + n > nMaxBytes)
        {
            bFits = false;
            break;
        }
        out.append(buffer, n);
    }
    const bool bError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    // No partial content is handed out. An empty string can also mean an empty file, so callers
    // must look at the result.
    if (!bFits || bError)
        out.clear();
    return bFits && !bError;
}

bool PlatformCopyFileDurably(const char* pFrom, const char* pTo, size_t nMaxBytes)
{
    std::string bytes;
    // The whole file is held in memory between the two steps. The copy is created with default
    // permissions, not those of the source.
    return PlatformReadWholeFile(pFrom, nMaxBytes, bytes) && PlatformWriteFileDurably(pTo, bytes.data(), bytes.size());
}

// Deletes by suffix alone, so it must not run while a durable write is working in the same folder:
// that write's temporary file would go too. A null or unlistable folder gives 0.
int32_t PlatformRemoveTemporaryFiles(const char* pFolder)
{
    struct SLeftovers
    {
        std::string folder;
        int32_t nRemoved = 0;
    } leftovers{pFolder ? pFolder : "", 0};
    // The visitor is a plain function pointer, which a lambda can become only without captures;
    // the folder and the count therefore travel through pUser.
    PlatformListFolder(
        pFolder,
        [](const SFolderEntry& entry, void* pUser) {
            auto& state = *static_cast<SLeftovers*>(pUser);
            const size_t nLength = std::strlen(entry.sName);
            const size_t nSuffixLength = std::strlen(kPlatformTemporarySuffix);
            // Compares the tail of the name: "save.dat.tmp" has 12 characters, so the comparison
            // starts at 8. A file named just ".tmp" is left alone.
            if (entry.bFolder || nLength <= nSuffixLength ||
                std::strcmp(entry.sName + nLength - nSuffixLength, kPlatformTemporarySuffix) != 0)
                return;
            if (unlink((state.folder + "/" + entry.sName).c_str()) == 0)
                ++state.nRemoved;
        },
        &leftovers);
    return leftovers.nRemoved;
}

bool PlatformFormatLocalTime(char* pOut, size_t nCapacity, const char* pFormat)
{
    if (!pOut || nCapacity == 0 || !pFormat)
        return false;
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        return false;
    // strftime returns 0 when the text does not fit, and also when the format produces no text;
    // both give false.
    return strftime(pOut, nCapacity, pFormat, &local) > 0;
}
