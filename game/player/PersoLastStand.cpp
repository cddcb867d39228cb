// Last stand, death and respawn: a player whose life runs out goes down, may shoot with a sidearm, be
// revived or give up; then dies, stays dead until it respawns beside a teammate, or the game is over.
#include "game/player/Personnage.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/GameDataXML.h"
#include "game/data/ItemRecords.h"
#include "game/data/TuningFile.h"
#include "game/entities/GameSession.h"
#include "game/entities/MainGameValues.h"
#include "game/entities/PackList.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/AimCodes.h"
#include "game/player/PadGoals.h"
#include "game/player/PersoShell.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kTuningLastStandTime = 117; // "Perso Last Stand - Temps total"
constexpr int32_t kTuningRaidPenalty = 120;   // plus the difficulty
constexpr int32_t kTuningCampPenalty = 123;   // plus the difficulty
constexpr int32_t kTuningRespawnTime = 126;   // "Perso mort coop temps réapparition"
constexpr int32_t kStatLastStandDuration = 14;
constexpr int32_t kStatHealingIngested = 17;
constexpr int32_t kGoalUse = 34;
constexpr int32_t kGoalFire = 23;
constexpr int32_t kStatLastStandFireRate = 15;
constexpr float kGiveUpHold = 1.5f;
// In seconds this is about 115 days, so the respawn countdown in UpdateDead does not run out once
// the game is over.
constexpr float kDeadForever = 10000000.0f;
constexpr int32_t kMainStateMenu = 0;
constexpr int32_t kPlayModeCamp = 1;
constexpr uint16_t kEventPlayerNews = 257;
constexpr uint16_t kEventPoints = 309;
constexpr uint16_t kEventSave = 268;
constexpr int16_t kPointsDeathPenalty = 18;
constexpr float kCos45 = 0.70710678f;
constexpr int32_t kMenuHoldingPlay = 52;

const SObjectRecord* RecordOf(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}

// Accepts null, so the result of RecordOf can be passed straight in. The weapon fields are read
// just for weapon records.
bool IsSidearm(const SObjectRecord* p)
{
    return p && p->nKind == e_ItemWeapon && (p->weapon.nWeaponType == 1 || p->weapon.nWeaponType == 2);
}

// No session counts as 0 players, which the callers treat like playing alone.
int32_t SessionPlayerCount()
{
    const CGameSession* pSession = CGameSession::Get();
    return pSession ? pSession->GetPlayerCount() : 0;
}
} // namespace

// Starts phase 1 of the last stand. A player already down is turned away by m_nDown, so further
// hits can't restart the fall or refill the countdown.
void CPersonnage::EnterLastStand(int32_t nReason, const SVec3* pDirection)
{
    // 1
    if (MainGameIsClosing() || s_bIgnoreHits || m_nDown != 0)
        return;
    // 2
    SetLife(0.0f);
    m_fDyingTimer = 0.0f;
    // Nonzero means down, so a reason of 0 is stored as 1; otherwise the check above would let the
    // player go down again.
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
        // The sideways part of the hit direction relative to the facing. Facing (0,0,1) with
        // direction (1,0,0) gives s = 1 and side 3, while (-1,0,0) gives side 1. Direction (0,0,1)
        // gives s = 0 and a dot product of 1, so side 2; the opposite direction, or none at all,
        // gives 0. The 45 degree limits assume unit vectors.
        const float s = f.z * d.x - f.x * d.z;
        nSide = s > kCos45 ? 3 : (s < -kCos45 ? 1 : (f.x * d.x + f.y * d.y + f.z * d.z > kCos45 ? 2 : 0));
    }
    m_nLastStandFall = kAnimFallFirst + nSide;
    m_fLastStandTimer = GetAnimLength(m_nLastStandFall);
    // 4
    m_vRequestedMove = {};
    m_fLastStandRatio = 1.0f;
    // Far enough in the past that the first shot need not wait for the fire interval.
    m_fLastShotTime = -100.0f;
    // Decided once on going down; GetLastStandTotal reads this stored answer during the whole last
    // stand.
    m_bLastStandChance = HasLastStandChance() ? 1 : 0;
    m_fGiveUpHold = 0.0f;
    // Must be read before SetInHands below switches to the last stand slot. That slot stays empty
    // until phase 2 puts the sidearm into it.
    m_nLastStandInHands = m_Equipment.GetInHands();
    SelectRevivalItem();
    m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, -1);
    m_Equipment.SetInHands(e_Slot_LastStandWeapon);
    // 5: a full-screen menu over the game gives way to play for the first local player.
    if (MainGameGetState() == kMainStateMenu && m_nLocalIndex == 0 && !MainGameIsMenuInStack(kMenuHoldingPlay))
        GetPersoShell().ReturnToPlay();
}

