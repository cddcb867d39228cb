// NPC groups and waves of "NpcDescription.xml", read after every "Npc" so that groups can name any
// description and waves any group.
#include "game/npc/description/NpcDescriptionTable.h"

#include "game/data/database/DataMessage.h"

#include <tinyxml2.h>

#include <cstdlib>

namespace
{
// The text of a child element, null when the child or its text is missing.
const char* ChildText(const tinyxml2::XMLElement* pParent, const char* pName)
{
    const tinyxml2::XMLElement* p = pParent->FirstChildElement(pName);
    return p ? p->GetText() : nullptr;
}

// A bool attribute of the NPC data: "true", "false" or an integer (non-zero is true). False when absent or
// unparsable (the value is then untouched).
bool QueryNpcBool(const tinyxml2::XMLElement* pElement, const char* pName, uint8_t* pOut)
{
    // The integer reading goes first: "2" is stored as 1 and "0" as 0. "true" is no integer, so it
    // falls through to the bool query below.
    int nValue = 0;
    if (pElement->QueryIntAttribute(pName, &nValue) == tinyxml2::XML_SUCCESS)
    {
        *pOut = nValue != 0 ? 1 : 0;
        return true;
    }
    bool bValue = false;
    // Returning before the store keeps the caller's default. ReadWaves relies on this: without the
    // attributes, bScalePlayers stays 0 and bSpawnDay stays 1.
    if (pElement->QueryBoolAttribute(pName, &bValue) != tinyxml2::XML_SUCCESS)
        return false;
    *pOut = bValue ? 1 : 0;
    return true;
}
} // namespace

// Resolves each NPC name to a description index while reading, so the descriptions must already be
// in the table. Waves store indices into m_Groups, so ReadWaves has to run again whenever the
// groups are read again.
void CNpcDescriptionTable::ReadGroups(const tinyxml2::XMLElement* pRoot)
{
    // Emptied before the checks, so a root without groups leaves an empty list and not the
    // previous one.
    m_Groups.clear();
    if (!pRoot || !pRoot->FirstChildElement("NpcGroup"))
    {
        DataMessage("Pas de groupes definis dans NpcDescription.xml !");
        return;
    }
    for (const tinyxml2::XMLElement* pGroup = pRoot->FirstChildElement("NpcGroup"); pGroup;
         pGroup = pGroup->NextSiblingElement("NpcGroup"))
    {
        const char* pName = pGroup->Attribute("GroupID");
        if (!pName)
        {
            DataMessage("NpcDescription.xml : NpcGroup without GroupID skipped");
            continue;
        }
        // The reference stays valid for the rest of this pass because nothing else is added to
        // m_Groups until the next group. A group without a usable "NpcTypeList" is kept with no
        // entries, so waves can still name it.
        SNpcGroup& group = m_Groups.emplace_back();
        group.sName = pName;
        group.nId = NpcNameId(pName);
        if (!pGroup->FirstChildElement("NpcTypeList"))
            DataMessage("NpcDescription.xml : NpcGroup %s, pas de type de npc dans le groupe", pName);
        for (const tinyxml2::XMLElement* pType = pGroup->FirstChildElement("NpcTypeList"); pType;
             pType = pType->NextSiblingElement("NpcTypeList"))
        {
            const char* pNpc = ChildText(pType, "NpcID");
            const char* pMin = ChildText(pType, "NpcMin");
            const char* pMax = ChildText(pType, "NpcMax");
            const char* pLevel = ChildText(pType, "CampLvlAppear");
            // Checked before the entry is added, so an incomplete element leaves no half-filled
            // entry behind.
            if (!pNpc || !pMin || !pMax || !pLevel)
            {
                DataMessage("NpcDescription.xml : NpcGroup %s, NpcTypeList without NpcID, NpcMin, NpcMax or "
                            "CampLvlAppear skipped",
                            pName);
                continue;
            }
            SNpcGroupEntry& entry = group.entries.emplace_back();
            entry.nNpcId = NpcNameId(pNpc);
            // An unknown NPC keeps its entry with index -1 and is reported below; users of the
            // entry must test the index before taking a description.
            entry.nDescriptionIndex = FindNpcDescriptionIndex(entry.nNpcId);
            // atoi stops at the first character that is not part of a number: "3x" gives 3 and
            // "abc" gives 0.
            entry.nMin = std::atoi(pMin);
            entry.nMax = std::atoi(pMax);
            entry.nCampLevelAppear = std::atoi(pLevel);
            if (entry.nDescriptionIndex < 0)
                DataMessage("Type Npc dans Group invalide. Groupe=%s, type non valide=%s", pName, pNpc);
        }
    }
}

