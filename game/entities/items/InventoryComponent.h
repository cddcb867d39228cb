#pragma once
// CGameComponent_Inventory (kind 28): an entity's bag of item stacks (SInventory) and the protocol that
// lets any peer take, add and remove items in an inventory that another peer simulates. A shared inventory
// (the camp's stock, storage buildings) is replicated to every player: the simulating peer sends its whole
// content in pages of 50 slots, then "all sent"; a non-shared one (a player's own bag, a private chest)
// lives on the simulating peer only. It also keeps the camp's crafting bookkeeping (pending results as
// kind-3 stacks) and saves its content into the camp save. Main thread only.
//
// Every index, count and handle that arrives in an event is checked before use: stale or forged handles,
// counts of 0 or less, pages or slot counts beyond the slots and unknown definitions are refused and
// logged.
#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/items/Inventory.h"

#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

enum EInventoryMessage : int32_t
{
    e_MsgInventorySetAmmo = 76,      // {handle int32, value int16}
    e_MsgInventorySetBullets = 77,   // {handle int32, value int16}
    e_MsgInventoryInstallModule = 78, // {handle int32, module slot int16, module definition int16}
    e_MsgInventoryItemGone = 79,     // handle int32: the slot no longer holds an item
    e_MsgInventoryReset = 80,
    e_MsgInventoryBuildingValue = 81, // out int32 (-1 when nobody answers)
    e_MsgInventoryGet = 82,          // out SInventory*
    e_MsgInventorySetSynchronised = 83,
    e_MsgSaveXML = 130,              // SSaveXmlMessage: the components write their children
    e_MsgLoadXML = 131,              // SSaveXmlMessage: the components read their children
};

enum EInventoryEvent : uint16_t
{
    e_InventoryEventTryTake = 292,
    e_InventoryEventTryAdd = 293,
    e_InventoryEventTryRemove = 294,
    e_InventoryEventAdd = 295,
    e_InventoryEventRemoveSucceeded = 296,
    e_InventoryEventRemoveFailed = 297,
    e_InventoryEventRemoved = 298,
    e_InventoryEventCraftStarted = 299,
    e_InventoryEventCraftCancelled = 300,
    e_InventoryEventCraftFinished = 301,
    e_InventoryEventBuildingValue = 302,
    e_InventoryEventPage = 303,
    e_InventoryEventAllSent = 304,
};

// Payload of messages 130 and 131 (16 bytes): the save document and the element whose children the
// components write or read (the document's root element when null).
struct SSaveXmlMessage
{
    tinyxml2::XMLDocument* pDocument = nullptr;
    tinyxml2::XMLElement* pElement = nullptr;
};

// The event records: fields travel in the reverse of their declaration order, little-endian (Read/Write;
// game/entities/network/EventRecord.h); each record's pack list stands for it, for the senders.

// 292, 294, 296, 297, 298: 17 bytes.
struct SInventoryEvent
{
    static constexpr uint16_t kId = e_InventoryEventTryTake;
    static constexpr int32_t kBytes = 17;
    static constexpr const char* kName = "SInventoryEvent";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    SInventoryEvent();
    SInventoryEvent(const SInventoryEvent& other);
    SInventoryEvent& operator=(const SInventoryEvent& other);
    Network::PackList m_PackList;
    int32_t nHandle = -1;
    int32_t nDefinition = -1;
    int32_t nCount = 0;
    int32_t nRequester = -1; // network id of the requesting entity
    uint8_t nFlag = 0;
};

// 293, 295: 36 bytes.
struct SItemTransferEvent
{
    static constexpr uint16_t kId = e_InventoryEventTryAdd;
    static constexpr int32_t kBytes = 36;
    static constexpr const char* kName = "SItemTransferEvent";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const; // the item state travels as its 24 bytes

    SItemTransferEvent();
    SItemTransferEvent(const SItemTransferEvent& other);
    SItemTransferEvent& operator=(const SItemTransferEvent& other);
    Network::PackList m_PackList;
    int32_t nId = 0;
    int32_t nCount = 0;
    int16_t nKind = e_StackPlain;
    SItemState state;
    uint8_t bNoStack = 0;
    uint8_t nExtraFlag = 0;
};

// 303: 2008 bytes.
struct SInventoryPageEvent
{
    static constexpr int32_t kSlotsPerPage = 50;
    static constexpr uint16_t kId = e_InventoryEventPage;
    static constexpr int32_t kBytes = 2008;
    static constexpr const char* kName = "SInventoryPageEvent";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    SInventoryPageEvent();
    SInventoryPageEvent(const SInventoryPageEvent&) = delete;
    SInventoryPageEvent& operator=(const SInventoryPageEvent&) = delete;
    Network::PackList m_PackList;
    int32_t nSlotCount = 0;
    SItemStack aSlots[kSlotsPerPage];
    int16_t nPage = 0;
    int16_t nNextFree = 0;
};

