#pragma once
// The workshop's animated mesh: a still pose of its crate, so that the instance keeps its bone matrices,
// which the lid's body follows once it breaks off, and the camp emitter's keeper, a talker standing on the
// emitter's bone "NPC_Keeper".
#include <filesystem>

#include "game/data/database/GameDataWriter.h"

namespace SampleData
{
inline constexpr const char* kWorkshopAnimation = "/ObjetCommun/Objects/Props/Crate/workshop.anim";
inline constexpr const char* kEmitterMesh = "/ObjetCommun/Objects/Props/Crate/emitter.cmh";
inline constexpr const char* kEmitterKeeperBone = "NPC_Keeper";
// Every display mesh of the building plays the workshop's animation.
void AnimateWorkshopMeshes(SBuildingData& building);
// The emitter's crate with its keeper's bone and footprint, and the talker standing on that bone.
void AddEmitterKeeper(SBuildingData& emitter);
bool WriteWorkshopAnimation(const std::filesystem::path& root);
} // namespace SampleData
