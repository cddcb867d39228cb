/*
 * Stores named types in a fixed array that is allocated once and only grows. Register appends an
 * entry and returns its index, which the lookups take. Entries are neither moved nor removed, so
 * an index or entry pointer stays good as long as the table lives.
 */
#include "game/entities/entity/EntityTypeTable.h"

#include "engine/foundation/debug/Log.h"

#include <cstring>

namespace
{
CEntityTypeTable* s_pTable = nullptr; // main thread

void CopyCut(char* pDst, const char* pSrc)
{
    // Leaves room for the terminator: a 600-character text keeps its first 511. The source must
    // not be null.
    const size_t n = strnlen(pSrc, CEntityTypeTable::kTextSize - 1);
    std::memcpy(pDst, pSrc, n);
    pDst[n] = '\0';
}
} // namespace

CEntityTypeTable::CEntityTypeTable() : m_pEntries(std::make_unique<SEntry[]>(kCapacity))
{
    if (s_pTable)
        LogPrintf("CEntityTypeTable: a second table replaces the level's\n");
    s_pTable = this;
}

CEntityTypeTable::~CEntityTypeTable()
{
    if (s_pTable == this)
        s_pTable = nullptr;
}

CEntityTypeTable* CEntityTypeTable::Get()
{
    return s_pTable;
}

int32_t CEntityTypeTable::Hash(const char* szName, const char* szParameter)
{
    // Nothing separates the two texts, so "ab" with "c" hashes like "a" with "bc". Unsigned
    // arithmetic lets the product wrap; "A" alone gives 5381 * 33 ^ 65 = 177636.
    uint32_t h = 5381;
    int32_t nChars = 0;
    for (const char* s : {szName, szParameter})
        for (; s && *s && nChars < kHashedChars; ++s, ++nChars)
            h = (h * 33u) ^ uint32_t(uint8_t(*s));
    return int32_t(h);
}

int32_t CEntityTypeTable::Register(const char* szName, int32_t nFlag, const char* szParameter)
{
    if (!szName)
    {
        LogPrintf("CEntityTypeTable: a type without name is not registered\n");
        return -1;
    }
    if (m_nCount >= kCapacity)
    {
        LogPrintf("CEntityTypeTable: the %d entries are taken, type \"%.64s\" not registered\n", kCapacity, szName);
        return -1;
    }
    // The hash covers the kept parameter, so one dropped for a zero flag does not affect it. It is
    // taken before the texts are cut to 511 characters.
    const char* szKept = nFlag != 0 && szParameter ? szParameter : "";
    SEntry& entry = m_pEntries[m_nCount];
    entry.nHash = Hash(szName, szKept);
    CopyCut(entry.szName, szName);
    CopyCut(entry.szParameter, szKept);
    entry.nFlag = nFlag;
    return m_nCount++;
}

const CEntityTypeTable::SEntry* CEntityTypeTable::GetEntry(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nCount ? &m_pEntries[nIndex] : nullptr;
}

const char* CEntityTypeTable::GetName(int32_t nIndex) const
{
    const SEntry* pEntry = GetEntry(nIndex);
    return pEntry ? pEntry->szName : nullptr;
}

const char* CEntityTypeTable::GetParameter(int32_t nIndex) const
{
    const SEntry* pEntry = GetEntry(nIndex);
    return pEntry ? pEntry->szParameter : nullptr;
}
