// The rain: how much of it the weather's rain level draws, the drop block's fall and wrap, the wind's floor,
// the streaks' night colour, a splash's growth and fade, the splash field's border rows, and a whole frame
// run by the job workers: the streams filled, the block drawn nine times one cell apart.
#include "game/fx/water/FxRain.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/material/Semantic.h"
#include "game/fx/weather/FxMeteo.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class FxRainTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        Ring(2 << 20); // a whole storm's vertices
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
        RandomSeed(11);
        m_pMeteo = CFX_Meteo::Create();
        m_pRain = CFxRain::Init();
        CFxManager::Get().SetFrameTime(0.05f, false);
    }
    void TearDown() override
    {
        CFxRain::Release();
        CFX_Meteo::Destroy();
        FxPoolFixture::TearDown();
    }
    // The dynamic geometry again with a ring of the size, mapped.
    static void Ring(int32_t nBytes)
    {
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        DynamicGeometry::Release();
        ASSERT_TRUE(DynamicGeometry::Create(nBytes, 1));
        DrawList::EnableLock();
        DynamicGeometry::BeginFrame();
    }
    // One frame: prepared here, its jobs run (inline without job workers).
    void Frame(float fRainLevel)
    {
        m_pMeteo->m_fRainLevelReturnValue = fRainLevel;
        CFxRain::Prepare(m_pRain);
    }
    static const float* Translation(const DrawCommand* pCommand)
    {
        const auto* pDraw = static_cast<const DynamicDraw*>(pCommand->m_pPayload);
        return static_cast<const float*>(
            FindSemanticInList(pDraw->m_pParameters, GameSemantic(CFxRain::kTranslationSemantic)));
    }
    CFX_Meteo* m_pMeteo = nullptr;
    CFxRain* m_pRain = nullptr;
};

TEST_F(FxRainTest, TheRainLevelSetsHowManyDropsAndSplashesDraw)
{
    struct SCase
    {
        float fLevel;
        int32_t nDrops, nSplashes;
    };
    const SCase aCases[] = {{0.5f, 1500, 750}, {1.0f, 3000, 1500}, {0.9f / 3000.0f, 0, 0}, {0.0f, 0, 0},
                            {2.0f, 3000, 1500}, {NAN, 0, 0}};
    for (const SCase& c : aCases)
    {
        Frame(c.fLevel);
        EXPECT_EQ(m_pRain->m_nDropCount, c.nDrops) << c.fLevel;
        EXPECT_EQ(m_pRain->m_pSplashes->m_nCount, c.nSplashes) << c.fLevel;
        if (c.nDrops == 0)
        {
            EXPECT_EQ(m_pRain->m_pCommand, nullptr) << "no command and no job without rain";
            continue;
        }
        ASSERT_NE(m_pRain->m_pCommand, nullptr);
        EXPECT_EQ(static_cast<DynamicDraw*>(m_pRain->m_pCommand->m_pPayload)->m_nVertexCount, 6 * c.nDrops);
        EXPECT_EQ(m_pRain->m_pCommand->m_nLayer, CFxRain::kDrawLayer);
    }
    // Vertex space refused: nothing is drawn and no job runs (the drops stay where they were).
    Ring(64 * 1024);
    const float fBefore = m_pRain->m_aDrops[0].m_vPos[1];
    Frame(1.0f);
    EXPECT_EQ(m_pRain->m_pCommand, nullptr);
    EXPECT_EQ(m_pRain->m_nDropCount, 0);
    EXPECT_EQ(m_pRain->m_aDrops[0].m_vPos[1], fBefore);
    // Switched off: nothing, whatever the weather.
    m_pRain->m_bSplash = 0;
    Frame(1.0f);
    EXPECT_EQ(m_pRain->m_nDropCount, 0);
}

TEST_F(FxRainTest, ADropBelowTheBlockComesBackAtItsStartWhateverTheWind)
{
    SRainDrop d{{100, 200, -300}, {460, -740, 80}};
    const float W[3] = {600, 0, -400};
    SRainDrop::Fall(&d, W, 0.05f); // 40 units down: below -750
    EXPECT_FLOAT_EQ(d.m_vPos[0], 100.0f) << "back at its start's x";
    EXPECT_FLOAT_EQ(d.m_vPos[2], -300.0f);
    EXPECT_FLOAT_EQ(d.m_vPos[1], -780.0f + 1500.0f);
    SRainDrop::Fall(&d, W, 0.05f);
    EXPECT_FLOAT_EQ(d.m_vPos[0], 130.0f) << "then drifts with the wind";
    EXPECT_FLOAT_EQ(d.m_vPos[2], -320.0f);
    // A frame longer than the whole fall still lands the drop inside the block.
    SRainDrop::Fall(&d, W, 10.0f);
    EXPECT_GE(d.m_vPos[1], -750.0f);
    EXPECT_LE(d.m_vPos[1], 750.0f);
}

