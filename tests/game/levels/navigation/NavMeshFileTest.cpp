/*
 * Tests the navigation file by writing a small built mesh, changing bytes at known offsets and
 * loading the result. The fixture builds two tiles of ground, adds three links and one reachable
 * item, and writes the file the tests start from. The offset helpers follow the file's order:
 * version, link count, link table, header, layer records, tile records, then the size and bytes of
 * the reachable-item index. A good file must come back equal and still take obstacles, while a
 * refused one must leave the manager as it was. The last test covers the item index by itself, in
 * memory.
 */
#include "game/levels/navigation/NavMeshFile.h"

#include "game/levels/LevelsTestSupport.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavFixture.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/data/database/StringId.h"
#include "support/LogCapture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace
{
// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a test loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the four bytes because fields after the link table are not aligned. There is no range
// check: at + 4 must lie within the vector. PutU32 has the same rule.
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t n;
    std::memcpy(&n, &b[at], 4);
    return n;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t n)
{
    std::memcpy(&b[at], &n, 4);
}

// Identifies a tile by its Detour reference and polygon count. Comparing two lists also compares
// the order of the slots, so a tile restored to another slot shows as a difference.
struct STileInfo
{
    dtTileRef nRef;
    int32_t nPolys;
    bool operator==(const STileInfo& o) const { return nRef == o.nRef && nPolys == o.nPolys; }
};

std::vector<STileInfo> Tiles(CNavMeshManager& manager)
{
    std::vector<STileInfo> out;
    const dtNavMesh* pMesh = manager.GetNavMesh();
    for (int32_t i = 0; i < pMesh->getMaxTiles(); ++i)
    {
        const dtMeshTile* pTile = pMesh->getTile(i);
        // A slot without a header holds no tile.
        if (pTile->header)
            out.push_back({pMesh->getTileRef(pTile), pTile->header->polyCount});
    }
    return out;
}

class NavMeshFileTest : public levelstest::CDataFolderTest
{
protected:
    NavMeshFileTest() : levelstest::CDataFolderTest("navfile") {}
    void SetUp() override
    {
        levelstest::CDataFolderTest::SetUp();
        CNavMeshBuilder builder(m_Built);
        navtest::AddGround(builder, 0.0f, 0.0f, 1200.0f, 300.0f, 0.0f);
        ASSERT_TRUE(builder.BuildTiledNavigation());
        // Three links: only the first's flags are stored whole.
        SOffMeshConnections& table = m_Built.GetOffMeshConnections();
        table.nCount = 3;
        // The first link has another area than the rest, so its stored flags can be told from
        // flags worked out from a two-way area.
        const uint8_t areas[3] = {e_NavAreaOneWayLink, e_NavAreaTwoWayLink, e_NavAreaTwoWayLink};
        for (int32_t i = 0; i < 3; ++i)
        {
            // The numbers differ from link to link, so a shifted read shows: link 2's last value,
            // at index 17, is 2 * 100 + 5 = 205.
            for (int32_t k = 0; k < 6; ++k)
                table.afEndpoints[i * 6 + k] = float(i * 100 + k);
            table.afRadius[i] = 37.5f;
            table.anDirection[i] = areas[i] == e_NavAreaTwoWayLink;
            table.anArea[i] = areas[i];
            table.anFlags[i] = areas[i] == e_NavAreaOneWayLink ? e_NavFlagOneWayLink : e_NavFlagTwoWayLink;
            table.anUserId[i] = uint32_t(i);
        }
        const float pos[3] = {10, 20, 30};
        ASSERT_EQ(ReachableItemIndexAdd(m_Built.GetReachableItems(), 3, 31, 1234, pos), e_ReachableFound);
        m_sPath = (m_folder / "level.nvm").string();
        ASSERT_TRUE(WriteNavMeshFile(m_Built, m_sPath.c_str()));
    }
    // Offset of the first layer record: after version, count, 3 links and the header.
    static constexpr size_t kLayersAt = 8 + 3 * (24 + 4 + 1 + 1 + 1 + 4) + 88;

    // Offset of the first navigation tile record: after the two layer records.
    static size_t TilesAt(const std::vector<uint8_t>& bytes)
    {
        // A record is a 4-byte reference, a 4-byte size and then the data, so the size sits at +4
        // and the next record at +8 plus the size. The 16 below is the two record heads. This
        // holds for exactly two layers, as the fixture's ground gives.
        const size_t nLayer0 = GetU32(bytes, kLayersAt + 4);
        const size_t nLayer1 = GetU32(bytes, kLayersAt + 8 + nLayer0 + 4);
        return kLayersAt + 16 + nLayer0 + nLayer1;
    }

