#include "engine/foundation/memory/LightInstanceList.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"

#include <algorithm>
#include <atomic>

using MorvaEngine::ILightInfoObject;
using MorvaEngine::SLightInfoInstance;

namespace
{
// Main thread only. The entry array lives in the level arena; ObjectListClear runs before its reset.
int32_t s_nCapacity = 0;
int32_t s_nCount = 0;
SLightInfoInstance* s_pEntries = nullptr;
uint32_t s_nGeneration = 0; // + 1 at each clear
// Entries added this frame: the main thread adds, the end of a render frame (on the rendering thread when
// it draws) starts again.
std::atomic<int32_t> s_nFrameCount{0};
} // namespace

int ObjectListAdd(ILightInfoObject* pObject, int32_t nValue)
{
    if (s_nCount == s_nCapacity)
    {
        const int32_t nNewCapacity = (s_nCapacity / 256 + 1) * 256;
        MorvaEngine::CMixedAllocator* pLevel = MorvaEngine::GetLevelArena();
        SLightInfoInstance* pNew =
            pLevel ? pLevel->Alloc<SLightInfoInstance>(static_cast<unsigned>(nNewCapacity)) : nullptr;
        if (pNew == nullptr)
        {
            LogPrintf("ObjectListAdd: the level arena cannot hold %d light instances\n", nNewCapacity);
            return -1;
        }
        // The old array is abandoned in the arena.
        std::copy(s_pEntries, s_pEntries + s_nCount, pNew);
        s_pEntries = pNew;
        s_nCapacity = nNewCapacity;
    }
    s_pEntries[s_nCount] = SLightInfoInstance{pObject, nValue};
    s_nFrameCount.fetch_add(1, std::memory_order_relaxed);
    return s_nCount++;
}

ILightInfoObject* ObjectListGet(int nIndex)
{
    return nIndex >= 0 && nIndex < s_nCount ? s_pEntries[nIndex].m_pObject : nullptr;
}

int32_t ObjectListGetValue(int nIndex)
{
    return nIndex >= 0 && nIndex < s_nCount ? s_pEntries[nIndex].m_nValue : 0;
}

int ObjectListCount()
{
    return s_nCount;
}

int ObjectListFrameCount()
{
    return s_nFrameCount.load(std::memory_order_relaxed);
}

void ObjectListResetFrameCount()
{
    s_nFrameCount.store(0, std::memory_order_relaxed);
}

int ObjectListCapacity()
{
    return s_nCapacity;
}

void ObjectListClear()
{
    for (int32_t i = 0; i < s_nCount; ++i)
        delete s_pEntries[i].m_pObject;
    s_nCount = 0;
    s_nCapacity = 0;
    s_pEntries = nullptr;
    ++s_nGeneration;
}

uint32_t ObjectListGeneration()
{
    return s_nGeneration;
}
