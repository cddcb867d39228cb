#pragma once
// CGameComponent_Npc_Falling ("Behavior_Falling", kind 11): an NPC whose walk ends off the ground (gameplay
// message 34) or that vaults a barrier with a drop behind it (message 35) falls under gravity until it meets
// the world, lands softly or hard (events 274 and 275, to every peer) and goes back to its idle behaviour.
// Off a ledge it keeps going forward at 200 units per second; after a vault it drops straight down, its drop
// counted from 50 units above where it started. The gameplay half runs on the simulating peer; the draw half
// plays the fall loop and the landings on every peer. An NPC with nothing under it would fall for ever: once
// it is 1,000 units below the bottom of the level's world (below its start without a world) it is lost, takes
// a hit of its whole life crediting nobody and stops falling. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SFallingDesc
{
    int32_t nAnimFall = 0;
    int32_t nAnimFallBarrier = 0;
    int32_t nAnimLandSoft = 0;
    int32_t nAnimLandHard = 0;
    static SFallingDesc FromParams(const SNpcParams& params);
};

// The 28-byte replicated block.
struct SFallingBlock
{
    static constexpr int32_t kBytes = 28; // little-endian on the wire, in the order of the fields
    uint8_t bBarrier = 0;   // falling from a barrier
    uint8_t aPad[3] = {};
    float afVelocity[3] = {0, 0, 0}; // units per second
    int32_t nState = 0;     // EFallState
    float fTimer = 0.0f;    // seconds left of the landing
    float fStartHeight = 0.0f;

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, bBarrier);
        Get(in, aPad);
        Get(in, afVelocity);
        Get(in, nState);
        Get(in, fTimer);
        Get(in, fStartHeight);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, bBarrier);
        Put(out, aPad);
        Put(out, afVelocity);
        Put(out, nState);
        Put(out, fTimer);
        Put(out, fStartHeight);
    }
};
static_assert(sizeof(SFallingBlock) == 28, "the falling block is 28 bytes");

class CGameComponent_Npc_Falling : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageFall = 34;               // gameplay, no payload: off a ledge
    static constexpr int32_t kMessageFallAfterBarrier = 35;   // gameplay, no payload: after a vault
    static constexpr uint16_t kEventSoftLanding = 274;        // no payload
    static constexpr uint16_t kEventHardLanding = 275;        // no payload
    static constexpr float kForwardSpeed = 200.0f;  // units per second off a ledge
    static constexpr float kStartDrop = 200.0f;     // units per second downwards at the start
    static constexpr float kGravity = 1200.0f;      // units per second per second
    static constexpr float kQueryLift = 50.0f;      // the fall's segment starts this far above the feet
    static constexpr float kBarrierLift = 50.0f;    // a vault's drop counts from this far above the feet
    static constexpr float kHardDrop = 205.0f;      // a drop above this lands hard
    static constexpr float kLostDepth = 1000.0f;    // this far below the world's bottom nothing can be met
    static constexpr const char* kDebugName = "FALLING";
    enum EFallState : int32_t
    {
        e_FallNone = 0,
        e_FallFalling = 1,
        e_FallLanding = 2,
    };

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Npc_Falling(SNpcParams params);
    const SFallingDesc& GetDesc() const { return m_Desc; }
    // The gameplay half's block.
    const SFallingBlock& GetBlock() const;
    // The last landing the draw half showed: 0 none, 1 soft, 2 hard.
    int32_t GetShownLanding() const;
    // Whether a drop of that many units lands hard.
    static bool IsHardDrop(float fDrop) { return fDrop > kHardDrop; }

private:
    SFallingDesc m_Desc;
};
