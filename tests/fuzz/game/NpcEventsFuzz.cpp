// The NPC events peers send as they arrive: the first byte picks the reader (0 a group member's reminder,
// event 305; 1 the upper-body flinch record, event 272; 2 and 3 the stopping-power reaction's presentation
// taking events 272 and 108, the flinch and the death decal), the rest is the payload. What was read is
// used: a reminder's id and type, a flinch's damage, a decal added to the ring.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/fx/pools/FxDecal.h"
#include "game/npc/character/GroupId.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_npc_events
{
template <class T> void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t a[sizeof(T)];
    std::memcpy(a, &value, sizeof(T));
    bytes.insert(bytes.end(), a, a + sizeof(T));
}

volatile int32_t g_nSink = 0; // what was read is used

CNpcComponent_HitStoppingPower& Reaction()
{
    static CNpcComponent_HitStoppingPower s_Reaction{SNpcParams{}}; // the fuzzing process's one component
    return s_Reaction;
}
} // namespace fuzz_npc_events

ROOKFIELD_FUZZ_SEEDS(NpcEvents)
{
    using namespace fuzz_npc_events;
    std::vector<uint8_t> reminder = {0};
    Put<int32_t>(reminder, 500);
    Put<int16_t>(reminder, 1000);
    std::vector<uint8_t> flinch = {1};
    Put<float>(flinch, 12.5f);
    Put<int16_t>(flinch, 2);
    Put<int16_t>(flinch, 7);
    std::vector<uint8_t> played = flinch;
    played[0] = 2;
    std::vector<uint8_t> decal = {3};
    Put<float>(decal, 1.2f);
    Put<float>(decal, 100.0f);
    Put<float>(decal, 0.0f);
    Put<float>(decal, -50.0f);
    return {reminder, flinch, played, decal};
}

ROOKFIELD_FUZZ_TARGET(NpcEvents)
{
    using namespace fuzz_npc_events;
    if (nSize == 0)
        return 0;
    const uint8_t* pPayload = pData + 1;
    const int32_t nLength = int32_t(nSize - 1);
    switch (pData[0] & 3)
    {
    case 0:
    {
        SGroupMemberEvent event;
        if (event.Read(pPayload, nLength))
            g_nSink = event.nNpcId + event.nEntityType;
        break;
    }
    case 1:
    {
        SUpperBodyHitEvent event;
        if (event.Read(pPayload, nLength) && !std::isfinite(event.fDamage))
            std::abort(); // a read record is finite
        break;
    }
    default:
    {
        const uint16_t nEvent = (pData[0] & 3) == 2 ? CNpcComponent_HitStoppingPower::kEventFlinch
                                                      : CNpcComponent_HitStoppingPower::kEventDeathDecal;
        Reaction().GetDraw()->ProcessNetworkEvent(nEvent, pPayload, nLength);
        for (int32_t i = 0; i < CFX_Decal::GetCount(); ++i)
            if (const SFxDecal* pDecal = CFX_Decal::GetDecal(i); pDecal && !std::isfinite(pDecal->m_vNormal[1]))
                std::abort();
        CFX_Decal::Clear();
        break;
    }
    }
    return 0;
}
