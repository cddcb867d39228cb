// Volume fog map: targets from the pool, the fog texture's folder, read-back into the CPU copy and samples.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/render/EngineExtensions/VolumeFog/VolumeFogDisturbance.h"
#include "support/CountingOperatorNew.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
int s_nCopies = 0;
int32_t s_nCopySource = -2, s_nCopyTarget = -2;
void RecordCopy(int32_t nSource, int32_t nTarget)
{
    ++s_nCopies;
    s_nCopySource = nSource;
    s_nCopyTarget = nTarget;
}

class VolumeFogMapTest : public EffectFixture
{
protected:
    std::unique_ptr<RenderTargetPool> m_pPool;
    void SetUp() override
    {
        EffectFixture::SetUp();
        m_pPool = std::make_unique<RenderTargetPool>();
        s_nCopies = 0;
    }
    void TearDown() override
    {
        VolumeFogMap::SetDownscaleCopy(nullptr);
        VolumeFogMap::Destroy();
        for (int i = 0; i < m_pPool->GetCount(); ++i)
            BitmapRelease(m_pPool->GetEntry(i)->m_nBitmap);
        EffectFixture::TearDown();
    }
    // Gives the small target CPU texels: every texel nFill, texel (128, 128) nCentre.
    static void FillSmallTarget(VolumeFogMap* p, uint8_t nFill, uint8_t nCentre, size_t nBytes = 256 * 256)
    {
        CBitmap* b = BitmapGet(p->GetSmallTargetBitmap());
        ASSERT_NE(nullptr, b);
        if (nBytes < size_t(b->m_nPitch) * size_t(b->m_Desc.m_nHeight))
        {
            // A target whose texels fall short of its size.
            b->m_aTexels.assign(nBytes, nFill);
            return;
        }
        // Through a lock, so that the target's device texels get them.
        uint32_t nPitch = 0;
        auto* pTexels = static_cast<uint8_t*>(BitmapLock(p->GetSmallTargetBitmap(), 0, 0, &nPitch));
        ASSERT_NE(nullptr, pTexels);
        ASSERT_EQ(256u, nPitch);
        std::memset(pTexels, nFill, nBytes);
        pTexels[128 * 256 + 128] = nCentre;
        BitmapUnlock(p->GetSmallTargetBitmap(), 0);
    }
};

TEST_F(VolumeFogMapTest, CreationTakesItsTargetsAndSurvivesAMissingTexture)
{
    VolumeFogMap* p = VolumeFogMap::Create(m_pPool.get(), (m_Dir.string() + "/").c_str());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p, VolumeFogMap::Get());
    ASSERT_EQ(3, m_pPool->GetCount());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(512, m_pPool->GetEntry(i)->m_nWidth);
        EXPECT_EQ(13, m_pPool->GetEntry(i)->m_nFormat);
        EXPECT_EQ(1, m_pPool->GetEntry(i)->m_bInUse);
    }
    EXPECT_EQ(256, m_pPool->GetEntry(2)->m_nWidth);
    EXPECT_EQ(7, m_pPool->GetEntry(2)->m_nFormat);
    EXPECT_EQ(256, p->GetCpuSize());
    EXPECT_EQ(-1, p->GetFogTexture());
    EXPECT_TRUE(p->IsEnabled());
    EXPECT_EQ(nullptr, VolumeFogMap::Create(nullptr, ""));
    // A data folder longer than the texture folder holds: refused, no texture.
    const std::string sLong(2000, 'a');
    p = VolumeFogMap::Create(m_pPool.get(), sLong.c_str());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(-1, p->GetFogTexture());
    VolumeFogMap::Destroy();
    EXPECT_EQ(nullptr, VolumeFogMap::Get());
}

TEST_F(VolumeFogMapTest, AFullPoolLeavesTheFinishedTargetAtItsOwnSize)
{
    RenderTargetDesc desc;
    desc.m_nWidth = desc.m_nHeight = 4;
    for (int i = 0; i < RenderTargetPool::kEntries - 2; ++i)
        m_pPool->Add(desc);
    VolumeFogMap* p = VolumeFogMap::Create(m_pPool.get(), "");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(-1, p->GetSmallTargetBitmap());
    EXPECT_EQ(512, p->GetCpuSize());
    const float aOrigin[3] = {0, 0, 0};
    p->ReadBack(); // nothing to read: no fault
    EXPECT_EQ(0, p->Sample(aOrigin));
}

