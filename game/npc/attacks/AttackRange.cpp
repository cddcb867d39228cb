/*
 * Runs a ranged attack as a timed state machine, and a spherical shield that turns bullets into
 * harmless hits. The attack's gameplay half moves, aims and asks for shots through a small state
 * block, and its presentation half reads a block of the same layout to pick animations and blend
 * them by pitch. A shot takes two steps: an update sends the fire event, and a later update, once
 * the event has arrived, builds the bullet and passes it to the installed sink. The shield also
 * works in two steps: its presentation half marks a bullet segment that enters the sphere with a
 * special hit kind, and its gameplay half recognises that kind and strips the damage.
 */
#include "game/npc/attacks/AttackRange.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/NpcSegmentQuery.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

bool SRangeBlock::IsValid() const
{
    // Relies on the state values running without gaps from move to reload. The pitch bound matters
    // because the presentation half turns the pitch into row weights: a value of 1.5 would ease
    // towards a front weight of -0.5.
    return nState >= CGameComponent_AttackRange::e_RangeMove && nState <= CGameComponent_AttackRange::e_RangeReload &&
           NpcStateBlock::IsFinite(fTimer) && NpcStateBlock::IsFinite(fPitch) && fPitch >= -1.0f && fPitch <= 1.0f;
}

namespace
{
constexpr int32_t kRangeLoggedTypes = 256;
constexpr float kRangePi = 3.14159265f;

FNpcShotSink s_pfnShotSink = nullptr;                // main thread
// Indexed by entity type minus kEntityTypeNpcFirst, so two NPCs of the same type share one log
// line.
bool s_abNoAmmoLogged[kRangeLoggedTypes] = {};      // main thread: NPC kinds told about their ammunition

const SObjectRecord* RangeItem(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 ? pData->GetObjectRecord(nIndex) : nullptr;
}

bool RangeSegmentClear(const float* a, const float* b)
{
    SNpcSegmentHit hit;
    // Any hit blocks the line, and what was hit is not looked at.
    return !QueryNpcSegment(a, b, &hit);
}

float RangeAnimLength(CGameEntity_Character& npc, int32_t nAnim)
{
    const CAnimPlayer* pPlayer = npc.GetAnimationBank();
    const float f = pPlayer ? pPlayer->GetAnimLength(nAnim) : 0.0f;
    // No bank or no usable length gives 0, which makes a timer started from it run out at the next
    // update instead of holding the NPC.
    return f > 0.0f ? f : 0.0f;
}

// The first t in (0, 1] where the segment enters the sphere; 0 when it does not.
float SegmentSphereEntry(const float* a, const float* b, const float* c, float r)
{
    // Solves |a + t*d - c| = r for t, with B as half the usual linear term, so the factors 2 and 4
    // drop out. For a = (0,0,0), b = (10,0,0), c = (5,0,0), r = 2: A = 100, B = -50, C = 21, disc
    // = 400 and t = (50 - 20) / 100 = 0.3, the point x = 3.
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float m[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
    const float A = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float B = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const float C = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - r * r;
    // A segment without length would divide by zero below; written as a negation, the test catches
    // NaN too.
    if (!(A > 0.0f))
        return 0.0f;
    const float disc = B * B - A * C;
    if (disc < 0.0f)
        return 0.0f;
    // Takes the smaller root, the way in. When the segment starts inside the sphere that root is
    // negative, so the result is 0 and the segment counts as not entering.
    const float t = (-B - std::sqrt(disc)) / A;
    return t > 0.0f && t <= 1.0f ? t : 0.0f;
}

// Whether that presentation half belongs to the behaviour the NPC shows now.
bool RangeDrawActive(CGameEntity_Character& npc, const CGC_DrawInterface* pHalf)
{
    int32_t nActive = -1;
    // The index stays -1 when nothing answers the message, which counts as not active.
    npc.SendDrawMessage(e_MsgBrainActive, &nActive, 4);
    const CGameComponent* p = nActive >= 0 ? npc.GetComponent(nActive) : nullptr;
    return p && p->GetDraw() == pHalf;
}

void ShieldCentre(CGameEntity_Character& npc, float* pOut3)
{
    // Both shield halves take the centre from here, so the sphere that is tested and the centre
    // sent with the impact follow the same rule: half the NPC's height above its position.
    npc.GetPosition(pOut3);
    pOut3[1] += npc.GetHeight() * 0.5f;
}
} // namespace

FNpcShotSink SetNpcShotSink(FNpcShotSink pfnSink)
{
    // Returning the previous sink lets a caller put it back afterwards.
    const FNpcShotSink pPrevious = s_pfnShotSink;
    s_pfnShotSink = pfnSink;
    return pPrevious;
}

SRangeAttackDesc SRangeAttackDesc::FromParams(const SNpcParams& p)
{
    SRangeAttackDesc d;
    if (const char* pBone = p.Text("shootBone"))
        d.sShootBone = pBone;
    d.nAmmo = p.Int("ammo", -1);
    // Kept to one byte because the block counts the remaining shots in a uint8_t: 256 becomes 0,
    // and a burst of 0 goes to the reload without firing.
    d.nShots = p.Int("nbShoots", 1) & 0xFF;
    d.fTimeBetweenShots = p.Float("timeBetweenShoot", 0.5f);
    d.fReloadTime = p.Float("reloadTime", 0.0f);
    d.nAimStartAnims = p.Int("startAimAnimFrontUpDown3");
    d.nAimLoopAnims = p.Int("loopAimAnimFrontUpDown3");
    d.nShootAnims = p.Int("shootAnimFrontUpDown3");
    d.nReloadAnim = p.Int("reloadAnim");
    d.fDistShoot = p.Float("distShoot", 700.0f);
    d.nAimSound = p.Int("soundAim", -1);
    return d;
}

// Tries 12 directions around the target, nearest to the NPC's own side first: 0, +30, -30, +60,
// -60 and so on up to 180 degrees. The line is tested outwards from the target's aim height, and
// the result keeps that height, except in the fallback, which copies the target's position
// unchanged.
void CGameComponent_AttackRange::FindFiringPosition(float* pOut3, const float* t, const float* n, float fDistShoot)
{
    const float c[3] = {t[0], t[1] + kTargetHeight, t[2]};
    const float g = std::atan2(n[2] - t[2], n[0] - t[0]);
    for (int32_t i = 0; i <= 6; ++i)
    {
        const float a = float(i) * kRangePi / 6.0f;
        for (const float fSide : {1.0f, -1.0f})
        {
            // At 0 and 180 degrees both sides give the same direction, so the second test is
            // skipped.
            if (fSide < 0.0f && (i == 0 || i == 6))
                continue;
            const float h = g + fSide * a;
            const float q[3] = {c[0] + std::cos(h) * fDistShoot, c[1], c[2] + std::sin(h) * fDistShoot};
            if (RangeSegmentClear(c, q))
            {
                std::memcpy(pOut3, q, 12);
                return;
            }
        }
    }
    std::memcpy(pOut3, t, 12);
}

// Measures from muzzle height on the NPC to aim height on the target. With the NPC at the origin
// and the target at (100, 140, 0), the difference is (100, 100, 0), the elevation 45 degrees and
// the result 1. On level ground the result is slightly negative, as the muzzle is 40 units above
// the aim point.
float CGameComponent_AttackRange::AimPitch(const float* n, const float* t)
{
    const float d[3] = {t[0] - n[0], (t[1] + kTargetHeight) - (n[1] + kMuzzleHeight), t[2] - n[2]};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // With both points in the same place there is no direction, so the aim stays level.
    if (!(l > 0.0f))
        return 0.0f;
    const float fDegrees = std::asin(std::clamp(d[1] / l, -1.0f, 1.0f)) * 180.0f / kRangePi;
    return std::clamp(fDegrees / 45.0f, -1.0f, 1.0f);
}

// The deciding half. Update drives the states move, aim start, fire, between and reload; fTimer
// counts down in all of them except fire, where it is just a zero marker, and between, where it
// counts up. nAnimCounter is raised when a phase needs its animation started anew, which the
// presentation half detects by comparing counters.
class CGameComponent_AttackRange::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(const SRangeAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        m_fReposition = 0.0f;
        m_bPendingShot = false;
        // -2 means the bone has not been looked up yet, while -1 means it was looked up and not
        // found. Enter leaves this alone, so a found bone serves later attacks too.
        m_nShootBone = -2;
    }

