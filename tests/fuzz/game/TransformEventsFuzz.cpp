// The object transforms and NPC behaviour events peers send as they arrive: the first byte picks the
// reader (0 the 53-byte transform state, taken by a presentation half; 1 a shield's impact, event 116;
// 2 a landing, event 274; 3 a rush hit, event 111), the rest is the payload. What was read is used: a taken
// state is finite and shows on the next update.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/entities/entity/NetworkMatComponent.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/attacks/AttackRush.h"
#include "game/npc/obstacles/NpcFalling.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_transform_events
{
template <class T> void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t a[sizeof(T)];
    std::memcpy(a, &value, sizeof(T));
    bytes.insert(bytes.end(), a, a + sizeof(T));
}

volatile float g_fSink = 0.0f; // what was read is used

// The fuzzing process's components, each once.
CGameComponent_NetworkMat& Transform()
{
    static CGameComponent_NetworkMat s_Transform;
    return s_Transform;
}
CGameComponent_RangeShield& Shield()
{
    static CGameComponent_RangeShield s_Shield{SNpcParams{}};
    return s_Shield;
}
CGameComponent_Npc_Falling& Falling()
{
    static CGameComponent_Npc_Falling s_Falling{SNpcParams{}};
    return s_Falling;
}
CGameComponent_Attack_Rush& Rush()
{
    static CGameComponent_Attack_Rush s_Rush{SNpcParams{}};
    return s_Rush;
}
} // namespace fuzz_transform_events

ROOKFIELD_FUZZ_SEEDS(TransformEvents)
{
    using namespace fuzz_transform_events;
    std::vector<uint8_t> state = {0};
    SNetworkMatState record;
    record.afTransform[9] = 120.0f;
    const float afDirection[3] = {0.6f, 0.0f, -0.8f};
    record.SetMotion(afDirection, 250.0f);
    uint8_t a[SNetworkMatState::kBytes];
    record.Write(a);
    state.insert(state.end(), a, a + sizeof(a));
    std::vector<uint8_t> impact = {1};
    for (const float f : {1.0f, 0.0f, 0.0f, 10.0f, 90.0f, -20.0f})
        Put<float>(impact, f);
    return {state, impact, {2}, {3}};
}

ROOKFIELD_FUZZ_TARGET(TransformEvents)
{
    using namespace fuzz_transform_events;
    if (nSize == 0)
        return 0;
    const uint8_t* pPayload = pData + 1;
    const int32_t nLength = int32_t(nSize - 1);
    switch (pData[0] & 3)
    {
    case 0:
    {
        SNetworkMatState state;
        if (state.Read(pPayload, nLength))
            for (const float f : state.afTransform)
                if (!std::isfinite(f))
                    std::abort(); // a read state is finite
        if (nLength >= SNetworkMatState::kBytes && Transform().GetDraw()->ReceiveTimedState(pPayload, nLength, 1.0f) > 0)
        {
            Transform().GetDraw()->Update();
            g_fSink = Transform().GetDisplayed()[9];
        }
        break;
    }
    case 1:
        Shield().GetDraw()->ProcessNetworkEvent(CGameComponent_RangeShield::kEventImpact, pPayload, nLength);
        g_fSink = float(Shield().GetImpactsShown());
        break;
    case 2:
        Falling().GetDraw()->ProcessNetworkEvent(CGameComponent_Npc_Falling::kEventSoftLanding, pPayload, nLength);
        g_fSink = float(Falling().GetShownLanding());
        break;
    default:
        Rush().GetDraw()->ProcessNetworkEvent(CGameComponent_Attack_Rush::kEventRushHit, pPayload, nLength);
        break;
    }
    return 0;
}
