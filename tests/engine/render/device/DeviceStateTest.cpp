// The device layer: lazy binding, the device-state stack, targets, the full-screen quad, buffer mapping
// and the context table.
#include "tests/engine/render/RenderTestFixture.h"

#include "engine/render/device/ShaderProgram.h"
#include "platform/render/ShaderBlob.h"

#include <cstdio>
#include <filesystem>

namespace
{

class DeviceStateTest : public RenderFixture
{
protected:
    // The last trace record of a probe draw (refused, nothing bound) shows the state the context holds.
    Gpu::STraceRecord Probe()
    {
        // A draw of zero vertices still adds a trace record, so a test that counts records must
        // allow for its probes.
        Ctx()->Draw(0, 0);
        // Returned by value: a later probe may grow the trace without changing a record the test
        // already holds.
        return Dev()->GetTrace().back();
    }
};

// The default record is the bottom of the stack. A pop there returns false, keeps the same current
// record and leaves the tag written to it, so false tells a caller that pops have outrun pushes.
TEST_F(DeviceStateTest, PopOnTheDefaultRecordChangesNothing)
{
    DeviceState* before = GetCurrentDeviceState();
    SetDrawTag(7);
    EXPECT_FALSE(PopDeviceState());
    EXPECT_EQ(before, GetCurrentDeviceState());
    EXPECT_EQ(7, GetCurrentDeviceState()->m_nDrawTag);
}

// Follows two states that can differ: what the current record wants and what the context last
// received. A is sent, then B after the push; the pop makes the record want A at once, yet the
// context goes on drawing to B until ApplyRenderTargets. Code that draws straight after a pop must
// apply first.
TEST_F(DeviceStateTest, PushChangePopRestoresTargetsAndViewport)
{
    Gpu::IRenderTargetView* a = Target("A");
    Gpu::IRenderTargetView* b = Target("B");
    SetRenderTarget(a, 0);
    SetViewport(0, 0, 16, 16);
    ApplyRenderTargets();
    ASSERT_TRUE(PushDeviceState());
    SetRenderTarget(b, 0);
    SetRenderTarget(a, 1);
    SetViewport(2, 2, 8, 8);
    ApplyRenderTargets();
    EXPECT_EQ("B", Probe().m_aTargets[0]);
    ASSERT_TRUE(PopDeviceState());
    EXPECT_EQ(a, GetCurrentDeviceState()->m_apRenderTargets[0]);
    // The 8 by 8 viewport belonged to the pushed record, so the 16 set before the push is back.
    EXPECT_EQ(16, GetViewportWidth());
    EXPECT_EQ("B", Probe().m_aTargets[0]); // not sent before the next apply
    EXPECT_TRUE(ApplyRenderTargets());
    EXPECT_EQ("A", Probe().m_aTargets[0]);
    a->Release();
    b->Release();
}

// Pushed records live in the frame arena. Drawing that pushes again after the arena's reset, without a new
// InitDeviceState, takes new records (the old ones went with the reset; the sanitized build reports any
// read of them), and its pushes and pops still nest.
TEST_F(DeviceStateTest, PushAfterTheFrameArenaResetTakesNewRecords)
{
    Gpu::IRenderTargetView* a = Target("A");
    Gpu::IRenderTargetView* b = Target("B");
    for (int frame = 0; frame < 3; ++frame)
    {
        // Set on the default record, which lives through the three passes with no new
        // InitDeviceState. The two pushes stack copies above it, and B, set on the upper one, is
        // gone after the first pop.
        SetRenderTarget(a, 0);
        ASSERT_TRUE(PushDeviceState());
        ASSERT_TRUE(PushDeviceState());
        SetRenderTarget(b, 0);
        ASSERT_TRUE(PopDeviceState());
        EXPECT_EQ(a, GetCurrentDeviceState()->m_apRenderTargets[0]);
        ASSERT_TRUE(PopDeviceState());
        EXPECT_FALSE(PopDeviceState()); // back at the default record
        // The refused pop just before shows that no pushed record is current any more. Resetting
        // with one still current would leave the device layer pointing into memory the arena has
        // given back.
        MorvaEngine::GetFrameArena()->Reset();
    }
    a->Release();
    b->Release();
}

// Null in slot 0 does not unbind: it selects the back buffer and replaces the viewport as well, so
// 4 by 4 at (1, 1) becomes 64 by 48. A caller wanting a smaller viewport has to set it after the
// target.
TEST_F(DeviceStateTest, NullTargetZeroSelectsTheBackBuffer)
{
    Gpu::IRenderTargetView* a = Target("A");
    SetRenderTarget(a, 0);
    SetViewport(1, 1, 4, 4);
    SetRenderTarget(nullptr, 0);
    EXPECT_EQ(64, GetViewportWidth());
    EXPECT_EQ(48, GetViewportHeight());
    ApplyRenderTargets();
    EXPECT_EQ("BackBuffer", Probe().m_aTargets[0]);
    a->Release();
}

// What null does above slot 0 depends on whether the slot is the highest in use. With slots 0 to 3
// filled, null in slot 3 keeps the count at 4 and binds an empty slot; null in slot 1 then cuts
// the count to 1, which drops slots 2 and 3 too.
TEST_F(DeviceStateTest, NullTargetAboveZeroDropsOrKeepsSlots)
{
    Gpu::IRenderTargetView* t[4] = {Target("T0"), Target("T1"), Target("T2"), Target("T3")};
    for (int i = 0; i < 4; ++i)
        SetRenderTarget(t[i], i);
    EXPECT_EQ(4, GetRenderTargetCount());
    SetRenderTarget(nullptr, 3);
    EXPECT_EQ(4, GetRenderTargetCount()); // the last slot stays, bound as null
    ApplyRenderTargets();
    const Gpu::STraceRecord r = Probe();
    EXPECT_EQ(4u, r.m_nTargetCount);
    EXPECT_EQ("", r.m_aTargets[3]);
    SetRenderTarget(nullptr, 1);
    EXPECT_EQ(1, GetRenderTargetCount());
    for (auto* v : t)
        v->Release();
}

// The first round of applies brings the context level with the wanted state. The counts are
// cleared only after it, so what the three later rounds add would be needless calls, and none is
// expected.
TEST_F(DeviceStateTest, LazyBindingSendsOnlyDifferences)
{
    ResetBlendState(true);
    ResetDepthStencilState(true);
    ResetRasterizerState(true);
    ApplyBlendState(false);
    ApplyDepthStencilState();
    ApplyRasterizerState();
    ApplyRenderTargets();
    Ctx()->ResetCallCounts();
    for (int i = 0; i < 3; ++i)
    {
        ApplyBlendState(false);
        ApplyDepthStencilState();
        ApplyRasterizerState();
        ApplyRenderTargets();
        ApplyTextures();
        ApplySamplers();
    }
    for (uint32_t c : {Gpu::e_CallOMSetBlendState, Gpu::e_CallOMSetDepthStencilState, Gpu::e_CallRSSetState,
                       Gpu::e_CallOMSetRenderTargets, Gpu::e_CallPSSetShaderResources, Gpu::e_CallPSSetSamplers})
        EXPECT_EQ(0u, Calls(c)) << Gpu::CallName(c);
    // A changed blend factor alone is not sent; a new row or a forced apply is.
    SetBlendFactor(1, 0, 0, 1);
    // The comparison goes by the blend row, so code that changes only the factor must pass true or
    // the context keeps the old one.
    ApplyBlendState(false);
    EXPECT_EQ(0u, Calls(Gpu::e_CallOMSetBlendState));
    ApplyBlendState(true);
    EXPECT_EQ(1u, Calls(Gpu::e_CallOMSetBlendState));
    EXPECT_EQ(1.0f, Probe().m_aBlendFactor[0]);
    SetBlendState(GetBlendRow(5));
    ApplyBlendState(false);
    // The count runs on from the forced apply: one call for that, one for row 5.
    EXPECT_EQ(2u, Calls(Gpu::e_CallOMSetBlendState));
    EXPECT_EQ("B5", Probe().m_sBlend);
}

// Textures go out as a run from slot 0 that ends at the first unused slot. A view in slot 1 alone
// sends nothing; once slot 0 is filled, one call carries both. Samplers follow the texture slots
// in use, so slot 1 gets a sampler call although only slots 0 and 5 were set here.
TEST_F(DeviceStateTest, TexturesBindOnlyLeadingUsedSlots)
{
    Gpu::IRenderTargetView* rt = Target("Tex");
    Gpu::IShaderResourceView* srv = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateShaderResourceView(rt->GetResource(), nullptr, &srv));
    // Both resets are forced so that bindings left from set-up cannot count as differences later.
    ResetTextureBindings(true);
    ResetSamplerBindings(true);
    Ctx()->ResetCallCounts();
    SetTexture(srv, 1); // slot 0 not used
    ApplyTextures();
    EXPECT_EQ(0u, Calls(Gpu::e_CallPSSetShaderResources));
    SetTexture(srv, 0);
    ApplyTextures();
    EXPECT_EQ(1u, Calls(Gpu::e_CallPSSetShaderResources));
    // Nothing has changed since the last apply, so the count must stay at 1.
    ApplyTextures();
    EXPECT_EQ(1u, Calls(Gpu::e_CallPSSetShaderResources));
    SetSampler(GetSamplerRow(1), 0);
    SetSampler(GetSamplerRow(3), 5); // slot 5 not used: not sent
    ApplySamplers();
    EXPECT_EQ(2u, Calls(Gpu::e_CallPSSetSamplers)); // slots 0 and 1, one call each
    srv->Release();
    rt->Release();
}

