// The player's per-frame update in a small world: standing, walking on the movement goals, falls and
// landings, the overweight fall damage, the push-out of other characters, steep ground and the action
// states' dispatch. Game time is stepped at 1/60 s.
#include "game/player/character/Personnage.h"

#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/world/WorldFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/session/MainGameValues.h"
#include "../PlayerPadKeys.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// All waiting in these tests is counted in frames of this length: 60 frames are one second of game
// time, and a speed of 350 units per second gives at most about 5.8 units a frame.
constexpr float kFrame = 1.0f / 60.0f;

// Ground at y = 0 for -1900 < x < 0, a ledge 100 lower for 0 < x < 400, and 500 lower beyond.
class PlayerMovement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The frame time is a global that outlives the fixture, so the value found here is kept
        // and TearDown puts it back for whatever test runs next.
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        CWorldBuilder builder({-2000, -800, -800}, {1200, 800, 800}, 8, 2, 2);
        // The arguments are the height, then the x range, then the z range. The floors meet at x =
        // 0 and x = 400 without overlapping, so the x of a placement alone decides which floor
        // lies below: -100 at x = 200, -500 at x = 600.
        builder.AddFloor(0.0f, -1900, 0, -700, 700);
        builder.AddFloor(-100.0f, 0, 400, -700, 700);
        builder.AddFloor(-500.0f, 400, 1100, -700, 700);
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->LoadFromData(builder.Build(), "test");
        // The instance table has to be ready before the player is made. No later call adds the
        // player to the world, yet the first test expects to find it there under its own m_nId.
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);
        m_pPlayer = std::make_unique<CPersonnage>();
    }
    void TearDown() override
    {
        // The player goes before the world it is registered in.
        m_pPlayer.reset();
        m_pWorld.reset();
        SetGameFrameTime(m_fFrameBefore);
    }
    // Only moves the player. Whether he stands or falls at the new place is found by the Frames
    // that follow, which is why most tests step once or twice before they measure.
    void Place(float x, float y, float z)
    {
        const float a[3] = {x, y, z};
        m_pPlayer->SetPosition(a, false);
    }
    // The frame lists are swapped before the update, so the update sees the characters that joined
    // since the previous swap. The push test keeps the same order by hand.
    void Frames(int n, bool bSimulate = true)
    {
        for (int i = 0; i < n; ++i)
        {
            CCharacterMessage::SwapFrameLists();
            m_pPlayer->Update(bSimulate);
        }
    }
    // Frames until the player stands again after a fall (at most 10 s).
    int FramesToLand()
    {
        // Counting starts at 1, so a landing gives the number of frames stepped, while -1 means
        // the time ran out. Callers therefore check for a result above 0.
        for (int i = 1; i <= 600; ++i)
        {
            Frames(1);
            // Ground contact and the fall controller's state are separate, and both must agree.
            // The check follows a step, so it reads the state belonging to the new position.
            if (m_pPlayer->IsOnGround() && m_pPlayer->GetFall().GetState() != CPersoFall::e_Falling &&
                m_pPlayer->GetFall().GetState() != CPersoFall::e_HardFalling)
                return i;
        }
        return -1;
    }

    float m_fFrameBefore = 0.0f;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PlayerMovement, APlayerInTheWorldStandsOnItsFloorAndLogsItOnce)
{
    EXPECT_EQ(m_pWorld->GetInstance(m_pPlayer->m_nId), m_pPlayer.get()) << "the player joined the world";
    // He starts 0.1 above the floor, so the later check for a height within 0.01 of 0 also shows
    // that he settled onto it.
    Place(-200, 0.1f, 50);
    // Standing before any spawn (the start placement) logs nothing.
    const std::string before = testsupport::CaptureLog([&] { Frames(5); });
    EXPECT_EQ(before.find("stands at"), std::string::npos) << before;
    EXPECT_FALSE(m_pPlayer->HasStoodOnce());
    m_pPlayer->MarkSpawned();
    const std::string log = testsupport::CaptureLog([&] { Frames(30); });
    EXPECT_TRUE(m_pPlayer->HasStoodOnce());
    EXPECT_TRUE(m_pPlayer->IsOnGround());
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().y, 0.0f, 0.01f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, -200.0f, 0.01f) << "no input, no move";
    EXPECT_NE(log.find("Player 0 stands at (-200, 0, 50)"), std::string::npos) << log;
    // The first and the last match being at the same place means there is a single match. A log
    // with no match would pass this line too, so the check above it is needed as well.
    EXPECT_EQ(log.find("stands at"), log.rfind("stands at")) << "once per spawn";
}

