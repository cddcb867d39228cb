#pragma once
// The aim codes of the weapons that launch or lay what they fire: the longbow (drawn, held, released), the
// crossbow (shot on the trigger, then cycled), the javelin (raised, thrown on a ballistic arc toward the
// aim point), the grenade (primed while fire is held, thrown on release or by itself when its fuse time is
// used up) and the mine (laid at the player's feet). The bows show their projectile on the weapon or in
// the hand from a load state that every peer reads. Main thread, inside the player's update.
#include <cstdint>

#include "game/player/weapons/AimCodes.h"

class CAnimPlayer;
class CMorvaInstance;

// The projectile the aim code shows: 0 just gone, 1 a new one fitted (in the hand), 2 loaded (on the
// weapon).
enum EProjectileLoadState : int32_t
{
    e_Load_Gone = 0,
    e_Load_InHand = 1,
    e_Load_Loaded = 2,
};

// Shared by the bows, the javelin and the grenade: the three aim rows, the pose weight and the shot
// variants.
class CAimCode_Launcher : public CAimCode
{
public:
    static constexpr float kPoseRate = 5.0f;    // per second
    static constexpr float kGoneTime = 0.38f;   // seconds the projectile shows nowhere after a shot
    static constexpr float kFeedbackCooldown = 1.0f;
    static constexpr float kPitchRate = 4.1f;

    using CAimCode::CAimCode;
    float GetPoseWeight() const { return m_fPoseWeight; }

protected:
    // The trigger: fire held for AutoFire weapons, else fire pressed this frame.
    bool IsTriggered() const;
    // Rows 3, 4 and 5 play the three keys from k (once or looping) at the speed; queue keeps what plays.
    void PlayRows(int32_t nKey, int32_t nStep, float fSpeed, bool bLoop, bool bQueue);
    void StopRows();
    float GetRow3Length() const;
    bool Row3Plays(int32_t nKey) const;
    // The next of the three shot variants.
    int32_t NextVariant();
    // Keeps a bow's loaded count above 0: from 1 it is refilled to the magazine capacity.
    void UseOneLoaded();
    // The pitch of the aim point, eased.
    void UpdateSmoothedPitch();

    float m_fPoseWeight = 0.0f;
    float m_fSmoothedPitch = 0.0f;
    int32_t m_nVariant = 0;
};

// The bows: the shot asked for by the aim step, and the projectile shown on the weapon or in the hand
// from the load state the peers see, hidden for a second after a shot seen from afar.
class CAimCode_Bow : public CAimCode_Launcher
{
public:
    // The bow mesh's own animations (indices in its animation set): at rest, drawing or cycling, released.
    static constexpr int32_t kMeshAnimRest = 0;
    static constexpr int32_t kMeshAnimDraw = 1;
    static constexpr int32_t kMeshAnimRelease = 2;

