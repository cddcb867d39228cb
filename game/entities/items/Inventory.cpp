/*
 * Keeps item stacks in fixed slots, together with a definition index, a count, a total weight, a
 * high-water mark and the lowest known free slot. A negative definition marks a slot as empty.
 * Add, Remove and StoreSlot change a slot and must bring the bookkeeping along in the same call,
 * since lookups go through the index and scans stop at the high-water mark. Callers hold handles
 * instead of slot numbers and resolve them again on each use.
 */
#include "game/entities/items/Inventory.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/StringId.h"

SInventory::SInventory(uint16_t nCapacity) : m_nCapacity(nCapacity)
{
    m_Slots.resize(nCapacity);
    for (SItemStack& slot : m_Slots)
        slot.Reset();
}

int32_t SInventory::GetSlotIndex(int32_t nHandle) const
{
    if (nHandle == kNoItemHandle)
        return -1;
    const int32_t nSlot = nHandle & 0xFFFF;
    // The unsigned cast keeps the shift from dragging the sign bit down. Handle 0x00120003 gives
    // slot 3 and definition 18.
    const int32_t nDefinition = static_cast<int32_t>(static_cast<uint32_t>(nHandle) >> 16);
    if (nSlot >= m_nHighWater)
        return -1;
    const SItemStack& slot = m_Slots[static_cast<size_t>(nSlot)];
    return slot.nDefinition >= 0 && slot.nDefinition == nDefinition ? nSlot : -1;
}

SItemStack* SInventory::GetItem(int32_t nHandle)
{
    const int32_t nSlot = GetSlotIndex(nHandle);
    return nSlot >= 0 ? &m_Slots[static_cast<size_t>(nSlot)] : nullptr;
}

const SItemStack* SInventory::GetItem(int32_t nHandle) const
{
    const int32_t nSlot = GetSlotIndex(nHandle);
    return nSlot >= 0 ? &m_Slots[static_cast<size_t>(nSlot)] : nullptr;
}

int32_t SInventory::MakeHandle(int32_t nSlot) const
{
    if (nSlot < 0 || nSlot >= m_nCapacity)
        return kNoItemHandle;
    // The reverse of GetSlotIndex: definition 18 in slot 3 gives 0x00120003. An empty slot yields
    // 0xFFFF in the upper half, a handle that GetSlotIndex rejects.
    const uint32_t nDefinition = static_cast<uint32_t>(m_Slots[static_cast<size_t>(nSlot)].nDefinition) & 0xFFFFu;
    return static_cast<int32_t>((nDefinition << 16) | static_cast<uint32_t>(nSlot));
}

int32_t SInventory::GetItems(int32_t nDefinition, int32_t* pHandles, int32_t nMax, int16_t nKind) const
{
    // Stops once nMax handles are written, so the result is the number written and not the number
    // of stacks in the bag.
    int32_t n = 0;
    const auto range = m_Index.equal_range(nDefinition);
    for (auto it = range.first; it != range.second && n < nMax; ++it)
        if (nKind == 0 || m_Slots[it->second].nKind == nKind)
            pHandles[n++] = MakeHandle(it->second);
    return n;
}

int32_t SInventory::Add(const SItemStack& stack, bool bNoStack)
{
    if (!bNoStack)
    {
        const auto range = m_Index.equal_range(stack.nDefinition);
        for (auto it = range.first; it != range.second; ++it)
        {
            SItemStack& slot = m_Slots[it->second];
            // Plain items stack whatever their states; crafts and buildings of the same recipe or building;
            // weapons only with the same ammunition, magazine, liquid and modules, so that neither weapon's
            // loaded rounds nor installed modules vanish into the other's.
            if (slot.nKind != stack.nKind || !SItemState::Equal(stack.nKind, slot.state, stack.state))
                continue;
            // The stack's weight depends on its count, so the old weight comes off before the
            // count changes and the new one goes on after.
            m_fTotalWeight -= slot.GetTotalWeight();
            slot.SetCount(slot.GetCount() + stack.GetCount());
            m_fTotalWeight += slot.GetTotalWeight();
            return MakeHandle(it->second);
        }
    }
    if (m_nCount >= m_nCapacity || m_nNextFree >= m_nCapacity)
        return kNoItemHandle;
    const uint16_t nSlot = m_nNextFree;
    SItemStack& slot = m_Slots[nSlot];
    slot = stack;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(stack.nDefinition) : nullptr;
    // The database decides what is a weapon. The state handed in belongs to another kind and would
    // be misread as weapon data, so it is cleared.
    if (pRecord && pRecord->nKind == e_ItemWeapon && slot.nKind != e_StackWeapon)
    {
        slot.nKind = e_StackWeapon;
        slot.state.Reset();
    }
    m_fTotalWeight += slot.GetTotalWeight();
    m_Index.emplace(slot.nDefinition, nSlot);
    ++m_nCount;
    if (nSlot >= m_nHighWater)
        m_nHighWater = static_cast<uint16_t>(nSlot + 1);
    m_nNextFree = static_cast<uint16_t>(nSlot + 1);
    // Skips slots already taken. With slots 0, 1 and 3 in use, filling slot 2 moves the mark past
    // 3 to 4.
    while (m_nNextFree < m_nCapacity && m_Slots[m_nNextFree].nDefinition >= 0)
        ++m_nNextFree;
    return MakeHandle(nSlot);
}

