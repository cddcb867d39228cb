/*
 * Builds small meshes, skeletons and door animations in memory from a few dimensions. The corner
 * and face tables become quads, and the quads become either drawn vertex and index data or the
 * arrays of a collision node. Each mesh builder feeds one CMeshFileWriter in a fixed order:
 * header, names, bind block and materials where it has them, submesh, collision nodes, then End.
 * Where a builder takes bSwapped, it picks between two vertex layouts: high-byte-first 16-bit
 * values with scales, or plain floats. The skeleton functions only return bone lists, which
 * SkinnedMesh can turn into names, parents and inverse binds.
 */
#include "tools/mesh_samples/MeshSamples.h"

#include "engine/scene/anim/AnimStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MeshSamples
{
// Corner signs, to be multiplied by the half extents and added to the centre. Corners 0 to 3 lie
// on the -z side and 4 to 7 on the +z side; kBoxFaces depends on this numbering.
const float kBoxCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Each face is wound so that (c - b) x (a - b) points out of the box. For face 1 (4, 5, 6), c - b
// is (0, 2, 0) and a - b is (-2, 0, 0), which gives (0, 0, 4), the +z side. Reordering a face can
// flip its normal.
const uint16_t kBoxFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

// Writes one node record, then its data blocks under nNode. CpuNode takes no index, and the
// callers here number their hull nodes from 0 in the order they add them. Every vertex follows the
// single bone nBone with weight 1. The first three corners of a quad must not lie in one line,
// because the normal is divided by its length.
void AddQuadNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, const std::vector<SVertex>& vertices,
                 const std::vector<SQuad>& quads, uint16_t nBone)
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
    const std::vector<uint16_t> aBones(vertices.size(), nBone);
    w.CpuData(nNode, 33, aBones.data(), uint32_t(aBones.size() * sizeof(uint16_t)));
    std::vector<uint16_t> aIndices, aStarts;
    std::vector<uint8_t> aSizes;
    std::vector<float> aPlanes;
    for (const SQuad& q : quads)
    {
        // Taken before the corners are appended, so it is the face's first position in aIndices:
        // 0, 4, 8 and so on. Starts are 16-bit, which limits a node to 16384 quads.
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
        // With d = -(n . a), points inside a convex hull give a negative n . p + d. The +z face of
        // a box with half size 50 about the origin stores (0, 0, 1, -50).
        aPlanes.insert(aPlanes.end(), {n[0], n[1], n[2], -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]) + 0.0f});
    }
    w.CpuData(nNode, 0x2000, aIndices.data(), uint32_t(aIndices.size() * sizeof(uint16_t)));
    w.CpuData(nNode, 0x2001, aStarts.data(), uint32_t(aStarts.size() * sizeof(uint16_t)));
    // The sizes are single bytes, so the element count is already the byte count.
    w.CpuData(nNode, 0x2002, aSizes.data(), uint32_t(aSizes.size()));
    w.CpuData(nNode, 0x2003, aPlanes.data(), uint32_t(aPlanes.size() * sizeof(float)));
}

// The faces share the eight corners, so the node has 8 vertices, 6 faces and 24 corner indices. A
// drawn box can't share them, since its normals differ from face to face.
void AddBoxHullNode(CMeshFileWriter& w, uint32_t nNode, const std::string& sName, float fHalf, const SVertex& centre)
{
    std::vector<SVertex> corners;
    for (const float* c : kBoxCorners)
        corners.push_back({centre[0] + c[0] * fHalf, centre[1] + c[1] * fHalf, centre[2] + c[2] * fHalf});
    std::vector<SQuad> quads;
    for (const uint16_t* f : kBoxFaces)
        quads.push_back({f[0], f[1], f[2], f[3]});
    AddQuadNode(w, nNode, sName, corners, quads);
}

