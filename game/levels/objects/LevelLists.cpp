/*
 * Turns a placed volume's scale into extents and shrinks the volume out of sight.
 */
#include "game/levels/objects/LevelLists.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/instances/GameObject.h"

namespace
{
constexpr float kExtentScale = 200.0f;
constexpr float kHiddenScale = 1e-6f;
constexpr float kTiltLimit = 0.8f;
} // namespace

void TakeVolumeExtents(CInstance_Game& volume, float* pExtents3)
{
    for (int k = 0; k < 3; ++k)
    {
        pExtents3[k] = volume.m_vScale[k] * kExtentScale;
        // The placed scale is lost here, so a second call would give extents of 0.0002; a scale of
        // 2 first gives 400.
        volume.m_vScale[k] = kHiddenScale;
    }
    if (volume.m_mOrientation[4] < kTiltLimit)
        ScreenPrintf("CVirtualNpcSpawner : ne pas coucher les virtuals de spawn, le calcul de distance par rapport "
                     "aux bords sera incorrect");
}
