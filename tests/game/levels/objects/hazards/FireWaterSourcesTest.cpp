// Fire, water and fuel sources: which source covers a point, fires lit by players and put out by rain with
// their borrowed light, wells serving whole units and easing their shown level, and the night factors.
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "engine/foundation/math/Random.h"

#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/levels/LevelsTestSupport.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
// A source that also keeps the answers it receives.
class CRequester : public CFireWaterGenerator
{
public:
    // The kind is fixed here, so Place can build a requester without extra arguments.
    CRequester() : CFireWaterGenerator(e_Water) {}
    // The base handler is not called, so an event sent to this object is only recorded and never
    // acted on as a source would.
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        const auto* p = static_cast<const uint8_t*>(pData);
        // A null payload gives the empty range p to p + 0 whatever nLength says, so nothing is
        // read through null.
        answers.push_back({nEventId, std::vector<uint8_t>(p, p + (p ? nLength : 0))});
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> answers;
};

// The service callbacks capture nothing, so all they read or record has to sit in one object they
// can reach without a capture. Tests steer the services by writing fRain and fHour, and read the
// other fields back.
struct SServicesLog
{
    float fRain = 0.0f;
    float fHour = 12.0f;
    int32_t nAcquired = 0;
    int32_t nReleased = 0;
    SFireLight last;
    // Only the address matters: it is the non-null handle that pfnAcquireLight hands out.
    int32_t aLight[1] = {0};
    int32_t nEmitters = 0; // made and not freed
    std::vector<std::vector<float>> emitted; // base of each emission
    std::vector<float> drawnLitLevels;
    // Handle given for every emitter; pfnEmitFlames checks that the same address comes back.
    int32_t aEmitter[1] = {0};
};
SServicesLog s_Log; // main thread

class FireWaterSourcesTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        // The log is static and survives from one test to the next, so it is cleared before the
        // services start writing to it.
        s_Log = SServicesLog();
        SFireServices services;
        services.pfnHour = [] { return s_Log.fHour; };
        // Held at 1 whatever fHour says, so the intensity passed to pfnSetLight can be compared
        // directly with the fire's own flicker.
        services.pfnNightFactor = [] { return 1.0f; };
        services.pfnRainIntensity = [] { return s_Log.fRain; };
        services.pfnAcquireLight = [](uint8_t) -> void* {
            ++s_Log.nAcquired;
            return s_Log.aLight;
        };
        services.pfnReleaseLight = [](void*) { ++s_Log.nReleased; };
        services.pfnSetLight = [](void*, const SFireLight& light) { s_Log.last = light; };
        services.pfnNewFlameEmitter = []() -> void* {
            ++s_Log.nEmitters;
            return s_Log.aEmitter;
        };
        services.pfnFreeFlameEmitter = [](void*) { --s_Log.nEmitters; };
        services.pfnEmitFlames = [](void* p, const float* b) {
            EXPECT_EQ(p, s_Log.aEmitter);
            // Only the first three floats of the base are kept, as x, y, z.
            s_Log.emitted.push_back({b[0], b[1], b[2]});
        };
        services.pfnDrawFlames = [](const float*, float fLit, float) { s_Log.drawnLitLevels.push_back(fLit); };
        SetFireServices(services);
        // A quarter of a second is exact in binary, so per-second rates give exact steps: a level
        // rising by 1 a second gains 0.25 per update.
        SetGameFrameTime(0.25f);
        CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 1, 1, 1);
        builder.AddFloor(0, -3000, 3000, -3000, 3000);
        ASSERT_TRUE(m_world.LoadFromData(builder.Build(), "sources"));
        // The slots must cover every id used below: the table test goes up to 10 + 64 = 74, and
        // slot 77 has to be a valid but empty one.
        m_world.InitInstanceTable(128);
        m_world.SetInstanceCount(0);
    }
    void TearDown() override
    {
        CNetworkInstance::ResetIds();
        // The world is a member, so it and the sources it still owns are destroyed after this
        // function. Clearing the services first keeps those destructors from reaching the log.
        SetFireServices(SFireServices());
        ClearViews();
        // The night test loads its own dawn and dusk; without this they would carry over into
        // later tests.
        CFileVar::ResetToDefaults();
        EntityLayerTest::TearDown();
    }
    // A source placed in the world (which owns it) at slot nSlot.
    template <class T, class... A> T* Place(int32_t nSlot, SVec3 vPosition, A... args)
    {
        T* pRaw = new T(args...);
        pRaw->m_vPosition = vPosition;
        // The id equals the slot, which is how a draw request names the instance to answer.
        pRaw->m_nId = nSlot;
        // From here the world owns the object. A test that wants to delete it must call
        // ReleaseInstance first.
        EXPECT_TRUE(m_world.PlaceInstance(nSlot, pRaw));
        // The position is already set at this point, so both Reset and the linking work from the
        // final place. Linking is required too: FindAt passes over a source that is not in a cell.
        pRaw->Reset();
        pRaw->LinkToCell();
        return pRaw;
    }
    // Builds the four-byte payload of a draw request: the requester's slot, then the amount, each
    // an int16 in the machine's byte order.
    static std::vector<uint8_t> Request(int16_t nRequester, int16_t nAmount)
    {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &nRequester, 2);
        std::memcpy(b.data() + 2, &nAmount, 2);
        return b;
    }
    // Reads the amount from the second int16 of an answer. Any size other than four gives -1, so a
    // malformed answer cannot pass for a well that served 0.
    static int16_t Served(const std::vector<uint8_t>& answer)
    {
        int16_t n = -1;
        if (answer.size() == 4)
            std::memcpy(&n, answer.data() + 2, 2);
        return n;
    }

    CKelvarWorld m_world{nullptr};
};