TEST_F(PlayerMovement, AHundredUnitDropLandsWithTheLandingAnimationAndNoDamage)
{
    m_pPlayer->GetInventory()->SetCarriedWeight(300.0f); // overloaded: only a hard landing would hurt
    Place(200, 0, 0);
    const int n = FramesToLand();
    ASSERT_GT(n, 0);
    Frames(1); // the landed state starts the landing in the next call
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().y, -100.0f, 0.01f);
    EXPECT_FLOAT_EQ(m_pPlayer->GetLife(), m_pPlayer->GetMaxLife());
    EXPECT_EQ(m_pPlayer->GetFall().GetLandingAnimation(), CPersoFall::kLandingAnimation);
    EXPECT_TRUE(m_pPlayer->GetFall().IsLanding());
    const float fLanding = m_pPlayer->GetFall().GetLandingTime();
    Frames(3);
    EXPECT_LT(m_pPlayer->GetFall().GetLandingTime(), fLanding) << "the landing time counts down";
}

TEST_F(PlayerMovement, AFallOver350UnitsHurtsOnlyAnOverloadedPlayer)
{
    // Full fall damage from twice the carrying limit; a full damage takes half the maximum life.
    testsupport::CTempRunFolder run;
    // The current tuning is copied whole and three entries are then changed, so the file written
    // below alters nothing else for the player.
    float afValues[CFileVar::kCount];
    for (int i = 0; i < CFileVar::kCount; ++i)
        afValues[i] = CFileVar::GetValue(i);
    afValues[146] = 100.0f; // the carrying limit
    afValues[155] = 200.0f;
    afValues[156] = 50.0f;
    ASSERT_TRUE(WriteTuningFile(run.File("Tuning.dat").c_str(), afValues));
    ASSERT_TRUE(CFileVar::Load(run.File("Tuning.dat").c_str()));
    // The object itself is not used again; it is made for what its constructor does. It must come
    // after the load, or the limit would be taken from the old tuning.
    const CPersoStats limit(nullptr); // stats made under this tuning set the table's limit (stat 44)

    // Worked through for weight 150: the encumbrance is 1.5, half-way from 1 (no damage) to 2
    // (full damage). Full damage is half of a maximum life of 100, so 25 is taken and 100 becomes
    // 75. The same 25 is more than a life of 20, which ends at 0 rather than below it. Weight 400
    // is far past 2 and still costs only 50.
    const struct
    {
        float fWeight; // the encumbrance is weight / 100
        float fLifeBefore;
        float fExpectedLife;
        bool bDown;
    } cases[] = {
        {100.0f, 100.0f, 100.0f, false}, // encumbrance 1: a hard landing without damage
        {150.0f, 100.0f, 75.0f, false},  // half-way to the limit: half of the full damage
        {400.0f, 100.0f, 50.0f, false},  // beyond the limit: the full damage
        {150.0f, 20.0f, 0.0f, true},     // life reaching 0 knocks the player down
    };
    for (const auto& c : cases)
    {
        // The cases share one player, so the life lost and the knocked-down state of the case
        // before must be cleared first.
        m_pPlayer->ResetState(true);
        // AddLife takes a difference, so the present life is subtracted to reach an exact value:
        // from 100, a target of 20 adds -80.
        m_pPlayer->AddLife(c.fLifeBefore - m_pPlayer->GetLife(), false);
        m_pPlayer->GetInventory()->SetCarriedWeight(c.fWeight);
        Place(600, 0, 0); // 500 above the ground
        Frames(1);
        ASSERT_GT(FramesToLand(), 0) << c.fWeight;
        Frames(1);
        EXPECT_NEAR(m_pPlayer->GetLogicalPosition().y, -500.0f, 0.01f);
        EXPECT_NEAR(m_pPlayer->GetLife(), c.fExpectedLife, 0.01f) << c.fWeight;
        EXPECT_EQ(m_pPlayer->IsDown(), c.bDown) << c.fWeight;
        // Compared in both directions: a player who is not down must not be in the last-stand
        // state either.
        EXPECT_EQ(m_pPlayer->GetActionState() == e_PersoState_LastStand, c.bDown);
        EXPECT_FALSE(m_pPlayer->GetFall().IsLanding()) << "a hard landing plays no landing animation";
    }
    // The tuning is shared by the whole program, so the changed limits must not reach later tests.
    CFileVar::ResetToDefaults();
}

