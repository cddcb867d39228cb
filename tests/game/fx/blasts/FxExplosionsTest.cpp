// Explosions and camera shakes: a shake kept going by its timer particle with the effect delta time and
// scaled by the distance to the players' camera target, the particles of a large and a medium explosion,
// debris dropping smoke every 40 units, flames lighting up one after the other, the impact of a blast on
// the water, and the levels' blasts showing their explosion through the installed effects.
#include "game/fx/blasts/FxExplosions.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/fx/pools/FxLevelEffects.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/levels/objects/props/ExplosionBlast.h"
#include "game/levels/objects/props/SwitchDestructible.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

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
        SetBlastEffects(SBlastEffects());
        SetGasEffects(SGasEffects());
        RandomSeed(3);
        m_pCamera = CKelvarCamera::GetTargetCamera(0);
        ASSERT_NE(m_pCamera, nullptr);
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        CFxManager::Get().SetFrameTime(0.1f, false); // the effect delta time of the steps
    }
    void TearDown() override
    {
        if (CGameSession::Get())
            CGameSession::Destroy();
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        m_pCamera->m_fShakeStep = 0.0f;
        SetBlastEffects(SBlastEffects());
        SetGasEffects(SGasEffects());
        SetLevelEffects(nullptr);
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
    // The largest drop of the water columns' texture (null when none).
    const SFxSprite* LargestColumnDrop() const
    {
        const SFxSprite* pLargest = nullptr;
        for (int32_t n = 0; n < Count(CFxParticles::e_ListSprites); ++n)
            if (const SFxSprite* p = m_pPool->GetSprite(n);
                p->m_nTexture == kWaterColumnTexture && (!pLargest || p->m_fSize > pLargest->m_fSize))
                pLargest = p;
        return pLargest;
    }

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
    CFxManager::Get().SetFrameTime(0.1f, true); // paused
    m_pPool->Update(0.0f);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeStep, 0.0f) << "a paused game's shake stands still";
    CFxManager::Get().SetFrameTime(0.1f, false);
    for (int i = 0; i < 4; ++i)
        m_pPool->Update(0.1f);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0) << "the timer died after 0.25 s";

    // Along a direction: the camera's directional shake, fed by its own timer.
    const float aSide[3] = {1.0f, 0.0f, 0.0f};
    StartDirectionalCameraShake(0, 0.5f, 20.0f, aSide);
    EXPECT_EQ(m_pCamera->m_nShakeKind, 1);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeAmplitude, 20.0f * 0.0005f);
    ASSERT_EQ(Count(CFxParticles::e_ListParticles), 1);
    m_pPool->Update(0.1f);
    EXPECT_FLOAT_EQ(m_pCamera->m_fShakeStep, 0.1f);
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

