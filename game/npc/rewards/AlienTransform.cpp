/*
 * Turns an NPC hit by the alien transformation into an animal, or dissolves it. On the peer that
 * simulates the NPC, the gameplay half rolls a card before damage is applied, acts on the damaged
 * or killed message that follows, and runs a timer whose end recycles the body, spawns the animal
 * or goes back to idle. The draw half works from a block of its own with the same layout: a
 * changed counter restarts the effect, and elapsed time then drives the body's scale. The pending
 * flag carries the roll over to the later message, so the before-damage message has to come first.
 */
#include "game/npc/rewards/AlienTransform.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/character/GroupId.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/rewards/NpcXP.h"
#include "net/object/NetworkObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kHitAggroVarAlien = 136; // tuning value "Aggro, Npc Hit"
constexpr int32_t kDrawFlagsTransformAlien = 64;
constexpr float kShrinkTimeAlien = 0.5f;
// Equal to the shrink time, so the animal is asked for when the old body has reached scale 0.
constexpr float kTransformTimeAlien = 0.5f;
constexpr float kDissolveTimeAlien = 5.0f;
constexpr float kAppearTimeAlien = 1.0f;
constexpr float kJitterPeriodAlien = 0.1f;

// The cards are a permutation of 1 to 100 and shuffling just swaps them, so one pass through the
// deck deals each number exactly once. That makes a percentage exact over a pass instead of merely
// likely.
struct SDeckAlien
{
    int32_t aCards[100];
    int32_t nNext = 0;
    SDeckAlien()
    {
        for (int32_t i = 0; i < 100; ++i)
            aCards[i] = i + 1;
        Shuffle();
    }
    void Shuffle()
    {
        for (int32_t i = 0; i < 100; ++i)
            std::swap(aCards[i], aCards[RandomInt(100)]);
        nNext = 0;
    }
};
SDeckAlien& DeckAlien()
{
    static SDeckAlien s_Deck; // main thread; shuffled on first use
    return s_Deck;
}

struct SBlastEventAlien
{
    static constexpr uint16_t kId = CNpcComponent_AlienTransform::kEventBlast;
    // Four floats of 4 bytes: the strength, then the three coordinates. Read and Write must keep
    // this same order.
    static constexpr int32_t kBytes = 16;
    static constexpr const char* kName = "SBlastEventAlien";
    float fStrength = 0.0f;
    float aPosition[3] = {0, 0, 0};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, fStrength), NetworkRecord::Get(in, aPosition); }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, fStrength);
        for (float f : aPosition)
            NetworkRecord::Put(out, f);
    }
};

// The NPC type's flag: a "DoNotDisappear" type never transforms nor dissolves.
bool StaysAfterDeathAlien(const CGameEntity& npc)
{
    // The description table is indexed from the first NPC entity type, hence the subtraction.
    // Without a table or a description the answer is false, so such an NPC can transform and
    // dissolve.
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcDescription* pDescription =
        pTable ? pTable->GetDescription(npc.GetEntityType() - kEntityTypeNpcFirst) : nullptr;
    return pDescription && pDescription->bDoNotDisappear;
}

float AnimalTransformPercentAlien(int32_t nAmmo)
{
    // An unknown ammunition counts as 100 percent, and as no card is above 100, its roll succeeds
    // whatever is drawn.
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pAmmo = pData && nAmmo >= 0 ? pData->GetObjectRecord(nAmmo) : nullptr;
    return pAmmo ? pAmmo->ammunition.fAnimalTransformPercent : 100.0f;
}
} // namespace