TEST_F(DeviceStateTest, StencilReferenceOverride)
{
    struct SCase
    {
        int32_t override_;
        uint32_t sent;
    };
    // An override of -1 sends 0 for row 6, the same as an explicit 0; 1 and 32 are sent as given.
    for (const SCase& c : {SCase{-1, 0}, SCase{0, 0}, SCase{1, 1}, SCase{32, 32}})
    {
        // The row is the same in the four passes, yet each new reference reaches the context
        // without a forced apply. Here the reference takes part in the comparison, unlike the
        // blend factor.
        SetDepthStencilState(GetDepthStencilRow(6), c.override_);
        ApplyDepthStencilState();
        const Gpu::STraceRecord r = Probe();
        EXPECT_EQ(c.sent, r.m_nStencilRef) << c.override_;
        EXPECT_EQ("D6", r.m_sDepthStencil);
    }
}

// A refused push is still counted. Its matching pop returns true without restoring anything, and
// only the pop after that returns false, so callers may pair push and pop without testing the
// result of the push.
TEST_F(DeviceStateTest, FullArenaRefusesPushAndKeepsPopsBalanced)
{
    // Takes the place of the fixture's 1 MiB arena, and InitDeviceState follows so that the stack
    // starts afresh on the new one.
    ASSERT_TRUE(MorvaEngine::CreateFrameArena(64, 1)); // room for no record
    InitDeviceState();
    DeviceState* base = GetCurrentDeviceState();
    SetDrawTag(3);
    EXPECT_FALSE(PushDeviceState());
    EXPECT_TRUE(DebugSaid("PushDeviceState"));
    SetDrawTag(4);
    EXPECT_TRUE(PopDeviceState()); // the matching pop restores nothing
    EXPECT_EQ(base, GetCurrentDeviceState());
    EXPECT_FALSE(PopDeviceState());
}

