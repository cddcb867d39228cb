#pragma once
// The camp's lookout: a second pressure plate, beside the well, that hands the view of the first player's
// camera slot to the level script. A player pressing it sends the camera commands of the camp's script:
// the slot's free camera takes a rail motion along the lookout rail, a path placed high over the camp's
// south edge by the level's path file on the rail's own slot (typed an NPC path by the script), kept at the
// point of the spline through the rail's points nearest the lookout mark, and glides there over 1.5 s; the view looks north across the
// well and both plates. Stepping off gives the slot back to the game camera's target camera, which glides
// back to the game camera's eye over a second.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/render/lights/LightFile.h"
#include "game/levels/instances/LevelPlacedMeshes.h"

class CScriptAssembler;

namespace SampleData
{
inline constexpr const char* kCampPaths = "Raids/Camp/Camp/save.pln"; // "<level>.pln"
// The plate: the first plate's mesh, its hull naming the script's trigger collision 1.
inline constexpr float kCampLookoutPlatePosition[3] = {-1200.0f, 0.0f, -1150.0f};
inline constexpr uint32_t kCampLookoutCollision = 1;
// The rail's slot (a faint light of the camp's light file, typed an NPC path) and the mark's slot (a faint
// light on the plate) whose position the rail motion keeps nearest.
inline constexpr uint32_t kCampLookoutRailId = 4006;
inline constexpr uint32_t kCampLookoutMarkId = 4007;
inline constexpr int64_t kNpcPathGameType = 11;
inline constexpr float kCampLookoutRail[3][3] = {
    {-1900.0f, 150.0f, -1900.0f}, {-1200.0f, 150.0f, -1900.0f}, {-400.0f, 150.0f, -1900.0f}};
// A polyline spawner (game type 1000) on a ninth slot, its path given 50 units above the floor behind the
// well: typed by the script, it lays itself and its path on the ground.
inline constexpr uint32_t kCampSpawnerPathId = 4008;
inline constexpr int64_t kSpawnerPolylineGameType = 1000;
inline constexpr float kCampSpawnerPath[2][3] = {{-1700.0f, 50.0f, -1550.0f}, {-1200.0f, 50.0f, -1550.0f}};
inline constexpr uint32_t kCampLookoutRailSpeed = 400;   // units per second
inline constexpr uint32_t kCampLookoutGlideIn = 150;     // hundredths of a second, exponential curve
inline constexpr uint32_t kCampLookoutGlideBack = 100;   // hundredths of a second, exponential curve

// The lights that give the rail, the mark and the spawner's path their slots.
void AddCampLookoutLights(std::vector<SLightFileRecord>& lights);
// Types the rail's and the spawner's slots (in the initialisation of the camp's first script object).
void TypeCampLookoutRail(CScriptAssembler& a);
// The lookout's own script object, woken by its trigger collision; false when the collision's index is not
// kCampLookoutCollision.
bool AddCampLookoutScript(CScriptAssembler& a);
// The plate, placed by the camp's placed-mesh file.
SPlacedMesh CampLookoutPlate();
// Writes the camp's path file under root; false (with a line on the standard error stream) when it cannot.
bool WriteCampLookoutPaths(const std::filesystem::path& root);
} // namespace SampleData
