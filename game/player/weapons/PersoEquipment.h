#pragma once
// CPersoEquipment: which items of the player's inventory the character wears or carries, and which of them
// is in its hands. A slot holds no item: it names one by its inventory handle (-1 for none), with a visible
// flag and the attach point (weapon bone) the item hangs on. Slots 0..29 have names, which are also the
// element names of the character save ("carry_slots"); slots 30 and 31 hold the last-stand weapon and its
// ammunition and are never saved. Weapon slots pair with ammunition slots: 9 with 12, 10 with 13, 30 with
// 31. A handle that stops naming an inventory item is cleared at the next update. Main thread only.
#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}
class CPersonnage;
class SInventory;
struct SObjectRecord;
struct SWeaponValues;

enum EEquipmentSlot : int32_t
{
    e_Slot_Face = 0,
    e_Slot_Head = 1,
    e_Slot_Helmet = 2,
    e_Slot_Left_Arm = 3,
    e_Slot_Right_Arm = 4,
    e_Slot_Left_Leg = 5,
    e_Slot_Right_Leg = 6,
    e_Slot_Chest = 7,
    e_Slot_Backpack = 8,
    e_Slot_Weapon_01 = 9,
    e_Slot_Weapon_02 = 10,
    e_Slot_Grenade = 11,
    e_Slot_Ammo_01 = 12,
    e_Slot_Ammo_02 = 13,
    e_Slot_Pet = 14,
    e_Slot_Vanity_Face = 15,
    e_Slot_Vanity_Head = 16,
    e_Slot_Vanity_Helmet = 17,
    e_Slot_Vanity_Left_Arm = 18,
    e_Slot_Vanity_Right_Arm = 19,
    e_Slot_Vanity_Left_Leg = 20,
    e_Slot_Vanity_Right_Leg = 21,
    e_Slot_Vanity_Chest = 22,
    e_Slot_Vanity_Backpack = 23,
    e_Slot_Vanity_Weapon_01 = 24,
    e_Slot_Vanity_Weapon_02 = 25,
    e_Slot_Vanity_Grenade = 26,
    e_Slot_Vanity_Ammo_01 = 27,
    e_Slot_Vanity_Ammo_02 = 28,
    e_Slot_Vanity_Pet = 29,
    e_Slot_LastStandWeapon = 30,
    e_Slot_LastStandAmmo = 31,
};

class CPersoEquipment
{
public:
    static constexpr int32_t kSlots = 32;
    static constexpr int32_t kNamedSlots = 30;
    static constexpr int32_t kVanityOffset = 15;
    static constexpr int32_t kDefaultAttachPoint = 8;
    static constexpr int32_t kLoadCandidates = 5; // inventory stacks of one definition a saved slot considers
    static constexpr int32_t kMessageSetBullets = 77;  // {weapon handle int32, value int16}
    static constexpr int32_t kMessagePlayerLevel = 125; // presentation: out {int32 level, int32 progression}
    static constexpr const char* kSaveElement = "carry_slots";

    CPersoEquipment() { Reset(); }

    // The player whose inventory the slots name (and whose components hear the weapon messages); a test
    // may give the inventory alone (null player).
    void Bind(CPersonnage* pPlayer, SInventory* pInventory);
    SInventory* GetInventory() const { return m_pInventory; }

    // Every slot empty, visible, attach point 8; nothing in hands; no held animation set.
    void Reset();

    // The name of a named slot (0..29), null otherwise; the slot of a name, -1 when none.
    static const char* GetSlotName(int32_t nSlot);
    static int32_t FindSlotByName(const char* pName);

