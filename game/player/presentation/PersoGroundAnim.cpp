// The player's ground and air animations on its character instance: idle and its fidget, walk and run
// blended by the displayed speed, sprint, falls and landings; and the run layer kept in step with the
// walk layer after each animation step. Nothing here allocates.
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/config/TuningFile.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/character/Personnage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kTuningSprintWeightLimit = 149; // "Poids, sprint limite poids(%)"
constexpr int32_t kTuningSprintSpeedLimit = 150;  // "Poids, sprint limite vitesse(%)"
constexpr int32_t kTuningEmptyStaminaSprint = 113; // "Perso Stamina, jauge 0 - sprint facteur vitesse"
constexpr float kLongIdleTime = 4.0f;
constexpr float kLandingHold = 0.166f;
constexpr float kRollProgress = 0.152f;
constexpr float kLandingProgress = 0.0866f;
constexpr float kLandingLockShare = 0.99f;

bool MovesFreely(int32_t nState)
{
    switch (nState)
    {
    case e_PersoState_Free:
    case e_PersoState_Reserved5:
    case e_PersoState_Reserved11:
    case e_PersoState_Reserved12:
    case e_PersoState_Reserved13:
    case e_PersoState_SwitchWeapon:
        return true;
    default:
        return false;
    }
}
} // namespace

void CPersonnage::SyncAnimationLayers()
{
    CAnimPlayer* pPlayer = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    if (pPlayer && pPlayer->GetCurrentWeight(1) > 0.0f)
        pPlayer->SetTime(pPlayer->GetProgress(0) * pPlayer->GetCurrentAnimLength(1), 1);
}

