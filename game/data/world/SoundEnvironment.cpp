/*
 * Fills a sound environment record from one XML element. ReadSoundEnvironment stores the name and
 * its hash, then hands the day and night children to ReadSetting, which fills one setting each. An
 * absent attribute leaves the field as it was, so a fresh record falls back on the header's
 * initial values.
 */
#include "game/data/world/SoundEnvironment.h"

#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

#include <algorithm>

namespace
{
void ReadSetting(SSoundSetting& s, const tinyxml2::XMLElement* p)
{
    if (const tinyxml2::XMLElement* pLoop = p->FirstChildElement("sound_loop"))
    {
        s.nLoopSound = CTextTable::GetTextId(pLoop->Attribute("res"));
        pLoop->QueryFloatAttribute("volume", &s.fLoopVolume);
        // A volume of 1.5 in the data becomes 1.0 and a negative one becomes 0.
        s.fLoopVolume = std::clamp(s.fLoopVolume, 0.0f, 1.0f);
    }
    if (const tinyxml2::XMLElement* pMusic = p->FirstChildElement("music"))
        pMusic->QueryIntAttribute("num", &s.nMusic);
    for (const tinyxml2::XMLElement* r = p->FirstChildElement("sound_random"); r; r = r->NextSiblingElement("sound_random"))
    {
        // Appends to whatever the setting holds, so reading into a used record adds to its earlier
        // random sounds.
        SRandomSound& sound = s.randomSounds.emplace_back();
        sound.nSound = CTextTable::GetTextId(r->Attribute("res"));
        r->QueryFloatAttribute("volume", &sound.fVolume);
        r->QueryFloatAttribute("volumeMin", &sound.fVolumeMin);
        r->QueryFloatAttribute("volumeMax", &sound.fVolumeMax);
        r->QueryFloatAttribute("timeMin", &sound.fTimeMin);
        r->QueryFloatAttribute("timeMax", &sound.fTimeMax);
    }
}
} // namespace

bool ReadSoundEnvironment(SSoundEnvironmentRecord& environment, const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    const char* pName = pElement->Attribute("name");
    environment.sName = pName ? pName : "";
    environment.nId = HashStringId(environment.sName.c_str());
    const tinyxml2::XMLElement* pDay = pElement->FirstChildElement("day");
    // By now the name and id are already written; after a false result the record is only partly
    // filled.
    if (!pDay)
        return false;
    ReadSetting(environment.day, pDay);
    const tinyxml2::XMLElement* pNight = pElement->FirstChildElement("night");
    if (!pNight)
        return false;
    ReadSetting(environment.night, pNight);
    return true;
}
