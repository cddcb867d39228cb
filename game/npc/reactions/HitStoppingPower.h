#pragma once
// CNpcComponent_HitStoppingPower ("Behavior_HitStoppingPower", kind 4): the hit's stopping power against
// the NPC's picks the reaction: an upper-body flinch that leaves the running behaviour alone (class 0,
// event 272 to every peer), a slowed run or walk (class 1; a standing NPC stops instead) or a full stop
// played from the front or from behind (class 2). Hits that penetrate less than its minimum do no damage;
// a hit raises aggro toward the attacker; the killing hit plays the impact sounds and drops a blood decal
// (event 108). The 12-byte block (counter, kind, entry, blood) lets every peer play the same reaction. A flinch
// plays on the animation's second row masked at the upper-body bone, so the legs go on with what they did;
// a hit with blood also bleeds from that bone.
// Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/npc/description/NpcComponentRecord.h"
#include "game/npc/reactions/HitReactions.h"

struct SReactionAnim
{
    int16_t nAnim = 0;
    int16_t nAnimMover = -1;
    float fSpeed = 1.0f;
};

struct SHitStoppingPowerDesc
{
    static constexpr int32_t kMaxAnims = 10;
    enum EList : int32_t
    {
        e_SlowRun = 0,
        e_SlowWalk = 1,
        e_StopFront = 2,
        e_StopBack = 3,
        e_Lists = 4,
    };
    int16_t anUpperFront[kMaxAnims] = {};
    int16_t anUpperBack[kMaxAnims] = {};
    int32_t nUpperFront = 0;
    int32_t nUpperBack = 0;
    SReactionAnim aLists[e_Lists][kMaxAnims];
    int32_t anCounts[e_Lists] = {};
    float fMinPenetration = 0.0f;
    float fPenetration = 1.0f;
    float fStoppingPower = 1.0f;
    char szUpperBodyBone[50] = {}; // "upperBodyBoneName": the flinch plays on this bone and its children
    int32_t nBloodType = 0;
    static SHitStoppingPowerDesc FromParams(const SNpcParams& params);
};

// Event 272: the upper-body flinch (8 bytes: float damage, int16 hit kind, int16 anim).
struct SUpperBodyHitEvent
{
    static constexpr uint16_t kId = 272;
    static constexpr int32_t kBytes = 8;
    float fDamage = 0.0f;
    int16_t nHitKind = 0;
    int16_t nAnim = 0;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, fDamage), NetworkRecord::Get(in, nHitKind), NetworkRecord::Get(in, nAnim);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, fDamage), NetworkRecord::Put(out, nHitKind), NetworkRecord::Put(out, nAnim);
    }
    // False (logged; the record unchanged) unless the bytes hold exactly the record with a finite damage.
    bool Read(const void* pData, int32_t nLength);
};

class CNpcComponent_HitStoppingPower : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint16_t kEventFlinch = SUpperBodyHitEvent::kId;
    static constexpr uint16_t kEventDeathDecal = 108;
    static constexpr int32_t kDrawFinishAllowed = 47; // byte preset 0: set while a finishing move may start
    static constexpr int32_t kFinishLifeVar = 139;    // "Finish moves pourcentage santée Npc(0-100)"
    static constexpr float kFlinchInterval = 0.3f;    // seconds between two flinches
    static constexpr float kStandingSpeed = 20.0f;    // slower than this, a medium hit stops the NPC
    static constexpr float kWalkingSpeed = 200.0f;    // slower than this, the slowed walk
    static constexpr float kBusyReaction = 0.3f;      // a reaction with more left takes no new one (but melee)
    static constexpr float kAggroOnHit = 100.0f;
    static constexpr float kFlinchWeight = 0.75f;
    static constexpr float kFlinchFade = 0.2f;         // seconds in and out
    static constexpr float kBloodEmitterSize = 0.5f;   // the bleeding on the upper-body bone
    static constexpr float kBloodEmitterTime = 1.0f;   // seconds
    static constexpr const char* kDebugName = "HIT STOPPING POWER";

    struct SBlock
    {
        static constexpr int32_t kBytes = 12; // little-endian on the wire, in the order of the fields
        uint8_t nCounter = 0;
        uint8_t aReserved[3] = {};
        int32_t nKind = 0;
        int8_t nEntry = 0;
        uint8_t bBlood = 1;
        uint8_t aReserved2[2] = {};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nCounter);
            Get(in, aReserved);
            Get(in, nKind);
            Get(in, nEntry);
            Get(in, bBlood);
            Get(in, aReserved2);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nCounter);
            Put(out, aReserved);
            Put(out, nKind);
            Put(out, nEntry);
            Put(out, bBlood);
            Put(out, aReserved2);
        }
    };
    static_assert(sizeof(SBlock) == 12);

    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_HitStoppingPower(SNpcParams params);
    const SHitStoppingPowerDesc& GetDesc() const { return m_Desc; }
    const SBlock& GetBlock() const;
    int32_t GetLastClass() const;
    float GetRemaining() const;
    // Upper-body flinches the presentation half played.
    int32_t GetFlinchesPlayed() const;
    // The body's node of the upper-body bone as the presentation half found it; -1 when none (yet).
    int32_t GetUpperBodyNode() const;

private:
    SHitStoppingPowerDesc m_Desc;
};

// Event 108's record (16 bytes): the heading of the blood decal on the ground (float32 radians), then the
// point where it lies (3 float32).
struct SDeathDecalEvent
{
    static constexpr uint16_t kId = CNpcComponent_HitStoppingPower::kEventDeathDecal;
    static constexpr int32_t kBytes = 16;
    float fHeading = 0.0f;
    float afPoint[3] = {};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, fHeading), NetworkRecord::Get(in, afPoint); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, fHeading), NetworkRecord::Put(out, afPoint); }
};
