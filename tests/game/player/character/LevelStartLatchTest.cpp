#include "game/entities/session/GameSession.h"
#include "game/entities/session/LevelStartState.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"

#include "tests/game/entities/session/MainGameValuesBase.h"

#include <gtest/gtest.h>


// The level starts at the session's first update: every listed player gets its full reset once (its
// life refilled); later updates leave the players alone. Without a session no level has started.
TEST(LevelStartLatch, TheFirstSessionStepResetsEveryPlayerOnce)
{
    ASSERT_EQ(CGameSession::Get(), nullptr);
    EXPECT_FALSE(CLevelStartState::IsLevelStarted());
    ISessionPlayers* pKeptPlayers = GetSessionPlayers();
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    CLevelStartState* pLatch = CLevelStartState::Get();
    ASSERT_NE(pLatch, nullptr);
    EXPECT_FALSE(pLatch->IsDone());

    // The session's entity registry owns its characters and destroys them with it.
    CPersonnage* pFirst = new CPersonnage;
    CPersonnage* pSecond = new CPersonnage;
    ASSERT_TRUE(pSession->AddPlayer(pFirst));
    ASSERT_TRUE(pSession->AddPlayer(pSecond));
    const float fFull = pFirst->GetLife();
    pFirst->AddLife(-30.0f, false);
    pSecond->AddLife(-40.0f, false);
    ASSERT_LT(pSecond->GetLife(), fFull);

    pLatch->Update();
    EXPECT_TRUE(CLevelStartState::IsLevelStarted());
    EXPECT_FLOAT_EQ(pFirst->GetLife(), fFull);
    EXPECT_FLOAT_EQ(pSecond->GetLife(), fFull);

    pFirst->AddLife(-30.0f, false);
    pLatch->Update();
    EXPECT_LT(pFirst->GetLife(), fFull) << "a started level resets nobody";

    // A latch marked done at the load (the menu level) resets nobody at the first step.
    pLatch->Reset();
    pLatch->SetDone();
    pLatch->Update();
    EXPECT_LT(pFirst->GetLife(), fFull);

    CGameSession::Destroy();
    EXPECT_EQ(CLevelStartState::Get(), nullptr);
    EXPECT_FALSE(CLevelStartState::IsLevelStarted());
    SetSessionPlayers(pKeptPlayers);
}

// A session's pools construct players that do not play: a drink answered to the only player of the game
// fills half of its amount into the thirst gauge, as the game of one player has it, whatever the number of
// players constructed.
TEST(LevelStartLatch, TheGameOfOnePlayerCountsTheSessionsPlayersNotThePool)
{
    ISessionPlayers* pKeptPlayers = GetSessionPlayers();
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    CPersonnage* pPlayer = new CPersonnage;
    CPersonnage* pIdle = new CPersonnage; // in the pool, not playing
    ASSERT_TRUE(pSession->AddPlayer(pPlayer));
    ASSERT_GE(CPersonnage::GetPlayerCount(), 2);
    EXPECT_EQ(CPersonnage::GetGamePlayerCount(), 1);

    SJaugeAdd drain{e_Jauge_Thirst, -0.8f};
    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &drain, sizeof(drain));
    const float fBefore = pPlayer->GetJaugeValue(e_Jauge_Thirst);
    CFireWaterGenerator source(CFireWaterGenerator::e_Water);
    pPlayer->SendDrinkRequest(true, &source, 1);
    pPlayer->ReceiveDrinkAnswer(1);
    EXPECT_NEAR(pPlayer->GetJaugeValue(e_Jauge_Thirst), fBefore + 0.5f, 1e-5f) << "half of it alone";

    delete pIdle;
    CGameSession::Destroy();
    SetSessionPlayers(pKeptPlayers);
}

namespace
{
class CHudGame : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return 1; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
    int32_t GetState() const override { return nState; }
    int32_t nState = IMainGameValues::e_StatePlay;
};
} // namespace

// The player's HUD shows once the level has run for a second and has started, while the player is not
// spawning and the game is neither under a full-screen menu nor under a video.
TEST(LevelStartLatch, ThePlayersHudShowsOnceTheStartedLevelRanASecondOutsideMenusAndSpawning)
{
    ISessionPlayers* pKeptPlayers = GetSessionPlayers();
    CHudGame game;
    IMainGameValues* pKeptValues = SetMainGameValues(&game);
    const float fKeptFrame = GetGameFrameTime();
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    CPersonnage* pPlayer = new CPersonnage;
    ASSERT_TRUE(pSession->AddPlayer(pPlayer));
    SetGameFrameTime(0.25f);
    for (int i = 0; i < 3; ++i)
        pSession->Update(0.25f);
    ASSERT_TRUE(CLevelStartState::IsLevelStarted());
    EXPECT_FALSE(pPlayer->IsHudShown()) << "0.75 s into the level";
    pSession->Update(0.25f);
    ASSERT_GE(pSession->GetLevelTime(), 1.0f);
    EXPECT_TRUE(pPlayer->IsHudShown());

    const struct
    {
        int32_t nMainState;
        int32_t nActionState;
        bool bStarted;
        bool bShown;
        const char* pWhat;
    } cases[] = {
        {IMainGameValues::e_StatePlay, e_PersoState_Free, true, true, "in play"},
        {IMainGameValues::e_StateVideo, e_PersoState_Free, true, true, "a full-screen video leaves it"},
        {IMainGameValues::e_StateMenu, e_PersoState_Free, true, false, "under a full-screen menu"},
        {IMainGameValues::e_StateVideoOver, e_PersoState_Free, true, false, "under a video over the game"},
        {IMainGameValues::e_StatePlay, e_PersoState_Spawn, true, false, "while spawning"},
        {IMainGameValues::e_StatePlay, e_PersoState_Free, false, false, "before the level started"},
    };
    for (const auto& c : cases)
    {
        game.nState = c.nMainState;
        pPlayer->SetActionState(c.nActionState);
        CLevelStartState::Get()->Reset();
        if (c.bStarted)
            CLevelStartState::Get()->SetDone();
        EXPECT_EQ(pPlayer->IsHudShown(), c.bShown) << c.pWhat;
    }
    pPlayer->SetActionState(e_PersoState_Free);
    CGameSession::Destroy();
    SetGameFrameTime(fKeptFrame);
    SetMainGameValues(pKeptValues);
    SetSessionPlayers(pKeptPlayers);
}
