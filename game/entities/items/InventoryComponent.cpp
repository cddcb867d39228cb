/*
 * Gives an entity an inventory and keeps its copies on several peers in step through network
 * events. Gameplay messages and network events enter through the nested gameplay class, which
 * forwards them to HandleMessage and HandleNetworkEvent. A shared bag is changed by events
 * delivered to its copies, and its full contents travel as pages followed by an all-sent event; a
 * private bag reacts only on the peer that simulates its entity. The synchronised flag ties this
 * together: saving and sending need it set, while loading a shared bag needs it clear. Camp saves
 * go through SaveXML and LoadXML.
 */
#include "game/entities/items/InventoryComponent.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "net/session/NetworkRights.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <memory>


namespace
{
// The largest number of items written by one save, over all inventories; SaveXML raises it and
// nothing here lowers it.
int32_t s_nMostItemsSaved = 0; // main thread
constexpr const char* kInventoryReceiver = "CGameComponent_Inventory";
constexpr int kTakeFromBuildingsRight = 7;

// Whether the peer delivering the event may take items out of this inventory: a player's bag answers only
// the peer that owns the player (it gives and removes its own items); a building's items need the take
// right, which the screens check too.
bool SenderMayTake(const CGameEntity* pEntity, int32_t nNetworkId, uint16_t nEventId)
{
    if (pEntity && pEntity->GetEntityType() == kEntityTypePlayer)
    {
        if (CNetworkEntityEvent::IsDeliveredByOwnerOf(nNetworkId))
            return true;
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- event %d from peer %d refused: player %d is not "
                  "its own\n",
                  nEventId, CNetworkEntityEvent::GetDeliverySender(), nNetworkId);
        return false;
    }
    // An inventory without an entity, or on one that is neither a player nor a camp building, is
    // not restricted here.
    if (!pEntity || pEntity->GetEntityType() != kEntityTypeCampBuilding)
        return true;
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    if (Network::CNetworkRights::Get().HasRight(nSender, kTakeFromBuildingsRight))
        return true;
    LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- event %d from peer %d refused: no right to take from "
              "building %d\n",
              nEventId, nSender, nNetworkId);
    return false;
}

const SObjectRecord* Definition(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}

// -1 when there is no database or no record for the index.
int32_t DefinitionKind(int32_t nIndex)
{
    const SObjectRecord* p = Definition(nIndex);
    return p ? p->nKind : -1;
}

// One callback for all inventories. It is called after a successful try-remove, on the peer that
// simulates the entity.
CGameComponent_Inventory::FItemsRemoved s_pfnItemsRemoved = nullptr; // main thread
} // namespace

// Hands back the previous callback, so a caller can restore it later.
CGameComponent_Inventory::FItemsRemoved CGameComponent_Inventory::SetItemsRemoved(FItemsRemoved pfnRemoved)
{
    const FItemsRemoved pfnPrevious = s_pfnItemsRemoved;
    s_pfnItemsRemoved = pfnRemoved;
    return pfnPrevious;
}

// ---- Event records -------------------------------------------------------------------------------------

SInventoryEvent::SInventoryEvent()
{
    // Each event object binds its own list; the copy constructor does the same and the assignment
    // leaves the list untouched.
    NetworkRecord::Bind(m_PackList, *this);
}
SInventoryEvent::SInventoryEvent(const SInventoryEvent& other)
    : nHandle(other.nHandle), nDefinition(other.nDefinition), nCount(other.nCount), nRequester(other.nRequester),
      nFlag(other.nFlag)
{
    NetworkRecord::Bind(m_PackList, *this);
}
SInventoryEvent& SInventoryEvent::operator=(const SInventoryEvent& other)
{
    nHandle = other.nHandle;
    nDefinition = other.nDefinition;
    nCount = other.nCount;
    nRequester = other.nRequester;
    nFlag = other.nFlag;
    return *this;
}
// Must keep the order of Write, as the values carry no names or tags.
void SInventoryEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, nFlag);
    Get(in, nRequester);
    Get(in, nCount);
    Get(in, nDefinition);
    Get(in, nHandle);
}
void SInventoryEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, nFlag);
    Put(out, nRequester);
    Put(out, nCount);
    Put(out, nDefinition);
    Put(out, nHandle);
}

SItemTransferEvent::SItemTransferEvent()
{
    // The state is sent as raw bytes whatever the kind, so it has to hold defined values even when
    // the sender sets none.
    state.Reset();
    NetworkRecord::Bind(m_PackList, *this);
}
SItemTransferEvent::SItemTransferEvent(const SItemTransferEvent& other)
    : nId(other.nId), nCount(other.nCount), nKind(other.nKind), state(other.state), bNoStack(other.bNoStack),
      nExtraFlag(other.nExtraFlag)
{
    NetworkRecord::Bind(m_PackList, *this);
}
SItemTransferEvent& SItemTransferEvent::operator=(const SItemTransferEvent& other)
{
    nId = other.nId;
    nCount = other.nCount;
    nKind = other.nKind;
    state = other.state;
    bNoStack = other.bNoStack;
    nExtraFlag = other.nExtraFlag;
    return *this;
}
void SItemTransferEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, nExtraFlag);
    Get(in, bNoStack);
    // The bytes are taken over uninterpreted. The kind that follows tells which view of them
    // applies, and AddTransfer corrects a kind that does not fit the item.
    Get(in, state.aRaw);
    Get(in, nKind);
    Get(in, nCount);
    Get(in, nId);
}
void SItemTransferEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, nExtraFlag);
    Put(out, bNoStack);
    Put(out, state.aRaw);
    Put(out, nKind);
    Put(out, nCount);
    Put(out, nId);
}

