// Decals: the per-frame pass (expiry, growth, fading colour, the frame's layer 27), the square pulled toward
// the camera, the lit colour held to a byte, the saved state, and the one-frame decals of a carcass.
#include "game/fx/pools/FxDecal.h"

#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/fx/pools/FxLevelEffects.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/objects/hazards/TaintedMeal.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
class FxDecalTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
        CFX_Decal::Clear();
        const float aCentre[3] = {0, 0, 0};
        SetViewSphere(0, aCentre, 1e6f); // view 0 sees every decal
    }
    void TearDown() override
    {
        CFX_Decal::Clear();
        ClearViews();
        FxPoolFixture::TearDown();
    }
    // Whether the frame's layer 27 holds a command; a new frame is begun.
    static bool DecalLayerHoldsCommand()
    {
        DynamicGeometry::EndFrame();
        DrawList::Get()->PublishFrame();
        const bool bHolds = DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(CFX_Decal::kDecalLayer));
        DrawList::Get()->NextFrame();
        DynamicGeometry::BeginFrame();
        return bHolds;
    }
};

TEST_F(FxDecalTest, ADecalGrowsForItsGrowthTimeFadesOutAndLeavesAfterItsExpiry)
{
    const float aUp[3] = {0, 1, 0};
    const float aPosition[3] = {10, 0, 10};
    // Growth 10 a second for 2 seconds: the speed falls by 5 a second, about 10 units in all.
    CFX_Decal::Add(aPosition, aUp, 0.0f, -1, 50.0f, false, false, true, 10.0f, 2.0f, 100.0f);
    ASSERT_EQ(CFX_Decal::GetCount(), 1);
    // A vertical normal takes the auxiliary axis (1, 0, 1): the first axis is (1, 0, 1) x up, normalised.
    EXPECT_FLOAT_EQ(CFX_Decal::GetDecal(0)->m_aFrame[0][0], -std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(CFX_Decal::GetDecal(0)->m_aFrame[0][2], std::sqrt(0.5f));
    CFxManager::Get().SetFrameTime(0.05f, false);
    for (int i = 0; i < 60; ++i)
        CFX_Decal::Update();
    EXPECT_NEAR(CFX_Decal::GetDecal(0)->m_fSize, 60.0f, 0.5f);
    EXPECT_EQ(CFX_Decal::GetDecal(0)->m_fGrowthSpeed, 0.0f);
    EXPECT_TRUE(DecalLayerHoldsCommand());

    // The colour: opaque grey until the last 5 seconds, then alpha 51 a second left.
    SFxDecal decal = *CFX_Decal::GetDecal(0);
    decal.m_fExpiry = 3.0f;
    EXPECT_EQ(CFX_Decal::GetDrawColour(decal, 0.0f), 0x99808080u);
    EXPECT_EQ(CFX_Decal::GetDrawColour(decal, -10.0f), 0xFF808080u);
    EXPECT_EQ(CFX_Decal::GetDrawColour(decal, 3.0f), 0x00808080u);

    // A decal past its expiry leaves at the next pass; the one moved into its place is still examined.
    CFX_Decal::Add(aPosition, aUp, 0.0f, -1, 50.0f, false, false, true, 0.0f, 0.0f, -1.0f);
    CFX_Decal::Add(aPosition, aUp, 0.0f, -1, 50.0f, false, false, true, 0.0f, 0.0f, -1.0f);
    ASSERT_EQ(CFX_Decal::GetCount(), 3);
    CFX_Decal::Update();
    EXPECT_EQ(CFX_Decal::GetCount(), 1);
    EXPECT_TRUE(DecalLayerHoldsCommand()) << "the lasting one is still drawn";
    CFX_Decal::Clear();
    CFX_Decal::Update();
    EXPECT_FALSE(DecalLayerHoldsCommand()) << "no decal, nothing queued";
}

TEST_F(FxDecalTest, TheSquareIsPulledTowardTheCameraAndALitColourStaysInItsByte)
{
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    // 250 units from the camera, size 100: the lasting decal's square 50 toward it (at most d - 200); the
    // one-frame decal's 200 (2 x size).
    const float aPosition[3] = {aCamera[0], aCamera[1], aCamera[2] + 250.0f};
    const float aNormal[3] = {0.3f, 0.2f, -1.0f};
    const DynamicDraw* pDraw = DrawDecalNow(aPosition, aNormal, 0.5f, -1, 0x80FF0000u, 100.0f, false, false, false, 27);
    ASSERT_NE(pDraw, nullptr);
    const auto* pPositions =
        static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
    const auto* pColours =
        static_cast<const uint32_t*>(DynamicGeometry::Address(pDraw->m_apStreams[11], pDraw->m_aOffsets[11]));
    float fCentreZ = 0.0f;
    for (int v = 0; v < 4; ++v)
    {
        fCentreZ += 0.25f * pPositions[3 * v + 2];
        EXPECT_EQ(pColours[v], ColourStreamWord(0x80FF0000u));
    }
    EXPECT_NEAR(fCentreZ, aPosition[2] - 200.0f, 1e-2f);

    // Lit by a bright ambient light: each channel held to 255 instead of spilling into the next.
    CDayNightCycle::Create();
    ASSERT_NE(CDayNightCycle::Get(), nullptr);
    for (int c = 0; c < 3; ++c)
        CDayNightCycle::Get()->m_AmbientColor[c] = 0.9f;
    SFxDecal lit;
    lit.m_bLit = 1;
    lit.m_fExpiry = 100.0f;
    EXPECT_EQ(CFX_Decal::GetDrawColour(lit, 0.0f), 0xFFFFFFFFu);
    CDayNightCycle::Get()->m_AmbientColor[0] = 0.5f;
    EXPECT_EQ(CFX_Decal::GetDrawColour(lit, 0.0f), 0xFFC0FFFFu) << "384 x 0.5 = 192";
    CDayNightCycle::Destroy();
}
} // namespace

