// Screen effects drawn on the OpenGL device (headless, EGL surfaceless on llvmpipe without a GPU) from the
// stub shaders' GLSL: pool targets filled and read back through the bitmap table. Where no OpenGL context
// can be made the tests fail with the reason; ROOKFIELD_SKIP_GL_TESTS=1 skips them instead.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/EngineExtensions/EffectLibraryShaders.h"
#include "engine/render/EngineExtensions/Bloom/BloomEffects.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/render/frame/passes/RenderTargetPool.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr int32_t kWidth = 64, kHeight = 48; // the fixture's back buffer

class GlScreenEffectsTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            GTEST_SKIP() << "OpenGL tests skipped";
        const uint32_t nSaved = Gpu::GetDeviceChoice();
        Gpu::SetDeviceChoice(Gpu::e_DeviceOpenGL);
        EffectFixture::SetUp();
        Gpu::SetDeviceChoice(nSaved);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Gpu::e_DeviceOpenGL, Gpu::LastDeviceChoiceReport().m_nDevice)
            << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
        RenderTargetPool::FreeLevelPool();
        ASSERT_NE(nullptr, RenderTargetPool::CreateLevelPool());
        ResetEffectEnvironment();
        ResetBloomPassRegisters();
        ReleaseBloomTargets();
        *GetScreenFrameTargets() = SScreenFrameTargets();
    }
    void TearDown() override
    {
        if (HasFailure() && m_pDisplay && Dev())
            for (const Gpu::SDeviceMessage& m : Dev()->GetMessages())
                ADD_FAILURE() << "device: " << m.m_sText;
        ReleaseBloomTargets();
        *GetScreenFrameTargets() = SScreenFrameTargets();
        RenderTargetPool::FreeLevelPool();
        ResetEffectEnvironment();
        ResetBloomPassRegisters();
        EffectFixture::TearDown();
    }
    void StubPair(const char* szName)
    {
        Stub(szName, true);
        Stub(szName, false);
    }
    int32_t Target(int32_t w, int32_t h)
    {
        RenderTargetDesc d;
        d.m_nWidth = w;
        d.m_nHeight = h;
        d.m_nFormat = 2;
        d.m_bInUse = 1;
        RenderTargetPoolEntry* p = RenderTargetPool::GetLevelPool()->Add(d);
        return p ? p->m_nBitmap : -1;
    }
    // Every texel of a kWidth x kHeight target: grey levels by place.
    void Fill(int32_t nBitmap, const std::function<uint8_t(int32_t, int32_t)>& grey)
    {
        uint32_t nPitch = 0;
        auto* p = static_cast<uint8_t*>(BitmapLock(nBitmap, 0, 0, &nPitch));
        ASSERT_NE(nullptr, p);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                uint8_t* t = p + size_t(y) * nPitch + size_t(x) * 4;
                t[0] = t[1] = t[2] = grey(x, y);
                t[3] = 0xFF;
            }
        BitmapUnlock(nBitmap, 0);
    }
    // The red channel of each texel (the targets hold greys).
    std::vector<int> Read(int32_t nBitmap)
    {
        uint32_t nPitch = 0;
        const auto* p = static_cast<const uint8_t*>(BitmapLock(nBitmap, 0, 0, &nPitch));
        std::vector<int> out;
        if (!p)
            return out;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                out.push_back(p[size_t(y) * nPitch + size_t(x) * 4]);
        BitmapUnlock(nBitmap, 0);
        return out;
    }
};

// The glow's selection: of the input, only what rises above the bright threshold reaches the output (a white
// patch selected whole, the dim grey about it nothing). While the distance fog is on, the selection fades
// towards the top of the screen, where the fog lies: a patch at the top is then selected hardly at all.
TEST_F(GlScreenEffectsTest, BloomFogSelectKeepsTheBrightPartsAndFadesUnderTheFog)
{
    StubPair("BloomFogSelectShader");
    Stub("BloomFogSelectGradShader", false);
    struct SCase
    {
        uint8_t nFogAlpha;
        int32_t nPatchY; // the patch's top row (8 x 8 texels, centred across)
        int nMin, nMax;  // what the patch's middle gives
    };
    // The gradient's share at the patch's middle row: v * 1.5 with v = (row + 0.5) / 48.
    const SCase aCases[] = {{0, 20, 250, 255}, {128, 20, 180, 210}, {0, 0, 250, 255}, {128, 0, 25, 50}};
    const int32_t nSource = Target(kWidth, kHeight), nOutput = Target(kWidth, kHeight);
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(::testing::Message() << "fog alpha " << int(c.nFogAlpha) << ", patch at row " << c.nPatchY);
        UpdateEffectEnvironment([&](SEffectEnvironment& e) { e.m_aFogColour[3] = c.nFogAlpha; });
        const int32_t nTop = c.nPatchY;
        Fill(nSource, [&](int32_t x, int32_t y) {
            return uint8_t(x >= 28 && x < 36 && y >= nTop && y < nTop + 8 ? 0xFF : 0x40);
        });
        Fill(nOutput, [](int32_t, int32_t) { return uint8_t(0x80); });
        SetOnItem(GameSemantic(e_GameInputBitmap0), nSource);
        SetOnItem(GameSemantic(e_GameOutputBitmap), nOutput);
        ASSERT_EQ(1, Run(&DrawBloomFogSelect));
        DrawFullScreenQuad(true);
        const std::vector<int> out = Read(nOutput);
        ASSERT_EQ(out.size(), size_t(kWidth) * kHeight);
        const auto at = [&](int32_t x, int32_t y) { return out[size_t(y) * kWidth + size_t(x)]; };
        EXPECT_GE(at(32, nTop + 4), c.nMin);
        EXPECT_LE(at(32, nTop + 4), c.nMax);
        EXPECT_EQ(at(2, kHeight - 2), 0) << "the dim grey is below the threshold; the output is replaced";
        EXPECT_EQ(at(40, nTop + 4), 0);
    }
    EXPECT_EQ(-1, Run(&DrawBloomFogSelect, 1)) << "one pass";
}

