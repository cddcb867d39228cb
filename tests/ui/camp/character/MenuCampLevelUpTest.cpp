// The camp's level-up screen over a scripted camp: the quarter's cost from the camp curve, the level steps
// that end or block it, the right it needs, and points paid only on a successful answer.
#include "ui/camp/character/MenuCampLevelUp.h"

#include "game/data/world/CampRecords.h"
#include "ui/TestMenuList.h"
#include "net/session/NetworkRights.h"

#include <gtest/gtest.h>

#include <vector>

namespace camp_level_up_test
{
// No CPersonnage is ever constructed in these bytes; only their address is used. The scripted
// sources below ignore the player pointer they are given and must go on doing so.
alignas(8) char s_aPlayer[8];
CPersonnage* Player()
{
    return reinterpret_cast<CPersonnage*>(s_aPlayer);
}

// Each test gets a fresh one from the fixture, so it starts at level 3 with the button usable.
struct SScriptedCamp
{
    int32_t nLevel = 3, nProgress = 1, nStep = 1, nPoints = 100;
    CampGlobalDesc desc;
    bool bRight = true;
    // One {level, progress} pair for each request that left; a failed send adds none.
    std::vector<std::vector<int32_t>> sent;
    int nSaves = 0;
    // How the camp takes a request: 0 answers later, 1 answers yes within the send, 2 the send fails.
    int nSendMode = 0;
};
// The source lambdas capture nothing and reach the camp through this pointer without checking it,
// so it must be set before the screen calls them.
SScriptedCamp* s_pCamp = nullptr;

CMenuCampLevelUp::SSources ScriptedSources()
{
    CMenuCampLevelUp::SSources s;
    s.pfnReadCamp = [](int32_t* pLevel, int32_t* pProgress) {
        *pLevel = s_pCamp->nLevel;
        *pProgress = s_pCamp->nProgress;
        return true;
    };
    s.pfnReadStep = [] { return s_pCamp->nStep; };
    s.pfnGetCampDesc = [] { return static_cast<const CampGlobalDesc*>(&s_pCamp->desc); };
    // Level 4 gives 43, a quarter of which is 10.75; the fraction makes a cost that is rounded up
    // to 11 show as a failure.
    s.pfnCampLevelXP = [](int32_t nLevel) { return 10.0f * float(nLevel) + 3.0f; };
    s.pfnHasRight = [](int32_t n) { return n == Network::kRightLevelUpCamp && s_pCamp->bRight; };
    s.pfnGetPoints = [](CPersonnage*) { return s_pCamp->nPoints; };
    // A payment comes in as a negative amount: -10 takes 100 down to 90.
    s.pfnAddPoints = [](CPersonnage*, int32_t n) { s_pCamp->nPoints += n; };
    s.pfnSendLevelUp = [](CPersonnage*, int32_t nLevel, int32_t nProgress) {
        // Leaves before the request is recorded, so a failed send changes nothing in the camp.
        if (s_pCamp->nSendMode == 2)
            return false;
        s_pCamp->sent.push_back({nLevel, nProgress});
        if (s_pCamp->nSendMode == 1)
        {
            // The progress moves before the answer, and the answer runs inside the button press,
            // before the screen learns that the send succeeded.
            s_pCamp->nProgress += 1;
            CMenuCampLevelUp::Get()->OnLevelUpAnswer(true);
        }
        return true;
    };
    s.pfnRequestSave = [](CPersonnage*) { ++s_pCamp->nSaves; };
    return s;
}

SCampLevelStep Step(int32_t nLevel)
{
    SCampLevelStep step;
    step.level.Set(nLevel);
    step.maxLevel.Set(nLevel);
    return step;
}

class MenuCampLevelUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pCamp = &m_camp;
        // Steps count from 0: step 1 ends at level 10, and step 2, the last, at level 20.
        m_camp.desc.steps = {Step(5), Step(10), Step(20)};
        m_previous = CMenuCampLevelUp::SetSources(ScriptedSources());
        ASSERT_TRUE(m_menus.Register(CMenuCampLevelUp::kMenuIndex, CMenuCampLevelUp::CreateScreen()));
        Menu().SetPlayer(Player());
        m_menus.PushMenu(CMenuCampLevelUp::kMenuIndex, 1, 1);
        Frames(10);
    }
    void TearDown() override
    {
        // The earlier sources go back first, because the scripted ones would follow a null pointer
        // once s_pCamp is cleared. The menu list is destroyed only after this.
        CMenuCampLevelUp::SetSources(m_previous);
        s_pCamp = nullptr;
    }
    static CMenuCampLevelUp& Menu() { return *CMenuCampLevelUp::Get(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_menus.Update(0.02f);
    }

    SScriptedCamp m_camp;
    CMenuCampLevelUp::SSources m_previous;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuCampLevelUpTest, AQuarterIsAskedOnceAndPaidOnlyOnSuccess)
{
    EXPECT_EQ(CMenuCampLevelUp::QuarterCost(3), 10) << "trunc(0.25 x (10 x 4 + 3))";
    ASSERT_TRUE(Menu().CanLevelUp());
    Menu().SelectMenu(CMenuCampLevelUp::kCodeLevelUp);
    // Pressed again before any answer, so the request must not go out twice.
    Menu().SelectMenu(CMenuCampLevelUp::kCodeLevelUp);
    EXPECT_EQ(m_camp.sent, (std::vector<std::vector<int32_t>>{{3, 1}})) << "one request while one is pending";
    Menu().OnLevelUpAnswer(false);
    EXPECT_EQ(m_camp.nPoints, 100) << "a refused request costs nothing";
    EXPECT_EQ(m_camp.nSaves, 0);
    Frames(1);
    Menu().SelectMenu(CMenuCampLevelUp::kCodeLevelUp);
    Menu().OnLevelUpAnswer(true);
    EXPECT_EQ(m_camp.nPoints, 90);
    EXPECT_EQ(m_camp.nSaves, 1);
    Menu().OnLevelUpAnswer(true);
    EXPECT_EQ(m_camp.nPoints, 90) << "an answer nobody waits for pays nothing";
}