    void Enter() override
    {
        m_Block.nAnimCounter = 0;
        m_Block.fPitch = 0.0f;
        m_bPendingShot = false;
        m_Block.nShotsLeft = uint8_t(m_Desc.nShots);
        auto* pNpc = Npc();
        float p[3], t[3];
        // The comma operator fills p before CanShootTarget reads it, and only once a target
        // exists. With a clear shot the attack skips walking and the aim-start phase, and waits
        // one full fTimeBetweenShots before the first shot.
        if (pNpc && TargetOf(*pNpc, t) && (pNpc->GetGameplayPosition(p), CanShootTarget(p, t)))
        {
            ++m_Block.nAnimCounter;
            m_Block.nState = e_RangeBetween;
            m_Block.fTimer = 0.0f;
        }
        else
        {
            m_Block.nState = e_RangeMove;
            m_Block.fTimer = kShootCheckInterval;
            // Zero makes the first update with a positive frame time give a move order at once
            // instead of waiting out the interval.
            m_fReposition = 0.0f;
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t nLength) override
    {
        // Only the peer that simulates the NPC acts on the event; the others would otherwise fire
        // the same shot again.
        if (nEventId != kEventFire || !GetEntity() || !GetEntity()->IsSimulatedHere())
            return;
        if (nLength != 0)
        {
            NetworkRecord::RefuseShort("CGameComponent_AttackRange", nEventId, nLength, 0); // the event carries nothing
            return;
        }
        // Only notes the shot. Update fires it, with the target's position of that moment.
        m_bPendingShot = true;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        OpenMessage(nId, pPayload, nLength, kDebugName); // answers the debug name only
    }

    void Update() override
    {
        auto* pNpc = Npc();
        if (!pNpc)
            return;
        // Repeated at each update while the body is still loading, since the marker then stays at
        // -2.
        if (m_nShootBone == -2)
            ResolveShootBone(*pNpc);
        float p[3], t[3];
        if (!TargetOf(*pNpc, t))
        {
            // Without an idle behaviour the attack stays on, waiting for a target: a switch to no behaviour
            // would leave the NPC standing for good.
            SwitchNpcBehaviour(*pNpc, e_ComponentKind_Idle);
            return;
        }
        pNpc->GetGameplayPosition(p);
        const float dt = GetGameFrameTime();
        switch (m_Block.nState)
        {
        case e_RangeMove:
            // A fresh order goes out every two seconds, so the NPC follows a target that moves;
            // the line of fire is checked on its own, shorter timer.
            m_fReposition -= dt;
            if (m_fReposition < 0.0f)
            {
                m_fReposition = kRepositionInterval;
                SMoveToPoint order;
                FindFiringPosition(order.aPoint, t, p, m_Desc.fDistShoot);
                order.bRun = 1;
                uint8_t aOrder[SMoveToPoint::kBytes];
                order.Write(aOrder);
                pNpc->SendGameplayMessage(e_MsgMoveToPoint, aOrder, SMoveToPoint::kBytes);
            }
            m_Block.fTimer -= dt;
            if (m_Block.fTimer <= 0.0f)
            {
                m_Block.fTimer = kShootCheckInterval;
                if (CanShootTarget(p, t))
                {
                    // Cancels the running move order, which would otherwise carry the NPC on while
                    // it aims.
                    pNpc->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
                    StartAim(*pNpc);
                }
            }
            break;
        case e_RangeAimStart:
            Face(*pNpc, p, t);
            m_Block.fTimer -= dt;
            if (m_Block.fTimer <= 0.0f)
            {
                ++m_Block.nAnimCounter;
                m_Block.nState = e_RangeFire;
                m_Block.fTimer = 0.0f;
            }
            break;
        case e_RangeFire:
            // The exact comparison works because both ways into this state assign 0.0f. Sending
            // leaves the state in the same update, so one event goes out per visit.
            if (m_Block.fTimer == 0.0f)
            {
                Network::PackList none;
                Network::PackList::Begin(&none);
                CGameEntity::SendNetworkEvent(pNpc->GetNetworkId(), kEventFire, &none, true, true);
                ++m_Block.nAnimCounter;
                m_Block.nState = e_RangeBetween;
                m_Block.fTimer = 0.0f;
            }
            break;
        case e_RangeBetween:
            Face(*pNpc, p, t);
            m_Block.fTimer += dt;
            // nShotsLeft drops when the shot is carried out, not when it is asked for. With 3
            // shots and prompt events it reads 2, 1, 0 after them, and the wait that follows the
            // third leads to the reload.
            if (m_Desc.fTimeBetweenShots <= m_Block.fTimer)
            {
                if (m_Block.nShotsLeft > 0)
                {
                    ++m_Block.nAnimCounter;
                    m_Block.nState = e_RangeFire;
                    m_Block.fTimer = 0.0f;
                }
                else
                {
                    m_Block.nState = e_RangeReload;
                    m_Block.fTimer = m_Desc.fReloadTime;
                }
            }
            break;
        case e_RangeReload:
            m_Block.fTimer -= dt;
            if (m_Block.fTimer <= 0.0f)
            {
                // After a successful switch this behaviour must not touch its state any further,
                // so the update ends before the pitch and shot steps.
                if (SwitchNpcBehaviour(*pNpc, e_ComponentKind_Idle))
                    return;
                // Without an idle behaviour the attack starts again at once, its shots refilled.
                Enter();
            }
            break;
        default:
            break;
        }
        const float d = AimPitch(p, t);
        // Closes a share of the remaining gap that grows with the frame time. At dt = 0.05 the
        // share is 0.2, so from 0 towards 1 the pitch goes 0.2, then 0.36. The min and max stop it
        // at the goal when a frame longer than 0.25 s would step past it.
        const float fStep = dt * 4.0f * std::fabs(d - m_Block.fPitch);
        m_Block.fPitch = d > m_Block.fPitch ? std::min(d, m_Block.fPitch + fStep) : std::max(d, m_Block.fPitch - fStep);
        if (m_bPendingShot)
        {
            m_bPendingShot = false;
            ShootAtTarget(*pNpc, t);
        }
    }

    SRangeBlock m_Block;
    int32_t m_nShotsFired = 0;

private:

    static bool TargetOf(CGameEntity& e, float* pOut3)
    {
        const int32_t n = e.FindComponentIndex(e_ComponentKind_Aggro);
        const auto* pAggro = n >= 0 ? dynamic_cast<const CGameComponent_AggroInterface*>(e.GetComponent(n)) : nullptr;
        // The output is meaningful only when this returns true; callers test the result before
        // reading it.
        return pAggro && pAggro->GetTargetId() >= 0 && pAggro->GetTargetPosition(pOut3);
    }

    bool CanShootTarget(const float* p, const float* t) const
    {
        const float dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
        // The slack accepts an NPC that halts a little beyond its firing distance: with 700 the
        // limit is 750. Comparing squares saves the root.
        const float r = m_Desc.fDistShoot + kRangeSlack;
        if (dx * dx + dy * dy + dz * dz > r * r)
            return false;
        const float a[3] = {p[0], p[1] + kMuzzleHeight, p[2]}, b[3] = {t[0], t[1] + kTargetHeight, t[2]};
        return RangeSegmentClear(a, b);
    }

    static void Face(CGameEntity_Character& npc, const float* p, const float* t)
    {
        float d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(l > 0.0f))
            return;
        for (float& f : d)
            f /= l;
        npc.SetDirection(d);
    }

