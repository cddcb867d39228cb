// Render items: submission by effect kind, view masks, the draw loop's passes, mesh stream binding for
// the vertex format (missing elements logged and packed), instanced draws, clears and buffer tracking.
#include "tests/engine/render/FrameFixture.h"

#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/device/ShaderProgram.h"
#include "engine/scene/material/Semantic.h"

#include <cstring>

namespace
{
// A mesh of one sub-mesh whose streams exist for the element slots in s_nMeshSlots; range 0 has 2
// triangles from triangle 1 at base vertex 4, range 1 has 3 triangles.
uint32_t s_nMeshSlots = 0;
// One buffer stands in for vertex, index and instance data alike. Tests tell the streams apart by
// their offsets, not by their buffers.
Gpu::IBuffer* s_pMeshBuffer = nullptr;
// Each entry holds the triangle count, first triangle and base vertex. The array is shared by the
// tests, so one that changes it has to put it back.
SMeshIndexRange s_aRanges[2] = {{2, 1, 4}, {3, 0, 0}};

bool FakeStream(int32_t, int32_t, int32_t, int32_t nSlot, SMeshStream* pOut)
{
    *pOut = SMeshStream{};
    if (!(s_nMeshSlots & (1u << nSlot)))
        return false;
    pOut->m_pBuffer = s_pMeshBuffer;
    pOut->m_nStride = 32;
    // The offset identifies the slot a stream came from, for example 20 for slot 5, even after
    // packing has moved it to another input slot.
    pOut->m_nOffset = uint32_t(nSlot) * 4;
    return true;
}
Gpu::IBuffer* FakeIndex(int32_t, int32_t, int32_t) { return s_pMeshBuffer; }
// There is no bounds check, so nRange must be 0 or 1.
bool FakeRange(int32_t, int32_t, int32_t, int32_t nRange, SMeshIndexRange* pOut)
{
    *pOut = s_aRanges[nRange];
    return true;
}

int s_nPasses = 0;
int TwoPasses(MorvaEngine::SDrawItem* pCtx)
{
    ++s_nPasses;
    // Passes 0 and 1 answer 1 and are drawn; pass 2 answers 0 and ends the loop. One complete draw
    // therefore raises s_nPasses by 3.
    return pCtx->m_nPass < 2 ? 1 : 0;
}

// Mesh lookups are redirected to the fake functions above, so draws run without a mesh table. The
// counters and slot mask are reset for each test, and TearDown removes the hooks and the buffer
// before the base fixture shuts down.
class RenderItemTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        BeginRenderFrame(false);
        SetCurrentViewMask(1);
        ASSERT_TRUE(CreateVertexBuffer(&s_pMeshBuffer, 32, 64, 0x10000, nullptr));
        SMeshDrawSource src{&FakeStream, &FakeIndex, &FakeRange};
        SetMeshDrawSource(&src);
        s_nMeshSlots = 0;
        s_nPasses = 0;
    }
    void TearDown() override
    {
        SetMeshDrawSource(nullptr);
        SetEffectKindRouter(nullptr);
        SetBufferTracking(false);
        ReleaseTrackedBuffers();
        Gpu::SafeRelease(s_pMeshBuffer);
        FrameFixture::TearDown();
    }
    // The value has to be written in the type the semantic was registered with, since
    // SetSemanticValue takes an untyped pointer. The ASSERT macros need a void function, and a
    // failure leaves only this helper, not the calling test.
    static void SetKind(RenderItem* item, float k)
    {
        const int32_t id = EngineSemantic(e_EngineTransparencyType);
        if (GetSemanticType(id) == e_SemanticFloat)
            ASSERT_TRUE(SetSemanticValue(id, item, &k));
        else
        {
            const int32_t n = int32_t(k);
            ASSERT_TRUE(SetSemanticValue(id, item, &n));
        }
    }
    static DrawCommand* SubmitItem(RenderItem* item, uint32_t mask = 1)
    {
        RenderItem::SSubmit q;
        q.m_pItem = item;
        q.m_nSubMesh = 0;
        q.m_nViewMask = mask;
        q.m_fZ = 4.0f;
        return RenderItem::Submit(q);
    }
    // The vertex format of the current state: slots in the mask.
    static void Format(uint32_t mask) { GetCurrentDeviceState()->m_nVertexFormat = mask; }
};

