/*
 * Turns condition elements from the game data into small typed tests and answers them against the
 * live game. ReadConditions has Parse fill the caller's slots, and AllConditionsHold later runs
 * Evaluate on them. Evaluate checks that a world is installed and applies the reversal, Test
 * answers the kinds that concern the whole session, and TestPlayer those of one player. The world
 * pointer is shared by all conditions, so it must be installed with SetConditionWorld before the
 * answers mean anything, and Test and TestPlayer rely on Evaluate having checked it.
 */
#include "game/data/quests/Conditions.h"

#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/database/StringId.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
IConditionWorld* s_pWorld = nullptr; // main thread
constexpr int32_t kMaxBuildings = 4096;
constexpr int32_t kMaxPlayers = 16;

uint32_t HashAttribute(const tinyxml2::XMLElement* pElement, const char* pName)
{
    const char* pText = pElement->Attribute(pName);
    return HashStringId(pText ? pText : "");
}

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
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so 2024-12-24 becomes year 124, month 11,
    // day 24.
    when.tm_year = static_cast<int>(y) - 1900;
    when.tm_mon = static_cast<int>(mo) - 1;
    when.tm_mday = static_cast<int>(d);
    when.tm_hour = static_cast<int>(h);
    when.tm_min = static_cast<int>(mi);
    when.tm_sec = static_cast<int>(s);
    // A negative value makes mktime work out itself whether daylight saving applies on that date;
    // 0 would have it take summer dates as standard time.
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
        // The two names share their reading, and the first letter is enough to tell them apart
        // once one has matched.
        m_nKind = pName[0] == 'Q' ? e_ConditionQuestOver : e_ConditionIsEquipped;
        m_nId = HashAttribute(pElement, "ID");
    }
    else if (!std::strcmp(pName, "BuildingExists") || !std::strcmp(pName, "HasObject"))
    {
        m_nKind = pName[0] == 'B' ? e_ConditionBuildingExists : e_ConditionHasObject;
        const char* pId = pElement->Attribute("ID");
        // Id 0 stands for any building, and Test then compares only the number of buildings with
        // Count.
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
        // Puts the slot back to its default state, since reverse was read before the name was
        // known; ReadConditions offers the same slot to the next element.
        m_bReverse = false;
        return false;
    }
    return true;
}

IConditionWorld* GetConditionWorld()
{
    return s_pWorld;
}

IConditionWorld* SetConditionWorld(IConditionWorld* pWorld)
{
    IConditionWorld* pPrevious = s_pWorld;
    s_pWorld = pWorld;
    return pPrevious;
}

bool CCondition::Evaluate(const CPersonnage* pPlayer) const
{
    if (m_nKind == e_ConditionNone)
        return false;
    // Without a world the test counts as failed, so a reversed condition then holds. A slot of
    // kind none has already returned false, reversed or not.
    const bool bTest = s_pWorld && Test(pPlayer);
    return m_bReverse ? !bTest : bTest;
}

bool CCondition::Test(const CPersonnage* pPlayer) const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    switch (m_nKind)
    {
    case e_ConditionQuestOngoing:
    {
        int32_t nQuest = 0;
        int32_t aStates[IConditionWorld::kObjectives] = {};
        if (!s_pWorld->GetTrackedQuest(&nQuest, aStates) || static_cast<uint32_t>(nQuest) != m_nId)
            return false;
        if (m_nValue == -1)
            return true;
        const SQuestRecord* pQuest = pData ? pData->GetQuest(pData->FindObjectIndexById(m_nId)) : nullptr;
        // The tracker's states are matched by position with the quest record's objectives, so the
        // unique id is first turned into an index. With unique ids 10, 20 and 30 and a value of
        // 20, aStates[1] decides.
        for (int32_t i = 0; pQuest && i < pQuest->nObjectiveCount && i < IConditionWorld::kObjectives; ++i)
            if (pQuest->aObjectives[i].nId == m_nValue)
                return aStates[i] == 1 || aStates[i] == 2;
        return false;
    }
    case e_ConditionBuildingExists:
    {
        static uint32_t s_aIds[kMaxBuildings]; // main thread
        const int32_t nBuildings = s_pWorld->GetBuildingIds(s_aIds, kMaxBuildings);
        if (nBuildings <= 0)
            return false;
        if (m_nId == 0)
            return nBuildings >= m_nValue;
        int32_t nMatches = 0;
        for (int32_t i = 0; i < nBuildings && pData; ++i)
        {
            const SBuildingRecord* pBuilding = pData->GetBuilding(pData->FindObjectIndexById(s_aIds[i]));
            // The count is compared only after a match, so a Count of 0 still needs one building
            // of that id, as a Count of 1 does.
            if (pBuilding && pBuilding->nId == m_nId && ++nMatches >= m_nValue)
                return true;
        }
        return false;
    }
    case e_ConditionCampLevel:
        return InBounds(GetGameLevels().m_nCampLevel);
    case e_ConditionTimeOfDay:
    {
        // The bounds are in hundredths of an hour: a clock at 13.5 gives 1350, which lies within
        // Min 800 and Max 1800. Unlike the level bounds, 0 is a real bound here.
        const auto nHour = static_cast<uint16_t>(static_cast<int32_t>(s_pWorld->GetHour() * 100.0f));
        return m_nMin <= nHour && nHour <= m_nMax;
    }
    case e_ConditionDate:
    {
        // Both sides are reduced to seconds within their own year, so a date written for one year
        // applies to other years too.
        const int64_t nNow = s_pWorld->SecondsSinceYearStart(s_pWorld->GetServerTime());
        return (m_nMinTime == 0 || nNow >= s_pWorld->SecondsSinceYearStart(m_nMinTime)) &&
               (m_nMaxTime == 0 || nNow <= s_pWorld->SecondsSinceYearStart(m_nMaxTime));
    }
    default:
        break;
    }
    // The player kinds: that player, or any active one.
    if (pPlayer)
        return TestPlayer(pPlayer);
    const CPersonnage* apPlayers[kMaxPlayers] = {};
    // Any one player is enough, so a reversed condition asked without a player holds only when no
    // active player passes, which includes having none.
    const int32_t nPlayers = s_pWorld->GetActivePlayers(apPlayers, kMaxPlayers);
    for (int32_t i = 0; i < nPlayers; ++i)
        if (TestPlayer(apPlayers[i]))
            return true;
    return false;
}

bool CCondition::TestPlayer(const CPersonnage* pPlayer) const
{
    switch (m_nKind)
    {
    case e_ConditionQuestOver:
        return s_pWorld->GetQuestState(pPlayer, m_nId) >= 1;
    case e_ConditionPlayerLevel:
        return InBounds(s_pWorld->GetPlayerLevel(pPlayer));
    case e_ConditionIsEquipped:
        return s_pWorld->IsEquipped(pPlayer, m_nId);
    case e_ConditionHasObject:
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const int32_t nDefinition = pData ? pData->FindObjectIndexById(m_nId) : -1;
        // A Count of 0 holds for any item the database knows, carried or not; an unknown item
        // fails before the count is asked.
        return nDefinition >= 0 && pData->GetObjectRecord(nDefinition) &&
               s_pWorld->CountObject(pPlayer, nDefinition) >= m_nValue;
    }
    default:
        return false;
    }
}

bool CCondition::InBounds(int32_t nLevel) const
{
    return (m_nMin == 0 || nLevel >= m_nMin) && (m_nMax == 0 || nLevel <= m_nMax);
}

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
