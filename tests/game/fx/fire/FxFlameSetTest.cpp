// Character flames and the effect tables: a flame set lit, put out (twice changes nothing), stopping by
// itself with the recover flag; helper names the owner lacks; the trigonometric tables and the XZ heading.
#include "game/fx/fire/FxFlameSet.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/pools/FxParticles.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The fixed seed keeps the flames' random fade times the same on each run.
class FxFlameSetTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(4);
    }
};

TEST_F(FxFlameSetTest, APutOutSetWithRecoverStopsByItselfAfterFourSeconds)
{
    SFxFlameSet set;
    set.Init();
    set.m_bRecover = 1;
    set.m_fRestTint = 0.5f;
    EXPECT_FALSE(set.AddFlame("Bip01 Head", 1.0f)) << "no owner: no helper to find";
    // Set directly because AddFlame needs an owner to find its helper on.
    set.m_nCount = 2; // two entries as a character would give them
    set.Ignite();
    EXPECT_EQ(set.m_bBurning, 1);
    EXPECT_EQ(set.m_aEntries[0].flame.m_nState, CFxEmitter::e_Flame_Ignite);
    EXPECT_GE(set.m_aEntries[0].flame.m_fFadeTime, 1.3f);
    EXPECT_LE(set.m_aEntries[0].flame.m_fFadeTime, 2.3f);
    set.PutOut();
    EXPECT_FLOAT_EQ(set.m_fPutOutTimer, 4.0f);
    // No time has passed since the ignition, so a flame cut down to its fade has at most 2.3 s.
    const float fDuration = set.m_aEntries[0].flame.m_fDuration;
    EXPECT_LT(fDuration, 3.0f) << "the flames fade now";
    CFxManager::Get().SetFrameTime(0.5f, false);
    set.Update(false);
    set.PutOut();
    EXPECT_FLOAT_EQ(set.m_fPutOutTimer, 3.5f) << "a second put-out changes nothing";
    // Six steps of 0.5 s take the timer from 3.5 to 0.5, still burning. The seventh reaches
    // exactly zero, as 0.5 is exact in binary.
    for (int32_t i = 0; i < 6; ++i)
        set.Update(false);
    EXPECT_EQ(set.m_bBurning, 1);
    set.Update(false);
    EXPECT_EQ(set.m_bBurning, 0) << "stopped 4 s after the put-out";
    set.Ignite();
    EXPECT_EQ(set.m_bBurning, 1) << "lit again";
    // -1 means that no put-out is pending, so the old countdown cannot stop the new fire.
    EXPECT_FLOAT_EQ(set.m_fPutOutTimer, -1.0f);
    // Unlike PutOut, Stop turns the flames off at once, with no fade.
    set.Stop();
    EXPECT_EQ(set.m_bBurning, 0);
    EXPECT_EQ(set.m_aEntries[0].flame.m_nState, CFxEmitter::e_Flame_Off);
}

TEST_F(FxFlameSetTest, TheTrigTablesAndTheXZHeading)
{
    BuildTrigTables();
    // The tables have 512 steps to a turn: index 128 is a quarter, 256 a half and 384 three
    // quarters.
    EXPECT_NEAR(g_aFxCosine[128], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(g_aFxSine[128], 1.0f);
    EXPECT_FLOAT_EQ(g_aFxCosine[0], 1.0f);
    EXPECT_NEAR(g_aFxSine[256], 0.0f, 1e-6f);
    EXPECT_NEAR(g_aFxCosine[384], 0.0f, 1e-5f);
    // Headings grow from +x towards +z and stay positive: -z gives 4.712, not -1.571.
    const struct
    {
        float v[3];
        float fHeading;
    } kCases[] = {{{1, 0, 0}, 0.0f},
                  {{0, 0, 1}, 1.5707964f},
                  {{-1, 0, 0}, 3.1415927f},
                  {{0, 0, -1}, 4.712389f}};
    for (const auto& k : kCases)
        EXPECT_NEAR(HeadingFromUnitXZ(k.v), k.fHeading, 1e-5f);
}

TEST_F(FxFlameSetTest, ASprayBurstThrowsFourteenBlobsThatFall)
{
    const float P[3] = {0.0f, 100.0f, 0.0f}, d[3] = {1.0f, 0.0f, 0.0f};
    SpawnSprayBurst(P, d);
    ASSERT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 14);
    // Kept before the pass, which moves the sprites in place.
    const float fBefore = m_pPool->GetSprite(1)->m_vPos[1];
    CFxManager::Get().SetFrameTime(0.1f, false);
    m_pPool->Update(0.1f);
    EXPECT_LT(m_pPool->GetSprite(1)->m_vPos[1], fBefore) << "the blob at rest falls";
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        EXPECT_EQ(m_pPool->GetSprite(i)->m_Color[3], 255);
}
} // namespace
