/*
 * Makes a dying NPC explode, with the work split between a gameplay half and a draw half. The
 * killed message becomes a network event carrying the hit; the simulating peer stores that hit,
 * switches the brain to the death behaviour, and the gameplay Enter then raises a second event
 * that leads to ApplyExplosionDamage. The draw half works on its own: its Enter starts the effects
 * and its Update later freezes the ragdoll. Both halves refer back to the component that created
 * them, whose description they share, so it has to outlive them.
 */
#include "game/npc/deaths/DeadExplode.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/levels/level/GameSounds.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/deaths/NpcDeaths.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/reactions/NpcBlood.h"

#include <cmath>

namespace
{
constexpr float kExplosionPenetrationExplode = 1000.0f;
constexpr int32_t kFirstBloodTextureExplode = 0x10012; // four packed ids from here
constexpr float kShakeSecondsExplode = 0.3f;
constexpr float kShakeIntensityExplode = 60.0f;
constexpr float kShakeRadiusExplode = 4000.0f;
constexpr float kSoundMinDistanceExplode = 600.0f;
constexpr float kSoundAttenuationExplode = 1.5f;

float DamageFactorAtProfileLevelExplode()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // Without loaded game data the factor is 1 and the damage stays unscaled.
    return pData ? pData->GetCurve(e_CurveNpcDamageFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
}

// A hit from the sender on the target: into the frame's queue (dropped when it is full), or sent at once
// without a running session.
HitInfo* QueueHitExplode(CGameEntity* pSender, CGameEntity* pTarget, HitInfo& scratch, CHitEventQueue*& pQueue)
{
    // Tells the caller which way was taken: with a queue the returned record already lies in it,
    // without one the caller has to send the filled scratch record itself.
    pQueue = CHitEventQueue::Get();
    if (pQueue)
        return pQueue->Push(pSender, pTarget);
    scratch.Reset();
    return &scratch;
}
} // namespace

SDeadExplodeDesc SDeadExplodeDesc::FromParams(const SNpcParams& p)
{
    SDeadExplodeDesc d;
    d.fPartsStartSpeed = p.Float("PhysicPartsStartSpeed", 0.0f);
    d.fDamage = p.Float("hitDamage", 0.0f);
    // Falls back on the value read one line earlier, so the order matters: with hitDamage 80 and
    // no hitNpcDamage, both are 80.
    d.fNpcDamage = p.Float("hitNpcDamage", d.fDamage);
    d.fInnerRadius = p.Float("hitRadiusDamageMax", 1.0f);
    d.fOuterRadius = p.Float("hitRadiusDamage0", 2.0f);
    d.fStoppingPower = p.Float("hitStoppingPower", 1000.0f);
    d.fAlertRadius = p.Float("soundGameplayRadius", -1.0f);
    d.nSoundId = p.Int("soundExplosionID", -1);
    d.nSoundCount = p.Int("soundExplosionNb", 0);
    return d;
}

float CNpcComponent_DeadExplode::FallOff(const SDeadExplodeDesc& desc, float fDistance)
{
    // Written as a negation so that a NaN distance is refused too; a plain test for less than zero
    // would let it through.
    if (!(fDistance >= 0.0f))
        return -1.0f;
    // Handled apart because equal radii would make the division at the end divide by zero.
    if (desc.fOuterRadius <= desc.fInnerRadius)
        return fDistance < desc.fInnerRadius ? 1.0f : -1.0f;
    if (fDistance >= desc.fOuterRadius)
        return -1.0f;
    if (fDistance <= desc.fInnerRadius)
        return 1.0f;
    // With radii of 200 and 600, a distance of 300 gives 1 - 100 / 400 = 0.75.
    return 1.0f - (fDistance - desc.fInnerRadius) / (desc.fOuterRadius - desc.fInnerRadius);
}

