// Last stand, death and respawn: a player whose life runs out goes down, may shoot with a sidearm, be
// revived or give up; then dies, stays dead until it respawns beside a teammate, or the game is over.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/TextTable.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/data/quests/QuestRecords.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/camp/services/CampAttack.h"
#include "game/entities/session/MenuIds.h"
#include "game/camp/services/CampEventRecords.h"

#include <algorithm>
#include <cmath>

namespace
{
// Index for CFileVar::GetValue; GetLastStandTotal multiplies the value it gives by the player's
// duration stat.
constexpr int32_t kTuningLastStandTime = 117; // "Perso Last Stand - Temps total"
constexpr int32_t kTuningRaidPenalty = 120;   // plus the difficulty
constexpr int32_t kTuningCampPenalty = 123;   // plus the difficulty
constexpr int32_t kTuningRespawnTime = 126;   // "Perso mort coop temps réapparition"
constexpr int32_t kStatLastStandDuration = 14;
constexpr int32_t kStatHealingIngested = 17;
constexpr int32_t kStatLastStandFireRate = 15;
constexpr float kGiveUpHold = CPersonnage::kGiveUpHoldTime;
constexpr const char* kGiveUpPromptText = "TEXT_PROMPT_GIVE_UP"; // the language files' name of its text
// In seconds, over 115 days: UpdateDead counts it down like any other respawn time but does not
// reach the end of it in a session.
constexpr float kDeadForever = 10000000.0f;
constexpr int32_t kMainStateMenu = 0;
constexpr int32_t kPlayModeCamp = 1;
constexpr uint16_t kEventPlayerNews = 257;
constexpr int16_t kPointsDeathPenalty = 18;
// The fall sides split at 45 degrees, so a sine or cosine above this value means the direction
// lies within 45 degrees of that axis.
constexpr float kCos45 = 0.70710678f;
constexpr int32_t kMessageTarget = 74;      // an NPC's answer: {has target, target entity id}
constexpr uint16_t kEventFollow = 283;      // with -1: follow nobody
constexpr uint16_t kEventStopFollowing = 284;
constexpr float kPoseBlend = 0.1f;
constexpr int32_t kFallMoverAnimOffset = 106; // a fall's mover animation: the fall's id less this

// The answer of an NPC to message 74.
struct STargetAnswer
{
    // The defaults stand for "no target", so a character that leaves the answer untouched is
    // skipped by DropAsNpcTarget.
    uint8_t bHasTarget = 0;
    uint8_t aPad[3] = {};
    int32_t nTarget = -1;
};
// The answer is passed as a raw pointer with its size, so its layout has to stay a flag byte,
// three bytes of padding and the id at offset 4.
static_assert(sizeof(STargetAnswer) == 8);

const SObjectRecord* RecordOf(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}

bool IsSidearm(const SObjectRecord* p)
{
    return p && p->nKind == e_ItemWeapon && (p->weapon.nWeaponType == 1 || p->weapon.nWeaponType == 2);
}

// The session's players in session order: the game session's while a game runs, else the entity layer's.
int32_t SessionPlayerCount()
{
    // SessionPlayer picks its source by the same test. Keep the two alike, or an index valid for
    // this count could address another list.
    if (const CGameSession* pSession = CGameSession::Get())
        return pSession->GetPlayerCount();
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    return pPlayers ? pPlayers->GetPlayerCount() : 0;
}

// Null is a possible result, for instance when the entity layer's player is not a CPersonnage, so
// callers test every pointer they get.
CPersonnage* SessionPlayer(int32_t n)
{
    if (const CGameSession* pSession = CGameSession::Get())
        return pSession->GetPlayer(n);
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    return pPlayers ? dynamic_cast<CPersonnage*>(pPlayers->GetPlayer(n)) : nullptr;
}

// Brings an angle into the range from 0 to a full turn. fmod keeps the sign of its input, hence
// the added turn: -90 degrees becomes 270. The last-stand code relies on this, because a negative
// aim target means "no aim".
float WrapAngle(float a)
{
    a = std::fmod(a, 2.0f * kPi);
    return a < 0.0f ? a + 2.0f * kPi : a;
}

// The shortest signed turn from a to b.
float AngleDelta(float a, float b)
{
    // From 350 to 10 degrees the raw difference is -340; it is below -180, so a full turn is added
    // and the result is +20.
    float d = std::fmod(b - a, 2.0f * kPi);
    if (d > kPi)
        d -= 2.0f * kPi;
    else if (d < -kPi)
        d += 2.0f * kPi;
    return d;
}
} // namespace

