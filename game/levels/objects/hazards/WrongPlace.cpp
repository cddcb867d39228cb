/*
 * Answers whether a point lies in one of the level's listed volumes, refreshing their skeletons on
 * demand. Reset puts an object on the list and the destructor takes it off. UpdateSkeleton stamps
 * the frame of the last pose, and IsInWrongPlace compares that stamp with the current frame.
 */
#include "game/levels/objects/hazards/WrongPlace.h"

#include "engine/scene/world/Rasterizer.h"
#include "game/levels/objects/LevelLists.h"

namespace
{
CWrongPlace* s_pFirst = nullptr; // the level's wrong places, newest first; main thread

uint32_t RenderFrame()
{
    return g_pRasterizer ? static_cast<uint32_t>(g_pRasterizer->m_nFrameCounter) : 0u;
}
} // namespace

CWrongPlace::~CWrongPlace()
{
    if (m_bListed)
        levellists::Unlink(s_pFirst, this, &CWrongPlace::m_pNext);
}

void CWrongPlace::Reset()
{
    CInstance_Game::Reset();
    levellists::Join(s_pFirst, this, &CWrongPlace::m_pNext, &m_bListed);
}

void CWrongPlace::UpdateSkeleton(uint32_t nFlags)
{
    CInstance_Game::UpdateSkeleton(nFlags);
    // An exact comparison, not a bit test: 5 does not pose the skin or move the stamp.
    if (nFlags == 1)
    {
        CInstance_Polygonal::UpdateSkeleton(CKelvarInstance::e_SkeletonPhase_Build);
        m_nSkeletonFrame = RenderFrame();
    }
}

bool CWrongPlace::IsInWrongPlace(const SVec3& vPoint)
{
    const uint32_t nFrame = RenderFrame();
    for (CWrongPlace* p = s_pFirst; p; p = p->m_pNext)
    {
        if (p->m_nSkeletonFrame != nFrame)
            p->UpdateSkeleton(CKelvarInstance::e_SkeletonPhase_Build);
        // Checked again after the refresh, so a volume whose pose is still from another frame is
        // not tested.
        if (p->m_nSkeletonFrame == nFrame && p->IsInsideScriptVolume(vPoint))
            return true;
    }
    return false;
}