    void StartAim(CGameEntity_Character& npc)
    {
        m_Block.nState = e_RangeAimStart;
        // The front animation's length alone times the phase; the up and down rows are expected to
        // keep pace with it.
        m_Block.fTimer = RangeAnimLength(npc, m_Desc.nAimStartAnims);
        ++m_Block.nAnimCounter;
        if (m_Desc.nAimSound >= 0)
            npc.SendFloatEvent(m_Desc.nAimSound, 1.0f, true);
    }

    // The shoot bone's index in the shown body, looked up by its name; -1 when the body lacks it. Without a
    // loaded body the look-up waits for the next update.
    void ResolveShootBone(CGameEntity_Character& npc)
    {
        const CGameComponent_MeshInterface* pMesh = npc.GetMesh();
        // Returns with the marker still at -2, so the look-up is tried again later. A missing mesh
        // component or an empty bone name goes on instead and settles at -1.
        if (!m_Desc.sShootBone.empty() && pMesh && !pMesh->GetInstance())
            return;
        m_nShootBone = pMesh && !m_Desc.sShootBone.empty() ? pMesh->FindBoneIndex(m_Desc.sShootBone.c_str()) : -1;
        // A result of -2 from the look-up would read as "not looked up yet" and repeat the search
        // and its log line at each update.
        if (m_nShootBone < -1)
            m_nShootBone = -1;
        if (m_nShootBone < 0 && !m_Desc.sShootBone.empty())
            LogPrintf("Npc %d: no shoot bone %s in its body, no shot\n", npc.GetNetworkId(), m_Desc.sShootBone.c_str());
    }

