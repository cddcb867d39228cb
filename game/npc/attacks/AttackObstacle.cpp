/*
 * Lets an NPC break through something that stands in its way: segment queries ahead of it find an
 * obstacle entity, a strike animation is picked from a high or a low set, and one hit event is
 * sent when the strike reaches its hit time. When a strike's length has run out, the gameplay half
 * looks again and either strikes once more or asks the brain to switch to the idle component. The
 * chosen animation index travels in a replicated block to the draw half, which plays it. Both
 * halves read the strike lists held by the component, and the segment query is one replaceable
 * function shared by all NPCs.
 */
#include "game/npc/attacks/AttackObstacle.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/npc/perception/NpcAggroInterface.h"

namespace
{
// Answers through the global WorldQueryResult, so the result must be cleared before the query and
// read before another query overwrites it. Without a world the answer is a plain miss.
SObstacleSegmentHit WorldSegmentQuery(const float* pFrom3, const float* pTo3)
{
    SObstacleSegmentHit hit;
    if (!g_pKelvarWorld)
        return hit;
    WorldQueryResult = SWorldQueryResult();
    WorldQueryResult.m_fHitDistance = 1e30f;
    g_pKelvarWorld->QuerySegment(SVec3(pFrom3[0], pFrom3[1], pFrom3[2]), SVec3(pTo3[0], pTo3[1], pTo3[2]));
    const int32_t nState = WorldQueryResult.m_nHitState;
    // A polygon hit counts as a hit but names no entity, so callers test pEntity as well as bHit.
    // Other hit states count as a miss.
    hit.bHit = nState == e_WorldHit_Polygon || nState == e_WorldHit_Instance;
    if (nState == e_WorldHit_Instance)
        hit.pEntity = GetEntityOfInstance(g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance));
    return hit;
}

FObstacleSegmentQuery s_pfnObstacleQuery = &WorldSegmentQuery; // main thread

SObstacleStrikeEntry StrikeFromParams(const SNpcParams& p)
{
    return SObstacleStrikeEntry{p.Int("anim"), p.Float("hitTime"), p.Float("damage")};
}
} // namespace

// Passing null restores the world query, so the pointer is always callable. The previous function
// is returned so that a caller can put it back afterwards.
FObstacleSegmentQuery SetObstacleSegmentQuery(FObstacleSegmentQuery pfnQuery)
{
    const FObstacleSegmentQuery pPrevious = s_pfnObstacleQuery;
    s_pfnObstacleQuery = pfnQuery ? pfnQuery : &WorldSegmentQuery;
    return pPrevious;
}

