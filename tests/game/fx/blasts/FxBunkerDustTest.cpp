// Bunker quakes (dust for 7.5 s, lights flickering only underground and back to 1 at the end), dust only
// from sector centres near the first player, the continuous rumble while its condition holds underground,
// and the low-health tint aiming at (1 - health ratio) / 2.
#include "game/fx/blasts/FxBunkerDust.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/screen/FxLowHealthTint.h"
#include "game/fx/FxManager.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include "tests/game/entities/session/MainGameValuesBase.h"
#include "tests/game/entities/session/SessionPlayersBase.h"

namespace
{
// Stands in for the first player; its position override leaves the output untouched, so in these
// tests the place of the player comes from CPlayers::vAt.
class CPlayerEntity final : public CGameEntity
{
public:
    CPlayerEntity() { Reset(); } // a reset entity is active
    void GetPosition(SEntityPosition*) override {}
};

// A session of one player or none, decided by pPlayer alone. Position and health ignore the
// character passed in, so a test moves or hurts the player by setting vAt or fHealth.
class CPlayers final : public CSessionPlayersBase
{
public:
    int32_t GetPlayerCount() const override { return pPlayer ? 1 : 0; }
    CGameEntity* GetPlayer(int32_t) const override { return pPlayer; }
    uint8_t GetPlayerOwner(int32_t) const override { return 0; }
    SVec3 GetCharacterPosition(const CPersonnage*) const override { return vAt; }
    float GetHealthRatio(const CPersonnage*) const override { return fHealth; }
    CGameEntity* pPlayer = nullptr;
    SVec3 vAt;
    float fHealth = 1.0f;
};

// Describes a running camp level with no loading, closing or menu under way, so that the tint test
// depends on health and on the presence of a player alone.
class CCampValues final : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return e_LevelKind_Camp; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
};

