// The movement steps: the turn the shorter way, the side-step and clear-path tests against listed
// characters, the launch of ragdoll bodies, the obstacle probe on small built worlds, and the walk and run
// locomotion's orders and speeds.
#include "game/npc/movement/MovementSteps.h"

#include "engine/foundation/math/Angles.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/movement/WalkRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MovementSteps, TurnTowardsTurnsTheShorterWayAndReportsTheEnd)
{
    const float fFrame = GetGameFrameTime();
    SetGameFrameTime(0.1f);
    const float aFrom[3] = {std::cos(6.2f), 0.0f, std::sin(6.2f)}, aTo[3] = {std::cos(0.1f), 0.0f, std::sin(0.1f)};
    float out[3];
    bool bReached = true;
    // 0.5 rad/s x 0.1 s = 0.05 a step; 0.1833 to go through 0.
    EXPECT_FALSE(TurnTowards(out, aFrom, aTo, 0.5f, &bReached));
    EXPECT_FALSE(bReached);
    EXPECT_NEAR(WrapAngle(HeadingFromVector({out[0], out[1], out[2]})), 6.25f, 1e-3f);
    float cur[3] = {out[0], out[1], out[2]};
    int nSteps = 1;
    while (!TurnTowards(out, cur, aTo, 0.5f, &bReached) && nSteps < 10)
    {
        std::copy(out, out + 3, cur);
        ++nSteps;
    }
    EXPECT_EQ(nSteps + 1, 4) << "0.05 three times, then the last 0.0333 ends the turn";
    EXPECT_TRUE(bReached);
    EXPECT_NEAR(HeadingFromVector({out[0], out[1], out[2]}), 0.1f, 1e-4f);
    SetGameFrameTime(fFrame);
}

namespace
{
class CBodyLaunchRecorder : public MorvaEngine::CPhysicsMeshData
{
public:
    int GetBodyCount() override { return 3; }
    void SetFlagAll(int nFlag, bool bValue) override { flags.push_back(bValue ? nFlag : -1); }
    void SetLinearVelocity(int, const float* v) override { linear.push_back({v[0], v[1], v[2]}); }
    void SetAngularVelocity(int, const float* v) override { angular.push_back({v[0], v[1], v[2]}); }
    std::vector<int> flags;
    std::vector<std::vector<float>> linear, angular;
};
} // namespace

TEST(MovementSteps, LaunchedBodiesTakeTheirModesVelocities)
{
    struct
    {
        SLaunchRecord record;
        float fMin, fMax; // of each linear velocity's length
    } const kCases[] = {
        {{{10, 0, 0}, 1.0f, 20.0f, 0.5f, 0}, 7.0f, 13.0f},
        {{{0, 0, 0}, 1.0f, 20.0f, 0.5f, 1}, 10.0f, 20.0f},
        {{{0, 0, 0}, 1.0f, 20.0f, 0.5f, 2}, 0.0f, 0.0f}, // a zero base velocity gives zero
    };
    for (const auto& c : kCases)
    {
        CBodyLaunchRecorder body;
        LaunchPhysicsBodies(c.record, body);
        EXPECT_EQ(body.flags, (std::vector<int>{0, 1, 3}));
        ASSERT_EQ(body.linear.size(), 3u);
        ASSERT_EQ(body.angular.size(), 3u);
        for (const auto& v : body.linear)
        {
            const float f = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            EXPECT_GE(f, c.fMin - 1e-3f) << c.record.nMode;
            EXPECT_LE(f, c.fMax + 1e-3f) << c.record.nMode;
        }
        for (const auto& w : body.angular)
            for (float x : w)
                EXPECT_LE(std::fabs(x), 1.0f);
    }
    CBodyLaunchRecorder other;
    SLaunchRecord unknown;
    unknown.nMode = 7;
    LaunchPhysicsBodies(unknown, other);
    EXPECT_TRUE(other.linear.empty()) << "another mode sets the switches only";
}

TEST(MovementSteps, AtHalfLifeTheDependentRunGoesHalfWay)
{
    SNpcParams p;
    p.SetInt("walkAnim", 1);
    p.SetFloat("speedWalk", 90.0f);
    p.SetFloat("turnSpeedWalk", 3.0f);
    p.SetInt("run33Anim", 2);
    p.SetInt("run66Anim", 3);
    p.SetInt("run100Anim", 4);
    p.SetFloat("speedRun0", 100.0f);
    p.SetFloat("speedRun100", 400.0f);
    p.SetFloat("turnSpeedRun0", 1.0f);
    p.SetFloat("turnSpeedRun100", 5.0f);
    CGameComponent_Move_WalkRun_Dependent_Life move(p);
    EXPECT_FLOAT_EQ(move.RunSpeedAt(0.5f), 250.0f);
    EXPECT_FLOAT_EQ(move.RunSpeedAt(0.0f), 100.0f);
    EXPECT_FLOAT_EQ(move.RunSpeedAt(2.0f), 400.0f) << "clamped";
    // Orders read their payloads whole; a point that is no number is no order.
    SMoveToPoint order;
    const float bad[4] = {1.0f, std::nanf(""), 0.0f, 0.0f};
    EXPECT_FALSE(order.Read(bad, 13));
    EXPECT_FALSE(order.Read(bad, 12));
}

