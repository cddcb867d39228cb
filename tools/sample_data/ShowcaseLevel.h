#pragma once
// The showcase level: a raid of its own on one flat ground block (the camp's), its spawn at the block's
// centre, with no NPCs, that holds the placed level objects the camp has no room for, each where a player
// walking from the spawn meets it. Like the camp's well, each object takes the slot of a faint static light
// of the level's light file, typed by the level's script program (world event 1200): a camp fire that a
// flame lights, a fuel source, a fish zone, a herb, a quest object, a placed camera, a camera collision and
// a pathfinding collision. Started with "+direct_start +level Raids/Showcase/Showcase/save.xml".
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/render/lights/LightFile.h"
#include "game/levels/items/ItemsGroup.h"

class CScriptAssembler;

namespace SampleData
{
inline constexpr const char* kShowcaseLevel = "Raids/Showcase/Showcase/save.xml";
inline constexpr const char* kShowcaseRaidFolder = "Raids/Showcase/Showcase/";
inline constexpr const char* kShowcaseRaidId = "RAID_SHOWCASE";
inline constexpr const char* kShowcaseWorld = "Raids/Showcase/Showcase/save"; // + ".gel"
inline constexpr const char* kShowcaseNavigation = "Raids/Showcase/Showcase/save.nvm";
inline constexpr const char* kShowcaseMap = "Raids/Showcase/Showcase/gamemap.bmp";
inline constexpr const char* kShowcaseScript = "Raids/Showcase/Showcase/save.zsc";
inline constexpr const char* kShowcaseLights = "Raids/Showcase/Showcase/save.xml.lit"; // "<level path>.lit"

// One placed object: its light's slot, its game type and its place (world units; on the one-block grid the
// block's own coordinates, the spawn at 0, 0, 0). All stand in the block's +x, -z quarter, 780 to 1300 units
// from the spawn, clear of the block's crates, spots, door, cart, pen and fire barrel.
struct SShowcaseObject
{
    uint32_t nId;
    int64_t nGameType;
    float aPosition[3];
};
inline constexpr uint32_t kShowcaseFireId = 4000;
inline constexpr uint32_t kShowcaseFuelId = 4001;
inline constexpr uint32_t kShowcaseFishZoneId = 4002;
inline constexpr uint32_t kShowcaseHerbId = 4003;
inline constexpr uint32_t kShowcaseQuestId = 4004;
inline constexpr uint32_t kShowcaseCameraId = 4005;
inline constexpr uint32_t kShowcaseCameraCollisionId = 4006;
inline constexpr uint32_t kShowcasePathCollisionId = 4007;
inline constexpr SShowcaseObject kShowcaseObjects[] = {
    {kShowcaseFireId, 1651, {600.0f, 0.0f, -500.0f}},          // a camp fire, out until a flame lights it
    {kShowcaseFuelId, 1653, {850.0f, 0.0f, -500.0f}},          // a fuel source
    {kShowcaseFishZoneId, 1800, {600.0f, 0.0f, -750.0f}},      // a fish zone
    {kShowcaseHerbId, 1661, {850.0f, 0.0f, -750.0f}},          // a herb
    {kShowcaseQuestId, 1657, {600.0f, 0.0f, -950.0f}},         // a quest object, shown by the level's events
    {kShowcaseCameraId, 1450, {850.0f, 300.0f, -950.0f}},      // a placed camera
    {kShowcaseCameraCollisionId, 1050, {725.0f, 0.0f, -850.0f}}, // a camera collision
    {kShowcasePathCollisionId, 1300, {950.0f, 0.0f, -850.0f}}, // a pathfinding collision
};

// The objects the showcase's script builds from texts of its own, each on a faint light's slot as above: a
// physic prop, the cart, whose model the script loads from its path (message 473) and gives a life (476), and
// a follower that the script glues to the prop's handle by the helper's name (message 432). The prop is
// simulated (message 475: dynamic): it comes to rest on the ground where the player who lights the fire sees it,
// beyond the fire, its 70-unit box wholly on the block (whose edge is 1,000 units from the spawn: beyond it there
// is no ground to stand on); the follower starts on the prop's spot.
inline constexpr uint32_t kShowcasePropId = 4008;
inline constexpr uint32_t kShowcaseFollowerId = 4009;
inline constexpr const char* kShowcasePropModel = "/ObjetCommun/Objects/Props/Crate/cart.cmh";
inline constexpr const char* kShowcaseFollowerHelper = "SK_Handle_00";
inline constexpr int32_t kShowcasePropLife = 50;
// The cart's broken model, loaded by its path as well (message 380): the barrel's staves, whose physics boxes
// make the debris body set; hidden until the cart breaks.
inline constexpr const char* kShowcasePropBrokenModel = "/ObjetCommun/Objects/Props/Barrel/Barrel.cmh";
// An obstacle (kind 1221, the one whose standing raises the path costs about it): its model, the camp
// barricade's, loaded by its path (message 470, as 473 with 2 animation rows and 3 channels). It stands behind the
// spawn, on the block, and stays hidden until it stands (a peer's state or the reactivation).
inline constexpr uint32_t kShowcaseObstacleId = 4010;
inline constexpr const char* kShowcaseObstacleModel = "/ObjetCommun/Objects/Obstacles/Barriere/Compiled/Barriere.cmh";
inline constexpr SShowcaseObject kShowcaseScriptedObjects[] = {
    {kShowcasePropId, 1200, {940.0f, 35.0f, -600.0f}},    // the cart, resting on the ground (70 units high)
    {kShowcaseFollowerId, 1600, {940.0f, 35.0f, -600.0f}}, // the follower of its handle
    {kShowcaseObstacleId, 1221, {-300.0f, 0.0f, 600.0f}},  // the obstacle
};

// The hand-held camera: a plate (the camp's pressure plate mesh, placed by the level's placed-mesh file, its hull
// naming the script's trigger collision 0) beside the spawn's way to the fire, clear of the trigger. A player
// pressing it hands the view of the first player's camera slot to a hand-held follow rig behind the cart
// (message 525), its parameters first saved (541), then set to a 300-unit distance, a height offset of 100 and a
// target height of 100 (540); stepping off restores the saved parameters (542): the rig keeps following the cart
// at its default 400 units. No command gives the game camera back (the game camera's rig takes the view again
// at the player's next reset), so the plate stands off the showcase's other objects.
// The placed-mesh file holds the plate and the lift (ShowcaseLift.h).
inline constexpr const char* kShowcasePlacedMeshes = "Raids/Showcase/Showcase/save.msv"; // "<level>.msv"
inline constexpr float kShowcasePlatePosition[3] = {300.0f, 0.0f, -950.0f};
inline constexpr uint32_t kShowcasePlateCollision = 0;
inline constexpr uint32_t kShowcaseHandDistance = 300, kShowcaseHandHeightOffset = 100, kShowcaseHandTargetHeight = 100;

// Writes the showcase level's light file, placed-mesh file and script program under root; false (with a line on the standard
// error stream) when a file cannot be written. The level file, its world, navigation, map and raid file are
// the sample writer's, as the camp's.
bool WriteShowcaseObjects(const std::filesystem::path& root);

// ---- the showcase's scenery (ShowcaseScenery.cpp) ----

// The swamp pool on the flat ground block: a pool of swamp water ("Swamp.cmh" of the mesh sample writer,
// kind "swamp") lying on the ground in front of the showcase's fire, as the player who walks from the spawn to
// the fire sees it, with a dry patch at its centre that its water mask keeps the water out of. Placed by the
// flat block's LOD file (a "mesh" group), so the camp's first cell shows it too; no collision.
inline constexpr const char* kSwampFolder = "ObjetCommun/Objects/Props/Swamp/";
inline constexpr const char* kSwampMesh = "ObjetCommun/Objects/Props/Swamp/Swamp.cmh";
inline constexpr const char* kSwampGroup = "ObjetCommun/Blocks/Ground/Swamp.xml";
// The pool's centre (its dry patch's too) on the block; the water is 400 units on a side, the dry patch 100.
inline constexpr float kSwampPosition[3] = {150.0f, 0.0f, -650.0f};
inline constexpr float kSwampHalfSide = 200.0f, kSwampDryHalfSide = 50.0f;

// Writes the pool's group file and its mesh's empty LOD file under root and adds its placement; a file that
// cannot be written clears *pOk (with a line on the standard error stream).
void WriteSwampPool(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pPlacements, bool* pOk);

// The showcase's scripted sounds: the level's script gives the fish zone its murmur of water through the
// sound manager's world events. At the level's load its object asks for a sound record into a script variable
// (event 1701); once the sound manager has stored the record's handle there, the object's reaction makes the
// sound loop (1715), sets its volume for the first listener (1703), its fade-in (1709), its distances (1712,
// 1713) and audible radius (1714), places it at the fish zone (1717: mode positioned, heard by every
// listener) and starts it with the water loop of the sound bank (1750).
// The water loop of the language bank (the rain's loop), bank 0, type 0.
inline constexpr uint32_t kShowcaseWaterSound = 7;
// Its settings, in the events' units: listener mask, volume in hundredths, fade-in in hundredths of a second,
// distances in world units.
inline constexpr uint32_t kShowcaseWaterListeners = 1, kShowcaseWaterVolume = 80, kShowcaseWaterFadeIn = 50;
inline constexpr uint32_t kShowcaseWaterMinDistance = 150, kShowcaseWaterMaxDistance = 700;
inline constexpr uint32_t kShowcaseWaterAudibleRadius = 1200;
// A second object gives the lamp a hum heard by the first player alone: asked for at the load as well, its
// reaction sets the listener mask (1702), the pan (1704) and priority key (1705) of that listener, the speed
// (1706), the loop's play length (1708), the fade-out (1710) and the context (1718), makes it loop and starts
// it with the bunker quake's roll (1750); three seconds later the script ends it (1751). Units as above;
// the pan in hundredths (signed), the speed in hundredths, the play length in hundredths of a second.
inline constexpr uint32_t kShowcaseHumSound = 705; // no other sound of the showcase uses it
inline constexpr uint32_t kShowcaseHumListeners = 1, kShowcaseHumKey = 5, kShowcaseHumSpeed = 90;
inline constexpr int32_t kShowcaseHumPan = -25;
inline constexpr uint32_t kShowcaseHumPlayLength = 2000, kShowcaseHumFadeOut = 40, kShowcaseHumContext = 0;
inline constexpr uint32_t kShowcaseHumEndDelay = 300; // script ticks (hundredths of a second)

// Adds the sound's object and its variable to the showcase's program; the world instance the sound follows.
void ShowcaseSoundObjects(CScriptAssembler& a, uint32_t nInstanceId);

// The showcase's lamp: a static light of the level's light file, left a light (the script types no object on
// its slot), which the level's script turns up at the level load through the static lights' world events:
// event 70 gives it its colour and range, event 71 its layer mask (the first light list only). The file holds
// it faint and short (the same as the objects' lights); the script's range reaches the fire and the ground
// about it from 150 units above, but not the swamp pool.
inline constexpr uint32_t kShowcaseLampId = 4011; // beside the scripted objects' slots
inline constexpr float kShowcaseLampPosition[3] = {750.0f, 150.0f, -450.0f};
// What the script sets: colour components 0, 1, 2, range, layer mask.
inline constexpr int32_t kShowcaseLampColour[3] = {3, 3, 0}; // a bright yellow
inline constexpr int32_t kShowcaseLampRange = 600;
inline constexpr uint32_t kShowcaseLampLayers = 1;
// The script also sends the fire its draw flags (world event 60): 0x40, lit by its static lights. Each frame the
// fire then takes the best static lights about it, the lamp among them once the script has turned it up, and
// the lamp shines on the ground about the fire as a point light of the lighting pass.
inline constexpr uint32_t kShowcaseLitDrawFlags = 0x40;

// The lamp's record of the light file.
SLightFileRecord ShowcaseLampLight();
// Adds the object whose initialisation turns the lamp up to the showcase's program.
void ShowcaseLampObject(CScriptAssembler& a);
} // namespace SampleData
