// Small placed objects: herbs answering pick requests on the host, quest objects that follow the level's
// events, camera collisions hidden from the rain's worker, sound environments and the character codes of
// animation keys.
#include "game/levels/objects/markers/SmallLevelObjects.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/levels/LevelsTestSupport.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
// A herb that keeps what it receives besides pick requests.
class CPicker : public CHerb
{
public:
    // Pick requests still go to the base class, so the picker could answer as a herb itself. Any
    // other event is recorded instead of handled, which lets the tests read the answer as raw
    // bytes.
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == kEventPick)
        {
            CHerb::ProcessNetworkEvent(nEventId, pData, nLength);
            return;
        }
        const auto* p = static_cast<const uint8_t*>(pData);
        // A null payload is stored as an empty vector whatever length came with it, since the
        // range collapses to p..p.
        received.push_back({nEventId, std::vector<uint8_t>(p, p + (p ? nLength : 0))});
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> received;
};

// The parameter travels in slot 1, so the argument count has to be 2 for a handler to see it. Slot
// 0 keeps whatever a fresh event holds.
SWorldEvent Message(uint32_t nId, uint64_t nArg)
{
    SWorldEvent e;
    e.m_nId = nId;
    e.m_nArgCount = 2;
    e.m_aArgs[1] = nArg;
    return e;
}

class SmallLevelObjectsTest : public EntityLayerTest
{
protected:
    // Tests here join sessions, write to the screen log and fire level events. That state lives
    // outside the fixture, so it is put back here before the base fixture goes down, or it would
    // leak into the next test.
    void TearDown() override
    {
        CNetworkInstance::ResetIds();
        ScreenLogReset(true);
        InitLevelEvents();
        EntityLayerTest::TearDown();
    }
};

TEST(CharacterCodes, MapToTheirNpcSubtypes)
{
    // The mapping is a table and not an offset: 606 gives 21 while 607 gives 19. Codes 595 and 600
    // lie between mapped ones and still give -1, so a range check would not do.
    const int32_t aCases[][2] = {{594, 8},  {596, 9},  {597, 13}, {604, 18}, {605, 20}, {606, 21}, {607, 19},
                                 {610, 25}, {611, 26}, {612, 27}, {615, 30}, {600, -1}, {595, -1}, {0, -1}};
    for (const auto& c : aCases)
        EXPECT_EQ(MapCharacterCodeToSubtype(c[0]), c[1]) << c[0];
}