// The gameplay half: Enter and HandleMessage only raise events, and ProcessNetworkEvent does the
// actual work where the NPC is simulated. m_Hit carries the killing blow from the one to the
// other.
class CNpcComponent_DeadExplode::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(CNpcComponent_DeadExplode& owner) : m_Owner(owner) {}

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        pCharacter->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        // Sent before the radius test below, because an explosion without an alert still does
        // damage.
        CGameEntity::SendNetworkEvent(pCharacter->GetNetworkId(), kEventExplodeDamage, nullptr, true, true);
        if (m_Owner.m_Desc.fAlertRadius <= 0.0f)
            return;
        AlertOnDeath(*pCharacter, m_Hit, m_Owner.m_Desc.fAlertRadius);
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || !pCharacter->IsSimulatedHere())
            return;
        if (nEventId == kEventExplodeKill)
        {
            HitInfo hit;
            // A hit that does not unpack ends here, without a switch to the death behaviour.
            if (!hit.Unpack(static_cast<const uint8_t*>(pData), pData && nLength > 0 ? uint32_t(nLength) : 0))
                return;
            int32_t nDeath = pCharacter->FindComponentIndex(e_ComponentKind_Death);
            if (nDeath < 0)
                return;
            // The hit goes to the first death component, which may be a different object from this
            // one, because that is the one switched to. If it is of another class the cast gives
            // null and the hit is not stored, but the switch still takes place.
            if (auto* pFirst = dynamic_cast<CNpcComponent_DeadExplode*>(pCharacter->GetComponent(nDeath)))
                static_cast<CGameplayClass*>(pFirst->GetGameplay())->m_Hit = hit;
            // Must follow the storing of the hit, since the Enter this leads to hands m_Hit to
            // AlertOnDeath.
            pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nDeath, 4);
        }
        else if (nEventId == kEventExplodeDamage)
            m_Owner.ApplyExplosionDamage();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pCharacter)
            return;
        // The payload is read as a whole HitInfo, so a shorter one has to be refused before the
        // cast.
        if (nId == e_MsgLifeKilled && nLength >= int32_t(sizeof(HitInfo)))
        {
            const HitInfo hit = *static_cast<const HitInfo*>(pPayload);
            CGameEntity::SendNetworkEvent(pCharacter->GetNetworkId(), kEventExplodeKill, &hit.m_PackList, true, true);
        }
    }

    // Written only when the kill event arrives on the simulating peer; on the others GetKillingHit
    // returns a default record.
    HitInfo m_Hit;

private:
    CNpcComponent_DeadExplode& m_Owner;
};

// Fills one hit for each character in range, either in place in the frame's queue or in a scratch
// record sent at once.
void CNpcComponent_DeadExplode::ApplyExplosionDamage()
{
    auto* pSelf = dynamic_cast<CGameEntity_Character*>(GetEntity());
    if (!pSelf)
        return;
    float c[3];
    pSelf->GetGameplayPosition(c);
    // Read once, as the factor is the same for all targets.
    const float fCurve = DamageFactorAtProfileLevelExplode();
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pTarget = CCharacterMessage::GetListedCharacter(i);
        if (!pTarget)
            continue;
        float p[3];
        pTarget->GetPosition(p);
        const float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const float f = FallOff(m_Desc, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        // Tested before a record is requested, so characters out of reach take no room in the
        // queue.
        if (f < 0.0f)
            continue;
        HitInfo scratch;
        CHitEventQueue* pQueue = nullptr;
        HitInfo* pHit = QueueHitExplode(pSelf, pTarget, scratch, pQueue);
        if (!pHit)
            continue; // a full queue: this character gets nothing
        const int32_t nType = pTarget->GetEntityType();
        // Both bounds belong to the range; a target of any type outside it takes fDamage instead
        // of fNpcDamage.
        const bool bNpc = nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast;
        pHit->m_nAttackerId = pSelf->GetNetworkId();
        pHit->m_nHitKind = e_HitKind_Explosion;
        pHit->m_fPenetration = kExplosionPenetrationExplode;
        for (int k = 0; k < 3; ++k)
        {
            // The impact point is the centre of the blast. The impulse is the plain offset to the
            // target, not normalised, so its length is the distance; the fall-off goes into the
            // stopping power instead.
            pHit->m_vImpactPoint[k] = c[k];
            pHit->m_vImpulse[k] = d[k];
        }
        pHit->m_fStoppingPower = f * m_Desc.fStoppingPower;
        // An NPC at fall-off 0.75 with fNpcDamage 100 and a curve value of 1.2 takes 90. The curve
        // does not touch the stopping power.
        pHit->m_fDamage = (bNpc ? m_Desc.fNpcDamage : m_Desc.fDamage) * f * fCurve;
        // The scratch record lives only for this pass of the loop, so it is sent before the pass
        // ends.
        if (!pQueue)
            SendHitNow(pTarget, *pHit);
    }
}