// Uses plain TEST because the fixture would create a display. The device layer is global, so it is
// reset first; otherwise a target count or viewport from an earlier test could hide what
// SetDefaultRenderTarget does.
TEST(DeviceStateNoDisplay, DefaultTargetBeforeABackBufferDoesNothing)
{
    ASSERT_EQ(nullptr, GetDisplay());
    ResetDeviceLayer();
    SetDefaultRenderTarget();
    EXPECT_EQ(0, GetRenderTargetCount());
    EXPECT_EQ(0, GetViewportWidth());
    InitDeviceState(); // no crash without a display
    EXPECT_EQ(nullptr, GetCurrentDeviceState()->m_apRenderTargets[0]);
}

TEST_F(DeviceStateTest, MapBufferModes)
{
    Gpu::SBufferDesc d;
    d.m_nByteWidth = 64;
    d.m_nUsage = Gpu::e_UsageDynamic;
    d.m_nBindFlags = Gpu::e_BindVertexBuffer;
    d.m_nCpuAccess = Gpu::e_CpuAccessWrite;
    Gpu::IBuffer* dyn = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateBuffer(d, nullptr, &dyn));
    // These modes work on a dynamic buffer with write access. The address comes back both as the
    // result and through the out pointer, which may be null, as the calls with mode 2 show.
    for (int mode : {0, 1, 3})
    {
        void* out = nullptr;
        uint8_t* p = static_cast<uint8_t*>(MapBuffer(dyn, 8, &out, mode));
        ASSERT_NE(nullptr, p) << mode;
        EXPECT_EQ(p, out);
        // Each successful map needs its unmap before the buffer is mapped again; the refused one
        // below has none.
        UnmapBuffer(dyn);
    }
    EXPECT_EQ(nullptr, MapBuffer(dyn, 0, nullptr, 2)); // read needs a staging buffer
    d.m_nUsage = Gpu::e_UsageStaging;
    // A staging buffer cannot be bound to the pipeline, so the bind flags left from the vertex
    // buffer must be cleared before the description is reused.
    d.m_nBindFlags = 0;
    d.m_nCpuAccess = Gpu::e_CpuAccessRead;
    Gpu::IBuffer* staging = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateBuffer(d, nullptr, &staging));
    EXPECT_NE(nullptr, MapBuffer(staging, 0, nullptr, 2));
    UnmapBuffer(staging);
    dyn->Release();
    staging->Release();
}

