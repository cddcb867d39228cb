#pragma once
// CNpcComponentAttackUnderwater ("Behavior_Attack_Underwater", kind 3): a water predator. It dives, then
// hunts hidden along the navigation mesh's underwater areas towards its target, speeding up to its top
// speed, and bites once close (a shorter reach against a sprinting player); while the target is out of the
// water it waits hidden, and when the target comes back into the water it reappears 400 to 700 units away,
// on a spot under water with an underwater path to the target, lurks a moment and hunts again. After a bite
// it goes idle (an NPC without an idle behaviour dives again at once). While it
// swims it cannot be hit by melee and leaves a bubble trail, and while it lurks, hunts or waits the world's
// queries (collisions, targets) skip it; its loop sound rises while it hunts. A 16-byte
// block lets every peer show the same. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SUnderwaterAttackDesc
{
    int32_t nAnimStart = 0;
    int32_t nAnimLoop = 0;
    int32_t nAnimAttack = 0;
    int32_t nStartMover = -1;
    int32_t nAttackMover = 0;
    float fDiveTime = 2.5f;         // seconds
    float fSpeedMax = 1000.0f;      // units per second
    float fAccel = 300.0f;          // units per second per second
    float fDistAttack = 200.0f;
    float fDistAttackRush = 150.0f; // against a sprinting player
    float fAmbushWait = 2.0f;       // seconds of lurking after an ambush
    float fDamage = 1.0f;
    float fStoppingPower = 1.0f;
    float fRestAfterAttack = 5.0f;
    bool bHitOtherNpcs = false;
    static SUnderwaterAttackDesc FromParams(const SNpcParams& params);
};

struct SUnderwaterBlock
{
    static constexpr int32_t kBytes = 16; // a record, see NpcStateBlock.h
    int32_t nState = 0;
    uint8_t bBitten = 0;
    uint8_t aPad[3] = {};
    float fTimer = 0.5f;
    float fSpeed = 0.0f;

    void ReadFields(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nState), Get(in, bBitten), Get(in, aPad), Get(in, fTimer), Get(in, fSpeed);
    }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Underwater attack"); }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nState), Put(out, bBitten), Put(out, aPad), Put(out, fTimer), Put(out, fSpeed);
    }
    bool IsValid() const; // a state of the attack's, bitten 0 or 1, a finite timer, a finite speed of 0 or more
};
static_assert(sizeof(SUnderwaterBlock) == 16, "the underwater block is 16 bytes");

class CNpcComponentAttackUnderwater : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint8_t kHitKind = 15;
    static constexpr float kHuntTurnSpeed = 1000.0f; // radians per second
    static constexpr float kAmbushMin = 400.0f;
    static constexpr float kAmbushRange = 300.0f;
    static constexpr int32_t kAmbushTries = 5;
    static constexpr float kAmbushRetry = 0.05f;
    static constexpr float kBiteFront = 30.0f;
    static constexpr float kBiteRadius = 50.0f;
    static constexpr float kDiveStoppingPower = 0.1f;
    static constexpr float kBiteStoppingPower = 10000.0f;
    static constexpr int32_t kLoopSound = 437;
    static constexpr int32_t kMessageCanBeHit = 32;    // draw: byte, cleared while it swims
    static constexpr int32_t kMessagePoseRefresh = 57; // draw: byte, vetoed while it swims
    static constexpr const char* kDebugName = "ATTACK_UNDERWATER";
    enum EUnderwaterState : int32_t
    {
        e_UnderwaterNone = 0,
        e_UnderwaterDive = 1,
        e_UnderwaterLurk = 2,
        e_UnderwaterHunt = 3,
        e_UnderwaterWait = 4,
        e_UnderwaterBite = 5,
    };

    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponentAttackUnderwater(SNpcParams params);
    const SUnderwaterAttackDesc& GetDesc() const { return m_Desc; }
    const SUnderwaterBlock& GetBlock() const;
    // The block as the presentation last received it (what every peer shows).
    const SUnderwaterBlock& GetShownBlock() const;
    // The bite's reach against that target: the rush reach for a sprinting player.
    float BiteReach(bool bSprintingPlayer) const { return BiteReach(m_Desc, bSprintingPlayer); }
    static float BiteReach(const SUnderwaterAttackDesc& desc, bool bSprintingPlayer)
    {
        return bSprintingPlayer ? desc.fDistAttackRush : desc.fDistAttack;
    }
    // The swimming speed after a frame of dt seconds from fSpeed: accelerated, capped at the top speed.
    static float HuntSpeed(float fSpeed, float dt, const SUnderwaterAttackDesc& desc)
    {
        const float f = fSpeed + dt * desc.fAccel;
        return f < desc.fSpeedMax ? f : desc.fSpeedMax;
    }

private:
    SUnderwaterAttackDesc m_Desc;
};
