// Fires: an emitter releasing one flame every 0.1 s, one heat haze every 0.2 s and one spark every 0.15 s,
// the sprites rising and fading in and out over their life, a fire that follows a level instance only while
// the instance is in the world, the flame strip's sheet, a camp fire's three strips and glow through the
// services the effects install, and the weather's rain intensity that puts camp fires out.
#include "game/fx/fire/FxFire.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/fx/fire/FxFireServices.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class FxFireTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(7);
        CFX_Meteo::Create(); // the level's weather (dry)
    }
    void TearDown() override
    {
        SetFireServices(SFireServices());
        CFX_Meteo::Destroy();
        SetEngineClockTime(0.0f);
        FxPoolFixture::TearDown();
    }
    // The effect delta time of the next steps (no frame is stepped: the pool's own pass does not run).
    static void SetEffectTime(float fDt) { CFxManager::Get().SetFrameTime(fDt, false); }
    int32_t CountSprites(void (*pfnUpdate)(SFxSprite*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_pfnUpdate == pfnUpdate ? 1 : 0;
        return n;
    }
    static const void* Stream(const DynamicDraw* pDraw, int32_t n)
    {
        return DynamicGeometry::Address(pDraw->m_apStreams[n], pDraw->m_aOffsets[n]);
    }
};

TEST_F(FxFireTest, AnEmitterReleasesOneOfEachAtOnceThenFlamesHazeAndSparksAtTheirOwnPace)
{
    SFxFireEmitter emitter;
    emitter.m_vPosition[0] = 100.0f, emitter.m_vPosition[1] = 50.0f, emitter.m_vPosition[2] = -20.0f;
    SetEffectTime(0.01f);
    emitter.Update();
    EXPECT_EQ(CountSprites(&FireFlameSpriteUpdate), 1);
    EXPECT_EQ(CountSprites(&FireHazeSpriteUpdate), 1);
    EXPECT_EQ(CountSprites(&FireSparkSpriteUpdate), 1);
    for (int i = 0; i < 300; ++i) // three more seconds
        emitter.Update();
    EXPECT_NEAR(CountSprites(&FireFlameSpriteUpdate), 31, 1) << "one every 0.1 s";
    EXPECT_NEAR(CountSprites(&FireHazeSpriteUpdate), 16, 1) << "one every 0.2 s";
    EXPECT_NEAR(CountSprites(&FireSparkSpriteUpdate), 21, 1) << "one every 0.15 s";

    // Where each kind starts: flames 130 up and sparks 30 up within 30 units of the axis, haze at the base.
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const SFxSprite* p = m_pPool->GetSprite(i);
        const float dx = p->m_vPos[0] - 100.0f, dz = p->m_vPos[2] + 20.0f;
        const float fRise = p->m_pfnUpdate == &FireFlameSpriteUpdate ? 130.0f
                            : p->m_pfnUpdate == &FireSparkSpriteUpdate ? 30.0f
                                                                         : 0.0f;
        EXPECT_FLOAT_EQ(p->m_vPos[1], 50.0f + fRise);
        EXPECT_LE(std::sqrt(dx * dx + dz * dz), 30.0f + 1e-3f);
        EXPECT_EQ(p->m_nTexture, kFxFireTexture);
    }

    // Paused, the timers stand still: nothing more is released.
    m_pPool->Clear();
    SetEffectTime(0.0f);
    for (int i = 0; i < 50; ++i)
        emitter.Update();
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);
}

TEST_F(FxFireTest, AFullSpriteListDropsTheStepsSpritesAndTheTimersStayArmed)
{
    while (m_pPool->AllocSprite())
    {
    }
    SFxFireEmitter emitter;
    SetEffectTime(0.01f);
    emitter.Update();
    EXPECT_FLOAT_EQ(emitter.m_fFlameTimer, 0.09f) << "rearmed although the sprite was dropped";
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), CFxParticles::kMaxSprites);
}

TEST_F(FxFireTest, FireSpritesFadeInAndOutOverTheirLifeRiseAndTurn)
{
    struct SCase
    {
        void (*pfnUpdate)(SFxSprite*);
        float fRatio;
        int32_t nChannel; // 3 alpha, 0 grey
        int32_t nValue;
        float fRise;      // units over the 0.5 s step
        float fGrowth;
    };
    const SCase aCases[] = {
        {&FireFlameSpriteUpdate, 0.0f, 3, 0, 100.0f, 30.0f},    {&FireFlameSpriteUpdate, 0.25f, 3, 65, 100.0f, 30.0f},
        {&FireFlameSpriteUpdate, 0.5f, 3, 130, 100.0f, 30.0f},  {&FireHazeSpriteUpdate, 0.5f, 3, 100, 75.0f, -25.0f},
        {&FireSparkSpriteUpdate, 0.25f, 0, 64, 90.0f, 0.0f},    {&FireSparkSpriteUpdate, 1.0f, 0, 0, 90.0f, 0.0f},
    };
    SetEffectTime(0.5f);
    for (const SCase& k : aCases)
    {
        SFxSprite sprite{};
        CFxParticleDesc::Init(&sprite);
        sprite.m_fAgeRatio = k.fRatio;
        sprite.m_fSize = 40.0f;
        FxPayload<float>(&sprite)[0] = 10.0f; // its turn so far, in 512ths
        k.pfnUpdate(&sprite);
        EXPECT_EQ(sprite.m_Color[k.nChannel], k.nValue) << k.fRatio;
        EXPECT_FLOAT_EQ(sprite.m_vPos[1], k.fRise);
        EXPECT_FLOAT_EQ(sprite.m_fSize, 40.0f + k.fGrowth);
        EXPECT_EQ(sprite.m_nAngle, int32_t(10.0f + 0.5f * 512.0f * 0.3f)) << "0.3 turn a second";
    }
}

