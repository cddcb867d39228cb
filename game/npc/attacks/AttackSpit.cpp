/*
 * Runs a ranged spit attack in which the NPC closes in, stops, turns once and then launches a row
 * of drops that reach ever farther. The gameplay half decides when to spit and keeps state, enter
 * time and a spit counter in a block. The draw half follows that block, plays the animation and
 * launches the drops itself while the state is spit. On the simulating peer it reads the gameplay
 * half's block directly, elsewhere its own copy. A change of the counter is what restarts the
 * stream, so it must be raised for each new attack.
 */
#include "game/npc/attacks/AttackSpit.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/trails/FxSpitDrops.h"
#include "game/levels/level/GameSounds.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

// The finite check matters for the cooldown: an enter time of plus infinity would refuse attacks
// for good, and with a NaN the comparison would be false and refuse none.
bool SSpitAttackBlock::IsValid() const
{
    return nState >= CGameComponent_AttackSpit::e_StateDecide && nState <= CGameComponent_AttackSpit::e_StateSpit &&
           NpcStateBlock::IsFinite(fEnterTime);
}

namespace
{
// Draw message with which Stream asks for the facing, answered in three floats.
constexpr int32_t kDrawFacing = 105;

// The cast yields null when the component found is not an aggro interface, and the callers test
// for that.
const CGameComponent_AggroInterface* SpitAggro(CGameEntity& entity)
{
    return dynamic_cast<const CGameComponent_AggroInterface*>(
        entity.GetComponent(entity.FindComponentIndex(e_ComponentKind_Aggro)));
}

CGameComponent_MeshInterface* SpitMesh(CGameEntity& entity)
{
    return dynamic_cast<CGameComponent_MeshInterface*>(entity.GetComponent(entity.FindComponentIndex(e_ComponentKind_Mesh)));
}
} // namespace

SSpitAttackDesc SSpitAttackDesc::FromParams(const SNpcParams& p)
{
    SSpitAttackDesc d;
    d.nAnim = p.Int("anim");
    d.fDistAttack = p.Float("distAttack");
    d.fLengthAttack = p.Float("lengthAttack");
    d.nType = p.Int("type", 1);
    d.fTimeExhausted = p.Float("timeExausted");
    d.fGroundDuration = p.Float("groundDuration");
    d.fDamage = p.Float("damage");
    d.fStoppingPower = p.Float("stoppingPower");
    d.fStartSpit = p.Float("startSpit");
    d.fCooldownTime = p.Float("cooldownTime");
    // strncpy adds no terminator when the name has kMaxBoneName characters or more, so the buffer
    // must be longer than that and zeroed beforehand.
    if (const char* pBone = p.Text("SpitBone"))
        std::strncpy(d.szSpitBone, pBone, kMaxBoneName);
    return d;
}

// Starts from the target's own position and shifts it along the direction f for a moving player
// beyond kLeadDistance. The distance includes height and is compared squared, which saves a square
// root; exactly at the limit there is no lead. The shift leaves the height alone.
void CGameComponent_AttackSpit::LeadAim(const float* n, const float* t, bool bPlayer, bool bMoving, const float* f,
                                        float* pOut3)
{
    std::memcpy(pOut3, t, 3 * sizeof(float));
    const float dx = t[0] - n[0], dy = t[1] - n[1], dz = t[2] - n[2];
    if (bPlayer && bMoving && dx * dx + dy * dy + dz * dz > kLeadDistance * kLeadDistance)
    {
        pOut3[0] += kLead * f[0];
        pOut3[2] += kLead * f[2];
    }
}

// Rises linearly with the distance the stream has covered: kLowSpeed at the start, kLowSpeed plus
// half of kSpeedRange at half length, and the full sum at the end. A length of 0 gives kLowSpeed
// instead of a division by zero.
float CGameComponent_AttackSpit::DropUpSpeed(float fTravel, float fLength)
{
    return fLength > 0.0f ? fTravel / fLength * kSpeedRange + kLowSpeed : kLowSpeed;
}

// ---------------------------------------------------------------------------------------------------------
// Gameplay half, where the NPC is simulated

