#include "engine/foundation/resources/MaterialTable.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"

#include <algorithm>
#include <cstring>

using MorvaEngine::CMaterial;
using MorvaEngine::MaterialDrawFunction;
using MorvaEngine::SDrawItem;

namespace
{
struct SMaterialTable
{
    int32_t m_nCapacity = 0;
    int32_t m_nNext = 0;
    int32_t m_nCheckpoint = 0;
    CMaterial** m_ppSlots = nullptr; // main arena
    int32_t* m_pIntegers = nullptr;  // main arena, zeroed at creation
    uint64_t* m_pSlotEpochs = nullptr; // main arena: epoch of the arena each slot's material came from
    MaterialDrawFunction m_pfnHook = nullptr;
    uint64_t m_nArenaEpoch = 0; // epoch of the main arena that holds the arrays
};

SMaterialTable s_table;                       // main thread (or the loading thread during a load)
MaterialLibraryLookup s_pfnLibrary = nullptr; // installed by the renderer

bool ValidIndex(int n)
{
    return n >= 0 && n < s_table.m_nCapacity && s_table.m_ppSlots != nullptr;
}

// True while the arena a material was taken from still holds it: an epoch changes at every reset and
// is never shared by two arenas, so a slot whose arena was reset, or destroyed and made again (even at
// the same address), no longer matches either global arena.
bool MaterialStorageAlive(uint64_t nEpoch)
{
    const MorvaEngine::CMixedAllocator* pMain = MorvaEngine::GetMainArena();
    const MorvaEngine::CMixedAllocator* pLevel = MorvaEngine::GetLevelArena();
    return nEpoch != 0 && ((pMain != nullptr && pMain->GetEpoch() == nEpoch) ||
                           (pLevel != nullptr && pLevel->GetEpoch() == nEpoch));
}
} // namespace

bool InitMaterialTable(int nCapacity)
{
    // The arrays are reused only while the main arena that holds them is still the same arena, told by its
    // epoch: a main arena made again can sit at the old block's address, its first bytes already handed out.
    const MorvaEngine::CMixedAllocator* pCurrent = MorvaEngine::GetMainArena();
    const bool bSameArena = pCurrent != nullptr && pCurrent->GetEpoch() == s_table.m_nArenaEpoch;
    if (nCapacity == s_table.m_nCapacity && s_table.m_ppSlots != nullptr && bSameArena)
    {
        std::fill(s_table.m_pIntegers, s_table.m_pIntegers + nCapacity, 0);
        // Materials whose arena was reset or replaced since are gone: their slots are empty again.
        for (int i = 0; i < nCapacity; ++i)
            if (s_table.m_ppSlots[i] != nullptr && !MaterialStorageAlive(s_table.m_pSlotEpochs[i]))
            {
                s_table.m_ppSlots[i] = nullptr;
                s_table.m_pSlotEpochs[i] = 0;
            }
        s_table.m_nNext = 0;
        return true;
    }
    const MaterialDrawFunction pfnHook = s_table.m_pfnHook;
    DestroyMaterialTable();
    s_table.m_pfnHook = pfnHook;

    MorvaEngine::CMixedAllocator* pMain = MorvaEngine::GetMainArena();
    if (pMain == nullptr || nCapacity <= 0)
    {
        LogPrintf("InitMaterialTable: no table of %d materials\n", nCapacity);
        return false;
    }
    CMaterial** ppSlots = pMain->AllocPlain<CMaterial*>(static_cast<unsigned>(nCapacity));
    int32_t* pIntegers = pMain->AllocPlain<int32_t>(static_cast<unsigned>(nCapacity));
    uint64_t* pSlotEpochs = pMain->AllocPlain<uint64_t>(static_cast<unsigned>(nCapacity));
    if (ppSlots == nullptr || pIntegers == nullptr || pSlotEpochs == nullptr)
    {
        LogPrintf("InitMaterialTable: the main arena cannot hold %d materials\n", nCapacity);
        return false;
    }
    std::fill(ppSlots, ppSlots + nCapacity, nullptr);
    std::fill(pIntegers, pIntegers + nCapacity, 0);
    std::fill(pSlotEpochs, pSlotEpochs + nCapacity, uint64_t(0));
    s_table.m_nCapacity = nCapacity;
    s_table.m_ppSlots = ppSlots;
    s_table.m_pIntegers = pIntegers;
    s_table.m_pSlotEpochs = pSlotEpochs;
    s_table.m_nArenaEpoch = pMain->GetEpoch();
    s_table.m_nNext = 0;
    s_table.m_nCheckpoint = 0;
    return true;
}