// An explosive round's blast: a hundred pieces of debris that trail smoke as they fall, small flames and a
// flash, a lighter shake, no streaks.
TEST_F(FxExplosionsTest, ADebrisExplosionThrowsAHundredSmokingPiecesOfDebris)
{
    const float P[3] = {100.0f, 0.0f, 0.0f};
    FocusAt(100.0f);
    SpawnDebrisExplosionFx(P);
    int32_t nDebris = 0;
    for (int32_t n = 0; n < Count(CFxParticles::e_ListParticles); ++n)
        nDebris += m_pPool->GetParticle(n)->m_pfnUpdate == &DebrisUpdate;
    EXPECT_EQ(nDebris, kDebrisExplosionPieces);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 1 + kDebrisExplosionPieces + 1) << "the light, the debris, the shake";
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 10 + 1) << "the flames and the flash";
    EXPECT_NEAR(m_pCamera->m_fShakeAmplitude, 30.0f * 0.0005f, 1e-6f) << "at the camera target";
    // Falling, the debris lays its smoke trail.
    for (int i = 0; i < 3; ++i)
        m_pPool->Update(0.1f);
    int32_t nSmoke = 0;
    for (int32_t n = 0; n < Count(CFxParticles::e_ListSprites); ++n)
        nSmoke += m_pPool->GetSprite(n)->m_pfnUpdate == &DebrisTrailSmokeUpdate;
    EXPECT_GT(nSmoke, kDebrisExplosionPieces) << "each piece drops a puff every 40 units";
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
    EXPECT_EQ(Count(CFxParticles::e_ListOriented), 4 * 2 + 12 * 2) << "two rings at each spot and each column";
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 4 * 6 * 14 + 12 * kWaterColumnDrops)
        << "six jets of 14 drops and three columns at each spot";
    // The centre's largest column (size 10): its slowest drop stays at the spot, 30 x 10 + 30 + 10 wide.
    const SFxSprite* pLargest = LargestColumnDrop();
    ASSERT_NE(pLargest, nullptr);
    EXPECT_FLOAT_EQ(pLargest->m_fSize, 340.0f);
    EXPECT_FLOAT_EQ(pLargest->m_vPos[0], 0.0f);
    EXPECT_FLOAT_EQ(pLargest->m_vPos[2], 0.0f);
    EXPECT_NEAR(m_pCamera->m_fShakeAmplitude, 30.0f * 0.0005f, 1e-6f);
    SFxOrientedSprite* pRing = m_pPool->GetOrientedSprite(0);
    pRing->m_fAgeRatio = 0.5f;
    const float fSize = pRing->m_fSize;
    WaterRingUpdate(pRing);
    EXPECT_EQ(pRing->m_Color[3], 90);
    EXPECT_FLOAT_EQ(pRing->m_fSize, fSize + 20.0f) << "200 a second";
}

// A creature bursting out of the water: at four spots rings, six jets of six drops and two small columns,
// the centre's the largest; a shake and one wide ripple at the point.
TEST_F(FxExplosionsTest, AnImpactOnTheWaterRingsSpraysAndRipplesAtFourSpots)
{
    FocusAt(0.0f);
    const SVec3 P(100.0f, 30.0f, -100.0f);
    SpawnWaterImpact(P);
    EXPECT_EQ(Count(CFxParticles::e_ListOriented), 4 * 2 + 8 * 2 + 1) << "rings at each spot and column, a ripple";
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 4 * 6 * 6 + 8 * kWaterColumnDrops);
    const SFxSprite* pLargest = LargestColumnDrop();
    ASSERT_NE(pLargest, nullptr);
    EXPECT_NEAR(pLargest->m_fSize, 30.0f * 2.7f + 30.0f + 2.7f, 1e-3f) << "the last spot's column of 6 x 0.45";
    EXPECT_FLOAT_EQ(pLargest->m_vPos[0], P.x);
    EXPECT_FLOAT_EQ(pLargest->m_vPos[2], P.z + 40.0f);
    const SFxOrientedSprite* pRipple = m_pPool->GetOrientedSprite(Count(CFxParticles::e_ListOriented) - 1);
    EXPECT_EQ(pRipple->m_nTexture, kWaterRippleTexture);
    EXPECT_FLOAT_EQ(pRipple->m_fSize, 150.0f);
    EXPECT_FLOAT_EQ(pRipple->m_vPos[1], P.y);
    EXPECT_NEAR(m_pCamera->m_fShakeAmplitude, 30.0f * 0.0005f, 1e-6f);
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
        // The flash's light, streaks, shockwave timer and ten smoking pieces, the burst's sparks and light;
        // flames and flash, the burst's fire puffs and chips, the pieces' hot air.
        {0, 5, 1 + 50 + 1 + 10 + 16 + 1, 10 + 1 + 16 + 10},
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

