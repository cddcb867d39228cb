#pragma once
// The game database: the static content of the game, built once at start-up from the world description
// ("WDM2_Test.xml") and the quests list ("QuestsList.xml") of the documents folder, and read by every
// gameplay subsystem. Every table is addressed by index; one id map turns the 32-bit id of any named
// record (of any kind) into its index in its own table, so a caller must know which kind an id names.
// Built, reset and read on the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/data/items/Filters.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/world/CampRecords.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/items/LootLists.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/data/camp/SkillRecords.h"
#include "game/data/items/Modifiers.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/world/SoundEnvironment.h"

namespace tinyxml2
{
class XMLElement;
}

// A progression curve: AddValue + Factor x level^Power (the power in double precision, the product rounded
// to float, then the add value added in float).
struct GlobalCurve
{
    float fAddValue = 0.0f;
    float fPower = 0.0f;
    float fFactor = 0.0f;
    float Evaluate(int32_t nLevel) const;
};
// Reads "AddValue", "Power" and "Factor" in that order, stopping at the first that is missing or not a
// float (false; the values read before stay). False for a missing element.
bool ReadGlobalCurve(GlobalCurve& curve, const tinyxml2::XMLElement* pElement);

enum EGlobalCurve
{
    e_CurvePersoLevelXP,
    e_CurvePersoLevelLife,
    e_CurveCampLevelXP,
    e_CurveNpcLifeFactor,
    e_CurveNpcDamageFactor,
    e_CurveNpcXPFactor,
    e_CurveRaidRewardFactorXP,
    e_CurveBreakableObjectsLifeFactor,
    e_CurveCount
};
const char* GetGlobalCurveName(int nCurve); // the element name, null outside the eight

// The quests of one giver: first index and count; first 0xFFFF and count 0 for an NPC that gives none.
struct SQuestRange
{
    uint16_t nFirst = 0xFFFF;
    uint16_t nCount = 0;
};

class CGameDataXML
{
public:
    static constexpr const char* kWorldDescriptionFile = "WDM2_Test.xml";
    static constexpr const char* kQuestsFile = "QuestsList.xml";
    static constexpr size_t kIdMapReserve = 1024;
    static constexpr int kMaxQuests = 8192;

    // An empty database that is the process's one (its destructor clears that).
    CGameDataXML();
    // The same, then reads the world description and the quests list of the documents folder (which ends
    // with its separator) and adds both files to the game-data checksum.
    explicit CGameDataXML(const char* pDocumentsFolder);
    ~CGameDataXML();
    CGameDataXML(const CGameDataXML&) = delete;
    CGameDataXML& operator=(const CGameDataXML&) = delete;
    static CGameDataXML* Get();

    // The world description; false when the file is missing, has no root or a required part fails (the
    // records read before stay).
    bool LoadWorldDescription(const char* pPath);
    // The quests list: the quests of every "QuestNpcGivers" (a quest the reader rejects is dropped), the
    // giver map (a giver met again keeps its first range) and the intra-camp links. False, tables as they
    // were, when the file cannot be read.
    bool LoadQuests(const char* pPath);
    // Removes the items that place a building the id map does not hold, reporting each; the items after
    // a removed one move down, and their id map entries follow them. Every item kept gets the reference
    // pass.
    void CheckBuildingItems();
    // Per level load, once the level's entities exist.
    void ResetData();
    bool IsLoaded() const { return m_bLoaded; }
    // Start-up's one preparation of the item and building meshes (the mesh pass of each record, through
    // the installed mesh loader), with its loading-time steps and the asset counts logged.
    void LoadItemMeshes();
    // Every record forgets its engine instances (their loader is going).
    void ClearItemMeshes();

    int32_t FindObjectIndexById(uint32_t nId) const; // -1 when absent
    int32_t FindObjectIndexByName(const char* pName) const; // HashStringId of the name; -1 for null
    int32_t FindSoundEnvironmentIndex(const char* pName) const; // by name, -1 when absent
    int32_t FindSkillIndexByName(const char* pName) const;       // linear search by id, -1 when absent
    // Appends the index of every recipe naming that workshop id, in recipe order, then sorts the list.
    void GetWorkshopRecipes(uint32_t nWorkshopId, std::vector<int32_t>& out) const;

