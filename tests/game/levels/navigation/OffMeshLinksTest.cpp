/*
 * Checks that building a navigation over two floors of different height creates off-mesh links
 * according to the rise between them. Each case builds its own ledge, reads the link table that
 * the build left in the manager, then runs path queries both ways to show that the links work as
 * the table says.
 */
#include "game/levels/navigation/NavMeshBuilder.h"

#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavFixture.h"

#include <cmath>

namespace
{
// An upper floor (x 0..600) at the given height beside a lower floor (x 600..1200) at 0.
void BuildLedge(CNavMeshManager& manager, float fHeight)
{
    // The builder lives only for this call; what it builds stays in the manager, which the caller
    // reads afterwards.
    CNavMeshBuilder builder(manager);
    navtest::AddGround(builder, 0.0f, 0.0f, 600.0f, 600.0f, fHeight);
    navtest::AddGround(builder, 600.0f, 0.0f, 1200.0f, 600.0f, 0.0f);
    ASSERT_TRUE(builder.BuildTiledNavigation());
}
} // namespace

TEST(OffMeshLinksTest, LedgesBecomeLinksByTheirRise)
{
    struct Case
    {
        float fHeight;
        uint8_t nArea; // 0: no link
        uint16_t nFlags;
        uint8_t nDirection;
    };
    // A rise of 14 needs no link, 100 can be taken both ways, and 200 only downwards.
    const Case cases[] = {
        {14.0f, 0, 0, 0},
        {100.0f, e_NavAreaTwoWayLink, e_NavFlagTwoWayLink, 1},
        {200.0f, e_NavAreaOneWayLink, e_NavFlagOneWayLink, 0},
    };
    for (const Case& c : cases)
    {
        CNavMeshManager manager;
        BuildLedge(manager, c.fHeight);
        const SOffMeshConnections& table = manager.GetOffMeshConnections();
        if (c.nArea == 0)
        {
            EXPECT_EQ(table.nCount, 0) << c.fHeight;
            continue;
        }
        ASSERT_GT(table.nCount, 0) << c.fHeight;
        for (int32_t i = 0; i < table.nCount; ++i)
        {
            // Six floats per link: x, y, z of the upper end, then of the lower end. The ends must
            // lie on opposite sides of the edge at x = 600.
            const float* p = &table.afEndpoints[i * 6];
            EXPECT_EQ(table.anArea[i], c.nArea) << c.fHeight;
            EXPECT_EQ(table.anFlags[i], c.nFlags) << c.fHeight;
            EXPECT_EQ(table.anDirection[i], c.nDirection) << c.fHeight;
            EXPECT_FLOAT_EQ(table.afRadius[i], 37.5f);
            EXPECT_EQ(table.anUserId[i], uint32_t(i));
            EXPECT_GT(p[1], p[4]) << "the high end comes first";
            EXPECT_NEAR(p[1] - p[4], c.fHeight, 15.0f);
            EXPECT_LT(p[0], 600.0f);
            EXPECT_GT(p[3], 600.0f);
        }
        // Links closer than 50 units were thinned out: the kept ones stand apart.
        for (int32_t i = 0; i < table.nCount; ++i)
            for (int32_t j = i + 1; j < table.nCount; ++j)
                EXPECT_GE(std::fabs(table.afEndpoints[i * 6 + 2] - table.afEndpoints[j * 6 + 2]), 49.0f);
        // The links join the two floors for paths: down always, up only both ways.
        dtQueryFilter filter;
        SetQueryFilterNpcCosts(filter);
        const float top[3] = {300.0f, c.fHeight, 300.0f};
        const float bottom[3] = {900.0f, 0.0f, 300.0f};
        EXPECT_TRUE(navtest::PathReaches(manager, top, bottom, filter)) << c.fHeight;
        // Climbing back must work exactly when the direction is 1, so the 200 ledge has to leave
        // the upper floor out of reach.
        EXPECT_EQ(navtest::PathReaches(manager, bottom, top, filter), c.nDirection == 1) << c.fHeight;
    }
}
