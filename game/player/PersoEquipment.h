#pragma once
// The player's equipment: the inventory item that each of the 32 equipment slots holds. The slots are
// filled by the player's equipment steps; until then every slot is empty.
#include <cstdint>

class CPersoEquipment
{
public:
    static constexpr int32_t kSlots = 32;
    // The inventory handle of the item in the slot, -1 for none.
    int32_t GetSlotItem(int32_t /*nSlot*/) const { return -1; }
};