// Starts the fall and resets what the later phases read; UpdateLastStand then carries the player
// on frame by frame. pDirection may be null, which gives fall 0. It should have unit length, since
// its products with the facing are compared with the cosine of 45 degrees.
void CPersonnage::EnterLastStand(int32_t nReason, const SVec3* pDirection)
{
    // 1: no fall while closing, while hits are ignored or when already down.
    if (MainGameIsClosing() || s_bIgnoreHits || m_nDown != 0)
        return;
    // 2: life 0 and the last-stand state; the peers hear of it.
    SetLife(0.0f);
    m_fDyingTimer = 0.0f;
    // A reason of 0 is stored as 1, because any nonzero m_nDown is what refuses a second fall
    // until the player has got up.
    m_nDown = nReason != 0 ? nReason : 1;
    SetActionState(e_PersoState_LastStand);
    m_nLastStandPhase = 1;
    if (GetNetworkId() >= 0)
        CGameEntity::SendNetworkEvent(GetNetworkId(), kEventPlayerNews, nullptr, false, false);
    // 3: the side the hit came from gives the fall.
    const SVec3& f = m_Mover.GetFacing();
    int32_t nSide = 0;
    if (pDirection)
    {
        const SVec3& d = *pDirection;
        // The vertical part of the cross product of facing and direction, so its sign tells the
        // side. Facing (0,0,1) with direction (1,0,0) gives 1 and side 3; direction (-1,0,0) gives
        // -1 and side 1. Direction (0,0,1) has s = 0 and a dot product of 1, so side 2; the
        // opposite one falls through to 0.
        const float s = f.z * d.x - f.x * d.z;
        nSide = s > kCos45 ? 3 : (s < -kCos45 ? 1 : (f.x * d.x + f.y * d.y + f.z * d.z > kCos45 ? 2 : 0));
    }
    m_nLastStandFall = kAnimFallFirst + nSide;
    // During phase 1 the timer holds what is left of the fall animation; the countdown proper is
    // loaded into the same field later.
    m_fLastStandTimer = GetAnimLength(m_nLastStandFall);
    PlayOnCharacter(m_nLastStandFall, 0, false);
    QueueLoopOnCharacter(kAnimDownedLoop, 0);
    // The fall carries the player by its root motion (its mover animation, as for the hit reactions).
    if (m_pMoverAnim)
        m_pMoverAnim->Start(*this, m_nLastStandFall - kFallMoverAnimOffset, 1.0f);
    SendFloatEvent(RemapVoiceSound(kVoiceLastStandFirst + nSide), 1.0f, false);
    // 4: the last stand's values start afresh.
    m_vRequestedMove = {};
    m_vRootMove = {};
    m_fLastStandRatio = 1.0f;
    // Far enough in the past that the fire-rate test in phase 4 does not hold back the first shot.
    m_fLastShotTime = -100.0f;
    // Decided once, at the fall: GetLastStandTotal reads this flag each frame, so an item gained
    // or lost afterwards does not change the length of the countdown.
    m_bLastStandChance = HasLastStandChance() ? 1 : 0;
    // Negative means no aim heading yet, and UpdateLastStandPose does nothing until phase 4 sets
    // one.
    m_fLastStandAimTarget = -1.0f;
    m_LastStandPose = SLastStandPose{};
    // Catches the pose up with the shot counter; otherwise shots fired before the fall would start
    // the shot pose as soon as the aim begins.
    m_nPoseShots = m_nShots;
    FreeGiveUpDisplay();
    m_bGiveUpPrompt = 0;
    m_fGiveUpHold = 0.0f;
    // Has to be read before the last-stand slot is put in hands below, which replaces the current
    // selection.
    m_nLastStandInHands = m_Equipment.GetInHands();
    SelectRevivalItem();
    // The slot is emptied first, so the player falls with nothing in it; phase 2 fills it halfway
    // through the draw.
    m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, -1);
    m_Equipment.SetInHands(e_Slot_LastStandWeapon);
    // 5: a full-screen menu over the game gives way to play for the first local player.
    if (MainGameGetState() == kMainStateMenu && m_nLocalIndex == 0 && !MainGameIsMenuInStack(kMenuConnectSession))
        GetPersoShell().ReturnToPlay();
}

