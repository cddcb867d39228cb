// The skill-category achievements: the first of infos 18-22 whose category holds the changed skill awards
// its achievement once every skill of that category (not excluded) is at its last level.
#include "online/stats/AchievementProgress.h"
#include "tests/online/stats/TestAchievementData.h"
#include "online/stats/Trophy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Skills 0-3: 0 and 1 in category 50, 2 in category 50 but excluded, 3 in category 60; three levels each.
class CSkillData final : public CTestAchievementDataBase
{
public:
    int32_t GetInfoEntryCount(int32_t nInfo) const override { return nInfo == 19 || nInfo == 21 ? 1 : 0; }
    uint32_t GetInfoEntryId(int32_t nInfo, int32_t) const override { return nInfo == 19 ? 50 : 60; }
    int32_t GetSkillCount() const override { return 4; }
    bool IsSkillInCategory(int32_t nSkill, uint32_t nCategory) const override
    {
        return nCategory == (nSkill == 3 ? 60u : 50u);
    }
    bool IsSkillExcluded(int32_t nSkill) const override { return nSkill == 2; }
    int32_t GetSkillLevelCount(int32_t) const override { return 3; }
    bool RequestSkillLevels(void* pOwner, uint8_t* pBuffer, int32_t nBytes) const override
    {
        if (!pOwner)
            return false;
        for (size_t i = 0; i < m_Levels.size() && int32_t(2 * i) < nBytes; ++i)
            pBuffer[2 * i] = uint8_t(m_Levels[i]);
        return true;
    }
    std::vector<int8_t> m_Levels = {3, 3, 0, 3};
};
} // namespace

TEST(AchievementSkills, ACategoryAtItsLastLevelsAwardsItsAchievementOnce)
{
    CSkillData data;
    IAchievementGameData* pPrevious = CAchievementProgress::SetGameData(&data);
    CTrophy::Clear();
    int nOwner = 0;
    CAchievementProgress& progress = CAchievementProgress::Get();

    const struct
    {
        std::vector<int8_t> levels;
        int32_t nSkill;
        bool bOwner;
        bool b19, b21;
    } cases[] = {
        {{3, 2, 0, 3}, 0, true, false, false},  // skill 1 below its last level
        {{3, 3, 0, 3}, 7, true, false, false},  // no such skill
        {{3, 3, 0, 3}, 0, false, false, false}, // no owner to ask
        {{3, 3, 0, 0}, 1, true, true, false},   // category 50 complete (the excluded skill does not count)
        {{3, 3, 0, 3}, 3, true, false, true},   // category 60 through info 21
    };
    for (const auto& c : cases)
    {
        CTrophy::Clear();
        data.m_Levels = c.levels;
        progress.CheckSkillCategories(c.nSkill, c.bOwner ? &nOwner : nullptr);
        EXPECT_EQ(CTrophy::IsUnlocked(19), c.b19) << "skill " << c.nSkill;
        EXPECT_EQ(CTrophy::IsUnlocked(21), c.b21) << "skill " << c.nSkill;
    }
    CAchievementProgress::SetGameData(pPrevious);
    CTrophy::Clear();
}
