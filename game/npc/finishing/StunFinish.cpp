/*
 * Keeps an NPC alive through a hit that would kill it and leaves it stunned for a while, open to a
 * finish by a player. The gameplay half cuts the hit, asks the brain to switch to this component
 * and steps through timed states: start, stunned, then either recovery and idle, or being finished
 * and finished. Event 76 from a player is what turns stunned into being finished. The presentation
 * half reads the state from its own network block and acts mostly on changes of it: it plays the
 * animations, offers the finish, and sends the blow when the finish animation raises its flag.
 */
#include "game/npc/finishing/StunFinish.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/level/ClickableList.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/deaths/NpcDeaths.h"
#include "game/npc/finishing/NpcFinishServices.h"

#include <cmath>
#include <cstring>

namespace
{
// Same message as e_DrawFinishVeto: the byte starts at 1 and a component clears it to forbid the
// finish.
constexpr int32_t kDrawFinishVetoStun = 48;
constexpr float kFrontConeStun = 0.7071f; // cos(pi / 4)
constexpr float kSightRaiseStun = 20.0f;
constexpr int32_t kAnimFlagKillStun = 9;
constexpr int32_t kAnimFlagVibrateStun = 10;

// Payload of the life messages in both directions: the getters fill in fValue, e_MsgLifeSet takes
// it as the new life.
struct SLifeQueryStun
{
    float fValue = 1.0f;
    uint8_t bFlag = 0;
};

float AskLifeStun(CGameEntity& entity, int32_t nMessage)
{
    SLifeQueryStun q;
    entity.SendGameplayMessage(nMessage, &q, int32_t(sizeof(q)));
    return q.fValue;
}

// The brain takes a component index as payload; an NPC without an idle component gets no switch.
void SwitchToIdleStun(CGameEntity& entity)
{
    int32_t nIdle = entity.FindComponentIndex(e_ComponentKind_Idle);
    if (nIdle >= 0)
        entity.SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
}

// Both ends are raised by the same 20 units before the query. Without a world nothing can block
// the line, so it counts as clear.
bool SegmentIsClearStun(const float* a, const float* b)
{
    if (!g_pKelvarWorld)
        return true;
    g_pKelvarWorld->QuerySegment(SVec3(a[0], a[1] + kSightRaiseStun, a[2]), SVec3(b[0], b[1] + kSightRaiseStun, b[2]));
    return WorldQueryResult.m_nHitState == e_WorldHit_None;
}
} // namespace

SStunFinishDesc SStunFinishDesc::FromParams(const SNpcParams& p)
{
    SStunFinishDesc d;
    // First of three consecutive animations: start, loop, recovery. A value of 40 means 40, 41 and
    // 42.
    d.nStunAnims = p.Int("StunAnim3", 0);
    d.nFinishAnim = p.Int("FinishAnim", 0);
    d.nPlayerAnim = p.Int("PersoAnim", 0);
    d.nPlayerMover = p.Int("PersoAnimMover", -1);
    d.fDistance = p.Float("DistFromPerso", 300.0f);
    d.fBlendTime = p.Float("BlendPosTime", 0.2f);
    d.fLifeGain = p.Float("LifePercentGainIfNoFinish", 0.25f);
    d.fStunLoopTime = p.Float("StunLoopTime", 3.0f);
    return d;
}

// With the default distance of 300 the horizontal reach is 350. The player may stand up to 20
// above the NPC or 160 below it, and within 45 degrees of where the NPC faces. For an NPC at the
// origin facing +x, a player at (200, 0, 100) gives 200 / 223.6 = 0.89 and passes; one at (100, 0,
// 200) gives 0.45 and fails.
bool CNpcComponent_StunFinish::IsInStunFinishReach(const SStunFinishDesc& desc, const float* n, const float* f,
                                                   const float* p)
{
    const float d[3] = {p[0] - n[0], p[1] - n[1], p[2] - n[2]};
    const float fReach = desc.fDistance + 50.0f;
    if (d[0] * d[0] + d[2] * d[2] > fReach * fReach)
        return false;
    const float fAbove = n[1] - p[1];
    if (fAbove < -20.0f || fAbove > 160.0f)
        return false;
    const float fLength = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    // Only the offset is normalised, so f must be close to unit length on the ground plane. A
    // player on the very same spot counts as in front.
    const float fDot = fLength > 0.0f ? (f[0] * d[0] + f[2] * d[2]) / fLength : 1.0f;
    return fDot >= kFrontConeStun;
}

