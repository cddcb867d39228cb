/*
 * Turns one recipe element into an SRecipeRecord and answers small lookups on the loaded database.
 * ReadRecipeRecord appends to the record's lists, so it needs a freshly constructed one. Object
 * and building names are hashed to ids and looked up at once through CGameDataXML::Get, so the
 * indices depend on what that database holds at that moment. Bad data has two grades: a missing
 * id, build time, count or skill requirement ends the read with false, while a missing object name
 * or consumed flag is reported and costs only that entry.
 */
#include "game/data/camp/RecipeRecords.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/RecordReading.h"
#include "game/data/database/StringId.h"

#include <tinyxml2.h>

#include <cstdlib>

namespace
{
using tinyxml2::XMLElement;

// Serves both results and ingredients, which share these field names. The steps depend on each
// other: the id finds the index, and the index finds the sprite and text. The count is left alone
// because the caller has already read it.
template <typename Entry>
void SetObject(Entry& entry, const char* pName)
{
    entry.sObjectName = pName;
    entry.nObjectId = HashStringId(pName);
    const CGameDataXML* pData = CGameDataXML::Get();
    entry.nObjectIndex = pData ? pData->FindObjectIndexById(entry.nObjectId) : -1;
    GetObjectSpriteAndText(entry.nObjectIndex, entry.nSpriteId, entry.nTextId);
}

// Returns false so that a caller can report and fail in a single return statement.
bool Refuse(const char* pRecord, const char* pWhat)
{
    DataMessage("Recipe %s : %s", pRecord, pWhat);
    return false;
}
} // namespace

void GetObjectSpriteAndText(int32_t nObjectIndex, int32_t& nSpriteId, int32_t& nTextId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // A null record, whether from a missing database or from the lookup, leads to the fallback
    // values below, so both outputs are written on every path.
    const SObjectRecord* pObject = pData ? pData->GetObjectRecord(nObjectIndex) : nullptr;
    nSpriteId = pObject ? pObject->GetFirstIcon() : kNoSpriteId;
    nTextId = pObject ? pObject->GetFirstTextId() : -1;
}

bool ReadRecipeRecord(SRecipeRecord& r, const XMLElement* e)
{
    const char* pId = e ? e->Attribute("ID") : nullptr;
    if (!pId)
        return Refuse("", "no ID");
    // A later refusal leaves these fields and everything read up to then in the record; only the
    // return value tells that it is incomplete.
    r.sId = pId;
    r.nId = HashStringId(pId);
    if (e->QueryFloatAttribute("TimeToBuild", &r.fTimeToBuild) != tinyxml2::XML_SUCCESS)
        return Refuse(pId, "TimeToBuild missing or unreadable");
    const CGameDataXML* pData = CGameDataXML::Get();
    for (const XMLElement* p = e->FirstChildElement("WorkshopList"); p; p = p->NextSiblingElement("WorkshopList"))
    {
        const char* pName = p->Attribute("WorkshopList");
        SRecipeWorkshop workshop;
        // A workshop without a name still adds an entry, with building index -1, whereas nameless
        // results and ingredients are skipped.
        workshop.nBuildingId = HashStringId(pName ? pName : "");
        workshop.nBuildingIndex = pName && pData ? pData->FindObjectIndexById(workshop.nBuildingId) : -1;
        r.workshops.push_back(workshop);
    }
    for (const XMLElement* p = e->FirstChildElement("ObjectResult"); p; p = p->NextSiblingElement("ObjectResult"))
    {
        SRecipeResult result;
        // The count is checked before the name, so an element lacking both refuses the whole
        // recipe instead of being skipped.
        if (p->QueryIntAttribute("NbObjectCreatedByThisRecipe", &result.nCount) != tinyxml2::XML_SUCCESS)
            return Refuse(pId, "ObjectResult without NbObjectCreatedByThisRecipe");
        const char* pName = p->Attribute("ObjectList");
        if (!pName)
        {
            recordreading::ReportMissing("Recipe", pId, "ObjectResult", "ObjectList");
            continue;
        }
        SetObject(result, pName);
        r.results.push_back(result);
    }
    if (const XMLElement* p = e->FirstChildElement("Icon2D"))
        r.nIcon = recordreading::TextId(p, "Icon2D");
    if (const XMLElement* p = e->FirstChildElement("TextID"))
        r.nTextId = recordreading::TextId(p, "TextID");
    for (const XMLElement* p = e->FirstChildElement("ObjectListToCraft"); p;
         p = p->NextSiblingElement("ObjectListToCraft"))
    {
        SRecipeIngredient ingredient;
        if (p->QueryIntAttribute("NbObjectNeeded", &ingredient.nCount) != tinyxml2::XML_SUCCESS)
            return Refuse(pId, "ObjectListToCraft without NbObjectNeeded");
        const char* pName = p->Attribute("Object");
        const char* pConsumed = p->Attribute("IsConsumedWhenUsed");
        if (!pName || !pConsumed)
        {
            // Names one attribute per message: when both are missing, only "Object" is reported.
            recordreading::ReportMissing("Recipe", pId, "ObjectListToCraft", pName ? "IsConsumedWhenUsed" : "Object");
            continue;
        }
        SetObject(ingredient, pName);
        ingredient.bConsumed = ParseBool(pConsumed);
        r.ingredients.push_back(ingredient);
    }
    // An absent element keeps the default 0; an empty one, or text that does not start with a
    // number, gives 0 as well.
    if (const XMLElement* p = e->FirstChildElement("WorkshopLevelNeeded"))
        r.nWorkshopLevelNeeded = p->GetText() ? std::atoi(p->GetText()) : 0;
    for (const XMLElement* p = e->FirstChildElement("SkillsRequired"); p; p = p->NextSiblingElement("SkillsRequired"))
    {
        SSkillRequirement requirement;
        if (!ReadSkillRequirement(requirement, p))
            return Refuse(pId, "SkillsRequired without SkillList or StepNeeded");
        r.requiredSkills.push_back(requirement);
    }
    // AllConditionsHold passes this count along with the array, so the two have to be filled
    // together.
    r.nConditionCount = ReadConditions(r.aConditions, SRecipeRecord::kMaxConditions, e->FirstChildElement("Conditions"));
    BuildItemFilterList(r.filters, e, recordreading::DatabaseFilters());
    return true;
}

bool CompareRecipesByWorkshopLevel(int32_t nRecipeA, int32_t nRecipeB)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SRecipeRecord* pA = pData ? pData->GetRecipe(nRecipeA) : nullptr;
    const SRecipeRecord* pB = pData ? pData->GetRecipe(nRecipeB) : nullptr;
    // The comparison is strict: levels 2 and 5 give true in that order and false when swapped, and
    // equal levels give false both ways. A recipe that cannot be found also gives false.
    return pA && pB && pA->nWorkshopLevelNeeded < pB->nWorkshopLevelNeeded;
}
