/*
 * Plays out an NPC's death in one of two ways: an animation with an optional mover, or an
 * animation that hands over to a ragdoll. In both, the gameplay half stores the killing hit and
 * asks the brain to switch to the death component; its Enter then stops the NPC, starts the mover
 * and alerts the NPCs around. The draw half's Enter takes the NPC off the clickable list and plays
 * the animation and blood. For the ragdoll death the gameplay half packs the side, the chosen
 * animation and the impulse into an SBlock, and the draw half reads its own SBlock to decide what
 * to play and when to launch.
 */
#include "game/npc/deaths/NpcDeaths.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/level/GameSounds.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/deaths/Dismemberment.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/reactions/NpcBlood.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/session/MainGameValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint8_t kHitKindPhysicObject = 41;
constexpr uint8_t kHitKindPhysicObject2 = 42;

// Reads one entry of a front or back list. A missing animMover is -1, which means no mover is
// started.
SDeathAnim DeathAnimOf(const SNpcParams& p)
{
    SDeathAnim a;
    a.nAnim = p.Int("anim");
    a.nAnimMover = p.Int("animMover", -1);
    a.fTimeToStartPhysic = p.Float("timeToStartPhysic");
    // Update compares its elapsed time with this value. A NaN would make that comparison false at
    // once, and infinity would hold the ragdoll back for good, so both become 0, as do negative
    // times.
    if (!std::isfinite(a.fTimeToStartPhysic) || a.fTimeToStartPhysic < 0.0f)
        a.fTimeToStartPhysic = 0.0f;
    return a;
}

// The chosen entry of the block's list; null when that list is empty.
const SDeathAnim* ChosenDeath(const SDeadPhysicDesc& desc, uint8_t nFlags)
{
    // The low three bits of the flags are switches, of which the front bit picks the list; the
    // upper five hold the index, so 0 to 31 can be expressed.
    const bool bFront = (nFlags & CNpcComponent_DeadPhysic::kFlagFront) != 0;
    const int32_t nCount = bFront ? desc.nFront : desc.nBack;
    const int32_t nIndex = nFlags >> 3;
    if (nCount < 1)
        return nullptr;
    // An index past the end falls back to the last entry: index 2 in a list of two gives entry 1.
    const int32_t nAt = nIndex < nCount ? nIndex : nCount - 1;
    return bFront ? &desc.aFront[nAt] : &desc.aBack[nAt];
}
} // namespace

// The NPCs around a death are alerted towards the killer, or the NPC's own target.
void AlertOnDeath(CGameEntity_Character& character, const HitInfo& hit, float fRadius)
{
    // The aggro component is optional; without it the NPC's own target counts as -1.
    const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
        character.GetComponent(character.FindComponentIndex(e_ComponentKind_Aggro)));
    const int32_t nTarget = DeathAlertTarget(hit.m_nAttackerId, pAggro ? pAggro->GetTargetId() : -1);
    // With neither a player as killer nor a target of its own, the death alerts nobody.
    if (nTarget < 0)
        return;
    float p[3];
    character.GetGameplayPosition(p);
    AlertNpcsAround(character.GetNetworkId(), p, fRadius, nTarget);
}

// Returns the entity as a character, or null if it is not one, so the draw halves can do the
// removal and the cast in one call. Without a clickable list the cast is still returned.
CGameEntity_Character* TakeDeadOffPointerList(CGameEntity* pEntity)
{
    auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity);
    if (pCharacter)
        if (CPointerList* pClickable = CPointerList::Get())
            pClickable->Remove(pCharacter);
    return pCharacter;
}

SDeadPhysicDesc SDeadPhysicDesc::FromParams(const SNpcParams& p)
{
    SDeadPhysicDesc d;
    for (const SNpcParams& e : p.List("front"))
        if (d.nFront < kMaxAnims)
            d.aFront[d.nFront++] = DeathAnimOf(e);
    for (const SNpcParams& e : p.List("back"))
        if (d.nBack < kMaxAnims)
            d.aBack[d.nBack++] = DeathAnimOf(e);
    d.nStartSound = p.Int("soundStart", -1);
    d.nEndSound = p.Int("soundEnd", -1);
    d.nBloodType = p.Int("bloodType", 0);
    return d;
}

SDeadAnimMoverDesc SDeadAnimMoverDesc::FromParams(const SNpcParams& p)
{
    SDeadAnimMoverDesc d;
    d.nAnim = p.Int("anim");
    d.nAnimMover = p.Int("animMover", -1);
    d.fSpeed = p.Float("animSpeed", 1.0f);
    return d;
}