// Owns the state that counts: fTimer is the time left in the current state, and Update moves on
// when it runs out. It holds a reference to the component's description, so the component must
// outlive it.
class CNpcComponent_StunFinish::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(const SStunFinishDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        m_Block = SBlock();
        m_bPhysicObject = 0;
    }

    // Leaves m_bPhysicObject alone, because Intercept sets it just before asking for the switch
    // and e_StunStart still needs it.
    void Enter() override
    {
        m_Block.nState = e_StunStart;
        m_Block.fTimer = AnimLength(m_Desc.nStunAnims);
    }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || m_Block.nState == e_StunInactive || m_Block.nState == e_StunFinished)
            return;
        // Time overshot is not carried over: each new state starts with its full duration.
        m_Block.fTimer -= GetGameFrameTime();
        if (m_Block.fTimer > 0.0f)
            return;
        switch (m_Block.nState)
        {
        case e_StunStart:
            // A stun caused by a thrown object skips the stunned state, so no player can finish
            // it. The zero timer makes the next Update end the NPC.
            if (m_bPhysicObject)
                m_Block.nState = e_StunBeingFinished, m_Block.fTimer = 0.0f;
            else
                m_Block.nState = e_Stunned, m_Block.fTimer = m_Desc.fStunLoopTime;
            break;
        case e_Stunned:
            m_Block.nState = e_StunRecovering;
            m_Block.fTimer = AnimLength(m_Desc.nStunAnims + 2);
            break;
        case e_StunRecovering:
        {
            SLifeQueryStun set;
            // The gain is a share of the maximum: with 10 life left of 1000 and the default 0.25,
            // the NPC recovers to 10 + 250 = 260.
            set.fValue = AskLifeStun(*pEntity, e_MsgLifeGet) + AskLifeStun(*pEntity, e_MsgLifeGetMaximum) * m_Desc.fLifeGain;
            pEntity->SendGameplayMessage(e_MsgLifeSet, &set, int32_t(sizeof(set)));
            m_Block.nState = e_StunInactive;
            SwitchToIdleStun(*pEntity);
            break;
        }
        case e_StunBeingFinished:
        {
            // Reached when the finish animation's time is up. Life is set to 0 here whether or not
            // that animation raised its kill flag.
            m_Block.nState = e_StunFinished;
            SLifeQueryStun set;
            set.fValue = 0.0f;
            pEntity->SendGameplayMessage(e_MsgLifeSet, &set, int32_t(sizeof(set)));
            break;
        }
        default:
            break;
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (nEventId != SFinishMoveStartEvent::kId || !pCharacter || !pCharacter->IsSimulatedHere())
            return;
        SFinishMoveStartEvent start;
        // Only e_Stunned accepts a finish, so once one player's request is taken a second one
        // finds e_StunBeingFinished and is ignored. Of the payload, only the player id is used.
        if (!ReadFinishMoveStart(pData, nLength, start, "CNpcComponent_StunFinish") || m_Block.nState != e_Stunned ||
            !IsSentForPlayer(start.nPlayer, CNetworkEntityEvent::GetDeliverySender(), "CNpcComponent_StunFinish"))
            return;
        m_Block.nState = e_StunBeingFinished;
        m_Block.fTimer = AnimLength(m_Desc.nFinishAnim);
        m_Block.nFinisher = start.nPlayer;
        float* pPush = pCharacter->GetPushVector();
        // Clears any push still stored, so it does not carry into the finish.
        pPush[0] = pPush[1] = pPush[2] = 0.0f;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pCharacter)
            return;
        if (nId == e_MsgLifeBeforeDamage && nLength >= int32_t(sizeof(HitInfo)))
            Intercept(*pCharacter, *static_cast<HitInfo*>(pPayload));
    }

    SBlock m_Block;

