#pragma once
// The blast-radius sphere: one engine instance of "ObjetCommun/Objects/Props/Sphere_Decal/Sphere_Decal.cmh",
// drawn with the "ExplodeRadiusShader" effect, that shows on the ground how far a thrown explosive will
// reach. Set up at effect setup and loaded by the level's first display (a level that shows none never reads
// the mesh), forgotten at effect release (the level's instance table destroys it).
// Main thread only.
#include <cstdint>

class CMorvaInstance;

inline constexpr const char* kExplosionRadiusSpherePath = "ObjetCommun/Objects/Props/Sphere_Decal/Sphere_Decal.cmh";
inline constexpr int32_t kExplodeRadiusCentreSemantic = 173; // the blast centre (x, y, z, 1)
inline constexpr int32_t kExplodeRadiusRadiusSemantic = 175;

void LoadExplosionRadiusSphere();
void ReleaseExplosionRadiusSphere();
// The sphere for this frame at P, scaled (radius + 100) / 100, in the colour (0xAARRGGBB, alpha ignored);
// nothing without a loaded sphere.
void ShowExplosionRadius(const float* P, float fRadius, uint32_t nColour);
// The loaded sphere while its level's instance table holds it; null otherwise.
CMorvaInstance* GetExplosionRadiusSphere();