SInventoryPageEvent::SInventoryPageEvent()
{
    // Write sends all slots of the page, including those past nSlotCount, so the unused ones need
    // defined, empty contents.
    for (SItemStack& slot : aSlots)
        slot.Reset();
    NetworkRecord::Bind(m_PackList, *this);
}
void SInventoryPageEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, nNextFree);
    Get(in, nPage);
    // The number of slots on the wire is fixed, which keeps the record's size constant. How many
    // of them count comes last, in nSlotCount, and ReceivePage checks it before use.
    for (SItemStack& slot : aSlots)
    {
        Get(in, slot.state.aRaw);
        Get(in, slot.nKind);
        Get(in, slot.nPad);
        Get(in, slot.nDefinition);
        Get(in, slot.nId);
        // The count travels in its stored, masked form, not as the value GetCount returns.
        Get(in, slot.nMaskedCount);
    }
    Get(in, nSlotCount);
}
void SInventoryPageEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, nNextFree);
    Put(out, nPage);
    for (const SItemStack& slot : aSlots)
    {
        Put(out, slot.state.aRaw);
        Put(out, slot.nKind);
        Put(out, slot.nPad);
        Put(out, slot.nDefinition);
        Put(out, slot.nId);
        Put(out, slot.nMaskedCount);
    }
    Put(out, nSlotCount);
}

SCraftEvent::SCraftEvent()
{
    NetworkRecord::Bind(m_PackList, *this);
}
void SCraftEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    // CraftStarted stores these two floats in the craft stack's state; CraftEnded uses only the
    // recipe id.
    Get(in, fValue8);
    Get(in, fValue);
    Get(in, nRecipeId);
}
void SCraftEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, fValue8);
    Put(out, fValue);
    Put(out, nRecipeId);
}

// ---- The component -------------------------------------------------------------------------------------

class CGameComponent_Inventory::CGameplayClass : public CGC_GameplayInterface
{
public:
    // Keeps a reference to the component, so it must not be used after the component is gone.
    explicit CGameplayClass(CGameComponent_Inventory& owner) : m_Owner(owner) {}
    void Reset() override { m_Owner.Init(); }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        m_Owner.HandleMessage(nId, pPayload, nLength);
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        m_Owner.HandleNetworkEvent(nEventId, pData, nLength);
    }

private:
    CGameComponent_Inventory& m_Owner;
};

// The capacity is clamped before it is narrowed to 16 bits: -1 becomes 0 here, where a bare cast
// would turn it into 65535.
CGameComponent_Inventory::CGameComponent_Inventory(int32_t nCapacity, bool bShared)
    : CGameComponent(e_ComponentKind_Inventory, nullptr, nullptr),
      m_Inventory(static_cast<uint16_t>(std::clamp<int32_t>(nCapacity, 0, kCapacity))), m_bShared(bShared)
{
    m_pGameplay = new CGameplayClass(*this);
}

int32_t CGameComponent_Inventory::GetMostItemsSaved()
{
    return s_nMostItemsSaved;
}

bool CGameComponent_Inventory::IsSimulatedHere() const
{
    // False as long as no entity is attached, so such a component never acts as the simulating
    // side.
    return m_pEntity && m_pEntity->IsSimulatedHere();
}

int32_t CGameComponent_Inventory::NetworkId() const
{
    return m_pEntity ? m_pEntity->GetNetworkId() : -1;
}

void CGameComponent_Inventory::Init()
{
    // A private bag is complete at once on the peer that simulates it. A shared one starts
    // unsynchronised even there, and waits for a load, an all-sent event or the set-synchronised
    // message. The Reset below does not touch the flag.
    m_Inventory.SetSynchronised(!m_bShared && IsSimulatedHere());
    m_bSending = false;
    m_Inventory.Reset();
    m_Inventory.Clear();
    // -2 means that no building value has been received yet; the first one to arrive is stored as
    // the reference.
    m_nBuildingValue = -2;
    LogPrintf("CGameComponent_Inventory::Init -- Init. Local inventory : %d. Inventory owner : %d. Sync'd inventory : %d, "
              "entityId %d\n",
              m_bShared ? 0 : 1, IsSimulatedHere() ? 1 : 0, m_Inventory.IsSynchronised() ? 1 : 0, NetworkId());
}

