/*
 * Checks that the world reader takes back what the writer produced, refuses damaged input, and
 * that a failed load leaves an empty world. The tests start from one small sample and damage it as
 * a structure before writing, as words in the written bytes, or by cutting bytes off. Byte offsets
 * rely on the sample's two four-vertex polygons and two zone ends, so a change to the sample moves
 * them.
 */
#include <gtest/gtest.h>
#include "support/RunFolder.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/WorldFile.h"
#include "tests/engine/scene/world/WorldFixture.h"

namespace
{

// 2 x 2 x 1 cells, a floor and a wall; the first cell gets a local tree splitting its x-max face.
SWorldFileData SampleWorld()
{
    // Cell numbers come out as ix * 2 + iz, so cells 0 and 1 fill x 0..100 and cells 2 and 3 fill
    // x 100..200.
    CWorldBuilder builder({0, 0, 0}, {200, 100, 200}, 2, 1, 2);
    builder.AddFloor(10, 0, 200, 0, 200);
    builder.AddWallFacingPlusX(150, 0, 100, 0, 200);
    // Ends are exclusive and must not go down: zone 0 holds polygon 0, the floor, and zone 1 holds
    // polygon 1, the wall.
    builder.m_aZoneEnds = {1, 2};
    SWorldFileData data = builder.Build();
    SWorldFileCell& cell = data.m_aCells[0];
    // x-max face of cell 0 (x 0..100, z 0..100): split at z 50 between cells 2 and 3
    cell.m_aLocalTree = {WorldNode{2, -1, -50.0f, -1 - 2, -1 - 3}};
    // A link of 0 or more is an index into the cell's local tree, so 0 enters at its root. A cell
    // is written as -1 minus its number, -3 for cell 2.
    cell.m_anFaceLinks[e_Face_XMax] = 0;
    return data;
}

bool Decodes(const std::vector<uint8_t>& aBytes, std::string* pError = nullptr)
{
    SWorldFileData data;
    std::string sError;
    const bool bOk = ReadWorldFile(aBytes.data(), aBytes.size(), data, sError);
    if (pError)
        *pError = sError;
    return bOk;
}

// Writes in the machine's byte order with no range check, so nOffset + 4 must not exceed the size.
void PokeInt(std::vector<uint8_t>& aBytes, size_t nOffset, int32_t nValue)
{
    std::memcpy(aBytes.data() + nOffset, &nValue, 4);
}

} // namespace

// Comparing a second write with the first covers what the writer stores, but a field it dropped
// would go unnoticed. The direct checks on the decoded data cover that for a few fields.
TEST(WorldFile, WriteThenReadGivesSameData)
{
    const SWorldFileData data = SampleWorld();
    const std::vector<uint8_t> aBytes = WriteWorldFile(data);
    SWorldFileData decoded;
    std::string sError;
    ASSERT_TRUE(ReadWorldFile(aBytes.data(), aBytes.size(), decoded, sError)) << sError;
    EXPECT_EQ(WriteWorldFile(decoded), aBytes);
    ASSERT_EQ(decoded.m_aPolygons.size(), 2u);
    EXPECT_EQ(decoded.m_aPolygons[1].m_aVertices, data.m_aPolygons[1].m_aVertices);
    EXPECT_EQ(decoded.m_aCells[0].m_aLocalTree.size(), 1u);
    EXPECT_EQ(decoded.m_aSectors.size(), 2u);
}

TEST(WorldFile, LocalTreeSplitsFace)
{
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(SampleWorld(), "sample"));
    // At z 25 the split gives 25 - 50 = -25 and takes leaf -3, cell 2; at z 75 it gives +25 and
    // leaf -4, cell 3. The x-min face is on the grid's edge and leads nowhere.
    EXPECT_EQ(world.GetCell(0).FollowFace(e_Face_XMax, {100, 50, 25}), 2);
    EXPECT_EQ(world.GetCell(0).FollowFace(e_Face_XMax, {100, 50, 75}), 3);
    EXPECT_EQ(world.GetCell(0).FollowFace(e_Face_XMin, {0, 50, 25}), WORLD_NO_CELL);
}

