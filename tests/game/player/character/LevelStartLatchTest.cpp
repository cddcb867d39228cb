#include "game/entities/session/GameSession.h"
#include "game/entities/session/LevelStartState.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/player/character/Personnage.h"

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
