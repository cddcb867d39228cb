// The achievement progress record: its lists, the tests of the achievements they decide, and their form
// in the character save.
#include "online/stats/AchievementProgress.h"

#include "engine/foundation/debug/Log.h"
#include "online/account/LevelKinds.h"
#include "online/stats/Trophy.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Keeps a character's achievement progress in fixed-size lists and triggers a trophy once an
// achievement's requirements are met. Game events enter through the Set and Add methods, which
// update a list and, when asked to check, test it against the required ids, called an info, from
// the installed game data. Lists of collected things grow towards their info, while the quest
// lists start full and shrink as quests are completed. Load resets the record, refills the lists
// without checking, rebuilds the remaining quests and then strikes off the completed ones. Save
// writes names rather than ids, which Load hashes back.
CNoAchievementData s_NoAchievementData;                       // main thread
IAchievementGameData* s_pAchievementData = &s_NoAchievementData; // main thread

constexpr size_t kAchievementEntryNameChars = 128; // an info entry's name as a report shows it

// Gives a usable object even when no game data is installed, because the pointer falls back to the
// placeholder. Callers therefore need no null test.
IAchievementGameData& AchievementData()
{
    return *s_pAchievementData;
}

// Nothing here remembers earlier awards, so a test that still passes on a later event triggers the
// same unlock again.
void AwardAchievement(int32_t nAchievement)
{
    CTrophy::Trigger(nAchievement, CTrophy::kUnlock);
}
} // namespace

// Linear search; the first quest with the id wins. The -1 for an unknown id is relied on by
// IsInfoQuest and RebuildRemaining, and AddCompletedQuest rejects it as out of range.
int32_t IAchievementGameData::FindQuestIndex(uint32_t nId) const
{
    for (int32_t i = 0; i < GetQuestCount(); ++i)
        if (GetQuestId(i) == nId)
            return i;
    return -1;
}

CAchievementProgress& CAchievementProgress::Get()
{
    static CAchievementProgress s_Progress; // main thread
    return s_Progress;
}

// Returns the data installed before, or null if it was the placeholder, so a caller can pass the
// result back to restore the former state. Only the pointer is stored: the object must stay alive
// until it is replaced.
IAchievementGameData* CAchievementProgress::SetGameData(IAchievementGameData* pData)
{
    IAchievementGameData* pPrevious = s_pAchievementData == &s_NoAchievementData ? nullptr : s_pAchievementData;
    s_pAchievementData = pData ? pData : &s_NoAchievementData;
    return pPrevious;
}

const IAchievementGameData* CAchievementProgress::GetGameData()
{
    return s_pAchievementData == &s_NoAchievementData ? nullptr : s_pAchievementData;
}

// Gates the list tests to camp and raid levels. Elsewhere entries are still recorded, and they
// count at the next checked event on such a level.
bool CAchievementProgress::IsCheckingLevel() const
{
    const int32_t nKind = AchievementData().GetLevelKind();
    return nKind == e_LevelKind_Camp || nKind == e_LevelKind_Raid;
}

// An info without entries passes nothing: with no game data every info is empty, and no achievement may
// be awarded for requirements nobody gave.
template <typename F> bool CAchievementProgress::InfoPasses(int32_t nInfo, F isHeld) const
{
    const int32_t nEntries = AchievementData().GetInfoEntryCount(nInfo);
    if (nEntries <= 0)
        return false;
    for (int32_t i = 0; i < nEntries; ++i)
        if (!isHeld(AchievementData().GetInfoEntryId(nInfo, i)))
            return false;
    return true;
}

// True only if the id is both required by the info and present in the quest list. An entry naming
// a quest the game doesn't have gives false.
bool CAchievementProgress::IsInfoQuest(int32_t nInfo, uint32_t nId) const
{
    const IAchievementGameData& data = AchievementData();
    for (int32_t i = 0; i < data.GetInfoEntryCount(nInfo); ++i)
        if (data.GetInfoEntryId(nInfo, i) == nId)
            return data.FindQuestIndex(nId) >= 0;
    return false;
}

