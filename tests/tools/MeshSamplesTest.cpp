// The mesh sample writer's packed ("p3m") vertices: each component a swapped 16-bit integer, values beyond
// a sub-mesh's range held at its ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/mesh_samples/MeshSamples.h"

namespace
{
// The vertex's components: position x y z w, normal x y z, texture u v, padding.
constexpr size_t kPackedComponents = 10;

int16_t PackedComponent(const CMeshFileWriter::SSubMesh& s, size_t nVertex, size_t nComponent)
{
    const size_t n = (nVertex * kPackedComponents + nComponent) * 2;
    return static_cast<int16_t>(uint16_t(s.m_aVertexBytes.at(n) << 8 | s.m_aVertexBytes.at(n + 1)));
}
} // namespace

// A wall's texture coordinates ran to -2 of its range, which the 16-bit conversion took out of the
// integer's range; each component now keeps to -32767 .. 32767.
TEST(MeshSamplesTest, PackedComponentsBeyondTheirRangeAreHeldAtItsEnds)
{
    MeshSamples::SDrawnQuad q;
    q.m_aCorners = {{{-200, 0, 0}, {-200, 0, 100}, {50, 0, 100}, {1e9f, 0, 0}}};
    q.m_aUv = {{{-2, 0.5f}, {-1, 1}, {3, -0.25f}, {0, 0}}};
    const CMeshFileWriter::SSubMesh s = MeshSamples::QuadSubMesh({q}, 0, 100.0f, 1.0f, true);
    ASSERT_EQ(s.m_aVertexBytes.size(), 4 * kPackedComponents * 2);
    const struct
    {
        size_t nVertex, nComponent;
        int16_t nValue;
    } rows[] = {
        {0, 0, -32767}, {0, 7, -32767}, {0, 8, 16383}, // position -2 of the range, u -2
        {1, 7, -32767}, {1, 8, 32767}, {1, 2, 32767},  // u -1, v 1, z at the range
        {2, 0, 16383}, {2, 7, 32767}, {2, 8, -8191},   // x half the range, u 3, v -0.25
        {3, 0, 32767}, {3, 3, 32767},                  // x far beyond, w 1
    };
    for (const auto& r : rows)
        EXPECT_EQ(PackedComponent(s, r.nVertex, r.nComponent), r.nValue) << r.nVertex << ":" << r.nComponent;
}
