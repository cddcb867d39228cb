// rookfield_mesh_samples <folder> [crate|cube|blocks|collision|character|walker|bat|flamethrower|gun|torch|grenade|javelin|barricade|
//   barrel|question|well|chest|sky|door|sphere|swamp] [material folder]
//   [crate folder]
//   crate (default): "crate.p3m" and "crate.cmh" (a unit box of one sub-mesh with a collision node),
//     "crate.mat", "Default.mat" and the texture as "crate_diffuse.tga" and "crate_diffuse.dds", and the
//     camp workshop "workshop.p3m" and "workshop.cmh" (a crate of 100 units with its lid on the bone "SK_50",
//     a physics box for the lid, and the helper bones "FX_Fire" and "Light_Fire" for its fire and light) with
//     its collision mesh "WorkshopCollision.p3m" and ".cmh" (the crate alone), and the camp's emitter
//     "emitter.p3m" and "emitter.cmh" (the workshop's crate with the keeper's bone "NPC_Keeper" in front of it
//     and the obstacle node "obs_emitter", its footprint), and the supply crate "SupplyCrate.p3m" and
//     "SupplyCrate.cmh" (a crate of 120 units on its node "supply", no collision) with its lit, normal-mapped
//     material "SupplyCrate.mat" (its textures "SupplyCrate_diffuse" and "SupplyCrate_normal", both forms);
//   cube: "Cube.p3m" and "Cube.cmh", the same box with its material "Cube.mat" (the "Diffuse" effect and a
//     grey checker, as the barrier, question mark and well materials with their own colours), and
//     "Outline.p3m" and "Outline.cmh", the box without a collision hull that outlines an area;
//   the box meshes name their material with the material folder given (the folder's path under the data
//   folder, where the loader looks for material files), none when it is not given;
//   blocks: the ground blocks of a level grid, 2,000 units on a side about their centre, each drawn with
//     the ground material "Ground.mat" (its texture "ground_diffuse.tga" and ".dds") and a few crates of
//     the crate material from the crate folder given (the fourth argument), with its collision ("col_",
//     the crates' convex hulls "convex_col_crate_<n>" among them) and navigation ("nav_", the floor without the crates' footprints) nodes: "Ground" (flat at height 0) and
//     "GroundLow" (a ledge of 100 lower, walled on its -x and -z sides), as "p3m" and "cmh";
//   collision: "Collision1x1" as "p3m" and "cmh", the unit collision box that placed collision-only walls
//     scale;
//   character: "Character.p3m" and "Character.cmh", the skinned player body with its named bones, its hair
//     "CharacterHair.p3m" and "CharacterHair.cmh" on the head bone, and their lit, normal-mapped materials
//     "Character.mat" and "CharacterHair.mat" (with their diffuse and normal textures, "_diffuse" and
//     "_normal", as ".tga" and ".dds");
//   bat: "BaseballBat.p3m" and "BaseballBat.cmh", the bat with its fire bone and "sphere_hit_" helpers, and
//     its lit material "BaseballBat.mat" (with its textures as the character's);
//   flamethrower: "Flamethrower.p3m" and "Flamethrower.cmh", a tank and nozzle held low, its fire bone ahead
//     of and below the hand, and its lit material "Flamethrower.mat"; the green sight that fits it, "Sight.p3m"
//     and "Sight.cmh", a band round the tank's middle on the bone "SK_Center" (the weapon's bone it sits
//     on), and its lit material "Sight.mat";
//   gun: "Gun.p3m" and "Gun.cmh", the firearms' gun: a barrel held forward from the grip on the hand bone,
//     its fire bone "SK_Fire" at the muzzle, and its lit material "Gun.mat";
//   torch: "Torch.p3m" and "Torch.cmh", a wooden stick of 70 units along +x from its origin (its burning tip
//     at the far end) on its one bone "SK_Root", and its lit material "Torch.mat";
//   grenade: "Grenade.p3m" and "Grenade.cmh", a thrown charge of 12 units about its one bone "SK_Root" with a
//     physics box about it (the body it flies and bounces as), and its lit material "Grenade.mat";
//   javelin: "Javelin.p3m" and "Javelin.cmh", a shaft of 120 units along z about its one bone "SK_Root" with a
//     physics box along it (the body it bounces back and falls as), and its lit material "Javelin.mat";
//   barricade: "Barriere.p3m" and "Barriere.cmh", a barrier of three materials (wood "Bois", grate
//     "Grille", iron "Fer") in four stages (25, 50, 75, 100): one piece node per material and stage carrying
//     one drawn board and a physics box ("box_phy_"), a post, three "capsule_line" capsules along the
//     footprint's sides, a "sphere_collision" sphere and the collision hull "col_barrier"; each piece's
//     material file ("Barriere_<piece>.mat") gives the piece's material id (1 to 12) and the post's
//     "Barriere.mat" none.
//   barrel: "Barrel.p3m" and "Barrel.cmh", a breakable barrel: a core and four staves on the bones "SK_75",
//     "SK_50", "SK_25" and "SK_0", each stave with a physics box ("box_phy_"), the bone "FX_Fire" in the
//     middle of its open top (where a fire burns in it), the collision hull "col_barrel" (80 high) and
//     "Barrel.mat";
//   question: "Question.p3m" and "Question.cmh", the question mark that stands for a random element in the
//     level editor (a metre high, standing on its origin, facing -z; no collision), and "Question.mat";
//   walker: "Walker.p3m" and "Walker.cmh", the NPC walker's skinned body on the character's skeleton drawn
//     with its own lit material "Walker.mat" (as the player body's, its diffuse texture a rust-red checker
//     "Walker_diffuse" and its normal map "Walker_normal", both forms), and its
//     mover "WalkerMover.p3m" and "WalkerMover.cmh" (one bone, "SK_Mover", its root), the armoured walker's
//     chest plate "WalkerArmour.p3m" and "WalkerArmour.cmh" (on "SK_Spine", with its collision hull, its halves
//     on "SK_50" and "SK_0" with a physics box each: they break off as the plate wears down) and its
//     head's pieces "WalkerHeadPieces.p3m" and "WalkerHeadPieces.cmh" (on "SK_Head", with a physics box: the
//     body they fly as), and the spitter's body
//     "Spitter.p3m" and "Spitter.cmh" (the walker's in green, "Spitter.mat", with physics boxes on its hips,
//     spine and head: its ragdoll), and the walker's body with that ragdoll, "WalkerRagdoll.p3m" and
//     "WalkerRagdoll.cmh" (drawn with "Walker.mat");
//   door: "Door", "DoorCracked" and "DoorBroken" as "p3m" and "cmh", the camp door's three health steps: a
//     leaf on the hinge bone "SK_DoorAnim" with its obstacle node "obs_leaf", its collision hull "col_leaf"
//     (on the hinge bone) and the padlock bone "SK_BoneLock_00", and "Door.mat";
//   chest: "chest.p3m" and "chest.cmh", the crate's box on the node "chest" with the item-slot node "slot_01"
//     and the light node "light_01" (the crate's material), and its physics box "box_phy_chest";
//     and "cart.p3m" and "cart.cmh", the movable cart: a box of 70 units on the node "cart" with its
//     physics box "box_phy_cart" and its handle bone "SK_Handle_00" on its -x side (the crate's material);
//   well: "EauPuit.p3m" and "EauPuit.cmh", a box of 80 units on the node "EauPuit" that its level animation
//     turns, and "EauPuit.mat";
//   sky: "Sky.p3m" and "Sky.cmh", the sky dome: a half sphere of 30,000 units about its origin (reaching a
//     little below the horizon), its faces turned inward, drawn with "Sky.mat", whose texture "Sky_diffuse"
//     runs from a deep blue at the top to a pale blue at the horizon;
//   sphere: "Sphere_Decal.p3m" and "Sphere_Decal.cmh", the sphere of 100 units that shows an explosive's
//     reach where it meets the ground, and "Sphere_Decal.mat" (the "ExplodeRadius" effect); no collision;
//   swamp: "Swamp.p3m" and "Swamp.cmh", a pool of swamp water lying on the ground: its surface, a square of
//     400 units 4 above its origin drawn with "Swamp.mat" (the "WaterSwamp" effect: the scene seen through
//     green-brown waves, the sky of "Swamp_sky" on them in a dim brown light (its second colour), its ripples "Swamp_ripples"), and a dry patch, a
//     square of 100 units at its centre 2 above its origin drawn with "SwampMask.mat" (the "WaterMask"
//     effect, which keeps the water out of it); no collision.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/mesh/MeshFileWriter.h"
#include "tools/mesh_samples/MeshSamples.h"

