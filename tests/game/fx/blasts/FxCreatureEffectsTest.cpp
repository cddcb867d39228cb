// Bramble bits, flames and smoke; drip trails; bleeding and puddle smoke; burning and smoking items; blasts.
// Each test checks what the pool holds and how it moves under stepped effect time.
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/blasts/FxBrambles.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/fx/fire/FxFlames.h"
#include "game/fx/fire/FxItemFire.h"

#include "engine/foundation/math/Random.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Laid over the payload of a bramble flame to read its emitter's clock. The emitter has to stay
// first, as in the payload the effect writes, or m_fTime would be read from the wrong bytes.
struct SBrambleFlameView
{
    CFxEmitter m_Flame;
    float m_vPosition[3];
};

class FxCreatureEffectsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(9);
    }
    // One loop serves sprites and particles: the getter is passed as a member pointer, and R ties
    // it to the matching kind of update function, so mixing the two kinds does not compile.
    template <class R>
    static int32_t CountIn(int32_t n, R* (CFxParticles::*pfnGet)(int32_t), CFxParticles* pPool, void (*pfn)(R*))
    {
        int32_t c = 0;
        for (int32_t i = 0; i < n; ++i)
            c += (pPool->*pfnGet)(i)->m_pfnUpdate == pfn ? 1 : 0;
        return c;
    }
    int32_t Sprites(void (*pfn)(SFxSprite*))
    {
        return CountIn(m_pPool->GetCount(CFxParticles::e_ListSprites), &CFxParticles::GetSprite, m_pPool, pfn);
    }
    int32_t Particles(void (*pfn)(SFxParticle*))
    {
        return CountIn(m_pPool->GetCount(CFxParticles::e_ListParticles), &CFxParticles::GetParticle, m_pPool, pfn);
    }
    // The manager and the pool get the same dt, so that motion and ages advance together. The
    // frame time stays set afterwards and also applies to emitters called directly.
    void Step(float dt, int32_t nFrames = 1)
    {
        CFxManager::Get().SetFrameTime(dt, false);
        for (int32_t i = 0; i < nFrames; ++i)
            m_pPool->Update(dt);
    }
};

TEST_F(FxCreatureEffectsTest, BrambleFlamesWaitTheirDelayAndSmokeOfStrengthZeroStaysClear)
{
    const float P[3] = {0, 0, 0};
    SpawnBrambleFlames(P, 1.0f, 3.0f, 1.5f, 0.8f);
    ASSERT_EQ(Particles(&BrambleFlameUpdate), 2);
    // Seven steps reach 0.7 s, short of the 0.8 given to the spawn; the three further steps below
    // reach 1.0 s, when the clock must be running.
    Step(0.1f, 7);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(FxPayload<SBrambleFlameView>(m_pPool->GetParticle(i))->m_Flame.m_fTime, 0.0f)
            << "the flame's clock stands still while it waits";
    Step(0.1f, 3);
    EXPECT_GT(FxPayload<SBrambleFlameView>(m_pPool->GetParticle(0))->m_Flame.m_fTime, 0.0f);
    // Brings the total to 41 steps, or 4.1 s.
    Step(0.1f, 31);
    EXPECT_EQ(Particles(&BrambleFlameUpdate), 0) << "delay + duration in the pool";

    // Strength 0 still allocates every puff; only their alpha stays 0, which is checked below.
    SpawnBrambleSmoke(P, 0.0f);
    SpawnBrambleHitBurst(P);
    SpawnBrambleAsh(P);
    EXPECT_EQ(Sprites(&BrambleSmokeUpdate), kBrambleSmokePuffs);
    EXPECT_EQ(Sprites(&BrambleHitUpdate), kBrambleHitBits);
    EXPECT_EQ(Sprites(&BrambleAshUpdate), kBrambleAshBits);
    // 1.2 s is late enough for the puffs to have been updated many times, yet within their 1.5 s
    // life, so there are still sprites to look at.
    Step(0.1f, 12);
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        if (m_pPool->GetSprite(i)->m_pfnUpdate == &BrambleSmokeUpdate)
        {
            EXPECT_EQ(m_pPool->GetSprite(i)->m_Color[3], 0);
        }
    }
    // Sixteen steps in all, 1.6 s, just past the life of the sprites.
    Step(0.1f, 4);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0) << "every sprite lives 1.5 s";
}

