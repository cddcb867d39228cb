// Finish moves, the player's side: the NPCs that offer themselves, the request to the chosen NPC's owner
// (event 76), the two modes of e_PersoState_FinishMove (a finish offered by an NPC, slid into place by
// the record's distances; the finish of a stunned NPC, interpolated to a point in front of it), the final
// distance check, the warning to the characters nearby and the return to the free state.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/combat/FinishMoves.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/network/PackList.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/finishing/NpcFinishServices.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/character/PersoShell.h"
#include "game/player/presentation/MorvaPerso.h"
#include "engine/scene/instance/MorvaInstance.h"

#include <cmath>

namespace
{
constexpr float kFaceTargetTime = 0.2f;  // seconds the player turns toward the NPC
constexpr float kFinishTurnRate = 12.56f; // radians per second

SVec3 PositionOf(CCharacterMessage* p)
{
    float a[3] = {0.0f, 0.0f, 0.0f};
    p->GetPosition(a);
    return {a[0], a[1], a[2]};
}

SVec3 DirectionOf(CCharacterMessage* p)
{
    float a[3] = {0.0f, 0.0f, 1.0f};
    p->GetDirection(a);
    return {a[0], a[1], a[2]};
}

float Distance2(const SVec3& a, const SVec3& b)
{
    const SVec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

SVec3 HorizontalUnit(const SVec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 0.0f ? SVec3(v.x / l, 0.0f, v.z / l) : SVec3(v.x, 0.0f, v.z);
}

// The single player of this machine sees the finish close up; a shared screen keeps its camera.
bool IsSingleLocalPlayer()
{
    const CGameSession* pSession = CGameSession::Get();
    return !pSession || pSession->GetLocalPlayerCount() <= 1;
}

CRookfieldCameraKillzone* GameCamera()
{
    return CGameSession::GetShell().GetCameraRig();
}
} // namespace

bool CPersonnage::ProposeFinishTarget(CCharacterMessage* pNpc, bool bPerfect)
{
    if (!pNpc)
        return false;
    SFinishProposal& slot = m_Finish.aProposals[0];
    if (slot.pNpc && Distance2(PositionOf(slot.pNpc), m_vLogical) <= Distance2(PositionOf(pNpc), m_vLogical))
        return false;
    slot.pNpc = pNpc;
    slot.bPerfect = bPerfect ? 1 : 0;
    if (GetEngineClockTime() - m_fLastUsePress < kPerfectUseWindow)
        slot.bPerfect = 0;
    return true;
}

void CPersonnage::DrawFinishPrompt(CCharacterMessage* pNpc, bool bPerfect) const
{
    if (!pNpc)
        return;
    const SVec3 v = PositionOf(pNpc);
    const float a[3] = {v.x, v.y + pNpc->GetHeight() + kPromptLift, v.z};
    float xy[2] = {0.0f, 0.0f};
    IPersoShell& shell = GetPersoShell();
    if (!shell.ProjectToScreen(a, xy))
        return;
    const uint8_t nAlpha = bPerfect ? kPromptBrightAlpha : kPromptDimAlpha;
    shell.DrawPromptLine(xy[0], xy[1], 0, kTextFinishPrompt, -1, nullptr, nAlpha, uint8_t(nAlpha / 3));
}

void CPersonnage::ShiftFinishProposals()
{
    m_Finish.aProposals[2] = m_Finish.aProposals[1];
    m_Finish.aProposals[1] = m_Finish.aProposals[0];
    m_Finish.aProposals[0] = SFinishProposal{};
}

float CPersonnage::GetFinishSlideScale(float fDistance, float fStartDist, float fEndDist)
{
    if (fDistance > kFinishFullSlide)
        return 1.0f;
    const float fSpan = fStartDist - fEndDist;
    return fSpan != 0.0f ? (fDistance - fEndDist) / fSpan : 1.0f;
}

void CPersonnage::RequestFinishMove(CCharacterMessage* pNpc, bool bPerfect)
{
    if (!pNpc)
        return;
    // 1: the debug console line.
    DebugConsolePrintf(&GetDebugMenu(), "Start Finish Zombie %f, perfect : %s", double(GetEngineClockTime()),
                       bPerfect ? "true" : "false");
    // 2-3: toward the player, reversed when the NPC faces away (a finish from behind).
    const SVec3 vNpc = PositionOf(pNpc);
    SVec3 d = HorizontalUnit(m_vLogical - vNpc);
    const SVec3 f = DirectionOf(pNpc);
    const SVec3 vAway = vNpc - m_vLogical;
    int32_t nSide = e_FinishSideOther;
    if (f.x * vAway.x + f.y * vAway.y + f.z * vAway.z > 0.0f)
    {
        d = d * -1.0f;
        nSide = e_FinishSideBack;
    }
    // 4: the debug menu's finish index entry, once.
    if (!s_bFinishDebugEntry)
    {
        s_bFinishDebugEntry = true;
        GetDebugMenu().AddToggle(&s_nDebugFinishIndex, "finish move index", 1, false);
    }
    // 5: without an item in hand no record and no perfect finish.
    int32_t nRecord = -1;
    uint8_t bSentPerfect = 0;
    if (m_Equipment.GetSlotItem(m_Equipment.GetInHands()) >= 0)
    {
        bSentPerfect = bPerfect ? 1 : 0;
        if (s_nDebugFinishIndex >= 0)
            nRecord = s_nDebugFinishIndex;
        else if (const CFinishMovesXML* pMoves = CFinishMovesXML::Get())
        {
            const SWeaponValues* pWeapon = m_Equipment.GetInHandsProperties();
            nRecord = pWeapon ? pMoves->PickFinishMove(nSide, pWeapon->nMeleeComboSet, pWeapon->nFinishMoveSet) : -1;
        }
    }
    // 6: the debug console line of the record.
    const CFinishMovesXML* pMoves = CFinishMovesXML::Get();
    if (const SFinishMove* pMove = nRecord >= 0 && pMoves ? pMoves->GetFinishMove(nRecord) : nullptr)
        DebugConsolePrintf(&GetDebugMenu(), "Zombie finish index = %d, anim Perso %d", nRecord, pMove->nAnimPerso);
    // 7: the player's id, the direction, the record, the perfect byte.
    int32_t nId = GetNetworkId();
    float afDirection[3] = {d.x, d.y, d.z};
    int16_t nIndex = int16_t(nRecord);
    Network::PackList list;
    Network::SPackField aNodes[4];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nId, sizeof(nId), &aNodes[0]);
    Network::PackList::AddField(&list, afDirection, sizeof(afDirection), &aNodes[1]);
    Network::PackList::AddField(&list, &nIndex, sizeof(nIndex), &aNodes[2]);
    Network::PackList::AddField(&list, &bSentPerfect, sizeof(bSentPerfect), &aNodes[3]);
    CGameEntity::SendNetworkEvent(pNpc->GetNetworkId(), kEventFinishRequest, &list, true, false);
}

