/*
 * Turns one "loot_list" element into a CLootList and finds the loot level that covers a given
 * level. ReadLootList stores the name and its hash, then lets ReadLootLevel fill one appended
 * range per "loot_level" and gives up at the first that fails. Object names become indices through
 * the game database during this read, so the objects must be registered there first. CheckLevels
 * runs last, over the complete list, because gaps and overlaps only show once the ranges are
 * together.
 */
#include "game/data/items/LootLists.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"

#include <tinyxml2.h>

namespace
{
using tinyxml2::XMLElement;

// Entries are appended before their values are read, so after a false return the level can end in
// a half-filled entry.
bool ReadLootLevel(SLootLevel& level, const XMLElement* v)
{
    if (v->QueryIntAttribute("min", &level.nMin) != tinyxml2::XML_SUCCESS ||
        v->QueryIntAttribute("max", &level.nMax) != tinyxml2::XML_SUCCESS || level.nMax < level.nMin)
        return false;
    for (const XMLElement* p = v->FirstChildElement("dropRateStat"); p; p = p->NextSiblingElement("dropRateStat"))
    {
        SLootCount& count = level.counts.emplace_back();
        if (p->QueryIntAttribute("nbObjects", &count.nObjects) != tinyxml2::XML_SUCCESS ||
            p->QueryFloatAttribute("dropRate", &count.fDropRate) != tinyxml2::XML_SUCCESS)
            return false;
    }
    const CGameDataXML* pData = CGameDataXML::Get();
    for (const XMLElement* p = v->FirstChildElement("object"); p; p = p->NextSiblingElement("object"))
    {
        const char* pName = p->Attribute("name");
        if (!pName)
            return false;
        SLootObject& object = level.objects.emplace_back();
        object.sName = pName;
        object.nObjectIndex = pData ? pData->FindObjectIndexByName(pName) : -1;
        // Without a database the index stays -1 and the read fails here, so a level that was read
        // successfully holds no unresolved object.
        if (object.nObjectIndex < 0 || p->QueryFloatAttribute("dropRate", &object.fDropRate) != tinyxml2::XML_SUCCESS)
            return false;
        // Optional: a failed query leaves its target alone, so the stack bounds keep their default
        // of 1.
        p->QueryIntAttribute("stackMin", &object.nStackMin);
        p->QueryIntAttribute("stackMax", &object.nStackMax);
    }
    return true;
}
} // namespace

// Both ends of a range count, and file order settles overlaps: with ranges 1-10 and 10-20, level
// 10 gives index 0.
int32_t CLootList::FindLootLevel(int32_t nLevel) const
{
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].nMin <= nLevel && nLevel <= levels[i].nMax)
            return static_cast<int32_t>(i);
    return -1;
}

bool CLootList::CheckLevels() const
{
    bool abSeen[kMaxLevel + 1] = {};
    bool bOk = true;
    for (const SLootLevel& level : levels)
    {
        if (level.nMin < 0 || level.nMax > kMaxLevel)
        {
            DataMessage("Loot List %s, loot_level %d-%d lies outside the levels 0 to %d", sName.c_str(), level.nMin,
                        level.nMax, kMaxLevel);
            bOk = false;
        }
        // Clamped to the array: a range 95-120, already reported above, marks only 95 to 100.
        for (int32_t n = level.nMin < 0 ? 0 : level.nMin; n <= level.nMax && n <= kMaxLevel; ++n)
        {
            if (abSeen[n])
            {
                DataMessage("Loot List %s, level %d is defined in more than one loot_level", sName.c_str(), n);
                bOk = false;
            }
            abSeen[n] = true;
        }
    }
    // Starts at 1 because level 0 may be left undefined.
    for (int32_t n = 1; n <= kMaxLevel; ++n)
        if (!abSeen[n])
        {
            DataMessage("Loot List %s, level %d is not defined in any loot_level", sName.c_str(), n);
            bOk = false;
        }
    return bOk;
}

bool ReadLootList(CLootList& list, const XMLElement* l)
{
    const char* pName = l ? l->Attribute("name") : nullptr;
    if (!pName)
        return false;
    list.sName = pName;
    list.nId = HashStringId(pName);
    for (const XMLElement* p = l->FirstChildElement("loot_level"); p; p = p->NextSiblingElement("loot_level"))
        if (!ReadLootLevel(list.levels.emplace_back(), p))
            return false;
    // The result is ignored on purpose: a list with coverage faults is reported but still
    // accepted.
    list.CheckLevels();
    return true;
}
