#pragma once
// CGameComponent_Npc_AttackObstacle ("Behavior_AttackObstacle", kind 10): the NPC batters a door, a camp
// building or a trap in its way. Each strike is a random animation of the "high" set when something tall
// stands in front (else of the "low" set), and hits the obstacle once, at the strike's hit time; after each
// strike the NPC looks again and goes on while the way to its target still leads through the obstacle,
// else it hands over to its idle behaviour. An empty set falls back to the other one; with both empty the
// NPC goes idle. A 2-byte block (the strike's animation, -1 none) lets every peer loop the same
// animation. Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/npc/description/NpcComponentRecord.h"

class CGameEntity;

struct SObstacleStrikeEntry
{
    int32_t nAnim = 0;
    float fHitTime = 0.0f; // seconds into the animation
    float fDamage = 0.0f;
};

// The replicated block: the strike animation playing, -1 none (a record, see NpcStateBlock.h).
struct SObstacleAttackBlock
{
    static constexpr int32_t kBytes = 2;
    int16_t nAnim = -1;

    void ReadFields(LittleEndian::CReader& in) { NetworkRecord::Get(in, nAnim); }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Obstacle attack"); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nAnim); }
    bool IsValid() const { return nAnim >= -1; }
};

struct SObstacleAttackDesc
{
    static constexpr int32_t kMaxStrikes = 8;
    std::vector<SObstacleStrikeEntry> high;
    std::vector<SObstacleStrikeEntry> low;
    static SObstacleAttackDesc FromParams(const SNpcParams& params);
};

// What a segment meets: whether it hit anything, and the entity whose instance it hit (null for the
// level's own geometry). The world's segment query by default; tests install their own.
struct SObstacleSegmentHit
{
    bool bHit = false;
    CGameEntity* pEntity = nullptr;
};
using FObstacleSegmentQuery = SObstacleSegmentHit (*)(const float* pFrom3, const float* pTo3);
// Installs the query (null: the world's); returns the previous one.
FObstacleSegmentQuery SetObstacleSegmentQuery(FObstacleSegmentQuery pfnQuery);

class CGameEntity_Character;
// Whether the way to the NPC's target still leads through the obstacle ahead (network id, -1 none): true
// without a perception, a target or a path, or for a target that is itself an obstacle; false once that
// obstacle is an opened door or when no corner of the path lies within 45 degrees of the NPC's facing.
bool IsNpcStillBlocked(CGameEntity_Character& npc, int32_t nObstacleId);

class CGameComponent_Npc_AttackObstacle : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint8_t kHitKind = 2;
    static constexpr float kFrontLength = 100.0f;
    static constexpr float kLowHeight = 25.0f;
    static constexpr float kDownLength = 50.0f;
    static constexpr float kHighHeight = 160.0f;
    static constexpr float kTallHeight = 135.0f;
    static constexpr int32_t kMessageDoorOpen = 176; // draw: int32, 1 an open door
    static constexpr int32_t kMaxPathCorners = 8;
    static constexpr const char* kDebugName = "ATTACK_OBSTACLE";

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Npc_AttackObstacle(SNpcParams params);
    const SObstacleAttackDesc& GetDesc() const { return m_Desc; }
    // The gameplay half's obstacle (network id, -1 none), the high flag and the strike's animation.
    int32_t GetObstacleId() const;
    bool IsHigh() const;
    int16_t GetStrikeAnim() const;

    static bool IsObstacleType(int32_t nType) { return nType == kEntityTypeDoor || nType == kEntityTypeCampBuilding || nType == kEntityTypeCampTrap; }

private:
    SObstacleAttackDesc m_Desc;
};