void SInventory::Unindex(int32_t nDefinition, uint16_t nSlot)
{
    // Several slots can share a definition, so only the pair with this slot is erased, not the
    // whole key.
    const auto range = m_Index.equal_range(nDefinition);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == nSlot)
        {
            m_Index.erase(it);
            return;
        }
}

uint32_t SInventory::Remove(int32_t nHandle, int32_t nCount)
{
    const int32_t nSlot = GetSlotIndex(nHandle);
    if (nSlot < 0)
        return 0;
    SItemStack& slot = m_Slots[static_cast<size_t>(nSlot)];
    const uint32_t nHeld = slot.GetCount();
    // Part of a stack: taking 3 of 10 leaves 7 and returns 3. A count of 12, or a negative one,
    // falls through, frees the slot and returns 10.
    if (nCount >= 0 && static_cast<uint32_t>(nCount) < nHeld)
    {
        m_fTotalWeight -= slot.GetTotalWeight();
        slot.SetCount(nHeld - static_cast<uint32_t>(nCount));
        m_fTotalWeight += slot.GetTotalWeight();
        return static_cast<uint32_t>(nCount);
    }
    m_fTotalWeight -= slot.GetTotalWeight();
    slot.SetCount(0);
    if (m_nNextFree > nSlot)
        m_nNextFree = static_cast<uint16_t>(nSlot);
    // Must come before the definition is set to -1, because the definition is the key of the index
    // entry.
    Unindex(slot.nDefinition, static_cast<uint16_t>(nSlot));
    slot.nDefinition = -1;
    --m_nCount;
    // Trailing empty slots are given up, so the mark again ends just past the last used slot.
    while (m_nHighWater > 0 && m_Slots[m_nHighWater - 1u].nDefinition < 0)
        --m_nHighWater;
    if (m_nCount == 0)
        m_fTotalWeight = 0.0f; // no rounding left behind by an emptied bag
    return nHeld;
}

void SInventory::Reset()
{
    // Slots from the high-water mark up are already empty. The synchronised flag is left alone.
    for (uint16_t i = 0; i < m_nHighWater; ++i)
        m_Slots[i].nDefinition = -1;
    m_nHighWater = 0;
    m_nNextFree = 0;
    m_nCount = 0;
    m_fTotalWeight = 0.0f;
    m_Index.clear();
}

void SInventory::Clear()
{
    // Empties nothing itself; the component calls Reset first.
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nDebug = pData ? pData->FindObjectIndexById(HashStringId("ID_QUEST_OBJECT_DEBUG_ITEM")) : -1;
    if (nDebug < 0)
        return;
    Add(MakeItemStack(nDebug, 1, e_StackPlain), true);
    LogPrintf("SInventory::Clear -- Debug item added. Items count : %d\n", m_nCount);
}

bool SInventory::StoreSlot(int32_t nSlot, const SItemStack& stack)
{
    if (nSlot < 0 || nSlot >= m_nCapacity)
        return false;
    SItemStack& slot = m_Slots[static_cast<size_t>(nSlot)];
    // The old stack is taken out of the books first, so storing over a used slot does not count or
    // weigh it twice. The next free slot is not updated here; the page receiver sets it from the
    // page.
    if (slot.nDefinition >= 0)
    {
        m_fTotalWeight -= slot.GetTotalWeight();
        Unindex(slot.nDefinition, static_cast<uint16_t>(nSlot));
        --m_nCount;
    }
    slot = stack;
    if (slot.nDefinition < 0)
        return true;
    m_Index.emplace(slot.nDefinition, static_cast<uint16_t>(nSlot));
    m_fTotalWeight += slot.GetTotalWeight();
    ++m_nCount;
    if (nSlot >= m_nHighWater)
        m_nHighWater = static_cast<uint16_t>(nSlot + 1);
    return true;
}
