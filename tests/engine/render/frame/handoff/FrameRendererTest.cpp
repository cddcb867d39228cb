// The renderer's door for the shell's frames: the rendering thread draws every handed-off frame once, in
// order, with the snapshot it was handed (its own draw commands, its views), while a frame that already waited for the
// drawing side is not held up a second time; single-threaded frames, and frames before the rendering
// thread exists, are drawn inline.
#include "tests/engine/render/FrameFixture.h"

#include "engine/render/frame/handoff/FrameRenderer.h"

#include <condition_variable>
#include <map>
#include <utility>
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
    std::thread::id drawThread;
};
SDrawn* s_pDrawn = nullptr;

void RecordSnapshot(const SRenderSnapshot& s, void*)
{
    std::lock_guard<std::mutex> lock(s_pDrawn->lock);
    s_pDrawn->aFrames.push_back(s.nFrame);
    s_pDrawn->aTimes.push_back(s.fGameTime);
    s_pDrawn->drawThread = std::this_thread::get_id();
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
    SFrameHandOff Frame(uint32_t nFrame)
    {
        SFrameHandOff frame;
        frame.nFrame = nFrame;
        frame.fGameTime = 0.5 * nFrame;
        frame.pDisplay = m_pDisplay.get();
        return frame;
    }
};

TEST_F(FrameRendererTest, RenderingThreadDrawsEveryFrameOnceWithItsSnapshotAndCommands)
{
    ASSERT_TRUE(CreateRenderingThread(nullptr, nullptr));
    ASSERT_NE(GetRenderingThread(), nullptr);
    EXPECT_STREQ(GetRenderingThread()->GetThread()->GetName(), "RenderingThread");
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
        ASSERT_NE(nullptr, Tagged(1, 0, f));
        HandOffFrame(Frame(f));
    }
    WaitForRenderedFrame();

    std::vector<uint32_t> expected;
    std::vector<double> times;
    V commands;
    for (uint32_t f = 1; f <= kFrames; ++f)
    {
        expected.push_back(f);
        times.push_back(0.5 * f);
        commands.push_back(intptr_t(f));
    }
    EXPECT_EQ(m_drawn.aFrames, expected);
    EXPECT_EQ(m_drawn.aTimes, times);
    EXPECT_EQ(TakeRan(), commands) << "each frame drawn from the draw lists it was handed, once";
    EXPECT_NE(m_drawn.drawThread, std::this_thread::get_id());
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

// The game thread builds each frame as the game's update does (the camera moves, the frame's views are
// built, a draw is made) while the rendering thread draws the frame handed off before it: every frame is
// drawn with the view and the projection it was handed off with. Under ThreadSanitizer the drawing side
// and the game thread touch nothing in common outside the hand-off.
struct SFrameViews
{
    std::mutex lock;
    std::map<intptr_t, std::pair<std::vector<float>, std::vector<float>>> drawn; // frame: view, projection
};
SFrameViews* s_pFrameViews = nullptr;

int RecordFrameView(MorvaEngine::SDrawItem* pCtx)
{
    const auto* pRecord = static_cast<const RenderRecord*>(pCtx->m_pData);
    std::vector<float> view(16), projection(16);
    GetViewMatrix(view.data());
    GetProjectionMatrix(projection.data());
    std::lock_guard<std::mutex> lock(s_pFrameViews->lock);
    s_pFrameViews->drawn[reinterpret_cast<intptr_t>(pRecord->m_pSemantics)] = {view, projection};
    return 0;
}

TEST_F(FrameRendererTest, EachFrameIsDrawnWithTheViewsOfItsSnapshotWhileTheNextIsBuilt)
{
    FrameTest::UseCameraSlotProjections();
    CKelvarRasterizer* pViews = CKelvarRasterizer::Get();
    SFrameViews views;
    s_pFrameViews = &views;
    ASSERT_TRUE(CreateRenderingThread(nullptr, nullptr));
    constexpr int kFrames = 60;
    std::map<intptr_t, std::pair<std::vector<float>, std::vector<float>>> handedOff;
    for (int f = 1; f <= kFrames; ++f)
    {
        const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float aPosition[3] = {0.25f * float(f), 2.0f, -10.0f};
        const float aScale[3] = {1, 1, 1};
        pViews->SetViewCamera(aRotation, aPosition, aScale, 0);
        const std::vector<float> projection = FrameTest::TurnCameraFov(f % 2 ? 60.0f : 90.0f);
        pViews->BuildFrameViews();
        pViews->SelectGameView(0);
        handedOff[f] = {FrameTest::Transposed(pViews->m_Game.m_aCurView), projection};
        ASSERT_NE(nullptr, Tagged(1, 0, f, 0.0f, &RecordFrameView));
        HandOffFrame(Frame(uint32_t(f)));
    }
    WaitForRenderedFrame();
    StopRenderingThread();
    EXPECT_EQ(views.drawn, handedOff);
    s_pFrameViews = nullptr;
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
    EXPECT_EQ(m_drawn.drawThread, std::this_thread::get_id());
}
} // namespace