// A camp simulated on this peer answers within the send: the quarter is paid and saved, and the button is
// free again; a send that fails costs nothing and leaves the button usable.
TEST_F(MenuCampLevelUpTest, AnAnswerWithinTheSendIsPaidAndAFailedSendLeavesNothingPending)
{
    m_camp.nSendMode = 1;
    Menu().SelectMenu(CMenuCampLevelUp::kCodeLevelUp);
    EXPECT_EQ(m_camp.nPoints, 90);
    EXPECT_EQ(m_camp.nSaves, 1);
    Frames(1);
    EXPECT_TRUE(Menu().CanLevelUp());
    m_camp.nSendMode = 2;
    Menu().SelectMenu(CMenuCampLevelUp::kCodeLevelUp);
    EXPECT_EQ(m_camp.nPoints, 90);
    Frames(1);
    EXPECT_TRUE(Menu().CanLevelUp()) << "nothing pending";
}

TEST_F(MenuCampLevelUpTest, StepsRightsAndPointsGateTheButton)
{
    struct SCase
    {
        const char* pName;
        int32_t nLevel, nStep, nPoints;
        bool bRight;
        bool bCan, bMax, bBlocked;
    };
    // Each refusal has a single cause. At level 10 the quarter costs 28 and at level 19 it costs
    // 50, both within 100 points, while level 20 gets 1000 points so that money cannot be what
    // stops it. The last case has 9 points against a cost of 10.
    const SCase cases[] = {
        {"free", 3, 1, 100, true, true, false, false},
        {"the current step's level reached", 10, 1, 100, true, false, false, true},
        {"the last step never blocks", 19, 2, 100, true, true, false, false},
        {"the highest level", 20, 2, 1000, true, false, true, false},
        {"too few points", 3, 1, 9, true, false, false, false},
    };
    for (const SCase& c : cases)
    {
        m_camp.nLevel = c.nLevel;
        m_camp.nStep = c.nStep;
        m_camp.nPoints = c.nPoints;
        m_camp.bRight = c.bRight;
        // The changed camp is read back through the screen only after an update.
        Frames(1);
        EXPECT_EQ(Menu().CanLevelUp(), c.bCan) << c.pName;
        EXPECT_EQ(Menu().IsMaxLevel(), c.bMax) << c.pName;
        EXPECT_EQ(Menu().IsBlocked(), c.bBlocked) << c.pName;
    }
    // The scripted curve would still give 213 for level 21, so the -1 comes from the steps and not
    // from the curve.
    EXPECT_EQ(CMenuCampLevelUp::QuarterCost(20), -1) << "past the last step";
    // Without right 5 the press sends nothing.
    m_camp.nLevel = 3;
    m_camp.nStep = 1;
    m_camp.nPoints = 100;
    m_camp.bRight = false;
    Frames(1);
    EXPECT_TRUE(Menu().IsRightMissing());
    Menu().SelectMenu(CMenuCampLevelUp::kCodeLevelUp);
    // The loop above never pressed the button, so an empty list speaks for this press alone.
    EXPECT_TRUE(m_camp.sent.empty());
}
} // namespace camp_level_up_test