TEST_F(PlayerMovement, AWithoutSimulationAndClimbingKeepThePlayerWhereItIs)
{
    Place(200, 0, 0); // in the air above the ledge
    Frames(20, false);
    EXPECT_FLOAT_EQ(m_pPlayer->GetLogicalPosition().y, 0.0f) << "no resolution without simulation";
    EXPECT_FALSE(m_pPlayer->IsSimulating());

    // The steps of this test build on each other: he is never placed again, so each check for
    // height 0 relies on the earlier states having left him hanging at the start height.
    m_pPlayer->SetActionState(e_PersoState_Climb);
    Frames(20);
    EXPECT_FLOAT_EQ(m_pPlayer->GetLogicalPosition().y, 0.0f) << "state 19: neither step nor resolve";
    EXPECT_EQ(m_pPlayer->GetFall().GetState(), CPersoFall::e_Grounded) << "the fall controller did not run";

    m_pPlayer->SetActionState(e_PersoState_Reserved2);
    Frames(20);
    EXPECT_FLOAT_EQ(m_pPlayer->GetLogicalPosition().y, 0.0f) << "state 2: the step without resolve";

    m_pPlayer->SetActionState(e_PersoState_Free);
    Frames(20);
    EXPECT_LT(m_pPlayer->GetLogicalPosition().y, -1.0f) << "free: falling";
}

TEST_F(PlayerMovement, TheMovementGoalsWalkTurnAndSprintThePlayer)
{
    inputtest::CFakeInputScope input;
    inputtest::CMessageRecorder boxes;
    CPaddleManager manager;
    const int scans[] = {0x11, 0x1F, 0x1E, 0x20, 0x2A}; // forward, back, left, right, sprint
    const int goals[] = {0, 1, 2, 3, 26};
    // The two arrays are paired by index: scans[2], 0x1E, drives goal 2, left.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(manager.SetLinkKeyboard(0, goals[i], KeyOfScanCode(scans[i])));
    manager.SetPlayerPaddle(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        manager.Update(kFrame); // a freshly linked button is inhibited for 0.1 s
    m_pPlayer->Init(0);
    Place(-1500, 0, -600);
    Frames(2);
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            // The paddle manager is updated before the player, so each player frame reads the key
            // state of that same frame.
            manager.Update(kFrame);
            Frames(1);
        }
    };

    // One second forward along the camera's forward (+z without a camera).
    input.m_backend.Key(scans[0], true);
    step(60);
    SVec3 p = m_pPlayer->GetLogicalPosition();
    // The window follows from the run speed: one second at 350 units per second cannot exceed 350,
    // with 1 to spare for rounding, and the lower bound of 250 leaves room for the ramp up from
    // rest.
    EXPECT_GT(p.z, -600.0f + 250.0f);
    EXPECT_LT(p.z, -600.0f + 351.0f) << "at most the run speed";
    EXPECT_NEAR(p.x, -1500.0f, 2.0f);
    EXPECT_NEAR(p.y, 0.0f, 0.01f);
    input.m_backend.Key(scans[0], false);
    // Half a second lets the speed ramp run down before the position is noted; the ten frames
    // after it must then add nothing.
    step(30);
    const SVec3 stopped = m_pPlayer->GetLogicalPosition();
    step(10);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, stopped.z, 0.01f) << "released: the ramp fell to rest";

    // Right: the facing turns towards +x and the player follows it.
    input.m_backend.Key(scans[3], true);
    step(60);
    float d[3];
    m_pPlayer->GetDirection(d);
    EXPECT_GT(d[0], 0.9f);
    // The bound is much lower than for walking forward because part of this second goes into
    // turning from +z to +x.
    EXPECT_GT(m_pPlayer->GetLogicalPosition().x, -1500.0f + 100.0f);
    input.m_backend.Key(scans[3], false);

    // Sprinting keeps running at the maximum with the stick released.
    input.m_backend.Key(scans[4], true);
    // The first 30 frames let the speed settle and are not measured. He still faces +x from the
    // step before, so x alone gives the distance: 350 units per second for half a second is 175.
    step(30);
    const float x0 = m_pPlayer->GetLogicalPosition().x;
    step(30);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x - x0, 350.0f * 0.5f, 5.0f);
    input.m_backend.Key(scans[4], false);
    EXPECT_TRUE(boxes.m_texts.empty()) << "goals the paddle lacks are read as released, silently";
}