namespace
{
// A unit box of one sub-mesh on the node of that name, with its material (its file's folder under the data
// folder, if any) and, unless told otherwise, a collision hull.
constexpr float kWorkshopHalf = 50.0f;

CMeshFileWriter Box(const std::string& sNode, const std::string& sMaterial, const std::string& sMaterialFolder,
                    bool bSwapped, float fHalf = 1.0f, bool bHull = true)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0}, e[3] = {fHalf, fHalf, fHalf};
    w.Header(c, 1.7320508f * fHalf, e, 1);
    w.NodeNames({sNode}, {-1});
    w.BoneNames({sNode});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    if (sMaterialFolder.empty())
        w.Materials({sMaterial});
    else
        w.MaterialPaths({{sMaterial, sMaterialFolder}});
    const float aHalf[3] = {fHalf, fHalf, fHalf}, aCentre[3] = {0, 0, 0};
    w.SubMesh(MeshSamples::BoxSubMesh(aCentre, aHalf, bSwapped));

    // The collision hull: eight corners, six quads with their outward planes.
    if (bHull)
        MeshSamples::AddBoxHullNode(w, 0, "col_" + sNode, fHalf);
    w.End();
    return w;
}

// A shape node (capsule, sphere or box) on bone nBone (of the barricade, the barrel, the armour): the
// record's primitive fields.
SCpuMeshNodeRecord BarricadeShape(uint32_t nBone, const MeshSamples::SVertex& centre)
{
    SCpuMeshNodeRecord r{};
    r.m_nInfluences = 1;
    std::memcpy(r.m_vPosition, centre.data(), sizeof(r.m_vPosition));
    r.m_afBoneWeights[0] = 1.0f;
    r.m_anBones[0] = nBone;
    return r;
}

// The walker's armour: a chest plate on the spine (the node of the body's skeleton it follows), its collision
// hull about the chest, 115 units up, and its two halves, drawn boxes on the bones "SK_50" (the upper half)
// and "SK_0" (the lower), named for the life percent at which each breaks off; each half carries a physics
// box, so that a broken half falls as debris.
const char* const kArmourHalves[2] = {"SK_50", "SK_0"};

CMeshFileWriter WalkerArmour(const std::string& sMaterialFolder, bool bSwapped)
{
    constexpr float kHalf = 30.0f;
    const float c[3] = {0, 115, 0}, e[3] = {kHalf, kHalf, kHalf};
    CMeshFileWriter w;
    w.Header(c, 1.7320508f * kHalf, e, 2);
    w.NodeNames({"SK_Spine", kArmourHalves[0], kArmourHalves[1]}, {-1, 0, 0});
    w.BoneNames({"SK_Spine", kArmourHalves[0], kArmourHalves[1]});
    // Every bone's bind as the body's spine: 100 units up (its inverse takes model space to the bone's).
    const std::array<float, 12> bind = {1, 0, 0, 0, 0, 1, 0, -100, 0, 0, 1, 0};
    w.BindBlock({bind, bind, bind}, {{0, 100, 0}, {0, 100, 0}, {0, 100, 0}});
    if (sMaterialFolder.empty())
        w.Materials({"Default"});
    else
        w.MaterialPaths({{"Default", sMaterialFolder}});
    const float aHalves[2][6] = {{0, c[1] + kHalf / 2, 0, kHalf, kHalf / 2, kHalf},  // centre, half sides
                                 {0, c[1] - kHalf / 2, 0, kHalf, kHalf / 2, kHalf}};
    for (uint32_t k = 0; k < 2; ++k)
    {
        CMeshFileWriter::SSubMesh sub = MeshSamples::BoxSubMesh(aHalves[k], aHalves[k] + 3, bSwapped);
        sub.m_aPalette = {k + 1};
        w.SubMesh(sub);
    }
    MeshSamples::AddBoxHullNode(w, 0, "col_armour", kHalf, {c[0], c[1], c[2]});
    for (uint32_t k = 0; k < 2; ++k)
    {
        // The half sides 2 units inside the drawn half's.
        const float* h = aHalves[k];
        MeshSamples::AddPhysicsBoxNode(w, k + 1, {h[0], h[1], h[2]}, {h[3] - 2, h[4] - 2, h[5] - 2}, kArmourHalves[k]);
    }
    w.End();
    return w;
}

// The searchable chest: the crate's box on the node "chest", with its item-slot node "slot_01" and its light
// node "light_01" below it, and the box as its physics body.
CMeshFileWriter Chest(const std::string& sMaterialFolder, bool bSwapped)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0}, e[3] = {1, 1, 1};
    const std::vector<std::string> names = {"chest", "slot_01", "light_01"};
    w.Header(c, 1.7320508f, e, 1);
    w.NodeNames(names, {-1, 0, 0});
    w.BoneNames(names);
    w.BindBlock(std::vector<std::array<float, 12>>(names.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                std::vector<std::array<float, 3>>(names.size(), {0, 0, 0}));
    if (sMaterialFolder.empty())
        w.Materials({"crate"});
    else
        w.MaterialPaths({{"crate", sMaterialFolder}});
    const float aHalf[3] = {1, 1, 1}, aCentre[3] = {0, 0, 0};
    w.SubMesh(MeshSamples::BoxSubMesh(aCentre, aHalf, bSwapped));
    MeshSamples::AddBoxHullNode(w, 0, "col_chest", 1.0f);
    // Its physics box, the drawn box on the node "chest": the body the chest stands in the world as.
    MeshSamples::AddPhysicsBoxNode(w, 0, {0, 0, 0}, {aHalf[0], aHalf[1], aHalf[2]}, "chest");
    w.End();
    return w;
}

// The movable cart: a box of 70 units about its root node "cart" (placed with its centre 35 above the
// ground, it rests on it), the box as its physics body, and its one handle "SK_Handle_00" on its -x side, 85
// above its centre: the handle's first axis (+x) is the way it pushes, its pusher stands behind it.
constexpr float kCartHalf = 35.0f;
constexpr float kCartHandle[3] = {-kCartHalf - 20.0f, 85.0f, 0.0f};

CMeshFileWriter Cart(const std::string& sMaterialFolder, bool bSwapped)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0}, e[3] = {kCartHalf, kCartHalf, kCartHalf};
    const std::vector<std::string> names = {"cart", "SK_Handle_00"};
    w.Header(c, 1.7320508f * kCartHalf, e, 1);
    w.NodeNames(names, {-1, 0});
    w.BoneNames(names);
    const float* p = kCartHandle;
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {1, 0, 0, -p[0], 0, 1, 0, -p[1], 0, 0, 1, -p[2]}},
                {{0, 0, 0}, {p[0], p[1], p[2]}});
    if (sMaterialFolder.empty())
        w.Materials({"crate"});
    else
        w.MaterialPaths({{"crate", sMaterialFolder}});
    w.SubMesh(MeshSamples::BoxSubMesh(c, e, bSwapped));
    MeshSamples::AddPhysicsBoxNode(w, 0, {0, 0, 0}, {kCartHalf, kCartHalf, kCartHalf}, "cart");
    w.End();
    return w;
}