TEST_F(RenderItemTest, EffectKindsChooseTheList)
{
    RenderItem item;
    RenderItem::Init(&item);
    EXPECT_EQ(0xFFFFFFFFu, item.m_nViewMask);
    EXPECT_EQ(MorvaEngine::GetFrameArena(), item.m_pArena);
    struct Case
    {
        float kind;
        int32_t list, layer;
    } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 4, 0}, {7, 8, 4}, {8, 8, 5}, {201, 8, 24}, {301, 8, 22}, {3, 8, 0}};
    for (const Case& c : cases)
    {
        // Initialising again clears the kind set by the previous case, so each submission is
        // routed by its own value alone.
        RenderItem::Init(&item);
        SetKind(&item, c.kind);
        DrawCommand* cmd = SubmitItem(&item, 6);
        ASSERT_NE(nullptr, cmd) << c.kind;
        EXPECT_EQ(c.list, cmd->m_nList) << c.kind;
        if (c.list == 8)
        {
            EXPECT_EQ(c.layer, cmd->m_nLayer) << c.kind;
        }
        EXPECT_EQ(6u, cmd->m_nViewMask);
        EXPECT_FLOAT_EQ(4.0f, cmd->m_fZ);
        const auto* rec = static_cast<const RenderDrawRecord*>(cmd->m_pPayload);
        // The kind is stored from bit 1 upwards, so kind 201 gives flags of 402.
        EXPECT_EQ(uint32_t(c.kind) << 1, rec->m_nFlags);
    }
    RenderItem::Init(&item);
    SetKind(&item, 150);
    // Kind 150 has no list, so no command is made. The submission still takes a serial number:
    // eight cases plus this one give the 9 below.
    EXPECT_EQ(nullptr, SubmitItem(&item));
    // Serial numbers count the submissions of the frame.
    EXPECT_EQ(9u, GetRenderItemSerial());
}

TEST_F(RenderItemTest, DrawRunsPassesOnlyForTheCurrentViews)
{
    RenderItem item;
    RenderItem::Init(&item);
    item.m_nMesh = 3;
    DrawCommand* cmd = SubmitItem(&item, 2);
    ASSERT_NE(nullptr, cmd);
    auto* rec = static_cast<RenderDrawRecord*>(cmd->m_pPayload);
    // The callback is put directly on the submitted record, so the draw loop can be tested without
    // a material or an effect.
    rec->m_pfnCallback = &TwoPasses;
    // Being skipped for the view is not a failure: Draw answers true without calling the callback.
    EXPECT_TRUE(rec->Draw()); // view 1 not current
    EXPECT_EQ(0, s_nPasses);
    SetCurrentViewMask(2);
    Dev()->ClearTrace();
    EXPECT_TRUE(rec->Draw());
    EXPECT_EQ(3, s_nPasses); // two drawing passes and the one that ends
    int draws = 0;
    for (const std::string& call : TraceCalls())
        draws += call == "DrawIndexed";
    EXPECT_EQ(4, draws); // two passes, two index ranges each
    EXPECT_EQ(1, GetCurrentDeviceState()->m_nVertexVariant);
    // A negative sub-mesh also ends the draw early with true, so the pass count stays at 3.
    rec->m_nSubMesh = -1;
    EXPECT_TRUE(rec->Draw());
    EXPECT_EQ(3, s_nPasses);
}

// The ends of the draw-callback contract in the draw loop: a chain whose members all decline answers -1 and
// a record without callback -2; neither draws.
int Declines(MorvaEngine::SDrawItem* pCtx)
{
    ++s_nPasses;
    // Answering 0 at pass 0 declines the item, and the chain goes on to the next member.
    return pCtx->m_nPass == 0 ? 0 : -1;
}
int DecliningChain(MorvaEngine::SDrawItem* pCtx)
{
    const DrawCallback aChain[] = {&Declines, &Declines, &Declines};
    // The same function fills all three places, so s_nPasses counts how many members were asked.
    return RunEffectChain(pCtx, aChain, 3);
}

