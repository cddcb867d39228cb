/*
 * Runs the aiming, firing and laying of bows, crossbows, javelins, grenades and mines for a player
 * character. UpdateAim eases a pose weight between 0 and 1, steps the weapon's animation states
 * and timers, and for bows and thrown weapons raises a request bit at the moment of release.
 * Update consumes such a bit, fires and clears it, so a bit raised after Update waits for the next
 * one. The bows share one path for spending ammunition and for drawing the fitted projectile,
 * while thrown weapons compute their own launch and use up the item in the hands. When the pose
 * weight falls to zero, the animation rows stop and an unfinished sequence starts over at the next
 * aim.
 */
#include "game/player/weapons/AimCodesProjectile.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/foundation/math/Random.h"
#include "game/camp/bullets/Ballistics.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/fx/blasts/FxExplosionRadius.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/presentation/PersoAttachments.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kStatExplosiveBoost = 34;
constexpr int32_t kNockSounds = 148;     // 148..150
constexpr int32_t kCockingSounds = 254;  // 254..256
constexpr int32_t kLoadingSounds = 250;  // 250..252
constexpr float kThrowAhead = 50.0f;

float Approach(float f, float fTarget, float fStep)
{
    return f < fTarget ? std::fmin(f + fStep, fTarget) : std::fmax(f - fStep, fTarget);
}

// Null when the player has no character instance, so each caller tests the result before using it.
CAnimPlayer* AnimsOf(const CPersonnage& player)
{
    CMorvaPerso* p = player.GetCharacterInstance();
    return p ? p->GetAnimPlayer() : nullptr;
}

const SObjectRecord* RecordOf(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}

// One of three sounds from the first, at the player, to every peer.
void PlayerSound(CPersonnage& player, int32_t nFirst, int32_t nChoices, bool bTimeStamped)
{
    player.SendFloatEvent(nFirst + (nChoices > 1 ? RandomInt(nChoices) : 0), 1.0f, bTimeStamped);
}

// The first built-in projectile of the weapon in the hands, -1 without weapon or entry.
int32_t BuiltInProjectile(const CPersonnage& player)
{
    // The projectile is the first entry of the record's ammunition list, so the order of that list
    // in the data decides what a thrown weapon launches.
    const SObjectRecord* pRecord = player.GetEquipment().GetInHandsRecord();
    return pRecord && !pRecord->weapon.compatibleAmmunition.empty() ? pRecord->weapon.compatibleAmmunition.front().nIndex
                                                                   : -1;
}

// The database index of the item in the hands, -1 none.
int32_t InHandsItem(const CPersonnage& player, int32_t* pHandle = nullptr)
{
    // The handle is reported as -1 when no stack stands behind it, even if the slot still names
    // one, so a caller may test the handle alone.
    const CPersoEquipment& equipment = player.GetEquipment();
    const int32_t nHandle = equipment.GetSlotItem(equipment.GetInHands());
    const SInventory* pInventory = equipment.GetInventory();
    const SItemStack* pStack = pInventory && nHandle >= 0 ? pInventory->GetItem(nHandle) : nullptr;
    if (pHandle)
        *pHandle = pStack ? nHandle : -1;
    return pStack ? pStack->nDefinition : -1;
}

// Event 298 for one unit of the item in the hands, owner only, and the equipment refreshed.
void UseInHandsItem(CPersonnage& player)
{
    // Without a stack in the hands or a network id nothing is sent. The item index and handle are
    // read before the event, since the event describes the unit being removed.
    int32_t nHandle = -1;
    const int32_t nItem = InHandsItem(player, &nHandle);
    if (nHandle < 0 || player.GetNetworkId() < 0)
        return;
    SInventoryEvent used;
    used.nHandle = nHandle;
    used.nCount = 1;
    used.nDefinition = nItem;
    CGameEntity::SendNetworkEvent(player.GetNetworkId(), e_InventoryEventRemoved, &used.m_PackList, true, false);
    player.GetEquipment().Update(0.0f);
}

float RangeOf(const CPersonnage& player)
{
    const SWeaponValues* pWeapon = player.GetEquipment().GetInHandsProperties();
    return pWeapon ? pWeapon->fMaxAimDist : 0.0f;
}

// The load state the peers see: the owner's own settings, the received ones elsewhere.
int32_t ReplicatedLoadState(CPersonnage& player)
{
    // A player without this component counts as having no projectile, which makes UpdateVisuals
    // skip the drawing.
    auto* pSettings = dynamic_cast<CPersoComponent_ArmorAndWeaponSettings*>(
        player.GetComponent(player.FindComponentIndex(e_ComponentKind_ArmorAndWeaponSettings)));
    return pSettings ? pSettings->GetLoadState(player.IsSimulatedHere()) : e_Load_Gone;
}
} // namespace

// ---- shared ----

bool CAimCode_Launcher::IsTriggered() const
{
    // The player's stats, when present, override the weapon's own auto fire flag. Automatic
    // weapons follow the held button and others the press. With neither stats nor weapon the press
    // decides.
    const CPersoStats* pStats = m_pOwner->GetStats();
    const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties();
    const bool bAuto = pStats ? pStats->IsAutoFire() : (pWeapon && pWeapon->bAutoFire);
    return bAuto ? m_pOwner->IsFiring() : m_pOwner->IsFirePressed();
}

// Rows 3, 4 and 5 get the keys nKey, nKey + nStep and nKey + 2 * nStep. Shots come in three
// variants side by side, so they use step 3: variant 1 plays ShootMiddle + 1, + 4 and + 7. With
// bQueue the animations wait behind the current ones instead of replacing them.
void CAimCode_Launcher::PlayRows(int32_t nKey, int32_t nStep, float fSpeed, bool bLoop, bool bQueue)
{
    CAnimPlayer* pAnims = AnimsOf(*m_pOwner);
    if (!pAnims)
        return;
    for (int32_t r = 0; r < 3; ++r)
    {
        const int32_t nAnim = m_pOwner->ResolveAnimKey(uint32_t(nKey + r * nStep));
        if (bQueue)
            bLoop ? pAnims->QueueAnimLoop(nAnim, fSpeed, 3 + r, 0, 1.0f) : pAnims->QueueAnim(nAnim, fSpeed, 3 + r, 0, 1.0f);
        else
            bLoop ? pAnims->PlayLoop(nAnim, fSpeed, 3 + r, 0, 1.0f) : pAnims->Play(nAnim, fSpeed, 3 + r, 0, 1.0f);
    }
}