// A player who made the kill comes first; any other killer is passed over for the NPC's own
// target. If attacker 12 is a player and the own target is 7 the result is 12, and if 12 is
// another NPC it is 7.
int32_t DeathAlertTarget(int32_t nAttackerId, int32_t nOwnTarget)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pKiller = pManager && nAttackerId >= 0 ? pManager->FindByNetworkId(nAttackerId) : nullptr;
    if (pKiller && pKiller->GetEntityType() == kEntityTypePlayer)
        return nAttackerId;
    return nOwnTarget >= 0 ? nOwnTarget : -1;
}

// The gameplay half of the animated death. The kill message leads to the brain switch, Enter
// starts the mover, and Update steps it.
class CNpcComponent_DeadAnimMover::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SDeadAnimMoverDesc& desc) : m_Desc(desc) {}

    void Reset() override
    {
        BindMover();
    }

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        // Sent before the mover starts, so that ordinary movement has been told to stop when the
        // death's own movement begins.
        pCharacter->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        if (m_Desc.nAnimMover >= 0)
            m_Mover.StartNpc(*pCharacter, m_Desc.nAnimMover, m_Desc.fSpeed);
        AlertOnDeath(*pCharacter, m_Hit, kAlertRadius);
    }

    void Update() override
    {
        if (m_Desc.nAnimMover >= 0)
            StepByMover();
    }

    void OnNetworkDataReceived() override
    {
        SyncMover();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pCharacter)
            return;
        if (nId == e_MsgLifeKilled && nLength >= int32_t(sizeof(HitInfo)))
        {
            // Copied before the brain switch, because Enter reads m_Hit to find whom to alert, and
            // the payload belongs to the sender.
            m_Hit = *static_cast<const HitInfo*>(pPayload);
            int32_t nDeath = pCharacter->FindComponentIndex(e_ComponentKind_Death);
            if (nDeath >= 0)
                pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nDeath, 4);
        }
    }

    HitInfo m_Hit;

private:
    // Refers to the component's own description, which has to outlive this half.
    const SDeadAnimMoverDesc& m_Desc;
};

// The draw half of the animated death. The blood burst belongs to the animation here: a character
// without an animation bank gets neither.
class CNpcComponent_DeadAnimMover::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SDeadAnimMoverDesc& desc) : m_Desc(desc) {}
    void Enter() override
    {
        auto* pCharacter = TakeDeadOffPointerList(GetEntity());
        if (!pCharacter)
            return;
        if (CAnimPlayer* pPlayer = pCharacter->GetAnimationBank())
        {
            pPlayer->Play(m_Desc.nAnim, m_Desc.fSpeed, 0, 0, 1.0f);
            pPlayer->SetProgress(0.0f, 0);
            SpawnNpcBloodBurst(*pCharacter, kDeathBloodBurstSize, 0);
        }
    }

private:
    const SDeadAnimMoverDesc& m_Desc;
};

