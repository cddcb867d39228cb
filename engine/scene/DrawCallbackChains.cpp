#include "engine/scene/DrawCallbackChains.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<int> s_nStandInCalls[e_ChainedEffectCount] = {};

template <int N>
int StandIn(const MeshDrawRecord*)
{
    // Relaxed order is enough because the counter stands alone and no other data is published
    // through it.
    s_nStandInCalls[N].fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The entries are indexed by EChainedEffect, so their order must follow the enum; a swap here
// would count calls under the wrong effect.
constexpr EffectDrawCallback kStandIns[e_ChainedEffectCount] = {
    &StandIn<e_DrawHiddenObjShader>, &StandIn<e_DrawWorldItemsShader>, &StandIn<e_DrawDefaultShader>,
    &StandIn<e_DrawZPass>, &StandIn<e_DrawShadowCaster>};

// Written at start-up on the main thread, read while drawing.
std::atomic<EffectDrawCallback> s_callbacks[e_ChainedEffectCount] = {
    kStandIns[0], kStandIns[1], kStandIns[2], kStandIns[3], kStandIns[4]};

template <size_t N>
int RunChain(const EChainedEffect (&order)[N], const MeshDrawRecord* pRecord)
{
    for (EChainedEffect e : order)
    {
        // The acquire load pairs with the release store in SetEffectDrawCallback. If the default
        // effect gives 0 and depth gives 3, the chain returns 3 and the shadow callback is not
        // called.
        const int nResult = s_callbacks[e].load(std::memory_order_acquire)(pRecord);
        if (nResult != 0)
            return nResult;
    }
    return -1;
}
} // namespace

void SetEffectDrawCallback(EChainedEffect eEffect, EffectDrawCallback pCallback)
{
    if (eEffect < 0 || eEffect >= e_ChainedEffectCount)
        return;
    // A slot is never left null, so RunChain can call it without a test.
    s_callbacks[eEffect].store(pCallback ? pCallback : kStandIns[eEffect], std::memory_order_release);
}

int GetEffectStandInCalls(EChainedEffect eEffect)
{
    if (eEffect < 0 || eEffect >= e_ChainedEffectCount)
        return 0;
    return s_nStandInCalls[eEffect].load(std::memory_order_relaxed);
}

void ResetEffectStandInCalls()
{
    for (std::atomic<int>& n : s_nStandInCalls)
        n.store(0, std::memory_order_relaxed);
}

int DrawChainHiddenObj(const MeshDrawRecord* pRecord)
{
    static constexpr EChainedEffect kOrder[] = {e_DrawHiddenObjShader, e_DrawDefaultShader, e_DrawZPass,
                                                e_DrawShadowCaster};
    return RunChain(kOrder, pRecord);
}

int DrawChainWorldItems(const MeshDrawRecord* pRecord)
{
    static constexpr EChainedEffect kOrder[] = {e_DrawWorldItemsShader, e_DrawDefaultShader, e_DrawZPass,
                                                e_DrawShadowCaster};
    return RunChain(kOrder, pRecord);
}

int DrawChainDefault(const MeshDrawRecord* pRecord)
{
    static constexpr EChainedEffect kOrder[] = {e_DrawDefaultShader, e_DrawZPass, e_DrawShadowCaster};
    return RunChain(kOrder, pRecord);
}

int DrawChainShadow(const MeshDrawRecord* pRecord)
{
    static constexpr EChainedEffect kOrder[] = {e_DrawShadowCaster};
    return RunChain(kOrder, pRecord);
}

EffectDrawCallback FindDrawChainEffect(const char* pEffectName)
{
    if (!pEffectName)
        return nullptr;
    if (std::strcmp(pEffectName, "default") == 0)
        return &DrawChainDefault;
    if (std::strcmp(pEffectName, "Shadow") == 0)
        return &DrawChainShadow;
    return nullptr;
}

EffectDrawCallback GetDrawChainPassOverride(int32_t nLayer)
{
    if (nLayer == 29)
        return &DrawChainHiddenObj;
    if (nLayer == 22)
        return &DrawChainWorldItems;
    return nullptr;
}