TEST_F(VolumeFogMapTest, ReadBackFeedsTheSamples)
{
    VolumeFogMap* p = VolumeFogMap::Create(m_pPool.get(), "");
    ASSERT_NE(nullptr, p);
    VolumeFogMap::SetDownscaleCopy(&RecordCopy);
    FillSmallTarget(p, 9, 77);
    p->ReadBack();
    EXPECT_EQ(1, s_nCopies);
    EXPECT_EQ(m_pPool->GetEntry(1)->m_nBitmap, s_nCopySource); // the finished target
    EXPECT_EQ(p->GetSmallTargetBitmap(), s_nCopyTarget);
    const float aOrigin[3] = {0, 500, 0}, aInside[3] = {-3999, 0, 3999}, aEdge[3] = {4000, 0, 0},
                aBelow[3] = {-4001, 0, 0}, aNan[3] = {std::nanf(""), 0, 0};
    EXPECT_EQ(77, p->Sample(aOrigin));
    EXPECT_EQ(9, p->Sample(aInside));
    EXPECT_EQ(0, p->Sample(aEdge));
    EXPECT_EQ(0, p->Sample(aBelow));
    EXPECT_EQ(0, p->Sample(aNan));
    // Disabled: the copy keeps its last contents.
    FillSmallTarget(p, 1, 2);
    p->SetEnabled(false);
    p->ReadBack();
    EXPECT_EQ(77, p->Sample(aOrigin));
    p->SetEnabled(true);
    p->ReadBack();
    EXPECT_EQ(2, p->Sample(aOrigin));
    // A target with fewer texels than the copy needs is not read.
    FillSmallTarget(p, 5, 5, 100);
    p->ReadBack();
    EXPECT_EQ(2, p->Sample(aOrigin));
}

TEST_F(VolumeFogMapTest, DefaultDownscaleDrawsTheCopyEffectIntoTheSmallTarget)
{
    VolumeFogMap* p = VolumeFogMap::Create(m_pPool.get(), "");
    ASSERT_NE(nullptr, p);
    Stub("CopyShader", true);
    Stub("CopyShader", false);
    Dev()->ClearTrace();
    p->ReadBack();
    bool bCopied = false;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        bCopied = bCopied || (r.m_sCall.find("Draw") != std::string::npos &&
                              r.m_sPixelShader.find("CopyShader") != std::string::npos);
    EXPECT_TRUE(bCopied);
}

// The rendering thread reads the map back every frame: once its buffers have grown, a read-back (the
// downscale copy drawn, the small target read through the device) makes no heap allocation, and still
// brings what the target holds.
TEST_F(VolumeFogMapTest, ASteadyReadBackAllocatesNothing)
{
    VolumeFogMap* p = VolumeFogMap::Create(m_pPool.get(), "");
    ASSERT_NE(nullptr, p);
    Stub("CopyShader", true);
    Stub("CopyShader", false);
    Dev()->SetTraceEnabled(false); // as the game runs
    p->ReadBack();
    p->ReadBack();
    EXPECT_EQ(testalloc::AllocationsDuring([p] { p->ReadBack(); }), 0u);
    VolumeFogMap::SetDownscaleCopy(&RecordCopy);
    FillSmallTarget(p, 4, 66);
    p->ReadBack();
    EXPECT_EQ(testalloc::AllocationsDuring([p] { p->ReadBack(); }), 0u);
    const float aOrigin[3] = {0, 0, 0};
    EXPECT_EQ(66, p->Sample(aOrigin));
}

TEST_F(VolumeFogMapTest, QuadsGoToLayerTwentyEightAndChangeNoTarget)
{
    VolumeFogMap* p = VolumeFogMap::Create(m_pPool.get(), "");
    ASSERT_NE(nullptr, p);
    const float aPos[3] = {100, 0, -100};
    p->AddQuad(aPos, 50.0f, -1, 0xFF00FF00u); // no draw lists: nothing queued, no fault
    const std::vector<uint8_t> aBefore = BitmapGet(p->GetFinishedTargetBitmap())->m_aTexels;
    ASSERT_TRUE(DynamicGeometry::Create(1 << 16, 1));
    DynamicGeometry::BeginFrame();
    p->AddQuad(aPos, 50.0f, -1, 0xFF00FF00u);
    DynamicGeometry::EndFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, 1u << VolumeFogMap::kDrawLayer));
    EXPECT_EQ(aBefore, BitmapGet(p->GetFinishedTargetBitmap())->m_aTexels);
    DynamicGeometry::Release();
}

// A fog disturbance (a blower's gust) is queued on the map's layer, so the frame carries the map on.
TEST_F(VolumeFogMapTest, ADisturbanceQueuesItsQuadForTheMap)
{
    ASSERT_NE(nullptr, VolumeFogMap::Create(m_pPool.get(), ""));
    ASSERT_TRUE(DynamicGeometry::Create(1 << 16, 1));
    DynamicGeometry::BeginFrame();
    ClearVolumeFogDisturbances();
    EXPECT_FALSE(DrawList::Get()->HasCommands(e_DrawLayers, 1u << VolumeFogMap::kDrawLayer));
    const float aPos[3] = {100, 0, -100};
    EXPECT_EQ(1, DrawVolumeFogDisturbance(aPos, 120.0f, -1, 0x80808080u));
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, 1u << VolumeFogMap::kDrawLayer));
    DynamicGeometry::EndFrame();
    ClearVolumeFogDisturbances();
    DynamicGeometry::Release();
}
} // namespace
