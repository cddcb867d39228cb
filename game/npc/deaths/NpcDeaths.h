#pragma once
// The death behaviours (kind 5): when the life reaches 0 (life message 23) the first death behaviour of the
// NPC becomes the active behaviour and stays until the entity is reused. CNpcComponent_DeadAnimMover
// stops the NPC, plays one death animation moved by its root-motion animation, alerts the NPCs around
// towards the killer (or the NPC's own target) and takes the body out of the clickable list. Main thread
// only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/description/NpcComponentRecord.h"

class CGameEntity_Character;

struct SDeadAnimMoverDesc
{
    int32_t nAnim = 0;
    int32_t nAnimMover = -1; // negative: no root motion
    float fSpeed = 1.0f;
    static SDeadAnimMoverDesc FromParams(const SNpcParams& params);
};

class CNpcComponent_DeadAnimMover : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kAlertRadius = 800.0f;
    static constexpr const char* kDebugName = "DEAD";
    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_DeadAnimMover(SNpcParams params);
    const SDeadAnimMoverDesc& GetDesc() const { return m_Desc; }
    // The killing hit as the gameplay half received it.
    const HitInfo& GetKillingHit() const;

private:
    SDeadAnimMoverDesc m_Desc;
};

// One death of the ragdoll death: its animation, root motion and the delay before the ragdoll takes over.
struct SDeathAnim
{
    int32_t nAnim = 0;
    int32_t nAnimMover = -1;
    float fTimeToStartPhysic = 0.0f; // seconds
};

struct SDeadPhysicDesc
{
    static constexpr int32_t kMaxAnims = 5;
    SDeathAnim aFront[kMaxAnims];
    SDeathAnim aBack[kMaxAnims];
    int32_t nFront = 0;
    int32_t nBack = 0;
    int32_t nStartSound = -1; // "soundStart".."soundEnd": one of them plays at the death; -1 none
    int32_t nEndSound = -1;
    int32_t nBloodType = 0;
    static SDeadPhysicDesc FromParams(const SNpcParams& params);
};

// CNpcComponent_DeadPhysic ("Behavior_DeadPhysic", kind 5): a death animation chosen by the side the fatal
// hit came from (a push the way the NPC faces is a hit from behind), then, after the animation's
// "timeToStartPhysic", the ragdoll launched in the push's direction (draw message 112, which the mesh
// answers); a kill by a level physics object (hit kind 41 or 42) launches at once with the hit's impulse.
// Every peer plays one death sound of the description's range at the body unless its head has exploded.
// An NPC whose lists are empty skips the animation and launches at once. The 16-byte block (impulse,
// flags) replicates so every peer launches the same way.
class CNpcComponent_DeadPhysic : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kAlertRadius = 800.0f;
    static constexpr float kSoundMinDistance = 600.0f;
    static constexpr float kSoundAttenuation = 1.5f;
    static constexpr int32_t kDrawLaunchRagdoll = 112; // SLaunchRecord
    static constexpr uint8_t kFlagFront = 0x01;
    static constexpr uint8_t kFlagAtOnce = 0x02;
    static constexpr uint8_t kFlagBlood = 0x04;
    static constexpr const char* kDebugName = "DEAD PHYSIC";

    struct SBlock
    {
        static constexpr int32_t kBytes = 16; // little-endian on the wire, in the order of the fields
        float aImpulse[3] = {0, 0, 0};
        uint8_t nFlags = kFlagFront | kFlagBlood; // bits 3-7: the entry's index
        uint8_t aReserved[3] = {};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, aImpulse);
            Get(in, nFlags);
            Get(in, aReserved);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, aImpulse);
            Put(out, nFlags);
            Put(out, aReserved);
        }
    };
    static_assert(sizeof(SBlock) == 16);

    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_DeadPhysic(SNpcParams params);
    const SDeadPhysicDesc& GetDesc() const { return m_Desc; }
    const SBlock& GetBlock() const;
    // Whether the presentation half launched the ragdoll.
    bool IsLaunched() const;

private:
    SDeadPhysicDesc m_Desc;
};

// Who the NPCs around a death are alerted towards: the killer when it is a player still in the game, else
// the dead NPC's own target (nOwnTarget); -1 for nobody.
int32_t DeathAlertTarget(int32_t nAttackerId, int32_t nOwnTarget);
// Alerts the NPCs within fRadius of the dead character towards DeathAlertTarget of the killing hit.
void AlertOnDeath(CGameEntity_Character& character, const HitInfo& hit, float fRadius);
// The dying NPC's character (null when the entity is none), taken off the list of what the pointer clicks.
CGameEntity_Character* TakeDeadOffPointerList(CGameEntity* pEntity);
