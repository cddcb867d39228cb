// The level's path file: what the writer writes reads back; lines that do not read are logged and skipped
// while the others load; the level load gives each path to the instance of its id, where the cameras'
// rail motion finds it, and the close takes it back.
#include "game/levels/instances/LevelPolylines.h"

#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
TEST(LevelPolylines, WhatTheWriterWritesReadsBack)
{
    testsupport::CTempRunFolder folder;
    SLevelPolyline rail{4006, {-1900.0f, 150.0f, -1900.0f, -1200.5f, 150.0f, -1900.0f, -400.0f, 150.25f, -1900.0f}};
    SLevelPolyline single{7, {1.0f, 2.0f, 3.0f}};
    const std::string sPath = folder.File("save.pln");
    ASSERT_TRUE(WriteLevelPolylines(sPath.c_str(), {rail, single}));
    std::vector<SLevelPolyline> read;
    ASSERT_TRUE(ReadLevelPolylines(sPath.c_str(), &read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].nInstanceId, 4006);
    EXPECT_EQ(read[0].aPoints, rail.aPoints);
    EXPECT_EQ(read[1].nInstanceId, 7);
    EXPECT_EQ(read[1].aPoints, single.aPoints);
    EXPECT_FALSE(WriteLevelPolylines(sPath.c_str(), {SLevelPolyline{3, {}}})) << "a path without a point";
    EXPECT_FALSE(WriteLevelPolylines(sPath.c_str(), {SLevelPolyline{3, {1.0f, 2.0f}}})) << "a point cut short";
}

TEST(LevelPolylines, LinesThatDoNotReadAreLoggedAndSkippedAndTheOthersLoad)
{
    testsupport::CTempRunFolder folder;
    const std::string sPath = folder.File("save.pln");
    const char* aBad[] = {
        "12",                  // cut short
        "12 2 0 0 0 1 1",      // fewer coordinates than it says
        "12 1 0 0 0 5",        // more
        "12 0",                // no point
        "12 99999 0 0 0",      // beyond the bound
        "-1 1 0 0 0",          // a negative instance id
        "12 1 x 0 0",          // not a number
        "12 1 inf 0 0",        // not finite
    };
    {
        std::ofstream file(sPath, std::ios::binary);
        file << "# a comment\r\n\r\n";
        for (const char* szLine : aBad)
            file << szLine << "\n";
        file << "12 2 0 0 0 100 0 0\n";
    }
    std::vector<SLevelPolyline> read;
    bool bRead = false;
    const std::string sLog = testsupport::CaptureLog([&] { bRead = ReadLevelPolylines(sPath.c_str(), &read); });
    ASSERT_TRUE(bRead);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].nInstanceId, 12);
    EXPECT_EQ(read[0].aPoints, (std::vector<float>{0, 0, 0, 100, 0, 0}));
    for (int nLine = 3; nLine < 3 + int(std::size(aBad)); ++nLine)
        EXPECT_NE(sLog.find("line " + std::to_string(nLine) + " does not read"), std::string::npos) << nLine;
    std::vector<SLevelPolyline> none(1);
    const std::string sMissing = folder.File("none.pln");
    EXPECT_FALSE(ReadLevelPolylines(sMissing.c_str(), &none));
    EXPECT_TRUE(none.empty());
}

// An instance that the test owns: the world's end only takes it out.
class CTestInstance final : public CKelvarInstance
{
public:
    bool IsOwnedByWorld() const override { return false; }
};

TEST(LevelPolylines, TheLoadGivesEachPathToItsInstanceAndTheCloseTakesItBack)
{
    testsupport::CTempRunFolder folder;
    const std::string sLevel = folder.File("save.xml");
    const SLevelPolyline rail{5, {0.0f, 100.0f, 0.0f, 1000.0f, 100.0f, 0.0f}};
    ASSERT_TRUE(WriteLevelPolylines(folder.File("save.pln").c_str(), {rail, SLevelPolyline{9, {1, 1, 1}}}));

    CKelvarWorld world{nullptr};
    world.InitInstanceTable(16);
    world.SetInstanceCount(0);
    CTestInstance railSlot, mark;
    ASSERT_TRUE(world.PlaceInstance(5, &railSlot));
    ASSERT_TRUE(world.PlaceInstance(6, &mark));
    mark.m_vPosition = SVec3(400.0f, 0.0f, 300.0f);
    {
        CLevelPolylines paths;
        int32_t nGiven = 0;
        const std::string sLog = testsupport::CaptureLog([&] { nGiven = paths.Load(sLevel.c_str()); });
        EXPECT_EQ(nGiven, 1) << "instance 9 does not exist: its path is left";
        EXPECT_NE(sLog.find("names no instance 9"), std::string::npos);
        ASSERT_NE(railSlot.m_pPolyline, nullptr);
        EXPECT_EQ(railSlot.m_pPolyline, paths.Find(5));
        EXPECT_EQ(paths.Find(9), nullptr);
        ASSERT_EQ(railSlot.m_pPolyline->m_nPointCount, 2);
        EXPECT_FLOAT_EQ(railSlot.m_pPolyline->Point(1)[0], 1000.0f);

        // Camera event 522 on slot 0 (rail motion: target instance 6, path instance 5, speed 400) finds the
        // path through the environment's hook and puts the motion camera on the rail nearest the target.
        const SCameraEnvironment saved = CKelvarCamera::GetEnvironment();
        SCameraEnvironment env = saved;
        env.m_pPolylineOf = [](CKelvarInstance* p) -> const SPolyline* { return p->m_pPolyline; };
        CKelvarCamera::SetEnvironment(env);
        CKelvarCamera::ResetAll();
        const int64_t args[3] = {6, 5, 400};
        CKelvarCamera::OnWorldEvent(522, 0, args, 3);
        const CKelvarCamera* pCamera = CKelvarCamera::GetMotionCamera(0);
        EXPECT_EQ(pCamera->m_Motion.GetMotionType(), e_Motion_Rail);
        EXPECT_FLOAT_EQ(pCamera->m_Motion.m_aOutput[0], 400.0f);
        EXPECT_FLOAT_EQ(pCamera->m_Motion.m_aOutput[1], 100.0f);
        EXPECT_FLOAT_EQ(pCamera->m_Motion.m_aOutput[2], 0.0f);
        CKelvarCamera::ResetAll();
        CKelvarCamera::SetEnvironment(saved);
    }
    EXPECT_EQ(railSlot.m_pPolyline, nullptr) << "the close takes the path back";
    world.ReleaseInstance(&railSlot);
    world.ReleaseInstance(&mark);
}
} // namespace