    CNavMeshManager m_Built;
    std::string m_sPath;
};
} // namespace

TEST_F(NavMeshFileTest, ReadRestoresTheNavigationAndWritesTheSameBytes)
{
    const std::vector<uint8_t> bytes = ReadAll(m_sPath);
    ASSERT_GT(bytes.size(), kLayersAt);
    EXPECT_EQ(GetU32(bytes, 0), 3u);
    // The flags block is n bytes: the first connection's flags and the low byte of the second's.
    const size_t nFlagsAt = 8 + 3 * 24 + 3 * 4 + 3 + 3;
    // Flags are two-byte values with the low byte first: 08 00 is the first link's and 10 the low
    // half of the second's. The three bytes start at offset 8 + 72 + 12 + 3 + 3 = 98.
    EXPECT_EQ(bytes[nFlagsAt], 0x08);
    EXPECT_EQ(bytes[nFlagsAt + 1], 0x00);
    EXPECT_EQ(bytes[nFlagsAt + 2], 0x10);
    // The index is the last thing in the file, with its size in the four bytes before it. Other
    // tests find it by counting back from the end in the same way.
    EXPECT_EQ(GetU32(bytes, bytes.size() - 1642496 - 4), 1642496u);

    CNavMeshManager loaded;
    loaded.LoadNavMesh(m_sPath.c_str());
    ASSERT_TRUE(loaded.HasNavigation());
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(Tiles(loaded), Tiles(m_Built));
    const SOffMeshConnections& table = loaded.GetOffMeshConnections();
    ASSERT_EQ(table.nCount, 3);
    EXPECT_EQ(table.anFlags[0], e_NavFlagOneWayLink);
    EXPECT_EQ(table.anFlags[1], e_NavFlagTwoWayLink) << "an unstored flag comes from the link's area";
    EXPECT_EQ(table.anFlags[2], e_NavFlagTwoWayLink);
    EXPECT_FLOAT_EQ(table.afEndpoints[17], 205.0f);
    EXPECT_EQ(table.anUserId[2], 2u);
    const float pos[3] = {10, 20, 30};
    EXPECT_EQ(ReachableItemIndexFind(loaded.GetReachableItems(), 3, 31, 1234, pos), e_ReachableFound);

    const std::string again = (m_folder / "again.nvm").string();
    // Writing the loaded navigation again compares everything the file holds, including fields not
    // checked one by one above.
    ASSERT_TRUE(WriteNavMeshFile(loaded, again.c_str()));
    EXPECT_EQ(ReadAll(again), bytes);

    // The stored layers let obstacles rebuild the loaded tiles.
    dtQueryFilter filter;
    SetQueryFilterNpcCosts(filter);
    const float from[3] = {80, 0, 150}, to[3] = {1120, 0, 150};
    EXPECT_TRUE(navtest::PathReaches(loaded, from, to, filter));
    // The wall covers X 560 to 620 and Z -50 to 350. It sticks out over both edges of the
    // 300-unit-wide ground, so no way round is left.
    const navtest::SBoxHull wall(560.0f, -50.0f, 620.0f, 350.0f, -20.0f);
    ASSERT_TRUE(dtStatusSucceed(loaded.AddConvexObstacle(wall.afCentre, wall.afPoints, 4, 100.0f, 0, nullptr)));
    // An added obstacle is a request that waits in a queue; the tiles are rebuilt here, so the
    // path is asked for after this call.
    loaded.FlushObstacleRequests();
    EXPECT_FALSE(navtest::PathReaches(loaded, from, to, filter));
}

