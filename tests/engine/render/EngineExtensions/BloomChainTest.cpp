// Bloom and blur chain effects: the bloom tap table, the down-scaling chain's set-up and passes, the
// 33-tap Gaussian folded into 16 bilinear pairs, and the passes' fallback without shaders.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/EngineExtensions/Bloom/BloomEffects.h"
#include "engine/render/EngineExtensions/DownscaleRenderer/DownscaleChain.h"
#include "engine/render/EngineExtensions/SeparableGaussian/SeparableGaussian.h"
#include "engine/render/frame/passes/RenderTargetPool.h"

#include <cmath>

namespace
{
// Adds a fresh render target pool and clean filter registers to the effect fixture. Both matter
// for the results: one test counts the pool's entries, and the bloom passes keep the first
// registers they compute.
class BloomChainTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        RenderTargetPool::FreeLevelPool();
        ASSERT_NE(nullptr, RenderTargetPool::CreateLevelPool());
        // Without this the sizes used by an earlier test would still be in the registers.
        ResetBloomPassRegisters();
        InitSeparableGaussian();
    }
    void TearDown() override
    {
        RenderTargetPool::FreeLevelPool();
        EffectFixture::TearDown();
    }
    // Gives the bitmap index of a new pool target, or -1 when the pool adds none.
    int32_t Target(int32_t w, int32_t h)
    {
        RenderTargetDesc d;
        d.m_nWidth = w;
        d.m_nHeight = h;
        d.m_bInUse = 1;
        RenderTargetPoolEntry* p = RenderTargetPool::GetLevelPool()->Add(d);
        return p ? p->m_nBitmap : -1;
    }
    // Sets the item's input and output for the next Run. A destination of -1 stands for the back
    // buffer.
    void SetScreen(int32_t nSource, int32_t nDestination)
    {
        SetOnItem(GameSemantic(e_GameInputBitmap0), nSource);
        SetOnItem(GameSemantic(e_GameOutputBitmap), nDestination);
    }
    void StubPair(const char* sz)
    {
        Stub(sz, true);
        Stub(sz, false);
    }
};

TEST_F(BloomChainTest, BloomTapsSumToOneWithOffsetsInDestinationTexels)
{
    float r[3][4];
    BuildBloomTapRegisters(0.8f / 100.0f, r);
    float fSum = 0;
    // Two taps share a register, as offset, weight, offset, weight. Tap 3 is therefore r[1][2] and
    // r[1][3], with an offset of 3 * 0.008 = 0.024.
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_NEAR(0.008f * float(k), r[k / 2][(k % 2) * 2], 1e-7f);
        fSum += r[k / 2][(k % 2) * 2 + 1];
    }
    EXPECT_NEAR(1.0f, fSum, 1e-6f);
    EXPECT_NEAR(0.3634349f, r[0][1], 1e-6f);
    EXPECT_NEAR(0.3114626f, r[0][3], 1e-6f);
    EXPECT_NEAR(0.007671986f, r[2][3], 1e-7f);
}

TEST_F(BloomChainTest, SeparablePassesDeclineWithoutShadersAndKeepFirstRegisters)
{
    const int32_t a = Target(32, 24), b = Target(16, 12);
    SetScreen(a, b);
    // Missing files: 0, so the caller's chain falls back instead of drawing with stale shaders.
    EXPECT_EQ(0, Run(&DrawBloomHorizontal));
    // A declined pass must leave the registers uncomputed or harmless to the sizes checked below,
    // which come from the first successful draws.
    EXPECT_EQ(0, Run(&DrawBloomVertical));
    EXPECT_EQ(0, Run(&DrawFinalRenderBloom));
    EXPECT_EQ(-1, Run(&DrawBloomHorizontal, 1));

    // The files appear only now and the same callbacks then succeed, so an earlier miss must not
    // be remembered for good.
    StubPair("BloomSeparable15TapHorizontal");
    StubPair("BloomSeparable15TapVertical");
    EXPECT_EQ(1, Run(&DrawBloomHorizontal));
    EXPECT_EQ(BitmapGet(b)->m_pRenderTargetView, GetBoundRenderTargetView(0));
    EXPECT_EQ(BitmapGet(a)->m_pShaderView, GetBoundTextureView(0));
    EXPECT_EQ(16, GetCurrentDeviceState()->m_nViewportWidth);
    const float (*h)[4] = GetBloomPassRegisters(false);
    // The tap step uses the destination's width, 0.8 / 16 = 0.05, while h[3] holds texel sizes of
    // both: 1/32 from the source's width and 1/12 from the destination's height.
    EXPECT_FLOAT_EQ(0.8f / 16.0f, h[0][2]);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, h[3][0]);
    EXPECT_FLOAT_EQ(1.0f / 12.0f, h[3][3]);
    EXPECT_EQ(1, Run(&DrawBloomVertical));
    // The vertical pass steps by the destination's height instead: 0.8 / 12, about 0.067.
    EXPECT_FLOAT_EQ(0.8f / 12.0f, GetBloomPassRegisters(true)[0][2]);

    // Later calls with other sizes keep the first registers.
    const int32_t c = Target(8, 8);
    // From 8x8 into 32x24, freshly computed registers would hold 0.8 / 32 and 1/8; h still shows
    // the values for the first sizes.
    SetScreen(c, a);
    EXPECT_EQ(1, Run(&DrawBloomHorizontal));
    EXPECT_FLOAT_EQ(0.8f / 16.0f, h[0][2]);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, h[3][0]);
}

