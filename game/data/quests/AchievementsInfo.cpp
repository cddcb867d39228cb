/*
 * Reads the enciphered achievements document into a fixed array indexed by achievement number,
 * then compares the requirement ids with the game database. Load takes each element's number from
 * its ID, fills that record and hashes the requirement texts; CheckRequirements then looks the
 * hashes up by the kind a fixed switch gives to the achievement number. The database should
 * therefore be available before Load runs, or the requirements of the checked achievements are all
 * reported. A process-wide pointer gives other code the object built last, until that object is
 * destroyed.
 */
#include "game/data/quests/AchievementsInfo.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/StringId.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
CAchievementsInfoXML* s_pAchievements = nullptr; // main thread

enum ERequirementKind
{
    e_RequireNothing,
    e_RequireQuest,
    e_RequireItem,
    e_RequireRecipe,
};

// Only the numbers listed here have their requirements checked: 24 to 27 against the recipes, for
// example, while 3 falls to the default and is skipped. An achievement that gains requirements
// needs its number added here to be checked.
ERequirementKind RequirementKind(int32_t nAchievement)
{
    switch (nAchievement)
    {
    case 0:
    case 1:
    case 2:
    case 7:
    case 40:
    case 42: return e_RequireQuest;
    case 36:
    case 41:
    case 43: return e_RequireItem;
    case 24:
    case 25:
    case 26:
    case 27: return e_RequireRecipe;
    default: return e_RequireNothing;
    }
}
// Whether the id names a record of that kind. The database's id map gives an index within the table of the
// id's own kind, so the record at that index must carry the id: an item's index alone can fall among the
// quests or recipes.
bool NamesRecordOfKind(const CGameDataXML& data, ERequirementKind kind, uint32_t nId)
{
    const int32_t nIndex = data.FindObjectIndexById(nId);
    switch (kind)
    {
    case e_RequireQuest:
    {
        const SQuestRecord* pQuest = data.GetQuest(nIndex);
        return pQuest && pQuest->nId == nId;
    }
    case e_RequireItem:
    {
        const SObjectRecord* pItem = data.GetObjectRecord(nIndex);
        return pItem && pItem->nId == nId;
    }
    case e_RequireRecipe:
    {
        const SRecipeRecord* pRecipe = data.GetRecipe(nIndex);
        return pRecipe && pRecipe->nId == nId;
    }
    default: return true;
    }
}
} // namespace

CAchievementsInfoXML::CAchievementsInfoXML(const char* pPath)
{
    TraceCall("CAchievementsInfoXML::CAchievementsInfoXML");
    s_pAchievements = this;
    if (pPath)
        Load(pPath);
}

CAchievementsInfoXML::~CAchievementsInfoXML()
{
    // Cleared only while it still points here: if a second object was built after this one, the
    // pointer belongs to that one and must survive.
    if (s_pAchievements == this)
        s_pAchievements = nullptr;
}

CAchievementsInfoXML* CAchievementsInfoXML::Get()
{
    return s_pAchievements;
}

bool CAchievementsInfoXML::Load(const char* pPath)
{
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Achievements information %s could not be read\n", pPath ? pPath : "(null)");
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement("AchievementInfo");
    for (const tinyxml2::XMLElement* p = pRoot ? pRoot->FirstChildElement("Achievement") : nullptr; p;
         p = p->NextSiblingElement("Achievement"))
    {
        const char* pId = p->Attribute("ID");
        if (!pId)
            continue;
        const int32_t nAchievement = ParseAchievementId(pId);
        // The number indexes m_aRecords directly, so one outside 0 to 48 must be dropped here.
        if (nAchievement < 0 || nAchievement >= kCount)
            continue;
        // A repeated ID comes back to the same record: its Value replaces the earlier one and its
        // requirements are added behind those already there.
        SAchievementInfo& record = m_aRecords[nAchievement];
        int32_t nValue = 0;
        if (p->QueryIntAttribute("Value", &nValue) == tinyxml2::XML_SUCCESS)
            record.nValue = nValue;
        record.nId = HashStringId(pId);
        record.nIndex = nAchievement;
        for (const tinyxml2::XMLElement* r = p->FirstChildElement("Requirement"); r; r = r->NextSiblingElement("Requirement"))
        {
            const char* pRequirement = r->Attribute("ID");
            if (!pRequirement)
                continue;
            SAchievementRequirement& requirement = record.requirements.emplace_back();
            requirement.sId.assign(pRequirement, strnlen(pRequirement, SAchievementRequirement::kIdCapacity - 1));
            requirement.nId = HashStringId(pRequirement);
        }
    }
    // A requirement without a record is only reported; it is neither removed nor does it change
    // the result of the load.
    CheckRequirements();
    return true;
}

bool CAchievementsInfoXML::CheckRequirements() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    bool bOk = true;
    for (int32_t n = 0; n < kCount; ++n)
    {
        const ERequirementKind kind = RequirementKind(n);
        if (kind == e_RequireNothing)
            continue;
        const char* pKind = kind == e_RequireQuest ? "Quest" : kind == e_RequireItem ? "Item" : "Recipe";
        for (const SAchievementRequirement& requirement : m_aRecords[n].requirements)
        {
            // Without a database the lookup is skipped and the requirement is reported like one
            // that names nothing.
            if (pData && NamesRecordOfKind(*pData, kind, requirement.nId))
                continue;
            DataMessage("[Achievement.xml] %s doesn't exists: %s", pKind, requirement.sId.c_str());
            bOk = false;
        }
    }
    return bOk;
}

const SAchievementInfo* CAchievementsInfoXML::GetAchievementInfo(int32_t nAchievement) const
{
    return nAchievement >= 0 && nAchievement < kCount ? &m_aRecords[nAchievement] : nullptr;
}