bool CPersonnage::HasBankAnim(int32_t nAnim) const
{
    const CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    int32_t nBase = 0;
    return pAnims && nAnim >= 0 && pAnims->FindAnimSet(nAnim, &nBase) != nullptr;
}

void CPersonnage::KeepFinishZoom()
{
    if (!IsLocallyOwned() || !IsSingleLocalPlayer())
        return;
    if (CRookfieldCameraKillzone* pCamera = GameCamera())
    {
        m_Finish.fSavedZoom = pCamera->GetZoomLevel();
        pCamera->SetZoomLevel(1.0f);
    }
}

void CPersonnage::RestoreFinishZoom()
{
    if (!IsLocallyOwned() || !IsSingleLocalPlayer())
        return;
    if (CRookfieldCameraKillzone* pCamera = GameCamera())
        pCamera->SetZoomLevel(m_Finish.fSavedZoom);
}

void CPersonnage::WarnFinishNeighbours()
{
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        if (!p || p == this || p == m_Finish.pTarget || !p->IsActive() || p->IsDead() || p->GetNetworkId() < 0)
            continue;
        if (Distance2(PositionOf(p), m_vLogical) >= kFinishWarnRange2)
            continue;
        SFinishMoveWarning warning;
        warning.nPlayerId = int16_t(GetNetworkId());
        warning.fWait = m_Finish.fRemaining + RandomFloat() - 0.5f;
        static_assert(SFinishMoveWarning::kId == kEventFinishWarning);
        const NetworkRecord::COutgoing out(warning);
        CGameEntity::SendNetworkEvent(p->GetNetworkId(), warning.kId, out.List(), true, false);
    }
}