void CAimCode_Launcher::StopRows()
{
    // The same three rows that PlayRows fills; the two ranges must change together.
    if (CAnimPlayer* pAnims = AnimsOf(*m_pOwner))
        for (int32_t r = 3; r <= 5; ++r)
            pAnims->StopRow(r);
}

// The length is not scaled by playback speed, so callers that play faster or slower divide it by
// their speed. It has to be read after PlayRows starts the animation whose length is wanted.
// Without an animation player it is 0 and the timers built on it run out at once.
float CAimCode_Launcher::GetRow3Length() const
{
    const CAnimPlayer* pAnims = AnimsOf(*m_pOwner);
    return pAnims ? pAnims->GetCurrentAnimLength(3) : 0.0f;
}

bool CAimCode_Launcher::Row3Plays(int32_t nKey) const
{
    // Row 3 stands for all three rows, because PlayRows starts them together. Without an animation
    // player the answer is false, and the PlayRows call that usually follows does nothing.
    const CAnimPlayer* pAnims = AnimsOf(*m_pOwner);
    return pAnims && pAnims->GetCurrentAnim(3) == m_pOwner->ResolveAnimKey(uint32_t(nKey));
}

int32_t CAimCode_Launcher::NextVariant()
{
    // Steps before returning, so from 0 the sequence is 1, 2, 0.
    m_nVariant = (m_nVariant + 1) % 3;
    return m_nVariant;
}

void CAimCode_Launcher::UseOneLoaded()
{
    CPersoEquipment& equipment = m_pOwner->GetEquipment();
    const int32_t nAmmoSlot = equipment.GetSelectedAmmoSlot();
    const int32_t nLoaded = equipment.GetLoadedAmmoCount(nAmmoSlot) - 1;
    const SWeaponValues* pWeapon = equipment.GetInHandsProperties();
    const int32_t nCapacity =
        m_pOwner->GetStats() ? m_pOwner->GetStats()->GetItemCapacity() : (pWeapon ? pWeapon->nMagazineCapacity : 1);
    // The count after the shot is sent; when it reaches zero, a full magazine is sent instead.
    // With capacity 5, a count of 3 becomes 2 and a count of 1 becomes 5. The floor of 1 keeps a
    // capacity of zero from being sent as an empty magazine.
    equipment.SendWeaponValue(nAmmoSlot, int16_t(nLoaded > 0 ? nLoaded : std::max(nCapacity, 1)));
}

void CAimCode_Launcher::UpdateSmoothedPitch()
{
    // Without a projectile or an item in the hands the wanted pitch is level, so the pose eases
    // back to 0.
    float fWanted = 0.0f;
    if (GetProjectileItem() >= 0 && InHandsItem(*m_pOwner) >= 0)
    {
        SVec3 vOrigin, vDirection;
        m_pOwner->GetAimRay(&vOrigin, &vDirection);
        const SVec3 vAim = m_pOwner->GetAimPoint();
        // The floor of 1 keeps a missing or zero projectile speed out of the ballistic formulas.
        const float fSpeed = std::max(RecordOf(GetProjectileItem()) ? RecordOf(GetProjectileItem())->ammunition.fProjectileSpeed : 1.0f, 1.0f);
        const float g = Ballistics::ComputeJavelinGravity(RangeOf(*m_pOwner), fSpeed);
        // An angle of 45 degrees counts as 1, so 22.5 degrees gives 0.5, and steeper angles are
        // cut off at the ends of the range.
        fWanted = std::clamp(Ballistics::ComputeLaunchAngle(vAim, vOrigin, fSpeed, g) / (kPi / 4.0f), -1.0f, 1.0f);
    }
    const float fGap = std::fabs(fWanted - m_fSmoothedPitch);
    // The farther the pose is off, the faster it moves: a gap of 2 uses the full kPitchRate, a gap
    // of 1 about 65 percent, and near zero the motion dies out. Both values lie between -1 and 1,
    // so the gap stays within 2 and the base of the power does not go negative.
    const float fRate = kPitchRate * (1.0f - std::pow(1.0f - fGap / 2.0f, 1.5f));
    m_fSmoothedPitch = Approach(m_fSmoothedPitch, fWanted, fRate * GetGameFrameTime());
}

// ---- bows ----

void CAimCode_Bow::UpdateShot(bool bBusy)
{
    // The shot leaves before the loaded count is lowered, and the accuracy restarts after it.
    // While bBusy holds, the accuracy is reset on each call instead of building up, and m_bBeam is
    // not set.
    CAimCode::Update();
    if (m_bShotRequested)
    {
        Fire();
        m_bShotRequested = 0;
        UseOneLoaded();
        m_Accurate.Reset();
    }
    if (bBusy)
        m_Accurate.Reset();
    else
    {
        m_Accurate.Update();
        if (m_pOwner->IsAiming())
            m_bBeam = 1;
    }
}

void CAimCode_Bow::UpdateVisuals()
{
    // The projectile's place: nowhere while the cooldown runs or the load state says it is gone; on the
    // weapon when loaded, in the hand while a new one is fitted.
    m_pShownProjectile = nullptr;
    // PlaceProjectile sets the shown projectile only after it has been placed and submitted, so an
    // early return there leaves it cleared for this frame. The cooldown is counted down here, so
    // it runs out only while UpdateVisuals is called.
    m_fCooldown = std::max(m_fCooldown - GetGameFrameTime(), 0.0f);
    m_nShownLoad = m_fCooldown > 0.0f ? e_Load_Gone : ReplicatedLoadState(*m_pOwner);
    if (m_nShownLoad != e_Load_Gone)
        PlaceProjectile();
}

