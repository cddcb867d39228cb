// The events of the NPCs' hits, deaths and loot as peers send them: the first byte picks the reader (0 a
// finishing move's start, event 76; 1 a blood drop, event 7; 2 a projectile stuck in a body, event 277;
// 3 an object taken, event 278; 4 a head burst, event 110; 5 a loot block as a state packet carries it),
// the rest is the payload. What was read is used: the move's index and direction, the decal added, the
// stuck projectiles kept, the block's slots.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/entities/network/EventRecord.h"
#include "game/fx/pools/FxDecal.h"
#include "game/npc/deaths/Dismemberment.h"
#include "game/npc/finishing/NpcFinishServices.h"
#include "game/npc/reactions/ImmuneHit.h"
#include "game/npc/rewards/NpcLoot.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_npc_hit_events
{
template <class T> void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t a[sizeof(T)];
    std::memcpy(a, &value, sizeof(T));
    bytes.insert(bytes.end(), a, a + sizeof(T));
}

volatile int32_t g_nSink = 0; // what was read is used

struct SComponents
{
    CGameComponent_Bleeding bleeding{SNpcParams{}};
    CGameComponent_NpcLoot loot;
    CNpcComponent_ExplodeHead head{SNpcParams{}};
};
SComponents& Components()
{
    static SComponents s_Components; // the fuzzing process's components, without an entity
    return s_Components;
}
} // namespace fuzz_npc_hit_events

ROOKFIELD_FUZZ_SEEDS(NpcHitEvents)
{
    using namespace fuzz_npc_hit_events;
    std::vector<uint8_t> start = {0};
    SFinishMoveStartEvent e;
    e.nFinishMove = 1;
    e.aDirection[0] = 1.0f;
    e.nPlayer = 600;
    uint8_t a[19];
    WriteFinishMoveStart(e, a);
    start.insert(start.end(), a, a + 19);
    std::vector<uint8_t> drop = {1};
    const float p[3] = {10.0f, 0.0f, -20.0f};
    const NetworkRecord::COutgoing out(CGameComponent_Bleeding::MakeDrop(p));
    drop.insert(drop.end(), out.Bytes().begin(), out.Bytes().end());
    std::vector<uint8_t> stuck = {2, 1};
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 5.0f, 0.0f, 5.0f})
        Put<float>(stuck, f);
    Put<int16_t>(stuck, 3);
    Put<int16_t>(stuck, -1);
    std::vector<uint8_t> taken = {3};
    Put<int16_t>(taken, 3);
    std::vector<uint8_t> burst = {4};
    for (float f : {800.0f, 0.0f, 0.0f})
        Put<float>(burst, f);
    std::vector<uint8_t> block = {5, 2};
    for (int16_t n : {int16_t(4), int16_t(1), int16_t(9), int16_t(3)})
        Put<int16_t>(block, n);
    return {start, drop, stuck, taken, burst, block};
}

ROOKFIELD_FUZZ_TARGET(NpcHitEvents)
{
    using namespace fuzz_npc_hit_events;
    if (nSize == 0)
        return 0;
    const uint8_t* pPayload = pData + 1;
    const int32_t nLength = int32_t(nSize - 1);
    SComponents& c = Components();
    switch (pData[0] % 6)
    {
    case 0:
    {
        SFinishMoveStartEvent e;
        if (ReadFinishMoveStart(pPayload, nLength, e, "fuzz"))
        {
            if (!std::isfinite(e.aDirection[0] + e.aDirection[1] + e.aDirection[2]))
                std::abort(); // a read direction is finite
            g_nSink = e.nFinishMove + e.nPlayer;
        }
        break;
    }
    case 1:
        c.bleeding.GetDraw()->ProcessNetworkEvent(SBloodDropEvent::kId, pPayload, nLength);
        for (int32_t i = 0; i < CFX_Decal::GetCount(); ++i)
            if (const SFxDecal* pDecal = CFX_Decal::GetDecal(i); pDecal && !std::isfinite(pDecal->m_vPos[0]))
                std::abort();
        CFX_Decal::Clear();
        break;
    case 2:
    case 3:
        c.loot.GetDraw()->ProcessNetworkEvent((pData[0] % 6) == 2 ? CGameComponent_NpcLoot::kEventStuck
                                                                   : CGameComponent_NpcLoot::kEventTaken,
                                              pPayload, nLength);
        if (c.loot.GetStuckCount() < 0 || c.loot.GetStuckCount() > CGameComponent_NpcLoot::kMaxStuck)
            std::abort();
        break;
    case 4:
        c.head.GetDraw()->ProcessNetworkEvent(CNpcComponent_ExplodeHead::kEventExplode, pPayload, nLength);
        g_nSink = c.head.GetState();
        c.head.Reset();
        break;
    default:
    {
        const int32_t nBytes = CGameComponent_NpcLoot::BlockBytes(pPayload, nLength);
        if (nBytes < 0)
            break;
        if (nBytes > nLength || nBytes > CGameComponent_NpcLoot::kMaxBlock)
            std::abort(); // a taken block lies within the payload
        c.loot.GetDraw()->ReadState(pPayload, nLength);
        g_nSink = c.loot.GetShownSlotCount();
        break;
    }
    }
    return 0;
}