    void ShootAtTarget(CGameEntity_Character& npc, const float* t)
    {
        // Counted before anything can fail, so an attack that cannot fire still uses up its burst
        // and reaches the reload.
        if (m_Block.nShotsLeft > 0)
            --m_Block.nShotsLeft;
        const SObjectRecord* pAmmo = RangeItem(m_Desc.nAmmo);
        if (!pAmmo)
        {
            // Without its ammunition's record a shot has no speed: this attack fires nothing.
            const int32_t nType = npc.GetEntityType() - kEntityTypeNpcFirst;
            // Types outside the table have no slot to remember them, so they log on each attempt.
            if (nType < 0 || nType >= kRangeLoggedTypes || !s_abNoAmmoLogged[nType])
            {
                LogPrintf("Npc %d: ranged attack without its ammunition, no shot\n", npc.GetNetworkId());
                if (nType >= 0 && nType < kRangeLoggedTypes)
                    s_abNoAmmoLogged[nType] = true;
            }
            return;
        }
        // The shot leaves from the bone of this frame's pose: the gameplay update runs before the
        // presentation's, so the body is posed first.
        float m[12];
        CGameComponent_MeshInterface* pMesh = npc.GetMesh();
        if (m_nShootBone < 0 || !pMesh)
            return;
        pMesh->PoseNow();
        if (!pMesh->GetBoneMatrix(m_nShootBone, m))
        {
            LogPrintf("Npc %d: shoot bone not posed, no shot\n", npc.GetNetworkId());
            return;
        }
        // The last three of the matrix's twelve floats are the bone's position.
        const float* b = m + 9;
        const float T[3] = {t[0], t[1] + kTargetHeight, t[2]};
        float u[3] = {T[0] - b[0], T[1] - b[1], T[2] - b[2]};
        const float l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (!(l > 0.0f))
            return;
        for (float& f : u)
            f /= l;
        SNpcShot shot;
        const float fSpeed = pAmmo->ammunition.fProjectileSpeed;
        for (int i = 0; i < 3; ++i)
        {
            // The bullet starts 50 units along its path, while its visual starts at the bone
            // itself. From a bone at (0, 100, 0) towards (200, 100, 0) the origin is (50, 100, 0).
            shot.afOrigin[i] = b[i] + kMuzzleAhead * u[i];
            shot.afVelocity[i] = u[i] * fSpeed;
            shot.afVisualOrigin[i] = b[i];
        }
        shot.nShooterId = npc.GetNetworkId();
        shot.nAmmoItem = m_Desc.nAmmo;
        shot.fDamageFactor = NpcDamageFactor();
        shot.fStoppingPower = pAmmo->ammunition.fStoppingPower;
        shot.fPenetration = pAmmo->ammunition.fPenetrationPower;
        // Counts just the shots the sink accepted; a refused shot has still been taken off the
        // burst.
        if (s_pfnShotSink && s_pfnShotSink(shot))
            ++m_nShotsFired;
    }

