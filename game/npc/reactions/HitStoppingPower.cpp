/*
 * Turns a hit into a flinch, a slowed reaction or a full stop. The gameplay half classifies the
 * hit, picks an animation entry, writes kind, entry, blood flag and a counter into its network
 * block and takes over as the active behaviour. The draw half has a block of its own and plays the
 * entry when the counter there is a new one. Flinches and death decals do not use the block and
 * travel as network events. Both halves find an entry by its number in their own copy of the
 * settings, so the lists must be the same on the peers.
 */
#include "game/npc/reactions/HitStoppingPower.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/MainGameValues.h"
#include "game/data/config/TuningFile.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxParticles.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/reactions/NpcBlood.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/perception/NpcPerception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kStopMsgBeforeDamage = 19;
constexpr int32_t kStopMsgPenetration = 29;
constexpr int32_t kStopMsgAddAggro = 30;
constexpr uint8_t kStopHitKindMelee = 2;
constexpr uint8_t kStopHitKindPuddle = 32;
// An impact plays one of the six consecutive sound ids 138 to 143, picked at random.
constexpr int32_t kImpactSoundBase = 138;
constexpr int32_t kImpactSounds = 6;
// The row is the blood type, 0 or 1, and the column is picked at random from six.
constexpr int32_t kDecalTextures[2][6] = {{0x10016, 0x10017, 0x10009, 0x1000A, 0x1000B, 0x1000C},
                                          {0x10542, 0x10543, 0x1053E, 0x1053F, 0x10540, 0x10541}};

// The push on the ground, normalised (zero stays zero).
void GroundDirection(const float* pImpulse, float* pOut3)
{
    pOut3[0] = pImpulse[0];
    pOut3[1] = 0.0f;
    pOut3[2] = pImpulse[2];
    const float l = std::hypot(pOut3[0], pOut3[2]);
    // A push of (3, 7, 4) has the ground length 5 and becomes (0.6, 0, 0.8). One that is not
    // finite becomes zero, so callers never get NaN from here.
    if (l > 0.0f && std::isfinite(l))
        pOut3[0] /= l, pOut3[2] /= l;
    else
        pOut3[0] = pOut3[2] = 0.0f;
}

const SReactionAnim* EntryOf(const SHitStoppingPowerDesc& desc, int32_t nKind, int32_t nEntry)
{
    // The draw half passes numbers from its network block, so both are tested. An unknown kind or
    // an empty list gives null.
    if (nKind < 0 || nKind >= SHitStoppingPowerDesc::e_Lists || desc.anCounts[nKind] < 1)
        return nullptr;
    // An entry number outside the list falls back to the first: entry 5 of a list of 2 gives entry
    // 0. The pointer leads into desc and is valid as long as desc is.
    const int32_t nAt = nEntry >= 0 && nEntry < desc.anCounts[nKind] ? nEntry : 0;
    return &desc.aLists[nKind][nAt];
}
} // namespace

SHitStoppingPowerDesc SHitStoppingPowerDesc::FromParams(const SNpcParams& p)
{
    SHitStoppingPowerDesc d;
    // Entries beyond kMaxAnims are skipped, here and in the lists below, so the fixed arrays
    // cannot overflow.
    for (const SNpcParams& e : p.List("UpperBodyAnimFront"))
        if (d.nUpperFront < kMaxAnims)
            d.anUpperFront[d.nUpperFront++] = int16_t(e.Int("anim"));
    for (const SNpcParams& e : p.List("UpperBodyAnimBack"))
        if (d.nUpperBack < kMaxAnims)
            d.anUpperBack[d.nUpperBack++] = int16_t(e.Int("anim"));
    // The position of a name is its kind number, because k indexes both the names and the lists.
    // Reordering them would play slowing animations for a stop.
    static const char* const s_apLists[e_Lists] = {"SlowAnimRun", "SlowAnimWalk", "StoppingAnimFront", "StoppingAnimBack"};
    for (int32_t k = 0; k < e_Lists; ++k)
        for (const SNpcParams& e : p.List(s_apLists[k]))
            if (d.anCounts[k] < kMaxAnims)
            {
                SReactionAnim& a = d.aLists[k][d.anCounts[k]++];
                a.nAnim = int16_t(e.Int("anim"));
                a.nAnimMover = int16_t(e.Int("animMover", -1));
                a.fSpeed = e.Float("animSpeed", 1.0f);
                // The gameplay half divides by this speed, so zero, negative and non-finite values
                // are replaced by normal speed. The negated comparison catches NaN too.
                if (!(a.fSpeed > 0.0f) || !std::isfinite(a.fSpeed))
                    a.fSpeed = 1.0f;
            }
    d.fMinPenetration = p.Float("minPenetrationPower", 0.0f);
    d.fPenetration = p.Float("penetrationPower", 1.0f);
    d.fStoppingPower = p.Float("stoppingPower", 1.0f);
    if (const char* pBone = p.Text("upperBodyBoneName"))
        std::strncpy(d.szUpperBodyBone, pBone, sizeof(d.szUpperBodyBone) - 1);
    // Any value but 1 becomes 0, which keeps the type a valid row of kDecalTextures.
    d.nBloodType = p.Int("bloodType", 0) == 1 ? 1 : 0;
    return d;
}

