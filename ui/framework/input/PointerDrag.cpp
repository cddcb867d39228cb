/*
 * Reads one mouse button and the cursor from the input status, and turns the button's level into
 * the begin and end of a drag. ReadMouse leaves its output untouched when it returns false.
 */
#include "ui/framework/input/PointerDrag.h"

#include "engine/foundation/debug/Log.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"

bool CPointerDrag::ReadMouse(int32_t nButton, SMouse& out)
{
    if (nButton < 0 || nButton >= CEIHM_InputStatus::kPointerButtons)
    {
        LogPrintf("CPointerDrag: mouse button %d is not one of the %d pointer buttons\n", nButton,
                  CEIHM_InputStatus::kPointerButtons);
        return false;
    }
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput)
        return false;
    const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
    const int32_t eButton = mouse.aeButtons[nButton];
    out.bHeld = eButton == e_Edge_Pressed || eButton == e_Edge_Held;
    // The mouse's virtual space over the design screen.
    out.fX = mouse.fX / CEIHM_InputStatus::kVirtualSize * CEIHM_DrawInterface::kDesignWidth;
    out.fY = mouse.fY / CEIHM_InputStatus::kVirtualSize * CEIHM_DrawInterface::kDesignHeight;
    out.fMoveX = mouse.fMoveX;
    return true;
}

bool CPointerDrag::Update(bool bHeld, bool bOverArea)
{
    bool bBegan = false;
    if (!bHeld)
        m_bDragging = false;
    else if (m_bWasUp && bOverArea)
        m_bDragging = bBegan = true;
    // Recorded wherever the cursor is, so a press off the area uses up the up state: when the held
    // cursor reaches the area a frame later, m_bWasUp is false and no drag begins.
    m_bWasUp = !bHeld;
    return bBegan;
}

void CPointerDrag::Reset()
{
    m_bWasUp = true;
    m_bDragging = false;
}
