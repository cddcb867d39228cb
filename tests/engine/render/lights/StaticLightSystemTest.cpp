/*
 * Exercises loading a level's static lights from a .lit file, choosing the best ones for a
 * bounding sphere, and lighting lamps from that choice. Tests write records into a temporary
 * folder, load them by level path, then inspect the light system, the 64-slot world table and the
 * captured log. A query fills a ring record with two lists of light indexes, padded with -1. The
 * loaded system is global and its lights stand in the world's table, so the world must be
 * destroyed before the system is closed. The last fixture test follows the chain from a draw flags
 * event to a lit lamp.
 */
#include "engine/render/lights/StaticLightSystem.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/lights/StaticLightLamps.h"
#include "engine/scene/world/EngineLight.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/render/lights/LightFile.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The three colour channels differ, so a swapped channel shows up in the checks. The default mask
// of 3 puts the light in both query lists.
SLightFileRecord Light(uint32_t nId, float x, float y, float z, float fRange, uint32_t nMask = 3)
{
    SLightFileRecord r;
    r.m_nInstanceId = nId;
    r.m_nLayerMask = nMask;
    r.m_aPosition[0] = x;
    r.m_aPosition[1] = y;
    r.m_aPosition[2] = z;
    r.m_aColour[0] = 1.0f;
    r.m_aColour[1] = 0.5f;
    r.m_aColour[2] = 0.25f;
    r.m_fRange = fRange;
    return r;
}

class StaticLightSystemTest : public ::testing::Test
{
protected:
    // The process id in the folder name keeps test processes running at the same time from
    // overwriting each other's files. The world gets 64 slots, so ids 0 to 63 can be placed and 64
    // is the first one outside.
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("staticlights_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_level = (m_dir / "level").string();
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->InitInstanceTable(64);
        m_pWorld->SetInstanceCount(0);
    }
    // The world goes first because its instance table points at lights that go away with the light
    // system. Tests that have already done both steps come through here too, so the close must
    // also accept having no system loaded.
    void TearDown() override
    {
        m_pWorld.reset();
        CloseLevelLightSystem();
        fs::remove_all(m_dir);
    }
    // An nCount of ~0u stands for the true number of records. Another value goes into the header
    // as it is while all the records are still written, which is how a header that disagrees with
    // its file is made. An ASSERT that fails in here leaves only this helper, not the calling
    // test.
    void Write(const std::vector<SLightFileRecord>& lights, uint32_t nCount = ~0u)
    {
        const auto nRecords = static_cast<uint32_t>(lights.size());
        ASSERT_TRUE(WriteLightFileWithCountField((m_level + ".lit").c_str(), nCount == ~0u ? nRecords : nCount,
                                                 lights.data(), nRecords));
    }
    CKelvarLightSystem* Load() { return LoadLevelLightSystem(m_level.c_str()); }

    // Runs the body with the program log in a temporary file and returns the log's text.
    template <typename F> std::string Logged(F body)
    {
        static CZorvFile s_logFile; // the log keeps its pointer after closing
        const fs::path path = m_dir / "log.txt";
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(s_logFile.Open(path.c_str(), e_ZorvWrite | e_ZorvText, false));
        // Dated lines are off only while the body runs; the earlier setting is put back so that
        // other tests aren't affected.
        const bool bDated = IsDatedLogging();
        SetDatedLogging(false);
        OpenLog(&s_logFile);
        body();
        CloseLog();
        SetDatedLogging(bDated);
        // Read only after CloseLog, when the program has finished writing the text.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_dir;
    // Path without extension: Write adds ".lit" itself, while Load passes the bare path on.
    std::string m_level;
    std::unique_ptr<CKelvarWorld> m_pWorld;
};
} // namespace

