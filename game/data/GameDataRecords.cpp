/*
 * Fills the database's record structures from XML elements. Each reader takes one element and
 * returns false when it is null or, the camp description aside, lacks its identifying attribute.
 * Optional attributes go through tinyxml2 queries that leave the field alone on failure, so the
 * structures' initial values act as the defaults. The readers do not clear a record first, so they
 * expect a fresh one.
 */
#include "game/data/GameDataRecords.h"

#include "game/data/StringId.h"

#include <tinyxml2.h>

namespace
{
// An attribute that is present but empty counts as an id; only a null element or a missing
// attribute fails, and sId is then unchanged.
bool ReadId(std::string& sId, const tinyxml2::XMLElement* pElement, const char* pAttribute = "ID")
{
    const char* pText = pElement ? pElement->Attribute(pAttribute) : nullptr;
    if (!pText)
        return false;
    sId = pText;
    return true;
}
} // namespace

bool ReadObjectRecord(SObjectRecord& record, const tinyxml2::XMLElement* pElement)
{
    if (!ReadId(record.sId, pElement))
        return false;
    record.nId = HashStringId(record.sId.c_str());
    // The order of this list decides, not the order in the document: an item with a Trap followed
    // by a Building takes the Building's reference.
    for (const char* pKind : {"Building", "Defense", "Trap"})
        if (const tinyxml2::XMLElement* pPiece = pElement->FirstChildElement(pKind))
        {
            record.nKind = kItemKindBuildingPiece;
            record.nBuildingId = HashStringId(pPiece->Attribute("IdRef") ? pPiece->Attribute("IdRef") : "");
            break;
        }
    pElement->QueryIntAttribute("NumberOfPhysicObjects", &record.nPhysicObjects);
    return true;
}

bool ReadBuildingRecord(SBuildingRecord& record, const tinyxml2::XMLElement* pElement)
{
    if (!ReadId(record.sId, pElement))
        return false;
    record.nId = HashStringId(record.sId.c_str());
    return true;
}

bool ReadNamedObjectRecord(SNamedObjectRecord& record, const tinyxml2::XMLElement* pElement)
{
    return ReadId(record.sId, pElement);
}

bool ReadLootList(SLootList& list, const tinyxml2::XMLElement* pElement)
{
    if (!ReadId(list.sName, pElement, "name"))
        return false;
    list.nId = HashStringId(list.sName.c_str());
    for (const tinyxml2::XMLElement* p = pElement->FirstChildElement("loot_level"); p;
         p = p->NextSiblingElement("loot_level"))
    {
        SLootLevel level;
        // Equal bounds pass, so 5 to 5 is a level, while 5 to 4 fails the whole list. Levels read
        // before the failure stay in it.
        if (p->QueryIntAttribute("min", &level.nMin) != tinyxml2::XML_SUCCESS ||
            p->QueryIntAttribute("max", &level.nMax) != tinyxml2::XML_SUCCESS || level.nMax < level.nMin)
            return false;
        list.levels.push_back(level);
    }
    return true;
}

bool ReadDestructibleRecord(SDestructibleRecord& record, const tinyxml2::XMLElement* pElement)
{
    if (!ReadId(record.sId, pElement))
        return false;
    record.nId = HashStringId(record.sId.c_str());
    return true;
}

bool ReadAttackWave(SAttackWave& wave, const tinyxml2::XMLElement* pElement)
{
    const char* pId = pElement ? pElement->Attribute("ID") : nullptr;
    if (!pId)
        return false;
    wave.nId = HashStringId(pId);
    pElement->QueryFloatAttribute("duration", &wave.fDuration);
    pElement->QueryFloatAttribute("startDuration", &wave.fStartDuration);
    return true;
}

bool ReadCampGlobalDesc(SCampGlobalDesc& desc, const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    pElement->QueryFloatAttribute("NpcRespawnTime", &desc.fNpcRespawnTime);
    return true;
}