bool CGameComponent_Inventory::RemoveItem(int32_t nHandle, int32_t nCount)
{
    const SItemStack* pStack = m_Inventory.GetItem(nHandle);
    if (!pStack)
        return false;
    // Definition and slot are noted before the removal, because emptying the slot sets its
    // definition to -1 and makes the handle stale.
    const int32_t nDefinition = pStack->nDefinition;
    const int32_t nSlot = m_Inventory.GetSlotIndex(nHandle);
    if (m_Inventory.Remove(nHandle, nCount) == 0)
        return false;
    const bool bEmptied = m_Inventory.Slot(nSlot).nDefinition < 0;
    if (bEmptied && m_pEntity)
    {
        // The message carries the handle as it was. It no longer resolves to an item, so a
        // receiver can only compare it with handles it has kept.
        int32_t nGone = nHandle;
        m_pEntity->SendGameplayMessage(e_MsgInventoryItemGone, &nGone, 4);
    }
    if (DefinitionKind(nDefinition) != e_ItemWeaponModule)
        return true;
    // The weapons keep at most as many of these modules as remain in the bag.
    int32_t nAllowed = bEmptied ? 0 : static_cast<int32_t>(m_Inventory.Slot(nSlot).GetCount());
    for (int32_t i = 0; i < m_Inventory.GetHighWater(); ++i)
    {
        SItemStack& slot = m_Inventory.Slot(i);
        if (slot.nDefinition < 0 || slot.nKind != e_StackWeapon)
            continue;
        // Copies in the lowest slots are kept. With 2 modules left and 3 installed, the allowance
        // goes 2, 1, 0: the first two pass and the third is taken out.
        for (int16_t& nModule : slot.state.weapon.aModules)
            if (nModule == nDefinition && nAllowed-- <= 0)
                nModule = -1;
    }
    return true;
}

void CGameComponent_Inventory::InstallModule(int32_t nHandle, int32_t nModuleSlot, int32_t nModule)
{
    SItemStack* pWeapon = m_Inventory.GetItem(nHandle);
    // A module index of -1 empties the module slot. No stack is indexed under -1, so the owned
    // number is then 0 and the method ends at the comparison below.
    if (!pWeapon || pWeapon->nKind != e_StackWeapon || nModuleSlot < 0 || nModuleSlot > 4)
        return;
    pWeapon->state.weapon.aModules[nModuleSlot] = static_cast<int16_t>(nModule);
    // Every owned copy already sits in another weapon: the first of those gives its copy up.
    int32_t nInstalled = 0;
    int32_t nFirstOther = -1;
    // Counts the copies in the other weapons only; the weapon just changed is passed over by
    // address.
    for (int32_t i = 0; i < m_Inventory.GetHighWater() && nInstalled < kCapacity; ++i)
    {
        const SItemStack& slot = m_Inventory.Slot(i);
        if (&slot == pWeapon || slot.nDefinition < 0 || slot.nKind != e_StackWeapon)
            continue;
        for (int16_t nHeld : slot.state.weapon.aModules)
            if (nHeld == nModule)
            {
                if (nFirstOther < 0)
                    nFirstOther = i;
                ++nInstalled;
            }
    }
    int32_t aHandles[1];
    const int32_t nOwned = m_Inventory.GetItems(nModule, aHandles, 1) ? static_cast<int32_t>(m_Inventory.GetItem(aHandles[0])->GetCount()) : 0;
    // The new copy needs one that is still free. With 2 owned and 1 in another weapon there is
    // nothing to do; with 2 owned and 2 in other weapons, three would be in use, so one has to go.
    if (nInstalled != nOwned || nInstalled == 0)
        return;
    for (int16_t& nHeld : m_Inventory.Slot(nFirstOther).state.weapon.aModules)
        if (nHeld == nModule)
        {
            nHeld = -1;
            // One installation costs one copy, so the search stops after the first match.
            break;
        }
}

