#include "tools/sample_data/CampAttackSamples.h"

#include <string>

#include "tools/sample_data/SampleData.h"
#include "tools/sample_data/WorkshopSamples.h"

namespace SampleData
{
SWaveData CampAttack()
{
    return SWaveData{kCampAttackId, kCampAttackDelay, kCampAttackDuration,
                     {{kCampAttackNpcWave, ""}, {kCampAttackNpcWave, "ID_WORKSHOP"}}};
}

SNpcWaveData CampAttackNpcWave()
{
    return SNpcWaveData{kCampAttackNpcWave, {{0.0f, "GROUP_WALKERS"}}};
}

SQuestElementData CampAttackQuest()
{
    return SQuestElementData{"Quests",
                             {{"QuestID", kCampAttackQuestId},
                              {"RaidID", kCampRaidId},
                              {"QuestTextTitleID", "TXT_QUEST_CAMP_ATTACK_TITLE"}},
                             "",
                             {{"AttackCamp",
                               {{"ID", "1"}, {"WaveID", kCampAttackId}},
                               "",
                               {{"Exp", {}, std::to_string(kCampAttackExperience), {}}}}}};
}

SBuildingData CampAttackEmitter(const SBuildingData& workshop)
{
    SBuildingData emitter = workshop;
    emitter.sId = kCampEmitterId;
    emitter.brokenMeshes.clear();
    // The emitter carries neither the workshop's fire nor its light.
    emitter.bones.clear();
    emitter.lights.clear();
    emitter.effects.clear();
    // Its keeper, the camp's talker, stands in front of it; its footprint closes the ground it stands on.
    AddEmitterKeeper(emitter);
    return emitter;
}
} // namespace SampleData
