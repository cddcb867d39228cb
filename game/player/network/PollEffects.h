#pragma once
// What an applied chat-poll choice does in the game: CSpawnEffect ("Spawn") brings NPCs near the first
// local player, optionally with a voter's name above each and set on the player; CPotionEffect ("Use")
// makes the first or every local player use potions.
#include <cstdint>

#include "online/chat/PollEffect.h"

class CSpawnEffect final : public IEffect
{
public:
    static constexpr int32_t kTypes = 10;
    static constexpr int32_t kRings = 5;
    static constexpr int32_t kNoDescriptionType = 999;
    static constexpr int32_t kPollTeam = -2;        // the team of NPCs the chat sends
    static constexpr int32_t kMessageAggro = 30;    // gameplay: target, amount, flag
    static constexpr int32_t kAggroTuning = 138;
    static constexpr float kGroundProbe = 150.0f;
    static constexpr int32_t kMaxCount = 50;        // NPCs one application may bring

    // Reads a "Spawn" element: "count", "distance", "aggro", children "Npc" with "type". Without a type
    // each NPC is of a kind the NPC descriptions mark "RandomSpawn".
    explicit CSpawnEffect(const tinyxml2::XMLElement& element);
    void Apply(const SPollVoterRecord* pRecords, int32_t nCount) override;
    int32_t GetCount() const { return m_nCount; }

private:
    int32_t PickEntityType() const;
    void SpawnOne(int32_t nEntityType, const char* pName) const;

    int32_t m_anTypes[kTypes] = {};
    int32_t m_nCount = 0;
    int32_t m_nDistance = 0;
    uint8_t m_bAggro = 0;
};

class CPotionEffect final : public IEffect
{
public:
    static constexpr int32_t kPotions = 10;

    // Reads a "Use" element: "affectAll", children "Potion" with "id".
    explicit CPotionEffect(const tinyxml2::XMLElement& element);
    void Apply(const SPollVoterRecord* pRecords, int32_t nCount) override;

private:
    int32_t m_anPotions[kPotions] = {};
    uint8_t m_bAffectAll = 0;
};

// Builds the effect of a "Spawn" or "Use" element; null for any other.
IEffect* ReadGamePollEffect(const tinyxml2::XMLElement& element);
// Installs ReadGamePollEffect as the chat polls' effect reader.
void InstallPollEffects();
