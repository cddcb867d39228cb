#pragma once
// Skills: the learnable improvements of a character, of the camp and of workshops, each with steps bought
// with experience, parent skills and conditions. One SSkillRecord per "Skill" element; once the database
// is read, the parent references become indices.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/quests/Conditions.h"
#include "game/data/items/Filters.h"
#include "game/data/items/Modifiers.h"

namespace tinyxml2
{
class XMLElement;
}

enum ESkillType : int32_t
{
    e_SkillTypeCharacter = 0,
    e_SkillTypeCamp = 1,
    e_SkillTypeWorkshop = 2,
    e_SkillTypeOther = 3,
};

struct SParentSkill
{
    int32_t nSkillKind = 6;
    int32_t nParent = 0; // the parent's id until resolved, then its index in the skills
    bool bResolved = false;
    int32_t nStepNeeded = 0;
};

struct SSkillStep
{
    uint16_t nMinLevel = 0;
    int32_t nXpCost = 1;
    int32_t nDescriptionTextId = -1;
    float afValues[3] = {};
    SGameplayModifier modifier;
};

struct SSkillRecord
{
    static constexpr int kMaxConditions = 5;

    std::vector<int32_t> icons;
    std::vector<SParentSkill> parents;
    std::vector<int32_t> textIds;
    std::string sId;
    uint32_t nId = 0;
    int32_t nSkillType = e_SkillTypeOther; // the data gives no default
    int32_t nSkillKind = 6;
    std::vector<SSkillStep> steps;
    SItemFilterList filters;
    int32_t nStepValue = 0;
    int32_t nStepOffset = 0;
    float fExpFactor = 1.0f;
    // The two exclusion flags: a hidden skill ("Hidden") and a removed one ("Removed") are left out of what
    // counts every skill of a category (the skill-category achievements).
    bool bHidden = false;
    bool bRemoved = false;
    CCondition aConditions[kMaxConditions];
    uint16_t nConditionCount = 0;

    bool AllConditionsHold() const { return ::AllConditionsHold(aConditions, nConditionCount); }
    bool IsExcluded() const { return bHidden || bRemoved; }
};

// "SKILL_TYPE_CHARACTER" 0, "SKILL_TYPE_CAMP" 1, "SKILL_TYPE_WORKSHOP" 2; 3 with a message otherwise.
int32_t ParseSkillType(const char* pText);
// Fills a default record from one "Skill" element; false (with a message) when a required value is
// missing or unreadable, which ends the world description.
bool ReadSkillRecord(SSkillRecord& record, const tinyxml2::XMLElement* pElement);
// Each parent reference becomes the index of the first skill of that id; unknown ones keep the id.
void ResolveParentSkills(std::vector<SSkillRecord>& skills);