TEST_F(FxCreatureEffectsTest, ADripTrailPlacesDropsEverySpacingAndStainsEveryThird)
{
    const float A[3] = {0, 100, 0};
    SFxDripTrail t;
    SFxDripTrail::Init(&t, A, 35.0f, 15.0f, 1.0f, 255, 1, 0);
    const float B[3] = {10, 100, 0};
    SFxDripTrail::Emit(&t, B, 255);
    EXPECT_EQ(Particles(&UpdateDrip), 0) << "less than the spacing: the distance carries over";
    const float C[3] = {100, 100, 0};
    // The walk still starts from A because B placed nothing: 100 units at a spacing of 15 give six
    // drops, at 15 to 90, and 10 units are left for the next call.
    SFxDripTrail::Emit(&t, C, 255);
    ASSERT_EQ(Particles(&UpdateDrip), 6);
    EXPECT_FLOAT_EQ(t.m_vEmission[0], 90.0f) << "the emission point stops at the last drop";
    // The stain goes to the first drop of each three, here drops 0 and 3.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(FxPayload<SFxDrop>(m_pPool->GetParticle(i))->m_bStain, i % 3 == 0 ? 1 : 0) << i;
    EXPECT_EQ(FxPayload<SFxDrop>(m_pPool->GetParticle(0))->m_nStrength, 255);

    t.m_fChance = 0.0f;
    const float D[3] = {200, 100, 0};
    SFxDripTrail::Emit(&t, D, 255);
    // The six drops of the earlier walk are still there, since no pass has run yet.
    EXPECT_EQ(Particles(&UpdateDrip), 6) << "chance 0 places nothing";
    Step(0.1f, 8);
    EXPECT_EQ(Particles(&UpdateDrip), 0) << "drops live 0.7 s";
    t.m_fSpacing = 0.0f;
    // Steps of 0 would never use up the distance, so the call has to return without walking.
    SFxDripTrail::Emit(&t, A, 255);
    EXPECT_EQ(Particles(&UpdateDrip), 0) << "a zero spacing places nothing";
}

// A jump of a drip trail across the world (a forged or broken position far away): the walk ends (a float
// distance of 3e8 no longer shrinks by a spacing of 15) and draws nothing; the trail starts again at the
// new position. A jump within the pool's reach still draws its line of drops.
TEST_F(FxCreatureEffectsTest, ADripTrailJumpingFarAwayStartsAgainThereWithoutDrawingTheGap)
{
    const float A[3] = {0, 100, 0};
    SFxDripTrail t;
    SFxDripTrail::Init(&t, A, 35.0f, 15.0f, 1.0f, 255, 0, 0);
    // Neighbouring floats near 3e8 are 32 apart, so taking 15 away rounds back to the same number
    // and a plain walk would never finish.
    const float Far[3] = {3.0e8f, 100, 0};
    SFxDripTrail::Emit(&t, Far, 255);
    EXPECT_EQ(Particles(&UpdateDrip), 0);
    EXPECT_FLOAT_EQ(t.m_vEmission[0], 3.0e8f) << "the trail goes on from where it landed";
    // The second jump runs along z, where the values are small enough for steps of 15 to count; x
    // at 3e8 could not resolve them.
    const float Near[3] = {3.0e8f, 100, 1500};
    SFxDripTrail::Emit(&t, Near, 255);
    EXPECT_EQ(Particles(&UpdateDrip), 100) << "a jump of 1500 units: a drop every 15";
}

TEST_F(FxCreatureEffectsTest, BleedingWaitsForItsOwnerToBeDrawnAndPuddleSmokeKeepsItsCadence)
{
    // Without an owner there is nothing to bleed from, and the caller gets null back.
    EXPECT_EQ(SpawnBleeding(nullptr, 0, 2.0f, 3, 1, 0), nullptr);
    EXPECT_EQ(GetSpitTexture(1), 66435);
    EXPECT_EQ(GetSpitTexture(0), 66428);
    EXPECT_EQ(GetSpitTexture(2), 66428);

    float fTimer = 0.0f;
    StartPuddleSmokeTimer(&fTimer);
    const float P[3] = {0, 0, 0};
    CFxManager::Get().SetFrameTime(1.0f / 60.0f, false);
    // Five frames of 1/60 s make 0.083 s, just short of the first puff.
    for (int32_t f = 0; f < 5; ++f)
        EmitPuddleSmoke(&fTimer, P);
    EXPECT_EQ(Sprites(&PuddleSmokeUpdate), 0) << "the first puff comes after 0.1 s";
    // Completes 60 frames, or one second. After the first puff at 0.1 s, the slowest cadence of
    // 0.25 s fits three more into the remaining 0.9 s, four in all; the middle one of 0.2 s gives
    // five. No pass removes puffs meanwhile.
    for (int32_t f = 0; f < 55; ++f)
        EmitPuddleSmoke(&fTimer, P);
    const int32_t n = Sprites(&PuddleSmokeUpdate);
    EXPECT_GE(n, 4);
    EXPECT_LE(n, 6) << "one puff every 0.15-0.25 s";
}

