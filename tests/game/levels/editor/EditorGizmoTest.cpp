// The transform gizmo: its selection limit, unmovable selections, arm picks and translation by the ray's
// movement, items handed to the block of the cell they are moved into, ground snapping within its range,
// and rotation drags that only turn along the ring; the highlight boxes of the selected items.
#include "game/levels/editor/EditorGizmo.h"

#include "../DebugDrawFixture.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
bool FlatGround(const SVec3&, float* pHeight)
{
    *pHeight = 0.0f;
    return true;
}

void ExpectNear(const SVec3& a, const SVec3& b)
{
    EXPECT_NEAR(a.x, b.x, 0.05f);
    EXPECT_NEAR(a.y, b.y, 0.05f);
    EXPECT_NEAR(a.z, b.z, 0.05f);
}

class EditorGizmoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Grid.BuildEmpty(1.0f);
        CEditorGizmo::SetGroundQuery(&FlatGround);
        m_Gizmo.SetGlobal(true);
    }
    void TearDown() override { CEditorGizmo::SetGroundQuery(nullptr); }
    // A movable item at that world point, a child of the block of cell (column, row).
    CEditorItem* Place(int32_t nColumn, int32_t nRow, const SVec3& vWorld)
    {
        auto pItem = std::make_unique<CEditorItem>();
        pItem->m_bMovable = 1;
        CEditorItem* p = pItem.get();
        m_Grid.GetCell(nColumn, nRow)->AddChild(std::move(pItem));
        p->SetWorldPosition(vWorld);
        return p;
    }
    // A vertical ray through the point.
    bool PickAt(float x, float y, float z) { return m_Gizmo.Pick(SVec3(x, y + 1000.0f, z), SVec3(x, y - 1000.0f, z)); }

    CBlockGrid m_Grid{2}; // cells centred on (+-1000, 0, +-1000)
    CEditorGizmo m_Gizmo{&m_Grid};
};
} // namespace

TEST_F(EditorGizmoTest, TheFiftyFirstItemIsRefusedAndAnUnmovableItemLocksTheGizmo)
{
    std::vector<CEditorItem*> items;
    for (int i = 0; i < 51; ++i)
        items.push_back(Place(0, 0, SVec3(-1000.0f + float(i), 0.0f, -1000.0f)));
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(m_Gizmo.AddItem(items[size_t(i)]), i);
        if (i == 10)
        {
            EXPECT_EQ(m_Gizmo.AddItem(items[3]), 3) << "an item already there keeps its index";
        }
    }
    EXPECT_EQ(m_Gizmo.AddItem(items[50]), -1);
    EXPECT_EQ(m_Gizmo.GetCount(), 50);
    EXPECT_NEAR(m_Gizmo.GetPivot().x, -1000.0f + 24.5f, 1e-2f) << "the mean of the positions";

    m_Gizmo.Clear();
    CEditorItem* pLocked = Place(0, 0, SVec3(-1000.0f, 0.0f, -1000.0f));
    pLocked->m_bMovable = 0;
    m_Gizmo.AddItem(items[0]);
    m_Gizmo.AddItem(pLocked);
    EXPECT_FALSE(m_Gizmo.IsEnabled());
    EXPECT_FALSE(PickAt(m_Gizmo.GetPivot().x - 50.0f, 0.0f, m_Gizmo.GetPivot().z));
    EXPECT_FALSE(m_Gizmo.Drag(SVec3(), SVec3(100, 0, 0)));
    EXPECT_TRUE(m_Gizmo.RemoveItem(pLocked));
    EXPECT_TRUE(m_Gizmo.IsEnabled());
    EXPECT_FALSE(m_Gizmo.RemoveItem(pLocked));
}

