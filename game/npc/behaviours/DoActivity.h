#pragma once
// CGameComponent_DoActivity ("Behavior_DoActivity", kind 7, one per activity of the NPC): the NPC walks to
// the activity spot its go-to behaviour chose (gameplay message 67) and busies itself there with one of
// the activity's animations: a single one, or a start, a loop of 10 to 20 s and an end. It gives up, back
// to its idle behaviour, when perception has a target, when the animations are over, or when another
// character stands still within 80 units of the spot. Messages 65 (collect the NPC's activity ids) and 66
// (this one's id) let the go-to behaviour match spots. A 20-byte block (state, entry, timer, spot) lets every
// peer play the same animations and a peer that takes the NPC over go on. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SActivitySingleAnim
{
    int32_t nAnim = 0;
    float fSpeed = 1.0f;
};
struct SActivityLoopAnim
{
    int32_t nStart = 0;
    int32_t nLoop = 0;
    int32_t nEnd = 0;
    float fSpeed = 1.0f;
};

struct SDoActivityDesc
{
    static constexpr int32_t kMaxAnims = 64;
    std::string sName;
    int32_t nId = 0; // HashStringId of the name
    std::vector<SActivitySingleAnim> singles;
    std::vector<SActivityLoopAnim> loops;
    static SDoActivityDesc FromParams(const SNpcParams& params);
};

// The activity ids of an NPC, collected through message 65.
struct SActivityIdList
{
    static constexpr int32_t kMaxIds = 128;
    int32_t anIds[kMaxIds] = {};
    int32_t nCount = 0;
};
static_assert(sizeof(SActivityIdList) == 4 * 129, "the id list is 129 words");

// The 20-byte replicated block.
struct SDoActivityBlock
{
    static constexpr int32_t kBytes = 20; // little-endian on the wire, in the order of the fields
    int32_t nState = 0;
    uint8_t nEntry = 0;
    uint8_t aReserved[3] = {};
    float fTimer = 0.0f;
    uint8_t aSpot[8] = {}; // as the go-to behaviour's destination

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nState);
        Get(in, nEntry);
        Get(in, aReserved);
        Get(in, fTimer);
        Get(in, aSpot);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nState);
        Put(out, nEntry);
        Put(out, aReserved);
        Put(out, fTimer);
        Put(out, aSpot);
    }
};
static_assert(sizeof(SDoActivityBlock) == 20, "the activity block is 20 bytes");

class CGameComponent_DoActivity : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageCollectIds = 65; // SActivityIdList: appends its id
    static constexpr int32_t kMessageId = 66;         // int32 out
    static constexpr int32_t kMessageSpot = 67;       // 3 floats
    static constexpr float kArriveDistance = 50.0f;   // horizontal
    static constexpr float kCrowdDistance = 80.0f;    // another character this near the spot ...
    static constexpr float kCrowdSpeed = 50.0f;       // ... and slower than this takes it
    static constexpr float kLoopMin = 10.0f;          // seconds
    static constexpr float kLoopRange = 10.0f;
    static constexpr const char* kDebugName = "DO ACTIVITY";
    enum EActivityState : int32_t
    {
        e_ActivityGoing = 0,
        e_ActivitySingle = 1,
        e_ActivityLoop = 2,
        e_ActivityEnd = 3,
    };

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_DoActivity(SNpcParams params);
    const SDoActivityDesc& GetDesc() const { return m_Desc; }
    int32_t GetActivityId() const { return m_Desc.nId; }
    // The gameplay half's block and spot.
    const SDoActivityBlock& GetBlock() const;
    const float* GetSpot() const;

private:
    SDoActivityDesc m_Desc;
};

// The 8-byte encoding of a point in the level's sectors (the first 8 bytes of the network position's
// state) and its decoding.
void EncodeActivityPoint(const float* pPoint3, uint8_t* pOut8);
void DecodeActivityPoint(const uint8_t* p8, float* pOut3);