TEST(WorldFile, EveryTruncationIsRefused)
{
    const std::vector<uint8_t> aBytes = WriteWorldFile(SampleWorld());
    // The full length is left out because that file is valid.
    for (size_t n = 4; n < aBytes.size(); ++n)
    {
        const std::vector<uint8_t> aCut(aBytes.begin(), aBytes.begin() + static_cast<long>(n));
        EXPECT_FALSE(Decodes(aCut)) << "cut at " << n;
    }
    EXPECT_FALSE(Decodes({}));
    EXPECT_FALSE(Decodes({1, 0}));
}

// Each case must fail on both ways in: as bytes through the reader, and as a structure through
// LoadFromData, which has to check the data itself. The writer must put bad values out unchanged,
// or the reader would have nothing to refuse.
TEST(WorldFile, CorruptRecordsAreRefused)
{
    struct SCase
    {
        const char* m_pName;
        std::function<void(SWorldFileData&)> m_fnBreak;
    };
    // Several values sit just past a limit of the sample: 2 polygons, 4 cells, 2 sectors, 3 world
    // tree nodes, 1 local tree node. So -1 - 4 names cell 4, one past the last.
    const SCase aCases[] = {
        {"vertex index past the vertices", [](SWorldFileData& d) { d.m_aPolygons[1].m_aVertices[2] = 999; }},
        {"negative vertex index", [](SWorldFileData& d) { d.m_aPolygons[0].m_aVertices[0] = -5; }},
        {"zone end past the polygons", [](SWorldFileData& d) { d.m_aZoneEnds = {1, 3}; }},
        {"zone ends going back", [](SWorldFileData& d) { d.m_aZoneEnds = {2, 1}; }},
        {"cell lists a missing polygon", [](SWorldFileData& d) { d.m_aCells[1].m_aPolygons.push_back(2); }},
        {"face link to a missing cell", [](SWorldFileData& d) { d.m_aCells[3].m_anFaceLinks[0] = -1 - 4; }},
        {"face link past the local tree", [](SWorldFileData& d) { d.m_aCells[1].m_anFaceLinks[2] = 0; }},
        {"local tree leaf to a missing cell",
         [](SWorldFileData& d) { d.m_aCells[0].m_aLocalTree[0].m_nFront = -1 - 40; }},
        {"local tree child past its nodes", [](SWorldFileData& d) { d.m_aCells[0].m_aLocalTree[0].m_nBack = 1; }},
        {"local tree loop", [](SWorldFileData& d) { d.m_aCells[0].m_aLocalTree[0].m_nBack = 0; }},
        {"local tree bad axis", [](SWorldFileData& d) { d.m_aCells[0].m_aLocalTree[0].m_nAxis = 3; }},
        {"tree child past the nodes", [](SWorldFileData& d) { d.m_aTree[0].m_nBack = 100; }},
        {"tree leaf to a missing cell", [](SWorldFileData& d) { d.m_aTree.back().m_nFront = -1 - 4; }},
        {"tree no-cell leaf", [](SWorldFileData& d) { d.m_aTree.back().m_nFront = WORLD_NO_CELL; }},
        {"tree loop", [](SWorldFileData& d) { d.m_aTree.back().m_nFront = 0; }},
        {"tree bad axis", [](SWorldFileData& d) { d.m_aTree[0].m_nAxis = -1; }},
        {"tree sector past the sectors", [](SWorldFileData& d) { d.m_aTree[1].m_nSector = 2; }},
        {"tree path without a sector node",
         [](SWorldFileData& d) {
             // The sample marks tree nodes 1 and 2 with sectors 0 and 1, one on each way down from
             // the root. Clearing them leaves a descent that meets no sector.
             for (WorldNode& node : d.m_aTree)
                 node.m_nSector = -1;
         }},
        {"sector face link to a missing sector", [](SWorldFileData& d) { d.m_aSectors[0].m_anFaceLinks[1] = -1 - 2; }},
        {"no cells", [](SWorldFileData& d) { d.m_aCells.clear(); }},
        {"no sectors", [](SWorldFileData& d) { d.m_aSectors.clear(); }},
        {"no tree", [](SWorldFileData& d) { d.m_aTree.clear(); }},
        {"too many zones", [](SWorldFileData& d) { d.m_aZoneEnds.assign(WORLD_MAX_FLOOR_ZONES + 1, 2); }},
    };
    for (const SCase& c : aCases)
    {
        SWorldFileData data = SampleWorld();
        c.m_fnBreak(data);
        std::string sError;
        EXPECT_FALSE(Decodes(WriteWorldFile(data), &sError)) << c.m_pName;
        EXPECT_FALSE(sError.empty()) << c.m_pName;

        // a damaged file leaves the empty world, whatever was loaded before
        CKelvarWorld world(nullptr);
        // Good data goes in first, since on a new world the checks below would pass even if a
        // failed load kept old polygons and cells.
        ASSERT_TRUE(world.LoadFromData(SampleWorld(), "sample"));
        EXPECT_FALSE(world.LoadFromData(data, c.m_pName)) << c.m_pName;
        EXPECT_EQ(world.GetPolygonCount(), 0) << c.m_pName;
        EXPECT_EQ(world.GetCellCount(), 1) << c.m_pName;
        EXPECT_EQ(world.FindCell({50, 50, 50}), 0) << c.m_pName;
    }
}

