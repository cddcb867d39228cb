#pragma once
// The showcase's lift: a slab 150 units wide and 10 high on its one bone "lift", drawn with the crate's
// material, whose collision hull ("col_lift") rides the bone. Its animation raises the bone 120 units and
// lowers it again every 4 seconds; the level's placed-mesh file places it behind the spawn with that animation,
// so a player standing on it is carried up and down.
#include <filesystem>

#include "game/levels/instances/LevelPlacedMeshes.h"

namespace SampleData
{
inline constexpr const char* kShowcaseLiftFolder = "ObjetCommun/Objects/Props/Lift/";
inline constexpr const char* kShowcaseLiftMesh = "ObjetCommun/Objects/Props/Lift/Lift.cmh";
inline constexpr const char* kShowcaseLiftAnimation = "ObjetCommun/Objects/Props/Lift/Lift.anim";
inline constexpr float kShowcaseLiftPosition[3] = {-500.0f, 0.0f, -600.0f};
inline constexpr float kShowcaseLiftHalf = 75.0f;      // half its side
inline constexpr float kShowcaseLiftThickness = 10.0f; // its top above the bone at rest
inline constexpr float kShowcaseLiftRise = 120.0f;     // how high the bone goes
inline constexpr float kShowcaseLiftPeriod = 4.0f;     // seconds, up and down

// Writes the lift's meshes (both forms) and its animation under root; false (with a line on the standard
// error stream) when one cannot be written.
bool WriteShowcaseLift(const std::filesystem::path& root);
// Its line of the showcase's placed-mesh file.
SPlacedMesh ShowcaseLift();
} // namespace SampleData
