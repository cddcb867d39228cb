/*
 * Finds a weapon mesh's hit spheres and fire bone by node name, then moves them with the weapon's
 * bone matrices. SetWeapon comes first and stores each sphere relative to a bone; UpdateHitSpheres
 * turns those local centres into world positions and copies the fire bone's matrix. GetFireMatrix
 * and GetPointAlong only read that stored state.
 */
#include "game/player/weapons/PersoWeaponTracker.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/MeshTable.h"

#include <cmath>
#include <cstring>

namespace
{
// Rows of three axis components and the translation (3 x 4).
SVec3 Transform(const float* m, const SVec3& p)
{
    return SVec3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                 m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

// The point in the space of the (rigid, scaled) matrix.
SVec3 InverseTransform(const float* m, const SVec3& p)
{
    const SVec3 d(p.x - m[3], p.y - m[7], p.z - m[11]);
    SVec3 out;
    float* pOut = &out.x;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Columns hold the axes, so each local coordinate is a projection onto one column.
        // Dividing by the squared length also removes the scale: axis (2, 0, 0) and offset (6, 0,
        // 0) give 12 / 4 = 3. A zero-length axis yields 0 instead of a division by zero.
        const SVec3 a(m[axis], m[4 + axis], m[8 + axis]);
        const float fLength2 = a.x * a.x + a.y * a.y + a.z * a.z;
        pOut[axis] = fLength2 > 0.0f ? (d.x * a.x + d.y * a.y + d.z * a.z) / fLength2 : 0.0f;
    }
    return out;
}
} // namespace

void CPersoWeaponTracker::SetWeapon(int32_t nItem, int32_t nMesh)
{
    m_nItem = nItem;
    m_nMesh = nMesh;
    m_nSphereCount = 0;
    m_nFireBone = -1;
    // The new spheres have no world position yet, so GetPointAlong refuses until an update
    // succeeds.
    m_bPlaced = false;
    static const float s_afIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(m_afFire, s_afIdentity, sizeof(m_afFire));
    const int32_t nHierarchy = nMesh >= 0 ? MeshGetHierarchy(nMesh) : -1;
    if (nHierarchy < 0)
        return;
    const int32_t nNodes = HierarchyGetNodeCount(nHierarchy);
    const int32_t nBones = MeshGetBoneCount(nMesh);
    const float* pRest = MeshGetBoneTransforms(nMesh);
    const size_t nPrefix = std::strlen(kSpherePrefix);
    bool bReported = false;
    for (int32_t n = 0; n < nNodes; ++n)
    {
        const char* pName = NameFromId(HierarchyGetNodeNameId(nHierarchy, n));
        if (!pName)
            continue;
        if (m_nFireBone < 0 && std::strcmp(pName, kFireBone) == 0)
            m_nFireBone = n;
        if (std::strncmp(pName, kSpherePrefix, nPrefix) != 0)
            continue;
        if (m_nSphereCount >= kMaxSpheres)
        {
            if (!bReported)
                LogPrintf("CPersoWeaponTracker: weapon mesh %d has more than %d hit spheres; \"%s\" and the "
                          "ones after it are left out\n",
                          nMesh, kMaxSpheres, pName);
            bReported = true;
            // The walk goes on past the limit because the fire bone may still follow.
            continue;
        }
        // The helper hangs on its parent bone: its centre and radius in that bone's space.
        const int32_t nParent = HierarchyGetParent(nHierarchy, n);
        SHitSphere& sphere = m_aSpheres[m_nSphereCount++];
        sphere = SHitSphere{};
        sphere.nBone = nParent >= 0 ? nParent : n;
        if (pRest && n < nBones && sphere.nBone < nBones)
        {
            const float* pHelper = pRest + size_t(n) * 12;
            const SVec3 vCentre(pHelper[3], pHelper[7], pHelper[11]);
            sphere.vLocal = InverseTransform(pRest + size_t(sphere.nBone) * 12, vCentre);
            // The radius is the length of the helper's X axis: a first column of (0, 3, 4) gives
            // 5.
            sphere.fRadius = std::sqrt(pHelper[0] * pHelper[0] + pHelper[4] * pHelper[4] + pHelper[8] * pHelper[8]);
        }
    }
}

bool CPersoWeaponTracker::UpdateHitSpheres(const float* pBoneMatrices, int32_t nMatrixCount)
{
    if (m_nMesh < 0 || !pBoneMatrices)
        return false;
    // All bones are checked before any sphere moves, so a refused update cannot leave the spheres
    // in two different poses.
    for (int32_t i = 0; i < m_nSphereCount; ++i)
        if (m_aSpheres[i].nBone >= nMatrixCount)
            return false;
    for (int32_t i = 0; i < m_nSphereCount; ++i)
        m_aSpheres[i].vWorld = Transform(pBoneMatrices + size_t(m_aSpheres[i].nBone) * 12, m_aSpheres[i].vLocal);
    // A fire bone beyond the matrices keeps its earlier transform without failing the update.
    if (m_nFireBone >= 0 && m_nFireBone < nMatrixCount)
        std::memcpy(m_afFire, pBoneMatrices + size_t(m_nFireBone) * 12, sizeof(m_afFire));
    m_bPlaced = true;
    return true;
}

void CPersoWeaponTracker::GetFireMatrix(float* pOut12) const
{
    // The bone matrix keeps its axes in columns and its translation last in each row.
    const float* m = m_afFire;
    // The identity gives rows (0, 0, 1), (1, 0, 0), (0, 1, 0) and a zero position. Axis lengths
    // are kept, so a scaled bone gives scaled rows.
    const float aMuzzle[12] = {m[2], m[6], m[10], m[0], m[4], m[8], m[1], m[5], m[9], m[3], m[7], m[11]};
    std::memcpy(pOut12, aMuzzle, sizeof(aMuzzle));
}

bool CPersoWeaponTracker::GetPointAlong(float fAlong, SVec3* pOut) const
{
    if (!m_bPlaced || m_nSphereCount < 2 || !pOut)
        return false;
    const SVec3& a = m_aSpheres[0].vWorld;
    // First and last follow the node order of the hierarchy, not distance. fAlong is not clamped:
    // 0.5 is the midpoint, 1.5 lies past the last sphere.
    const SVec3& b = m_aSpheres[m_nSphereCount - 1].vWorld;
    *pOut = a + (b - a) * fAlong;
    return true;
}
