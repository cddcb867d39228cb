// The sample's companion in the built game (the memory device, stepped game time): in the camp, with the
// developer cheat mode unlocked, pause → "Spawn Npc" → the companion's row places him ahead of the player. For
// the keyboard-and-mouse player beside him the wheel opens while he holds the chat action, on its companion
// orders, the mouse right of the centre lighting "Follow me" ("CompanionOrders.png" beside the test binary).
// Letting go sends the order: the phrase shows over the player, the companion follows him and walks after him
// when he goes away; "Stay here" from the wheel's left stops him, and he stays where he stands when the player
// goes away again.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/debug/CheatKeys.h"
#include "online/account/LevelKinds.h"
#include "ui/camp/pause/MenuSpawnNpc.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/render/device/Display.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/MenuIds.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/behaviours/NpcFollow.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/WalkerSamples.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/ButtonRadialChat.h"
#include "ui/hud/HudRadialChat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 640, kFrameHeight = 360;
constexpr float kBeside = 250.0f;   // the player stands this far from the companion to order him
constexpr float kAway = 800.0f;     // then goes this far from where he stood
constexpr int32_t kWalkFrames = 150; // five seconds of play to walk after him
constexpr int32_t kWheelFrames = 4;  // the wheel held open before it is let go
constexpr int32_t kUnlockKey = 0x2E; // any key: the test's one-key cheat sequence

// The companion, once placed.
CGameEntity_Character* CampCompanion()
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const int32_t nIndex = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(SampleData::kCampCompanionNpc)) : -1;
    for (int32_t i = 0; nIndex >= 0 && i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst + nIndex)
            return p;
    return nullptr;
}

// Whether the companion follows a player (his state handler's replicated flag).
bool IsFollowing(CGameEntity_Character& companion)
{
    for (int32_t i = 0; i < companion.GetComponentCount(); ++i)
        if (const auto* p = dynamic_cast<const CGameComponent_Follow_StateHandler*>(companion.GetComponent(i)))
            return p->IsFollowing();
    return false;
}

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

// The mouse at a fraction of the client area.
void PlaceMouse(float fX, float fY)
{
    if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
    {
        pMouse->m_Cursor.SetX(fX * pMouse->m_Cursor.m_fMaxX);
        pMouse->m_Cursor.SetY(fY * pMouse->m_Cursor.m_fMaxY);
    }
}

