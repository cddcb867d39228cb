// The barrel fire and its pool: 50 fires lent to the camp (none for another group, none when all are out,
// a returned one lent again), a fire at night taking a pooled light once one frees, giving it back out of
// view, its flame, sparks, haze and glows while in view, and its crackle only within its audible distance.
#include "game/fx/fire/FxBarrelFire.h"

#include "engine/media/sound/SoundTestUtil.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/level/HeatMaps.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The tests drive fires by hand: each Update call advances a fire by the frame time set in
// CFxManager, and the 0.0f passed to it is not the step. SetUp leaves the light pool out, so a
// test that needs lights calls CFxLightPool::Init with its own sizes before the first Update. The
// sprite pool's own pass is not run here, so sprites never age and the counts add up everything
// released so far.
class FxBarrelFireTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        // A fixed seed repeats the same random draws on each run.
        RandomSeed(5);
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        ObjectListClear();
        LightsManager::GetInstance();
        CreateFireBarrelPool();
        CFxManager::Get().SetFrameTime(0.1f, false);
    }
    void TearDown() override
    {
        // The fires go first because they may still hold pooled lights. The light pool follows,
        // and the lights manager is destroyed only after both.
        FreeFireBarrelPool();
        CDayNightCycle::Destroy();
        CFxLightPool::Free();
        ObjectListClear();
        LightsManager::DestroyInstance();
        ClearViews();
        FxPoolFixture::TearDown();
    }
    // Sets the clock to 22:00, written as HHMM. The cycle stays until TearDown destroys it. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    static void Night()
    {
        CDayNightCycle::Create();
        CDayNightCycle::Get()->SetStartHourHHMM(2200);
        ASSERT_GT(CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 2.0f), 0.0f);
    }
    // Replaces view 0 with a sphere of radius 1000, wide enough to hold two fires 100 units apart.
    static void SeeAround(float x, float y, float z)
    {
        const float aCentre[3] = {x, y, z};
        SetViewSphere(0, aCentre, 1000.0f);
    }
    // Tells the effects apart by texture, since sparks, haze and glows all share the one sprite
    // list.
    int32_t CountSprites(int32_t nTexture)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_nTexture == nTexture ? 1 : 0;
        return n;
    }
};

TEST_F(FxBarrelFireTest, ThePoolLendsFiftyFiresToGroupZeroAndLendsAReturnedOneAgain)
{
    std::vector<CFX_BarrelFire*> lent;
    for (int32_t i = 0; i < kFireBarrelPoolSize; ++i)
    {
        CFX_BarrelFire* p = AcquireFireBarrel(0);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->m_bFree, 0);
        lent.push_back(p);
    }
    EXPECT_EQ(AcquireFireBarrel(0), nullptr) << "the 51st";
    // With all fifty out, the returned fire is the only one the pool can lend, so the last acquire
    // must give back this same pointer.
    ReleaseFireBarrel(lent[17]);
    EXPECT_EQ(lent[17]->m_bFree, 1);
    // Asked while a fire is free, so the null comes from the group and not from an empty pool. It
    // has to precede the next acquire, which takes that fire.
    EXPECT_EQ(AcquireFireBarrel(1), nullptr) << "no other group, even with a fire free";
    EXPECT_EQ(AcquireFireBarrel(0), lent[17]);

    // Read before the pool is freed, to compare afterwards. The pointers in lent must not be used
    // once the pool is gone.
    const uint32_t nGeneration = GetFireBarrelPoolGeneration();
    FreeFireBarrelPool();
    EXPECT_EQ(AcquireFireBarrel(0), nullptr) << "no pool";
    EXPECT_NE(GetFireBarrelPoolGeneration(), nGeneration) << "borrowers can tell their fires are gone";
    CreateFireBarrelPool();
}