void CPersonnage::UpdateGroundAnimation()
{
    CAnimPlayer* pPlayer = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    if (!pPlayer || pPlayer->GetRowCount() < 2)
    {
        m_vPreviousLogical = m_vLogical;
        return;
    }
    // 1: row 1 stops.
    pPlayer->StopRow(1);
    // 2: the ground animation of the move.
    if (MovesFreely(m_nActionState))
    {
        const int32_t nBefore = pPlayer->GetCurrentAnim(0);
        bool bIdle = false;
        const float dt = m_fFrameTime;
        if (m_fLandingLock > 0.0f)
            m_fLandingLock -= dt;
        if (m_Fall.GetState() == CPersoFall::e_Grounded)
        {
            const bool bAiming = m_nActionState == e_PersoState_Aim;
            const float fSpeed = GetSpeed();
            if (!SGroundGait::IsMoving(fSpeed, bAiming, m_bWasMoving) || m_Mover.GetWalkState() == 0)
            {
                bIdle = true;
                if (m_Mover.GetWalkState() == 0)
                    m_fDisplayedSpeed = 0.0f;
            }
            else if (!(pPlayer->GetCurrentAnim(0) == e_PersoAnim_HardLanding && pPlayer->GetTime(0) < kLandingHold))
            {
                // The walk-run blend.
                float d = pPlayer->GetProgress(0);
                const int32_t nWalk = ResolveAnimKey(e_AnimKey_Walk);
                const int32_t nRun = ResolveAnimKey(e_AnimKey_Run);
                if (m_nLastLocomotionAnim == e_PersoAnim_Roll && pPlayer->GetCurrentAnim(0) != nWalk)
                    d = kRollProgress;
                if (pPlayer->GetCurrentAnim(0) == e_PersoAnim_HardLanding)
                {
                    m_Fall.CancelLanding();
                    d = kLandingProgress;
                }
                if (m_bSprinting)
                {
                    const int32_t nRush = ResolveAnimKey(e_AnimKey_Rush);
                    const bool bKeep = pPlayer->GetCurrentAnim(0) == nWalk || pPlayer->GetCurrentAnim(0) == m_nLastLocomotionAnim;
                    if (pPlayer->GetCurrentAnim(0) != nRush)
                    {
                        pPlayer->PlayLoop(nRush, 1.0f, 0, 0, 1.0f);
                        if (bKeep)
                            pPlayer->SetProgress(d, 0);
                    }
                    float fAnimSpeed = GetGroundAnimSpeedFactor();
                    const float e = GetEncumbrance();
                    if (e > 1.0f)
                    {
                        const float u = CFileVar::GetValue(kTuningSprintWeightLimit) / 100.0f;
                        const float w = CFileVar::GetValue(kTuningSprintSpeedLimit) / 100.0f;
                        const float fReach = u - 1.0f > 0.0f ? std::min(1.0f, (e - 1.0f) / (u - 1.0f)) : 1.0f;
                        fAnimSpeed *= (w - 1.0f) * fReach + 1.0f;
                    }
                    if (GetStamina() <= 0.0f)
                        fAnimSpeed *= CFileVar::GetValue(kTuningEmptyStaminaSprint);
                    pPlayer->SetSpeed(fAnimSpeed, 0);
                    m_nLastLocomotionAnim = nRush;
                }
                else
                {
                    const float fSw = kGroundWalkSpeed;
                    const float fSr = std::max(m_Params.Get(SPersoMoveParams::e_RunSpeed), fSw + 1.0f);
                    if (pPlayer->GetCurrentAnim(0) != nWalk)
                    {
                        pPlayer->PlayLoop(nWalk, 1.0f, 0, 0, 1.0f);
                        pPlayer->SetProgress(d, 0);
                    }
                    const float fMaxStep = 2.0f * fSr * dt;
                    m_fDisplayedSpeed += std::clamp(fSpeed - m_fDisplayedSpeed, -fMaxStep, fMaxStep);
                    const float v = m_fDisplayedSpeed > 0.0f ? m_fDisplayedSpeed : 0.1f;
                    const float fWalkLength = pPlayer->GetAnimLength(nWalk);
                    const float fRunLength = pPlayer->GetAnimLength(nRun);
                    const float fRatio = fRunLength > 0.0f ? fWalkLength / fRunLength : 1.0f;
                    if (v < fSw)
                        pPlayer->SetSpeed(v / fSw, 0);
                    else
                    {
                        const float m = v >= fSr ? 1.0f : (v - fSw) / (fSr - fSw);
                        pPlayer->PlayLoop(nRun, 1.0f, 1, 0, m);
                        pPlayer->SetSpeed(v >= fSr ? fRatio * v / fSr : (fRatio - 1.0f) * m + 1.0f, 0);
                    }
                    m_nLastLocomotionAnim = nWalk;
                }
            }
        }
        else
        {
            // The air choice.
            int32_t nKey = -1;
            switch (m_Fall.GetState())
            {
            case CPersoFall::e_Falling:
            case CPersoFall::e_HardFalling:
                // The fall's start once, then its loop for as long as the fall lasts (a start held on its last
                // frame would freeze the player in the air).
                if (!m_bLandingPlayed && pPlayer->GetCurrentAnim(0) != e_PersoAnim_Fall &&
                    pPlayer->GetCurrentAnim(0) != ResolveAnimKey(e_AnimKey_Landing))
                {
                    pPlayer->Play(ResolveAnimKey(e_AnimKey_Fall), 1.0f, 0, 0, 1.0f);
                    pPlayer->QueueAnimLoop(ResolveAnimKey(e_AnimKey_Landing), 1.0f, 0, 0, 1.0f);
                }
                break;
            case CPersoFall::e_Landed:
                nKey = m_Fall.GetLandingAnimation() == e_PersoAnim_Roll ? e_PersoAnim_Roll : e_PersoAnim_HardLanding;
                m_bLandingPlayed = 0;
                m_fDisplayedSpeed = 0.0f;
                break;
            default:
                break;
            }
            if (nKey >= 0)
            {
                const int32_t nAnim = ResolveAnimKey(uint32_t(nKey));
                if (pPlayer->GetCurrentAnim(0) != nAnim)
                    pPlayer->Play(nAnim, 1.0f, 0, 0, 1.0f);
                if (nAnim == e_PersoAnim_HardLanding || nAnim == e_PersoAnim_Roll)
                    m_fLandingLock = kLandingLockShare * pPlayer->GetAnimLength(nAnim);
            }
        }
        // The idle and its fidget.
        if (bIdle && m_bOnGround)
        {
            if (m_fLandingLock <= 0.0f)
            {
                m_fIdleTime += dt;
                m_fLongIdle += dt;
                const int32_t nIdle = ResolveAnimKey(m_fLongIdle > kLongIdleTime ? e_AnimKey_LongIdle : e_AnimKey_Idle);
                if (pPlayer->GetCurrentAnim(0) != nIdle)
                    pPlayer->PlayLoop(nIdle, 1.0f, 0, 0, 1.0f);
            }
        }
        else
            m_fIdleTime = m_fLongIdle = 0.0f;
        // A change of the ground animation (setting off, stopping, falling, landing) slows the ground
        // animations and the steering for a moment and holds the sprint back; the sprint's own rush,
        // which waits for that moment to pass, does not start it again.
        const bool bSprintChange = m_bSprinting || m_bSprintAnimated;
        if (nBefore >= 0 && pPlayer->GetCurrentAnim(0) != nBefore && !bSprintChange)
            m_fAnimChangeTimer = kGroundAnimSettle;
        m_bSprintAnimated = m_bSprinting;
    }
    // 3: the logical position kept for the next frame.
    m_vPreviousLogical = m_vLogical;
}