// Either way is enough: the stat together with a sidearm, or a usable revival item. Without stats,
// the item alone can give a chance.
bool CPersonnage::HasLastStandChance() const
{
    if (m_pStats && m_pStats->GetStat(e_PersoStat_LastStandPossibility) > 0.0f && FindSidearm() >= 0)
        return true;
    return FindRevivalItem() >= 0;
}

// Returns an inventory handle, or -1. The two weapon slots come first, so an equipped sidearm wins
// over one lying earlier in the inventory.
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

int32_t CPersonnage::FindRevivalItem() const
{
    const SInventory* pInventory = m_Equipment.GetInventory();
    if (!pInventory)
        return -1;
    int32_t nLevel = 0;
    // The player level is fetched by a draw message, which needs the const_cast. If nothing
    // answers, the level stays 0 and items with a higher minimum level are refused.
    const_cast<CPersonnage*>(this)->SendDrawMessage(CPersoEquipment::kMessagePlayerLevel, &nLevel, sizeof(nLevel));
    for (int32_t i = 0; i < pInventory->GetHighWater(); ++i)
    {
        const SItemStack& stack = pInventory->Slot(i);
        const SObjectRecord* p = RecordOf(stack.nDefinition);
        // Takes the first match in inventory order, not the strongest one: the stack must not be
        // empty, must restore some life and must be allowed at the player's level.
        if (p && stack.GetCount() > 0 && p->potion.fReviveHealth > 0.0f && p->levels.min.Get() <= nLevel)
            return pInventory->MakeHandle(i);
    }
    return -1;
}

void CPersonnage::SelectRevivalItem()
{
    m_QuickUse.nItem = FindRevivalItem();
}

float CPersonnage::GetLastStandTotal() const
{
    // Alone and without a chance, the countdown lasts one second. Otherwise it is the tuned time
    // times the duration stat, so 30 s at 1.5 gives 45 s.
    if (!m_bLastStandChance && SessionPlayerCount() <= 1)
        return 1.0f;
    const float fMultiplier = m_pStats ? m_pStats->GetStat(kStatLastStandDuration) : 1.0f;
    return CFileVar::GetValue(kTuningLastStandTime) * fMultiplier;
}

