/*
 * Detects that a walking NPC is up against a wall and decides what it does next. The collision
 * test casts a segment ahead at intervals while the NPC moves, counts hits in a row and, once the
 * wall is near enough, switches the brain to the blocked behaviour and then gives it the
 * check-path flag. That behaviour works out the wall direction on entry, turns the NPC towards it
 * while a random timer runs, and then switches to passing, attacking or idling. Its draw half has
 * the same descriptor and a 4-byte heading of its own, from which it picks the animations.
 */
#include "game/npc/obstacles/NpcObstacle.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/NpcSegmentQuery.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/obstacles/PassObstacle.h"

namespace
{

// SetObstacleCoin replaces a null with RandomInt, so Update can call this without a check.
FObstacleCoin s_pfnCoin = &RandomInt; // main thread

int32_t ObstacleActiveIndex(CGameEntity& entity)
{
    // Preset to -1, so an unanswered message reads as no active behaviour; callers test for a
    // negative index before using it.
    int32_t nActive = -1;
    entity.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
    return nActive;
}

void ObstacleSwitchTo(CGameEntity& entity, int32_t nIndex)
{
    entity.SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
}

// The displayed facing (presentation message 105), the gameplay facing when the presentation has none.
void DisplayedFacing(CGameEntity_Character& npc, float* pOut3)
{
    float f[3] = {0.0f, 0.0f, 0.0f};
    npc.SendDrawMessage(e_DrawPosFacing, f, 12);
    // Only x and z are tested, so a facing that points straight up or down also falls back to the
    // gameplay one.
    if (f[0] == 0.0f && f[2] == 0.0f)
        npc.GetGameplayDirection(f);
    std::memcpy(pOut3, f, sizeof(f));
}

// A segment from the point raised by fLift, fLength along the direction.
bool QueryAhead(const float* p, const float* d, float fLift, float fLength, SNpcSegmentHit* pHit)
{
    const float from[3] = {p[0], p[1] + fLift, p[2]};
    // The direction is used as given, so fLength is a true distance only when d has length 1. A
    // vertical part in d tilts the segment.
    const float to[3] = {from[0] + d[0] * fLength, from[1] + d[1] * fLength, from[2] + d[2] * fLength};
    return QueryNpcSegment(from, to, pHit);
}
} // namespace

FObstacleCoin SetObstacleCoin(FObstacleCoin pfnCoin)
{
    const FObstacleCoin pPrevious = s_pfnCoin;
    s_pfnCoin = pfnCoin ? pfnCoin : &RandomInt;
    return pPrevious;
}

SNpcObstacleDesc SNpcObstacleDesc::FromParams(const SNpcParams& p)
{
    SNpcObstacleDesc d;
    d.nAnimStartLoopWall = p.Int("animStartLoopWall");
    d.nAnimStartLoopBarrier = p.Int("animStartLoopBarriere");
    d.fMinTime = p.Float("minTime", 1.0f);
    d.fMaxTime = p.Float("maxTime", 3.0f);
    return d;
}

class CGameComponent_NpcObstacle::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    // Registers the heading itself as the 4-byte block; the wall vector, timer and flag are not
    // part of it.
    explicit CGameplayClass(const SNpcObstacleDesc& desc) : m_Desc(desc) { SetNetworkData(&m_fHeading, 4); }

    void Reset() override
    {
        m_fHeading = 0.0f;
        m_fTimer = 0.0f;
        m_afWall[0] = 1.0f, m_afWall[1] = 0.0f, m_afWall[2] = 0.0f;
        m_bCheckPath = true;
    }

    void Enter() override
    {
        // Linear between the two limits: with 1 and 3 seconds, a RandomFloat of 0.5 gives a wait
        // of 2 seconds.
        m_fTimer = RandomFloat() * (m_Desc.fMaxTime - m_Desc.fMinTime) + m_Desc.fMinTime;
        // Must come before the heading is taken, because the heading is derived from m_afWall.
        ComputeWallNormal();
        m_fHeading = HeadingFromVector({m_afWall[0], 0.0f, m_afWall[2]});
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    }

    // The block carries only the heading, so the wall vector that Update turns towards is found
    // again here with a local query.
    void OnNetworkDataReceived() override { ComputeWallNormal(); }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity_Character* pNpc = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pNpc)
            return;
        // The length is checked before the byte is read; a non-zero byte turns the path test on.
        // Enter leaves this flag alone, and Reset sets it back to true.
        if (nId == kMessageCheckPath && nLength >= 1)
            m_bCheckPath = *static_cast<const uint8_t*>(pPayload) != 0;
    }

    void Update() override
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        m_fTimer -= GetGameFrameTime();
        float f[3], out[3];
        pNpc->GetGameplayDirection(f);
        // Both vectors are reduced to headings, and the value handed to TurnTowards is twice the
        // angle left: 1.0 radian gives 2.0, 0.1 gives 0.2. The turn therefore eases off as the NPC
        // squares up.
        const float fAngle = AngleDistance(HeadingFromVector({f[0], f[1], f[2]}), HeadingFromVector({m_afWall[0], 0.0f, m_afWall[2]}));
        TurnTowards(out, f, m_afWall, 2.0f * fAngle, nullptr);
        pNpc->SetDirection(out);
        if (m_fTimer > 0.0f)
            return;
        // Checked first once the wait is over: if the way has cleared, there is nothing to pass or
        // attack. With the flag off this exit is skipped and the NPC goes on to the choice below.
        if (m_bCheckPath && !IsNpcStillBlocked(*pNpc, -1))
        {
            ObstacleSwitchTo(*pNpc, pNpc->FindComponentIndex(e_ComponentKind_Idle));
            return;
        }
        // Preset to 0, so an NPC whose components leave the message unanswered counts as unable to
        // pass.
        uint8_t bCanPass = 0;
        pNpc->SendGameplayMessage(CGameComponent_Npc_PassObstacle::kMessageCanPass, &bCanPass, 1);
        int32_t nKind;
        if (IsFacingObstacleEntity(*pNpc))
            nKind = bCanPass && s_pfnCoin(2) != 0 ? e_ComponentKind_PassObstacle : e_ComponentKind_ObstacleAttack;
        else if (bCanPass)
            nKind = e_ComponentKind_PassObstacle;
        else
        {
            ObstacleSwitchTo(*pNpc, pNpc->FindComponentIndex(e_ComponentKind_Idle));
            return;
        }
        int32_t nIndex = pNpc->FindComponentIndex(nKind);
        // An NPC built without the chosen behaviour goes idle instead.
        if (nIndex < 0)
            nIndex = pNpc->FindComponentIndex(e_ComponentKind_Idle);
        ObstacleSwitchTo(*pNpc, nIndex);
    }

    float m_fHeading = 0.0f;
    float m_fTimer = 0.0f;
    // Points into the wall, the opposite way to the surface normal, so it can serve directly as
    // the facing to turn to.
    float m_afWall[3] = {1.0f, 0.0f, 0.0f};
    bool m_bCheckPath = true;

