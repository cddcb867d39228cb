// Draw lists: flush orders, the depth sort's bins, layers and view masks, refusals with a full frame
// arena, the write slot after publishing; dynamic geometry: stream locks, the ring bound and rotation.
#include "tests/engine/render/FrameFixture.h"

#include <cstring>
#include <thread>

namespace
{
using FrameTest::TakeRan;
using V = std::vector<intptr_t>;

// Each test starts inside an open frame with identity matrices and view mask 1. Tests make
// commands with Tagged, giving each a number, flush chosen lists, and read the numbers that ran
// from TakeRan, which empties its record for the next check. A flush leaves the commands linked,
// so they run again on the next flush until a new frame begins.
class DrawListTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        BeginRenderFrame(false);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SetProjectionMatrix(id);
        SetViewMatrix(id); // the depth key is the command's z
        SetCurrentViewMask(1);
    }
    DrawList& L() { return *DrawList::Get(); }
};

TEST_F(DrawListTest, FlushOrders)
{
    struct Case
    {
        const char* name;
        std::vector<float> z; // commands 1, 2, 3 ... made in this order in bucket 1
        int32_t order;
        V expected;
    };
    // With equal z the chain is visited as 3, 2, 1. The sort puts each visited command ahead of
    // those already in its bin, so a shared bin comes out as 1, 2, 3 in both directions. Depths 2,
    // 10, 5 fall in separate bins and give 2, 3, 1 from the back and 1, 3, 2 from the front.
    const Case cases[] = {
        {"list order is newest first", {0, 0, 0}, e_DrawOrderList, {3, 2, 1}},
        // Keys of 1 or less all land in bin 127, the command visited last first.
        {"keys <= 1 back to front", {1.0f, -5.0f, 0.5f}, e_DrawOrderBackToFront, {1, 2, 3}},
        {"keys <= 1 front to back", {1.0f, -5.0f, 0.5f}, e_DrawOrderFrontToBack, {1, 2, 3}},
        {"back to front", {2.0f, 10.0f, 5.0f}, e_DrawOrderBackToFront, {2, 3, 1}},
        {"front to back", {2.0f, 10.0f, 5.0f}, e_DrawOrderFrontToBack, {1, 3, 2}},
        {"unknown order draws nothing", {2.0f}, 3, {}},
    };
    for (const Case& c : cases)
    {
        // A new frame drops the commands of the previous case; without it they would run again
        // here, since flushing does not unlink them.
        BeginRenderFrame(false);
        for (size_t i = 0; i < c.z.size(); ++i)
            ASSERT_NE(nullptr, Tagged(1, 0, intptr_t(i + 1), c.z[i]));
        L().Flush(e_DrawBucket1, 0, c.order);
        EXPECT_EQ(c.expected, TakeRan()) << c.name;
    }
}

TEST_F(DrawListTest, SingleCommandKeepsItsKeyAndBinsBelowTheTop)
{
    DrawCommand* c = Tagged(1, 0, 7, 3.0f);
    L().Flush(e_DrawBucket1, 0, e_DrawOrderBackToFront);
    EXPECT_EQ(V{7}, TakeRan());
    // The key is written back into the command by the flush. With the identity view matrix it
    // equals the z given to Tagged.
    EXPECT_FLOAT_EQ(3.0f, c->m_fDepthKey);
    // For key 3 this is 254 * 3 / 4 = 190.5, cut to 190, well below the top value of 254.
    EXPECT_LT(int(254.0f * c->m_fDepthKey / (c->m_fDepthKey + 1.0f)), 254);
    // Far keys stay finite in the bin arithmetic.
    Tagged(1, 0, 8, 3.0e38f);
    Tagged(1, 0, 9, 1.0f / 0.0f);
    L().Flush(e_DrawBucket1, 0, e_DrawOrderBackToFront);
    // Command 7 is still linked from before, so it runs again with 8 and 9. Only the count is
    // checked, which leaves the order among the far keys open.
    EXPECT_EQ(3u, TakeRan().size());
}

