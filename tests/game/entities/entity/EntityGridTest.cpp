/*
 * Checks a grid that files entities in square cells by their x and z and finds them again by cell,
 * neighbourhood, type or radius. The fixture owns the entities and the grid is handed bare
 * pointers to them. Add returns the key of the cell, and Remove needs that key, so an entity that
 * moves has to leave its old cell before it is added at the new place. Queries fill the caller's
 * array up to a maximum and return how many they wrote. For the scattered entities, the expected
 * results come from a plain scan over all of them.
 */
#include "game/entities/entity/EntityGrid.h"

#include "game/entities/entity/GameEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// An entity whose position is simply m_vAt. Changing m_vAt does not tell the grid, so a test that
// moves one also has to call Remove and Add.
class CPlacedEntity : public CGameEntity
{
public:
    CPlacedEntity(int32_t nType, const SVec3& vAt) : m_vAt(vAt) { SetEntityType(nType); }
    void GetPosition(SEntityPosition* pOut) override
    {
        pOut->x = m_vAt.x;
        pOut->y = m_vAt.y;
        pOut->z = m_vAt.z;
    }
    SVec3 m_vAt;
};

// Packs a cell the way the grid does, with the column above bit 8 and the row in the low byte:
// Key(17, 16) is 17 * 256 + 16 = 4368.
int32_t Key(int32_t nColumn, int32_t nRow)
{
    return (nColumn << 8) | nRow;
}

// A 64,000-unit level: 2,000-unit cells, column 16 from -1,999 to 1,999.
class EntityGridTest : public ::testing::Test
{
protected:
    // 64,000 / 2,000 gives 32 columns and 32 rows, numbered 0 to 31. This has to come before any
    // Add, because an unsized grid has no cells.
    void SetUp() override { m_Grid.SetWorldSize(64000); }

    // The entity lives until the test ends, whether or not it is in the grid. The result of Add is
    // not checked here, so a point off the grid leaves an entity that only m_Entities knows. Pass
    // bAdd as false to add it by hand and look at the key.
    CPlacedEntity* Place(int32_t nType, const SVec3& vAt, bool bAdd = true)
    {
        m_Entities.push_back(std::make_unique<CPlacedEntity>(nType, vAt));
        if (bAdd)
            m_Grid.Add(m_Entities.back().get(), vAt);
        return m_Entities.back().get();
    }
    // The centre of the cell (column, row).
    static SVec3 CellCentre(int32_t nColumn, int32_t nRow)
    {
        // The offset changes sign below column 16 because cells are cut by truncation toward zero.
        // Column 17 gives 3000 and column 15 gives -3000, each in the middle of its cell. Column
        // 16 gives 1000, inside its wider span from -2000 to 2000.
        return {float((nColumn - 16) * 2000 + (nColumn >= 16 ? 1000 : -1000)), 0.0f,
                float((nRow - 16) * 2000 + (nRow >= 16 ? 1000 : -1000))};
    }

    CEntityGrid m_Grid;
    std::vector<std::unique_ptr<CPlacedEntity>> m_Entities;
};
} // namespace

TEST_F(EntityGridTest, PointsFallInCellsRoundedTowardTheOrigin)
{
    struct SCase
    {
        float x, z;
        int32_t nKey;
    };
    // A column is the coordinate divided by 2000, truncated, plus 16. So -33999 gives -16 + 16 = 0
    // and is still inside, while -34000 gives -1 and 32000 gives 32, both outside: the grid
    // reaches 2,000 units further on the negative side. The values 1e20 and NaN have no int32
    // equivalent and must come out as outside, not as the result of a cast.
    const SCase cases[] = {
        {0.0f, 0.0f, Key(16, 16)},
        {1999.0f, 0.0f, Key(16, 16)},
        {-1999.0f, 0.0f, Key(16, 16)}, // truncation puts both sides of the origin in column 16
        {2000.0f, 0.0f, Key(17, 16)},
        {-2000.0f, 0.0f, Key(15, 16)},
        {0.0f, -2000.5f, Key(16, 15)},
        {29999.0f, 29999.0f, Key(30, 30)},
        {30000.0f, -30000.0f, Key(31, 1)},
        {-33999.0f, 0.0f, Key(0, 16)},
        {32000.0f, 0.0f, CEntityGrid::kOutside},
        {-34000.0f, 0.0f, CEntityGrid::kOutside},
        {0.0f, 1e20f, CEntityGrid::kOutside},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, CEntityGrid::kOutside},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(m_Grid.GetKey({c.x, 50.0f, c.z}), c.nKey) << c.x << ", " << c.z;

    CEntityGrid unsized;
    EXPECT_EQ(unsized.GetKey({0.0f, 0.0f, 0.0f}), CEntityGrid::kOutside) << "no cell before the level sizes the grid";
    CPlacedEntity entity(2001, {});
    EXPECT_EQ(unsized.Add(&entity, {}), CEntityGrid::kOutside);
    CGameEntity* apFound[4];
    EXPECT_EQ(unsized.FindInRadius({}, 1000.0f, 2001, apFound, 4), 0);
}