bool SUpperBodyHitEvent::Read(const void* pData, int32_t nLength)
{
    // Reads into a local first, so a refused event leaves this object as it was.
    SUpperBodyHitEvent read;
    if (!NetworkRecord::ReadExact(pData, nLength, read, "SUpperBodyHitEvent"))
        return false;
    if (!std::isfinite(read.fDamage))
    {
        LogPrintf("SUpperBodyHitEvent: a flinch whose damage is not finite dropped\n");
        return false;
    }
    *this = read;
    return true;
}

class CNpcComponent_HitStoppingPower::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SHitStoppingPowerDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        BindMover();
        m_Block = SBlock();
        // Puts the last flinch far back, so that it does not hold back the first one after a
        // reset.
        m_fLastFlinch = -100.0f;
        m_pEntry = nullptr;
        m_fRemaining = 0.0f;
        m_nLastClass = 0;
    }
    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        // There is no entry before the first choice and after received network data; then neither
        // the timer nor the mover starts.
        if (!pCharacter || !m_pEntry)
            return;
        CAnimPlayer* pPlayer = pCharacter->GetAnimationBank();
        const float fLength = pPlayer ? pPlayer->GetAnimLength(m_pEntry->nAnim) : 0.0f;
        // The speed is above 0, as FromParams sees to that. An animation of 2 seconds at speed 2
        // gives 1 second.
        m_fRemaining = fLength / m_pEntry->fSpeed;
        // Just a full stop turns the NPC. A slowed NPC keeps the direction it was moving in.
        if (m_nLastClass == 2)
            pCharacter->SetDirection(m_aFacing);
        if (m_pEntry->nAnimMover >= 0)
            m_Mover.StartNpc(*pCharacter, m_pEntry->nAnimMover, m_pEntry->fSpeed);
    }
    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        if (m_pEntry && m_pEntry->nAnimMover >= 0)
            StepByMover();
        m_fRemaining -= GetGameFrameTime();
        if (m_fRemaining <= 0.0f)
        {
            int32_t nIdle = pCharacter->FindComponentIndex(e_ComponentKind_Idle);
            if (nIdle >= 0)
                pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
        }
    }
    void OnNetworkDataReceived() override
    {
        // The entry and the time left are not in the block, so a reaction running elsewhere cannot
        // be continued here. With the time at 0 the next Update hands back to idle.
        SyncMover();
        m_fRemaining = 0.0f;
        m_pEntry = nullptr;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || !pPayload)
            return;
        // Answered ahead of OpenMessage, so this query does not depend on what that call decides.
        if (nId == kStopMsgPenetration && nLength >= 4)
        {
            std::memcpy(pPayload, &m_Desc.fPenetration, 4);
            return;
        }
        if (!OpenMessage(nId, pPayload, nLength, kDebugName))
            return;
        if (nId == kStopMsgBeforeDamage && nLength >= int32_t(sizeof(HitInfo)))
        {
            auto* pHit = static_cast<HitInfo*>(pPayload);
            // A hit of penetration 1.5 against a minimum of 2 loses its damage, while one of
            // exactly 2 keeps it. The stopping power is left alone, so the hit can still cause a
            // reaction.
            if (m_Desc.fMinPenetration > pHit->m_fPenetration)
                pHit->m_fDamage = 0.0f;
        }
        else if (nId == e_MsgLifeDamaged && nLength >= int32_t(sizeof(HitInfo)))
            OnDamaged(*pCharacter, *static_cast<const HitInfo*>(pPayload));
        else if (nId == e_MsgLifeKilled && nLength >= int32_t(sizeof(HitInfo)))
        {
            const auto& hit = *static_cast<const HitInfo*>(pPayload);
            // The sound needs damage and a hit kind other than the puddle. The decal below is sent
            // for any kill.
            if (hit.m_fDamage > 0.0f && hit.m_nHitKind != kStopHitKindPuddle)
                pCharacter->SendFloatEvent(kImpactSoundBase + RandomInt(kImpactSounds), 1.0f, true);
            SendDeathDecal(*pCharacter, hit);
        }
    }

    SBlock m_Block;
    int32_t m_nLastClass = 0;
    float m_fRemaining = 0.0f;

