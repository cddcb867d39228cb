// The camp's screens in the built game on the sample camp, run on the memory device with stepped time and
// injected input: the camp objectives stand over the game in play; the pause goal opens the pause menu, whose
// second column offers the camp's tab bar and, with the developer cheat mode unlocked, the character bar, the
// repair list and the skills list. Each opens in the pause menu's place, draws over the camp, and brings the
// pause menu back when it closes. The camp's tab bar is saved as a PNG beside the test binary. Last, the weapon
// modules screen over the player's rifle lists a firearm's statistics.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "game/camp/services/CampManager.h"
#include "game/data/camp/SkillRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/character/MenuCampLevelUp.h"
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/camp/craft/MenuRepair.h"
#include "ui/camp/character/MenuSkills.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/camp/tabs/MenuTabCategory.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace camp_screens_run_test
{
namespace fs = std::filesystem;
constexpr int32_t kFrameWidth = 640, kFrameHeight = 360;
constexpr int32_t kUnlockKey = 0x2E; // any key: the test's one-key cheat sequence
constexpr const char* kPng = "CampScreensRun.png";
constexpr const char* kRepairPng = "CampRepairList.png";

std::vector<uint32_t> FrameImage()
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_pSwapChain ? pDisplay->m_pSwapChain->GetFrameImage() : std::vector<uint32_t>{};
}

double Brightness(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return MeanColourUnder(texels, kFrameWidth, kFrameHeight, x, y, w, h).Brightness();
}

// What one screen of the second column showed.
struct SScreenSeen
{
    bool bOpened = false;          // the screen stood on top, fully open, the pause menu gone
    std::vector<int32_t> stacked;  // the stack then
    std::vector<uint32_t> frame;   // the frame then
    bool bPauseBack = false;       // the pause menu stood on top again once the screen had closed
    bool bPausedUnder = false;     // the game stayed out of play while the screen stood
};

enum EStep
{
    e_Step_Ready,
    e_Step_Pause,
    e_Step_Screen,
    e_Step_Back,
    e_Step_Modules,
    e_Step_Done,
};