TEST_F(RenderItemTest, FailingChainAndMissingCallbackDrawNothing)
{
    RenderItem item;
    RenderItem::Init(&item);
    item.m_nMesh = 3;
    DrawCommand* cmd = SubmitItem(&item, 1);
    ASSERT_NE(nullptr, cmd);
    auto* rec = static_cast<RenderDrawRecord*>(cmd->m_pPayload);
    struct Case
    {
        MorvaEngine::MaterialDrawFunction m_pfn;
        int m_nResult, m_nPasses;
    } aCases[] = {{&DecliningChain, -1, 3}, {nullptr, -2, 0}};
    for (const Case& c : aCases)
    {
        s_nPasses = 0;
        MorvaEngine::SDrawItem ctx{};
        ctx.m_pData = static_cast<RenderRecord*>(&item);
        ctx.m_pfnDraw = c.m_pfn;
        EXPECT_EQ(c.m_nResult, MaterialRunPass(&ctx));
        // Checked before rec->Draw() below, which runs the callback again and would raise the
        // count.
        EXPECT_EQ(c.m_nPasses, s_nPasses); // every member of the chain was asked once
        rec->m_pfnCallback = c.m_pfn;
        Dev()->ClearTrace();
        // Draw answers true even when the callback fails with -1 or is missing, so the call trace
        // is what shows that nothing was drawn.
        EXPECT_TRUE(rec->Draw());
        int draws = 0;
        // Matches each call whose name begins with Draw, so indexed and instanced draws would be
        // caught as well.
        for (const std::string& call : TraceCalls())
            draws += call.find("Draw") == 0;
        EXPECT_EQ(0, draws) << c.m_nResult;
    }
}

TEST_F(RenderItemTest, MissingElementsAreLoggedAndTheRestPacked)
{
    Format((1u << 0) | (1u << 3) | (1u << 5));
    s_nMeshSlots = (1u << 0) | (1u << 5); // element 3 missing
    const std::string log = FrameTest::CaptureLog([] { DrawMeshSubMesh(7, 0, 0); });
    const std::string name = GetVertexElementTable()[3].m_sSemantic;
    const std::string line = "MESH 7 : STREAM " + name + " NOT SET";
    ASSERT_NE(std::string::npos, log.find(line)) << log;
    // The sub-mesh has two ranges that both lack the element, yet the line appears a single time.
    EXPECT_EQ(log.find(line), log.rfind(line)); // once, for the second range
    // Second range packed: slot 5's stream moved down to input slot 1.
    const DeviceState* st = GetCurrentDeviceState();
    EXPECT_EQ(s_pMeshBuffer, st->m_aStreams[1].m_pBuffer);
    // Slot 5 has offset 5 * 4 = 20, and range 1 has base vertex 0, so nothing is added to it.
    EXPECT_EQ(20u, st->m_aStreams[1].m_nOffset);
    EXPECT_EQ(s_pMeshBuffer, st->m_pIndexBuffer);
    // Both ranges count: 2 + 3 triangles.
    EXPECT_EQ(5u, GetTriangleCount());
}

TEST_F(RenderItemTest, FirstRangeAppliesTheBaseVertexToTheStreams)
{
    Format(1u << 0);
    s_nMeshSlots = 1u << 0;
    // An empty second range leaves the streams as the first range bound them; otherwise range 1,
    // with base vertex 0, would overwrite the offset checked below.
    s_aRanges[1].m_nTriangles = 0;
    DrawMeshSubMesh(1, 0, 0);
    EXPECT_EQ(4u * 32u, GetCurrentDeviceState()->m_aStreams[0].m_nOffset);
    // Restored for the other tests. Keep to EXPECT between the two writes, as a failing ASSERT
    // would return before this line.
    s_aRanges[1].m_nTriangles = 3;
}

