/*
 * Reads skill elements into SSkillRecord and then links the skills to their parents. The linking
 * takes two passes: ReadSkillRecord can only store a parent's hashed id, since the parent may
 * stand later in the data, and ResolveParentSkills replaces those ids by indices once the vector
 * is complete. Optional children that are absent leave the defaults in place, while a missing ID,
 * or a parent or StepValue without its numbers, refuses the skill.
 */
#include "game/data/camp/SkillRecords.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/RecordReading.h"
#include "game/data/database/StringId.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
using tinyxml2::XMLElement;

bool Refuse(const char* pRecord, const char* pWhat)
{
    DataMessage("Skill %s : %s", pRecord, pWhat);
    return false;
}
} // namespace

int32_t ParseSkillType(const char* pText)
{
    // The position in this table is the returned value, so its order must stay that of ESkillType.
    // A null text skips the loop and is reported as an empty one.
    static constexpr const char* kTypes[] = {"SKILL_TYPE_CHARACTER", "SKILL_TYPE_CAMP", "SKILL_TYPE_WORKSHOP"};
    for (int32_t i = 0; pText && i < 3; ++i)
        if (!std::strcmp(pText, kTypes[i]))
            return i;
    DataMessage("XML skill type not found : %s", pText ? pText : "");
    return e_SkillTypeOther;
}

bool ReadSkillRecord(SSkillRecord& r, const XMLElement* e)
{
    const char* pId = e ? e->Attribute("ID") : nullptr;
    if (!pId)
        return Refuse("", "no ID");
    r.sId = pId;
    r.nId = HashStringId(pId);
    r.nSkillKind = ParseSkillKind(pId);
    // Although the record holds a list, only the first Icon2D element is taken; the same goes for
    // TextID below.
    if (const XMLElement* p = e->FirstChildElement("Icon2D"))
        r.icons.push_back(recordreading::SpriteId(recordreading::TextId(p, "Icon2D")));
    for (const XMLElement* p = e->FirstChildElement("ParentSkills"); p; p = p->NextSiblingElement("ParentSkills"))
    {
        const char* pParent = p->Attribute("SkillList");
        if (!pParent)
        {
            recordreading::ReportMissing("Skill", pId, "ParentSkills", "SkillList");
            continue;
        }
        SParentSkill parent;
        parent.nSkillKind = ParseSkillKind(pParent);
        // The unsigned id is kept bit for bit in the signed field, and ResolveParentSkills casts
        // it back before comparing: 0xFFFFFFFE is held as -2 and becomes 0xFFFFFFFE again.
        parent.nParent = static_cast<int32_t>(HashStringId(pParent));
        // Unlike a missing SkillList, which drops only this parent, a missing step refuses the
        // whole skill.
        if (p->QueryIntAttribute("StepNeeded", &parent.nStepNeeded) != tinyxml2::XML_SUCCESS)
            return Refuse(pId, "ParentSkills without StepNeeded");
        r.parents.push_back(parent);
    }
    if (const XMLElement* p = e->FirstChildElement("TextID"))
        r.textIds.push_back(recordreading::TextId(p, "TextID"));
    if (const XMLElement* p = e->FirstChildElement("SkillType"))
        r.nSkillType = ParseSkillType(p->GetText());
    // The element is optional, but once present it must carry both numbers.
    if (const XMLElement* p = e->FirstChildElement("StepValue"))
        if (p->QueryIntAttribute("Step", &r.nStepValue) != tinyxml2::XML_SUCCESS ||
            p->QueryIntAttribute("Offset", &r.nStepOffset) != tinyxml2::XML_SUCCESS)
            return Refuse(pId, "StepValue without Step or Offset");
    // An absent or empty element keeps the factor 1; text that atof cannot read as a number gives
    // 0.
    if (const XMLElement* p = e->FirstChildElement("ExpFactor"))
        if (p->GetText())
            r.fExpFactor = static_cast<float>(std::atof(p->GetText()));
    // The exclusion flags: a child whose text reads as true ("1", "true").
    for (const auto& [pName, pFlag] : {std::pair<const char*, bool*>{"Hidden", &r.bHidden}, {"Removed", &r.bRemoved}})
        if (const XMLElement* p = e->FirstChildElement(pName))
            if (p->QueryBoolText(pFlag) != tinyxml2::XML_SUCCESS)
                *pFlag = false;
    for (const XMLElement* p = e->FirstChildElement("Step"); p; p = p->NextSiblingElement("Step"))
    {
        // The entry is added before its attributes are read, so each Step element yields one and
        // the index of a step matches its place in the data. Unreadable attributes keep the
        // defaults, such as a cost of 1.
        SSkillStep& step = r.steps.emplace_back();
        int32_t nMinLevel = 0;
        if (p->QueryIntAttribute("MinLvl", &nMinLevel) == tinyxml2::XML_SUCCESS)
            step.nMinLevel = static_cast<uint16_t>(nMinLevel);
        p->QueryIntAttribute("XpCost", &step.nXpCost);
        if (p->Attribute("TextDescID"))
            step.nDescriptionTextId = recordreading::TextId(p, "TextDescID");
        p->QueryFloatAttribute("SkillValue1", &step.afValues[0]);
        p->QueryFloatAttribute("SkillValue2", &step.afValues[1]);
        p->QueryFloatAttribute("SkillValue3", &step.afValues[2]);
        ReadGameplayModifier(step.modifier, p);
    }
    r.nConditionCount = ReadConditions(r.aConditions, SSkillRecord::kMaxConditions, e->FirstChildElement("Conditions"));
    BuildItemFilterList(r.filters, e, recordreading::DatabaseFilters());
    return true;
}

void ResolveParentSkills(std::vector<SSkillRecord>& skills)
{
    for (SSkillRecord& skill : skills)
        for (SParentSkill& parent : skill.parents)
        {
            // A resolved nParent is an index and must not be taken for an id again. With this
            // check a second call leaves resolved parents alone and retries only the unknown ones.
            if (parent.bResolved)
                continue;
            for (size_t i = 0; i < skills.size(); ++i)
                if (skills[i].nId == static_cast<uint32_t>(parent.nParent))
                {
                    // From here on nParent is a position in this vector, so reordering the skills
                    // afterwards would break the link. The loop has to stop too, because its
                    // comparison expects an id. Users must check bResolved before using nParent as
                    // an index.
                    parent.nParent = static_cast<int32_t>(i);
                    parent.bResolved = true;
                    break;
                }
        }
}