void CAimCode_Bow::PlaceProjectile()
{
    CPersonnage& player = *m_pOwner;
    // 3: the ammunition of the visible equipment (the owner's own, the received block on a copy) and the
    // first mesh of its definition.
    int32_t nItem = -1;
    if (player.IsSimulatedHere())
        nItem = GetProjectileItem();
    else
    {
        // On a copy the ammunition is asked for with a message: the receiver writes the answer
        // into the query, which is read back right after the call.
        CPersoComponent_ArmorAndWeaponSettings::SSlotItemQuery query;
        query.nSlot = player.GetEquipment().GetSelectedAmmoSlot();
        player.SendDrawMessage(CPersoComponent_ArmorAndWeaponSettings::kMessageSlotItem, &query, sizeof(query));
        nItem = query.nItem;
    }
    const SObjectRecord* pItem = RecordOf(nItem);
    CMorvaInstance* pProjectile = pItem && !pItem->meshes.empty() ? pItem->meshes.front().pInstance : nullptr;
    const CPersoAttachments* pAttachments = player.GetAttachments();
    CMorvaInstance* pWeapon = pAttachments ? pAttachments->GetInHandsMesh() : nullptr;
    // Nothing is drawn without a projectile mesh, and nothing without the weapon mesh, whose
    // placement the projectile borrows further down.
    if (!pProjectile || pProjectile->m_nMesh < 0 || !pWeapon)
        return;
    // 4: the weapon's projectile bone, looked up once.
    if (m_nProjectileBone == -1)
    {
        m_nProjectileBone = pWeapon->FindBone(GetProjectileBoneName());
        if (m_nProjectileBone < 0)
        {
            // -1 means not looked up yet and -2 looked up but missing. The second value keeps the
            // search and the message box from repeating each frame. Without the bone a projectile
            // can still be shown in the hand, but not on the weapon.
            m_nProjectileBone = -2;
            if (ReportsMissingBone())
                MessageBoxPrintf("%s not found in bow weapon", GetProjectileBoneName());
        }
    }
    // 5: loaded, on the weapon's bone (when the weapon was posed this frame); otherwise in the right hand.
    const float* pMatrix = nullptr;
    if (m_nShownLoad == e_Load_Loaded)
    {
        int32_t nBones = 0;
        // Bone matrices are 12 floats each, so bone 3 begins at float 36. The index is checked
        // against the number of bones posed this frame before it is used.
        const float* pBones = pAttachments->GetInHandsBones(&nBones);
        if (pBones && m_nProjectileBone >= 0 && m_nProjectileBone < nBones)
            pMatrix = pBones + size_t(m_nProjectileBone) * 12;
    }
    else
    {
        const CMorvaPerso* pCharacter = player.GetCharacterInstance();
        const int32_t nHand = player.GetWeaponBones() ? player.GetWeaponBones()->GetRightHandHelper() : -1;
        if (pCharacter && pCharacter->m_pBoneMatrices && nHand >= 0 && nHand < pCharacter->m_nMatrixCount)
            pMatrix = pCharacter->m_pBoneMatrices + size_t(nHand) * 12;
    }
    if (!pMatrix)
        return;
    // The chosen matrix is copied into a member and becomes the projectile's only bone, while the
    // placement in the world comes from the weapon.
    std::memcpy(m_afProjectileBones, pMatrix, sizeof(m_afProjectileBones));
    PlaceLikeTarget(*pProjectile, *pWeapon);
    SkinAndSubmit(*pProjectile, 1, m_afProjectileBones, m_afProjectileSkin, false);
    m_pShownProjectile = pProjectile;
}

// Also null when the weapon's animation player lacks the given animation, so one test covers both
// a missing mesh and a mesh without moving parts.
CAnimPlayer* CAimCode_Bow::BowMeshAnims(int32_t nAnim) const
{
    const CPersoAttachments* pAttachments = m_pOwner->GetAttachments();
    CMorvaInstance* pWeapon = pAttachments ? pAttachments->GetInHandsMesh() : nullptr;
    CAnimPlayer* pAnims = pWeapon ? pWeapon->GetAnimPlayer() : nullptr;
    int32_t nBase = 0;
    return pAnims && pAnims->FindAnimSet(nAnim, &nBase) ? pAnims : nullptr;
}

// ---- longbow ----

void CAimCode_Longbow::Reset()
{
    CAimCode::Reset();
    // Forgets the cached bone so that the next weapon mesh gets its own lookup.
    m_nProjectileBone = -1;
    m_fPoseWeight = 0.0f;
    m_bShotRequested = m_bReleaseRequested = 0;
    m_nState = e_Drawing;
    m_fCooldown = 0.0f;
}

