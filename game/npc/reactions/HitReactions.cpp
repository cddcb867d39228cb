/*
 * Plays a single hit reaction as a behaviour of its own. The gameplay half reacts to the damage
 * message: it works out the facing, raises a counter, asks the brain to switch to this component
 * and starts the timer and the mover. Its update moves the NPC and switches to the idle behaviour
 * when the time is up. The draw half has a counter of its own, registered as network data like the
 * first, and starts the animation when it sees a new value. The hit classification here is a free
 * function that the mover reaction does not use.
 */
#include "game/npc/reactions/HitReactions.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/reactions/NpcBlood.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kMsgPenetrationPower = 29; // float out
} // namespace

SHitMoverDesc SHitMoverDesc::FromParams(const SNpcParams& p)
{
    SHitMoverDesc d;
    d.nAnim = p.Int("anim");
    // Without this setting the reaction plays on the spot, since Enter and Update use the mover
    // for numbers from 0 up.
    d.nAnimMover = p.Int("animMover", -1);
    d.fSpeed = p.Float("animSpeed", 1.0f);
    d.fPenetrationPower = p.Float("PenetrationPower", 1.0f);
    return d;
}

int32_t ClassifyHitStrength(float fDamage, float fHitStoppingPower, float fNpcStoppingPower)
{
    // Damage without stopping power still passes this test and gives class 0 below, provided the
    // NPC's own power is not negative.
    if (fDamage <= 0.0f && fHitStoppingPower <= 0.0f)
        return -1;
    if (fHitStoppingPower <= fNpcStoppingPower)
        return 0;
    // For an NPC with a stopping power of 1, a hit of 1 gives class 0, a hit of 3 gives class 1
    // and a hit of 3.1 gives class 2.
    return fHitStoppingPower <= 3.0f * fNpcStoppingPower ? 1 : 2;
}

class CNpcComponent_HitMover::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    // The counter is the one byte registered as network data; the remaining time and the facing
    // are not part of it.
    explicit CGameplayClass(const SHitMoverDesc& desc) : m_Desc(desc) { SetNetworkData(&m_nCounter, 1); }

    void Reset() override
    {
        BindMover();
        m_nCounter = 0;
        m_fRemaining = 0.0f;
    }

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        CAnimPlayer* pPlayer = pCharacter->GetAnimationBank();
        const float fLength = pPlayer ? pPlayer->GetAnimLength(m_Desc.nAnim) : 0.0f;
        // An animation of 1.5 seconds at speed 1.5 lasts 1 second. Without an animation bank or
        // with a speed that is not above 0 the time is 0, and the next Update already hands back
        // to idle.
        m_fRemaining = m_Desc.fSpeed > 0.0f ? fLength / m_Desc.fSpeed : 0.0f;
        pCharacter->SetDirection(m_aFacing);
        if (m_Desc.nAnimMover >= 0)
            m_Mover.StartNpc(*pCharacter, m_Desc.nAnimMover, m_Desc.fSpeed);
    }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        if (m_Desc.nAnimMover >= 0)
        {
            StepCharacterBy(*pCharacter, m_Mover.GetDelta(), kMoverStepLiftCap, kMoverStepMaxAboveGround);
        }
        m_fRemaining -= GetGameFrameTime();
        if (m_fRemaining <= 0.0f)
        {
            // Without an idle component there is nothing to switch to, and the reaction stays
            // active.
            int32_t nIdle = pCharacter->FindComponentIndex(e_ComponentKind_Idle);
            if (nIdle >= 0)
                pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
        }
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
        // The length is tested before each access, so a payload too short for its message is
        // neither written nor read.
        if (nId == kMsgPenetrationPower && nLength >= 4)
            std::memcpy(pPayload, &m_Desc.fPenetrationPower, 4);
        else if (nId == e_MsgLifeDamaged && nLength >= int32_t(sizeof(HitInfo)))
            React(*pCharacter, *static_cast<const HitInfo*>(pPayload));
    }

    uint8_t m_nCounter = 0;
    float m_fRemaining = 0.0f;

