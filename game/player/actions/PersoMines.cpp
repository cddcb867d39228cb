// Laying a mine (e_PersoState_PlaceMine) and taking a laid mine back (e_PersoState_PickUpMine).
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/PackList.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/weapons/AimCodesProjectile.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"

namespace
{
constexpr float kMineTurnRate = 12.0f; // radians per second
// Share of the pick-up animation after which the mine is reported taken: with a 1.5 s animation
// the event goes out at 0.99 s.
constexpr float kReleaseShare = 0.66f;
} // namespace

// Developer mode grants any right to any peer; the rights table is asked only without it.
bool CPersonnage::HasPeerRight(uint8_t nPeer, int nRight)
{
    const CGameConfig* pConfig = GetGameConfig();
    return (pConfig && pConfig->m_nDeveloperMode) || Network::CNetworkRights::Get().HasRight(nPeer, nRight);
}

void CPersonnage::StartPlaceMine()
{
    SetActionState(e_PersoState_PlaceMine);
    const int32_t nAnim = ResolveAnimKey(e_AnimKey_ShootMiddle);
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        pAnims->Play(nAnim, 1.0f, 0, 0, 1.0f);
    // UpdatePlaceMine counts this down and frees the player when it reaches zero. A length of zero
    // or less also takes the branch below, which requests the mine directly.
    m_fMineTimer = GetAnimLength(nAnim);
    // While placing, this field holds a root motion step; while picking up, it holds the mine's
    // world position. Clearing it keeps an old position from being read as a step.
    m_vMineTarget = {};
    if (m_pMoverAnim)
        m_pMoverAnim->Start(*this, kMoverAnimPlaceMine, 1.0f);
    // The lay animation's mine key asks for the mine; a character without the animation lays at once.
    if (m_fMineTimer <= 0.0f)
        if (auto* pMine = dynamic_cast<CAimCode_Mine*>(GetAimCodeAt(e_AimCode_Mine)))
            pMine->RequestLay();
}

void CPersonnage::UpdatePlaceMine()
{
    // The walk target takes the placing animation's root motion of the frame.
    m_vMineTarget = RootMotionStep();
    m_fMineTimer -= m_fFrameTime;
    if (m_fMineTimer > 0.0f)
        return;
    if (m_pAttackHistory)
        m_pAttackHistory->Clear();
    SetActionState(e_PersoState_Free);
}

// The mine and the right are checked before anything changes, so a false return leaves the action
// state, the animation and the timers as they were.
bool CPersonnage::StartPickUpMine(int32_t nMineId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pMine = pManager ? pManager->FindByNetworkId(nMineId) : nullptr;
    if (!pMine || pMine->GetEntityType() != kEntityTypeMine)
    {
        LogPrintf("CPersonnage::StartPickUpMine: entity %d is not a mine\n", nMineId);
        return false;
    }
    if (!HasPeerRight(GetLocalPeerId(), Network::kRightCraftBuildings))
        return false;
    SEntityPosition position;
    pMine->GetPosition(&position);
    SetActionState(e_PersoState_PickUpMine);
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        pAnims->Play(kAnimPickUpMine, 1.0f, 0, 0, 1.0f);
    m_fMineTimer = GetAnimLength(kAnimPickUpMine);
    m_fMineRelease = kReleaseShare * m_fMineTimer;
    m_vMineTarget = SVec3(position.x, position.y, position.z);
    m_nMineId = nMineId;
    return true;
}

void CPersonnage::UpdatePickUpMine()
{
    float aFacing[3] = {m_Mover.GetFacing().x, m_Mover.GetFacing().y, m_Mover.GetFacing().z};
    uint8_t bReached = 0;
    if (TurnTowards(&m_vMineTarget.x, 0.0f, kMineTurnRate, 2, &bReached, aFacing))
        m_Mover.SetFacing(SVec3(aFacing[0], aFacing[1], aFacing[2]));
    const float fBefore = m_fMineRelease;
    m_fMineRelease -= m_fFrameTime;
    // True on the one frame where the countdown crosses zero: 0.02 before and a frame of 0.03 s
    // leave -0.01, and the next frame starts below zero and sends nothing. The second case serves
    // an animation of length zero, whose countdown starts at exactly 0.
    if (fBefore > 0.0f ? m_fMineRelease <= 0.0f : fBefore == 0.0f && m_fMineRelease < 0.0f)
    {
        int32_t nId = GetNetworkId();
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nId, sizeof(nId), &node);
        CGameEntity::SendNetworkEvent(m_nMineId, kEventMineTaken, &list, true, false);
    }
    // The end is tested after the release, so a frame long enough to pass both still sends the
    // event before the player is freed.
    m_fMineTimer -= m_fFrameTime;
    if (m_fMineTimer > 0.0f)
        return;
    if (m_pAttackHistory)
        m_pAttackHistory->Clear();
    SetActionState(e_PersoState_Free);
}
