/*
 * Keeps the single boomerang manager behind a file-level pointer that Create fills and Destroy
 * empties; the two steps ignore their time and count calls.
 */
#include "game/levels/BoomerangManager.h"

#include "platform/CallTrace.h"

#include <memory>

namespace
{
std::unique_ptr<CBoomerangManager> s_pManager; // main thread
} // namespace

CBoomerangManager* CBoomerangManager::Get()
{
    return s_pManager.get();
}

CBoomerangManager* CBoomerangManager::Create()
{
    TraceCall("CBoomerangManager::Create");
    // Assigning frees any previous manager, so pointers from an earlier Get are dead and both
    // counts restart at 0.
    s_pManager = std::make_unique<CBoomerangManager>();
    return s_pManager.get();
}

void CBoomerangManager::Destroy()
{
    if (s_pManager)
        TraceCall("CBoomerangManager::Destroy");
    s_pManager.reset();
}

void CBoomerangManager::TimedUpdate(float)
{
    TraceCall("CBoomerangManager::TimedUpdate");
    ++m_nTimedUpdates;
}

void CBoomerangManager::Update(float)
{
    TraceCall("CBoomerangManager::Update");
    ++m_nUpdates;
}