private:
    void React(CGameEntity_Character& npc, const HitInfo& hit)
    {
        // The brain is switched by component index, which this half does not store, so it looks
        // for the component whose gameplay half it is.
        int32_t nIndex = -1;
        for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
            if (npc.GetComponent(i) && npc.GetComponent(i)->GetGameplay() == this)
                nIndex = i;
        if (nIndex < 0)
            return;
        // A death or a stun in play (the stun keeps its NPC alive on half a point and counts on no reaction
        // taking over) is not interrupted.
        int32_t nActive = -1;
        npc.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
        if (const CGameComponent* pActive = nActive >= 0 ? npc.GetComponent(nActive) : nullptr;
            pActive && pActive->GetKind() == e_ComponentKind_Death)
            return;
        float v[3] = {hit.m_vImpulse[0], 0.0f, hit.m_vImpulse[2]};
        const float l = std::hypot(v[0], v[2]);
        // A push of (3, 0, 4) has length 5 and gives the facing (-0.6, 0, -0.8), against the push.
        // A push without a ground part, or one that is not finite, leaves the NPC's present
        // direction.
        if (l > 0.0f && std::isfinite(l))
        {
            m_aFacing[0] = -v[0] / l;
            m_aFacing[1] = 0.0f;
            m_aFacing[2] = -v[2] / l;
        }
        else
            npc.GetGameplayDirection(m_aFacing);
        // Raised for each reaction, also when one is already running, so the draw half can tell a
        // repeated hit from the old one.
        ++m_nCounter;
        npc.SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
        Enter(); // a reaction already running starts over
    }

    const SHitMoverDesc& m_Desc;
    float m_aFacing[3] = {1.0f, 0.0f, 0.0f};
};

class CNpcComponent_HitMover::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SHitMoverDesc& desc) : m_Desc(desc) { SetNetworkData(&m_nCounter, 1); }
    void Reset() override
    {
        m_nCounter = 0;
        m_nPlayed = 0;
    }
    void Update() override
    {
        // Compared for difference and not for size, so the wrap from 255 to 0 still counts as new.
        // Two hits between two updates play one reaction.
        if (m_nCounter == m_nPlayed)
            return;
        // Taken as played before the animation bank is tested, so a reaction that finds no bank is
        // dropped and not played late.
        m_nPlayed = m_nCounter;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        if (!pPlayer)
            return;
        pPlayer->Play(m_Desc.nAnim, m_Desc.fSpeed, 0, 0, 1.0f);
        pPlayer->SetProgress(0.0f, 0);
        // The idle animation is queued behind the reaction, so the body goes on into a loop when
        // the reaction ends. Animation 0 is used if the message gets no answer.
        int32_t nIdle = 0;
        pCharacter->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
        pPlayer->QueueAnimLoop(nIdle, 1.0f, 0, 0, 1.0f);
        SpawnNpcBloodBurst(*pCharacter, kHitBloodBurstSize, 0);
    }

private:
    const SHitMoverDesc& m_Desc;
    uint8_t m_nCounter = 0;
    uint8_t m_nPlayed = 0;
};

// The parameters are copied into the record and not moved, because m_Desc is built from them
// afterwards. Both halves keep references to m_Desc, which is complete before the constructor's
// body creates them.
CNpcComponent_HitMover::CNpcComponent_HitMover(SNpcParams params)
    : CGameComponent(e_ComponentKind_HitReaction, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_HitMover", params),
      m_Desc(SHitMoverDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

uint8_t CNpcComponent_HitMover::GetCounter() const
{
    // The cast is valid because the constructor creates exactly this class as the gameplay half.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nCounter;
}

float CNpcComponent_HitMover::GetRemaining() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_fRemaining;
}