    // Refers to the component's own m_Desc, so the component must outlive this half.
    const SRangeAttackDesc& m_Desc;
    float m_fReposition = 0.0f;
    bool m_bPendingShot = false;
    int32_t m_nShootBone = -2;
};

// The showing half. It decides nothing: it turns the block's state, counter and pitch into
// animations on rows 0, 1 and 2, where the row number is also the offset from the front animation.
class CGameComponent_AttackRange::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SRangeAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Enter() override
    {
        // Matches the zero that the gameplay half's Enter gives its counter, so the first raise
        // shows as a change.
        m_nLastCounter = 0;
        m_bFirstPhase = true;
        m_fPitch = 0.0f;
    }
    void Leave() override
    {
        if (CAnimPlayer* pPlayer = Bank())
            pPlayer->StopRow(1), pPlayer->StopRow(2);
    }

    void Update() override
    {
        CAnimPlayer* pPlayer = Bank();
        const float dt = GetGameFrameTime();
        // The same easing as in the gameplay half at a slower rate, which smooths the steps
        // between block values. It runs before the player check, so the pitch keeps following even
        // when there is nothing to animate.
        const float fStep = dt * 3.0f * std::fabs(m_Block.fPitch - m_fPitch);
        m_fPitch = m_Block.fPitch > m_fPitch ? std::min(m_Block.fPitch, m_fPitch + fStep) : std::max(m_Block.fPitch, m_fPitch - fStep);
        if (!pPlayer)
            return;
        // Tested for difference, not for greater, so the byte's wrap from 255 to 0 still counts as
        // a new phase.
        const bool bNew = m_Block.nAnimCounter != m_nLastCounter;
        m_nLastCounter = m_Block.nAnimCounter;
        switch (m_Block.nState)
        {
        case e_RangeMove:
            pPlayer->StopRow(1), pPlayer->StopRow(2);
            break;
        case e_RangeAimStart:
            if (bNew)
                for (int32_t r = 0; r < 3; ++r)
                {
                    pPlayer->Play(m_Desc.nAimStartAnims + r, 1.0f, r, -1, 1.0f);
                    // Rewinds the row so that the phase starts from its first frame even when the
                    // same animation was already playing.
                    pPlayer->SetProgress(0.0f, r);
                    pPlayer->QueueAnimLoop(m_Desc.nAimLoopAnims + r, 1.0f, r, -1, 1.0f);
                }
            break;
        case e_RangeFire:
        case e_RangeBetween:
            if (bNew)
                for (int32_t r = 0; r < 3; ++r)
                {
                    // An attack first seen in the middle of a burst, as when Enter goes straight
                    // to the between state, shows the aim loop, because no shot has just been
                    // fired.
                    if (m_bFirstPhase)
                        pPlayer->PlayLoop(m_Desc.nAimLoopAnims + r, 1.0f, r, -1, 1.0f);
                    else
                    {
                        pPlayer->Play(m_Desc.nShootAnims + r, 1.0f, r, -1, 1.0f);
                        pPlayer->SetProgress(0.0f, r);
                        // Avoids queueing the loop again when it is already next in line.
                        if (pPlayer->GetNextAnim(r) != m_Desc.nAimLoopAnims + r)
                            pPlayer->QueueAnimLoop(m_Desc.nAimLoopAnims + r, 1.0f, r, -1, 1.0f);
                    }
                }
            break;
        case e_RangeReload:
            // Going into the reload does not raise the counter, so the current animation is
            // checked instead; without this the loop would start over at each update.
            if (pPlayer->GetCurrentAnim(0) != m_Desc.nReloadAnim)
                pPlayer->PlayLoop(m_Desc.nReloadAnim, 1.0f, 0, -1, 1.0f);
            pPlayer->StopRow(1), pPlayer->StopRow(2);
            break;
        default:
            break;
        }
        if (m_Block.nState >= e_RangeAimStart && m_Block.nState <= e_RangeBetween)
        {
            // The three weights add up to 1: a pitch of 0.3 gives 0.7, 0.3 and 0, and a pitch of
            // -0.5 gives 0.5, 0 and 0.5.
            pPlayer->SetRowWeight(1.0f - std::fabs(m_fPitch), 0, true);
            pPlayer->SetRowWeight(std::max(m_fPitch, 0.0f), 1, true);
            pPlayer->SetRowWeight(std::max(-m_fPitch, 0.0f), 2, true);
        }
        m_bFirstPhase = false;
    }

    SRangeBlock m_Block;