// True with either way out: a sidearm together with a positive last-stand stat, or a usable
// revival item. A sidearm alone does not count when the stat is 0.
bool CPersonnage::HasLastStandChance() const
{
    if (m_pStats && m_pStats->GetStat(e_PersoStat_LastStandPossibility) > 0.0f && FindSidearm() >= 0)
        return true;
    return FindRevivalItem() >= 0;
}

// Returns an inventory handle, or -1. The two weapon slots are searched before the rest of the
// inventory, so an equipped sidearm wins over one in the bag.
int32_t CPersonnage::FindSidearm() const
{
    const SInventory* pInventory = m_Equipment.GetInventory();
    if (!pInventory)
        return -1;
    for (int32_t nSlot : {int32_t(e_Slot_Weapon_01), int32_t(e_Slot_Weapon_02)})
    {
        const SItemStack* p = pInventory->GetItem(m_Equipment.GetSlotItem(nSlot));
        if (p && IsSidearm(RecordOf(p->nDefinition)))
            return m_Equipment.GetSlotItem(nSlot);
    }
    for (int32_t i = 0; i < pInventory->GetHighWater(); ++i)
        if (IsSidearm(RecordOf(pInventory->Slot(i).nDefinition)))
            return pInventory->MakeHandle(i);
    return -1;
}

// Returns the first match in slot order, not the strongest one. The stack must hold at least one
// item, restore some health and ask for no higher level than the player's.
int32_t CPersonnage::FindRevivalItem() const
{
    const SInventory* pInventory = m_Equipment.GetInventory();
    if (!pInventory)
        return -1;
    // QueryLevel is not a const method, hence the cast in this const search.
    const int32_t nLevel = const_cast<CPersonnage*>(this)->QueryLevel();
    for (int32_t i = 0; i < pInventory->GetHighWater(); ++i)
    {
        const SItemStack& stack = pInventory->Slot(i);
        const SObjectRecord* p = RecordOf(stack.nDefinition);
        if (p && stack.GetCount() > 0 && p->potion.fReviveHealth > 0.0f && p->levels.min.Get() <= nLevel)
            return pInventory->MakeHandle(i);
    }
    return -1;
}

// Puts the item phase 5 will use in the quick-use field; -1 there means that none was found.
void CPersonnage::SelectRevivalItem()
{
    m_QuickUse.nItem = FindRevivalItem();
}

// Length of the countdown in seconds. A lone player with neither sidearm nor revival item gets
// just 1 second, which is below the 1.5 seconds the give-up prompt needs, so the prompt does not
// appear.
float CPersonnage::GetLastStandTotal() const
{
    if (!m_bLastStandChance && SessionPlayerCount() <= 1)
        return 1.0f;
    const float fMultiplier = m_pStats ? m_pStats->GetStat(kStatLastStandDuration) : 1.0f;
    return CFileVar::GetValue(kTuningLastStandTime) * fMultiplier;
}

