#pragma once
// The achievements' information, read from "AchievementsInfo.xml": each of the 49 achievements' target
// value and its requirements (quests to finish, items to collect or use, recipes to cook or craft). After
// reading, the requirements of the quest, item and recipe achievements are checked against the game
// database. The start-up object is the process's one; read-only once loaded. Main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SAchievementRequirement
{
    static constexpr size_t kIdCapacity = 128; // 127 characters kept
    std::string sId;
    uint32_t nId = 0; // HashStringId of the whole text
};

struct SAchievementInfo
{
    uint32_t nId = 0;
    int32_t nValue = -1;
    int32_t nIndex = 0;
    std::vector<SAchievementRequirement> requirements;
};

class CAchievementsInfoXML
{
public:
    static constexpr const char* kFileName = "AchievementsInfo.xml";
    static constexpr int kCount = 49;

    // Becomes the process's one, reads the file at that path and checks the requirements (nothing for a
    // null path).
    explicit CAchievementsInfoXML(const char* pPath = nullptr);
    ~CAchievementsInfoXML();
    CAchievementsInfoXML(const CAchievementsInfoXML&) = delete;
    CAchievementsInfoXML& operator=(const CAchievementsInfoXML&) = delete;
    static CAchievementsInfoXML* Get();

    // Reads the "Achievement" elements, then checks the requirements; false without the file.
    bool Load(const char* pPath);
    // Reports each requirement of the quest, item and recipe achievements that names no record of its
    // kind in the game database; false when one was reported.
    bool CheckRequirements() const;
    // The record of that achievement number; null outside 0 to 48.
    const SAchievementInfo* GetAchievementInfo(int32_t nAchievement) const;

private:
    SAchievementInfo m_aRecords[kCount];
};
