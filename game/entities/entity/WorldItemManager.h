#pragma once
// The level's world-item manager: the light-weight objects lying on the ground without being entities
// (dropped or found bottles, roots, armour parts, quest packages). Each is an object-list definition placed
// with a count, a lifetime and a world id that the session host hands out. The table has a fixed number of
// slots; when it is full an add sacrifices the oldest replaceable object, then a junk object by priority,
// and otherwise the new object is dropped with a message. The host counts the lifetimes down (Expire, given
// the view test). Every object stands in the list of the floor zone under it (the zones are the world's
// cells of visibility), and each frame Draw shows the objects of the zones some view sees through their
// definition's engine instance. One manager per level, created by the level load and deleted by its close.
// Main thread.
//
// The manager is a network instance: peers ask the host for adds (52, 53) and takes (56); the host hands out
// the world ids and tells everybody of adds (54, 55), removals (58) and updates (60); the requester of an add
// hears its world id (59) and the taker receives the object (57). Every field of an arriving event is checked
// first; a forged or malformed event is refused with a log line and changes nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/EventRecord.h"

// An add as the peers send it: the object, its place and its flags.
struct SWorldItemEvent
{
    int32_t nDefinition = -1;
    int32_t nWorldId = 0;
    int32_t nCount = 1;
    int32_t nValue = 0;
    float aPosition[3] = {0, 0, 0};
    uint8_t nShown = 1;
    uint8_t nReplaceable = 0;
    uint8_t nThirdFlag = 1;
    uint8_t nPartyOnly = 0;
    uint8_t nFifthFlag = 0;
    int32_t nRequester = -1;
    uint8_t nCustomTransform = 0;
    uint8_t nEffect = 0;
    float aDisplayPosition[3] = {0, 0, 0};
    float aOrientation[4] = {0, 0, 0, 1}; // quaternion x, y, z, w
};

// The wire forms: each record's fields in declaration order, travelling in reverse order, little-endian,
// without padding (Read/Write; see EventRecord.h). Each record's list stands for it, for the senders.
class CWorldItemEventFields
{
public:
    static constexpr uint16_t kId = 52; // and 53, 54, 55
    static constexpr int32_t kBytes = 67;
    static constexpr const char* kName = "CWorldItemManager";
    explicit CWorldItemEventFields(SWorldItemEvent& event);
    CWorldItemEventFields(const CWorldItemEventFields&) = delete;
    CWorldItemEventFields& operator=(const CWorldItemEventFields&) = delete;
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
    Network::PackList m_List;

private:
    SWorldItemEvent& m_Event;
};

// What a taker receives (event 57).
struct SWorldItemGivenEvent
{
    SWorldItemGivenEvent();
    SWorldItemGivenEvent(const SWorldItemGivenEvent&) = delete;
    SWorldItemGivenEvent& operator=(const SWorldItemGivenEvent&) = delete;

    static constexpr uint16_t kId = 57;
    static constexpr int32_t kBytes = 13;
    static constexpr const char* kName = "SWorldItemGivenEvent";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
    Network::PackList m_List;
    int32_t nDefinition = -1;
    int32_t nCount = 0;
    uint8_t nByte = 0;
    int32_t nValue = 0;
};

// A host's change of one object's shown byte and lifetime (event 60).
struct SWorldItemUpdateEvent
{
    SWorldItemUpdateEvent();
    SWorldItemUpdateEvent(const SWorldItemUpdateEvent&) = delete;
    SWorldItemUpdateEvent& operator=(const SWorldItemUpdateEvent&) = delete;

    static constexpr uint16_t kId = 60;
    static constexpr int32_t kBytes = 9;
    static constexpr const char* kName = "CWorldItemManager";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
    Network::PackList m_List;
    int32_t nWorldId = 0;
    uint8_t nShown = 0;
    float fLifetime = 0.0f;
};

// One ground object; a negative definition marks a free slot.
struct SWorldItemSlot
{
    static constexpr float kFreeCreationTime = -99999.0f;
    static constexpr float kFreeLifetime = 1e9f;