void CGameComponent_Inventory::HandleMessage(int32_t nId, void* pPayload, int32_t nLength)
{
    int32_t nHandle = -1;
    int16_t aValues[2] = {};
    // The payload is a 4-byte handle followed by one 16-bit value, or by two for a module. For a
    // shorter message the handle stays -1, which finds no item, so the cases below do nothing.
    if ((nId == e_MsgInventorySetAmmo || nId == e_MsgInventorySetBullets || nId == e_MsgInventoryInstallModule) &&
        pPayload && nLength >= 6)
    {
        std::memcpy(&nHandle, pPayload, 4);
        // Copies the second value only when the message is long enough to hold it. memcpy also
        // avoids assuming that the payload is aligned.
        std::memcpy(aValues, static_cast<uint8_t*>(pPayload) + 4, nId == e_MsgInventoryInstallModule && nLength >= 8 ? 4 : 2);
    }
    switch (nId)
    {
    case e_MsgInventorySetAmmo:
    case e_MsgInventorySetBullets:
        if (SItemStack* p = m_Inventory.GetItem(nHandle); p && p->nKind == e_StackWeapon)
            (nId == e_MsgInventorySetAmmo ? p->state.weapon.nAmmo : p->state.weapon.nBullets) = aValues[0];
        break;
    case e_MsgInventoryInstallModule:
        // Six bytes pass the test above but carry only the module slot, so the module itself needs
        // the full eight.
        if (nLength >= 8)
            InstallModule(nHandle, aValues[0], aValues[1]);
        break;
    case e_MsgInventoryReset:
        // Empties the bag only. Unlike Init it adds no debug item and leaves the synchronised flag
        // and the building value as they are.
        m_Inventory.Reset();
        break;
    case e_MsgInventoryGet:
        if (pPayload && nLength == static_cast<int32_t>(sizeof(SInventory*)))
        {
            // The sender gets a pointer to the live bag, not a copy. It belongs to this component
            // and changes made through it take effect directly.
            SInventory* pInventory = &m_Inventory;
            std::memcpy(pPayload, &pInventory, sizeof(pInventory));
        }
        break;
    case e_MsgInventorySetSynchronised:
        m_Inventory.SetSynchronised(true);
        break;
    case e_MsgSaveXML:
    case e_MsgLoadXML:
        if (pPayload && nLength == static_cast<int32_t>(sizeof(SSaveXmlMessage)))
        {
            const auto* p = static_cast<SSaveXmlMessage*>(pPayload);
            // The element given wins, then the root of the document; with neither, saving and
            // loading get null and return false.
            tinyxml2::XMLElement* pElement = p->pElement ? p->pElement : p->pDocument ? p->pDocument->RootElement() : nullptr;
            if (nId == e_MsgSaveXML)
                SaveXML(pElement);
            else
                LoadXML(pElement);
        }
        break;
    default:
        break;
    }
}

// ---- Camp save -----------------------------------------------------------------------------------------

bool CGameComponent_Inventory::SaveXML(tinyxml2::XMLElement* pParent, tinyxml2::XMLElement* pElement)
{
    LogPrintf("CGameComponent_Inventory::SaveXML -- Start saving, entity %d\n", NetworkId());
    bool bValid = true;
    // An empty or unsynchronised bag fails the save in progress and shows the error. The method
    // still goes on to write the element and reports the failure through its result.
    if (m_Inventory.GetCount() == 0 || m_Inventory.GetHighWater() == 0 || !m_Inventory.IsSynchronised())
    {
        LogPrintf("CGameComponent_Inventory::SaveXML -- Save canceled : invalid data (Items count : %d. Last index : %d)\n",
                  m_Inventory.GetCount(), m_Inventory.GetHighWater());
        MainGameShowStartMenuError(kInvalidSaveTextId);
        CGameSession::GetShell().FailSaveInProgress();
        bValid = false;
    }
    tinyxml2::XMLElement* pTarget = pElement ? pElement : pParent;
    if (!pTarget)
        return false;
    // In tinyxml2 a node belongs to the document that creates it, so the element must come from
    // the target's own document to be inserted there.
    tinyxml2::XMLElement* pInventory = pTarget->GetDocument()->NewElement("inventory");
    int32_t nLastSlot = -1;
    int32_t nSaved = 0;
    // Runs over the full capacity and not just to the high-water mark; only so can the check after
    // the loop notice a used slot beyond the mark.
    for (int32_t i = 0; i < m_Inventory.GetCapacity(); ++i)
    {
        const SItemStack& slot = m_Inventory.Slot(i);
        // Crafts in progress are not saved, and neither are items marked raid-only below.
        if (slot.nDefinition < 0 || slot.nKind == e_StackCraft)
            continue;
        const SObjectRecord* pRecord = Definition(slot.nDefinition);
        if (pRecord && pRecord->bRaidOnly)
            continue;
        slot.WriteXML(pInventory);
        nLastSlot = i;
        ++nSaved;
    }
    // With nothing written nLastSlot is still -1 and passes. With a high-water mark of 5 the last
    // valid slot is 4, so 5 or more means that the bookkeeping and the slots disagree.
    if (nLastSlot >= m_Inventory.GetHighWater())
    {
        LogPrintf("CGameComponent_Inventory::SaveXML -- Save canceled : invalid last item index (Last saved item index : "
                  "%d. Next to Last inventory index : %d)\n",
                  nLastSlot, m_Inventory.GetHighWater());
        MainGameShowStartMenuError(kInvalidSaveTextId);
        CGameSession::GetShell().FailSaveInProgress();
        bValid = false;
    }
    pTarget->InsertEndChild(pInventory);
    LogPrintf("CGameComponent_Inventory::SaveXML -- Save over : %d items in inventory, %d items saved (Last index : %d), "
              "entity %d\n",
              m_Inventory.GetCount(), nSaved, nLastSlot, NetworkId());
    s_nMostItemsSaved = std::max(s_nMostItemsSaved, nSaved);
    return bValid;
}

