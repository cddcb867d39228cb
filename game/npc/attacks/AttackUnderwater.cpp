/*
 * The attack runs as two halves, each with its own SUnderwaterBlock registered as its network
 * record. The gameplay half steps the state, moves the NPC and strikes: Dive leads to Hunt, Hunt
 * to Bite, and Bite to the idle behaviour or a new Dive. When the target leaves the water, Hunt
 * goes to Wait, which leads through Lurk back to Hunt. The draw half decides nothing; each frame
 * it turns the state in its own block into animation, bubbles, splash, loop sound and the hidden
 * flag. Both halves read one description owned by the component, so it must be filled before they
 * are created.
 */
#include "game/npc/attacks/AttackUnderwater.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/SideHit.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/presentation/NpcFx.h"

#include <recastnavigation/DetourNavMeshQuery.h>

bool SUnderwaterBlock::IsValid() const
{
    // The range test works because the states are numbered 0 to 5 without a gap; a new state must
    // extend the upper bound. A negative timer passes, a negative speed does not.
    return nState >= CNpcComponentAttackUnderwater::e_UnderwaterNone &&
           nState <= CNpcComponentAttackUnderwater::e_UnderwaterBite && bBitten <= 1 && NpcStateBlock::IsFinite(fTimer) &&
           NpcStateBlock::IsFinite(fSpeed) && fSpeed >= 0.0f;
}

namespace
{

bool UnderWater(const float* p) { return IsUnderWaterAt(SVec3(p[0], p[1], p[2])); }

// The draw half of the behaviour the NPC shows now.
bool WaterDrawActive(CGameEntity_Character& npc, const CGC_DrawInterface* pHalf)
{
    // Starting from -1 makes an unanswered message count as "no behaviour shown", so the draw half
    // then stays passive.
    int32_t nActive = -1;
    npc.SendDrawMessage(e_MsgBrainActive, &nActive, 4);
    const CGameComponent* p = nActive >= 0 ? npc.GetComponent(nActive) : nullptr;
    return p && p->GetDraw() == pHalf;
}
} // namespace

SUnderwaterAttackDesc SUnderwaterAttackDesc::FromParams(const SNpcParams& p)
{
    SUnderwaterAttackDesc d;
    d.nAnimStart = p.Int("animStartUnderwater");
    d.nAnimLoop = p.Int("animLoopUnderwater");
    d.nAnimAttack = p.Int("animAttack");
    // A negative mover index means no root motion. The dive has none unless the data names one,
    // while the bite defaults to mover 0 and needs an explicit negative value to go without.
    d.nStartMover = p.Int("animStartMover", -1);
    d.nAttackMover = p.Int("animAttackMover", 0);
    d.fDiveTime = p.Float("timeAttackAfterDive", 2.5f);
    d.fSpeedMax = p.Float("speedMax", 1000.0f);
    d.fAccel = p.Float("accel", 300.0f);
    d.fDistAttack = p.Float("distAttack", 200.0f);
    d.fDistAttackRush = p.Float("distAttackRush", 150.0f);
    d.fAmbushWait = p.Float("persoEnterWaterWaitAttackTime", 2.0f);
    d.fDamage = p.Float("damage", 1.0f);
    d.fStoppingPower = p.Float("stoppingPower", 1.0f);
    d.fRestAfterAttack = p.Float("timeRestAfterAttack", 5.0f);
    d.bHitOtherNpcs = p.Int("hitOtherNpcs") != 0;
    return d;
}

