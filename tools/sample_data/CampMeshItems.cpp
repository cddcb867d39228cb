/*
 * Writes the camp's group files as enciphered XML and builds the records that place them on the
 * flat block. WriteCampMeshItems does the file work, door and cart included, but places only the
 * surfaces and the animated mesh. The door and the cart get their placements from their own
 * functions, each paired with a level info made from the same group path and position, so that the
 * two records agree. Placements are appended to the caller's list, so the order of the calls is
 * the order of the items.
 */
#include "tools/sample_data/CampMeshItems.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>

#include <tinyxml2.h>

#include "game/data/database/EncipheredFiles.h"
#include "tools/sample_data/WalkerSamples.h"

namespace SampleData
{
namespace
{
// Saves a group file under root; false, with a line on the standard error stream, when it cannot.
bool SaveGroupFile(const std::filesystem::path& root, const char* pPath, const tinyxml2::XMLDocument& doc)
{
    const std::string sPath = (root / pPath).string();
    if (SaveCipheredXML(sPath.c_str(), doc))
        return true;
    std::fprintf(stderr, "sample data: cannot write the group file (%s)\n", sPath.c_str());
    return false;
}

// A group file of one variant element, its attributes given; the group's own attributes besides its type.
bool WriteGroup(const std::filesystem::path& root, const char* pPath, const char* pType,
                std::initializer_list<std::pair<const char*, const char*>> groupAttributes,
                std::initializer_list<std::pair<const char*, const char*>> variantAttributes)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", pType);
    // The given attributes are set after these two, so one named "type" or "random" would replace
    // the value set here.
    pRoot->SetAttribute("random", false);
    for (const auto& [pName, pValue] : groupAttributes)
        pRoot->SetAttribute(pName, pValue);
    // The group's type also names its single child: a "surface" group holds one "surface" element.
    tinyxml2::XMLElement* pItem = pRoot->InsertNewChildElement(pType);
    for (const auto& [pName, pValue] : variantAttributes)
        pItem->SetAttribute(pName, pValue);
    return SaveGroupFile(root, pPath, doc);
}

// The door's description: the element the door reads ("list"), the group's type on it, one "mesh" per
// health step with the swing animations.
bool WriteDoorGroup(const std::filesystem::path& root)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("list");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "door");
    pRoot->SetAttribute("random", false);
    pRoot->SetAttribute("health", 100);
    // kDoorAnimation has no leading slash while the door's mesh paths do, so one is added:
    // "/ObjetCommun/Objects/Props/Door/Door.anim".
    const std::string sAnimation = std::string("/") + kDoorAnimation;
    // The children follow the array's order, Door, DoorCracked, DoorBroken, so reordering
    // kDoorMeshes reorders the health steps. All three share one animation.
    for (const char* pMesh : kDoorMeshes)
    {
        tinyxml2::XMLElement* pItem = pRoot->InsertNewChildElement("mesh");
        pItem->SetAttribute("file", pMesh);
        pItem->SetAttribute("anim", sAnimation.c_str());
    }
    return SaveGroupFile(root, kCampDoorGroup, doc);
}

// The cart's description: the "list" the movable object reads, with the object's id and its mesh.
bool WriteCartGroup(const std::filesystem::path& root)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("list");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "movable");
    pRoot->SetAttribute("random", false);
    // The id's attribute is written "ID" here but "id" on the surface groups; XML attribute names
    // are case-sensitive.
    pRoot->SetAttribute("ID", kCampCartId);
    pRoot->InsertNewChildElement("mesh")->SetAttribute("file", kCampCartMesh);
    return SaveGroupFile(root, kCampCartGroup, doc);
}
} // namespace

