#include "game/levels/objects/Brambles.h"

#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "platform/CallTrace.h"

namespace
{
CRonces* s_pFirst = nullptr; // the level's patches, newest first; main thread
}

CRonces::~CRonces()
{
    if (!m_bListed)
        return;
    for (CRonces** pp = &s_pFirst; *pp; pp = &(*pp)->m_pNext)
        if (*pp == this)
        {
            *pp = m_pNext;
            return;
        }
}

void CRonces::Reset()
{
    CInstance_Game::Reset();
    if (!m_bListed)
    {
        m_bListed = true;
        m_pNext = s_pFirst;
        s_pFirst = this;
    }
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    m_bTwoViewOnly = false;
}

void CRonces::StopAnimation()
{
    CInstance_Game::StopAnimation();
    m_nFlags |= kHiddenFlag;
}

bool CRonces::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgHide)
        return CInstance_Game::HandleMessage(pEvent);
    if (CMorvaInstance* pEngine = GetEngineInstance())
    {
        pEngine->m_nFlags |= kHiddenFlag;
        InitInstanceDrawCallbacks(GetEngineHandle() & INSTANCE_SLOT_MASK, pEngine->m_nMesh);
    }
    return false;
}

void CRonces::ShowAll()
{
    TraceCall("CRonces::ShowAll");
    for (CRonces* p = s_pFirst; p; p = p->m_pNext)
    {
        p->m_nFlags &= ~kHiddenFlag;
        if (CMorvaInstance* pEngine = p->GetEngineInstance())
            pEngine->m_nFlags &= ~kHiddenFlag;
    }
}

int32_t CRonces::GetCount()
{
    int32_t n = 0;
    for (const CRonces* p = s_pFirst; p; p = p->m_pNext)
        ++n;
    return n;
}
