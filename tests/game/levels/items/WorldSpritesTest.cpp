// World sprites: the quad spans the sprite's width along its heading and its height upward, carries its
// texture range and colour, and a world gauge drawn through them shows its grey bar and the filled part.
#include "game/levels/items/WorldSprites.h"

#include "engine/render/effects/MaterialLibrary.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "tests/engine/render/FrameFixture.h"
#include "engine/foundation/math/MathConstants.h"

#include <cmath>
#include <vector>

namespace
{

class WorldSpritesTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        DynamicGeometry::Release();
        ASSERT_TRUE(DynamicGeometry::Create(1 << 20, 1));
        static const MaterialLibraryEntry kTable[] = {{"DebugDraw", &FrameTest::DrawOnce}, {nullptr, nullptr}};
        ASSERT_TRUE(RegisterMaterialLibrary(kTable));
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ResetMaterialLibrariesForTests();
        FrameFixture::TearDown();
    }
    // The streams by vertex-element kind: 0 positions, 9 texture coordinates, 11 colours.
    static const void* Stream(const DynamicDraw* pDraw, int32_t n)
    {
        return DynamicGeometry::Address(pDraw->m_apStreams[n], pDraw->m_aOffsets[n]);
    }
    // The corners of a sprite's two triangles: their positions and texture u, in vertex order.
    struct SCorner
    {
        float x, y, z, u;
    };
    static std::vector<SCorner> Corners(const DynamicDraw* pDraw)
    {
        std::vector<SCorner> corners;
        const auto* p = static_cast<const float*>(Stream(pDraw, 0));
        const auto* t = static_cast<const float*>(Stream(pDraw, 9));
        for (int32_t v = 0; v < pDraw->m_nVertexCount; ++v)
            corners.push_back({p[3 * v], p[3 * v + 1], p[3 * v + 2], t[2 * v]});
        return corners;
    }
};

TEST_F(WorldSpritesTest, TheQuadSpansItsWidthAlongItsHeadingAndItsHeightUpward)
{
    SWorldSprite sprite;
    sprite.m_vCentre[1] = 100.0f;
    sprite.m_fWidth = 200.0f;
    sprite.m_fHeight = 50.0f;
    sprite.m_fU1 = 0.5f;
    sprite.m_nColour = 0x80808080u;
    const DynamicDraw* pDraw = DrawWorldSprite(sprite);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->m_nPrimitiveType, 0) << "a triangle list";
    ASSERT_EQ(pDraw->m_nVertexCount, 6);
    const std::vector<SCorner> corners = Corners(pDraw);
    float fMinX = 1e9f, fMaxX = -1e9f, fMinY = 1e9f, fMaxY = -1e9f;
    for (const SCorner& c : corners)
    {
        fMinX = std::fmin(fMinX, c.x), fMaxX = std::fmax(fMaxX, c.x);
        fMinY = std::fmin(fMinY, c.y), fMaxY = std::fmax(fMaxY, c.y);
        EXPECT_FLOAT_EQ(c.z, 0.0f);
        EXPECT_FLOAT_EQ(c.u, c.x > 0.0f ? 0.5f : 0.0f) << "the texture range across";
    }
    EXPECT_FLOAT_EQ(fMinX, -100.0f);
    EXPECT_FLOAT_EQ(fMaxX, 100.0f);
    EXPECT_FLOAT_EQ(fMinY, 75.0f);
    EXPECT_FLOAT_EQ(fMaxY, 125.0f);
    const auto* pColours = static_cast<const uint32_t*>(Stream(pDraw, 11));
    EXPECT_EQ(pColours[5], 0x80808080u);

    // A heading of a quarter turn lays the width along z.
    sprite.m_fRotation = kPi / 2.0f;
    const DynamicDraw* pTurned = DrawWorldSprite(sprite);
    ASSERT_NE(pTurned, nullptr);
    for (const SCorner& c : Corners(pTurned))
    {
        EXPECT_NEAR(c.x, 0.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(c.z), 100.0f, 1e-3f);
    }

    sprite.m_fWidth = std::nanf("");
    EXPECT_EQ(DrawWorldSprite(sprite), nullptr) << "a size that is not a number draws nothing";

    DynamicGeometry::EndFrame();
    FrameTest::TakeRan();
    DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(0), e_DrawOrderList);
    EXPECT_EQ(FrameTest::TakeRan().size(), 2u) << "both sprites are drawn with the scene";
}

// The camera at the origin looking along +x; the sprites go to the frame.
class CFrameView : public IHudProgressGaugeView
{
public:
    bool GetCamera(float* pPosition3, float* pForward3) override
    {
        pPosition3[0] = pPosition3[1] = pPosition3[2] = 0.0f;
        pForward3[0] = 1.0f, pForward3[1] = 0.0f, pForward3[2] = 0.0f;
        return true;
    }
    bool IsWorldSignDisplayEnabled() override { return true; }
    void DrawWorldSprite(const SWorldSprite& sprite) override { draws.push_back(::DrawWorldSprite(sprite)); }
    std::vector<const DynamicDraw*> draws;
};

TEST_F(WorldSpritesTest, AGaugeHalfDoneDrawsItsBarAndTheFilledHalf)
{
    CFrameView view;
    SetHudProgressGaugeView(&view);
    CHudProgressGauge gauge;
    const float aSource[3] = {1000.0f, 0.0f, 0.0f};
    gauge.Start(aSource, 100.0f, 0.5f, 2.0f, 0, 0);
    gauge.Update(0.0f);
    SetHudProgressGaugeView(nullptr);
    ASSERT_EQ(view.draws.size(), 2u);
    ASSERT_NE(view.draws[0], nullptr);
    ASSERT_NE(view.draws[1], nullptr);
    const auto span = [](const std::vector<SCorner>& corners, float SCorner::*pAxis) {
        float fMin = 1e9f, fMax = -1e9f;
        for (const SCorner& c : corners)
            fMin = std::fmin(fMin, c.*pAxis), fMax = std::fmax(fMax, c.*pAxis);
        return std::make_pair(fMin, fMax);
    };
    // Seen along +x the bar lies across z; the filled half keeps one end of the bar.
    const auto bar = span(Corners(view.draws[0]), &SCorner::z);
    const auto fill = span(Corners(view.draws[1]), &SCorner::z);
    EXPECT_NEAR(bar.second - bar.first, 1.3f * CHudProgressGauge::kDefaultSize, 1e-2f);
    EXPECT_NEAR(fill.second - fill.first, 0.5f * (bar.second - bar.first), 1e-2f);
    EXPECT_TRUE(std::fabs(fill.first - bar.first) < 1e-2f || std::fabs(fill.second - bar.second) < 1e-2f)
        << "the filled part starts at an end of the bar";
    const auto height = span(Corners(view.draws[0]), &SCorner::y);
    EXPECT_GT(height.first, 0.0f) << "raised by the height offset";
}
} // namespace