TEST_F(EntityGridTest, EntitiesMoveBetweenCellsAndLeaveOnlyTheirOwn)
{
    CPlacedEntity* pA = Place(2001, {100.0f, 0.0f, 100.0f});
    CPlacedEntity* pB = Place(2001, {200.0f, 0.0f, 100.0f});
    CPlacedEntity* pC = Place(2001, {300.0f, 0.0f, 100.0f});
    const int32_t nKey = Key(16, 16);
    ASSERT_EQ(m_Grid.GetCellCount(nKey), 3);

    // A moves to the next column: out of its cell (the cell's last entry takes its place), into the next.
    ASSERT_TRUE(m_Grid.Remove(pA, nKey));
    pA->m_vAt = {2500.0f, 0.0f, 100.0f};
    EXPECT_EQ(m_Grid.Add(pA, pA->m_vAt), Key(17, 16));
    CGameEntity* apFound[8];
    // The cell held A, B, C. C moved into A's slot, so the walk now meets C before B; the order
    // inside a cell does not survive a removal.
    ASSERT_EQ(m_Grid.FindNear({0.0f, 0.0f, 0.0f}, false, apFound, 8), 2);
    EXPECT_EQ(apFound[0], pC);
    EXPECT_EQ(apFound[1], pB);
    ASSERT_EQ(m_Grid.FindNear({3000.0f, 0.0f, 0.0f}, false, apFound, 8), 1);
    EXPECT_EQ(apFound[0], pA);

    // Removals that find nothing change nothing.
    CPlacedEntity* pNever = Place(2001, {0.0f, 0.0f, 0.0f}, false);
    // pNever has the same type and falls in the same cell as the stored entities, so only a
    // comparison of the entity itself can tell that it was never added.
    EXPECT_FALSE(m_Grid.Remove(pNever, nKey));
    EXPECT_FALSE(m_Grid.Remove(pA, nKey)) << "A left that cell";
    EXPECT_FALSE(m_Grid.Remove(nullptr, nKey));
    // Key(32, 0) and Key(0, 32) lie one past the last column and the last row, so the column and
    // the row each need their own range check before a cell is looked up.
    for (int32_t nBad : {CEntityGrid::kOutside, Key(32, 0), Key(0, 32), 0x7FFFFFFF})
        EXPECT_FALSE(m_Grid.Remove(pB, nBad)) << nBad;
    EXPECT_EQ(m_Grid.GetCellCount(nKey), 2);

    // Entities without a network id yet (all -1) are still told apart.
    EXPECT_TRUE(m_Grid.Remove(pC, nKey));
    ASSERT_EQ(m_Grid.FindNear({0.0f, 0.0f, 0.0f}, false, apFound, 8), 1);
    EXPECT_EQ(apFound[0], pB);
}

// A full cell gives the same answer as a point off the grid, kOutside. The caller therefore never
// keeps a key for a cell that does not hold its entity.
TEST_F(EntityGridTest, AFullCellRefusesTheEntityAndHandsBackNoKey)
{
    const SVec3 vAt{-500.0f, 0.0f, 700.0f};
    for (int32_t i = 0; i < CEntityGrid::kCellCapacity; ++i)
        ASSERT_EQ(m_Grid.Add(Place(2001, vAt, false), vAt), Key(16, 16));
    // A type of its own lets the typed query below show that the refused entity was not stored
    // anywhere nearby. The second Add shows that a refusal leaves the cell's count as it was.
    CPlacedEntity* pExtra = Place(2003, vAt, false);
    EXPECT_EQ(m_Grid.Add(pExtra, vAt), CEntityGrid::kOutside);
    EXPECT_EQ(m_Grid.Add(pExtra, vAt), CEntityGrid::kOutside);
    EXPECT_EQ(m_Grid.GetCellCount(Key(16, 16)), CEntityGrid::kCellCapacity);
    CGameEntity* apFound[4];
    EXPECT_EQ(m_Grid.FindNearOfType(vAt, true, 2003, apFound, 4), 0);

    // Room again once one leaves.
    ASSERT_TRUE(m_Grid.Remove(m_Entities.front().get(), Key(16, 16)));
    EXPECT_EQ(m_Grid.Add(pExtra, vAt), Key(16, 16));
    ASSERT_EQ(m_Grid.FindNearOfType(vAt, true, 2003, apFound, 4), 1);
    EXPECT_EQ(apFound[0], pExtra);
}

