// The orders NPCs take from peers as they arrive: the first byte picks the reader (even: a group's next
// wandering target, event 270; odd: a player's follow order, event 283), the rest is the payload. What was
// read is used: a target is finite, an order names its player.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/npc/behaviours/GotoActivity.h"
#include "game/npc/behaviours/NpcFollow.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_npc_order_events
{
template <class T> void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t a[sizeof(T)];
    std::memcpy(a, &value, sizeof(T));
    bytes.insert(bytes.end(), a, a + sizeof(T));
}

volatile int32_t g_nSink = 0; // what was read is used
} // namespace fuzz_npc_order_events

ROOKFIELD_FUZZ_SEEDS(NpcOrderEvents)
{
    using namespace fuzz_npc_order_events;
    std::vector<uint8_t> target = {0};
    Put<float>(target, 2400.0f);
    Put<float>(target, 0.0f);
    Put<float>(target, -150.0f);
    std::vector<uint8_t> follow = {1};
    Put<int32_t>(follow, 600);
    return {target, follow};
}

ROOKFIELD_FUZZ_TARGET(NpcOrderEvents)
{
    using namespace fuzz_npc_order_events;
    if (nSize == 0)
        return 0;
    const uint8_t* pPayload = pData + 1;
    const int32_t nLength = int32_t(nSize - 1);
    if ((pData[0] & 1) == 0)
    {
        float af[3] = {};
        if (ReadGroupTargetEvent(pPayload, nLength, af))
        {
            if (!std::isfinite(af[0]) || !std::isfinite(af[1]) || !std::isfinite(af[2]) || nLength != 12)
                std::abort(); // a read target is a finite point of exactly three floats
            g_nSink = int32_t(af[0]);
        }
    }
    else
    {
        int32_t nPlayer = -1;
        if (ReadFollowOrderEvent(pPayload, nLength, &nPlayer))
        {
            if (nLength != 4)
                std::abort();
            g_nSink = nPlayer;
        }
    }
    return 0;
}