void CAimCode_Longbow::UpdateAim()
{
    CPersonnage& player = *m_pOwner;
    // Copies of other players do not run this state machine; their projectile follows the
    // replicated load state instead.
    if (!player.IsLocallyOwned())
        return;
    const float dt = GetGameFrameTime();
    // 1-3: the aim pose weight eases in while aiming or drawn.
    const bool bKeep = player.IsAiming() || m_nState > e_Drawn;
    // The pose is also held past e_Drawn, so a released shot finishes its animation after the
    // player stops aiming. This relies on e_Released coming after e_Drawn in the enumeration.
    m_fPoseWeight = Approach(m_fPoseWeight, bKeep ? 1.0f : 0.0f, kPoseRate * dt);
    if (!bKeep)
    {
        // Lowering the bow drops a remembered release, so it does not fire at the next aim.
        m_bReleaseRequested = 0;
        // The string relaxes: a draw past 10 % plays backwards, then the bow rests.
        if (CAnimPlayer* pBow = BowMeshAnims(kMeshAnimDraw))
            if (pBow->GetCurrentAnim(0) == kMeshAnimDraw && pBow->GetSpeed(0) > 0.0f &&
                pBow->GetTime(0) > 0.1f * pBow->GetCurrentAnimLength(0))
            {
                // The negative speed also makes the surrounding test fail on the next frame, so
                // the backward play is started once.
                pBow->Play(kMeshAnimDraw, -1.0f, 0, 0, 1.0f);
                pBow->QueueAnimLoop(kMeshAnimRest, 1.0f, 0, 0, 1.0f);
            }
    }
    // Only a fully lowered bow starts over; raising it again before the weight reaches zero
    // continues the current state.
    if (m_fPoseWeight <= 0.0f)
    {
        StopRows();
        m_nState = e_Drawing;
        return;
    }
    // 4: the draw and release against the fire interval.
    const float fInterval = std::max(GetFireInterval(), 0.01f);
    // Scales draw and release so that together they fill one fire interval. With 0.9 s of draw,
    // 0.6 s of release and an interval of 0.75 s the speed is 2, giving 0.45 s and 0.3 s. The
    // lower limits prevent a division by zero here and where lengths are divided by s.
    const float s = std::max((player.GetKeyLength(e_AnimKey_ShootMiddle) + player.GetKeyLength(e_AnimKey_BowShootStart)) / fInterval, 0.01f);
    const bool bMayRelease = GetProjectileItem() >= 0 && player.IsFiring();
    switch (m_nState)
    {
    case e_Drawing: // 5
        m_fTimer -= dt;
        // Both keys are tested because the queued loop takes over row 3 when the start animation
        // ends; testing the start alone would begin the draw again.
        if (!Row3Plays(e_AnimKey_BowShootLoop) && !Row3Plays(e_AnimKey_BowShootStart))
        {
            PlayRows(e_AnimKey_BowShootStart, 1, s, false, false);
            // Read between starting the draw and queueing the loop, while row 3 holds the draw. It
            // replaces the value just counted down, so the first frame does not end the draw with
            // a stale timer.
            m_fTimer = GetRow3Length() / s;
            PlayRows(e_AnimKey_BowShootLoop, 1, 1.0f, true, true);
        }
        DriveBowMesh(s, false);
        // Firing during the draw is remembered, so a short press still releases the arrow once the
        // bow is drawn.
        if (bMayRelease)
            m_bReleaseRequested = 1;
        if (m_fTimer <= 0.0f)
            m_nState = e_Drawn;
        break;
    case e_Drawn: // 6
        if (bMayRelease)
            m_bReleaseRequested = 1;
        DriveBowMesh(kHoldDrawSpeed, true);
        if (m_bReleaseRequested)
        {
            // The time since release feeds GetLoadState, and the shot bit is picked up by
            // UpdateShot.
            m_fSinceRelease = 0.0f;
            m_bShotRequested = 1;
            m_bReleaseRequested = 0;
            m_nState = e_Released;
            PlayRows(e_AnimKey_ShootMiddle, 3, s, false, false);
            m_fTimer = GetRow3Length() / s;
            // This loop matches neither key tested in e_Drawing, so returning to that state begins
            // a fresh draw.
            PlayRows(e_AnimKey_AimFrontUpDown, 1, 1.0f, true, true);
            // The nocking sound is due halfway through the release: after 0.15 s when the release
            // lasts 0.3 s.
            m_fNockTimer = m_fTimer * 0.5f;
            if (CAnimPlayer* pBow = BowMeshAnims(kMeshAnimRelease))
            {
                pBow->Play(kMeshAnimRelease, 1.0f, 0, 0, 1.0f);
                pBow->QueueAnimLoop(kMeshAnimRest, 1.0f, 0, 0, 1.0f);
            }
        }
        break;
    case e_Released: // 7
    {
        // The old value is kept so the sound plays on the one frame where the timer crosses zero,
        // as from 0.01 to -0.006. Later frames start at or below zero and stay silent, as does an
        // empty ammunition slot.
        const float fBefore = m_fNockTimer;
        m_fNockTimer -= dt;
        const CPersoEquipment& equipment = player.GetEquipment();
        if (fBefore > 0.0f && m_fNockTimer <= 0.0f && equipment.GetLoadedAmmoCount(equipment.GetSelectedAmmoSlot()) > 0)
            PlayerSound(player, kNockSounds, 3, true);
        m_fSinceRelease += dt;
        m_fTimer -= dt;
        if (m_fTimer <= 0.0f)
            m_nState = e_Drawing;
        break;
    }
    default: break;
    }
}

// Called each frame, but it restarts the draw only if another animation is playing or the draw is
// too slow for the wanted speed.
void CAimCode_Longbow::DriveBowMesh(float fSpeed, bool bKeepTime)
{
    CAnimPlayer* pBow = m_fPoseWeight > 0.0f ? BowMeshAnims(kMeshAnimDraw) : nullptr;
    if (!pBow)
        return;
    const bool bOther = pBow->GetCurrentAnim(0) != kMeshAnimDraw;
    // A draw past 80 percent is left to finish. At half way with speed 1, a wanted speed of 2
    // restarts it; a string still relaxing backwards also counts as slower.
    const bool bBehind = fSpeed > pBow->GetSpeed(0) && pBow->GetTime(0) < 0.8f * pBow->GetCurrentAnimLength(0);
    if (!bOther && !bBehind)
        return;
    // The time is taken before Reset and Play replace the animation, so with bKeepTime the draw
    // changes speed without the string jumping back.
    const float fTime = bOther ? 0.0f : pBow->GetTime(0);
    pBow->Reset();
    pBow->Play(kMeshAnimDraw, fSpeed, 0, 0, 1.0f);
    if (bKeepTime)
        pBow->SetTime(fTime, 0);
}

void CAimCode_Longbow::Update()
{
    if (m_pOwner->IsLocallyOwned())
        UpdateShot(m_nState == e_Released);
}

int32_t CAimCode_Longbow::GetLoadState() const
{
    // After a release the arrow is gone for kGoneTime, then in the hand until the state leaves
    // e_Released, and on the bow from then on.
    if (m_nState != e_Released)
        return e_Load_Loaded;
    return m_fSinceRelease < kGoneTime ? e_Load_Gone : e_Load_InHand;
}

// ---- crossbow ----

void CAimCode_Crossbow::Reset()
{
    CAimCode::Reset();
    m_fLastShot = kNoTime;
    m_nProjectileBone = -1;
    m_fPoseWeight = 0.0f;
    m_fShotCycle = 0.0f;
    m_bShotRequested = 0;
    m_fCockingTimer = 0.0f;
    m_fCooldown = 0.0f;
}