class CGameComponent_AttackSpit::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(const SSpitAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Reset() override
    {
        m_fTimer = 0.0f;
        m_Block.nState = e_StateDecide;
        m_nTarget = -1;
    }
    void Enter() override
    {
        // Tells the draw half that a new attack has begun, even if the state it sees has not
        // changed.
        ++m_Block.nSpits;
        m_Block.nState = e_StateDecide;
        m_fTimer = 0.0f;
        // 0 lets the first chase update check the distance at once instead of waiting a full
        // interval.
        m_fRecheck = 0.0f;
        m_Block.fEnterTime = GetEngineClockTime();
        CGameEntity* pEntity = GetEntity();
        const CGameComponent_AggroInterface* pAggro = pEntity ? SpitAggro(*pEntity) : nullptr;
        m_nTarget = pAggro ? pAggro->GetTargetId() : -1;
        float t[3];
        if (pAggro && pAggro->GetTargetPosition(t))
            Face(t);
    }
    void Leave() override
    {
        // Cancels a chase still under way, which would otherwise go on moving the NPC under the
        // next behaviour.
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    }
    void OnNetworkDataReceived() override
    {
        // Starts over from decide, since the remaining spit or recovery time is held in m_fTimer,
        // outside the block.
        m_Block.nState = e_StateDecide;
        m_fTimer = 0.0f;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // Refuses a new attack by clearing the answer byte until the cooldown, counted from Enter,
        // has passed. The message goes on to the base class in either case.
        if (OpenMessage(nId, pPayload, nLength, kDebugName) && nId == e_MsgCanAttack && nLength >= 1 &&
            GetEngineClockTime() < m_Block.fEnterTime + m_Desc.fCooldownTime)
            *static_cast<uint8_t*>(pPayload) = 0;
        CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        const CGameComponent_AggroInterface* pAggro = pEntity ? SpitAggro(*pEntity) : nullptr;
        if (!pAggro)
            return;
        if (pAggro->GetTargetId() < 0)
        {
            SwitchNpcBehaviour(*pEntity, e_ComponentKind_Idle);
            return;
        }
        // One snapshot of target, position and distance serves both passes, so the decisions
        // within a frame rest on the same data.
        SChaseView view;
        view.nTargetId = pAggro->GetTargetId();
        pAggro->GetTargetPosition(view.aTarget);
        Position(view.aNpc);
        view.fDistance = ChaseDistance(view.aNpc, view.aTarget);
        const float dt = GetGameFrameTime();
        // The second pass exists for recover, which falls back to decide and continues; the other
        // cases return. Decide returns too, so two passes are enough and the loop cannot spin.
        for (int32_t nPass = 0; nPass < 2; ++nPass)
        {
            switch (m_Block.nState)
            {
            case e_StateDecide:
                if (!StrikeNowOrChase(*pEntity, view, m_Desc.fDistAttack))
                    m_Block.nState = e_StateChase;
                else
                    StartSpit(*pAggro);
                return;
            case e_StateChase:
                if (TargetChanged(view, m_nTarget))
                {
                    m_Block.nState = e_StateDecide;
                    return;
                }
                // Limits the distance check to once per kRecheckSeconds, while a change of target
                // is looked for on every update.
                m_fRecheck -= dt;
                if (m_fRecheck > 0.0f)
                    return;
                m_fRecheck = kRecheckSeconds;
                if (CaughtUp(view, m_Desc.fDistAttack))
                    StartSpit(*pAggro);
                return;
            case e_StateRecover:
                m_fTimer -= dt;
                if (m_fTimer > 0.0f)
                    return;
                // A refused switch means this behaviour stays in charge, so it decides again in
                // the same frame rather than standing idle for one.
                if (SwitchNpcBehaviour(*pEntity, e_ComponentKind_Idle))
                    return;
                m_Block.nState = e_StateDecide;
                continue;
            case e_StateSpit:
                m_fTimer -= dt;
                if (m_fTimer <= 0.0f)
                {
                    // The timer is reused: it measured the animation during the spit and now
                    // measures the pause after it.
                    m_Block.nState = e_StateRecover;
                    m_fTimer = m_Desc.fTimeExhausted;
                }
                return;
            default:
                m_Block.nState = e_StateDecide;
                return;
            }
        }
    }
    SSpitAttackBlock m_Block;

private:
    // Prefers the gameplay position and falls back to the plain entity position for an entity that
    // is not a character. The entity must exist; callers make sure of that first.
    void Position(float* p)
    {
        if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            pCharacter->GetGameplayPosition(p);
        else
        {
            SEntityPosition at;
            GetEntity()->GetPosition(&at);
            p[0] = at.x, p[1] = at.y, p[2] = at.z;
        }
    }
    void Face(const float* t)
    {
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity());
        if (!pCharacter)
            return;
        float p[3];
        Position(p);
        FaceTowards(*pCharacter, p, t);
    }
    // Stops the walk, enters the spit state and aims. Aiming happens once, here, so a target that
    // moves afterwards is not followed by this class. If the target is gone the spit still runs,
    // but without a new facing.
    void StartSpit(const CGameComponent_AggroInterface& aggro)
    {
        CGameEntity* pEntity = GetEntity();
        pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        m_Block.nState = e_StateSpit;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity);
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        // Without an animation player the length is 0 and the spit state ends on the next update.
        m_fTimer = pPlayer ? pPlayer->GetAnimLength(m_Desc.nAnim) : 0.0f;
        m_nTarget = aggro.GetTargetId();
        float t[3];
        if (m_nTarget < 0 || !aggro.GetTargetPosition(t))
            return;
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        auto* pTarget = dynamic_cast<CCharacterMessage*>(pManager ? pManager->FindByNetworkId(m_nTarget) : nullptr);
        float f[3] = {0.0f, 0.0f, 0.0f}, p[3], aim[3];
        // bPlayer also covers the null check, so the calls on pTarget below are reached only with
        // a valid pointer. For other targets f stays zero and LeadAim returns the plain position.
        const bool bPlayer = pTarget && pTarget->AsEntity()->GetEntityType() == kEntityTypePlayer;
        if (bPlayer)
            pTarget->GetDirection(f);
        Position(p);
        LeadAim(p, t, bPlayer, bPlayer && pTarget->GetSpeed() != 0.0f, f, aim);
        Face(aim);
    }
    const SSpitAttackDesc& m_Desc;
    float m_fTimer = 0.0f;
    float m_fRecheck = 0.0f;
    int32_t m_nTarget = -1;
};

