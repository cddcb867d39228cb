// The script tick step against a scripted port: ticks run, stalls, the accumulator and the retry bound.
#include "app/frame/ScriptTickSync.h"

#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/script/ScriptTestUtil.h"
#include "engine/media/script/ScriptTriggers.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "net/object/NetworkLayer.h"

#include <gtest/gtest.h>

#include <memory>

#include <deque>
#include <string>
#include <vector>

namespace
{
class CFakeTickPort : public IScriptTickPort
{
public:
    uint16_t nLocal = 0;
    uint16_t nExecuted = 0;
    bool bWaiting = false;
    bool bSession = true;
    bool bPeers = true;
    int32_t nPeerLag = 10;
    std::deque<int32_t> results;   // ExecuteTick answers; 0 when empty
    std::vector<std::string> trace;
    int nSent = 0;
    bool bInStep = true;
    int32_t nStallEnd = 0;

    uint16_t GetLocalTick() override { return nLocal; }
    uint16_t GetExecutedTick() override { return nExecuted; }
    bool IsWaiting() override { return bWaiting; }
    bool IsSessionRunning() override { return bSession; }
    bool GetSmallestPeerLag(int32_t& nLag) override
    {
        nLag = nPeerLag;
        return bPeers;
    }
    int32_t ExecuteTick() override
    {
        int32_t r = 0;
        if (!results.empty())
        {
            r = results.front();
            results.pop_front();
        }
        trace.push_back("tick" + std::to_string(r));
        if (r == 0)
            ++nExecuted;
        return r;
    }
    void PostTick() override { trace.push_back("post"); }
    void OnTickRan(uint16_t nBefore) override { trace.push_back("ran" + std::to_string(nBefore)); }
    void OnTickPartial() override { trace.push_back("machine"); }
    int32_t GetStallEndValue() override { return nStallEnd; }
    void ProcessQueuedEvents() override { trace.push_back("queued"); }
    void SendLocalTick() override
    {
        ++nSent;
        ++nLocal;
    }
    void SetInStep(bool b) override { bInStep = b; }
};

TEST(ScriptTickSync, TicksRunOnlyBeyondTheFiveTickLead)
{
    struct SCase
    {
        uint16_t nLocal, nExecuted;
        int32_t nExpected;
    } cases[] = {{3, 0, 0}, {5, 0, 0}, {7, 0, 2}, {12, 10, 0}, {2, 0xFFFE, 0} /* L - E = 4 across the wrap */,
                 {4, 0xFFFD, 2} /* L - E = 7 across the wrap */, {0, 3, 0} /* executed ahead: nothing */};
    for (const SCase& c : cases)
    {
        CFakeTickPort port;
        port.nLocal = c.nLocal;
        port.nExecuted = c.nExecuted;
        SScriptTickState state;
        EXPECT_EQ(ScriptTickSync(port, state, 0.016f), c.nExpected) << c.nLocal << " - " << c.nExecuted;
        EXPECT_EQ(port.nExecuted, static_cast<uint16_t>(c.nExecuted + c.nExpected));
        EXPECT_TRUE(port.bInStep);
    }
}

TEST(ScriptTickSync, ExecutedTicksSetTheScriptTimeAndHandOnTheirEvents)
{
    CFakeTickPort port;
    port.nLocal = 9;
    port.nExecuted = 2;
    SScriptTickState state;
    EXPECT_EQ(ScriptTickSync(port, state, 0.0f), 2);
    EXPECT_FLOAT_EQ(state.fScriptTime, 3 * kScriptTickPeriod) << "the start of the last tick run";
    const std::vector<std::string> expected = {"tick0", "post", "ran2", "tick0", "post", "ran3", "queued"};
    EXPECT_EQ(port.trace, expected);
}

TEST(ScriptTickSync, AccumulatorIsCappedAfterAHitchAndSendsOneTickPerFrame)
{
    CFakeTickPort port;
    port.nLocal = 5;
    SScriptTickState state;
    ScriptTickSync(port, state, 1.5f);
    EXPECT_EQ(port.nSent, 1);
    EXPECT_NEAR(state.fAccumulator, 1.0f - kScriptTickPeriod, 1e-6);
    ScriptTickSync(port, state, 0.0f);
    EXPECT_EQ(port.nSent, 2) << "one tick per frame while the accumulator holds more";
    SScriptTickState small;
    CFakeTickPort quiet;
    ScriptTickSync(quiet, small, 0.1f);
    EXPECT_EQ(quiet.nSent, 0);
    EXPECT_FLOAT_EQ(small.fAccumulator, 0.1f);
}

TEST(ScriptTickSync, EmptyPeerStackStallsUntilEveryPeerHoldsFiveTicks)
{
    ResetScriptStallCount();
    CFakeTickPort port;
    port.nLocal = 8;
    port.results = {0, 2};
    SScriptTickState state;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 1);
    EXPECT_EQ(GetScriptStallCount(), 1);
    EXPECT_EQ(state.nFrameFlags & 0xC0, 0xC0);
    EXPECT_FALSE(port.bInStep);

