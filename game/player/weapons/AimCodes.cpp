/*
 * Turns the weapon in a player's hands into aiming poses, a reticle, shots and recoil. The base
 * class holds the shared work: the stance on animation row 0, the aim poses on rows 3 to 5, the
 * accuracy tracker and the projectile shot with its noise and ammunition use. The firearms class
 * adds a state machine of ready, shooting and reloading. Its UpdateAim reads the pad and only
 * raises a shot request; its Update then refreshes the muzzle matrix, fires the request, lowers
 * the magazine and restarts the tracker. World queries answer through one global result, which has
 * to be read right after each query.
 */
#include "game/player/weapons/AimCodes.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/fx/blasts/FxMuzzleFlash.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"
#include "game/player/network/PersoVisibleInterface.h"

#include <cmath>

namespace
{
constexpr float kFixedShotValue = 2.0f;
constexpr float kStrongDamageBonus = 15.0f;
// Compared with the horizontal distance from the player to the aim point, height left out.
constexpr float kSimStartRange = 200.0f;
constexpr uint16_t kEventNoise = 273;
constexpr int32_t kStatExplosiveBoost = 34;
constexpr uint32_t kNpcCategory = 3;
// Weight per second: the pose needs 0.2 s from 0 to 1, and firing waits for the full 1.
constexpr float kPoseRate = 5.0f;
// Indexed by the player's local slot. The top byte equals that of the start colour, so a blend
// leaves it unchanged.
constexpr uint32_t kEndColours[4] = {0xFF800000u, 0xFF008000u, 0xFF0050BFu, 0xFF808000u};
constexpr float kSoundMinDistance = 600.0f;
constexpr float kSoundAttenuation = 1.5f;
constexpr float kBeamRange = 350.0f;
constexpr float kBeamWidth = 15.0f;
constexpr float kKickProbe = 200.0f;
constexpr float kKickScale = 0.0005f;
constexpr float kStanceHold = 0.2f;
// A turn on the spot also needs the aiming run to have lasted this long.
constexpr float kStanceSettle = 0.5f;
constexpr float kStanceTurnSpeed = 1.0f; // radians per second
// The movement speed at which the stance animation plays at the plain ground factor.
constexpr float kStanceSpeedUnit = 150.0f;
// Keys of the weapon animation set.
constexpr int32_t kKeyAimPose = 8016;
// The direction number found in UpdateStance is added to this key, so the order of the eight
// animations is fixed: 8021 is L and 8025 is R.
constexpr int32_t kKeyAimMove = 8019; // F, FL, L, BL, B, BR, R, FR
constexpr int32_t kKeyTurnRight = 8027;
constexpr int32_t kKeyTurnLeft = 8028;
constexpr int32_t kKeyShot = 8029;
constexpr int32_t kKeyReload = 8038;
constexpr int32_t kPoseRow = 3;

const SObjectRecord* RecordOf(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}

// Moves f toward the target by at most fStep and stops exactly on it: 0.9 toward 1 with a step of
// 0.25 gives 1, not 1.15. The exact end value matters because firing tests the pose weight against
// 1.
float Approach(float f, float fTarget, float fStep)
{
    return f < fTarget ? std::fmin(f + fStep, fTarget) : std::fmax(f - fStep, fTarget);
}

} // namespace

int32_t AimCodeOfWeaponType(int32_t nWeaponType)
{
    switch (nWeaponType)
    {
    case e_WeaponType_Melee: return e_AimCode_Melee;
    case e_WeaponType_Longbow: return e_AimCode_Longbow;
    case e_WeaponType_Crossbow: return e_AimCode_Crossbow;
    case e_WeaponType_Grenade:
    case e_WeaponType_Bait: return e_AimCode_Grenade;
    case e_WeaponType_Javelin: return e_AimCode_Javelin;
    case e_WeaponType_Landmine: return e_AimCode_Mine;
    default: return e_AimCode_FireArms;
    }
}

// ---- the accurate-shot tracker ----

void SAccurateShot::Reset()
{
    fElapsed = 0.0f;
    bReady = 0;
    fProgress = 0.0f;
    pTarget = nullptr;
    nColour = kStartColour;
    const int32_t nSlot = pOwner ? pOwner->GetLocalIndex() : 0;
    // A slot outside 0 to 3 takes the first colour, which keeps the index inside the table.
    nEndColour = kEndColours[nSlot >= 0 && nSlot < 4 ? nSlot : 0];
    bBlocked = 0;
}