void CAimCode_Crossbow::UpdateAim()
{
    CPersonnage& player = *m_pOwner;
    const float dt = GetGameFrameTime();
    const float fNow = GetEngineClockTime();
    m_fPoseWeight = Approach(m_fPoseWeight, player.IsAiming() ? 1.0f : 0.0f, kPoseRate * dt);
    if (m_fPoseWeight <= 0.0f)
    {
        StopRows();
        // Without this, timers left over from a shot would go on counting at the next aim and play
        // their sounds then.
        m_fCockingTimer = m_fLoadingTimer = 0.0f; // an interrupted cycle plays no more sounds
        return;
    }
    // The trigger counts only with the weapon fully raised; a single press made during the raise
    // is not remembered.
    const bool bTrigger = m_fPoseWeight >= 1.0f && IsTriggered();
    if (GetProjectileItem() >= 0 && bTrigger && GetFireInterval() <= fNow - m_fLastShot)
    {
        const int32_t i = NextVariant();
        const float fSpeed = std::max(player.GetKeyLength(e_AnimKey_ShootMiddle) + float(i) / std::max(GetFireInterval(), 0.01f), 0.01f);
        PlayRows(e_AnimKey_ShootMiddle + i, 3, fSpeed, false, false);
        m_fLastShot = fNow;
        // The real duration of the shot animation. Update and GetLoadState both use it as the time
        // during which the crossbow is being reloaded.
        m_fShotCycle = GetRow3Length() / fSpeed;
        m_bShotRequested = 1;
        // Cocking sounds at 53 percent of the cycle and loading at 78 percent: for a cycle of 2 s,
        // after 1.06 s and 1.56 s.
        m_fLoadingTimer = m_fShotCycle * 0.78f;
        m_fCockingTimer = m_fShotCycle * 0.53f;
        CycleCrossbowMesh(fSpeed);
    }
    else if (!bTrigger && fNow - m_fLastShot >= m_fShotCycle && !Row3Plays(e_AnimKey_AimFrontUpDown))
        PlayRows(e_AnimKey_AimFrontUpDown, 1, 1.0f, true, false);
    // The values before the countdown are kept so that each sound plays only on the frame where
    // its timer crosses zero.
    const float fCocking = m_fCockingTimer, fLoading = m_fLoadingTimer;
    m_fCockingTimer -= dt;
    m_fLoadingTimer -= dt;
    if (fCocking > 0.0f && m_fCockingTimer <= 0.0f)
        PlayerSound(player, kCockingSounds, 3, true);
    const CPersoEquipment& equipment = player.GetEquipment();
    if (fLoading > 0.0f && m_fLoadingTimer <= 0.0f && equipment.GetLoadedAmmoCount(equipment.GetSelectedAmmoSlot()) > 0)
        PlayerSound(player, kLoadingSounds, 3, true);
}

void CAimCode_Crossbow::CycleCrossbowMesh(float fSpeed)
{
    if (CAnimPlayer* pCrossbow = BowMeshAnims(kMeshAnimDraw))
    {
        // The time is set to zero explicitly so that each shot shows the whole cycle, even if the
        // previous one is still playing. The rest loop is queued behind it.
        pCrossbow->Play(kMeshAnimDraw, fSpeed, 0, 0, 1.0f);
        pCrossbow->SetTime(0.0f, 0);
        pCrossbow->QueueAnimLoop(kMeshAnimRest, 1.0f, 0, 0, 1.0f);
    }
}

void CAimCode_Crossbow::PlayFireFeedback()
{
    CycleCrossbowMesh(1.0f);
    // The cooldown makes UpdateVisuals hide the bolt for this long, whatever the load state says.
    m_fCooldown = kFeedbackCooldown;
}

void CAimCode_Crossbow::Update()
{
    // The crossbow is busy for the whole shot cycle, so accuracy starts to build only when the
    // cycle is over.
    UpdateShot(GetEngineClockTime() - m_fLastShot < m_fShotCycle);
}

int32_t CAimCode_Crossbow::GetLoadState() const
{
    // The state follows from the clock alone. If a fast cycle is shorter than kGoneTime, the bolt
    // goes straight from gone to loaded without being shown in the hand.
    const float e = GetEngineClockTime() - m_fLastShot;
    if (e < kGoneTime)
        return e_Load_Gone;
    return e < m_fShotCycle ? e_Load_InHand : e_Load_Loaded;
}

// ---- javelin ----

int32_t CAimCode_Thrown::GetProjectileItem() const
{
    // Thrown weapons take their projectile from the weapon's own record, not from a selected
    // ammunition slot.
    return BuiltInProjectile(*m_pOwner);
}

float CAimCode_Thrown::GetAimRange() const
{
    const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties();
    // Reaches kRangeBeyond past the weapon's range; without a weapon the default is used.
    return pWeapon ? pWeapon->fMaxAimDist + kRangeBeyond : kDefaultAimRange;
}

void CAimCode_Javelin::Reset()
{
    CAimCode::Reset();
    m_fLastThrow = kNoTime;
    m_nState = e_Ready;
    m_fTimer = 0.0f;
    m_fPoseWeight = 0.0f;
    m_fThrowLength = 0.0f;
    m_bThrowRequested = 0;
    m_fSinceThrow = 0.0f;
    m_fSmoothedPitch = 0.0f;
}

bool CAimCode_Javelin::WantsToKeepAiming() const
{
    // UpdateAim does not leave e_Throwing before this time has passed either, so the aim is held
    // through the release.
    return m_nState == e_Throwing && m_fSinceThrow < kKeepAimingTime;
}

int32_t CAimCode_Javelin::IsProjectileReleased() const
{
    // Becomes 1 when the projectile leaves the hand and returns to 0 when the throw state ends.
    return m_nState == e_Throwing && m_fSinceThrow >= kReleaseTime ? 1 : 0;
}

