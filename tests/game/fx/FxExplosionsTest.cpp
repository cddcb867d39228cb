// Explosions and camera shakes: a shake kept going by its timer particle with the effect delta time and
// scaled by the distance to the players' camera target, the particles of a large and a medium explosion,
// debris dropping smoke every 40 units, flames lighting up one after the other, the impact of a blast on
// the water, and the levels' blasts showing their explosion through the installed effects.
#include "game/fx/FxExplosions.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/frame/DrawList.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/GameSession.h"
#include "game/fx/FxLevelEffects.h"
#include "game/fx/FxManager.h"
#include "game/fx/FxParticles.h"
#include "game/fx/FxScreenEffects.h"
#include "game/fx/FxWaterSplash.h"
#include "game/levels/objects/ExplosionBlast.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class CFocus : public IGameSessionCamera
{
public:
    void GetFocusPosition(float* p) const override { std::memcpy(p, aAt, sizeof(aAt)); }
    float aAt[3] = {0.0f, 0.0f, 0.0f};
};

class FxExplosionsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        ClearWaterSplashFx();
        SetBlastEffects(SBlastEffects());
        RandomSeed(3);
        m_pCamera = CKelvarCamera::GetTargetCamera(0);
        ASSERT_NE(m_pCamera, nullptr);
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        CFxManager::Get().Update(0.1f, false); // the effect delta time of the steps
    }
    void TearDown() override
    {
        if (CGameSession::Get())
            CGameSession::Destroy();
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        m_pCamera->m_fShakeStep = 0.0f;
        SetBlastEffects(SBlastEffects());
        SetLevelEffects(nullptr);
        ClearWaterSplashFx();
        FxPoolFixture::TearDown();
    }
    // A session whose camera looks at the point.
    void FocusAt(float x)
    {
        if (!CGameSession::Get())
            CGameSession::Create()->SetCamera(&m_Focus);
        m_Focus.aAt[0] = x;
    }
    int32_t Count(CFxParticles::EList e) const { return m_pPool->GetCount(e); }

    CKelvarCamera_Target* m_pCamera = nullptr;
    CFocus m_Focus;
};

TEST_F(FxExplosionsTest, AShakeRunsWithTheEffectTimeAndStopsWhenItsTimerDies)
{
    StartCameraShake(0, 0.25f, 40.0f);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeDuration, 0.25f);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeAmplitude, 40.0f * 0.0005f);
    ASSERT_EQ(Count(CFxParticles::e_ListParticles), 1) << "its timer";
    m_pPool->Update(0.1f);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeStep, 0.1f) << "handed the effect delta time";
    CFxManager::Get().Update(0.1f, true); // paused
    m_pPool->Update(0.0f);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeStep, 0.0f) << "a paused game's shake stands still";
    CFxManager::Get().Update(0.1f, false);
    for (int i = 0; i < 4; ++i)
        m_pPool->Update(0.1f);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0) << "the timer died after 0.25 s";
}

TEST_F(FxExplosionsTest, AShakeAtAPointFadesWithItsDistanceToTheCameraTarget)
{
    const float P[3] = {0.0f, 0.0f, 0.0f};
    StartCameraShakeAt(0, 1.0f, 100.0f, P, 4000.0f);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0) << "no session: no shake";
    const struct
    {
        float fTarget;
        float fAmplitude; // x 0.0005
    } aCases[] = {{1000.0f, 100.0f}, {1999.0f, 100.0f}, {3000.0f, 50.0f}, {4000.0f, -1.0f}, {5000.0f, -1.0f}};
    for (const auto& k : aCases)
    {
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        m_pPool->Clear();
        FocusAt(k.fTarget);
        StartCameraShakeAt(0, 1.0f, 100.0f, P, 4000.0f);
        if (k.fAmplitude < 0.0f)
        {
            EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0) << k.fTarget;
            continue;
        }
        EXPECT_NEAR(m_pCamera->m_fShakeAmplitude, k.fAmplitude * 0.0005f, 1e-6f) << k.fTarget;
    }
}

