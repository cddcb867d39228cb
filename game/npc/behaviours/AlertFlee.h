#pragma once
// Two small behaviours. CNpcComponent_Alert ("Behavior_Alert", kind 12): the first time after its spawn that
// the NPC is about to choose an attack (message 43), it turns towards the threat with one of four alert
// animations (front, left, right, back, each with optional root motion), then hands over to the attack
// chooser. CGameComponent_Flee ("Behavior_Flee", kind 3, chosen like an attack): the NPC runs to navigation
// points that lie away from its target, a new one each time it comes within 20 units of the last, until it
// has no target any more; where the navigation mesh offers no point, straight away from the target. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// The alert's direction for a facing and the horizontal unit vector towards the threat: 0 front, 1 left,
// 2 right, 3 back (45 degrees to a side counts as the side).
int32_t AlertDirection(const float* pFacing3, const float* pToThreat3);

class CNpcComponent_Alert : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr const char* kDebugName = "ALERT";
    struct SAnimPair
    {
        int32_t nAnim = 0;
        int32_t nMover = -1; // negative: no root motion
    };
    // The replicated block: the chosen direction (-1 none) and whether the NPC alerted since its reset.
    struct SBlock
    {
        static constexpr int32_t kBytes = 8; // little-endian on the wire, in the order of the fields
        int32_t nDirection = -1;
        uint8_t bAlerted = 0;
        uint8_t aReserved[3] = {0, 0, 0};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nDirection);
            Get(in, bAlerted);
            Get(in, aReserved);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nDirection);
            Put(out, bAlerted);
            Put(out, aReserved);
        }
    };
    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_Alert(SNpcParams params);
    const SBlock& GetBlock() const;

private:
    SAnimPair m_aPairs[4]; // front, left, right, back
};

// Which way a candidate point lies from the NPC seen from the threat: 0 away, 1 sideways, 2 towards.
int32_t FleeSide(const float* pNpc3, const float* pThreat3, const float* pPoint3);
// The point fDistance units from the NPC straight away from the threat, on the NPC's height (along the NPC's
// own x axis when the threat stands on it).
void FleeStraightAway(const float* pNpc3, const float* pThreat3, float fDistance, float* pOut3);

class CGameComponent_Flee : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kArrival = 20.0f;       // units: a new point is chosen within this of the last
    static constexpr int32_t kFleeRing = 1;
    static constexpr int32_t kMaxCandidates = 256;
    // With no point of the navigation ring to run to (a level smaller than the ring), the NPC runs this far
    // straight away from its threat.
    static constexpr float kStraightAwayDistance = 600.0f;
    static constexpr const char* kDebugName = "FLEE";
    class CGameplayClass;
    explicit CGameComponent_Flee(SNpcParams params);
    // The point the NPC runs to now.
    void GetFleePoint(float* pOut3) const;
};