TEST_F(PlayerMovement, TheStrafeSpeedRisesFromRestToItsMaximumInAThirdOfASecond)
{
    constexpr int kRightScan = 0x20;
    playertest::CPadKeys keys({{3, kRightScan}});
    m_pPlayer->Init(0);
    Place(-1500, 0, 0);
    CPersoMover& mover = m_pPlayer->GetMover();
    mover.SetStrafe(true);
    keys.Down(kRightScan);
    // This call already counts as one frame of acceleration. At 1000 units per second squared a
    // frame adds 16.67, so with the 8 frames below it makes 9 steps and 150. Eight more give
    // 283.3, and the 18th step reaches 300. Dropping or adding a call here shifts all the expected
    // speeds.
    mover.UpdateStrafe();
    auto strafeFrames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            keys.Hold();
            mover.UpdateStrafe();
        }
        const SVec3& v = mover.GetVelocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    };
    EXPECT_NEAR(strafeFrames(8), 150.0f, 0.1f) << "1000 units per second squared";
    EXPECT_LT(strafeFrames(8), 300.0f - 10.0f);
    EXPECT_NEAR(strafeFrames(1), 300.0f, 0.01f) << "300 after 0.3 s";
    EXPECT_NEAR(strafeFrames(30), 300.0f, 0.01f) << "and no more";
    const SVec3& v = mover.GetVelocity();
    EXPECT_NEAR(v.x, 300.0f, 0.01f) << "sideways along the camera's right";
    keys.Up(kRightScan);
    mover.UpdateStrafe();
    // The update just above is the first slowing step, so these two make three: 300 less 3 times
    // 16.67 is 250.
    EXPECT_NEAR(strafeFrames(2), 250.0f, 0.1f) << "released: it slows at the same rate";
}

TEST_F(PlayerMovement, OtherCharactersPushAStandingPlayerAtMostRootTwentyAFrame)
{
    Place(-300, 0, 0);
    Frames(2);
    class CPusher : public CCharacterMessage
    {
    public:
        void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
        void GetDirection(float* p) override { p[0] = 1, p[1] = p[2] = 0; }
        void SetDirection(const float*) override {}
        float GetRadius() override { return 40.0f; }
        float GetHeight() override { return 180.0f; }
    };
    CPusher pusher;
    // The pusher stands 20 units to the +x side of the player, well within its own radius of 40,
    // so the two overlap and the push must point towards -x.
    const float at[3] = {-280, 0, 0};
    pusher.SetPosition(at, false);
    const struct
    {
        uint32_t nSubtype;
        bool bPushes;
    } cases[] = {{60, false}, {17, true}};
    for (const auto& c : cases)
    {
        pusher.SetGameTypeSubtype(c.nSubtype);
        const SVec3 before = m_pPlayer->GetLogicalPosition();
        // It joins before the swap and the swap comes before the update; in another order this
        // update would not see the pusher. Joining is repeated for each case because each case
        // swaps the lists again.
        pusher.AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
        const SVec3 moved = m_pPlayer->GetLogicalPosition() - before;
        if (c.bPushes)
        {
            EXPECT_LT(moved.x, -0.1f) << "pushed away from the pusher";
            EXPECT_NEAR(Length(moved), std::sqrt(20.0f), 0.01f);
        }
        else
            EXPECT_NEAR(Length(moved), 0.0f, 1e-4f) << "a standing player is pushed by sub-kind 17 only";
    }
    // A move into a character from the front does not slide back.
    SVec3 move(10.0f, 0.0f, 0.0f);
    pusher.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    const float face[3] = {m_pPlayer->GetLogicalPosition().x + 50.0f, 0, 0};
    // The pusher now stands 50 units ahead, in the path of the 10-unit move. The function is
    // called directly and changes the move through the pointer, so the result can be read without
    // stepping a frame.
    pusher.SetPosition(face, false);
    m_pPlayer->ResolveCharacterPush(m_pPlayer->GetLogicalPosition(), &move);
    EXPECT_EQ(move, SVec3()) << "a reversed push yields no move";
    CCharacterMessage::SwapFrameLists();
}