// Runs one frame of the phase machine, for the owning machine only. Phase 1 (fall) leads to 2
// (draw) and 4 (shoot), or straight to 3 (wait) without a usable sidearm. Phases 3 and 4 count
// down to Die unless ReviveFromLastStand comes first; 5 calls that method itself. It sets phase 6,
// after which the player is free again. All phases share m_fLastStandTimer, so each change of
// phase must reload it.
void CPersonnage::UpdateLastStand()
{
    if (m_nActionState != e_PersoState_LastStand || !IsLocallyOwned())
        return;
    // Worked out anew each frame, so a change in the number of players or in the duration stat
    // takes effect during the countdown.
    const float T = GetLastStandTotal();
    const float dt = m_fFrameTime;
    switch (m_nLastStandPhase)
    {
    case 1: // falling, carried by the fall's root motion
        m_vRootMove = RootMotionStep();
        m_fLastStandTimer -= dt;
        if (m_fLastStandTimer <= 0.0f)
        {
            const int32_t nSidearm = FindSidearm();
            if (!m_pStats || m_pStats->GetStat(e_PersoStat_LastStandPossibility) <= 0.0f || nSidearm < 0)
            {
                m_fLastStandTimer = T;
                m_nLastStandPhase = 3;
            }
            else
            {
                // The handle is kept for the middle of the draw, so that phase 2 equips the weapon
                // the animation was chosen for.
                m_nLastStandSidearm = nSidearm;
                m_nLastStandPhase = 2;
                const bool bInSlot = m_Equipment.FindSlotOfItem(nSidearm) == e_Slot_Weapon_01 ||
                                     m_Equipment.FindSlotOfItem(nSidearm) == e_Slot_Weapon_02;
                const int32_t nDraw = bInSlot ? kAnimDrawFromSlot : kAnimDrawFromInventory;
                PlayOnCharacter(nDraw, 0, false);
                m_fLastStandTimer = GetAnimLength(nDraw);
                // The weapon reaches the hands at mid-draw: with a 2-second animation, when 1
                // second is left.
                m_fLastStandHalf = m_fLastStandTimer * 0.5f;
                m_bSidearmDrawn = 0;
            }
        }
        return;
    case 2: // drawing the sidearm
        m_fLastStandTimer -= dt;
        // The flag makes the equipping happen once, although the timer stays below the half for
        // the rest of the draw.
        if (!m_bSidearmDrawn && m_fLastStandTimer <= m_fLastStandHalf)
        {
            m_bSidearmDrawn = 1;
            m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, m_nLastStandSidearm);
            m_Equipment.SetInHands(e_Slot_LastStandWeapon);
            // Comes after the slot is filled, as it loads the weapon that the slot refers to.
            m_Equipment.LoadAmmunition(e_Slot_LastStandWeapon);
        }
        if (m_fLastStandTimer <= 0.0f)
        {
            m_nLastStandPhase = 4;
            m_fLastStandTimer = T;
            PlayOnCharacter(kAnimLastStandAim, 0, true);
            const SVec3& f = m_Mover.GetFacing();
            // Heading and target start equal, at the facing, so the pose begins straight ahead
            // instead of easing in from an old heading.
            m_fLastStandAimHeading = m_fLastStandAimTarget = WrapAngle(std::atan2(f.x, f.z));
            m_LastStandPose.fTime = 0.0f;
        }
        return;
    case 4: // shooting with the sidearm, paced by the fire rate, toward the aim point
        // An aim point within 1 unit horizontally gives no dependable heading, so the previous
        // target is kept.
        if (const SVec3 d = m_vAimPoint - m_vLogical; d.x * d.x + d.z * d.z > 1.0f)
            m_fLastStandAimTarget = WrapAngle(std::atan2(d.x, d.z));
        if (auto* pCode = dynamic_cast<CAimCode_FireArms*>(GetAimCode()); pCode && PadGoalHeld(m_nPad, e_PadGoal_Fire))
        {
            const float fRate = m_pStats ? m_pStats->GetStat(kStatLastStandFireRate) : 1.0f;
            const float fNow = GetEngineClockTime();
            // The stat divides the weapon's interval: 0.3 seconds at a rate of 0.5 becomes 0.6
            // seconds between shots. The test for a positive rate comes first, so 0 means no shots
            // and no division by zero.
            if (fRate > 0.0f && pCode->GetFireInterval() / fRate <= fNow - m_fLastShotTime)
            {
                // Set before the ammunition test, so a pull on an empty weapon also waits out the
                // interval before the next attempt.
                m_fLastShotTime = fNow;
                const SWeaponValues* pWeapon = m_Equipment.GetInHandsProperties();
                // A weapon that needs no ammunition fires regardless; when there are no weapon
                // values, the ammunition held decides.
                if ((pWeapon && !pWeapon->bNeedAmmo) || pCode->GetAmmunitionHeld() > 0)
                {
                    pCode->RequestShot();
                    // AdvanceLastStandPoseTime notices the change in this counter and starts the
                    // shot pose.
                    ++m_nShots;
                }
            }
        }
        UpdateLastStandCountdown(T);
        return;
    case 3: UpdateLastStandCountdown(T); return;
    case 5: // using a revival item
        m_fLastStandTimer -= dt;
        if (m_fLastStandTimer <= 0.0f)
            ReviveFromLastStand(m_QuickUse.nItem, 0.0f);
        return;
    case 6: // getting up
        m_fLastStandTimer -= dt;
        // Only the last part of the animation, below kGetUpGroundProbe, can be cut short; before
        // that the ground is not looked at.
        if (m_fLastStandTimer < kGetUpGroundProbe && IsGroundUnder())
            m_fLastStandTimer = 0.0f; // the ground is under the player: stand at once
        if (m_fLastStandTimer <= 0.0f)
        {
            m_bRespawned = 1;
            SetActionState(e_PersoState_Free);
            // Clearing this lets EnterLastStand accept a new fall.
            m_nDown = 0;
            m_nLastStandPhase = 0;
            if (m_pAttackHistory)
                m_pAttackHistory->Clear();
        }
        return;
    default: return;
    }
}