TEST_F(NavMeshFileTest, BadFilesAreRefusedAndKeepThePreviousNavigation)
{
    const std::vector<uint8_t> good = ReadAll(m_sPath);
    const size_t nTilesAt = TilesAt(good);
    struct Case
    {
        const char* pName;
        std::vector<uint8_t> bytes;
        const char* pMessage;
    };
    // Applies one edit to a copy of the good file, so a case differs from a loadable file in that
    // edit alone.
    auto with = [&](auto&& edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    // The sizes 0x7FFFFFF0 and 0xFFFFFFF0 lie just below the signed and unsigned limits, where
    // adding them to an offset could wrap round and pass a careless bounds check. The "no index"
    // case cuts off the index but keeps its size field. An empty file has no version to read and
    // gets the same message as an old one.
    const std::vector<Case> cases = {
        {"version", with([](auto& b) { PutU32(b, 0, 2); }), "The NavMesh file can't be loaded : older version."},
        {"plain layout", with([](auto& b) { b.resize(40); PutU32(b, 0, 1); }),
         "The NavMesh file can't be loaded : older version."},
        {"too many links", with([](auto& b) { PutU32(b, 4, 4097); }), "Ill-formed nav mesh."},
        {"layer reference 0", with([&](auto& b) { PutU32(b, kLayersAt, 0); }), "Ill-formed nav mesh."},
        {"layer size 0", with([&](auto& b) { PutU32(b, kLayersAt + 4, 0); }), "Ill-formed nav mesh."},
        {"layer past the end", with([&](auto& b) { PutU32(b, kLayersAt + 4, 0x7FFFFFF0); }), "Ill-formed nav mesh."},
        {"tile past the end", with([&](auto& b) { PutU32(b, nTilesAt + 4, 0xFFFFFFF0); }), "Ill-formed nav mesh."},
        {"truncated", with([](auto& b) { b.resize(b.size() / 2); }), "Ill-formed nav mesh."},
        {"no index", with([](auto& b) { b.resize(b.size() - 1642496); }), "Ill-formed nav mesh."},
        {"empty", {}, "The NavMesh file can't be loaded : older version."},
    };
    CNavMeshManager manager;
    manager.LoadNavMesh(m_sPath.c_str());
    ASSERT_TRUE(manager.HasNavigation());
    // The same pointer afterwards shows that the mesh was not replaced, and the tile list that its
    // contents were not touched. A loader must therefore finish its checks before it gives up the
    // old navigation.
    const CLockedNavMesh* pBefore = manager.GetNavMesh();
    const std::vector<STileInfo> before = Tiles(manager);
    const std::string bad = (m_folder / "bad.nvm").string();
    for (const Case& c : cases)
    {
        WriteAll(bad, c.bytes);
        // Messages pile up in the list, and a case expects exactly one.
        m_boxes.texts.clear();
        manager.LoadNavMesh(bad.c_str());
        ASSERT_EQ(m_boxes.texts.size(), 1u) << c.pName;
        EXPECT_EQ(m_boxes.texts[0], c.pMessage) << c.pName;
        EXPECT_EQ(manager.GetNavMesh(), pBefore) << c.pName;
        EXPECT_EQ(Tiles(manager), before) << c.pName;
        EXPECT_EQ(manager.GetOffMeshConnections().nCount, 3) << c.pName;
    }
    m_boxes.texts.clear();
    manager.LoadNavMesh((m_folder / "missing.nvm").string().c_str());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "NavMesh file can't be found : " + (m_folder / "missing.nvm").string());
    EXPECT_TRUE(manager.HasNavigation());
}

TEST_F(NavMeshFileTest, SkippedTileRecordsAndAnOversizedIndex)
{
    std::vector<uint8_t> bytes = ReadAll(m_sPath);
    // An empty tile record before the tiles, counted in T: skipped, the next record follows directly.
    const size_t nTilesAt = TilesAt(bytes);
    const uint8_t empty[8] = {};
    bytes.insert(bytes.begin() + std::ptrdiff_t(nTilesAt), empty, empty + 8);
    // Offset 8 + 3 * 35 = 113 is the tile count at the start of the header. Without the extra one
    // the added record would use up a place and the last real tile would not be read.
    PutU32(bytes, 8 + 3 * 35, GetU32(bytes, 8 + 3 * 35) + 1);
    // An index size beyond the index: the index is filled, the rest not read.
    const size_t nIndexAt = bytes.size() - 1642496 - 4;
    PutU32(bytes, nIndexAt, 1642496 + 100);
    // The 100 bytes the size promises are really there, so this is an index that is too long and
    // not a file that is too short.
    bytes.insert(bytes.end(), 100, 0xAB);
    WriteAll(m_sPath, bytes);

    CNavMeshManager manager;
    manager.LoadNavMesh(m_sPath.c_str());
    EXPECT_TRUE(m_boxes.texts.empty());
    ASSERT_TRUE(manager.HasNavigation());
    EXPECT_EQ(Tiles(manager), Tiles(m_Built));
    EXPECT_EQ(ReachableItemIndexContains(manager.GetReachableItems(), 3, 31, 1234), e_ReachableFound);
}

