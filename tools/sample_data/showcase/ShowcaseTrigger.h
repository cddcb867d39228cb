#pragma once
// The showcase's trigger: a level item of the flat block (its group file of type "trigger", named
// "TRIGGER_SHOWCASE_HERB") whose mesh holds one trigger node, a box 200 units wide about the spot where a
// player stands to pick the showcase's herb, and the quest whose one objective names it: a player standing in
// the trigger. The mesh draws nothing; only the trigger display shows its box. The flat block's LOD file
// places it, so each flat block holds the trigger, but only a level whose block definition has an info for it and
// whose placement selects it activates it: the showcase's one cell does, the camp's level does not.
#include <filesystem>
#include <vector>

#include "game/data/database/GameDataWriter.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelContent.h"

namespace SampleData
{
inline constexpr const char* kShowcaseTriggerGroup = "ObjetCommun/Blocks/Ground/ShowcaseTrigger.xml";
inline constexpr const char* kShowcaseTriggerFolder = "ObjetCommun/Objects/Props/Trigger/";
inline constexpr const char* kShowcaseTriggerMesh = "/ObjetCommun/Objects/Props/Trigger/HerbTrigger.cmh";
inline constexpr const char* kShowcaseTriggerId = "TRIGGER_SHOWCASE_HERB";
// The box, in the flat block's coordinates: centred 50 units short of the herb (where the player who picks it
// stands), reaching 100 units each way and 200 up from the ground.
inline constexpr float kShowcaseTriggerCentre[3] = {800.0f, 100.0f, -750.0f};
inline constexpr float kShowcaseTriggerHalf = 100.0f;
inline constexpr const char* kShowcaseTriggerQuest = "QUEST_ID_SHOWCASE_HERB";
inline constexpr const char* kShowcaseQuestGiver = "NPC_SHOWCASE_GUIDE";
inline constexpr const char* kShowcaseTriggerQuestTitle = "TXT_QUEST_SHOWCASE_HERB_TITLE";

// Writes the trigger's mesh (both forms) and its group file under root; false (with a line on the standard
// error stream) when one cannot be written.
bool WriteShowcaseTrigger(const std::filesystem::path& root);
// Its placement on the flat block, at the block's origin (the node holds the box's place).
void AddShowcaseTriggerPlacement(std::vector<SLodGroupPlacement>* pPlacements);
// The block definition's info that stands for it (a placement's selection activates it: 0 its one variant).
SLevelInfo ShowcaseTriggerInfo();
// The showcase's quest and its giver (no NPC of that kind is placed yet): one objective, the player in the
// trigger. Its raid is the camp's: the raid list names no showcase raid (a raid only the direct start plays).
SQuestGiverData ShowcaseTriggerQuest();

// The bunker: the showcase's ground block as a level of its own under the earth (its one cell marked on the
// underground map, value 7), with no objects. Its quest's one objective, the player standing in the showcase's
// trigger, asks for the bunker dust every frame it holds (its "FX" element, "All" = "bunker_dust"): while the
// player has not reached the trigger, dust trickles from the ceiling, the camera shakes and the rumble plays.
// Started with "+direct_start +level Raids/Showcase/Bunker/save.xml"; the quest is then chosen from the
// quest tracker.
inline constexpr const char* kBunkerLevel = "Raids/Showcase/Bunker/save.xml";
inline constexpr const char* kBunkerRaidFolder = "Raids/Showcase/Bunker/";
inline constexpr const char* kBunkerRaidId = "RAID_BUNKER";
inline constexpr const char* kBunkerWorld = "Raids/Showcase/Bunker/save"; // + ".gel"
inline constexpr const char* kBunkerNavigation = "Raids/Showcase/Bunker/save.nvm";
inline constexpr const char* kBunkerMap = "Raids/Showcase/Bunker/gamemap.bmp";
inline constexpr const char* kBunkerQuest = "QUEST_ID_BUNKER_DUST";
inline constexpr const char* kBunkerQuestTitle = "TXT_QUEST_BUNKER_DUST_TITLE";
inline constexpr int32_t kBunkerUndergroundValue = 7; // above 6: underground
// The bunker's quest, given by the showcase's guide (added to the showcase giver's quests).
SQuestElementData BunkerDustQuest();
} // namespace SampleData