private:
    CAnimPlayer* Bank() const
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        // Null while another behaviour is shown, which keeps this half from overwriting that
        // behaviour's animations.
        return pNpc && RangeDrawActive(*pNpc, this) ? pNpc->GetAnimationBank() : nullptr;
    }
    const SRangeAttackDesc& m_Desc;
    uint8_t m_nLastCounter = 0;
    bool m_bFirstPhase = true;
    float m_fPitch = 0.0f;
};

CGameComponent_AttackRange::CGameComponent_AttackRange(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CGameComponent_AttackRange", std::move(params))
{
    // The parameters were moved into the base class, so they are read back from there, not from
    // the emptied argument.
    m_Desc = SRangeAttackDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const SRangeBlock& CGameComponent_AttackRange::GetBlock() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_Block; }
int32_t CGameComponent_AttackRange::GetShotsFired() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_nShotsFired; }

// ---- the shield

class CGameComponent_RangeShield::CGameplayClass : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        // The length must match HitInfo exactly before the payload is cast and changed in place.
        if (nId != e_MsgLifeBeforeDamage || !pNpc || !pNpc->IsSimulatedHere() || !pPayload || nLength != int32_t(sizeof(HitInfo)))
            return;
        auto* pHit = static_cast<HitInfo*>(pPayload);
        // This kind is set by the presentation half's segment test below; hits of other kinds pass
        // through unchanged.
        if (pHit->m_nHitKind != kShieldHitKind)
            return;
        pHit->m_fDamage = 0.0f;
        pHit->m_fStoppingPower = 0.0f;
        pHit->m_fPenetration = kRemainingPenetration;
        SShieldImpactEvent impact;
        for (int i = 0; i < 3; ++i)
            impact.afDirection[i] = pHit->m_vImpulse[i];
        ShieldCentre(*pNpc, impact.afCentre);
        const NetworkRecord::COutgoing out(impact);
        CGameEntity::SendNetworkEvent(pNpc->GetNetworkId(), impact.kId, out.List(), false, false);
    }
};

