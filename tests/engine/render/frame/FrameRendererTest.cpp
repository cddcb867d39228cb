// The renderer's door for the shell's frames: the rendering thread draws every handed-off frame once, in
// order, with the snapshot and pass sequence it was handed, while a frame that already waited for the
// drawing side is not held up a second time; single-threaded frames, and frames before the rendering
// thread exists, are drawn inline.
#include "tests/engine/render/FrameFixture.h"

#include "engine/render/frame/FrameRenderer.h"

#include <condition_variable>
#include <functional>
#include <thread>

namespace
{
using FrameTest::TakeRan;
using V = std::vector<intptr_t>;

// What the drawing side saw (any thread; read by the test after the last wait).
struct SDrawn
{
    std::mutex lock;
    std::vector<uint32_t> aFrames;
    std::vector<double> aTimes;
    int nFlushes = 0;
    std::thread::id flushThread;
};
SDrawn* s_pDrawn = nullptr;

void RecordSnapshot(const SRenderSnapshot& s, void*)
{
    std::lock_guard<std::mutex> lock(s_pDrawn->lock);
    s_pDrawn->aFrames.push_back(s.nFrame);
    s_pDrawn->aTimes.push_back(s.fGameTime);
}

void CountingFlush()
{
    std::lock_guard<std::mutex> lock(s_pDrawn->lock);
    ++s_pDrawn->nFlushes;
    s_pDrawn->flushThread = std::this_thread::get_id();
}

class FrameRendererTest : public FrameFixture
{
protected:
    SDrawn m_drawn;

    void SetUp() override
    {
        Start(2, 2);
        s_pDrawn = &m_drawn;
        CRenderingThread::SetDrawHook(&RecordSnapshot, nullptr);
    }
    void TearDown() override
    {
        StopRenderingThread();
        CRenderingThread::SetDrawHook(nullptr, nullptr);
        s_pDrawn = nullptr;
        FrameFixture::TearDown();
    }
    SFrameHandOff Frame(uint32_t nFrame, const std::function<void(SRenderSnapshot&)>* pPrepare = nullptr)
    {
        SFrameHandOff frame;
        frame.nFrame = nFrame;
        frame.fGameTime = 0.5 * nFrame;
        frame.pDisplay = m_pDisplay.get();
        frame.pPrepare = pPrepare;
        return frame;
    }
};

TEST_F(FrameRendererTest, RenderingThreadDrawsEveryFrameOnceWithItsSnapshotAndPassSequence)
{
    ASSERT_TRUE(CreateRenderingThread(nullptr, nullptr));
    ASSERT_NE(GetRenderingThread(), nullptr);
    EXPECT_STREQ(GetRenderingThread()->GetThread()->GetName(), "RenderingThread");
    const std::function<void(SRenderSnapshot&)> prepare = [](SRenderSnapshot& s) { s.pfnSceneFlush = &CountingFlush; };
    const int presents = GetPresentCount();
    const uint64_t chainPresents = m_pDisplay->m_pSwapChain->GetPresentCount();

    constexpr uint32_t kFrames = 30;
    for (uint32_t f = 1; f <= kFrames; ++f)
    {
        // The video-over-game state waits for the drawing side early in some frames (twice, here): the
        // hand-off then goes on without waiting again.
        if (f % 5 == 0)
        {
            HoldRenderedFrame();
            HoldRenderedFrame();
        }
        HandOffFrame(Frame(f, &prepare));
    }
    WaitForRenderedFrame();

    std::vector<uint32_t> expected;
    std::vector<double> times;
    for (uint32_t f = 1; f <= kFrames; ++f)
    {
        expected.push_back(f);
        times.push_back(0.5 * f);
    }
    EXPECT_EQ(m_drawn.aFrames, expected);
    EXPECT_EQ(m_drawn.aTimes, times);
    EXPECT_EQ(m_drawn.nFlushes, int(kFrames)) << "each frame drawn with the pass sequence it was handed";
    EXPECT_NE(m_drawn.flushThread, std::this_thread::get_id());
    EXPECT_EQ(GetRenderingThread()->GetFramesDrawn(), kFrames);
    EXPECT_EQ(GetPresentCount(), presents + int(kFrames));
    EXPECT_EQ(m_pDisplay->m_pSwapChain->GetPresentCount(), chainPresents + kFrames);

    StopRenderingThread();
    EXPECT_EQ(GetRenderingThread(), nullptr);
    WaitForRenderedFrame(); // nothing left to wait for
}

// The rendering thread starts on a frame only once the game thread has moved the camera for the next one
// (the update that follows a hand-off): the frame is drawn with view 0's projection as the camera gave it
// at the hand-off.
struct SCameraMoved
{
    std::mutex lock;
    std::condition_variable changed;
    bool bMoved = false;
};

void WaitForTheCameraMove(const SRenderSnapshot&, void* pUser)
{
    auto* p = static_cast<SCameraMoved*>(pUser);
    std::unique_lock<std::mutex> lock(p->lock);
    p->changed.wait(lock, [p] { return p->bMoved; });
}

TEST_F(FrameRendererTest, ACameraMovedWhileTheFrameIsDrawnLeavesItTheProjectionItWasHandedOffWith)
{
    FrameTest::UseCameraSlotProjections();
    const std::vector<float> at60 = FrameTest::TurnCameraFov(60.0f);
    ASSERT_TRUE(CreateRenderingThread(nullptr, nullptr));
    SCameraMoved moved;
    CRenderingThread::SetDrawHook(&WaitForTheCameraMove, &moved);
    ASSERT_NE(nullptr, Tagged(1, 0, 1, 0.0f, &FrameTest::RecordProjection));
    HandOffFrame(Frame(1));
    const std::vector<float> at90 = FrameTest::TurnCameraFov(90.0f);
    {
        std::lock_guard<std::mutex> lock(moved.lock);
        moved.bMoved = true;
    }
    moved.changed.notify_all();
    WaitForRenderedFrame();
    ASSERT_NE(at60, at90);
    EXPECT_EQ(at60, FrameTest::TakeDrawnProjection());
    StopRenderingThread();
    CKelvarCamera::ResetAll();
}

TEST_F(FrameRendererTest, SingleThreadedFramesAreDrawnInlineWithTheDefaultFlush)
{
    Stop();
    Start(1, 1);
    // Before the semaphores exist (a shell whose start-up has not made them) frames are drawn inline too.
    ASSERT_NE(nullptr, Tagged(1, 0, 1));
    HandOffFrame(Frame(1));
    EXPECT_EQ(TakeRan(), V{1});

    ASSERT_TRUE(CreateRenderingThread(nullptr, nullptr));
    EXPECT_EQ(GetRenderingThread(), nullptr);
    for (uint32_t f = 2; f <= 4; ++f)
    {
        ASSERT_NE(nullptr, Tagged(1, 0, f));
        HandOffFrame(Frame(f));
        WaitForRenderedFrame(); // returns at once: the inline draw has released done
        EXPECT_EQ(TakeRan(), V{intptr_t(f)}) << "frame " << f << " draws its own command, once";
    }
    EXPECT_EQ(m_drawn.aFrames, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(m_drawn.nFlushes, 0);
}
} // namespace
