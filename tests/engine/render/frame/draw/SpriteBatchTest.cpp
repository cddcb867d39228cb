// The sprite batch: quad placement through the 2D layout, parameters, refusals, the 2D shader's blend
// choice and the fonts' commands.
#include "tests/engine/render/FrameFixture.h"

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/frame/draw/TextDrawList.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/material/Semantic.h"
#include "platform/render/ShaderBlob.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace
{
// Checks the sprite batch and the text hand-off on the test device: a test queues quads, bare
// commands or text, then reads back the draw's vertices and parameters, runs a shader callback
// directly, or looks at the draws in the device trace. SetUp opens a dynamic-geometry frame and
// TearDown closes it, so a test that executes or flushes draws ends that frame first and begins
// another before it returns. The later tests send text and quads through the shared draw lists,
// which they publish before asking what a layer holds or flushing it.
class SpriteBatchTest : public FrameFixture
{
protected:
    std::filesystem::path m_Dir;

    void SetUp() override
    {
        FrameFixture::SetUp();
        // SetUp runs for each test, but the semantics are registered only while their base is
        // still negative.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        // The process id and the test's name keep the folder apart from those of other tests and
        // of runs in parallel, as TearDown deletes it whole.
        m_Dir = std::filesystem::path(::testing::TempDir()) /
                ("sprites_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Dir);
        SetShaderFolder(0, (m_Dir.string() + "/").c_str());
        for (const char* sz : {"2DShader", "FontAlphaShader"})
        {
            ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), sz, false));
        }
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "2DShader", true));
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        DynamicGeometry::EndFrame();
        ReleaseRegisteredShaders();
        SetShaderFolder(0, nullptr);
        // With an error_code a failed removal does not throw, so the base fixture's TearDown still
        // runs.
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
        FrameFixture::TearDown();
    }

    // The first stream is read as packed floats, three to a vertex, so vertex i starts at p[i *
    // 3].
    static const float* Positions(const DynamicDraw* d)
    {
        return static_cast<const float*>(DynamicGeometry::Address(d->m_apStreams[0], d->m_aOffsets[0]));
    }
    // A missing semantic leaves -99, which no test expects, so the comparison fails with a
    // readable value instead of a null pointer being read.
    static float Param(const DynamicDraw* d, int32_t nId)
    {
        const void* p = FindSemanticInList(d->m_pParameters, nId);
        float f = -99.0f;
        if (p)
            std::memcpy(&f, p, sizeof(f));
        return f;
    }
    // The integer twin of Param, for values such as a texture handle, whose bits would make no
    // sense read as a float.
    static int32_t IntParam(const DynamicDraw* d, int32_t nId)
    {
        const void* p = FindSemanticInList(d->m_pParameters, nId);
        int32_t n = -99;
        if (p)
            std::memcpy(&n, p, sizeof(n));
        return n;
    }
    // Runs a callback on a temporary item holding the draw's parameters.
    static int Run(DrawCallback pfn, DynamicDraw* d, int32_t nPass)
    {
        // The item borrows the draw's parameter list without copying it here, so the callback sees
        // the list as it stands at the moment of the call.
        RenderItem item;
        RenderItem::InitTemporary(&item);
        item.m_pSemantics = d->m_pParameters;
        SDrawCallbackContext c{static_cast<RenderRecord*>(&item), nPass, 0, pfn};
        return pfn(&c);
    }
};