// A level whose kill volume is everything right of x = -100 (above the pit), with one path node or none.
class CPitLevel : public IPersoLevelQueries
{
public:
    bool IsInKillVolume(const SVec3& v) const override { return v.x > -100.0f; }
    bool FindNearestPathNode(const SVec3& vPoint, float fMaxRise, SVec3* pOut) const override
    {
        // The height difference counts both up and down, while the sideways distance is ignored.
        // When no node qualifies, the output is left untouched and only the return value tells the
        // caller.
        if (!m_bNode || std::fabs(m_vNode.y - vPoint.y) > fMaxRise)
            return false;
        *pOut = m_vNode;
        return true;
    }
    bool m_bNode = true;
    // The node is off the line z = 0 that the player walks along, so arriving at z = 40 can only
    // come from being put there.
    SVec3 m_vNode{-700.0f, 0.0f, 40.0f};
};

TEST_F(PlayerMovement, WalkingIntoAKillVolumePutsThePlayerBackAndLocksHisMovement)
{
    constexpr int kRightScan = 0x20, kLeftScan = 0x1E;
    const struct
    {
        bool bNode;
        const char* pWhere;
    } cases[] = {{true, "on the path node"}, {false, "on the last safe position"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhere);
        CPitLevel level;
        level.m_bNode = c.bNode;
        CPersonnage::SetLevelQueries(&level);
        playertest::CPadKeys keys({{2, kLeftScan}, {3, kRightScan}});
        m_pPlayer->Init(0);
        m_pPlayer->ResetState(true);
        Place(-300, 0, 0);
        Frames(2);
        keys.Down(kRightScan);
        int n = 0;
        // Stops in the frame the lock appears, so the position read afterwards is the one he was
        // put back to. The volume begins 200 units from the start, and two seconds are ample to
        // get there.
        for (; n < 120 && m_pPlayer->GetMovementLock() <= 0.0f; ++n)
        {
            keys.Hold();
            Frames(1);
            EXPECT_LE(m_pPlayer->GetLogicalPosition().x, -100.0f) << "never kept inside the volume";
        }
        ASSERT_GT(m_pPlayer->GetMovementLock(), 4.4f) << "locked for 4.5 s after " << n << " frames";
        const SVec3 p = m_pPlayer->GetLogicalPosition();
        if (c.bNode)
        {
            EXPECT_NEAR(p.x, -700.0f, 0.01f);
            EXPECT_NEAR(p.z, 40.0f, 0.01f);
        }
        else
        {
            EXPECT_GT(p.x, -300.0f) << "where he last stood outside it";
            EXPECT_LE(p.x, -100.0f);
        }
        EXPECT_NEAR(p.y, 0.0f, 0.01f) << "snapped to the floor";
        EXPECT_TRUE(m_pPlayer->IsOnGround());
        // Held against the lock he stays; once it ran out he walks again.
        for (int i = 0; i < 60; ++i)
        {
            keys.Hold();
            Frames(1);
        }
        EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, p.x, 0.5f) << "the lock holds him";
        keys.Up(kRightScan);
        // With the 60 frames already spent, this makes about 5.5 s, so the lock of 4.5 s has
        // surely run out. The key is up meanwhile, so he does not walk back into the volume.
        Frames(int(4.5f / kFrame));
        // He walks left, away from the volume; going right could put him back and lock him again.
        keys.Down(kLeftScan);
        for (int i = 0; i < 20; ++i)
        {
            keys.Hold();
            Frames(1);
        }
        EXPECT_LT(m_pPlayer->GetLogicalPosition().x, p.x - 10.0f) << "he walks again";
        keys.Up(kLeftScan);
        // The queries are held by pointer and the level is local to this pass of the loop, so the
        // pointer must be cleared before the level goes.
        CPersonnage::SetLevelQueries(nullptr);
    }
}

TEST_F(PlayerMovement, TheEdgeGuardKeepsAGroundedPlayerOnTheLedgeWhileItRuns)
{
    constexpr int kRightScan = 0x20;
    playertest::CPadKeys keys({{3, kRightScan}});
    m_pPlayer->Init(0);
    m_pPlayer->ResetState(true);
    Place(-60, 0, 0);
    Frames(2);
    m_pPlayer->SetEdgeGuard(1.0f);
    keys.Down(kRightScan);
    // 40 frames are 0.67 s, long enough to cover the 60 units to the edge at x = 0 and still
    // inside the guard's one second.
    for (int i = 0; i < 40; ++i)
    {
        keys.Hold();
        Frames(1);
    }
    EXPECT_TRUE(m_pPlayer->IsOnGround());
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().y, 0.0f, 0.01f) << "still on the upper floor";
    EXPECT_LT(m_pPlayer->GetLogicalPosition().x, 30.0f) << "his feet stay over ground";
    // The guard counts down with game time: afterwards he walks off and falls to the ledge below.
    for (int i = 0; i < 60; ++i)
    {
        keys.Hold();
        Frames(1);
    }
    EXPECT_LE(m_pPlayer->GetEdgeGuard(), 0.0f);
    // The ledge below is at -100, so passing -50 shows a real drop without needing him to have
    // landed.
    EXPECT_LT(m_pPlayer->GetLogicalPosition().y, -50.0f) << "off the edge once the guard ran out";
    keys.Up(kRightScan);
}

