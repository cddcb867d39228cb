#pragma once
// The camp's well and steam vent. A level's placed instances are typed by its script (world event 1200 with the instance's
// id and a game type); the instances a level places at fixed ids are its static lights, whose ids come from
// the light file. The camp's light file holds one light at the well's spot, and the camp's script program
// types that light's slot as a water source (game type 1652): the source takes the light's place, and the
// light goes on lighting the well. A second light's slot becomes the steam vent, a particle generator
// that the script configures (events 1550-1552) and puts in the debug menu (event 1553). The well's mesh and level animation come from the mesh sample writer
// and the animation writer. A third light's slot becomes a bramble patch, a fourth a barricade, a fifth and a
// sixth gas tanks.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/render/lights/LightFile.h"
#include "engine/scene/mesh/MeshFileWriter.h"
#include "game/levels/instances/LevelPlacedMeshes.h"

class CScriptAssembler;

namespace SampleData
{
inline constexpr const char* kCampScript = "Raids/Camp/Camp/save.zsc";
inline constexpr const char* kCampLights = "Raids/Camp/Camp/save.xml.lit"; // "<level path>.lit"
inline constexpr const char* kWellFolder = "ObjetCommun/Objects/Props/EauPuit/Compiled/";
inline constexpr uint32_t kCampWellId = 4000;     // clear of the slots the load gives out in turn
inline constexpr int64_t kWellGameType = 1652;    // the factory's water source with a level
// On the flat block, away from its crates, the fire barrel and the resource spot.
inline constexpr float kCampWellPosition[3] = {-1450.0f, 0.0f, -1300.0f};
// The steam vent: a particle generator (game type 1702) typed on its light's slot, beside the fire barrel.
inline constexpr uint32_t kCampSteamId = 4001;
inline constexpr int64_t kSteamGameType = 1702;
inline constexpr float kCampSteamPosition[3] = {-1250.0f, 0.0f, -650.0f}; // world units
// A bramble patch (game type 1220) typed on a third light's slot, in view between the player's spawn and the
// vent: characters pushing through tear it, a burning torch lying near sets it alight.
inline constexpr uint32_t kCampBramblesId = 4002;
inline constexpr int64_t kBramblesGameType = 1220;
inline constexpr float kCampBramblesPosition[3] = {-1100.0f, 0.0f, -750.0f};
// A barricade (game type 1665, the barrier's mesh: 200 units wide along x, 40 deep, 120 high, a stage of grate
// built) typed on a fourth light's slot, on the flat block's open ground right of the spawn, clear of the
// crates, the walkers' spots and their way to the spawn: a walker whose way to its target crosses it is
// blocked and vaults it.
inline constexpr uint32_t kCampBarricadeId = 4003;
inline constexpr int64_t kBarricadeGameType = 1665;
inline constexpr float kCampBarricadePosition[3] = {-500.0f, 0.0f, -1300.0f};
// Two gas tanks (game type 456) typed on a fifth and a sixth light's slot, at the flat block's far side, away
// from the spawn and the walkers' ways: the first has no life of its own and blows up at the first blow; the
// second, 200 units from it, is given a life by the script (engine message 476), so the first one's blast
// leaves it standing and it leaks a gas jet, fire and smoke, until it blows up in its turn.
inline constexpr uint32_t kCampGasTankId = 4004;
inline constexpr uint32_t kCampLeakingTankId = 4005;
inline constexpr int64_t kGasTankGameType = 456;
inline constexpr uint32_t kLeakingTankLife = 400;
inline constexpr float kCampGasTankPosition[3] = {-1700.0f, 0.0f, -500.0f};
inline constexpr float kCampLeakingTankPosition[3] = {-1700.0f, 0.0f, -300.0f};

// A pressure plate the camp's level places by its placed-mesh file, between the well and the gas tanks, away
// from the spawn and the walkers' ways: a low drawn slab whose one CPU-mesh node, its hull, is a polygon
// collision script volume naming the script's trigger collision 0. A player stepping on it presses the
// collision, and the script turns the steam vent's puffs red; stepping off releases it, and the steam turns
// grey again.
inline constexpr const char* kCampPlacedMeshes = "Raids/Camp/Camp/save.msv"; // "<level>.msv"
inline constexpr const char* kCampPlateFolder = "ObjetCommun/Objects/Props/Plate/";
inline constexpr const char* kCampPlateMesh = "ObjetCommun/Objects/Props/Plate/Plate.cmh";
inline constexpr float kCampPlatePosition[3] = {-1450.0f, 0.0f, -900.0f};
// A slab of the crate's material, fHalf on each side of its one bone along x and z, fHeight high from the
// bone up, with its box hull as the node szHullNode (the camp's plate, the showcase's lift).
CMeshFileWriter CrateSlabMesh(const char* szName, float fHalf, float fHeight, const char* szHullNode, bool bSwapped);
inline constexpr float kCampPlateHalf = 60.0f;   // half its side, along x and z
inline constexpr float kCampPlateHeight = 3.0f;  // its top above the floor
inline constexpr uint32_t kCampPlateCollision = 0; // the script's trigger collision it names
inline constexpr uint32_t kCampSteamColour[3] = {235, 235, 240};
inline constexpr uint32_t kCampSteamPressedColour[3] = {235, 70, 40};

// Writes the camp's light file, script program, the plate's meshes and the placed-mesh file under root;
// false (with a line on the standard error stream) when a file cannot be written.
bool WriteCampWell(const std::filesystem::path& root);

// ---- the lookout ----
// The camp's lookout: a second pressure plate, beside the well, that hands the view of the first player's
// camera slot to the level script. A player pressing it sends the camera commands of the camp's script:
// the slot's free camera takes a rail motion along the lookout rail, a path placed high over the camp's
// south edge by the level's path file on the rail's own slot (typed an NPC path by the script), kept at the
// point of the spline through the rail's points nearest the lookout mark, and glides there over 1.5 s; the view looks north across the
// well and both plates. Stepping off gives the slot back to the game camera's target camera, which glides
// back to the game camera's eye over a second.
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
