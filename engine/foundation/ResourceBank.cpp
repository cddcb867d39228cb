/*
 * Keeps loaded items in a flat table of slots, one for each pair of bank and type. A slot first
 * gets its handlers from RegisterResourceType, then LoadResourceItems fills its pointer array
 * through the load handler, and Find resolves packed ids against it. Unloading hands the items
 * back to the free handler and resets the slot, so handlers must be registered again before the
 * next load.
 */
#include "engine/foundation/ResourceBank.h"

#include <cstring>
#include <new>

namespace
{
struct SResourceSlot
{
    int32_t m_nLoaded = 0;
    int32_t m_nCount = 0;
    void** m_ppItems = nullptr;
    ResourceLoadHandler m_pfnLoad = nullptr;
    void* m_pLoadContext = nullptr;
    ResourceFreeHandler m_pfnFree = nullptr;
    void* m_pFreeContext = nullptr;
    ResourceEndHandler m_pfnEnd = nullptr;
    void* m_pEndContext = nullptr;
};

// Main thread only: registration, loading and unloading happen at start-up and level changes.
SResourceSlot s_Slots[kResourceBankCount * kResourceTypeCount];

SResourceSlot* Slot(int nBank, int nType)
{
    if (nBank < 0 || nBank >= kResourceBankCount || nType < 0 || nType >= kResourceTypeCount)
        return nullptr;
    // Banks are laid out one after another: bank 2, type 3 lands at 2 * 4 + 3 = 11.
    return &s_Slots[nBank * kResourceTypeCount + nType];
}
} // namespace

int CMemoryResourceStream::Read(void* pDest, size_t nSize, size_t nCount)
{
    // Rejects sizes whose product would wrap around and slip past the bounds check below.
    if (nCount != 0 && nSize > (SIZE_MAX / nCount))
        return 0;
    const size_t nBytes = nSize * nCount;
    // Compared by subtraction, which cannot underflow because m_nPos never passes m_nSize.
    if (nBytes > m_nSize - m_nPos)
        return 0;
    if (nBytes)
        std::memcpy(pDest, m_pData + m_nPos, nBytes);
    m_nPos += nBytes;
    return 1;
}

void* CResourceBank::Find(uint32_t nPackedId)
{
    // For example, 0x02010005 is bank 2, type 1, index 5.
    const SResourceSlot* pSlot = Slot(int(nPackedId >> 24), int((nPackedId >> 16) & 0xFF));
    const int nIndex = int(nPackedId & 0xFFFF);
    if (!pSlot || !pSlot->m_nLoaded || nIndex >= pSlot->m_nCount)
        return nullptr;
    return pSlot->m_ppItems[nIndex];
}

void* GetResource(uint32_t nPackedId)
{
    return CResourceBank::Find(nPackedId);
}

void InitResourceBanks()
{
    for (SResourceSlot& slot : s_Slots)
    {
        // Only the pointer arrays are released here; free and end handlers are not called.
        delete[] slot.m_ppItems;
        slot = SResourceSlot();
    }
}

void RegisterResourceType(int nBank, int nType, ResourceLoadHandler pfnLoad, void* pLoadContext,
                          ResourceFreeHandler pfnFree, void* pFreeContext, ResourceEndHandler pfnEnd, void* pEndContext)
{
    SResourceSlot* pSlot = Slot(nBank, nType);
    if (!pSlot)
        return;
    if (pfnLoad)
        pSlot->m_pfnLoad = pfnLoad;
    if (pfnFree)
        pSlot->m_pfnFree = pfnFree;
    if (pfnEnd)
        pSlot->m_pfnEnd = pfnEnd;
    pSlot->m_pLoadContext = pLoadContext;
    pSlot->m_pFreeContext = pFreeContext;
    pSlot->m_pEndContext = pEndContext;
}

bool LoadResourceItems(int nBank, int nType, CResourceStream* pStream, int nCount)
{
    SResourceSlot* pSlot = Slot(nBank, nType);
    // 0x10000 is the largest count whose indices all fit the 16 index bits of a packed id.
    if (!pSlot || pSlot->m_nLoaded || nCount < 0 || nCount > 0x10000)
        return false;
    pSlot->m_nLoaded = 1;
    pSlot->m_nCount = nCount;
    pSlot->m_ppItems = nCount ? new (std::nothrow) void*[size_t(nCount)]() : nullptr;
    if (nCount && !pSlot->m_ppItems)
    {
        pSlot->m_nCount = 0;
        return false;
    }
    // An item that loads as null still takes its index, so the ones after it keep their ids.
    for (int i = 0; i < nCount; ++i)
        pSlot->m_ppItems[i] = pSlot->m_pfnLoad ? pSlot->m_pfnLoad(pStream, pSlot->m_pLoadContext) : nullptr;
    return true;
}

void UnloadResourceTypes(int nBank, uint32_t nTypeMask)
{
    for (int t = 0; t < kResourceTypeCount; ++t)
    {
        SResourceSlot* pSlot = Slot(nBank, t);
        // Bit t selects type t: a mask of 5 unloads types 0 and 2.
        if (!pSlot || !(nTypeMask & (1u << t)))
            continue;
        // The free handler also receives null items, and the end handler runs even for a selected
        // slot that holds nothing.
        if (pSlot->m_pfnFree)
            for (int i = 0; i < pSlot->m_nCount; ++i)
                pSlot->m_pfnFree(pSlot->m_ppItems[i], pSlot->m_pFreeContext);
        if (pSlot->m_pfnEnd)
            pSlot->m_pfnEnd(pSlot->m_pEndContext);
        delete[] pSlot->m_ppItems;
        *pSlot = SResourceSlot();
    }
}

int GetResourceCount(int nBank, int nType)
{
    const SResourceSlot* pSlot = Slot(nBank, nType);
    return pSlot ? pSlot->m_nCount : 0;
}
