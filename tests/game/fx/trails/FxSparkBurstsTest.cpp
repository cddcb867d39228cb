// Flash-streak bursts and spark bursts (sizes with the scale, fading late in life), the ground fire's
// message built from the incendiary item and the level curves (nothing for an item outside the game
// database), and the mine beacon's blink.
#include "game/fx/trails/FxSparkBursts.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/fx/FxManager.h"
#include "support/RunFolder.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <cstring>

namespace
{
class FxSparkBurstsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        CFxManager::Get().SetFrameTime(0.0f, false);
    }
    int32_t Count(void (*pfn)(SFxParticle*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += m_pPool->GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    // Length and base offset of the first streak of a burst of that scale, from the same seed.
    struct SStreak
    {
        float fLength, fGrowth, fBack;
    };
    SStreak FirstStreak(float fScale)
    {
        m_pPool->Clear();
        RandomSeed(9);
        const float P[3] = {0.0f, 0.0f, 0.0f};
        m_pPool->SpawnBurst(P, fScale, 0);
        EXPECT_EQ(Count(&FlashStreakUpdate), kFlashStreaks);
        SFxParticle* p = m_pPool->GetParticle(0);
        const auto* f = reinterpret_cast<const float*>(p->m_aPayload);
        // payload: direction (3), width factor, length, texture, scale, growth, base (3)
        const float fBack = std::sqrt(f[8] * f[8] + f[9] * f[9] + f[10] * f[10]);
        CFxManager::Get().SetFrameTime(0.1f, false);
        const float fBefore = f[4];
        FlashStreakUpdate(p);
        CFxManager::Get().SetFrameTime(0.0f, false);
        return {fBefore, f[4] - fBefore, fBack};
    }
};

TEST_F(FxSparkBurstsTest, ABurstOfScaleTwoStartsTwiceAsLongTwiceAsFarBackAndGrowsTwiceAsFast)
{
    const SStreak one = FirstStreak(1.0f);
    const SStreak two = FirstStreak(2.0f);
    EXPECT_NEAR(two.fLength, 2.0f * one.fLength, 1e-3f);
    EXPECT_NEAR(two.fBack, 2.0f * one.fBack, 1e-3f);
    EXPECT_NEAR(two.fGrowth, 2.0f * one.fGrowth, 1e-3f);
    EXPECT_GE(one.fLength, 20.0f);
    EXPECT_LE(one.fLength, 35.0f);

    // Late in life the streak fades: at an age ratio of 0.85 its alpha is 75.
    SFxParticle* p = m_pPool->GetParticle(0);
    p->m_fAgeRatio = 0.85f;
    const uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    FlashStreakUpdate(p);
    Gpu::IBuffer* pBuffer = DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex());
    const auto* pColours = static_cast<const uint32_t*>(DynamicGeometry::Address(pBuffer, nBefore + 4u * 12u));
    EXPECT_NEAR(double(pColours[0] >> 24), 75.0, 1.0) << "trunc(150 x 0.5), give or take the float rounding";
}

TEST_F(FxSparkBurstsTest, ASparkBurstAddsTwoHundredFallingSparksAndAFullListDropsSome)
{
    RandomSeed(4);
    const float P[3] = {10.0f, 20.0f, 30.0f};
    SpawnSparkBurst(P, 1);
    EXPECT_EQ(Count(&FlashStreakUpdate), kFlashStreaks);
    EXPECT_EQ(Count(&SparkDebrisUpdate), 200);
    m_pPool->Clear();
    while (m_pPool->GetCount(CFxParticles::e_ListParticles) < CFxParticles::kMaxParticles - 50)
        m_pPool->AllocParticle();
    SpawnSparkBurst(P, 0);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), CFxParticles::kMaxParticles)
        << "the burst went on until the list was full";
}