// A file without records still gives a usable current system. A query against it returns 0 and
// fills both lists with -1, and after the close there is no current system.
TEST_F(StaticLightSystemTest, EmptyFileAnswersNothing)
{
    Write({});
    CKelvarLightSystem* pSystem = Load();
    ASSERT_NE(pSystem, nullptr);
    EXPECT_EQ(CKelvarLightSystem::GetCurrent(), pSystem);
    EXPECT_EQ(pSystem->GetLightCount(), 0u);
    SInstanceLights* pSet = pSystem->NextInstanceLights();
    const float c[3] = {0, 0, 0};
    EXPECT_EQ(pSystem->QueryLights(pSet, c, 100.0f, 4, 3), 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pSet->m_anFirst[i], -1);
        EXPECT_EQ(pSet->m_anSecond[i], -1);
    }
    EXPECT_EQ(pSystem->FindLightIndex(0), -1);
    m_pWorld.reset();
    CloseLevelLightSystem();
    EXPECT_EQ(CKelvarLightSystem::GetCurrent(), nullptr);
}

// A range of 0.5 is replaced by 10000 while 1.0 is kept, and masks 0 and 1 from the file both
// become 3. Only the low 24 bits of an id choose the slot: 0x05000007 lands in slot 7, and looking
// up 0xFF000007 finds the same light.
TEST_F(StaticLightSystemTest, LoadFixesRangeAndMaskAndPlacesLights)
{
    Write({Light(3, 0, 0, 0, 0.5f, 0), Light(0x05000007, 10, 0, 0, 1.0f, 1)});
    CKelvarLightSystem* pSystem = Load();
    ASSERT_EQ(pSystem->GetLightCount(), 2u);
    CKelvarInstanceLight* p0 = pSystem->GetLight(0);
    EXPECT_EQ(p0->m_fRange, 10000.0f);
    EXPECT_EQ(pSystem->GetLight(1)->m_fRange, 1.0f);
    EXPECT_EQ(p0->m_nLayerMask, 3u);
    EXPECT_EQ(pSystem->GetLight(1)->m_nLayerMask, 3u);
    EXPECT_EQ(p0->GetKind(), e_InstanceKind_Light);
    EXPECT_EQ(p0->m_aColour[1], 0.5f);
    EXPECT_EQ(m_pWorld->GetInstance(3), p0);
    EXPECT_EQ(m_pWorld->GetInstance(7), pSystem->GetLight(1));
    EXPECT_EQ(pSystem->FindLightIndex(0xFF000007), 1);
    EXPECT_NE(p0->m_nSector, -1); // linked by the level load

    // A file mask of 0 still gives the light in both lists.
    SInstanceLights* pSet = pSystem->NextInstanceLights();
    const float c[3] = {0, 0, 0};
    // The result counts the entries of both lists together, so one light within reach gives 2.
    EXPECT_EQ(pSystem->QueryLights(pSet, c, 1.0f, 4, 3), 2); // light 1 is out of reach (10 >= 1 + 1)
    EXPECT_EQ(pSet->m_anFirst[0], 0);
    EXPECT_EQ(pSet->m_anSecond[0], 0);
    EXPECT_EQ(pSet->m_nFirstCount, 1);
    EXPECT_EQ(pSet->m_anFirst[1], -1);
}

// All ranges are equal, so the order follows distance from the origin: index 3 at 5, indexes 1 and
// 2 both at 20, index 0 at 50. Index 5 at 90 is within reach (90 < 100 + 5) but comes fifth, and
// index 4 at 300 is too far. Four entries in each of two lists make 8.
TEST_F(StaticLightSystemTest, BestWeightsFirstAndTiesKeepTheLowerIndex)
{
    Write({Light(1, 50, 0, 0, 100), Light(2, -20, 0, 0, 100), Light(3, 20, 0, 0, 100), Light(4, 0, 5, 0, 100),
           Light(5, 0, 0, 300, 100), Light(6, 0, 0, 90, 100)});
    CKelvarLightSystem* pSystem = Load();
    SInstanceLights* pSet = pSystem->NextInstanceLights();
    const float c[3] = {0, 0, 0};
    EXPECT_EQ(pSystem->QueryLights(pSet, c, 5.0f, 4, 3), 8);
    const int32_t aExpected[4] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pSet->m_anFirst[i], aExpected[i]) << i;
    // Fewer wanted than found; more than 4 wanted is 4.
    EXPECT_EQ(pSystem->QueryLights(pSet, c, 5.0f, 1, 3), 2);
    EXPECT_EQ(pSystem->QueryLights(pSet, c, 5.0f, 9, 3), 8);
    // A layer mask of 1 set by event 71 keeps light 3 out of the second list.
    SWorldEvent event;
    event.m_nId = 71;
    // Only the low 32 bits of the argument become the mask, so 0x100000001 gives 1. With light 3
    // gone from the second list, index 1 moves up to its head, again ahead of the equally distant
    // index 2.
    event.m_aArgs[1] = 0x100000001ull;
    EXPECT_FALSE(pSystem->GetLight(3)->HandleMessage(&event));
    EXPECT_EQ(pSystem->GetLight(3)->m_nLayerMask, 1u);
    pSystem->QueryLights(pSet, c, 5.0f, 4, 3);
    EXPECT_EQ(pSet->m_anFirst[0], 3);
    EXPECT_EQ(pSet->m_anSecond[0], 1);
}

