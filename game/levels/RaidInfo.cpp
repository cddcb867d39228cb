/*
 * Holds the process's current raid in one object built on first use; Load selects a raid once its
 * description can be opened, and LoadCurrentRaid answers whether one is selected.
 */
#include "game/levels/RaidInfo.h"

#include "engine/foundation/Log.h"
#include "platform/CallTrace.h"

#include <fstream>

namespace
{
// The raid a description read from a level's own folder describes, until descriptions carry their id.
constexpr int32_t kLevelRaid = 0;
} // namespace

CRaidInfo& CRaidInfo::Get()
{
    static CRaidInfo s_Info; // main thread
    return s_Info;
}

bool CRaidInfo::Load(const char* pRaidInfosPath, CHeatMaps*, CWorldSectors*)
{
    TraceCall("CRaidInfo::Load");
    // The attempt is counted and its path kept before the check, so failed loads show in both.
    ++m_nLoads;
    m_sLastPath = pRaidInfosPath ? pRaidInfosPath : "";
    // The stream is a temporary, closed again when this test ends.
    if (m_sLastPath.empty() || !std::ifstream(m_sLastPath, std::ios::binary).is_open())
    {
        LogPrintf("Raid description %s cannot be read\n", m_sLastPath.c_str());
        return false;
    }
    m_nCurrentRaid = kLevelRaid;
    return true;
}

bool CRaidInfo::LoadCurrentRaid(CHeatMaps*, CWorldSectors*)
{
    TraceCall("CRaidInfo::LoadCurrentRaid");
    ++m_nCurrentLoads;
    return m_nCurrentRaid >= 0;
}

void CRaidInfo::Reset()
{
    m_nCurrentRaid = -1;
    m_sLastPath.clear();
    m_nLoads = 0;
    m_nCurrentLoads = 0;
}