void CAimCode_Javelin::UpdateAim()
{
    CPersonnage& player = *m_pOwner;
    const float dt = GetGameFrameTime();
    const float fNow = GetEngineClockTime();
    m_fPoseWeight = Approach(m_fPoseWeight, player.IsAiming() ? 1.0f : 0.0f, kPoseRate * dt);
    // The latch remembers a trigger pull made while the javelin is still being raised. Ending the
    // aim forgets it, so no throw follows later.
    if (!player.IsAiming())
        m_bLatch = 0;
    // A throw is dropped if the pose weight reaches zero before kReleaseTime, because the state
    // goes back to raising without setting the request.
    if (m_fPoseWeight <= 0.0f)
    {
        StopRows();
        m_nState = e_Raising;
        m_bLatch = 0;
        return;
    }
    switch (m_nState)
    {
    case e_Raising:
        if (!Row3Plays(e_AnimKey_AimFrontUpDown) && !Row3Plays(e_AnimKey_JavelinAimStart))
        {
            PlayRows(e_AnimKey_JavelinAimStart, 1, 1.0f, false, false);
            // The length is read while the start animation is in row 3, before the aim loop is
            // queued behind it.
            m_fTimer = GetRow3Length();
            PlayRows(e_AnimKey_AimFrontUpDown, 1, 1.0f, true, true);
        }
        if (IsTriggered())
            m_bLatch = 1;
        m_fTimer -= dt;
        if (m_fTimer <= 0.0f)
            m_nState = e_Ready;
        break;
    case e_Ready:
        if (m_fPoseWeight >= 1.0f && IsTriggered())
            m_bLatch = 1;
        // A latched trigger waits here until the fire interval since the last throw has passed.
        if (m_bLatch && GetFireInterval() <= fNow - m_fLastThrow)
        {
            const int32_t i = NextVariant();
            PlayRows(e_AnimKey_ShootMiddle + i, 3, 1.0f, false, false);
            m_fLastThrow = fNow;
            m_fThrowLength = GetRow3Length();
            m_nState = e_Throwing;
            m_fSinceThrow = 0.0f;
            // The state may end 0.05 s before the animation does: a throw of 1.2 s allows it after
            // 1.15 s, provided kKeepAimingTime has passed as well.
            m_fTimer = m_fThrowLength - 0.05f;
        }
        else if (!m_bLatch && !Row3Plays(e_AnimKey_AimFrontUpDown))
            PlayRows(e_AnimKey_AimFrontUpDown, 1, 1.0f, true, false);
        break;
    case e_Throwing:
    {
        const float fBefore = m_fSinceThrow;
        m_fTimer -= dt;
        m_fSinceThrow += dt;
        // Tests the crossing rather than a moment, so a long frame cannot skip the release and
        // later frames do not repeat it.
        if (fBefore < kReleaseTime && m_fSinceThrow >= kReleaseTime)
            m_bThrowRequested = 1;
        if (m_fTimer <= 0.0f && m_fSinceThrow >= kKeepAimingTime)
        {
            // Clears the latch at the end, so each further throw needs the trigger again.
            m_bLatch = 0;
            m_nState = e_Ready;
        }
        break;
    }
    default: break;
    }
}

void CAimCode_Javelin::Update()
{
    CAimCode::Update();
    UpdateSmoothedPitch();
    // The target: the aim point; a hovered target beyond the range gives way to a point at the range.
    m_vTarget = m_pOwner->GetAimPoint();
    const SVec3& v = m_pOwner->GetLogicalPosition();
    const SVec3 d = m_vTarget - v;
    const float fRange = RangeOf(*m_pOwner);
    // Distances are compared squared, which saves the root. Without a hovered target the aim point
    // is kept however far away it is.
    if (m_pOwner->GetHoveredTarget() && InHandsItem(*m_pOwner) >= 0 && d.x * d.x + d.y * d.y + d.z * d.z > fRange * fRange)
    {
        m_Accurate.Reset();
        SVec3 f = m_pOwner->GetMover().GetFacing();
        m_vTarget = v + f * GetAimRange();
    }
    // Comes after the target has been settled, because Fire computes its arc from m_vTarget.
    if (m_bThrowRequested)
    {
        Fire();
        m_bThrowRequested = 0;
        m_Accurate.Reset();
    }
    m_Accurate.Update();
    if (m_pOwner->IsAiming())
        m_bBeam = 1;
}

void CAimCode_Javelin::Fire()
{
    const int32_t nProjectile = GetProjectileItem();
    const SObjectRecord* pProjectile = RecordOf(nProjectile);
    // Without a projectile nothing is thrown and no item is used up.
    if (nProjectile < 0 || !pProjectile)
        return;
    CPersonnage& player = *m_pOwner;
    SBulletShot shot;
    BeginShot(&shot, nProjectile, *pProjectile);
    shot.fFixed = 2.0f;
    shot.nWeaponItem = InHandsItem(player);
    // A horizontal throw at the projectile's speed, lifted so that the arc reaches the target.
    SVec3 vOrigin, vDirection;
    player.GetAimRay(&vOrigin, &vDirection);
    SVec3 h(vDirection.x, 0.0f, vDirection.z);
    const float l = std::sqrt(h.x * h.x + h.z * h.z);
    // When aiming straight up or down the horizontal part vanishes, and the facing replaces it
    // instead of a division by zero.
    h = l > 0.0f ? h * (1.0f / l) : player.GetMover().GetFacing();
    const float fSpeed = std::max(pProjectile->ammunition.fProjectileSpeed, 1.0f);
    // The simulated javelin starts kThrowAhead along the aim ray and the visible one its own
    // length along it, so the shot carries two starts and two velocities.
    const SVec3 vSimStart = vOrigin + vDirection * kThrowAhead;
    const SVec3 vVisualStart = vOrigin + vDirection * pProjectile->ammunition.fProjectileLength;
    // The same gravity formula as in UpdateSmoothedPitch, so the raised pose and the flight agree.
    const float g = Ballistics::ComputeJavelinGravity(RangeOf(player), fSpeed);
    const float fSimUp = Ballistics::ComputeLaunchVerticalSpeed(m_vTarget, vOrigin, fSpeed, g);
    const float fVisualUp = Ballistics::ComputeLaunchVerticalSpeed(m_vTarget, vVisualStart, fSpeed, g);
    // The lift is added to the full horizontal speed and not taken from it: 30 forward and 40 up
    // make a total of 50.
    const SVec3 vSim = h * fSpeed + SVec3(0.0f, fSimUp, 0.0f);
    const SVec3 vVisual = h * fSpeed + SVec3(0.0f, fVisualUp, 0.0f);
    for (int32_t i = 0; i < 3; ++i)
    {
        // Reads x, y and z as consecutive floats, so the members of SVec3 must stay in that
        // layout.
        shot.afSimStart[i] = (&vSimStart.x)[i];
        shot.afSimVelocity[i] = (&vSim.x)[i];
        shot.afVisualStart[i] = (&vVisualStart.x)[i];
        shot.afVisualVelocity[i] = (&vVisual.x)[i];
    }
    CBulletNetworkManager::QueueShot(shot);
    // The javelin is its own ammunition, so one unit goes with the throw. The weapon index was
    // stored in the shot before this.
    UseInHandsItem(player);
    ApplyRecoil(vOrigin, vDirection);
}