TEST_F(DrawListTest, LayersMasksAndSubmissionOrder)
{
    Tagged(8, 31, 31);
    Tagged(8, 0, 100);
    // Only bit 31 is set in the layer mask, so command 100 in layer 0 stays out. Layer 31 is the
    // highest layer a 32-bit mask can name.
    L().Flush(e_DrawLayers, 1u << 31, e_DrawOrderList);
    EXPECT_EQ(V{31}, TakeRan());
    EXPECT_TRUE(L().HasCommands(e_DrawLayers, 1u << 31));
    EXPECT_FALSE(L().HasCommands(e_DrawLayers, 1u << 30));
    EXPECT_FALSE(L().HasCommands(e_DrawBucket1 | e_DrawBucket2 | e_DrawBucket4, 0));

    BeginRenderFrame(false);
    Tagged(1, 0, 1);
    Tagged(1, 0, 2);
    Tagged(8, 8, 3);
    Tagged(8, 8, 4);
    // Each chain oldest first, the later chain first.
    L().FlushInSubmissionOrder(e_DrawBucket1 | e_DrawLayers, 1u << 8);
    // Plain list order would give each chain newest first, 4, 3 and 2, 1. This flush reverses each
    // chain but still takes the layers before bucket 1.
    EXPECT_EQ((V{3, 4, 1, 2}), TakeRan());
}

TEST_F(DrawListTest, ViewMaskSkipsSilently)
{
    DrawCommand* c = Tagged(2, 0, 1);
    // The mask is compared at flush time, so changing it after the command was made still takes
    // effect.
    c->m_nViewMask = 2;
    Tagged(2, 0, 2);
    L().Flush(e_DrawBucket2, 0, e_DrawOrderList);
    EXPECT_EQ(V{2}, TakeRan());
    // The command skipped above was not removed; once the current mask matches it, the same bucket
    // yields 1 and skips 2.
    SetCurrentViewMask(2);
    L().Flush(e_DrawBucket2, 0, e_DrawOrderList);
    EXPECT_EQ(V{1}, TakeRan());
}

namespace
{
struct SCustom
{
    // Must stay the first member: RunCustom receives a pointer to it and casts that back to the
    // whole SCustom.
    CustomDraw m_Custom;
    int m_nRuns;
};
void RunCustom(CustomDraw* p)
{
    ++reinterpret_cast<SCustom*>(p)->m_nRuns;
}
} // namespace

TEST_F(DrawListTest, CustomCommandsCarryTheirPayloadAndDrawThroughIt)
{
    DrawCommand* c = L().NewCommand(2, 8, 17, sizeof(SCustom));
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->m_pPayload);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c->m_pPayload) % 16);
    EXPECT_GE(static_cast<char*>(c->m_pPayload), reinterpret_cast<char*>(c + 1)); // after the command
    auto* p = static_cast<SCustom*>(c->m_pPayload);
    // The flush calls through this pointer, so it has to be set before the flush below.
    p->m_Custom.m_pfnExecute = &RunCustom;
    p->m_nRuns = 0;
    // Without a payload size a kind-2 command has no payload and draws nothing.
    DrawCommand* pEmpty = L().NewCommand(2, 8, 17);
    ASSERT_NE(nullptr, pEmpty);
    EXPECT_EQ(nullptr, pEmpty->m_pPayload);
    L().Flush(e_DrawLayers, 1u << 17, e_DrawOrderList);
    EXPECT_EQ(1, p->m_nRuns);
}