private:

    void ComputeWallNormal()
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        float p[3], d[3];
        // The current facing is the fallback: it stays in place when the query misses or the
        // normal has no horizontal part.
        pNpc->GetGameplayDirection(m_afWall);
        pNpc->GetGameplayPosition(p);
        DisplayedFacing(*pNpc, d);
        SNpcSegmentHit hit;
        if (!QueryAhead(p, d, kWallQueryLift, kWallQueryLength, &hit))
            return;
        // Negated to point into the wall, then flattened and brought back to length 1. A normal of
        // (0, 0.6, -0.8) gives x 0, z 0.8 and l 0.8, so the wall direction becomes (0, 0, 1).
        const float x = -hit.aNormal[0], z = -hit.aNormal[2];
        const float l = std::hypot(x, z);
        if (l > 0.0f)
            m_afWall[0] = x / l, m_afWall[1] = 0.0f, m_afWall[2] = z / l;
    }

    static bool IsFacingObstacleEntity(CGameEntity_Character& npc)
    {
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        SNpcSegmentHit hit;
        // Looks low first, then high. Only a low hit that is neither an obstacle entity nor an
        // instance lets the loop reach the high query; a miss at either height ends it with false.
        for (const float fLift : {kWallQueryLift, kEntityHighLift})
        {
            if (!QueryAhead(p, f, fLift, kEntityQueryLength, &hit))
                return false;
            if (hit.pEntity && CGameComponent_Npc_AttackObstacle::IsObstacleType(hit.pEntity->GetEntityType()))
                return true;
            if (hit.bInstance)
                return false; // another instance: only the level's own geometry is looked over
        }
        return false;
    }

    const SNpcObstacleDesc& m_Desc;
};

class CGameComponent_NpcObstacle::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SNpcObstacleDesc& desc) : m_Desc(desc) { SetNetworkData(&m_fHeading, 4); }

    void Enter() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        if (!pNpc)
            return;
        // Chosen once per entry and kept, so GetShownHighWall reports what was played even if the
        // surroundings change.
        m_nHighWall = IsHighWallAhead(*pNpc) ? 1 : 0;
        const int32_t nAnim = m_nHighWall ? m_Desc.nAnimStartLoopWall : m_Desc.nAnimStartLoopBarrier;
        if (CAnimPlayer* pPlayer = pNpc->GetAnimationBank())
        {
            pPlayer->Play(nAnim, 1.0f, 0, -1, 1.0f);
            // The loop must sit right after its start in the numbering: a start of 200 queues 201.
            pPlayer->QueueAnimLoop(nAnim + 1, 1.0f, 0, -1, 1.0f);
        }
    }

    float m_fHeading = 0.0f;
    int32_t m_nHighWall = -1;

private:
    bool IsHighWallAhead(CGameEntity_Character& npc) const
    {
        float p[3] = {0.0f, 0.0f, 0.0f};
        npc.SendDrawMessage(e_DrawPosDisplayed, p, 12);
        Vector3 d;
        // Looks along the heading of the wall, not the displayed facing, which may still be
        // turning. Any hit at this height counts as high, whatever its normal.
        DirectionFromAngle(d, m_fHeading);
        const float dir[3] = {d.x, d.y, d.z};
        SNpcSegmentHit hit;
        return QueryAhead(p, dir, kHighWallLift, kHighWallLength, &hit);
    }
    const SNpcObstacleDesc& m_Desc;
};

