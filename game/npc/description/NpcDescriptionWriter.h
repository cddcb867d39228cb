#pragma once
// Writer of "NpcDescription.xml" (enciphered), the counterpart of CNpcDescriptionTable's reader: the NPC
// descriptions with their component elements, then the groups and the waves. Tools and tests make their
// NPC data with it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One component element of a description ("Mesh_Simple", "Component_Life" ...) with its attributes in
// order, and its child elements (a chooser's attacks), each a name with attributes.
struct SNpcComponentData
{
    std::string sElement;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<SNpcComponentData> children;
};

struct SNpcDescriptionData
{
    SNpcDescriptionData(std::string name, int32_t nInstanceCount) : sName(std::move(name)), nInstances(nInstanceCount) {}
    std::string sName;
    int32_t nInstances = 0;
    std::string sTextName;  // text-id names, empty for none
    std::string sIcon;
    std::string sPortrait;
    std::string sRequiredQuest; // quest id text, empty for none
    std::string sCategory;      // NPC category name, empty for none
    bool bRandomSpawn = false;  // "RandomSpawn", written only when set
    std::vector<SNpcComponentData> components;
};

struct SNpcGroupEntryData
{
    std::string sNpc;
    int32_t nMin = 1;
    int32_t nMax = 1;
    int32_t nCampLevelAppear = 0;
};

struct SNpcGroupData
{
    std::string sName;
    std::vector<SNpcGroupEntryData> entries;
};

struct SNpcWaveInfoData
{
    SNpcWaveInfoData(float fAt, std::string group = "", bool bScale = false, bool bDay = true)
        : fTime(fAt), sGroup(std::move(group)), bScalePlayers(bScale), bSpawnDay(bDay)
    {
    }
    float fTime = 0.0f;
    std::string sGroup; // empty: no "group"
    bool bScalePlayers = false;
    bool bSpawnDay = true;
};

struct SNpcWaveData
{
    std::string sName;
    std::vector<SNpcWaveInfoData> infos;
};

// Writes the file's enciphered form for that ".xml" path; false when it cannot be written.
bool WriteNpcDescriptions(const char* pPath, const std::vector<SNpcDescriptionData>& descriptions,
                          const std::vector<SNpcGroupData>& groups, const std::vector<SNpcWaveData>& waves);
