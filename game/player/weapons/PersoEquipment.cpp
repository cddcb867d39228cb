/*
 * Keeps which inventory item sits in each of a player's equipment slots and which slot is in the
 * hands. Slots store handles: each lookup goes through the bound inventory to a stack and on
 * through the game data to a record, so Bind has to come before anything that resolves an item.
 * SetSlotItem changes handle, attach point and hands together, while Load writes the handles
 * directly and settles the other two afterwards. Update empties slots whose stack has gone. Bullet
 * values and ammunition choices leave as gameplay messages through the player.
 */
#include "game/player/weapons/PersoEquipment.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/NameTables.h"
#include "game/entities/items/Inventory.h"
#include "game/player/character/Personnage.h"
#include "game/entities/items/InventoryComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <iterator>

namespace
{
// The position in this table is the slot number, so the order must follow the slot enum. The names
// are also the element names in the save, so renaming one makes Load miss that slot in existing
// saves. Slot 30, the last-stand weapon, lies past the end and is neither named nor saved.
constexpr const char* kSlotNames[CPersoEquipment::kNamedSlots] = {
    "e_Slot_Face",          "e_Slot_Head",           "e_Slot_Helmet",         "e_Slot_Left_Arm",
    "e_Slot_Right_Arm",     "e_Slot_Left_Leg",       "e_Slot_Right_Leg",      "e_Slot_Chest",
    "e_Slot_Backpack",      "e_Slot_Weapon_01",      "e_Slot_Weapon_02",      "e_Slot_Grenade",
    "e_Slot_Ammo_01",       "e_Slot_Ammo_02",        "e_Slot_Pet",            "e_Slot_Vanity_Face",
    "e_Slot_Vanity_Head",   "e_Slot_Vanity_Helmet",  "e_Slot_Vanity_Left_Arm", "e_Slot_Vanity_Right_Arm",
    "e_Slot_Vanity_Left_Leg", "e_Slot_Vanity_Right_Leg", "e_Slot_Vanity_Chest", "e_Slot_Vanity_Backpack",
    "e_Slot_Vanity_Weapon_01", "e_Slot_Vanity_Weapon_02", "e_Slot_Vanity_Grenade", "e_Slot_Vanity_Ammo_01",
    "e_Slot_Vanity_Ammo_02", "e_Slot_Vanity_Pet",
};

// Slots that SetSlotItem takes into the hands when they are filled. The last-stand weapon is not
// among them, so filling its slot leaves m_nInHands alone.
bool IsHandSlot(int32_t nSlot)
{
    return nSlot == e_Slot_Weapon_01 || nSlot == e_Slot_Weapon_02 || nSlot == e_Slot_Grenade;
}

// Any slot other than the two tested gives the first ammunition slot, even one that holds no
// weapon, so pass weapon slots only.
int32_t AmmoSlotOf(int32_t nWeaponSlot)
{
    return nWeaponSlot == e_Slot_Weapon_02 ? e_Slot_Ammo_02
           : nWeaponSlot == e_Slot_LastStandWeapon ? e_Slot_LastStandAmmo
                                                   : e_Slot_Ammo_01;
}

void Announce(CPersonnage* pPlayer, int32_t nMessage, int32_t nHandle, int16_t nValue)
{
    if (!pPlayer)
        return;
    // The handle takes bytes 0 to 3 and the value bytes 4 and 5. A plain struct of the two would
    // normally be padded to 8 bytes and change the message length.
    uint8_t aPayload[6];
    std::memcpy(aPayload, &nHandle, 4);
    std::memcpy(aPayload + 4, &nValue, 2);
    pPlayer->SendGameplayMessage(nMessage, aPayload, sizeof(aPayload));
}
} // namespace

// Both pointers are borrowed and either may be null. The slots are not cleared, so handles from an
// earlier inventory stay until Reset, Load or Update deals with them.
void CPersoEquipment::Bind(CPersonnage* pPlayer, SInventory* pInventory)
{
    m_pPlayer = pPlayer;
    m_pInventory = pInventory;
}