TEST(WorldFile, CorruptCountsAreRefused)
{
    const std::vector<uint8_t> aGood = WriteWorldFile(SampleWorld());
    struct SCase
    {
        const char* m_pName;
        size_t m_nOffset;
        int32_t m_nValue;
    };
    // Byte 4 holds the total of vertex references, here 4 + 4 = 8. A vertex count of 0x40000000
    // times 4 bytes per index is 2^32, which wraps to 0 in 32 bits, so a size check in that width
    // would miss it.
    const SCase aCases[] = {
        {"negative polygon count", 0, -1},
        {"huge polygon count", 0, 0x7FFFFFFF},
        {"reference total differs", 4, 9},
        {"negative reference total", 4, -8},
        {"negative vertex count of a polygon", 8, -1},
        {"huge vertex count of a polygon", 8, 0x40000000},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aBytes = aGood;
        PokeInt(aBytes, c.m_nOffset, c.m_nValue);
        EXPECT_FALSE(Decodes(aBytes)) << c.m_pName;
    }
    // the word before a polygon's indices is not read
    std::vector<uint8_t> aUnused = aGood;
    PokeInt(aUnused, 32, 0x7FFFFFFF);
    EXPECT_TRUE(Decodes(aUnused));

    // each later count set to a huge or negative value
    const size_t nZoneCount = 8 + 2 * 28 + 4 * 8; // after two 4-vertex polygons
    for (int32_t nValue : {-1, 0x7FFFFFFF})
    {
        std::vector<uint8_t> aBytes = aGood;
        PokeInt(aBytes, nZoneCount, nValue);
        EXPECT_FALSE(Decodes(aBytes)) << "zone count " << nValue;
        aBytes = aGood;
        // The zone count is at 8 + 56 + 32 = 96; its own 4 bytes and two 4-byte zone ends put the
        // vertex count at 108.
        PokeInt(aBytes, nZoneCount + 4 + 8, nValue); // vertex count
        EXPECT_FALSE(Decodes(aBytes)) << "vertex count " << nValue;
    }
}

TEST(WorldFile, DamagedFileOnDiskGivesEmptyWorld)
{
    std::vector<uint8_t> aBytes = WriteWorldFile(SampleWorld());
    aBytes.resize(aBytes.size() / 2);
    const testsupport::CTempRunFolder folder;
    const std::string sBase = folder.File("damaged_world");
    std::FILE* pFile = std::fopen((sBase + ".gel").c_str(), "wb");
    std::fwrite(aBytes.data(), 1, aBytes.size(), pFile);
    // Closing flushes the buffered bytes, so it has to come before the world opens the file.
    std::fclose(pFile);
    CKelvarWorld world(sBase.c_str());
    EXPECT_EQ(world.GetPolygonCount(), 0);
    EXPECT_EQ(world.GetCellCount(), 1);
    CKelvarWorld missing(folder.File("no_such_world").c_str());
    EXPECT_EQ(missing.GetCellCount(), 1);
}

