#pragma once
// The attack choosers (kind 2): each time one becomes the active behaviour it draws one of the NPC's
// attack behaviours at random, by weight, among those that may attack now (message 41), and switches to
// it. CGameComponent_ChooseAttack_Random weighs each attack within an optional band of the NPC's life
// percentage; CGameComponent_ChooseAttack_WaterRandom says whether each may be chosen on the ground, under
// water or both. A component answering message 43 (the alert, the first time) takes over before any
// choice. The light chooser (kind 43) has its own file (AttackInLight.h). Choosers run where the NPC is simulated and
// replicate nothing. Main thread only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// Messages of the attack choice.
enum EAttackChoiceMessage : int32_t
{
    e_MsgDebugName = 15, // text buffer: the active behaviour's debug name
    e_MsgCanAttack = 41,     // uint8 preset 1 to one attack's gameplay half: cleared when it may not attack
    e_MsgTakeOver = 43,      // uint8 preset 0, broadcast: set by a component that takes over the choice
};

// The answer to e_MsgDebugName: the behaviour's name copied into the caller's buffer of nLength bytes (at
// least 1), cut to fit and always ended.
inline void WriteDebugName(void* pBuffer, int32_t nLength, const char* szName)
{
    const size_t n = std::min(std::strlen(szName) + 1, size_t(nLength));
    std::memcpy(pBuffer, szName, n);
    static_cast<char*>(pBuffer)[n - 1] = '\0';
}

// An attack a chooser may launch: its component index in the chooser's entity and the entry's values,
// read once from the description's child element.
struct SAttackChoiceEntry
{
    int32_t nComponent = 0;
    float fWeight = 1.0f;
    float fLifeMin = -1.0f; // percent, inclusive; negative: no life test
    float fLifeMax = -1.0f; // percent, inclusive
    bool bGround = true;    // water variant: may be chosen out of the water
    bool bWater = false;    // water variant: may be chosen under water
};

// The weight of the entry at that life ratio (0..1): 0 outside its life band when it has one.
float GetAttackWeight(const SAttackChoiceEntry& entry, float fLifeRatio);
// The entry a draw r in [0, total] picks among the weights (the first weight strictly above what is left
// of r); -1 when none does.
int32_t PickWeighted(std::span<const float> weights, float r);

// An attack chooser: the attacks it may launch, each the index of an attack component of its own entity
// with the entry the description gave it (weight and the chooser's own values), at most a fixed number.
class CNpcAttackChooser : public CGameComponent, public CNpcComponentRecord
{
public:
    struct SChoice
    {
        int32_t nComponent;
        SNpcParams entry;
    };
    // Keeps the attack when there is room and it is a component of the chooser's entity.
    bool AddAttack(CGameComponent* pAttack, const SNpcParams& entry);
    const std::vector<SChoice>& GetAttacks() const { return m_Attacks; }
    // The typed entries, in the order they were added.
    const std::vector<SAttackChoiceEntry>& GetEntries() const { return m_Entries; }

protected:
    CNpcAttackChooser(int32_t nKind, const char* pClassName, SNpcParams params, int32_t nCapacity,
                      const char* pFullMessage, CGC_GameplayInterface* pGameplay = nullptr)
        : CGameComponent(nKind, pGameplay, nullptr), CNpcComponentRecord(pClassName, std::move(params)),
          m_nCapacity(nCapacity), m_pFullMessage(pFullMessage)
    {
    }

private:
    int32_t m_nCapacity;
    const char* m_pFullMessage; // shown for a refused attack, null for none
    std::vector<SChoice> m_Attacks;
    std::vector<SAttackChoiceEntry> m_Entries;
};

class CGameComponent_ChooseAttack_Random : public CNpcAttackChooser
{
public:
    static constexpr int32_t kMaxAttacks = 16;
    explicit CGameComponent_ChooseAttack_Random(SNpcParams params);
};

class CGameComponent_ChooseAttack_WaterRandom : public CNpcAttackChooser
{
public:
    static constexpr int32_t kMaxAttacks = 16;
    explicit CGameComponent_ChooseAttack_WaterRandom(SNpcParams params);
};

