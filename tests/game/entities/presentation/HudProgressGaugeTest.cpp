// World progress bars: timing, fading, placement before the camera and the two-part drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/entities/presentation/HudProgressGauge.h"
#include "engine/foundation/math/Angles.h"

namespace
{
// Answers with a camera at the origin looking along +z and keeps what the gauge draws. The list
// grows over successive updates, so a test that counts one update's sprites clears it first.
class CRecordingView : public IHudProgressGaugeView
{
public:
    bool GetCamera(float* pPosition3, float* pForward3) override
    {
        for (int i = 0; i < 3; ++i)
        {
            pPosition3[i] = m_vCamera[i];
            pForward3[i] = m_vForward[i];
        }
        return true;
    }
    bool IsWorldSignDisplayEnabled() override { return m_bSigns; }
    void DrawWorldSprite(const SWorldSprite& sprite) override { m_aSprites.push_back(sprite); }

    float m_vCamera[3] = {0, 0, 0};
    float m_vForward[3] = {0, 0, 1};
    bool m_bSigns = true;
    std::vector<SWorldSprite> m_aSprites;
};

class HudProgressGauge : public ::testing::Test
{
protected:
    // The gauge draws through one process-wide view pointer. TearDown has to clear it again
    // because m_view ends with the fixture.
    void SetUp() override { SetHudProgressGaugeView(&m_view); }
    void TearDown() override { SetHudProgressGaugeView(nullptr); }
    CRecordingView m_view;
};
} // namespace

TEST_F(HudProgressGauge, FadesOverItsDurationAndReturnsToThePool)
{
    CHudProgressGauge bar;
    EXPECT_TRUE(bar.IsFree());
    bar.SetFree(false);
    const float vSource[3] = {0, 0, 1000};
    bar.Start(vSource, 100.0f, 0.5f, 2.0f, 1, 2);
    bar.Update(1.0f);
    ASSERT_EQ(m_view.m_aSprites.size(), 2u);
    // One of the two seconds is left: half of 255 is 127.5, cut to 127 in the alpha byte above the
    // grey colour.
    EXPECT_EQ(m_view.m_aSprites[0].m_nColour, (127u << 24) | 0x808080u);
    EXPECT_FALSE(bar.IsFree());
    m_view.m_aSprites.clear();
    // This update uses up the duration, and the bar frees itself without drawing a last, fully
    // faded frame.
    bar.Update(1.0f);
    EXPECT_TRUE(bar.IsFree());
    EXPECT_TRUE(m_view.m_aSprites.empty());
}

TEST_F(HudProgressGauge, SecondStartKeepsTheFirstValues)
{
    CHudProgressGauge bar;
    bar.SetFree(false);
    EXPECT_TRUE(bar.IsFresh());
    bar.Start(nullptr, 0, 0, 3.0f, 10, 20);
    // The bar is no longer fresh, so 30 and 40 are dropped, but the duration is taken from this
    // start too: the total becomes 4.
    bar.Start(nullptr, 0, 0, 4.0f, 30, 40);
    EXPECT_EQ(bar.GetValueA(), 10);
    EXPECT_EQ(bar.GetValueB(), 20);
    EXPECT_FLOAT_EQ(bar.GetTotal(), 4.0f);
    // Back in the pool and taken again: fresh, the next start stores its values.
    bar.SetFree(true);
    bar.SetFree(false);
    bar.Start(nullptr, 0, 0, 1.0f, 50, 60);
    EXPECT_EQ(bar.GetValueA(), 50);
}

TEST_F(HudProgressGauge, PlacedBeyondTheSourceAndTurnedToTheCamera)
{
    CHudProgressGauge bar;
    bar.SetFree(false);
    float vSource[3] = {0, 0, 1000};
    bar.Start(vSource, 100.0f, 0.0f, 5.0f, 0, 0);
    const float* p = bar.GetPlacement();
    const float fLength = std::sqrt(100.0f * 100.0f + 1000.0f * 1000.0f);
    // The source raised by 100 is (0, 100, 1000), about 1005 from the camera. The bar goes 500
    // further out on the same ray: y is about 149.8 and z about 1497.5.
    EXPECT_NEAR(p[1], 100.0f + 500.0f * 100.0f / fLength, 1e-2f);
    EXPECT_NEAR(p[2], 1000.0f + 500.0f * 1000.0f / fLength, 1e-2f);
    Vector3 forward{0, 0, 1};
    EXPECT_NEAR(bar.GetRotation(), HeadingFromDirection(forward) - kPi / 2.0f, 1e-5f);
    // The bar keeps the point it was started with: a source that moves (or goes) afterwards is not read;
    // the next start follows it.
    vSource[0] = 300;
    bar.Update(0.1f);
    EXPECT_NEAR(bar.GetPlacement()[0], 0.0f, 1e-3f);
    // The source is now 300 to the side, and the push away from the camera adds to that, so x ends
    // beyond 300.
    bar.Start(vSource, 100.0f, 0.0f, 5.0f, 0, 0);
    EXPECT_GT(bar.GetPlacement()[0], 300.0f);
}

