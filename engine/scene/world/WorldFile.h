#pragma once
// The ".gel" world file: a level's collision polygons, floor zones, vertices, box cells with their
// face links and local trees, the world tree and the sectors. Little-endian, no header, no magic.
//
//   int32 N; int32 T (sum of vertex counts); N polygons {int32 n, int32 owner, float nx ny nz d,
//   4 unused bytes, int32 indices[n]}; int32 Z, Z int32 zone ends; int32 V, V vertices {float x y z, 4 colour
//   bytes}; int32 C, C cells; int32 B, B WorldNodes; int32 S, S sectors.
//   Cell / sector: int32 k, int32 polygons[k], float box[6], int32 face links[6], int32 m,
//   WorldNode local nodes[m].
//
// The reader checks every count against the bytes left and every index against its array, and
// refuses trees that loop or that can reach a leaf without meeting a sector node.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/world/KelvarCell.h"

struct SWorldFilePolygon
{
    int32_t m_nOwner = 0;
    SVec3 m_vNormal;
    float m_fD = 0.0f;
    std::vector<int32_t> m_aVertices;
};

struct SWorldFileVertex
{
    SVec3 m_vPosition;
    uint8_t m_aColour[4] = {};
};

struct SWorldFileCell
{
    std::vector<int32_t> m_aPolygons;
    float m_afBox[6] = {};
    int32_t m_anFaceLinks[6] = {WORLD_NO_CELL, WORLD_NO_CELL, WORLD_NO_CELL,
                                WORLD_NO_CELL, WORLD_NO_CELL, WORLD_NO_CELL};
    std::vector<WorldNode> m_aLocalTree;
};

struct SWorldFileData
{
    std::vector<SWorldFilePolygon> m_aPolygons;
    std::vector<int32_t> m_aZoneEnds;
    std::vector<SWorldFileVertex> m_aVertices;
    std::vector<SWorldFileCell> m_aCells;
    std::vector<WorldNode> m_aTree;
    std::vector<SWorldFileCell> m_aSectors;
};

// Most floor zones a world may have (the zone link table holds zones x zones bytes).
constexpr int32_t WORLD_MAX_FLOOR_ZONES = 8192;

// Decodes a world file held in memory. On failure returns false and sets sError to a short
// description naming the record; out is then unspecified. A polygon count of 0 decodes to an
// empty SWorldFileData (true).
bool ReadWorldFile(const uint8_t* pBytes, size_t nSize, SWorldFileData& out, std::string& sError);

// Checks the indices, trees and zone ends of decoded data (ReadWorldFile runs it too).
bool ValidateWorldFile(const SWorldFileData& data, std::string& sError);

// Encodes the data in the file layout (T is computed).
std::vector<uint8_t> WriteWorldFile(const SWorldFileData& data);
// Writes the encoded data to a file; false when the file cannot be written.
bool SaveWorldFile(const char* pPath, const SWorldFileData& data);
