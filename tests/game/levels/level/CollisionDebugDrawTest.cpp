// The collision volumes drawn over the scene from the debug menu's value: the renderer asks for the CPU
// meshes' debug geometry from 0.3, and a collision node's faces become triangles of the debug batch.
#include "game/levels/level/CollisionDebugDraw.h"

#include "../DebugDrawFixture.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/media/script/ScriptVolumeEvents.h"
#include "engine/scene/instance/ScriptVolume.h"
#include "engine/render/frame/draw/SceneMeshDraws.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/PosedCpuMesh.h"

namespace
{
// Corners 0 to 3 lie on z = -1 and 4 to 7 on z = 1, in the same order round the square, so corner
// i + 4 sits straight above corner i. The face table refers to them by these indices.
const float kBoxCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Each quad is wound so that the cross product of its first two edges points out of the box. Face
// 0 goes 0, 3, 2: edges (0, 2, 0) and (2, 0, 0) give (0, 0, -4), which is -z.
const uint16_t kBoxFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
// Normal and distance of each face, in the order of kBoxFaces, with n.p + d = 0 on the face. Face
// 5 is (1, 0, 0, -1): a point at x = 1 gives 0 and the box's centre gives -1, so inside is
// negative.
const float kBoxPlanes[6][4] = {{0, 0, -1, -1}, {0, 0, 1, -1}, {0, -1, 0, -1}, {0, 1, 0, -1}, {-1, 0, 0, -1}, {1, 0, 0, -1}};

class CollisionDebugDrawTest : public DebugDrawFixture
{
protected:
    void SetUp() override
    {
        DebugDrawFixture::SetUp();
        // A failed assertion here leaves SetUp at once and the test body is skipped, but TearDown
        // still runs.
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        InitCpuMeshTable(8, 32);
        ClearGlobalSemantics();
        RegisterEngineSemanticsOnce();
        InstallCollisionVolumeDebug();
        CollisionVolumeDebugValue() = 0.0f;
    }
    void TearDown() override
    {
        // The menu value and the mesh debug sink are reached through free functions and outlive
        // the fixture object, so both are put back for the tests that follow.
        CollisionVolumeDebugValue() = 0.0f;
        SetCpuMeshDebugSink(nullptr);
        ClearGlobalSemantics();
        FreeCpuMeshTable();
        DebugDrawFixture::TearDown();
    }
    // A closed box node of half size 1 on bone 0, named as given.
    static CpuMeshHandle MakeBox(const char* szName)
    {
        const CpuMeshHandle h = CpuMeshAllocHandle();
        SCpuMeshNodeRecord r{};
        r.m_nVertexCount = 8;
        r.m_nInfluences = 1;
        r.m_nFaceCount = 6;
        r.m_nCornerCount = 24;
        const int32_t n = CpuMeshAddNode(h, szName, r);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return a handle. The first node of a new mesh gets index 0.
        EXPECT_EQ(n, 0);
        SCpuMeshNode* p = CpuMeshGet(h)->m_apNodes[n];
        // The node's arrays are found by byte offsets from the start of the node itself, so the
        // additions must be made on a byte pointer before the cast to the element type.
        uint8_t* b = reinterpret_cast<uint8_t*>(p);
        auto* pVertices = reinterpret_cast<float*>(b + p->m_nVerticesOffset);
        for (int v = 0; v < 8; ++v)
        {
            // Copies 12 bytes, the three floats of a corner, into a stride of four floats. The
            // fourth float is set to 1 separately.
            std::memcpy(pVertices + v * 4, kBoxCorners[v], 12);
            pVertices[v * 4 + 3] = 1.0f;
            // With one influence per vertex, entry v of both arrays belongs to vertex v. A full
            // weight on bone 0 makes the vertex follow that bone alone.
            reinterpret_cast<uint16_t*>(b + p->m_nBoneNumbersOffset)[v] = 0;
            reinterpret_cast<float*>(b + p->m_nBoneWeightsOffset)[v] = 1.0f;
        }
        for (int f = 0; f < 6; ++f)
        {
            // Face sizes are single bytes while starts and indices are 16-bit. Every face has four
            // corners, so face f starts at f * 4: face 5 takes entries 20 to 23, the last of the
            // 24 declared above.
            b[p->m_nFaceSizesOffset + f] = 4;
            reinterpret_cast<uint16_t*>(b + p->m_nFaceStartsOffset)[f] = uint16_t(f * 4);
            for (int k = 0; k < 4; ++k)
                reinterpret_cast<uint16_t*>(b + p->m_nFaceIndicesOffset)[f * 4 + k] = kBoxFaces[f][k];
            std::memcpy(reinterpret_cast<float*>(b + p->m_nFacePlanesOffset) + f * 4, kBoxPlanes[f], 16);
        }
        return h;
    }
    // A bone carrying the box to x = 10.
    float m_aBone[12] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0};
};
} // namespace

