#include "game/levels/HeatMaps.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

#include <fstream>

CHeatMaps::CHeatMaps(int32_t nGridSide) : m_nGridSide(nGridSide < 0 ? 0 : nGridSide)
{
    TraceCall("CHeatMaps::CHeatMaps");
}

bool CHeatMaps::LoadXml(const char* pLevelPath)
{
    TraceCall("CHeatMaps::LoadXml");
    m_sLastPath = pLevelPath ? pLevelPath : "";
    m_bLoaded = !m_sLastPath.empty() && std::ifstream(m_sLastPath, std::ios::binary).is_open();
    if (!m_bLoaded)
        LogPrintf("Heat maps of %s cannot be read\n", m_sLastPath.c_str());
    return m_bLoaded;
}
