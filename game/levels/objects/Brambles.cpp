/*
 * Keeps the level's bramble patches in one list so that they can be shown again together after
 * being hidden singly. A patch joins at its first reset and leaves in its destructor, so ShowAll
 * meets no destroyed patch.
 */
#include "game/levels/objects/Brambles.h"

#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "platform/CallTrace.h"
#include "game/levels/objects/LevelLists.h"

namespace
{
CRonces* s_pFirst = nullptr; // the level's patches, newest first; main thread
}

CRonces::~CRonces()
{
    if (m_bListed)
        levellists::Unlink(s_pFirst, this, &CRonces::m_pNext);
}

void CRonces::Reset()
{
    CInstance_Game::Reset();
    levellists::Join(s_pFirst, this, &CRonces::m_pNext, &m_bListed);
    // The low 11 bits hold the kind (5 bits) and the subtype (6 bits): 9 + 42 * 32 = 1353.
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
    // The base does not see this message, and the patch's own hidden flag stays as it was.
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
    return levellists::Count(s_pFirst, &CRonces::m_pNext);
}