TEST_F(FxExplosionsTest, ExplosionsSpawnDebrisFlamesAFlashAndStreaksBySize)
{
    const float P[3] = {100.0f, 0.0f, 0.0f};
    FocusAt(100.0f);
    const struct
    {
        void (*pfnSpawn)(const float*);
        int32_t nParticles; // light timer, debris, streaks, shake timer, smoking pieces
        int32_t nSprites;   // flames, the flash, the pieces' hot air
        float fAmplitude;
    } aCases[] = {{&SpawnLargeExplosionFx, 1 + 16 + 50 + 1 + 8, 11 + 8, 60.0f},
                  {&SpawnMediumExplosionFx, 1 + 10 + 35 + 1 + 5, 11 + 5, 40.0f}};
    for (const auto& k : aCases)
    {
        m_pPool->Clear();
        k.pfnSpawn(P);
        EXPECT_EQ(Count(CFxParticles::e_ListParticles), k.nParticles);
        EXPECT_EQ(Count(CFxParticles::e_ListSprites), k.nSprites);
        EXPECT_NEAR(m_pCamera->m_fShakeAmplitude, k.fAmplitude * 0.0005f, 1e-6f) << "at the camera target";
    }
    // The flames light up one after the other: black until their age passes 0.
    SFxSprite* pLast = m_pPool->GetSprite(9);
    ASSERT_EQ(pLast->m_pfnUpdate, &ExplosionFlameUpdate);
    EXPECT_FLOAT_EQ(pLast->m_fAge, -0.2f);
    pLast->m_fAgeRatio = 0.0f;
    ExplosionFlameUpdate(pLast);
    EXPECT_EQ(pLast->m_Color[3], 0);
    pLast->m_fAge = 0.1f;
    pLast->m_fAgeRatio = 0.25f;
    const float fSize = pLast->m_fSize;
    ExplosionFlameUpdate(pLast);
    EXPECT_EQ(pLast->m_Color[0], 75);
    EXPECT_EQ(pLast->m_Color[3], 75);
    EXPECT_EQ(pLast->m_Color[2], 37);
    EXPECT_FLOAT_EQ(pLast->m_fSize, fSize + 60.0f) << "600 a second";

    // Passes of the pool draw the streaks and the sprites and end the explosion within a second or so.
    const uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    for (int i = 0; i < 30; ++i)
        m_pPool->Update(0.1f);
    EXPECT_GT(DynamicGeometry::GetWriteOffset(), nBefore);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0);
}

TEST_F(FxExplosionsTest, FallingDebrisDropsASmokePuffEvery40Units)
{
    CFxParticles* pPool = m_pPool;
    SFxParticle* p = pPool->AllocParticle();
    ASSERT_NE(p, nullptr);
    p->m_fLife = 10.0f;
    p->m_fAge = 1.0f;
    p->m_fAgeRatio = 0.1f;
    // Position, velocity, trail point: 1000 a second along x with no fall over a 0.1 s step = 100 units.
    float aState[9] = {0, 0, 0, 1000.0f, 100.0f, 0, 0, 0, 0};
    std::memcpy(p->m_aPayload, aState, sizeof(aState));
    DebrisUpdate(p);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 2) << "100 units: two puffs, 20 kept for the next frame";
    EXPECT_NEAR(pPool->GetSprite(0)->m_vPos[0], 40.0f, 1e-3f);
    EXPECT_NEAR(pPool->GetSprite(1)->m_vPos[0], 80.0f, 1e-3f);
    EXPECT_EQ(pPool->GetSprite(0)->m_pfnUpdate, &DebrisTrailSmokeUpdate);
}

TEST_F(FxExplosionsTest, HeatHazeDebrisFallsAndDrawsDarkInTheDistortionLayerThenByThePoolInLayer25)
{
    const float P[3] = {0.0f, 0.0f, 0.0f}, V[3] = {500.0f, 1000.0f, 0.0f};
    SpawnHeatHazeDebris(P, V, 1.0f, 1.0f);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 1);
    SFxSprite* s = m_pPool->GetSprite(0);
    EXPECT_EQ(s->m_nTexture, 0x10007);
    EXPECT_FLOAT_EQ(s->m_fSize, 400.0f);
    EXPECT_FALSE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(26)));
    EXPECT_FALSE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(25)));
    s->m_fAgeRatio = 0.5f;
    HeatHazeDebrisUpdate(s);
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(26))) << "its own dark draw";
    EXPECT_EQ(s->m_Color[0], 127) << "the pool's draw: red and green 127";
    EXPECT_EQ(s->m_Color[1], 127);
    EXPECT_EQ(s->m_Color[2], 0);
    EXPECT_EQ(s->m_Color[3], 60) << "full strength mid-life";
    // Its point moved along the velocity, the falling slowing its rise (0.1 s: 1000 - 110 upward).
    const float* pState = FxPayload<float>(s);
    EXPECT_NEAR(pState[3], 50.0f, 1e-3f);
    EXPECT_NEAR(pState[4], 89.0f, 1e-3f);
    m_pPool->Update(0.1f);
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(25))) << "the pool's draw";
}