TEST_F(FireWaterSourcesTest, FindAtAnswersTheFirstSourceCoveringThePointStrictlyWithinItsReach)
{
    // The three sources stand 1000 apart on the x axis, too far for their reaches to overlap, so
    // each point below has one possible answer.
    CFireWaterGenerator* pFire = Place<CFireWaterGenerator>(1, {0, 0, 0}, 0);
    Place<CFireWaterGenerator>(2, {1000, 0, 0}, 2);
    CWaterDynamicGenerator* pWell = Place<CWaterDynamicGenerator>(3, {-1000, 0, 0});
    // A hit returns 100000 plus the source's kind and a miss returns 100006. The fire at 0 reaches
    // 120, so 119.9 hits and 120 misses. The kind 2 source at 1000 reaches 80, so 1079 hits and
    // 1080 misses. The well still answers from 109 away.
    const struct
    {
        float x;
        int32_t nCode;
    } cases[] = {{119.9f, 100000}, {120.0f, 100006}, {1079.0f, 100002}, {1080.0f, 100006},
                 {-1109.0f, 100001}, {500.0f, 100006}};
    for (const auto& c : cases)
    {
        const float p[3] = {c.x, 0.0f, 0.0f};
        // Starts non-null, so the check for null on a miss proves that FindAt cleared it.
        CFireWaterGenerator* pFound = pFire;
        EXPECT_EQ(CFireWaterGenerator::FindAt(p, &pFound), c.nCode) << c.x;
        EXPECT_EQ(pFound == nullptr, c.nCode == 100006) << c.x;
    }
    const float atWell[3] = {-1000.0f, 0.0f, 0.0f};
    // The well still exists but is out of its cell, so the very point it stands on finds nothing.
    // The null second argument shows that the found source is optional.
    pWell->UnlinkFromCell();
    EXPECT_EQ(CFireWaterGenerator::FindAt(atWell, nullptr), 100006) << "a source out of the world";
    // A fire starts unlit, so one that was just placed already counts as out.
    EXPECT_TRUE(CFireWaterGenerator::IsFireOut(pFire));
    EXPECT_FALSE(CFireWaterGenerator::IsFireOut(pWell)) << "only fires are out";
}

TEST_F(FireWaterSourcesTest, The65thSourceIsReportedAndLeftOutOfTheTable)
{
    levelstest::CBoxes boxes;
    SetMessageBoxHandler(&boxes);
    SetMessageBoxesEnabled(true);
    // Makes 65 sources in rows of 16, 300 apart. The last has i = 64, so x = 0 * 300 - 2400 =
    // -2400 and z = 4 * 300 - 1000 = 200, the point looked up at the end.
    for (int i = 0; i < CFireWaterGenerator::kMaxSources + 1; ++i)
        Place<CFireWaterGenerator>(10 + i, {float(i % 16) * 300.0f - 2400.0f, 0, float(i / 16) * 300.0f - 1000.0f}, 1);
    // The handler is a local object, so it is unset before it goes out of scope.
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(CFireWaterGenerator::GetSourceCount(), 64);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Trop de generateurs d'eau, feu, essence : 64"});
    const float last[3] = {-2400.0f, 0.0f, 200.0f};
    // The nearest listed source is 300 away, so only the 65th could have answered here.
    EXPECT_EQ(CFireWaterGenerator::FindAt(last, nullptr), 100006);
}