TEST_F(BloomChainTest, FinalBloomToTheBackBufferTakesItsFullSize)
{
    StubPair("FinalRenderBloom");
    const int32_t a = Target(16, 12);
    // With no destination bitmap the pass binds no target view of its own, and the viewport must
    // come from the back buffer, not from the 16x12 source.
    SetScreen(a, -1);
    EXPECT_EQ(1, Run(&DrawFinalRenderBloom));
    EXPECT_EQ(nullptr, GetBoundRenderTargetView(0));
    EXPECT_EQ(GetBackBufferWidth(), GetCurrentDeviceState()->m_nViewportWidth);
    EXPECT_EQ(GetBackBufferHeight(), GetCurrentDeviceState()->m_nViewportHeight);
}

TEST_F(BloomChainTest, DownscaleChainSteps)
{
    struct SCase
    {
        // Source size, destination size, then what is expected: the number of passes, the targets
        // between them, and the size of the first such target (0 where there is none).
        int32_t W, H, w, h, nSteps, nIntermediates, nFirstW, nFirstH;
    };
    const SCase aCases[] = {
        {1920, 1080, 480, 270, 2, 1, 960, 540}, // the one set-up the game uses
        {64, 48, 16, 12, 2, 1, 32, 24},
        {64, 48, 32, 24, 1, 0, 0, 0},           // one pass, straight into the destination
        {64, 48, 64, 48, 0, 0, 0, 0},           // nothing to draw
        {64, 48, 0, 12, 0, 0, 0, 0},            // a bad destination is refused
        {256, 256, 16, 16, 8, 7, 128, 128},
    };
    for (const SCase& c : aCases)
    {
        // A new pool for each case, since the pool's count is compared with this case's
        // intermediates alone.
        RenderTargetPool::FreeLevelPool();
        RenderTargetPool::CreateLevelPool();
        SetupDownscaleChain(c.W, c.H, c.w, c.h);
        const DownscaleChain* p = GetDownscaleChain();
        EXPECT_EQ(c.nSteps, p->m_nSteps) << c.W << "x" << c.H << " -> " << c.w << "x" << c.h;
        EXPECT_EQ(c.nIntermediates, p->m_nIntermediates);
        EXPECT_EQ(c.nIntermediates, RenderTargetPool::GetLevelPool()->GetCount());
        if (c.nIntermediates > 0)
        {
            // Slot 1 holds the first intermediate target.
            EXPECT_EQ(c.nFirstW, BitmapGetWidth(p->m_anBitmaps[1]));
            EXPECT_EQ(c.nFirstH, BitmapGetHeight(p->m_anBitmaps[1]));
        }
        if (c.nIntermediates > 1)
        {
            // Reached only by the 256 to 16 case: the second target is a quarter as wide as the
            // first, 32 after 128, not half as wide.
            EXPECT_EQ(c.nFirstW / 4, BitmapGetWidth(p->m_anBitmaps[2]));
        }
    }
}

