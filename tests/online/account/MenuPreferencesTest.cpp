// The games list's favourite camps and filters, and their files.
#include "online/account/MenuPreferences.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace
{
// Makes room for the largest possible list, then cuts the vector to the count CopyTo reports.
// Holes are not copied, so the result is the favourites in slot order.
std::vector<int32_t> Ids(const CFavoriteCamps& favorites)
{
    std::vector<int32_t> ids(CFavoriteCamps::kMaxFavorites);
    ids.resize(favorites.CopyTo(ids.data(), static_cast<uint32_t>(ids.size())));
    return ids;
}

TEST(FavoriteCamps, AddKeepsOneEntryRemovalLeavesAHoleAndTheListIsBounded)
{
    CFavoriteCamps favorites;
    EXPECT_TRUE(favorites.Add(11));
    // Adding a camp that is already listed counts as success but makes no second entry.
    EXPECT_TRUE(favorites.Add(11));
    EXPECT_TRUE(favorites.Add(22));
    EXPECT_TRUE(favorites.Add(33));
    EXPECT_EQ(Ids(favorites), (std::vector<int32_t>{11, 22, 33}));
    EXPECT_TRUE(favorites.Remove(22));
    EXPECT_FALSE(favorites.Remove(22));
    EXPECT_EQ(Ids(favorites), (std::vector<int32_t>{11, 33}));
    EXPECT_TRUE(favorites.Add(44)); // fills the hole
    // 44 stands between 11 and 33 because it took the slot that 22 left, not the end of the list.
    EXPECT_EQ(Ids(favorites), (std::vector<int32_t>{11, 44, 33}));
    int32_t first[2];
    // Three favourites are stored, but the copy stops at the capacity it was given.
    EXPECT_EQ(favorites.CopyTo(first, 2), 2u);
    // This value marks a free slot, so it can be neither stored nor found.
    EXPECT_FALSE(favorites.Add(CFavoriteCamps::kEmpty));
    EXPECT_FALSE(favorites.Contains(CFavoriteCamps::kEmpty));

    favorites.Clear();
    // Fills all 100 slots with 1000 to 1099, so the next new id has no place.
    for (int32_t i = 0; i < CFavoriteCamps::kMaxFavorites; ++i)
        ASSERT_TRUE(favorites.Add(1000 + i));
    EXPECT_FALSE(favorites.Add(5)) << "a 101st favourite";
    EXPECT_TRUE(favorites.Contains(1099));
}

TEST(FavoriteCamps, TheFileRoundTripsAndCampsWithoutAnIdAddNothing)
{
    CFavoriteCamps favorites;
    favorites.Add(7);
    // Negative ids are ordinary ids and have to survive the file.
    favorites.Add(-20);
    tinyxml2::XMLDocument document;
    favorites.SaveXml(document);
    CFavoriteCamps loaded;
    // Present before the load and gone after it: loading replaces the list and does not merge into
    // it.
    loaded.Add(99);
    EXPECT_TRUE(loaded.LoadXml(document));
    EXPECT_EQ(Ids(loaded), (std::vector<int32_t>{7, -20}));

    struct SCase
    {
        const char* pText;
        std::vector<int32_t> ids;
    } cases[] = {
        {"<favorites><camp/><camp id=\"x\"/><camp id=\"3\"/></favorites>", {3}},
        {"<favorites><camp id=\"3\"/><camp id=\"3\"/></favorites>", {3}},
        {"<other/>", {}},
        {"<favorites><camp id=\"99999999999\"/></favorites>", {}},
    };
    for (const SCase& c : cases)
    {
        tinyxml2::XMLDocument bad;
        ASSERT_EQ(bad.Parse(c.pText), tinyxml2::XML_SUCCESS);
        // Gives every case something to lose. Even a document with another root has to leave the
        // list empty, and an id beyond the int32_t range adds nothing.
        loaded.Add(1);
        loaded.LoadXml(bad);
        EXPECT_EQ(Ids(loaded), c.ids) << c.pText;
    }
}

TEST(SaveMenus, FiltersKeepTheirDefaultsForMissingAttributesAndAreClamped)
{
    CSaveMenus menus;
    const SGamesListFilters defaults = menus.GetFilters();
    EXPECT_EQ(defaults.m_bFilterEmpty, 1);
    EXPECT_EQ(defaults.m_bFilterFull, 1);
    EXPECT_EQ(defaults.m_bFilterFavorites, 0);
    EXPECT_EQ(defaults.m_nFilterAccess, 0);

    struct SCase
    {
        const char* pText;
        uint8_t bEmpty, bFull, bFavorites;
        int32_t nAccess;
    } cases[] = {
        {"<Online Filter_Empty=\"0\" Filter_Full=\"0\" Filter_Favorites=\"1\" Filter_Access=\"2\"/>", 0, 0, 1, 2},
        {"<Online Filter_Access=\"1\"/>", 1, 1, 0, 1},
        {"<Online Filter_Access=\"-7\" Filter_Favorites=\"200\"/>", 1, 1, 1, 0},
        {"<Online Filter_Access=\"2147483647\"/>", 1, 1, 0, CSaveMenus::kMaxFilterAccess},
        {"<Other Filter_Access=\"1\"/>", 1, 1, 0, 0},
    };
    for (const SCase& c : cases)
    {
        // A new object for each case, so an attribute missing from the text shows the default and
        // not the value of the case before. Of the odd values, 200 becomes 1 for a flag, -7
        // becomes 0, and the largest int32_t becomes kMaxFilterAccess.
        CSaveMenus loaded;
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.pText), tinyxml2::XML_SUCCESS);
        loaded.LoadXml(document);
        const SGamesListFilters f = loaded.GetFilters();
        EXPECT_EQ(f.m_bFilterEmpty, c.bEmpty) << c.pText;
        EXPECT_EQ(f.m_bFilterFull, c.bFull) << c.pText;
        EXPECT_EQ(f.m_bFilterFavorites, c.bFavorites) << c.pText;
        EXPECT_EQ(f.m_nFilterAccess, c.nAccess) << c.pText;
    }

    SGamesListFilters chosen;
    chosen.m_bFilterFull = 0;
    // 2 lies within the accepted range, as the first case above shows, so clamping does not alter
    // it on the way through the file.
    chosen.m_nFilterAccess = 2;
    menus.SetFilters(chosen);
    tinyxml2::XMLDocument document;
    menus.SaveXml(document);
    // Starts from the defaults, so a 0 and a 2 read below can only have come from the document.
    CSaveMenus loaded;
    EXPECT_TRUE(loaded.LoadXml(document));
    EXPECT_EQ(loaded.GetFilters().m_bFilterFull, 0);
    EXPECT_EQ(loaded.GetFilters().m_nFilterAccess, 2);
}
} // namespace