// The array needs kAnimalCount entries: RandomInt picks an index below that count, and a missing
// initialiser would leave a null name. An entry's position is also its bit in
// MissingAnimalsLogged.
const char* const CNpcComponent_AlienTransform::kAnimalNames[kAnimalCount] = {
    "NPC_ZOMBIE_ANIMAL_PIG",        "NPC_ZOMBIE_ANIMAL_BABY_PIG", "NPC_ZOMBIE_ANIMAL_RABBIT",
    "NPC_ZOMBIE_CROCODILE",         "NPC_ZOMBIE_BEAR",            "NPC_ZOMBIE_ANIMAL_ROTTWEILER",
    "NPC_ZOMBIE_ANIMAL_COYOTE",     "NPC_ZOMBIE_ANIMAL_TURTLE_01", "NPC_ZOMBIE_ANIMAL_DEER_01",
    "NPC_ZOMBIE_ANIMAL_PELICAN",    "NPC_ZOMBIE_ANIMAL_TURKEY"};

uint32_t& CNpcComponent_AlienTransform::MissingAnimalsLogged()
{
    static uint32_t s_nLogged = 0;
    return s_nLogged;
}

int32_t AlienTransformDeck::Draw()
{
    // The test comes before the draw, which keeps nNext at 0 to 99 when it is used. After the
    // hundredth card nNext is 100, and the following call shuffles and starts at 0 again.
    SDeckAlien& deck = DeckAlien();
    if (deck.nNext >= 100)
        deck.Shuffle();
    return deck.aCards[deck.nNext++];
}

void AlienTransformDeck::Reshuffle()
{
    DeckAlien().Shuffle();
}

float CNpcComponent_AlienTransform::BodyScale(int32_t nState, float fElapsed)
{
    // Shrinking states hold the time at 0.5, so the scale runs 1 at 0 s, 0.5 at 0.25 s and stays 0
    // from 0.5 s on. Appearing shifts the time into the second half of the curve: 0.25 s becomes
    // 0.75 and gives 0.5, and from 0.5 s on the scale stays 1.
    float e = fElapsed;
    if (nState == e_TransformDissolving || nState == e_TransformTransforming)
        e = std::min(e, kShrinkTimeAlien);
    if (nState == e_TransformAppearing)
        e = std::min(e, 0.5f) + 0.5f;
    return e < 0.5f ? 1.0f - 2.0f * e : 2.0f * (e - 0.5f);
}

// The deciding half. Its block holds state, counter and timer; apart from the blast and the
// immunity flag, it acts just where the NPC is simulated.
class CNpcComponent_AlienTransform::CGameplay : public CNpcBehaviourGameplay
{
public:
    explicit CGameplay(CNpcComponent_AlienTransform& owner) : m_Owner(owner) { SetNetworkRecord(&m_Block); }