// The glow: a white patch in the composite lights the scene target where it lies and about it, through the
// bloom bitmaps' separable passes and the final bloom that binding the trigger bitmap draws; the composite's
// dim grey stays below the threshold and adds nothing, and the composite itself is left as it was.
TEST_F(GlScreenEffectsTest, BloomGlowSpreadsTheBrightPartsIntoTheScene)
{
    StubPair("BloomFogSelectShader");
    Stub("BloomFogSelectGradShader", false);
    StubPair("BloomSeparable15TapHorizontal");
    StubPair("BloomSeparable15TapVertical");
    StubPair("FinalRenderBloom");
    UpdateEffectEnvironment([](SEffectEnvironment& e) { e.m_aFogColour[3] = 0; });
    constexpr int kScene = 0x1A;
    SScreenFrameTargets* p = GetScreenFrameTargets();
    p->m_nCompositeTarget = Target(kWidth, kHeight);
    p->m_nSceneTarget = Target(kWidth, kHeight);
    CreateBloomBitmaps();
    CreateBloomTargets();
    Fill(p->m_nCompositeTarget,
         [](int32_t x, int32_t y) { return uint8_t(x >= 28 && x < 36 && y >= 20 && y < 28 ? 0xFF : 0x40); });
    Fill(p->m_nSceneTarget, [](int32_t, int32_t) { return uint8_t(kScene); });
    IncrementFrameNumber();
    DrawBloomGlow();
    const std::vector<int> scene = Read(p->m_nSceneTarget);
    ASSERT_EQ(scene.size(), size_t(kWidth) * kHeight);
    const auto at = [&](int32_t x, int32_t y) { return scene[size_t(y) * kWidth + size_t(x)]; };
    EXPECT_GT(at(32, 24), kScene + 40) << "the patch glows";
    EXPECT_GT(at(40, 24), kScene + 5) << "the glow spreads beside it";
    EXPECT_GT(at(32, 24), at(40, 24)) << "and fades away from it";
    EXPECT_NEAR(at(2, kHeight - 2), kScene, 2) << "far from the patch the scene is as it was";
    EXPECT_EQ(Read(p->m_nCompositeTarget)[size_t(24) * kWidth + 32], 0xFF);
    EXPECT_EQ(p->m_nCompositeTarget, GetScreenFrameTargets()->m_nCompositeTarget);
}