TEST_F(FxFireTest, ABurningInstanceEmitsOnlyWhileInTheWorldAndNeverDiesDuringTheLevel)
{
    CKelvarWorld world{nullptr};
    world.InitInstanceTable(8);
    world.SetInstanceCount(0);
    CKelvarInstance instance;
    instance.m_vPosition = {10.0f, 0.0f, 10.0f};
    ASSERT_TRUE(world.PlaceInstance(3, &instance));
    SFxParticle* pFire = SpawnBurningInstanceFire(&instance);
    ASSERT_NE(pFire, nullptr);
    SetEffectTime(0.05f);
    m_pPool->Update(0.05f); // in the table but not linked into a cell (sector -1)
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);
    instance.m_nSector = 0; // as if linked into a cell
    m_pPool->Update(0.05f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 3) << "a flame, a haze and a spark";
    // Sprites appended during the pass are processed in it: the haze, released at the instance's
    // position, has already risen 150 x 0.05.
    EXPECT_FLOAT_EQ(m_pPool->GetSprite(1)->m_vPos[1], 7.5f);
    instance.m_nSector = -1;
    m_pPool->Clear();
    pFire = SpawnBurningInstanceFire(&instance);
    for (int i = 0; i < 100; ++i)
        m_pPool->Update(0.05f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 1) << "idle but alive";
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);

    // Taken out of the level, the instance is no longer read: the fire stays idle even if it were linked.
    instance.m_nSector = 0;
    world.ReleaseInstance(&instance);
    instance.m_nSector = 0;
    m_pPool->Update(0.05f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);
    instance.m_nSector = -1;
    m_pPool->Clear();
}

TEST_F(FxFireTest, AFlameStripStandsOnItsPointGlowingOnlyBetweenItsInnerColumns)
{
    const float P[3] = {0.0f, 0.0f, 0.0f};
    // Without a camera the view looks along +z, so the side axis is +x.
    const DynamicDraw* pDraw = DrawFlameStrip(P, 100.0f, 200.0f, -1, 0.25f, 0.5f, 20.0f, 0xFF102030u, true, 1.0f,
                                              1.0f, 0.25f);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->m_nPrimitiveType, 0) << "a plain triangle list";
    ASSERT_EQ(pDraw->m_nVertexCount, 36);
    const auto* pos = static_cast<const float*>(Stream(pDraw, 0));
    const auto* tex = static_cast<const float*>(Stream(pDraw, 9));
    const auto* col = static_cast<const uint32_t*>(Stream(pDraw, 11));
    // Corners 0, 1, 2 are grid vertices 0, 1, 5; corners 18-20 are 4, 5, 8 (the triangle table).
    struct SCorner
    {
        int32_t nCorner;
        float x, y, u, v;
        uint32_t nColour;
    };
    const SCorner aCorners[] = {
        {0, 20.0f - 25.0f, 200.0f, 0.0f, 2.25f, 0u},          // top row: 50 wide, leaning 20
        {1, 20.0f - 25.0f + 12.5f, 200.0f, 0.25f, 2.25f, 0u}, // its first inner column
        {2, 5.0f - 43.75f + 21.875f, 50.0f, 0.25f, 0.75f, 0xFF102030u}, // middle row: (100 - 50 x 0.25) wide
        {18, 5.0f - 43.75f, 50.0f, 0.0f, 0.75f, 0u},
        {20, -50.0f, 0.0f, 0.0f, 0.25f, 0u}, // bottom row: 100 wide on the axis
    };
    for (const SCorner& k : aCorners)
    {
        EXPECT_NEAR(pos[3 * k.nCorner], k.x, 1e-3f) << k.nCorner;
        EXPECT_NEAR(pos[3 * k.nCorner + 1], k.y, 1e-3f) << k.nCorner;
        EXPECT_NEAR(pos[3 * k.nCorner + 2], 0.0f, 1e-3f) << k.nCorner;
        EXPECT_NEAR(tex[2 * k.nCorner], k.u, 1e-5f) << k.nCorner;
        EXPECT_NEAR(tex[2 * k.nCorner + 1], k.v, 1e-5f) << k.nCorner;
        EXPECT_EQ(col[k.nCorner], k.nColour) << k.nCorner;
    }
    int32_t nLit = 0;
    for (int i = 0; i < 36; ++i)
        nLit += col[i] != 0u ? 1 : 0;
    EXPECT_EQ(nLit, 14) << "vertices 5 and 6 are the corners of seven triangles each";

    // Inner fraction 0.5 puts both inner columns on the row's centre; top ratio 0 gathers the top row on
    // one point offset by the lean.
    pDraw = DrawFlameStrip(P, 100.0f, 200.0f, -1, 0.0f, 0.0f, 20.0f, 0xFFFFFFFFu, false, 1.0f, 1.0f, 0.5f);
    ASSERT_NE(pDraw, nullptr);
    pos = static_cast<const float*>(Stream(pDraw, 0));
    EXPECT_NEAR(pos[3 * 2], pos[3 * 10], 1e-4f) << "vertex 5 and vertex 6 meet";
    EXPECT_NEAR(pos[3 * 0], 20.0f, 1e-4f);
    EXPECT_NEAR(pos[3 * 1], 20.0f, 1e-4f);
}

