// Flames: the strength through lighting, burning and fading with a fixed effect time, the values their two
// strips and glow are drawn with, fading out early, the burst, updates without drawing, and the pair that
// burns at once; the frame's layers a burning flame fills.
#include "game/fx/fire/FxFlames.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "game/entities/presentation/GameDrawLayers.h"
#include "game/fx/FxManager.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class FxFlamesTest : public FxPoolFixture
{
protected:
    static constexpr float kDt = 0.125f; // exact in binary: the state changes land on known steps
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(11);
        SetEngineClockTime(0.0f);
        CFxManager::Get().SetFrameTime(kDt, false);
    }
    void TearDown() override
    {
        SetEngineClockTime(0.0f);
        FxPoolFixture::TearDown();
    }
    // What one drawn update wrote: the first strip's top-row height and heart colour, the second strip's
    // top-row height and the glow's grey. Strips are 36 corners (positions, colours, texture coordinates in
    // turn), the glow one quad.
    struct SDrawn
    {
        uint32_t nBytes = 0;
        float fFirstHeight = 0.0f, fSecondHeight = 0.0f;
        uint32_t nHeart = 0;
    };
    static SDrawn DrawnSince(uint32_t nBefore, float fBaseY)
    {
        SDrawn d;
        d.nBytes = DynamicGeometry::GetWriteOffset() - nBefore;
        if (d.nBytes == 0)
            return d;
        Gpu::IBuffer* pBuffer = DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex());
        const uint32_t nStrip = 36u * (12u + 4u + 8u);
        const auto* pFirst = static_cast<const float*>(DynamicGeometry::Address(pBuffer, nBefore));
        const auto* pColours = static_cast<const uint32_t*>(DynamicGeometry::Address(pBuffer, nBefore + 36u * 12u));
        const auto* pSecond = static_cast<const float*>(DynamicGeometry::Address(pBuffer, nBefore + nStrip));
        d.fFirstHeight = pFirst[1] - fBaseY; // corner 0 is top-row vertex 0
        d.fSecondHeight = pSecond[1] - fBaseY;
        d.nHeart = pColours[2]; // corner 2 is middle-row vertex 5
        return d;
    }
    const float m_aPoint[3] = {0.0f, 10.0f, 1000.0f};
};

TEST_F(FxFlamesTest, AFlameIgnitesBurnsAndFadesAtItsTimesAndDrawsTwoStripsOfItsStrength)
{
    CFxEmitter flame;
    flame.Start(m_aPoint, 1.0f, 3.0f, 0.5f, 40, 50, 10, 1.0f, 1.0f);
    ASSERT_EQ(flame.m_nState, CFxEmitter::e_Flame_Ignite);
    struct SStep
    {
        int nStep; // the update's number: t = step x 0.125
        float fStrength;
        int32_t nState; // after it
    };
    const SStep aSteps[] = {
        {1, 0.25f, CFxEmitter::e_Flame_Ignite}, {4, 1.0f, CFxEmitter::e_Flame_Ignite},
        {5, 1.0f, CFxEmitter::e_Flame_Burn},    {20, 1.0f, CFxEmitter::e_Flame_Burn},
        {21, 1.0f, CFxEmitter::e_Flame_FadeOut}, // t = 2.625 passes 3 - 0.5
        {22, 0.5f, CFxEmitter::e_Flame_FadeOut}, {24, 0.0f, CFxEmitter::e_Flame_FadeOut},
        {25, 0.0f, CFxEmitter::e_Flame_Off},
    };
    int nStep = 0;
    for (const SStep& s : aSteps)
    {
        uint32_t nBefore = 0;
        while (nStep < s.nStep)
        {
            nBefore = DynamicGeometry::GetWriteOffset();
            flame.Update(1.0f, true);
            ++nStep;
        }
        EXPECT_EQ(flame.m_nState, s.nState) << "step " << s.nStep;
        EXPECT_FLOAT_EQ(flame.GetLastStrength(), s.fStrength) << "step " << s.nStep;
        const SDrawn d = DrawnSince(nBefore, m_aPoint[1]);
        if (s.nState == CFxEmitter::e_Flame_Off)
        {
            EXPECT_EQ(d.nBytes, 0u) << "an Off flame draws nothing";
            continue;
        }
        EXPECT_EQ(d.nBytes, 2u * 36u * 24u + 4u * 24u) << "two strips and a glow quad";
        EXPECT_NEAR(d.fFirstHeight, 150.0f * s.fStrength, 1e-3f) << "step " << s.nStep;
        EXPECT_NEAR(d.fSecondHeight, 180.0f * s.fStrength, 1e-3f) << "step " << s.nStep;
        const uint32_t g = uint32_t(s.fStrength * 80.0f);
        EXPECT_EQ(d.nHeart, 0xFF000000u | (g << 16) | (g << 8) | g) << "step " << s.nStep;
    }
}

