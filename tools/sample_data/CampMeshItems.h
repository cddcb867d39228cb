#pragma once
// The camp's mesh items on its flat block: a gameplay surface outlining a resource spawn area, one where the
// camp's NPCs spawn, and an animated mesh (the character's body looping its first animation, with an empty LOD file of its own).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelContent.h"

namespace SampleData
{
inline constexpr const char* kCampSurfaceGroup = "ObjetCommun/Blocks/Ground/CampSurface.xml";
inline constexpr const char* kCampSurfaceId = "SPAWN_CAMP_RESOURCES";
inline constexpr const char* kCampSurfaceMesh = "ObjetCommun/Objects/Props/Cube/Outline.cmh";
// The NPCs' spawn surface (the walkers of the camp's raid entry stand on it), before the player's spawn on
// each flat block; the walkers' heat map (kCampNpcHeatMap) warms only the far flat block (kCampWalkersCell),
// 2000 units from the player's spawn, beyond their sight.
inline constexpr const char* kCampNpcSurfaceGroup = "ObjetCommun/Blocks/Ground/CampNpcSurface.xml";
inline constexpr float kCampNpcSurfacePosition[3] = {-150.0f, 0.0f, -250.0f};
inline constexpr int32_t kCampNpcHeatMap = 1;
inline constexpr int32_t kCampWalkersCell[2] = {1, 0}; // column, row
// The camp's roaming wave: a band of walkers ("WAVE_CALLED": one group of one to three) the raid sends at each
// player by itself, the first time a minute into play, then every two to three minutes (seconds).
inline constexpr const char* kCampRoamingWave = "WAVE_CALLED";
inline constexpr float kCampRoamingWaveFirst = 60.0f;
inline constexpr float kCampRoamingWaveMinInterval = 120.0f;
inline constexpr float kCampRoamingWaveMaxInterval = 180.0f;
// The camp's NPC group stands on the walkers' surface of the cell behind the player's (column 0, row 1),
// the only cell its heat map (kCampGroupHeatMap) warms, and wanders between that block's wood surface and
// workshop spot (500 units apart along x: a walk each time).
inline constexpr const char* kCampGroupId = "GROUP_CAMP_WALKER";
inline constexpr int32_t kCampGroupHeatMap = 2;
inline constexpr int32_t kCampGroupCell[2] = {0, 1}; // column, row
inline constexpr float kCampGroupWanderRange = 1000.0f;
// The surface where the camp's raid lays its wood (a resource stack, a world item picked up from the floor),
// beside the player's spawn.
inline constexpr const char* kCampWoodGroup = "ObjetCommun/Blocks/Ground/CampWoodSurface.xml";
inline constexpr const char* kCampWoodSurfaceId = "SPAWN_CAMP_WOOD";
inline constexpr float kCampWoodPosition[3] = {150.0f, 0.0f, -250.0f};
// The spot where the camp's raid stands the designer's workshop, left of the player's spawn.
inline constexpr const char* kCampWorkshopGroup = "ObjetCommun/Blocks/Ground/CampWorkshopSpot.xml";
inline constexpr const char* kCampWorkshopSpotId = "SPAWN_CAMP_WORKSHOP";
inline constexpr float kCampWorkshopPosition[3] = {-350.0f, 0.0f, -450.0f};
// The activity spot by the wood: a walker the group sends to the wood goes there and idles a while.
inline constexpr const char* kCampActivityGroup = "ObjetCommun/Blocks/Ground/CampActivitySpot.xml";
inline constexpr const char* kCampActivitySpotId = "ACTIVITY_WANDER";
inline constexpr float kCampActivityPosition[3] = {300.0f, 0.0f, -150.0f};
inline constexpr const char* kCampAnimatedGroup = "ObjetCommun/Blocks/Ground/CampAnimated.xml";
inline constexpr const char* kCampAnimatedMesh = "ObjetCommun/Characters/MaleWhite/Character.cmh";
// The camp's door: its description (a group file of type "door", read by the door it places: three
// health-step meshes with their swing animations, the leaf's obstacle and one padlock bone) and where it
// stands on the flat block, in the corner beyond the light, clear of the crates and of the spots the camp's
// walkers go between. The flat block's LOD file holds it; only the first cell's placement shows it.
inline constexpr const char* kCampDoorGroup = "ObjetCommun/Blocks/Ground/CampDoor.xml";
inline constexpr const char* kDoorFolder = "ObjetCommun/Objects/Props/Door/";
inline constexpr const char* kDoorMeshes[3] = {"/ObjetCommun/Objects/Props/Door/Door.cmh",
                                               "/ObjetCommun/Objects/Props/Door/DoorCracked.cmh",
                                               "/ObjetCommun/Objects/Props/Door/DoorBroken.cmh"};
inline constexpr const char* kDoorAnimation = "ObjetCommun/Objects/Props/Door/Door.anim";
inline constexpr float kCampDoorPosition[3] = {650.0f, 0.0f, 450.0f};
// The camp's movable cart "MOVE_CART" (the crate's box with one handle on its -x side, one player pushes it):
// its description (a group file of type "movable": the "list" the object reads, naming the object and its
// mesh) and where it stands on the flat block, its centre half its side above the ground, 250 units to the
// spawn's -x and 150 to its +z, clear of the walkers' spots. Only the first cell shows it, as the door.
inline constexpr const char* kCampCartGroup = "ObjetCommun/Blocks/Ground/CampCart.xml";
inline constexpr const char* kCampCartId = "MOVE_CART";
inline constexpr const char* kCampCartMesh = "/ObjetCommun/Objects/Props/Crate/cart.cmh";
inline constexpr float kCampCartPosition[3] = {-250.0f, 35.0f, 150.0f};

// Writes the group files and the animated mesh's LOD file under root and adds their placements on the
// flat block. *pOk becomes false (with a line on the standard error stream) when a file cannot be written.
void WriteCampMeshItems(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pPlacements, bool* pOk);
// A group file placed once at a position of the flat block: its placement and its level entry.
void AddGroupPlacement(std::vector<SLodGroupPlacement>* pPlacements, const char* pGroup, const float* pPosition);
SLevelInfo GroupInfo(const char* pGroup, const float* pPosition);
// The door's placement on the flat block (after the LOD file's other items) and the block definition's info
// that stands for it (a placement's selection shows it: 0 its one variant, -2 none).
void AddCampDoorPlacement(std::vector<SLodGroupPlacement>* pPlacements);
SLevelInfo CampDoorInfo();
// The cart's placement and info, after the door's.
void AddCampCartPlacement(std::vector<SLodGroupPlacement>* pPlacements);
SLevelInfo CampCartInfo();
} // namespace SampleData