// The saved state gives back every decal (its frame through the quaternion, turned decals too) and leaves the
// decals as they were when it is short, counts more than the ring holds or carries a value that is not finite.
TEST_F(FxDecalTest, TheSavedStateGivesTheDecalsBackAndADamagedOneChangesNothing)
{
    const float aPosition[3] = {10, 5, -20};
    const float aSlanted[3] = {0.3f, -1.0f, 0.2f};
    const float aUp[3] = {0, 1, 0};
    CFX_Decal::Add(aPosition, aSlanted, 1.2f, 0x100E7, 40.0f, true, true, false, 6.0f, 2.0f, 30.0f);
    CFX_Decal::Add(aPosition, aUp, 4.0f, 65558, 26.0f, false, false, true, 0.0f, 1.0f, 100.0f);
    const SFxDecal aBefore[2] = {*CFX_Decal::GetDecal(0), *CFX_Decal::GetDecal(1)};

    std::vector<uint8_t> state(CFX_Decal::GetStateSize(), 0xCD);
    ASSERT_EQ(CFX_Decal::GetStateSize(), 5604u);
    ASSERT_EQ(CFX_Decal::SaveState(state.data(), state.size()), 5604u);
    EXPECT_EQ(state[5600], 2);
    EXPECT_EQ(state[56 + 12], 0x16); // the second decal's texture, little-endian, after its position
    CFX_Decal::Clear();
    ASSERT_EQ(CFX_Decal::LoadState(state.data(), state.size()), 5604u);
    ASSERT_EQ(CFX_Decal::GetCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const SFxDecal& a = aBefore[i];
        const SFxDecal& b = *CFX_Decal::GetDecal(i);
        EXPECT_EQ(b.m_nTexture, a.m_nTexture);
        EXPECT_EQ(b.m_bLit, a.m_bLit);
        EXPECT_EQ(b.m_bFlipA, a.m_bFlipA);
        EXPECT_EQ(b.m_bFlipB, a.m_bFlipB);
        for (float f : {b.m_fSize - a.m_fSize, b.m_fGrowthSpeed - a.m_fGrowthSpeed,
                        b.m_fGrowthDeceleration - a.m_fGrowthDeceleration, b.m_fExpiry - a.m_fExpiry,
                        b.m_fCreation - a.m_fCreation, b.m_vPos[0] - a.m_vPos[0], b.m_vPos[2] - a.m_vPos[2]})
            EXPECT_EQ(f, 0.0f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(b.m_aFrame[r][c], a.m_aFrame[r][c], 1e-5f) << "decal " << i << " row " << r;
    }

    // Damaged states: the two decals stay.
    struct SCase
    {
        const char* szName;
        size_t nOffset;
        std::vector<uint8_t> bytes;
        size_t nSize;
    };
    const float fNan = std::nanf("");
    std::vector<uint8_t> nan(4);
    std::memcpy(nan.data(), &fNan, 4);
    const SCase aCases[] = {
        {"short", 0, {}, 5603},
        {"count 101", 5600, {101, 0, 0, 0}, 5604},
        {"count negative", 5600, {0xFF, 0xFF, 0xFF, 0xFF}, 5604},
        {"size not finite", 56 + 16, nan, 5604},
        {"quaternion not finite", 56 + 52, nan, 5604},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> damaged = state;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + std::ptrdiff_t(c.nOffset));
        CFX_Decal::LoadState(damaged.data(), c.nSize);
        ASSERT_EQ(CFX_Decal::GetCount(), 2) << c.szName;
        EXPECT_EQ(CFX_Decal::GetDecal(1)->m_fSize, aBefore[1].m_fSize) << c.szName;
    }
    EXPECT_EQ(CFX_Decal::SaveState(state.data(), 100), 0u);
}