void CPersoEquipment::Reset()
{
    for (SSlot& slot : m_aSlots)
        slot = SSlot{};
    m_nInHands = -1;
    m_nHeldAnimSet = 0;
    m_fHeldAnimSetTimer = 0.0f;
}

const char* CPersoEquipment::GetSlotName(int32_t nSlot)
{
    return nSlot >= 0 && nSlot < kNamedSlots ? kSlotNames[nSlot] : nullptr;
}

int32_t CPersoEquipment::FindSlotByName(const char* pName)
{
    // A null name skips the loop and gives -1, so a save without the in_hands attribute loads with
    // empty hands.
    for (int32_t i = 0; pName && i < kNamedSlots; ++i)
        if (std::strcmp(kSlotNames[i], pName) == 0)
            return i;
    return -1;
}

int32_t CPersoEquipment::GetSlotItem(int32_t nSlot) const
{
    return IsSlot(nSlot) ? m_aSlots[nSlot].nHandle : -1;
}

const SObjectRecord* CPersoEquipment::GetSlotRecord(int32_t nSlot) const
{
    return IsSlot(nSlot) ? GetRecord(m_aSlots[nSlot].nHandle) : nullptr;
}

// Null when there is no inventory or game data, or when either of the two lookups, handle to stack
// and definition to record, finds nothing.
const SObjectRecord* CPersoEquipment::GetRecord(int32_t nHandle) const
{
    const SItemStack* pStack = m_pInventory ? m_pInventory->GetItem(nHandle) : nullptr;
    const CGameDataXML* pData = CGameDataXML::Get();
    return pStack && pData ? pData->GetObjectRecord(pStack->nDefinition) : nullptr;
}

void CPersoEquipment::ChooseAttachPoint(int32_t nSlot)
{
    const SObjectRecord* pRecord = GetRecord(m_aSlots[nSlot].nHandle);
    if (!pRecord)
        return;
    // Each of the record's weapon bones that no slot hangs on yet becomes the slot's: the later one wins.
    for (int32_t b = 0; b < pRecord->weapon.nBoneCount && b < 2; ++b)
    {
        // With bones 4 and 7 both free, the slot takes 4 and then 7. If another slot holds 7 it
        // stays on 4, and if both are held it keeps the point it had.
        const int32_t nBone = pRecord->weapon.aBones[b].nBone;
        bool bTaken = false;
        for (const SSlot& slot : m_aSlots)
            bTaken = bTaken || slot.nAttachPoint == nBone;
        if (!bTaken)
            m_aSlots[nSlot].nAttachPoint = nBone;
    }
}

void CPersoEquipment::SetSlotItem(int32_t nSlot, int32_t nHandle)
{
    if (!IsSlot(nSlot))
        return;
    m_aSlots[nSlot].nHandle = nHandle;
    // Back to the default before ChooseAttachPoint runs; otherwise the slot's own former bone
    // would count as taken.
    m_aSlots[nSlot].nAttachPoint = kDefaultAttachPoint;
    if (!IsHandSlot(nSlot))
        return;
    // Filling a hand slot also selects it, so the last one filled ends up in the hands. Emptying a
    // slot changes the hands only if it was the selected one.
    if (nHandle != -1)
    {
        m_nInHands = nSlot;
        ChooseAttachPoint(nSlot);
    }
    else if (m_nInHands == nSlot)
        m_nInHands = -1;
}

void CPersoEquipment::SetInHands(int32_t nSlot)
{
    // -1 is accepted and means empty hands; other numbers out of range are ignored. The slot may
    // be empty. Remote copies pass the number from the replicated block through here.
    if (nSlot >= -1 && nSlot < kSlots)
        m_nInHands = nSlot;
}

int32_t CPersoEquipment::GetSelectedAmmoSlot() const
{
    switch (m_nInHands)
    {
    case e_Slot_Weapon_01:
        return e_Slot_Ammo_01;
    case e_Slot_Weapon_02:
        return e_Slot_Ammo_02;
    case e_Slot_LastStandWeapon:
        return e_Slot_LastStandAmmo;
    // A grenade or empty hands have no ammunition slot.
    default:
        return -1;
    }
}

