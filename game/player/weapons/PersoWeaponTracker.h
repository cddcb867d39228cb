#pragma once
// The weapon in the player's hands as the melee and firing code sample it: its item, the hit spheres its
// mesh carries (every helper node named "sphere_hit_..." becomes one: the helper's parent bone, a radius
// from the helper's scale and its centre in that bone's space), and the fire bone "SK_Fire". The tracker
// holds 32 spheres; a mesh with more keeps the first 32 and is reported once. Each frame the weapon's bone
// matrices place the spheres in the world. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CPersoWeaponTracker
{
public:
    static constexpr int32_t kMaxSpheres = 32;
    static constexpr const char* kSpherePrefix = "sphere_hit_";
    static constexpr const char* kFireBone = "SK_Fire";

    struct SHitSphere
    {
        int32_t nBone = -1;
        float fRadius = 0.0f;
        SVec3 vLocal; // in the bone's space
        SVec3 vWorld; // after the last update
    };

    // The database index of the weapon in the hands, -1 for none.
    int32_t GetItem() const { return m_nItem; }
    // Rebuilds the spheres and the fire bone from the weapon mesh (a mesh handle, -1 for none).
    void SetWeapon(int32_t nItem, int32_t nMesh);
    // Places every sphere with the weapon's current bone matrices (3 x 4 each, model to world); false
    // (spheres kept) without a mesh or when a bone lies outside the matrices.
    bool UpdateHitSpheres(const float* pBoneMatrices, int32_t nMatrixCount);
    int32_t GetSphereCount() const { return m_nSphereCount; }
    const SHitSphere& GetSphere(int32_t n) const { return m_aSpheres[n]; }
    int32_t GetFireBone() const { return m_nFireBone; }
    // The muzzle transform of the fire bone from the last update, in the muzzle layout the effects and the
    // aim read: R0 the barrel's direction (the bone's Z axis: weapon meshes point forward along +Z, as the
    // characters face), R1 and R2 across it (the bone's X and Y axes), then the bone's position T. Without
    // a fire bone: barrel along +Z at the origin.
    void GetFireMatrix(float* pOut12) const;
    // The point at fAlong (0 grip .. 1 tip) from the first to the last sphere in world space; false while
    // the weapon has fewer than two spheres placed.
    bool GetPointAlong(float fAlong, SVec3* pOut) const;

private:
    int32_t m_nItem = -1;
    int32_t m_nMesh = -1;
    SHitSphere m_aSpheres[kMaxSpheres];
    int32_t m_nSphereCount = 0;
    int32_t m_nFireBone = -1;
    float m_afFire[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; // the bone's matrix: rows of 3 axes and a translation
    bool m_bPlaced = false;
};
