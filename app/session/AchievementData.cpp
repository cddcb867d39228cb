// The game database as the achievement progress reads it: the achievement infos, recipes, items, quests
// and NPC descriptions, with the running level's kind. There is no level table yet, so no maximum level.
#include "app/session/AchievementData.h"

#include "game/data/quests/AchievementsInfo.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "online/stats/AchievementProgress.h"
#include "online/stats/StatsSteam.h"
#include "game/data/database/NameTables.h"
#include "game/entities/session/GameSession.h"
#include "game/camp/services/Skills.h"
#include "game/entities/entity/GameEntity.h"

#include <cstring>

namespace
{
// Holds no state: each call looks its table up again, so the object can exist before the database
// is loaded. Until then the database lookups answer with an empty value: 0, null, false, or -1 for
// a target.
class CAchievementGameData final : public IAchievementGameData
{
public:
    // A null text gives 0, the same value the id getters return for a missing entry.
    uint32_t HashId(const char* pText) const override { return pText ? HashStringId(pText) : 0; }
    int32_t GetLevelKind() const override { return MainGameGetLevelKind(); }
    int32_t GetInfoEntryCount(int32_t nInfo) const override
    {
        const SAchievementInfo* pInfo = Info(nInfo);
        return pInfo ? static_cast<int32_t>(pInfo->requirements.size()) : 0;
    }
    uint32_t GetInfoEntryId(int32_t nInfo, int32_t nEntry) const override
    {
        const SAchievementRequirement* pEntry = Entry(nInfo, nEntry);
        return pEntry ? pEntry->nId : 0;
    }
    // The returned text belongs to the info table's own string, so it is valid only while that
    // entry stays unchanged.
    const char* GetInfoEntryName(int32_t nInfo, int32_t nEntry) const override
    {
        const SAchievementRequirement* pEntry = Entry(nInfo, nEntry);
        return pEntry ? pEntry->sId.c_str() : nullptr;
    }
    const char* GetRecipeName(uint32_t nId) const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SRecipeRecord* pRecipe = pData ? pData->GetRecipe(pData->FindObjectIndexById(nId)) : nullptr;
        // The found record's id is compared with the requested one, so an index that leads to
        // another record gives null instead of a wrong name.
        return pRecipe && pRecipe->nId == nId ? pRecipe->sId.c_str() : nullptr;
    }
    const char* GetItemName(uint32_t nId) const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* pItem = pData ? pData->GetObjectRecord(pData->FindObjectIndexById(nId)) : nullptr;
        // Same id check as for recipes: an unknown id must not return another item's name.
        return pItem && pItem->nId == nId ? pItem->sId.c_str() : nullptr;
    }
    int32_t GetQuestCount() const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData ? pData->GetQuestCount() : 0;
    }
    uint32_t GetQuestId(int32_t nIndex) const override
    {
        const SQuestRecord* pQuest = Quest(nIndex);
        return pQuest ? pQuest->nId : 0;
    }
    const char* GetQuestName(int32_t nIndex) const override
    {
        const SQuestRecord* pQuest = Quest(nIndex);
        return pQuest ? pQuest->szQuestId : nullptr;
    }
    bool IsRaidQuest(int32_t nIndex) const override
    {
        const SQuestRecord* pQuest = Quest(nIndex);
        // A quest counts as a raid when it names a level; -1 means it has none. A missing quest is
        // not a raid.
        return pQuest && pQuest->nLevelId != -1;
    }
    bool IsKnownNpc(const char* pName) const override
    {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        // A linear scan with an exact, case-sensitive comparison. A missing table or a null name
        // fails the loop condition at once and ends in false.
        for (int32_t i = 0; pTable && pName && i < pTable->GetDescriptionCount(); ++i)
            if (const SNpcDescription* pDescription = pTable->GetDescription(i))
                if (pDescription->sName == pName)
                    return true;
        return false;
    }

    // The camp's level table: the maximum level of its last step; 0 (nothing awarded) without steps.
    int32_t GetMaxLevel() const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData && !pData->GetCampDesc().steps.empty() ? pData->GetCampDesc().GetMaxLevel() : 0;
    }
    // Achievement info n stands for achievement n (the info table is in the achievements' order).
    int32_t GetInfoAchievement(int32_t nInfo) const override { return nInfo; }
    int32_t GetInfoTarget(int32_t nInfo) const override
    {
        const SAchievementInfo* pInfo = Info(nInfo);
        // -1 marks a missing info, which keeps it distinct from a real target of 0.
        return pInfo ? pInfo->nValue : -1;
    }
    int32_t GetNpcCategory(const char* pName) const override
    {
        constexpr char kCategoryPrefix[] = "NPC_CATEGORY_";
        // The prefix's sizeof is 14 with its terminator, so 13 characters are compared; comparing
        // all 14 would match only the bare prefix. A null name, or one without the prefix, falls
        // into the last category and is never parsed.
        if (!pName || std::strncmp(pName, kCategoryPrefix, sizeof(kCategoryPrefix) - 1) != 0)
            return CGameSession::kNpcCategories - 1;
        return ParseNpcCategory(pName);
    }
    int32_t GetCategoryKillStatistic(int32_t nCategory) const override
    {
        // Two steps: the session maps the category to its kill statistic, then the statistics
        // table is searched for that one.
        return CStatsSteam::FindStatistic(CGameSession::GetKillStatisticOfCategory(nCategory));
    }

    int32_t GetSkillCount() const override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData ? pData->GetSkillCount() : 0;
    }
    bool IsSkillInCategory(int32_t nSkill, uint32_t nCategory) const override
    {
        const SSkillRecord* pSkill = Skill(nSkill);
        return pSkill && pSkill->filters.Contains(nCategory);
    }
    // False also for an index without a skill, so callers need to stay below GetSkillCount() to
    // tell the two apart.
    bool IsSkillExcluded(int32_t nSkill) const override
    {
        const SSkillRecord* pSkill = Skill(nSkill);
        return pSkill && pSkill->IsExcluded();
    }
    int32_t GetSkillLevelCount(int32_t nSkill) const override
    {
        const SSkillRecord* pSkill = Skill(nSkill);
        return pSkill ? static_cast<int32_t>(pSkill->steps.size()) : 0;
    }
    // pOwner must have been a CGameEntity pointer when it became void, since the cast back adjusts
    // nothing. True means that the message was sent, not that a component filled the buffer.
    bool RequestSkillLevels(void* pOwner, uint8_t* pBuffer, int32_t nBytes) const override
    {
        if (!pOwner)
            return false;
        static_cast<CGameEntity*>(pOwner)->SendGameplayMessage(CGameComponent_Skills::kMessageEntries, pBuffer, nBytes);
        return true;
    }