TEST_F(EditorGizmoTest, ADragAlongXMovesEverySelectedItemByTheRaysMovement)
{
    CEditorItem* a = Place(0, 0, SVec3(-1500.0f, 0.0f, -1200.0f));
    CEditorItem* b = Place(0, 0, SVec3(-1300.0f, 0.0f, -800.0f));
    m_Gizmo.AddItem(a);
    m_Gizmo.AddItem(b);
    const SVec3 pivot = m_Gizmo.GetPivot();
    EXPECT_FALSE(PickAt(pivot.x + 500.0f, 0.0f, pivot.z)) << "too far from the pivot";
    ASSERT_TRUE(PickAt(pivot.x - 50.0f, 0.0f, pivot.z)) << "the X arm points along -x";
    EXPECT_EQ(m_Gizmo.GetWeights()[0], 1.0f);
    EXPECT_EQ(m_Gizmo.GetWeights()[1], 0.0f);
    EXPECT_FALSE(m_Gizmo.Drag(SVec3(5, 5, 5), SVec3(5, 5, 5))) << "no movement";
    ASSERT_TRUE(m_Gizmo.Drag(SVec3(0, 0, 0), SVec3(120.0f, 40.0f, -30.0f)));
    ExpectNear(a->GetWorldPosition(), SVec3(-1380.0f, 0.0f, -1200.0f));
    ExpectNear(b->GetWorldPosition(), SVec3(-1180.0f, 0.0f, -800.0f));
    ExpectNear(m_Gizmo.GetLastStep(), SVec3(-120.0f, 0.0f, 0.0f));
    // The X-Z plane handle moves along both.
    m_Gizmo.RecomputePivot();
    const SVec3 p = m_Gizmo.GetPivot();
    ASSERT_TRUE(PickAt(p.x - 25.0f, 0.0f, p.z - 25.0f));
    EXPECT_EQ(m_Gizmo.GetWeights()[0] + m_Gizmo.GetWeights()[2], 2.0f);
    m_Gizmo.Drag(SVec3(), SVec3(10.0f, 10.0f, 10.0f));
    ExpectNear(a->GetWorldPosition(), SVec3(-1370.0f, 0.0f, -1190.0f));
}

TEST_F(EditorGizmoTest, AnItemMovedAcrossACellBorderGoesToThatCellsBlock)
{
    CEditorItem* pItem = Place(0, 0, SVec3(-100.0f, 0.0f, -1000.0f));
    ASSERT_TRUE(pItem->SetGameplayName("barrel"));
    CBlock* pFirst = m_Grid.GetCell(0, 0);
    CBlock* pSecond = m_Grid.GetCell(1, 0);
    m_Gizmo.AddItem(pItem);
    ASSERT_TRUE(PickAt(-150.0f, 0.0f, -1000.0f));
    m_Gizmo.Drag(SVec3(), SVec3(300.0f, 0.0f, 0.0f));
    EXPECT_EQ(pItem->GetParent(), pSecond);
    EXPECT_EQ(pFirst->GetChildCount(), 0);
    ASSERT_EQ(pSecond->GetChildCount(), 1);
    ExpectNear(pItem->GetWorldPosition(), SVec3(200.0f, 0.0f, -1000.0f));
    CEditorItem* found[2] = {};
    EXPECT_EQ(pSecond->FindItemsByName("barrel", found, 2, true, false), 1) << "registered under its name there";
    // Out of the grid it only moves.
    m_Gizmo.Drag(SVec3(), SVec3(5000.0f, 0.0f, 0.0f));
    EXPECT_EQ(pItem->GetParent(), pSecond);
    ExpectNear(pItem->GetWorldPosition(), SVec3(5200.0f, 0.0f, -1000.0f));
}

TEST_F(EditorGizmoTest, GroundSnapPullsDownWithinItsRangeOnly)
{
    struct
    {
        float fHeight, fExpected;
    } const kCases[] = {{250.0f, 0.0f}, {350.0f, 350.0f}, {-200.0f, 0.0f}};
    for (const auto& c : kCases)
    {
        SVec3 p(10.0f, c.fHeight, 20.0f);
        SnapToGround(p, CEditorGizmo::kSnapRange);
        EXPECT_EQ(p.y, c.fExpected) << c.fHeight;
    }
    CEditorItem* pItem = Place(0, 0, SVec3(-1000.0f, 250.0f, -1000.0f));
    m_Gizmo.AddItem(pItem);
    m_Gizmo.SetGroundSnap(true);
    ASSERT_TRUE(PickAt(-1050.0f, 250.0f, -1000.0f));
    m_Gizmo.Drag(SVec3(), SVec3(40.0f, 0.0f, 0.0f));
    ExpectNear(pItem->GetWorldPosition(), SVec3(-960.0f, 0.0f, -1000.0f));
}

