#pragma once
// CAchievementProgress: the local player's progress towards the achievements that no platform statistic
// expresses — crafted recipes, best camp-attack results, NPCs met, plants obtained and the quests still to
// complete — kept in the character save under "achievementStats" and rebuilt from it on load. The
// achievements decided here are awarded through CTrophy. What the record needs of the game database
// (achievement infos, recipes, quests, NPCs, items, the level table) and the current level kind comes
// through IAchievementGameData, installed by the application (without one nothing is known: every id is
// skipped when saving and no achievement can pass). Process-wide; main thread only.
#include <cstdint>
#include <utility>
#include <vector>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// What the achievements read of the game's data and session; the game installs its answers.
class IAchievementGameData
{
public:
    virtual ~IAchievementGameData() = default;
    // The string id of a name, as the game database makes it.
    virtual uint32_t HashId(const char* pText) const = 0;
    // The level kind of the running level: 0 menu, 1 camp, 2 raid, 3 editor.
    virtual int32_t GetLevelKind() const = 0;
    // Achievement info n: its entry count, and each entry's id and name (null outside).
    virtual int32_t GetInfoEntryCount(int32_t nInfo) const = 0;
    virtual uint32_t GetInfoEntryId(int32_t nInfo, int32_t nEntry) const = 0;
    virtual const char* GetInfoEntryName(int32_t nInfo, int32_t nEntry) const = 0;
    // The identifier text of the recipe or item of that id; null when the game data does not know it.
    virtual const char* GetRecipeName(uint32_t nId) const = 0;
    virtual const char* GetItemName(uint32_t nId) const = 0;
    // The quest list: its length, and the id, name and raid flag of the quest at an index.
    virtual int32_t GetQuestCount() const = 0;
    virtual uint32_t GetQuestId(int32_t nIndex) const = 0;
    virtual const char* GetQuestName(int32_t nIndex) const = 0;
    virtual bool IsRaidQuest(int32_t nIndex) const = 0;
    // The index of the quest of that id, -1 when none (searched through the two hooks above).
    int32_t FindQuestIndex(uint32_t nId) const;
    // True when an NPC description has that name.
    virtual bool IsKnownNpc(const char* pName) const = 0;
    // The maximum level of the level table (the unmasked level of its last entry); 0 for an empty table.
    virtual int32_t GetMaxLevel() const = 0;
    // Achievement info n's target count (-1 when its data gives none) and the achievement it stands for.
    virtual int32_t GetInfoTarget(int32_t nInfo) const = 0;
    virtual int32_t GetInfoAchievement(int32_t nInfo) const = 0;
    // The NPC category (0-26) of an entry name beginning "NPC_CATEGORY_"; 27 (none) for another name.
    virtual int32_t GetNpcCategory(const char* pName) const = 0;
    // The kill statistic of an NPC category; -1 for none.
    virtual int32_t GetCategoryKillStatistic(int32_t nCategory) const = 0;
    // The skill list: its length, whether a skill belongs to a category (the category filter), whether one
    // of its two exclusion flags is set, and its number of levels.
    virtual int32_t GetSkillCount() const = 0;
    virtual bool IsSkillInCategory(int32_t nSkill, uint32_t nCategory) const = 0;
    virtual bool IsSkillExcluded(int32_t nSkill) const = 0;
    virtual int32_t GetSkillLevelCount(int32_t nSkill) const = 0;
    // Asks the owner entity for its skill levels (gameplay message 123): the answering component writes two
    // bytes per skill into the buffer, the first (a signed byte) the level. False when the owner is null.
    virtual bool RequestSkillLevels(void* pOwner, uint8_t* pBuffer, int32_t nBytes) const = 0;
};

// The answers of a game without data, the achievements' own until one is installed (and the tests' base):
// nothing is known, no quest, info, skill or level, and nothing is ever awarded.
class CNoAchievementData : public IAchievementGameData
{
public:
    uint32_t HashId(const char*) const override { return 0; }
    int32_t GetLevelKind() const override { return 0; }
    int32_t GetInfoEntryCount(int32_t) const override { return 0; }
    uint32_t GetInfoEntryId(int32_t, int32_t) const override { return 0; }
    const char* GetInfoEntryName(int32_t, int32_t) const override { return nullptr; }
    const char* GetRecipeName(uint32_t) const override { return nullptr; }
    const char* GetItemName(uint32_t) const override { return nullptr; }
    int32_t GetQuestCount() const override { return 0; }
    uint32_t GetQuestId(int32_t) const override { return 0; }
    const char* GetQuestName(int32_t) const override { return nullptr; }
    bool IsRaidQuest(int32_t) const override { return false; }
    bool IsKnownNpc(const char*) const override { return false; }
    int32_t GetMaxLevel() const override { return 0; }
    int32_t GetInfoTarget(int32_t) const override { return -1; }
    int32_t GetInfoAchievement(int32_t nInfo) const override { return nInfo; }
    int32_t GetNpcCategory(const char*) const override { return 27; }
    int32_t GetCategoryKillStatistic(int32_t) const override { return -1; }
    int32_t GetSkillCount() const override { return 0; }
    bool IsSkillInCategory(int32_t, uint32_t) const override { return false; }
    bool IsSkillExcluded(int32_t) const override { return false; }
    int32_t GetSkillLevelCount(int32_t) const override { return 0; }
    bool RequestSkillLevels(void*, uint8_t*, int32_t) const override { return false; }
};