CGameComponent_NpcObstacle::CGameComponent_NpcObstacle(SNpcParams params)
    : CGameComponent(e_ComponentKind_NpcObstacle, nullptr, nullptr), CNpcComponentRecord("CGameComponent_NpcObstacle", std::move(params))
{
    // The parameters were moved into the record base, so they are read back through GetParams.
    // Both halves keep a reference to m_Desc, which must stay a member that lives as long as they
    // do.
    m_Desc = SNpcObstacleDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

float CGameComponent_NpcObstacle::GetWaitTimer() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_fTimer; }
// The pointer leads into the live gameplay half: its three values change with the next wall query
// and it must not outlive the component.
const float* CGameComponent_NpcObstacle::GetWallDirection() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_afWall; }
bool CGameComponent_NpcObstacle::GetCheckPath() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_bCheckPath; }
float CGameComponent_NpcObstacle::GetWallHeading() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_fHeading; }
int32_t CGameComponent_NpcObstacle::GetShownHighWall() const { return static_cast<const CDrawClass*>(GetDraw())->m_nHighWall; }

// ---- the collision test

class CGameComponent_NpcObstacle_TestCollision::CGameplayClass : public CGC_GameplayInterface
{
public:
    void Enter() override
    {
        m_fTimer = kFirstTest;
        m_nCount = 0;
    }
    void Reset() override { Enter(); }
    void OnNetworkDataReceived() override { m_nCount = 0; }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        // Only the peer that simulates the NPC runs the test, so the others do not start a switch
        // of their own.
        if (!pNpc || !pNpc->IsSimulatedHere())
            return;
        m_fTimer -= GetGameFrameTime();
        if (m_fTimer > 0.0f)
            return;
        uint8_t aState[2] = {0, 0};
        pNpc->SendGameplayMessage(e_MsgMoveState, aState, 2);
        // Standing still breaks the run of hits. The timer is not rearmed here, so the first
        // update after the NPC moves again tests at once.
        if (!aState[0])
        {
            m_nCount = 0;
            return;
        }
        const int32_t nActive = ObstacleActiveIndex(*pNpc);
        const CGameComponent* pActive = nActive >= 0 ? pNpc->GetComponent(nActive) : nullptr;
        // Already dealing with an obstacle: a new handover would restart the blocked behaviour or
        // cut a pass short.
        if (pActive && (pActive->GetKind() == e_ComponentKind_NpcObstacle ||
                        pActive->GetKind() == e_ComponentKind_PassObstacle))
            return;
        m_fTimer = kTestInterval;
        float p[3], d[3];
        pNpc->GetGameplayPosition(p);
        DisplayedFacing(*pNpc, d);
        SNpcSegmentHit hit;
        float fDistance = kNoWall;
        if (QueryAhead(p, d, kQueryLift, kQueryLength, &hit) && IsWallNormal(hit.aNormal))
        {
            // The fraction of the segment becomes a distance: 0.5 of 110 is 55 units.
            fDistance = hit.fFraction * kQueryLength;
            ++m_nCount;
        }
        else
            m_nCount = 0;
        // Hits count anywhere along the segment, but nearness is asked only once there are enough
        // of them. With a radius of 40 the limit is 65, so a wall at 77 keeps counting and blocks
        // when the NPC gets closer; a radius of 60 gives a limit of 80.
        if (m_nCount < kTestsToBlock || !(fDistance < BlockDistance(pNpc->GetRadius())))
            return;
        // Stays 1 when no behaviour is active or the active one leaves it alone. It has to be
        // asked before the switch, while pActive is still the behaviour in charge.
        uint8_t bCheck = 1;
        if (pActive && pActive->GetGameplay())
        {
            bool bGoOn = true;
            pActive->GetGameplay()->HandleMessage(CGameComponent_NpcObstacle::kMessageMayCheck, &bCheck, 1, &bGoOn);
        }
        const int32_t nObstacle = pNpc->FindComponentIndex(e_ComponentKind_NpcObstacle);
        ObstacleSwitchTo(*pNpc, nObstacle);
        m_nCount = 0;
        if (const CGameComponent* pObstacle = pNpc->GetComponent(nObstacle); pObstacle && pObstacle->GetGameplay())
        {
            bool bGoOn = true;
            // Sent on every handover, so an answer from an earlier one does not linger in the
            // blocked behaviour.
            pObstacle->GetGameplay()->HandleMessage(CGameComponent_NpcObstacle::kMessageCheckPath, &bCheck, 1, &bGoOn);
        }
    }

    float m_fTimer = kFirstTest;
    int32_t m_nCount = 0;
};

CGameComponent_NpcObstacle_TestCollision::CGameComponent_NpcObstacle_TestCollision(SNpcParams)
    : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, nullptr)
{
}

int32_t CGameComponent_NpcObstacle_TestCollision::GetBlockedCount() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nCount;
}
