#pragma once
// The networked-bullet manager, one per game session (CBulletNetworkManager::InstallInSession makes it a
// service of the session): the bullets and projectiles of players and NPCs. Shots fired during a frame are
// queued (at most 50) and sent together as the manager's network event 133 once per frame, after the
// frame's hits; every peer, the sender included, takes each shot into its table of 128 live bullets and flies
// it the same way. Bullets stop on the world and in characters (penetration, message 29), arrows and bolts
// stay in the last character they pass through (event 80), explosive ammunition explodes (TriggerBlast).
// Only the peer that simulates the shooter turns hits into damage and explosions. Main thread only.
#include <cstdint>

#include "game/entities/network/NetworkInstance.h"
#include "game/fx/trails/FxBulletTracers.h"
#include "game/fx/fire/FxFlames.h"

class CGameEntity;

// One shot request as the weapons fill it (after Init).
struct SBulletShot
{
    float afSimStart[3];       // origin of the logical path
    float afSimVelocity[3];    // logical velocity, units per second
    float afVisualStart[3];    // the muzzle
    float afVisualVelocity[3];
    float afExtra[3];          // the up vector of the projectile model
    uint8_t bAccurate;         // critical shot
    uint8_t nSecondByte;       // carried on the wire, not read
    int32_t nShooterId;        // network id of the shooting entity
    float fFixed;              // lifetime, seconds (the weapons use 2.0)
    int32_t nWeaponItem;       // item record indexes, -1 none
    int32_t nProjectileItem;
    float fDamageFactor;       // damage multiplier
    float fExplosiveBoost;     // explosive damage multiplier
    float fStoppingPower;
    float fPenetration;
    float afFactors[2];        // the first travels on the wire and is not read
    float fFuseTimeUsed;       // thrown grenades and baits: seconds already run on the fuse

    // Zero vectors, up (0, 1, 0), no shooter and no items (-1), lifetime 0, every multiplier 1.0.
    void Init();
};

// One live bullet.
struct SBulletNetwork
{
    static constexpr int32_t kRingSize = 6;
    SBulletShot shot;
    float afPosition[3];
    float afVisualPosition[3];
    float afVisualDirection[3];
    float fAge;                // seconds
    int32_t nHitId;
    uint8_t bHitWorld;
    float fStopDistance;       // -1 while flying
    int32_t anHitRing[kRingSize]; // registry indexes of the characters already hit, oldest overwritten
    int32_t nRingNext;
    float fPenetrationLeft;
    uint8_t bStuck;
    float afStuckPoint[3];
    float fGravity;            // units per second squared
    // Its ammunition's kind, read once as it starts: the ammunition type (bullet without a record),
    // whether it explodes, and whether it is an arrow or a bolt with a model (it may stay in a character).
    int32_t nAmmoType;
    uint8_t bExplosive;
    uint8_t bStayingArrow;
    uint8_t bShowsModel;       // not a bullet, with a model of its own: no tracer
    // Its effects: the tracer of an ordinary bullet, the arc of an electric projectile (ammunition kind 4),
    // and a flame pair that nothing updates (it draws nothing).
    SBulletTracer tracer;
    SElectricArc arc;
    CFxEmitterPair flames;
};

class CBulletNetworkManager : public CNetworkInstance
{
public:
    static constexpr int32_t kMaxShotsPerFrame = 50;
    static constexpr int32_t kMaxBullets = 128;
    static constexpr int32_t kMaxCandidates = 256;
    static constexpr uint16_t kEventFallingProjectile = 80;
    static constexpr uint16_t kEventShot = 133;
    static constexpr uint16_t kEventStuckProjectile = 134;
    static constexpr uint16_t kEventThrownPiece = 135;
    static constexpr int32_t kMessagePenetrationResistance = 29; // gameplay: float, preset 1.0
    static constexpr uint16_t kHitEvent = 1;
    static constexpr uint8_t kHitKindBullet = 8;
    static constexpr uint8_t kHitKindAlien = 44;
    static constexpr float kCatchUpStep = 1.0f / 60.0f;          // seconds
    static constexpr int32_t kMessageThrowFrame = 8;     // gameplay: 4 rows of 3 floats (right, up, dir, origin)
    static constexpr int32_t kMessageThrowVelocity = 9;  // gameplay: 3 floats
    static constexpr int32_t kMessageThrowLaunch = 102;  // gameplay: SThrowLaunch
    static constexpr int32_t kElectricAmmoType = 4;
    static constexpr float kElectricEndBlastStrength = 0.4f; // seconds of the small blast where the beam ends
    // The shooting player's character statistics carried by its hits (experience bonuses).
    static constexpr int32_t kStatHelpingTeammateBonus = 25; // "BonusXPHelpingTeammate"
    static constexpr int32_t kStatLastChanceBonus = 18;      // "BonusXPLastChance"
    // The character kind (type word's low five bits) of players: still a target while down.
    static constexpr uint32_t kPlayerCharacterKind = 1;

