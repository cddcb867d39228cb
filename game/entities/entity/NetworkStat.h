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
    // How a held set shows over its character: a panel whose top-left corner is the set's screen position,
    // and one bar per sample of the last kShownSeconds (the newest at the panel's right edge), rising from
    // the panel's bottom by the sample's share of the curve's range (the whole height when the range is
    // empty), in the sample's colour. Sizes are fractions of the screen.
    static constexpr float kShownSeconds = 2.0f;
    static constexpr float kPanelWidth = 0.12f;
    static constexpr float kPanelHeight = 0.05f;
    static constexpr float kBarWidth = 0.001f;
    static constexpr uint32_t kPanelColour = 0x80000000u; // half-transparent black
    static constexpr int32_t kMaxStatRects = 256;
    struct SStatRect
    {
        float fLeft, fTop, fRight, fBottom; // fractions of the screen
        uint32_t nColour;                   // ARGB
    };
    // The rectangles of the set (panel first); the count written, at most nMax.
    static int32_t LayoutCurves(const SDebugCurveSet& set, float fNow, SStatRect* pOut, int32_t nMax);

    class CDrawClass;
    CGameComponent_NetworkStat();
    // The held sets (null when none): "Network packets", then "ClockTime diff".
    SDebugCurveSet* GetPacketCurves() const;
    SDebugCurveSet* GetClockCurves() const;
};