// Each type number names its cell as column * 100 + row, so the list of found types reads as the
// path of the walk: 105 is column 1, row 5.
TEST_F(EntityGridTest, NearQueriesWalkTheCellThenItsNeighboursInsideTheGrid)
{
    // One entity in every cell of columns 0 to 2, rows 4 to 8; a query at (0, 6) reaches columns 0 and 1,
    // rows 5 to 7, each cell once.
    for (int32_t c = 0; c <= 2; ++c)
        for (int32_t r = 4; r <= 8; ++r)
            Place(c * 100 + r, CellCentre(c, r));
    CGameEntity* apFound[32];
    const int32_t nFound = m_Grid.FindNear(CellCentre(0, 6), true, apFound, 32);
    std::vector<int32_t> types;
    for (int32_t i = 0; i < nFound; ++i)
        types.push_back(apFound[i]->GetEntityType());
    // The column to the left of 0 does not exist and is left out. What remains is the cell itself,
    // the row above and the row below, then column 1 from row 5 to 7.
    EXPECT_EQ(types, (std::vector<int32_t>{6, 7, 5, 105, 106, 107}));

    // Inside the grid the full order: the cell, (c-1, r-1), (c-1, r), (c-1, r+1), (c, r+1), (c, r-1), then
    // the next column; without neighbours the cell alone; the maximum cuts the walk.
    types.clear();
    for (int32_t i = 0, n = m_Grid.FindNear(CellCentre(1, 6), true, apFound, 32); i < n; ++i)
        types.push_back(apFound[i]->GetEntityType());
    EXPECT_EQ(types, (std::vector<int32_t>{106, 5, 6, 7, 107, 105, 205, 206, 207}));
    ASSERT_EQ(m_Grid.FindNear(CellCentre(1, 6), false, apFound, 32), 1);
    EXPECT_EQ(apFound[0]->GetEntityType(), 106);
    EXPECT_EQ(m_Grid.FindNear(CellCentre(1, 6), true, apFound, 4), 4);
    EXPECT_EQ(apFound[3]->GetEntityType(), 7);

    Place(2003, CellCentre(1, 7));
    ASSERT_EQ(m_Grid.FindNearOfType(CellCentre(1, 6), true, 2003, apFound, 32), 1);
    EXPECT_EQ(m_Grid.FindNearOfType(CellCentre(1, 6), false, 2003, apFound, 32), 0);
    EXPECT_EQ(m_Grid.FindNear({40000.0f, 0.0f, 0.0f}, true, apFound, 32), 0) << "outside";

    // The whole grid by type, column by column.
    Place(2003, CellCentre(0, 9));
    // The entity in column 0 was placed after the one in column 1 and still comes first, so the
    // result follows the cells and not the order of adding.
    ASSERT_EQ(m_Grid.FindAllOfType(2003, apFound, 32), 2);
    EXPECT_EQ(m_Grid.GetKey(static_cast<CPlacedEntity*>(apFound[0])->m_vAt), Key(0, 9)) << "column 0 first";
}