TEST_F(EditorGizmoTest, ARotationDragTurnsOnlyAlongTheRing)
{
    CEditorItem* pItem = Place(0, 0, SVec3(-1000.0f, 0.0f, -1000.0f));
    m_Gizmo.AddItem(pItem);
    m_Gizmo.SetMode(CEditorGizmo::e_ModeRotate);
    // A vertical ray meets the ring about Y at its radius.
    ASSERT_TRUE(PickAt(-900.0f, 0.0f, -1000.0f));
    EXPECT_EQ(m_Gizmo.GetWeights()[1], 1.0f);
    EXPECT_FALSE(PickAt(-1000.0f, 0.0f, -1000.0f)) << "the centre is not on a ring";
    ASSERT_TRUE(PickAt(-900.0f, 0.0f, -1000.0f));
    // Moving along the radius (x here): no turn.
    ASSERT_TRUE(m_Gizmo.Drag(SVec3(-900, 0, -1000), SVec3(-850, 0, -1000)));
    EXPECT_EQ(pItem->GetRotationRows()[0], 1.0f);
    EXPECT_EQ(pItem->GetRotationRows()[2], 0.0f);
    // Along the tangent (z): it turns about y and keeps its place at the pivot.
    m_Gizmo.Drag(SVec3(-900, 0, -1000), SVec3(-900, 0, -900));
    EXPECT_LT(pItem->GetRotationRows()[0], 1.0f);
    EXPECT_NEAR(pItem->GetRotationRows()[4], 1.0f, 1e-5f) << "the y axis stays";
    ExpectNear(pItem->GetWorldPosition(), SVec3(-1000.0f, 0.0f, -1000.0f));
}

namespace
{
class EditorGizmoDrawTest : public DebugDrawFixture
{
};
} // namespace

// A locked selection (nothing may move it) draws no handle, only the white boxes of half size 40: around
// the chosen variant of a selected group, around a selected item that is no group.
TEST_F(EditorGizmoDrawTest, EachSelectedItemShowsTheHighlightBoxOfItsChosenVariant)
{
    CItemsGroup group;
    group.SetPosition(SVec3(300.0f, 0.0f, 0.0f));
    for (int i = 0; i < 2; ++i)
    {
        auto pVariant = std::make_unique<CEditorItem>();
        pVariant->SetPosition(SVec3(0.0f, 0.0f, 100.0f * float(i)));
        group.AddChild(std::move(pVariant));
    }
    group.SelectVariant(1);
    group.m_bMovable = 0;
    CEditorItem item;
    item.SetPosition(SVec3(-500.0f, 10.0f, 0.0f));
    CEditorGizmo gizmo;
    ASSERT_EQ(gizmo.AddItem(&group), 0);
    ASSERT_EQ(gizmo.AddItem(&item), 1);
    ASSERT_FALSE(gizmo.IsEnabled());
    gizmo.Draw();

    constexpr int32_t kBoxLines = 18; // twelve edges and a diagonal on each face
    int32_t nLines = 0;
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    ASSERT_EQ(nLines, 2 * kBoxLines);
    EXPECT_EQ(GetDebugBatch(e_DebugBatchOverlayLines, nullptr), nullptr) << "no handle of a locked gizmo";
    const SVec3 centres[2] = {SVec3(300.0f, 0.0f, 100.0f), SVec3(-500.0f, 10.0f, 0.0f)};
    for (int32_t v = 0; v < 4 * kBoxLines; ++v)
    {
        const SVec3 d = Vertex(pBatch, v) - centres[v / (2 * kBoxLines)];
        EXPECT_FLOAT_EQ(std::fabs(d.x), 40.0f) << v;
        EXPECT_FLOAT_EQ(std::fabs(d.y), 40.0f) << v;
        EXPECT_FLOAT_EQ(std::fabs(d.z), 40.0f) << v;
    }
}
