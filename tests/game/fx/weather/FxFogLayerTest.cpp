// The ground fog: the raid description's values (opacity clamped, a bad thickness refused), the quad at the
// top of the fog under the camera target with alpha 255 x opacity and its texture coordinates, and nothing
// drawn at opacity 0.
#include "game/fx/weather/FxFogLayer.h"

#include "engine/render/frame/draw/DrawList.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Checks the fog in three stages: Set turns a percentage into the stored opacity, BuildQuad turns
// the stored values and a camera target into four corners, and Draw returns a queued command or
// null. The first test uses the shared fog from Create, which TearDown destroys. The other two
// pass the address of a fog on the stack, so they leave the shared one alone.
class FxFogLayerTest : public FxPoolFixture
{
protected:
    void TearDown() override
    {
        // Also runs after the tests that do not call Create, and goes before the base fixture
        // takes its own state down.
        SFogLayer::Destroy();
        FxPoolFixture::TearDown();
    }
};

TEST_F(FxFogLayerTest, TheRaidValuesAreClampedAndABadThicknessKeepsTheFog)
{
    SFogLayer* pFog = SFogLayer::Create();
    EXPECT_EQ(SFogLayer::Get(), pFog);
    EXPECT_FLOAT_EQ(pFog->m_fOpacity, 0.0f) << "no fog before the raid sets it";
    EXPECT_FLOAT_EQ(pFog->m_fHeight, 100.0f);
    EXPECT_EQ(pFog->m_nGrey, 255);

    ASSERT_TRUE(SFogLayer::Set(pFog, 20.0f, -50.0f, 300.0f, 200));
    EXPECT_FLOAT_EQ(pFog->m_fOpacity, 0.2f);
    EXPECT_FLOAT_EQ(pFog->m_fVisibility, 1.0f);
    EXPECT_FLOAT_EQ(pFog->m_fAltitude, -50.0f);
    EXPECT_FLOAT_EQ(pFog->m_fHeight, 300.0f);
    EXPECT_EQ(pFog->m_nGrey, 200);

    const float fNaN = std::numeric_limits<float>::quiet_NaN(), fInf = std::numeric_limits<float>::infinity();
    struct SCase
    {
        float fOpacity, fAltitude, fHeight;
        int32_t nGrey;
        bool bTaken;
        // The two values after the call are compared for accepted rows; a refused row is checked
        // against the values set just before it.
        float fOpacityAfter;
        int32_t nGreyAfter;
    };
    // Opacity 150 becomes 1.0 and -10 becomes 0, while grey 999 becomes 255 and -4 becomes 0. A
    // NaN opacity is accepted as 0, but a negative or NaN height or an infinite altitude refuses
    // the whole call.
    const SCase aCases[] = {
        {150.0f, 0.0f, 300.0f, 255, true, 1.0f, 255},  {-10.0f, 0.0f, 300.0f, 999, true, 0.0f, 255},
        {fNaN, 0.0f, 300.0f, -4, true, 0.0f, 0},        {50.0f, 0.0f, -1.0f, 255, false, 0.0f, 0},
        {50.0f, 0.0f, fNaN, 255, false, 0.0f, 0},       {50.0f, fInf, 300.0f, 255, false, 0.0f, 0},
    };
    for (const SCase& c : aCases)
    {
        // Starts each row from values that no row asks for, so a refused call that wrote even part
        // of its input would show.
        ASSERT_TRUE(SFogLayer::Set(pFog, 30.0f, 10.0f, 200.0f, 7));
        EXPECT_EQ(SFogLayer::Set(pFog, c.fOpacity, c.fAltitude, c.fHeight, c.nGrey), c.bTaken) << c.fOpacity;
        if (c.bTaken)
        {
            EXPECT_FLOAT_EQ(pFog->m_fOpacity, c.fOpacityAfter);
            EXPECT_EQ(pFog->m_nGrey, c.nGreyAfter);
        }
        else
        {
            EXPECT_FLOAT_EQ(pFog->m_fOpacity, 0.3f) << "a refused call leaves the fog as it was";
            EXPECT_FLOAT_EQ(pFog->m_fHeight, 200.0f);
        }
    }
}

TEST_F(FxFogLayerTest, TheQuadLiesAtTheTopOfTheFogUnderTheTargetWithAlphaFromTheOpacity)
{
    SFogLayer fog;
    ASSERT_TRUE(SFogLayer::Set(&fog, 50.0f, 100.0f, 300.0f, 160));
    const float T[3] = {1000.0f, 55.0f, -2000.0f};
    SFogQuad quad;
    SFogLayer::BuildQuad(&fog, T, &quad);
    // The quad reaches 10000 each way from the target: x 1000 gives -9000 and 11000, z -2000 gives
    // -12000 and 8000. Its height is altitude 100 plus thickness 300; the target's own height of
    // 55 plays no part.
    const float aExpected[4][3] = {{-9000, 400, -12000}, {11000, 400, -12000}, {-9000, 400, 8000}, {11000, 400, 8000}};
    for (int32_t v = 0; v < 4; ++v)
    {
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(quad.m_aPositions[v][i], aExpected[v][i]) << v << " " << i;
        // 0.5 x 255 is 127.5, cut down to 127; the grey 160 fills the three lower bytes.
        EXPECT_EQ(quad.m_aColours[v], 127u << 24 | 160u << 16 | 160u << 8 | 160u) << "opacity 50: alpha 127";
    }
    // Coordinates x / 4000 and z / 4000, the third and fourth exchanged.
    EXPECT_FLOAT_EQ(quad.m_aTexCoords[0][0], -9000.0f / 4000.0f);
    EXPECT_FLOAT_EQ(quad.m_aTexCoords[1][1], -12000.0f / 4000.0f);
    // Corner 2 stands at x -9000 yet carries 11000 / 4000 = 2.75, the coordinate that matches
    // corner 3's position.
    EXPECT_FLOAT_EQ(quad.m_aTexCoords[2][0], 11000.0f / 4000.0f);
    EXPECT_FLOAT_EQ(quad.m_aTexCoords[2][1], 8000.0f / 4000.0f);
    EXPECT_FLOAT_EQ(quad.m_aTexCoords[3][0], -9000.0f / 4000.0f);
}

TEST_F(FxFogLayerTest, OpacityZeroDrawsNothingAndAFogQueuesOneCommandInLayerSeven)
{
    SFogLayer fog;
    EXPECT_EQ(SFogLayer::Draw(&fog), nullptr) << "a level without fog values";
    ASSERT_TRUE(SFogLayer::Set(&fog, 0.0f, 0.0f, 300.0f, 255));
    EXPECT_EQ(SFogLayer::Draw(&fog), nullptr);
    EXPECT_EQ(SFogLayer::Draw(nullptr), nullptr);
    ASSERT_TRUE(SFogLayer::Set(&fog, 20.0f, 0.0f, 300.0f, 255));
    DrawCommand* pCommand = SFogLayer::Draw(&fog);
    ASSERT_NE(pCommand, nullptr);
    EXPECT_EQ(pCommand->m_nKind, 1);
    EXPECT_EQ(pCommand->m_nList, int32_t(e_DrawLayers));
    EXPECT_EQ(pCommand->m_nLayer, SFogLayer::kDrawLayer);
    // Written straight to the field because Set takes no visibility. The opacity is still 0.2, so
    // the null below can come from the visibility alone.
    fog.m_fVisibility = 0.0f;
    EXPECT_EQ(SFogLayer::Draw(&fog), nullptr) << "visibility 0 hides it";
}
} // namespace
