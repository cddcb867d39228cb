#include "game/camp/CampManager.h"

#include <memory>

namespace
{
std::unique_ptr<CCampManager> s_pCamp; // main thread
} // namespace

CCampManager* CCampManager::Get()
{
    return s_pCamp.get();
}

void CCampManager::Create()
{
    if (!s_pCamp)
        s_pCamp = std::make_unique<CCampManager>();
}

void CCampManager::Destroy()
{
    s_pCamp.reset();
}

void CCampManager::Update(float fFrameTime)
{
    ++m_nUpdates;
    m_fLastFrameTime = fFrameTime;
}