bool CGameComponent_Inventory::LoadXML(const tinyxml2::XMLElement* pParent, const tinyxml2::XMLElement* pElement)
{
    LogPrintf("CGameComponent_Inventory::LoadXML -- Start load Id %d\n", NetworkId());
    const tinyxml2::XMLElement* pFrom = pElement ? pElement : pParent;
    const tinyxml2::XMLElement* pInventory = pFrom ? pFrom->FirstChildElement("inventory") : nullptr;
    if (!pInventory)
    {
        LogPrintf("CGameComponent_Inventory::LoadXML -- Load canceled, no inventory tag Id %d\n", NetworkId());
        return false;
    }
    // The contents of a synchronised shared bag are not overwritten from the save. A private bag
    // has no such limit and can be loaded again.
    if (m_bShared && m_Inventory.IsSynchronised())
    {
        LogPrintf("CGameComponent_Inventory::LoadXML -- Load canceled, local inventory or inventory already sync. Id %d -- "
                  "item count %d, maxItemsCount %d, NextToLastUsedIndex %d\n",
                  NetworkId(), m_Inventory.GetCount(), m_Inventory.GetCapacity(), m_Inventory.GetHighWater());
        return false;
    }
    // Comes after the checks, so a refused load leaves the current contents in place.
    m_Inventory.Reset();
    m_Inventory.Clear();
    for (const tinyxml2::XMLElement* p = pInventory->FirstChildElement("item"); p; p = p->NextSiblingElement("item"))
    {
        SItemStack stack;
        stack.Reset();
        // An entry that cannot be read, names no definition or has a count of zero is skipped
        // alone; the remaining items still load.
        if (!stack.ReadXML(p) || stack.nDefinition < 0 || stack.GetCount() == 0)
        {
            LogPrintf("CGameComponent_Inventory::LoadXML -- item '%s' skipped, Id %d\n", p->Attribute("id") ? p->Attribute("id") : "",
                      NetworkId());
            continue;
        }
        // Without stacking, so two saved stacks of one item stay two stacks.
        m_Inventory.Add(stack, true);
    }
    LogPrintf("CGameComponent_Inventory::LoadXML -- Load over. Items count : %d (Entity ID : %d)\n", m_Inventory.GetCount(),
              NetworkId());
    // Must precede the sending, which returns at once for an unsynchronised bag. For a private bag
    // the call does nothing.
    m_Inventory.SetSynchronised(true);
    SendInventoryInfoToPlayers();
    return true;
}

// ---- Replication ---------------------------------------------------------------------------------------

void CGameComponent_Inventory::SendInventoryInfoToPlayers()
{
    if (!m_bShared || !m_Inventory.IsSynchronised())
        return;
    const int32_t nHighWater = m_Inventory.GetHighWater();
    const int32_t nPage = SInventoryPageEvent::kSlotsPerPage;
    LogPrintf("CGameComponent_Inventory::SendInventoryInfoToPlayers -- Start sending. Last index : %d. Steps count : %d "
              "(Is owner : %d)\n",
              nHighWater, nHighWater / nPage, IsSimulatedHere() ? 1 : 0);
    // While this is set the page event is ignored, so pages delivered back to this component do
    // not reset the bag that is being read out.
    m_bSending = true;
    SBuildingValueEvent value;
    if (m_pEntity)
        m_pEntity->SendGameplayMessage(e_MsgInventoryBuildingValue, &value.nValue, 4);
    const NetworkRecord::COutgoing valueOut(value);
    CGameEntity::SendNetworkEvent(NetworkId(), e_InventoryEventBuildingValue, valueOut.List(), false, false);
    for (int32_t i = 0; i * nPage < nHighWater; ++i)
    {
        SInventoryPageEvent page;
        page.nPage = static_cast<int16_t>(i);
        // The last page may be partly filled. If a page held 50 slots, a high-water mark of 120
        // would give pages of 50, 50 and 20.
        page.nSlotCount = std::min(nPage, nHighWater - i * nPage);
        page.nNextFree = static_cast<int16_t>(m_Inventory.GetNextFree());
        for (int32_t k = 0; k < page.nSlotCount; ++k)
            page.aSlots[k] = m_Inventory.Slot(i * nPage + k);
        CGameEntity::SendNetworkEvent(NetworkId(), e_InventoryEventPage, &page.m_PackList, false, false);
    }
    LogPrintf("CGameComponent_Inventory::SendInventoryInfoToPlayers -- End sending, info all sent message\n");
    // Goes out after the pages, because the receiver declares its copy synchronised when it
    // arrives.
    CGameEntity::SendNetworkEvent(NetworkId(), e_InventoryEventAllSent, nullptr, false, false);
    m_bSending = false;
}

