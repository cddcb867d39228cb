/*
 * Keeps the single global list of the level's instances: Create replaces it, Get gives null before
 * Create and after Destroy, and callers add, remove and index instances through it.
 */
#include "engine/render/frame/LevelRenderList.h"

#include "platform/CallTrace.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<CLevelRenderList> s_pList; // main thread
} // namespace

CLevelRenderList& CLevelRenderList::Create()
{
    TraceCall("CLevelRenderList::Create");
    // Pointers and references to an earlier list end here.
    s_pList.reset(new CLevelRenderList());
    return *s_pList;
}

void CLevelRenderList::Destroy()
{
    TraceCall("CLevelRenderList::Destroy");
    s_pList.reset();
}

CLevelRenderList* CLevelRenderList::Get()
{
    return s_pList.get();
}

void CLevelRenderList::Add(CMorvaInstance* pInstance)
{
    if (pInstance)
        m_apInstances.push_back(pInstance);
}

void CLevelRenderList::Remove(const CMorvaInstance* pInstance)
{
    // Takes out each entry equal to pInstance, since Add accepts duplicates.
    m_apInstances.erase(std::remove(m_apInstances.begin(), m_apInstances.end(), pInstance), m_apInstances.end());
}

CMorvaInstance* CLevelRenderList::GetAt(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_apInstances[static_cast<size_t>(nIndex)] : nullptr;
}