// A file whose tile cache has very small cells loads (each value is sound on its own), but an obstacle's
// query over its tiles would reach past what a tile coordinate holds, or walk millions of tile columns: the
// query is refused with a log line, the obstacle touches no tile and the navigation answers as before.
TEST_F(NavMeshFileTest, ObstacleQueriesOverAGridOfTinyCellsAreRefused)
{
    const std::vector<uint8_t> good = ReadAll(m_sPath);
    // This comes to 161. The header's 88 bytes are 8 of its own, 28 of dtNavMeshParams and 52 of
    // dtTileCacheParams, which opens with a 12-byte origin followed by the cell size.
    constexpr size_t kCellSizeAt = 8 + 3 * 35 + 8 + 28 + 12; // the tile cache's cell size in the header
    struct Case
    {
        float fCellSize;
        const char* pLog;
    };
    // At 1.0e-19 the wall's X of 560 is 5.6e21 cells from zero, far beyond a 32-bit integer. At
    // 1.0e-3 the numbers fit, but the wall is 60,000 cells wide and 400,000 deep.
    const Case cases[] = {{1.0e-19f, "outside the tile grid"}, {1.0e-3f, "too wide"}};
    dtQueryFilter filter;
    SetQueryFilterNpcCosts(filter);
    const float from[3] = {80, 0, 150}, to[3] = {1120, 0, 150};
    const navtest::SBoxHull wall(560.0f, -50.0f, 620.0f, 350.0f, -20.0f);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        // PutU32 takes an integer, so the float's bits are carried over unchanged instead of being
        // converted.
        uint32_t nBits;
        std::memcpy(&nBits, &c.fCellSize, 4);
        PutU32(bytes, kCellSizeAt, nBits);
        const std::string path = (m_folder / "tiny.nvm").string();
        WriteAll(path, bytes);
        CNavMeshManager manager;
        manager.LoadNavMesh(path.c_str());
        ASSERT_TRUE(manager.HasNavigation()) << c.fCellSize;
        const std::string log = testsupport::CaptureLog([&] {
            // Adding succeeds even here; the refusal shows in the log and in the path that stays
            // open. The same wall closes the corridor when the cell size is the built one.
            ASSERT_TRUE(dtStatusSucceed(manager.AddConvexObstacle(wall.afCentre, wall.afPoints, 4, 100.0f, 0, nullptr)));
            manager.FlushObstacleRequests();
        });
        EXPECT_NE(log.find(c.pLog), std::string::npos) << c.fCellSize << ": " << log;
        EXPECT_TRUE(navtest::PathReaches(manager, from, to, filter)) << c.fCellSize;
    }
}

// Mutated files are refused whole, or give a navigation whose path queries and obstacle rebuilds run on
// what was read.
TEST_F(NavMeshFileTest, MutatedFilesAreRefusedOrGiveANavigationThatAnswers)
{
    const std::vector<uint8_t> good = ReadAll(m_sPath);
    // The reachable-item index at the end is a plain table: the changes go before it.
    const size_t nIndexAt = good.size() - 1642496 - 4;
    // Values at the edges of common checks: small counts, the byte and 16-bit limits, the signed
    // and unsigned limits, and 0x7FC00000, which is a NaN when read as a float.
    const uint32_t values[] = {0, 1, 2, 3, 0xFF, 0xFFFF, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FC00000};
    // The fixed seed produces the same 160 files on each run, so a failure can be repeated.
    std::mt19937 random(2024);
    const std::string bad = (m_folder / "mutated.nvm").string();
    dtQueryFilter filter;
    SetQueryFilterNpcCosts(filter);
    const float from[3] = {80, 0, 150}, to[3] = {1120, 0, 150};
    const navtest::SBoxHull wall(560.0f, -50.0f, 620.0f, 350.0f, -20.0f);
    int nLoaded = 0;
    for (int i = 0; i < 160; ++i)
    {
        std::vector<uint8_t> bytes = good;
        const int nChanges = 1 + int(random() % 3);
        for (int c = 0; c < nChanges; ++c)
        {
            // The subtraction keeps a four-byte change clear of the index's size field. Word
            // changes start at a multiple of 4, while the header starts at 113, so a word there
            // can spread over two neighbouring fields.
            const size_t at = random() % (nIndexAt - 4);
            if (random() % 2)
                bytes[at] = uint8_t(random());
            else
                PutU32(bytes, at & ~size_t(3), values[random() % (sizeof values / sizeof values[0])]);
        }
        WriteAll(bad, bytes);
        // A new manager for each file makes HasNavigation speak of this file and not of one loaded
        // before.
        CNavMeshManager manager;
        manager.LoadNavMesh(bad.c_str());
        if (!manager.HasNavigation())
            continue;
        ++nLoaded;
        // The answer is not checked, since a changed mesh may rightly have no path. What matters
        // is that the queries and the rebuild run to their end.
        navtest::PathReaches(manager, from, to, filter);
        if (dtStatusSucceed(manager.AddConvexObstacle(wall.afCentre, wall.afPoints, 4, 100.0f, 0, nullptr)))
            manager.FlushObstacleRequests();
        navtest::PathReaches(manager, from, to, filter);
    }
    // Guards the test itself: if no file loaded, the queries above would not have run at all.
    EXPECT_GT(nLoaded, 0) << "changes the reader cannot see still load";
}

