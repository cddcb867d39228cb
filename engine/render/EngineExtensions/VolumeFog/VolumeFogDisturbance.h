#pragma once
// Disturbances of the volumetric fog: horizontal quads that effects stamp into the fog's top-down update
// area to stir it (a blower's gusts). Each one is queued on the volume fog map's layer (VolumeFogMap::AddQuad),
// which the frame then draws into the map the fog samples, and kept for the frame as a record (point,
// size, texture, colour). Main thread only.
#include <cstdint>

struct SVolumeFogDisturbance
{
    float vPoint[3];
    float fSize;       // world units
    int32_t nTexture;  // packed resource id
    uint32_t nColour;  // 0xAARRGGBB
};

inline constexpr int32_t kMaxVolumeFogDisturbances = 256; // a frame's

// Queues one disturbance for this frame; 0 when the frame has no room left.
int32_t DrawVolumeFogDisturbance(const float* pPoint3, float fSize, int32_t nTexture, uint32_t nColour);
// This frame's disturbances; the frame's start clears them.
int32_t GetVolumeFogDisturbanceCount();
const SVolumeFogDisturbance* GetVolumeFogDisturbance(int32_t n);
void ClearVolumeFogDisturbances();