TEST_F(SmallLevelObjectsTest, HerbsAnswerPickRequestsWithTheirTypeOnTheHost)
{
    CKelvarWorld world{nullptr};
    CWorldBuilder builder({-1000, -100, -1000}, {1000, 1000, 1000}, 1, 1, 1);
    builder.AddFloor(0, -1000, 1000, -1000, 1000);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "herbs"));
    // The table has to exist before anything is placed. Its 16 slots cover the indices used below:
    // 3 for the herb, 5 for the player and 9 for the requester who is not there.
    world.InitInstanceTable(16);
    world.SetInstanceCount(0);
    auto* pHerb = new CHerb();
    auto* pPlayer = new CPicker();
    ASSERT_TRUE(world.PlaceInstance(3, pHerb));
    // Placed under 0x01000005 but named as 5 in the requests: the answer has to find its receiver
    // by the low part of the id.
    ASSERT_TRUE(world.PlaceInstance(0x01000005, pPlayer));
    pHerb->Reset();
    pHerb->m_nHerbType = 4;
    // The low five bits of the type word hold 9 and the next six hold 50, so the expected value is
    // 9 + 1600 = 1609. The mask 0x7FF leaves out whatever lies above these eleven bits.
    EXPECT_EQ(pHerb->m_nTypeWord & 0x7FF, 9u | (50u << 5));
    // The count rises in Reset and not on construction; the picker is a CHerb too and would
    // otherwise make it 2.
    EXPECT_EQ(CHerb::GetCount(), 1) << "the picker has not been reset";

    const int16_t nRequester = 5;
    // The payload is the requester's id as a 16-bit number, and the answer that comes back is a
    // single byte, the herb's type.
    pHerb->ProcessNetworkEvent(CHerb::kEventPick, &nRequester, 2);
    ASSERT_EQ(pPlayer->received.size(), 1u);
    EXPECT_EQ(pPlayer->received[0].first, CHerb::kEventPicked);
    EXPECT_EQ(pPlayer->received[0].second, std::vector<uint8_t>{4});

    // A player's use action finds the nearest herb within reach and height window (the herb stands at
    // (100, 0, 0); radius 100, 80 below the player's point, 250 above) and sends its request as the event.
    pHerb->m_vPosition = SVec3(100.0f, 0.0f, 0.0f);
    struct SReach
    {
        const char* pName;
        float aPoint[3];
        bool bFound;
    };
    // Both limits are inclusive: a distance of exactly 100 is found and 101 is not. The reach is
    // measured on the ground plane, because the herb 250 above is found although that is more than
    // 100 away. The point's height is what varies in the last four rows, so y = 80 puts the herb
    // 80 below it.
    const SReach reaches[] = {
        {"beside it", {150.0f, 0.0f, 0.0f}, true},
        {"at the reach", {100.0f, 0.0f, 100.0f}, true},
        {"beyond the reach", {100.0f, 0.0f, 101.0f}, false},
        {"the herb 80 below", {100.0f, 80.0f, 0.0f}, true},
        {"the herb 81 below", {100.0f, 81.0f, 0.0f}, false},
        {"the herb 250 above", {100.0f, -250.0f, 0.0f}, true},
        {"the herb 251 above", {100.0f, -251.0f, 0.0f}, false},
    };
    for (const SReach& c : reaches)
        EXPECT_EQ(CHerb::FindNearest(c.aPoint, 100.0f, 80.0f, 250.0f), c.bFound ? pHerb : nullptr) << c.pName;
    // The same point found the herb a moment ago, so the flag alone explains the null. It is
    // cleared again to keep the herb pickable for the requests that follow.
    pHerb->m_nFlags |= CInstance_Game::kHiddenFlag;
    EXPECT_EQ(CHerb::FindNearest(reaches[0].aPoint, 100.0f, 80.0f, 250.0f), nullptr) << "a hidden herb";
    pHerb->m_nFlags &= ~CInstance_Game::kHiddenFlag;
    EXPECT_TRUE(pHerb->RequestPick(5));
    ASSERT_EQ(pPlayer->received.size(), 2u) << "offline, the request is answered at once";
    EXPECT_EQ(pPlayer->received[1].second, std::vector<uint8_t>{4});
    EXPECT_FALSE(pHerb->RequestPick(-1)) << "no requester";
    // The largest signed 16-bit id is 32767. Cut down to 16 bits, 40000 would turn into -25536, so
    // the call has to fail instead of sending it.
    EXPECT_FALSE(pHerb->RequestPick(40000)) << "an id the request cannot carry";
    EXPECT_EQ(pPlayer->received.size(), 2u);
    // Back to the single answer from the first request, so that a count of 1 at the end proves
    // that none of the calls below was answered.
    pPlayer->received.resize(1);

    // Short payloads, requesters that are not there, and clients: no answer.
    pHerb->ProcessNetworkEvent(CHerb::kEventPick, &nRequester, 1);
    const int16_t nNobody = 9;
    pHerb->ProcessNetworkEvent(CHerb::kEventPick, &nNobody, 2);
    // Joining comes last because the calls above must fail on the host. On a client they would go
    // unanswered for that reason alone and prove nothing.
    JoinSession(1);
    pHerb->ProcessNetworkEvent(CHerb::kEventPick, &nRequester, 2);
    EXPECT_EQ(pPlayer->received.size(), 1u);
}

TEST_F(SmallLevelObjectsTest, QuestObjectsAreNeitherSkinnedNorShownBeforeTheirEvent)
{
    InitLevelEvents();
    CRasterizer raster{2048};
    // The quest object is not handed this rasterizer, yet its skeleton stamp is compared with the
    // frame counter here. The counter is moved on first, so that a stamp that was not written is
    // less likely to match by chance.
    raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    CInstance_GameQuest quest;
    quest.Reset();
    EXPECT_EQ((quest.m_nTypeWord >> 5) & 0x3F, 47u);
    quest.SetShownByEventNumbers(7, -1);
    quest.Update();
    EXPECT_FALSE(quest.IsShownByEvents());
    // No frame passes between the two skeleton updates, so the event is what makes the difference:
    // the first leaves the stamp alone, the second writes the current frame into it.
    const uint32_t nStampBefore = quest.m_nSkeletonFrame;
    quest.UpdateSkeleton(1);
    EXPECT_EQ(quest.m_nSkeletonFrame, nStampBefore) << "not skinned";
    SetProgress(7, 8); // events 0 to 7 fired
    quest.Update();
    quest.UpdateSkeleton(1);
    EXPECT_TRUE(quest.IsShownByEvents());
    EXPECT_EQ(quest.m_nSkeletonFrame, static_cast<uint32_t>(raster.m_nFrameCounter));
}