// Runs the phases on the owning peer: 1 falls, then goes to 2 and 4 with a sidearm or to 3 without
// one. Phases 3 and 4 count down to Die. Phase 5 waits for the revival item to take effect, and
// phase 6 gets up and returns the player to the free state.
void CPersonnage::UpdateLastStand()
{
    if (m_nActionState != e_PersoState_LastStand || !IsLocallyOwned())
        return;
    const float T = GetLastStandTotal();
    const float dt = m_fFrameTime;
    switch (m_nLastStandPhase)
    {
    case 1: // falling
        m_fLastStandTimer -= dt;
        if (m_fLastStandTimer <= 0.0f)
        {
            const int32_t nSidearm = FindSidearm();
            // Checked again after the fall instead of relying on the answer stored on going down,
            // since that one can also be true because of a revival item alone.
            if (!m_pStats || m_pStats->GetStat(e_PersoStat_LastStandPossibility) <= 0.0f || nSidearm < 0)
            {
                m_fLastStandTimer = T;
                m_nLastStandPhase = 3;
            }
            else
            {
                m_nLastStandSidearm = nSidearm;
                m_nLastStandPhase = 2;
                const bool bInSlot = m_Equipment.FindSlotOfItem(nSidearm) == e_Slot_Weapon_01 ||
                                     m_Equipment.FindSlotOfItem(nSidearm) == e_Slot_Weapon_02;
                m_fLastStandTimer = GetAnimLength(bInSlot ? kAnimDrawFromSlot : kAnimDrawFromInventory);
                // The weapon appears halfway through the animation: for a 2 s draw, when 1 s is
                // left.
                m_fLastStandHalf = m_fLastStandTimer * 0.5f;
                m_bSidearmDrawn = 0;
            }
        }
        return;
    case 2: // drawing the sidearm
        m_fLastStandTimer -= dt;
        // The flag makes this happen once, as the timer stays below the half mark for the rest of
        // the phase.
        if (!m_bSidearmDrawn && m_fLastStandTimer <= m_fLastStandHalf)
        {
            m_bSidearmDrawn = 1;
            m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, m_nLastStandSidearm);
            m_Equipment.SetInHands(e_Slot_LastStandWeapon);
            m_Equipment.LoadAmmunition(e_Slot_LastStandWeapon);
        }
        if (m_fLastStandTimer <= 0.0f)
        {
            m_nLastStandPhase = 4;
            // The full time starts here, so falling and drawing don't use up any of the countdown.
            m_fLastStandTimer = T;
        }
        return;
    case 4: // shooting with the sidearm, paced by the fire rate
        if (auto* pCode = dynamic_cast<CAimCode_FireArms*>(GetAimCode()); pCode && PadGoalHeld(m_nPad, kGoalFire))
        {
            const float fRate = m_pStats ? m_pStats->GetStat(kStatLastStandFireRate) : 1.0f;
            const float fNow = GetEngineClockTime();
            // The rate divides the interval: 0.5 s at rate 2 allows a shot each 0.25 s. A rate of
            // 0 stops firing and avoids the division.
            if (fRate > 0.0f && pCode->GetFireInterval() / fRate <= fNow - m_fLastShotTime)
            {
                // Set before the ammunition check, so an empty weapon is also tried just once per
                // interval.
                m_fLastShotTime = fNow;
                const SWeaponValues* pWeapon = m_Equipment.GetInHandsProperties();
                if ((pWeapon && !pWeapon->bNeedAmmo) || pCode->GetAmmunitionHeld() > 0)
                {
                    pCode->RequestShot();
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
        // Cuts off the last second of the animation: a 3 s get-up ends after about 2 s.
        if (m_fLastStandTimer < 1.0f)
            m_fLastStandTimer = 0.0f; // the ground is under the player: stand at once
        if (m_fLastStandTimer <= 0.0f)
        {
            m_bRespawned = 1;
            SetActionState(e_PersoState_Free);
            // Clearing this lets EnterLastStand accept the player again.
            m_nDown = 0;
            m_nLastStandPhase = 0;
            if (m_pAttackHistory)
                m_pAttackHistory->Clear();
        }
        return;
    default: return;
    }
}

void CPersonnage::UpdateLastStandCountdown(float T)
{
    // T is computed anew each update and can shrink, for example to 1 s when the last teammate
    // leaves a player without a chance. The remaining time follows it down, which keeps the ratio
    // at 1 or less.
    if (m_fLastStandTimer > T)
        m_fLastStandTimer = T;
    m_fLastStandRatio = T > 0.0f ? m_fLastStandTimer / T : 0.0f;
    m_fLastStandTimer -= m_fFrameTime;
    // Giving up: the use input held for 1.5 s while at least 1.5 s are left.
    if (m_fLastStandTimer >= kGiveUpHold)
    {
        if (PadGoalHeld(m_nPad, kGoalUse))
        {
            // Letting go of the input sets the hold back to 0, so short presses don't add up.
            m_fGiveUpHold += m_fFrameTime;
            // The small tolerance absorbs rounding in the summed frame times. The timer drops to 0
            // here, so Die follows in this same call.
            if (m_fGiveUpHold >= kGiveUpHold - 1e-4f)
                m_fLastStandTimer = 0.0f;
        }
        else
            m_fGiveUpHold = 0.0f;
    }
    if (m_fLastStandTimer <= 0.0f)
        Die();
}

// Life comes from an item when nItem is a handle, which replaces fFactor, or from fFactor when
// nItem is negative. Calls while the player is falling, drawing or already getting up do nothing.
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
        // A revive value of 50 with a bonus of 1.2 gives 0.6, so 120 life out of 200. A handle
        // that leads to no record gives 0.
        fFactor = p ? p->potion.fReviveHealth * 0.01f * fBonus : 0.0f;
    }
    // Needed before the clamp, since std::clamp would let a NaN through into the life value.
    if (!std::isfinite(fFactor))
        fFactor = 0.0f;
    SetLife(std::clamp(m_fMaxLife * fFactor, 0.0f, m_fMaxLife));
    m_nLastStandPhase = 6;
    m_fLastStandTimer = GetAnimLength(kAnimGetUp);
}

