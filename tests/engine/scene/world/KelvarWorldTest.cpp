/*
 * Exercises the world's instance table, the per-sector instance lists and the answers a loaded
 * world gives about points in space. Instances get a slot in the table, then link themselves to
 * the sector under their position through a chain that starts in the sector and runs on through
 * the instances. Worlds come from small grids made by a builder, from files in a temporary folder,
 * or start empty. The world deletes the table's instances except lights, so table entries are
 * mostly heap objects, while instances that are only linked live on the stack.
 */
#include <gtest/gtest.h>
#include "support/RunFolder.h"

#include <cstdio>
#include <string>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldFile.h"
#include "tests/engine/scene/instance/TestInstances.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{

// Two cells side by side along x (0..100 and 100..200), each its own sector; floors in both.
SWorldFileData TwoCellWorld()
{
    // The box is cut into 2 x 1 x 1 cells. AddFloor takes the height first, then the x range and
    // the z range, so the floors lie at heights 10 and 20.
    CWorldBuilder builder({0, 0, 0}, {200, 100, 100}, 2, 1, 1);
    builder.AddFloor(10, 0, 100, 0, 100);
    builder.AddFloor(20, 100, 200, 0, 100);
    return builder.Build();
}

} // namespace

// ---- instance table ----

TEST(KelvarWorldInstances, InitTwiceKeepsFirstTable)
{
    CKelvarWorld world(nullptr);
    world.InitInstanceTable(4);
    world.SetInstanceCount(0);
    // The second call asks for more room and is still ignored: the capacity stays 4.
    world.InitInstanceTable(100);
    EXPECT_EQ(world.GetInstanceCapacity(), 4);
    EXPECT_EQ(world.GetInstanceCount(), 0);
}