    // The peers hold 3 ticks: still stalled, nothing runs, the accumulator stands (L - E >= 5).
    state.nFrameFlags |= 0x08;  // the frame pauses the game through the stall pause
    port.nPeerLag = 3;
    port.trace.clear();
    const float acc = state.fAccumulator;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 0);
    EXPECT_EQ(state.nFrameFlags & 0xC0, 0xC0);
    EXPECT_FLOAT_EQ(state.fAccumulator, acc);

    // Five ticks held: the stall clears this frame, ticks resume from the next.
    port.nPeerLag = 5;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 0);
    EXPECT_EQ(state.nFrameFlags & 0xC0, 0);
    EXPECT_TRUE(port.bInStep);
    state.nFrameFlags &= static_cast<uint8_t>(~0x08);
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 2);
}

TEST(ScriptTickSync, NoSessionNeverKeepsTheStall)
{
    CFakeTickPort port;
    port.bSession = false;
    port.bPeers = false;
    port.nLocal = 7;
    SScriptTickState state;
    state.nFrameFlags = 0xC0;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 2);
    EXPECT_EQ(state.nFrameFlags & 0xC0, 0);
}

TEST(ScriptTickSync, PauseAndWaitingMachineRunNothing)
{
    CFakeTickPort port;
    port.nLocal = 9;
    SScriptTickState state;
    state.nFrameFlags = 0x08;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 0);
    EXPECT_TRUE(port.trace.empty());
    EXPECT_FLOAT_EQ(state.fAccumulator, 0.0f);
    state.nFrameFlags = 0;
    port.bWaiting = true;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 0);
    EXPECT_EQ(state.nFrameFlags & 0x40, 0x40) << "a waiting machine holds the stall pause";
}

TEST(ScriptTickSync, PartialTicksRunTheMachineAreRetriedThenGiveWayUntilTheNextFrame)
{
    CFakeTickPort port;
    port.nLocal = 6;
    port.results = {1, 1, 0};
    SScriptTickState state;
    EXPECT_EQ(ScriptTickSync(port, state, 0.016f), 1) << "a partial tick is called again in the same frame";
    // Each partial result still ticks the machine (the halves of an Enter and Leave pair reach it in two
    // machine ticks); the clock and the world events wait for the network tick's completion.
    const std::vector<std::string> expected = {"tick1", "post", "machine", "tick1", "post", "machine",
                                               "tick0", "post", "ran0", "queued"};
    EXPECT_EQ(port.trace, expected);

    CFakeTickPort stuck;
    stuck.nLocal = 6;
    stuck.results.assign(1000, 1);
    EXPECT_EQ(ScriptTickSync(stuck, state, 0.016f), 0);
    EXPECT_EQ(1000 - static_cast<int>(stuck.results.size()), kScriptTickRetriesPerFrame)
        << "the loop never waits without end on a peer's missing messages";
}
} // namespace

// The step over the process's script machine in deferred mode: an instance that enters volume 0 and
// leaves it within one network tick reaches the machine in two machine ticks, so the volume's reaction
// runs for the Enter and again for the Leave.
namespace
{
constexpr uint32_t kTickSyncInstance = 3;

class ScriptTickSyncMachineTest : public scripttest::ScriptTest
{
protected:
    void SetUp() override
    {
        NetworkInit(1);
        ScriptNetFree();
        ScriptTest::SetUp();
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->InitInstanceTable(8);
        m_pWorld->SetInstanceCount(0);
        auto* p = new CKelvarInstance();
        p->m_nFlags |= kInstanceFlagReportsScript;
        ASSERT_TRUE(m_pWorld->PlaceInstance(int32_t(kTickSyncInstance), p));
    }
    void TearDown() override
    {
        ScriptTest::TearDown();
        m_pWorld.reset();
        ResetNetworkLayerRecord();
    }
    std::unique_ptr<CKelvarWorld> m_pWorld;
};
} // namespace

TEST_F(ScriptTickSyncMachineTest, EnterAndLeaveInOneNetworkTickReachTheMachineInTwoTicks)
{
    using namespace scripttest;
    // Variable 0 logs the count of volume 0 each time the object's reaction runs.
    CScriptAssembler a;
    a.AddVariable(0);
    a.AddVolume({0}); // wakes object 0
    a.BeginObject();
    a.BeginReaction();
    a.Op(LOAD, {0}).Op(PUSH, {10}).Op(MUL).Op(VCOUNT, {0}).Op(ADD).Op(STORE, {0});
    a.EndObject();
    ScriptNetReset();
    Start(a);
    ScriptSetVariable(0, 9); // the log's first digit
    ScriptNetSetDirectMode(false);
    ScriptPostMessageId(101, 0, 0, int32_t(kTickSyncInstance)); // enters
    ScriptPostMessageId(102, 0, 0, int32_t(kTickSyncInstance)); // leaves, in the same network tick
    for (int i = 0; i < kScriptTickLead + 1; ++i)
        ScriptNetEndTick();
    CScriptMachineTickPort port(nullptr);
    SScriptTickState state;
    EXPECT_EQ(ScriptTickSync(port, state, 0.0f), 1);
    EXPECT_EQ(ScriptNetGetTickProcessed(), 1);
    EXPECT_FALSE(ScriptVolumeContains(0, kTickSyncInstance));
    // The reaction ran once on the Enter and once more on the Leave (one run of both halves would log 91);
    // the leaving entry is counted until the machine's next tick clears it.
    EXPECT_EQ(ScriptGetVariable(0), 911) << "one machine tick for each half of the pair";
}
