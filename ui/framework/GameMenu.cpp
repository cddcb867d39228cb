/*
 * Holds the input state that all menus share: one pointer per pad, the active controller, the
 * sound player and a count of mouse placements. The active controller decides which pointer is
 * moved and whose goals are read. Each mouse follower keeps its own last reading and compares it
 * with the shared count, so that it can tell the player's movements from the game's.
 */
#include "ui/framework/GameMenu.h"

#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDesignWidth = CGameMenu::kDesignWidth;
constexpr float kDesignHeight = CGameMenu::kDesignHeight;
// The mouse reports its cursor in a 640 x 480 space; the menus' pointer moves when it changes by more than
// 1 unit of a 1000 x 1000 screen.
constexpr float kMouseWidth = 640.0f;
constexpr float kMouseHeight = 480.0f;
constexpr float kPointerMoveUnits = 1.0f;
constexpr int kMouseClickButton = 4; // the mouse's first button
constexpr float kMouseDown = 500.0f;

struct SPointer
{
    float fX = 0.0f, fY = 0.0f;
};

// Main thread.
CGameMenu::SoundPlayer s_pfnMenuSoundPlayer = nullptr;
int32_t s_nActiveController = 0;
SPointer s_aPointers[CGameMenu::kPadCount];
// A count and not a flag, so that every follower notices a placement, whichever of them reads
// first.
uint32_t s_nMousePlacements = 0; // pointer placements by the game

bool IsPad(int32_t nPad)
{
    return nPad >= 0 && nPad < CGameMenu::kPadCount;
}
} // namespace

CDevice* CGameMenu::FindInputDevice(int32_t eType, int32_t nIndex)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return nullptr;
    int32_t nSeen = 0;
    for (int32_t i = 0; i < pPads->GetDeviceCount(); ++i)
    {
        CDevice* p = pPads->GetDevice(i);
        // The counter advances only for devices of the wanted type, so nIndex 1 means the second
        // device of that type, whatever others stand between.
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
    // Stored unchecked; with a value that is no pad, SetCursorPosition does nothing.
    s_nActiveController = nPad;
}

int32_t CGameMenu::GetActiveController()
{
    return s_nActiveController;
}

void CGameMenu::SetCursorPosition(float fX, float fY)
{
    if (!IsPad(s_nActiveController))
        return;
    s_aPointers[s_nActiveController] = {std::clamp(fX, 0.0f, kDesignWidth), std::clamp(fY, 0.0f, kDesignHeight)};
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
        s_aPointers[nPad] = {kParkedCursor, kParkedCursor};
}

void CGameMenu::ResetCursor(int32_t nPad)
{
    if (IsPad(nPad))
        s_aPointers[nPad] = {kCentreX, kCentreY};
}

bool CGameMenu::IsCursorParked(int32_t nPad)
{
    // Exact comparison works because ParkCursor stores this very constant with no arithmetic.
    return IsPad(nPad) && s_aPointers[nPad].fX == kParkedCursor && s_aPointers[nPad].fY == kParkedCursor;
}

bool CGameMenu::IsGoalJustPressed(int32_t nGoal)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    const int32_t nPad = s_nActiveController;
    return pPads && nPad >= 0 && pPads->HasGoal(nPad, nGoal) && pPads->IsJustPressed(nPad, nGoal);
}

bool CGameMenu::CMouseFollower::Read(SMouseRead& out)
{
    CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    if (!pMouse)
        return false;
    // Both axes are brought to 0..1000 so that one threshold serves them: 0.6 of the mouse's 640
    // is 0.94 units and no move, 0.7 is 1.09 and a move.
    const float fX = pMouse->m_Cursor.m_fX / kMouseWidth * 1000.0f;
    const float fY = pMouse->m_Cursor.m_fY / kMouseHeight * 1000.0f;
    // A pointer the game placed since the last read has not been moved by the player.
    out.bMoved = m_fX >= 0.0f && m_fY >= 0.0f && m_nPlacements == s_nMousePlacements &&
                 (std::fabs(fX - m_fX) > kPointerMoveUnits || std::fabs(fY - m_fY) > kPointerMoveUnits);
    // Saved at every read, moved or not, so the distance is always the one since the previous
    // read.
    m_nPlacements = s_nMousePlacements;
    m_fX = fX;
    m_fY = fY;
    const bool bDown = pMouse->GetPressure(kMouseClickButton) >= kMouseDown;
    // A click is the change from up to down: pressures of 0, 600, 600 on three reads give a click
    // on the second only.
    out.bClick = bDown && !m_bDown;
    m_bDown = bDown;
    out.fX = fX / 1000.0f * kDesignWidth;
    out.fY = fY / 1000.0f * kDesignHeight;
    return true;
}

void CGameMenu::PlaceMousePointer(float fX, float fY)
{
    // Only this mouse type can be placed; with any other, the count stays as it is.
    auto* pMouse = dynamic_cast<CMousePCZozUre*>(CMouseZozUre::Get(0));
    if (!pMouse)
        return;
    pMouse->SetCursorX(fX);
    pMouse->SetCursorY(fY);
    pMouse->MoveSystemPointerToCursor();
    // Makes each follower's next read report no movement, so the jump is not taken for the
    // player's.
    ++s_nMousePlacements;
}
