#include "tools/sample_data/KitItemLooks.h"

#include "tools/resource_samples/ResourceSamples.h"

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
} // namespace

void NameStartingKitItems(SWorldDescriptionData& world)
{
    for (SItemData& item : world.items)
        for (const SKitItemLook& look : kKitLooks)
            if (item.sId == look.pItem)
            {
                if (look.pTextId)
                    item.sTextId = look.pTextId;
                item.sIcon = look.pIcon;
            }
}

void AddKitIconIds(std::vector<std::pair<std::string, int32_t>>& ids)
{
    for (const SSamplePollIcon& icon : kSampleItemIcons)
        ids.emplace_back(icon.pName, int32_t(icon.nId));
}
} // namespace SampleData
