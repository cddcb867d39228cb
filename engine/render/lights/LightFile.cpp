/*
 * Builds light file names and moves light records between disk and a vector. Reading takes the
 * header first, then one record at a time, so what was good survives damage further on. Writing
 * goes through one routine that takes the header's count separately from the number of records,
 * and the plain writer passes the same number for both.
 */
#include "engine/render/lights/LightFile.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

bool FormatLightFileName(char* pOut, int nCapacity, const char* pLevelPath)
{
    const size_t nLength = pLevelPath ? std::strlen(pLevelPath) : 0;
    // The 1 is for the terminator: a path of 255 characters plus 4 for the extension needs a
    // buffer of 260. A null path fails here too and is logged as 0 characters.
    if (pLevelPath == nullptr || nLength > static_cast<size_t>(kLightFileMaxLevelPath) ||
        nLength + std::strlen(kLightFileExtension) + 1 > static_cast<size_t>(nCapacity))
    {
        LogPrintf("light file: level path of %zu characters is too long\n", nLength);
        if (nCapacity > 0)
            pOut[0] = '\0';
        return false;
    }
    std::snprintf(pOut, static_cast<size_t>(nCapacity), "%s%s", pLevelPath, kLightFileExtension);
    return true;
}

namespace
{
bool IsFinite(const SLightFileRecord& r)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(r.m_aPosition[i]) || !std::isfinite(r.m_aColour[i]))
            return false;
    return std::isfinite(r.m_fRange);
}
} // namespace

ELightFileResult ReadLightFile(const char* pFileName, std::vector<SLightFileRecord>* pOut)
{
    // Emptied before the open, so a missing file leaves no records from an earlier read.
    pOut->clear();
    CZorvFile file;
    if (!file.Open(pFileName, e_ZorvRead, false))
        return e_LightFileMissing;

    ELightFileResult eResult = e_LightFileOk;
    uint32_t aHead[2] = {0, 0};
    // ReadElements is checked against a size in bytes, while Write further down is checked against
    // a number of elements.
    if (file.ReadElements(aHead, 2, 4) != sizeof(aHead))
    {
        LogPrintf("light file %s: shorter than its 8-byte header\n", pFileName);
        file.Close();
        return e_LightFileDamaged;
    }
    const uint32_t nCount = aHead[1];
    // Nothing is sized from the count, so an oversized one just ends at the first short read.
    for (uint32_t k = 0; k < nCount; ++k)
    {
        SLightFileRecord record;
        if (file.ReadElements(&record, 9, 4) != sizeof(record))
        {
            LogPrintf("light file %s: count %u but only %u whole records\n", pFileName, nCount, k);
            eResult = e_LightFileDamaged;
            break;
        }
        if (!IsFinite(record))
        {
            LogPrintf("light file %s: light %u has a non-finite position, colour or range, dropped\n", pFileName, k);
            eResult = e_LightFileDamaged;
            // The whole record has been consumed, so the next read starts on a record boundary and
            // the loop can go on.
            continue;
        }
        pOut->push_back(record);
    }
    file.Close();
    return eResult;
}

bool WriteLightFile(const char* pFileName, const SLightFileRecord* pRecords, uint32_t nCount, uint32_t nHeader)
{
    return WriteLightFileWithCountField(pFileName, nCount, pRecords, nCount, nHeader);
}

bool WriteLightFileWithCountField(const char* pFileName, uint32_t nCountField, const SLightFileRecord* pRecords,
                                  uint32_t nCount, uint32_t nHeader)
{
    CZorvFile file;
    if (!file.Open(pFileName, e_ZorvWrite, false))
    {
        LogPrintf("light file %s: cannot be written\n", pFileName);
        return false;
    }
    const uint32_t aHead[2] = {nHeader, nCountField};
    bool bOk = file.Write(aHead, 2, 4) == 2;
    if (nCount > 0)
        bOk = bOk && file.Write(pRecords, nCount, sizeof(SLightFileRecord)) == nCount;
    // Flush stands on the left so that it runs even after a failed write.
    bOk = file.Flush() == 0 && bOk;
    file.Close();
    if (!bOk)
        LogPrintf("light file %s: write failed\n", pFileName);
    return bOk;
}