TEST_F(FxFireTest, AStripSeenFromStraightAboveHasNoWidth)
{
    CKelvarCamera_Free* pCamera = CKelvarCamera::GetFreeCamera(0);
    float aKept[9];
    std::memcpy(aKept, pCamera->m_aOrientation, sizeof(aKept));
    const float aDown[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    std::memcpy(pCamera->m_aOrientation, aDown, sizeof(aDown));
    const float P[3] = {5.0f, 0.0f, 7.0f};
    const DynamicDraw* pDraw = DrawFlameStrip(P, 100.0f, 200.0f, -1, 0.0f, 0.5f, 20.0f, 0xFFFFFFFFu, true, 1.0f,
                                              1.0f, 0.25f);
    std::memcpy(pCamera->m_aOrientation, aKept, sizeof(aKept));
    ASSERT_NE(pDraw, nullptr);
    const auto* pos = static_cast<const float*>(Stream(pDraw, 0));
    for (int i = 0; i < 36; ++i)
    {
        EXPECT_FLOAT_EQ(pos[3 * i], 5.0f) << i;
        EXPECT_FLOAT_EQ(pos[3 * i + 2], 7.0f) << i;
    }
}

TEST_F(FxFireTest, ACampFireDrawsThreeStripsAndAGlowAndEmitsFromItsOwnEmitter)
{
    InstallFireServices();
    const SFireServices& services = GetFireServices();
    ASSERT_NE(services.pfnDrawFlames, nullptr);
    SetEngineClockTime(0.0f);
    const float P[3] = {0.0f, 0.0f, 1000.0f};
    const uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    services.pfnDrawFlames(P, 1.0f, 1.5f);
    const uint32_t nWritten = DynamicGeometry::GetWriteOffset() - nBefore;
    // Three strips of 36 corners and one quad of 4, each corner 12 + 4 + 8 bytes.
    EXPECT_GE(nWritten, (3u * 36u + 4u) * 24u);

    // The emitter comes from the effects and releases sprites at the fire's base.
    void* pEmitter = services.pfnNewFlameEmitter();
    ASSERT_NE(pEmitter, nullptr);
    SetEffectTime(0.01f);
    services.pfnEmitFlames(pEmitter, P);
    EXPECT_EQ(CountSprites(&FireFlameSpriteUpdate), 1);
    EXPECT_EQ(CountSprites(&FireHazeSpriteUpdate), 1);
    EXPECT_FLOAT_EQ(m_pPool->GetSprite(1)->m_vPos[2], 1000.0f) << "the haze at the base";
    services.pfnFreeFlameEmitter(pEmitter);
}

TEST_F(FxFireTest, TheWeathersRainIntensityFollowsItsStateAndReachesTheFires)
{
    CFX_Meteo* pMeteo = CFX_Meteo::Get();
    struct SCase
    {
        int32_t nType;
        float fIntensity;
    };
    const SCase aCases[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 1.0f}, {4, 1.0f}, {5, 0.0f}};
    for (const SCase& k : aCases)
    {
        pMeteo->Reset();
        pMeteo->SetInitialWeather(k.nType);
        EXPECT_FLOAT_EQ(pMeteo->GetRainIntensity(), k.fIntensity) << "weather type " << k.nType;
    }
    // The rain stopping eases from 1 to 0 over the change time.
    pMeteo->m_eStatus = 4;
    pMeteo->m_fStatusChangeTime = 8.0f;
    pMeteo->m_fStatusTime = 2.0f;
    EXPECT_FLOAT_EQ(pMeteo->GetRainIntensity(), 0.75f);
    pMeteo->m_fStatusTime = 20.0f;
    EXPECT_FLOAT_EQ(pMeteo->GetRainIntensity(), 0.0f);

    InstallFireServices();
    pMeteo->SetInitialWeather(3);
    pMeteo->m_fRainLevelReturnValue = 0.4f;
    ASSERT_NE(GetFireServices().pfnRainIntensity, nullptr);
    EXPECT_FLOAT_EQ(GetFireServices().pfnRainIntensity(), 0.4f) << "the fires read the weather";
}
} // namespace