// Time adds up only while the same target stays hovered, the owner aims and an item is in hand.
// The weapon's display time turns that into a progress from 0 to 1, which drives colour, size and
// sprite of the reticle.
void SAccurateShot::Update()
{
    const void* pHovered = pOwner ? pOwner->GetHoveredTarget() : nullptr;
    // The first hovered target is accepted at once because pTarget is still null. A switch from
    // one target to another fails here for one frame, which clears the time; the new target is
    // stored below and counts from the next frame.
    const bool bTracking = pHovered && (!pTarget || pTarget == pHovered) && pOwner->IsAiming() &&
                           pOwner->GetEquipment().GetInHandsRecord();
    if (!bTracking)
    {
        Reset();
        pTarget = pHovered;
        return;
    }
    pTarget = pHovered;
    vTargetPoint = pOwner->GetAimPoint();
    SVec3 vOrigin, vDirection;
    pOwner->GetAimRay(&vOrigin, &vDirection);
    // The test segment begins 70 units behind the ray's origin, so a polygon the weapon already
    // reaches through still counts as blocking.
    const SVec3 vFrom = vOrigin - vDirection * 70.0f;
    bBlocked = 0;
    if (g_pKelvarWorld)
    {
        g_pKelvarWorld->QuerySegment(vFrom, vTargetPoint);
        const int32_t n = WorldQueryResult.m_nHitState;
        // Only a polygon hit blocks; a hit on an instance does not, as the target itself may be
        // one.
        bBlocked = n == e_WorldHit_Polygon ? 1 : 0;
    }
    fElapsed += GetGameFrameTime();
    // A blocked view restarts the time but keeps the target, so tracking resumes without the extra
    // frame a new target costs.
    if (bBlocked)
        fElapsed = 0.0f;
    const SWeaponValues* pWeapon = pOwner->GetEquipment().GetInHandsProperties();
    // The owner's stats take precedence over the plain weapon values; with neither, the display
    // time is 1 s.
    const float fDisplay = pOwner->GetStats() ? pOwner->GetStats()->GetItemValue37() : (pWeapon ? pWeapon->fAccurateDisplayTime : 1.0f);
    // A display time of zero or less counts as complete at once and also keeps the division from
    // running on zero.
    fProgress = fDisplay > 0.0f ? std::fmin(fElapsed / fDisplay, 1.0f) : 1.0f;
    bReady = fDisplay <= fElapsed ? 1 : 0;
    nColour = BlendColour(kStartColour, nEndColour, fProgress * fProgress * fProgress);
    // The unblocked reticle shrinks from 1.05 toward 0.3 as progress rises, then jumps to 1.95
    // when it is complete. A blocked one stays at 0.75.
    const float fSize = 1.5f * (bBlocked ? 0.5f : (fProgress >= 1.0f ? 1.3f : 0.7f - 0.5f * fProgress));
    const uint32_t nSprite = bBlocked ? kSpriteBlocked : (bReady ? kSpriteReady : kSpriteAiming);
    GetPersoShell().DrawReticle(&vTargetPoint.x, nSprite, nColour, fSize);
}

uint32_t SAccurateShot::BlendColour(uint32_t nFrom, uint32_t nTo, float f)
{
    f = std::fmax(0.0f, std::fmin(1.0f, f));
    uint32_t nOut = 0;
    for (int32_t nShift = 0; nShift < 32; nShift += 8)
    {
        const float a = float((nFrom >> nShift) & 0xFFu);
        const float b = float((nTo >> nShift) & 0xFFu);
        nOut |= uint32_t(std::lround(a + (b - a) * f)) << nShift;
    }
    return nOut;
}

// ---- the base ----

CAimCode::CAimCode(CPersonnage* pOwner) : m_pOwner(pOwner)
{
    // The owner has to be set before the tracker's Reset, which picks the end colour from the
    // owner's local slot.
    m_Accurate.pOwner = pOwner;
    m_Accurate.Reset();
}

CAimCode::~CAimCode()
{
    ForgetMuzzleMatrix(m_afMuzzle);
}

void CAimCode::Reset()
{
    // A time of -100 lies more than 0.2 s before any clock value from zero up, so the next
    // UpdateStance starts a new run and may change the stance at once.
    m_fLastStanceChange = m_fLastStanceUpdate = m_fStanceRunStart = kNoTime;
    m_bBeam = 0;
}

void CAimCode::Update()
{
    m_pOwner->GetWeaponTracker().GetFireMatrix(m_afMuzzle);
}

void CAimCode::ShowPeerShot(int32_t nWeaponType)
{
    // The flash is handed the member array and not a local copy, since it goes on reading the
    // matrix after this call.
    m_pOwner->GetWeaponTracker().GetFireMatrix(m_afMuzzle);
    GetPersoShell().MuzzleFlash(nWeaponType, m_afMuzzle);
}

CAnimPlayer* CAimCode::GetAnims() const
{
    CMorvaPerso* pCharacter = m_pOwner->GetCharacterInstance();
    return pCharacter ? pCharacter->GetAnimPlayer() : nullptr;
}

void CAimCode::PlayIdlePose()
{
    CAnimPlayer* pAnims = GetAnims();
    if (!pAnims)
        return;
    const int32_t nMask = m_pOwner->GetUpperBodyMask();
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t nAnim = m_pOwner->ResolveAnimKey(uint32_t(kKeyAimPose + i));
        // Starting a loop that already runs would throw it back to its beginning every frame.
        if (pAnims->GetCurrentAnim(kPoseRow + i) != nAnim)
            pAnims->PlayLoop(nAnim, 1.0f, kPoseRow + i, nMask, 1.0f);
    }
}

