#include "game/levels/GameSounds.h"

#include "platform/CallTrace.h"

#include <memory>

namespace
{
std::unique_ptr<CSoundGameElts> s_pLevelSounds; // main thread
} // namespace

CSound::CSound(int32_t nRequests, int32_t nRecords)
    : m_aRequests(static_cast<size_t>(nRequests > 0 ? nRequests : 0)), m_nRecordCapacity(nRecords > 0 ? nRecords : 0)
{
}

void CSound::Flush()
{
    TraceCall("CSound::Flush");
    ++m_nFlushes;
    // Nothing queues a request yet, so no record is started here: the queue and the records only empty.
    m_nQueued = 0;
    m_nStarted = 0;
}

CSound* CSound::GetLevelSounds()
{
    return s_pLevelSounds.get();
}

CSoundGameElts* CSoundGameElts::Create()
{
    s_pLevelSounds = std::make_unique<CSoundGameElts>();
    return s_pLevelSounds.get();
}

void CSoundGameElts::Destroy()
{
    s_pLevelSounds.reset();
}
