/*
 * Runs two reactions to a threat: a single turn with an alert animation, and a flight from point
 * to point. The alert's gameplay object picks a direction on entry and moves the NPC by root
 * motion until its timer hands over to the attack chooser; its draw object plays the animation
 * that matches the direction in its own network record. The flight keeps one flag, m_bPick: while
 * it is set, the next Update chooses a point and sends a single run order. The free functions do
 * the geometry, all of it in the horizontal plane.
 */
#include "game/npc/behaviours/AlertFlee.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The cosine of 45 degrees; it divides the directions around the NPC into four equal quarters.
constexpr float kCos45 = 0.70710678f;
// A cosine as well: a point counts as away when it lies within about 53 degrees of the line
// leading from the threat.
constexpr float kFleeAway = 0.6f;
constexpr int32_t kMsgFleeQuery58 = 58; // answered false

const CGameComponent_AggroInterface* AggroOf(CGameEntity& entity)
{
    return dynamic_cast<const CGameComponent_AggroInterface*>(entity.GetComponent(entity.FindComponentIndex(e_ComponentKind_Aggro)));
}

// The horizontal unit vector from a to b (zero when they coincide).
void FlatUnit(const float* a, const float* b, float* pOut3)
{
    pOut3[0] = b[0] - a[0];
    pOut3[1] = 0.0f;
    pOut3[2] = b[2] - a[2];
    const float l = std::hypot(pOut3[0], pOut3[2]);
    // Without the test, two points one above the other would divide by zero; the result stays a
    // zero vector and the callers deal with that.
    pOut3[0] = l > 0.0f ? pOut3[0] / l : 0.0f;
    pOut3[2] = l > 0.0f ? pOut3[2] / l : 0.0f;
}
} // namespace

// f is the cosine and s the sine of the angle between facing and threat. Facing (0, 0, 1) with the
// threat towards (1, 0, 0) gives f = 0 and s = 1, so 1; a threat towards (-1, 0, 0) gives s = -1,
// so 2. The result indexes the animation pairs.
int32_t AlertDirection(const float* d, const float* u)
{
    const float f = d[0] * u[0] + d[2] * u[2];
    const float s = d[2] * u[0] - d[0] * u[2];
    if (f > kCos45)
        return 0;
    if (f < -kCos45)
        return 3;
    return s > kCos45 ? 1 : 2;
}

// With the threat at x = 0 and the NPC at x = 10, a point at x = 20 gives q = 1 and side 0, a
// point straight to the side gives 0 and side 1, and a point at x = 0 gives -1 and side 2. If the
// NPC coincides with the threat or the point, q is 0 and the point counts as sideways.
int32_t FleeSide(const float* pNpc3, const float* pThreat3, const float* pPoint3)
{
    float a[3], p[3];
    FlatUnit(pThreat3, pNpc3, a);
    FlatUnit(pNpc3, pPoint3, p);
    const float q = p[0] * a[0] + p[2] * a[2];
    if (q > kFleeAway)
        return 0;
    return q > -kFleeAway ? 1 : 2;
}

void FleeStraightAway(const float* pNpc3, const float* pThreat3, float fDistance, float* pOut3)
{
    float a[3];
    FlatUnit(pThreat3, pNpc3, a);
    // A threat at the same horizontal spot gives no direction, and the point would be the NPC's
    // own position. An NPC at (50, 5, 50) with a distance of 600 is sent to (650, 5, 50) instead.
    if (a[0] == 0.0f && a[2] == 0.0f)
        a[0] = 1.0f;
    pOut3[0] = pNpc3[0] + a[0] * fDistance;
    pOut3[1] = pNpc3[1];
    pOut3[2] = pNpc3[2] + a[2] * fDistance;
}

// ---- alert

