/*
 * Keeps the level's render instances as unowned pointers in submission order and draws those that
 * ask for it. Creating the list also installs the instance-gone hook, through which a dying
 * instance takes itself out, so entries do not dangle. The game fills and edits the list, then
 * SubmitRequested walks it.
 */
#include "engine/render/frame/handoff/LevelRenderList.h"

#include "engine/scene/instance/MorvaInstance.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<CLevelRenderList> s_pList; // main thread

void LevelRenderListInstanceGone(const CMorvaInstance* pInstance)
{
    if (s_pList)
        s_pList->Remove(pInstance);
}
} // namespace

CLevelRenderList& CLevelRenderList::Create()
{
    TraceCall("CLevelRenderList::Create");
    s_pList.reset(new CLevelRenderList());
    SetMorvaInstanceGoneHook(&LevelRenderListInstanceGone);
    return *s_pList;
}

void CLevelRenderList::Destroy()
{
    // The hook is cleared before the list is freed, and left alone when there was no list.
    TraceCall("CLevelRenderList::Destroy");
    if (s_pList)
        SetMorvaInstanceGoneHook(nullptr);
    s_pList.reset();
}

CLevelRenderList* CLevelRenderList::Get()
{
    return s_pList.get();
}

void CLevelRenderList::Add(CMorvaInstance* pInstance)
{
    // Null is kept out here and in Replace, so SubmitRequested can use entries untested.
    if (pInstance)
        m_apInstances.push_back(pInstance);
}

void CLevelRenderList::Remove(const CMorvaInstance* pInstance)
{
    m_apInstances.erase(std::remove(m_apInstances.begin(), m_apInstances.end(), pInstance), m_apInstances.end());
}

CMorvaInstance* CLevelRenderList::GetAt(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_apInstances[static_cast<size_t>(nIndex)] : nullptr;
}

void CLevelRenderList::Replace(const CMorvaInstance* pOld, CMorvaInstance* pNew)
{
    if (!pNew)
    {
        Remove(pOld);
        return;
    }
    // Entries keep their positions: with A, B, C, replacing B by D gives A, D, C.
    for (CMorvaInstance*& pEntry : m_apInstances)
        if (pEntry == pOld)
            pEntry = pNew;
}

int32_t CLevelRenderList::SubmitRequested()
{
    int32_t nSubmitted = 0;
    // By index: should a request's game code end an instance, the list shrinks under the walk safely.
    for (size_t i = 0; i < m_apInstances.size(); ++i)
        if (CMorvaInstance* pInstance = m_apInstances[i]; pInstance->RequestDraw())
        {
            pInstance->SubmitDraw();
            ++nSubmitted;
        }
    return nSubmitted;
}
