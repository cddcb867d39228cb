// Streak quads and sphere patches: the band's corners, colours and texture coordinates, the layer,
// transparency type, depth fade and fade distance of each form, and the patch's grid.
#include "game/fx/trails/FxStreakQuads.h"

#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "tests/engine/render/FrameFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Draws streak bands and sphere patches through the game's functions, then reads their vertices
// and material parameters back from the frame's dynamic geometry and compares them with figures
// worked out by hand. The fixture opens a geometry frame before each test, so the draws have
// memory to write to, and the default view bases make the side vector predictable. Vertex pointers
// belong to the open frame. The layer check ends that frame and opens another, so the tests read a
// draw's data first and ask about its layer last.
constexpr int32_t kZFadeDistSemantic = 149;

class FxStreakQuadsTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // The semantic list outlives a single test. A negative base means it has not been filled
        // yet, so only the first test in the process registers it.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
        ResetBillboardViewBases(); // the camera looks along +z
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        // The layer check leaves a new frame open, so there is normally one to end here. The guard
        // covers a test that stops with nothing mapped.
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ResetBillboardViewBases();
        ViewportReset();
        FrameFixture::TearDown();
    }
    static const float* Positions(const DynamicDraw* pDraw)
    {
        // Stream 0 holds three floats a vertex, so vertex v starts at 3 * v.
        return static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
    }
    static const float* TexCoords(const DynamicDraw* pDraw)
    {
        // Stream 9 holds two floats a vertex, u at 2 * v and v right after it.
        return static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[9], pDraw->m_aOffsets[9]));
    }
    static const uint32_t* Colours(const DynamicDraw* pDraw)
    {
        // Stream 11 holds one packed 32-bit colour a vertex.
        return static_cast<const uint32_t*>(DynamicGeometry::Address(pDraw->m_apStreams[11], pDraw->m_aOffsets[11]));
    }
    static bool FloatParameter(const DynamicDraw* pDraw, int32_t nSemantic, float* pOut)
    {
        // When the semantic is absent the output is left untouched, so callers initialise it and
        // use the result to tell a missing parameter from a stored 0.
        const void* p = FindSemanticInList(pDraw->m_pParameters, nSemantic);
        if (p)
            std::memcpy(pOut, p, sizeof(float));
        return p != nullptr;
    }
    // The frame's commands published: whether that layer holds one; a new frame is begun.
    static bool LayerHoldsCommand(int32_t nLayer)
    {
        // The frame has to be closed before its commands are published, and the list is asked
        // before the next frame begins.
        DynamicGeometry::EndFrame();
        DrawList::Get()->PublishFrame();
        const bool bHolds = DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(nLayer));
        DynamicGeometry::BeginFrame();
        return bHolds;
    }
};