class CGameComponent_RangeShield::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(float fRadius) : m_fRadius(fRadius) {}

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != kEventImpact)
            return;
        SShieldImpactEvent impact;
        if (!NetworkRecord::ReadExact(pData, nLength, impact, "CGameComponent_RangeShield"))
            return;
        // These values come from the network, and a NaN or infinity would otherwise reach the
        // effect's placement.
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(impact.afDirection[i]) || !std::isfinite(impact.afCentre[i]))
            {
                LogPrintf("CGameComponent_RangeShield: an impact that is not finite dropped\n");
                return;
            }
        ++m_nImpacts;
        const float* c = impact.afCentre;
        SpawnShieldHitFx(c, impact.afDirection, m_fRadius);
        LogPrintf("Shield impact at %.0f %.0f %.0f, radius %.0f\n", double(c[0]), double(c[1]), double(c[2]), double(m_fRadius));
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        if (nId != CGameComponent_RangeShield::kMessageSegmentHit || !pNpc || !pPayload || nLength != int32_t(sizeof(SNpcBulletSegmentQuery)))
            return;
        SNpcBulletSegmentQuery q;
        // Works on a copy and writes it back only on a hit, so a miss leaves the sender's query as
        // it was.
        std::memcpy(&q, pPayload, sizeof(q));
        const SObjectRecord* pAmmo = RangeItem(q.nAmmoItem);
        // Ammunition without a record does not match here and is stopped like ordinary bullets.
        if (pAmmo && pAmmo->ammunition.nAmmoType == kAlienAmmoType)
            return; // the alien transformation passes through
        float c[3];
        ShieldCentre(*pNpc, c);
        // A shot that starts inside the sphere gives 0 and is not stopped, so the shield blocks
        // bullets on their way in and not on their way out.
        const float t = SegmentSphereEntry(q.afStart, q.afEnd, c, m_fRadius);
        if (!(t > 0.0f))
            return;
        for (int i = 0; i < 3; ++i)
            q.afPoint[i] = q.afStart[i] + (q.afEnd[i] - q.afStart[i]) * t;
        q.bHit = 1;
        // Carries the result over to the gameplay half, which uses this kind to cancel the damage.
        q.nKind = kShieldHitKind;
        std::memcpy(pPayload, &q, sizeof(q));
    }

    int32_t m_nImpacts = 0;

private:
    float m_fRadius;
};

CGameComponent_RangeShield::CGameComponent_RangeShield(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CGameComponent_RangeShield", std::move(params))
{
    m_fRadius = GetParams().Float("radius");
    m_pGameplay = new CGameplayClass;
    m_pDraw = new CDrawClass(m_fRadius);
}

int32_t CGameComponent_RangeShield::GetImpactsShown() const { return static_cast<const CDrawClass*>(GetDraw())->m_nImpacts; }
