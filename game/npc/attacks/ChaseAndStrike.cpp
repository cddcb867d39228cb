/*
 * Turns one frame's look at the target into facing, move orders, behaviour switches and strike
 * movement. A caller builds an SChaseView with LookAtTarget and hands it to StrikeNowOrChase,
 * CaughtUp or TargetChanged, which judge from that snapshot without asking the aggro again.
 * Nothing is remembered here: the id being chased belongs to the caller. Chasing and switching go
 * out as gameplay messages, while the strike's steps write position and facing straight onto the
 * character.
 */
#include "game/npc/attacks/ChaseAndStrike.h"

#include <cmath>

#include "engine/scene/world/SceneVector.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

SChaseView LookAtTarget(CGameEntity_Character& npc, const CGameComponent_AggroInterface& aggro)
{
    SChaseView view;
    view.nTargetId = aggro.GetTargetId();
    CGameEntityManager* pManager = CGameEntityManager::Get();
    // A negative id means no target, so the lookup is skipped. pTarget is also null when there is
    // no manager, so users must test it, as HandToObstacleAttack does.
    view.pTarget = pManager && view.nTargetId >= 0 ? pManager->FindByNetworkId(view.nTargetId) : nullptr;
    aggro.GetTargetPosition(view.aTarget);
    npc.GetGameplayPosition(view.aNpc);
    view.fDistance = ChaseDistance(view.aNpc, view.aTarget);
    return view;
}

float ChaseDistance(const float* p, const float* t)
{
    return std::sqrt((t[0] - p[0]) * (t[0] - p[0]) + (t[1] - p[1]) * (t[1] - p[1]) + (t[2] - p[2]) * (t[2] - p[2]));
}

void FaceTowards(CCharacterMessage& character, const float* p, const float* t)
{
    // Height is left out so that the NPC doesn't tilt: a target 3 units along x, 4 along z and 10
    // up gives the direction (0.6, 0, 0.8).
    float d[3] = {t[0] - p[0], 0.0f, t[2] - p[2]};
    const float l = std::hypot(d[0], d[2]);
    if (l > 0.0f)
    {
        d[0] /= l;
        d[2] /= l;
        character.SetDirection(d);
    }
}

int32_t FaceTargetOnEnter(CGameEntity_Character* pNpc, const CGameComponent_AggroInterface* pAggro)
{
    const int32_t nTargetId = pAggro ? pAggro->GetTargetId() : -1;
    float t[3];
    // t has no initial value, so it is used only after GetTargetPosition has returned true. The id
    // is returned either way.
    if (pNpc && pAggro && pAggro->GetTargetPosition(t))
    {
        float p[3];
        pNpc->GetGameplayPosition(p);
        FaceTowards(*pNpc, p, t);
    }
    return nTargetId;
}

void RunAfter(CGameEntity& npc, int32_t nTargetId)
{
    SMoveToEntity order;
    order.nEntityId = nTargetId;
    order.bRun = 1;
    uint8_t aOrder[8] = {};
    order.Write(aOrder);
    npc.SendGameplayMessage(e_MsgMoveToEntity, aOrder, 8);
}

bool StrikeNowOrChase(CGameEntity& npc, const SChaseView& view, float fReach)
{
    // Distance comes first, so sight is tested only for a target within reach. A target exactly at
    // fReach is struck here, whereas CaughtUp asks for strictly less.
    if (view.fDistance > fReach || !NpcHasLineOfSight(view.aNpc, view.aTarget))
    {
        RunAfter(npc, view.nTargetId);
        return false;
    }
    return true;
}

bool CaughtUp(const SChaseView& view, float fReach)
{
    return view.fDistance < fReach && NpcHasLineOfSight(view.aNpc, view.aTarget);
}

bool TargetChanged(const SChaseView& view, int32_t& nChasedId)
{
    if (view.nTargetId == nChasedId)
        return false;
    // Storing the new id makes each change report once. Losing the target, an id of -1 after a
    // valid one, counts as a change too.
    nChasedId = view.nTargetId;
    return true;
}

bool SwitchNpcBehaviour(CGameEntity& npc, int32_t nKind)
{
    int32_t nIndex = npc.FindComponentIndex(nKind);
    if (nIndex < 0)
        return false;
    npc.SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
    return true;
}

bool HandToObstacleAttack(CGameEntity& npc, const CGameEntity* pTarget)
{
    if (!pTarget || (pTarget->GetEntityType() != kEntityTypeCampBuilding && pTarget->GetEntityType() != kEntityTypeCampTrap))
        return false;
    return SwitchNpcBehaviour(npc, e_ComponentKind_ObstacleAttack);
}

float NpcDamageFactor()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetCurve(e_CurveNpcDamageFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
}

void StrikeStepTo(CGameEntity_Character& npc, const float* pFrom3, const float* pTo3, CCharacterMessage* pPress,
                  bool bPress)
{
    float out[3];
    bool bOnGround = true;
    MoveCharacterStep(npc, out, &bOnGround, pFrom3, pTo3, npc.GetHeight(), npc.GetRadius(), kMoverStepLiftCap,
                      kMoverStepMaxAboveGround, pPress, bPress, npc.GetPushVector());
    npc.SetPosition(out, false);
}

void FollowRootMotion(CGameEntity_Character& npc, CMoverAnim& mover, CCharacterMessage* pPress)
{
    float p[3], f[3];
    npc.GetGameplayPosition(p);
    npc.GetGameplayDirection(f);
    SVec3 P(p[0], p[1], p[2]), D(f[0], f[1], f[2]);
    // P and D are moved in place, while p keeps the starting point that the movement step needs.
    mover.ApplyRootMotion(P, D);
    const float to[3] = {P.x, P.y, P.z};
    StrikeStepTo(npc, p, to, pPress, true);
    if (D.x != 0.0f || D.z != 0.0f)
    {
        const float d[3] = {D.x, D.y, D.z};
        npc.SetDirection(d);
    }
}
