// Tracers and electric arcs over stepped frames: puffs at their pace and at most three alive, the streak
// dark without a puff, the thirteen bolts renewing, the arc's light taken and given back, flow pairs every
// 135 units (skipped when the sprite list is full), a zero direction left unnormalised, and the tuning
// values in the debug menu once, in order at their defaults.
#include "game/fx/trails/FxBulletTracers.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
class FxBulletTracersTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(21);
        CFxManager::Get().SetFrameTime(0.0f, false);
    }
    static void Step(float dt) { CFxManager::Get().SetFrameTime(dt, false); }
    int32_t CountSprites(int32_t nTexture)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_nTexture == nTexture ? 1 : 0;
        return n;
    }
    const float m_aAt[3] = {0.0f, 100.0f, 0.0f};
    const float m_aDir[3] = {0.0f, 0.0f, 10.0f};
};

TEST_F(FxBulletTracersTest, ATracerPuffsAtOnceThenEveryFewHundredthsWithAtMostThreeAlive)
{
    SBulletTracer tracer;
    tracer.Reset();
    EXPECT_GE(tracer.fFlashTime, 0.0f);
    EXPECT_LE(tracer.fFlashTime, 0.15f);
    tracer.Update(m_aAt, m_aDir); // dt 0: the timer is at 0
    EXPECT_EQ(tracer.CountLivePuffs(), 1);
    EXPECT_FLOAT_EQ(tracer.afDirection[2], 1.0f) << "normalised";
    Step(0.01f);
    int32_t nMax = 0;
    for (int i = 0; i < 100; ++i)
    {
        tracer.Update(m_aAt, m_aDir);
        nMax = std::max(nMax, tracer.CountLivePuffs());
    }
    EXPECT_LE(nMax, 3);
    EXPECT_GE(nMax, 1);

    // Drawn: every live puff and the streak; without a puff the streak's front is grey 0.
    for (SBulletTracer::SPuff& p : tracer.aPuffs)
        p.fAge = -1.0f;
    tracer.fTime = 10.0f; // long past its flash
    const uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    tracer.Draw();
    EXPECT_EQ(DynamicGeometry::GetWriteOffset() - nBefore, 4u * 24u) << "the streak alone";
    Gpu::IBuffer* pBuffer = DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex());
    const auto* pColours = static_cast<const uint32_t*>(DynamicGeometry::Address(pBuffer, nBefore + 4u * 12u));
    bool bFrontBlack = false;
    for (int v = 0; v < 4; ++v)
        bFrontBlack = bFrontBlack || pColours[v] == 0xFF000000u;
    EXPECT_TRUE(bFrontBlack) << "front grey 0 with alpha 255";
}

TEST_F(FxBulletTracersTest, AnArcTakesALightDropsFlowPairsEvery135UnitsAndGivesTheLightBack)
{
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    ObjectListClear();
    LightsManager::GetInstance();
    CFxLightPool::Init(2, 0);
    SElectricArc arc;
    arc.Init();
    EXPECT_TRUE(AreFxTuningValuesRegistered());
    const int32_t nFloats = GetDebugMenu().GetFloatCount();
    SElectricArc other;
    other.Init();
    EXPECT_EQ(GetDebugMenu().GetFloatCount(), nFloats) << "registered once a run";

    Step(0.05f);
    float aAt[3] = {0.0f, 100.0f, 0.0f};
    arc.Update(aAt, m_aDir);
    ASSERT_NE(arc.GetLight(), nullptr);
    EXPECT_FLOAT_EQ(arc.GetLight()->m_pLight->m_fRange, 1200.0f);
    EXPECT_EQ(CountSprites(SElectricArc::kFlowGlowTexture), 1) << "the first flow pair at the start";
    EXPECT_EQ(CountSprites(SElectricArc::kFlowTexture), 1);
    EXPECT_EQ(arc.bStart, 0);

    aAt[2] = 400.0f; // 400 units in one step: pairs at 135 and 270, 130 kept
    arc.Update(aAt, m_aDir);
    EXPECT_EQ(CountSprites(SElectricArc::kFlowGlowTexture), 3);
    EXPECT_FLOAT_EQ(arc.afFlowPoint[2], 270.0f);
    aAt[2] = 405.0f; // 135 from the last pair
    while (m_pPool->AllocSprite())
    {
    }
    arc.Update(aAt, m_aDir);
    EXPECT_FLOAT_EQ(arc.afFlowPoint[2], 405.0f) << "a full list skips the sprites, the flow point moves on";

    // A step far across the world (a broken or forged position): nothing is dropped along it, and the flow
    // goes on from where the projectile now is (a float distance of 1e12 would never shrink by 135).
    m_pPool->Clear();
    aAt[2] = 1.0e12f;
    arc.Update(aAt, m_aDir);
    EXPECT_EQ(CountSprites(SElectricArc::kFlowGlowTexture), 0);
    EXPECT_FLOAT_EQ(arc.afFlowPoint[2], 1.0e12f);

    // Thirteen bolts drawn with the glow and the trail.
    const uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    arc.Draw();
    EXPECT_EQ(DynamicGeometry::GetWriteOffset() - nBefore, (13u + 1u + 1u) * 4u * 24u);

    arc.ReleaseLight();
    EXPECT_EQ(arc.GetLight(), nullptr);
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 2);
    CFxLightPool::Free();
    ObjectListClear();
    LightsManager::DestroyInstance();
}

