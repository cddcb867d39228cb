// The local player's per-frame inputs that are not a combat action of their own: entering and leaving the
// aiming stance, the aim pitch of the aim poses, sprinting with its stamina cost and speed ramp, the goals
// that open the player's screens, and the mouse cursor.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "online/account/LevelKinds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kMainStatePlay = 1;
constexpr int32_t kModeQuestTracker = 2;
constexpr int32_t kModeMapScreen = 1;
constexpr int32_t kSoundCharacterScreens = 263;
constexpr float kAimPoseBlend = 0.2f;
constexpr float kAimBoneLift = 15.0f;
constexpr float kPitchRate = 4.1f;
constexpr float kMaxSpeedRate = 1000.0f;
constexpr float kSprintAnimSettle = 0.3f;
constexpr float kCursorScale = 0.8f;
constexpr uint32_t kCursorColour = 0xff808080u;
constexpr int32_t kTuningSprintStaminaCost = 108;  // "Perso Stamina, sprint vitesse reduction par sec"
constexpr int32_t kTuningSprintStaminaDelay = 109; // "Perso Stamina, sprint delay par sec recover apres jauge à 0"
constexpr int32_t kTuningEmptyStaminaSprint = 113; // "Perso Stamina, jauge 0 - sprint facteur vitesse"
constexpr int32_t kTuningSprintWeightLimit = 149;  // "Poids, sprint limite poids(%)"
constexpr int32_t kTuningSprintSpeedLimit = 150;   // "Poids, sprint limite vitesse(%)"

float Approach(float f, float fTarget, float fStep)
{
    return f < fTarget ? std::min(f + fStep, fTarget) : std::max(f - fStep, fTarget);
}
} // namespace

void CPersonnage::ApplyAimStickDeadZone(float* pX, float* pY)
{
    if (std::sqrt(*pX * *pX + *pY * *pY) < kAimStickDeadZone)
        *pX = *pY = 0.0f;
}

void CPersonnage::UpdateAimStance()
{
    // 1: what the inputs ask; fire counts only on the ground.
    m_bFirePressed = 0;
    bool bAimWanted = false;
    bool bFireHeld = false;
    if (!m_bInputBlocked)
    {
        float x = PadGoalPressure(m_nPad, e_PadGoal_AimRight) - PadGoalPressure(m_nPad, e_PadGoal_AimLeft);
        float y = PadGoalPressure(m_nPad, e_PadGoal_AimUp) - PadGoalPressure(m_nPad, e_PadGoal_AimDown);
        ApplyAimStickDeadZone(&x, &y);
        bAimWanted = x != 0.0f || y != 0.0f;
        if (MainGameGetState() == kMainStatePlay && IsKeyboardMouseMode() && PadGoalHeld(m_nPad, e_PadGoal_AimKey))
            bAimWanted = true;
        if ((bAimWanted || m_nActionState == e_PersoState_LastStand) && m_bOnGround)
        {
            if (PadGoalJustPressed(m_nPad, e_PadGoal_Fire))
            {
                m_bFirePressed = 1;
                bAimWanted = true;
            }
            bFireHeld = m_bFirePressed || PadGoalHeld(m_nPad, e_PadGoal_Fire);
        }
    }
    // 2: nothing to aim with empty hands or a melee weapon.
    const SWeaponValues* pWeapon = m_Equipment.GetInHandsProperties();
    if (!pWeapon || pWeapon->nWeaponType == e_WeaponType_Melee)
    {
        bAimWanted = bFireHeld = false;
        m_bFirePressed = 0;
    }
    // 3: whether the aim ends, and firing.
    CAimCode* pCode = GetAimCode();
    const bool bEnds = !bAimWanted && !(pCode && pCode->WantsToKeepAiming());
    m_bFiring = bFireHeld && !bEnds ? 1 : 0;
    CAnimPlayer* pAnim = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    if (m_nActionState == e_PersoState_Free)
    {
        // 4: free: aiming starts unless it ends at once.
        m_pHoveredTarget = nullptr;
        if (!bEnds)
        {
            m_Mover.SetStrafe(true);
            SetActionState(e_PersoState_Aim);
            m_bFiring = 0;
            if (pCode)
                pCode->OnAimStart();
            if (pAnim)
                pAnim->StartPoseBlend(kAimPoseBlend);
        }
    }
    else if (m_nActionState == e_PersoState_Aim)
    {
        // 5: aiming: the debug line; the aim ends when asked.
        if (pAnim)
            ScreenPrintf("Perso Speed %f, anim %d, anim time %f", double(GetSpeed()), pAnim->GetCurrentAnim(0),
                            double(pAnim->GetTime(0)));
        m_Fall.CancelLanding();
        if (bEnds)
        {
            m_Mover.SetStrafe(false);
            SetActionState(e_PersoState_Free);
            if (m_pAttackHistory)
                m_pAttackHistory->Clear();
        }
    }
    else
        m_Mover.SetStrafe(false); // 6: any other state stops strafing.
    // 7: the aim code's own update.
    if (pCode)
        pCode->UpdateAim();
}