TEST_F(SpriteBatchTest, SpriteIsCentredThroughTheLayoutAndSized)
{
    CSpriteBatch batch;
    const SSpriteRecord sprite{-1, 0.0f, 0.0f, 64.0f, 32.0f}; // no texture: 64 x 32 virtual pixels
    // W and H turn the stored screen fractions into pixels. The centre is expected at 300 * 320 /
    // 960 = 100 and 200 * 240 / 720 = 66.67, the size at 64 * 320 / 1280 = 16 by 32 * 240 / 720 =
    // 10.67. Horizontal positions thus scale over 960 units but widths over 1280.
    const float W = 320.0f, H = 240.0f, x = 300.0f, y = 200.0f;
    DynamicDraw* d = batch.DrawSprite(x, y, sprite, 1.0f, 1.0f, 0xFF00FF00u, 0.0f, true, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(batch.GetCount(), 1);
    EXPECT_EQ(d->m_nVertexCount, 4);
    EXPECT_EQ(d->m_nPrimitiveType, 1);
    const float* p = Positions(d);
    ASSERT_NE(p, nullptr);
    // Top-left, top-right, bottom-left, bottom-right.
    const float cx = (p[0] + p[3]) * 0.5f * W, cy = (p[1] + p[7]) * 0.5f * H;
    EXPECT_NEAR(cx, x * W / 960.0f, 1e-3f);
    EXPECT_NEAR(cy, y * H / 720.0f, 1e-3f);
    EXPECT_NEAR((p[3] - p[0]) * W, 64.0f * W / 1280.0f, 1e-3f);
    EXPECT_NEAR((p[7] - p[1]) * H, 32.0f * H / 720.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p[2], 0.0f);
    EXPECT_FLOAT_EQ(p[6], p[0]); // bottom-left under top-left
    // A sprite without a resource draws with texture handle 0; alpha blend is transparency 1.
    EXPECT_EQ(IntParam(d, GameSemantic(e_GameDiffuseMap)), 0);
    EXPECT_FLOAT_EQ(Param(d, EngineSemantic(e_EngineTransparencyType)), 1.0f);
    // Clearing the flag before the last argument changes the transparency type from 1 to 2, which
    // the 2D shader turns into blend row 2 instead of 5.
    DynamicDraw* d2 = batch.DrawSprite(x, y, sprite, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, false, 1);
    ASSERT_NE(d2, nullptr);
    EXPECT_FLOAT_EQ(Param(d2, EngineSemantic(e_EngineTransparencyType)), 2.0f);
}

TEST_F(SpriteBatchTest, TurnedSpriteKeepsItsCentre)
{
    CSpriteBatch batch;
    const SSpriteRecord sprite{-1, 0.0f, 0.0f, 40.0f, 40.0f};
    DynamicDraw* d = batch.DrawSprite(320.0f, 240.0f, sprite, 2.0f, 2.0f, 0xFFFFFFFFu, 0.7f, true, 1);
    ASSERT_NE(d, nullptr);
    const float* p = Positions(d);
    float cx = 0, cy = 0;
    // The mean of the four corners is the centre at whatever angle, so the turned corners need not
    // be worked out. Neither the scale of 2 nor the turn of 0.7 may move it from 320 / 960 and 240
    // / 720, both 0.333.
    for (int i = 0; i < 4; ++i)
        cx += p[i * 3] * 0.25f, cy += p[i * 3 + 1] * 0.25f;
    EXPECT_NEAR(cx, 320.0f / 960.0f, 1e-4f);
    EXPECT_NEAR(cy, 240.0f / 720.0f, 1e-4f);
}

TEST_F(SpriteBatchTest, RecordsAndArenaAreBoundedAndResetEmpties)
{
    CSpriteBatch batch;
    const SSpriteRecord sprite{-1, 0.0f, 0.0f, 1.0f, 1.0f};
    // A refused sprite comes back as null, so the non-null results have to match GetCount exactly.
    int nQueued = 0;
    for (int i = 0; i < CSpriteBatch::kCapacity + 5; ++i)
        nQueued += batch.DrawSprite(10.0f, 10.0f, sprite, 1.0f, 1.0f, 0u, 0.0f, true, 1) ? 1 : 0;
    // Two parameters a quad: the arena runs out before the 512 records.
    EXPECT_LE(nQueued, CSpriteBatch::kCapacity);
    EXPECT_EQ(batch.GetCount(), nQueued);
    EXPECT_GT(batch.GetRefusedCount(), 0u);
    // A quad that was accepted must have its parameters too; running out of arena may not leave a
    // record without its transparency type.
    for (int i = 0; i < batch.GetCount(); ++i)
        EXPECT_NE(FindSemanticInList(batch.GetDraw(i)->m_pParameters, EngineSemantic(e_EngineTransparencyType)), nullptr)
            << i;

    // Reset has to free the records as well as the list, since the loop below expects the full
    // capacity again.
    batch.Reset();
    EXPECT_EQ(batch.GetCount(), 0);
    EXPECT_EQ(batch.GetCommands(), nullptr);
    // Commands without parameters reach the record limit.
    int nCommands = 0;
    for (int i = 0; i < CSpriteBatch::kCapacity + 3; ++i)
        nCommands += batch.NewCommand(1) ? 1 : 0;
    EXPECT_EQ(nCommands, CSpriteBatch::kCapacity);
    EXPECT_EQ(batch.GetCount(), CSpriteBatch::kCapacity);
    DrawCommand* pHead = batch.GetCommands();
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->m_nList, 1);
    EXPECT_EQ(pHead->m_nViewMask, 1u);
    EXPECT_EQ(pHead->m_pPayload, batch.GetDraw(CSpriteBatch::kCapacity - 1)); // newest first
    // A command without a draw takes no record, so it succeeds although all of them are in use,
    // and its payload is null.
    DrawCommand* pEmpty = batch.NewCommand(0);
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->m_pPayload, nullptr);
}

