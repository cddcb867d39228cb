// The see-through hole state: spheres by player index (count 1 + the highest index, gaps at the camera with
// radius 0.0001), the scale shrinking with distance, the camera target standing in for an inactive first
// player, the read slot published to the renderer's camera-hole fields, and a renderer thread reading every
// frame whole while the main thread writes the next.
#include "game/fx/screen/FxHoleRenderState.h"

#include "engine/render/effects/EffectEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
SHoleFrameInputs Inputs(std::initializer_list<SHolePlayer> players)
{
    SHoleFrameInputs in;
    in.m_aCamera[0] = 0.0f, in.m_aCamera[1] = 100.0f, in.m_aCamera[2] = 0.0f;
    in.m_aTarget[0] = 0.0f, in.m_aTarget[1] = 100.0f, in.m_aTarget[2] = 2000.0f;
    in.m_bHasFirstPlayer = true;
    for (const SHolePlayer& p : players)
        in.m_aPlayers[in.m_nPlayers++] = p;
    return in;
}

SHolePlayer Player(int32_t nIndex, float x, float y, float z, float fRadius = kHoleRadius, bool bActive = true)
{
    SHolePlayer p;
    p.m_bActive = bActive;
    p.m_nIndex = nIndex;
    p.m_aPoint[0] = x, p.m_aPoint[1] = y, p.m_aPoint[2] = z;
    p.m_fRadius = fRadius;
    return p;
}

class FxHoleRenderStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Kept = GetEffectEnvironment();
        ResetHoleRingForTest();
    }
    void TearDown() override
    {
        ResetHoleRingForTest();
        SetEffectEnvironment(m_Kept);
    }
    SEffectEnvironment m_Kept;
};

TEST_F(FxHoleRenderStateTest, PlayersFillTheirIndexAndTheCountCoversTheHighest)
{
    SHoleRenderState s;
    ComputeHoleRenderState(Inputs({Player(0, 0, 100, 1400), Player(2, 50, 0, 900)}), &s);
    EXPECT_EQ(s.m_nPlayerCount, 3);
    EXPECT_FLOAT_EQ(s.m_aSpheres[0][2], 1400.0f);
    EXPECT_FLOAT_EQ(s.m_aSpheres[0][3], 700.0f);
    EXPECT_FLOAT_EQ(s.m_aSpheres[2][0], 50.0f);
    EXPECT_FLOAT_EQ(s.m_aSpheres[1][1], 100.0f) << "a gap keeps the camera position";
    EXPECT_FLOAT_EQ(s.m_aSpheres[1][3], kHoleDefaultRadius);
    EXPECT_FLOAT_EQ(s.m_fScale, 0.5f) << "radius 700 at 1400";

    // Four players; an index above 3 and an inactive player cut no hole.
    ComputeHoleRenderState(Inputs({Player(0, 0, 100, 700), Player(1, 1, 1, 1), Player(3, 3, 3, 3),
                                   Player(5, 9, 9, 9), Player(2, 2, 2, 2, kHoleRadius, false)}),
                           &s);
    EXPECT_EQ(s.m_nPlayerCount, 4);
    EXPECT_FLOAT_EQ(s.m_aSpheres[2][3], kHoleDefaultRadius);
    EXPECT_FLOAT_EQ(s.m_fScale, 1.0f);

    // No first player: defaults only.
    SHoleFrameInputs none = Inputs({Player(0, 0, 100, 700)});
    none.m_bHasFirstPlayer = false;
    ComputeHoleRenderState(none, &s);
    EXPECT_EQ(s.m_nPlayerCount, 0);
    EXPECT_FLOAT_EQ(s.m_aCamera[0], 1.0f);
    EXPECT_FLOAT_EQ(s.m_aCamera[5], 1.0f);
}

