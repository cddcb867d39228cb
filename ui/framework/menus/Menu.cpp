/*
 * Runs a screen's life as a state machine and owns the button matrices it shows. Open starts the
 * opening, Update moves it on by elapsed time, and StartClosing or SelectMenu leads through the
 * closing to OnClosed, which takes the screen off its list. Matrices get updates only in the open
 * state, while the draw functions pass to them in any state. Setup has an order: SetMatrixCount
 * makes the slots, SetMatrix fills them, and AddButton needs a filled slot.
 */
#include "ui/framework/menus/Menu.h"

#include "ui/framework/buttons/Button.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"

#include <algorithm>

CEIHM_Menu::~CEIHM_Menu() = default;

// Null stands for an index out of range as well as for a slot not filled yet, which is why the
// loops test each result.
CEIHM_ButtonMatrix* CEIHM_Menu::GetMatrix(int32_t n) const
{
    return n >= 0 && n < m_nMatrixCount ? m_apMatrices[size_t(n)].get() : nullptr;
}

void CEIHM_Menu::Update(float dt)
{
    m_fTime += dt;
    switch (m_eState)
    {
    case e_MenuState_Opening:
        // The flag makes the start callback run once, on the first update after Open rather than
        // inside Open itself.
        if (m_bStartPending)
        {
            OnOpenStart(1.0f);
            m_bStartPending = false;
        }
        if (m_fTime >= m_fOpenTime)
        {
            m_eState = e_MenuState_Open;
            m_fTime = 0.0f;
        }
        break;
    case e_MenuState_Open:
        // Set again while open, so that the first closing update finds it and calls OnCloseStart
        // once.
        m_bStartPending = true;
        for (int32_t n = 0; n < m_nMatrixCount; ++n)
            if (CEIHM_ButtonMatrix* p = GetMatrix(n))
                p->Update(dt);
        break;
    case e_MenuState_Closing:
        if (m_bStartPending)
        {
            OnCloseStart(1.0f);
            m_bStartPending = false;
        }
        if (m_fTime >= m_fCloseTime)
            OnClosed();
        break;
    default: break;
    }
}

void CEIHM_Menu::DrawMain()
{
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (CEIHM_ButtonMatrix* p = GetMatrix(n))
            p->DrawMain();
}

void CEIHM_Menu::DrawOverlay()
{
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (CEIHM_ButtonMatrix* p = GetMatrix(n))
            p->DrawOverlay();
}

void CEIHM_Menu::DrawPopUps()
{
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (CEIHM_ButtonMatrix* p = GetMatrix(n))
            p->DrawPopUps();
}

void CEIHM_Menu::SetMatrixCount(int32_t nCount)
{
    m_nMatrixCount = std::max(nCount, 0);
    m_bOnTop = false;
    m_fTime = 0.0f;
    m_eState = e_MenuState_Closed;
    // Clearing before resizing destroys the matrices held so far, so pointers to them or to
    // anything they own end here.
    m_apMatrices.clear();
    m_apMatrices.resize(size_t(m_nMatrixCount));
}

void CEIHM_Menu::Open()
{
    m_eState = e_MenuState_Opening;
    m_nNextMenu = -1;
    m_bStartPending = true;
    m_fTime = 0.0f;
    ResetMatrices();
    CEIHM_ButtonMatrix* pFirst = GetMatrix(0);
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    // After pointer use no matrix is focused and no button lit here; the pointer's position is
    // left to decide.
    if (!pFirst || (pInput && pInput->IsPointerLastUsed()))
        return;
    FocusMatrix(0);
    const int32_t nRow = m_bResetCursorOnOpen ? 0 : pFirst->GetCursorRow();
    const int32_t nColumn = m_bResetCursorOnOpen ? 0 : pFirst->GetCursorColumn();
    CEIHM_Button* pButton = pFirst->GetButton(nRow, nColumn);
    if (!pButton || !pButton->IsVisible())
        return;
    pFirst->SetCursor(nRow, nColumn);
    // The cursor is set in either case, but the highlight is withheld while a device is in pointer
    // mode.
    if (!pInput || !pInput->IsAnyDeviceInMode(e_DeviceMode_Pointer))
        pButton->SetStateFromMatrix(e_ButtonState_Highlighted);
}

void CEIHM_Menu::ResetMatrices()
{
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (CEIHM_ButtonMatrix* p = GetMatrix(n))
            p->Reset();
}

void CEIHM_Menu::OnClosed()
{
    if (m_pMenuList)
        m_pMenuList->RemoveFromStack(m_nMenuIndex);
    Reset();
}

void CEIHM_Menu::StartClosing()
{
    m_eState = e_MenuState_Closing;
    m_fTime = 0.0f;
}

