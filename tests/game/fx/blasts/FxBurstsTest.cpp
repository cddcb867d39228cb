// The explosion and impact bursts: the pieces of the explosion burst and the smoke its sparks leave every
// 20 units, the impact's flash turned toward the camera, its sparks and its scorch decals spaced by 50, an
// impact under water that only shakes and splashes (also as the medium explosion's under water), and the
// explosions' rumble on the pads of the players near them.
#include "game/fx/blasts/FxBursts.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "tests/game/entities/session/SessionPlayersBase.h"

namespace
{
class CBurstFocus : public IGameSessionCamera
{
public:
    void GetFocusPosition(float* p) const override { p[0] = p[1] = p[2] = 0.0f; }
};

// The session's players stand at their points; a rumble is what reaches each one's pad.
struct SBurstRumble
{
    int32_t nPlayer;
    float fFirst, fSecond, fHold, fFade;
};
class CBurstPlayers : public CSessionPlayersBase
{
public:
    int32_t GetPlayerCount() const override { return int32_t(points.size()); }
    CGameEntity* GetPlayer(int32_t) const override { return nullptr; }
    uint8_t GetPlayerOwner(int32_t) const override { return 0; }
    SVec3 GetCharacterPosition(const CPersonnage* p) const override { return points[Index(p)]; }
    void Vibrate(CPersonnage* p, float a, float b, float fHold, float fFade) override
    {
        rumbles.push_back({int32_t(Index(p)), a, b, fHold, fFade});
    }
    // A player is named by its slot in the list of points.
    CPersonnage* Player(size_t n) { return reinterpret_cast<CPersonnage*>(&points[n]); }
    size_t Index(const CPersonnage* p) const { return size_t(reinterpret_cast<const SVec3*>(p) - points.data()); }

    std::vector<SVec3> points;
    std::vector<SBurstRumble> rumbles;
};

class FxBurstsTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(5);
        ResetWaterLevels();
        CFX_Decal::Clear();
        GetLastScorchPoint(m_aKeptScorch);
        const float aFar[3] = {1.0e6f, 0.0f, 0.0f};
        SetLastScorchPoint(aFar);
        m_pKeptPlayers = SetSessionPlayers(&m_Players);
        CGameSession::Create()->SetCamera(&m_Focus);
        m_pCamera = CKelvarCamera::GetTargetCamera(0);
        ASSERT_NE(m_pCamera, nullptr);
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        CFxManager::Get().SetFrameTime(0.1f, false); // the effect delta time of the steps
    }
    void TearDown() override
    {
        CGameSession::Destroy();
        SetSessionPlayers(m_pKeptPlayers);
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        m_pCamera->m_fShakeStep = 0.0f;
        SetLastScorchPoint(m_aKeptScorch);
        CFX_Decal::Clear();
        ResetWaterLevels();
        FxPoolFixture::TearDown();
    }
    int32_t Count(CFxParticles::EList e) const { return m_pPool->GetCount(e); }
    int32_t CountSprites(int32_t nTexture)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < Count(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_nTexture == nTexture ? 1 : 0;
        return n;
    }
    // A level of 2 x 2 sectors (-2000 to 2000) whose sector at x < 0, z > 0 holds water up to 30.
    std::unique_ptr<CGameLevel> Pond()
    {
        auto pLevel = std::make_unique<CGameLevel>();
        EXPECT_TRUE(pLevel->InitGrid(2));
        auto pMaps = std::make_unique<CHeatMaps>(2);
        pMaps->SetValue(CHeatMaps::kWaterMap, 0, 1, 7);
        pLevel->AdoptHeatMaps(std::move(pMaps));
        return pLevel;
    }

    CBurstFocus m_Focus;
    CBurstPlayers m_Players;
    ISessionPlayers* m_pKeptPlayers = nullptr;
    CKelvarCamera_Target* m_pCamera = nullptr;
    float m_aKeptScorch[3] = {};
};

