// The main game's values as game code reads them: the installed values answer, and without any the
// defaults do (no level running, not loading, the menu level kind).
#include "../EntityFixture.h"

#include "game/entities/session/MainGameValues.h"

TEST_F(EntityLayerTest, GameCodeFollowsTheInstalledMainGameValues)
{
    // Entities join the active set only while the main game loads.
    CTestEntity* pFirst = Pooled();
    pFirst->SetNetworkId(7);
    m_Values.bLoading = false;
    EXPECT_FALSE(m_pManager->AddWhileLoading(pFirst));
    EXPECT_EQ(m_pManager->FindByNetworkId(7), nullptr);
    m_Values.bLoading = true;
    EXPECT_TRUE(m_pManager->AddWhileLoading(pFirst));
    EXPECT_EQ(m_pManager->FindByNetworkId(7), pFirst);

    m_Values.bRunning = false;
    m_Values.nKind = 1;
    EXPECT_FALSE(MainGameIsLevelRunning());
    EXPECT_EQ(MainGameGetLevelKind(), 1);
    MainGameShowStartMenuError(0x1234);
    EXPECT_EQ(m_Values.errors, std::vector<uint32_t>{0x1234});

    // Without installed values: the defaults, and the error is only logged.
    IMainGameValues* pInstalled = SetMainGameValues(nullptr);
    EXPECT_EQ(pInstalled, &m_Values);
    CTestEntity* pSecond = Pooled();
    pSecond->SetNetworkId(8);
    EXPECT_FALSE(m_pManager->AddWhileLoading(pSecond));
    EXPECT_FALSE(MainGameIsLevelRunning());
    EXPECT_FALSE(MainGameIsLoading());
    EXPECT_FALSE(MainGameIsClosing());
    EXPECT_FALSE(MainGameIsMenuInStack(49));
    EXPECT_EQ(MainGameGetLevelKind(), 0);
    MainGameShowStartMenuError(0x5678);
    EXPECT_EQ(m_Values.errors.size(), 1u);
    SetMainGameValues(pInstalled);
}