TEST_F(CollisionDebugDrawTest, TheMenuValueAsksTheRendererForCollisionGeometryFromPointThree)
{
    CDebugMenu& menu = GetDebugMenu();
    // The menu is shared, so its mode is remembered and put back as soon as the lines have been
    // built.
    const int32_t nMode = menu.GetMode();
    menu.SetMode(3); // the entries
    CDebugMenu::SLine aLines[128];
    const int nLines = menu.BuildLines(aLines, 128);
    menu.SetMode(nMode);
    bool bListed = false;
    for (int i = 0; i < nLines; ++i)
        bListed = bListed || std::strstr(aLines[i].m_sText, kCollisionVolumesMenuLabel) != nullptr;
    EXPECT_TRUE(bListed) << "the value is in the debug menu";
    CSceneMeshDraws draws;
    EXPECT_EQ(draws.GetPassFlags(), 0) << "never published";
    // 0.2 and 0.3 stand on either side of the threshold, which itself counts as on. 7 and -1 lie
    // outside the value's range and show what publishing makes of them.
    const struct
    {
        float m_fValue;
        bool m_bAsked;
    } aCases[] = {{0.0f, false}, {0.2f, false}, {0.3f, true}, {1.0f, true}, {7.0f, true}, {-1.0f, false}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.m_fValue);
        CollisionVolumeDebugValue() = c.m_fValue;
        PublishCollisionVolumeDebug();
        // The request is the sign bit of the flags, hence the comparison with zero. The draws
        // object is not touched between cases, so the answer reaches it through state shared with
        // the publish call.
        EXPECT_EQ(draws.GetPassFlags() < 0, c.m_bAsked);
        // After publishing, the value reads back inside 0 to 1, also for the cases that stored 7
        // and -1.
        EXPECT_GE(CollisionVolumeDebugValue(), 0.0f);
        EXPECT_LE(CollisionVolumeDebugValue(), 1.0f);
    }
}

TEST_F(CollisionDebugDrawTest, ACollisionNodesFacesBecomeDebugTrianglesWhereItsBonePutsThem)
{
    RenderRecord r;
    r.m_nCpuMesh = MakeBox("convex_col_box");
    r.m_pBoneMatrices = m_aBone;
    r.m_nBoneMatrixCount = 1;
    r.m_fSphereRadius = 3;
    // At 0.5 the renderer is already asked for the geometry, but the faces are not drawn yet. At 1
    // the six quads are split in two each, which makes 12 triangles.
    const struct
    {
        float m_fValue;
        int32_t m_nTriangles;
    } aCases[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, 12}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.m_fValue);
        // Without this the triangles of one case would be counted again in the next.
        ClearDebugLineBuffers();
        CollisionVolumeDebugValue() = c.m_fValue;
        PublishCollisionVolumeDebug();
        r.m_nPoseStamp = -1; // posed again for this case
        DrawCpuMeshDebug(&r, -1);
        int32_t nTriangles = 0;
        const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
        EXPECT_EQ(nTriangles, c.m_nTriangles);
        // The cases that expect no triangles end here, before the batch pointer is used.
        if (!pBatch || nTriangles == 0)
            continue;
        // Each corner of the box the bone moved to x = 10, lifted outward along its normal (the sum of its
        // three faces' normals: the corner's diagonal).
        const float fCorner = 1.0f + kCollisionDebugLift / std::sqrt(3.0f);
        // 12 triangles are 36 vertices. Taking 10 off x undoes the bone's move, and the absolute
        // values fold the eight corners into one, so a single expected number serves for each
        // axis.
        for (int32_t v = 0; v < 3 * nTriangles; ++v)
        {
            const SVec3 p = Vertex(pBatch, v);
            EXPECT_NEAR(std::fabs(p.x - 10.0f), fCorner, 1e-4f);
            EXPECT_NEAR(std::fabs(p.y), fCorner, 1e-4f);
            EXPECT_NEAR(std::fabs(p.z), fCorner, 1e-4f);
        }
    }
}

// From the same value the script volumes' tracking pass draws each volume's edges: the script machine's
// side of the volumes hands each edge to the level's debug lines, drawn over everything.
TEST_F(CollisionDebugDrawTest, ScriptVolumeEdgesBecomeOverlayLinesFromPointThree)
{
    InstallScriptVolumeEvents();
    IScriptVolumeEvents* pEvents = GetScriptVolumeEvents();
    ASSERT_NE(pEvents, nullptr);
    const SVec3 vFrom(1.0f, 2.0f, 3.0f), vTo(4.0f, 5.0f, 6.0f);
    const struct
    {
        float m_fValue;
        bool m_bDrawn;
    } aCases[] = {{0.0f, false}, {0.2f, false}, {0.3f, true}, {1.0f, true}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.m_fValue);
        ClearDebugLineBuffers();
        CollisionVolumeDebugValue() = c.m_fValue;
        PublishCollisionVolumeDebug();
        EXPECT_EQ(IsScriptVolumeDebug(), c.m_bDrawn) << "the tracking pass draws only with the switch on";
        // Called for every case, also with the switch off: the line function does not test the
        // value itself. Holding back is left to the tracking pass, which has to ask
        // IsScriptVolumeDebug first.
        pEvents->DrawDebugLine(vFrom, vTo);
        int32_t nLines = 0;
        const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchOverlayLines, &nLines);
        ASSERT_EQ(nLines, 1) << "the edge is drawn whenever the pass asks";
        // One coordinate from each end is enough to show that the ends are not swapped: x is 1 at
        // the start and 4 at the end, z is 3 and 6.
        EXPECT_EQ(Vertex(pBatch, 0).x, vFrom.x);
        EXPECT_EQ(Vertex(pBatch, 1).z, vTo.z);
    }
    // TearDown resets the value but does not publish it, so the switch has to be turned off here
    // to stay off for later tests.
    CollisionVolumeDebugValue() = 0.0f;
    PublishCollisionVolumeDebug();
    EXPECT_FALSE(IsScriptVolumeDebug());
    SetScriptVolumeDebugLine(nullptr);
    RemoveScriptVolumeEvents();
}
