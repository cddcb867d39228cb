// Trigger volumes and collisions: occupancy, the end-of-tick clean-up, the entry pool and the
// instructions that read them.
#include "ScriptTestUtil.h"

#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/script/ScriptTriggers.h"

using namespace scripttest;

namespace
{
// Posts trigger messages to a running script program and checks the flags, counts and entry lists
// of its volumes and collisions, first right after the post and then after a tick. A post changes
// the state at once; the tick runs the reactions and then drops the one-tick flags and the entries
// marked as left. Several tests share a program whose object counts its own runs, while the later
// ones build programs around the instructions that read entries and change stamps. The helpers
// read through the installed program, so Start has to come before them.
const SScriptVolume& Volume(uint32_t n)
{
    return ScriptGetProgram().m_pVolumes[n];
}
const SScriptCollision& Collision(uint32_t n)
{
    return ScriptGetProgram().m_pCollisions[n];
}

class ScriptTriggerTest : public ScriptTest
{
protected:
    // Volumes 0 and 1, collision 0; object 0 depends on volume 0 and counts its runs in variable 0.
    void StartTriggers()
    {
        CScriptAssembler a;
        a.AddVariable(0);
        // Volume 0 alone names object 0 as a dependent, so messages to volume 1 or to the
        // collision do not wake the counter through a dependency.
        a.AddVolume({0});
        a.AddVolume();
        a.AddCollision();
        a.BeginObject();
        a.BeginReaction();
        a.Op(LOAD, {0}).Op(PUSH, {1}).Op(ADD).Op(STORE, {0});
        a.EndObject();
        Start(a);
    }
};
} // namespace

TEST_F(ScriptTriggerTest, InstanceCrossingAVolume)
{
    StartTriggers();
    ScriptPostMessageId(101, 0, 0, 5); // Enter
    // The flags are set by the post itself, before any tick. SomeoneEntered and BecameOccupied
    // last until the end of the next tick; HadOccupant stays.
    EXPECT_EQ(Volume(0).m_nFlags, e_VolumeSomeoneEntered | e_VolumeHadOccupant | e_VolumeBecameOccupied);
    EXPECT_EQ(Volume(0).m_nEntryCount, 1);
    EXPECT_EQ(Volume(0).m_nChangeStamp, ScriptGetTickCounter());
    EXPECT_TRUE(ScriptVolumeContains(0, 5));
    TickAt(20);
    EXPECT_EQ(ScriptGetVariable(0), 1);
    EXPECT_EQ(Volume(0).m_nFlags, e_VolumeHadOccupant);
    EXPECT_EQ(Volume(0).m_pEntries->m_nState, e_EntryIn);

    ScriptPostMessageId(103, 0, 0, 5); // In
    TickAt(40);
    EXPECT_EQ(ScriptGetVariable(0), 2);
    EXPECT_TRUE(ScriptVolumeContains(0, 5));

    ScriptPostMessageId(102, 0, 0, 5); // Leave
    // A leave counts for queries at once, while the entry stays in the list, marked as left, until
    // the tick's clean-up.
    EXPECT_FALSE(ScriptVolumeContains(0, 5));
    EXPECT_TRUE(Volume(0).m_nFlags & e_VolumeSomeoneLeft);
    TickAt(60);
    EXPECT_EQ(Volume(0).m_nEntryCount, 0);
    EXPECT_EQ(Volume(0).m_pEntries, nullptr);
    EXPECT_EQ(Volume(0).m_nFlags, e_VolumeHadOccupant); // kept: the volume still wakes its objects
    TickAt(80);
    // One run each at 20, 40, 60 and 80 makes 4, the last with the volume already empty.
    EXPECT_EQ(ScriptGetVariable(0), 4);
    // The dropped entry is back in the pool; otherwise each crossing would use one up for good.
    EXPECT_EQ(ScriptGetFreeEntryCount(), kScriptEntryPool);
    EXPECT_TRUE(m_Boxes.m_Texts.empty());
}

TEST_F(ScriptTriggerTest, EnterAndLeaveInOneTick)
{
    StartTriggers();
    ScriptPostMessageId(101, 0, 0, 5);
    ScriptPostMessageId(102, 0, 0, 5);
    TickAt(20);
    EXPECT_EQ(Volume(0).m_nEntryCount, 0);
    EXPECT_EQ(Volume(0).m_nFlags, e_VolumeHadOccupant);
}