// Explosions seen through camera slot 0: its view is active, and points are placed ahead of it, behind it
// or beside it.
class FxShockwaveTest : public FxExplosionsTest
{
protected:
    void SetUp() override
    {
        FxExplosionsTest::SetUp();
        ViewportActivate(0);
        CKelvarCamera::GetPosition(0, m_vCamera);
        CKelvarCamera::GetCameraMatrix(0, m_aAxes);
    }
    // The camera's position moved along its right and forward axes.
    void Around(float fRight, float fAhead, float* pOut3) const
    {
        for (int k = 0; k < 3; ++k)
            pOut3[k] = m_vCamera[k] + fRight * m_aAxes[k] + fAhead * m_aAxes[6 + k];
    }
    void FocusOn(const float* P, float fAway)
    {
        FocusAt(0.0f);
        m_Focus.aAt[0] = P[0] + fAway, m_Focus.aAt[1] = P[1], m_Focus.aAt[2] = P[2];
    }
    bool HasShockwave()
    {
        for (int32_t i = 0; i < Count(CFxParticles::e_ListParticles); ++i)
            if (m_pPool->GetParticle(i)->m_pfnUpdate == &ExplosionShockwaveUpdate)
                return true;
        return false;
    }

    // A quad on the screen as the 2D shader draws it.
    struct SScreenQuad
    {
        float aCorner[4][2], aUv[4][2];
        uint32_t aColour[4];
        float fTransparency;
        float vSort[3];
    };
    // One frame: a pass of the pool over 0.1 s of game time; the screen quads it queued in layer 25
    // (between two markers), oldest first.
    std::vector<SScreenQuad> StepFrame()
    {
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        DrawList::Get()->NextFrame();
        if (MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena())
            pArena->Reset();
        DynamicGeometry::BeginFrame();
        const SFxScreenCorner aMarker[4] = {};
        DrawCommand* pFirst = DrawScreenQuad(aMarker, 0x10000, 0, 25, 1, 0);
        m_pPool->Update(0.1f);
        DrawCommand* pLast = DrawScreenQuad(aMarker, 0x10000, 0, 25, 1, 0);
        std::vector<SScreenQuad> quads;
        EXPECT_NE(pFirst, nullptr);
        EXPECT_NE(pLast, nullptr);
        if (!pFirst || !pLast)
            return quads;
        for (DrawCommand* p = pLast->m_pNext; p && p != pFirst; p = p->m_pNext)
        {
            const auto* pDraw = static_cast<const DynamicDraw*>(p->m_pPayload);
            if (p->m_nKind != 1 || pDraw->m_pfnCallback != &Draw2DShader || pDraw->m_nVertexCount != 4)
                continue; // the sprites of the pool
            const auto* v = static_cast<const float*>(Stream(pDraw, 0));
            const auto* t = static_cast<const float*>(Stream(pDraw, 9));
            const auto* c = static_cast<const uint32_t*>(Stream(pDraw, 11));
            if (!v || !t || !c)
            {
                ADD_FAILURE() << "a quad without geometry";
                continue;
            }
            SScreenQuad q{};
            for (int i = 0; i < 4; ++i)
            {
                q.aCorner[i][0] = v[3 * i], q.aCorner[i][1] = v[3 * i + 1];
                q.aUv[i][0] = t[2 * i], q.aUv[i][1] = t[2 * i + 1];
                q.aColour[i] = c[i];
            }
            q.fTransparency = -1.0f;
            if (const void* pType = FindSemanticInList(pDraw->m_pParameters, EngineSemantic(e_EngineTransparencyType)))
                std::memcpy(&q.fTransparency, pType, sizeof(float));
            q.vSort[0] = p->m_fX, q.vSort[1] = p->m_fY, q.vSort[2] = p->m_fZ;
            quads.insert(quads.begin(), q);
        }
        return quads;
    }
    static const void* Stream(const DynamicDraw* pDraw, int32_t n)
    {
        return DynamicGeometry::Address(pDraw->m_apStreams[n], pDraw->m_aOffsets[n]);
    }

    float m_vCamera[3] = {0.0f, 0.0f, 0.0f};
    float m_aAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // right, up, forward
};