// Decides whether another strike is worth it. In doubt the answer is yes: with no aggro component,
// no target, no target position or no path, the NPC keeps striking. The obstacle id is needed only
// for the door question, so an id that finds no entity falls through to the path test.
bool IsNpcStillBlocked(CGameEntity_Character& npc, int32_t nObstacleId)
{
    const int32_t nAggro = npc.FindComponentIndex(e_ComponentKind_Aggro);
    auto* pAggro = nAggro >= 0 ? dynamic_cast<CGameComponent_AggroInterface*>(npc.GetComponent(nAggro)) : nullptr;
    const int32_t nTarget = pAggro ? pAggro->GetTargetId() : -1;
    if (!pAggro || nTarget < 0)
        return true;
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTarget = pManager ? pManager->FindByNetworkId(nTarget) : nullptr;
    // When the target is itself an obstacle, a path around it proves nothing, so the NPC goes on
    // striking.
    if (pTarget && CGameComponent_Npc_AttackObstacle::IsObstacleType(pTarget->GetEntityType()))
        return true;
    if (CGameEntity* pObstacle = pManager ? pManager->FindByNetworkId(nObstacleId) : nullptr)
    {
        // Starts at 2 so that an obstacle that leaves the payload alone does not count as open;
        // only an answer of 1 ends the attack here.
        int32_t nOpen = 2;
        pObstacle->SendDrawMessage(CGameComponent_Npc_AttackObstacle::kMessageDoorOpen, &nOpen, 4);
        if (nOpen == 1)
            return false;
    }
    float p[3], f[3], t[3];
    npc.GetGameplayPosition(p);
    npc.GetGameplayDirection(f);
    if (!pAggro->GetTargetPosition(t))
        return true;
    float afCorners[CGameComponent_Npc_AttackObstacle::kMaxPathCorners * 3];
    int32_t nCorners = 0;
    if (!FindNavPath(p, t, nullptr, afCorners, &nCorners, CGameComponent_Npc_AttackObstacle::kMaxPathCorners, nullptr) || nCorners <= 0)
        return true;
    // Everything is measured in the horizontal plane, so a slope or a step does not change the
    // angle.
    const float fFacing = std::hypot(f[0], f[2]);
    for (int32_t i = 0; i < nCorners; ++i)
    {
        const float dx = afCorners[i * 3] - p[0], dz = afCorners[i * 3 + 2] - p[2];
        const float l = std::hypot(dx, dz);
        // A corner at the NPC's own position has no direction, and dividing by its zero length
        // must be avoided.
        if (l <= 0.0f || fFacing <= 0.0f)
            continue;
        // A corner within 45 degrees of the facing means the way still leads through the obstacle.
        // Facing (0, 1), a corner offset by (1, 2) gives 2 / 2.236 = 0.89, above 0.707, so
        // blocked; one offset by (2, 1) gives 0.45 and does not block. If no corner qualifies, the
        // path leads elsewhere and the strikes can stop.
        if ((dx * f[0] + dz * f[2]) / (l * fFacing) >= std::cos(3.14159265f / 4.0f))
            return true;
    }
    return false;
}

// Each list keeps its first kMaxStrikes entries in order; later ones are dropped silently. Either
// list may stay empty, which the choice of a strike allows for.
SObstacleAttackDesc SObstacleAttackDesc::FromParams(const SNpcParams& params)
{
    SObstacleAttackDesc desc;
    for (const SNpcParams& p : params.List("high"))
        if (int32_t(desc.high.size()) < kMaxStrikes)
            desc.high.push_back(StrikeFromParams(p));
    for (const SNpcParams& p : params.List("low"))
        if (int32_t(desc.low.size()) < kMaxStrikes)
            desc.low.push_back(StrikeFromParams(p));
    return desc;
}

// Runs the strike clock. m_pEntry points into the vectors of the component's description, so those
// must not change while a strike runs; it is null and the block's animation is -1 whenever no
// strike is on.
class CGameComponent_Npc_AttackObstacle::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(const SObstacleAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        m_bHigh = true;
        m_pEntry = nullptr;
        m_Block.nAnim = -1;
        m_nObstacle = -1;
        m_fElapsed = 0.0f;
        m_fLength = 0.0f;
    }

    // A failed start leaves the length at zero, so the next Update finds the strike already over
    // and either tries again or hands over to idle. The blocked test is not made here, only before
    // a repeat.
    void Enter() override
    {
        CGameEntity_Character* pNpc = Npc();
        if (pNpc && FindObstacleTarget(*pNpc) && StartObstacleStrike(*pNpc))
            return;
        m_pEntry = nullptr;
        m_Block.nAnim = -1;
        m_fElapsed = 0.0f;
        m_fLength = 0.0f;
    }

    void Update() override
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        const float dt = GetGameFrameTime();
        // Must come before the clock advances, because the hit test looks at the span from the old
        // elapsed time to the new one.
        DoObstacleHit(*pNpc, dt);
        m_fElapsed += dt;
        if (m_fElapsed < m_fLength)
            return;
        // The order matters: the search refreshes m_nObstacle, which the blocked test then uses,
        // and a new strike starts only if both agree.
        if (FindObstacleTarget(*pNpc) && IsStillBlocked(*pNpc) && StartObstacleStrike(*pNpc))
            return;
        int32_t nIdle = pNpc->FindComponentIndex(e_ComponentKind_Idle);
        m_pEntry = nullptr;
        m_Block.nAnim = -1;
        pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        OpenMessage(nId, pPayload, nLength, kDebugName); // answers the debug name only
    }

    int32_t m_nObstacle = -1;
    bool m_bHigh = true;
    SObstacleAttackBlock m_Block;

