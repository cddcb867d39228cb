// The player's update around its movement: the host's start check, the HUD menus kept open in play, the
// pause asked on the menu goal, the chat wheel opened by its key in play, the facing held by a parent
// instance and the sprint's weight limit.
#include "game/player/character/Personnage.h"

#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/world/WorldFixture.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/PadGoals.h"
#include "game/entities/session/LevelStartState.h"
#include "support/RunFolder.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

// The main game as the player sees it, with a menu stack of its own.
class CFakeGame : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return 1; }
    bool IsClosing() const override { return bClosing; }
    bool IsMenuInStack(int32_t nMenu) const override
    {
        return std::find(stack.begin(), stack.end(), nMenu) != stack.end();
    }
    void ShowStartMenuError(uint32_t nTextId) override
    {
        errors.push_back(nTextId);
        stack.push_back(kMenuError);
    }
    bool IsNetworkDebugDisplay() const override { return false; }
    int32_t GetState() const override { return nState; }
    int32_t GetGameMode() const override { return nMode; }
    bool IsSessionReady() const override { return bReady; }
    int32_t GetSessionState() const override { return nSessionState; }
    void OpenMenu(int32_t nMenu, CGameEntity* pOwner) override
    {
        stack.push_back(nMenu);
        owners.push_back(pOwner);
    }
    void OpenPauseMenu(int32_t nPad) override { pausePads.push_back(nPad); }

    bool bClosing = false;
    bool bReady = false;
    int32_t nState = 1;
    int32_t nMode = 0;
    int32_t nSessionState = 2;
    std::vector<int32_t> stack;
    std::vector<CGameEntity*> owners;
    std::vector<uint32_t> errors;
    std::vector<int32_t> pausePads;
};

class PlayerUpdateSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        m_pStart = std::make_unique<CLevelStartState>();
        m_pStart->SetDone();
        m_pValuesBefore = SetMainGameValues(&m_Game);
        CWorldBuilder builder({-1000, -800, -1000}, {1000, 800, 1000}, 4, 2, 2);
        builder.AddFloor(0.0f, -900, 900, -900, 900);
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->LoadFromData(builder.Build(), "test");
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->Init(0);
        const float a[3] = {0.0f, 0.0f, 0.0f};
        m_pPlayer->SetPosition(a, false);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        m_pWorld.reset();
        SetMainGameValues(m_pValuesBefore);
        m_pStart.reset();
        SetGameFrameTime(m_fFrameBefore);
    }
    void Frames(int n, bool bSimulate = true)
    {
        for (int i = 0; i < n; ++i)
        {
            CCharacterMessage::SwapFrameLists();
            m_pPlayer->Update(bSimulate);
        }
    }

    float m_fFrameBefore = 0.0f;
    std::unique_ptr<CLevelStartState> m_pStart; // the level-start latch a session would own
    IMainGameValues* m_pValuesBefore = nullptr;
    CFakeGame m_Game;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PlayerUpdateSteps, TheHostsStartCheckShowsTheErrorUntilTheCampHasItsEntity)
{
    const struct
    {
        int32_t nMode;
        bool bCamp;
        int32_t nCampId;
        bool bClosing;
        bool bErrorPageOpen;
        bool bShown;
    } cases[] = {
        {1, true, -1, false, false, true},  // mode 1, the camp's entity without its id
        {1, false, -1, false, false, true}, // no camp at all: no camp entity either
        {1, true, 7, false, false, false},  // the camp's entity has its id
        {0, true, -1, false, false, false}, // another mode
        {1, true, -1, true, false, false},  // a level close is pending
        {1, true, -1, false, true, false},  // the error page is up already
    };
    for (const auto& c : cases)
    {
        m_Game = CFakeGame();
        m_Game.nMode = c.nMode;
        m_Game.bClosing = c.bClosing;
        m_Game.bReady = true; // keeps the HUD menus out of the stack
        if (c.bErrorPageOpen)
            m_Game.stack.push_back(kMenuError);
        if (c.bCamp)
        {
            CCampManager::Create();
            CCampManager::Get()->SetCampEntityNetworkId(c.nCampId);
        }
        Frames(3);
        if (c.bShown)
        {
            ASSERT_EQ(m_Game.errors.size(), 1u) << "shown once: the error page stays on the stack";
            EXPECT_EQ(m_Game.errors[0], 0x0102316Fu);
        }
        else
            EXPECT_TRUE(m_Game.errors.empty()) << c.nMode << " " << c.nCampId << " " << c.bClosing;
        CCampManager::Destroy();
    }
}