TEST_F(FxBulletTracersTest, BoltsRenewWithinTheirTimeAndAZeroDirectionStaysZero)
{
    SElectricArc arc;
    arc.Init();
    const float fFirst = arc.aBolts[0].fSize;
    const float aZero[3] = {0.0f, 0.0f, 0.0f};
    Step(0.1f);
    for (int i = 0; i < 8; ++i) // 0.8 s: every bolt renewed at least once
        arc.Update(m_aAt, aZero);
    EXPECT_NE(arc.aBolts[0].fSize, fFirst);
    for (const SArcBolt& b : arc.aBolts)
    {
        EXPECT_GT(b.fTimer, 0.0f);
        EXPECT_LE(b.fSize, GetFxTuning().fLightningSize);
        EXPECT_GE(b.fSize, 0.3f * GetFxTuning().fLightningSize - 1e-3f);
    }
    EXPECT_EQ(arc.afDirection[0], 0.0f);
    EXPECT_EQ(arc.afDirection[2], 0.0f);
    EXPECT_FALSE(std::isnan(arc.afDirection[1])) << "never divided by its zero length";
}
} // namespace

// The start-up registers the tuning values (before any arc exists): the debug menu lists the eight labels in
// order, each at its default.
TEST_F(FxBulletTracersTest, TheTuningValuesShowInTheDebugMenuInOrderAtTheirDefaults)
{
    RegisterFxTuningValues();
    ASSERT_TRUE(AreFxTuningValuesRegistered());
    const int32_t nFloats = GetDebugMenu().GetFloatCount();
    RegisterFxTuningValues();
    EXPECT_EQ(GetDebugMenu().GetFloatCount(), nFloats) << "once a run";

    CDebugMenu& menu = GetDebugMenu();
    const int32_t nMode = menu.GetMode();
    menu.SetMode(CDebugMenu::e_ModeMenu);
    std::vector<CDebugMenu::SLine> lines(2 * CDebugMenu::kMaxEntries);
    const int nLines = menu.BuildLines(lines.data(), int(lines.size()));
    menu.SetMode(nMode);
    const char* const aExpected[] = {"FX max radius : 31.", "FX part size : 65.", "FX part speed : 6.",
                                     "FX part color : 33.", "FX lightning size : 70.", "FX trail size : 440.",
                                     "FX flow size min : 50.", "FX flow size max : 500."};
    int nNext = 0;
    for (int i = 0; i < nLines && nNext < int(std::size(aExpected)); ++i)
        if (std::strncmp(lines[i].m_sText, aExpected[nNext], std::strlen(aExpected[nNext])) == 0)
            ++nNext;
    EXPECT_EQ(nNext, int(std::size(aExpected))) << "missing or out of order from " << aExpected[std::min(nNext, 7)];
}