TEST(KelvarWorldInstances, GrowthDoublesAndKeepsEntries)
{
    CKelvarWorld world(nullptr);
    // Three slots for four instances: the fourth add finds the table full and doubles it from 3 to
    // 6.
    world.InitInstanceTable(3);
    world.SetInstanceCount(0);
    CRecordingInstance* apInstances[4];
    for (int i = 0; i < 4; ++i)
    {
        apInstances[i] = new CRecordingInstance();
        world.AddInstance(apInstances[i]);
        EXPECT_EQ(apInstances[i]->m_nId, i);
    }
    EXPECT_EQ(world.GetInstanceCapacity(), 6);
    EXPECT_EQ(world.GetInstanceCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(world.GetInstance(i), apInstances[i]);
    // Slot 4 is inside the grown table but unused, so it has to read as null; the side values of
    // slot 5 likewise have to be zero after growth.
    EXPECT_EQ(world.GetInstance(4), nullptr);
    EXPECT_EQ(world.GetSideValueA(5), 0);
    EXPECT_EQ(world.GetSideValueB(5), 0);
    // the high byte of an id is not part of the slot
    EXPECT_EQ(world.GetInstance(0x7F000002), apInstances[2]);
}

TEST(KelvarWorldInstances, LookupOutsideTableGivesNull)
{
    CKelvarWorld world(nullptr);
    EXPECT_EQ(world.GetInstance(0), nullptr); // no table yet
    world.InitInstanceTable(8);
    world.SetInstanceCount(0);
    EXPECT_EQ(world.GetInstance(-1), nullptr);
    EXPECT_EQ(world.GetInstance(8), nullptr);
    // The largest slot number an id can hold below its high byte, far past the 8 slots.
    EXPECT_EQ(world.GetInstance(0xFFFFFF), nullptr);
}

TEST(KelvarWorldInstances, PlacedInstancesAreNeverOverwritten)
{
    CKelvarWorld world(nullptr);
    world.InitInstanceTable(4);
    world.SetInstanceCount(0);
    auto* pPlaced = new CRecordingInstance();
    // The low 24 bits select slot 1 and the high byte 0x01 rides along in the stored id.
    EXPECT_TRUE(world.PlaceInstance(0x01000001, pPlaced));
    EXPECT_EQ(pPlaced->m_nId, 0x01000001); // stored as given
    EXPECT_EQ(world.GetInstance(1), pPlaced);
    // On the stack because a refused instance must not enter the table: the world's destructor
    // would otherwise delete it. The refusals cover a taken slot, the first slot past the capacity
    // of 4, and a negative id.
    CRecordingInstance refused;
    EXPECT_FALSE(world.PlaceInstance(1, &refused));
    EXPECT_FALSE(world.PlaceInstance(4, &refused));
    EXPECT_FALSE(world.PlaceInstance(-1, &refused));

    auto* pFirst = new CRecordingInstance();
    auto* pSecond = new CRecordingInstance();
    world.AddInstance(pFirst);
    world.AddInstance(pSecond); // slot 1 is taken: goes to 2
    EXPECT_EQ(pFirst->m_nId, 0);
    EXPECT_EQ(pSecond->m_nId, 2);
    EXPECT_EQ(world.GetInstance(1), pPlaced);
}

TEST(KelvarWorldInstances, AddWithoutTableStartsOne)
{
    CKelvarWorld world(nullptr);
    auto* pInstance = new CRecordingInstance();
    world.AddInstance(pInstance);
    EXPECT_EQ(pInstance->m_nId, 0);
    EXPECT_EQ(world.GetInstance(0), pInstance);
    EXPECT_GT(world.GetInstanceCapacity(), 0);
}

TEST(KelvarWorldInstances, DestructorSparesLightsAndClearsWorldPointer)
{
    // Declared outside the world's scope, so it can still be read once the world is gone. Deleting
    // it there would be a delete of a stack object.
    CRecordingInstance light;
    // The kind is read back from the flags, and the world's destructor goes by it to leave this
    // instance alone.
    light.m_nFlags = e_InstanceKind_Light;
    {
        CKelvarWorld world(nullptr);
        EXPECT_EQ(g_pKelvarWorld, &world);
        world.AddInstance(new CRecordingInstance()); // freed by the world (the leak check sees it)
        world.AddInstance(&light);
    }
    EXPECT_EQ(g_pKelvarWorld, nullptr);
    EXPECT_EQ(light.GetKind(), e_InstanceKind_Light);
}

// ---- sector links ----

TEST(KelvarWorldLinks, LinkUnlinkRelink)
{
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(TwoCellWorld(), "two"));
    // Declared after the world so that they are destroyed first, while the sector they may still
    // be linked to exists.
    CRecordingInstance a({50, 30, 50}), b({60, 30, 50});
    EXPECT_EQ(a.m_nSector, -1);
    a.LinkToCell();
    b.LinkToCell();
    EXPECT_EQ(a.m_nSector, 0);
    EXPECT_EQ(a.m_nFloorZone, 0);
    EXPECT_EQ(world.GetSector(0).m_pInstances, &b); // most recent first
    EXPECT_EQ(b.m_pNextInSector, &a);

    // linking again, even at another point, changes nothing
    const SVec3 far(150, 30, 50);
    // The far point lies in sector 1, yet an instance that is already linked stays in sector 0.
    // Moving it takes Relink, or an unlink first.
    a.LinkToCell(&far);
    EXPECT_EQ(a.m_nSector, 0);

    // unlinking the first-linked one leaves the other alone
    EXPECT_EQ(a.UnlinkFromCell(), 0);
    EXPECT_EQ(world.GetSector(0).m_pInstances, &b);
    EXPECT_EQ(b.m_pNextInSector, nullptr);
    EXPECT_EQ(a.m_nSector, -1);
    EXPECT_EQ(a.m_nFloorZone, -1);
    // UnlinkFromCell returns the sector that was left, 0 above, and -1 when the instance was in
    // none.
    EXPECT_EQ(a.UnlinkFromCell(), -1);

    // Relink takes the instance out of its old sector before linking it at the given point, so
    // sector 0 ends empty and sector 1 holds it.
    b.Relink(&far);
    EXPECT_EQ(b.m_nSector, 1);
    EXPECT_EQ(world.GetSector(0).m_pInstances, nullptr);
    EXPECT_EQ(world.GetSector(1).m_pInstances, &b);
    b.UnlinkFromCell();
}

TEST(KelvarWorldLinks, UnlinkOfMissingInstanceLeavesListUnchanged)
{
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(TwoCellWorld(), "two"));
    CRecordingInstance a({50, 30, 50}), stray({50, 30, 50}), tail({50, 30, 50});
    a.LinkToCell();
    stray.m_nSector = 0;            // claims a sector without being in its list
    stray.m_pNextInSector = &tail;  // and carries a chain of its own
    // The search through sector 0 meets only a. Splicing without a match could hang tail behind a,
    // which the two checks below would show.
    stray.UnlinkFromCell();
    EXPECT_EQ(world.GetSector(0).m_pInstances, &a);
    EXPECT_EQ(a.m_pNextInSector, nullptr);
    a.UnlinkFromCell();
}

