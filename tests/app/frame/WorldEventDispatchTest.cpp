// World-event routing, the pending queue with its id-6 cancel, and the double buffer.
#include "app/frame/WorldEventDispatch.h"

#include "engine/media/sound/SoundManager.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"

#include "game/entities/sound/LoopSounds.h"
#include "game/fx/FxManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Sends hand-made world events through the dispatcher and checks where they end up.
// HandleWorldEvent routes by id to an instance, the object factory, the effects, the sound or the
// camera, and an event that its instance keeps goes into the level's pending queue, to be offered
// again by ProcessPendingWorldEvents. PostWorldEvent instead stores events in a double buffer
// until ProcessQueuedWorldEvents hands them out. The handlers, counters, buffer and level queue
// are process-wide, so the fixture and the tests reset what they use.
struct SSeen
{
    std::vector<uint32_t> ids;
};

// An instance that keeps each event a given number of times before it lets it go.
class CKeepingInstance : public CKelvarInstance
{
public:
    CKeepingInstance(SSeen& seen, int nKeeps) : m_seen(seen), m_nKeeps(nKeeps) {}
    bool HandleMessage(const SWorldEvent* pEvent) override
    {
        m_seen.ids.push_back(pEvent->m_nId);
        // Answers true nKeeps times and false from then on, so nKeeps of 3 means four offers in
        // total.
        return m_nKeeps-- > 0;
    }

private:
    SSeen& m_seen;
    int m_nKeeps;
};

// The first argument carries the target, or the voice handle for an end of sound. A negative
// target such as -1 is stored as its unsigned bit pattern and gives -1 again when cast back.
SWorldEvent Event(uint32_t nId, int64_t nTarget)
{
    SWorldEvent e;
    e.m_nId = nId;
    e.m_nArgCount = 1;
    e.m_aArgs[0] = static_cast<uint64_t>(nTarget);
    return e;
}

class WorldEventDispatchTest : public ::testing::Test
{
protected:
    // The table has 16 slots and starts empty, so a target reaches something only where a test
    // placed an instance.
    void SetUp() override
    {
        ResetWorldEventCounters();
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);
    }
    void TearDown() override
    {
        m_pWorld.reset();
        FreeLevelPendingWorldEvents();
        SetGameObjectFactoryHandler(nullptr);
        SetEffectEventHandler(nullptr);
    }
    std::unique_ptr<CKelvarWorld> m_pWorld;
    SSeen m_seen;
};

TEST_F(WorldEventDispatchTest, CancelRemovesOnlyTheSameInstancesMoveEvents)
{
    SPendingWorldEvents q;
    ASSERT_TRUE(QueuePendingWorldEvent(&q, Event(7, 5)));
    ASSERT_TRUE(QueuePendingWorldEvent(&q, Event(8, 9)));
    ASSERT_TRUE(QueuePendingWorldEvent(&q, Event(7, 5)));
    ASSERT_TRUE(QueuePendingWorldEvent(&q, Event(8, 5 | (3ll << 24)))); // same slot, other id bits
    // False means that the cancel itself is not to be kept. It drops events 7 and 8 whose target
    // shares the low id bits, here three of the four, and leaves the one for instance 9.
    EXPECT_FALSE(DispatchWorldEvent(&q, Event(6, 5)));
    ASSERT_EQ(q.Count(), 1);
    EXPECT_EQ(q.pHead->event.m_nId, 8u);
    EXPECT_EQ(static_cast<int64_t>(q.pHead->event.m_aArgs[0]), 9);
    // Head and tail must meet again, as the removed events stood at the front, in the middle and
    // at the end of the list.
    EXPECT_EQ(q.pHead, q.pTail);
    // Freed slots are taken again from slot 0.
    ASSERT_TRUE(QueuePendingWorldEvent(&q, Event(7, 1)));
    // The new event is last in the list though its slot lies before that of the remaining one:
    // order comes from the links, not from the slot index.
    EXPECT_EQ(q.pTail, &q.aSlots[0]);
}