// ---- lists ----

void CAchievementProgress::SetBestValue(uint32_t nQuestId, int32_t nValue, bool bCheck)
{
    if (m_nCampAttackCount >= kCampAttackPairs)
        return;
    // The count is below the capacity here, so pEnd is a real free slot. When the search finds
    // nothing it returns pEnd, and the new pair can be written straight into it.
    SCampAttack* pEnd = m_aCampAttacks + m_nCampAttackCount;
    SCampAttack* pPair = std::find_if(m_aCampAttacks, pEnd, [&](const SCampAttack& p) { return p.nQuestId == nQuestId; });
    if (pPair == pEnd)
    {
        pPair->nQuestId = nQuestId;
        pPair->nBest = nValue;
        ++m_nCampAttackCount;
    }
    else if (nValue > pPair->nBest)
        pPair->nBest = nValue;
    // The best value only rises: after 40, a result of 70 is stored and a later 50 changes
    // nothing. The test runs even when the value didn't improve.
    if (bCheck && IsCheckingLevel())
        CheckCampAttacks();
}

void CAchievementProgress::AddListEntry(uint32_t nId, int32_t nList, bool bCheck)
{
    // A 0 id would end the list early, and only four lists exist.
    if (nList < 0 || nList >= kCraftLists || nId == 0)
        return;
    int32_t& nCount = m_aCraftCounts[nList];
    // Duplicates are dropped, so a recipe made twice takes one slot. The test below runs
    // regardless of whether anything was added.
    if (nCount < kCraftCapacity && !HasCraftEntry(nList, nId))
        m_aCraftIds[nList][nCount++] = nId;
    if (bCheck && IsCheckingLevel())
        CheckCraftLists();
}

void CAchievementProgress::AddNpcMet(uint32_t nId, bool bCheck)
{
    // kNoNpc marks an empty slot and ends the list in Save, so it must never be stored as an id.
    if (m_nMetCount < kMetCapacity && int32_t(nId) != kNoNpc && !HasMetNpc(nId))
        m_aMetIds[m_nMetCount++] = int32_t(nId);
    if (bCheck && IsCheckingLevel() && InfoPasses(e_Achievement_NpcsMet, [&](uint32_t n) { return HasMetNpc(n); }))
        AwardAchievement(e_Achievement_NpcsMet);
}

void CAchievementProgress::AddObtainedItem(uint32_t nId, bool bCheck)
{
    const IAchievementGameData& data = AchievementData();
    bool bPlant = false;
    // Only ids named by the plants info are recorded; other items would use up the limited slots
    // without helping the achievement. With no game data the info is empty and nothing is added.
    for (int32_t i = 0; i < data.GetInfoEntryCount(e_Achievement_Plants) && !bPlant; ++i)
        bPlant = data.GetInfoEntryId(e_Achievement_Plants, i) == nId;
    if (m_nPlantCount < kPlantCapacity && nId != 0 && bPlant && !HasPlant(nId))
        m_aPlantIds[m_nPlantCount++] = nId;
    if (bCheck && IsCheckingLevel() && InfoPasses(e_Achievement_Plants, [&](uint32_t n) { return HasPlant(n); }))
        AwardAchievement(e_Achievement_Plants);
}

// Clears the first slot holding the id and lowers the count. The id must not be 0, or an already
// cleared slot would match and the count would fall again. With ids 5, 7, 9, taking off 7 leaves
// 5, 0, 9 and a count of 2; taking off 7 again changes nothing.
template <int32_t N> bool CAchievementProgress::TakeOff(SRemainingQuests<N>& list, uint32_t nId)
{
    for (uint32_t& nSlot : list.aIds)
        if (nSlot == nId)
        {
            nSlot = 0; // the list is not compacted
            list.nCount = std::max(0, list.nCount - 1);
            return true;
        }
    return false;
}

