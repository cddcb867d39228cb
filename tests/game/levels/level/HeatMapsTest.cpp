/*
 * Checks the heat maps of a level, square grids of integers addressed by map, column and row,
 * first in memory and then through files. StoredMaps builds the file text, the fixture's File
 * names a path in its folder, and LoadXml reads the file into an object whose side may differ from
 * the stored one. Cell values are derived from row, column and map, so a read that swaps or shifts
 * them gives a wrong number. The last test reuses one object for several loads, so what an earlier
 * load left matters to the later checks.
 */
#include "game/levels/level/HeatMaps.h"

#include "../LevelFileFixture.h"
#include "../LevelsTestSupport.h"

#include <tinyxml2.h>

#include <string>

namespace
{
using levelstest::WriteDataXml;

// A "heatmaps" level file whose maps are stored with side nStored, cell [r][c] = 10 r + c.
std::string StoredMaps(int32_t nStored, int32_t nMaps, const char* pCount = "20")
{
    std::string xml = std::string("<blocks size=\"0\"/><heatmaps count=\"") + pCount + "\" size=\"" +
                      std::to_string(nStored) + "\">";
    for (int32_t m = 0; m < nMaps; ++m)
    {
        xml += "<map>";
        // Rows run outside and columns inside, and m shifts a whole map: row 1, column 3 of map 2
        // is 10 + 3 + 2 = 15.
        for (int32_t r = 0; r < nStored; ++r)
            for (int32_t c = 0; c < nStored; ++c)
                xml += std::to_string(10 * r + c + m) + " ";
        xml += "</map>";
    }
    return xml + "</heatmaps>";
}

class HeatMapsTest : public levelstest::CDataFolderTest
{
protected:
    HeatMapsTest() : CDataFolderTest("rookfield_heatmaps_") {}
    std::string File(const char* pName) const { return (m_folder / pName).string(); }
};

TEST_F(HeatMapsTest, NewMapsHoldFourAndValuesAreBoundedByMapAndSize)
{
    CHeatMaps maps(6);
    EXPECT_EQ(maps.GetSize(), 6);
    EXPECT_STREQ(maps.GetName(0), "HeatMap 0");
    EXPECT_STREQ(maps.GetName(18), "Water Map");
    EXPECT_STREQ(maps.GetName(19), "Underground Map");
    EXPECT_EQ(maps.GetValue(7, 5, 5), 4);
    ASSERT_TRUE(maps.SetValue(19, 3, 5, 9));
    EXPECT_EQ(maps.GetValue(19, 3, 5), 9) << "column 3 of row 5";
    // Storage is by rows, so column 3 of row 5 on a side of 6 is element 5 * 6 + 3 = 33.
    EXPECT_EQ(maps.GetMap(19)[5 * 6 + 3], 9) << "stored [row][column]";
    EXPECT_EQ(maps.GetValue(19, 5, 3), 4);
    // Map 20 and column or row 6 are one past the end. 256 has a zero low byte, so an index cut to
    // eight bits would reach row 0 and give 4 instead of -1.
    for (const auto& [nMap, nColumn, nRow] : {std::tuple{20, 0, 0}, {-1, 0, 0}, {0, 6, 0}, {0, 0, 6}, {0, -1, 0},
                                              {0, 0, 256}, {0, 262, 0}})
        EXPECT_EQ(maps.GetValue(nMap, nColumn, nRow), -1) << nMap << " " << nColumn << " " << nRow;
    EXPECT_FALSE(maps.SetValue(0, 6, 0, 1));
    EXPECT_EQ(maps.GetMap(20), nullptr);

    maps.Resize(0);
    EXPECT_EQ(maps.GetMap(0), nullptr);
    EXPECT_EQ(maps.GetValue(0, 0, 0), -1);
}

TEST_F(HeatMapsTest, StoredMapsOfAnotherSizeKeepTheirRowsAndColumns)
{
    // Size 8 read from 6: the 6 x 6 corner, the rest 4.
    WriteDataXml(File("six.xml"), StoredMaps(6, 20));
    CHeatMaps eight(8);
    ASSERT_TRUE(eight.LoadXml(File("six.xml").c_str()));
    EXPECT_EQ(eight.GetValue(0, 5, 5), 55);
    EXPECT_EQ(eight.GetValue(0, 3, 1), 13);
    EXPECT_EQ(eight.GetValue(2, 3, 1), 15);
    // The stored side is the row length when reading: copying the values straight through would
    // put the seventh one, 10, here.
    EXPECT_EQ(eight.GetValue(0, 6, 0), 4);
    EXPECT_EQ(eight.GetValue(0, 0, 6), 4);
    EXPECT_EQ(eight.GetValue(19, 7, 7), 4);

    // Size 6 read from 8: the first 6 values of the first 6 rows.
    WriteDataXml(File("eight.xml"), StoredMaps(8, 20));
    CHeatMaps six(6);
    ASSERT_TRUE(six.LoadXml(File("eight.xml").c_str()));
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 6; ++c)
            ASSERT_EQ(six.GetValue(0, c, r), 10 * r + c) << r << " " << c;
    // A difference in side alone is not reported.
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(HeatMapsTest, AFortyByFortyMapOfTwoDigitValuesRoundTripsThroughTheLevelWriter)
{
    CHeatMaps maps(40);
    // The values stay within 10 to 99; row 1, column 2 of map 0 gets 10 + 13 = 23.
    for (int32_t m = 0; m < CHeatMaps::kMaps; ++m)
        for (int32_t r = 0; r < 40; ++r)
            for (int32_t c = 0; c < 40; ++c)
                maps.SetValue(m, c, r, 10 + (r * 7 + c * 3 + m) % 90);
    SLevelDescription level;
    level.nGridSide = 40;
    WriteDataXml(File("level.xml"), WriteLevelXml(level, &maps));

    CHeatMaps back(40);
    ASSERT_TRUE(back.LoadXml(File("level.xml").c_str()));
    for (int32_t m = 0; m < CHeatMaps::kMaps; ++m)
        for (int32_t r = 0; r < 40; ++r)
            for (int32_t c = 0; c < 40; ++c)
                ASSERT_EQ(back.GetValue(m, c, r), maps.GetValue(m, c, r)) << m << " " << r << " " << c;
    // The level's own elements still read.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(File("level.xml").c_str(), doc), e_CipheredXmlLoaded);
    EXPECT_EQ(doc.FirstChildElement("level")->IntAttribute("size"), 40);
}

TEST_F(HeatMapsTest, ShortMissingOrBadInputLeavesFoursAndReports)
{
    // Too few values, a malformed value, fewer maps than 20, more than 20.
    WriteDataXml(File("short.xml"), "<heatmaps count=\"22\" size=\"3\"><map>1 2 3 4 </map><map>5 x 7</map>"
                                    "<map/></heatmaps>");
    CHeatMaps maps(3);
    ASSERT_TRUE(maps.LoadXml(File("short.xml").c_str()));
    // Four values on a side of 3 fill row 0 and the first cell of row 1, whose stored value is
    // itself 4.
    EXPECT_EQ(maps.GetValue(0, 0, 1), 4);
    EXPECT_EQ(maps.GetValue(0, 1, 2), 4);
    EXPECT_EQ(maps.GetValue(1, 0, 0), 5);
    EXPECT_EQ(maps.GetValue(1, 1, 0), 4);
    EXPECT_EQ(maps.GetValue(2, 0, 0), 4);
    EXPECT_EQ(maps.GetValue(19, 2, 2), 4);
    // The message follows the count attribute, since the element holds just three maps.
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "There are more heat maps in the save file (22) than there are in the game (20), the "
                                "last map(s) won't be used");

