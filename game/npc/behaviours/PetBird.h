#pragma once
// A player's pet bird: an NPC whose only behaviour is CNpcComponent_PetBird (description element
// "PetBird", kind 1). The player character takes it from the entity pool with group id -3 and names itself
// the owner (gameplay message 184, the owner's network id). The bird perches on the owner's right arm; when
// the owner runs off it takes off and flies after him 80 to 20 units above its target (straight and fast far
// away, along the navigation mesh when a wall is in the way near the target), lands back on the arm turned to
// the owner's heading, and lands on the ground and walks after him when he is dead or busy. Now and then it
// calls. The gameplay half decides on the simulating peer and replicates a 28-byte flight block; the
// presentation half plays the animations and eases the bird onto the arm on every peer. A bird whose owner
// is gone is recycled. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

class CNpcComponent_PetBird : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageOwner = 184;   // gameplay: int32 the owner's network id
    static constexpr int32_t kMessageShowAt = 107;   // draw, to the bird's mesh: 3 floats
    static constexpr int32_t kGroupId = -3;

    enum EFlightState : int32_t
    {
        e_StateGround = 0,
        e_StateWalking = 2,
        e_StateTakingOff = 3,
        e_StateFlyingToArm = 4,
        e_StateFlyingToGround = 5,
        e_StateLanding = 6,
        e_StatePerched = 7,
    };
    enum EFlightSubState : int32_t
    {
        e_SubLevel = 0,
        e_SubClimbing = 1,
        e_SubDescending = 2,
    };
    enum EAnimation : int32_t
    {
        e_AnimIdle = 0,
        e_AnimTakeOff = 3,
        e_AnimClimb = 4,
        e_AnimFly = 5,
        e_AnimGlide = 6,
        e_AnimLand = 7,
        e_AnimDescend = 8,
    };
    // The owner's action states the bird reacts to.
    static constexpr int32_t kOwnerActionTakeOff = 18; // the bird leaves the arm and lands nearby
    static constexpr int32_t kOwnerActionBusy = 20;    // a flying bird lands nearby

    static constexpr const char* kArmBone = "SK_RightArm";
    static constexpr float kPerchRaise = 7.0f;
    static constexpr float kHeldItemRaise = 10.0f;
    static constexpr int32_t kHeldItemSlot = 7;
    static constexpr int32_t kMessageSlotItem = 155;  // draw, to the owner: {int32 slot, int32 out item}
    static constexpr float kNoArmHeight = 140.0f;     // the perch above the owner when his arm has no pose
    static constexpr float kFarPerchRise = 150.0f;
    static constexpr float kFarPerchStart = 130.0f;
    static constexpr float kFarPerchEnd = 200.0f;
    static constexpr float kTakeOffSpeed = 300.0f;    // owner speed, units per second
    static constexpr float kSettleTime = 1.0f;        // seconds after a reset before speed makes it fly
    static constexpr float kLeaveGround = 200.0f;
    static constexpr float kWalkToFlight = 500.0f;
    static constexpr float kWalkStop = 100.0f;
    static constexpr float kAcceleration = 1000.0f;
    static constexpr float kNearRange = 2500.0f;      // within it: wall test and path following
    static constexpr float kNearSpeed = 600.0f;
    static constexpr float kFarSpeedRange = 1000.0f;
    static constexpr float kSlowRange = 1000.0f;
    static constexpr float kMinSpeed = 200.0f;
    static constexpr float kClimbSpeed = 300.0f;
    static constexpr float kDescentFactor = 0.7f;
    static constexpr float kBaseAltitude = 80.0f;
    static constexpr float kLowAltitude = 20.0f;
    static constexpr float kGlideAfter = 6.0f;        // seconds of flight away from the owner
    static constexpr float kOwnerNear = 200.0f;
    static constexpr float kLandingRadius = 200.0f;
    static constexpr float kMaxInheritedSpeed = 1000.0f;
    static constexpr float kInheritedDamping = 200.0f;
    static constexpr float kCallMin = 20.0f;          // seconds between calls: 20 + 20 x random
    static constexpr float kPlacementTime = 0.7f;

    // The replicated flight block (28 bytes).
    struct SFlight
    {
        static constexpr int32_t kBytes = 28; // little-endian on the wire, in the order of the fields
        int32_t nState = e_StatePerched;
        int32_t nSubState = e_SubLevel;
        uint8_t bFaceAway = 0;
        uint8_t bGroundLanding = 0;
        uint8_t bLowFlight = 0;
        uint8_t nZero = 0;
        float fTimer = 0.0f;
        float fSpeed = 0.0f;
        float fZero = 0.0f;
        int32_t nOwner = -1;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nState);
            Get(in, nSubState);
            Get(in, bFaceAway);
            Get(in, bGroundLanding);
            Get(in, bLowFlight);
            Get(in, nZero);
            Get(in, fTimer);
            Get(in, fSpeed);
            Get(in, fZero);
            Get(in, nOwner);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nState);
            Put(out, nSubState);
            Put(out, bFaceAway);
            Put(out, bGroundLanding);
            Put(out, bLowFlight);
            Put(out, nZero);
            Put(out, fTimer);
            Put(out, fSpeed);
            Put(out, fZero);
            Put(out, nOwner);
        }
    };
    static_assert(sizeof(SFlight) == 28, "the pet bird's flight block");

    // "NbSoundsGround", "SoundGroundId", "NbSoundsFly", "SoundFlyId".
    explicit CNpcComponent_PetBird(SNpcParams params);

    const SFlight& GetFlight() const;
    // The height above its target the flight keeps now, and the last call's sound (-1 before any).
    float GetAltitude() const;
    int32_t GetLastCall() const;
    // Whether the presentation half places the bird on the arm now, and where.
    bool IsPlacing(float* pOut3) const;

    class CGameplayClass;
    class CDrawClass;

private:
    CGameplayClass* Gameplay() const;
    CDrawClass* Presentation() const;
};