void CPersonnage::StartFinishMove(CCharacterMessage* pNpc, int32_t nRecord, const SVec3& vPoint)
{
    if (!pNpc)
        return;
    // 1: a player that cannot finish gives the NPC up.
    if (IsLocallyOwned() && (IsDown() || GetLife() <= 0.0f))
    {
        CGameEntity::SendNetworkEvent(pNpc->GetNetworkId(), kEventFinishGiveUp, nullptr, false, false);
        return;
    }
    // 2: the record and its player animation, or no finish.
    const CFinishMovesXML* pMoves = CFinishMovesXML::Get();
    const SFinishMove* pMove = pMoves ? pMoves->GetFinishMove(nRecord) : nullptr;
    if (!pMove || !HasBankAnim(pMove->nAnimPerso))
    {
        LogPrintf("CPersonnage::StartFinishMove: record %d has no animation of the player, ignored\n", nRecord);
        return;
    }
    m_Finish.pTarget = pNpc;
    m_Finish.nRecord = nRecord;
    // 3-4: the finish state, in the offered mode, and the player's animation.
    SetActionState(e_PersoState_FinishMove);
    m_Finish.nMode = SPersoFinish::kModeOffered;
    CAnimPlayer* pAnims = m_pCharacter->GetAnimPlayer();
    pAnims->Play(pMove->nAnimPerso, 1.0f, 0, 0, 1.0f);
    if (m_pMoverAnim)
        m_pMoverAnim->Start(*this, pMove->nAnimMoverPerso, 1.0f);
    // 5: the finish lasts the animation; the check is not armed yet.
    m_Finish.fRemaining = pAnims->GetCurrentAnimLength(0);
    m_Finish.fElapsed = 0.0f;
    m_Finish.nCheckCountdown = -1;
    m_Finish.bChecked = 0;
    m_Finish.vNpcPosition = vPoint;
    // 6: the player faces the point.
    const SVec3 vToPoint = vPoint - m_vLogical;
    const SVec3 vFacing = HorizontalUnit(vToPoint);
    if (vFacing.x != 0.0f || vFacing.z != 0.0f)
        m_Mover.SetFacing(vFacing);
    const float g = std::sqrt(vToPoint.x * vToPoint.x + vToPoint.z * vToPoint.z);
    // 7: the weapon's animation.
    if (pMove->nAnimWeapon >= 0)
        if (CMorvaInstance* pWeapon = m_pAttachments ? m_pAttachments->GetInHandsMesh() : nullptr)
            if (CAnimPlayer* pWeaponAnims = pWeapon->GetAnimPlayer())
                pWeaponAnims->Play(pMove->nAnimWeapon, 1.0f, 0, 0, 1.0f);
    // 8-10: the slide scale, the zoom and the neighbours' warning.
    m_Finish.fSlideScale = GetFinishSlideScale(g, pMove->fStartDist, pMove->fEndDist);
    KeepFinishZoom();
    WarnFinishNeighbours();
}

