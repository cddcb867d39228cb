/*
 * Traces and counts the start steps asked of the pool and holds the load-time id flag, which
 * starts at 1 and keeps whatever value SetLoadTimeIds stored last.
 */
#include "game/entities/EntityPool.h"

#include "platform/CallTrace.h"

CEntityPool& CEntityPool::Get()
{
    static CEntityPool s_pool;
    return s_pool;
}

void CEntityPool::StartOwnedEntities()
{
    TraceCall("CEntityPool::StartOwnedEntities");
    ++m_nOwnedStarts;
}

void CEntityPool::StartDispatchedEntities()
{
    TraceCall("CEntityPool::StartDispatchedEntities");
    ++m_nDispatchedStarts;
}

void CEntityPool::ActivateAwaitingEntities()
{
    TraceCall("CEntityPool::ActivateAwaitingEntities");
    ++m_nActivations;
}

void CEntityPool::SetLoadTimeIds(int32_t nFlag)
{
    TraceCall("CEntityPool::SetLoadTimeIds");
    m_nLoadTimeIds = nFlag;
}
