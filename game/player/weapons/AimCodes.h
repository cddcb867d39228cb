#pragma once
// Aim codes: one per weapon class, each turning the weapon in the player's hands into aiming poses, a
// reticle, shots and their feedback (recoil, rumble, noise, ammunition use). Exactly one is current,
// chosen from the WeaponType of the item in hand by the weapon switch. CAimCode is the common base with
// the projectile shot, the accurate-shot tracker and the recoil; CAimCode_Melee only stops the aim
// poses; CAimCode_FireArms runs guns, shotguns and the empty hands: the magazine, the shot, the dry click
// and the reload. Main thread, inside the player's update.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/player/character/PadGoals.h"

class CAnimPlayer;
class CPersonnage;
struct SObjectRecord;
struct SBulletShot;

// WeaponType values of the item records.
enum EWeaponType : int32_t
{
    e_WeaponType_Melee = 0,
    e_WeaponType_GunAir = 1,
    e_WeaponType_GunBullet = 2,
    e_WeaponType_SmgAir = 3,
    e_WeaponType_SmgBullet = 4,
    e_WeaponType_RifleAir = 5,
    e_WeaponType_RifleBullet = 6,
    e_WeaponType_Shotgun = 7,
    e_WeaponType_Crossbow = 8,
    e_WeaponType_Longbow = 9,
    e_WeaponType_Boomerang = 10,
    e_WeaponType_Chainsaw = 11,
    e_WeaponType_Flamethrower = 12,
    e_WeaponType_Grenade = 13,
    e_WeaponType_Bait = 14,
    e_WeaponType_Landmine = 15,
    e_WeaponType_Javelin = 16,
};

// Indexes of the player's aim-code table (4 and 5 stay empty).
enum EAimCodeIndex : int32_t
{
    e_AimCode_Melee = 0,
    e_AimCode_FireArms = 1,
    e_AimCode_Longbow = 2,
    e_AimCode_Crossbow = 3,
    e_AimCode_Grenade = 6,
    e_AimCode_Javelin = 7,
    e_AimCode_Mine = 8,
    e_AimCode_Count = 9,
};
// The aim code of a WeaponType (-1 or unknown: firearms).
int32_t AimCodeOfWeaponType(int32_t nWeaponType);

// The accurate-shot reticle: held on the same target for the weapon's display time, the next shot is
// accurate.
struct SAccurateShot
{
    static constexpr uint32_t kStartColour = 0xFF232323u;
    // The HUD sprites of the reticle: aiming, blocked, ready.
    static constexpr uint32_t kSpriteAiming = 0x000103FDu;
    static constexpr uint32_t kSpriteBlocked = 0x000103FEu;
    static constexpr uint32_t kSpriteReady = 0x0001000Du;
    CPersonnage* pOwner = nullptr;
    float fElapsed = 0.0f;
    uint8_t bReady = 0;
    uint8_t bBlocked = 0;
    float fProgress = 0.0f;
    const void* pTarget = nullptr;
    uint32_t nColour = kStartColour;
    uint32_t nEndColour = 0xFF800000u;
    SVec3 vTargetPoint;

    void Reset();
    // One frame of tracking: the hovered target held while aiming with a weapon in hand; the reticle is
    // drawn at the target point.
    void Update();
    // The reticle's colour at a progress: the start colour blended toward the end colour by progress cubed.
    static uint32_t BlendColour(uint32_t nFrom, uint32_t nTo, float fProgress);
    bool IsReady() const { return bReady != 0; }
};

class CAimCode
{
public:
    static constexpr float kDefaultAimRange = 500.0f;
    static constexpr float kNoTime = -100.0f;

    explicit CAimCode(CPersonnage* pOwner);
    // The muzzle flashes still reading the muzzle matrix end with it.
    virtual ~CAimCode();
    CAimCode(const CAimCode&) = delete;
    CAimCode& operator=(const CAimCode&) = delete;

    // The virtual interface, in slot order.
    // The projectile shot: the request to the bullet manager, the noise, the ammunition used, the recoil.
    virtual void Fire();
    // The database index of what is shot or thrown, -1 when none.
    virtual int32_t GetProjectileItem() const;
    virtual void Reset();
    virtual void OnAimStart() {}
    virtual void UpdateAim() {}
    // Refreshes the muzzle transform.
    virtual void Update();
    virtual void UpdateVisuals() {}
    virtual bool IsReloading() const { return false; }
    virtual bool CanSwitchWeapon() const { return true; }
    virtual bool WantsToKeepAiming() const { return false; }
    virtual void PlayFireFeedback() {}
    // The muzzle flash of a shot another peer fired with this player's copy (event 43, the weapon type
    // given): the muzzle matrix is taken from the weapon now and kept here while the flash lives.
    void ShowPeerShot(int32_t nWeaponType);
    virtual int32_t GetLoadState() const { return 0; }
    virtual int32_t IsProjectileReleased() const { return 0; }
    virtual float GetAimRange() const { return kDefaultAimRange; }