TEST_F(WorldEventDispatchTest, KeptEventIsOfferedAfterEachTickUntilLetGo)
{
    ASSERT_TRUE(m_pWorld->PlaceInstance(3, new CKeepingInstance(m_seen, 3)));
    // The level queue must exist before the event is handled, since a kept event is stored there.
    CreateLevelPendingWorldEvents();
    SWorldEvent e = Event(42, 3);
    HandleWorldEvent(&e);
    EXPECT_EQ(GetLevelPendingWorldEvents()->Count(), 1) << "the instance kept it";
    for (int tick = 0; tick < 3; ++tick)
        ProcessPendingWorldEvents(GetLevelPendingWorldEvents());
    // One offer from HandleWorldEvent and three from the ticks; the first three are kept and the
    // fourth is let go.
    EXPECT_EQ(m_seen.ids.size(), 4u);
    EXPECT_EQ(GetLevelPendingWorldEvents()->Count(), 0) << "answered false on its fourth offer";
}

TEST_F(WorldEventDispatchTest, FullQueueDropsThe33rdAndBadTargetsAreDropped)
{
    SPendingWorldEvents q;
    for (int i = 0; i < kPendingWorldEventSlots; ++i)
        ASSERT_TRUE(QueuePendingWorldEvent(&q, Event(10, i)));
    EXPECT_FALSE(QueuePendingWorldEvent(&q, Event(10, 99)));
    EXPECT_EQ(q.Count(), kPendingWorldEventSlots);

    for (int64_t target : {-1ll, 2ll /* empty slot */, 5000ll /* outside the table */, (1ll << 40)})
        EXPECT_FALSE(DispatchWorldEvent(&q, Event(10, target))) << target;
    EXPECT_EQ(GetWorldEventCounters().nInstance, 0);
    // The four bad targets and the event refused by the full queue share one counter: 4 + 1 = 5.
    EXPECT_EQ(GetWorldEventCounters().nDropped, 5);
}

TEST_F(WorldEventDispatchTest, RangesReachTheirHandlers)
{
    static int s_nFactory = 0;
    static int s_nEffect = 0;
    // The statics outlive a run of the test, so they are cleared here for the case that it is
    // repeated in one process.
    s_nFactory = s_nEffect = 0;
    SetGameObjectFactoryHandler([](const SWorldEvent*) { ++s_nFactory; });
    SetEffectEventHandler([](const SWorldEvent*) { ++s_nEffect; });
    CreateLevelPendingWorldEvents();
    // The ids stand on both sides of range edges, such as 1199 and 1200, 1300 and 1301, 1499 and
    // 1500. The expected totals 3 + 2 + 6 + 1 + 1 account for the thirteen ids sent.
    for (uint32_t id : {1200u, 1300u, 1201u, 1500u, 1599u, 1000u, 1199u, 1301u, 1499u, 1801u, 70000u, 1650u, 520u})
    {
        SWorldEvent e = Event(id, 0);
        HandleWorldEvent(&e);
    }
    const SWorldEventCounters& c = GetWorldEventCounters();
    EXPECT_EQ(s_nFactory, 3);
    EXPECT_EQ(s_nEffect, 2);
    EXPECT_EQ(c.nIgnored, 6);
    EXPECT_EQ(c.nSound, 1);
    EXPECT_EQ(c.nCamera, 1);
    EXPECT_EQ(GetLevelPendingWorldEvents()->Count(), 0);

    // Without a handler of their own the effect events reach the effects manager with their arguments.
    SetEffectEventHandler(nullptr);
    // The manager is shared by the whole process, so its event count is compared with this value
    // and not with zero.
    const int32_t before = CFxManager::Get().m_nEvents;
    SWorldEvent e = Event(1542, 7);
    HandleWorldEvent(&e);
    EXPECT_EQ(CFxManager::Get().m_nEvents, before + 1);
    EXPECT_EQ(CFxManager::Get().m_nLastEvent, 1542u);
    EXPECT_EQ(CFxManager::Get().m_aLastArgs[0], 7u);
    // 1600 lies just past the effect ids, 1599 being tested above, so the manager's count must
    // stay as it was.
    e = Event(1600, 0);
    HandleWorldEvent(&e);
    EXPECT_EQ(CFxManager::Get().m_nEvents, before + 1);
}