TEST(CampScreensRun, TheObjectivesStandOverTheCampAndThePauseMenuOpensTheCampAndDeveloperScreens)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // Beside the test binary (the game moves into its run folder).
    const fs::path keep = fs::current_path() / kPng, keepRepair = fs::current_path() / kRepairPng;
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(run.IsReady());

    // The second column's buttons in the order the run opens them, and their screens.
    const int32_t aButtons[] = {CMenuUpgrade::e_Button_Camp, CMenuUpgrade::e_Button_Character,
                                CMenuUpgrade::e_Button_RepairList, CMenuUpgrade::e_Button_SkillsList};
    const int32_t aScreens[] = {CMenuCampCategory::kMenuIndex, CMenuPersoCategory::kMenuIndex, CMenuRepair::kMenuIndex,
                                CMenuSkills::kMenuIndex};
    constexpr int32_t kScreens = 4;
    SScreenSeen seen[kScreens];
    EStep eStep = e_Step_Ready;
    int32_t nScreen = 0, nStepFrame = 0, nReadyFrames = 0;
    std::vector<uint32_t> before;
    bool bObjectivesStacked = false, bCampStands = false;
    int32_t nObjectives = -1;
    float fListBottom = 0.0f;
    std::vector<int32_t> shownSecondColumn;
    bool bCampSkillsOwned = false;
    std::vector<int32_t> campSkillTypes;
    int32_t nRepairRows = -1, nRepairable = -1, nSkillCells = -1, nSkills = -1;
    bool bSaved = false, bRepairSaved = false;
    int32_t nWeaponKind = -1;
    bool bRifleFound = false, bModulesPushed = false, bModulesTried = false;
    std::vector<CMenuModules::SStatRow> statRows;

    run.SetFrameHook(1.0 / 30.0, 3000, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (eStep == e_Step_Done || !pMenus || !game.IsLevelLoaded() || !game.IsLevelStartFadeDone() || !pSession ||
            pSession->GetPlayerCount() == 0)
            return;
        if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            nReadyFrames = 0;
            return;
        }
        const int32_t nFrame = int32_t(game.GetFrameCount());
        switch (eStep)
        {
        case e_Step_Ready:
            if (++nReadyFrames < 30 || pMenus->IsAnyOpenMenuBlocking() ||
                game.GetState() != IMainGameValues::e_StatePlay)
                return;
            bObjectivesStacked = pMenus->IsMenuInStack(CMenuCampObjectives::kMenuIndex);
            if (const CMenuCampObjectives* pObjectives = CMenuCampObjectives::Get())
                fListBottom = pObjectives->GetListBottom();
            {
                int32_t anTexts[CMenuCampObjectives::kMaxLines];
                nObjectives = CMenuCampObjectives::CollectShown(anTexts, CMenuCampObjectives::kMaxLines);
                const int32_t aKeys[] = {kUnlockKey, -1};
                game.GetCheatSequence().SetSequence(aKeys);
                game.GetCheatSequence().Step(kUnlockKey);
            }
            before = FrameImage();
            // The player's pause goal, pressed for one frame.
            apptest::ForceGoal(e_PadGoal_Pause, e_ButtonJustPressed);
            eStep = e_Step_Pause;
            nStepFrame = nFrame;
            return;
        case e_Step_Pause:
            if (nFrame == nStepFrame + 1)
                apptest::ForceGoal(e_PadGoal_Pause, e_ButtonNoForcedState);
            if (nFrame < nStepFrame + 20 || !IsMenuOpenOnTop(*pMenus, CMenuUpgrade::kMenuIndex))
                return;
            if (nScreen == 0)
            {
                bCampStands = CMenuUpgrade::IsButtonShown(CMenuUpgrade::e_Button_Camp);
                for (int32_t n = CMenuUpgrade::e_Button_Count; n < CMenuUpgrade::e_Button_AllCount; ++n)
                    if (CMenuUpgrade::IsButtonShown(n))
                        shownSecondColumn.push_back(n);
            }
            CMenuUpgrade::Get()->SelectMenu(aButtons[nScreen]);
            eStep = e_Step_Screen;
            nStepFrame = nFrame;
            return;
        case e_Step_Screen:
        {
            const int32_t nMenu = aScreens[nScreen];
            if (nFrame < nStepFrame + 45)
                return;
            SScreenSeen& s = seen[nScreen];
            s.bOpened = pMenus->IsMenuInStack(nMenu) && pMenus->GetMenu(nMenu)->GetState() == e_MenuState_Open &&
                        !pMenus->IsMenuInStack(CMenuUpgrade::kMenuIndex);
            for (int32_t i = 0; i < pMenus->GetStackDepth(); ++i)
                s.stacked.push_back(pMenus->GetStackEntry(i));
            s.frame = FrameImage();
            s.bPausedUnder = game.GetState() != IMainGameValues::e_StatePlay || game.IsPauseRequested();
            if (nMenu == CMenuCampCategory::kMenuIndex)
            {
                if (const CMenuSkills2* pSkills = CMenuSkills2::Get())
                {
                    const CCampManager* pCamp = CCampManager::Get();
                    bCampSkillsOwned = pCamp && pSkills->GetSkillOwner() == pCamp->GetCampEntity();
                }
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    bSaved = pDisplay->m_pSwapChain->SaveFramePng(kPng);
            }
            if (nMenu == CMenuRepair::kMenuIndex)
            {
                nRepairRows = static_cast<const CMenuRepair*>(pMenus->GetMenu(nMenu))->GetRowCount();
                nRepairable = 0;
                const CGameDataXML* pData = CGameDataXML::Get();
                for (int32_t i = 0; pData && i < pData->GetObjectCount(); ++i)
                    if (pData->GetObjectRecord(i) && !pData->GetObjectRecord(i)->repairs.empty())
                        ++nRepairable;
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    bRepairSaved = pDisplay->m_pSwapChain->SaveFramePng(kRepairPng);
            }
            if (nMenu == CMenuSkills::kMenuIndex)
            {
                nSkillCells = static_cast<const CMenuSkills*>(pMenus->GetMenu(nMenu))->GetCellCount();
                nSkills = CGameDataXML::Get() ? CGameDataXML::Get()->GetSkillCount() : -1;
            }
            if (nMenu == CMenuCampCategory::kMenuIndex)
            {
                // The camp bar's next tab: the camp's skills, then back out of the bar.
                if (auto* pBar = dynamic_cast<CMenuTabCategory*>(pMenus->GetMenu(nMenu)))
                    pBar->SelectMenu(pBar->NextCode());
            }
            eStep = e_Step_Back;
            nStepFrame = nFrame;
            return;
        }
        case e_Step_Back:
        {
            const int32_t nMenu = aScreens[nScreen];
            if (nMenu == CMenuCampCategory::kMenuIndex && nFrame == nStepFrame + 40)
                if (const CMenuSkills2* pSkills = CMenuSkills2::Get(); pSkills && pMenus->IsMenuInStack(CMenuSkills2::kMenuIndex))
                {
                    const CGameDataXML* pData = CGameDataXML::Get();
                    for (int32_t r = 0; r < pSkills->GetRowCount(); ++r)
                    {
                        const SSkillRecord* pSkill = pData ? pData->GetSkill(pSkills->GetRowSkill(r)) : nullptr;
                        campSkillTypes.push_back(pSkill ? pSkill->nSkillType : -1);
                    }
                }
            if (nFrame == nStepFrame + 45)
                static_cast<CGameMenu*>(pMenus->GetMenu(nMenu))->SelectMenu(kMenuCodeBack);
            if (nFrame < nStepFrame + 90)
                return;
            seen[nScreen].bPauseBack = IsMenuOpenOnTop(*pMenus, CMenuUpgrade::kMenuIndex);
            if (++nScreen == kScreens || !seen[nScreen - 1].bPauseBack)
            {
                // Back to play.
                if (CMenuUpgrade* pPause = CMenuUpgrade::Get())
                    pPause->SelectMenu(kMenuCodeBack);
                eStep = e_Step_Modules;
                nStepFrame = nFrame;
                return;
            }
            eStep = e_Step_Pause;
            nStepFrame = nFrame - 20;
            return;
        }
        case e_Step_Modules:
        {
            // The weapon modules screen over the player's rifle: the statistics of its kind.
            CPersonnage* pPlayer = pSession->GetPlayer(0);
            CMenuModules* pModules = CMenuModules::Get();
            if (!bModulesTried && nFrame >= nStepFrame + 30 && pPlayer && pModules && pPlayer->GetInventory() &&
                CGameDataXML::Get())
            {
                bModulesTried = true;
                const int32_t nRifle = CGameDataXML::Get()->FindObjectIndexByName("ID_RIFLE");
                int32_t nHandle = -1;
                SInventory& bag = pPlayer->GetInventory()->GetInventory();
                // The sample's rifle, put in the bag when the player carries it elsewhere.
                if (nRifle >= 0 && bag.GetItems(nRifle, &nHandle, 1) != 1)
                    bag.Add(MakeItemStack(nRifle, 1), false);
                bRifleFound = nRifle >= 0 && bag.GetItems(nRifle, &nHandle, 1) == 1;
                if (bRifleFound)
                {
                    pModules->SetOwner(pPlayer);
                    pModules->SetWeapon(pPlayer->GetInventory(), nHandle);
                    bModulesPushed = pMenus->PushMenu(CMenuModules::kMenuIndex, 1, 1) == CEIHM_MenuList::kDone;
                }
            }
            if (nFrame < nStepFrame + 60 || (!bModulesTried && nFrame < nStepFrame + 300))
                return;
            if (pModules && pMenus->IsMenuInStack(CMenuModules::kMenuIndex))
            {
                nWeaponKind = pModules->GetWeaponKind();
                for (int32_t r = 0; r < pModules->GetStatRowsBuilt(); ++r)
                    statRows.push_back(pModules->GetStatRow(r));
                pModules->SelectMenu(kMenuCodeBack);
            }
            eStep = e_Step_Done;
            game.RequestQuit();
            return;
        }
        case e_Step_Done: return;
        }
    });
    const int nResult = run.Play();
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / kPng, keep, fs::copy_options::overwrite_existing);
    if (bRepairSaved)
        fs::copy_file(run.Root() / "Bin" / kRepairPng, keepRepair, fs::copy_options::overwrite_existing);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_NE(eStep, e_Step_Ready) << "the camp never came into play";

    // The objectives over the game: stacked in play, the sample's objective drawn under the top.
    EXPECT_TRUE(bObjectivesStacked);
    EXPECT_GT(nObjectives, 0) << "the sample camp's objective shows";
    EXPECT_GT(fListBottom, CMenuCampObjectives::kTopOnePlayer) << "its line was drawn";

    // The pause menu's second column: the camp's bar (the camp stands) and the three developer views.
    EXPECT_TRUE(bCampStands);
    EXPECT_EQ(shownSecondColumn, (std::vector<int32_t>{9, 10, 11, 12}));
    for (int32_t n = 0; n < kScreens; ++n)
    {
        EXPECT_TRUE(seen[n].bOpened) << "screen " << aScreens[n];
        EXPECT_TRUE(seen[n].bPausedUnder) << "screen " << aScreens[n];
        EXPECT_TRUE(seen[n].bPauseBack) << "the pause menu after screen " << aScreens[n];
    }
    const auto Has = [&](int32_t n, int32_t nMenu) {
        return std::find(seen[n].stacked.begin(), seen[n].stacked.end(), nMenu) != seen[n].stacked.end();
    };
    // The camp's bar opens its level-up tab; its next tab shows the camp's skills (type 1) only.
    EXPECT_TRUE(Has(0, CMenuCampLevelUp::kMenuIndex));
    EXPECT_TRUE(bCampSkillsOwned);
    EXPECT_FALSE(campSkillTypes.empty()) << "the sample camp's skill";
    for (const int32_t nType : campSkillTypes)
        EXPECT_EQ(nType, 1);
    // The character bar opens on its inventory tab.
    EXPECT_TRUE(Has(1, CMenuCharacterSlots::kMenuIndex));
    // The repair list holds every repairable item of the data (the sample's rifle and bat); the skills list
    // every skill.
    EXPECT_EQ(nRepairRows, nRepairable);
    EXPECT_EQ(nRepairRows, 2);
    EXPECT_GT(nSkills, 0);
    EXPECT_EQ(nSkillCells, nSkills);

    // Pixels: each screen draws its own colours where the camp showed (the memory device draws no world: the
    // camp's frame is black): the level-up's progress track dark but lit (its quarters), the repair list's light
    // grey panel beside its rows, the skills list's first cell black, nearly opaque.
    ASSERT_EQ(before.size(), size_t(kFrameWidth) * kFrameHeight);
    for (const SScreenSeen& s : seen)
        ASSERT_EQ(s.frame.size(), before.size());
    const double fTrack = Brightness(seen[0].frame, 995.0f, 255.0f, 700.0f, 15.0f);
    EXPECT_GT(fTrack, 15.0) << "the track's quarters";
    EXPECT_LT(fTrack, 100.0);
    const double fPanel = Brightness(seen[2].frame, 42.0f, 200.0f, 26.0f, 800.0f);
    EXPECT_GT(fPanel, 150.0) << "the repair list's light panel";
    EXPECT_NE(fPanel, Brightness(before, 42.0f, 200.0f, 26.0f, 800.0f));
    float fCellX = 0.0f, fCellY = 0.0f;
    CMenuSkills::CellPosition(0, &fCellX, &fCellY);
    const float w = CMenuSkills::kCellWidth, h = CMenuSkills::kCellHeight;
    const double fCell = Brightness(seen[3].frame, fCellX + 0.75f * w, fCellY + 0.3f * h, 0.2f * w, 0.3f * h);
    EXPECT_LT(fCell, 40.0) << "the skills list's first cell";
    EXPECT_TRUE(bSaved);
    // The repair list's rows: the first row's "Repair" box black on its dark row, the bat's materials 80 left
    // and right of the list's centre: the wood's icon and the iron's.
    const double fRow = Brightness(seen[2].frame, 400.0f, CMenuRepair::RowTop(1) + 100.0f, 300.0f, 40.0f);
    const double fRepair = Brightness(seen[2].frame, CMenuRepair::kRepairX + 10.0f, CMenuRepair::RowTop(0) + 24.0f,
                                      130.0f, 14.0f);
    const SMeanColour wood = MeanColourUnder(seen[2].frame, kFrameWidth, kFrameHeight, 860.0f,
                                             CMenuRepair::RowTop(1) + 45.0f, 40.0f, 50.0f);
    EXPECT_LT(fRepair + 10.0, fRow) << "the Repair button's box";
    const SMeanColour iron = MeanColourUnder(seen[2].frame, kFrameWidth, kFrameHeight, 1020.0f,
                                             CMenuRepair::RowTop(1) + 45.0f, 40.0f, 50.0f);
    EXPECT_GT(wood.r, wood.b + 30.0) << "the wood's brown icon on the grey row";
    EXPECT_GT(iron.b, iron.r + 5.0) << "the iron's blue-grey icon beside it";
    EXPECT_TRUE(bRepairSaved);

    // The rifle's statistics: the rows of a firearm, its damage estimate known from its bullets, and no
    // module fitted: both columns alike.
    EXPECT_TRUE(bRifleFound) << "the player's rifle";
    EXPECT_TRUE(bModulesPushed);
    ASSERT_GE(nWeaponKind, 1) << "the player's rifle in the modules screen";
    ASSERT_EQ(int32_t(statRows.size()), CMenuModules::StatRowCount(nWeaponKind));
    EXPECT_EQ(statRows[0].nTextId, 0x1020058);
    EXPECT_TRUE(statRows[0].bKnown);
    EXPECT_GT(statRows[0].fWith, 0.0f) << "the bullets' damage over a magazine and its reload";
    for (const CMenuModules::SStatRow& row : statRows)
        EXPECT_EQ(row.fWith, row.fWithout) << std::hex << row.nTextId;
}
} // namespace camp_screens_run_test