    // The effective time between shots of the weapon in hand; 1 s with nothing in hand.
    float GetFireInterval() const;
    // Recoil and rumble of a shot from the point along the direction, by the WeaponType in hand.
    void ApplyRecoil(const SVec3& vStart, const SVec3& vDirection);
    // A new shot of the projectile (its database index and record) by the owner: shooter, accuracy,
    // projectile, and the damage, explosive boost, stopping power and penetration the owner's stats give it.
    void BeginShot(SBulletShot* pShot, int32_t nProjectile, const SObjectRecord& projectile) const;
    // The aiming beam along the muzzle: up to 350 units toward the aim point, fading at its end.
    void DrawAimBeam();
    bool IsBeamDrawn() const { return m_bBeam != 0; }
    SAccurateShot& GetAccurateShot() { return m_Accurate; }
    float GetLastStanceChange() const { return m_fLastStanceChange; }
    // Forgets the stance's timing (its last change, update and run), as a hit taken does.
    void ClearStanceTimes() { m_fLastStanceChange = m_fLastStanceUpdate = m_fStanceRunStart = kNoTime; }
    // The rumble the last shot of any player left (first and second strength, duration).
    static const float* GetSharedRumble() { return s_afRumble; }
    static void ResetSharedRumble();

protected:
    // The owner's character animations, null without a character instance.
    CAnimPlayer* GetAnims() const;
    // The aiming stance on row 0: the aim pose standing, a turn on the spot, or the eight moving directions.
    void UpdateStance();
    // The aim-pose rows at the weight: row 3 straight ahead, rows 4 and 5 up and down by the aim pitch,
    // following row 3's position; stopped at weight 0.
    void UpdatePoseRows(float fWeight);
    // Rows 3, 4, 5 loop the aim pose (keys 8016-8018) unless they play it already.
    void PlayIdlePose();
    // Keys nKey, nKey + nStep, nKey + 2 nStep once on rows 3, 4, 5 from the start at the speed that plays
    // row 3's animation in fLengthTime, the aim pose queued after them; that speed (1 without a length).
    float PlayPoseOnce(int32_t nKey, int32_t nStep, float fLengthTime);

    CPersonnage* m_pOwner;
    SAccurateShot m_Accurate;
    float m_fLastStanceChange = kNoTime;
    float m_fLastStanceUpdate = kNoTime;
    float m_fStanceRunStart = kNoTime;
    int32_t m_bBeam = 0;
    float m_afMuzzle[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    static inline float s_afRumble[3] = {0.2f, 0.1f, 0.075f}; // main thread
};

class CAimCode_Melee : public CAimCode
{
public:
    using CAimCode::CAimCode;
    // Stops the aim-pose rows.
    void Reset() override;
};

class CAimCode_FireArms : public CAimCode
{
public:
    enum EState : int32_t
    {
        e_Ready = 0,
        e_Shooting = 1,
        e_Reloading = 2,
    };
    static constexpr int32_t kDrySound = 519;
    static constexpr uint16_t kEventFire = 43;

    using CAimCode::CAimCode;
    void Reset() override;
    void UpdateAim() override;
    void Update() override;
    bool IsReloading() const override { return m_nState == e_Reloading; }
    void PlayFireFeedback() override;

    // A shot for the last stand: requested at once, without the fire-rate test (the caller paces it).
    void RequestShot();
    // The unmasked count of the item in the ammunition slot of the slot in hand; 0 without one.
    int32_t GetAmmunitionHeld() const;
    int32_t GetState() const { return m_nState; }
    float GetPoseWeight() const { return m_fPoseWeight; }

private:
    bool NeedsAmmunition() const;
    int32_t GetLoaded() const;
    void StartShot();
    void StartReload();
    void PlayDryClick();

    float m_fPoseWeight = 0.0f;
    float m_fLastShot = kNoTime;
    float m_fShotDuration = 0.0f;
    uint8_t m_bShotRequested = 0;
    float m_fReloadElapsed = 0.0f;
    float m_fReloadDuration = 0.0f;
    int32_t m_nState = e_Ready;
};