// ---------------------------------------------------------------------------------------------------------
// Draw half, on every peer: the animation and the stream of drops

class CGameComponent_AttackSpit::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SSpitAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Reset() override
    {
        m_Block.fEnterTime = -1000000.0f;
        // Forces a new bone lookup on the next drop.
        m_nBone = -2;
        m_nLaunched = 0;
    }
    void Enter() override
    {
        // Counts down to the first drop, while travel and spacing start at 0. The first frame past
        // the delay therefore launches a drop at once.
        m_fSpitTimer = m_Desc.fStartSpit;
        m_nLastState = 0;
        m_fTravel = 0.0f;
        m_fToNextDrop = 0.0f;
    }
    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        // The simulating peer reads its gameplay half's block (it never receives its own).
        const SSpitAttackBlock& block = Shown(*pCharacter);
        // Enter is called from here as well, because a new attack can show up as a changed counter
        // alone. Without it m_fTravel would still be at full length and the stream would stay
        // silent.
        if (block.nSpits != m_nLastSpits)
        {
            Enter();
            m_nLastSpits = block.nSpits;
        }
        CAnimPlayer* pPlayer = pCharacter->GetAnimationBank();
        // Reacts to the change of state, not to the state itself; otherwise the idle loop would be
        // started again on every update.
        if ((block.nState == e_StateDecide || block.nState == e_StateRecover) && block.nState != m_nLastState && pPlayer)
        {
            int32_t nIdle = 0;
            pCharacter->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
            pPlayer->PlayLoop(nIdle, 1.0f, 0, 0, 1.0f);
        }
        if (block.nState == e_StateSpit)
            Stream(*pCharacter, pPlayer);
        m_nLastState = block.nState;
    }
    int32_t m_nLaunched = 0;

