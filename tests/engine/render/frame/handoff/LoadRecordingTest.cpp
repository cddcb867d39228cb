// A level load's recording on the secondary (deferred) context: the loading thread's device-layer work
// goes to the deferred list with its own binding caches while another thread draws loading frames on the
// immediate context, the next drawn frame executes the list, and the fallbacks without a deferred context
// or with a refused finish, and a target read back during the load.
#include "tests/engine/render/FrameFixture.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "platform/render/TestTexels.h"

#include <atomic>
#include <thread>

namespace
{

class LoadRecordingTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        SetDebugOutputSink(&Sink, this);
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        EndLoadRecording(); // a failed test may leave this thread recording
        for (Gpu::IRenderTargetView*& v : m_aViews)
            Gpu::SafeRelease(v);
        FrameFixture::TearDown();
        SetDebugOutputSink(nullptr, nullptr);
    }

    static void Sink(const char* pText, void* pUser)
    {
        auto* self = static_cast<LoadRecordingTest*>(pUser);
        std::lock_guard<std::mutex> lock(self->m_Lock);
        self->m_sDebug += pText;
    }
    bool DebugSaid(const char* part)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_sDebug.find(part) != std::string::npos;
    }

    // A 4 x 4 colour target, released by the fixture.
    Gpu::IRenderTargetView* Target(const char* szName)
    {
        Gpu::STexture2DDesc t;
        t.m_nWidth = 4;
        t.m_nHeight = 4;
        t.m_nFormat = Gpu::e_FormatR8G8B8A8Unorm;
        t.m_nBindFlags = Gpu::e_BindRenderTarget;
        Gpu::ITexture2D* tex = nullptr;
        EXPECT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(t, nullptr, &tex));
        tex->SetDebugName(szName);
        Gpu::IRenderTargetView* view = nullptr;
        EXPECT_EQ(Gpu::e_Ok, Dev()->CreateRenderTargetView(tex, nullptr, &view));
        tex->Release();
        m_aViews.push_back(view);
        return view;
    }

    // The first texel of a target, read back through the immediate context.
    uint32_t Texel(Gpu::IRenderTargetView* pView)
    {
        return Gpu::ReadFirstTexel(Dev(), m_pDisplay->GetContext(), static_cast<Gpu::ITexture2D*>(pView->GetResource()));
    }

    DeviceContextSlot* Secondary() { return &GetDeviceContextTable()->m_aSlots[m_pDisplay->m_nSecondarySlot]; }

    bool NoContextSharing()
    {
        bool bOk = true;
        for (const Gpu::SDeviceMessage& msg : Dev()->GetMessages())
            if (msg.m_sText.find("in use by another thread") != std::string::npos)
            {
                ADD_FAILURE() << msg.m_sText;
                bOk = false;
            }
        return bOk;
    }

    // Loading frames drawn on another thread until told to stop; each checks that its own viewport (the
    // drawing state's) is the whole back buffer, whatever the recording thread selects.
    struct SLoadingFrames
    {
        std::atomic<bool> bStop{false};
        std::atomic<int> nFrames{0};
        std::atomic<int> nForeignViewports{0};
        std::thread thread;
        void Start()
        {
            thread = std::thread([this] {
                while (!bStop.load())
                {
                    DynamicGeometry::BeginFrame();
                    DrawLoadingFrame(nullptr, 0);
                    if (GetViewportWidth() != 320 || GetViewportHeight() != 240 || IsThreadRecording())
                        nForeignViewports.fetch_add(1);
                    nFrames.fetch_add(1);
                    std::this_thread::yield();
                }
            });
        }
        void StopAfter(int nAtLeast)
        {
            while (nFrames.load() < nAtLeast)
                std::this_thread::yield();
            bStop.store(true);
            thread.join();
        }
    };

    std::mutex m_Lock;
    std::string m_sDebug;
    std::vector<Gpu::IRenderTargetView*> m_aViews;
};

