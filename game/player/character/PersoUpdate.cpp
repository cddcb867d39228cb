// The player's per-frame passes: Update (common steps, one handler by action state, resolution) and
// LateUpdate, the action-state change and the root-motion step. Nothing here allocates.
#include "game/player/character/Personnage.h"

#include "game/entities/entity/NetworkPosComponent.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampManager.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/LevelStartState.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/character/PadGoals.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "net/object/NetworkLayer.h"
#include "platform/process/CallTrace.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>

namespace
{
constexpr int32_t kDrawReplicatedState = 150;
constexpr int32_t kDrawCharacterInstance = 162;
constexpr int32_t kDrawApplyAppearance = 168;
constexpr int32_t kMessagePosition = 12;
constexpr int32_t kMessageDirection = 13;
constexpr int32_t kMainStatePlay = 1;
constexpr float kHudDelay = 1.0f; // seconds of the level before the HUD shows
constexpr int32_t kStartCheckMode = 1;
constexpr int32_t kRoleHost = 0;
constexpr int32_t kParentKindSkipped = 4;
constexpr float kLedgeProbeHalf = 40.0f;
constexpr float kLedgeProbeLength = 20.0f;
constexpr float kRollSteerLeft = 0.3f; // seconds of a rolling landing left once the player steers again

// What the update does for each action state: the root-motion step (none, without steering, with
// steering, or without steering only while the dying-move byte is set) and whether the movement
// resolution follows.
enum EStep : int8_t
{
    e_Step_None = -1,
    e_Step_Fixed = 0,
    e_Step_Steer = 1,
    e_Step_DyingMove = 2,
};
struct SStateDispatch
{
    int8_t nStep;
    bool bResolve;
};
constexpr SStateDispatch kDispatch[e_PersoState_Count] = {
    {e_Step_Steer, true},     // 0 free
    {e_Step_Steer, true},     // 1
    {e_Step_Fixed, false},    // 2
    {e_Step_Fixed, true},     // 3 hit reaction
    {e_Step_Fixed, true},     // 4
    {e_Step_Steer, true},     // 5
    {e_Step_Fixed, true},     // 6 interact
    {e_Step_Fixed, true},     // 7 picklock
    {e_Step_Fixed, true},     // 8 place building
    {e_Step_Fixed, true},     // 9 push object
    {e_Step_Fixed, true},     // 10 talk
    {e_Step_Steer, true},     // 11
    {e_Step_Steer, true},     // 12
    {e_Step_Steer, true},     // 13
    {e_Step_Fixed, true},     // 14 spawn
    {e_Step_Fixed, true},     // 15
    {e_Step_Fixed, true},     // 16 net idle
    {e_Step_Fixed, true},     // 17 finish move
    {e_Step_Fixed, true},     // 18 melee attack
    {e_Step_None, false},     // 19 climb: the climb motion moves the player
    {e_Step_Steer, true},     // 20 aim
    {e_Step_Fixed, true},     // 21 last stand
    {e_Step_DyingMove, true}, // 22 dying
    {e_Step_None, true},      // 23 dead
    {e_Step_Fixed, true},     // 24 teleport
    {e_Step_Steer, true},     // 25 switch weapon
    {e_Step_Fixed, true},     // 26 place mine
    {e_Step_Fixed, true},     // 27 pick up mine
};

void CountDown(float& fTimer, float dt)
{
    if (fTimer > 0.0f)
        fTimer -= dt;
}

SVec3 Normalised(const SVec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? v * (1.0f / l) : SVec3();
}
} // namespace

void CPersonnage::SetActionState(int32_t nState)
{
    if (nState != m_nActionState)
    {
        m_fAnimChangeTimer = 0.0f;
        m_Melee.nPhase = e_MeleePhase_Idle;
    }
    if (IsLocallyOwned())
    {
        if (nState != m_nActionState)
        {
            m_fStateTimer = 0.0f;
            m_Interact.bFailed = 0;
        }
        m_nPreviousActionState = m_nActionState;
        m_nActionState = nState;
    }
    if (nState == e_PersoState_Free)
        m_nFlags &= ~kHiddenFlag;
}