float CAimCode::PlayPoseOnce(int32_t nKey, int32_t nStep, float fLengthTime)
{
    CAnimPlayer* pAnims = GetAnims();
    if (!pAnims)
        return 1.0f;
    const int32_t nMask = m_pOwner->GetUpperBodyMask();
    const float fLength = pAnims->GetAnimLength(m_pOwner->ResolveAnimKey(uint32_t(nKey)));
    // An animation of 0.5 s to be played in 0.25 s gets speed 2. Without a usable length or time
    // the speed stays 1, so callers can divide by the result.
    const float fSpeed = fLength > 0.0f && fLengthTime > 0.0f ? fLength / fLengthTime : 1.0f;
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t r = kPoseRow + i;
        // A shot passes step 3, so variant 0 plays keys 8029, 8032 and 8035 on the three rows. The
        // reload passes step 0 and plays one key on all of them.
        pAnims->Play(m_pOwner->ResolveAnimKey(uint32_t(nKey + nStep * i)), fSpeed, r, nMask, 1.0f);
        pAnims->QueueAnimLoop(m_pOwner->ResolveAnimKey(uint32_t(kKeyAimPose + i)), 1.0f, r, nMask, 1.0f);
        pAnims->SetTime(0.0f, r);
    }
    return fSpeed;
}

void CAimCode::UpdatePoseRows(float w)
{
    CAnimPlayer* pAnims = GetAnims();
    if (!pAnims)
        return;
    // Weight 0 stops the rows rather than leaving them running unseen, so the pose has to be
    // started again before it shows.
    if (w <= 0.0f)
    {
        for (int32_t r = kPoseRow; r < kPoseRow + 3; ++r)
            pAnims->StopRow(r);
        return;
    }
    const float fPitch = m_pOwner->GetAimPitch();
    pAnims->SetRowWeight(w, kPoseRow, true);
    // The pitch adds the up or the down pose on top of the straight one. At weight 1 and pitch 0.4
    // the rows get 1, 0.4 and 0; at pitch -0.4 they get 1, 0 and 0.4.
    pAnims->SetRowWeight(w * std::fmax(fPitch, 0.0f), kPoseRow + 1, true);
    pAnims->SetRowWeight(w * std::fabs(std::fmin(fPitch, 0.0f)), kPoseRow + 2, true);
    // Both pitch rows take over row 3's position, otherwise the blended poses would drift apart in
    // time.
    const float fProgress = pAnims->GetProgress(kPoseRow);
    pAnims->SetProgress(fProgress, kPoseRow + 1);
    pAnims->SetProgress(fProgress, kPoseRow + 2);
}

// Picks the looped animation of row 0 from the owner's speed, turn rate and movement direction,
// then fits its playing speed. It has to run each frame while aiming, since a gap between calls is
// what marks a new aiming run.
void CAimCode::UpdateStance()
{
    // 1: a run of aiming starts after a pause of more than 0.2 s; the stance holds 0.2 s after a change.
    const float fNow = GetEngineClockTime();
    if (fNow - m_fLastStanceUpdate > kStanceHold)
        m_fStanceRunStart = fNow;
    // Written before the early returns below, so a held stance is not mistaken for a pause in
    // aiming.
    m_fLastStanceUpdate = fNow;
    if (fNow - m_fLastStanceChange <= kStanceHold)
        return;
    CAnimPlayer* pAnims = GetAnims();
    if (!pAnims)
        return;
    CPersonnage& player = *m_pOwner;
    const int32_t nBefore = pAnims->GetCurrentAnim(0);
    // Read before any new loop starts, because starting one replaces the progress handed on at the
    // end.
    const float fProgressBefore = pAnims->GetProgress(0);
    const float fSpeed = player.GetSpeed();
    const int32_t nPose = player.ResolveAnimKey(kKeyAimPose);
    if (fSpeed <= 0.0f)
    {
        // 2: standing: the pose, a turn on the spot while turning fast, a turn let finish.
        const SFloatRing& turns = player.GetMover().GetTurnRing();
        const int32_t nRight = player.ResolveAnimKey(kKeyTurnRight);
        const int32_t nLeft = player.ResolveAnimKey(kKeyTurnLeft);
        if (std::fabs(turns.AverageLast(5)) <= kStanceTurnSpeed || fNow - m_fStanceRunStart < kStanceSettle)
        {
            if (nBefore == nRight || nBefore == nLeft)
            {
                // Without the loop flag the running turn plays to its end and the queued aim pose
                // follows, so the feet do not snap back.
                pAnims->ClearLoop(0);
                if (pAnims->GetSpeed(0) < 1.0f)
                    pAnims->SetSpeed(1.0f, 0);
                if (pAnims->GetNextAnim(0) != nPose)
                    pAnims->QueueAnimLoop(nPose, 1.0f, 0, 0, 1.0f);
            }
            else if (nBefore != nPose)
                pAnims->PlayLoop(nPose, 1.0f, 0, 0, 1.0f);
        }
        else if (const int32_t nTurn = turns.Average() > 0.0f ? nRight : nLeft; nBefore != nTurn)
            pAnims->PlayLoop(nTurn, 1.0f, 0, 0, 1.0f);
    }
    else
    {
        // 3: moving: one of eight directions by the angle between the movement and the facing.
        const CPersoMover& mover = player.GetMover();
        const SVec3& m = mover.GetVelocityDirection();
        const SVec3& f = mover.GetFacing();
        // The remainder folds the difference into the half turn on either side of zero. Headings
        // of 3.0 and -3.0 differ by 6.0, which folds to about -0.28, so this counts as forward and
        // not as a large angle.
        const float fAngle = std::fabs(std::remainder(std::atan2(m.x, m.z) - std::atan2(f.x, f.z), 2.0f * kPi));
        // The absolute angle has lost the side, which the sign of this cross product gives back:
        // facing +z and moving toward -x yields -1, the L side.
        const bool bNegative = f.z * m.x - f.x * m.z < 0.0f;
        int32_t nDirection = 0; // F, FL, L, BL, B, BR, R, FR
        // The borders cut the circle into eight sectors of about 45 degrees, each centred on its
        // direction. An angle of 1.5 on the negative side gives direction 2 and so key 8021.
        if (fAngle < 0.3925f)
            nDirection = 0;
        else if (fAngle > 2.7475f)
            nDirection = 4;
        else if (fAngle < 1.1775f)
            nDirection = bNegative ? 1 : 7;
        else if (fAngle < 1.9625f)
            nDirection = bNegative ? 2 : 6;
        else
            nDirection = bNegative ? 3 : 5;
        const int32_t nMove = player.ResolveAnimKey(uint32_t(kKeyAimMove + nDirection));
        if (nBefore != nMove)
            pAnims->PlayLoop(nMove, 1.0f, 0, 0, 1.0f);
    }
    // 4: a new stance animation is remembered.
    if (pAnims->GetCurrentAnim(0) != nBefore)
    {
        m_fLastStanceChange = fNow;
        // The new animation enters at the old one's progress, so a change of direction keeps the
        // step going instead of restarting it.
        pAnims->SetProgress(fProgressBefore, 0);
    }
    // Standing uses the unit speed, which leaves the ground factor alone; at speed 300 the
    // animation runs twice as fast. A plain zero would freeze the pose.
    const float fMoving = fSpeed > 0.0f ? fSpeed : kStanceSpeedUnit;
    pAnims->SetSpeed(player.GetGroundAnimSpeedFactor() * fMoving / kStanceSpeedUnit, 0);
}

