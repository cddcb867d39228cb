/*
 * Copies the path into a fixed buffer, loads the raid list from that copy and remembers the
 * result.
 */
#include "game/levels/level/RaidList.h"

#include "engine/foundation/text/BoundedString.h"
#include "game/levels/level/RaidInfo.h"
#include "platform/process/CallTrace.h"

CRaidList::CRaidList(const char* pPath)
{
    TraceCall("CRaidList::CRaidList");
    StringCopyBounded(m_sPath, sizeof(m_sPath), pPath ? pPath : "");
    m_bLoaded = CRaidInfo::Get().LoadRaidsList(m_sPath);
}