void CGameComponent_Inventory::ReceivePage(const SInventoryPageEvent& page)
{
    const int32_t nPerPage = SInventoryPageEvent::kSlotsPerPage;
    // The last part bounds the highest slot the page can touch, so the slot numbers computed below
    // stay within the capacity.
    if (page.nPage < 0 || page.nSlotCount < 0 || page.nSlotCount > nPerPage ||
        page.nPage * nPerPage + page.nSlotCount > m_Inventory.GetCapacity())
    {
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- page %d of %d slots refused, entity %d\n", page.nPage,
                  page.nSlotCount, NetworkId());
        return;
    }
    LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Update client inventory %d : %d items\n", page.nPage,
              page.nSlotCount);
    // The first page starts a new transfer: old contents go and the copy counts as incomplete
    // until the all-sent event. Page 0 therefore has to be handled before the others, or it would
    // wipe them.
    if (page.nPage == 0)
    {
        m_Inventory.Reset();
        m_Inventory.SetSynchronised(false);
    }
    // StoreSlot does not maintain the next free slot, so the sender's value is adopted; negative
    // values become 0 and SetNextFree caps it at the capacity.
    m_Inventory.SetNextFree(static_cast<uint16_t>(std::max<int16_t>(page.nNextFree, 0)));
    const CGameDataXML* pData = CGameDataXML::Get();
    // Without a database the limit is 0, and all used slots of the page are refused.
    const int32_t nDefinitions = pData ? pData->GetObjectCount() : 0;
    for (int32_t k = 0; k < page.nSlotCount; ++k)
    {
        const SItemStack& slot = page.aSlots[k];
        if (slot.nDefinition < 0)
            continue;
        if (slot.nDefinition >= nDefinitions)
        {
            LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- unknown definition %d in page %d refused\n",
                      slot.nDefinition, page.nPage);
            continue;
        }
        // The stack goes to the same slot as on the sender. Handles consist of slot and
        // definition, so a handle made on one peer then resolves to the same stack on the other.
        m_Inventory.StoreSlot(page.nPage * nPerPage + k, slot);
    }
}

void CGameComponent_Inventory::AddTransfer(const SItemTransferEvent& transfer)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The transfer names the item by id; the index is looked up in this peer's own database.
    const int32_t nDefinition = pData ? pData->FindObjectIndexById(static_cast<uint32_t>(transfer.nId)) : -1;
    const SObjectRecord* pRecord = Definition(nDefinition);
    if (!pRecord || transfer.nCount <= 0)
    {
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- item %d (count %d) refused, entity %d\n", transfer.nId,
                  transfer.nCount, NetworkId());
        return;
    }
    SItemStack stack = MakeItemStack(nDefinition, static_cast<uint32_t>(transfer.nCount), transfer.nKind);
    stack.state = transfer.state;
    // The item's record overrules the kind that was sent. When they differ, the received state
    // belongs to another kind and is cleared.
    if (pRecord->nKind == e_ItemWeapon && stack.nKind != e_StackWeapon)
    {
        stack.nKind = e_StackWeapon;
        stack.state.Reset();
    }
    else if (pRecord->nKind == e_ItemBuildingPiece && stack.nKind != e_StackBuilding)
    {
        stack.nKind = e_StackBuilding;
        stack.state.Reset();
        // The building id sits in the first word of the state, as for the building pieces that
        // CraftEnded produces.
        stack.state.SetFirstWord(static_cast<int32_t>(pRecord->nBuildingId));
    }
    CGameSession::GetShell().AddObtainedItem(static_cast<uint32_t>(transfer.nId));
    m_Inventory.Add(stack, transfer.bNoStack != 0);
    LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Item added. new count : %d, entity %d\n",
              m_Inventory.GetCount(), NetworkId());
}

void CGameComponent_Inventory::CraftStarted(const SCraftEvent& craft)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SRecipeRecord* pRecipe = pData ? pData->GetRecipe(pData->FindObjectIndexById(static_cast<uint32_t>(craft.nRecipeId))) : nullptr;
    if (!pRecipe)
    {
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- unknown recipe %d, entity %d\n", craft.nRecipeId, NetworkId());
        return;
    }
    // The results enter the bag at once as craft stacks. In that form they can be neither taken by
    // another inventory nor saved, until CraftEnded replaces them.
    for (const SRecipeResult& result : pRecipe->results)
    {
        if (!Definition(result.nObjectIndex) || result.nCount <= 0)
            continue;
        SItemStack stack = MakeItemStack(result.nObjectIndex, static_cast<uint32_t>(result.nCount), e_StackCraft);
        // CraftEnded finds the stack again by this id, which it reads back as the first word of
        // the state.
        stack.state.craft.nRecipeId = craft.nRecipeId;
        stack.state.craft.fT = craft.fValue;
        stack.state.craft.fS = craft.fValue8;
        m_Inventory.Add(stack, false);
    }
}