// Whatever the frame time and the random draws, a lit fire's flame stays between its flicker's bounds
// (0.3 to 2.0): a frame longer than the flicker's period stops the flame at its target instead of carrying
// it past it, below zero at times, which left a fire in view without its light.
TEST_F(FireWaterSourcesTest, AFlameFlickersWithinItsBoundsWhateverTheFrameTime)
{
    CFireWaterGenerator* pFire = Place<CFireWaterGenerator>(1, {0, 0, 0}, 0);
    pFire->ProcessNetworkEvent(CFireWaterGenerator::e_EventLight, nullptr, 0);
    // The same fire runs through all 4 x 20 x 12 = 960 updates, so each frame time and seed starts
    // from the intensity the previous one left.
    for (const float fFrame : {1.0f / 60.0f, 0.25f, 0.7f, 2.0f})
        for (uint32_t nSeed = 1; nSeed <= 20; ++nSeed)
        {
            SetGameFrameTime(fFrame);
            // A fixed seed lets a failing case be replayed from the frame, seed and update printed
            // with it.
            RandomSeed(nSeed);
            for (int i = 0; i < 12; ++i)
            {
                pFire->Update();
                ASSERT_GE(pFire->GetIntensity(), 0.0f) << "frame " << fFrame << ", seed " << nSeed << ", update " << i;
                ASSERT_LE(pFire->GetIntensity(), 2.0f) << "frame " << fFrame << ", seed " << nSeed << ", update " << i;
            }
        }
}

TEST_F(FireWaterSourcesTest, FiresBurnWithABorrowedLightInViewAndRainPutsThemOut)
{
    s_Log.fHour = 23.0f; // night
    CFireWaterGenerator* pFire = Place<CFireWaterGenerator>(1, {0, 0, 0}, 0);
    pFire->ProcessNetworkEvent(CFireWaterGenerator::e_EventLight, nullptr, 0);
    // The target jumps to 1 as soon as the event arrives; the lit level follows over the next four
    // updates of 0.25.
    EXPECT_FLOAT_EQ(pFire->GetLitTarget(), 1.0f);
    for (int i = 0; i < 4; ++i)
        pFire->Update();
    EXPECT_FLOAT_EQ(pFire->GetLitLevel(), 1.0f) << "one unit per second";
    EXPECT_EQ(s_Log.nAcquired, 0) << "out of view: no light";
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    // The view is centred on the fire, so the next update sees it and asks for a light.
    SetViewSphere(0, eye, 100.0f);
    pFire->Update();
    EXPECT_EQ(s_Log.nAcquired, 1);
    EXPECT_FLOAT_EQ(pFire->GetVisibleLevel(), 1.0f);
    EXPECT_FLOAT_EQ(s_Log.last.fIntensity, pFire->GetIntensity()) << "night factor 1 x flicker x seen";
    EXPECT_FLOAT_EQ(s_Log.last.fIntensityFactor, 0.7f);
    ClearViews();
    pFire->Update();
    EXPECT_EQ(s_Log.nReleased, 1) << "out of view the light goes back";
    EXPECT_FALSE(pFire->HasLight());

    // Rain of intensity 2 puts it out two seconds later: 4 s of countdown after lighting.
    s_Log.fRain = 2.0f;
    // Each call takes 0.25 s x intensity 2 = 0.5 from the countdown of 4. Seven calls leave 0.5
    // and the fire still lit; the eighth reaches zero.
    for (int i = 0; i < 7; ++i)
        CFireWaterGenerator::UpdateRain();
    EXPECT_FLOAT_EQ(pFire->GetLitTarget(), 1.0f) << "1.75 s";
    CFireWaterGenerator::UpdateRain();
    EXPECT_TRUE(CFireWaterGenerator::IsFireOut(pFire)) << "2 s";
    // Going out also restores the full countdown, ready for the next lighting.
    EXPECT_FLOAT_EQ(pFire->GetRainCountdown(), 4.0f);
    // A dry spell resets the countdown.
    pFire->ProcessNetworkEvent(CFireWaterGenerator::e_EventLight, nullptr, 0);
    // Takes the countdown to 3.5, so the dry call after it has something to restore.
    CFireWaterGenerator::UpdateRain();
    s_Log.fRain = 0.0f;
    CFireWaterGenerator::UpdateRain();
    EXPECT_FLOAT_EQ(pFire->GetRainCountdown(), 4.0f);
}