TEST_F(FxShockwaveTest, ALargeExplosionInViewLaysItsShockwaveOverTheScreenForOneSecond)
{
    float P[3];
    Around(0.0f, 1000.0f, P);
    FocusOn(P, 0.0f);
    SpawnLargeExplosionFx(P);
    ASSERT_TRUE(HasShockwave());

    // Where the glow goes: the upper-left corner on the projection of the point 150 above the blast, 30
    // design units across (1920 over the width) and down (the display's height in design units).
    const float G[3] = {P[0], P[1] + 150.0f, P[2]};
    float uvGlow[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::ProjectToViewport(0, G, uvGlow);
    ASSERT_GE(uvGlow[0], 0.0f);
    ASSERT_LE(uvGlow[1], 1.0f);
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float fDesignHeight = pTarget && pTarget->GetDisplayWidth() > 0
                                    ? 1920.0f * float(pTarget->GetDisplayHeight()) / float(pTarget->GetDisplayWidth())
                                    : 1080.0f;
    const float w = 30.0f / 1920.0f, h = 30.0f / fDesignHeight;
    const float aGlowCorners[4][2] = {
        {uvGlow[0], uvGlow[1]}, {uvGlow[0] + w, uvGlow[1]}, {uvGlow[0], uvGlow[1] + h}, {uvGlow[0] + w, uvGlow[1] + h}};
    const float aStrip[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}; // upper left, upper right, lower left, lower right
    const float vWaveSort[3] = {m_vCamera[0] + 5000.0f * m_aAxes[6], m_vCamera[1] + 5000.0f * m_aAxes[7],
                                m_vCamera[2] + 5000.0f * m_aAxes[8]};

    // The blue follows the hot air's fade: up over the first 30 % of the second, down over the last 40 %.
    struct SCase
    {
        int32_t nFrame; // frames of 0.1 s before this one
        uint32_t nBlue;
    };
    const SCase aCases[] = {{0, 0}, {2, 73}, {5, 110}, {9, 27}};
    int32_t nFrame = 0;
    for (const SCase& k : aCases)
    {
        for (; nFrame < k.nFrame; ++nFrame)
            StepFrame();
        const std::vector<SScreenQuad> quads = StepFrame();
        ++nFrame;
        ASSERT_EQ(quads.size(), 2u) << "frame " << k.nFrame;
        const SScreenQuad& wave = quads[0];
        const SScreenQuad& glow = quads[1];
        EXPECT_FLOAT_EQ(wave.fTransparency, 5.0f) << "additive";
        EXPECT_FLOAT_EQ(glow.fTransparency, 6.0f) << "the sprite's transparency type";
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(wave.aCorner[i][0], aStrip[i][0], 1e-5f) << "the whole screen, corner " << i;
            EXPECT_NEAR(wave.aCorner[i][1], aStrip[i][1], 1e-5f) << i;
            EXPECT_FLOAT_EQ(wave.aUv[i][0], aStrip[i][0]) << i;
            EXPECT_FLOAT_EQ(wave.aUv[i][1], aStrip[i][1]) << i;
            EXPECT_EQ(wave.aColour[i], ColourStreamWord(0xFF404000u | k.nBlue)) << "frame " << k.nFrame << " corner " << i;
            EXPECT_NEAR(glow.aCorner[i][0], aGlowCorners[i][0], 1e-5f) << i;
            EXPECT_NEAR(glow.aCorner[i][1], aGlowCorners[i][1], 1e-5f) << i;
            EXPECT_FLOAT_EQ(glow.aUv[i][0], aStrip[i][0]) << i;
            EXPECT_FLOAT_EQ(glow.aUv[i][1], aStrip[i][1]) << i;
            EXPECT_EQ(glow.aColour[i], ColourStreamWord(0xFF404000u)) << i;
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(wave.vSort[i], vWaveSort[i], 1e-2f) << "5000 in front of the camera";
            EXPECT_FLOAT_EQ(glow.vSort[i], P[i]) << "sorted at the blast";
        }
    }
    // Past its second the shockwave is gone and draws nothing more.
    for (; nFrame < 11; ++nFrame)
        StepFrame();
    EXPECT_TRUE(StepFrame().empty());
    EXPECT_FALSE(HasShockwave());
}