// The beam starts at the matrix's position, elements 9 to 11, and is as long as the aim point is
// far, up to 350 units. At 175 units the end colour has half the start's brightness; from 350 on
// it is black with the top byte kept.
void CAimCode::DrawAimBeam()
{
    m_bBeam = 1;
    const SVec3 vMuzzle(m_afMuzzle[9], m_afMuzzle[10], m_afMuzzle[11]);
    const SVec3 d = m_pOwner->GetAimPoint() - vMuzzle;
    const float f = std::fmin(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / kBeamRange, 1.0f);
    const uint32_t nColour = m_Accurate.nColour;
    uint32_t nEnd = nColour & 0xFF000000u;
    for (int32_t nShift = 0; nShift < 24; nShift += 8)
        nEnd |= uint32_t(std::lround(float((nColour >> nShift) & 0xFFu) * (1.0f - f))) << nShift;
    GetPersoShell().DrawAimBeam(&vMuzzle.x, m_afMuzzle, f * kBeamRange, kBeamWidth, nColour, nEnd);
}

// A weapon that needs no ammunition shoots the first entry of its compatible list. Otherwise, and
// also with no weapon values at all, the stack in the selected ammunition slot decides.
int32_t CAimCode::GetProjectileItem() const
{
    const CPersoEquipment& equipment = m_pOwner->GetEquipment();
    const SWeaponValues* pWeapon = equipment.GetInHandsProperties();
    if (pWeapon && !pWeapon->bNeedAmmo)
    {
        const SObjectRecord* pRecord = equipment.GetInHandsRecord();
        return pRecord && !pRecord->weapon.compatibleAmmunition.empty() ? pRecord->weapon.compatibleAmmunition.front().nIndex
                                                                       : -1;
    }
    const int32_t nAmmoSlot = equipment.GetSelectedAmmoSlot();
    const SInventory* pInventory = equipment.GetInventory();
    const SItemStack* pStack = nAmmoSlot >= 0 && pInventory ? pInventory->GetItem(equipment.GetSlotItem(nAmmoSlot)) : nullptr;
    return pStack ? pStack->nDefinition : -1;
}

float CAimCode::GetFireInterval() const
{
    if (!m_pOwner->GetEquipment().GetInHandsRecord())
        return 1.0f;
    return m_pOwner->GetStats() ? m_pOwner->GetStats()->GetItemValue9() : 1.0f;
}

// Init comes first because the fields are filled on top of it. Without stats the damage factor is
// 1 and the explosive boost 0.
void CAimCode::BeginShot(SBulletShot* pShot, int32_t nProjectile, const SObjectRecord& projectile) const
{
    const CPersoStats* pStats = m_pOwner->GetStats();
    SBulletShot& shot = *pShot;
    shot.Init();
    shot.nShooterId = m_pOwner->GetNetworkId();
    shot.bAccurate = m_Accurate.bReady;
    shot.nProjectileItem = nProjectile;
    shot.fDamageFactor = pStats ? pStats->GetItemValue3() : 1.0f;
    if (shot.bAccurate && pStats)
        shot.fDamageFactor *= pStats->GetItemValue41();
    // Added after the multiplications, so accuracy does not scale it: 1.2 times 1.5 gives 1.8, and
    // with the bonus 16.8.
    if (CPersonnage::IsStrongDamageMode())
        shot.fDamageFactor += kStrongDamageBonus;
    shot.fExplosiveBoost = pStats ? pStats->GetStat(kStatExplosiveBoost) : 0.0f;
    shot.fStoppingPower = projectile.ammunition.fStoppingPower;
    shot.fPenetration = projectile.ammunition.fPenetrationPower;
}