TEST_F(SpriteBatchTest, AddParameterCopiesByType)
{
    CSpriteBatch batch;
    DrawCommand* c = batch.NewCommand(1);
    ASSERT_NE(c, nullptr);
    auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
    const float v4[4] = {1, 2, 3, 4};
    const int32_t nId = GameSemantic(e_GameDiffuseMap);
    // AddParameter is given no size; how much it reads has to follow from the semantic's id.
    EXPECT_TRUE(batch.AddParameter(nId, &v4, d));
    // The refused id must leave the list alone: its head is still the parameter added before.
    EXPECT_FALSE(batch.AddParameter(5000, &v4, d)); // not registered
    ASSERT_NE(d->m_pParameters, nullptr);
    EXPECT_EQ(d->m_pParameters->m_nId, nId);
}

TEST_F(SpriteBatchTest, BlendFollowsTransparencyTypeExactly)
{
    CSpriteBatch batch;
    DrawCommand* c = batch.NewCommand(1);
    auto* d = static_cast<DynamicDraw*>(c->m_pPayload);
    const int32_t nType = EngineSemantic(e_EngineTransparencyType);
    struct Case
    {
        float fType;
        int nRow; // -1: unchanged
    } aCases[] = {{0.0f, 1}, {1.0f, 5}, {2.0f, 2}, {3.0f, 4}, {4.0f, 7}, {5.0f, 3}, {6.0f, 6}, {7.0f, -1}, {1.5f, -1}};
    for (const Case& k : aCases)
    {
        // Dropping the list leaves this case's type as the draw's only parameter, so the lookup
        // cannot meet one from an earlier case.
        d->m_pParameters = nullptr;
        ASSERT_TRUE(batch.AddParameter(nType, &k.fType, d));
        // No case maps to row 9, so finding it afterwards proves that the callback set no blend
        // state. Types 7 and 1.5 must leave it, as only the whole values 0 to 6 match; type 4, for
        // example, gives row 7.
        SetBlendState(GetBlendRow(9));
        EXPECT_EQ(Run(&Draw2DShader, d, 0), 1) << k.fType;
        EXPECT_EQ(GetWantedBlendState(), GetBlendRow(k.nRow < 0 ? 9 : k.nRow)) << k.fType;
        EXPECT_EQ(GetWantedDepthStencilState(), GetDepthStencilRow(0));
        EXPECT_EQ(GetWantedRasterizerState(), GetRasterizerRow(1));
        EXPECT_EQ(Run(&Draw2DShader, d, 1), -1); // one pass only
    }
    // The stencil mask semantic turns the stencil test on.
    const float fMask = 1.0f;
    // The mask joins the 1.5 left by the last case, so the move from depth-stencil row 0 to row 6
    // comes from the mask alone.
    ASSERT_TRUE(batch.AddParameter(GameSemantic(207), &fMask, d));
    EXPECT_EQ(Run(&Draw2DShader, d, 0), 1);
    EXPECT_EQ(GetWantedDepthStencilState(), GetDepthStencilRow(6));
}

