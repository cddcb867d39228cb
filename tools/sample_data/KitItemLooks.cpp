/*
 * Fills in text ids and icons on item, building and NPC records that the caller has already built,
 * and supplies the icon name and id pairs for the text-id header. Records are matched by exact id
 * or name, and one that is not yet in its list is passed over silently, so each function has to
 * run after the records it looks for are added. The kit pass overwrites a text id, while the pass
 * for the other items only fills an empty one.
 */
#include "tools/sample_data/KitItemLooks.h"

#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/WalkerSamples.h"

#include <cstring>

namespace SampleData
{
namespace
{
struct SKitItemLook
{
    const char* pItem;
    const char* pTextId; // null: the item keeps its own
    const char* pIcon;
};
constexpr SKitItemLook kKitLooks[] = {{"ID_BACKPACK_01_01", "TXT_ITEM_BACKPACK", "ICON_ITEM_BACKPACK"},
                                      {"ID_WEAPON_BASEBALL_BAT", "TXT_ITEM_BASEBALL_BAT", "ICON_ITEM_BASEBALL_BAT"},
                                      {"ID_TOOL_FLASHLIGHT", nullptr, "ICON_ITEM_FLASHLIGHT"}};
// The names of the other items, each "TXT_ITEM_" and the item's id without its "ID_" (texts of the common
// bank).
constexpr const char* kNamedItems[] = {"ID_RIFLE", "ID_BULLETS", "ID_SCOPE", "ID_JACKET", "ID_POTION", "ID_STEW",
                                       "ID_WATER_BOTTLE", "ID_FLASK", "ID_HAMMER", "ID_TORCH", "ID_BAG", "ID_BREAD",
                                       "ID_BANDAGE", "ID_DOG", "ID_PLANK", "ID_KIT_WORKSHOP", "ID_KIT_SPIKES",
                                       "ID_QUEST_OBJECT_DEBUG_ITEM", "ID_PET_CROW", "ID_PISTOL", "ID_LONGBOW",
                                       "ID_CROSSBOW", "ID_JAVELIN", "ID_GRENADE", "ID_LANDMINE", "ID_FLAMETHROWER",
                                       "ID_MOLOTOV", "ID_MOLOTOV_CHARGE", "ID_PISTOL_ROUNDS", "ID_EXPLOSIVE_ROUNDS",
                                       "ID_ARROWS", "ID_BOLTS", "ID_JAVELIN_SHAFT", "ID_GRENADE_CHARGE",
                                       "ID_BAIT_CHARGE", "ID_KIT_CHEST", "ID_TORCH_STUB", "ID_WOOD",
                                       "ID_DEBUG_BULLET_BUNDLE", "ID_SUPPLY_CRATE"};
} // namespace

void NameStartingKitItems(SWorldDescriptionData& world)
{
    for (SItemData& item : world.items)
        for (const SKitItemLook& look : kKitLooks)
            if (item.sId == look.pItem)
            {
                // The flashlight's null leaves the text id set where the item was made, and
                // assigning a null pointer to a std::string would be undefined.
                if (look.pTextId)
                    item.sTextId = look.pTextId;
                item.sIcon = look.pIcon;
            }
}

void NameSampleItems(SWorldDescriptionData& world)
{
    // Skipping the first three characters assumes that each listed id starts with "ID_":
    // "ID_RIFLE" becomes "TXT_ITEM_RIFLE". An item that already has a text id keeps it.
    for (SItemData& item : world.items)
        for (const char* pItem : kNamedItems)
            if (item.sId == pItem && item.sTextId.empty())
                item.sTextId = std::string("TXT_ITEM_") + (pItem + 3);
}

void AddKitIconIds(std::vector<std::pair<std::string, int32_t>>& ids)
{
    // The ids come from this table and not from kKitLooks, so an icon name added there needs its
    // entry here too.
    for (const SSamplePollIcon& icon : kSampleItemIcons)
        ids.emplace_back(icon.pName, int32_t(icon.nId));
}

// ---- the level map's icons ----
namespace
{
constexpr const char* kWorkshopId = "ID_WORKSHOP";
constexpr const char* kWorkshopMapIcon = "ICON_MAP_WORKSHOP";
constexpr const char* kTalkerMapIcon = "ICON_MAP_TALKER";
} // namespace

void GiveBuildingMapIcons(SWorldDescriptionData& world)
{
    // AddStartingKit calls this as soon as it has filled the workshops, so buildings appended
    // later are not visited.
    for (SBuildingData& building : world.workshops)
        if (building.sId == kWorkshopId)
            building.sMapIcon = kWorkshopMapIcon;
}

void GiveNpcMapIcons(std::vector<SNpcDescriptionData>& npcs)
{
    for (SNpcDescriptionData& npc : npcs)
        if (npc.sName == kCampTalkerNpc)
            npc.sIcon = kTalkerMapIcon;
}

void AddMapIconIds(std::vector<std::pair<std::string, int32_t>>& ids)
{
    for (const SSamplePollIcon& icon : kSampleMapIcons)
        ids.emplace_back(icon.pName, int32_t(icon.nId));
}
} // namespace SampleData
