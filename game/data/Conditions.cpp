/*
 * Turns condition elements of the game data into CCondition values and tests them as a group.
 * ReadConditions walks the children of one element and lets Parse fill the next slot; Parse picks
 * the kind by element name and reads only the attributes that kind uses, leaving the other fields
 * at their defaults. AllConditionsHold then asks Evaluate for the counted slots, so it must be
 * given the count ReadConditions returned.
 */
#include "game/data/Conditions.h"

#include "game/data/StringId.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
uint32_t HashAttribute(const tinyxml2::XMLElement* pElement, const char* pName)
{
    const char* pText = pElement->Attribute(pName);
    return HashStringId(pText ? pText : "");
}

// Leaves nValue as the caller set it when the attribute is absent or not an unsigned number, so
// defaults are assigned before the call.
void ReadUnsigned(const tinyxml2::XMLElement* pElement, const char* pName, int32_t& nValue)
{
    unsigned nRead = 0;
    if (pElement->QueryUnsignedAttribute(pName, &nRead) == tinyxml2::XML_SUCCESS)
        nValue = static_cast<int32_t>(nRead);
}

void ReadBound(const tinyxml2::XMLElement* pElement, const char* pName, uint16_t& nValue)
{
    unsigned nRead = 0;
    if (pElement->QueryUnsignedAttribute(pName, &nRead) == tinyxml2::XML_SUCCESS)
        nValue = static_cast<uint16_t>(nRead);
}

// "%u-%u-%uT%u:%u:%u" as a local calendar time in seconds; 0 when absent or unreadable.
int64_t ReadDate(const tinyxml2::XMLElement* pElement, const char* pName)
{
    const char* pText = pElement->Attribute(pName);
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!pText || std::sscanf(pText, "%u-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6)
        return 0;
    // A tm counts years from 1900 and months from 0: 2015-10-05T12:30:00 gives tm_year 115 and
    // tm_mon 9. The -1 in tm_isdst lets mktime work out daylight saving for that date.
    std::tm when{};
    when.tm_year = static_cast<int>(y) - 1900;
    when.tm_mon = static_cast<int>(mo) - 1;
    when.tm_mday = static_cast<int>(d);
    when.tm_hour = static_cast<int>(h);
    when.tm_min = static_cast<int>(mi);
    when.tm_sec = static_cast<int>(s);
    when.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&when));
}
} // namespace

bool CCondition::Parse(const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    *this = CCondition{};
    pElement->QueryBoolAttribute("reverse", &m_bReverse);
    const char* pName = pElement->Name();
    if (!std::strcmp(pName, "QuestOngoing"))
    {
        m_nKind = e_ConditionQuestOngoing;
        m_nId = HashAttribute(pElement, "ID");
        m_nValue = -1;
        pElement->QueryIntAttribute("ObjectiveUniqueID", &m_nValue);
    }
    else if (!std::strcmp(pName, "QuestOver") || !std::strcmp(pName, "IsEquipped"))
    {
        // The name has already matched one of two words, so its first letter tells them apart.
        m_nKind = pName[0] == 'Q' ? e_ConditionQuestOver : e_ConditionIsEquipped;
        m_nId = HashAttribute(pElement, "ID");
    }
    else if (!std::strcmp(pName, "BuildingExists") || !std::strcmp(pName, "HasObject"))
    {
        m_nKind = pName[0] == 'B' ? e_ConditionBuildingExists : e_ConditionHasObject;
        const char* pId = pElement->Attribute("ID");
        // ID_BUILDING_ANY is stored as id 0 instead of its hash, and only for BuildingExists;
        // HasObject hashes the same text like any other id.
        m_nId = m_nKind == e_ConditionBuildingExists && pId && !std::strcmp(pId, "ID_BUILDING_ANY")
                    ? 0
                    : HashStringId(pId ? pId : "");
        m_nValue = 1;
        ReadUnsigned(pElement, "Count", m_nValue);
    }
    else if (!std::strcmp(pName, "PlayerLevel") || !std::strcmp(pName, "CampLevel") || !std::strcmp(pName, "TimeOfDay"))
    {
        m_nKind = pName[0] == 'P' ? e_ConditionPlayerLevel : pName[0] == 'C' ? e_ConditionCampLevel : e_ConditionTimeOfDay;
        ReadBound(pElement, "Min", m_nMin);
        ReadBound(pElement, "Max", m_nMax);
    }
    else if (!std::strcmp(pName, "Date"))
    {
        m_nKind = e_ConditionDate;
        m_nMinTime = ReadDate(pElement, "Min");
        m_nMaxTime = ReadDate(pElement, "Max");
    }
    else
    {
        m_bReverse = false;
        return false;
    }
    return true;
}

bool CCondition::Evaluate() const
{
    if (m_nKind == e_ConditionNone)
        return false;
    const bool bTest = false;
    return m_bReverse ? !bTest : bTest;
}

// A rejected element leaves nCount alone, so the next one parses into the same slot: of three
// children with an unknown second, the first and third fill slots 0 and 1 and the result is 2.
uint16_t ReadConditions(CCondition* pSlots, int nSlots, const tinyxml2::XMLElement* pConditions)
{
    uint16_t nCount = 0;
    for (const tinyxml2::XMLElement* p = pConditions ? pConditions->FirstChildElement() : nullptr;
         p && nCount < nSlots; p = p->NextSiblingElement())
        if (pSlots[nCount].Parse(p))
            ++nCount;
    return nCount;
}

bool AllConditionsHold(const CCondition* pSlots, uint16_t nCount)
{
    for (uint16_t i = 0; i < nCount; ++i)
        if (!pSlots[i].Evaluate())
            return false;
    return true;
}
