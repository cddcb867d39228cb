#pragma once
// The showcase's lift: a slab 150 units wide and 10 high on its one bone "lift", drawn with the crate's
// material, whose collision hull ("col_lift") rides the bone. Its animation raises the bone 120 units and
// lowers it again every 4 seconds; the level's placed-mesh file places it behind the spawn with that animation,
// so a player standing on it is carried up and down.
//
// Beside it, the rope: a post 150 units high whose top holds a rope of five bones "SK_Spring0" to "SK_Spring4",
// 30 units apart along +x at rest, each the child of the one before and drawn as a small block. Its animation
// holds the post still; placed with it, the rope's bones hang as a spring chain from the post's top.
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

inline constexpr const char* kShowcaseRopeMesh = "ObjetCommun/Objects/Props/Lift/Rope.cmh";
inline constexpr const char* kShowcaseRopeAnimation = "ObjetCommun/Objects/Props/Lift/Rope.anim";
inline constexpr float kShowcaseRopePosition[3] = {-500.0f, 0.0f, -400.0f};
inline constexpr float kShowcaseRopeHeight = 150.0f;
inline constexpr float kShowcaseRopeLink = 30.0f;
inline constexpr int kShowcaseRopeBones = 5;

// Writes the lift's and the rope's meshes (both forms) and animations under root; false (with a line on the standard
// error stream) when one cannot be written.
bool WriteShowcaseLift(const std::filesystem::path& root);
// Their lines of the showcase's placed-mesh file.
SPlacedMesh ShowcaseLift();
SPlacedMesh ShowcaseRope();
} // namespace SampleData
