/*
 * Keeps the favourite camp ids and the games-list filters in memory and turns each into an XML
 * document and back. Favourites live in a fixed array where an empty mark stands for a free entry,
 * so adding, removing and saving scan it. Filters pass through one clamping step whether they come
 * from a caller or from a file. Both records are shared objects made on first use.
 */
#include "online/account/MenuPreferences.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>

namespace
{
// Brings any input into range: a flag of 7 becomes 1, an access value of 5 becomes 2 and -3
// becomes 0. The padding is zeroed, so equal filters are also equal byte for byte.
SGamesListFilters ClampFilters(SGamesListFilters filters)
{
    filters.m_bFilterEmpty = filters.m_bFilterEmpty ? 1 : 0;
    filters.m_bFilterFull = filters.m_bFilterFull ? 1 : 0;
    filters.m_bFilterFavorites = filters.m_bFilterFavorites ? 1 : 0;
    filters.m_nPad = 0;
    filters.m_nFilterAccess = std::clamp(filters.m_nFilterAccess, 0, CSaveMenus::kMaxFilterAccess);
    return filters;
}
} // namespace

void CFavoriteCamps::Clear()
{
    std::fill(std::begin(m_anIds), std::end(m_anIds), kEmpty);
}

bool CFavoriteCamps::Add(int32_t nId)
{
    if (nId == kEmpty)
        return false;
    // Looking for a duplicate first keeps an id at one entry, which is why Remove can stop at its
    // first match.
    if (Contains(nId))
        return true;
    for (int32_t& nEntry : m_anIds)
        if (nEntry == kEmpty)
        {
            nEntry = nId;
            return true;
        }
    return false;
}

bool CFavoriteCamps::Remove(int32_t nId)
{
    if (nId == kEmpty)
        return false;
    for (int32_t& nEntry : m_anIds)
        if (nEntry == nId)
        {
            nEntry = kEmpty;
            return true;
        }
    return false;
}

bool CFavoriteCamps::Contains(int32_t nId) const
{
    return nId != kEmpty && std::find(std::begin(m_anIds), std::end(m_anIds), nId) != std::end(m_anIds);
}

uint32_t CFavoriteCamps::CopyTo(int32_t* pDestination, uint32_t nCapacity) const
{
    uint32_t nCopied = 0;
    // A null destination copies nothing and gives 0.
    for (int32_t i = 0; pDestination && i < kMaxFavorites && nCopied < nCapacity; ++i)
        if (m_anIds[i] != kEmpty)
            pDestination[nCopied++] = m_anIds[i];
    return nCopied;
}

void CFavoriteCamps::SaveXml(tinyxml2::XMLDocument& document) const
{
    tinyxml2::XMLElement* pFavorites = document.NewElement("favorites");
    for (int32_t nId : m_anIds)
        if (nId != kEmpty)
        {
            tinyxml2::XMLElement* pCamp = document.NewElement("camp");
            pCamp->SetAttribute("id", nId);
            pFavorites->InsertEndChild(pCamp);
        }
    document.InsertEndChild(pFavorites);
}

bool CFavoriteCamps::LoadXml(const tinyxml2::XMLDocument& document)
{
    Clear();
    const tinyxml2::XMLElement* pFavorites = document.FirstChildElement("favorites");
    if (!pFavorites)
        return false;
    for (const tinyxml2::XMLElement* pCamp = pFavorites->FirstChildElement("camp"); pCamp;
         pCamp = pCamp->NextSiblingElement("camp"))
    {
        // Read wide, so that an id past 32 bits is refused rather than wrapped.
        int64_t nId = kEmpty;
        // Add also drops duplicates, the empty mark and, once all 100 entries are used, the rest
        // of the file's ids.
        if (pCamp->QueryInt64Attribute("id", &nId) == tinyxml2::XML_SUCCESS && nId >= INT32_MIN && nId <= INT32_MAX)
            Add(static_cast<int32_t>(nId));
    }
    return true;
}

CSaveMenus::SMenusOnlineSave::SMenusOnlineSave()
{
    m_Binding.SetElementName("Online");
    m_Binding.AddBool(&m_Filters.m_bFilterEmpty, "Filter_Empty");
    m_Binding.AddBool(&m_Filters.m_bFilterFull, "Filter_Full");
    m_Binding.AddBool(&m_Filters.m_bFilterFavorites, "Filter_Favorites");
    m_Binding.AddInt(&m_Filters.m_nFilterAccess, "Filter_Access");
    SetDefaults();
}

void CSaveMenus::SMenusOnlineSave::SetDefaults()
{
    m_Filters = SGamesListFilters();
}

void CSaveMenus::SetFilters(const SGamesListFilters& filters)
{
    m_Online.m_Filters = ClampFilters(filters);
}

void CSaveMenus::SaveXml(tinyxml2::XMLDocument& document) const
{
    m_Online.m_Binding.Save(document, nullptr);
}

bool CSaveMenus::LoadXml(const tinyxml2::XMLDocument& document)
{
    const bool bFound = m_Online.m_Binding.Load(&document);
    // The binding has written the file's raw values into the record, so they are clamped here,
    // even when nothing was found.
    m_Online.m_Filters = ClampFilters(m_Online.m_Filters);
    return bFound;
}

CFavoriteCamps& GetFavoriteCamps()
{
    static CFavoriteCamps s_Favorites; // main thread
    return s_Favorites;
}

CSaveMenus& GetSaveMenus()
{
    static CSaveMenus s_Menus; // main thread
    return s_Menus;
}