TEST_F(SmallLevelObjectsTest, CameraCollisionsStayHiddenAndTheRainWorkerMayHideThem)
{
    CCameraCollision a, b;
    a.Reset();
    b.Reset();
    EXPECT_TRUE(a.IsHidden());
    EXPECT_EQ(CCameraCollision::GetCount(), 2);
    // A test that shows them, racing the rain's worker hiding them again: the flag word takes both.
    std::atomic<bool> bStop{false};
    // The worker sets the hidden bit in the same word in which the main thread clears it and sets
    // 0x100. With plain reads and writes, one thread could store a stale word and wipe out the
    // other's bit.
    std::thread rain([&] {
        while (!bStop.load())
            CCameraCollision::HideAll();
    });
    // How often the flag is seen set depends on timing, so the sum is not checked. It is there to
    // make the loop read the word while the worker writes it.
    int32_t nSeenHidden = 0;
    for (int i = 0; i < 2000; ++i)
    {
        a.m_nFlags &= ~CInstance_Game::kHiddenFlag;
        a.m_nFlags |= 0x100u;
        nSeenHidden += a.IsHidden() ? 1 : 0;
    }
    // The flag has to be set before the join, or the worker would loop on and the join would not
    // return.
    bStop = true;
    rain.join();
    // The loop's last pass may have cleared the flag after the worker's last round. One more call
    // with no other thread running makes the result certain.
    CCameraCollision::HideAll();
    EXPECT_TRUE(a.IsHidden());
    EXPECT_TRUE(b.IsHidden());
    EXPECT_NE(a.m_nFlags & 0x100u, 0u) << "no bit set by the main thread is lost";
    (void)nSeenHidden;
}

TEST_F(SmallLevelObjectsTest, SoundEnvironmentsKeepTheirIdAndExtentsAndStayOutOfTheCells)
{
    CSoundEnvironment env;
    // The scale has to be set before Reset, which turns it into extents and then shrinks the scale
    // itself to 1e-6. The third axis gives 4 * 200 = 800.
    env.m_vScale[0] = 2.0f;
    env.m_vScale[1] = 3.0f;
    env.m_vScale[2] = 4.0f;
    ScreenLogReset(true);
    env.Reset();
    EXPECT_EQ(env.GetEnvironment(), 1);
    EXPECT_FLOAT_EQ(env.GetExtents()[2], 800.0f);
    EXPECT_FLOAT_EQ(env.m_vScale[0], 1e-6f);
    EXPECT_EQ(ScreenLogNext(), nullptr) << "upright";
    // Parameter 3 selects environment 7, while 5 and 1 select themselves. The last pair leaves the
    // environment at 1, which the ignored message below must not change. The handler returns false
    // even for a message it has acted on.
    for (const auto& c : {std::pair<uint64_t, int32_t>{3, 7}, {5, 5}, {1, 1}})
    {
        const SWorldEvent e = Message(435, c.first);
        EXPECT_FALSE(env.HandleMessage(&e));
        EXPECT_EQ(env.GetEnvironment(), c.second) << c.first;
    }
    SWorldEvent bare = Message(435, 9);
    // The value 9 is still in slot 1, so the handler has to go by the argument count and not by
    // what the slot holds.
    bare.m_nArgCount = 1;
    env.HandleMessage(&bare);
    EXPECT_EQ(env.GetEnvironment(), 1) << "no parameter: ignored";
    EXPECT_EQ(CSoundEnvironment::GetCount(), 1);

    CSoundEnvironment lying;
    // A quarter turn about z lays the object's own y axis along world x. It has to be in place
    // before Reset, which is where the orientation is checked.
    const float aTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(aTurn, aTurn + 9, lying.m_mOrientation);
    lying.Reset();
    const char* pLine = ScreenLogNext();
    // A null pointer must stop the test here, because building a std::string from it is undefined.
    ASSERT_NE(pLine, nullptr);
    EXPECT_NE(std::string(pLine).find("ne pas coucher"), std::string::npos);
}

