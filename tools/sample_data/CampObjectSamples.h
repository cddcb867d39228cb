#pragma once
// The camp's objects met in play: the breakable barrel the camp raid stands on a resource spot (its mesh
// from the mesh sample writer: a core and four staves that break off at 75, 50, 25 and 0 % of its life), its
// loot and small blast; the pet crow item and the bird it summons; the walker's two bone effects; and the
// spitter, an NPC kind that spits acid from its head and dies as a ragdoll.
#include <string>
#include <vector>

#include "game/data/database/GameDataWriter.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/description/NpcDescriptionWriter.h"

namespace SampleData
{
inline constexpr const char* kBarrelFolder = "ObjetCommun/Objects/Props/Barrel/";
inline constexpr const char* kBarrelMesh = "/ObjetCommun/Objects/Props/Barrel/Barrel.cmh";
inline constexpr const char* kBarrelId = "DESTRUCTIBLE_BARREL";
// The barrel's blast: damage, full-damage radius, the radius where it fades out, stopping power.
inline constexpr float kBarrelBlast[4] = {20.0f, 100.0f, 250.0f, 1.0f};
inline constexpr float kBarrelAimHeight = 40.0f; // its aim point above its place
// Its base life and armour: blows of less penetration keep half their damage. At the camp's level (twice
// the base life) a bat's blow, halved, takes a fifth of its life: its staves break off one at a time and it
// falls in a few blows, long before the player runs out of stamina.
inline constexpr float kBarrelBaseHealth = 1.25f;
inline constexpr float kBarrelArmor = 50.0f;
inline constexpr float kBarrelReducedDamage = 0.5f;
inline constexpr const char* kPetCrowItem = "ID_PET_CROW";
inline constexpr const char* kPetCrowNpc = "NPC_PET_CROW";
inline constexpr const char* kSpitterNpc = "NPC_SPITTER";
inline constexpr const char* kSpitterMesh = "/ObjetCommun/Characters/Walker/Spitter.cmh";
// The walker's body with its ragdoll, and how long its death animation plays before the ragdoll takes over.
inline constexpr const char* kWalkerRagdollMesh = "/ObjetCommun/Characters/Walker/WalkerRagdoll.cmh";
inline constexpr const char* kWalkerRagdollDelay = "0.4";
// A band of one spitter, let loose where a test or a broken object asks for it.
inline constexpr const char* kSpitterGroup = "GROUP_SPITTER";
// The walker's bone effects: a trail on its right forearm (number 1, started by key 12 of its strike) and the
// bleeding of its head (number 2, key 13 of its death).
inline constexpr int kWalkerTrailEffect = 1;
inline constexpr int kWalkerBleedEffect = 2;
inline constexpr const char* kWalkerTrailBone = "SK_RightForeArm";
inline constexpr const char* kWalkerBleedBone = "SK_Head";

// The barrel's definition and the crow item, added to the world description.
void AddCampObjects(SWorldDescriptionData& world);
// The camp raid's entry standing one barrel on a resource spot.
SRaidSpawnData BarrelSpawn();
// The walker's "fxBone" elements.
void AddWalkerBoneEffects(SNpcDescriptionData& walker);
// The walker's body as its ragdoll mesh (the walker's body with the spitter's physics boxes) and its death as
// an animation whose ragdoll takes over.
void GiveWalkerRagdollDeath(SNpcDescriptionData& walker);
// The crow's bird and the spitter.
void AddCampObjectNpcs(std::vector<SNpcDescriptionData>& npcs, std::vector<SNpcGroupData>& groups);
} // namespace SampleData