TEST_F(FxBurstsTest, AnExplosionBurstThrowsSparksFirePuffsAndChipsThatFlyAndFade)
{
    const float P[3] = {100.0f, 0.0f, 0.0f};
    SpawnExplosionBurst(P);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 16 + 1) << "sparks and the light flash's timer";
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 10 + 6);
    EXPECT_EQ(CountSprites(0x1003d), 10) << "fire puffs";
    EXPECT_EQ(CountSprites(0x10027), 3) << "even chips";
    EXPECT_EQ(CountSprites(0x10028), 3) << "odd chips";
    SFxSprite* pChip = m_pPool->GetSprite(10);
    ASSERT_EQ(pChip->m_pfnUpdate, &ExplosionChipUpdate);
    EXPECT_EQ(pChip->m_vPos[0], 100.0f) << "chips leave from the point";

    // A chip whose delay has passed flies and spins; one still waiting stays unseen.
    pChip->m_fAge = 0.05f;
    ExplosionChipUpdate(pChip);
    EXPECT_EQ(pChip->m_Color[3], 255);
    EXPECT_NE(pChip->m_vPos[0], 100.0f);
    pChip->m_fAge = -0.05f;
    ExplosionChipUpdate(pChip);
    EXPECT_EQ(pChip->m_Color[3], 0);

    // The pool's passes: the sparks leave smoke behind them, and everything is gone after two seconds.
    for (int i = 0; i < 5; ++i)
        m_pPool->Update(0.1f);
    EXPECT_GT(CountSprites(0x10029), 0) << "smoke puffs along the sparks' flight";
    for (int i = 0; i < 30; ++i)
        m_pPool->Update(0.1f);
    EXPECT_EQ(Count(CFxParticles::e_ListParticles), 0);
    EXPECT_EQ(Count(CFxParticles::e_ListSprites), 0);
}

TEST_F(FxBurstsTest, ASparkDropsASmokePuffEvery20UnitsAndKeepsTheRestForItsNextMove)
{
    SFxParticle* p = m_pPool->AllocParticle();
    ASSERT_NE(p, nullptr);
    p->m_fLife = 10.0f;
    p->m_fAge = 1.0f;
    // Position, velocity, trail point: 650 a second along x (the upward 100 cancels the fall over 0.1 s).
    const float aState[9] = {0, 0, 0, 650.0f, 100.0f, 0, 0, 0, 0};
    std::memcpy(p->m_aPayload, aState, sizeof(aState));
    ExplosionSparkUpdate(p);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 3) << "65 units: three puffs";
    for (int32_t i = 0; i < 3; ++i)
    {
        const SFxSprite* s = m_pPool->GetSprite(i);
        EXPECT_NEAR(s->m_vPos[0], 20.0f * float(i + 1), 1e-3f);
        EXPECT_EQ(s->m_nTexture, 0x10029);
        EXPECT_EQ(s->m_pfnUpdate, &ExplosionTrailUpdate);
    }
    // 5 units were kept: a further 16 make one more puff at 80.
    float aNext[9];
    std::memcpy(aNext, p->m_aPayload, sizeof(aNext));
    aNext[3] = 160.0f, aNext[4] = 100.0f;
    std::memcpy(p->m_aPayload, aNext, sizeof(aNext));
    ExplosionSparkUpdate(p);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 4);
    EXPECT_NEAR(m_pPool->GetSprite(3)->m_vPos[0], 80.0f, 1e-3f);
}