TEST_F(FxHoleRenderStateTest, TheViewMatrixLooksFromTheHoleAndAnInactiveFirstPlayerUsesTheTarget)
{
    SHoleRenderState s;
    ComputeHoleRenderState(Inputs({Player(0, 0, 100, 1400)}), &s);
    // The frame at P0 with F pointing back at the camera: P0 maps to the origin, the camera to (0, 0, 1400).
    auto Apply = [&s](const float* p, float* q) {
        for (int32_t k = 0; k < 3; ++k)
            q[k] = s.m_aView[4 * k] * p[0] + s.m_aView[4 * k + 1] * p[1] + s.m_aView[4 * k + 2] * p[2] + s.m_aView[4 * k + 3];
    };
    const float P0[3] = {0, 100, 1400}, C[3] = {0, 100, 0};
    float q[3];
    Apply(P0, q);
    EXPECT_NEAR(q[0], 0.0f, 1e-3f);
    EXPECT_NEAR(q[2], 0.0f, 1e-3f);
    Apply(C, q);
    EXPECT_NEAR(q[2], 1400.0f, 1e-2f);

    // List position 0 inactive: the camera target (2000 away) is P0 and player 1 still cuts its hole.
    ComputeHoleRenderState(Inputs({Player(0, 0, 100, 1400, kHoleRadius, false), Player(1, 0, 100, 500)}), &s);
    EXPECT_EQ(s.m_nPlayerCount, 2);
    const float T[3] = {0, 100, 2000};
    Apply(T, q);
    EXPECT_NEAR(q[0], 0.0f, 1e-3f);
    EXPECT_NEAR(q[2], 0.0f, 1e-2f);
    EXPECT_FLOAT_EQ(s.m_fScale, kHoleDefaultRadius / 2000.0f);
    for (float f : s.m_aView)
        EXPECT_TRUE(std::isfinite(f));
}

TEST_F(FxHoleRenderStateTest, TheReadSlotIsTheOneWrittenFirstAndReachesTheRenderersFields)
{
    float aOut[kHoleShaderConstants] = {};
    EXPECT_EQ(GetHolePlayerCount(), 0) << "nothing before the first advance";
    SHoleFrameInputs in = Inputs({Player(0, 0, 100, 1400), Player(1, 7, 8, 9)});
    in.m_anTextures[0] = 11, in.m_anTextures[1] = 12;
    WriteHoleRenderState(in);
    WriteHoleRenderState(Inputs({Player(0, 0, 100, 1400)})); // the next frame's
    AdvanceHoleReadSlot();
    EXPECT_EQ(GetHolePlayerCount(), 2);
    CopyHoleShaderConstants(aOut);
    EXPECT_FLOAT_EQ(aOut[24 + 4], 7.0f) << "sphere 1 after the two matrices";
    EXPECT_FLOAT_EQ(aOut[24 + 7], 700.0f);
    const SEffectEnvironment e = GetEffectEnvironment();
    EXPECT_EQ(e.m_nCameraHoleCount, 2);
    EXPECT_FLOAT_EQ(e.m_aCameraHoleParams[7][0], 7.0f);
    EXPECT_EQ(e.m_anCameraHoleTextures[0], 11);
    EXPECT_EQ(e.m_anCameraHoleTextures[1], 12);
    AdvanceHoleReadSlot();
    EXPECT_EQ(GetHolePlayerCount(), 1);
}

// The renderer reads the slot of the frame it draws while the main thread writes the next one; the
// hand-off lets the renderer fall at most one frame behind. Every frame it reads is whole.
TEST_F(FxHoleRenderStateTest, ARendererThreadReadsEachFrameWholeWhileTheNextIsWritten)
{
    constexpr int32_t kFrames = 300;
    std::mutex lock;
    std::condition_variable cv;
    int32_t nHandedOff = 0, nDrawn = 0;
    std::atomic<int32_t> nBad{0};
    std::thread renderer([&] {
        for (int32_t f = 1; f <= kFrames; ++f)
        {
            {
                std::unique_lock<std::mutex> guard(lock);
                cv.wait(guard, [&] { return nHandedOff >= f; });
            }
            float aOut[kHoleShaderConstants];
            for (int32_t n = 0; n < 20; ++n)
            {
                CopyHoleShaderConstants(aOut);
                // Frame f wrote sphere 0 at x = f with radius f.
                if (aOut[24] != float(f) || aOut[27] != float(f) || GetHolePlayerCount() != 1)
                    ++nBad;
            }
            std::lock_guard<std::mutex> guard(lock);
            nDrawn = f;
            cv.notify_all();
        }
    });
    for (int32_t f = 1; f <= kFrames; ++f)
    {
        // Written while the renderer may still draw the previous frame.
        WriteHoleRenderState(Inputs({Player(0, float(f), 100, 1400, float(f))}));
        // The hand-off waits until the previous frame is drawn.
        {
            std::unique_lock<std::mutex> wait(lock);
            cv.wait(wait, [&] { return nDrawn >= f - 1; });
        }
        AdvanceHoleReadSlot();
        std::lock_guard<std::mutex> handOff(lock);
        nHandedOff = f;
        cv.notify_all();
    }
    renderer.join();
    EXPECT_EQ(nBad.load(), 0);
}
} // namespace
