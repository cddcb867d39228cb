#pragma once
// Folders and file names on the host file system. Paths use '/'.
#include <cstddef>
#include <cstdint>
#include <string>

// True when a regular file (or a link to one) exists at the path.
bool PlatformFileExists(const char* pPath);
// True when a folder exists at the path.
bool PlatformFolderExists(const char* pPath);
// Creates one folder; true when it exists afterwards (an existing folder is fine).
bool PlatformCreateFolder(const char* pPath);
// Deletes one file; true on success.
bool PlatformDeleteFile(const char* pPath);

// The working directory; false when it does not fit the capacity.
bool PlatformGetWorkingFolder(char* pOut, size_t nCapacity);
bool PlatformSetWorkingFolder(const char* pPath);

// The folder of the running executable, ending with '/'; false when it does not fit.
bool PlatformGetExecutableFolder(char* pOut, size_t nCapacity);

// Data files were named on a file system that ignores case. When pPath does not exist as written, each
// component is matched case-insensitively against the folder's entries (an exact match wins); on success
// the real path is written to pOut and true returned. A path that exists as written is copied unchanged.
// False when no match exists or the result does not fit.
bool PlatformResolvePathCase(const char* pPath, char* pOut, size_t nCapacity);

struct SFolderEntry
{
    char sName[256];
    uint64_t nSize;            // bytes
    int64_t nWriteTime;        // last write, nanoseconds since the epoch
    bool bFolder;
};

// Calls pVisit for each entry of the folder (not "." or ".."), in the order the system lists them.
// Returns false when the folder cannot be listed.
using FolderVisitor = void (*)(const SFolderEntry& entry, void* pUser);
bool PlatformListFolder(const char* pPath, FolderVisitor pVisit, void* pUser);

// Whether the file may be read and written: e_FileWritable, e_FileMissing (it does not exist),
// e_FileReadOnly (it exists without write permission) or e_FileInaccessible (another reason).
enum EFileAccess : int32_t
{
    e_FileWritable = 0,
    e_FileMissing = 1,
    e_FileReadOnly = 2,
    e_FileInaccessible = 3,
};
EFileAccess PlatformCheckFileAccess(const char* pPath);

// Renames a file, replacing the destination when it exists; true on success.
bool PlatformRenameFile(const char* pFrom, const char* pTo);

// Lets only the file's owner read and write it (for files that hold a secret); true on success.
bool PlatformRestrictFileToOwner(const char* pPath);

// Durable replacement of a whole file: the bytes go to "<path>.tmp" in the same folder, are flushed to
// the disk, then the temporary file is renamed over the path and the folder is flushed, so the path holds
// either its previous content or the new one whole, whatever interrupts the write. With bOwnerOnly the
// temporary file is closed to other users before anything is written. False when any step fails: the
// temporary file is removed and the previous file kept.
constexpr const char* kPlatformTemporarySuffix = ".tmp";
bool PlatformWriteFileDurably(const char* pPath, const void* pData, size_t nBytes, bool bOwnerOnly = false);
// Reads the whole file (at most nMaxBytes) into the string; false when it cannot be read or is larger.
bool PlatformReadWholeFile(const char* pPath, size_t nMaxBytes, std::string& out);
// Copies a file through PlatformWriteFileDurably (the destination is replaced whole or kept).
bool PlatformCopyFileDurably(const char* pFrom, const char* pTo, size_t nMaxBytes);
// Removes the temporary files ("*.tmp") an interrupted durable write left in the folder; their number.
int32_t PlatformRemoveTemporaryFiles(const char* pFolder);

// Tests: called by PlatformWriteFileDurably after half of the bytes are written, with the temporary
// file's path; returning false makes the write fail there. Null (the default): no hook.
using DurableWriteHook = bool (*)(const char* pTemporaryPath);
DurableWriteHook SetDurableWriteHook(DurableWriteHook pHook);

// The local time formatted with strftime; false when it does not fit.
bool PlatformFormatLocalTime(char* pOut, size_t nCapacity, const char* pFormat);
