/*
 * Gives NPC behaviours a common guard for incoming messages and a way to move the NPC by its
 * animation. The mover is bound first, synced to the character when needed, and its delta is then
 * applied as a character step.
 */
#include "game/npc/behaviours/NpcBehaviourGameplay.h"

#include "game/entities/entity/GameEntity.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MovementSteps.h"

CGameEntity_Character* CNpcBehaviourGameplay::Npc() const
{
    return dynamic_cast<CGameEntity_Character*>(GetEntity());
}

CGameEntity_Character* CNpcBehaviourGameplay::OpenMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                          const char* szName)
{
    CGameEntity_Character* pNpc = Npc();
    if (!pNpc || !pNpc->IsSimulatedHere() || !pPayload)
        return nullptr;
    // A name query ends here even when no name was written.
    return AnswerDebugName(nId, pPayload, nLength, szName) ? nullptr : pNpc;
}

bool CNpcBehaviourGameplay::AnswerDebugName(int32_t nId, void* pPayload, int32_t nLength, const char* szName)
{
    if (nId != e_MsgDebugName)
        return false;
    CGameEntity_Character* pNpc = Npc();
    if (pNpc && pPayload && nLength > 0 && pNpc->IsActiveBehaviour(this))
        WriteDebugName(pPayload, nLength, szName);
    // True means the query was recognised, not that the buffer was filled.
    return true;
}

void CNpcMoverBehaviourGameplay::BindMover()
{
    // Stays null without an entity or an answer, and Bind still runs, replacing the earlier
    // binding.
    CMorvaInstance* pMover = nullptr;
    if (GetEntity())
        GetEntity()->SendDrawMessage(e_DrawMeshMover, &pMover, int32_t(sizeof(pMover)));
    m_Mover.Bind(pMover, 0);
}

void CNpcMoverBehaviourGameplay::SyncMover()
{
    if (CGameEntity_Character* pNpc = Npc())
        m_Mover.SyncToCharacter(*pNpc);
}

void CNpcMoverBehaviourGameplay::StepByMover()
{
    CGameEntity_Character* pNpc = Npc();
    if (!pNpc)
        return;
    const SVec3 v = m_Mover.GetDelta();
    // A zero delta skips the step and its ground handling.
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f)
        StepCharacterBy(*pNpc, v, kMoverStepLiftCap, kMoverStepMaxAboveGround);
}