TEST_F(LoadRecordingTest, LoadWorkIsRecordedBesideTheLoadingFramesAndRunsInTheNextFrame)
{
    Gpu::IRenderTargetView* target = Target("LoadTarget");
    DeviceContextSlot* pSecondary = Secondary();
    ASSERT_NE(nullptr, pSecondary->m_pContext);
    Gpu::IContext* immediate = m_pDisplay->GetContext();
    pSecondary->m_pContext->ResetCallCounts();
    immediate->ResetCallCounts();
    DrawRenderFrame(true, SnapshotRenderFrame()); // a frame before the load: the secondary context is open from now on

    const uint64_t immediateClears = immediate->GetCallCount(Gpu::e_CallClearRenderTargetView);
    SLoadingFrames frames;
    frames.Start();
    ASSERT_TRUE(BeginLoadRecording());
    EXPECT_TRUE(IsThreadRecording());
    EXPECT_EQ(pSecondary->m_pContext, GetCurrentContext());
    // The load's work: a target and viewport of its own, a clear, state rows and a pushed record.
    for (int i = 0; i < 50; ++i)
    {
        SetRenderTarget(target, 0);
        SetViewport(0, 0, 4, 4);
        ApplyRenderTargets();
        static const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        m_pDisplay->ClearRenderTarget(target, kRed);
        SetBlendState(GetBlendRow(5));
        ApplyBlendState(false);
        ASSERT_TRUE(PushDeviceState());
        SetViewport(1, 1, 2, 2);
        ASSERT_TRUE(PopDeviceState());
        EXPECT_EQ(4, GetViewportWidth());
    }
    EXPECT_EQ(50u, pSecondary->m_pContext->GetCallCount(Gpu::e_CallClearRenderTargetView));
    EndLoadRecording();
    EXPECT_FALSE(IsThreadRecording());
    EXPECT_EQ(immediate, GetCurrentContext());
    frames.StopAfter(3);
    EXPECT_EQ(0, frames.nForeignViewports.load());
    EXPECT_TRUE(NoContextSharing());
    // The loading frames cleared their back buffer only: the load's clears wait in the list.
    EXPECT_EQ(immediateClears + uint64_t(frames.nFrames.load()),
              immediate->GetCallCount(Gpu::e_CallClearRenderTargetView));
    ASSERT_NE(nullptr, pSecondary->m_pCommandList);
    EXPECT_EQ(0u, Texel(target));

    // The next drawn frame runs the list on the immediate context, then draws with its own state.
    Dev()->ClearTrace();
    DrawRenderFrame(true, SnapshotRenderFrame());
    EXPECT_EQ(1u, immediate->GetCallCount(Gpu::e_CallExecuteCommandList));
    EXPECT_EQ(nullptr, pSecondary->m_pCommandList);
    EXPECT_EQ(0xFF0000FFu, Texel(target));
    int loadClears = 0;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        loadClears += r.m_sCall == "ClearRenderTargetView" && r.m_aTargets[0] == "LoadTarget";
    EXPECT_EQ(50, loadClears) << "the recorded clears appear in the immediate context's trace";
    EXPECT_EQ(320, GetViewportWidth());
}

TEST_F(LoadRecordingTest, TwoLoadsWithoutAFrameBetweenKeepTheFirstLoadsWork)
{
    Gpu::IRenderTargetView* first = Target("First");
    Gpu::IRenderTargetView* second = Target("Second");
    static const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_TRUE(BeginLoadRecording());
    m_pDisplay->ClearRenderTarget(first, kGreen);
    EndLoadRecording();
    ASSERT_TRUE(BeginLoadRecording());
    EXPECT_EQ(0xFF00FF00u, Texel(first)) << "the first list ran before the second recording began";
    m_pDisplay->ClearRenderTarget(second, kBlue);
    EndLoadRecording();
    DrawRenderFrame(true, SnapshotRenderFrame());
    EXPECT_EQ(0xFF00FF00u, Texel(first));
    EXPECT_EQ(0xFFFF0000u, Texel(second));
}