void WriteCampMeshItems(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pPlacements, bool* pOk)
{
    bool bOk = WriteGroup(root, kCampSurfaceGroup, "surface", {{"id", kCampSurfaceId}}, {{"file", kCampSurfaceMesh}});
    // The call stands left of "&& bOk" so that it runs even after an earlier failure. With the
    // operands swapped, the first failed write would skip the remaining files and their error
    // lines.
    bOk = WriteGroup(root, kCampNpcSurfaceGroup, "surface", {{"id", kCampNpcSurfaceId}}, {{"file", kCampSurfaceMesh}}) && bOk;
    bOk = WriteGroup(root, kCampWoodGroup, "surface", {{"id", kCampWoodSurfaceId}}, {{"file", kCampSurfaceMesh}}) && bOk;
    bOk = WriteGroup(root, kCampWorkshopGroup, "surface", {{"id", kCampWorkshopSpotId}}, {{"file", kCampSurfaceMesh}}) && bOk;
    bOk = WriteGroup(root, kCampActivityGroup, "surface", {{"id", kCampActivitySpotId}}, {{"file", kCampSurfaceMesh}}) && bOk;
    bOk = WriteGroup(root, kCampAnimatedGroup, "mesh", {}, {{"file", kCampAnimatedMesh}, {"animCount", "1"}}) && bOk;
    bOk = WriteDoorGroup(root) && bOk;
    bOk = WriteCartGroup(root) && bOk;
    const std::string sLod = (root / kCampAnimatedMesh).string();
    // The empty list gives the mesh a LOD file that places nothing; the path is built from the
    // same constant the animated group names.
    if (!WriteLodFile(sLod.c_str(), {}))
    {
        std::fprintf(stderr, "sample data: cannot write the LOD file (%s)\n", sLod.c_str());
        bOk = false;
    }
    // pOk may be null and is only ever set to false, so the caller must start it at true and can
    // pass one flag through several writers. A failure does not stop the placements below from
    // being added.
    if (!bOk && pOk)
        *pOk = false;
    // The first row spells out std::tuple to fix the type that the other braced rows convert to.
    // The rows carry only x and z, so a height in a position constant would be dropped here; the
    // constants used have a height of 0.
    for (const auto& [pGroup, x, z] : {std::tuple{kCampSurfaceGroup, 0.0f, -400.0f},
                                          {kCampNpcSurfaceGroup, kCampNpcSurfacePosition[0], kCampNpcSurfacePosition[2]},
                                          {kCampWoodGroup, kCampWoodPosition[0], kCampWoodPosition[2]},
                                          {kCampWorkshopGroup, kCampWorkshopPosition[0], kCampWorkshopPosition[2]},
                                          {kCampActivityGroup, kCampActivityPosition[0], kCampActivityPosition[2]},
                                          {kCampAnimatedGroup, 300.0f, -200.0f}})
    {
        // The reference holds only until the list grows again, so each pass fills its placement
        // before the next emplace_back. pPlacements, unlike pOk, must not be null.
        SLodGroupPlacement& placement = pPlacements->emplace_back();
        placement.sGroupFile = pGroup;
        placement.instances.resize(1);
        placement.instances[0].aPosition[0] = x;
        placement.instances[0].aPosition[2] = z;
    }
}

// Copies all three coordinates, unlike the loop in WriteCampMeshItems; the cart needs this, as its
// centre is 35 units above the ground. pPosition must point to at least three floats.
void AddGroupPlacement(std::vector<SLodGroupPlacement>* pPlacements, const char* pGroup, const float* pPosition)
{
    SLodGroupPlacement& placement = pPlacements->emplace_back();
    placement.sGroupFile = pGroup;
    placement.instances.resize(1);
    std::copy(pPosition, pPosition + 3, placement.instances[0].aPosition);
}

SLevelInfo GroupInfo(const char* pGroup, const float* pPosition)
{
    SLevelInfo info;
    info.sFile = pGroup;
    std::copy(pPosition, pPosition + 3, info.aPos);
    // Both flags are set though only the position is filled in: the rotation is marked as present
    // with the value SLevelInfo starts with.
    info.bHasPos = info.bHasRot = true;
    return info;
}

void AddCampDoorPlacement(std::vector<SLodGroupPlacement>* pPlacements)
{
    AddGroupPlacement(pPlacements, kCampDoorGroup, kCampDoorPosition);
}

// Uses the same two constants as AddCampDoorPlacement; change them together, or the info no longer
// describes the placed door.
SLevelInfo CampDoorInfo()
{
    return GroupInfo(kCampDoorGroup, kCampDoorPosition);
}

void AddCampCartPlacement(std::vector<SLodGroupPlacement>* pPlacements)
{
    AddGroupPlacement(pPlacements, kCampCartGroup, kCampCartPosition);
}

SLevelInfo CampCartInfo()
{
    return GroupInfo(kCampCartGroup, kCampCartPosition);
}
} // namespace SampleData