class CNpcComponent_Alert::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    // pPairs points into the owning component, so that component has to outlive this object.
    explicit CGameplayClass(const SAnimPair* pPairs) : m_pPairs(pPairs) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        // Clearing bAlerted is what lets the NPC alert again; Enter and Update leave it set.
        m_Block.nDirection = -1;
        m_Block.bAlerted = 0;
        BindMover();
    }

    void Enter() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pNpc)
            return;
        // The walk is stopped first so that it doesn't compete with the root motion that Update
        // applies.
        pNpc->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        float t[3] = {0, 0, 0}, p[3], d[3], u[3];
        pNpc->GetGameplayPosition(p);
        pNpc->GetGameplayDirection(d);
        const CGameComponent_AggroInterface* pAggro = AggroOf(*pNpc);
        // Without a target position the NPC's own position stands in. The vector u is then zero
        // and AlertDirection answers 2.
        if (!pAggro || !pAggro->GetTargetPosition(t))
            std::copy(p, p + 3, t);
        FlatUnit(p, t, u);
        m_Block.nDirection = AlertDirection(d, u);
        const SAnimPair& pair = m_pPairs[m_Block.nDirection];
        CAnimPlayer* pPlayer = pNpc->GetAnimationBank();
        // The random part keeps NPCs alerted together from handing over in the same frame. Without
        // an animation player the length counts as 0, so the next Update already hands over.
        m_fTimer = (pPlayer ? pPlayer->GetAnimLength(pair.nAnim) : 0.0f) - RandomFloat();
        if (pair.nMover >= 0)
            m_Mover.StartNpc(*pNpc, pair.nMover, 1.0f);
        m_Block.bAlerted = 1;
    }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pNpc)
            return;
        m_fTimer -= GetGameFrameTime();
        if (m_fTimer <= 0.0f)
        {
            // An NPC without an attack chooser falls through, goes on with its root motion and
            // looks for the chooser again each frame, because the timer stays below zero.
            int32_t nChooser = pNpc->FindComponentIndex(e_ComponentKind_AttackChoice);
            if (nChooser >= 0)
            {
                pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nChooser, 4);
                return;
            }
        }
        // The direction is -1 after a reset, so it has to be tested before it indexes the pairs.
        if (m_Block.nDirection < 0 || m_pPairs[m_Block.nDirection].nMover < 0)
            return;
        float p[3], d[3];
        pNpc->GetGameplayPosition(p);
        pNpc->GetGameplayDirection(d);
        SVec3 P(p[0], p[1], p[2]), D(d[0], d[1], d[2]);
        // P and D are changed in place; p stays the start of the step, so the movement step can
        // test the way from p to the goal.
        m_Mover.ApplyRootMotion(P, D);
        const float goal[3] = {P.x, P.y, P.z};
        float out[3];
        bool bOnGround = true;
        MoveCharacterStep(*pNpc, out, &bOnGround, p, goal, pNpc->GetHeight(), pNpc->GetRadius(), kMoverStepLiftCap,
                          kMoverStepMaxAboveGround, nullptr, true, pNpc->GetPushVector());
        pNpc->SetPosition(out, true);
        const float aFacing[3] = {D.x, D.y, D.z};
        pNpc->SetDirection(aFacing);
    }

    void OnNetworkDataReceived() override
    {
        SyncMover();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The reply is written into the first payload byte, so an empty payload is refused before
        // it is opened.
        auto* pNpc = nLength >= 1 ? OpenMessage(nId, pPayload, nLength, kDebugName) : nullptr;
        if (!pNpc)
            return;
        // bAlerted limits this to one alert per reset. The reply byte becomes 1 only once the
        // alert behaviour has been found, so otherwise the sender sees its payload unchanged.
        if (nId == e_MsgTakeOver && !m_Block.bAlerted)
        {
            int32_t nAlert = pNpc->FindComponentIndex(e_ComponentKind_Alert);
            if (nAlert < 0)
                return;
            *static_cast<uint8_t*>(pPayload) = 1;
            pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nAlert, 4);
        }
    }

    SBlock m_Block;

private:
    const SAnimPair* m_pPairs;
    float m_fTimer = 0.0f;
};

// Works from its own copy of the block, registered as a network record, and never reads the
// gameplay object. Reset and Enter set the direction to -1, so an old direction isn't played
// before the record is filled again.
class CNpcComponent_Alert::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SAnimPair* pPairs) : m_pPairs(pPairs) { SetNetworkRecord(&m_Block); }
    void Reset() override { m_Block.nDirection = -1; }
    void Enter() override { m_Block.nDirection = -1; }
    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        const int32_t nDirection = m_Block.nDirection;
        // The direction comes from the record, so it is checked against the four pairs before it
        // is used as an index.
        if (!pPlayer || nDirection < 0 || nDirection > 3)
            return;
        // Play is called only when another animation is current; calling it every frame would keep
        // restarting the alert.
        if (pPlayer->GetCurrentAnim(0) != m_pPairs[nDirection].nAnim)
            pPlayer->Play(m_pPairs[nDirection].nAnim, 1.0f, 0, 0, 1.0f);
    }

private:
    SBlock m_Block;
    const SAnimPair* m_pPairs;
};

CNpcComponent_Alert::CNpcComponent_Alert(SNpcParams params)
    : CGameComponent(e_ComponentKind_Alert, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_Alert", params)
{
    // The order of the rows must match the numbers AlertDirection returns: 0 front, 1 left, 2
    // right, 3 back. A missing mover reads as -1, which Enter and Update take as no root motion.
    static const char* const s_apSides[4][2] = {
        {"animFront", "animFrontMover"}, {"animLeft", "animLeftMover"}, {"animRight", "animRightMover"}, {"animBack", "animBackMover"}};
    for (int i = 0; i < 4; ++i)
        m_aPairs[i] = {params.Int(s_apSides[i][0]), params.Int(s_apSides[i][1], -1)};
    // Both objects keep a pointer to m_aPairs, so they are created here in the body rather than
    // passed to the base class.
    m_pGameplay = new CGameplayClass(m_aPairs);
    m_pDraw = new CDrawClass(m_aPairs);
}

const CNpcComponent_Alert::SBlock& CNpcComponent_Alert::GetBlock() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block;
}