// A carcass draws its ground decal and its three stains as decals of the frame once the effects answer the
// levels: grey and opaque, the ground decal's square pulled 2 x its size toward the camera; nothing when view
// 0 does not see it.
TEST_F(FxDecalTest, ACarcassLaysItsGroundDecalAndStainsInTheFrame)
{
    InstallLevelEffects();
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    CTaintedMeal carcass;
    carcass.m_vPosition = {aCamera[0], aCamera[1], aCamera[2] + 1000.0f};
    carcass.Reset();
    const uint32_t nStart = DynamicGeometry::GetWriteOffset();
    carcass.DrawOverlays();
    constexpr uint32_t kQuadBytes = 4u * (12u + 4u + 8u); // positions, colours, texture coordinates
    ASSERT_EQ(DynamicGeometry::GetWriteOffset() - nStart, 4u * kQuadBytes) << "the ground decal and three stains";
    const auto* p = static_cast<const float*>(
        DynamicGeometry::Address(DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex()), nStart));
    float fCentreZ = 0.0f;
    for (int v = 0; v < 4; ++v)
        fCentreZ += 0.25f * p[3 * v + 2];
    EXPECT_NEAR(fCentreZ, carcass.m_vPosition.z - 2.0f * CTaintedMeal::kDecalSize, 1e-2f);
    const auto* pColours = reinterpret_cast<const uint32_t*>(p + 12);
    EXPECT_EQ(pColours[0], ColourStreamWord(0xFF808080u));
    EXPECT_TRUE(DecalLayerHoldsCommand());

    // Out of view 0's sight: nothing.
    ClearViews();
    const float aElsewhere[3] = {0.0f, 0.0f, 1e8f};
    SetViewSphere(0, aElsewhere, 10.0f);
    const uint32_t nHidden = DynamicGeometry::GetWriteOffset();
    carcass.DrawOverlays();
    EXPECT_EQ(DynamicGeometry::GetWriteOffset(), nHidden);
    EXPECT_FALSE(DecalLayerHoldsCommand());
    carcass.UnlinkFromCell();
    SetLevelEffects(nullptr);
    CTaintedMeal::SetDecalDrawer(nullptr);
}