// Shared by phases 3 and 4. It may end in Die, which changes the action state, so callers do
// nothing more after it in that frame.
void CPersonnage::UpdateLastStandCountdown(float T)
{
    // The total can shrink in mid-countdown; the clamp keeps the ratio at 1 or below.
    if (m_fLastStandTimer > T)
        m_fLastStandTimer = T;
    m_fLastStandRatio = T > 0.0f ? m_fLastStandTimer / T : 0.0f;
    m_fLastStandTimer -= m_fFrameTime;
    // Giving up: the prompt shows while at least 1.5 s are left; use held for 1.5 s ends the countdown,
    // its progress shown at the player; releasing starts the hold again.
    m_bGiveUpPrompt = m_fLastStandTimer >= kGiveUpHold ? 1 : 0;
    // The prompt has to stay up for the whole hold while the countdown goes on, so a hold begun
    // with less than about 3 seconds left cannot finish. Begun at 2.9, it loses the prompt after
    // 1.4 seconds and its progress is cleared.
    if (m_bGiveUpPrompt)
    {
        DrawPrompt(CTextTable::GetTextId(kGiveUpPromptText), this, true, true);
        if (PadGoalHeld(m_nPad, e_PadGoal_Use))
        {
            m_fGiveUpHold += m_fFrameTime;
            m_nGiveUpDisplay = GetPersoShell().ShowHoldProgress(this, m_nGiveUpDisplay, std::fmin(GetGiveUpFill(), 1.0f));
            // The small tolerance keeps rounding in the summed frame times from asking for one
            // more frame. The timer set to 0 here reaches Die further down in the same call.
            if (m_fGiveUpHold >= kGiveUpHold - 1e-4f)
                m_fLastStandTimer = 0.0f;
        }
        else
        {
            m_fGiveUpHold = 0.0f;
            FreeGiveUpDisplay();
        }
    }
    else
    {
        m_fGiveUpHold = 0.0f;
        FreeGiveUpDisplay();
    }
    if (m_fLastStandTimer <= 0.0f)
    {
        m_bGiveUpPrompt = 0;
        m_fGiveUpHold = 0.0f;
        FreeGiveUpDisplay();
        Die();
    }
}

// Can be called at any time: -1 marks that no display is held, so a second call frees nothing.
void CPersonnage::FreeGiveUpDisplay()
{
    if (m_nGiveUpDisplay >= 0)
        GetPersoShell().FreeHoldProgress(m_nGiveUpDisplay);
    m_nGiveUpDisplay = -1;
}

// Works in phases 3 to 5 only; calls during the fall, the draw or the getting up are ignored. With
// a valid nItem the health comes from the item and fFactor is overwritten; with a negative one
// fFactor is the share of maximum life to restore.
void CPersonnage::ReviveFromLastStand(int32_t nItem, float fFactor)
{
    if (m_nActionState != e_PersoState_LastStand || m_nLastStandPhase < 3 || m_nLastStandPhase > 5)
        return;
    m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, -1);
    m_Equipment.SetInHands(e_Slot_LastStandWeapon);
    if (nItem >= 0)
    {
        const SInventory* pInventory = m_Equipment.GetInventory();
        const SItemStack* pStack = pInventory ? pInventory->GetItem(nItem) : nullptr;
        const SObjectRecord* p = pStack ? RecordOf(pStack->nDefinition) : nullptr;
        const float fBonus = m_pStats ? m_pStats->GetStat(kStatHealingIngested) : 1.0f;
        // The record holds a percentage: 50 with a healing stat of 1.2 gives 0.6 of maximum life.
        // A handle that leads to no record gives 0.
        fFactor = p ? p->potion.fReviveHealth * 0.01f * fBonus : 0.0f;
    }
    // Must come before the clamp, because std::clamp lets a NaN through.
    if (!std::isfinite(fFactor))
        fFactor = 0.0f;
    SetLife(std::clamp(m_fMaxLife * fFactor, 0.0f, m_fMaxLife));
    m_nLastStandPhase = 6;
    m_fLastStandTimer = GetAnimLength(kAnimGetUp);
    PlayOnCharacter(kAnimGetUp, 0, false);
    m_fLastStandAimTarget = -1.0f;
    m_bGiveUpPrompt = 0;
    m_fGiveUpHold = 0.0f;
    FreeGiveUpDisplay();
}

// Ends the last stand. The extra second on the timer leaves a pause after the death animation
// before UpdateDying goes on, and the time of death later marks this player as a possible respawn
// point.
void CPersonnage::Die()
{
    SetActionState(e_PersoState_Dying);
    PlayOnCharacter(kAnimDeath, 0, false);
    ++m_nDeaths;
    m_fDyingTimer = GetAnimLength(kAnimDeath) + 1.0f;
    m_fTimeOfDeath = GetEngineClockTime();
}