TEST_F(LoadRecordingTest, RefusedFinishLogsAndTheThreadReturnsToTheImmediateContext)
{
    Gpu::IRenderTargetView* target = Target("Lost");
    static const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(BeginLoadRecording());
    m_pDisplay->ClearRenderTarget(target, kRed);
    Gpu::DeviceTestHooks().m_bFailFinishCommandList = true;
    EndLoadRecording();
    Gpu::DeviceTestHooks().m_bFailFinishCommandList = false;
    EXPECT_TRUE(DebugSaid("FinishCommandList Error : "));
    EXPECT_FALSE(IsThreadRecording());
    EXPECT_EQ(m_pDisplay->GetContext(), GetCurrentContext());
    EXPECT_EQ(nullptr, Secondary()->m_pCommandList);
    DrawRenderFrame(true, SnapshotRenderFrame());
    // The next load records again.
    ASSERT_TRUE(BeginLoadRecording());
    m_pDisplay->ClearRenderTarget(target, kRed);
    EndLoadRecording();
    DrawRenderFrame(true, SnapshotRenderFrame());
    EXPECT_EQ(0xFF0000FFu, Texel(target));
}

class LoadWithoutDeferredContextTest : public LoadRecordingTest
{
protected:
    void SetUp() override
    {
        m_bFailDeferredContexts = true;
        LoadRecordingTest::SetUp();
    }
};

TEST_F(LoadWithoutDeferredContextTest, LoadWorksOnTheImmediateContext)
{
    EXPECT_TRUE(DebugSaid("CreateDeferredContext Error : "));
    EXPECT_EQ(nullptr, Secondary()->m_pContext);
    Gpu::IRenderTargetView* target = Target("Direct");
    static const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(BeginLoadRecording());
    EXPECT_FALSE(IsThreadRecording());
    EXPECT_EQ(m_pDisplay->GetContext(), GetCurrentContext());
    SetRenderTarget(target, 0);
    ApplyRenderTargets();
    m_pDisplay->ClearRenderTarget(target, kRed);
    EndLoadRecording(); // nothing to finish
    EXPECT_EQ(0xFF0000FFu, Texel(target)) << "the work ran at once";
    EXPECT_FALSE(DebugSaid("FinishCommandList Error"));
}

TEST_F(LoadRecordingTest, TargetReadBackDuringALoadUsesTheImmediateContextAndTheWriteIsRecorded)
{
    ASSERT_TRUE(InitBitmapTable(16));
    ASSERT_TRUE(InitTextureHandleTable(16));
    RenderTargetPool pool;
    RenderTargetDesc desc;
    desc.m_nWidth = 8;
    desc.m_nHeight = 8;
    desc.m_bInUse = 1; // handed out at once
    RenderTargetPoolEntry* pEntry = pool.Add(desc);
    ASSERT_NE(nullptr, pEntry);
    ASSERT_GE(pEntry->m_nBitmap, 0);
    Gpu::IContext* immediate = m_pDisplay->GetContext();
    Gpu::IContext* deferred = Secondary()->m_pContext;
    ASSERT_TRUE(BeginLoadRecording());
    immediate->ResetCallCounts();
    deferred->ResetCallCounts();
    uint32_t nPitch = 0;
    auto* pTexels = static_cast<uint8_t*>(BitmapLock(pEntry->m_nBitmap, 0, 0, &nPitch));
    ASSERT_NE(nullptr, pTexels);
    EXPECT_EQ(1u, immediate->GetCallCount(Gpu::e_CallCopyResource)) << "a deferred context cannot read back";
    EXPECT_EQ(0u, deferred->GetCallCount(Gpu::e_CallMap));
    EXPECT_FALSE(DebugSaid("cannot be read"));
    std::memset(pTexels, 0x40, size_t(nPitch) * 8);
    BitmapUnlock(pEntry->m_nBitmap, 0);
    EXPECT_EQ(1u, deferred->GetCallCount(Gpu::e_CallUpdateSubresource));
    EXPECT_EQ(0u, immediate->GetCallCount(Gpu::e_CallUpdateSubresource));
    EndLoadRecording();
    DrawRenderFrame(true, SnapshotRenderFrame());
    auto* pTarget = static_cast<Gpu::IRenderTargetView*>(BitmapGet(pEntry->m_nBitmap)->m_pRenderTargetView);
    ASSERT_NE(nullptr, pTarget);
    EXPECT_EQ(0x40404040u, Texel(pTarget));
    BitmapRelease(pEntry->m_nBitmap);
}

} // namespace