    int32_t nDefinition = -1;
    int32_t nWorldId = 0;
    int32_t nCount = 0;
    int32_t nValue = 0;
    float fCountdown = 0.0f;
    float fCreationTime = kFreeCreationTime;
    uint8_t nShown = 0;
    uint8_t nPartyOnly = 0;
    uint8_t nThirdFlag = 0;
    uint8_t nReplaceable = 0;
    uint8_t nFifthFlag = 0;
    int32_t nCell = -1;
    float fLifetime = kFreeLifetime;
    uint8_t nEffect = 0;
    float aPosition[3] = {0, 0, 0};
    float aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // rows
    float aDisplayPosition[3] = {0, 0, 0};
    int32_t nNext = -1;      // the next and previous slots of the cell's list, -1 none
    int32_t nPrevious = -1;

    bool IsFree() const { return nDefinition < 0; }
};

class CWorldItemManager : public CNetworkInstance
{
public:
    // The manager's network-instance events.
    enum EEvent : uint16_t
    {
        e_EventAddRequest = 52,       // to the host: an add
        e_EventAddRequestOther = 53,  // to the host: an add, broadcast as 55
        e_EventAdd = 54,              // from the host: an add with its world id
        e_EventAddOther = 55,         // from the host: the same
        e_EventTakeRequest = 56,      // to the host: {world id, requester instance id}
        e_EventGiven = 57,            // from the host to the taker's instance: SWorldItemGivenEvent
        e_EventRemove = 58,           // from the host: {world id}
        e_EventAddReply = 59,         // from the host to the requester's instance: {definition, world id}
        e_EventUpdate = 60,           // from the host: SWorldItemUpdateEvent
    };

    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kLargeCapacity = 512; // the game mode with crowded levels
    static constexpr float kDisplayRaise = 7.0f;  // drawn this far above the point where it lies
    static constexpr float kFloorLookUp = 30.0f;  // the floor is looked for below the point raised this much
    static constexpr float kLargeKindRadius = 200.0f; // the draw radius of kinds 20 to 23

    explicit CWorldItemManager(int32_t nCapacity = kCapacity);

    static CWorldItemManager* Get(); // null outside a level
    static CWorldItemManager* Create(int32_t nCapacity = kCapacity);
    static void Destroy();

    // The timed step of the frame (the game update runs it while not paused): on the host (or offline) the
    // lifetimes count down by the frame time and expired objects go as Expire says, seen through the main
    // view, each removal sent to everybody (58); a peer's table follows the host's events. Then the
    // developer listing, when it is due. The world ids removed.
    std::vector<int32_t> Update(float fSeconds);
    // Every frame, on every peer: the objects of the cells some view sees (see DrawObject); a party-only
    // object needs two players in the game session, a hidden one is not drawn. The number drawn.
    int32_t Draw();
    // One object through its definition's engine instance, placed at the display point with the object's
    // orientation: kinds 20 to 23 are drawn with a radius of 200 and every bone from the second on takes
    // the object's placement; the sub-mesh mask shows the sub-meshes of material ids 1 to 6 whose digit
    // (units first) is odd and hides those whose digit is even, then every sub-mesh is shown again. False
    // when the definition has no engine instance to draw.
    bool DrawObject(const SWorldItemSlot& slot);

    // The burning item: ground copies of this object burn at their tip, their count being the fuel left in
    // percent. Its definition index in the object list, -1 when the list has none of that name.
    static constexpr const char* kBurningItemName = "ID_TORCH";
    static int32_t GetBurningItem();
    // Objects of this definition kind smoulder at their tip (when their own effect byte allows it).
    static constexpr int32_t kSmoulderingKind = 18;
    // Whether a burning item with fuel lies within the radius of the point (a test for fire catching).
    bool IsBurningItemNear(const float* pPoint3, float fRadius) const;
    // What the effects do for each object drawn (its slot index and slot), after its draw; null: nothing.
    // Returns the previous one.
    using FObjectEffects = void (*)(int32_t nSlot, const SWorldItemSlot& slot);
    static FObjectEffects SetObjectEffects(FObjectEffects pfnEffects);
    // What the effects do once a draw has shown every object (after the last one's effects); null: nothing.
    // Returns the previous one.
    using FDrawDone = void (*)();
    static FDrawDone SetDrawDone(FDrawDone pfnDone);

    // The cells: as many as the world's floor zones at construction; each lists the slots of the objects
    // lying in it, newest first. The first slot of a cell's list (-1 when empty or out of range).
    int32_t GetCellCount() const { return static_cast<int32_t>(m_aCellHeads.size()); }
    int32_t GetCellHead(int32_t nCell) const;