// The contact record falls against the player's up vector each frame; a contact its holder fixed keeps the
// gravity it was given, and its first probe runs along it.
TEST_F(PlayerMovement, TheContactFallsAgainstTheUpVectorUnlessItIsHeld)
{
    const struct
    {
        bool bHeld;
        SVec3 vExpected;
    } cases[] = {{false, {0.0f, -1.0f, 0.0f}}, {true, {1.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bHeld ? "held" : "free");
        Place(-300, 0, 0);
        Frames(2);
        SGroundContact& contact = m_pPlayer->GetContactRecord();
        // Gravity is turned sideways on purpose: a free contact must be back at straight down
        // after the frames, while a held one must still show this +x direction.
        contact.SetGravityDirection({1.0f, 0.0f, 0.0f});
        if (c.bHeld)
            contact.m_nState = e_GroundContact_Held;
        Frames(3);
        EXPECT_EQ(contact.m_vGravity, c.vExpected);
        EXPECT_EQ(contact.m_nState == e_GroundContact_Held, c.bHeld) << "a held contact stays held";
        // Resetting ends the hold, so no fixed contact is carried over from a case.
        contact.Reset();
    }
}

TEST_F(PlayerMovement, ADyingPlayersRadiusIsTwiceItsBaseRadius)
{
    Place(-300, 0, 0);
    Frames(1);
    const float fBase = m_pPlayer->GetRadius();
    ASSERT_GT(fBase, 0.0f);
    m_pPlayer->SetActionState(e_PersoState_Dying);
    EXPECT_FLOAT_EQ(m_pPlayer->GetRadius(), 2.0f * fBase);
    // Going back to the free state shows that the doubling depends on the present state and does
    // not build up in a stored radius.
    m_pPlayer->SetActionState(e_PersoState_Free);
    EXPECT_FLOAT_EQ(m_pPlayer->GetRadius(), fBase);
}

TEST(PlayerGround, Normal069IsWalkableAnd068IsNot)
{
    // Just either side of 0.69 (a plane's normal computed from its vertices carries float error).
    for (const float fNormalY : {0.6905f, 0.6795f})
    {
        // A slope rising towards -x with that normal.
        const float fRun = fNormalY / std::sqrt(1.0f - fNormalY * fNormalY); // x per unit of height
        CWorldBuilder builder({-400, -400, -400}, {400, 400, 400}, 2, 2, 2);
        // The slope passes through the origin, where the player is placed. For 0.6905, fRun is
        // about 0.955, so the surface runs from about 105 high at x = -100 to 105 deep at x = 100,
        // inside the world's box of 400.
        builder.AddPolygon({{-100, 100 / fRun, -300}, {-100, 100 / fRun, 300}, {100, -100 / fRun, 300}, {100, -100 / fRun, -300}});
        auto pWorld = std::make_unique<CKelvarWorld>(nullptr);
        pWorld->LoadFromData(builder.Build(), "slope");
        pWorld->InitInstanceTable(4);
        pWorld->SetInstanceCount(0);
        // This test has no fixture, so it saves and restores the global frame time itself.
        const float fFrame = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        {
            // The inner block ends the player's life before the world is freed and the frame time
            // is restored.
            CPersonnage player;
            const float at[3] = {0, 0, 0};
            player.SetPosition(at, false);
            player.Update(true);
            EXPECT_TRUE(player.IsOnGround()) << fNormalY;
            // He counts as on the ground on both slopes, so the contact normal is what tells them
            // apart: the walkable slope keeps its own, and the steeper one leaves straight up, 1.
            // The 0.685 only separates the two test values.
            EXPECT_NEAR(player.GetContactRecord().m_vWorldNormal.y, fNormalY < 0.685f ? 1.0f : fNormalY, 0.002f)
                << "steeper than 0.69 drops the contact: " << fNormalY;
        }
        SetGameFrameTime(fFrame);
    }
}
} // namespace
