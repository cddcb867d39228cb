/*
 * Gives the game's screens their common opening and drawing, and static helpers for the
 * controlling pad, a cursor per pad in design units, the sound and pointer hooks, and reads of
 * mouse and pads. Open puts the active pad in pointer mode and switches the others off, so
 * SetActiveController has to come before it. Cursor changes are stored here and then copied to the
 * input status, one way.
 */
#include "ui/framework/menus/GameMenu.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDesignWidth = CGameMenu::kDesignWidth;
constexpr float kDesignHeight = CGameMenu::kDesignHeight;

struct SPointer
{
    float fX = 0.0f, fY = 0.0f;
};

// Main thread.
CGameMenu::SoundPlayer s_pfnMenuSoundPlayer = nullptr;
// Stored unchecked by SetActiveController and possibly negative, so each user tests the range or
// clamps it.
int32_t s_nActiveController = 0;
SPointer s_aPointers[CGameMenu::kPadCount];

CGameMenu::PointerSuppressHook s_pfnPointerSuppress = nullptr;

bool IsPad(int32_t nPad)
{
    return nPad >= 0 && nPad < CGameMenu::kPadCount;
}

// The input status's pointer of the pad follows the menus' own.
void SyncPadPointer(int32_t nPad)
{
    if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
        pInput->SetPointerPosition(CEIHM_InputStatus::kFirstPadDevice + nPad, s_aPointers[nPad].fX,
                                   s_aPointers[nPad].fY);
}
} // namespace

CGameMenu::CGameMenu()
{
    m_fCloseTime = kGameCloseTime;
    m_bClearPointerOnShow = false;
}

CGameMenu::~CGameMenu() = default;

// Returns the hook it replaces, so that a caller can put it back later.
CGameMenu::PointerSuppressHook CGameMenu::SetPointerSuppressHook(PointerSuppressHook pfnHook)
{
    const PointerSuppressHook pPrevious = s_pfnPointerSuppress;
    s_pfnPointerSuppress = pfnHook;
    return pPrevious;
}

void CGameMenu::Open()
{
    CEIHM_Menu::Open();
    const int32_t nActive = s_nActiveController;
    // Starts with all device bits set and loses those of the inactive pads. With pad 0 active,
    // bits 7 to 12 go, while the touch surfaces, the mouse (2) and pad 0 (6) stay.
    int32_t nMask = -1;
    if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
    {
        for (int32_t d = 0; d < CEIHM_InputStatus::kPadDevices; ++d)
        {
            pInput->SetDeviceMode(d == nActive ? e_DeviceMode_Pointer : e_DeviceMode_Off, d);
            if (d != nActive)
                nMask &= ~(1 << (CEIHM_InputStatus::kFirstPadDevice + d));
        }
        // Cleared first so that suppression from an earlier screen does not carry over; the hook
        // is asked only for pads 0 to 3.
        pInput->SetPointerSuppressed(false);
        if (s_pfnPointerSuppress && nActive >= 0 && nActive <= 3 && s_pfnPointerSuppress(nActive))
            pInput->SetPointerSuppressed(true);
    }
    SetMatricesDeviceMask(nMask);
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (CEIHM_ButtonMatrix* p = GetMatrix(n))
            p->SetShowScrollBar(true);
}

void CGameMenu::DrawMain()
{
    // Drawn before the base's content so that it lies underneath.
    if (IsBlocking())
        DrawLetterbox();
    CEIHM_Menu::DrawMain();
}

uint32_t CGameMenu::FadeColour(uint32_t nColour, float fAlpha) const
{
    // The colour's own alpha byte is replaced, not multiplied: ratio 0.5 with fAlpha 1 gives
    // 127.5, stored as 127. The clamp keeps the value within one byte before the shift.
    const float a = std::clamp(GetTransitionRatio() * fAlpha * 255.0f, 0.0f, 255.0f);
    return (nColour & 0xFFFFFFu) | (uint32_t(a) << 24);
}

void CGameMenu::LogOpen(const char* pClassName)
{
    LogPrintf("%.3f open %s\n", GetPerfTimeSeconds(), pClassName ? pClassName : "?");
}

bool CGameMenu::IsHiddenByModules() const
{
    const CEIHM_MenuList* pList = GetMenuList();
    return pList && !IsInTopLayer() && pList->IsMenuInStack(kMenuModules);
}

CDevice* CGameMenu::FindInputDevice(int32_t eType, int32_t nIndex)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return nullptr;
    int32_t nSeen = 0;
    for (int32_t i = 0; i < pPads->GetDeviceCount(); ++i)
    {
        CDevice* p = pPads->GetDevice(i);
        // The count goes up only on a type match, because && stops earlier otherwise. So nIndex
        // counts within the type: among types 1, 2, 1, index 1 of type 1 is the third device.
        if (p && p->GetType() == eType && nSeen++ == nIndex)
            return p;
    }
    return nullptr;
}