// The question mark: a hook of boxes over a stem and a dot, 96 units high above its origin and 10 deep,
// drawn with the plain material "Question". No collision or navigation node: it only marks a place.
CMeshFileWriter QuestionMark(const std::string& sMaterialFolder, bool bSwapped)
{
    struct SPiece
    {
        float m_aCentre[3];
        float m_aHalf[3];
    };
    static const SPiece kPieces[] = {
        {{0, 89, 0}, {30, 7, 5}},   // the top bar
        {{-23, 76, 0}, {7, 6, 5}},  // the hook's left end
        {{23, 67, 0}, {7, 15, 5}},  // the hook's right side
        {{8, 48, 0}, {15, 4, 5}},   // the turn into the stem
        {{0, 33, 0}, {7, 11, 5}},   // the stem
        {{0, 8, 0}, {7, 7, 5}},     // the dot
    };
    CMeshFileWriter w;
    const float c[3] = {0, 49, 0}, e[3] = {30, 48, 5};
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 1);
    w.NodeNames({"question"}, {-1});
    w.BoneNames({"question"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    if (sMaterialFolder.empty())
        w.Materials({"Question"});
    else
        w.MaterialPaths({{"Question", sMaterialFolder}});
    std::vector<MeshSamples::SDrawnQuad> quads;
    for (const SPiece& piece : kPieces)
        for (const MeshSamples::SDrawnQuad& q : MeshSamples::BoxQuads(piece.m_aCentre, piece.m_aHalf))
            quads.push_back(q);
    w.SubMesh(MeshSamples::QuadSubMesh(quads, 0, 100.0f, 1.0f, bSwapped));
    w.End();
    return w;
}

// The crates that dress a block: centres on its floor and half sides.
struct SBlockCrate
{
    MeshSamples::SVertex m_Centre;
    float m_fHalf;
};

// The floor square of half side h at height y cut on the crates' sides into a grid of quads, without the
// cells a crate stands on.
void FloorAroundCrates(float h, float y, const std::vector<SBlockCrate>& crates,
                       std::vector<MeshSamples::SVertex>& vertices, std::vector<MeshSamples::SQuad>& quads)
{
    std::vector<float> xs = {-h, h}, zs = {-h, h};
    for (const SBlockCrate& crate : crates)
    {
        xs.insert(xs.end(), {crate.m_Centre[0] - crate.m_fHalf, crate.m_Centre[0] + crate.m_fHalf});
        zs.insert(zs.end(), {crate.m_Centre[2] - crate.m_fHalf, crate.m_Centre[2] + crate.m_fHalf});
    }
    for (std::vector<float>* pCuts : {&xs, &zs})
    {
        std::sort(pCuts->begin(), pCuts->end());
        pCuts->erase(std::unique(pCuts->begin(), pCuts->end()), pCuts->end());
    }
    for (float z : zs)
        for (float x : xs)
            vertices.push_back({x, y, z});
    const auto index = [&](size_t i, size_t j) { return uint16_t(j * xs.size() + i); };
    for (size_t j = 0; j + 1 < zs.size(); ++j)
        for (size_t i = 0; i + 1 < xs.size(); ++i)
        {
            const float cx = (xs[i] + xs[i + 1]) / 2, cz = (zs[j] + zs[j + 1]) / 2;
            const bool bUnderCrate = std::any_of(crates.begin(), crates.end(), [&](const SBlockCrate& c) {
                return std::fabs(cx - c.m_Centre[0]) < c.m_fHalf && std::fabs(cz - c.m_Centre[2]) < c.m_fHalf;
            });
            if (!bUnderCrate) // the same winding as the whole floor's quad
                quads.push_back({index(i, j), index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)});
        }
}

// A ground block: its floor drawn with the ground material and kept as collision and navigation; the low
// block's floor lies a ledge lower and its two walls, on the -x and -z sides, face into it. A few crates
// stand on each floor, away from its centre (where the player spawn stands), drawn with the crate's
// material and kept as collision hulls.
CMeshFileWriter GroundBlock(bool bLow, const std::string& sMaterialFolder, const std::string& sCrateFolder, bool bSwapped)
{
    constexpr float h = 1000.0f, kLedge = 100.0f, kTile = 200.0f; // the ground texture repeats every tile
    const float y = bLow ? -kLedge : 0.0f;
    const std::vector<SBlockCrate> crates =
        bLow ? std::vector<SBlockCrate>{{{300, y + 60, 250}, 60}}
             : std::vector<SBlockCrate>{{{350, y + 50, 150}, 50}, {{-300, y + 40, 400}, 40}, {{200, y + 70, -450}, 70}};
    float fTop = 0.0f;
    for (const SBlockCrate& crate : crates)
        fTop = std::max(fTop, crate.m_Centre[1] + crate.m_fHalf);
    CMeshFileWriter w;
    const float c[3] = {0, (y + fTop) / 2, 0}, e[3] = {h, (fTop - y) / 2, h};
    w.Header(c, std::sqrt(2 * h * h + e[1] * e[1]), e, 2);
    const std::string sBone = bLow ? "ground_low" : "ground";
    w.NodeNames({sBone}, {-1});
    w.BoneNames({sBone});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    w.MaterialPaths({{"Ground", sMaterialFolder}, {"crate", sCrateFolder}});

    const std::vector<MeshSamples::SVertex> floor = {{-h, y, -h}, {-h, y, h}, {h, y, h}, {h, y, -h}};
    const MeshSamples::SQuad floorQuad = {0, 1, 2, 3};
    std::vector<MeshSamples::SVertex> walls = floor;
    std::vector<MeshSamples::SQuad> wallQuads = {floorQuad};
    if (bLow)
    {
        walls.insert(walls.end(), {{-h, 0, -h}, {-h, 0, h}, {h, 0, -h}});
        wallQuads.push_back({0, 4, 5, 1}); // x = -h, facing +x
        wallQuads.push_back({0, 3, 6, 4}); // z = -h, facing +z
    }
    // The drawn ground: the floor and walls, the texture laid flat on the floor and upright on the walls.
    std::vector<MeshSamples::SDrawnQuad> ground;
    for (size_t n = 0; n < wallQuads.size(); ++n)
    {
        MeshSamples::SDrawnQuad q;
        for (size_t k = 0; k < 4; ++k)
        {
            const MeshSamples::SVertex& p = walls[wallQuads[n][k]];
            q.m_aCorners[k] = p;
            q.m_aUv[k] = n == 0 ? std::array<float, 2>{p[0] / kTile, p[2] / kTile}
                                : std::array<float, 2>{(p[0] + p[2]) / kTile, p[1] / kTile};
        }
        ground.push_back(q);
    }
    w.SubMesh(MeshSamples::QuadSubMesh(ground, 0, h, h / kTile, bSwapped));
    std::vector<MeshSamples::SDrawnQuad> boxes;
    for (const SBlockCrate& crate : crates)
    {
        const float aHalf[3] = {crate.m_fHalf, crate.m_fHalf, crate.m_fHalf};
        for (const MeshSamples::SDrawnQuad& q : MeshSamples::BoxQuads(crate.m_Centre.data(), aHalf))
            boxes.push_back(q);
    }
    w.SubMesh(MeshSamples::QuadSubMesh(boxes, 1, h, 1.0f, bSwapped));

    uint32_t nNode = 0;
    MeshSamples::AddQuadNode(w, nNode++, bLow ? "col_ground_low" : "col_ground", walls, wallQuads);
    // The walkable floor leaves out each crate's footprint, so paths go round the crates.
    std::vector<MeshSamples::SVertex> navFloor;
    std::vector<MeshSamples::SQuad> navQuads;
    FloorAroundCrates(h, y, crates, navFloor, navQuads);
    MeshSamples::AddQuadNode(w, nNode++, bLow ? "nav_ground_low" : "nav_ground", navFloor, navQuads);
    for (size_t i = 0; i < crates.size(); ++i)
        MeshSamples::AddBoxHullNode(w, nNode++, "convex_col_crate_" + std::to_string(i), crates[i].m_fHalf,
                                    crates[i].m_Centre);
    w.End();
    return w;
}

// The barricade's pieces in the order of their material ids (id = index + 1).
const char* const kBarricadePieces[12] = {"Bois25",   "Bois50",   "Bois75",   "Bois100", "Grille25", "Grille50",
                                          "Grille75", "Grille100", "Fer25",   "Fer50",   "Fer75",    "Fer100"};
// Its footprint: 200 wide along x, 40 deep along z, standing on its origin.
constexpr float kBarricadeHalfWidth = 100.0f, kBarricadeHalfDepth = 20.0f;