TEST_F(FxSparkBurstsTest, AGroundFireCarriesTheItemsValuesAndAnUnknownItemStartsNothing)
{
    testsupport::CTempRunFolder folder;
    SWorldDescriptionData world;
    SItemData fire{"ID_FIRE_ROUND", "", "Ammunition"};
    fire.sAmmoType = "AMMO_TYPE_BULLET";
    fire.ammunitionValues = {{"DOTTime", 5.0f}, {"DOT", 10.0f}, {"StoppingPower", 2.0f}};
    world.items = {fire};
    world.aCurves[e_CurveNpcLifeFactor] = GlobalCurve{0.0f, 1.0f, 2.0f};   // 2 x level
    world.aCurves[e_CurveNpcDamageFactor] = GlobalCurve{1.0f, 1.0f, 1.0f}; // 1 + level
    const int32_t nKeptLevel = GetGameLevels().m_nProfileLevel;
    GetGameLevels().SetProfileLevel(3);
    const std::string path = folder.File("WDM2_Fire.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    const int32_t nItem = data.FindObjectIndexByName("ID_FIRE_ROUND");
    ASSERT_GE(nItem, 0);

    const float P[3] = {1.0f, 2.0f, 3.0f};
    uint8_t aPayload[kGroundFirePayloadBytes];
    ASSERT_TRUE(BuildGroundFirePayload(P, nItem, aPayload));
    float af[10];
    std::memcpy(af, aPayload, sizeof(af));
    EXPECT_FLOAT_EQ(af[0], 1.0f);
    EXPECT_FLOAT_EQ(af[4], -1.0f) << "straight down";
    EXPECT_GE(af[6], 5.0f);
    EXPECT_LE(af[6], 7.0f) << "DOTTime plus up to 2 s";
    EXPECT_FLOAT_EQ(af[7], 60.0f) << "DOT x the first curve at the profile level";
    EXPECT_FLOAT_EQ(af[8], 40.0f) << "DOT x the second";
    EXPECT_FLOAT_EQ(af[9], 2.0f);
    EXPECT_EQ(aPayload[40], 0);

    for (int32_t nBad : {-1, data.GetObjectCount(), 1 << 30})
        EXPECT_FALSE(BuildGroundFirePayload(P, nBad, aPayload)) << nBad;
    // A delay of 0 ends at the first pass of the pool; without an entity pool no fire starts.
    ASSERT_NE(SpawnDelayedGroundFire(P, nItem, 0.0f), nullptr);
    m_pPool->Update(0.016f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
    GetGameLevels().SetProfileLevel(nKeptLevel);
}

TEST_F(FxSparkBurstsTest, ABeaconBlinksOnceEveryThreeSecondsAndAThirdAndALongFrameShowsOneDarkFrame)
{
    SMineBeacon beacon;
    beacon.nState = SMineBeacon::e_Waiting;
    beacon.fTime = 0.0f;
    const float P[3] = {0.0f, 0.0f, 0.0f};
    CFxManager::Get().SetFrameTime(0.2f, false); // longer than a half blink
    EXPECT_EQ(beacon.Update(P), 0.0f);
    EXPECT_EQ(beacon.nState, SMineBeacon::e_Rising);
    EXPECT_EQ(beacon.Update(P), 0.0f) << "state 1 at brightness 0: nothing drawn";
    EXPECT_EQ(beacon.nState, SMineBeacon::e_Falling);
    const uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    EXPECT_EQ(beacon.Update(P), 1.0f) << "then full brightness";
    EXPECT_GT(DynamicGeometry::GetWriteOffset(), nBefore);
    EXPECT_EQ(beacon.nState, SMineBeacon::e_Waiting);
    EXPECT_FLOAT_EQ(beacon.fTime, 3.0f);

    RandomSeed(1);
    beacon.Init();
    EXPECT_GE(beacon.fTime, 0.0f);
    EXPECT_LE(beacon.fTime, 3.0f);
}
} // namespace

// Sparks off struck armour are an NPC's hit sparks: fifteen records that live 0.2 to 0.4 s, leave at 150 to 300
// units a second around the given direction, fall, fade in grey and are gone once their life is over; a
// pool with room for three takes three.
TEST_F(FxSparkBurstsTest, ArmourSparksAreHitSparksThatFlyAlongTheirDirectionFallAndDieYoung)
{
    RandomSeed(5);
    const float P[3] = {100.0f, 50.0f, 0.0f};
    const float D[3] = {0.0f, 0.0f, -1.0f};
    SpawnArmorSparks(P, D);
    ASSERT_EQ(Count(&ArmorSparkUpdate), kArmorSparks);
    EXPECT_EQ(Count(&UpdateSpark), kArmorSparks) << "the hit sparks' own update";
    // payload: velocity (3), texture, length, width, position (3)
    const auto payload = [this](int32_t i) { return reinterpret_cast<const float*>(m_pPool->GetParticle(i)->m_aPayload); };
    std::vector<float> aRise;
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        const SFxParticle* p = m_pPool->GetParticle(i);
        EXPECT_GE(p->m_fLife, 0.2f);
        EXPECT_LE(p->m_fLife, 0.4f);
        const float* f = payload(i);
        const float v = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        EXPECT_GE(v, 149.0f);
        EXPECT_LE(v, 301.0f);
        aRise.push_back(f[1]);
    }
    CFxManager::Get().SetFrameTime(0.1f, false);
    m_pPool->Update(0.1f);
    int32_t nAlong = 0;
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
    {
        const float* f = payload(i);
        nAlong += f[8] < P[2] - 1.0f ? 1 : 0; // moved out along -z
        EXPECT_NEAR(f[1], aRise[size_t(i)] - 120.0f, 1e-3f) << "falling at 1200 units a second squared";
    }
    EXPECT_EQ(nAlong, kArmorSparks);
    m_pPool->Update(0.4f);
    m_pPool->Update(0.0f); // records past their life leave at the next pass
    EXPECT_EQ(Count(&ArmorSparkUpdate), 0) << "none outlives 0.4 s";
    CFxManager::Get().SetFrameTime(0.0f, false);

    m_pPool->Clear();
    for (int32_t i = 0; i < CFxParticles::kMaxParticles - 3; ++i)
        m_pPool->AllocParticle()->m_pfnUpdate = nullptr;
    SpawnArmorSparks(P, D);
    EXPECT_EQ(Count(&ArmorSparkUpdate), 3) << "a full list drops the rest";
}