    void Reset() override { m_Block.fTimer = 0.1f; }
    void Enter() override
    {
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        // A short default time. A caller that wants another duration has to write it after the
        // switch to this behaviour, because entering overwrites the timer.
        m_Block.fTimer = 0.1f;
    }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || !pCharacter->IsActiveBehaviour(this))
            return;
        // A timer at or below zero has already run out. Returning here makes the action below
        // happen once, in the frame where the timer crosses zero.
        if (m_Block.fTimer <= 0.0f)
            return;
        m_Block.fTimer -= GetGameFrameTime();
        if (m_Block.fTimer > 0.0f)
            return;
        switch (m_Block.nState)
        {
        case e_TransformDissolving:
            // The manager is asked to recycle by network id. With no manager nothing happens, and
            // the timer is spent all the same.
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->RequestRecycle(pCharacter->GetNetworkId());
            break;
        case e_TransformTransforming:
            // The spawn goes through an event instead of a direct call; ProcessNetworkEvent then
            // runs it on the peer that simulates the NPC.
            CGameEntity::SendNetworkEvent(pCharacter->GetNetworkId(), kEventSpawnAnimal, nullptr, true, true);
            break;
        default:
        {
            // Reached when the appearing animal has finished, and also with state none after the
            // 0.1 s default. The brain is told the index of the idle component; an NPC without one
            // stays in this behaviour.
            int32_t nIdle = pCharacter->FindComponentIndex(e_ComponentKind_Idle);
            if (nIdle >= 0)
                pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
            break;
        }
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        // The blast is handled before the simulation test below, since peers that do not simulate
        // the NPC have to show it too.
        if (nEventId == CNpcComponent_AlienTransform::kEventBlast)
        {
            ShowBlast(pData, nLength, CNetworkEntityEvent::GetDeliverySender());
            return;
        }
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (nEventId == kEventSpawnAnimal && pCharacter && pCharacter->IsSimulatedHere())
            SpawnTransformedAnimal(*pCharacter);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // Immunity is taken before the simulation test, so a peer that does not simulate the NPC
        // records it as well.
        if (nId == kMessageImmune)
        {
            m_Owner.m_bImmune = true;
            return;
        }
        CGameEntity_Character* pCharacter = Npc();
        if (!pCharacter || !pCharacter->IsSimulatedHere() || AnswerDebugName(nId, pPayload, nLength, "ALIEN TRANSFORM"))
            return;
        if (nId == kMessageAppear)
        {
            // The switch comes first and the state and timer after it, because Enter sets the
            // timer to 0.1 and would cut the one second short.
            SwitchHere(*pCharacter);
            m_Block.nState = e_TransformAppearing;
            m_Block.fTimer = kAppearTimeAlien;
        }
        else if (pPayload && nLength >= int32_t(sizeof(HitInfo)))
        {
            // The length was checked against HitInfo before this cast. The reference points into
            // the sender's payload, so what Roll changes is seen by whoever reads the hit next.
            HitInfo& hit = *static_cast<HitInfo*>(pPayload);
            if (hit.m_nHitKind != kHitKindAlienTransform)
                return;
            // One hit passes here twice: before the damage, where Roll decides, and again as
            // damaged or killed, where OnAlienHit carries the decision out.
            if (nId == e_MsgLifeBeforeDamage)
                Roll(hit);
            else if (nId == e_MsgLifeDamaged || nId == e_MsgLifeKilled)
                OnAlienHit(*pCharacter, hit, nId, pContinue);
        }
    }

    SBlock m_Block;

