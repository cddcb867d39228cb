/*
 * Keeps one position per view plus a bit mask: flagging stores the position and sets the bit, and
 * reading tests that bit before copying anything out.
 */
#include "engine/render/frame/views/ViewCameras.h"

namespace
{
struct SViewCameras
{
    float aPosition[kViewCameraCount][3] = {};
    uint32_t nFlags = 0;
};
SViewCameras s_Views; // main thread

bool InRange(int32_t nView) { return nView >= 0 && nView < kViewCameraCount; }
} // namespace

void ClearViewCameras()
{
    // Old positions stay in the array; with their bits down GetViewCamera refuses them.
    s_Views.nFlags = 0;
}

bool FlagViewCamera(int32_t nView, const float* pPosition3)
{
    if (!InRange(nView) || !pPosition3)
        return false;
    for (int i = 0; i < 3; ++i)
        s_Views.aPosition[nView][i] = pPosition3[i];
    s_Views.nFlags |= 1u << nView;
    return true;
}

bool GetViewCamera(int32_t nView, float* pOut3)
{
    if (!InRange(nView) || !(s_Views.nFlags & (1u << nView)))
        return false;
    for (int i = 0; i < 3; ++i)
        pOut3[i] = s_Views.aPosition[nView][i];
    return true;
}

uint32_t GetViewCameraFlags()
{
    return s_Views.nFlags;
}