CNpcComponent_DeadAnimMover::CNpcComponent_DeadAnimMover(SNpcParams params)
    : CGameComponent(e_ComponentKind_Death, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_DeadAnimMover", params), m_Desc(SDeadAnimMoverDesc::FromParams(params))
{
    // Both halves keep a reference to m_Desc, which the initialiser list has already filled.
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

// The result refers into the gameplay half, so it is valid as long as the component and changes
// with the next kill message.
const HitInfo& CNpcComponent_DeadAnimMover::GetKillingHit() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Hit;
}

// ---- the ragdoll death ----

class CNpcComponent_DeadPhysic::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    // Registers the block as this half's network record; the draw half does the same with an
    // SBlock of its own.
    explicit CGameplayClass(const SDeadPhysicDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        BindMover();
        // Forgets the last death's mover, so Update steps nothing until Enter has chosen again.
        m_nMoverAnim = -1;
    }

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        pCharacter->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        // The push on the ground, and the side it came from.
        float d[3] = {m_Hit.m_vImpulse[0], 0.0f, m_Hit.m_vImpulse[2]};
        const float fLength = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        // A zero or non-finite push becomes (0, 0), and nothing is divided by such a length.
        if (fLength > 0.0f && std::isfinite(fLength))
            d[0] /= fLength, d[2] /= fLength;
        else
            d[0] = d[2] = 0.0f;
        float aFacing[3] = {1.0f, 0.0f, 0.0f};
        pCharacter->GetDirection(aFacing);
        // A push along the facing came from behind. With facing (1, 0, 0), a push of (-1, 0, 0)
        // gives -1 and counts as from the front. No push gives 0 and counts as from behind.
        const bool bFromBehind = aFacing[0] * d[0] + aFacing[2] * d[2] >= 0.0f;
        const bool bPush = d[0] != 0.0f || d[2] != 0.0f;
        int32_t nIndex = 0;
        if (bFromBehind)
        {
            // Hit from behind, the NPC turns to face the way it is pushed. Without a push there is
            // no direction to turn to, so it keeps the one it has.
            if (bPush)
                pCharacter->SetDirection(d);
            m_Block.nFlags &= uint8_t(~kFlagFront);
            nIndex = RandomInt(m_Desc.nBack);
        }
        else
        {
            // Hit from the front, it turns against the push, towards where the blow came from. The
            // push cannot be zero here, as that case went to the other branch.
            const float aFace[3] = {-d[0], 0.0f, -d[2]};
            pCharacter->SetDirection(aFace);
            m_Block.nFlags |= kFlagFront;
            nIndex = RandomInt(m_Desc.nFront);
        }
        // Keeps the three switch bits and puts the index above them: index 2 adds 16, index 3 adds
        // 24. ChosenDeath below reads the flags back, so this has to come first.
        m_Block.nFlags = uint8_t((m_Block.nFlags & 0x07) | ((nIndex & 0x1F) << 3));
        const SDeathAnim* pDeath = ChosenDeath(m_Desc, m_Block.nFlags);
        if (!pDeath)
        {
            // Nothing to play from that side: the ragdoll takes over at once.
            m_Block.nFlags |= kFlagAtOnce;
            LogOnce(*pCharacter);
        }
        if (m_Hit.m_nHitKind == kHitKindPhysicObject || m_Hit.m_nHitKind == kHitKindPhysicObject2)
            std::copy(m_Hit.m_vImpulse, m_Hit.m_vImpulse + 3, m_Block.aImpulse);
        else
        {
            // Other hits keep just their ground direction and get a new strength with a downward
            // part of half of it. At 250 a direction of (0.6, 0.8) gives (150, -125, 200).
            const float fScale = 200.0f + 100.0f * RandomFloat();
            m_Block.aImpulse[0] = d[0] * fScale;
            m_Block.aImpulse[1] = -0.5f * fScale;
            m_Block.aImpulse[2] = d[2] * fScale;
        }
        // Remembered for Update, as the choice may be a list entry without a mover or no entry at
        // all.
        m_nMoverAnim = pDeath ? pDeath->nAnimMover : -1;
        if (m_nMoverAnim >= 0)
            m_Mover.StartNpc(*pCharacter, m_nMoverAnim, 1.0f);
        AlertOnDeath(*pCharacter, m_Hit, kAlertRadius);
    }

    void Update() override
    {
        if (m_nMoverAnim >= 0)
            StepByMover();
    }

    void OnNetworkDataReceived() override
    {
        SyncMover();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pCharacter)
            return;
        if (nId == e_MsgLifeKilled && nLength >= int32_t(sizeof(HitInfo)))
        {
            LogPrintf("NPC Dead in Physic receive message %d\n", pCharacter->GetNetworkId());
            m_Hit = *static_cast<const HitInfo*>(pPayload);
            // Has to run before the brain switch: it asks which component is active, and after the
            // switch that would no longer be what the NPC was doing when it was killed.
            PrepareDeathFlags(*pCharacter);
            int32_t nDeath = pCharacter->FindComponentIndex(e_ComponentKind_Death);
            if (nDeath >= 0)
            {
                LogPrintf("NPC Dead in Physic activate %d\n", pCharacter->GetNetworkId());
                pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nDeath, 4);
            }
        }
    }

    HitInfo m_Hit;
    SBlock m_Block;

private:
    void PrepareDeathFlags(CGameEntity_Character& character)
    {
        // Starts from a known state for this death, blood on and at-once off. The front bit and
        // index are left alone, as Enter writes them.
        m_Block.nFlags = uint8_t((m_Block.nFlags & ~kFlagAtOnce) | kFlagBlood);
        if (m_Hit.m_nHitKind == kHitKindPhysicObject || m_Hit.m_nHitKind == kHitKindPhysicObject2)
            m_Block.nFlags |= kFlagAtOnce;
        int32_t nActive = -1;
        character.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
        if (const CGameComponent* pActive = character.GetComponent(nActive); nActive >= 0 && pActive)
        {
            // An NPC killed while passing an obstacle or during a finishing move skips the death
            // animation.
            if (pActive->GetKind() == e_ComponentKind_PassObstacle || pActive->GetKind() == e_ComponentKind_FinishMove)
                m_Block.nFlags |= kFlagAtOnce;
            // A death out of a finishing move also goes without the blood burst.
            if (pActive->GetKind() == e_ComponentKind_FinishMove)
                m_Block.nFlags &= uint8_t(~kFlagBlood);
            // With no ragdoll to take over, the flag is dropped again so that the animation can
            // play.
            if (!character.GetMesh() || !character.GetMesh()->HasRagdoll())
                m_Block.nFlags &= uint8_t(~kFlagAtOnce);
        }
    }
    // An empty death list is said once per NPC kind.
    static void LogOnce(CGameEntity_Character& character)
    {
        static int32_t s_anLogged[64] = {}; // main thread; NPC kinds by entity type
        const int32_t nKind = character.GetEntityType() - kEntityTypeNpcFirst;
        // The old count is 0 the first time, so the line is logged then and skipped later. Kinds
        // outside the 64 slots are logged each time.
        if (nKind >= 0 && nKind < 64 && s_anLogged[nKind]++)
            return;
        LogPrintf("NPC %d (type %d): no ragdoll death animation from that side, the ragdoll takes over at once\n",
                  character.GetNetworkId(), character.GetEntityType());
    }

    const SDeadPhysicDesc m_Desc; // each half holds its copy
    int32_t m_nMoverAnim = -1;
};

