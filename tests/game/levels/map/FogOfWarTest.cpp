#include "game/levels/map/FogOfWar.h"

#include "game/levels/level/BlockGrid.h"
#include "game/levels/map/GameMap.h"
#include "game/levels/items/LevelItems.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
// The world corner of cell (i, j) of a grid of g blocks.
SVec3 Corner(int32_t g, int32_t i, int32_t j)
{
    return {-1000.0f * float(g) + 666.0f * float(i), 0.0f, -1000.0f * float(g) + 666.0f * float(j)};
}

int32_t CountRevealed(const CFogOfWar& fog)
{
    int32_t n = 0;
    for (int32_t j = 0; j < fog.GetCellsPerSide(); ++j)
        for (int32_t i = 0; i < fog.GetCellsPerSide(); ++i)
            n += fog.IsCellRevealed(i, j) ? 1 : 0;
    return n;
}

// A save document holding "fogOfWar" with that text; its root is the parent element.
struct SSave
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = nullptr;
    explicit SSave(const std::string& sData)
    {
        pRoot = doc.NewElement("character");
        doc.InsertEndChild(pRoot);
        pRoot->InsertNewChildElement("fogOfWar")->SetAttribute("data", sData.c_str());
    }
};

TEST(FogOfWar, PlayerRevealsTheCornersWithinItsRadiusUpToTheGridEdges)
{
    CFogOfWar fog;
    fog.Init(2);
    ASSERT_EQ(fog.GetCellsPerSide(), 7);
    EXPECT_EQ(fog.GetVertexCount(), 6 * 6 * 6);
    EXPECT_EQ(CountRevealed(fog), 0);

    // Standing on corner (3, 3): itself and the corners within 1,300 units (distance 666 and 942 yes,
    // 1,332 no): 9 cells.
    fog.Update(Corner(2, 3, 3));
    EXPECT_EQ(CountRevealed(fog), 9);
    EXPECT_TRUE(fog.IsCellRevealed(2, 4));
    EXPECT_FALSE(fog.IsCellRevealed(1, 3));

    // A corner of the grid: only the cells inside it.
    CFogOfWar corner;
    corner.Init(2);
    corner.Update(Corner(2, 0, 0));
    EXPECT_EQ(CountRevealed(corner), 4);
    corner.Update(Corner(2, 6, 0) + SVec3(200.0f, 0.0f, -3000.0f)); // far outside: nothing more
    EXPECT_EQ(CountRevealed(corner), 4);

    // The lower edge belongs to cell 0; beyond N - 1 cells reads as not revealed; a NaN too.
    EXPECT_TRUE(corner.IsRevealedAt(Corner(2, 0, 0)));
    EXPECT_TRUE(corner.IsRevealedAt(Corner(2, 0, 0) + SVec3(332.0f, 0.0f, 0.0f)) );
    EXPECT_FALSE(corner.IsRevealedAt(Corner(2, 0, 0) + SVec3(-1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(corner.IsRevealedAt(Corner(2, 7, 0)));
    EXPECT_FALSE(corner.IsRevealedAt(SVec3(std::nanf(""), 0.0f, 0.0f)));
}

TEST(FogOfWar, GridsLargerThanASignedByteRevealAroundThePlayer)
{
    // 60 blocks: 181 cells a side; the player's cell 150 lies beyond 127.
    CFogOfWar fog;
    fog.Init(60);
    ASSERT_EQ(fog.GetCellsPerSide(), 181);
    fog.Update(Corner(60, 150, 170));
    EXPECT_TRUE(fog.IsCellRevealed(150, 170));
    EXPECT_TRUE(fog.IsCellRevealed(151, 171));
    EXPECT_EQ(CountRevealed(fog), 9);
}

TEST(FogOfWar, SavesRestoreCellsOnTheCampOnlyAndPassThroughElsewhere)
{
    CFogOfWar fog;
    fog.Init(1); // 4 x 4 cells
    std::string sData(16, '0');
    sData[5] = '1';
    sData[15] = '1';

    // Kind 1: the cells follow the text, and the cells are written back.
    {
        SSave save(sData);
        fog.ReadXml(nullptr, save.pRoot, 1, false);
        EXPECT_TRUE(fog.IsCellRevealed(1, 1));
        EXPECT_TRUE(fog.IsCellRevealed(3, 3));
        EXPECT_EQ(CountRevealed(fog), 2);
        fog.Update(Corner(1, 0, 0));
        tinyxml2::XMLDocument out;
        tinyxml2::XMLElement* pRoot = out.NewElement("character");
        out.InsertEndChild(pRoot);
        fog.WriteXml(&out, pRoot, 1);
        const char* pWritten = pRoot->FirstChildElement("fogOfWar")->Attribute("data");
        ASSERT_EQ(std::string(pWritten).size(), 16u);
        EXPECT_EQ(pWritten[0], '1');
        EXPECT_EQ(pWritten[5], '1');
        // A grid reads one save: a second one changes nothing.
        SSave again(std::string(16, '1'));
        fog.ReadXml(nullptr, again.pRoot, 1, false);
        EXPECT_FALSE(fog.IsCellRevealed(2, 2));
    }

    // A short text on kind 1: the cells past it stay hidden; written back as the whole grid.
    {
        CFogOfWar shortFog;
        shortFog.Init(1);
        SSave save("0000011");
        shortFog.ReadXml(save.pRoot, nullptr, 1, false);
        EXPECT_TRUE(shortFog.IsCellRevealed(1, 1));
        EXPECT_TRUE(shortFog.IsCellRevealed(2, 1));
        EXPECT_FALSE(shortFog.IsCellRevealed(3, 3));
        tinyxml2::XMLDocument out;
        shortFog.WriteXml(&out, nullptr, 1);
        EXPECT_EQ(std::string(out.FirstChildElement("fogOfWar")->Attribute("data")), "0000011000000000");
    }

    // Another kind: the cells stay hidden and the text goes back as it came.
    {
        CFogOfWar other;
        other.Init(1);
        SSave save("0101");
        other.ReadXml(nullptr, save.pRoot, 2, false);
        EXPECT_EQ(CountRevealed(other), 0);
        other.Update(Corner(1, 1, 1));
        tinyxml2::XMLDocument out;
        other.WriteXml(&out, nullptr, 2);
        EXPECT_EQ(std::string(out.FirstChildElement("fogOfWar")->Attribute("data")), "0101");
    }

    // With the developer flag a text of the wrong length is refused; without a text nothing is written.
    {
        CFogOfWar dev;
        dev.Init(1);
        SSave save("01");
        dev.ReadXml(nullptr, save.pRoot, 1, true);
        EXPECT_EQ(dev.GetSavedText(), nullptr);
        tinyxml2::XMLDocument out;
        dev.WriteXml(&out, nullptr, 2);
        EXPECT_EQ(out.FirstChildElement("fogOfWar"), nullptr);
    }
}

TEST(FogOfWar, NoCellsNoEffectAndTexCoordsCoverTheMapSquare)
{
    CFogOfWar none;
    none.Update(SVec3());
    EXPECT_FALSE(none.IsRevealedAt(SVec3()));
    SSave save("1111");
    none.ReadXml(nullptr, save.pRoot, 1, false);
    none.Draw();

    CFogOfWar fog;
    fog.Init(2);
    // Vertex 0 is corner (0, 0) at (-2000, -2000): ((-2000 + 32000) / 64000).
    EXPECT_FLOAT_EQ(fog.GetTexCoords()[0], 30000.0f / 64000.0f);
    EXPECT_FLOAT_EQ(fog.GetTexCoords()[1], 30000.0f / 64000.0f);
    // Vertex 1 is corner (1, 0).
    EXPECT_FLOAT_EQ(fog.GetTexCoords()[2], (30000.0f + 666.0f) / 64000.0f);
}

TEST(GameMap, BoundsFrameTheBlocksWithAMeshAndTheFogComesWithoutAPicture)
{
    CBlockGrid grid(4);
    grid.BuildEmpty(1.0f);
    float aBounds[4];
    CGameMap::ComputeLevelBounds(&grid, aBounds);
    for (float f : aBounds)
        EXPECT_EQ(f, 0.0f) << "no block with a mesh: zero bounds";
    grid.GetCell(1, 0)->m_sMeshFile = "a.cmh"; // column 1, row 0
    grid.GetCell(3, 2)->m_sMeshFile = "a.cmh"; // column 3, row 2
    CGameMap::ComputeLevelBounds(&grid, aBounds);
    EXPECT_FLOAT_EQ(aBounds[0], 6000.0f); // rows 0..2
    EXPECT_FLOAT_EQ(aBounds[1], 6000.0f); // columns 1..3
    EXPECT_FLOAT_EQ(aBounds[2], 1000.0f); // (1 + 3) / 2 x 2000 + 1000 - 4000
    EXPECT_FLOAT_EQ(aBounds[3], -1000.0f); // (0 + 2) / 2 x 2000 + 1000 - 4000

    CGameMap map;
    EXPECT_FALSE(map.Init("/nonexistent/folder/", &grid));
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(map.GetFogOfWar().GetCellsPerSide(), 13) << "the fog grid is made without the picture";
    EXPECT_FLOAT_EQ(map.GetLevelBounds()[0], 6000.0f);
    map.Release();
    EXPECT_FALSE(map.GetFogOfWar().HasCells());
}
} // namespace