TEST_F(EntityGridTest, RadiusQueriesFindWhatAScanOfEveryEntityFinds)
{
    // A spread over the whole grid and past its edges, three types, heights up to 3000.
    uint32_t nSeed = 12345;
    auto next = [&nSeed](float fRange) {
        // A fixed seed makes every run place the same points; the unsigned product wraps, which is
        // well defined. The low 8 bits are dropped because they repeat with a short period in such
        // a generator. The next 16 bits are scaled to half the range on either side of zero, so
        // 70000 gives -35000 to 35000 and some points miss the grid.
        nSeed = nSeed * 1664525u + 1013904223u;
        return (float((nSeed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * fRange;
    };
    for (int32_t i = 0; i < 1500; ++i)
        Place(2001 + i % 3, {next(70000.0f), next(6000.0f), next(70000.0f)});
    // The cases include a centre at a cell's edge, a radius smaller than a cell, one that covers
    // the whole level, and circles that reach past the grid's border, where the range of cells has
    // to be cut to what exists.
    const struct
    {
        SVec3 vCentre;
        float fRadius;
    } queries[] = {
        {{0.0f, 0.0f, 0.0f}, 2000.0f},     {{-31000.0f, 0.0f, 31000.0f}, 5000.0f}, {{1999.0f, 500.0f, -1999.0f}, 3999.0f},
        {{10000.0f, 0.0f, 0.0f}, 100.0f},  {{0.0f, 0.0f, 0.0f}, 1e9f},               {{-33000.0f, 0.0f, -33000.0f}, 8000.0f},
    };
    CGameEntity* apFound[1500];
    for (const auto& q : queries)
        for (int32_t nType : {2001, 2003})
        {
            std::vector<CGameEntity*> expected;
            for (const auto& pEntity : m_Entities)
            {
                const SVec3 d = pEntity->m_vAt - q.vCentre;
                // Points off the grid were never stored, so the scan leaves them out as well. The
                // comparison is strict: an entity exactly at the radius is not found.
                if (pEntity->GetEntityType() == nType && m_Grid.GetKey(pEntity->m_vAt) != CEntityGrid::kOutside &&
                    LengthSq(d) < q.fRadius * q.fRadius)
                    expected.push_back(pEntity.get());
            }
            const int32_t nFound = m_Grid.FindInRadius(q.vCentre, q.fRadius, nType, apFound, 1500);
            std::vector<CGameEntity*> found(apFound, apFound + nFound);
            // The grid returns entities by cell and the scan by order of placement, so both lists
            // are sorted by address before they are compared.
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << q.vCentre.x << ", " << q.vCentre.z << " radius " << q.fRadius;
        }
}

TEST_F(EntityGridTest, RadiusQueriesStopAtTheMaximumAndLeaveTheRadiusOut)
{
    Place(2005, {0.0f, 0.0f, 0.0f});
    Place(2005, {1000.0f, 0.0f, 0.0f}); // exactly at the radius: out
    Place(2005, {0.0f, 999.0f, 0.0f});  // the height counts
    Place(2005, {-999.0f, 0.0f, 0.0f});
    CGameEntity* apFound[4] = {};
    EXPECT_EQ(m_Grid.FindInRadius({}, 1000.0f, 2005, apFound, 4), 3);
    EXPECT_EQ(m_Grid.FindInRadius({}, 1000.0f, 2005, apFound, 2), 2);
    EXPECT_EQ(m_Grid.FindInRadius({}, 1000.0f, 2005, apFound, 0), 0);
    // A negative radius needs its own check: -5000 squared is 25,000,000, which would let entities
    // through a test on squared lengths.
    for (float fRadius : {0.0f, -5000.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(m_Grid.FindInRadius({}, fRadius, 2005, apFound, 4), 0) << fRadius;
    // The radius would cover the whole level, but a centre outside the grid finds nothing.
    EXPECT_EQ(m_Grid.FindInRadius({40000.0f, 0.0f, 0.0f}, 1e9f, 2005, apFound, 4), 0) << "a centre outside";
}

// The cells keep each entry's type beside its entity: after removals (the cell's last entry moving into the
// gap) the typed queries still find exactly the remaining entities of their type.
TEST_F(EntityGridTest, TypedQueriesFollowRemovalsInsideACell)
{
    uint32_t nSeed = 777;
    auto next = [&nSeed](float fRange) {
        nSeed = nSeed * 1664525u + 1013904223u;
        return (float((nSeed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * fRange;
    };
    // Five columns of cells around the origin (the middle one twice as wide), four types mixed.
    for (int32_t i = 0; i < 150; ++i)
        ASSERT_NE(m_Grid.GetKey(Place(2001 + (i * 7) % 4, {next(11000.0f), 0.0f, next(3000.0f)})->m_vAt),
                  CEntityGrid::kOutside);
    std::vector<CPlacedEntity*> kept;
    for (size_t i = 0; i < m_Entities.size(); ++i)
    {
        CPlacedEntity* p = m_Entities[i].get();
        // Types repeat every four entities and removals every three, so each type loses some. The
        // key can be worked out again from m_vAt because none of these entities has moved.
        if (i % 3 == 1)
            ASSERT_TRUE(m_Grid.Remove(p, m_Grid.GetKey(p->m_vAt)));
        else
            kept.push_back(p);
    }
    CGameEntity* apFound[300];
    for (int32_t nType = 2001; nType <= 2004; ++nType)
    {
        std::vector<CGameEntity*> expected;
        for (CPlacedEntity* p : kept)
            if (p->GetEntityType() == nType && LengthSq(p->m_vAt) < 2500.0f * 2500.0f)
                expected.push_back(p);
        std::vector<CGameEntity*> found(apFound, apFound + m_Grid.FindInRadius({}, 2500.0f, nType, apFound, 300));
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "radius, type " << nType;

        expected.clear();
        for (CPlacedEntity* p : kept)
        {
            const int32_t nKey = m_Grid.GetKey(p->m_vAt);
            // Unpacks the key and keeps columns and rows 15 to 17, the cell at the origin and its
            // neighbours. Distance plays no part: x = 3900 is in column 17 and counts here, though
            // it lies outside the radius of 2500 used above.
            if (p->GetEntityType() == nType && std::abs((nKey >> 8) - 16) <= 1 && std::abs((nKey & 0xFF) - 16) <= 1)
                expected.push_back(p);
        }
        found.assign(apFound, apFound + m_Grid.FindNearOfType({}, true, nType, apFound, 300));
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "near, type " << nType;
        // Compares with the entity's own type, so a stored type left behind when the last entry
        // moved into a gap would show up here.
        for (CGameEntity* p : found)
            EXPECT_EQ(p->GetEntityType(), nType);
    }
}