TEST_F(DrawListTest, RefusedCommandsReturnNull)
{
    // A list is one of 1, 2, 4 or 8; 3 combines two of them and is refused. The next call fails on
    // its layer, as layers run from 0 to 31.
    EXPECT_EQ(nullptr, NewDrawCommand(0, 3, 0));
    EXPECT_EQ(nullptr, NewDrawCommand(0, 8, 32));
    MorvaEngine::CMixedAllocator* a = MorvaEngine::GetFrameArena();
    // Large blocks use up most of the arena quickly; the 16-byte loop then takes the remainder, so
    // that even a small command no longer fits.
    while (a->AllocBytes(4096))
    {
    }
    while (a->AllocBytes(16))
    {
    }
    EXPECT_EQ(nullptr, NewDrawCommand(1, 1, 0));
    EXPECT_EQ(nullptr, NewDrawCommand(0, 1, 0));
    EXPECT_GE(L().GetRefusedCommands(), 3u);
    // Nothing was linked.
    EXPECT_FALSE(L().HasCommands(e_DrawBucket1, 0));
}

TEST_F(DrawListTest, WorkersAddCommandsUnderTheLock)
{
    // Four threads allocate from this one arena, so the lock is attached before the first of them
    // starts.
    MorvaEngine::GetFrameArena()->AttachLock();
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                Tagged(t % 2 ? 1 : 8, 3, 1);
        });
    for (std::thread& w : workers)
        w.join();
    L().Flush(e_DrawBucket1 | e_DrawLayers, 1u << 3, e_DrawOrderList);
    // Two threads fill bucket 1 and two fill layer 3, 4 * 500 = 2000 commands in all. A link lost
    // between threads would lower the count.
    EXPECT_EQ(size_t(kThreads * kEach), TakeRan().size());
}

TEST_F(DrawListTest, SingleThreadedCommandsAfterNextFrameAreFlushedTheSameFrame)
{
    Tagged(4, 0, 1);
    EXPECT_TRUE(L().HasCommands(e_DrawBucket4, 0));
}

// With two slots, commands are written to one and flushed from the other, so a flush sees them
// only after HandOffRenderFrame.
class DrawListTwoSlotTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        Start(2, 2);
        SetCurrentViewMask(1);
    }
};

TEST_F(DrawListTwoSlotTest, CommandsAfterPublishingBelongToTheNextFrame)
{
    DrawList& l = *DrawList::Get();
    BeginRenderFrame(false);
    Tagged(1, 0, 1);
    EXPECT_FALSE(l.HasCommands(e_DrawBucket1, 0)); // not published yet
    HandOffRenderFrame();
    Tagged(1, 0, 2); // made after the arena reset, before the next frame begins
    l.Flush(e_DrawBucket1, 0, e_DrawOrderList);
    EXPECT_EQ(V{1}, TakeRan());
    BeginRenderFrame(false);
    Tagged(1, 0, 3);
    HandOffRenderFrame();
    l.Flush(e_DrawBucket1, 0, e_DrawOrderList);
    // Command 2 survived the BeginRenderFrame that followed it and shares the frame with 3, newest
    // first. Command 1 went with its own frame.
    EXPECT_EQ((V{3, 2}), TakeRan());
}

// ---- dynamic geometry ----

TEST_F(DrawListTest, StreamLocksReserveOnce)
{
    DrawCommand* c = NewDrawCommand(1, 1, 0);
    auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
    // The count must be set before the first lock, because each stream's size is the vertex count
    // times its stride.
    d->m_nVertexCount = 6;
    void* p = DynamicGeometry::LockPositions(d);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p, DynamicGeometry::LockPositions(d));
    // Six positions of 12 bytes take 72 bytes, and the second lock added nothing.
    EXPECT_EQ(72u, DynamicGeometry::GetWriteOffset());
    void* t = DynamicGeometry::LockTexCoords(d, 2);
    EXPECT_EQ(static_cast<uint8_t*>(p) + 72, t);
    EXPECT_EQ(2u, d->m_nTexWidth9);
    EXPECT_NE(nullptr, DynamicGeometry::LockColors(d));
    // Texture coordinates of width 2 add 6 * 8 = 48 bytes and colours add 6 * 4 = 24, for 144 in
    // total.
    EXPECT_EQ(72u + 48u + 24u, DynamicGeometry::GetWriteOffset());
    std::memset(p, 0, 72); // the memory is writable
}