void CPersonnage::UpdateDying()
{
    // Together with the test after the subtraction, this lets the rest of the method run once
    // only, in the frame where the timer crosses 0.
    if (m_fDyingTimer <= 0.0f)
        return;
    m_fDyingTimer -= m_fFrameTime;
    if (m_fDyingTimer > 0.0f)
        return;
    // Stands before the check for a lone player, so the penalty applies whether or not the game is
    // over; clearing the flag prevents a second charge.
    if (MainGameGetGameMode() == kPlayModeCamp && m_bDeathPenalty)
    {
        m_nLostExperience = ApplyDeathPenalty();
        m_bDeathPenalty = 0;
    }
    if (SessionPlayerCount() < 2)
    {
        MainGameOpenMenu(kMenuGameOver, nullptr);
        return;
    }
    // Set before the loop below, which counts this player among the dead as well.
    SetActionState(e_PersoState_Dead);
    m_fDeadTimer = CFileVar::GetValue(kTuningRespawnTime);
    bool bAllDead = true;
    for (int32_t i = 0; i < SessionPlayerCount(); ++i)
        if (const CPersonnage* p = SessionPlayer(i))
            bAllDead = bAllDead && p->m_nActionState == e_PersoState_Dead;
    if (bAllDead)
    {
        m_fDeadTimer = kDeadForever;
        MainGameOpenMenu(kMenuGameOver, nullptr);
    }
    GetPersoShell().BlendCameras(1.5f, 4);
    DropAsNpcTarget();
}

// Asks each listed character for its target and makes those that name this player let go. Without
// a network id there is nothing to compare with, so nothing is sent.
void CPersonnage::DropAsNpcTarget()
{
    const int32_t nId = GetNetworkId();
    if (nId < 0)
        return;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        if (!p || p == this || p->GetNetworkId() < 0)
            continue;
        // Declared inside the loop so that every character starts from "no target" and cannot
        // inherit the previous one's answer.
        STargetAnswer answer;
        p->SendGameplayMessage(kMessageTarget, &answer, sizeof(answer));
        if (!answer.bHasTarget || answer.nTarget != nId)
            continue;
        int32_t nNobody = -1;
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nNobody, sizeof(nNobody), &node);
        CGameEntity::SendNetworkEvent(p->GetNetworkId(), kEventStopFollowing, nullptr, true, false);
        CGameEntity::SendNetworkEvent(p->GetNetworkId(), kEventFollow, &list, true, false);
    }
}

int32_t CPersonnage::ApplyDeathPenalty()
{
    const int32_t nDifficulty = GetPersoShell().GetDifficulty();
    const int32_t nPoints = GetPoints();
    // The fraction is cut off: 10 percent of 55 points is 5.5, so 5 are lost. Of 5 points it would
    // be 0, which the next test raises to 1; a player with 0 points loses nothing.
    int32_t nLoss = int32_t(CFileVar::GetValue(kTuningCampPenalty + nDifficulty) * float(nPoints) / 100.0f);
    if (nPoints > 0 && nLoss < 1)
        nLoss = 1;
    if (GetNetworkId() >= 0)
    {
        // Negative, as the points event carries a change in points; the method itself returns the
        // loss as a positive number.
        int32_t nAmount = -nLoss;
        int16_t nKind = kPointsDeathPenalty;
        Network::PackList list;
        Network::SPackField aNodes[2];
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nAmount, sizeof(nAmount), &aNodes[0]);
        Network::PackList::AddField(&list, &nKind, sizeof(nKind), &aNodes[1]);
        CGameEntity::SendNetworkEvent(GetNetworkId(), CGameComponent_Camp_AttackBuilding::kEventPoints, &list, false, false);
        CGameEntity::SendNetworkEvent(GetNetworkId(), CampRecords::e_CampEvent_Changed, nullptr, false, false);
    }
    return nLoss;
}