void CGameComponent_Inventory::CraftEnded(const SCraftEvent& craft, bool bFinished)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SRecipeRecord* pRecipe = pData ? pData->GetRecipe(pData->FindObjectIndexById(static_cast<uint32_t>(craft.nRecipeId))) : nullptr;
    if (!pRecipe)
    {
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- unknown recipe %d, entity %d\n", craft.nRecipeId, NetworkId());
        return;
    }
    // One event ends one craft, so at most as many shares are taken as the recipe has results. For
    // a recipe with a single result of 1, a merged craft stack of 2 loses one and the other craft
    // keeps running.
    size_t nMatched = 0;
    for (int32_t i = 0; i < m_Inventory.GetHighWater() && nMatched < pRecipe->results.size();)
    {
        const SItemStack& slot = m_Inventory.Slot(i);
        // Points into the recipe and not into the bag, so it stays valid when the removal below
        // empties the slot.
        const SRecipeResult* pResult = nullptr;
        if (slot.nDefinition >= 0 && slot.nKind == e_StackCraft && slot.state.FirstWord() == craft.nRecipeId)
            for (const SRecipeResult& result : pRecipe->results)
                if (result.nObjectIndex == slot.nDefinition)
                    pResult = &result;
        if (!pResult)
        {
            ++i;
            continue;
        }
        // A stack of two identical crafts holds a second share: the same slot is examined again.
        RemoveItem(m_Inventory.MakeHandle(i), pResult->nCount);
        ++nMatched;
        if (bFinished)
        {
            const SObjectRecord* pRecord = Definition(pResult->nObjectIndex);
            // A building piece needs its own stack kind and its building id in the state; other
            // results become plain stacks.
            const bool bBuilding = pRecord && pRecord->nKind == e_ItemBuildingPiece;
            SItemStack stack = MakeItemStack(pResult->nObjectIndex, static_cast<uint32_t>(pResult->nCount),
                                             bBuilding ? e_StackBuilding : e_StackPlain);
            if (bBuilding)
                stack.state.SetFirstWord(static_cast<int32_t>(pRecord->nBuildingId));
            // The added stack is no longer of the craft kind, so the scan does not match it again,
            // even if it lands in the slot just freed.
            m_Inventory.Add(stack, false);
        }
        else
            for (const SRecipeIngredient& ingredient : pRecipe->ingredients)
                if (ingredient.bConsumed && Definition(ingredient.nObjectIndex) && ingredient.nCount > 0)
                    m_Inventory.Add(MakeItemStack(ingredient.nObjectIndex, static_cast<uint32_t>(ingredient.nCount)), false);
    }
}