// An owner freed while its bar is shown: the pool goes on updating and drawing the bar from the copied
// point, above where the owner last was, and never reads the freed memory.
TEST_F(HudProgressGauge, PooledBarOutlivesItsSourceAndStaysWhereItWasShown)
{
    CHudProgressGauge::ResetPool();
    const int32_t nGauge = CHudProgressGauge::TakeFree();
    ASSERT_GE(nGauge, 0);
    auto pOwner = std::make_unique<float[]>(3);
    pOwner[0] = 200.0f;
    pOwner[1] = 0.0f;
    pOwner[2] = 1000.0f;
    CHudProgressGauge::Show(nGauge, pOwner.get(), 100.0f, 0.5f, 0.5f, 0xFF00FF00u, 1);
    // Freed before the first pool update, so whatever that update draws has to come from the copy
    // made by Show.
    pOwner.reset();
    CHudProgressGauge::UpdatePool(0.05f);
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(nGauge);
    ASSERT_FALSE(pGauge->IsFree());
    EXPECT_EQ(m_view.m_aSprites.size(), 2u);
    const float fLength = std::sqrt(200.0f * 200.0f + 100.0f * 100.0f + 1000.0f * 1000.0f);
    // With the height of 100 added the distance is about 1024.7, so x is 200 + 97.6, about 297.6.
    EXPECT_NEAR(pGauge->GetPlacement()[0], 200.0f + 500.0f * 200.0f / fLength, 1e-2f);
    // Without another Show the two steps add up to 0.11 s, which is past the show time; 0.05 s
    // alone was not.
    CHudProgressGauge::UpdatePool(0.06f);
    EXPECT_TRUE(pGauge->IsFree()) << "not shown again: back to the pool after its show time";
    CHudProgressGauge::ResetPool();
}

TEST_F(HudProgressGauge, ProgressCutsTheSecondPictureAndTheSwitchHidesBoth)
{
    const struct
    {
        float m_fProgress;
        // At progress 0 the second picture is left out. At 0.25 it is 55.9 wide out of 223.6 and
        // ends at u = 0.25, so it is cut rather than squeezed.
        size_t m_nSprites;
    } cases[] = {{0.0f, 1u}, {0.25f, 2u}, {1.0f, 2u}};
    for (const auto& c : cases)
    {
        m_view.m_aSprites.clear();
        CHudProgressGauge bar;
        bar.SetFree(false);
        bar.Start(nullptr, 0, c.m_fProgress, 2.0f, 0, 0);
        bar.Update(0.5f);
        ASSERT_EQ(m_view.m_aSprites.size(), c.m_nSprites) << c.m_fProgress;
        const SWorldSprite& whole = m_view.m_aSprites[0];
        EXPECT_FLOAT_EQ(whole.m_fWidth, 1.3f * 172.0f);
        EXPECT_FLOAT_EQ(whole.m_fHeight, 1.3f * 172.0f / 4.0f);
        if (c.m_nSprites == 2)
        {
            EXPECT_FLOAT_EQ(m_view.m_aSprites[1].m_fWidth, whole.m_fWidth * c.m_fProgress);
            EXPECT_FLOAT_EQ(m_view.m_aSprites[1].m_fU1, c.m_fProgress);
        }
    }
    m_view.m_aSprites.clear();
    m_view.m_bSigns = false;
    CHudProgressGauge bar;
    bar.SetFree(false);
    bar.Start(nullptr, 0, 1.0f, 2.0f, 0, 0);
    bar.Update(0.5f);
    EXPECT_TRUE(m_view.m_aSprites.empty());
}

TEST_F(HudProgressGauge, ZeroDurationNeverDividesByZero)
{
    CHudProgressGauge bar;
    bar.SetFree(false);
    bar.Start(nullptr, 0, 0.5f, 0.0f, 0, 0);
    // Alpha is asked for before the first update, where time left over duration would be 0 / 0.
    // The update with a zero step then frees the bar.
    EXPECT_EQ(bar.GetAlpha(), 0u);
    bar.Update(0.0f);
    EXPECT_TRUE(bar.IsFree());
}