TEST_F(FxBarrelFireTest, AtNightAFireTakesAShadowLightOnceOneFreesAndGivesItBackOutOfView)
{
    Night();
    CFxLightPool::Init(1, 1); // one light: two fires share it in turn
    CFX_BarrelFire* pFirst = AcquireFireBarrel(0);
    CFX_BarrelFire* pSecond = AcquireFireBarrel(0);
    pFirst->SetPosition(SVec3(0, 0, 0));
    pSecond->SetPosition(SVec3(100, 0, 0));
    SeeAround(0, 0, 0);
    // The order decides who gets the only light: the first fire to update takes it and the second
    // finds none.
    pFirst->Update(0.0f);
    pSecond->Update(0.0f);
    ASSERT_NE(pFirst->GetLight(), nullptr);
    EXPECT_EQ(pFirst->GetLight()->m_nKind, 1);
    EXPECT_EQ(pSecond->GetLight(), nullptr) << "none free: it burns without one";
    EXPECT_GT(pFirst->GetLight()->m_pLight->m_fRange, 0.0f);

    // Returning the fire gives its light back at once, without another update, so the second fire
    // can take it on its next one.
    ReleaseFireBarrel(pFirst);
    EXPECT_EQ(pFirst->GetLight(), nullptr);
    pSecond->Update(0.0f);
    EXPECT_NE(pSecond->GetLight(), nullptr) << "asked again the next frame";
    // Half a second of flicker at 0.1 s a step. The level is only checked to be above zero because
    // Night proves no more than that about the night factor.
    for (int i = 0; i < 5; ++i)
        pSecond->Update(0.0f);
    EXPECT_GT(pSecond->GetLightLevel(), 0.0f) << "the flicker lights it";

    ClearViews();
    // The fire at x = 100 is 49,900 units from this centre, far outside the radius of 10.
    const float aFar[3] = {50000, 0, 0};
    SetViewSphere(0, aFar, 10.0f);
    pSecond->Update(0.0f);
    EXPECT_EQ(pSecond->GetLight(), nullptr) << "out of view 0: given back";
    // The pool's only light is free again, so neither fire still holds it.
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 1);
}

TEST_F(FxBarrelFireTest, ByDayAVisibleFireDrawsItsFlameAndReleasesSparksHazeAndGlowsWithoutALight)
{
    // Lights are available, so the null light below is due to daylight and not to an empty pool.
    // No day and night cycle is created in this test.
    CFxLightPool::Init(4, 2);
    CFX_BarrelFire* pFire = AcquireFireBarrel(0);
    pFire->SetPosition(SVec3(0, 0, 0));
    SeeAround(0, 0, 0);
    EXPECT_TRUE(pFire->IsFirstUpdatePending());
    pFire->Update(0.0f);
    EXPECT_FALSE(pFire->IsFirstUpdatePending());
    EXPECT_EQ(pFire->GetLight(), nullptr) << "daylight above ground";
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kSparkTexture), 1);
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kHazeTexture), 1);
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kGlowTexture), 1) << "the first visible frame spawns a glow";
    // With the first update this makes 30 steps, or 3 s: 3 / 0.3 = 10 glows and 3 / 0.2 = 15
    // hazes. The tolerance of one is for rounding, as 0.1 is not exact in binary and a timer may
    // land just above or below zero.
    for (int i = 0; i < 29; ++i) // three seconds at 0.1 s
        pFire->Update(0.0f);
    EXPECT_NEAR(CountSprites(CFX_BarrelFire::kGlowTexture), 10, 1) << "one every 0.3 s";
    EXPECT_NEAR(CountSprites(CFX_BarrelFire::kHazeTexture), 15, 1) << "one every 0.2 s";

    // A clone is a fresh fire, not a copy.
    const std::unique_ptr<CFX_BaseEditor> pClone = pFire->Clone();
    // The original has already had its first update, so a copied flag would read false here.
    EXPECT_TRUE(static_cast<CFX_BarrelFire*>(pClone.get())->IsFirstUpdatePending());
}
} // namespace