// Decides the state and moves the NPC. The dive and the bite share the base's m_Mover, each
// starting it afresh when it has a mover animation.
class CNpcComponentAttackUnderwater::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SUnderwaterAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        // The block is assigned in place because the network record holds its address.
        m_Block = SUnderwaterBlock();
        BindMover();
        m_Path.SetUnderwater(true);
        m_Path.Clear();
    }

    void Enter() override
    {
        // Bite also calls this directly when there is no idle behaviour, so it must set up a whole
        // new dive by itself.
        m_Block.nState = e_UnderwaterDive;
        m_Block.fTimer = m_Desc.fDiveTime;
        if (m_Desc.nStartMover >= 0)
            if (auto* pNpc = Npc())
                m_Mover.StartNpc(*pNpc, m_Desc.nStartMover, 1.0f);
    }

    void Leave() override
    {
        m_Block.nState = e_UnderwaterNone;
        m_Block.fTimer = 1.0f;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pNpc = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pNpc)
            return;
        // The payload is cast only once its size matches a HitInfo. The hit's own stopping power
        // is overwritten, with 0.1 in the dive and 10000 in the bite; in the other states it stays
        // as it came.
        if (nId == e_MsgLifeBeforeDamage && nLength == int32_t(sizeof(HitInfo)) && pNpc->IsActiveBehaviour(this))
        {
            if (m_Block.nState == e_UnderwaterDive)
                static_cast<HitInfo*>(pPayload)->m_fStoppingPower = kDiveStoppingPower;
            else if (m_Block.nState == e_UnderwaterBite)
                static_cast<HitInfo*>(pPayload)->m_fStoppingPower = kBiteStoppingPower;
        }
        else if (nId == e_MsgPendingMeleeHit && nLength >= 5 && m_Block.nState == e_UnderwaterBite && pNpc->IsActiveBehaviour(this))
        {
            // The answer is a byte set to 1 followed by the target's id. The id starts at offset
            // 1, where an int32_t would be misaligned, hence the memcpy; the length test of 5
            // covers both parts.
            const int32_t nTarget = pNpc->GetTargetId();
            static_cast<uint8_t*>(pPayload)[0] = 1;
            std::memcpy(static_cast<uint8_t*>(pPayload) + 1, &nTarget, 4);
        }
    }

    void Update() override
    {
        auto* pNpc = Npc();
        if (!pNpc)
            return;
        const CGameComponent_AggroInterface* pAggro = CGameComponent_AggroInterface::Of(pNpc);
        float t[3];
        // The position is asked for last, so t is filled whenever the code below runs. Losing the
        // target ends the attack from whatever state it is in, even in the middle of a bite.
        if (!pAggro || pAggro->GetTargetId() < 0 || !pAggro->GetTargetPosition(t))
        {
            SwitchNpcBehaviour(*pNpc, e_ComponentKind_Idle);
            return;
        }
        const float dt = GetGameFrameTime();
        CGameEntityManager* pManager = CGameEntityManager::Get();
        // This can be null although the perception still has a position. Hunt then takes the
        // target as not sprinting, and the cast in Bite yields null.
        CGameEntity* pTarget = pManager ? pManager->FindByNetworkId(pAggro->GetTargetId()) : nullptr;
        switch (m_Block.nState)
        {
        case e_UnderwaterDive:
            // The dive's root motion is followed only when it has a mover animation.
            if (m_Desc.nStartMover >= 0)
                FollowRootMotion(*pNpc, m_Mover, nullptr);
            m_Block.fTimer -= dt;
            if (m_Block.fTimer <= 0.0f)
                StartHunt();
            break;
        // Lurking only counts down, without moving or turning; it is a state of its own so that
        // the draw half can show it differently from the dive.
        case e_UnderwaterLurk:
            m_Block.fTimer -= dt;
            if (m_Block.fTimer <= 0.0f)
                StartHunt();
            break;
        case e_UnderwaterHunt:
            Hunt(*pNpc, t, pTarget, dt);
            break;
        case e_UnderwaterWait:
            Ambush(*pNpc, t, dt);
            break;
        case e_UnderwaterBite:
            Bite(*pNpc, t, pTarget, dt);
            break;
        default:
            break;
        }
    }

    SUnderwaterBlock m_Block;