private:
    // Event 113 from the peer that simulates the NPC: the blast shows where it says, on every peer. A
    // payload of another length, a non-finite point, a strength outside 0 to kMaxBlastStrength or
    // another sender is dropped with a log line. nSender: the delivering peer (255: not from the network).
    void ShowBlast(const void* pData, int32_t nLength, uint8_t nSender)
    {
        const CGameEntity* pEntity = GetEntity();
        SBlastEventAlien blast;
        if (!pEntity || !NetworkRecord::ReadExact(pData, nLength, blast, "CNpcComponent_AlienTransform"))
            return;
        const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
        const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(pEntity->GetNetworkId()) : uint8_t(255);
        // When the owner is unknown (255), a blast delivered from the network is accepted only
        // under this peer's own id.
        if (nSender != 255 && (nOwner != 255 ? nSender != nOwner : nSender != GetLocalPeerId()))
            return LogPrintf("CNpcComponent_AlienTransform: blast on NPC %d from peer %d (owner %d) dropped\n",
                             pEntity->GetNetworkId(), int32_t(nSender), int32_t(nOwner));
        const bool bFinite = std::isfinite(blast.aPosition[0]) && std::isfinite(blast.aPosition[1]) &&
                             std::isfinite(blast.aPosition[2]);
        // The range test is written as a negated conjunction so that a NaN strength, for which
        // both comparisons are false, is dropped too.
        if (!bFinite || !(blast.fStrength >= 0.0f && blast.fStrength <= kMaxBlastStrength))
            return LogPrintf("CNpcComponent_AlienTransform: blast on NPC %d of strength %g at %g %g %g dropped\n",
                             pEntity->GetNetworkId(), double(blast.fStrength), double(blast.aPosition[0]),
                             double(blast.aPosition[1]), double(blast.aPosition[2]));
        m_Owner.m_fLastBlast = blast.fStrength;
        SpawnBlastFx(blast.aPosition, blast.fStrength);
    }

    void Roll(HitInfo& hit)
    {
        // Cleared first, so that a hit which does not win its roll cannot inherit the result of an
        // earlier one.
        m_bPending = 0;
        // An immune NPC leaves before the draw and so uses up no card.
        if (m_Owner.m_bImmune)
            return;
        // With 30 percent the cards 1 to 30 win and 31 to 100 lose, so a full pass holds exactly
        // 30 wins. Zero percent cannot win, as the lowest card is 1.
        if (AnimalTransformPercentAlien(hit.m_nAmmoItemId) >= float(AlienTransformDeck::Draw()))
        {
            m_bPending = 1;
            // The damage is removed from the hit itself, so the NPC is not hurt by the hit that
            // transforms it.
            hit.m_fDamage = 0.0f;
        }
    }

    void OnAlienHit(CGameEntity_Character& npc, const HitInfo& hit, int32_t nMessage, bool* pContinue)
    {
        // A lost roll that merely damages ends in the small blast. A lost roll that kills goes on
        // and dissolves the NPC, and a won roll goes on to transform it.
        if (StaysAfterDeathAlien(npc) || m_Owner.m_bImmune || (!m_bPending && nMessage == e_MsgLifeDamaged))
        {
            SendBlast(npc, kSmallBlast);
            return;
        }
        StartAlienTransform(npc, hit);
        if (pContinue)
            *pContinue = false;
        // HandleMessage takes a writable payload while this hit is const, so a copy is passed.
        HitInfo credited = hit;
        // A transforming hit leaves the NPC alive, so the killed message is handed directly to the
        // NpcXP component. An NPC without that component reports the kill to the quest tracker
        // instead.
        const int32_t nXP = npc.FindComponentIndex(e_ComponentKind_NpcXP);
        if (CGameComponent* pXP = npc.GetComponent(nXP); nXP >= 0 && pXP && pXP->GetGameplay())
            pXP->GetGameplay()->HandleMessage(e_MsgLifeKilled, &credited, int32_t(sizeof(credited)), nullptr);
        else
            SendKillToTracker(npc);
    }

    void StartAlienTransform(CGameEntity_Character& npc, const HitInfo& hit)
    {
        CGameEntityManager* pManager = CGameEntityManager::Get();
        // Aggro and the alarm need an attacker that still exists; the transformation goes ahead
        // without one.
        if (pManager && hit.m_nAttackerId >= 0 && pManager->FindByNetworkId(hit.m_nAttackerId))
        {
            // Nine packed bytes: attacker id at 0, amount at 4, a zero byte at 8. They are copied
            // in by memcpy because a struct of these fields would be padded to 12.
            uint8_t aAggro[9];
            const int32_t nAttacker = hit.m_nAttackerId;
            const float fAmount = CFileVar::GetValue(kHitAggroVarAlien);
            std::memcpy(aAggro, &nAttacker, 4);
            std::memcpy(aAggro + 4, &fAmount, 4);
            aAggro[8] = 0;
            npc.SendGameplayMessage(e_MsgAggroAdd, aAggro, int32_t(sizeof(aAggro)));
            AlertTeammates(npc, hit.m_nAttackerId);
        }
        SendBlast(npc, 1.0f);
        // Must come before the state and timer are written, as Enter would put the timer back to
        // 0.1.
        SwitchHere(npc);
        if (m_bPending)
            m_Block.nState = e_TransformTransforming, m_Block.fTimer = kTransformTimeAlien;
        else
            m_Block.nState = e_TransformDissolving, m_Block.fTimer = kDissolveTimeAlien;
        // The draw half compares this counter with the last one it saw, so a change restarts the
        // effect even if the state number is the same as before.
        ++m_Block.nCounter;
    }

    // The brain takes a kind-5 behaviour whatever the life: the component passes as one for the switch.
    void SwitchHere(CGameEntity_Character& npc)
    {
        int32_t nSelf = npc.FindComponent(&m_Owner);
        if (nSelf < 0)
            return;
        // The borrowed kind holds just for what runs inside the message call. It has to be put
        // back right after, or lookups by kind would no longer find this component in its own
        // slot.
        m_Owner.m_nKind = e_ComponentKind_Death;
        npc.SendGameplayMessage(e_MsgBrainSwitch, &nSelf, 4);
        m_Owner.m_nKind = e_ComponentKind_HitReaction;
    }

    void SendBlast(CGameEntity_Character& npc, float fStrength)
    {
        SBlastEventAlien blast;
        blast.fStrength = fStrength;
        npc.GetGameplayPosition(blast.aPosition);
        // Moves the blast from the NPC's position to the middle of the body: a height of 180
        // raises it by 90.
        blast.aPosition[1] += 0.5f * npc.GetHeight();
        const NetworkRecord::COutgoing out(blast);
        CGameEntity::SendNetworkEvent(npc.GetNetworkId(), CNpcComponent_AlienTransform::kEventBlast, out.List(), false, true);
    }

    void SendKillToTracker(CGameEntity_Character& npc)
    {
        CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const SNpcDescription* pDescription =
            pTable ? pTable->GetDescription(npc.GetEntityType() - kEntityTypeNpcFirst) : nullptr;
        if (!pTracker || !pDescription)
            return;
        // The list receives the address of these bytes, so all three values are put in before
        // AddField; a later Put could make the vector move its storage.
        std::vector<uint8_t> bytes;
        NetworkRecord::Put(bytes, int32_t(0)), NetworkRecord::Put(bytes, int32_t(0)), NetworkRecord::Put(bytes, pDescription->nId);
        Network::PackList list;
        Network::SPackField field;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, bytes.data(), uint32_t(bytes.size()), &field);
        CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), e_QuestEventKill, &list, false, false);
    }

    void SpawnTransformedAnimal(CGameEntity_Character& npc)
    {
        const char* pName = kAnimalNames[RandomInt(kAnimalCount)];
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const int32_t nIndex = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(pName)) : -1;
        CEntityPool* pPool = CEntityPool::Get();
        if (nIndex < 0)
            LogMissingAnimal(pName);
        else if (auto* pAnimal = dynamic_cast<CGameEntity_Character*>(pPool ? pPool->TakeEntity(kEntityTypeNpcFirst + nIndex) : nullptr))
        {
            float p[3], f[3];
            // The animal takes over place and direction before the appear message, so that it
            // starts growing where the old body stood.
            npc.GetGameplayPosition(p);
            npc.GetGameplayDirection(f);
            pAnimal->SetPosition(p, true);
            pAnimal->SetDirection(f);
            int32_t nNoGroup = -2;
            pAnimal->SendGameplayMessage(e_MsgGroupIdSet, &nNoGroup, 4);
            // The message reaches this same component on the animal, which enters the appearing
            // state there.
            pAnimal->SendGameplayMessage(kMessageAppear, nullptr, 0);
        }
        // Reached on every path: the old NPC is recycled even if the name has no description or
        // the pool gave no entity.
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            pManager->RequestRecycle(npc.GetNetworkId());
    }

    // An animal without a description spawns nothing; said once per name.
    static void LogMissingAnimal(const char* pName)
    {
        uint32_t& nLogged = MissingAnimalsLogged();
        // Comparing pointers is enough, because the name passed in was taken from this same table.
        // Eleven entries fit the 32 bits of the mask.
        for (int32_t i = 0; i < kAnimalCount; ++i)
            if (kAnimalNames[i] == pName && !(nLogged & (1u << i)))
            {
                nLogged |= 1u << i;
                LogPrintf("Alien transform: no NPC description %s, the NPC is recycled without an animal\n", pName);
            }
    }

    CNpcComponent_AlienTransform& m_Owner;
    uint8_t m_bPending = 0;
};