// The death count feeds the raid experience penalty, and the time of death marks this player as a
// possible respawn point for teammates in UpdateDead. The extra second keeps the body down a
// little after the animation.
void CPersonnage::Die()
{
    SetActionState(e_PersoState_Dying);
    ++m_nDeaths;
    m_fDyingTimer = GetAnimLength(kAnimDeath) + 1.0f;
    m_fTimeOfDeath = GetEngineClockTime();
}

void CPersonnage::UpdateDying()
{
    // Once the timer has run out, later updates stop here, so the penalty and the menu below are
    // handled once per death.
    if (m_fDyingTimer <= 0.0f)
        return;
    m_fDyingTimer -= m_fFrameTime;
    if (m_fDyingTimer > 0.0f)
        return;
    if (MainGameGetGameMode() == kPlayModeCamp && m_bDeathPenalty)
    {
        ApplyDeathPenalty();
        m_bDeathPenalty = 0;
    }
    const CGameSession* pSession = CGameSession::Get();
    // A player alone stays in the dying state with the game over menu open. Past this point there
    // are at least two players, so pSession can't be null.
    if (SessionPlayerCount() < 2)
    {
        MainGameOpenMenu(kGameOverMenu, nullptr);
        return;
    }
    // Set before the loop, so this player counts as dead in the check of the whole team.
    SetActionState(e_PersoState_Dead);
    m_fDeadTimer = CFileVar::GetValue(kTuningRespawnTime);
    bool bAllDead = true;
    for (int32_t i = 0; i < pSession->GetPlayerCount(); ++i)
        if (const CPersonnage* p = pSession->GetPlayer(i))
            bAllDead = bAllDead && p->m_nActionState == e_PersoState_Dead;
    if (bAllDead)
    {
        m_fDeadTimer = kDeadForever;
        MainGameOpenMenu(kGameOverMenu, nullptr);
    }
    GetPersoShell().BlendCameras(1.5f, 4);
}