// Arguments 1 to 3 fill the colour back to front, so 10, 20, 30 end up as 30, 20, 10, and argument
// 4 becomes the range. The integers are converted to floats without scaling. Event 69 carries a
// new range of 5 and must leave the 400 alone.
TEST_F(StaticLightSystemTest, EventSeventySetsColourAndRange)
{
    CKelvarInstanceLight light;
    SWorldEvent event;
    event.m_nId = 70;
    event.m_nArgCount = 5;
    const uint64_t aArgs[5] = {0, 10, 20, 30, 400};
    std::copy(aArgs, aArgs + 5, event.m_aArgs);
    EXPECT_FALSE(light.HandleMessage(&event));
    EXPECT_EQ(light.m_aColour[0], 30.0f);
    EXPECT_EQ(light.m_aColour[1], 20.0f);
    EXPECT_EQ(light.m_aColour[2], 10.0f);
    EXPECT_EQ(light.m_fRange, 400.0f);
    event.m_nId = 69;
    event.m_aArgs[4] = 5;
    EXPECT_FALSE(light.HandleMessage(&event));
    EXPECT_EQ(light.m_fRange, 400.0f);
}

TEST_F(StaticLightSystemTest, RingHandsOutFiftyRecordsInTurn)
{
    Write({Light(1, 0, 0, 0, 100)});
    CKelvarLightSystem* pSystem = Load();
    SInstanceLights* pFirst = pSystem->NextInstanceLights();
    // The record is given an owner and a query result so that the later checks can tell a cleared
    // record from one that was never used.
    pFirst->m_pOwner = this;
    const float c[3] = {0, 0, 0};
    pSystem->QueryLights(pFirst, c, 1.0f, 4, 3);
    // The first call took one record and these 49 take the rest, so call 51 is the first to come
    // round again. It must come back cleared, with no owner, -1 entries and a zero count.
    for (int i = 1; i < 50; ++i)
        EXPECT_NE(pSystem->NextInstanceLights(), pFirst);
    SInstanceLights* p51 = pSystem->NextInstanceLights();
    EXPECT_EQ(p51, pFirst);
    EXPECT_EQ(p51->m_pOwner, nullptr);
    EXPECT_EQ(p51->m_anFirst[0], -1);
    EXPECT_EQ(p51->m_nFirstCount, 0);
}

