/*
 * Writes a box-shaped trigger to disk, as a mesh with one node and an XML group that refers to it,
 * and supplies the records that tie it to a block, a level and two quests. The pieces meet through
 * shared strings: kShowcaseTriggerId is the group's id and the TriggerID of both quests' targets,
 * and the group's path is repeated in the placement and the level info. Only WriteShowcaseTrigger
 * touches the disk.
 */
#include "tools/sample_data/showcase/ShowcaseTrigger.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <tinyxml2.h>

#include "engine/scene/mesh/MeshFileWriter.h"
#include "game/data/database/EncipheredFiles.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "tools/sample_data/SampleData.h"

namespace SampleData
{
namespace
{
// The trigger node's box is read from its first four vertices: the centre, then the three axes, each as long
// as its half side divided by the item's extent scale.
constexpr float kTriggerExtentScale = 100.0f;

CMeshFileWriter TriggerMesh()
{
    const float* c = kShowcaseTriggerCentre;
    // 100 / 100 = 1, so the axis vertices are one unit long and scale back to the half side of
    // 100.
    const float h = kShowcaseTriggerHalf / kTriggerExtentScale;
    const float e[3] = {kShowcaseTriggerHalf, kShowcaseTriggerHalf, kShowcaseTriggerHalf};
    CMeshFileWriter w;
    // The sphere around a cube has the half side times the square root of 3 as radius, here about
    // 173.
    w.Header(c, kShowcaseTriggerHalf * 1.7320508f, e, 0);
    // Only the first vertex is a position; the other three are bare axes, so the centre is not
    // added to them.
    MeshSamples::AddQuadNode(w, 0, "trigger_herb", {{c[0], c[1], c[2]}, {h, 0, 0}, {0, h, 0}, {0, 0, h}}, {});
    w.End();
    return w;
}
} // namespace

bool WriteShowcaseTrigger(const std::filesystem::path& root)
{
    bool bOk = true;
    std::error_code error;
    std::filesystem::create_directories(root / kShowcaseTriggerFolder, error);
    // The + 1 skips the leading slash: joined to an absolute path, root would be discarded and the
    // files would land outside it. The group's XML below keeps the slash.
    const std::string sBase = (root / (kShowcaseTriggerMesh + 1)).replace_extension().string();
    for (const char* pExtension : {".p3m", ".cmh"})
    {
        const std::string sPath = sBase + pExtension;
        if (!TriggerMesh().Save(sPath.c_str()))
        {
            std::fprintf(stderr, "sample data: cannot write the trigger's mesh (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    tinyxml2::XMLDocument doc;
    // The document owns its elements and frees them, so none is deleted here.
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "trigger");
    pRoot->SetAttribute("random", false);
    pRoot->SetAttribute("id", kShowcaseTriggerId);
    pRoot->InsertNewChildElement("trigger")->SetAttribute("file", kShowcaseTriggerMesh);
    const std::string sGroup = (root / kShowcaseTriggerGroup).string();
    if (!SaveCipheredXML(sGroup.c_str(), doc))
    {
        std::fprintf(stderr, "sample data: cannot write the group file (%s)\n", sGroup.c_str());
        bOk = false;
    }
    return bOk;
}

void AddShowcaseTriggerPlacement(std::vector<SLodGroupPlacement>* pPlacements)
{
    // The reference holds only until the vector grows again, so the entry is filled before
    // anything else is added.
    SLodGroupPlacement& placement = pPlacements->emplace_back();
    placement.sGroupFile = kShowcaseTriggerGroup;
    placement.instances.resize(1);
}

SLevelInfo ShowcaseTriggerInfo()
{
    SLevelInfo info;
    info.sFile = kShowcaseTriggerGroup;
    info.bHasPos = info.bHasRot = true;
    return info;
}

SQuestGiverData ShowcaseTriggerQuest()
{
    // Built from the inside out: the target goes into the trigger, the trigger into the quest.
    SQuestElementData target{"Target", {{"ID", "ID_PLAYER"}, {"TriggerID", kShowcaseTriggerId}}, "", {}};
    SQuestElementData stand{"Trigger", {{"ID", "1"}}, "", {target}};
    SQuestElementData quest{"Quests",
                            {{"QuestID", kShowcaseTriggerQuest},
                             {"RaidID", kCampRaidId},
                             {"QuestTextTitleID", kShowcaseTriggerQuestTitle}},
                            "",
                            {stand}};
    SQuestGiverData giver;
    giver.sGiver = kShowcaseQuestGiver;
    giver.quests.push_back(quest);
    giver.quests.push_back(BunkerDustQuest());
    return giver;
}

SQuestElementData BunkerDustQuest()
{
    // The same target as the herb quest's, with the FX element beside it as a second child of the
    // trigger.
    SQuestElementData target{"Target", {{"ID", "ID_PLAYER"}, {"TriggerID", kShowcaseTriggerId}}, "", {}};
    SQuestElementData dust{"FX", {{"All", "bunker_dust"}}, "", {}};
    SQuestElementData stand{"Trigger", {{"ID", "1"}}, "", {target, dust}};
    return {"Quests",
            {{"QuestID", kBunkerQuest}, {"RaidID", kCampRaidId}, {"QuestTextTitleID", kBunkerQuestTitle}},
            "",
            {stand}};
}
} // namespace SampleData