// Counts down to the respawn. A blocking quest freezes the timer where it stands instead of
// restarting it.
void CPersonnage::UpdateDead()
{
    if (!IsRespawnBlocked())
        m_fDeadTimer -= m_fFrameTime;
    if (m_fDeadTimer > 0.0f)
        return;
    // The teammate to respawn beside: standing, else in last stand, else the last one who died.
    const int32_t nPlayers = SessionPlayerCount();
    CPersonnage* pTeammate = nullptr;
    for (int32_t i = 0; i < nPlayers && !pTeammate; ++i)
        if (CPersonnage* p = SessionPlayer(i); p && p != this && !p->IsDown() && !p->IsDownOrDead())
            pTeammate = p;
    for (int32_t i = 0; i < nPlayers && !pTeammate; ++i)
        if (CPersonnage* p = SessionPlayer(i); p && p != this && p->m_nActionState == e_PersoState_LastStand)
            pTeammate = p;
    // Walking backward favours the highest session index. The time of death is only tested for
    // being above 0, that is, for the player having died.
    if (!pTeammate)
        for (int32_t i = nPlayers - 1; i >= 0 && !pTeammate; --i)
            if (CPersonnage* p = SessionPlayer(i); p && p != this && p->m_fTimeOfDeath > 0.0f)
                pTeammate = p;
    // With nobody to stand beside, the player stays dead; the timer remains at or below 0, so the
    // search is repeated on the next call.
    if (!pTeammate)
        return;
    m_bRespawned = 1;
    TeleportTo(pTeammate->GetLogicalPosition());
    // ResetState works on the whole player, so the slot is saved before it and put back after it.
    const int32_t nSlot = m_nSlot;
    ResetState(true);
    m_nSlot = nSlot;
    GetPersoShell().BlendCameras(1.5f, 3);
}

// Whatever is absent, be it manager, tracker, followed quest (id 0) or its record, counts as not
// blocked, so the respawn goes on.
bool CPersonnage::IsRespawnBlocked() const
{
    // Out of the camp, the quest the level's tracker follows may hold the dead until it ends.
    if (MainGameGetGameMode() == kPlayModeCamp)
        return false;
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return false;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, sizeof(answer));
    const SQuestRecord* pQuest = answer.nQuestId != 0 ? FindQuestRecord(static_cast<uint32_t>(answer.nQuestId)) : nullptr;
    return pQuest && pQuest->bBlocksRespawn;
}

// Full in phases 1 and 2, where the timer measures animations and not the time left. In phases 5
// and 6 it stays at the last value the countdown wrote.
float CPersonnage::GetLastStandGauge() const
{
    if (m_nActionState != e_PersoState_LastStand)
        return 0.0f;
    return m_nLastStandPhase <= 2 ? 1.0f : m_fLastStandRatio;
}

// Gives the very large kDeadForever value once all players are dead, and may be 0 or less while no
// teammate is found.
float CPersonnage::GetRespawnCountdown() const
{
    return m_nActionState == e_PersoState_Dead ? m_fDeadTimer : 0.0f;
}

// Does not look at the current state or the respawn timer, so the caller decides when a revival is
// allowed.
void CPersonnage::ReviveAt(const SVec3& vPosition)
{
    m_bRespawned = 1;
    m_fDeadTimer = 0.0f;
    TeleportTo(vPosition);
    const int32_t nSlot = m_nSlot;
    ResetState(true);
    m_nSlot = nSlot;
}

int32_t CPersonnage::GetCampPenaltyPercent()
{
    return int32_t(CFileVar::GetValue(kTuningCampPenalty + GetPersoShell().GetDifficulty()));
}

int32_t CPersonnage::GetRaidXpPenaltyPercent()
{
    int64_t nDeaths = 0;
    for (int32_t i = 0; i < SessionPlayerCount(); ++i)
        if (const CPersonnage* p = SessionPlayer(i))
            nDeaths += p->m_nDeaths;
    // The percentage per death is cut to a whole number before multiplying: 12.5 counts as 12, so
    // 3 deaths cost 36. The 64-bit product cannot wrap before the clamp; 10 deaths at 12 give 120,
    // returned as 100.
    const int64_t nPercent = nDeaths * int64_t(CFileVar::GetValue(kTuningRaidPenalty + GetPersoShell().GetDifficulty()));
    return int32_t(std::clamp<int64_t>(nPercent, 0, 100));
}

// ---- the downed pose ----