TEST_F(SpriteBatchTest, FontAlphaShaderChoosesByRange)
{
    CSpriteBatch batch;
    auto* d = static_cast<DynamicDraw*>(batch.NewCommand(1)->m_pPayload);
    const int32_t nType = EngineSemantic(e_EngineTransparencyType);
    struct Case
    {
        float fType;
        int nResult, nRow;
    } aCases[] = {{0.5f, 1, 1}, {1.5f, 1, 5}, {2.0f, 1, 2}, {3.0f, -1, -1}};
    for (const Case& k : aCases)
    {
        d->m_pParameters = nullptr;
        ASSERT_TRUE(batch.AddParameter(nType, &k.fType, d));
        EXPECT_EQ(Run(&DrawFontAlphaShader, d, 0), k.nResult) << k.fType;
        // A refused type has no blend row to compare, so only its result is checked.
        if (k.nRow >= 0)
        {
            EXPECT_EQ(GetWantedBlendState(), GetBlendRow(k.nRow));
        }
        EXPECT_EQ(Run(&DrawFontAlphaShader, d, 1), -1);
    }
}

TEST_F(SpriteBatchTest, ExecutedSpriteDrawsThroughTheDevice)
{
    CSpriteBatch batch;
    const SSpriteRecord sprite{-1, 0.0f, 0.0f, 64.0f, 64.0f};
    ASSERT_NE(batch.DrawSprite(320.0f, 240.0f, sprite, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, true, 1), nullptr);
    // The frame's vertices are finished before the batch draws from them. A new frame is begun
    // afterwards because TearDown ends one.
    DynamicGeometry::EndFrame();
    Dev()->ClearTrace();
    batch.Execute();
    DynamicGeometry::BeginFrame();
    bool bDrawn = false;
    // Matching the start of the name accepts whichever draw call the device was given; the vertex
    // shader's name ties it to the sprite.
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall.find("Draw") == 0 && r.m_sVertexShader.find("2DShader") != std::string::npos)
            bDrawn = true;
    EXPECT_TRUE(bDrawn);
}

TEST_F(SpriteBatchTest, FontCommandsBecomeRecordsAndFrameCommands)
{
    CFontDrawRecorder text;
    SFontDrawCommand desc;
    desc.m_fParameter = 1.0f;
    SFontVertex* v = text.NewCommand(desc, 4);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i)
        v[i] = SFontVertex{0.1f * float(i), 0.2f, 0.0f, 0xFF102030u, 0.0f, 1.0f};
    // The two commands share one description and differ in vertex count: four vertices become
    // primitive type 1, like a sprite's quad, and six become type 0. The six are left unfilled
    // because no check reads them.
    ASSERT_NE(text.NewCommand(desc, 6), nullptr);

    CSpriteBatch batch;
    EXPECT_EQ(batch.QueueText(text), 2);
    ASSERT_EQ(batch.GetCount(), 2);
    const DynamicDraw* d = batch.GetDraw(0);
    EXPECT_EQ(d->m_nPrimitiveType, 1);
    EXPECT_EQ(batch.GetDraw(1)->m_nPrimitiveType, 0);
    // Index 3 is the x of the second vertex, written above as 0.1 * 1.
    EXPECT_FLOAT_EQ(Positions(d)[3], 0.1f);
    EXPECT_FLOAT_EQ(Param(d, EngineSemantic(e_EngineTransparencyType)), 1.0f);

    // Queueing into the batch leaves the recorder's commands in place, so the same two can be
    // submitted again. The description names no layer, and they arrive in layer 8.
    EXPECT_EQ(SubmitTextToDrawLists(text), 2);
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, 1u << 8));
}