// The whole shape sits in the record, so no CpuData call follows and no node index is needed. Only
// the half extents are multiplied by kPhysicsBoxFileScale; the centre is stored in the units it
// came in.
void AddPhysicsBoxNode(CMeshFileWriter& w, uint32_t nBone, const SVertex& centre, const SVertex& half,
                       const std::string& sName)
{
    SCpuMeshNodeRecord r{};
    r.m_nInfluences = 1;
    std::memcpy(r.m_vPosition, centre.data(), sizeof(r.m_vPosition));
    r.m_afBoneWeights[0] = 1.0f;
    r.m_anBones[0] = nBone;
    // Identity axes: the box is not turned.
    const float aAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(r.m_mBoxAxes, aAxes, sizeof(aAxes));
    for (int i = 0; i < 3; ++i)
        r.m_vBoxHalfExtents[i] = half[size_t(i)] * kPhysicsBoxFileScale;
    w.CpuNode(r, "box_phy_" + sName);
}

namespace
{
// Appends the low byte first whatever the host's byte order, so 0x1234 is written as 34 12, or as
// 12 34 when swapped.
void Put16(std::vector<uint8_t>& a, uint16_t n, bool bSwapped)
{
    if (bSwapped)
        n = static_cast<uint16_t>((n >> 8) | (n << 8));
    a.push_back(uint8_t(n));
    a.push_back(uint8_t(n >> 8));
}
// Copies the float's bytes in the host's own order; only the unswapped layouts use it.
void PutF(std::vector<uint8_t>& a, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    a.insert(a.end(), b, b + 4);
}
// A signed unit value as a 16-bit component; values beyond -1 .. 1 (a coordinate outside its range) are
// clamped to the nearest end, never converted out of the integer's range.
uint16_t Snorm(float f)
{
    // NaN is caught first because clamp would let it through, and converting it to an integer is
    // undefined. The conversion truncates: 0.5 gives 16383, and -1 gives -32767, so -32768 is not
    // produced.
    const float fScaled = std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f) * 32767.0f;
    return static_cast<uint16_t>(static_cast<int16_t>(fScaled));
}

// The unit normal of the quad's first three corners a, b, c: (c - b) x (a - b), as the collision planes.
std::array<float, 3> QuadNormal(const SDrawnQuad& q)
{
    const SVertex &a = q.m_aCorners[0], &b = q.m_aCorners[1], &c = q.m_aCorners[2];
    const float u[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]}, v[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // A quad whose first three corners meet or lie in one line has length 0 here and no usable
    // normal, so callers must order the corners to avoid that. BlastRadiusSphere rotates its top
    // ring for this reason.
    const float fLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& f : n)
        f = f / fLength + 0.0f; // no negative zero
    return n;
}
} // namespace

// Each face gets its own four corners, 24 in all, so that it can carry a flat normal and a full
// texture square.
std::vector<SDrawnQuad> BoxQuads(const float vCentre[3], const float vHalf[3])
{
    std::vector<SDrawnQuad> quads;
    for (const uint16_t* f : kBoxFaces)
    {
        SDrawnQuad q;
        for (size_t k = 0; k < 4; ++k)
        {
            const float* c = kBoxCorners[f[k]];
            q.m_aCorners[k] = {vCentre[0] + c[0] * vHalf[0], vCentre[1] + c[1] * vHalf[1], vCentre[2] + c[2] * vHalf[2]};
        }
        // u grows from corner 0 to corner 1 and v from corner 0 to corner 3. LitBoxSubMesh derives
        // its tangents from the same edges, so the two must change together.
        q.m_aUv = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        quads.push_back(q);
    }
    return quads;
}