void CPersonnage::UpdateLastStandPose()
{
    // A remote player's fall is known through the replicated state, so that is accepted as well.
    const bool bDown = m_nActionState == e_PersoState_LastStand ||
                       (IsRemote() && m_nReplicatedActionState == e_PersoState_LastStand);
    if (!bDown || m_fLastStandAimTarget < 0.0f)
        return;
    // 1: the aim heading eases toward its target.
    m_fLastStandAimHeading = WrapAngle(m_fLastStandAimHeading +
                                       AngleDelta(m_fLastStandAimHeading, m_fLastStandAimTarget) * kPoseBlend);
    // 2: the pose time.
    AdvanceLastStandPoseTime();
    // 3: the two directional aims around the angle from the facing to the heading.
    const SVec3& f = m_Mover.GetFacing();
    // Positive angles turn from +z toward +x and choose the right-hand column. Facing 350 degrees
    // with a heading of 10 gives +20, not -340.
    const float fDelta = AngleDelta(WrapAngle(std::atan2(f.x, f.z)), m_fLastStandAimHeading);
    const float c = std::fabs(fDelta);
    const bool bRight = fDelta >= 0.0f;
    struct SQuadrant
    {
        int32_t nRight[2], nLeft[2];
        const char* pRight;
        const char* pLeft;
    };
    // One row for each 45 degrees away from the facing, with an animation pair for either side.
    static constexpr SQuadrant kQuadrants[4] = {
        {{254, 258}, {254, 262}, "FRONT - FRONT RIGHT", "FRONT - FRONT LEFT"},
        {{258, 282}, {262, 266}, "FRONT RIGHT - RIGHT", "FRONT LEFT - LEFT"},
        {{278, 282}, {270, 266}, "RIGHT - BACK RIGHT", "LEFT - BACK LEFT"},
        {{278, 274}, {270, 274}, "BACK RIGHT - BACK", "BACK LEFT - BACK"},
    };
    const int32_t nQuadrant = c <= kPi * 0.25f ? 0 : (c <= kPi * 0.5f ? 1 : (c <= kPi * 0.75f ? 2 : 3));
    const SQuadrant& q = kQuadrants[nQuadrant];
    const int32_t* pIds = bRight ? q.nRight : q.nLeft;
    // The shot versions lie at one fixed distance from the aims, so the same table serves both.
    const int32_t nOffset = m_LastStandPose.bShot ? kLastStandShotOffset : 0;
    m_LastStandPose.nFirst = pIds[0] + nOffset;
    m_LastStandPose.nSecond = pIds[1] + nOffset;
    // Position within the 45-degree step: a turn of 30 degrees to the right uses the first row,
    // with 254 at full weight and 258 at 30/45, about 0.67.
    m_LastStandPose.fWeight = std::fmod(c, kPi * 0.25f) / (kPi * 0.25f);
    ScreenPrintf("Perso LAST STAND : %s", bRight ? q.pRight : q.pLeft);
    // 4: the aims' weights on their animation rows.
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
    {
        const int32_t anRows[2] = {3, 4};
        const int32_t anAnims[2] = {m_LastStandPose.nFirst, m_LastStandPose.nSecond};
        const float afWeights[2] = {1.0f, m_LastStandPose.fWeight};
        for (int32_t i = 0; i < 2; ++i)
        {
            // Play is called only when the animation changes, while weight and time are set on
            // every call; the shared time keeps the two rows in step.
            if (pAnims->GetCurrentAnim(anRows[i]) != anAnims[i])
                pAnims->Play(anAnims[i], 0.0f, anRows[i], 0, afWeights[i]);
            pAnims->SetRowWeight(afWeights[i], anRows[i], false);
            pAnims->SetTime(m_LastStandPose.fTime, anRows[i]);
        }
    }
}

// Moves the pose clock. A changed shot count restarts it in the shot version, even if the previous
// shot pose is still running; several shots between two calls count as one.
void CPersonnage::AdvanceLastStandPoseTime()
{
    if (m_nShots != m_nPoseShots)
    {
        m_nPoseShots = m_nShots;
        m_LastStandPose.bShot = 1;
        m_LastStandPose.fTime = 0.0f;
        return;
    }
    m_LastStandPose.fTime += m_fFrameTime;
    if (m_LastStandPose.bShot)
    {
        const float fLength = GetAnimLength(kAnimLastStandAim + kLastStandShotOffset);
        // When the shot animation has run out, the pose goes back to the aim loop from its start.
        if (m_LastStandPose.fTime >= fLength)
        {
            m_LastStandPose.bShot = 0;
            m_LastStandPose.fTime = 0.0f;
        }
        return;
    }
    const float fLength = GetAnimLength(kAnimLastStandAim);
    // Wraps the time so that the aim loops. The length test avoids fmod by 0, which would give a
    // NaN as the time.
    m_LastStandPose.fTime = fLength > 0.0f ? std::fmod(m_LastStandPose.fTime, fLength) : 0.0f;
}