namespace
{
// An obstacle 100 units ahead of feet at the origin facing +x: its front face at x = 100, its top at the
// given height and of the given depth, with or without ground beyond it; optionally leaning (the top edge
// moved that far along +x) and with walls on its top on either side of the probe's line.
struct SProbeWorld
{
    float fTop = 100.0f;
    float fDepth = 50.0f;
    bool bGroundBeyond = true;
    float fLean = 0.0f;
    float fSideOne = 0.0f; // a wall on the top at z = -fSideOne (0: none), facing +z
    float fSideTwo = 0.0f; // a wall on the top at z = +fSideTwo (0: none), facing -z
};

SWorldFileData BuildProbeWorld(const SProbeWorld& w)
{
    CWorldBuilder b({-400, -200, -400}, {900, 600, 400}, 1, 1, 1);
    const float x0 = 100.0f, x1 = x0 + w.fLean, x2 = x1 + w.fDepth, y = w.fTop;
    b.AddFloor(0.0f, -400.0f, x0, -400.0f, 400.0f);
    if (w.bGroundBeyond)
        b.AddFloor(0.0f, x2, 900.0f, -400.0f, 400.0f);
    b.AddPolygon({{x0, 0.0f, -400.0f}, {x0, 0.0f, 400.0f}, {x1, y, 400.0f}, {x1, y, -400.0f}}); // front
    b.AddFloor(y, x1, x2, -400.0f, 400.0f);                                                         // top
    b.AddWallFacingPlusX(x2, 0.0f, y, -400.0f, 400.0f);                                              // back
    if (w.fSideOne > 0.0f)
        b.AddPolygon({{x1, y, -w.fSideOne}, {x2, y, -w.fSideOne}, {x2, y + 150.0f, -w.fSideOne}, {x1, y + 150.0f, -w.fSideOne}});
    if (w.fSideTwo > 0.0f)
        b.AddPolygon({{x1, y + 150.0f, w.fSideTwo}, {x2, y + 150.0f, w.fSideTwo}, {x2, y, w.fSideTwo}, {x1, y, w.fSideTwo}});
    return b.Build();
}
} // namespace

TEST(MovementSteps, TheObstacleProbeClimbsOrVaultsOnlyWhatItMay)
{
    struct
    {
        const char* pName;
        SProbeWorld world;
        int32_t nPass;
        float fLanding; // checked when there is a pass
        float fStartZ;  // the aligned start's z, checked when there is a pass
    } const kCases[] = {
        {"top 60 above the feet, thin: vault onto the ground", {60.0f}, SObstacleProbe::e_PassVault, 0.0f, 0.0f},
        {"top 145 above the feet, thin: vault", {145.0f}, SObstacleProbe::e_PassVault, 0.0f, 0.0f},
        {"top 55: too low", {55.0f}, SObstacleProbe::e_PassNone, 0.0f, 0.0f},
        {"top 150: too high", {150.0f}, SObstacleProbe::e_PassNone, 0.0f, 0.0f},
        {"top 100, deep: climb onto it", {100.0f, 400.0f}, SObstacleProbe::e_PassClimb, 100.0f, 0.0f},
        {"landing exactly 60 above the feet: no pass", {60.0f, 400.0f}, SObstacleProbe::e_PassNone, 0.0f, 0.0f},
        {"nothing beyond: vault and fall", {100.0f, 50.0f, false}, SObstacleProbe::e_PassVaultFall, -500.0f, 0.0f},
        {"side walls 80 apart", {100.0f, 50.0f, true, 0.0f, 40.0f, 40.0f}, SObstacleProbe::e_PassNone, 0.0f, 0.0f},
        {"side walls 100 apart", {100.0f, 50.0f, true, 0.0f, 50.0f, 50.0f}, SObstacleProbe::e_PassVault, 0.0f, 0.0f},
        {"one side wall 20 away: the ledge point moves to 45 from it",
         {100.0f, 50.0f, true, 0.0f, 20.0f}, SObstacleProbe::e_PassVault, 0.0f, 25.0f},
        {"a wall leaning back 20 over 100", {100.0f, 50.0f, true, 20.0f}, SObstacleProbe::e_PassNone, 0.0f, 0.0f},
    };
    for (const auto& c : kCases)
    {
        CKelvarWorld world(nullptr);
        ASSERT_TRUE(world.LoadFromData(BuildProbeWorld(c.world), "probe")) << c.pName;
        SObstacleProbeRequest request;
        request.fDistance = 45.0f;
        SObstacleProbe probe;
        ProbeObstacle(&probe, request);
        EXPECT_EQ(probe.nPass, c.nPass) << c.pName;
        if (c.nPass == SObstacleProbe::e_PassNone || probe.nPass != c.nPass)
            continue;
        EXPECT_NEAR(probe.fLandingHeight, c.fLanding, 0.5f) << c.pName;
        // The start stands the kept distance in front of the wall, 100 below the top, facing the wall.
        EXPECT_NEAR(probe.aStart[0], 100.0f - 45.0f, 0.5f) << c.pName;
        EXPECT_NEAR(probe.aStart[1], c.world.fTop - 100.0f, 0.5f) << c.pName;
        EXPECT_NEAR(probe.aStart[2], c.fStartZ, 0.5f) << c.pName;
        EXPECT_NEAR(probe.aFacing[0], 1.0f, 1e-4f) << c.pName;
    }
}
