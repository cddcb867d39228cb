#pragma once
// The camp's attack: its definition in the game database, its quest ("WAVE_FIRST", the attack that unlocks the camp's
// level steps) and the NPC wave it sends at the camp's buildings, in the NPC descriptions.
#include "game/data/database/GameDataWriter.h"
#include "game/npc/description/NpcDescriptionWriter.h"

namespace SampleData
{
inline constexpr const char* kCampAttackId = "WAVE_FIRST";
inline constexpr const char* kCampAttackNpcWave = "WAVE_CAMP_ATTACK";
inline constexpr float kCampAttackDelay = 10.0f;    // seconds from its announcement to its launch
inline constexpr float kCampAttackDuration = 60.0f; // seconds the camp must hold
// The attack: after its delay, the walkers' wave at every standing building, the workshop named too.
SWaveData CampAttack();
// The wave of the attack: one group of walkers.
SNpcWaveData CampAttackNpcWave();
// The camp's attack quest, given in the camp by the first giver: one objective, the attack, whose defence
// pays its experience (times the curve "RaidRewardFactorXP") to the camp's players.
inline constexpr const char* kCampAttackQuestId = "QUEST_ID_CAMP_ATTACK";
inline constexpr int kCampAttackExperience = 150;
SQuestElementData CampAttackQuest();
// The camp's emitter, the building an attack is lost with: the workshop's levels and life under the emitter's
// id, without a broken mesh, shown as the workshop's crate with its keeper (the camp's talker) on its bone
// "NPC_Keeper" and its footprint as a navigation obstacle. No recipe makes it; a placement stands it.
inline constexpr const char* kCampEmitterId = "ID_BUILDING_EMITTER";
SBuildingData CampAttackEmitter(const SBuildingData& workshop);
} // namespace SampleData