// Two screens drawn one over the other, each with its box and its text, and a text recorded outside them: at
// the hand-off each screen's text is drawn at the mark its drawing left, over its own box and under the next
// screen's; the outside text after everything. Recording writes no vertex: the text's go in at the hand-off.
TEST_F(SpriteBatchTest, PlacedTextIsDrawnAtItsScreensMarkAmongTheBoxes)
{
    CTextDrawList text;
    SFontDrawCommand desc; // drawn by the 2D shader as the boxes are; told apart by their vertex counts
    desc.m_fParameter = 1.0f;
    const float aCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    const float aUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    ASSERT_NE(text.NewCommand(desc, 6), nullptr); // the world's text, before the screens
    text.BeginPlacedText();
    ASSERT_NE(SubmitQuadToDrawLists(aCorners, aUv, 0xFF808080u, 0, true, 8), nullptr);
    // Taken once the first box has written its vertices, so that only the text recorded next could
    // move it.
    const uint32_t nOffset = DynamicGeometry::GetWriteOffset();
    ASSERT_NE(text.NewCommand(desc, 12), nullptr);
    SFontDrawCommand other = desc; // text of another layer within the screen's drawing stays in its layer
    other.m_nLayer = 3;
    ASSERT_NE(text.NewCommand(other, 30), nullptr);
    text.EndPlacedText();
    EXPECT_EQ(DynamicGeometry::GetWriteOffset(), nOffset) << "recorded text takes no vertex of the frame";
    ASSERT_NE(text.NewCommand(desc, 24), nullptr); // text between the screens' drawings
    text.BeginPlacedText();
    ASSERT_NE(text.NewCommand(desc, 18), nullptr); // the upper screen's text before its box
    ASSERT_NE(SubmitQuadToDrawLists(aCorners, aUv, 0xFF404040u, 0, true, 8), nullptr);
    text.EndPlacedText();
    text.BeginPlacedText(); // a screen without text leaves no mark
    text.EndPlacedText();
    ASSERT_EQ(text.PlacedRuns().size(), 2u);

    const uint32_t nBeforeText = DynamicGeometry::GetWriteOffset();
    EXPECT_EQ(SubmitTextDrawList(text), 5);
    EXPECT_GT(DynamicGeometry::GetWriteOffset(), nBeforeText) << "the text's vertices go in at the hand-off";
    // The hand-off uses up the marks but keeps the five recorded commands.
    EXPECT_TRUE(text.PlacedRuns().empty());
    EXPECT_EQ(text.Commands().size(), 5u);

    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    Dev()->ClearTrace();
    DrawList::Get()->FlushInSubmissionOrder(e_DrawLayers, 1u << 8);
    // The trace is read at each call, so after a ClearTrace the counts are those of the latest
    // flush.
    const auto drawCounts = [this] {
        std::vector<uint32_t> counts;
        for (const Gpu::STraceRecord& r : Dev()->GetTrace())
            if (r.m_sCall.find("Draw") == 0)
                counts.push_back(r.m_nCount);
        return counts;
    };
    // The first box (4) and its text (12), the second box (4) and its text (18), then the outside
    // texts (6 and 24) in the order recorded. The 18 was recorded before its box yet follows it,
    // because the mark stands where the screen's drawing ended. The 30 belongs to layer 3 and
    // shows up only in the next flush.
    EXPECT_EQ(drawCounts(), (std::vector<uint32_t>{4, 12, 4, 18, 6, 24}));
    Dev()->ClearTrace();
    DrawList::Get()->FlushInSubmissionOrder(e_DrawLayers, 1u << 3);
    EXPECT_EQ(drawCounts(), (std::vector<uint32_t>{30}));
    DynamicGeometry::BeginFrame();
}

TEST_F(SpriteBatchTest, QuadOnTheDrawListsCoversItsCornersWithItsTextureAndBlend)
{
    const float aCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    const float aUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    DynamicDraw* d = SubmitQuadToDrawLists(aCorners, aUv, 0xFF808080u, 7, true, 8);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nVertexCount, 4);
    EXPECT_EQ(d->m_nPrimitiveType, 1);
    const float* p = Positions(d);
    ASSERT_NE(p, nullptr);
    float cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i)
        cx += p[i * 3] * 0.25f, cy += p[i * 3 + 1] * 0.25f;
    EXPECT_NEAR(cx, 0.5f, 1e-4f) << "centred on the screen";
    EXPECT_NEAR(cy, 0.5f, 1e-4f);
    EXPECT_EQ(IntParam(d, GameSemantic(e_GameDiffuseMap)), 7);
    EXPECT_FLOAT_EQ(Param(d, EngineSemantic(e_EngineTransparencyType)), 1.0f);
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, 1u << 8));
    EXPECT_FALSE(DrawList::Get()->HasCommands(e_DrawLayers, 1u << 9));

    // Refused: no corners, or a layer the lists do not have.
    EXPECT_EQ(SubmitQuadToDrawLists(nullptr, aUv, 0u, 0, true, 8), nullptr);
    // A layer is one bit of a 32-bit mask, so 31 is the highest that fits and 32 the first to be
    // refused.
    EXPECT_EQ(SubmitQuadToDrawLists(aCorners, aUv, 0u, 0, true, 32), nullptr);
    EXPECT_EQ(SubmitQuadToDrawLists(aCorners, aUv, 0u, 0, true, -1), nullptr);
}
} // namespace
