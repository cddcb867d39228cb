/*
 * Builds slot file paths and copies a save from one slot to another. Both paths are completed
 * before any file is touched, then the source is read whole into memory and written out again.
 */
#include "game/data/database/SaveSlots.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kSlotPathCapacity = 1024;

bool MakeSlotPath(char (&out)[kSlotPathCapacity], const char* pFolder, const char* pName, int nSlot)
{
    // Folder and name are joined before the slot suffix, because the suffix step cuts the end of
    // the finished path.
    const bool bFolder = StringCopyBounded(out, sizeof(out), pFolder ? pFolder : "");
    return bFolder && StringAppendBounded(out, sizeof(out), pName ? pName : "") &&
           MakeSlotSavePath(out, sizeof(out), nSlot);
}
} // namespace

bool MakeSlotSavePath(char* pPath, size_t nSize, int nSlot)
{
    if (!pPath || nSize == 0)
        return false;
    if (nSlot < 1)
        return true;
    const size_t nLength = strnlen(pPath, nSize);
    // "hero.sav" with slot 2 is cut to "hero" and becomes "hero_slot2.sav". The second test skips
    // the cut when no terminator was found within nSize.
    if (nLength > 3 && nLength < nSize)
        pPath[nLength - 4] = '\0';
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "_slot%d.sav", nSlot);
    return StringAppendBounded(pPath, nSize, suffix);
}

bool CopySaveSlot(const char* pSaveFolder, const char* pDestName, const char* pSourceName, int nDestSlot,
                  int nSourceSlot)
{
    char source[kSlotPathCapacity];
    char dest[kSlotPathCapacity];
    if (!MakeSlotPath(source, pSaveFolder, pSourceName, nSourceSlot) ||
        !MakeSlotPath(dest, pSaveFolder, pDestName, nDestSlot))
    {
        LogPrintf("Save slot copy: path too long\n");
        return false;
    }
    size_t nLength = 0;
    const std::unique_ptr<char[]> pText = ReadCipheredFile(source, &nLength);
    if (!pText)
    {
        LogPrintf("Save slot copy: %s cannot be read, nothing copied\n", source);
        return false;
    }
    return WriteCipheredFile(dest, pText.get(), nLength);
}