// Strikes the quest from the overall list and from either the raid or the camp list. Unlike the
// other events, this one doesn't ask for a camp or raid level before awarding.
void CAchievementProgress::AddCompletedQuest(int32_t nQuestIndex, bool bCheck)
{
    const IAchievementGameData& data = AchievementData();
    if (nQuestIndex < 0 || nQuestIndex >= data.GetQuestCount())
        return;
    const uint32_t nId = data.GetQuestId(nQuestIndex);
    if (nId == 0)
        return; // 0 marks a completed slot
    TakeOff(m_AllQuests, nId);
    if (bCheck && m_AllQuests.nCount == 0)
        AwardAchievement(e_Achievement_AllQuests);
    if (data.IsRaidQuest(nQuestIndex))
    {
        TakeOff(m_RaidQuests, nId);
        // The count may already be 0 when a quest outside the info is completed, so the award also
        // needs this quest to be one the info lists.
        if (bCheck && m_RaidQuests.nCount == 0 && IsInfoQuest(e_Achievement_RaidQuests, nId))
            AwardAchievement(e_Achievement_RaidQuests);
    }
    else
    {
        TakeOff(m_CampQuests, nId);
        if (bCheck && m_CampQuests.nCount == 0 && IsInfoQuest(e_Achievement_CampQuests, nId))
            AwardAchievement(e_Achievement_CampQuests);
    }
}

// ---- tests ----

void CAchievementProgress::CheckCampAttacks()
{
    const int32_t aInfos[] = {e_Achievement_CampAttack0, e_Achievement_CampAttack1, e_Achievement_CampAttack2};
    for (int32_t nInfo : aInfos)
    {
        // The infos are tested in order and the first failure ends the run, so a later achievement
        // is awarded only after the earlier ones pass in the same call. A quest with no recorded
        // value gives -1.
        if (!InfoPasses(nInfo, [&](uint32_t nId) { return GetBestValue(nId) >= kCompleteValue; }))
            return;
        AwardAchievement(nInfo);
    }
}

void CAchievementProgress::CheckCraftLists()
{
    // Pairs a craft list index with its achievement. The indices are not in sequence: list 1 is
    // armor and list 0 is weapons, and they must agree with the order of kCraftElements, which
    // Load and Save use.
    const std::pair<int32_t, int32_t> aTests[] = {{1, e_Achievement_ArmorCraft},
                                                  {0, e_Achievement_WeaponCraft},
                                                  {2, e_Achievement_PotionCraft},
                                                  {3, e_Achievement_FoodCraft}};
    // The lambda copies nList through an init-capture because a structured binding can't be
    // captured directly before C++20.
    for (const auto& [nList, nAchievement] : aTests)
        if (InfoPasses(nAchievement, [&, nList = nList](uint32_t nId) { return HasCraftEntry(nList, nId); }))
            AwardAchievement(nAchievement);
}

void CAchievementProgress::CheckCampLevel(int32_t nCampLevel)
{
    const int32_t nMax = AchievementData().GetMaxLevel();
    // Without the test for a positive maximum, a maximum of 0 would let level 0 pass.
    if (nMax > 0 && nCampLevel >= nMax)
        AwardAchievement(e_Achievement_CampLevel);
}

void CAchievementProgress::CheckPlayerLevel(int32_t nPlayerLevel)
{
    const int32_t nMax = AchievementData().GetMaxLevel();
    if (nMax > 0 && nPlayerLevel >= nMax)
        AwardAchievement(e_Achievement_PlayerLevel);
}