class FxBunkerDustTest : public FxPoolFixture
{
protected:
    // The base runs first because it empties the static pool and makes it current. The seed is
    // fixed so that the random draws repeat from run to run.
    void SetUp() override
    {
        FxPoolFixture::SetUp();
        RandomSeed(2);
        m_pKeptPlayers = SetSessionPlayers(&m_Players);
        m_Players.pPlayer = &m_Player;
        m_pLevel = std::make_unique<CGameLevel>();
        // Four sectors a side reach from -4000 to 4000, with centres at 1000 and 3000 on both
        // sides of the origin.
        ASSERT_TRUE(m_pLevel->InitGrid(4)); // sectors of 2000 around the origin
        ResetBunkerDust();
        CFxManager::Get().SetFrameTime(0.05f, false);
    }
    // The session holds a pointer to m_Players, a member of this fixture, so the kept players must
    // be back before the fixture is destroyed.
    void TearDown() override
    {
        ResetBunkerDust();
        m_pLevel.reset();
        SetSessionPlayers(m_pKeptPlayers);
        FxPoolFixture::TearDown();
    }
    // The camera's target point underground (the whole grid marked).
    void Underground()
    {
        // The map has the same four sectors a side as the grid made in SetUp. A failed ASSERT_TRUE
        // leaves only this helper, before the level adopts the maps; the calling test goes on.
        auto pMaps = std::make_unique<CHeatMaps>(4);
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t r = 0; r < 4; ++r)
                ASSERT_TRUE(pMaps->SetValue(CHeatMaps::kUndergroundMap, c, r, 7));
        // Ownership passes to the level, so the maps need no clean-up of their own.
        m_pLevel->AdoptHeatMaps(std::move(pMaps));
    }
    // Tells the effects apart by their update function, since they share one particle list.
    // Sprites are in another list and are not counted.
    int32_t CountParticles(void (*pfn)(SFxParticle*))
    {
        int32_t n = 0;
        for (int32_t i = 0; i < m_pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += m_pPool->GetParticle(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    }
    CPlayers m_Players;
    CPlayerEntity m_Player;
    ISessionPlayers* m_pKeptPlayers = nullptr;
    std::unique_ptr<CGameLevel> m_pLevel;
};

TEST_F(FxBunkerDustTest, AboveGroundAQuakeDropsDustForSevenAndAHalfSecondsButNeverFlickers)
{
    StartBunkerQuake();
    // The quake is itself a particle: the pool's passes are all that drive its dust and its
    // flicker in the loop below.
    ASSERT_EQ(CountParticles(&BunkerQuakeUpdate), 1);
    float fMinFlicker = 1.0f;
    bool bDustLate = false;
    for (int i = 0; i < 220; ++i) // 11 s
    {
        m_pPool->Update(0.05f);
        // Keeps the lowest factor of the whole run, so a dip lasting a single frame is still
        // caught.
        fMinFlicker = std::min(fMinFlicker, GetBunkerFlickerFactor());
        // The 41st pass, about 2.05 s into the quake.
        if (i == 40)
        {
            EXPECT_GT(CountParticles(&BunkerDustSourceUpdate), 0) << "dust in the first seconds";
        }
        if (i > 175) // 8.8 s: every source (1 s) spawned before 7.5 s is gone
            bDustLate = bDustLate || CountParticles(&BunkerDustSourceUpdate) > 0;
    }
    EXPECT_FALSE(bDustLate) << "no dust after 7.5 s";
    EXPECT_EQ(fMinFlicker, 1.0f) << "the lights only flicker underground";
    EXPECT_EQ(CountParticles(&BunkerQuakeUpdate), 0) << "ten seconds";
}

TEST_F(FxBunkerDustTest, UndergroundTheLightsFlickerGoOutAndComeBackToOne)
{
    Underground();
    StartBunkerQuake();
    float fMin = 1.0f;
    for (int i = 0; i < 220; ++i)
    {
        m_pPool->Update(0.05f);
        fMin = std::min(fMin, GetBunkerFlickerFactor());
        // This is pass 101, at 5.05 s. The exact 0 tells the blackout from a mere dim flicker.
        if (i == 100) // 5 s: inside the three-second blackout
        {
            EXPECT_EQ(GetBunkerFlickerFactor(), 0.0f);
        }
    }
    EXPECT_EQ(fMin, 0.0f);
    EXPECT_EQ(GetBunkerFlickerFactor(), 1.0f) << "after the quake";
    // The factor is also kept in the effect environment; if 1 were not written there at the end,
    // the point lights would stay dimmed after the quake.
    EXPECT_EQ(GetEffectEnvironment().m_fPointLightColourFactor, 1.0f) << "handed to the point-light pass";
}

TEST_F(FxBunkerDustTest, NoSectorCentreWithin2000UnitsOfThePlayerMeansNoDust)
{
    // Far outside the grid, whose edge is at 4000, so no sector centre is in reach.
    m_Players.vAt = SVec3(100000.0f, 0.0f, 100000.0f);
    SpawnBunkerDust();
    EXPECT_EQ(CountParticles(&BunkerDustSourceUpdate), 0);
    // From the origin the nearest centres, such as (1000, 1000), are about 1414 away in plan and
    // within the 2000 limit; the next, such as (3000, 1000), are about 3162 away.
    m_Players.vAt = SVec3(0.0f, 0.0f, 0.0f);
    SpawnBunkerDust();
    EXPECT_EQ(CountParticles(&BunkerDustSourceUpdate), kBunkerDustSources);
    m_Players.pPlayer = nullptr;
    // No pass runs in this test, so the sources of the previous call would still be counted
    // without this.
    m_pPool->Clear();
    SpawnBunkerDust();
    EXPECT_EQ(CountParticles(&BunkerDustSourceUpdate), 0) << "no player";
}

TEST_F(FxBunkerDustTest, TheRumbleDropsDustOnlyWhileRequestedUnderground)
{
    RequestBunkerDust();
    UpdateBunkerDust();
    EXPECT_EQ(CountParticles(&BunkerDustSourceUpdate), 0) << "above ground";
    Underground();
    RequestBunkerDust();
    UpdateBunkerDust();
    EXPECT_EQ(CountParticles(&BunkerDustSourceUpdate), kBunkerDustSources);
    UpdateBunkerDust(); // the request was not raised again
    // No pool pass has aged the sources, so an unchanged count means that the second update added
    // none.
    EXPECT_EQ(CountParticles(&BunkerDustSourceUpdate), kBunkerDustSources);
}

TEST_F(FxBunkerDustTest, TheTintAimsAtHalfTheMissingHealthBelowHalfHealth)
{
    CCampValues values;
    // The values live on this test's stack, so the kept ones are put back at the end.
    IMainGameValues* pKept = SetMainGameValues(&values);
    CLowHealthTint::Init();
    CLowHealthTint* pTint = CLowHealthTint::Get();
    ASSERT_NE(pTint, nullptr);
    struct SCase
    {
        float fHealthRatio; // min(1, 2 x health / maximum)
        float fTarget;
    };
    // The stub returns the ratio already doubled and capped: 25 % health gives 0.5 and a target of
    // (1 - 0.5) / 2 = 0.25, while 60 % gives min(1, 1.2) = 1 and a target of 0.
    for (const SCase& c : {SCase{0.5f, 0.25f}, SCase{1.0f, 0.0f}, SCase{0.0f, 0.5f}}) // 25 %, 60 %, 0 % health
    {
        m_Players.fHealth = c.fHealthRatio;
        // A step is 0.5 x 0.05 = 0.025, so the longest way, from 0 to 0.5, takes 20 updates; 40
        // leave room to arrive.
        for (int i = 0; i < 40; ++i)
            pTint->Update();
        EXPECT_FLOAT_EQ(pTint->m_fTarget, c.fTarget);
        EXPECT_NEAR(pTint->m_fValue, c.fTarget, 0.5f * 0.05f + 1e-4f) << "within one step";
        EXPECT_FLOAT_EQ(GetEffectEnvironment().m_fLowHealthAmount, pTint->m_fValue);
    }
    m_Players.pPlayer = nullptr;
    // The tint stood near 0.5 after the last case, so reaching 0 in one update shows that losing
    // the player clears the amount at once instead of stepping down.
    pTint->Update();
    EXPECT_EQ(GetEffectEnvironment().m_fLowHealthAmount, 0.0f) << "no player";
    CLowHealthTint::Release();
    SetMainGameValues(pKept);
}
} // namespace