void DestroyMaterialTable()
{
    // The arrays and materials stay in their arenas; only the table forgets them.
    s_table.m_nCapacity = 0;
    s_table.m_nNext = 0;
    s_table.m_nCheckpoint = 0;
    s_table.m_ppSlots = nullptr;
    s_table.m_pIntegers = nullptr;
    s_table.m_pSlotEpochs = nullptr;
    s_table.m_nArenaEpoch = 0;
    ObjectListClear();
}

int GetMaterialCapacity()
{
    return s_table.m_nCapacity;
}

int GetMaterialCount()
{
    return s_table.m_nNext;
}

int MaterialCreate(const char* szName)
{
    const int n = s_table.m_nNext;
    if (n >= s_table.m_nCapacity || s_table.m_ppSlots == nullptr)
    {
        LogPrintf("MaterialCreate: the table of %d materials is full (%s)\n", s_table.m_nCapacity,
                  szName ? szName : "unnamed");
        return -1;
    }
    // A material is reused only while its arena still holds it; else the slot gets a new one.
    if (s_table.m_ppSlots[n] == nullptr || !MaterialStorageAlive(s_table.m_pSlotEpochs[n]))
    {
        MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetResourceArena();
        CMaterial* pMaterial = pArena ? pArena->Alloc<CMaterial>(1) : nullptr;
        char* szCopy = nullptr;
        if (pMaterial && szName)
        {
            const size_t nLen = std::strlen(szName);
            szCopy = pArena->Alloc<char>(static_cast<unsigned>(nLen + 1));
            if (szCopy)
                std::memcpy(szCopy, szName, nLen + 1);
        }
        if (pMaterial == nullptr || (szName && szCopy == nullptr))
        {
            LogPrintf("MaterialCreate: no arena memory for material %d (%s)\n", n, szName ? szName : "unnamed");
            return -1;
        }
        pMaterial->m_szName = szCopy;
        s_table.m_ppSlots[n] = pMaterial;
        s_table.m_pSlotEpochs[n] = pArena->GetEpoch();
    }
    s_table.m_nNext = n + 1;
    return n;
}

CMaterial* GetMaterial(int nIndex)
{
    return ValidIndex(nIndex) ? s_table.m_ppSlots[nIndex] : nullptr;
}

const char* GetMaterialName(int nIndex)
{
    const CMaterial* p = GetMaterial(nIndex);
    return p ? p->m_szName : nullptr;
}

MaterialDrawFunction GetMaterialDrawFunction(int nIndex)
{
    const CMaterial* p = GetMaterial(nIndex);
    return p ? p->m_pfnDraw : nullptr;
}

uint32_t GetMaterialDrawFunctionBits(int nIndex)
{
    const MaterialDrawFunction pfn = GetMaterialDrawFunction(nIndex);
    if (pfn == nullptr)
        return 0;
    const uint64_t bits = reinterpret_cast<uintptr_t>(pfn);
    const uint32_t low = static_cast<uint32_t>(bits);
    return low != 0 ? low : 1u; // a function whose address ends in 32 zero bits is still a function
}

SemanticValue** MaterialGetSemanticList(int nIndex)
{
    CMaterial* p = GetMaterial(nIndex);
    return p ? &p->m_pFirstSemantic : nullptr;
}

int* GetMaterialIntegers()
{
    return s_table.m_pIntegers;
}

void SetMaterialLibraryLookup(MaterialLibraryLookup pfnLookup)
{
    s_pfnLibrary = pfnLookup;
}

int MaterialBindType(int nIndex, const char* szTypeName)
{
    CMaterial* p = GetMaterial(nIndex);
    const MaterialDrawFunction pfn = (s_pfnLibrary && szTypeName) ? s_pfnLibrary(szTypeName) : nullptr;
    if (p)
        p->m_pfnDraw = pfn;
    return pfn ? 1 : -1000;
}

void SetDrawListCallback(MaterialDrawFunction pfnHook)
{
    s_table.m_pfnHook = pfnHook;
}

int MaterialRunPass(SDrawItem* pItem)
{
    if (pItem == nullptr)
        return -2;
    int nResult;
    if (s_table.m_pfnHook)
        nResult = s_table.m_pfnHook(pItem);
    else if (pItem->m_pfnDraw)
        nResult = pItem->m_pfnDraw(pItem);
    else
        return -2;
    ++pItem->m_nPass;
    return nResult;
}

void MaterialTableSaveCount()
{
    s_table.m_nCheckpoint = s_table.m_nNext;
}

void MaterialTableRestoreCount()
{
    const int nFrom = std::min(s_table.m_nCheckpoint, s_table.m_nNext);
    for (int i = nFrom; i < s_table.m_nNext && i < s_table.m_nCapacity; ++i)
    {
        s_table.m_ppSlots[i] = nullptr;
        s_table.m_pSlotEpochs[i] = 0;
    }
    s_table.m_nNext = nFrom;
}
