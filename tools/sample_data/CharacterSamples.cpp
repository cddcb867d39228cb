#include "tools/sample_data/CharacterSamples.h"

#include "game/data/database/EncipheredFiles.h"
#include "game/player/actions/PersoTeleportBase.h"
#include "game/player/character/Personnage.h"
#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/SampleData.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string>

namespace SampleData
{
namespace
{
constexpr const char* kCrateMesh = "/ObjetCommun/Objects/Props/Crate/crate.cmh";

struct SLocator
{
    const char* pName;
    float x, z;
};
// On the flat block (centred at (-1000, 0, -1000)): the base's door outside and inside, the chest's place
// and a teleporter pair, apart from the spawn at the block's centre.
constexpr SLocator kLocators[] = {
    {CPersoComponent_TeleportBase::kBunkerIn, 300.0f, -300.0f},
    {CPersoComponent_TeleportBase::kBunkerOut, -700.0f, -700.0f},
    {CPersonnage::kPrivateChestLocator, 200.0f, 250.0f},
    {"POS_ENTRY_TELEPORT_A", -300.0f, 500.0f},
    {"POS_EXIT_TELEPORT_A", 600.0f, 600.0f},
};
} // namespace

void AddCharacterItems(SWorldDescriptionData& world)
{
    world.items.push_back(SItemData{"ID_BACKPACK_01_01", "", "Backpack"});
    world.items.back().slots = {"SLOT_BACKPACK"};
    world.workshops.push_back(SBuildingData{CPersonnage::kPrivateChestBuilding, kCrateMesh, {kCrateMesh}});
    world.workshops.back().nLevelMin = 1;
    world.workshops.back().nLevelMax = 1;
}

void AddCharacterQuests(std::vector<SQuestGiverData>& givers)
{
    // The quest whose completion opens the base's door, given in the camp by the first giver.
    if (givers.empty())
        return;
    givers.front().quests.push_back(
        {"Quests",
         {{"QuestID", CPersoComponent_TeleportBase::kBunkerQuest},
          {"RaidID", kCampRaidId},
          {"QuestTextTitleID", "TXT_QUEST_BUNKER_TITLE"}},
         "",
         {}});
}

bool AddTravelLocators(const std::filesystem::path& root, std::vector<SLodGroupPlacement>& placements)
{
    bool bOk = true;
    for (const SLocator& locator : kLocators)
    {
        const std::string sFile = std::string(kBlockFolder) + locator.pName + ".xml";
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pRoot = doc.NewElement("group");
        doc.InsertEndChild(pRoot);
        pRoot->SetAttribute("type", "surface");
        pRoot->SetAttribute("random", false);
        pRoot->SetAttribute("id", locator.pName);
        // An outline without collision: a place, not an obstacle.
        pRoot->InsertNewChildElement("surface")->SetAttribute("file", kCampSurfaceMesh);
        const std::string sPath = (root / sFile).string();
        if (!SaveCipheredXML(sPath.c_str(), doc))
        {
            std::fprintf(stderr, "sample data: cannot write the locator (%s)\n", sPath.c_str());
            bOk = false;
            continue;
        }
        SLodGroupPlacement& placement = placements.emplace_back();
        placement.sGroupFile = sFile;
        placement.instances.resize(1);
        placement.instances[0].aPosition[0] = locator.x;
        placement.instances[0].aPosition[2] = locator.z;
    }
    return bOk;
}
} // namespace SampleData
