#pragma once
// Sample buffers of the NPC and player debug views: six curves of up to 1,024 samples each.
#include <cstdint>

class CDebugCurves
{
public:
    static constexpr int kCurves = 6;
    static constexpr int kSamples = 1024;
    static constexpr int kPairs = 512;

    struct SSample
    {
        float m_fX;     // -1 when unused
        float m_fY;     // -1 when unused
        int32_t m_nTag; // -1 when unused
    };

    struct SCurve
    {
        uint8_t m_bEnabled;
        float m_fMin; // -1 at start
        float m_fMax; // -1 at start
        SSample m_aSamples[kSamples];
        int32_t m_nSampleIndex; // -1 when empty
        uint8_t m_bFlag;
    };

    CDebugCurves();
    // Nothing while no owner is set; otherwise empties the curves in use.
    void Reset();
    void SetDisplay(bool bOn);

    void* m_pOwners[3];  // null at start
    int32_t m_nCurvesInUse;
    SCurve m_aCurves[kCurves];
    float m_aPairs[kPairs][2]; // -1 at start
    uint8_t m_abDisplay[3];
};
