/*
 * Draws one attack by weight when a chooser becomes active and asks the brain to switch to it.
 * AddAttack first stores the attacks in two lists; at each Enter the gameplay half reads the typed
 * list through its owner, drops the attacks that may not be launched now and passes the remaining
 * weights to PickWeighted. Both choosers share that half, a flag selecting either the life band or
 * the water test. Where nothing can be drawn, no switch is sent.
 */
#include "game/npc/attacks/AttackChoice.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/world/SceneVector.h"
#include "game/data/database/DataMessage.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/fx/water/WaterLevels.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The band is in percent and includes both ends: with 25 to 50, a ratio of 0.5 gives p = 50 and
// the full weight, 0.6 gives 60 and 0. A band needs both ends, because a lifeMin alone leaves
// lifeMax at -1, below the percentage of any ratio from 0 up.
float GetAttackWeight(const SAttackChoiceEntry& entry, float fLifeRatio)
{
    if (entry.fLifeMin >= 0.0f)
    {
        const float p = fLifeRatio * 100.0f;
        if (p < entry.fLifeMin || p > entry.fLifeMax)
            return 0.0f;
    }
    return entry.fWeight;
}

// Takes each weight off r until one exceeds what is left. With weights 1, 2, 1 and r = 2.5, the
// first leaves 1.5 and the second, 2 > 1.5, gives index 1. The strict test keeps a weight of 0
// from being picked, and an r equal to the total runs off the end to -1.
int32_t PickWeighted(std::span<const float> weights, float r)
{
    for (size_t i = 0; i < weights.size(); ++i)
    {
        if (weights[i] > r)
            return int32_t(i);
        r -= weights[i];
    }
    return -1;
}

bool CNpcAttackChooser::AddAttack(CGameComponent* pAttack, const SNpcParams& entry)
{
    if (static_cast<int32_t>(m_Attacks.size()) >= m_nCapacity)
    {
        if (m_pFullMessage)
            DataMessage("%s", m_pFullMessage);
        return false;
    }
    CGameEntity* pEntity = GetEntity();
    // The index is looked up in the chooser's own entity, so the attack must already be a
    // component of it; otherwise it is refused without a message.
    const int32_t nIndex = pEntity && pAttack ? pEntity->FindComponent(pAttack) : -1;
    if (nIndex < 0)
        return false;
    // The raw and the typed entry are pushed together, so an index means the same attack in both
    // lists.
    m_Attacks.push_back(SChoice{nIndex, entry});
    SAttackChoiceEntry typed;
    typed.nComponent = nIndex;
    typed.fWeight = entry.Float("weight", 1.0f);
    typed.fLifeMin = entry.Float("lifeMin", -1.0f);
    typed.fLifeMax = entry.Float("lifeMax", -1.0f);
    typed.bGround = entry.Int("ground", 1) != 0;
    typed.bWater = entry.Int("water", 0) != 0;
    m_Entries.push_back(typed);
    return true;
}

namespace
{
// The chooser's gameplay half: a fresh draw at every Enter, nothing else.
class CChooseAttackGameplay : public CNpcBehaviourGameplay
{
public:
    CChooseAttackGameplay(const CNpcAttackChooser& owner, bool bWater) : m_Owner(owner), m_bWater(bWater) {}

    void Enter() override { ChooseAttack(); }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        OpenMessage(nId, pPayload, nLength, "CHOOSE ATTACK RANDOM"); // answers the debug name only
    }

private:
    // The life ratio from the life component's answers; 1 without one (or with an unusable maximum).
    float LifeRatio(CGameEntity& entity) const
    {
        // Each buffer holds a float in its first 4 bytes, preset to 1, so an entity that answers
        // neither message gets 1 / 1 = 1.
        uint8_t life[8] = {}, maximum[8] = {};
        const float fOne = 1.0f;
        std::memcpy(life, &fOne, 4);
        std::memcpy(maximum, &fOne, 4);
        entity.SendGameplayMessage(e_MsgLifeGet, life, 8);
        entity.SendGameplayMessage(e_MsgLifeGetMaximum, maximum, 8);
        float fLife, fMaximum;
        std::memcpy(&fLife, life, 4);
        std::memcpy(&fMaximum, maximum, 4);
        if (!std::isfinite(fLife) || !std::isfinite(fMaximum) || fMaximum <= 0.0f)
            return 1.0f;
        return fLife / fMaximum;
    }

