#include "tools/mesh_samples/MeshSamples.h"

#include <cmath>

namespace MeshSamples
{
const float kBoxCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const uint16_t kBoxFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

void AddQuadNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, const std::vector<SVertex>& vertices,
                 const std::vector<SQuad>& quads)
{
    SCpuMeshNodeRecord r{};
    r.m_nVertexCount = uint32_t(vertices.size());
    r.m_nInfluences = 1;
    r.m_nFaceCount = uint32_t(quads.size());
    r.m_nCornerCount = uint32_t(quads.size() * 4);
    w.CpuNode(r, sName);
    std::vector<float> aVertices;
    for (const SVertex& v : vertices)
        aVertices.insert(aVertices.end(), {v[0], v[1], v[2], 1.0f});
    w.CpuData(nNode, 6, aVertices.data(), uint32_t(aVertices.size() * sizeof(float)));
    const std::vector<float> aWeights(vertices.size(), 1.0f);
    w.CpuData(nNode, 32, aWeights.data(), uint32_t(aWeights.size() * sizeof(float)));
    const std::vector<uint16_t> aBones(vertices.size(), 0);
    w.CpuData(nNode, 33, aBones.data(), uint32_t(aBones.size() * sizeof(uint16_t)));
    std::vector<uint16_t> aIndices, aStarts;
    std::vector<uint8_t> aSizes;
    std::vector<float> aPlanes;
    for (const SQuad& q : quads)
    {
        aStarts.push_back(uint16_t(aIndices.size()));
        aSizes.push_back(4);
        aIndices.insert(aIndices.end(), q.begin(), q.end());
        // The plane of the first three corners a, b, c: the unit normal of (c - b) x (a - b), d = -(n . a).
        const SVertex &a = vertices[q[0]], &b = vertices[q[1]], &c = vertices[q[2]];
        const float u[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]}, v[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float fLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& f : n)
            f = f / fLength + 0.0f; // no negative zero
        aPlanes.insert(aPlanes.end(), {n[0], n[1], n[2], -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]) + 0.0f});
    }
    w.CpuData(nNode, 0x2000, aIndices.data(), uint32_t(aIndices.size() * sizeof(uint16_t)));
    w.CpuData(nNode, 0x2001, aStarts.data(), uint32_t(aStarts.size() * sizeof(uint16_t)));
    w.CpuData(nNode, 0x2002, aSizes.data(), uint32_t(aSizes.size()));
    w.CpuData(nNode, 0x2003, aPlanes.data(), uint32_t(aPlanes.size() * sizeof(float)));
}

void AddBoxHullNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, float fHalf)
{
    std::vector<SVertex> corners;
    for (const float* c : kBoxCorners)
        corners.push_back({c[0] * fHalf, c[1] * fHalf, c[2] * fHalf});
    std::vector<SQuad> quads;
    for (const uint16_t* f : kBoxFaces)
        quads.push_back({f[0], f[1], f[2], f[3]});
    AddQuadNode(w, nNode, sName, corners, quads);
}

CMeshFileWriter CollisionBox()
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0};
    const float e[3] = {kCollisionBoxHalf, kCollisionBoxHalf, kCollisionBoxHalf};
    w.Header(c, kCollisionBoxHalf * 1.7320508f, e, 0);
    AddBoxHullNode(w, 0, "col_collision1x1", kCollisionBoxHalf);
    w.End();
    return w;
}
} // namespace MeshSamples
