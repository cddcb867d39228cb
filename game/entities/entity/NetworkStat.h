#pragma once
// CGameComponent_NetworkStat (kind 43, a presentation half only, on every NPC and player character): a
// development aid for the characters' replication. While the network statistics display is on, a peer
// that does not simulate the character records per frame whether a state arrived and how far its time
// stamp lies from the interpolation point, on two debug curve sets ("Network packets", "ClockTime diff")
// borrowed from the pool of 20 while the character is on screen. Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

struct SDebugCurveSet;

class CGameComponent_NetworkStat : public CGameComponent
{
public:
    static constexpr uint32_t kColourLate = 0xFF800000u;  // dark red
    static constexpr uint32_t kColourOnTime = 0xFF008000u; // dark green
    static constexpr uint32_t kColourWhite = 0xFFFFFFFFu;
    class CDrawClass;
    CGameComponent_NetworkStat();
    // The held sets (null when none): "Network packets", then "ClockTime diff".
    SDebugCurveSet* GetPacketCurves() const;
    SDebugCurveSet* GetClockCurves() const;
};