TEST(KelvarWorldLinks, InitOfALinkedInstanceTakesItOutOfItsSector)
{
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(TwoCellWorld(), "two"));
    // Initialised again at the head, in the middle and at the end of its sector's list, then linked again
    // (a character reset where it stands): every instance is in the list once, and the list ends.
    for (int nReset = 0; nReset < 3; ++nReset)
    {
        // Links go in at the head, so after the loop the order is 2, 1, 0: resetting 0 hits the
        // end, 1 the middle and 2 the head.
        CRecordingInstance aInstances[3] = {CRecordingInstance({50, 30, 50}), CRecordingInstance({60, 30, 50}),
                                            CRecordingInstance({70, 30, 50})};
        for (CRecordingInstance& instance : aInstances)
            instance.LinkToCell();
        CRecordingInstance& reset = aInstances[nReset];
        // Init has to unlink before it clears the sector and the next pointer. Clearing alone on
        // instance 1 would cut the list to 2, 1; linking it again would then give 1, 2, 1 and so
        // on without end.
        reset.Init();
        EXPECT_EQ(reset.m_nSector, -1);
        EXPECT_EQ(reset.m_pNextInSector, nullptr);
        reset.LinkToCell();
        int32_t anSeen[3] = {0, 0, 0};
        int32_t nWalked = 0;
        // The bound ends the walk on a looped list: nWalked stops at 4, while a sound list gives 3
        // and a cut one fewer.
        for (CKelvarInstance* p = world.GetSector(0).m_pInstances; p && nWalked <= 3; p = p->m_pNextInSector, ++nWalked)
            for (int i = 0; i < 3; ++i)
                anSeen[i] += p == &aInstances[i] ? 1 : 0;
        if (nWalked != 3)
        {
            // a looped or cut list: taken apart here so that the instances' destructors end
            world.GetSector(0).m_pInstances = nullptr;
            for (CRecordingInstance& instance : aInstances)
                instance.m_nSector = -1;
            FAIL() << "the sector list walked " << nWalked << " instances after resetting instance " << nReset;
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(anSeen[i], 1) << "instance " << i << " after resetting " << nReset;
        // Linked last, so it is at the head, wherever it stood before.
        EXPECT_EQ(world.GetSector(0).m_pInstances, &reset);
        // leaving the world one by one empties the list
        for (CRecordingInstance& instance : aInstances)
            EXPECT_EQ(instance.UnlinkFromCell(), 0);
        EXPECT_EQ(world.GetSector(0).m_pInstances, nullptr);
    }
}

TEST(KelvarWorldLinks, DestroyedInstanceLeavesItsSector)
{
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(TwoCellWorld(), "two"));
    CRecordingInstance kept({50, 30, 50});
    kept.LinkToCell();
    {
        // Left linked on purpose: its destructor has to take it out of the sector, or the head
        // would point at a dead stack object.
        CRecordingInstance gone({60, 30, 50});
        gone.LinkToCell();
        EXPECT_EQ(world.GetSector(0).m_pInstances, &gone);
    }
    EXPECT_EQ(world.GetSector(0).m_pInstances, &kept);
    EXPECT_EQ(kept.m_pNextInSector, nullptr);
}

TEST(KelvarWorldLinks, ReloadRelinksEveryInstance)
{
    CKelvarWorld world(nullptr);
    world.InitInstanceTable(4);
    world.SetInstanceCount(0);
    auto* pOver = new CRecordingInstance({150, 30, 50});
    auto* pOutside = new CRecordingInstance({150, -30, 50});
    world.AddInstance(pOver);
    world.AddInstance(pOutside);
    pOver->LinkToCell();
    pOutside->LinkToCell();
    // Before the load the empty world has a single cell over all space, so both instances are in
    // sector 0.
    EXPECT_EQ(pOver->m_nSector, 0);

    SWorldFileData data = TwoCellWorld();
    // Each entry is the polygon index just past a zone's end: zone 0 holds polygon 0 and zone 1
    // polygon 1. Without this line both floors would not be told apart by zone.
    data.m_aZoneEnds = {1, 2};
    ASSERT_TRUE(world.LoadFromData(data, "two"));
    EXPECT_EQ(pOver->m_nSector, 1);
    EXPECT_EQ(pOver->m_nFloorZone, 1);
    // At y -30 the point is below the grid, but the load still gives it sector 1. It has no floor
    // beneath it, hence zone -1.
    EXPECT_EQ(pOutside->m_nSector, 1);
    EXPECT_EQ(pOutside->m_nFloorZone, -1);
    // Relinking follows the table order, slot 0 and then slot 1, and the last one linked becomes
    // the head.
    EXPECT_EQ(world.GetSector(1).m_pInstances, pOutside);
}

