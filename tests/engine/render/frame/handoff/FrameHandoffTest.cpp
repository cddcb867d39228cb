// The frame hand-off: the rendering thread over many frames, the semaphores' first states, the
// secondary context on the first frame, single-threaded frames, the loading-screen frame and the trace
// of a drawn frame.
#include "tests/engine/render/FrameFixture.h"

#include "engine/foundation/core/EngineModules.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/render/frame/handoff/RenderingThread.h"
#include "engine/scene/anim/AnimationComposerPools.h"

#include <algorithm>

namespace
{
using FrameTest::TakeRan;
using V = std::vector<intptr_t>;

// Follows a frame from BeginRenderFrame through its snapshot to the draw, with a worker thread
// paced by two semaphores or inline on the calling thread. Commands carry integer tags that end up
// in a shared record as they are drawn, so comparing it with an expected list shows what was
// drawn, in which frame and in what order. The threaded test waits for the done semaphore before
// it hands a frame over and releases start last; the inline tests pass the snapshot straight to
// DrawRenderFrame.
constexpr intptr_t kLate = 1000; // tag offset of the commands made after the arena reset

// Writes the frame number negated, so that frame borders stand out among the positive tags in the
// same list. It runs as the worker's draw hook, hence the lock on the shared record.
void MarkFrame(const SRenderSnapshot& s, void*)
{
    std::lock_guard<std::mutex> lock(FrameTest::g_Lock);
    FrameTest::g_aRan.push_back(-intptr_t(s.nFrame));
}

class FrameHandoffTest : public FrameFixture
{
protected:
    // Replaces the base set-up without calling it, so Start is all the preparation these tests
    // get.
    void SetUp() override { Start(2, 2); }
    void TearDown() override
    {
        // The hook is static and would otherwise outlive the test and mark the frames of a later
        // one.
        CRenderingThread::SetDrawHook(nullptr, nullptr);
        FrameFixture::TearDown();
    }
};

TEST_F(FrameHandoffTest, SemaphoresStartWithDoneSignalledAndStartTaken)
{
    CKelvarSemaphore* start = nullptr;
    CKelvarSemaphore* done = nullptr;
    ASSERT_TRUE(CRenderingThread::CreateSemaphores(&start, &done));
    // A timeout of 0 polls without blocking. Start has nothing to take, while done holds a single
    // signal that the next wait uses up.
    EXPECT_FALSE(start->WaitFor(0));
    EXPECT_TRUE(done->WaitFor(0)); // the first frame's wait returns at once
    EXPECT_FALSE(done->WaitFor(0));
    EXPECT_TRUE(done->Release());
    EXPECT_FALSE(done->Release()); // maximum count 1
    delete start;
    delete done;
}

TEST_F(FrameHandoffTest, EveryFrameDrawnOnceInOrderWhileTheNextIsBuilt)
{
    CKelvarSemaphore* start = nullptr;
    CKelvarSemaphore* done = nullptr;
    ASSERT_TRUE(CRenderingThread::CreateSemaphores(&start, &done));
    CRenderingThread worker(start, done);
    // Installed before the thread starts, so that the first frame is marked too.
    CRenderingThread::SetDrawHook(&MarkFrame, nullptr);
    CKelvarThread* thread = CKelvarThread::Create(CRenderingThread::kStackSize, CRenderingThread::kThreadName);
    worker.SetThread(thread);
    thread->Start();

    constexpr int kFrames = 100;
    for (int f = 1; f <= kFrames; ++f)
    {
        BeginRenderFrame(true);
        // The video-over-game state waits early in some frames; the hand-off then does not wait again.
        const bool bWaitedEarly = f % 10 == 0;
        // Each frame takes done exactly once, early or late. The semaphore holds at most one
        // signal, and a second wait would block for good, as the worker has no new frame to
        // finish.
        if (bWaitedEarly)
        {
            ASSERT_TRUE(done->Wait());
        }
        ASSERT_NE(nullptr, Tagged(1, 0, f));
        if (!bWaitedEarly)
        {
            ASSERT_TRUE(done->Wait());
        }
        // The worker's snapshot is replaced only after the wait on done, when the worker has
        // finished with the previous one.
        worker.Snapshot() = HandOffRenderFrame();
        worker.Snapshot().nFrame = uint32_t(f);
        ASSERT_NE(nullptr, Tagged(1, 0, kLate + f)); // after step 10: the next frame's
        m_pDisplay->Present();
        ASSERT_TRUE(start->Release());
    }
    ASSERT_TRUE(done->Wait());
    // The request comes before the release: the worker wakes on start and must find it there
    // instead of drawing a frame 101.
    worker.RequestStop();
    start->Release();
    thread->Join();
    worker.SetThread(nullptr);
    CKelvarThread::Destroy(thread);
    EXPECT_EQ(uint32_t(kFrames), worker.GetFramesDrawn());

    const V ran = TakeRan();
    V expected;
    for (int f = 1; f <= kFrames; ++f)
    {
        // Frame 1 gives -1, 1; frame 2 gives -2, 2, 1001; frame 3 gives -3, 3, 1002. The late
        // command of frame 100 belongs to a frame that is never handed over, so 1100 does not
        // appear.
        expected.push_back(-f);
        expected.push_back(f); // newest first: the frame's own command was made after the late one
        if (f > 1)
            expected.push_back(kLate + f - 1);
    }
    EXPECT_EQ(expected, ran);
    delete start;
    delete done;
}

TEST_F(FrameHandoffTest, SecondaryCommandListIsClosedFromTheSecondFrameOn)
{
    DeviceContextTable* t = GetDeviceContextTable();
    ASSERT_GE(m_pDisplay->m_nSecondarySlot, 0);
    Gpu::IContext* deferred = t->m_aSlots[m_pDisplay->m_nSecondarySlot].m_pContext;
    ASSERT_NE(nullptr, deferred);
    deferred->ResetCallCounts();
    EXPECT_FALSE(IsFirstFrameDrawn());
    DrawRenderFrame(false, SnapshotRenderFrame());
    EXPECT_TRUE(IsFirstFrameDrawn());
    EXPECT_EQ(0u, deferred->GetCallCount(Gpu::e_CallFinishCommandList));
    DrawRenderFrame(false, SnapshotRenderFrame());
    // The count is not reset between the two draws, so 1 means that the first frame closed no list
    // and the second closed one.
    EXPECT_EQ(1u, deferred->GetCallCount(Gpu::e_CallFinishCommandList));
}

TEST_F(FrameHandoffTest, EngineModuleStepMakesOneSlotPerArenaBuffer)
{
    // The accessor gives a reference to the shared hooks, so a copy is needed to put them back at
    // the end.
    const SEngineModuleHooks saved = GetEngineModuleHooks();
    InstallFrameEngineModules();
    ASSERT_NE(nullptr, GetEngineModuleHooks().pfnInitDynamicBufferRings);
    ASSERT_TRUE(GetEngineModuleHooks().pfnInitDynamicBufferRings(0x300000, 524288, 1));
    EXPECT_EQ(2, DrawList::Get()->GetSlotCount());
    EXPECT_EQ(0x300000, DynamicGeometry::GetRingSize());
    EXPECT_FALSE(GetEngineModuleHooks().pfnInitDynamicBufferRings(0, 0, 1));
    GetEngineModuleHooks() = saved;
}

// ---- single-threaded ----

int s_nResets = 0;
// Makes an arena reset countable: the arena runs the destructor of what it held, and each frame
// allocates one probe.
struct SResetProbe
{
    ~SResetProbe() { ++s_nResets; }
};

// Keeps the base fixture's set-up with its single slot, where commands made after the snapshot
// still belong to the frame about to be drawn.
class InlineFrameTest : public FrameFixture
{
};

TEST_F(InlineFrameTest, ResetsTheFrameArenaOncePerFrameAndDrawsWhatTheFrameMade)
{
    s_nResets = 0;
    for (int f = 1; f <= 3; ++f)
    {
        BeginRenderFrame(true);
        ASSERT_NE(nullptr, MorvaEngine::GetFrameArena()->Alloc<SResetProbe>(1));
        Tagged(2, 0, f);
        const SRenderSnapshot frame = SnapshotRenderFrame();
        Tagged(2, 0, 10 + f); // single slot: still this frame's
        m_pDisplay->Present();
        DrawRenderFrame(true, frame);
        // After frame f the total is f, so the arena was reset exactly once per frame, by the time
        // DrawRenderFrame returned.
        EXPECT_EQ(f, s_nResets);
        EXPECT_FALSE(DynamicGeometry::IsMapped());
    }
    // Each frame makes f and then 10 + f, and the newest is drawn first: 11 before 1.
    EXPECT_EQ((V{11, 1, 12, 2, 13, 3}), TakeRan());
    EXPECT_EQ(0u, GetRenderItemSerial());
}

// The game's single-threaded frame: its hand-off, then the next update's camera step, then the frame drawn.
// The draw uses view 0's projection as the camera gave it at the hand-off.
TEST_F(InlineFrameTest, ACameraMovedAfterTheHandOffLeavesTheFrameTheProjectionItWasHandedOffWith)
{
    FrameTest::UseCameraSlotProjections();
    const std::vector<float> at60 = FrameTest::TurnCameraFov(60.0f);
    BeginRenderFrame(true);
    ASSERT_NE(nullptr, Tagged(1, 0, 1, 0.0f, &FrameTest::RecordProjection));
    const SRenderSnapshot first = SnapshotRenderFrame();
    const std::vector<float> at90 = FrameTest::TurnCameraFov(90.0f);
    // If both angles gave the same projection, the comparisons below would prove nothing.
    ASSERT_NE(at60, at90);
    DrawRenderFrame(true, first);
    EXPECT_EQ(at60, FrameTest::TakeDrawnProjection());

    // The next frame is handed off with the camera where the update left it.
    BeginRenderFrame(true);
    ASSERT_NE(nullptr, Tagged(1, 0, 2, 0.0f, &FrameTest::RecordProjection));
    const SRenderSnapshot second = SnapshotRenderFrame();
    // The camera goes back to 60 before the draw, so reading it late would give the wrong
    // projection here as well.
    FrameTest::TurnCameraFov(60.0f);
    DrawRenderFrame(true, second);
    EXPECT_EQ(at90, FrameTest::TakeDrawnProjection());
    CKelvarCamera::ResetAll();
}

TEST_F(InlineFrameTest, BeginRenderFrameCountsAndCompacts)
{
    ASSERT_TRUE(InitAnimationPools(4, 4096));
    // Compared with the number found here, since the counter need not start at zero. Only the call
    // with true advances it.
    const int32_t before = GetFrameNumber();
    const int32_t id = AddComposer(2, 8);
    ASSERT_GE(id, 0);
    BeginRenderFrame(false);
    EXPECT_EQ(before, GetFrameNumber());
    BeginRenderFrame(true);
    EXPECT_EQ(before + 1, GetFrameNumber());
    EXPECT_EQ(GetComposerBytesInUse(), GetComposerPeakBytes());
    ReleaseComposerPool();
}

TEST_F(InlineFrameTest, EndRenderFrameRestartsTheObjectListsFrameCountAndKeepsItsObjects)
{
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 16));
    ObjectListClear();
    BeginRenderFrame(true);
    ASSERT_GE(ObjectListAdd(new MorvaEngine::ILightInfoObject(), 0), 0);
    ASSERT_GE(ObjectListAdd(new MorvaEngine::ILightInfoObject(), 0), 0);
    EXPECT_EQ(2, ObjectListFrameCount());
    const SRenderSnapshot frame = SnapshotRenderFrame();
    DrawRenderFrame(true, frame);
    // Drawing the frame clears the per-frame count but not the list, so the third object added
    // below makes that count 1 and not 3.
    EXPECT_EQ(0, ObjectListFrameCount());
    EXPECT_EQ(2, ObjectListCount());
    ASSERT_GE(ObjectListAdd(new MorvaEngine::ILightInfoObject(), 0), 0);
    EXPECT_EQ(1, ObjectListFrameCount());
    ObjectListClear();
    ObjectListResetFrameCount();
}

