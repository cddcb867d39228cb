/*
 * Waits for a start press reported through the front-door shell's hooks, then hands over to a
 * title menu. Open switches the pad devices off for the menus, Update polls for the press and
 * closes the screen through SelectMenu, and OnClosed gives the devices back before it pushes the
 * next menu. Hooks that are not set are skipped; without the start-press hook Update does not
 * close the screen.
 */
#include "ui/frontend/title/MenuPressStart.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/frontend/title/MenuStartGame.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{

void SetEveryDeviceMode(EEIHM_DeviceMode eMode)
{
    if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
        for (int32_t d = 0; d < CEIHM_InputStatus::kPadDevices; ++d)
            pInput->SetDeviceMode(eMode, d);
}
} // namespace

CMenuPressStart* CMenuPressStart::Get()
{
    return FindMenu<CMenuPressStart>(kMenuIndex);
}

void CMenuPressStart::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuPressStart");
    m_nStartController = -1;
    m_bStarted = false;
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnCheckStats)
        shell.pfnCheckStats();
    SetEveryDeviceMode(e_DeviceMode_Off);
}

void CMenuPressStart::Update(float dt)
{
    CGameMenu::Update(dt);
    const SFrontDoorShell& shell = GetFrontDoorShell();
    int32_t nController = -1;
    // The latch lets one press count per opening, and the hook pointer is tested before it is
    // called.
    if (m_bStarted || GetState() == e_MenuState_Closing || !shell.pfnIsStartPressed ||
        !shell.pfnIsStartPressed(&nController))
        return;
    m_bStarted = true;
    m_nStartController = nController;
    LogPrintf("Press start: controller %d\n", nController);
    PlayMenuSound(kInterfaceSoundClick);
    if (shell.pfnTakeFirstPlayer)
        shell.pfnTakeFirstPlayer(nController);
    SelectMenu(kMenuCodeBack);
}

void CMenuPressStart::DrawMain()
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    // The view is held even while the save layer is busy; only the drawing below stops then.
    if (shell.pfnHoldTitleView)
        shell.pfnHoldTitleView(CMenuStartGame::kCameraEye, CMenuStartGame::kCameraTarget);
    if (!FrontDoorCanSave())
        return;
    const float fAlpha = GetTransitionRatio();
    CMenuStartGame::DrawLogo(fAlpha);
    CGameMenu::DrawMain();
    CMenuStartGame::DrawFooter(fAlpha);
    if (const GlyphCode* pText = CTextTable::GetText(kTextPressStart))
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kTextSize, &w, &h);
        GetDrawInterface().DrawText(kTextX - w * 0.5f, kTextY - h * 0.5f, pText, kDefaultFontId, kTextSize,
                                    ApplyFade(CMenuStartGame::kFooterColour, fAlpha), 0.0f, 0xFF000000u);
    }
}

void CMenuPressStart::OnClosed()
{
    // Undoes the off mode set by Open; without it the next menu would start with its devices still
    // off.
    SetEveryDeviceMode(e_DeviceMode_Pointer);
    CGameMenu::OnClosed();
    const SFrontDoorShell& shell = GetFrontDoorShell();
    // The shell may choose the next menu; without its hook the start-game screen follows.
    const int32_t nNext = shell.pfnTitleMenu ? shell.pfnTitleMenu() : kMenuStartGame;
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(nNext, 1, 1);
}