// 299, 300, 301: 16 bytes.
struct SCraftEvent
{
    static constexpr uint16_t kId = e_InventoryEventCraftStarted;
    static constexpr int32_t kBytes = 16;
    static constexpr const char* kName = "SCraftEvent";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    SCraftEvent();
    SCraftEvent(const SCraftEvent&) = delete;
    SCraftEvent& operator=(const SCraftEvent&) = delete;
    Network::PackList m_PackList;
    int32_t nRecipeId = 0;
    float fValue = 0.0f;
    double fValue8 = 0.0;
};

// 302: 4 bytes, the camp's building value as the simulating peer knows it (-1 none).
struct SBuildingValueEvent
{
    static constexpr uint16_t kId = e_InventoryEventBuildingValue;
    static constexpr int32_t kBytes = 4;
    int32_t nValue = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nValue); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nValue); }
};

class CGameComponent_Inventory : public CGameComponent
{
public:
    static constexpr uint16_t kCapacity = 1024;
    // Packed text ids of the two error screens.
    static constexpr uint32_t kInvalidSaveTextId = 0x010245E0;  // bank 1, type 2, index 17888
    static constexpr uint32_t kBuildingValueTextId = 0x01024F3D; // bank 1, type 2, index 20285
    static constexpr int32_t kCampMenuPage = 49; // no building-value error while it is open

    CGameComponent_Inventory(int32_t nCapacity, bool bShared);

    // What becomes of items a removal request (294) took out of an inventory, on the peer that simulates
    // it: the entity, the definition and the number removed. Installed by the layers above (a player's
    // burning torch goes to the ground); null: they are gone. Returns the previous one.
    using FItemsRemoved = void (*)(CGameEntity* pEntity, int32_t nDefinition, int32_t nCount);
    static FItemsRemoved SetItemsRemoved(FItemsRemoved pfnRemoved);

    SInventory& GetInventory() { return m_Inventory; }
    const SInventory& GetInventory() const { return m_Inventory; }
    int32_t GetCapacity() const { return m_Inventory.GetCapacity(); }
    bool IsShared() const { return m_bShared; }
    bool IsSending() const { return m_bSending; }
    int32_t GetBuildingValue() const { return m_nBuildingValue; }
    // The weight carried: the inventory's running total.
    float GetCarriedWeight() const { return m_Inventory.GetTotalWeight(); }
    // Sets the running total, for a bag whose weight is known without its items (tools and tests).
    void SetCarriedWeight(float fWeight) { m_Inventory.SetTotalWeight(fWeight); }

    // The gameplay half's reset: synchronised when local, the bag emptied and the debug item added.
    void Init();
    // Removes items (see SInventory::Remove); message 79 when the slot empties; a removed module leaves the
    // weapons that held more copies than remain. True when items were removed.
    bool RemoveItem(int32_t nHandle, int32_t nCount);
    // Appends the "inventory" element (under pElement, else the parent). False when the content cannot
    // make a valid save (empty, not synchronised, or an inconsistent last index): the error screen shows
    // (CMainGame::ShowStartMenuError) and the save manager's success flag is cleared through the session
    // shell, so the save file is not written; the element is built all the same.
    bool SaveXML(tinyxml2::XMLElement* pParent, tinyxml2::XMLElement* pElement = nullptr);
    // Reads the "inventory" child of pElement (else of the parent); false when there is none or a
    // synchronised shared inventory refuses it. Unknown items are skipped.
    bool LoadXML(const tinyxml2::XMLElement* pParent, const tinyxml2::XMLElement* pElement = nullptr);
    // Shared and synchronised: the building value (302), the pages (303) and "all sent" (304) to every player.
    void SendInventoryInfoToPlayers();

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength);
    void HandleNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength);

    // The most items one inventory has saved in this process.
    static int32_t GetMostItemsSaved();

private:
    class CGameplayClass;
    bool IsSimulatedHere() const;
    int32_t NetworkId() const;
    void InstallModule(int32_t nHandle, int32_t nModuleSlot, int32_t nModule);
    void AddTransfer(const SItemTransferEvent& transfer);
    void CraftStarted(const SCraftEvent& craft);
    void CraftEnded(const SCraftEvent& craft, bool bFinished);
    void ReceivePage(const SInventoryPageEvent& page);

    SInventory m_Inventory;
    bool m_bShared;
    bool m_bSending = false;
    int32_t m_nBuildingValue = -2;
};
