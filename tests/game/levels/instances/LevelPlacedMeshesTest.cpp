// The level's placed-mesh file: what the writer writes reads back; lines that do not read are logged and
// skipped while the others load; a level without the file places nothing.
#include "game/levels/instances/LevelPlacedMeshes.h"

#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// The second mesh sets nothing but its name, so the round trip also covers a line with no node
// scripts and no animation, right after one that has both.
TEST(LevelPlacedMeshes, WhatTheWriterWritesReadsBack)
{
    testsupport::CTempRunFolder folder;
    SPlacedMesh plate;
    plate.sMesh = "Objects/Plate/Plate.cmh";
    plate.aPosition[0] = -1450.0f, plate.aPosition[1] = 2.5f, plate.aPosition[2] = -900.0f;
    plate.fTurnDegrees = 90.0f;
    // Holds -1, the lowest id the reader accepts, next to 0 and an ordinary id.
    plate.aNodeScripts = {-1, 0, 7};
    plate.sAnimation = "Objects/Plate/Plate.anim";
    SPlacedMesh bare;
    bare.sMesh = "Objects/Crate/crate.cmh";
    const std::string sPath = folder.File("save.msv");
    ASSERT_TRUE(WritePlacedMeshes(sPath.c_str(), {plate, bare}));
    std::vector<SPlacedMesh> read;
    ASSERT_TRUE(ReadPlacedMeshes(sPath.c_str(), &read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].sMesh, plate.sMesh);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(read[0].aPosition[i], plate.aPosition[i]);
    EXPECT_FLOAT_EQ(read[0].fTurnDegrees, 90.0f);
    EXPECT_EQ(read[0].aNodeScripts, plate.aNodeScripts);
    EXPECT_EQ(read[0].sAnimation, plate.sAnimation);
    EXPECT_EQ(read[1].sMesh, bare.sMesh);
    EXPECT_TRUE(read[1].aNodeScripts.empty());
    EXPECT_TRUE(read[1].sAnimation.empty()) << "a mesh without an animation stands still";
}

// A line reads as mesh, x, y, z, turn in degrees, number of node scripts, that many ids, and then
// optionally "anim" with a path. Each bad line breaks one of these rules.
TEST(LevelPlacedMeshes, LinesThatDoNotReadAreLoggedAndSkippedAndTheOthersLoad)
{
    testsupport::CTempRunFolder folder;
    const std::string sPath = folder.File("save.msv");
    const char* aBad[] = {
        "Objects/a.cmh 1 2",              // cut short
        "Objects/a.cmh 1 2 3 0 2 0",      // fewer ids than it says
        "Objects/a.cmh 1 2 3 0 1 0 5",    // more
        "Objects/a.cmh 1 2 3 0 -1",       // a negative node count
        "Objects/a.cmh 1 2 3 0 99999",    // beyond the bound
        "Objects/a.cmh 1 2 3 0 1 -7",     // an id below -1
        "Objects/a.cmh x 2 3 0 0",        // not a number
        "Objects/a.cmh nan 2 3 0 0",      // not finite
        "Objects/a.cmh 1 2 3 0 1 0 anim", // an animation without its path
        "Objects/a.cmh 1 2 3 0 1 0 anim a.anim more", // something after it
        "Objects/a.cmh 1 2 3 0 1 0 loop a.anim",      // another key
    };
    {
        // Binary mode keeps the line ends exactly as written, so the file mixes "\r\n" and "\n" on
        // every platform and both must be accepted.
        std::ofstream file(sPath, std::ios::binary);
        file << "# a comment\r\n\r\n";
        for (const char* szLine : aBad)
            file << szLine << "\n";
        // The good lines come last, after every failure, so they load only if no bad line stops
        // the reading. This one is at (10, 0, 20), turned by 45 degrees, with the single script id
        // 3.
        file << "Objects/good.cmh 10 0 20 45 1 3\n";
        file << "Objects/lift.cmh 0 0 0 0 1 -1 anim Objects/lift.anim\n";
    }
    std::vector<SPlacedMesh> read;
    bool bRead = false;
    const std::string sLog = testsupport::CaptureLog([&] { bRead = ReadPlacedMeshes(sPath.c_str(), &read); });
    ASSERT_TRUE(bRead);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].sMesh, "Objects/good.cmh");
    EXPECT_EQ(read[0].aNodeScripts, std::vector<int32_t>{3});
    EXPECT_EQ(read[1].sAnimation, "Objects/lift.anim");
    for (int nLine = 3; nLine < 3 + int(std::size(aBad)); ++nLine)
        EXPECT_NE(sLog.find("line " + std::to_string(nLine) + " does not read"), std::string::npos) << nLine;
}

TEST(LevelPlacedMeshes, AMissingFileIsAnErrorAndALevelWithoutOnePlacesNothing)
{
    testsupport::CTempRunFolder folder;
    // Starts with one entry so that the empty list below proves a failed read clears what the
    // caller passed in.
    std::vector<SPlacedMesh> read(1);
    const std::string sMissing = folder.File("none.msv");
    const std::string sLog = testsupport::CaptureLog([&] { EXPECT_FALSE(ReadPlacedMeshes(sMissing.c_str(), &read)); });
    EXPECT_TRUE(read.empty());
    EXPECT_NE(sLog.find("does not open"), std::string::npos);
    CLevelPlacedMeshes meshes;
    const std::string sLevel = folder.File("save.xml");
    // The folder is empty, and for a level this is an ordinary case: Load answers 0 meshes, where
    // reading a named file that is missing fails.
    EXPECT_EQ(meshes.Load(sLevel.c_str()), 0);
    EXPECT_EQ(meshes.GetCount(), 0);
    // An index past the end gives null, so with nothing placed even index 0 does.
    EXPECT_EQ(meshes.GetAt(0), nullptr);
}
} // namespace
