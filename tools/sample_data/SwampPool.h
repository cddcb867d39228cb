#pragma once
// The swamp pool on the flat ground block: a pool of swamp water ("Swamp.cmh" of the mesh sample writer,
// kind "swamp") lying on the ground in front of the showcase's fire, as the player who walks from the spawn to
// the fire sees it, with a dry patch at its centre that its water mask keeps the water out of. Placed by the
// flat block's LOD file (a "mesh" group), so the camp's first cell shows it too; no collision.
#include <filesystem>
#include <vector>

#include "game/levels/items/ItemsGroup.h"

namespace SampleData
{
inline constexpr const char* kSwampFolder = "ObjetCommun/Objects/Props/Swamp/";
inline constexpr const char* kSwampMesh = "ObjetCommun/Objects/Props/Swamp/Swamp.cmh";
inline constexpr const char* kSwampGroup = "ObjetCommun/Blocks/Ground/Swamp.xml";
// The pool's centre (its dry patch's too) on the block; the water is 400 units on a side, the dry patch 100.
inline constexpr float kSwampPosition[3] = {150.0f, 0.0f, -650.0f};
inline constexpr float kSwampHalfSide = 200.0f, kSwampDryHalfSide = 50.0f;

// Writes the pool's group file and its mesh's empty LOD file under root and adds its placement; a file that
// cannot be written clears *pOk (with a line on the standard error stream).
void WriteSwampPool(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pPlacements, bool* pOk);
} // namespace SampleData