TEST_F(FxShockwaveTest, WhichExplosionsSendAShockwave)
{
    struct SCase
    {
        const char* szWhat;
        void (*pfnSpawn)(const float*);
        float fRight, fAhead; // where, from the camera
        float fFocusAway;     // the camera target's distance from the blast
        size_t nQuads;        // drawn by the first frame (0: no shockwave)
    };
    const SCase aCases[] = {
        {"large ahead", &SpawnLargeExplosionFx, 0.0f, 1000.0f, 2999.0f, 2},
        {"large ahead but far from the camera target", &SpawnLargeExplosionFx, 0.0f, 1000.0f, 3100.0f, 0},
        {"large behind the camera", &SpawnLargeExplosionFx, 0.0f, -1000.0f, 0.0f, 0},
        {"large beside the view", &SpawnLargeExplosionFx, 5000.0f, 100.0f, 0.0f, 0},
        {"medium ahead, far from the camera target", &SpawnMediumExplosionFx, 0.0f, 1000.0f, 3100.0f, 2},
        {"medium beside the view", &SpawnMediumExplosionFx, -5000.0f, 100.0f, 0.0f, 0},
        // The flash's shockwave has no test; behind the camera only the screen quad shows, no glow.
        {"flash behind the camera", &SpawnExplosionFlashFx, 0.0f, -1000.0f, 9000.0f, 1},
    };
    for (const SCase& k : aCases)
    {
        m_pPool->Clear();
        float P[3];
        Around(k.fRight, k.fAhead, P);
        FocusOn(P, k.fFocusAway);
        k.pfnSpawn(P);
        EXPECT_EQ(HasShockwave(), k.nQuads > 0) << k.szWhat;
        EXPECT_EQ(StepFrame().size(), k.nQuads) << k.szWhat;
    }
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

TEST_F(FxExplosionsTest, AGasJetBlowsSparksAndSmokeUntilItsFlagTurnsThenItsLastOnesFade)
{
    const float P[3] = {100.0f, 40.0f, 0.0f};
    const float D[3] = {1.0f, 0.0f, 0.0f};
    int32_t nStop = 0;
    SpawnGasJetFire(P, D, &nStop);
    ASSERT_EQ(Count(CFxParticles::e_ListParticles), 1) << "the jet";
    const auto Sprites = [this](void (*pfn)(SFxSprite*)) {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    };
    // 0.3 s of 0.05 s frames: a spark every frame, smoke every third, all blown along the jet.
    CFxManager::Get().SetFrameTime(0.05f, false);
    for (int i = 0; i < 6; ++i)
        m_pPool->Update(0.05f);
    EXPECT_GE(Sprites(&GasJetSparkUpdate), 3) << "sparks live 0.17 s";
    EXPECT_GE(Sprites(&GasJetSmokeUpdate), 2) << "smoke every 0.15 s";
    EXPECT_LE(Sprites(&GasJetSmokeUpdate), 3);
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const SFxSprite* s = m_pPool->GetSprite(i);
        EXPECT_GE(s->m_vPos[0], P[0]) << "downwind of the jet";
        if (s->m_pfnUpdate == &GasJetSmokeUpdate)
        {
            EXPECT_GT(s->m_vPos[1], P[1]) << "smoke rises";
        }
    }

    // The flag turns: the jet ends in that frame and blows nothing more; its smoke fades out as usual.
    nStop = 1;
    m_pPool->Update(0.05f);
    m_pPool->Update(0.05f);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0) << "the jet stopped";
    const int32_t nSmoke = Sprites(&GasJetSmokeUpdate);
    EXPECT_GE(nSmoke, 2) << "the last smoke keeps going";
    for (int i = 0; i < 40; ++i)
        m_pPool->Update(0.05f);
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 0) << "and fades within its 1.5 s";
}