// ---- grenade ----

void CAimCode_Grenade::Reset()
{
    CAimCode::Reset();
    m_fLastThrow = kNoTime;
    m_fPoseWeight = 0.0f;
    m_fThrowLength = 0.0f;
    // State 0 is holding or priming and state 1 is the running throw; the other methods compare
    // with these numbers.
    m_nState = 0;
    m_bPrimed = m_bReleaseRequested = m_bLaunch = 0;
    m_fTimer = m_fSinceThrow = 0.0f;
    m_fSmoothedPitch = 0.0f;
    m_fFuse = 0.0f;
}

bool CAimCode_Grenade::WantsToKeepAiming() const
{
    return m_nState == 1 && m_fSinceThrow < kKeepAimingTime;
}

int32_t CAimCode_Grenade::IsProjectileReleased() const
{
    return m_nState == 1 && m_fSinceThrow >= kLaunchTime ? 1 : 0;
}

void CAimCode_Grenade::UpdateAim()
{
    CPersonnage& player = *m_pOwner;
    const float dt = GetGameFrameTime();
    const float fNow = GetEngineClockTime();
    m_fPoseWeight = Approach(m_fPoseWeight, player.IsAiming() ? 1.0f : 0.0f, kPoseRate * dt);
    // Ending the aim before the throw cancels a primed grenade, and Update then sets the fuse back
    // to zero.
    if (!player.IsAiming())
        m_bPrimed = m_bReleaseRequested = 0;
    if (m_fPoseWeight <= 0.0f)
    {
        StopRows();
        m_nState = 0;
        m_bPrimed = m_bReleaseRequested = 0;
        return;
    }
    if (m_nState == 0)
    {
        // Pressing primes and letting go asks for the throw. The two are alternatives in one
        // chain, so a quick tap still takes at least two frames.
        if (!m_bPrimed && player.IsFirePressed())
        {
            m_bPrimed = 1;
            PlayerSound(player, kPrimeSound, 1, true);
        }
        else if (m_bPrimed && !player.IsFiring())
        {
            m_bPrimed = 0;
            m_bReleaseRequested = 1;
        }
        // The request stays set until the fire interval allows the throw, and the fuse keeps
        // burning during that wait.
        if (m_bReleaseRequested && GetFireInterval() <= fNow - m_fLastThrow)
        {
            const int32_t i = NextVariant();
            PlayRows(e_AnimKey_ShootMiddle + i, 3, 1.0f, false, false);
            m_fLastThrow = fNow;
            m_fThrowLength = GetRow3Length();
            m_nState = 1;
            m_fSinceThrow = 0.0f;
            m_fTimer = m_fThrowLength - 0.05f;
        }
        else if (!m_bReleaseRequested && !Row3Plays(e_AnimKey_AimFrontUpDown))
            PlayRows(e_AnimKey_AimFrontUpDown, 1, 1.0f, true, false);
    }
    else
    {
        const float fBefore = m_fSinceThrow;
        m_fTimer -= dt;
        m_fSinceThrow += dt;
        // The grenade leaves at kLaunchTime within the animation; the crossing test raises the bit
        // once per throw.
        if (fBefore < kLaunchTime && m_fSinceThrow >= kLaunchTime)
            m_bLaunch = 1;
        if (m_fTimer <= 0.0f && m_fSinceThrow >= kKeepAimingTime)
        {
            m_nState = 0;
            m_bReleaseRequested = 0;
        }
    }
}

void CAimCode_Grenade::Update()
{
    CAimCode::Update();
    UpdateSmoothedPitch();
    // The fuse burns while the grenade is primed or about to leave; used up, it leaves the hand by itself.
    if (m_bPrimed || m_bReleaseRequested)
    {
        // Time spent in the hand counts against the delay: with a delay of 4 s, 2.5 s held and 0.5
        // s until launch leave 1 s of flight. Only weapons of the grenade type leave the hand on
        // their own here.
        m_fFuse += GetGameFrameTime();
        const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties();
        const SObjectRecord* pProjectile = RecordOf(GetProjectileItem());
        if (pWeapon && pWeapon->nWeaponType == e_WeaponType_Grenade && pProjectile &&
            m_fFuse >= pProjectile->ammunition.fDelayTime)
            m_bLaunch = 1;
    }
    else if (!m_bLaunch)
        m_fFuse = 0.0f;
    if (m_bLaunch)
    {
        Fire();
        m_bLaunch = 0;
        // If the fuse ran out with the button still held, letting go afterwards does not ask for
        // another throw.
        m_bPrimed = 0;
    }
}

void CAimCode_Grenade::Fire()
{
    const int32_t nProjectile = GetProjectileItem();
    const SObjectRecord* pProjectile = RecordOf(nProjectile);
    if (nProjectile < 0 || !pProjectile)
        return;
    CPersonnage& player = *m_pOwner;
    SVec3 vMuzzle, vRay;
    player.GetAimRay(&vMuzzle, &vRay);
    // The facing is the fallback for pads, for the last stand and for an aim point too close to
    // the muzzle to give a steady direction.
    SVec3 vDirection = player.GetMover().GetFacing();
    if (player.GetActionState() != e_PersoState_LastStand && player.IsKeyboardMouseMode())
    {
        const SVec3 d = player.GetAimPoint() - vMuzzle;
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (l > kMuzzleToAim)
            vDirection = d * (1.0f / l);
    }
    // No lift is added, unlike the javelin: the grenade starts straight along the direction at the
    // projectile's speed.
    const SVec3 vVelocity = vDirection * pProjectile->ammunition.fProjectileSpeed;
    SBulletShot shot;
    shot.Init();
    for (int32_t i = 0; i < 3; ++i)
    {
        // The simulated and the visible grenade share one start and one velocity.
        shot.afSimStart[i] = shot.afVisualStart[i] = (&vMuzzle.x)[i];
        shot.afSimVelocity[i] = shot.afVisualVelocity[i] = (&vVelocity.x)[i];
    }
    shot.nProjectileItem = nProjectile;
    shot.nWeaponItem = InHandsItem(player);
    shot.nShooterId = player.GetNetworkId();
    shot.fFuseTimeUsed = m_fFuse; // the grenade's fuse goes on burning from here
    shot.fExplosiveBoost = player.GetStats() ? player.GetStats()->GetStat(kStatExplosiveBoost) : 0.0f;
    CBulletNetworkManager::QueueShot(shot);
    // Cleared only after the shot has taken the burnt time.
    m_fFuse = 0.0f;
    UseInHandsItem(player);
}

