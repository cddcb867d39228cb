/*
 * Builds the NPC data as one XML tree in memory and saves it enciphered in a single call at the
 * end. Descriptions, groups and waves become children of the same root, each list in the caller's
 * order. That order carries meaning: the reading table numbers groups and waves by document order
 * and looks them up by first match, so of two groups with the same name the second cannot be
 * reached by name. Names and references are written as given, without a check that they resolve.
 */
#include "game/npc/description/NpcDescriptionWriter.h"

#include "game/data/database/EncipheredFiles.h"

#include <tinyxml2.h>

namespace
{
// Leaves the attribute out for an empty value, because the reader tells absent from present: a
// wave info without "group" silently has no group, while one with an unknown name is reported.
void SetIfAny(tinyxml2::XMLElement* pElement, const char* pName, const std::string& sValue)
{
    if (!sValue.empty())
        pElement->SetAttribute(pName, sValue.c_str());
}

tinyxml2::XMLElement* AddComponent(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent,
                                   const SNpcComponentData& component)
{
    tinyxml2::XMLElement* pElement = pParent->InsertNewChildElement(component.sElement.c_str());
    // Setting an attribute that already exists replaces its value, so a name listed twice keeps
    // the last one.
    for (const auto& [sName, sValue] : component.attributes)
        pElement->SetAttribute(sName.c_str(), sValue.c_str());
    // Recursion writes nested elements to whatever depth the data has; a component without
    // children ends it.
    for (const SNpcComponentData& child : component.children)
        AddComponent(doc, pElement, child);
    return pElement;
}

void AddTextChild(tinyxml2::XMLElement* pParent, const char* pName, const std::string& sText)
{
    pParent->InsertNewChildElement(pName)->SetText(sText.c_str());
}
} // namespace

bool WriteNpcDescriptions(const char* pPath, const std::vector<SNpcDescriptionData>& descriptions,
                          const std::vector<SNpcGroupData>& groups, const std::vector<SNpcWaveData>& waves)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("NpcDescription");
    doc.InsertEndChild(pRoot);
    for (const SNpcDescriptionData& npc : descriptions)
    {
        tinyxml2::XMLElement* pNpc = pRoot->InsertNewChildElement("Npc");
        pNpc->SetAttribute("name", npc.sName.c_str());
        pNpc->SetAttribute("dynamic_instances", npc.nInstances);
        SetIfAny(pNpc, "TextName", npc.sTextName);
        SetIfAny(pNpc, "Icon2D", npc.sIcon);
        SetIfAny(pNpc, "Portrait", npc.sPortrait);
        SetIfAny(pNpc, "RequieredforQuest", npc.sRequiredQuest);
        SetIfAny(pNpc, "Category", npc.sCategory);
        if (npc.bRandomSpawn)
            pNpc->SetAttribute("RandomSpawn", true);
        for (const SNpcComponentData& component : npc.components)
            AddComponent(doc, pNpc, component);
    }
    for (const SNpcGroupData& group : groups)
    {
        tinyxml2::XMLElement* pGroup = pRoot->InsertNewChildElement("NpcGroup");
        pGroup->SetAttribute("GroupID", group.sName.c_str());
        for (const SNpcGroupEntryData& entry : group.entries)
        {
            tinyxml2::XMLElement* pType = pGroup->InsertNewChildElement("NpcTypeList");
            // All four values are written as child elements with text, even when zero, since
            // ReadGroups skips an entry that lacks one of them.
            AddTextChild(pType, "NpcID", entry.sNpc);
            AddTextChild(pType, "NpcMin", std::to_string(entry.nMin));
            AddTextChild(pType, "NpcMax", std::to_string(entry.nMax));
            AddTextChild(pType, "CampLvlAppear", std::to_string(entry.nCampLevelAppear));
        }
    }
    for (const SNpcWaveData& wave : waves)
    {
        tinyxml2::XMLElement* pWave = pRoot->InsertNewChildElement("NpcWave");
        pWave->SetAttribute("WaveID", wave.sName.c_str());
        for (const SNpcWaveInfoData& info : wave.infos)
        {
            tinyxml2::XMLElement* pInfo = pWave->InsertNewChildElement("WaveInfo");
            pInfo->SetAttribute("time", info.fTime);
            SetIfAny(pInfo, "group", info.sGroup);
            // Bools come out as "true" or "false", which QueryNpcBool accepts as well as integers.
            pInfo->SetAttribute("scalePlayers", info.bScalePlayers);
            pInfo->SetAttribute("spawnDay", info.bSpawnDay);
        }
    }
    return SaveCipheredXML(pPath, doc);
}