TEST_F(RenderItemTest, InstanceStreamsFillWhatTheMeshLacks)
{
    // Looks for the first element row marked as per instance, so the test does not depend on a
    // fixed slot number.
    int perInstance = -1;
    for (int i = 0; i < kVertexElementRows; ++i)
        if (GetVertexElementTable()[i].m_bPerInstance)
        {
            perInstance = i;
            break;
        }
    ASSERT_GE(perInstance, 0);
    Format((1u << 0) | (1u << perInstance));
    s_nMeshSlots = 1u << 0;
    SInstanceStreams inst{};
    inst.m_pBuffer = s_pMeshBuffer;
    inst.m_nStride = 64;
    inst.m_aOffsets[perInstance] = 12;
    inst.m_nInstanceCount = 3;
    inst.m_nDataOffset = 130; // start instance ceil(130 / 64) = 3
    Dev()->ClearTrace();
    const std::string log = FrameTest::CaptureLog([&] { DrawMeshSubMeshWithStreams(1, 0, 0, &inst); });
    EXPECT_EQ(std::string::npos, log.find("NOT SET"));
    // The instance element follows the mesh's slot 0 into input slot 1 with its own offset of 12.
    // The data offset of 130 is not added here, since it goes into the start instance.
    EXPECT_EQ(12u, GetCurrentDeviceState()->m_aStreams[1].m_nOffset);
    int instanced = 0;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall == "DrawIndexedInstanced")
        {
            ++instanced;
            EXPECT_EQ(3u, r.m_nInstances);
        }
    // One instanced draw for each of the two index ranges.
    EXPECT_EQ(2, instanced);
}

TEST_F(RenderItemTest, DeviceStateRecordsComeFromTheArena)
{
    MorvaEngine::CMixedAllocator* a = MorvaEngine::GetFrameArena();
    EXPECT_NE(nullptr, AllocDeviceStateRecords(a, 2));
    EXPECT_EQ(nullptr, AllocDeviceStateRecords(nullptr, 1));
    // A request that does not fit gives null, so callers have to check the result.
    EXPECT_EQ(nullptr, AllocDeviceStateRecords(a, 1u << 20)); // more than the arena holds
}

TEST_F(RenderItemTest, NamedTextureSlotNeedsTheBoundShadersKey)
{
    EXPECT_FALSE(BindTextureToNamedSlot(-1, 12345)); // no pixel shader bound
}

TEST_F(RenderItemTest, ClearMasks)
{
    struct Case
    {
        uint32_t mask;
        // Bit 0 clears the colour target; mask 6 clears the depth target with a single call, and
        // mask 0 clears nothing.
        uint64_t colour, depth;
    } cases[] = {{1, 1, 0}, {6, 0, 1}, {3, 1, 1}, {0, 0, 0}};
    Gpu::IContext* ctx = m_pDisplay->GetContext();
    // A depth target to clear.
    Gpu::STexture2DDesc t;
    t.m_nWidth = 320;
    t.m_nHeight = 240;
    t.m_nFormat = Gpu::e_FormatD24UnormS8Uint;
    t.m_nBindFlags = Gpu::e_BindDepthStencil;
    Gpu::ITexture2D* tex = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(t, nullptr, &tex));
    Gpu::IDepthStencilView* dsv = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateDepthStencilView(tex, nullptr, &dsv));
    // Only the test's own reference is given up; the view goes on being used, and tex is reused
    // for the colour texture below.
    tex->Release();
    SetDepthTarget(dsv);
    for (const Case& c : cases)
    {
        ctx->ResetCallCounts();
        ClearTargets(c.mask);
        EXPECT_EQ(c.colour, ctx->GetCallCount(Gpu::e_CallClearRenderTargetView)) << c.mask;
        EXPECT_EQ(c.depth, ctx->GetCallCount(Gpu::e_CallClearDepthStencilView)) << c.mask;
    }
    // Render target 1 is cleared by ClearAllTargets only.
    Gpu::STexture2DDesc ct;
    ct.m_nWidth = 320;
    ct.m_nHeight = 240;
    ct.m_nFormat = Gpu::e_FormatR8G8B8A8Unorm;
    ct.m_nBindFlags = Gpu::e_BindRenderTarget;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(ct, nullptr, &tex));
    Gpu::IRenderTargetView* rtv = nullptr;
    ASSERT_EQ(Gpu::e_Ok, Dev()->CreateRenderTargetView(tex, nullptr, &rtv));
    tex->Release();
    SetRenderTarget(rtv, 1);
    ctx->ResetCallCounts();
    ClearTargets(1);
    // Target 1 is bound as well, but the single clear goes to target 0.
    EXPECT_EQ(1u, ctx->GetCallCount(Gpu::e_CallClearRenderTargetView));
    ctx->ResetCallCounts();
    ClearAllTargets(7, 1, 0, 0, 1, 0.5f, 3);
    // Both colour targets are cleared this time, along with one clear of the depth target.
    EXPECT_EQ(2u, ctx->GetCallCount(Gpu::e_CallClearRenderTargetView));
    EXPECT_EQ(1u, ctx->GetCallCount(Gpu::e_CallClearDepthStencilView));
    // Both targets are unbound and the change applied before the test releases its views, so that
    // neither is still bound when its reference goes.
    SetRenderTarget(nullptr, 1);
    SetDepthTarget(nullptr);
    ApplyRenderTargets();
    rtv->Release();
    dsv->Release();
}

