// The character's level-up screen over a scripted player: quarter prices, the camp's caps, one pending
// purchase at a time, and points taken only once the level component has counted the quarter.
#include "ui/camp/character/MenuUpgradeLevelPerso.h"

#include "ui/TestMenuList.h"

#include <gtest/gtest.h>

#include <vector>

namespace level_up_test
{
alignas(8) char s_aPlayer[8];
CPersonnage* Player()
{
    return reinterpret_cast<CPersonnage*>(s_aPlayer);
}

struct SScriptedPlayer
{
    int32_t nLevel = 1, nProgress = 0, nPoints = 1000;
    int32_t nCampLevel = 100, nCampMax = 100;
    float fXP = 10.0f; // every level's XP
    std::vector<std::vector<int32_t>> sent;
};
SScriptedPlayer* s_pPlayer = nullptr;

CMenuUpgradeLevelPerso::SSources ScriptedSources()
{
    CMenuUpgradeLevelPerso::SSources s;
    s.pfnReadLevel = [](CPersonnage*, int32_t* pLevel, int32_t* pProgress) {
        *pLevel = s_pPlayer->nLevel;
        *pProgress = s_pPlayer->nProgress;
        return true;
    };
    s.pfnGetPoints = [](CPersonnage*) { return s_pPlayer->nPoints; };
    s.pfnAddPoints = [](CPersonnage*, int32_t n) { s_pPlayer->nPoints += n; };
    s.pfnLevelXP = [](int32_t) { return s_pPlayer->fXP; };
    s.pfnGetCampLevel = [] { return s_pPlayer->nCampLevel; };
    s.pfnGetCampMaxLevel = [] { return s_pPlayer->nCampMax; };
    s.pfnSendLevelUp = [](CPersonnage*, int32_t nLevel, int32_t nProgress) {
        s_pPlayer->sent.push_back({nLevel, nProgress});
        return true;
    };
    return s;
}

class MenuUpgradeLevelPersoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pPlayer = &m_player;
        m_previous = CMenuUpgradeLevelPerso::SetSources(ScriptedSources());
        ASSERT_TRUE(m_menus.Register(CMenuUpgradeLevelPerso::kMenuIndex, CMenuUpgradeLevelPerso::CreateScreen()));
        Menu().SetPlayer(Player());
        m_menus.PushMenu(CMenuUpgradeLevelPerso::kMenuIndex, 1, 1);
        Frames(10);
    }
    void TearDown() override
    {
        CMenuUpgradeLevelPerso::SetSources(m_previous);
        s_pPlayer = nullptr;
    }
    static CMenuUpgradeLevelPerso& Menu() { return *CMenuUpgradeLevelPerso::Get(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus.Update(0.02f);
    }
    // The level component counts the quarter the last request asked for.
    void CountQuarter()
    {
        if (++m_player.nProgress == 4)
            m_player.nProgress = 0, ++m_player.nLevel;
    }

    SScriptedPlayer m_player;
    CMenuUpgradeLevelPerso::SSources m_previous;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuUpgradeLevelPersoTest, AQuarterIsPaidOnceCountedAndOnePurchaseIsPendingAtATime)
{
    EXPECT_EQ(CMenuUpgradeLevelPerso::QuarterPrice(1), 2) << "XP 10: 10 / 4 rounded down";
    ASSERT_TRUE(Menu().IsPurchasable());
    Menu().SelectMenu(CMenuUpgradeLevelPerso::kCodeLevelUp);
    Menu().SelectMenu(CMenuUpgradeLevelPerso::kCodeLevelUp);
    EXPECT_EQ(m_player.sent, (std::vector<std::vector<int32_t>>{{1, 0}})) << "a double press sends one request";
    Frames(1);
    EXPECT_EQ(m_player.nPoints, 1000) << "nothing paid before the quarter is counted";
    EXPECT_FALSE(Menu().IsPurchasable());
    CountQuarter();
    Frames(1);
    EXPECT_EQ(m_player.nPoints, 998);
    EXPECT_TRUE(Menu().IsPurchasable());
    // Four quarters make the level.
    for (int n = 0; n < 3; ++n)
    {
        Menu().SelectMenu(CMenuUpgradeLevelPerso::kCodeLevelUp);
        CountQuarter();
        Frames(1);
    }
    EXPECT_EQ(m_player.nLevel, 2);
    EXPECT_EQ(m_player.nPoints, 992);
}

TEST_F(MenuUpgradeLevelPersoTest, ARefusedRequestCostsNothing)
{
    Menu().SelectMenu(CMenuUpgradeLevelPerso::kCodeLevelUp);
    Frames(5);
    EXPECT_TRUE(Menu().IsPending()) << "refused: the level stays, the purchase waits";
    EXPECT_EQ(m_player.nPoints, 1000);
    // The level changes for another reason (a reward of two levels): nothing is paid, the wait ends.
    m_player.nLevel = 3;
    Frames(1);
    EXPECT_EQ(m_player.nPoints, 1000);
    EXPECT_FALSE(Menu().IsPending());
}

TEST_F(MenuUpgradeLevelPersoTest, TheCampCapsTheLevelAndLevelOneHundredIsTheLast)
{
    struct SCase
    {
        int32_t nLevel, nCampLevel, nPoints;
        bool bPurchasable;
    };
    const SCase cases[] = {
        {99, 100, 1000, true},  // 99 to 100 with the camp at 100
        {100, 100, 1000, false}, // no price past 100
        {5, 5, 1000, false},     // blocked at the camp's level
        {5, 6, 1, false},        // not enough points
    };
    for (const SCase& c : cases)
    {
        m_player.nLevel = c.nLevel;
        m_player.nCampLevel = c.nCampLevel;
        m_player.nPoints = c.nPoints;
        Frames(1);
        EXPECT_EQ(Menu().IsPurchasable(), c.bPurchasable) << "level " << c.nLevel << ", camp " << c.nCampLevel;
        Menu().SelectMenu(CMenuUpgradeLevelPerso::kCodeLevelUp);
        EXPECT_EQ(Menu().IsPending(), c.bPurchasable);
        m_player.sent.clear();
        m_player.nProgress = 1; // the level moved: whatever was pending ends
        Frames(1);
        m_player.nProgress = 0;
        Frames(1);
    }
    EXPECT_EQ(CMenuUpgradeLevelPerso::QuarterPrice(100), -1);
    // A price of -1 (a curve that answers nothing usable) does nothing.
    m_player.fXP = -1.0f;
    m_player.nLevel = 3;
    Frames(1);
    EXPECT_FALSE(Menu().IsPurchasable());
    Menu().SelectMenu(CMenuUpgradeLevelPerso::kCodeLevelUp);
    EXPECT_TRUE(m_player.sent.empty());
}
} // namespace level_up_test