private:
    static const SSkillRecord* Skill(int32_t nSkill)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        // The range is checked here, so the skill getters above can take any index.
        return pData && nSkill >= 0 && nSkill < pData->GetSkillCount() ? pData->GetSkill(nSkill) : nullptr;
    }
    static const SAchievementInfo* Info(int32_t nInfo)
    {
        const CAchievementsInfoXML* pInfos = CAchievementsInfoXML::Get();
        return pInfos ? pInfos->GetAchievementInfo(nInfo) : nullptr;
    }
    static const SAchievementRequirement* Entry(int32_t nInfo, int32_t nEntry)
    {
        const SAchievementInfo* pInfo = Info(nInfo);
        // The negative test has to come before the cast to size_t, which would turn -1 into a huge
        // index.
        if (!pInfo || nEntry < 0 || nEntry >= static_cast<int32_t>(pInfo->requirements.size()))
            return nullptr;
        return &pInfo->requirements[static_cast<size_t>(nEntry)];
    }
    static const SQuestRecord* Quest(int32_t nIndex)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData ? pData->GetQuest(nIndex) : nullptr;
    }
};
// Static because the achievement progress is given its address, not a copy.
CAchievementGameData s_AchievementData; // main thread
} // namespace

void InstallAchievementData()
{
    // Reads nothing from the database, so it does not depend on the database being loaded.
    CAchievementProgress::SetGameData(&s_AchievementData);
}
