#pragma once
// The sample NPC, the walker: its files under the data folder (the body, its mover and their animation
// stores, written by the mesh sample writer and here), its animations and the camp surface its raid entry
// places it on.
#include <filesystem>
#include <vector>

#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/RaidLoader.h"

namespace SampleData
{
inline constexpr const char* kWalkerFolder = "ObjetCommun/Characters/Walker/";
inline constexpr const char* kWalkerMesh = "/ObjetCommun/Characters/Walker/Walker.cmh";
inline constexpr const char* kWalkerAnimation = "/ObjetCommun/Characters/Walker/Walker.anim";
inline constexpr const char* kWalkerMoverMesh = "/ObjetCommun/Characters/Walker/WalkerMover.cmh";
inline constexpr const char* kWalkerMoverAnimation = "/ObjetCommun/Characters/Walker/WalkerMover.anim";
// The animal an alien-transformed NPC may turn into (one of the transform's animal names): the walker's
// body, small and weak.
inline constexpr const char* kAnimalNpc = "NPC_ZOMBIE_ANIMAL_PIG";
// The armoured walker: the walker with a chest plate (its own collision hull, so hits strike it) and a head
// that bursts into pieces on a critical kill.
inline constexpr const char* kArmouredWalkerNpc = "NPC_ARMOURED_WALKER";
inline constexpr const char* kWalkerArmourMesh = "/ObjetCommun/Characters/Walker/WalkerArmour.cmh";
// The plate's lower half, the bone its broken loot falls from.
inline constexpr const char* kWalkerArmourLootBone = "SK_0";
inline constexpr const char* kWalkerHeadPiecesMesh = "/ObjetCommun/Characters/Walker/WalkerHeadPieces.cmh";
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
    // The gunner's, on the same body: the rush's wind-up and its loop; the rush's start, run, hit while
    // running and end; the aim's start, loop and shot, each front, up and down; the reload and the call.
    e_GunnerWindUp = 16,
    e_GunnerWindUpLoop = 17,
    e_GunnerRushStart = 18,
    e_GunnerRushLoop = 19,
    e_GunnerRushHit = 20,
    e_GunnerRushEnd = 21,
    e_GunnerAimStart = 22, // front, up (23), down (24)
    e_GunnerAimLoop = 25,  // front, up (26), down (27)
    e_GunnerShoot = 28,    // front, up (29), down (30)
    e_GunnerReload = 31,
    e_GunnerCall = 32,
    // The walker's half of the player's finishing move from the front: it reels under the blow, which
    // kills it at the animation's kill key.
    e_WalkerFinish = 33,
    e_WalkerAnimCount = 34,
};
// The body's animation keys: the strike starts the forearm's trail (key 12) for that many seconds, the death
// starts the head's bleeding (key 13) for that long (CampObjectSamples.h names the effects).
inline constexpr float kWalkerTrailKeyTime = 0.2f, kWalkerTrailSeconds = 0.6f;
inline constexpr float kWalkerBleedKeyTime = 0.3f, kWalkerBleedSeconds = 5.0f;
// The strike's claws scrape as the blow comes down: an effect key (kind 2) of the bone-spark subtype (3)
// fires the character's first spark slot at the right hand's node ("SK_RightHandProps", bone 12 of the
// character's skeleton).
inline constexpr float kWalkerSparkKeyTime = 0.4f;
inline constexpr int32_t kWalkerSparkSubtype = 3, kWalkerSparkSlot = 0, kWalkerSparkBone = 12;
// The finishing move's key (kind 8): the blow lands, spills blood and kills, 0.6 s into the animation.
inline constexpr float kWalkerFinishKillTime = 0.6f;
// Units a second the mover bone moves forward in each animation (idle in place; the gunner's rush runs at
// its description's speed, not by its mover).
inline constexpr float kWalkerMoverSpeeds[e_WalkerAnimCount] = {0.0f, 90.0f, 300.0f, 30.0f, 20.0f, 40.0f, 0.0f, 0.0f,
                                                               0.0f, 90.0f, 150.0f, 120.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// The climb's mover also rises onto the top: a pass starts it 100 below the top of the wall, 45 before it, so
// it rises the whole height in the first half of the climb and ends 45 beyond the wall, on the ledge.
inline constexpr float kWalkerClimbRise = 100.0f;
// The camp's gameplay surface of the NPC entry: the walkers stand on it (the far block's, kCampWalkersCell).
inline constexpr const char* kCampNpcSurfaceId = "SPAWN_CAMP_NPC";
// The camp's second fighting kind, the gunner: the walker's body that charges, shoots bursts from its
// right hand behind a shield and calls a wave of walkers once a life.
inline constexpr const char* kGunnerNpc = "NPC_GUNNER";
inline constexpr const char* kGunnerShootBone = "SK_RightHandProps";
inline constexpr float kGunnerShieldRadius = 60.0f;
// The camp's water predator: the walker's body that dives, swims hidden toward a player who wades in the
// camp's water (the low block), speeding up, and bites him when close; on land it stays put. One ready.
inline constexpr const char* kSwimmerNpc = "NPC_SWIMMER";
inline constexpr float kSwimmerBiteDamage = 12.0f;
// The far block's rarer kinds (two ready each, one placed by the camp raid). The bomber: the walker's body that
// strikes as the walker does until its life falls under kBomberExplodeBelow percent; then it runs at its target
// and blows itself up, as it does at once when a player's lamp lights its face at night; its death bursts the
// body, hurting everyone around.
inline constexpr const char* kBomberNpc = "NPC_BOMBER";
inline constexpr float kBomberExplodeBelow = 50.0f;
inline constexpr float kBomberBlastDamage = 35.0f;  // to players, full closer than the inner radius
inline constexpr float kBomberBlastInner = 100.0f;
inline constexpr float kBomberBlastOuter = 300.0f;
// The brute, which the camp raid places beside the walkers: the walker's body that keeps walking as it swings
// its upper body, is shoved back by blows, and when a blow would kill it stands stunned for a player to finish.
inline constexpr const char* kBruteNpc = "NPC_BRUTE";
// The camp's talking NPC kind (the walker's body, standing still, on the walkers' team) and its greeting.
// A dialogue's first text names its voice: "Voices/<name>.ogg" speaks its first page.
inline constexpr const char* kCampTalkerNpc = "NPC_CAMP_TALKER";
inline constexpr const char* kCampTalkerGreeting = "TXT_TALK_GREETING_01_01";
// The talker's name in the quest screens, and the camp's quest he gives: its title, start text (a dialogue
// run ending at "---"), briefing text, the experience of its talk objective and its reward item.
inline constexpr const char* kCampTalkerName = "TXT_NPC_CAMP_TALKER";
inline constexpr const char* kCampQuestTitle = "TXT_QUEST_CAMP_TITLE";
inline constexpr const char* kCampQuestStart = "TXT_QUEST_CAMP_START_01_01";
inline constexpr const char* kCampQuestSummary = "TXT_QUEST_CAMP_SUMMARY";
inline constexpr int32_t kCampQuestExperience = 100;
inline constexpr const char* kCampQuestReward = "ID_MEDKIT";

// The swimmer's spawn surface: a gameplay surface on the floor of the low block's water, 600 units along x
// from the block's centre; the camp raid places its swimmer there (its last entry: the NPCs before it are
// placed as they were).
inline constexpr const char* kCampWaterSurfaceGroup = "ObjetCommun/Blocks/Ground/CampWaterSurface.xml";
inline constexpr const char* kCampWaterSurfaceId = "SPAWN_CAMP_WATER";
inline constexpr float kCampWaterSurfacePosition[3] = {600.0f, -100.0f, 0.0f}; // in the low block

// Writes both animation stores into the walker's folder under root; false when one cannot be written.
bool WriteWalkerAnimations(const std::filesystem::path& root);
// Writes the swimmer's surface group under root and adds its placement to the low block's; false, with a
// line on the standard error stream, when the group cannot be written.
bool WriteCampWaterSurface(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pLowPlacements);
// The camp raid's entry that places the swimmer on its surface.
SRaidSpawnData CampSwimmerSpawn();
} // namespace SampleData