const SObjectRecord* CPersoEquipment::GetInHandsRecord() const
{
    return IsSlot(m_nInHands) ? GetRecord(m_aSlots[m_nInHands].nHandle) : nullptr;
}

const SWeaponValues* CPersoEquipment::GetInHandsProperties() const
{
    const SObjectRecord* pRecord = GetInHandsRecord();
    return pRecord ? &pRecord->weapon : nullptr;
}

int32_t CPersoEquipment::GetInHandsAnimSet() const
{
    // While the timer runs, the held set hides the weapon's own, even if the hands change. With no
    // weapon record the set is 0.
    if (m_fHeldAnimSetTimer > 0.0f)
        return m_nHeldAnimSet;
    const SWeaponValues* pWeapon = GetInHandsProperties();
    return pWeapon ? pWeapon->nAnimSet : 0;
}

void CPersoEquipment::HoldAnimSet(float fSeconds)
{
    // Read before the timer is set, or GetInHandsAnimSet would return the old held value. If a
    // hold is still running, its set is carried on: a second call after half a second keeps the
    // first set for the new fSeconds.
    m_nHeldAnimSet = GetInHandsAnimSet();
    m_fHeldAnimSetTimer = fSeconds;
}

// The count comes from the bullets stored in the weapon's own stack, not from the ammunition
// stack. No weapon or a negative count reads as 0.
int32_t CPersoEquipment::GetLoadedAmmoCount(int32_t nAmmoSlot) const
{
    const int32_t nWeaponSlot = nAmmoSlot == e_Slot_Ammo_02 ? e_Slot_Weapon_02 : e_Slot_Weapon_01;
    const SItemStack* pStack = m_pInventory ? m_pInventory->GetItem(m_aSlots[nWeaponSlot].nHandle) : nullptr;
    if (!pStack || pStack->nKind != e_StackWeapon)
        return 0;
    return pStack->state.weapon.nBullets > 0 ? pStack->state.weapon.nBullets : 0;
}

bool CPersoEquipment::IsSlotVisible(int32_t nSlot) const
{
    return IsSlot(nSlot) && m_aSlots[nSlot].bVisible;
}

void CPersoEquipment::SetSlotVisible(int32_t nSlot, bool bVisible)
{
    if (IsSlot(nSlot))
        m_aSlots[nSlot].bVisible = bVisible;
}

int32_t CPersoEquipment::GetAttachPoint(int32_t nSlot) const
{
    return IsSlot(nSlot) ? m_aSlots[nSlot].nAttachPoint : kDefaultAttachPoint;
}

int32_t CPersoEquipment::FindSlotOfItem(int32_t nHandle) const
{
    // Empty slots hold -1, so without this test the first empty slot would be returned. When one
    // handle sits in several slots, the lowest slot number wins.
    if (nHandle == -1)
        return -1;
    for (int32_t i = 0; i < kSlots; ++i)
        if (m_aSlots[i].nHandle == nHandle)
            return i;
    return -1;
}

void CPersoEquipment::RemoveItem(int32_t nHandle)
{
    const int32_t nSlot = FindSlotOfItem(nHandle);
    if (nSlot < 0)
        return;
    m_aSlots[nSlot].nHandle = -1;
    // A weapon takes its ammunition slot with it, so that slot does not keep a choice made for a
    // weapon that is gone.
    if (nSlot == e_Slot_Weapon_01 || nSlot == e_Slot_Weapon_02)
        m_aSlots[AmmoSlotOf(nSlot)].nHandle = -1;
    if (m_nInHands == nSlot)
        m_nInHands = -1;
    // The refresh hook is optional and runs last, once slots and hands have their new values.
    if (s_pScreenRefresh)
        s_pScreenRefresh();
}

