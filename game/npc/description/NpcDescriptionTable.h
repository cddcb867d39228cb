#pragma once
// CNpcDescriptionTable: every kind of NPC of the game, read from "NpcDescription.xml" (enciphered, in the
// documents folder of the data folder). One description per "Npc" element, each with a fixed set of
// ready-made NPC entities (entity type 1000 + the description's index) that go to the entity pool at once,
// so that spawning during play only takes ready entities. The same file defines the NPC groups (lists of
// descriptions with counts) and waves (timed lists of groups) that spawners and raids name.
//
// One current table, published by the constructor and withdrawn by the destructor. The game session builds
// it as the last step of its entity pools and destroys it with them. Main thread only.
//
// Sections: descriptions (NpcDescriptionTable.cpp), groups and waves (NpcGroups.cpp), component elements
// (NpcDescriptionComponents.cpp).
#include <cstdint>
#include <string>
#include <vector>
#include "game/entities/entity/EntityTypes.h"

namespace tinyxml2
{
class XMLElement;
}
class CGameEntity_Character;

// Category of a description without "Category" or with an unknown one ("NPC_CATEGORY_UNKNOWN").
constexpr int32_t kNpcCategoryUnknown = 27;

struct SNpcDescription
{
    std::string sName;            // "name"
    int32_t nId = -1;             // HashName of the name
    int32_t nNameTextId = -1;     // "TextName"
    int32_t nIconTextId = -1;     // "Icon2D"
    int32_t nPortraitTextId = -1; // "Portrait"
    int32_t nRequiredQuestId = -1; // HashStringId of "RequieredforQuest"
    int32_t nCategory = kNpcCategoryUnknown;
    uint8_t bTalk = 0;            // a "Talk" element was read (only with instances)
    uint8_t bDoNotDisappear = 0;  // a "DoNotDisappear" element was read (only with instances)
    uint8_t bPlayerName = 0;      // a "PlayerName" element was read (only with instances)
    uint8_t bRandomSpawn = 0;     // "RandomSpawn": chat polls that name no kind may spawn it
    int32_t nInstanceCount = 0;   // "dynamic_instances"
    // The ready entities, owned by the entity registry (the pool hands them out).
    std::vector<CGameEntity_Character*> instances;
};

// One "NpcTypeList" of a group.
struct SNpcGroupEntry
{
    int32_t nNpcId = -1;            // HashName of "NpcID"
    int32_t nDescriptionIndex = -1; // -1 when no description has that id
    int32_t nMin = 0;               // "NpcMin"
    int32_t nMax = 0;               // "NpcMax"
    int32_t nCampLevelAppear = 0;   // "CampLvlAppear": the camp level from which the entry appears
};

struct SNpcGroup
{
    std::string sName; // "GroupID"
    int32_t nId = -1;  // HashName of the name
    std::vector<SNpcGroupEntry> entries;
};

// One "WaveInfo" of a wave.
struct SNpcWaveInfo
{
    float fTime = 0.0f;       // seconds into the wave
    int32_t nGroupIndex = -1; // index into the table's groups, -1 for none or an unknown group
    uint8_t bScalePlayers = 0;
    uint8_t bSpawnDay = 1;
};

struct SNpcWave
{
    std::vector<SNpcWaveInfo> infos;
    std::string sName; // "WaveID"
    int32_t nId = -1;  // HashName of the name
};

class CNpcDescriptionTable
{
public:
    static constexpr int32_t kMaxDescriptions = 256;
    static constexpr int32_t kMaxAttackRegistry = 128; // attack elements of one description
    static constexpr const char* kFileName = "NpcDescription.xml";

    // Reads the file of the documents folder (the data folder, then the documents folder, then kFileName)
    // and adds its documents path to the game-data checksum.
    CNpcDescriptionTable();
    // Reads the file at that path (nothing for a null path); no checksum.
    explicit CNpcDescriptionTable(const char* pPath);
    ~CNpcDescriptionTable();
    CNpcDescriptionTable(const CNpcDescriptionTable&) = delete;
    CNpcDescriptionTable& operator=(const CNpcDescriptionTable&) = delete;
    static CNpcDescriptionTable* Get(); // the current table, null when none