// The draw half: Enter fires the one-time effects and arms a timer, which Update runs down to the
// freeze of the ragdoll.
class CNpcComponent_DeadExplode::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SDeadExplodeDesc& desc) : m_Desc(desc) {}

    void Enter() override
    {
        auto* pCharacter = TakeDeadOffPointerList(GetEntity());
        if (!pCharacter)
            return;
        if (CAnimPlayer* pPlayer = pCharacter->GetAnimationBank())
            pPlayer->SetSpeed(0.0f, 0);
        SpawnNpcBloodBurst(*pCharacter, kExplosionBloodBurstSize, 0);
        SLaunchRecord launch;
        launch.fAngularRange = 10.0f;
        launch.fSpeed = m_Desc.fPartsStartSpeed;
        launch.fSpread = 0.5f;
        launch.nMode = 1;
        pCharacter->SendDrawMessage(kDrawLaunchRagdoll, &launch, int32_t(sizeof(launch)));
        // Clock and flag are set together; they arm the freeze in Update.
        m_fSinceEnter = 0.0f;
        m_bFreezePending = 1;
        float p[3];
        pCharacter->GetPosition(p);
        for (int32_t i = 0; i < kBloodDecals; ++i)
        {
            float u[3] = {2.0f * RandomFloat() - 1.0f, 0.0f, 2.0f * RandomFloat() - 1.0f};
            const float fLength = std::sqrt(u[0] * u[0] + u[2] * u[2]);
            // Turns a random point of a square into a ground direction of length 1. A zero vector
            // is left as it is, which puts the decal right at the body's position.
            if (fLength > 0.0f)
                u[0] /= fLength, u[2] /= fLength;
            // Places the decal between 30 and 250 units from the body.
            const float fReach = 30.0f + 220.0f * RandomFloat();
            const float at[3] = {p[0] + fReach * u[0], p[1], p[2] + fReach * u[2]};
            // Tilts the direction outwards and down: with u of length 1 the sum has length 1.414,
            // which makes 45 degrees. The fixed -1 also keeps the length above zero, so the
            // division needs no check.
            float n[3] = {u[0], -1.0f, u[2]};
            const float fN = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            n[0] /= fN, n[1] /= fN, n[2] /= fN;
            const bool bSecond = RandomInt(2) == 0;
            const float fSize = 70.0f + 50.0f * RandomFloat();
            const int32_t nTexture = kFirstBloodTextureExplode + RandomInt(4);
            CFX_Decal::Add(at, n, 0.0f, nTexture, fSize, true, bSecond, true, 0.0f, 1.0f, 100.0f);
        }
        StartCameraShakeAt(0, kShakeSecondsExplode, kShakeIntensityExplode, p, kShakeRadiusExplode);
        if (m_Desc.nSoundId >= 0 && m_Desc.nSoundCount > 0)
        {
            // The ids are consecutive: a first id of 500 with a count of 3 gives 500, 501 or 502.
            // The defaults, -1 and 0, play nothing.
            const int32_t nSound = m_Desc.nSoundId + (m_Desc.nSoundCount > 1 ? RandomInt(m_Desc.nSoundCount) : 0);
            PlaySound3D(nSound, nullptr, 1.0f, 1.0f, p, kSoundMinDistanceExplode, kSoundAttenuationExplode);
        }
    }

    void Update() override
    {
        m_fSinceEnter += GetGameFrameTime();
        if (!m_bFreezePending || m_fSinceEnter <= kFreezeDelay)
            return;
        // Cleared before the message goes out, so each Enter leads to one freeze at most.
        m_bFreezePending = 0;
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendDrawMessage(kDrawFreezeRagdoll, nullptr, 0);
    }

    float m_fSinceEnter = 0.0f;
    uint8_t m_bFreezePending = 0;

private:
    // Refers to the component's own m_Desc, not to a copy.
    const SDeadExplodeDesc& m_Desc;
};

CNpcComponent_DeadExplode::CNpcComponent_DeadExplode(SNpcParams params)
    : CGameComponent(e_ComponentKind_Death, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_DeadExplode", params), m_Desc(SDeadExplodeDesc::FromParams(params))
{
    // The halves are created here rather than in the base initialiser, where null is passed,
    // because they keep references to the component and to m_Desc, and m_Desc is only built after
    // the base classes.
    m_pGameplay = new CGameplayClass(*this);
    m_pDraw = new CDrawClass(m_Desc);
}

const HitInfo& CNpcComponent_DeadExplode::GetKillingHit() const
{
    // The casts here and in IsFreezePending rely on the constructor, which sets these exact
    // classes.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Hit;
}

bool CNpcComponent_DeadExplode::IsFreezePending() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_bFreezePending != 0;
}