TEST_F(FxRainTest, TheWindNeverDropsBelowAHundredUnitsASecond)
{
    m_pRain->m_WindSpeed.m_fValue = 0.0f;
    m_pRain->m_WindSpeed.m_fMin = m_pRain->m_WindSpeed.m_fMax = 0.0f;
    m_pRain->m_WindDirection.m_fValue = 1.0f;
    m_pRain->m_WindDirection.m_fHoldTime = 100.0f;
    m_pRain->m_WindDirection.m_fTimer = 0.0f;
    m_pRain->UpdateWind(0.01f);
    const float* W = m_pRain->m_vWind;
    EXPECT_NEAR(std::sqrt(W[0] * W[0] + W[2] * W[2]), 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(W[1], 0.0f);
    EXPECT_NEAR(W[0], 100.0f * std::cos(1.0f), 1e-3f) << "along the direction walker's heading";

    // The angular walker glides the short way across 0.
    SRandomWalker w;
    SRandomWalker::Init(&w, 0.0f, 6.28f, 1.0f, 2.0f, 2.0f, true);
    w.m_nState = 1, w.m_fTimer = 0.0f, w.m_fGlideDuration = 2.0f, w.m_fGlideStart = 6.0f, w.m_fGlideTarget = 0.4f;
    SRandomWalker::Update(&w, 1.0f);
    EXPECT_NEAR(w.m_fValue, std::fmod(6.0f + 0.5f * (0.4f + 6.2831853f - 6.0f), 6.2831853f), 1e-3f);
    SRandomWalker::Update(&w, 1.5f);
    EXPECT_FLOAT_EQ(w.m_fValue, 0.4f) << "at its target once the glide is over";
    EXPECT_EQ(w.m_nState, 0);
}

TEST_F(FxRainTest, StreaksAreAThirdAsBrightAtNightAndSplashesGrowAsTheyFade)
{
    const uint32_t nDay = CFxRain::StreakColour(0.0f), nNight = CFxRain::StreakColour(1.0f);
    EXPECT_EQ(nDay >> 24, 0x46u);
    EXPECT_EQ(nDay >> 16 & 0xFF, 23u) << "77 x 0.3";
    EXPECT_EQ(nNight >> 16 & 0xFF, 7u) << "77 x 0.1";
    EXPECT_EQ(nDay & 0xFF, 38u);
    EXPECT_EQ(nNight & 0xFF, 12u);

    SRainSplash s{{0, 5, 0}, 20.0f, 0.25f, 0.0f};
    SRainQuad q;
    CFxRainSplashes::BuildQuad(s, 1.0f, &q);
    // Corners 0 and 2 of the square are vertices 0 and 2: the diagonal of a 30-unit square at age 0.25.
    const float dx = q.m_aPositions[2][0] - q.m_aPositions[0][0], dz = q.m_aPositions[2][2] - q.m_aPositions[0][2];
    EXPECT_NEAR(dx, 30.0f, 1e-3f);
    EXPECT_NEAR(dz, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(q.m_aPositions[0][1], 5.0f) << "flat on the ground";
    EXPECT_EQ(q.m_aColours[0] & 0xFF, uint32_t(128.0f * 0.6f * 0.5f)) << "half its full colour (at night)";
    // By day the full colour doubles the base: the blue byte saturates rather than wrapping.
    s.m_fAge = 0.0f;
    CFxRainSplashes::BuildQuad(s, 0.0f, &q);
    EXPECT_EQ(q.m_aColours[0] & 0xFF, 255u);
    EXPECT_EQ(q.m_aTexCoords[5][0], 0.0f);
    EXPECT_EQ(q.m_aTexCoords[1][0], 1.0f);
}

TEST_F(FxRainTest, ATargetOutsideTheGridTakesSplashesFromTheNearestBorder)
{
    CFxRainSplashes* p = m_pRain->m_pSplashes;
    ASSERT_GT(p->m_fExtentU, 0.0f);
    const float fStep = p->m_fExtentU / CFxRainSplashes::kGridSide;
    p->m_vTarget[0] = p->m_vOrigin[0] - 50000.0f;
    p->m_vTarget[2] = p->m_vOrigin[2] + 1e30f;
    for (int32_t n = 0; n < 200; ++n)
    {
        float P[3];
        p->PickGroundPoint(P);
        EXPECT_LE(P[0], p->m_vOrigin[0] + (1100.0f / fStep + 1.5f) * fStep) << "near the first rows";
        EXPECT_GE(P[2], p->m_vOrigin[2] + p->m_fExtentV - (1100.0f / fStep + 1.5f) * fStep) << "near the last columns";
    }
    // Without a world every point keeps the probe height: out of sight.
    EXPECT_EQ(p->GetGridPoint(17, 123)[1], CFxRainSplashes::kProbeHeight);
}

TEST_F(FxRainTest, AFrameOnTheJobWorkersFillsTheStreamsAndDrawsTheBlockNineTimes)
{
    MorvaEngine::GetFrameArena()->AttachLock();
    DrawList::EnableLock();
    CJobManager jobs(2);
    Frame(0.5f);
    ASSERT_NE(m_pRain->m_pCommand, nullptr);
    jobs.WaitAll();
    // The first drop's streak as the job wrote it, against one built from the drop afterwards.
    const float* W = m_pRain->m_vWind;
    float D[3] = {W[0], W[1] - CFxRain::kFallSpeed, W[2]};
    const float f = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    for (float& d : D)
        d /= f;
    const float R[3] = {m_pRain->m_vCameraRight[0] * 5, m_pRain->m_vCameraRight[1] * 5, m_pRain->m_vCameraRight[2] * 5};
    for (int32_t n : {0, 1499})
    {
        SRainQuad q;
        CFxRain::BuildStreak(m_pRain->m_aDrops[n], D, R, CFxRain::StreakColour(m_pRain->m_fNight), &q);
        EXPECT_EQ(0, std::memcmp(m_pRain->m_Streams.m_pPositions + 18 * n, q.m_aPositions, sizeof(q.m_aPositions))) << n;
        EXPECT_EQ(m_pRain->m_Streams.m_pColours[6 * n + 3], q.m_aColours[3]);
    }
    // The streak is 30 long and 10 wide.
    const float* P = m_pRain->m_Streams.m_pPositions;
    float aSide[3], aLength[3];
    for (int32_t i = 0; i < 3; ++i)
        aSide[i] = P[3 * 0 + i] - P[3 * 1 + i], aLength[i] = P[3 * 2 + i] - P[3 * 1 + i];
    EXPECT_NEAR(std::sqrt(aSide[0] * aSide[0] + aSide[1] * aSide[1] + aSide[2] * aSide[2]), 10.0f, 1e-3f);
    EXPECT_NEAR(std::sqrt(aLength[0] * aLength[0] + aLength[1] * aLength[1] + aLength[2] * aLength[2]), 30.0f, 1e-3f);

    // The block at the snapped cell origin and at each of its eight neighbours, one cell apart.
    const float* O = m_pRain->m_vCellOrigin;
    const float* T0 = Translation(m_pRain->m_pCommand);
    ASSERT_NE(T0, nullptr);
    EXPECT_EQ(T0[0], O[0]);
    EXPECT_EQ(T0[2], O[2]);
    int32_t aSeen[3][3] = {};
    aSeen[1][1] = 1;
    for (const DrawCommand* pNeighbour : m_pRain->m_apNeighbours)
    {
        ASSERT_NE(pNeighbour, nullptr);
        const float* T = Translation(pNeighbour);
        ASSERT_NE(T, nullptr);
        const int32_t i = int32_t(std::lround((T[0] - O[0]) / CFxRain::kCell)) + 1;
        const int32_t j = int32_t(std::lround((T[2] - O[2]) / CFxRain::kCell)) + 1;
        ASSERT_TRUE(i >= 0 && i < 3 && j >= 0 && j < 3);
        ++aSeen[i][j];
        const auto* pDraw = static_cast<const DynamicDraw*>(pNeighbour->m_pPayload);
        const auto* pMain = static_cast<const DynamicDraw*>(m_pRain->m_pCommand->m_pPayload);
        EXPECT_EQ(pDraw->m_apStreams[0], pMain->m_apStreams[0]) << "the same vertices";
        EXPECT_EQ(pDraw->m_aOffsets[0], pMain->m_aOffsets[0]);
        EXPECT_EQ(pDraw->m_nVertexCount, pMain->m_nVertexCount);
    }
    for (const auto& row : aSeen)
        for (int32_t n : row)
            EXPECT_EQ(n, 1);

    // The splash job aged and drew the first 750 splashes.
    const CFxRainSplashes* pSplashes = m_pRain->m_pSplashes;
    ASSERT_EQ(pSplashes->m_nCount, 750);
    SRainQuad q;
    CFxRainSplashes::BuildQuad(pSplashes->m_aSplashes[749], pSplashes->m_fNight, &q);
    EXPECT_EQ(0, std::memcmp(pSplashes->m_Streams.m_pPositions + 18 * 749, q.m_aPositions, sizeof(q.m_aPositions)));
    for (int32_t n = 0; n < 750; ++n)
        ASSERT_LT(pSplashes->m_aSplashes[n].m_fAge, CFxRainSplashes::kLife);
}

TEST(FxRainCell, TheCellOriginSnapsXAndZToTheBlockGrid)
{
    const float aCases[][2] = {{0.0f, 0.0f}, {1499.0f, 0.0f}, {1500.0f, 1500.0f}, {4600.0f, 4500.0f}, {-1600.0f, -1500.0f}};
    for (const auto& c : aCases)
    {
        const float T[3] = {c[0], 77.0f, c[0]};
        float O[3];
        CFxRain::SnapCellOrigin(T, O);
        EXPECT_EQ(O[0], c[1]) << c[0];
        EXPECT_EQ(O[2], c[1]);
        EXPECT_EQ(O[1], 77.0f) << "height kept";
    }
}
} // namespace