    // Whether the attack component may attack now (message 41 to its gameplay half alone); a missing
    // component or half counts as yes.
    static bool CanAttack(CGameEntity& entity, int32_t nComponent)
    {
        CGameComponent* pAttack = entity.GetComponent(nComponent);
        if (!pAttack || !pAttack->GetGameplay())
            return true;
        uint8_t bCan = 1;
        bool bContinue = true;
        pAttack->GetGameplay()->HandleMessage(e_MsgCanAttack, &bCan, 1, &bContinue);
        return bCan != 0;
    }

    void ChooseAttack()
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        uint8_t bTaken = 0;
        pEntity->SendGameplayMessage(e_MsgTakeOver, &bTaken, 1);
        if (bTaken)
            return;
        const std::vector<SAttackChoiceEntry>& entries = m_Owner.GetEntries();
        if (entries.empty())
            return;
        bool bUnderWater = false;
        if (m_bWater)
        {
            float p[3] = {0, 0, 0};
            if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity))
                pCharacter->GetGameplayPosition(p);
            bUnderWater = IsUnderWaterAt(SVec3(p[0], p[1], p[2]));
        }
        const float fRatio = m_bWater ? 1.0f : LifeRatio(*pEntity);
        float aWeights[CGameComponent_ChooseAttack_Random::kMaxAttacks];
        int32_t aComponents[CGameComponent_ChooseAttack_Random::kMaxAttacks];
        int32_t nTaking = 0;
        float fTotal = 0.0f;
        for (const SAttackChoiceEntry& entry : entries)
        {
            if (nTaking >= CGameComponent_ChooseAttack_Random::kMaxAttacks || !CanAttack(*pEntity, entry.nComponent))
                continue;
            if (m_bWater && !(bUnderWater ? entry.bWater : entry.bGround))
                continue;
            // A weight of 0 outside the life band still takes a slot, but adds nothing to the
            // total and cannot be drawn.
            const float w = m_bWater ? entry.fWeight : GetAttackWeight(entry, fRatio);
            aWeights[nTaking] = w;
            aComponents[nTaking++] = entry.nComponent;
            fTotal += w;
        }
        const int32_t nPick = PickWeighted(std::span<const float>(aWeights, size_t(nTaking)), RandomFloat() * fTotal);
        if (nPick < 0)
            return;
        // nPick counts the kept attacks, not the entries, so the component index is read back from
        // the parallel array.
        int32_t nIndex = aComponents[nPick];
        pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
    }

    const CNpcAttackChooser& m_Owner;
    bool m_bWater;
};
} // namespace

CGameComponent_ChooseAttack_Random::CGameComponent_ChooseAttack_Random(SNpcParams params)
    : CNpcAttackChooser(e_ComponentKind_AttackChoice, "CGameComponent_ChooseAttack_Random", std::move(params), kMaxAttacks,
                        "Too many attacks declared for ChooseAttack_Random")
{
    m_pGameplay = new CChooseAttackGameplay(*this, false);
}

CGameComponent_ChooseAttack_WaterRandom::CGameComponent_ChooseAttack_WaterRandom(SNpcParams params)
    : CNpcAttackChooser(e_ComponentKind_AttackChoice, "CGameComponent_ChooseAttack_WaterRandom", std::move(params), kMaxAttacks,
                        nullptr)
{
    m_pGameplay = new CChooseAttackGameplay(*this, true);
}