private:

    // False when neither set has a strike.
    bool StartObstacleStrike(CGameEntity_Character& npc)
    {
        // The preferred set follows the height found; if it is empty the other one serves, so an
        // NPC with a single set can still attack both kinds of obstacle.
        const std::vector<SObstacleStrikeEntry>* pSet = m_bHigh ? &m_Desc.high : &m_Desc.low;
        if (pSet->empty())
            pSet = m_bHigh ? &m_Desc.low : &m_Desc.high;
        if (pSet->empty())
            return false;
        m_pEntry = &(*pSet)[size_t(RandomInt(int32_t(pSet->size())))];
        m_Block.nAnim = int16_t(m_pEntry->nAnim);
        const CAnimPlayer* pPlayer = npc.GetAnimationBank();
        m_fLength = pPlayer ? pPlayer->GetAnimLength(m_pEntry->nAnim) : 0.0f;
        if (!(m_fLength > 0.0f))
            m_fLength = m_pEntry->fHitTime > 0.0f ? m_pEntry->fHitTime * 2.0f : 1.0f; // an animation not loaded
        m_fElapsed = 0.0f;
        return true;
    }

    void DoObstacleHit(CGameEntity_Character& npc, float dt)
    {
        // The window is open at its start and closed at its end, so consecutive frames cannot both
        // land the hit. With a hit time of 0.5 and frames of 0.03, the frame starting at 0.48
        // lands it and the one at 0.51 does not. A hit time of zero or less never lands, since the
        // clock starts at zero.
        if (m_nObstacle < 0 || !m_pEntry || !(m_pEntry->fHitTime > m_fElapsed && m_pEntry->fHitTime <= m_fElapsed + dt))
            return;
        const float fFactor = NpcDamageFactor();
        HitInfo hit;
        hit.m_fDamage = m_pEntry->fDamage * fFactor;
        hit.m_nAttackerId = npc.GetNetworkId();
        hit.m_nHitKind = kHitKind;
        npc.GetGameplayDirection(hit.m_vImpulse);
        CGameEntity::SendNetworkEvent(m_nObstacle, kNetEventHit, &hit.m_PackList, true, false);
    }

    // Whether an obstacle stands in front (m_nObstacle), and whether something tall does (m_bHigh).
    bool FindObstacleTarget(CGameEntity_Character& npc)
    {
        // Cleared first, so a failed search also forgets the obstacle of the previous strike.
        m_nObstacle = -1;
        m_bHigh = true;
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        const auto Ahead = [&](float fHeight, float* pFrom, float* pTo) {
            for (int i = 0; i < 3; ++i)
                pFrom[i] = p[i];
            pFrom[1] += fHeight;
            for (int i = 0; i < 3; ++i)
                pTo[i] = pFrom[i] + f[i] * kFrontLength;
        };
        float a[3], b[3];
        Ahead(kLowHeight, a, b);
        SObstacleSegmentHit hit = s_pfnObstacleQuery(a, b);
        if (!hit.bHit)
        {
            // Nothing ahead at the low height, so the second query goes straight down from the
            // same raised start and can find an obstacle the NPC stands over.
            b[0] = a[0], b[1] = a[1] - kDownLength, b[2] = a[2];
            hit = s_pfnObstacleQuery(a, b);
        }
        if (hit.bHit)
        {
            // A door takes the high set at once, without the tall query.
            if (hit.pEntity && hit.pEntity->GetEntityType() == kEntityTypeDoor)
                return Found(hit.pEntity, true);
            if (hit.pEntity && IsObstacleType(hit.pEntity->GetEntityType()))
                m_nObstacle = hit.pEntity->GetNetworkId();
        }
        else
        {
            Ahead(kHighHeight, a, b);
            hit = s_pfnObstacleQuery(a, b);
            if (hit.bHit && hit.pEntity && IsObstacleType(hit.pEntity->GetEntityType()))
                return Found(hit.pEntity, true);
        }
        // Reached with a low obstacle or with none. Anything hit at this height, even plain world
        // geometry, selects the high set; the return value depends on the obstacle id alone.
        Ahead(kTallHeight, a, b);
        m_bHigh = s_pfnObstacleQuery(a, b).bHit;
        return m_nObstacle >= 0;
    }

    bool Found(CGameEntity* pEntity, bool bHigh)
    {
        m_nObstacle = pEntity->GetNetworkId();
        m_bHigh = bHigh;
        return m_nObstacle >= 0;
    }

    bool IsStillBlocked(CGameEntity_Character& npc) { return IsNpcStillBlocked(npc, m_nObstacle); }

    const SObstacleAttackDesc& m_Desc;
    const SObstacleStrikeEntry* m_pEntry = nullptr;
    float m_fElapsed = 0.0f;
    float m_fLength = 0.0f;
};