    // The developer listing of the objects on the ground, once per process once the engine clock has passed
    // kListingTime, while the main game's debug listing switch is on; true when it was written now.
    static constexpr float kListingTime = 5.0f;
    bool WriteListingIfDue();
    // The process's listing is written already (a test's reset).
    static void ResetListing();

    // ---- Requests (sent through the level's instance event; the host also receives its own) -----------
    // Asks the host to add the object (52, or 53 when bOther); the requester id of the event hears its
    // world id (59). False when nothing was sent.
    bool RequestAdd(const SWorldItemEvent& event, bool bOther = false);
    // Asks the host to give the object of that world id to the requester's instance (56).
    bool RequestTake(int32_t nWorldId, int32_t nRequesterId);
    // The host's change of an object's shown byte and lifetime, sent to everybody (60).
    bool SendUpdate(int32_t nWorldId, uint8_t nShown, float fLifetime);

    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // ---- The table ------------------------------------------------------------------------------------
    int32_t GetCapacity() const { return static_cast<int32_t>(m_aSlots.size()); }
    const SWorldItemSlot* GetSlot(int32_t nSlot) const; // null outside the table
    int32_t FindSlotByWorldId(int32_t nWorldId) const;  // -1 when no object has it
    int32_t GetObjectCount() const;

    // The host's next world id, taken.
    int32_t TakeWorldId() { return m_nNextWorldId++; }
    // Places the object of the event by the placement rule at the clock's time: its slot, or -1 when the
    // table is full and nothing may make room (the object is dropped with a message box). An object without
    // its own transform takes the main camera's orientation turned about its vertical axis by fAngle. The
    // object joins the list of the floor zone under its position raised by kFloorLookUp.
    int32_t Add(const SWorldItemEvent& event, float fClock, float fAngle = 0.0f);
    // The slot of that world id is emptied; false when no slot holds it.
    bool Remove(int32_t nWorldId);
    // The slot of that world id takes the shown byte and the lifetime; false when no slot holds it.
    bool UpdateObject(int32_t nWorldId, uint8_t nShown, float fLifetime);
    // A take request: the first slot of that world id holding at least one object (its index), -1 when none.
    int32_t FindTakeable(int32_t nWorldId) const;

    // The player's search for something to take: the shown object holding at least one item nearest to the
    // feet horizontally, within fRadius, lying from fBelow under the feet to fAbove over them (its slot, -1
    // when none); its horizontal distance in pDistance.
    int32_t FindNearestTakeable(const float* pFeet3, float fRadius, float fBelow, float fAbove,
                                float* pDistance = nullptr) const;

    // The host's countdown: each object's lifetime falls by the frame time; an expired object goes when its
    // count is below 1, it is hidden or its display point is out of view (pfnInView, null: nothing is in
    // view). The world ids removed, in slot order.
    std::vector<int32_t> Expire(float fSeconds, const std::function<bool(const float* pPoint)>& pfnInView);

    // The display point counts as in view while a sphere of this radius about it touches the main view.
    static constexpr float kViewRadius = 100.0f;

    int32_t m_nUpdates = 0;

private:
    void OnAddRequest(uint16_t nEventId, const void* pData, int32_t nLength);
    void OnAdd(uint16_t nEventId, const void* pData, int32_t nLength);
    void OnTakeRequest(const void* pData, int32_t nLength);
    void OnRemove(const void* pData, int32_t nLength);
    void OnUpdate(const void* pData, int32_t nLength);
    // Unpacks an add event and checks its fields; false (logged) when it is refused.
    bool ReadAddEvent(uint16_t nEventId, const void* pData, int32_t nLength, SWorldItemEvent& event) const;
    int32_t FindPlacement(const SWorldItemEvent& event) const;
    void Fill(int32_t nSlot, const SWorldItemEvent& event, float fClock, float fAngle);
    // The slot leaves its cell's list and becomes free.
    void Free(int32_t nSlot);
    void Unlink(int32_t nSlot);

    std::vector<SWorldItemSlot> m_aSlots;
    std::vector<int32_t> m_aCellHeads;
    int32_t m_nNextWorldId = 0;
    uint32_t m_nAngleSeed = 0x2545F491u; // the turns of objects without their own transform
};
