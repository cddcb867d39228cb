#pragma once
// The down-scaling chain: from a source bitmap to a destination a whole factor smaller, through
// intermediate pool targets each a quarter of the previous one per side.
#include <cstdint>

class RenderTargetPool;

struct DownscaleChain
{
    static constexpr int32_t kMaxSteps = 16;
    int32_t m_nSourceWidth = 0, m_nSourceHeight = 0;
    int32_t m_nDestinationWidth = 0, m_nDestinationHeight = 0;
    int32_t m_nFormat = 2;
    int32_t m_nSteps = 0;                        // passes; 0 draws nothing
    int32_t m_anBitmaps[kMaxSteps + 1] = {};     // 0 source, 1..n-1 intermediates, n destination
    int32_t m_nIntermediates = 0;
};

// The process-wide chain (drawing thread after set-up).
DownscaleChain* GetDownscaleChain();
// n = min((H / h) / 2, (W / w) / 2); n >= 2 adds n - 1 intermediates to the pool (first W/2 x H/2, each next
// one >> 2 per side). A pool that cannot give one ends the chain there (steps cut, logged).
void SetupDownscaleChain(int32_t nW, int32_t nH, int32_t nw, int32_t nh, RenderTargetPool* pPool = nullptr); // null: the level's pool
// The passes source -> ... -> destination under a pushed device state: 1, or 0 when the shader cannot be
// bound (state restored).
int DrawDownscaleChain(int32_t nSource, int32_t nDestination);
