#pragma once
// Sound environments of the world description: per environment a day and a night setting, each with a
// looped sound, random sounds and a music number. Levels choose one by name (the camp, town and swamp
// environments) and zones of a level switch between them.
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

struct SRandomSound
{
    int32_t nSound = -1; // text id
    float fVolume = 1.0f;
    float fVolumeMin = -1.0f;
    float fVolumeMax = -1.0f;
    float fTimeMin = 15.0f;
    float fTimeMax = 30.0f;
};

struct SSoundSetting
{
    int32_t nLoopSound = -1; // text id
    float fLoopVolume = 1.0f;
    std::vector<SRandomSound> randomSounds;
    int32_t nMusic = -1;
};

struct SSoundEnvironmentRecord
{
    SSoundSetting day;
    SSoundSetting night;
    std::string sName;
    uint32_t nId = 0; // HashStringId of the name
};

// Reads a "sound_environment" element: the name, then the "day" and "night" settings; false when either
// setting is missing.
bool ReadSoundEnvironment(SSoundEnvironmentRecord& environment, const tinyxml2::XMLElement* pElement);
