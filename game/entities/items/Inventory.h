#pragma once
// SInventory: a bag of item stacks in a fixed array of slots, allocated once. An index from definition to
// slots finds the stacks of one definition; stable 32-bit handles name a slot (bits 0-15) together with the
// definition it held when the handle was made (bits 16-31), so a handle goes stale as soon as its slot
// empties or holds another definition. The total weight is kept up to date with every change.
#include "game/entities/items/ItemStack.h"

#include <cstdint>
#include <cstddef>
#include <map>
#include <vector>

constexpr int32_t kNoItemHandle = -1;

class SInventory
{
public:
    explicit SInventory(uint16_t nCapacity);

    // The slot the handle names, null when stale or out of range.
    SItemStack* GetItem(int32_t nHandle);
    const SItemStack* GetItem(int32_t nHandle) const;
    int32_t GetSlotIndex(int32_t nHandle) const; // -1 when stale or out of range
    int32_t MakeHandle(int32_t nSlot) const;     // -1 when the slot is not below the capacity
    // Handles of the stacks of that definition (only of that kind unless 0), at most nMax; the number.
    int32_t GetItems(int32_t nDefinition, int32_t* pHandles, int32_t nMax, int16_t nKind = 0) const;
    bool IsFull() const { return m_nCount == m_nCapacity; }

    // Stacks onto a stack of the same definition, kind and state (unless bNoStack), else takes the next
    // free slot; the receiving slot's handle, -1 when full.
    int32_t Add(const SItemStack& stack, bool bNoStack);
    // Removes that many (the whole stack for a negative count); the number removed, 0 for a stale handle.
    uint32_t Remove(int32_t nHandle, int32_t nCount);
    void Reset();
    // Adds the debug item when the game database has one (logged).
    void Clear();

    // A received page: copies the stack into the slot as it is (a non-empty one is indexed, weighed and
    // counted). False for a slot outside the capacity.
    bool StoreSlot(int32_t nSlot, const SItemStack& stack);
    void SetNextFree(uint16_t nSlot) { m_nNextFree = nSlot < m_nCapacity ? nSlot : m_nCapacity; }

    uint16_t GetCount() const { return m_nCount; }
    uint16_t GetCapacity() const { return m_nCapacity; }
    uint16_t GetHighWater() const { return m_nHighWater; }
    uint16_t GetNextFree() const { return m_nNextFree; }
    float GetTotalWeight() const { return m_fTotalWeight; }
    void SetTotalWeight(float fWeight) { m_fTotalWeight = fWeight; }
    bool IsSynchronised() const { return m_bSynchronised != 0; }
    void SetSynchronised(bool bOn) { m_bSynchronised = bOn ? 1 : 0; }
    const SItemStack& Slot(int32_t nSlot) const { return m_Slots[static_cast<size_t>(nSlot)]; }
    SItemStack& Slot(int32_t nSlot) { return m_Slots[static_cast<size_t>(nSlot)]; }

private:
    void Unindex(int32_t nDefinition, uint16_t nSlot);

    std::multimap<int32_t, uint16_t> m_Index;
    std::vector<SItemStack> m_Slots;
    uint16_t m_nCount = 0;
    uint16_t m_nCapacity;
    uint16_t m_nHighWater = 0; // "NextToLastUsedIndex"
    uint16_t m_nNextFree = 0;
    float m_fTotalWeight = 0.0f;
    uint8_t m_bSynchronised = 0;
};
