#pragma once
// Writers of the game data files, each the counterpart of its reader: the world description, the quests
// list, the weapon animation sets, the melee combos (all enciphered), the tuning file and a text-id header.
// Tools and tests make their data with them. False when a file cannot be written.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/data/GameDataXML.h"
#include "game/data/MeleeCombos.h"
#include "game/data/WeaponAnimSets.h"

struct SSoundEnvironmentData
{
    std::string sName;
    std::string sDayLoop;   // sound names (text-id names), empty for none
    std::string sNightLoop;
    float fLoopVolume = 1.0f;
    int32_t nDayMusic = -1;
    int32_t nNightMusic = -1;
    std::vector<std::string> randomSounds; // played by day and by night
};

struct SFilterData
{
    std::string sName;
    std::string sTextId; // text-id name, empty for none
    bool bShared = false;
};

struct SItemData
{
    std::string sId;
    std::string sBuilding; // the building it places, empty for none
};

struct SWorldDescriptionData
{
    GlobalCurve aCurves[e_CurveCount];
    float fNpcRespawnTime = 300.0f;
    std::vector<SDifficultyModifiers> difficulties;
    std::vector<SFilterData> filters;
    std::vector<SItemData> items;
    std::vector<std::string> workshops;
    std::vector<std::string> defenses;
    std::vector<SLootList> lootLists;
    std::vector<SSoundEnvironmentData> soundEnvironments;
};

bool WriteWorldDescription(const char* pPath, const SWorldDescriptionData& data);
// A quests list without quests: its root only.
bool WriteQuestsList(const char* pPath);
bool WriteWeaponAnimSets(const char* pPath, const std::vector<SWeaponAnimSet>& sets);
bool WriteMeleeCombos(const char* pPath, const std::vector<SComboSet>& sets);
// "<name>:<value>" for each of the 157 tuning values, in the table's order and code page.
bool WriteTuningFile(const char* pPath, const float (&afValues)[157]);
// "#define <name> 0x<id>" lines.
bool WriteTextHeader(const char* pPath, const std::vector<std::pair<std::string, int32_t>>& names);