// The showing half: it changes the scale and tint of the body instance and puts them back on
// leaving.
class CNpcComponent_AlienTransform::CDraw : public CGC_DrawInterface
{
public:
    CDraw() { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        m_Block = SBlock();
        m_nLastCounter = 0;
        // Enter measures from this moment to tell a fresh animal from an NPC that has been around
        // for a while.
        m_fResetTime = GetEngineClockTime();
        m_fScale = 1.0f;
    }
    void Enter() override
    {
        m_fElapsed = 0.0f;
        // Any value above the jitter period does: the first Update then picks a new target shape
        // at once.
        m_fJitter = 15.0f;
        // Within half a second of a reset the body starts from zero size, as a new animal should;
        // otherwise it starts from full size and shrinks.
        const float fStart = GetEngineClockTime() - m_fResetTime < 0.5f ? 0.0f : 1.0f;
        for (int k = 0; k < 3; ++k)
            m_aA[k] = m_aB[k] = fStart;
        m_bEffectOnce = 1;
        // The body goes dark while it changes; its own scale is kept to come back to.
        if (CMorvaInstance* pBody = Body())
        {
            // Enter can run again while the effect is showing. Saving the scale a second time
            // would keep a half-shrunk one, and Leave would restore that.
            if (!m_bBodyChanged)
                std::copy(pBody->m_aScale, pBody->m_aScale + 3, m_afBodyScale);
            m_bBodyChanged = true;
            pBody->m_vTint[0] = pBody->m_vTint[1] = pBody->m_vTint[2] = 0.0f;
        }
        int32_t nFlags = kDrawFlagsTransformAlien;
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendDrawMessage(e_DrawMeshFlags, &nFlags, 4);
        if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            if (CAnimPlayer* pAnims = pCharacter->GetAnimationBank())
                pAnims->SetSpeed(0.0f, 0);
    }
    void Leave() override
    {
        m_fScale = 1.0f;
        // Without a recorded change the scale and tint are left alone, so a Deactivate with no
        // Enter before it writes nothing to the body.
        if (CMorvaInstance* pBody = Body(); pBody && m_bBodyChanged)
        {
            std::copy(m_afBodyScale, m_afBodyScale + 3, pBody->m_aScale);
            pBody->m_vTint[0] = pBody->m_vTint[1] = pBody->m_vTint[2] = 1.0f;
        }
        m_bBodyChanged = false;
        int32_t nFlags = 0;
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendDrawMessage(e_DrawMeshFlags, &nFlags, 4);
        if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            if (CAnimPlayer* pAnims = pCharacter->GetAnimationBank())
                pAnims->SetSpeed(1.0f, 0);
    }
    void Deactivate() override { Leave(); }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || pEntity->GetNetworkId() < 0 || m_Block.nState == e_TransformNone)
            return;
        // The counter is compared as one byte, matching the stored one; it wraps after 255, and
        // the test for inequality works across the wrap.
        if (uint8_t(m_Block.nCounter) != m_nLastCounter)
        {
            m_nLastCounter = uint8_t(m_Block.nCounter);
            Enter();
        }
        m_fElapsed += GetGameFrameTime();
        if (m_Block.nState == e_TransformAppearing)
            if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity))
                if (CAnimPlayer* pAnims = pCharacter->GetAnimationBank())
                {
                    // Stays -1 if nothing answers the message, and then no animation is started.
                    int32_t nIdle = -1;
                    pEntity->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
                    if (nIdle >= 0)
                        pAnims->PlayLoop(nIdle, 0.01f, 0, 0, 1.0f);
                }
        const float g = BodyScale(m_Block.nState, m_fElapsed);
        m_fScale = g;
        m_fJitter += GetGameFrameTime();
        if (m_fJitter > kJitterPeriodAlien)
        {
            m_fJitter = 0.0f;
            // Two axes are drawn from m to g + 0.5 and the third makes the sum 3g, so the mean
            // stays g. With g = 1, draws of 0.7 and 1.2 give 1.1. At small g the third is held at
            // 0 and the sum can exceed 3g.
            const float m = std::max(0.0f, g - 0.5f);
            for (int k = 0; k < 3; ++k)
                m_aA[k] = m_aB[k];
            const float r1 = m + (g + 0.5f - m) * RandomFloat();
            const float r2 = m + (g + 0.5f - m) * RandomFloat();
            m_aB[0] = r1, m_aB[1] = r2, m_aB[2] = std::max(0.0f, 3.0f * g - r1 - r2);
        }
        // The shown body: shrinking or growing, jittering between the two scale triples.
        float afShown[3];
        // The timer is at most one period here, so the weight runs from 0 to 1: 0.05 s shows the
        // shape halfway. The old target became the new start above, which avoids a jump.
        for (int k = 0; k < 3; ++k)
            afShown[k] = m_aA[k] + (m_fJitter / kJitterPeriodAlien) * (m_aB[k] - m_aA[k]);
        // Runs once per Enter: the burst is shown where the body vanished and the NPC can no
        // longer be selected.
        if (m_Block.nState == e_TransformDissolving && m_fElapsed >= kShrinkTimeAlien && m_bEffectOnce)
        {
            m_bEffectOnce = 0;
            m_fScale = 0.0f;
            afShown[0] = afShown[1] = afShown[2] = 0.0f;
            if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity))
            {
                float p[3];
                pCharacter->GetPosition(p);
                SpawnTransformBurst(p);
                pCharacter->ClearSelectable();
            }
        }
        // Scale 0 alone would not hide the body: at g = 0 the jitter still draws two axes of up to
        // 0.5.
        if (m_bEffectOnce == 0 && m_Block.nState == e_TransformDissolving)
            afShown[0] = afShown[1] = afShown[2] = 0.0f; // dissolved: nothing left to show
        if (CMorvaInstance* pBody = Body(); pBody && m_bBodyChanged)
            for (int k = 0; k < 3; ++k)
                pBody->m_aScale[k] = m_afBodyScale[k] * afShown[k];
    }

    SBlock m_Block;
    float m_fScale = 1.0f;

