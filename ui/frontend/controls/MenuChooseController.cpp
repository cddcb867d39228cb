/*
 * Polls the input devices until one is pressed, then rewrites the players' controllers so that the
 * chosen player gets that device. Update drives it: FindPressedController names the device, Assign
 * changes and applies the record, the record is saved, and SelectMenu starts the closing. The
 * record is the one installed in CMenuChooseControls, and SetPlayer must have named the player
 * before the press arrives. OnClosed then pushes the hub again, which reads the new assignment
 * when it opens.
 */
#include "ui/frontend/controls/MenuChooseController.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/MenuChooseControls.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// The controller pressed this frame: the keyboard when one of its keys is, else the last pad with a
// pressed button; -2 when none.
int32_t FindPressedController()
{
    // The first key at or above the threshold returns at once, so the keyboard wins over a pad
    // pressed in the same frame.
    if (CDevice* pKeyboard = CGameMenu::FindInputDevice(CDevice::e_Type_Keyboard, 0))
        for (int32_t k = CMenuChooseController::kFirstKey; k <= CMenuChooseController::kLastKey; ++k)
            if (pKeyboard->GetPressure(k) >= CMenuChooseController::kKeyPressure)
                return CMenuChooseControls::kControllerKeyboard;
    // None is -2 because -1 already stands for a player without a controller in the record.
    int32_t nFound = -2;
    for (int32_t nPad = 0; nPad < CMenuChooseControls::kPlayers; ++nPad)
    {
        CDevice* pPad = CGameMenu::FindInputDevice(CDevice::e_Type_Pad, nPad);
        if (!pPad || !pPad->IsReady())
            continue;
        // The scan goes on after a hit, so a later pad overwrites an earlier one: with pads 0 and
        // 2 both pressed the result is 2.
        for (int32_t b = 0; b < CMenuChooseController::kPadButtons; ++b)
            if (pPad->GetPressure(b) / GetMaxPressure() > CMenuChooseController::kPadPressed)
                nFound = nPad;
    }
    return nFound;
}
} // namespace

CMenuChooseController* CMenuChooseController::Get()
{
    return FindMenu<CMenuChooseController>(kMenuIndex);
}

void CMenuChooseController::SetPlayer(int32_t nPlayer)
{
    m_nPlayer = nPlayer >= 0 && nPlayer < CMenuChooseControls::kPlayers ? nPlayer : 0;
}

void CMenuChooseController::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuChooseController");
}

void CMenuChooseController::Assign(int32_t nController)
{
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    if (!pRecord)
        return;
    const int32_t nPlayers = CMenuChooseControls::kPlayers;
    // The old holder is cleared before the new one is set, so two players never share the device.
    // From {0, 4, 1, 2}, giving the keyboard (4) to player 0 clears player 1, which then takes the
    // freed pad 0: {4, 0, 1, 2}.
    for (int32_t p = 0; p < nPlayers; ++p)
        if (pRecord->GetPlayerController(p) == nController)
            pRecord->SetPlayerController(p, CMenuChooseControls::kControllerNone);
    pRecord->SetPlayerController(m_nPlayer, nController);
    for (int32_t p = 0; p < nPlayers; ++p)
    {
        if (pRecord->GetPlayerController(p) != CMenuChooseControls::kControllerNone)
            continue;
        for (int32_t nPad = 0; nPad < nPlayers; ++nPad)
        {
            bool bUsed = false;
            // The record is read afresh for each candidate pad, so a pad handed out earlier in
            // this loop already counts as used.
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

void CMenuChooseController::Update(float dt)
{
    CGameMenu::Update(dt);
    // Only once fully open: the press that chose the player is not taken as the controller's.
    if (!IsOpenOnTop(kMenuIndex))
        return;
    const int32_t nController = FindPressedController();
    if (nController < -1)
        return;
    Assign(nController);
    // A failed save is only logged; the new assignment is already applied and the screen closes
    // all the same.
    if (IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord(); pRecord && !pRecord->Save())
        LogPrintf("Controls: the chosen controller could not be saved\n");
    LogPrintf("Controller %d chosen for player %d\n", nController, m_nPlayer);
    SelectMenu(nController);
}

void CMenuChooseController::OnClosed()
{
    CGameMenu::OnClosed();
    CentreCursor();
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
}

void CMenuChooseController::DrawMain()
{
    CGameMenu::DrawMain();
    const float fAlpha = GetTransitionRatio();
    const GlyphCode* pText = CTextTable::GetText(kText);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kTextSize, &w, &h);
    // The margin is split between both sides: a text 300 wide gets a box 340 wide, with 20 to its
    // left and right.
    const float fBoxWidth = w + kBoxMargin, fBoxHeight = h + kBoxMargin;
    DrawSprite(kCentreX - fBoxWidth * 0.5f, kCentreY - fBoxHeight * 0.5f, kBlankTexture, fBoxWidth, fBoxHeight, -1, 0.0f,
               fAlpha, 255, false, kBoxColour);
    GetDrawInterface().DrawTextCentred(kCentreX, kCentreY, pText, kDefaultFontId, kTextSize, ApplyFade(kTextColour, fAlpha),
                                       0.0f, 0xFF000000u);
}