private:

    void StartHunt()
    {
        m_Block.nState = e_UnderwaterHunt;
        m_Block.fTimer = 2.0f;
        // Each hunt accelerates from rest, whatever speed an earlier one had reached.
        m_Block.fSpeed = 0.0f;
    }

    void Hunt(CGameEntity_Character& npc, const float* t, CGameEntity* pTarget, float dt)
    {
        if (!UnderWater(t))
        {
            // The 0.3 seconds run only while the target is under water, because Ambush returns
            // before its countdown otherwise. They are thus the delay between its return and the
            // first search for a spot.
            m_Block.nState = e_UnderwaterWait;
            m_Block.fTimer = 0.3f;
            return;
        }
        // With the defaults the speed grows by 300 a second, so a frame of 0.02 seconds adds 6 and
        // the cap of 1000 is reached after about 3.3 seconds.
        m_Block.fSpeed = HuntSpeed(m_Block.fSpeed, dt, m_Desc);
        uint8_t bReached = 0;
        npc.TurnTowardsPoint(t, 0.0f, kHuntTurnSpeed, 2, &bReached);
        float p[3], c[3];
        npc.GetGameplayPosition(p);
        m_Path.Update(p, t);
        m_Path.GetCurrentTarget(c);
        // The step is horizontal only and keeps the NPC's height in the goal. With dx 30, dz 40
        // and a step of 10, l is 50 and the goal moves by 6 and 8. When the path's current point
        // is right at the NPC, l is 0 and the test below avoids a division by zero.
        const float dx = c[0] - p[0], dz = c[2] - p[2], l = std::hypot(dx, dz);
        const float s = dt * m_Block.fSpeed;
        const float goal[3] = {p[0] + (l > 0.0f ? dx / l * s : 0.0f), p[1], p[2] + (l > 0.0f ? dz / l * s : 0.0f)};
        StrikeStepTo(npc, p, goal, nullptr, true);
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        const bool bSprinting = pTarget && pTarget->GetEntityType() == kEntityTypePlayer && pPlayers && pPlayers->IsSprinting(pTarget);
        const float r = CNpcComponentAttackUnderwater::BiteReach(m_Desc, bSprinting);
        const float gx = goal[0] - t[0], gy = goal[1] - t[1], gz = goal[2] - t[2];
        // The distance is taken in all three axes from the goal of this step, not from where the
        // step ended, and compared squared. At 180 units, 32400 is under 200 x 200 and starts the
        // bite, but is over the 150 x 150 that applies to a sprinting player.
        if (gx * gx + gy * gy + gz * gz < r * r)
        {
            m_Block.nState = e_UnderwaterBite;
            // Without this, characters struck by the previous bite would still be listed as struck
            // in this one.
            m_Bitten.Clear();
            const CAnimPlayer* pPlayer = npc.GetAnimationBank();
            const float fLength = pPlayer ? pPlayer->GetAnimLength(m_Desc.nAnimAttack) : 0.0f;
            // One timer covers the bite and the rest after it: an animation of 1.5 seconds and the
            // default rest of 5 give 6.5. Without an animation player or a positive length only
            // the rest remains.
            m_Block.fTimer = (fLength > 0.0f ? fLength : 0.0f) + m_Desc.fRestAfterAttack;
            m_Block.bBitten = 0;
            if (m_Desc.nAttackMover >= 0)
                m_Mover.StartNpc(npc, m_Desc.nAttackMover, 1.0f);
        }
    }

    void Ambush(CGameEntity_Character& npc, const float* t, float dt)
    {
        // The timer stands still while the target is out of the water, so a short dip uses up only
        // part of the delay.
        if (!UnderWater(t))
            return;
        uint8_t bReached = 0;
        npc.TurnTowardsPoint(t, 0.0f, kHuntTurnSpeed, 2, &bReached);
        m_Block.fTimer -= dt;
        if (m_Block.fTimer > 0.0f)
            return;
        // This is set before the search so that a failed one is repeated 0.05 seconds later.
        // Together with the limit of five tries it bounds the path queries made in one frame.
        m_Block.fTimer = kAmbushRetry;
        dtQueryFilter filter;
        SetUnderwaterNavFilter(filter);
        for (int32_t i = 0; i < kAmbushTries; ++i)
        {
            // A random direction and distance around the target: a random value of 0.5 gives 0.5 x
            // 300 + 400 = 550 units.
            const float a = RandomFloat() * 6.28f;
            const float d = RandomFloat() * kAmbushRange + kAmbushMin;
            float q[3] = {t[0] + std::cos(a) * d, t[1], t[2] + std::sin(a) * d};
            DropToGround(q);
            // The water is tested after the drop, at the height where the NPC would really appear,
            // and before the costlier path search. The path itself is not kept, only whether there
            // is one; Hunt builds its own through m_Path.
            if (!UnderWater(q) || !FindNavPath(q, t, nullptr, nullptr, nullptr, 0, &filter))
                continue;
            npc.SetPosition(q, true);
            m_Block.nState = e_UnderwaterLurk;
            m_Block.fTimer = m_Desc.fAmbushWait;
            LogPrintf("Npc %d ambushes from %.0f %.0f %.0f\n", npc.GetNetworkId(), double(q[0]), double(q[1]), double(q[2]));
            return;
        }
    }

    void Bite(CGameEntity_Character& npc, const float* t, CGameEntity* pTarget, float dt)
    {
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        // P and D are copies for the mover to advance, while p and f keep the start of the frame
        // for the hit test and the step below.
        SVec3 P(p[0], p[1], p[2]), D(f[0], f[1], f[2]);
        m_Mover.ApplyRootMotion(P, D);
        // The test runs in each frame of the state, the rest included, and m_Bitten is what
        // carries the struck characters from one frame to the next.
        BiteHitTest(npc, p, f);
        const float to[3] = {P.x, P.y, P.z};
        StrikeStepTo(npc, p, to, dynamic_cast<CCharacterMessage*>(pTarget), true);
        // The NPC keeps turning to its target until the bite has struck it, then holds its heading
        // for the remaining time.
        if (!m_Block.bBitten)
        {
            uint8_t bReached = 0;
            npc.TurnTowardsPoint(t, 0.0f, kHuntTurnSpeed, 2, &bReached);
        }
        m_Block.fTimer -= dt;
        if (m_Block.fTimer <= 0.0f)
        {
            // The block is cleared before the switch because Enter, when called below, writes the
            // new dive into it; clearing afterwards would wipe that dive.
            m_Block.nState = e_UnderwaterNone;
            m_Block.fTimer = 0.5f;
            m_Block.fSpeed = 0.0f;
            m_Block.bBitten = 0;
            // Without an idle behaviour the attack starts again with a new dive, as a strike recovers into
            // its next decision: an NPC left inactive in its attack would stand for good.
            if (!SwitchNpcBehaviour(npc, e_ComponentKind_Idle))
                Enter();
        }
    }

    void BiteHitTest(CGameEntity_Character& npc, const float* p, const float* f)
    {
        // The centre lies 30 units ahead, so a radius of 50 spans from 20 units behind the NPC to
        // 80 in front. The side vector is the facing turned a quarter in the horizontal plane:
        // facing (0, 0, 1) gives (1, 0, 0).
        const SVec3 c(p[0] + kBiteFront * f[0], p[1] + kBiteFront * f[1], p[2] + kBiteFront * f[2]);
        const float side[3] = {f[2], 0.0f, -f[0]};
        SSideStrike strike;
        strike.nKind = kHitKind;
        strike.fDamage = m_Desc.fDamage * NpcDamageFactor();
        strike.fStoppingPower = m_Desc.fStoppingPower;
        strike.fRadius = kBiteRadius;
        strike.bHitNpcs = m_Desc.bHitOtherNpcs;
        const int32_t nTarget = npc.GetTargetId();
        // Others may be struck as well, but only a hit on the target itself sets bBitten and so
        // ends the turning in Bite.
        StrikeSideHits(npc, c, p, side, strike, m_Bitten, [&](CCharacterMessage& other, bool) {
            if (other.GetNetworkId() == nTarget)
                m_Block.bBitten = 1;
        });
    }

    const SUnderwaterAttackDesc& m_Desc;
    CNpcNavPath m_Path;
    SStruckList m_Bitten; // the characters this bite has struck
};

