#pragma once
// The achievements' game data for tests: every hook answered as a game without data would (nothing known,
// no quest, info, skill or level); a test overrides what its fixture holds.
#include "online/stats/AchievementProgress.h"

class CTestAchievementDataBase : public IAchievementGameData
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