// Goes from weapon 1 to weapon 2 to grenade and round again, passing over empty slots; from
// anywhere else it begins at weapon 1. Three steps close the ring, so a player with only weapon 2,
// already in the hands, comes back to it.
void CPersoEquipment::NextWeapon()
{
    for (int32_t nStep = 0; nStep < 3; ++nStep)
    {
        m_nInHands = m_nInHands == e_Slot_Weapon_01   ? e_Slot_Weapon_02
                     : m_nInHands == e_Slot_Weapon_02 ? e_Slot_Grenade
                                                      : e_Slot_Weapon_01;
        if (m_aSlots[m_nInHands].nHandle != -1)
            return;
    }
}

// The same ring backwards: weapon 2, weapon 1, grenade. From outside the ring it begins at weapon
// 2.
void CPersoEquipment::PreviousWeapon()
{
    for (int32_t nStep = 0; nStep < 3; ++nStep)
    {
        m_nInHands = m_nInHands == e_Slot_Weapon_01   ? e_Slot_Grenade
                     : m_nInHands == e_Slot_Grenade   ? e_Slot_Weapon_02
                     : m_nInHands == e_Slot_Weapon_02 ? e_Slot_Weapon_01
                                                      : e_Slot_Weapon_02;
        if (m_aSlots[m_nInHands].nHandle != -1)
            return;
    }
}

void CPersoEquipment::SendWeaponValue(int32_t nAmmoSlot, int16_t nValue)
{
    // Takes a weapon slot or its ammunition slot; anything but the second pair means weapon 1. The
    // value is only announced, and the stack is not changed here.
    const int32_t nWeaponSlot =
        nAmmoSlot == e_Slot_Weapon_02 || nAmmoSlot == e_Slot_Ammo_02 ? e_Slot_Weapon_02 : e_Slot_Weapon_01;
    const int32_t nHandle = m_aSlots[nWeaponSlot].nHandle;
    if (nHandle != -1)
        Announce(m_pPlayer, kMessageSetBullets, nHandle, nValue);
}

int32_t CPersoEquipment::AskPlayerLevel() const
{
    return m_pPlayer ? m_pPlayer->QueryLevel() : 1;
}

// Picks the first inventory stack, in slot order, that is ammunition, is not empty, suits the
// weapon and whose minimum level the player has reached: at level 4 a minimum of 5 is passed over.
// On false the ammunition slot keeps what it had.
bool CPersoEquipment::LoadAmmunition(int32_t nWeaponSlot)
{
    if (!IsSlot(nWeaponSlot))
        return false;
    const int32_t nWeapon = m_aSlots[nWeaponSlot].nHandle;
    const SObjectRecord* pWeapon = GetRecord(nWeapon);
    const CGameDataXML* pData = CGameDataXML::Get();
    // A weapon record is found only through a bound inventory, so passing this test also means
    // m_pInventory can be used below.
    if (nWeapon == -1 || !pWeapon || !pData)
        return false;
    const int32_t nLevel = AskPlayerLevel();
    for (int32_t i = 0; i < m_pInventory->GetCapacity(); ++i)
    {
        const SItemStack& stack = m_pInventory->Slot(i);
        const SObjectRecord* pAmmo = pData->GetObjectRecord(stack.nDefinition);
        if (stack.GetCount() == 0 || !pAmmo || pAmmo->nKind != e_ItemAmmunition || pAmmo->levels.min.Get() > nLevel)
            continue;
        bool bCompatible = false;
        for (const SCompatibleEntry& entry : pWeapon->weapon.compatibleAmmunition)
            bCompatible = bCompatible || entry.nIndex == stack.nDefinition;
        if (!bCompatible)
            continue;
        m_aSlots[AmmoSlotOf(nWeaponSlot)].nHandle = m_pInventory->MakeHandle(i);
        // The message names the weapon by its handle but the ammunition by its definition index,
        // not by the handle just stored.
        Announce(m_pPlayer, e_MsgInventorySetAmmo, nWeapon, static_cast<int16_t>(stack.nDefinition));
        return true;
    }
    return false;
}