TEST_F(FireWaterSourcesTest, ALitFireInViewEmitsFromItsOwnEmitterAtItsBaseAndDrawsItsFlames)
{
    // Placed away from the origin, so an emission at the fire's base cannot be confused with one
    // at zero.
    CFireWaterGenerator* pFire = Place<CFireWaterGenerator>(1, {40, 0, 0}, 0);
    pFire->UpdateSkeleton(4);
    EXPECT_TRUE(s_Log.drawnLitLevels.empty()) << "an unlit fire draws nothing";
    pFire->SetLit(true);
    const float eye[3] = {40.0f, 150.0f, 0.0f};
    SetViewSphere(0, eye, 100.0f);
    pFire->Update(); // lit level 0.25: flames drawn, no emission below half
    EXPECT_TRUE(s_Log.emitted.empty());
    pFire->UpdateSkeleton(4);
    ASSERT_EQ(s_Log.drawnLitLevels.size(), 1u);
    EXPECT_FLOAT_EQ(s_Log.drawnLitLevels[0], 0.25f);
    // The lit level goes to 0.5, 0.75 and 1.0. Two emissions are expected, so a level of exactly
    // 0.5 does not emit yet.
    for (int i = 0; i < 3; ++i)
        pFire->Update();
    ASSERT_EQ(s_Log.emitted.size(), 2u) << "from lit level 0.75";
    EXPECT_EQ(s_Log.emitted[0], (std::vector<float>{40.0f, 0.0f, 0.0f})) << "the emitter stands on the fire";
    EXPECT_EQ(s_Log.nEmitters, 1) << "one emitter, made once";
    ClearViews();
    // Takes the fire back from the world, which would otherwise delete it a second time.
    m_world.ReleaseInstance(pFire);
    delete pFire;
    EXPECT_EQ(s_Log.nEmitters, 0) << "freed with its fire";
}

TEST_F(FireWaterSourcesTest, WellsServeWholeUnitsAndTheirShownLevelEasesToTheHostsLevel)
{
    CWaterDynamicGenerator* pWell = Place<CWaterDynamicGenerator>(1, {0, 0, 0});
    CRequester* pPlayer = Place<CRequester>(2, {500, 0, 0});
    CFireWaterGenerator* pWater = Place<CFireWaterGenerator>(3, {-500, 0, 0}, 1);
    auto* pShown = static_cast<CWaterDynamicGeneratorVisibleInterface*>(pWell->GetVisibleInterface());
    ASSERT_NE(pShown, nullptr);
    // The static_cast above checks nothing at run time, so the class name confirms the type.
    EXPECT_EQ(std::string(pShown->GetClassName()), "CWaterDynamicGeneratorVisibleInterface");
    EXPECT_FLOAT_EQ(pShown->GetShownLevel(), 3.0f);

    // Slot 2 asks for 5 units. The same payload serves all three requests in this test.
    std::vector<uint8_t> request = Request(2, 5);
    pWell->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, request.data(), 4);
    ASSERT_EQ(pPlayer->answers.size(), 1u);
    EXPECT_EQ(pPlayer->answers[0].first, CFireWaterGenerator::e_EventDrawAnswer);
    EXPECT_EQ(Served(pPlayer->answers[0].second), 3) << "5 asked, 3 held";
    EXPECT_FLOAT_EQ(pWell->GetWaterLevel(), 0.0f);
    // The target drops with the level at once, while the shown level stays at 3 until UpdateLights
    // moves it.
    EXPECT_FLOAT_EQ(pShown->GetTargetLevel(), 0.0f);
    pWell->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, request.data(), 4);
    // A refusal is still an answer, carrying 0, so the requester always hears back from a valid
    // request.
    EXPECT_EQ(Served(pPlayer->answers.back().second), 0) << "an empty well serves nothing";
    // A plain water source serves what is asked.
    pWater->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, request.data(), 4);
    EXPECT_EQ(Served(pPlayer->answers.back().second), 5);

    // The shown level eases at 0.25 a second.
    pWell->UpdateLights();
    // One update of 0.25 s at 0.25 a second moves it by 0.0625, from 3 to 2.9375.
    EXPECT_FLOAT_EQ(pShown->GetShownLevel(), 3.0f - 0.0625f);

    // Rain refills it; a change of whole units is announced.
    CWaterDynamicGenerator::ChangeAllLevels(2.7f);
    // The level is now 2.7, but only whole units are announced, so the target is 2.
    EXPECT_FLOAT_EQ(pShown->GetTargetLevel(), 2.0f);
    // 2.7 + 0.5 = 3.2, held at the well's capacity of 3, which also brings the announced level to
    // 3.
    CWaterDynamicGenerator::ChangeAllLevels(0.5f);
    EXPECT_FLOAT_EQ(pWell->GetWaterLevel(), 3.0f) << "clamped";
    EXPECT_FLOAT_EQ(pShown->GetTargetLevel(), 3.0f);
    // 3 - 5 would be -2; the level stops at 0.
    CWaterDynamicGenerator::ChangeAllLevels(-5.0f);
    EXPECT_FLOAT_EQ(pWell->GetWaterLevel(), 0.0f);
}