TEST_F(FxExplosionsTest, ABigImpactOnTheWaterRingsAndSplashesAtFourSpots)
{
    FocusAt(0.0f);
    SpawnLargeWaterImpact(SVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Count(CFxParticles::e_ListOriented), 8) << "two rings at each of four spots";
    EXPECT_EQ(GetWaterSplashFxCount(), 12) << "three splashes at each spot";
    EXPECT_FLOAT_EQ(GetLastWaterSplashFx().fSize, 10.0f) << "the centre's largest";
    EXPECT_NEAR(m_pCamera->m_fShakeAmplitude, 30.0f * 0.0005f, 1e-6f);
    SFxOrientedSprite* pRing = m_pPool->GetOrientedSprite(0);
    pRing->m_fAgeRatio = 0.5f;
    const float fSize = pRing->m_fSize;
    WaterRingUpdate(pRing);
    EXPECT_EQ(pRing->m_Color[3], 90);
    EXPECT_FLOAT_EQ(pRing->m_fSize, fSize + 20.0f) << "200 a second";
}

TEST_F(FxExplosionsTest, EffectEventsShakeTheCameraAndExplodeOrSetFireToAnInstance)
{
    CFxManager& fx = CFxManager::Get();
    const uint64_t aShake[3] = {0, 150, 40};
    fx.OnEvent(1590, aShake, 3);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeDuration, 1.5f) << "hundredths of a second";
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeAmplitude, 40.0f * 0.0005f);

    CKelvarWorld world{nullptr};
    world.InitInstanceTable(8);
    world.SetInstanceCount(0);
    CKelvarInstance barrel;
    barrel.m_vPosition = {0.0f, 20.0f, 0.0f};
    ASSERT_TRUE(world.PlaceInstance(5, &barrel));
    struct SCase
    {
        uint64_t nSubCode, nInstance;
        int32_t nParticles, nSprites;
    };
    const SCase aCases[] = {
        {2, 5, 0, 0},                // another sub-code: nothing
        {0, 6, 0, 0},                // no instance in that slot: nothing
        {4, 0x7000005, 1, 0},        // the fire on the instance (the slot's low 24 bits)
        // The flash's light, streaks and ten smoking pieces, the burst's sparks and light; flames and flash,
        // the burst's fire puffs and chips, the pieces' hot air.
        {0, 5, 1 + 50 + 10 + 16 + 1, 10 + 1 + 16 + 10},
    };
    for (const SCase& k : aCases)
    {
        m_pPool->Clear();
        const uint64_t aArgs[2] = {k.nSubCode, k.nInstance};
        fx.OnEvent(1560, aArgs, 2);
        EXPECT_EQ(Count(CFxParticles::e_ListParticles), k.nParticles) << k.nSubCode << " " << k.nInstance;
        EXPECT_EQ(Count(CFxParticles::e_ListSprites), k.nSprites) << k.nSubCode << " " << k.nInstance;
    }
    int32_t nPieces = 0;
    for (int32_t i = 0; i < Count(CFxParticles::e_ListParticles); ++i)
    {
        SFxParticle* p = m_pPool->GetParticle(i);
        if (p->m_pfnUpdate != &SmokingDebrisUpdate)
            continue;
        ++nPieces;
        EXPECT_GE(FxPayload<float>(p)[4], 0.0f) << "thrown upward or level";
    }
    EXPECT_EQ(nPieces, 10);
    m_pPool->Clear();
    world.ReleaseInstance(&barrel);
}

TEST_F(FxExplosionsTest, ALevelsBlastShowsItsExplosionThroughTheInstalledEffects)
{
    const float P[3] = {0.0f, 50.0f, 0.0f};
    ExplodeSmall(P, -1, 1.0f, nullptr);
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 0) << "without effects nothing is seen";
    InstallLevelEffects();
    ExplodeSmall(P, -1, 1.0f, nullptr);
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 11 + 5) << "a medium explosion's flames, flash and hot air";
}
} // namespace
