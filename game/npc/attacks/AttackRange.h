#pragma once
// The NPCs that fight at range:
// - CGameComponent_AttackRange ("Behavior_Attack_Range", kind 3): the NPC walks to a firing position at its
//   shoot distance from the target with a clear line of fire (the first clear one among steps of 30 degrees
//   around its own side), aims, fires a burst of bullets from its shoot bone, one every "timeBetweenShoot",
//   reloads and goes idle (an NPC without an idle behaviour starts the attack again). Each phase has front,
//   up and down animations on rows 0, 1 and 2, weighed by the aim pitch. A shot is asked of the owner
//   (event 115, time-stamped) and leaves when it comes back. An attack whose ammunition is unknown fires
//   nothing (logged once per NPC kind); its animations still play.
// - CGameComponent_RangeShield ("RangeShield", kind 43): a sphere around the NPC that stops bullets: the
//   bullet's precise test (presentation message 61) meets the sphere, the hit (kind 45) deals nothing and
//   every peer shows the impact (event 116) with the shield-hit effect.
// Bullets go to the session's bullet manager through the shot sink its subsystem installs. Main thread only.
#include <cstdint>
#include <string>

#include "game/entities/network/EventRecord.h"
#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"

// One NPC shot as the bullet manager takes it.
struct SNpcShot
{
    float afOrigin[3] = {0, 0, 0};
    float afVelocity[3] = {0, 0, 0};  // units per second
    float afVisualOrigin[3] = {0, 0, 0};
    int32_t nShooterId = -1;
    float fLifetime = 2.0f;           // seconds
    int32_t nAmmoItem = -1;           // item index
    float fDamageFactor = 1.0f;
    float fStoppingPower = 0.0f;
    float fPenetration = 0.0f;
};
// Where NPC shots go (the bullet manager's queue); false when refused. Null: shots are dropped (logged).
using FNpcShotSink = bool (*)(const SNpcShot& shot);
FNpcShotSink SetNpcShotSink(FNpcShotSink pfnSink);

// A bullet's precise test (presentation message 61): a character's component that finds the segment
// hitting it sets the hit byte, the point and the kind. 48 bytes.
struct SNpcBulletSegmentQuery
{
    float afStart[3];
    float afEnd[3];
    int32_t nAmmoItem;
    uint8_t bHit;
    float afPoint[3];
    int32_t nKind;
};
static_assert(sizeof(SNpcBulletSegmentQuery) == 48, "message 61's record");

struct SRangeAttackDesc
{
    // The bone the bullets leave from, by its name: the name is looked up in the body's skeleton once the
    // body is loaded (a name id taken when the description is read would miss a bone no mesh named yet).
    std::string sShootBone;      // empty: no shot
    int32_t nAmmo = -1;          // item index
    int32_t nShots = 1;
    float fTimeBetweenShots = 0.5f;
    float fReloadTime = 0.0f;
    int32_t nAimStartAnims = 0;  // front (+0), up (+1), down (+2)
    int32_t nAimLoopAnims = 0;
    int32_t nShootAnims = 0;
    int32_t nReloadAnim = 0;
    float fDistShoot = 700.0f;
    int32_t nAimSound = -1;
    static SRangeAttackDesc FromParams(const SNpcParams& params);
};

struct SRangeBlock
{
    static constexpr int32_t kBytes = 20; // a record, see NpcStateBlock.h
    int32_t nState = 0;
    uint8_t nShotsLeft = 0;
    uint8_t aPad[3] = {};
    float fTimer = 0.0f;
    uint8_t nAnimCounter = 0;
    uint8_t aPad2[3] = {};
    float fPitch = 0.0f; // -1 (45 degrees or more below) .. 1 (above)

    void ReadFields(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nState), Get(in, nShotsLeft), Get(in, aPad), Get(in, fTimer), Get(in, nAnimCounter), Get(in, aPad2),
            Get(in, fPitch);
    }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Range attack"); }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nState), Put(out, nShotsLeft), Put(out, aPad), Put(out, fTimer), Put(out, nAnimCounter),
            Put(out, aPad2), Put(out, fPitch);
    }
    bool IsValid() const; // a state of the attack's, a finite timer, the pitch within -1..1
};
static_assert(sizeof(SRangeBlock) == 20, "the ranged block is 20 bytes");

class CGameComponent_AttackRange : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint16_t kEventFire = 115;     // to the owner, time-stamped, no payload
    static constexpr float kRepositionInterval = 2.0f;
    static constexpr float kShootCheckInterval = 0.5f;
    static constexpr float kRangeSlack = 50.0f;
    static constexpr float kMuzzleHeight = 100.0f;
    static constexpr float kTargetHeight = 60.0f;
    static constexpr float kMuzzleAhead = 50.0f;
    static constexpr const char* kDebugName = "ATTACK_RANGE";
    enum ERangeState : int32_t
    {
        e_RangeMove = 0,
        e_RangeAimStart = 1,
        e_RangeFire = 2,
        e_RangeBetween = 3,
        e_RangeReload = 4,
    };

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_AttackRange(SNpcParams params);
    const SRangeAttackDesc& GetDesc() const { return m_Desc; }
    const SRangeBlock& GetBlock() const;
    int32_t GetShotsFired() const;
    // The firing position for a target at pTarget3 seen from pNpc3: dist shoot from the target, on the NPC's
    // side or the first clear one of the steps of 30 degrees around it; the target's place when none is.
    static void FindFiringPosition(float* pOut3, const float* pTarget3, const float* pNpc3, float fDistShoot);
    // The aim pitch towards a target: its elevation from the muzzle over 45 degrees, clamped to [-1, 1].
    static float AimPitch(const float* pNpc3, const float* pTarget3);

private:
    SRangeAttackDesc m_Desc;
};

class CGameComponent_RangeShield : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageSegmentHit = 61;
    static constexpr uint16_t kEventImpact = 116; // 3 floats direction, 3 floats centre
    static constexpr int32_t kShieldHitKind = 45;
    static constexpr int32_t kAlienAmmoType = 4;
    static constexpr float kRemainingPenetration = 0.1f;

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_RangeShield(SNpcParams params);
    float GetRadius() const { return m_fRadius; }
    // Impacts the draw half showed.
    int32_t GetImpactsShown() const;

private:
    float m_fRadius = 0.0f;
};

// Event 116's record (24 bytes): the direction of the hit that struck the shield (3 float32), then the
// shield's centre (3 float32).
struct SShieldImpactEvent
{
    static constexpr uint16_t kId = CGameComponent_RangeShield::kEventImpact;
    static constexpr int32_t kBytes = 24;
    float afDirection[3] = {};
    float afCentre[3] = {};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, afDirection), NetworkRecord::Get(in, afCentre); }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, afDirection), NetworkRecord::Put(out, afCentre);
    }
};