// Finds the first skill info whose category contains the given skill, then awards its achievement
// if each skill of that category that isn't excluded has reached its full level count. Later infos
// are not looked at once one category matched.
void CAchievementProgress::CheckSkillCategories(int32_t nSkill, void* pOwner)
{
    const IAchievementGameData& data = AchievementData();
    if (nSkill < 0 || nSkill >= data.GetSkillCount())
        return;
    for (int32_t nInfo = kFirstSkillInfo; nInfo <= kLastSkillInfo; ++nInfo)
    {
        if (data.GetInfoEntryCount(nInfo) < 1)
            continue;
        // The first entry of a skill info is a category id, not a requirement to be held as in the
        // other infos.
        const uint32_t nCategory = data.GetInfoEntryId(nInfo, 0);
        if (!data.IsSkillInCategory(nSkill, nCategory))
            continue;
        // The process's answer buffer: two bytes per skill, the level first.
        static uint8_t s_aLevels[kSkillLevelBytes];
        // The buffer is static and keeps the last answer, so it is cleared to stop old levels from
        // counting for this owner.
        std::memset(s_aLevels, 0, sizeof(s_aLevels));
        if (!data.RequestSkillLevels(pOwner, s_aLevels, kSkillLevelBytes))
            return;
        // Limits the loop to the skills whose two bytes fit the buffer, whatever number the game
        // data reports.
        const int32_t nSkills = std::min(data.GetSkillCount(), kSkillLevelBytes / 2);
        for (int32_t j = 0; j < nSkills; ++j)
        {
            if (data.IsSkillExcluded(j) || !data.IsSkillInCategory(j, nCategory))
                continue;
            // Skill j has its level at byte 2 * j, so skill 3 is read from byte 6. The byte is
            // signed: 0xFF reads as -1, not 255. One skill below its level count ends the check
            // without an award.
            if (static_cast<int8_t>(s_aLevels[2 * j]) < data.GetSkillLevelCount(j))
                return;
        }
        AwardAchievement(data.GetInfoAchievement(nInfo));
        return;
    }
}

// ---- read back ----

int32_t CAchievementProgress::GetCraftCount(int32_t nList) const
{
    return nList >= 0 && nList < kCraftLists ? m_aCraftCounts[nList] : 0;
}

bool CAchievementProgress::HasCraftEntry(int32_t nList, uint32_t nId) const
{
    if (nList < 0 || nList >= kCraftLists || nId == 0)
        return false;
    // The list ends at its count or at the first 0 id, whichever comes first, and Save walks it
    // the same way.
    for (int32_t i = 0; i < m_aCraftCounts[nList] && m_aCraftIds[nList][i] != 0; ++i)
        if (m_aCraftIds[nList][i] == nId)
            return true;
    return false;
}

int32_t CAchievementProgress::GetBestValue(uint32_t nQuestId) const
{
    for (int32_t i = 0; i < m_nCampAttackCount; ++i)
        if (m_aCampAttacks[i].nQuestId == nQuestId)
            return m_aCampAttacks[i].nBest;
    // Tells a quest with no record from one recorded with a best value of 0.
    return -1;
}

bool CAchievementProgress::HasMetNpc(uint32_t nId) const
{
    return std::find(m_aMetIds, m_aMetIds + m_nMetCount, int32_t(nId)) != m_aMetIds + m_nMetCount;
}

bool CAchievementProgress::HasPlant(uint32_t nId) const
{
    return std::find(m_aPlantIds, m_aPlantIds + m_nPlantCount, nId) != m_aPlantIds + m_nPlantCount;
}

// ---- reset, load and save ----