private:
    // Edits the hit in place before its damage is applied. With 100 life, a hit of 40 passes
    // unchanged; with 30 life, a hit of 50 is cut to 30 - kKeptLife, or to 0 when the life is
    // already at or below kKeptLife. A hit that would leave exactly 0 counts as deadly.
    void Intercept(CGameEntity_Character& character, HitInfo& hit)
    {
        if (hit.m_nHitKind == 43)
            return; // the finishing blow goes through
        const float fLife = AskLifeStun(character, e_MsgLifeGet);
        if (fLife - hit.m_fDamage > 0.0f)
            return;
        m_bPhysicObject = hit.m_nHitKind == kHitKindPhysicObject ? 1 : 0;
        hit.m_fDamage = fLife <= kKeptLife ? 0.0f : fLife - kKeptLife;
        hit.m_fStoppingPower = 0.0f;
        int32_t nSelf = character.FindComponent(FindOwner(character));
        if (nSelf >= 0)
            character.SendGameplayMessage(e_MsgBrainSwitch, &nSelf, 4);
    }
    // The brain needs the component's index, so the component holding this gameplay half is looked
    // up among the entity's components.
    const CGameComponent* FindOwner(const CGameEntity& entity) const
    {
        for (int32_t i = 0; i < entity.GetComponentCount(); ++i)
            if (const CGameComponent* p = entity.GetComponent(i); p && p->GetGameplay() == this)
                return p;
        return nullptr;
    }
    // Gives 0 when there is no character, no animation bank or no positive length; a state timed
    // with it then ends at the next Update.
    float AnimLength(int32_t nAnim) const
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        const CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        const float f = pPlayer ? pPlayer->GetAnimLength(nAnim) : 0.0f;
        return f > 0.0f ? f : 0.0f;
    }

    const SStunFinishDesc& m_Desc;
    uint8_t m_bPhysicObject = 0;
};

// Follows m_Block.nState and compares it with m_nLastState to start each animation once, on the
// frame the state changes.
class CNpcComponent_StunFinish::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SStunFinishDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Reset() override { m_Block = SBlock(); }
    // Forgets the last state, so a state already set when the component becomes active is still
    // treated as new.
    void Enter() override { m_nLastState = e_StunInactive; }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        CAnimPlayer* pAnims = pCharacter->GetAnimationBank();
        const bool bEntering = m_Block.nState != m_nLastState;
        switch (m_Block.nState)
        {
        case e_StunStart:
            if (bEntering && pAnims)
            {
                pAnims->Play(m_Desc.nStunAnims, 1.0f, 0, 0, 1.0f);
                // Queued behind the start animation, so the loop follows on even if the change to
                // e_Stunned is seen late.
                pAnims->QueueAnimLoop(m_Desc.nStunAnims + 1, 1.0f, 0, 0, 1.0f);
            }
            break;
        case e_Stunned:
        {
            // Asked for every frame rather than on entry, so the loop also plays on a peer that
            // never saw e_StunStart.
            if (pAnims)
                pAnims->PlayLoop(m_Desc.nStunAnims + 1, 1.0f, 0, 0, 1.0f);
            uint8_t bAllowed = 1;
            pCharacter->SendDrawMessage(kDrawFinishVetoStun, &bAllowed, 1);
            // Leaves the switch only: with a veto there is neither offer nor prompt, but
            // m_nLastState is still updated below.
            if (!bAllowed)
                break;
            const bool bTaken = Offer(*pCharacter);
            INpcFinishPlayer* pPlayers = GetNpcFinishPlayer();
            const ISessionPlayers* pSession = GetSessionPlayers();
            // The prompt is drawn even when no one took the offer; bTaken tells the player side
            // which case it is.
            if (pPlayers && pSession && pSession->GetPlayerCount() > 0 && pSession->GetPlayer(0))
                pPlayers->DrawFinishPrompt(pSession->GetPlayer(0), pCharacter, false, bTaken);
            break;
        }
        case e_StunRecovering:
            if (bEntering && pAnims)
                pAnims->Play(m_Desc.nStunAnims + 2, 1.0f, 0, 0, 1.0f);
            break;
        case e_StunBeingFinished:
            // On entry only: a repeated call would restart both halves of the finish every frame.
            if (bEntering)
                StartFinish(*pCharacter, pAnims);
            break;
        case e_StunFinished:
            if (bEntering && pAnims)
            {
                pAnims->Play(m_Desc.nFinishAnim, 1.0f, 0, 0, 1.0f);
                // Jumps to the very end of the finish, so the body holds its final pose instead of
                // playing the move again.
                pAnims->SetProgress(0.99999f, 0);
            }
            break;
        default:
            break;
        }
        m_nLastState = m_Block.nState;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (nId != e_ComponentMessage_AnimEvent8 || !pCharacter || !pPayload || nLength < 48)
            return;
        // The payload is 48 bytes read as twelve 32-bit flags, indexed by the kAnimFlag constants.
        int32_t aFlags[12];
        std::memcpy(aFlags, pPayload, sizeof(aFlags));
        // The event comes from the animation, which plays on each peer, so the test keeps the blow
        // to the one that simulates the NPC. A stun finish is never perfect, so neighbours are
        // only shoved.
        if (aFlags[kAnimFlagKillStun] && pCharacter->IsSimulatedHere())
        {
            SendFinishingBlow(*pCharacter, m_Block.nFinisher);
            HitFinishNeighbours(*pCharacter, m_Block.nFinisher, false);
        }
        // Separate from the blow: the rumble belongs to the peer that simulates the finishing
        // player, which need not be the NPC's.
        if (aFlags[kAnimFlagVibrateStun])
            if (CGameEntity* pFinisher = Finisher(); pFinisher && pFinisher->IsSimulatedHere() &&
                                                     pFinisher->GetEntityType() == kEntityTypePlayer)
                if (INpcFinishPlayer* pPlayers = GetNpcFinishPlayer())
                    pPlayers->Vibrate(pFinisher, 0.0f, 0.5f, 0.07f, 0.01f);
    }

    SBlock m_Block;
    int32_t m_nLastState = e_StunInactive;