namespace
{
// A broken object's instance with two bones, bone 1 standing at (100, 50, -20), posed in the current frame
// of its own frame counter (the one before comes back at the end).
struct SPosedPieces
{
    CRasterizer* pKept = g_pRasterizer;
    CRasterizer rasterizer{16};
    CMorvaInstance instance;
    float aBones[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 100, 0, 1, 0, 50, 0, 0, 1, -20};
    SPosedPieces()
    {
        instance.m_pBoneMatrices = aBones;
        instance.m_nMatrixCount = 2;
        Pose();
    }
    ~SPosedPieces() { g_pRasterizer = pKept; }
    void Pose() { instance.m_nBuildFrame = g_pRasterizer->m_nFrameCounter; }
    void NextFrame() { ++g_pRasterizer->m_nFrameCounter; }
};
} // namespace

TEST_F(FxExplosionsTest, ASmokingPieceDropsSmokeAndFireAtItsBoneOnlyInFramesItsSkeletonIsPosed)
{
    SPosedPieces pieces;
    m_pPool->SpawnAttached(&pieces.instance, 1, 0.5f);
    ASSERT_EQ(Count(CFxParticles::e_ListParticles), 1);
    EXPECT_GE(m_pPool->GetParticle(0)->m_fLife, 1.25f);
    EXPECT_LE(m_pPool->GetParticle(0)->m_fLife, 1.75f);
    m_pPool->Update(0.01f);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 2) << "a puff and a flame at once";
    for (int32_t n = 0; n < 2; ++n)
    {
        const SFxSprite* s = m_pPool->GetSprite(n);
        EXPECT_FLOAT_EQ(s->m_vPos[0], 100.0f);
        EXPECT_FLOAT_EQ(s->m_vPos[1], 50.0f);
        EXPECT_FLOAT_EQ(s->m_vPos[2], -20.0f);
        EXPECT_GE(s->m_fSize, 50.0f) << "size s x 100, growing from its first update";
    }
    // The skeleton is not posed in the next frames: nothing more comes, however long it waits.
    pieces.NextFrame();
    m_pPool->Update(0.1f);
    m_pPool->Update(0.1f);
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 2);
    // Posed again: the piece smokes where the bone now stands.
    pieces.aBones[15] = 300.0f;
    pieces.Pose();
    m_pPool->Update(0.1f);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 4);
    EXPECT_FLOAT_EQ(m_pPool->GetSprite(3)->m_vPos[0], 300.0f);
    // The instance goes: the smoke riding it ends in the next update and never reads it again.
    ForgetAttachedEffects(&pieces.instance);
    pieces.instance.m_pBoneMatrices = nullptr;
    m_pPool->Update(0.1f);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0);
}

TEST_F(FxExplosionsTest, HotAirOverABoneIsDrawnTowardTheCameraInTheDistortionLayerOnlyWhilePosed)
{
    SPosedPieces pieces;
    SpawnAttachedHeatHaze(&pieces.instance, 1, 1.0f);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 1);
    SFxSprite* s = m_pPool->GetSprite(0);
    EXPECT_FLOAT_EQ(s->m_fSize, 400.0f);
    EXPECT_EQ(s->m_Color[3], 0);
    // Not posed: transparent, not drawn in the distortion layer.
    pieces.NextFrame();
    AttachedHeatHazeUpdate(s);
    EXPECT_EQ(s->m_Color[3], 0);
    EXPECT_FALSE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(26)));
    // Posed: 200 units from the bone toward the camera, drawn dark in layer 26, its colour put back for the pool.
    pieces.Pose();
    s->m_fAgeRatio = 0.5f;
    AttachedHeatHazeUpdate(s);
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(26)));
    float vCamera[3];
    CKelvarCamera::GetPosition(0, vCamera);
    const float d[3] = {s->m_vPos[0] - 100.0f, s->m_vPos[1] - 50.0f, s->m_vPos[2] + 20.0f};
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 200.0f, 1e-2f);
    EXPECT_EQ(s->m_Color[0], 64);
    EXPECT_EQ(s->m_Color[2], 110);
    EXPECT_EQ(s->m_nBlendMode, 4);
    EXPECT_EQ(s->m_nTransparency, 4);
    ForgetAttachedEffects(&pieces.instance);
    EXPECT_EQ(s->m_fLife, 0.0f);
}