// Turns group names into indices into m_Groups, so it must run after ReadGroups; otherwise named
// groups would come out as -1.
void CNpcDescriptionTable::ReadWaves(const tinyxml2::XMLElement* pRoot)
{
    m_Waves.clear();
    if (!pRoot)
        return;
    for (const tinyxml2::XMLElement* pWave = pRoot->FirstChildElement("NpcWave"); pWave;
         pWave = pWave->NextSiblingElement("NpcWave"))
    {
        const char* pName = pWave->Attribute("WaveID");
        if (!pName)
        {
            DataMessage("NpcDescription.xml : NpcWave without WaveID skipped");
            continue;
        }
        SNpcWave& wave = m_Waves.emplace_back();
        wave.sName = pName;
        wave.nId = NpcNameId(pName);
        for (const tinyxml2::XMLElement* pInfo = pWave->FirstChildElement("WaveInfo"); pInfo;
             pInfo = pInfo->NextSiblingElement("WaveInfo"))
        {
            SNpcWaveInfo info;
            // "time" is required: an info without it is left out, the rest of the wave and the later waves
            // are still read.
            if (pInfo->QueryFloatAttribute("time", &info.fTime) != tinyxml2::XML_SUCCESS)
            {
                DataMessage("NpcDescription.xml : NpcWave %s, WaveInfo without a valid time skipped", pName);
                continue;
            }
            // A missing group and an unknown one both give -1, but only the unknown one is
            // reported. The info is stored either way, so its time still counts in
            // GetWaveDuration.
            if (const char* pGroup = pInfo->Attribute("group"))
            {
                info.nGroupIndex = FindGroupIndexByName(pGroup);
                if (info.nGroupIndex < 0)
                    DataMessage("WaveNpc %s -> Npcgroup inconnu : %s", pName, pGroup);
            }
            QueryNpcBool(pInfo, "scalePlayers", &info.bScalePlayers);
            QueryNpcBool(pInfo, "spawnDay", &info.bSpawnDay);
            // Infos keep document order and are not sorted by time.
            wave.infos.push_back(info);
        }
    }
}

const SNpcGroup* CNpcDescriptionTable::GetGroup(int32_t nIndex) const
{
    return At(m_Groups, nIndex);
}

int32_t CNpcDescriptionTable::FindGroupIndex(int32_t nId) const
{
    return FindFirstId(m_Groups, nId);
}

// A null name is answered here, so it does not become the id -1 and get searched for like a real
// one.
int32_t CNpcDescriptionTable::FindGroupIndexByName(const char* pName) const
{
    return pName ? FindGroupIndex(NpcNameId(pName)) : -1;
}

const SNpcWave* CNpcDescriptionTable::GetWave(int32_t nIndex) const
{
    return At(m_Waves, nIndex);
}

int32_t CNpcDescriptionTable::FindWaveIndex(int32_t nId) const
{
    return FindFirstId(m_Waves, nId);
}

int32_t CNpcDescriptionTable::FindWaveIndexByName(const char* pName) const
{
    return pName ? FindWaveIndex(NpcNameId(pName)) : -1;
}

// Scans the whole list because the infos need not be in time order: times 5, 40 and 12 give 40.
// Starting from 0 means that negative times alone still give 0.
float CNpcDescriptionTable::GetWaveDuration(const SNpcWave* pWave)
{
    float fDuration = 0.0f;
    if (pWave)
        for (const SNpcWaveInfo& info : pWave->infos)
            if (info.fTime > fDuration)
                fDuration = info.fTime;
    return fDuration;
}