CGameMenu::SoundPlayer CGameMenu::SetSoundPlayer(SoundPlayer pfnPlay)
{
    const SoundPlayer pPrevious = s_pfnMenuSoundPlayer;
    s_pfnMenuSoundPlayer = pfnPlay;
    return pPrevious;
}

void CGameMenu::PlayMenuSound(int32_t nSound)
{
    if (s_pfnMenuSoundPlayer)
        s_pfnMenuSoundPlayer(nSound);
}

void CGameMenu::SetActiveController(int32_t nPad)
{
    s_nActiveController = nPad;
}

int32_t CGameMenu::GetActiveController()
{
    return s_nActiveController;
}

void CGameMenu::SetCursorPosition(float fX, float fY)
{
    // With no active pad (a negative number) the cursor of pad 0 is moved, whereas the button
    // reads below report nothing in that case.
    const int32_t nPad = std::max(s_nActiveController, 0);
    if (!IsPad(nPad))
        return;
    s_aPointers[nPad] = {std::clamp(fX, 0.0f, kDesignWidth), std::clamp(fY, 0.0f, kDesignHeight)};
    SyncPadPointer(nPad);
}

bool CGameMenu::GetCursorPosition(int32_t nPad, float& fX, float& fY)
{
    if (!IsPad(nPad))
        return false;
    fX = s_aPointers[nPad].fX;
    fY = s_aPointers[nPad].fY;
    return true;
}

void CGameMenu::ParkCursor(int32_t nPad)
{
    if (IsPad(nPad))
    {
        // Written directly, without the clamp of SetCursorPosition, so the exact constant is
        // stored.
        s_aPointers[nPad] = {kParkedCursor, kParkedCursor};
        SyncPadPointer(nPad);
    }
}

void CGameMenu::ResetCursor(int32_t nPad)
{
    if (IsPad(nPad))
    {
        s_aPointers[nPad] = {kCentreX, kCentreY};
        SyncPadPointer(nPad);
    }
}

void CGameMenu::CopyCursor(int32_t nFrom, int32_t nTo)
{
    if (!IsPad(nFrom) || !IsPad(nTo) || nFrom == nTo)
        return;
    s_aPointers[nTo] = s_aPointers[nFrom];
    SyncPadPointer(nTo);
}

bool CGameMenu::IsCursorParked(int32_t nPad)
{
    // Exact float comparison works because ParkCursor stores this same constant and CopyCursor
    // copies it unchanged.
    return IsPad(nPad) && s_aPointers[nPad].fX == kParkedCursor && s_aPointers[nPad].fY == kParkedCursor;
}

bool CGameMenu::IsGoalJustPressed(int32_t nGoal)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    const int32_t nPad = s_nActiveController;
    return pPads && nPad >= 0 && pPads->HasGoal(nPad, nGoal) && pPads->IsJustPressed(nPad, nGoal);
}

void CGameMenu::PlaceMousePointer(float fX, float fY)
{
    auto* pMouse = dynamic_cast<CMousePCZozUre*>(CMouseZozUre::Get(0));
    if (!pMouse)
        return;
    pMouse->SetCursorX(fX);
    pMouse->SetCursorY(fY);
    pMouse->MoveSystemPointerToCursor();
}

void CGameMenu::InstallMenuPadGoals(CEIHM_InputStatus& input)
{
    for (int32_t k = 0; k < CEIHM_InputStatus::kMenuButtons; ++k)
        input.SetPadGoal(k, kMenuPadGoals[k]);
}

bool CGameMenu::IsMenuButtonPressed(int32_t nMenuButton)
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    const int32_t nPad = s_nActiveController;
    // The pad index is passed as it is, without the offset of 6 that SyncPadPointer adds for
    // device numbers.
    return pInput && IsPad(nPad) &&
           pInput->GetButtonState(nPad, nMenuButton) == e_Edge_Pressed;
}

bool CGameMenu::ReadMenuMouse(SMouseRead& out)
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput || !CMouseZozUre::Get(0))
        return false;
    const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
    // The position is negative until the first mouse reading, so no click or move is reported from
    // an unknown place.
    if (mouse.fX < 0.0f || mouse.fY < 0.0f)
        return false;
    pInput->GetMouseDesign(0, &out.fX, &out.fY);
    out.bMoved = mouse.bMoved;
    // The pressed state lasts for one Update, so holding the button gives a single click.
    out.bClick = mouse.aeButtons[0] == e_Edge_Pressed;
    return true;
}
