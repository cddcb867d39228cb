#pragma once
// The reference the entity-frame benchmarks measure against: each entity's components' gameplay and
// presentation halves updated and sent the frame messages (139, 140) in a plain loop, their network blocks
// copied into one buffer. The same work as the entity manager's frame, without the manager.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/level/CharacterMessage.h"

namespace benchsupport
{
// pfnBeforeFrame (may be empty) runs at the start of every frame, as the measured frame's caller runs it.
inline void RunPlainEntityFrameLoop(benchmark::State& state, const std::vector<CGameEntity*>& entities,
                                    const std::function<void()>& pfnBeforeFrame = {})
{
    std::vector<uint8_t> buffer;
    for (CGameEntity* pEntity : entities)
        for (int32_t i = 1; i < pEntity->GetComponentCount(); ++i)
            if (CGC_GameplayInterface* pHalf = pEntity->GetComponent(i)->GetGameplay())
                buffer.resize(buffer.size() + size_t(std::max(0, pHalf->GetNetworkDataLength())));
    for (auto _ : state)
    {
        if (pfnBeforeFrame)
            pfnBeforeFrame();
        CCharacterMessage::SwapFrameLists();
        uint8_t* pOut = buffer.data();
        for (CGameEntity* pEntity : entities)
        {
            const int32_t nComponents = pEntity->GetComponentCount();
            bool bContinue = true;
            for (int32_t i = 1; i < nComponents; ++i)
                if (CGC_GameplayInterface* pHalf = pEntity->GetComponent(i)->GetGameplay())
                    pHalf->Update();
            for (int32_t i = 1; i < nComponents; ++i)
                if (CGC_GameplayInterface* pHalf = pEntity->GetComponent(i)->GetGameplay())
                    pHalf->HandleMessage(139, nullptr, 0, &bContinue);
            for (int32_t i = 1; i < nComponents; ++i)
                if (CGC_DrawInterface* pHalf = pEntity->GetComponent(i)->GetDraw())
                    pHalf->Update();
            for (int32_t i = 1; i < nComponents; ++i)
                if (CGC_DrawInterface* pHalf = pEntity->GetComponent(i)->GetDraw())
                    pHalf->HandleMessage(140, nullptr, 0, &bContinue);
            for (int32_t i = 1; i < nComponents; ++i)
                if (CGC_GameplayInterface* pHalf = pEntity->GetComponent(i)->GetGameplay())
                    if (const int32_t nBytes = pHalf->GetNetworkDataLength(); nBytes > 0)
                    {
                        std::memcpy(pOut, pHalf->GetNetworkData(), size_t(nBytes));
                        pOut += nBytes;
                    }
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
} // namespace benchsupport
