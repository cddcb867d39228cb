/*
 * Builds the pen from a single table of five wall boxes given in the door's frame. PenMesh walks
 * that table for the drawn faces, for one navigation node holding all the walls and for one
 * collision hull per wall, so a change to the table reaches all three. WriteCampPen saves the mesh
 * in both forms and writes the group file that names it; the placement and info functions pair
 * that group with the door's position.
 */
#include "tools/sample_data/CampPen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <tinyxml2.h>

#include "game/data/database/EncipheredFiles.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/SampleData.h"

namespace SampleData
{
namespace
{
// A wall: its corners' lowest and highest x and z, in the door's frame; each stands from the floor to the
// wall height.
struct SWall
{
    // The low value must come first in each pair: half extents are taken as (high - low) / 2 and
    // would turn negative otherwise.
    float x0, x1, z0, z1;
};
constexpr float kThickness = 20.0f;
constexpr float kDoorwayWidth = 100.0f; // the leaf's
// Clear of the leaf's hinge as it swings, and of its free edge.
constexpr float kHingeGap = 10.0f, kEdgeGap = 10.0f;
const float (&kIn)[4] = kCampPenInside;
// With the yard at x -190 to 290, the front walls span x -210 to -10 and 110 to 310, leaving a 120
// wide opening for the 100 wide leaf. The side walls end at z -10, where the front walls' inner
// faces begin, and run into the back wall at the corners.
const SWall kWalls[] = {
    {kIn[0] - kThickness, -kHingeGap, -kThickness / 2, kThickness / 2},                  // the front, left of the hinge
    {kDoorwayWidth + kEdgeGap, kIn[1] + kThickness, -kThickness / 2, kThickness / 2},    // the front, beyond the leaf
    {kIn[0] - kThickness, kIn[0], kIn[2] - kThickness, -kThickness / 2},                 // the left side
    {kIn[1], kIn[1] + kThickness, kIn[2] - kThickness, -kThickness / 2},                 // the right side
    {kIn[0] - kThickness, kIn[1] + kThickness, kIn[2] - kThickness, kIn[2]},             // the back
};

std::vector<MeshSamples::SVertex> Corners(const SWall& wall)
{
    // Centre and half extent are both half the wall height in y, so the box stands on y = 0 and
    // its top is at 250.
    const float c[3] = {(wall.x0 + wall.x1) / 2, kCampPenWallHeight / 2, (wall.z0 + wall.z1) / 2};
    const float e[3] = {(wall.x1 - wall.x0) / 2, kCampPenWallHeight / 2, (wall.z1 - wall.z0) / 2};
    std::vector<MeshSamples::SVertex> corners;
    for (const float* k : MeshSamples::kBoxCorners)
        corners.push_back({c[0] + k[0] * e[0], c[1] + k[1] * e[1], c[2] + k[2] * e[2]});
    return corners;
}

CMeshFileWriter PenMesh(bool bSwapped)
{
    constexpr float kRange = 400.0f; // beyond every corner
    // The bounds have to take in the walls' thickness: x gives centre 50 and half extent 260, so
    // -210 to 310; z gives -155 and 175, so -330 to 20, a little past the front walls' outer face
    // at 10.
    const float c[3] = {(kIn[0] + kIn[1]) / 2, kCampPenWallHeight / 2, kIn[2] / 2};
    const float e[3] = {(kIn[1] - kIn[0]) / 2 + kThickness, kCampPenWallHeight / 2, -kIn[2] / 2 + kThickness};
    CMeshFileWriter w;
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 1);
    w.NodeNames({"pen"}, {-1});
    w.BoneNames({"pen"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    w.MaterialPaths({{"crate", kCrateFolder}});
    std::vector<MeshSamples::SDrawnQuad> drawn;
    for (const SWall& wall : kWalls)
    {
        const float wc[3] = {(wall.x0 + wall.x1) / 2, kCampPenWallHeight / 2, (wall.z0 + wall.z1) / 2};
        const float we[3] = {(wall.x1 - wall.x0) / 2, kCampPenWallHeight / 2, (wall.z1 - wall.z0) / 2};
        for (const MeshSamples::SDrawnQuad& q : MeshSamples::BoxQuads(wc, we))
            drawn.push_back(q);
    }
    w.SubMesh(MeshSamples::QuadSubMesh(drawn, 0, kRange, 1.0f, bSwapped));
    // The walls as navigation geometry: solid blocks the floor's navigation does not run through.
    std::vector<MeshSamples::SVertex> navCorners;
    std::vector<MeshSamples::SQuad> navQuads;
    for (const SWall& wall : kWalls)
    {
        // All the walls share one corner list, while kBoxFaces counts from 0 for a single box. The
        // offset must be read before this wall's corners are appended, or its faces would point
        // past them.
        const uint16_t nFirst = uint16_t(navCorners.size());
        for (const MeshSamples::SVertex& v : Corners(wall))
            navCorners.push_back(v);
        for (const uint16_t* f : MeshSamples::kBoxFaces)
            navQuads.push_back({uint16_t(nFirst + f[0]), uint16_t(nFirst + f[1]), uint16_t(nFirst + f[2]), uint16_t(nFirst + f[3])});
    }
    // One counter numbers all the nodes: navigation takes 0 and the five hulls take 1 to 5.
    uint32_t nNode = 0;
    MeshSamples::AddQuadNode(w, nNode++, "nav_pen", navCorners, navQuads);
    // Each wall's collision hull.
    std::vector<MeshSamples::SQuad> faces;
    for (const uint16_t* f : MeshSamples::kBoxFaces)
        faces.push_back({f[0], f[1], f[2], f[3]});
    for (size_t i = 0; i < std::size(kWalls); ++i)
        MeshSamples::AddQuadNode(w, nNode++, "col_wall_" + std::to_string(i), Corners(kWalls[i]), faces);
    w.End();
    return w;
}
} // namespace

bool WriteCampPen(const std::filesystem::path& root)
{
    // A failed write only clears this flag, so the remaining files are still attempted. A folder
    // that cannot be created does not throw; it shows up as a failed save.
    bool bOk = true;
    std::error_code error;
    std::filesystem::create_directories(root / kCampPenFolder, error);
    const std::string sBase = (root / kCampPenMesh).replace_extension().string();
    for (const bool bSwapped : {true, false})
    {
        const std::string sPath = sBase + (bSwapped ? ".p3m" : ".cmh");
        if (!PenMesh(bSwapped).Save(sPath.c_str()))
        {
            std::fprintf(stderr, "sample data: cannot write the pen's mesh (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "mesh");
    pRoot->SetAttribute("random", false);
    pRoot->InsertNewChildElement("mesh")->SetAttribute("file", kCampPenMesh);
    const std::string sGroup = (root / kCampPenGroup).string();
    if (!SaveCipheredXML(sGroup.c_str(), doc))
    {
        std::fprintf(stderr, "sample data: cannot write the pen's group file (%s)\n", sGroup.c_str());
        bOk = false;
    }
    return bOk;
}

void AddCampPenPlacement(std::vector<SLodGroupPlacement>* pPlacements)
{
    AddGroupPlacement(pPlacements, kCampPenGroup, kCampDoorPosition);
}

SLevelInfo CampPenInfo()
{
    return GroupInfo(kCampPenGroup, kCampDoorPosition);
}
} // namespace SampleData