void CPersoEquipment::Update(float fDt)
{
    if (m_fHeldAnimSetTimer > 0.0f)
        m_fHeldAnimSetTimer -= fDt;
    if (!m_pInventory)
        return;
    for (int32_t i = 0; i < kSlots; ++i)
        if (m_aSlots[i].nHandle != -1 && !m_pInventory->GetItem(m_aSlots[i].nHandle))
            SetSlotItem(i, -1);
}

// Moves the handle alone; visibility and attach point belong to the slot and stay. It never
// overwrites an occupied slot, and the indices are not checked.
bool CPersoEquipment::MoveIfEmpty(int32_t nTo, int32_t nFrom)
{
    if (m_aSlots[nTo].nHandle != -1 || m_aSlots[nFrom].nHandle == -1)
        return false;
    m_aSlots[nTo].nHandle = m_aSlots[nFrom].nHandle;
    m_aSlots[nFrom].nHandle = -1;
    return true;
}

// Deals with one handle worn on both sides, which needs a stack of at least two. True means a
// vanity piece moved over; the result is false when the right side was emptied but its vanity slot
// had nothing to give.
bool CPersoEquipment::SplitPair(int32_t nLeft, int32_t nRight, int32_t nVanityRight)
{
    const int32_t nHandle = m_aSlots[nLeft].nHandle;
    if (nHandle == -1 || m_aSlots[nRight].nHandle != nHandle)
        return false;
    const SItemStack* pStack = m_pInventory ? m_pInventory->GetItem(nHandle) : nullptr;
    if (pStack && pStack->GetCount() >= 2)
        return false;
    // One piece cannot be worn on both sides: the right side takes the piece kept in its vanity slot.
    m_aSlots[nRight].nHandle = -1;
    return MoveIfEmpty(nRight, nVanityRight);
}

void CPersoEquipment::RebalancePairs()
{
    static constexpr int32_t kPairs[4][2] = {{e_Slot_Left_Leg, e_Slot_Vanity_Left_Leg},
                                             {e_Slot_Right_Leg, e_Slot_Vanity_Right_Leg},
                                             {e_Slot_Left_Arm, e_Slot_Vanity_Left_Arm},
                                             {e_Slot_Right_Arm, e_Slot_Vanity_Right_Arm}};
    // Each pass moves at least one item towards its real slot; the bound only guards against bad data.
    for (int32_t nPass = 0; nPass < kSlots; ++nPass)
    {
        bool bMoved = false;
        // MoveIfEmpty stands left of the ||, so it runs for each pair even after one has moved.
        for (const auto& pair : kPairs)
            bMoved = MoveIfEmpty(pair[0], pair[1]) || bMoved;
        // A successful split starts a new pass at once, since it emptied a vanity slot; the arms
        // then get their turn in a later pass.
        if (SplitPair(e_Slot_Left_Leg, e_Slot_Right_Leg, e_Slot_Vanity_Right_Leg))
            continue;
        if (SplitPair(e_Slot_Left_Arm, e_Slot_Right_Arm, e_Slot_Vanity_Right_Arm))
            continue;
        if (!bMoved)
            return;
    }
}

