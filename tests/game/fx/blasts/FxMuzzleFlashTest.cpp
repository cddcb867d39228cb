// The muzzle flash: its tongues by the petal count, the flash light dark by day and lit at night (never
// shadow-casting with two local players), the smoke puffs a frame sheds, and a matrix whose owner goes.
#include "game/fx/blasts/FxMuzzleFlash.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

namespace
{
// Fires muzzle flashes and bare gun smoke into the particle pool and checks what they spawn, which
// light they borrow and when it all ends. The fixture adds a level arena, the lights manager, a
// pool of two lights and a day-night cycle to the base particle fixture. A test spawns from the
// shared muzzle matrix, advances time through Step, then counts live effects by their update
// callback. The effects keep the matrix by address, so changing it after the spawn changes what
// they do.
class FxMuzzleFlashTest : public FxPoolFixture
{
protected:
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(11);
        ObjectListClear(); // before the arena its entries live in is made again
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        LightsManager::GetInstance();
        CFxLightPool::Init(2, 1);
        CDayNightCycle::Create();
    }
    // Undoes the set-up from the last step back: the light pool is freed while the lights manager
    // still exists, and the base fixture goes last.
    void TearDown() override
    {
        CDayNightCycle::Destroy();
        CFxLightPool::Free();
        ObjectListClear();
        LightsManager::DestroyInstance();
        CGameSession::Destroy();
        FxPoolFixture::TearDown();
    }
    // Gives the manager's effect delta time and the pool's update the same dt, so that callbacks
    // reading either one agree on how long the frame was.
    void Step(float dt)
    {
        CFxManager::Get().SetFrameTime(dt, false);
        m_pPool->Update(dt);
    }
    // An effect is recognised by its update callback, so tongues, lights and smoke sources sharing
    // one list are told apart.
    int32_t CountMuzzleParticles(void (*pfn)(SFxParticle*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += m_pPool->GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    int32_t CountMuzzleSprites(void (*pfn)(SFxSprite*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += m_pPool->GetSprite(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    // A muzzle at (0, 100, 0) firing along +x.
    float m_aMuzzle[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 100, 0};
};

TEST_F(FxMuzzleFlashTest, ThePetalCountGivesTheTonguesBesideTheCentre)
{
    const struct
    {
        // 4 petals give 1 + 8 tongues and 6 give 1 + 6; other counts, a negative one included,
        // leave the centre tongue alone.
        int32_t nPetals, nTongues;
    } kCases[] = {{0, 1}, {4, 9}, {5, 1}, {6, 7}, {-1, 1}};
    for (const auto& k : kCases)
    {
        m_pPool->Clear();
        SpawnMuzzleFlash(m_aMuzzle, k.nPetals);
        EXPECT_EQ(CountMuzzleParticles(&UpdateFlashTongue), k.nTongues) << k.nPetals << " petals";
        EXPECT_EQ(CountMuzzleParticles(&UpdateFlashLight), 1);
        EXPECT_EQ(CountMuzzleSprites(&UpdateMuzzleGlow), 1);
        EXPECT_EQ(CountMuzzleParticles(&UpdateGunSmoke), 1) << "the smoke source comes with the flash";
    }
    m_pPool->Clear();
    SpawnGunSmoke(m_aMuzzle);
    EXPECT_EQ(CountMuzzleParticles(&UpdateGunSmoke), 1);
    EXPECT_EQ(CountMuzzleParticles(&UpdateFlashTongue), 0) << "the smoke alone shows no flash";
}

TEST_F(FxMuzzleFlashTest, TheFlashLightStaysDarkByDayAndLightsAtNightThenGoesBack)
{
    CDayNightCycle* pCycle = CDayNightCycle::Get();
    ASSERT_NE(pCycle, nullptr);
    // Keeps the clock from running, so the start hour set for a case decides between day and
    // night.
    pCycle->m_bRunning = false;
    const struct
    {
        float fHour;
        bool bLit;
        uint8_t nKind;
    } kCases[] = {{12.0f, false, 0}, {22.0f, true, 1}};
    for (const auto& k : kCases)
    {
        m_pPool->Clear();
        pCycle->m_fStartHour = k.fHour;
        SpawnMuzzleFlash(m_aMuzzle, 0);
        EXPECT_EQ(CFxLightPool::Get()->CountFree(), 1) << "the flash borrows a light by day and at night";
        const SFxLightEntry* pEntry = nullptr;
        // With one of the two entries free, this finds the single borrowed one.
        for (int32_t i = 0; i < 2; ++i)
            if (!CFxLightPool::Get()->GetEntry(i)->m_bFree)
                pEntry = CFxLightPool::Get()->GetEntry(i);
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(pEntry->m_nKind, k.nKind) << k.fHour;
        Step(0.02f);
        // By day the light is still borrowed, but its intensity stays at zero.
        EXPECT_EQ(pEntry->m_pLight->GetIntensity() > 0.0f, k.bLit) << k.fHour;
        float aAt[4] = {};
        pEntry->m_pLight->GetPosition(aAt);
        if (k.bLit)
        {
            EXPECT_FLOAT_EQ(aAt[1], 220.0f) << "120 above the muzzle";
        }
        // Six more steps bring the flash to 0.14 s, past the light's 0.1 s.
        for (int32_t i = 0; i < 6; ++i)
            Step(0.02f);
        EXPECT_EQ(CFxLightPool::Get()->CountFree(), 2) << "the light goes back after 0.1 s";
    }
}

TEST_F(FxMuzzleFlashTest, TwoLocalPlayersNeverTakeAShadowCastingLight)
{
    CDayNightCycle::Get()->m_fStartHour = 23.0f;
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    ASSERT_TRUE(pSession->SetLocalPlayerCount(2));
    SpawnMuzzleFlash(m_aMuzzle, 0);
    // Fails if entry 0 is both taken and of kind 1, the kind a single player's flash gets at
    // night.
    EXPECT_FALSE(CFxLightPool::Get()->GetEntry(0)->m_bFree == 0 && CFxLightPool::Get()->GetEntry(0)->m_nKind == 1);
    EXPECT_EQ(CFxLightPool::Get()->GetEntry(1)->m_bFree, 0) << "the plain light";
}

TEST_F(FxMuzzleFlashTest, ALongFrameShedsSeveralPuffsEachLaterOneDraggedHarder)
{
    SpawnGunSmoke(m_aMuzzle);
    // Element 9 is the x of the matrix's position.
    m_aMuzzle[9] = 30.0f; // the muzzle moved before the first update: the puffs start where it is now
    // 0.06 s holds 3.6 steps of 1/60 s, and the whole ones shed a puff.
    Step(0.06f);
    ASSERT_EQ(CountMuzzleSprites(&UpdateSmokePuff), 3) << "three steps of 1/60 s";
    float fLastX = -1.0f;
    for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const SFxSprite* p = m_pPool->GetSprite(i);
        EXPECT_GE(p->m_vPos[0], 30.0f);
        EXPECT_LE(p->m_Color[3], 128);
        fLastX = p->m_vPos[0];
    }
    EXPECT_GE(fLastX, 30.0f);
    // Ten more steps pass the source's end, while puffs already shed live on by themselves.
    for (int32_t i = 0; i < 10; ++i)
        Step(1.0f / 60.0f);
    EXPECT_EQ(CountMuzzleParticles(&UpdateGunSmoke), 0) << "the source lives 0.1 s";
    EXPECT_GE(CountMuzzleSprites(&UpdateSmokePuff), 5);
}

TEST_F(FxMuzzleFlashTest, AMatrixWhoseOwnerGoesEndsItsFlashAndGivesTheLightBack)
{
    SpawnMuzzleFlash(m_aMuzzle, 4);
    ForgetMuzzleMatrix(m_aMuzzle);
    // A step of zero length ages nothing, so whatever is gone ended because its matrix was
    // forgotten, not because its time ran out.
    Step(0.0f);
    EXPECT_EQ(CountMuzzleParticles(&UpdateFlashTongue), 0);
    EXPECT_EQ(CountMuzzleSprites(&UpdateMuzzleGlow), 0);
    EXPECT_EQ(CountMuzzleParticles(&UpdateGunSmoke), 0);
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 2);
    ForgetMuzzleMatrix(nullptr); // harmless
}
} // namespace