TEST_F(PlayerUpdateSteps, TheHudMenusAreOpenedAgainWhileTheSessionPlays)
{
    Frames(1);
    ASSERT_EQ(m_Game.stack, (std::vector<int32_t>{19, 45})) << "the HUD of local player 0, then menu 45";
    EXPECT_EQ(m_Game.owners[0], m_pPlayer.get()) << "the player owns its HUD";
    Frames(5);
    EXPECT_EQ(m_Game.stack.size(), 2u) << "not opened twice";

    m_Game.stack.erase(m_Game.stack.begin()); // the HUD went away
    Frames(1);
    EXPECT_EQ(m_Game.stack, (std::vector<int32_t>{45, 19}));

    // Not while the session is ready, not outside play, not while talking.
    for (int nCase = 0; nCase < 3; ++nCase)
    {
        m_Game.stack.clear();
        m_Game.bReady = nCase == 0;
        m_Game.nSessionState = nCase == 1 ? 1 : 2;
        m_pPlayer->SetActionState(nCase == 2 ? e_PersoState_Talk : e_PersoState_Free);
        Frames(1);
        EXPECT_TRUE(m_Game.stack.empty()) << nCase;
    }
}

TEST_F(PlayerUpdateSteps, TheMenuGoalOrAPauseRequestAsksForThePauseMenuInPlay)
{
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    constexpr int kEscape = 0x01;
    ASSERT_TRUE(manager.SetLinkKeyboard(0, 16, KeyOfScanCode(kEscape)));
    manager.SetPlayerPaddle(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        manager.Update(kFrame); // a freshly linked button is inhibited for 0.1 s
    m_Game.bReady = true;
    auto press = [&] {
        input.m_backend.Key(kEscape, true);
        manager.Update(kFrame);
        Frames(1);
        input.m_backend.Key(kEscape, false);
        manager.Update(kFrame);
        Frames(1);
    };

    press();
    EXPECT_EQ(m_Game.pausePads, (std::vector<int32_t>{0})) << "the player's pad drives the pause menu";

    m_pPlayer->SetPlacementCamera(true);
    press();
    EXPECT_EQ(m_Game.pausePads.size(), 1u) << "the placement camera keeps the goal";
    m_pPlayer->RequestPause();
    Frames(1);
    EXPECT_EQ(m_Game.pausePads.size(), 2u) << "a request pauses in any case";
    Frames(1);
    EXPECT_EQ(m_Game.pausePads.size(), 2u) << "the request is taken once";
    m_pPlayer->SetPlacementCamera(false);

    // Not before the level start has finished, nor outside the play state; the request is dropped.
    m_pStart->Reset();
    press();
    m_pPlayer->RequestPause();
    Frames(1);
    m_pStart->SetDone();
    m_Game.nState = 0;
    press();
    m_Game.nState = 1;
    Frames(1);
    EXPECT_EQ(m_Game.pausePads.size(), 2u);
}

// The chat key opens the quick-chat wheel for its player while the session plays its level; before that,
// and once the wheel is up, it does nothing.
TEST_F(PlayerUpdateSteps, TheChatKeyOpensTheWheelWhileTheSessionPlays)
{
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    constexpr int kKeyT = 0x14;
    ASSERT_TRUE(manager.SetLinkKeyboard(0, e_PadGoal_RadialChat, KeyOfScanCode(kKeyT)));
    manager.SetPlayerPaddle(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        manager.Update(kFrame); // a freshly linked button is inhibited for 0.1 s
    auto press = [&] {
        input.m_backend.Key(kKeyT, true);
        manager.Update(kFrame);
        Frames(1);
        input.m_backend.Key(kKeyT, false);
        for (int i = 0; i < 12; ++i)
            manager.Update(kFrame); // released past the 0.1 s a released button is inhibited
        Frames(1);
    };
    auto wheels = [&] { return std::count(m_Game.stack.begin(), m_Game.stack.end(), kMenuHudRadialChat); };

    m_Game.nSessionState = 0;
    press();
    EXPECT_EQ(wheels(), 0) << "the session does not play yet";

    m_Game.nSessionState = IMainGameValues::kSessionStatePlay;
    press();
    ASSERT_EQ(wheels(), 1) << "in play the key opens the wheel";
    EXPECT_EQ(m_Game.owners.back(), m_pPlayer.get());
    EXPECT_TRUE(m_pPlayer->IsRadialChatOpen());
    press();
    EXPECT_EQ(wheels(), 1) << "the open wheel is not opened twice";
}

TEST_F(PlayerUpdateSteps, APlayerHeldByAParentFacesAlongItsAttachPoint)
{
    CInstance_Polygonal parent;
    m_pWorld->AddInstance(&parent);
    // The parent turned a quarter round: its local +z is the world's +x.
    const float m[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::copy(m, m + 9, parent.m_mOrientation);
    const SVec3 vBack(0.0f, 0.0f, -1.0f); // the player looks along the negated attach direction

    const struct
    {
        int32_t nMode;
        int32_t nState;
        bool bTurned;
    } cases[] = {
        {2, e_PersoState_Free, true},
        {1, e_PersoState_Reserved1, true},
        {1, e_PersoState_Free, false}, // mode 1 holds only in state 1
        {2, e_PersoState_Reserved2, false},
        {0, e_PersoState_Free, false},
    };
    for (const auto& c : cases)
    {
        const float z[3] = {0.0f, 0.0f, -1.0f};
        m_pPlayer->SetDirection(z);
        m_pPlayer->AttachTo(parent.m_nId, c.nMode, -1, vBack);
        m_pPlayer->SetActionState(c.nState);
        Frames(1, false);
        float d[3];
        m_pPlayer->GetDirection(d);
        if (c.bTurned)
            EXPECT_NEAR(d[0], 1.0f, 1e-4f) << c.nMode << " " << c.nState;
        else
            EXPECT_NEAR(d[2], -1.0f, 1e-4f) << c.nMode << " " << c.nState;
    }
    const float p[3] = {10.0f, 0.0f, 0.0f};
    m_pPlayer->SetPosition(p, false);
    EXPECT_EQ(m_pPlayer->GetAttach().nMode, 0) << "a placed player lets go of its parent";
    m_pWorld->ReleaseInstance(&parent);
}

TEST_F(PlayerUpdateSteps, SprintingStopsAtOnceAboveTheWeightLimit)
{
    testsupport::CTempRunFolder run;
    float afValues[CFileVar::kCount];
    for (int i = 0; i < CFileVar::kCount; ++i)
        afValues[i] = CFileVar::GetValue(i);
    afValues[146] = 100.0f; // the carrying limit
    afValues[149] = 150.0f; // sprinting up to an encumbrance of 1.5
    ASSERT_TRUE(WriteTuningFile(run.File("Tuning.dat").c_str(), afValues));
    ASSERT_TRUE(CFileVar::Load(run.File("Tuning.dat").c_str()));
    const CPersoStats limit(nullptr); // stats made under this tuning set the table's limit (stat 44)
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    constexpr int kShift = 0x2A;
    ASSERT_TRUE(manager.SetLinkKeyboard(0, 26, KeyOfScanCode(kShift)));
    manager.SetPlayerPaddle(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        manager.Update(kFrame);
    input.m_backend.Key(kShift, true);

    const struct
    {
        float fWeight;
        int32_t nState;
        bool bSprinting;
    } cases[] = {
        {150.0f, e_PersoState_Free, true}, {151.0f, e_PersoState_Free, false},
        {0.0f, e_PersoState_SwitchWeapon, true}, {0.0f, e_PersoState_Interact, false},
    };
    for (const auto& c : cases)
    {
        m_pPlayer->GetInventory()->SetCarriedWeight(c.fWeight);
        m_pPlayer->SetActionState(c.nState);
        manager.Update(kFrame);
        Frames(1);
        EXPECT_EQ(m_pPlayer->IsSprinting(), c.bSprinting) << c.fWeight << " " << c.nState;
    }
    CFileVar::ResetToDefaults();
}
} // namespace
