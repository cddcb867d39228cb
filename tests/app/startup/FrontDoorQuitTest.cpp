// The start screen's quit, in the built game: the entry asks first, and once confirmed the process ends at
// once with exit code 0, the log closed with the quit's line in it and no settings written.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/frontend/title/MenuStartGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace apptest;

namespace
{
// The child's run: the start screen's quit entry, then the confirmation's yes.
[[noreturn]] void RunAndQuit(const std::string& path)
{
    SetDatedLogging(false);
    WriteFileBytes(path + "/general.cfg", MakeConfigBytes(kGeneralConfigMagic, 344));
    SGameStartup startup;
    startup.sWorkingFolder = path;
    startup.nShowCommand = 0;
    startup.bRequireDefaultFont = false;
    startup.args = {"-device", "memory"};
    startup.onFrame = [](CMainGame& game) {
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pMenus || game.GetFrameCount() > 600)
            std::_Exit(3); // the screens never came
        CMenuStartGame* pStart = CMenuStartGame::Get();
        CMenuPopUpConfirmation* pAsk = CMenuPopUpConfirmation::Get();
        const int32_t nTop = pMenus->GetTopMenu();
        if (nTop == CMenuStartGame::kMenuIndex && pStart && pStart->GetState() == e_MenuState_Open &&
            pStart->GetTimeSinceOpen() > 0.2f)
            pStart->SelectMenu(CMenuStartGame::e_Entry_Quit);
        else if (nTop == CMenuPopUpConfirmation::kMenuIndex && pAsk && pAsk->GetState() == e_MenuState_Open)
            pAsk->SelectMenu(CMenuPopUpConfirmation::kCodeRight);
    };
    GameMain(startup);
    std::_Exit(4); // the game ended its own way
}

TEST(FrontDoorQuit, ConfirmedQuitEndsTheProcessWithCodeZeroAndTheLogClosed)
{
    CTempRunFolder folder;
    const std::string path = folder.Path().string();
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares the folder made above
    EXPECT_EXIT(RunAndQuit(path), ::testing::ExitedWithCode(0), "");
    const std::string log = ReadFileText(folder.File("Log.txt"));
    EXPECT_NE(log.find("Start game screen: entry 6"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("Quit from the start screen: exit code 0"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("options.xml"))) << "no settings written";
}
} // namespace