private:
    // Looked up by network id at each use instead of keeping a pointer, since the finisher may
    // leave during the move; callers must handle null.
    CGameEntity* Finisher() const
    {
        CGameEntityManager* pManager = CGameEntityManager::Get();
        return pManager && m_Block.nFinisher >= 0 ? pManager->FindByNetworkId(m_Block.nFinisher) : nullptr;
    }
    bool Offer(CGameEntity_Character& npc)
    {
        float f[3] = {1.0f, 0.0f, 0.0f};
        npc.GetDirection(f);
        return OfferFinishToLocalPlayers(npc, false, [this, &f](const float* n, const float* p) {
            // The distance test comes first, so the world is queried only for players already in
            // reach.
            return IsInStunFinishReach(m_Desc, n, f, p) && SegmentIsClearStun(p, n);
        });
    }
    void StartFinish(CGameEntity_Character& npc, CAnimPlayer* pAnims)
    {
        if (pAnims)
            pAnims->Play(m_Desc.nFinishAnim, 1.0f, 0, 0, 1.0f);
        CGameEntity* pFinisher = Finisher();
        if (pFinisher && pFinisher->GetEntityType() >= 0)
            if (INpcFinishPlayer* pPlayers = GetNpcFinishPlayer())
                pPlayers->StartStunFinish(pFinisher, &npc, m_Desc.nPlayerAnim, m_Desc.nPlayerMover, m_Desc.fDistance,
                                          m_Desc.fBlendTime);
        // Takes the NPC out of the pointer list as soon as its finish begins.
        if (CPointerList* pClickable = CPointerList::Get())
            pClickable->Remove(&npc);
    }

    const SStunFinishDesc& m_Desc;
};

CNpcComponent_StunFinish::CNpcComponent_StunFinish(SNpcParams params)
    : CGameComponent(e_ComponentKind_Death, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_StunFinish", params),
      m_Desc(SStunFinishDesc::FromParams(params))
{
    // Both halves keep a reference to m_Desc, which is already filled in by the initialiser list
    // at this point.
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const CNpcComponent_StunFinish::SBlock& CNpcComponent_StunFinish::GetBlock() const
{
    // The cast holds because the constructor installs a CGameplayClass as the gameplay half.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block;
}