private:
    // Lowers the plain strength class by what the NPC is doing. While it passes an obstacle or
    // falls, a reaction becomes a flinch. While a reaction has more than kBusyReaction left, a hit
    // that is not melee becomes a flinch as well. The exception is a full stop right after a
    // slowing hit, which gets through. A flinch in between ends that exception, because the last
    // class is then 0.
    int32_t ClassifyHit(CGameEntity_Character& npc, const HitInfo& hit)
    {
        int32_t nClass = ClassifyHitStrength(hit.m_fDamage, hit.m_fStoppingPower, m_Desc.fStoppingPower);
        if (nClass < 0)
            return -1;
        int32_t nActive = -1;
        npc.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
        if (const CGameComponent* p = npc.GetComponent(nActive);
            nActive >= 0 && p && (p->GetKind() == e_ComponentKind_PassObstacle || p->GetKind() == e_ComponentKind_Falling))
            nClass = 0;
        else if (nClass == 2 && m_nLastClass == 1)
            return 2;
        // Reached by melee hits too, which keep their class and so can restart a reaction that is
        // still running.
        if (m_fRemaining > kBusyReaction && hit.m_nHitKind != kStopHitKindMelee)
            return 0;
        return nClass;
    }
    bool IsHitFromFront(CGameEntity_Character& npc, const HitInfo& hit)
    {
        // Stands in for the facing if the message gets no answer.
        float aFacing[3] = {1.0f, 0.0f, 0.0f}, d[3];
        npc.SendDrawMessage(e_DrawPosFacing, aFacing, 12);
        GroundDirection(hit.m_vImpulse, d);
        // A push against the facing comes from the front: facing (1, 0, 0) and push (-1, 0, 0)
        // give -1. A push from exactly the side, or none at all, gives 0 and counts as from
        // behind.
        return aFacing[0] * d[0] + aFacing[2] * d[2] < 0.0f;
    }
    void OnDamaged(CGameEntity_Character& npc, const HitInfo& hit)
    {
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        // Aggro and the alert need an attacker that still exists under its network id; a hit
        // without one goes straight to the reaction.
        if (pManager && hit.m_nAttackerId >= 0 && pManager->FindByNetworkId(hit.m_nAttackerId))
        {
            // The payload is the attacker's id in bytes 0 to 3 and the amount in bytes 4 to 7; the
            // last four bytes stay zero.
            uint8_t aAggro[12] = {};
            const float fAmount = kAggroOnHit;
            std::memcpy(aAggro, &hit.m_nAttackerId, 4);
            std::memcpy(aAggro + 4, &fAmount, 4);
            npc.SendGameplayMessage(kStopMsgAddAggro, aAggro, 12);
            AlertTeammates(npc, hit.m_nAttackerId);
        }
        const int32_t nSelf = SelfIndex(npc);
        if (nSelf >= 0)
        {
            int32_t nClass = ClassifyHit(npc, hit);
            m_nLastClass = nClass;
            // Stored before the returns and branches below, so the block already has the right
            // blood flag when the counter is raised.
            m_Block.bBlood = hit.m_fDamage > 0.0f ? 1 : 0;
            // Nothing is lost by leaving here: this class means no damage, and the impact sound at
            // the end needs damage.
            if (nClass < 0)
                return;
            if (nClass == 0)
                Flinch(npc, hit);
            if (nClass == 1)
            {
                float v[3] = {0, 0, 0};
                npc.SendDrawMessage(e_DrawPosVelocity, v, 12);
                const float fSpeed = std::hypot(v[0], v[1], v[2]);
                // A standing NPC has nothing to slow down, so the hit is raised to a full stop.
                // The stored class changes with it, because Enter reads that one to decide on
                // turning. This block must stay ahead of the one for class 2, which then handles
                // the raised hit.
                if (fSpeed < kStandingSpeed)
                    nClass = m_nLastClass = 2;
                else
                {
                    const int32_t nKind = fSpeed < kWalkingSpeed ? SHitStoppingPowerDesc::e_SlowWalk : SHitStoppingPowerDesc::e_SlowRun;
                    Choose(nKind);
                    npc.SendDrawMessage(e_DrawPosFacing, m_aFacing, 12);
                }
            }
            if (nClass == 2)
            {
                // Starts as the direction of the push. From the front it is reversed, so the NPC
                // faces where the push came from: a push of (-1, 0, 0) gives (1, 0, 0). From
                // behind it stays, and the NPC keeps its back to the source.
                GroundDirection(hit.m_vImpulse, m_aFacing);
                if (IsHitFromFront(npc, hit))
                {
                    m_aFacing[0] = -m_aFacing[0], m_aFacing[2] = -m_aFacing[2];
                    Choose(SHitStoppingPowerDesc::e_StopFront);
                }
                else
                    Choose(SHitStoppingPowerDesc::e_StopBack);
            }
            if (nClass >= 1)
            {
                // The entry and the facing must be chosen by now, since Enter uses both and the
                // new counter value announces the entry to the draw half.
                ++m_Block.nCounter;
                int32_t nSwitch = nSelf;
                npc.SendGameplayMessage(e_MsgBrainSwitch, &nSwitch, 4);
                // Called directly, so that a reaction already running starts again with the new
                // entry.
                Enter();
                npc.RequestStateSend();
            }
        }
        if (hit.m_fDamage > 0.0f && hit.m_nHitKind != kStopHitKindPuddle)
            npc.SendFloatEvent(kImpactSoundBase + RandomInt(kImpactSounds), 1.0f, true);
    }
    void Choose(int32_t nKind)
    {
        // The block carries the kind and the entry number instead of an animation id; the draw
        // half finds the animation with the same EntryOf. An empty list leaves m_pEntry null, and
        // Enter then does nothing.
        m_Block.nKind = nKind;
        m_Block.nEntry = int8_t(RandomInt(m_Desc.anCounts[nKind]));
        m_pEntry = EntryOf(m_Desc, nKind, m_Block.nEntry);
    }
    void Flinch(CGameEntity_Character& npc, const HitInfo& hit)
    {
        const float fNow = GetEngineClockTime();
        if (!(fNow - m_fLastFlinch > kFlinchInterval))
            return;
        // The time is taken before the list is tested, so a hit from a side without flinch
        // animations uses up the interval as well.
        m_fLastFlinch = fNow;
        const bool bFront = IsHitFromFront(npc, hit);
        const int32_t nCount = bFront ? m_Desc.nUpperFront : m_Desc.nUpperBack;
        if (nCount < 1)
            return;
        SUpperBodyHitEvent flinch;
        flinch.nAnim = (bFront ? m_Desc.anUpperFront : m_Desc.anUpperBack)[RandomInt(nCount)];
        flinch.nHitKind = int16_t(hit.m_nHitKind);
        flinch.fDamage = hit.m_fDamage;
        const NetworkRecord::COutgoing out(flinch);
        CGameEntity::SendNetworkEvent(npc.GetNetworkId(), flinch.kId, out.List(), false, true);
    }
    void SendDeathDecal(CGameEntity_Character& npc, const HitInfo& hit)
    {
        float d[3];
        GroundDirection(hit.m_vImpulse, d);
        float p[3];
        npc.GetGameplayPosition(p);
        // Between 20 and 50 units along the push. From (100, 0, 200) with the direction (0.6, 0,
        // 0.8) and a random value of 0.5 the reach is 35 and the point is (121, 0, 228). Without a
        // push the point is the NPC's own position.
        const float fReach = 20.0f + 30.0f * RandomFloat();
        SDeathDecalEvent decal;
        decal.afPoint[0] = p[0] + fReach * d[0], decal.afPoint[1] = p[1], decal.afPoint[2] = p[2] + fReach * d[2];
        // Sends the direction as one angle, with z as the sine part; the receiver gets x and z
        // back by cosine and sine.
        decal.fHeading = std::atan2(d[2], d[0]);
        const NetworkRecord::COutgoing out(decal);
        CGameEntity::SendNetworkEvent(npc.GetNetworkId(), decal.kId, out.List(), false, true);
    }
    int32_t SelfIndex(CGameEntity_Character& npc) const
    {
        for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
            if (npc.GetComponent(i) && npc.GetComponent(i)->GetGameplay() == this)
                return i;
        return -1;
    }

    // A copy of its own, not a reference. m_pEntry points into it, so it must not be replaced
    // while a reaction runs.
    const SHitStoppingPowerDesc m_Desc;
    float m_aFacing[3] = {1.0f, 0.0f, 0.0f};
    float m_fLastFlinch = -100.0f;
    const SReactionAnim* m_pEntry = nullptr;
};