TEST_F(ScriptTriggerTest, PlayerEntersTwiceAndLeaves)
{
    StartTriggers();
    ScriptPostPersoEnter(1, 8);
    ScriptPostPersoEnter(1, 8);
    // A second enter by the same instance is not merged with the first but adds an entry of its
    // own.
    EXPECT_EQ(Volume(1).m_nEntryCount, 2);
    EXPECT_TRUE(Volume(1).m_nFlags & e_VolumeBecameOccupied);
    EXPECT_TRUE(Volume(1).m_nFlags & e_VolumePlayerIn);
    TickAt(20);
    EXPECT_FALSE(Volume(1).m_nFlags & e_VolumeBecameOccupied);
    ScriptPostPersoLeave(1, 8);
    // One leave clears the player flag although the older of the two entries is still in the list.
    EXPECT_FALSE(Volume(1).m_nFlags & e_VolumePlayerIn);
    EXPECT_TRUE(Volume(1).m_nFlags & e_VolumePlayerLeft);
    TickAt(40);
    EXPECT_EQ(Volume(1).m_nEntryCount, 1); // only the newest entry was marked as left
}

TEST_F(ScriptTriggerTest, CollisionPressedAndReleasedInOneTick)
{
    StartTriggers();
    ScriptPostCollisionPress(0, 3);
    EXPECT_EQ(Collision(0).m_nFlags, e_CollisionOn | e_CollisionPressed | e_CollisionPlayerOn |
                                         e_CollisionPlayerPressed | e_CollisionBecamePressed);
    ScriptPostCollisionUnpress(0, 3);
    TickAt(20);
    EXPECT_EQ(Collision(0).m_nEntryCount, 0);
    // A collision ends with no flag set once its entry is gone, unlike a volume, which keeps
    // HadOccupant.
    EXPECT_EQ(Collision(0).m_nFlags, 0);
}

TEST_F(ScriptTriggerTest, MessagesWithoutTheirFirstMessage)
{
    StartTriggers();
    ScriptPostMessageId(103, 0, 0, 9); // In without Enter
    EXPECT_TRUE(m_Boxes.Saw("world_volume::MessageIn sans Enter prealable"));
    EXPECT_EQ(Volume(0).m_nChangeStamp, ScriptGetTickCounter());
    ScriptPostCollisionUnpress(0, 9);
    EXPECT_TRUE(m_Boxes.Saw("world_collision::MessagePersoUnpress sans Press prealable"));
    EXPECT_TRUE(Collision(0).m_nFlags & e_CollisionReleased);
    // Unknown volumes, collisions and ids are refused without harm.
    ScriptPostMessageId(101, 0, 77, 9);
    ScriptPostCollisionPress(5, 9);
    ScriptPostMessageId(1000, 0, 0, 9);
    ScriptPostMessageId(104, 0, 0, 9);
    // Six unmatched or unknown messages were posted, yet the count is 2, so a refusal or a message
    // box does not by itself mean a counted fault.
    EXPECT_EQ(ScriptGetCounters().m_nFaults, 2u);
}

TEST_F(ScriptTriggerTest, FullEntryPoolRefusesTheNewEntry)
{
    StartTriggers();
    // Fills the pool through volume 1 and then tries volume 0. The volumes draw on one shared
    // pool, so a crowded volume can shut out another.
    for (uint32_t i = 0; i < kScriptEntryPool; ++i)
        ScriptPostMessageId(101, 0, 1, int32_t(i));
    EXPECT_EQ(ScriptGetFreeEntryCount(), 0u);
    ScriptPostMessageId(101, 0, 0, 999);
    // A refused enter must leave both count and flags alone, or the volume would report an
    // occupant that has no entry.
    EXPECT_EQ(Volume(0).m_nEntryCount, 0);
    EXPECT_EQ(Volume(0).m_nFlags, 0);
    EXPECT_NE(std::string(ScriptGetLastFault()).find("trigger entries"), std::string::npos);
}

TEST_F(ScriptTriggerTest, LeaveAllVolumesPostsPlayerLeaves)
{
    StartTriggers();
    ScriptPostPersoEnter(0, 4);
    ScriptPostPersoEnter(1, 4);
    ScriptLeaveAllVolumes(4);
    // No tick has run since the call, so this sees the posted leaves and not the clean-up.
    EXPECT_FALSE(ScriptVolumeContains(0, 4));
    EXPECT_FALSE(ScriptVolumeContains(1, 4));
}

