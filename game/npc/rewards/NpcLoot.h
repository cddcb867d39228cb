#pragma once
// CGameComponent_NpcLoot (kind 43, on every character): what a dead NPC can be searched for. The killing
// message rolls the NPC type's loot list at the profile level into up to 20 slots {object index, count};
// arrows and javelins that struck the NPC and stayed in (by their "PercentCanBeLoot") join them and show
// stuck in the body on every peer. Players take one object at a time (event 276 to the owner, answered
// with the items event 295 to the taker and 278 to everyone); javelins still in the body fall as world
// items when the body goes, or fly off (event 135) with a cut body part. Only the used slots replicate:
// the block is 1 + 4 x count bytes. A dead NPC with loot lists itself as a lootable body each frame.
// Main thread.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

namespace Network
{
class PackList;
}

// What the loot asks of the camp's bullets and world items (above this library), installed with them.
struct SNpcLootServices
{
    // Sends the event (134 a projectile that bounced off, 135 a javelin thrown off) to the bullet manager.
    bool (*pSendToBullets)(uint16_t nEvent, const Network::PackList* pFields) = nullptr;
    // A world item of that item id and count lying at the point, turned by the yaw (radians); false when
    // no world item entity is free.
    bool (*pDropWorldItem)(int32_t nItemId, int32_t nCount, const float* pPosition3, float fYaw) = nullptr;
};
// The services from here on (null: none); returns the previous ones.
const SNpcLootServices* SetNpcLootServices(const SNpcLootServices* pServices);
const SNpcLootServices* GetNpcLootServices();

// One slot of the loot's network data, 4 bytes in this order: the object (int16), the count (int16). The
// block is a count byte, then that many slots.
struct SLootSlot
{
    static constexpr int32_t kBytes = 4;
    int16_t nObject = -1; // index in the game database's object list
    int16_t nCount = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nObject), NetworkRecord::Get(in, nCount); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nObject), NetworkRecord::Put(out, nCount); }
};

class CGameComponent_NpcLoot : public CGameComponent
{
public:
    static constexpr int32_t kMaxSlots = 20;
    static constexpr int32_t kMaxBlock = 1 + SLootSlot::kBytes * kMaxSlots;
    static constexpr int32_t kMaxStuck = 64; // the stuck-item table's size, for every body together
    static constexpr uint16_t kEventTake = 276;     // int16 object index, int32 taker's network id
    static constexpr uint16_t kEventStuck = 277;    // SStuckProjectileEvent, to all
    static constexpr uint16_t kEventTaken = 278;    // int16 object index, to all
    static constexpr uint16_t kEventBounced = 134;  // to the bullet manager
    static constexpr uint16_t kEventThrown = 135;   // to the bullet manager
    static constexpr int32_t kMessageFirstObject = 42; // draw: int32 out
    static constexpr int32_t kMessageLootList = 45;    // gameplay: int32 list index
    static constexpr int32_t kMessageAddLoot = 46;     // gameplay: {int32 count, int32 object index}
    static constexpr int32_t kMessagePieceOff = 54;    // gameplay: the body part's instance
    static constexpr int32_t kMessagePenetration = 29; // gameplay: float preset 1.0 out
    static constexpr int32_t kWeaponTypeJavelin = 16;
    static constexpr int32_t kAmmoTypeJavelin = 3;
    class CGameplayClass;
    class CDrawClass;

    CGameComponent_NpcLoot();
    int32_t GetLootList() const;
    // The gameplay half's slots.
    int32_t GetSlotCount() const;
    SLootSlot GetSlot(int32_t n) const;
    void AddLootItem(int32_t nObject, int32_t nCount);
    // The presentation half's replicated copy, and the projectiles shown stuck in this NPC's body (entries
    // of the process's stuck-item table).
    int32_t GetShownSlotCount() const;
    int32_t GetStuckCount() const;
    // The bytes a received block takes: 1 + 4 x its count; -1 when the count is above 20 or the block is
    // shorter than its count says.
    static int32_t BlockBytes(const uint8_t* pBlock, int32_t nAvailable);
};

// Event 278's record (2 bytes): the index of the object taken off the body, int16. The loot sends it to
// every peer; the loot's presentation and the armour read it.
struct SLootTakenEvent
{
    static constexpr uint16_t kId = CGameComponent_NpcLoot::kEventTaken;
    static constexpr int32_t kBytes = 2;
    static constexpr const char* kName = "SLootTakenEvent";
    int16_t nObject = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nObject); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nObject); }
};