void CGameComponent_Inventory::HandleNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    // The range tests rely on the numeric order of the event ids, from try-take to all-sent.
    // Activation lies outside that range on the low side and is let through by name.
    if (nEventId < e_InventoryEventTryTake && nEventId != e_EntityEvent_Activation)
        return;
    if (nEventId > e_InventoryEventAllSent)
        return;
    // A private bag is ignored where its entity is not simulated. Shared bags go on, since their
    // copies on other peers need the same events.
    if (!m_bShared && !IsSimulatedHere())
        return;
    switch (nEventId)
    {
    case e_EntityEvent_Activation:
        // Only the simulating peer answers, with the complete contents; for a private bag the
        // sending returns at once.
        if (IsSimulatedHere())
        {
            LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Static info asked (Items in inventory : %d. Entity "
                      "ID : %d)\n",
                      m_Inventory.GetCount(), NetworkId());
            SendInventoryInfoToPlayers();
        }
        break;
    case e_InventoryEventTryTake:
    {
        SInventoryEvent ask;
        // One peer decides on a request to take, so the requester is not given the items by
        // several copies.
        if (!IsSimulatedHere() || !NetworkRecord::ReadExact(pData, nLength, ask, kInventoryReceiver, nEventId))
            break;
        if (!SenderMayTake(GetEntity(), NetworkId(), nEventId))
            break;
        const SItemStack* pStack = m_Inventory.GetItem(ask.nHandle);
        // The definition in the request must match the slot too, so a request made for an item
        // that has since been replaced is turned down. Stacks still being crafted cannot be taken.
        if (!pStack || pStack->nDefinition != ask.nDefinition || pStack->nKind == e_StackCraft || ask.nCount <= 0)
        {
            LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Try take item refused (handle %d, count %d), entityId %d\n",
                      ask.nHandle, ask.nCount, NetworkId());
            break;
        }
        SItemTransferEvent transfer;
        transfer.nId = pStack->nId;
        transfer.nKind = pStack->nKind;
        transfer.state = pStack->state;
        // A weapon is handed over with a cleared state, so its loaded rounds and installed modules
        // do not travel with it.
        if (pStack->nKind == e_StackWeapon)
            transfer.state.Reset();
        // At most what is there: asking for 5 of a stack of 3 transfers 3. The removal caps the
        // count in the same way.
        transfer.nCount = static_cast<int32_t>(std::min<uint32_t>(pStack->GetCount(), static_cast<uint32_t>(ask.nCount)));
        transfer.nExtraFlag = ask.nFlag;
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Try take item successful, entityId %d\n", NetworkId());
        CGameEntity::SendNetworkEvent(ask.nRequester, e_InventoryEventAdd, &transfer.m_PackList, false, false);
        // Nothing has been taken from this bag yet. The items leave it in the removed case, when
        // this event is delivered, so the copies make the same change.
        CGameEntity::SendNetworkEvent(NetworkId(), e_InventoryEventRemoved, &ask.m_PackList, false, false);
        break;
    }
    case e_InventoryEventTryAdd:
    {
        SItemTransferEvent transfer;
        if (!NetworkRecord::ReadExact(pData, nLength, transfer, kInventoryReceiver, nEventId))
            break;
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Try add item, entity %d\n", NetworkId());
        // For a shared bag the request is turned into an add event for the entity and the stack is
        // added when that arrives; adding it here as well would count it twice. A private bag
        // takes it directly.
        if (m_bShared)
            CGameEntity::SendNetworkEvent(NetworkId(), e_InventoryEventAdd, &transfer.m_PackList, false, false);
        else
            AddTransfer(transfer);
        break;
    }
    case e_InventoryEventTryRemove:
    {
        SInventoryEvent ask;
        if (!NetworkRecord::ReadExact(pData, nLength, ask, kInventoryReceiver, nEventId))
            break;
        if (!SenderMayTake(GetEntity(), NetworkId(), nEventId))
        {
            // The requester gets an answer here, unlike a refused try-take, which ends without a
            // reply.
            CGameEntity::SendNetworkEvent(ask.nRequester, e_InventoryEventRemoveFailed, &ask.m_PackList, true, false);
            break;
        }
        const SItemStack* pStack = m_Inventory.GetItem(ask.nHandle);
        const int32_t nDefinition = pStack ? pStack->nDefinition : -1;
        // Worked out before the removal, because afterwards the stack may be gone and pStack would
        // describe an emptied slot.
        const int32_t nTaken =
            pStack && ask.nCount > 0 ? int32_t(std::min<uint32_t>(pStack->GetCount(), uint32_t(ask.nCount))) : 0;
        // The count has to be positive, as SInventory::Remove takes a negative one to mean the
        // whole stack.
        const bool bRemoved = ask.nCount > 0 && RemoveItem(ask.nHandle, ask.nCount);
        if (bRemoved && IsSimulatedHere() && s_pfnItemsRemoved)
            s_pfnItemsRemoved(GetEntity(), nDefinition, nTaken);
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Try remove item success = %d, entity %d\n", bRemoved ? 1 : 0,
                  NetworkId());
        // The reply returns the request's own record, so the requester can tell by handle and
        // count which request it answers.
        CGameEntity::SendNetworkEvent(ask.nRequester, bRemoved ? e_InventoryEventRemoveSucceeded : e_InventoryEventRemoveFailed,
                                      &ask.m_PackList, true, false);
        break;
    }
    case e_InventoryEventAdd:
    {
        SItemTransferEvent transfer;
        if (NetworkRecord::ReadExact(pData, nLength, transfer, kInventoryReceiver, nEventId))
            AddTransfer(transfer);
        break;
    }
    case e_InventoryEventRemoved:
    {
        SInventoryEvent removed;
        if (!NetworkRecord::ReadExact(pData, nLength, removed, kInventoryReceiver, nEventId))
            break;
        const SItemStack* pStack = m_Inventory.GetItem(removed.nHandle);
        // The tests are made again on this copy, whose contents may have changed since the request
        // was granted. A count of zero or less is refused because a negative one would empty the
        // stack.
        if (!pStack || pStack->nKind == e_StackCraft || removed.nCount <= 0)
        {
            LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- removal refused (handle %d, count %d), entity %d\n",
                      removed.nHandle, removed.nCount, NetworkId());
            break;
        }
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Item removed, entity %d\n", NetworkId());
        RemoveItem(removed.nHandle, removed.nCount);
        break;
    }
    case e_InventoryEventCraftStarted:
    case e_InventoryEventCraftCancelled:
    case e_InventoryEventCraftFinished:
    {
        SCraftEvent craft;
        if (!NetworkRecord::ReadExact(pData, nLength, craft, kInventoryReceiver, nEventId))
            break;
        if (nEventId == e_InventoryEventCraftStarted)
            CraftStarted(craft);
        else
            CraftEnded(craft, nEventId == e_InventoryEventCraftFinished);
        break;
    }
    case e_InventoryEventBuildingValue:
    {
        SBuildingValueEvent value;
        if (!NetworkRecord::ReadExact(pData, nLength, value, kInventoryReceiver))
            break;
        const int32_t nValue = value.nValue;
        // Later values are compared with the first one received since Init, which is not replaced.
        // A different value shows the error text, except with the camp menu in the stack or while
        // the game is closing.
        if (m_nBuildingValue == -2)
            m_nBuildingValue = nValue;
        else if (nValue != m_nBuildingValue && !MainGameIsMenuInStack(kCampMenuPage) && !MainGameIsClosing())
            MainGameShowStartMenuError(kBuildingValueTextId);
        break;
    }
    case e_InventoryEventPage:
    {
        // The simulating peer holds the contents that the pages describe, so it does not take them
        // back in.
        if (IsSimulatedHere() || m_bSending)
            break;
        auto page = std::make_unique<SInventoryPageEvent>();
        if (NetworkRecord::ReadExact(pData, nLength, *page, kInventoryReceiver, nEventId))
            ReceivePage(*page);
        break;
    }
    case e_InventoryEventAllSent:
        LogPrintf("CGameComponent_Inventory::ProcessNetworkEvent -- Update info all sent : Fully sync. Items count : %d\n",
                  m_Inventory.GetCount());
        // From here on this copy may be saved, and a shared one refuses to load from XML.
        m_Inventory.SetSynchronised(true);
        break;
    default:
        break;
    }
}