TEST_F(FireWaterSourcesTest, MalformedOrForgedEventsChangeNothing)
{
    CWaterDynamicGenerator* pWell = Place<CWaterDynamicGenerator>(1, {0, 0, 0});
    CRequester* pPlayer = Place<CRequester>(2, {500, 0, 0});
    auto* pShown = static_cast<CWaterDynamicGeneratorVisibleInterface*>(pWell->GetVisibleInterface());
    const std::vector<uint8_t> request = Request(2, 2);
    // One byte short of a full request, then no data at all: both are dropped without an answer.
    pWell->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, request.data(), 3);
    pWell->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, nullptr, 0);
    const std::vector<uint8_t> nobody = Request(77, 2); // no instance in that slot: nothing is drawn
    pWell->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, nobody.data(), 4);
    EXPECT_TRUE(pPlayer->answers.empty());
    // Neither the two-byte nor the one-byte form may move the target from 3; the value 9 is beyond
    // the 3 units a well holds.
    const uint8_t level[2] = {9, 1};
    pShown->ProcessNetworkEvent(CFireWaterGenerator::e_EventLevel, level, 2);
    pShown->ProcessNetworkEvent(CFireWaterGenerator::e_EventLevel, level, 1);
    EXPECT_FLOAT_EQ(pShown->GetTargetLevel(), 3.0f);
    // A client leaves requests to the host.
    JoinSession(2);
    // The host would serve this request, 2 of the 3 units. After JoinSession this machine is a
    // client and must neither answer nor lower the level.
    pWell->ProcessNetworkEvent(CFireWaterGenerator::e_EventDraw, request.data(), 4);
    EXPECT_TRUE(pPlayer->answers.empty());
    // Covers every request above: had any one been drawn, the level would be 1 or less.
    EXPECT_FLOAT_EQ(pWell->GetWaterLevel(), 3.0f);
}

TEST_F(FireWaterSourcesTest, NightFactorsRampAroundDawnAndDusk)
{
    // The process id in the name keeps test runs going on at the same time from sharing the file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("night_" + std::to_string(getpid()) + ".dat");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before Load reads it.
    std::ofstream(file) << "heure aube:6\nheure crepuscule:20\n";
    ASSERT_TRUE(CFileVar::Load(file.string().c_str()));
    std::filesystem::remove(file);
    // Dawn is 6 and dusk 20. The light factor ramps within the day, over 6 to 7 and 19 to 20: at
    // 6.5 it is 7 - 6.5 = 0.5. The ambient one takes two hours centred on each, 5 to 7 and 19 to
    // 21: at 6.5 it is (7 - 6.5) / 2 = 0.25 and at 20.5 it is (20.5 - 19) / 2 = 0.75.
    const struct
    {
        float fHour, fLight, fAmbient;
    } cases[] = {{12.0f, 0.0f, 0.0f}, {6.5f, 0.5f, 0.25f}, {6.0f, 1.0f, 0.5f}, {5.0f, 1.0f, 1.0f},
                 {19.5f, 0.5f, 0.25f}, {20.5f, 1.0f, 0.75f}, {2.0f, 1.0f, 1.0f}, {7.0f, 1.0f, 1.0f}}; // the exact boundaries count as night
    for (const auto& c : cases)
    {
        // Both functions get the hour through the pfnHour service, which reads this field.
        s_Log.fHour = c.fHour;
        EXPECT_FLOAT_EQ(GetLightNightFactor(), c.fLight) << c.fHour;
        EXPECT_FLOAT_EQ(GetAmbientNightFactor(), c.fAmbient) << c.fHour;
    }
}
} // namespace