// Queues the shot, alerts the NPCs in earshot, uses one unit of ammunition and then applies the
// recoil. Without a projectile item or its record it returns before all of this.
void CAimCode::Fire()
{
    const int32_t nProjectile = GetProjectileItem();
    const SObjectRecord* pProjectile = RecordOf(nProjectile);
    if (nProjectile < 0 || !pProjectile)
        return;
    CPersonnage& player = *m_pOwner;
    const CPersoStats* pStats = player.GetStats();
    const CPersoEquipment& equipment = player.GetEquipment();
    SBulletShot shot;
    BeginShot(&shot, nProjectile, *pProjectile);
    SVec3 vMuzzle, vDirection;
    player.GetAimRay(&vMuzzle, &vDirection);
    const SVec3 vVelocity = vDirection * pProjectile->ammunition.fProjectileSpeed;
    // The simulation starts back near the player, unless the world lies between there and the muzzle.
    const SVec3& vPlayer = player.GetLogicalPosition();
    // The horizontal distance from player to muzzle, which the next lines turn into a length along
    // the ray. With a direction y of 0.6 the cosine is 0.8, so 40 units on the ground mean
    // stepping back 50 along the ray.
    const float h = std::sqrt((vMuzzle.x - vPlayer.x) * (vMuzzle.x - vPlayer.x) + (vMuzzle.z - vPlayer.z) * (vMuzzle.z - vPlayer.z));
    const float fCos = std::cos(std::asin(std::fmax(-1.0f, std::fmin(1.0f, vDirection.y))));
    // For a nearly vertical ray the cosine goes to zero and the step back would grow without
    // bound, so the muzzle itself is used.
    SVec3 vStart = fCos > 1e-4f ? vMuzzle - vDirection * (h / fCos) : vMuzzle;
    const SVec3 vAim = player.GetAimPoint();
    const float fAimDistance = std::sqrt((vAim.x - vPlayer.x) * (vAim.x - vPlayer.x) + (vAim.z - vPlayer.z) * (vAim.z - vPlayer.z));
    // A hovered target nearer than 200 units keeps the start near the player, without a query. In
    // the other cases a clear segment moves the start to the muzzle, while a hit keeps it back, so
    // the simulated path still meets what lies in between.
    if ((!player.GetHoveredTarget() || fAimDistance >= kSimStartRange) && g_pKelvarWorld)
    {
        g_pKelvarWorld->QuerySegment(vStart, vMuzzle);
        const int32_t n = WorldQueryResult.m_nHitState;
        if (n != e_WorldHit_Polygon && n != e_WorldHit_Instance)
            vStart = vMuzzle;
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        shot.afSimStart[i] = (&vStart.x)[i];
        shot.afSimVelocity[i] = shot.afVisualVelocity[i] = (&vVelocity.x)[i];
        // The visible projectile leaves the muzzle even when the simulated one starts further
        // back; both share one velocity.
        shot.afVisualStart[i] = (&vMuzzle.x)[i];
    }
    shot.fFixed = kFixedShotValue;
    const SItemStack* pInHands = equipment.GetInventory() ? equipment.GetInventory()->GetItem(equipment.GetSlotItem(equipment.GetInHands())) : nullptr;
    shot.nWeaponItem = pInHands ? pInHands->nDefinition : -1;
    if (shot.nWeaponItem >= 0 && pStats)
    {
        shot.fStoppingPower *= pStats->GetItemValue21();
        shot.fPenetration *= pStats->GetItemValue24();
        // The accurate factors multiply on top of the weapon's: a stopping power of 10 with
        // factors 1.2 and 1.5 ends at 18.
        if (shot.bAccurate)
        {
            shot.fStoppingPower *= pStats->GetItemValue42();
            shot.fPenetration *= pStats->GetItemValue44();
        }
    }
    CBulletNetworkManager::QueueShot(shot);
    // The noise the NPCs hear.
    const float fRadius = pProjectile->ammunition.fNoise * (pStats ? pStats->GetItemValue6() : 1.0f);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        // Passes over the shooter, the dead, those whose low five type bits are not the NPC
        // category, and those without a network id to send to.
        if (!p || p == m_pOwner || p->IsDead() || (*p->GetTypeWord() & 0x1Fu) != kNpcCategory || p->GetNetworkId() < 0)
            continue;
        float a[3];
        p->GetPosition(a);
        const SVec3 d(a[0] - vPlayer.x, a[1] - vPlayer.y, a[2] - vPlayer.z);
        // Squares are compared, which spares a root for each character; one exactly at the radius
        // hears nothing.
        if (d.x * d.x + d.y * d.y + d.z * d.z >= fRadius * fRadius)
            continue;
        HitInfo noise;
        noise.m_nAttackerId = player.GetNetworkId();
        noise.m_fDamage = 0.001f;
        noise.m_nHitKind = 0;
        CGameEntity::SendNetworkEvent(p->GetNetworkId(), kEventNoise, &noise.m_PackList, true, false);
    }
    // One unit of the ammunition is used.
    const SWeaponValues* pWeapon = equipment.GetInHandsProperties();
    const int32_t nAmmoSlot = equipment.GetSelectedAmmoSlot();
    const int32_t nAmmoHandle = nAmmoSlot >= 0 ? equipment.GetSlotItem(nAmmoSlot) : -1;
    // The projectile and the ammunition handle were both looked up before this event, so it names
    // the item that was actually shot even if this was the last unit.
    if (pWeapon && pWeapon->bNeedAmmo && nAmmoHandle >= 0 && player.GetNetworkId() >= 0)
    {
        SInventoryEvent used;
        used.nHandle = nAmmoHandle;
        used.nCount = 1;
        used.nDefinition = nProjectile;
        CGameEntity::SendNetworkEvent(player.GetNetworkId(), e_InventoryEventRemoved, &used.m_PackList, true, false);
        player.GetEquipment().Update(0.0f);
    }
    ApplyRecoil(vMuzzle, vDirection);
}

