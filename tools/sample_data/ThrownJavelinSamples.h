#pragma once
// The sample data of the javelin as a thrown weapon that comes back: it flies as its shaft, strikes the
// ground, bounces back as a pooled physics body (the javelin's own shaft mesh) and, once at rest, lies as
// the javelin for its thrower to pick up again. And the camp's supply crate, an item drawn as a big crate
// with a lit, normal-mapped material (scenery that a see-through hole opens around the player).
#include "game/data/database/GameDataWriter.h"

namespace SampleData
{
inline constexpr const char* kJavelinFolder = "ObjetCommun/Objects/Weapons/Javelin/";
inline constexpr const char* kJavelinMesh = "/ObjetCommun/Objects/Weapons/Javelin/Javelin.cmh";
// Bodies of the shaft's pool: javelins bouncing back at once.
inline constexpr float kJavelinBodies = 2.0f;
inline constexpr const char* kSupplyCrateId = "ID_SUPPLY_CRATE";
inline constexpr const char* kSupplyCrateMesh = "/ObjetCommun/Objects/Props/Crate/SupplyCrate.cmh";

// Fits the world description's javelin and its shaft (added by the projectile weapons) to come back after
// a throw: both drawn with the javelin's mesh, the shaft always left to pick up, with its pool of bodies.
void FitJavelinForThrowing(SWorldDescriptionData& world);
// Adds the supply crate's item to the world description.
void AddSupplyCrate(SWorldDescriptionData& world);
} // namespace SampleData