// The barricade: node 0 its root, nodes 1-12 the pieces, node 13 the post; each piece and the post carry one
// drawn box on their own bone (the sub-mesh's palette names its node). The stages of a material stack up,
// the three materials stand one behind the other.
CMeshFileWriter Barricade(const std::string& sMaterialFolder, bool bSwapped)
{
    CMeshFileWriter w;
    const float c[3] = {0, 60, 0}, e[3] = {kBarricadeHalfWidth, 60, kBarricadeHalfDepth};
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 13);
    std::vector<std::string> names = {"Barriere_root"};
    for (const char* szPiece : kBarricadePieces)
        names.push_back(std::string("Barriere_") + szPiece);
    names.push_back("Barriere_Poteau");
    std::vector<int32_t> parents(names.size(), 0);
    parents[0] = -1;
    w.NodeNames(names, parents);
    w.BoneNames(names);
    w.BindBlock(std::vector<std::array<float, 12>>(names.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                std::vector<std::array<float, 3>>(names.size(), {0, 0, 0}));
    std::vector<std::pair<std::string, std::string>> materials = {{"Barriere", sMaterialFolder}};
    for (const char* szPiece : kBarricadePieces)
        materials.emplace_back(std::string("Barriere_") + szPiece, sMaterialFolder);
    w.MaterialPaths(materials);

    std::vector<std::array<float, 6>> boxes; // centre, half sides
    for (uint32_t k = 0; k < 12; ++k)
    {
        const float fGroup = float(k / 4), fStage = float(k % 4);
        boxes.push_back({0, 15 + 30 * fStage, -12 + 12 * fGroup, kBarricadeHalfWidth - 5, 12, 4});
    }
    boxes.push_back({-kBarricadeHalfWidth, 60, 0, 5, 60, 5});
    for (uint32_t s = 0; s < boxes.size(); ++s)
    {
        CMeshFileWriter::SSubMesh sub = MeshSamples::BoxSubMesh(boxes[s].data(), boxes[s].data() + 3, bSwapped);
        sub.m_aPalette = {s + 1};
        sub.m_nMaterial = s < 12 ? s + 1 : 0;
        w.SubMesh(sub);
    }

    // A physics box on each piece's bone, so a broken piece falls as debris.
    for (uint32_t k = 0; k < 12; ++k)
    {
        const auto& b = boxes[k];
        MeshSamples::AddPhysicsBoxNode(w, k + 1, {b[0], b[1], b[2]}, {b[3], b[4], b[5]}, kBarricadePieces[k]);
    }
    // The footprint: three capsule lines along its sides (touching ends make one corner) and the sphere.
    const float x = kBarricadeHalfWidth, z = kBarricadeHalfDepth;
    const MeshSamples::SVertex aLines[3][2] = {{{-x, 0, -z}, {x, 0, -z}}, {{x, 0, -z}, {x, 0, z}}, {{x, 0, z}, {-x, 0, z}}};
    for (int32_t i = 0; i < 3; ++i)
    {
        const MeshSamples::SVertex& a = aLines[i][0];
        const MeshSamples::SVertex& b = aLines[i][1];
        SCpuMeshNodeRecord r = BarricadeShape(0, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
        for (int k = 0; k < 3; ++k)
            r.m_vCapsuleHalfAxis[k] = (a[size_t(k)] - b[size_t(k)]) / 2; // the first end is centre + half axis
        r.m_fCapsuleRadius = 5.0f;
        w.CpuNode(r, "capsule_line0" + std::to_string(i + 1));
    }
    SCpuMeshNodeRecord sphere = BarricadeShape(0, {0, 50, 0});
    sphere.m_fSphereRadius = 60.0f;
    w.CpuNode(sphere, "sphere_collision");
    // The collision hull over the whole footprint, 120 high: characters walking into a standing barricade
    // meet it, and the blocked ones vault it.
    std::vector<MeshSamples::SVertex> hull;
    for (const float* k : MeshSamples::kBoxCorners)
        hull.push_back({k[0] * x, 60.0f + k[1] * 60.0f, k[2] * z});
    std::vector<MeshSamples::SQuad> faces;
    for (const uint16_t* f : MeshSamples::kBoxFaces)
        faces.push_back({f[0], f[1], f[2], f[3]});
    MeshSamples::AddQuadNode(w, 16, "col_barrier", hull, faces); // after the 12 boxes, 3 capsules and the sphere
    w.End();
    return w;
}

// The breakable barrel: node 0 its core (bone "Barrel"), nodes 1-4 its staves on bones "SK_75", "SK_50",
// "SK_25" and "SK_0", named for the life percent at which each breaks off. The staves stand around the core,
// one on each side; each carries a physics box, so a broken stave falls as debris.
const char* const kBarrelStaves[4] = {"SK_75", "SK_50", "SK_25", "SK_0"};
constexpr float kBarrelHalfHeight = 45.0f, kBarrelRadius = 30.0f;

CMeshFileWriter Barrel(const std::string& sMaterialFolder, bool bSwapped)
{
    CMeshFileWriter w;
    const float c[3] = {0, kBarrelHalfHeight, 0}, e[3] = {kBarrelRadius, kBarrelHalfHeight, kBarrelRadius};
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 5);
    std::vector<std::string> names = {"Barrel"};
    for (const char* szStave : kBarrelStaves)
        names.push_back(szStave);
    names.push_back(MeshSamples::kBarrelFireBone);
    std::vector<int32_t> parents(names.size(), 0);
    parents[0] = -1;
    w.NodeNames(names, parents);
    w.BoneNames(names);
    // The core and the staves rest at the origin; the fire's bone at the middle of the barrel's open top.
    std::vector<std::array<float, 12>> binds(names.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    std::vector<std::array<float, 3>> rests(names.size(), {0, 0, 0});
    binds.back()[7] = -2.0f * kBarrelHalfHeight;
    rests.back()[1] = 2.0f * kBarrelHalfHeight;
    w.BindBlock(binds, rests);
    w.MaterialPaths({{"Barrel", sMaterialFolder}});

    const float h = kBarrelHalfHeight, r = kBarrelRadius - 4.0f;
    const std::array<float, 6> boxes[5] = {{0, h, 0, r - 4, h - 2, r - 4}, // centre, half sides
                                           {r, h, 0, 4, h, r - 6},
                                           {-r, h, 0, 4, h, r - 6},
                                           {0, h, r, r - 6, h, 4},
                                           {0, h, -r, r - 6, h, 4}};
    for (uint32_t s = 0; s < 5; ++s)
    {
        CMeshFileWriter::SSubMesh sub = MeshSamples::BoxSubMesh(boxes[s].data(), boxes[s].data() + 3, bSwapped);
        sub.m_aPalette = {s};
        sub.m_nMaterial = 0;
        w.SubMesh(sub);
    }
    // Its collision hull on the core, 80 high: what shots and blows meet in the world.
    MeshSamples::AddBoxHullNode(w, 0, "col_barrel", 40.0f, {0.0f, 40.0f, 0.0f});
    for (uint32_t k = 0; k < 4; ++k)
    {
        const auto& b = boxes[k + 1];
        MeshSamples::AddPhysicsBoxNode(w, k + 1, {b[0], b[1], b[2]}, {b[3], b[4], b[5]}, kBarrelStaves[k]);
    }
    w.End();
    return w;
}

// The camp workshop: a big crate, a metre across each way, on its root bone "workshop" with its collision
// hull, a lid plank on its top on the bone "SK_50" (it breaks off once the workshop is down to half its
// life; its physics box "box_phy_SK_50" is the body it flies as), and two helper bones at a top corner:
// "FX_Fire", where the workshop's brazier burns, and "Light_Fire" above it, where the fire's light hangs.
// The camp's emitter is the same crate with its keeper's spot "NPC_Keeper" on the ground in front of it and
// its footprint as the obstacle node "obs_emitter" (the navigation marks the ground it stands on).
using MeshSamples::kWorkshopBonePositions;
using MeshSamples::kWorkshopBones;

CMeshFileWriter Workshop(const std::string& sMaterialFolder, bool bSwapped, bool bEmitter = false)
{
    CMeshFileWriter w;
    const float h = kWorkshopHalf, c[3] = {0, 0, 0}, e[3] = {h, h + 16.0f, h};
    w.Header(c, 1.7320508f * (h + 16.0f), e, 2);
    const size_t nBones = bEmitter ? std::size(kWorkshopBones) : std::size(kWorkshopBones) - 1;
    std::vector<std::string> names(std::begin(kWorkshopBones), std::begin(kWorkshopBones) + std::ptrdiff_t(nBones));
    std::vector<int32_t> parents(nBones, 0);
    parents[0] = -1;
    w.NodeNames(names, parents);
    w.BoneNames(names);
    // Each bind is the inverse of the bone's rest position (the crate and the lid rest at the origin).
    std::vector<std::array<float, 12>> binds;
    std::vector<std::array<float, 3>> rests;
    for (size_t i = 0; i < nBones; ++i)
    {
        const float* p = kWorkshopBonePositions[i];
        binds.push_back({1, 0, 0, -p[0], 0, 1, 0, -p[1], 0, 0, 1, -p[2]});
        rests.push_back({p[0], p[1], p[2]});
    }
    w.BindBlock(binds, rests);
    w.MaterialPaths({{"crate", sMaterialFolder}});
    const std::array<float, 6> boxes[2] = {{0, 0, 0, h, h, h}, {-15, h + 8.0f, -15, 30, 8, 30}}; // centre, half sides
    for (uint32_t s = 0; s < 2; ++s)
    {
        CMeshFileWriter::SSubMesh sub = MeshSamples::BoxSubMesh(boxes[s].data(), boxes[s].data() + 3, bSwapped);
        sub.m_aPalette = {s};
        sub.m_nMaterial = 0;
        w.SubMesh(sub);
    }
    MeshSamples::AddBoxHullNode(w, 0, "col_workshop", h);
    SCpuMeshNodeRecord lid = BarricadeShape(1, {boxes[1][0], boxes[1][1], boxes[1][2]});
    const float aAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(lid.m_mBoxAxes, aAxes, sizeof(aAxes));
    for (int i = 0; i < 3; ++i)
        lid.m_vBoxHalfExtents[i] = boxes[1][3 + size_t(i)] * MeshSamples::kPhysicsBoxFileScale;
    w.CpuNode(lid, "box_phy_SK_50");
    if (bEmitter)
    {
        // The crate's box as the obstacle node: its footprint, as high as the crate.
        std::vector<MeshSamples::SVertex> corners;
        for (const float* k : MeshSamples::kBoxCorners)
            corners.push_back({k[0] * h, k[1] * h, k[2] * h});
        std::vector<MeshSamples::SQuad> quads;
        for (const uint16_t* f : MeshSamples::kBoxFaces)
            quads.push_back({f[0], f[1], f[2], f[3]});
        MeshSamples::AddQuadNode(w, 2, "obs_emitter", corners, quads); // after the hull and the lid's box
    }
    w.End();
    return w;
}

bool WriteText(const std::string& sPath, const char* szText)
{
    std::ofstream f(sPath, std::ios::binary);
    f << szText;
    return bool(f);
}

// A texture: a 64 x 64 checker of two colours (red, green, blue), as red, green, blue, alpha bytes, rows from
// the top. The crate's is of two browns, the ground's of two greens.
constexpr uint32_t kTextureSize = 64;
using SRgb = std::array<uint8_t, 3>;
const SRgb kCrateColours[2] = {{100, 60, 30}, {140, 90, 40}};
const SRgb kGroundColours[2] = {{70, 105, 45}, {90, 120, 55}};
const SRgb kWalkerColours[2] = {{170, 50, 35}, {200, 70, 45}};
std::vector<uint8_t> CheckerPixels(const SRgb (&colours)[2])
{
    std::vector<uint8_t> a;
    for (uint32_t y = 0; y < kTextureSize; ++y)
        for (uint32_t x = 0; x < kTextureSize; ++x)
        {
            const uint32_t nUp = kTextureSize - 1 - y; // rows counted from the bottom
            const bool b = ((x / 8) + (nUp / 8)) % 2 != 0;
            const SRgb& c = colours[b ? 1 : 0];
            a.insert(a.end(), {c[0], c[1], c[2], 255});
        }
    return a;
}

bool WriteBytes(const std::string& sPath, const std::vector<uint8_t>& a)
{
    std::ofstream f(sPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
    return bool(f);
}

void Put32(std::vector<uint8_t>& a, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        a.push_back(uint8_t(n >> (8 * i)));
}

// 32-bit uncompressed TGA (blue, green, red, alpha), rows from the bottom.
bool WriteTga(const std::string& sPath, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> a(18, 0);
    a[2] = 2;
    a[12] = uint8_t(kTextureSize), a[14] = uint8_t(kTextureSize), a[16] = 32;
    const size_t nRow = kTextureSize * 4;
    for (size_t y = kTextureSize; y-- > 0;)
        for (size_t x = 0; x < nRow; x += 4)
        {
            const uint8_t* p = &pixels[y * nRow + x];
            a.insert(a.end(), {p[2], p[1], p[0], p[3]});
        }
    return WriteBytes(sPath, a);
}

// The same picture as an uncompressed DDS of one level: 32 bits a pixel, red in the low byte, rows from the
// top (the texture search of the game's default mode asks for the ".dds" form of the material's name).
bool WriteDds(const std::string& sPath, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> a = {'D', 'D', 'S', ' '};
    Put32(a, 124);                              // header size
    Put32(a, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);   // caps, height, width, pitch, pixel format
    Put32(a, kTextureSize);                     // height
    Put32(a, kTextureSize);                     // width
    Put32(a, kTextureSize * 4);                 // pitch
    Put32(a, 0);                                // depth
    Put32(a, 1);                                // levels
    for (int i = 0; i < 11; ++i)
        Put32(a, 0);
    Put32(a, 32);                               // pixel format size
    Put32(a, 0x40 | 0x1);                       // RGB with alpha
    Put32(a, 0);                                // no four-character code
    Put32(a, 32);                               // bits a pixel
    for (uint32_t nMask : {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u})
        Put32(a, nMask);
    Put32(a, 0x1000);                           // texture
    for (int i = 0; i < 4; ++i)
        Put32(a, 0);                            // caps 2 to 4, reserved
    a.insert(a.end(), pixels.begin(), pixels.end());
    return WriteBytes(sPath, a);
}

bool WriteTga(const std::string& sPath, const SRgb (&colours)[2])
{
    return WriteTga(sPath, CheckerPixels(colours));
}

bool WriteDds(const std::string& sPath, const SRgb (&colours)[2])
{
    return WriteDds(sPath, CheckerPixels(colours));
}

// A vertical gradient from the top colour (row 0) to the bottom colour, as CheckerPixels lays its bytes.
std::vector<uint8_t> GradientPixels(const SRgb& top, const SRgb& bottom)
{
    std::vector<uint8_t> a;
    for (uint32_t y = 0; y < kTextureSize; ++y)
    {
        const float t = float(y) / float(kTextureSize - 1);
        uint8_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = uint8_t(float(top[i]) + (float(bottom[i]) - float(top[i])) * t + 0.5f);
        for (uint32_t x = 0; x < kTextureSize; ++x)
            a.insert(a.end(), {c[0], c[1], c[2], 255});
    }
    return a;
}

// The sky dome: rings of quads from a little below the horizon to the zenith, each facing the dome's
// centre; v runs from 0 at the zenith to 1 at the lowest ring.
constexpr float kSkyRadius = 30000.0f;
CMeshFileWriter SkyDome(const std::string& sMaterialFolder, bool bSwapped)
{
    constexpr int kSlices = 16, kRings = 6;
    constexpr float kLowest = -0.15f; // radians below the horizon
    constexpr float kPi = 3.14159265f;
    CMeshFileWriter w;
    const float c[3] = {0, kSkyRadius * 0.5f, 0}, e[3] = {kSkyRadius, kSkyRadius * 0.5f, kSkyRadius};
    w.Header(c, kSkyRadius * 1.2f, e, 1);
    w.NodeNames({"sky"}, {-1});
    w.BoneNames({"sky"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    if (sMaterialFolder.empty())
        w.Materials({"Sky"});
    else
        w.MaterialPaths({{"Sky", sMaterialFolder}});
    auto point = [](int slice, int ring) {
        const float fElevation = kLowest + (kPi * 0.5f - kLowest) * float(ring) / float(kRings);
        const float fAzimuth = 2.0f * kPi * float(slice) / float(kSlices);
        const float r = std::cos(fElevation);
        return MeshSamples::SVertex{kSkyRadius * r * std::cos(fAzimuth), kSkyRadius * std::sin(fElevation),
                                    kSkyRadius * r * std::sin(fAzimuth)};
    };
    std::vector<MeshSamples::SDrawnQuad> quads;
    for (int ring = 0; ring < kRings; ++ring)
        for (int slice = 0; slice < kSlices; ++slice)
        {
            const float v0 = 1.0f - float(ring) / float(kRings), v1 = 1.0f - float(ring + 1) / float(kRings);
            const float u0 = float(slice) / float(kSlices), u1 = float(slice + 1) / float(kSlices);
            // Wound the other way round from the boxes: the inside faces the viewer.
            MeshSamples::SDrawnQuad q;
            q.m_aCorners = {point(slice, ring), point(slice + 1, ring), point(slice + 1, ring + 1), point(slice, ring + 1)};
            q.m_aUv = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
            quads.push_back(q);
        }
    w.SubMesh(MeshSamples::QuadSubMesh(quads, 0, kSkyRadius * 1.1f, 1.0f, bSwapped));
    w.End();
    return w;
}

// The lit materials of the character, his hair and his weapons: the "Diffuse" effect with a diffuse
// texture of the two colours, a normal map ("<name>_normal", gentle ridges, its alpha the full specular
// mask) and a little shine. Written as "<name>.mat" with both texture forms.
const SRgb kShirtColours[2] = {{40, 80, 170}, {55, 95, 190}};
const SRgb kHairColours[2] = {{60, 40, 25}, {75, 50, 30}};
const SRgb kBatColours[2] = {{170, 130, 80}, {185, 145, 90}};
const SRgb kFlamethrowerColours[2] = {{150, 40, 30}, {170, 60, 40}};
const SRgb kSightColours[2] = {{40, 160, 60}, {50, 175, 70}};
const SRgb kGunColours[2] = {{55, 55, 60}, {70, 70, 78}};
const SRgb kTorchColours[2] = {{105, 65, 30}, {125, 80, 40}};
const SRgb kGrenadeColours[2] = {{60, 75, 40}, {75, 90, 50}};
const SRgb kJavelinColours[2] = {{150, 120, 70}, {165, 135, 80}};
const SRgb kNormalColours[2] = {{118, 128, 250}, {138, 128, 250}};
bool WriteLitMaterial(const std::string& sFolder, const std::string& sName, const SRgb (&colours)[2])
{
    const std::string sText = "<material type=\"Diffuse\">\n"
                              "  <parameter semantic=\"TRANSPARENCY_TYPE\"><float>0</float></parameter>\n"
                              "  <parameter semantic=\"SHININESS\"><float>24</float></parameter>\n"
                              "  <parameter semantic=\"SPECULAR_ALPHA\"><float>0.4</float></parameter>\n"
                              "  <texture semantic=\"DIFFUSEMAP\"><file>" + sName + "_diffuse.tga</file></texture>\n"
                              "  <texture semantic=\"NORMALMAP\"><file>" + sName + "_normal.tga</file></texture>\n"
                              "</material>\n";
    bool bOk = WriteText(sFolder + sName + ".mat", sText.c_str());
    bOk &= WriteTga(sFolder + sName + "_diffuse.tga", colours);
    bOk &= WriteDds(sFolder + sName + "_diffuse.dds", colours);
    bOk &= WriteTga(sFolder + sName + "_normal.tga", kNormalColours);
    bOk &= WriteDds(sFolder + sName + "_normal.dds", kNormalColours);
    return bOk;
}

// A thrown item's mesh: one box-shaped body, half-size aHalf about its root, in both forms ("<name>.p3m"
// and ".cmh"), with its lit material.
bool WriteOneBodyMesh(const std::string& sFolder, const std::string& sMaterialFolder, const std::string& sName,
                      const float (&aHalf)[3], const SRgb (&colours)[2])
{
    const float aCentre[3] = {0, 0, 0};
    const std::vector<MeshSamples::SPhysicsBox> body = {{0, {0, 0, 0}, {aHalf[0], aHalf[1], aHalf[2]}}};
    bool bOk = true;
    for (const bool bSwapped : {true, false})
        bOk &= MeshSamples::SkinnedMesh({{"SK_Root", -1, {0, 0, 0}}}, aCentre, aHalf, sName, sMaterialFolder, bSwapped,
                                        {0}, body)
                   .Save((sFolder + sName + (bSwapped ? ".p3m" : ".cmh")).c_str());
    return WriteLitMaterial(sFolder, sName, colours) && bOk;
}

// A plain lit material for the rigid sample meshes (no tangents): the "Diffuse" effect with a diffuse
// texture of the two colours ("<texture>_diffuse", both forms, written once per folder by the caller's
// first material of that texture) and any further parameter lines.
const SRgb kCubeColours[2] = {{150, 150, 150}, {175, 175, 175}};
const SRgb kQuestionColours[2] = {{220, 180, 40}, {235, 200, 60}};
const SRgb kBarrierColours[2] = {{120, 100, 80}, {140, 115, 90}};
const SRgb kWellColours[2] = {{110, 110, 120}, {130, 130, 140}};
const SRgb kDoorColours[2] = {{120, 80, 45}, {140, 95, 55}};
const SRgb kSpitterColours[2] = {{90, 140, 60}, {110, 160, 70}};
const SRgb kBarrelColours[2] = {{150, 70, 30}, {175, 90, 40}};
bool WritePlainMaterial(const std::string& sFolder, const std::string& sName, const std::string& sTexture,
                        const std::string& sParameters = "")
{
    const std::string sText = "<material type=\"Diffuse\">\n"
                              "  <parameter semantic=\"TRANSPARENCY_TYPE\"><float>0</float></parameter>\n" +
                              sParameters + "  <texture semantic=\"DIFFUSEMAP\"><file>" + sTexture +
                              "_diffuse.tga</file></texture>\n</material>\n";
    return WriteText(sFolder + sName + ".mat", sText.c_str());
}
bool WriteTextures(const std::string& sFolder, const std::string& sTexture, const SRgb (&colours)[2])
{
    return WriteTga(sFolder + sTexture + "_diffuse.tga", colours) && WriteDds(sFolder + sTexture + "_diffuse.dds", colours);
}

// The swamp pool: one node, two flat sub-meshes facing up, the water's surface (material 0, "Swamp") and
// the dry patch at its centre (material 1, "SwampMask"), below the surface so that only the mask's
// stencil mark, not the depth, keeps the water out of it.
constexpr float kSwampHalf = 200.0f, kSwampHeight = 4.0f;
constexpr float kSwampDryHalf = 50.0f, kSwampDryHeight = 2.0f;
MeshSamples::SDrawnQuad FlatQuad(float fHalf, float fHeight)
{
    const float aCentre[3] = {0, fHeight, 0}, aHalf[3] = {fHalf, 0, fHalf};
    return MeshSamples::BoxQuads(aCentre, aHalf)[3]; // the box's top face
}
CMeshFileWriter SwampPool(const std::string& sMaterialFolder, bool bSwapped)
{
    CMeshFileWriter w;
    const float c[3] = {0, kSwampHeight * 0.5f, 0}, e[3] = {kSwampHalf, kSwampHeight * 0.5f, kSwampHalf};
    w.Header(c, 1.4142136f * kSwampHalf, e, 2);
    w.NodeNames({"Swamp"}, {-1});
    w.BoneNames({"Swamp"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    if (sMaterialFolder.empty())
        w.Materials({"Swamp", "SwampMask"});
    else
        w.MaterialPaths({{"Swamp", sMaterialFolder}, {"SwampMask", sMaterialFolder}});
    w.SubMesh(MeshSamples::QuadSubMesh({FlatQuad(kSwampHalf, kSwampHeight)}, 0, kSwampHalf, 1.0f, bSwapped));
    w.SubMesh(MeshSamples::QuadSubMesh({FlatQuad(kSwampDryHalf, kSwampDryHeight)}, 1, kSwampHalf, 1.0f, bSwapped));
    w.End();
    return w;
}
// The water drawn in the "DrawWater" layer (effect kind 200) with the mask honoured (overwrite mask 0); the
// mask marks the stencil at the end of the G-buffer pass (kind 201), before the water.
const SRgb kSwampRipples[2] = {{110, 146, 128}, {146, 110, 128}};
bool WriteSwampMaterials(const std::string& sFolder)
{
    bool bOk = WriteText(sFolder + "Swamp.mat",
                         "<material type=\"WaterSwamp\">\n"
                         "  <parameter semantic=\"TRANSPARENCY_TYPE\"><float>200</float></parameter>\n"
                         "  <parameter semantic=\"WATER_OVERWRITE_MASK\"><float>0</float></parameter>\n"
                         "  <parameter semantic=\"GSPEED\"><float>1</float></parameter>\n"
                         "  <parameter semantic=\"GAMPLITUDE\"><float>0.5</float></parameter>\n"
                         "  <parameter semantic=\"GWAVEDIR\"><float4>1 0 0.3 0</float4></parameter>\n"
                         "  <parameter semantic=\"GWAVESIZE\"><float>0.01</float></parameter>\n"
                         "  <parameter semantic=\"GBUMPAMPLITUDE\"><float>0.5</float></parameter>\n"
                         "  <parameter semantic=\"GWATERCOLOR\"><float4>0.3 0.45 0.4 0</float4></parameter>\n"
                         "  <parameter semantic=\"GWATERCOLOR2\"><float4>0.75 0.7 0.55 0</float4></parameter>\n"
                         "  <parameter semantic=\"GSUNDIR\"><float4>0.3 0.8 0.2 0</float4></parameter>\n"
                         "  <parameter semantic=\"GSPECULARCOLOR\"><float4>0.25 0.25 0.2 0</float4></parameter>\n"
                         "  <parameter semantic=\"GTRANSPARENCY\"><float>0.3</float></parameter>\n"
                         "  <texture semantic=\"DIFFUSEMAP2\"><file>Swamp_ripples.tga</file></texture>\n"
                         "  <texture semantic=\"ENVMAP\"><file>Swamp_sky.tga</file></texture>\n"
                         "</material>\n");
    bOk &= WriteText(sFolder + "SwampMask.mat",
                     "<material type=\"WaterMask\">\n"
                     "  <parameter semantic=\"TRANSPARENCY_TYPE\"><float>201</float></parameter>\n"
                     "</material>\n");
    const std::vector<uint8_t> sky = GradientPixels({60, 95, 150}, {150, 175, 200});
    bOk &= WriteTga(sFolder + "Swamp_sky.tga", sky) && WriteDds(sFolder + "Swamp_sky.dds", sky);
    return bOk && WriteTga(sFolder + "Swamp_ripples.tga", kSwampRipples) &&
           WriteDds(sFolder + "Swamp_ripples.dds", kSwampRipples);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string sKind = argc >= 3 ? argv[2] : "crate";
    const std::string sMaterialFolder = argc >= 4 ? argv[3] : "";
    const std::string sCrateFolder = argc >= 5 ? argv[4] : "";
    if (argc < 2 || argc > 5 || (argc == 5 && sKind != "blocks") ||
        (sKind != "crate" && sKind != "cube" && sKind != "blocks" && sKind != "collision" && sKind != "character" && sKind != "walker" &&
         sKind != "bat" && sKind != "flamethrower" && sKind != "gun" && sKind != "torch" && sKind != "grenade" && sKind != "javelin" && sKind != "barricade" && sKind != "barrel" && sKind != "question" && sKind != "well" && sKind != "chest" && sKind != "sky" && sKind != "door" &&
         sKind != "sphere" && sKind != "swamp"))
    {
        std::fprintf(stderr,
                     "usage: %s <folder> [crate|cube|blocks|collision|character|walker|bat|flamethrower|gun|torch|grenade|javelin|barricade|barrel|question|well|chest|sky|"
                     "door|sphere|swamp] "
                     "[material folder] [crate folder]\n",
                     argv[0]);
        return 2;
    }
    std::string sFolder = argv[1];
    if (!sFolder.empty() && sFolder.back() != '/')
        sFolder += '/';
    bool bOk = true;
    if (sKind == "blocks")
    {
        for (bool bSwapped : {true, false})
        {
            const std::string sExtension = bSwapped ? ".p3m" : ".cmh";
            bOk &= GroundBlock(false, sMaterialFolder, sCrateFolder, bSwapped).Save((sFolder + "Ground" + sExtension).c_str());
            bOk &= GroundBlock(true, sMaterialFolder, sCrateFolder, bSwapped).Save((sFolder + "GroundLow" + sExtension).c_str());
        }
        bOk &= WriteText(sFolder + "Ground.mat", "<material type=\"Diffuse\">\n"
                                                 "  <texture semantic=\"DIFFUSEMAP\"><file>ground_diffuse.tga</file></texture>\n"
                                                 "</material>\n");
        bOk &= WriteTga(sFolder + "ground_diffuse.tga", kGroundColours);
        bOk &= WriteDds(sFolder + "ground_diffuse.dds", kGroundColours);
    }
    else if (sKind == "collision")
    {
        // No drawn sub-mesh: the same bytes serve both forms.
        for (const char* szExtension : {".p3m", ".cmh"})
            bOk &= MeshSamples::CollisionBox().Save((sFolder + MeshSamples::kCollisionBoxName + szExtension).c_str());
    }
    else if (sKind == "flamethrower")
    {
        const float aCentre[3] = {0, -30, 25}, aHalf[3] = {5, 30, 25};
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh(MeshSamples::FlamethrowerBones(), aCentre, aHalf, "Flamethrower",
                                            sMaterialFolder, bSwapped, {1, 0}) // the palette by rising height
                       .Save((sFolder + "Flamethrower" + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, "Flamethrower", kFlamethrowerColours);
        // The sight: a band round the tank's middle, following the weapon's centre bone (a second bone of the
        // same place makes it a skinned sub-mesh, whose vertices stand in the mesh's own space).
        const float aSightCentre[3] = {0, -30, 25}, aSightHalf[3] = {11, 8, 12};
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh({{"SK_Center", -1, {0, -30, 25}}, {"SK_Sight", 0, {0, -30, 25}}}, aSightCentre,
                                            aSightHalf, "Sight", sMaterialFolder, bSwapped, {0, 1})
                       .Save((sFolder + "Sight" + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, "Sight", kSightColours);
    }
    else if (sKind == "gun")
    {
        // The barrel and stock along +z from the grip, all on the grip bone: the muzzle's fire bone follows it.
        const float aCentre[3] = {0, 4, 0.5f * (MeshSamples::kGunBarrelLength - 20.0f)};
        const float aHalf[3] = {2.5f, 4, 0.5f * (MeshSamples::kGunBarrelLength + 20.0f)};
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh(MeshSamples::GunBones(), aCentre, aHalf, "Gun", sMaterialFolder, bSwapped, {0})
                       .Save((sFolder + "Gun" + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, "Gun", kGunColours);
    }
    else if (sKind == "torch")
    {
        // Lying on the ground it is turned and placed as a whole: its stick about its one bone.
        const float aCentre[3] = {35, 0, 0}, aHalf[3] = {35, 3, 3};
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh({{"SK_Root", -1, {0, 0, 0}}}, aCentre, aHalf, "Torch", sMaterialFolder,
                                            bSwapped, {0})
                       .Save((sFolder + "Torch" + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, "Torch", kTorchColours);
    }
    else if (sKind == "grenade")
    {
        // Thrown, it is turned and placed as a whole by its one body.
        const float aHalf[3] = {6, 6, 6};
        bOk &= WriteOneBodyMesh(sFolder, sMaterialFolder, "Grenade", aHalf, kGrenadeColours);
    }
    else if (sKind == "javelin")
    {
        // Thrown, it flies along its z axis; bouncing back, it falls and rests as its one body.
        const float aHalf[3] = {2, 2, 60};
        bOk &= WriteOneBodyMesh(sFolder, sMaterialFolder, "Javelin", aHalf, kJavelinColours);
    }
    else if (sKind == "character" || sKind == "bat")
    {
        // Lit, skinned and normal-mapped: the body's lower half follows its root, the upper its spine; the
        // bat's handle follows the hand helper, its blade the blade bone; the hair its head bone alone.
        const bool bBody = sKind == "character";
        const float aBodyCentre[3] = {0, 90, 0}, aBodyHalf[3] = {25, 90, 15};
        const float aBatCentre[3] = {0, 40, 0}, aBatHalf[3] = {3, 40, 3};
        const std::string sName = bBody ? "Character" : "BaseballBat";
        const auto bones = bBody ? MeshSamples::CharacterBones() : MeshSamples::BatBones();
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh(bones, bBody ? aBodyCentre : aBatCentre, bBody ? aBodyHalf : aBatHalf,
                                            sName, sMaterialFolder, bSwapped, {0, 1})
                       .Save((sFolder + sName + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, sName, bBody ? kShirtColours : kBatColours);
        // The body's hair: a cap on the head bone.
        const float aHairCentre[3] = {0, 175, 0}, aHairHalf[3] = {14, 8, 14};
        if (bBody)
        {
            for (const bool bSwapped : {true, false})
                bOk &= MeshSamples::SkinnedMesh({{"SK_Head", -1, {0, 165, 0}}}, aHairCentre, aHairHalf, "CharacterHair",
                                                sMaterialFolder, bSwapped, {0})
                           .Save((sFolder + "CharacterHair" + (bSwapped ? ".p3m" : ".cmh")).c_str());
            bOk &= WriteLitMaterial(sFolder, "CharacterHair", kHairColours);
        }
    }
    else if (sKind == "walker")
    {
        // A body a little slimmer than the player's, on the same skeleton, in its own colour; its mover is the
        // mover bone alone (bone 0, which the NPC behaviours read), whose animations carry the walker.
        const float aBodyCentre[3] = {0, 88, 0}, aBodyHalf[3] = {22, 88, 14};
        const std::vector<MeshSamples::SSampleBone> mover = {{"SK_Mover", -1, {0, 0, 0}}};
        for (const bool bSwapped : {true, false})
        {
            const char* szExtension = bSwapped ? ".p3m" : ".cmh";
            bOk &= MeshSamples::SkinnedMesh(MeshSamples::CharacterBones(), aBodyCentre, aBodyHalf, "Walker",
                                            sMaterialFolder, bSwapped, {0, 1})
                       .Save((sFolder + "Walker" + szExtension).c_str());
            bOk &= MeshSamples::SkinnedMesh(mover, aBodyCentre, aBodyHalf, "Default", sMaterialFolder, bSwapped)
                       .Save((sFolder + "WalkerMover" + szExtension).c_str());
        }
        bOk &= WriteText(sFolder + "Default.mat", "<material type=\"default\"/>\n");
        // The armoured walker's chest plate, and the pieces its head bursts into (their root the head bone).
        const float aHeadCentre[3] = {0, 175, 0}, aHeadHalf[3] = {12, 12, 12};
        for (const bool bSwapped : {true, false})
        {
            const char* szExtension = bSwapped ? ".p3m" : ".cmh";
            bOk &= WalkerArmour(sMaterialFolder, bSwapped).Save((sFolder + "WalkerArmour" + szExtension).c_str());
            // The head's pieces fly as one body: a physics box about the drawn one.
            bOk &= MeshSamples::SkinnedMesh({{"SK_Head", -1, {0, 165, 0}}}, aHeadCentre, aHeadHalf, "Default",
                                            sMaterialFolder, bSwapped, {}, {{0, {0, 175, 0}, {12, 12, 12}}})
                       .Save((sFolder + "WalkerHeadPieces" + szExtension).c_str());
        }
        // Lit and normal-mapped as the player's body, in the walker's own colour.
        bOk &= WriteLitMaterial(sFolder, "Walker", kWalkerColours);
        // The spitter: the walker's body in its own colour, whose hips, spine and head carry physics boxes
        // (the ragdoll its death launches).
        const std::vector<MeshSamples::SPhysicsBox> ragdoll = {{0, {0, 50, 0}, {20, 45, 12}},
                                                               {1, {0, 125, 0}, {22, 25, 12}},
                                                               {2, {0, 170, 0}, {10, 12, 10}}};
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh(MeshSamples::CharacterBones(), aBodyCentre, aBodyHalf, "Spitter",
                                            sMaterialFolder, bSwapped, {0, 1}, ragdoll)
                       .Save((sFolder + (bSwapped ? "Spitter.p3m" : "Spitter.cmh")).c_str());
        // The walker's body with the same ragdoll, in the walker's colour: the body a walker that dies falls as.
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh(MeshSamples::CharacterBones(), aBodyCentre, aBodyHalf, "Walker",
                                            sMaterialFolder, bSwapped, {0, 1}, ragdoll)
                       .Save((sFolder + (bSwapped ? "WalkerRagdoll.p3m" : "WalkerRagdoll.cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, "Spitter", kSpitterColours);
    }
    else if (sKind == "barricade")
    {
        bOk &= Barricade(sMaterialFolder, true).Save((sFolder + "Barriere.p3m").c_str());
        bOk &= Barricade(sMaterialFolder, false).Save((sFolder + "Barriere.cmh").c_str());
        bOk &= WritePlainMaterial(sFolder, "Barriere", "Barriere");
        for (size_t k = 0; k < 12; ++k)
            bOk &= WritePlainMaterial(sFolder, std::string("Barriere_") + kBarricadePieces[k], "Barriere",
                                      "  <parameter semantic=\"ENGINE_MAT_ID_FROM_MAT_FILE\"><float>" +
                                          std::to_string(k + 1) + "</float></parameter>\n");
        bOk &= WriteTextures(sFolder, "Barriere", kBarrierColours);
    }
    else if (sKind == "barrel")
    {
        bOk &= Barrel(sMaterialFolder, true).Save((sFolder + "Barrel.p3m").c_str());
        bOk &= Barrel(sMaterialFolder, false).Save((sFolder + "Barrel.cmh").c_str());
        bOk &= WritePlainMaterial(sFolder, "Barrel", "Barrel") && WriteTextures(sFolder, "Barrel", kBarrelColours);
    }
    else if (sKind == "question")
    {
        bOk &= QuestionMark(sMaterialFolder, true).Save((sFolder + "Question.p3m").c_str());
        bOk &= QuestionMark(sMaterialFolder, false).Save((sFolder + "Question.cmh").c_str());
        bOk &= WritePlainMaterial(sFolder, "Question", "Question") && WriteTextures(sFolder, "Question", kQuestionColours);
    }
    else if (sKind == "well")
    {
        // The well: a box of 80 units, its node "EauPuit" the one its level animation turns.
        constexpr float kWellHalf = 40.0f;
        bOk &= Box("EauPuit", "EauPuit", sMaterialFolder, true, kWellHalf).Save((sFolder + "EauPuit.p3m").c_str());
        bOk &= Box("EauPuit", "EauPuit", sMaterialFolder, false, kWellHalf).Save((sFolder + "EauPuit.cmh").c_str());
        bOk &= WritePlainMaterial(sFolder, "EauPuit", "EauPuit") && WriteTextures(sFolder, "EauPuit", kWellColours);
    }
    else if (sKind == "door")
    {
        for (int nStep = 0; nStep < 3; ++nStep)
            for (bool bSwapped : {true, false})
                bOk &= MeshSamples::Door(sMaterialFolder, bSwapped, nStep)
                           .Save((sFolder + MeshSamples::kDoorSteps[nStep] + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WritePlainMaterial(sFolder, "Door", "Door") && WriteTextures(sFolder, "Door", kDoorColours);
    }
    else if (sKind == "chest")
    {
        bOk &= Chest(sMaterialFolder, true).Save((sFolder + "chest.p3m").c_str());
        bOk &= Chest(sMaterialFolder, false).Save((sFolder + "chest.cmh").c_str());
        bOk &= Cart(sMaterialFolder, true).Save((sFolder + "cart.p3m").c_str());
        bOk &= Cart(sMaterialFolder, false).Save((sFolder + "cart.cmh").c_str());
    }
    else if (sKind == "sky")
    {
        bOk &= SkyDome(sMaterialFolder, true).Save((sFolder + "Sky.p3m").c_str());
        bOk &= SkyDome(sMaterialFolder, false).Save((sFolder + "Sky.cmh").c_str());
        const std::vector<uint8_t> gradient = GradientPixels({40, 80, 170}, {170, 200, 235});
        bOk &= WritePlainMaterial(sFolder, "Sky", "Sky") && WriteTga(sFolder + "Sky_diffuse.tga", gradient) &&
               WriteDds(sFolder + "Sky_diffuse.dds", gradient);
    }
    else if (sKind == "sphere")
    {
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::BlastRadiusSphere(sMaterialFolder, bSwapped)
                       .Save((sFolder + MeshSamples::kBlastSphereName + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteText(sFolder + MeshSamples::kBlastSphereName + ".mat", MeshSamples::kBlastSphereMaterial);
    }
    else if (sKind == "swamp")
    {
        for (const bool bSwapped : {true, false})
            bOk &= SwampPool(sMaterialFolder, bSwapped).Save((sFolder + "Swamp" + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteSwampMaterials(sFolder);
    }
    else if (sKind == "cube")
    {
        bOk &= Box("cube", "Cube", sMaterialFolder, true).Save((sFolder + "Cube.p3m").c_str());
        bOk &= Box("cube", "Cube", sMaterialFolder, false).Save((sFolder + "Cube.cmh").c_str());
        // The outline of an area (a gameplay surface): the same box without a collision hull.
        bOk &= Box("outline", "Cube", sMaterialFolder, true, 1.0f, false).Save((sFolder + "Outline.p3m").c_str());
        bOk &= Box("outline", "Cube", sMaterialFolder, false, 1.0f, false).Save((sFolder + "Outline.cmh").c_str());
        bOk &= WritePlainMaterial(sFolder, "Cube", "Cube") && WriteTextures(sFolder, "Cube", kCubeColours);
    }
    else
    {
        bOk &= Box("crate", "crate", sMaterialFolder, true).Save((sFolder + "crate.p3m").c_str());
        bOk &= Box("crate", "crate", sMaterialFolder, false).Save((sFolder + "crate.cmh").c_str());
        // The camp workshop: a big crate that characters bump into and strike, with its lid, fire and light bones.
        bOk &= Workshop(sMaterialFolder, true).Save((sFolder + "workshop.p3m").c_str());
        bOk &= Workshop(sMaterialFolder, false).Save((sFolder + "workshop.cmh").c_str());
        // The camp's emitter: the workshop's crate with its keeper's spot and its navigation footprint.
        bOk &= Workshop(sMaterialFolder, true, true).Save((sFolder + "emitter.p3m").c_str());
        bOk &= Workshop(sMaterialFolder, false, true).Save((sFolder + "emitter.cmh").c_str());
        // Its collision mesh (the placement ghost's): the crate alone, with no lid body to place.
        bOk &= Box("workshop", "crate", sMaterialFolder, true, kWorkshopHalf).Save((sFolder + "WorkshopCollision.p3m").c_str());
        bOk &= Box("workshop", "crate", sMaterialFolder, false, kWorkshopHalf).Save((sFolder + "WorkshopCollision.cmh").c_str());
        bOk &= WriteText(sFolder + "Default.mat", "<material type=\"default\"/>\n");
        bOk &= WriteText(sFolder + "crate.mat", "<material type=\"Diffuse\">\n"
                                                "  <parameter semantic=\"TRANSPARENCY_TYPE\"><float>0</float></parameter>\n"
                                                "  <texture semantic=\"DIFFUSEMAP\"><file>crate_diffuse.tga</file></texture>\n"
                                                "</material>\n");
        bOk &= WriteTga(sFolder + "crate_diffuse.tga", kCrateColours);
        bOk &= WriteDds(sFolder + "crate_diffuse.dds", kCrateColours);
        // The supply crate: the crate's colours under a lit, normal-mapped material (the scene shaders with a
        // see-through hole variant draw it).
        const float aSupplyCentre[3] = {0, 0, 0}, aSupplyHalf[3] = {60, 60, 60};
        for (const bool bSwapped : {true, false})
            bOk &= MeshSamples::SkinnedMesh({{"supply", -1, {0, 0, 0}}}, aSupplyCentre, aSupplyHalf, "SupplyCrate",
                                            sMaterialFolder, bSwapped, {0})
                       .Save((sFolder + "SupplyCrate" + (bSwapped ? ".p3m" : ".cmh")).c_str());
        bOk &= WriteLitMaterial(sFolder, "SupplyCrate", kCrateColours);
    }
    if (!bOk)
    {
        std::fprintf(stderr, "cannot write the samples into %s\n", sFolder.c_str());
        return 1;
    }
    return 0;
}
