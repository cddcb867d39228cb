#pragma once
// The sample data of the camp's storage chest: its building (one of the camp's chests, "ID_BUILDING_CHEST"),
// the kit that places it and the workshop's recipe that makes the kit. A placed chest is a camp building
// whose stock stands beside the player's bag on its screens.
#include "game/data/database/GameDataWriter.h"

namespace SampleData
{
inline constexpr const char* kCampChestBuilding = "ID_BUILDING_CHEST";
inline constexpr const char* kCampChestKit = "ID_KIT_CHEST";

inline constexpr const char* kLockpickingSkill = "ID_SKILL_LOCKPICKING";
inline constexpr const char* kCampSearchChest = "SEARCH_CHEST";

// Adds the chest's building, kit and recipe to the world description (after the starting kit).
void AddCampStorageChest(SWorldDescriptionData& world);

// Adds the character's lockpicking skill (after the sample's other skills): its one step, as cheap as the
// rifle expert's first, gives the ability to pick locks ("PicklockPossibility").
void AddLockpickingSkill(SWorldDescriptionData& world);

// The camp quest's secondary objective: open the camp raid's locked chest (its search object).
SQuestElementData OpenCampChestObjective();
} // namespace SampleData
