#pragma once
// The sample NPC, the walker: its files under the data folder (the body, its mover and their animation
// stores, written by the mesh sample writer and here), its animations and the camp surface its raid entry
// places it on.
#include <filesystem>

namespace SampleData
{
inline constexpr const char* kWalkerFolder = "ObjetCommun/Characters/Walker/";
inline constexpr const char* kWalkerMesh = "/ObjetCommun/Characters/Walker/Walker.cmh";
inline constexpr const char* kWalkerAnimation = "/ObjetCommun/Characters/Walker/Walker.anim";
inline constexpr const char* kWalkerMoverMesh = "/ObjetCommun/Characters/Walker/WalkerMover.cmh";
inline constexpr const char* kWalkerMoverAnimation = "/ObjetCommun/Characters/Walker/WalkerMover.anim";
// The walker's animations, in both stores: the body sways, the mover bone carries it forward.
enum EWalkerAnim : int
{
    e_WalkerIdle = 0,
    e_WalkerWalk = 1,
    e_WalkerRun = 2,
    e_WalkerStrike = 3,
    e_WalkerFlinch = 4,
    e_WalkerDeath = 5,
    e_WalkerFall = 6,
    e_WalkerLandSoft = 7,
    e_WalkerLandHard = 8,
    e_WalkerClimb = 9,
    e_WalkerVault = 10,
    e_WalkerVaultFall = 11,
    e_WalkerWallStart = 12,   // then its loop
    e_WalkerWallLoop = 13,
    e_WalkerBarrierStart = 14, // then its loop
    e_WalkerBarrierLoop = 15,
    e_WalkerAnimCount = 16,
};
// Units a second the mover bone moves forward in each animation (idle in place).
inline constexpr float kWalkerMoverSpeeds[e_WalkerAnimCount] = {0.0f, 90.0f, 300.0f, 30.0f, 20.0f, 40.0f, 0.0f, 0.0f,
                                                               0.0f, 60.0f, 150.0f, 120.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// The camp's gameplay surface of the NPC entry: the walkers stand on it, in the camera's view.
inline constexpr const char* kCampNpcSurfaceId = "SPAWN_CAMP_NPC";
// The camp's talking NPC kind (the walker's body, standing still, on the walkers' team) and its greeting.
inline constexpr const char* kCampTalkerNpc = "NPC_CAMP_TALKER";
inline constexpr const char* kCampTalkerGreeting = "TXT_TALK_GREETING";

// Writes both animation stores into the walker's folder under root; false when one cannot be written.
bool WriteWalkerAnimations(const std::filesystem::path& root);
} // namespace SampleData
