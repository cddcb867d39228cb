#pragma once
// What the player chose in the online games list, kept between runs in the save folder: the favourite
// camps ("favorites.xml") and the games-list filters ("menus.xml"). The games-list screens read and change
// them; the save manager writes and reads their files (each is an ISaveXmlOwner). Main thread.
#include "engine/foundation/io/XmlFieldBinding.h"
#include "online/account/SaveXMLManager.h"

#include <cstdint>

// 100 camp ids (cloud save ids), -1 for an empty entry; added into the first free entry, removal leaves a
// hole.
class CFavoriteCamps final : public ISaveXmlOwner
{
public:
    static constexpr int32_t kMaxFavorites = 100;
    static constexpr int32_t kEmpty = -1;

    CFavoriteCamps() { Clear(); }
    void Clear();
    // True when the id is there already or was stored; false when all entries are used or the id is the
    // empty mark.
    bool Add(int32_t nId);
    // Empties the first entry of that id; false when none holds it.
    bool Remove(int32_t nId);
    bool Contains(int32_t nId) const;
    // The ids in entry order, at most nCapacity; their number.
    uint32_t CopyTo(int32_t* pDestination, uint32_t nCapacity) const;

    // "favorites" with one "camp" element (attribute "id") per entry in use. Loading empties the list first;
    // a camp without a readable id adds nothing.
    void SaveXml(tinyxml2::XMLDocument& document) const override;
    bool LoadXml(const tinyxml2::XMLDocument& document) override;
    bool HoldsSecret() const override { return false; }

private:
    int32_t m_anIds[kMaxFavorites];
};

// The filters exchanged with the games list (8 bytes).
struct SGamesListFilters
{
    uint8_t m_bFilterEmpty = 1;
    uint8_t m_bFilterFull = 1;
    uint8_t m_bFilterFavorites = 0;
    uint8_t m_nPad = 0;
    int32_t m_nFilterAccess = 0;
};
static_assert(sizeof(SGamesListFilters) == 8);

// The games-list filters, saved as the element "Online" with "Filter_Empty", "Filter_Full",
// "Filter_Favorites" (flags) and "Filter_Access" (0 to kMaxFilterAccess). A missing attribute keeps its
// value; flags read as 0 or 1 and the access filter is clamped into its range.
class CSaveMenus final : public ISaveXmlOwner
{
public:
    static constexpr int32_t kMaxFilterAccess = 2;

    // The menu-preference records: each an option binding with its defaults.
    struct SMenusSave
    {
        SMenusSave() = default;
        SMenusSave(const SMenusSave&) = delete; // the binding points into the record
        SMenusSave& operator=(const SMenusSave&) = delete;
        virtual ~SMenusSave() = default;
        virtual void SetDefaults() = 0;
        CXMLBinding m_Binding;
    };
    struct SMenusOnlineSave final : SMenusSave
    {
        SMenusOnlineSave();
        void SetDefaults() override;
        SGamesListFilters m_Filters;
    };

    CSaveMenus() = default;
    SGamesListFilters GetFilters() const { return m_Online.m_Filters; }
    void SetFilters(const SGamesListFilters& filters);

    void SaveXml(tinyxml2::XMLDocument& document) const override;
    bool LoadXml(const tinyxml2::XMLDocument& document) override;
    bool HoldsSecret() const override { return false; }

private:
    SMenusOnlineSave m_Online;
};

// The process-wide records (made on first use).
CFavoriteCamps& GetFavoriteCamps();
CSaveMenus& GetSaveMenus();
