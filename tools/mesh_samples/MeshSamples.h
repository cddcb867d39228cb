#pragma once
// Building blocks of the sample meshes: CPU-mesh nodes of quads, the unit box, and the unit collision box
// that placed collision-only walls scale (the mesh sample writer saves it; tests build their fixtures
// with it).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/anim/AnimStoreWriter.h"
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
// build reads them): its vertices, unit weights on the bone (bone 0 unless told), the faces and their planes.
void AddQuadNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, const std::vector<SVertex>& vertices,
                 const std::vector<SQuad>& quads, uint16_t nBone = 0);
// The box's hull, scaled by fHalf and moved to the centre, as the node of that name.
void AddBoxHullNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, float fHalf,
                    const SVertex& centre = {0, 0, 0});
// A physics box node "box_phy_<sName>": a box along the model's axes about the centre, following the bone,
// of the half sides given in model units.
void AddPhysicsBoxNode(CMeshFileWriter& w, uint32_t nBone, const SVertex& centre, const SVertex& half,
                       const std::string& sName);
// The unit collision box: one collision node ("col_"), no drawn sub-mesh; its vertices follow bone 0, which
// the instance that holds it places.
CMeshFileWriter CollisionBox();

// A drawn quad: four corners running clockwise seen from the side it faces, and their texture coordinates.
struct SDrawnQuad
{
    std::array<SVertex, 4> m_aCorners;
    std::array<std::array<float, 2>, 4> m_aUv;
};
// The six faces of the box about vCentre with those half sides, each with the whole texture.
std::vector<SDrawnQuad> BoxQuads(const float vCentre[3], const float vHalf[3]);
// One drawn sub-mesh of quads on bone 0 with the material of that index: per corner its position, the
// quad's normal and its texture coordinates, as floats, or (bSwapped, the "p3m" form) as swapped 16-bit
// integers read as they are: positions in steps of fPositionRange / 32767 and texture coordinates in steps
// of fUvRange / 32767, the steps being the elements' scales.
CMeshFileWriter::SSubMesh QuadSubMesh(const std::vector<SDrawnQuad>& quads, uint32_t nMaterial, float fPositionRange,
                                      float fUvRange, bool bSwapped);
// A drawn box about vCentre with those half sides, skinned on bone 0 (its quads as above).
CMeshFileWriter::SSubMesh BoxSubMesh(const float vCentre[3], const float vHalf[3], bool bSwapped);

// A bone of a skinned sample: its name, its parent (-1 for the root) and its rest position in model space;
// a helper's scale gives its size (a hit sphere's radius).
struct SSampleBone
{
    std::string sName;
    int32_t nParent = -1;
    std::array<float, 3> vPosition{0, 0, 0};
    float fScale = 1.0f;
};
// A drawn box about vCentre with those half sides for the lit skinned, normal-mapped materials: per corner
// its position, the quad's normal, tangent and binormal (along the texture's u and v), its blend weight and
// index, and its texture coordinates (floats, or the swapped 16-bit "p3m" form as QuadSubMesh writes it,
// weights and indices as bytes). Each corner follows one palette entry: the last whose height (heights, in
// the palette's rising order) it reaches.
CMeshFileWriter::SSubMesh LitBoxSubMesh(const float vCentre[3], const float vHalf[3],
                                        const std::vector<uint32_t>& palette, const std::vector<float>& heights,
                                        bool bSwapped);
// A skinned mesh of one box sub-mesh with that material (named with its folder under the data folder when
// one is given), whose skeleton has the bones given: on bone 0 alone, or, with a palette of bones given, as
// LitBoxSubMesh builds it, each corner following the highest of those bones at or below it.
// Physics boxes given ({bone, model-space centre, half sides}) become "box_phy_<bone name>" nodes: the bodies
// of a ragdoll. The half sides are given in world units; the file holds them in hundredths of that (the
// physics layer takes a box node's half extents times 100).
inline constexpr float kPhysicsBoxFileScale = 0.01f;

// The breakable barrel's node in the middle of its open top, where a fire burns in it.
inline constexpr const char* kBarrelFireBone = "FX_Fire";

