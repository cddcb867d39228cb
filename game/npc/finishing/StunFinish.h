#pragma once
// CNpcComponent_StunFinish ("Behavior_StunFinish", a behaviour of the deaths' kind 5, so the brain takes
// it whatever the life): a hit that would kill the NPC leaves it standing with half a life point, stunned;
// while stunned, a player in front of it may finish it (event 76, the finishing blow of kind 43 comes from
// the finish animation's event); a stun nobody ends runs out and the NPC recovers a share of its life.
// The 12-byte block {state, timer, finisher} replicates so every peer plays the same animations and makes
// the same offers. Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SStunFinishDesc
{
    int32_t nStunAnims = 0;      // "StunAnim3": stun start, loop (+1), recovery (+2)
    int32_t nFinishAnim = 0;     // "FinishAnim"
    int32_t nPlayerAnim = 0;     // "PersoAnim"
    int32_t nPlayerMover = -1;   // "PersoAnimMover"
    float fDistance = 300.0f;    // "DistFromPerso": where the player stands; the offer reaches 50 further
    float fBlendTime = 0.2f;     // "BlendPosTime", seconds
    float fLifeGain = 0.25f;     // "LifePercentGainIfNoFinish": of the maximum
    float fStunLoopTime = 3.0f;  // "StunLoopTime", seconds
    static SStunFinishDesc FromParams(const SNpcParams& params);
};

class CNpcComponent_StunFinish : public CGameComponent, public CNpcComponentRecord
{
public:
    enum EState : int32_t
    {
        e_StunInactive = 0,
        e_StunStart = 1,
        e_Stunned = 2,     // finishable
        e_StunRecovering = 3,
        e_StunBeingFinished = 4,
        e_StunFinished = 5,
    };
    struct SBlock
    {
        static constexpr int32_t kBytes = 12; // little-endian on the wire, in the order of the fields
        int32_t nState = e_StunInactive;
        float fTimer = 0.0f; // seconds
        int32_t nFinisher = -1;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nState);
            Get(in, fTimer);
            Get(in, nFinisher);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nState);
            Put(out, fTimer);
            Put(out, nFinisher);
        }
    };
    static_assert(sizeof(SBlock) == 12);
    static constexpr float kKeptLife = 0.5f;
    static constexpr uint8_t kHitKindPhysicObject = 41;
    static constexpr const char* kDebugName = "STUN FINISH";
    class CGameplayClass;
    class CDrawClass;

    explicit CNpcComponent_StunFinish(SNpcParams params);
    const SStunFinishDesc& GetDesc() const { return m_Desc; }
    const SBlock& GetBlock() const;
    // Whether a player standing at p would be offered the finish of an NPC at n facing f.
    static bool IsInStunFinishReach(const SStunFinishDesc& desc, const float* n, const float* f, const float* p);

private:
    SStunFinishDesc m_Desc;
};