// ---- flee

class CGameComponent_Flee::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    void Reset() override { m_bPick = true; }
    void Enter() override { m_bPick = true; }
    void Deactivate() override { m_bPick = true; }
    // The flee point isn't part of any network record here, so after receiving data the NPC
    // chooses a fresh one.
    void OnNetworkDataReceived() override { m_bPick = true; }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pNpc)
            return;
        const CGameComponent_AggroInterface* pAggro = AggroOf(*pNpc);
        // Without a target the NPC goes idle. If it has no idle behaviour it keeps running,
        // possibly with a null pAggro, which ChoosePoint allows for.
        if (!pAggro || pAggro->GetTargetId() < 0)
        {
            int32_t nIdle = pNpc->FindComponentIndex(e_ComponentKind_Idle);
            if (nIdle >= 0)
            {
                pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
                return;
            }
        }
        float p[3];
        pNpc->GetGameplayPosition(p);
        // The order goes out once per point, not every frame. After an arrival the flag is set
        // below and the next Update picks again.
        if (m_bPick)
        {
            ChoosePoint(*pNpc, pAggro, p);
            SMoveToPoint order;
            std::copy(m_aPoint, m_aPoint + 3, order.aPoint);
            order.bRun = 1;
            uint8_t aOrder[16] = {};
            order.Write(aOrder);
            pNpc->SendGameplayMessage(e_MsgMoveToPoint, aOrder, 16);
            m_bPick = false;
        }
        // The distance is in 3D and compared squared: offsets of 12, 0 and 15 give 369, below 20 *
        // 20 = 400, so the point counts as reached.
        const float dx = p[0] - m_aPoint[0], dy = p[1] - m_aPoint[1], dz = p[2] - m_aPoint[2];
        if (dx * dx + dy * dy + dz * dz < kArrival * kArrival)
            m_bPick = true;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nLength >= 1 && OpenMessage(nId, pPayload, nLength, kDebugName) && nId == kMsgFleeQuery58)
            *static_cast<uint8_t*>(pPayload) = 0;
    }

    float m_aPoint[3] = {0, 0, 0};

private:
    // The flee point: a random candidate of the ring around the NPC leading away from the threat, else one
    // sideways, else one towards it. With none at all (no navigation mesh, or a level smaller than the ring)
    // the point kept would be the one of an earlier flight, or the world's origin, which may lie at or behind
    // the threat: the NPC runs straight away from the threat instead.
    void ChoosePoint(CGameEntity_Character& npc, const CGameComponent_AggroInterface* pAggro, const float* p)
    {
        float aThreat[3] = {p[0] + 10.0f, p[1], p[2]};
        if (pAggro)
            pAggro->GetTargetPosition(aThreat);
        CNavMeshManager* pNavigation = GetLevelNavigation();
        // One buffer serves every fleeing NPC and is overwritten by each call, so nothing may keep
        // a pointer into it.
        static float s_afCandidates[kMaxCandidates * 3]; // main thread
        const int32_t n = pNavigation && pNavigation->GetQuery()
                              ? GatherRingNavPoints(*pNavigation->GetQuery(), p, kFleeRing, nullptr, 0, s_afCandidates,
                                                    kMaxCandidates)
                              : 0;
        if (n <= 0)
        {
            FleeStraightAway(p, aThreat, kStraightAwayDistance, m_aPoint);
            LogPrintf("Npc %d flees straight away from its threat: no navigation point to run to\n", npc.GetNetworkId());
            return;
        }
        int32_t anBySide[3][kMaxCandidates];
        int32_t anCounts[3] = {0, 0, 0};
        for (int32_t i = 0; i < n; ++i)
        {
            // Each candidate lands in exactly one group, so no group can outgrow kMaxCandidates.
            const int32_t nSide = FleeSide(p, aThreat, &s_afCandidates[3 * i]);
            anBySide[nSide][anCounts[nSide]++] = i;
        }
        // n is above zero here, so at least one group holds a candidate and m_aPoint is always set
        // before the loop ends.
        for (int32_t nSide = 0; nSide < 3; ++nSide)
            if (anCounts[nSide] > 0)
            {
                const int32_t i = anBySide[nSide][RandomInt(anCounts[nSide])];
                std::copy(&s_afCandidates[3 * i], &s_afCandidates[3 * i + 3], m_aPoint);
                return;
            }
    }

    bool m_bPick = true;
};

CGameComponent_Flee::CGameComponent_Flee(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, new CGameplayClass, nullptr), CNpcComponentRecord("CGameComponent_Flee", std::move(params))
{
}

// Gives the origin until the first Update has chosen a point.
void CGameComponent_Flee::GetFleePoint(float* pOut3) const
{
    const auto* p = static_cast<const CGameplayClass*>(m_pGameplay);
    std::copy(p->m_aPoint, p->m_aPoint + 3, pOut3);
}