// An end of sound (1751) goes to the level's loop sounds first: one of their voices is stopped there and
// the sound manager never sees it; any other sound, or any sound without a table, reaches the manager.
TEST_F(WorldEventDispatchTest, EndOfALoopVoiceIsTakenByTheLoopSounds)
{
    class CPlayer : public CSilentGameSoundPlayer
    {
    public:
        GameSoundHandle PlaySoundWithSetting(int32_t, float, float, float, float) override { return 77; }
        void StopSound(GameSoundHandle h, float) override { m_Stopped.push_back(h); }
        std::vector<GameSoundHandle> m_Stopped;
    } player;
    CSoundManager manager;
    ASSERT_TRUE(manager.Init(8, 2));
    // The dispatcher, the player and the table are process-wide: whatever the outcome, none outlives this test.
    struct SRestore
    {
        ~SRestore()
        {
            CLoopSounds::Destroy();
            SetGameSoundPlayer(nullptr);
            SetWorldEventSoundManager(nullptr);
        }
    } restore;
    SetWorldEventSoundManager(&manager);
    SetGameSoundPlayer(&player);
    const float vPosition[3] = {0.0f, 0.0f, 0.0f};
    CLoopSounds* pLoops = CLoopSounds::Create([](float* pGain, float* pPan, const float*) {
        *pGain = 1.0f;
        *pPan = 0.0f;
    });
    pLoops->AddSlot(5, 1.0f, vPosition, 0.0f, nullptr);
    // The update starts the slot's voice, and the player's fixed handle 77 becomes the voice that
    // the events below name.
    pLoops->Update();
    ASSERT_EQ(pLoops->GetVoice(0), 77u);

    const uint64_t nIgnored = manager.m_nWorldEventsIgnored;
    SWorldEvent e = Event(1751, 77);
    HandleWorldEvent(&e);
    EXPECT_EQ(player.m_Stopped, std::vector<GameSoundHandle>{77});
    EXPECT_EQ(manager.m_nWorldEventsIgnored, nIgnored) << "taken by the loop sounds";
    e = Event(1751, 78);
    HandleWorldEvent(&e);
    EXPECT_EQ(manager.m_nWorldEventsIgnored, nIgnored + 1) << "not a loop voice: the manager's";
    CLoopSounds::Destroy();
    e = Event(1751, 77);
    HandleWorldEvent(&e);
    EXPECT_EQ(manager.m_nWorldEventsIgnored, nIgnored + 2) << "no table: the manager's";
    // The dispatcher counts the three events as sound whether the loop sounds or the manager took
    // them.
    EXPECT_EQ(GetWorldEventCounters().nSound, 3);
}

TEST_F(WorldEventDispatchTest, DoubleBufferHandsEachEventOnceAndRefusesBeyondItsSize)
{
    static int s_nEffect = 0;
    s_nEffect = 0;
    SetEffectEventHandler([](const SWorldEvent*) {
        ++s_nEffect;
        PostWorldEvent(Event(1000, 0)); // posted while handling: next frame's half
    });
    // Posts left by earlier tests would take room and make the fill below fail too soon.
    ClearWorldEventBufferCounts();
    for (int i = 0; i < kWorldEventBufferSize; ++i)
        ASSERT_TRUE(PostWorldEvent(Event(1500, 0)));
    EXPECT_FALSE(PostWorldEvent(Event(1500, 0)));
    ProcessQueuedWorldEvents();
    EXPECT_EQ(s_nEffect, kWorldEventBufferSize);
    // Each of the handled events posted one more, which just fills the other half. Had they gone
    // into the half being read, they would have been handled in the same pass.
    EXPECT_EQ(GetPostedWorldEventCount(), kWorldEventBufferSize - 0) << "the handlers' posts wait in the other half";
    ProcessQueuedWorldEvents();
    // The second pass hands out the events with id 1000, which do not reach the effect handler.
    // Its count therefore stays, and nothing new is posted.
    EXPECT_EQ(s_nEffect, kWorldEventBufferSize);
    EXPECT_EQ(GetPostedWorldEventCount(), 0);
}
} // namespace