TEST_F(ScriptTest, ForEachVisitsEntriesThatHaveNotLeft)
{
    CScriptAssembler a;
    const uint32_t sum = a.AddVariable(0);
    const uint32_t after = a.AddVariable(0);
    const uint32_t vol = a.AddVolume();
    a.BeginObject();
    a.BeginReaction();
    a.OpLabel(FOREACH, {vol}, "next");
    // The body runs once per entry and its END goes back for the next one; RPUSH 0 pushes the
    // entry's instance. With 11 and 33 still inside and 22 gone, sum goes 0, then 0 * 100 + 33 =
    // 33, then 33 * 100 + 11 = 3311. An empty list goes straight to "next".
    a.Op(LOAD, {sum}).Op(PUSH, {100}).Op(MUL).Op(RPUSH, {0}).Op(ADD).Op(STORE, {sum}).Op(END);
    a.Label("next");
    a.Op(PUSH, {1}).Op(STORE, {after});
    a.EndObject();
    Start(a);
    ScriptSetObjectBits(0, 1);
    TickAt(20);
    EXPECT_EQ(ScriptGetVariable(sum), 0);
    EXPECT_EQ(ScriptGetVariable(after), 1);

    ScriptPostMessageId(101, 0, int32_t(vol), 11);
    ScriptPostMessageId(101, 0, int32_t(vol), 22);
    ScriptPostMessageId(101, 0, int32_t(vol), 33);
    ScriptPostMessageId(102, 0, int32_t(vol), 22);
    // Set back to 0 so that the 1 read below shows the code after the loop was reached again.
    ScriptSetVariable(after, 0);
    ScriptSetObjectBits(0, 2);
    TickAt(40);
    EXPECT_EQ(ScriptGetVariable(sum), 3311); // newest first
    EXPECT_EQ(ScriptGetVariable(after), 1);
}

TEST_F(ScriptTest, ConsecutiveVolumeTicks)
{
    CScriptAssembler a;
    const uint32_t res = a.AddVariable(0);
    a.AddVolume();
    a.AddVolume();
    a.BeginObject();
    a.BeginReaction();
    // Clears the result first, so a 1 from an earlier check cannot be mistaken for a new one.
    a.Op(PUSH, {0}).Op(STORE, {res}).Op(CONSEC, {0, 1});
    a.OpLabel(JF, {}, "end");
    a.Op(PUSH, {1}).Op(STORE, {res});
    a.Label("end");
    a.EndObject();
    Start(a);
    auto check = [&](uint32_t nFirst, int nGap) {
        ScriptPostMessageId(101, 0, int32_t(nFirst), 1);
        // The clock stays at 20 throughout: the gap is counted in ticks, not in time.
        for (int i = 0; i < nGap; ++i)
            TickAt(20);
        ScriptPostMessageId(101, 0, int32_t(1 - nFirst), 1);
        ScriptSetObjectBits(0, 1);
        TickAt(20);
        ScriptClearObjectBits(0, 1);
        TickAt(20);
        return ScriptGetVariable(res);
    };
    // Only volume 0 followed by volume 1 exactly one tick later counts. The reversed order and a
    // gap of two ticks both give 0.
    EXPECT_EQ(check(0, 1), 1);
    EXPECT_EQ(check(1, 1), 0);
    EXPECT_EQ(check(0, 2), 0);
}

TEST_F(ScriptTest, EveryEntryLeftOrReleased)
{
    CScriptAssembler a;
    const uint32_t left = a.AddVariable(0);
    const uint32_t released = a.AddVariable(0);
    const uint32_t vol = a.AddVolume();
    const uint32_t col = a.AddCollision();
    a.BeginObject();
    a.BeginReaction();
    a.Op(PUSH, {0}).Op(STORE, {left}).Op(PUSH, {0}).Op(STORE, {released});
    // When the test fails, JF skips the store and left keeps its 0. The collision test runs either
    // way, so the two results are independent.
    a.Op(ALLLEFT, {vol});
    a.OpLabel(JF, {}, "collision");
    a.Op(PUSH, {1}).Op(STORE, {left});
    a.Label("collision");
    a.Op(ALLREL, {col});
    a.OpLabel(JF, {}, "end");
    a.Op(PUSH, {1}).Op(STORE, {released});
    a.Label("end");
    a.EndObject();
    Start(a);
    auto run = [&] {
        ScriptSetObjectBits(0, 1);
        TickAt(20);
        ScriptClearObjectBits(0, 1);
        return std::pair(ScriptGetVariable(left), ScriptGetVariable(released));
    };
    // Empty lists: nobody left and nobody released.
    EXPECT_EQ(run(), std::pair(0, 0));

    ScriptPostMessageId(101, 0, int32_t(vol), 11);
    ScriptPostMessageId(101, 0, int32_t(vol), 22);
    ScriptPostCollisionPress(col, 11);
    ScriptPostCollisionPress(col, 22);
    ScriptPostMessageId(102, 0, int32_t(vol), 22);
    ScriptPostCollisionUnpress(col, 22);
    // 22 is out but 11 is still there, so neither test holds. This tick's clean-up then drops the
    // entries of 22.
    EXPECT_EQ(run(), std::pair(0, 0));

    ScriptPostMessageId(102, 0, int32_t(vol), 11);
    ScriptPostCollisionUnpress(col, 11);
    // Only the entries of 11 remain, and both are now marked, so both tests hold. They are read
    // before the clean-up empties the lists.
    EXPECT_EQ(run(), std::pair(1, 1));
}