    // -1 outside 0..31.
    int32_t GetSlotItem(int32_t nSlot) const;
    // The definition record of the stack the slot holds; null for an empty slot or a stale handle.
    const SObjectRecord* GetSlotRecord(int32_t nSlot) const;
    // Ignored outside 0..31. Resets the attach point to 8; for slots 9..11 an item makes the slot the
    // in-hands slot and chooses its attach point, and -1 in the in-hands slot leaves nothing in hands.
    void SetSlotItem(int32_t nSlot, int32_t nHandle);
    // Ignored outside -1..31.
    void SetInHands(int32_t nSlot);
    int32_t GetInHands() const { return m_nInHands; }
    // 12 when slot 9 is in hands, 13 for 10, 31 for 30, else -1.
    int32_t GetSelectedAmmoSlot() const;
    // The in-hands item's stack and record (null when nothing is in hands or the handle is stale).
    const SObjectRecord* GetInHandsRecord() const;
    const SWeaponValues* GetInHandsProperties() const;
    // The held set while its timer runs, else the in-hands record's "AnimSet" (0 without one).
    int32_t GetInHandsAnimSet() const;
    // Keeps the current animation set for that many seconds (a weapon switch).
    void HoldAnimSet(float fSeconds);
    // Rounds loaded in the weapon of slot 10 for slot 13, of slot 9 otherwise; 0 without a weapon stack.
    int32_t GetLoadedAmmoCount(int32_t nAmmoSlot) const;
    bool IsSlotVisible(int32_t nSlot) const;
    void SetSlotVisible(int32_t nSlot, bool bVisible);
    int32_t GetAttachPoint(int32_t nSlot) const;
    // The first slot holding the handle, -1 when none (and for -1).
    int32_t FindSlotOfItem(int32_t nHandle) const;
    // Empties the slot holding the item (9 also empties 12, 10 also 13); the in-hands slot follows.
    void RemoveItem(int32_t nHandle);
    // Cycle the in-hands slot through 9, 10, 11, skipping empty slots, at most three steps.
    void NextWeapon();
    void PreviousWeapon();
    // Component message 77 with the handle of weapon slot 10 (for 10 or 13) or 9, and the value.
    void SendWeaponValue(int32_t nAmmoSlot, int16_t nValue);
    // The first compatible ammunition of the inventory (count > 0, level within the player's) into the
    // weapon's ammunition slot, announced with message 76; false without weapon or ammunition.
    bool LoadAmmunition(int32_t nWeaponSlot);
    // The held animation set's timer, and the slots whose item left the inventory.
    void Update(float fDt);
    // Fills the left and right pieces from their vanity pairs and splits single leg and arm pieces.
    void RebalancePairs();
    // The random starting equipment for slots 2..10 (never slot 10), ammunition for slot 9.
    void EquipStartingItems();

    // The "carry_slots" element appended to the character element.
    void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pCharacter) const;
    // Reads "carry_slots" of the character element (after the inventory): each saved item becomes the
    // first inventory stack of its definition, or -1 when the inventory has none. Without the element the
    // slots stay reset.
    void Load(const tinyxml2::XMLElement* pCharacter);

    // The equipment screen's refresh while it is open (installed by the interface; null: none).
    static void SetScreenRefresh(void (*pRefresh)()) { s_pScreenRefresh = pRefresh; }

private:
    struct SSlot
    {
        int32_t nHandle = -1;
        bool bVisible = true;
        int32_t nAttachPoint = kDefaultAttachPoint;
    };
    static bool IsSlot(int32_t nSlot) { return nSlot >= 0 && nSlot < kSlots; }
    const SObjectRecord* GetRecord(int32_t nHandle) const;
    void ChooseAttachPoint(int32_t nSlot);
    // Moves the item of slot nFrom into the empty slot nTo.
    bool MoveIfEmpty(int32_t nTo, int32_t nFrom);
    // One split pass over a pair with its vanity slot; true when it moved something.
    bool SplitPair(int32_t nLeft, int32_t nRight, int32_t nVanityRight);
    int32_t AskPlayerLevel() const;

    static inline void (*s_pScreenRefresh)() = nullptr; // main thread

    SSlot m_aSlots[kSlots];
    int32_t m_nInHands = -1;
    int32_t m_nHeldAnimSet = 0;
    float m_fHeldAnimSetTimer = 0.0f;
    SInventory* m_pInventory = nullptr; // not owned
    CPersonnage* m_pPlayer = nullptr;   // not owned
};
