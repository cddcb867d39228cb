#pragma once
// The records of the game database's tables as far as the database itself reads them: ids, names and
// running indices. The full readers of items, buildings, search and move objects, loot lists,
// destructibles, camp waves and the camp description grow these records in place.
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

// Item kinds the database tests.
constexpr int32_t kItemKindBuildingPiece = 13; // an item that places a building, defence or trap

// An item definition: "ID" (required) and its HashStringId; kind 13 with the building reference
// (HashStringId of "IdRef") for a "Building", "Defense" or "Trap" child; "NumberOfPhysicObjects".
struct SObjectRecord
{
    std::string sId;
    uint32_t nId = 0;
    int32_t nKind = 0;
    uint32_t nBuildingId = 0xFFFFFFFFu;
    int32_t nPhysicObjects = 0;
    bool bReferencesResolved = false; // set by the item reference pass
};
bool ReadObjectRecord(SObjectRecord& record, const tinyxml2::XMLElement* pElement);

// A workshop or defence: "ID" (required); running index and defence flag set by the database.
struct SBuildingRecord
{
    std::string sId;
    uint32_t nId = 0;
    int32_t nIndex = -1;
    bool bDefense = false;
    std::vector<int32_t> recipes; // recipe indices, sorted after the recipes are read
};
bool ReadBuildingRecord(SBuildingRecord& record, const tinyxml2::XMLElement* pElement);

// A search object or a movable object: "ID" (required); running index set by the database.
struct SNamedObjectRecord
{
    std::string sId;
    int32_t nIndex = -1;
};
bool ReadNamedObjectRecord(SNamedObjectRecord& record, const tinyxml2::XMLElement* pElement);

// A loot list: "name" (required) and its HashStringId, and its levels ("loot_level": "min" and "max",
// required, max not below min).
struct SLootLevel
{
    int32_t nMin = 0;
    int32_t nMax = 0;
};
struct SLootList
{
    std::string sName;
    uint32_t nId = 0;
    std::vector<SLootLevel> levels;
};
bool ReadLootList(SLootList& list, const tinyxml2::XMLElement* pElement);

// A destructible object: "ID" (required) and its HashStringId; running index set by the database.
struct SDestructibleRecord
{
    std::string sId;
    uint32_t nId = 0;
    int32_t nIndex = -1;
};
bool ReadDestructibleRecord(SDestructibleRecord& record, const tinyxml2::XMLElement* pElement);

// A camp attack wave: HashStringId of "ID" (0 without it, and then nothing else is read), "startDuration"
// and "duration".
struct SAttackWave
{
    uint32_t nId = 0;
    float fStartDuration = 0.0f;
    float fDuration = 0.0f;
};
bool ReadAttackWave(SAttackWave& wave, const tinyxml2::XMLElement* pElement);

// The camp description: the NPC respawn time ("NpcRespawnTime", seconds).
struct SCampGlobalDesc
{
    float fNpcRespawnTime = 300.0f;
};
bool ReadCampGlobalDesc(SCampGlobalDesc& desc, const tinyxml2::XMLElement* pElement);