    using CAimCode_Launcher::CAimCode_Launcher;
    // The projectile shown where the load state puts it: on the weapon's projectile bone when loaded, in
    // the hand while a new one is fitted; every peer runs it.
    void UpdateVisuals() override;
    void PlayFireFeedback() override { m_fCooldown = kFeedbackCooldown; }
    float GetCooldown() const { return m_fCooldown; }
    // The load state shown this frame (the owner's own, or the one received; 0 during the cooldown).
    int32_t GetShownLoadState() const { return m_nShownLoad; }
    // The projectile mesh placed this frame (null when none shows) and its placed matrix (model to world).
    const CMorvaInstance* GetShownProjectile() const { return m_pShownProjectile; }
    const float* GetProjectileMatrix() const { return m_afProjectileBones; }

protected:
    // The base update, then the requested shot: fired, one loaded used, the tracker reset. While bBusy the
    // tracker stays reset; otherwise it tracks and the beam shows while aiming.
    void UpdateShot(bool bBusy);
    // The bone of the weapon mesh that holds a loaded projectile; a longbow without it reports it.
    virtual const char* GetProjectileBoneName() const = 0;
    virtual bool ReportsMissingBone() const { return false; }
    // The bow mesh's animation player (the weapon in the hands), null without one or without the animation.
    CAnimPlayer* BowMeshAnims(int32_t nAnim) const;
    uint8_t m_bShotRequested = 0;
    float m_fCooldown = 0.0f;
    int32_t m_nProjectileBone = -1; // -1 not searched yet, -2 not found
    int32_t m_nShownLoad = e_Load_Gone;

private:
    void PlaceProjectile();
    const CMorvaInstance* m_pShownProjectile = nullptr;
    // The projectile mesh keeps pointing at these (model to world, and its skinning).
    float m_afProjectileBones[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    float m_afProjectileSkin[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

class CAimCode_Longbow : public CAimCode_Bow
{
public:
    enum EState : int32_t
    {
        e_Drawing = 0,
        e_Drawn = 1,
        e_Released = 2,
    };
    static constexpr float kHoldDrawSpeed = 5.0f; // the bow mesh's draw while the arrow is held

    using CAimCode_Bow::CAimCode_Bow;
    void Reset() override;
    void UpdateAim() override;
    void Update() override;
    int32_t GetLoadState() const override;
    int32_t GetState() const { return m_nState; }

protected:
    const char* GetProjectileBoneName() const override { return "SK_LongBowArrow"; }
    bool ReportsMissingBone() const override { return true; }

private:
    // The bow mesh plays its draw (the string pulled) at the speed, restarted when it plays something else
    // or falls behind a faster draw before 80 %; bKeepTime keeps its place.
    void DriveBowMesh(float fSpeed, bool bKeepTime);
    uint8_t m_bReleaseRequested = 0;
    int32_t m_nState = e_Drawing;
    float m_fTimer = 0.0f;
    float m_fSinceRelease = 0.0f;
    float m_fNockTimer = 0.0f;
};

class CAimCode_Crossbow : public CAimCode_Bow
{
public:
    using CAimCode_Bow::CAimCode_Bow;
    void Reset() override;
    void UpdateAim() override;
    void Update() override;
    int32_t GetLoadState() const override;
    // Seen from afar: the crossbow mesh cycles once and the bolt hides for a second.
    void PlayFireFeedback() override;

protected:
    const char* GetProjectileBoneName() const override { return "SK_ShortArrow"; }

private:
    // The crossbow mesh cycles (its draw animation from the start at the speed), then rests.
    void CycleCrossbowMesh(float fSpeed);
    float m_fLastShot = kNoTime;
    float m_fShotCycle = 0.0f;
    float m_fCockingTimer = 0.0f;
    float m_fLoadingTimer = 0.0f;
};

// The thrown weapons: their projectile is the weapon's first built-in one, their range reaches 150 beyond
// MaxAimDist, and no weapon switch while a throw keeps the aim.
class CAimCode_Thrown : public CAimCode_Launcher
{
public:
    static constexpr float kRangeBeyond = 150.0f;
    using CAimCode_Launcher::CAimCode_Launcher;
    int32_t GetProjectileItem() const override;
    float GetAimRange() const override;
    bool CanSwitchWeapon() const override { return !WantsToKeepAiming(); }
};

class CAimCode_Javelin : public CAimCode_Thrown
{
public:
    enum EState : int32_t
    {
        e_Raising = 0,
        e_Ready = 1,
        e_Throwing = 2,
    };
    static constexpr float kReleaseTime = 0.2f;
    static constexpr float kKeepAimingTime = 0.44f;

    using CAimCode_Thrown::CAimCode_Thrown;
    void Fire() override;
    void Reset() override;
    void UpdateAim() override;
    void Update() override;
    bool WantsToKeepAiming() const override;
    int32_t IsProjectileReleased() const override;
    int32_t GetState() const { return m_nState; }
    const SVec3& GetTargetPoint() const { return m_vTarget; }

private:
    float m_fLastThrow = kNoTime;
    float m_fThrowLength = 0.0f;
    uint8_t m_bThrowRequested = 0;
    int32_t m_nState = e_Ready;
    float m_fTimer = 0.0f;
    float m_fSinceThrow = 0.0f;
    SVec3 m_vTarget;
    uint8_t m_bLatch = 0;
};

class CAimCode_Grenade : public CAimCode_Thrown
{
public:
    static constexpr float kLaunchTime = 0.33f;
    static constexpr float kKeepAimingTime = 0.44f;
    static constexpr int32_t kPrimeSound = 937;
    static constexpr float kMuzzleToAim = 100.0f;

    using CAimCode_Thrown::CAimCode_Thrown;
    void Fire() override;
    void Reset() override;
    void UpdateAim() override;
    void Update() override;
    bool WantsToKeepAiming() const override;
    int32_t IsProjectileReleased() const override;
    bool IsPrimed() const { return m_bPrimed != 0; }
    float GetFuseTime() const { return m_fFuse; }
    int32_t GetState() const { return m_nState; }

private:
    float m_fFuse = 0.0f;
    float m_fLastThrow = kNoTime;
    float m_fThrowLength = 0.0f;
    int32_t m_nState = 0;
    float m_fTimer = 0.0f;
    float m_fSinceThrow = 0.0f;
    uint8_t m_bPrimed = 0;
    uint8_t m_bReleaseRequested = 0;
    uint8_t m_bLaunch = 0;
};

class CAimCode_Mine : public CAimCode_Launcher
{
public:
    static constexpr uint32_t kPoolFullText = 0x01025569;
    static constexpr int32_t kLaySound = 914;
    static constexpr float kFloorReach = 20.0f;
    static constexpr int32_t kMessageArm = 197;
    static constexpr float kRingPoseWeight = 0.5f; // the ground ring shows above this pose weight
    static constexpr uint32_t kRingColour = 0xFF300000u;

    using CAimCode_Launcher::CAimCode_Launcher;
    void Fire() override;
    void Reset() override;
    void UpdateAim() override;
    void Update() override;
    int32_t IsProjectileReleased() const override { return m_bLaid; }
    // The lay key of the lay animation.
    void RequestLay() { m_bLayRequested = 1; }
    bool WasLaid() const { return m_bLaid != 0; }

private:
    uint8_t m_bLayRequested = 0;
    uint8_t m_bLaid = 0;
};
