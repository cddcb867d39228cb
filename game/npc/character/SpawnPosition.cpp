#include "game/npc/character/SpawnPosition.h"

#include "platform/CallTrace.h"

namespace
{
SFreeSpawnRecord s_record; // main thread
} // namespace

void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius, int32_t nFlag,
                           const SNavQueryFilter* pFilter)
{
    TraceCall("FindFreeSpawnPosition");
    ++s_record.m_nCalls;
    s_record.m_vLastCentre = vCentre;
    s_record.m_fLastRadius = fRadius;
    s_record.m_nLastFlag = nFlag;
    s_record.m_LastFilter = pFilter ? *pFilter : SNavQueryFilter();
    if (!pOut)
        return;
    *pOut = s_record.m_bAnswerSet ? s_record.m_vAnswer : vCentre;
}

SFreeSpawnRecord& GetFreeSpawnRecord()
{
    return s_record;
}

void ResetFreeSpawnRecord()
{
    s_record = SFreeSpawnRecord();
}
