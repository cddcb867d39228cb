#include "tools/sample_data/CampAttackSamples.h"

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

SBuildingData CampAttackEmitter(const SBuildingData& workshop)
{
    SBuildingData emitter = workshop;
    emitter.sId = kCampEmitterId;
    emitter.brokenMeshes.clear();
    return emitter;
}
} // namespace SampleData