    // Reads the descriptions, then the groups and waves, then places the instances. True also for a
    // missing file or one without the "NpcDescription" root (an empty table); false when an "Npc" lacks
    // a valid "dynamic_instances" (the descriptions before it stay; nothing after it is read).
    bool LoadFile(const char* pPath);
    // Fills the next description and builds its instances (type 1000 + index, handed to the entity pool
    // when one exists); its index, or -1 (reported) when the table holds kMaxDescriptions. The table's
    // descriptions build at most the pool's 7000 entities in all: a larger count is cut (reported).
    int32_t AddDescription(const char* pName, int32_t nNameTextId, int32_t nIconTextId, int32_t nPortraitTextId,
                           int32_t nRequiredQuestId, int32_t nInstanceCount, int32_t nCategory);

    int32_t GetDescriptionCount() const { return static_cast<int32_t>(m_Descriptions.size()); }
    // The description, null outside [0, count).
    const SNpcDescription* GetDescription(int32_t nIndex) const;
    // The first description with that id (HashName of its name), -1 when none.
    int32_t FindNpcDescriptionIndex(int32_t nId) const;
    // Copies the first min(capacity, instance count) instances into the array and that number into
    // *pCount; returns the description's full instance count (0 for an unknown index).
    int32_t GetInstances(int32_t nIndex, CGameEntity_Character** ppOut, int32_t nCapacity, int32_t* pCount) const;

    // Groups and waves, in document order.
    void ReadGroups(const tinyxml2::XMLElement* pRoot);
    void ReadWaves(const tinyxml2::XMLElement* pRoot);
    int32_t GetGroupCount() const { return static_cast<int32_t>(m_Groups.size()); }
    const SNpcGroup* GetGroup(int32_t nIndex) const; // null outside [0, count)
    int32_t FindGroupIndex(int32_t nId) const;       // the first group with that id, -1 when none
    int32_t FindGroupIndexByName(const char* pName) const;
    int32_t GetWaveCount() const { return static_cast<int32_t>(m_Waves.size()); }
    const SNpcWave* GetWave(int32_t nIndex) const;   // null outside [0, count)
    int32_t FindWaveIndex(int32_t nId) const;        // the first wave with that id, -1 when none
    int32_t FindWaveIndexByName(const char* pName) const;
    // The largest "time" of the wave's infos, from 0 (0 for a null wave or one without infos).
    static float GetWaveDuration(const SNpcWave* pWave);

private:
    // The first record of the list with that id, -1 when none; the record at an index, null outside.
    template <typename T>
    static int32_t FindFirstId(const std::vector<T>& records, int32_t nId)
    {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].nId == nId)
                return static_cast<int32_t>(i);
        return -1;
    }
    template <typename T>
    static const T* At(const std::vector<T>& records, int32_t nIndex)
    {
        return nIndex >= 0 && static_cast<size_t>(nIndex) < records.size() ? &records[static_cast<size_t>(nIndex)]
                                                                           : nullptr;
    }
    void Clear();
    // The component elements of description nIndex, attached to each of its instances.
    void ReadComponents(int32_t nIndex, const tinyxml2::XMLElement* pNpc);
    // Every instance at (300 i, 0, 300 (j - n / 2)) with a random heading.
    void PlaceInstances();

    std::vector<SNpcDescription> m_Descriptions; // at most kMaxDescriptions
    std::vector<SNpcGroup> m_Groups;
    std::vector<SNpcWave> m_Waves;
};

// The game session's table: Create builds it from the documents folder's file (a previous one goes first),
// Destroy destroys it; Install hands the pair to the game session, which builds the table as the last step
// of its entity pools and destroys it with itself, and lets the quests find their NPCs in it. Main thread.
void CreateNpcDescriptionTable();
void DestroyNpcDescriptionTable();
void InstallNpcDescriptionTable();

// HashName of a name as the NPC data matches names (descriptions, groups, waves); -1 for null.
int32_t NpcNameId(const char* pName);