// A coordinate that is not a finite number is refused, naming the polygon that uses it.
TEST(WorldFile, NonFiniteCoordinatesAreRefusedNamingThePolygon)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    // The builder gives each polygon its own vertices, 4 to 7 for the wall. If the floor shared
    // them, the error could name polygon 0 instead.
    const std::function<void(SWorldFileData&)> aBreaks[] = {
        [&](SWorldFileData& d) { d.m_aVertices[d.m_aPolygons[1].m_aVertices[2]].m_vPosition.y = fNaN; },
        [&](SWorldFileData& d) { d.m_aVertices[d.m_aPolygons[1].m_aVertices[0]].m_vPosition.x = -fInf; },
        [&](SWorldFileData& d) { d.m_aPolygons[1].m_vNormal.z = fNaN; },
        [&](SWorldFileData& d) { d.m_aPolygons[1].m_fD = fInf; },
    };
    for (const auto& Break : aBreaks)
    {
        SWorldFileData data = SampleWorld();
        Break(data);
        const std::vector<uint8_t> aBytes = WriteWorldFile(data);
        std::string sError;
        EXPECT_FALSE(Decodes(aBytes, &sError));
        EXPECT_NE(sError.find("polygon 1"), std::string::npos) << sError;
    }
}

// Query results are thrown away: what counts is that loading and querying return at all on
// whatever the reader accepts.
TEST(WorldFile, MutatedFilesNeverBreakLoadingOrQueries)
{
    const std::vector<uint8_t> aGood = WriteWorldFile(SampleWorld());
    // Must not be zero, because the shifts and xors would keep a zero state at zero and every draw
    // would be the same.
    uint32_t nState = 77;
    auto next = [&nState]() {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        return nState;
    };
    // One pattern means different things by place: -1 is a bad count, a link to cell 0 and, as
    // float bits, a NaN.
    const int32_t anValues[] = {0, 1, -1, 2, 3, 4, 5, 100, -2, INT32_MIN, INT32_MAX, 0x7FC00000 /* NaN */};
    int nDecoded = 0;
    CKelvarWorld world(nullptr);
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<uint8_t> aBytes = aGood;
        const int nChanges = 1 + static_cast<int>(next() % 3);
        for (int c = 0; c < nChanges; ++c)
        {
            // Counting in whole words keeps the offset at or below the size minus 4, as PokeInt
            // needs.
            const size_t nOffset = (next() % (aBytes.size() / 4)) * 4;
            PokeInt(aBytes, nOffset, anValues[next() % (sizeof anValues / sizeof anValues[0])]);
        }
        SWorldFileData data;
        std::string sError;
        if (!ReadWorldFile(aBytes.data(), aBytes.size(), data, sError))
            continue;
        ++nDecoded;
        world.LoadFromData(data, "mutated");
        const SVec3 p(static_cast<float>(next() % 200), static_cast<float>(next() % 100), static_cast<float>(next() % 200));
        world.FindFloorZone(p);
        world.FindSector(p);
        world.FindGroundHeight(p);
        // The segment is given as a start and an offset, here ending at (200, 50, 200).
        world.QuerySegment(p, SVec3(200, 50, 200) - p);
        world.CollideSphere(p, 30, false);
        world.CollideEllipsoid(p, 25, 82.5f, 41.25f, false);
        const float afRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        CollideOrientedBox(world, p, afRotation, SVec3(20, 20, 20));
    }
    // Without this lower bound the test would pass even if the reader refused every file and no
    // query ran.
    EXPECT_GT(nDecoded, 100); // float fields changed by the mutations still decode
}