TEST(CompanionOrdersRun, TheWheelOrdersTheCampsCompanionToFollowAndToStay)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // beside the test binary
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    const bool bWasActive = WindowActive().load();

    enum EStep
    {
        e_Camp,
        e_PauseForSpawn,
        e_Spawning,
        e_Wait,
        e_Beside,
        e_Hold,
        e_Release,
        e_Followed,
        e_Walked,
        e_Stay,
        e_Stayed,
        e_Done
    };
    EStep eStep = e_Camp;
    bool bEntered = false;
    int32_t nAt = 0; // frames into the step
    bool bOpened = false, bFollowing = false, bStopped = true, bCompanionSeen = false;
    int32_t nCategory = -1, nLitEntry = -1, nCategoryStay = -1;
    std::string sBubble;
    float fFollowFrom = -1.0f, fFollowTo = -1.0f, fStayMoved = -1.0f;
    float afStood[3] = {};
    run.SetFrameHook(1.0 / 30.0, 3000, [&](CMainGame& game) {
        WindowActive().store(true);
        PutNpcsOnThePlayersTeam();
        MarkTutorialsSeen();
        // The direct start plays the camp's level as the editor's: the game enters the camp itself.
        if (game.IsLevelLoaded() && game.GetLevelKind() != e_LevelKind_Camp)
        {
            if (!bEntered)
                EnterTheCamp(game);
            bEntered = true;
            return;
        }
        CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pPlayer || !pMenus)
            return;
        ++nAt;
        const auto Next = [&](EStep e) {
            eStep = e;
            nAt = 0;
        };
        switch (eStep)
        {
        case e_Camp:
            if (nAt < 30 || pMenus->IsAnyOpenMenuBlocking())
                return;
            {
                const int32_t aKeys[] = {kUnlockKey, -1};
                game.GetCheatSequence().SetSequence(aKeys);
                game.GetCheatSequence().Step(kUnlockKey);
            }
            game.OpenPauseMenu();
            Next(e_PauseForSpawn);
            return;
        case e_PauseForSpawn:
            if (nAt == 20)
            {
                CMenuUpgrade::Get()->SelectMenu(CMenuUpgrade::e_Button_SpawnNpc);
                Next(e_Spawning);
            }
            return;
        case e_Spawning:
            // The companion's row: his description's index.
            if (nAt == 20 && pMenus->GetTopMenu() == CMenuSpawnNpc::kMenuIndex)
                if (const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get())
                    CMenuSpawnNpc::Get()->SelectMenu(
                        pTable->FindNpcDescriptionIndex(NpcNameId(SampleData::kCampCompanionNpc)));
            if (nAt > 40 && CampCompanion() && game.GetState() == IMainGameValues::e_StatePlay)
                Next(e_Wait);
            return;
        default: break;
        }
        CGameEntity_Character* pCompanion = CampCompanion();
        const CDisplay* pDisplay = GetDisplay();
        if (!pCompanion || game.GetState() != IMainGameValues::e_StatePlay || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        bCompanionSeen = true;
        pPlayer->SetKeyboardMouseMode(true);
        float afCompanion[3] = {}, afPlayer[3] = {};
        pCompanion->GetPosition(afCompanion);
        pPlayer->GetPosition(afPlayer);
        // The wheel opens for the player as his chat action does, and stays while he holds the action.
        const auto HoldWheel = [&] {
            ForceGoal(e_PadGoal_RadialChat, e_ButtonHeld);
            if (nAt == 1)
                MainGameOpenMenu(kMenuHudRadialChat, pPlayer);
        };
        switch (eStep)
        {
        case e_Wait:
            if (nAt > 30)
                Next(e_Beside);
            return;
        case e_Beside:
            // The player walks up to the companion.
            if (nAt == 1)
            {
                const float aBeside[3] = {afCompanion[0] + kBeside, afCompanion[1], afCompanion[2]};
                pPlayer->SetPosition(aBeside, true);
            }
            if (nAt > 20)
                Next(e_Hold);
            return;
        case e_Hold:
            PlaceMouse(0.75f, 0.5f); // right of the centre: the first order
            HoldWheel();
            if (nAt == 3)
                bOpened = pMenus && pMenus->IsMenuInStack(kMenuHudRadialChat);
            if (nAt == 3 + kWheelFrames)
            {
                if (const CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                {
                    nCategory = pWheel->GetCategory();
                    for (int32_t i = 0; i < CHUDRadialChat::kMaxEntries; ++i)
                        if (const CButtonRadialChat* pButton = pWheel->GetButton(i);
                            pButton && pButton->IsVisible() && pButton->GetState() == e_ButtonState_Highlighted)
                            nLitEntry = i;
                }
                pDisplay->m_pSwapChain->SaveFramePng("CompanionOrders.png");
                Next(e_Release);
            }
            return;
        case e_Release:
            // Let go: the wheel closes, then sends.
            ForceGoal(e_PadGoal_RadialChat, e_ButtonNoForcedState);
            if (pMenus && pMenus->IsMenuInStack(kMenuHudRadialChat))
            {
                nAt = 0;
                return;
            }
            if (nAt == 2)
            {
                sBubble = pPlayer->GetChatBubble();
                bFollowing = IsFollowing(*pCompanion);
                // The player goes away; the companion comes after him.
                const float aAway[3] = {afPlayer[0] + kAway, afPlayer[1], afPlayer[2]};
                pPlayer->SetPosition(aAway, true);
                Next(e_Followed);
            }
            return;
        case e_Followed:
            if (nAt == 2)
                fFollowFrom = Distance(afCompanion, afPlayer);
            if (nAt == kWalkFrames)
            {
                fFollowTo = Distance(afCompanion, afPlayer);
                Next(e_Walked);
            }
            return;
        case e_Walked:
            // The wheel again, the mouse left of the centre: the second order.
            PlaceMouse(0.25f, 0.5f);
            HoldWheel();
            if (nAt == 3 + kWheelFrames)
            {
                if (const CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                    nCategoryStay = pWheel->GetCategory();
                Next(e_Stay);
            }
            return;
        case e_Stay:
            ForceGoal(e_PadGoal_RadialChat, e_ButtonNoForcedState);
            if (pMenus && pMenus->IsMenuInStack(kMenuHudRadialChat))
            {
                nAt = 0;
                return;
            }
            if (nAt == 2)
            {
                bStopped = !IsFollowing(*pCompanion);
                std::copy(afCompanion, afCompanion + 3, afStood);
                const float aAway[3] = {afPlayer[0] - kAway, afPlayer[1], afPlayer[2]};
                pPlayer->SetPosition(aAway, true);
                Next(e_Stayed);
            }
            return;
        case e_Stayed:
            if (nAt == kWalkFrames)
            {
                fStayMoved = Distance(afCompanion, afStood);
                Next(e_Done);
                game.RequestQuit();
            }
            return;
        case e_Done:
        default: return;
        }
    });
    const int nResult = run.Play();
    ForceGoal(e_PadGoal_RadialChat, e_ButtonNoForcedState);
    run.Restore();
    WindowActive().store(bWasActive);
    if (fs::exists(root / "Bin" / "CompanionOrders.png"))
        fs::copy_file(root / "Bin" / "CompanionOrders.png", keep / "CompanionOrders.png",
                      fs::copy_options::overwrite_existing);
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bCompanionSeen) << "Spawn Npc placed no companion";
    ASSERT_EQ(eStep, e_Done) << "the run ended early";
    LogPrintf("CompanionOrdersRun: category %d, lit %d, %.0f then %.0f from the player, %.0f moved staying\n",
              nCategory, nLitEntry, double(fFollowFrom), double(fFollowTo), double(fStayMoved));

    // The wheel opened on the companion orders, "Follow me" lit under the mouse.
    EXPECT_TRUE(bOpened);
    EXPECT_EQ(nCategory, CHUDRadialChat::kCommandCategory);
    EXPECT_EQ(nLitEntry, 0);
    // The order shows over the player and the companion follows: he closes most of the distance.
    EXPECT_NE(sBubble.find("Follow me"), std::string::npos) << sBubble;
    EXPECT_TRUE(bFollowing);
    EXPECT_GT(fFollowFrom, kAway - kBeside - 100.0f);
    EXPECT_LT(fFollowTo, 400.0f) << "from " << fFollowFrom;
    // "Stay here" stops him: he stays where he stood.
    EXPECT_EQ(nCategoryStay, CHUDRadialChat::kCommandCategory);
    EXPECT_TRUE(bStopped);
    EXPECT_GE(fStayMoved, 0.0f);
    EXPECT_LT(fStayMoved, 60.0f);
}
} // namespace