    // More map elements than 20: the first 20 are used.
    WriteDataXml(File("many.xml"), StoredMaps(2, 22, "22"));
    ASSERT_TRUE(maps.LoadXml(File("many.xml").c_str()));
    EXPECT_EQ(maps.GetValue(19, 0, 0), 19);

    // A negative or absurd stored size reads nothing but keeps the maps sound.
    WriteDataXml(File("odd.xml"), "<heatmaps size=\"-5\"><map>1 2 3</map></heatmaps>");
    ASSERT_TRUE(maps.LoadXml(File("odd.xml").c_str()));
    // The load before left 0 in this cell, so the 4 shows that a load puts the fill value back
    // first.
    EXPECT_EQ(maps.GetValue(0, 0, 0), 4);
    WriteDataXml(File("huge.xml"), "<heatmaps size=\"99999999999\"><map>1 2 3 4 5 6</map></heatmaps>");
    ASSERT_TRUE(maps.LoadXml(File("huge.xml").c_str()));
    EXPECT_EQ(maps.GetValue(0, 2, 0), 3);
    EXPECT_EQ(maps.GetValue(0, 0, 1), 4);

    // No file, or a file without "heatmaps": false, the maps as they were.
    maps.SetValue(0, 0, 0, 6);
    EXPECT_FALSE(maps.LoadXml(File("none.xml").c_str()));
    WriteDataXml(File("empty.xml"), "<level size=\"3\"/>");
    EXPECT_FALSE(maps.LoadXml(File("empty.xml").c_str()));
    EXPECT_FALSE(maps.LoadXml(nullptr));
    // 6 is neither the fill value nor what the last file stored here, so a failed load that
    // cleared the maps would show.
    EXPECT_EQ(maps.GetValue(0, 0, 0), 6);
}
} // namespace