// The camp workshop's bones, each the root's child, and their rest positions: the crate's root, its lid
// "SK_50", the fire's and the light's helpers at a top corner, and (the emitter's crate only, the last) its
// keeper's spot on the ground in front of it.
inline constexpr int kWorkshopBoneCount = 5;
inline constexpr const char* kWorkshopBones[kWorkshopBoneCount] = {"workshop", "SK_50", "FX_Fire", "Light_Fire",
                                                                   "NPC_Keeper"};
inline constexpr float kWorkshopBonePositions[kWorkshopBoneCount][3] = {
    {0, 0, 0}, {0, 0, 0}, {30, 50, 30}, {30, 90, 30}, {0, 0, 120}};
struct SPhysicsBox
{
    uint32_t nBone = 0;
    std::array<float, 3> vCentre{0, 0, 0};
    std::array<float, 3> vHalf{1, 1, 1};
};
CMeshFileWriter SkinnedMesh(const std::vector<SSampleBone>& bones, const float vCentre[3], const float vHalf[3],
                            const std::string& sMaterial, const std::string& sMaterialFolder, bool bSwapped,
                            const std::vector<uint32_t>& litPalette = {},
                            const std::vector<SPhysicsBox>& physicsBoxes = {});
// The player character: a body 180 high standing on its origin, with the bones the player's code looks for
// (head, shoulders, arms and forearms, spine and legs, the hand helpers, the eight weapon attach bones).
std::vector<SSampleBone> CharacterBones();
// The baseball bat: its handle bone (named like the character's right-hand helper, which it follows in the
// hands), a blade bone, the fire bone and four "sphere_hit_" helpers along the blade.
std::vector<SSampleBone> BatBones();
// The flamethrower: its fire bone before and below the hand, so that the stream meets the ground ahead, and
// its centre bone in the middle of its box, about which the modules screen turns it.
std::vector<SSampleBone> FlamethrowerBones();
// The firearms' gun: its grip bone (named like the character's right-hand helper, which it follows in the
// hands) and its fire bone at the muzzle, kGunBarrelLength ahead of the grip along +z, the way he faces.
inline constexpr float kGunBarrelLength = 50.0f;
std::vector<SSampleBone> GunBones();

// The camp's door: the frame's root "Door", the leaf on its hinge bone "SK_DoorAnim" (the bone its swing
// animations turn) and one padlock bone "SK_BoneLock_00" on the leaf. The leaf is 100 wide (from the hinge
// along +x), 200 high and 10 thick; its obstacle node "obs_leaf" is the leaf's box, so the navigation
// obstacle follows the leaf, and so is its collision hull "col_leaf", on the hinge bone: the closed leaf
// stands in the way and swings out of it as the door opens; its physics box "box_phy_leaf" on the hinge bone
// too, the kinematic body that swings with it. The three health steps (nStep 0 to 2): whole,
// cracked (the leaf's top gone) and broken (a stub), named as kDoorSteps gives.
inline constexpr const char* kDoorSteps[3] = {"Door", "DoorCracked", "DoorBroken"};
inline constexpr float kDoorLeafHeights[3] = {200.0f, 140.0f, 40.0f};
inline constexpr float kDoorLeafWidth = 100.0f, kDoorLeafThickness = 10.0f;
CMeshFileWriter Door(const std::string& sMaterialFolder, bool bSwapped, int nStep);
// The door's swings, by the door's animation numbers: 0 closed, 1 and 2 a quarter turn of the hinge bone
// about the vertical to either side in a second, 3 closed (not played), 4 standing open, 5 a shake of half
// a second.
std::vector<SAnimStoreAnim> DoorSwings();

// The blast-radius sphere: a sphere of kBlastSphereRadius units about its origin on the node (and bone)
// "Sphere_Decal", one drawn sub-mesh of the material "Sphere_Decal" (named with its folder under the data
// folder when one is given), its faces running clockwise seen from outside, no collision. The explosive's
// radius display scales it by (radius + 100) / 100.
inline constexpr float kBlastSphereRadius = 100.0f;
inline constexpr const char* kBlastSphereName = "Sphere_Decal";
CMeshFileWriter BlastRadiusSphere(const std::string& sMaterialFolder, bool bSwapped);
// Its material file's text: the "ExplodeRadius" effect, which draws the sphere where it meets the scene.
inline constexpr const char* kBlastSphereMaterial = "<material type=\"ExplodeRadius\"/>\n";
} // namespace MeshSamples