class CNpcComponent_DeadPhysic::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SDeadPhysicDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Enter() override
    {
        // Restarts the countdown and releases the latch, so a component entered again can launch
        // again.
        m_fSinceEnter = 0.0f;
        m_bLaunched = 0;
        auto* pCharacter = TakeDeadOffPointerList(GetEntity());
        if (!pCharacter)
            return;
        const SDeathAnim* pDeath = ChosenDeath(m_Desc, m_Block.nFlags);
        // An at-once death plays nothing, as the ragdoll takes the body in the first Update.
        if (!(m_Block.nFlags & kFlagAtOnce) && pDeath)
            if (CAnimPlayer* pPlayer = pCharacter->GetAnimationBank())
            {
                pPlayer->Play(pDeath->nAnim, 1.0f, 0, 0, 1.0f);
                pPlayer->SetProgress(0.0f, 0);
            }
        if (m_Block.nFlags & kFlagBlood)
            SpawnNpcBloodBurst(*pCharacter, kDeathBloodBurstSize, m_Desc.nBloodType);
        PlayDeathSound(*pCharacter);
    }
    void Update() override
    {
        // The launch happens once per Enter; after that Update has nothing left to do.
        if (m_bLaunched)
            return;
        // Added before the comparison, so a launch time of 0 passes in the first Update. With 0.5
        // seconds and frames of 0.2 the sums are 0.2, 0.4 and 0.6, and the third Update launches.
        m_fSinceEnter += GetGameFrameTime();
        const SDeathAnim* pDeath = ChosenDeath(m_Desc, m_Block.nFlags);
        const float fLaunch = (m_Block.nFlags & kFlagAtOnce) || !pDeath ? 0.0f : pDeath->fTimeToStartPhysic;
        if (m_fSinceEnter < fLaunch)
            return;
        m_bLaunched = 1;
        SLaunchRecord record;
        // The impulse that the gameplay half worked out in Enter becomes the base of the launch;
        // the other values are fixed.
        std::copy(m_Block.aImpulse, m_Block.aImpulse + 3, record.aBase);
        record.fAngularRange = 0.0f;
        record.fSpeed = 20.0f;
        record.fSpread = 0.5f;
        record.nMode = 0;
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendDrawMessage(kDrawLaunchRagdoll, &record, int32_t(sizeof(record)));
    }

    SBlock m_Block;
    float m_fSinceEnter = 0.0f;
    uint8_t m_bLaunched = 0;

private:
    // One sound of the range at the body, unless the head burst (that has its own sound).
    void PlayDeathSound(CGameEntity_Character& character)
    {
        // Both ends of the range default to -1, so a block that names only one of them stays
        // silent.
        if (m_Desc.nStartSound < 0 || m_Desc.nEndSound < 0)
            return;
        // Starts at 0 because a component whose head is intact leaves the byte alone, and an NPC
        // without such a component has nobody to answer.
        uint8_t bHeadExploded = 0;
        character.SendDrawMessage(e_DrawHeadExploded, &bHeadExploded, 1);
        if (bHeadExploded)
            return;
        float p[3];
        character.GetPosition(p);
        // The upper bound passed is one past the last sound: with sounds 10 to 12 the call is
        // RandomRange(10, 13).
        PlaySound3D(RandomRange(m_Desc.nStartSound, m_Desc.nEndSound + 1), nullptr, 1.0f, 1.0f, p,
                    kSoundMinDistance, kSoundAttenuation);
    }

    const SDeadPhysicDesc m_Desc; // each half holds its copy
};

CNpcComponent_DeadPhysic::CNpcComponent_DeadPhysic(SNpcParams params)
    : CGameComponent(e_ComponentKind_Death, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_DeadPhysic", params),
      m_Desc(SDeadPhysicDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

// This is the gameplay half's block, the one Enter fills, and not the draw half's.
const CNpcComponent_DeadPhysic::SBlock& CNpcComponent_DeadPhysic::GetBlock() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block;
}

// Reads the draw half, so it tells whether the launch message has gone out on this peer.
bool CNpcComponent_DeadPhysic::IsLaunched() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_bLaunched != 0;
}
