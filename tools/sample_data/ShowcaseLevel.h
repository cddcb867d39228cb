#pragma once
// The showcase level: a raid of its own on one flat ground block (the camp's), its spawn at the block's
// centre, with no NPCs, that holds the placed level objects the camp has no room for, each where a player
// walking from the spawn meets it. Like the camp's well, each object takes the slot of a faint static light
// of the level's light file, typed by the level's script program (world event 1200): a camp fire that a
// flame lights, a fuel source, a fish zone, a herb, a quest object, a placed camera, a camera collision and
// a pathfinding collision. Started with "+direct_start +level Raids/Showcase/Showcase/save.xml".
#include <cstdint>
#include <filesystem>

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
// a follower that the script glues to the prop's handle by the helper's name (message 432). The prop stands
// still (message 475: not dynamic) where the player who lights the fire sees it, beyond the fire, its 70-unit box
// wholly on the block (whose edge is 1,000 units from the spawn: beyond it there is no ground to stand on); the
// follower starts on the prop's spot.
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
} // namespace SampleData
