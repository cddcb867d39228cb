#pragma once
// Inventory filters: the table of the world description's "Filters", and the filter list of each item,
// recipe and skill (every shared filter first, then the record's own "filter" children).
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

struct SFilter
{
    uint32_t nId = 0;        // HashStringId of "name"
    int32_t nTextId = -1;
    int32_t nSpriteId = -1;
    int32_t nAltSpriteId = -1;
    bool bShared = false;
    uint32_t nMenuNameId = 0xFFFFFFFFu; // HashStringId of "menuName"
    std::string sName;

    // The empty selection of the filter screens.
    void Clear();
};

struct SFilterTable
{
    std::vector<SFilter> entries;
    // The first entry with both ids, and its index; null and -1 when none.
    const SFilter* Find(uint32_t nId, uint32_t nMenuNameId, int32_t* pIndex = nullptr) const;
};
// Reads the "filter" children of the "Filters" element.
void ReadFilterTable(SFilterTable& table, const tinyxml2::XMLElement* pFilters);

struct SItemFilter
{
    uint32_t nId = 0;
    std::string sName;
};
struct SItemFilterList
{
    std::vector<SItemFilter> entries;
    bool Contains(uint32_t nId) const;
};
void BuildItemFilterList(SItemFilterList& list, const tinyxml2::XMLElement* pRecord, const SFilterTable& table);
