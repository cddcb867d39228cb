// The frame's volumetric-fog disturbances.
#include "engine/render/EngineExtensions/VolumeFog/VolumeFogDisturbance.h"

#include "engine/render/effects/VolumeFogMap.h"

#include <cstring>

namespace
{
SVolumeFogDisturbance s_aFogDisturbances[kMaxVolumeFogDisturbances]; // main thread
int32_t s_nFogDisturbances = 0;
} // namespace

int32_t DrawVolumeFogDisturbance(const float* pPoint3, float fSize, int32_t nTexture, uint32_t nColour)
{
    if (!pPoint3 || s_nFogDisturbances >= kMaxVolumeFogDisturbances)
        return 0;
    SVolumeFogDisturbance& d = s_aFogDisturbances[s_nFogDisturbances++];
    std::memcpy(d.vPoint, pPoint3, sizeof(d.vPoint));
    d.fSize = fSize;
    d.nTexture = nTexture;
    d.nColour = nColour;
    // The quad stirs the fog map: the frame that draws it carries the map on (VolumeFogMap::BeginUpdate).
    if (VolumeFogMap* pMap = VolumeFogMap::Get(); pMap && pMap->IsEnabled())
        pMap->AddQuad(pPoint3, fSize, nTexture, nColour);
    return 1;
}

int32_t GetVolumeFogDisturbanceCount()
{
    return s_nFogDisturbances;
}

const SVolumeFogDisturbance* GetVolumeFogDisturbance(int32_t n)
{
    return n >= 0 && n < s_nFogDisturbances ? &s_aFogDisturbances[n] : nullptr;
}

void ClearVolumeFogDisturbances()
{
    s_nFogDisturbances = 0;
}