// The volume fog map carried on: the update copies the finished map into the current target (where the
// frame then draws its quads), and finishing makes that target the finished one; a disabled map is left
// alone.
TEST_F(GlScreenEffectsTest, VolumeFogUpdateCarriesTheFinishedMapIntoTheNextOne)
{
    StubPair("VolumeFogUpdate");
    VolumeFogMap* pMap = VolumeFogMap::Create(RenderTargetPool::GetLevelPool(), "");
    ASSERT_NE(nullptr, pMap);
    const int32_t nFinished = pMap->GetFinishedTargetBitmap();
    const int32_t nOther = pMap->GetTarget(0)->m_nBitmap == nFinished ? pMap->GetTarget(1)->m_nBitmap
                                                                      : pMap->GetTarget(0)->m_nBitmap;
    // One byte a texel: the finished map's left half dense (200), its right half thin (40).
    const auto fill = [](int32_t nBitmap, const std::function<uint8_t(int32_t)>& byColumn) {
        uint32_t nPitch = 0;
        auto* p = static_cast<uint8_t*>(BitmapLock(nBitmap, 0, 0, &nPitch));
        ASSERT_NE(nullptr, p);
        const int32_t w = BitmapGetWidth(nBitmap), h = BitmapGetHeight(nBitmap), nBytes = int32_t(nPitch) / w;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                std::memset(p + size_t(y) * nPitch + size_t(x * nBytes), byColumn(x), size_t(nBytes));
        BitmapUnlock(nBitmap, 0);
    };
    const auto texel = [](int32_t nBitmap, int32_t x, int32_t y) {
        uint32_t nPitch = 0;
        const auto* p = static_cast<const uint8_t*>(BitmapLock(nBitmap, 0, 0, &nPitch));
        const int32_t nBytes = int32_t(nPitch) / BitmapGetWidth(nBitmap);
        const int v = p ? p[size_t(y) * nPitch + size_t(x * nBytes)] : -1;
        BitmapUnlock(nBitmap, 0);
        return v;
    };
    fill(nFinished, [](int32_t x) { return uint8_t(x < VolumeFogMap::kMapSize / 2 ? 200 : 40); });
    fill(nOther, [](int32_t) { return uint8_t(0); });

    pMap->SetEnabled(false);
    EXPECT_EQ(-1, pMap->BeginUpdate());
    pMap->FinishUpdate();
    EXPECT_EQ(nFinished, pMap->GetFinishedTargetBitmap()) << "a disabled map keeps its finished target";
    EXPECT_EQ(0, texel(nOther, 10, 10));

    pMap->SetEnabled(true);
    ASSERT_EQ(nOther, pMap->BeginUpdate()) << "the current target is drawn into";
    EXPECT_EQ(200, texel(nOther, 10, 300));
    EXPECT_EQ(40, texel(nOther, 500, 300));
    EXPECT_EQ(nFinished, pMap->GetFinishedTargetBitmap()) << "until finished";
    pMap->FinishUpdate();
    EXPECT_EQ(nOther, pMap->GetFinishedTargetBitmap());
    pMap->FinishUpdate();
    EXPECT_EQ(nOther, pMap->GetFinishedTargetBitmap()) << "one swap per update";
    VolumeFogMap::Destroy();
}

// The selection's outline: the selection colour where the mask ends (a ring about the selected square), the
// scene kept inside the mask and away from it; the colour is the one set.
TEST_F(GlScreenEffectsTest, SelectionOutlineRingsTheMaskInTheSelectionColour)
{
    StubPair("SelectionDrawShader");
    const int32_t nMask = Target(kWidth, kHeight), nScene = Target(kWidth, kHeight);
    {
        uint32_t nPitch = 0;
        auto* p = static_cast<uint8_t*>(BitmapLock(nMask, 0, 0, &nPitch));
        ASSERT_NE(nullptr, p);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                uint8_t* t = p + size_t(y) * nPitch + size_t(x) * 4;
                t[0] = t[1] = t[2] = 0xFF;
                t[3] = x >= 24 && x < 40 && y >= 16 && y < 32 ? 0xFF : 0x00; // the mask is its alpha
            }
        BitmapUnlock(nMask, 0);
    }
    struct SCase
    {
        float r, g, b;
        bool bSet;
    };
    const SCase aCases[] = {{1.0f, 0.8f, 0.2f, false}, {0.0f, 1.0f, 1.0f, true}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(::testing::Message() << "colour " << c.r << ", " << c.g << ", " << c.b);
        if (c.bSet)
            SetSelectionColour(c.r, c.g, c.b);
        Fill(nScene, [](int32_t, int32_t) { return uint8_t(0x40); });
        SetOnItem(GameSemantic(e_GameInputBitmap0), nMask);
        SetOnItem(GameSemantic(e_GameOutputBitmap), nScene);
        ASSERT_EQ(1, Run(&DrawSelectionOutline));
        DrawFullScreenQuad(true);
        uint32_t nPitch = 0;
        const auto* p = static_cast<const uint8_t*>(BitmapLock(nScene, 0, 0, &nPitch));
        ASSERT_NE(nullptr, p);
        const auto rgb = [&](int32_t x, int32_t y) {
            const uint8_t* t = p + size_t(y) * nPitch + size_t(x) * 4;
            return std::array<int, 3>{t[0], t[1], t[2]};
        };
        const std::array<int, 3> colour{int(c.r * 255.0f + 0.5f), int(c.g * 255.0f + 0.5f), int(c.b * 255.0f + 0.5f)};
        const std::array<int, 3> scene{0x40, 0x40, 0x40};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(rgb(23, 24)[i], colour[i], 2) << "the ring left of the square";
            EXPECT_NEAR(rgb(32, 32)[i], colour[i], 2) << "the ring under it";
        }
        EXPECT_EQ(rgb(32, 24), scene) << "inside the mask";
        EXPECT_EQ(rgb(2, 2), scene) << "away from it";
        BitmapUnlock(nScene, 0);
    }
    SetSelectionColour(1.0f, 0.8f, 0.2f);
    EXPECT_EQ(-1, Run(&DrawSelectionOutline, 1)) << "one pass";
}
} // namespace
