#include "game/entities/WorldItemManager.h"

#include "platform/CallTrace.h"

#include <memory>

namespace
{
std::unique_ptr<CWorldItemManager> s_pManager; // main thread
} // namespace

CWorldItemManager* CWorldItemManager::Get()
{
    return s_pManager.get();
}

CWorldItemManager* CWorldItemManager::Create()
{
    TraceCall("CWorldItemManager::Create");
    s_pManager = std::make_unique<CWorldItemManager>();
    return s_pManager.get();
}

void CWorldItemManager::Destroy()
{
    if (s_pManager)
        TraceCall("CWorldItemManager::Destroy");
    s_pManager.reset();
}

void CWorldItemManager::TimedUpdate(float)
{
    TraceCall("CWorldItemManager::TimedUpdate");
    ++m_nTimedUpdates;
}

void CWorldItemManager::Update(float)
{
    TraceCall("CWorldItemManager::Update");
    ++m_nUpdates;
}