// ---- world file and cells ----

TEST(KelvarWorldFile, EmptyWorldCoversAllSpace)
{
    CKelvarWorld world(nullptr);
    // Huge coordinates show that the empty world's single cell has no practical edge.
    for (const SVec3& p : {SVec3(0, 0, 0), SVec3(-1e20f, 5, 3), SVec3(1e30f, -1e30f, 7)})
    {
        EXPECT_EQ(world.FindCell(p), 0);
        EXPECT_EQ(world.FindSector(p), 0);
        EXPECT_EQ(world.FindFloorZone(p), 0);
    }
    EXPECT_EQ(world.GetPolygonCount(), 0);
    EXPECT_EQ(world.GetCellCount(), 1);
    EXPECT_EQ(world.GetCell(0).m_anFaceLinks[e_Face_YMin], WORLD_NO_CELL);
}

TEST(KelvarWorldFile, ZeroPolygonFileGivesEmptyWorld)
{
    const testsupport::CTempRunFolder folder;
    const std::string sBase = folder.File("zero_world");
    std::FILE* pFile = std::fopen((sBase + ".gel").c_str(), "wb");
    // A polygon count of zero is the whole file; nothing after it may be needed for the load to
    // end in the empty world.
    const int32_t nZero = 0;
    std::fwrite(&nZero, 4, 1, pFile);
    std::fclose(pFile);
    CKelvarWorld world(sBase.c_str());
    EXPECT_EQ(world.GetPolygonCount(), 0);
    EXPECT_EQ(world.FindCell({5, 5, 5}), 0);
    EXPECT_EQ(world.FindFloorZone({5, 5, 5}), 0);
}

TEST(KelvarWorldFile, LoadsSavedFileAndAnswers)
{
    // Four cells, each 100 wide, under seven floor strips, each 50 wide, so a cell can lie over
    // more than one polygon.
    CWorldBuilder builder({0, 0, 0}, {400, 100, 100}, 4, 1, 1);
    for (int i = 0; i < 7; ++i)
        builder.AddFloor(10, 50.0f * i, 50.0f * (i + 1), 0, 100);
    // Zone 0 is polygons 0 to 2 (x 0 to 150), zone 1 is polygons 3 to 6 (x 150 to 350). At x 275
    // the strip is 275 / 50 = 5, so zone 1.
    builder.m_aZoneEnds = {3, 7};
    const testsupport::CTempRunFolder folder;
    const std::string sBase = folder.File("zones_world");
    ASSERT_TRUE(SaveWorldFile((sBase + ".gel").c_str(), builder.Build()));

    // The constructor gets the path without its extension and adds .gel itself.
    CKelvarWorld world(sBase.c_str());
    ASSERT_EQ(world.GetPolygonCount(), 7);
    EXPECT_EQ(world.GetCellCount(), 4);
    EXPECT_EQ(world.GetSectorCount(), 4);
    EXPECT_EQ(world.FindCell({275, 50, 50}), 2);
    EXPECT_EQ(world.FindSector({275, 50, 50}), 2);
    EXPECT_EQ(world.FindFloorZone({275, 50, 50}), 1); // over polygon 5
    EXPECT_EQ(world.FindFloorZone({125, 50, 50}), 0); // over polygon 2
    EXPECT_EQ(world.FindFloorZone({125, 5, 50}), -1); // below the floor
    EXPECT_EQ(world.GetFloorZone(1).m_nFirstPolygon, 3);
    EXPECT_EQ(world.GetFloorZone(1).m_nLastPolygon, 6);
    // 255 is what a link reads before it has been opened or closed.
    EXPECT_EQ(world.GetZoneLink(0, 1), 255);
}

