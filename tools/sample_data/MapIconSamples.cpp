/*
 * Sets the level-map icons of the workshop and the camp's talker, found by exact id and name among
 * records already added, and appends the map icons' ids to a caller's list.
 */
#include "tools/sample_data/MapIconSamples.h"

#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/WalkerSamples.h"

namespace SampleData
{
namespace
{
constexpr const char* kWorkshopId = "ID_WORKSHOP";
constexpr const char* kWorkshopMapIcon = "ICON_MAP_WORKSHOP";
constexpr const char* kTalkerMapIcon = "ICON_MAP_TALKER";
} // namespace

void GiveBuildingMapIcons(SWorldDescriptionData& world)
{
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
    // Appends only, so pairs that the caller gathered before stay in front.
    for (const SSamplePollIcon& icon : kSampleMapIcons)
        ids.emplace_back(icon.pName, int32_t(icon.nId));
}
} // namespace SampleData
