/*
 * Waits for a key or pad button and gives that controller to the player set beforehand with
 * SetPlayer. Opening resets a short delay; after it, Update scans the devices, and the first
 * controller found is assigned, saved and followed by a return to the controls hub. The player and
 * the delay live in one file-wide state, while the assignments live in the record the hub holds.
 */
#include "ui/frontend/MenuChooseController.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/MenuChooseControls.h"

namespace
{
// Main thread.
struct SControllerChoiceState
{
    // Kept between openings; SetPlayer must run before the screen takes input, or the last player
    // is used again.
    int32_t nPlayer = 0;
    float fOpenTime = 0.0f;
};
SControllerChoiceState s_Choice;

// The controller pressed this frame: the keyboard when one of its keys is, else the last pad with a
// pressed button; -2 when none.
int32_t FindPressedController()
{
    // A pressed key returns at once, so the pads are not looked at when both are used in the same
    // frame.
    if (CDevice* pKeyboard = CGameMenu::FindInputDevice(CDevice::e_Type_Keyboard, 0))
        for (int32_t k = CMenuChooseController::kFirstKey; k <= CMenuChooseController::kLastKey; ++k)
            if (pKeyboard->GetPressure(k) >= CMenuChooseController::kKeyPressure)
                return CMenuChooseControls::kControllerKeyboard;
    // Must stay below -1, because Update takes anything from -1 up as a controller.
    int32_t nFound = -2;
    for (int32_t nPad = 0; nPad < CMenuChooseControls::kPlayers; ++nPad)
    {
        CDevice* pPad = CGameMenu::FindInputDevice(CDevice::e_Type_Pad, nPad);
        if (!pPad || !pPad->IsReady())
            continue;
        for (int32_t b = 0; b < CMenuChooseController::kPadButtons; ++b)
            if (pPad->GetPressure(b) / GetMaxPressure() > CMenuChooseController::kPadPressed)
                nFound = nPad;
    }
    return nFound;
}
} // namespace

void CMenuChooseController::SetPlayer(int32_t nPlayer)
{
    // An index out of range becomes player 0, so Assign can use the stored value unchecked.
    s_Choice.nPlayer = nPlayer >= 0 && nPlayer < CMenuChooseControls::kPlayers ? nPlayer : 0;
}

int32_t CMenuChooseController::GetPlayer()
{
    return s_Choice.nPlayer;
}

void CMenuChooseController::Open()
{
    s_Choice.fOpenTime = 0.0f;
}

void CMenuChooseController::Assign(int32_t nController)
{
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    if (!pRecord)
        return;
    const int32_t nPlayers = CMenuChooseControls::kPlayers;
    // Takes the controller from whoever holds it before it is given out, so no two players end up
    // sharing it. If the choosing player already had it, the next step gives it back.
    for (int32_t p = 0; p < nPlayers; ++p)
        if (pRecord->GetPlayerController(p) == nController)
            pRecord->SetPlayerController(p, CMenuChooseControls::kControllerNone);
    // Done before the free pads are handed out, so the search below sees this one as used.
    pRecord->SetPlayerController(s_Choice.nPlayer, nController);
    for (int32_t p = 0; p < nPlayers; ++p)
    {
        if (pRecord->GetPlayerController(p) != CMenuChooseControls::kControllerNone)
            continue;
        // The record is read afresh for each player, so a pad just given is not given twice. If
        // players 0 to 3 hold pads 0 to 3 and player 0 takes pad 1, player 1 is left without and
        // gets pad 0. There are as many pads to try as players, and this player holds none, so one
        // is free.
        for (int32_t nPad = 0; nPad < nPlayers; ++nPad)
        {
            bool bUsed = false;
            for (int32_t q = 0; q < nPlayers; ++q)
                bUsed = bUsed || pRecord->GetPlayerController(q) == nPad;
            if (!bUsed)
            {
                pRecord->SetPlayerController(p, nPad);
                break;
            }
        }
    }
    pRecord->Apply();
}

void CMenuChooseController::Update(CEIHM_MenuList& menus, float fSeconds)
{
    if (menus.GetTopMenu() != kMenuIndex)
        return;
    // Only once fully open: the press that chose the player is not taken as the controller's.
    if (s_Choice.fOpenTime < kOpenSeconds)
    {
        // Time runs only while the screen is on top. With steps of 0.016 the 13th update reaches
        // 0.208 and still returns; the 14th is the first to read input.
        s_Choice.fOpenTime += fSeconds;
        return;
    }
    const int32_t nController = FindPressedController();
    if (nController < -1)
        return;
    Assign(nController);
    // A failed save is only logged: the choice is already applied and the screen closes as usual.
    if (IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord(); pRecord && !pRecord->Save())
        LogPrintf("Controls: the chosen controller could not be saved\n");
    // The hub is pushed only if this screen really left the stack. Opening it rebuilds its
    // captions, which Assign does not touch.
    if (!menus.TakeOffStack(kMenuIndex))
        return;
    LogPrintf("Controller %d chosen for player %d\n", nController, s_Choice.nPlayer);
    CGameMenu::CentreCursor();
    menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
}

void CMenuChooseController::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    const GlyphCode* pText = CTextTable::GetText(kText);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kTextFont, kTextSize, &w, &h);
    // The margin counts for both sides together: a text of 300 by 25 gets a box of 340 by 65, 20
    // units clear all round.
    const float fBoxWidth = w + kBoxMargin, fBoxHeight = h + kBoxMargin;
    CGameMenu::DrawSprite(CGameMenu::kCentreX - fBoxWidth * 0.5f, CGameMenu::kCentreY - fBoxHeight * 0.5f,
                          CGameMenu::kBlankTexture, fBoxWidth, fBoxHeight, -1, 0.0f, 1.0f, 255, false, kBoxColour);
    GetDrawInterface().DrawTextCentred(CGameMenu::kCentreX, CGameMenu::kCentreY, pText, kTextFont, kTextSize,
                                       CGameMenu::ApplyFade(kTextColour, 1.0f), 0.0f, 0xFF000000u);
}

std::unique_ptr<CGameMenu> CMenuChooseController::CreateScreen()
{
    // The functions capture nothing and work on the file-wide state, so every screen made here
    // shares one player and one delay.
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuChooseController";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuChooseController::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float dt) { CMenuChooseController::Update(menus, dt); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuChooseController::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