// Looks up rumble and camera kick by weapon type. The rumble goes into the array shared by all
// players, and Vibrate always plays what that array holds.
void CAimCode::ApplyRecoil(const SVec3& vStart, const SVec3& vDirection)
{
    const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties();
    const int32_t nType = pWeapon ? pWeapon->nWeaponType : -1;
    // Rumble (first, second strength, duration) and camera kick (duration, strength) by WeaponType.
    struct SRecoil
    {
        float afRumble[3];
        float fKickTime, fKick;
    };
    // Indexed directly by weapon type, so the order of the rows follows EWeaponType. Rows 0 and 7
    // only fill their places: the range test below does not let them be read.
    static constexpr SRecoil kTable[10] = {
        {{0, 0, 0}, 0, 0},                {{0.2f, 0.1f, 0.075f}, 0.125f, 3}, {{0.2f, 0.1f, 0.075f}, 0.125f, 3},
        {{0.15f, 0.1f, 0.075f}, 0.125f, 3}, {{0.15f, 0.1f, 0.075f}, 0.125f, 3}, {{0.2f, 0.3f, 0.1f}, 0.175f, 9},
        {{0.2f, 0.3f, 0.1f}, 0.175f, 9},  {{0, 0, 0}, 0, 0},                 {{0.2f, 0.4f, 0.1f}, 0.175f, 6},
        {{0.3f, 0.1f, 0.1f}, 0.2f, 6.5f},
    };
    // The shotgun and the unlisted types keep the rumble of the previous shot, of any player, and kick not.
    if (nType >= 1 && nType <= 9 && nType != e_WeaponType_Shotgun)
    {
        for (int32_t i = 0; i < 3; ++i)
            s_afRumble[i] = kTable[nType].afRumble[i];
        // The kick pushes the view against the shot's direction on the screen.
        IPersoShell& shell = GetPersoShell();
        // A second point 200 units along the shot gives its direction on the screen once both are
        // projected; if either projection fails there is no kick.
        const SVec3 vFar = vStart + vDirection * kKickProbe;
        float a[2], b[2];
        if (shell.ProjectToScreen(&vStart.x, a) && shell.ProjectToScreen(&vFar.x, b))
        {
            const float dx = a[0] - b[0], dy = a[1] - b[1];
            const float l = std::sqrt(dx * dx + dy * dy);
            // A shot straight along the view can project both points onto the same spot, which
            // leaves no direction to divide out. For a rifle the strength passed is 9 times
            // 0.0005, that is 0.0045.
            if (l > 0.0f)
                shell.CameraKick(0, kTable[nType].fKickTime, kTable[nType].fKick * kKickScale, dx / l, dy / l);
        }
    }
    m_pOwner->Vibrate(s_afRumble[0], s_afRumble[1], s_afRumble[2], -1.0f);
}

void CAimCode::ResetSharedRumble()
{
    // These are the array's initial values in the header, and both places have to change together.
    s_afRumble[0] = 0.2f;
    s_afRumble[1] = 0.1f;
    s_afRumble[2] = 0.075f;
}

void CAimCode_Melee::Reset()
{
    CAimCode::Reset();
    UpdatePoseRows(0.0f);
}

// ---- firearms ----

void CAimCode_FireArms::Reset()
{
    CAimCode::Reset();
    m_fLastShot = kNoTime;
    m_fPoseWeight = 0.0f;
    m_fShotDuration = 0.0f;
    m_bShotRequested = 0;
    // This also abandons a running reload. The magazine is filled only when the reload ends, so
    // nothing has been loaded by then.
    m_nState = e_Ready;
}

bool CAimCode_FireArms::NeedsAmmunition() const
{
    const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties();
    // Without weapon values the answer is yes, so empty hands go through the ammunition checks
    // rather than shooting freely.
    return !pWeapon || pWeapon->bNeedAmmo;
}

int32_t CAimCode_FireArms::GetLoaded() const
{
    const CPersoEquipment& equipment = m_pOwner->GetEquipment();
    return equipment.GetLoadedAmmoCount(equipment.GetSelectedAmmoSlot());
}

// Counts the whole stack, including the rounds already in the magazine. A shot therefore lowers
// both this count, through the removal event in Fire, and the loaded count, in Update.
int32_t CAimCode_FireArms::GetAmmunitionHeld() const
{
    const CPersoEquipment& equipment = m_pOwner->GetEquipment();
    const int32_t nAmmoSlot = equipment.GetSelectedAmmoSlot();
    const SInventory* pInventory = equipment.GetInventory();
    const SItemStack* pStack = nAmmoSlot >= 0 && pInventory ? pInventory->GetItem(equipment.GetSlotItem(nAmmoSlot)) : nullptr;
    return pStack ? int32_t(pStack->GetCount()) : 0;
}

