/*
 * Adds up the time the NPC spends in one mode and, once the drawn interval is reached, sends a
 * random sound of that mode's group as an entity event. The mode is worked out anew in each update
 * from the brain and the movement, and a change starts the wait again. Groups and intervals are
 * indexed by mode minus one, so the enum, the arrays and the parameter names must keep the same
 * order.
 */
#include "game/npc/presentation/NpcSounds.h"

#include "engine/foundation/math/Random.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/movement/WalkRun.h"

class CGameComponent_GenericSounds::CGameplay : public CGC_GameplayInterface
{
public:
    explicit CGameplay(CGameComponent_GenericSounds& owner) : m_Owner(owner) {}
    void Reset() override { Restart(); }
    void OnNetworkDataReceived() override { Restart(); }
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        const int32_t nMode = m_Owner.CurrentMode();
        // Five seconds of walking do not count towards the idle sound: a new mode starts from
        // zero, but keeps the interval already drawn for it.
        if (nMode != m_Owner.m_nMode)
        {
            m_Owner.m_nMode = nMode;
            m_Owner.m_fElapsed = 0.0f;
        }
        if (nMode == e_ModeNone)
            return;
        m_Owner.m_fElapsed += GetGameFrameTime();
        if (m_Owner.m_fElapsed < m_Owner.m_afIntervals[nMode - 1])
            return;
        const SGroup& group = m_Owner.m_aGroups[nMode - 1];
        // The upper bound is exclusive, hence the plus one. An absent group, -1 to -1, yields -1.
        const int32_t nSound = RandomRange(group.nFirst, group.nLast + 1);
        if (nSound < 0)
            return; // a group without sounds never plays
        m_Owner.m_nLastSound = nSound;
        pEntity->SendFloatEvent(nSound, 1.0f, false);
        m_Owner.DrawIntervals();
        m_Owner.m_nMode = e_ModeNone; // the wait restarts with the next frame's mode
    }

private:
    void Restart()
    {
        // The elapsed time needs no reset here, because Update clears it when the mode changes
        // from none to another.
        m_Owner.DrawIntervals();
        m_Owner.m_nMode = e_ModeNone;
    }
    CGameComponent_GenericSounds& m_Owner;
};

CGameComponent_GenericSounds::CGameComponent_GenericSounds(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr),
      CNpcComponentRecord("CGameComponent_GenericSounds", std::move(params))
{
    // The argument has been moved into the record, so the settings must be read from there.
    const SNpcParams& p = GetParams();
    const char* apNames[3][4] = {
        {"staticStartId", "staticEndId", "staticIntervalMin", "staticIntervalMax"},
        {"walkStartId", "walkEndId", "walkIntervalMin", "walkIntervalMax"},
        {"runStartId", "runEndId", "runIntervalMin", "runIntervalMax"},
    };
    for (int i = 0; i < 3; ++i)
        m_aGroups[i] = SGroup{p.Int(apNames[i][0], -1), p.Int(apNames[i][1], -1), p.Float(apNames[i][2]),
                              p.Float(apNames[i][3])};
    m_pGameplay = new CGameplay(*this);
    DrawIntervals();
}

float CGameComponent_GenericSounds::GetInterval(int32_t nMode) const
{
    return nMode >= e_ModeIdle && nMode <= e_ModeRun ? m_afIntervals[nMode - 1] : 0.0f;
}

void CGameComponent_GenericSounds::DrawIntervals()
{
    // With a minimum of 4, a maximum of 12 and a random value of 0.25 the interval is 6 seconds.
    for (int i = 0; i < 3; ++i)
        m_afIntervals[i] = m_aGroups[i].fMin + RandomFloat() * (m_aGroups[i].fMax - m_aGroups[i].fMin);
}

int32_t CGameComponent_GenericSounds::CurrentMode() const
{
    // Not tested for null here; Update does that before it calls.
    CGameEntity* pEntity = GetEntity();
    int32_t nActive = -1;
    pEntity->SendGameplayMessage(e_MsgBrainActive, &nActive, int32_t(sizeof(nActive)));
    const CGameComponent* pBehaviour = nActive >= 0 ? pEntity->GetComponent(nActive) : nullptr;
    if (!pBehaviour)
        return e_ModeNone;
    if (pBehaviour->GetKind() == e_ComponentKind_Idle)
        return e_ModeIdle;
    // A first byte of zero, which is also what an unanswered message leaves, means no mode.
    uint8_t aState[2] = {0, 0};
    pEntity->SendGameplayMessage(e_MsgMoveState, aState, int32_t(sizeof(aState)));
    if (!aState[0])
        return e_ModeNone;
    return aState[1] == 0 ? e_ModeRun : e_ModeWalk;
}