// Walks a deferred slot through its cycle: begin, record, finish, execute. Finishing leaves a
// command list on the slot, and executing plays it on the immediate slot and sets the pointer back
// to null. The later parts cover a refused finish and a full table.
TEST_F(DeviceStateTest, ContextTableSlotsAndDeferredCycle)
{
    DeviceContextTable* table = GetDeviceContextTable();
    EXPECT_EQ(m_pDisplay->m_nImmediateSlot, table->m_nImmediateSlot);
    DeviceContextSlot* deferred = &table->m_aSlots[m_pDisplay->m_nSecondarySlot];
    EXPECT_EQ(2, deferred->m_nKind);
    // Record a clear into the deferred slot, finish, execute on the immediate slot.
    BeginContextRecording(deferred);
    Gpu::IRenderTargetView* t = Target("Loaded");
    const float red[4] = {1, 0, 0, 1};
    deferred->m_pContext->ClearRenderTargetView(t, red);
    FinishContextRecording(deferred);
    ASSERT_NE(nullptr, deferred->m_pCommandList);
    // Drops earlier records, so the single one found after the execute is the clear being played
    // back.
    Dev()->ClearTrace();
    ExecuteContextCommands(&table->m_aSlots[table->m_nImmediateSlot], deferred);
    EXPECT_EQ(nullptr, deferred->m_pCommandList);
    ASSERT_EQ(1u, Dev()->GetTrace().size());
    EXPECT_EQ("Loaded", Dev()->GetTrace()[0].m_aTargets[0]);
    // A refused finish leaves no list; the next execute does nothing.
    Gpu::DeviceTestHooks().m_bFailFinishCommandList = true;
    BeginContextRecording(deferred);
    FinishContextRecording(deferred);
    EXPECT_TRUE(DebugSaid("FinishCommandList Error : "));
    EXPECT_EQ(nullptr, deferred->m_pCommandList);
    // Slots run out after 20; a refused deferred context leaves the slot without one.
    Gpu::DeviceTestHooks().m_bFailDeferredContexts = true;
    DeviceContextSlot* slot = nullptr;
    int taken = 0;
    while (AcquireContextSlot(table, 1, nullptr, &slot))
    {
        ++taken;
        // Kind 2 asks for a deferred context, which the hook refuses. The slot stays taken all the
        // same, so the loop ends when the table is full.
        InitContextSlot(slot, 2, 0, 1, 0);
        EXPECT_EQ(nullptr, slot->m_pContext);
    }
    // Three slots were in use before the loop, which leaves 20 - 3 = 17 to take.
    EXPECT_EQ(kContextSlots - 3, taken);
    EXPECT_TRUE(DebugSaid("CreateDeferredContext Error : "));
    EXPECT_FALSE(AcquireContextSlot(table, 1, nullptr, nullptr));
    t->Release();
}

} // namespace