TEST_F(FxBarrelFireTest, UndergroundAFireHoldsItsLightAtNoonAndALongFrameOwesItsGlows)
{
    // A level of 4 x 4 sectors, all underground; noon on the clock.
    CGameLevel level;
    ASSERT_TRUE(level.InitGrid(4));
    auto pMaps = std::make_unique<CHeatMaps>(4);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r)
            ASSERT_TRUE(pMaps->SetValue(CHeatMaps::kUndergroundMap, c, r, 7));
    // The level takes ownership of the maps and pMaps is null afterwards. The level must outlive
    // the fire's updates, which depend on these maps.
    level.AdoptHeatMaps(std::move(pMaps));
    CDayNightCycle::Create()->SetStartHourHHMM(1200);
    // The factor is exactly zero, so a light found below can only come from being underground.
    ASSERT_EQ(CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 2.0f), 0.0f);
    CFxLightPool::Init(2, 1);
    CFX_BarrelFire* pFire = AcquireFireBarrel(0);
    pFire->SetPosition(SVec3(0, 0, 0));
    SeeAround(0, 0, 0);

    // One frame of a whole second: one spark and one haze (one a frame at most), but every glow owed
    // (timer 0 - 1 s, one each 0.3 s until it is above 0: four).
    CFxManager::Get().SetFrameTime(1.0f, false);
    pFire->Update(0.0f);
    // The glow timer runs through -1.0, -0.7, -0.4 and -0.1, releasing a glow at each, and stops
    // at 0.2.
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kGlowTexture), 4);
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kSparkTexture), 1);
    EXPECT_EQ(CountSprites(CFX_BarrelFire::kHazeTexture), 1);
    ASSERT_NE(pFire->GetLight(), nullptr) << "underground the fire is lit at noon";
    EXPECT_EQ(pFire->GetLight()->m_nKind, 1);

    // The flicker at full factor: its level lies in the flicker's own range.
    CFxManager::Get().SetFrameTime(0.1f, false);
    pFire->Update(0.0f);
    EXPECT_GE(pFire->GetLightLevel(), 0.7f);
    EXPECT_LE(pFire->GetLightLevel(), 1.8f);
    // The flicker level is handed to the engine light unscaled.
    EXPECT_FLOAT_EQ(pFire->GetLight()->m_pLight->GetIntensity(), pFire->GetLightLevel());
    ReleaseFireBarrel(pFire);
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 2);
}

// The camera the crackle is heard from is the session's; the bank holds short sounds up to the crackle's.
class CBarrelListener : public IGameSessionCamera
{
public:
    // The tests move the listener by changing at between updates. Distances to the crackle are
    // measured from this point.
    void GetFocusPosition(float* p) const override { p[0] = at.x, p[1] = at.y, p[2] = at.z; }
    SVec3 at;
};