void CAchievementProgress::Reset()
{
    std::fill(std::begin(m_aCraftCounts), std::end(m_aCraftCounts), 0);
    for (auto& list : m_aCraftIds)
        std::fill(std::begin(list), std::end(list), 0u);
    std::fill(std::begin(m_aCampAttacks), std::end(m_aCampAttacks), SCampAttack{});
    m_nCampAttackCount = 0;
    m_nMetCount = 0;
    std::fill(std::begin(m_aMetIds), std::end(m_aMetIds), kNoNpc);
    m_nPlantCount = 0;
    std::fill(std::begin(m_aPlantIds), std::end(m_aPlantIds), 0u);
    // Non-zero counts hold back the quest awards after a reset, since those need a count of 0.
    // Load replaces them with the real numbers through RebuildRemaining.
    m_CampQuests.nCount = kCampQuests;
    m_RaidQuests.nCount = kRaidQuests;
    m_AllQuests.nCount = kAllQuests;
}

// Refills a remaining list from an info, keeping only quests the game data knows. An unknown quest
// could never be completed, so counting it would keep the list from reaching 0. Entries beyond the
// N slots are left out.
template <int32_t N> void CAchievementProgress::RebuildRemaining(SRemainingQuests<N>& list, int32_t nInfo)
{
    const IAchievementGameData& data = AchievementData();
    list.nCount = 0;
    std::fill(std::begin(list.aIds), std::end(list.aIds), 0u);
    for (int32_t i = 0; i < data.GetInfoEntryCount(nInfo); ++i)
    {
        const uint32_t nId = data.GetInfoEntryId(nInfo, i);
        if (data.FindQuestIndex(nId) < 0)
        {
            const char* pName = data.GetInfoEntryName(nInfo, i);
            // Copies at most kAchievementEntryNameChars characters, so a name without a terminator
            // within that length can't make the report run on. A null name is reported as empty.
            const std::string sName(pName ? pName : "", pName ? strnlen(pName, kAchievementEntryNameChars) : 0);
            MessageBoxPrintf("[Achievement.xml] Quest doesn't exists: %s", sName.c_str());
            continue;
        }
        if (list.nCount < N)
            list.aIds[list.nCount++] = nId;
    }
}

// The game data must be installed before this call, since names are hashed, plants filtered and
// quests looked up through it. Every add passes false for bCheck, so loading a character awards
// nothing by itself.
void CAchievementProgress::Load(const tinyxml2::XMLElement* pStats,
                                const std::vector<std::pair<uint32_t, int32_t>>& questStates)
{
    const IAchievementGameData& data = AchievementData();
    Reset();
    if (pStats)
    {
        for (int32_t nList = 0; nList < kCraftLists; ++nList)
        {
            // A missing list element gives a null pointer and skips the loop, leaving that list
            // empty after the reset.
            const tinyxml2::XMLElement* pList = pStats->FirstChildElement(kCraftElements[nList]);
            for (const tinyxml2::XMLElement* p = pList ? pList->FirstChildElement("Recipe") : nullptr; p;
                 p = p->NextSiblingElement("Recipe"))
                if (const char* pId = p->Attribute("ID"))
                    AddListEntry(data.HashId(pId), nList, false);
        }
        const tinyxml2::XMLElement* pAttacks = pStats->FirstChildElement("campAttacks");
        for (const tinyxml2::XMLElement* p = pAttacks ? pAttacks->FirstChildElement("Quest") : nullptr; p;
             p = p->NextSiblingElement("Quest"))
        {
            const char* pId = p->Attribute("QuestID");
            const uint32_t nId = pId ? data.HashId(pId) : 0;
            // An entry without a QuestID, or one hashing to 0, is skipped because Save stops at
            // the first pair with quest id 0.
            if (nId != 0)
                SetBestValue(nId, p->IntAttribute("emitterHealth", 0), false);
        }
        const tinyxml2::XMLElement* pMet = pStats->FirstChildElement("NpcMet");
        for (const tinyxml2::XMLElement* p = pMet ? pMet->FirstChildElement("Npc") : nullptr; p;
             p = p->NextSiblingElement("Npc"))
        {
            const char* pId = p->Attribute("ID");
            // The name is checked before hashing, so an NPC the game data no longer knows doesn't
            // take a slot.
            if (pId && data.IsKnownNpc(pId))
                AddNpcMet(data.HashId(pId), false);
        }
        const tinyxml2::XMLElement* pPlants = pStats->FirstChildElement("Collectables");
        for (const tinyxml2::XMLElement* p = pPlants ? pPlants->FirstChildElement("Plant") : nullptr; p;
             p = p->NextSiblingElement("Plant"))
        {
            const char* pId = p->Attribute("ID");
            const uint32_t nId = pId ? data.HashId(pId) : 0;
            if (nId != 0)
                AddObtainedItem(nId, false);
        }
    }
    // The remaining quests come from the game data, not from the save: they are rebuilt for a character
    // without "achievementStats" too, or its first play could never complete them.
    RebuildRemaining(m_RaidQuests, e_Achievement_RaidQuests);
    RebuildRemaining(m_CampQuests, e_Achievement_CampQuests);
    RebuildRemaining(m_AllQuests, e_Achievement_AllQuests);
    // Every completed quest counts, the first of the quest list included.
    for (const auto& [nQuestId, nState] : questStates)
        if (nState == 2)
            AddCompletedQuest(data.FindQuestIndex(nQuestId), false);
}

