#include "game/data/XmlDataSets.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/StringId.h"
#include "platform/CallTrace.h"

#include <cstddef>

CWeaponAnimSetsXML::CWeaponAnimSetsXML()
{
    TraceCall("CWeaponAnimSetsXML::CWeaponAnimSetsXML");
}

CMeleeCombosXML::CMeleeCombosXML()
{
    TraceCall("CMeleeCombosXML::CMeleeCombosXML");
}

CFinishMovesXML::CFinishMovesXML()
{
    TraceCall("CFinishMovesXML::CFinishMovesXML");
}

namespace
{
CGameDataXML* s_pGameData = nullptr; // main thread
} // namespace

CGameDataXML::CGameDataXML()
{
    TraceCall("CGameDataXML::CGameDataXML");
    s_pGameData = this;
}

CGameDataXML::~CGameDataXML()
{
    if (s_pGameData == this)
        s_pGameData = nullptr;
}

CGameDataXML* CGameDataXML::Get()
{
    return s_pGameData;
}

int32_t CGameDataXML::FindObjectIndexById(uint32_t nHashedId) const
{
    for (std::size_t i = 0; i < m_Quests.size(); ++i)
        if (m_Quests[i].nId == nHashedId)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t CGameDataXML::FindObjectIndexByName(const char* pName) const
{
    if (!pName)
        return -1;
    return FindObjectIndexById(HashStringId(pName));
}

void CGameDataXML::ResetData()
{
    TraceCall("CGameDataXML::ResetData");
    ++m_nResetDataCalls;
    // The database file is read with the data sets' loader; the records added so far are the database.
    m_bLoaded = true;
}

int32_t CGameDataXML::AddQuest(const SQuestRecord& quest)
{
    if (FindObjectIndexById(quest.nId) >= 0)
    {
        LogPrintf("Game data: quest id %08x already present\n", static_cast<unsigned>(quest.nId));
        return -1;
    }
    if (static_cast<int>(m_Quests.size()) >= kMaxObjects)
    {
        LogPrintf("Game data: no room for quest %08x\n", static_cast<unsigned>(quest.nId));
        return -1;
    }
    m_Quests.push_back(quest);
    return static_cast<int32_t>(m_Quests.size()) - 1;
}

const SQuestRecord* CGameDataXML::GetQuest(int32_t nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int32_t>(m_Quests.size()))
        return nullptr;
    return &m_Quests[static_cast<std::size_t>(nIndex)];
}

CPersoApparenceXML::CPersoApparenceXML()
{
    TraceCall("CPersoApparenceXML::CPersoApparenceXML");
}

CAchievementsInfoXML::CAchievementsInfoXML()
{
    TraceCall("CAchievementsInfoXML::CAchievementsInfoXML");
}