TEST_F(BloomChainTest, DownscaleChainDrawsOnePassPerStepAndRestoresState)
{
    const int32_t nSource = Target(64, 48), nDestination = Target(16, 12);
    SetupDownscaleChain(64, 48, 16, 12);
    // The state pointer is compared around each draw: the chain must return to the caller's device
    // state whether it draws or declines.
    DeviceState* pBefore = GetCurrentDeviceState();
    EXPECT_EQ(0, DrawDownscaleChain(nSource, nDestination));
    EXPECT_EQ(pBefore, GetCurrentDeviceState());

    StubPair("DownScale");
    const uint64_t nDraws = Calls(Gpu::e_CallDraw);
    EXPECT_EQ(1, DrawDownscaleChain(nSource, nDestination));
    EXPECT_EQ(pBefore, GetCurrentDeviceState());
    // From 64x48 to 16x12 takes two steps, hence exactly two draws.
    EXPECT_EQ(nDraws + 2, Calls(Gpu::e_CallDraw));
    EXPECT_EQ(BitmapGet(nDestination)->m_pRenderTargetView, GetBoundRenderTargetView(0));

    SetupDownscaleChain(64, 48, 64, 48); // no step: no draw
    // A chain without steps still reports success, unlike one without shaders, which gives 0.
    EXPECT_EQ(1, DrawDownscaleChain(nSource, nDestination));
    EXPECT_EQ(nDraws + 2, Calls(Gpu::e_CallDraw));
}

TEST_F(BloomChainTest, GaussianPairsReproduceTheKernel)
{
    // Kernel index 16 is the centre, and pair k covers the taps at 2k - 16 and 2k - 15. One
    // bilinear fetch between two texels stands for both: its weight is their sum, its offset their
    // weighted mean.
    float aKernel[33], w[16], o[16];
    MakeGaussianKernel33(4.0f, aKernel);
    float fSum = 0;
    for (float f : aKernel)
        fSum += f;
    EXPECT_NEAR(1.0f, fSum, 1e-6f);
    PairGaussianTaps(aKernel, w, o);
    // Pair 7 joins the taps at -2 and -1. They weigh about 0.0880 and 0.0967, which gives 0.1847
    // at -2 + 0.0967 / 0.1847 = -1.4766.
    EXPECT_NEAR(0.184690f, w[7], 1e-5f);
    EXPECT_NEAR(-1.4766f, o[7], 1e-4f);
    // Pair 8 joins the centre and +1, about 0.0997 and 0.0967, so it is the heaviest pair and lies
    // at 0.0967 / 0.1964 = 0.4922.
    EXPECT_NEAR(0.196410f, w[8], 1e-5f);
    EXPECT_NEAR(0.4922f, o[8], 1e-4f);
    float fPairs = 0;
    for (int k = 0; k < 16; ++k)
    {
        fPairs += w[k];
        EXPECT_LE(w[k], w[8]);
    }
    EXPECT_NEAR(0.99996654f, fPairs, 1e-6f); // the tap at +16 is in no pair

    SetupSeparableGaussian(16, 12);
    const SeparableGaussianState* s = GetSeparableGaussian();
    EXPECT_NE(-1, s->m_nTemporary);
    EXPECT_EQ(16, BitmapGetWidth(s->m_nTemporary));
    // Offsets are packed two pairs to a register and scaled to texture coordinates, so pair 8
    // starts register 4 with 0.4922 / 16. Each direction leaves the other axis at zero.
    EXPECT_NEAR(0.4922f / 16.0f, s->m_aHorizontal[4][0], 1e-5f);
    EXPECT_EQ(0.0f, s->m_aHorizontal[4][1]);
    EXPECT_EQ(0.0f, s->m_aVertical[4][0]);
    EXPECT_NEAR(0.4922f / 12.0f, s->m_aVertical[4][1], 1e-5f);
    // Weights are packed four to a register, so pair 8 is the first of register 2. The match also
    // shows that the set-up uses the same kernel as above.
    EXPECT_FLOAT_EQ(w[8], s->m_aWeights[2][0]);
}

TEST_F(BloomChainTest, GaussianPassDeclinesWithoutShader)
{
    SetupSeparableGaussian(16, 12);
    const SeparableGaussianState* s = GetSeparableGaussian();
    const int32_t nQuarter = Target(16, 12);
    DeviceState* pBefore = GetCurrentDeviceState();
    // Declining must not leave a changed device state behind, so the pointer is checked here as
    // well as after the successful draw.
    EXPECT_EQ(0, DrawSeparableGaussian(s->m_nTemporary, s->m_aHorizontal, nQuarter));
    EXPECT_EQ(pBefore, GetCurrentDeviceState());
    StubPair("SeparableGaussian");
    EXPECT_EQ(1, DrawSeparableGaussian(s->m_nTemporary, s->m_aHorizontal, nQuarter));
    EXPECT_EQ(pBefore, GetCurrentDeviceState());
}
} // namespace
