/*
 * Checks how a square grid of blocks is laid out and how it limits updates to what the views can
 * see. BuildEmpty creates the blocks around the origin. Update then walks them, updates the items
 * of the blocks that are in view and have a mesh, and rebuilds a linked list of those blocks. The
 * views are global state, so they have to be set before Update and cleared between tests.
 */
#include "game/levels/level/BlockGrid.h"

#include "engine/render/frame/views/RenderViews.h"
#include "game/levels/items/LevelItems.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// An item that, like an engine instance, receives its world position when updated.
class CProbe : public CEditorItem
{
public:
    void Update() override { m_vPlaced = GetWorldPosition(); }
    std::unique_ptr<CEditorItem> Clone() const override { return std::make_unique<CProbe>(); }
    // No block centre lies at -1, so this value still being there means the probe was not updated.
    SVec3 m_vPlaced{-1.0f, -1.0f, -1.0f};
};

class BlockGridTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearViews(); }
    void TearDown() override { ClearViews(); }
    // Follows the links stored in the blocks themselves; the next grid update relinks them, so the
    // result is a snapshot.
    static std::vector<CBlock*> Visible(const CBlockGrid& grid)
    {
        std::vector<CBlock*> list;
        for (CBlock* p = grid.GetVisibleHead(); p; p = p->GetNextVisible())
            list.push_back(p);
        return list;
    }
};

TEST_F(BlockGridTest, BuiltEmptyGridIsCentredOnTheOrigin)
{
    CBlockGrid grid(4);
    grid.BuildEmpty(1.0f);
    // Blocks are 2000 wide, so with a side of 4 a centre is (index - 1.5) * 2000: index 0 gives
    // -3000 and index 3 gives 3000.
    const float aCentres[4] = {-3000.0f, -1000.0f, 1000.0f, 3000.0f};
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
        {
            const CBlock* p = grid.GetCell(column, row);
            ASSERT_NE(p, nullptr);
            EXPECT_FLOAT_EQ(p->m_vLocalPosition.x, aCentres[column]);
            EXPECT_FLOAT_EQ(p->m_vLocalPosition.z, aCentres[row]);
            EXPECT_FLOAT_EQ(p->m_vScale.y, 1.001f);
            EXPECT_EQ(p->m_nFloorZone, -1) << "no world";
        }
    EXPECT_EQ(grid.GetCell(4, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, -1), nullptr);
    CBlockGrid refused(128);
    // A side that is refused leaves an empty grid of side 0 instead of a clamped one.
    EXPECT_EQ(refused.GetSide(), 0);
}

TEST_F(BlockGridTest, OnlyBlocksInViewUpdateTheirItemsAndListInReverseWalkOrder)
{
    CBlockGrid grid(3);
    grid.BuildEmpty(0.0f);
    std::vector<CProbe*> probes;
    for (int32_t n = 0; n < 9; ++n)
    {
        CBlock* pBlock = grid.GetCell(n % 3, n / 3);
        if (n != 4)
            pBlock->m_sMeshFile = "ground.cmh"; // the centre block has no mesh
        auto pProbe = std::make_unique<CProbe>();
        probes.push_back(pProbe.get());
        pBlock->AddChild(std::move(pProbe));
    }
    // A view sphere over the left column (x = -2000), touching the centre block too.
    const float aCentre[3] = {-2000.0f, 0.0f, 0.0f};
    SetViewSphere(0, aCentre, 300.0f);
    grid.Update();
    // Walk: row 0 column 0, row 1 column 0 (row 1 column 1 has no mesh), row 2 column 0.
    const std::vector<CBlock*> expected = {grid.GetCell(0, 2), grid.GetCell(0, 1), grid.GetCell(0, 0)};
    // Each block found is pushed at the head of the list, so the last one walked comes first.
    EXPECT_EQ(Visible(grid), expected);
    // Probes are stored row by row: index 3 is row 1 column 0, in view, and index 2 is row 0
    // column 2, out of view.
    EXPECT_FLOAT_EQ(probes[3]->m_vPlaced.x, -2000.0f) << "a block in view places its items";
    EXPECT_FLOAT_EQ(probes[2]->m_vPlaced.x, -1.0f) << "a block out of view keeps its items frozen";
    EXPECT_FLOAT_EQ(probes[4]->m_vPlaced.x, -1.0f) << "a block without mesh is never updated";
    EXPECT_FALSE(grid.GetCell(1, 1)->IsInView());

    // The view moves away: the list empties.
    ClearViews();
    grid.Update();
    EXPECT_TRUE(Visible(grid).empty());
}
} // namespace