TEST_F(SmallLevelObjectsTest, AFollowerOfAnInstanceThatIsNoGameObjectIsReported)
{
    CKelvarWorld world{nullptr};
    CWorldBuilder builder({-1000, -100, -1000}, {1000, 1000, 1000}, 1, 1, 1);
    builder.AddFloor(0, -1000, 1000, -1000, 1000);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "followers"));
    world.InitInstanceTable(16);
    world.SetInstanceCount(0);
    auto* pFollower = new CFollowerInstance();
    ASSERT_TRUE(world.PlaceInstance(2, pFollower));
    pFollower->Reset();
    pFollower->m_vPosition = SVec3(10, 20, 30);
    levelstest::CBoxes boxes;
    SetMessageBoxHandler(&boxes);
    SetMessageBoxesEnabled(true);
    // Slot 9 holds no instance. The report names it as 9, without the high part 0x7000000 of the
    // id.
    const SWorldEvent e = Message(432, 0x7000009);
    EXPECT_FALSE(pFollower->HandleMessage(&e));
    pFollower->DrawOverlays();
    // The handler points at a local object, so it is taken out before the assertion below can
    // leave the test early.
    SetMessageBoxHandler(nullptr);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts[0], "Follower 2 ne suis pas une instance game(9)");
    EXPECT_EQ(pFollower->m_vPosition, SVec3(10, 20, 30)) << "it stays where it is";
}

// The main game's option byte as a test sets it.
class COptionByteValues : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return 2; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
    // Read afresh on each call, so a test can change nOptions while the object is installed.
    uint8_t GetOptionByte() const override { return nOptions; }
    uint8_t nOptions = 0;
};

TEST_F(SmallLevelObjectsTest, AFollowerReportsItsVolumesOnTheHostUnlessTheOptionByteTurnsThemOff)
{
    CKelvarWorld world{nullptr};
    CWorldBuilder builder({-1000, -100, -1000}, {1000, 1000, 1000}, 1, 1, 1);
    builder.AddFloor(0, -1000, 1000, -1000, 1000);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "followers"));
    world.InitInstanceTable(16);
    world.SetInstanceCount(0);
    auto* pLeader = new CInstance_Game();
    ASSERT_TRUE(world.PlaceInstance(3, pLeader));
    pLeader->Reset();
    auto* pFollower = new CFollowerInstance();
    ASSERT_TRUE(world.PlaceInstance(2, pFollower));
    pFollower->Reset();
    COptionByteValues values;
    // The previous values are kept and put back at the end, since this object dies with the test.
    // The checks in between are EXPECTs, so a failure does not skip the restore.
    IMainGameValues* pKept = SetMainGameValues(&values);
    SWorldEvent e = Message(CFollowerInstance::kMsgFollow, 3);
    // The switch for the volumes sits in slot 3, so the count has to reach 4.
    e.m_nArgCount = 4;
    e.m_aArgs[3] = 1; // test the volumes
    // Bit 0x08 alone turns the reports off: 0xF7 has the other seven bits set and still reports.
    // The client case stands last because the loop does not leave the session again.
    const struct
    {
        uint8_t nOptions;
        bool bClient;
        bool bReports;
    } aCases[] = {{0x00, false, true}, {0x08, false, false}, {0xF7, false, true}, {0x00, true, false}};
    for (const auto& k : aCases)
    {
        values.nOptions = k.nOptions;
        if (k.bClient)
            JoinSession(3);
        EXPECT_FALSE(pFollower->HandleMessage(&e));
        // The same follower gets the message each time, so a flag set by one case has to be
        // cleared again by the next: on, off, on, off.
        EXPECT_EQ((pFollower->m_nFlags & CFollowerInstance::kScriptReportFlag) != 0, k.bReports)
            << "options " << int(k.nOptions) << (k.bClient ? " on a client" : "");
    }
    SetMainGameValues(pKept);
}
} // namespace