TEST_F(FxStreakQuadsTest, TheBandRunsAlongItsDirectionFacingTheCameraWithFrontAndBackColours)
{
    const float vCentre[3] = {100, 0, 0};
    const float vDirection[3] = {0, 2, 0}; // normalised
    struct SCase
    {
        uint8_t bMirrorU, bMirrorV;
        // Expected coordinates in vertex order: front-left, front-right, back-left, back-right.
        // Mirroring U swaps 0 and 1 in the first number only, so front-left goes from (0, 0) to
        // (1, 0); mirroring V does the same to the second.
        float aUv[4][2];
    } cases[] = {
        {0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {1, 0, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {0, 1, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
    };
    for (const SCase& c : cases)
    {
        // Length 40 and width 10 are full extents, so the corners lie 20 along the direction and 5
        // to the side of the centre. The direction's own length of 2 must not stretch them.
        const DynamicDraw* pDraw = DrawStreakQuad(vCentre, vDirection, 40.0f, 10.0f, -1, c.bMirrorU, c.bMirrorV,
                                                  0xFF112233u, 0x00445566u, 0, 0, 0.0f, 3);
        ASSERT_NE(pDraw, nullptr);
        EXPECT_EQ(pDraw->m_nPrimitiveType, 1);
        ASSERT_EQ(pDraw->m_nVertexCount, 4);
        // Forward +z x direction +y = side -x: front-left is at +y 20 and x 100 - 5.
        const float aExpected[4][2] = {{95, 20}, {105, 20}, {95, -20}, {105, -20}};
        const float* p = Positions(pDraw);
        const float* t = TexCoords(pDraw);
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(p[3 * v], aExpected[v][0], 1e-4f) << v;
            EXPECT_NEAR(p[3 * v + 1], aExpected[v][1], 1e-4f) << v;
            EXPECT_FLOAT_EQ(t[2 * v], c.aUv[v][0]) << v;
            EXPECT_FLOAT_EQ(t[2 * v + 1], c.aUv[v][1]) << v;
            // The first two vertices are the front edge and take the first colour; the last two
            // take the second.
            EXPECT_EQ(Colours(pDraw)[v], v < 2 ? 0xFF112233u : 0x00445566u) << v;
        }
    }
    EXPECT_TRUE(LayerHoldsCommand(3));
}

TEST_F(FxStreakQuadsTest, EachFormChoosesItsLayerTransparencyAndFade)
{
    const float vCentre[3] = {0, 0, 0};
    const float vDirection[3] = {1, 0, 0};
    enum EForm
    {
        e_Plain,
        e_Layer26,
        e_Layer25
    };
    struct SCase
    {
        EForm eForm;
        uint8_t bFlag; // alpha type (plain) or variant (layer 25)
        uint8_t bDepthFade;
        // Passed by the plain form only; the other two forms have no such argument.
        float fFade;
        // For the plain form this is both the argument and the expected layer. The other forms fix
        // their layer themselves, so there it is only the expectation.
        int32_t nLayer;
        float fType;
        // Expected only when depth fade is on and the distance is above 0: 50 without depth fade
        // gives no parameter, and neither does depth fade with 0.
        bool bFadeDist;
    } cases[] = {
        {e_Plain, 0, 0, 50.0f, -1, 2.0f, false}, // a negative layer draws on 7
        {e_Plain, 1, 0, 50.0f, 21, 1.0f, false},
        {e_Plain, 0, 1, 50.0f, 7, 2.0f, true},
        {e_Plain, 0, 1, 0.0f, 7, 2.0f, false}, // no fade distance at 0
        {e_Layer26, 0, 1, 0.0f, 26, 1.0f, false},
        {e_Layer25, 0, 0, 0.0f, 25, 5.0f, false},
        {e_Layer25, 1, 1, 0.0f, 25, 6.0f, false},
    };
    for (const SCase& c : cases)
    {
        const DynamicDraw* pDraw = nullptr;
        if (c.eForm == e_Plain)
            pDraw = DrawStreakQuad(vCentre, vDirection, 10.0f, 2.0f, -1, 0, 0, ~0u, ~0u, c.bFlag, c.bDepthFade, c.fFade,
                                   c.nLayer);
        else if (c.eForm == e_Layer26)
            pDraw = DrawStreakQuadLayer26(vCentre, vDirection, 10.0f, 2.0f, -1, 0, 0, ~0u, ~0u, c.bDepthFade);
        else
            pDraw = DrawStreakQuadLayer25(vCentre, vDirection, 10.0f, 2.0f, -1, 0, 0, ~0u, ~0u, c.bFlag, c.bDepthFade);
        ASSERT_NE(pDraw, nullptr);
        float fType = 0.0f, fFade = 0.0f;
        ASSERT_TRUE(FloatParameter(pDraw, EngineSemantic(e_EngineTransparencyType), &fType));
        EXPECT_FLOAT_EQ(fType, c.fType) << c.nLayer;
        // Compares presence, not value, so a parameter that should be missing fails the test as
        // well.
        EXPECT_EQ(FloatParameter(pDraw, GameSemantic(kZFadeDistSemantic), &fFade), c.bFadeDist) << c.nLayer;
        if (c.bFadeDist)
        {
            EXPECT_FLOAT_EQ(fFade, c.fFade);
        }
        // The callback follows the depth fade flag alone. It is expected even at distance 0, where
        // no fade distance parameter is written.
        EXPECT_EQ(pDraw->m_pfnCallback == &FxZFadeMaterial, c.bDepthFade != 0) << c.nLayer;
        EXPECT_TRUE(LayerHoldsCommand(c.nLayer < 0 ? kFxStreakDefaultLayer : c.nLayer)) << c.nLayer;
    }
}

// The side vector is the cross product of view and direction, which is zero when they are parallel
// or the direction has no length. Left and right corners then meet on the centre line, and
// normalising must not bring in a NaN.
TEST_F(FxStreakQuadsTest, ADirectionAlongTheViewCollapsesTheBandWithoutFailing)
{
    const float vCentre[3] = {1, 2, 3};
    const float vAlongView[3] = {0, 0, 5};
    const float vZero[3] = {0, 0, 0};
    for (const float* pDirection : {vAlongView, vZero})
    {
        // The pointer list loses the array size, and the cast restores the three-element array
        // type for the call.
        const float(&d)[3] = *reinterpret_cast<const float(*)[3]>(pDirection);
        const DynamicDraw* pDraw = DrawStreakQuad(vCentre, d, 10.0f, 4.0f, -1, 0, 0, ~0u, ~0u, 0, 0, 0.0f, 7);
        ASSERT_NE(pDraw, nullptr);
        const float* p = Positions(pDraw);
        for (int v = 0; v < 4; ++v)
        {
            // z only has to be finite, because a band pointing along the view still has its length
            // there.
            EXPECT_TRUE(std::isfinite(p[3 * v]) && std::isfinite(p[3 * v + 1]) && std::isfinite(p[3 * v + 2]));
            EXPECT_FLOAT_EQ(p[3 * v], 1.0f) << "no width across";
            EXPECT_FLOAT_EQ(p[3 * v + 1], 2.0f);
        }
    }
}

TEST_F(FxStreakQuadsTest, ASpherePatchIsAGridOfCellsOnItsSphere)
{
    CFxParticleDesc desc{};
    CFxParticleDesc::Init(&desc);
    desc.m_vPos[0] = 10.0f, desc.m_vPos[1] = 20.0f, desc.m_vPos[2] = 30.0f;
    // The bytes are red, green, blue, alpha, while the vertex colour packs alpha on top: 11 22 33
    // 44 becomes 0x44112233.
    desc.m_Color[0] = 0x11, desc.m_Color[1] = 0x22, desc.m_Color[2] = 0x33, desc.m_Color[3] = 0x44;
    desc.m_nTexture = -1;
    desc.m_nTransparency = 0;
    desc.m_nBlendMode = 6; // layer 26, type 3
    const float basis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // 11 points a side give 10 x 10 cells, and two triangles of three vertices each make 600
    // vertices.
    const DynamicDraw* pDraw = DrawSpherePatch(desc, basis, 0.5f, 100.0f, 11);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->m_nPrimitiveType, 0) << "a triangle list";
    ASSERT_EQ(pDraw->m_nVertexCount, 600) << "100 cells of two triangles";
    const float* p = Positions(pDraw);
    const float* t = TexCoords(pDraw);
    for (int v = 0; v < 600; ++v)
    {
        const float dx = p[3 * v] - 10.0f, dy = p[3 * v + 1] - 20.0f, dz = p[3 * v + 2] - 30.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 100.0f, 1e-2f) << v;
        // The basis is the identity, so its first row is +x and each vertex must lie on that side
        // of the centre.
        EXPECT_GT(dx, 0.0f) << "the patch lies around the first row";
        EXPECT_EQ(Colours(pDraw)[v], 0x44112233u);
    }
    // The first cell's first triangle: (0,0), (1,0), (1,1) in texture space.
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    // Ten cells span the texture, so one step is 1 / 10. Index 2 is the second vertex's u; 4 and 5
    // are the third vertex's u and v.
    EXPECT_FLOAT_EQ(t[2], 0.1f);
    EXPECT_FLOAT_EQ(t[4], 0.1f);
    EXPECT_FLOAT_EQ(t[5], 0.1f);
    float fType = 0.0f;
    ASSERT_TRUE(FloatParameter(pDraw, EngineSemantic(e_EngineTransparencyType), &fType));
    EXPECT_FLOAT_EQ(fType, 3.0f);
    EXPECT_TRUE(LayerHoldsCommand(26));

    // One point a side leaves 1 - 1 = 0 cells. The layer check above has opened a new frame, so
    // the null comes from the grid size.
    EXPECT_EQ(DrawSpherePatch(desc, basis, 0.5f, 100.0f, 1), nullptr) << "N = 1 draws nothing";
    EXPECT_EQ(DrawSpherePatch(desc, basis, 0.5f, 100.0f, 33), nullptr) << "beyond the fixed grid";
}
} // namespace
