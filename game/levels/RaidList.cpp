/*
 * Keeps a bounded copy of the path and checks that a file exists there.
 */
#include "game/levels/RaidList.h"

#include "engine/foundation/BoundedString.h"
#include "engine/foundation/File.h"
#include "engine/foundation/Log.h"
#include "platform/CallTrace.h"

CRaidList::CRaidList(const char* pPath)
{
    TraceCall("CRaidList::CRaidList");
    StringCopyBounded(m_sPath, sizeof(m_sPath), pPath ? pPath : "");
    // Tests the stored copy; an empty path fails without asking the file system.
    m_bLoaded = m_sPath[0] && MorvaEngine::CFile::Exists(m_sPath, nullptr);
    if (!m_bLoaded)
        LogPrintf("Raid list %s could not be read\n", m_sPath);
}