private:
    // The instance of the NPC's shown body, null without one.
    CMorvaInstance* Body() const
    {
        CGameEntity* pEntity = GetEntity();
        const int32_t nMesh = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Mesh) : -1;
        auto* pMesh = nMesh >= 0 ? dynamic_cast<CGameComponent_MeshInterface*>(pEntity->GetComponent(nMesh)) : nullptr;
        return pMesh ? pMesh->GetInstance() : nullptr;
    }

    float m_afBodyScale[3] = {1, 1, 1}; // the body's own scale, kept while the transformation shows
    bool m_bBodyChanged = false;
    uint8_t m_nLastCounter = 0;
    float m_fElapsed = 0.0f;
    float m_fJitter = 0.0f;
    float m_aA[3] = {1, 1, 1};
    float m_aB[3] = {1, 1, 1};
    uint8_t m_bEffectOnce = 0;
    float m_fResetTime = 0.0f;
};

CNpcComponent_AlienTransform::CNpcComponent_AlienTransform() : CGameComponent(e_ComponentKind_HitReaction, nullptr, nullptr)
{
    // The gameplay half gets a reference to its owner, since immunity, the last blast and the
    // borrowed kind live there. The accessors below cast to these two concrete classes, so both
    // must stay the ones created here.
    m_pGameplay = new CGameplay(*this);
    m_pDraw = new CDraw;
}

const CNpcComponent_AlienTransform::SBlock& CNpcComponent_AlienTransform::GetBlock() const
{
    return static_cast<const CGameplay*>(m_pGameplay)->m_Block;
}

float CNpcComponent_AlienTransform::GetShownScale() const
{
    return static_cast<const CDraw*>(m_pDraw)->m_fScale;
}
