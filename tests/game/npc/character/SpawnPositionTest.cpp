// Free spawn positions: without a navigation mesh the point lies within the radius's square around the
// centre and clear of the characters standing there; in a crowd a point still comes after five attempts.
#include "game/npc/character/SpawnPosition.h"

#include "engine/foundation/math/Random.h"
#include "game/levels/level/CharacterMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A character standing at a point.
class CStandingCharacter : public CCharacterMessage
{
public:
    explicit CStandingCharacter(const SVec3& v) { m_vPosition = v; }
    void SetPosition(const float* p, bool) override { m_vPosition = SVec3(p[0], p[1], p[2]); }
    void GetDirection(float* p) override { p[0] = 1.0f, p[1] = 0.0f, p[2] = 0.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 45.0f; }
    float GetHeight() override { return 180.0f; }
};

class SpawnPositionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFreeSpawnRecord();
        CCharacterMessage::ResetCharacterLists();
        RandomSeed(7);
    }
    void TearDown() override
    {
        m_Characters.clear();
        CCharacterMessage::ResetCharacterLists();
        ResetFreeSpawnRecord();
    }
    void Stand(const SVec3& v)
    {
        m_Characters.push_back(std::make_unique<CStandingCharacter>(v));
        m_Characters.back()->AddToLivingList();
    }
    std::vector<std::unique_ptr<CStandingCharacter>> m_Characters;
};

float HorizontalDistance(const SVec3& a, const SVec3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}
} // namespace

TEST_F(SpawnPositionTest, APointWithinTheRadiusClearOfTheCharactersStandingThere)
{
    const SVec3 vCentre(1000.0f, 50.0f, -400.0f);
    // Two characters beside the centre; a radius of 0 starts every candidate on the centre.
    Stand(SVec3(1010.0f, 50.0f, -400.0f));
    Stand(SVec3(1040.0f, 50.0f, -390.0f));
    CCharacterMessage::SwapFrameLists();
    for (const float fRadius : {0.0f, 150.0f, 400.0f})
        for (int i = 0; i < 20; ++i)
        {
            SCOPED_TRACE(fRadius);
            SVec3 v(0.0f, kNoSpawnHeight, 0.0f);
            ASSERT_TRUE(TryFindFreeSpawnPosition(&v, vCentre, fRadius, nullptr));
            EXPECT_EQ(v.y, vCentre.y);
            for (const auto& p : m_Characters)
                EXPECT_GE(HorizontalDistance(v, p->m_vPosition), 80.0f - 0.01f) << "clear of every character";
            EXPECT_LE(std::fabs(v.x - vCentre.x), fRadius + 200.0f);
            EXPECT_LE(std::fabs(v.z - vCentre.z), fRadius + 200.0f);
        }
    // Nobody there: the square of the radius around the centre.
    m_Characters.clear();
    CCharacterMessage::ResetCharacterLists();
    for (int i = 0; i < 50; ++i)
    {
        SVec3 v;
        ASSERT_TRUE(TryFindFreeSpawnPosition(&v, vCentre, 300.0f, nullptr));
        EXPECT_LE(std::fabs(v.x - vCentre.x), 300.0f);
        EXPECT_LE(std::fabs(v.z - vCentre.z), 300.0f);
    }
}

// A crowd that no push clears still gives a point (the fifth candidate), and the callers' answer hook
// with the height of "nothing found" reads as nothing found.
TEST_F(SpawnPositionTest, ACrowdStillGivesAPointAndNothingFoundLeavesTheSpawn)
{
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z)
            Stand(SVec3(float(x) * 50.0f, 0.0f, float(z) * 50.0f));
    CCharacterMessage::SwapFrameLists();
    SVec3 v(0.0f, kNoSpawnHeight, 0.0f);
    EXPECT_TRUE(TryFindFreeSpawnPosition(&v, SVec3(), 10.0f, nullptr));
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
    EXPECT_EQ(v.y, 0.0f);

    GetFreeSpawnRecord().m_bAnswerSet = true;
    GetFreeSpawnRecord().m_vAnswer = SVec3(0.0f, kNoSpawnHeight, 0.0f);
    EXPECT_FALSE(TryFindFreeSpawnPosition(&v, SVec3(), 10.0f, nullptr));
}
