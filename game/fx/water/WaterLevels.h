#pragma once
// Where the water is: every sector of the level carries a water class 0-7 in its "Water Map" heat map
// (map 18), and each class has a water height for the current raid. Characters (footsteps under water,
// the wading speed limit), explosions and camp objects ask the height at a point. The level setup resets
// the classes to their defaults, then the raid file sets its own heights. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

constexpr int32_t kWaterClasses = 8;
constexpr float kNoWaterHeight = -10000.0f;      // class 0, and every point outside the sector grid
constexpr float kLowWaterHeight = -150.0f;       // classes 1 to 6, and a map value outside 0-7
constexpr float kHighWaterHeight = 30.0f;        // class 7
constexpr float kUnknownWaterClassHeight = -1000000.0f;

// The water surface height at the point: -10000 outside the level's sector grid (or without a level),
// else the height of the class the water map gives the point's sector (-150 for a value outside 0-7).
float GetWaterLevelAt(const SVec3& vPosition);
// True when the water surface at the point lies above it.
bool IsUnderWaterAt(const SVec3& vPosition);
// The class's height; -1,000,000 for a class outside 0-7.
float GetWaterLevelOfClass(int32_t nClass);
// Stores the height for a class 0-7 (true); any other class is refused (false, nothing stored).
bool SetWaterLevelOfClass(int32_t nClass, float fHeight);
// Class 0 at -10000 (no water), 1 to 6 at -150, 7 at 30.
void ResetWaterLevels();
