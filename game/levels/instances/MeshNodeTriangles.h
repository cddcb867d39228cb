#pragma once
// The triangles of a CPU-mesh node's faces, in face order: a face of size 3 (a, b, c) gives (a, b, c), any
// other face (a, b, c, d) gives (a, b, d) and (b, c, d). A face indexing past the node's vertices is
// skipped and logged; the walk stops at the node's corner count.
#include <cstdint>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/CpuMesh.h"

// fn(a, b, c) for each triangle; false when the node has no face data.
template <class Fn>
bool ForEachNodeTriangle(CpuMeshHandle h, int32_t nNode, const char* pWhat, Fn&& fn)
{
    const int32_t nVerts = int32_t(CpuMeshGetNodeVertexCount(h, nNode));
    const int32_t nFaces = int32_t(CpuMeshGetNodeFaceCount(h, nNode));
    const int32_t nCorners = int32_t(CpuMeshGetNodeTriangleCount(h, nNode)) + 2 * nFaces;
    const uint8_t* pSizes = CpuMeshGetNodeFaceSizes(h, nNode);
    const uint16_t* pIndices = CpuMeshGetNodeIndices(h, nNode);
    if (!pSizes || !pIndices || !CpuMeshGetNodeVertices(h, nNode))
        return false;
    int32_t nAt = 0;
    for (int32_t f = 0; f < nFaces; ++f)
    {
        const int32_t nSize = pSizes[f] == 3 ? 3 : 4;
        if (nAt + nSize > nCorners)
            break;
        const uint16_t* c = &pIndices[nAt];
        nAt += nSize;
        bool bInside = true;
        for (int32_t k = 0; k < nSize; ++k)
            bInside = bInside && c[k] < nVerts;
        if (!bInside)
        {
            LogPrintf("%s node %s: face %d refers past its %d vertices, skipped\n", pWhat, CpuMeshGetNodeName(h, nNode),
                      f, nVerts);
            continue;
        }
        if (nSize == 3)
        {
            fn(c[0], c[1], c[2]);
        }
        else
        {
            fn(c[0], c[1], c[3]);
            fn(c[1], c[2], c[3]);
        }
    }
    return true;
}