void CAimCode_FireArms::PlayDryClick()
{
    const SVec3& v = m_pOwner->GetLogicalPosition();
    const float a[3] = {v.x, v.y, v.z};
    PlaySound3D(kDrySound, nullptr, 1.0f, 1.0f, a, kSoundMinDistance, kSoundAttenuation);
}

// Runs one frame of input and state: stance, pose weight, reload key, trigger, and last the limit
// on the magazine. The pose weight comes before the trigger test because that test reads this
// frame's weight.
void CAimCode_FireArms::UpdateAim()
{
    CPersonnage& player = *m_pOwner;
    CPersoEquipment& equipment = player.GetEquipment();
    const float dt = GetGameFrameTime();
    const float fNow = GetEngineClockTime();
    const bool bAiming = player.IsAiming();
    const SWeaponValues* pWeapon = equipment.GetInHandsProperties();
    const bool bInHands = equipment.GetInHandsRecord() != nullptr;
    const int32_t nAmmoSlot = equipment.GetSelectedAmmoSlot();
    const int32_t nCapacity = player.GetStats() ? player.GetStats()->GetItemCapacity() : (pWeapon ? pWeapon->nMagazineCapacity : 0);
    if (bAiming)
        UpdateStance();
    // 1: the aim pose weight eases in while aiming or reloading.
    m_fPoseWeight = Approach(m_fPoseWeight, bAiming || m_nState == e_Reloading ? 1.0f : 0.0f, kPoseRate * dt);
    // 2: the reload input.
    const int32_t nState = player.GetActionState();
    // A press does nothing with a full magazine, during a running reload or in any action state
    // but free and aim.
    if (bInHands && nAmmoSlot >= 0 && GetLoaded() < nCapacity &&
        (nState == e_PersoState_Free || nState == e_PersoState_Aim) && m_nState != e_Reloading &&
        PadGoalJustPressed(player.GetPadIndex(), e_PadGoal_Reload))
    {
        if (GetAmmunitionHeld() >= 1)
            StartReload();
        else
            PlayDryClick();
    }
    // The flamethrower fires no shots: its stream runs on every peer while the trigger is held in the full
    // aim pose.
    if (pWeapon && pWeapon->nWeaponType == e_WeaponType_Flamethrower)
    {
        const bool bHeld = bInHands && m_fPoseWeight >= 1.0f && PadGoalHeld(player.GetPadIndex(), e_PadGoal_Fire);
        // Told every frame, not just on a change, so letting go of the trigger or losing the full
        // pose ends the stream too.
        if (CPersoVisibleInterface* pVisible = player.GetPersoVisible())
            pVisible->SetTriggerHeld(bHeld);
        if (!bHeld)
            PlayIdlePose();
        UpdatePoseRows(m_fPoseWeight);
        // The flamethrower leaves here, so neither the shot states nor the magazine limit below
        // apply to it.
        return;
    }
    // 3-4: with the pose on, firing.
    if (m_fPoseWeight > 0.0f || m_nState == e_Reloading)
    {
        const bool bAuto = player.GetStats() ? player.GetStats()->IsAutoFire() : (pWeapon && pWeapon->bAutoFire);
        // Automatic weapons fire while the trigger is held, others need a new press for each shot.
        // A press before the pose has reached full weight is lost.
        const bool bTriggered = bInHands && m_fPoseWeight >= 1.0f &&
                                (bAuto ? PadGoalHeld(player.GetPadIndex(), e_PadGoal_Fire)
                                       : PadGoalJustPressed(player.GetPadIndex(), e_PadGoal_Fire));
        bool bStarted = false;
        switch (m_nState)
        {
        case e_Ready: // 5
            if (bTriggered && GetFireInterval() <= fNow - m_fLastShot)
            {
                bStarted = true;
                if (!NeedsAmmunition())
                    StartShot();
                else if (GetProjectileItem() > 0 && GetAmmunitionHeld() >= 1)
                {
                    // Pulling the trigger on an empty magazine reloads as long as ammunition is
                    // held; the shot then needs another trigger.
                    if (GetLoaded() > 0)
                        StartShot();
                    else
                        StartReload();
                }
                else
                {
                    bStarted = false;
                    PlayDryClick();
                    // A held trigger would otherwise click every frame; storing the time spaces
                    // the clicks by the fire interval.
                    if (bAuto)
                        m_fLastShot = fNow;
                }
            }
            // Only when nothing was started, as the idle loop would replace the shot or reload
            // animation set a moment ago.
            if (!bStarted)
                PlayIdlePose();
            break;
        case e_Shooting: // 6
        {
            const float e = fNow - m_fLastShot;
            // Whichever ends first frees the weapon, so a long animation cannot slow the fire
            // rate.
            if (e >= m_fShotDuration || e >= GetFireInterval())
            {
                m_nState = e_Ready;
                // The last round in the magazine leads straight into a reload, without a press of
                // the key.
                if (GetLoaded() < 1 && GetAmmunitionHeld() >= 1)
                    StartReload();
            }
            break;
        }
        case e_Reloading: // 7
            m_Accurate.Reset();
            m_fReloadElapsed += dt;
            if (m_fReloadDuration <= m_fReloadElapsed)
            {
                m_nState = e_Ready;
                // Sends a full magazine whatever is held. With a capacity of 30 and 12 held, the
                // limit at the end of this method brings the count down to 12 once it reads 30.
                equipment.SendWeaponValue(nAmmoSlot, int16_t(nCapacity));
            }
            break;
        default: break;
        }
        UpdatePoseRows(m_fPoseWeight);
    }
    else
        UpdatePoseRows(0.0f);
    // 8: the magazine never holds more than the ammunition held.
    const int32_t nHeld = GetAmmunitionHeld();
    if (nAmmoSlot >= 0 && equipment.GetSlotItem(nAmmoSlot) >= 0 && nHeld < GetLoaded())
        equipment.SendWeaponValue(nAmmoSlot, int16_t(nHeld));
}