private:
    const SSpitAttackBlock& Shown(CGameEntity& entity) const
    {
        // This half has no pointer to its sibling, so it looks for the component that owns it and
        // takes that component's gameplay half. The cast holds because the constructor creates the
        // two as a pair.
        if (entity.IsSimulatedHere())
        {
            for (int32_t i = 0; i < entity.GetComponentCount(); ++i)
                if (entity.GetComponent(i) && entity.GetComponent(i)->GetDraw() == this)
                    return static_cast<const CGameplayClass*>(entity.GetComponent(i)->GetGameplay())->m_Block;
        }
        return m_Block;
    }
    void Stream(CGameEntity_Character& npc, CAnimPlayer* pPlayer)
    {
        if (pPlayer && pPlayer->GetCurrentAnim(0) != m_Desc.nAnim)
            pPlayer->Play(m_Desc.nAnim, 1.0f, 0, 0, 1.0f);
        const float dt = GetGameFrameTime();
        const float t0 = m_fSpitTimer;
        m_fSpitTimer -= dt;
        // Nothing is launched before the start delay is over or after the stream has covered its
        // length, though the animation above keeps playing in both cases.
        if (m_fSpitTimer > 0.0f || m_fTravel >= m_Desc.fLengthAttack)
            return;
        // True in the one frame where the delay runs out, since the timer was above 0 before the
        // subtraction and is not any more.
        const bool bFirst = t0 > 0.0f;
        m_fTravel += dt * kStreamSpeed;
        m_fToNextDrop -= dt * kStreamSpeed;
        if (m_fToNextDrop > 0.0f)
            return;
        // Added rather than assigned, so an overshoot carries over: with a spacing of 50 and a
        // remainder of -10 the next drop is due after 40. One update launches at most one drop.
        m_fToNextDrop += kDropSpacing;
        // The x axis serves as the facing if the message is not answered.
        float f[3] = {1.0f, 0.0f, 0.0f};
        npc.SendDrawMessage(kDrawFacing, f, 12);
        SEntityPosition at;
        static_cast<CGameEntity&>(npc).GetPosition(&at);
        // The aim point moves outwards with m_fTravel, which is what lays the drops out in a row.
        const float target[3] = {at.x + f[0] * (m_fTravel + kAimAhead), at.y + f[1] * (m_fTravel + kAimAhead),
                                 at.z + f[2] * (m_fTravel + kAimAhead)};
        // The mouth: the spit bone of this frame's pose; without one, 160 units above the NPC.
        float source[3] = {at.x, at.y + kNoBoneLift, at.z};
        CGameComponent_MeshInterface* pMesh = SpitMesh(npc);
        // The name is looked up once and the result kept, including -1 for no bone, so later drops
        // skip the search until Reset.
        if (m_nBone == -2)
            m_nBone = pMesh && m_Desc.szSpitBone[0] ? pMesh->FindBoneIndex(m_Desc.szSpitBone) : -1;
        float m[12];
        // The matrix has twelve floats, and the last three, from index 9, are the bone's position.
        if (m_nBone >= 0 && pMesh && pMesh->GetBoneMatrix(m_nBone, m))
            std::memcpy(source, m + 9, sizeof(source));
        if (bFirst)
            PlaySound3D(kSpitSound, nullptr, 1.0f, 1.0f, source, 600.0f, 1.5f);
        // Moved forward after the sound has been placed, so the sound comes from the mouth and the
        // drop starts a little ahead of it.
        for (int i = 0; i < 3; ++i)
            source[i] += f[i] * kSourceAhead;
        const float fFactor = NpcDamageFactor();
        // Damage is scaled at launch, so each drop takes the factor valid at that moment. Drops
        // that could not be launched are not counted.
        if (LaunchSpitDrop(source, target, DropUpSpeed(m_fTravel, m_Desc.fLengthAttack), m_Desc.fGroundDuration,
                           m_Desc.fDamage * fFactor, m_Desc.fStoppingPower, m_Desc.nType, npc.GetNetworkId()))
            ++m_nLaunched;
    }
    SSpitAttackBlock m_Block;
    const SSpitAttackDesc& m_Desc;
    int32_t m_nBone = -2; // -2 not looked up, -1 none
    int32_t m_nLastState = 0;
    uint8_t m_nLastSpits = 0;
    float m_fSpitTimer = 0.0f;
    float m_fTravel = 0.0f;
    float m_fToNextDrop = 0.0f;
};

// Params are copied into the record base, not moved, because m_Desc is read from the same argument
// afterwards; bases are initialised before members. The halves are created last, as they keep a
// reference to m_Desc.
CGameComponent_AttackSpit::CGameComponent_AttackSpit(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CGameComponent_AttackSpit", params),
      m_Desc(SSpitAttackDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

int32_t CGameComponent_AttackSpit::GetState() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block.nState;
}

int32_t CGameComponent_AttackSpit::GetDropsLaunched() const
{
    // Reads the draw half's count, which covers the drops launched on this peer since the last
    // Reset.
    return static_cast<const CDrawClass*>(m_pDraw)->m_nLaunched;
}
