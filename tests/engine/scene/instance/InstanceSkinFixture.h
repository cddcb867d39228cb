#pragma once
// Skin records for the skinned-instance tests: bones whose hulls are axis-aligned boxes in model space,
// with outward normals and the winding the hull tests expect. Records are heap-allocated and owned by the
// instances that take them (SetSkin), so the reference count frees them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/contact/WorldQuery_local.h"

struct SBoxBoneSpec
{
    SVec3 m_vCentre;
    SVec3 m_vHalf;
    uint32_t m_nFlags = 0;
    uint32_t m_nGroups = 1;
};

// A skin whose bones (1-based, in order) each carry one box hull; every bone is a collision bone.
inline SSkinData* MakeBoxSkin(const std::vector<SBoxBoneSpec>& aBones)
{
    auto* pSkin = new SSkinData;
    const int32_t n = static_cast<int32_t>(aBones.size());
    pSkin->m_nBoneCount = n;
    pSkin->m_pBones = new SSkinBone[static_cast<size_t>(n)];
    pSkin->m_nVertexCount = 8 * n;
    pSkin->m_pVertices = new SSkinVertex[static_cast<size_t>(8 * n)]();
    pSkin->m_nPolygonBlockBytes = static_cast<uint32_t>(n * 6 * SHullPolygon::SizeFor(4));
    pSkin->m_pPolygonBlock = new uint8_t[pSkin->m_nPolygonBlockBytes]();
    pSkin->m_nCollisionBoneCount = n;
    pSkin->m_pCollisionBones = new int32_t[static_cast<size_t>(n)];
    pSkin->m_nSkinnedCountA = 1;
    pSkin->m_nBoundsBone = 1;
    uint8_t* pWrite = pSkin->m_pPolygonBlock;
    for (int32_t b = 0; b < n; ++b)
    {
        const SBoxBoneSpec& spec = aBones[static_cast<size_t>(b)];
        SSkinBone& bone = pSkin->m_pBones[b];
        bone.m_nFlags = spec.m_nFlags;
        bone.m_nCollisionGroups = spec.m_nGroups;
        bone.m_nHullGroupMask = 1u << b;
        bone.m_nFirstHullVertex = 8 * b;
        bone.m_nHullVertexCount = 8;
        bone.m_fHullRadius = Length(spec.m_vHalf);
        bone.m_vRestPosition[0] = spec.m_vCentre.x;
        bone.m_vRestPosition[1] = spec.m_vCentre.y;
        bone.m_vRestPosition[2] = spec.m_vCentre.z;
        bone.m_nPolygonCount = 6;
        bone.m_pPolygons = reinterpret_cast<const SHullPolygon*>(pWrite);
        pSkin->m_pCollisionBones[b] = b + 1;
        SVec3 aCorners[8];
        for (int i = 0; i < 8; ++i)
        {
            aCorners[i] = spec.m_vCentre + SVec3((i & 1) ? spec.m_vHalf.x : -spec.m_vHalf.x,
                                                 (i & 2) ? spec.m_vHalf.y : -spec.m_vHalf.y,
                                                 (i & 4) ? spec.m_vHalf.z : -spec.m_vHalf.z);
            float* p = pSkin->m_pVertices[8 * b + i].m_vPosition;
            p[0] = aCorners[i].x;
            p[1] = aCorners[i].y;
            p[2] = aCorners[i].z;
        }
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = 0; sign < 2; ++sign)
            {
                SVec3 normal;
                normal[axis] = sign ? 1.0f : -1.0f;
                // The face's corners ordered by angle around the face centre.
                std::vector<int> aFace;
                for (int i = 0; i < 8; ++i)
                    if (((i >> axis) & 1) == sign)
                        aFace.push_back(i);
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                std::sort(aFace.begin(), aFace.end(), [&](int a, int c) {
                    const SVec3 da = aCorners[a] - spec.m_vCentre, dc = aCorners[c] - spec.m_vCentre;
                    return std::atan2(da[v], da[u]) < std::atan2(dc[v], dc[u]);
                });
                // Clockwise seen from outside: (v2 - v0) x (v1 - v0) along the outward normal.
                const SVec3 w = Cross(aCorners[aFace[2]] - aCorners[aFace[0]], aCorners[aFace[1]] - aCorners[aFace[0]]);
                if (Dot(w, normal) < 0.0f)
                    std::reverse(aFace.begin(), aFace.end());
                SHullPolygon header{};
                header.m_nVertexCount = 4;
                header.m_vNormal[0] = normal.x;
                header.m_vNormal[1] = normal.y;
                header.m_vNormal[2] = normal.z;
                header.m_fDistance = -Dot(normal, aCorners[aFace[0]]);
                std::memcpy(pWrite, &header, sizeof(header));
                uint16_t anIndices[4];
                for (int k = 0; k < 4; ++k)
                    anIndices[k] = static_cast<uint16_t>(8 * b + aFace[static_cast<size_t>(k)]);
                std::memcpy(pWrite + sizeof(header), anIndices, sizeof(anIndices));
                pWrite += SHullPolygon::SizeFor(4);
            }
    }
    return pSkin;
}

// A linked-looking skinned instance at a position with the skin; the frame context must exist.
inline void PlaceInstance(CInstance_Polygonal& inst, SSkinData* pSkin, SVec3 vPosition, int32_t nId = 7)
{
    inst.SetSkin(pSkin);
    inst.m_vPosition = vPosition;
    inst.m_nId = nId;
    inst.m_nSector = 0;
    inst.m_nFloorZone = 0;
}

// A new query pass: the instances' stamps no longer match, and the result record is fresh.
inline void NewQuery()
{
    ++g_worldQueries.m_nInstanceStamp;
    WorldQueryResult = SWorldQueryResult();
    WorldQueryResult.m_fHitDistance = 1e30f;
}
