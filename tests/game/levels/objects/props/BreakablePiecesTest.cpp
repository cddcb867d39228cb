// Breakable pieces over a real physics engine: the thresholds the bone names give, the break at the
// threshold with its upward throw, the fade between 3 and 5 seconds, the repair that puts a piece back, and
// the bones beyond the 48 that carry an alpha.
#include "game/levels/objects/props/BreakablePieces.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/session/MainGameValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
TEST(BreakablePieceNames, TheBoneNameGivesTheThreshold)
{
    // The prefix counts in either case but needs its underscore and a number after it. No
    // threshold is -1 and not 0, because 0 is a real one: the piece that breaks at zero life.
    const struct
    {
        const char* pName;
        int32_t nThreshold;
    } cases[] = {{"SK_50", 50}, {"sk_0", 0}, {"SK_100", 100}, {"SK_", -1}, {"Root", -1}, {"sk50", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CBreakablePieces::ThresholdFromName(c.pName), c.nThreshold) << (c.pName ? c.pName : "(null)");
}

class BreakablePiecesTest : public ::testing::Test
{
protected:
    // Not 100, so that life and percent differ: 50 percent is a life of 100. Comparing the raw
    // life with a threshold would fail these tests.
    static constexpr float kMaxLife = 200.0f;
    static constexpr float kFrame = 0.5f;

    void SetUp() override
    {
        m_pEngine.reset(CPhysicsEngine::Create());
        // Without gravity, a moving piece owes its speed to the throw.
        m_pEngine->SetGravity(0, 0, 0);
        // The frame time is shared by the whole program, so the old value is kept for TearDown.
        m_fPreviousFrame = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        // Four bones: SK_50 on bone 1, sk_0 on bone 2, SK_100 on bone 60 (beyond the alphas), the root.
        Build({{"SK_50", 1}, {"sk_0", 2}, {"SK_100", 60}, {"Root", 0}});
    }
    void Build(const std::vector<std::pair<std::string, int32_t>>& bones)
    {
        // Build can run a second time within a test. The pieces go first, because the description
        // they were set up from is rewritten next.
        m_Pieces.Release();
        m_Desc.m_aBodies.clear();
        for (const auto& [name, node] : bones)
        {
            SPhysicsBodyDesc body;
            body.m_aBoxes.push_back(SPhysicsBoxDesc{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {5, 5, 5}});
            body.m_nNode = node;
            body.m_nNameId = RegisterName(name.c_str());
            // Registering fails with a negative id as long as there is no name dictionary. The
            // first test to get here creates the arena and the dictionary and registers again;
            // later ones find them in place.
            if (body.m_nNameId < 0)
            {
                MorvaEngine::CreateMainArena(4 << 20);
                ASSERT_TRUE(InitNameDictionary(8, 256));
                body.m_nNameId = RegisterName(name.c_str());
            }
            m_Desc.m_aBodies.push_back(body);
        }
        m_Pieces.SetupFromDescription(&m_Instance, &m_Desc, kMaxLife);
        ASSERT_NE(m_Pieces.GetBodySet(), nullptr);
    }
    void TearDown() override
    {
        // The bodies belong to the physics engine, so the pieces have to let go of them before the
        // engine is destroyed.
        m_Pieces.Release();
        m_pEngine.reset();
        SetGameFrameTime(m_fPreviousFrame);
    }
    // Life in percent of the maximum.
    bool At(float fPercent) { return m_Pieces.Update(kMaxLife * fPercent / 100.0f); }
    // The index is the place in the list given to Build, not the bone: SK_100 is piece 2 although
    // it sits on bone 60.
    bool Broken(int32_t n) const { return m_Pieces.GetPiece(n).bBroken != 0; }

    std::unique_ptr<CPhysicsEngine> m_pEngine;
    CMorvaInstance m_Instance;
    SPhysicsMeshDesc m_Desc;
    CBreakablePieces m_Pieces;
    float m_fPreviousFrame = 0.0f;
};

TEST_F(BreakablePiecesTest, PiecesBreakExactlyAtTheirThreshold)
{
    // Update returns true when a piece breaks in that very call. A piece breaks once life is at or
    // below its threshold, so 100 percent is already enough for SK_100.
    EXPECT_TRUE(At(100.0f)) << "SK_100 breaks at the first update at full life";
    EXPECT_TRUE(Broken(2));
    EXPECT_FALSE(Broken(0));
    // A life of 101 out of 200 is 50.5 percent, just above the threshold; rounding down to 50
    // would break the piece too early.
    EXPECT_FALSE(At(50.5f));
    EXPECT_FALSE(Broken(0));
    EXPECT_TRUE(At(50.0f));
    EXPECT_TRUE(Broken(0));
    EXPECT_FALSE(Broken(1)) << "SK_0 waits for zero life";
    EXPECT_FALSE(At(0.1f));
    EXPECT_TRUE(At(0.0f));
    EXPECT_TRUE(Broken(1));
    EXPECT_FALSE(Broken(3)) << "a bone without a number never breaks";
    int32_t anBones[8];
    // The bones come back in the order of the pieces, including the one without a threshold, so
    // the count is 4.
    ASSERT_EQ(m_Pieces.GetPieceBones(anBones, 8), 4);
    EXPECT_EQ(anBones[2], 60);
}

TEST_F(BreakablePiecesTest, ABrokenPieceIsThrownUpward)
{
    // 40 percent is below 50, so piece 0 breaks. One physics step then runs before its velocity is
    // read.
    At(40.0f);
    m_pEngine->StartStep(1.0f / 60.0f);
    m_pEngine->WaitStep();
    float afVelocity[3];
    m_Pieces.GetBodySet()->GetLinearVelocity(0, afVelocity);
    const float fSpeed = std::sqrt(afVelocity[0] * afVelocity[0] + afVelocity[1] * afVelocity[1] + afVelocity[2] * afVelocity[2]);
    EXPECT_GT(fSpeed, 0.0f);
    // The throw may go sideways but not down, so zero is allowed for the vertical part.
    EXPECT_GE(afVelocity[1], 0.0f);
}

// A broken piece takes part in the world's collisions (the set's filter follows the set's switches only):
// it comes down on the ground and lies there, while the pieces still on stay where they are.
TEST_F(BreakablePiecesTest, ABrokenPieceLandsOnTheGroundAndThePiecesStillOnStayPut)
{
    m_pEngine->SetGravity(0.0f, -400.0f, 0.0f); // the world's own
    RandomSeed(7);                                // one throw, whatever ran before
    // Two triangles form a square 10000 wide at height -100, wide enough for the thrown piece to
    // stay on it. The index order makes both faces point up.
    const float afFloor[] = {-5000, -100, -5000, 5000, -100, -5000, 5000, -100, 5000, -5000, -100, 5000};
    const int32_t anFloor[] = {0, 2, 1, 0, 3, 2};
    auto* pImpl = static_cast<MorvaEngine::CPhysicsEngineImpl*>(m_pEngine.get());
    pImpl->BuildStaticLevelFromTriangles(afFloor, 4, anFloor, 2);
    ASSERT_TRUE(pImpl->HasStaticLevel());
    float afStill[3], afStillAfter[3], afBroken[3];
    m_Pieces.GetBodySet()->GetPosition(0, afStill);
    ASSERT_TRUE(At(75.0f)); // SK_100 breaks, SK_50 and sk_0 stay on
    ASSERT_TRUE(Broken(2));
    ASSERT_FALSE(Broken(0));
    // 240 steps of 1/60 s are 4 seconds. A fall of 100 under gravity 400 takes about 0.7 s, which
    // leaves time for the upward throw and for coming to rest.
    for (int i = 0; i < 240; ++i)
    {
        m_pEngine->StartStep(1.0f / 60.0f);
        m_pEngine->WaitStep();
    }
    EXPECT_TRUE(m_Pieces.GetBodySet()->GetFlag(CPhysicsMeshData::e_FlagDynamic));
    EXPECT_TRUE(m_Pieces.GetBodySet()->GetFlag(CPhysicsMeshData::e_FlagCollides));
    m_Pieces.GetBodySet()->GetPosition(2, afBroken);
    // The ground is at -100. The window from -130 to -60 leaves room for the size of the box and
    // the way it comes to lie.
    EXPECT_GT(afBroken[1], -130.0f) << "the broken piece fell through the ground from " << afStill[1];
    EXPECT_LT(afBroken[1], -60.0f) << "the broken piece did not come down";
    m_Pieces.GetBodySet()->GetPosition(0, afStillAfter);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(afStillAfter[k], afStill[k], 0.01f) << "axis " << k;
}

TEST_F(BreakablePiecesTest, ABrokenPieceFadesBetweenThreeAndFiveSeconds)
{
    At(50.0f); // breaks: 0 s
    // Alpha is 1 up to 3 s, then 1 - (t - 3) / 2: at 3.5 s that is 0.75. It stays at 0 after 5 s
    // and does not go negative.
    const struct
    {
        float fSeconds;
        float fAlpha;
    } steps[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {2.0f, 1.0f}, {2.5f, 1.0f}, {3.0f, 1.0f},
                 {3.5f, 0.75f}, {4.0f, 0.5f}, {4.5f, 0.25f}, {5.0f, 0.0f}, {5.5f, 0.0f}};
    // Each update after the break adds the 0.5 s frame.
    for (const auto& s : steps)
    {
        At(50.0f);
        EXPECT_FLOAT_EQ(m_Pieces.GetPiece(0).fAlpha, s.fAlpha) << s.fSeconds;
        EXPECT_FLOAT_EQ(m_Pieces.GetBoneAlpha(1), s.fAlpha) << s.fSeconds;
        // At exactly 3 s alpha is still 1, so nothing counts as fading yet. At 5 s and later the
        // piece is invisible and IsFading stays true.
        EXPECT_EQ(m_Pieces.IsFading(), s.fAlpha < 1.0f) << s.fSeconds;
    }
    EXPECT_FALSE(m_Pieces.IsFinished()) << "other pieces are still on";
    EXPECT_FLOAT_EQ(m_Pieces.GetBoneAlpha(60), 1.0f) << "a bone beyond the 48 keeps its drawing";
}

TEST_F(BreakablePiecesTest, HealingPutsThePieceBackInTheSameUpdate)
{
    Build({{"SK_50", 1}, {"Root", 0}});
    // This update breaks the piece at 0 s. The eight that follow add 8 * 0.5 = 4 s, which gives an
    // alpha of 0.5.
    At(50.0f);
    for (int i = 0; i < 8; ++i)
        At(50.0f); // 4 s: half faded
    ASSERT_TRUE(m_Pieces.IsFading());
    // 75 percent is above the threshold again, so the piece is repaired. The result is false
    // because it reports breaks, not repairs.
    EXPECT_FALSE(At(75.0f));
    EXPECT_FALSE(Broken(0));
    EXPECT_FLOAT_EQ(m_Pieces.GetPiece(0).fAlpha, 1.0f);
    EXPECT_TRUE(m_Pieces.IsFading()) << "the update that puts a piece back leaves the drawing as it was";
    At(75.0f);
    EXPECT_FALSE(m_Pieces.IsFading());
    // A reset brings every piece back.
    At(0.0f);
    m_Pieces.Reset();
    for (int32_t n = 0; n < m_Pieces.GetPieceCount(); ++n)
        EXPECT_FALSE(Broken(n)) << n;
}

// With no bodies in the description the setup needs no physics engine, so this test does without
// the fixture. Zero life would break any piece that has a threshold.
TEST(BreakablePiecesWithoutBodies, NothingBreaks)
{
    CMorvaInstance instance;
    SPhysicsMeshDesc empty;
    CBreakablePieces pieces;
    pieces.SetupFromDescription(&instance, &empty, 100.0f);
    EXPECT_FALSE(pieces.Update(0.0f));
    int32_t anBones[2];
    EXPECT_EQ(pieces.GetPieceBones(anBones, 2), 0);
}
} // namespace