// Both layouts hold ten components a vertex: 20 bytes swapped, 40 bytes as floats. The list needs
// at least one quad, or the bounds keep their reversed starting values. Coordinates beyond
// fPositionRange or fUvRange are clamped in the swapped layout.
CMeshFileWriter::SSubMesh QuadSubMesh(const std::vector<SDrawnQuad>& quads, uint32_t nMaterial, float fPositionRange,
                                      float fUvRange, bool bSwapped)
{
    CMeshFileWriter::SSubMesh s;
    // Undoes the division made when the vertex is packed. With a range of 200, a coordinate of 100
    // is stored as 16383, and 16383 * 200 / 32767 is about 99.997. Floats are stored as they are
    // and need no scale.
    const float fPositionScale = bSwapped ? fPositionRange / 32767.0f : 1.0f;
    const float fUvScale = bSwapped ? fUvRange / 32767.0f : 1.0f;
    // The elements stand in the order in which the vertex bytes are appended below: position,
    // normal, texture coordinates. A change to one needs the same change to the other.
    s.m_aElements = {{1, 0, 0, {fPositionScale, fPositionScale, fPositionScale, 1}, {0, 0, 0, 0}},
                     {2, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {18, 0, 0, {fUvScale, fUvScale, 1, 1}, {0, 0, 0, 0}}};
    // The vertices carry no bone entry, so the whole submesh hangs on this one palette bone. Door
    // replaces it after the call.
    s.m_aPalette = {0};
    s.m_nMaterial = nMaterial;
    // Starts reversed, so the first corner sets both ends.
    float aMin[3] = {1e30f, 1e30f, 1e30f}, aMax[3] = {-1e30f, -1e30f, -1e30f};
    for (const SDrawnQuad& q : quads)
    {
        const std::array<float, 3> n = QuadNormal(q);
        for (size_t k = 0; k < 4; ++k)
        {
            const SVertex& p = q.m_aCorners[k];
            for (size_t i = 0; i < 3; ++i)
            {
                aMin[i] = std::min(aMin[i], p[i]);
                aMax[i] = std::max(aMax[i], p[i]);
            }
            const std::array<float, 2>& uv = q.m_aUv[k];
            if (bSwapped)
            {
                for (size_t i = 0; i < 3; ++i)
                    Put16(s.m_aVertexBytes, Snorm(p[i] / fPositionRange), true);
                Put16(s.m_aVertexBytes, Snorm(1.0f), true);
                for (size_t i = 0; i < 3; ++i)
                    Put16(s.m_aVertexBytes, Snorm(n[i]), true);
                Put16(s.m_aVertexBytes, Snorm(uv[0] / fUvRange), true);
                Put16(s.m_aVertexBytes, Snorm(uv[1] / fUvRange), true);
                // Fills the vertex up to ten components, matching the closing 0.0f of the float
                // layout.
                Put16(s.m_aVertexBytes, 0, true);
            }
            else
                for (float f : {p[0], p[1], p[2], 1.0f, n[0], n[1], n[2], uv[0], uv[1], 0.0f})
                    PutF(s.m_aVertexBytes, f);
            ++s.m_nVertexCount;
        }
    }
    for (size_t f = 0; f < quads.size(); ++f)
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
        {
            // Each quad becomes two triangles with the quad's winding; quad 1 gives 4, 5, 6 and 4,
            // 6, 7. The 16-bit index allows at most 16384 quads.
            const uint16_t n = static_cast<uint16_t>(f * 4 + i);
            // Indices are kept as 16-bit numbers, not bytes, so the swap is done on the value: 5
            // becomes 0x0500.
            s.m_aIndices.push_back(bSwapped ? static_cast<uint16_t>((n >> 8) | (n << 8)) : n);
        }
    for (int i = 0; i < 3; ++i)
    {
        s.m_vCentre[i] = (aMin[i] + aMax[i]) / 2;
        s.m_vExtents[i] = (aMax[i] - aMin[i]) / 2;
    }
    return s;
}

// Adds tangent, bitangent, bone weights and a palette entry to the plain box layout: 40 bytes a
// vertex swapped, 84 as floats. All three half extents must be above zero, or some faces have no
// normal or tangent.
CMeshFileWriter::SSubMesh LitBoxSubMesh(const float vCentre[3], const float vHalf[3],
                                        const std::vector<uint32_t>& palette, const std::vector<float>& heights,
                                        bool bSwapped)
{
    const std::vector<SDrawnQuad> quads = BoxQuads(vCentre, vHalf);
    // The largest distance from zero that a corner reaches on any axis, so packing clamps nothing.
    // A centre of (0, 90, 0) with half extents (20, 90, 10) gives 180.
    float fRange = 0.0f;
    for (int i = 0; i < 3; ++i)
        fRange = std::max(fRange, std::fabs(vCentre[i]) + vHalf[i]);
    const float fPositionScale = bSwapped ? fRange / 32767.0f : 1.0f;
    const float fUvScale = bSwapped ? 1.0f / 32767.0f : 1.0f;
    CMeshFileWriter::SSubMesh s;
    // Same order as the bytes written below: position, normal, tangent, bitangent, weights,
    // palette entries, texture coordinates.
    s.m_aElements = {{1, 0, 0, {fPositionScale, fPositionScale, fPositionScale, 1}, {0, 0, 0, 0}},
                     {2, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {3, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {4, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {32, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {33, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
                     {18, 0, 0, {fUvScale, fUvScale, 1, 1}, {0, 0, 0, 0}}};
    s.m_aPalette = palette;
    s.m_nMaterial = 0;
    auto unit = [](const SVertex& a, const SVertex& b) {
        std::array<float, 3> d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& f : d)
            f = f / fLength + 0.0f;
        return d;
    };
    for (const SDrawnQuad& q : quads)
    {
        const std::array<float, 3> n = QuadNormal(q);
        // The texture's u runs from corner 0 to corner 1, its v from corner 0 to corner 3.
        const std::array<float, 3> t = unit(q.m_aCorners[0], q.m_aCorners[1]), b = unit(q.m_aCorners[0], q.m_aCorners[3]);
        for (size_t k = 0; k < 4; ++k)
        {
            const SVertex& p = q.m_aCorners[k];
            // The last entry whose height is at or below the vertex wins, even if an earlier one
            // is higher, so the palette should run upwards. With heights 0, 100 and 165, a vertex
            // at 120 gets entry 1. A vertex below them all keeps entry 0.
            uint8_t nEntry = 0;
            for (size_t e = 0; e < heights.size() && e < palette.size(); ++e)
                if (p[1] >= heights[e])
                    nEntry = uint8_t(e);
            const std::array<float, 2>& uv = q.m_aUv[k];
            if (bSwapped)
            {
                for (size_t i = 0; i < 3; ++i)
                    Put16(s.m_aVertexBytes, Snorm(p[i] / fRange), true);
                Put16(s.m_aVertexBytes, Snorm(1.0f), true);
                for (const std::array<float, 3>& v : {n, t, b})
                    for (size_t i = 0; i < 3; ++i)
                        Put16(s.m_aVertexBytes, Snorm(v[i]), true);
                // Four weight bytes, with 255 as the full weight on the first bone, then four
                // palette entries. Single bytes have no order to swap, so they bypass Put16.
                s.m_aVertexBytes.insert(s.m_aVertexBytes.end(), {255, 0, 0, 0, nEntry, 0, 0, 0});
                Put16(s.m_aVertexBytes, Snorm(uv[0]), true);
                Put16(s.m_aVertexBytes, Snorm(uv[1]), true);
                Put16(s.m_aVertexBytes, 0, true);
            }
            else
            {
                for (float f : {p[0], p[1], p[2], 1.0f, n[0], n[1], n[2], t[0], t[1], t[2], b[0], b[1], b[2],
                                1.0f, 0.0f, 0.0f, 0.0f})
                    PutF(s.m_aVertexBytes, f);
                // The palette entries stay bytes in the float layout too; only the weights before
                // them become floats.
                s.m_aVertexBytes.insert(s.m_aVertexBytes.end(), {nEntry, 0, 0, 0});
                for (float f : {uv[0], uv[1], 0.0f})
                    PutF(s.m_aVertexBytes, f);
            }
            ++s.m_nVertexCount;
        }
    }
    for (size_t f = 0; f < quads.size(); ++f)
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
        {
            const uint16_t n = static_cast<uint16_t>(f * 4 + i);
            s.m_aIndices.push_back(bSwapped ? static_cast<uint16_t>((n >> 8) | (n << 8)) : n);
        }
    for (int i = 0; i < 3; ++i)
    {
        s.m_vCentre[i] = vCentre[i];
        s.m_vExtents[i] = vHalf[i];
    }
    return s;
}

// Uses the farthest corner coordinate as the range, as LitBoxSubMesh does, so a box away from the
// origin still packs without clamping.
CMeshFileWriter::SSubMesh BoxSubMesh(const float vCentre[3], const float vHalf[3], bool bSwapped)
{
    float fRange = 0.0f;
    for (int i = 0; i < 3; ++i)
        fRange = std::max(fRange, std::fabs(vCentre[i]) + vHalf[i]);
    return QuadSubMesh(BoxQuads(vCentre, vHalf), 0, fRange, 1.0f, bSwapped);
}

// Nodes and bones share one name list, so a bone's index is also its node's index, and nParent
// counts in that list. An empty litPalette gives the plain box, bound to bone 0. No bone may have
// a scale of 0, since the bind divides by it.
CMeshFileWriter SkinnedMesh(const std::vector<SSampleBone>& bones, const float vCentre[3], const float vHalf[3],
                            const std::string& sMaterial, const std::string& sMaterialFolder, bool bSwapped,
                            const std::vector<uint32_t>& litPalette, const std::vector<SPhysicsBox>& physicsBoxes)
{
    CMeshFileWriter w;
    const float fRadius = std::sqrt(vHalf[0] * vHalf[0] + vHalf[1] * vHalf[1] + vHalf[2] * vHalf[2]);
    // The radius is the half diagonal plus the centre's distance from the origin, so it covers the
    // box even when measured from the origin. Half extents (2, 3, 6) about (0, 10, 0) give 7 + 10
    // = 17.
    w.Header(vCentre, fRadius + std::sqrt(vCentre[0] * vCentre[0] + vCentre[1] * vCentre[1] + vCentre[2] * vCentre[2]),
             vHalf, 1);
    std::vector<std::string> names;
    std::vector<int32_t> parents;
    std::vector<std::array<float, 12>> matrices;
    std::vector<std::array<float, 3>> vectors;
    for (const SSampleBone& b : bones)
    {
        names.push_back(b.sName);
        parents.push_back(b.nParent);
        // The bind block holds each bone's inverse bind (model to bone space): the inverse of the scale k
        // about the bone's position, so that the bone's bind reads back as the scale and the position.
        const float k = 1.0f / b.fScale;
        // Three rows of four, the last column being the move. For scale 6 at height 40 the y row
        // is 1/6 and -40/6, so model height 40 maps to 0 and 46 maps to 1.
        matrices.push_back({k, 0, 0, -b.vPosition[0] * k, 0, k, 0, -b.vPosition[1] * k, 0, 0, k, -b.vPosition[2] * k});
        vectors.push_back(b.vPosition);
    }
    w.NodeNames(names, parents);
    w.BoneNames(names);
    w.BindBlock(matrices, vectors);
    if (sMaterialFolder.empty())
        w.Materials({sMaterial});
    else
        w.MaterialPaths({{sMaterial, sMaterialFolder}});
    if (litPalette.empty())
        w.SubMesh(BoxSubMesh(vCentre, vHalf, bSwapped));
    else
    {
        std::vector<float> heights;
        // A palette entry beyond the bone list counts as height 0 instead of being read out of
        // bounds; the entry itself stays in the palette.
        for (uint32_t nBone : litPalette)
            heights.push_back(nBone < bones.size() ? bones[nBone].vPosition[1] : 0.0f);
        w.SubMesh(LitBoxSubMesh(vCentre, vHalf, litPalette, heights, bSwapped));
    }
    for (const SPhysicsBox& box : physicsBoxes)
    {
        // The box's name comes from its bone, so a box on a bone that doesn't exist is left out.
        if (box.nBone >= bones.size())
            continue;
        AddPhysicsBoxNode(w, box.nBone, box.vCentre, box.vHalf, bones[box.nBone].sName);
    }
    w.End();
    return w;
}

// Parents are indices into this list, so a bone inserted in the middle shifts every later parent
// number; new ones belong at the end. Positions are in model space, not relative to the parent, as
// the inverse bind expects.
std::vector<SSampleBone> CharacterBones()
{
    std::vector<SSampleBone> b = {
        {"SK_Root", -1, {0, 0, 0}},           {"SK_Spine", 0, {0, 100, 0}},           {"SK_Head", 1, {0, 165, 0}},
        {"SK_LeftShoulder", 1, {20, 145, 0}}, {"SK_LeftArm", 3, {30, 140, 0}},        {"SK_LeftForeArm", 4, {45, 115, 0}},
        {"SK_RightShoulder", 1, {-20, 145, 0}}, {"SK_RightArm", 6, {-30, 140, 0}},    {"SK_RightForeArm", 7, {-45, 115, 0}},
        {"SK_LeftLeg", 0, {12, 90, 0}},       {"SK_RightLeg", 0, {-12, 90, 0}},
        {"SK_LeftHandProps", 5, {55, 90, 0}}, {"SK_RightHandProps", 8, {-55, 90, 0}},
    };
    const char* const aSlots[8] = {"SK_Weapon_Slot_Back_L",  "SK_Weapon_Slot_Back_R",  "SK_Weapon_Slot_Belt_L",
                                   "SK_Weapon_Slot_Belt_R",  "SK_Weapon_Slot_Chest_L", "SK_Weapon_Slot_Chest_R",
                                   "SK_Weapon_Slot_Leg_L",   "SK_Weapon_Slot_Leg_R"};
    const float aHeights[8] = {140, 140, 95, 95, 130, 130, 60, 60};
    // All slots hang on SK_Spine, index 1. Even slots are on the left at +x, and the first two sit
    // behind the body. Slot 3, SK_Weapon_Slot_Belt_R, lands at (-15, 95, 10).
    for (int i = 0; i < 8; ++i)
        b.push_back({aSlots[i], 1, {i % 2 == 0 ? 15.0f : -15.0f, aHeights[i], i < 2 ? -15.0f : 10.0f}});
    return b;
}

std::vector<SSampleBone> BatBones()
{
    // The root has the same name as the character's right hand prop bone; the flamethrower and the
    // gun do the same.
    std::vector<SSampleBone> b = {{"SK_RightHandProps", -1, {0, 0, 0}}, {"SK_Blade", 0, {0, 30, 0}}, {"SK_Fire", 1, {0, 80, 0}}};
    // The hit bones sit on SK_Blade at heights 40, 52, 64 and 76, with scale 6, so their spacing
    // is twice their scale.
    for (int k = 0; k < 4; ++k)
        b.push_back({"sphere_hit_" + std::to_string(k), 1, {0, 40.0f + 12.0f * float(k), 0}, 6.0f});
    return b;
}

std::vector<SSampleBone> FlamethrowerBones()
{
    // SK_Center lies halfway between the root and SK_Fire; move it along if SK_Fire changes.
    return {{"SK_RightHandProps", -1, {0, 0, 0}}, {"SK_Fire", 0, {0, -60, 50}}, {"SK_Center", 0, {0, -30, 25}}};
}

std::vector<SSampleBone> GunBones()
{
    return {{"SK_RightHandProps", -1, {0, 0, 0}}, {"SK_Fire", 0, {0, 4, kGunBarrelLength}}};
}

CMeshFileWriter CollisionBox()
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0};
    const float e[3] = {kCollisionBoxHalf, kCollisionBoxHalf, kCollisionBoxHalf};
    // 1.7320508 is the square root of 3, which turns a cube's half side into its half diagonal.
    // The last argument is 0 because no submesh follows; the builders that add one pass 1.
    w.Header(c, kCollisionBoxHalf * 1.7320508f, e, 0);
    AddBoxHullNode(w, 0, "col_collision1x1", kCollisionBoxHalf);
    w.End();
    return w;
}

// Makes 16 x 8 = 128 separate quads, so 512 vertices, each quad with one flat normal facing
// outwards.
CMeshFileWriter BlastRadiusSphere(const std::string& sMaterialFolder, bool bSwapped)
{
    constexpr int kSlices = 16, kRings = 8;
    constexpr float kPi = 3.14159265f;
    const float r = kBlastSphereRadius;
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0}, e[3] = {r, r, r};
    w.Header(c, r * 1.01f, e, 1);
    w.NodeNames({kBlastSphereName}, {-1});
    w.BoneNames({kBlastSphereName});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    if (sMaterialFolder.empty())
        w.Materials({kBlastSphereName});
    else
        w.MaterialPaths({{kBlastSphereName, sMaterialFolder}});
    auto point = [r](int slice, int ring) {
        // Ring 0 is the bottom pole, ring 4 the equator and ring 8 the top pole. Slice 16 falls
        // back on slice 0, but as its own corners, so u can reach 1 at the seam.
        const float fElevation = -0.5f * kPi + kPi * float(ring) / float(kRings);
        const float fAzimuth = 2.0f * kPi * float(slice) / float(kSlices);
        const float fHorizontal = std::cos(fElevation);
        return SVertex{r * fHorizontal * std::cos(fAzimuth), r * std::sin(fElevation), r * fHorizontal * std::sin(fAzimuth)};
    };
    std::vector<SDrawnQuad> quads;
    for (int ring = 0; ring < kRings; ++ring)
        for (int slice = 0; slice < kSlices; ++slice)
        {
            const float u0 = float(slice) / float(kSlices), u1 = float(slice + 1) / float(kSlices);
            const float v0 = float(ring) / float(kRings), v1 = float(ring + 1) / float(kRings);
            SDrawnQuad q;
            q.m_aCorners = {point(slice, ring), point(slice, ring + 1), point(slice + 1, ring + 1), point(slice + 1, ring)};
            q.m_aUv = {{{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}}};
            // The normal comes from the first three corners: at the top pole two of them meet, so the top
            // ring's quads start one corner later (the same winding).
            if (ring == kRings - 1)
            {
                // Moves the last corner to the front: a, b, c, d becomes d, a, b, c. The texture
                // coordinates turn with the corners, or the image would shift on this ring.
                std::rotate(q.m_aCorners.rbegin(), q.m_aCorners.rbegin() + 1, q.m_aCorners.rend());
                std::rotate(q.m_aUv.rbegin(), q.m_aUv.rbegin() + 1, q.m_aUv.rend());
            }
            quads.push_back(q);
        }
    // A range of 1.1 radii keeps each coordinate below about 0.91 of full scale, clear of the
    // clamp.
    w.SubMesh(QuadSubMesh(quads, 0, r * 1.1f, 1.0f, bSwapped));
    w.End();
    return w;
}
// nStep indexes kDoorLeafHeights unchecked, so the caller must keep it within that table.
CMeshFileWriter Door(const std::string& sMaterialFolder, bool bSwapped, int nStep)
{
    CMeshFileWriter w;
    const float h = kDoorLeafHeights[nStep] * 0.5f;
    // The leaf runs from x = 0 to its full width and stands on y = 0. The hinge edge is therefore
    // on the vertical axis through the origin, and a turn of SK_DoorAnim swings the leaf about
    // that edge.
    const float c[3] = {kDoorLeafWidth * 0.5f, h, 0}, e[3] = {kDoorLeafWidth * 0.5f, h, kDoorLeafThickness * 0.5f};
    const std::vector<std::string> names = {"Door", "SK_DoorAnim", "SK_BoneLock_00"};
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 1);
    w.NodeNames(names, {-1, 0, 1});
    w.BoneNames(names);
    // The lock bone sits at 0.8 of the width and at half the leaf's height, but no higher than
    // 100: a leaf 160 high puts it at 80, one 240 high at 100.
    w.BindBlock(std::vector<std::array<float, 12>>(names.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                {{0, 0, 0}, {0, 0, 0}, {kDoorLeafWidth * 0.8f, std::min(100.0f, h), 0}});
    if (sMaterialFolder.empty())
        w.Materials({"Door"});
    else
        w.MaterialPaths({{"Door", sMaterialFolder}});
    CMeshFileWriter::SSubMesh leaf = BoxSubMesh(c, e, bSwapped);
    // BoxSubMesh binds to bone 0, the still root. Bone 1 is SK_DoorAnim, the one DoorSwings turns,
    // so the drawn leaf moves with the hinge.
    leaf.m_aPalette = {1};
    w.SubMesh(leaf);
    std::vector<SVertex> corners;
    for (const float* k : kBoxCorners)
        corners.push_back({c[0] + k[0] * e[0], c[1] + k[1] * e[1], c[2] + k[2] * e[2]});
    std::vector<SQuad> quads;
    for (const uint16_t* f : kBoxFaces)
        quads.push_back({f[0], f[1], f[2], f[3]});
    // Both hulls have the leaf's shape, but only col_leaf is explicitly bound to the hinge bone.
    // The node numbers 0 and 1 follow the order of these calls.
    AddQuadNode(w, 0, "obs_leaf", corners, quads);
    AddQuadNode(w, 1, "col_leaf", corners, quads, 1);
    // The leaf's physics body swings with the hinge bone.
    AddPhysicsBoxNode(w, 1, {c[0], c[1], c[2]}, {e[0], e[1], e[2]}, "leaf");
    w.End();
    return w;
}


namespace
{
// The hinge turning about the vertical: nKeys keys at 10 a second, the rotation's half angle at key k given
// by fHalfAngle(t), t running from 0 to 1 over the animation.
template <class F> SAnimStoreAnim TurningHinge(int32_t nKeys, F fHalfAngle)
{
    constexpr float kRate = 10.0f;
    SAnimStoreAnim anim;
    anim.m_aNodeNames = {"SK_DoorAnim"};
    anim.m_fSampleRate = kRate;
    anim.m_fLastInterval = 1.0f / kRate;
    anim.m_nKeyCount = nKeys;
    // Keys mark the ends of intervals, so 11 keys last 1 second and 2 keys last 0.1. A single key
    // would have no length.
    anim.m_fLength = float(nKeys - 1) / kRate;
    SAnimStoreTrack track;
    // A rotation track (stored packed); the position and scale keep the bone's rest.
    track.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation;
    for (int32_t k = 0; k < nKeys; ++k)
    {
        // The first key is at t = 0 and the last at t = 1; a lone key takes 0 to avoid dividing by
        // zero.
        const float fHalf = fHalfAngle(nKeys > 1 ? float(k) / float(nKeys - 1) : 0.0f);
        BoneTransform t = kBoneIdentity;
        // A quaternion about y: the sine of the half angle in y, the cosine in w. A half angle of
        // 45 degrees stores 0.7071 in both and turns the hinge by 90.
        t.m_aRotation[1] = std::sin(fHalf);
        t.m_aRotation[3] = std::cos(fHalf);
        track.m_aKeys.push_back(t);
    }
    anim.m_aTracks.push_back(track);
    return anim;
}
} // namespace

std::vector<SAnimStoreAnim> DoorSwings()
{
    constexpr float kQuarterHalf = 0.25f * float(M_PI); // half of a quarter turn
    // In order: at rest, swinging to -90 degrees, swinging to +90, at rest again, held at +90, and
    // a rattle. Held poses use two equal keys so that they have a length. The rattle makes two
    // sine waves in half a second, starts and ends at rest, and its sampled keys turn the leaf by
    // at most about 4.4 degrees.
    return {TurningHinge(2, [](float) { return 0.0f; }),
            TurningHinge(11, [](float t) { return -kQuarterHalf * t; }),
            TurningHinge(11, [](float t) { return kQuarterHalf * t; }),
            TurningHinge(2, [](float) { return 0.0f; }),
            TurningHinge(2, [](float) { return kQuarterHalf; }),
            TurningHinge(6, [](float t) { return 0.04f * std::sin(4.0f * float(M_PI) * t); })};
}
} // namespace MeshSamples