// Adds a working sound system to the fire fixture: manager and device first, then the bank, the
// player and the session camera. The session and the player setting hold pointers to members of
// this fixture, so TearDown clears both before the members go.
class FxBarrelFireSoundTest : public FxBarrelFireTest
{
protected:
    // One more than the crackle's index, so that index exists in the bank.
    static constexpr int32_t kSounds = CFX_BarrelFire::kSound + 1;
    void SetUp() override
    {
        FxBarrelFireTest::SetUp();
        m_pManager = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_pManager->Init(64, 4));
        ASSERT_TRUE(m_pManager->StartDevice());
        m_pManager->m_nStarted = 1;
        m_pController = std::make_unique<CKelvarDefaultSoundController>(-1);
        InitResourceBanks();
        for (int i = 0; i < kSounds; ++i)
        {
            // The fillers only put the crackle at its index. It alone gets the long record, so it
            // does not run out during the checks.
            const std::vector<uint8_t> one = soundtest::MakeSoundRecord(i == CFX_BarrelFire::kSound ? 5.0f : 0.01f);
            m_aBank.insert(m_aBank.end(), one.begin(), one.end());
        }
        RegisterResourceType(0, 0, LoadSoundResource, nullptr, ReleaseSoundResource, nullptr, StopAllDeviceVoices,
                             nullptr);
        // The stream is local, but the bytes it reads belong to the fixture and stay valid through
        // the test.
        CMemoryResourceStream stream(m_aBank.data(), m_aBank.size());
        ASSERT_TRUE(LoadResourceItems(0, 0, &stream, kSounds));
        SetGameSoundPlayer(&m_Player);
        CGameSession::Create()->SetCamera(&m_Listener);
    }
    void TearDown() override
    {
        FreeFireBarrelPool(); // the fires' sounds stop while the manager still stands
        CGameSession::Destroy();
        SetGameSoundPlayer(nullptr);
        UnloadResourceTypes(0, 0xF);
        m_pController.reset();
        m_pManager.reset();
        // The base TearDown frees the barrel pool a second time, so that call has to accept a pool
        // already gone.
        FxBarrelFireTest::TearDown();
    }
    // Whether the sound still plays once the manager has carried out the stops of the frame.
    bool Plays(GameSoundHandle h)
    {
        // A stop asked for by a fire shows only after a manager update, so each check advances the
        // sound by one 60th of a second.
        m_pManager->Update(1.0f / 60.0f);
        return h && m_pManager->FromHandle(h) != nullptr;
    }

    std::vector<uint8_t> m_aBank;
    std::unique_ptr<CSoundManager> m_pManager;
    std::unique_ptr<CKelvarDefaultSoundController> m_pController;
    CSoundManagerGamePlayer m_Player;
    CBarrelListener m_Listener;
};

// No view sphere is set here, so the crackle depends on the listener's distance and not on the
// fire being seen.
TEST_F(FxBarrelFireSoundTest, TheCrackleStopsBeyondItsAudibleDistanceAndStartsAgainWithin)
{
    CFX_BarrelFire* pFire = AcquireFireBarrel(0);
    pFire->SetPosition(SVec3(1000, 0, 0));
    m_Listener.at = SVec3(1000, 0, 100);
    pFire->Update(0.0f);
    const GameSoundHandle hFirst = pFire->GetSound();
    ASSERT_TRUE(Plays(hFirst)) << "the first update starts the crackle";
    const SoundInstance* pSound = m_pManager->FromHandle(hFirst);
    EXPECT_FLOAT_EQ(pSound->m_vPosition[0], 1000.0f) << "at the fire";
    // Copied out because the instance is not to be read once its sound has stopped.
    const float fAudible = pSound->m_fAudibleRadius;
    ASSERT_GT(fAudible, 100.0f);
    EXPECT_FLOAT_EQ(pFire->GetSoundDistanceSquared(), fAudible * fAudible);

    struct SStep
    {
        float fDistance; // of the camera from the fire, in audible radii
        bool bPlays;
    };
    // 0.9 and 1.1 bracket the limit, 3.0 checks that silence lasts, 0.5 that coming back restarts
    // the sound, and 2.0 that it can stop a second time.
    const SStep aSteps[] = {{0.9f, true}, {1.1f, false}, {3.0f, false}, {0.5f, true}, {2.0f, false}};
    for (const SStep& s : aSteps)
    {
        m_Listener.at = SVec3(1000, 0, s.fDistance * fAudible);
        pFire->Update(0.0f);
        EXPECT_EQ(pFire->GetSound() != 0, s.bPlays) << s.fDistance;
        EXPECT_EQ(Plays(pFire->GetSound()), s.bPlays) << s.fDistance;
    }
    EXPECT_FALSE(Plays(hFirst)) << "the first crackle was stopped when the camera left";

    m_Listener.at = SVec3(1000, 0, 0);
    pFire->Update(0.0f);
    const GameSoundHandle hLast = pFire->GetSound();
    ASSERT_TRUE(Plays(hLast));
    ReleaseFireBarrel(pFire);
    EXPECT_EQ(pFire->GetSound(), 0u);
    EXPECT_FALSE(Plays(hLast)) << "a returned fire falls silent";
}
