#pragma once
// Building blocks of the sample meshes: CPU-mesh nodes of quads, the unit box, and the unit collision box
// that placed collision-only walls scale (the mesh sample writer saves it; tests build their fixtures
// with it).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/mesh/MeshFileWriter.h"

namespace MeshSamples
{
using SVertex = std::array<float, 3>;
using SQuad = std::array<uint16_t, 4>;

// The box from -1 to 1 on each axis: its corners and its six faces, each running clockwise seen from
// outside.
extern const float kBoxCorners[8][3];
extern const uint16_t kBoxFaces[6][4];

// The collision box's file name (without its extension) and its half side: a 1 x 1 x 1 metre box about its
// origin (100 units).
inline constexpr const char* kCollisionBoxName = "Collision1x1";
inline constexpr float kCollisionBoxHalf = 50.0f;

// A CPU-mesh node of quads (each facing the side from which its corners run clockwise, as the collision
// build reads them): its vertices, unit weights on bone 0, the faces and their planes.
void AddQuadNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, const std::vector<SVertex>& vertices,
                 const std::vector<SQuad>& quads);
// The box's hull, scaled by fHalf, as the node of that name.
void AddBoxHullNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, float fHalf);
// The unit collision box: one collision node ("col_"), no drawn sub-mesh; its vertices follow bone 0, which
// the instance that holds it places.
CMeshFileWriter CollisionBox();
} // namespace MeshSamples
