// The network statistics of a character: nothing while the display is off or on the simulating peer; on
// another peer a state that arrives late is sampled dark red, one on time dark green, and the two curve
// sets go back to the pool of 20 when the character stops.
#include "game/entities/entity/NetworkStat.h"

#include "engine/foundation/debug/DebugCurvePool.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/EntityDataManager.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

namespace
{
class CDisplayValues : public CTestValues
{
public:
    bool IsNetworkDebugDisplay() const override { return bDisplay; }
    bool bDisplay = true;
};

class NetworkStatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = SetMainGameValues(&m_Values);
        m_fClock = GetEngineClockTime();
        SetEngineClockTime(50.0f);
        m_Entity.SetSimulatedHere(false); // a character of another peer
        m_pStat = new CGameComponent_NetworkStat;
        m_Entity.AddComponent(m_pStat);
        m_pStat->Reset();
        float p[3] = {0, 0, 0};
        CKelvarCamera::UnprojectFromScreen(0, 320.0f, 240.0f, p, 0.5f); // on screen
        m_Entity.position.x = p[0], m_Entity.position.y = p[1], m_Entity.position.z = p[2];
    }
    void TearDown() override
    {
        m_pStat->GetDraw()->Deactivate();
        SetEngineClockTime(m_fClock);
        SetMainGameValues(m_pPrevious);
    }
    CDisplayValues m_Values;
    IMainGameValues* m_pPrevious = nullptr;
    float m_fClock = 0.0f;
    CTestEntity m_Entity{0};
    CGameComponent_NetworkStat* m_pStat = nullptr;
};
} // namespace

TEST_F(NetworkStatTest, LateAndTimelyStatesAreSampledInTheirColours)
{
    const int32_t nBefore = DebugCurvePool::GetInUseCount();
    m_Values.bDisplay = false;
    m_pStat->GetDraw()->ReceiveTimedState(nullptr, 0, 50.0f);
    m_pStat->GetDraw()->Update();
    EXPECT_EQ(m_pStat->GetPacketCurves(), nullptr) << "the display is off";

    m_Values.bDisplay = true;
    m_pStat->GetDraw()->ReceiveTimedState(nullptr, 0, 40.0f); // long before the interpolation point: late
    m_pStat->GetDraw()->Update();
    SDebugCurveSet* pPackets = m_pStat->GetPacketCurves();
    ASSERT_NE(pPackets, nullptr) << "on screen: the sets are taken";
    ASSERT_NE(m_pStat->GetClockCurves(), nullptr);
    EXPECT_EQ(DebugCurvePool::GetInUseCount(), nBefore + 2);
    EXPECT_STREQ(pPackets->pName, "Network packets");
    ASSERT_NE(DebugCurvePool::GetLastSample(*pPackets), nullptr);
    EXPECT_EQ(uint32_t(DebugCurvePool::GetLastSample(*pPackets)->m_nTag), CGameComponent_NetworkStat::kColourLate);
    EXPECT_NEAR(DebugCurvePool::GetLastSample(*m_pStat->GetClockCurves())->m_fY,
                40.0f - (50.0f - CEntityDataManager::GetInterpolationTime()), 1e-3f);

    m_pStat->GetDraw()->ReceiveTimedState(nullptr, 0, 50.0f); // after the interpolation point
    m_pStat->GetDraw()->Update();
    EXPECT_EQ(uint32_t(DebugCurvePool::GetLastSample(*pPackets)->m_nTag), CGameComponent_NetworkStat::kColourOnTime);
    const int32_t nPackets = DebugCurvePool::GetSampleCount(*pPackets);
    m_pStat->GetDraw()->Update(); // no state this frame: the packets curve gets nothing
    EXPECT_EQ(DebugCurvePool::GetSampleCount(*pPackets), nPackets);

    m_Entity.SetSimulatedHere(true);
    m_pStat->GetDraw()->Update();
    EXPECT_EQ(m_pStat->GetPacketCurves(), nullptr) << "the simulating peer gives its sets back";
    EXPECT_EQ(DebugCurvePool::GetInUseCount(), nBefore);
}

TEST(DebugCurvePool, TwentySetsAtMost)
{
    SDebugCurveSet* apSets[DebugCurvePool::kSets + 1] = {};
    const int32_t nBefore = DebugCurvePool::GetInUseCount();
    int32_t nTaken = 0;
    for (auto*& p : apSets)
        if ((p = DebugCurvePool::Take()) != nullptr)
            ++nTaken;
    EXPECT_EQ(nTaken, DebugCurvePool::kSets - nBefore);
    for (auto* p : apSets)
        DebugCurvePool::Give(p);
    EXPECT_EQ(DebugCurvePool::GetInUseCount(), 0);
}

// A held set shows over its character as a panel at its screen position with a bar per sample of the last
// two seconds, the newest at the right edge, its height the sample's share of the curve's range, in the
// sample's colour; older samples are off the panel.
TEST_F(NetworkStatTest, ASetShowsAsAPanelWithABarPerRecentSample)
{
    using C = CGameComponent_NetworkStat;
    SDebugCurveSet* pSet = DebugCurvePool::Take();
    ASSERT_NE(pSet, nullptr);
    pSet->aScreen[0] = 0.4f, pSet->aScreen[1] = 0.3f;
    const struct
    {
        float fTime, fValue;
        uint32_t nColour;
    } kSamples[] = {{46.0f, 9.0f, C::kColourLate}, // 4 s old: off the panel
                    {49.0f, -0.1f, C::kColourLate},
                    {50.0f, 0.1f, C::kColourOnTime}};
    for (const auto& s : kSamples)
    {
        DebugCurvePool::AddSample(*pSet, s.fTime, s.fValue, s.nColour);
        DebugCurvePool::UpdateCurves(*pSet);
    }
    C::SStatRect r[C::kMaxStatRects];
    ASSERT_EQ(C::LayoutCurves(*pSet, 50.0f, r, C::kMaxStatRects), 3);
    const float fBottom = 0.3f + C::kPanelHeight;
    EXPECT_FLOAT_EQ(r[0].fLeft, 0.4f);
    EXPECT_FLOAT_EQ(r[0].fTop, 0.3f);
    EXPECT_FLOAT_EQ(r[0].fRight, 0.4f + C::kPanelWidth);
    EXPECT_EQ(r[0].nColour, C::kPanelColour);
    // The newest: at the right edge; the curve's range runs from -1 (its bounds' start) to 9, so 0.1 rises
    // 1.1 / 10 of the height.
    EXPECT_FLOAT_EQ(r[1].fRight, 0.4f + C::kPanelWidth);
    EXPECT_NEAR(fBottom - r[1].fTop, C::kPanelHeight * 1.1f / 10.0f, 1e-6f);
    EXPECT_EQ(r[1].nColour, C::kColourOnTime);
    // One second older: half way across.
    EXPECT_FLOAT_EQ(r[2].fRight, 0.4f + C::kPanelWidth * 0.5f);
    EXPECT_NEAR(fBottom - r[2].fTop, C::kPanelHeight * 0.9f / 10.0f, 1e-6f);
    EXPECT_EQ(r[2].nColour, C::kColourLate);
    EXPECT_EQ(C::LayoutCurves(*pSet, 50.0f, r, 2), 2) << "no more than asked";
    DebugCurvePool::Give(pSet);
}