void CPersonnage::StartStunFinish(CCharacterMessage* pNpc, int32_t nAnim, int32_t nMoverAnim, float fDistance,
                                  float fInterpolTime)
{
    if (!pNpc || !HasBankAnim(nAnim))
        return;
    SetActionState(e_PersoState_FinishMove);
    m_Finish.nMode = SPersoFinish::kModeStunned;
    CAnimPlayer* pAnims = m_pCharacter->GetAnimPlayer();
    pAnims->Play(nAnim, 1.0f, 0, 0, 1.0f);
    if (m_pMoverAnim)
        m_pMoverAnim->Start(*this, nMoverAnim, 1.0f);
    m_Finish.fRemaining = pAnims->GetCurrentAnimLength(0);
    m_Finish.fElapsed = 0.0f;
    m_Finish.nCheckCountdown = -1;
    m_Finish.bChecked = 0;
    m_Finish.pTarget = pNpc;
    m_Finish.fInterpolTime = fInterpolTime;
    const SVec3 vNpc = PositionOf(pNpc);
    const SVec3 vNpcFacing = DirectionOf(pNpc);
    m_Finish.vNpcPosition = vNpc;
    m_Finish.vStartPosition = m_vLogical;
    m_Finish.vStartDirection = m_Mover.GetFacing();
    m_Finish.vTargetDirection = vNpcFacing * -1.0f;
    m_Finish.vTargetPosition = vNpc + vNpcFacing * fDistance;
    KeepFinishZoom();
    WarnFinishNeighbours();
}

void CPersonnage::EndFinishMove()
{
    SetActionState(e_PersoState_Free);
    if (m_pAttackHistory)
        m_pAttackHistory->Clear();
    RestoreFinishZoom();
}

void CPersonnage::UpdateFinishMove()
{
    if (m_Finish.nMode == SPersoFinish::kModeStunned)
    {
        UpdateStunFinish();
        return;
    }
    const CFinishMovesXML* pMoves = CFinishMovesXML::Get();
    const SFinishMove* pMove = pMoves ? pMoves->GetFinishMove(m_Finish.nRecord) : nullptr;
    const float fEnd = pMove ? pMove->fEndDist : 0.0f;
    const float fInterpol = pMove ? pMove->fInterpolTime : 0.0f;
    // 1: the finish's time goes on.
    const float dt = m_fFrameTime;
    const float e0 = m_Finish.fElapsed;
    m_Finish.fRemaining -= dt;
    m_Finish.fElapsed += dt;
    // 2: the root motion moves a copy of the player.
    SVec3 vMoved = m_vLogical;
    SVec3 vMovedFacing = m_Mover.GetFacing();
    if (m_pMoverAnim)
        m_pMoverAnim->Update(vMoved, vMovedFacing);
    // 3: a short turn toward the NPC first, then the facing of the root motion.
    if (m_Finish.fElapsed < kFaceTargetTime && m_Finish.pTarget)
    {
        const SVec3 vTarget = PositionOf(m_Finish.pTarget);
        float aFacing[3] = {m_Mover.GetFacing().x, m_Mover.GetFacing().y, m_Mover.GetFacing().z};
        uint8_t bReached = 0;
        if (TurnTowards(&vTarget.x, 0.0f, kFinishTurnRate, 2, &bReached, aFacing))
            m_Mover.SetFacing(SVec3(aFacing[0], aFacing[1], aFacing[2]));
    }
    else if (m_Finish.fElapsed >= kFaceTargetTime && (vMovedFacing.x != 0.0f || vMovedFacing.z != 0.0f))
        m_Mover.SetFacing(vMovedFacing);
    // 4: the final distance check.
    if (m_Finish.nCheckCountdown >= 0)
    {
        --m_Finish.nCheckCountdown;
        if (m_Finish.nCheckCountdown == 0)
        {
            m_Finish.bChecked = 1;
            const SVec3 v = m_Finish.vNpcPosition - m_vLogical;
            DebugConsolePrintf(&GetDebugMenu(), "Finish Move final Dist Delta %f",
                               double(std::sqrt(v.x * v.x + v.z * v.z) - fEnd));
            if (m_Finish.pTarget && m_Finish.pTarget->IsDead())
            {
                RestoreFinishZoom();
                SetActionState(e_PersoState_Free);
                if (m_pAttackHistory)
                    m_pAttackHistory->Clear();
                CGameEntity::SendNetworkEvent(m_Finish.pTarget->GetNetworkId(), kEventFinishGiveUp, nullptr, false,
                                              false);
                return;
            }
        }
    }
    // 5: the check is armed two frames after the interpolation time passes.
    if (e0 < fInterpol && fInterpol <= m_Finish.fElapsed)
        m_Finish.nCheckCountdown = 2;
    // 6: the animation's end ends the finish.
    if (m_Finish.fRemaining <= 0.0f)
        EndFinishMove();
    // 7: the slide is scaled until the check.
    m_Finish.vMove = vMoved - m_vLogical;
    if (!m_Finish.bChecked)
        m_Finish.vMove = m_Finish.vMove * m_Finish.fSlideScale;
}