namespace
{

// An isolated quad gives back targets and depth but not state rows. Blend row 2 is used by the
// draw and is row 0 afterwards; rasterizer row 3 is replaced by row 1 for the draw and also ends
// at 0. Callers must select their rows again before drawing more.
TEST_F(DeviceStateTest, IsolatedQuadRestoresTargetsAndClearsRowsAndBindings)
{
    Gpu::IRenderTargetView* t1 = Target("T1");
    Gpu::ITexture2D* depthTex = nullptr;
    Gpu::STexture2DDesc dd;
    dd.m_nWidth = 64;
    dd.m_nHeight = 48;
    dd.m_nFormat = Gpu::e_FormatR32Typeless;
    dd.m_nBindFlags = Gpu::e_BindDepthStencil;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(dd, nullptr, &depthTex));
    Gpu::IDepthStencilView* dsv = nullptr;
    // The texture's format is typeless, so the view has to name the depth format it is read as.
    Gpu::SDsvDesc dv{Gpu::e_FormatD32Float, 0};
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateDepthStencilView(depthTex, &dv, &dsv));
    SetRenderTarget(t1, 1);
    SetDepthTarget(dsv);
    SetBlendState(GetBlendRow(2));
    SetRasterizerState(GetRasterizerRow(3));
    SetSampler(GetSamplerRow(1), 0);
    DeviceState* before = GetCurrentDeviceState();
    DrawFullScreenQuad(true);
    // The draw itself saw slots 1-7 and the depth target unbound.
    Gpu::STraceRecord draw;
    // Keeps the last draw in the trace. Had none been recorded, the R1 and B2 checks below would
    // fail on the blank record.
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall == "Draw")
            draw = r;
    EXPECT_EQ("", draw.m_aTargets[1]);
    EXPECT_EQ("", draw.m_sDepth);
    EXPECT_EQ("R1", draw.m_sRasterizer);
    EXPECT_EQ("B2", draw.m_sBlend);
    // Afterwards: targets and depth selected again, rows back to 0.
    EXPECT_EQ(t1, GetCurrentDeviceState()->m_apRenderTargets[1]);
    EXPECT_EQ(dsv, GetCurrentDeviceState()->m_pDepthTarget);
    // Slot 0 with the back buffer and slot 1 with T1.
    EXPECT_EQ(2, GetRenderTargetCount());
    EXPECT_EQ(GetBlendRow(0), GetWantedBlendState());
    EXPECT_EQ(GetDepthStencilRow(0), GetWantedDepthStencilState());
    EXPECT_EQ(GetRasterizerRow(0), GetWantedRasterizerState());
    EXPECT_EQ(2u, GetTriangleCount());
    EXPECT_EQ(before, GetCurrentDeviceState()); // back on the record of before
    dsv->Release();
    depthTex->Release();
    t1->Release();
}

// Time and frame number move separately: two advances add up to 0.75 and leave the frame number
// alone. It starts at -1, so the first increment makes frame 0. The clock is global, hence the
// reset at the start.
TEST_F(DeviceStateTest, EngineClock)
{
    ResetEngineTime();
    EXPECT_EQ(-1, GetFrameNumber());
    AdvanceEngineTime(0.25);
    AdvanceEngineTime(0.5);
    EXPECT_FLOAT_EQ(0.75f, GetEngineTime());
    IncrementFrameNumber();
    EXPECT_EQ(0, GetFrameNumber());
    ResetEngineTime();
    EXPECT_EQ(0.0f, GetEngineTime());
}

} // namespace