int32_t CPersonnage::ApplyDeathPenalty()
{
    const int32_t nDifficulty = GetPersoShell().GetDifficulty();
    const int32_t nPoints = GetPoints();
    // The fraction is cut off: 5 percent of 130 points is 6.5 and costs 6. For 10 points it would
    // be 0, which the next check raises to 1; a player without points loses nothing.
    int32_t nLoss = int32_t(CFileVar::GetValue(kTuningCampPenalty + nDifficulty) * float(nPoints) / 100.0f);
    if (nPoints > 0 && nLoss < 1)
        nLoss = 1;
    if (GetNetworkId() >= 0)
    {
        int32_t nAmount = -nLoss;
        int16_t nKind = kPointsDeathPenalty;
        Network::PackList list;
        Network::SPackField aNodes[2];
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nAmount, sizeof(nAmount), &aNodes[0]);
        Network::PackList::AddField(&list, &nKind, sizeof(nKind), &aNodes[1]);
        CGameEntity::SendNetworkEvent(GetNetworkId(), kEventPoints, &list, false, false);
        CGameEntity::SendNetworkEvent(GetNetworkId(), kEventSave, nullptr, false, false);
    }
    return nLoss;
}

void CPersonnage::UpdateDead()
{
    // A block pauses the countdown instead of resetting it.
    if (!IsRespawnBlocked())
        m_fDeadTimer -= m_fFrameTime;
    if (m_fDeadTimer > 0.0f)
        return;
    const CGameSession* pSession = CGameSession::Get();
    if (!pSession)
        return;
    // The teammate to respawn beside: standing, else in last stand, else the last one who died.
    CPersonnage* pTeammate = nullptr;
    for (int32_t i = 0; i < pSession->GetPlayerCount() && !pTeammate; ++i)
        if (CPersonnage* p = pSession->GetPlayer(i); p && p != this && !p->IsDown() && !p->IsDownOrDead())
            pTeammate = p;
    for (int32_t i = 0; i < pSession->GetPlayerCount() && !pTeammate; ++i)
        if (CPersonnage* p = pSession->GetPlayer(i); p && p != this && p->m_nActionState == e_PersoState_LastStand)
            pTeammate = p;
    if (!pTeammate)
        for (int32_t i = pSession->GetPlayerCount() - 1; i >= 0 && !pTeammate; --i)
            if (CPersonnage* p = pSession->GetPlayer(i); p && p != this && p->m_fTimeOfDeath > 0.0f)
                pTeammate = p;
    // With nobody to respawn beside, the timer stays at or below 0 and the search runs again on
    // the next update.
    if (!pTeammate)
        return;
    m_bRespawned = 1;
    TeleportTo(pTeammate->GetLogicalPosition());
    // Carried across ResetState, so the player keeps the same slot whatever the reset does to it.
    const int32_t nSlot = m_nSlot;
    ResetState(true);
    m_nSlot = nSlot;
    GetPersoShell().BlendCameras(1.5f, 3);
}

bool CPersonnage::IsRespawnBlocked() const
{
    return false; // the current quest's blocking flag comes with the quest records
}

float CPersonnage::GetLastStandGauge() const
{
    if (m_nActionState != e_PersoState_LastStand)
        return 0.0f;
    // Full while falling and drawing, before the countdown starts. In phases 5 and 6 the gauge
    // holds its last value, because the countdown no longer updates the ratio.
    return m_nLastStandPhase <= 2 ? 1.0f : m_fLastStandRatio;
}

float CPersonnage::GetRespawnCountdown() const
{
    return m_nActionState == e_PersoState_Dead ? m_fDeadTimer : 0.0f;
}

int32_t CPersonnage::GetRaidXpPenaltyPercent()
{
    const CGameSession* pSession = CGameSession::Get();
    int64_t nDeaths = 0;
    for (int32_t i = 0; pSession && i < pSession->GetPlayerCount(); ++i)
        if (const CPersonnage* p = pSession->GetPlayer(i))
            nDeaths += p->m_nDeaths;
    // The tuning value loses its fraction before the multiplication. At 10 per death, 3 deaths in
    // the team give 30 percent and 12 give 120, capped at 100; without a session the result is 0.
    const int64_t nPercent = nDeaths * int64_t(CFileVar::GetValue(kTuningRaidPenalty + GetPersoShell().GetDifficulty()));
    return int32_t(std::clamp<int64_t>(nPercent, 0, 100));
}