void CPersonnage::UpdateStunFinish()
{
    const float dt = m_fFrameTime;
    m_Finish.fRemaining -= dt;
    m_Finish.fElapsed += dt;
    // 2: the root motion carries the spot in front of the NPC, not the player.
    if (m_pMoverAnim)
        m_pMoverAnim->Update(m_Finish.vTargetPosition, m_Finish.vTargetDirection);
    // 3-4: from the start toward the spot in front of the NPC, the heading the shorter way.
    const float t = m_Finish.fInterpolTime > 0.0f && m_Finish.fElapsed < m_Finish.fInterpolTime
                        ? m_Finish.fElapsed / m_Finish.fInterpolTime
                        : 1.0f;
    const float a0 = std::atan2(m_Finish.vStartDirection.x, m_Finish.vStartDirection.z);
    const float a1 = std::atan2(m_Finish.vTargetDirection.x, m_Finish.vTargetDirection.z);
    float fTurn = a1 - a0;
    while (fTurn > kPi)
        fTurn -= 2.0f * kPi;
    while (fTurn < -kPi)
        fTurn += 2.0f * kPi;
    const float a = a0 + fTurn * t;
    m_Mover.SetFacing(SVec3(std::sin(a), 0.0f, std::cos(a)));
    const SVec3 vWanted = m_Finish.vStartPosition + (m_Finish.vTargetPosition - m_Finish.vStartPosition) * t;
    m_Finish.vMove = vWanted - m_vLogical;
    if (m_Finish.fRemaining <= 0.0f)
        EndFinishMove();
}

// ---- the NPCs' side of a finish asks the player through this ----

namespace
{
class CPersoNpcFinishPlayer : public INpcFinishPlayer
{
public:
    bool OfferFinishMove(CGameEntity* pPlayer, CCharacterMessage* pNpc, bool bPerfect) override
    {
        auto* pPerso = dynamic_cast<CPersonnage*>(pPlayer);
        return pPerso && pPerso->ProposeFinishTarget(pNpc, bPerfect);
    }
    void StartFinishMove(CGameEntity* pPlayer, CCharacterMessage* pNpc, int32_t nRecord, const float* pPoint3) override
    {
        if (auto* pPerso = dynamic_cast<CPersonnage*>(pPlayer); pPerso && pPoint3)
            pPerso->StartFinishMove(pNpc, nRecord, SVec3(pPoint3[0], pPoint3[1], pPoint3[2]));
    }
    void StartStunFinish(CGameEntity* pPlayer, CCharacterMessage* pNpc, int32_t nAnim, int32_t nMoverAnim,
                         float fDistance, float fBlend) override
    {
        if (auto* pPerso = dynamic_cast<CPersonnage*>(pPlayer))
            pPerso->StartStunFinish(pNpc, nAnim, nMoverAnim, fDistance, fBlend);
    }
    // Only over the NPC the player took the offer of: the one his use key would finish.
    void DrawFinishPrompt(CGameEntity* pPlayer, CCharacterMessage* pNpc, bool bPerfect, bool bTaken) override
    {
        if (const auto* pPerso = dynamic_cast<const CPersonnage*>(pPlayer); pPerso && bTaken)
            pPerso->DrawFinishPrompt(pNpc, bPerfect);
    }
    void Vibrate(CGameEntity* pPlayer, float fFirst, float fSecond, float fHold, float fFade) override
    {
        if (auto* pPerso = dynamic_cast<CPersonnage*>(pPlayer))
            pPerso->Vibrate(fFirst, fSecond, fHold, fFade);
    }
};
CPersoNpcFinishPlayer s_NpcFinishPlayer; // main thread
} // namespace

INpcFinishPlayer* CPersonnage::GetNpcFinishPlayer()
{
    return &s_NpcFinishPlayer;
}