TEST_F(RenderItemTest, TrackedBuffersAreReleasedAtLevelClose)
{
    // Tracking has to be on before the buffers are created for them to be counted.
    SetBufferTracking(true);
    Gpu::IBuffer* a = nullptr;
    Gpu::IBuffer* b = nullptr;
    const uint16_t idx[3] = {0, 1, 2};
    ASSERT_TRUE(CreateIndexBuffer(&a, sizeof(idx), idx));
    ASSERT_TRUE(CreateVertexBuffer(&b, 12, 4, 0x20000, nullptr));
    EXPECT_EQ(Gpu::e_UsageStaging, b->GetDesc().m_nUsage);
    EXPECT_EQ(2, GetTrackedBufferCount());
    // This takes the place of releasing a and b by hand; neither pointer may be used afterwards.
    ReleaseTrackedBuffers();
    EXPECT_EQ(0, GetTrackedBufferCount());
    Gpu::IBuffer* c = nullptr;
    EXPECT_FALSE(CreateVertexBuffer(&c, 12, 4, 0, nullptr)); // immutable without data
    EXPECT_EQ(nullptr, c);
}
} // namespace

#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
TEST(DefaultTextureTest, ZeroTexelsWithClampedHandlePublishedAsDefault)
{
    ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
    ASSERT_TRUE(InitBitmapTable(8));
    ASSERT_TRUE(InitTextureHandleTable(8));
    CSceneGpuRecorder* rec = GetSceneGpuRecorder();
    ASSERT_NE(nullptr, rec);
    rec->m_bRefuseTextures = true;
    // With the recorder refusing textures, creation reports -1, and a later attempt can still
    // succeed.
    EXPECT_EQ(-1, CreateDefaultTexture());
    rec->m_bRefuseTextures = false;
    const int32_t h = CreateDefaultTexture();
    ASSERT_GE(h, 0);
    int32_t modes[3] = {};
    ASSERT_TRUE(GetTextureHandleAddressModes(h, modes));
    // The first two axes are clamped and the third keeps mode 0.
    EXPECT_EQ(1, modes[0]);
    EXPECT_EQ(1, modes[1]);
    EXPECT_EQ(0, modes[2]);
    const int32_t bitmap = GetTextureHandleBitmap(h);
    EXPECT_EQ(2, BitmapGetWidth(bitmap));
    const CSceneGpuRecorder::STexture* t = rec->FindTexture(BitmapGetShaderView(bitmap));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(16u, t->m_nBytes);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), t->m_aFirstLevel);
    // The defaults refer to entries of the two tables, so they are reset to -1 before the tables
    // are freed.
    SetDefaultTextureHandle(-1);
    SetDefaultBitmap(-1);
    ReleaseTextureHandleTable();
    FreeBitmapTable();
}
} // namespace