void CEIHM_Menu::Reset()
{
    m_nLayer = -1;
    m_fTime = 0.0f;
    m_eState = e_MenuState_Closed;
}

void CEIHM_Menu::OnMessage(int32_t, void*, int32_t) {}

void CEIHM_Menu::SelectMenu(int32_t nCode)
{
    // A call during the closing only changes the target; restarting would set the timer back and
    // prolong the transition.
    if (m_eState != e_MenuState_Closing)
        StartClosing();
    m_nNextMenu = nCode;
}

int32_t CEIHM_Menu::SetMatrix(CEIHM_ButtonMatrix* pMatrix, int32_t n, bool bFocus)
{
    // Ownership is taken before the checks, so a refused matrix is deleted and the caller must not
    // use it after a result of 1. On success, a matrix already in the slot is destroyed.
    std::unique_ptr<CEIHM_ButtonMatrix> owned(pMatrix);
    if (n < 0 || n >= m_nMatrixCount || !pMatrix)
        return 1;
    pMatrix->SetIndex(n);
    pMatrix->SetAcceptsFocus(bFocus);
    pMatrix->SetFocus(bFocus);
    pMatrix->SetScreen(this);
    m_apMatrices[size_t(n)] = std::move(owned);
    return 0;
}

int32_t CEIHM_Menu::AddButton(CEIHM_Button* pButton, int32_t n, int32_t nCode, int32_t nRow, int32_t nColumn)
{
    CEIHM_ButtonMatrix* pMatrix = GetMatrix(n);
    if (!pMatrix)
    {
        // The button belongs to this call from the start, so it is freed when there is no matrix
        // to take it.
        delete pButton;
        return 1;
    }
    if (pButton)
        pButton->SetOwner(pMatrix);
    return pMatrix->SetButton(pButton, nCode, nRow, nColumn);
}

int32_t CEIHM_Menu::FocusMatrix(int32_t n)
{
    CEIHM_ButtonMatrix* pMatrix = GetMatrix(n);
    if (!pMatrix)
        return 1;
    // A matrix that does not accept focus leaves the present focus untouched, and the result is
    // still 0; 1 means only that the matrix does not exist.
    if (pMatrix->AcceptsFocus())
    {
        for (int32_t i = 0; i < m_nMatrixCount; ++i)
            if (CEIHM_ButtonMatrix* p = GetMatrix(i))
                p->SetFocus(false);
        pMatrix->SetFocus(true);
    }
    return 0;
}

CEIHM_Button* CEIHM_Menu::FindButton(int32_t nCode) const
{
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (const CEIHM_ButtonMatrix* p = GetMatrix(n))
            for (int32_t r = 0; r < p->GetRows(); ++r)
                for (int32_t c = 0; c < p->GetColumns(); ++c)
                    if (CEIHM_Button* b = p->GetButton(r, c); b && b->code == nCode)
                        return b;
    return nullptr;
}

int32_t CEIHM_Menu::CountMatricesForDevice(int32_t nBase, int32_t nDevice) const
{
    int32_t nCount = 0;
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (const CEIHM_ButtonMatrix* p = GetMatrix(n);
            p && p->GetScrollView().nZone != -1 && (uint32_t(p->GetDeviceMask()) >> (nBase + nDevice) & 1u))
            ++nCount;
    return nCount;
}

float CEIHM_Menu::GetTransitionRatio() const
{
    if (m_eState == e_MenuState_Opening)
        return std::clamp(m_fOpenTime > 0.0f ? m_fTime / m_fOpenTime : 1.0f, 0.0f, 1.0f);
    // Runs from 1 down to 0: 0.1 s into a closing of 0.3 s gives about 0.67. A duration of zero
    // counts as finished, which also avoids the division.
    if (m_eState == e_MenuState_Closing)
        return std::clamp(m_fCloseTime > 0.0f ? 1.0f - m_fTime / m_fCloseTime : 0.0f, 0.0f, 1.0f);
    return 1.0f;
}

bool CEIHM_Menu::IsOpenOnTop(int32_t nMenuIndex) const
{
    return m_eState == e_MenuState_Open && m_pMenuList && m_pMenuList->GetTopMenu() == nMenuIndex;
}

bool CEIHM_Menu::IsInTopLayer() const
{
    if (!m_pMenuList)
        return false;
    const CEIHM_Menu* pTop = m_pMenuList->GetMenu(m_pMenuList->GetTopMenu());
    // Layers are compared, not screens, so one below the top still passes when it shares the top
    // screen's layer.
    return pTop && pTop->GetLayer() == m_nLayer;
}

void CEIHM_Menu::SetMatricesDeviceMask(int32_t nMask)
{
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
        if (CEIHM_ButtonMatrix* p = GetMatrix(n))
            p->SetDeviceMask(nMask);
}