TEST_F(StaticLightSystemTest, SkinnedInstancesAskingForLightsTakeARingRecordOfTheirOwn)
{
    Write({Light(1, 0, 0, 0, 100), Light(2, 5000, 0, 0, 100), Light(3, 30, 0, 0, 100)});
    CInstance_Polygonal instance;
    instance.m_vBoundCentre[0] = 10.0f;
    instance.m_fBoundRadius = 20.0f;
    instance.UpdateLightRecord(); // no light system yet: no query installed
    EXPECT_EQ(instance.m_pLightRecord, nullptr);

    CKelvarLightSystem* pSystem = Load();
    ASSERT_NE(pSystem, nullptr);
    // None of these flags asks for lighting, so the record stays null. Bits 0x1 and 0x40, tried
    // below, each ask for it alone.
    for (uint32_t nFlags : {0x0u, 0x2u, 0x20u})
    {
        instance.m_nDrawFlags = nFlags;
        instance.UpdateLightRecord();
        EXPECT_EQ(instance.m_pLightRecord, nullptr) << nFlags;
    }
    // Distances are taken from the bound centre at x = 10: index 0 is 10 away, index 2 is 20 away,
    // and index 1 is 4990 away against a reach of 20 + 100. Two lights in each list give a total
    // of 4.
    for (uint32_t nFlags : {0x1u, 0x40u})
    {
        instance.m_nDrawFlags = nFlags;
        instance.UpdateLightRecord();
        const auto* pSet = static_cast<const SInstanceLights*>(instance.m_pLightRecord);
        ASSERT_NE(pSet, nullptr) << nFlags;
        EXPECT_EQ(pSet->m_pOwner, &instance);
        // Both lists: the nearer light first, the one 5000 away out of reach.
        for (const int32_t* pList : {pSet->m_anFirst, pSet->m_anSecond})
        {
            EXPECT_EQ(pList[0], 0);
            EXPECT_EQ(pList[1], 2);
            EXPECT_EQ(pList[2], -1);
        }
        EXPECT_EQ(pSet->m_nFirstCount + pSet->m_nSecondCount, 4);
    }
    // Each frame's query takes the next record of the ring.
    const void* pLast = instance.m_pLightRecord;
    instance.UpdateLightRecord();
    EXPECT_NE(instance.m_pLightRecord, pLast);

    m_pWorld.reset(); // the level close deletes the world first
    CloseLevelLightSystem();
    instance.UpdateLightRecord(); // the close removes the query
    EXPECT_EQ(instance.m_pLightRecord, nullptr);
}

// Both near lights lie past index 1000, so a scan that stopped after its first thousand candidates
// would miss them. The third place goes to the lowest index among the many lights at x = 100.
TEST_F(StaticLightSystemTest, MoreThanAThousandCandidatesKeepTheBest)
{
    std::vector<SLightFileRecord> lights;
    for (int i = 0; i < 1200; ++i)
        lights.push_back(Light(0xFFFFFF, 100.0f + float(i % 7), 0, 0, 1000)); // slots refused: no table needed
    lights[1100].m_aPosition[0] = 1.0f;
    lights[1150].m_aPosition[0] = 2.0f;
    // Loading without a world must still work; the lights are then simply not placed.
    m_pWorld.reset();
    Write(lights);
    CKelvarLightSystem* pSystem = Load();
    ASSERT_EQ(pSystem->GetLightCount(), 1200u);
    int32_t aOut[4];
    const float c[3] = {0, 0, 0};
    ASSERT_EQ(pSystem->CollectLights(aOut, c, 1.0f, 3, 1), 3);
    EXPECT_EQ(aOut[0], 1100);
    EXPECT_EQ(aOut[1], 1150);
    EXPECT_EQ(aOut[2], 0); // x = 100, the first of its weight
}

// Records cut short and records holding NaN or infinity are dropped, and the remaining good ones
// are kept. The bad header counts are limited to the whole records present. A count of 0xFFFFFFF0
// also makes sure that its product with the record size, which overflows 32 bits, does no harm.
TEST_F(StaticLightSystemTest, DamagedFilesKeepTheWholeGoodRecords)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        const char* pName;
        std::vector<SLightFileRecord> lights;
        uint32_t nCount;      // count written in the header
        int nCutBytes;        // bytes removed from the end of the file
        uint32_t nExpected;   // lights kept
        const char* pLog;     // part of the log line, null when none
    };
    const SCase cases[] = {
        {"whole", {Light(1, 0, 0, 0, 5), Light(2, 1, 0, 0, 5)}, 2, 0, 2, nullptr},
        {"count beyond the records", {Light(1, 0, 0, 0, 5), Light(2, 1, 0, 0, 5)}, 1000000, 0, 2, "count 1000000 but only 2"},
        {"last record cut", {Light(1, 0, 0, 0, 5), Light(2, 1, 0, 0, 5)}, 2, 10, 1, "only 1 whole records"},
        {"huge count", {}, 0xFFFFFFF0u, 0, 0, "count 4294967280 but only 0 whole"},
        {"header cut", {}, 0, 3, 0, "shorter than its 8-byte header"},
        {"NaN position", {Light(1, fNaN, 0, 0, 5), Light(2, 1, 0, 0, 5)}, 2, 0, 1, "light 0 has a non-finite"},
        {"NaN range", {Light(1, 0, 0, 0, fNaN)}, 1, 0, 0, "non-finite"},
        {"infinite colour", {[&] { auto r = Light(1, 0, 0, 0, 5); r.m_aColour[2] = INFINITY; return r; }()}, 1, 0, 0,
         "non-finite"},
    };
    for (const SCase& c : cases)
    {
        Write(c.lights, c.nCount);
        const fs::path file = m_level + ".lit";
        if (c.nCutBytes)
            fs::resize_file(file, fs::file_size(file) - static_cast<uintmax_t>(c.nCutBytes));
        CKelvarLightSystem* pSystem = nullptr;
        const std::string log = Logged([&] { pSystem = Load(); });
        ASSERT_NE(pSystem, nullptr) << c.pName;
        EXPECT_EQ(pSystem->GetLightCount(), c.nExpected) << c.pName;
        if (c.pLog)
        {
            EXPECT_NE(log.find("light file "), std::string::npos) << c.pName << log;
            EXPECT_NE(log.find(c.pLog), std::string::npos) << c.pName << log;
        }
        else
            EXPECT_EQ(log.find("light file "), std::string::npos) << c.pName << log;
        // Each case needs a fresh world, because the lights of the case before stood in its slots
        // and are gone after the close.
        m_pWorld.reset();
        CloseLevelLightSystem();
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->InitInstanceTable(64);
        m_pWorld->SetInstanceCount(0);
    }
}