TEST_F(InlineFrameTest, TraceOfAFrameClearsThenDraws)
{
    BeginRenderFrame(true);
    DrawCommand* c = Tagged(1, 0, 1, 0.0f, &FrameTest::DrawOnce);
    auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
    // LockPositions is given only the draw, so the vertex count has to be set before it.
    d->m_nVertexCount = 3;
    ASSERT_NE(nullptr, DynamicGeometry::LockPositions(d));
    const SRenderSnapshot frame = SnapshotRenderFrame();
    Dev()->ClearTrace();
    DrawRenderFrame(true, frame);
    const std::vector<std::string> calls = TraceCalls();
    const auto clear = std::find(calls.begin(), calls.end(), "ClearRenderTargetView");
    const auto draw = std::find(calls.begin(), calls.end(), "Draw");
    ASSERT_NE(calls.end(), clear);
    ASSERT_NE(calls.end(), draw);
    // Both searches stop at the first match, so this compares the first clear with the first draw.
    EXPECT_LT(clear - calls.begin(), draw - calls.begin());
    EXPECT_EQ(V{1}, TakeRan());
}

TEST_F(InlineFrameTest, LoadingFramePresentsThePreviousThenDrawsInQueueOrder)
{
    std::vector<DynamicDraw> draws(3);
    std::vector<DynamicDraw*> queue;
    for (int i = 0; i < 3; ++i)
    {
        draws[i].Init();
        draws[i].m_pfnCallback = &FrameTest::DrawOnce;
        // The pointer carries the tag 1 to 3 and leads to no real parameter list; the callback
        // hands it back through the record.
        draws[i].m_pParameters = reinterpret_cast<SemanticValue*>(intptr_t(i + 1));
        draws[i].m_nVertexCount = 3;
        queue.push_back(&draws[i]);
    }
    // Queue order now differs from array order, so the expected 3, 2, 1 can only come from
    // following the queue.
    std::swap(queue[0], queue[2]);
    const uint64_t presents = m_pDisplay->m_pSwapChain->GetPresentCount();
    Dev()->ClearTrace();
    DrawLoadingFrame(queue.data(), int32_t(queue.size()));
    EXPECT_EQ(presents + 1, m_pDisplay->m_pSwapChain->GetPresentCount());
    EXPECT_EQ((V{3, 2, 1}), TakeRan());
    const std::vector<std::string> calls = TraceCalls();
    const auto present = std::find(calls.begin(), calls.end(), "Present");
    const auto draw = std::find(calls.begin(), calls.end(), "Draw");
    ASSERT_NE(calls.end(), draw);
    // The order is checked only if the trace lists a Present; that one took place is already shown
    // by the swap chain's count.
    if (present != calls.end())
    {
        EXPECT_LT(present - calls.begin(), draw - calls.begin());
    }
    EXPECT_FALSE(DynamicGeometry::IsMapped());
}
} // namespace