TEST_F(FxBurstsTest, AnImpactFlashesTowardTheCameraShowersSparksAndScorchesOncePer50Units)
{
    // The impact 300 units along x from the camera.
    float vCamera[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::GetPosition(0, vCamera);
    const float P[3] = {vCamera[0] + 300.0f, vCamera[1], vCamera[2]};
    SpawnImpactBurst(P);
    ASSERT_EQ(Count(CFxParticles::e_ListSprites), 1 + 100) << "the flash and the sparks";
    EXPECT_EQ(CountSprites(0x1048f), 100);
    ASSERT_EQ(CFX_Decal::GetCount(), 1);
    EXPECT_EQ(CFX_Decal::GetDecal(0)->m_nTexture, 0x100e7);
    EXPECT_LT(CFX_Decal::GetDecal(0)->m_vNormal[1], -0.9f) << "laid on the ground below";

    // The flash sits 100 units from its point toward the camera.
    SFxSprite* pFlash = m_pPool->GetSprite(0);
    ASSERT_EQ(pFlash->m_pfnUpdate, &ImpactFlashUpdate);
    pFlash->m_fAge = 0.1f;
    ImpactFlashUpdate(pFlash);
    EXPECT_NEAR(pFlash->m_vPos[0], P[0] - 100.0f, 1e-3f);
    EXPECT_NEAR(pFlash->m_vPos[1], P[1], 1e-3f);
    EXPECT_NEAR(pFlash->m_vPos[2], P[2], 1e-3f);
    EXPECT_EQ(pFlash->m_Color[3], 255);

    // A spark falls and shrinks, never below its smallest size.
    SFxSprite* pSpark = m_pPool->GetSprite(1);
    for (int i = 0; i < 10; ++i)
        ImpactSparkUpdate(pSpark);
    EXPECT_GE(pSpark->m_fSize, 3.0f);
    EXPECT_LT(pSpark->m_fSize, 20.0f);

    // Scorches: a second impact 40 from the last scorch leaves none, one 60 away leaves one.
    const struct
    {
        float fAway;
        int32_t nDecals;
    } aCases[] = {{40.0f, 1}, {60.0f, 2}};
    for (const auto& k : aCases)
    {
        CFX_Decal::Clear();
        const float O[3] = {0.0f, 0.0f, 0.0f}, aDown[3] = {0.0f, -1.0f, 0.0f};
        SetLastScorchPoint(O);
        CFX_Decal::Add(O, aDown, 0.0f, 0x100e7, 1.0f, false, false, false, 0.0f, 1.0f, 15.0f); // the first scorch
        const float Q[3] = {k.fAway, 0.0f, 0.0f};
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        SpawnImpactBurst(Q);
        EXPECT_GT(m_pCamera->m_fShakeAmplitude, 0.0f) << "the camera shakes";
        EXPECT_EQ(CFX_Decal::GetCount(), k.nDecals) << k.fAway << " units apart";
    }
}

TEST_F(FxBurstsTest, UnderWaterAnImpactOrAMediumExplosionOnlyShakesAndSplashes)
{
    const std::unique_ptr<CGameLevel> pLevel = Pond();
    const float P[3] = {-500.0f, 0.0f, 500.0f}; // 30 below the surface
    for (void (*pfnSpawn)(const float*) : {&SpawnImpactBurst, &SpawnMediumExplosionFx})
    {
        m_pPool->Clear();
        CKelvarCamera_Target::StartShake(m_pCamera, 0.0f, 0.0f);
        m_Players.points = {SVec3(-500.0f, 0.0f, 500.0f)};
        m_Players.rumbles.clear();
        CGameSession::Get()->AddPlayer(m_Players.Player(0));
        pfnSpawn(P);
        EXPECT_GT(m_pCamera->m_fShakeAmplitude, 0.0f);
        EXPECT_EQ(Count(CFxParticles::e_ListOriented), 3 * 2) << "the rings and the two columns' rings";
        EXPECT_EQ(CountSprites(kDefaultSprayTexture), 4 * 10) << "four jets of ten spray drops";
        EXPECT_EQ(CountSprites(kWaterColumnTexture), 2 * kWaterColumnDrops) << "two water columns";
        EXPECT_EQ(Count(CFxParticles::e_ListSprites), 4 * 10 + 2 * kWaterColumnDrops) << "no flash, no sparks";
        EXPECT_EQ(Count(CFxParticles::e_ListParticles), 1) << "only the shake's timer: no light";
        EXPECT_EQ(CFX_Decal::GetCount(), 0) << "no scorch";
        EXPECT_TRUE(m_Players.rumbles.empty()) << "no rumble of the explosion's own";
        CGameSession::Get()->RemovePlayer(m_Players.Player(0));
    }
}

TEST_F(FxBurstsTest, PlayersNearAnExplosionRumbleTheNearerTheStronger)
{
    const float P[3] = {0.0f, 0.0f, 0.0f};
    m_Players.points = {SVec3(1500.0f, 0.0f, 0.0f), SVec3(0.0f, 0.0f, 3000.0f), SVec3(0.0f, 0.0f, 0.0f)};
    for (size_t n = 0; n < m_Players.points.size(); ++n)
        ASSERT_TRUE(CGameSession::Get()->AddPlayer(m_Players.Player(n)));
    const struct
    {
        void (*pfnSpawn)(const float*);
        float fAt1500, fAtPoint;
    } aCases[] = {{&SpawnLargeExplosionFx, 0.5f, 1.0f}, {&SpawnMediumExplosionFx, 0.3f, 0.6f}};
    for (const auto& k : aCases)
    {
        m_Players.rumbles.clear();
        k.pfnSpawn(P);
        ASSERT_EQ(m_Players.rumbles.size(), 2u) << "none at 3000 or beyond";
        const SBurstRumble& r = m_Players.rumbles[0];
        EXPECT_EQ(r.nPlayer, 0);
        EXPECT_NEAR(r.fFirst, k.fAt1500, 1e-5f);
        EXPECT_NEAR(r.fSecond, k.fAt1500, 1e-5f);
        EXPECT_FLOAT_EQ(r.fHold, 0.1f);
        EXPECT_LT(r.fFade, 0.0f) << "the fade takes the hold";
        EXPECT_EQ(m_Players.rumbles[1].nPlayer, 2);
        EXPECT_NEAR(m_Players.rumbles[1].fFirst, k.fAtPoint, 1e-5f);
    }
}
} // namespace
