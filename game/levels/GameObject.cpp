/*
 * Implements the game side of placed objects: a count of live ones, resets and stops layered on
 * the polygonal base, and traced slot updates. Spawners and bramble patches also thread themselves
 * through file-level lists by their own m_pNext, without owning each other. Spawners join when
 * constructed, patches at their first reset, and both leave in their destructors.
 */
#include "game/levels/GameObject.h"

#include "platform/CallTrace.h"

namespace
{
// Main thread.
int32_t s_nLiveGameObjects = 0;
CVirtualNpcSpawner* s_pSpawners = nullptr; // the level's virtual spawners, newest first
bool s_bSpawnerLists = false;              // their shared timed id lists exist
CRonces* s_pRonces = nullptr;              // the level's bramble patches, newest first

// Unlinks pItem from a singly linked list threaded through m_pNext.
template <class T>
void Unlink(T*& pHead, T* pItem, T* T::*pNext)
{
    // pp points at the link that leads to an item, first the head itself, so removing the first
    // item needs no special case.
    for (T** pp = &pHead; *pp; pp = &((*pp)->*pNext))
        if (*pp == pItem)
        {
            *pp = pItem->*pNext;
            return;
        }
}
} // namespace

CInstance_Game::CInstance_Game()
{
    ++s_nLiveGameObjects;
}

CInstance_Game::~CInstance_Game()
{
    --s_nLiveGameObjects;
}

void CInstance_Game::Reset()
{
    CInstance_Polygonal::Reset();
    ++m_nResetCalls;
}

void CInstance_Game::StopAnimation()
{
    CInstance_Polygonal::StopAnimation();
    // Comes after the base stop, so the speed ends at 0 whatever the base leaves.
    SetAnimSpeed(0.0f);
    ++m_nStopCalls;
}

void CInstance_Game::UpdateSlot(int32_t nSlot, int32_t nPhase)
{
    // The first three entries only pad the table so that the slot number indexes it directly; the
    // range check below keeps them unused.
    static const char* const kNames[kSlots] = {"", "", "", "CInstance_Game::UpdateSlot3", "CInstance_Game::UpdateSlot4",
                                               "CInstance_Game::UpdateSlot5", "CInstance_Game::UpdateSlot6",
                                               "CInstance_Game::UpdateSlot7"};
    if (nSlot < 3 || nSlot > 7)
        return;
    TraceCall(kNames[nSlot]);
    ++m_anSlotUpdates[nSlot];
    if (nSlot == 3)
        m_nLastSlot3Phase = nPhase;
}

int32_t CInstance_Game::GetLiveCount()
{
    return s_nLiveGameObjects;
}

CInstance_Game* GetGamePartOf(CKelvarInstance* pInstance)
{
    CInstance_Game* pGame = dynamic_cast<CInstance_Game*>(pInstance);
    // The cast also gives null for a null instance; the virtual call then lets a class name
    // another object, or none, as its game part.
    return pGame ? pGame->GetGamePart() : nullptr;
}

CVirtualNpcSpawner::CVirtualNpcSpawner()
{
    m_pNext = s_pSpawners;
    s_pSpawners = this;
}

CVirtualNpcSpawner::~CVirtualNpcSpawner()
{
    Unlink(s_pSpawners, this, &CVirtualNpcSpawner::m_pNext);
    // The lists' flag falls with the last spawner, so a later level has to call CreateSharedLists
    // again.
    if (!s_pSpawners)
        s_bSpawnerLists = false;
}

void CVirtualNpcSpawner::CreateSharedLists()
{
    TraceCall("CVirtualNpcSpawner::CreateSharedLists");
    if (s_pSpawners)
        s_bSpawnerLists = true;
}

bool CVirtualNpcSpawner::HasSharedLists()
{
    return s_bSpawnerLists;
}

int32_t CVirtualNpcSpawner::GetCount()
{
    int32_t n = 0;
    for (const CVirtualNpcSpawner* p = s_pSpawners; p; p = p->m_pNext)
        ++n;
    return n;
}

CRonces::~CRonces()
{
    // A patch that was never reset is in no list.
    if (m_bListed)
        Unlink(s_pRonces, this, &CRonces::m_pNext);
}

void CRonces::Reset()
{
    CInstance_Game::Reset();
    // Reset can run many times, but linking twice would break the list: a patch already at the
    // head would point to itself and ShowAll would never end.
    if (!m_bListed)
    {
        m_bListed = true;
        m_pNext = s_pRonces;
        s_pRonces = this;
    }
}

void CRonces::StopAnimation()
{
    CInstance_Game::StopAnimation();
    // Reset does not clear this; ShowAll does, and it reaches listed patches only.
    m_bHidden = true;
}

void CRonces::ShowAll()
{
    TraceCall("CRonces::ShowAll");
    for (CRonces* p = s_pRonces; p; p = p->m_pNext)
        p->m_bHidden = false;
}

int32_t CRonces::GetCount()
{
    int32_t n = 0;
    for (const CRonces* p = s_pRonces; p; p = p->m_pNext)
        ++n;
    return n;
}