// ---- mine ----

void CAimCode_Mine::Reset()
{
    CAimCode::Reset();
    m_fPoseWeight = 0.0f;
    m_bLayRequested = 0;
    m_bLaid = 0;
}

void CAimCode_Mine::UpdateAim()
{
    CPersonnage& player = *m_pOwner;
    // The laid mark lasts as long as the placing action and is cleared once the player is in
    // another state.
    if (player.GetActionState() != e_PersoState_PlaceMine)
        m_bLaid = 0;
    m_fPoseWeight = Approach(m_fPoseWeight, player.IsAiming() ? 1.0f : 0.0f, kPoseRate * GetGameFrameTime());
    const CPersoStats* pStats = player.GetStats();
    const SWeaponValues* pWeapon = player.GetEquipment().GetInHandsProperties();
    // The same choice as in IsTriggered, but kept as a flag because the pad branch below applies
    // it to a different input.
    const bool bAuto = pStats ? pStats->IsAutoFire() : (pWeapon && pWeapon->bAutoFire);
    if (m_fPoseWeight <= 0.0f)
    {
        StopRows();
        // With a pad a mine is laid from the free state without aiming.
        const int32_t nPad = player.GetPadIndex();
        const bool bFire = bAuto ? PadGoalHeld(nPad, e_PadGoal_Fire) : PadGoalJustPressed(nPad, e_PadGoal_Fire);
        // This only begins the placing action; the mine itself appears when Update finds
        // m_bLayRequested set.
        if (!player.IsKeyboardMouseMode() && bFire && player.GetActionState() == e_PersoState_Free)
            player.StartPlaceMine();
        return;
    }
    // In the raised pose the action starts only from the aim state, so a trigger held during
    // placement does not start it again.
    if (pWeapon && (bAuto ? player.IsFiring() : player.IsFirePressed()) && player.GetActionState() == e_PersoState_Aim)
        player.StartPlaceMine();
    if (!Row3Plays(e_AnimKey_AimFrontUpDown))
        PlayRows(e_AnimKey_AimFrontUpDown, 1, 1.0f, true, false);
}

void CAimCode_Mine::Update()
{
    CAimCode::Update();
    if (m_bLayRequested)
    {
        // Cleared before Fire, so a request is spent even when Fire returns early and is not
        // retried each frame.
        m_bLayRequested = 0;
        Fire();
    }
    // While the mine is raised, the ground ring of its detection radius around the player.
    if (m_fPoseWeight > kRingPoseWeight)
        if (const SWeaponValues* pWeapon = m_pOwner->GetEquipment().GetInHandsProperties())
        {
            const SVec3 P = m_pOwner->GetLogicalPosition();
            const float aPosition[3] = {P.x, P.y, P.z};
            ShowExplosionRadius(aPosition, pWeapon->fMineDetectRadius, kRingColour);
        }
}

void CAimCode_Mine::Fire()
{
    CPersonnage& player = *m_pOwner;
    CPersoEquipment& equipment = player.GetEquipment();
    int32_t nHandle = -1;
    const int32_t nItem = InHandsItem(player, &nHandle);
    const int32_t nSlot = equipment.GetInHands();
    if (nSlot < 0 || nHandle < 0 || nItem < 0)
        return;
    // The floor under the muzzle raised by 20; farther below than that, the player's own height.
    SVec3 vMuzzle, vDirection;
    player.GetAimRay(&vMuzzle, &vDirection);
    SVec3 vMine = vMuzzle;
    // The player's own height is the default and stays in place if there is no world or the query
    // hits neither a polygon nor an instance.
    vMine.y = player.GetLogicalPosition().y;
    if (g_pKelvarWorld)
    {
        const SVec3 vRaised = vMuzzle + SVec3(0.0f, kFloorReach, 0.0f);
        g_pKelvarWorld->QuerySegment(vRaised, vRaised - SVec3(0.0f, kFloorReach, 0.0f));
        // The query leaves its answer in a shared result, so it must be read before another query
        // runs. The distance is a fraction of the segment: with a reach of 20 and a raised start
        // at height 120, 0.25 gives 115.
        const SWorldQueryResult& r = WorldQueryResult;
        if (r.m_nHitState == e_WorldHit_Polygon || r.m_nHitState == e_WorldHit_Instance)
            vMine.y = vRaised.y - kFloorReach * r.m_fHitDistance;
    }
    CEntityPool* pPool = CEntityPool::Get();
    CGameEntity* pMine = pPool ? pPool->TakeEntity(kEntityTypeMine) : nullptr;
    // A full pool ends the attempt before the inventory is touched, so the player keeps the mine.
    if (!pMine)
    {
        GetPersoShell().PostNotification(0, kPoolFullText, nullptr);
        return;
    }
    // The layout is the message itself: 12 bytes of position, 4 of item and 4 of boost. The
    // assertion below stops the build if padding or a new member changes the size.
    struct
    {
        float afPosition[3];
        int32_t nItem;
        float fDamageBoost;
    } arm{{vMine.x, vMine.y, vMine.z}, nItem, player.GetStats() ? player.GetStats()->GetStat(kStatExplosiveBoost) : 0.0f};
    static_assert(sizeof(arm) == 20, "message 197 carries 20 bytes");
    pMine->SendGameplayMessage(kMessageArm, &arm, sizeof(arm));
    if (CGameComponent_Inventory* pInventory = player.GetInventory())
    {
        pInventory->RemoveItem(nHandle, 1);
        // When that was the last unit, the equipment slot is emptied so that it does not keep a
        // handle to a stack that no longer exists.
        if (!pInventory->GetInventory().GetItem(nHandle))
            equipment.SetSlotItem(nSlot, -1);
    }
    player.SendFloatEvent(kLaySound, 1.0f, false);
    m_bLaid = 1;
}