    const SObjectRecord* GetObjectRecord(int32_t nIndex) const;
    const SBuildingRecord* GetBuilding(int32_t nIndex) const;
    const SRecipeRecord* GetRecipe(int32_t nIndex) const;
    const SSkillRecord* GetSkill(int32_t nIndex) const;
    const SSearchObjectRecord* GetSearchObject(int32_t nIndex) const;
    const SMoveObjectRecord* GetMoveObject(int32_t nIndex) const;
    const CLootList* GetLootList(int32_t nIndex) const;
    const SDestructibleRecord* GetDestructible(int32_t nIndex) const;
    const SAttackWave* GetAttackWave(int32_t nIndex) const;
    const SSoundEnvironmentRecord* GetSoundEnvironment(int32_t nIndex) const;
    const SDifficultyModifiers* GetDifficulty(int32_t nIndex) const;
    const SQuestRecord* GetQuest(int32_t nIndex) const;
    const SQuestRecord* GetQuestRecord(int32_t nIndex) const { return GetQuest(nIndex); }
    int32_t GetObjectCount() const { return static_cast<int32_t>(m_Objects.size()); }
    int32_t GetBuildingCount() const { return static_cast<int32_t>(m_Buildings.size()); }
    int32_t GetRecipeCount() const { return static_cast<int32_t>(m_Recipes.size()); }
    int32_t GetSkillCount() const { return static_cast<int32_t>(m_Skills.size()); }
    int32_t GetSearchObjectCount() const { return static_cast<int32_t>(m_SearchObjects.size()); }
    int32_t GetMoveObjectCount() const { return static_cast<int32_t>(m_MoveObjects.size()); }
    int32_t GetDestructibleCount() const { return static_cast<int32_t>(m_Destructibles.size()); }
    int32_t GetAttackWaveCount() const { return static_cast<int32_t>(m_AttackWaves.size()); }
    int32_t GetQuestCount() const { return static_cast<int32_t>(m_Quests.size()); }
    int32_t GetLootListCount() const { return static_cast<int32_t>(m_LootLists.size()); }
    int32_t GetSoundEnvironmentCount() const { return static_cast<int32_t>(m_SoundEnvironments.size()); }
    int32_t GetDifficultyCount() const { return static_cast<int32_t>(m_Difficulties.size()); }
    const GlobalCurve& GetCurve(EGlobalCurve e) const { return m_aCurves[e]; }
    const CampGlobalDesc& GetCampDesc() const { return m_CampDesc; }
    const SFilterTable& GetFilters() const { return m_Filters; }

    // Adds a quest (the quests list and tests); its index, or -1 with a log line when the id is taken or
    // the table is full.
    int32_t AddQuest(const SQuestRecord& quest);
    void GetGiverQuests(SQuestRange& out, uint32_t nNpcId) const;
    int32_t GetIntraCampQuestCount() const { return static_cast<int32_t>(m_IntraCampQuests.size()); }
    const SIntraCampQuest* GetIntraCampQuest(int32_t nIndex) const; // null outside the table

    // Text names of text ids: the first name registered for an id stays.
    void RegisterTextName(int32_t nTextId, const char* pName);
    const char* GetTextName(int32_t nTextId) const; // null when none

    int m_nResetDataCalls = 0;

private:
    // Enters the id with the index when the id is not present yet; true when it was entered.
    bool EnterId(uint32_t nId, int32_t nIndex);
    bool ReadRecipes(const tinyxml2::XMLElement* pRoot);

    std::unordered_map<int32_t, std::string> m_TextNames;
    std::unordered_map<uint32_t, int32_t> m_IdMap;
    std::map<uint32_t, SQuestRange> m_QuestGivers;
    GlobalCurve m_aCurves[e_CurveCount];
    CampGlobalDesc m_CampDesc;
    std::vector<SAttackWave> m_AttackWaves;
    std::vector<SDifficultyModifiers> m_Difficulties;
    std::vector<SSkillRecord> m_Skills;
    std::vector<SRecipeRecord> m_Recipes;
    std::vector<SObjectRecord> m_Objects;
    std::vector<bool> m_ObjectOwnsId; // whether each item's id entry is its own
    std::vector<SBuildingRecord> m_Buildings;
    std::vector<SQuestRecord> m_Quests;
    std::vector<SIntraCampQuest> m_IntraCampQuests;
    std::vector<SSearchObjectRecord> m_SearchObjects;
    std::vector<SMoveObjectRecord> m_MoveObjects;
    std::vector<CLootList> m_LootLists;
    std::vector<SDestructibleRecord> m_Destructibles;
    std::vector<SSoundEnvironmentRecord> m_SoundEnvironments;
    SFilterTable m_Filters;
    bool m_bLoaded = false;
};