void CPersonnage::Update(bool bSimulate)
{
    TraceCall("CPersonnage::Update");
    // 1: a player simulated elsewhere is always updated.
    if (!IsSimulatedHere())
        bSimulate = true;
    // 2: in play from the session's play state on.
    if (MainGameGetSessionState() == IMainGameValues::kSessionStatePlay)
        m_bInPlay = 1;
    // 3: the low-life warning.
    UpdateLowLifeWarning(GetGameFrameTime());
    // 4: the host's start check.
    CheckStart();
    // 5: the state the owner replicates.
    uint8_t nReplicated = 255;
    SendDrawMessage(kDrawReplicatedState, &nReplicated, 1);
    m_nReplicatedActionState = static_cast<int8_t>(nReplicated);
    // 6: stamina, then the progress bar; the input device.
    if (m_pStamina)
        m_pStamina->Update();
    if (m_pProgressBar)
        m_pProgressBar->Update();
    UpdateInputDevice();
    // 7: no simulation while the start mode holds the level start.
    if (!CLevelStartState::IsLevelStarted() && MainGameCheckStartMode())
        bSimulate = false;
    m_bSimulating = bSimulate ? 1 : 0;
    m_bInteractionFrame = 0;
    m_bCursorDrawn = 0;
    m_nInteractionCandidate = -2;
    // 8: the player's HUD.
    OpenHudMenus();
    // 9-10: the hit immunity and stun timers count down; the play time grows.
    const float fGlobalDt = GetGameFrameTime();
    CountDown(m_fHitImmunity, fGlobalDt);
    CountDown(m_fStunTimer, fGlobalDt);
    AdvancePlayTime();
    // 11: held by a parent instance, the player faces along it.
    FaceAttachParent();
    // 12: weapon selection, the pet, the radial chat and the player's number on screen.
    UpdateWeaponSelection();
    UpdatePet();
    UpdateRadialChat();
    DrawPlayerNumber();
    // The ripples and splashes of a wading player, on every peer.
    CWaterFxTracker::Update(&m_WaterFx);

    // 13: presentation only.
    if (!bSimulate)
    {
        if (!IsDown() && m_nReplicatedActionState != e_PersoState_Dead)
            AddToLivingList();
        EndFrameAnimation();
        ReorientInstance();
        if (m_pAttackHistory)
            m_pAttackHistory->Clear();
        ApplyMoverMotion(false);
        ShiftFinishProposals();
        UpdateFocusPoint();
        return;
    }

    // 14-15: the frame's time, the countdowns, the requested move cleared.
    m_fFrameTime = fGlobalDt;
    m_fVerticalSpeed = 0.0f;
    if (m_nFrameCountdown == 0)
        m_nFrameCountdown = -1;
    else if (m_nFrameCountdown > 0)
        --m_nFrameCountdown;
    const float fHeightBefore = m_vLogical.y;
    CountDown(m_fMovementLock, m_fFrameTime);
    CountDown(m_fAnimChangeTimer, m_fFrameTime);
    CountDown(m_fEdgeGuard, m_fFrameTime);
    m_fStateTimer += m_fFrameTime;
    m_vRequestedMove = {};
    const bool bOwned = IsLocallyOwned();

    // 16: this frame's list of living characters.
    if (m_nReplicatedActionState != e_PersoState_Dead)
        AddToLivingList();
    // 17-18: owned steps (the sprint input among them).
    if (bOwned)
    {
        CountDown(m_fBusyTimer, m_fFrameTime);
        CheckPause();
        DrawPlayerNames();
        DrawChatBubbles();
        UpdateClimb();
        UpdateSprint();
        UpdateScreenInputs();
        UpdateInteraction();
        UpdateAimStance();
        UpdateQuickUse();
    }

    // 19: a remote copy takes its facing and position from the replicated components: it stands where
    // its owner's states show it.
    if (!bOwned)
    {
        float aFacing[3] = {1.0f, 0.0f, 0.0f};
        SendDrawMessage(e_DrawPosFacing, aFacing, sizeof(aFacing));
        if (std::isfinite(aFacing[0]) && std::isfinite(aFacing[2]) && aFacing[0] * aFacing[0] + aFacing[2] * aFacing[2] > 1e-6f)
            SetDirection(aFacing);
        float aShown[3] = {m_vLogical.x, m_vLogical.y, m_vLogical.z};
        SendDrawMessage(e_DrawPosDisplayed, aShown, sizeof(aShown));
        if (std::isfinite(aShown[0]) && std::isfinite(aShown[1]) && std::isfinite(aShown[2]))
            m_vPosition = m_vLogical = SVec3(aShown[0], aShown[1], aShown[2]);
    }
    // 20: one handler by action state, then the resolution.
    if (bOwned && m_nActionState >= 0 && m_nActionState < e_PersoState_Count)
        DispatchActionState();
    else
        ResolveMovement();
    if (!bOwned)
        PoseRemotePusher();

    // 21: the ledge probe.
    ProbeLedge();
    // 22: the instance turns to the player's orientation; the owner ends its frame's animation.
    ReorientInstance();
    if (bOwned)
        EndFrameAnimation();
    // 23: the last press of the use input.
    if (bOwned)
        if (PadGoalJustPressed(m_nPad, e_PadGoal_Use))
            m_fLastUsePress = GetEngineClockTime();
    // 24: the fall distance.
    if (m_vLogical.y < fHeightBefore)
    {
        const float fDrop = fHeightBefore - m_vLogical.y;
        m_fFallAccumulator += fDrop;
        m_Fall.AddFallDistance(fDrop);
    }
    // 26-27: remote or not; the first update keeps the rest orientation.
    m_bRemote = bOwned ? 0 : 1;
    if (m_bFirstUpdate)
    {
        for (int32_t i = 0; i < 9; ++i)
            m_afRestOrientation[i] = m_mOrientation[i];
        m_bFirstUpdate = 0;
    }
    // 28-29: the speed ratio; the components learn the new position and direction.
    const float fMaxSpeed = m_Params.Get(SPersoMoveParams::e_RunSpeed);
    if (IsSimulatedHere())
        m_fSpeedRatio = fMaxSpeed > 0.0f ? GetSpeed() / fMaxSpeed : 0.0f;
    float aPosition[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    SendGameplayMessage(kMessagePosition, aPosition, sizeof(aPosition));
    float aDirection[3] = {1.0f, 0.0f, 0.0f};
    GetDirection(aDirection);
    SendGameplayMessage(kMessageDirection, aDirection, sizeof(aDirection));
    ShiftFinishProposals();
    UpdateFocusPoint();
    m_bNetworkSynchronised = 1;
}

void CPersonnage::DispatchActionState()
{
    // The handlers of the timed actions, the hit reactions, the weapon switch and death.
    switch (m_nActionState)
    {
    case e_PersoState_HitReaction: UpdateHitReaction(); break;
    case e_PersoState_SwitchWeapon: UpdateWeaponSwitch(); break;
    case e_PersoState_Dying: UpdateDying(); break;
    case e_PersoState_Dead: UpdateDead(); break;
    case e_PersoState_Interact: UpdateTimedInteraction(); break;
    case e_PersoState_Picklock: UpdatePicklock(); break;
    case e_PersoState_PlaceBuilding: UpdatePlaceBuilding(); break;
    case e_PersoState_PushObject: UpdatePush(); break;
    case e_PersoState_FinishMove: UpdateFinishMove(); break;
    case e_PersoState_PlaceMine: UpdatePlaceMine(); break;
    case e_PersoState_PickUpMine: UpdatePickUpMine(); break;
    default: break;
    }
    const SStateDispatch& d = kDispatch[m_nActionState];
    switch (d.nStep)
    {
    case e_Step_Steer: ApplyMoverMotion(true); break;
    case e_Step_Fixed: ApplyMoverMotion(false); break;
    case e_Step_DyingMove:
        if (m_bDyingMove)
            ApplyMoverMotion(false);
        break;
    default: break;
    }
    if (d.bResolve)
        ResolveMovement();
}

void CPersonnage::ApplyMoverMotion(bool bSteering)
{
    // 1-3: steering is refused while the movement lock runs, and through a rolling landing until its last
    // moments.
    if (m_fMovementLock > 0.0f)
        bSteering = false;
    if (const CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        if (pAnims->GetCurrentAnim(0) == e_PersoAnim_Roll &&
            pAnims->GetCurrentAnimLength(0) - pAnims->GetTime(0) > kRollSteerLeft)
            bSteering = false;
    const bool bSprint = m_bSimulating && IsLocallyOwned() && m_bSprinting;
    m_Mover.Update(bSteering, bSprint);
    // 4: the mover's motion of this frame.
    SVec3 vMove = m_Mover.GetVelocity() * m_fFrameTime;
    switch (m_nActionState)
    {
    case e_PersoState_HitReaction:
    case e_PersoState_MeleeAttack: vMove = m_vRootMove; break;
    case e_PersoState_FinishMove: vMove = m_Finish.vMove; break;
    case e_PersoState_PlaceMine: vMove = m_vMineTarget; break;
    case e_PersoState_LastStand:
        if (m_nLastStandPhase == 1)
            vMove = m_vRootMove; // the fall's root motion
        break;
    default: break;
    }
    // 5: a landing keeps the move's direction at the landing animation's root-motion speed.
    if (m_Fall.IsLanding())
    {
        const float fLength = Length(vMove);
        const SVec3 vDirection = fLength > 0.0f ? vMove * (1.0f / fLength) : m_Mover.GetFacing();
        const float fSpeed = m_pMoverAnim ? m_pMoverAnim->GetSpeed() : 0.0f;
        vMove = vDirection * (fSpeed * GetGameFrameTime());
    }
    // 6: only the owner moves the player.
    if (!IsLocallyOwned())
        return;
    // 7: the fall.
    m_Fall.Update(false, false);
    const SVec3 vFall = m_Fall.GetDisplacement();
    // 8-10: a movement lock holds the move; the fall, the move and the vertical speed make the requested move.
    if (m_fMovementLock > 0.0f)
        vMove = {};
    m_vRequestedMove = vFall + vMove;
    m_vRequestedMove.y += m_fVerticalSpeed * m_fFrameTime;
    if (m_vRequestedMove.x == 0.0f && m_vRequestedMove.z == 0.0f)
        m_fIdleSince = GetEngineClockTime();
}

SVec3 CPersonnage::RootMotionStep(SVec3* pFacing)
{
    SVec3 vMoved = m_vLogical;
    SVec3 vFacing = m_Mover.GetFacing();
    if (m_pMoverAnim)
        m_pMoverAnim->Update(vMoved, vFacing);
    if (pFacing)
        *pFacing = vFacing;
    return vMoved - m_vLogical;
}

bool CPersonnage::IsInMoverAnimation() const
{
    return m_pMoverAnim && m_pMoverAnim->GetState() == 1;
}

void CPersonnage::ProbeLedge()
{
    m_bLedge = 0;
    if (!m_bOnGround || !g_pKelvarWorld)
        return;
    const float fProbe = kLedgeProbeLength;
    const SVec3 aDirections[2] = {SVec3(-m_mOrientation[3], -m_mOrientation[4], -m_mOrientation[5]),
                                  m_vLogical - m_vPreviousLogical};
    for (const SVec3& vDirection : aDirections)
    {
        const SVec3 vPoint = m_vLogical + Normalised(vDirection) * fProbe;
        g_pKelvarWorld->QuerySegment(vPoint + SVec3(0.0f, kLedgeProbeHalf, 0.0f), vPoint - SVec3(0.0f, kLedgeProbeHalf, 0.0f));
        const SWorldQueryResult& r = WorldQueryResult;
        const bool bHit = (r.m_nHitState == e_WorldHit_Polygon || r.m_nHitState == e_WorldHit_Instance) &&
                          r.m_fHitDistance <= 1.0f;
        if (!bHit)
        {
            m_Contact.Clear();
            m_bLedge = 1;
            return;
        }
    }
}

void CPersonnage::ReorientInstance()
{
    const SVec3& f = m_Mover.GetFacing();
    // Rows: right, up, forward.
    m_mOrientation[0] = f.z;
    m_mOrientation[1] = 0.0f;
    m_mOrientation[2] = -f.x;
    m_mOrientation[3] = 0.0f;
    m_mOrientation[4] = 1.0f;
    m_mOrientation[5] = 0.0f;
    m_mOrientation[6] = f.x;
    m_mOrientation[7] = 0.0f;
    m_mOrientation[8] = f.z;
}

void CPersonnage::EndFrameAnimation()
{
    UpdateGroundAnimation();
}

void CPersonnage::LateUpdate()
{
    TraceCall("CPersonnage::LateUpdate");
    // 1: the flashlight, and its shadow slot before the character and its items are drawn.
    UpdateFlashlight();
    UpdateFlashlightShadow();
    // 2: the equipment follows the inventory; 3: the appearance component takes the character instance.
    if (IsSimulatedHere())
        m_Equipment.Update(GetGameFrameTime());
    SendDrawMessage(kDrawApplyAppearance, nullptr, 0);
    // The character instance takes the player's place and pose (the players are drawn by their own pass,
    // not the world's game objects); hair, beard and equipment follow its bones; then it is drawn.
    CMorvaInstance* pCharacter = m_pCharacter;
    if (pCharacter)
    {
        UpdateSkeleton(1);
        SendDrawMessage(kDrawCharacterInstance, &pCharacter, sizeof(pCharacter));
    }
    if (IsSimulatedHere())
        UpdateEquipmentMeshes();
    else
        FollowWeaponInHands(); // a remote copy's meshes follow the replicated look
    if (pCharacter)
        UpdateSkeleton(4);
    // 4: the aim target.
    UpdateAimPoint();
    // 5: the owner's melee and aim pitch.
    if (!IsRemote())
    {
        UpdateMelee();
        UpdateAimPitch();
    }
    // 6: the downed pose goes with the weapon animations of the frame.
    UpdateLastStand();
    UpdateLastStandPose();
    // 7: the character's per-frame counter goes with the frame lists' end (CCharacterMessage::EndFrame).
    // 8: the ranged targets and the mouse cursor.
    UpdateRangedTargets();
    DrawMouseCursor();
    // 9: the network-visible object's frame on every peer, once the weapon's bones are placed (the players
    // are not in the world's active list, whose lights pass runs the level objects' visible objects).
    if (CPersoVisibleInterface* pVisible = GetPersoVisible())
        pVisible->OnFrame();
}

void CPersonnage::CheckStart()
{
    if (!IsSimulatedHere() || MainGameGetGameMode() != kStartCheckMode ||
        !Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleHost))
        return;
    const CCampManager* pCamp = CCampManager::Get();
    if (pCamp && pCamp->GetCampEntityNetworkId() >= 0)
        return;
    if (MainGameIsMenuInStack(kMenuError) || MainGameIsClosing())
        return;
    MainGameShowStartMenuError(kStartErrorTextId);
}

void CPersonnage::OpenHudMenus()
{
    if (!IsSimulatedHere() || MainGameGetSessionState() != IMainGameValues::kSessionStatePlay ||
        m_nActionState == e_PersoState_Talk || MainGameIsSessionReady())
        return;
    const int32_t nHud = kMenuHudFirst + m_nLocalIndex;
    if (!MainGameIsMenuInStack(nHud))
        MainGameOpenMenu(nHud, this);
    if (!MainGameIsMenuInStack(kMenuHudNotifications))
        MainGameOpenMenu(kMenuHudNotifications, nullptr);
}

void CPersonnage::AttachTo(int32_t nParentId, int32_t nMode, int32_t nAttachIndex, const SVec3& vLocalDirection)
{
    m_Attach.nMode = static_cast<uint8_t>(nMode);
    m_Attach.nParentId = nParentId;
    m_Attach.nAttachIndex = nAttachIndex;
    m_Attach.vLocalDirection = vLocalDirection;
}

void CPersonnage::FaceAttachParent()
{
    if (m_nActionState == e_PersoState_Reserved2 || !g_pKelvarWorld)
        return;
    if (m_Attach.nMode != 2 && !(m_Attach.nMode == 1 && m_nActionState == e_PersoState_Reserved1))
        return;
    const auto* pParent = dynamic_cast<const CInstance_Polygonal*>(g_pKelvarWorld->GetInstance(m_Attach.nParentId));
    if (!pParent || pParent->GetKind() == kParentKindSkipped)
        return;
    // The attach point's axes: the parent's own until its skeleton's attach points are tracked.
    const float* m = pParent->m_mOrientation;
    const SVec3& v = m_Attach.vLocalDirection;
    const SVec3 vAxis(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                      v.x * m[2] + v.y * m[5] + v.z * m[8]);
    const SVec3 vFacing = Normalised(SVec3(-vAxis.x, 0.0f, -vAxis.z));
    if (vFacing.x != 0.0f || vFacing.z != 0.0f)
        m_Mover.SetFacing(vFacing);
}

void CPersonnage::CheckPause()
{
    const bool bAsked = (PadGoalJustPressed(m_nPad, e_PadGoal_Pause) && !m_bPlacementCamera) || m_bPauseRequest;
    if (bAsked && MainGameGetSessionState() == IMainGameValues::kSessionStatePlay &&
        CLevelStartState::IsLevelStarted() && MainGameGetState() == kMainStatePlay)
        MainGameOpenPauseMenu(m_nPad);
    m_bPauseRequest = 0;
}

void CPersonnage::UpdateInstance()
{
    TraceCall("CPersonnage::UpdateInstance");
    m_vHead = m_vLogical + SVec3(0.0f, kHeadHeight, 0.0f);
    if (CAimCode* pCode = GetAimCode())
        pCode->Update();
    CountDown(m_fInstanceTimer, GetGameFrameTime());
    CountDown(m_HeadMessage.fTimer, GetGameFrameTime());
    DrawMessage();
    UpdatePresenceStatus();
    // The interaction override goes back to none a frame after the interaction ended.
    if (m_Interact.bEnded)
    {
        m_Interact.bEnded = 0;
        m_Interact.nOverride = -1;
    }
    if (!m_bInstanceSeen)
    {
        m_bInstanceSeen = 1;
        m_bTeleported = 0;
    }
    else
    {
        const SVec3 d = m_vPosition - m_vLastInstancePosition;
        m_bTeleported = d.x * d.x + d.y * d.y + d.z * d.z > kTeleportDistance2 ? 1 : 0;
    }
    m_vLastInstancePosition = m_vPosition;
}

bool CPersonnage::IsHudShown() const
{
    const CGameSession* pSession = CGameSession::Get();
    if (!pSession || pSession->GetLevelTime() < kHudDelay || m_nActionState == e_PersoState_Spawn)
        return false;
    const int32_t nState = MainGameGetState();
    return nState != IMainGameValues::e_StateMenu && nState != IMainGameValues::e_StateVideoOver &&
           CLevelStartState::IsLevelStarted();
}