class CGameComponent_Npc_AttackObstacle::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SObstacleAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Reset() override { m_Block.nAnim = -1; }
    // Only a strike animation of this NPC's own description is played: a received index that is none of
    // them is dropped with a log line.
    int32_t ReadState(const void* pSrc, int32_t nLeft) override
    {
        // The block is copied before reading so that a rejected index can be undone and the last
        // accepted one keeps playing. A negative index passes, as it means no strike. The byte
        // count is returned even after a rejection, because those bytes have been consumed.
        const SObstacleAttackBlock held = m_Block;
        const int32_t nRead = CGC_DrawInterface::ReadState(pSrc, nLeft);
        if (m_Block.nAnim >= 0 && !IsOwnStrike(m_Desc.high, m_Block.nAnim) && !IsOwnStrike(m_Desc.low, m_Block.nAnim))
        {
            LogPrintf("Obstacle attack: received animation %d is none of the NPC's strikes, dropped\n",
                      int32_t(m_Block.nAnim));
            m_Block = held;
        }
        return nRead;
    }
    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        // Starts the animation only when it is not already current, otherwise it would restart
        // every frame. Two strikes in a row with the same index therefore simply carry on the
        // loop.
        if (pPlayer && m_Block.nAnim >= 0 && pPlayer->GetCurrentAnim(0) != m_Block.nAnim)
            pPlayer->PlayLoop(m_Block.nAnim, 1.0f, 0, -1, 1.0f);
    }
    SObstacleAttackBlock m_Block;

private:
    static bool IsOwnStrike(const std::vector<SObstacleStrikeEntry>& entries, int32_t nAnim)
    {
        for (const SObstacleStrikeEntry& e : entries)
            if (e.nAnim == nAnim)
                return true;
        return false;
    }
    const SObstacleAttackDesc& m_Desc;
};

CGameComponent_Npc_AttackObstacle::CGameComponent_Npc_AttackObstacle(SNpcParams params)
    : CGameComponent(e_ComponentKind_ObstacleAttack, nullptr, nullptr),
      CNpcComponentRecord("CGameComponent_Npc_AttackObstacle", std::move(params))
{
    // The description is filled before the halves are created, since both keep a reference to it
    // instead of a copy.
    m_Desc = SObstacleAttackDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

// The static cast here and in the getters below relies on the constructor having installed a
// CGameplayClass as the gameplay half. The id is -1 when the last search found nothing.
int32_t CGameComponent_Npc_AttackObstacle::GetObstacleId() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nObstacle;
}

bool CGameComponent_Npc_AttackObstacle::IsHigh() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_bHigh;
}

int16_t CGameComponent_Npc_AttackObstacle::GetStrikeAnim() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_Block.nAnim;
}