void CPersonnage::UpdateAimPitch()
{
    float fTarget = 0.0f;
    if (m_nActionState == e_PersoState_Aim && m_pHoveredTarget)
    {
        SVec3 vOrigin, vDirection;
        GetAimRay(&vOrigin, &vDirection);
        vOrigin.y += kAimBoneLift;
        const SVec3 d = m_vAimPoint - vOrigin;
        const float fDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (fDistance > 0.0f)
            fTarget = std::clamp(std::asin(std::clamp(d.y / fDistance, -1.0f, 1.0f)) / (kPi / 4.0f), -1.0f, 1.0f);
    }
    // Fast for large differences, slow near the target.
    const float fGap = std::fabs(fTarget - m_fAimPitch);
    const float fRate = (1.0f - std::pow(1.0f - fGap / 2.0f, 1.5f)) * kPitchRate;
    m_fAimPitch = Approach(m_fAimPitch, fTarget, fRate * GetGameFrameTime());
}

void CPersonnage::UpdateSprint()
{
    const float u = CFileVar::GetValue(kTuningSprintWeightLimit) / 100.0f;
    const float e = GetEncumbrance();
    // 1: the wanted maximum speed.
    float fWanted = m_Params.Get(SPersoMoveParams::e_RunSpeed);
    if (m_bSprinting)
    {
        const float a = m_Params.Get(SPersoMoveParams::e_SprintSpeed) *
                        (m_pStats ? m_pStats->GetStat(e_PersoStat_SprintSpeed) : 1.0f);
        fWanted = a;
        if (e > 1.0f)
        {
            const float w = CFileVar::GetValue(kTuningSprintSpeedLimit) / 100.0f;
            const float fReach = u - 1.0f > 0.0f ? std::min(1.0f, (e - 1.0f) / (u - 1.0f)) : 1.0f;
            fWanted = a + (w * a - a) * fReach;
        }
        if (GetStamina() <= 0.0f && m_pStats)
            fWanted *= m_pStats->GetStaminaPenalty(CFileVar::GetValue(kTuningEmptyStaminaSprint));
    }
    // 2: the maximum speed eases toward the wanted one.
    if (m_fCurrentMaxSpeed <= 0.0f)
        m_fCurrentMaxSpeed = fWanted;
    m_fCurrentMaxSpeed = Approach(m_fCurrentMaxSpeed, fWanted, kMaxSpeedRate * m_fFrameTime);
    // 3: the sprint goal, while the ground animation has settled and the load allows it.
    const bool bMayRun = m_nActionState == e_PersoState_Free || m_nActionState == e_PersoState_SwitchWeapon;
    const bool bSettled = m_fAnimChangeTimer <= 0.0f; // counts down kSprintAnimSettle after a change
    const bool bLight = e <= u;
    m_bSprinting = bMayRun && bSettled && bLight && PadGoalHeld(m_nPad, e_PadGoal_Sprint) ? 1 : 0;
    if (!m_bSprinting || !m_pStamina || !m_pStats)
        return;
    const float fDuration = m_pStats->GetStat(e_PersoStat_SprintDuration);
    const float fCost =
        fDuration > 0.0f ? CFileVar::GetValue(kTuningSprintStaminaCost) / fDuration * 0.01f * m_fFrameTime : 0.0f;
    m_pStamina->Consume(fCost);
    if (m_pStamina->GetValue() - m_pStamina->GetPending() <= 0.0f)
        m_pStamina->SetRecoverDelay(m_fFrameTime * CFileVar::GetValue(kTuningSprintStaminaDelay));
}

void CPersonnage::UpdateScreenInputs()
{
    if (!IsLocallyOwned() || m_bInputBlocked || m_bMenuInput)
        return;
    switch (m_nActionState)
    {
    case e_PersoState_Free:
    case e_PersoState_Reserved5:
    case e_PersoState_Reserved11:
    case e_PersoState_Reserved12:
    case e_PersoState_Reserved13: break;
    default: return;
    }
    IPersoShell& shell = GetPersoShell();
    if (PadGoalJustPressed(m_nPad, e_PadGoal_CharacterScreens) && m_bOnGround)
    {
        shell.OpenCharacterScreens(this);
        PlaySoundWithVolume(kSoundCharacterScreens, 1.0f, 1.0f, 1.0f);
        if (this == GetPlayerAt(0))
            shell.SetHudKeyboardMouse(IsKeyboardMouseMode());
    }
    else if (PadGoalPressure(m_nPad, e_PadGoal_CampScreens) != 0.0f && MainGameGetLevelKind() == e_LevelKind_Camp)
        shell.OpenCampScreens(this);
    else if (MainGameGetGameMode() == kModeQuestTracker)
    {
        if (PadGoalJustPressed(m_nPad, e_PadGoal_Map))
            shell.ShowPlayerOnQuestTracker(GetNetworkId());
    }
    else if (MainGameGetGameMode() == kModeMapScreen && !shell.IsGamePaused())
    {
        if (PadGoalPressure(m_nPad, e_PadGoal_Map) != 0.0f)
            m_fScreenInputHold += m_fFrameTime;
        else
        {
            // Released: a short press opens the map; a long hold opens nothing.
            if (m_fScreenInputHold > 0.0f && m_fScreenInputHold < kMapHoldLimit)
            {
                PlaySoundWithVolume(kInterfaceSoundClick, 1.0f, 1.0f, 1.0f);
                MainGameOpenMenu(kMenuJoinRaid, this);
            }
            m_fScreenInputHold = 0.0f;
        }
    }
}

void CPersonnage::DrawMouseCursor()
{
    if (m_bCursorDrawn || !IsKeyboardMouseMode() || !IsLocallyOwned())
        return;
    IPersoShell& shell = GetPersoShell();
    if (!shell.IsHudActive() || shell.IsBlockingMenuOpen())
        return;
    shell.DrawMouseCursor(kCursorScale, kCursorColour);
    m_bCursorDrawn = 1;
}
