#pragma once
// The camp's pen: a walled yard whose one way in is the camp's door. Its front wall runs along the door's
// leaf on both sides of the doorway, its side and back walls close it behind the door (on the side the
// door's z axis points away from), so a path between the yard and the camp crosses the doorway, and the
// closed leaf stands in the way. Its mesh (drawn walls of the crate's material, each wall's collision hull and
// the walls as navigation geometry, which keeps paths off them) is placed where the door stands, with the
// door's turn. The flat block's LOD file places it, so each flat block has its pen; the door stands in the
// first cell's doorway only (the others are open).
#include <filesystem>
#include <vector>

#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelContent.h"

namespace SampleData
{
inline constexpr const char* kCampPenGroup = "ObjetCommun/Blocks/Ground/CampPen.xml";
inline constexpr const char* kCampPenFolder = "ObjetCommun/Objects/Props/Pen/";
inline constexpr const char* kCampPenMesh = "ObjetCommun/Objects/Props/Pen/Pen.cmh";
// The yard inside the walls, in the door's frame (x along the leaf from the hinge, z across the doorway):
// x from kCampPenInside[0] to [1], z from [2] to [3].
inline constexpr float kCampPenInside[4] = {-190.0f, 290.0f, -310.0f, -10.0f};
inline constexpr float kCampPenWallHeight = 250.0f;

// Writes the pen's meshes (both forms) and its group file under root; false (with a line on the standard
// error stream) when one cannot be written.
bool WriteCampPen(const std::filesystem::path& root);
// Its placement on the flat block (after the door's) and the block definition's info that stands for it.
void AddCampPenPlacement(std::vector<SLodGroupPlacement>* pPlacements);
SLevelInfo CampPenInfo();
} // namespace SampleData