TEST_F(FxFlamesTest, AFlameShorterThanItsIgnitionBurnsTwiceAtFullStrengthThenGoesOut)
{
    CFxEmitter flame;
    flame.Start(m_aPoint, 1.0f, 0.4f, 1.0f, 40, 50, 10, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        flame.Update(1.0f, true);
    EXPECT_FLOAT_EQ(flame.GetLastStrength(), 1.0f) << "t = 0.5: still igniting at 2t";
    flame.Update(1.0f, true);
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_Burn);
    EXPECT_FLOAT_EQ(flame.GetLastStrength(), 1.0f);
    flame.Update(1.0f, true);
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_FadeOut);
    EXPECT_FLOAT_EQ(flame.GetLastStrength(), 1.0f);
    flame.Update(1.0f, true);
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_Off) << "already past its duration";
}

TEST_F(FxFlamesTest, FadingOutEarlyShortensTheBurnOnlyWhenMoreThanTheFadeIsLeft)
{
    CFxEmitter flame;
    flame.Start(m_aPoint, 1.0f, 10.0f, 0.5f, 40, 50, 10, 1.0f, 1.0f);
    for (int i = 0; i < 8; ++i) // t = 1
        flame.Update(1.0f, false);
    flame.StartFadeOut();
    EXPECT_FLOAT_EQ(flame.m_fDuration, 1.5f);
    flame.Update(1.0f, false);
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_FadeOut);
    flame.StartFadeOut();
    EXPECT_FLOAT_EQ(flame.m_fDuration, 1.5f) << "less than the fade left: unchanged";
    for (int i = 0; i < 4; ++i)
        flame.Update(1.0f, false);
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_Off) << "aged and ended without drawing";
}

TEST_F(FxFlamesTest, ABurstFlaresToOneAndAHalfCappedGreyThenSettles)
{
    CFxEmitter flame;
    flame.Start(m_aPoint, 1.0f, 10.0f, 0.5f, 40, 50, 10, 1.0f, 1.0f);
    flame.m_nState = CFxEmitter::e_Flame_Burst;
    flame.m_fTime = 0.25f;
    uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    flame.Update(1.0f, true); // t = 0.375 > 0.3
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_Settle);
    EXPECT_FLOAT_EQ(flame.GetLastStrength(), 1.5f);
    EXPECT_EQ(DrawnSince(nBefore, m_aPoint[1]).nHeart, 0xFF787878u) << "grey 120";
    for (int i = 0; i < 6; ++i) // t = 1.125
        flame.Update(1.0f, false);
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_Burn);
    nBefore = DynamicGeometry::GetWriteOffset();
    flame.m_fScale = 4.0f; // b x 80 = 80 at full strength whatever the size
    flame.Update(1.0f, true);
    EXPECT_NEAR(DrawnSince(nBefore, m_aPoint[1]).fFirstHeight, 600.0f, 1e-3f);
}

TEST_F(FxFlamesTest, APairBurnsAtFullStrengthAtOnceWithItsOwnersWordCleared)
{
    CFxEmitterPair pair;
    pair.m_nOwnerWord = 77;
    pair.Init(100000.0f);
    EXPECT_EQ(pair.m_nOwnerWord, 0u);
    for (CFxEmitter& f : pair.m_aFlames)
    {
        EXPECT_EQ(f.m_nState, CFxEmitter::e_Flame_Burn);
        EXPECT_FLOAT_EQ(f.m_fScale, 0.25f);
        EXPECT_FLOAT_EQ(f.m_fFadeTime, 0.5f);
        EXPECT_EQ(f.m_nShape2, 40);
        EXPECT_EQ(f.m_nShape1, 50);
        EXPECT_EQ(f.m_nShape0, 10);
        EXPECT_EQ(f.m_pPos, nullptr) << "the owner points it";
        f.m_pPos = m_aPoint;
        f.Update(1.0f, true);
        EXPECT_FLOAT_EQ(f.GetLastStrength(), 1.0f);
    }
}

// A frame's draw list after one update of a burning flame: its two strips in the fire-strip layer, its glow
// (blend mode 1) in layer 7, nothing in the distortion layers; drawn off, or out, it fills no layer.
TEST_F(FxFlamesTest, ABurningFlameFillsTheFireStripAndGlowLayersOfItsFrame)
{
    const auto frameLayers = [](CFxEmitter& flame, bool bDraw) {
        DynamicGeometry::EndFrame();
        DrawList::Get()->NextFrame();
        DynamicGeometry::BeginFrame();
        flame.Update(1.0f, bDraw);
        uint32_t nLayers = 0;
        for (int32_t nLayer : {int32_t(e_GameLayer_FireStrips), 7, 25, 26})
            nLayers |= DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(nLayer)) ? DrawLayerBit(nLayer) : 0u;
        return nLayers;
    };
    CFxEmitter flame;
    flame.Start(m_aPoint, 1.0f, 0.5f, 0.25f, 40, 50, 10, 1.0f, 1.0f);
    EXPECT_EQ(frameLayers(flame, true), DrawLayerBit(e_GameLayer_FireStrips) | DrawLayerBit(7)) << "igniting";
    EXPECT_EQ(frameLayers(flame, false), 0u) << "not drawn";
    for (int i = 0; i < 5; ++i) // t = 0.875: burnt, faded and out
        flame.Update(1.0f, false);
    EXPECT_EQ(frameLayers(flame, true), 0u) << "out";
    EXPECT_EQ(flame.m_nState, CFxEmitter::e_Flame_Off);
}
} // namespace
