#pragma once
// The raid information of the game. A raid is a playable level (the camp, the menu level and every level
// quests send players to): the raid list ("Raids/RaidsList.xml" under the data folder) names each raid's
// level file, and the "raidinfos.xml" beside that file carries the raid's id text, title and level range.
// This keeps a record per raid by id (HashStringId of the id text), which raid is the camp ("base") and
// which the menu level, turns raid ids into level paths, keeps the raid state of the game: which raid is
// current (-1 none) and the quest ids of the sessions around it, and loads a level's raid content (the
// raid loader, game/levels/level/RaidLoader.h).
// Process-wide, main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class CHeatMaps;
class CGameLevel;

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// The raid state: the current raid id and three quest ids (the previous one, the one before it and the
// next one, which the session flow sets when it asks for a session). Leaving a level moves them up.
struct SQuestHistory
{
    int32_t nCurrent = -1; // the current raid id, -1 none
    int32_t nPrevious = 0;
    int32_t nBefore = 0;
    int32_t nNext = 0;
};

struct SRaidRecord
{
    std::string sRaidId;    // the "RaidID" text
    std::string sLevelPath; // the level file, relative to the data folder
    std::string sTitleName; // the "TitleID" text-id name
    int32_t nTitleId = -1;  // its text id (CTextTable::GetTextId), -1 for a name no header defines
    int16_t nLevelMin = 0;  // "LevelInfo" range
    int16_t nLevelMax = 0;
};

// The path of the raid file ("raidinfos.xml") beside a level file: the level path with everything after
// its last '/' (else its last '\') replaced by the file's name; false when the text does not fit.
bool MakeRaidFilePath(char* pDest, size_t nSize, const char* pLevelPath);

class CRaidInfo
{
public:
    static constexpr int32_t kNoRaid = -1;

    static CRaidInfo& Get();

    // Reads the raid list at that path (plain XML) and each listed raid's header; true also for a list
    // without raids. False (logged, with the message box a missing raid file shows) when the list cannot
    // be read: the records already known stay. A raid whose header cannot be read or has no id is dropped
    // with a message box.
    bool LoadRaidsList(const char* pPath);
    // Reads the raid header at that path (the root's "RaidID", "TitleID" and "LevelInfo") into the record;
    // false (logged) when the file cannot be read or parsed.
    bool ReadRaidHeader(const char* pPath, SRaidRecord& record);
    // Enters a record under HashStringId of its id text, with its flags (the list reader, tests). A raid
    // flagged base or menu becomes that raid even when its id is already known; the first record of an id
    // stays. False for an empty id text or an id already present.
    bool AddRaid(const SRaidRecord& record, bool bBase, bool bMenu);
    // The record of that raid id; null when none.
    const SRaidRecord* FindRaid(int32_t nRaidId) const;
    int32_t GetBaseRaidId() const { return m_nBaseRaid; }
    int32_t GetMenuRaidId() const { return m_nMenuRaid; }
    int32_t GetRaidCount() const { return static_cast<int32_t>(m_Raids.size()); }
    bool IsListLoaded() const { return m_bListLoaded; }
    // The data path of the raid's level file (MakeDataPath), bounded by size; false for -1, an unknown
    // raid or a path that does not fit.
    bool GetRaidLevelPath(char* pDest, size_t nSize, int32_t nRaidId) const;
    // The level path of a quest's raid: the base raid (the camp) for the camp quest id, else the raid of
    // the quest record the game database holds under that id; false (logged) for a quest the database
    // does not hold, a quest without a raid, and as GetRaidLevelPath.
    bool GetQuestLevelPath(char* pDest, size_t nSize, int32_t nQuestId) const;
    static int32_t GetCampQuestId();

    // Reads the raid description at that path and populates the level with its content: resource stacks,
    // NPCs, containers and destructibles over the spawn points of the level's block grid by the heat maps,
    // the doors, NPC groups, waves, time, weather, fog, water levels, sound environments and designer
    // buildings. False (with its message box) when the file cannot be read. The current raid stays.
    bool Load(const char* pRaidInfosPath, CHeatMaps* pHeatMaps, CGameLevel* pLevel);
    // Loads the description of the current raid (its "raidinfos.xml" beside its level file, under the data
    // folder); false without a current raid or when that file cannot be read. A raid id the list lacks
    // has no description: true, nothing read.
    bool LoadCurrentRaid(CHeatMaps* pHeatMaps, CGameLevel* pLevel);
    int32_t GetCurrentRaidId() const { return m_Quests.nCurrent; }
    void SetCurrentRaidId(int32_t nRaid) { m_Quests.nCurrent = nRaid; }
    const SQuestHistory& GetQuestHistory() const { return m_Quests; }
    void SetNextQuest(int32_t nQuestId) { m_Quests.nNext = nQuestId; }
    // A level change: the raid of the level to come becomes current, the previous quest takes the one
    // before's value, the one before takes the next's, and the next becomes the camp quest again.
    void MoveQuestHistory(int32_t nNextRaidId);
    // Back to no raid, no records and no loads, every quest the camp's (tests, a new game).
    void Reset();

    const std::string& GetLastPath() const { return m_sLastPath; }
    int32_t m_nLoads = 0;
    int32_t m_nCurrentLoads = 0;

private:
    std::unordered_map<uint32_t, SRaidRecord> m_Raids;
    bool m_bListLoaded = false;
    int32_t m_nBaseRaid = kNoRaid;
    int32_t m_nMenuRaid = kNoRaid;
    SQuestHistory m_Quests = InitialQuests();
    std::string m_sLastPath;

    static SQuestHistory InitialQuests();
};

// Writers of the files the raid information reads (tools and tests), as plain XML: the raid list, one
// child a raid with its level path as text and its flags, and a raid header. False when the file cannot
// be written.
struct SRaidListEntry
{
    const char* pLevelPath; // relative to the data folder
    bool bBase;
    bool bMenu;
};
bool WriteRaidsList(const char* pPath, const SRaidListEntry* pEntries, int32_t nCount);
bool WriteRaidHeader(const char* pPath, const SRaidRecord& record);
// The raid header as the root of the document (the content's writer adds the content below it).
tinyxml2::XMLElement* NewRaidHeader(tinyxml2::XMLDocument& doc, const SRaidRecord& record);
