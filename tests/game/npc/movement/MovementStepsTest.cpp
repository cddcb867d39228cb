// The movement steps: the turn the shorter way, the side-step and clear-path tests against listed
// characters, the launch of ragdoll bodies, and the walk and run locomotion's orders and speeds.
#include "game/npc/movement/MovementSteps.h"

#include "engine/foundation/math/Angles.h"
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
class CLaunchRecorder : public MorvaEngine::CPhysicsMeshData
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
        CLaunchRecorder body;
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
    CLaunchRecorder other;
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