TEST_F(DrawListTest, DynamicDrawBindsItsStreamsForTheFormat)
{
    DrawCommand* c = Tagged(1, 0, 4, 0.0f, &FrameTest::DrawOnce);
    auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
    d->m_nVertexCount = 6;
    d->m_nPrimitiveType = 2; // line list
    ASSERT_NE(nullptr, DynamicGeometry::LockPositions(d));
    ASSERT_NE(nullptr, DynamicGeometry::LockColors(d));
    EXPECT_EQ(12u, DynamicStreamStride(*d, 0));
    EXPECT_EQ(4u, DynamicStreamStride(*d, 11));
    // Slot 3 was never locked, so its stride is 0. The format set below still asks for it, and the
    // draw goes ahead without that stream.
    EXPECT_EQ(0u, DynamicStreamStride(*d, 3));
    GetCurrentDeviceState()->m_nVertexFormat = (1u << 0) | (1u << 3) | (1u << 11);
    Gpu::IContext* ctx = m_pDisplay->GetContext();
    ctx->ResetCallCounts();
    Dev()->ClearTrace();
    DrawList::Get()->Flush(e_DrawBucket1, 0, e_DrawOrderList);
    EXPECT_EQ(V{4}, TakeRan());
    EXPECT_EQ(1u, ctx->GetCallCount(Gpu::e_CallIASetVertexBuffers));
    EXPECT_EQ(1u, ctx->GetCallCount(Gpu::e_CallDraw));
    EXPECT_EQ(4, GetCurrentDeviceState()->m_nTopology);
    EXPECT_EQ(0, GetCurrentDeviceState()->m_nVertexVariant);
}

TEST_F(DrawListTest, ReservePastTheRingIsRefusedAndTheDrawSkipped)
{
    EXPECT_NE(nullptr, DynamicGeometry::Reserve(60 * 1024).m_pBuffer);
    EXPECT_EQ(nullptr, DynamicGeometry::Reserve(8 * 1024).m_pBuffer);
    EXPECT_EQ(nullptr, DynamicGeometry::Address(nullptr, 0));
    DrawCommand* c = Tagged(1, 0, 5, 0.0f, &FrameTest::DrawOnce);
    auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
    d->m_nVertexCount = 1000;
    // 1000 positions need 12000 bytes, more than is left after the 60 KB reserved above. The
    // refusal is kept in the draw, which makes the flush skip it.
    EXPECT_EQ(nullptr, DynamicGeometry::LockPositions(d));
    EXPECT_TRUE(d->m_bRefused);
    DrawList::Get()->Flush(e_DrawBucket1, 0, e_DrawOrderList);
    EXPECT_TRUE(TakeRan().empty());
}

TEST_F(DrawListTest, FiveBuffersRotateWithOneMapAFrame)
{
    const uint32_t maps = DynamicGeometry::GetMapCount();
    const int32_t first = DynamicGeometry::GetCurrentBufferIndex();
    std::vector<Gpu::IBuffer*> seen;
    for (int i = 0; i < 5; ++i)
    {
        DynamicGeometry::EndFrame();
        BeginRenderFrame(false);
        BeginRenderFrame(false); // a mapped buffer is not mapped again
        seen.push_back(DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex()));
    }
    // Five advances lead back to the starting buffer. Together with the pairwise comparison below,
    // this shows a ring of exactly five.
    EXPECT_EQ(first, DynamicGeometry::GetCurrentBufferIndex());
    // Ten BeginRenderFrame calls raise the map count by only five, one for each EndFrame.
    EXPECT_EQ(maps + 5, DynamicGeometry::GetMapCount());
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NE(seen[i], seen[j]);
}
} // namespace
