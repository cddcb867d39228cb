#pragma once
// The level's world-item manager: the light-weight objects lying on the ground without being entities
// (dropped or found bottles, roots, armour parts, quest packages). Each is an object-list definition placed
// with a count, a lifetime and a world id that the session host hands out. The table has a fixed number of
// slots; when it is full an add sacrifices the oldest replaceable object, then a junk object by priority,
// and otherwise the new object is dropped with a message. The host counts the lifetimes down (Expire, given
// the view test). One manager per level, created by the level load and deleted by its close. Main thread.
#include <cstdint>
#include <functional>
#include <vector>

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

    bool IsFree() const { return nDefinition < 0; }
};

class CWorldItemManager
{
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kLargeCapacity = 512; // the game mode with crowded levels
    static constexpr float kDisplayRaise = 7.0f;  // drawn this far above the point where it lies

    explicit CWorldItemManager(int32_t nCapacity = kCapacity);

    static CWorldItemManager* Get(); // null outside a level
    static CWorldItemManager* Create(int32_t nCapacity = kCapacity);
    static void Destroy();

    // The frame's work: on the host (or offline) the lifetimes count down by the frame time and expired
    // objects go as Expire says, seen through the main view; a peer's table follows the host's events.
    void Update(float fSeconds);

    // ---- The table ------------------------------------------------------------------------------------
    int32_t GetCapacity() const { return static_cast<int32_t>(m_aSlots.size()); }
    const SWorldItemSlot* GetSlot(int32_t nSlot) const; // null outside the table
    int32_t FindSlotByWorldId(int32_t nWorldId) const;  // -1 when no object has it
    int32_t GetObjectCount() const;

    // The host's next world id, taken.
    int32_t TakeWorldId() { return m_nNextWorldId++; }
    // Places the object of the event by the placement rule at the clock's time: its slot, or -1 when the
    // table is full and nothing may make room (the object is dropped with a message box). fAngle turns an
    // object without its own transform about the vertical axis.
    int32_t Add(const SWorldItemEvent& event, float fClock, float fAngle = 0.0f);
    // The slot of that world id is emptied; false when no slot holds it.
    bool Remove(int32_t nWorldId);
    // The slot of that world id takes the shown byte and the lifetime; false when no slot holds it.
    bool UpdateObject(int32_t nWorldId, uint8_t nShown, float fLifetime);
    // A take request: the first slot of that world id holding at least one object (its index), -1 when none.
    int32_t FindTakeable(int32_t nWorldId) const;

    // The host's countdown: each object's lifetime falls by the frame time; an expired object goes when its
    // count is below 1, it is hidden or its display point is out of view (pfnInView, null: nothing is in
    // view). The world ids removed, in slot order.
    std::vector<int32_t> Expire(float fSeconds, const std::function<bool(const float* pPoint)>& pfnInView);

    // The display point counts as in view while a sphere of this radius about it touches the main view.
    static constexpr float kViewRadius = 100.0f;

    int32_t m_nUpdates = 0;

private:
    int32_t FindPlacement(const SWorldItemEvent& event) const;
    void Fill(SWorldItemSlot& slot, const SWorldItemEvent& event, float fClock, float fAngle);

    std::vector<SWorldItemSlot> m_aSlots;
    int32_t m_nNextWorldId = 0;
};
