/*
 * Keeps per-point and per-segment records for a path and a static table through which paths are
 * found by index. The constructor fills the table, Reset sizes the records from the polyline, and
 * HandleMessage then edits single points. Before Reset there are no records, so a message naming a
 * point is logged and dropped.
 */
#include "game/levels/objects/markers/NpcPath.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/world/WorldEvent.h"

namespace
{
// Main thread.
CNpcPath* s_apPaths[CNpcPath::kMaxPaths] = {};
int32_t s_nPaths = 0;
} // namespace

CNpcPath::CNpcPath()
{
    if (s_nPaths >= kMaxPaths)
    {
        MessageBoxPrintf("Too many NpcPath in this level (max is %d)", kMaxPaths);
        // m_bRegistered stays false, which is how a caller can tell that the path is not in the
        // table.
        return;
    }
    s_apPaths[s_nPaths++] = this;
    m_bRegistered = true;
}

CNpcPath::~CNpcPath()
{
    for (CNpcPath*& p : s_apPaths)
        p = nullptr;
    s_nPaths = 0;
}

void CNpcPath::Reset()
{
    CInstance_Game::Reset();
    // The low 11 bits hold the kind in bits 0 to 4 and the subtype from bit 5: 10 | (55 << 5) =
    // 1770. The higher bits are kept.
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    m_aPoints.clear();
    m_aSegmentValues.clear();
    if (!m_pPolyline || m_pPolyline->m_nPointCount <= 0)
    {
        MessageBoxPrintf("Attention Npc Path sans polyline %x. Ca ne sert a rien", static_cast<unsigned>(m_nId));
        return;
    }
    const int32_t nPoints = m_pPolyline->m_nPointCount;
    m_aPoints.assign(static_cast<size_t>(nPoints), SNpcPathPoint());
    // Four points make three segments; a single point makes none.
    if (nPoints >= 2)
        m_aSegmentValues.assign(static_cast<size_t>(nPoints - 1), 0.0f);
}

bool CNpcPath::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgSetPoint)
        return CInstance_Game::HandleMessage(pEvent);
    // Arguments 1 and 2 are read below, so three are needed; the fourth is optional and counts as
    // 0.
    if (pEvent->m_nArgCount < 3)
    {
        LogPrintf("CNpcPath %x: message 303 with %u arguments ignored\n", static_cast<unsigned>(m_nId),
                  pEvent->m_nArgCount);
        return false;
    }
    const int32_t nPoint = static_cast<int32_t>(static_cast<uint32_t>(pEvent->m_aArgs[1]));
    const int64_t nMode = static_cast<int64_t>(pEvent->m_aArgs[2]);
    const int64_t nValue = pEvent->m_nArgCount > 3 ? static_cast<int64_t>(pEvent->m_aArgs[3]) : 0;
    if (nPoint < 0 || nPoint >= static_cast<int32_t>(m_aPoints.size()))
    {
        LogPrintf("CNpcPath %x: message 303 names point %d of %zu, ignored\n", static_cast<unsigned>(m_nId), nPoint,
                  m_aPoints.size());
        return false;
    }
    SNpcPathPoint& point = m_aPoints[static_cast<size_t>(nPoint)];
    // Clearing the flag leaves fValue as it was.
    if (nMode == 0)
        point.nFlag = 0;
    else if (nMode == 1)
    {
        point.nFlag = 1;
        // The value arrives in hundredths: 250 becomes 2.5.
        point.fValue = static_cast<float>(nValue) / 100.0f;
    }
    return false;
}

int32_t CNpcPath::GetRegisteredCount()
{
    return s_nPaths;
}

CNpcPath* CNpcPath::GetRegistered(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nPaths ? s_apPaths[nIndex] : nullptr;
}