void CAimCode_FireArms::StartShot()
{
    // One of three shot variants, at the speed that fits the shot in the fire interval.
    const float fInterval = GetFireInterval();
    // The variants lie side by side in the key order, and the up and down versions follow 3 and 6
    // keys later.
    const float fSpeed = PlayPoseOnce(kKeyShot + m_pOwner->NextShotVariant(), 3, fInterval);
    const CAnimPlayer* pAnims = GetAnims();
    const float fLength = pAnims ? pAnims->GetCurrentAnimLength(kPoseRow) : 0.0f;
    // The length divided by the speed is the time really taken: 0.6 s at speed 3 lasts 0.2 s.
    m_fShotDuration = fLength > 0.0f ? fLength / fSpeed : fInterval;
    m_fLastShot = GetEngineClockTime();
    m_bShotRequested = 1;
    m_nState = e_Shooting;
}

// Without weapon values or with a melee weapon nothing changes, the state included. Otherwise the
// animation is stretched to the reload time, and UpdateAim counts that time and fills the
// magazine.
void CAimCode_FireArms::StartReload()
{
    const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties();
    if (!pWeapon || pWeapon->nWeaponType == e_WeaponType_Melee)
        return;
    m_nState = e_Reloading;
    m_fReloadDuration = m_pOwner->GetStats() ? m_pOwner->GetStats()->GetItemValue12() : pWeapon->fReloadingTime;
    m_fReloadElapsed = 0.0f;
    PlayPoseOnce(kKeyReload, 0, m_fReloadDuration);
    // A reload can begin with the weapon lowered. At weight 0 the pose rows would be stopped later
    // in the same frame, and the animation just started with them.
    if (m_fPoseWeight <= 0.0f)
        m_fPoseWeight = 0.01f;
}

void CAimCode_FireArms::RequestShot()
{
    // The state and the time of the last shot stay as they are, so this shot plays no shot
    // animation and does not delay the next one.
    m_bShotRequested = 1;
}

void CAimCode_FireArms::Update()
{
    // Comes first so that the flash and the beam of this frame start from the current muzzle
    // position.
    CAimCode::Update();
    CPersonnage& player = *m_pOwner;
    CPersoEquipment& equipment = player.GetEquipment();
    if (m_bShotRequested)
    {
        const SWeaponValues* pWeapon = equipment.GetInHandsProperties();
        if (pWeapon && player.GetNetworkId() >= 0)
        {
            const SObjectRecord* pProjectile = RecordOf(GetProjectileItem());
            // The same test as in PlayFireFeedback, so peers get a flash for just those
            // projectiles that show one here.
            if (!pProjectile || pProjectile->ammunition.nAmmoType > 1)
            {
                PersoRecords::SPeerShot shot;
                shot.nWeaponType = pWeapon->nWeaponType;
                const NetworkRecord::COutgoing out(shot);
                CGameEntity::SendNetworkEvent(player.GetNetworkId(), shot.kId, out.List(), false, false);
            }
        }
        // Fire has to run before the tracker is reset below, since BeginShot reads from it whether
        // the shot is accurate.
        Fire();
        m_bShotRequested = 0;
        // In the last stand the loaded count is not lowered, although Fire has still used a unit
        // of a weapon that needs ammunition.
        if (player.GetActionState() != e_PersoState_LastStand && NeedsAmmunition())
        {
            const int32_t nAmmoSlot = equipment.GetSelectedAmmoSlot();
            equipment.SendWeaponValue(nAmmoSlot, int16_t(GetLoaded() - 1));
        }
        m_Accurate.Reset();
    }
    if (m_nState == e_Shooting)
    {
        // The tracker stays at zero for the whole shot, so the time toward the next accurate shot
        // begins only when the weapon is ready again.
        m_Accurate.Reset();
        return;
    }
    m_Accurate.Update();
    if (player.IsAiming() && m_nState != e_Reloading)
        DrawAimBeam();
}

void CAimCode_FireArms::PlayFireFeedback()
{
    // The muzzle flash of guns (arrows and bolts show none). The weapon's own shot animation plays on the
    // weapon mesh of the network-visible object, which holds none in play.
    const SObjectRecord* pRecord = m_pOwner->GetEquipment().GetInHandsRecord();
    if (!pRecord || pRecord->nKind != e_ItemWeapon)
        return;
    const SObjectRecord* pProjectile = RecordOf(GetProjectileItem());
    // A projectile without a record counts as a gun's and still shows the flash.
    if (!pProjectile || pProjectile->ammunition.nAmmoType > 1)
        GetPersoShell().MuzzleFlash(pRecord->weapon.nWeaponType, m_afMuzzle);
}