void CPersoEquipment::EquipStartingItems()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!m_pInventory || !pData)
        return;
    int32_t anCandidates[128];
    for (int32_t nSlot = e_Slot_Helmet; nSlot <= e_Slot_Weapon_02; ++nSlot)
    {
        SetSlotItem(nSlot, -1);
        int32_t nCount = 0;
        for (int32_t i = 0; i < m_pInventory->GetCapacity(); ++i)
        {
            const SObjectRecord* pRecord = pData->GetObjectRecord(m_pInventory->Slot(i).nDefinition);
            if (!pRecord || (pRecord->nKind != e_ItemWeapon && pRecord->nKind != e_ItemArmor))
                continue;
            const int32_t nLevel = pRecord->levels.min.Get();
            bool bFits = false;
            for (int32_t n : pRecord->slots)
                bFits = bFits || n == nSlot;
            // Keeps inventory positions, not handles, of weapons and armour with a minimum level
            // of 0 or 1 that list this slot. Matches beyond the array's 128 places are ignored.
            if (bFits && (nLevel == 0 || nLevel == 1) && nCount < int32_t(std::size(anCandidates)))
                anCandidates[nCount++] = i;
        }
        if (nCount == 0)
            continue;
        const int32_t nPick = anCandidates[RandomInt(nCount)];
        // The second weapon slot is left empty, but the test comes after the draw, so RandomInt is
        // called for it as well.
        if (nSlot == e_Slot_Weapon_02)
            continue;
        SetSlotItem(nSlot, m_pInventory->MakeHandle(nPick));
        // Has to follow SetSlotItem, because LoadAmmunition reads the weapon from the slot.
        if (nSlot == e_Slot_Weapon_01)
            LoadAmmunition(nSlot);
    }
}

void CPersoEquipment::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pCharacter) const
{
    tinyxml2::XMLElement* pSlots = doc.NewElement(kSaveElement);
    const char* pInHands = GetSlotName(m_nInHands);
    pSlots->SetAttribute("in_hands", pInHands ? pInHands : "");
    for (int32_t i = 0; i < kNamedSlots; ++i)
    {
        tinyxml2::XMLElement* pSlot = doc.NewElement(kSlotNames[i]);
        const SObjectRecord* pRecord = GetRecord(m_aSlots[i].nHandle);
        // The record's id is written instead of the handle, and Load looks for an item of that
        // definition in the inventory it is bound to.
        pSlot->SetAttribute("object", m_aSlots[i].nHandle != -1 && pRecord ? pRecord->sId.c_str() : "");
        pSlot->SetAttribute("visible", m_aSlots[i].bVisible);
        pSlots->InsertEndChild(pSlot);
    }
    if (pCharacter)
        pCharacter->InsertEndChild(pSlots);
    else
        doc.InsertEndChild(pSlots);
}

void CPersoEquipment::Load(const tinyxml2::XMLElement* pCharacter)
{
    // Reset comes first, so a missing character or slots element leaves the equipment empty rather
    // than as it was.
    Reset();
    const tinyxml2::XMLElement* pSlots = pCharacter ? pCharacter->FirstChildElement(kSaveElement) : nullptr;
    if (!pSlots)
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; i < kNamedSlots; ++i)
    {
        const tinyxml2::XMLElement* pSlot = pSlots->FirstChildElement(kSlotNames[i]);
        if (!pSlot)
            continue;
        const char* pObject = pSlot->Attribute("object");
        if (pObject && *pObject && pData && m_pInventory)
        {
            const int32_t nDefinition = pData->FindObjectIndexByName(pObject);
            int32_t anHandles[kLoadCandidates];
            const int32_t nFound = nDefinition >= 0 ? m_pInventory->GetItems(nDefinition, anHandles, kLoadCandidates) : 0;
            if (nFound > 0)
                m_aSlots[i].nHandle = anHandles[0];
            else
                LogPrintf("CPersoEquipment: saved %s holds %s, which the inventory no longer has; left empty\n",
                          kSlotNames[i], pObject);
        }
        // QueryBoolAttribute leaves its target alone when the attribute is absent or unreadable,
        // so the slot keeps its default visibility.
        pSlot->QueryBoolAttribute("visible", &m_aSlots[i].bVisible);
    }
    m_nInHands = FindSlotByName(pSlots->Attribute("in_hands"));
    // Runs once the handles are in place, as they were written without SetSlotItem. Slots choose
    // in order: if both weapons offer unused bones 4 and 7, weapon 1 takes 7 and weapon 2 is left
    // with 4.
    for (int32_t nSlot = e_Slot_Weapon_01; nSlot <= e_Slot_Grenade; ++nSlot)
        if (m_aSlots[nSlot].nHandle != -1)
            ChooseAttachPoint(nSlot);
}