// Nothing is written here, so the load finds no file. It must still return a system that can hand
// out ring records.
TEST_F(StaticLightSystemTest, MissingFileGivesNoLights)
{
    CKelvarLightSystem* pSystem = Load();
    ASSERT_NE(pSystem, nullptr);
    EXPECT_EQ(pSystem->GetLightCount(), 0u);
    EXPECT_NE(pSystem->NextInstanceLights(), nullptr);
}

TEST_F(StaticLightSystemTest, EmptyLevelPathLooksForNoFileAndSaysSo)
{
    // A ".lit" in the working folder would be read if the empty path were formatted into a file name.
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir);
    ASSERT_TRUE(WriteLightFile(".lit", std::vector<SLightFileRecord>{Light(1, 0, 0, 0, 100)}.data(), 1));
    CKelvarLightSystem* pSystem = nullptr;
    const std::string log = Logged([&] { pSystem = LoadLevelLightSystem(""); });
    // The folder is restored before the checks, so an ASSERT that leaves the test early there
    // can't leave the process in a folder TearDown deletes.
    fs::current_path(cwd);
    ASSERT_NE(pSystem, nullptr);
    EXPECT_EQ(pSystem->GetLightCount(), 0u);
    EXPECT_NE(log.find("The level has no path: no static light file is read"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't open file"), std::string::npos) << log;
}

// Id 5 is taken by another instance, 64 lies just past the last slot (63), and 6 is free. A
// refused slot doesn't drop the light: all three stay in the light system, and the two refusals
// are logged with their ids in hexadecimal (64 is 0x40).
TEST_F(StaticLightSystemTest, InstanceSlotsOutsideOrTakenAreRefused)
{
    auto* pPlaced = new CKelvarInstance(); // the world deletes it
    ASSERT_TRUE(m_pWorld->PlaceInstance(5, pPlaced));
    Write({Light(5, 0, 0, 0, 5), Light(64, 0, 0, 0, 5), Light(6, 0, 0, 0, 5)});
    CKelvarLightSystem* pSystem = nullptr;
    const std::string log = Logged([&] { pSystem = Load(); });
    ASSERT_EQ(pSystem->GetLightCount(), 3u);
    EXPECT_EQ(m_pWorld->GetInstance(5), pPlaced);
    EXPECT_EQ(m_pWorld->GetInstance(6), pSystem->GetLight(2));
    EXPECT_NE(log.find("light 0 (id 0x5) not placed"), std::string::npos) << log;
    EXPECT_NE(log.find("light 1 (id 0x40) not placed"), std::string::npos) << log;
    m_pWorld.reset(); // before the lights go
    CloseLevelLightSystem();
}

// The limit is on the path length and not on the buffer: 256 characters, ".lit" and the terminator
// need 261 bytes, which would fit in 300. On refusal the name is left empty, so no earlier name
// can be mistaken for a result.
TEST(LightFile, LevelPathLongerThan255IsRefused)
{
    char aName[300];
    const std::string ok(255, 'a');
    EXPECT_TRUE(FormatLightFileName(aName, sizeof(aName), ok.c_str()));
    EXPECT_EQ(std::string(aName), ok + ".lit");
    const std::string tooLong(256, 'a');
    EXPECT_FALSE(FormatLightFileName(aName, sizeof(aName), tooLong.c_str()));
    EXPECT_EQ(aName[0], '\0');
}

// Event 60 gives an instance its draw flags; one that asks for lighting takes its record, and the static lights
// the frame's records name shine as point lights; a frame that names none leaves them dark.
TEST_F(StaticLightSystemTest, TheLightsOfTheFramesRecordsShineAsPointLights)
{
    ObjectListClear();
    // The level arena may have been made by an earlier test, so it is created only when there is
    // none.
    if (MorvaEngine::GetLevelArena() == nullptr)
    {
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    }
    Write({Light(1, 0, 0, 0, 300), Light(2, 1000, 0, 0, 300)});
    ASSERT_NE(Load(), nullptr);
    ASSERT_TRUE(StaticLightLamps::Create());

    CInstance_Polygonal lit, unlit;
    SWorldEvent event;
    event.m_nId = CInstance_Polygonal::kMsgDrawFlags;
    event.m_nArgCount = 2;
    event.m_aArgs[1] = 0xFFu;
    EXPECT_FALSE(lit.HandleMessage(&event));
    EXPECT_EQ(lit.GetDrawFlags(), 0x63u) << "bits 0x1, 0x2, 0x20 and 0x40 alone";
    event.m_nArgCount = 1; // no flags: refused, the flags kept
    EXPECT_NE(Logged([&] { lit.HandleMessage(&event); }).find("draw flags event without its flags"), std::string::npos);
    EXPECT_EQ(lit.GetDrawFlags(), 0x63u);
    // The first light is 10 away and within reach (5 + 300), the second is 990 away and out of it.
    // The other instance gets no draw flags event and so takes no record.
    lit.m_vBoundCentre[0] = 10.0f;
    lit.m_fBoundRadius = 5.0f;
    unlit.m_fBoundRadius = 5.0f;

    lit.UpdateLightRecord();
    unlit.UpdateLightRecord();
    EXPECT_EQ(unlit.m_pLightRecord, nullptr);
    StaticLightLamps::Update();
    const CMorvaBaseLight* pLamp = StaticLightLamps::FindLampOf(0);
    ASSERT_NE(pLamp, nullptr);
    EXPECT_EQ(pLamp->GetKind(), MorvaEngine::e_LightDiffusePoint);
    EXPECT_EQ(pLamp->GetIntensity(), 1.0f);
    EXPECT_EQ(pLamp->GetRange(), 300.0f);
    float aColour[4], aPosition[4];
    pLamp->GetColor(aColour);
    pLamp->GetPosition(aPosition);
    EXPECT_EQ(aColour[0], 1.0f);
    EXPECT_EQ(aColour[1], 0.5f);
    EXPECT_EQ(aColour[2], 0.25f);
    EXPECT_EQ(aPosition[0], 0.0f);
    EXPECT_EQ(StaticLightLamps::FindLampOf(1), nullptr) << "the second light is out of the instance's reach";

    // A frame in which nobody asks: every point light dark.
    StaticLightLamps::Update();
    EXPECT_EQ(StaticLightLamps::FindLampOf(0), nullptr);
    EXPECT_EQ(pLamp->GetIntensity(), 0.0f);

    // Event 71 takes the light out of both lists: the record names it no more.
    SWorldEvent off;
    off.m_nId = 71;
    off.m_nArgCount = 2;
    // A mask of 0 from the event is kept as 0, unlike a mask of 0 in the file, which the load
    // turns into 3.
    off.m_aArgs[1] = 0;
    CKelvarLightSystem::GetCurrent()->GetLight(0)->HandleMessage(&off);
    lit.UpdateLightRecord();
    StaticLightLamps::Update();
    EXPECT_EQ(StaticLightLamps::FindLampOf(0), nullptr);

    StaticLightLamps::Release();
    ObjectListClear();
}
