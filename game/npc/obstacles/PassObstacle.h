#pragma once
// CGameComponent_Npc_PassObstacle ("Behavior_PassObstacle", kind 9): the NPC gets over the obstacle ahead,
// climbing a high one, vaulting a barrier, or vaulting it and falling on the far side (message 35 hands it
// to the falling behaviour). The obstacle probe (ProbeObstacle) classifies what stands ahead; the matching
// root-motion animation is played from the aligned start and the character is blended from where it stood
// onto the animation's path over a time window. Gameplay message 33 asks whether a pass is possible (the
// blocked behaviour asks before it chooses). A 36-byte block (elapsed time, then the probe) lets a peer that
// takes the NPC over resume the pass, and every peer play the same animation. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"
#include "game/npc/movement/MovementSteps.h"

struct SPassObstacleDesc
{
    int32_t nAnimClimb = 0;
    int32_t nAnimClimbMover = -1;
    int32_t nAnimBarrier = 0;
    int32_t nAnimBarrierMover = -1;
    int32_t nAnimBarrierFall = 0;
    int32_t nAnimBarrierFallMover = -1;
    float fBarrierWindowStart = 0.1f;   // seconds: the blend onto the path begins ...
    float fBarrierWindowEnd = 0.3f;     // ... and is complete
    float fBarrierLandingStart = 100.0f; // seconds: the height moves to the landing height from here ...
    float fBarrierLandingEnd = 101.0f;   // ... and holds it after this
    float fClimbWindowStart = 0.1f;
    float fClimbWindowEnd = 0.3f;
    float fDistObstacle = 45.0f; // units kept between the NPC and the obstacle
    static SPassObstacleDesc FromParams(const SNpcParams& params);
};

// The 36-byte replicated block.
struct SPassObstacleBlock
{
    static constexpr int32_t kBytes = 36; // a record, see NpcStateBlock.h
    float fElapsed = 0.0f;
    SObstacleProbe probe;

    void ReadFields(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, fElapsed), Get(in, probe.nPass), Get(in, probe.fLandingHeight), Get(in, probe.aStart),
            Get(in, probe.aFacing);
    }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Pass obstacle"); }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, fElapsed), Put(out, probe.nPass), Put(out, probe.fLandingHeight), Put(out, probe.aStart),
            Put(out, probe.aFacing);
    }
    // A pass kind of the probe's (or none), a finite elapsed time of 0 or more, a finite start, landing
    // height and facing.
    bool IsValid() const
    {
        return probe.nPass >= SObstacleProbe::e_PassNone && probe.nPass <= SObstacleProbe::e_PassVaultFall &&
               NpcStateBlock::IsFinite(fElapsed) && fElapsed >= 0.0f && NpcStateBlock::IsFinite(probe.fLandingHeight) &&
               NpcStateBlock::AreFinite(probe.aStart) && NpcStateBlock::AreFinite(probe.aFacing);
    }
};
static_assert(sizeof(SObstacleProbe) == 32 && sizeof(SPassObstacleBlock) == 36, "the pass block is 36 bytes");

class CGameComponent_Npc_PassObstacle : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageCanPass = 33; // gameplay, 1 byte preset 0: 1 when a pass is possible
    static constexpr const char* kDebugName = "GRINDING OBSTACLE";

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Npc_PassObstacle(SNpcParams params);
    const SPassObstacleDesc& GetDesc() const { return m_Desc; }
    // The gameplay half's pass kind (SObstacleProbe's), time left and block.
    int32_t GetPassKind() const;
    float GetTimeLeft() const;
    const SPassObstacleBlock& GetBlock() const;
    // The blend of the character onto the animation's path: the fraction of the way from the start to
    // the mover's position at that elapsed time (0 before the window, 1 after it).
    static float BlendFraction(float fElapsed, float fStart, float fEnd);

private:
    SPassObstacleDesc m_Desc;
};
