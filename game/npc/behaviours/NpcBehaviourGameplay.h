#pragma once
// The gameplay half an NPC behaviour builds on. CNpcBehaviourGameplay reaches the behaviour's NPC and opens
// every message dispatch the same way: a message is answered only where the NPC is simulated and when it
// carries a payload, and the debug-name query (e_MsgDebugName) is answered there by the NPC's active
// behaviour (OpenMessage). CNpcMoverBehaviourGameplay adds the root-motion driver of a behaviour that
// moves its NPC by animation: bound to the mover instance the NPC's mesh answers at the reset (BindMover),
// placed back on the NPC when the behaviour's replicated block arrives (SyncMover), and followed one step a
// frame (StepByMover). Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/movement/MoverAnim.h"

class CGameEntity_Character;

constexpr float kMoverStepLiftCap = 40.0f;        // units: a root-motion step climbs at most this
constexpr float kMoverStepMaxAboveGround = 30.0f; // units: an NPC hanging this high over the ground stays

class CNpcBehaviourGameplay : public CGC_GameplayInterface
{
protected:
    // The NPC character the behaviour belongs to; null before it is given one.
    CGameEntity_Character* Npc() const;
    // The NPC when the message is left to the behaviour to answer: it is simulated here, the payload is
    // there and the message is not the debug-name query, which this answers with szName (when this is the
    // NPC's active behaviour and the buffer holds a byte). Null otherwise.
    CGameEntity_Character* OpenMessage(int32_t nId, void* pPayload, int32_t nLength, const char* szName);
    // True when nId is the debug-name query, answered with szName when this is the NPC's active behaviour
    // and the buffer holds a byte; for behaviours that also take messages without a payload.
    bool AnswerDebugName(int32_t nId, void* pPayload, int32_t nLength, const char* szName);
};

class CNpcMoverBehaviourGameplay : public CNpcBehaviourGameplay
{
protected:
    // Binds the mover to the NPC's mover instance (none: the mover moves nothing).
    void BindMover();
    // Places the mover on the NPC, without starting anything.
    void SyncMover();
    // The NPC stepped by the mover's motion since its last sample, through the movement step; no step when
    // the mover did not move.
    void StepByMover();

    CMoverAnim m_Mover;
};