class CAchievementProgress
{
public:
    static constexpr int32_t kCraftLists = 4;       // 0 weapons, 1 armours, 2 potions, 3 food
    static constexpr int32_t kCraftCapacity = 128;  // ids per craft list
    static constexpr int32_t kCampAttackPairs = 8;
    static constexpr int32_t kMetCapacity = 32;
    static constexpr int32_t kPlantCapacity = 32;
    static constexpr int32_t kCampQuests = 8;       // achievement 40
    static constexpr int32_t kRaidQuests = 32;      // achievement 7
    static constexpr int32_t kAllQuests = 256;      // achievement 42
    static constexpr int32_t kNoNpc = -1;           // an unused met-NPC slot
    static constexpr int32_t kCompleteValue = 100;  // a camp attack's best value that passes

    static constexpr const char* kElement = "achievementStats";
    static constexpr const char* kCraftElements[kCraftLists] = {"weaponCraft", "armorCraft", "potionCraft",
                                                                "foodCraft"};

    // The achievements decided here and the infos they read.
    enum EAchievement : int32_t
    {
        e_Achievement_CampAttack0 = 0,
        e_Achievement_CampAttack1 = 1,
        e_Achievement_CampAttack2 = 2,
        e_Achievement_PlayerLevel = 3,
        e_Achievement_RaidQuests = 7,
        e_Achievement_CampLevel = 23,
        e_Achievement_FoodCraft = 24,
        e_Achievement_PotionCraft = 25,
        e_Achievement_ArmorCraft = 26,
        e_Achievement_WeaponCraft = 27,
        e_Achievement_Plants = 36,
        e_Achievement_NpcsMet = 37,
        e_Achievement_CampQuests = 40,
        e_Achievement_AllQuests = 42,
    };

    CAchievementProgress() { Reset(); }
    // The process's record.
    static CAchievementProgress& Get();
    // Installs the game data's answers (null: none); returns the previous one.
    static IAchievementGameData* SetGameData(IAchievementGameData* pData);
    // The installed game data; null when none.
    static const IAchievementGameData* GetGameData();

    // The "check" flag of each operation tests the achievements of the list changed, in a camp or raid
    // level only.
    void SetBestValue(uint32_t nQuestId, int32_t nValue, bool bCheck);
    void AddListEntry(uint32_t nId, int32_t nList, bool bCheck);
    void AddNpcMet(uint32_t nId, bool bCheck);
    // Only the plants of info 36 are kept.
    void AddObtainedItem(uint32_t nId, bool bCheck);
    // The quest at that index of the quest list is completed (tests whatever the level kind).
    void AddCompletedQuest(int32_t nQuestIndex, bool bCheck);
    void CheckCampAttacks();
    void CheckCraftLists();
    void CheckCampLevel(int32_t nCampLevel);
    void CheckPlayerLevel(int32_t nPlayerLevel);
    // A skill of the owner entity changed: the first of infos 18-22 whose category holds the skill awards its
    // achievement when every skill of that category (not excluded) is at its last level.
    void CheckSkillCategories(int32_t nSkill, void* pOwner);
    static constexpr int32_t kSkillLevelBytes = 2048; // the skill-levels answer's buffer
    static constexpr int32_t kFirstSkillInfo = 18;
    static constexpr int32_t kLastSkillInfo = 22;

    void Reset();
    // Reset, then the lists of "achievementStats" (null: none saved), then the remaining-quest lists rebuilt
    // from the game data and the completed quests of the player's quest states ({quest id, state}) taken off.
    void Load(const tinyxml2::XMLElement* pStats, const std::vector<std::pair<uint32_t, int32_t>>& questStates);
    // Fills "achievementStats" with the lists.
    void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& stats) const;

    // Read back (tests, screens).
    int32_t GetCraftCount(int32_t nList) const;
    bool HasCraftEntry(int32_t nList, uint32_t nId) const;
    int32_t GetCampAttackCount() const { return m_nCampAttackCount; }
    int32_t GetBestValue(uint32_t nQuestId) const; // -1 without a pair
    int32_t GetMetCount() const { return m_nMetCount; }
    bool HasMetNpc(uint32_t nId) const;
    int32_t GetPlantCount() const { return m_nPlantCount; }
    bool HasPlant(uint32_t nId) const;
    int32_t GetRemainingCampQuests() const { return m_CampQuests.nCount; }
    int32_t GetRemainingRaidQuests() const { return m_RaidQuests.nCount; }
    int32_t GetRemainingQuests() const { return m_AllQuests.nCount; }

private:
    template <int32_t N> struct SRemainingQuests
    {
        int32_t nCount = N;
        uint32_t aIds[N] = {};
    };
    struct SCampAttack
    {
        uint32_t nQuestId = 0;
        int32_t nBest = 0;
    };

    bool IsCheckingLevel() const;
    // Every entry id of the info is found by the test.
    template <typename F> bool InfoPasses(int32_t nInfo, F isHeld) const;
    template <int32_t N> void RebuildRemaining(SRemainingQuests<N>& list, int32_t nInfo);
    // Takes the id off the list; true when it was there.
    template <int32_t N> static bool TakeOff(SRemainingQuests<N>& list, uint32_t nId);
    bool IsInfoQuest(int32_t nInfo, uint32_t nId) const;

    int32_t m_aCraftCounts[kCraftLists] = {};
    uint32_t m_aCraftIds[kCraftLists][kCraftCapacity] = {};
    SCampAttack m_aCampAttacks[kCampAttackPairs];
    int32_t m_nCampAttackCount = 0;
    int32_t m_nMetCount = 0;
    int32_t m_aMetIds[kMetCapacity] = {};
    int32_t m_nPlantCount = 0;
    uint32_t m_aPlantIds[kPlantCapacity] = {};
    SRemainingQuests<kCampQuests> m_CampQuests;
    SRemainingQuests<kRaidQuests> m_RaidQuests;
    SRemainingQuests<kAllQuests> m_AllQuests;
};
