// The editor's per-frame drawing takes no memory once its first frame is drawn: the grid with its lines
// and selection squares, the heat map on the ground, and the main panel showing each of its pages (the
// blocks list, an items group's cells, the heat-map page) with its frame and background.
#include "../DebugDrawFixture.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "game/levels/editor/DisplayList.h"
#include "game/levels/editor/EditorGrid.h"
#include "game/levels/editor/EditorHeatMaps.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "support/CountingOperatorNew.h"

#include <memory>

namespace
{
class EditorDrawAllocationTest : public DebugDrawFixture
{
protected:
    void TearDown() override
    {
        CEditorItemsGroup::ReleasePlaceholder();
        SetPanelView(SVec3(0.0f, 12000.0f, -12000.0f), SVec3(), 40.0f); // the panels' own default view
        DebugDrawFixture::TearDown();
    }
    // The frame ends as the renderer ends it: the next one starts with empty lists, ring and arena.
    static void NextFrame()
    {
        DynamicGeometry::EndFrame();
        DrawList::Get()->NextFrame();
        MorvaEngine::GetFrameArena()->Reset();
        DynamicGeometry::BeginFrame();
        ClearDebugLineBuffers();
    }
};
} // namespace

TEST_F(EditorDrawAllocationTest, AFrameAfterTheFirstDrawsThePanelsAndTheGridWithoutAllocating)
{
    CEditorGrid grid(4);
    grid.Select(0, 0, false);
    grid.Select(2, 1, true);
    CEditorHeatMaps maps(4);
    maps.RefreshNames();
    maps.SetCurrent(1);
    CBlockList blocks;
    blocks.SetName("Blocks");
    CEditorItemsGroup group;
    for (int i = 0; i < 2; ++i)
        group.AddChild(std::make_unique<CEditorItem>());
    group.SelectVariant(1);
    CDisplayList panel(3);
    panel.SetMode(CDisplayList::e_ModeWrap);
    panel.SetRect(0.8f, 0.0f, 1.0f, 1.0f);
    for (CDisplayListElement* pElement : std::initializer_list<CDisplayListElement*>{&blocks, &group, &maps})
        panel.AddElement(pElement, false);
    const SVec3 eye(0.0f, 12000.0f, -12000.0f);
    SetPanelView(eye, SVec3(), 40.0f);
    const auto draw = [&] {
        grid.Draw(true, eye, 0.0f);
        maps.DrawGround(CEditorGrid::kBlockSize);
        panel.Draw();
    };
    // Each page shown for a first frame, then again: only the first frames may take memory.
    for (int nRound = 0; nRound < 2; ++nRound)
        for (uint32_t nPage = 1; nPage < panel.GetCount(); ++nPage)
        {
            SCOPED_TRACE(testing::Message() << "page " << nPage << ", round " << nRound);
            panel.SetCurrent(int32_t(nPage));
            const uint64_t nAllocations = testalloc::AllocationsDuring(draw);
            int32_t nLines = 0, nTriangles = 0;
            GetDebugBatch(e_DebugBatchLines, &nLines);
            GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
            EXPECT_GT(nLines, 0) << "the grid drawn";
            EXPECT_GE(nTriangles, 2) << "the panel's background drawn";
            if (nRound > 0)
            {
                EXPECT_EQ(nAllocations, 0u);
            }
            NextFrame();
        }
}
