#pragma once
// The XML data sets made at start-up: weapon animation sets, melee combos, finishing moves, the game
// database, character appearances and achievements. Their contents come later; until then each records
// its construction.
#include <cstdint>
#include <vector>

class CWeaponAnimSetsXML
{
public:
    CWeaponAnimSetsXML();
};

class CMeleeCombosXML
{
public:
    CMeleeCombosXML();
};

class CFinishMovesXML
{
public:
    CFinishMovesXML();
};

// A quest of the game database: its hashed id, whether it can be played once only, and the id of the
// level it takes place in: the raid id (HashStringId of the raid's "RaidID", any 32-bit value), -1 for
// none.
struct SQuestRecord
{
    uint32_t nId = 0;
    bool bOneTime = false;
    int32_t nLevelId = -1;
};

class CGameDataXML
{
public:
    static constexpr int kMaxObjects = 8192;

    // The most recently constructed database is the process's one (its destructor clears that).
    CGameDataXML();
    ~CGameDataXML();
    CGameDataXML(const CGameDataXML&) = delete;
    CGameDataXML& operator=(const CGameDataXML&) = delete;
    // The process's database, null when none exists.
    static CGameDataXML* Get();

    // Index of the definition with that hashed id, -1 when absent.
    int32_t FindObjectIndexById(uint32_t nHashedId) const;
    // Index of the object whose hashed id matches the name, -1 when absent or for a null name.
    int32_t FindObjectIndexByName(const char* pName) const;
    // Loads the database when not yet loaded and resolves the NPC references of quest objectives.
    void ResetData();
    bool IsLoaded() const { return m_bLoaded; }

    // Adds a quest (the loader and tests); its index, or -1 with a log line when the id is taken or the
    // database is full.
    int32_t AddQuest(const SQuestRecord& quest);
    // The quest at that index; null when the index names no quest.
    const SQuestRecord* GetQuest(int32_t nIndex) const;

    int m_nResetDataCalls = 0;

private:
    std::vector<SQuestRecord> m_Quests;
    bool m_bLoaded = false;
};

class CPersoApparenceXML
{
public:
    CPersoApparenceXML();
};

class CAchievementsInfoXML
{
public:
    CAchievementsInfoXML();
};