// Writes the element and attribute names Load reads, so the two must change together. An empty
// list writes no element, and an id whose name can't be found is left out of the save.
void CAchievementProgress::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& stats) const
{
    (void)doc;
    const IAchievementGameData& data = AchievementData();
    for (int32_t nList = 0; nList < kCraftLists; ++nList)
    {
        if (m_aCraftCounts[nList] < 1)
            continue;
        tinyxml2::XMLElement* pList = stats.InsertNewChildElement(kCraftElements[nList]);
        for (int32_t i = 0; i < m_aCraftCounts[nList] && m_aCraftIds[nList][i] != 0; ++i)
            if (const char* pName = data.GetRecipeName(m_aCraftIds[nList][i]))
                pList->InsertNewChildElement("Recipe")->SetAttribute("ID", pName);
    }
    if (m_nCampAttackCount >= 1)
    {
        tinyxml2::XMLElement* pAttacks = stats.InsertNewChildElement("campAttacks");
        for (int32_t i = 0; i < m_nCampAttackCount && m_aCampAttacks[i].nQuestId != 0; ++i)
        {
            const char* pName = data.GetQuestName(data.FindQuestIndex(m_aCampAttacks[i].nQuestId));
            if (!pName)
                continue;
            tinyxml2::XMLElement* pQuest = pAttacks->InsertNewChildElement("Quest");
            pQuest->SetAttribute("QuestID", pName);
            // The best value is stored under the name emitterHealth, which Load reads back with 0
            // as the default.
            pQuest->SetAttribute("emitterHealth", m_aCampAttacks[i].nBest);
        }
    }
    if (m_nMetCount >= 1)
    {
        tinyxml2::XMLElement* pMet = stats.InsertNewChildElement("NpcMet");
        for (int32_t i = 0; i < m_nMetCount && m_aMetIds[i] != kNoNpc; ++i)
            for (int32_t e = 0; e < data.GetInfoEntryCount(e_Achievement_NpcsMet); ++e)
                if (data.GetInfoEntryId(e_Achievement_NpcsMet, e) == uint32_t(m_aMetIds[i]))
                {
                    if (const char* pName = data.GetInfoEntryName(e_Achievement_NpcsMet, e))
                        pMet->InsertNewChildElement("Npc")->SetAttribute("ID", pName);
                    break;
                }
    }
    if (m_nPlantCount >= 1)
    {
        tinyxml2::XMLElement* pPlants = stats.InsertNewChildElement("Collectables");
        for (int32_t i = 0; i < m_nPlantCount && m_aPlantIds[i] != 0; ++i)
            if (const char* pName = data.GetItemName(m_aPlantIds[i]))
                pPlants->InsertNewChildElement("Plant")->SetAttribute("ID", pName);
    }
}
