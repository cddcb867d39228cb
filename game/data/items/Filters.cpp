/*
 * Builds the table of inventory filters from XML, and from it the filter list of a single record.
 * The table comes first, because each record's list begins with a copy of the table's shared
 * filters. Names are compared by their hashes throughout.
 */
#include "game/data/items/Filters.h"

#include "game/data/items/Modifiers.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

void SFilter::Clear()
{
    *this = SFilter{};
    // Differs from the struct default of 0xFFFFFFFF, so a cleared filter does not carry the menu
    // id of a table entry read without "menuName".
    nMenuNameId = 0;
}

// Linear search on both ids, so one filter name can stand under several menus. The pointer refers
// into the vector and is no longer valid once the table is read again.
const SFilter* SFilterTable::Find(uint32_t nId, uint32_t nMenuNameId, int32_t* pIndex) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].nId == nId && entries[i].nMenuNameId == nMenuNameId)
        {
            if (pIndex)
                *pIndex = static_cast<int32_t>(i);
            return &entries[i];
        }
    if (pIndex)
        *pIndex = -1;
    return nullptr;
}

void ReadFilterTable(SFilterTable& table, const tinyxml2::XMLElement* pFilters)
{
    // Emptied before the null test, so a missing element gives an empty table, not the previous
    // one.
    table.entries.clear();
    if (!pFilters)
        return;
    for (const tinyxml2::XMLElement* p = pFilters->FirstChildElement("filter"); p; p = p->NextSiblingElement("filter"))
    {
        SFilter& filter = table.entries.emplace_back();
        const char* pName = p->Attribute("name");
        filter.sName = pName ? pName : "";
        filter.nId = HashStringId(filter.sName.c_str());
        // The lookup runs only for a present attribute; otherwise the default id of -1 stays.
        if (const char* pText = p->Attribute("textID"))
            filter.nTextId = CTextTable::GetTextId(pText);
        if (const char* pSprite = p->Attribute("spriteID"))
            filter.nSpriteId = CTextTable::GetTextId(pSprite);
        if (const char* pAlt = p->Attribute("altSpriteID"))
            filter.nAltSpriteId = CTextTable::GetTextId(pAlt);
        ReadBoolAttribute(p, "sharedFilter", filter.bShared);
        if (const char* pMenu = p->Attribute("menuName"))
            filter.nMenuNameId = HashStringId(pMenu);
    }
}

bool SItemFilterList::Contains(uint32_t nId) const
{
    for (const SItemFilter& filter : entries)
        if (filter.nId == nId)
            return true;
    return false;
}

void BuildItemFilterList(SItemFilterList& list, const tinyxml2::XMLElement* pRecord, const SFilterTable& table)
{
    // No duplicates are removed: a record that names a shared filter itself holds it twice.
    list.entries.clear();
    for (const SFilter& filter : table.entries)
        if (filter.bShared)
            list.entries.push_back(SItemFilter{filter.nId, filter.sName});
    // Tested after the shared filters are copied, so a null record still receives them.
    if (!pRecord)
        return;
    for (const tinyxml2::XMLElement* p = pRecord->FirstChildElement("filter"); p; p = p->NextSiblingElement("filter"))
    {
        const char* pName = p->Attribute("name");
        list.entries.push_back(SItemFilter{HashStringId(pName ? pName : ""), pName ? pName : ""});
    }
}
