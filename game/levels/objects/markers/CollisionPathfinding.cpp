/*
 * Links every shape into a static list on construction, and sets or clears the hidden flag along
 * that list in ShowAll and HideAll.
 */
#include "game/levels/objects/markers/CollisionPathfinding.h"

namespace
{
CCollision_Pathfinding* s_pFirst = nullptr; // main thread
}

CCollision_Pathfinding::CCollision_Pathfinding() : m_pNext(s_pFirst)
{
    s_pFirst = this;
}

CCollision_Pathfinding::~CCollision_Pathfinding()
{
    s_pFirst = nullptr;
}

void CCollision_Pathfinding::Reset()
{
    CInstance_Game::Reset();
    StopAnimation();
}

void CCollision_Pathfinding::StopAnimation()
{
    CInstance_Game::StopAnimation();
    // Set after the base stop so that the shape ends up hidden; Reset comes through here too.
    m_nFlags |= kHiddenFlag;
}

void CCollision_Pathfinding::ShowAll()
{
    for (CCollision_Pathfinding* p = s_pFirst; p; p = p->m_pNext)
        p->m_nFlags &= ~kHiddenFlag;
}

void CCollision_Pathfinding::HideAll()
{
    for (CCollision_Pathfinding* p = s_pFirst; p; p = p->m_pNext)
        p->m_nFlags |= kHiddenFlag;
}

CCollision_Pathfinding* CCollision_Pathfinding::GetFirst()
{
    return s_pFirst;
}