TEST_F(FxCreatureEffectsTest, ABurningItemSpawnsTwoFlamesEveryThirdFrameAndAWeakOneFourEveryFifthOfASecond)
{
    const float P[3] = {0, 0, 0};
    SItemFire fire;
    CFxManager::Get().SetFrameTime(1.0f / 60.0f, false);
    std::vector<int32_t> counts;
    for (int32_t f = 0; f < 9; ++f)
    {
        // The pool is not updated in this loop, so each count is the running total of flames
        // spawned so far.
        SItemFire::Update(&fire, P, false);
        counts.push_back(Sprites(&FadingFlameUpdate));
    }
    EXPECT_EQ(counts[0], 2);
    // Nine frames take 0.15 off the timer and the steps put it back: 0.05 - 0.15 + 0.15 = 0.05.
    // The margin of 0.02 is slightly more than one frame.
    EXPECT_NEAR(fire.m_fFlameTimer, 0.05f - 9.0f / 60.0f + 0.15f, 0.02f) << "the step carried over, not reset";
    // Three or four emissions of two flames; the range allows for a step that falls right on a
    // frame boundary.
    EXPECT_GE(counts.back(), 6) << "two flames each 0.05 s over 0.15 s";
    EXPECT_LE(counts.back(), 8);
    EXPECT_EQ(Sprites(&DriftUpdate), 1) << "one ember each 0.2 s";
    EXPECT_EQ(Sprites(&FireSmokeUpdate), 4) << "two puffs each 0.1 s";
    // A long frame resets the flame timer to 0.05 rather than carrying a debt.
    CFxManager::Get().SetFrameTime(0.5f, false);
    // 0.5 s is ten flame steps in one frame; carried over, they would leave the timer far below
    // zero and the following frames would have to catch up.
    SItemFire::Update(&fire, P, false);
    EXPECT_FLOAT_EQ(fire.m_fFlameTimer, kItemFireStep);

    // The flames of the first item use the same update function and would be counted with those of
    // the weak one.
    m_pPool->Clear();
    SItemFire weak;
    CFxManager::Get().SetFrameTime(1.0f / 60.0f, false);
    // Twelve frames make 0.2 s, so the single burst of the first frame is all that is expected.
    for (int32_t f = 0; f < 12; ++f)
        SItemFire::Update(&weak, P, IsItemFireWeak(10));
    EXPECT_EQ(Sprites(&FadingFlameUpdate), 4) << "four flames in the first 0.2 s";
    EXPECT_FLOAT_EQ(weak.m_fWeak, 1.0f);
    EXPECT_FALSE(IsItemFireWeak(0));
    EXPECT_FALSE(IsItemFireWeak(25));
}

TEST_F(FxCreatureEffectsTest, ABlastFiresItsFourEmittersAtOnceAndAZeroBlastEndsInTheFirstPass)
{
    const float P[3] = {0, 0, 0};
    SpawnBlastFx(P, 1.0f);
    ASSERT_EQ(Particles(&UpdateBlast), 1);
    // One short pass is enough for all four emitters; the glows and the halo are sprites, while
    // the ten rays are particles.
    Step(0.01f);
    EXPECT_EQ(Sprites(&UpdateBlastGlow), 1);
    EXPECT_EQ(Sprites(&UpdateBlastSmallGlow), 1);
    EXPECT_EQ(Sprites(&UpdateBlastHalo), 1);
    EXPECT_EQ(Particles(&UpdateBlastRay), 10);
    // Rays of the full blast would otherwise hide whether the zero blast spawned its own.
    m_pPool->Clear();
    SpawnBlastFx(P, 0.0f);
    Step(0.01f);
    EXPECT_EQ(Particles(&UpdateBlast), 0);
    EXPECT_EQ(Particles(&UpdateBlastRay), 0) << "the emitters never ran";

    SpawnHitSparks(P, P); // a zero direction: the noise alone
    EXPECT_EQ(Particles(&UpdateSpark), 15);
    const float up[3] = {0, 1, 0};
    SpawnShieldHitFx(P, up, 50.0f); // a vertical hit: the patches collapse, nothing fails
    // Two passes run the updates of the shield hit, so a failure on the vertical direction would
    // show here.
    Step(0.05f, 2);
    SpawnDustBurst(P);
    // Counting by update function keeps what is left of the sparks and the shield hit out of this
    // number, so the pool needs no clearing in between.
    EXPECT_EQ(Sprites(&UpdateDustPuff), 50);
    SpawnTransformBurst(P);
    EXPECT_EQ(Sprites(&UpdateTransformShard), 15);
}
} // namespace