class CNpcComponent_HitStoppingPower::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SHitStoppingPowerDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Reset() override
    {
        m_Block = SBlock();
        m_nPlayed = 0;
        m_nUpperBone = kBoneNotLooked;
        // An early attempt; if the mesh is not loaded yet, later calls look again.
        if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            UpperBone(*pCharacter);
    }
    void Update() override
    {
        // Any difference counts, so a counter that wraps to 0 is still noticed.
        if (m_Block.nCounter == m_nPlayed)
            return;
        // Marked as played before the tests below, so a reaction without a bank or an entry is
        // dropped and not caught up on later.
        m_nPlayed = m_Block.nCounter;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        const SReactionAnim* pEntry = EntryOf(m_Desc, m_Block.nKind, m_Block.nEntry);
        if (!pPlayer || !pEntry)
            return;
        pPlayer->Play(pEntry->nAnim, pEntry->fSpeed, 0, 0, 1.0f);
        pPlayer->SetProgress(0.0f, 0);
        int32_t nIdle = 0;
        pCharacter->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
        pPlayer->QueueAnimLoop(nIdle, 1.0f, 0, 0, 1.0f);
        if (m_Block.bBlood)
            Bleed(*pCharacter);
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == kEventFlinch)
        {
            SUpperBodyHitEvent event;
            if (!event.Read(pData, nLength))
                return;
            // Counts the events that were read successfully, also when there is no animation bank
            // to play them.
            ++m_nFlinches;
            auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
            if (CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr)
            {
                // The upper body only: the row masked at the bone's subtree (a body without the bone, or not
                // loaded yet, flinches whole).
                const int32_t nMask = std::max(UpperBone(*pCharacter), 0);
                pPlayer->SetFadeTimes(1, kFlinchFade, kFlinchFade);
                pPlayer->Play(event.nAnim, 1.0f, 1, nMask, kFlinchWeight);
                pPlayer->SetProgress(0.0f, 1);
            }
            if (pCharacter && event.nHitKind != e_HitKind_GroundPuddle && event.fDamage > 0.0f)
                Bleed(*pCharacter);
        }
        else if (nEventId == kEventDeathDecal)
        {
            SDeathDecalEvent decal;
            if (!NetworkRecord::ReadExact(pData, nLength, decal, "CNpcComponent_HitStoppingPower"))
                return;
            const float fHeading = decal.fHeading;
            float(&a)[3] = decal.afPoint;
            // All four numbers go into the decal's point and normal, so a single bad one drops the
            // whole event.
            if (!std::isfinite(fHeading) || !std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2]))
            {
                LogPrintf("CNpcComponent_HitStoppingPower: a death decal that is not finite dropped\n");
                return;
            }
            // Points mostly down and leans along the push. For heading 0 the vector (1, -4, 0) has
            // length 4.12 and becomes about (0.24, -0.97, 0).
            float n[3] = {std::cos(fHeading), -4.0f, std::sin(fHeading)};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& f : n)
                f /= l;
            // The size varies at random between 56 and 96.
            CFX_Decal::Add(a, n, 0.0f, kDecalTextures[m_Desc.nBloodType][RandomInt(6)], 56.0f + 40.0f * RandomFloat(), true,
                           RandomInt(2) != 0, true, 0.0f, 1.0f, 100.0f);
        }
    }

    // Message 47 (byte preset 0): a stop reaction (kind 2 or 3) under the tuning's life threshold may be
    // finished.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != kDrawFinishAllowed || !pPayload || nLength < 1 || (m_Block.nKind != 2 && m_Block.nKind != 3))
            return;
        struct
        {
            // Full life is assumed if the message gets no answer.
            float fFraction = 1.0f;
            uint8_t bFlag = 0;
        } life;
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendDrawMessage(e_MsgLifeGetFraction, &life, int32_t(sizeof(life)));
        // The setting is in percent: at 30, a life fraction of 0.25 allows the finish and 0.3 does
        // not. The byte is set to 1 or left as the sender had it, never cleared.
        if (life.fFraction < CFileVar::GetValue(kFinishLifeVar) / 100.0f)
            *static_cast<uint8_t*>(pPayload) = 1;
    }

    // The body's node of the upper-body bone, looked up once the body's mesh is there; -1 without one.
    int32_t UpperBone(CGameEntity_Character& npc)
    {
        // A finished lookup is kept until the next reset, also when it found no bone (-1). The
        // value -2 means that no lookup has succeeded in starting yet.
        if (m_nUpperBone != kBoneNotLooked)
            return m_nUpperBone;
        const CGameComponent_MeshInterface* pMesh = npc.GetMesh();
        if (!pMesh || !pMesh->GetInstance() || pMesh->GetInstance()->m_nMesh < 0)
            return -1; // not loaded yet: looked up again next time
        m_nUpperBone = m_Desc.szUpperBodyBone[0] ? pMesh->FindBoneIndex(m_Desc.szUpperBodyBone) : -1;
        return m_nUpperBone;
    }

    // Separate from the gameplay half's block; this class only resets and reads it, and its
    // contents come through the network record.
    SBlock m_Block;
    int32_t m_nFlinches = 0;
    int32_t m_nUpperBone = kBoneNotLooked;