    // Message 102's record: what a thrown grenade or bait is launched with.
    struct SThrowLaunch
    {
        int32_t nAmmoId;     // the ammunition item's id
        int32_t nWeaponId;   // the weapon item's id, 0 without one
        float afVelocity[3];
        int32_t nShooterId;
        float fFuseElapsed;  // seconds
        float fExplosiveMultiplier;
    };
    static_assert(sizeof(SThrowLaunch) == 32, "message 102's record");

    // Message 61's record: a component that finds the segment hitting its character sets hit, point and kind.
    struct SSegmentHitQuery
    {
        float afStart[3];
        float afEnd[3];
        int32_t nAmmoItem;
        uint8_t bHit;
        float afPoint[3];
        int32_t nKind;
    };
    static_assert(sizeof(SSegmentHitQuery) == 48, "message 61's record");

    CBulletNetworkManager();
    ~CBulletNetworkManager() override;
    // The session's manager; null outside a session.
    static CBulletNetworkManager* Get();
    static void InstallInSession();
    static void UninstallFromSession();

    // Queues the shot for this frame's send; false (a message box) when 50 are queued already.
    static bool QueueShot(const SBulletShot& shot);
    // Event 80 to every peer: a projectile of that ammunition item (index) falling from the point with that
    // velocity; false without a bullet manager.
    static bool SendFallingProjectile(int16_t nAmmoItem, const float* pVelocity3, const float* pPosition3);
    // Sends every shot queued during the frame (event 133 of the session's manager, to every peer and this
    // one) and empties the queue.
    static void SendQueuedShots();
    // The shots queued since the last send.
    static int32_t GetQueuedCount();
    static const SBulletShot* GetQueuedShot(int32_t n);
    // What reads a shooting player's character statistic (the player layer installs it at start-up);
    // without it the hits carry the bonuses' default 1.0. Main thread.
    using ShooterStatSource = float (*)(CGameEntity* pShooter, int32_t nStat);
    static void SetShooterStatSource(ShooterStatSource pfnSource);
    // Main thread: SendQueuedShots calls so far.
    static int GetSendCount();
    static void ResetSendCount();

    // Advances every live bullet by the frame time (seconds).
    void Update(float fSeconds);
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    int32_t GetActiveCount() const { return m_nActive; }
    const SBulletNetwork* GetBullet(int32_t n) const { return n >= 0 && n < m_nActive ? &m_aBullets[n] : nullptr; }
    // Takes a shot into the table (event 133's work); false when it is dropped (a thrown grenade or bait is
    // no bullet: its entity is taken from the pools where the thrower is simulated).
    bool SpawnBullet(const SBulletShot& shot);
    // Where the last stuck projectile (event 134) received bounces off, null before any.
    const float* GetLastStuckPosition() const { return m_bStuckReceived ? m_afLastStuck : nullptr; }

private:
    void Start(SBulletNetwork& bullet);
    // True when the bullet ends in this tick.
    bool Tick(SBulletNetwork& bullet, float dt);
    void StepLogical(SBulletNetwork& bullet, float dt);
    bool TestCharacters(SBulletNetwork& bullet, const float* pStart, float* pEnd);
    bool IsCharacterAhead(const SBulletNetwork& bullet, const float* pPoint, const float* pDirection) const;
    void Finish(SBulletNetwork& bullet);
    void Explode(const SBulletNetwork& bullet, const float* pAt) const;
    // A world hit on an instance that shows a game entity (a door, a barrel, a building) damages that entity.
    void HitShownEntity(const SBulletNetwork& bullet, int32_t nInstance) const;
    void Throw(const SBulletShot& shot, int32_t nEntityType) const;
    // The bullet's effects this step: the arc of an electric projectile, the tracer of any other.
    void UpdateEffects(SBulletNetwork& bullet) const;
    void DrawTracer(const SBulletNetwork& bullet) const;

    SBulletNetwork m_aBullets[kMaxBullets];
    int32_t m_nActive = 0;
    float m_afLastStuck[3] = {0.0f, 0.0f, 0.0f};
    uint8_t m_bStuckReceived = 0;
};

// A 3 x 4 frame (rows: direction, up, side; then the origin tip - length x direction).
void BuildProjectileFrame(float* pOut12, const float* pTip, const float* pDirection, float fLength, const float* pUp);
// Moves the end back along the segment to the point's horizontal projection when that lies inside it.
void ProjectOntoSegmentXZ(const float* pPoint, const float* pStart, float* pEnd);