TEST(ReachableItemIndexTest, AddContainsAndFind)
{
    // The index takes more than 1.6 MB, too much to put on the stack lightly.
    auto pIndex = std::make_unique<SReachableItemIndex>();
    SReachableItemIndex& index = *pIndex;
    const float at[3] = {100, 0, 100};
    // These two points lie 0.9 and 1.0 units from the stored one. The first matches and the second
    // does not, so the distance must be below 1.
    const float near[3] = {100.9f, 0, 100};
    const float edge[3] = {101.0f, 0, 100};
    // Both cell coordinates run from 0 to 31, so 32 is the first value out of range.
    for (int32_t bad : {32, 40, -1})
    {
        EXPECT_EQ(ReachableItemIndexAdd(index, bad, 0, 1, at), e_ReachableOutOfRange);
        EXPECT_EQ(ReachableItemIndexAdd(index, 0, bad, 1, at), e_ReachableOutOfRange);
        EXPECT_EQ(ReachableItemIndexContains(index, bad, 0, 1), e_ReachableOutOfRange);
        EXPECT_EQ(ReachableItemIndexFind(index, 0, bad, 1, at), e_ReachableOutOfRange);
        EXPECT_EQ(ReachableItemIndexFindName(index, bad, 0, "chest", at), e_ReachableOutOfRange);
    }
    EXPECT_EQ(ReachableItemIndexContainsName(index, 31, 31, "chest"), e_ReachableNone);
    // The entry is stored under the hash of the name, which is how the calls that take a name find
    // it.
    EXPECT_EQ(ReachableItemIndexAdd(index, 31, 31, int32_t(HashStringId("chest")), at), e_ReachableFound);
    EXPECT_EQ(ReachableItemIndexContainsName(index, 31, 31, "chest"), e_ReachableFound);
    EXPECT_EQ(ReachableItemIndexContainsName(index, 31, 30, "chest"), e_ReachableNone);
    EXPECT_EQ(ReachableItemIndexFindName(index, 31, 31, "chest", near), e_ReachableFound);
    // NotClose means that the cell has the id but at another place; None means that the id is not
    // in the cell.
    EXPECT_EQ(ReachableItemIndexFindName(index, 31, 31, "chest", edge), e_ReachableNotClose);
    EXPECT_EQ(ReachableItemIndexFindName(index, 31, 31, "barrel", at), e_ReachableNone);
    for (int32_t i = 1; i < SReachableItemCell::kMaxEntries; ++i)
        ASSERT_EQ(ReachableItemIndexAdd(index, 2, 5, i, at), e_ReachableFound);
    // The loop stored the ids 1 to 99. A second 7 is not merged with the first but takes the
    // hundredth place, so the next add finds the cell full although 8 is already in it.
    EXPECT_EQ(ReachableItemIndexAdd(index, 2, 5, 7, at), e_ReachableFound);
    EXPECT_EQ(ReachableItemIndexAdd(index, 2, 5, 8, at), e_ReachableCellFull);
    // Cells lie in rows of 32, so cell (2, 5) is number 69. The refused add left the count at 100.
    EXPECT_EQ(index.aCells[2 * 32 + 5].nCount, 100);
    EXPECT_EQ(ReachableItemIndexContains(index, 2, 5, 8), e_ReachableFound) << "the first 100 stay";
    ReachableItemIndexClear(index);
    EXPECT_EQ(ReachableItemIndexContains(index, 2, 5, 8), e_ReachableNone);
}