private:
    static constexpr int32_t kBoneNotLooked = -2;

    // A hit with blood: the burst at the chest and the bleeding on the upper-body bone.
    void Bleed(CGameEntity_Character& npc)
    {
        // The burst needs no bone. The lasting emitter below does, and it is left out without a
        // particle pool, a mesh or the bone.
        SpawnNpcBloodBurst(npc, kHitBloodBurstSize, m_Desc.nBloodType);
        const int32_t nBone = UpperBone(npc);
        CFxParticles* pPool = CFxParticles::GetCurrent();
        const CGameComponent_MeshInterface* pMesh = npc.GetMesh();
        if (pPool && pMesh && nBone >= 0)
            pPool->AttachBoneBlood(pMesh->GetInstance(), nBone, kBloodEmitterSize, 0, kBloodEmitterTime, m_Desc.nBloodType);
    }

    const SHitStoppingPowerDesc m_Desc;
    uint8_t m_nPlayed = 0;
};

// The parameters are copied into the record because m_Desc is read from them afterwards. Each half
// then takes its own copy of m_Desc.
CNpcComponent_HitStoppingPower::CNpcComponent_HitStoppingPower(SNpcParams params)
    : CGameComponent(e_ComponentKind_HitReaction, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_HitStoppingPower", params), m_Desc(SHitStoppingPowerDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const CNpcComponent_HitStoppingPower::SBlock& CNpcComponent_HitStoppingPower::GetBlock() const
{
    // Returns the gameplay half's block by reference, so it is valid as long as that half and
    // changes with later hits.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block;
}

int32_t CNpcComponent_HitStoppingPower::GetLastClass() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nLastClass;
}

float CNpcComponent_HitStoppingPower::GetRemaining() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_fRemaining;
}

int32_t CNpcComponent_HitStoppingPower::GetFlinchesPlayed() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_nFlinches;
}

int32_t CNpcComponent_HitStoppingPower::GetUpperBodyNode() const
{
    const int32_t n = static_cast<const CDrawClass*>(m_pDraw)->m_nUpperBone;
    // Hides the internal marker -2, so callers see -1 both for a missing bone and for one not
    // looked up yet.
    return n >= 0 ? n : -1;
}