// Shows the state in its own block and never changes it. Effects tied to entering a state compare
// it with m_nLastState.
class CNpcComponentAttackUnderwater::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SUnderwaterAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    // The loop-sound table reads m_afSoundPosition every frame: the slot goes before the position does.
    ~CDrawClass() override { StopLoopSound(); }

    void Reset() override
    {
        m_Block = SUnderwaterBlock();
        // 0 is e_UnderwaterNone, so the first real state after a reset counts as newly entered.
        m_nLastState = 0;
    }

    void Leave() override
    {
        // Waiting sets the diving flag in the water effect, so leaving has to clear it, or it
        // would outlast the attack.
        uint8_t bDiving = 0;
        if (m_pEntity)
            m_pEntity->SendDrawMessage(CGameComponent_FxWater::kMessageDiving, &bDiving, 1);
        StopLoopSound();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != kMessagePoseRefresh && nId != kMessageCanBeHit)
            return;
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        if (!pPayload || nLength < 1 || !pNpc || !WaterDrawActive(*pNpc, this))
            return;
        // This relies on the order of the enum: Dive, Lurk, Hunt and Wait are 1 to 4, with None
        // and Bite outside. A state inserted between them would count as swimming.
        const bool bSwimming = m_Block.nState >= e_UnderwaterDive && m_Block.nState <= e_UnderwaterWait;
        if ((nId == kMessagePoseRefresh || nId == kMessageCanBeHit) && bSwimming)
            *static_cast<uint8_t*>(pPayload) = 0; // hidden under water: no pose refresh, no melee
    }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        if (!pNpc || !WaterDrawActive(*pNpc, this))
            return;
        const float dt = GetGameFrameTime();
        float p[3];
        pNpc->GetPosition(p);
        // The position is copied before the sound is updated, so a slot added this frame starts at
        // the right place.
        std::copy(p, p + 3, m_afSoundPosition);
        UpdateLoopSound(dt);
        CAnimPlayer* pPlayer = pNpc->GetAnimationBank();
        const int32_t nCurrent = pPlayer ? pPlayer->GetCurrentAnim(0) : -1;
        const int32_t nState = m_Block.nState;
        const SVec3 vAt(p[0], p[1], p[2]);
        if (nState == e_UnderwaterDive)
        {
            // Accepting either animation keeps the pair from being started again each frame: the
            // start plays once, then the queued loop takes over.
            if (pPlayer && nCurrent != m_Desc.nAnimStart && nCurrent != m_Desc.nAnimLoop)
            {
                pPlayer->Play(m_Desc.nAnimStart, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(m_Desc.nAnimLoop, 1.0f, 0, -1, 1.0f);
            }
        }
        else if (nState == e_UnderwaterLurk)
        {
            // For the first half second of lurking there are no bubbles and the diving flag stays
            // as waiting left it; after that the bubbles run and the flag is cleared.
            if (m_nLastState != nState)
                m_fLurk = 0.5f;
            m_fLurk -= dt;
            if (m_fLurk <= 0.0f)
            {
                Bubble(pNpc);
                uint8_t bDiving = 0;
                pNpc->SendDrawMessage(CGameComponent_FxWater::kMessageDiving, &bDiving, 1);
            }
            Hide(*pNpc);
            LoopSwim(pPlayer, nCurrent);
        }
        else if (nState == e_UnderwaterHunt)
        {
            Hide(*pNpc);
            Bubble(pNpc);
            LoopSwim(pPlayer, nCurrent);
        }
        else if (nState == e_UnderwaterWait)
        {
            Hide(*pNpc);
            uint8_t bDiving = 1;
            pNpc->SendDrawMessage(CGameComponent_FxWater::kMessageDiving, &bDiving, 1);
            LoopSwim(pPlayer, nCurrent);
        }
        else if (nState == e_UnderwaterBite)
        {
            if (m_nLastState != nState)
                SpawnWaterImpact(vAt); // the creature bursts out of the water
            // The idle animation is asked from the mesh, with 0 if nothing answers. It is queued
            // after the bite and accepted as current, so the bite is not replayed during the rest
            // that follows it.
            int32_t nIdle = 0;
            pNpc->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
            if (pPlayer && nCurrent != m_Desc.nAnimAttack && nCurrent != nIdle)
            {
                pPlayer->Play(m_Desc.nAnimAttack, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(nIdle, 1.0f, 0, -1, 1.0f);
            }
        }
        // This must come last, since the Lurk and Bite branches above detect their first frame by
        // the old value.
        m_nLastState = nState;
    }

    SUnderwaterBlock m_Block;

private:
    // Under water the creature is out of play: collision and target queries skip it until the start of the
    // next frame clears the flag again (melee is kept off by the veto of message 32).
    static void Hide(CGameEntity_Character& npc) { npc.m_nFlags |= CGameEntity_Character::kHiddenFlag; }

    // Bubbles rise from the swimming creature and ripple the surface above it.
    void Bubble(const CGameEntity_Character* pNpc)
    {
        // The source is set up once per owner; repeating that on each call would restart it every
        // frame.
        if (m_Bubbles.m_pOwner != pNpc)
            SFxBubbleSource::Init(&m_Bubbles, pNpc);
        SFxBubbleSource::Update(&m_Bubbles);
    }

    void LoopSwim(CAnimPlayer* pPlayer, int32_t nCurrent)
    {
        if (pPlayer && nCurrent != m_Desc.nAnimLoop)
            pPlayer->PlayLoop(m_Desc.nAnimLoop, 1.0f, 0, -1, 1.0f);
    }

    void UpdateLoopSound(float dt)
    {
        CLoopSounds* pSounds = CLoopSounds::Get();
        // The sound belongs to lurking and hunting only; in the dive, the wait and the bite the
        // slot is given back.
        const bool bHunting = m_Block.nState == e_UnderwaterLurk || m_Block.nState == e_UnderwaterHunt;
        if (!bHunting || !pSounds)
        {
            StopLoopSound();
            return;
        }
        if (m_nSoundSlot < 0)
        {
            m_nSoundSlot = pSounds->AddSlot(kLoopSound, 0.0f, m_afSoundPosition, 0.0f, nullptr);
            m_fVolume = 0.0f;
        }
        // A slot may not have been granted, in which case the next frame asks again. Once held,
        // its volume rises by dt, reaching full after one second.
        if (m_nSoundSlot >= 0)
        {
            m_fVolume = std::min(1.0f, m_fVolume + dt);
            pSounds->SetVolume(m_nSoundSlot, m_fVolume);
        }
    }

    void StopLoopSound()
    {
        if (m_nSoundSlot >= 0)
            if (CLoopSounds* pSounds = CLoopSounds::Get())
                pSounds->StopSlot(m_nSoundSlot, 0.5f);
        // Forgetting the slot makes repeated calls harmless, which matters because this runs on
        // every frame without hunting, on leaving and on destruction.
        m_nSoundSlot = -1;
    }

    const SUnderwaterAttackDesc& m_Desc;
    int32_t m_nLastState = 0;
    float m_fLurk = 0.5f;
    int32_t m_nSoundSlot = -1;
    float m_fVolume = 0.0f;
    float m_afSoundPosition[3] = {0.0f, 0.0f, 0.0f}; // world units, the NPC's position this frame; read by the loop sound's slot
    SFxBubbleSource m_Bubbles{};
};

CNpcComponentAttackUnderwater::CNpcComponentAttackUnderwater(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CNpcComponentAttackUnderwater", std::move(params))
{
    // The parameters were moved into the record base, so they are read back through GetParams. The
    // halves keep a reference to m_Desc, so it is filled here, before they are created, and lives
    // in the component rather than in a local.
    m_Desc = SUnderwaterAttackDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

// The static casts rely on the constructor, which installs exactly these two classes as the
// halves.
const SUnderwaterBlock& CNpcComponentAttackUnderwater::GetBlock() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_Block; }
const SUnderwaterBlock& CNpcComponentAttackUnderwater::GetShownBlock() const { return static_cast<const CDrawClass*>(GetDraw())->m_Block; }