TEST(KelvarWorldFile, FloorZoneSearchGoesDownThroughCells)
{
    // Four cells stacked in y, each 25 high. The point at y 90 is in cell 3 and the floor at 5 in
    // cell 0, so the search has to step down through the empty cells between them.
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 4, 1);
    builder.AddFloor(5, 0, 100, 0, 100);
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "tall"));
    EXPECT_EQ(world.FindCell({50, 90, 50}), 3);
    EXPECT_EQ(world.FindFloorZone({50, 90, 50}), 0);
    EXPECT_EQ(world.FindFloorZone({50, 90, 50}, 3), 0);
    EXPECT_EQ(world.FindFloorZone({50, 90, 50}, 12345), 0); // bad start cell: looked up
}

TEST(KelvarWorldFile, SlopedFloorJustBelowCellCounts)
{
    // one cell from y 0; a gentle slope, listed in the cell, lies 0.0005 below the cell's floor at the point
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    // The slope rises 0.1 over 100 units of x, so at x 50 its height is -0.0505 + 0.05 = -0.0005.
    builder.AddPolygon({{0, -0.0505f, 0}, {0, -0.0505f, 100}, {100, 0.0495f, 100}, {100, 0.0495f, 0}});
    SWorldFileData data = builder.Build();
    // The cell's polygon list is set by hand, so the result does not depend on how the builder
    // assigns a slope at the cell's edge.
    data.m_aCells[0].m_aPolygons = {0};
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(data, "slope"));
    EXPECT_EQ(world.FindFloorZone({50, 0, 50}), 0);
    // At -0.01 the point is below the surface at -0.0005, so this floor no longer counts.
    EXPECT_EQ(world.FindFloorZone({50, -0.01f, 50}), -1);
}

TEST(KelvarWorldFile, VertexColourKeptInFifteenBits)
{
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    builder.AddFloor(5, 0, 100, 0, 100);
    SWorldFileData data = builder.Build();
    const uint8_t aColour[4] = {0xFF, 0x80, 0x08, 0x00};
    std::copy(aColour, aColour + 4, data.m_aVertices[0].m_aColour);
    const std::vector<uint8_t> aBytes = WriteWorldFile(data);
    SWorldFileData decoded;
    std::string sError;
    ASSERT_TRUE(ReadWorldFile(aBytes.data(), aBytes.size(), decoded, sError)) << sError;
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(decoded, "colour"));
    // Each channel keeps its top five bits, the first one lowest: 0xFF gives 31, 0x80 gives 16 and
    // 0x08 gives 1, so 31 + (16 << 5) + (1 << 10) = 0x061F.
    EXPECT_EQ(world.GetVertexColour(0), 0x061F);
}

TEST(KelvarWorldFile, ZoneLinks)
{
    CWorldBuilder builder({0, 0, 0}, {100, 100, 100}, 1, 1, 1);
    for (int i = 0; i < 3; ++i)
        builder.AddFloor(5, 0, 100, 0, 100);
    // One polygon per zone gives three zones, with valid indexes 0 to 2.
    builder.m_aZoneEnds = {1, 2, 3};
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "links"));
    world.OpenZoneLink(0, 1);
    EXPECT_EQ(world.GetZoneLink(0, 1), 1);
    EXPECT_EQ(world.GetZoneLink(1, 0), 1);
    // Closing with the zones swapped also closes (0, 1): open and close act on both directions.
    world.CloseZoneLink(1, 0);
    EXPECT_EQ(world.GetZoneLink(0, 1), 0);
    // The one-way open of (0, 2) is stored under (2, 0); the entry (0, 2) keeps its untouched 255.
    world.OpenZoneLinkOneWay(0, 2);
    EXPECT_EQ(world.GetZoneLink(2, 0), 1);
    EXPECT_EQ(world.GetZoneLink(0, 2), 255);
    world.OpenZoneLink(0, 3); // outside: ignored
    world.CloseZoneLink(-1, 0);
    EXPECT_EQ(world.GetZoneLink(2, 0), 1);
}

TEST(KelvarWorldFile, BoundedStrCatKeeps255Characters)
{
    // Zeroed so that the first append finds an empty string to add to.
    char acBuffer[256] = {};
    const std::string sLong(300, 'a');
    BoundedStrCat(acBuffer, sLong.c_str());
    // The buffer already holds 255 characters and its terminator, so this append must add nothing.
    BoundedStrCat(acBuffer, ".gel");
    EXPECT_EQ(std::string(acBuffer), std::string(255, 'a'));
}
